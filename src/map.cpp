// Tile map: generation, queries, fog, scrap, ground scars and A* path finding.
#include "brax.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

const int NX[8] = {1, -1, 0, 0, 1, 1, -1, -1};
const int NY[8] = {0, 0, 1, -1, 1, -1, 1, -1};

namespace {

// Visits the in-bounds tiles of the disc (cx, cy, r): ty outer, tx inner, both
// ascending. Off-map positions are skipped without cost, so clipping the loop
// ranges to the map keeps the visiting order (and the generator's draws)
// unchanged. 64-bit bounds keep absurd centres or radii from overflowing.
template <class F>
void for_disc(int w, int h, int64_t cx, int64_t cy, int64_t r, F&& fn) {
    if (r < 0 || w <= 0 || h <= 0) return;
    int64_t y0 = cy - r, y1 = cy + r, x0 = cx - r, x1 = cx + r;
    if (y0 < 0) y0 = 0;
    if (x0 < 0) x0 = 0;
    if (y1 > h - 1) y1 = h - 1;
    if (x1 > w - 1) x1 = w - 1;
    // Centres or radii from corrupt records could overflow a 64-bit square.
    const __int128 rr = (__int128)r * r;
    for (int64_t ty = y0; ty <= y1; ty++) {
        const __int128 dy = (__int128)(ty - cy);
        for (int64_t tx = x0; tx <= x1; tx++) {
            const __int128 dx = (__int128)(tx - cx);
            if (dx * dx + dy * dy <= rr) fn((int)tx, (int)ty);
        }
    }
}

struct StyleCounts {
    int lakes, grass, rubble;
};

StyleCounts style_counts(int style) {
    switch (style) {
    case MAP_STYLE_OVERGROWN: return {4, 20, 22};
    case MAP_STYLE_LAKES: return {16, 10, 30};
    case MAP_STYLE_FORTIFIED: return {8, 8, 55};
    default: return {8, 14, 40};
    }
}

// Truncation toward zero of v, refused (false) when v is NaN, infinite or
// outside the int range, where a plain conversion would be undefined.
bool float_to_int(float v, int* out) {
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return false;
    *out = (int)v;
    return true;
}

bool world_to_tile(float wx, float wy, int* tx, int* ty) {
    const float inv = 1.0f / 32.0f;
    int x, y;
    if (!float_to_int(wx * inv, &x) || !float_to_int(wy * inv, &y)) return false;
    *tx = x;
    *ty = y;
    return true;
}

void clear_square(GameMap* m, int sx, int sy) {
    for (int ty = sy - 8; ty <= sy + 8; ty++)
        for (int tx = sx - 8; tx <= sx + 8; tx++) {
            Tile* t = map_tile(m, tx, ty);
            if (!t) continue;
            t->terrain = T_WASTELAND;
            t->walkable = 1;
            t->occupied = 0;
        }
}

}  // namespace

// ---------------------------------------------------------------- generation

