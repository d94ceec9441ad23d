// Units: records, id lookup, damage and death, orders, abilities, selection
// and the per-step unit update.
#include "brax.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float TWO_PI = 6.2831855f;
static_assert(Game::UNIT_INDEX_SLOTS >= 2 * MAX_UNITS, "index must stay at most half full");

// Per-faction arrays hold four entries, of which 1 to 3 belong to players.
bool faction_ok(int f) { return f >= FACTION_TARNITE && f <= FACTION_COGLINE; }

// A faction outside the player range gets level 0, which keeps the array index in bounds and turns
// the bonuses in unit_spawn into a factor of 1.
int research_level(const Game* g, int f, ResearchKind k) {
    return faction_ok(f) ? g->research[f][k] : 0;
}

// Loops here take their bound from this rather than from unit_count, so a count outside 0 to
// MAX_UNITS cannot lead them off the array.
int live_count(const Game* g) {
    int n = g->unit_count;
    if (n < 0) return 0;
    return n > MAX_UNITS ? MAX_UNITS : n;
}

int bld_live_count(const Game* g) {
    int n = g->bld_count;
    if (n < 0) return 0;
    return n > MAX_BUILDINGS ? MAX_BUILDINGS : n;
}

bool valid_index(const Game* g, int idx) { return idx >= 0 && idx < live_count(g); }

// ---------------------------------------------------------------- id lookup

void index_sync(Game* g) { g->unit_index.sync(g->unit_count, g->unit_next_id); }

// Call this before changing unit_count or unit_next_id, and index_sync after, as unit_spawn and
// unit_remove do. Otherwise the change made here would itself look like a stale table.
void index_check(Game* g) {
    if (g->unit_index.stale(g->unit_count, g->unit_next_id)) unit_index_rebuild(g);
}

// The slow path of unit_by_id, which works without the table. It passes over dead records, so a
// living unit is found even when a dead one shares its id.
Unit* scan_by_id(Game* g, int id) {
    int n = live_count(g);
    for (int i = 0; i < n; i++)
        if (g->units[i].id == id && g->units[i].dead == 0) return &g->units[i];
    return nullptr;
}

// ---------------------------------------------------------------- geometry

float sq_dist(float x0, float y0, float x1, float y1) {
    // Left squared so that callers can compare with a squared radius and skip the root: 4900
    // stands for 70 pixels and 8100 for 90.
    float dx = x1 - x0, dy = y1 - y0;
    return dx * dx + dy * dy;
}

// Point of a building's footprint rectangle nearest to (x, y).
void nearest_on_rect(const Building* b, float x, float y, float* nx, float* ny) {
    // Tiles are 32 pixels wide; the product is taken in 64 bits so large tile numbers cannot
    // overflow. For tx 2 and w 3 the rectangle runs from 64 to 160, so an x of 200 is pulled to
    // 160 and an x of 100 stays.
    float x0 = (float)((int64_t)b->tx * 32), x1 = (float)((int64_t)b->tx * 32 + (int64_t)b->w * 32);
    float y0 = (float)((int64_t)b->ty * 32), y1 = (float)((int64_t)b->ty * 32 + (int64_t)b->h * 32);
    *nx = x < x0 ? x0 : (x > x1 ? x1 : x);
    *ny = y < y0 ? y0 : (y > y1 ? y1 : y);
}

// Distance from a point to a building's footprint rectangle (0 inside).
float dist_to_rect(const Building* b, float x, float y) {
    float nx, ny;
    nearest_on_rect(b, x, y, &nx, &ny);
    return std::sqrt(sq_dist(nx, ny, x, y));
}

// Radii must stay below 16: near_blds_build relies on it when it picks the cells in which a
// building can be touched.
float unit_radius(int t) { return (t == UT_TANK || t == UT_BEAST) ? 15.0f : 12.0f; }

// 40 or 28 pixels per stride; 0 for the classes whose anim is a flash timer.
float stride_of(int t) {
    switch (t) {
    case UT_BUGGY:
    case UT_TANK:
    case UT_HARVESTER:
    case UT_JEEP:
    case UT_BEAST:
    case UT_RAVAGER:
    case UT_ROCKET:
    case UT_MEDIC: return 40.0f;
    case UT_INFANTRY:
    case UT_MUTANT: return 28.0f;
    // A result of 0 makes timers_and_abilities fade anim, while attack_target and move set it to
    // 1. A type with no case above gets that behaviour.
    default: return 0.0f;
    }
}

// Screen coordinate truncated toward zero; false when it has no int value.
bool screen_coord(float v, int* out) {
    // The lower bound is the next float below -2^31, so -2^31 itself passes, while 2^31, one past
    // the largest int, does not. The negated form also turns away NaN.
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return false;
    *out = (int)v;
    return true;
}

// ---------------------------------------------------------------- selection helpers

void clamp_selection(Game* g) {
    if (g->sel_count < 0) g->sel_count = 0;
    if (g->sel_count > MAX_SELECTION) g->sel_count = MAX_SELECTION;
}

// Appends u to the selection; a full selection leaves it unselected.
bool select_append(Game* g, Unit* u) {
    clamp_selection(g);
    if (g->sel_count >= MAX_SELECTION) return false;
    g->selection[g->sel_count++] = u->id;
    u->selected = 1;
    return true;
}

// ---------------------------------------------------------------- harvesting helpers

Building* nearest_refinery(Game* g, const Unit* u) {
    // Measures to building centres. The strict comparison keeps the lowest index among equal
    // distances.
    int n = bld_live_count(g);
    float best = 1e18f;
    int found = -1;
    for (int i = 0; i < n; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead != 0 || b->faction != u->faction || b->type != BT_REFINERY) continue;
        float cx, cy;
        bld_centre(b, &cx, &cy);
        float d = sq_dist(u->x, u->y, cx, cy);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found < 0 ? nullptr : &g->buildings[found];
}

bool find_scrap(Game* g, float x, float y, float* ox, float* oy) {
    if (!g->map.tiles) return false;
    return map_find_nearest_scrap(&g->map, x, y, ox, oy) != 0;
}

Tile* tile_under(Game* g, const Unit* u) {
    int tx, ty;
    map_world_to_tile(u->x, u->y, &tx, &ty);
    return map_tile(&g->map, tx, ty);
}

bool has_scrap(const Tile* t) { return t && t->terrain == T_SCRAP && t->scrap > 0; }

// A missing definition gives a capacity of 0, so harvest sees no room and the unit does not
// gather.
float capacity_of(const Unit* u) {
    const UnitDef* d = unit_def(UT_HARVESTER, u->faction);
    return d ? (float)d->cargo : 0.0f;
}

// Sets a harvester moving to (x, y). One already walking there on a plan
// younger than a second keeps going (straight on once its path is used up):
// a goal it cannot reach must not be planned for on every step.
void head_for(Game* g, Unit* u, float x, float y) {
    // Exact float equality is meant here: dest_x and dest_y hold the very values of the earlier
    // call when the goal is unchanged. unit_repath sets the timer to one second and
    // timers_and_abilities runs it down.
    if (u->state == STATE_MOVING && u->dest_x == x && u->dest_y == y && u->repath_timer > 0.0f) {
        // With len 0, move steers straight for dest_x and dest_y. Left as it was, a used-up path
        // would make move set the unit idle.
        if (u->path.len < 1 || u->path_idx >= u->path.len) u->path.len = 0;
        return;
    }
    u->dest_x = x;
    u->dest_y = y;
    u->state = STATE_MOVING;
    unit_repath(g, u, x, y);
}

