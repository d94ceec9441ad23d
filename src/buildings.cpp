// Buildings: placement, construction, production queues, turrets, repair
// depots, research labs, damage and removal.
#include "brax.h"

#include <cstring>

namespace {

// Keeps the buildings in one gap-free array with an id table beside it, and moves construction,
// production, turrets, repairs and research on by one time step. bld_spawn appends a record and
// marks its tiles; damage only sets the dead flag, and bld_update takes flagged records out after
// its stepping loop. Removal moves the last record into the hole, so code that keeps a building
// across steps should keep its id and go through bld_by_id. Code here that changes bld_count or
// bld_next_id leaves the id table synced or rebuilt.
static_assert(Game::BLD_INDEX_SLOTS >= 2 * MAX_BUILDINGS, "index must stay at most half full");

// Per-faction arrays hold four entries; anything else must not index them.
bool faction_ok(int f) { return f >= 0 && f < 4; }

int logistics_level(const Game* g, int f) {
    return faction_ok(f) ? g->research[f][RES_LOGISTICS] : 0;
}

void index_sync(Game* g) { g->bld_index.sync(g->bld_count, g->bld_next_id); }

void index_check(Game* g) {
    if (g->bld_index.stale(g->bld_count, g->bld_next_id)) bld_index_rebuild(g);
}

// Takes 64-bit coordinates so callers can pass sums past the int range; the bounds test comes
// before the narrowing casts.
Tile* tile_at(Game* g, int64_t tx, int64_t ty) {
    if (tx < 0 || ty < 0 || tx >= g->map.w || ty >= g->map.h) return nullptr;
    if (!g->map.tiles || !map_in_bounds(&g->map, (int)tx, (int)ty)) return nullptr;
    return map_tile(&g->map, (int)tx, (int)ty);
}

bool tile_free(Game* g, int64_t tx, int64_t ty) {
    Tile* t = tile_at(g, tx, ty);
    if (!t) return false;
    if (t->walkable == 0 || t->occupied != 0) return false;
    if (t->terrain == T_WATER || t->terrain == T_ROCK) return false;
    return true;
}

// v is 1 to take the tiles and 0 to release them. A tile stores no owner, so releasing clears
// whatever mark is there.
void mark_footprint(Game* g, const Building* b, uint8_t v) {
    // Clipped to the map so a damaged record cannot loop for long.
    int64_t x0 = b->tx < 0 ? 0 : b->tx, y0 = b->ty < 0 ? 0 : b->ty;
    int64_t x1 = (int64_t)b->tx + b->w, y1 = (int64_t)b->ty + b->h;
    if (x1 > g->map.w) x1 = g->map.w;
    if (y1 > g->map.h) y1 = g->map.h;
    for (int64_t y = y0; y < y1; y++)
        for (int64_t x = x0; x < x1; x++) {
            Tile* t = tile_at(g, x, y);
            if (t) t->occupied = v;
        }
}

}  // namespace

void bld_index_rebuild(Game* g) {
    int n = g->bld_count;
    if (n > MAX_BUILDINGS) n = MAX_BUILDINGS;
    g->bld_index.rebuild(g->buildings, n);
    index_sync(g);
}

// The table's val holds the array index plus one, hence the minus 1. A dead building gives null
// here even though its record stays in the array until bld_update removes it.
Building* bld_by_id(Game* g, int id) {
    index_check(g);
    int s = g->bld_index.find(id);
    if (s < 0) return nullptr;
    int idx = g->bld_index.val[s] - 1;
    if (idx < 0 || idx >= g->bld_count || idx >= MAX_BUILDINGS) return nullptr;
    Building* b = &g->buildings[idx];
    if (b->id != id || b->dead) return nullptr;
    return b;
}

// tx, ty is the top-left tile. One tile that is off the map, occupied, unwalkable, water or rock
// refuses the whole footprint. Scrap is not looked at.
int bld_can_place(Game* g, BuildingType t, int tx, int ty) {
    const BldDef* d = bld_def(t);
    for (int64_t y = ty; y < (int64_t)ty + d->h; y++)
        for (int64_t x = tx; x < (int64_t)tx + d->w; x++)
            if (!tile_free(g, x, y)) return 0;
    return 1;
}

