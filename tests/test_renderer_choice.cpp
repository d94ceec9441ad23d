// The renderer choice: the probe run's verdict, how a probe that crashes,
// hangs or says nothing is read, and the game binary's choice as it runs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "brax.h"
#include "child_util.h"
#include "file_util.h"
#include "piped_run_util.h"
#include "rlimit_util.h"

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

// Child side, before exec: the offscreen video driver, no sound, no renderer
// named (so the game tries one itself), and neither snapshot setting.
void game_child_env() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    unsetenv("BRAX_SHOT");
    unsetenv("BRAX_SHOT_T");
}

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
            game_child_env();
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

// ---------------------------------------------------------------- however the trial's caller was started

// What whoever started the caller may have left it: SIGCHLD ignored (kept
// across exec), or standard descriptors closed, so that the trial's pipe
// takes their numbers.
enum class Start { Plain, ChildSignalIgnored, NoChildWait, StdoutClosed, StdinStdoutClosed, StdioClosed };
const struct StartCase {
    const char* name;
    Start start;
} kStarts[] = {
    {"plain", Start::Plain},
    {"sigchld-ignored", Start::ChildSignalIgnored},
    {"sigchld-nocldwait", Start::NoChildWait},
    {"stdout-closed", Start::StdoutClosed},
    {"stdin-stdout-closed", Start::StdinStdoutClosed},
    {"stdio-closed", Start::StdioClosed},
};

void start_as(Start s) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    switch (s) {
        case Start::Plain: break;
        case Start::ChildSignalIgnored:
            sa.sa_handler = SIG_IGN;
            sigaction(SIGCHLD, &sa, nullptr);
            break;
        case Start::NoChildWait:
            sa.sa_handler = SIG_DFL;
            sa.sa_flags = SA_NOCLDWAIT;
            sigaction(SIGCHLD, &sa, nullptr);
            break;
        case Start::StdoutClosed: close(1); break;
        case Start::StdinStdoutClosed:
            close(0);
            close(1);
            break;
        case Start::StdioClosed:
            close(0);
            close(1);
            close(2);
            break;
    }
}

std::string child_signal_disposition() {
    struct sigaction sa {};
    if (sigaction(SIGCHLD, nullptr, &sa) != 0) return "?";
    if (sa.sa_flags & SA_NOCLDWAIT) return "nocldwait";
    return sa.sa_handler == SIG_IGN ? "ignored" : sa.sa_handler == SIG_DFL ? "default" : "handled";
}

int open_fds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

// A probe whose driver complains on standard error before it answers.
const char kNoisyProbe[] = "echo 'driver noise: MESA-LOADER failed' >&2; echo 'X error too' >&2; echo gpu";

// In a child of this binary (BRAX_TRIAL_START set): starts as the case says,
// runs one trial (BRAX_TRIAL_PROBE: "noisy" or "game"), writes what it got to
// BRAX_TRIAL_OUT and its own standard error to BRAX_TRIAL_ERR, and leaves
// before any test runs.
class TrialChild : public ::testing::Environment {
public:
    void SetUp() override {
        const char* start = getenv("BRAX_TRIAL_START");
        const char* probe = getenv("BRAX_TRIAL_PROBE");
        const char* out = getenv("BRAX_TRIAL_OUT");
        const char* err = getenv("BRAX_TRIAL_ERR");
        if (!start || !probe || !out || !err) return;
        const StartCase* c = nullptr;
        for (const StartCase& k : kStarts)
            if (strcmp(k.name, start) == 0) c = &k;
        if (!c) _exit(2);
        FILE* f = fopen(out, "w");  // before the start's closing: it keeps a number above 2
        const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!f || e < 0 || dup2(e, 2) != 2) _exit(3);
        close(e);
        fflush(stdout);
        unsetenv("SDL_RENDER_DRIVER");  // the game's probe tries the accelerated renderer
        std::string sh = "/bin/sh", dash_c = "-c", script = kNoisyProbe, exe = BRAX_BINARY, arg = RENDER_PROBE_ARG;
        std::vector<char*> argv;
        if (strcmp(probe, "game") == 0)
            argv = {exe.data(), arg.data(), nullptr};
        else
            argv = {sh.data(), dash_c.data(), script.data(), nullptr};
        start_as(c->start);
        const std::string disposition = child_signal_disposition();
        const int fds = open_fds();
        const RenderProbe p = render_probe_run(argv.data(), 10000);
        const bool fds_kept = open_fds() == fds;
        const bool kept = child_signal_disposition() == disposition;
        fprintf(f, "%s\n%s\n%s\n%s\n%s\n", result_name(p.result), p.detail, fds_kept ? "fds kept" : "fds changed",
                kept ? "SIGCHLD kept" : "SIGCHLD changed", children() == 0 ? "reaped" : "not reaped");
        _exit(fclose(f) == 0 ? 0 : 5);
    }
};
const ::testing::Environment* const kTrialChild = ::testing::AddGlobalTestEnvironment(new TrialChild);

struct ChildTrial {
    std::vector<std::string> out;  // verdict, detail, fds, SIGCHLD, reaped
    std::string err;
};

