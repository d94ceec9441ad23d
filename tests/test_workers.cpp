// The worker pool: every part runs exactly once, and a limit of one thread
// runs the parts in order on the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "brax.h"

TEST(Workers, EveryPartRunsOnceOverManyCalls) {
    for (int round = 0; round < 200; round++) {
        const int n = 1 + round % 37;
        std::vector<std::atomic<int>> hits(n);
        brax_parallel_for(n, [&](int i) { hits[i].fetch_add(1); });
        for (int i = 0; i < n; i++) ASSERT_EQ(hits[i].load(), 1) << "round " << round << " part " << i;
    }
}

TEST(Workers, LimitOfOneRunsInOrderOnTheCaller) {
    brax_set_worker_limit(1);
    EXPECT_EQ(brax_worker_count(), 1);
    std::vector<int> order;
    const std::thread::id me = std::this_thread::get_id();
    bool all_on_caller = true;
    brax_parallel_for(50, [&](int i) {
        order.push_back(i);
        if (std::this_thread::get_id() != me) all_on_caller = false;
    });
    brax_set_worker_limit(0);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; i++) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(all_on_caller);
    EXPECT_GE(brax_worker_count(), 1);
}

TEST(Workers, NestedCallRunsItsPartsInOrder) {
    std::vector<std::vector<int>> inner(8);
    brax_parallel_for(8, [&](int i) { brax_parallel_for(5, [&](int j) { inner[i].push_back(j); }); });
    for (const auto& v : inner) EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Workers, NothingToDoDoesNothing) {
    int calls = 0;
    brax_parallel_for(0, [&](int) { calls++; });
    brax_parallel_for(-3, [&](int) { calls++; });
    EXPECT_EQ(calls, 0);
}

TEST(Workers, ForkedChildThatExitsDoesNotWaitForThePoolThreads) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators take no care of fork: a child of a threaded
    // process can find their locks held by a thread it does not have.
    GTEST_SKIP() << "not with a sanitizer";
#endif
    if (brax_worker_count() < 2) GTEST_SKIP() << "one usable core: the pool starts no thread";
    std::atomic<int> runs{0};
    brax_parallel_for(8, [&](int) { runs.fetch_add(1); });  // pool threads now exist
    ASSERT_EQ(runs.load(), 8);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a hang ends as SIGALRM, not as a stuck test
        exit(0);    // runs the static destructors, the pool's among them
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}
