// Writing the save file and the snapshot image when the file system says no:
// each failure is returned with its reason in errno, the previous file stays
// whole, and nothing is left beside it. Also the reasons a load is refused and
// the F5 key's report of a failed save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brax.h"
#include "file_util.h"
#include "input_util.h"

namespace {

class FileFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brax_faults_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        g_headless = 1;
        g = std::unique_ptr<Game>(new Game());
        engine_init(g.get());
        testing::internal::CaptureStdout();
        engine_setup_match(g.get(), 1);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        engine_shutdown(g.get());
        chmod(dir.c_str(), 0755);
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::unique_ptr<Game> g;
};

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool present(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Whether this process may write into a directory whatever its mode (root).
bool mode_is_ignored(const std::string& dir) {
    const std::string probe = dir + "/.probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// A fault set up around `target` in `dir`; `errno_want` 0 means this machine cannot make it.
struct Fault {
    const char* name;
    std::function<int(const std::string& dir, std::string* target)> make;
    bool keeps_old;  // whether a previous file at the target is there to keep
};

const Fault kFaults[] = {
    {"read-only directory",
     [](const std::string& dir, std::string*) {
         if (chmod(dir.c_str(), 0555) != 0) return 0;
         if (!mode_is_ignored(dir)) return EACCES;
         return 0;  // privileged: the full-disk case stands in
     },
     true},
    {"full disk",
     [](const std::string&, std::string* target) {
         if (!present("/dev/full")) return 0;
         return symlink("/dev/full", (*target + ".tmp").c_str()) == 0 ? ENOSPC : 0;
     },
     true},
    {"directory that is a regular file",
     [](const std::string& dir, std::string* target) {
         put(dir + "/plain", "a file");
         *target = dir + "/plain/out";
         return ENOTDIR;
     },
     false},
    {"target is a directory",
     [](const std::string&, std::string* target) { return mkdir(target->c_str(), 0755) == 0 ? EISDIR : 0; },
     false},
    {"temporary file is a directory",
     [](const std::string&, std::string* target) {
         return mkdir((*target + ".tmp").c_str(), 0755) == 0 ? EISDIR : 0;
     },
     true},
};

std::vector<uint8_t> pixels(int w, int h) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7);
    return px;
}

void check_writer(FileFaultTest* t, const std::string& dir, const char* file,
                  const std::function<int(const char*)>& write) {
    const std::string old = "the previous good file";
    bool any_skipped = false;
    int n = 0;
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.name);
        const std::string sub = dir + "/case" + std::to_string(n++);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        std::string target = sub + "/" + file;
        put(target, old);
        const int want = f.make(sub, &target);
        if (want == 0) {
            any_skipped = true;
            continue;
        }
        errno = 0;
        EXPECT_EQ(write(target.c_str()), 0);
        EXPECT_EQ(errno, want) << strerror(errno);
        chmod(sub.c_str(), 0755);
        if (f.keeps_old) {
            EXPECT_EQ(slurp(target), old);
        }
        struct stat st;
        const std::string tmp = target + ".tmp";
        const bool tmp_was_dir = std::string(f.name) == "temporary file is a directory";
        if (tmp_was_dir) {
            EXPECT_TRUE(stat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        } else {
            EXPECT_FALSE(present(tmp)) << "left beside the target";
        }
    }
    (void)t;
    if (any_skipped) std::cout << "[ NOTE     ] some faults cannot be made on this machine\n";
}

TEST_F(FileFaultTest, SaveThatFailsSaysWhyAndKeepsTheOldFile) {
    check_writer(this, dir, "savegame.brax", [&](const char* p) {
        testing::internal::CaptureStdout();
        const int r = save_game(g.get(), p);
        const std::string out = testing::internal::GetCapturedStdout();
        if (r == 0) {
            EXPECT_EQ(out, "") << "a failed save claims success";
        }
        return r;
    });
}

TEST_F(FileFaultTest, SnapshotImageThatFailsSaysWhyAndKeepsTheOldImage) {
    const std::vector<uint8_t> px = pixels(32, 16);
    check_writer(this, dir, "shot_0001.png", [&](const char* p) { return png_save(p, 32, 16, px.data()); });
}