void map_init(GameMap* m, RNG* rng) {
    map_free(m);
    m->w = MAP_W;
    m->h = MAP_H;
    m->scrap_fields = 0;
    const int w = m->w, h = m->h;
    m->tiles = (Tile*)calloc((size_t)w * h, sizeof(Tile));
    m->fog = (uint8_t*)calloc((size_t)w * h, 1);
    if (!m->tiles || !m->fog) {
        // Without memory the map stays empty: every query refuses it.
        map_free(m);
        m->w = 0;
        m->h = 0;
        return;
    }
    Tile* tiles = m->tiles;

    for (int ty = 0; ty < h; ty++)
        for (int tx = 0; tx < w; tx++) {
            Tile* t = &tiles[ty * w + tx];
            t->terrain = T_WASTELAND;
            t->variant = (uint8_t)rng_range(rng, 0, 7);
            t->occupied = 0;
            t->walkable = 1;
            t->scrap = 0;
        }

    const StyleCounts sc = style_counts(m->style);

    for (int i = 0; i < sc.rubble; i++) {
        int cx = rng_range(rng, 4, w - 5);
        int cy = rng_range(rng, 4, h - 5);
        int r = rng_range(rng, 3, 9);
        for_disc(w, h, cx, cy, r, [&](int tx, int ty) {
            if (rng_f32(rng) < 0.7f) tiles[ty * w + tx].terrain = T_RUBBLE;
        });
    }

    for (int i = 0; i < sc.grass; i++) {
        int cx = rng_range(rng, 4, w - 5);
        int cy = rng_range(rng, 4, h - 5);
        int r = rng_range(rng, 3, 7);
        for_disc(w, h, cx, cy, r, [&](int tx, int ty) { tiles[ty * w + tx].terrain = T_GRASS; });
    }

    for (int i = 0; i < 6; i++) {
        int horiz = rng_range(rng, 0, 1);
        (void)rng_range(rng, 8, w - 9);  // drawn and unused; keeps the sequence
        int len = rng_range(rng, 20, 60);
        int x = rng_range(rng, 2, w - 3);
        int y = rng_range(rng, 2, h - 3);
        for (int k = 0; k < len; k++) {
            if (Tile* t = map_tile(m, x, y)) t->terrain = T_ROAD;
            float a = rng_f32(rng);
            int b = rng_range(rng, -1, 1);
            int s = a < 0.85f ? 1 : 0;
            if (horiz) {
                x += s;
                y += b;
            } else {
                x += b;
                y += s;
            }
        }
    }

    for (int i = 0; i < sc.lakes; i++) {
        int cx = rng_range(rng, 6, w - 7);
        int cy = rng_range(rng, 6, h - 7);
        int r = rng_range(rng, 3, 8);
        for_disc(w, h, cx, cy, r, [&](int tx, int ty) {
            Tile* t = &tiles[ty * w + tx];
            t->terrain = T_WATER;
            t->walkable = 0;
        });
    }

    for (int i = 0; i < 10; i++) {
        int cx = rng_range(rng, 6, w - 7);
        int cy = rng_range(rng, 6, h - 7);
        int r = rng_range(rng, 3, 9);
        for_disc(w, h, cx, cy, r, [&](int tx, int ty) {
            Tile* t = &tiles[ty * w + tx];
            if (t->terrain == T_WATER) return;
            t->terrain = T_ROCK;
            t->walkable = 0;
        });
    }

    for (int attempt = 1; attempt <= 4000; attempt++) {
        int cx = rng_range(rng, 6, w - 7);
        int cy = rng_range(rng, 6, h - 7);
        int r = rng_range(rng, 2, 4);
        int d1 = (cx - 10) * (cx - 10) + (cy - (h - 10)) * (cy - (h - 10));
        int d2 = (cx - (w - 10)) * (cx - (w - 10)) + (cy - 10) * (cy - 10);
        if (d1 >= 400 && d2 >= 400) {
            for_disc(w, h, cx, cy, r, [&](int tx, int ty) {
                Tile* t = &tiles[ty * w + tx];
                if (t->walkable == 0 || t->terrain == T_WATER) return;
                t->terrain = T_SCRAP;
                t->scrap = 255;
                m->scrap_fields++;
            });
        }
        if (m->scrap_fields > 21) break;
    }

    m->spawn_x[1] = 10;
    m->spawn_y[1] = h - 10;
    m->spawn_x[2] = w - 10;
    m->spawn_y[2] = 10;
    m->spawn_x[3] = 10;
    m->spawn_y[3] = 10;

    // The third start is cleared too: a faction placed there must not stand
    // in rock or water. This runs after every draw, so the rest of the map
    // is unchanged.
    for (int s = 1; s <= 3; s++) clear_square(m, m->spawn_x[s], m->spawn_y[s]);
}

void map_free(GameMap* m) {
    if (!m) return;
    free(m->tiles);
    free(m->fog);
    m->tiles = nullptr;
    m->fog = nullptr;
}

// ---------------------------------------------------------------- queries

int map_in_bounds(GameMap* m, int tx, int ty) {
    if (!m) return 0;
    return tx >= 0 && tx < m->w && ty >= 0 && ty < m->h;
}

Tile* map_tile(GameMap* m, int tx, int ty) {
    if (!map_in_bounds(m, tx, ty) || !m->tiles) return nullptr;
    return &m->tiles[ty * m->w + tx];
}

int map_walkable(GameMap* m, int tx, int ty) {
    Tile* t = map_tile(m, tx, ty);
    return t && t->walkable != 0 && t->occupied == 0;
}

