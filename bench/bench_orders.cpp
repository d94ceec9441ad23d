// Orders that start many path searches at once: a right-click with mission 0's
// whole army selected, and the worst step of a match the computer plays for
// both sides (the step that sends a warband of about 72 units).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brax.h"

namespace {

// A zero-filled record, as the program allocates it.
Game* new_match(int mission) {
    g_headless = 1;
    Game* g = (Game*)calloc(1, sizeof(Game));
    engine_init(g);
    std::FILE* saved = stdout;
    stdout = std::fopen("/dev/null", "w");
    engine_setup_match(g, mission);
    std::fclose(stdout);
    stdout = saved;
    return g;
}

void end_match(Game* g) {
    engine_shutdown(g);
    free(g);
}

}  // namespace

// unit_issue_move_group of every living non-harvester of the human side to the
// opponent's start tile.
static void BM_GroupMove(benchmark::State& state) {
    g_auto = 0;
    Game* g = new_match(0);
    std::vector<int> list;
    for (int i = 0; i < g->unit_count && (int)list.size() < MAX_SELECTION; i++) {
        const Unit* u = &g->units[i];
        if (u->faction == g->human && !u->dead && u->type != UT_HARVESTER) list.push_back(i);
    }
    float wx = 0.0f, wy = 0.0f;
    map_tile_to_world(g->map.spawn_x[g->enemy], g->map.spawn_y[g->enemy], &wx, &wy);
    for (auto _ : state) {
        unit_issue_move_group(g, list.data(), (int)list.size(), 1, wx, wy);
        benchmark::DoNotOptimize(g->units[list[0]].path.len);
    }
    state.counters["units"] = (double)list.size();
    end_match(g);
}
BENCHMARK(BM_GroupMove)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Mission 0 for 600 s with --auto: the slowest single engine_update and the
// median one.
static void BM_AutoWorstStep(benchmark::State& state) {
    const float step = 1.0f / 30.0f;
    double worst_ms = 0.0, median_ms = 0.0;
    for (auto _ : state) {
        g_auto = 1;
        Game* g = new_match(0);
        std::FILE* saved = stdout;
        stdout = std::fopen("/dev/null", "w");
        std::vector<double> ms;
        for (int n = 0; n < 600 * 30 && g->state == GAME_PLAYING; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            engine_update(g, step);
            const auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::fclose(stdout);
        stdout = saved;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        worst_ms = sorted.back();
        median_ms = sorted[sorted.size() / 2];
        end_match(g);
        g_auto = 0;
    }
    state.counters["worst_ms"] = worst_ms;
    state.counters["median_ms"] = median_ms;
}
BENCHMARK(BM_AutoWorstStep)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
