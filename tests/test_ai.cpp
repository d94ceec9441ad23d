// Computer opponent: clock, building, research, training and attack waves.
#include <gtest/gtest.h>

#include "brax.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks what the computer opponent does with its turns, from the clock that grants them to the
// waves it sends. Most tests share a fixture that builds a bare match by hand; they add buildings
// and units, then call ai_run_faction for a single turn or ai_update to let the timer decide.
// Results are read back from the match itself: scrap, queues, orders and the wave counter. The
// last tests leave the fixture, playing a real mission through the engine and running the game
// binary twice.
constexpr Faction HUMAN = FACTION_TARNITE;
constexpr Faction ENEMY = FACTION_GORVAK;
constexpr int HUMAN_SX = 20, HUMAN_SY = 24;
constexpr int ENEMY_SX = 100, ENEMY_SY = 96;

// The kinds the War Factory is expected to draw from. Infantry and medics are absent, yet they do
// count as army when the cap is tested below.
const UnitType ARMY[7] = {UT_BUGGY, UT_TANK, UT_ARTILLERY, UT_JEEP, UT_RAVAGER, UT_FLAMER, UT_ROCKET};

bool is_army_kind(int t) {
    for (UnitType a : ARMY)
        if (a == t) return true;
    return false;
}

// A flat, open map with both start tiles, no buildings, no units.
class AiMatch : public ::testing::Test {
protected:
    void SetUp() override {
        g.reset(new Game());
        g->map.w = MAP_W;
        g->map.h = MAP_H;
        // The fixture owns the tile and fog arrays and TearDown releases them with free, so they
        // have to come from calloc. Zeroed tiles are not walkable, which is why the next loop
        // opens each one.
        g->map.tiles = (Tile*)std::calloc(MAP_W * MAP_H, sizeof(Tile));
        g->map.fog = (uint8_t*)std::calloc(MAP_W * MAP_H, 1);
        for (int i = 0; i < MAP_W * MAP_H; i++) g->map.tiles[i].walkable = 1;
        g->map.spawn_x[HUMAN] = HUMAN_SX;
        g->map.spawn_y[HUMAN] = HUMAN_SY;
        g->map.spawn_x[ENEMY] = ENEMY_SX;
        g->map.spawn_y[ENEMY] = ENEMY_SY;
        g->human = HUMAN;
        g->enemy = ENEMY;
        g->diff = DIFF_NORMAL;
        g->state = GAME_PLAYING;
        g->unit_next_id = 1;
        g->bld_next_id = 1;
        // The per-faction arrays have four entries, and -1 means that no research is running. The
        // 1500 scrap is the figure later tests compare with to show that nothing was spent.
        for (int f = 0; f < 4; f++) {
            g->scrap[f] = 1500;
            g->research_topic[f] = -1;
        }
        g->ai_timer = 5.0f;
        g_auto = 0;
    }
    void TearDown() override {
        // g_auto is a global that outlives the match; left at 1 by one test, it would make the
        // opponent play the human side in the next.
        g_auto = 0;
        std::free(g->map.tiles);
        std::free(g->map.fog);
    }

    // Puts up a building and completes it at once, since a spawned one still has to be built and
    // the opponent ignores an unfinished Command Centre. Returns the index in the buildings array,
    // or the negative result of a spawn that failed.
    int finished(BuildingType t, Faction f, int tx, int ty) {
        int i = bld_spawn(g.get(), t, f, tx, ty);
        EXPECT_GE(i, 0);
        if (i < 0) return i;
        g->buildings[i].build = 1.0f;
        g->buildings[i].hp = g->buildings[i].max_hp;
        return i;
    }
    // Command Centre, Refinery and War Factory around a start tile.
    void base_of(Faction f, int sx, int sy) {
        // For the enemy start (100, 96) this gives a centre at (99, 95), a refinery at (99, 98)
        // and a factory at (102, 95). The three indices are overwritten by each call, so a test
        // with two bases must save the first ones before building the second.
        cc = finished(BT_BASE, f, sx - 1, sy - 1);
        refinery = finished(BT_REFINERY, f, sx - 1, sy + 2);
        factory = finished(BT_WARFACTORY, f, sx + 2, sy - 1);
    }
    // Fills a slot directly, without unit_spawn, and returns its index, not its id. The fields
    // that must not be zero are set after the memset: -1 stands for no target, since 0 is a valid
    // index. Units share the default position because these tests do not depend on where they
    // stand.
    int add_unit(UnitType t, Faction f, float x = 500.0f, float y = 500.0f) {
        int i = g->unit_count++;
        Unit& u = g->units[i];
        std::memset(&u, 0, sizeof u);
        u.id = g->unit_next_id++;
        u.type = t;
        u.faction = f;
        u.x = x;
        u.y = y;
        u.hp = u.max_hp = 100.0f;
        u.target_unit = -1;
        u.target_bld = -1;
        u.reload_mul = 1.0f;
        return i;
    }
    Building& B(int i) { return g->buildings[i]; }

