// Separation, healing, target search and fog answer exactly as a scan over
// every record does: random scenes, including positions off the map or not
// finite, sides without buckets, odd footprints and steps long enough for
// units to move across many cells, checked against plain scans written here.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "unit_fixture.h"

namespace {

float radius_of(int t) { return (t == UT_TANK || t == UT_BEAST) ? 15.0f : 12.0f; }

float sqd(float x0, float y0, float x1, float y1) {
    float dx = x1 - x0, dy = y1 - y0;
    return dx * dx + dy * dy;
}

void rect_near(const Building* b, float x, float y, float* nx, float* ny) {
    float x0 = (float)((int64_t)b->tx * 32), x1 = (float)((int64_t)b->tx * 32 + (int64_t)b->w * 32);
    float y0 = (float)((int64_t)b->ty * 32), y1 = (float)((int64_t)b->ty * 32 + (int64_t)b->h * 32);
    *nx = x < x0 ? x0 : (x > x1 ? x1 : x);
    *ny = y < y0 ? y0 : (y > y1 ? y1 : y);
}

// The separation pass as a scan over every record, in index order.
void ref_separate(std::vector<Unit>& us, const std::vector<Building>& bs, float dt) {
    const int n = (int)us.size();
    for (int i = 0; i < n; i++) {
        Unit* u = &us[i];
        if (u->dead != 0 || !(u->speed > 0.0f)) continue;
        float r = radius_of(u->type), two_r = 2.0f * r;
        float px = 0.0f, py = 0.0f;
        for (int j = 0; j < n; j++) {
            if (j == i || us[j].dead != 0) continue;
            float dx = u->x - us[j].x, dy = u->y - us[j].y;
            float s2 = dx * dx + dy * dy;
            if (s2 > 0.0f && s2 < two_r * two_r) {
                float s = std::sqrt(s2);
                float k = (two_r - s) / two_r;
                px += dx / s * k;
                py += dy / s * k;
            }
        }
        for (const Building& b : bs) {
            if (b.dead != 0) continue;
            float nx, ny;
            rect_near(&b, u->x, u->y, &nx, &ny);
            float ex = u->x - nx, ey = u->y - ny;
            float e2 = ex * ex + ey * ey;
            if (!(e2 < r * r)) continue;
            if (e2 < 0.01f) {
                float cx, cy;
                bld_centre(&b, &cx, &cy);
                ex = u->x - cx;
                ey = u->y - cy;
                e2 = ex * ex + ey * ey;
            }
            if (e2 > 0.0f) {
                float e = std::sqrt(e2);
                px += ex / e * 1.5f;
                py += ey / e * 1.5f;
            } else {
                px += 1.5f;
            }
        }
        u->x += px * 26.0f * dt;
        u->y += py * 26.0f * dt;
    }
}

// Healing, then the nearest enemy (first in index order among equals), as
// scans. Units in the scenes are idle, so a step does nothing else to them.
void ref_rest(std::vector<Unit>& us, const std::vector<Building>& bs, float dt) {
    const int n = (int)us.size();
    for (int i = 0; i < n; i++) {
        Unit* u = &us[i];
        if (u->dead != 0) continue;
        if (u->ability_cd > 0.0f) u->ability_cd -= dt;
        if (u->ability == ABIL_HEAL) {
            float rate = u->ability_cd > 0.0f ? 60.0f : 22.0f;
            for (int j = 0; j < n; j++) {
                Unit* o = &us[j];
                if (j == i || o->dead != 0 || o->faction != u->faction || !(o->hp < o->max_hp)) continue;
                if (!(sqd(u->x, u->y, o->x, o->y) < 4900.0f)) continue;
                float hp = o->hp + rate * dt;
                o->hp = hp < o->max_hp ? hp : o->max_hp;
            }
        }
        if (!(u->attack > 0.0f) || u->state != STATE_IDLE) continue;
        float radius = u->hold == 1 ? u->range : u->sight;
        float best = radius * radius;
        int found = -1;
        for (int j = 0; j < n; j++) {
            if (us[j].dead != 0 || us[j].faction == u->faction) continue;
            float d = sqd(u->x, u->y, us[j].x, us[j].y);
            if (d < best) {
                best = d;
                found = j;
            }
        }
        if (found >= 0) {
            u->target_unit = us[found].id;
        } else {
            for (int j = 0; j < (int)bs.size(); j++) {
                if (bs[j].dead != 0 || bs[j].faction == u->faction) continue;
                float cx, cy;
                bld_centre(&bs[j], &cx, &cy);
                float d = sqd(u->x, u->y, cx, cy);
                if (d < best) {
                    best = d;
                    found = j;
                }
            }
            if (found < 0) continue;
            u->target_bld = bs[found].id;
        }
        u->state = STATE_ATTACKING;
        u->order = ORDER_ATTACK;
    }
}

uint32_t bits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

struct Lcg {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(s >> 33);
    }
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
    float real(float lo, float hi) { return lo + (hi - lo) * (float)(next() & 0xFFFFFF) / 16777216.0f; }
};

