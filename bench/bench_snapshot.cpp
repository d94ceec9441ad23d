// The snapshot run as a player starts it: the whole program with BRAX_SHOT=1,
// from process start to the written PNG.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Times whole child processes: settings placed in this process's environment reach each run
// through environ, and a run that fails ends the benchmark.
extern char** environ;

static void BM_SnapshotProcess(benchmark::State& state) {
    char dir[] = "/tmp/brax_bench_shotXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string cwd = dir;
    setenv("BRAX_SHOT", "1", 1);
    // Overwrite flag 0 keeps a driver the caller already chose; BRAX_SHOT above is forced.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    // exec replaces the shell, so the status waited for is the program's own.
    std::string cmd = std::string("cd ") + cwd + " && exec " BRAX_BINARY " >/dev/null";
    for (auto _ : state) {
        pid_t pid = 0;
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, (char* const*)argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int st = 0;
        waitpid(pid, &st, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is tested first.
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            state.SkipWithError("snapshot run failed");
            break;
        }
    }
    unsetenv("BRAX_SHOT");
    std::string rm = "rm -rf " + cwd;
    (void)std::system(rm.c_str());
}
// Wall time, because the work happens in the child, outside this process's CPU time.
BENCHMARK(BM_SnapshotProcess)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
