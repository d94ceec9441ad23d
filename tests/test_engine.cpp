// The game record's lifetime, the two logs, match set-up, the simulation
// step and the victory check.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "brax.h"
#include "rlimit_util.h"

namespace {

// The record comes from malloc, so it has to go back through free and not through delete.
// engine_shutdown releases what the record points to but leaves the record itself usable.
struct GameDeleter {
    void operator()(Game* g) const { std::free(g); }
};
using GamePtr = std::unique_ptr<Game, GameDeleter>;

// An uninitialised record full of junk, as main allocates it.
GamePtr junk_game() {
    Game* g = (Game*)std::malloc(sizeof(Game));
    // A non-zero pattern shows up any field that engine_init forgets, where zeroed memory would
    // hide it. The pointers in the record are garbage until engine_init has run, so nothing may
    // use them before that.
    std::memset(g, 0xA5, sizeof(Game));
    return GamePtr(g);
}

// Gives each test a fresh record that has been through engine_init. TearDown shuts the engine down
// first, and the record is freed afterwards when the fixture is destroyed.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before engine_init, which would otherwise be free to open a window.
        g_headless = 1;
        g_auto = 0;
        g = junk_game();
        engine_init(g.get());
    }
    void TearDown() override { engine_shutdown(g.get()); }

    // Sets up a mission without letting its log line reach the test output.
    void setup(int mission) {
        testing::internal::CaptureStdout();
        engine_setup_match(g.get(), mission);
        // Kept so that tests can compare the exact line the set-up printed.
        last_log = testing::internal::GetCapturedStdout();
    }

    // Appends a finished, healthy 1x1 building straight into the array, without going through
    // placement or touching the map. Returns its index, which is not its id. A non-zero dead
    // leaves a record that still takes up a slot but no longer stands.
    int add_bld(BuildingType t, Faction f, int dead = 0) {
        Building* b = &g->buildings[g->bld_count];
        std::memset(b, 0, sizeof *b);
        b->id = g->bld_next_id++;
        b->type = t;
        b->faction = f;
        b->w = 1;
        b->h = 1;
        b->max_hp = 100.0f;
        b->hp = 100.0f;
        b->build = 1.0f;
        b->dead = dead;
        return g->bld_count++;
    }

    // A playing record without a map: one Command Centre per side.
    void bare_match(int mission = 0) {
        // The mission supplies just the id and the objective. The enemy is fixed to the Gorvak
        // below, whatever the mission's own row says.
        const MissionDef* m = mission_get(mission);
        g->mission = m->id;
        g->objective = m->objective;
        g->human = FACTION_TARNITE;
        g->enemy = FACTION_GORVAK;
        g->state = GAME_PLAYING;
        g->bld_next_id = 1;
        // Appends to whatever is already there; a test that calls this in a loop has to set
        // bld_count back to 0 between rounds. With both bases standing, the victory check leaves a
        // destroy match running.
        add_bld(BT_BASE, FACTION_TARNITE);
        add_bld(BT_BASE, FACTION_GORVAK);
    }

    GamePtr g;
    std::string last_log;
};

// ---------------------------------------------------------------- lifetime

TEST_F(EngineTest, InitClearsJunkAndSetsDefaults) {
    EXPECT_EQ(g->state, GAME_MENU);
    EXPECT_EQ(g->diff, DIFF_NORMAL);
    EXPECT_EQ(g->human, FACTION_TARNITE);
    EXPECT_EQ(g->speed_mul, 1.0f);
    EXPECT_EQ(g->unlocked, 1);
    EXPECT_EQ(g->menu_sel, 0);
    EXPECT_EQ(g->unit_count, 0);
    EXPECT_EQ(g->unit_next_id, 0);
    EXPECT_EQ(g->bld_count, 0);
    EXPECT_EQ(g->bld_next_id, 0);
    EXPECT_EQ(g->bullet_count, 0);
    EXPECT_EQ(g->particle_count, 0);
    EXPECT_EQ(g->wreck_count, 0);
    EXPECT_EQ(g->log_count, 0);
    EXPECT_EQ(g->time, 0.0f);
    EXPECT_EQ(g->map.w, 0);
    EXPECT_EQ(g->map.h, 0);
    // Null pointers matter more than the zero counts: a junk value here would look like an
    // allocated map to the code that later replaces or releases it.
    EXPECT_EQ(g->map.tiles, nullptr);
    EXPECT_EQ(g->map.fog, nullptr);
    // The wrecks live in a block of their own, so clearing the record does not clear them; the
    // loop compares each entry byte for byte with a zeroed one.
    ASSERT_NE(g->wrecks, nullptr);
    const Wreck zero{};
    for (int i = 0; i < MAX_WRECKS; i++) ASSERT_EQ(std::memcmp(&g->wrecks[i], &zero, sizeof zero), 0) << i;
}

TEST_F(EngineTest, HeadlessInitOpensNoWindowOrTextures) {
    // Headless mode leaves renderer, window, unit textures and fonts null, so code that draws must
    // not run on such a record.
    EXPECT_EQ(g->ren, nullptr);
    EXPECT_EQ(g->win, nullptr);
    for (int t = 0; t < UT_COUNT; t++)
        for (int f = 0; f < 4; f++) EXPECT_EQ(g->spr.unit[t][f], nullptr);
    EXPECT_EQ(g->spr.font_small, nullptr);
    EXPECT_EQ(g->spr.font_med, nullptr);
    EXPECT_EQ(g->spr.font_big, nullptr);
}