class UnitSearch : public UnitFixture {};

TEST_F(UnitSearch, RandomScenesMatchPlainScans) {
    static const UnitType KINDS[] = {UT_INFANTRY, UT_TANK, UT_BEAST, UT_MEDIC, UT_BUGGY, UT_ARTILLERY};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float dts[] = {1.0f / 30.0f, 0.5f, 4.0f, 40.0f};
    for (int scene = 0; scene < 24; scene++) {
        SetUp();
        Lcg r{(uint64_t)scene * 7919u + 1};
        const int nb = r.range(0, 30);
        for (int k = 0; k < nb; k++) {
            int i = bld_spawn(g.get(), k % 3 ? BT_WALL : BT_POWER, (Faction)r.range(1, 3), r.range(0, 125), r.range(0, 125));
            if (i < 0) continue;  // the place was taken
            Building& b = g->buildings[i];
            b.build = 1.0f;
            if (k % 7 == 3) b.dead = 1;
            if (k % 11 == 5) b.w = -2;                  // odd footprint
            if (k % 13 == 6) b.tx = -3;                 // partly off the map
            if (k % 17 == 8) b.tx = 200;                // wholly off the map
            if (k % 19 == 9) b.faction = (Faction)9;  // a side without buckets
        }
        // Clusters, so that many units overlap and push each other far.
        const int n = r.range(50, 400);
        float cx = 0.0f, cy = 0.0f;
        for (int k = 0; k < n; k++) {
            if (k % 40 == 0) {
                cx = r.real(-200.0f, 4300.0f);
                cy = r.real(-200.0f, 4300.0f);
            }
            const float x = cx + r.real(-60.0f, 60.0f), y = cy + r.real(-60.0f, 60.0f);
            const Faction f = (Faction)r.range(1, 3);
            const int i = spawn(KINDS[r.range(0, 5)], f, x, y);
            Unit& u = U(i);
            u.hp = u.max_hp * r.real(0.2f, 1.0f);
            const int odd = r.range(0, 99);
            if (odd == 0) u.x = nan;
            if (odd == 1) u.y = inf;
            if (odd == 2) u.x = -inf;
            if (odd == 3) u.faction = (Faction)7;
            if (odd == 4) u.faction = FACTION_NONE;
            if (odd == 5) u.dead = 1;
            if (odd == 6) u.hold = 1;
            if (odd == 7) u.sight = nan;
            if (odd == 8) u.sight = inf;
            if (odd == 9) u.speed = 0.0f;
            if (odd == 10) u.x = 1e30f;
            if (odd == 11) u.ability_cd = 3.0f;
            if (odd == 12) u.sight = -300.0f;
        }
        const float dt = dts[scene % 4];
        std::vector<Unit> want(g->units, g->units + g->unit_count);
        std::vector<Building> blds(g->buildings, g->buildings + g->bld_count);
        ref_separate(want, blds, dt);
        ref_rest(want, blds, dt);
        unit_update(g.get(), dt);
        // Dead records leave at the end of the step, the last record taking each one's place.
        std::vector<Unit> live = want;
        for (int i = (int)live.size() - 1; i >= 0; i--)
            if (live[i].dead != 0) {
                live[i] = live.back();
                live.pop_back();
            }
        ASSERT_EQ(g->unit_count, (int)live.size()) << "scene " << scene;
        for (int i = 0; i < g->unit_count; i++) {
            const Unit& a = g->units[i];
            const Unit& b = live[i];
            ASSERT_EQ(a.id, b.id) << "scene " << scene;
            ASSERT_EQ(bits(a.x), bits(b.x)) << "scene " << scene << " unit " << i;
            ASSERT_EQ(bits(a.y), bits(b.y)) << "scene " << scene << " unit " << i;
            ASSERT_EQ(bits(a.hp), bits(b.hp)) << "scene " << scene << " unit " << i;
            ASSERT_EQ(a.target_unit, b.target_unit) << "scene " << scene << " unit " << i;
            ASSERT_EQ(a.target_bld, b.target_bld) << "scene " << scene << " unit " << i;
            ASSERT_EQ(a.state, b.state) << "scene " << scene << " unit " << i;
        }
    }
}