void map_world_to_tile(float wx, float wy, int* tx, int* ty) {
    // A point that has no int tile lands off the map, where every bounds
    // check refuses it.
    if (!world_to_tile(wx, wy, tx, ty)) {
        *tx = -1;
        *ty = -1;
    }
}

void map_tile_to_world(int tx, int ty, float* wx, float* wy) {
    *wx = (float)(32 * (int64_t)tx + 16);
    *wy = (float)(32 * (int64_t)ty + 16);
}

// ---------------------------------------------------------------- fog

namespace {

// Largest s with s * s <= v, for the squares of damaged records' radii.
uint64_t isqrt_u128(unsigned __int128 v) {
    uint64_t s = (uint64_t)std::sqrt((double)v);
    while ((unsigned __int128)s * s > v) s--;
    while ((unsigned __int128)(s + 1) * (s + 1) <= v) s++;
    return s;
}

// Half-widths of the rows of discs with the radii units and buildings have.
constexpr int HW_R = 64;
const int32_t* half_widths() {
    static const std::vector<int32_t> t = [] {
        std::vector<int32_t> v((size_t)HW_R * HW_R, 0);
        for (int r = 0; r < HW_R; r++)
            for (int dy = 0; dy <= r; dy++) v[(size_t)r * HW_R + dy] = (int32_t)brax_isqrt((uint64_t)(r * r - dy * dy));
        return v;
    }();
    return t.data();
}

// The in-bounds tiles of the disc (cx, cy, r) as one span per row,
// fn(ty, x0, x1) with x0..x1 inclusive: the tiles for_disc visits, found
// with an exact square root per row instead of a test per tile.
template <class F>
void for_disc_rows(int w, int h, int64_t cx, int64_t cy, int64_t r, F&& fn) {
    if (r < 0 || w <= 0 || h <= 0) return;
    int64_t y0 = cy - r, y1 = cy + r;
    if (y0 < 0) y0 = 0;
    if (y1 > h - 1) y1 = h - 1;
    const unsigned __int128 rr = (unsigned __int128)r * (unsigned __int128)r;
    // Radii of real records keep the squares within 52 bits, where the
    // floating square root is exact; the wide root is for damaged ones.
    const bool small = r < (int64_t)1 << 26;
    for (int64_t ty = y0; ty <= y1; ty++) {
        const int64_t dy = ty - cy;
        const uint64_t ady = (uint64_t)(dy < 0 ? -dy : dy);
        int64_t hw;
        if (r < HW_R) {
            hw = half_widths()[r * HW_R + (int64_t)ady];
        } else if (small) {
            hw = (int64_t)brax_isqrt((uint64_t)rr - ady * ady);
        } else {
            hw = (int64_t)isqrt_u128(rr - (unsigned __int128)ady * ady);
        }
        int64_t x0 = cx - hw, x1 = cx + hw;
        if (x0 < 0) x0 = 0;
        if (x1 > w - 1) x1 = w - 1;
        if (x0 <= x1) fn((int)ty, (int)x0, (int)x1);
    }
}

// Tiles the buildings of one side see, kept until the buildings change.
struct BldSight {
    int w = 0, h = 0, f = -1;
    std::vector<int64_t> key;  // centre and radius of every disc, in order
    std::vector<uint8_t> mask;
};

const std::vector<uint8_t>& bld_sight_of(Game* g, Faction f) {
    thread_local BldSight c;
    thread_local std::vector<int64_t> key;
    const GameMap* m = &g->map;
    key.clear();
    int bcount = g->bld_count;
    if (bcount > MAX_BUILDINGS) bcount = MAX_BUILDINGS;
    for (int i = 0; i < bcount; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead != 0 || b->faction != f) continue;
        key.push_back((int64_t)b->tx + b->w / 2);
        key.push_back((int64_t)b->ty + b->h / 2);
        key.push_back((int64_t)b->w + 8);
    }
    if (c.w == m->w && c.h == m->h && c.f == f && c.key == key) return c.mask;
    c.w = m->w;
    c.h = m->h;
    c.f = f;
    c.key = key;
    c.mask.assign((size_t)m->w * (size_t)m->h, 0);
    uint8_t* mask = c.mask.data();
    const int w = m->w;
    for (size_t k = 0; k < key.size(); k += 3)
        for_disc_rows(m->w, m->h, key[k], key[k + 1], key[k + 2],
                      [&](int ty, int x0, int x1) { memset(mask + (size_t)ty * w + x0, 1, (size_t)(x1 - x0 + 1)); });
    return c.mask;
}

