// The set-up scripts, run on a copy of themselves with stand-ins for dpkg-query,
// id, apt-get and the build tools on the PATH: the one package check that
// ./play, ./test and .ci/run share, each asking for what it uses, and ./play
// running the game where the user is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"

namespace {

const std::string kSource = std::string(BRAX_TEST_DATA_DIR) + "/../..";
// What the game needs to build and run.
const std::string kPlayPackages =
    "g++ cmake ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev zlib1g-dev fonts-dejavu-core";

void put(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

struct Result {
    int status = -1;
    std::string out, err;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brax_scripts_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* d : {"/repo", "/repo/scripts", "/repo/.ci", "/bin", "/user"})
            ASSERT_EQ(mkdir((dir + d).c_str(), 0755), 0);
        for (const char* f : {"play", "test", "scripts/packages.sh", ".ci/run"}) {
            const std::string text = slurp(kSource + "/" + f);
            ASSERT_FALSE(text.empty()) << f;
            put(dir + "/repo/" + f, text, 0755);
        }
        // Stand-ins. dpkg-query knows the packages listed in $INSTALLED; apt-get
        // logs its arguments and fails on the step named in $APT_FAILS.
        stub("dpkg-query", R"(for p; do :; done
case " $INSTALLED " in *" $p "*) printf 'install ok installed';; *) exit 1;; esac)");
        stub("id", R"(echo "$FAKE_UID")");
        stub("apt-get", R"(echo "apt-get $*" >> "$LOG"; echo "apt-get output for $1"
[ "$1" = "$APT_FAILS" ] && exit 100; exit 0)");
        // The build: configuring is silent, building says what ninja says and
        // leaves a game that reports where it runs.
        stub("cmake", R"(if [ "$1" = "--build" ]; then
  echo "ninja: no work to do."
  printf '#!/bin/sh\necho "game in $(pwd): $*"\n' > "$2/rustmire"; chmod +x "$2/rustmire"
else
  for a; do case "$a" in -B) next=1;; *) [ -n "${next:-}" ] && mkdir -p "$a" && next=;; esac; done
  echo "-- Configuring done"
fi)");
        stub("ctest", R"(echo "ctest ran")");
    }
    void TearDown() override {
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    void stub(const std::string& name, const std::string& body) {
        put(dir + "/bin/" + name, "#!/bin/sh\n" + body + "\n", 0755);
    }

    // Runs a shell command line in `cwd` with the stand-ins first on the PATH.
    Result sh(const std::string& cmd, const std::string& cwd, const std::string& env) const {
        const std::string out = dir + "/.out", err = dir + "/.err";
        const std::string line = "cd '" + cwd + "' && env PATH='" + dir + "/bin:/usr/bin:/bin' LOG='" + dir +
                                 "/apt.log' " + env + " " + cmd + " >'" + out + "' 2>'" + err + "'";
        Result r;
        const int ws = std::system(line.c_str());
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    std::string dir;
};

TEST_F(ScriptTest, PackageCheckInstallsOrSaysWhatToRun) {
    const std::string check = "bash -c '. " + dir + "/repo/scripts/packages.sh; need_packages libfoo-dev bar; echo ready'";
    const struct {
        const char* name;
        std::string env;
        int status;
        std::vector<std::string> apt;  // the apt-get calls, in order
        std::string last_err;          // the last line on standard error; "" for none
    } cases[] = {
        {"all there", "INSTALLED='libfoo-dev bar' FAKE_UID=1000", 0, {}, ""},
        {"root installs", "INSTALLED=bar FAKE_UID=0", 0,
         {"apt-get update", "apt-get install -y --no-install-recommends libfoo-dev"}, "apt-get output for install"},
        {"update fails", "INSTALLED= FAKE_UID=0 APT_FAILS=update", 1, {"apt-get update"},
         "Could not install the packages: libfoo-dev bar"},
        {"install fails", "INSTALLED= FAKE_UID=0 APT_FAILS=install", 1,
         {"apt-get update", "apt-get install -y --no-install-recommends libfoo-dev bar"},
         "Could not install the packages: libfoo-dev bar"},
        {"not root", "INSTALLED= FAKE_UID=1000", 1, {},
         "  sudo apt-get update && sudo apt-get install -y libfoo-dev bar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/apt.log").c_str());
        const Result r = sh(check, dir + "/user", c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.status == 0 ? "ready\n" : "") << "the check writes to standard error only";
        EXPECT_EQ(lines_of(slurp(dir + "/apt.log")), c.apt);
        const auto e = lines_of(r.err);
        if (c.last_err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e.back(), c.last_err);
        }
    }
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> v;
    for (std::string w; in >> w;) v.push_back(w);
    return v;
}

