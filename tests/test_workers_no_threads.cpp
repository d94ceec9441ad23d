// The worker pool where no thread can be started: the parts still run, all
// of them once, on the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include <sys/resource.h>

#include "brax.h"

// Address-space limits do not mix with the sanitizers' shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAX_NO_RLIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRAX_NO_RLIMIT 1
#endif
#endif

namespace {

// Leaves the process about 1 MiB of address space: too little for a thread's stack.
[[maybe_unused]] void leave_no_room_for_a_stack() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit rl{};
    rl.rlim_cur = rl.rlim_max = (rlim_t)pages * 4096 + (1u << 20);
    setrlimit(RLIMIT_AS, &rl);
}

}  // namespace

TEST(WorkersDeathTest, ThreadsThatCannotStartLeaveThePartsToTheCaller) {
#ifdef BRAX_NO_RLIMIT
    GTEST_SKIP() << "not with a sanitizer";
#else
    // A fresh process, so that the pool has no threads yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            leave_no_room_for_a_stack();
            static std::atomic<int> hits[64];
            for (int round = 0; round < 3; round++) brax_parallel_for(64, [&](int i) { hits[i].fetch_add(1); });
            for (const std::atomic<int>& h : hits)
                if (h.load() != 3) _exit(2);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
