// xoroshiro128** with rotations 24/16/37 and scrambler rotl(s0 * 5, 7) * 9.
#include <cmath>

#include "brax.h"

// Expands one seed into two 64-bit state words and draws whole numbers, ranges and floats from
// them. Each draw takes one step of rng_u64, so the same seed and order of calls give the same
// results.
static inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

void rng_seed(RNG* r, uint64_t seed) {
    uint64_t s0 = seed ? seed : 0x9e3779b97f4a7c15ULL;
    uint64_t s1 = s0 ^ 0xbf58476d1ce4e5b9ULL;
    // Only the seed 0xbf58476d1ce4e5b9 gets here.
    if (s1 == 0) s1 = 2;
    r->s[0] = s0;
    r->s[1] = s1;
}

uint64_t rng_u64(RNG* r) {
    uint64_t s0 = r->s[0];
    uint64_t s1 = r->s[1];
    uint64_t result = rotl(s0 * 5, 7) * 9;
    uint64_t t = s1 ^ s0;
    r->s[0] = rotl(s0, 24) ^ t ^ (t << 16);
    r->s[1] = rotl(t, 37);
    return result;
}

uint32_t rng_u32(RNG* r) { return static_cast<uint32_t>(rng_u64(r) >> 32); }

int rng_range(RNG* r, int lo, int hi) {
    if (hi <= lo) return lo;
    uint32_t n = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    uint32_t u = rng_u32(r);
    // A range covering all 2^32 values wraps n to 0; u then serves as the offset itself.
    uint32_t off = n ? u % n : u;
    return static_cast<int>(static_cast<uint32_t>(lo) + off);
}

float rng_f32(RNG* r) {
    return static_cast<float>(rng_u64(r) >> 40) * (1.0f / 16777216.0f);
}

float rng_frange(RNG* r, float lo, float hi) {
    float f = rng_f32(r);
    float span = hi - lo;
    return std::fmaf(f, span, lo);
}
