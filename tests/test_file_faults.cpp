// Writing the save file and the snapshot image when the file system says no:
// each failure is returned with its reason in errno, the previous file stays
// whole, and nothing is left beside it. Also two writers of one file, links,
// permission bits and FIFOs, the reasons a load is refused and the F5 key's
// report of a failed save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brax.h"
#include "file_util.h"
#include "input_util.h"

namespace {

// Fixture that gives each test its own scratch directory and a headless game with a match already
// set up. Tests build their faults under `dir` and let `g` write into it or load from it. Console
// output of the game is caught around the calls that print, and a capture has to be ended before
// the next one begins, because gtest allows one stdout capture at a time.
class FileFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brax_faults_XXXXXX";
        // mkdtemp overwrites the X characters in the array it is given, so the template has to be
        // a writable local and `dir` is copied only afterwards.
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
        // A test can end while the scratch directory is still 0555, and without write permission
        // rm could not remove its entries. Only the top directory is reset here; a test that locks
        // a subdirectory has to unlock it itself.
        chmod(dir.c_str(), 0755);
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::unique_ptr<Game> g;
};

bool present(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself and does not follow it, so a dangling link also counts as
    // present.
    return lstat(path.c_str(), &st) == 0;
}

// Whether this process may write into a directory whatever its mode (root).
bool mode_is_ignored(const std::string& dir) {
    const std::string probe = dir + "/.probe";
    // Trying to create a file answers the question directly. The mode bits would not, since root
    // passes the permission check even on a 0555 directory.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// A fault set up around `target` in `dir`; `errno_want` 0 means this machine cannot make it.
struct Fault {
    const char* name;
    // Called after the old file has been put at `*target`. It may point `*target` elsewhere, and
    // it returns the errno that the write is then expected to leave.
    std::function<int(const std::string& dir, std::string* target)> make;
    bool keeps_old;    // whether a previous file at the target is there to keep
    bool size_limit;   // the write runs under a small file-size limit
};

const Fault kFaults[] = {
    {"read-only directory",
     [](const std::string& dir, std::string*) {
         // Mode 0555 still lets the directory be listed and its files be read, so the old contents
         // can be checked, but no entry can be created, renamed or removed in it.
         if (chmod(dir.c_str(), 0555) != 0) return 0;
         if (!mode_is_ignored(dir)) return EACCES;
         return 0;  // privileged: the full-disk case stands in
     },
     true, false},
    // Fails part way through the file, as a full disk does.
    {"file too large", [](const std::string&, std::string*) { return EFBIG; }, true, true},
    {"directory that is a regular file",
     [](const std::string& dir, std::string* target) {
         // A path that goes on below a regular file cannot be resolved, which gives ENOTDIR. The
         // target itself does not exist, so there is no old file to compare afterwards.
         put_file(dir + "/plain", "a file");
         *target = dir + "/plain/out";
         return ENOTDIR;
     },
     false, false},
    {"missing directory",
     [](const std::string& dir, std::string* target) {
         *target = dir + "/gone/out";
         return ENOENT;
     },
     false, false},
    {"target is a directory",
     [](const std::string&, std::string* target) {
         // The old file has to go first: mkdir on a name already in use fails with EEXIST, and the
         // case would be counted as one this machine cannot make.
         std::remove(target->c_str());
         return mkdir(target->c_str(), 0755) == 0 ? EISDIR : 0;
     },
     false, false},
    {"link loop",
     [](const std::string& dir, std::string* target) {
         *target = dir + "/loop";
         // The link's text is resolved from the link's own directory, so `loop` points at itself
         // and following it ends in ELOOP.
         return symlink("loop", target->c_str()) == 0 ? ELOOP : 0;
     },
     false, false},
};

// What a writer left in `dir` beside the files it was given.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> v;
    // The match is on `.tmp` anywhere in the name, so a suffix after it is found too. A test that
    // makes such a file itself cannot use this as its check.
    for (const std::string& e : dir_entries(dir))
        if (e.find(".tmp") != std::string::npos) v.push_back(e);
    return v;
}

// Builds a w x h image of four bytes a pixel. The width is cast before multiplying so that the
// product is computed in size_t and not in int.
std::vector<uint8_t> pixels(int w, int h) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    // Byte i holds i * 7 modulo 256, so neighbouring bytes differ: byte 36 is 252 and byte 37 is
    // 259 - 256 = 3. As 7 is odd, the pattern repeats only after 256 bytes, which is 64 pixels.
    for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7);
    return px;
}

