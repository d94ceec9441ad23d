// PNG writer, snapshot canvas primitives and the frame composer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brax.h"
#include "file_util.h"
#include "snapshot_util.h"

namespace {

// A decoded PNG, checked with zlib's own CRC and inflater rather than the writer's code.
struct Png {
    std::vector<std::string> chunks;  // types in file order
    uint32_t w = 0, h = 0;
    // The -1 defaults matter because 0 is the expected value of these header fields: a file
    // without an IHDR chunk cannot pass for a correct one.
    int depth = 0, colour = 0, compression = -1, filter = -1, interlace = -1;
    std::vector<uint8_t> filtered;  // inflated image data: filter byte + row, per row
    std::vector<uint8_t> tail;      // the last four bytes of the file
};

::testing::AssertionResult decode_png(const std::vector<uint8_t>& f, Png* out) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (f.size() < 8 || memcmp(f.data(), sig, 8) != 0) return ::testing::AssertionFailure() << "bad signature";
    std::vector<uint8_t> idat;
    size_t pos = 8;
    while (pos < f.size()) {
        // A chunk takes at least 12 bytes: length, type and CRC at 4 bytes each. Checking this
        // first keeps the reads of the length and type inside the buffer.
        if (f.size() - pos < 12) return ::testing::AssertionFailure() << "truncated chunk at " << pos;
        const uint32_t len = be32(&f[pos]);
        // The 12 is subtracted from what is left, not added to len, so a huge length field cannot
        // wrap the comparison. The check above rules out underflow.
        if (f.size() - pos - 12 < len) return ::testing::AssertionFailure() << "chunk overruns the file";
        const std::string type(reinterpret_cast<const char*>(&f[pos + 4]), 4);
        const uint8_t* data = &f[pos + 8];
        // The CRC covers type and data but not the length field, hence the start at pos + 4 and
        // the size 4 + len. The inner call with Z_NULL returns zlib's initial value.
        const uint32_t crc = (uint32_t)crc32(crc32(0L, Z_NULL, 0), &f[pos + 4], 4 + len);
        if (crc != be32(&f[pos + 8 + len])) return ::testing::AssertionFailure() << "CRC mismatch in " << type;
        out->chunks.push_back(type);
        if (type == "IHDR") {
            if (len != 13) return ::testing::AssertionFailure() << "IHDR length " << len;
            out->w = be32(data);
            out->h = be32(data + 4);
            out->depth = data[8];
            out->colour = data[9];
            out->compression = data[10];
            out->filter = data[11];
            out->interlace = data[12];
        } else if (type == "IDAT") {
            // Image data may be split over several IDAT chunks that form one zlib stream, so the
            // parts are joined before inflating.
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            if (len != 0) return ::testing::AssertionFailure() << "IEND with data";
        }
        pos += 12 + len;
    }
    // One filter byte plus four bytes a pixel for each row: a 1x1 image needs 5 bytes. 4ull makes
    // the product 64 bits wide.
    const uLongf want = (uLongf)(4ull * out->w + 1) * out->h;
    // The spare byte exposes a stream that is too long: one extra byte gives got = want + 1, and
    // more than that makes uncompress fail for lack of room.
    out->filtered.resize(want + 1);
    uLongf got = out->filtered.size();
    if (uncompress(out->filtered.data(), &got, idat.data(), idat.size()) != Z_OK)
        return ::testing::AssertionFailure() << "image data does not inflate";
    if (got != want) return ::testing::AssertionFailure() << "inflated " << got << " bytes, want " << want;
    out->filtered.resize(got);
    out->tail.assign(f.end() - 4, f.end());
    return ::testing::AssertionSuccess();
}

// Repeatable noise from a linear congruential generator. Unsigned overflow wraps by definition,
// and bits 16..23 are used because the lowest bits of such a generator repeat after a few steps.
std::vector<uint8_t> pattern(int w, int h, unsigned seed) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    unsigned s = seed;
    for (uint8_t& b : px) {
        s = s * 1103515245u + 12345u;
        b = (uint8_t)(s >> 16);
    }
    return px;
}

// ---------------------------------------------------------------- PNG writer

