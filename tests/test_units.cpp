// Units: creation with research, id lookup, removal, damage and death, orders,
// abilities and selection.
#include <algorithm>
#include <random>
#include <string>

#include "unit_fixture.h"

namespace {

using UnitRecords = UnitFixture;

// ---------------------------------------------------------------- creation

TEST_F(UnitRecords, SpawnCopiesTheKindAndTakesTheNextId) {
    const UnitDef* d = unit_def(UT_TANK, FACTION_GORVAK);
    int a = spawn(UT_TANK, FACTION_GORVAK, 100.0f, 200.0f);
    int b = spawn(UT_INFANTRY, FACTION_TARNITE, 5.0f, 6.0f);
    // Slots and ids are separate numbers: slots count from 0, ids from 1, so the unit in slot 0
    // carries id 1. The tests keep slots in locals and go through `U(slot)`, while `unit_by_id`
    // and the selection work with ids.
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    EXPECT_EQ(g->unit_count, 2);
    EXPECT_EQ(g->unit_next_id, 3);
    const Unit& u = U(a);
    EXPECT_EQ(u.id, 1);
    EXPECT_EQ(U(b).id, 2);
    EXPECT_EQ(u.type, UT_TANK);
    EXPECT_EQ(u.faction, FACTION_GORVAK);
    EXPECT_EQ(u.x, 100.0f);
    EXPECT_EQ(u.y, 200.0f);
    EXPECT_EQ(u.hp, d->hp);
    EXPECT_EQ(u.max_hp, d->hp);
    EXPECT_EQ(u.attack, d->attack);
    EXPECT_EQ(u.defense, d->defense);
    EXPECT_EQ(u.speed, d->speed);
    EXPECT_EQ(u.range, d->range);
    EXPECT_EQ(u.sight, d->sight);
    EXPECT_EQ(u.ability, d->ability);
    EXPECT_EQ(u.reload_mul, 1.0f);
    EXPECT_EQ(u.state, STATE_IDLE);
    EXPECT_EQ(u.order, ORDER_NONE);
    EXPECT_EQ(u.target_unit, -1);
    EXPECT_EQ(u.target_bld, -1);
    EXPECT_EQ(u.path.len, 0);
    EXPECT_EQ(u.cargo, 0.0f);
    EXPECT_EQ(u.selected, 0);
    EXPECT_EQ(u.hold, 0);
    EXPECT_EQ(u.sieged, 0);
    EXPECT_EQ(u.atk_cd, 0.0f);
}

TEST_F(UnitRecords, ResearchScalesNewUnitsOnly) {
    g->research[FACTION_TARNITE][RES_PLATING] = 2;
    g->research[FACTION_TARNITE][RES_MUNITIONS] = 1;
    g->research[FACTION_TARNITE][RES_DRIVETRAIN] = 3;
    g->research[FACTION_TARNITE][RES_AUTOLOADERS] = 3;
    const UnitDef* d = unit_def(UT_TANK, FACTION_TARNITE);
    int i = spawn(UT_TANK, FACTION_TARNITE, 0, 0);
    // The expected factors fit a fixed step for each level: plating 2 * 0.15 gives 1.3, munitions
    // 1 * 0.15 gives 1.15, drivetrain 3 * 0.10 gives 1.3 and autoloaders 3 * 0.12 gives 1.36.
    EXPECT_FLOAT_EQ(U(i).max_hp, d->hp * 1.3f);
    EXPECT_EQ(U(i).hp, U(i).max_hp);
    EXPECT_FLOAT_EQ(U(i).attack, d->attack * 1.15f);
    EXPECT_FLOAT_EQ(U(i).speed, d->speed * 1.3f);
    EXPECT_FLOAT_EQ(U(i).reload_mul, 1.36f);
    EXPECT_EQ(U(i).defense, d->defense);
    EXPECT_EQ(U(i).range, d->range);

    // Another faction's research does not count, and later research changes nothing.
    int j = spawn(UT_TANK, FACTION_GORVAK, 0, 0);
    EXPECT_EQ(U(j).max_hp, unit_def(UT_TANK, FACTION_GORVAK)->hp);
    g->research[FACTION_TARNITE][RES_PLATING] = 3;
    // The factors are applied once, at spawn. Raising plating to 3 afterwards must leave this unit
    // at the level 2 value.
    EXPECT_FLOAT_EQ(U(i).max_hp, d->hp * 1.3f);
}

TEST_F(UnitRecords, FactionsOutsideThePlayersGetNoResearch) {
    // Row 0 is filled as well, so faction 0 below shows that having a row in the table is not
    // enough to get its bonuses.
    for (int f = 0; f < 4; f++)
        for (int k = 0; k < RES_COUNT; k++) g->research[f][k] = 3;
    // Values such as 99 or -100000 would index far outside the research table, so the faction has
    // to be checked before the table is read. `unit_def` must also return a usable record for
    // them, because `d` is dereferenced.
    for (int f : {0, 4, 5, 99, -1, -100000}) {
        int i = spawn(UT_INFANTRY, (Faction)f, 0, 0);
        ASSERT_GE(i, 0);
        const UnitDef* d = unit_def(UT_INFANTRY, (Faction)f);
        EXPECT_EQ(U(i).max_hp, d->hp) << f;
        EXPECT_EQ(U(i).reload_mul, 1.0f) << f;
    }
}

TEST_F(UnitRecords, FullArrayRefusesWithoutUsingAnId) {
    for (int i = 0; i < MAX_UNITS; i++) ASSERT_EQ(unit_spawn(g.get(), UT_INFANTRY, FACTION_TARNITE, 0, 0), i);
    EXPECT_EQ(unit_spawn(g.get(), UT_INFANTRY, FACTION_TARNITE, 0, 0), -1);
    EXPECT_EQ(g->unit_count, MAX_UNITS);
    // Ids 1 to MAX_UNITS were handed out, so the next one is MAX_UNITS + 1. The refused spawn must
    // not move it further.
    EXPECT_EQ(g->unit_next_id, MAX_UNITS + 1);
}

// ---------------------------------------------------------------- id lookup and removal

TEST_F(UnitRecords, LookupFindsLiveUnitsOnly) {
    int a = spawn(UT_INFANTRY, FACTION_TARNITE, 0, 0);
    spawn(UT_INFANTRY, FACTION_TARNITE, 0, 0);
    EXPECT_EQ(unit_by_id(g.get(), 1), &U(a));
    // Id 3 is the next one to be given out and belongs to nobody yet. 0 and -1 lie below the first
    // id.
    EXPECT_EQ(unit_by_id(g.get(), 3), nullptr);
    EXPECT_EQ(unit_by_id(g.get(), 0), nullptr);
    EXPECT_EQ(unit_by_id(g.get(), -1), nullptr);
    // The flag is set directly on the record, with no call into the module, so the lookup has to
    // read `dead` when it is asked.
    U(a).dead = 1;
    EXPECT_EQ(unit_by_id(g.get(), 1), nullptr);
    unit_remove(g.get(), a);
    EXPECT_EQ(unit_by_id(g.get(), 1), nullptr);
    // Removing slot 0 moved the last record, id 2, into it. The lookup must follow the record to
    // its new slot.
    EXPECT_EQ(unit_by_id(g.get(), 2), &U(0));
}

// Reference: the first unit in use with this id that is not dead.
Unit* scan(Game* g, int id) {
    // Walks in slot order, so if an id occurs twice the lowest live slot wins. The test for
    // duplicate ids expects the same rule of `unit_by_id`.
    for (int i = 0; i < g->unit_count; i++)
        if (g->units[i].id == id && !g->units[i].dead) return &g->units[i];
    return nullptr;
}

TEST_F(UnitRecords, SwapRemovalKeepsTheLookupEqualToAScan) {
    // A fixed seed makes the generator give the same sequence on each run, so a failing round can
    // be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; round++) {
        // Of ten values, 0 to 4 spawn, 5 to 7 remove and 8 or 9 only mark a unit dead. Spawns
        // outnumber removals, so the array tends to grow, and dead records stay in it until a
        // removal happens to pick them.
        int r = (int)(rng() % 10);
        if (r < 5 || g->unit_count == 0) {
            spawn(UT_INFANTRY, FACTION_TARNITE, 0, 0);
        } else if (r < 8) {
            unit_remove(g.get(), (int)(rng() % g->unit_count));
        } else {
            g->units[rng() % g->unit_count].dead = 1;
        }
        // Comparing each id with a full scan is slow, so it is done on every 97th round, starting
        // with round 0. The ids run from -1 up to and including the next id, which covers values
        // that were not handed out.
        if (round % 97 == 0) {
            for (int id = -1; id <= g->unit_next_id; id++)
                ASSERT_EQ(unit_by_id(g.get(), id), scan(g.get(), id)) << "round " << round << " id " << id;
        }
    }
    // Ids are never reused.
    std::vector<int> ids;
    for (int i = 0; i < g->unit_count; i++) ids.push_back(g->units[i].id);
    // Sorting puts equal ids side by side, so `adjacent_find` returns `end()` exactly when there
    // is no repeat.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(UnitRecords, RecordsWrittenDirectlyAreFoundAfterARebuild) {
    spawn(UT_INFANTRY, FACTION_TARNITE, 0, 0);
    // As a loader does: records copied in raw, counters set, same count and next id.
    Unit copy = U(0);
    copy.id = 40;
    U(0) = copy;
    // Count and next id are the same as before the overwrite, so they give no hint that the record
    // changed. Whoever writes ids this way has to call the rebuild.
    unit_index_rebuild(g.get());
    EXPECT_EQ(unit_by_id(g.get(), 40), &U(0));
    EXPECT_EQ(unit_by_id(g.get(), 1), nullptr);

