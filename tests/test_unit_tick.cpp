// The unit step: separation, timers and abilities, the harvester cycle,
// combat, movement along paths and removal of the dead.
#include <string>

#include "unit_fixture.h"

namespace {

// Loop limits written as 30 * n below mean n seconds of game time at this step length.
constexpr float STEP = 1.0f / 30.0f;

// Its steps() runs the unit step alone, so a shot that a unit fires stays in g->bullets, neither
// flying nor doing damage. The combat tests rely on this when they read bullet_count as the number
// of shots fired so far.
class UnitTick : public UnitFixture {
protected:
    void steps(int n, float dt = STEP) {
        for (int k = 0; k < n; k++) unit_update(g.get(), dt);
    }

    // Runs whole simulation steps (units, buildings, shots, effects).
    void battle_steps(int n) {
        // Units go first and shots later, so a unit killed by a shot is still in the array when
        // the step ends. It goes at the end of the next unit step.
        for (int k = 0; k < n; k++) {
            unit_update(g.get(), STEP);
            bld_update(g.get(), STEP);
            bullet_update(g.get(), STEP);
            particle_update(g.get(), STEP);
        }
    }

    // Steps until pred holds, at most max_steps; true when it held.
    template <class P>
    bool run_until(P pred, int max_steps) {
        // The condition is tested before stepping, so one that already holds costs no step.
        for (int k = 0; k < max_steps; k++) {
            if (pred()) return true;
            steps(1);
        }
        // Without this last look, a condition first met by the final step would be reported as
        // missed.
        return pred();
    }

    // Skips the dead explicitly, because a killed unit keeps its slot and counts in unit_count
    // until a later unit step removes it.
    int alive(Faction f) {
        int n = 0;
        for (int i = 0; i < g->unit_count; i++) n += (U(i).faction == f && !U(i).dead);
        return n;
    }
};

// ---------------------------------------------------------------- separation

TEST_F(UnitTick, UnitsOnTheSamePointDoNotPush) {
    // At distance zero there is no direction to push in, so neither unit may move, nor may its
    // position turn into NaN. EXPECT_EQ fails on NaN as well.
    int a = spawn(UT_INFANTRY, FACTION_TARNITE, 500, 500);
    int b = spawn(UT_INFANTRY, FACTION_GORVAK, 500, 500);
    unit_issue_hold(g.get(), a);
    unit_issue_hold(g.get(), b);
    U(a).attack = U(b).attack = 0;  // keep them from fighting
    steps(1);
    EXPECT_EQ(U(a).x, 500.0f);
    EXPECT_EQ(U(b).x, 500.0f);
}

TEST_F(UnitTick, PushDependsOnTheRadiusOfTheUnitPushed) {
    int tank = spawn(UT_TANK, FACTION_TARNITE, 500, 500);
    int rifle = spawn(UT_INFANTRY, FACTION_TARNITE, 525, 500);
    // The second pair stands far from the first, so the two pushes do not mix.
    int parked = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    int still = spawn(UT_INFANTRY, FACTION_TARNITE, 1010, 1000);
    U(parked).speed = 0;  // never pushed, but pushes
    steps(1);
    // The tank (r = 15) feels the rifleman 25 away: (30 - 25) / 30 of a unit push.
    EXPECT_FLOAT_EQ(U(tank).x, 500.0f - (5.0f / 30.0f) * 26.0f * STEP);
    EXPECT_EQ(U(tank).y, 500.0f);
    // The rifleman (r = 12) does not feel the tank: 25 >= 24.
    EXPECT_EQ(U(rifle).x, 525.0f);
    EXPECT_EQ(U(parked).x, 1000.0f);
    // Pushing starts below twice the radius of the unit pushed, here 24. At a distance of 10 the
    // share is (24 - 10) / 24, about 0.58 of 26 pixels per second, or roughly half a pixel in this
    // step.
    EXPECT_FLOAT_EQ(U(still).x, 1010.0f + (14.0f / 24.0f) * 26.0f * STEP);
}

TEST_F(UnitTick, BuildingsPushUnitsOutOfAndAwayFromTheirRectangle) {
    finished_bld(BT_REFINERY, FACTION_TARNITE, 30, 30);  // x, y from 960 to 1024
    finished_bld(BT_REFINERY, FACTION_TARNITE, 40, 30);  // centre (1312, 992)
    int inside = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 992);
    // The footprint ends at x = 1024, so this unit is outside it but nearer than its own radius of
    // 12. It is pushed as fast as the one inside.
    int edge = spawn(UT_INFANTRY, FACTION_TARNITE, 1034, 992);    // 10 right of the edge
    int clear = spawn(UT_INFANTRY, FACTION_TARNITE, 1037, 1100);  // well below the corner
    int centre = spawn(UT_INFANTRY, FACTION_GORVAK, 1312, 992);
    // The Gorvak unit would otherwise be an enemy in the middle of the scene, and fighting or
    // chasing would disturb the positions.
    for (int i : {inside, edge, clear, centre}) U(i).attack = 0;
    steps(1);
    // From the centre (992, 992) outwards, at 1.5 * 26 = 39 pixels per second.
    EXPECT_FLOAT_EQ(U(inside).x, 1000.0f + 39.0f * STEP);
    EXPECT_FLOAT_EQ(U(edge).x, 1034.0f + 39.0f * STEP);
    EXPECT_EQ(U(clear).x, 1037.0f);
    // On the exact centre the outward direction has length zero. Dividing by it would give NaN, so
    // the step needs a substitute direction, and the next check wants a real move along x.
    EXPECT_TRUE(std::isfinite(U(centre).x) && std::isfinite(U(centre).y));
    EXPECT_NE(U(centre).x, 1312.0f);
}

// ---------------------------------------------------------------- timers and abilities

