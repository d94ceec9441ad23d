// Buildings: placement, construction, queues, turrets, depots, research,
// damage, removal and the id lookup.
#include <string>

#include "unit_fixture.h"

namespace {

// Calls the bld_* functions on the match held in g and checks what they leave in the records,
// tiles, counters, particles and log. A test places buildings with bld_spawn (unfinished) or
// finished_bld, or writes records by hand, then moves time on with bld_update and a chosen step,
// so timings can be pinned down closely. Killing a building just marks it dead; its slot and tiles
// are freed by the next bld_update, so the order of damage, update and check matters. Slot indices
// and pointers can go stale when a removal moves the last record, whereas ids stay with their
// building. Tests that loop over cases call SetUp() again to begin each one with a new match.
class BldTest : public FlatMatch {
protected:
    // The base set-up has to run first, since the scrap goes into the match it prepares. Tests
    // count on the 1500: research at 250 and then 500 must leave 1250 and then 750.
    void SetUp() override {
        FlatMatch::SetUp();
        give_scrap(1500);
    }

    // A unit written by hand, so these tests do not depend on unit creation.
    Unit* put_unit(Faction f, float x, float y, float hp = 100.0f, float max_hp = 100.0f) {
        // Takes the next slot without checking MAX_UNITS, so it suits tests that add a handful of
        // units. The pointer leads into g->units and is good for as long as that slot keeps its
        // unit.
        Unit* u = &g->units[g->unit_count++];
        // Clears whatever an earlier match left in the slot, including the dead flag and the
        // order.
        memset(u, 0, sizeof *u);
        u->id = g->unit_next_id++;
        u->type = UT_TANK;
        u->faction = f;
        u->x = x;
        u->y = y;
        u->hp = hp;
        u->max_hp = max_hp;
        // Set after the memset because -1, not 0, stands for no target.
        u->target_unit = u->target_bld = -1;
        return u;
    }

    // The log is a ring and log_head is the slot written next, so the newest line sits one before
    // it. Adding LOG_LINES first keeps the index from going negative: with log_head 0 it gives
    // LOG_LINES - 1. An empty log yields "" instead of a stale slot.
    std::string newest_log() { return g->log_count ? g->log[(g->log_head + LOG_LINES - 1) % LOG_LINES] : ""; }

    // The slow, obvious lookup that bld_by_id is measured against. It returns the live record with
    // the lowest index, so a dead copy of an id does not hide a later live one.
    Building* scan(int id) {
        for (int i = 0; i < g->bld_count; i++)
            if (g->buildings[i].id == id && !g->buildings[i].dead) return &g->buildings[i];
        return nullptr;
    }
};

// ---------------------------------------------------------------- placement

struct BlockCase {
    const char* what;
    int x, y;  // tile to spoil, relative to the corner (10, 10)
    int kind;  // 0 water, 1 rock, 2 not walkable, 3 occupied
};

// The four cases use the four tiles of a 2x2 footprint, one reason per tile, so a check that skips
// a tile or a reason lets one case through.
TEST_F(BldTest, PlacementRefusesEveryKindOfBadTile) {
    const BlockCase cases[] = {
        {"water", 0, 0, 0}, {"rock", 1, 0, 1}, {"not walkable", 0, 1, 2}, {"occupied", 1, 1, 3}};
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each case a clean map; otherwise the tile spoilt by the previous case would
        // explain the refusal.
        SetUp();
        Tile& t = tile(10 + c.x, 10 + c.y);
        if (c.kind == 0) t.terrain = T_WATER;
        if (c.kind == 1) t.terrain = T_ROCK;
        if (c.kind == 2) t.walkable = 0;
        if (c.kind == 3) t.occupied = 1;
        EXPECT_EQ(bld_can_place(g.get(), BT_WARFACTORY, 10, 10), 0);
        // -2 means a bad place, as opposed to -1 for a full array. A refused spawn must use up
        // neither a slot nor an id, which the next two checks confirm.
        EXPECT_EQ(bld_spawn(g.get(), BT_WARFACTORY, FACTION_TARNITE, 10, 10), -2);
        EXPECT_EQ(g->bld_count, 0);
        EXPECT_EQ(g->bld_next_id, 1);
        // A 1x1 building beside the spoilt tile still fits.
        EXPECT_EQ(bld_can_place(g.get(), BT_WALL, 12, 12), 1);
    }
}

TEST_F(BldTest, PlacementOffTheMapFails) {
    // The base is 2x2 on a 128x128 map, so a corner at 127 would need tile 128. The extreme values
    // catch a bounds test that adds the size to the corner first: 2147483647 + 2 does not fit an
    // int.
    const int corners[][2] = {{-1, 5}, {5, -1}, {127, 5}, {5, 127}, {128, 0}, {2147483647, 2147483647},
                              {-2147483647 - 1, 0}};
    for (auto& c : corners) {
        SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]));
        EXPECT_EQ(bld_can_place(g.get(), BT_BASE, c[0], c[1]), 0);
        EXPECT_EQ(bld_spawn(g.get(), BT_BASE, FACTION_TARNITE, c[0], c[1]), -2);
    }
    // 126 + 2 = 128, the last corner that still fits.
    EXPECT_EQ(bld_spawn(g.get(), BT_BASE, FACTION_TARNITE, 126, 126), 0);
    EXPECT_EQ(g->bld_count, 1);
}

TEST_F(BldTest, UnitsOnTheFootprintDoNotBlock) {
    // Pixel (336, 336), the middle of tile (10, 10). Placement looks at tiles and not at units, so
    // even an enemy standing there does not stop it.
    put_unit(FACTION_GORVAK, 10 * 32 + 16, 10 * 32 + 16);
    EXPECT_EQ(bld_spawn(g.get(), BT_WARFACTORY, FACTION_TARNITE, 10, 10), 0);
}