// Runs one writer through the whole fault table. For each fault it makes the old file, sets up the
// fault, lists the directory, writes, and then checks the result, errno, the old contents and the
// listing. `write` takes a path and returns 0 on failure with the reason in errno. A failed ASSERT
// in here leaves only this helper, not the test that called it.
void check_writer(FileFaultTest* t, const std::string& dir, const char* file,
                  const std::function<int(const char*)>& write) {
    const std::string old = "the previous good file";
    bool any_skipped = false;
    int n = 0;
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.name);
        // A directory for each fault keeps a changed mode or an extra file such as `plain` from
        // reaching the next case. The counter also advances for faults that are skipped.
        const std::string sub = dir + "/case" + std::to_string(n++);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        std::string target = sub + "/" + file;
        put_file(target, old);
        // The old file must be in place before this call, since nothing could be created once the
        // directory is read-only.
        const int want = f.make(sub, &target);
        if (want == 0) {
            any_skipped = true;
            continue;
        }
        // Listed after the fault is made, so that what the fault itself added, such as `plain` or
        // `loop`, is not taken for something the writer left.
        const auto before = dir_entries(sub);
        // Cleared so that a value left by the setup calls cannot pass for the writer's reason.
        errno = 0;
        int r;
        {
            // A null pointer stands for no limit. The block ends the guard's life right after the
            // write, before the checks and the next case's files.
            std::unique_ptr<FileSizeLimit> limit(f.size_limit ? new FileSizeLimit(40) : nullptr);
            r = write(target.c_str());
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(errno, want) << strerror(errno);
        // Opens the subdirectory again whatever the case was, because TearDown restores only the
        // top one and an unprivileged rm would fail on a 0555 directory that still holds a file.
        chmod(sub.c_str(), 0755);
        if (f.keeps_old) {
            EXPECT_EQ(slurp(target), old);
        }
        // Comparing whole listings catches a leftover under any name, and also a writer that
        // creates the missing `gone` directory.
        EXPECT_EQ(dir_entries(sub), before) << "left beside the target";
    }
    (void)t;
    if (any_skipped) std::cout << "[ NOTE     ] some faults cannot be made on this machine\n";
}

