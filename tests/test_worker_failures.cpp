// Failures on the worker pool's paths. A pool thread that cannot have its
// scratch is not used, so a match comes out the same whatever memory the
// threads get; under a real address-space limit the program gives the same
// output or one line and status 1; a part that throws reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "brax.h"
#include "child_util.h"
#include "hash_util.h"
#include "rlimit_util.h"
#include "worker_util.h"

extern RNG g_prng;

namespace {

// A block of this test's own, got the way modules get theirs, so that every
// part can see whether its thread has it.
struct FreeBlock {
    void operator()(void* p) const { free(p); }
};
thread_local std::unique_ptr<void, FreeBlock> t_block;
std::atomic<int> g_blocks_on_pool_threads{0};
const std::thread::id g_main_thread = std::this_thread::get_id();

bool test_block() {
    if (!t_block) {
        t_block.reset(brax_scratch_alloc(64));
        if (t_block && std::this_thread::get_id() != g_main_thread) g_blocks_on_pool_threads.fetch_add(1);
    }
    return t_block != nullptr;
}
[[maybe_unused]] const bool kRegistered = (brax_worker_scratch(test_block), true);

class WorkerScratch : public ::testing::Test {
protected:
    void TearDown() override {
        brax_set_worker_limit(0);
        brax_workers_restart(-1);
    }
};

struct FreeGame {
    void operator()(Game* g) const {
        engine_shutdown(g);
        free(g);
    }
};
using GamePtr = std::unique_ptr<Game, FreeGame>;

GamePtr new_match(int mission, int autoplay) {
    g_headless = 1;
    g_auto = autoplay;
    GamePtr g((Game*)calloc(1, sizeof(Game)));
    engine_init(g.get());
    testing::internal::CaptureStdout();
    engine_setup_match(g.get(), mission);
    testing::internal::GetCapturedStdout();
    return g;
}

// The whole army ordered across the map and back: one search per unit.
void order_army(Game* g) {
    std::vector<int> list;
    for (int i = 0; i < g->unit_count; i++)
        if (g->units[i].faction == g->human && g->units[i].type != UT_HARVESTER) list.push_back(i);
    float wx, wy;
    map_tile_to_world(g->map.spawn_x[g->enemy], g->map.spawn_y[g->enemy], &wx, &wy);
    unit_issue_move_group(g, list.data(), (int)list.size(), 1, wx, wy);
    unit_issue_move_group(g, list.data(), (int)list.size(), 0, wx * 0.5f, wy * 0.6f);
}

}  // namespace

TEST_F(WorkerScratch, EveryPoolThreadHasItsBlockBeforeItsFirstPart) {
    if (brax_worker_count() < 2) GTEST_SKIP() << "one usable core: the pool starts no thread";
    brax_workers_restart(-1);
    g_blocks_on_pool_threads.store(0);
    std::atomic<int> without{0}, on_pool{0};
    const std::thread::id me = std::this_thread::get_id();
    brax_parallel_for(64, [&](int) {
        if (std::this_thread::get_id() == me) return;
        on_pool.fetch_add(1);
        if (!t_block) without.fetch_add(1);
    });
    EXPECT_EQ(without.load(), 0);
    // Every thread started got its block, used or not.
    EXPECT_EQ(g_blocks_on_pool_threads.load(), std::min(brax_worker_count(), 64) - 1);
}

// Threads from number k on find no memory for their scratch: the parts run,
// each once, on the caller and the k threads before, and no later thread is
// tried on the next call either.
TEST_F(WorkerScratch, ThreadsWithoutScratchLeaveTheirPartsToTheOthers) {
    for (int k : {0, 1, 2}) {
        brax_workers_restart(k);
        const size_t can = (size_t)std::min(brax_worker_count(), k + 1);
        std::vector<std::atomic<int>> hits(40);
        const std::vector<std::thread::id> ids = threads_of_call(40, can);
        EXPECT_EQ(ids.size(), can) << "threads from " << k << " without scratch";
        brax_parallel_for(40, [&](int i) { hits[i].fetch_add(1); });
        for (int i = 0; i < 40; i++) ASSERT_EQ(hits[i].load(), 1) << "part " << i;
        const std::vector<std::thread::id> again = threads_of_call(40, can + 1, std::chrono::milliseconds(200));
        EXPECT_EQ(again.size(), can) << "threads from " << k << " without scratch, second call";
    }
}

