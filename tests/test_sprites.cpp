// Sprite primitives, shades and the painted images (no SDL video needed).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "brax.h"

namespace {

// Alpha is left out on purpose of the comparison: tests that care about it call alpha()
// separately, so two pixels of equal colour and different alpha compare equal here.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// gtest looks this operator up to print both sides of a failed EXPECT_EQ; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A zero-filled RGBA image with an optional row padding and guard bytes after it.
struct Image {
    // pitch counts bytes, not pixels: 7 pixels with 8 bytes of padding give 7 * 4 + 8 = 36.
    int w, h, pitch;
    std::vector<uint8_t> mem;
    // Points into mem and owns nothing, so it is usable only while that buffer lives. Moving an
    // Image keeps the buffer, while a copy's canvas would still point at the source's pixels.
    Canvas c;
    // Bytes kept after the last row, so a store just past the image lands in owned memory, where
    // padding_clean() can find it.
    static constexpr size_t kGuard = 64;

    Image(int w_, int h_, int pad = 0) : w(w_), h(h_), pitch(w_ * 4 + pad) {
        // The zero fill is what the checks rest on: alpha 0 means "never stored", and any other
        // value in the padding or guard is a stray write. It must also come before mem.data() is
        // taken below, since assign() allocates the buffer.
        mem.assign((size_t)pitch * h + kGuard, 0);
        c = Canvas{mem.data(), w, h, pitch};
    }
    // Does no bounds check; x and y must lie inside the image. With a pitch of 36, pixel (2, 1)
    // starts at byte 36 + 8 = 44.
    const uint8_t* at(int x, int y) const { return &mem[(size_t)y * pitch + 4 * (size_t)x]; }
    Rgb rgb(int x, int y) const { return Rgb{at(x, y)[0], at(x, y)[1], at(x, y)[2]}; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
    // Counts alpha other than 0, not just 255, so a half-transparent pixel counts and one stored
    // with alpha 0 does not.
    int opaque() const {
        int n = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) n += alpha(x, y) != 0;
        return n;
    }
    // '#' where a pixel was stored, '.' elsewhere; rows separated by '|'.
    std::string mask() const {
        std::string s;
        for (int y = 0; y < h; y++) {
            if (y) s += '|';
            for (int x = 0; x < w; x++) s += alpha(x, y) ? '#' : '.';
        }
        return s;
    }
    // Checks the padding at the end of each row, then everything after the last row. For a 7 x 5
    // image with 8 bytes of padding that is bytes 28 to 35 of each row and then 180 to 243. Only
    // non-zero bytes are noticed, so the drawing colour has to be non-zero.
    bool padding_clean() const {
        for (int y = 0; y < h; y++)
            for (int i = w * 4; i < pitch; i++)
                if (mem[(size_t)y * pitch + i]) return false;
        for (size_t i = (size_t)pitch * h; i < mem.size(); i++)
            if (mem[i]) return false;
        return true;
    }
    // Includes padding and guard, so comparing two results compares those areas too.
    std::vector<uint8_t> bytes() const { return mem; }
};

// All four channels are non-zero, so a stored pixel shows in mask() and a stray one in
// padding_clean(), whichever byte of it lands there.
const SDL_Color kInk{200, 100, 50, 255};

// ---------------------------------------------------------------- primitives

struct PrimCase {
    const char* name;
    int kind;  // 0 px, 1 rect, 2 disc, 3 ring, 4 line
    // The meaning follows kind: x, y for a pixel; x, y, width, height for a rect; centre and
    // radius for a disc, plus thickness for a ring; both end points for a line. Entries left out
    // of the table are zero.
    int a[4];
    const char* mask;  // on a 7 x 5 canvas
};

// Discs keep the pixels with dx*dx + dy*dy <= r*r. A ring also needs at least (r - thickness)
// squared: radius 2 and thickness 1 accept 1 to 4, which drops just the centre, and thickness 0
// accepts exactly 4, leaving four pixels. Lines depend on direction: from (0, 0) to (4, 1) the tie
// at x = 2 goes to row 1, but drawn backwards it goes to row 0, so swapping end points inside
// line() would break a case.
const PrimCase kPrimCases[] = {
    {"px inside", 0, {3, 2}, ".......|.......|...#...|.......|......."},
    {"px left of canvas", 0, {-1, 2}, ".......|.......|.......|.......|......."},
    {"px right of canvas", 0, {7, 2}, ".......|.......|.......|.......|......."},
    {"px above canvas", 0, {3, -1}, ".......|.......|.......|.......|......."},
    {"px below canvas", 0, {3, 5}, ".......|.......|.......|.......|......."},
    {"rect inside", 1, {1, 1, 3, 2}, ".......|.###...|.###...|.......|......."},
    {"rect over top-left corner", 1, {-2, -1, 4, 3}, "##.....|##.....|.......|.......|......."},
    {"rect over bottom-right corner", 1, {5, 3, 5, 5}, ".......|.......|.......|.....##|.....##"},
    {"rect wider than canvas, no wrap", 1, {-3, 2, 20, 1}, ".......|.......|#######|.......|......."},
    {"rect zero width", 1, {1, 1, 0, 3}, ".......|.......|.......|.......|......."},
    {"rect negative height", 1, {1, 1, 3, -2}, ".......|.......|.......|.......|......."},
    {"rect wholly outside", 1, {7, 0, 3, 3}, ".......|.......|.......|.......|......."},
    {"disc radius 0", 2, {3, 2, 0}, ".......|.......|...#...|.......|......."},
    {"disc radius 1", 2, {3, 2, 1}, ".......|...#...|..###..|...#...|......."},
    {"disc radius 2", 2, {3, 2, 2}, "...#...|..###..|.#####.|..###..|...#..."},
    {"disc clipped at top-left", 2, {0, 0, 2}, "###....|##.....|#......|.......|......."},
    {"disc clipped at bottom-right", 2, {6, 4, 2}, ".......|.......|......#|.....##|....###"},
    {"disc negative radius", 2, {3, 2, -1}, ".......|.......|.......|.......|......."},
    {"ring includes both bounds", 3, {3, 2, 2, 1}, "...#...|..###..|.##.##.|..###..|...#..."},
    {"ring thickness equal to radius is a disc", 3, {3, 2, 1, 1}, ".......|...#...|..###..|...#...|......."},
    {"ring thickness 0 keeps the outer circle", 3, {3, 2, 2, 0}, "...#...|.......|.#...#.|.......|...#..."},
    {"ring clipped at left", 3, {0, 2, 2, 1}, "#......|##.....|.##....|##.....|#......"},
    {"line single point", 4, {2, 3, 2, 3}, ".......|.......|.......|..#....|......."},
    {"line horizontal, end beyond canvas", 4, {0, 1, 9, 1}, ".......|#######|.......|.......|......."},
    {"line vertical upward", 4, {6, 4, 6, 0}, "......#|......#|......#|......#|......#"},
    {"line diagonal clipped", 4, {-2, -2, 4, 4}, "#......|.#.....|..#....|...#...|....#.."},
    {"line shallow, left to right", 4, {0, 0, 4, 1}, "##.....|..###..|.......|.......|......."},
    {"line shallow, right to left", 4, {4, 1, 0, 0}, "###....|...##..|.......|.......|......."},
    {"line steep, top to bottom", 4, {0, 0, 1, 4}, "#......|#......|.#.....|.#.....|.#....."},
    {"line steep, bottom to top", 4, {1, 4, 0, 0}, "#......|#......|#......|.#.....|.#....."},
};

void draw_prim(Canvas* c, const PrimCase& p) {
    switch (p.kind) {
        case 0: px(c, p.a[0], p.a[1], kInk); break;
        case 1: fill_rect(c, p.a[0], p.a[1], p.a[2], p.a[3], kInk); break;
        case 2: disc(c, p.a[0], p.a[1], p.a[2], kInk); break;
        case 3: ring(c, p.a[0], p.a[1], p.a[2], p.a[3], kInk); break;
        // Any kind other than 0 to 3 ends up here as a line.
        default: line(c, p.a[0], p.a[1], p.a[2], p.a[3], kInk); break;
    }
}

TEST(SpritePrimitives, PixelsDrawnMatchTheTable) {
    for (const PrimCase& p : kPrimCases) {
        Image im(7, 5, 8);  // padded rows: a wrong pitch or a wrap shows up
        draw_prim(&im.c, p);
        // The masks are compared as strings, so a failure prints both pictures.
        EXPECT_EQ(im.mask(), p.mask) << p.name;
        EXPECT_TRUE(im.padding_clean()) << p.name;
    }
}

TEST(SpritePrimitives, StoreReplacesTheWholePixelWithoutBlending) {
    Image im(4, 4);
    fill_rect(&im.c, 0, 0, 4, 4, SDL_Color{10, 20, 30, 255});
    // Drawn over an opaque pixel with a partial alpha: blending 77/255 of red 1 onto red 10 would
    // leave about 7, while a plain store leaves 1 and keeps the 77.
    px(&im.c, 1, 1, SDL_Color{1, 2, 3, 77});
    EXPECT_EQ(im.rgb(1, 1), (Rgb{1, 2, 3}));
    EXPECT_EQ(im.alpha(1, 1), 77);
    EXPECT_EQ(im.rgb(2, 1), (Rgb{10, 20, 30}));
    EXPECT_EQ(im.alpha(2, 1), 255);
}

TEST(SpritePrimitives, BytesAreRedGreenBlueAlphaAtRowPitch) {
    Image im(3, 2, 4);
    px(&im.c, 2, 1, SDL_Color{11, 22, 33, 255});
    // The offset is worked out by hand rather than through at(): the pitch is 3 * 4 + 4 = 16, so
    // pixel (2, 1) starts at byte 24.
    const uint8_t* p = &im.mem[(size_t)1 * im.pitch + 8];
    EXPECT_EQ(p[0], 11);
    EXPECT_EQ(p[1], 22);
    EXPECT_EQ(p[2], 33);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(im.opaque(), 1);
}

TEST(SpritePrimitives, ExtremeGeometryStaysInsideTheCanvas) {
    Image im(6, 4, 4);
    // The right edge, INT_MAX - 2 + 10, does not fit an int; a wrapped sum would turn negative.
    fill_rect(&im.c, INT_MAX - 2, 0, 10, 10, kInk);
    // INT_MIN + INT_MAX is -1, so this huge rect still ends left of and above the canvas.
    fill_rect(&im.c, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);
    disc(&im.c, INT_MAX, INT_MAX, 5, kInk);
    // The left bound, INT_MIN + 3 - 4, lies one below the int range.
    ring(&im.c, INT_MIN + 3, 0, 4, 2, kInk);
    line(&im.c, -5000, -7, -3000, -1, kInk);
    // Has to be checked before the big disc below, which fills the whole canvas.
    EXPECT_EQ(im.opaque(), 0);
    disc(&im.c, 2, 2, 1000000, kInk);  // squares beyond 32 bits
    // The disc covers all 6 * 4 pixels.
    EXPECT_EQ(im.opaque(), 24);
    EXPECT_TRUE(im.padding_clean());
}

TEST(SpritePrimitives, MissingCanvasIsIgnored) {
    px(nullptr, 0, 0, kInk);
    fill_rect(nullptr, 0, 0, 3, 3, kInk);
    disc(nullptr, 1, 1, 2, kInk);
    ring(nullptr, 1, 1, 2, 1, kInk);
    line(nullptr, 0, 0, 5, 5, kInk);
    // Has a real size but no pixels, so a check of width and height alone would let a write
    // through.
    Canvas empty{nullptr, 10, 10, 40};
    fill_rect(&empty, 0, 0, 10, 10, kInk);
    line(&empty, 0, 0, 9, 9, kInk);
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.w, 10);
    EXPECT_EQ(empty.h, 10);
    EXPECT_EQ(empty.pitch, 40);
    // A canvas of no width or height over real memory stores nothing in it.
    Image im(4, 4, 4);
    // Taken by value because the primitives need a non-const Canvas. Both canvases share im's
    // memory, so a store they let through would show up in im afterwards.
    for (Canvas none : {Canvas{im.mem.data(), 0, 4, im.pitch}, Canvas{im.mem.data(), 4, 0, im.pitch}}) {
        px(&none, 0, 0, kInk);
        fill_rect(&none, 0, 0, 4, 4, kInk);
        disc(&none, 1, 1, 2, kInk);
        ring(&none, 1, 1, 2, 1, kInk);
        line(&none, 0, 0, 3, 3, kInk);
    }
    EXPECT_EQ(im.opaque(), 0);
    EXPECT_TRUE(im.padding_clean());
}

