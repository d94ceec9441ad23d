// Projectiles (straight and lobbed, hits, trails, impacts) and particles.
#include "unit_fixture.h"

// The effects generator and its seeded flag are globals outside the match, so their state carries
// over from one test to the next unless a test resets it.
extern RNG g_prng;
extern int g_prng_init;

namespace {

// Shared fixture for the shot and particle tests. Both aliases below name this same class, so they
// differ just in the suite name that gtest prints.
class ShotTest : public FlatMatch {
protected:
    // A finished building; its centre is returned through cx, cy.
    Building* target_bld(int tx, int ty, float* cx, float* cy) {
        int i = bld_spawn(g.get(), BT_BASE, FACTION_GORVAK, tx, ty);
        EXPECT_GE(i, 0);
        Building* b = &g->buildings[i];
        // Finished and at full health, so that a later drop in hp is the shot's damage alone. The
        // centre for tile 40 is 40 * 32 + 32 = 1312.
        b->build = 1.0f;
        b->hp = b->max_hp;
        *cx = (float)(tx * 32 + 32);
        *cy = (float)(ty * 32 + 32);
        return b;
    }

    // Needs at least one bullet in the array. If a spawn was refused, this yields the bullet
    // before it, so check the count where refusal is possible.
    Bullet& last() { return g->bullets[g->bullet_count - 1]; }
};

using BulletTest = ShotTest;
using ParticleTest = ShotTest;

// ---------------------------------------------------------------- firing

struct ArcCase {
    int kind;
    // Distance from the firing point to the building's centre; the shot starts this far to the
    // left at the same height, so dist is the full range.
    float dist;
    float speed;
    // Peak height of the curve, 0 for a straight shot. For shells it grows with range: 18 at 0, 46
    // at 200 and 90 at 600. The unknown kinds 7 and -1 are expected to fly like a round.
    float arc;
};

TEST_F(BulletTest, SpeedAndArcByKind) {
    const ArcCase cases[] = {
        {BULLET_ROUND, 200, 520, 0},    {BULLET_TRACER, 200, 520, 0},  {BULLET_SHELL, 200, 420, 46},
        {BULLET_SHELL, 600, 420, 90},   {BULLET_ROCKET, 400, 320, 90}, {BULLET_ROCKET, 100, 320, 50},
        {BULLET_SHELL, 0, 420, 18},     {7, 200, 520, 0},              {-1, 200, 520, 0},
    };
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // No update runs in this loop, so earlier shots stay in the array and last() picks out the
        // one just fired.
        bullet_spawn(g.get(), cx - c.dist, cy, -1, b->id, 25.0f, FACTION_TARNITE, c.kind);
        Bullet& s = last();
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_FLOAT_EQ(s.arc, c.arc);
        EXPECT_EQ(s.tx, cx);
        EXPECT_EQ(s.ty, cy);
        EXPECT_EQ(s.x, cx - c.dist);  // the curve at progress 0 is the firing point
        EXPECT_EQ(s.y, cy);
        EXPECT_EQ(s.ox, cx - c.dist);
        EXPECT_EQ(s.prog, 0.0f);
        EXPECT_EQ(s.life, 3.0f);
        EXPECT_EQ(s.damage, 25.0f);
        EXPECT_EQ(s.faction, FACTION_TARNITE);
        EXPECT_EQ(s.target_unit, -1);
        EXPECT_EQ(s.target_bld, b->id);
        EXPECT_EQ(s.kind, c.kind);
    }
}

TEST_F(BulletTest, UnknownTargetLeavesTheFiringPoint) {
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    // A unit id that finds nothing: the building is not consulted.
    bullet_spawn(g.get(), 10.0f, 20.0f, 999, b->id, 5.0f, FACTION_TARNITE, BULLET_SHELL);
    // With no target found, the aim point is the firing point itself. The range is then 0, which
    // gives a shell the same arc of 18 as the zero-distance row in SpeedAndArcByKind.
    EXPECT_EQ(last().tx, 10.0f);
    EXPECT_EQ(last().ty, 20.0f);
    EXPECT_FLOAT_EQ(last().arc, 18.0f);
    bullet_spawn(g.get(), 10.0f, 20.0f, -1, 4242, 5.0f, FACTION_TARNITE, BULLET_ROUND);
    EXPECT_EQ(last().tx, 10.0f);
    EXPECT_EQ(last().ty, 20.0f);
}