// A hard link to the old file shows whether the new one was written over it
// in place or beside it and renamed.
TEST_F(FileFaultTest, ImageAndSaveReplaceTheOldFileWhole) {
    const std::vector<uint8_t> px = pixels(32, 16);
    const struct {
        const char* file;
        std::function<int(const char*)> write;
    } writers[] = {
        {"shot_0001.png", [&](const char* p) { return png_save(p, 32, 16, px.data()); }},
        {"savegame.brax",
         [&](const char* p) {
             testing::internal::CaptureStdout();
             const int r = save_game(g.get(), p);
             testing::internal::GetCapturedStdout();
             return r;
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        const std::string target = path(w.file), keep = path(std::string(w.file) + ".keep");
        put(target, "the previous good file");
        ASSERT_EQ(link(target.c_str(), keep.c_str()), 0);
        ASSERT_EQ(w.write(target.c_str()), 1);
        EXPECT_EQ(slurp(keep), "the previous good file");
        EXPECT_GT(slurp(target).size(), 40u);
        EXPECT_FALSE(present(target + ".tmp"));
    }
    EXPECT_EQ(slurp(path("shot_0001.png")).substr(1, 3), "PNG");
}

// A device is written in place: renaming over it would replace the node.
TEST_F(FileFaultTest, DeviceTargetIsWrittenInPlace) {
    if (!present("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const std::string dev = path("full");
    ASSERT_EQ(symlink("/dev/full", dev.c_str()), 0);
    const std::vector<uint8_t> px = pixels(8, 8);
    testing::internal::CaptureStdout();
    errno = 0;
    EXPECT_EQ(save_game(g.get(), dev.c_str()), 0);
    EXPECT_EQ(errno, ENOSPC);
    testing::internal::GetCapturedStdout();
    errno = 0;
    EXPECT_EQ(png_save(dev.c_str(), 8, 8, px.data()), 0);
    EXPECT_EQ(errno, ENOSPC);
    struct stat st;
    ASSERT_EQ(lstat(dev.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(present(dev + ".tmp"));
}

TEST_F(FileFaultTest, LoadNamesWhyItRefuses) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(save_game(g.get(), path("good.brax").c_str()), 1);
    testing::internal::GetCapturedStdout();
    put(path("empty.brax"), "");
    put(path("foreign.brax"), "GIF89a, not a match");
    ASSERT_EQ(mkdir(path("dir.brax").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo.brax").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero.brax").c_str()), 0);
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"missing.brax", "No such file or directory"},
        {"dir.brax", "Is a directory"},
        {"empty.brax", "not a saved game"},
        {"foreign.brax", "not a saved game"},
        {"fifo.brax", "not a regular file"},  // and no wait for a writer
        {"zero.brax", "not a regular file"},
        {"good.brax", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const char* why = "untouched";
        testing::internal::CaptureStdout();
        const int r = load_game_checked(g.get(), path(c.file).c_str(), &why);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, c.why ? 0 : 1);
        if (c.why) {
            ASSERT_NE(why, nullptr);
            EXPECT_STREQ(why, c.why);
        } else {
            EXPECT_EQ(why, nullptr);
        }
    }
}

std::string newest_log_line(const Game* g) { return g->log[(g->log_head + LOG_LINES - 1) % LOG_LINES]; }

TEST_F(FileFaultTest, F5ThatCannotSaveSaysSoOnTheConsoleAndInTheLog) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(mkdir(path("savegame.brax").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    send_key(g.get(), SDL_KEYDOWN, SDLK_F5);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(err, "Could not save savegame.brax: Is a directory\n");
    EXPECT_EQ(newest_log_line(g.get()), "Could not save savegame.brax: Is a directory");
    EXPECT_EQ(out.find("Game saved"), std::string::npos);

    // And a save that works says nothing of the kind.
    ASSERT_EQ(rmdir(path("savegame.brax").c_str()), 0);
    const int lines = g->log_count;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    send_key(g.get(), SDL_KEYDOWN, SDLK_F5);
    const std::string out2 = testing::internal::GetCapturedStdout();
    const std::string err2 = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(err2, "");
    EXPECT_EQ(out2, "[brax] Game saved to savegame.brax\n");
    EXPECT_EQ(g->log_count, lines);
    EXPECT_TRUE(present(path("savegame.brax")));
}

// The loader's fuzz corpus must hold real matches saved by the game, or the
// fuzzer never reaches what a real save exercises.
TEST_F(FileFaultTest, FuzzCorpusHoldsRealMatchesThatLoad) {
    const std::string corpus = std::string(BRAX_TEST_DATA_DIR) + "/../../fuzz/corpus";
    DIR* d = opendir(corpus.c_str());
    ASSERT_NE(d, nullptr) << corpus;
    std::vector<std::string> real;
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("real_", 0) == 0) real.push_back(e->d_name);
    closedir(d);
    ASSERT_GE(real.size(), 2u);
    std::vector<int> missions;
    for (const std::string& name : real) {
        SCOPED_TRACE(name);
        const char* why = nullptr;
        testing::internal::CaptureStdout();
        const int ok = load_game_checked(g.get(), (corpus + "/" + name).c_str(), &why);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << why;
        EXPECT_GE(g->unit_count, 50);
        EXPECT_GE(g->bld_count, 20);
        EXPECT_GT(g->time, 10.0f) << "saved in the middle of a match";
        missions.push_back(g->mission);
    }
    std::sort(missions.begin(), missions.end());
    EXPECT_EQ(std::unique(missions.begin(), missions.end()), missions.end()) << "from different missions";
}

}  // namespace