TEST(SpritePrimitives, ClampTable) {
    // Each row is value, low, high and expected result; both bounds belong to the range.
    const int cases[][4] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10}};
    for (const auto& c : cases) EXPECT_EQ(brax_clampi(c[0], c[1], c[2]), c[3]) << c[0];
}

// ---------------------------------------------------------------- shades

TEST(SpriteShades, SinglePrecisionTruncation) {
    SDL_Color c{15, 0, 255, 255};
    // In float, 240 * 0.35f rounds up to exactly 84, so red becomes 15 + 84 = 99. In double the
    // product stays just under 84 and the sum truncates to 98.
    SDL_Color l = lighten(c, 0.35f);
    EXPECT_EQ(l.r, 99);  // a double intermediate would give 98
    EXPECT_EQ(l.g, 89);
    EXPECT_EQ(l.b, 255);
    // darken multiplies by the factor and drops the fraction: 255 * 0.5 = 127.5 gives 127, and 1 *
    // 0.5 gives 0.
    SDL_Color d = darken(SDL_Color{255, 1, 0, 255}, 0.5f);
    EXPECT_EQ(d.r, 127);
    EXPECT_EQ(d.g, 0);
    EXPECT_EQ(d.b, 0);
}

TEST(SpriteShades, AlphaIsKept) {
    EXPECT_EQ(lighten(SDL_Color{10, 10, 10, 7}, 0.45f).a, 7);
    EXPECT_EQ(darken(SDL_Color{10, 10, 10, 9}, 0.5f).a, 9);
}

