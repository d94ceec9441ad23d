// Snapshot layers: terrain and fog, buildings, wrecks, shots, particles, units
// and the HUD mock, read back from the written image.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brax.h"
#include "snapshot_util.h"

namespace {

// BLACK is what the tests expect wherever no layer has drawn, so a BLACK expectation just outside
// a shape pins down its edge.
const Rgb BLACK = {0, 0, 0};
const Rgb WHITE = {255, 255, 255};

// An empty step between the base scene and the tests: it gives these tests their own suite name
// and is the common parent of the terrain, shot and bar fixtures below.
class SnapLayers : public SnapshotScene {};

// ---------------------------------------------------------------- terrain and fog

class SnapTerrain : public SnapLayers {
protected:
    // The base SetUp runs first because the lines after it write through g_. Both vectors reach
    // full size before data() is taken, since a later assign could move the storage. Fog starts as
    // FOG_SEEN rather than FOG_VISIBLE, so a tile that the capture marks visible can be told from
    // one it left alone.
    void SetUp() override {
        SnapLayers::SetUp();
        tiles_.assign(MAP_W * MAP_H, Tile{T_WASTELAND, 1, 0, 0, 0});
        fog_.assign(MAP_W * MAP_H, FOG_SEEN);
        g_->map.tiles = tiles_.data();
        g_->map.fog = fog_.data();
    }
    // The map only borrows the vectors' storage. Both pointers are cleared before the base
    // TearDown, so nothing that runs there can reach memory that this fixture owns.
    void TearDown() override {
        g_->map.tiles = nullptr;
        g_->map.fog = nullptr;
        SnapLayers::TearDown();
    }
    // Row-major access with no range check. The row is widened to size_t before the
    // multiplication, so the index is not computed in int. Changes made here show up in the next
    // shoot(), because the map points at the same storage.
    Tile& tile(int tx, int ty) { return tiles_[(size_t)ty * MAP_W + tx]; }

    // The map holds raw pointers into both vectors after SetUp, so a test may change elements but
    // must not resize or reassign them.
    std::vector<Tile> tiles_;
    std::vector<uint8_t> fog_;
};

// The capture writes fog as a side effect, so the fog vector is checked after shoot(). With
// 32-pixel tiles the 640 by 360 canvas spans 640 / 32 = 20 columns and 360 / 32 = 11.25 rows; the
// range includes both ends, hence column 20 and row 11.
TEST_F(SnapTerrain, FrameTilesAreMarkedVisibleAndNotShaded) {
    const Shot s = shoot();
    // The frame covers columns 0..20 and rows 0..11 (the last ones only in part).
    for (int ty = 0; ty < MAP_H; ty++)
        for (int tx = 0; tx < MAP_W; tx++) {
            const bool in = tx <= 20 && ty <= 11;
            // ASSERT stops at the first wrong tile, where EXPECT would report a failure for each
            // wrong tile of the map.
            ASSERT_EQ(fog_[(size_t)ty * MAP_W + tx], in ? FOG_VISIBLE : FOG_SEEN) << tx << "," << ty;
        }
    // Checkerboard tint of wasteland, unshaded although the tiles had only been seen.
    EXPECT_EQ(s.at(5 * 32, 3 * 32), (Rgb{236, 192, 98}));   // even tile
    // Parity is that of column plus row: 5 + 3 = 8 is even, 6 + 3 = 9 is odd. The even tile is
    // read at its first pixel and the odd one at its last, so the tint is seen to reach the
    // corners.
    EXPECT_EQ(s.at(6 * 32 + 31, 3 * 32 + 31), (Rgb{224, 185, 96}));  // odd tile
}

// The decorated tiles sit in even columns of row 2, so they share the even parity of the
// checkerboard, and a plain wasteland tile separates one from the next. One image then serves for
// the whole table.
TEST_F(SnapTerrain, DecorationsByKind) {
    tile(2, 2).terrain = T_ROAD;
    tile(4, 2).terrain = T_RUBBLE;
    tile(6, 2).terrain = T_GRASS;
    tile(8, 2).terrain = T_WATER;
    tile(10, 2).terrain = 9;  // unknown kinds look like wasteland
    const Shot s = shoot();
    const struct {
        const char* what;
        // tx is the tile column, and dx, dy are pixels inside that tile. The road band, for
        // example, is read at x = 2 * 32 + 3 = 67, y = 2 * 32 + 13 = 77. Wants written as
        // differences show the amount taken from the ground colour: the grass stroke is (250 - 28,
        // 202 - 24, 92 - 12) = (222, 178, 80).
        int tx, dx, dy;
        Rgb want;
    } cases[] = {
        {"road band", 2, 3, 13, {195, 165, 105}},
        {"road centre line", 2, 2, 16, {225, 195, 130}},
        {"road cross line over the centre line", 2, 16, 16, {165, 140, 95}},
        {"road tile colour", 2, 1, 1, {183, 152, 98}},
        {"rubble stone", 4, 8, 10, {120, 95, 60}},
        {"rubble stone", 4, 26, 8, {155, 125, 80}},
        {"grass stroke start", 6, 4, 10, {250 - 28, 202 - 24, 92 - 12}},
        {"grass speck", 6, 9, 21, {250 - 35, 202 - 30, 92 - 15}},
        {"water is a plain block", 8, 4, 10, {80, 132, 178}},
        {"unknown kind", 10, 4, 10, {236, 192, 98}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.at(c.tx * 32 + c.dx, 2 * 32 + c.dy), c.want);
    }
}

TEST_F(SnapTerrain, ScrapPilesGrowWithTheAmount) {
    // (17, 10) lies on pile 3 only, drawn from 28 scrap; (9, 18) on pile 0 only once
    // every radius grows, above 120.
    const struct {
        // The amounts stand on both sides of each threshold: 27 and 28 for the extra pile, 120 and
        // 121 for the larger radii. Case i goes to tile (2 + 2i, 4), so the five piles lie in one
        // image without touching.
        int scrap;
        bool pile3, big;
    } cases[] = {{1, false, false}, {27, false, false}, {28, true, false}, {120, true, false}, {121, true, true}};
    const Rgb top = {255, 215, 120}, outer = {235, 190, 85};
    for (size_t i = 0; i < std::size(cases); i++) {
        tile(2 + 2 * (int)i, 4).terrain = T_SCRAP;
        tile(2 + 2 * (int)i, 4).scrap = (uint8_t)cases[i].scrap;
    }
    tile(2, 6).terrain = T_SCRAP;  // scrap 0: strokes and specks only
    const Shot s = shoot();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].scrap);
        const int ox = (2 + 2 * (int)i) * 32, oy = 4 * 32;
        // Pixel (10, 10) is checked only for the amounts 1 and 27, where pile 3 is not drawn.
        if (cases[i].scrap < 28) {
            EXPECT_EQ(s.at(ox + 10, oy + 10), top) << "pile 0 on top of three";
        }
        // Comparing the match itself with the flag covers both directions: the colour must be
        // there when the flag is true and must be missing when it is false.
        EXPECT_EQ(s.at(ox + 17, oy + 10) == top, cases[i].pile3);
        EXPECT_EQ(s.at(ox + 9, oy + 18) == outer, cases[i].big);
    }
    // The tile with no scrap shows its bare ground at (10, 10), where the small amounts above show
    // the top of pile 0. The speck below it is that ground less (30, 26, 12), which is (218, 168,
    // 66).
    EXPECT_EQ(s.at(2 * 32 + 10, 6 * 32 + 10), (Rgb{248, 194, 78}));
    EXPECT_EQ(s.at(2 * 32 + 24, 6 * 32 + 26), (Rgb{248 - 30, 194 - 26, 78 - 12}));
}

// ---------------------------------------------------------------- buildings

// Building at tile (10, 5): its top-left corner is canvas (320, 160).
const int BX = 320, BY = 160;

