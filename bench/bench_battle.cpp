// One simulation step in a large battle: mission 0 plus two facing blocks of
// idle units at the map centre, at several unit totals. Reports the median
// engine_update step over the first seconds of the fight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "brax.h"
#include "../tests/large_battle.h"

static void BM_LargeBattle(benchmark::State& state) {
    const int total = (int)state.range(0);
    const int steps = 60;
    g_headless = 1;
    g_auto = 0;
    std::unique_ptr<Game> g(new Game);
    engine_init(g.get());
    std::FILE* saved = stdout;
    std::vector<double> all;
    int units = 0;
    for (auto _ : state) {
        stdout = std::fopen("/dev/null", "w");
        large_battle_setup(g.get(), total);
        std::fclose(stdout);
        stdout = saved;
        units = g->unit_count;
        std::vector<double> t;
        for (int s = 0; s < steps; s++) {
            const auto a = std::chrono::steady_clock::now();
            engine_update(g.get(), 1.0f / 30.0f);
            const auto b = std::chrono::steady_clock::now();
            t.push_back(std::chrono::duration<double>(b - a).count());
        }
        std::sort(t.begin(), t.end());
        state.SetIterationTime(t[t.size() / 2]);
        all.insert(all.end(), t.begin(), t.end());
        benchmark::DoNotOptimize(g->frames);
    }
    std::sort(all.begin(), all.end());
    state.counters["median_ms"] = all[all.size() / 2] * 1e3;
    state.counters["max_ms"] = all.back() * 1e3;
    state.counters["units"] = units;
    engine_shutdown(g.get());
}
BENCHMARK(BM_LargeBattle)->Arg(500)->Arg(1000)->Arg(2000)->Arg(3000)->UseManualTime()->Iterations(3)
    ->Unit(benchmark::kMillisecond);