// Returns false with the unit unchanged when there is no scrap to go to, which leaves the caller
// to choose what follows.
bool go_to_scrap(Game* g, Unit* u) {
    float sx, sy;
    if (!find_scrap(g, u->x, u->y, &sx, &sy)) return false;
    head_for(g, u, sx, sy);
    return true;
}

bool go_to_refinery(Game* g, Unit* u) {
    Building* b = nearest_refinery(g, u);
    if (!b) return false;
    float cx, cy;
    bld_centre(b, &cx, &cy);
    head_for(g, u, cx, cy);
    return true;
}

void go_to_scrap_or_idle(Game* g, Unit* u) {
    if (!go_to_scrap(g, u)) u->state = STATE_IDLE;
}

void go_to_refinery_or_idle(Game* g, Unit* u) {
    if (!go_to_refinery(g, u)) u->state = STATE_IDLE;
}

// ---------------------------------------------------------------- neighbour search

// Unit positions, sides and live flags in compact arrays, bucketed by side
// and by cell as they stood when the step's unit update began. Records move
// during that update (separation, then movement), so a query widens its cell
// range by the largest move since bucketing; positions outside the grid or
// not finite, and sides without buckets, are on a list every query reads.
// The answers are those of a scan over every record: sums run over the
// candidates in index order, and a nearest pick is the (distance, index)
// minimum.
constexpr int CELL = 64;
constexpr int GRID = 64;  // cells a side: 4096 pixels, the whole map
constexpr int SIDES = 5;  // faction values 0..4 have buckets
constexpr float GRID_SPAN = (float)(CELL * GRID);
constexpr float INV_CELL = 1.0f / (float)CELL;

bool finite2(float x, float y) { return std::isfinite(x) && std::isfinite(y); }
bool in_grid(float x, float y) { return x >= 0.0f && x < GRID_SPAN && y >= 0.0f && y < GRID_SPAN; }

// Inclusive cell range covering [lo, hi] (clamped to the grid); false when empty.
bool cell_range(float lo, float hi, int* c0, int* c1) {
    // Written so that NaN bounds fail and give an empty range. A range from -10 to 100 gives cells
    // 0 to 1.
    if (!(hi >= 0.0f) || !(lo < GRID_SPAN)) return false;
    *c0 = lo > 0.0f ? (int)(lo * INV_CELL) : 0;
    *c1 = hi < GRID_SPAN ? (int)(hi * INV_CELL) : GRID - 1;
    return *c0 <= *c1;
}

struct NearUnits {
    int n;
    float x[MAX_UNITS], y[MAX_UNITS];    // positions now
    float bx[MAX_UNITS], by[MAX_UNITS];  // positions when bucketed
    int32_t fac[MAX_UNITS];
    uint8_t live[MAX_UNITS];
    uint8_t bucketed[MAX_UNITS];
    // Per side and cell a list through next[], in ascending index order;
    // a bit per cell of each row tells the lists that are not empty.
    int32_t head[SIDES * GRID * GRID];
    // Set for bucketed units alone; the other entries are left over from earlier steps.
    int32_t next[MAX_UNITS];
    uint64_t rows[SIDES * GRID];
    int32_t used[MAX_UNITS];  // cells whose head is set
    int n_used;
    // The struct starts zeroed, and 0 is a valid unit index, so the first build has to fill head
    // with -1.
    bool ready;
    int32_t outside[MAX_UNITS];
    int n_out;
    float drift;  // largest move along an axis of a bucketed unit since bucketing
    // Twice MAX_UNITS, because a unit that near_moved puts on the outside list also stays in its
    // cell list and can be gathered from both.
    int32_t cand[MAX_UNITS * 2];
    int n_cand;
};

// One shared table for the whole update, with its query results in cand. A new near_gather
// overwrites the last one's candidates, so they must be used up first.
NearUnits g_near;

void near_build(Game* g) {
    static_assert(GRID == 64, "a row of cells is one 64-bit mask");
    NearUnits& N = g_near;
    if (!N.ready) {
        for (int32_t& h : N.head) h = -1;
        N.ready = true;
    }
    // Resets just the heads the last build set, rather than all 5 * 64 * 64 = 20480.
    for (int k = 0; k < N.n_used; k++) N.head[N.used[k]] = -1;
    N.n_used = 0;
    memset(N.rows, 0, sizeof N.rows);
    const int n = live_count(g);
    N.n = n;
    N.n_out = 0;
    N.drift = 0.0f;
    for (int i = 0; i < n; i++) {
        const Unit* u = &g->units[i];
        const float x = u->x, y = u->y;
        N.x[i] = N.bx[i] = x;
        N.y[i] = N.by[i] = y;
        N.fac[i] = u->faction;
        N.live[i] = u->dead == 0;
        N.bucketed[i] = 0;
        // Dead units get no list, but their slots are filled so that indices here match those in
        // g->units.
        if (!N.live[i]) continue;
        if (in_grid(x, y) && u->faction >= 0 && u->faction < SIDES)
            N.bucketed[i] = 1;
        else
            N.outside[N.n_out++] = i;
    }
    // Pushed in descending order, so each list ascends.
    for (int i = n - 1; i >= 0; i--) {
        if (!N.bucketed[i]) continue;
        // A unit of side 2 at (200, 130) has cx 3 and row 2 * 64 + 2 = 130, hence cell 130 * 64 +
        // 3 = 8323.
        const int cx = (int)(N.bx[i] * INV_CELL), row = N.fac[i] * GRID + (int)(N.by[i] * INV_CELL);
        const int c = row * GRID + cx;
        // A cell is noted on its first unit only, so used cannot outgrow the number of units.
        if (N.head[c] < 0) {
            N.used[N.n_used++] = c;
            N.rows[row] |= 1ull << cx;
        }
        N.next[i] = N.head[c];
        N.head[c] = i;
    }
}

// Record i has moved to (x, y).
void near_moved(int i, float x, float y) {
    // Must follow each position change during the update. The unit stays in its old cell list; the
    // recorded drift is what lets near_gather still find it there.
    NearUnits& N = g_near;
    // A record added since near_build has no entry in the tables.
    if (i < 0 || i >= N.n) return;
    N.x[i] = x;
    N.y[i] = y;
    if (!N.bucketed[i]) return;
    if (!finite2(x, y)) {
        // Out of every cell's reach now: read it from the list instead.
        N.bucketed[i] = 0;
        // Returning before the drift is updated matters: an infinite move would stretch every
        // later query across the whole grid.
        N.outside[N.n_out++] = i;
        return;
    }
    // Taken per axis because cell ranges are per axis: a move of 3 by 5 needs a drift of 5.
    const float dx = std::fabs(x - N.bx[i]), dy = std::fabs(y - N.by[i]);
    if (dx > N.drift) N.drift = dx;
    if (dy > N.drift) N.drift = dy;
}