TEST_F(BldTest, SpawnFillsTheRecord) {
    // The return value is the slot index, not the id: slot 0 holds id 1 here. Later tests rely on
    // keeping the two apart.
    int i = bld_spawn(g.get(), BT_WARFACTORY, FACTION_GORVAK, 10, 10);
    ASSERT_EQ(i, 0);
    const Building& b = g->buildings[0];
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(g->bld_next_id, 2);
    EXPECT_EQ(b.type, BT_WARFACTORY);
    EXPECT_EQ(b.faction, FACTION_GORVAK);
    EXPECT_EQ(b.w, 2);
    EXPECT_EQ(b.h, 2);
    EXPECT_FLOAT_EQ(b.max_hp, 2500.0f);
    // A new building starts with a tenth of its full hp, 250 of 2500, and gains the rest as it is
    // built.
    EXPECT_FLOAT_EQ(b.hp, 250.0f);
    EXPECT_EQ(b.build, 0.0f);
    // The rally point lies one tile beyond the right edge, (10 + 2) * 32 + 32 = 416, and for a 2x2
    // building one tile below its top, 10 * 32 + 32 = 352.
    EXPECT_EQ(b.rally_x, 416.0f);
    EXPECT_EQ(b.rally_y, 352.0f);
    EXPECT_EQ(b.selected, 0);
    EXPECT_EQ(b.dead, 0);
    // The loop covers a ring one tile wider than the footprint, so marking too many tiles fails as
    // well as marking too few.
    for (int y = 9; y <= 12; y++)
        for (int x = 9; x <= 12; x++)
            EXPECT_EQ(tile(x, y).occupied, (x >= 10 && x <= 11 && y >= 10 && y <= 11) ? 1 : 0) << x << "," << y;

    // 1x1: 32 pixels right of its right edge, at its top edge.
    int t = bld_spawn(g.get(), BT_TURRET, FACTION_GORVAK, 20, 30);
    ASSERT_EQ(t, 1);
    EXPECT_EQ(g->buildings[t].rally_x, 20 * 32 + 64.0f);
    EXPECT_EQ(g->buildings[t].rally_y, 30 * 32.0f);
    EXPECT_EQ(g->buildings[t].id, 2);
}

TEST_F(BldTest, SpawnClearsLeftoversOfAnEarlierRecord) {
    Building& slot = g->buildings[0];
    // Fills slot 0 with junk while bld_count is still 0, so the spawn below has to reuse it and
    // reset each field checked here.
    memset(&slot, 0xAB, sizeof slot);
    ASSERT_EQ(bld_spawn(g.get(), BT_REFINERY, FACTION_TARNITE, 4, 4), 0);
    EXPECT_EQ(slot.queue_len, 0);
    EXPECT_EQ(slot.producing, UT_NONE);
    EXPECT_EQ(slot.atk_cd, 0.0f);
    // An entry far beyond queue_len, to show that the queue is cleared in depth and not just at
    // its front.
    EXPECT_EQ(slot.queue[100], UT_NONE);
}

TEST_F(BldTest, FullArrayRefusesWithoutChange) {
    // Lays 1x1 walls row by row so that no two share a tile: i = 130 goes to (2, 1). Tile (50, 50)
    // must lie beyond the last wall, or the refusal below would be about the tile and not about
    // the full array.
    for (int i = 0; i < MAX_BUILDINGS; i++) ASSERT_EQ(bld_spawn(g.get(), BT_WALL, FACTION_TARNITE, i % 128, i / 128), i);
    EXPECT_EQ(bld_spawn(g.get(), BT_WALL, FACTION_TARNITE, 50, 50), -1);
    EXPECT_EQ(g->bld_count, MAX_BUILDINGS);
    // The refused spawn took no id: MAX_BUILDINGS ids were handed out, starting at 1.
    EXPECT_EQ(g->bld_next_id, MAX_BUILDINGS + 1);
    EXPECT_EQ(tile(50, 50).occupied, 0);
}

// ---------------------------------------------------------------- removal and lookup

TEST_F(BldTest, RemovalFreesTilesMovesLastAndPurgesSelection) {
    int a = finished_bld(BT_WARFACTORY, FACTION_TARNITE, 10, 10);
    finished_bld(BT_REFINERY, FACTION_TARNITE, 20, 20);
    int c = finished_bld(BT_LAB, FACTION_TARNITE, 30, 30);
    int id_a = g->buildings[a].id, id_c = g->buildings[c].id;
    g->buildings[a].selected = 1;
    // Every copy of its entry goes, whatever put it there; unit ids stay.
    const int A = sel_bld_entry(id_a);
    // The entry stands first, last and twice in a row. A purge that steps forward after deleting,
    // without looking at what slid into the gap, would leave one behind.
    const int sel[] = {A, 77, A, A, 78, A};
    memcpy(g->selection, sel, sizeof sel);
    g->sel_count = 6;

    // The last record is moved into the freed slot, so from here on index a holds what was
    // building c, and index c is no longer in use.
    bld_remove(g.get(), a);
    EXPECT_EQ(g->bld_count, 2);
    EXPECT_EQ(g->buildings[a].id, id_c);
    EXPECT_EQ(tile(10, 10).occupied, 0);
    EXPECT_EQ(tile(11, 11).occupied, 0);
    EXPECT_EQ(tile(30, 30).occupied, 1);
    ASSERT_EQ(g->sel_count, 2);
    // Compares the sum because a purge may reorder the entries that remain.
    EXPECT_EQ(g->selection[0] + g->selection[1], 77 + 78);
    EXPECT_EQ(bld_by_id(g.get(), id_a), nullptr);
    EXPECT_EQ(bld_by_id(g.get(), id_c), &g->buildings[a]);

    // An unselected building leaves the list alone, even if its id is listed.
    g->selection[g->sel_count++] = sel_bld_entry(id_c);
    // Slot a now holds building c, whose selected flag is not set. The flag decides whether the
    // list is purged at all, so its entry stays and the count remains 3.
    bld_remove(g.get(), a);
    EXPECT_EQ(g->sel_count, 3);

    // Bad indices are ignored.
    bld_remove(g.get(), -1);
    // bld_count itself is one past the last valid index.
    bld_remove(g.get(), g->bld_count);
    bld_remove(g.get(), 5000);
    EXPECT_EQ(g->bld_count, 1);
}