TEST(SpriteShades, FactionShadesOfTheRecipes) {
    struct Row {
        Faction f;
        Rgb unit_lite, bld_lite, bld_dark;
    };
    // Worked from faction 1's base of 55, 235, 55: red 145 is 55 plus 45 percent of the 200 left
    // to 255, 125 is 55 plus 35 percent of it, and 27 is half of 55 truncated.
    const Row rows[] = {
        {FACTION_TARNITE, {145, 244, 145}, {125, 242, 125}, {27, 117, 27}},
        {FACTION_GORVAK, {255, 136, 255}, {255, 115, 255}, {127, 20, 127}},
        {FACTION_COGLINE, {246, 145, 246}, {245, 125, 245}, {120, 27, 120}},
    };
    for (const Row& r : rows) {
        SDL_Color base = faction_color(r.f);
        SDL_Color ul = lighten(base, SPR_UNIT_LITE), bl = lighten(base, SPR_BLD_LITE);
        SDL_Color bd = darken(base, SPR_BLD_DARK);
        EXPECT_EQ((Rgb{ul.r, ul.g, ul.b}), r.unit_lite) << r.f;
        EXPECT_EQ((Rgb{bl.r, bl.g, bl.b}), r.bld_lite) << r.f;
        EXPECT_EQ((Rgb{bd.r, bd.g, bd.b}), r.bld_dark) << r.f;
    }
}

