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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <sys/resource.h>

#include "../tests/render_scenes.h"

namespace {

void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double v : ms) sum += v;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["mean_ms"] = sum / (double)ms.size();
    state.counters["min_ms"] = ms.front();
}

// User and system time of the whole process, every thread, in milliseconds.
double process_cpu_ms() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto ms = [](const timeval& t) { return (double)t.tv_sec * 1e3 + (double)t.tv_usec * 1e-3; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

double timed_frame(Game* g) {
    const auto t0 = std::chrono::steady_clock::now();
    render_frame(g);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Keeps the match log lines out of the report.
struct QuietStdout {
    std::FILE* saved = stdout;
    QuietStdout() { stdout = std::fopen("/dev/null", "w"); }
    ~QuietStdout() {
        std::fclose(stdout);
        stdout = saved;
    }
};

void BM_Frame(benchmark::State& state) {
    const int scene = (int)state.range(0);
    std::unique_ptr<Game> g(new Game);
    {
        QuietStdout q;
        render_scene_setup(g.get(), scene);
    }
    SceneCanvas c;
    if (!c.open(g.get())) {
        state.SkipWithError("no software renderer");
        c.close(g.get());
        return;
    }
    srand(1);
    render_frame(g.get());  // warm-up
    std::vector<double> ms;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) ms.push_back(timed_frame(g.get()));
    if (!ms.empty()) state.counters["proc_cpu_ms"] = (process_cpu_ms() - cpu0) / (double)ms.size();
    report(state, ms);
    state.SetLabel(render_scene_name(scene));
    c.close(g.get());
}
BENCHMARK(BM_Frame)->DenseRange(0, SCENE_COUNT - 1)->Iterations(60)->Unit(benchmark::kMillisecond);

// The battle's whole frame on at most range(0) threads (0: as many as the pool has).
void BM_BattleThreads(benchmark::State& state) {
    brax_set_worker_limit((int)state.range(0));
    std::unique_ptr<Game> g(new Game);
    {
        QuietStdout q;
        render_scene_setup(g.get(), SCENE_BATTLE);
    }
    SceneCanvas c;
    if (!c.open(g.get())) {
        state.SkipWithError("no software renderer");
        c.close(g.get());
        brax_set_worker_limit(0);
        return;
    }
    srand(1);
    render_frame(g.get());
    std::vector<double> ms;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) ms.push_back(timed_frame(g.get()));
    if (!ms.empty()) state.counters["proc_cpu_ms"] = (process_cpu_ms() - cpu0) / (double)ms.size();
    report(state, ms);
    c.close(g.get());
    brax_set_worker_limit(0);
}
BENCHMARK(BM_BattleThreads)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Iterations(60)->Unit(benchmark::kMillisecond);

// Milliseconds of each layer of the frame, as render_frame draws them, with
// the renderer's queue run at the end of each so that its cost is its own.
void BM_FrameLayers(benchmark::State& state) {
    const int scene = (int)state.range(0);
    std::unique_ptr<Game> g(new Game);
    {
        QuietStdout q;
        render_scene_setup(g.get(), scene);
    }
    SceneCanvas c;
    if (!c.open(g.get())) {
        state.SkipWithError("no software renderer");
        c.close(g.get());
        return;
    }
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
    std::unique_ptr<Game> g(new Game);
    {
        QuietStdout q;
        render_scene_setup(g.get(), SCENE_BATTLE);
    }
    SceneCanvas c;
    if (!c.open(g.get())) {
        state.SkipWithError("no software renderer");
        c.close(g.get());
        return;
    }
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
    std::unique_ptr<Game> g(new Game);
    {
        QuietStdout q;
        render_scene_setup(g.get(), scene);
    }
    if (!render_init(g.get())) {
        state.SkipWithError("no window (is DISPLAY set?)");
        SDL_Quit();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(g->ren, &info);
    srand(1);
    render_frame(g.get());
    std::vector<double> ms;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) ms.push_back(timed_frame(g.get()));
    if (!ms.empty()) state.counters["proc_cpu_ms"] = (process_cpu_ms() - cpu0) / (double)ms.size();
    srand(1);
    render_frame(g.get());
    std::vector<uint8_t> px((size_t)1280 * 720 * 4);
    SDL_RenderReadPixels(g->ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 1280 * 4);
    char label[96];
    snprintf(label, sizeof label, "%s %s crc=%08x", render_scene_name(scene), info.name, frame_crc(px));
    state.SetLabel(label);
    report(state, ms);
    engine_shutdown(g.get());
}
BENCHMARK(BM_FrameWindow)->DenseRange(0, SCENE_COUNT - 1)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
