// Headless runs with the computer on both sides, compared line by line with
// recorded output: any change to the simulation's results shows up here.
//
// The recordings in tests/data/golden were made by this test itself, run with
// BRAX_RECORD_GOLDEN=1 (each case writes the output of the command in
// run_headless to its file). They change only when new output is asked for on
// purpose; a missing or differing recording is a failure, never a new truth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "file_util.h"

namespace {

struct GoldenCase {
    int mission;
    int seconds;
};

const GoldenCase kCases[] = {{0, 300}, {2, 240}, {4, 360}, {7, 240}, {11, 180}};

std::string golden_path(const GoldenCase& c) {
    return std::string(BRAX_TEST_DATA_DIR) + "/golden/mission_" + std::to_string(c.mission) + ".txt";
}

// Runs the program in a fresh temporary directory and returns its standard output.
std::string run_headless(const GoldenCase& c, int* status) {
    char dir[] = "/tmp/brax_golden_XXXXXX";
    if (!mkdtemp(dir)) return "";
    std::string cmd = std::string("cd ") + dir + " && env -u BRAX_SHOT -u BRAX_SPEED -u BRAX_SHOT_T " +
                      BRAX_BINARY + " --headless " + std::to_string(c.seconds) + " --auto --mission " +
                      std::to_string(c.mission) + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        *status = pclose(p);
    }
    std::string rm = std::string("rm -rf ") + dir;
    if (std::system(rm.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    return out;
}

// Recording only when asked for in so many words, not by any stray value.
bool recording_asked() {
    const char* v = std::getenv("BRAX_RECORD_GOLDEN");
    return v && std::string(v) == "1";
}

}  // namespace

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, HeadlessOutputMatchesRecording) {
    const GoldenCase& c = GetParam();
    int status = -1;
    std::string out = run_headless(c, &status);
    ASSERT_EQ(status, 0);
    if (recording_asked()) {
        std::ofstream rec(golden_path(c), std::ios::binary);
        rec << out;
        rec.close();
        ASSERT_TRUE(rec.good()) << "could not record " << golden_path(c);
    }
    std::ifstream f(golden_path(c), std::ios::binary);
    ASSERT_TRUE(f.good()) << "missing recording " << golden_path(c)
                          << " (record on purpose with BRAX_RECORD_GOLDEN=1)";
    std::stringstream want;
    want << f.rdbuf();
    std::vector<std::string> a = lines_of(out), b = lines_of(want.str());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
    EXPECT_EQ(a.size(), b.size());
}

TEST_P(Golden, SameCommandGivesIdenticalBytes) {
    const GoldenCase& c = GetParam();
    int s1 = -1, s2 = -1;
    std::string a = run_headless(c, &s1);
    std::string b = run_headless(c, &s2);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(Missions, Golden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& i) {
                             return "mission" + std::to_string(i.param.mission);
                         });
