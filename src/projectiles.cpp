// Projectiles (straight and lobbed) and effect particles.
#include "brax.h"

#include <algorithm>
#include <cmath>

// Effects generator: seeded on the first particle of the run, never again.
RNG g_prng;
int g_prng_init = 0;

namespace {

bool is_lobbed(int kind) { return kind == BULLET_SHELL || kind == BULLET_ROCKET; }

float kind_speed(int kind) {
    if (kind == BULLET_SHELL) return 420.0f;
    if (kind == BULLET_ROCKET) return 320.0f;
    return 520.0f;
}

float particle_life(int kind) {
    if (kind == PART_SMOKE) return 3.6f;
    if (kind == PART_FIRE) return 2.6f;
    return 1.4f;
}

// Moves linearly from origin to target and subtracts a parabola from y, so smaller y is higher.
// The lift is 0 at both ends and equals arc at p = 0.5: with arc 60, 4 * 60 * 0.5 * 0.5 = 60.
// Clamping p keeps an overshooting prog on the target.
void curve_at(const Bullet* b, float p, float* x, float* y) {
    p = std::clamp(p, 0.0f, 1.0f);
    *x = b->ox + (b->tx - b->ox) * p;
    *y = b->oy + (b->ty - b->oy) * p - 4.0f * b->arc * p * (1.0f - p);
}

float dist(float x0, float y0, float x1, float y1) {
    float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

// Fills the gap with the last bullet, so order is not kept and a pointer to slot i now refers to
// another bullet. Index i must be below bullet_count.
void remove_bullet(Game* g, int i) {
    g->bullets[i] = g->bullets[g->bullet_count - 1];
    g->bullet_count--;
}

// Bursts at the aim point, because a straight shot can stop a little short of it. A lobbed hit
// asks for 98 particles and a straight one for 39; whatever exceeds the pool is dropped.
void impact(Game* g, const Bullet* b) {
    bool lob = is_lobbed(b->kind);
    float x = b->tx, y = b->ty;
    particle_burst(g, x, y, lob ? 22 : 14, b->kind == BULLET_TRACER ? PART_SPARK : PART_FIRE, 255, 200, 80);
    particle_burst(g, x, y, lob ? 16 : 10, PART_SMOKE, 90, 80, 60);
    particle_burst(g, x, y, lob ? 12 : 6, PART_FIRE, 255, 120, 35);
    particle_burst(g, x + 4.0f, y - 3.0f, lob ? 10 : 5, PART_FIRE, 255, 170, 50);
    particle_burst(g, x - 5.0f, y + 4.0f, lob ? 8 : 4, PART_SPARK, 255, 230, 100);
    if (lob) {
        particle_burst(g, x, y, 14, PART_DEBRIS, 255, 140, 40);
        particle_burst(g, x + 8.0f, y + 2.0f, 8, PART_DEBRIS, 90, 75, 55);
        particle_burst(g, x - 6.0f, y - 5.0f, 8, PART_SMOKE, 70, 60, 50);
    }
}

void trail(Game* g, const Bullet* b) {
    if (b->kind == BULLET_ROUND) return;
    particle_spawn(g, b->x, b->y, PART_SPARK, 255, 180, 60);
    if (is_lobbed(b->kind)) {
        // Two extra puffs sit 4% and 8% of the path behind the shell, held at the origin early in
        // the flight.
        float x, y;
        curve_at(b, std::max(b->prog - 0.04f, 0.0f), &x, &y);
        particle_spawn(g, x, y, PART_DEBRIS, 255, 160, 50);
        curve_at(b, std::max(b->prog - 0.08f, 0.0f), &x, &y);
        particle_spawn(g, x, y, PART_FIRE, 255, 140, 40);
    }
    if (b->kind == BULLET_TRACER) particle_spawn(g, b->x, b->y, PART_SPARK, 180, 120, 255);
}

}  // namespace

void bullet_spawn(Game* g, float x, float y, int target_unit, int target_bld, float dmg, Faction f, int kind) {
    if (g->bullet_count >= MAX_BULLETS) return;
    Bullet* b = &g->bullets[g->bullet_count++];
    // Aiming at the muzzle first means a shot whose target is not found has zero distance to cover
    // and ends on its next update.
    b->x = b->ox = b->tx = x;
    b->y = b->oy = b->ty = y;
    b->arc = 0.0f;
    b->prog = 0.0f;
    b->speed = kind_speed(kind);
    b->damage = dmg;
    b->faction = f;
    b->target_unit = target_unit;
    b->target_bld = target_bld;
    b->life = 3.0f;
    b->kind = kind;
    // A unit target wins when both ids are set; a negative id means no target of that sort.
    if (target_unit >= 0) {
        if (Unit* u = unit_by_id(g, target_unit)) {
            b->tx = u->x;
            b->ty = u->y;
        }
    } else if (target_bld >= 0) {
        if (Building* t = bld_by_id(g, target_bld)) bld_centre(t, &b->tx, &b->ty);
    }
    if (is_lobbed(kind)) {
        float d = dist(b->ox, b->oy, b->tx, b->ty);
        // Longer shots fly higher, up to 90. A shell fired over 300 gets 0.14 * 300 + 18 = 60; a
        // rocket over 100 gets 0.22 * 100 + 28 = 50.
        if (kind == BULLET_SHELL)
            b->arc = std::min(0.14f * d + 18.0f, 90.0f);
        else
            b->arc = std::min(0.22f * d + 28.0f, 90.0f);
        curve_at(b, 0.0f, &b->x, &b->y);
    }
}

// Sets position and prog only; life is unchanged. A straight bullet later continues from the x and
// y set here, since bullet_update does not read its prog.
void bullet_place_at_prog(Bullet* b, float progress) {
    if (!b) return;
    float p = std::clamp(progress, 0.0f, 1.0f);
    b->prog = p;
    if (is_lobbed(b->kind) && b->arc > 0.5f) {
        curve_at(b, p, &b->x, &b->y);
    } else {
        b->x = b->ox + (b->tx - b->ox) * p;
        b->y = b->oy + (b->ty - b->oy) * p;
    }
}

void bullet_update(Game* g, float dt) {
    if (g->bullet_count > MAX_BULLETS) g->bullet_count = MAX_BULLETS;
    // Walking backwards suits the swap in remove_bullet: the bullet moved into slot i comes from a
    // higher index and has already been updated in this pass.
    for (int i = g->bullet_count - 1; i >= 0; i--) {
        Bullet* b = &g->bullets[i];
        b->life -= dt;

        if (b->target_unit >= 0) {
            if (Unit* u = unit_by_id(g, b->target_unit)) {
                b->tx = u->x;
                b->ty = u->y;
            } else {
                // The last tx and ty are kept, so the bullet still lands where the unit was last
                // seen.
                b->target_unit = -1;
            }
        } else if (b->target_bld >= 0) {
            if (Building* t = bld_by_id(g, b->target_bld))
                bld_centre(t, &b->tx, &b->ty);
            else
                b->target_bld = -1;
        }

        bool arrive;
        if (is_lobbed(b->kind) && b->arc > 0.5f) {
            // The floor of 1 avoids dividing by zero when origin and target coincide. Distance is
            // taken anew each pass, as the target may move; a shell over 300 gains 420 / 300 = 1.4
            // prog per second.
            float d = std::max(dist(b->ox, b->oy, b->tx, b->ty), 1.0f);
            b->prog += dt * b->speed / d;
            curve_at(b, b->prog, &b->x, &b->y);
            arrive = b->prog >= 1.0f || b->life <= 0.0f;
            if (!arrive) trail(g, b);
        } else {
            float dx = b->tx - b->x, dy = b->ty - b->y;
            float d = std::sqrt(dx * dx + dy * dy);
            float s = b->speed * dt;
            // Stopping within one step plus 4 prevents overshoot, and it also means d is above
            // zero wherever it divides below.
            arrive = d <= s + 4.0f || b->life <= 0.0f;
            if (!arrive) {
                b->x += dx / d * s;
                b->y += dy / d * s;
                trail(g, b);
            }
        }
        if (!arrive) continue;

        if (b->target_unit >= 0) {
            if (Unit* u = unit_by_id(g, b->target_unit)) unit_apply_damage(g, u, b->damage);
        } else if (b->target_bld >= 0) {
            if (Building* t = bld_by_id(g, b->target_bld)) bld_apply_damage(g, t, b->damage);
        }
        // Must come before the removal, which overwrites the slot b points to.
        impact(g, b);
        remove_bullet(g, i);
    }
}

void particle_spawn(Game* g, float x, float y, int kind, uint8_t cr, uint8_t cg, uint8_t cb) {
    // A full pool drops the new particle without replacing an older one.
    if (g->particle_count >= MAX_PARTICLES) return;
    if (!g_prng_init) {
        rng_seed(&g_prng, 305441741u);
        g_prng_init = 1;
    }
    Particle* p = &g->particles[g->particle_count++];
    p->x = x;
    p->y = y;
    float angle = rng_frange(&g_prng, 0.0f, 6.283f);
    float speed = rng_frange(&g_prng, 10.0f, 60.0f);
    p->vx = std::cos(angle) * speed;
    p->vy = std::sin(angle) * speed;
    // Both start equal; life then counts down while max_life keeps the starting value.
    p->life = p->max_life = particle_life(kind);
    p->r = cr;
    p->g = cg;
    p->b = cb;
    p->kind = kind;
}

void particle_burst(Game* g, float x, float y, int n, int kind, uint8_t cr, uint8_t cg, uint8_t cb) {
    for (int i = 0; i < n; i++) particle_spawn(g, x, y, kind, cr, cg, cb);
}

void particle_update(Game* g, float dt) {
    if (g->particle_count > MAX_PARTICLES) g->particle_count = MAX_PARTICLES;
    // Runs from the end for the same reason as the bullet loop, as dead particles are replaced by
    // the last one.
    for (int i = g->particle_count - 1; i >= 0; i--) {
        Particle* p = &g->particles[i];
        p->life -= dt;
        p->x += p->vx * dt;
        p->y += p->vy * dt;
        p->vx *= 0.92f;
        p->vy *= 0.92f;
        // Negative y is up, so smoke and fire gain upward speed, fire nearly twice as fast; other
        // kinds only drift and slow down.
        if (p->kind == PART_SMOKE)
            p->vy -= 22.0f * dt;
        else if (p->kind == PART_FIRE)
            p->vy -= 42.0f * dt;
        if (p->life <= 0.0f) {
            g->particles[i] = g->particles[g->particle_count - 1];
            g->particle_count--;
        }
    }
}