TEST_F(UnitTick, HealAuraMendsOthersFasterAfterAPulse) {
    int medic = spawn(UT_MEDIC, FACTION_TARNITE, 500, 500);
    // 69 and 71 pixels from the medic put this unit and the next on either side of the aura's
    // reach. The foe is closer, at 60, but belongs to another faction.
    int near = spawn(UT_INFANTRY, FACTION_TARNITE, 569, 500);
    int far = spawn(UT_INFANTRY, FACTION_TARNITE, 571, 500);
    int foe = spawn(UT_MEDIC, FACTION_GORVAK, 500, 560);
    for (int i : {medic, near, far, foe}) {
        U(i).hp = 100.0f;
        U(i).speed = 0;  // no pushing
        U(i).attack = 0;
    }
    steps(1, 0.5f);
    // 22 points per second over half a second gives 11.
    EXPECT_EQ(U(near).hp, 100.0f + 22.0f * 0.5f);
    EXPECT_EQ(U(far).hp, 100.0f);
    EXPECT_EQ(U(medic).hp, 100.0f);  // not by its own aura
    EXPECT_EQ(U(foe).hp, 100.0f);

    unit_ability_use(g.get(), medic);  // +120 all round, then 60 per second for 8 s
    // Read after the ability, since its lump of healing is applied at once and must not be counted
    // as part of the next step.
    float hp = U(near).hp;
    steps(1, 0.5f);
    EXPECT_EQ(U(near).hp, hp + 60.0f * 0.5f);
    // The 8 seconds started by the ability, less the half second just stepped.
    EXPECT_EQ(U(medic).ability_cd, 7.5f);
    // One point short of full: the 30 points due in this step would overshoot, so the result must
    // be capped at max_hp.
    U(near).hp = U(near).max_hp - 1.0f;
    steps(1, 0.5f);
    EXPECT_EQ(U(near).hp, U(near).max_hp);
}

TEST_F(UnitTick, SiegeModeStopsAMovingUnit) {
    int t = spawn(UT_TANK, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    unit_issue_move(g.get(), t, tile_centre(30), tile_centre(10), 0);
    steps(3);
    // Taken after the unit has begun to walk, so the last check shows that the siege stop takes
    // effect before movement in the same step, without one more stride.
    float x = U(t).x;
    EXPECT_GT(x, tile_centre(10));
    unit_ability_use(g.get(), t);
    steps(1);
    EXPECT_EQ(U(t).state, STATE_IDLE);
    EXPECT_EQ(U(t).path.len, 0);
    EXPECT_EQ(U(t).x, x);
}

// ---------------------------------------------------------------- harvesting

class UnitHarvest : public UnitTick {
protected:
    float cap() { return (float)unit_def(UT_HARVESTER, FACTION_TARNITE)->cargo; }
};

// The amount taken is the least of 4, the scrap on the tile and the room left. With 998 of 1000
// aboard, only 2 leave the tile and 198 remain. A tile that reaches zero turns into rubble, even
// when a full 4 emptied it.
TEST_F(UnitHarvest, TakesUpToFourAPerStepAndNoMoreThanTheRoomLeft) {
    struct Case {
        int tile_scrap;
        float cargo_before;
        float cargo_after;
        int tile_after;
        int terrain_after;
    } cases[] = {
        {3, 0.0f, 3.0f, 0, T_RUBBLE},
        {200, 0.0f, 4.0f, 196, T_SCRAP},
        {200, 998.0f, 1000.0f, 198, T_SCRAP},
        {4, 10.0f, 14.0f, 0, T_RUBBLE},
    };
    for (const Case& c : cases) {
        // googletest calls SetUp once per test. Calling it again by hand gives each case a new
        // world, with no units, scrap or stock left from the case before.
        SetUp();
        // The third case has its numbers written for a capacity of 1000, so a changed unit table
        // should stop the test here.
        ASSERT_EQ(cap(), 1000.0f);
        put_scrap(20, 20, c.tile_scrap);
        int h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(20), tile_centre(20));
        U(h).state = STATE_GATHERING;
        U(h).order = ORDER_GATHER;
        U(h).cargo = c.cargo_before;
        steps(1, 2.0f);  // once per step, whatever its length
        EXPECT_EQ(U(h).cargo, c.cargo_after) << c.tile_scrap << " " << c.cargo_before;
        EXPECT_EQ(tile(20, 20).scrap, c.tile_after);
        EXPECT_EQ(tile(20, 20).terrain, c.terrain_after);
    }
}

TEST_F(UnitHarvest, AnIdleHarvesterCannotBeParkedWhileScrapRemains) {
    put_scrap(40, 20, 100);
    int h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(20), tile_centre(20));
    // The stop order does not last: the next step finds the harvester idle, turns its order back
    // to gathering and sends it to the scrap.
    unit_issue_stop(g.get(), h);
    steps(1);
    EXPECT_EQ(U(h).state, STATE_MOVING);
    EXPECT_EQ(U(h).order, ORDER_GATHER);
    EXPECT_EQ(U(h).dest_x, tile_centre(40));
    // On arrival it starts gathering.
    EXPECT_TRUE(run_until([&] { return U(h).state == STATE_GATHERING; }, 30 * 20));
    steps(1);
    EXPECT_GT(U(h).cargo, 0.0f);
}

