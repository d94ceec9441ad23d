/*
 * Pins the generator behind RNG to fixed numbers: the state after seeding, the first 64-bit
 * outputs, and how narrower draws are cut from such an output. Each state lives in the test and is
 * advanced through a pointer, so the order of draws decides the values. Several tests run two
 * equal states side by side and compare their bytes or outputs, which shows how far a draw moves
 * the state. The others cover range limits, float rounding and the all-zero state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "brax.h"

namespace {

RNG seeded(uint64_t seed) {
    RNG r;
    rng_seed(&r, seed);
    return r;
}

}  // namespace

// The second word is the first xored with 0xbf58476d1ce4e5b9, so seed 1 gives a word ending in b8.
// Two seeds need a substitute: 0 gets a fixed non-zero first word, and the seed equal to that
// constant would xor to 0, so 2 is stored instead.
TEST(Rng, SeedSetsState) {
    struct Case {
        uint64_t seed, s0, s1;
    } cases[] = {
        {0, 0x9e3779b97f4a7c15ULL, 0x216f3ed463ae99acULL},
        {0xbf58476d1ce4e5b9ULL, 0xbf58476d1ce4e5b9ULL, 2},
        {1, 1, 0xbf58476d1ce4e5b8ULL},
    };
    for (const Case& c : cases) {
        RNG r = seeded(c.seed);
        EXPECT_EQ(r.s[0], c.s0) << c.seed;
        EXPECT_EQ(r.s[1], c.s1) << c.seed;
    }
}

TEST(Rng, FirstOutputsOfSeedOne) {
    RNG r = seeded(1);
    // xoroshiro128** multiplies the first word by 5, rotates left by 7 and multiplies by 9: 5 << 7
    // is 640, and 640 * 9 is 5760, or 0x1680.
    EXPECT_EQ(rng_u64(&r), 0x1680ULL);
    EXPECT_EQ(rng_u64(&r), 0xb08ba05440b0c64cULL);
    EXPECT_EQ(rng_u64(&r), 0x8fbe494d1ae236a4ULL);
}

TEST(Rng, NarrowDrawsAreSlicesOfOneStep) {
    RNG a = seeded(77), b = seeded(77);
    for (int i = 0; i < 200; ++i) {
        uint64_t v = rng_u64(&b);
        switch (i % 4) {
            case 0: EXPECT_EQ(rng_u32(&a), static_cast<uint32_t>(v >> 32)); break;
            case 1: EXPECT_EQ(rng_range(&a, 0, 1), static_cast<int>((v >> 32) & 1)); break;
            case 2: {
                float f = rng_f32(&a);
                // The top 24 bits fit a float exactly, so the division does not round and the
                // largest result, 16777215 / 16777216, stays below 1.
                EXPECT_EQ(f, static_cast<float>(v >> 40) / 16777216.0f);
                EXPECT_GE(f, 0.0f);
                EXPECT_LT(f, 1.0f);
                break;
            }
            case 3: EXPECT_EQ(rng_range(&a, -10, 10), -10 + static_cast<int>(static_cast<uint32_t>(v >> 32) % 21u)); break;
        }
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << "every draw is exactly one step";
    }
}

TEST(Rng, EmptyOrReversedRangeDrawsNothing) {
    const int cases[][2] = {{5, 5}, {7, 3}, {INT_MAX, INT_MIN}, {0, -1}};
    for (const auto& c : cases) {
        RNG r = seeded(99), ref = seeded(99);
        EXPECT_EQ(rng_range(&r, c[0], c[1]), c[0]);
        // A range without a choice returns its first bound and leaves the state unspent, so the
        // draws after it do not shift.
        EXPECT_EQ(memcmp(&r, &ref, sizeof r), 0);
        EXPECT_EQ(rng_u64(&r), rng_u64(&ref));
    }
}

TEST(Rng, FullIntRangeAddsDrawUnreduced) {
    // INT_MIN plus the upper halves of the first outputs of seed 5, wrapped to
    // 32 bits; worked out with a separate transcription of xoroshiro128**.
    const int want[] = {INT_MIN, 814457006, -1239922265, -839115908, 421602183, 1059130100};
    // This range holds 2^32 values, a count that wraps to 0 in 32 bits and cannot be a divisor.
    // The first result is INT_MIN itself because seed 5 first yields 28800, whose upper half is 0.
    RNG r = seeded(5);
    for (int w : want) EXPECT_EQ(rng_range(&r, INT_MIN, INT_MAX), w);
}

TEST(Rng, RangeStaysInBounds) {
    const int cases[][2] = {{0, 1}, {-3, 3}, {10, 12}, {INT_MIN, INT_MIN + 2}, {INT_MAX - 1, INT_MAX}, {-1000000, 1000000}};
    for (const auto& c : cases) {
        RNG r = seeded(2024);
        bool hit_lo = false, hit_hi = false;
        for (int i = 0; i < 2000; ++i) {
            int v = rng_range(&r, c[0], c[1]);
            ASSERT_GE(v, c[0]);
            ASSERT_LE(v, c[1]);
            hit_lo |= v == c[0];
            hit_hi |= v == c[1];
        }
        // Only narrow ranges must reach both ends; 2000 draws cannot be expected to hit both
        // limits among 2000001 values.
        if (static_cast<int64_t>(c[1]) - c[0] < 10) {
            EXPECT_TRUE(hit_lo && hit_hi) << c[0] << ".." << c[1];
        }
    }
}

TEST(Rng, FrangeIsOneFusedMultiplyAdd) {
    // Seed 31337, worked out with a separate transcription of the generator and
    // exact rational arithmetic rounded once to float: the first three results
    // of each range, and the first draw where rounding the product separately
    // would give a different float (that value is the fused one).
    const struct {
        float lo, hi;
        float first[3];
        int split_at;  // -1: no such draw among the first 2000
        float split_fused, split_unfused;
    } cases[] = {
        {0.0f, 6.283f, {0x0p+0f, 0x1.155d9cp+2f, 0x1.44094ap+2f}, -1, 0, 0},
        {10.0f, 60.0f, {0x1.4p+3f, 0x1.63e8aap+5f, 0x1.925598p+5f}, 30, 0x1.9f7442p+3f, 0x1.9f744p+3f},
        {0.1f, 0.7f, {0x1.99999ap-4f, 0x1.071916p-1f, 0x1.2ac0b6p-1f}, 10, 0x1.47d9eap-1f, 0x1.47d9ecp-1f},
        {-3.3f, 1.7f, {-0x1.a66666p+1f, 0x1.30dde0p-3f, 0x1.755706p-1f}, 2, 0x1.755706p-1f, 0x1.755708p-1f},
        {5.0f, -2.5f, {0x1.4p+2f, -0x1.62e66p-3f, -0x1.0b3476p+0f}, 1, -0x1.62e66p-3f, -0x1.62e68p-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        RNG r = seeded(31337);
        // The last case passes its bounds reversed, so they are sorted for the limit checks only;
        // the draw itself gets them as given.
        const float lo = std::fmin(c.lo, c.hi), hi = std::fmax(c.lo, c.hi);
        for (int i = 0; i < 2000; ++i) {
            const float got = rng_frange(&r, c.lo, c.hi);
            if (i < 3) {
                EXPECT_EQ(got, c.first[i]) << i;
            }
            if (i == c.split_at) {
                EXPECT_EQ(got, c.split_fused) << i;
                EXPECT_NE(got, c.split_unfused) << i;
            }
            ASSERT_GE(got, lo);
            ASSERT_LE(got, hi);
        }
    }
}

TEST(Rng, SameSeedSameSequence) {
    RNG a = seeded(0x42524158ULL ^ 1337u), b = seeded(0x42524158ULL ^ 1337u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(rng_u64(&a), rng_u64(&b));
        ASSERT_EQ(rng_range(&a, -7, 300), rng_range(&b, -7, 300));
        ASSERT_EQ(rng_f32(&a), rng_f32(&b));
        ASSERT_EQ(rng_frange(&a, 10.0f, 60.0f), rng_frange(&b, 10.0f, 60.0f));
    }
    RNG c = a;  // a copy continues the same sequence
    EXPECT_EQ(rng_u64(&a), rng_u64(&c));
}

TEST(Rng, ZeroStateStaysZero) {
    // All zeros is a fixed point of the generator, which is why seeding has to avoid it. A range
    // draw then gives its lower bound, 3 + 0 % 7.
    RNG r{{0, 0}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rng_u64(&r), 0u);
        EXPECT_EQ(rng_f32(&r), 0.0f);
        EXPECT_EQ(rng_range(&r, 3, 9), 3);
    }
    EXPECT_EQ(r.s[0], 0u);
    EXPECT_EQ(r.s[1], 0u);
}