    // Counters that changed behind the module's back are noticed without a rebuild.
    for (int i = 1; i < 5; i++) {
        g->units[i] = copy;
        g->units[i].id = 100 + i;
    }
    g->unit_count = 5;
    g->unit_next_id = 200;
    // Slots 1 to 4 got ids 101 to 104, so id 103 sits in slot 3. Here the changed count and next
    // id are the hint that replaces the explicit rebuild.
    EXPECT_EQ(unit_by_id(g.get(), 103), &U(3));
}

TEST_F(UnitRecords, DuplicateIdsResolveAsAScanWould) {
    for (int i = 0; i < 3; i++) spawn(UT_INFANTRY, FACTION_TARNITE, 0, 0);
    U(0).id = 9;
    U(0).dead = 1;
    U(2).id = 9;
    unit_index_rebuild(g.get());
    // Slots 0 and 2 both carry id 9. Slot 0 is dead, so the lookup has to go on to slot 2 rather
    // than give up at the first match.
    EXPECT_EQ(unit_by_id(g.get(), 9), &U(2));
    U(0).dead = 0;
    // Reviving slot 0 changes the answer with no rebuild in between: the lowest live slot wins
    // again.
    EXPECT_EQ(unit_by_id(g.get(), 9), &U(0));
    // A counter set below ids in use makes spawn hand out a listed id.
    g->unit_next_id = 2;
    int k = spawn(UT_INFANTRY, FACTION_TARNITE, 0, 0);
    // Slot 1 already has id 2 and the new unit in slot 3 gets it too. Once slot 1 is dead, the
    // lookup has to reach the newer record.
    EXPECT_EQ(U(k).id, 2);
    U(1).dead = 1;
    EXPECT_EQ(unit_by_id(g.get(), 2), &U(k));
}

