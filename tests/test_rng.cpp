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
        EXPECT_EQ(memcmp(&r, &ref, sizeof r), 0);
        EXPECT_EQ(rng_u64(&r), rng_u64(&ref));
    }
}

TEST(Rng, FullIntRangeAddsDrawUnreduced) {
    RNG r = seeded(5), ref = seeded(5);
    for (int i = 0; i < 50; ++i) {
        uint32_t u = rng_u32(&ref);
        EXPECT_EQ(rng_range(&r, INT_MIN, INT_MAX), static_cast<int>(0x80000000u + u));
    }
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
        if (static_cast<int64_t>(c[1]) - c[0] < 10) {
            EXPECT_TRUE(hit_lo && hit_hi) << c[0] << ".." << c[1];
        }
    }
}

TEST(Rng, FrangeIsOneFusedMultiplyAdd) {
    // Reference: the float product is exact in double, so one double sum
    // rounded to float is the fused result.
    const float ranges[][2] = {{0.0f, 6.283f}, {10.0f, 60.0f}, {0.1f, 0.7f}, {-3.3f, 1.7f}, {5.0f, -2.5f}};
    int differs_from_unfused = 0;
    for (const auto& rg : ranges) {
        RNG r = seeded(31337), ref = seeded(31337);
        float span = rg[1] - rg[0];
        for (int i = 0; i < 2000; ++i) {
            float f = rng_f32(&ref);
            float fused = static_cast<float>(static_cast<double>(f) * span + rg[0]);
            volatile float prod = f * span;
            float unfused = prod + rg[0];
            float got = rng_frange(&r, rg[0], rg[1]);
            ASSERT_EQ(got, fused) << i;
            differs_from_unfused += got != unfused;
            float lo = std::fmin(rg[0], rg[1]), hi = std::fmax(rg[0], rg[1]);
            ASSERT_GE(got, lo);
            ASSERT_LE(got, hi);
        }
    }
    EXPECT_GT(differs_from_unfused, 0) << "the sample should contain a case where fusing matters";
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
    RNG r{{0, 0}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rng_u64(&r), 0u);
        EXPECT_EQ(rng_f32(&r), 0.0f);
        EXPECT_EQ(rng_range(&r, 3, 9), 3);
    }
    EXPECT_EQ(r.s[0], 0u);
    EXPECT_EQ(r.s[1], 0u);
}
