// Simulation steps per second for each mission, with the computer playing both
// sides, over 600 s of game time at the headless step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "brax.h"

static void BM_Mission(benchmark::State& state) {
    const int mission = (int)state.range(0);
    const float step = 1.0f / 30.0f;
    const int steps = 600 * 30;
    g_headless = 1;
    g_auto = 1;
    std::unique_ptr<Game> g(new Game);
    engine_init(g.get());
    // Quiet the per-match log lines so the report stays readable.
    std::FILE* saved = stdout;
    long total = 0;
    for (auto _ : state) {
        stdout = std::fopen("/dev/null", "w");
        engine_setup_match(g.get(), mission);
        int n = 0;
        for (; n < steps && g->state == GAME_PLAYING; ++n) engine_update(g.get(), step);
        std::fclose(stdout);
        stdout = saved;
        total += n;
        benchmark::DoNotOptimize(g->frames);
    }
    state.counters["steps_per_s"] = benchmark::Counter((double)total, benchmark::Counter::kIsRate);
    state.counters["steps"] = (double)total / (double)state.iterations();
    engine_shutdown(g.get());
}
BENCHMARK(BM_Mission)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->Iterations(1);