TEST_F(UnitRecords, RemovalMovesTheLastRecordAndDropsEveryCopyFromTheSelection) {
    for (int i = 0; i < 4; i++) spawn(UT_INFANTRY, FACTION_TARNITE, (float)i, 0);
    unit_select_single(g.get(), 1, 0);
    unit_select_single(g.get(), 2, 1);
    unit_select_single(g.get(), 1, 1);  // listed twice
    // The list now holds ids 2, 3, 2, since slot 1 carries id 2 and slot 2 carries id 3.
    ASSERT_EQ(g->sel_count, 3);
    unit_remove(g.get(), 1);
    EXPECT_EQ(g->unit_count, 3);
    // Slot 3, with id 4 and x 3, was the last record and now fills the gap at slot 1. Code that
    // keeps a slot number across a removal may therefore find another unit there.
    EXPECT_EQ(U(1).id, 4);
    EXPECT_EQ(U(1).x, 3.0f);
    ASSERT_EQ(g->sel_count, 1);
    EXPECT_EQ(g->selection[0], 3);
    EXPECT_EQ(unit_by_id(g.get(), 4), &U(1));

    unit_remove(g.get(), 2);  // the last one
    EXPECT_EQ(g->unit_count, 2);
    EXPECT_EQ(U(1).id, 4);
    EXPECT_EQ(unit_by_id(g.get(), 3), nullptr);

    // With two units left, 2 is the first index past the end. All four values must be ignored,
    // with the count unchanged.
    for (int bad : {-1, 2, 3000, 1 << 30}) unit_remove(g.get(), bad);
    EXPECT_EQ(g->unit_count, 2);
}

// ---------------------------------------------------------------- damage and death

TEST_F(UnitRecords, ArmourTakesAQuarterOfDefenceButAtLeastOnePoint) {
    // The expected loss is the damage less a quarter of the defence, but at least 1. With defence
    // 40, a hit of 11.5 costs 11.5 - 10 = 1.5, and a hit of 10 would cost 0 and is raised to 1.
    // NaN must end at 1 as well; as each ordered comparison with NaN is false, the floor has to
    // catch that case too.
    struct Case {
        float dmg, defense, taken;
    } cases[] = {
        {10.0f, 40.0f, 1.0f},   {100.0f, 40.0f, 90.0f}, {11.0f, 40.0f, 1.0f}, {11.5f, 40.0f, 1.5f},
        {0.0f, 0.0f, 1.0f},     {-50.0f, 0.0f, 1.0f},   {NAN, 0.0f, 1.0f},    {40.0f, 5.0f, 38.75f},
    };
    for (const Case& c : cases) {
        int i = spawn(UT_TANK, FACTION_GORVAK, 500, 500);
        U(i).defense = c.defense;
        U(i).hp = 1000.0f;
        // Particles pile up over the cases, so each hit is measured against the count just before
        // it.
        int before = g->particle_count;
        unit_apply_damage(g.get(), &U(i), c.dmg);
        // Exact comparison works because the losses in the table, such as 38.75 and 1.5, have
        // exact binary values.
        EXPECT_EQ(U(i).hp, 1000.0f - c.taken) << c.dmg << " vs " << c.defense;
        EXPECT_EQ(g->particle_count - before, 4);
        EXPECT_EQ(g->particles[g->particle_count - 1].kind, PART_SPARK);
        EXPECT_EQ(U(i).dead, 0);
    }
    unit_apply_damage(g.get(), nullptr, 10.0f);
}

TEST_F(UnitRecords, DeathLeavesWreckScarsParticlesShakeAndOneLogLine) {
    // Tiles are 32 pixels wide, so this is the centre of tile (50, 50), at pixel 1616 on both
    // axes.
    int i = spawn(UT_TANK, FACTION_TARNITE, 50 * 32 + 16, 50 * 32 + 16);
    U(i).heading = 1.25f;
    U(i).hp = 5.0f;
    g->cam.shake = 2;
    unit_apply_damage(g.get(), &U(i), 100.0f);
    EXPECT_EQ(U(i).dead, 1);
    EXPECT_EQ(U(i).state, STATE_DEAD);
    // The hit itself gives 4 sparks; the other terms are the death effects and add up to 122, the
    // number used again further down.
    EXPECT_EQ(g->particle_count, 4 + 32 + 20 + 16 + 14 + 12 + 10 + 10 + 8);
    // The shake was 2 and is raised to 7, not added to.
    EXPECT_EQ(g->cam.shake, 7);
    ASSERT_EQ(g->wreck_count, 1);
    EXPECT_EQ(g->wreck_head, 1);
    EXPECT_EQ(g->wrecks[0].x, U(i).x);
    EXPECT_EQ(g->wrecks[0].y, U(i).y);
    EXPECT_EQ(g->wrecks[0].type, UT_TANK);
    EXPECT_EQ(g->wrecks[0].faction, FACTION_TARNITE);
    EXPECT_EQ(g->wrecks[0].heading, 1.25f);
    EXPECT_EQ(tile(50, 50).terrain, T_RUBBLE);
    EXPECT_EQ(tile(51, 50).terrain, T_RUBBLE);
    EXPECT_EQ(tile(49, 51).terrain, T_SCRAP);
    ASSERT_EQ(g->log_count, 1);
    EXPECT_EQ(std::string(g->log[0]), std::string("Unit lost: ") + unit_def(UT_TANK, FACTION_TARNITE)->name);
    // The record is still in its slot and can be read through `U(i)`, yet the lookup no longer
    // returns it. Dying and being removed are separate steps.
    EXPECT_EQ(unit_by_id(g.get(), U(i).id), nullptr);

    // A second hit on the dead unit costs hit points and sparks only.
    float hp = U(i).hp;
    unit_apply_damage(g.get(), &U(i), 100.0f);
    // Hit points are not clamped at zero: a further 100 damage takes another 90 off a value that
    // is already negative. Code must test `dead`, not wait for hp to be exactly 0.
    EXPECT_EQ(U(i).hp, hp - 90.0f);
    // Only four more sparks appear. The death effects must run once, on the hit that kills, or a
    // unit hit twice before its removal would leave two wrecks and two log lines.
    EXPECT_EQ(g->particle_count, 4 + 122 + 4);
    EXPECT_EQ(g->wreck_count, 1);
    EXPECT_EQ(g->log_count, 1);
}