// Gathers into N.cand the indices that may lie within R of (qx, qy) (finite,
// R >= 0): those of side `side` when want_side, else of every side but
// `side`, plus the list; unsorted, possibly repeated.
void near_gather(float qx, float qy, float R, int side, bool want_side) {
    NearUnits& N = g_near;
    N.n_cand = 0;
    for (int k = 0; k < N.n_out; k++) N.cand[N.n_cand++] = N.outside[k];
    // The extra pixel is slack for rounding at the edge. With R 24 and drift 3 the reach is 28, so
    // a query at x 100 covers 72 to 128, cells 1 and 2.
    const float reach = R + N.drift + 1.0f;
    int x0, x1, y0, y1;
    // Leaving here still keeps the outside list in cand, so units off the grid are seen by a query
    // off the grid.
    if (!cell_range(qx - reach, qx + reach, &x0, &x1) || !cell_range(qy - reach, qy + reach, &y0, &y1)) return;
    // Builds a mask of columns x0 to x1: for 1 and 2 it is binary 110. The full row is a case of
    // its own because shifting a 64-bit value by 64 is undefined.
    const uint64_t span = (x1 - x0 == 63 ? ~0ull : ((1ull << (x1 - x0 + 1)) - 1)) << x0;
    for (int s = 0; s < SIDES; s++) {
        // A side of -1 with want_side false matches no bucket and so takes all sides, as separate
        // needs.
        if ((s == side) != want_side) continue;
        for (int cy = y0; cy <= y1; cy++) {
            const int row = s * GRID + cy;
            // Clearing the lowest set bit each round visits just the occupied cells of the row.
            for (uint64_t m = N.rows[row] & span; m; m &= m - 1) {
                const int c = row * GRID + __builtin_ctzll(m);
                for (int j = N.head[c]; j >= 0; j = N.next[j]) N.cand[N.n_cand++] = j;
            }
        }
    }
}

// Drops the gathered candidates that keep(j) refuses, keeping the order.
template <class F>
void near_keep(F&& keep) {
    // The write position never passes the read position, so the list can be compacted in place.
    NearUnits& N = g_near;
    int m = 0;
    for (int k = 0; k < N.n_cand; k++)
        if (keep(N.cand[k])) N.cand[m++] = N.cand[k];
    N.n_cand = m;
}

// The gathered candidates in ascending index order, each once.
void near_sort() {
    // Needed where candidates are summed, since float addition depends on order, and where they
    // are healed, since a repeated index would be healed twice. acquire does without it by
    // breaking ties itself.
    NearUnits& N = g_near;
    int32_t* c = N.cand;
    const int m = N.n_cand;
    if (m > 1) {
        std::sort(c, c + m);
        N.n_cand = (int)(std::unique(c, c + m) - c);
    }
}

// Building footprints and centres in compact arrays, with a cell list of the
// buildings a unit in the cell may touch (within 16 pixels of the footprint).
struct NearBlds {
    int n;
    float x0[MAX_BUILDINGS], x1[MAX_BUILDINGS], y0[MAX_BUILDINGS], y1[MAX_BUILDINGS];
    float cx[MAX_BUILDINGS], cy[MAX_BUILDINGS];
    int32_t fac[MAX_BUILDINGS];
    uint8_t live[MAX_BUILDINGS];
    // Per cell a list of nodes (building index, next node), ascending.
    static constexpr int NODES = MAX_BUILDINGS * 16;
    int32_t head[GRID * GRID];
    int32_t node_bld[NODES], node_next[NODES];
    int n_nodes;
    // As large as the node pool because a cell in use holds at least one node.
    int32_t used[NODES];
    int n_used;
    bool ready;
    int32_t always[MAX_BUILDINGS];  // footprints the cells cannot hold
    int n_always;
    bool cells_ok;  // else every query reads every building
    int32_t cand[MAX_BUILDINGS * 2];
    int n_cand;
};

// Filled once per step by near_blds_build; separate and acquire read it as it stood then.
NearBlds g_near_blds;

void near_blds_build(Game* g) {
    NearBlds& B = g_near_blds;
    if (!B.ready) {
        for (int32_t& h : B.head) h = -1;
        B.ready = true;
    }
    for (int k = 0; k < B.n_used; k++) B.head[B.used[k]] = -1;
    B.n_used = 0;
    B.n_nodes = 0;
    const int n = bld_live_count(g);
    B.n = n;
    B.n_always = 0;
    B.cells_ok = true;
    for (int j = 0; j < n; j++) {
        const Building* b = &g->buildings[j];
        B.x0[j] = (float)((int64_t)b->tx * 32);
        B.x1[j] = (float)((int64_t)b->tx * 32 + (int64_t)b->w * 32);
        B.y0[j] = (float)((int64_t)b->ty * 32);
        B.y1[j] = (float)((int64_t)b->ty * 32 + (int64_t)b->h * 32);
        bld_centre(b, &B.cx[j], &B.cy[j]);
        B.fac[j] = b->faction;
        B.live[j] = b->dead == 0;
        // A footprint with negative width or height fits no cell range, so it goes on the list
        // that is read for every position.
        if (B.live[j] && (!(B.x1[j] >= B.x0[j]) || !(B.y1[j] >= B.y0[j]))) B.always[B.n_always++] = j;
    }
    // Pushed in descending order, so each list ascends.
    for (int j = n - 1; j >= 0 && B.cells_ok; j--) {
        if (!B.live[j] || !(B.x1[j] >= B.x0[j]) || !(B.y1[j] >= B.y0[j])) continue;
        // Unit radii are below 16 pixels; a footprint off the grid touches no unit in it.
        int c0, c1, r0, r1;
        // The margin is the 16-pixel bound on unit radii plus one. A footprint from 128 to 192
        // becomes 111 to 209 and is entered in columns 1 to 3.
        if (!cell_range(B.x0[j] - 17.0f, B.x1[j] + 17.0f, &c0, &c1) ||
            !cell_range(B.y0[j] - 17.0f, B.y1[j] + 17.0f, &r0, &r1))
            continue;
        // Checked before any node of this building is written, so the pool cannot overflow. When
        // it runs out the half-built lists are not read, as near_blds_at then returns false, and
        // the next build clears them through used.
        if ((long)(c1 - c0 + 1) * (r1 - r0 + 1) > NearBlds::NODES - B.n_nodes) {
            B.cells_ok = false;
            break;
        }
        for (int cy = r0; cy <= r1; cy++)
            for (int cx = c0; cx <= c1; cx++) {
                const int c = cy * GRID + cx;
                if (B.head[c] < 0) B.used[B.n_used++] = c;
                B.node_bld[B.n_nodes] = j;
                B.node_next[B.n_nodes] = B.head[c];
                B.head[c] = B.n_nodes++;
            }
    }
}

