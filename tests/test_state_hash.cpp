// The whole simulation state, hashed after every step, compared with hashes
// recorded from an earlier build: any change to what a step computes (fog,
// units with their paths, buildings, projectiles, particles, wrecks, the
// per-faction counters, the effects generator) shows up at the first step it
// touches.
//
// Each case runs in a fresh process (this test binary started again with
// BRAX_STATE_HASH_CASE set), because the effects and army generators are
// seeded once per process and other tests in this binary draw from them.
//
// The files in tests/data/state_hash/ were recorded with the code as it was
// before the simulation was made faster (commit 708e92a), by running
//   BRAX_STATE_HASH_RECORD=1 build/rustmire_tests --gtest_filter='StateHash.*'
// They are a guard: never re-record them to make a change pass.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "brax.h"
#include "child_util.h"
#include "hash_util.h"
#include "large_battle.h"

extern RNG g_prng;
extern int g_prng_init;

namespace {

struct HashCase {
    const char* name;
    int mission;  // -1: the large battle
    int steps;
};

const HashCase kCases[] = {
    {"mission_0", 0, 400},  {"mission_3", 3, 400},   {"mission_5", 5, 400},
    {"mission_9", 9, 400},  {"mission_12", 12, 400}, {"large_battle", -1, 45},
};

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

// FNV-1a over values fed one by one, so padding and pointers never enter.
struct Hasher : Fnv1a {
    void i32(int32_t v) { bytes(&v, sizeof v); }
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    void f32(float v) {
        uint32_t b;
        memcpy(&b, &v, sizeof b);
        bytes(&b, sizeof b);
    }
};

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void hash_unit(Hasher& H, const Unit& u) {
    H.i32(u.id);
    H.i32(u.type);
    H.i32(u.faction);
    H.f32(u.x);
    H.f32(u.y);
    H.f32(u.hp);
    H.f32(u.max_hp);
    H.f32(u.attack);
    H.f32(u.defense);
    H.f32(u.speed);
    H.f32(u.range);
    H.f32(u.sight);
    H.f32(u.heading);
    H.i32(u.state);
    H.i32(u.order);
    H.i32(u.target_unit);
    H.i32(u.target_bld);
    H.f32(u.dest_x);
    H.f32(u.dest_y);
    H.i32(u.path.len);
    const int len = clampi(u.path.len, 0, PATH_MAX_NODES);
    for (int k = 0; k < len; k++) {
        H.i32(u.path.nodes[k].tx);
        H.i32(u.path.nodes[k].ty);
    }
    H.i32(u.path_idx);
    H.f32(u.atk_cd);
    H.f32(u.cargo);
    H.i32(u.selected);
    H.i32(u.dead);
    H.f32(u.anim);
    H.f32(u.repath_timer);
    H.i32(u.hold);
    H.i32(u.reserved);
    H.i32(u.ability);
    H.f32(u.ability_cd);
    H.i32(u.sieged);
    H.f32(u.reload_mul);
}

void hash_building(Hasher& H, const Building& b) {
    H.i32(b.id);
    H.i32(b.type);
    H.i32(b.faction);
    H.i32(b.tx);
    H.i32(b.ty);
    H.i32(b.w);
    H.i32(b.h);
    H.f32(b.hp);
    H.f32(b.max_hp);
    H.f32(b.build);
    H.i32(b.producing);
    H.f32(b.prod_timer);
    H.f32(b.prod_total);
    H.i32(b.queue_len);
    const int len = clampi(b.queue_len, 0, MAX_QUEUE);
    for (int k = 0; k < len; k++) H.i32(b.queue[k]);
    H.f32(b.rally_x);
    H.f32(b.rally_y);
    H.i32(b.selected);
    H.i32(b.dead);
    H.f32(b.atk_cd);
}

void hash_bullet(Hasher& H, const Bullet& b) {
    for (float v : {b.x, b.y, b.tx, b.ty, b.ox, b.oy, b.arc, b.prog, b.speed, b.damage}) H.f32(v);
    H.i32(b.faction);
    H.i32(b.target_unit);
    H.i32(b.target_bld);
    H.f32(b.life);
    H.i32(b.kind);
}

void hash_particle(Hasher& H, const Particle& p) {
    for (float v : {p.x, p.y, p.vx, p.vy, p.life, p.max_life}) H.f32(v);
    H.bytes(&p.r, 1);
    H.bytes(&p.g, 1);
    H.bytes(&p.b, 1);
    H.i32(p.kind);
}

uint64_t hash_state(const Game* g) {
    Hasher H;
    const GameMap& m = g->map;
    H.i32(m.w);
    H.i32(m.h);
    H.i32(m.scrap_fields);
    H.i32(m.style);
    for (int f = 0; f < 4; f++) {
        H.i32(m.spawn_x[f]);
        H.i32(m.spawn_y[f]);
    }
    const int cells = m.w > 0 && m.h > 0 ? m.w * m.h : 0;
    if (m.tiles) H.bytes(m.tiles, sizeof(Tile) * (size_t)cells);  // packed: no padding
    if (m.fog) H.bytes(m.fog, (size_t)cells);

    H.i32(g->unit_count);
    H.i32(g->unit_next_id);
    for (int i = 0; i < clampi(g->unit_count, 0, MAX_UNITS); i++) hash_unit(H, g->units[i]);
    H.i32(g->bld_count);
    H.i32(g->bld_next_id);
    for (int i = 0; i < clampi(g->bld_count, 0, MAX_BUILDINGS); i++) hash_building(H, g->buildings[i]);
    H.i32(g->bullet_count);
    for (int i = 0; i < clampi(g->bullet_count, 0, MAX_BULLETS); i++) hash_bullet(H, g->bullets[i]);
    H.i32(g->particle_count);
    for (int i = 0; i < clampi(g->particle_count, 0, MAX_PARTICLES); i++) hash_particle(H, g->particles[i]);
    H.i32(g->wreck_count);
    H.i32(g->wreck_head);
    if (g->wrecks)
        for (int i = 0; i < MAX_WRECKS; i++) {
            const Wreck& w = g->wrecks[i];
            H.f32(w.x);
            H.f32(w.y);
            H.i32(w.type);
            H.i32(w.faction);
            H.f32(w.heading);
        }

    for (int f = 0; f < 4; f++) {
        H.i32(g->scrap[f]);
        H.i32(g->power[f]);
        H.i32(g->pop[f]);
        H.i32(g->pop_cap[f]);
        for (int k = 0; k < RES_COUNT; k++) H.i32(g->research[f][k]);
        H.i32(g->research_labs[f]);
        H.i32(g->research_topic[f]);
        H.f32(g->research_progress[f]);
        H.f32(g->ai_wave[f]);
    }
    H.i32(g->sel_count);
    for (int i = 0; i < clampi(g->sel_count, 0, MAX_SELECTION); i++) H.i32(g->selection[i]);
    H.f32(g->cam.x);
    H.f32(g->cam.y);
    H.i32(g->cam.shake);
    H.i32(g->state);
    H.i32(g->winner);
    H.f32(g->time);
    H.f32(g->ai_timer);
    H.i32(g->frames);
    H.i32(g->log_count);
    H.i32(g->log_head);
    for (int i = 0; i < LOG_LINES; i++) H.bytes(g->log[i], strnlen(g->log[i], LOG_LINE_LEN));
    // The army generator is private to the opponent; its draws show in the factory queues.
    H.u64(g_prng.s[0]);
    H.u64(g_prng.s[1]);
    H.i32(g_prng_init);
    return H.h;
}

// Runs one case from a fresh match and returns the hash after every step.
std::vector<uint64_t> run_case(const HashCase& c) {
    g_headless = 1;
    g_auto = c.mission >= 0 ? 1 : 0;
    std::unique_ptr<Game> g(new Game);
    engine_init(g.get());
    if (c.mission >= 0)
        engine_setup_match(g.get(), c.mission);
    else
        large_battle_setup(g.get(), LARGE_BATTLE_UNITS);
    std::vector<uint64_t> out;
    out.push_back(hash_state(g.get()));
    for (int s = 0; s < c.steps; s++) {
        engine_update(g.get(), 1.0f / 30.0f);
        out.push_back(hash_state(g.get()));
    }
    engine_shutdown(g.get());
    return out;
}

// In the child process: runs the case named in the environment, writes its
// hashes to the named file and leaves before any test runs.
class ChildRun : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = getenv("BRAX_STATE_HASH_CASE");
        const char* path = getenv("BRAX_STATE_HASH_OUT");
        if (!name || !path) return;
        for (const HashCase& c : kCases) {
            if (strcmp(c.name, name) != 0) continue;
            // The set-up logs to stdout; keep the child's output out of the parent's.
            if (!freopen("/dev/null", "w", stdout)) _exit(3);
            const std::vector<uint64_t> h = run_case(c);
            FILE* f = fopen(path, "w");
            if (!f) _exit(4);
            for (uint64_t v : h) fprintf(f, "%016" PRIx64 "\n", v);
            _exit(fclose(f) == 0 ? 0 : 5);
        }
        _exit(2);
    }
};
const ::testing::Environment* const kChild = ::testing::AddGlobalTestEnvironment(new ChildRun);