    std::unique_ptr<Game> g;
    int cc = -1, refinery = -1, factory = -1;
};

// ---------------------------------------------------------------- clock

struct ClockCase {
    // A plain int, so that a case can also hold a value that is no difficulty at all.
    int diff;
    float interval;
};

class AiClock : public AiMatch, public ::testing::WithParamInterface<ClockCase> {};

// Whole-second steps keep the float sums exact, so equality can be tested. On normal the timer
// falls from 5 to 0 on the fifth step, and the turn adds 6 to the wave counter and sets the timer
// to 6. Five more steps change nothing and the sixth brings the counter to 12.
TEST_P(AiClock, FirstTurnWhenTimerRunsOutThenEveryInterval) {
    const ClockCase c = GetParam();
    g->diff = (Difficulty)c.diff;
    g->scrap[ENEMY] = 0;  // nothing to buy: a turn only counts towards the wave
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    const int steps = (int)c.interval;
    for (int s = 1; s <= 4; s++) ai_update(g.get(), 1.0f);
    EXPECT_EQ(g->ai_wave[ENEMY], 0.0f) << "no turn before the timer reaches 0";
    ai_update(g.get(), 1.0f);
    EXPECT_EQ(g->ai_wave[ENEMY], c.interval);
    EXPECT_EQ(g->ai_timer, c.interval);
    for (int s = 1; s < steps; s++) ai_update(g.get(), 1.0f);
    EXPECT_EQ(g->ai_wave[ENEMY], c.interval);
    ai_update(g.get(), 1.0f);
    EXPECT_EQ(g->ai_wave[ENEMY], 2 * c.interval);
}

// The step takes the timer from 0.5 to -1.5. On normal it must restart at 6.0, not at 4.5, so a
// long frame does not bring the next turn forward.
TEST_P(AiClock, OvershootDoesNotShortenTheNextInterval) {
    const ClockCase c = GetParam();
    g->diff = (Difficulty)c.diff;
    g->ai_timer = 0.5f;
    ai_update(g.get(), 2.0f);
    EXPECT_EQ(g->ai_timer, c.interval);
}

// The value 7 matches no difficulty and is expected to get the slowest pace, that of easy.
INSTANTIATE_TEST_SUITE_P(AiDifficulty, AiClock,
                         ::testing::Values(ClockCase{DIFF_HARD, 4.0f}, ClockCase{DIFF_NORMAL, 6.0f},
                                           ClockCase{DIFF_EASY, 9.0f}, ClockCase{7, 9.0f}));

// ---------------------------------------------------------------- one turn

