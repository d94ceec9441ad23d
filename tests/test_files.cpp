// The file writer under what a player's machine does to it: a writer killed
// at any moment, links planted by another user in a shared folder, a FIFO
// reader that stops reading, and the mode of the file while it is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brax.h"
#include "file_util.h"

namespace {

// A started match, for saves of a real size.
class FileWriter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        g_headless = 1;
        g.reset(new Game());
        engine_init(g.get());
        testing::internal::CaptureStdout();
        engine_setup_match(g.get(), 1);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        file_replace_stall_limit(0);
        engine_shutdown(g.get());
    }
    std::string path(const char* name) const { return dir_.file(name); }
    int quiet_save(const char* p) {
        testing::internal::CaptureStdout();
        const int r = save_game(g.get(), p);
        testing::internal::GetCapturedStdout();
        return r;
    }

    ScratchDir dir_{"brax_files"};
    std::unique_ptr<Game> g;
};

// Runs `body` in a forked child and hands back what it returned: empty when
// all went as it expected, else what did not. Everything it needs is built
// before the fork: other tests may have left threads running.
std::string in_child(const std::function<std::string()>& body) {
    int p[2];
    if (pipe(p) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(p[0]);
        const std::string said = body();
        size_t done = 0;
        while (done < said.size()) {
            const ssize_t n = write(p[1], said.data() + done, said.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        _exit(0);
    }
    close(p[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) said.append(buf, (size_t)n);
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) said += " (child ended with status " + std::to_string(st) + ")";
    return said;
}

// In a child: /proc out of sight, so an unnamed file cannot be given a name
// and the writer must keep to a named temporary file. False when this
// machine does not let it.
bool hide_proc() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

std::string mode_text(mode_t m) {
    char b[8];
    std::snprintf(b, sizeof b, "%04o", (unsigned)(m & 07777));
    return b;
}

// ---------------------------------------------------------------- killed writers

// A game killed while saving, again and again, as a power cut or an OOM kill
// would stop it: what is left is a whole save that loads, and at most two
// stray names beside it (a kill between naming its file and the rename), not
// one temporary file for every kill.
TEST_F(FileWriter, SaveKilledAtAnyMomentLeavesAWholeSaveAndNoPile) {
    const std::string target = path("savegame.brax");
    constexpr int kKills = 60;
    // The names beside the save after kKills kills; the strays are removed after.
    auto strays_after_kills = [&](std::string* names) {
        for (int i = 0; i < kKills; i++) {
            const pid_t pid = fork();
            if (pid < 0) return -1;
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                if (null >= 0) dup2(null, 1);
                for (;;)
                    if (!save_game(g.get(), target.c_str())) _exit(3);
            }
            // Spread over a few whole saves, so that every step of one is hit.
            usleep(300 + (useconds_t)((i * 7919u) % 9000u));
            kill(pid, SIGKILL);
            int st = 0;
            if (waitpid(pid, &st, 0) != pid || !WIFSIGNALED(st)) {
                *names = "the saving child stopped by itself, status " + std::to_string(st);
                return -1;
            }
        }
        int n = 0;
        for (const std::string& e : dir_entries(dir_.path())) {
            if (e == "savegame.brax") continue;
            *names += " " + e;
            std::remove(path(e.c_str()).c_str());
            n++;
        }
        return n;
    };
    ASSERT_EQ(quiet_save(target.c_str()), 1);
    // A kill lands between naming and renaming about once in a hundred, so
    // once in about a hundred rounds a third one does: only then is a second
    // round of kills asked for. A named temporary file of its own for each
    // writer leaves one for about every fourth kill, and fails both.
    std::string names;
    int strays = strays_after_kills(&names);
    if (strays > 2) {
        std::cout << "[ NOTE     ] " << strays << " strays after " << kKills << " kills; once more\n";
        names.clear();
        strays = strays_after_kills(&names);
    }
    ASSERT_GE(strays, 0) << names;
    EXPECT_LE(strays, 2) << kKills << " kills left:" << names;
    const char* why = nullptr;
    std::unique_ptr<Game> back(new Game());
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_game_checked(back.get(), target.c_str(), &why), 1) << why;
    testing::internal::GetCapturedStdout();
    map_free(&back->map);
}

// ---------------------------------------------------------------- the mode while written

