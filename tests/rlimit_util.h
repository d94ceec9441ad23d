// Address-space limits for death-test children.
#pragma once

#include <cstdio>

#include <sys/resource.h>

// Address-space limits do not mix with the sanitizers' shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAX_NO_RLIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRAX_NO_RLIMIT 1
#endif
#endif

// Leaves the process `room` bytes of address space beyond what it maps now.
[[maybe_unused]] inline void limit_address_space(rlim_t room) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit rl{};
    rl.rlim_cur = rl.rlim_max = (rlim_t)pages * 4096 + room;
    setrlimit(RLIMIT_AS, &rl);
}