TEST(SpriteShades, OutOfRangeFactorsSaturate) {
    // Red would be 100 + 155 * 5 = 875; without a clamp, narrowing to a byte would give an
    // unrelated value.
    SDL_Color l = lighten(SDL_Color{100, 0, 255, 255}, 5.0f);
    EXPECT_EQ(l.r, 255);
    EXPECT_EQ(l.g, 255);
    // A negative factor gives -100 for red, which has to stop at 0.
    SDL_Color d = darken(SDL_Color{100, 0, 255, 255}, -1.0f);
    EXPECT_EQ(d.r, 0);
    EXPECT_EQ(d.b, 0);
}

// ---------------------------------------------------------------- terrain and bullets

Image terrain(int t) {
    Image im(32, 32);
    // The kind is passed as an int and cast here, so tests can also ask for values outside the
    // table, such as 7 and -3.
    sprites_paint_terrain(&im.c, (TerrainType)t);
    return im;
}

Rgb terrain_base(int t) {
    // Kinds outside 1 to 6 take row 0, the same fallback the painter is expected to use.
    int k = (t >= 1 && t <= 6) ? t : 0;
    return Rgb{TERRAIN_BASE[k][0], TERRAIN_BASE[k][1], TERRAIN_BASE[k][2]};
}

TEST(SpriteTerrain, BaseColourTable) {
    const Rgb want[] = {{228, 188, 98}, {168, 138, 88}, {175, 148, 98}, {242, 198, 92},
                        {72, 128, 178}, {155, 142, 128}, {240, 190, 78}};
    for (int t = 0; t < 7; t++) EXPECT_EQ(terrain_base(t), want[t]) << t;
}

TEST(SpriteTerrain, LaterSpecklesReplaceEarlierOnes) {
    for (int t = 0; t <= 7; t++) {
        Image im = terrain(t);
        Rgb b = terrain_base(t);
        EXPECT_EQ(im.opaque(), 32 * 32) << t;
        // Exactly base + 9, so a speckle sets the pixel from the base colour and does not add to
        // what an earlier one left. The highest base channel is 242, so nothing saturates here.
        EXPECT_EQ(im.rgb(9, 3), (Rgb{b.r + 9, b.g + 9, b.b + 9})) << t;
        if (t == T_WATER || t == T_ROCK) continue;  // their decoration covers the top row
        EXPECT_EQ(im.rgb(0, 0), (Rgb{b.r + 4, b.g + 4, b.b + 4})) << t;
        EXPECT_EQ(im.rgb(1, 0), b) << t;  // no speckle there
    }
}

TEST(SpriteTerrain, OutOfRangeKindIsPlainWasteland) {
    // Byte equality of two separate paints also needs the speckles to be the same on every call.
    EXPECT_EQ(terrain(7).bytes(), terrain(T_WASTELAND).bytes());
    EXPECT_EQ(terrain(-3).bytes(), terrain(T_WASTELAND).bytes());
}