// Two tiles cover offsets 0 to 63. The samples find the band at -2 and -1 on the near sides and at
// 65 on the far sides, with black at -3 and 66, so the frame is two pixels wide and lies wholly
// outside the footprint.
TEST_F(SnapLayers, BuildingFrameSitsAroundItsFootprint) {
    add_bld(BT_BASE, FACTION_TARNITE, 10, 5, 2, 2);
    const Shot s = shoot();
    const Rgb band = {22, 20, 16};
    const struct {
        int x, y;
        Rgb want;
    } cases[] = {
        {BX - 2, BY - 2, band},      {BX - 1, BY + 30, band},    {BX + 65, BY + 30, band},
        {BX + 30, BY + 65, band},    {BX - 3, BY + 30, BLACK},   {BX + 66, BY + 30, BLACK},
        {BX + 30, BY - 3, BLACK},    {BX + 30, BY + 66, BLACK},  {BX, BY, {210, 185, 130}},
        {BX + 2, BY + 61, {175, 157, 130}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.at(c.x, c.y), c.want) << c.x - BX << "," << c.y - BY;
    }
    EXPECT_EQ(s.at(BX, BY - 6), BLACK) << "no health bar at full health";
}

// The samples lie outside the one-tile footprints: the plant's at offsets y = -1 and -2 above its
// top edge, the turret's at x = 448 + 32, the first column to the right of tile 14. Clipping a
// recipe to its tile would lose them.
TEST_F(SnapLayers, BuildingRecipesReachPastTheFootprint) {
    add_bld(BT_POWER, FACTION_TARNITE, 10, 5, 1, 1);
    add_bld(BT_TURRET, FACTION_TARNITE, 14, 5, 1, 1);
    const Shot s = shoot();
    EXPECT_EQ(s.at(BX + 6, BY - 1), (Rgb{220, 235, 250}));
    EXPECT_EQ(s.at(BX + 25, BY - 2), (Rgb{160, 170, 180}));
    EXPECT_EQ(s.at(BX + 24, BY - 1), (Rgb{160, 170, 180})) << "written twice, the later colour stays";
    EXPECT_EQ(s.at(448 + 32, BY + 5), (Rgb{255, 200, 80}));
    // has() looks for the colour without a position. The ring's exact shade must occur and the
    // brighter neighbour shade must not, so a change of the ring's darkening is noticed wherever
    // the ring lies.
    EXPECT_TRUE(s.has({24, 105, 24})) << "the turret ring's own shade";
    EXPECT_FALSE(s.has({27, 117, 27}));
}

