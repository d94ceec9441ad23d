// The staged opening scene: what stands where, who fights whom, and what the
// ground looks like, on open ground and on generated maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "brax.h"

namespace {

// The match comes from std::malloc, so it must go back through std::free and not delete.
// engine_shutdown has to run first, while the Game it is handed still exists.
struct GameDeleter {
    void operator()(Game* g) const {
        engine_shutdown(g);
        std::free(g);
    }
};
using GamePtr = std::unique_ptr<Game, GameDeleter>;

constexpr int SX = 10, SY = 118;  // human start
// Centre of the start tile in world pixels, at 32 px a tile: 10 * 32 + 16 = 336 and 118 * 32 + 16
// = 3792. Unit and wreck positions below are offsets from this point, while buildings and ground
// count tiles from SX and SY.
constexpr float PX = SX * 32 + 16, PY = SY * 32 + 16;
// Tile (13, 117). The pixel centre of this fight, used by the order test, falls in it: PX + 88 =
// 424 is in column 13 and PY - 48 = 3744 is the top edge of row 117.
constexpr int AX = SX + 3, AY = SY - 1;  // tile of the northern fight
// Tile (11, 120). The matching pixel centre is PX + 40 = 376, in column 11, and PY + 70 = 3862, in
// row 120.
constexpr int CX = SX + 1, CY = SY + 2;  // tile of the southern fight

// A reset match on flat walkable wasteland with both starting bases placed.
class ShowcaseTest : public ::testing::Test {
protected:
    // SameSceneForEveryHumanFaction calls this again for a fresh match; g.reset then passes the
    // old one to GameDeleter. Memory from malloc is indeterminate until engine_init has run, so
    // the fields are filled in after it.
    void SetUp() override {
        g_headless = 1;
        g.reset((Game*)std::malloc(sizeof(Game)));
        engine_init(g.get());
        GameMap& m = g->map;
        m.w = MAP_W;
        m.h = MAP_H;
        m.tiles = (Tile*)std::calloc(MAP_W * MAP_H, sizeof(Tile));
        m.fog = (uint8_t*)std::calloc(MAP_W * MAP_H, 1);
        // calloc leaves the tiles zeroed and therefore unwalkable, so walkability has to be
        // switched on across the map.
        for (int i = 0; i < MAP_W * MAP_H; i++) m.tiles[i].walkable = 1;
        m.spawn_x[FACTION_TARNITE] = SX;
        m.spawn_y[FACTION_TARNITE] = SY;
        m.spawn_x[FACTION_GORVAK] = 118;
        m.spawn_y[FACTION_GORVAK] = 10;
        m.spawn_x[FACTION_COGLINE] = 10;
        m.spawn_y[FACTION_COGLINE] = 10;
        g->human = FACTION_TARNITE;
        g->enemy = FACTION_GORVAK;
        // With ids starting at 1 on an empty array, the unit at index i gets id i + 1. Later tests
        // rely on that to turn target and selection ids back into indices.
        g->unit_next_id = 1;
        g->bld_next_id = 1;
        for (int f = 1; f <= 3; f++) g->research_topic[f] = -1;
    }

    // The call order fixes the indices quoted by the tests: the human start takes units 0..7, the
    // enemy start 8..15, and the scene follows from 16. Swapping calls would shift those tables
    // even with the same units on the map.
    void stage() {
        place_start(g.get(), g->human);
        place_start(g.get(), g->enemy);
        place_showcase(g.get(), g->human, g->enemy);
    }

    // Matches a building's top-left corner tile and not its whole footprint. Null therefore means
    // that no corner lies here, though a larger building may still cover the tile.
    const Building* bld_at(int tx, int ty) const {
        for (int i = 0; i < g->bld_count; i++)
            if (g->buildings[i].tx == tx && g->buildings[i].ty == ty) return &g->buildings[i];
        return nullptr;
    }

    // Tiles are stored row by row, MAP_W to a row. There is no bounds check, so callers must stay
    // inside the map.
    const Tile& tile(int x, int y) const { return g->map.tiles[y * MAP_W + x]; }