// Buildings a unit at (x, y) may touch, ascending; false when every building
// must be read.
bool near_blds_at(float x, float y) {
    NearBlds& B = g_near_blds;
    // in_grid is false for NaN too, which keeps the cell index below in range.
    if (!B.cells_ok || !in_grid(x, y)) return false;
    const int c = (int)(y * INV_CELL) * GRID + (int)(x * INV_CELL);
    int m = 0;
    for (int k = B.head[c]; k >= 0; k = B.node_next[k]) B.cand[m++] = B.node_bld[k];
    for (int k = 0; k < B.n_always; k++) B.cand[m++] = B.always[k];
    // The cell list already ascends; sorting is needed only when entries of the always list were
    // added behind it.
    if (B.n_always > 0) std::sort(B.cand, B.cand + m);
    B.n_cand = m;
    return true;
}

// ---------------------------------------------------------------- unit update phases

void separate(Game* g, float dt) {
    // Pushes overlapping units apart and off buildings, one unit at a time in index order. Only u
    // moves in its turn, and near_moved publishes the new position, so later units react to where
    // it now stands.
    int n = live_count(g);
    int nb = bld_live_count(g);
    const NearUnits& N = g_near;
    const NearBlds& B = g_near_blds;
    for (int i = 0; i < n; i++) {
        Unit* u = &g->units[i];
        // Units without speed are not pushed, but they still push others.
        if (u->dead != 0 || !(u->speed > 0.0f)) continue;
        float r = unit_radius(u->type);
        float two_r = 2.0f * r;
        float px = 0.0f, py = 0.0f;
        const float ux = u->x, uy = u->y;
        auto pushes = [&](int j) {
            if (j == i || !N.live[j]) return false;
            float dx = ux - N.x[j], dy = uy - N.y[j];
            float s2 = dx * dx + dy * dy;
            // Two units on exactly the same spot are left out, as there is no direction to push
            // and push_unit would divide by zero.
            return s2 > 0.0f && s2 < two_r * two_r;
        };
        auto push_unit = [&](int j) {
            float dx = ux - N.x[j], dy = uy - N.y[j];
            float s2 = dx * dx + dy * dy;
            float s = std::sqrt(s2);
            // The push grows with the overlap: for a radius of 12, two_r is 24 and a distance of
            // 18 gives 0.25.
            float k = (two_r - s) / two_r;
            px += dx / s * k;
            py += dy / s * k;
        };
        if (finite2(ux, uy)) {
            near_gather(ux, uy, two_r, -1, false);
            // Only the few that push are put in index order for the sums.
            near_keep(pushes);
            near_sort();
            for (int k = 0; k < N.n_cand; k++) push_unit(N.cand[k]);
        } else {
            // A position that is not finite has no cells to query, so all records are tested, in
            // index order.
            for (int j = 0; j < n; j++)
                if (pushes(j)) push_unit(j);
        }
        auto push_bld = [&](int j) {
            if (!B.live[j]) return;
            float nx = ux < B.x0[j] ? B.x0[j] : (ux > B.x1[j] ? B.x1[j] : ux);
            float ny = uy < B.y0[j] ? B.y0[j] : (uy > B.y1[j] ? B.y1[j] : uy);
            float ex = ux - nx, ey = uy - ny;
            float e2 = ex * ex + ey * ey;
            if (!(e2 < r * r)) return;
            // Inside the footprint, or within a tenth of a pixel, the nearest point gives no
            // usable direction, so the push runs from the building's centre instead.
            if (e2 < 0.01f) {
                ex = ux - B.cx[j];
                ey = uy - B.cy[j];
                e2 = ex * ex + ey * ey;
            }
            if (e2 > 0.0f) {
                float e = std::sqrt(e2);
                px += ex / e * 1.5f;
                py += ey / e * 1.5f;
            } else {
                px += 1.5f;  // dead centre: any way out will do
            }
        };
        if (near_blds_at(ux, uy)) {
            for (int k = 0; k < B.n_cand; k++) push_bld(B.cand[k]);
        } else {
            for (int j = 0; j < nb; j++) push_bld(j);
        }
        // Applied once all pushes are summed from the old position. A building pushes at 1.5 * 26
        // = 39 pixels a second; a unit push of 0.25 with dt 0.05 moves 0.325 pixels.
        u->x += px * 26.0f * dt;
        u->y += py * 26.0f * dt;
        near_moved(i, u->x, u->y);
    }
}

void timers_and_abilities(Game* g, int i, float dt) {
    Unit* u = &g->units[i];
    // At 3 per second, a flash set to 1 is gone in a third of a second.
    if (stride_of(u->type) == 0.0f && u->anim > 0.0f) u->anim -= 3.0f * dt;
    if (u->repath_timer > 0.0f) u->repath_timer -= dt;
    if (u->ability_cd > 0.0f) u->ability_cd -= dt;
    if (u->ability == ABIL_HEAL) {
        // unit_ability_use starts the cooldown at 8 seconds, so its use also brings 60 hp a second
        // in place of 22 while that runs.
        float rate = u->ability_cd > 0.0f ? 60.0f : 22.0f;
        const NearUnits& N = g_near;
        auto in_reach = [&](int j) {
            return j != i && N.live[j] && N.fac[j] == u->faction && sq_dist(u->x, u->y, N.x[j], N.y[j]) < 4900.0f;
        };
        auto heal = [&](int j) {
            Unit* o = &g->units[j];
            // A unit at or above max_hp is left alone; the cap below would otherwise lower an hp
            // above the maximum.
            if (!(o->hp < o->max_hp)) return;
            float hp = o->hp + rate * dt;
            o->hp = hp < o->max_hp ? hp : o->max_hp;
        };
        if (finite2(u->x, u->y)) {
            near_gather(u->x, u->y, 70.0f, u->faction, true);
            near_keep(in_reach);
            near_sort();
            for (int k = 0; k < N.n_cand; k++) heal(N.cand[k]);
        } else {
            for (int j = 0; j < N.n; j++)
                if (in_reach(j)) heal(j);
        }
    }
    // A sieged unit that comes into the step moving loses its path here, before harvest, combat
    // and move look at its state.
    if (u->ability == ABIL_SIEGE && u->sieged == 1 && u->state == STATE_MOVING) {
        u->state = STATE_IDLE;
        u->path.len = 0;
        u->path_idx = 0;
    }
}