TEST_F(BulletTest, FullArrayTakesNothing) {
    // Setting the count alone is enough to stand for a full array; the spawn has to refuse before
    // it touches a slot or raises the count.
    g->bullet_count = MAX_BULLETS;
    bullet_spawn(g.get(), 1, 2, -1, -1, 5, FACTION_TARNITE, BULLET_ROUND);
    EXPECT_EQ(g->bullet_count, MAX_BULLETS);
}

TEST_F(BulletTest, PlaceAtProgressClampsAndFollowsTheCurve) {
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    bullet_spawn(g.get(), cx - 200.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_SHELL);
    Bullet& s = last();
    // Progress is clamped to 0..1 before the position is worked out, so 1.5 lands exactly on the
    // target and -1 exactly on the origin.
    bullet_place_at_prog(&s, 1.5f);
    EXPECT_EQ(s.prog, 1.0f);
    EXPECT_EQ(s.x, cx);
    EXPECT_EQ(s.y, cy);
    bullet_place_at_prog(&s, -1.0f);
    EXPECT_EQ(s.prog, 0.0f);
    EXPECT_EQ(s.x, cx - 200.0f);
    EXPECT_EQ(s.y, cy);
    // The height over the ground line is 4 * arc * p * (1 - p), taken off y because up is
    // negative. At 0.5 the factor is 1, so the full arc of 46 shows.
    bullet_place_at_prog(&s, 0.5f);
    EXPECT_EQ(s.x, cx - 100.0f);
    EXPECT_FLOAT_EQ(s.y, cy - 46.0f);  // the peak height is the arc

    // A straight kind, or a flat arc, stays on the ground line.
    bullet_spawn(g.get(), cx - 200.0f, cy - 100.0f, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_TRACER);
    bullet_place_at_prog(&last(), 0.25f);
    EXPECT_EQ(last().x, cx - 150.0f);
    EXPECT_EQ(last().y, cy - 75.0f);
    bullet_spawn(g.get(), cx - 200.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_ROCKET);
    // A rocket is a lobbed kind, but an arc this small counts as flat: with the curve applied, y
    // would be cy - 0.5 at the midpoint and the exact comparison would fail.
    last().arc = 0.5f;
    bullet_place_at_prog(&last(), 0.5f);
    EXPECT_EQ(last().y, cy);
    // A null bullet has to be accepted quietly; the check is that the call returns.
    bullet_place_at_prog(nullptr, 0.5f);
}

// ---------------------------------------------------------------- flight

TEST_F(BulletTest, StraightShotMovesThenArrivesWithoutMoving) {
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    bullet_spawn(g.get(), cx - 100.0f, cy, -1, b->id, 53.0f, FACTION_TARNITE, BULLET_ROUND);
    bullet_update(g.get(), 0.1f);  // 52 units on, 48 to go
    ASSERT_EQ(g->bullet_count, 1);
    EXPECT_FLOAT_EQ(g->bullets[0].x, cx - 48.0f);
    EXPECT_EQ(g->particle_count, 0);  // rounds leave no trail
    float hp = b->hp;
    // 48 <= 46.8 + 4: arrives in this update.
    bullet_update(g.get(), 0.09f);
    EXPECT_EQ(g->bullet_count, 0);
    // Buildings take a flat 3 off a hit: 53 costs 50 here, and in later tests 23 costs 20 and 13
    // costs 10.
    EXPECT_FLOAT_EQ(hp - b->hp, 50.0f);
    // The straight impact: 14 + 10 + 6 + 5 + 4 particles plus the building's 2 sparks.
    EXPECT_EQ(g->particle_count, 2 + 39);
}

