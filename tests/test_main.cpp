// The program as a whole: command line, environment, run modes, progress
// and save files, each run in a temporary working directory.

// GCC 12 under the sanitizers reports std::regex's std::function members as
// maybe uninitialised, inside the standard headers; only those are excused.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "brax.h"
#include "file_util.h"
#include "piped_run_util.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;
// As a value in Env: the variable is removed.
const char* const kUnset = "\x7f(unset)";

// What one run of the program left behind. The status holds what exit_code makes of the wait
// status; the -1 it starts with stays when the program was not started at all, so a test that
// expects 0, 1 or 2 fails then.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// Picks the periodic status lines out of a run's output, in the order they were printed. rfind
// with position 0 can match only at the very start of a line, so a line that merely contains "[t="
// further on is left out.
std::vector<std::string> status_lines(const std::string& s) {
    std::vector<std::string> v;
    for (auto& l : lines_of(s))
        if (l.rfind("[t=", 0) == 0) v.push_back(l);
    return v;
}

// Folds a wait status into one number the way a shell does: a normal exit with 2 gives 2, a run
// ended by SIGKILL (9) gives 137. A test that expects 0 or 1 therefore also fails on a crash. -1
// stands for a status that is neither an exit nor a death by signal.
int exit_code(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// Gives each test a fresh directory and the means to start the program in it. run() is for runs
// that end by themselves, run_interactive() for those that must be closed, and both go through
// exec_child. gtest builds a new fixture object per test, so workdir and run_as start at their
// defaults again in the next one.
class MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal. The directory gets mode 0700, which matters to a test that runs
        // the program as another user.
        char tmpl[] = "/tmp/brax_main_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Runs with the rights of the test process. A test that takes write permission from a
        // directory below dir has to give it back first, or an ordinary user cannot delete the
        // entries in it.
        const std::string rm = "rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Child side: working directory, a clean environment and the program.
    [[noreturn]] void exec_child(const std::vector<std::string>& args, const Env& env) const {
        // Failures on the child side leave through _exit, so the forked copy does not run gtest's
        // exit handlers or flush output the parent had buffered. The codes tell the steps apart:
        // 120 for the directory, 121 for execv, 122 for the capture files and 123 for the change
        // of user.
        if (chdir((workdir.empty() ? dir : path(workdir)).c_str()) != 0) _exit(120);
        // Variables inherited from the shell that runs the tests would change the run mode or the
        // speed, so they go first. The two SDL drivers are defaults: they are set before the loop
        // over env, which lets a test replace or remove them.
        unsetenv("BRAX_SHOT");
        unsetenv("BRAX_SHOT_T");
        unsetenv("BRAX_SPEED");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Applied in order, so a later entry for the same name wins: DISPLAY with kUnset followed
        // by DISPLAY with ":987" ends up set to ":987". A plain empty string sets the variable to
        // empty, which is not the same as removing it.
        for (auto& e : env) {
            if (e.second == kUnset)
                unsetenv(e.first.c_str());
            else
                setenv(e.first.c_str(), e.second.c_str(), 1);
        }
        // The groups go first and the user last: once the user has changed, the process no longer
        // has the right to change its groups. It comes after chdir and after run() has opened the
        // capture files, so those steps still have the rights of the test process.
        if (run_as >= 0 && (setgroups(0, nullptr) != 0 || setgid((gid_t)run_as) != 0 || setuid((uid_t)run_as) != 0))
            _exit(123);
        // A run that should have ended but goes on (an unseen game, say) is stopped.
        alarm(120);
        // A pending alarm survives execv, so the limit set above covers the program itself; a run
        // that SIGALRM (14) ends reads as status 142. The strings in args outlive the call, so
        // their pointers can go straight into argv.
        std::vector<char*> argv;
        argv.push_back((char*)BRAX_BINARY);
        for (auto& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        // Returns only when the program could not be started, which is why the next line is a
        // failure exit and not a normal path.
        execv(BRAX_BINARY, argv.data());
        _exit(121);
    }

    // Runs the program to its end and collects both streams. They go to files and not to pipes, so
    // a run with much output cannot block on a full pipe while the parent sits in waitpid.
    RunResult run(const std::vector<std::string>& args, const Env& env = {}) const {
        const std::string out = path(".stdout"), err = path(".stderr");
        const pid_t pid = fork();
        if (pid == 0) {
            // Both names are absolute and lie in dir, not in workdir, so the chdir in exec_child
            // does not affect them and a listing of workdir shows just what the program left
            // there.
            const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fo < 0 || fe < 0) _exit(122);
            dup2(fo, 1);
            dup2(fe, 2);
            exec_child(args, env);
        }
        RunResult r;
        int ws = 0;
        waitpid(pid, &ws, 0);
        r.status = exit_code(ws);
        r.out = slurp(out);
        r.err = slurp(err);
        // Removed after reading, so the next run and any listing of dir start without them.
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }

    // Starts the interactive game, waits until its loop runs (and, if given,
    // for a line containing `until`), then closes it the way the window
    // manager's quit does.
    RunResult run_interactive(const std::vector<std::string>& args, const std::string& until = "",
                        const Env& env = {}) const {
        // Standard output comes back through run_piped, while standard error goes to this file and
        // is read once the program has ended.
        const std::string err = path(".stderr");
        // Two latches: once set they stay set, so the menu line and the awaited text may turn up
        // in either order and in different calls of the callback. With an empty `until` the second
        // is set from the start and the menu line alone is enough.
        bool ready = false, seen = until.empty();
        const PipedRun p = run_piped(
            err, [&] { exec_child(args, env); },
            [&](pid_t, const std::string& out) {
                if (!ready && out.find("choose a mission") != std::string::npos) ready = true;
                if (!seen && out.find(until) != std::string::npos) seen = true;
                return ready && seen;
            });
        // The default result carries status -1, which no caller takes for an ordinary end.
        if (!p.started) return {};
        RunResult r;
        r.out = p.out;
        r.status = exit_code(p.wait_status);
        // Less the line naming the renderer, which test_renderer_choice.cpp checks.
        r.err = slurp(err);
        // Cuts out whole lines that begin with "renderer: ". After a cut the rest has moved up to
        // `at`, so the search goes on from the same place; a hit in the middle of a line is kept,
        // and `at` steps past it so that the loop ends. With "renderer: x\nfoo\n" the newline is
        // at 11, 12 characters go and "foo\n" is left. A last line without a newline is cut to the
        // end of the text.
        for (size_t at = 0; (at = r.err.find("renderer: ", at)) != std::string::npos;) {
            if (at > 0 && r.err[at - 1] != '\n') {
                at++;
                continue;
            }
            const size_t end = r.err.find('\n', at);
            r.err.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
        }
        std::remove(err.c_str());
        return r;
    }

    // Writes a save file of a freshly set-up mission, after `tweak`.
    void make_save(const std::string& name, int mission, Faction human,
                   const std::function<void(Game*)>& tweak = nullptr) const {
        // Builds the match inside the test process with the engine's own calls, so the file has
        // the format the program reads. The flag is a global of this process and stays set;
        // programs started later are separate processes and do not see it.
        g_headless = 1;
        // malloc leaves the record unset, so nothing may read it before engine_init has run. The
        // deleter pairs the two steps in the order they need: the engine is shut down while the
        // record still exists, then the memory is freed.
        std::unique_ptr<Game, void (*)(Game*)> g((Game*)std::malloc(sizeof(Game)), [](Game* p) {
            engine_shutdown(p);
            std::free(p);
        });
        engine_init(g.get());
        // Set after engine_init and before the match is set up, so the sides are laid out for this
        // faction. `tweak` runs later, on the finished match, and so has the last word on what is
        // saved.
        g->human = human;
        // Takes the lines that set-up and saving print out of the test log. The capture is ended
        // before the result is checked, so a failure message is not swallowed with them.
        testing::internal::CaptureStdout();
        engine_setup_match(g.get(), mission);
        if (tweak) tweak(g.get());
        const int ok = save_game(g.get(), path(name).c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1);
    }

    // Absolute and without a slash at the end; path() adds the slash. Names passed to the program
    // can be relative, as long as workdir is empty and the program therefore runs here.
    std::string dir;
    std::string workdir;  // below dir, where the program runs; dir itself when empty
    int run_as = -1;      // the user the program runs as; -1: this process's own
};

