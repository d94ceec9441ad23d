// Which threads ran the parts of a worker-pool call.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "brax.h"

// The distinct threads that ran the parts of one call. Each part waits (up
// to `patience`, once) until `want` threads have joined in, so that a
// caller quick enough to take every part itself cannot hide a pool that runs
// none.
inline std::vector<std::thread::id> threads_of_call(int n, size_t want,
                                                     std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::mutex m;
    std::vector<std::thread::id> ids;
    std::atomic<bool> gave_up{false};
    brax_parallel_for(n, [&](int) {
        const auto until = std::chrono::steady_clock::now() + patience;
        {
            std::lock_guard<std::mutex> lk(m);
            if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) == ids.end())
                ids.push_back(std::this_thread::get_id());
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lk(m);
                if (ids.size() >= want) return;
            }
            if (gave_up.load() || std::chrono::steady_clock::now() > until) {
                gave_up.store(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    return ids;
}