TEST(SpriteTerrain, WaterLinesOnEveryFourthRow) {
    Image im = terrain(T_WATER);
    for (int y = 0; y < 32; y++) {
        int blue = 0;
        for (int x = 0; x < 32; x++) blue += im.rgb(x, y) == (Rgb{60, 100, 150});
        // Rows 0, 4, 8 and so on up to 28 are the line colour over their full width; no other row
        // may hold a single pixel of it.
        EXPECT_EQ(blue, (y % 4 == 0 && y <= 28) ? 32 : 0) << "row " << y;
    }
}

TEST(SpriteTerrain, RockStonesClipWithoutWrapping) {
    Image im = terrain(T_ROCK);
    const Rgb stone{130, 124, 118};
    EXPECT_EQ(im.rgb(0, 0), stone);
    EXPECT_EQ(im.rgb(3, 0), stone);
    EXPECT_EQ(im.rgb(0, 3), stone);
    EXPECT_EQ(im.rgb(8, 8), stone);  // stone 8, unclipped
    // These rows have no padding, so a stone pixel at (-1, 1) written without clipping would land
    // exactly on (31, 0).
    EXPECT_FALSE(im.rgb(31, 0) == stone);
    EXPECT_FALSE(im.rgb(31, 31) == stone);
}

TEST(SpriteTerrain, ScrapNuggetProbes) {
    // Where nuggets overlap, the last one painted wins, so these probes also pin the painting
    // order.
    Image im = terrain(T_SCRAP);
    EXPECT_EQ(im.rgb(9, 9), (Rgb{210, 165, 70}));   // last nugget's middle disc
    EXPECT_EQ(im.rgb(16, 18), (Rgb{235, 190, 85}));  // repainted by the fourth nugget
    EXPECT_EQ(im.rgb(10, 7), (Rgb{255, 215, 120}));  // highlight of the last nugget
    EXPECT_EQ(im.rgb(9, 16), (Rgb{235, 190, 85}));   // bottom of the first nugget
}

TEST(SpriteBullets, DotsByKind) {
    struct Row {
        int kind, pixels;
        Rgb col;
    };
    // 29 and 49 are the pixel counts of discs of radius 3 and 4. Kinds outside 0 to 3 paint
    // nothing, and their black centre is just the zero fill.
    const Row rows[] = {{0, 29, {255, 230, 120}}, {1, 49, {255, 160, 60}}, {2, 29, {120, 255, 160}},
                        {3, 49, {255, 90, 90}},   {4, 0, {0, 0, 0}},       {-1, 0, {0, 0, 0}}};
    for (const Row& r : rows) {
        Image im(10, 10);
        sprites_paint_bullet(&im.c, r.kind);
        EXPECT_EQ(im.opaque(), r.pixels) << r.kind;
        EXPECT_EQ(im.rgb(5, 5), r.col) << r.kind;
        EXPECT_EQ(im.alpha(0, 0), 0) << r.kind;
    }
}

// ---------------------------------------------------------------- units

Image unit(int t, int f) {
    Image im(30, 30);
    sprites_paint_unit(&im.c, (UnitType)t, (Faction)f);
    return im;
}

TEST(SpriteUnits, OpaquePixelCountsAreTheSameInEveryFaction) {
    const int want[13] = {317, 331, 618, 437, 586, 464, 446, 479, 421, 522, 390, 527, 567};
    for (int t = 0; t <= 13; t++)
        for (int f = 0; f <= 4; f++) {
            Image im = unit(t, f);
            // Type 13 is out of range and must paint the same number of pixels as type 0. Factions
            // 0 and 4 are included to show that the shape never depends on the faction.
            EXPECT_EQ(im.opaque(), want[t < 13 ? t : 0]) << "type " << t << " faction " << f;
            EXPECT_EQ(im.alpha(0, 0), 0) << "type " << t << " faction " << f;
        }
}

TEST(SpriteUnits, CentrePixelOfFactionOne) {
    const Rgb base{55, 235, 55}, lite{145, 244, 145};
    const Rgb want[13] = {base,           base,           {50, 45, 35},   {55, 50, 40},    {200, 170, 90},
                          {45, 40, 32},   {50, 45, 35},   base,           base,            lite,
                          base,           base,           {255, 255, 255}};
    // The last operation to cover (15, 15) decides its colour, so reordering a recipe can fail
    // here even when the pixel counts stay the same.
    for (int t = 0; t <= 12; t++) EXPECT_EQ(unit(t, 1).rgb(15, 15), want[t]) << "type " << t;
}