// A thread that cannot have its path-search block would answer "no path":
// the orders must come out as when they run in order on the caller.
TEST_F(WorkerScratch, GroupOrdersComeOutAsInOrderWhateverTheThreadsGet) {
    GamePtr serial = new_match(0, 0);
    brax_set_worker_limit(1);
    order_army(serial.get());
    brax_set_worker_limit(0);
    for (int k : {0, 1, 3}) {
        brax_workers_restart(k);
        g_blocks_on_pool_threads.store(0);
        GamePtr g = new_match(0, 0);
        order_army(g.get());
        // The orders did start the threads that could have their scratch.
        EXPECT_EQ(g_blocks_on_pool_threads.load(), std::min(k, brax_worker_count() - 1));
        ASSERT_EQ(g->unit_count, serial->unit_count);
        int paths = 0;
        for (int i = 0; i < g->unit_count; i++) {
            EXPECT_EQ(memcmp(&g->units[i], &serial->units[i], sizeof(Unit)), 0)
                << "unit " << i << ", threads from " << k << " without scratch";
            paths += g->units[i].path.len > 1;
        }
        EXPECT_GE(paths, 60);
    }
}

// ---------------------------------------------------------------- a whole match, step by step

namespace {

// Steps of mission 9 played by the computer on both sides; its first
// warbands (71 and 7 units) are ordered out at 37.5 s, on the pool.
constexpr int kMatchSteps = 1500;

// FNV-1a over the state a step computes.
struct Digest : Fnv1a {
    template <class T>
    void all(const T* p, int n, int cap) {
        const int k = n < 0 ? 0 : (n > cap ? cap : n);
        bytes(&k, sizeof k);
        if (p && k > 0) bytes(p, sizeof(T) * (size_t)k);
    }
};

uint64_t digest(const Game* g) {
    Digest d;
    const int cells = g->map.w > 0 && g->map.h > 0 ? g->map.w * g->map.h : 0;
    d.all(g->map.tiles, cells, cells);
    d.all(g->map.fog, cells, cells);
    d.all(g->units, g->unit_count, MAX_UNITS);
    d.all(g->buildings, g->bld_count, MAX_BUILDINGS);
    d.all(g->bullets, g->bullet_count, MAX_BULLETS);
    d.all(g->particles, g->particle_count, MAX_PARTICLES);
    d.all(g->wrecks, MAX_WRECKS, MAX_WRECKS);
    d.bytes(g->scrap, sizeof g->scrap);
    d.bytes(g->pop, sizeof g->pop);
    d.bytes(&g->time, sizeof g->time);
    d.bytes(&g->winner, sizeof g->winner);
    d.bytes(&g_prng, sizeof g_prng);
    return d.h;
}

// In the child: plays the match named in the environment, writes the pool
// threads that got their scratch and then the digest after every step, and
// leaves before any test runs.
class MatchChild : public ::testing::Environment {
public:
    void SetUp() override {
        const char* out = getenv("BRAX_WORKER_MATCH_OUT");
        const char* from = getenv("BRAX_WORKER_MATCH_FAILS_FROM");
        if (!out || !from) return;
        const int k = atoi(from);
        if (k < 0)
            brax_set_worker_limit(1);  // the reference: every part in order on the caller
        else
            brax_workers_restart(k);
        if (!freopen("/dev/null", "w", stdout)) _exit(3);
        GamePtr g = new_match(9, 1);
        std::vector<uint64_t> h{digest(g.get())};
        for (int s = 0; s < kMatchSteps; s++) {
            engine_update(g.get(), 1.0f / 30.0f);
            h.push_back(digest(g.get()));
        }
        FILE* f = fopen(out, "w");
        if (!f) _exit(4);
        fprintf(f, "threads %d\n", g_blocks_on_pool_threads.load());
        for (uint64_t v : h) fprintf(f, "%016" PRIx64 "\n", v);
        _exit(fclose(f) == 0 ? 0 : 5);
    }
};
const ::testing::Environment* const kMatchChild = ::testing::AddGlobalTestEnvironment(new MatchChild);

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> v;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Starts this binary again (fresh generators, a fresh pool) for one match.
std::vector<std::string> run_match(int fails_from) {
    char dir[] = "/tmp/brax_worker_match_XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    const std::string out = std::string(dir) + "/digests.txt";
    const int status = run_this_binary(
        {"BRAX_WORKER_MATCH_OUT=" + out, "BRAX_WORKER_MATCH_FAILS_FROM=" + std::to_string(fails_from)},
        "BRAX_WORKER_MATCH_", "WorkerMatch.*");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child match failed: " << status;
    std::vector<std::string> lines = lines_of(out);
    unlink(out.c_str());
    rmdir(dir);
    return lines;
}

}  // namespace

