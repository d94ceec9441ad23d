// The game binary run with its output read as it comes, so that a test can
// close it once it shows what the test waits for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct PipedRun {
    bool started = false;  // false: no pipe to read the child through
    int wait_status = 0;
    std::string out;
};

// The child writes its standard output to a pipe and its standard error to
// err_path, then runs exec_game, which does not come back. After each read,
// until it once says yes, quit_now(pid, output so far) decides whether the
// child is sent SIGTERM, as the window manager's quit sends it.
inline PipedRun run_piped(const std::string& err_path, const std::function<void()>& exec_game,
                          const std::function<bool(pid_t, const std::string&)>& quit_now) {
    PipedRun r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    r.started = true;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int fe = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fe < 0) _exit(122);
        dup2(fds[1], 1);
        dup2(fe, 2);
        exec_game();
        _exit(121);
    }
    close(fds[1]);
    char buf[4096];
    bool signalled = false;
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, (size_t)n);
        if (!signalled && quit_now(pid, r.out)) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    close(fds[0]);
    waitpid(pid, &r.wait_status, 0);
    return r;
}