// The cache grows with the buildings; a fog without it would differ.
const std::vector<uint8_t>& bld_sight(Game* g, Faction f) {
    try {
        return bld_sight_of(g, f);
    } catch (const std::bad_alloc&) {
        brax_out_of_memory("fog of the buildings");
    }
}

}  // namespace

void map_update_fog(Game* g, Faction f) {
    GameMap* m = &g->map;
    if (!m->fog || m->w <= 0 || m->h <= 0) return;
    const int w = m->w, h = m->h;
    uint8_t* fog = m->fog;
    const size_t n = (size_t)w * (size_t)h;
    // Every tile a building sees ends visible whatever the units see, so
    // that part is laid down with the ageing of last step's view.
    const uint8_t* seen = bld_sight(g, f).data();
    for (size_t i = 0; i < n; i++) {
        const uint8_t v = fog[i];
        fog[i] = seen[i] ? (uint8_t)FOG_VISIBLE : (v == FOG_VISIBLE ? (uint8_t)FOG_SEEN : v);
    }

    auto reveal = [&](int ty, int x0, int x1) { memset(fog + (size_t)ty * w + x0, FOG_VISIBLE, (size_t)(x1 - x0 + 1)); };

    int ucount = g->unit_count;
    if (ucount > MAX_UNITS) ucount = MAX_UNITS;
    for (int i = 0; i < ucount; i++) {
        const Unit* u = &g->units[i];
        if (u->dead != 0 || u->faction != f) continue;
        int cx, cy;
        if (!world_to_tile(u->x, u->y, &cx, &cy)) continue;  // nowhere to see from
        int64_t r = 3;
        int q;
        if (float_to_int(u->sight / 32.0f, &q)) {
            if (q > r) r = q;
        } else if (u->sight > 0.0f) {
            r = (int64_t)w + h;  // beyond any map: covers it all
        }
        for_disc_rows(w, h, cx, cy, r + 1, reveal);
    }
}

// ---------------------------------------------------------------- scrap

int map_find_nearest_scrap(GameMap* m, float wx, float wy, float* outx, float* outy) {
    if (!m->tiles) return 0;
    float best = 1e18f;
    int bx = -1, by = -1;
    for (int ty = 0; ty < m->h; ty++)
        for (int tx = 0; tx < m->w; tx++) {
            const Tile* t = &m->tiles[ty * m->w + tx];
            // Scrap under a building cannot be reached by a harvester.
            if (t->terrain != T_SCRAP || t->scrap == 0 || t->occupied != 0) continue;
            float dx = (float)(32 * tx) - wx;
            float dy = (float)(32 * ty) - wy;
            float d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                bx = tx;
                by = ty;
            }
        }
    if (bx < 0) return 0;
    map_tile_to_world(bx, by, outx, outy);
    return 1;
}

void map_deplete_scrap(GameMap* m, int tx, int ty, int amount) {
    Tile* t = map_tile(m, tx, ty);
    if (!t || t->terrain != T_SCRAP) return;
    if (amount < 0) amount = 0;
    int s = (int)t->scrap - amount;
    if (s > 0) {
        t->scrap = (uint8_t)s;
    } else {
        t->scrap = 0;
        t->terrain = T_RUBBLE;
    }
}

// ---------------------------------------------------------------- scars

void map_scar_rubble(GameMap* m, int tx, int ty) {
    Tile* t = map_tile(m, tx, ty);
    if (!t) return;
    if (t->terrain == T_WATER || t->terrain == T_ROCK || t->terrain == T_ROAD || t->terrain == T_SCRAP)
        return;
    t->terrain = T_RUBBLE;
    t->walkable = 1;
    t->scrap = 0;
}

void map_scar_scrap_fleck(GameMap* m, int tx, int ty, int amount) {
    Tile* t = map_tile(m, tx, ty);
    if (!t) return;
    if (t->terrain == T_WATER || t->terrain == T_ROCK || t->terrain == T_ROAD) return;
    if (t->terrain == T_SCRAP && t->scrap > 0) return;
    t->terrain = T_SCRAP;
    t->walkable = 1;
    t->scrap = (uint8_t)(amount == 0 ? 40 : amount);
}