TEST_F(BulletTest, TrailsByKind) {
    const int cases[][2] = {{BULLET_ROUND, 0}, {BULLET_TRACER, 2}, {BULLET_SHELL, 3}, {BULLET_ROCKET, 3}};
    for (auto& c : cases) {
        SCOPED_TRACE(c[0]);
        // Called by hand so that each kind starts with an empty match; the particle count below is
        // then this shot's trail alone. The building has to be made after it, as it belongs to the
        // new match.
        SetUp();
        float cx, cy;
        Building* b = target_bld(60, 60, &cx, &cy);
        // 1000 units is far beyond what any kind covers in 0.2 s (a round flies 104), so no impact
        // particles mix with the trail.
        bullet_spawn(g.get(), cx - 1000.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, c[0]);
        bullet_update(g.get(), 0.2f);
        ASSERT_EQ(g->bullet_count, 1);
        EXPECT_EQ(g->particle_count, c[1]);
        if (c[0] == BULLET_TRACER) {
            EXPECT_EQ(g->particles[0].kind, PART_SPARK);
            EXPECT_EQ(g->particles[1].r, 180);
            EXPECT_EQ(g->particles[1].x, g->bullets[0].x);
        }
        if (c[0] == BULLET_SHELL || c[0] == BULLET_ROCKET) {
            EXPECT_EQ(g->particles[0].x, g->bullets[0].x);
            EXPECT_EQ(g->particles[0].y, g->bullets[0].y);
            EXPECT_EQ(g->particles[1].kind, PART_DEBRIS);
            EXPECT_EQ(g->particles[2].kind, PART_FIRE);
            // Trail points lag behind on the curve.
            EXPECT_LT(g->particles[1].x, g->bullets[0].x);
            EXPECT_LT(g->particles[2].x, g->particles[1].x);
        }
        if (c[0] == BULLET_ROCKET) {
            // Progress 0.064: the fire point's 0.064 - 0.08 is clamped to the origin.
            EXPECT_EQ(g->particles[2].x, cx - 1000.0f);
            EXPECT_EQ(g->particles[2].y, cy);
        }
    }
}

TEST_F(BulletTest, ShellBendsTowardsAMovingTarget) {
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    bullet_spawn(g.get(), cx - 420.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_SHELL);
    bullet_update(g.get(), 0.25f);
    // A lobbed shot advances by speed * dt / range: 420 * 0.25 / 420 = 0.25.
    EXPECT_FLOAT_EQ(g->bullets[0].prog, 0.25f);
    // The target moves 192 nearer; the origin stays, the rate uses the new distance.
    b->tx -= 6;
    const float ncx = cx - 192.0f;
    bullet_update(g.get(), 0.1f);
    Bullet& s = g->bullets[0];
    EXPECT_EQ(s.ox, cx - 420.0f);
    EXPECT_EQ(s.tx, ncx);
    const float d = ncx - s.ox;
    // Progress is kept when the range changes, not position. The range is now 228, so p = 0.25 +
    // 42 / 228, about 0.434, and the shot sits 99 from the origin, less than the 105 it had
    // reached before the target moved.
    const float p = 0.25f + 0.1f * 420.0f / d;
    EXPECT_FLOAT_EQ(s.prog, p);
    EXPECT_FLOAT_EQ(s.x, s.ox + (ncx - s.ox) * p);
    // The arc is read back from the bullet, so this line checks the shape of the curve but does
    // not settle whether the arc itself is worked out again for the new range.
    EXPECT_FLOAT_EQ(s.y, cy - 4.0f * s.arc * p * (1.0f - p));
}

TEST_F(BulletTest, LobbedShotLandsAtProgressOne) {
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    bullet_spawn(g.get(), cx - 320.0f, cy, -1, b->id, 13.0f, FACTION_TARNITE, BULLET_ROCKET);
    // Range 320 at speed 320: half a second is exactly progress 0.5, and the second half brings it
    // to 1.0, where it lands.
    bullet_update(g.get(), 0.5f);
    EXPECT_EQ(g->bullet_count, 1);
    float hp = b->hp;
    // Taken after the first update because that one left trail particles. The landing update must
    // add the impact and the building's sparks but no further trail.
    int parts = g->particle_count;
    bullet_update(g.get(), 0.5f);
    EXPECT_EQ(g->bullet_count, 0);
    EXPECT_FLOAT_EQ(hp - b->hp, 10.0f);
    // Lobbed impact: 22 + 16 + 12 + 10 + 8 + 14 + 8 + 8, plus 2 sparks on the building.
    EXPECT_EQ(g->particle_count - parts, 98 + 2);
}

