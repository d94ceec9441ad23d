// The renderer choice: the probe run's verdict, how a probe that crashes,
// hangs or says nothing is read, and the game binary's choice as it runs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "brax.h"
#include "file_util.h"
#include "piped_run_util.h"

namespace {

const char* result_name(RenderProbeResult r) {
    switch (r) {
        case PROBE_GPU: return "gpu";
        case PROBE_SOFT_GL: return "soft-gl";
        case PROBE_NO_ACCEL: return "no-accel";
        case PROBE_FAILED: return "failed";
        case PROBE_TIMEOUT: return "timeout";
    }
    return "?";
}

TEST(RendererProbe, VerdictLineFromACleanExit) {
    const struct Case {
        const char* out;
        bool clean;
        RenderProbeResult result;
        const char* detail;
    } cases[] = {
        {"gpu\n", true, PROBE_GPU, ""},
        {"none\n", true, PROBE_NO_ACCEL, ""},
        {"soft llvmpipe (LLVM 15.0.6, 256 bits)\n", true, PROBE_SOFT_GL, "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"gpu\nnone\n", true, PROBE_GPU, ""},  // only the first line counts
        // A verdict from a probe that then crashed or failed is not trusted.
        {"gpu\n", false, PROBE_FAILED, nullptr},
        {"soft llvmpipe\n", false, PROBE_FAILED, nullptr},
        // Cut short, unknown or empty.
        {"gpu", true, PROBE_FAILED, nullptr},
        {"gp\n", true, PROBE_FAILED, nullptr},
        {"gpus\n", true, PROBE_FAILED, nullptr},
        {"soft\n", true, PROBE_FAILED, nullptr},
        {"\ngpu\n", true, PROBE_FAILED, nullptr},
        {"", true, PROBE_FAILED, nullptr},
        {nullptr, true, PROBE_FAILED, nullptr},
    };
    for (const Case& c : cases) {
        const RenderProbe p = render_probe_parse(c.out, c.clean);
        const std::string what = std::string(c.out ? c.out : "(null)") + (c.clean ? " clean" : " failed");
        EXPECT_STREQ(result_name(p.result), result_name(c.result)) << what;
        if (c.detail) {
            EXPECT_STREQ(p.detail, c.detail) << what;
        }
    }
    // A long renderer name is cut to fit, never past the record.
    const std::string long_name(500, 'x');
    const RenderProbe p = render_probe_parse(("soft " + long_name + "\n").c_str(), true);
    EXPECT_EQ(p.result, PROBE_SOFT_GL);
    EXPECT_EQ(std::string(p.detail), long_name.substr(0, sizeof p.detail - 1));
}

// Child processes of this one, zombies included.
int children() {
    int n = 0;
    DIR* d = opendir("/proc");
    if (!d) return -1;
    const std::string me = std::to_string(getpid());
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && std::to_string(ppid) == me) n++;
    }
    closedir(d);
    return n;
}

TEST(RendererProbe, RunTakesOnlyAWholeAnswerInTime) {
    const struct Case {
        const char* script;  // for /bin/sh; nullptr runs a program that does not exist
        RenderProbeResult result;
        const char* detail;  // a part of the detail, or nullptr
    } cases[] = {
        {"echo gpu", PROBE_GPU, nullptr},
        {"echo none", PROBE_NO_ACCEL, nullptr},
        {"echo 'soft llvmpipe (LLVM 15)'", PROBE_SOFT_GL, "llvmpipe (LLVM 15)"},
        {"echo gpu; kill -SEGV $$", PROBE_FAILED, "signal 11"},
        {"echo gpu; exit 3", PROBE_FAILED, "status 3"},
        {"exit 0", PROBE_FAILED, "no answer"},
        {nullptr, PROBE_FAILED, "status 127"},
        {"exec sleep 5", PROBE_TIMEOUT, nullptr},
        {"echo gpu; exec sleep 5", PROBE_TIMEOUT, nullptr},  // answers, then hangs
        {"exec >&-; exec sleep 5", PROBE_TIMEOUT, nullptr},  // closes its output, then hangs
        {"exec yes gpu", PROBE_TIMEOUT, nullptr},            // endless output
    };
    for (const Case& c : cases) {
        std::string sh = "/bin/sh", dash_c = "-c", script = c.script ? c.script : "";
        std::string missing = "/nonexistent/renderer-probe";
        std::vector<char*> argv;
        if (c.script)
            argv = {sh.data(), dash_c.data(), script.data(), nullptr};
        else
            argv = {missing.data(), nullptr};
        const auto t0 = std::chrono::steady_clock::now();
        const RenderProbe p = render_probe_run(argv.data(), 1000);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const std::string what = c.script ? c.script : "(missing program)";
        EXPECT_STREQ(result_name(p.result), result_name(c.result)) << what;
        if (c.detail) {
            EXPECT_NE(std::string(p.detail).find(c.detail), std::string::npos) << what << ": " << p.detail;
        }
        EXPECT_LT(secs, 3.0) << what;
        EXPECT_EQ(children(), 0) << what << ": the probe must be reaped";
    }
}

// ---------------------------------------------------------------- the game binary

struct GameRun {
    int status = -1;
    std::string out, err;
    std::string maps;  // the running game's mapped files, read in the menu
};