// Returns the new index, -1 when the array is full or -2 when the ground is refused. The building
// starts as a site with build at 0, and no scrap is taken here.
int bld_spawn(Game* g, BuildingType t, Faction f, int tx, int ty) {
    if (g->bld_count >= MAX_BUILDINGS) return -1;
    if (!bld_can_place(g, t, tx, ty)) return -2;
    // Has to run before the count and next id change: syncing after the add would otherwise mark a
    // table that was already out of step as current.
    index_check(g);
    const BldDef* d = bld_def(t);
    int idx = g->bld_count++;
    Building* b = &g->buildings[idx];
    memset(b, 0, sizeof *b);
    b->id = g->bld_next_id++;
    b->type = t;
    b->faction = f;
    b->tx = tx;
    b->ty = ty;
    b->w = d->w;
    b->h = d->h;
    b->max_hp = d->hp;
    // The same tenth that bld_step computes for a build of 0, so hp does not jump on the first
    // step.
    b->hp = 0.1f * b->max_hp;
    // Two tiles east of the middle: a 2x2 building at tile (10, 5) gets x = 11 * 32 + 64 = 416 and
    // y = 6 * 32 = 192.
    b->rally_x = (float)((tx + b->w / 2) * 32 + 64);
    b->rally_y = (float)((ty + b->h / 2) * 32);
    mark_footprint(g, b, 1);
    if (g->bld_index.add(b->id, idx))
        index_sync(g);
    else
        bld_index_rebuild(g);
    return idx;
}

void bld_remove(Game* g, int idx) {
    if (idx < 0 || idx >= g->bld_count || idx >= MAX_BUILDINGS) return;
    index_check(g);
    Building* b = &g->buildings[idx];
    mark_footprint(g, b, 0);
    // Selection entries are made from the id, so this must happen before the record is overwritten
    // below.
    if (b->selected) selection_drop_id(g, sel_bld_entry(b->id));
    // Records written behind the table's back (without a rebuild) show up
    // as entries that do not match; the table then starts afresh.
    int last = g->bld_count - 1;
    // Needs the ids of both records, so it runs before the copy; afterwards the slot at idx
    // carries the moved building's id.
    bool in_step = g->bld_index.remove_swap(b->id, idx, g->buildings[last].id, last);
    if (idx != last) g->buildings[idx] = g->buildings[last];
    g->bld_count--;
    if (in_step)
        index_sync(g);
    else
        bld_index_rebuild(g);
}

// Three points are taken off each hit but at least 1 gets through: 10 becomes 7, and 2 becomes 1.
// The record is only flagged, so pointers and indices stay valid for the caller.
void bld_apply_damage(Game* g, Building* b, float dmg) {
    if (!b) return;
    float eff = dmg - 3.0f;
    if (eff < 1.0f) eff = 1.0f;
    b->hp -= eff;
    float cx, cy;
    bld_centre(b, &cx, &cy);
    particle_burst(g, cx, cy, 2, PART_SPARK, 255, 200, 80);
    // The dead test makes the explosion, log line and ground scar happen once, even if more hits
    // land before the record is removed.
    if (b->hp <= 0.0f && b->dead == 0) {
        b->dead = 1;
        particle_burst(g, cx, cy, 28, PART_FIRE, 255, 140, 40);
        particle_burst(g, cx, cy, 16, PART_DEBRIS, 90, 80, 70);
        particle_burst(g, cx + 10.0f, cy - 8.0f, 10, PART_SMOKE, 100, 90, 80);
        particle_burst(g, cx - 8.0f, cy + 10.0f, 8, PART_FIRE, 55, 45, 40);
        audio_sfx(SFX_EXPLOSION);
        if (g->cam.shake <= 8) g->cam.shake = 9;
        if (b->faction == g->human) game_log(g, "Structure lost: %s", bld_def(b->type)->name);
        map_scar_bld_death(&g->map, b->tx, b->ty, b->w, b->h);
    }
}