std::string data_path(const HashCase& c) {
    return std::string(BRAX_TEST_DATA_DIR) + "/state_hash/" + c.name + ".txt";
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> v;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) v.push_back(l);
    return v;
}

// Starts this binary again for one case; returns its hashes as hex lines.
std::vector<std::string> run_child(const HashCase& c) {
    char dir[] = "/tmp/brax_state_hash_XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    const std::string out = std::string(dir) + "/hashes.txt";
    // The child runs no test: the environment leaves first.
    const int status =
        run_this_binary({std::string("BRAX_STATE_HASH_CASE=") + c.name, "BRAX_STATE_HASH_OUT=" + out},
                        "BRAX_STATE_HASH_", std::string("Cases/StateHash.EveryStepMatchesRecording/") + c.name);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child run of " << c.name << " failed: " << status;
    std::vector<std::string> lines = read_lines(out);
    unlink(out.c_str());
    rmdir(dir);
    return lines;
}

}  // namespace

class StateHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(StateHash, EveryStepMatchesRecording) {
    const HashCase& c = GetParam();
    const std::vector<std::string> got = run_child(c);
    ASSERT_EQ(got.size(), (size_t)c.steps + 1) << "child run of " << c.name << " gave no full record";
    if (getenv("BRAX_STATE_HASH_RECORD")) {
        std::ofstream o(data_path(c));
        for (const std::string& l : got) o << l << "\n";
        ASSERT_TRUE(o.good()) << "could not write " << data_path(c);
        return;
    }
    const std::vector<std::string> want = read_lines(data_path(c));
    ASSERT_EQ(want.size(), got.size()) << "recording " << data_path(c) << " missing or of another length";
    for (size_t s = 0; s < want.size(); s++)
        ASSERT_EQ(want[s], got[s]) << c.name << ": state differs after step " << s << " (0 = after set-up)";
}

INSTANTIATE_TEST_SUITE_P(Cases, StateHash, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HashCase>& i) { return std::string(i.param.name); });