TEST_F(BldTest, LookupIgnoresDeadAndMissingIds) {
    int a = bld_spawn(g.get(), BT_WALL, FACTION_TARNITE, 1, 1);
    int b = bld_spawn(g.get(), BT_WALL, FACTION_TARNITE, 2, 1);
    EXPECT_EQ(bld_by_id(g.get(), g->buildings[b].id), &g->buildings[b]);
    // The flag alone must hide the record; nothing tells the lookup table about it.
    g->buildings[a].dead = 1;
    EXPECT_EQ(bld_by_id(g.get(), g->buildings[a].id), nullptr);
    // 3 is the next id to be given out and so not in use yet. The last value is the smallest int,
    // written this way because 2147483648 does not fit an int literal.
    for (int id : {0, -1, 3, 1000, 2048 + 1, -2147483647 - 1}) EXPECT_EQ(bld_by_id(g.get(), id), nullptr) << id;
}

TEST_F(BldTest, LookupMatchesAScanThroughSpawnsAndRemovals) {
    // A fixed seed repeats the same run each time, so a failure can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat quickly in a generator of this kind. n must not be 0,
        // hence the bld_count > 0 tests before the calls that pass it.
        return (int)((seed >> 8) % n);
    };
    // A failed ASSERT returns from the lambda, not from the test, so the run goes on after a
    // mismatch.
    auto check = [&](int id) { ASSERT_EQ(bld_by_id(g.get(), id), scan(id)) << "id " << id; };
    for (int step = 0; step < 10000; step++) {
        // Half the steps spawn, three in ten remove, one in ten marks a record dead and one in ten
        // updates. With no buildings left, the remove and mark steps turn into updates.
        int op = next(10);
        if (op < 5) {
            // A spawn on a taken tile or into a full array returns a negative value and is
            // skipped.
            int i = bld_spawn(g.get(), BT_WALL, FACTION_GORVAK, next(128), next(128));
            if (i >= 0) check(g->buildings[i].id);
        } else if (op < 8 && g->bld_count > 0) {  // direct removal
            int i = next((uint32_t)g->bld_count);
            int id = g->buildings[i].id;
            // Removal affects two ids: the one that goes and the one whose record moves into its
            // slot. If i is the last slot they are the same id, and both checks expect nothing.
            int last_id = g->buildings[g->bld_count - 1].id;
            bld_remove(g.get(), i);
            check(id);
            check(last_id);
        } else if (op == 8 && g->bld_count > 0) {
            Building& b = g->buildings[next((uint32_t)g->bld_count)];
            b.dead = 1;
            check(b.id);
        } else {
            // A zero step moves no time on but still sweeps out the records marked dead above.
            bld_update(g.get(), 0.0f);
        }
        // Now and then compares all ids ever issued, plus a few on either side that never were, to
        // catch damage to entries the last step had no business with.
        if (step % 500 == 0 || step == 9999)
            for (int id = -2; id <= g->bld_next_id + 2; id++) check(id);
    }
    // Enough ids went by that the table wrapped many times over.
    EXPECT_GT(g->bld_next_id, 2 * Game::BLD_INDEX_SLOTS);
}

TEST_F(BldTest, LookupFollowsAFreshMatch) {
    for (int i = 0; i < 6; i++) bld_spawn(g.get(), BT_WALL, FACTION_TARNITE, i, 0);
    // What match set-up does: counters reset, old records left in place.
    g->bld_count = 0;
    // Ids start over at 1 while the table still knows ids 1 to 6 from the old walls. Id 3 is still
    // readable in slot 2, but that slot is now past bld_count, so the lookup must reject it.
    g->bld_next_id = 1;
    EXPECT_EQ(bld_by_id(g.get(), 3), nullptr);
    int i = bld_spawn(g.get(), BT_BASE, FACTION_TARNITE, 40, 40);
    ASSERT_EQ(i, 0);
    // Id 1 belongs to the base now, not to the old wall, while ids 2 and 6 must stay unknown.
    EXPECT_EQ(bld_by_id(g.get(), 1), &g->buildings[0]);
    EXPECT_EQ(bld_by_id(g.get(), 2), nullptr);
    EXPECT_EQ(bld_by_id(g.get(), 6), nullptr);
}

TEST_F(BldTest, RebuildAfterRawRecordsGivesTheScanResult) {
    finished_bld(BT_BASE, FACTION_TARNITE, 1, 1);
    // Records written directly, as the save loader does; one id twice, first copy dead.
    const int ids[] = {40, 7, 9000, 7, -5, 123456};
    // Raises the count without any spawn, so the table knows nothing of these records until it is
    // rebuilt.
    g->bld_count = 6;
    for (int i = 0; i < 6; i++) {
        memset(&g->buildings[i], 0, sizeof(Building));
        g->buildings[i].id = ids[i];
    }
    // Slot 1 and slot 3 both carry id 7. With the first one dead, the rebuilt table has to lead to
    // slot 3.
    g->buildings[1].dead = 1;
    bld_index_rebuild(g.get());
    for (int id : {40, 7, 9000, -5, 123456, 1, 0, 8})
        EXPECT_EQ(bld_by_id(g.get(), id), scan(id)) << id;
    EXPECT_EQ(bld_by_id(g.get(), 7), &g->buildings[3]);

    // A loader that also changes the counters is picked up without a rebuild.
    g->bld_count = 2;
    // Both counters now differ from those at the rebuild. Id 31 must be found in slot 0, and id
    // 9000 must be gone because slot 2 lies past the new count.
    g->bld_next_id = 50;
    g->buildings[0].id = 31;
    EXPECT_EQ(bld_by_id(g.get(), 31), &g->buildings[0]);
    EXPECT_EQ(bld_by_id(g.get(), 9000), nullptr);
}

TEST_F(BldTest, LookupRecoversFromRecordsChangedWithoutARebuild) {
    // Ids changed behind the table's back on every round; the table must neither
    // fill up with leftovers nor give answers a scan would not.
    finished_bld(BT_BASE, FACTION_TARNITE, 60, 60);
    // Three times as many rounds as the table has slots, so if each round left one entry behind
    // for good, the table would run out of room.
    for (int k = 0; k < 3 * Game::BLD_INDEX_SLOTS; k++) {
        int i = bld_spawn(g.get(), BT_WALL, FACTION_GORVAK, k % 50, 0);
        // The base keeps slot 0, so the wall lands in slot 1 in each round.
        ASSERT_EQ(i, 1);
        int id = g->buildings[i].id;
        ASSERT_EQ(bld_by_id(g.get(), id), &g->buildings[i]);
        // Changes the id before the removal, so bld_remove sees an id the table never stored,
        // while the entry for the old id is still there. The lookup of the old id must then fail
        // and the base must still be found.
        g->buildings[i].id = id + 1000000;
        bld_remove(g.get(), i);
        ASSERT_EQ(bld_by_id(g.get(), id), nullptr);
        ASSERT_EQ(bld_by_id(g.get(), 1), &g->buildings[0]);
    }
    // The base loses its stored id without a rebuild. Removing it then moves the wall from slot 1
    // to slot 0, and the wall's id, the last one given out, must lead there.
    g->buildings[0].id = 77;
    int i = bld_spawn(g.get(), BT_WALL, FACTION_GORVAK, 5, 5);
    bld_remove(g.get(), 0);  // the moved record is found at its new slot
    EXPECT_EQ(bld_by_id(g.get(), g->bld_next_id - 1), &g->buildings[0]);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(g->bld_count, 1);
}