void bld_queue_unit(Game* g, int idx, UnitType t) {
    if (idx < 0 || idx >= g->bld_count || idx >= MAX_BUILDINGS) return;
    Building* b = &g->buildings[idx];
    const BldDef* d = bld_def(b->type);
    int n = d->produces_count;
    if (n > UT_COUNT) n = UT_COUNT;
    bool offered = false;
    for (int i = 0; i < n; i++)
        if (d->produces[i] == t) offered = true;
    if (!offered || b->queue_len < 0 || b->queue_len >= MAX_QUEUE) {
        audio_sfx(SFX_REFUSED);
        return;
    }
    int cost = unit_def(t, b->faction)->cost;
    // The faction test stands first because it guards the scrap index.
    if (!faction_ok(b->faction) || g->scrap[b->faction] < cost) {
        audio_sfx(SFX_REFUSED);
        return;
    }
    // The price is paid on queueing, not when production starts.
    b->queue[b->queue_len++] = t;
    g->scrap[b->faction] -= cost;
    audio_sfx(SFX_CONFIRM);
}

// Level 3 divides by 1.36, so a build time of 12 drops to about 8.8. bld_step asks again on each
// step, so a level gained midway shortens the unit in progress.
float bld_prod_time(Game* g, const Building* b) {
    int L = logistics_level(g, b->faction);
    return (float)unit_def(b->producing, b->faction)->build_time / (1.0f + 0.12f * (float)L);
}

static void bld_step(Game* g, Building* b, float dt) {
    const BldDef* d = bld_def(b->type);
    int f = b->faction;

    // Counted before construction advances, so a lab that finishes in this step first counts in
    // the next one.
    if (d->is_lab && b->build >= 1.0f && faction_ok(f)) g->research_labs[f] += 1;

    if (b->build < 1.0f) {
        int L = logistics_level(g, f);
        float total = (float)d->build_time / (1.0f + 0.12f * (float)L);
        // A zero build time would turn progress into 0/0 on a zero step.
        if (total > 0.0f)
            b->build += dt / total;
        else if (dt > 0.0f)
            b->build = 1.0f;
        if (b->build >= 1.0f) {
            b->build = 1.0f;
            b->hp = b->max_hp;
            audio_sfx(SFX_CONFIRM);
        } else {
            // Health follows progress: at build 0.5 it is 0.1 + 0.45 = 0.55 of the maximum.
            b->hp = (0.1f + 0.9f * b->build) * b->max_hp;
        }
    }

    if (b->atk_cd > 0.0f) b->atk_cd -= dt;

    float cx, cy;
    bld_centre(b, &cx, &cy);

    if (d->is_turret && b->build >= 1.0f && b->atk_cd <= 0.0f) {
        float r2 = d->range * d->range;
        int best = -1;
        float best_d2 = 0.0f;
        for (int i = 0; i < g->unit_count && i < MAX_UNITS; i++) {
            const Unit* u = &g->units[i];
            if (u->dead || u->faction == b->faction) continue;
            float dx = u->x - cx, dy = u->y - cy;
            float d2 = dx * dx + dy * dy;
            // Written as a negated less-than so that a NaN distance is skipped too.
            if (!(d2 < r2)) continue;
            if (best < 0 || d2 < best_d2) {
                best = i;
                best_d2 = d2;
            }
        }
        if (best >= 0) {
            bullet_spawn(g, cx, cy, g->units[best].id, -1, d->atk, b->faction, BULLET_TRACER);
            b->atk_cd = 0.6f;
            audio_sfx(SFX_SHOT);
        }
    }

    if (b->build >= 1.0f) {
        if (b->producing == 0 && b->queue_len >= 1) {
            // The clamp keeps the memmove inside the queue array if a damaged record holds too
            // large a length.
            int n = b->queue_len > MAX_QUEUE ? MAX_QUEUE : b->queue_len;
            b->producing = b->queue[0];
            b->prod_total = (float)unit_def(b->producing, b->faction)->build_time;
            b->prod_timer = 0.0f;
            memmove(&b->queue[0], &b->queue[1], (size_t)(n - 1) * sizeof b->queue[0]);
            b->queue_len = n - 1;
        }
        if (b->producing != 0) {
            b->prod_timer += dt;
            if (b->prod_timer >= bld_prod_time(g, b)) {
                unit_spawn(g, b->producing, b->faction, b->rally_x, b->rally_y);
                b->producing = UT_NONE;
                b->prod_timer = 0.0f;
                audio_sfx(SFX_CONFIRM);
            }
        }
    }

    if (d->type == BT_REPAIR && b->build >= 1.0f) {
        for (int i = 0; i < g->unit_count && i < MAX_UNITS; i++) {
            Unit* u = &g->units[i];
            if (u->dead || u->faction != b->faction) continue;
            float dx = u->x - cx, dy = u->y - cy;
            // 25600 is 160 squared, five tiles of 32. Depots do not know of each other, so a unit
            // near two of them is repaired by both.
            if (!(dx * dx + dy * dy < 25600.0f)) continue;
            if (u->hp < u->max_hp) {
                u->hp += 15.0f * dt;
                if (u->hp > u->max_hp) u->hp = u->max_hp;
            }
        }
    }
}