TEST(SpriteUnits, FactionsDifferOnlyInShadedPixels) {
    for (int t = 1; t <= 12; t++) {
        Image a = unit(t, FACTION_TARNITE), b = unit(t, FACTION_GORVAK);
        const Rgb base{55, 235, 55}, lite{145, 244, 145};
        int differing = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 30; x++) {
                if (a.rgb(x, y) == b.rgb(x, y)) continue;
                differing++;
                // A pixel may differ between factions only if it was painted in the base or light
                // shade; a difference anywhere else means that a fixed colour has become
                // faction-dependent.
                EXPECT_TRUE(a.rgb(x, y) == base || a.rgb(x, y) == lite) << t << " at " << x << "," << y;
                EXPECT_TRUE(b.rgb(x, y) == (Rgb{255, 40, 255}) || b.rgb(x, y) == (Rgb{255, 136, 255}))
                    << t << " at " << x << "," << y;
            }
        // The medic uses fixed colours alone, so its image is the same for each faction.
        if (t == UT_MEDIC)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 0) << t;
    }
    EXPECT_EQ(unit(UT_MEDIC, 1).bytes(), unit(UT_MEDIC, 3).bytes());
}

TEST(SpriteUnits, EdgeClippedParts) {
    // Column 29 is the last one, so these parts reach the edge of the sprite.
    EXPECT_EQ(unit(UT_BUGGY, 1).rgb(29, 15), (Rgb{60, 55, 45}));
    EXPECT_EQ(unit(UT_TANK, 1).rgb(29, 15), (Rgb{60, 55, 45}));
    // Infantry's muzzle disc sits on the top row; the top-row pixel left of the barrel
    // belongs to it.
    EXPECT_EQ(unit(UT_INFANTRY, 1).rgb(17, 0), (Rgb{60, 55, 45}));
}

TEST(SpriteUnits, OtherFactionsUseTheGreyFallbackColour) {
    Image im = unit(UT_INFANTRY, 4);
    EXPECT_EQ(im.rgb(15, 15), (Rgb{140, 140, 140}));
    EXPECT_EQ(unit(UT_INFANTRY, 0).bytes(), im.bytes());
}

// ---------------------------------------------------------------- buildings

Image bld(int t, int f) {
    // The definition gives the size in tiles of 32 pixels. It is used without a null check, so
    // this helper relies on bld_def() returning an entry for unknown types too.
    const BldDef* d = bld_def((BuildingType)t);
    Image im(d->w * 32, d->h * 32);
    sprites_paint_bld(&im.c, (BuildingType)t, (Faction)f);
    return im;
}

TEST(SpriteBuildings, EveryImageIsOpaqueWithADarkCorner) {
    for (int t = 0; t <= 9; t++)
        for (int f = 0; f <= 4; f++) {
            Image im = bld(t, f);
            EXPECT_EQ(im.opaque(), im.w * im.h) << t << "/" << f;
            EXPECT_EQ(im.rgb(0, 0), (Rgb{22, 20, 16})) << t << "/" << f;
        }
}

TEST(SpriteBuildings, UnknownTypeIsTheFrameAlone) {
    for (int t : {0, 9, -4}) {
        Image im = bld(t, 1);
        // ASSERT rather than EXPECT, because the loops below read a fixed 64 x 64 area and would
        // run outside a smaller image.
        ASSERT_EQ(im.w, 64);
        ASSERT_EQ(im.h, 64);
        // Tuples are used because a set needs an ordering, which Rgb does not have.
        std::set<std::tuple<int, int, int>> colours;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) colours.insert({im.rgb(x, y).r, im.rgb(x, y).g, im.rgb(x, y).b});
        // The four colours probed below and the dark one of the corner.
        EXPECT_EQ(colours.size(), 5u) << t;
        EXPECT_EQ(im.rgb(32, 32), (Rgb{205, 183, 150})) << t;
        EXPECT_EQ(im.rgb(32, 6), (Rgb{235, 215, 185})) << t;
        EXPECT_EQ(im.rgb(3, 32), (Rgb{210, 185, 130})) << t;
        EXPECT_EQ(im.rgb(4, 32), (Rgb{175, 157, 130})) << t;
    }
}

TEST(SpriteBuildings, CentrePixels) {
    struct Row {
        int t, f;
        Rgb want;
    };
    // The base has its own centre colour for faction 2, whose recipe is a different one; the other
    // factions share theirs.
    const Row rows[] = {
        {BT_BASE, 1, {255, 250, 180}},    {BT_BASE, 2, {255, 180, 200}}, {BT_BASE, 3, {255, 250, 180}},
        {BT_BASE, 4, {255, 250, 180}},    {BT_WARFACTORY, 1, {55, 235, 55}}, {BT_LAB, 1, {55, 235, 55}},
        {BT_REFINERY, 1, {95, 85, 65}},   {BT_POWER, 1, {40, 55, 70}},   {BT_TURRET, 1, {28, 26, 22}},
        {BT_WALL, 1, {20, 18, 14}},       {BT_REPAIR, 1, {90, 200, 90}},
    };
    for (const Row& r : rows) {
        Image im = bld(r.t, r.f);
        EXPECT_EQ(im.rgb(im.w / 2, im.h / 2), r.want) << r.t << "/" << r.f;
    }
}