// Runs a harvester as a loop over its state: idle picks a goal, gathering fills the cargo, moving
// delivers it or starts gathering on arrival. Movement itself is left to move, later in the same
// step.
void harvest(Game* g, Unit* u) {
    if (u->type != UT_HARVESTER) return;
    if (u->order == ORDER_NONE) u->order = ORDER_GATHER;
    const float cap = capacity_of(u);
    Tile* t = tile_under(g, u);
    bool room = u->cargo < cap;

    if (u->state == STATE_IDLE) {
        if (has_scrap(t) && room) {
            u->state = STATE_GATHERING;
        } else if (!room) {
            // Without a refinery the unit stays idle, and the search is made again next step.
            go_to_refinery(g, u);
        } else {
            float sx, sy;
            if (find_scrap(g, u->x, u->y, &sx, &sy)) {
                u->order = ORDER_GATHER;
                head_for(g, u, sx, sy);
            }
        }
        return;
    }

    if (u->state == STATE_GATHERING) {
        if (!t) {
            if (room) go_to_scrap_or_idle(g, u);
            else go_to_refinery_or_idle(g, u);
            return;
        }
        if (has_scrap(t) && room) {
            // Takes up to 4 a call, whatever dt is, and no more than fits: at cargo 98 of 100, n
            // becomes 2.
            int n = t->scrap < 4 ? t->scrap : 4;
            float left = cap - u->cargo;
            if (!(left > (float)n)) n = (int)left;
            u->cargo += (float)n;
            int tx, ty;
            map_world_to_tile(u->x, u->y, &tx, &ty);
            map_deplete_scrap(&g->map, tx, ty, n);
        }
        // has_scrap reads the tile again after the depletion, so an emptied tile sends the unit on
        // in the same step.
        if (!(u->cargo < cap)) go_to_refinery_or_idle(g, u);
        else if (!has_scrap(t)) go_to_scrap_or_idle(g, u);
        return;
    }

    if (u->state == STATE_MOVING && (u->order == ORDER_GATHER || u->order == ORDER_RETURN)) {
        // The path to a refinery ends on a tile beside it, so the reach is
        // measured to the footprint, not to the centre.
        Building* ref = nearest_refinery(g, u);
        // Any cargo counts, so a part-filled harvester also delivers when its way to scrap passes
        // a refinery. The reach of 44.8 pixels is 1.4 tiles.
        if (ref && u->cargo > 0.0f && dist_to_rect(ref, u->x, u->y) < 44.8f) {
            // The fraction of the cargo is dropped in the cast. Outside the player factions
            // nothing is credited, but the cargo is emptied all the same.
            if (faction_ok(u->faction)) g->scrap[u->faction] += (int)u->cargo;
            u->cargo = 0.0f;
            audio_sfx(SFX_CONFIRM);
            go_to_scrap_or_idle(g, u);
            return;
        }
        // Still on the way. With no path, and so walking straight, the unit goes on to the lines
        // below each step, and head_for keeps it from planning again each time.
        if (u->path.len > 0 && u->path_idx < u->path.len) return;
        if (has_scrap(t) && room) u->state = STATE_GATHERING;
        else if (!room) go_to_refinery_or_idle(g, u);
        else go_to_scrap_or_idle(g, u);
    }
}

int shot_kind(int t) {
    if (t == UT_TANK || t == UT_ARTILLERY) return BULLET_SHELL;
    if (t == UT_ROCKET) return BULLET_ROCKET;
    return BULLET_ROUND;
}

float reload_base(int t) {
    if (t == UT_ARTILLERY) return 2.2f;
    if (t == UT_INFANTRY) return 0.8f;
    return 1.0f;
}

// Fires when the target is in reach and the weapon is ready, and otherwise closes in. A living
// unit target comes before a building target, which is looked up only when unit_by_id finds none.
void attack_target(Game* g, Unit* u, float dt) {
    if (u->atk_cd > 0.0f) u->atk_cd -= dt;
    float tx, ty;
    int tu = -1, tb = -1;
    Unit* tgt = u->target_unit >= 0 ? unit_by_id(g, u->target_unit) : nullptr;
    if (tgt) {
        tu = tgt->id;
        tx = tgt->x;
        ty = tgt->y;
    } else {
        Building* b = u->target_bld >= 0 ? bld_by_id(g, u->target_bld) : nullptr;
        if (!b) return;
        tb = b->id;
        bld_centre(b, &tx, &ty);
    }
    float d = std::sqrt(sq_dist(u->x, u->y, tx, ty));
    // A sieged unit reaches 1.6 times as far: 320 pixels for a range of 200.
    float reach = u->sieged == 1 ? u->range * 1.6f : u->range;
    if (d <= reach) {
        u->heading = std::atan2(ty - u->y, tx - u->x);
        if (u->atk_cd <= 0.0f) {
            // Shots start 14 pixels ahead of the unit along its new heading, so the heading has to
            // be set first.
            float mx = u->x + 14.0f * std::cos(u->heading);
            float my = u->y + 14.0f * std::sin(u->heading);
            bullet_spawn(g, mx, my, tu, tb, u->attack, u->faction, shot_kind(u->type));
            particle_burst(g, mx, my, 5, PART_SPARK, 255, 230, 120);
            particle_burst(g, mx, my, 3, PART_FIRE, 255, 160, 50);
            // A higher multiplier shortens the wait: artillery with autoloaders at level 2 has 2.2
            // / 1.24, about 1.77 seconds.
            u->atk_cd = reload_base(u->type) / u->reload_mul;
            if (stride_of(u->type) == 0.0f) u->anim = 1.0f;
            audio_sfx(SFX_SHOT);
        }
        return;
    }
    // A holding unit shoots at what is in reach but does not follow it.
    if (u->hold == 1) return;
    // Plans again once the last plan is a second old, or at once when the target is more than 64
    // pixels (4096 squared) from where that plan led.
    if (u->repath_timer <= 0.0f || sq_dist(u->dest_x, u->dest_y, tx, ty) > 4096.0f) {
        u->dest_x = tx;
        u->dest_y = ty;
        unit_repath(g, u, tx, ty);
    }
    // The order stays ORDER_ATTACK, so combat comes back here on the next step while the unit
    // walks.
    u->state = STATE_MOVING;
}

void acquire(Game* g, int i) {
    Unit* u = &g->units[i];
    // A holding unit looks only as far as it can shoot, since it will not walk to a target.
    float radius = u->hold == 1 ? u->range : u->sight;
    float best = radius * radius;
    int found = -1;
    const NearUnits& N = g_near;
    const float ux = u->x, uy = u->y;
    // The nearest enemy, the lowest index among equals, as a scan in index order finds it.
    auto consider = [&](int j) {
        if (!N.live[j] || N.fac[j] == u->faction) return;
        float d = sq_dist(ux, uy, N.x[j], N.y[j]);
        // near_gather's order is not index order, so ties are settled by index here. best starts
        // at the squared radius, and found >= 0 keeps a unit exactly on that edge from being
        // taken.
        if (d < best || (d == best && found >= 0 && j < found)) {
            best = d;
            found = j;
        }
    };
    if (finite2(ux, uy) && std::isfinite(radius)) {
        // near_gather needs a radius of 0 or more; best is a square, so the sign makes no
        // difference there.
        near_gather(ux, uy, std::fabs(radius), u->faction, false);
        for (int k = 0; k < N.n_cand; k++) consider(N.cand[k]);
    } else {
        for (int j = 0; j < N.n; j++) consider(j);
    }
    if (found >= 0) {
        u->target_unit = g->units[found].id;
    } else {
        // Buildings are considered when no enemy unit was found, within the same radius and
        // measured to their centres.
        const NearBlds& B = g_near_blds;
        for (int j = 0; j < B.n; j++) {
            if (!B.live[j] || B.fac[j] == u->faction) continue;
            float d = sq_dist(ux, uy, B.cx[j], B.cy[j]);
            if (d < best) {
                best = d;
                found = j;
            }
        }
        if (found < 0) return;
        u->target_bld = g->buildings[found].id;
    }
    // This sets up the attack; the first shot can come on the next step at the earliest, when
    // combat calls attack_target.
    u->state = STATE_ATTACKING;
    u->order = ORDER_ATTACK;
}