TEST_F(FileFaultTest, SaveThatFailsSaysWhyAndKeepsTheOldFile) {
    check_writer(this, dir, "savegame.brax", [&](const char* p) {
        testing::internal::CaptureStdout();
        const int r = save_game(g.get(), p);
        const std::string out = testing::internal::GetCapturedStdout();
        // Only a failed save has to be silent on stdout; the reason travels in errno, which the
        // helper checks after this returns.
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
        put_file(target, "the previous good file");
        // Both names now refer to one inode. Writing in place would change `keep` as well, while a
        // rename gives the target a new inode and leaves `keep` with the old bytes.
        ASSERT_EQ(link(target.c_str(), keep.c_str()), 0);
        ASSERT_EQ(w.write(target.c_str()), 1);
        EXPECT_EQ(slurp(keep), "the previous good file");
        // The old text is 22 bytes long, so a size above 40 shows that the target no longer holds
        // it.
        EXPECT_GT(slurp(target).size(), 40u);
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    }
    // A PNG file starts with the byte 0x89 and then the letters PNG, so the three characters from
    // offset 1 are compared.
    EXPECT_EQ(slurp(path("shot_0001.png")).substr(1, 3), "PNG");
}

// A device is written in place: renaming over it would replace the node.
TEST_F(FileFaultTest, DeviceTargetIsWrittenInPlace) {
    if (!present("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const std::string dev = path("full");
    // The device is reached through a link in the scratch directory, so a file made beside the
    // given path would show up in the listing at the end.
    ASSERT_EQ(symlink("/dev/full", dev.c_str()), 0);
    const std::vector<uint8_t> px = pixels(8, 8);
    testing::internal::CaptureStdout();
    errno = 0;
    EXPECT_EQ(save_game(g.get(), dev.c_str()), 0);
    // Every write to /dev/full fails with ENOSPC. Getting that errno shows that the data went to
    // the device itself; a temporary file in the scratch directory would have taken it.
    EXPECT_EQ(errno, ENOSPC);
    testing::internal::GetCapturedStdout();
    errno = 0;
    EXPECT_EQ(png_save(dev.c_str(), 8, 8, px.data()), 0);
    EXPECT_EQ(errno, ENOSPC);
    struct stat st;
    // lstat examines the link and the stat below examines the node behind it, so replacing either
    // one is noticed.
    ASSERT_EQ(lstat(dev.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST_F(FileFaultTest, LoadNamesWhyItRefuses) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(save_game(g.get(), path("good.brax").c_str()), 1);
    testing::internal::GetCapturedStdout();
    put_file(path("empty.brax"), "");
    put_file(path("foreign.brax"), "GIF89a, not a match");
    ASSERT_EQ(mkdir(path("dir.brax").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo.brax").c_str(), 0644), 0);
    // /dev/zero has no end, so a loader that read until end of file would not return. It has to be
    // refused by its type, before its contents are read.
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
        // Preset to a string that is no valid answer: a refused load must replace it with the
        // reason, and a successful one must reset it to null.
        const char* why = "untouched";
        testing::internal::CaptureStdout();
        // All cases use the same game, and the good file comes last, so it also shows that a load
        // still works after a row of refused ones.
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

// `log` is a ring and `log_head` the slot after the newest line. Adding LOG_LINES before the
// modulo keeps the index from going negative: with the head at 0 the result is LOG_LINES - 1, the
// last slot.
std::string newest_log_line(const Game* g) { return g->log[(g->log_head + LOG_LINES - 1) % LOG_LINES]; }

TEST_F(FileFaultTest, F5ThatCannotSaveSaysSoOnTheConsoleAndInTheLog) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // A directory under the save's name makes the save fail with EISDIR, and this works for root
    // too, unlike a permission fault.
    ASSERT_EQ(mkdir(path("savegame.brax").c_str(), 0755), 0);
    // The key saves to a relative name, so the process has to stand in the scratch directory while
    // the key is handled.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    send_key(g.get(), SDL_KEYDOWN, SDLK_F5);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The working directory belongs to the whole process. It is put back before the checks, so
    // that a failed one cannot leave later tests in a directory that TearDown has removed.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(err, "Could not save savegame.brax: Is a directory\n");
    EXPECT_EQ(newest_log_line(g.get()), "Could not save savegame.brax: Is a directory");
    EXPECT_EQ(out.find("Game saved"), std::string::npos);

    // And a save that works says nothing of the kind.
    ASSERT_EQ(rmdir(path("savegame.brax").c_str()), 0);
    // The failed save above added a log line; the successful one must add none, so the count is
    // taken between the two.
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
    // rfind with position 0 tries a match only at the start of the name, which makes it a prefix
    // test; `.`, `..` and other corpus files are passed over.
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("real_", 0) == 0) real.push_back(e->d_name);
    closedir(d);
    // With fewer than two files the check for different missions at the end would hold without
    // proving anything.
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
    // unique only drops equal neighbours, so the list is sorted first. Missions 4, 1, 4 become 1,
    // 4, 4, and unique then returns an iterator short of the end, which fails the check.
    std::sort(missions.begin(), missions.end());
    EXPECT_EQ(std::unique(missions.begin(), missions.end()), missions.end()) << "from different missions";
}

// ---------------------------------------------------------------- writers side by side

// Saving or writing an image the way the game does, with its console line caught.
int quiet_save(Game* g, const char* p) {
    testing::internal::CaptureStdout();
    const int r = save_game(g, p);
    testing::internal::GetCapturedStdout();
    return r;
}

// A file name paired with the call that writes it, so one loop can put the save and the image
// through the same steps. `write` returns 1 on success and 0 on failure.
struct Writer {
    const char* file;
    std::function<int(const char*)> write;
};

// The save and a w x h image, one after the other.
std::vector<Writer> save_and_image(Game* g, int w, int h) {
    // The image closure takes its own copy of the pixels because this vector is gone once the
    // function returns. The save closure holds only the game's pointer, so the game must outlive
    // the list.
    const std::vector<uint8_t> px = pixels(w, h);
    return {{"savegame.brax", [g](const char* p) { return quiet_save(g, p); }},
            {"shot_0001.png", [w, h, px](const char* p) { return png_save(p, w, h, px.data()); }}};
}

// Two games saving into one directory, or two snapshot runs writing one image:
// neither fails, and the file is always one writer's whole file.
TEST_F(FileFaultTest, TwoWritersOfOneFileEachPublishAWholeFile) {
    // The deleter shuts the engine down before freeing the game, so the second game is also
    // cleaned up when an ASSERT leaves the test early.
    std::unique_ptr<Game, void (*)(Game*)> other(new Game(), [](Game* p) {
        engine_shutdown(p);
        delete p;
    });
    engine_init(other.get());
    testing::internal::CaptureStdout();
    engine_setup_match(other.get(), 4);
    testing::internal::GetCapturedStdout();
    Game* games[2] = {g.get(), other.get()};
    // Both images have the same size, 96 * 64 * 4 = 24576 bytes, and differ only in their pixels.
    const std::vector<uint8_t> images[2] = {pixels(96, 64), std::vector<uint8_t>(96 * 64 * 4, 200)};
    const struct {
        const char* file;
        std::function<int(int who, const char* p)> write;
    } writers[] = {
        {"savegame.brax", [&](int who, const char* p) { return save_game(games[who], p); }},
        {"shot_0001.png", [&](int who, const char* p) { return png_save(p, 96, 64, images[who].data()); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        std::vector<uint8_t> whole[2];
        // Each writer first runs alone to record its complete output. The rounds below compare
        // against these bytes, which relies on a writer producing the same file each time.
        for (int who = 0; who < 2; who++) {
            const std::string ref = path("ref" + std::to_string(who));
            testing::internal::CaptureStdout();
            const int r = w.write(who, ref.c_str());
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(r, 1);
            whole[who] = read_file(ref);
            std::remove(ref.c_str());
        }
        // If the two outputs were equal, a file mixed from both could not be told from a whole
        // one.
        ASSERT_NE(whole[0], whole[1]);
        const std::string target = path(w.file);
        int failures = 0, mixed = 0;
        for (int round = 0; round < 40; round++) {
            // A start gate: each thread counts itself in and spins until both have, so that the
            // two writes overlap as far as possible and do not run one after the other.
            std::atomic<int> ready{0};
            int result[2] = {-1, -1};
            int why[2] = {0, 0};
            std::thread t[2];
            // One capture spans both threads, since two captures cannot be open at once. This is
            // why the writers here call save_game directly and not quiet_save.
            testing::internal::CaptureStdout();
            // `who` is captured by value because the loop changes it while the threads run; the
            // rest is captured by reference and stays alive until the joins below.
            for (int who = 0; who < 2; who++)
                t[who] = std::thread([&, who] {
                    ready++;
                    while (ready.load() < 2) {
                    }
                    errno = 0;
                    result[who] = w.write(who, target.c_str());
                    // errno is separate for each thread, so it has to be copied out before the
                    // thread ends.
                    why[who] = errno;
                });
            for (auto& th : t) th.join();
            testing::internal::GetCapturedStdout();
            for (int who = 0; who < 2; who++)
                if (result[who] != 1) {
                    failures++;
                    ADD_FAILURE() << "round " << round << ": writer " << who << " failed: " << strerror(why[who]);
                }
            const std::vector<uint8_t> now = read_file(target);
            // Either writer may finish last, so both whole files are accepted; anything else is a
            // mixed or cut-off file.
            if (now != whole[0] && now != whole[1]) mixed++;
            EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << "round " << round;
            // Ends the rounds once four problems have been counted, so that a broken writer does
            // not flood the output. A single round can add up to three: two failed writers and a
            // mixed file.
            if (failures + mixed > 3) break;
        }
        EXPECT_EQ(mixed, 0) << "rounds whose file was neither writer's whole file";
    }
    // And what is left is a match that loads.
    const char* why = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_game_checked(g.get(), path("savegame.brax").c_str(), &why), 1) << why;
    testing::internal::GetCapturedStdout();
}

// A temporary file left by an old version or a killed run is not in the way.
TEST_F(FileFaultTest, LeftoverTemporaryFileNeverBlocksAWrite) {
    const std::vector<Writer> writers = save_and_image(g.get(), 16, 16);
    for (bool as_dir : {false, true}) {
        for (const auto& w : writers) {
            SCOPED_TRACE(std::string(w.file) + (as_dir ? " beside a directory" : " beside a file"));
            const std::string target = path(w.file), left = target + ".tmp";
            // The first pass leaves a regular file under this name, and mkdir in the second pass
            // would fail on it.
            std::system(("rm -rf '" + left + "'").c_str());
            if (as_dir)
                ASSERT_EQ(mkdir(left.c_str(), 0755), 0);
            else
                put_file(left, "left by a killed run");
            put_file(target, "the previous good file");
            errno = 0;
            EXPECT_EQ(w.write(target.c_str()), 1) << strerror(errno);
            EXPECT_GT(slurp(target).size(), 40u);
            struct stat st;
            // The write has to succeed without clearing the way for itself: the leftover must
            // still exist, with its old type and, for a file, its old text.
            ASSERT_EQ(lstat(left.c_str(), &st), 0) << "someone else's file was removed";
            EXPECT_EQ(S_ISDIR(st.st_mode), as_dir);
            if (!as_dir) {
                EXPECT_EQ(slurp(left), "left by a killed run");
            }
        }
    }
}

// ---------------------------------------------------------------- what the user made of the file

// A linked save keeps its link, and the link's target gets the new file,
// written beside the target; also through a chain of links, relative and absolute.
TEST_F(FileFaultTest, SaveThroughALinkReplacesTheLinkedFile) {
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("links").c_str(), 0755), 0);
    const std::string real = path("real/match.brax");
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
    } cases[] = {
        {"relative link", {{"savegame.brax", "real/match.brax"}}},
        {"absolute link", {{"savegame.brax", real}}},
        {"chain", {{"savegame.brax", "links/hop"}, {"links/hop", "../real/match.brax"}}},
        {"dangling link", {{"savegame.brax", "real/match.brax"}}},
    };
    // The bytes a save of this game gives at a plain path, used as the reference for all cases.
    // EXPECT is used inside the lambda because ASSERT returns void and would not compile in a
    // function that returns a vector.
    const std::vector<uint8_t> fresh = [&] {
        EXPECT_EQ(quiet_save(g.get(), path("fresh.brax").c_str()), 1);
        return read_file(path("fresh.brax"));
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path("savegame.brax").c_str());
        std::remove(path("links/hop").c_str());
        std::remove(real.c_str());
        // In the dangling case the link points to a name that does not exist yet, so the save has
        // to create the file there and not at the link.
        if (std::string(c.name) != "dangling link") put_file(real, "an older match");
        // symlink does not check what it points to, so the chain can be made from its outer end.
        // The text of `links/hop` starts with `../` because it is resolved from `links`, not from
        // the scratch directory.
        for (const auto& l : c.links) ASSERT_EQ(symlink(l.second.c_str(), path(l.first).c_str()), 0);
        ASSERT_EQ(quiet_save(g.get(), path("savegame.brax").c_str()), 1);
        for (const auto& l : c.links) {
            struct stat st;
            ASSERT_EQ(lstat(path(l.first).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << l.first << " is no longer a link";
        }
        EXPECT_EQ(read_file(real), fresh);
        // The directories of both the link and the real file are checked, since a temporary file
        // could have been made in either.
        EXPECT_EQ(temporaries(path("real")), std::vector<std::string>{});
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    }
}

// The permission bits of the old file stay, as an editor keeps them; a new
// file gets the mode the umask gives, as any new file.
TEST_F(FileFaultTest, SaveKeepsThePermissionBits) {
    // The umask can only be read by setting it, so a passing value is set and the old one is put
    // back at once.
    const mode_t mask = umask(022);
    umask(mask);
    const std::vector<Writer> writers = save_and_image(g.get(), 8, 8);
    for (const auto& w : writers) {
        // Mode 0444 is the telling one: an unprivileged process cannot open such a file for
        // writing, yet may replace it, as a rename needs write permission on the directory only.
        for (const mode_t mode : {(mode_t)0600, (mode_t)0640, (mode_t)0664, (mode_t)0444}) {
            // The mode is printed in decimal, so 0600 appears in the trace as 384.
            SCOPED_TRACE(std::string(w.file) + " mode " + std::to_string(mode));
            const std::string target = path(w.file);
            std::remove(target.c_str());
            put_file(target, "old");
            ASSERT_EQ(chmod(target.c_str(), mode), 0);
            ASSERT_EQ(w.write(target.c_str()), 1);
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            // The mask removes the file type from st_mode and keeps the permission, set-id and
            // sticky bits.
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_GT(st.st_size, 40);
        }
        SCOPED_TRACE(std::string(w.file) + " new");
        const std::string fresh = path(std::string("new_") + w.file);
        ASSERT_EQ(w.write(fresh.c_str()), 1);
        struct stat st;
        ASSERT_EQ(stat(fresh.c_str(), &st), 0);
        // With a umask of 022 this is 0666 & ~022 = 0644. A temporary file's tighter mode, such as
        // the 0600 of mkstemp, would show up here.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

// When no file can be made beside the target, the report names the directory.
TEST_F(FileFaultTest, SaveThatCannotWriteTheDirectorySaysSo) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const struct {
        const char* name;
        const char* file;  // as given to the save, from the scratch directory
        // Runs before the change into the scratch directory, so it uses full paths, while `file`
        // is relative and appears in the message as it was given.
        std::function<bool()> make;  // false: this machine cannot make the fault
        const char* err;
    } cases[] = {
        {"read-only directory", "savegame.brax",
         [&] {
             put_file(path("savegame.brax"), "an older match");
             // The order matters: the probe tells something about privileges only after the
             // directory has been made read-only.
             return chmod(dir.c_str(), 0555) == 0 && !mode_is_ignored(dir);
         },
         "Could not save savegame.brax: cannot write to directory .: Permission denied"},
        {"read-only directory of a link's target", "linked.brax",
         [&] {
             if (mkdir(path("ro").c_str(), 0755) != 0) return false;
             put_file(path("ro/real.brax"), "an older match");
             if (symlink("ro/real.brax", path("linked.brax").c_str()) != 0) return false;
             // Only the directory of the link's target is locked, while the one holding the link
             // stays writable. The message must therefore name `ro`, where the new file would have
             // to be made.
             return chmod(path("ro").c_str(), 0555) == 0 && !mode_is_ignored(path("ro"));
         },
         "Could not save linked.brax: cannot write to directory ro: Permission denied"},
        {"missing directory", "saves/savegame.brax", [] { return true; },
         "Could not save saves/savegame.brax: cannot write to directory saves: No such file or directory"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make()) {
            // Both directories are unlocked whichever case was skipped, as the next one has to
            // create files. Before the second case `ro` does not exist and that chmod fails
            // without harm, so its result is ignored.
            chmod(dir.c_str(), 0755);
            chmod(path("ro").c_str(), 0755);
            skipped += std::string(" ") + c.name;
            continue;
        }
        // Entering a 0555 directory is allowed, since its execute bits are still set.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int r = save_game_report(g.get(), c.file);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(chdir(here), 0);
        // Unlocked before the checks: the next case makes `ro` inside the scratch directory, and
        // TearDown could not empty a locked `ro`.
        chmod(dir.c_str(), 0755);
        chmod(path("ro").c_str(), 0755);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(err, std::string(c.err) + "\n");
        // The log gets the same text as stderr, without the newline.
        EXPECT_EQ(newest_log_line(g.get()), c.err);
    }
    if (!skipped.empty()) std::cout << "[ NOTE     ] this machine cannot make:" << skipped << "\n";
}

// ---------------------------------------------------------------- FIFOs

// A FIFO that nobody reads: the write fails at once with ENXIO and the FIFO
// stays. A writer that waits is freed by the watchdog, and the test fails.
TEST_F(FileFaultTest, WriteToAFifoWithoutReaderFailsAtOnce) {
    const std::vector<Writer> writers = save_and_image(g.get(), 8, 8);
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        const std::string fifo = path(w.file);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        int r, err;
        bool waited;
        {
            // Bounds the test: a writer stuck in opening the FIFO would otherwise hang the whole
            // run. The FIFO has to exist before the watchdog is started on it.
            FifoWatchdog watch(fifo, 10.0);
            errno = 0;
            r = w.write(fifo.c_str());
            // Result, errno and the watchdog's state are all copied inside the block, because
            // ending the watchdog may change errno and its state cannot be asked for afterwards.
            err = errno;
            waited = watch.fired();
        }
        EXPECT_EQ(r, 0);
        // ENXIO is what a non-blocking open for writing gives on a FIFO without a reader; a
        // blocking open would wait instead.
        EXPECT_EQ(err, ENXIO) << strerror(err);
        EXPECT_FALSE(waited) << "waited for a reader";
        struct stat st;
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    }
}

// F5 onto a FIFO says why at once and the game goes on.
TEST_F(FileFaultTest, F5OntoAFifoSaysWhyAtOnce) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(mkfifo(path("savegame.brax").c_str(), 0644), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string out, err;
    bool waited;
    {
        // The watchdog gets the full path while the key uses the relative name; both reach the
        // same FIFO because the process stands in the scratch directory.
        FifoWatchdog watch(path("savegame.brax"), 10.0);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        send_key(g.get(), SDL_KEYDOWN, SDLK_F5);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        waited = watch.fired();
    }
    // Done before any check, for a failed save as well, so the process is out of the scratch
    // directory when TearDown removes it.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_FALSE(waited) << "waited for a reader";
    EXPECT_EQ(err, "Could not save savegame.brax: No such device or address\n");
    EXPECT_EQ(newest_log_line(g.get()), "Could not save savegame.brax: No such device or address");
    EXPECT_EQ(out.find("Game saved"), std::string::npos);
}

}  // namespace