// ---------------------------------------------------------------- damage

TEST_F(BldTest, DamageLosesThreeButAtLeastOne) {
    // Pairs of damage dealt and hp lost. 10 - 3 = 7, while 2 - 3 would be negative and becomes 1;
    // even a negative hit costs 1 instead of healing. The five hits take 110 hp in all, so the
    // base with its 5000 survives.
    const float cases[][2] = {{10.0f, 7.0f}, {4.0f, 1.0f}, {2.0f, 1.0f}, {-50.0f, 1.0f}, {103.0f, 100.0f}};
    int i = finished_bld(BT_BASE, FACTION_GORVAK, 5, 5);
    for (auto& c : cases) {
        Building& b = g->buildings[i];
        float before = b.hp;
        // Counted before each hit, because the particles of earlier hits are still in the array.
        int parts = g->particle_count;
        bld_apply_damage(g.get(), &b, c[0]);
        EXPECT_FLOAT_EQ(before - b.hp, c[1]) << c[0];
        EXPECT_EQ(g->particle_count - parts, 2);
        EXPECT_EQ(g->particles[g->particle_count - 1].kind, PART_SPARK);
        // The sparks appear at the centre of the 2x2 footprint: 5 * 32 + 32 = 192.
        EXPECT_EQ(g->particles[g->particle_count - 1].x, 5 * 32 + 32.0f);
    }
    EXPECT_EQ(g->buildings[i].dead, 0);
    // A null building must be ignored.
    bld_apply_damage(g.get(), nullptr, 10.0f);
}

TEST_F(BldTest, RazingAHumanBuilding) {
    int i = finished_bld(BT_WARFACTORY, FACTION_TARNITE, 10, 10);
    Building& b = g->buildings[i];
    // A hit of 30 takes 27, so hp ends at -7. It is not clamped to 0, which the second hit further
    // down depends on.
    b.hp = 20.0f;
    // One below the 9 that razing this building asks for, so the rise can be seen.
    g->cam.shake = 8;
    bld_apply_damage(g.get(), &b, 30.0f);
    EXPECT_EQ(b.dead, 1);
    // Two sparks from the hit itself, then fire 28, debris 16, smoke 10 and fire 8, which makes
    // 64. The bursts are appended in this order, so the partial sums give the index of each
    // burst's first particle.
    EXPECT_EQ(g->particle_count, 2 + 28 + 16 + 10 + 8);
    // Smoke at centre + (10, -8): the centre of a 2x2 at (10, 10) is (352, 352).
    const Particle& smoke = g->particles[2 + 28 + 16];
    EXPECT_EQ(smoke.kind, PART_SMOKE);
    EXPECT_EQ(smoke.x, 362.0f);
    EXPECT_EQ(smoke.y, 344.0f);
    // First particle of each burst: index, kind, colour, position.
    const int bursts[][7] = {{0, PART_SPARK, 255, 200, 80, 352, 352},
                             {2, PART_FIRE, 255, 140, 40, 352, 352},
                             {2 + 28, PART_DEBRIS, 90, 80, 70, 352, 352},
                             {2 + 28 + 16, PART_SMOKE, 100, 90, 80, 362, 344},
                             {2 + 28 + 16 + 10, PART_FIRE, 55, 45, 40, 344, 362}};
    for (auto& e : bursts) {
        const Particle& p = g->particles[e[0]];
        EXPECT_EQ(p.kind, e[1]) << e[0];
        EXPECT_EQ(p.r, e[2]) << e[0];
        EXPECT_EQ(p.g, e[3]) << e[0];
        EXPECT_EQ(p.b, e[4]) << e[0];
        EXPECT_EQ(p.x, (float)e[5]) << e[0];
        EXPECT_EQ(p.y, (float)e[6]) << e[0];
    }
    EXPECT_EQ(g->cam.shake, 9);
    EXPECT_EQ(newest_log(), "Structure lost: War Factory");
    // The record still sits in its slot until the next update, yet the lookup no longer returns
    // it.
    EXPECT_EQ(bld_by_id(g.get(), b.id), nullptr);
    EXPECT_EQ(tile(10, 10).terrain, T_RUBBLE);

    // Hits on the ruin still cost hp and spark, nothing more.
    int logs = g->log_count;
    // Lowered so that a second razing, which would raise it again, could not pass unseen.
    g->cam.shake = 3;
    bld_apply_damage(g.get(), &b, 30.0f);
    // -7 - 27 = -34.
    EXPECT_FLOAT_EQ(b.hp, -34.0f);
    EXPECT_EQ(g->particle_count, 64 + 2);
    EXPECT_EQ(g->log_count, logs);
    EXPECT_EQ(g->cam.shake, 3);
}

TEST_F(BldTest, RazingAnEnemyBuildingLogsNothingAndKeepsALargerShake) {
    int i = finished_bld(BT_TURRET, FACTION_GORVAK, 10, 10);
    // A shake already above what the razing asks for must be kept: the larger value wins and the
    // two are not added.
    g->cam.shake = 12;
    bld_apply_damage(g.get(), &g->buildings[i], 5000.0f);
    EXPECT_EQ(g->buildings[i].dead, 1);
    EXPECT_EQ(g->cam.shake, 12);
    EXPECT_EQ(g->log_count, 0);
}