TEST_F(AiMatch, FirstTurnBuildsTurretAndLabAndQueuesHarvesterAndArmy) {
    base_of(ENEMY, ENEMY_SX, ENEMY_SY);
    g->scrap[ENEMY] = 5000;  // enough for every rule, whichever kind is drawn
    const int ctx = B(cc).tx, cty = B(cc).ty;
    const int before = g->bld_count;
    ai_run_faction(g.get(), ENEMY);

    // The turret rule runs before the lab rule, so the first new slot is the turret and the second
    // the lab. With the centre at (99, 95) they stand at (102, 93) and (96, 97).
    ASSERT_EQ(g->bld_count, before + 2);
    const Building& turret = B(before);
    EXPECT_EQ(turret.type, BT_TURRET);
    EXPECT_EQ(turret.faction, ENEMY);
    EXPECT_EQ(turret.tx, ctx + 3);
    EXPECT_EQ(turret.ty, cty - 2);
    const Building& lab = B(before + 1);
    EXPECT_EQ(lab.type, BT_LAB);
    EXPECT_EQ(lab.tx, ctx - 3);
    EXPECT_EQ(lab.ty, cty + 2);
    EXPECT_LT(lab.build, 1.0f) << "placed buildings start under construction";

    ASSERT_EQ(B(refinery).queue_len, 1);
    EXPECT_EQ(B(refinery).queue[0], UT_HARVESTER);
    ASSERT_EQ(B(factory).queue_len, 1);
    const UnitType army = B(factory).queue[0];
    EXPECT_TRUE(is_army_kind(army)) << army;

    // The army kind is drawn at random, so the expected bill is worked out from whatever was
    // queued. Unit prices are looked up per faction.
    const int spent = bld_def(BT_TURRET)->cost + bld_def(BT_LAB)->cost +
                      unit_def(UT_HARVESTER, ENEMY)->cost + unit_def(army, ENEMY)->cost;
    EXPECT_EQ(g->scrap[ENEMY], 5000 - spent);
    EXPECT_EQ(g->ai_wave[ENEMY], 6.0f);
    EXPECT_EQ(g->scrap[HUMAN], 1500) << "the other side is not charged";
}

TEST_F(AiMatch, PlacedLabIsNotPlacedTwice) {
    base_of(ENEMY, ENEMY_SX, ENEMY_SY);
    // At 100 s the turret rule no longer applies, so the lab is the one building a turn can add.
    // The large stock of scrap rules out lack of money as the reason for the second turn adding
    // none.
    g->time = 100.0f;
    g->scrap[ENEMY] = 100000;
    ai_run_faction(g.get(), ENEMY);
    const int after_first = g->bld_count;
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(g->bld_count, after_first) << "the unfinished lab occupies its spot";
}

struct CcCase {
    const char* name;
    int present;
    float build;
    int dead;
};

class AiWithoutCommandCentre : public AiMatch, public ::testing::WithParamInterface<CcCase> {};

TEST_P(AiWithoutCommandCentre, TakesNoActionAndWaveStandsStill) {
    const CcCase c = GetParam();
    base_of(ENEMY, ENEMY_SX, ENEMY_SY);
    if (!c.present) {
        // Changing the type in place leaves the building count and the other sites as they were,
        // so the missing centre is the only difference.
        B(cc).type = BT_POWER;  // the site holds something else
    } else {
        B(cc).build = c.build;
        B(cc).dead = c.dead;
    }
    // Each rule is given what it needs, so that the missing centre alone can explain the idle
    // turn: a lab count for research, a refinery and a factory for training, and a tank for the
    // wave. The counter at 30 would reach 36 on a normal turn, which is enough to send the wave
    // and reset it to 0.
    g->research_labs[ENEMY] = 1;
    g->ai_wave[ENEMY] = 30.0f;
    add_unit(UT_TANK, ENEMY);
    const int blds = g->bld_count;
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(g->bld_count, blds);
    EXPECT_EQ(g->scrap[ENEMY], 1500);
    EXPECT_EQ(g->research_topic[ENEMY], -1);
    EXPECT_EQ(B(refinery).queue_len, 0);
    EXPECT_EQ(B(factory).queue_len, 0);
    EXPECT_EQ(g->ai_wave[ENEMY], 30.0f);
}

INSTANTIATE_TEST_SUITE_P(AiNoBase, AiWithoutCommandCentre,
                         ::testing::Values(CcCase{"none", 0, 1.0f, 0}, CcCase{"razed", 1, 1.0f, 1},
                                           CcCase{"under_construction", 1, 0.99f, 0}),
                         [](const testing::TestParamInfo<CcCase>& i) { return std::string(i.param.name); });

TEST_F(AiMatch, NoBuildingsAtAllIsANoOp) {
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(g->bld_count, 0);
    EXPECT_EQ(g->ai_wave[ENEMY], 0.0f);
}

