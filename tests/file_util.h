// Files for the tests: a scratch directory of their own, whole files read
// back, text cut into lines, and file-system faults made on purpose.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A fresh directory under /tmp named after the prefix, removed with everything
// in it; path() is empty when it could not be made.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        if (const char* d = mkdtemp(tmpl.data())) path_ = d;
    }
    ~ScratchDir() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the whole file, made or emptied first.
inline void put_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file as text; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

// The names in a directory but "." and "..".
inline std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> v;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") v.push_back(e->d_name);
        closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// Caps the size of files this process and its children write, for the life of
// the object: a write past it fails with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// Frees whoever waits on a FIFO: after `seconds`, it opens the FIFO at both
// ends again and again until stopped, so a reader or writer that wrongly
// waits for the other side goes on (and ignoring SIGPIPE, a writer then fails)
// instead of hanging the suite.
class FifoWatchdog {
public:
    FifoWatchdog(std::string fifo, double seconds) : fifo_(std::move(fifo)) {
        old_pipe_ = signal(SIGPIPE, SIG_IGN);
        thread_ = std::thread([this, seconds] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!stop_) {
                if (std::chrono::steady_clock::now() >= until) {
                    fired_ = true;
                    for (int mode : {O_RDONLY, O_WRONLY}) {
                        const int fd = open(fifo_.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0) close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWatchdog() {
        stop_ = true;
        thread_.join();
        signal(SIGPIPE, old_pipe_);
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    // Whether the time ran out, so that someone may have been waiting.
    bool fired() const { return fired_; }

private:
    std::string fifo_;
    std::atomic<bool> stop_{false}, fired_{false};
    std::thread thread_;
    void (*old_pipe_)(int) = SIG_DFL;
};
