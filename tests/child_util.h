// Runs this test binary again in a child, for work that needs a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Runs the tests `filter` names in a child of this binary, with `set` added
// to the environment in place of every variable whose name starts with
// `prefix`; returns its wait status. Everything the child needs is built
// before fork: other tests may have left threads running.
inline int run_this_binary(const std::vector<std::string>& set, const char* prefix, const std::string& filter) {
    std::vector<std::string> env = set;
    const size_t n = strlen(prefix);
    for (char** e = environ; *e; e++)
        if (strncmp(*e, prefix, n) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg1 = "--gtest_filter=" + filter;
    char arg0[] = "rustmire_tests";
    char* argv[] = {arg0, arg1.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    int status = 0;
    EXPECT_GT(pid, 0);
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}
