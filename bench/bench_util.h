// What the frame benchmarks share: a scene on the frame tests' canvas, and
// the timing of whole frames.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "../tests/render_scenes.h"

// Keeps the match log lines out of the report.
struct QuietStdout {
    std::FILE* saved = stdout;
    QuietStdout() { stdout = std::fopen("/dev/null", "w"); }
    ~QuietStdout() {
        std::fclose(stdout);
        stdout = saved;
    }
};

// User and system time of the whole process, every thread, in milliseconds.
inline double process_cpu_ms() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto ms = [](const timeval& t) { return (double)t.tv_sec * 1e3 + (double)t.tv_usec * 1e-3; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// A match set up as the frame test's scene, its log kept quiet.
inline std::unique_ptr<Game> scene_game(int scene) {
    std::unique_ptr<Game> g(new Game);
    QuietStdout q;
    render_scene_setup(g.get(), scene);
    return g;
}

// Opens the software canvas; when there is none the benchmark is skipped.
inline bool open_canvas(benchmark::State& state, SceneCanvas& c, Game* g) {
    if (c.open(g)) return true;
    state.SkipWithError("no software renderer");
    c.close(g);
    return false;
}

// Median, mean and least of the frame times.
inline void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double v : ms) sum += v;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["mean_ms"] = sum / (double)ms.size();
    state.counters["min_ms"] = ms.front();
}

inline double timed_frame(Game* g) {
    const auto t0 = std::chrono::steady_clock::now();
    render_frame(g);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// One warm-up frame, then one whole frame each iteration: wall times and the
// process's processor time per frame.
inline void time_frames(benchmark::State& state, Game* g) {
    srand(1);
    render_frame(g);  // warm-up
    std::vector<double> ms;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) ms.push_back(timed_frame(g));
    if (!ms.empty()) state.counters["proc_cpu_ms"] = (process_cpu_ms() - cpu0) / (double)ms.size();
    report(state, ms);
}