TEST(PngWriter, OnePixel) {
    ScratchDir dir("rustmire_snap");
    const std::string path = dir.file("one.png");
    const uint8_t px[4] = {1, 2, 3, 4};
    ASSERT_EQ(png_save(path.c_str(), 1, 1, px), 1);
    const std::vector<uint8_t> f = read_file(path);
    Png p;
    ASSERT_TRUE(decode_png(f, &p));
    EXPECT_EQ(p.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(p.w, 1u);
    EXPECT_EQ(p.h, 1u);
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.colour, 6);
    EXPECT_EQ(p.compression, 0);
    EXPECT_EQ(p.filter, 0);
    EXPECT_EQ(p.interlace, 0);
    EXPECT_EQ(p.filtered, (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    // The file ends with the CRC of the IEND chunk, which is constant because that chunk carries
    // no data.
    EXPECT_EQ(p.tail, (std::vector<uint8_t>{0xAE, 0x42, 0x60, 0x82}));
    // Fixed layout: 8 + 25 header chunk + 12 + n data chunk + 12 end chunk.
    const uint32_t n = be32(&f[33]);
    EXPECT_EQ(f.size(), 57u + n);
}

TEST(PngWriter, EveryRowHasFilterZeroAndItsPixels) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {3, 2}, {2, 3}, {17, 5}, {1280, 720}};
    ScratchDir dir("rustmire_snap");
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        // The seed depends on the size, for example 3 * 31 + 2 = 95 for 3x2 and 65 for 2x3, so
        // pixels left from the previous save to the same path would not match.
        const std::vector<uint8_t> px = pattern(s.w, s.h, (unsigned)(s.w * 31 + s.h));
        const std::string path = dir.file("rows.png");
        ASSERT_EQ(png_save(path.c_str(), s.w, s.h, px.data()), 1);
        Png p;
        ASSERT_TRUE(decode_png(read_file(path), &p));
        ASSERT_EQ(p.w, (uint32_t)s.w);
        ASSERT_EQ(p.h, (uint32_t)s.h);
        EXPECT_EQ(std::count(p.chunks.begin(), p.chunks.end(), "IDAT"), 1);
        const size_t row = (size_t)s.w * 4;
        // Rows in the inflated data are row + 1 bytes apart. At width 3 a row has 12 pixel bytes,
        // so row 1 has its filter byte at 13 and its pixels from 14.
        for (int y = 0; y < s.h; y++) {
            ASSERT_EQ(p.filtered[y * (row + 1)], 0) << "row " << y;
            ASSERT_EQ(memcmp(&p.filtered[y * (row + 1) + 1], &px[y * row], row), 0) << "row " << y;
        }
    }
}

TEST(PngWriter, RepeatedSavesAreIdenticalAndOverwrite) {
    ScratchDir dir("rustmire_snap");
    const std::vector<uint8_t> px = pattern(40, 30, 7);
    const std::string a = dir.file("a.png"), b = dir.file("b.png");
    ASSERT_EQ(png_save(a.c_str(), 40, 30, px.data()), 1);
    ASSERT_EQ(png_save(b.c_str(), 40, 30, px.data()), 1);
    EXPECT_EQ(read_file(a), read_file(b));
    // A smaller image written over a larger file leaves nothing of the old one.
    ASSERT_EQ(png_save(a.c_str(), 1, 1, px.data()), 1);
    Png p;
    // Bytes left over from the larger image would be read as further chunks and make the decoder
    // fail.
    EXPECT_TRUE(decode_png(read_file(a), &p));
    EXPECT_EQ(p.w, 1u);
}

TEST(PngWriter, UnwritablePathFailsAndCreatesNothing) {
    ScratchDir dir("rustmire_snap");
    const uint8_t px[4] = {1, 2, 3, 4};
    const std::string missing = dir.file("no-such-dir/shot.png");
    EXPECT_EQ(png_save(missing.c_str(), 1, 1, px), 0);
    EXPECT_FALSE(file_exists(missing));
    EXPECT_EQ(png_save(dir.path().c_str(), 1, 1, px), 0) << "a directory is not a file";
}

TEST(PngWriter, FullDiskIsAFailure) {
    // On Linux this device accepts an open but fails writes with "no space left", which imitates a
    // full disk.
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    // Through a link of its own, so a writer that renamed over its target could not replace the device.
    ScratchDir dir("rustmire_snap");
    const std::string full = dir.file("full");
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    const std::vector<uint8_t> px = pattern(64, 64, 3);
    EXPECT_EQ(png_save(full.c_str(), 64, 64, px.data()), 0);
    // Such a small file may sit in the stdio buffer until it is flushed or closed, so png_save has
    // to report errors from that step as well as from its writes.
    EXPECT_EQ(png_save(full.c_str(), 1, 1, px.data()), 0) << "even a write that fits the stdio buffer";
}

