// 64-bit FNV-1a over bytes in the order they are fed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Fnv1a {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const unsigned char* c = (const unsigned char*)p;
        for (size_t i = 0; i < n; i++) {
            h ^= c[i];
            h *= 1099511628211ull;
        }
    }
};