TEST_F(UnitRecords, EnemyDeathIsNotLoggedAndAStrongerShakeStays) {
    int i = spawn(UT_INFANTRY, FACTION_GORVAK, 300, 300);
    g->cam.shake = 12;
    unit_apply_damage(g.get(), &U(i), 1e6f);
    EXPECT_EQ(U(i).dead, 1);
    EXPECT_EQ(g->cam.shake, 12);
    EXPECT_EQ(g->log_count, 0);
    EXPECT_EQ(g->wreck_count, 1);
    EXPECT_EQ(g->wrecks[0].faction, FACTION_GORVAK);
}

TEST_F(UnitRecords, WrecksStopAfter1024InAMatch) {
    // Starts one short of the limit, with a marker in slot 0 that would show an overwrite after
    // the head wraps.
    g->wreck_count = 1023;
    g->wreck_head = 1023;
    g->wrecks[0].type = UT_MEDIC;
    int a = spawn(UT_BUGGY, FACTION_GORVAK, 10, 10);
    int b = spawn(UT_JEEP, FACTION_GORVAK, 20, 20);
    unit_apply_damage(g.get(), &U(a), 1e6f);
    EXPECT_EQ(g->wreck_count, 1024);
    // The head moves from 1023 to 1024 and wraps to 0, which is the slot holding the marker.
    EXPECT_EQ(g->wreck_head, 0);
    EXPECT_EQ(g->wrecks[1023].type, UT_BUGGY);
    unit_apply_damage(g.get(), &U(b), 1e6f);
    EXPECT_EQ(U(b).dead, 1);
    // The unit still dies, but a full list takes no further wreck, so slot 0 and the head stay as
    // they were.
    EXPECT_EQ(g->wreck_count, 1024);
    EXPECT_EQ(g->wreck_head, 0);
    EXPECT_EQ(g->wrecks[0].type, UT_MEDIC);
}

TEST_F(UnitRecords, DeathWithoutWreckArrayOrMapDoesNotCrash) {
    g->wrecks = nullptr;
    g->map.tiles = nullptr;
    g->map.w = g->map.h = 0;
    // The position is also far outside any map, so neither the missing tile array nor the
    // coordinates may be used to reach a tile.
    int i = spawn(UT_TANK, FACTION_GORVAK, -5000, 1e9f);
    unit_apply_damage(g.get(), &U(i), 1e6f);
    EXPECT_EQ(U(i).dead, 1);
    // With no array to write to, the count must not rise, or later readers would expect a wreck at
    // index 0.
    EXPECT_EQ(g->wreck_count, 0);
}

// ---------------------------------------------------------------- orders

class UnitOrders : public UnitFixture {};