void map_scar_unit_death(GameMap* m, UnitType t, float wx, float wy) {
    int cx, cy;
    if (!world_to_tile(wx, wy, &cx, &cy)) return;
    // Every stamp lies within one tile of the centre, so a centre farther off
    // the map changes nothing; this also keeps cx - 1 and cy - 1 in int range.
    if (cx < -1 || cy < -1 || cx > m->w || cy > m->h) return;
    // Wrapping 32-bit arithmetic, as two's-complement ints would give.
    const uint32_t ux = (uint32_t)cx, uy = (uint32_t)cy;
    map_scar_rubble(m, cx, cy);
    switch (t) {
    case UT_TANK:
    case UT_HARVESTER:
    case UT_ARTILLERY:
    case UT_RAVAGER:
        for (int k = 0; k <= 5; k++) map_scar_rubble(m, cx + NX[k], cy + NY[k]);
        map_scar_scrap_fleck(m, cx + 1, cy - 1, (int)((uy + 7u * ux) & 63u) + 55);
        map_scar_scrap_fleck(m, cx - 1, cy + 1, (int)((3u * ux + 5u * uy) & 47u) + 40);
        break;
    case UT_BUGGY:
    case UT_JEEP:
    case UT_BEAST:
    case UT_ROCKET:
        for (int k = 0; k <= 2; k++) map_scar_rubble(m, cx + NX[k], cy + NY[k]);
        map_scar_scrap_fleck(m, cx + NX[cx & 3], cy + NY[cy & 3], (int)((ux + uy) & 31u) + 35);
        break;
    default: break;
    }
}

void map_scar_bld_death(GameMap* m, int tx, int ty, int w, int h) {
    if (!m->tiles) return;
    const int64_t W = w > 1 ? w : 1, H = h > 1 ? h : 1;
    const int64_t x0 = tx, y0 = ty, x1 = x0 + W - 1, y1 = y0 + H - 1;
    // Stamps only act on map tiles, so every loop is clipped to the map.
    auto clip_lo = [](int64_t v) { return v < 0 ? (int64_t)0 : v; };
    auto clip_hi = [](int64_t v, int n) { return v > n - 1 ? (int64_t)n - 1 : v; };
    for (int64_t y = clip_lo(y0); y <= clip_hi(y1, m->h); y++)
        for (int64_t x = clip_lo(x0); x <= clip_hi(x1, m->w); x++) map_scar_rubble(m, (int)x, (int)y);
    for (int64_t y = clip_lo(y0); y <= clip_hi(y1, m->h); y++) {
        if (x0 - 1 >= 0 && x0 - 1 < m->w) map_scar_rubble(m, (int)(x0 - 1), (int)y);
        if (x1 + 1 >= 0 && x1 + 1 < m->w) map_scar_rubble(m, (int)(x1 + 1), (int)y);
    }
    for (int64_t x = clip_lo(x0); x <= clip_hi(x1, m->w); x++) {
        if (y0 - 1 >= 0 && y0 - 1 < m->h) map_scar_rubble(m, (int)x, (int)(y0 - 1));
        if (y1 + 1 >= 0 && y1 + 1 < m->h) map_scar_rubble(m, (int)x, (int)(y1 + 1));
    }
    const int64_t fx = x0 + W / 2, fy = y0 + H / 2;
    // Wrapping 32-bit arithmetic, as two's-complement ints would give.
    const uint32_t mix = 11u * (uint32_t)tx + 13u * (uint32_t)ty;
    const int amount = (int)(mix & 80u) + 70;
    if (fx >= 0 && fx < m->w && fy >= 0 && fy < m->h) map_scar_scrap_fleck(m, (int)fx, (int)fy, amount);
}

// ---------------------------------------------------------------- path finding

