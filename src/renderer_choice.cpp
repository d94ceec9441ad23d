// The renderer trial: whether the accelerated renderer is worth taking,
// found in a short-lived run of the game binary (RENDER_PROBE_ARG) before SDL
// starts in the game itself, so that a GPU driver that only rasterises on the
// processor never loads its libraries and threads into the game; and the one
// line that tells the player which renderer was taken.
//
// What callers may rely on: render_probe_run always reaps its child and
// comes back within about its time limit, whatever the child does, and gets
// its answer however the caller was started (SIGCHLD ignored, standard
// descriptors closed); the child's standard error goes to /dev/null, and the
// caller's descriptors and SIGCHLD disposition are as they were afterwards.
// The verdict is asked for once a run (render_trial_verdict);
// render_say_choice writes its line once a run. Main thread only.
#include "render_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

int g_render_probe = 0;

namespace {

// Long enough for a GPU driver's first start; a probe that takes longer is
// taken as one that hangs.
constexpr int PROBE_TIMEOUT_MS = 5000;

// An OpenGL renderer whose driver draws on the processor (Mesa's llvmpipe or
// softpipe): there it is far slower than SDL's own software renderer. Gives
// the driver's name then, else nullptr.
const char* gl_software_rasteriser(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || strncmp(info.name, "opengl", 6) != 0) return nullptr;
    using GetString = const unsigned char* (*)(unsigned int);
    const GetString get = (GetString)SDL_GL_GetProcAddress("glGetString");
    const char* name = get ? (const char*)get(0x1F01 /* GL_RENDERER */) : nullptr;
    const bool soft =
        name && (strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "Software Rasterizer"));
    return soft ? name : nullptr;
}

int64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// fd moved above standard input, output and error (closing the old number),
// or fd itself when it is already; -1 on failure, with errno set.
int above_stdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int e = errno;
    close(fd);
    errno = e;
    return moved;
}

// SIGCHLD at its default while the trial runs, when whoever started the game
// left it ignored (kept across exec): then the kernel would reap the child
// itself and waitpid would lose its answer. The old disposition comes back
// afterwards, the child reaped by then, so the game is left as it was started.
struct ChildSignal {
    struct sigaction old {};
    bool changed = false;
    ChildSignal() {
        if (sigaction(SIGCHLD, nullptr, &old) != 0) return;
        const bool ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
        if (!ignored && !(old.sa_flags & SA_NOCLDWAIT)) return;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        changed = sigaction(SIGCHLD, &dfl, nullptr) == 0;
    }
    ~ChildSignal() {
        if (changed) sigaction(SIGCHLD, &old, nullptr);
    }
    ChildSignal(const ChildSignal&) = delete;
    ChildSignal& operator=(const ChildSignal&) = delete;
};

// The probe's verdict, asked for once: every later window of the run makes
// the same choice without starting another.
bool g_probed = false;
RenderProbe g_probe{};
bool g_choice_said = false;

}  // namespace

void render_say_choice(SDL_Renderer* r, const char* named) {
    if (g_choice_said) return;
    g_choice_said = true;
    SDL_RendererInfo info{};
    const char* name = SDL_GetRendererInfo(r, &info) == 0 && info.name ? info.name : "?";
    if (named) {
        fprintf(stderr, "renderer: %s (SDL_RENDER_DRIVER=%s%s)\n", name, named,
                SDL_strcasecmp(name, named) == 0 ? "" : " could not be used");
        return;
    }
    if (strcmp(name, "software") != 0) {
        fprintf(stderr, "renderer: %s\n", name);
        return;
    }
    switch (g_probe.result) {
        case PROBE_SOFT_GL:
            fprintf(stderr, "renderer: software (OpenGL runs on a software rasteriser: %s)\n", g_probe.detail);
            break;
        case PROBE_TIMEOUT:
            fprintf(stderr, "renderer: software (trying the accelerated renderer took over %d s)\n",
                    PROBE_TIMEOUT_MS / 1000);
            break;
        case PROBE_FAILED:
            fprintf(stderr, "renderer: software (trying the accelerated renderer failed: %s)\n", g_probe.detail);
            break;
        default:  // no accelerated renderer, in the probe or here
            fprintf(stderr, "renderer: software (no accelerated renderer)\n");
            break;
    }
}