TEST_F(BldTest, SeveralRazedBuildingsAreAllRemovedByTheNextUpdate) {
    for (int i = 0; i < 5; i++) finished_bld(BT_WALL, FACTION_GORVAK, 3 * i, 3);
    int keep_id = g->buildings[2].id;
    // Slots 0 to 4 stay put during this loop, because damage marks a building dead without
    // removing it. Were it removed at once, the later indices would point at other walls.
    for (int i : {0, 1, 3, 4}) bld_apply_damage(g.get(), &g->buildings[i], 1e6f);
    EXPECT_EQ(g->bld_count, 5);
    // Removing slot 0 may pull the last record into it, and that one is dead as well. A forward
    // sweep has to look at the same slot again, or one dead wall would survive.
    bld_update(g.get(), 0.01f);
    ASSERT_EQ(g->bld_count, 1);
    EXPECT_EQ(g->buildings[0].id, keep_id);
    EXPECT_EQ(bld_by_id(g.get(), keep_id), &g->buildings[0]);
    // Wall i stands at x = 3 * i, so tile (0, 3) was under wall 0 and tile (6, 3) is under the
    // surviving wall 2.
    EXPECT_EQ(tile(0, 3).occupied, 0);
    EXPECT_EQ(tile(6, 3).occupied, 1);
}

// ---------------------------------------------------------------- construction

TEST_F(BldTest, CommandCentreFinishesOnItsFirstPositiveStep) {
    int i = bld_spawn(g.get(), BT_BASE, FACTION_TARNITE, 10, 10);
    // Even a millisecond is enough, as the base has no construction time to wait out.
    bld_update(g.get(), 0.001f);
    EXPECT_EQ(g->buildings[i].build, 1.0f);
    EXPECT_EQ(g->buildings[i].hp, 5000.0f);
}

TEST_F(BldTest, CommandCentreSurvivesAZeroStep) {
    int i = bld_spawn(g.get(), BT_BASE, FACTION_TARNITE, 10, 10);
    // With no build time and no step, dividing one by the other would be 0 / 0 and put NaN into
    // build and hp. The base must simply stay at its starting tenth, 500 of 5000, until time
    // moves.
    bld_update(g.get(), 0.0f);
    const Building& b = g->buildings[i];
    EXPECT_FALSE(std::isnan(b.build));
    EXPECT_FALSE(std::isnan(b.hp));
    EXPECT_EQ(b.build, 0.0f);
    EXPECT_FLOAT_EQ(b.hp, 500.0f);
    bld_update(g.get(), 1.0f / 30.0f);
    EXPECT_EQ(b.build, 1.0f);
    EXPECT_EQ(b.hp, 5000.0f);
}

TEST_F(BldTest, ConstructionTimeFollowsLogistics) {
    for (int level : {0, 3}) {
        SCOPED_TRACE(level);
        SetUp();
        g->research[FACTION_TARNITE][RES_LOGISTICS] = level;
        int i = bld_spawn(g.get(), BT_WARFACTORY, FACTION_TARNITE, 10, 10);
        // Each level adds 12 percent to the speed: 12 s at level 0 and 12 / 1.36, about 8.82 s, at
        // level 3.
        const float total = 12.0f / (1.0f + 0.12f * (float)level);
        const float dt = 0.05f;
        int steps = 0;
        // The cap of 1000 steps ends the test if construction never finishes.
        while (g->buildings[i].build < 1.0f && steps < 1000) {
            bld_update(g.get(), dt);
            steps++;
        }
        // Completion shows only at the end of a step, so the result can be up to one step late:
        // 177 steps of 0.05 make 8.85 s for level 3.
        EXPECT_NEAR(steps * dt, total, dt + 1e-3f);
        EXPECT_EQ(g->buildings[i].hp, 2500.0f);
    }
}

TEST_F(BldTest, DamageDuringConstructionIsForgottenNextUpdate) {
    int i = bld_spawn(g.get(), BT_WARFACTORY, FACTION_TARNITE, 10, 10);
    // 6 of 12 seconds, so build is 0.5 and hp is 55 percent of 2500, which is 1375.
    bld_update(g.get(), 6.0f);
    Building& b = g->buildings[i];
    EXPECT_FLOAT_EQ(b.build, 0.5f);
    EXPECT_FLOAT_EQ(b.hp, (0.1f + 0.9f * 0.5f) * 2500.0f);
    bld_apply_damage(g.get(), &b, 503.0f);
    EXPECT_FLOAT_EQ(b.hp, (0.1f + 0.9f * 0.5f) * 2500.0f - 500.0f);
    // While a building is unfinished, its hp is worked out anew from build in each update, even
    // with a zero step, so the 875 left after the hit goes back to 1375.
    bld_update(g.get(), 0.0f);
    EXPECT_FLOAT_EQ(b.hp, (0.1f + 0.9f * 0.5f) * 2500.0f);
}

// ---------------------------------------------------------------- queues and production

struct QueueCase {
    const char* what;
    BuildingType bt;
    UnitType ut;
    int scrap;
    int queue_len;
    bool ok;
};

// A tank passes with 500 scrap and fails with 499, which pins its price. The cases refused for
// other reasons have 5000, so a lack of scrap cannot be what stops them.
TEST_F(BldTest, QueueingChecksOfferRoomAndScrap) {
    const QueueCase cases[] = {
        {"factory tank", BT_WARFACTORY, UT_TANK, 500, 0, true},
        {"refinery harvester", BT_REFINERY, UT_HARVESTER, 300, 10, true},
        {"factory harvester", BT_WARFACTORY, UT_HARVESTER, 5000, 0, false},
        {"factory infantry", BT_WARFACTORY, UT_INFANTRY, 5000, 0, false},
        {"centre infantry", BT_BASE, UT_INFANTRY, 5000, 0, false},
        {"refinery tank", BT_REFINERY, UT_TANK, 5000, 0, false},
        {"unknown kind", BT_WARFACTORY, (UnitType)99, 5000, 0, false},
        {"short of scrap", BT_WARFACTORY, UT_TANK, 499, 0, false},
        {"last room", BT_WARFACTORY, UT_BUGGY, 500, MAX_QUEUE - 1, true},
        {"queue full", BT_WARFACTORY, UT_BUGGY, 5000, MAX_QUEUE, false},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int i = bld_spawn(g.get(), c.bt, FACTION_TARNITE, 10, 10);  // unfinished: still accepts
        Building& b = g->buildings[i];
        // Sets the length alone, without filling the entries before it. With MAX_QUEUE - 1 the new
        // unit must land in the very last entry.
        b.queue_len = c.queue_len;
        g->scrap[FACTION_TARNITE] = c.scrap;
        bld_queue_unit(g.get(), i, c.ut);
        if (c.ok) {
            EXPECT_EQ(b.queue_len, c.queue_len + 1);
            EXPECT_EQ(b.queue[c.queue_len], c.ut);
            // The price is taken when the unit is queued, not when production starts. A refusal
            // must leave both scrap and queue as they were.
            EXPECT_EQ(g->scrap[FACTION_TARNITE], c.scrap - unit_def(c.ut, FACTION_TARNITE)->cost);
        } else {
            EXPECT_EQ(b.queue_len, c.queue_len);
            EXPECT_EQ(g->scrap[FACTION_TARNITE], c.scrap);
        }
    }
}