struct SpendCase {
    float time;
    int scrap;
    bool turret;
    bool lab;
};

class AiPlacement : public AiMatch, public ::testing::WithParamInterface<SpendCase> {};

// With a Command Centre alone there is nowhere to train, so any change in scrap comes from the
// turret and the lab.
TEST_P(AiPlacement, TurretOnlyEarlyAndLabOnlyWithScrap) {
    const SpendCase c = GetParam();
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    g->time = c.time;
    g->scrap[ENEMY] = c.scrap;
    ai_run_faction(g.get(), ENEMY);
    bool turret = false, lab = false;
    for (int i = 0; i < g->bld_count; i++) {
        turret |= B(i).type == BT_TURRET;
        lab |= B(i).type == BT_LAB;
    }
    EXPECT_EQ(turret, c.turret);
    EXPECT_EQ(lab, c.lab);
    int expect = c.scrap - (c.turret ? bld_def(BT_TURRET)->cost : 0) - (c.lab ? bld_def(BT_LAB)->cost : 0);
    EXPECT_EQ(g->scrap[ENEMY], expect);
}

// The cases sit on the edges of the rules. A turret needs more than 600 scrap and a time below 60
// s; a lab needs more than 400 left after the turret. So 651 buys both, as 401 remain, while 600
// buys no turret and leaves the lab affordable.
INSTANTIATE_TEST_SUITE_P(AiSpend, AiPlacement,
                         ::testing::Values(SpendCase{0.0f, 601, true, false},  // 351 left: no lab
                                           SpendCase{0.0f, 651, true, true},
                                           SpendCase{0.0f, 600, false, true},
                                           SpendCase{59.9f, 2000, true, true},
                                           SpendCase{60.0f, 2000, false, true},
                                           SpendCase{0.0f, 400, false, false}));

TEST_F(AiMatch, BlockedTurretSpotIsSkippedSilently) {
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    // Tiles are stored row by row, so this is the turret's spot, three columns right of the
    // centre's corner and two rows up. With the turret refused, all 601 scrap is left, and the lab
    // is bought where the same sum bought none in the table above.
    g->map.tiles[(B(cc).ty - 2) * MAP_W + B(cc).tx + 3].terrain = T_ROCK;
    g->scrap[ENEMY] = 601;
    ai_run_faction(g.get(), ENEMY);
    for (int i = 0; i < g->bld_count; i++) EXPECT_NE(B(i).type, BT_TURRET);
    // The lab rule runs with the unspent scrap.
    EXPECT_EQ(g->scrap[ENEMY], 601 - bld_def(BT_LAB)->cost);
}

struct ResearchCase {
    int levels[RES_COUNT];
    int topic;
};

class AiResearch : public AiMatch, public ::testing::WithParamInterface<ResearchCase> {};

TEST_P(AiResearch, PicksTheLowestLevelLowestKindFirst) {
    const ResearchCase c = GetParam();
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    finished(BT_LAB, ENEMY, ENEMY_SX - 6, ENEMY_SY + 4);
    g->time = 100.0f;
    g->scrap[ENEMY] = 5000;
    // Research goes by this count, which is set by hand here along with the lab itself.
    g->research_labs[ENEMY] = 1;
    for (int k = 0; k < RES_COUNT; k++) g->research[ENEMY][k] = c.levels[k];
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(g->research_topic[ENEMY], c.topic);
}

// In {3, 3, 1, 2, 1} the lowest level, 1, is shared by kinds 2 and 4, and the lower index wins.
// Level 3 is the ceiling: with every kind there, no topic is started.
INSTANTIATE_TEST_SUITE_P(AiTopics, AiResearch,
                         ::testing::Values(ResearchCase{{0, 0, 0, 0, 0}, RES_MUNITIONS},
                                           ResearchCase{{1, 0, 0, 0, 0}, RES_PLATING},
                                           ResearchCase{{3, 3, 1, 2, 1}, RES_DRIVETRAIN},
                                           ResearchCase{{2, 2, 2, 2, 2}, RES_MUNITIONS},
                                           ResearchCase{{3, 3, 3, 3, 2}, RES_LOGISTICS},
                                           ResearchCase{{3, 3, 3, 3, 3}, -1}));