TEST(PngWriter, BadArgumentsWriteNothing) {
    ScratchDir dir("rustmire_snap");
    const std::string path = dir.file("bad.png");
    const uint8_t px[4] = {1, 2, 3, 4};
    const struct {
        const char* name;
        const char* path;
        int w, h;
        const uint8_t* rgba;
    } cases[] = {
        {"zero width", path.c_str(), 0, 1, px},      {"zero height", path.c_str(), 1, 0, px},
        {"negative width", path.c_str(), -1, 1, px}, {"negative height", path.c_str(), 1, -5, px},
        {"no pixels", path.c_str(), 1, 1, nullptr},  {"no path", nullptr, 1, 1, px},
        {"too large", path.c_str(), INT_MAX, INT_MAX, px},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One argument is wrong at a time, apart from the size case. That one must be turned down
        // before any pixel is read, since px holds four bytes, and its byte count does not fit in
        // 64 bits.
        EXPECT_EQ(png_save(c.path, c.w, c.h, c.rgba), 0);
        EXPECT_FALSE(file_exists(path));
    }
}

// ---------------------------------------------------------------- canvas primitives

const SDL_Color RED = {200, 10, 20, 0};  // alpha 0: the canvas stores 255 regardless

class SnapshotCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        // One 32-bit word a pixel, 640 by 360. Zero marks an untouched pixel, which painted()
        // depends on.
        buf_.assign(640 * 360, 0);
        g_buf = buf_.data();
        g_sw = 1;
        g_sh = 1;
    }
    void TearDown() override {
        // The global points into buf_, which dies with the fixture, so it is cleared before a
        // later test could draw through it.
        g_buf = nullptr;
        g_sw = 0;
        g_sh = 0;
    }
    // Looks at the word as bytes, so the channels are checked in memory order whatever the
    // machine's byte order.
    const uint8_t* at(int x, int y) const { return reinterpret_cast<const uint8_t*>(&buf_[(size_t)y * 640 + x]); }
    // Any non-zero word counts as painted. Drawn pixels store alpha 255, so even a black one would
    // show up here.
    std::set<std::pair<int, int>> painted() const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < 360; y++)
            for (int x = 0; x < 640; x++)
                if (buf_[(size_t)y * 640 + x] != 0) s.insert({x, y});
        return s;
    }
    void clear() { std::fill(buf_.begin(), buf_.end(), 0u); }

    std::vector<uint32_t> buf_;
};

TEST_F(SnapshotCanvas, PixelIsOpaqueAndClipped) {
    canvas_px(3, 4, RED);
    const uint8_t* p = at(3, 4);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[2], 20);
    EXPECT_EQ(p[3], 255);
    clear();
    // Off-canvas points never wrap onto a neighbouring row or column.
    const std::pair<int, int> outside[] = {{-1, 0}, {640, 0}, {0, -1}, {0, 360}, {639, 360}, {640, 359},
                                           {INT_MIN, INT_MIN}, {INT_MAX, 0}};
    // Without clipping, (640, 0) would give index 0 * 640 + 640 and land on (0, 1), the start of
    // the next row.
    for (const auto& o : outside) canvas_px(o.first, o.second, RED);
    EXPECT_TRUE(painted().empty());
    canvas_px(639, 359, RED);
    EXPECT_EQ(painted(), (std::set<std::pair<int, int>>{{639, 359}}));
}

TEST_F(SnapshotCanvas, RectangleKeepsOnlyItsInsidePixels) {
    // Covers x to x + w - 1. From -3 with width 5 that is -3..1, and from -2 with height 4 it is
    // -2..1, which leaves the 2 by 2 corner.
    canvas_rect(-3, -2, 5, 4, RED);
    EXPECT_EQ(painted(), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    clear();
    canvas_rect(638, 358, 10, 10, RED);
    EXPECT_EQ(painted(), (std::set<std::pair<int, int>>{{638, 358}, {639, 358}, {638, 359}, {639, 359}}));
    clear();
    for (auto wh : {std::pair<int, int>{0, 5}, {5, 0}, {-4, 5}, {5, -4}}) canvas_rect(10, 10, wh.first, wh.second, RED);
    EXPECT_TRUE(painted().empty());
    // INT_MIN + INT_MAX is -1, the exclusive end, so the last column and row are -2. Walking pixel
    // by pixel over rectangles this large would not finish in useful time, so they have to be
    // clipped before drawing.
    canvas_rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, RED);
    EXPECT_TRUE(painted().empty()) << "ends at -2 on both axes";
    canvas_rect(-10, -10, INT_MAX, INT_MAX, RED);
    EXPECT_EQ(painted().size(), 640u * 360u);
}