void combat(Game* g, int i, float dt) {
    Unit* u = &g->units[i];
    // Unarmed units neither search nor shoot. A unit under a plain move order does not look for
    // enemies until it is idle.
    if (!(u->attack > 0.0f)) return;
    if (u->order == ORDER_ATTACK) attack_target(g, u, dt);
    else if (u->order == ORDER_ATTACKMOVE || u->state == STATE_IDLE) acquire(g, i);
}

void move(Unit* u, float dt) {
    if (u->state != STATE_MOVING) return;
    float wx, wy;
    if (u->path.len >= 1) {
        // All nodes have been visited. Setting len to 0 also clears the way for the next order.
        if (u->path_idx >= u->path.len) {
            u->state = STATE_IDLE;
            u->path.len = 0;
            return;
        }
        int k = u->path_idx < 0 ? 0 : u->path_idx;
        if (k >= PATH_MAX_NODES) k = PATH_MAX_NODES - 1;
        map_tile_to_world(u->path.nodes[k].tx, u->path.nodes[k].ty, &wx, &wy);
        float d = std::sqrt(sq_dist(u->x, u->y, wx, wy));
        // A waypoint counts as reached within 4 pixels, and that step goes into advancing the
        // index. It also means dist below is at least 4, so the divisions cannot be by zero.
        if (d < 4.0f) {
            u->path_idx += 1;
            return;
        }
    } else {
        wx = u->dest_x;
        wy = u->dest_y;
        float d = std::sqrt(sq_dist(u->x, u->y, wx, wy));
        if (d < 4.0f) {
            u->state = STATE_IDLE;
            return;
        }
    }
    float dx = wx - u->x, dy = wy - u->y;
    float dist = std::sqrt(dx * dx + dy * dy);
    float step = u->speed * dt;
    u->heading = std::atan2(dy, dx);
    // With a step of 10, a waypoint 7 away is passed by 3, which still counts as reached next
    // step; one 5 away would be passed by 5, so the unit is put right on it.
    if (step - dist >= 4.0f) {
        // Landing this far beyond the waypoint would swing round it for ever.
        u->x = wx;
        u->y = wy;
    } else {
        u->x += dx / dist * step;
        u->y += dy / dist * step;
    }
    float stride = stride_of(u->type);
    if (stride > 0.0f) {
        // For walking types anim is an angle in [0, 2 pi) that follows the distance covered: a
        // step of 10 on a stride of 40 adds a quarter turn.
        float a = std::fmod(u->anim + step / stride * TWO_PI, TWO_PI);
        if (a < 0.0f) a += TWO_PI;
        // Catches a sum rounded up to exactly 2 pi, and NaN.
        if (!(a < TWO_PI)) a = 0.0f;
        u->anim = a;
    } else {
        u->anim = 1.0f;
    }
}

}  // namespace

// ---------------------------------------------------------------- id lookup

void unit_index_rebuild(Game* g) {
    // The sync comes after the rebuild to mark the table as current for this count and next id.
    g->unit_index.rebuild(g->units, live_count(g));
    index_sync(g);
}

// Finds a living unit by id, or returns null. The pointer is good until unit_remove runs, which
// may move another record into its slot.
Unit* unit_by_id(Game* g, int id) {
    index_check(g);
    // The table cannot be relied on while two records share an id, so the array is scanned.
    if (g->unit_index.dups) return scan_by_id(g, id);
    int s = g->unit_index.find(id);
    if (s < 0) return nullptr;
    // The table stores index + 1.
    int idx = g->unit_index.val[s] - 1;
    if (idx < 0 || idx >= live_count(g) || g->units[idx].id != id) {
        // Records were rewritten behind the table's back.
        unit_index_rebuild(g);
        return scan_by_id(g, id);
    }
    Unit* u = &g->units[idx];
    // A dead unit stays in the array and the table until unit_update removes it, but it is not
    // handed out.
    return u->dead == 0 ? u : nullptr;
}

// ---------------------------------------------------------------- life and death

int unit_spawn(Game* g, UnitType t, Faction f, float x, float y) {
    // Returns the new unit's index, or -1 when the array is full.
    if (g->unit_count >= MAX_UNITS) return -1;
    if (g->unit_count < 0) g->unit_count = 0;
    index_check(g);
    const UnitDef* d = unit_def(t, f);
    int idx = g->unit_count++;
    Unit* u = &g->units[idx];
    memset(u, 0, sizeof *u);
    u->id = g->unit_next_id++;
    u->type = t;
    u->faction = f;
    u->x = x;
    u->y = y;
    // Without a definition the stats stay 0 from the memset.
    if (d) {
        // Research levels are read at spawn and built into the stats: plating at level 2 turns 100
        // hp into 130.
        u->max_hp = d->hp * (1.0f + 0.15f * (float)research_level(g, f, RES_PLATING));
        u->hp = u->max_hp;
        u->attack = d->attack * (1.0f + 0.15f * (float)research_level(g, f, RES_MUNITIONS));
        u->defense = d->defense;
        u->speed = d->speed * (1.0f + 0.1f * (float)research_level(g, f, RES_DRIVETRAIN));
        u->range = d->range;
        u->sight = d->sight;
        u->ability = d->ability;
    }
    u->reload_mul = 1.0f + 0.12f * (float)research_level(g, f, RES_AUTOLOADERS);
    u->heading = 0.0f;
    u->state = STATE_IDLE;
    u->order = ORDER_NONE;
    // Needed after the memset, because 0 would pass the target >= 0 tests in attack_target.
    u->target_unit = -1;
    u->target_bld = -1;
    // If the table refuses the entry, dups is set and unit_by_id scans from then on.
    if (!g->unit_index.dups && !g->unit_index.add(u->id, idx)) g->unit_index.dups = 1;
    index_sync(g);
    return idx;
}

// Fills the gap with the last record, so that unit's index changes, and pointers and indices held
// across this call may name another unit. Ids remain valid.
void unit_remove(Game* g, int idx) {
    if (!valid_index(g, idx)) return;
    index_check(g);
    Unit* u = &g->units[idx];
    // Must happen before the record is overwritten, while its id can still be read.
    if (u->selected) selection_drop_id(g, u->id);
    int last = live_count(g) - 1;
    // Entries that do not match mean records were written behind the table's back.
    bool in_step = g->unit_index.dups || g->unit_index.remove_swap(u->id, idx, g->units[last].id, last);
    if (idx != last) g->units[idx] = g->units[last];
    g->unit_count = last;
    if (in_step)
        index_sync(g);
    else
        unit_index_rebuild(g);
}