// Runs the game in dir with the offscreen video driver and no renderer named.
// An interactive run is read in its menu, then closed the way the window
// manager's quit does.
GameRun run_game(const std::string& dir, const std::vector<std::string>& args,
             const std::vector<std::pair<const char*, const char*>>& env, bool interactive) {
    const std::string err = dir + "/.stderr";
    GameRun r;
    const PipedRun p = run_piped(
        err,
        [&] {
            if (chdir(dir.c_str()) != 0) _exit(122);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("SDL_RENDER_DRIVER");
            unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
            unsetenv("BRAX_SHOT");
            unsetenv("BRAX_SHOT_T");
            for (auto& e : env) setenv(e.first, e.second, 1);
            alarm(60);
            std::vector<char*> argv{(char*)BRAX_BINARY};
            for (auto& a : args) argv.push_back((char*)a.c_str());
            argv.push_back(nullptr);
            execv(BRAX_BINARY, argv.data());
        },
        [&](pid_t pid, const std::string& out) {
            if (!interactive || out.find("choose a mission") == std::string::npos) return false;
            r.maps = slurp("/proc/" + std::to_string(pid) + "/maps");
            return true;
        });
    if (!p.started) return {};
    r.out = p.out;
    const int ws = p.wait_status;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + (WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
    r.err = slurp(err);
    return r;
}

std::vector<std::string> renderer_lines(const std::string& err) {
    std::vector<std::string> v;
    for (auto& l : lines_of(err))
        if (l.rfind("renderer:", 0) == 0) v.push_back(l);
    return v;
}

// Libraries of an OpenGL driver.
bool maps_gl(const std::string& maps) {
    for (const char* lib : {"libGL", "libEGL", "libGLX", "/dri/", "gallium", "libLLVM"})
        if (maps.find(lib) != std::string::npos) return true;
    return false;
}

TEST(RendererChoice, DefaultChoiceIsSaidOnceAndASoftwareChoiceKeepsNoOpenGl) {
    ScratchDir dir("brax_renderer");
    ASSERT_FALSE(dir.path().empty());
    const GameRun r = run_game(dir.path(), {}, {}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.maps.empty()) << r.out << r.err;
    const auto lines = renderer_lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    const std::string& l = lines[0];
    // The offscreen driver's OpenGL is a software rasteriser, or there is none;
    // a probe that failed or hung would mean the game binary did not answer it.
    const bool soft_gl = l.rfind("renderer: software (OpenGL runs on a software rasteriser: ", 0) == 0;
    const bool no_accel = l == "renderer: software (no accelerated renderer)";
    const bool accelerated = l.rfind("renderer: software", 0) != 0;
    EXPECT_TRUE(soft_gl || no_accel || accelerated) << l;
    if (!accelerated) {
        EXPECT_FALSE(maps_gl(r.maps)) << "the game keeps an OpenGL driver it does not use";
    }
}

TEST(RendererChoice, NamedRendererIsTakenWithoutAProbe) {
    ScratchDir dir("brax_renderer");
    ASSERT_FALSE(dir.path().empty());
    const GameRun r = run_game(dir.path(), {}, {{"SDL_RENDER_DRIVER", "software"}}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(renderer_lines(r.err), std::vector<std::string>{"renderer: software (SDL_RENDER_DRIVER=software)"})
        << r.err;
    EXPECT_FALSE(maps_gl(r.maps));
}

TEST(RendererChoice, EachLoadOpensAWindowButTheChoiceIsSaidOnce) {
    ScratchDir dir("brax_renderer");
    ASSERT_FALSE(dir.path().empty());
    {
        g_headless = 1;
        Game* g = engine_new_game();
        ASSERT_NE(g, nullptr);
        engine_init(g);
        testing::internal::CaptureStdout();
        engine_setup_match(g, 0);
        const int ok = save_game(g, dir.file("a.brax").c_str());
        testing::internal::GetCapturedStdout();
        engine_shutdown(g);
        free(g);
        ASSERT_EQ(ok, 1);
    }
    const GameRun r = run_game(dir.path(), {"--load", "a.brax", "--load", "a.brax"}, {}, true);
    EXPECT_EQ(renderer_lines(r.err).size(), 1u) << r.err;
}

TEST(RendererChoice, HeadlessAndSnapshotRunsOpenNoWindowAndChooseNothing) {
    ScratchDir dir("brax_renderer");
    ASSERT_FALSE(dir.path().empty());
    const GameRun headless = run_game(dir.path(), {"--headless", "1"}, {}, false);
    EXPECT_EQ(headless.status, 0) << headless.err;
    EXPECT_TRUE(renderer_lines(headless.err).empty()) << headless.err;
    const GameRun shot = run_game(dir.path(), {}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}}, false);
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_TRUE(file_exists(dir.file("shot_0001.png")));
    EXPECT_TRUE(renderer_lines(shot.err).empty()) << shot.err;
}

TEST(RendererChoice, ProbeRunAnswersWithAVerdict) {
    // The game binary itself, as render_init runs it.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string exe = BRAX_BINARY, arg = RENDER_PROBE_ARG;
    char* argv[] = {exe.data(), arg.data(), nullptr};
    const RenderProbe p = render_probe_run(argv, 10000);
    EXPECT_TRUE(p.result == PROBE_GPU || p.result == PROBE_SOFT_GL || p.result == PROBE_NO_ACCEL)
        << result_name(p.result) << ": " << p.detail;
}

}  // namespace