TEST_F(UnitOrders, MovePlansAPathAndKeepsHoldAndSiege) {
    int i = spawn(UT_TANK, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    U(i).hold = 1;
    U(i).sieged = 1;
    // Both targets are filled with stale values, so the checks below show that a move clears them.
    U(i).target_unit = 5;
    U(i).target_bld = 6;
    unit_issue_move(g.get(), i, tile_centre(20), tile_centre(14), 0);
    EXPECT_EQ(U(i).state, STATE_MOVING);
    EXPECT_EQ(U(i).order, ORDER_MOVE);
    EXPECT_EQ(U(i).dest_x, tile_centre(20));
    EXPECT_EQ(U(i).dest_y, tile_centre(14));
    EXPECT_EQ(U(i).target_unit, -1);
    EXPECT_EQ(U(i).target_bld, -1);
    EXPECT_EQ(U(i).hold, 1);
    EXPECT_EQ(U(i).sieged, 1);
    ASSERT_EQ(U(i).path.len, 2);  // a straight run smooths to its ends
    EXPECT_EQ(U(i).path.nodes[0].tx, 10);
    EXPECT_EQ(U(i).path.nodes[1].tx, 20);
    EXPECT_EQ(U(i).path.nodes[1].ty, 14);
    // Node 0 is the tile the unit already stands on, so the walk starts at node 1.
    EXPECT_EQ(U(i).path_idx, 1);
    EXPECT_EQ(U(i).repath_timer, 1.0f);

    // The last argument chooses the order: 0 gives a plain move, 1 an attack-move.
    unit_issue_move(g.get(), i, 0, 0, 1);
    EXPECT_EQ(U(i).order, ORDER_ATTACKMOVE);
}

TEST_F(UnitOrders, FailedPathLeavesNoPathButKeepsTheIndex) {
    int i = spawn(UT_TANK, FACTION_TARNITE, tile_centre(10), tile_centre(10));
    U(i).path.len = 5;
    U(i).path_idx = 3;
    unit_issue_move(g.get(), i, -500.0f, 40.0f, 0);  // off the map
    EXPECT_EQ(U(i).path.len, 0);
    // The old index 3 survives with a length of 0, so a reader has to check `path.len` before
    // using `path_idx`.
    EXPECT_EQ(U(i).path_idx, 3);
    EXPECT_EQ(U(i).repath_timer, 1.0f);
    // A failed search does not cancel the order: the unit stays in the moving state with its
    // destination stored and the repath timer running.
    EXPECT_EQ(U(i).state, STATE_MOVING);
    EXPECT_EQ(U(i).dest_x, -500.0f);

    // A path to where the unit stands is one node long.
    unit_issue_move(g.get(), i, tile_centre(10), tile_centre(10), 0);
    EXPECT_EQ(U(i).path.len, 1);
    // A one-node path starts at node 0, as there is no node 1 to head for.
    EXPECT_EQ(U(i).path_idx, 0);
}

TEST_F(UnitOrders, GroupMoveFormsColumnsAndLeavesHarvestersOnThePoint) {
    int list[6];
    for (int k = 0; k < 6; k++) list[k] = spawn(k == 5 ? UT_HARVESTER : UT_INFANTRY, FACTION_TARNITE, 500, 500);
    unit_issue_move_group(g.get(), list, 5, 1, 100.0f, 100.0f);
    // Five units form two columns, 28 pixels apart, filled row by row. Unit 4 is in column 0, row
    // 2, which gives (100, 100 + 2 * 28) = (100, 156).
    const float want[5][2] = {{100, 100}, {128, 100}, {100, 128}, {128, 128}, {100, 156}};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(U(list[k]).dest_x, want[k][0]) << k;
        EXPECT_EQ(U(list[k]).dest_y, want[k][1]) << k;
        EXPECT_EQ(U(list[k]).order, ORDER_ATTACKMOVE);
        EXPECT_EQ(U(list[k]).state, STATE_MOVING);
    }

    // Seven units: three columns from -28 to +28, rows from -28 down; the harvester keeps the point.
    int seven[7] = {list[0], list[1], list[2], list[3], list[4], list[5], spawn(UT_TANK, FACTION_TARNITE, 0, 0)};
    unit_issue_move_group(g.get(), seven, 7, 0, 1000.0f, 1000.0f);
    // Entry 5 is the harvester. Its place in the grid would be (1028, 1000), but it gets the point
    // itself. The place still counts as used, so unit 6 goes to column 0 of the next row, (972,
    // 1028).
    const float want7[7][2] = {{972, 972}, {1000, 972}, {1028, 972}, {972, 1000}, {1000, 1000}, {1000, 1000}, {972, 1028}};
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(U(seven[k]).dest_x, want7[k][0]) << k;
        EXPECT_EQ(U(seven[k]).dest_y, want7[k][1]) << k;
        EXPECT_EQ(U(seven[k]).order, ORDER_MOVE);
    }

    // Two units stand one above the other.
    unit_issue_move_group(g.get(), list, 2, 0, 50.0f, 60.0f);
    EXPECT_EQ(U(list[0]).dest_y, 60.0f);
    EXPECT_EQ(U(list[1]).dest_x, 50.0f);
    EXPECT_EQ(U(list[1]).dest_y, 88.0f);

    unit_issue_move_group(g.get(), list, 0, 0, 1.0f, 1.0f);
    unit_issue_move_group(g.get(), nullptr, 3, 0, 1.0f, 1.0f);
    // An empty group and a null list with a count of 3 both change nothing, so the destination of
    // the two-unit move remains.
    EXPECT_EQ(U(list[0]).dest_x, 50.0f);
}

TEST_F(UnitOrders, AttackOrdersSetOneTargetAndKeepTheWalk) {
    int i = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    unit_issue_move(g.get(), i, tile_centre(9), tile_centre(3), 0);
    // There is no unit with id 77. The order stores the id without looking it up, so whoever acts
    // on the target must cope with finding nothing.
    unit_issue_attack_unit(g.get(), i, 77);
    EXPECT_EQ(U(i).state, STATE_ATTACKING);
    EXPECT_EQ(U(i).order, ORDER_ATTACK);
    EXPECT_EQ(U(i).target_unit, 77);
    EXPECT_EQ(U(i).target_bld, -1);
    EXPECT_EQ(U(i).dest_x, tile_centre(9));
    EXPECT_EQ(U(i).path.len, 2);
    unit_issue_attack_bld(g.get(), i, 12);
    // At most one of the two targets is set after an attack order: choosing a building resets the
    // unit target to -1, and the other way round.
    EXPECT_EQ(U(i).target_unit, -1);
    EXPECT_EQ(U(i).target_bld, 12);
    EXPECT_EQ(U(i).order, ORDER_ATTACK);
    EXPECT_EQ(U(i).path.len, 2);
}

TEST_F(UnitOrders, GatherIsAPlainMoveForFightersAndKeepsTargetsForHarvesters) {
    int tank = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    int harv = spawn(UT_HARVESTER, FACTION_TARNITE, 100, 100);
    for (int i : {tank, harv}) {
        // Both units start with the same stale targets. The tank's order turns into a plain move,
        // which clears them; the harvester's gather order leaves them alone.
        U(i).target_unit = 3;
        U(i).target_bld = 4;
        unit_issue_gather(g.get(), i, 400.0f, 300.0f);
        EXPECT_EQ(U(i).state, STATE_MOVING);
        EXPECT_EQ(U(i).dest_x, 400.0f);
        EXPECT_EQ(U(i).dest_y, 300.0f);
        EXPECT_GT(U(i).path.len, 0);
    }
    EXPECT_EQ(U(tank).order, ORDER_MOVE);
    EXPECT_EQ(U(tank).target_unit, -1);
    EXPECT_EQ(U(tank).target_bld, -1);
    EXPECT_EQ(U(harv).order, ORDER_GATHER);
    EXPECT_EQ(U(harv).target_unit, 3);
    EXPECT_EQ(U(harv).target_bld, 4);
}