TEST_F(UnitHarvest, DeliversFromEverySideOfTheRefinery) {
    // The refinery stands on tiles (60..61, 60..61); paths to it end on a tile
    // beside it, 50.6 or 67.9 pixels from its centre.
    struct Side {
        int sx, sy;
    } sides[] = {{60, 45}, {75, 60}, {60, 75}, {45, 60}, {48, 48}, {72, 48},
                 {72, 72}, {48, 72}, {52, 61}, {61, 70}, {70, 59}, {59, 52}};
    // Twelve starting points all round the building, because the path ends on a different
    // neighbouring tile depending on the approach, and a deposit reach that is too short would
    // fail from some sides only.
    for (const Side& s : sides) {
        SetUp();
        int ref = finished_bld(BT_REFINERY, FACTION_TARNITE, 60, 60);
        ASSERT_GE(ref, 0);
        put_scrap(s.sx, s.sy, 250);
        int h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(s.sx), tile_centre(s.sy));
        U(h).state = STATE_GATHERING;
        U(h).order = ORDER_GATHER;
        // One bite of 4 fills it to 1000, so the trip to the refinery starts almost at once. The
        // tile keeps 246 for the return trip.
        U(h).cargo = 996.0f;
        // The result is not checked here: if nothing is delivered within a minute, the stock is
        // still 1500 and the next line reports it with the tile.
        run_until([&] { return g->scrap[FACTION_TARNITE] != 1500; }, 30 * 60);
        // The starting stock of 1500 plus one full load of 1000. Any other sum means a load was
        // lost, split or counted twice.
        EXPECT_EQ(g->scrap[FACTION_TARNITE], 2500) << "from tile " << s.sx << "," << s.sy;
        EXPECT_EQ(U(h).cargo, 0.0f);
        // And back to the scrap for the next load.
        EXPECT_TRUE(run_until([&] { return U(h).state == STATE_GATHERING; }, 30 * 30))
            << "from tile " << s.sx << "," << s.sy;
    }
}

TEST_F(UnitHarvest, AFullHarvesterAtTheEndOfItsPathHeadsForTheRefinery) {
    finished_bld(BT_REFINERY, FACTION_TARNITE, 60, 60);
    put_scrap(30, 30, 100);
    int h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(40), tile_centre(40));
    U(h).cargo = cap();
    // Moving with no path planned stands for having come to the end of one. Being full, the
    // harvester must choose the refinery over the scrap that is also on the map.
    U(h).state = STATE_MOVING;
    U(h).order = ORDER_GATHER;
    steps(1);
    EXPECT_EQ(U(h).state, STATE_MOVING);
    // The destination is the centre of the building: 60 tiles of 32 pixels, plus half of its 64
    // pixel width, makes 1952.
    EXPECT_EQ(U(h).dest_x, 60.0f * 32 + 32);
    EXPECT_EQ(U(h).dest_y, 60.0f * 32 + 32);

    // With no refinery at all it waits.
    SetUp();
    put_scrap(30, 30, 100);
    h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(40), tile_centre(40));
    U(h).cargo = cap();
    U(h).state = STATE_MOVING;
    U(h).order = ORDER_GATHER;
    // Several steps, to show that it settles in idle with its load and is not sent off to the
    // scrap at (30, 30) while full.
    steps(3);
    EXPECT_EQ(U(h).state, STATE_IDLE);
    EXPECT_EQ(U(h).cargo, cap());
}

TEST_F(UnitHarvest, DepositsBetweenTwoRefineries) {
    // The footprints span x from 640 to 704 and from 768 to 832, both with y from 640 to 704. The
    // harvester at (750, 720) is outside both.
    finished_bld(BT_REFINERY, FACTION_TARNITE, 20, 20);
    finished_bld(BT_REFINERY, FACTION_TARNITE, 24, 20);
    // Between the two, nearer the second's centre (800, 672) than the first's (672, 672).
    int h = spawn(UT_HARVESTER, FACTION_TARNITE, 750.0f, 720.0f);
    U(h).cargo = 321.0f;
    U(h).state = STATE_MOVING;
    U(h).order = ORDER_RETURN;
    // Starting from zero makes the stock equal to the cargo handed over, so a deposit made to both
    // refineries would show as 642.
    g->scrap[FACTION_TARNITE] = 0;
    steps(1);
    EXPECT_EQ(g->scrap[FACTION_TARNITE], 321);
    EXPECT_EQ(U(h).cargo, 0.0f);
    EXPECT_EQ(U(h).state, STATE_IDLE);  // no scrap to go back to
}

TEST_F(UnitHarvest, OnlyGatherAndReturnOrdersDeposit) {
    finished_bld(BT_REFINERY, FACTION_TARNITE, 20, 20);
    // Both orders leave a full harvester right beside the refinery, where only the order keeps it
    // from depositing.
    for (int order : {ORDER_MOVE, ORDER_STOP}) {
        int h = spawn(UT_HARVESTER, FACTION_TARNITE, 708.0f, 672.0f);  // 4 right of the footprint
        U(h).cargo = cap();
        U(h).order = (OrderType)order;
        steps(10);
        EXPECT_EQ(g->scrap[FACTION_TARNITE], 1500);
        EXPECT_EQ(U(h).cargo, cap());
        EXPECT_EQ(U(h).dest_x, 672.0f);  // sent toward the refinery all the same
        // There is no SetUp between these cases, so the harvester is killed and one more step
        // removes it before the next one is spawned on the same spot.
        U(h).dead = 1;
        steps(1);
    }
}

// Stocks are kept for factions 1 to 3. The values tried lie below, just above and far above that
// range: the cargo must still be emptied, without a write to any of the three stocks.
TEST_F(UnitHarvest, DepositsOfFactionsWithoutAStockAreDropped) {
    for (int f : {0, 4, 77}) {
        int b = bld_spawn(g.get(), BT_REFINERY, (Faction)f, 20, 20);
        ASSERT_GE(b, 0);
        int h = spawn(UT_HARVESTER, (Faction)f, 700.0f, 672.0f);  // on the footprint
        U(h).cargo = 50.0f;
        U(h).state = STATE_MOVING;
        U(h).order = ORDER_RETURN;
        steps(1);
        EXPECT_EQ(U(h).cargo, 0.0f) << f;
        // Building and unit are both cleared away, each by its own update, so that the next
        // faction can build on the same tiles.
        g->buildings[b].dead = 1;
        U(h).dead = 1;
        bld_update(g.get(), STEP);
        steps(1);
    }
    for (int f = 1; f < 4; f++) EXPECT_EQ(g->scrap[f], 1500);
}