// Pool threads from number k on find no memory for their scratch; every step
// of the match must equal the one played in order on the caller.
TEST(WorkerMatch, EveryStepAsInOrderWhenPoolThreadsLackScratch) {
    const std::vector<std::string> want = run_match(-1);
    ASSERT_EQ(want.size(), (size_t)kMatchSteps + 2);
    for (int k : {0, 2}) {
        const std::vector<std::string> got = run_match(k);
        ASSERT_EQ(got.size(), want.size()) << "threads from " << k << " without scratch";
        EXPECT_EQ(got[0], "threads " + std::to_string(std::min(k, brax_worker_count() - 1)));
        for (size_t s = 1; s < want.size(); s++)
            ASSERT_EQ(got[s], want[s]) << "threads from " << k << " without scratch: state differs after step "
                                       << s - 1 << " (0 = after set-up)";
    }
}

// ---------------------------------------------------------------- a real address-space limit

namespace {

struct LimitedRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's headless mission 9 under an address-space limit (0: none).
[[maybe_unused]] LimitedRun run_limited(rlim_t bytes) {
    LimitedRun r;
    char dir[] = "/tmp/brax_worker_limit_XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "no temporary directory";
        return r;
    }
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || chdir(dir) != 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        if (bytes > 0) {
            rlimit rl{};
            rl.rlim_cur = rl.rlim_max = bytes;
            if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(126);
        }
        execl(BRAX_BINARY, BRAX_BINARY, "--headless", "600", "--auto", "--mission", "9", (char*)nullptr);
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    if (pid > 0) waitpid(pid, &r.status, 0);
    r.out = slurp(out);
    r.err = slurp(err);
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir);
    return r;
}

}  // namespace

// From too little to start the match to room for a few threads' stacks: a
// run that ends well prints exactly what the unlimited run prints; one that
// cannot go on says so in one line and status 1.
TEST(WorkerMemoryLimit, SameOutputOrOneLineAndStatusOne) {
#ifdef BRAX_NO_RLIMIT
    GTEST_SKIP() << "not with a sanitizer";
#else
    const LimitedRun free_run = run_limited(0);
    ASSERT_TRUE(WIFEXITED(free_run.status) && WEXITSTATUS(free_run.status) == 0);
    ASSERT_NE(free_run.out.find("Simulation complete"), std::string::npos);
    int finished = 0;
    for (int mb : {40, 64, 80, 128, 256, 512}) {
        const LimitedRun r = run_limited((rlim_t)mb << 20);
        ASSERT_TRUE(WIFEXITED(r.status)) << mb << " MB: ended by signal " << WTERMSIG(r.status) << "\n" << r.err;
        if (WEXITSTATUS(r.status) == 0) {
            finished++;
            EXPECT_TRUE(r.out == free_run.out) << mb << " MB: the match came out differently";
            EXPECT_EQ(r.err, "") << mb << " MB";
        } else {
            EXPECT_EQ(WEXITSTATUS(r.status), 1) << mb << " MB";
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << mb << " MB: " << r.err;
            EXPECT_EQ(r.err.rfind("Out of memory", 0), 0u) << mb << " MB: " << r.err;
        }
    }
    EXPECT_GE(finished, 1) << "no limit let the match finish";
#endif
}

// ---------------------------------------------------------------- parts that throw