void unit_apply_damage(Game* g, Unit* u, float dmg) {
    // Applies a hit and, on the hit that kills, the effects of death. The record is only marked
    // dead; it stays in place until unit_update removes it, so indices hold through the step.
    if (!u) return;
    // A quarter of the defense is taken off, and a hit does at least 1: 40 against defense 20 does
    // 35, while 3 does 1. The negated test turns a NaN into 1 as well.
    float taken = dmg - 0.25f * u->defense;
    if (!(taken >= 1.0f)) taken = 1.0f;
    u->hp -= taken;
    particle_burst(g, u->x, u->y, 4, PART_SPARK, 255, 200, 80);
    // The check on dead makes the effects below run once, even if more hits land before the record
    // is removed.
    if (!(u->hp <= 0.0f) || u->dead != 0) return;

    u->dead = 1;
    u->state = STATE_DEAD;
    const float x = u->x, y = u->y;
    particle_burst(g, x, y, 32, PART_FIRE, 255, 140, 40);
    particle_burst(g, x, y, 20, PART_DEBRIS, 90, 80, 70);
    particle_burst(g, x + 8.0f, y - 6.0f, 16, PART_SMOKE, 110, 100, 90);
    particle_burst(g, x - 7.0f, y + 6.0f, 14, PART_SPARK, 255, 220, 90);
    particle_burst(g, x + 4.0f, y + 9.0f, 12, PART_FIRE, 60, 50, 45);
    particle_burst(g, x - 5.0f, y - 8.0f, 10, PART_SMOKE, 70, 55, 40);
    particle_burst(g, x + 10.0f, y + 2.0f, 10, PART_FIRE, 255, 100, 30);
    particle_burst(g, x - 9.0f, y - 3.0f, 8, PART_DEBRIS, 255, 160, 50);
    audio_sfx(SFX_EXPLOSION);
    // Raises the shake to 7 but does not cut short a stronger one.
    if (g->cam.shake < 7) g->cam.shake = 7;
    if (u->faction == g->human) {
        const UnitDef* d = unit_def(u->type, u->faction);
        game_log(g, "Unit lost: %s", d && d->name ? d->name : "");
    }
    map_scar_unit_death(&g->map, u->type, x, y);
    if (g->wrecks && g->wreck_count < MAX_WRECKS) {
        int h = g->wreck_head;
        // Brings a bad head back into the ring before it is used as an index.
        if (h < 0 || h >= MAX_WRECKS) h = 0;
        Wreck* w = &g->wrecks[h];
        w->x = x;
        w->y = y;
        w->type = u->type;
        w->faction = u->faction;
        w->heading = u->heading;
        g->wreck_head = (h + 1) % MAX_WRECKS;
        g->wreck_count++;
    }
}

void unit_repath(Game* g, Unit* u, float gx, float gy) {
    // Per call, so that searches on worker threads do not share it.
    Path scratch;
    // Plans from the unit's tile to the goal's tile and starts the one-second timer. It does not
    // set dest_x and dest_y; callers do that, and move depends on them when no path is found.
    int sx, sy, tx, ty;
    map_world_to_tile(u->x, u->y, &sx, &sy);
    map_world_to_tile(gx, gy, &tx, &ty);
    if (path_find(&g->map, sx, sy, tx, ty, &scratch)) {
        path_smooth(&g->map, &scratch);
        int len = scratch.len;
        if (len < 0) len = 0;
        if (len > PATH_MAX_NODES) len = PATH_MAX_NODES;
        // Only the nodes in use are copied; the tail is zeroed so saved records carry no stale bytes.
        memcpy(u->path.nodes, scratch.nodes, sizeof(PathNode) * (size_t)len);
        memset(u->path.nodes + len, 0, sizeof(PathNode) * (size_t)(PATH_MAX_NODES - len));
        u->path.len = len;
        // With more than one node, the walk starts at the second.
        u->path_idx = len > 1 ? 1 : 0;
    } else {
        // An empty path makes move head straight for the destination.
        u->path.len = 0;
    }
    // Set after a failed search too, so that callers which check the timer do not search again on
    // every step.
    u->repath_timer = 1.0f;
}

// ---------------------------------------------------------------- orders

void unit_issue_move(Game* g, int idx, float x, float y, int attackmove) {
    // Worker threads may run this through issue_moves, so it must write nothing but this unit's
    // record.
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    u->dest_x = x;
    u->dest_y = y;
    u->state = STATE_MOVING;
    u->order = attackmove != 0 ? ORDER_ATTACKMOVE : ORDER_MOVE;
    u->target_unit = -1;
    u->target_bld = -1;
    unit_repath(g, u, x, y);
}

namespace {

// Runs order(i), a unit_issue_move of unit list[i], for every i in [0, n).
// When no valid index repeats, each order writes only its own unit and its
// search only reads the map, so the orders run on the worker pool; a unit
// ordered twice gets its orders one after another, in list order.
template <class F>
void issue_moves(Game* g, const int* list, int n, F&& order) {
    bool twice = false;
    if (n > 1) {
        // One bit per unit index: in the list 3, 7, 3 the last entry finds its bit already set.
        uint64_t seen[(MAX_UNITS + 63) / 64] = {};
        for (int i = 0; i < n && !twice; i++) {
            const int idx = list[i];
            // Invalid indices may repeat freely, as the orders ignore them.
            if (!valid_index(g, idx)) continue;
            uint64_t& word = seen[idx / 64];
            const uint64_t bit = (uint64_t)1 << (idx % 64);
            twice = (word & bit) != 0;
            word |= bit;
        }
    }
    if (twice) {
        for (int i = 0; i < n; i++) order(i);
        return;
    }
    brax_parallel_for(n, order);
}

}  // namespace

void unit_issue_move_group(Game* g, const int* list, int n, int attackmove, float x, float y) {
    if (!list || n < 1) return;
    // Lays the units out on a grid about as wide as the rounded square root of n. For n 10 there
    // are 3 columns and half is 1, so entry 5 (column 2, row 1) goes 28 pixels right of the point,
    // level with it.
    int cols = (int)(std::sqrt((float)n) + 0.5f);
    if (cols < 1) cols = 1;
    int half = (cols - 1) / 2;
    issue_moves(g, list, n, [&](int i) {
        int idx = list[i];
        if (!valid_index(g, idx)) return;
        float sx = x, sy = y;
        // Harvesters get the exact point, though their place in the grid stays empty.
        if (g->units[idx].type != UT_HARVESTER) {
            sx = x + (float)((i % cols - half) * 28);
            sy = y + (float)((i / cols - half) * 28);
        }
        unit_issue_move(g, idx, sx, sy, attackmove);
    });
}

void unit_issue_move_each(Game* g, const int* list, int n, float x, float y, int attackmove) {
    if (!list || n < 1) return;
    issue_moves(g, list, n, [&](int i) { unit_issue_move(g, list[i], x, y, attackmove); });
}

void unit_issue_attack_unit(Game* g, int idx, int target) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    u->state = STATE_ATTACKING;
    u->order = ORDER_ATTACK;
    // target is a unit id, not an index; attack_target looks it up on each step, so it outlives
    // moves within the array.
    u->target_unit = target;
    u->target_bld = -1;
}

void unit_issue_attack_bld(Game* g, int idx, int target) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    u->state = STATE_ATTACKING;
    u->order = ORDER_ATTACK;
    u->target_unit = -1;
    u->target_bld = target;
}

