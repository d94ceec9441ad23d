// Milliseconds of each layer of a match frame, drawn as render_frame draws it,
// on the frame tests' software renderer: where the serial frame time goes.
// Run by hand: build-bench/rustmire_bench --benchmark_filter=FramePart
// BM_SteadyFrame: whole frames after a few warm-up frames have filled every
// cache, each drawn by steady_frame, which a profiler can single out:
//   valgrind --tool=callgrind --toggle-collect='*steady_frame*'
//       build-bench/rustmire_bench --benchmark_filter=SteadyFrame/1
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench_util.h"

namespace {

struct Layer {
    const char* name;
    void (*draw)(Game*);
};

void clear_black(Game* g) {
    SDL_SetRenderDrawColor(g->ren, 0, 0, 0, 255);
    SDL_RenderClear(g->ren);
}

const Layer LAYERS[] = {
    {"clear", clear_black},           {"world", render_world},         {"wrecks", render_wrecks},
    {"buildings", render_buildings},  {"units", render_units},         {"bullets", render_bullets},
    {"particles", render_particles},  {"selection", render_selection}, {"build_menu", render_build_menu},
    {"hud", render_hud},              {"minimap", render_minimap},
};
constexpr int LAYER_COUNT = (int)(sizeof LAYERS / sizeof LAYERS[0]);

// Arguments: scene, layer. Every layer runs each iteration so later layers
// draw on what they would find; only the chosen one is timed.
void BM_FramePart(benchmark::State& state) {
    const int scene = (int)state.range(0), layer = (int)state.range(1);
    std::unique_ptr<Game> g = scene_game(scene);
    SceneCanvas c;
    if (!open_canvas(state, c, g.get())) return;
    srand(1);
    render_frame(g.get());
    double total = 0.0;
    for (auto _ : state) {
        for (int k = 0; k < LAYER_COUNT; k++) {
            const auto t0 = std::chrono::steady_clock::now();
            LAYERS[k].draw(g.get());
            SDL_RenderFlush(g->ren);
            const auto t1 = std::chrono::steady_clock::now();
            if (k == layer) total += std::chrono::duration<double, std::milli>(t1 - t0).count();
        }
        SDL_RenderPresent(g->ren);
    }
    state.counters["mean_ms"] = total / (double)state.iterations();
    char label[64];
    snprintf(label, sizeof label, "%s %s", render_scene_name(scene), LAYERS[layer].name);
    state.SetLabel(label);
    c.close(g.get());
}
BENCHMARK(BM_FramePart)
    ->ArgsProduct({{SCENE_BASE, SCENE_BATTLE}, benchmark::CreateDenseRange(0, LAYER_COUNT - 1, 1)})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// Not inlined, so that a profiler can count this alone.
__attribute__((noinline)) void steady_frame(Game* g) {
    srand(1);
    render_frame(g);
}

void BM_SteadyFrame(benchmark::State& state) {
    const int scene = (int)state.range(0);
    std::unique_ptr<Game> g(new Game);
    {
        std::FILE* saved = stdout;
        stdout = std::fopen("/dev/null", "w");
        render_scene_setup(g.get(), scene);
        std::fclose(stdout);
        stdout = saved;
    }
    SceneCanvas c;
    if (!c.open(g.get())) {
        state.SkipWithError("no software renderer");
        c.close(g.get());
        return;
    }
    for (int k = 0; k < 3; k++) {
        srand(1);
        render_frame(g.get());
    }
    for (auto _ : state) steady_frame(g.get());
    state.SetLabel(render_scene_name(scene));
    c.close(g.get());
}
BENCHMARK(BM_SteadyFrame)->DenseRange(0, SCENE_COUNT - 1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