TEST_F(AiMatch, ResearchWaitsWhileATopicRuns) {
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    finished(BT_LAB, ENEMY, ENEMY_SX - 6, ENEMY_SY + 4);
    g->time = 100.0f;
    g->research_labs[ENEMY] = 1;
    // A side with nothing researched would start munitions, so a running topic of plating makes
    // any replacement visible.
    g->research_topic[ENEMY] = RES_PLATING;
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(g->research_topic[ENEMY], RES_PLATING);
    EXPECT_EQ(g->scrap[ENEMY], 1500) << "no second topic is bought";
}

struct HarvesterCase {
    int live;
    int dead;
    int scrap;
    int queued;
};

class AiHarvesters : public AiMatch, public ::testing::WithParamInterface<HarvesterCase> {};

TEST_P(AiHarvesters, QueuesWhileThreeOrFewerLive) {
    const HarvesterCase c = GetParam();
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    refinery = finished(BT_REFINERY, ENEMY, ENEMY_SX - 1, ENEMY_SY + 2);
    finished(BT_LAB, ENEMY, ENEMY_SX - 6, ENEMY_SY + 4);
    g->time = 100.0f;
    g->scrap[ENEMY] = c.scrap;
    for (int i = 0; i < c.live; i++) add_unit(UT_HARVESTER, ENEMY);
    // Dead units keep their slots in the array until they are cleared, so the count of harvesters
    // has to skip them.
    for (int i = 0; i < c.dead; i++) g->units[add_unit(UT_HARVESTER, ENEMY)].dead = 1;
    add_unit(UT_HARVESTER, HUMAN);  // the other side's do not count
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(B(refinery).queue_len, c.queued);
}

// The fourth live harvester stops the orders, and 300 scrap is the least that allows one. Three
// live and two dead still count as three.
INSTANTIATE_TEST_SUITE_P(AiHarvest, AiHarvesters,
                         ::testing::Values(HarvesterCase{3, 0, 1500, 1}, HarvesterCase{4, 0, 1500, 0},
                                           HarvesterCase{3, 2, 1500, 1}, HarvesterCase{0, 0, 300, 1},
                                           HarvesterCase{0, 0, 299, 0}));

struct CapCase {
    int diff;
    int cap;
};

class AiArmyCap : public AiMatch, public ::testing::WithParamInterface<CapCase> {};

TEST_P(AiArmyCap, TrainsOnlyBelowTheCap) {
    const CapCase c = GetParam();
    g->diff = (Difficulty)c.diff;
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    factory = finished(BT_WARFACTORY, ENEMY, ENEMY_SX + 2, ENEMY_SY - 1);
    finished(BT_LAB, ENEMY, ENEMY_SX - 6, ENEMY_SY + 4);
    g->time = 100.0f;
    g->scrap[ENEMY] = 100000;
    // On normal this makes 27 army units, 14 tanks and 13 infantry. The five harvesters bring the
    // total to 32, above the cap of 28, so training would stop here if they were counted.
    for (int i = 0; i < c.cap - 1; i++) add_unit(i % 2 ? UT_INFANTRY : UT_TANK, ENEMY);
    for (int i = 0; i < 5; i++) add_unit(UT_HARVESTER, ENEMY);  // harvesters are not army
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(B(factory).queue_len, 1) << "one below the cap";
    // The medic fills the last place. The queue is not emptied between the turns, so another order
    // would show as a length of 2.
    add_unit(UT_MEDIC, ENEMY);
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(B(factory).queue_len, 1) << "at the cap";
}

INSTANTIATE_TEST_SUITE_P(AiCaps, AiArmyCap,
                         ::testing::Values(CapCase{DIFF_HARD, 40}, CapCase{DIFF_NORMAL, 28},
                                           CapCase{DIFF_EASY, 18}, CapCase{-3, 18}));

