// The worker pool: brax_parallel_for spreads the independent parts of one
// piece of work over the calling thread and up to brax_worker_count() - 1
// pool threads.
//
// What a part may touch: what its index owns (its own unit, its own band of
// rows), anything that no part writes while the call runs, and the per-thread
// scratch that modules register with brax_worker_scratch. Which thread runs
// which part is not fixed, so a part's result must not depend on it.
//
// What a part must not touch: SDL (main thread only), the audio queue, the
// logs, the generators, and any file-level or lazily grown scratch that is
// not per thread. A part should not allocate: where it must, a failure is an
// exception (see below), never a quietly different answer.
//
// How failures reach the caller:
// - A pool thread gets every registered scratch block when it starts. A
//   thread that cannot start, or cannot get its scratch, is not used: its
//   parts go to the other threads and the caller, and no further thread is
//   tried. The outcome is the same on any number of threads.
// - The caller gets its scratch when it first needs it, as any thread
//   outside the pool does; a module that cannot have it calls
//   brax_out_of_memory, which prints one line and ends the program with
//   status 1: memory has really run out, and a different answer would change
//   the match.
// - A part that throws: parts not yet begun are skipped, the ones running
//   finish, and then the first exception is rethrown to the caller of
//   brax_parallel_for. The pool stays usable.
#include "brax.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Scratch getters, registered during start-up (static initialisation),
// before any pool thread exists.
struct ScratchList {
    std::mutex m;
    std::vector<bool (*)()> get;
};

ScratchList& scratch_list() {
    static ScratchList list;
    return list;
}

// Runs every registered getter on the calling thread; false when one fails.
bool get_scratch() {
    ScratchList& s = scratch_list();
    std::lock_guard<std::mutex> lk(s.m);
    for (bool (*get)() : s.get)
        if (!get()) return false;
    return true;
}

struct PoolJob {
    void (*fn)(void*, int);
    void* ctx;
    int n;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // the first part's exception; written once, before its done count
};

thread_local bool t_in_pool_part = false;
thread_local int t_pool_thread = -1;  // this pool thread's number, -1 elsewhere

// The test hook's pool threads from this number on get no scratch (-1: all do).
std::atomic<int> g_scratch_fails_from{-1};

class WorkerPool {
public:
    ~WorkerPool() { stop_all(); }

    void run(PoolJob* job, int helpers) {
        std::lock_guard<std::mutex> call(call_);
        grow(helpers);
        if (helpers > (int)threads_.size()) helpers = (int)threads_.size();
        {
            std::lock_guard<std::mutex> lk(m_);
            job_ = job;
            wanted_ = helpers;
            gen_++;
        }
        wake_.notify_all();
        work(job);
        std::unique_lock<std::mutex> lk(m_);
        // Every part finished and no pool thread still holds the job record.
        idle_.wait(lk, [&] { return job->done.load() == job->n && inside_ == 0; });
        job_ = nullptr;
    }

    // Joins every thread; the next call starts afresh.
    void restart() {
        std::lock_guard<std::mutex> call(call_);
        stop_all();
        std::lock_guard<std::mutex> lk(m_);
        stop_ = false;
        cannot_grow_ = false;
    }

private:
    static void work(PoolJob* job) {
        t_in_pool_part = true;
        for (int i = job->next.fetch_add(1); i < job->n; i = job->next.fetch_add(1)) {
            if (!job->failed.load()) {
                try {
                    job->fn(job->ctx, i);
                } catch (...) {
                    if (!job->failed.exchange(true)) job->error = std::current_exception();
                }
            }
            job->done.fetch_add(1);
        }
        t_in_pool_part = false;
    }

