// The PNG writer feeds deflate one row at a time; its IDAT must be exactly the
// stream compress2 makes of all filtered rows at once, at level 9.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "brax.h"

namespace {

std::vector<uint8_t> one_shot(int w, int h, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        // A zero byte opens each row: PNG filter type 0, pixels unchanged. A 3x2 image thus gives
        // 2 * (1 + 12) = 26 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + (size_t)y * w * 4, rgba.begin() + (size_t)(y + 1) * w * 4);
    }
    // n goes in as the capacity of out and comes back as the real stream length, hence the resize
    // before returning.
    uLongf n = compressBound((uLong)raw.size());
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), (uLong)raw.size(), 9), Z_OK);
    out.resize(n);
    return out;
}

// The IDAT payload of the file (the writer puts the whole stream in one chunk).
std::vector<uint8_t> idat_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Skips the 8-byte signature. Each chunk then has 12 bytes around its data (length, type,
    // CRC), so a 13-byte IHDR moves p from 8 to 33.
    size_t p = 8;
    while (p + 12 <= f.size()) {
        const uint32_t len = (uint32_t)f[p] << 24 | (uint32_t)f[p + 1] << 16 | (uint32_t)f[p + 2] << 8 | f[p + 3];
        if (std::string(f.begin() + p + 4, f.begin() + p + 8) == "IDAT")
            return std::vector<uint8_t>(f.begin() + p + 8, f.begin() + p + 8 + len);
        p += 12 + len;
    }
    // An unreadable file or one without IDAT ends here; the empty result cannot equal a zlib
    // stream, so the comparison fails.
    return {};
}

// Steps the caller's state modulo 2^32 and drops the low 8 bits, the least random ones in such a
// generator.
uint32_t next(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

}  // namespace

TEST(PngStream, IdatIsTheOneShotStream) {
    const std::string path = "/tmp/brax_png_stream_" + std::to_string(getpid()) + ".png";
    struct Size {
        int w, h, style;
    } sizes[] = {{1, 1, 0},     {3, 2, 1},     {1280, 720, 2}, {1280, 720, 3}, {700, 333, 1},
                 {8191, 9, 1},  {97, 1201, 2}, {64, 64, 3},    {2000, 300, 0}};
    uint32_t s = 5;
    for (const Size& z : sizes) {
        std::vector<uint8_t> px((size_t)z.w * z.h * 4);
        for (size_t i = 0; i < px.size(); i++) {
            const size_t p = i / 4, x = p % z.w, y = p / z.w;
            switch (z.style) {
                case 0: px[i] = 0; break;                                       // flat
                case 1: px[i] = (uint8_t)next(s); break;                        // noise
                // Blocks of 7x5 pixels share a value: x = 14, y = 5 gives (2 + 1) * 37 = 111, so
                // the four channels are 111 to 114.
                case 2: px[i] = (uint8_t)((x / 7 + y / 5) * 37 + (i & 3)); break;  // pattern
                default: px[i] = (uint8_t)(next(s) % 9 < 7 ? x * 3 : next(s)); break;
            }
        }
        // Must stop the test on failure: the path is reused, so the previous size's file would
        // otherwise be read back.
        ASSERT_EQ(png_save(path.c_str(), z.w, z.h, px.data()), 1);
        EXPECT_EQ(idat_of(path), one_shot(z.w, z.h, px)) << z.w << "x" << z.h << " style " << z.style;
    }
    unlink(path.c_str());
}