TEST_F(SnapLayers, BuildingColoursFollowTheSnapshotPalette) {
    // Faction values 0 and 9 expect the same fill as FACTION_COGLINE, which makes that colour the
    // fallback for values outside the known ones.
    const struct {
        Faction f;
        Rgb fill;
    } cases[] = {{FACTION_TARNITE, {55, 235, 40}},
                 {FACTION_GORVAK, {255, 40, 40}},
                 {FACTION_COGLINE, {240, 55, 40}},
                 {(Faction)0, {240, 55, 40}},
                 {(Faction)9, {240, 55, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.f);
        // Setting the count to zero empties the scene between rounds, so add_bld places the new
        // building alone and no earlier one can colour the sampled pixel.
        g_->bld_count = 0;
        Building& b = add_bld(BT_WARFACTORY, c.f, 10, 5, 2, 2);
        // A building at full health draws no bar, so its health is lowered to make the fill colour
        // readable.
        b.hp = 500.0f;
        const Shot s = shoot();
        EXPECT_EQ(s.at(BX, BY - 6), c.fill);
    }
}

TEST_F(SnapLayers, ConstructionOverlay) {
    const struct {
        const char* what;
        float build;
        int w;
        // Offsets from the building's top-left corner with the colour expected there. Negative y
        // values reach the progress bar above the footprint. Its fill is the build fraction of the
        // width, cut to whole pixels: 0.05 * 64 = 3.2 fills columns 0 to 2 and leaves column 3
        // empty, and 0.02 * 64 = 1.28 fills column 0 alone.
        std::vector<std::pair<std::array<int, 2>, Rgb>> px;
    } cases[] = {
        {"5 percent: one sheet row, a 3-pixel fill",
         0.05f,
         2,
         {{{10, 2}, {235, 232, 220}},
          {{2, -7}, {120, 220, 120}},
          {{3, -7}, {55, 50, 40}},
          {{32, 64}, {165, 135, 75}},
          {{0, 64}, {175, 145, 85}},
          {{64, 0}, {205, 175, 105}},
          {{64, 63}, {155, 125, 70}}}},
        {"2 percent: no sheet, a 1-pixel fill", 0.02f, 2, {{{0, -7}, {120, 220, 120}}, {{1, -7}, {55, 50, 40}}}},
        {"nothing built: no fill, progress rail over the top rail", 0.0f, 2, {{{0, -7}, {55, 50, 40}}, {{1, 0}, {215, 185, 115}}}},
        {"one tile wide: no middle strut", 0.5f, 1, {{{16, 32}, {22, 20, 16}}, {{0, 32}, {175, 145, 85}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->bld_count = 0;
        Building& b = add_bld(c.w == 2 ? BT_BASE : BT_WALL, FACTION_TARNITE, 10, 5, c.w, c.w);
        b.build = c.build;
        const Shot s = shoot();
        for (const auto& p : c.px) EXPECT_EQ(s.at(BX + p.first[0], BY + p.first[1]), p.second) << p.first[0] << "," << p.first[1];
        // Exact comparison of floats works here because both sides come from the same literal and
        // no arithmetic happens in between. The check then bounds the sheet from below: row 2 has
        // its colour, row 3 must not.
        if (c.build == 0.05f) {
            EXPECT_NE(s.at(BX + 10, BY + 3), (Rgb{235, 232, 220})) << "sheet is one row high";
        }
    }
}

TEST_F(SnapLayers, DamageMarksAndHealthBar) {
    const Rgb bar_bg = {55, 48, 36}, fill = {55, 235, 40}, scorch3 = {55, 40, 28};
    // The fill is health / 1000 of 64 pixels: 940 gives 60.16, so 60, and 740 gives 47.36, so 47.
    // 950 and 940 enclose the point where the bar appears, 750 and 740 the point where the third
    // scorch mark appears.
    const struct {
        float hp;  // of 1000
        bool bar, scorch3;
        int fill;  // pixels
    } cases[] = {
        {950.0f, false, false, 0}, {940.0f, true, false, 60}, {750.0f, true, false, 48},
        {740.0f, true, true, 47},  {0.0f, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hp);
        g_->bld_count = 0;
        Building& b = add_bld(BT_REFINERY, FACTION_TARNITE, 10, 5, 2, 2);
        b.hp = c.hp;
        const Shot s = shoot();
        // Without a bar both its fill row and its frame must stay black. The round ends here, so
        // scorch marks are not looked at for this case.
        if (!c.bar) {
            EXPECT_EQ(s.at(BX, BY - 6), BLACK);
            EXPECT_EQ(s.at(BX - 1, BY - 7), BLACK);
            continue;
        }
        EXPECT_EQ(s.at(BX - 1, BY - 7), (Rgb{20, 18, 14}));
        // With zero fill there is no last filled pixel, and BX - 1 would land on the bar's frame.
        if (c.fill > 0) {
            EXPECT_EQ(s.at(BX + c.fill - 1, BY - 5), fill);
        }
        EXPECT_EQ(s.at(BX + c.fill, BY - 5), bar_bg);
        EXPECT_EQ(s.at(BX + 44, BY + 40) == scorch3, c.scorch3);
    }
}

// Progress bar and health bar overlap here, so this fixes the drawing order: the health bar comes
// later. 100 of 1000 health fills 6.4, so 6, of 64 pixels: offset 5 is filled and offset 6 is
// background.
TEST_F(SnapLayers, JustPlacedBuildingShowsItsHealthOverTheProgressBar) {
    Building& b = add_bld(BT_BASE, FACTION_TARNITE, 10, 5, 2, 2);
    b.build = 0.0f;
    b.hp = 100.0f;
    const Shot s = shoot();
    EXPECT_EQ(s.at(BX, BY - 7), (Rgb{20, 18, 14})) << "the bar's frame hides the progress bar";
    EXPECT_EQ(s.at(BX + 5, BY - 6), (Rgb{55, 235, 40}));
    EXPECT_EQ(s.at(BX + 6, BY - 6), (Rgb{55, 48, 36}));
    EXPECT_EQ(s.at(BX + 16, BY + 21), (Rgb{45, 35, 25})) << "first scorch mark over the overlay";
}

// ---------------------------------------------------------------- wrecks

TEST_F(SnapLayers, WreckShapesTurnOnlyAtTheirAnchors) {
    // Headings are in radians. The two barrel rows show the direction of a turn: at heading 0 the
    // barrel pixel lies at (0, -20), above the centre, and at a quarter turn at (20, 0), to its
    // right, which is clockwise on the screen.
    const float half_pi = 1.5707963f;
    const Rgb hull = {28, 24, 20}, part = {48, 42, 36}, detail = {40, 36, 30};
    const struct {
        const char* what;
        int type;
        float heading;
        // Offsets from the wreck's centre at (320, 180). Light vehicles keep hull colour at
        // opposite corners for both headings, because the box does not turn, while the smaller
        // parts change place.
        std::vector<std::pair<std::array<int, 2>, Rgb>> px;
    } cases[] = {
        {"light vehicle, heading 0",
         UT_BUGGY,
         0.0f,
         {{{-9, -9}, hull}, {{9, -9}, hull}, {{-9, 9}, hull}, {{9, 9}, hull}, {{-7, -7}, part}, {{12, -4}, hull}}},
        {"light vehicle, quarter turn",
         UT_MEDIC,
         half_pi,
         {{{-9, -9}, hull}, {{9, 9}, hull}, {{5, -7}, part}, {{12, -4}, part}, {{-7, -4}, {20, 89, 20}}}},
        {"tank barrel, heading 0", UT_TANK, 0.0f, {{{0, -20}, detail}, {{0, -22}, detail}, {{20, 0}, BLACK}}},
        {"tank barrel, quarter turn", UT_RAVAGER, half_pi, {{{20, 0}, detail}, {{22, 0}, detail}, {{0, -20}, BLACK}}},
        {"gun carriage", UT_ROCKET, 0.0f, {{{-4, -4}, part}, {{0, -8}, part}, {{-9, 6}, hull}, {{9, 6}, hull}}},
        {"body", UT_MUTANT, 2.0f, {{{0, 0}, {20, 89, 20}}, {{-4, 5}, part}, {{5, 4}, detail}}},
        {"harvester", UT_HARVESTER, 0.0f, {{{-13, -5}, part}, {{0, 0}, {55, 48, 40}}}},
        {"debris", 0, 1.0f, {{{-7, 3}, part}, {{8, -1}, part}, {{0, 0}, {20, 89, 20}}}},
        {"debris of an unknown kind", 40, 0.0f, {{{-7, 3}, part}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->wreck_count = 1;
        Wreck w = {320.0f, 180.0f, c.type, FACTION_TARNITE, c.heading};
        // The store has the full MAX_WRECKS entries although wreck_count is 1, so the array behind
        // the pointer is as large as the limit allows.
        std::vector<Wreck> store(MAX_WRECKS);
        store[0] = w;
        g_->wrecks = store.data();
        const Shot s = shoot();
        // The store dies at the end of each round, so the pointer is cleared as soon as the image
        // has been taken.
        g_->wrecks = nullptr;
        for (const auto& p : c.px) EXPECT_EQ(s.at(320 + p.first[0], 180 + p.first[1]), p.second) << p.first[0] << "," << p.first[1];
        // Smoke puff and shadow are read at the same two places for each row, so neither may
        // depend on the wreck's type or heading.
        EXPECT_EQ(s.at(327, 164), (Rgb{90, 88, 82})) << "upper smoke puff";
        EXPECT_EQ(s.at(323, 197), (Rgb{42, 36, 28})) << "shadow";
    }
}

// The stripe is read at the wreck's centre. Factions 0 and 4 expect the colour of faction 3, the
// fallback for values outside 1 to 3.
TEST_F(SnapLayers, WreckStripeByFaction) {
    const struct {
        int faction;
        Rgb stripe;
    } cases[] = {{1, {20, 89, 20}}, {2, {96, 15, 96}}, {3, {91, 20, 91}}, {0, {91, 20, 91}}, {4, {91, 20, 91}}};
    std::vector<Wreck> store(MAX_WRECKS);
    // Centres at x = 80, 180, 280, 380 and 480 keep the wrecks far enough apart that one image
    // serves for the five factions.
    for (size_t i = 0; i < std::size(cases); i++) store[i] = {80.0f + 100.0f * (float)i, 200.0f, UT_INFANTRY, cases[i].faction, 0.0f};
    g_->wrecks = store.data();
    g_->wreck_count = (int)std::size(cases);
    const Shot s = shoot();
    g_->wrecks = nullptr;
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(s.at(80 + 100 * (int)i, 200), cases[i].stripe) << cases[i].faction;
    }
}

// ---------------------------------------------------------------- shots and particles

class SnapShots : public SnapLayers {
protected:
    // Takes the next free slot without checking the capacity. Resetting bullet_count leaves old
    // contents behind, so the slot is zeroed before it is filled; arc and prog therefore start at
    // 0. The origin starts equal to the position, and a test of a lobbed shot changes it through
    // the returned reference.
    Bullet& add_bullet(int kind, float x, float y, float tx, float ty) {
        Bullet& b = g_->bullets[g_->bullet_count++];
        memset(&b, 0, sizeof b);
        b.kind = kind;
        b.x = x;
        b.y = y;
        b.tx = tx;
        b.ty = ty;
        b.ox = x;
        b.oy = y;
        return b;
    }
    Particle& add_particle(int kind, float x, float y, float life, float max_life) {
        Particle& p = g_->particles[g_->particle_count++];
        memset(&p, 0, sizeof p);
        p.kind = kind;
        p.x = x;
        p.y = y;
        p.life = life;
        p.max_life = max_life;
        // With this base colour a fade to a half gives (100, 50, 25) and to a tenth gives (20, 10,
        // 5), whole numbers that the tests can compare exactly.
        p.r = 200;
        p.g = 100;
        p.b = 50;
        return p;
    }
};

// The target lies to the right, so the trail runs left from the head. Its green value falls by 8
// for each step k: k = 10 gives 200 - 80 = 120 and k = 14 gives 200 - 112 = 88. Black at x = 308
// shows that no dot follows the fourteenth.
TEST_F(SnapShots, RoundLeavesATrailBehindItsHead) {
    add_bullet(BULLET_ROUND, 320.0f, 180.0f, 380.0f, 180.0f);
    const Shot s = shoot();
    EXPECT_EQ(s.at(326, 180), (Rgb{255, 160, 40}));
    EXPECT_EQ(s.at(325, 180), (Rgb{255, 240, 140}));
    EXPECT_EQ(s.at(321, 180), (Rgb{255, 255, 220}));
    EXPECT_EQ(s.at(309, 180), (Rgb{255, 88, 50})) << "last dot, k = 14";
    EXPECT_EQ(s.at(310, 179), (Rgb{255, 88, 50}));
    EXPECT_EQ(s.at(308, 180), BLACK);
    EXPECT_EQ(s.at(313, 179), (Rgb{255, 200 - 8 * 10, 50})) << "k = 10";
}

// The expected reds fit 255 - 9k with only the low eight bits kept: k = 29 gives -6, stored as
// 250, and k = 32 gives -33, stored as 223. Clamping to zero instead of wrapping would turn these
// dots blue.
TEST_F(SnapShots, TracerTrailChannelsWrapToEightBits) {
    add_bullet(BULLET_TRACER, 320.0f, 180.0f, 380.0f, 180.0f);
    const Shot s = shoot();
    EXPECT_EQ(s.at(299, 179), (Rgb{250, 80, 255})) << "k = 29";
    EXPECT_EQ(s.at(296, 179), (Rgb{223, 80, 255})) << "k = 32";
    EXPECT_EQ(s.at(295, 180), (Rgb{223, 80, 255}));
    EXPECT_EQ(s.at(296, 180), (Rgb{220, 180, 255})) << "centre pixel of the dot";
    EXPECT_EQ(s.at(294, 180), BLACK);
    EXPECT_EQ(s.at(326, 180), (Rgb{120, 200, 255}));
    EXPECT_EQ(s.at(325, 180), (Rgb{120, 200, 255}));
    EXPECT_EQ(s.at(324, 180), (Rgb{240, 220, 255}));
    EXPECT_EQ(s.at(321, 180), (Rgb{240, 220, 255}));
}

TEST_F(SnapShots, LobbedTrailsAndHeads) {
    // Each k has its own green value, so the dots along the curved path can be counted by colour
    // without working out their positions. At half way k = 22 gives 200 - 154 = 46, which must
    // occur, while k = 23 gives 39, which must not.
    const auto shell_dot = [](int k) { return Rgb{255, 200 - 7 * k, 50}; };
    {
        SCOPED_TRACE("shell at half way: 22 dots");
        Bullet& b = add_bullet(BULLET_SHELL, 300.0f, 150.0f, 600.0f, 180.0f);
        // A lobbed trail depends on where the shot started, so the origin is moved away from the
        // current position that add_bullet put there.
        b.ox = 0.0f;
        b.oy = 180.0f;
        b.arc = 40.0f;
        b.prog = 0.5f;
        const Shot s = shoot();
        for (int k = 1; k <= 22; k++) {
            EXPECT_TRUE(s.has(shell_dot(k))) << k;
        }
        EXPECT_FALSE(s.has(shell_dot(23)));
        EXPECT_EQ(s.at(308, 150), (Rgb{255, 240, 140})) << "head of radius 8";
        EXPECT_EQ(s.at(309, 150), (Rgb{255, 160, 40}));
    }
    {
        SCOPED_TRACE("shell just fired: no trail");
        g_->bullet_count = 0;
        Bullet& b = add_bullet(BULLET_SHELL, 300.0f, 150.0f, 600.0f, 180.0f);
        b.ox = 0.0f;
        b.arc = 40.0f;
        b.prog = 0.01f;
        const Shot s = shoot();
        EXPECT_FALSE(s.has(shell_dot(1)));
    }
    {
        // With an arc of only 0.5 the shell gets the trail of a straight round: the pixel at x =
        // 309 has the same k = 14 colour. The head stays that of a shell, with its rim at 329
        // where a round's is at 326.
        SCOPED_TRACE("flat shell: straight trail, big head");
        g_->bullet_count = 0;
        Bullet& b = add_bullet(BULLET_SHELL, 320.0f, 180.0f, 380.0f, 180.0f);
        b.arc = 0.5f;
        const Shot s = shoot();
        EXPECT_EQ(s.at(309, 180), (Rgb{255, 88, 50}));
        EXPECT_EQ(s.at(329, 180), (Rgb{255, 160, 40}));
    }
    {
        SCOPED_TRACE("rocket extras");
        g_->bullet_count = 0;
        Bullet& b = add_bullet(BULLET_ROCKET, 320.0f, 180.0f, 380.0f, 180.0f);
        b.arc = 30.0f;
        b.prog = 0.3f;
        b.ox = 100.0f;
        const Shot s = shoot();
        EXPECT_EQ(s.at(317, 181), (Rgb{255, 70, 30}));
        EXPECT_EQ(s.at(322, 178), (Rgb{255, 200, 80}));
        EXPECT_TRUE(s.has({255, 117, 30}));
    }
    {
        // The target is sqrt(0.5), about 0.71 pixels, away, too short to give the trail a
        // direction. Black at x = 313 is the proof, since a round aimed at a distant target paints
        // a dot there.
        SCOPED_TRACE("target within a pixel: head only");
        g_->bullet_count = 0;
        add_bullet(BULLET_ROUND, 320.0f, 180.0f, 320.5f, 180.5f);
        const Shot s = shoot();
        EXPECT_EQ(s.at(325, 180), (Rgb{255, 240, 140}));
        EXPECT_EQ(s.at(314, 180), (Rgb{255, 160, 40}));
        EXPECT_EQ(s.at(313, 180), BLACK);
    }
}

TEST_F(SnapShots, ParticlesFadeAndAreCut) {
    const struct {
        const char* what;
        int kind;
        float life, max_life;
        bool drawn;
        Rgb c;
    } cases[] = {
        {"spark at a tenth", PART_SPARK, 0.1f, 1.0f, true, {20, 10, 5}},
        {"spark just below a tenth", PART_SPARK, 0.099f, 1.0f, false, {}},
        {"dead spark", PART_SPARK, 0.0f, 0.0f, false, {}},
        {"no maximum: taken as one", PART_DEBRIS, 0.5f, 0.0f, true, {100, 50, 25}},
        {"full smoke", PART_SMOKE, 2.0f, 2.0f, true, {200, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->particle_count = 0;
        add_particle(c.kind, 320.0f, 180.0f, c.life, c.max_life);
        const Shot s = shoot();
        if (!c.drawn) {
            EXPECT_EQ(s.at(320, 180), BLACK);
            continue;
        }
        EXPECT_EQ(s.at(320, 180), c.c);
        // The shapes differ by kind. A spark is a square from -2 to +3, six pixels wide, and
        // debris one from -3 to +4, eight wide; neither is symmetric about the centre. Smoke has
        // its full colour at 12 pixels, half of it at 14 and nothing at 15.
        if (c.kind == PART_SPARK) {
            EXPECT_EQ(s.at(318, 178), c.c);
            EXPECT_EQ(s.at(323, 183), c.c);
            EXPECT_EQ(s.at(324, 183), BLACK);
            EXPECT_EQ(s.at(317, 178), BLACK);
        } else if (c.kind == PART_DEBRIS) {
            EXPECT_EQ(s.at(317, 177), c.c);
            EXPECT_EQ(s.at(324, 184), c.c);
            EXPECT_EQ(s.at(325, 184), BLACK);
        } else {
            EXPECT_EQ(s.at(332, 180), c.c);
            EXPECT_EQ(s.at(334, 180), (Rgb{c.c.r / 2, c.c.g / 2, c.c.b / 2}));
            EXPECT_EQ(s.at(335, 180), BLACK);
        }
    }
}

TEST_F(SnapShots, FireCoreAndHotSpot) {
    // The fractions enclose both thresholds: the core is missing at 0.4 and present at 0.5, the
    // hot spot is missing at 0.65 and present at 0.7.
    const struct {
        float f;
        bool core, hot;
    } cases[] = {{0.4f, false, false}, {0.5f, true, false}, {0.65f, true, false}, {0.7f, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        g_->particle_count = 0;
        add_particle(PART_FIRE, 320.0f, 180.0f, c.f, 1.0f);
        const Shot s = shoot();
        // The core's green value fades with the fraction and is cut to an integer: 230 * 0.65 =
        // 149.5 gives 149. Where no core is expected, the colour it would have had must be missing
        // from the pixel.
        const Rgb core = {255, (int)(230.0f * c.f), 90};
        EXPECT_EQ(s.at(320, 187) == core, c.core);
        EXPECT_EQ(s.at(321, 177) == (Rgb{255, 255, 180}), c.hot);
    }
}

// A centre may lie up to 12 pixels outside the canvas: 652 and -12 are drawn, 653 and -13 are not.
// Smoke reaches 14 pixels, so the halo of the particle at 653 would still touch column 639. Black
// there shows that the centre decides and not the shape's reach.
TEST_F(SnapShots, ParticleWindowDecidesByTheCentre) {
    add_particle(PART_SMOKE, 652.0f, 100.0f, 1.0f, 1.0f);
    add_particle(PART_SMOKE, 653.0f, 200.0f, 1.0f, 1.0f);
    add_particle(PART_SMOKE, -12.0f, 250.0f, 1.0f, 1.0f);
    add_particle(PART_SMOKE, -13.0f, 300.0f, 1.0f, 1.0f);
    const Shot s = shoot();
    EXPECT_EQ(s.at(639, 100), (Rgb{100, 50, 25}));
    EXPECT_EQ(s.at(639, 200), BLACK);
    EXPECT_EQ(s.at(0, 250), (Rgb{200, 100, 50}));
    EXPECT_EQ(s.at(0, 300), BLACK);
}

// ---------------------------------------------------------------- units

TEST_F(SnapLayers, UnitRectanglesMoveWithTheHeadingButNeverTurn) {
    // The medic's white cross bar is the last shape of its recipe.
    const struct {
        // The bar goes from above the centre to the right of it, but stays six pixels wide and
        // upright: columns 317 to 322 become 334 to 339. If the rectangle itself turned, it would
        // lie flat.
        float heading;
        std::vector<std::pair<std::array<int, 2>, Rgb>> px;
    } cases[] = {
        {0.0f, {{{317, 164}, WHITE}, {{322, 164}, WHITE}, {{317, 179}, WHITE}, {{316, 164}, {230, 35, 35}}}},
        {1.5707963f,
         {{{334, 177}, WHITE}, {{339, 177}, WHITE}, {{339, 193}, WHITE}, {{340, 193}, BLACK}, {{334, 194}, BLACK}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        g_->unit_count = 0;
        add_unit(UT_MEDIC, FACTION_TARNITE, 320.0f, 180.0f).heading = c.heading;
        const Shot s = shoot();
        for (const auto& p : c.px) EXPECT_EQ(s.at(p.first[0], p.first[1]), p.second) << p.first[0] << "," << p.first[1];
    }
}

TEST_F(SnapLayers, BuggyWheelsBarrelsAndFacingLine) {
    const Rgb spoke = {205, 200, 180}, facing = {250, 245, 210}, muzzle = {60, 55, 45};
    {
        SCOPED_TRACE("heading 0");
        add_unit(UT_BUGGY, FACTION_TARNITE, 320.0f, 180.0f);
        const Shot s = shoot();
        // The points lie five pixels from the wheel hubs at (310, 169) and (330, 191). In the
        // quarter-turn block the hub offset (-10, -11) becomes (11, -10), which puts that hub at
        // (331, 170), again with spoke ends five pixels away.
        for (auto p : {std::array<int, 2>{315, 169}, {310, 174}, {305, 169}, {310, 164}, {335, 191}, {330, 186}})
            EXPECT_EQ(s.at(p[0], p[1]), spoke) << p[0] << "," << p[1];
        EXPECT_EQ(s.at(340, 180), facing);
        EXPECT_EQ(s.at(341, 180), muzzle);
        EXPECT_EQ(s.at(340, 177), muzzle);
        EXPECT_EQ(s.at(340, 157), (Rgb{0, 230, 40})) << "full health bar";
    }
    {
        SCOPED_TRACE("quarter turn");
        g_->unit_count = 0;
        add_unit(UT_BUGGY, FACTION_TARNITE, 320.0f, 180.0f).heading = 1.5707963f;
        const Shot s = shoot();
        for (auto p : {std::array<int, 2>{336, 170}, {331, 175}, {314, 190}, {309, 185}})
            EXPECT_EQ(s.at(p[0], p[1]), spoke) << p[0] << "," << p[1];
        // At heading 0 a unit faces right, so a quarter turn takes the end of the facing line from
        // (340, 180) to (320, 200), below the centre. Tank wrecks differ: their barrel points up
        // at heading 0.
        EXPECT_EQ(s.at(320, 200), facing);
        EXPECT_EQ(s.at(341, 180), BLACK);
        EXPECT_EQ(s.at(303, 180), (Rgb{18, 16, 14})) << "the hull box does not turn";
        EXPECT_EQ(s.at(337, 180), (Rgb{18, 16, 14}));
    }
}

// Row 191 holds one spoke to the right and the last two samples follow a slanted one. The two
// pixels at x = 311 and 313 show the gap near the hub that this kind of wheel leaves open.
TEST_F(SnapLayers, ThreeSpokedWheels) {
    add_unit(UT_TANK, FACTION_TARNITE, 320.0f, 180.0f);
    const Shot s = shoot();
    const Rgb spoke = {205, 200, 180};
    EXPECT_EQ(s.at(313, 191), spoke);
    EXPECT_EQ(s.at(315, 191), spoke);
    EXPECT_NE(s.at(311, 191), spoke) << "three spokes start away from the hub";
    EXPECT_EQ(s.at(309, 193), spoke);
    EXPECT_EQ(s.at(308, 195), spoke);
}

TEST_F(SnapLayers, AnimationChangesOnlyTheSpokes) {
    const Rgb spoke = {205, 200, 180};
    // The loop relies on the enumerators from UT_BUGGY to UT_MEDIC being consecutive integers. A
    // kind inserted between them is tested too and must either have spokes or be named in the
    // exceptions.
    for (int t = UT_BUGGY; t <= UT_MEDIC; t++) {
        if (t == UT_MUTANT) continue;  // bobs with its animation
        SCOPED_TRACE(t);
        g_->unit_count = 0;
        Unit& u = add_unit((UnitType)t, FACTION_GORVAK, 320.0f, 180.0f);
        u.heading = 0.7f;
        const Shot a = shoot();
        // Changing anim in place leaves the rest of the record as it was in the first image, so
        // each difference between the two images comes from the animation.
        g_->units[0].anim = 1.1f;
        const Shot b = shoot();
        int changed = 0;
        for (int y = 0; y < 360; y++)
            for (int x = 0; x < 640; x++)
                if (a.at(x, y) != b.at(x, y)) {
                    changed++;
                    // A changed pixel must have the spoke colour in one of the two images: a spoke
                    // either arrived there or left. Any other change means that the animation
                    // moves something else.
                    ASSERT_TRUE(a.at(x, y) == spoke || b.at(x, y) == spoke) << x << "," << y;
                }
        const bool spoked = t != UT_FLAMER;
        // The flamer must give two identical images, and each other kind must show at least one
        // changed pixel. Otherwise a frozen wheel would pass.
        EXPECT_EQ(changed > 0, spoked);
    }
}

TEST_F(SnapLayers, WalkersBobButTheirShadowStays) {
    const struct {
        UnitType t;
        float anim;
        // The bob is the expected vertical shift in pixels, read from the top of the health bar's
        // frame, which moves with the body: a bob of 3 moves it from row 153 to 156. The black row
        // just above makes the match exact. The tank stands for the kinds that do not bob.
        int bob;
    } cases[] = {{UT_INFANTRY, 0.0f, 0}, {UT_INFANTRY, 1.0f, 3}, {UT_INFANTRY, -1.0f, -3},
                 {UT_MUTANT, 1.5707963f, 4}, {UT_TANK, 1.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.t) + " " + std::to_string(c.anim));
        g_->unit_count = 0;
        add_unit(c.t, FACTION_TARNITE, 320.0f, 180.0f).anim = c.anim;
        const Shot s = shoot();
        EXPECT_EQ(s.at(299, 153 + c.bob), (Rgb{20, 18, 14})) << "health bar frame";
        EXPECT_EQ(s.at(299, 152 + c.bob), BLACK);
        if (c.t == UT_INFANTRY) {
            // The shadow is read at a fixed row for each infantry case, so it must not follow the
            // body up and down.
            EXPECT_EQ(s.at(333, 176), (Rgb{55, 48, 28})) << "shadow";
        }
    }
}

// The bar has 41 pixels from x = 300. 30 of 100 gives 12.3, so 12: the last filled column is 311
// and the first empty one is 312. Health below zero fills nothing, and 250 of 100 is held at the
// full 41.
TEST_F(SnapLayers, UnitHealthBar) {
    const struct {
        float hp, max_hp;
        int fill;
        Rgb c;
    } cases[] = {{100, 100, 41, {0, 230, 40}}, {30, 100, 12, {178, 69, 40}}, {0, 100, 0, {}},
                 {-20, 100, 0, {}},            {250, 100, 41, {0, 230, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hp);
        g_->unit_count = 0;
        Unit& u = add_unit(UT_ROCKET, FACTION_TARNITE, 320.0f, 180.0f);
        u.hp = c.hp;
        u.max_hp = c.max_hp;
        const Shot s = shoot();
        EXPECT_EQ(s.at(299, 153), (Rgb{20, 18, 14}));
        if (c.fill > 0) {
            EXPECT_EQ(s.at(300 + c.fill - 1, 155), c.c);
        }
        // A full bar has no empty column, and x = 341 would already be past its end.
        if (c.fill < 41) {
            EXPECT_EQ(s.at(300 + c.fill, 155), (Rgb{55, 48, 36}));
        }
    }
    g_->unit_count = 0;
    // A maximum of zero cannot serve as a divisor, so the whole bar is left out, frame included.
    add_unit(UT_ROCKET, FACTION_TARNITE, 320.0f, 180.0f).max_hp = 0.0f;
    const Shot s = shoot();
    EXPECT_EQ(s.at(299, 153), BLACK) << "no bar without a maximum";
}

TEST_F(SnapLayers, SelectionRingBySize) {
    const Rgb ring = {255, 245, 60};
    const struct {
        UnitType t;
        int r;
    } cases[] = {{UT_TANK, 23}, {UT_BEAST, 23}, {UT_RAVAGER, 23}, {UT_INFANTRY, 19}, {UT_JEEP, 19}, {(UnitType)0, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        g_->unit_count = 0;
        add_unit(c.t, FACTION_GORVAK, 320.0f, 180.0f).selected = 1;
        const Shot s = shoot();
        // The ring is three pixels thick, measured inward from its radius. For a tank with radius
        // 23 the columns 297 to 299 are ring, and 296 and 300 are not.
        EXPECT_EQ(s.at(320 - c.r, 180), ring);
        EXPECT_EQ(s.at(320 - c.r + 1, 180), ring);
        EXPECT_EQ(s.at(320 - c.r + 2, 180), ring);
        EXPECT_NE(s.at(320 - c.r + 3, 180), ring);
        EXPECT_NE(s.at(320 - c.r - 1, 180), ring);
    }
}

TEST_F(SnapLayers, HarvesterLoad) {
    // The capacity is read from the unit table, so the fractions below keep their meaning when it
    // is changed. The assertion guards the test itself: with a capacity of zero the four cases
    // would all be empty loads.
    const float cap = (float)unit_def(UT_HARVESTER, FACTION_TARNITE)->cargo;
    ASSERT_GT(cap, 0.0f);
    const Rgb load = {200, 170, 90}, bin = {55, 48, 32}, stripe = {160, 130, 70};
    const struct {
        float frac;
        Rgb left, second, stripe_px, far_right;
    } cases[] = {
        {1.0f, load, load, stripe, load},
        {0.05f, load, bin, bin, bin},
        {0.0f, bin, bin, bin, bin},
        {3.0f, load, load, stripe, load},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frac);
        g_->unit_count = 0;
        add_unit(UT_HARVESTER, FACTION_TARNITE, 320.0f, 180.0f).cargo = c.frac * cap;
        const Shot s = shoot();
        EXPECT_EQ(s.at(314, 178), c.left);
        EXPECT_EQ(s.at(315, 178), c.second);
        EXPECT_EQ(s.at(319, 178), c.stripe_px);
        EXPECT_EQ(s.at(332, 184), c.far_right);
    }
}

TEST_F(SnapLayers, UnitFactionShadesAndFallback) {
    const struct {
        int f;
        // F is the body shade and L the lighter one. The listed values fit F moved 45 percent of
        // the way to 255 and cut to an integer: 55 + 0.45 * 200 = 145, and 40 + 0.45 * 215 =
        // 136.75, so 136.
        Rgb F, L;
    } cases[] = {{1, {55, 235, 55}, {145, 244, 145}},
                 {2, {255, 40, 255}, {255, 136, 255}},
                 {3, {240, 55, 240}, {246, 145, 246}},
                 {0, {240, 55, 240}, {246, 145, 246}},
                 {4, {240, 55, 240}, {246, 145, 246}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        g_->unit_count = 0;
        add_unit(UT_INFANTRY, (Faction)c.f, 320.0f, 180.0f);
        // The second unit has a type outside the known kinds: 13 for faction 1, -1 for faction 2
        // and 0 for the others. Values above, below and at the bottom of the range must lead to
        // the same fallback shape.
        add_unit((UnitType)(c.f == 1 ? 13 : c.f == 2 ? -1 : 0), (Faction)c.f, 420.0f, 180.0f);
        const Shot s = shoot();
        EXPECT_EQ(s.at(316, 173), c.L) << "infantry helmet";
        EXPECT_EQ(s.at(420, 191), c.F) << "fallback body";
        EXPECT_EQ(s.at(420, 194), (Rgb{18, 16, 14})) << "fallback rim";
    }
}

// Pixels that only the right row of the recipe, with its own exception, puts there.
TEST_F(SnapLayers, RecipeExceptionsOfTheLaterKinds) {
    const float half_pi = 1.5707963f;
    // F is the faction's body shade. A row that expects F asserts that the body shows through
    // there, so the barrel or panel has to stay clear of that pixel.
    const Rgb rim = {18, 16, 14}, F = {55, 235, 55}, panel = {45, 42, 36};
    const struct {
        const char* what;
        UnitType t;
        float heading;
        std::vector<std::pair<std::array<int, 2>, Rgb>> px;
    } cases[] = {
        // Flamer row 3: a 4 by 6 box whose corner moves with the heading but never turns.
        {"flamer panel, heading 0", UT_FLAMER, 0.0f, {{{-5, -1}, panel}, {{-6, 4}, panel}, {{-4, 0}, {70, 65, 55}}}},
        {"flamer panel, quarter turn",
         UT_FLAMER,
         half_pi,
         {{{-1, -6}, panel}, {{2, -4}, panel}, {{3, -4}, rim}, {{-4, 0}, F}}},
        // Jeep barrels fan out from the centre instead of running parallel.
        {"jeep barrels", UT_JEEP, 0.0f, {{{12, -1}, {40, 36, 30}}, {{12, 1}, {40, 36, 30}}, {{3, -1}, F}, {{3, 1}, F}}},
        // Mutant arms toward +x start at fixed points below the centre.
        {"mutant arms, quarter turn",
         UT_MUTANT,
         half_pi,
         {{{1, 2}, {40, 36, 30}}, {{1, 3}, {40, 36, 30}}, {{2, 4}, {40, 36, 30}}, {{1, 4}, {50, 45, 35}}, {{1, 5}, {50, 45, 35}}}},
        // Ravager hull box stays put while its tracks turn.
        {"ravager hull, heading 0", UT_RAVAGER, 0.0f, {{{-17, -9}, rim}, {{17, 7}, rim}}},
        {"ravager hull, quarter turn",
         UT_RAVAGER,
         half_pi,
         {{{-17, -9}, rim}, {{17, -9}, rim}, {{17, 7}, rim}, {{18, 0}, BLACK}, {{-18, 0}, BLACK}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->unit_count = 0;
        add_unit(c.t, FACTION_TARNITE, 320.0f, 180.0f).heading = c.heading;
        const Shot s = shoot();
        for (const auto& p : c.px) EXPECT_EQ(s.at(320 + p.first[0], 180 + p.first[1]), p.second) << p.first[0] << "," << p.first[1];
    }
}

// ---------------------------------------------------------------- HUD mock

TEST_F(SnapLayers, ScrapGauge) {
    const Rgb fill = {230, 200, 70}, bg = {28, 26, 18};
    const struct {
        // Up to 8000 the width is scrap / 8000 * 179: 3000 gives 67.1, so 67. Negative scrap gives
        // an empty gauge. Above 8000 another scale applies, as 9000 gives 169 and so a shorter bar
        // than 8000 does.
        int scrap, w;
    } cases[] = {{0, 0}, {-50, 0}, {3000, 67}, {8000, 179}, {9000, 169}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrap);
        g_->scrap[FACTION_TARNITE] = c.scrap;
        const Shot s = shoot();
        if (c.w > 0) {
            // The samples keep one pixel of distance from the gauge's edge on either side. The
            // exact edge is tested further down, in the test of the gauge's scale.
            EXPECT_EQ(s.at(36 + c.w - 2, 10), fill);
        }
        if (c.w < 179) {
            EXPECT_EQ(s.at(36 + c.w + 1, 10), bg);
        }
    }
}

// The widths fit 102 * supply / (supply + demand). A plant supplies 100, a factory takes 40 and a
// turret 15: 100 for 440 gives 18.9, so 18, and 100 for 60 gives 63.75, so 63. With neither supply
// nor demand the bar is full and green.
TEST_F(SnapLayers, PowerGauge) {
    const Rgb red = {220, 70, 60}, green = {70, 210, 90}, bg = {24, 28, 24};
    const struct {
        const char* what;
        int factories, turrets;
        int w;
        Rgb c;
    } cases[] = {{"no buildings", 0, 0, 102, green}, {"100 for 440", 11, 0, 18, red}, {"100 for 60", 0, 4, 63, green}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->bld_count = 0;
        // The buildings stand around tile (100, 100), far outside the frame, and may share a tile,
        // because only their sums matter here.
        if (c.factories + c.turrets > 0) add_bld(BT_POWER, FACTION_TARNITE, 100, 100, 1, 1);
        for (int i = 0; i < c.factories; i++) add_bld(BT_WARFACTORY, FACTION_TARNITE, 100, 102, 2, 2);
        for (int i = 0; i < c.turrets; i++) add_bld(BT_TURRET, FACTION_TARNITE, 100, 104, 1, 1);
        add_bld(BT_LAB, FACTION_TARNITE, 110, 110, 2, 2).build = 0.5f;  // unfinished: no demand
        add_bld(BT_LAB, FACTION_GORVAK, 110, 112, 2, 2);               // not ours
        const Shot s = shoot();
        EXPECT_EQ(s.at(235 + c.w - 1, 10), c.c);
        if (c.w < 102) {
            EXPECT_EQ(s.at(235 + c.w, 10), bg);
        }
    }
}

TEST_F(SnapLayers, CountBarsAndEnemyColour) {
    // World position (3000, 3000) is far outside the 640 by 360 frame, so these units affect the
    // counts and cover none of the sampled pixels.
    for (int i = 0; i < 25; i++) add_unit(UT_INFANTRY, FACTION_TARNITE, 3000.0f, 3000.0f);
    for (int i = 0; i < 30; i++) add_unit(UT_INFANTRY, FACTION_COGLINE, 3000.0f, 3000.0f);
    add_unit(UT_INFANTRY, FACTION_TARNITE, 3000.0f, 3000.0f).dead = 1;
    for (int i = 0; i < 23; i++) add_bld(BT_WALL, FACTION_TARNITE, 120, 120, 1, 1);
    const struct {
        int human;
        Rgb P, X;
    } cases[] = {{1, {55, 235, 55}, {255, 40, 255}}, {2, {255, 40, 255}, {55, 235, 55}}, {3, {240, 55, 240}, {240, 55, 240}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.human);
        g_->human = (Faction)c.human;
        const Shot s = shoot();
        EXPECT_EQ(s.at(596, 6), c.X);
        EXPECT_EQ(s.at(5, 5), c.P);
        // The lengths are checked only for faction 1, which owns the 25 living units and the 23
        // buildings; the 30 units of FACTION_COGLINE are then the others.
        if (c.human != 1) continue;
        EXPECT_EQ(s.at(380, 10), c.P) << "25 units: a bar of 20";
        EXPECT_EQ(s.at(381, 10), (Rgb{30, 36, 30}));
        EXPECT_EQ(s.at(420, 10), (Rgb{180, 160, 70})) << "23 buildings: a bar of 20";
        EXPECT_EQ(s.at(421, 10), (Rgb{22, 26, 32})) << "the bar reaches the panel's edge";
        EXPECT_EQ(s.at(625, 8), c.X) << "30 others: a bar of 28";
    }
}

TEST_F(SnapLayers, SelectionSlots) {
    const Rgb P = {55, 235, 55}, slot = {40, 48, 40}, bar = {18, 20, 24};
    const int u1 = add_unit(UT_TANK, FACTION_TARNITE, 3000.0f, 3000.0f).id;
    const int u2 = add_unit(UT_TANK, FACTION_TARNITE, 3000.0f, 3100.0f).id;
    Building& wall = add_bld(BT_WALL, FACTION_TARNITE, 120, 120, 1, 1);
    wall.id = 500;  // building ids are counted apart from unit ids
    const int b1 = wall.id;
    // Both lookups are rebuilt after the last id has been set by hand, because the selection
    // refers to units and buildings by id. Rebuilding earlier would leave the wall listed under
    // its former id.
    unit_index_rebuild(g_.get());
    bld_index_rebuild(g_.get());
    // Left edge of slot k: slots are 22 pixels apart from x = 32, so slot 3 starts at 98 and slot
    // 9 at 230. Unit icons begin 4 pixels into the slot, building icons 3.
    const auto x_of = [](int k) { return 32 + 22 * k; };
    {
        SCOPED_TRACE("empty selection: six slots, four unit icons");
        const Shot s = shoot();
        EXPECT_EQ(s.at(x_of(3) + 4, 340), P);
        EXPECT_EQ(s.at(x_of(4) + 4, 340), slot);
        EXPECT_EQ(s.at(x_of(5), 336), (Rgb{28, 32, 28}));
        EXPECT_EQ(s.at(x_of(6), 336), bar);
    }
    {
        SCOPED_TRACE("building, unit, unit: units first");
        // Four entries must give three slots, with both units moved ahead of the building although
        // it was selected first. sel_bld_entry marks the building's id, as the same number could
        // also belong to a unit.
        const int sel[] = {sel_bld_entry(b1), u1, 999, u2};
        g_->sel_count = 4;
        std::copy(std::begin(sel), std::end(sel), g_->selection);
        const Shot s = shoot();
        EXPECT_EQ(s.at(x_of(1) + 3, 340), slot) << "unit icon is narrower";
        EXPECT_EQ(s.at(x_of(1) + 4, 340), P);
        EXPECT_EQ(s.at(x_of(2) + 3, 340), P) << "building icon";
        EXPECT_EQ(s.at(x_of(3), 336), bar) << "the unknown id takes no slot";
    }
    {
        SCOPED_TRACE("twelve units: ten slots");
        g_->sel_count = 12;
        // The same unit twelve times is enough here, since only the number of slots counts. Slots
        // 0 to 9 are drawn and the place of slot 10 shows the bare bar.
        for (int i = 0; i < 12; i++) g_->selection[i] = u1;
        const Shot s = shoot();
        EXPECT_EQ(s.at(x_of(9) + 4, 340), P);
        EXPECT_EQ(s.at(x_of(10), 336), bar);
    }
}

// The mini-view squeezes the 640 by 360 frame into 72 by 72 pixels starting at (562, 28). Tile
// (10, 10) is world (320, 320), giving (320 * 72 / 640, 320 * 72 / 360) = (36, 64), hence canvas
// (598, 92). A one-tile building covers three pixels, a unit one.
TEST_F(SnapLayers, MiniViewShowsBuildingsAndUnitsOfTheFrame) {
    add_bld(BT_WALL, FACTION_COGLINE, 10, 10, 1, 1);   // mini (36, 64)
    add_bld(BT_WALL, FACTION_GORVAK, 2, 10, 1, 1).dead = 1;  // mini (7, 64)
    add_unit(UT_TANK, FACTION_GORVAK, 320.0f, 180.0f);  // mini (36, 36)
    add_unit(UT_TANK, (Faction)4, 3000.0f, 100.0f);     // outside the mini-view
    const Shot s = shoot();
    const Rgb bg = {28, 32, 28};
    EXPECT_EQ(s.at(598, 92), (Rgb{240, 55, 240}));
    EXPECT_EQ(s.at(600, 94), (Rgb{240, 55, 240}));
    EXPECT_EQ(s.at(601, 94), bg);
    EXPECT_EQ(s.at(569, 92), bg) << "dead building";
    EXPECT_EQ(s.at(598, 64), (Rgb{255, 40, 255}));
    EXPECT_EQ(s.at(599, 64), bg);
    EXPECT_EQ(s.at(562, 28), WHITE);
    EXPECT_EQ(s.at(633, 99), WHITE);
    EXPECT_EQ(s.at(561, 27), (Rgb{70, 90, 70}));
    EXPECT_EQ(s.at(550, 342), (Rgb{200, 180, 60})) << "first command button";
}

// ---------------------------------------------------------------- whole frames

TEST(SnapshotFrame, SameRecordGivesTheSameImageAndStaysUntouched) {
    ScratchDir dir("rustmire_frame");
    ASSERT_FALSE(dir.path().empty());
    g_headless = 1;
    g_auto = 1;
    // calloc gives a zeroed record. The deleter shuts the engine down before the memory goes away,
    // and it also runs when an ASSERT leaves the test early.
    std::unique_ptr<Game, void (*)(Game*)> g((Game*)std::calloc(1, sizeof(Game)), [](Game* p) {
        engine_shutdown(p);
        std::free(p);
    });
    // No ASSERT may stand between this call and GetCapturedStdout, because an early return would
    // leave the output of later tests captured.
    testing::internal::CaptureStdout();
    engine_init(g.get());
    engine_setup_match(g.get(), 3);
    for (int i = 0; i < 90; i++) engine_update(g.get(), 1.0f / 30.0f);
    for (int i = 0; i < 12; i++) particle_spawn(g.get(), 400.0f + 40.0f * (float)i, 500.0f, i % 4, 220, 120, 60);
    // The fog lies outside the record, behind a pointer, so comparing the bytes of Game would not
    // notice a change to it. It is copied and checked on its own.
    std::vector<uint8_t> fog(g->map.fog, g->map.fog + (size_t)g->map.w * g->map.h);
    std::vector<uint8_t> before(sizeof(Game));
    memcpy(before.data(), g.get(), sizeof(Game));
    const std::string a = dir.file("a.png"), b = dir.file("b.png");
    const int ra = snapshot_capture(g.get(), a.c_str());
    // The second capture sees the fog as the first one left it. The two files must still be equal
    // byte for byte, so tiles newly marked visible may not alter the picture.
    const int rb = snapshot_capture(g.get(), b.c_str());
    testing::internal::GetCapturedStdout();
    g_auto = 0;
    EXPECT_EQ(ra, 1);
    EXPECT_EQ(rb, 1);
    const std::vector<uint8_t> fa = read_file(a), fb = read_file(b);
    ASSERT_FALSE(fa.empty());
    EXPECT_EQ(fa, fb);
    EXPECT_TRUE(decode_shot(fa).ok);
    EXPECT_EQ(memcmp(before.data(), g.get(), sizeof(Game)), 0) << "the capture writes nothing into the record";
    // Only fog bytes may change, and only to visible.
    for (size_t i = 0; i < fog.size(); i++)
        if (g->map.fog[i] != fog[i]) {
            ASSERT_EQ(g->map.fog[i], FOG_VISIBLE) << i;
        }
}

// This test asks only that the capture comes through and writes an image that can be decoded; no
// pixel is compared. NaN fails each ordered comparison, so it can slip past a simple range check,
// and converting it or an infinity to int is undefined in C++.
TEST_F(SnapLayers, CorruptRecordsInTheFrameAreSafe) {
    Unit& u = add_unit(UT_HARVESTER, (Faction)-7, 320.0f, 180.0f);
    u.heading = NAN;
    u.anim = INFINITY;
    u.cargo = NAN;
    u.hp = NAN;
    u.selected = 1;
    add_unit(UT_INFANTRY, (Faction)99, 330.0f, 180.0f).heading = 1e30f;
    add_unit((UnitType)INT_MIN, FACTION_TARNITE, 340.0f, 190.0f).anim = NAN;
    add_unit(UT_MUTANT, FACTION_GORVAK, 300.0f, 170.0f).max_hp = NAN;
    Building& b = add_bld((BuildingType)77, (Faction)-1, 8, 4, 2, 2);
    b.build = -1e30f;
    b.hp = NAN;
    // The size is at the limit of int, so multiplying it by the 32 pixels of a tile in int would
    // overflow.
    Building& huge = add_bld(BT_BASE, FACTION_TARNITE, -1, 0, INT_MAX, INT_MAX);
    huge.build = 0.5f;
    add_bld(BT_POWER, FACTION_TARNITE, 6, 6, 1, 1).build = NAN;
    Bullet& bl = g_->bullets[g_->bullet_count++];
    memset(&bl, 0, sizeof bl);
    bl.x = 320.0f;
    bl.y = 180.0f;
    bl.tx = NAN;
    bl.kind = BULLET_TRACER;
    Bullet& lob = g_->bullets[g_->bullet_count++];
    memset(&lob, 0, sizeof lob);
    lob.kind = BULLET_ROCKET;
    lob.arc = 1e30f;
    lob.prog = 0.9f;
    lob.ox = NAN;
    Particle& p = g_->particles[g_->particle_count++];
    memset(&p, 0, sizeof p);
    p.x = 320.0f;
    p.y = 180.0f;
    p.life = 1e30f;
    // 1e30 / 1e-30 is beyond the range of float, so the life fraction becomes infinite.
    p.max_life = 1e-30f;
    p.kind = PART_FIRE;
    std::vector<Wreck> store(MAX_WRECKS, Wreck{320.0f, 180.0f, INT_MAX, INT_MIN, NAN});
    g_->wrecks = store.data();
    g_->wreck_count = MAX_WRECKS;
    // The count is larger than the selection array, so the drawing code has to limit it before it
    // reads entries.
    g_->sel_count = MAX_SELECTION + 40;
    g_->scrap[FACTION_TARNITE] = INT_MIN;
    const Shot s = shoot();
    g_->wrecks = nullptr;
    EXPECT_TRUE(s.ok);
}

// ---------------------------------------------------------------- bars and gauges

// With nothing near the player's start at tile (0, 0) the camera sits at (0, 0):
// canvas pixels are world pixels.
class SnapBars : public SnapLayers {
protected:
    // Length of the run of colour c going right from (x, y).
    static int run(const Shot& s, int x, int y, Rgb c) {
        int n = 0;
        while (x + n < 640 && s.at(x + n, y) == c) n++;
        return n;
    }
};

// Health bars round to the nearest pixel: 41 * 0.5 = 20.5 fills 21 of a unit's 41,
// 64 * 0.93 = 59.52 fills 60 of a two-tile building's 64.
TEST_F(SnapBars, HealthBarsRoundToTheNearestPixel) {
    const struct {
        float hp;
        int fill;
    } unit_cases[] = {{50.0f, 21}, {30.0f, 12}, {60.0f, 25}};
    for (const auto& c : unit_cases) {
        SCOPED_TRACE(c.hp);
        g_->unit_count = 0;
        add_unit(UT_ROCKET, FACTION_TARNITE, 320.0f, 180.0f).hp = c.hp;
        const Shot s = shoot();
        // A unit's fill colour changes with its health, so the last filled pixel is only required
        // not to be background.
        EXPECT_NE(s.at(300 + c.fill - 1, 155), (Rgb{55, 48, 36}));
        EXPECT_EQ(s.at(300 + c.fill, 155), (Rgb{55, 48, 36}));
    }
    g_->unit_count = 0;
    const struct {
        float hp;
        int fill;
    } bld_cases[] = {{930.0f, 60}, {905.0f, 58}, {742.0f, 47}};
    for (const auto& c : bld_cases) {
        SCOPED_TRACE(c.hp);
        g_->bld_count = 0;
        add_bld(BT_REFINERY, FACTION_TARNITE, 10, 5, 2, 2).hp = c.hp;
        const Shot s = shoot();
        const Rgb fill = {55, 235, 40};
        EXPECT_EQ(run(s, 320, 155, fill), c.fill);
        EXPECT_EQ(s.at(320 + c.fill, 155), (Rgb{55, 48, 36}));
    }
}

// The scrap gauge is 179 pixels for a full store: (int)(s / 8000 * 179).
TEST_F(SnapBars, ScrapGaugeScaleIs179Pixels) {
    const Rgb fill = {230, 200, 70}, bg = {28, 26, 18};
    const struct {
        int scrap, w;
    } cases[] = {{8000, 179}, {4089, 91}, {7777, 174}, {3100, 69}, {400, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrap);
        g_->scrap[FACTION_TARNITE] = c.scrap;
        const Shot s = shoot();
        EXPECT_EQ(s.at(36 + c.w - 1, 10), fill);
        if (c.w < 179) {
            EXPECT_EQ(s.at(36 + c.w, 10), bg);
        } else {
            EXPECT_EQ(s.at(36 + c.w, 10), (Rgb{22, 26, 32})) << "the gauge ends at its frame";
        }
    }
}

// Supply exactly meeting demand is not a shortage: the bar stays green.
TEST_F(SnapBars, PowerGaugeIsGreenWhenSupplyMeetsDemand) {
    const Rgb red = {220, 70, 60}, green = {70, 210, 90};
    const struct {
        const char* what;
        int factories, turrets;
        Rgb c;
    } cases[] = {{"100 for 100", 2, 0, green}, {"100 for 90", 1, 2, green}, {"100 for 105", 1, 3, red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->bld_count = 0;
        add_bld(BT_POWER, FACTION_TARNITE, 100, 100, 1, 1);
        add_bld(BT_BASE, FACTION_TARNITE, 100, 90, 2, 2);  // 20
        for (int i = 0; i < c.factories; i++) add_bld(BT_WARFACTORY, FACTION_TARNITE, 100, 102, 2, 2);  // 40 each
        for (int i = 0; i < c.turrets; i++) add_bld(BT_TURRET, FACTION_TARNITE, 100, 104, 1, 1);        // 15 each
        const Shot s = shoot();
        // The gauge starts at x = 235, so its second pixel lies inside the fill in the three
        // cases, and the colour can be read without knowing the bar's length.
        EXPECT_EQ(s.at(236, 10), c.c);
    }
}

}  // namespace