namespace {

constexpr int ASTAR_CELLS = 16384;
constexpr int ASTAR_MAX_POPS = 65536;
// Every expansion closes one cell and pushes at most its eight neighbours,
// so one start push plus eight per cell bounds the open list.
constexpr int ASTAR_HEAP_CAP = 8 * ASTAR_CELLS + 1;

// A cell's g and came hold for the current search only when its stamp is the
// search's (even) generation or that plus one (closed); any older stamp reads
// as unreached and open, so a search need not reset the block.
struct AStarCell {
    int32_t g;
    uint32_t stamp;
};

// An open-list entry carries its cell's f, so that sifting reads no other
// array. A cell may stand in the list more than once; all its entries carry
// its latest f (see rekey).
struct HeapEntry {
    int32_t key;
    int32_t cell;
};

struct AStar {
    AStarCell cell[ASTAR_CELLS];
    int came[ASTAR_CELLS];
    HeapEntry heap[ASTAR_HEAP_CAP + 1];  // + 1 for the sentinel of heap_pop
    int heap_n;
    uint32_t gen;
};

struct AStarFree {
    void operator()(AStar* a) const { free(a); }
};

// One block per thread, so that searches on worker threads do not share it.
thread_local std::unique_ptr<AStar, AStarFree> t_astar;

bool astar_scratch() {
    if (!t_astar) t_astar.reset((AStar*)brax_scratch_alloc(sizeof(AStar)));
    return t_astar != nullptr;
}

// Pool threads get theirs when they start, so a search never lacks it there.
[[maybe_unused]] const bool g_astar_registered = (brax_worker_scratch(astar_scratch), true);

int estimate(int x, int y, int gx, int gy) {
    int dx = std::abs(x - gx), dy = std::abs(y - gy);
    int mn = dx < dy ? dx : dy;
    return dx + dy - 6 * mn;
}

void heap_push(AStar* a, int key, int cell) {
    HeapEntry* heap = a->heap;
    int i = a->heap_n++;
    while (i > 0) {
        const int p = (i - 1) / 2;
        if (!(heap[p].key > key)) break;
        heap[i] = heap[p];
        i = p;
    }
    heap[i] = {key, cell};
}

int heap_pop(AStar* a) {
    HeapEntry* heap = a->heap;
    const int top = heap[0].cell;
    const int n = --a->heap_n;
    const HeapEntry moving = heap[n];
    // A missing right child reads as this key, which never wins.
    heap[n] = {INT32_MAX, -1};
    int i = 0;
    for (;;) {
        const int l = 2 * i + 1;
        if (l >= n) break;
        // The smaller child, the left one on equal keys, replaces the parent
        // only when strictly smaller; that is the usual three-way pick.
        const int kl = heap[l].key, kr = heap[l + 1].key;
        const int c = l + (int)(kr < kl);
        const int kc = kr < kl ? kr : kl;
        if (!(kc < moving.key)) break;
        heap[i] = heap[c];
        i = c;
    }
    heap[i] = moving;
    return top;
}

// A cell's f is one value however often it stands in the list: when it drops,
// the cell's older entries compare with the new value too, where they stand.
void rekey(AStar* a, int cell, int key) {
    HeapEntry* heap = a->heap;
    for (int j = 0, n = a->heap_n; j < n; j++)
        if (heap[j].cell == cell) heap[j].key = key;
}

void zero_tail(Path* p) {
    int len = p->len < 0 ? 0 : (p->len > PATH_MAX_NODES ? PATH_MAX_NODES : p->len);
    memset(&p->nodes[len], 0, sizeof(PathNode) * (size_t)(PATH_MAX_NODES - len));
}

}  // namespace

