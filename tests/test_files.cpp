// The file writer under what a player's machine does to it: a writer killed
// at any moment, links planted by another user in a shared folder, a FIFO
// reader that stops reading, and the mode of the file while it is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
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
    void TearDown() override { engine_shutdown(g.get()); }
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

// ---------------------------------------------------------------- killed writers

// A game killed while saving, again and again, as a power cut or an OOM kill
// would stop it: what is left is the old save or the new one, which loads, and
// at most a stray name or two beside it, not one temporary file per kill.
TEST_F(FileWriter, SaveKilledAtAnyMomentLeavesAWholeSaveAndNoLitter) {
    const std::string target = path("savegame.brax");
    ASSERT_EQ(quiet_save(target.c_str()), 1);
    constexpr int kKills = 60;
    int killed_mid_loop = 0;
    for (int i = 0; i < kKills; i++) {
        // Built before fork: other tests may have left threads running.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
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
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(st)) << "the saving child stopped by itself, status " << st;
        killed_mid_loop++;
    }
    const std::vector<std::string> left = dir_entries(dir_.path());
    std::cout << "[ NOTE     ] " << killed_mid_loop << " kills left " << left.size() - 1
              << " names beside the save\n";
    for (const std::string& e : left) std::cout << "[ NOTE     ]   " << e << "\n";
    EXPECT_LE(left.size(), 3u) << "temporary files pile up";
    const char* why = nullptr;
    std::unique_ptr<Game> back(new Game());
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_game_checked(back.get(), target.c_str(), &why), 1) << why;
    testing::internal::GetCapturedStdout();
    map_free(&back->map);
}

}  // namespace
