// Saving a started match 200 times in a row over one file, as repeated F5
// presses do: each save is written, flushed to disk and swapped in.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_util.h"
#include "brax.h"

static void BM_Save200(benchmark::State& state) {
    char dir[] = "/tmp/brax_bench_saveXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(dir) + "/savegame.brax";
    g_headless = 1;
    std::unique_ptr<Game> g(new Game());
    {
        QuietStdout q;
        engine_init(g.get());
        engine_setup_match(g.get(), 1);
    }
    for (auto _ : state) {
        QuietStdout q;
        for (int i = 0; i < 200; i++)
            if (!save_game(g.get(), path.c_str())) {
                state.SkipWithError("save failed");
                break;
            }
    }
    engine_shutdown(g.get());
    (void)std::system((std::string("rm -rf ") + dir).c_str());
}
BENCHMARK(BM_Save200)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
