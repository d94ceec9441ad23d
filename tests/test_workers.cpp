// The worker pool: every part runs exactly once, the parts really spread
// over the cores the process may use, and a limit of one thread runs them in
// order on the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "brax.h"
#include "worker_util.h"

// The sanitizers' allocators take no care of fork: a child of a threaded
// process can find their locks held by a thread it does not have. GCC and
// clang announce them differently.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRAX_FORK_UNSAFE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRAX_FORK_UNSAFE 1
#endif
#endif

namespace {

// Runs the test body on the first `cores` cores this thread may use, then
// gives the thread back the ones it had.
struct CoresAllowed {
    cpu_set_t saved;
    bool ok = false;
    int got = 0;
    explicit CoresAllowed(int cores) {
        if (sched_getaffinity(0, sizeof saved, &saved) != 0) return;
        cpu_set_t want;
        CPU_ZERO(&want);
        for (int c = 0; c < CPU_SETSIZE && got < cores; c++)
            if (CPU_ISSET(c, &saved)) {
                CPU_SET(c, &want);
                got++;
            }
        ok = sched_setaffinity(0, sizeof want, &want) == 0;
    }
    ~CoresAllowed() {
        if (ok) sched_setaffinity(0, sizeof saved, &saved);
    }
};

int cores_allowed() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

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
}

TEST(Workers, PartsRunOnMoreThanOneThreadWhereThereAreCores) {
    if (cores_allowed() < 2) GTEST_SKIP() << "one usable core: everything runs on the caller";
    for (int n : {2, 8, 64}) {
        const size_t want = (size_t)std::min(n, brax_worker_count());
        EXPECT_EQ(threads_of_call(n, want).size(), want) << n << " parts";
    }
}

// The count follows the cores the process may run on (as under taskset) and
// the limit, whichever is smaller; and the parts keep to it.
TEST(Workers, CountFollowsTheCoresAllowedAndTheLimit) {
    const int all = cores_allowed();
    EXPECT_EQ(brax_worker_count(), std::min(all, 16));
    struct Case {
        int cores, limit, want;
    };
    const Case cases[] = {{1, 0, 1}, {1, 4, 1}, {2, 0, 2}, {2, 1, 1}, {3, 2, 2}, {3, 5, 3}};
    for (const Case& c : cases) {
        if (c.cores > all) continue;
        CoresAllowed on(c.cores);
        ASSERT_TRUE(on.ok);
        brax_set_worker_limit(c.limit);
        EXPECT_EQ(brax_worker_count(), c.want) << c.cores << " cores, limit " << c.limit;
        // The parts wait for one another, so an extra thread would take some.
        const size_t ran = threads_of_call(16, (size_t)c.want).size();
        brax_set_worker_limit(0);
        EXPECT_EQ(ran, (size_t)c.want) << c.cores << " cores, limit " << c.limit;
    }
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
#ifdef BRAX_FORK_UNSAFE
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
