// How many threads the worker pool really puts to work.
#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "brax.h"

// Threads that take part in one brax_parallel_for of as many parts as there
// are workers. Each part waits (two seconds at most, over all parts) for a
// second thread to join, so that a caller quick enough to run every part
// itself does not hide the pool's threads. 1 when the pool leaves all to the caller.
inline int pool_threads_taking_part() {
    std::mutex m;
    std::set<std::thread::id> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    brax_parallel_for(brax_worker_count(), [&](int) {
        {
            std::lock_guard<std::mutex> lk(m);
            seen.insert(std::this_thread::get_id());
        }
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lk(m);
                if (seen.size() > 1) return;
            }
            std::this_thread::yield();
        }
    });
    return (int)seen.size();
}