TEST_F(SnapshotCanvas, DiscAndRingCounts) {
    const struct {
        const char* name;
        bool ring;
        // The ring counts fit a hole of radius r - t whose own rim is still painted. With r 2 and
        // t 1 only the centre is lost, 13 - 1 = 12; with t 0 just the four points at distance 2
        // remain. A negative t makes the hole larger than the disc.
        int cx, cy, r, t;
        // The disc counts fit dx * dx + dy * dy <= r * r. For r 2 that is 13 points, of which 6
        // lie in the quadrant visible from the corner. The radius of 1000000 has a square beyond
        // 32 bits.
        size_t pixels;
    } cases[] = {
        {"disc r0", false, 50, 50, 0, 0, 1},
        {"disc r1", false, 50, 50, 1, 0, 5},
        {"disc r2", false, 50, 50, 2, 0, 13},
        {"disc negative", false, 50, 50, -1, 0, 0},
        {"disc at the corner", false, 0, 0, 2, 0, 6},
        {"disc off the canvas", false, -10, 50, 3, 0, 0},
        {"ring r2 t1", true, 50, 50, 2, 1, 12},
        {"ring thicker than radius", true, 50, 50, 2, 5, 13},
        {"ring t0 keeps the rim", true, 50, 50, 2, 0, 4},
        {"ring negative", true, 50, 50, -2, 1, 0},
        {"ring with a negative thickness", true, 50, 50, 2, -1, 0},
        {"ring whose hole dwarfs the canvas", true, 320, 180, INT_MAX, INT_MIN, 0},
        {"huge disc fills the canvas", false, 320, 180, 1000000, 0, 640u * 360u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        if (c.ring)
            canvas_ring(c.cx, c.cy, c.r, c.t, RED);
        else
            canvas_disc(c.cx, c.cy, c.r, RED);
        EXPECT_EQ(painted().size(), c.pixels);
    }
    clear();
    canvas_ring(50, 50, 2, 1, RED);
    // Squared distances from the centre are 0, 4 and 2. The last two lie between the hole's 1 and
    // the rim's 4, so they are painted.
    EXPECT_EQ(painted().count({50, 50}), 0u) << "the ring's hole";
    EXPECT_EQ(painted().count({52, 50}), 1u);
    EXPECT_EQ(painted().count({51, 51}), 1u);
}

TEST_F(SnapshotCanvas, LineFollowsBresenhamWithBothEnds) {
    using Pts = std::set<std::pair<int, int>>;
    const struct {
        const char* name;
        // For the shallow line y follows 2x / 5: 0, 0.4, 0.8, 1.2, 1.6 and 2 round to 0, 0, 1, 1,
        // 2, 2. On the steep one x is exactly 10.5 at y = 12, and the tie goes to 11.
        int x0, y0, x1, y1;
        Pts pts;
    } cases[] = {
        {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"shallow reversed", 5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"steep", 10, 10, 11, 14, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {11, 14}}},
        {"one point", 7, 7, 7, 7, {{7, 7}}},
        {"diagonal", 3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
        {"partly outside", -2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"right edge", 637, 5, 642, 5, {{637, 5}, {638, 5}, {639, 5}}},
        {"wholly outside", -5, -5, -1, 300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        canvas_line(c.x0, c.y0, c.x1, c.y1, RED);
        // Sets ignore drawing order, so the line and its reverse can be held against the same
        // pixels.
        EXPECT_EQ(painted(), c.pts);
    }
}

TEST_F(SnapshotCanvas, PrimitivesDoNothingOutsideACapture) {
    // The fixture still owns the pixels, so painted() can show that nothing reached them while the
    // global was null.
    g_buf = nullptr;
    canvas_px(1, 1, RED);
    canvas_rect(0, 0, 10, 10, RED);
    canvas_disc(5, 5, 3, RED);
    canvas_ring(5, 5, 3, 1, RED);
    canvas_line(0, 0, 9, 9, RED);
    EXPECT_TRUE(painted().empty());
}

TEST(SnapshotDouble, EachCanvasPixelBecomesAnOpaqueTwoByTwoBlock) {
    std::vector<uint32_t> canvas(640 * 360);
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 640; x++) {
            uint8_t* p = reinterpret_cast<uint8_t*>(&canvas[(size_t)y * 640 + x]);
            p[0] = (uint8_t)x;
            p[1] = (uint8_t)y;
            // x and y run past 255, so their upper bits share the third byte and no two canvas
            // pixels look alike. Pixel (300, 260) becomes 44, 4 and 1 + 16 = 17.
            p[2] = (uint8_t)(x >> 8 | (y >> 8) << 4);
            p[3] = (uint8_t)(x * 7);  // any alpha: the output is opaque
        }
    // The filler value makes bytes that were not written stand out; an untouched alpha would read
    // 17 and not 255.
    std::vector<uint8_t> out(1280 * 720 * 4, 0x11);
    canvas_double(canvas.data(), out.data());
    for (int y = 0; y < 720; y++)
        for (int x = 0; x < 1280; x++) {
            const uint8_t* o = &out[((size_t)y * 1280 + x) * 4];
            // Integer division maps a block of four output pixels to one canvas pixel: output (5,
            // 3) reads canvas (2, 1).
            const uint8_t* s = reinterpret_cast<const uint8_t*>(&canvas[(size_t)(y / 2) * 640 + x / 2]);
            ASSERT_EQ(o[0], s[0]) << x << "," << y;
            ASSERT_EQ(o[1], s[1]) << x << "," << y;
            ASSERT_EQ(o[2], s[2]) << x << "," << y;
            ASSERT_EQ(o[3], 255) << x << "," << y;
        }
}

// ---------------------------------------------------------------- frame composer

class SnapshotCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // Made with new, so the default deleter fits. engine_init is not called and neither tiles
        // nor fog are allocated, so the captures have to cope with a map that has a size but no
        // ground.
        g_.reset(new Game());
        g_->human = FACTION_TARNITE;
        g_->map.w = MAP_W;
        g_->map.h = MAP_H;
        start(20, 20);
    }
    // Some tests write no image. std::remove then just fails, and its result is ignored.
    void TearDown() override { std::remove(out_.c_str()); }

    // Moves the start of FACTION_TARNITE, which SetUp makes the human side; the camera is framed
    // from it.
    void start(int tx, int ty) {
        g_->map.spawn_x[FACTION_TARNITE] = tx;
        g_->map.spawn_y[FACTION_TARNITE] = ty;
    }
    // The id is taken after the count has gone up, so it is index + 1. There is no check for a
    // full array.
    void add_unit(Faction f, float x, float y, int dead = 0) {
        Unit& u = g_->units[g_->unit_count++];
        u.id = g_->unit_count;
        u.type = UT_TANK;
        u.faction = f;
        u.x = x;
        u.y = y;
        u.hp = u.max_hp = 100.0f;
        u.dead = dead;
    }
    void add_bld(Faction f, int tx, int ty, int w, int h, int dead = 0) {
        Building& b = g_->buildings[g_->bld_count++];
        b.id = g_->bld_count;
        b.type = BT_BASE;
        b.faction = f;
        b.tx = tx;
        b.ty = ty;
        b.w = w;
        b.h = h;
        b.hp = b.max_hp = 1000.0f;
        b.build = 1.0f;
        b.dead = dead;
    }

    // The framing line of one capture; empty, with a failure, when the engine's log prints nothing.
    std::string framing_line() {
        // A first message proves that logging reaches stdout, so a silent log is reported as such
        // and not as a wrong framing line. This capture must end before the next begins, as the
        // framework allows one at a time.
        testing::internal::CaptureStdout();
        engine_log("probe");
        const bool logs = testing::internal::GetCapturedStdout().find("[brax] probe") != std::string::npos;
        EXPECT_TRUE(logs) << "engine_log printed nothing";
        if (!logs) return "";
        testing::internal::CaptureStdout();
        EXPECT_EQ(snapshot_capture(g_.get(), out_.c_str()), 1);
        std::string line = testing::internal::GetCapturedStdout();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

    std::unique_ptr<Game> g_;
    // Must stay declared before out_: members are initialised in declaration order, and out_ takes
    // its path from this directory.
    ScratchDir dir_{"rustmire_snap"};
    std::string out_ = dir_.file("shot_0001.png");
};