TEST_F(BldTest, QueueIgnoresBadIndices) {
    // No building exists in this test, so index 0 is out of range as well.
    bld_queue_unit(g.get(), 0, UT_TANK);
    bld_queue_unit(g.get(), -1, UT_TANK);
    bld_queue_unit(g.get(), 100000, UT_TANK);
    EXPECT_EQ(g->scrap[FACTION_TARNITE], 1500);
}

TEST_F(BldTest, ProductionStartsOnceFinishedAndDeliversAtTheRallyPoint) {
    int i = bld_spawn(g.get(), BT_WARFACTORY, FACTION_TARNITE, 10, 10);
    bld_queue_unit(g.get(), i, UT_BUGGY);
    bld_queue_unit(g.get(), i, UT_TANK);
    Building& b = g->buildings[i];
    bld_update(g.get(), 1.0f);
    EXPECT_EQ(b.producing, UT_NONE);  // still under construction
    EXPECT_EQ(b.queue_len, 2);

    // Skips the rest of the construction by hand, so the timings below start from a known point.
    b.build = 1.0f;
    bld_update(g.get(), 0.5f);
    EXPECT_EQ(b.producing, UT_BUGGY);
    EXPECT_EQ(b.prod_timer, 0.5f);  // started and timed in one update
    EXPECT_EQ(b.prod_total, 6.0f);
    ASSERT_EQ(b.queue_len, 1);
    EXPECT_EQ(b.queue[0], UT_TANK);

    // 0.5 + 5.49 = 5.99, just short of the 6 seconds.
    bld_update(g.get(), 5.49f);
    EXPECT_EQ(b.producing, UT_BUGGY);
    EXPECT_EQ(g->unit_count, 0);
    // Passes 6 seconds. The timer goes back to 0 and the excess is not carried over; the tank in
    // the queue has to wait for the next update.
    bld_update(g.get(), 0.02f);
    EXPECT_EQ(b.producing, UT_NONE);
    EXPECT_EQ(b.prod_timer, 0.0f);
    ASSERT_EQ(g->unit_count, 1);
    EXPECT_EQ(g->units[0].type, UT_BUGGY);
    EXPECT_EQ(g->units[0].faction, FACTION_TARNITE);
    // The rally point a 2x2 building at (10, 10) is given when it is spawned.
    EXPECT_EQ(g->units[0].x, 416.0f);
    EXPECT_EQ(g->units[0].y, 352.0f);
    EXPECT_EQ(g->units[0].order, ORDER_NONE);

    bld_update(g.get(), 0.01f);
    EXPECT_EQ(b.producing, UT_TANK);
    EXPECT_EQ(b.queue_len, 0);
}

TEST_F(BldTest, ProductionTimeFollowsLogistics) {
    g->research[FACTION_TARNITE][RES_LOGISTICS] = 3;
    int i = finished_bld(BT_WARFACTORY, FACTION_TARNITE, 10, 10);
    g->scrap[FACTION_TARNITE] = 5000;
    bld_queue_unit(g.get(), i, UT_TANK);
    // 12 / 1.36 is about 8.82 s. The two updates stop 0.01 s before and 0.01 s after that moment.
    bld_update(g.get(), 12.0f / 1.36f - 0.01f);
    EXPECT_EQ(g->buildings[i].producing, UT_TANK);
    bld_update(g.get(), 0.02f);
    EXPECT_EQ(g->buildings[i].producing, UT_NONE);
}

TEST_F(BldTest, FullUnitArrayLosesTheUnit) {
    int i = finished_bld(BT_REFINERY, FACTION_TARNITE, 10, 10);
    bld_queue_unit(g.get(), i, UT_HARVESTER);
    // Fills the array by its count. The finished harvester has nowhere to go, and the refinery
    // must drop it and free its production slot instead of waiting for room.
    g->unit_count = MAX_UNITS;
    for (int k = 0; k < MAX_UNITS; k++) g->units[k].dead = 1;
    bld_update(g.get(), 9.0f);
    EXPECT_EQ(g->buildings[i].producing, UT_NONE);
    EXPECT_EQ(g->buildings[i].prod_timer, 0.0f);
    EXPECT_EQ(g->unit_count, MAX_UNITS);
}

// ---------------------------------------------------------------- turrets and depots

TEST_F(BldTest, TurretShootsTheNearestEnemyStrictlyInsideRange) {
    int i = finished_bld(BT_TURRET, FACTION_TARNITE, 20, 20);
    // Centre of a 1x1 building at (20, 20): 20 * 32 + 16 = 656. Range is measured from here, and
    // the shot starts here.
    const float cx = 20 * 32 + 16, cy = 20 * 32 + 16;
    put_unit(FACTION_GORVAK, cx + 200.0f, cy);        // exactly at range: ignored
    put_unit(FACTION_TARNITE, cx + 10.0f, cy);        // own side
    Unit* dead = put_unit(FACTION_GORVAK, cx + 5.0f, cy);
    dead->dead = 1;
    // The expected target: a neutral unit counts as an enemy, and at an equal distance of 150 the
    // lower index wins over the Gorvak unit added next.
    Unit* a = put_unit(FACTION_NEUTRAL, cx, cy + 150.0f);
    put_unit(FACTION_GORVAK, cx - 150.0f, cy);        // same distance, higher index
    bld_update(g.get(), 0.01f);
    ASSERT_EQ(g->bullet_count, 1);
    const Bullet& s = g->bullets[0];
    EXPECT_EQ(s.target_unit, a->id);
    EXPECT_EQ(s.target_bld, -1);
    EXPECT_EQ(s.kind, BULLET_TRACER);
    EXPECT_EQ(s.damage, 60.0f);
    EXPECT_EQ(s.faction, FACTION_TARNITE);
    EXPECT_EQ(s.ox, cx);
    EXPECT_EQ(s.oy, cy);
    // The full cooldown remains after the shot; the 0.01 s of this step is not taken off it.
    EXPECT_FLOAT_EQ(g->buildings[i].atk_cd, 0.6f);

    // Cooling down: no shot until the cooldown has run out.
    bld_update(g.get(), 0.5f);
    EXPECT_EQ(g->bullet_count, 1);
    // 0.6 - 0.5 leaves 0.1, and the step of 0.11 uses that up, so the turret fires within this
    // same update.
    bld_update(g.get(), 0.11f);
    EXPECT_EQ(g->bullet_count, 2);
}