void unit_issue_gather(Game* g, int idx, float x, float y) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    u->dest_x = x;
    u->dest_y = y;
    u->state = STATE_MOVING;
    if (u->type == UT_HARVESTER) {
        u->order = ORDER_GATHER;
    } else {
        u->order = ORDER_MOVE;
        u->target_unit = -1;
        u->target_bld = -1;
    }
    unit_repath(g, u, x, y);
}

void unit_issue_gather_nearest(Game* g, int idx) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    if (u->type != UT_HARVESTER) return;
    float sx, sy;
    // With no scrap to be found, the unit keeps its present order.
    if (!find_scrap(g, u->x, u->y, &sx, &sy)) return;
    u->dest_x = sx;
    u->dest_y = sy;
    u->state = STATE_MOVING;
    u->order = ORDER_GATHER;
    unit_repath(g, u, sx, sy);
}

void unit_issue_return(Game* g, int idx) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    if (u->type != UT_HARVESTER) return;
    Building* b = nearest_refinery(g, u);
    if (!b) return;
    float cx, cy;
    bld_centre(b, &cx, &cy);
    u->dest_x = cx;
    u->dest_y = cy;
    u->state = STATE_MOVING;
    // ORDER_RETURN lets harvest handle the delivery; it empties the cargo once the refinery's
    // footprint is in reach.
    u->order = ORDER_RETURN;
    unit_repath(g, u, cx, cy);
}

void unit_issue_stop(Game* g, int idx) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    u->state = STATE_IDLE;
    u->order = ORDER_STOP;
    u->target_unit = -1;
    u->target_bld = -1;
    // Releases a hold. The move, attack and gather orders above leave the flag as it is.
    u->hold = 0;
    u->reserved = 0;
    u->path.len = 0;
    u->path_idx = 0;
}

void unit_issue_hold(Game* g, int idx) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    u->state = STATE_IDLE;
    u->order = ORDER_STOP;
    u->target_unit = -1;
    u->target_bld = -1;
    // Keeps the unit in place: acquire then searches within weapon range only, and attack_target
    // does not give chase.
    u->hold = 1;
    u->path.len = 0;
    u->path_idx = 0;
}

void unit_ability_use(Game* g, int idx) {
    if (!valid_index(g, idx)) return;
    Unit* u = &g->units[idx];
    if (u->ability == ABIL_SIEGE) {
        // Toggles siege. Going into siege while moving, the unit has its path dropped by
        // timers_and_abilities at the next update.
        u->sieged = u->sieged ? 0 : 1;
        audio_sfx(SFX_SELECT);
    } else if (u->ability == ABIL_HEAL) {
        if (u->ability_cd > 0.0f) return;
        u->ability_cd = 8.0f;
        int n = live_count(g);
        // The burst gives 120 hp within 90 pixels and, unlike the steady healing in
        // timers_and_abilities, includes the unit itself.
        for (int j = 0; j < n; j++) {
            Unit* o = &g->units[j];
            if (o->dead != 0 || o->faction != u->faction) continue;
            if (!(sq_dist(u->x, u->y, o->x, o->y) < 8100.0f)) continue;
            float hp = o->hp + 120.0f;
            o->hp = hp < o->max_hp ? hp : o->max_hp;
        }
        particle_burst(g, u->x, u->y, 16, PART_FIRE, 90, 255, 120);
        audio_sfx(SFX_CONFIRM);
    }
}

// ---------------------------------------------------------------- selection

Unit* sel_unit(Game* g, int32_t entry) { return entry < 0 ? nullptr : unit_by_id(g, entry); }

// Buildings share the selection list as the complement of their id, which is negative even for id
// 0: building 5 is stored as -6, and ~(-6) is 5 again.
Building* sel_bld(Game* g, int32_t entry) { return entry < 0 ? bld_by_id(g, ~entry) : nullptr; }

void selection_drop_id(Game* g, int32_t entry) {
    clamp_selection(g);
    int i = 0;
    while (i < g->sel_count) {
        if (g->selection[i] == entry) {
            // The last entry takes the freed place and i stays put, so that entry is tested too.
            // The selection's order is not kept.
            g->selection[i] = g->selection[g->sel_count - 1];
            g->sel_count--;
        } else {
            i++;
        }
    }
}

void unit_clear_selection(Game* g) {
    int n = live_count(g);
    for (int i = 0; i < n; i++) g->units[i].selected = 0;
    // Building ids share the list, so their flags go with it.
    int nb = bld_live_count(g);
    for (int i = 0; i < nb; i++) g->buildings[i].selected = 0;
    g->sel_count = 0;
}

void unit_select_single(Game* g, int idx, int add) {
    if (!valid_index(g, idx)) return;
    // Clearing also drops selected buildings, as they share the list.
    if (add == 0) unit_clear_selection(g);
    select_append(g, &g->units[idx]);
}

void unit_select_all(Game* g, Faction f) {
    unit_clear_selection(g);
    int n = live_count(g);
    for (int i = 0; i < n; i++) {
        Unit* u = &g->units[i];
        if (u->dead == 0 && u->faction == f) select_append(g, u);
    }
}

void unit_select_in_rect(Game* g, int x0, int y0, int x1, int y1, int add) {
    // The corners may come in any order, as a drag can go either way; the edges count as inside.
    int lx = x0 < x1 ? x0 : x1, hx = x0 < x1 ? x1 : x0;
    int ly = y0 < y1 ? y0 : y1, hy = y0 < y1 ? y1 : y0;
    if (add == 0) unit_clear_selection(g);
    int taken = 0;
    int n = live_count(g);
    for (int i = 0; i < n; i++) {
        Unit* u = &g->units[i];
        // Skipping units already selected keeps an added rectangle from listing them twice.
        if (u->dead != 0 || u->faction != g->human || u->selected) continue;
        int sx, sy;
        if (!screen_coord(u->x - g->cam.x, &sx) || !screen_coord(u->y - g->cam.y, &sy)) continue;
        if (sx < lx || sx > hx || sy < ly || sy > hy) continue;
        if (select_append(g, u)) taken++;
    }
    if (taken > 0) audio_sfx(SFX_SELECT);
}

// ---------------------------------------------------------------- per-step update

void unit_update(Game* g, float dt) {
    // The order matters: the id table is checked first, then both neighbour tables are built from
    // the positions before anything moves, since separate and the queries after it read them.
    index_check(g);
    near_build(g);
    near_blds_build(g);
    separate(g, dt);
    // The bound is read again on each pass, so a change in the number of units during the loop is
    // followed.
    for (int i = 0; i < live_count(g); i++) {
        if (g->units[i].dead != 0) continue;
        timers_and_abilities(g, i, dt);
        harvest(g, &g->units[i]);
        combat(g, i, dt);
        move(&g->units[i], dt);
        // Publishes the move, so units later in this loop heal and aim by the new position.
        near_moved(i, g->units[i].x, g->units[i].y);
    }
    // Removal waits until all units have acted, so indices stay matched to the neighbour tables.
    // Going downward, the last record that unit_remove swaps into a gap has already been checked.
    for (int i = live_count(g) - 1; i >= 0; i--)
        if (g->units[i].dead != 0) unit_remove(g, i);
}