TEST_F(UnitHarvest, UnreachableScrapIsNotPlannedForEveryStep) {
    enum { ISLAND, UNWALKABLE };
    for (int kind : {ISLAND, UNWALKABLE}) {
        SetUp();
        put_scrap(70, 40, 100);
        if (kind == ISLAND) {
            // Draws a closed ring of water, 5 by 5 tiles, around the scrap at (70, 40). The scrap
            // tile itself stays walkable but no path leads to it.
            for (int y = 38; y <= 42; y++)
                for (int x = 68; x <= 72; x++)
                    if (x == 68 || x == 72 || y == 38 || y == 42) {
                        tile(x, y).terrain = T_WATER;
                        tile(x, y).walkable = 0;
                    }
        } else {
            // Here the surroundings are open but the goal tile itself cannot be entered, which is
            // the other way for planning to fail.
            tile(70, 40).walkable = 0;
        }
        int h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(40), tile_centre(40));
        // Planning arms a one-second timer, so a step that planned ends with it at 1.
        int plans = 0, n = 0;
        // Gives up after 30 seconds, so a harvester that never arrives fails the check below
        // instead of hanging the test.
        while (U(h).state != STATE_GATHERING && n < 30 * 30) {
            steps(1);
            n++;
            plans += U(h).repath_timer == 1.0f;
        }
        // Walking straight on, it still gets there, planning about once a second.
        EXPECT_EQ(U(h).state, STATE_GATHERING) << kind;
        // One plan per second plus 3 to spare: a walk of 300 steps may plan 13 times, where
        // planning on every step would give 300.
        EXPECT_LE(plans, n / 30 + 3) << kind << " after " << n << " steps";
    }
}

// The replan timer as a step finds it, and whether that step plans again:
// used up, used up during the step, or with time left.
struct ReplanTimer {
    float timer;
    bool plans;
};
// Starting at STEP, the countdown lands on exactly zero within the step and must plan in that same
// step. Starting at 2 * STEP, one STEP is left and it must not. The harvester and the chase tests
// share this table.
constexpr ReplanTimer REPLAN_TIMERS[] = {{0.0f, true}, {STEP, true}, {0.5f, false}, {2.0f * STEP, false}};

// A harvester walking on to its scrap keeps going while its plan is younger
// than a second and plans again once the timer is used up: at exactly zero,
// whether it starts the step there or reaches it during the step.
TEST_F(UnitHarvest, ReplansOnceItsTimerIsExactlyZero) {
    for (const auto& c : REPLAN_TIMERS) {
        SCOPED_TRACE(c.timer);
        SetUp();
        put_scrap(70, 40, 100);
        const int h = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(40), tile_centre(40));
        steps(1);
        ASSERT_EQ(U(h).state, STATE_MOVING);
        ASSERT_EQ(U(h).repath_timer, 1.0f) << "the first step plans the way to the scrap";
        // With the path emptied, a length above 1 after the next step can only come from a new
        // plan.
        U(h).path.len = 0;  // the plan used up
        U(h).repath_timer = c.timer;
        steps(1);
        // Planning sets the timer to 1 after the countdown has run, so exactly 1 marks a step that
        // planned. The other starting values can only have gone down.
        EXPECT_EQ(U(h).repath_timer == 1.0f, c.plans);
        EXPECT_EQ(U(h).path.len > 1, c.plans);
    }
}

// ---------------------------------------------------------------- combat

class UnitCombat : public UnitTick {};

TEST_F(UnitCombat, IdleUnitsAcquireTheNearestEnemyInSight) {
    int me = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    float sight = U(me).sight;
    // Sight is a strict limit: a unit at exactly that distance is ignored.
    spawn(UT_INFANTRY, FACTION_GORVAK, 1000 + sight, 1000);  // exactly at sight: not taken
    // At 150 this one ties with the next, and the lower index must win, so a later candidate has
    // to be strictly nearer to replace it. Neutral units count as enemies here.
    int b = spawn(UT_INFANTRY, FACTION_NEUTRAL, 1000, 1000 - 150);
    int c = spawn(UT_INFANTRY, FACTION_GORVAK, 1000 + 150, 1000);  // same distance, later index
    spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1060);                 // own side
    finished_bld(BT_POWER, FACTION_GORVAK, 33, 31);                  // nearer, but units come first
    // Starts at 1 because index 0 is the unit under test, which must keep its attack to acquire
    // anything.
    for (int i = 1; i < g->unit_count; i++) {
        U(i).attack = 0;
        U(i).speed = 0;
    }
    U(me).speed = 0;
    steps(1);
    EXPECT_EQ(U(me).order, ORDER_ATTACK);
    EXPECT_EQ(U(me).state, STATE_ATTACKING);
    EXPECT_EQ(U(me).target_unit, U(b).id);
    // A unit aims at a unit or at a building, and -1 marks the one not in use.
    EXPECT_EQ(U(me).target_bld, -1);
    (void)c;
}

TEST_F(UnitCombat, BuildingsAreTakenWhenNoUnitIsInSight) {
    int me = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    // Spawned before the nearer one, so taking the first building found instead of the closest
    // would fail.
    int far = finished_bld(BT_POWER, FACTION_GORVAK, 36, 31);
    int near = finished_bld(BT_POWER, FACTION_GORVAK, 33, 31);
    U(me).speed = 0;
    steps(1);
    EXPECT_EQ(U(me).target_bld, g->buildings[near].id);
    EXPECT_EQ(U(me).target_unit, -1);
    (void)far;
}

TEST_F(UnitCombat, MovingUnitsAcquireOnlyOnAttackMove) {
    int a = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    int b = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1100);
    // Both walkers are equally far from this enemy, about 158 pixels, so only the last argument of
    // the move order, 1 for attack-move, can explain the different outcome.
    spawn(UT_INFANTRY, FACTION_GORVAK, 1150, 1050);
    U(2).attack = 0;
    unit_issue_move(g.get(), a, 2000, 1000, 0);
    unit_issue_move(g.get(), b, 2000, 1100, 1);
    steps(1);
    EXPECT_EQ(U(a).order, ORDER_MOVE);
    EXPECT_EQ(U(a).state, STATE_MOVING);
    EXPECT_EQ(U(b).order, ORDER_ATTACK);
    EXPECT_EQ(U(b).target_unit, U(2).id);
}