// While an existing file is rewritten, the file that will replace it is
// private to the writer whatever the old bits, so a private save is never
// readable by others on the way; at the close the old bits come back. Both
// with an unnamed file and with the named temporary file kept where /proc
// cannot name one.
TEST_F(FileWriter, FileReplacingAnExistingOneIsPrivateWhileWritten) {
    const std::string target = path("progress.brax");
    for (const bool no_proc : {false, true}) {
        if (no_proc && geteuid() != 0) {
            std::cout << "[ NOTE     ] hiding /proc needs root: the named temporary file is not tried\n";
            continue;
        }
        for (const mode_t mode : {(mode_t)0600, (mode_t)0640, (mode_t)0644}) {
            SCOPED_TRACE(std::string(no_proc ? "named temporary file" : "unnamed file") + ", old mode " +
                         mode_text(mode));
            std::remove(target.c_str());
            put_file(target, "1\n");
            ASSERT_EQ(chmod(target.c_str(), mode), 0);
            const std::string said = in_child([&]() -> std::string {
                if (no_proc && !hide_proc()) return "SKIP";
                FileReplace r;
                FILE* f = file_replace_open(&r, target.c_str());
                if (!f) return std::string("open failed: ") + r.why;
                std::string bad;
                if (r.unnamed == no_proc) bad += no_proc ? " used an unnamed file" : " used a named file";
                std::fprintf(f, "7\n");
                std::fflush(f);
                struct stat st;
                if (fstat(fileno(f), &st) != 0 || (st.st_mode & 07777) != 0600)
                    bad += " being written with mode " + mode_text(st.st_mode);
                for (const std::string& e : dir_entries(dir_.path())) {
                    struct stat es;
                    if (e != "progress.brax" && lstat(dir_.file(e.c_str()).c_str(), &es) == 0 &&
                        (es.st_mode & 07777) != 0600)
                        bad += " " + e + " has mode " + mode_text(es.st_mode);
                }
                if (!file_replace_close(&r, 1)) return bad + " close failed: " + r.why;
                return bad;
            });
            if (said == "SKIP") {
                std::cout << "[ NOTE     ] this machine cannot hide /proc from a child\n";
                continue;
            }
            EXPECT_EQ(said, "");
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(slurp(target), "7\n");
            EXPECT_EQ(dir_entries(dir_.path()), std::vector<std::string>{"progress.brax"});
        }
    }
}

// ---------------------------------------------------------------- links in shared folders

constexpr uid_t kPlayer = 65534;  // runs the game
constexpr uid_t kOther = 65533;   // another user of the machine

struct LinkHop {
    const char* folder;  // under the scratch directory
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
};

struct LinkCase {
    const char* name;
    uid_t runner;  // the game's user
    std::vector<LinkHop> hops;  // the first link is written to; each points at the next, the last at the file
    int refused_hop;            // -1: the write goes through the links
};

// The system's rule for links in shared folders, hop by hop: another user's
// link in a sticky world-writable folder (as /tmp) is not followed, unless
// it belongs to the folder's owner; the player's own links are.
const LinkCase kLinkCases[] = {
    {"another user's link in a sticky world-writable folder", kPlayer, {{"shared", 01777, 0, kOther}}, 0},
    {"root saving through another user's link there", 0, {{"shared", 01777, 0, kOther}}, 0},
    {"the player's own link there", kPlayer, {{"shared", 01777, 0, kPlayer}}, -1},
    {"root's own link there", 0, {{"shared", 01777, 0, 0}}, -1},
    {"link of the folder's owner", kPlayer, {{"shared", 01777, kOther, kOther}}, -1},
    {"world-writable folder without the sticky bit", kPlayer, {{"open", 0777, 0, kOther}}, -1},
    {"sticky folder that only its owner writes", kPlayer, {{"sticky", 01755, 0, kOther}}, -1},
    {"plain folder of another user", kPlayer, {{"theirs", 0755, kOther, kOther}}, -1},
    {"second hop is another user's link in a shared folder", kPlayer,
     {{"mine", 0755, kPlayer, kPlayer}, {"shared", 01777, 0, kOther}}, 1},
    {"chain through the player's shared link and another user's folder", kPlayer,
     {{"shared", 01777, 0, kPlayer}, {"theirs", 0755, kOther, kOther}}, -1},
};

