// Written snapshots read back: the PNG's chunks, its 640 x 360 canvas, and a
// fixture that places records by hand and takes a snapshot of them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "brax.h"
#include "file_util.h"
#include "pixel_util.h"

// Takes a snapshot of a hand-built match and turns the PNG back into pixels a test can compare.
// The fixture's helpers append units and buildings straight to the arrays of its game. Its shoot
// step then writes the file, reads it and hands the bytes to the decoder, which joins the IDAT
// chunks, inflates them and keeps one pixel of each 2 x 2 block.
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The 640x360 canvas behind a 1280x720 snapshot: every other pixel of every other row.
struct Shot {
    std::vector<uint8_t> rgb;  // 640*360*3
    bool ok = false;
    // Bounds are not checked: x must lie in 0 to 639, y in 0 to 359, and the shot must have
    // decoded, since rgb is empty otherwise.
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[((size_t)y * 640 + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
    bool has(const Rgb& c) const {
        for (size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] == c.r && rgb[i + 1] == c.g && rgb[i + 2] == c.b) return true;
        return false;
    }
};

inline Shot decode_shot(const std::vector<uint8_t>& f) {
    Shot s;
    std::vector<uint8_t> idat;
    // Chunks start after the 8-byte signature; each holds 4 bytes of length, 4 of type, the data
    // and 4 of checksum, hence the step of 12 + len.
    for (size_t pos = 8; pos + 12 <= f.size();) {
        const uint32_t len = be32(&f[pos]);
        if (memcmp(&f[pos + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &f[pos + 8], &f[pos + 8] + len);
        pos += 12 + len;
    }
    // Each row has one filter byte before its pixels. It is skipped, not applied, so colours come
    // out right for unfiltered rows. Canvas pixel (3, 2) is read at 4 * 5121 + 1 + 24 = 20509.
    const size_t row = 1280 * 4 + 1;
    std::vector<uint8_t> raw(row * 720);
    uLongf got = raw.size();
    if (idat.empty() || uncompress(raw.data(), &got, idat.data(), idat.size()) != Z_OK || got != raw.size())
        return s;
    s.rgb.resize(640 * 360 * 3);
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 640; x++)
            memcpy(&s.rgb[((size_t)y * 640 + x) * 3], &raw[(size_t)(2 * y) * row + 1 + (size_t)(2 * x) * 4], 3);
    s.ok = true;
    return s;
}

// With the player's start at tile (0, 0) and nothing near it the camera sits at
// (0, 0), so canvas pixels are world pixels.
class SnapshotScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        g_ = std::make_unique<Game>();
        g_->human = FACTION_TARNITE;
        g_->map.w = MAP_W;
        g_->map.h = MAP_H;
    }

    Shot shoot() {
        const std::string path = dir_.file("shot.png");
        // Without this, a capture that wrote nothing could pass on the picture of an earlier call.
        std::remove(path.c_str());
        testing::internal::CaptureStdout();
        const int ok = snapshot_capture(g_.get(), path.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, 1);
        Shot s = decode_shot(read_file(path));
        EXPECT_TRUE(s.ok);
        return s;
    }

    Unit& add_unit(UnitType t, Faction f, float x, float y) {
        Unit& u = g_->units[g_->unit_count++];
        memset(&u, 0, sizeof u);
        // Counting up first keeps id 0 unused.
        u.id = ++g_->unit_next_id;
        u.type = t;
        u.faction = f;
        u.x = x;
        u.y = y;
        u.hp = u.max_hp = 100.0f;
        return u;
    }
    Building& add_bld(BuildingType t, Faction f, int tx, int ty, int w, int h) {
        Building& b = g_->buildings[g_->bld_count++];
        memset(&b, 0, sizeof b);
        b.id = ++g_->bld_next_id;
        b.type = t;
        b.faction = f;
        b.tx = tx;
        b.ty = ty;
        b.w = w;
        b.h = h;
        b.hp = b.max_hp = 1000.0f;
        b.build = 1.0f;
        return b;
    }

    ScratchDir dir_{"rustmire_shot"};
    std::unique_ptr<Game> g_;
};