TEST(SpriteBuildings, ClippedEdgeProbes) {
    struct Row {
        int t, f, x, y;
        Rgb want;
    };
    // The two base probes sit side by side: column 62 still has the faction colour and column 63
    // the dark edge, which fixes where that part ends.
    const Row rows[] = {
        {BT_LAB, 1, 33, 2, {22, 20, 16}},     {BT_LAB, 1, 38, 1, {215, 185, 85}},
        {BT_BASE, 2, 62, 18, {255, 40, 255}}, {BT_BASE, 2, 63, 18, {22, 20, 16}},
        {BT_POWER, 1, 6, 0, {220, 235, 250}}, {BT_POWER, 1, 25, 0, {160, 170, 180}},
        {BT_TURRET, 1, 31, 5, {255, 200, 80}},
    };
    for (const Row& r : rows) EXPECT_EQ(bld(r.t, r.f).rgb(r.x, r.y), r.want) << r.t << " at " << r.x << "," << r.y;
}

TEST(SpriteBuildings, FactionDifferences) {
    for (int t = 1; t <= 8; t++) {
        // Comparing 1 with 2 and 1 with 3 is enough to show that all three are equal.
        bool same = bld(t, 1).bytes() == bld(t, 2).bytes() && bld(t, 1).bytes() == bld(t, 3).bytes();
        EXPECT_EQ(same, t == BT_POWER || t == BT_WALL) << t;
    }
    // Pixels that differ between factions 1 and 3 are shaded ones.
    for (int t = 1; t <= 8; t++) {
        // Faction 2 is left out because its base follows another recipe, so pixels there can
        // differ without being shaded.
        Image a = bld(t, 1), b = bld(t, 3);
        const Rgb shades[] = {{55, 235, 55}, {125, 242, 125}, {27, 117, 27}};
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++) {
                if (a.rgb(x, y) == b.rgb(x, y)) continue;
                Rgb c = a.rgb(x, y);
                EXPECT_TRUE(c == shades[0] || c == shades[1] || c == shades[2]) << t << " at " << x << "," << y;
            }
    }
}

TEST(SpriteBuildings, TurretRingUsesTheDarkShade) {
    // The ring (radius 10, thickness 2, around the centre) shows at its lower left.
    Image im = bld(BT_TURRET, 1);
    // The offset (-9, 3) has a squared distance of 81 + 9 = 90, between 8 * 8 = 64 and 10 * 10 =
    // 100, so it lies on the ring.
    EXPECT_EQ(im.rgb(16 - 9, 16 + 3), (Rgb{27, 117, 27}));
}

TEST(SpriteBuildings, SmallCanvasIsClipped) {
    // Smaller than the lab's normal image, which the edge probes read as far as column 38. The 4
    // padding bytes per row catch a store that runs one pixel too far.
    Image im(32, 32, 4);
    sprites_paint_bld(&im.c, BT_LAB, FACTION_GORVAK);
    EXPECT_EQ(im.opaque(), 32 * 32);
    EXPECT_TRUE(im.padding_clean());
}

// ---------------------------------------------------------------- recipe tables

TEST(SpriteRecipes, PrimitiveCounts) {
    const int unit_counts[13] = {2, 29, 39, 37, 29, 43, 35, 37, 30, 32, 43, 36, 35};
    for (int t = 0; t <= 12; t++) EXPECT_EQ(sprites_unit_recipe((UnitType)t).count, unit_counts[t]) << t;
    // Types outside the table get the recipe of type 0, with 2 operations.
    EXPECT_EQ(sprites_unit_recipe((UnitType)13).count, 2);
    EXPECT_EQ(sprites_unit_recipe((UnitType)-1).count, 2);

    // Type 0 has no operations of its own; what its image shows comes from the frame, counted
    // separately below.
    const int bld_counts[9] = {0, 35, 60, 76, 68, 63, 51, 57, 72};
    for (int t = 0; t <= 8; t++) EXPECT_EQ(sprites_bld_recipe((BuildingType)t, FACTION_TARNITE).count, bld_counts[t]) << t;
    EXPECT_EQ(sprites_bld_recipe(BT_BASE, FACTION_GORVAK).count, 28);
    EXPECT_EQ(sprites_bld_recipe(BT_BASE, FACTION_COGLINE).count, 35);
    EXPECT_EQ(sprites_bld_recipe(BT_BASE, (Faction)4).count, 35);
    EXPECT_EQ(sprites_bld_recipe((BuildingType)9, FACTION_TARNITE).count, 0);
    EXPECT_EQ(sprites_bld_frame().count, 5);
}