TEST_F(BldTest, TurretAtRangeOnlyAndUnfinishedTurretsHoldFire) {
    int i = finished_bld(BT_TURRET, FACTION_TARNITE, 20, 20);
    const float cx = 20 * 32 + 16, cy = 20 * 32 + 16;
    Unit* u = put_unit(FACTION_NONE, cx + 200.0f, cy);
    bld_update(g.get(), 0.01f);
    EXPECT_EQ(g->bullet_count, 0);
    EXPECT_EQ(g->buildings[i].atk_cd, 0.0f);
    // Now inside the range, so the unfinished state is the one thing left to hold the turret back.
    // The unit's faction, FACTION_NONE, is a valid target, as the last check shows.
    u->x = cx + 199.99f;
    g->buildings[i].build = 0.5f;
    bld_update(g.get(), 0.01f);
    EXPECT_EQ(g->bullet_count, 0);
    g->buildings[i].build = 1.0f;
    bld_update(g.get(), 0.01f);
    EXPECT_EQ(g->bullet_count, 1);
}

TEST_F(BldTest, RepairDepotHealsItsOwnSideNearby) {
    finished_bld(BT_REPAIR, FACTION_TARNITE, 30, 30);
    // Centre of the 2x2 depot, 30 * 32 + 32 = 992.
    const float cx = 30 * 32 + 32, cy = 30 * 32 + 32;
    Unit* hurt = put_unit(FACTION_TARNITE, cx + 100.0f, cy, 50.0f);
    Unit* nearly = put_unit(FACTION_TARNITE, cx, cy, 99.0f);
    // Exactly 160 away, which is already out of reach.
    Unit* edge = put_unit(FACTION_TARNITE, cx + 160.0f, cy, 50.0f);
    Unit* foe = put_unit(FACTION_GORVAK, cx, cy, 50.0f);
    Unit* dead = put_unit(FACTION_TARNITE, cx, cy, 50.0f);
    dead->dead = 1;
    bld_update(g.get(), 0.5f);
    // 15 hp per second, so half a second gives 7.5. The unit at 99 stops at its maximum of 100.
    EXPECT_FLOAT_EQ(hurt->hp, 57.5f);
    EXPECT_EQ(nearly->hp, 100.0f);
    EXPECT_EQ(edge->hp, 50.0f);
    EXPECT_EQ(foe->hp, 50.0f);
    EXPECT_EQ(dead->hp, 50.0f);
}

// ---------------------------------------------------------------- research

TEST_F(BldTest, ResearchRequestsAreChecked) {
    finished_bld(BT_LAB, FACTION_TARNITE, 10, 10);
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_MUNITIONS), 0);  // lab not counted yet
    // Labs are counted during an update, so a lab that is already finished permits no research
    // before the first one.
    bld_update(g.get(), 0.01f);
    ASSERT_EQ(g->research_labs[FACTION_TARNITE], 1);
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, (ResearchKind)5), 0);
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, (ResearchKind)-1), 0);
    EXPECT_EQ(bld_research(g.get(), FACTION_GORVAK, RES_MUNITIONS), 0);  // no lab
    // Level 3 is the highest, so there is nothing left to buy.
    g->research[FACTION_TARNITE][RES_PLATING] = 3;
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_PLATING), 0);
    g->research[FACTION_TARNITE][RES_DRIVETRAIN] = 2;
    // Going from level 2 to level 3 costs 750. One scrap less is refused and nothing is taken.
    g->scrap[FACTION_TARNITE] = 749;
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_DRIVETRAIN), 0);
    EXPECT_EQ(g->scrap[FACTION_TARNITE], 749);
    g->scrap[FACTION_TARNITE] = 750;
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_DRIVETRAIN), 1);
    EXPECT_EQ(g->scrap[FACTION_TARNITE], 0);
    EXPECT_EQ(g->research_topic[FACTION_TARNITE], RES_DRIVETRAIN);
    EXPECT_EQ(g->research_progress[FACTION_TARNITE], 0.0f);
    g->scrap[FACTION_TARNITE] = 5000;
    EXPECT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_MUNITIONS), 0);  // one at a time
    EXPECT_EQ(g->scrap[FACTION_TARNITE], 5000);
}

TEST_F(BldTest, ResearchTakesEighteenSecondsPerLab) {
    for (int labs : {1, 2}) {
        SCOPED_TRACE(labs);
        SetUp();
        for (int k = 0; k < labs; k++) finished_bld(BT_LAB, FACTION_TARNITE, 10 + 3 * k, 10);
        // A zero step counts the labs without using up any research time.
        bld_update(g.get(), 0.0f);
        ASSERT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_MUNITIONS), 1);
        EXPECT_EQ(g->scrap[FACTION_TARNITE], 1250);
        const float dt = 0.25f;
        int steps = 0;
        // The topic returns to -1 when the research is done.
        while (g->research_topic[FACTION_TARNITE] >= 0 && steps < 1000) {
            bld_update(g.get(), dt);
            steps++;
        }
        // Labs add up: 18 s with one and 9 s with two, give or take the one step in which it
        // completes.
        EXPECT_NEAR(steps * dt, 18.0f / labs, dt + 1e-3f);
        EXPECT_EQ(g->research[FACTION_TARNITE][RES_MUNITIONS], 1);
        EXPECT_EQ(g->research_progress[FACTION_TARNITE], 0.0f);
        EXPECT_EQ(newest_log(), "Research complete: Munitions (lvl 1)");
        // The next level costs 500.
        ASSERT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_MUNITIONS), 1);
        EXPECT_EQ(g->scrap[FACTION_TARNITE], 750);
    }
}