TEST_F(AiMatch, EveryArmyKindIsQueuedAboutEquallyOften) {
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    factory = finished(BT_WARFACTORY, ENEMY, ENEMY_SX + 2, ENEMY_SY - 1);
    finished(BT_LAB, ENEMY, ENEMY_SX - 6, ENEMY_SY + 4);
    g->time = 100.0f;
    int counts[UT_COUNT] = {};
    const int turns = 7000;
    for (int t = 0; t < turns; t++) {
        // Scrap and queue are restored before each turn so that neither an empty purse nor a full
        // queue can skip a draw. Nothing leaves the queue as a finished unit, so the army never
        // nears its cap.
        g->scrap[ENEMY] = 100000;
        B(factory).queue_len = 0;
        ai_run_faction(g.get(), ENEMY);
        ASSERT_EQ(B(factory).queue_len, 1);
        counts[B(factory).queue[0]]++;
    }
    // Over 7000 turns each of the seven kinds should come up about 1000 times; the test allows 801
    // to 1199.
    for (UnitType a : ARMY) {
        EXPECT_GT(counts[a], turns / 7 * 8 / 10) << a;
        EXPECT_LT(counts[a], turns / 7 * 12 / 10) << a;
    }
    EXPECT_EQ(counts[UT_MEDIC], 0);
    EXPECT_EQ(counts[UT_HARVESTER], 0);
}

// ---------------------------------------------------------------- waves

TEST_F(AiMatch, FirstWaveLeavesOnTheNinthHardTurn) {
    g->diff = DIFF_HARD;
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    // Without scrap nothing is bought, so the turns do nothing but advance the wave counter.
    g->scrap[ENEMY] = 0;
    const int tank = add_unit(UT_TANK, ENEMY);
    const int buggy = add_unit(UT_BUGGY, ENEMY);
    const int corpse = add_unit(UT_TANK, ENEMY);
    g->units[corpse].dead = 1;
    const int harv = add_unit(UT_HARVESTER, ENEMY);
    const int mine = add_unit(UT_TANK, HUMAN);

    testing::internal::CaptureStdout();
    // A hard turn adds 4, so eight turns give 32, which is still too little. The ninth makes 36,
    // sends the wave and sets the counter back to 0.
    for (int t = 0; t < 8; t++) ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g->units[tank].order, ORDER_NONE);
    EXPECT_EQ(g->ai_wave[ENEMY], 32.0f);

    testing::internal::CaptureStdout();
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[brax] Gorvak warband (2) advances on the Tarnites!\n");
    EXPECT_EQ(g->ai_wave[ENEMY], 0.0f);
    // Waves head for the centre of the other side's start tile: 20 * 32 + 16 = 656 and 24 * 32 +
    // 16 = 784. The dead tank, the harvester and the human's tank get no order and are left out of
    // the announced 2.
    const float tx = HUMAN_SX * 32 + 16, ty = HUMAN_SY * 32 + 16;
    for (int i : {tank, buggy}) {
        EXPECT_EQ(g->units[i].order, ORDER_ATTACKMOVE);
        EXPECT_EQ(g->units[i].state, STATE_MOVING);
        EXPECT_EQ(g->units[i].dest_x, tx);
        EXPECT_EQ(g->units[i].dest_y, ty);
    }
    for (int i : {corpse, harv, mine}) EXPECT_EQ(g->units[i].order, ORDER_NONE);
    EXPECT_EQ(g->log_count, 0) << "the enemy's waves are not in the player's log";
}

TEST_F(AiMatch, WaveWithoutArmyWritesNothing) {
    cc = finished(BT_BASE, ENEMY, ENEMY_SX - 1, ENEMY_SY - 1);
    g->scrap[ENEMY] = 0;
    add_unit(UT_HARVESTER, ENEMY);
    // One normal turn lifts this to 36. The counter is reset even though there is nobody to send,
    // so the next wave is a full wait away.
    g->ai_wave[ENEMY] = 30.0f;
    testing::internal::CaptureStdout();
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g->ai_wave[ENEMY], 0.0f);
}