TEST_F(EngineTest, ShutdownReleasesMapAndWrecksAndCanStartAgain) {
    setup(0);
    ASSERT_NE(g->map.tiles, nullptr);
    // The pointers must be null afterwards and not merely released. TearDown shuts the same record
    // down again once it has been restarted, and stale pointers would then be freed twice.
    engine_shutdown(g.get());
    EXPECT_EQ(g->map.tiles, nullptr);
    EXPECT_EQ(g->map.fog, nullptr);
    EXPECT_EQ(g->wrecks, nullptr);
    // A second run on the same record, as a repeated load does.
    engine_init(g.get());
    ASSERT_NE(g->wrecks, nullptr);
    EXPECT_EQ(g->state, GAME_MENU);
}

// Keeps the compiler from dropping the blocks that exhaust_memory never uses.
void* volatile g_sink;

// Uses up the address space of a death-test child so that the next allocation fails.
[[maybe_unused]] void exhaust_memory() {
    limit_address_space(16u << 20);
    // Requests each size until it fails, then halves it, from 1 MiB down to 16 bytes. The big
    // blocks use up most of the space and the small ones fill the remaining gaps. Nothing is
    // freed, so this belongs in a child process that is about to end.
    for (size_t sz = 1u << 20; sz >= 16; sz /= 2)
        for (;;) {
            void* p = std::malloc(sz);
            if (!p) break;
            g_sink = p;
        }
}