TEST_F(BulletTest, LostTargetFliesToTheLastPointAndHurtsNobody) {
    float cx, cy, ox, oy;
    Building* b = target_bld(40, 40, &cx, &cy);
    Building* other = target_bld(50, 50, &ox, &oy);
    bullet_spawn(g.get(), cx - 300.0f, cy, -1, b->id, 50.0f, FACTION_TARNITE, BULLET_TRACER);
    bullet_update(g.get(), 0.1f);
    // A dead building no longer counts as a target. The next update clears the bullet's target id
    // but leaves its aim point, so the shot still has somewhere to fly.
    b->dead = 1;
    float other_hp = other->hp;
    bullet_update(g.get(), 0.1f);
    ASSERT_EQ(g->bullet_count, 1);
    EXPECT_EQ(g->bullets[0].target_bld, -1);
    int parts = g->particle_count;
    bullet_update(g.get(), 0.4f);  // 196 to go, 208 + 4 reach
    EXPECT_EQ(g->bullet_count, 0);
    EXPECT_EQ(other->hp, other_hp);
    EXPECT_EQ(b->hp, b->max_hp);
    // 39 is the bare straight impact. The 2 sparks of a struck building do not appear, which
    // confirms that nothing was hit.
    EXPECT_EQ(g->particle_count - parts, 39);
    EXPECT_EQ(g->particles[parts].x, cx);
    EXPECT_EQ(g->particles[parts].kind, PART_SPARK);  // tracers burst in sparks
}

TEST_F(BulletTest, ExpiredShotStillHitsAndBurstsAtTheTarget) {
    float cx, cy;
    Building* b = target_bld(100, 100, &cx, &cy);
    bullet_spawn(g.get(), 10.0f, 10.0f, -1, b->id, 23.0f, FACTION_TARNITE, BULLET_ROUND);
    // The target is thousands of units away and the shot covers about 10 in this update, so it is
    // the lifetime running out, not arrival, that ends it.
    g->bullets[0].life = 0.01f;
    float hp = b->hp;
    bullet_update(g.get(), 0.02f);
    EXPECT_EQ(g->bullet_count, 0);
    EXPECT_FLOAT_EQ(hp - b->hp, 20.0f);
    // Building sparks first, then the impact at the target point.
    EXPECT_EQ(g->particles[2].x, cx);
    EXPECT_EQ(g->particles[2].y, cy);
    // The first burst of a straight impact depends on the kind: fire for a round, sparks for a
    // tracer. The other straight bursts are checked with a tracer in ImpactBurstsInOrder.
    EXPECT_EQ(g->particles[2].kind, PART_FIRE);
}

// One group of n particles that share kind, colour and starting point; dx and dy shift that point
// from the place of impact.
struct Burst {
    int n, kind, r, g, b;
    float dx, dy;
};

