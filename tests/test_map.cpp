/*
 * Exercises the map module from the outside: generation, coordinate queries, fog, scrap and the
 * scars that deaths leave behind. Tests either draw a map from a seed or start from a blank one
 * and edit single tiles, then call one map function and read the tile and fog arrays directly. The
 * fog tests place a blank map's arrays inside a zeroed Game, so both structs point at the same
 * memory. Expected results are mostly worked out apart from the map code, by replaying the random
 * draws, counting the tiles of a disc or comparing against a snapshot taken beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "unit_fixture.h"

namespace {

struct BlankMap : FlatMap {
    // Keeps walkable in step with the terrain but leaves occupied and variant as they were, so a
    // test that needs those must write them itself. The scrap count is stored in one byte, so
    // values have to stay within 0 to 255.
    void set(int tx, int ty, TerrainType t, int scrap = 0) {
        Tile& tl = at(tx, ty);
        tl.terrain = (uint8_t)t;
        tl.walkable = (t == T_WATER || t == T_ROCK) ? 0 : 1;
        tl.scrap = (uint8_t)scrap;
    }
    // A copy of the tiles rather than a view, so it still holds the old state after the map has
    // been changed.
    std::vector<Tile> snapshot() const { return std::vector<Tile>(m.tiles, m.tiles + m.w * m.h); }
};

// Owns the arrays that map_init allocates and frees them at scope end. Pass it by reference: a
// member-wise copy would hold the same pointers and both destructors would free them.
struct GeneratedMap {
    // Must start zeroed, because map_init releases whatever arrays the struct already holds.
    GameMap m{};
    GeneratedMap(int style, uint64_t seed) {
        RNG r;
        rng_seed(&r, seed);
        // Set ahead of map_init, since generation reads the style from the map itself.
        m.style = style;
        m.spawn_x[0] = 77;  // generation never writes index 0
        m.spawn_y[0] = 77;
        map_init(&m, &r);
    }
    ~GeneratedMap() { map_free(&m); }
    const Tile& at(int tx, int ty) const { return m.tiles[ty * m.w + tx]; }
    int count(TerrainType t) const {
        int n = 0;
        for (int i = 0; i < m.w * m.h; i++) n += m.tiles[i].terrain == t;
        return n;
    }
};

// Going through uint32_t before widening leaves the upper 32 bits of the seed zero, so a mission
// seed with its top bit set is not sign-extended.
uint64_t mission_rng_seed(int id) { return (uint64_t)(uint32_t)(mission_get(id)->seed ^ 0x42524158u); }

// Compares whole Tile records, so a tile rewritten with its old contents does not count as
// changed. The snapshot must come from a map of the same size.
int tiles_changed(const std::vector<Tile>& before, const GameMap& m) {
    int n = 0;
    for (int i = 0; i < m.w * m.h; i++) n += memcmp(&before[i], &m.tiles[i], sizeof(Tile)) != 0;
    return n;
}

// The sizes are compared first; the short circuit keeps memcmp from running over the end of a
// smaller tile array.
bool same_tiles(const GameMap& a, const GameMap& b) {
    return a.w == b.w && a.h == b.h && memcmp(a.tiles, b.tiles, sizeof(Tile) * a.w * a.h) == 0;
}

// These values also serve as indexes into the four-element totals of
// StyleFeatureCountsOverManySeeds, so they must stay within 0 to 3.
const int kStyles[] = {MAP_STYLE_STANDARD, MAP_STYLE_OVERGROWN, MAP_STYLE_LAKES, MAP_STYLE_FORTIFIED};

}  // namespace

// ---------------------------------------------------------------- generation

TEST(MapGen, SameSeedAndStyleGiveTheSameMap) {
    for (int style : kStyles) {
        // Two separate objects, each with its own RNG, so any state carried over from one
        // generation to the next would show as a difference.
        GeneratedMap a(style, 0xC0FFEE), b(style, 0xC0FFEE);
        ASSERT_EQ(a.m.w, 128);
        ASSERT_EQ(a.m.h, 128);
        EXPECT_TRUE(same_tiles(a.m, b.m)) << "style " << style;
        EXPECT_EQ(a.m.scrap_fields, b.m.scrap_fields);
        EXPECT_EQ(0, memcmp(a.m.spawn_x, b.m.spawn_x, sizeof a.m.spawn_x));
        EXPECT_EQ(0, memcmp(a.m.spawn_y, b.m.spawn_y, sizeof a.m.spawn_y));
        // This seed differs from the first only in its lowest bit, which shows that even that bit
        // reaches the generator.
        GeneratedMap other(style, 0xC0FFEF);
        EXPECT_FALSE(same_tiles(a.m, other.m)) << "a different seed must give another map";
    }
}

TEST(MapGen, StylesDifferAndUnknownStylesAreStandard) {
    // All maps here share seed 99, so a difference in tiles can come only from the style.
    GeneratedMap std0(MAP_STYLE_STANDARD, 99), s7(7, 99), sneg(-1, 99);
    EXPECT_TRUE(same_tiles(std0.m, s7.m));
    EXPECT_TRUE(same_tiles(std0.m, sneg.m));
    for (int style : {MAP_STYLE_OVERGROWN, MAP_STYLE_LAKES, MAP_STYLE_FORTIFIED}) {
        GeneratedMap o(style, 99);
        EXPECT_FALSE(same_tiles(std0.m, o.m)) << "style " << style;
    }
}

TEST(MapGen, RegenerationReplacesArraysAndFog) {
    GeneratedMap a(MAP_STYLE_STANDARD, 5);
    // Marks one fog tile so that the later check can tell a fresh fog array from one carried over.
    a.m.fog[100] = FOG_VISIBLE;
    RNG r;
    rng_seed(&r, 5);
    map_init(&a.m, &r);  // releases the old arrays (the leak checker watches)
    GeneratedMap b(MAP_STYLE_STANDARD, 5);
    EXPECT_TRUE(same_tiles(a.m, b.m));
    for (int i = 0; i < 128 * 128; i++) ASSERT_EQ(a.m.fog[i], FOG_UNSEEN);
    // Both pointers must be null after the free, because the destructor of a will call map_free
    // once more when the test ends.
    map_free(&a.m);
    EXPECT_EQ(a.m.tiles, nullptr);
    EXPECT_EQ(a.m.fog, nullptr);
    map_free(&a.m);  // safe twice
}

// The first 16,384 draws are the tile variants, row by row; the next ones
// place the first rubble blob, one 0.7 test per disc tile.
TEST(MapGen, DrawOrderOfVariantsAndFirstRubbleBlob) {
    const uint64_t seed = 1234567;
    GeneratedMap g(MAP_STYLE_STANDARD, seed);
    // A second RNG with the same seed replays the generator's draws. One extra or missing draw in
    // map_init would put every later comparison out of step.
    RNG r;
    rng_seed(&r, seed);
    for (int ty = 0; ty < 128; ty++)
        for (int tx = 0; tx < 128; tx++) ASSERT_EQ(g.at(tx, ty).variant, rng_range(&r, 0, 7)) << tx << "," << ty;
    // The declarators are evaluated from left to right, so the draws come as column, row, radius.
    // Reordering them would give another blob.
    int cx = rng_range(&r, 4, 123), cy = rng_range(&r, 4, 123), rad = rng_range(&r, 3, 9);
    int hits = 0, misses = 0;
    for (int ty = cy - rad; ty <= cy + rad; ty++)
        for (int tx = cx - rad; tx <= cx + rad; tx++) {
            // Tiles off the map use up no draw, so they must be skipped before rng_f32. With cx =
            // 4 and rad = 9 the columns start at -5, and five of them are passed over in each row.
            if (tx < 0 || ty < 0 || tx > 127 || ty > 127) continue;
            // Corners of the square outside the disc take no draw either. With rad = 3, the offset
            // (3, 1) gives 10 > 9 and is skipped, while (2, 2) gives 8 and is tested.
            if ((tx - cx) * (tx - cx) + (ty - cy) * (ty - cy) > rad * rad) continue;
            // Drawn before the start-square check on purpose: the generator used up a draw for
            // those tiles too, and skipping it would shift all that follow.
            bool rubble = rng_f32(&r) < 0.7f;
            // Later phases only ever paint over wasteland, never back to it,
            // except inside the cleared start squares.
            bool in_start = (std::abs(tx - 10) <= 8 && (std::abs(ty - 118) <= 8 || std::abs(ty - 10) <= 8)) ||
                            (std::abs(tx - 118) <= 8 && std::abs(ty - 10) <= 8);
            if (in_start) continue;
            if (rubble) {
                EXPECT_NE(g.at(tx, ty).terrain, T_WASTELAND) << tx << "," << ty;
                hits++;
            } else {
                // Misses are only counted, not checked, because a later phase may have painted
                // something else on the tile.
                misses++;
            }
        }
    // Both counters must be above zero, or the replay could pass without having compared anything
    // useful.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

// Fault mended: the third start (10, 10) used to be left as generated and lay
// in rock on missions 1 and 4 and beside a lake on mission 9, leaving the
// faction placed there without a home.
TEST(MapGen, EveryMissionHasAllThreeStartsCleared) {
    ASSERT_EQ(mission_count(), 13);
    for (int id = 0; id < 13; id++) {
        const MissionDef* md = mission_get(id);
        GeneratedMap g(md->style, mission_rng_seed(id));
        // Index 0 still holds the marker written by the GeneratedMap constructor, so the starts
        // occupy indexes 1 to 3.
        EXPECT_EQ(g.m.spawn_x[0], 77);
        EXPECT_EQ(g.m.spawn_y[0], 77);
        const int sx[] = {10, 118, 10}, sy[] = {118, 10, 10};
        for (int s = 0; s < 3; s++) {
            EXPECT_EQ(g.m.spawn_x[s + 1], sx[s]);
            EXPECT_EQ(g.m.spawn_y[s + 1], sy[s]);
            // Covers a square of 17 by 17 tiles around the start. For a centre of 10 that is 2 to
            // 18 and for 118 it is 110 to 126, so the lookups stay on the map.
            for (int dy = -8; dy <= 8; dy++)
                for (int dx = -8; dx <= 8; dx++) {
                    const Tile& t = g.at(sx[s] + dx, sy[s] + dy);
                    ASSERT_EQ(t.terrain, T_WASTELAND) << "mission " << id << " start " << s + 1;
                    ASSERT_EQ(t.walkable, 1);
                    ASSERT_EQ(t.occupied, 0);
                }
        }
    }
}

// One fixture map per style, from the campaign's own missions: each shows
// the features its style promises and the walkability rule of generation.
TEST(MapGen, StyleFixturesShowTheirFeatures) {
    struct Case {
        int mission;
        int style;
    } cases[] = {{0, MAP_STYLE_STANDARD}, {1, MAP_STYLE_OVERGROWN}, {2, MAP_STYLE_LAKES}, {3, MAP_STYLE_FORTIFIED}};
    for (const Case& c : cases) {
        // Ties the table to the campaign data: if a mission's style changes, the test stops here
        // instead of failing on missing features further down.
        ASSERT_EQ(mission_get(c.mission)->style, c.style);
        GeneratedMap g(c.style, mission_rng_seed(c.mission));
        SCOPED_TRACE(c.mission);
        for (TerrainType t : {T_RUBBLE, T_ROAD, T_GRASS, T_WATER, T_ROCK, T_SCRAP}) EXPECT_GT(g.count(t), 0) << t;
        for (int i = 0; i < 128 * 128; i++) {
            const Tile& t = g.m.tiles[i];
            ASSERT_LT(t.terrain, T_COUNT);
            ASSERT_LT(t.variant, 8);
            ASSERT_EQ(t.occupied, 0);
            // Generation places no occupied tiles, so walkable depends on the terrain alone at
            // this point.
            ASSERT_EQ(t.walkable, (t.terrain == T_WATER || t.terrain == T_ROCK) ? 0 : 1);
            if (t.terrain == T_SCRAP) {
                ASSERT_EQ(t.scrap, 255);
            }
        }
        EXPECT_GE(g.m.scrap_fields, 22);
        for (int ty = 0; ty < 128; ty++)
            for (int tx = 0; tx < 128; tx++)
                if (g.at(tx, ty).terrain == T_SCRAP) {
                    // Scrap discs are centred at least 20 tiles from starts 1 and 2, radius at most 4.
                    EXPECT_GE((tx - 10) * (tx - 10) + (ty - 118) * (ty - 118), 16 * 16);
                    // A centre 20 tiles away less a radius of 4 leaves at least 16 tiles.
                    // Comparing squares, 16 * 16 = 256, avoids a square root.
                    EXPECT_GE((tx - 118) * (tx - 118) + (ty - 10) * (ty - 10), 16 * 16);
                }
    }
}

// Over many seeds the feature counts of each style show: more lakes on the
// lake maps, more grass on the overgrown ones, more rubble on fortified ones.
TEST(MapGen, StyleFeatureCountsOverManySeeds) {
    // Totals are indexed by the style value itself. Single maps may break the ordering, so only
    // sums over the 24 seeds 1000 to 1023 are compared.
    double water[4] = {}, grass[4] = {}, rubble[4] = {};
    const int seeds = 24;
    for (int style : kStyles)
        for (int s = 0; s < seeds; s++) {
            GeneratedMap g(style, 1000 + s);
            water[style] += g.count(T_WATER);
            grass[style] += g.count(T_GRASS);
            rubble[style] += g.count(T_RUBBLE);
            EXPECT_GE(g.m.scrap_fields, 22);
        }
    // The lake counts must be apart by a factor of 1.5, while grass and rubble further down need
    // only be in the right order.
    EXPECT_GT(water[MAP_STYLE_LAKES], 1.5 * water[MAP_STYLE_STANDARD]);
    EXPECT_GT(water[MAP_STYLE_STANDARD], 1.5 * water[MAP_STYLE_OVERGROWN]);
    EXPECT_GT(grass[MAP_STYLE_OVERGROWN], grass[MAP_STYLE_STANDARD]);
    EXPECT_GT(grass[MAP_STYLE_STANDARD], grass[MAP_STYLE_FORTIFIED]);
    EXPECT_GT(rubble[MAP_STYLE_FORTIFIED], rubble[MAP_STYLE_STANDARD]);
    EXPECT_GT(rubble[MAP_STYLE_STANDARD], rubble[MAP_STYLE_OVERGROWN]);
}

// ---------------------------------------------------------------- queries and conversions

TEST(MapQuery, WorldToTileTruncatesTowardZero) {
    // World units are divided by 32 and the fraction dropped: -10 / 32 = -0.31 gives tile 0, -40 /
    // 32 = -1.25 gives -1. Points less than one tile to the left of or above the map therefore
    // count as tile 0, and 4096 gives 128, the first tile past the far edge.
    struct Case {
        float wx, wy;
        int tx, ty;
    } cases[] = {
        {-10.0f, 5.0f, 0, 0}, {-40.0f, 31.9f, -1, 0}, {32.0f, 63.99f, 1, 1}, {4095.9f, 4096.0f, 127, 128},
        {16.0f, 16.0f, 0, 0}, {-64.0f, -31.0f, -2, 0},
    };
    for (const Case& c : cases) {
        // Values that no case expects, so an output left unwritten is noticed.
        int tx = 999, ty = 999;
        map_world_to_tile(c.wx, c.wy, &tx, &ty);
        EXPECT_EQ(tx, c.tx) << c.wx;
        EXPECT_EQ(ty, c.ty) << c.wy;
    }
    float wx, wy;
    // The result is the middle of the tile, tile * 32 + 16: 127 gives 4080 and 3 gives 112.
    // Converting back yields the same tile.
    map_tile_to_world(0, 0, &wx, &wy);
    EXPECT_EQ(wx, 16.0f);
    EXPECT_EQ(wy, 16.0f);
    map_tile_to_world(127, 3, &wx, &wy);
    EXPECT_EQ(wx, 4080.0f);
    EXPECT_EQ(wy, 112.0f);
}

// Fault mended: a point that is not finite, or too far out for an int, used
// to be converted with undefined behaviour; it now lands off the map.
TEST(MapQuery, NonFiniteAndHugePointsLandOffTheMap) {
    BlankMap b;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last two are finite, but 3e11 / 32 is about 9.4e9, well past the largest int of about
    // 2.1e9.
    const float bad[] = {nan, inf, -inf, 1e30f, -1e30f, 3e11f, -3e11f};
    for (float v : bad) {
        // Puts the bad value in y first and then in x, with 100 (tile 3) in the other, so one bad
        // coordinate has to be enough to miss the map.
        for (int which = 0; which < 2; which++) {
            // Starts on a valid tile, so a conversion that left the outputs alone would fail the
            // bounds check.
            int tx = 5, ty = 5;
            float wx = which ? v : 100.0f, wy = which ? 100.0f : v;
            map_world_to_tile(wx, wy, &tx, &ty);
            EXPECT_FALSE(map_in_bounds(&b.m, tx, ty)) << v;
            EXPECT_EQ(map_tile(&b.m, tx, ty), nullptr);
            EXPECT_EQ(map_walkable(&b.m, tx, ty), 0);
        }
    }
}

TEST(MapQuery, BoundsTileAndWalkable) {
    BlankMap b;
    EXPECT_EQ(map_tile(&b.m, 128, 0), nullptr);
    EXPECT_EQ(map_tile(&b.m, 0, 128), nullptr);
    EXPECT_EQ(map_tile(&b.m, -1, 0), nullptr);
    EXPECT_EQ(map_tile(&b.m, 0, -1), nullptr);
    EXPECT_EQ(map_tile(&b.m, 127, 127), &b.at(127, 127));
    EXPECT_EQ(map_in_bounds(&b.m, 127, 127), 1);
    EXPECT_EQ(map_in_bounds(&b.m, 128, 127), 0);

    b.set(3, 3, T_GRASS);
    // The grass tile keeps walkable = 1, so the 0 expected from map_walkable can come only from
    // the occupied flag.
    b.at(3, 3).occupied = 1;
    b.set(4, 3, T_ROAD);
    b.set(5, 3, T_WATER);
    b.set(6, 3, T_ROCK);
    EXPECT_EQ(map_walkable(&b.m, 3, 3), 0);
    EXPECT_EQ(map_walkable(&b.m, 4, 3), 1);
    EXPECT_EQ(map_walkable(&b.m, 5, 3), 0);
    EXPECT_EQ(map_walkable(&b.m, 6, 3), 0);
    EXPECT_EQ(map_walkable(&b.m, -1, 3), 0);
    EXPECT_EQ(map_walkable(&b.m, 128, 3), 0);
}

// ---------------------------------------------------------------- fog

namespace {

// The Game borrows the BlankMap's arrays: the constructor copies the GameMap struct with its
// pointers. The destructor body runs before either member is destroyed and blanks the Game's copy,
// leaving one owner.
struct FogGame {
    std::unique_ptr<Game> g{new Game};
    BlankMap b;
    FogGame() {
        // Zeroing gives counts of 0 and records with dead = 0, so the helpers need to fill in only
        // the fields that matter to fog.
        memset(g.get(), 0, sizeof(Game));
        g->map = b.m;
    }
    ~FogGame() { g->map = GameMap{}; }  // the BlankMap releases the arrays
    uint8_t fog(int tx, int ty) { return g->map.fog[ty * 128 + tx]; }
    // Appends a live unit and returns a reference into the Game's own array, so a test can go on
    // changing the record, for example by setting dead. Needs unit_count below MAX_UNITS.
    Unit& unit(Faction f, float x, float y, float sight) {
        Unit& u = g->units[g->unit_count++];
        u.faction = f;
        u.x = x;
        u.y = y;
        u.sight = sight;
        return u;
    }
    // Same pattern as unit(), with the position and footprint given in tiles rather than world
    // units.
    Building& bld(Faction f, int tx, int ty, int w, int h) {
        Building& bl = g->buildings[g->bld_count++];
        bl.faction = f;
        bl.tx = tx;
        bl.ty = ty;
        bl.w = w;
        bl.h = h;
        return bl;
    }
    int visible_count() {
        int n = 0;
        for (int i = 0; i < 128 * 128; i++) n += g->map.fog[i] == FOG_VISIBLE;
        return n;
    }
};

// Counts the tiles whose offset satisfies x * x + y * y <= r * r. A radius of 1 gives 5 tiles, 2
// gives 13 and 4 gives 49. It matches visible_count only while the whole disc lies on the map.
int disc_area(int r) {
    int n = 0;
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++) n += x * x + y * y <= r * r;
    return n;
}

}  // namespace

TEST(MapFog, UnitSightRadius) {
    // The cases follow the truncated sight / 32 plus 1, with a least radius of 4: 200 / 32 = 6.25
    // gives 7, and 127.9 gives 4 where 128 gives 5. Small, zero and negative sights are raised to
    // 4.
    struct Case {
        float sight;
        int radius;
    } cases[] = {{100.0f, 4}, {200.0f, 7}, {0.0f, 4}, {50.0f, 4}, {127.9f, 4}, {128.0f, 5}, {-500.0f, 4}};
    for (const Case& c : cases) {
        FogGame fg;
        fg.unit(FACTION_TARNITE, 50 * 32 + 16, 50 * 32 + 16, c.sight);
        map_update_fog(fg.g.get(), FACTION_TARNITE);
        EXPECT_EQ(fg.visible_count(), disc_area(c.radius)) << c.sight;
        EXPECT_EQ(fg.fog(50 + c.radius, 50), FOG_VISIBLE);
        EXPECT_EQ(fg.fog(50 + c.radius + 1, 50), FOG_UNSEEN);
        EXPECT_EQ(fg.fog(50, 50 - c.radius), FOG_VISIBLE);
    }
}

TEST(MapFog, AgingAndWhoSees) {
    FogGame fg;
    // Tiles in row 0 lie far from every unit placed below, so ageing alone decides them: seen
    // stays seen, visible drops to seen and unseen stays unseen.
    fg.g->map.fog[0] = FOG_SEEN;
    fg.g->map.fog[1] = FOG_VISIBLE;
    fg.unit(FACTION_GORVAK, 100 * 32, 100 * 32, 100);              // other faction
    fg.unit(FACTION_TARNITE, 20 * 32, 100 * 32, 100).dead = 1;    // dead
    // Only two units have been added, so slot 5 holds a live record of the right faction that the
    // count excludes.
    fg.g->units[5].faction = FACTION_TARNITE;                     // beyond unit_count
    fg.g->units[5].x = 60 * 32;
    fg.g->units[5].y = 60 * 32;
    fg.bld(FACTION_GORVAK, 10, 60, 2, 2);
    map_update_fog(fg.g.get(), FACTION_TARNITE);
    EXPECT_EQ(fg.fog(0, 0), FOG_SEEN);
    EXPECT_EQ(fg.fog(1, 0), FOG_SEEN);
    EXPECT_EQ(fg.fog(2, 0), FOG_UNSEEN);
    EXPECT_EQ(fg.visible_count(), 0);

    // A live unit: visible this step, seen the next once it has gone.
    Unit& u = fg.unit(FACTION_TARNITE, 30 * 32, 30 * 32, 100);
    map_update_fog(fg.g.get(), FACTION_TARNITE);
    EXPECT_EQ(fg.fog(30, 30), FOG_VISIBLE);
    // The reference still points at the Game's record, so this death is what the next fog update
    // reads.
    u.dead = 1;
    map_update_fog(fg.g.get(), FACTION_TARNITE);
    EXPECT_EQ(fg.fog(30, 30), FOG_SEEN);
    EXPECT_EQ(fg.visible_count(), 0);
}

TEST(MapFog, BuildingsSeeByTheirWidth) {
    // The radius is the width plus 8 and the height plays no part: 3 by 2 sees 11 tiles, 1 by 3
    // sees 9. The centre is the corner plus half of each side, rounded down, so 40 + 3 / 2 = 41.
    struct Case {
        int w, h, radius, cx, cy;
    } cases[] = {{2, 2, 10, 41, 41}, {1, 1, 9, 40, 40}, {3, 2, 11, 41, 41}, {1, 3, 9, 40, 41}};
    for (const Case& c : cases) {
        FogGame fg;
        Building& bl = fg.bld(FACTION_TARNITE, 40, 40, c.w, c.h);
        bl.build = 0.0f;  // still under construction: sees all the same
        map_update_fog(fg.g.get(), FACTION_TARNITE);
        EXPECT_EQ(fg.visible_count(), disc_area(c.radius)) << c.w << "x" << c.h;
        EXPECT_EQ(fg.fog(c.cx - c.radius, c.cy), FOG_VISIBLE);
        EXPECT_EQ(fg.fog(c.cx, c.cy + c.radius), FOG_VISIBLE);
        EXPECT_EQ(fg.fog(c.cx, c.cy + c.radius + 1), FOG_UNSEEN);
    }
}

TEST(MapFog, DiscsAreClippedAtTheEdges) {
    FogGame fg;
    fg.unit(FACTION_TARNITE, -40.0f, 31.9f, 100);  // tile (-1, 0), off the map, still sees its edge
    map_update_fog(fg.g.get(), FACTION_TARNITE);
    EXPECT_EQ(fg.fog(0, 0), FOG_VISIBLE);
    EXPECT_EQ(fg.fog(3, 0), FOG_VISIBLE);
    EXPECT_EQ(fg.fog(4, 0), FOG_UNSEEN);
    // Measured from tile (-1, 0) with radius 4: (0, 3) gives 1 + 9 = 10 <= 16 and is seen, while
    // (0, 4) gives 1 + 16 = 17 and is not.
    EXPECT_EQ(fg.fog(0, 3), FOG_VISIBLE);
    EXPECT_EQ(fg.fog(0, 4), FOG_UNSEEN);
    FogGame corner;
    corner.unit(FACTION_TARNITE, 127 * 32 + 31.0f, 127 * 32 + 31.0f, 100);
    map_update_fog(corner.g.get(), FACTION_TARNITE);
    EXPECT_EQ(corner.fog(127, 123), FOG_VISIBLE);
    EXPECT_EQ(corner.fog(123, 127), FOG_VISIBLE);
    EXPECT_EQ(corner.fog(122, 127), FOG_UNSEEN);
}

// Fault mended: corrupt records (non-finite positions or sight, counts past
// the arrays, odd factions, absurd footprints) never index out of bounds.
TEST(MapFog, CorruptRecordsStayInBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Records and viewer share the faction value, so even an odd one matches its own units and the
    // position checks are really reached.
    for (Faction f : {(Faction)0, (Faction)4, (Faction)-3, (Faction)99, FACTION_TARNITE}) {
        FogGame fg;
        fg.unit(f, nan, 100, 100);
        fg.unit(f, 100, inf, 100);
        fg.unit(f, 1e30f, -1e30f, 100);
        fg.unit(f, 70 * 32, 70 * 32, nan);
        fg.bld(f, 2000000000, 2000000000, 2000000000, 5);
        fg.bld(f, -2147483647, 5, -2147483647, -5);
        // Has to run before the counts are inflated, as it starts from the true count. The zeroed
        // records would otherwise be live, and for faction 0 they would match and see from tile
        // (0, 0).
        for (int i = fg.g->unit_count; i < MAX_UNITS; i++) fg.g->units[i].dead = 1;
        for (int i = fg.g->bld_count; i < MAX_BUILDINGS; i++) fg.g->buildings[i].dead = 1;
        fg.g->unit_count = MAX_UNITS + 500;
        fg.g->bld_count = MAX_BUILDINGS + 500;
        map_update_fog(fg.g.get(), f);
        // Only the unit with a real position and a NaN sight sees, with the least radius.
        EXPECT_EQ(fg.fog(70, 70), FOG_VISIBLE);
        EXPECT_EQ(fg.visible_count(), disc_area(4)) << (int)f;
    }
    FogGame fg;
    fg.unit(FACTION_TARNITE, 5 * 32, 5 * 32, inf);
    map_update_fog(fg.g.get(), FACTION_TARNITE);
    // Infinite sight lights the whole map, which also prepares the next step: with negative counts
    // nobody sees, so all of these tiles must age.
    EXPECT_EQ(fg.visible_count(), 128 * 128);
    fg.g->unit_count = -4;
    fg.g->bld_count = -4;
    map_update_fog(fg.g.get(), FACTION_TARNITE);
    EXPECT_EQ(fg.visible_count(), 0);
}

// ---------------------------------------------------------------- scrap

TEST(MapScrap, NearestMeasuresToTheCorner) {
    BlankMap b;
    // From (159, 159) the corner (128, 128) is 31 away on each axis and (160, 160) only 1, so (5,
    // 5) wins. Measured to the centres, 15 against 17, (4, 4) would win. The point handed back is
    // still the centre, 5 * 32 + 16 = 176.
    b.set(4, 4, T_SCRAP, 10);
    b.set(5, 5, T_SCRAP, 10);
    float ox = 0, oy = 0;
    ASSERT_EQ(map_find_nearest_scrap(&b.m, 159, 159, &ox, &oy), 1);
    EXPECT_EQ(ox, 176.0f);
    EXPECT_EQ(oy, 176.0f);
}

TEST(MapScrap, NearestTiesGoToTheSmallerRowThenColumn) {
    BlankMap b;
    b.set(1, 2, T_SCRAP, 10);  // corner (32, 64)
    b.set(2, 1, T_SCRAP, 10);  // corner (64, 32), same distance from (48, 48)
    float ox = 0, oy = 0;
    // Both corners have the squared distance 16 * 16 + 16 * 16 = 512. Row 1 comes before row 2, so
    // tile (2, 1) is chosen and its centre (80, 48) returned.
    ASSERT_EQ(map_find_nearest_scrap(&b.m, 48, 48, &ox, &oy), 1);
    EXPECT_EQ(ox, 80.0f);
    EXPECT_EQ(oy, 48.0f);
    b.set(1, 2, T_WASTELAND);
    b.set(0, 1, T_SCRAP, 10);  // corner (0, 32): same row as (2, 1), same distance from (32, 40)
    // Both squared distances are 32 * 32 + 8 * 8 = 1088 and the row is the same, so column 0 beats
    // column 2.
    ASSERT_EQ(map_find_nearest_scrap(&b.m, 32, 40, &ox, &oy), 1);
    EXPECT_EQ(ox, 16.0f);
    EXPECT_EQ(oy, 48.0f);
}

TEST(MapScrap, NearestSkipsSpentAndNonScrapAndReportsNone) {
    BlankMap b;
    b.set(10, 10, T_SCRAP, 0);      // spent
    b.set(11, 10, T_RUBBLE, 200);   // scrap count on a non-scrap tile means nothing
    // Markers that must survive a failed search, since the outputs are written only when scrap is
    // found. The search point is the corner of the spent tile, which would win at distance 0 if it
    // counted.
    float ox = -7, oy = -7;
    EXPECT_EQ(map_find_nearest_scrap(&b.m, 320, 320, &ox, &oy), 0);
    EXPECT_EQ(ox, -7.0f);
    EXPECT_EQ(oy, -7.0f);
    b.set(100, 100, T_SCRAP, 1);
    EXPECT_EQ(map_find_nearest_scrap(&b.m, 320, 320, &ox, &oy), 1);
    EXPECT_EQ(ox, 3216.0f);
    EXPECT_EQ(oy, 3216.0f);
}

// Fault mended: scrap under a building can never be reached, so a harvester
// sent to it re-planned for ever; such tiles are no longer offered.
TEST(MapScrap, NearestSkipsScrapUnderABuilding) {
    BlankMap b;
    b.set(5, 5, T_SCRAP, 50);
    b.at(5, 5).occupied = 1;
    b.set(40, 40, T_SCRAP, 50);
    float ox = 0, oy = 0;
    ASSERT_EQ(map_find_nearest_scrap(&b.m, 160, 160, &ox, &oy), 1);
    EXPECT_EQ(ox, 40 * 32 + 16.0f);
    EXPECT_EQ(oy, 40 * 32 + 16.0f);
    b.at(40, 40).occupied = 1;
    EXPECT_EQ(map_find_nearest_scrap(&b.m, 160, 160, &ox, &oy), 0);
    // Clearing the flag makes the tile available again at once; the search depends on the current
    // tile state.
    b.at(5, 5).occupied = 0;
    ASSERT_EQ(map_find_nearest_scrap(&b.m, 160, 160, &ox, &oy), 1);
    EXPECT_EQ(ox, 176.0f);
}

TEST(MapScrap, Depletion) {
    // A tile turns to rubble once the amount covers what is left: 5 - 4 leaves 1, while 3 - 4
    // stops at 0 instead of wrapping in the byte. Taking 0 from an empty scrap tile also converts
    // it, and a negative amount changes nothing.
    struct Case {
        TerrainType terrain;
        int scrap, amount;
        TerrainType want_terrain;
        int want_scrap;
    } cases[] = {
        {T_SCRAP, 5, 4, T_SCRAP, 1},   {T_SCRAP, 3, 4, T_RUBBLE, 0}, {T_SCRAP, 4, 4, T_RUBBLE, 0},
        {T_SCRAP, 255, 0, T_SCRAP, 255}, {T_SCRAP, 0, 0, T_RUBBLE, 0}, {T_GRASS, 9, 4, T_GRASS, 9},
        {T_SCRAP, 9, -4, T_SCRAP, 9},
    };
    for (const Case& c : cases) {
        BlankMap b;
        b.set(7, 7, c.terrain, c.scrap);
        map_deplete_scrap(&b.m, 7, 7, c.amount);
        EXPECT_EQ(b.at(7, 7).terrain, c.want_terrain) << c.scrap << "-" << c.amount;
        EXPECT_EQ(b.at(7, 7).scrap, c.want_scrap);
        EXPECT_EQ(b.at(7, 7).walkable, 1);
    }
    BlankMap b;
    auto before = b.snapshot();
    map_deplete_scrap(&b.m, -1, 0, 4);
    map_deplete_scrap(&b.m, 0, 128, 4);
    EXPECT_EQ(tiles_changed(before, b.m), 0);
    // The size is valid but the tile pointer is null, so (1, 1) passes a bounds check on width and
    // height and only a test of the pointer can stop the access.
    GameMap empty{};
    empty.w = 128;
    empty.h = 128;
    map_deplete_scrap(&empty, 1, 1, 4);  // no tile array: nothing to do
    map_scar_rubble(&empty, 1, 1);
    map_scar_scrap_fleck(&empty, 1, 1, 0);
    map_scar_unit_death(&empty, UT_TANK, 100, 100);
    map_scar_bld_death(&empty, 1, 1, 2, 2);
}

// ---------------------------------------------------------------- scars

TEST(MapScar, TileStamps) {
    // Both stamps take on wasteland, rubble and grass and leave road, water and rock alone. Scrap
    // with something left refuses both, while spent scrap accepts a new fleck but no rubble.
    struct Case {
        TerrainType terrain;
        int scrap;
        bool rubble_takes;
        bool fleck_takes;
    } cases[] = {
        {T_WASTELAND, 0, true, true}, {T_RUBBLE, 0, true, true},  {T_GRASS, 0, true, true},
        {T_ROAD, 0, false, false},    {T_WATER, 0, false, false}, {T_ROCK, 0, false, false},
        {T_SCRAP, 30, false, false},  {T_SCRAP, 0, false, true},
    };
    for (const Case& c : cases) {
        for (int stamp = 0; stamp < 2; stamp++) {
            BlankMap b;
            b.set(9, 9, c.terrain, c.scrap);
            // Written after set(), which does not touch these fields. A stamp must carry both over
            // unchanged, as checked at the end of the loop.
            b.at(9, 9).variant = 6;
            b.at(9, 9).occupied = 1;
            Tile before = b.at(9, 9);
            if (stamp == 0) map_scar_rubble(&b.m, 9, 9);
            else map_scar_scrap_fleck(&b.m, 9, 9, 77);
            const Tile& t = b.at(9, 9);
            bool takes = stamp == 0 ? c.rubble_takes : c.fleck_takes;
            SCOPED_TRACE(testing::Message() << "terrain " << c.terrain << " stamp " << stamp);
            if (!takes) {
                EXPECT_EQ(0, memcmp(&before, &t, sizeof(Tile)));
                continue;
            }
            EXPECT_EQ(t.terrain, stamp == 0 ? T_RUBBLE : T_SCRAP);
            EXPECT_EQ(t.scrap, stamp == 0 ? 0 : 77);
            EXPECT_EQ(t.walkable, 1);
            EXPECT_EQ(t.variant, 6);
            EXPECT_EQ(t.occupied, 1);
        }
    }
    BlankMap b;
    b.set(9, 9, T_RUBBLE);
    // An amount of 0 stands for the default of 40.
    map_scar_scrap_fleck(&b.m, 9, 9, 0);
    EXPECT_EQ(b.at(9, 9).scrap, 40);
    map_scar_rubble(&b.m, 128, 0);
    map_scar_scrap_fleck(&b.m, -1, 5, 3);
}

TEST(MapScar, UnitDeaths) {
    // Expected tiles for a death on tile (50, 50). Foot units and the unknown type 77 leave one
    // rubble tile, light vehicles three and a fleck, heavy ones six and two flecks. The light
    // fleck holds ((50 + 50) AND 31) + 35 = 4 + 35 = 39.
    struct Case {
        UnitType type;
        std::vector<std::pair<int, int>> rubble;
        std::vector<std::tuple<int, int, int>> scrap;
    } cases[] = {
        {UT_INFANTRY, {{50, 50}}, {}},
        {UT_MEDIC, {{50, 50}}, {}},
        {(UnitType)77, {{50, 50}}, {}},
        {UT_TANK, {{50, 50}, {51, 50}, {49, 50}, {50, 51}, {50, 49}, {51, 51}}, {{51, 49, 71}, {49, 51, 40}}},
        {UT_HARVESTER, {{50, 50}, {51, 50}, {49, 50}, {50, 51}, {50, 49}, {51, 51}}, {{51, 49, 71}, {49, 51, 40}}},
        {UT_BUGGY, {{50, 50}, {51, 50}, {49, 50}}, {{50, 51, 39}}},
        {UT_ROCKET, {{50, 50}, {51, 50}, {49, 50}}, {{50, 51, 39}}},
    };
    for (const Case& c : cases) {
        BlankMap b;
        auto before = b.snapshot();
        map_scar_unit_death(&b.m, c.type, 50 * 32 + 5.5f, 50 * 32 + 31.0f);
        SCOPED_TRACE(c.type);
        for (auto [x, y] : c.rubble) EXPECT_EQ(b.at(x, y).terrain, T_RUBBLE) << x << "," << y;
        for (auto [x, y, s] : c.scrap) {
            EXPECT_EQ(b.at(x, y).terrain, T_SCRAP) << x << "," << y;
            EXPECT_EQ(b.at(x, y).scrap, s);
        }
        // The listed tiles are distinct and all differ from the blank map, so an equal count
        // proves that nothing outside the list was touched.
        EXPECT_EQ(tiles_changed(before, b.m), (int)(c.rubble.size() + c.scrap.size()));
    }
}

TEST(MapScar, LightFleckCanFallOnTheCentre) {
    // cx AND 3 = 2 and cy AND 3 = 0: the offset is (NX[2], NY[0]) = (0, 0).
    BlankMap b;
    map_scar_unit_death(&b.m, UT_JEEP, 50 * 32 + 16, 48 * 32 + 16);
    EXPECT_EQ(b.at(50, 48).terrain, T_SCRAP);
    // 98 AND 31 is 2, so the fleck holds 37. The centre ends as scrap even though a light vehicle
    // normally leaves rubble there.
    EXPECT_EQ(b.at(50, 48).scrap, ((50 + 48) & 31) + 35);
}

TEST(MapScar, UnitDeathAtImpossiblePointsChangesNothing) {
    BlankMap b;
    auto before = b.snapshot();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    map_scar_unit_death(&b.m, UT_TANK, nan, 10);
    map_scar_unit_death(&b.m, UT_TANK, 10, inf);
    map_scar_unit_death(&b.m, UT_BUGGY, -inf, 1e30f);
    map_scar_unit_death(&b.m, UT_TANK, 3e12f, 3e12f);
    // Tiles near the ends of the int range: the fleck sums and cx - 1 must not overflow.
    map_scar_unit_death(&b.m, UT_TANK, 6.8e10f, 6.8e10f);
    map_scar_unit_death(&b.m, UT_BUGGY, 6.8e10f, -6.8e10f);
    // Divided by 32 this is exactly -2147483648, the smallest int, so the conversion is valid and
    // the tile arithmetic has to cope with it.
    map_scar_unit_death(&b.m, UT_TANK, -68719476736.0f, -68719476736.0f);
    map_scar_unit_death(&b.m, UT_JEEP, -68719476736.0f, 5.0f);
    EXPECT_EQ(tiles_changed(before, b.m), 0);
    // Just off the edge is a real tile outside the map; only its neighbours inside change.
    map_scar_unit_death(&b.m, UT_TANK, -40.0f, 50 * 32 + 16);
    // The centre is tile (-1, 50), so offsets of +1 in x land in column 0: rubble beside and below
    // it, a fleck above.
    EXPECT_EQ(b.at(0, 50).terrain, T_RUBBLE);
    EXPECT_EQ(b.at(0, 51).terrain, T_RUBBLE);
    EXPECT_EQ(b.at(0, 49).terrain, T_SCRAP);
}

TEST(MapScar, BuildingDeaths) {
    {
        BlankMap b;
        auto before = b.snapshot();
        map_scar_bld_death(&b.m, 50, 50, 1, 1);
        // Rubble goes along the four sides but not on the diagonals, which gives five changed
        // tiles with the footprint. The scrap is ((11 * 50 + 13 * 50) AND 80) + 70 = 16 + 70 = 86.
        for (auto [x, y] : {std::pair{49, 50}, {51, 50}, {50, 49}, {50, 51}}) EXPECT_EQ(b.at(x, y).terrain, T_RUBBLE);
        EXPECT_EQ(b.at(50, 50).terrain, T_SCRAP);
        EXPECT_EQ(b.at(50, 50).scrap, 86);
        EXPECT_EQ(tiles_changed(before, b.m), 5);
    }
    {
        BlankMap b;
        // Set before the snapshot, so the flag itself is not counted as a change.
        b.at(21, 31).occupied = 1;
        auto before = b.snapshot();
        map_scar_bld_death(&b.m, 20, 30, 2, 2);
        // Four footprint tiles plus two along each of the four sides make 12; the four diagonal
        // tiles stay as they were.
        EXPECT_EQ(tiles_changed(before, b.m), 12);
        for (auto [x, y] : {std::pair{19, 29}, {22, 29}, {19, 32}, {22, 32}}) EXPECT_EQ(b.at(x, y).terrain, T_WASTELAND);
        EXPECT_EQ(b.at(21, 31).terrain, T_SCRAP);
        // Worked out from the building's corner (20, 30), not from the tile that holds the scrap:
        // 610 AND 80 = 64, which gives 134.
        EXPECT_EQ(b.at(21, 31).scrap, ((11 * 20 + 13 * 30) & 80) + 70);
        EXPECT_EQ(b.at(21, 31).occupied, 1);  // the building module clears it
    }
    {
        BlankMap b;  // a zero footprint counts as 1 by 1
        auto before = b.snapshot();
        map_scar_bld_death(&b.m, 50, 50, 0, -3);
        EXPECT_EQ(tiles_changed(before, b.m), 5);
    }
    {
        BlankMap b;  // at the corner: only the tiles on the map
        map_scar_bld_death(&b.m, 0, 0, 2, 2);
        EXPECT_EQ(b.at(2, 0).terrain, T_RUBBLE);
        EXPECT_EQ(b.at(0, 2).terrain, T_RUBBLE);
        EXPECT_EQ(b.at(1, 1).terrain, T_SCRAP);
        // With the corner at (0, 0) the masked sum is 0, which leaves the base amount of 70.
        EXPECT_EQ(b.at(1, 1).scrap, 70);
    }
    {
        BlankMap b;  // absurd footprints from a corrupt record stay clipped
        map_scar_bld_death(&b.m, -2147483647, -2147483647, 2147483647, 2147483647);
        // Adding corner and size here gives 4294967294, more than an int can hold, so the far edge
        // cannot be computed in plain int.
        map_scar_bld_death(&b.m, 2147483647, 2147483647, 2147483647, 2147483647);
        // Starting at column -5, the footprint runs across all of row 60 and past the right edge,
        // with row 61 as its lower border. The checks show that clipping still fills both rows on
        // the map.
        map_scar_bld_death(&b.m, -5, 60, 2000000000, 1);
        EXPECT_EQ(b.at(127, 60).terrain, T_RUBBLE);
        EXPECT_EQ(b.at(64, 61).terrain, T_RUBBLE);
    }
}