// The first exception reaches the caller once every part has stopped; no
// part runs twice, parts after it may be skipped, and the pool goes on.
TEST(WorkerExceptions, ThrowingPartReachesTheCaller) {
    for (int limit : {1, 0}) {
        brax_set_worker_limit(limit);
        std::vector<std::atomic<int>> hits(200);
        std::string what;
        try {
            brax_parallel_for(200, [&](int i) {
                hits[i].fetch_add(1);
                if (i == 37) throw std::runtime_error("part 37");
            });
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        EXPECT_EQ(what, "part 37") << "limit " << limit;
        for (int i = 0; i < 200; i++) ASSERT_LE(hits[i].load(), 1) << "part " << i << ", limit " << limit;
        EXPECT_EQ(hits[37].load(), 1);
        std::vector<std::atomic<int>> again(200);
        brax_parallel_for(200, [&](int i) { again[i].fetch_add(1); });
        for (int i = 0; i < 200; i++) ASSERT_EQ(again[i].load(), 1) << "part " << i << " after the throw";
    }
    brax_set_worker_limit(0);
}

TEST(WorkerExceptions, EveryPartThrowingGivesTheCallerOne) {
    for (int round = 0; round < 50; round++) {
        int caught = 0;
        try {
            brax_parallel_for(64, [&](int i) { throw i; });
        } catch (int i) {
            caught++;
            ASSERT_GE(i, 0);
            ASSERT_LT(i, 64);
        }
        ASSERT_EQ(caught, 1) << "round " << round;
    }
}

TEST(WorkerExceptions, ThrowOnAPoolThreadOrInANestedCall) {
    if (brax_worker_count() < 2) GTEST_SKIP() << "one usable core: the pool starts no thread";
    const std::thread::id me = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    std::string what;
    try {
        // The parts wait for a second thread, so one of them runs on the pool.
        threads_of_call(16, 2);
        brax_parallel_for(16, [&](int) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::this_thread::get_id() == me && !thrown.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::this_thread::get_id() != me && !thrown.exchange(true)) throw std::runtime_error("pool thread");
        });
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    EXPECT_EQ(what, "pool thread");
    what.clear();
    try {
        brax_parallel_for(8, [&](int i) {
            brax_parallel_for(4, [&](int j) {
                if (i == 5 && j == 2) throw std::runtime_error("nested");
            });
        });
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    EXPECT_EQ(what, "nested");
}

// In order on the caller (one worker, or a nested call), nothing after the
// part that throws runs.
TEST(WorkerExceptions, InOrderNoPartAfterTheThrowRuns) {
    brax_set_worker_limit(1);
    for (int thrower : {0, 1, 57, 99}) {
        std::vector<int> ran;
        int caught = -1;
        try {
            brax_parallel_for(100, [&](int i) {
                ran.push_back(i);
                if (i == thrower) throw i;
            });
        } catch (int i) {
            caught = i;
        }
        EXPECT_EQ(caught, thrower);
        ASSERT_EQ((int)ran.size(), thrower + 1) << "part " << thrower << " threw";
        for (int i = 0; i <= thrower; i++) EXPECT_EQ(ran[(size_t)i], i);
    }
    brax_set_worker_limit(0);
    // A nested call runs in order on its caller whatever the limit.
    std::vector<std::atomic<int>> inner(8 * 50);
    std::atomic<int> caught{0};
    brax_parallel_for(8, [&](int i) {
        try {
            brax_parallel_for(50, [&](int j) {
                inner[(size_t)(i * 50 + j)].fetch_add(1);
                if (j == 0) throw j;
            });
        } catch (int) {
            caught.fetch_add(1);
        }
    });
    EXPECT_EQ(caught.load(), 8);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 50; j++)
            ASSERT_EQ(inner[(size_t)(i * 50 + j)].load(), j == 0 ? 1 : 0) << "outer part " << i << ", inner " << j;
}

// On several threads: once a part has thrown, its own thread begins no other
// part, and hardly any part runs at all. The other threads' first parts are
// held until the thrower's thread begins another part (which it must not) or
// a while has passed, so that the thrower's thread has every later part to
// itself: a pool that ran them would run them there.
TEST(WorkerExceptions, PartsNotBegunAfterAThrowAreSkipped) {
    if (brax_worker_count() < 2) GTEST_SKIP() << "one usable core: the pool starts no thread";
    const int N = 10000;
    for (int round = 0; round < 3; round++) {
        std::vector<std::atomic<int>> hits(N);
        std::atomic<bool> thrown{false}, release{false};
        std::atomic<int> after_on_thrower{0};
        std::thread::id thrower;
        std::chrono::steady_clock::time_point until;
        int caught = -1;
        try {
            brax_parallel_for(N, [&](int i) {
                hits[(size_t)i].fetch_add(1);
                if (i == 0) {
                    thrower = std::this_thread::get_id();
                    until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                    thrown.store(true);
                    throw 0;
                }
                while (!thrown.load()) std::this_thread::yield();
                if (std::this_thread::get_id() == thrower) {
                    after_on_thrower.fetch_add(1);
                    release.store(true);
                    return;
                }
                while (!release.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            });
        } catch (int i) {
            caught = i;
        }
        EXPECT_EQ(caught, 0);
        EXPECT_EQ(after_on_thrower.load(), 0) << "round " << round << ": parts begun on the thread that threw";
        int ran = 0;
        for (int i = 0; i < N; i++) ran += hits[(size_t)i].load();
        EXPECT_LT(ran, N / 2) << "round " << round << ": parts that ran";
        EXPECT_GE(hits[0].load(), 1);
    }
}