TEST_F(UnitOrders, GatherNearestGoesToTheScrapTileCentre) {
    int harv = spawn(UT_HARVESTER, FACTION_TARNITE, 100, 100);
    int tank = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    unit_issue_gather_nearest(g.get(), harv);  // no scrap anywhere
    EXPECT_EQ(U(harv).state, STATE_IDLE);
    EXPECT_EQ(U(harv).order, ORDER_NONE);

    // The harvester stands on tile (3, 3). Squared distances are 27² + 17² = 1018 to (30, 20) and
    // 1 + 37² = 1370 to (4, 40), so the first wins. Adding up the steps, 44 against 38, would pick
    // the other one, so this pins the straight-line measure.
    put_scrap(30, 20, 50);
    put_scrap(4, 40, 50);
    unit_issue_gather_nearest(g.get(), tank);
    EXPECT_EQ(U(tank).state, STATE_IDLE);
    unit_issue_gather_nearest(g.get(), harv);
    EXPECT_EQ(U(harv).state, STATE_MOVING);
    EXPECT_EQ(U(harv).order, ORDER_GATHER);
    EXPECT_EQ(U(harv).dest_x, tile_centre(30));
    EXPECT_EQ(U(harv).dest_y, tile_centre(20));
    EXPECT_GT(U(harv).path.len, 0);
}

TEST_F(UnitOrders, ReturnGoesToTheNearestOwnRefinery) {
    int harv = spawn(UT_HARVESTER, FACTION_TARNITE, tile_centre(40), tile_centre(40));
    unit_issue_return(g.get(), harv);  // no refinery yet
    EXPECT_EQ(U(harv).state, STATE_IDLE);
    finished_bld(BT_REFINERY, FACTION_GORVAK, 41, 41);  // someone else's
    unit_issue_return(g.get(), harv);
    EXPECT_EQ(U(harv).state, STATE_IDLE);

    finished_bld(BT_REFINERY, FACTION_TARNITE, 60, 40);
    int near = bld_spawn(g.get(), BT_REFINERY, FACTION_TARNITE, 30, 40);  // under construction counts
    ASSERT_GE(near, 0);
    int tank = spawn(UT_TANK, FACTION_TARNITE, tile_centre(40), tile_centre(40));
    // Refineries of its own faction exist by now, so the tank stays idle because of its type.
    unit_issue_return(g.get(), tank);
    EXPECT_EQ(U(tank).state, STATE_IDLE);
    unit_issue_return(g.get(), harv);
    EXPECT_EQ(U(harv).state, STATE_MOVING);
    EXPECT_EQ(U(harv).order, ORDER_RETURN);
    // The destination is 32 pixels in from the corner of tile (30, 40), at (992, 1312). That
    // refinery is 10 tiles from the harvester, the other one 20.
    EXPECT_EQ(U(harv).dest_x, 30.0f * 32 + 32);
    EXPECT_EQ(U(harv).dest_y, 40.0f * 32 + 32);
    EXPECT_GT(U(harv).path.len, 0);
}

TEST_F(UnitOrders, StopClearsHoldAndHoldSetsIt) {
    int i = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    unit_issue_move(g.get(), i, 900, 900, 0);
    U(i).target_unit = 4;
    U(i).reserved = 9;
    unit_issue_hold(g.get(), i);
    EXPECT_EQ(U(i).state, STATE_IDLE);
    // Hold and stop leave the same order value; only the `hold` flag tells them apart.
    EXPECT_EQ(U(i).order, ORDER_STOP);
    EXPECT_EQ(U(i).hold, 1);
    EXPECT_EQ(U(i).target_unit, -1);
    EXPECT_EQ(U(i).path.len, 0);
    EXPECT_EQ(U(i).path_idx, 0);
    // The path is dropped but the destination remains, so `dest_x` alone does not mean that a unit
    // is on its way.
    EXPECT_EQ(U(i).dest_x, 900.0f);
    unit_issue_move(g.get(), i, 500, 500, 0);
    // A move does not lift the hold; the stop below does.
    EXPECT_EQ(U(i).hold, 1);
    unit_issue_stop(g.get(), i);
    EXPECT_EQ(U(i).hold, 0);
    EXPECT_EQ(U(i).reserved, 0);
    EXPECT_EQ(U(i).order, ORDER_STOP);
    EXPECT_EQ(U(i).state, STATE_IDLE);
    EXPECT_EQ(U(i).path.len, 0);
}

TEST_F(UnitOrders, OrdersIgnoreIndicesNotInUse) {
    spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    // Index 1 is inside the array but equals the unit count, so a check against MAX_UNITS alone
    // would let it through.
    for (int bad : {-1, 1, MAX_UNITS, -100000}) {
        unit_issue_move(g.get(), bad, 1, 1, 0);
        unit_issue_attack_unit(g.get(), bad, 1);
        unit_issue_attack_bld(g.get(), bad, 1);
        unit_issue_gather(g.get(), bad, 1, 1);
        unit_issue_gather_nearest(g.get(), bad);
        unit_issue_return(g.get(), bad);
        unit_issue_stop(g.get(), bad);
        unit_issue_hold(g.get(), bad);
        unit_ability_use(g.get(), bad);
        unit_select_single(g.get(), bad, 0);
    }
    // Slot 1 has had no unit, so its id must still be 0 after all the calls.
    EXPECT_EQ(g->units[1].id, 0);
    EXPECT_EQ(U(0).state, STATE_IDLE);
}

TEST_F(UnitOrders, SiegeToggles) {
    int i = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    ASSERT_EQ(U(i).ability, ABIL_SIEGE);
    unit_ability_use(g.get(), i);
    EXPECT_EQ(U(i).sieged, 1);
    unit_ability_use(g.get(), i);
    EXPECT_EQ(U(i).sieged, 0);
    int r = spawn(UT_INFANTRY, FACTION_TARNITE, 100, 100);
    unit_ability_use(g.get(), r);
    EXPECT_EQ(U(r).sieged, 0);
}