TEST(EngineInitDeathTest, WreckArrayThatCannotBeAllocatedEndsTheRun) {
#ifdef BRAX_NO_RLIMIT
    GTEST_SKIP() << "not with a sanitizer";
#else
    // The fast style forks and runs the statement directly in the child, without starting the test
    // program afresh.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The exit code tells the outcomes apart: 3 if the record itself could not be allocated, 0 if
    // engine_init came back, and 1 with the message for the expected stop. The record is allocated
    // before memory is used up, so the failure falls inside engine_init.
    EXPECT_EXIT(
        {
            g_headless = 1;
            Game* g = (Game*)std::malloc(sizeof(Game));
            if (!g) std::exit(3);
            exhaust_memory();
            engine_init(g);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^Out of memory\n$");
#endif
}

// ---------------------------------------------------------------- logs

TEST(EngineLog, WritesPrefixedLineAndFlushes) {
    testing::internal::CaptureStdout();
    // The caller's format has neither prefix nor newline; both are added by the log function.
    engine_log("%d units", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[brax] 5 units\n");
}

TEST(EngineLog, LongMessageIsCutAt511Characters) {
    // Longer than the limit on purpose. The 511 characters count the message alone, so the printed
    // line has 7 for the prefix, 511 and a newline, 519 in all.
    const std::string longmsg(700, 'x');
    testing::internal::CaptureStdout();
    engine_log("%s", longmsg.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[brax] " + std::string(511, 'x') + "\n");
}

TEST_F(EngineTest, GameLogRingKeepsNewest32) {
    for (int i = 1; i <= 40; i++) game_log(g.get(), "line %d", i);
    EXPECT_EQ(g->log_count, 32);
    EXPECT_EQ(g->log_head, 8);
    EXPECT_STREQ(g->log[7], "line 40");
    EXPECT_STREQ(g->log[8], "line 9");  // oldest
    for (int k = 0; k < 32; k++) {
        const int slot = (g->log_head - g->log_count + 32 + k) % 32;
        EXPECT_EQ(std::string(g->log[slot]), "line " + std::to_string(9 + k));
    }
}

TEST_F(EngineTest, GameLogCutsLongLinesTo95Characters) {
    const std::string longmsg(200, 'y');
    game_log(g.get(), "%s", longmsg.c_str());
    EXPECT_EQ(std::string(g->log[0]), std::string(95, 'y'));
    // A long line takes one slot; the part that is cut off does not spill into the next.
    EXPECT_EQ(g->log_count, 1);
    EXPECT_EQ(g->log_head, 1);
}

TEST_F(EngineTest, GameLogStaysInsideTheRingWhateverTheHead) {
    // Two heads outside the ring and one on its last slot, which has to wrap to 0. For -5 a plain
    // remainder is not enough, since -5 % 32 is -5 in C++ and would index before the array.
    const int heads[] = {1000, -5, 31};
    for (int h : heads) {
        g->log_head = h;
        // Also beyond the ring's size, and must come back as 32.
        g->log_count = 40;
        game_log(g.get(), "head %d", h);
        EXPECT_GE(g->log_head, 0);
        EXPECT_LT(g->log_head, 32);
        EXPECT_EQ(g->log_count, 32);
        // The newest line is in the slot just before the head, whatever the head was corrected to.
        EXPECT_EQ(std::string(g->log[(g->log_head + 31) % 32]), "head " + std::to_string(h));
    }
}

// ---------------------------------------------------------------- match set-up

struct MissionCase {
    // The id handed to the set-up, which may lie outside the table; the log text carries the id
    // that was really used.
    int mission;
    // Without the "[brax] " prefix and the newline, which the test adds.
    const char* log;
    int objective;
    Faction enemy;
    Difficulty diff;
};

const MissionCase kMissions[] = {
    {0, "Mission 0 'First Strike': Tarnites vs Gorvak (Normal)", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL},
    {1, "Mission 1 'Hold the Line': Tarnites vs Gorvak (Normal)", OBJ_SURVIVE, FACTION_GORVAK, DIFF_NORMAL},
    {2, "Mission 2 'Scrap Rush': Tarnites vs Gorvak (Normal)", OBJ_GATHER, FACTION_GORVAK, DIFF_NORMAL},
    {3, "Mission 3 'Hardened Nest': Tarnites vs Gorvak (Hard)", OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD},
    {4, "Mission 4 'Rogue Machines': Tarnites vs Cogline (Normal)", OBJ_DESTROY, FACTION_COGLINE, DIFF_NORMAL},
    {5, "Mission 5 'Doublefang': Tarnites vs Gorvak (Hard)", OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD},
    {6, "Mission 6 'Scorched Earth': Tarnites vs Cogline (Hard)", OBJ_GATHER, FACTION_COGLINE, DIFF_HARD},
    {7, "Mission 7 'Last Stand': Tarnites vs Gorvak (Hard)", OBJ_SURVIVE, FACTION_GORVAK, DIFF_HARD},
    {8, "Mission 8 'Deep Recon': Tarnites vs Gorvak (Normal)", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL},
    {9, "Mission 9 'Machine Purge': Tarnites vs Cogline (Hard)", OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD},
    {10, "Mission 10 'Broken Alliance': Tarnites vs Cogline (Hard)", OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD},
    {11, "Mission 11 'Final Approach': Tarnites vs Gorvak (Hard)", OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD},
    {12, "Mission 12 'Dreadmoor': Tarnites vs Cogline (Hard)", OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD},
    // Ids outside the table set up the first mission.
    {-1, "Mission 0 'First Strike': Tarnites vs Gorvak (Normal)", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL},
    {13, "Mission 0 'First Strike': Tarnites vs Gorvak (Normal)", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL},
    {2147483647, "Mission 0 'First Strike': Tarnites vs Gorvak (Normal)", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL},
};

// Combines the fixture with a table row, so each mission runs on its own freshly initialised
// record.
class EngineSetupMission : public EngineTest, public ::testing::WithParamInterface<MissionCase> {};

TEST_P(EngineSetupMission, LogLineFactionsObjectiveAndEconomy) {
    const MissionCase& c = GetParam();
    setup(c.mission);
    EXPECT_EQ(last_log, std::string("[brax] ") + c.log + "\n");
    // Mirrors the fallback of mission_get: ids 1 to 12 stand for themselves and the rest become 0,
    // so 13 and -1 both expect mission 0.
    const int id = (c.mission >= 1 && c.mission <= 12) ? c.mission : 0;
    EXPECT_EQ(g->mission, id);
    EXPECT_EQ(g->objective, c.objective);
    EXPECT_EQ(g->enemy, c.enemy);
    EXPECT_EQ(g->human, FACTION_TARNITE);
    EXPECT_EQ(g->diff, c.diff);
    EXPECT_EQ(g->state, GAME_PLAYING);
    EXPECT_EQ(g->map.style, mission_get(id)->style);
    for (int f = 1; f <= 3; f++) {
        // All three playable sides get the starting scrap, even the one that takes no part in the
        // match.
        EXPECT_EQ(g->scrap[f], 1500) << f;
        // No research is marked by -1, because 0 is already the first research kind.
        EXPECT_EQ(g->research_topic[f], -1) << f;
    }
    EXPECT_EQ(g->ai_timer, 5.0f);
    EXPECT_EQ(g->time, 0.0f);
    EXPECT_EQ(g->frames, 0);
    EXPECT_EQ(g->winner, 0);
    // place_start gives a side 4 buildings and 8 units, so two sides account for 8 and 16. The
    // strict comparison demands that the set-up adds more than the two starts.
    EXPECT_GT(g->bld_count, 8);
    EXPECT_GT(g->unit_count, 16);
    EXPECT_EQ(g->wreck_count, 22);
    // Both sides have a Command Centre, so the match is not decided at once.
    engine_check_win(g.get());
    EXPECT_EQ(g->state, GAME_PLAYING);
}

INSTANTIATE_TEST_SUITE_P(EngineAllMissions, EngineSetupMission, ::testing::ValuesIn(kMissions));

// Here log is the complete printed line, with prefix and newline, unlike the one in MissionCase.
struct EnemyCase {
    Faction human;
    int mission;
    Faction enemy;
    const char* log;
};

// The mission's own enemy is used unless it is the player's faction. A Gorvak player in mission 0
// meets the Tarnites, and so does a Cogline player in mission 4, while a Cogline player in mission
// 0 still meets the Gorvak.
TEST_F(EngineTest, SetupEnemyNeverThePlayersOwnFaction) {
    const EnemyCase cases[] = {
        {FACTION_GORVAK, 0, FACTION_TARNITE, "[brax] Mission 0 'First Strike': Gorvak vs Tarnites (Normal)\n"},
        {FACTION_COGLINE, 4, FACTION_TARNITE, "[brax] Mission 4 'Rogue Machines': Cogline vs Tarnites (Normal)\n"},
        {FACTION_TARNITE, 4, FACTION_COGLINE, "[brax] Mission 4 'Rogue Machines': Tarnites vs Cogline (Normal)\n"},
        {FACTION_COGLINE, 0, FACTION_GORVAK, "[brax] Mission 0 'First Strike': Cogline vs Gorvak (Normal)\n"},
    };
    for (const EnemyCase& c : cases) {
        // Has to be set before the set-up, which reads it to choose the enemy.
        g->human = c.human;
        setup(c.mission);
        EXPECT_EQ(g->human, c.human);
        EXPECT_EQ(g->enemy, c.enemy);
        EXPECT_EQ(last_log, c.log);
    }
}

// The enemy of every mission for every side, as letters T, G and C by mission
// number; an unplayable side plays as the Tarnites.
TEST_F(EngineTest, EnemyOfEveryMissionForEverySideIsTheOneSetUp) {
    // Fatal, because each string below has exactly one letter per mission.
    ASSERT_EQ(mission_count(), 13);
    // Position m in a string is mission m. The Tarnite string shows the missions' own enemies; in
    // the other two playable rows the player's own letter is replaced by T.
    const struct {
        int human;
        const char* enemies;
    } cases[] = {
        {FACTION_TARNITE, "GGGGCGCGGCCGC"}, {FACTION_GORVAK, "TTTTCTCTTCCTC"}, {FACTION_COGLINE, "GGGGTGTGGTTGT"},
        {FACTION_NONE, "GGGGCGCGGCCGC"}, {FACTION_NEUTRAL, "GGGGCGCGGCCGC"},
    };
    const auto letter = [](Faction f) {
        return f == FACTION_TARNITE ? 'T' : f == FACTION_GORVAK ? 'G' : f == FACTION_COGLINE ? 'C' : '?';
    };
    for (const auto& c : cases) {
        std::string named, met;
        for (int m = 0; m < 13; m++) {
            // Collects the answer of the plain query next to the enemy a real set-up arrives at,
            // so the two cannot drift apart unnoticed.
            named += letter(engine_match_enemy(m, (Faction)c.human));
            // Written again for each mission, because a set-up replaces an unplayable side by the
            // Tarnites and the next round would no longer test it.
            g->human = (Faction)c.human;
            setup(m);
            met += letter(g->enemy);
        }
        EXPECT_EQ(named, c.enemies) << "side " << c.human;
        EXPECT_EQ(met, c.enemies) << "side " << c.human;
    }
    // Rows outside the table fall back to mission 0, as mission_get does.
    for (int m : {-1, 13, 1000}) {
        EXPECT_EQ(engine_match_enemy(m, FACTION_TARNITE), FACTION_GORVAK) << m;
        EXPECT_EQ(engine_match_enemy(m, FACTION_GORVAK), FACTION_TARNITE) << m;
    }
}

TEST_F(EngineTest, SetupWithUnplayableHumanFallsBackToTarnites) {
    // Values on both sides of the playable range 1 to 3. The set-up writes the replacement back
    // into the record instead of using it just for itself.
    const int bad[] = {0, 4, 7, -3};
    for (int h : bad) {
        g->human = (Faction)h;
        setup(0);
        EXPECT_EQ(g->human, FACTION_TARNITE) << h;
        EXPECT_EQ(g->enemy, FACTION_GORVAK) << h;
        EXPECT_EQ(g->state, GAME_PLAYING);
    }
}

TEST_F(EngineTest, SameMissionTwiceGivesTheSameMatch) {
    setup(5);
    const std::string log1 = last_log;
    // Copies, because the second set-up rebuilds the map, the buildings and the units in the same
    // record.
    std::vector<Tile> tiles(g->map.tiles, g->map.tiles + MAP_W * MAP_H);
    std::vector<Building> blds(g->buildings, g->buildings + g->bld_count);
    std::vector<Unit> units(g->units, g->units + g->unit_count);
    // Disturb what the next set-up must reset.
    g->scrap[1] = 5;
    g->time = 99.0f;
    g->research[2][RES_PLATING] = 3;
    setup(5);
    EXPECT_EQ(last_log, log1);
    // The tiles must match byte for byte, so the same mission has to lead to the same map each
    // time.
    ASSERT_EQ(std::memcmp(tiles.data(), g->map.tiles, tiles.size() * sizeof(Tile)), 0);
    // The counts are asserted before the loops, which index the old and the new arrays side by
    // side.
    ASSERT_EQ((size_t)g->bld_count, blds.size());
    ASSERT_EQ((size_t)g->unit_count, units.size());
    for (size_t i = 0; i < blds.size(); i++) {
        EXPECT_EQ(g->buildings[i].id, blds[i].id);
        EXPECT_EQ(g->buildings[i].type, blds[i].type);
        EXPECT_EQ(g->buildings[i].tx, blds[i].tx);
        EXPECT_EQ(g->buildings[i].ty, blds[i].ty);
        EXPECT_EQ(g->buildings[i].hp, blds[i].hp);
    }
    for (size_t i = 0; i < units.size(); i++) {
        EXPECT_EQ(g->units[i].id, units[i].id);
        EXPECT_EQ(g->units[i].type, units[i].type);
        EXPECT_EQ(g->units[i].x, units[i].x);
        EXPECT_EQ(g->units[i].y, units[i].y);
        EXPECT_EQ(g->units[i].hp, units[i].hp);
        EXPECT_EQ(g->units[i].max_hp, units[i].max_hp);
    }
}

TEST_F(EngineTest, SetupKeepsRunStateAcrossMatches) {
    // Sets values that a new match must leave alone, such as wave timers, control groups, shake,
    // speed and menu progress, together with a few that it must clear, such as placing.
    g->ai_wave[2] = 12.5f;
    g->groups[3][0] = 77;
    g->group_count[3] = 1;
    g->cam.shake = 6;
    g->speed_mul = 2.5f;
    g->unlocked = 7;
    g->menu_sel = 4;
    g->human = FACTION_COGLINE;
    g->scrap[0] = 42;
    g->sel_count = 3;
    g->placing = 1;
    setup(1);
    EXPECT_EQ(g->ai_wave[2], 12.5f);
    EXPECT_EQ(g->groups[3][0], 77);
    EXPECT_EQ(g->group_count[3], 1);
    EXPECT_EQ(g->cam.shake, 6);
    EXPECT_EQ(g->speed_mul, 2.5f);
    EXPECT_EQ(g->unlocked, 7);
    EXPECT_EQ(g->menu_sel, 4);
    EXPECT_EQ(g->human, FACTION_COGLINE);
    EXPECT_EQ(g->scrap[0], 42);  // entry 0 is nobody's
    EXPECT_EQ(g->placing, 0);
    // The mission line goes to standard output alone; the in-game log starts the match empty.
    EXPECT_EQ(g->log_count, 0);
}

TEST_F(EngineTest, PlaceStartOnOpenGround) {
    // Open ground: every tile walkable wasteland.
    g->map.w = MAP_W;
    g->map.h = MAP_H;
    // Allocated by hand in place of a generated map and left for the shutdown in TearDown to
    // release.
    g->map.tiles = (Tile*)std::calloc(MAP_W * MAP_H, sizeof(Tile));
    g->map.fog = (uint8_t*)std::calloc(MAP_W * MAP_H, 1);
    // calloc leaves each tile unwalkable. With all of them open no building or unit is refused or
    // moved, so the exact layout can be checked.
    for (int i = 0; i < MAP_W * MAP_H; i++) g->map.tiles[i].walkable = 1;
    g->map.spawn_x[FACTION_COGLINE] = 40;
    g->map.spawn_y[FACTION_COGLINE] = 50;
    // engine_init leaves both counters at 0; this test skips the match set-up, so it starts the
    // ids itself.
    g->unit_next_id = 1;
    g->bld_next_id = 1;
    place_start(g.get(), FACTION_COGLINE);
    ASSERT_EQ(g->bld_count, 4);
    // Offsets from the spawn tile (40, 50): the base at (-1, -1), the refinery at (-1, +2), the
    // factory at (+2, -1) and the power plant at (+2, +2). The base is 2x2 and covers tiles 39 to
    // 40 by 49 to 50, so column 41 and row 51 stay free as lanes.
    const struct {
        BuildingType t;
        int tx, ty;
    } blds[] = {{BT_BASE, 39, 49}, {BT_REFINERY, 39, 52}, {BT_WARFACTORY, 42, 49}, {BT_POWER, 42, 52}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g->buildings[i].type, blds[i].t);
        EXPECT_EQ(g->buildings[i].faction, FACTION_COGLINE);
        EXPECT_EQ(g->buildings[i].tx, blds[i].tx);
        EXPECT_EQ(g->buildings[i].ty, blds[i].ty);
    }
    ASSERT_EQ(g->unit_count, 8);
    // The centre of the spawn tile in world units, with tiles 32 wide: 40 * 32 + 16 = 1296 and 50
    // * 32 + 16 = 1616.
    const float px = 40 * 32 + 16, py = 50 * 32 + 16;
    // Offsets from that centre in world units, not tiles. The first harvester stands at 1296 - 12
    // = 1284, 1616 + 30 = 1646.
    const struct {
        UnitType t;
        float dx, dy;
    } units[] = {{UT_HARVESTER, -12, 30}, {UT_HARVESTER, 12, 30}, {UT_INFANTRY, -40, -20}, {UT_INFANTRY, -20, -20},
                 {UT_INFANTRY, 0, -20},   {UT_INFANTRY, 20, -20}, {UT_BUGGY, -30, -40},    {UT_BUGGY, 0, -40}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(g->units[i].type, units[i].t) << i;
        EXPECT_EQ(g->units[i].faction, FACTION_COGLINE);
        EXPECT_EQ(g->units[i].x, px + units[i].dx) << i;
        EXPECT_EQ(g->units[i].y, py + units[i].dy) << i;
    }
    // Factions without a start slot of their own get nothing.
    place_start(g.get(), FACTION_NEUTRAL);
    // Out-of-range factions must be turned away before they serve as an index into the spawn
    // arrays.
    place_start(g.get(), (Faction)-1);
    place_start(g.get(), (Faction)1000);
    EXPECT_EQ(g->bld_count, 4);
    EXPECT_EQ(g->unit_count, 8);
}

// Construction sites and damage are checked against what they must look like.
TEST_F(EngineTest, SetupLeavesTwoSitesAndUpToSixteenDamagedBuildings) {
    const int missions[] = {0, 3, 6};
    for (int mission : missions) {
        setup(mission);
        float px, py;
        map_tile_to_world(g->map.spawn_x[g->human], g->map.spawn_y[g->human], &px, &py);
        // Two reference points near the human start, a and b, in world units. Construction sites
        // have to keep away from a, and damaged buildings have to lie near either of the two.
        const float ax = px + 88.0f, ay = py - 48.0f, bx = px + 140.0f, by = py + 96.0f;
        static const float kFractions[4] = {0.22f, 0.40f, 0.58f, 0.74f};
        int sites = 0, damaged = 0;
        for (int i = 0; i < g->bld_count; i++) {
            const Building& b = g->buildings[i];
            // The centre of the footprint: a building at tile 39 with width 2 has its centre at
            // (39 + 1) * 32 = 1280.
            const float cx = ((float)b.tx + (float)b.w * 0.5f) * 32.0f;
            const float cy = ((float)b.ty + (float)b.h * 0.5f) * 32.0f;
            // Squared distances, so the limits below are squares too and no root is needed.
            const float da = (cx - ax) * (cx - ax) + (cy - ay) * (cy - ay);
            const float db = (cx - bx) * (cx - bx) + (cy - by) * (cy - by);
            if (b.build < 1.0f) {
                EXPECT_EQ(b.faction, g->human);
                EXPECT_TRUE(b.type == BT_WARFACTORY || b.type == BT_REPAIR || b.type == BT_LAB) << b.type;
                // 32400 is 180 squared: a site lies more than 180 units from point a.
                EXPECT_GT(da, 32400.0f);
                // The first unfinished building in array order is at 0.55 and the second at 0.72.
                EXPECT_EQ(b.build, sites == 0 ? 0.55f : 0.72f);
                // An unfinished building has nine tenths of its share of health. With a maximum of
                // 2500 at 0.55 that is 1237.5. The comparison is exact, so changing the order of
                // the multiplications could break it by rounding.
                EXPECT_EQ(b.hp, b.build * b.max_hp * 0.9f);
                sites++;
            } else if (b.hp < b.max_hp) {
                // 48400 is 220 squared, measured to the nearer of the two points.
                EXPECT_LT(std::min(da, db), 48400.0f);
                // The four fractions repeat in array order, so the fifth damaged building is back
                // at 0.22 and 16 of them make four rounds.
                EXPECT_EQ(b.hp, kFractions[damaged % 4] * b.max_hp) << "building " << i;
                damaged++;
            } else {
                // Reached by finished buildings that are not below their maximum, so what this
                // catches is health above it.
                EXPECT_EQ(b.hp, b.max_hp);
            }
        }
        EXPECT_EQ(sites, 2) << "mission " << mission;
        EXPECT_EQ(damaged, 16) << "mission " << mission;
    }
}

// Tiles of the wall ring around the enemy start: top row and two side columns.
std::vector<std::pair<int, int>> ring_tiles(int ex, int ey) {
    std::vector<std::pair<int, int>> v;
    // The top row gives 7 tiles and each side column 5 more, 17 in all. The columns start one row
    // below the top, so the corners are not listed twice, and the row at ey + 4 is left out as the
    // open side.
    for (int i = -2; i <= 4; i++) {
        v.push_back({ex + i, ey - 2});
        if (i == -2 || i == 4)
            for (int y = ey - 1; y <= ey + 3; y++) v.push_back({ex + i, y});
    }
    return v;
}

// Counts the enemy's walls whose tile is in the list. Walls are 1x1, so comparing tx and ty covers
// the whole building. Walls of other factions are ignored.
int enemy_walls_on(const Game* g, const std::vector<std::pair<int, int>>& tiles) {
    int n = 0;
    for (int i = 0; i < g->bld_count; i++) {
        const Building& b = g->buildings[i];
        if (b.type != BT_WALL || b.faction != g->enemy) continue;
        for (auto& t : tiles)
            if (b.tx == t.first && b.ty == t.second) n++;
    }
    return n;
}

TEST_F(EngineTest, FortifiedMapsGetAWallRingOpenToTheSouth) {
    for (int mission = 0; mission < 13; mission++) {
        setup(mission);
        const int ex = g->map.spawn_x[g->enemy], ey = g->map.spawn_y[g->enemy];
        const auto ring = ring_tiles(ex, ey);
        ASSERT_EQ(ring.size(), 17u);
        const int walls = enemy_walls_on(g.get(), ring);
        if (mission_get(mission)->style == MAP_STYLE_FORTIFIED) {
            // Asks for at least one wall and not 17, since some ring tiles may be unfit or already
            // taken.
            EXPECT_GT(walls, 0) << mission;
            // Every ring tile holds a wall unless something else already stands there or it is unfit.
            for (auto& t : ring) {
                const Tile* tile = map_tile(&g->map, t.first, t.second);
                // Tiles off the map, unwalkable ones, water and rock cannot carry a wall, so a gap
                // there is allowed.
                if (!tile || !tile->walkable || tile->terrain == T_WATER || tile->terrain == T_ROCK) continue;
                EXPECT_EQ(tile->occupied, 1) << mission << " at " << t.first << "," << t.second;
            }
            // The finishing pass ran after the ring.
            for (int i = 0; i < g->bld_count; i++) {
                const Building& b = g->buildings[i];
                // Looks at enemy walls within four columns of the start in any row, which takes in
                // the whole ring. They must be complete and undamaged, unlike the human side's
                // sites.
                if (b.type == BT_WALL && b.faction == g->enemy && std::abs(b.tx - ex) <= 4) {
                    EXPECT_EQ(b.build, 1.0f);
                    EXPECT_EQ(b.hp, b.max_hp);
                }
            }
        } else {
            EXPECT_EQ(walls, 0) << mission;
        }
        // Nothing on the south side.
        std::vector<std::pair<int, int>> south;
        // The five tiles between the two side columns, one row below their lower ends.
        for (int x = ex - 1; x <= ex + 3; x++) south.push_back({x, ey + 4});
        EXPECT_EQ(enemy_walls_on(g.get(), south), 0);
    }
}

TEST_F(EngineTest, CameraCentresTheHumanStartWithoutGoingNegative) {
    // The view's half size is taken off the centre of the start tile. Tile 118 has its centre at
    // 118 * 32 + 16 = 3792, which gives y = 3792 - 376 = 3416 and x = 3792 - 656 = 3136. Tile 10
    // has its centre at 336, which would give negative values, so the camera stops at 0.
    const struct {
        Faction human;
        float x, y;
    } cases[] = {
        {FACTION_TARNITE, 0.0f, 3416.0f},  // start (10, 118)
        {FACTION_GORVAK, 3136.0f, 0.0f},   // start (118, 10)
        {FACTION_COGLINE, 0.0f, 0.0f},     // start (10, 10)
    };
    for (auto& c : cases) {
        g->human = c.human;
        setup(0);
        EXPECT_EQ(g->cam.x, c.x) << c.human;
        EXPECT_EQ(g->cam.y, c.y) << c.human;
    }
}

// ---------------------------------------------------------------- simulation step

TEST_F(EngineTest, UpdateDoesNothingUnlessPlaying) {
    bare_match();
    const GameState states[] = {GAME_MENU, GAME_PAUSED, GAME_WON, GAME_LOST};
    for (GameState s : states) {
        g->state = s;
        // A non-zero shake would drop in a step that was carried out, so it reveals work done in a
        // state that should be idle.
        g->cam.shake = 5;
        engine_update(g.get(), 1.0f / 30.0f);
        EXPECT_EQ(g->state, s);
        EXPECT_EQ(g->frames, 0);
        EXPECT_EQ(g->time, 0.0f);
        EXPECT_EQ(g->cam.shake, 5);
    }
}

TEST_F(EngineTest, UpdateScalesTimeBySpeed) {
    bare_match();
    g->speed_mul = 3.0f;
    engine_update(g.get(), 0.5f);
    EXPECT_EQ(g->time, 1.5f);
    // frames counts steps, not game time. At speed 0 the clock stands still but the step is still
    // counted.
    EXPECT_EQ(g->frames, 1);
    g->speed_mul = 0.0f;
    engine_update(g.get(), 0.5f);
    EXPECT_EQ(g->time, 1.5f);
    EXPECT_EQ(g->frames, 2);
}

TEST_F(EngineTest, ShakeDecaysWithScaledStep) {
    // The decay depends on dt times speed. A scaled step of 1/15 s takes off 2, one of 1/60 s
    // still takes a whole 1, and a zero step takes nothing. Very large steps must stop at 0 and
    // not go below it.
    const struct {
        float dt, speed;
        int before, after;
    } cases[] = {
        {1.0f / 60.0f, 1.0f, 10, 9}, {1.0f / 30.0f, 2.0f, 10, 8}, {1.0f / 30.0f, 0.0f, 5, 5},
        {1.0f / 30.0f, 1.0f, 0, 0},  {1.0f, 1.0f, 3, 0},          {1.0f / 30.0f, 1.0e6f, 9, 0},
    };
    for (auto& c : cases) {
        bare_match();
        g->speed_mul = c.speed;
        g->cam.shake = c.before;
        engine_update(g.get(), c.dt);
        EXPECT_EQ(g->cam.shake, c.after) << c.dt << " x" << c.speed << " from " << c.before;
        // bare_match appends its two bases, so the array is emptied before the next row.
        g->bld_count = 0;
    }
}

TEST_F(EngineTest, UpdateRevealsFogAroundHumanUnits) {
    setup(0);
    // Relies on the set-up placing the human side's units first.
    const Unit& u = g->units[0];
    int tx, ty;
    map_world_to_tile(u.x, u.y, &tx, &ty);
    // Fog is stored row by row. Hiding the unit's own tile first shows that the step, and not the
    // set-up, makes it visible.
    g->map.fog[ty * g->map.w + tx] = FOG_UNSEEN;
    engine_update(g.get(), 1.0f / 30.0f);
    EXPECT_EQ(g->map.fog[ty * g->map.w + tx], FOG_VISIBLE);
    EXPECT_EQ(g->frames, 1);
}

// ---------------------------------------------------------------- victory

TEST_F(EngineTest, NoBuildingsAtAllIsDefeatWhateverTheObjective) {
    for (int mission : {0, 1, 2}) {
        bare_match(mission);
        // Removes the two bases that bare_match has just added and leaves neither side with
        // anything.
        g->bld_count = 0;
        // Scrap and time are far beyond the goals of missions 2 and 1, 6000 and 480 s, so a win
        // would result if the objective were looked at before the defeat.
        g->scrap[1] = 1000000;
        g->time = 10000.0f;
        engine_check_win(g.get());
        EXPECT_EQ(g->state, GAME_LOST) << mission;
        EXPECT_EQ(g->winner, FACTION_GORVAK);
    }
}

// One position for the victory check. The flags say which living buildings exist, where "other"
// means something that is not a Command Centre.
struct WinCase {
    // Also turned into the test's name, so it must stay unique once its punctuation has been
    // replaced.
    const char* name;
    int mission;  // 0 destroy, 1 survive 480 s, 2 gather 6000
    bool human_base, human_other, enemy_base, enemy_other, third_base;
    float time;
    int scrap;
    GameState state;
    int winner;
};

// The human base is judged first, and without it the match is lost even if the goal is met. After
// that the objective decides: losing the enemy base ends a destroy mission but not a survival or
// gathering one. Time and scrap count from the exact goal value upwards.
const WinCase kWinCases[] = {
    {"destroy, both bases stand", 0, true, false, true, false, false, 0, 0, GAME_PLAYING, 0},
    {"destroy, enemy base gone", 0, true, false, false, true, false, 0, 0, GAME_WON, FACTION_TARNITE},
    {"destroy, a third side's base does not count", 0, true, false, false, false, true, 0, 0, GAME_WON,
     FACTION_TARNITE},
    {"human keeps buildings but no base", 0, false, true, true, false, false, 0, 0, GAME_LOST, FACTION_GORVAK},
    {"both bases gone: defeat first", 0, false, true, false, true, false, 0, 0, GAME_LOST, FACTION_GORVAK},
    {"survive, just short", 1, true, false, true, false, false, 479.99f, 0, GAME_PLAYING, 0},
    {"survive, time reached", 1, true, false, true, false, false, 480.0f, 0, GAME_WON, FACTION_TARNITE},
    {"survive, enemy destroyed early", 1, true, false, false, false, false, 10.0f, 0, GAME_PLAYING, 0},
    {"gather, one short", 2, true, false, true, false, false, 0, 5999, GAME_PLAYING, 0},
    {"gather, goal reached with the enemy standing", 2, true, false, true, false, false, 0, 6000, GAME_WON,
     FACTION_TARNITE},
    {"gather, enemy destroyed", 2, true, false, false, false, false, 0, 100, GAME_PLAYING, 0},
    {"gather, base lost with scrap enough", 2, false, true, true, false, false, 0, 9000, GAME_LOST,
     FACTION_GORVAK},
};

class EngineWin : public EngineTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(EngineWin, Outcome) {
    const WinCase& c = GetParam();
    const MissionDef* m = mission_get(c.mission);
    // Filled in by hand and not through bare_match, which would add a living base for both sides,
    // and some cases need one missing.
    g->mission = m->id;
    g->objective = m->objective;
    g->human = FACTION_TARNITE;
    g->enemy = FACTION_GORVAK;
    g->state = GAME_PLAYING;
    g->bld_next_id = 1;
    // Dead records must not count.
    add_bld(BT_BASE, FACTION_TARNITE, 1);
    add_bld(BT_BASE, FACTION_GORVAK, 1);
    // Living buildings are added per flag, behind the two dead bases. If dead ones counted, the
    // enemy's base would still seem to stand in the cases where it is gone.
    if (c.human_base) add_bld(BT_BASE, FACTION_TARNITE);
    if (c.human_other) add_bld(BT_POWER, FACTION_TARNITE);
    if (c.enemy_base) add_bld(BT_BASE, FACTION_GORVAK);
    if (c.enemy_other) add_bld(BT_TURRET, FACTION_GORVAK);
    if (c.third_base) add_bld(BT_BASE, FACTION_COGLINE);
    g->time = c.time;
    // The scrap goes to the human side, whose stock the gathering goal is measured against.
    g->scrap[FACTION_TARNITE] = c.scrap;
    engine_check_win(g.get());
    EXPECT_EQ(g->state, c.state);
    EXPECT_EQ(g->winner, c.winner);
}

INSTANTIATE_TEST_SUITE_P(EngineObjectives, EngineWin, ::testing::ValuesIn(kWinCases),
                         [](const ::testing::TestParamInfo<WinCase>& info) {
                             std::string s;
                             // GoogleTest does not accept spaces or punctuation in parameter
                             // names. Each such character becomes an underscore, so "destroy,
                             // enemy base gone" ends up as "destroy__enemy_base_gone". The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (const char* p = info.param.name; *p; p++)
                                 s += std::isalnum((unsigned char)*p) ? *p : '_';
                             return s;
                         });

TEST_F(EngineTest, SurvivalIsWonOnTheStepThatReachesTheTime) {
    setup(1);
    // Steps of 1/30 s take the clock from 479.95 to about 479.983, still short of 480, and then to
    // about 480.017, which wins.
    g->time = 480.0f - 0.05f;
    engine_update(g.get(), 1.0f / 30.0f);
    EXPECT_EQ(g->state, GAME_PLAYING);
    engine_update(g.get(), 1.0f / 30.0f);
    EXPECT_EQ(g->state, GAME_WON);
    EXPECT_EQ(g->winner, FACTION_TARNITE);
    // A finished match no longer advances.
    const int frames = g->frames;
    engine_update(g.get(), 1.0f / 30.0f);
    EXPECT_EQ(g->frames, frames);
}

TEST_F(EngineTest, SideAgainstItselfIsNotWonWhileItsBaseStands) {
    // A loaded match whose human faction was overridden to the file's enemy.
    bare_match(0);
    // Both sides are now the same faction, so the standing human base is also the enemy's, and a
    // destroy mission has to go on.
    g->enemy = FACTION_TARNITE;
    engine_check_win(g.get());
    EXPECT_EQ(g->state, GAME_PLAYING);
    EXPECT_EQ(g->winner, 0);
}

TEST_F(EngineTest, VictoryCheckWithUnplayableFactionsStaysInBounds) {
    bare_match(2);
    // Neither value is a valid index into arrays kept per faction, so the check has to compare
    // them without indexing blindly.
    g->human = (Faction)99;
    g->enemy = (Faction)-7;
    engine_check_win(g.get());
    // Nothing of faction 99 stands, so the match is lost.
    EXPECT_EQ(g->state, GAME_LOST);
    // The winner is recorded as the raw enemy value, even though it is no real faction.
    EXPECT_EQ(g->winner, -7);
    // With a base of its own the gathering goal is looked up without leaving the array.
    g->state = GAME_PLAYING;
    // Without a living base the check would end in defeat again and not reach the gathering goal.
    // The state also has to go back to playing, since the first call ended the match.
    add_bld(BT_BASE, (Faction)99);
    // Keeps the stock that belongs to nobody below the goal of 6000, so a lookup that falls back
    // to it does not count as a win.
    g->scrap[0] = 0;
    engine_check_win(g.get());
    EXPECT_EQ(g->state, GAME_PLAYING);
}

// ---------------------------------------------------------------- the menu after a win

TEST(EngineMenu, HighlightAfterAWinIsAlwaysAMission) {
    ASSERT_EQ(mission_count(), 13);
    // The highlight moves to the next mission if that one exists and is unlocked: after mission 5
    // with 7 unlocked it is row 6. After mission 4 with 4 unlocked it stays on 4, and after the
    // last mission it stays on 12 even with an unlock count of 14.
    const struct {
        int mission, unlocked, row;
    } cases[] = {
        {0, 2, 1}, {5, 7, 6}, {5, 13, 6}, {11, 13, 12}, {12, 14, 12}, {12, 13, 12}, {4, 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_menu_row_after_win(c.mission, c.unlocked), c.row) << c.mission << " of " << c.unlocked;
}

}  // namespace