TEST_F(AiMatch, AutoPlaysTheHumanSideInTheSameStep) {
    g_auto = 1;
    base_of(ENEMY, ENEMY_SX, ENEMY_SY);
    const int enemy_factory = factory;
    base_of(HUMAN, HUMAN_SX, HUMAN_SY);
    const int human_factory = factory;
    const int mine = add_unit(UT_TANK, HUMAN);
    g->scrap[ENEMY] = g->scrap[HUMAN] = 100000;
    // The human side starts at 30 and the enemy at 0, so the same turn of 6 sends the human's wave
    // and leaves the enemy's counter at 6. That shows the two counters are separate.
    g->ai_wave[HUMAN] = 30.0f;
    g->ai_timer = 0.01f;

    testing::internal::CaptureStdout();
    ai_update(g.get(), 0.02f);
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(B(enemy_factory).queue_len, 1);
    EXPECT_EQ(B(human_factory).queue_len, 1);
    EXPECT_EQ(g->ai_wave[ENEMY], 6.0f);
    EXPECT_EQ(g->ai_wave[HUMAN], 0.0f);
    EXPECT_EQ(out, "[brax] Tarnites warband (1) advances on the Gorvak!\n");
    EXPECT_EQ(g->units[mine].order, ORDER_ATTACKMOVE);
    EXPECT_EQ(g->units[mine].dest_x, (float)(ENEMY_SX * 32 + 16));
    EXPECT_EQ(g->units[mine].dest_y, (float)(ENEMY_SY * 32 + 16));
    // Unlike the enemy's waves, one sent for the human side does reach the player's log.
    ASSERT_EQ(g->log_count, 1);
    EXPECT_STREQ(g->log[0], "Warband (1 units) sent to attack!");
}

TEST_F(AiMatch, WithoutAutoTheHumanSideIsLeftAlone) {
    base_of(HUMAN, HUMAN_SX, HUMAN_SY);
    g->ai_timer = 0.01f;
    ai_update(g.get(), 0.02f);
    EXPECT_EQ(B(factory).queue_len, 0);
    EXPECT_EQ(g->scrap[HUMAN], 1500);
}

// Faction values come from files and options; a wrong one must not reach
// past the four-entry per-faction arrays.
TEST_F(AiMatch, FactionsOutsideThePlayableThreeAreIgnored) {
    base_of(ENEMY, ENEMY_SX, ENEMY_SY);
    std::unique_ptr<Game> before(new Game());
    // A byte copy of the whole match, to be compared after the calls. It is shallow: both matches
    // point to the same tile and fog arrays, which TearDown frees once, through g.
    std::memcpy((void*)before.get(), (const void*)g.get(), sizeof(Game));
    // Covers 0, which is inside the arrays but no playable side, 4, the first index past them, and
    // values far out in both directions.
    for (int f : {0, 4, -1, 99, -100000, 1 << 30}) ai_run_faction(g.get(), (Faction)f);
    EXPECT_EQ(std::memcmp((const void*)before.get(), (const void*)g.get(), sizeof(Game)), 0);

    g_auto = 1;
    g->enemy = (Faction)1000;
    g->human = (Faction)-7;
    g->ai_timer = 0.0f;
    ai_update(g.get(), 0.1f);
    // The clock still restarts when neither side can be played.
    EXPECT_EQ(g->ai_timer, 6.0f);
    EXPECT_EQ(g->bld_count, before->bld_count);
}

TEST_F(AiMatch, WaveAgainstAnUnplayableTargetSendsNobody) {
    base_of(ENEMY, ENEMY_SX, ENEMY_SY);
    // The enemy itself is valid here; it is the side it marches on that has no start tile to look
    // up. The counter passes the mark at 34 + 6 = 40 and is reset, but the tank must stay without
    // an order.
    g->human = (Faction)9;
    const int tank = add_unit(UT_TANK, ENEMY);
    g->ai_wave[ENEMY] = 34.0f;
    ai_run_faction(g.get(), ENEMY);
    EXPECT_EQ(g->ai_wave[ENEMY], 0.0f);
    EXPECT_EQ(g->units[tank].order, ORDER_NONE);
}

// ---------------------------------------------------------------- whole runs

