// Orders that start many path searches at once run them on the worker pool;
// every unit must end up exactly as when the orders run one after another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "brax.h"
#include "unit_fixture.h"
#include "worker_util.h"

namespace {

struct FreeGame {
    void operator()(Game* g) const {
        engine_shutdown(g);
        free(g);
    }
};
using GamePtr = std::unique_ptr<Game, FreeGame>;

GamePtr mission_zero() {
    g_headless = 1;
    g_auto = 0;
    GamePtr g((Game*)calloc(1, sizeof(Game)));
    engine_init(g.get());
    testing::internal::CaptureStdout();
    engine_setup_match(g.get(), 0);
    testing::internal::GetCapturedStdout();
    return g;
}

std::vector<int> combat_units(const Game* g, Faction f) {
    std::vector<int> list;
    for (int i = 0; i < g->unit_count; i++) {
        const Unit* u = &g->units[i];
        if (u->faction == f && !u->dead && u->type != UT_HARVESTER) list.push_back(i);
    }
    return list;
}

// Index of the first unit record that differs, or -1.
int first_difference(const Game* a, const Game* b) {
    if (a->unit_count != b->unit_count) return -2;
    for (int i = 0; i < a->unit_count; i++)
        if (memcmp(&a->units[i], &b->units[i], sizeof(Unit)) != 0) return i;
    return -1;
}

// Runs order on a match set up in order (one thread) and on one set up with
// every thread; both must agree unit for unit, and the order must have given
// most of the ordered units a path. On one core both runs would be the same
// run, so there is nothing to compare.
template <class Order>
void expect_same_both_ways(Order order, int min_paths) {
    brax_set_worker_limit(0);
    if (brax_worker_count() < 2) GTEST_SKIP() << "one core: a threaded run is the run in order";
    GamePtr serial = mission_zero(), threaded = mission_zero();
    ASSERT_EQ(first_difference(serial.get(), threaded.get()), -1) << "set-up differs";
    brax_set_worker_limit(1);
    order(serial.get());
    brax_set_worker_limit(0);
    ASSERT_GT(threads_of_call(brax_worker_count(), 2).size(), 1u) << "the pool leaves every part to the caller";
    order(threaded.get());
    EXPECT_EQ(first_difference(serial.get(), threaded.get()), -1);
    int paths = 0;
    for (int i = 0; i < threaded->unit_count; i++) paths += threaded->units[i].path.len > 1;
    EXPECT_GE(paths, min_paths);
}

}  // namespace

TEST(GroupOrders, RightClickWithTheWholeArmy) {
    expect_same_both_ways(
        [](Game* g) {
            std::vector<int> list = combat_units(g, g->human);
            ASSERT_GE(list.size(), 60u);
            float wx, wy;
            map_tile_to_world(g->map.spawn_x[g->enemy], g->map.spawn_y[g->enemy], &wx, &wy);
            unit_issue_move_group(g, list.data(), (int)list.size(), 1, wx, wy);
            // A second order to a nearer point, from where the first one left them.
            unit_issue_move_group(g, list.data(), (int)list.size(), 0, wx * 0.5f, wy * 0.6f);
        },
        60);
}

// A list naming a unit twice, or naming no unit at all: the later order wins,
// as in list order.
TEST(GroupOrders, RepeatedAndInvalidEntries) {
    expect_same_both_ways(
        [](Game* g) {
            std::vector<int> army = combat_units(g, g->human);
            ASSERT_GE(army.size(), 20u);
            std::vector<int> list(army.begin(), army.begin() + 20);
            list.push_back(-1);
            list.push_back(g->unit_count + 5);
            list.push_back(army[3]);  // once more, with another formation slot
            list.push_back(army[0]);
            unit_issue_move_group(g, list.data(), (int)list.size(), 1, 2000.0f, 1800.0f);
            const int some[] = {army[5], army[6], army[5], -7};
            unit_issue_move_each(g, some, 4, 900.0f, 700.0f, 0);
        },
        20);
}

// The computer's warband order: every combat unit of the side to the enemy's
// start. The side's army is above its cap, so the turn draws nothing.
TEST(GroupOrders, WarbandOfAComputerTurn) {
    expect_same_both_ways(
        [](Game* g) {
            ASSERT_GE(combat_units(g, g->human).size(), 60u);
            g->ai_wave[g->human] = 35.0f;
            testing::internal::CaptureStdout();
            ai_run_faction(g, g->human);
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_NE(log.find("warband ("), std::string::npos) << log;
        },
        60);
}

namespace {

class GroupOrderList : public UnitFixture {};

// A list whose only repeated unit is its last entry still runs in list order,
// so the unit's second order wins. Its first order aims into a walled pocket,
// a search over the whole map, so that on several threads the later, quick
// order would finish first and be overwritten (a fault that shows only where
// there is more than one core).
TEST_F(GroupOrderList, OnlyTheLastEntryRepeated) {
    const int tx = 60, ty = 40;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (dx || dy) tile(tx + dx, ty + dy).walkable = 0;
    const int a = spawn(UT_TANK, FACTION_TARNITE, tile_centre(tx), tile_centre(ty + 20));
    std::vector<int> list = {a};
    for (int k = 0; k < 3; k++) list.push_back(spawn(UT_TANK, FACTION_TARNITE, tile_centre(tx + 2 + k), tile_centre(ty + 20)));
    list.push_back(a);
    // Five entries stand in two columns: the last slot is two rows below the first, outside the pocket.
    const float x = tile_centre(tx), y = tile_centre(ty);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        U(a).x = tile_centre(tx);
        U(a).y = tile_centre(ty + 20);
        unit_issue_move_group(g.get(), list.data(), (int)list.size(), 0, x, y);
        EXPECT_EQ(U(a).dest_x, x);
        EXPECT_EQ(U(a).dest_y, y + 56.0f);
        ASSERT_GT(U(a).path.len, 1) << "the order into the pocket won";
        const PathNode end = U(a).path.nodes[U(a).path.len - 1];
        EXPECT_EQ(end.tx, tx);
        EXPECT_EQ(end.ty, ty + 2);
    }
}

}  // namespace
