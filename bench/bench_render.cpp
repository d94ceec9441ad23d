// Milliseconds per render_frame for each scene of the frame tests.
//   BM_Frame: SDL's software renderer on a 1280 x 720 window of the offscreen
//   video driver (the frame tests' set-up).
//   Counters: wall milliseconds per frame (median, mean, min) and proc_cpu_ms,
//   the processor time of the whole process per frame, all threads together.
//   BM_BattleThreads/k: the battle's frame on at most k threads.
//   BM_FrameLayers: milliseconds of each layer of the base and battle frames.
//   BM_ParticleLayer/k: the battle's particle layer alone, on at most k threads.
//   BM_FrameWindow: the game's own window and the renderer it picks (needs a
//   display, e.g. Xvfb; honours SDL_RENDER_DRIVER); the label names the
//   renderer and the CRC-32 of the frame read back after it was presented.
// Run by hand: build-bench/rustmire_bench --benchmark_filter=Frame
#include <cstdio>
#include <string>

#include "bench_util.h"

namespace {

void BM_Frame(benchmark::State& state) {
    const int scene = (int)state.range(0);
    std::unique_ptr<Game> g = scene_game(scene);
    SceneCanvas c;
    if (!open_canvas(state, c, g.get())) return;
    time_frames(state, g.get());
    state.SetLabel(render_scene_name(scene));
    c.close(g.get());
}
BENCHMARK(BM_Frame)->DenseRange(0, SCENE_COUNT - 1)->Iterations(60)->Unit(benchmark::kMillisecond);

// The battle's whole frame on at most range(0) threads (0: as many as the pool has).
void BM_BattleThreads(benchmark::State& state) {
    brax_set_worker_limit((int)state.range(0));
    std::unique_ptr<Game> g = scene_game(SCENE_BATTLE);
    SceneCanvas c;
    if (!open_canvas(state, c, g.get())) {
        brax_set_worker_limit(0);
        return;
    }
    time_frames(state, g.get());
    c.close(g.get());
    brax_set_worker_limit(0);
}
BENCHMARK(BM_BattleThreads)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Iterations(60)->Unit(benchmark::kMillisecond);

// Milliseconds of each layer of the frame, as render_frame draws them, with
// the renderer's queue run at the end of each so that its cost is its own.
void BM_FrameLayers(benchmark::State& state) {
    const int scene = (int)state.range(0);
    std::unique_ptr<Game> g = scene_game(scene);
    SceneCanvas c;
    if (!open_canvas(state, c, g.get())) return;
    using Layer = void (*)(Game*);
    static const Layer LAYERS[] = {render_world,    render_wrecks,     render_buildings, render_units,
                                   render_bullets,  render_particles,  render_selection, render_build_menu,
                                   render_hud,      render_minimap};
    static const char* const NAMES[] = {"world", "wrecks", "buildings", "units", "bullets",
                                        "particles", "selection", "build_menu", "hud", "minimap"};
    const int n = (int)(sizeof LAYERS / sizeof LAYERS[0]);
    std::vector<double> sum((size_t)n, 0.0);
    double cpu = 0.0;
    int frames = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(g->ren, 0, 0, 0, 255);
        SDL_RenderClear(g->ren);
        SDL_RenderFlush(g->ren);
        for (int i = 0; i < n; i++) {
            const double c0 = process_cpu_ms();
            const auto t0 = std::chrono::steady_clock::now();
            LAYERS[i](g.get());
            SDL_RenderFlush(g->ren);
            sum[(size_t)i] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (i == 5) cpu += process_cpu_ms() - c0;
        }
        SDL_RenderPresent(g->ren);
        frames++;
    }
    for (int i = 0; i < n; i++) state.counters[NAMES[i]] = sum[(size_t)i] / (double)std::max(frames, 1);
    state.counters["particles_cpu"] = cpu / (double)std::max(frames, 1);
    state.SetLabel(render_scene_name(scene));
    c.close(g.get());
}
BENCHMARK(BM_FrameLayers)->Arg(SCENE_BASE)->Arg(SCENE_BATTLE)->Iterations(60)->Unit(benchmark::kMillisecond);

// The battle's particle layer alone, drawn again and again over one frame,
// on at most range(0) threads (0: as many as the pool has).
void BM_ParticleLayer(benchmark::State& state) {
    brax_set_worker_limit((int)state.range(0));
    std::unique_ptr<Game> g = scene_game(SCENE_BATTLE);
    SceneCanvas c;
    if (!open_canvas(state, c, g.get())) return;
    srand(1);
    render_frame(g.get());
    const double cpu0 = process_cpu_ms();
    int n = 0;
    for (auto _ : state) {
        render_particles(g.get());
        SDL_RenderFlush(g->ren);
        n++;
    }
    if (n > 0) state.counters["proc_cpu_ms"] = (process_cpu_ms() - cpu0) / (double)n;
    c.close(g.get());
    brax_set_worker_limit(0);
}
BENCHMARK(BM_ParticleLayer)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_FrameWindow(benchmark::State& state) {
    const int scene = (int)state.range(0);
    std::unique_ptr<Game> g = scene_game(scene);
    if (!render_init(g.get())) {
        state.SkipWithError("no window (is DISPLAY set?)");
        SDL_Quit();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(g->ren, &info);
    time_frames(state, g.get());
    srand(1);
    render_frame(g.get());
    std::vector<uint8_t> px((size_t)1280 * 720 * 4);
    SDL_RenderReadPixels(g->ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 1280 * 4);
    char label[96];
    snprintf(label, sizeof label, "%s %s crc=%08x", render_scene_name(scene), info.name, frame_crc(px));
    state.SetLabel(label);
    engine_shutdown(g.get());
}
BENCHMARK(BM_FrameWindow)->DenseRange(0, SCENE_COUNT - 1)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