// The start line when no mission or faction has taken effect. It also shows up in runs that load a
// file, since a mission is set up before the load.
const char* const kStart0 = "[brax] Mission 0 'First Strike': Tarnites vs Gorvak (Normal)";
const char* const kDone = "[brax] Simulation complete (winner=none)";
// Describes a whole status line, as regex_match accepts no text left over. The columns have fixed
// widths: the state is padded to six characters and two spaces follow, so PLAY stands before four
// spaces in all. The scrap column also admits a minus sign.
const std::regex kStatus(
    R"(\[t=[ 0-9.]{6}\] state=(PLAY  |WON   |LOST  |PAUSED)  \w+ u=[ 0-9]{3} b=[ 0-9]{2} scrap=[ 0-9-]{5} \| )"
    R"(\w+ u=[ 0-9]{3} b=[ 0-9]{2} scrap=[ 0-9-]{5} \| bullets=\d+ parts=\d+ obj=(destroy|survive|scrap))");

// Skips the three characters "[t=" and keeps the padding: "[t=  10.0] ..." gives "  10.0".
// Expected values in the tests therefore carry their leading spaces.
std::string t_field(const std::string& status) { return status.substr(3, 6); }

// ---------------------------------------------------------------- headless

TEST_F(MainTest, HeadlessTwoSecondsPrintsStartStatusAndEnd) {
    const RunResult r = run({"--headless", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto l = lines_of(r.out);
    // Seven is the start line, the headline, four status lines and the closing line. More are
    // allowed, because the match may report events in between; that is why the end is looked up
    // with back().
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[0], kStart0);
    EXPECT_EQ(l[1], "[brax] Headless simulation for 2 s (mission 0)");
    EXPECT_EQ(l[2],
              "[t=   0.0] state=PLAY    Tarnites u= 78 b=40 scrap= 1500 | Gorvak u=104 b=36 scrap= 1500 | "
              "bullets=0 parts=182 obj=destroy");
    EXPECT_EQ(l.back(), kDone);
    const auto s = status_lines(r.out);
    ASSERT_EQ(s.size(), 4u);
    // The last time repeats because the closing status comes one step after the one for second 2:
    // 61 steps of 1/30 s make 2.03, which prints as 2.0.
    const char* times[] = {"   0.0", "   1.0", "   2.0", "   2.0"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_TRUE(std::regex_match(s[i], kStatus)) << s[i];
        EXPECT_EQ(t_field(s[i]), times[i]);
    }
}

TEST_F(MainTest, HeadlessTwoSecondsRuns61Steps) {
    // At ten times speed each step adds a third of a second, so the clock counts the steps.
    const RunResult r = run({"--headless", "2", "--speed", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The sharper form of the test above. 61 steps of 1/3 s make 20.33 and print as 20.3, whereas
    // 60 steps would end at 20.0 and 62 at 20.7, so a loop that is off by one step shows here and
    // not at normal speed.
    const auto s = status_lines(r.out);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(t_field(s[0]), "   0.0");
    EXPECT_EQ(t_field(s[1]), "  10.0");  // after step 30
    EXPECT_EQ(t_field(s[2]), "  20.0");  // after step 60
    EXPECT_EQ(t_field(s[3]), "  20.3");  // after step 61
}

TEST_F(MainTest, HeadlessZeroSecondsSetsUpAndStops) {
    const RunResult r = run({"--headless", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines_of(r.out);
    // An exact count: with no time to play, nothing may be printed besides these five lines. The
    // opening and the closing status are the same text, so the units, buildings and scrap they
    // list are unchanged too.
    ASSERT_EQ(l.size(), 5u) << r.out;
    EXPECT_EQ(l[0], kStart0);
    EXPECT_EQ(l[1], "[brax] Headless simulation for 0 s (mission 0)");
    EXPECT_EQ(l[2], l[3]);
    EXPECT_EQ(t_field(l[2]), "   0.0");
    EXPECT_EQ(l[4], kDone);
}

TEST_F(MainTest, SameCommandGivesByteIdenticalOutput) {
    const std::vector<std::string> args = {"--headless", "4", "--auto", "--mission", "2", "--speed", "5"};
    // The two runs follow one another in the same directory, so the second would also differ if
    // the first left behind a file that changes the start.
    const RunResult a = run(args), b = run(args);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    // N seconds give N + 2 status lines: the one at the start, one per second and the closing one,
    // so 4 s give 6. This shows that the outputs compared below come from complete runs and are
    // not just equally empty.
    EXPECT_EQ(status_lines(a.out).size(), 6u);
    EXPECT_EQ(a.out, b.out);
}

TEST_F(MainTest, EnvSpeedOverridesTheOption) {
    const RunResult r = run({"--speed", "3", "--headless", "1"}, {{"BRAX_SPEED", "0.5"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = status_lines(r.out);
    ASSERT_EQ(s.size(), 3u);
    // The status after 30 steps of 1/30 s at half speed reads 0.5. Had the option won, it would
    // read 3.0.
    EXPECT_EQ(t_field(s[1]), "   0.5");
}

// A command line that must be accepted, with lines that have to appear in its output. Other lines
// may stand between them.
struct ArgCase {
    std::vector<std::string> args;
    std::vector<std::string> expect;  // lines that must appear, in order
};

TEST_F(MainTest, ArgumentsAndTheirFallbacks) {
    // Besides the plain forms, these pin down the fallbacks. "Gorvak" with a capital is not a
    // known faction, yet it is no error: the human side stays Tarnites. 12 is the highest mission
    // number accepted. Both 0.4 and .5 are logged as 0 s, since the headline shows rounded
    // seconds.
    const ArgCase cases[] = {
        {{"--mission", "3", "--headless", "0"},
         {"[brax] Mission 3 'Hardened Nest': Tarnites vs Gorvak (Hard)",
          "[brax] Headless simulation for 0 s (mission 3)"}},
        // the last value wins; the seconds are rounded in the log
        {{"--mission", "4", "--mission", "1", "--headless", "0.4"},
         {"[brax] Mission 1 'Hold the Line': Tarnites vs Gorvak (Normal)",
          "[brax] Headless simulation for 0 s (mission 1)"}},
        // factions
        {{"--faction", "gorvak", "--headless", "0"}, {"[brax] Mission 0 'First Strike': Gorvak vs Tarnites (Normal)"}},
        {{"--faction", "cogline", "--headless", "0"}, {"[brax] Mission 0 'First Strike': Cogline vs Gorvak (Normal)"}},
        {{"--faction", "Gorvak", "--headless", "0"}, {kStart0}},
        {{"--mission", "12", "--headless", "0"}, {"[brax] Headless simulation for 0 s (mission 12)"}},
        // accepted and ignored, and so are positional arguments
        {{"--easy", "--hard", "--headless", "0"}, {kStart0}},
        {{"stray", "--headless", "0", "-"}, {kStart0}},
        // decimal notation in its forms
        {{"--headless", "1e0", "--speed", "+2"}, {"[brax] Headless simulation for 1 s (mission 0)"}},
        {{"--headless", ".5"}, {"[brax] Headless simulation for 0 s (mission 0)"}},
        {{"--headless", "2.", "--mission", "+3"}, {"[brax] Headless simulation for 2 s (mission 3)"}},
        {{"--headless", "0", "--mission", "007"}, {"[brax] Headless simulation for 0 s (mission 7)"}},
    };
    for (const ArgCase& c : cases) {
        const RunResult r = run(c.args);
        std::string cmd;
        for (auto& a : c.args) cmd += a + " ";
        ASSERT_EQ(r.status, 0) << cmd << r.err;
        EXPECT_EQ(r.err, "") << cmd;
        const auto l = lines_of(r.out);
        size_t at = 0;
        // `at` is not set back between expected lines, so each search goes on from the previous
        // match and the order is checked as well. Once it has reached the end of the output, the
        // remaining lines of the case are reported missing too.
        for (auto& e : c.expect) {
            while (at < l.size() && l[at] != e) at++;
            EXPECT_LT(at, l.size()) << cmd << ": missing " << e << "\n" << r.out;
        }
    }
}

// A command line and environment that must be refused with status 1 and a single line on standard
// error.
struct BadCase {
    std::vector<std::string> args;
    Env env;
    const char* name;  // what the message must mention
};

TEST_F(MainTest, BadValuesAreRefusedWithOneLine) {
    // 1000001 is the first whole number above the limit. The case with two --headless values shows
    // that a good one given earlier does not excuse a bad one after it. The BRAX_SHOT_T cases come
    // without --headless, because in a headless run that variable is not looked at.
    const BadCase cases[] = {
        {{"--speed", "nan", "--headless", "1"}, {}, "--speed"},
        {{"--speed", "-1", "--headless", "1"}, {}, "--speed"},
        {{"--speed", "inf", "--headless", "1"}, {}, "--speed"},
        {{"--speed", "1e30", "--headless", "1"}, {}, "--speed"},
        {{"--headless", "-5"}, {}, "--headless"},
        {{"--headless", "nan"}, {}, "--headless"},
        {{"--headless", "inf"}, {}, "--headless"},
        {{"--headless", "1e7"}, {}, "--headless"},
        {{"--headless", "1000001"}, {}, "--headless"},
        {{"--headless", "0", "--headless", "-1"}, {}, "--headless"},
        {{"--headless", "1"}, {{"BRAX_SPEED", "-0.5"}}, "BRAX_SPEED"},
        {{"--headless", "1"}, {{"BRAX_SPEED", "1e9"}}, "BRAX_SPEED"},
        {{"--headless", "1"}, {{"BRAX_SPEED", "nan"}}, "BRAX_SPEED"},
        {{}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "-1"}}, "BRAX_SHOT_T"},
        {{}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "nan"}}, "BRAX_SHOT_T"},
        {{}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "2e6"}}, "BRAX_SHOT_T"},
        // refused before anything else happens, a load included
        {{"--load", "nothing.brax", "--headless", "inf"}, {}, "--headless"},
    };
    for (const BadCase& c : cases) {
        const RunResult r = run(c.args, c.env);
        std::string cmd;
        for (auto& e : c.env) cmd += e.first + "=" + e.second + " ";
        for (auto& a : c.args) cmd += a + " ";
        EXPECT_EQ(r.status, 1) << cmd;
        // Empty standard output means that not even the start line of a mission was printed, so
        // the value was refused before any match was set up.
        EXPECT_EQ(r.out, "") << cmd;
        const auto l = lines_of(r.err);
        ASSERT_EQ(l.size(), 1u) << cmd << r.err;
        EXPECT_NE(l[0].find(c.name), std::string::npos) << cmd << l[0];
        EXPECT_FALSE(file_exists(path("shot_0001.png")));
    }
}

TEST_F(MainTest, LargestSpeedIsAccepted) {
    // The limit itself is allowed; the refused values above lie beyond it. What the match does at
    // this speed is not checked, just that the run ends normally and reports nothing.
    const RunResult r = run({"--speed", "1000000", "--headless", "0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------- loading

TEST_F(MainTest, LoadBeforeHeadlessStaysWithoutWindow) {
    // Mission 2 differs from the default mission 0 in its objective, so the status lines can tell
    // the loaded match from the one set up before it.
    make_save("a.brax", 2, FACTION_TARNITE);
    // With a video driver that does not exist, any attempt to open a window ends the run.
    const Env no_video = {{"SDL_VIDEODRIVER", "none-such"}};
    const RunResult r = run({"--load", "a.brax", "--headless", "1"}, no_video);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto l = lines_of(r.out);
    ASSERT_GE(l.size(), 3u);
    // The start line and the headline both speak of mission 0: loading replaces the match but not
    // the mission number taken from the command line. The objective in the status line is what
    // proves that the file's match is being played.
    EXPECT_EQ(l[0], kStart0);  // the mission set up before the load
    EXPECT_EQ(l[1], "[brax] Game loaded from a.brax");
    EXPECT_EQ(l[2], "[brax] Headless simulation for 1 s (mission 0)");
    const auto s = status_lines(r.out);
    ASSERT_FALSE(s.empty());
    EXPECT_NE(s[0].find("obj=scrap"), std::string::npos) << s[0];  // the loaded match plays
}

TEST_F(MainTest, SnapshotWithLoadStaysWithoutWindowAndSetsUpAgain) {
    make_save("a.brax", 2, FACTION_TARNITE);
    // BRAX_SHOT is empty here and the snapshot is still taken: what counts is that the variable is
    // set, not its value. The missing video driver shows that no window is tried on the way.
    const RunResult r = run({"--load", "a.brax"}, {{"SDL_VIDEODRIVER", "none-such"}, {"BRAX_SHOT", ""}, {"BRAX_SHOT_T", "0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines_of(r.out);
    // The start line comes twice, once before the load and once when the snapshot sets up its own
    // match. More lines may follow the second one, so the snapshot line is looked up from the end.
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], kStart0);
    EXPECT_EQ(l[1], "[brax] Game loaded from a.brax");
    EXPECT_EQ(l[2], kStart0);  // the loaded match is replaced
    EXPECT_EQ(l.back(), "[brax] snapshot -> shot_0001.png");
    EXPECT_TRUE(file_exists(path("shot_0001.png")));
}

TEST_F(MainTest, HeadlessThenLoadPlaysTheLoadedMatch) {
    make_save("a.brax", 1, FACTION_GORVAK);
    // The mission on the command line has another enemy than the saved one (Cogline, not Gorvak)
    // and another human side. Every status line must therefore name Gorvak and the survive
    // objective, which mission 4 set up as printed here could not show for the human side.
    const RunResult r = run({"--headless", "1", "--mission", "4", "--load", "a.brax"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines_of(r.out);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "[brax] Mission 4 'Rogue Machines': Tarnites vs Cogline (Normal)");
    EXPECT_EQ(l[1], "[brax] Game loaded from a.brax");
    EXPECT_EQ(l[2], "[brax] Headless simulation for 1 s (mission 4)");  // the number from the command line
    for (auto& s : status_lines(r.out)) {
        EXPECT_NE(s.find("Gorvak u="), std::string::npos) << s;
        EXPECT_NE(s.find("obj=survive"), std::string::npos) << s;
    }
}

TEST_F(MainTest, FactionOptionOverridesTheLoadedHuman) {
    make_save("a.brax", 0, FACTION_TARNITE);
    // The saved match is Tarnites against Gorvak. Changing the human side moves no units, so
    // Cogline counts 0 units and 0 buildings, while the enemy keeps the 104 units and 36 buildings
    // of mission 0.
    const RunResult r = run({"--faction", "cogline", "--load", "a.brax", "--headless", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = status_lines(r.out);
    ASSERT_EQ(s.size(), 2u);
    // human Cogline now, the enemy as the file said
    EXPECT_NE(s[0].find("Cogline u=  0 b= 0"), std::string::npos) << s[0];
    EXPECT_NE(s[0].find("| Gorvak u=104 b=36"), std::string::npos) << s[0];
}

TEST_F(MainTest, FactionOverrideEqualToTheEnemyCountsBothSides) {
    make_save("a.brax", 0, FACTION_TARNITE);
    const RunResult r = run({"--faction", "gorvak", "--load", "a.brax", "--headless", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto s = status_lines(r.out);
    ASSERT_EQ(s.size(), 2u);
    // The file's enemy is kept, so both columns count the same Gorvak side.
    EXPECT_NE(s[0].find("Gorvak u=104 b=36 scrap= 1500 | Gorvak u=104 b=36 scrap= 1500"), std::string::npos) << s[0];
}

TEST_F(MainTest, RepeatedLoadStartsOverWithTheLastFile) {
    make_save("a.brax", 0, FACTION_TARNITE);
    make_save("b.brax", 1, FACTION_TARNITE);
    // Each --load sets up a mission with the options that stand before it and then reads its file.
    // The first therefore starts from the default mission 0 and the second from mission 2,
    // although --mission 2 is on the same command line in both cases.
    const RunResult r = run({"--headless", "0", "--load", "a.brax", "--mission", "2", "--load", "b.brax"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines_of(r.out);
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], kStart0);
    EXPECT_EQ(l[1], "[brax] Game loaded from a.brax");
    EXPECT_EQ(l[2], "[brax] Mission 2 'Scrap Rush': Tarnites vs Gorvak (Normal)");
    EXPECT_EQ(l[3], "[brax] Game loaded from b.brax");
    // Surviving is the objective of mission 1, the one in b.brax. Neither mission 2, set up just
    // before, nor a.brax has it.
    EXPECT_NE(status_lines(r.out)[0].find("obj=survive"), std::string::npos);
}

// ---------------------------------------------------------------- snapshot

TEST_F(MainTest, SnapshotWritesTheImageAndEnds) {
    const RunResult r = run({}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto l = lines_of(r.out);
    // An exact count, so a snapshot run at time 0 prints nothing else. Of the third line just the
    // beginning is compared, as the rest holds camera values.
    ASSERT_EQ(l.size(), 4u) << r.out;
    EXPECT_EQ(l[0], kStart0);
    EXPECT_EQ(l[1], "[brax] rustmire 1.0.0 - choose a mission, SPACE pause, F5 save, RMB command");
    EXPECT_EQ(l[2].rfind("[brax] shot cam=", 0), 0u) << l[2];
    EXPECT_EQ(l[3], "[brax] snapshot -> shot_0001.png");
    const std::string png = slurp(path("shot_0001.png"));
    // A PNG file opens with an eight-byte signature whose bytes 1 to 3 are the letters PNG; more
    // than eight bytes means that something follows the signature.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Ending after a snapshot is not the same as closing a running match: no save is written.
    EXPECT_FALSE(file_exists(path("savegame.brax")));
}

TEST_F(MainTest, SnapshotThatCannotBeWrittenFails) {
    // A directory in the image's place cannot be replaced by a file, and this holds for a
    // privileged user as well, so the fault works on any machine.
    ASSERT_EQ(mkdir(path("shot_0001.png").c_str(), 0755), 0);
    const RunResult r = run({"--mission", "1"}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}});
    EXPECT_EQ(r.status, 1);
    const auto e = lines_of(r.err);
    ASSERT_EQ(e.size(), 1u) << r.err;
    EXPECT_EQ(e[0], "Could not write snapshot shot_0001.png: Is a directory");
    EXPECT_EQ(r.out.find("snapshot ->"), std::string::npos);
    // The failed run must also clear away what it wrote beside the target.
    EXPECT_FALSE(file_exists(path("shot_0001.png.tmp")));
}

// A temporary file that cannot be made says which directory would not take it.
TEST_F(MainTest, SnapshotIntoAMissingDirectorySaysWhichDirectory) {
    // The link points into a directory that does not exist. The message must name that directory,
    // shots, and not the working directory where the link lies, which shows that the link is
    // followed and not overwritten.
    ASSERT_EQ(symlink("shots/shot_0001.png", path("shot_0001.png").c_str()), 0);
    const RunResult r = run({"--mission", "1"}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}});
    EXPECT_EQ(r.status, 1);
    const auto e = lines_of(r.err);
    ASSERT_EQ(e.size(), 1u) << r.err;
    EXPECT_EQ(e[0], "Could not write snapshot shot_0001.png: cannot write to directory shots: No such file or directory");
    EXPECT_EQ(r.out.find("snapshot ->"), std::string::npos);
}

TEST_F(MainTest, ShotWithHeadlessRunsHeadlessAndWritesNoImage) {
    // Headless wins over the snapshot, so the bad BRAX_SHOT_T does no harm here, although the same
    // value is refused in a snapshot run. Three status lines are the full count for 1 s.
    const RunResult r = run({"--headless", "1"}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "nan"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(status_lines(r.out).size(), 3u);
    EXPECT_FALSE(file_exists(path("shot_0001.png")));
}

// ---------------------------------------------------------------- interactive

TEST_F(MainTest, ClosingTheMenuLeavesAnExistingSaveAlone) {
    {
        // The inner block closes the file, and so flushes it, before the program starts.
        std::ofstream f(path("savegame.brax"), std::ios::binary);
        f << "an earlier match";
    }
    const RunResult r = run_interactive({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[brax] rustmire 1.0.0 - choose a mission, SPACE pause, F5 save, RMB command\n");
    // No match is under way in the menu, so closing the window has nothing to save and the old
    // content must stay byte for byte.
    EXPECT_EQ(slurp(path("savegame.brax")), "an earlier match");
}

TEST_F(MainTest, GameStartsWithoutSound) {
    // A sound driver that does not exist must not stop the start: the game reaches its menu with
    // the same standard output as a run with sound.
    const RunResult r = run_interactive({}, "", {{"SDL_AUDIODRIVER", "none-such"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[brax] rustmire 1.0.0 - choose a mission, SPACE pause, F5 save, RMB command\n");
}

TEST_F(MainTest, ClosingALoadedMatchSavesIt) {
    make_save("a.brax", 1, FACTION_TARNITE);
    const RunResult r = run_interactive({"--load", "a.brax"});
    EXPECT_EQ(r.status, 0) << r.err;
    // In contrast to the menu, a loaded match that is still being played is written on closing.
    // The temporary file must be gone by the time the program ends.
    EXPECT_NE(r.out.find("[brax] Game saved to savegame.brax\n"), std::string::npos) << r.out;
    EXPECT_TRUE(file_exists(path("savegame.brax")));
    EXPECT_FALSE(file_exists(path("savegame.brax.tmp")));
}

// A loaded gathering match that already holds the goal is won on its first step.
void ready_to_win(Game* g) { g->scrap[g->human] = 6000; }

// Content of the progress file before a win, and what must be in it afterwards. The text is used
// exactly as given, with or without a newline at the end.
struct ProgressCase {
    const char* before;  // nullptr: no progress file
    const char* after;
};

TEST_F(MainTest, WinningUnlocksTheNextMission) {
    make_save("win.brax", 2, FACTION_TARNITE, ready_to_win);
    // The file holds how many missions are open, while the message names the mission by its
    // number. Winning mission 2 opens number 3, and missions 0 to 3 are four, hence "4". Zero,
    // negative, empty and non-numeric content all end at the same count as a missing file.
    const ProgressCase cases[] = {
        {nullptr, "4\n"}, {"1\n", "4\n"}, {"3", "4\n"}, {"0\n", "4\n"}, {"-3\n", "4\n"}, {"abc\n", "4\n"}, {"", "4\n"},
    };
    for (const ProgressCase& c : cases) {
        // The previous case has left a 4 in the file; without this the case that expects no file
        // would start with enough missions unlocked and print no message.
        std::remove(path("progress.brax").c_str());
        if (c.before) {
            std::ofstream f(path("progress.brax"));
            f << c.before;
        }
        // Waiting for the message matters: the menu line alone could close the window before the
        // win has been handled.
        const RunResult r = run_interactive({"--load", "win.brax"}, "Unlocked next mission");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("[brax] Unlocked next mission (3)\n"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(path("progress.brax")), c.after) << (c.before ? c.before : "(none)");
        // Written beside the old file and swapped in.
        EXPECT_FALSE(file_exists(path("progress.brax.tmp")));
        // Odd content in an ordinary file passes without a warning. Warnings are for a progress
        // file that cannot be read or is not a regular file.
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(MainTest, EnoughUnlockedLeavesTheProgressFileAlone) {
    make_save("win.brax", 2, FACTION_TARNITE, ready_to_win);
    // 4 is exactly what the win would write, and 99 is more than there are missions. Neither may
    // be lowered or rewritten, and nothing may be announced as unlocked.
    for (const char* before : {"4\n", "99\n"}) {
        {
            std::ofstream f(path("progress.brax"));
            f << before;
        }
        const RunResult r = run_interactive({"--load", "win.brax"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("Unlocked"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(path("progress.brax")), before);
    }
}

TEST_F(MainTest, ProgressThatCannotBeWrittenIsReported) {
    make_save("win.brax", 2, FACTION_TARNITE, ready_to_win);
    // Each in a working directory of its own below dir.
    const struct {
        // Each fault builds itself in an empty directory. `reason` is the end of the program's
        // error line, and `kept` says whether an old count must survive there or whether there is
        // just a link to look for.
        const char* name;
        bool (*make)(const std::string& sub);  // false: this machine cannot make the fault
        const char* reason;
        const char* kept;  // what progress.brax still reads as; nullptr: nothing there
    } faults[] = {
        {"read-only directory",
         [](const std::string& sub) {
             std::ofstream(sub + "/progress.brax") << "1\n";
             // The file itself stays writable; it is the directory that refuses new entries, so
             // the temporary file cannot be made. The probe then finds out whether this mode
             // really binds the process, since a privileged one can create files regardless.
             if (chmod(sub.c_str(), 0555) != 0) return false;
             const int fd = open((sub + "/probe").c_str(), O_WRONLY | O_CREAT, 0644);
             if (fd < 0) return true;
             close(fd);  // privileged: the mode does not stop writes
             unlink((sub + "/probe").c_str());
             return false;
         },
         "cannot write to directory .: Permission denied", "1\n"},
        // A link into a directory since removed.
        {"link into a missing directory",
         [](const std::string& sub) {
             return symlink("saves/progress.brax", (sub + "/progress.brax").c_str()) == 0;
         },
         "cannot write to directory saves: No such file or directory", nullptr},
    };
    std::string skipped;
    int n = 0;
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        // One directory per fault keeps the cases apart and lets the listing at the end be exact,
        // as the captured output goes to dir above it.
        workdir = "case_" + std::to_string(n++);
        const std::string sub = path(workdir);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        if (!f.make(sub)) {
            // Write permission is given back on both paths, here and after the run, so that
            // TearDown can remove the directory.
            chmod(sub.c_str(), 0755);
            skipped += std::string(" ") + f.name;
            continue;
        }
        // The save lies in dir while the program runs below it, so the name has to be absolute
        // here.
        const RunResult r = run_interactive({"--load", path("win.brax")}, "Unlocked next mission");
        chmod(sub.c_str(), 0755);
        EXPECT_EQ(r.status, 0) << r.err;
        // No claim that the unlock was kept.
        EXPECT_NE(r.out.find("[brax] Unlocked next mission (3) for this run only\n"), std::string::npos) << r.out;
        // The newline in the searched text matters: it separates the plain message, which says
        // that the unlock was stored, from the longer one that goes on after "(3)".
        EXPECT_EQ(r.out.find("[brax] Unlocked next mission (3)\n"), std::string::npos) << r.out;
        const auto e = lines_of(r.err);
        ASSERT_EQ(e.size(), 1u) << r.err;
        EXPECT_EQ(e[0], std::string("Could not write progress.brax: ") + f.reason);
        // The old file is untouched.
        if (f.kept) {
            EXPECT_EQ(slurp(sub + "/progress.brax"), f.kept);
        } else {
            // lstat looks at the link itself. stat would follow it to a target that does not exist
            // and fail, although the link is still in place.
            struct stat st;
            EXPECT_TRUE(lstat((sub + "/progress.brax").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        }
        // The old file or link must be the sole entry, which also catches a temporary file under a
        // name the test does not know.
        EXPECT_EQ(dir_entries(sub), std::vector<std::string>{"progress.brax"}) << "temporary file left";
    }
    workdir.clear();
    if (!skipped.empty()) std::cout << "[ NOTE     ] this machine cannot make:" << skipped << "\n";
}

// A progress file that is there but cannot be read is named with its reason,
// and a win does not put a count over it that was made without it.
TEST_F(MainTest, ProgressThatCannotBeReadIsReportedAndKept) {
    make_save("win.brax", 2, FACTION_TARNITE, ready_to_win);
    // A run with no progress file, kept as the measure: with an unreadable one, standard output
    // must be the same and the complaint must go to standard error alone.
    const RunResult plain = run({"--headless", "1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const struct {
        const char* name;
        bool (*make)(const std::string& file);
        const char* reason;
    } faults[] = {
        {"no read permission",
         [](const std::string& f) {
             std::ofstream(f) << "9\n";
             // Mode 0 takes the read permission from the owner as well, so the fault also works
             // when the tests run as an ordinary user who owns the file.
             return chmod(f.c_str(), 0) == 0;
         },
         "Permission denied"},
        {"link loop", [](const std::string& f) { return symlink("progress.brax", f.c_str()) == 0; },
         "Too many levels of symbolic links"},
    };
    // Privileged, the mode would not stop the read: the program runs as another user.
    if (geteuid() == 0) {
        run_as = 65534;
        // mkdtemp made the directory accessible to its owner alone. The other user needs to search
        // it and to read the save file in it.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    }
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        const std::string progress = path("progress.brax");
        std::system(("rm -rf '" + progress + "'").c_str());
        ASSERT_TRUE(f.make(progress));
        struct stat before;
        // Inode, mode and modification time are noted now and compared after both runs. A file
        // swapped in by renaming would have another inode, and one written in place another time,
        // so either way of touching it is noticed.
        ASSERT_EQ(lstat(progress.c_str(), &before), 0);
        const std::string said = std::string("Could not read progress.brax: ") + f.reason;

        const RunResult h = run({"--headless", "1"});
        EXPECT_EQ(h.status, 0) << h.err;
        // The headless run reads the progress file too and names the fault, but it goes on and
        // ends with status 0.
        EXPECT_EQ(h.err, said + "\n");
        EXPECT_EQ(h.out, plain.out);

        const RunResult r = run_interactive({"--load", "win.brax"}, "Unlocked next mission");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("[brax] Unlocked next mission (3) for this run only\n"), std::string::npos) << r.out;
        // Exactly two lines in this order: the failed read at the start, then the refusal to write
        // after the win. The win still counts for the running game.
        EXPECT_EQ(lines_of(r.err),
                  (std::vector<std::string>{said, std::string("Not replacing progress.brax: it could not be read (") +
                                                      f.reason + ")"}));
        struct stat after;
        ASSERT_EQ(lstat(progress.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
    }
    run_as = -1;
    std::system(("rm -f '" + path("progress.brax") + "'").c_str());
}

// Standard descriptors closed by whoever started the game get /dev/null, so no
// file the game opens later (the display connection, say) takes their place,
// and the game still ends on SIGTERM.
TEST_F(MainTest, ClosedStandardDescriptorsGetDevNull) {
    // Forked by hand because run() would hand the child open files as descriptors 1 and 2.
    // exec_child does not return, so no child code runs on into the test.
    const pid_t pid = fork();
    if (pid == 0) {
        // open() gives out the lowest free number, so without the program's own measures the next
        // files it opens would become 0, 1 and 2, and anything printed would end up in them.
        for (int fd = 0; fd <= 2; fd++) close(fd);
        exec_child({}, {});
    }
    ASSERT_GT(pid, 0);
    // Asks the kernel what a descriptor of the running program points to. readlink puts no zero
    // byte at the end, so the string is built from the returned length. A closed descriptor gives
    // an empty string, which simply does not match yet.
    auto link_of = [&](int fd) {
        char buf[4096];
        const std::string at = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        return n < 0 ? std::string() : std::string(buf, (size_t)n);
    };
    bool filled = false;
    // Polls up to 1000 times with 10 ms between, about 10 s, as the program needs time to start.
    // All three must match in the same pass.
    for (int i = 0; i < 1000 && !filled; i++) {
        filled = link_of(0) == "/dev/null" && link_of(1) == "/dev/null" && link_of(2) == "/dev/null";
        if (!filled) usleep(10000);
    }
    // Give the game time to open its window and more, then see the descriptors held.
    usleep(500000);
    EXPECT_TRUE(filled);
    EXPECT_EQ(link_of(0), "/dev/null");
    EXPECT_EQ(link_of(1), "/dev/null");
    EXPECT_EQ(link_of(2), "/dev/null");
    kill(pid, SIGTERM);
    int ws = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, and that
    // call also collects the status into ws. The second call below then finds no child and gives
    // -1, so the kill branch is entered only when the program is still running after the whole
    // wait.
    for (int i = 0; i < 1000 && waitpid(pid, &ws, WNOHANG) == 0; i++) usleep(10000);
    if (waitpid(pid, &ws, WNOHANG) == 0) {
        ADD_FAILURE() << "still running 10 s after SIGTERM";
        kill(pid, SIGKILL);
        waitpid(pid, &ws, 0);
    }
    // 0 means that the program caught the signal and ended by itself; an uncaught SIGTERM (15)
    // would read as 143.
    EXPECT_EQ(exit_code(ws), 0);
}

// ---------------------------------------------------------------- command line

struct CliCase {
    // A command line with its exact outcome. The status tells the kinds apart: 0 for help, 1 for a
    // value that is refused and 2 for a command line that is wrong in form.
    std::vector<std::string> args;
    Env env;
    int status;
    std::string err;  // the first line on standard error; "" for none
};

// The message quotes the text as it was typed, so an empty value shows as '' and leading blanks
// stay visible.
std::string refused(const std::string& what, const std::string& text) {
    return "Invalid " + what + " value '" + text + "': expected a number from 0 to 1000000";
}
// Speed differs from the durations in that 0 is not allowed. "-0" counts as 0, and so does 1e-50,
// which is above 0 as written but too small for a float to hold.
std::string refused_speed(const std::string& what, const std::string& text) {
    return "Invalid " + what + " value '" + text + "': expected a number above 0, up to 1000000";
}
std::string refused_mission(const std::string& text) {
    return "Invalid --mission value '" + text + "': expected a whole number from 0 to 12";
}

TEST_F(MainTest, CommandLineErrorsHelpAndNumbers) {
    const Env shot = {{"BRAX_SHOT", "1"}};
    // A word that starts with two dashes is not taken as a value, so "--headless --auto 5" lacks
    // one. A single dash is different: "-1" is taken as the value of --mission and then refused,
    // which makes it status 1 and not 2. Option names are compared with case, and --help wins over
    // an unknown option that comes after it.
    const CliCase cases[] = {
        // help: usage on standard output, nothing run
        {{"--help"}, {}, 0, ""},
        {{"-h"}, {}, 0, ""},
        {{"--headless", "0", "--help", "--bogus"}, {}, 0, ""},
        // unknown options and missing values: one line, then the usage, status 2
        {{"--bogus"}, {}, 2, "Unknown option '--bogus'"},
        {{"-x", "--headless", "0"}, {}, 2, "Unknown option '-x'"},
        {{"--headless", "0", "--Auto"}, {}, 2, "Unknown option '--Auto'"},
        {{"--headless"}, {}, 2, "Option --headless needs a value"},
        {{"--headless", "--auto", "5"}, {}, 2, "Option --headless needs a value"},
        {{"--headless", "0", "--mission"}, {}, 2, "Option --mission needs a value"},
        {{"--mission", "--headless", "0"}, {}, 2, "Option --mission needs a value"},
        {{"--headless", "0", "--faction"}, {}, 2, "Option --faction needs a value"},
        {{"--speed"}, {}, 2, "Option --speed needs a value"},
        {{"stray", "--headless", "0", "--load"}, {}, 2, "Option --load needs a value"},
        {{"--load", "--headless", "0"}, {}, 2, "Option --load needs a value"},
        // numbers: decimal notation with nothing left over
        {{"--headless", "abc"}, {}, 1, refused("--headless", "abc")},
        {{"--headless", ""}, {}, 1, refused("--headless", "")},
        {{"--headless", "5abc"}, {}, 1, refused("--headless", "5abc")},
        {{"--headless", "0x10"}, {}, 1, refused("--headless", "0x10")},
        {{"--headless", " 5"}, {}, 1, refused("--headless", " 5")},
        {{"--headless", "1e"}, {}, 1, refused("--headless", "1e")},
        {{"--headless", "."}, {}, 1, refused("--headless", ".")},
        {{"--speed", "abc", "--headless", "1"}, {}, 1, refused_speed("--speed", "abc")},
        {{"--speed", "0", "--headless", "1"}, {}, 1, refused_speed("--speed", "0")},
        {{"--speed", "-0", "--headless", "1"}, {}, 1, refused_speed("--speed", "-0")},
        {{"--speed", "1e-50", "--headless", "1"}, {}, 1, refused_speed("--speed", "1e-50")},
        {{"--speed", "2x", "--headless", "1"}, {}, 1, refused_speed("--speed", "2x")},
        {{"--mission", "99", "--headless", "0"}, {}, 1, refused_mission("99")},
        {{"--mission", "13", "--headless", "0"}, {}, 1, refused_mission("13")},
        {{"--mission", "-1", "--headless", "0"}, {}, 1, refused_mission("-1")},
        {{"--mission", "1.5", "--headless", "0"}, {}, 1, refused_mission("1.5")},
        {{"--mission", "1e1", "--headless", "0"}, {}, 1, refused_mission("1e1")},
        {{"--mission", "abc", "--headless", "0"}, {}, 1, refused_mission("abc")},
        {{"--mission", "", "--headless", "0"}, {}, 1, refused_mission("")},
        {{"--mission", "0x1", "--headless", "0"}, {}, 1, refused_mission("0x1")},
        {{"--mission", "99999999999999999999", "--headless", "0"}, {}, 1, refused_mission("99999999999999999999")},
        {{"--headless", "1"}, {{"BRAX_SPEED", ""}}, 1, refused_speed("BRAX_SPEED", "")},
        {{"--headless", "1"}, {{"BRAX_SPEED", "abc"}}, 1, refused_speed("BRAX_SPEED", "abc")},
        {{"--headless", "1"}, {{"BRAX_SPEED", "0"}}, 1, refused_speed("BRAX_SPEED", "0")},
        {{}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", ""}}, 1, refused("BRAX_SHOT_T", "")},
        {{}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "5abc"}}, 1, refused("BRAX_SHOT_T", "5abc")},
        {{}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0x10"}}, 1, refused("BRAX_SHOT_T", "0x10")},
        // the mission is checked in snapshot runs too
        {{"--mission", "99"}, shot, 1, refused_mission("99")},
    };
    for (const CliCase& c : cases) {
        const RunResult r = run(c.args, c.env);
        std::string cmd;
        for (auto& e : c.env) cmd += e.first + "=" + e.second + " ";
        for (auto& a : c.args) cmd += "'" + a + "' ";
        SCOPED_TRACE(cmd);
        EXPECT_EQ(r.status, c.status);
        // Even the cases that name a snapshot in the environment must end before an image is made.
        EXPECT_FALSE(file_exists(path("shot_0001.png")));
        EXPECT_FALSE(file_exists(path("savegame.brax")));
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("Usage: rustmire [options]\n", 0), 0u) << r.out;
            continue;
        }
        EXPECT_EQ(r.out, "");
        // The first line is compared in full. A refused value stops there, while an error in the
        // form of the command line goes on with the usage.
        const auto e = lines_of(r.err);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e[0], c.err);
        if (c.status == 1) {
            EXPECT_EQ(e.size(), 1u) << r.err;
        } else {
            // The usage follows: every option and variable on a line of its own.
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e[1], "Usage: rustmire [options]");
            // "BRAX_SHOT " carries a blank at its end on purpose: without it the line for
            // BRAX_SHOT_T would match as well and the count would be 2. The two blanks put before
            // each name restrict the match to the list entries, so a name mentioned inside a
            // description does not count.
            for (const char* name : {"--mission", "--faction", "--speed", "--headless", "--auto", "--load", "--easy",
                                     "--help", "BRAX_SHOT ", "BRAX_SHOT_T", "BRAX_SPEED"}) {
                int n = 0;
                for (auto& l : e)
                    if (l.rfind(std::string("  ") + name, 0) == 0) n++;
                EXPECT_EQ(n, 1) << name << "\n" << r.err;
            }
        }
    }
    // --help shows the same usage text that follows an error.
    const RunResult help = run({"--help"}), bad = run({"--bogus"});
    // Joins the two outputs to show that the text on standard output after --help is, byte for
    // byte, the one on standard error after a mistake.
    EXPECT_EQ("Unknown option '--bogus'\n" + help.out, bad.err);
}

// The video driver SDL picks by itself, without DISPLAY and without a driver asked for.
std::string driver_without_display() {
    // The trial runs in a forked child, so the removed variables and the started SDL do not affect
    // the test process; the name comes back through the pipe. The result is empty if the pipe
    // cannot be made or SDL finds no driver.
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SDL_Quit();  // a driver the test process may have started does not count
        for (const char* v : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
        const int null = open("/dev/null", O_WRONLY);
        // Keeps SDL's complaints about drivers it cannot start out of the test log.
        if (null >= 0) dup2(null, 2);
        const char* d = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? SDL_GetCurrentVideoDriver() : "";
        // Writing zero bytes for an empty name returns 0 and is not a failure; the parent then
        // just reads the end of the pipe.
        if (write(fds[1], d ? d : "", strlen(d ? d : "")) < 0) _exit(1);
        _exit(0);
    }
    // The parent has to give up its own writing end. While any copy of it is open, read() waits
    // for more and does not report the end.
    close(fds[1]);
    std::string name;
    char buf[64];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) name.append(buf, (size_t)n);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return name;
}

TEST_F(MainTest, InteractiveRunWithoutDisplayIsRefused) {
    const std::string driver = driver_without_display();
    // The refusal can be expected only where SDL is left with a driver that shows nothing. On
    // other machines the game may really open there, so the test does not apply.
    if (driver != "offscreen" && driver != "dummy")
        GTEST_SKIP() << "without DISPLAY this machine still opens the video driver '" << driver << "'";
    // The variables must be removed and not just left out, since exec_child sets the offscreen
    // driver as its default and passes on the DISPLAY of the tester.
    const Env no_display = {{"SDL_VIDEODRIVER", kUnset}, {"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}};
    make_save("a.brax", 1, FACTION_TARNITE);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--mission", "2"}, {"--load", "a.brax"}}) {
        const RunResult r = run_interactive(args, "", no_display);
        EXPECT_EQ(r.status, 1);
        const auto e = lines_of(r.err);
        ASSERT_FALSE(e.empty());
        // SDL may complain about the drivers it tried first; the program's own line comes last.
        EXPECT_EQ(e.back(), "No display: set DISPLAY, or run with --headless N or BRAX_SHOT=1");
        // The refusal comes before the start line and before the load, so the three starts all
        // leave standard output empty and no save behind.
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(file_exists(path("savegame.brax")));
    }
    // A display that is named but not there is named in the line.
    Env absent = no_display;
    absent.push_back({"DISPLAY", ":987"});
    // SDL's try of that display leaves a D-Bus allocation behind, which the
    // leak checker of a sanitizer build would add to the output.
    const char* asan = getenv("ASAN_OPTIONS");
    // Added after the options already there, so those stay in force. Without any, the value begins
    // with the colon.
    absent.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
    const RunResult a = run_interactive({}, "", absent);
    EXPECT_EQ(a.status, 1);
    const auto ea = lines_of(a.err);
    ASSERT_FALSE(ea.empty());
    EXPECT_EQ(ea.back(), "No display: cannot open DISPLAY=:987; run with --headless N or BRAX_SHOT=1");
    EXPECT_EQ(a.out, "");
    // The unattended modes need no display.
    const RunResult h = run({"--load", "a.brax", "--headless", "0"}, no_display);
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_NE(h.out.find("Simulation complete"), std::string::npos);
    // The same missing display as above, with the snapshot variables added: the image has to be
    // written all the same.
    const Env shot = {{"SDL_VIDEODRIVER", kUnset}, {"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset},
                      {"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}};
    const RunResult s = run({}, shot);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(file_exists(path("shot_0001.png")));
}

// ---------------------------------------------------------------- files

struct LoadFault {
    // One way in which a file given to --load cannot be used. `make` gets the full path and puts
    // the fault there, and `reason` is the end of the expected message.
    const char* name;
    std::function<void(const std::string& file)> make;
    const char* reason;
};

TEST_F(MainTest, FailedLoadEndsTheRunAndKeepsTheSave) {
    // The reasons fall into three groups: the system's own error text, "not a saved game" for
    // ordinary files with the wrong content, and "not a regular file" for things that must not be
    // read at all.
    const LoadFault faults[] = {
        {"missing", [](const std::string&) {}, "No such file or directory"},
        {"directory", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0755), 0); }, "Is a directory"},
        {"empty", [](const std::string& f) { std::ofstream(f, std::ios::binary); }, "not a saved game"},
        {"foreign", [](const std::string& f) { std::ofstream(f, std::ios::binary) << "GIF89a and more"; },
         "not a saved game"},
        // A FIFO with no writer must not block the run.
        {"fifo", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
        {"device", [](const std::string& f) { ASSERT_EQ(symlink("/dev/null", f.c_str()), 0); },
         "not a regular file"},
    };
    const std::string real_save = "the player's real save";
    for (const LoadFault& fault : faults) {
        for (bool headless : {false, true}) {
            SCOPED_TRACE(std::string(fault.name) + (headless ? " headless" : " interactive"));
            const std::string file = std::string("load_") + fault.name + ".brax";
            // Every fault is built twice, once per mode; mkdir, mkfifo and symlink would fail on
            // what the first pass left.
            std::system(("rm -rf '" + path(file) + "'").c_str());
            fault.make(path(file));
            // The temporary stream is destroyed at the end of the statement, so the file is
            // complete before the program starts.
            std::ofstream(path("savegame.brax"), std::ios::binary) << real_save;
            std::vector<std::string> args = {"--load", file};
            if (headless) args = {"--headless", "1", "--load", file};
            // Closing the window is what used to write the fresh match over the save.
            const RunResult r = headless ? run(args) : run_interactive(args, "Mission 0");
            EXPECT_EQ(r.status, 1);
            // The whole of standard error is compared, so the message has to be the only one. It
            // names the file as it was given on the command line, not with its full path.
            EXPECT_EQ(r.err, "Could not load " + file + ": " + fault.reason + "\n");
            EXPECT_EQ(r.out.find("choose a mission"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Headless simulation"), std::string::npos) << r.out;
            EXPECT_EQ(slurp(path("savegame.brax")), real_save);
            EXPECT_FALSE(file_exists(path("savegame.brax.tmp")));
            EXPECT_FALSE(file_exists(path("progress.brax")));
        }
    }
}

TEST_F(MainTest, ClosingAWonMatchKeepsTheLastSave) {
    // Waiting for the unlock message makes sure that the window is closed after the win. Closed
    // earlier, the match would still be under way and would rightly be saved.
    make_save("win.brax", 2, FACTION_TARNITE, ready_to_win);
    const std::string last = "the last real save";
    std::ofstream(path("savegame.brax"), std::ios::binary) << last;
    const RunResult r = run_interactive({"--load", "win.brax"}, "Unlocked next mission");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Game saved"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(path("savegame.brax")), last);
}

// Makes the working directory `sub` one where saving fails; returns the reason
// the program must give, or "" when this machine offers no such fault.
using SaveFault = std::function<std::string(const std::string& sub)>;

TEST_F(MainTest, SaveOnQuitThatFailsIsReported) {
    const std::string earlier = "an earlier save";
    // Like the faults for the progress file, but `make` returns the expected reason, and an empty
    // one skips the case.
    const struct {
        const char* name;
        SaveFault make;
    } faults[] = {
        {"read-only directory",
         [&](const std::string& sub) -> std::string {
             std::ofstream(sub + "/savegame.brax", std::ios::binary) << earlier;
             if (chmod(sub.c_str(), 0555) != 0) return "";
             const std::string probe = sub + "/probe";
             // Creating a file is the real question, as a privileged process may do so despite the
             // mode. In that case the directory is made writable again and the fault is reported
             // as not available.
             const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
             if (fd < 0) return "cannot write to directory .: Permission denied";
             // Privileged: the directory does not stop writes; the size limit below stands in.
             close(fd);
             unlink(probe.c_str());
             chmod(sub.c_str(), 0755);
             return "";
         }},
        // Fails part way through the file, as a full disk does.
        {"file too large",
         [&](const std::string& sub) -> std::string {
             // Only the earlier save is prepared here. The fault itself is the size limit, which
             // the loop below sets up when it sees this reason.
             std::ofstream(sub + "/savegame.brax", std::ios::binary) << earlier;
             return "File too large";
         }},
        {"save is a directory",
         [&](const std::string& sub) -> std::string {
             return mkdir((sub + "/savegame.brax").c_str(), 0755) == 0 ? "Is a directory" : "";
         }},
    };
    make_save("a.brax", 1, FACTION_TARNITE);
    std::string skipped;
    int n = 0;
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        workdir = "run_" + std::to_string(n++);
        ASSERT_EQ(mkdir(path(workdir).c_str(), 0755), 0);
        const std::string reason = fault.make(path(workdir));
        if (reason.empty()) {
            chmod(path(workdir).c_str(), 0755);
            skipped += std::string(" ") + fault.name;
            continue;
        }
        // In force from before the program starts until it has ended, and lifted at once
        // afterwards so that it does not bind the test's own writes. It comes after make_save and
        // the earlier save, which are written without it.
        std::unique_ptr<FileSizeLimit> limit(reason == "File too large" ? new FileSizeLimit(4096) : nullptr);
        const RunResult r = run_interactive({"--load", path("a.brax")});
        limit.reset();
        chmod(path(workdir).c_str(), 0755);
        // The match was not kept: the run does not end as a success.
        EXPECT_EQ(r.status, 1);
        // A lost match makes the run fail, unlike an unlock that cannot be stored, after which the
        // program still ends with 0.
        EXPECT_EQ(r.err, "Could not save savegame.brax: " + reason + "\n");
        EXPECT_EQ(r.out.find("Game saved"), std::string::npos) << r.out;
        // In the directory case there is no earlier content to compare; the listing below shows
        // that the entry is still there.
        if (reason != "Is a directory") {
            EXPECT_EQ(slurp(path(workdir + "/savegame.brax")), earlier);
        }
        EXPECT_EQ(dir_entries(path(workdir)), std::vector<std::string>{"savegame.brax"}) << "temporary file left";
    }
    workdir.clear();
    if (!skipped.empty()) std::cout << "[ NOTE     ] this machine cannot make:" << skipped << "\n";
}

// ---------------------------------------------------------------- files that are not files

// Runs the program while a watchdog stands ready to free it from a wait on
// `fifo` after 30 s; *waited says whether it had to.
RunResult run_beside_fifo(const std::string& fifo, const std::function<RunResult()>& run, bool* waited) {
    // Set up before the run starts and alive until after it, so the whole run is covered. The
    // verdict is read while the watchdog still exists. If it had to step in, the run still ends
    // and the test fails with a clear message and does not hang.
    FifoWatchdog watch(fifo, 30.0);
    RunResult r = run();
    *waited = watch.fired();
    return r;
}

// A FIFO, a directory or a device named progress.brax is a damaged progress
// file: a warning, one unlocked mission, and no wait for a writer.
TEST_F(MainTest, ProgressFileThatIsNoFileIsIgnoredWithAWarning) {
    // /dev/zero has no end, so a program that read it as it reads a file would not finish. The
    // FIFO stands for a wait at opening, and the directory for something that cannot be read as a
    // file.
    const struct {
        const char* name;
        void (*make)(const std::string&);
    } kinds[] = {
        {"fifo", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
        {"directory", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0755), 0); }},
        {"device", [](const std::string& f) { ASSERT_EQ(symlink("/dev/zero", f.c_str()), 0); }},
    };
    const RunResult plain = run({"--headless", "1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const auto& k : kinds) {
        const std::string progress = path("progress.brax");
        std::system(("rm -rf '" + progress + "'").c_str());
        k.make(progress);
        // Both modes that need no window read the progress file as well. The text of the warning
        // must be the same for all three kinds.
        for (const char* mode : {"headless", "snapshot"}) {
            SCOPED_TRACE(std::string(k.name) + " " + mode);
            const bool shot = std::string(mode) == "snapshot";
            bool waited = false;
            const RunResult r = run_beside_fifo(
                progress,
                [&] {
                    return shot ? run({"--mission", "1"}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}})
                                : run({"--headless", "1"});
                },
                &waited);
            EXPECT_FALSE(waited) << "waited for a writer";
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "Ignoring progress.brax: not a regular file\n");
            if (shot) {
                EXPECT_NE(r.out.find("[brax] snapshot -> shot_0001.png\n"), std::string::npos) << r.out;
            } else {
                // Apart from the warning, the run must not differ from one without a progress
                // file.
                EXPECT_EQ(r.out, plain.out);
            }
        }
    }
    // The interactive menu offers the first mission only.
    std::system(("rm -rf '" + path("progress.brax") + "'").c_str());
    ASSERT_EQ(mkfifo(path("progress.brax").c_str(), 0644), 0);
    bool waited = false;
    const RunResult r = run_beside_fifo(path("progress.brax"), [&] { return run_interactive({}); }, &waited);
    EXPECT_FALSE(waited) << "waited for a writer";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Ignoring progress.brax: not a regular file\n");
}

// A FIFO named savegame.brax or shot_0001.png that nobody reads: the save on
// quit and the snapshot fail at once, each with its reason, and the FIFO stays.
TEST_F(MainTest, SaveAndSnapshotOntoAFifoFailAtOnce) {
    make_save("a.brax", 1, FACTION_TARNITE);
    // The two files the program writes at the end of a run. "No such device or address" is what
    // the system answers when a FIFO without a reader is opened for writing without waiting.
    const struct {
        const char* name;
        const char* file;
        std::function<RunResult()> run;
        int status;
        const char* err;
    } cases[] = {
        {"save on quit", "savegame.brax", [&] { return run_interactive({"--load", "a.brax"}); }, 1,
         "Could not save savegame.brax: No such device or address\n"},
        {"snapshot", "shot_0001.png",
         [&] { return run({"--mission", "1"}, {{"BRAX_SHOT", "1"}, {"BRAX_SHOT_T", "0"}}); }, 1,
         "Could not write snapshot shot_0001.png: No such device or address\n"},
    };
    // The FIFO of the first case stays in place during the second, where it plays no part, since a
    // snapshot run writes no save.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = path(c.file);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        bool waited = false;
        const RunResult r = run_beside_fifo(fifo, c.run, &waited);
        EXPECT_FALSE(waited) << "waited for a reader";
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        struct stat st;
        // Checks the entry itself: a program that wrote beside it and renamed the result over it
        // would leave a regular file here.
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
        for (const std::string& e : dir_entries(dir)) EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
    }
}

// A temporary file or directory left by a killed run does not stop the
// progress file (the save and the image: FileFaultTest).
TEST_F(MainTest, LeftoverTemporaryFileDoesNotBlockTheProgressFile) {
    make_save("win.brax", 2, FACTION_TARNITE, ready_to_win);
    // The name a killed run could have left beside the progress file. It must neither block the
    // new count nor be taken over.
    const std::string left = path("progress.brax.tmp");
    for (bool as_dir : {false, true}) {
        SCOPED_TRACE(as_dir ? "directory" : "file");
        // Clears both names, as the first pass leaves a progress file with 4 in it, with which the
        // second would unlock nothing, and a plain file where the directory has to go.
        std::system(("rm -rf '" + path("progress.brax") + "' '" + left + "'").c_str());
        if (as_dir)
            ASSERT_EQ(mkdir(left.c_str(), 0755), 0);
        else
            std::ofstream(left) << "left by a killed run";
        const RunResult r = run_interactive({"--load", "win.brax"}, "Unlocked next mission");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(slurp(path("progress.brax")), "4\n");
        struct stat st;
        // The leftover must still be there and of the same kind, a file in the first pass and a
        // directory in the second.
        EXPECT_TRUE(lstat(left.c_str(), &st) == 0 && S_ISDIR(st.st_mode) == as_dir) << "someone else's file was touched";
    }
}

}  // namespace