TEST_F(UnitOrders, HealPulseHealsWithin90PixelsAndThenWaits) {
    int medic = spawn(UT_MEDIC, FACTION_TARNITE, 1000, 1000);
    ASSERT_EQ(U(medic).ability, ABIL_HEAL);
    // 89 pixels away and healed, while the next tank at exactly 90 is not: the limit itself is
    // outside.
    int near = spawn(UT_TANK, FACTION_TARNITE, 1089, 1000);
    int far = spawn(UT_TANK, FACTION_TARNITE, 1090, 1000);
    int foe = spawn(UT_TANK, FACTION_GORVAK, 1000, 1010);
    int nearly_full = spawn(UT_INFANTRY, FACTION_TARNITE, 1000, 1020);
    for (int i : {medic, near, far, foe}) U(i).hp = 100.0f;
    U(nearly_full).hp = U(nearly_full).max_hp - 50.0f;
    unit_ability_use(g.get(), medic);
    // The pulse adds 120 and includes the medic itself, so 100 becomes 220. The infantry unit
    // lacks only 50 and stops at its maximum.
    EXPECT_EQ(U(medic).hp, 220.0f);
    EXPECT_EQ(U(near).hp, 220.0f);
    EXPECT_EQ(U(far).hp, 100.0f);
    EXPECT_EQ(U(foe).hp, 100.0f);
    EXPECT_EQ(U(nearly_full).hp, U(nearly_full).max_hp);
    EXPECT_EQ(U(medic).ability_cd, 8.0f);
    EXPECT_EQ(g->particle_count, 16);
    EXPECT_EQ(g->particles[0].kind, PART_FIRE);
    EXPECT_EQ(g->particles[0].g, 255);

    U(medic).ability_cd = 0.5f;
    // Half a second is still left, so the call must do nothing: no healing, no particles and no
    // restart of the wait.
    unit_ability_use(g.get(), medic);
    EXPECT_EQ(U(near).hp, 220.0f);
    EXPECT_EQ(g->particle_count, 16);
    EXPECT_EQ(U(medic).ability_cd, 0.5f);
}

// ---------------------------------------------------------------- selection

class UnitSelection : public UnitFixture {};

TEST_F(UnitSelection, SingleReplacesOrAppendsAndClearingDropsBuildingFlags) {
    int a = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    int b = spawn(UT_TANK, FACTION_TARNITE, 200, 100);
    int bld = finished_bld(BT_POWER, FACTION_TARNITE, 20, 20);
    // A clicked building: flagged and listed by the front end.
    g->buildings[bld].selected = 1;
    g->selection[g->sel_count++] = g->buildings[bld].id;

    unit_select_single(g.get(), a, 1);
    EXPECT_EQ(g->sel_count, 2);
    EXPECT_EQ(g->buildings[bld].selected, 1);
    unit_select_single(g.get(), b, 0);
    ASSERT_EQ(g->sel_count, 1);
    EXPECT_EQ(g->selection[0], U(b).id);
    // Replacing the selection also has to clear the flags of what was in it, or unit `a` and the
    // building would stay marked while missing from the list.
    EXPECT_EQ(U(a).selected, 0);
    EXPECT_EQ(U(b).selected, 1);
    EXPECT_EQ(g->buildings[bld].selected, 0);

    unit_select_single(g.get(), b, 1);  // no test for a listed id
    EXPECT_EQ(g->sel_count, 2);

    // Flagged without a list entry, so clearing cannot rely on the list alone to find the
    // buildings to reset.
    g->buildings[bld].selected = 1;
    unit_clear_selection(g.get());
    EXPECT_EQ(g->sel_count, 0);
    EXPECT_EQ(U(b).selected, 0);
    EXPECT_EQ(g->buildings[bld].selected, 0);

    g->buildings[bld].selected = 1;
    // The faction has no units here. The old selection is dropped even when nothing new is chosen.
    unit_select_all(g.get(), FACTION_GORVAK);
    EXPECT_EQ(g->buildings[bld].selected, 0);
    g->buildings[bld].selected = 1;
    unit_select_in_rect(g.get(), 0, 0, 1, 1, 0);
    EXPECT_EQ(g->buildings[bld].selected, 0);
    g->buildings[bld].selected = 1;
    // With the add argument set to 1 the building keeps its flag, unlike the replacing call before
    // it.
    unit_select_in_rect(g.get(), 0, 0, 1, 1, 1);
    EXPECT_EQ(g->buildings[bld].selected, 1);
}

TEST_F(UnitSelection, SelectAllTakesLiveUnitsOfTheGivenFactionInOrder) {
    int a = spawn(UT_TANK, FACTION_GORVAK, 100, 100);
    spawn(UT_TANK, FACTION_TARNITE, 100, 100);
    int c = spawn(UT_TANK, FACTION_GORVAK, 100, 100);
    int d = spawn(UT_TANK, FACTION_GORVAK, 100, 100);
    U(c).dead = 1;
    unit_select_all(g.get(), FACTION_GORVAK);
    ASSERT_EQ(g->sel_count, 2);
    EXPECT_EQ(g->selection[0], U(a).id);
    EXPECT_EQ(g->selection[1], U(d).id);
    EXPECT_EQ(U(c).selected, 0);
}