TEST(SpriteRecipes, UnitRecipesAreConstantAndUseNoDarkShade) {
    for (int t = 0; t <= 12; t++) {
        SprRecipe rc = sprites_unit_recipe((UnitType)t);
        int lite = 0, base = 0;
        for (int i = 0; i < rc.count; i++) {
            const SprOp& op = rc.ops[i];
            // Messages number the operations from 1.
            EXPECT_NE(op.shade, SPR_DARK) << t << "#" << i + 1;
            EXPECT_NE(op.kind, SPR_RING) << t << "#" << i + 1;
            // Axis 0 means that no width or height term is added, so unit geometry is the same
            // whatever canvas size is given.
            for (const SprCoord& c : op.a) EXPECT_EQ(c.axis, 0) << t << "#" << i + 1;
            lite += op.shade == SPR_LITE;
            base += op.shade == SPR_BASE;
        }
        EXPECT_EQ(base > 0, t != UT_MEDIC) << t;
        // Type 0 and the rocket unit use the base shade but not the light one.
        EXPECT_EQ(lite > 0, t != UT_MEDIC && t != UT_ROCKET && t != 0) << t;
    }
}

TEST(SpriteRecipes, TurretHasOneDarkRing) {
    SprRecipe rc = sprites_bld_recipe(BT_TURRET, FACTION_TARNITE);
    int dark = 0;
    for (int i = 0; i < rc.count; i++)
        if (rc.ops[i].shade == SPR_DARK) {
            dark++;
            EXPECT_EQ(rc.ops[i].kind, SPR_RING);
            int a[4];
            // Turns the four coordinates into pixels for a 32 x 32 image: centre 16, 16, radius 10
            // and thickness 2.
            sprites_op_args(&rc.ops[i], 32, 32, a);
            EXPECT_EQ(a[0], 16);
            EXPECT_EQ(a[1], 16);
            EXPECT_EQ(a[2], 10);
            EXPECT_EQ(a[3], 2);
        }
    EXPECT_EQ(dark, 1);
}

TEST(SpriteRecipes, SizeDependentGeometryTruncates) {
    // W/3, 2W/3 and W/5 at 32 and 64 pixels; W - 18 and H/2 + 2.
    const SprCoord third(0, 1, 1, 3), two_thirds(0, 1, 2, 3), fifth(0, 1, 1, 5);
    EXPECT_EQ(sprites_coord(third, 32, 0), 10);
    // The product comes before the division: 2 * 32 / 3 is 21, while 2 * (32 / 3) would be 20.
    EXPECT_EQ(sprites_coord(two_thirds, 32, 0), 21);
    EXPECT_EQ(sprites_coord(fifth, 32, 0), 6);
    EXPECT_EQ(sprites_coord(third, 64, 0), 21);
    EXPECT_EQ(sprites_coord(two_thirds, 64, 0), 42);
    EXPECT_EQ(sprites_coord(fifth, 64, 0), 12);
    // A coordinate is an offset plus a fraction of one side; axis 1 takes the width, so this is
    // -18 + 64.
    EXPECT_EQ(sprites_coord(SprCoord(-18, 1, 1, 1), 64, 32), 46);
    // Axis 2 takes the height: 2 + 32 / 2 = 18. Reading the width by mistake would give 34.
    EXPECT_EQ(sprites_coord(SprCoord(2, 2, 1, 2), 64, 32), 18);
    EXPECT_EQ(sprites_coord(SprCoord(7), 64, 32), 7);
}

TEST(SpriteRecipes, OpColourRoles) {
    SDL_Color base{1, 2, 3, 255}, lite{4, 5, 6, 255}, dark{7, 8, 9, 255};
    // 10, 20, 30 count only while the shade is SPR_FIXED; after a change of shade below they must
    // be ignored.
    SprOp op{SPR_PX, {0, 0, 0, 0}, SPR_FIXED, 10, 20, 30};
    SDL_Color c = sprites_op_color(&op, base, lite, dark);
    EXPECT_EQ((Rgb{c.r, c.g, c.b}), (Rgb{10, 20, 30}));
    EXPECT_EQ(c.a, 255);
    op.shade = SPR_BASE;
    // The three palettes differ in red (1, 4 and 7), so that channel alone tells which one was
    // picked.
    EXPECT_EQ(sprites_op_color(&op, base, lite, dark).r, 1);
    op.shade = SPR_LITE;
    EXPECT_EQ(sprites_op_color(&op, base, lite, dark).r, 4);
    op.shade = SPR_DARK;
    EXPECT_EQ(sprites_op_color(&op, base, lite, dark).r, 7);
}

}  // namespace