// The impact effects in their order, with kinds, colours and offsets.
TEST_F(BulletTest, ImpactBurstsInOrder) {
    const Burst straight[] = {{14, PART_SPARK, 255, 200, 80, 0, 0},  {10, PART_SMOKE, 90, 80, 60, 0, 0},
                              {6, PART_FIRE, 255, 120, 35, 0, 0},    {5, PART_FIRE, 255, 170, 50, 4, -3},
                              {4, PART_SPARK, 255, 230, 100, -5, 4}};
    const Burst lobbed[] = {{22, PART_FIRE, 255, 200, 80, 0, 0},    {16, PART_SMOKE, 90, 80, 60, 0, 0},
                            {12, PART_FIRE, 255, 120, 35, 0, 0},    {10, PART_FIRE, 255, 170, 50, 4, -3},
                            {8, PART_SPARK, 255, 230, 100, -5, 4},  {14, PART_DEBRIS, 255, 140, 40, 0, 0},
                            {8, PART_DEBRIS, 90, 75, 55, 8, 2},     {8, PART_SMOKE, 70, 60, 50, -6, -5}};
    struct Case {
        int kind;
        const Burst* bursts;
        int count;
    };
    const Case cases[] = {{BULLET_TRACER, straight, 5}, {BULLET_SHELL, lobbed, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetUp();
        // No target: the shot lands on its firing point at once.
        bullet_spawn(g.get(), 300.0f, 400.0f, -1, -1, 5.0f, FACTION_TARNITE, c.kind);
        // With no target the range is 0, so the shot lands in its first update, with no trail and
        // no building sparks. Index 0 is therefore the first impact particle.
        bullet_update(g.get(), 0.01f);
        ASSERT_EQ(g->bullet_count, 0);
        // k runs on across the bursts, so a burst with one particle too many or too few also
        // shifts the checks of all those after it.
        int k = 0;
        for (int i = 0; i < c.count; i++) {
            const Burst& e = c.bursts[i];
            for (int j = 0; j < e.n; j++, k++) {
                ASSERT_LT(k, g->particle_count);
                const Particle& p = g->particles[k];
                EXPECT_EQ(p.kind, e.kind) << "burst " << i;
                EXPECT_EQ(p.r, e.r) << "burst " << i;
                EXPECT_EQ(p.g, e.g) << "burst " << i;
                EXPECT_EQ(p.b, e.b) << "burst " << i;
                // Exact positions hold because bullet_update creates particles without moving
                // them; that is left to particle_update.
                EXPECT_EQ(p.x, 300.0f + e.dx) << "burst " << i;
                EXPECT_EQ(p.y, 400.0f + e.dy) << "burst " << i;
            }
        }
        EXPECT_EQ(g->particle_count, k);
    }
}

TEST_F(BulletTest, TrailColours) {
    float cx, cy;
    Building* b = target_bld(60, 60, &cx, &cy);
    bullet_spawn(g.get(), cx - 1000.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_ROCKET);
    bullet_spawn(g.get(), cx - 1000.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_TRACER);
    bullet_update(g.get(), 0.2f);  // the tracer (last index) goes first
    ASSERT_EQ(g->particle_count, 5);
    // Rows 0 and 1 are the tracer's trail, rows 2 to 4 the rocket's. The order follows from the
    // walk from the last bullet down, so changing the spawn order above changes this table.
    const int want[5][4] = {{PART_SPARK, 255, 180, 60},
                            {PART_SPARK, 180, 120, 255},
                            {PART_SPARK, 255, 180, 60},
                            {PART_DEBRIS, 255, 160, 50},
                            {PART_FIRE, 255, 140, 40}};
    for (int i = 0; i < 5; i++) {
        const Particle& p = g->particles[i];
        EXPECT_EQ(p.kind, want[i][0]) << i;
        EXPECT_EQ(p.r, want[i][1]) << i;
        EXPECT_EQ(p.g, want[i][2]) << i;
        EXPECT_EQ(p.b, want[i][3]) << i;
    }
}

TEST_F(BulletTest, ShotsHitUnitsById) {
    int u = unit_spawn(g.get(), UT_TANK, FACTION_GORVAK, 500.0f, 500.0f);
    ASSERT_GE(u, 0);
    // Bullets refer to a target by id, while unit_spawn returns an index into the array; the two
    // must not be mixed.
    int id = g->units[u].id;
    float hp = g->units[u].hp;
    float def = g->units[u].defense;
    bullet_spawn(g.get(), 400.0f, 500.0f, id, -1, 100.0f, FACTION_TARNITE, BULLET_ROUND);
    EXPECT_EQ(last().tx, 500.0f);
    g->units[u].x = 450.0f;  // it moved; the shot follows
    // Range from 400 to the unit's new place is 50 and the shot can cover 260, so it arrives in
    // this one update.
    bullet_update(g.get(), 0.5f);
    EXPECT_EQ(g->bullet_count, 0);
    // A unit takes the damage less a quarter of its defense: with a defense of 8, a hit of 100
    // would cost 98. Reading defense from the unit keeps the test free of the tank's actual
    // figures.
    EXPECT_FLOAT_EQ(g->units[u].hp, hp - (100.0f - 0.25f * def));
}

TEST_F(BulletTest, RemovalWalksFromTheEnd) {
    float cx, cy;
    Building* b = target_bld(40, 40, &cx, &cy);
    bullet_spawn(g.get(), cx - 1000.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_ROUND);  // flies on
    bullet_spawn(g.get(), cx, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_ROUND);            // arrives
    bullet_spawn(g.get(), cx - 2000.0f, cy, -1, b->id, 5.0f, FACTION_TARNITE, BULLET_ROUND);  // flies on
    bullet_update(g.get(), 0.1f);
    // The middle shot is removed and the one at index 2 takes its place. Going from the end, that
    // one has already flown its 520 * 0.1 = 52 units and is not visited again; a walk that met it
    // twice would show 104.
    ASSERT_EQ(g->bullet_count, 2);
    // Each survivor moved exactly once.
    EXPECT_FLOAT_EQ(g->bullets[0].x, cx - 1000.0f + 52.0f);
    EXPECT_FLOAT_EQ(g->bullets[1].x, cx - 2000.0f + 52.0f);
}

// ---------------------------------------------------------------- particles

TEST_F(ParticleTest, FirstParticleSeedsTheEffectsGenerator) {
    // Clearing the flag forces seeding at the next particle. Without it the velocities would
    // depend on which tests had used the generator before.
    g_prng_init = 0;
    particle_spawn(g.get(), 5.0f, 6.0f, PART_SMOKE, 1, 2, 3);
    particle_burst(g.get(), 7.0f, 8.0f, 3, PART_FIRE, 4, 5, 6);
    // Velocities and generator state worked out with a separate transcription
    // of the rules (xoroshiro128** seeded with 0x1234ABCD, angle over [0, 6.283)
    // then speed over [10, 60) as single fused roundings, cos and sin of the
    // float angle rounded to float, times the speed).
    const float want[5][2] = {{0x1.0a5b0ap+5f, 0x1.a260cap-17f},
                              {-0x1.0b8cfep+5f, -0x1.d93738p+3f},
                              {-0x1.90a2aap+3f, -0x1.08d7b2p+3f},
                              {0x1.c44f6ep+4f, -0x1.55784p+5f},
                              {0x1.06e91ap+4f, 0x1.c5325cp+5f}};
    // The single smoke particle and the burst of three make four. The fifth row waits until the
    // generator state has been compared, since another spawn would change that state.
    for (int i = 0; i < 4; i++) {
        // Compared bit for bit: an extra rounding step in the angle or speed can change the last
        // digit and fail here.
        EXPECT_EQ(g->particles[i].vx, want[i][0]) << i;
        EXPECT_EQ(g->particles[i].vy, want[i][1]) << i;
    }
    EXPECT_EQ(g_prng.s[0], 0xfc24777493fbd3a3ULL);
    EXPECT_EQ(g_prng.s[1], 0xbe5ca82437eddc35ULL);
    const Particle& p = g->particles[0];
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 6.0f);
    EXPECT_EQ(p.life, 3.6f);
    EXPECT_EQ(p.max_life, 3.6f);
    EXPECT_EQ(p.r, 1);
    EXPECT_EQ(p.g, 2);
    EXPECT_EQ(p.b, 3);
    EXPECT_EQ(g->particles[3].x, 7.0f);
    EXPECT_EQ(g->particles[3].kind, PART_FIRE);

    // Not seeded again later: the sequence runs on.
    particle_spawn(g.get(), 0, 0, PART_SPARK, 0, 0, 0);
    // A second seeding would repeat row 0 here instead of giving row 4.
    EXPECT_EQ(g->particles[4].vx, want[4][0]);
    EXPECT_EQ(g->particles[4].vy, want[4][1]);
}