// A macro because a fatal ASSERT needs a function returning void, which framing_line is not.
// Expanded in the test body, it ends the test itself. It declares the variable too, so it cannot
// be the body of an unbraced if.
#define FRAMING_LINE(var)                   \
    const std::string var = framing_line(); \
    ASSERT_FALSE(var.empty()) << "the capture printed no framing line"

TEST_F(SnapshotCapture, WritesADoubledOpaqueImageAndResets) {
    ASSERT_EQ(snapshot_capture(g_.get(), out_.c_str()), 1);
    EXPECT_EQ(g_buf, nullptr);
    EXPECT_EQ(g_sw, 0);
    EXPECT_EQ(g_sh, 0);
    Png p;
    ASSERT_TRUE(decode_png(read_file(out_), &p));
    ASSERT_EQ(p.w, 1280u);
    ASSERT_EQ(p.h, 720u);
    // Bytes from one output row to the next, filter byte included: 1280 * 4 + 1 = 5121.
    const size_t row = 1280 * 4 + 1;
    for (int y = 0; y < 720; y += 2)
        for (int x = 0; x < 1280; x += 2) {
            const uint8_t* a = &p.filtered[y * row + 1 + x * 4];
            ASSERT_EQ(a[3], 255);
            // Compares the top-left pixel of a block with its right, lower and diagonal
            // neighbours. The comparison includes alpha, so testing that byte once covers the
            // block.
            ASSERT_EQ(memcmp(a, a + 4, 4), 0) << x << "," << y;
            ASSERT_EQ(memcmp(a, a + row, 4), 0) << x << "," << y;
            ASSERT_EQ(memcmp(a, a + row + 4, 4), 0) << x << "," << y;
        }
}