const RenderProbe& render_trial_verdict() {
    if (!g_probed) {
        g_probed = true;
        if (g_render_probe) {
            char exe[] = "/proc/self/exe";
            char arg[] = RENDER_PROBE_ARG;
            char* argv[] = {exe, arg, nullptr};
            g_probe = render_probe_run(argv, PROBE_TIMEOUT_MS);
        } else {
            g_probe = {PROBE_FAILED, "not possible in this program"};
        }
    }
    return g_probe;
}

void render_probe_child() {
    // Ends with _exit: the driver's own teardown could crash or hang after the
    // verdict, and what the probe holds goes with the process anyway.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(1);
    SDL_Window* w = SDL_CreateWindow("rustmire", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_RendererInfo info{};
    const bool accelerated = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED);
    const char* soft = accelerated ? gl_software_rasteriser(r) : nullptr;
    if (!accelerated)
        fputs("none\n", stdout);
    else if (soft)
        printf("soft %s\n", soft);
    else
        fputs("gpu\n", stdout);
    _exit(fflush(stdout) == 0 ? 0 : 1);
}

RenderProbe render_probe_parse(const char* out, bool clean_exit) {
    RenderProbe p{PROBE_FAILED, "it gave no answer"};
    const char* nl = out ? strchr(out, '\n') : nullptr;
    if (!clean_exit || !nl) return p;
    const size_t n = (size_t)(nl - out);
    if (n == 3 && strncmp(out, "gpu", 3) == 0) {
        p = {PROBE_GPU, ""};
    } else if (n == 4 && strncmp(out, "none", 4) == 0) {
        p = {PROBE_NO_ACCEL, ""};
    } else if (n >= 5 && strncmp(out, "soft ", 5) == 0) {
        p = {PROBE_SOFT_GL, ""};
        snprintf(p.detail, sizeof p.detail, "%.*s", (int)(n - 5), out + 5);
    }
    return p;
}

RenderProbe render_probe_run(char* const* argv, int timeout_ms) {
    RenderProbe p{PROBE_FAILED, ""};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        return p;
    }
    // What the trial says on standard error (a GPU driver's and the display's
    // complaints) is not for the player: the verdict line says what counts.
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Started with standard input or output closed, the pipe would take their
    // numbers, and the child's dup2 onto itself would keep close-on-exec.
    fds[0] = above_stdio(fds[0]);
    fds[1] = above_stdio(fds[1]);
    quiet = above_stdio(quiet);
    if (fds[0] < 0 || fds[1] < 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        for (int fd : {fds[0], fds[1], quiet})
            if (fd >= 0) close(fd);
        return p;
    }
    const ChildSignal reaped_here;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec: other threads may hold locks.
        dup2(fds[1], 1);
        if (quiet >= 0) dup2(quiet, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    close(fds[1]);
    if (quiet >= 0) close(quiet);
    if (pid < 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        close(fds[0]);
        return p;
    }
    const int64_t deadline = monotonic_ms() + timeout_ms;
    char out[512];
    size_t len = 0;
    bool late = false;
    for (;;) {
        const int64_t left = deadline - monotonic_ms();
        late = left <= 0;
        if (late) break;
        pollfd pf{fds[0], POLLIN, 0};
        const int k = poll(&pf, 1, (int)left);
        if (k < 0 && errno == EINTR) continue;
        late = k == 0;
        if (k <= 0) break;
        char buf[512];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of output
        const size_t take = std::min((size_t)got, sizeof out - 1 - len);
        memcpy(out + len, buf, take);
        len += take;
    }
    out[len] = '\0';
    int ws = 0;
    pid_t done = 0;
    while (!late) {
        done = waitpid(pid, &ws, WNOHANG);
        if (done != 0 || monotonic_ms() >= deadline) break;
        const timespec nap{0, 2000000};
        nanosleep(&nap, nullptr);
    }
    // Closed only now, so that a probe still writing is not ended by the broken pipe.
    close(fds[0]);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &ws, 0);
        p.result = PROBE_TIMEOUT;
        return p;
    }
    if (done < 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        return p;
    }
    const bool clean = WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    p = render_probe_parse(out, clean);
    if (WIFSIGNALED(ws))
        snprintf(p.detail, sizeof p.detail, "it ended on signal %d (%s)", WTERMSIG(ws), strsignal(WTERMSIG(ws)));
    else if (!clean)
        snprintf(p.detail, sizeof p.detail, "it exited with status %d", WEXITSTATUS(ws));
    return p;
}