int path_find(GameMap* m, int sx, int sy, int gx, int gy, Path* out) {
    if (!out) return 0;
    out->len = 0;
    zero_tail(out);
    if (!m || !m->tiles) return 0;
    if (m->w <= 0 || m->h <= 0 || (int64_t)m->w * m->h > ASTAR_CELLS) return 0;
    if (!map_in_bounds(m, sx, sy) || !map_in_bounds(m, gx, gy)) return 0;

    if (!map_walkable(m, gx, gy)) {
        int best = -1, bx = 0, by = 0;
        for (int k = 0; k < 8; k++) {
            int nx = gx + NX[k], ny = gy + NY[k];
            if (!map_walkable(m, nx, ny)) continue;
            int d = std::abs(nx - sx) + std::abs(ny - sy);
            if (best < 0 || d < best) {
                best = d;
                bx = nx;
                by = ny;
            }
        }
        if (best < 0) return 0;
        gx = bx;
        gy = by;
    }

    // Answering "no path" instead would change the match.
    if (!astar_scratch()) brax_out_of_memory("path search block");
    AStar* a = t_astar.get();
    a->gen += 2;
    if (a->gen == 0) {
        // Wrapped: stamps from long ago could pass for current ones.
        for (AStarCell& c : a->cell) c.stamp = 0;
        a->gen = 2;
    }
    const uint32_t open = a->gen, closed = a->gen + 1;
    a->heap_n = 0;

    const int w = m->w, h = m->h;
    const Tile* tiles = m->tiles;
    AStarCell* cell = a->cell;
    int* came = a->came;
    const int start = sy * w + sx, goal = gy * w + gx;
    cell[start] = {0, open};
    came[start] = -1;
    heap_push(a, estimate(sx, sy, gx, gy), start);

    // A width that is a power of two (every map in play) splits a cell index without dividing.
    int shift = -1;
    if ((w & (w - 1)) == 0)
        for (shift = 0; (1 << shift) < w; shift++) {
        }
    // Cell offsets of the neighbours, in the order of NX and NY.
    int step[8];
    for (int k = 0; k < 8; k++) step[k] = NY[k] * w + NX[k];

    int pops = 0;
    for (;;) {
        if (a->heap_n == 0) return 0;
        if (pops == ASTAR_MAX_POPS) return 0;
        const int cur = heap_pop(a);
        pops++;
        if (cell[cur].stamp == closed) continue;
        cell[cur].stamp = closed;
        if (cur == goal) break;
        const int cx = shift >= 0 ? cur & (w - 1) : cur % w, cy = shift >= 0 ? cur >> shift : cur / w;
        const int gcur = cell[cur].g;
        const bool inner = cx > 0 && cx < w - 1 && cy > 0 && cy < h - 1;
        for (int k = 0; k < 8; k++) {
            const int nx = cx + NX[k], ny = cy + NY[k];
            if (!inner && (nx < 0 || nx >= w || ny < 0 || ny >= h)) continue;
            const int ni = cur + step[k];
            AStarCell& c = cell[ni];
            if (c.stamp == closed) continue;
            if (ni != goal && (tiles[ni].walkable == 0 || tiles[ni].occupied != 0)) continue;
            const int ng = gcur + (k < 4 ? 10 : 14);
            if (c.stamp != open || ng < c.g) {
                const int key = ng + estimate(nx, ny, gx, gy);
                if (c.stamp == open) rekey(a, ni, key);
                c = {ng, open};
                came[ni] = cur;
                heap_push(a, key, ni);
            }
        }
    }

    // The came chain strictly decreases in cost, so it ends at the start.
    int n = 0;
    for (int c = goal; c != -1; c = came[c]) n++;
    int len = n < PATH_MAX_NODES ? n : PATH_MAX_NODES;
    int pos = n - 1;  // position of the chain's current cell, counted from the start
    for (int c = goal; c != -1; c = came[c], pos--) {
        if (pos < len) {
            out->nodes[pos].tx = c % w;
            out->nodes[pos].ty = c / w;
        }
    }
    out->len = len;
    return 1;
}

namespace {

bool line_clear(GameMap* m, int x0, int y0, int x1, int y1) {
    const int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t steps = adx > ady ? adx : ady;
    if (steps < 2) return true;
    // Stops at the first blocked tile; an off-map tile is blocked, so even a
    // corrupt far-away node ends the walk within a map's width.
    for (int64_t s = 1; s <= steps - 1; s++) {
        const int64_t x = x0 + dx * s / steps, y = y0 + dy * s / steps;
        if (x < 0 || y < 0 || x >= m->w || y >= m->h) return false;
        if (!map_walkable(m, (int)x, (int)y)) return false;
    }
    return true;
}

}  // namespace

void path_smooth(GameMap* m, Path* p) {
    if (!m || !p) return;
    int len = p->len;
    if (len < 3) return;
    if (len > PATH_MAX_NODES) len = PATH_MAX_NODES;
    int a = 0, o = 0;
    while (a < len - 1) {
        int next = a + 1;
        for (int j = len - 1; j >= a + 2; j--) {
            if (line_clear(m, p->nodes[a].tx, p->nodes[a].ty, p->nodes[j].tx, p->nodes[j].ty)) {
                next = j;
                break;
            }
        }
        p->nodes[o++] = p->nodes[a];
        a = next;
    }
    p->nodes[o] = p->nodes[len - 1];
    p->len = o + 1;
    zero_tail(p);
}