// Equal distances: the enemy with the lower index is the target, wherever
// the two stand in the buckets (one off the map, one on it).
TEST_F(UnitSearch, TiesGoToTheLowerIndex) {
    const int a = spawn(UT_INFANTRY, FACTION_TARNITE, 10.0f, 500.0f);
    const int e1 = spawn(UT_INFANTRY, FACTION_GORVAK, 10.0f + 100.0f, 500.0f);
    const int e0 = spawn(UT_INFANTRY, FACTION_GORVAK, 10.0f - 100.0f, 500.0f);  // x = -90, off the map
    ASSERT_LT(e1, e0);
    unit_update(g.get(), 0.0f);
    EXPECT_EQ(U(a).target_unit, U(e1).id);
    // The same with the indices the other way round.
    SetUp();
    const int b = spawn(UT_INFANTRY, FACTION_TARNITE, 10.0f, 500.0f);
    const int f0 = spawn(UT_INFANTRY, FACTION_GORVAK, -90.0f, 500.0f);
    spawn(UT_INFANTRY, FACTION_GORVAK, 110.0f, 500.0f);
    unit_update(g.get(), 0.0f);
    EXPECT_EQ(U(b).target_unit, U(f0).id);
}

// A unit standing exactly on the map's far edge (x or y of 4096, one past the
// last cell) is still found by searches next to it, as is one just inside.
TEST_F(UnitSearch, UnitsOnTheFarEdgeAreFound) {
    const struct {
        float ex, ey;  // the enemy
        float mx, my;  // the searcher, 100 pixels away
    } cases[] = {
        {4096.0f, 2000.0f, 3996.0f, 2000.0f}, {2000.0f, 4096.0f, 2000.0f, 3996.0f},
        {4096.0f, 4096.0f, 3996.0f, 4096.0f}, {4095.5f, 2000.0f, 3995.5f, 2000.0f},
        {0.0f, 4096.0f, 0.0f, 3996.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enemy at " << c.ex << "," << c.ey);
        SetUp();
        const int me = spawn(UT_INFANTRY, FACTION_TARNITE, c.mx, c.my);
        const int foe = spawn(UT_INFANTRY, FACTION_GORVAK, c.ex, c.ey);
        ASSERT_GT(U(me).sight, 100.0f);
        unit_update(g.get(), 0.0f);
        EXPECT_EQ(U(me).target_unit, U(foe).id);
        EXPECT_EQ(U(foe).target_unit, U(me).id);
    }
}

// Fog from units and buildings, against a test of every tile of every disc,
// over several steps in which buildings appear, die and change sides.
TEST_F(UnitSearch, FogMatchesTileByTileDiscs) {
    Lcg r{42};
    auto reference = [&](std::vector<uint8_t>& fog, Faction f) {
        for (uint8_t& v : fog)
            if (v == FOG_VISIBLE) v = FOG_SEEN;
        auto disc = [&](int64_t cx, int64_t cy, int64_t rad) {
            if (rad < 0) return;
            for (int64_t ty = 0; ty < MAP_H; ty++)
                for (int64_t tx = 0; tx < MAP_W; tx++) {
                    const __int128 dx = tx - cx, dy = ty - cy;
                    if (dx * dx + dy * dy <= (__int128)rad * rad) fog[ty * MAP_W + tx] = FOG_VISIBLE;
                }
        };
        for (int i = 0; i < g->unit_count; i++) {
            const Unit& u = g->units[i];
            if (u.dead || u.faction != f) continue;
            const float fx = u.x / 32.0f, fy = u.y / 32.0f;
            if (!(fx > -2147483904.0f && fx < 2147483648.0f && fy > -2147483904.0f && fy < 2147483648.0f)) continue;
            int64_t rad = 3;
            const float q = u.sight / 32.0f;
            if (q > -2147483904.0f && q < 2147483648.0f) {
                if ((int)q > rad) rad = (int)q;
            } else if (u.sight > 0.0f) {
                rad = MAP_W + MAP_H;
            }
            disc((int)fx, (int)fy, rad + 1);
        }
        for (int i = 0; i < g->bld_count; i++) {
            const Building& b = g->buildings[i];
            if (b.dead || b.faction != f) continue;
            disc((int64_t)b.tx + b.w / 2, (int64_t)b.ty + b.h / 2, (int64_t)b.w + 8);
        }
    };
    std::vector<uint8_t> want(MAP_W * MAP_H, FOG_UNSEEN);
    for (int k = 0; k < 12; k++) {
        spawn(UT_INFANTRY, FACTION_TARNITE, r.real(-400.0f, 4500.0f), r.real(-400.0f, 4500.0f));
        spawn(UT_TANK, FACTION_GORVAK, r.real(0.0f, 4096.0f), r.real(0.0f, 4096.0f));
    }
    U(0).sight = std::numeric_limits<float>::infinity();  // sees the whole map
    for (int step = 0; step < 8; step++) {
        const Faction side = step == 0 ? FACTION_TARNITE : (Faction)r.range(1, 2);
        const int bi = bld_spawn(g.get(), BT_POWER, side, r.range(0, 126), r.range(0, 126));
        if (step == 0) {
            ASSERT_EQ(bi, 0);
        }
        if (step == 3 && bi >= 0) g->buildings[bi].w = 60;  // a disc wider than the map
        if (step == 4) {
            // One building of the side goes and another comes: as many discs, other places.
            g->buildings[0].dead = 1;
            if (bi >= 0) g->buildings[bi].faction = FACTION_GORVAK;
            ASSERT_GE(bld_spawn(g.get(), BT_POWER, FACTION_TARNITE, 0, 126), 0);
        }
        if (step == 5 && g->bld_count > 2) g->buildings[1].faction = FACTION_GORVAK;
        if (step == 2) U(0).sight = 200.0f;
        if (step == 3) U(1).sight = 3e9f;  // a radius whose square needs more than 64 bits' care
        if (step == 4) U(1).sight = 300.0f;
        if (step == 7) {
            const int wide = bld_spawn(g.get(), BT_WALL, FACTION_TARNITE, 126, 0);
            ASSERT_GE(wide, 0);
            g->buildings[wide].w = 2000000000;  // centre and radius far beyond the map
        }
        for (int i = 0; i < g->unit_count; i++) g->units[i].x += 40.0f;
        map_update_fog(g.get(), FACTION_TARNITE);
        reference(want, FACTION_TARNITE);
        ASSERT_EQ(0, memcmp(want.data(), g->map.fog, want.size())) << "step " << step;
    }
}

}  // namespace