TEST_F(UnitCombat, FiringSpawnsAShotFromTheMuzzleAndArmsTheReload) {
    struct Case {
        UnitType t;
        int autoloaders;
        int kind;
        float base;
    } cases[] = {
        {UT_INFANTRY, 0, BULLET_ROUND, 0.8f}, {UT_TANK, 0, BULLET_SHELL, 1.0f},
        {UT_ARTILLERY, 3, BULLET_SHELL, 2.2f}, {UT_ROCKET, 1, BULLET_ROCKET, 1.0f},
        {UT_FLAMER, 0, BULLET_ROUND, 1.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set before the spawn, as reload_mul already reflects the research when the unit is first
        // read.
        g->research[FACTION_TARNITE][RES_AUTOLOADERS] = c.autoloaders;
        int me = spawn(c.t, FACTION_TARNITE, 1000, 1000);
        int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 1000, 1040);
        U(foe).attack = 0;
        unit_issue_attack_unit(g.get(), me, U(foe).id);
        steps(1);
        // Must be fatal, since the lines after it read the first shot.
        ASSERT_EQ(g->bullet_count, 1) << c.t;
        const Bullet& b = g->bullets[0];
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.target_unit, U(foe).id);
        EXPECT_EQ(b.target_bld, -1);
        EXPECT_EQ(b.damage, U(me).attack);
        EXPECT_EQ(b.faction, FACTION_TARNITE);
        // The foe is straight below, and y grows downwards, so the heading is a quarter turn, pi /
        // 2.
        EXPECT_FLOAT_EQ(U(me).heading, 1.5707964f);
        // The cosine of a float pi / 2 is tiny but not zero, hence the tolerance. Along y the
        // muzzle lies 14 pixels ahead of the unit.
        EXPECT_NEAR(b.ox, 1000.0f, 1e-3f);
        EXPECT_FLOAT_EQ(b.oy, 1014.0f);
        EXPECT_EQ(g->particle_count, 8);
        // The reload starts in full on the step that fires, with nothing of that step taken off.
        // For the artillery at level 3 it is 2.2 / 1.36, about 1.62 seconds.
        EXPECT_EQ(U(me).atk_cd, c.base / U(me).reload_mul);
        if (c.t == UT_ARTILLERY || c.t == UT_FLAMER) {
            EXPECT_EQ(U(me).anim, 1.0f);
        }
        EXPECT_EQ(U(me).state, STATE_ATTACKING);
        // No second shot until the reload has run.
        steps(1);
        EXPECT_EQ(g->bullet_count, 1);
    }
}

TEST_F(UnitCombat, ArtilleryWithAutoloadersFiresEvery1Point618Seconds) {
    g->research[FACTION_TARNITE][RES_AUTOLOADERS] = 3;
    int me = spawn(UT_ARTILLERY, FACTION_TARNITE, 1000, 1000);
    int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 1100, 1000);
    U(foe).attack = 0;
    U(foe).speed = 0;
    unit_issue_attack_unit(g.get(), me, U(foe).id);
    EXPECT_FLOAT_EQ(2.2f / U(me).reload_mul, 2.2f / 1.36f);
    int fired = 0;
    float prev = 0.0f;
    for (int k = 0; k < 30 * 10; k++) {
        steps(1);
        // The cooldown only falls between shots, so a rise from one step to the next means the gun
        // fired and was rearmed.
        if (U(me).atk_cd > prev) fired++;
        prev = U(me).atk_cd;
    }
    // 10 s / (2.2 / 1.36) = 6.18: seven shots counting the first.
    EXPECT_EQ(fired, 7);
    EXPECT_EQ(g->bullet_count, 7);
}

TEST_F(UnitCombat, OutOfRangeUnitsChaseUnlessHolding) {
    int me = spawn(UT_INFANTRY, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    int holder = spawn(UT_INFANTRY, FACTION_TARNITE, tile_centre(10), tile_centre(20));
    int foe = spawn(UT_INFANTRY, FACTION_GORVAK, tile_centre(30), tile_centre(15));
    U(foe).attack = 0;
    U(foe).speed = 0;
    // Hold is given before the attack order and outlasts it: the holder keeps its target and the
    // attacking state, but does not leave its place.
    unit_issue_hold(g.get(), holder);
    unit_issue_attack_unit(g.get(), me, U(foe).id);
    unit_issue_attack_unit(g.get(), holder, U(foe).id);
    steps(1);
    EXPECT_EQ(U(me).state, STATE_MOVING);
    EXPECT_EQ(U(me).order, ORDER_ATTACK);
    EXPECT_EQ(U(me).dest_x, U(foe).x);
    EXPECT_EQ(U(me).dest_y, U(foe).y);
    EXPECT_GT(U(me).path.len, 0);
    // Planning and the first stride happen in the same step.
    EXPECT_GT(U(me).x, tile_centre(10));
    EXPECT_EQ(U(holder).state, STATE_ATTACKING);
    EXPECT_EQ(U(holder).x, tile_centre(10));
    EXPECT_EQ(U(holder).target_unit, U(foe).id);
    // The chaser closes in and fires while it walks.
    int k = 0;
    while (g->bullet_count == 0 && k++ < 30 * 20) steps(1);
    EXPECT_EQ(g->bullet_count, 1);
    EXPECT_EQ(g->bullets[0].faction, FACTION_TARNITE);
}

TEST_F(UnitCombat, HoldAcquiresOnlyWithinRange) {
    int me = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    unit_issue_hold(g.get(), me);
    // Holding units take targets within their range, not their sight. At 20 pixels beyond it the
    // order stays as hold left it, and one pixel inside it turns into an attack.
    int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 1000 + U(me).range + 20, 1000);
    U(foe).attack = 0;
    U(foe).speed = 0;
    steps(1);
    EXPECT_EQ(U(me).order, ORDER_STOP);
    U(foe).x = 1000 + U(me).range - 1;
    steps(1);
    EXPECT_EQ(U(me).order, ORDER_ATTACK);
    EXPECT_EQ(U(me).target_unit, U(foe).id);
}