// The lab counts are zeroed and rebuilt by the stepping loop, and the research loop relies on
// them, so the two loops must keep this order.
void bld_update(Game* g, float dt) {
    for (int f = 0; f < 4; f++) g->research_labs[f] = 0;

    for (int i = 0; i < g->bld_count && i < MAX_BUILDINGS; i++) {
        Building* b = &g->buildings[i];
        if (b->dead) continue;
        bld_step(g, b, dt);
    }

    for (int f = 0; f < 4; f++) {
        int n = g->research_labs[f];
        int topic = g->research_topic[f];
        // Losing the last lab drops the topic and its progress; the scrap paid for it is not
        // returned.
        if (n <= 0) {
            g->research_topic[f] = -1;
            g->research_progress[f] = 0.0f;
            continue;
        }
        if (topic < 0) continue;
        // A topic outside the table (a damaged save) is dropped like a finished one.
        if (topic >= RES_COUNT || g->research[f][topic] >= 3) {
            g->research_topic[f] = -1;
            g->research_progress[f] = 0.0f;
            continue;
        }
        // Labs add up: one needs 18 time units for a level, three need 6.
        g->research_progress[f] += dt * (float)n / 18.0f;
        if (g->research_progress[f] >= 1.0f) {
            int lvl = ++g->research[f][topic];
            g->research_progress[f] = 0.0f;
            g->research_topic[f] = -1;
            audio_sfx(SFX_CONFIRM);
            engine_log("%s researched %s (lvl %d)", faction_name((Faction)f), research_name((ResearchKind)topic), lvl);
            if (f == g->human) game_log(g, "Research complete: %s (lvl %d)", research_name((ResearchKind)topic), lvl);
        }
    }

    int count = g->bld_count;
    if (count > MAX_BUILDINGS) count = MAX_BUILDINGS;
    // Runs from the end because removal pulls the last record into the hole. That record was
    // already checked; going upwards would skip it.
    for (int i = count - 1; i >= 0; i--)
        if (g->buildings[i].dead) bld_remove(g, i);
}

// Returns 1 once the topic is paid for and started, 0 otherwise. The lab count comes from the
// latest bld_update, so nothing can start before the first step of a match.
int bld_research(Game* g, Faction f, ResearchKind kind) {
    // The unsigned cast turns a negative kind into a huge number, so one comparison covers both
    // ends.
    if ((unsigned)kind > 4u) return 0;
    if (!faction_ok(f)) return 0;
    if (g->research_labs[f] < 1) return 0;
    if (g->research_topic[f] >= 0) return 0;
    int level = g->research[f][kind];
    if (level > 2) return 0;
    int price = research_cost(kind, level);
    if (g->scrap[f] < price) {
        audio_sfx(SFX_REFUSED);
        return 0;
    }
    g->scrap[f] -= price;
    g->research_topic[f] = kind;
    g->research_progress[f] = 0.0f;
    audio_sfx(SFX_CONFIRM);
    return 1;
}

// A tile is 32 wide, so half a building is 16 per tile: a 2x2 building at tile (10, 5) has its
// centre at (352, 192).
void bld_centre(const Building* b, float* x, float* y) {
    // Wide arithmetic so a damaged record cannot overflow.
    *x = (float)((int64_t)b->tx * 32 + (int64_t)b->w * 16);
    *y = (float)((int64_t)b->ty * 32 + (int64_t)b->h * 16);
}