TEST_F(SnapshotCapture, UnwritablePathReportsFailureAndResets) {
    EXPECT_EQ(snapshot_capture(g_.get(), dir_.file("missing/shot.png").c_str()), 0);
    EXPECT_EQ(snapshot_capture(g_.get(), nullptr), 0);
    EXPECT_EQ(snapshot_capture(nullptr, out_.c_str()), 0);
    // The globals must also be reset when saving fails, or later drawing would go to a canvas that
    // is no longer in use.
    EXPECT_EQ(g_buf, nullptr);
    EXPECT_EQ(g_sw, 0);
    EXPECT_EQ(g_sh, 0);
}

TEST_F(SnapshotCapture, EmptyMatchFramesTheStart) {
    FRAMING_LINE(line);
    // The crop's centre is (380 + 320, 452 + 180) = (700, 632). That is halfway between the start
    // tile's centre (656, 656) and the point (744, 608), which lies 88 px right of it and 48 px
    // above.
    EXPECT_EQ(line,
              "[brax] shot cam=(380,452) crop=640x360 clash_enemies=0 in_frame units=0 blds=0 alive H/E=0/0");
}

TEST_F(SnapshotCapture, CameraClampsAtTheMapEdges) {
    const struct {
        // Tile 127 is the last one. The map is 128 * 32 = 4096 px across, so the camera stops at
        // 4096 - 640 = 3456 and 4096 - 360 = 3736.
        int tx, ty;
        const char* cam;
    } cases[] = {{0, 0, "cam=(0,0)"}, {127, 127, "cam=(3456,3736)"}, {127, 0, "cam=(3456,0)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cam);
        start(c.tx, c.ty);
        FRAMING_LINE(line);
        EXPECT_NE(line.find(std::string("shot ") + c.cam + " "), std::string::npos) << line;
    }
}

TEST_F(SnapshotCapture, NearbyEnemiesPullTheCamera) {
    // P is (744, 608); an enemy exactly 220 px away is part of the clash.
    add_unit(FACTION_GORVAK, 964.0f, 608.0f);
    add_unit(FACTION_TARNITE, 744.0f, 608.0f);        // own units never count
    add_unit(FACTION_GORVAK, 744.0f, 610.0f, 1);      // nor dead ones
    FRAMING_LINE(line);
    // The enemy is 220 px to the right and moves the camera 22 px, from 380 to 402. The dead unit
    // is missing from the frame count and from the living.
    EXPECT_EQ(line,
              "[brax] shot cam=(402,452) crop=640x360 clash_enemies=1 in_frame units=2 blds=0 alive H/E=1/1");
}

TEST_F(SnapshotCapture, EnemiesBeyondTheRadiusAreIgnored) {
    add_unit(FACTION_GORVAK, 964.01f, 608.0f);
    add_unit(FACTION_NEUTRAL, 500.0f, 800.0f);
    FRAMING_LINE(line);
    // The first enemy is a hundredth of a pixel too far to join the clash. The neutral unit counts
    // under E, so that figure is the living units that are not the human's.
    EXPECT_EQ(line,
              "[brax] shot cam=(380,452) crop=640x360 clash_enemies=0 in_frame units=2 blds=0 alive H/E=0/2");
}

TEST_F(SnapshotCapture, UnitsCountedInsideTheFrameOnly) {
    // Camera (380, 452): screen x = world x - 380, screen y = world y - 452.
    const struct {
        // The counted range is the canvas widened by 16 px: -16 to 655 across and -16 to 375 down.
        float x, y;
        int counted;
    } cases[] = {
        {380 + 655.0f, 632, 1}, {380 + 656.0f, 632, 0}, {380 - 16.0f, 632, 1}, {380 - 17.0f, 632, 0},
        {700, 452 - 16.0f, 1},  {700, 452 - 17.0f, 0},  {700, 452 + 375.0f, 1}, {700, 452 + 376.0f, 0},
        {380 - 16.5f, 632, 1},  // truncation toward zero: -16.5 gives -16
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Makes add_unit reuse slot 0, so a case is judged without the units of earlier ones.
        g_->unit_count = 0;
        add_unit(FACTION_TARNITE, c.x, c.y);
        FRAMING_LINE(line);
        EXPECT_NE(line.find("in_frame units=" + std::to_string(c.counted) + " "), std::string::npos) << line;
    }
}

TEST_F(SnapshotCapture, BuildingsCountedByTheirFootprint) {
    start(0, 0);  // camera at (0, 0): a building's screen corner is 32 times its tile
    const struct {
        // A footprint counts if it starts before 640 or 360 and ends at 0 or later. Column 19
        // starts at 608 and counts, column 20 at 640 does not. From -2 with width 2 the end is
        // exactly 0, which still counts; from -3 it is -32.
        int tx, ty, w, h;
        int counted;
    } cases[] = {
        {19, 5, 2, 2, 1},  {20, 5, 2, 2, 0},  {5, 11, 2, 2, 1}, {5, 12, 1, 1, 0},
        {-2, 5, 2, 2, 1},  {-3, 5, 2, 2, 0},  {5, -1, 1, 1, 1}, {5, -2, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tx) + "," + std::to_string(c.ty));
        g_->bld_count = 0;
        add_bld(FACTION_GORVAK, c.tx, c.ty, c.w, c.h);
        add_bld(FACTION_TARNITE, 3, 3, 2, 2, 1);  // dead: never counted
        FRAMING_LINE(line);
        EXPECT_NE(line.find("blds=" + std::to_string(c.counted) + " "), std::string::npos) << line;
    }
}

TEST_F(SnapshotCapture, DamagedRecordsAreSafe) {
    // Not one of the factions, so it cannot serve directly as an index into the spawn arrays.
    g_->human = (Faction)77;
    // The counts here lie past the arrays or below zero, so the capture has to limit them before
    // it loops over any records.
    g_->unit_count = MAX_UNITS + 500;
    g_->bld_count = -3;
    g_->bullet_count = 1 << 30;
    g_->particle_count = -1;
    g_->wreck_count = 5000;
    // Converting NAN or 1e30 to int is undefined in C++, so such positions have to be caught
    // before they become screen coordinates.
    g_->units[0].x = NAN;
    g_->units[1].x = 1e30f;
    // Multiplying these by the tile size would overflow an int. The capture must still produce its
    // image and reset the canvas.
    g_->map.spawn_x[0] = INT_MAX;
    g_->map.spawn_y[0] = INT_MIN;
    EXPECT_EQ(snapshot_capture(g_.get(), out_.c_str()), 1);
    EXPECT_EQ(g_buf, nullptr);
}

}  // namespace