// The packages named on the "sudo apt-get install" line a script prints, in order.
std::vector<std::string> packages_asked(const Result& r) {
    const auto e = lines_of(r.err);
    const std::string cmd = "  sudo apt-get update && sudo apt-get install -y ";
    if (e.size() != 3u || e[0].rfind("Missing packages: ", 0) != 0 || e[2].rfind(cmd, 0) != 0) {
        ADD_FAILURE() << "not the check's message:\n" << r.err;
        return {};
    }
    return words(e[2].substr(cmd.size()));
}

TEST_F(ScriptTest, BothScriptsShareTheCheck) {
    const Result play = sh(dir + "/repo/play", dir + "/user", "INSTALLED= FAKE_UID=1000");
    const Result test = sh(dir + "/repo/test", dir + "/user", "INSTALLED= FAKE_UID=1000");
    EXPECT_EQ(play.status, 1);
    EXPECT_EQ(test.status, 1);
    // ./test needs what ./play needs and GoogleTest; the benchmarks' and the
    // fuzz target's packages are for those who build them.
    std::vector<std::string> want = words(kPlayPackages);
    EXPECT_EQ(packages_asked(play), want);
    want.push_back("libgtest-dev");
    EXPECT_EQ(packages_asked(test), want);
}

// CI asks for what its own stages need beyond ./test, through the same check,
// before it builds anything.
TEST_F(ScriptTest, CiChecksForItsOwnPackagesFirst) {
    const std::string test_packages = kPlayPackages + " libgtest-dev";
    const struct {
        const char* name;
        std::string env;
        std::vector<std::string> apt;  // the apt-get calls, in order
        std::string last_err;
    } cases[] = {
        {"not root", "FAKE_UID=1000", {}, "  sudo apt-get update && sudo apt-get install -y clang libclang-rt-14-dev"},
        {"root, install fails", "FAKE_UID=0 APT_FAILS=install",
         {"apt-get update", "apt-get install -y --no-install-recommends clang libclang-rt-14-dev"},
         "Could not install the packages: clang libclang-rt-14-dev"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/apt.log").c_str());
        const Result r = sh(dir + "/repo/.ci/run", dir + "/user", "INSTALLED='" + test_packages + "' " + c.env);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "") << "nothing was built or run";
        EXPECT_EQ(lines_of(slurp(dir + "/apt.log")), c.apt);
        const auto e = lines_of(r.err);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back(), c.last_err);
    }
    struct stat st;
    EXPECT_NE(stat((dir + "/repo/build").c_str(), &st), 0) << "./test did not run";
}

TEST_F(ScriptTest, PlayRunsTheGameWhereTheUserIsWithItsOutputAlone) {
    const Result r = sh(dir + "/repo/play --load my.brax --headless 60", dir + "/user",
                        "INSTALLED='" + kPlayPackages + "' FAKE_UID=1000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "game in " + dir + "/user: --load my.brax --headless 60\n");
    EXPECT_NE(r.err.find("ninja: no work to do."), std::string::npos) << r.err;
    struct stat st;
    EXPECT_EQ(stat((dir + "/repo/build-play/rustmire").c_str(), &st), 0) << "built beside the script";
}

}  // namespace