TEST_F(ParticleTest, LifetimeByKind) {
    const float cases[][2] = {{PART_SMOKE, 3.6f}, {PART_FIRE, 2.6f}, {PART_SPARK, 1.4f}, {PART_DEBRIS, 1.4f},
                              {9, 1.4f},         {-3, 1.4f}};
    for (auto& c : cases) {
        // The table holds kinds as floats to share a row with the lifetime; such small whole
        // numbers convert back exactly. The unknown kinds 9 and -3 get the 1.4 of sparks and
        // debris.
        particle_spawn(g.get(), 0, 0, (int)c[0], 0, 0, 0);
        EXPECT_EQ(g->particles[g->particle_count - 1].life, c[1]) << c[0];
    }
}

TEST_F(ParticleTest, FullArraySkipsTheRest) {
    g->particle_count = MAX_PARTICLES - 1;
    // One slot is free, so a burst of 8 adds one particle and drops the other seven.
    particle_burst(g.get(), 1, 1, 8, PART_SPARK, 0, 0, 0);
    EXPECT_EQ(g->particle_count, MAX_PARTICLES);
    particle_spawn(g.get(), 1, 1, PART_SPARK, 0, 0, 0);
    EXPECT_EQ(g->particle_count, MAX_PARTICLES);
    // Emptied so that there is room again: the bursts of 0 and -5 must add nothing because of
    // their count, not because the array is full.
    g->particle_count = 0;
    particle_burst(g.get(), 1, 1, 0, PART_SPARK, 0, 0, 0);
    particle_burst(g.get(), 1, 1, -5, PART_SPARK, 0, 0, 0);
    EXPECT_EQ(g->particle_count, 0);
}