ChildTrial trial_in_child(const StartCase& c, const char* probe) {
    ScratchDir dir("brax_trial");
    if (dir.path().empty()) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    const std::string out = dir.file("out"), err = dir.file("err");
    const int status = run_this_binary({std::string("BRAX_TRIAL_START=") + c.name,
                                        std::string("BRAX_TRIAL_PROBE=") + probe, "BRAX_TRIAL_OUT=" + out,
                                        "BRAX_TRIAL_ERR=" + err},
                                       "BRAX_TRIAL_", "RendererProbe.TrialGetsItsAnswerHoweverItsCallerStarted");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << probe << ": child " << status;
    return {lines_of(slurp(out)), slurp(err)};
}

// The trial's answer, its descriptors, its child and the caller's SIGCHLD
// are the same however the caller was started, and nothing the probe says
// on standard error reaches the caller's.
TEST(RendererProbe, TrialGetsItsAnswerHoweverItsCallerStarted) {
    std::string game_verdict;
    for (const char* probe : {"noisy", "game"}) {
        for (const StartCase& c : kStarts) {
            const std::string what = std::string(c.name) + ", " + probe + " probe";
            const ChildTrial t = trial_in_child(c, probe);
            ASSERT_EQ(t.out.size(), 5u) << what << ": " << t.err;
            EXPECT_EQ(t.out[2], "fds kept") << what;
            EXPECT_EQ(t.out[3], "SIGCHLD kept") << what;
            EXPECT_EQ(t.out[4], "reaped") << what;
            EXPECT_EQ(t.err.find("noise"), std::string::npos) << what << ": " << t.err;
            EXPECT_EQ(t.err.find("X error"), std::string::npos) << what << ": " << t.err;
            if (strcmp(probe, "noisy") == 0) {
                EXPECT_EQ(t.out[0], "gpu") << what << ": " << t.out[1];
                continue;
            }
            // The game's own probe: whatever a plain start finds, every start finds.
            const std::string verdict = t.out[0] + " " + t.out[1];
            if (c.start == Start::Plain) {
                game_verdict = verdict;
                EXPECT_TRUE(t.out[0] == "gpu" || t.out[0] == "soft-gl" || t.out[0] == "no-accel") << verdict;
            }
            EXPECT_EQ(verdict, game_verdict) << what;
        }
    }
}

// The game binary started with its stderr on a pipe, read until its renderer
// line, then sent SIGTERM as the window manager's quit sends it.
struct StartedGame {
    int status = -1;
    std::string err;
};

StartedGame start_game(const std::string& dir, const std::function<void()>& start) {
    StartedGame r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        const int null_out = open("/dev/null", O_WRONLY);
        if (null_out < 0 || chdir(dir.c_str()) != 0) _exit(122);
        dup2(null_out, 1);
        game_child_env();
        alarm(60);
        start();
        execl(BRAX_BINARY, BRAX_BINARY, (char*)nullptr);
        _exit(121);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    bool signalled = false;
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.err.append(buf, (size_t)n);
        const size_t at = r.err.find("renderer:");
        if (!signalled && at != std::string::npos && r.err.find('\n', at) != std::string::npos) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + (WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
    return r;
}

// Started in any of these ways the game says on standard error just the
// renderer line a plain start says, and ends on SIGTERM.
TEST(RendererChoice, EveryStartSaysThePlainStartsOneLine) {
    ScratchDir dir("brax_renderer");
    ASSERT_FALSE(dir.path().empty());
    const struct Case {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"plain", [] {}},
        {"SIGCHLD ignored", [] { signal(SIGCHLD, SIG_IGN); }},
        {"stdin and stdout closed",
         [] {
             close(0);
             close(1);
         }},
    };
    std::string plain;
    for (const Case& c : cases) {
        const StartedGame g = start_game(dir.path(), c.start);
        EXPECT_EQ(g.status, 0) << c.name << ": " << g.err;
        const std::vector<std::string> lines = lines_of(g.err);
        ASSERT_EQ(lines.size(), 1u) << c.name << ": " << g.err;
        if (plain.empty()) plain = lines[0];
        EXPECT_EQ(lines[0], plain) << c.name;
        EXPECT_EQ(lines[0].find("failed"), std::string::npos) << c.name;
    }
}

// Under a small address-space limit the GL driver cannot load in the trial
// and complains on its standard error: the player still sees only the line.
TEST(RendererChoice, ATrialThatCannotLoadItsDriverSaysNothingButTheLine) {
#ifdef BRAX_NO_RLIMIT
    GTEST_SKIP() << "address-space limits do not mix with the sanitizers";
#else
    ScratchDir dir("brax_renderer");
    ASSERT_FALSE(dir.path().empty());
    const StartedGame g = start_game(dir.path(), [] {
        rlimit rl{};
        rl.rlim_cur = rl.rlim_max = (rlim_t)128 << 20;
        setrlimit(RLIMIT_AS, &rl);
    });
    EXPECT_EQ(g.status, 0) << g.err;
    const std::vector<std::string> lines = lines_of(g.err);
    ASSERT_EQ(lines.size(), 1u) << g.err;
    EXPECT_EQ(lines[0].rfind("renderer: ", 0), 0u) << g.err;
#endif
}

}  // namespace