TEST_F(UnitCombat, AfterItsTargetDiesAUnitWaitsForOrders) {
    int me = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 1050, 1000);
    int other = spawn(UT_INFANTRY, FACTION_GORVAK, 1000, 1060);
    U(foe).attack = U(other).attack = 0;
    U(foe).speed = U(other).speed = 0;
    unit_issue_attack_unit(g.get(), me, U(foe).id);
    // The running reload stops it from firing before the target is gone, so any shot counted later
    // would be at the other enemy.
    U(me).atk_cd = 0.5f;
    unit_apply_damage(g.get(), &U(foe), 1e6f);
    steps(1);  // the dead one is removed at the end of this step
    EXPECT_EQ(g->unit_count, 2);
    steps(30);
    // The order still names a target that no longer exists. While it stands, the unit looks for no
    // new one, although another enemy is 60 pixels away.
    EXPECT_EQ(U(me).order, ORDER_ATTACK);
    EXPECT_EQ(g->bullet_count, 0);
    // The reload has run out, so it is not the cooldown that keeps the gun silent.
    EXPECT_LE(U(me).atk_cd, 0.0f);
    // A new order makes it fight again.
    unit_issue_move(g.get(), me, 1000, 1000, 1);
    steps(2);
    // The second foe was spawned at index 2 and has moved down to 1 since the dead one was
    // removed. Indices change on removal; ids do not.
    EXPECT_EQ(U(me).target_unit, U(1).id);
    EXPECT_EQ(g->bullet_count, 1);
}

TEST_F(UnitCombat, CooldownRunsOnlyUnderAnAttackOrder) {
    int me = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1000);
    U(me).atk_cd = 0.5f;
    unit_issue_move(g.get(), me, 2000, 1000, 0);
    // Three steps would have taken a tenth of a second off if the cooldown ran under a move order.
    steps(3);
    EXPECT_EQ(U(me).atk_cd, 0.5f);
}

TEST_F(UnitCombat, ASiegedArtilleryChasingIsStoppedOnTheNextStep) {
    int me = spawn(UT_ARTILLERY, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    int foe = spawn(UT_INFANTRY, FACTION_GORVAK, tile_centre(30), tile_centre(10));
    U(foe).attack = 0;
    U(foe).speed = 0;
    unit_ability_use(g.get(), me);
    unit_issue_attack_unit(g.get(), me, U(foe).id);
    steps(1);
    EXPECT_EQ(U(me).state, STATE_MOVING);
    float x = U(me).x;
    EXPECT_GT(x, tile_centre(10));
    steps(1);
    EXPECT_GT(U(me).x, x);  // stopped by siege, set off again by the chase in the same step
    EXPECT_EQ(U(me).state, STATE_MOVING);
    // In siege range (x 1.6) it stays put and fires.
    U(me).x = tile_centre(30) - U(me).range * 1.5f;
    steps(1);
    EXPECT_EQ(U(me).state, STATE_IDLE);  // stopped, and firing does not set it moving
    EXPECT_EQ(g->bullet_count, 1);
}

TEST_F(UnitCombat, TheStrongerSideWinsAFight) {
    int tanks[5];
    // 30 pixels apart is twice a tank's radius, so the tanks do not push each other at the start.
    for (int k = 0; k < 5; k++) tanks[k] = spawn(UT_TANK, FACTION_TARNITE, 1000 + 30.0f * k, 1000);
    int riflemen[5];
    for (int k = 0; k < 5; k++) riflemen[k] = spawn(UT_INFANTRY, FACTION_GORVAK, 1000 + 30.0f * k, 1400);
    // Each side attack-moves to the middle of the other's starting row, so they meet on the way.
    unit_issue_move_group(g.get(), tanks, 5, 1, 1060, 1400);
    unit_issue_move_group(g.get(), riflemen, 5, 1, 1060, 1000);
    // A unit whose target died waits for orders; send such units on as commanders would.
    auto reorder = [&] {
        for (int i = 0; i < g->unit_count; i++) {
            Unit& u = U(i);
            // Leaves alone the units that are dead, not attacking, or whose target can still be
            // found by its id.
            if (u.dead || u.order != ORDER_ATTACK || unit_by_id(g.get(), u.target_unit)) continue;
            // Sends the unit toward the first living enemy in index order, not the nearest. On the
            // way the attack-move lets it acquire whatever it meets.
            for (int j = 0; j < g->unit_count; j++)
                if (!U(j).dead && U(j).faction != u.faction) {
                    unit_issue_move(g.get(), i, U(j).x, U(j).y, 1);
                    break;
                }
        }
    };
    int k = 0;
    while (alive(FACTION_GORVAK) > 0 && k++ < 30 * 120) {
        if (k % 30 == 0) reorder();
        battle_steps(1);
    }
    EXPECT_EQ(alive(FACTION_GORVAK), 0);
    int tarnites = alive(FACTION_TARNITE);
    EXPECT_GT(tarnites, 0);
    int lost = 5 - tarnites;
    // Every unit killed leaves one wreck, whichever side it was on, while only the Tarnite losses
    // reach the log.
    EXPECT_EQ(g->wreck_count, 5 + lost);
    EXPECT_EQ(g->log_count, lost);
    if (lost > 0) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(std::string(g->log[0]).rfind("Unit lost: ", 0), 0u);
    }
    // The last riflemen may have died to a shot, after the unit step had run. One more round
    // removes them, and with no enemy left the survivors cannot change.
    battle_steps(1);
    EXPECT_EQ(g->unit_count, tarnites);
}

// ---------------------------------------------------------------- movement