// The player's file that a planted link points at, in a folder of the player's.
TEST_F(FileWriter, LinksAreFollowedOnlyWhereTheSystemWouldFollowThem) {
    if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    int n = 0;
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir_.path() + "/case" + std::to_string(n++);
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        const std::string home = base + "/home", victim = home + "/savegame.brax";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(chown(home.c_str(), c.runner, c.runner), 0);
        put_file(victim, "the player's own save");
        ASSERT_EQ(chown(victim.c_str(), c.runner, c.runner), 0);
        std::vector<std::string> links, folders;
        for (const LinkHop& h : c.hops) {
            folders.push_back(base + "/" + h.folder);
            links.push_back(folders.back() + "/savegame.brax");
            ASSERT_EQ(mkdir(folders.back().c_str(), 0755), 0);
        }
        for (size_t i = 0; i < c.hops.size(); i++) {
            const std::string to = i + 1 < links.size() ? links[i + 1] : victim;
            ASSERT_EQ(symlink(to.c_str(), links[i].c_str()), 0);
            ASSERT_EQ(fchownat(AT_FDCWD, links[i].c_str(), c.hops[i].link_owner, c.hops[i].link_owner,
                               AT_SYMLINK_NOFOLLOW), 0);
            ASSERT_EQ(chown(folders[i].c_str(), c.hops[i].folder_owner, c.hops[i].folder_owner), 0);
            ASSERT_EQ(chmod(folders[i].c_str(), c.hops[i].folder_mode), 0);
        }
        std::vector<std::vector<std::string>> before;
        for (const std::string& f : folders) before.push_back(dir_entries(f));
        before.push_back(dir_entries(home));

        const std::string said = in_child([&]() -> std::string {
            if (c.runner != 0 && (setgroups(0, nullptr) != 0 || setresgid(c.runner, c.runner, c.runner) != 0 ||
                                  setresuid(c.runner, c.runner, c.runner) != 0))
                return "cannot become the player";
            FileReplace r;
            errno = 0;
            FILE* f = file_replace_open(&r, links[0].c_str());
            if (!f) return "refused " + std::to_string(errno) + ": " + r.why;
            std::fputs("the new save", f);
            if (!file_replace_close(&r, 1)) return std::string("close failed: ") + r.why;
            return "written";
        });
        if (c.refused_hop < 0) {
            EXPECT_EQ(said, "written");
            EXPECT_EQ(slurp(victim), "the new save");
        } else {
            EXPECT_EQ(said, "refused " + std::to_string(EACCES) + ": refusing to follow symbolic link " +
                                links[(size_t)c.refused_hop] +
                                ": it belongs to another user in a shared sticky folder");
            EXPECT_EQ(slurp(victim), "the player's own save");
            std::vector<std::vector<std::string>> after;
            for (const std::string& f : folders) after.push_back(dir_entries(f));
            after.push_back(dir_entries(home));
            EXPECT_EQ(after, before) << "something changed on disk";
        }
        for (const std::string& l : links) {
            struct stat st;
            ASSERT_EQ(lstat(l.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << l << " is no longer a link";
        }
    }
}

// ---------------------------------------------------------------- FIFO readers

// Reads the FIFO's other end as told, collecting what arrives until the
// writer closes; a reader told to stall reads nothing until its watchdog
// runs out, and then drains, so that a writer that wrongly blocks is freed
// and the test fails instead of hanging.
class FifoReader {
public:
    FifoReader(const std::string& fifo, bool reads) {
        fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this, reads] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            char buf[4096];
            bool writer_seen = false;
            while (!stop_) {
                if (!reads && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                if (!reads) fired_ = true;
                struct pollfd p = {fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) {
                    writer_seen = true;
                    got_.append(buf, (size_t)n);
                    // Slow but steady: a page a millisecond.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                } else if (n == 0 && writer_seen) {
                    break;
                } else if (n == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    ~FifoReader() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    bool open_ok() const { return fd_ >= 0; }
    // Once the writer has closed its end.
    std::string wait_all() {
        thread_.join();
        thread_ = std::thread([] {});
        return got_;
    }
    bool fired() const { return fired_; }

private:
    int fd_ = -1;
    std::string got_;
    std::atomic<bool> stop_{false}, fired_{false};
    std::thread thread_;
};

std::vector<uint8_t> noise(int w, int h) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    uint32_t x = 12345;
    for (uint8_t& b : px) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 24);
    }
    return px;
}

// A reader that holds the FIFO open and never reads: the save and an image
// too big for the FIFO's buffer fail with one line once nothing moves for the
// stall limit, and the FIFO stays.
TEST_F(FileWriter, WriteIntoAFifoThatIsNeverReadFails) {
    file_replace_stall_limit(300);
    const std::vector<uint8_t> px = noise(256, 256);
    const struct {
        const char* file;
        std::function<int(const char*)> write;
    } writers[] = {
        {"savegame.brax", [&](const char* p) { return quiet_save(p); }},
        {"shot_0001.png", [&](const char* p) { return png_save(p, 256, 256, px.data()); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        const std::string fifo = path(w.file);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        FifoReader stuck(fifo, false);
        ASSERT_TRUE(stuck.open_ok());
        errno = 0;
        const int r = w.write(fifo.c_str());
        const int err = errno;
        EXPECT_FALSE(stuck.fired()) << "the write waited for the reader";
        EXPECT_EQ(r, 0);
        EXPECT_EQ(err, ETIMEDOUT) << strerror(err);
        EXPECT_STREQ(file_replace_last_why(), "timed out: no progress writing for 0.3 s");
        struct stat st;
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    }
}

// The limit a player gets: five seconds, and the line says so.
TEST_F(FileWriter, SaveIntoAStalledFifoGivesUpAfterFiveSeconds) {
    const std::string fifo = path("savegame.brax");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    FifoReader stuck(fifo, false);
    ASSERT_TRUE(stuck.open_ok());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int r = save_game_report(g.get(), fifo.c_str());
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stuck.fired()) << "the save waited for the reader";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(err, "Could not save " + fifo + ": timed out: no progress writing for 5 s\n");
}

// A reader that reads slowly but steadily gets the whole save, which loads.
TEST_F(FileWriter, SlowFifoReaderGetsTheWholeSave) {
    file_replace_stall_limit(300);
    ASSERT_EQ(quiet_save(path("plain.brax").c_str()), 1);
    const std::vector<uint8_t> plain = read_file(path("plain.brax"));
    const std::string fifo = path("savegame.brax");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    FifoReader slow(fifo, true);
    ASSERT_TRUE(slow.open_ok());
    errno = 0;
    ASSERT_EQ(quiet_save(fifo.c_str()), 1) << strerror(errno) << ": " << file_replace_last_why();
    const std::string got = slow.wait_all();
    EXPECT_EQ(got.size(), plain.size());
    EXPECT_TRUE(got == std::string(plain.begin(), plain.end())) << "the save that arrived differs";
    put_file(path("arrived.brax"), got);
    const char* why = nullptr;
    std::unique_ptr<Game> back(new Game());
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_game_checked(back.get(), path("arrived.brax").c_str(), &why), 1) << why;
    testing::internal::GetCapturedStdout();
    map_free(&back->map);
}

// A reader that goes away part way through: the save fails with one line,
// and the game goes on instead of being ended by SIGPIPE. The game saves in
// a child; this process reads from its own thread alone, as a thread
// starting at the fork could leave the child's allocator locked.
TEST_F(FileWriter, FifoReaderThatGoesAwayFailsTheSaveNotTheGame) {
    const std::string fifo = path("savegame.brax");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(rd);  // this process's reader only
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        errno = 0;
        const int r = save_game(g.get(), fifo.c_str());
        if (r != 0) _exit(2);
        _exit(errno == EPIPE && std::string(file_replace_last_why()) == strerror(EPIPE) ? 0 : 3);
    }
    char buf[4096];
    size_t got = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got < 100000 && std::chrono::steady_clock::now() < until) {
        struct pollfd p = {rd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(rd, buf, sizeof buf);
        if (n > 0)
            got += (size_t)n;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no writer yet
    }
    close(rd);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_GE(got, 100000u);
    ASSERT_FALSE(WIFSIGNALED(st)) << "the game was ended by signal " << WTERMSIG(st);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << (WEXITSTATUS(st) == 2 ? "the save claims success"
                                                           : "the save failed for another reason");
}
}  // namespace
