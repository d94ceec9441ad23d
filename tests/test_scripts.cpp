// The set-up scripts, run on a copy of themselves with stand-ins for dpkg-query,
// id, apt-get and the build tools on the PATH: the one package check that
// ./play and ./test share, and ./play running the game where the user is.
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
        for (const char* d : {"/repo", "/repo/scripts", "/bin", "/user"}) ASSERT_EQ(mkdir((dir + d).c_str(), 0755), 0);
        for (const char* f : {"play", "test", "scripts/packages.sh"}) {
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

TEST_F(ScriptTest, BothScriptsShareTheCheck) {
    const Result play = sh(dir + "/repo/play", dir + "/user", "INSTALLED= FAKE_UID=1000");
    const Result test = sh(dir + "/repo/test", dir + "/user", "INSTALLED= FAKE_UID=1000");
    EXPECT_EQ(play.status, 1);
    EXPECT_EQ(test.status, 1);
    // ./test needs everything ./play needs, and more.
    const auto p = lines_of(play.err), t = lines_of(test.err);
    ASSERT_EQ(p.size(), 3u) << play.err;
    ASSERT_EQ(t.size(), 3u) << test.err;
    EXPECT_EQ(p[1], t[1]);
    const std::string cmd = "  sudo apt-get update && sudo apt-get install -y ";
    ASSERT_EQ(p[2].rfind(cmd, 0), 0u);
    ASSERT_EQ(t[2].rfind(cmd, 0), 0u);
    std::istringstream words(p[2].substr(cmd.size()));
    std::string w;
    while (words >> w) EXPECT_NE((t[2] + " ").find(" " + w + " "), std::string::npos) << w;
    EXPECT_GT(t[2].size(), p[2].size());
}

TEST_F(ScriptTest, PlayRunsTheGameWhereTheUserIsWithItsOutputAlone) {
    const std::string all = "g++ cmake ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev zlib1g-dev fonts-dejavu-core";
    const Result r = sh(dir + "/repo/play --load my.brax --headless 60", dir + "/user",
                        "INSTALLED='" + all + "' FAKE_UID=1000");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "game in " + dir + "/user: --load my.brax --headless 60\n");
    EXPECT_NE(r.err.find("ninja: no work to do."), std::string::npos) << r.err;
    struct stat st;
    EXPECT_EQ(stat((dir + "/repo/build-play/rustmire").c_str(), &st), 0) << "built beside the script";
}

}  // namespace