class UnitMove : public UnitTick {};

TEST_F(UnitMove, WalksItsPathAndStopsOnTheLastNode) {
    // A wall forces a bend, so the path keeps a middle node.
    for (int y = 5; y <= 20; y++) {
        // Walls need both fields: the terrain and the walkable flag are set separately here.
        tile(15, y).terrain = T_ROCK;
        tile(15, y).walkable = 0;
    }
    int u = spawn(UT_JEEP, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    // The destination is off the tile's centre on purpose, to tell it apart from the last path
    // node.
    unit_issue_move(g.get(), u, tile_centre(20) + 5.0f, tile_centre(10) - 3.0f, 0);
    ASSERT_GT(U(u).path.len, 2);
    int k = 0;
    while (U(u).state == STATE_MOVING && k++ < 30 * 30) steps(1);
    EXPECT_EQ(U(u).state, STATE_IDLE);
    EXPECT_EQ(U(u).path.len, 0);
    // At the last node's centre (within a step), not at dest.
    EXPECT_NEAR(U(u).x, tile_centre(20), 4.0f);
    EXPECT_NEAR(U(u).y, tile_centre(10), 4.0f);
}

TEST_F(UnitMove, WithoutAPathItWalksStraightToDest) {
    int u = spawn(UT_INFANTRY, FACTION_TARNITE, 100, 100);
    // Setting the state by hand skips the planning that a move order would do, so the path is
    // empty and the unit goes straight for dest.
    U(u).state = STATE_MOVING;
    U(u).order = ORDER_MOVE;
    U(u).dest_x = 200;
    U(u).dest_y = 100;
    steps(1);
    EXPECT_FLOAT_EQ(U(u).x, 100.0f + U(u).speed * STEP);
    EXPECT_EQ(U(u).heading, 0.0f);
    int k = 0;
    while (U(u).state == STATE_MOVING && k++ < 300) steps(1);
    EXPECT_EQ(U(u).state, STATE_IDLE);
    EXPECT_NEAR(U(u).x, 200.0f, 4.0f);
}

TEST_F(UnitMove, AStepThatOvershootsByFourPixelsOrMoreEndsOnTheWaypoint) {
    // What counts is how far the stride would land beyond the waypoint. At 300 per second a step
    // covers 10 pixels, 4 beyond a point at 6, and snaps. At 200 over 0.05 s it also covers 10,
    // only 3.5 beyond a point at 6.5, and is left as it is.
    struct Case {
        float speed, dt, dist;
        bool snapped;
    } cases[] = {
        {150.0f, STEP, 4.5f, false},  // the default step: lands 0.5 beyond, as before
        {150.0f, STEP, 20.0f, false},
        {300.0f, STEP, 6.0f, true},   // 10 per step
        {200.0f, 0.05f, 5.0f, true},  // the windowed game's frame
        {200.0f, 0.05f, 6.5f, false}, // 3.5 beyond
    };
    for (const Case& c : cases) {
        SetUp();
        int u = spawn(UT_JEEP, FACTION_TARNITE, 1000.0f, 1000.0f);
        U(u).speed = c.speed;
        U(u).state = STATE_MOVING;
        U(u).order = ORDER_MOVE;
        U(u).dest_x = 1000.0f + c.dist;
        U(u).dest_y = 1000.0f;
        steps(1, c.dt);
        float step = c.speed * c.dt;
        // The factor dist / dist is the x part of the unit direction, kept so that the float
        // arithmetic matches under an exact comparison.
        float want = c.snapped ? 1000.0f + c.dist : 1000.0f + c.dist / c.dist * step;
        EXPECT_EQ(U(u).x, want) << c.speed << " " << c.dt << " " << c.dist;
    }
}

TEST_F(UnitMove, FastUnitsComeToRestInsteadOfCirclingTheirWaypoints) {
    g->research[FACTION_TARNITE][RES_DRIVETRAIN] = 3;
    int u = spawn(UT_JEEP, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    for (int y = 5; y <= 20; y++) {
        tile(15, y).terrain = T_ROCK;
        tile(15, y).walkable = 0;
    }
    U(u).speed *= 2.0f;  // 19.5 pixels a frame, as at speed multiplier 2
    unit_issue_move(g.get(), u, tile_centre(20), tile_centre(10), 0);
    int k = 0;
    while (U(u).state == STATE_MOVING && k++ < 30 * 60) steps(1, 0.05f);
    EXPECT_EQ(U(u).state, STATE_IDLE);
    EXPECT_NEAR(U(u).x, tile_centre(20), 4.0f);
    EXPECT_NEAR(U(u).y, tile_centre(10), 4.0f);

    // 25 pixels from dest: 5.5 short after one frame, then 14 beyond, 5.5 short, ... for ever.
    int v = spawn(UT_JEEP, FACTION_TARNITE, 3000.0f, 3000.0f);
    // Takes over the doubled speed of the first jeep, 19.5 pixels a frame. The second frame would
    // land 14 beyond, which is 4 or more, so it ends on the point and the unit comes to rest
    // there.
    U(v).speed = U(u).speed;
    U(v).state = STATE_MOVING;
    U(v).dest_x = 3025.0f;
    U(v).dest_y = 3000.0f;
    for (int f = 0; f < 10; f++) steps(1, 0.05f);
    EXPECT_EQ(U(v).state, STATE_IDLE);
    EXPECT_EQ(U(v).x, 3025.0f);
}

TEST_F(UnitMove, AnimationAdvancesWithDistanceOrFlashes) {
    int jeep = spawn(UT_JEEP, FACTION_TARNITE, 100, 100);
    int rifle = spawn(UT_INFANTRY, FACTION_TARNITE, 100, 300);
    int art = spawn(UT_ARTILLERY, FACTION_TARNITE, 100, 500);
    for (int i : {jeep, rifle, art}) {
        U(i).state = STATE_MOVING;
        U(i).dest_x = 3000;
        U(i).dest_y = U(i).y;
        U(i).attack = 0;
    }
    // Close to a full turn of 6.283, so a stride of about 2 pixels or more has to wrap around to a
    // small angle.
    U(jeep).anim = 6.0f;
    steps(1);
    float sj = U(jeep).speed * STEP, sr = U(rifle).speed * STEP;
    // The jeep's angle makes one turn per 40 pixels travelled and the rifleman's one per 28. The
    // artillery's value does not follow the distance: it is held at 1 while moving.
    EXPECT_FLOAT_EQ(U(jeep).anim, std::fmod(6.0f + sj / 40.0f * 6.2831855f, 6.2831855f));
    EXPECT_FLOAT_EQ(U(rifle).anim, sr / 28.0f * 6.2831855f);
    EXPECT_EQ(U(art).anim, 1.0f);
    // A flash fades by 3 per second once the unit stands.
    unit_issue_stop(g.get(), art);
    // 1 less 3 * 0.1 seconds gives 0.7.
    steps(1, 0.1f);
    EXPECT_FLOAT_EQ(U(art).anim, 0.7f);
}

// ---------------------------------------------------------------- removal

TEST_F(UnitTick, TheDeadAreRemovedAtTheEndOfTheNextStep) {
    for (int k = 0; k < 4; k++) spawn(UT_INFANTRY, FACTION_TARNITE, 100.0f + 200 * k, 100);
    unit_select_all(g.get(), FACTION_TARNITE);
    unit_apply_damage(g.get(), &U(0), 1e6f);
    unit_apply_damage(g.get(), &U(2), 1e6f);
    // Lethal damage only marks a unit. It stays in the array, so indices held by callers remain
    // valid until the next unit step.
    EXPECT_EQ(g->unit_count, 4);
    steps(1);
    ASSERT_EQ(g->unit_count, 2);
    // Removal has to drop the dead from the selection too, or it would go on counting units that
    // are gone.
    EXPECT_EQ(g->sel_count, 2);
    for (int i = 0; i < 2; i++) EXPECT_EQ(U(i).dead, 0);
    // Ids run from 1 in spawn order, so the two killed at indices 0 and 2 were ids 1 and 3. The
    // survivors must still be found after moving to new slots.
    EXPECT_NE(unit_by_id(g.get(), 2), nullptr);
    EXPECT_NE(unit_by_id(g.get(), 4), nullptr);
    EXPECT_EQ(unit_by_id(g.get(), 1), nullptr);
    EXPECT_EQ(unit_by_id(g.get(), 3), nullptr);
}

// A unit chasing a target that has not moved plans again once its timer is
// used up: at exactly zero, whether it starts the step there or reaches it.
TEST_F(UnitCombat, ChaseReplansOnceItsTimerIsExactlyZero) {
    for (const auto& c : REPLAN_TIMERS) {
        SCOPED_TRACE(c.timer);
        SetUp();
        const int me = spawn(UT_TANK, FACTION_TARNITE, 1000.0f, 1000.0f);
        const int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 1600.0f, 1000.0f);
        U(foe).attack = 0;
        U(foe).speed = 0;
        // At 600 pixels the target has to be out of range, or the tank would fire from where it
        // stands and never plan.
        ASSERT_LT(U(me).range, 600.0f);
        unit_issue_attack_unit(g.get(), me, U(foe).id);
        // A chaser also plans when its target is away from the stored destination. Setting the two
        // equal leaves the timer as the only reason to plan.
        U(me).dest_x = U(foe).x;
        U(me).dest_y = U(foe).y;
        U(me).repath_timer = c.timer;
        steps(1);
        EXPECT_EQ(U(me).repath_timer == 1.0f, c.plans);
        EXPECT_EQ(U(me).path.len > 1, c.plans);
        EXPECT_EQ(U(me).state, STATE_MOVING);
    }
}

// A timer already used up stays at zero instead of running below it.
TEST_F(UnitTick, UsedUpReplanTimerStaysAtZero) {
    const int i = spawn(UT_TANK, FACTION_TARNITE, 1000.0f, 1000.0f);
    // New units start with the timer used up, so their first need for a path is met without a
    // wait.
    ASSERT_EQ(U(i).repath_timer, 0.0f);
    steps(3);
    EXPECT_EQ(U(i).repath_timer, 0.0f);
}

// ---------------------------------------------------------------- siege reach

// A sieged gun reaches 1.6 times its range, to the pixel; an unsieged one only its range.
TEST_F(UnitCombat, SiegedUnitsFireAtOnePointSixTimesTheirRange) {
    // The reach includes its limit: 1.6 * 1000 fires at 1600 and not at 1601. The last case, 1599
    // without siege, shows that the longer reach depends on the flag.
    const struct {
        int sieged;
        float gap;
        bool fires;
    } cases[] = {{1, 1600.0f, true}, {1, 1601.0f, false}, {1, 1599.0f, true},
                 {0, 1000.0f, true}, {0, 1001.0f, false}, {0, 1599.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sieged " << c.sieged << " gap " << c.gap);
        // Emptying the two arrays is enough here, as nothing else in the world changes between
        // cases.
        g->unit_count = 0;
        g->bullet_count = 0;
        const int me = spawn(UT_ARTILLERY, FACTION_TARNITE, 100.0f, 2000.0f);
        const int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 100.0f + c.gap, 2000.0f);
        U(foe).attack = 0;
        U(foe).speed = 0;
        U(me).range = 1000.0f;
        // Far below every gap in the table: a target given by order does not have to be in sight,
        // only in reach.
        U(me).sight = 100.0f;
        U(me).atk_cd = 0.0f;
        unit_issue_attack_unit(g.get(), me, U(foe).id);
        // Set directly instead of through the ability, so that both kinds of case differ in this
        // flag alone.
        U(me).sieged = c.sieged;
        unit_update(g.get(), 1.0f / 30.0f);
        EXPECT_EQ(g->bullet_count > 0, c.fires);
    }
}

}  // namespace