TEST_F(BldTest, EnemyResearchIsNotLoggedForThePlayer) {
    finished_bld(BT_LAB, FACTION_GORVAK, 10, 10);
    bld_update(g.get(), 0.0f);
    ASSERT_EQ(bld_research(g.get(), FACTION_GORVAK, RES_LOGISTICS), 1);
    bld_update(g.get(), 18.0f);
    EXPECT_EQ(g->research[FACTION_GORVAK][RES_LOGISTICS], 1);
    EXPECT_EQ(g->log_count, 0);
}

TEST_F(BldTest, LosingTheLastLabDropsResearch) {
    int lab = finished_bld(BT_LAB, FACTION_TARNITE, 10, 10);
    bld_update(g.get(), 0.0f);
    ASSERT_EQ(bld_research(g.get(), FACTION_TARNITE, RES_PLATING), 1);
    bld_update(g.get(), 9.0f);
    // 9 of 18 seconds.
    EXPECT_FLOAT_EQ(g->research_progress[FACTION_TARNITE], 0.5f);
    bld_apply_damage(g.get(), &g->buildings[lab], 1e6f);
    // The dead lab is no longer counted here, so the topic is dropped and the progress is lost.
    bld_update(g.get(), 0.1f);
    EXPECT_EQ(g->research_topic[FACTION_TARNITE], -1);
    EXPECT_EQ(g->research_progress[FACTION_TARNITE], 0.0f);
    finished_bld(BT_LAB, FACTION_TARNITE, 20, 20);
    bld_update(g.get(), 0.1f);
    // A new lab does not pick up the old research, and the level was never raised.
    EXPECT_EQ(g->research_topic[FACTION_TARNITE], -1);
    EXPECT_EQ(g->research[FACTION_TARNITE][RES_PLATING], 0);
}

TEST_F(BldTest, UnfinishedLabCountsFromTheUpdateAfterItFinishes) {
    int lab = bld_spawn(g.get(), BT_LAB, FACTION_TARNITE, 10, 10);
    g->buildings[lab].build = 0.999f;
    bld_update(g.get(), 1.0f);
    EXPECT_EQ(g->buildings[lab].build, 1.0f);
    // The labs are counted before construction moves on within an update, so one that finishes
    // during this step is seen in the next.
    EXPECT_EQ(g->research_labs[FACTION_TARNITE], 0);
    bld_update(g.get(), 0.0f);
    EXPECT_EQ(g->research_labs[FACTION_TARNITE], 1);
}

TEST_F(BldTest, ResearchTopicAtLevelThreeOrOutOfRangeIsDropped) {
    finished_bld(BT_LAB, FACTION_TARNITE, 10, 10);
    finished_bld(BT_LAB, FACTION_GORVAK, 20, 20);
    bld_update(g.get(), 0.0f);
    // Written straight into the match, because bld_research would refuse both topics.
    g->research_topic[FACTION_TARNITE] = RES_PLATING;
    g->research[FACTION_TARNITE][RES_PLATING] = 3;
    g->research_topic[FACTION_GORVAK] = 9;  // e.g. from a damaged save
    // One second adds 1/18 and would carry the progress past 1. The topic must therefore be thrown
    // out before completion is handled, or a level would be raised at index 9.
    g->research_progress[FACTION_GORVAK] = 0.99f;
    bld_update(g.get(), 1.0f);
    EXPECT_EQ(g->research_topic[FACTION_TARNITE], -1);
    EXPECT_EQ(g->research[FACTION_TARNITE][RES_PLATING], 3);
    EXPECT_EQ(g->research_topic[FACTION_GORVAK], -1);
    EXPECT_EQ(g->research_progress[FACTION_GORVAK], 0.0f);
    for (int k = 0; k < RES_COUNT; k++) EXPECT_EQ(g->research[FACTION_GORVAK][k], 0);
}

// Per-faction arrays have four slots; other faction values must leave them alone.
TEST_F(BldTest, ForeignFactionValuesStayInsideThePerFactionArrays) {
    // 4 is the first value past the end of the arrays and -1 the last one before the start; the
    // others lie further out.
    for (int f : {4, 7, -1, 1000, -1000}) {
        SCOPED_TRACE(f);
        SetUp();
        for (int k = 0; k < 4; k++) {
            g->power[k] = 100000;
            g->pop[k] = 100000;
            g->pop_cap[k] = 100000;
        }
        finished_bld(BT_LAB, (Faction)f, 10, 10);
        int fac = finished_bld(BT_WARFACTORY, (Faction)f, 20, 20);
        // Left unfinished so that the updates also run construction for the foreign faction.
        bld_spawn(g.get(), BT_REFINERY, (Faction)f, 30, 30);
        bld_queue_unit(g.get(), fac, UT_TANK);
        EXPECT_EQ(g->buildings[fac].queue_len, 0);
        EXPECT_EQ(bld_research(g.get(), (Faction)f, RES_MUNITIONS), 0);

        // The two stretches of bytes depend on the order of the members in Game: scrap up to
        // selection, and research up to mission. Moving a member into or out of them changes what
        // this test covers.
        const size_t from = offsetof(Game, scrap), to = offsetof(Game, selection);
        const size_t rfrom = offsetof(Game, research), rto = offsetof(Game, mission);
        // Copied after the refused calls, so what is compared below is the effect of the updates
        // alone.
        std::vector<uint8_t> eco((uint8_t*)g.get() + from, (uint8_t*)g.get() + to);
        std::vector<uint8_t> res((uint8_t*)g.get() + rfrom, (uint8_t*)g.get() + rto);
        // 15 seconds in all, longer than the 12 a war factory takes to build.
        for (int k = 0; k < 5; k++) bld_update(g.get(), 3.0f);
        EXPECT_EQ(0, memcmp(eco.data(), (uint8_t*)g.get() + from, eco.size()));
        EXPECT_EQ(0, memcmp(res.data(), (uint8_t*)g.get() + rfrom, res.size()));
    }
}

}  // namespace