    void stop_all() {
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    // Starts threads one at a time, each reporting whether it has its scratch
    // before the next is tried.
    void grow(int helpers) {
        while (!cannot_grow_ && (int)threads_.size() < helpers) {
            const int k = (int)threads_.size();
            {
                std::lock_guard<std::mutex> lk(m_);
                report_ = 0;
            }
            try {
                threads_.emplace_back([this, k] { loop(k); });
            } catch (const std::exception&) {
                cannot_grow_ = true;  // no thread or no room for it
                return;
            }
            std::unique_lock<std::mutex> lk(m_);
            idle_.wait(lk, [&] { return report_ != 0; });
            if (report_ < 0) {
                lk.unlock();
                threads_.back().join();
                threads_.pop_back();
                cannot_grow_ = true;
            }
        }
    }

    void loop(int k) {
        t_pool_thread = k;
        const bool ok = get_scratch();
        std::unique_lock<std::mutex> lk(m_);
        report_ = ok ? 1 : -1;
        idle_.notify_all();
        if (!ok) return;  // its thread-local blocks go with it
        unsigned long seen = gen_;
        for (;;) {
            wake_.wait(lk, [&] { return stop_ || gen_ != seen; });
            if (stop_) return;
            seen = gen_;
            if (!job_ || k >= wanted_) continue;
            PoolJob* job = job_;
            inside_++;
            lk.unlock();
            work(job);
            lk.lock();
            inside_--;
            idle_.notify_all();
        }
    }

    std::mutex call_;
    std::mutex m_;
    std::condition_variable wake_, idle_;
    std::vector<std::thread> threads_;
    PoolJob* job_ = nullptr;
    unsigned long gen_ = 0;
    int wanted_ = 0;
    int inside_ = 0;
    int report_ = 0;  // the newest thread: 1 ready, -1 without its scratch
    bool stop_ = false;
    bool cannot_grow_ = false;
};

// Joins the pool's threads at exit. A forked child (a death test) leaves the
// pool alone: its threads live in the parent only, so neither they nor the
// condition variables they wait on can be released there.
struct PoolOwner {
    WorkerPool* pool = new WorkerPool;
    const pid_t pid = getpid();
    ~PoolOwner() {
        if (getpid() == pid) delete pool;
    }
};

WorkerPool* the_pool() {
    static PoolOwner owner;
    return owner.pool;
}

std::atomic<int> g_worker_limit{0};

}  // namespace

int brax_worker_count() {
    int cores = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores < 1) cores = 1;
    if (cores > 16) cores = 16;
    const int limit = g_worker_limit.load();
    if (limit > 0 && cores > limit) cores = limit;
    return cores;
}

void brax_set_worker_limit(int n) { g_worker_limit.store(n > 0 ? n : 0); }

void brax_worker_scratch(bool (*get)()) {
    if (!get) return;
    ScratchList& s = scratch_list();
    std::lock_guard<std::mutex> lk(s.m);
    s.get.push_back(get);
}

void brax_out_of_memory(const char* what) {
    fflush(stdout);
    fprintf(stderr, "Out of memory: %s\n", what ? what : "no room left");
    // No static destructors: pool threads may still be running parts.
    _exit(1);
}

void* brax_scratch_alloc(size_t bytes) {
    const int from = g_scratch_fails_from.load();
    if (from >= 0 && t_pool_thread >= from) return nullptr;
    return calloc(1, bytes);
}

void brax_workers_restart(int scratch_fails_from) {
    g_scratch_fails_from.store(scratch_fails_from < 0 ? -1 : scratch_fails_from);
    the_pool()->restart();
}

void brax_parallel_for(int n, void (*job)(void* ctx, int i), void* ctx) {
    if (n <= 0 || !job) return;
    const int threads = brax_worker_count();
    if (n == 1 || threads <= 1 || t_in_pool_part) {
        for (int i = 0; i < n; i++) job(ctx, i);
        return;
    }
    PoolJob pj;
    pj.fn = job;
    pj.ctx = ctx;
    pj.n = n;
    the_pool()->run(&pj, (threads - 1 < n - 1) ? threads - 1 : n - 1);
    if (pj.error) std::rethrow_exception(pj.error);
}