TEST_F(UnitSelection, RubberBandTakesOwnUnitsInTheBoxEdgesIncluded) {
    // The box is given in screen pixels, so the camera is taken off each position first: x 1200
    // becomes 200.
    g->cam.x = 1000.0f;
    g->cam.y = 500.0f;
    struct Spot {
        float x, y;
        Faction f;
        bool taken;
    } spots[] = {
        {1100.9f, 550.2f, FACTION_TARNITE, true},   // (100, 50): a corner
        {1300.0f, 700.0f, FACTION_TARNITE, true},   // (300, 200): the other corner
        {1200.0f, 600.0f, FACTION_TARNITE, true},   // inside
        {1099.5f, 600.0f, FACTION_TARNITE, false},  // (99, 100): one pixel left of the box
        {1301.0f, 600.0f, FACTION_TARNITE, false},  // right of the box
        {1200.0f, 600.0f, FACTION_GORVAK, false},   // someone else's
        {1200.0f, 549.0f, FACTION_TARNITE, false},  // above
    };
    // Spawned into an empty array, so unit `k` matches `spots[k]` in the checks below.
    for (const Spot& s : spots) spawn(UT_INFANTRY, s.f, s.x, s.y);
    int dead = spawn(UT_INFANTRY, FACTION_TARNITE, 1200, 600);
    U(dead).dead = 1;

    // The second pass gives the same box with its corners swapped; a drag in either direction must
    // select the same units.
    for (int order = 0; order < 2; order++) {
        if (order == 0) unit_select_in_rect(g.get(), 300, 200, 100, 50, 0);
        else unit_select_in_rect(g.get(), 100, 50, 300, 200, 0);
        int n = 0;
        for (int k = 0; k < (int)(sizeof spots / sizeof spots[0]); k++) {
            EXPECT_EQ(U(k).selected != 0, spots[k].taken) << "unit " << k << " order " << order;
            n += spots[k].taken;
        }
        EXPECT_EQ(g->sel_count, n);
        EXPECT_EQ(U(dead).selected, 0);
    }

    // Adding keeps the old selection and skips units already selected.
    unit_select_in_rect(g.get(), 0, 0, 400, 400, 1);
    // Three units were selected before, and slots 3, 4 and 6 join them. The dead unit and the
    // other faction's are inside the box too and would make it 8.
    EXPECT_EQ(g->sel_count, 6);
    for (int k : {3, 4, 6}) EXPECT_EQ(U(k).selected, 1) << k;
    EXPECT_EQ(U(5).selected, 0);
}

TEST_F(UnitSelection, TheListHoldsAt256AndFlagsMatchIt) {
    for (int i = 0; i < 300; i++) spawn(UT_INFANTRY, FACTION_TARNITE, 100, 100);
    unit_select_all(g.get(), FACTION_TARNITE);
    EXPECT_EQ(g->sel_count, MAX_SELECTION);
    int flagged = 0;
    for (int i = 0; i < g->unit_count; i++) flagged += U(i).selected;
    // A unit may only be flagged if its entry fitted into the list. Otherwise 300 units would look
    // selected while the list holds 256.
    EXPECT_EQ(flagged, MAX_SELECTION);
    unit_select_single(g.get(), 299, 1);
    EXPECT_EQ(g->sel_count, MAX_SELECTION);
    EXPECT_EQ(U(299).selected, 0);

    unit_select_in_rect(g.get(), 0, 0, 500, 500, 0);
    EXPECT_EQ(g->sel_count, MAX_SELECTION);
    flagged = 0;
    for (int i = 0; i < g->unit_count; i++) flagged += U(i).selected;
    EXPECT_EQ(flagged, MAX_SELECTION);
}

}  // namespace

// Unit and building ids count apart: a selected unit and a selected building
// may carry the same id, and removing one keeps the other's entry.
TEST_F(UnitSelection, RemovingOneOfTwoSelectedTwinsKeepsTheOthersEntry) {
    for (int remove_unit = 0; remove_unit < 2; remove_unit++) {
        // Called again to start each pass with a fresh game, because the first pass has already
        // removed one of the twins and both id counters must be back at 1.
        SetUp();
        int u = spawn(UT_TANK, FACTION_TARNITE, 100, 100);
        int b = finished_bld(BT_POWER, FACTION_TARNITE, 20, 20);
        ASSERT_EQ(U(u).id, g->buildings[b].id);  // both counters start at 1
        const int id = U(u).id;
        unit_select_single(g.get(), u, 0);
        g->buildings[b].selected = 1;
        // `sel_bld_entry` gives the building a value different from the unit's plain id, which is
        // what keeps the two apart in one list.
        g->selection[g->sel_count++] = sel_bld_entry(id);
        ASSERT_EQ(g->sel_count, 2);

        if (remove_unit) {
            U(u).dead = 1;
            unit_remove(g.get(), u);
        } else {
            g->buildings[b].dead = 1;
            bld_remove(g.get(), b);
        }
        ASSERT_EQ(g->sel_count, 1) << (remove_unit ? "unit removed" : "building removed");
        // The survivor is the entry of the other kind: the building's when the unit was removed,
        // the plain id when the building was.
        EXPECT_EQ(g->selection[0], remove_unit ? sel_bld_entry(id) : id);
    }
}

TEST_F(UnitSelection, DroppingAnEntryRemovesEveryCopyOfItAndNoOtherKind) {
    g->sel_count = 0;
    const int b7 = sel_bld_entry(7);
    // The list is 7, 3, b7, 7, 9, 7, with copies of 7 at the front, in the middle and at the end.
    // A loop that skips the entry moved into a gap would miss one.
    for (int v : {7, 3, b7, 7, 9, 7}) g->selection[g->sel_count++] = v;
    selection_drop_id(g.get(), 7);
    ASSERT_EQ(g->sel_count, 3);
    EXPECT_EQ(std::count(g->selection, g->selection + 3, b7), 1) << "the building 7 stays";
    // Comparing the sum, 3 + 9 + b7, leaves the order of the remaining entries open.
    EXPECT_EQ(g->selection[0] + g->selection[1] + g->selection[2], 12 + b7);
    selection_drop_id(g.get(), b7);
    EXPECT_EQ(g->sel_count, 2);
}
