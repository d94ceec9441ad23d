// Discs, rings and rectangles are painted a row span at a time; they must set
// exactly the pixels the plain per-pixel definitions set, and nothing beside.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "brax.h"

namespace {

// No channel equals 7, the byte Buf is filled with, so painted pixels stand out from bare ones.
const SDL_Color kInk{200, 30, 90, 255};

// Each row has 12 spare bytes and the block 16 more at its end, all set to 7, so comparing mem
// also exposes writes outside the visible pixels. The order of members matters: pitch must be set
// before mem is sized from it. A copied Buf would have a canvas still pointing into the source's
// mem.
struct Buf {
    int w, h, pitch;
    std::vector<uint8_t> mem;
    Canvas c;
    Buf(int w_, int h_) : w(w_), h(h_), pitch(4 * w_ + 12), mem((size_t)pitch * h_ + 16, 7) {
        c = {mem.data(), w, h, pitch};
    }
};

// The definitions, pixel by pixel through px.
void plain_round(Canvas* c, long long cx, long long cy, long long rad, long long inner2) {
    for (long long y = 0; y < c->h; y++)
        for (long long x = 0; x < c->w; x++) {
            const long long i = x - cx, j = y - cy;
            // Leaving the bounding square early also keeps the sum below in range: with both
            // offsets at most INT_MAX, the two squares add up to just under 2^63.
            if (i < -rad || i > rad || j < -rad || j > rad) continue;
            const long long d = i * i + j * j;
            if (d <= rad * rad && d >= inner2) px(c, (int)x, (int)y, kInk);
        }
}

void plain_rect(Canvas* c, long long x0, long long y0, long long w, long long h) {
    for (long long y = 0; y < c->h; y++)
        for (long long x = 0; x < c->w; x++)
            if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) px(c, (int)x, (int)y, kInk);
}

uint32_t next(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat quickly, the last one simply alternating, so they
    // are dropped.
    return s >> 8;
}

}  // namespace

TEST(RoundShapes, SpansSetThePixelsOfTheDefinition) {
    uint32_t s = 99;
    int drawn = 0;
    for (int round = 0; round < 3000; round++) {
        const int w = 1 + (int)(next(s) % 40), h = 1 + (int)(next(s) % 40);
        Buf a(w, h), b(w, h);
        const int cx = (int)(next(s) % (w + 24)) - 12, cy = (int)(next(s) % (h + 24)) - 12;
        const int rad = (int)(next(s) % 30) - 1, t = (int)(next(s) % 34) - 2;
        const int kind = round % 3;
        if (kind == 0) {
            disc(&a.c, cx, cy, rad, kInk);
            if (rad >= 0) plain_round(&b.c, cx, cy, rad, 0);
        } else if (kind == 1) {
            ring(&a.c, cx, cy, rad, t, kInk);
            // A thickness above the radius gives a negative value whose square opens the hole
            // again: radius 5 and thickness 8 leave out everything nearer than 3.
            const long long in = (long long)rad - t;
            if (rad >= 0) plain_round(&b.c, cx, cy, rad, in * in);
        } else {
            fill_rect(&a.c, cx, cy, rad, t, kInk);
            plain_rect(&b.c, cx, cy, rad, t);
        }
        ASSERT_EQ(a.mem, b.mem) << "round " << round << " kind " << kind << " canvas " << w << "x" << h << " at "
                                << cx << "," << cy << " size " << rad << " t " << t;
        drawn += a.mem != Buf(w, h).mem;
    }
    // Guards against a comparison of blank canvases: more than half the rounds must have painted
    // something.
    EXPECT_GT(drawn, 1500);
}

// Far-away centres and radii whose squares pass 32 bits.
TEST(RoundShapes, ExtremeGeometry) {
    // 46341 is the first integer whose square exceeds INT_MAX. With centre -46330 and thickness
    // 11, the band crosses columns 0 to 11 of the middle row.
    struct Case {
        int cx, cy, rad, t;
    } cases[] = {
        {INT_MAX, INT_MAX, 5, 1}, {INT_MIN, 3, 7, 2},        {5, 5, 1000000, 3},      {5, 5, 1000000, 999990},
        {-999990, 4, 1000000, 8}, {8, -999995, 1000000, 20}, {3, 3, INT_MAX, 1},      {3, 3, INT_MAX, INT_MAX},
        {40, 40, 46341, 46341},   {-46330, 10, 46341, 11},   {10, 10, 2000000000, 0},
    };
    for (const Case& k : cases) {
        Buf a(24, 18), b(24, 18), d(24, 18), e(24, 18);
        disc(&a.c, k.cx, k.cy, k.rad, kInk);
        plain_round(&b.c, k.cx, k.cy, k.rad, 0);
        EXPECT_EQ(a.mem, b.mem) << "disc " << k.cx << "," << k.cy << " r " << k.rad;
        ring(&d.c, k.cx, k.cy, k.rad, k.t, kInk);
        const long long in = (long long)k.rad - k.t;
        plain_round(&e.c, k.cx, k.cy, k.rad, in * in);
        EXPECT_EQ(d.mem, e.mem) << "ring " << k.cx << "," << k.cy << " r " << k.rad << " t " << k.t;
    }
}