TEST_F(ParticleTest, UpdateMovesDampsDriftsAndExpires) {
    struct Case {
        int kind;
        // Vertical velocity after one update from rest, which is the upward drift: smoke and fire
        // rise, sparks and debris do not.
        float vy_after;
    };
    const Case cases[] = {{PART_SMOKE, -2.2f}, {PART_FIRE, -4.2f}, {PART_SPARK, 0.0f}, {PART_DEBRIS, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g->particle_count = 1;
        Particle& p = g->particles[0];
        // The values go by field order: position, velocity, life, max_life, colour, kind.
        // Reordering the struct would silently change what these tests set up.
        p = Particle{100.0f, 200.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0, c.kind};
        particle_update(g.get(), 0.1f);
        EXPECT_FLOAT_EQ(p.vy, c.vy_after);
        EXPECT_EQ(p.y, 200.0f);  // moved with the old velocity
        EXPECT_FLOAT_EQ(p.life, 0.9f);
        particle_update(g.get(), 0.1f);
        // The drift gained in the first update moves the particle in the second: smoke goes from
        // 200 to 200 - 2.2 * 0.1 = 199.78.
        EXPECT_FLOAT_EQ(p.y, 200.0f + c.vy_after * 0.1f);
    }
    Particle& p = g->particles[0];
    // Slot 0 is still in use, as the last case has 0.8 of its life left; the count of 1 carries
    // over, so the slot can simply be overwritten.
    p = Particle{0.0f, 0.0f, 10.0f, -20.0f, 1.0f, 1.0f, 0, 0, 0, PART_SPARK};
    particle_update(g.get(), 0.5f);
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.vx, 10.0f * 0.92f);  // once per update, whatever the step
    EXPECT_EQ(p.vy, -20.0f * 0.92f);
}

TEST_F(ParticleTest, ExpiredParticlesAreSwappedOut) {
    g->particle_count = 3;
    // The first value, x, serves as a label: velocity is zero, so 1, 2 and 3 still tell the
    // particles apart after the update.
    g->particles[0] = Particle{1, 0, 0, 0, 0.05f, 1, 0, 0, 0, PART_SPARK};
    g->particles[1] = Particle{2, 0, 0, 0, 5.0f, 5, 0, 0, 0, PART_SPARK};
    // Life 0.1 less a step of 0.1 is exactly 0, which already counts as expired.
    g->particles[2] = Particle{3, 0, 0, 0, 0.1f, 1, 0, 0, 0, PART_SPARK};
    particle_update(g.get(), 0.1f);
    ASSERT_EQ(g->particle_count, 1);
    // The survivor began at index 1 and must end at index 0, since the live particles have to fill
    // the array from the start without gaps.
    EXPECT_EQ(g->particles[0].x, 2.0f);
}

}  // namespace
