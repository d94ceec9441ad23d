// The worker pool where no thread can be started: the parts still run, all
// of them once, on the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

#include "brax.h"
#include "rlimit_util.h"

TEST(WorkersDeathTest, ThreadsThatCannotStartLeaveThePartsToTheCaller) {
#ifdef BRAX_NO_RLIMIT
    GTEST_SKIP() << "not with a sanitizer";
#else
    // A fresh process, so that the pool has no threads yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            limit_address_space(1u << 20);  // too little for a thread's stack
            static std::atomic<int> hits[64];
            for (int round = 0; round < 3; round++) brax_parallel_for(64, [&](int i) { hits[i].fetch_add(1); });
            for (const std::atomic<int>& h : hits)
                if (h.load() != 3) _exit(2);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