// A set-up mission: the opponent's first turn comes at 5 s, its first wave
// (normal difficulty, one turn every 6 s) on the sixth turn, at 35 s.
TEST(AiRealMatch, FirstTurnAndFirstWave) {
    g_headless = 1;
    g_auto = 0;
    std::unique_ptr<Game> g(new Game());
    engine_init(g.get());
    engine_setup_match(g.get(), 0);
    ASSERT_EQ(g->diff, DIFF_NORMAL);
    ASSERT_EQ(g->ai_timer, 5.0f);
    const Faction e = g->enemy;
    const float step = 1.0f / 30.0f;
    // Counts waiting units and the one in production, so training shows whether or not the unit
    // has already left the queue.
    auto queued = [&](Faction f) {
        int n = 0;
        for (int i = 0; i < g->bld_count; i++)
            if (g->buildings[i].faction == f) n += g->buildings[i].queue_len + (g->buildings[i].producing != 0);
        return n;
    };
    int steps = 0;
    // The limit of 400 steps, about 13 s of play, ends the loop if no turn ever comes.
    while (g->ai_wave[e] == 0.0f && steps < 400) {
        EXPECT_EQ(queued(e), 0) << "nothing is trained before the first turn";
        engine_update(g.get(), step);
        steps++;
    }
    EXPECT_NEAR(g->time, 5.0f, 0.05f);
    EXPECT_EQ(g->ai_timer, 6.0f);
    EXPECT_GE(queued(e), 1);
    EXPECT_EQ(queued(g->human), 0) << "the player's side is not played without --auto";

    float prev = g->ai_wave[e];
    testing::internal::CaptureStdout();
    // The counter grows with each turn and falls only when a wave is due, so a drop marks the step
    // to look at: it goes 6, 12 and so on to 30, then 0. The step limit is a minute of play,
    // counted from the start of the match.
    while (g->state == GAME_PLAYING && steps < 30 * 60) {
        engine_update(g.get(), step);
        steps++;
        if (g->ai_wave[e] < prev) break;
        prev = g->ai_wave[e];
    }
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(g->ai_wave[e], 0.0f);
    // A turn can take one step more than its interval: the overshoot is dropped.
    EXPECT_GE(g->time, 35.0f - 0.01f);
    // Six turns can each come up to one step late; seven steps, about 0.23 s, leave one to spare
    // for rounding.
    EXPECT_LE(g->time, 35.0f + 7 * step);
    float tx = 0, ty = 0;
    map_tile_to_world(g->map.spawn_x[g->human], g->map.spawn_y[g->human], &tx, &ty);
    int sent = 0;
    for (int i = 0; i < g->unit_count; i++) {
        const Unit& u = g->units[i];
        // The units are checked straight after the step that sent them, before later steps can
        // change their orders. Their number must agree with the one in the announcement.
        if (u.faction != e || u.dead || u.type == UT_HARVESTER) continue;
        EXPECT_EQ(u.order, ORDER_ATTACKMOVE);
        EXPECT_EQ(u.dest_x, tx);
        EXPECT_EQ(u.dest_y, ty);
        sent++;
    }
    ASSERT_GE(sent, 1);
    EXPECT_NE(out.find("[brax] Gorvak warband (" + std::to_string(sent) + ") advances on the Tarnites!\n"),
              std::string::npos)
        << out;
    engine_shutdown(g.get());
}


// Runs the game through the shell and returns its standard output and standard error as one text,
// or an empty one when the shell cannot be started. The command changes to /tmp first, so a
// relative BRAX_BINARY would be looked up from there. SDL's dummy drivers remove the need for a
// display or sound device.
std::string run_headless(const char* args) {
    std::string cmd = std::string("cd /tmp && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                      BRAX_BINARY + " " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The army generator has a fixed seed: one command line, one match.
TEST(AiRun, SameCommandLineGivesTheSameMatch) {
    const char* args = "--mission 1 --headless 50 --speed 2 --auto";
    std::string a = run_headless(args);
    std::string b = run_headless(args);
    // Two runs that both failed could print the same text. Finding a warband shows that the match
    // got far enough for the opponent's random choices to matter.
    EXPECT_NE(a.find("warband"), std::string::npos) << a;
    EXPECT_EQ(a, b);
}

}  // namespace