    GamePtr g;
};

TEST_F(ShowcaseTest, CountsOnOpenGround) {
    stage();
    // 16 units of the two starting bases plus 166 of the scene: 70 human and 96 enemy.
    EXPECT_EQ(g->unit_count, 182);
    EXPECT_EQ(g->unit_next_id, 183);
    EXPECT_EQ(g->bld_count, 76);
    EXPECT_EQ(g->wreck_count, 22);
    // The head is the next slot to write. Starting from 0, the 22 wrecks fill slots 0..21 and
    // leave it at 22.
    EXPECT_EQ(g->wreck_head, 22);
    // The terms add up to 182, the total that the generated-map test expects as well.
    EXPECT_EQ(g->particle_count, 28 + 18 + 22 + 14 + 16 + 24 + 16 + 18 + 12 + 14);
    EXPECT_EQ(g->sel_count, 10);
    int human_blds = 0, enemy_blds = 0;
    for (int i = 0; i < g->bld_count; i++) {
        const Building& b = g->buildings[i];
        (b.faction == FACTION_TARNITE ? human_blds : enemy_blds)++;
        // Every building of the scene is finished.
        EXPECT_EQ(b.build, 1.0f) << i;
        EXPECT_EQ(b.hp, b.max_hp) << i;
    }
    EXPECT_EQ(human_blds, 40);
    EXPECT_EQ(enemy_blds, 36);
}

// A run of consecutive indices, first to first + count - 1, that share one type and one faction.
struct Group {
    int first, count;
    UnitType type;
    Faction faction;
};

TEST_F(ShowcaseTest, UnitGroupsHoldTheirIndexRanges) {
    stage();
    const Faction H = FACTION_TARNITE, E = FACTION_GORVAK;
    const Group groups[] = {
        // starting bases
        {0, 2, UT_HARVESTER, H}, {2, 4, UT_INFANTRY, H}, {6, 2, UT_BUGGY, H},
        {8, 2, UT_HARVESTER, E}, {10, 4, UT_INFANTRY, E}, {14, 2, UT_BUGGY, E},
        // human army around A: 16..63
        {16, 4, UT_TANK, H}, {20, 2, UT_RAVAGER, H}, {22, 4, UT_ARTILLERY, H}, {26, 2, UT_FLAMER, H},
        {28, 4, UT_ROCKET, H}, {32, 2, UT_JEEP, H}, {34, 2, UT_BUGGY, H}, {36, 6, UT_MEDIC, H},
        {42, 22, UT_INFANTRY, H},
        // harvesters 64, 65; squad around C 66..85
        {64, 2, UT_HARVESTER, H}, {66, 2, UT_TANK, H}, {68, 1, UT_JEEP, H}, {69, 1, UT_FLAMER, H},
        {70, 1, UT_BUGGY, H}, {71, 13, UT_INFANTRY, H}, {84, 2, UT_MEDIC, H},
        // enemy group A 86..150
        {86, 8, UT_MUTANT, E}, {94, 4, UT_BEAST, E}, {98, 3, UT_BUGGY, E}, {101, 2, UT_JEEP, E},
        {103, 3, UT_TANK, E}, {106, 3, UT_RAVAGER, E}, {109, 3, UT_FLAMER, E}, {112, 5, UT_ROCKET, E},
        {117, 4, UT_ARTILLERY, E}, {121, 8, UT_INFANTRY, E}, {129, 6, UT_MUTANT, E}, {135, 4, UT_BEAST, E},
        {139, 8, UT_INFANTRY, E}, {147, 4, UT_MEDIC, E},
        // enemy group C 151..181
        {151, 4, UT_MUTANT, E}, {155, 2, UT_BEAST, E}, {157, 2, UT_BUGGY, E}, {159, 1, UT_JEEP, E},
        {160, 2, UT_TANK, E}, {162, 1, UT_RAVAGER, E}, {163, 1, UT_FLAMER, E}, {164, 1, UT_ROCKET, E},
        {165, 2, UT_INFANTRY, E}, {167, 4, UT_MUTANT, E}, {171, 2, UT_BEAST, E}, {173, 6, UT_INFANTRY, E},
        {179, 3, UT_MEDIC, E},
    };
    int next = 0;
    for (const Group& gr : groups) {
        // Checks the table itself: a row must start where the last one ended, as {16, 4} does
        // after {14, 2}. A gap would leave units unexamined without any failure.
        ASSERT_EQ(gr.first, next);
        for (int i = gr.first; i < gr.first + gr.count; i++) {
            EXPECT_EQ(g->units[i].type, gr.type) << "unit " << i;
            EXPECT_EQ(g->units[i].faction, gr.faction) << "unit " << i;
            EXPECT_EQ(g->units[i].id, i + 1);
        }
        next = gr.first + gr.count;
    }
    // Together with the contiguity check this shows that the rows cover the whole unit array, with
    // nothing left over at the end.
    EXPECT_EQ(next, 182);
}

TEST_F(ShowcaseTest, ExactUnitPositions) {
    stage();
    // Offsets are pixels from (PX, PY), so unit 16 belongs at 336 + 48 = 384 and 3792 - 8 = 3784.
    // Whole numbers of this size are exact in a float, which is why plain equality works.
    const struct {
        int idx;
        float dx, dy;
    } cases[] = {
        {16, 48, -8},  {19, 58, -48}, {42, 88, 8},   {46, 144, 8},  {47, 88, 24},  {52, 72, -28},
        {63, 127, -16}, {64, 88, 230}, {65, 110, 230}, {66, 22, 62}, {75, 40, 68},  {76, 18, 64},
        {80, 18, 75}, {83, 48, 75},  {85, 24, 56},  {86, 78, -56},  {93, 132, -40}, {150, 122, -12}, {151, 50, 78},
        {173, 30, 78}, {178, 52, 88}, {181, 88, 102},
    };
    for (auto& c : cases) {
        EXPECT_EQ(g->units[c.idx].x, PX + c.dx) << "unit " << c.idx;
        EXPECT_EQ(g->units[c.idx].y, PY + c.dy) << "unit " << c.idx;
    }
}

TEST_F(ShowcaseTest, BuildingsThatFitAndThoseRefused) {
    stage();
    const Faction H = FACTION_TARNITE, E = FACTION_GORVAK;
    const struct {
        int tx, ty;
        BuildingType t;
        Faction f;
    } placed[] = {
        {SX - 4, SY - 1, BT_REPAIR, H},     {SX - 4, SY + 2, BT_LAB, H},        {SX + 3, SY - 4, BT_WARFACTORY, H},
        {SX - 2, SY - 3, BT_TURRET, H},     {SX + 6, SY + 2, BT_WALL, H},       {SX + 1, SY, BT_TURRET, H},
        {SX + 4, SY + 1, BT_TURRET, H},     {SX + 2, SY - 3, BT_TURRET, H},     {SX + 5, SY - 2, BT_TURRET, H},
        {SX, SY - 2, BT_WALL, H},           {SX + 5, SY, BT_WALL, H},           {SX + 5, SY - 1, BT_WALL, H},
        {SX - 1, SY + 1, BT_POWER, H},      {SX - 4, SY + 4, BT_POWER, H},      {SX - 2, SY + 5, BT_WARFACTORY, H},
        {SX + 1, SY + 5, BT_REFINERY, H},   {SX + 2, SY + 3, BT_TURRET, H},     {SX - 2, SY + 2, BT_WALL, H},
        {SX - 2, SY + 3, BT_WALL, H},
        // the enemy forward base
        {SX - 7, SY - 10, BT_BASE, E},      {SX - 4, SY - 10, BT_BASE, E},      {SX - 9, SY - 10, BT_LAB, E},
        {SX - 2, SY - 7, BT_REFINERY, E},   {SX + 1, SY - 6, BT_TURRET, E},     {SX + 1, SY - 5, BT_WALL, E},
    };
    for (auto& p : placed) {
        const Building* b = bld_at(p.tx, p.ty);
        // Stops the test on a missing building, because the next two checks dereference the
        // pointer.
        ASSERT_NE(b, nullptr) << p.tx << "," << p.ty;
        EXPECT_EQ(b->type, p.t) << p.tx << "," << p.ty;
        EXPECT_EQ(b->faction, p.f) << p.tx << "," << p.ty;
    }
    // Refused because an earlier footprint holds the tile: whatever has its
    // corner there (often nothing) is the earlier building.
    const struct {
        int tx, ty;
        BuildingType holder;
    } refused[] = {
        {SX - 4, SY, BT_NONE},           {SX + 3, SY - 4, BT_WARFACTORY},  // outpost
        {SX, SY - 1, BT_NONE},           {SX, SY, BT_NONE},         {SX + 6, SY - 2, BT_WALL},  // defences
        {SX - 3, SY + 2, BT_NONE},       {SX, SY + 2, BT_NONE},     {SX - 1, SY + 1, BT_POWER},
        {SX - 4, SY + 2, BT_LAB},        {SX - 4, SY + 3, BT_NONE}, {SX + 2, SY + 2, BT_POWER},  // south yard
        {SX - 1, SY - 6, BT_NONE},                                                              // forward base
        {SX - 1, SY + 2, BT_REFINERY},   {SX + 2, SY + 3, BT_TURRET},                           // south defences
    };
    for (auto& r : refused) {
        const Building* b = bld_at(r.tx, r.ty);
        // A covered tile with no corner on it gives a null pointer, which is compared as BT_NONE.
        // At (SX - 1, SY + 1) the earlier building has its own corner, so BT_POWER is found there
        // instead.
        EXPECT_EQ(b ? b->type : BT_NONE, r.holder) << r.tx << "," << r.ty;
    }
    // The enemy forward base covers tiles x 0..11, y 106..113.
    int minx = 999, maxx = -1, miny = 999, maxy = -1, enemy_bases = 0;
    for (int i = 0; i < g->bld_count; i++) {
        const Building& b = g->buildings[i];
        // Column 60 separates the two enemy sites: the home base stands around x = 118, while the
        // forward base ends at x = 11.
        if (b.faction != E || b.tx > 60) continue;
        minx = std::min(minx, b.tx);
        miny = std::min(miny, b.ty);
        // The last covered tile is corner + size - 1, so the maxima are inclusive: a building at
        // tx 10 and 2 wide reaches 11.
        maxx = std::max(maxx, b.tx + b.w - 1);
        maxy = std::max(maxy, b.ty + b.h - 1);
        if (b.type == BT_BASE) enemy_bases++;
    }
    EXPECT_EQ(minx, 0);
    EXPECT_EQ(maxx, 11);
    EXPECT_EQ(miny, 106);
    EXPECT_EQ(maxy, 113);
    EXPECT_EQ(enemy_bases, 2);
    // No two footprints overlap.
    std::set<std::pair<int, int>> taken;
    // insert reports false in .second when the tile is already in the set, which means that a
    // second footprint covers it.
    for (int i = 0; i < g->bld_count; i++) {
        const Building& b = g->buildings[i];
        for (int y = b.ty; y < b.ty + b.h; y++)
            for (int x = b.tx; x < b.tx + b.w; x++) EXPECT_TRUE(taken.insert({x, y}).second) << x << "," << y;
    }
}

TEST_F(ShowcaseTest, EnemyCommandCentresOfTheForwardBaseCountForVictory) {
    stage();
    // SetUp does not assign these three, so the test puts the match into a running "destroy"
    // mission before it asks for a verdict.
    g->mission = 0;
    g->objective = OBJ_DESTROY;
    g->state = GAME_PLAYING;
    // Knock out the enemy's home base: the forward base still holds two Command Centres.
    for (int i = 0; i < g->bld_count; i++)
        if (g->buildings[i].faction == FACTION_GORVAK && g->buildings[i].tx > 60) g->buildings[i].dead = 1;
    engine_check_win(g.get());
    EXPECT_EQ(g->state, GAME_PLAYING);
    for (int i = 0; i < g->bld_count; i++)
        if (g->buildings[i].faction == FACTION_GORVAK && g->buildings[i].type == BT_BASE) g->buildings[i].dead = 1;
    // Enemy units and other forward-base buildings, such as the lab and the refinery, have not
    // been marked dead. The win therefore depends on the BT_BASE buildings alone.
    engine_check_win(g.get());
    EXPECT_EQ(g->state, GAME_WON);
}

TEST_F(ShowcaseTest, HarvesterCargoAndWounds) {
    stage();
    // Human harvesters in index order: two of the starting base, two of the scene.
    const int idx[4] = {0, 1, 64, 65};
    const float cargo[4] = {250.0f, 700.0f, 1000.0f, 450.0f};
    for (int k = 0; k < 4; k++) EXPECT_EQ(g->units[idx[k]].cargo, cargo[k]) << idx[k];
    EXPECT_EQ(g->units[8].cargo, 0.0f);  // enemy harvester untouched

    // Tank 16 is within 140 px of A: 35 % plus (17 * 16 mod 100) * 0.45 % of 1400.
    EXPECT_FLOAT_EQ(g->units[16].hp, 943.6f);
    // Infantry 173 is within 110 px of C.
    const float f173 = 0.35f + (float)((17 * 173) % 100) * 0.45f / 100.0f;
    // 17 * 173 = 2941 leaves 41, so the unit keeps 0.35 + 41 * 0.45 / 100 = 0.5345 of its maximum.
    // EXPECT_EQ allows no rounding difference, so the order of the float operations above matters.
    EXPECT_EQ(g->units[173].hp, f173 * g->units[173].max_hp);
    // The far harvesters at P + (88, 230) and the enemy's home units are unhurt.
    EXPECT_EQ(g->units[64].hp, g->units[64].max_hp);
    for (int i = 8; i < 16; i++) EXPECT_EQ(g->units[i].hp, g->units[i].max_hp) << i;
    // The remainder runs from 0 to 99, so a wound leaves between 35 % and just under 80 % of
    // max_hp. Unhurt units sit at the upper bound.
    for (int i = 0; i < g->unit_count; i++) {
        EXPECT_GE(g->units[i].hp, 0.35f * g->units[i].max_hp) << i;
        EXPECT_LE(g->units[i].hp, g->units[i].max_hp) << i;
    }
}

// Harvesters and medics are left out when human units are given attack orders, picked as the
// enemy's target or selected.
bool is_fighter(const Unit& u) { return u.type != UT_HARVESTER && u.type != UT_MEDIC; }

// Squared distance, which spares the square root. Limits compared with it have to be squared too,
// as in 220 * 220 = 48400.
float d2(float x0, float y0, float x1, float y1) { return (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1); }

TEST_F(ShowcaseTest, BothSidesAreOrderedToAttack) {
    stage();
    const float ax = PX + 88, ay = PY - 48, cx = PX + 40, cy = PY + 70;
    // Group A all go for one human fighter, the one nearest A; group C for the one nearest C.
    auto nearest = [&](float x, float y) {
        int best = -1;
        float bd = 0;
        for (int i = 0; i < g->unit_count; i++) {
            const Unit& u = g->units[i];
            if (u.faction != FACTION_TARNITE || !is_fighter(u)) continue;
            const float d = d2(u.x, u.y, x, y);
            // The best < 0 test takes the first candidate, so the initial bd of 0 is not compared.
            // The strict < keeps the lower index when two units are equally near.
            if (best < 0 || d < bd) best = i, bd = d;
        }
        return best;
    };
    const int ua = nearest(ax, ay), uc = nearest(cx, cy);
    ASSERT_GE(ua, 0);
    ASSERT_GE(uc, 0);
    // Covers both enemy groups to the end of the array. Unlike on the human side, medics are
    // included: units 147..150 and 179..181 must attack too.
    for (int i = 86; i < 182; i++) {
        const Unit& u = g->units[i];
        EXPECT_EQ(u.order, ORDER_ATTACK) << i;
        EXPECT_EQ(u.state, STATE_ATTACKING) << i;
        EXPECT_EQ(u.target_unit, g->units[i < 151 ? ua : uc].id) << i;
        EXPECT_EQ(u.target_bld, -1) << i;
    }
    // Human fighters in either fight attack an enemy of group A or C, spread over it.
    std::set<int> targets;
    int ordered = 0;
    for (int i = 0; i < g->unit_count; i++) {
        const Unit& u = g->units[i];
        if (u.faction != FACTION_TARNITE) continue;
        // The fights reach 220 px around A and 160 px around C, edges included. A fighter outside
        // both circles must still have no order.
        const bool in_fight = d2(u.x, u.y, ax, ay) <= 48400.0f || d2(u.x, u.y, cx, cy) <= 25600.0f;
        if (!is_fighter(u) || !in_fight) {
            EXPECT_EQ(u.order, ORDER_NONE) << i;
            continue;
        }
        ASSERT_EQ(u.order, ORDER_ATTACK) << i;
        const int t = u.target_unit - 1;  // ids are index + 1 here
        ASSERT_GE(t, 86) << i;
        ASSERT_LT(t, 182) << i;
        // A fighter inside both circles belongs to the nearer fight, and the strict < gives a tie
        // to A. Targets from index 151 up are group C, so the index alone shows which group was
        // picked.
        const bool near_c = d2(u.x, u.y, cx, cy) < d2(u.x, u.y, ax, ay);
        EXPECT_EQ(t >= 151, near_c) << i;
        targets.insert(t);
        ordered++;
    }
    // Guards against the loop passing because hardly any unit was ordered.
    EXPECT_GT(ordered, 50);
    EXPECT_GT((int)targets.size(), 40);  // the rotating pick spreads the fire
    // The first ordered human unit takes the first entry of its group.
    EXPECT_EQ(g->units[2].target_unit, 152);  // unit 2 is nearer C: group C's first entry is unit 151
}

TEST_F(ShowcaseTest, SelectsTenFightersNearTheFights) {
    stage();
    ASSERT_EQ(g->sel_count, 10);
    // Ids are index + 1, so 4..8 are three infantry and the two buggies of the starting base, and
    // 17..21 are the four tanks and the first UT_RAVAGER of the army.
    const int expected[10] = {4, 5, 6, 7, 8, 17, 18, 19, 20, 21};  // unit ids
    for (int k = 0; k < 10; k++) {
        EXPECT_EQ(g->selection[k], expected[k]) << k;
        const Unit& u = g->units[expected[k] - 1];
        EXPECT_EQ(u.selected, 1);
        EXPECT_TRUE(is_fighter(u));
        EXPECT_EQ(u.faction, FACTION_TARNITE);
    }
    // selected is 0 or 1, so the sum counts the flagged units. A total of 10 means that no unit
    // outside the selection list carries the flag.
    int flagged = 0;
    for (int i = 0; i < g->unit_count; i++) flagged += g->units[i].selected;
    EXPECT_EQ(flagged, 10);
}

TEST_F(ShowcaseTest, WrecksOfTheFighting) {
    stage();
    const Wreck& w0 = g->wrecks[0];
    EXPECT_EQ(w0.x, PX + 66);
    EXPECT_EQ(w0.y, PY - 40);
    EXPECT_EQ(w0.type, UT_TANK);
    EXPECT_EQ(w0.faction, FACTION_TARNITE);
    EXPECT_EQ(w0.heading, 0.6f);
    const Wreck& w13 = g->wrecks[13];
    EXPECT_EQ(w13.x, PX + 40);
    EXPECT_EQ(w13.y, PY - 58);
    EXPECT_EQ(w13.type, UT_HARVESTER);
    const Wreck& w21 = g->wrecks[21];
    EXPECT_EQ(w21.x, PX + 56);
    EXPECT_EQ(w21.y, PY + 92);
    EXPECT_EQ(w21.type, UT_MUTANT);
    EXPECT_EQ(w21.faction, FACTION_GORVAK);
    EXPECT_EQ(w21.heading, 0.1f);
}

TEST_F(ShowcaseTest, WrecksStopAtTheArrayLimitAndWrap) {
    // Four wrecks short of the 1024 limit, with the next write two slots before the end of the
    // array. One run thus reaches both the limit and the wrap.
    g->wreck_count = 1020;
    g->wreck_head = 1022;
    stage();
    EXPECT_EQ(g->wreck_count, 1024);
    // Four of the 22 wrecks fit. They go to slots 1022, 1023, 0 and 1, and the head stops at 2
    // because nothing is written once the count is full.
    EXPECT_EQ(g->wreck_head, 2);
    EXPECT_EQ(g->wrecks[1022].type, UT_TANK);
    EXPECT_EQ(g->wrecks[1023].type, UT_TANK);
    EXPECT_EQ(g->wrecks[0].type, UT_RAVAGER);
    EXPECT_EQ(g->wrecks[1].type, UT_BUGGY);
    EXPECT_EQ(g->wrecks[2].type, 0);  // not written
}

TEST_F(ShowcaseTest, GroundIsPaintedAroundTheFights) {
    stage();
    // Tile a lies in both craters; the southern one paints it last (d = 13 there).
    EXPECT_EQ(tile(AX, AY).terrain, T_SCRAP);
    // The tile is 2 columns right of and 3 rows above the southern centre (11, 120), and 2 * 2 + 3
    // * 3 gives the d of 13.
    EXPECT_EQ(tile(AX, AY).scrap, 105);
    // Southern crater's centre.
    EXPECT_EQ(tile(CX, CY).terrain, T_ROAD);
    // The scatter band towards C leaves a scrap tile whose offset sum is negative:
    // 7 * -2 + 23 * -3 = -83 keeps its sign in the remainder, 90 - 83 = 7.
    EXPECT_EQ(tile(7, 116).terrain, T_SCRAP);
    EXPECT_EQ(tile(7, 116).scrap, 7);
    // A rock of the scatter band towards A.
    EXPECT_EQ(tile(19, 117).terrain, T_ROCK);
    // SetUp made this tile walkable, so painting the rock must also have cleared the flag.
    EXPECT_EQ(tile(19, 117).walkable, 0);
}

TEST_F(ShowcaseTest, OccupiedTilesArePaintedOnlyByCratersAndTheFirstRoad) {
    stage();
    // Tiles that may be painted although a building stands on them. The craters are entered as
    // full bounding boxes, so membership permits paint without demanding it.
    std::set<std::pair<int, int>> allowed;
    for (int k = -6; k <= 6; k++)
        for (int l = -7; l <= 7; l++) allowed.insert({AX + l, AY + k});
    for (int b = -5; b <= 5; b++)
        for (int l = -6; l <= 6; l++) allowed.insert({CX + l, CY + b});
    // Integer division traces the road from the start to A: m = 0 and 1 give (10, 118), then come
    // (11, 118), (12, 118) and finally (13, 117).
    for (int m = 0; m <= 4; m++) allowed.insert({SX + 3 * m / 4, SY - m / 4});
    int occupied = 0;
    for (int y = 0; y < MAP_H; y++)
        for (int x = 0; x < MAP_W; x++) {
            const Tile& t = tile(x, y);
            if (!t.occupied) continue;
            occupied++;
            if (allowed.count({x, y})) continue;
            EXPECT_EQ(t.terrain, T_WASTELAND) << x << "," << y;
            EXPECT_EQ(t.scrap, 0) << x << "," << y;
        }
    // Shows that the loop had something to check. Footprints larger than one tile push the number
    // of occupied tiles above the 76 buildings.
    EXPECT_GT(occupied, 76);
}

TEST_F(ShowcaseTest, SameSceneForEveryHumanFaction) {
    const Faction humans[] = {FACTION_GORVAK, FACTION_COGLINE};
    for (Faction h : humans) {
        // Starts each faction on a new match, so that counts and indices begin from zero again.
        SetUp();
        // Move this faction onto the same start so the scene lands in the same place.
        g->map.spawn_x[h] = SX;
        g->map.spawn_y[h] = SY;
        // FACTION_TARNITE plays the enemy here and takes the far corner. In the second pass
        // FACTION_GORVAK still has the same spawn, which does no harm as its base is not staged.
        g->map.spawn_x[FACTION_TARNITE] = 118;
        g->map.spawn_y[FACTION_TARNITE] = 10;
        g->human = h;
        g->enemy = FACTION_TARNITE;
        stage();
        EXPECT_EQ(g->unit_count, 182) << h;
        EXPECT_EQ(g->bld_count, 76) << h;
        EXPECT_EQ(g->sel_count, 10) << h;
        EXPECT_EQ(g->units[16].faction, h);
        EXPECT_EQ(g->units[86].faction, FACTION_TARNITE);
        EXPECT_EQ(g->units[16].x, PX + 48);
        // Harvester cargo follows the faction's own harvester row.
        EXPECT_EQ(g->units[64].cargo, (float)unit_def(UT_HARVESTER, h)->cargo);
    }
}

TEST_F(ShowcaseTest, UnplayableFactionsStageNothing) {
    // One side of each pair lies outside 1..3, the range of factions that SetUp prepares. The bad
    // value appears on the human side and on the enemy side.
    const std::pair<int, int> pairs[] = {{0, 2}, {1, 0}, {4, 2}, {1, 9}, {-1, 2}};
    for (auto& p : pairs) {
        // Called without place_start, so any unit, building or wreck counted below could have come
        // only from this call. That also lets the pairs share one match.
        place_showcase(g.get(), (Faction)p.first, (Faction)p.second);
        EXPECT_EQ(g->unit_count, 0);
        EXPECT_EQ(g->bld_count, 0);
        EXPECT_EQ(g->wreck_count, 0);
    }
}

TEST_F(ShowcaseTest, FullUnitArrayLeavesTheRestOfTheSceneStanding) {
    // Only room for the human army: every enemy spawn is refused and leaves -1.
    g->unit_count = MAX_UNITS - 60;
    for (int i = 0; i < g->unit_count; i++) {
        std::memset(&g->units[i], 0, sizeof(Unit));
        g->units[i].id = g->unit_next_id++;
        // The fillers take up slots as dead neutral units, so they cannot be mistaken for either
        // side in the final check.
        g->units[i].dead = 1;
        g->units[i].faction = FACTION_NEUTRAL;
    }
    // The fillers were written straight into the array, so the index has to be rebuilt before the
    // scene is placed.
    unit_index_rebuild(g.get());
    place_showcase(g.get(), FACTION_TARNITE, FACTION_GORVAK);
    EXPECT_EQ(g->unit_count, MAX_UNITS);
    EXPECT_EQ(g->wreck_count, 22);
    for (int i = 0; i < g->unit_count; i++) EXPECT_NE(g->units[i].faction, FACTION_GORVAK);
}

// ---------------------------------------------------------------- generated maps

class ShowcaseMission : public ::testing::TestWithParam<int> {};

TEST_P(ShowcaseMission, SceneOnGeneratedMap) {
    g_headless = 1;
    GamePtr g((Game*)std::malloc(sizeof(Game)));
    engine_init(g.get());
    // Swallows what the setup prints. The capture has to be ended again before the checks, or
    // later output would vanish with it.
    testing::internal::CaptureStdout();
    engine_setup_match(g.get(), GetParam());
    testing::internal::GetCapturedStdout();
    // Units are placed regardless of the ground.
    EXPECT_EQ(g->unit_count, 182);
    EXPECT_EQ(g->wreck_count, 22);
    EXPECT_EQ(g->particle_count, 182);
    EXPECT_EQ(g->sel_count, 10);
    int walls_near_enemy = 0, human = 0;
    const int ex = g->map.spawn_x[g->enemy], ey = g->map.spawn_y[g->enemy];
    for (int i = 0; i < g->bld_count; i++) {
        const Building& b = g->buildings[i];
        if (b.faction == g->human) human++;
        // Counts enemy walls in the 9 by 9 tiles around the enemy's spawn. They come on top of the
        // scene, so they are subtracted before the building total is compared with 76.
        if (b.type == BT_WALL && b.faction == g->enemy && std::abs(b.tx - ex) <= 4 && std::abs(b.ty - ey) <= 4)
            walls_near_enemy++;
    }
    // The scene's buildings come on top of the starting base, and never more than on open ground.
    EXPECT_GT(human, 4);
    EXPECT_LE(human, 40);
    EXPECT_LE(g->bld_count - walls_near_enemy, 76);
    if (mission_get(GetParam())->style == MAP_STYLE_FORTIFIED)
        EXPECT_GT(walls_near_enemy, 0);
    else
        EXPECT_EQ(walls_near_enemy, 0);
}

INSTANTIATE_TEST_SUITE_P(ShowcaseMissions, ShowcaseMission, ::testing::Values(0, 1, 2, 3, 7, 10, 11));

}  // namespace
