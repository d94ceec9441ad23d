// The game record's lifetime, the two logs, match set-up with its staged
// opening scene, the simulation step and the victory check.
#include "brax.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Carries a game from allocation through matches to shutdown. engine_new_game and engine_init come
// first, then engine_setup_match builds the map, both bases and a staged battle, and engine_update
// advances it step by step until engine_check_win leaves GAME_PLAYING. All of this works on one
// Game record, whose building and unit arrays are filled through bld_spawn and unit_spawn. Set-up
// order matters: a building is refused where another already stands, later terrain passes paint
// over earlier ones, and the deliberate damage has to come last.
int g_headless = 0;
int g_auto = 0;

namespace {

// Relies on the three sides being consecutive enum values. It guards the spawn arrays, which are
// indexed by faction.
bool playable(int f) { return f >= FACTION_TARNITE && f <= FACTION_COGLINE; }

// Index into the four-entry per-faction arrays; anything else reads slot 0.
int fslot(int f) { return (f >= 0 && f < 4) ? f : 0; }

// Leaves the distance squared, so callers compare it with a squared radius, such as 32400 for 180
// pixels.
float dist2(float ax, float ay, float bx, float by) {
    const float dx = ax - bx;
    const float dy = ay - by;
    return dx * dx + dy * dy;
}

// The number of filled records, dead ones included, so loops over it still test the dead flag. The
// clamp keeps a damaged count inside the array.
int live_unit_count(const Game* g) {
    if (g->unit_count < 0) return 0;
    return g->unit_count < MAX_UNITS ? g->unit_count : MAX_UNITS;
}

int live_bld_count(const Game* g) {
    if (g->bld_count < 0) return 0;
    return g->bld_count < MAX_BUILDINGS ? g->bld_count : MAX_BUILDINGS;
}

// Touches the buildings of both sides and undoes any damage or unfinished state, so it must not
// run after sites_and_damage.
void finish_buildings(Game* g) {
    const int n = live_bld_count(g);
    for (int i = 0; i < n; i++) {
        Building* b = &g->buildings[i];
        if (b->dead) continue;
        b->build = 1.0f;
        b->hp = b->max_hp;
    }
}

}  // namespace

// ---------------------------------------------------------------- lifetime

namespace {

// A record from engine_new_game that no engine_init has seen yet: it is all
// zero already, and clearing its 36 MB again would only touch every page.
const Game* g_fresh_game = nullptr;

}  // namespace

// Gives null when memory runs out, which the caller has to test before engine_init.
Game* engine_new_game() {
    Game* g = (Game*)calloc(1, sizeof(Game));
    g_fresh_game = g;
    return g;
}

// On a record that was used before, the memset wipes the window, renderer, wreck and map pointers
// without releasing them, so engine_shutdown has to come first.
void engine_init(Game* g) {
    if (g != g_fresh_game) memset(g, 0, sizeof *g);
    // Cleared at once, so a second engine_init on the same record does wipe it.
    g_fresh_game = nullptr;
    g->wrecks = (Wreck*)calloc(MAX_WRECKS, sizeof(Wreck));
    if (!g->wrecks) {
        // Deaths write wrecks unconditionally; the run cannot go on without them.
        fputs("Out of memory\n", stderr);
        exit(1);
    }
    config_init();
    // A headless run opens neither window nor sound; the audio calls made during play then return
    // early.
    if (!g_headless) {
        if (!render_init(g)) {
            fputs("Failed to initialise renderer\n", stderr);
            exit(1);
        }
        // Without a sound device the game simply runs silent.
        (void)audio_init();
    }
    g->human = FACTION_TARNITE;
    g->state = GAME_MENU;
    g->diff = DIFF_NORMAL;
    // Has to be set, because the zeroed record would multiply each time step by 0 and the match
    // would stand still.
    g->speed_mul = 1.0f;
    g->unlocked = 1;
    g->menu_sel = 0;
}

// Releases what the record owns but not the record itself, which stays with the caller. Sprites go
// before the renderer and the renderer before its window, and SDL_Quit comes after all of them.
void engine_shutdown(Game* g) {
    free(g->wrecks);
    g->wrecks = nullptr;
    sprites_free(&g->spr);
    if (g->ren) SDL_DestroyRenderer(g->ren);
    g->ren = nullptr;
    if (g->win) SDL_DestroyWindow(g->win);
    g->win = nullptr;
    audio_shutdown();
    // The test avoids closing the font library when it was never started.
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
    map_free(&g->map);
}

// vsnprintf cuts a message at 511 characters. The flush makes each line appear at once, so the
// last ones survive a crash.
void engine_log(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    printf("[brax] %s\n", buf);
    fflush(stdout);
}

void game_log(Game* g, const char* fmt, ...) {
    // The double modulo brings even a negative head into range: -1 becomes LOG_LINES - 1.
    const int head = ((g->log_head % LOG_LINES) + LOG_LINES) % LOG_LINES;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(g->log[head], LOG_LINE_LEN, fmt, ap);
    va_end(ap);
    g->log_head = (head + 1) % LOG_LINES;
    if (g->log_count < 0) g->log_count = 0;
    if (g->log_count > LOG_LINES) g->log_count = LOG_LINES;
    // Once the ring is full the count stays at LOG_LINES and new text replaces the oldest line.
    if (g->log_count < LOG_LINES) g->log_count++;
}

// ---------------------------------------------------------------- match set-up

void place_start(Game* g, Faction f) {
    // Must come before the spawn arrays are read, since they are indexed by faction.
    if (!playable(f)) return;
    const int sx = g->map.spawn_x[f];
    const int sy = g->map.spawn_y[f];
    float px, py;
    map_tile_to_world(sx, sy, &px, &py);
    // Offsets are in tiles. The 2x2 Command Centre covers the start tile, and a lane one tile wide
    // stays open between it and its neighbours. A building whose ground is refused is simply left
    // out.
    bld_spawn(g, BT_BASE, f, sx - 1, sy - 1);
    bld_spawn(g, BT_REFINERY, f, sx - 1, sy + 2);
    bld_spawn(g, BT_WARFACTORY, f, sx + 2, sy - 1);
    bld_spawn(g, BT_POWER, f, sx + 2, sy + 2);
    // Unit offsets are in pixels from the centre of the start tile.
    unit_spawn(g, UT_HARVESTER, f, px + -12.0f, py + 30.0f);
    unit_spawn(g, UT_HARVESTER, f, px + 12.0f, py + 30.0f);
    unit_spawn(g, UT_INFANTRY, f, px + -40.0f, py + -20.0f);
    unit_spawn(g, UT_INFANTRY, f, px + -20.0f, py + -20.0f);
    unit_spawn(g, UT_INFANTRY, f, px + 0.0f, py + -20.0f);
    unit_spawn(g, UT_INFANTRY, f, px + 20.0f, py + -20.0f);
    unit_spawn(g, UT_BUGGY, f, px + -30.0f, py + -40.0f);
    unit_spawn(g, UT_BUGGY, f, px + 0.0f, py + -40.0f);
}

namespace {

// Walls the north, west and east sides and leaves the south open. The row runs from ex - 2 to ex +
// 4, and the two end columns continue down to ey + 3. Tiles already taken are passed over by
// bld_spawn.
void wall_ring(Game* g) {
    const int ex = g->map.spawn_x[g->enemy];
    const int ey = g->map.spawn_y[g->enemy];
    for (int i = -2; i <= 4; i++) {
        const int x = ex + i;
        bld_spawn(g, BT_WALL, g->enemy, x, ey - 2);
        if (i == -2 || i == 4)
            for (int y = ey - 1; y <= ey + 3; y++) bld_spawn(g, BT_WALL, g->enemy, x, y);
    }
}

// A few of the human side's buildings start unfinished, and those near the
// opening fight start damaged.
void sites_and_damage(Game* g) {
    float px, py;
    map_tile_to_world(g->map.spawn_x[g->human], g->map.spawn_y[g->human], &px, &py);
    // The same point as the northern fight in place_showcase, so the two offsets have to be
    // changed together.
    const float ax = px + 88.0f, ay = py - 48.0f;
    const float bx = px + 140.0f, by = py + 96.0f;
    static const float FRACTIONS[4] = {0.22f, 0.40f, 0.58f, 0.74f};
    int sites = 0, damaged = 0;
    const int n = live_bld_count(g);
    for (int i = 0; i < n; i++) {
        Building* b = &g->buildings[i];
        if (b->dead) continue;
        const float cx = ((float)b->tx + (float)b->w * 0.5f) * 32.0f;
        const float cy = ((float)b->ty + (float)b->h * 0.5f) * 32.0f;
        const float da = dist2(cx, cy, ax, ay);
        const float db = dist2(cx, cy, bx, by);
        // At most two sites, both more than 180 pixels from the northern fight (180 squared is
        // 32400).
        if (sites <= 1 && b->faction == g->human && da > 32400.0f &&
            (b->type == BT_WARFACTORY || b->type == BT_REPAIR || b->type == BT_LAB)) {
            b->build = sites == 0 ? 0.55f : 0.72f;
            // The first site gets 0.55 * 0.9 = 0.495 of its full health, the second 0.72 * 0.9 =
            // 0.648.
            b->hp = b->build * b->max_hp * 0.9f;
            sites++;
        } else if (damaged <= 15 && (da < db ? da : db) < 48400.0f && b->type >= BT_BASE && b->type <= BT_WALL) {
            // Up to 16 buildings of either side within 220 pixels of one of the points take the
            // four fractions in turn, so the fifth gets 0.22 again.
            b->hp = FRACTIONS[damaged % 4] * b->max_hp;
            damaged++;
        }
    }
}

}  // namespace

// The result is a playable side other than the corrected human side. Mission 0 names Gorvak, so a
// Gorvak player meets Tarnite there; a Cogline player in mission 4 meets Tarnite as well.
Faction engine_match_enemy(int mission, Faction human) {
    if (!playable(human)) human = FACTION_TARNITE;
    const Faction e = (Faction)mission_get(mission)->enemy;
    if (e == human || !playable(e)) return human == FACTION_TARNITE ? FACTION_GORVAK : FACTION_TARNITE;
    return e;
}

void engine_setup_match(Game* g, int mission) {
    const MissionDef* m = mission_get(mission);
    // Taken from the row and not from the argument, so a number outside the table is stored as 0,
    // the mission that is really played.
    g->mission = m->id;
    g->objective = m->objective;
    g->diff = (Difficulty)m->diff;
    g->reserved = 0;

    // Every per-faction lookup below needs a playable human side.
    if (!playable(g->human)) g->human = FACTION_TARNITE;
    g->enemy = engine_match_enemy(mission, g->human);

    RNG rng;
    // The seed comes only from the mission row, with no clock involved, so a mission starts its
    // generator from the same state each time.
    rng_seed(&rng, (uint64_t)(uint32_t)(m->seed ^ 0x42524158u));
    // Must be set before map_init, which receives nothing else that tells it the style.
    g->map.style = m->style;
    map_init(&g->map, &rng);

    // Resetting the counts is enough to empty the arrays; old records stay behind them. The
    // building id table is not touched here: the index_check in the first bld_spawn deals with it.
    g->bld_count = 0;
    g->bld_next_id = 1;
    g->unit_count = 0;
    g->unit_next_id = 1;
    g->bullet_count = 0;
    g->particle_count = 0;
    g->wreck_count = 0;
    g->wreck_head = 0;
    g->sel_count = 0;
    g->placing = 0;
    g->ai_timer = 5.0f;
    g->time = 0.0f;
    g->frames = 0;
    g->winner = 0;
    g->log_count = 0;
    g->log_head = 0;
    for (int f = 1; f <= 3; f++) {
        for (int k = 0; k < RES_COUNT; k++) g->research[f][k] = 0;
        g->research_labs[f] = 0;
        // -1 means no topic, because 0 is a real one.
        g->research_topic[f] = -1;
        g->research_progress[f] = 0.0f;
        g->scrap[f] = 1500;
        g->power[f] = 0;
        g->pop[f] = 0;
        g->pop_cap[f] = 0;
    }

    // The first to claim a tile keeps it, so the two bases go down before the showcase, whose
    // buildings are refused where they overlap.
    place_start(g, g->human);
    place_start(g, g->enemy);
    place_showcase(g, g->human, g->enemy);
    finish_buildings(g);
    if (m->style == MAP_STYLE_FORTIFIED) {
        // These walls come after the first finish_buildings call, so a second one is needed to
        // bring them from a tenth of their health to full.
        wall_ring(g);
        finish_buildings(g);
    }
    // Stays last, since another finish_buildings would complete the sites and heal the damage.
    sites_and_damage(g);

    const int hx = g->map.spawn_x[g->human];
    const int hy = g->map.spawn_y[g->human];
    // Puts the start tile in the middle of a 1280 by 720 view and stops at the map edge: column 30
    // gives 960 - 640 = 320, while column 19 would give -32 and so uses 0.
    g->cam.x = hx <= 19 ? 0.0f : (float)(hx * 32 - 640);
    g->cam.y = hy <= 11 ? 0.0f : (float)(hy * 32 - 360);
    g->state = GAME_PLAYING;

    const char* d = m->diff == DIFF_EASY ? "Easy" : m->diff == DIFF_HARD ? "Hard" : "Normal";
    engine_log("Mission %d '%s': %s vs %s (%s)", m->id, m->name, faction_name(g->human), faction_name(g->enemy), d);
}

// ---------------------------------------------------------------- simulation step

void engine_update(Game* g, float dt) {
    // Menus and finished matches stand still, because only GAME_PLAYING passes.
    if (g->state != GAME_PLAYING) return;
    // The systems below, music included, receive the scaled time, so changing the speed changes
    // them together.
    const float s = dt * g->speed_mul;
    g->time += s;
    g->frames += 1;
    // The order is part of the rules: a building marked dead after bld_update stays in its array
    // until the next step, but engine_check_win skips it, so the loss still counts at once.
    unit_update(g, s);
    bld_update(g, s);
    bullet_update(g, s);
    particle_update(g, s);
    ai_update(g, s);
    map_update_fog(g, g->human);
    audio_music_tick(s);
    if (g->cam.shake >= 1) {
        // Conversion to int drops the fraction, so with a small positive step the shake still
        // falls by one: 9 - 0.4 = 8.6 becomes 8. At that rate a shake of 9 ends after nine steps.
        const float v = (float)g->cam.shake - 24.0f * s;
        g->cam.shake = v > 0.0f ? (v < 2147483648.0f ? (int)v : INT_MAX) : 0;
    }
    engine_check_win(g);
}

// Defeat is tested before victory, so if both sides lose their last Command Centre in one step,
// the human side loses.
void engine_check_win(Game* g) {
    if (g->bld_count < 1) {
        g->state = GAME_LOST;
        g->winner = g->enemy;
        return;
    }
    int human_blds = 0, human_base = 0, enemy_base = 0;
    const int n = live_bld_count(g);
    for (int i = 0; i < n; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead) continue;
        // Not exclusive: a loaded match with an overridden faction may play against itself.
        if (b->faction == g->human) {
            human_blds++;
            if (b->type == BT_BASE) human_base = 1;
        }
        if (b->faction == g->enemy && b->type == BT_BASE) enemy_base = 1;
    }
    // Other buildings do not save the player once the last Command Centre is gone. One still under
    // construction does count, as build is not looked at.
    if (human_blds == 0 || !human_base) {
        g->state = GAME_LOST;
        g->winner = g->enemy;
        return;
    }
    const MissionDef* m = mission_get(g->mission);
    int won;
    // Compares the scrap in hand, so spending moves the goal further away. An objective that is
    // neither gathering nor surviving is won when the enemy has no Command Centre.
    if (g->objective == OBJ_GATHER)
        won = g->scrap[fslot(g->human)] >= m->scrap_goal;
    else if (g->objective == OBJ_SURVIVE)
        won = g->time >= m->survive_time;
    else
        won = !enemy_base;
    if (won) {
        g->state = GAME_WON;
        g->winner = g->human;
    }
}

// Moves to the next mission only if it is unlocked: after mission 3 the row is 4 when unlocked is
// 5, but stays 3 when unlocked is 4. The last mission keeps its own row.
int engine_menu_row_after_win(int mission, int unlocked) {
    const int last = mission_count() - 1;
    const int m = mission < 0 ? 0 : mission > last ? last : mission;
    return m < last && m + 1 < unlocked ? m + 1 : m;
}

// ---------------------------------------------------------------- staged opening scene

namespace {

// An offset in tiles when used for buildings and in pixels when used for units.
struct Place {
    int dx, dy;
};

// Filled once at the top of place_showcase and then only read by the helpers, so all its values
// have to be set before the first helper call.
struct ShowCtx {
    Game* g;
    Faction h, e;
    int sx, sy;
    float px, py;  // centre of the human start tile
    float ax, ay;  // northern fight
    float cx, cy;  // southern fight
    int tax, tay;  // tiles of the two fights
    int tcx, tcy;
};

Tile* tile_at(ShowCtx& s, int x, int y) {
    if (!map_in_bounds(&s.g->map, x, y)) return nullptr;
    return map_tile(&s.g->map, x, y);
}

// Accepts null, which lets callers pass the result of tile_at straight in and use the tile once
// this is true.
bool walk_free(const Tile* t) { return t && t->walkable && !t->occupied; }

// Leaves walkable as it was, so it is meant for tiles that can already be walked on. The cast
// keeps the low eight bits of the amount.
void paint(Tile* t, int terrain, int scrap) {
    t->terrain = (uint8_t)terrain;
    t->scrap = (uint8_t)scrap;
}

// Clearing walkable is what makes the rock block movement; changing the terrain alone would not.
void paint_rock(Tile* t) {
    t->terrain = T_ROCK;
    t->walkable = 0;
    t->scrap = 0;
}

// Both ends of the ranges are included. Water and rock become buildable ground, but occupied tiles
// are left alone so nothing changes under a standing building.
void clear_free(ShowCtx& s, int y0, int y1, int x0, int x1) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            Tile* t = tile_at(s, x, y);
            if (!t || t->occupied) continue;
            t->terrain = T_WASTELAND;
            t->walkable = 1;
            t->scrap = 0;
        }
}

void buildings_at(ShowCtx& s, BuildingType type, Faction f, int ox, int oy, const Place* p, int n) {
    // The result is ignored, so a building whose ground is taken is left out without a message.
    // Several lists below overlap and depend on this.
    for (int i = 0; i < n; i++) bld_spawn(s.g, type, f, ox + p[i].dx, oy + p[i].dy);
}

// Lets a caller pass a braced list and takes its length from the type, so no count can get out of
// step.
template <int N>
void buildings_at(ShowCtx& s, BuildingType type, Faction f, int ox, int oy, const Place (&p)[N]) {
    buildings_at(s, type, f, ox, oy, p, N);
}

int unit_at(ShowCtx& s, UnitType type, Faction f, int dx, int dy) {
    // Passes on what unit_spawn returns, which may be no usable index; valid_unit sorts that out
    // later.
    return unit_spawn(s.g, type, f, s.px + (float)dx, s.py + (float)dy);
}

template <int N>
void units_at(ShowCtx& s, UnitType type, Faction f, const Place (&p)[N]) {
    for (int i = 0; i < N; i++) unit_at(s, type, f, p[i].dx, p[i].dy);
}

// Road from the start tile to (tx, ty), one tile per step of the L1 distance.
void road_to(ShowCtx& s, int tx, int ty, bool free_only) {
    const int ddx = tx - s.sx, ddy = ty - s.sy;
    int n = abs(ddx) + abs(ddy);
    // Avoids a division by zero when both ends are the same tile.
    if (n < 1) n = 1;
    for (int m = 0; m <= n; m++) {
        // Integer interpolation: for a target 3 right and 1 down n is 4, and the offsets run
        // (0,0), (0,0), (1,0), (2,0), (3,1).
        Tile* t = tile_at(s, s.sx + ddx * m / n, s.sy + ddy * m / n);
        if (!t || !t->walkable) continue;
        if (free_only && t->occupied) continue;
        paint(t, T_ROAD, 0);
    }
}

// Describes a repeating pattern without random numbers. p picks scrap, rubble, rock or nothing for
// a tile, and rock_xy thins the rock further by the diagonal the tile lies on.
struct BandPaint {
    int mx, my;        // p = (mx * x + my * y) AND 15
    int scrap_p0, scrap_p1, scrap_base, scrap_ky, scrap_kx;
    int rubble_p0, rubble_p1;
    int rock_p, rock_xy;
};

// Scattered scrap, rubble and rock along the line from the start tile to (tx, ty).
void scatter_band(ShowCtx& s, int tx, int ty, int y0, int y1, int x0, int x1, const BandPaint& bp) {
    const int dx = tx - s.sx, dy = ty - s.sy;
    int L = abs(dx) + abs(dy);
    if (L < 2) L = 1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            Tile* t = tile_at(s, x, y);
            if (!walk_free(t)) continue;
            if (t->terrain == T_RUBBLE || t->terrain == T_ROAD || t->terrain == T_SCRAP) continue;
            // Keeps tiles near the line: the cross product grows with the distance from it. For a
            // target 4 tiles east L is 4, so rows up to 3 above or below remain.
            if (abs(dx * (y - s.sy) - dy * (x - s.sx)) > 3 * L) continue;
            // Depends only on the tile's position, so the same map gets the same pattern. With
            // factors 1 and 13, tile (3, 1) gives 16 and so p = 0.
            const int p = (bp.mx * x + bp.my * y) & 15;
            if (p == bp.scrap_p0 || p == bp.scrap_p1) {
                // The remainder may be negative; the byte store wraps it like the other tile writes.
                paint(t, T_SCRAP, bp.scrap_base + (bp.scrap_ky * (y - s.sy) + bp.scrap_kx * (x - s.sx)) % 128);
            } else if (p == bp.rubble_p0 || p == bp.rubble_p1) {
                paint(t, T_RUBBLE, 0);
            } else if (p == bp.rock_p && ((x + y) & 3) == bp.rock_xy) {
                paint_rock(t);
            }
        }
}

void scrap_patch(ShowCtx& s) {
    // Scrap patch south-east of the start.
    for (int j = 3; j <= 8; j++)
        for (int k = -3; k <= 4; k++) {
            Tile* t = tile_at(s, s.sx + 4 + k, s.sy + 2 + j);
            if (!walk_free(t)) continue;
            // A disc around tile (sx + 4, sy + 7), since j = 5 is its middle row.
            if ((j - 5) * (j - 5) + k * k >= 21) continue;
            // The mask leaves 0 to 95, so the amount stays between 140 and 235 and fits the tile's
            // byte. For j = 3 and k = -3, w is 101, the mask gives 69 and the tile gets 209.
            const int w = (uint8_t)(101 + 11 * (j - 3) + 17 * (k + 3));
            paint(t, T_SCRAP, 140 + (w & 95));
        }
}

// Paints rings by squared distance from tile (sx + 3, sy - 1): road inside, then rubble, then
// mixed scrap and rubble. Occupied tiles are painted too, as only walkable is tested.
void crater_a(ShowCtx& s) {
    for (int k = -6; k <= 6; k++)
        for (int l = -7; l <= 7; l++) {
            Tile* t = tile_at(s, s.sx + 3 + l, s.sy - 1 + k);
            if (!t || !t->walkable) continue;
            const int d = k * k + l * l;
            const int v = k + l;
            if (d < 4) {
                paint(t, T_ROAD, 0);
            } else if (d <= 12) {
                paint(t, T_RUBBLE, 0);
            } else if (d <= 30) {
                // Even diagonals become scrap, and every second odd one rubble: v = 1 is painted
                // and v = 3 keeps its ground. The bit test works for negative v as well.
                if (v % 2 == 0)
                    paint(t, T_SCRAP, 110 + ((uint8_t)(7 * k + 13 * l) & 127));
                else if ((v & 2) == 0)
                    paint(t, T_RUBBLE, 0);
            } else if (d <= 36 && (v & 2) == 0) {
                paint(t, T_RUBBLE, 0);
            }
        }
}

// Runs after the buildings are down, because most passes use the occupied flag to stay clear of
// them. The streets come first since the rubble, scrap and band passes leave road tiles alone.
void battlefield_terrain(ShowCtx& s) {
    const int sx = s.sx, sy = s.sy;
    // Streets of the enemy forward base.
    for (int k = 0; k <= 4; k++)
        for (int l = -1; l <= 5; l++) {
            Tile* t = tile_at(s, sx - 7 + l, sy - 10 + k);
            if (!walk_free(t)) continue;
            // Two rows and two columns of the 7 by 5 block form the street grid.
            if (k == 1 || k == 3 || l == 1 || l == 4) paint(t, T_ROAD, 0);
        }
    // Three-wide street from the base to the northern fight.
    {
        const int gx = sx - 1, gy = sy - 6;
        const int ddx = s.tax - gx, ddy = s.tay - gy;
        int n = abs(ddx) + abs(ddy);
        if (n < 1) n = 1;
        for (int m = 0; m <= n; m++) {
            const int qx = gx + ddx * m / n, qy = gy + ddy * m / n;
            for (int o = -1; o <= 1; o++) {
                // Even steps widen the street sideways and odd steps up and down, so it gets its
                // width whichever way the line runs.
                Tile* t = (m % 2 == 0) ? tile_at(s, qx + o, qy) : tile_at(s, qx, qy + o);
                if (walk_free(t)) paint(t, T_ROAD, 0);
            }
        }
    }
    // Rock ring around the base.
    for (int l = -5; l <= 7; l++)
        for (int h = -15; h <= -2; h++) {
            Tile* t = tile_at(s, sx + 3 + h, sy - 10 + l);
            if (!t || t->occupied) continue;
            // Squared distance from tile (sx - 7, sy - 10), the north-west part of the enemy base;
            // the ring covers 4 to just under 7.5 tiles.
            const int r = (h + 10) * (h + 10) + l * l;
            if (r < 16 || r >= 56) continue;
            // Passes only sums whose remainder by 8 is 0 or 2, a quarter of them, which leaves
            // gaps in the ring.
            if (((3 * l + 7 * h + 70) & 5) != 0) continue;
            paint_rock(t);
        }
    // Rubble field.
    for (int m = 0; m <= 9; m++)
        for (int c = 0; c <= 11; c++) {
            Tile* t = tile_at(s, sx - 4 + c, sy - 10 + m);
            if (!walk_free(t) || t->terrain == T_ROAD) continue;
            // The cast wraps negative sums: for m = 0 and c = 0, -6 becomes 250. Its low three
            // bits give 2, so the tile is not scrap, and bit 4 is clear, so it becomes rubble.
            const int i = (uint8_t)(7 * m - 6 + 5 * c);
            const int h = (uint8_t)(5 * m + 18 + 11 * c);
            if ((i & 7) == 0)
                paint(t, T_SCRAP, 70 + (h & 127));
            else if ((i & 4) == 0)
                paint(t, T_RUBBLE, 0);
        }
    // Scrap field.
    for (int b = 0; b <= 10; b++)
        for (int c = 0; c <= 12; c++) {
            Tile* t = tile_at(s, sx - 2 + c, sy - 2 + b);
            if (!walk_free(t) || t->terrain == T_ROAD) continue;
            // Remainders 0 and 3 out of 8 become scrap. At b = 0 and c = 0 the sum -8 wraps to
            // 248, remainder 0, and the amount is 110 + 68 = 178.
            const int h = (uint8_t)(b - 8 + 3 * c);
            if ((h & 7) == 0 || (h & 7) == 3) paint(t, T_SCRAP, 110 + ((uint8_t)(13 * b - 60 + 17 * c) & 127));
        }
    // Scatter band towards the northern fight.
    {
        const BandPaint bp = {1, 13, 0, 7, 95, 11, 19, 2, 9, 4, 0};
        // The box reaches past both ends of the line; scatter_band then cuts it down to the strip
        // around that line.
        scatter_band(s, s.tax, s.tay, (sy < s.tay ? sy : s.tay) - 5, (sy > s.tay ? sy : s.tay) + 4,
                     (sx < s.tax ? sx : s.tax) - 4, (sx > s.tax ? sx : s.tax) + 6, bp);
    }
    // Crater of the southern fight.
    for (int b = -5; b <= 5; b++)
        for (int l = -6; l <= 6; l++) {
            Tile* t = tile_at(s, s.tcx + l, s.tcy + b);
            if (!t || !t->walkable) continue;
            const int d = b * b + l * l;
            // Road in the middle and rubble around it, then scrap on one residue of four out to a
            // squared distance of 24.
            if (d < 3)
                paint(t, T_ROAD, 0);
            else if (d <= 10)
                paint(t, T_RUBBLE, 0);
            else if (d <= 24 && ((l + 2 * (b + 5)) & 3) == 2)
                paint(t, T_SCRAP, 100 + ((uint8_t)(87 + 11 * (b + 5) + 19 * (l + 6)) & 127));
        }
    // Passes true to keep off occupied tiles, unlike the northern road, which is also painted
    // under buildings.
    road_to(s, s.tcx, s.tcy, true);
    {
        const BandPaint bp = {3, 11, 1, 8, 90, 7, 23, 3, 10, 5, 1};
        scatter_band(s, s.tcx, s.tcy, (sy < s.tcy ? sy : s.tcy) - 3, (sy > s.tcy ? sy : s.tcy) + 5,
                     (sx < s.tcx ? sx : s.tcx) - 3, (sx > s.tcx ? sx : s.tcx) + 5, bp);
    }
}

// Leaves out the two types with no attack in the unit table; targets, orders and the opening
// selection all use this test.
bool fighter(const Unit* u) { return u->type != UT_HARVESTER && u->type != UT_MEDIC; }

// Live human fighter nearest to (x, y); the lower index wins a tie.
int nearest_fighter(ShowCtx& s, float x, float y) {
    Game* g = s.g;
    // -1 is returned when the side has no live fighter, and callers must test for it.
    int best = -1;
    float bd = 0.0f;
    const int n = live_unit_count(g);
    for (int i = 0; i < n; i++) {
        const Unit* u = &g->units[i];
        if (u->dead || u->faction != s.h || !fighter(u)) continue;
        const float d = dist2(u->x, u->y, x, y);
        if (best < 0 || d < bd) {
            best = i;
            bd = d;
        }
    }
    return best;
}

// Says only that the index lies inside the array; the unit may be dead.
bool valid_unit(Game* g, int idx) { return idx >= 0 && idx < live_unit_count(g); }

}  // namespace

void place_showcase(Game* g, Faction human, Faction enemy) {
    // Nothing is placed for a side that cannot be played, since its spawn position could not be
    // looked up.
    if (!playable(human) || !playable(enemy)) return;
    ShowCtx s;
    s.g = g;
    s.h = human;
    s.e = enemy;
    s.sx = g->map.spawn_x[human];
    s.sy = g->map.spawn_y[human];
    map_tile_to_world(s.sx, s.sy, &s.px, &s.py);
    s.ax = s.px + 88.0f;
    s.ay = s.py - 48.0f;
    s.cx = s.px + 40.0f;
    s.cy = s.py + 70.0f;
    // The fights are set in pixels, and their tiles are derived here so roads and craters meet the
    // units.
    map_world_to_tile(s.ax, s.ay, &s.tax, &s.tay);
    map_world_to_tile(s.cx, s.cy, &s.tcx, &s.tcy);
    const int sx = s.sx, sy = s.sy;
    const Faction H = human, E = enemy;

    // 1. Human outpost.
    bld_spawn(g, BT_REPAIR, H, sx - 4, sy - 1);
    bld_spawn(g, BT_LAB, H, sx - 4, sy + 2);
    buildings_at(s, BT_POWER, H, sx, sy, {{3, 2}, {5, 2}});
    bld_spawn(g, BT_WARFACTORY, H, sx + 3, sy - 4);
    buildings_at(s, BT_TURRET, H, sx, sy, {{-2, -3}, {1, -3}, {4, 0}, {4, 2}, {-2, 4}, {2, 4}, {-4, 0}});
    buildings_at(s, BT_WALL, H, sx, sy,
                 {{-3, -4}, {-2, -4}, {2, -4}, {3, -4}, {-5, -3}, {-5, -2}, {-5, 2}, {-5, 3}, {6, -2}, {6, -1}, {6, 1},
                  {6, 2}});

    // 2. Human army around the northern fight.
    units_at(s, UT_TANK, H, {{48, -8}, {68, 8}, {82, -38}, {58, -48}});
    units_at(s, UT_RAVAGER, H, {{92, -22}, {78, -58}});
    units_at(s, UT_ARTILLERY, H, {{18, 48}, {38, 62}, {8, 28}, {52, 44}});
    units_at(s, UT_FLAMER, H, {{-40, 12}, {105, -5}});
    units_at(s, UT_ROCKET, H, {{-55, -8}, {110, -40}, {96, -52}, {120, -18}});
    units_at(s, UT_JEEP, H, {{32, -52}, {48, -68}});
    units_at(s, UT_BUGGY, H, {{55, -78}, {72, -72}});
    units_at(s, UT_MEDIC, H, {{-12, 40}, {20, 28}, {64, -18}, {86, -36}, {74, 6}, {98, -8}});
    // Infantry stand in rows: this one has five men 14 pixels apart, from 88 to 144.
    for (int i = 0; i < 5; i++) unit_at(s, UT_INFANTRY, H, 88 + 14 * i, 8);
    for (int i = 0; i < 5; i++) unit_at(s, UT_INFANTRY, H, 88 + 14 * i, 24);
    for (int i = 0; i < 6; i++) unit_at(s, UT_INFANTRY, H, 72 + 11 * i, -28);
    for (int i = 0; i < 6; i++) unit_at(s, UT_INFANTRY, H, 72 + 11 * i, -16);

    // 3. Defences towards the northern fight.
    buildings_at(s, BT_TURRET, H, sx, sy, {{1, 0}, {4, 1}, {2, -3}, {5, -2}});
    buildings_at(s, BT_WALL, H, sx, sy, {{0, -1}, {0, 0}, {0, -2}, {5, 0}, {5, -1}, {6, -2}});
    bld_spawn(g, BT_POWER, H, sx - 1, sy + 1);
    finish_buildings(g);

    // 4.-6. South yard and its buildings.
    clear_free(s, sy + 1, sy + 6, sx - 4, sx + 2);
    buildings_at(s, BT_BASE, H, sx, sy, {{-3, 2}, {0, 2}});
    bld_spawn(g, BT_POWER, H, sx - 4, sy + 4);
    bld_spawn(g, BT_WARFACTORY, H, sx - 2, sy + 5);
    bld_spawn(g, BT_REFINERY, H, sx + 1, sy + 5);
    buildings_at(s, BT_TURRET, H, sx, sy, {{-1, 1}, {2, 3}});
    buildings_at(s, BT_WALL, H, sx, sy, {{-4, 2}, {-4, 3}, {2, 2}});
    finish_buildings(g);

    // 7.-10. Scrap patch, harvesters, crater and road of the northern fight.
    scrap_patch(s);
    unit_at(s, UT_HARVESTER, H, 88, 230);
    unit_at(s, UT_HARVESTER, H, 110, 230);
    crater_a(s);
    // Painted after the crater, so the road stays visible across it.
    road_to(s, s.tax, s.tay, false);

    // 11.-13. Enemy forward base north-west of the start.
    clear_free(s, sy - 13, sy - 5, sx - 10, sx - 1);
    // Stands on the block that clear_free has just levelled, so water or rock there cannot refuse
    // these buildings.
    buildings_at(s, BT_BASE, E, sx, sy, {{-7, -10}, {-4, -10}});
    buildings_at(s, BT_POWER, E, sx, sy, {{-8, -8}, {-2, -8}});
    buildings_at(s, BT_WARFACTORY, E, sx, sy, {{-7, -7}, {-4, -7}});
    bld_spawn(g, BT_LAB, E, sx - 9, sy - 10);
    bld_spawn(g, BT_REFINERY, E, sx - 2, sy - 7);
    buildings_at(s, BT_TURRET, E, sx, sy, {{-5, -12}, {-9, -7}, {-1, -9}});
    buildings_at(s, BT_WALL, E, sx, sy,
                 {{-9, -11}, {-8, -11}, {-7, -12}, {-6, -12}, {-3, -12}, {-2, -11}, {-1, -11}, {0, -10}, {0, -9},
                  {0, -8}, {-10, -10}, {-10, -9}, {-10, -8}, {-8, -5}, {-7, -5}, {-5, -5}, {-3, -5}, {-1, -6},
                  {-2, -5}, {1, -7}, {1, -5}});
    bld_spawn(g, BT_TURRET, E, sx + 1, sy - 6);
    finish_buildings(g);

    // 14. Terrain of the battlefield.
    battlefield_terrain(s);

    // 15. South defences.
    buildings_at(s, BT_TURRET, H, sx, sy, {{-1, 2}, {2, 3}});
    buildings_at(s, BT_WALL, H, sx, sy, {{-2, 2}, {-2, 3}});
    finish_buildings(g);

    // 16. Human squad around the southern fight.
    units_at(s, UT_TANK, H, {{22, 62}, {34, 80}});
    unit_at(s, UT_JEEP, H, 12, 74);
    unit_at(s, UT_FLAMER, H, 18, 88);
    unit_at(s, UT_BUGGY, H, 6, 58);
    units_at(s, UT_INFANTRY, H, {{28, 54}, {40, 54}, {52, 54}, {28, 68}, {40, 68}});
    for (int i = 0; i < 4; i++) unit_at(s, UT_INFANTRY, H, 18 + 10 * i, 64);
    for (int i = 0; i < 4; i++) unit_at(s, UT_INFANTRY, H, 18 + 10 * i, 75);
    units_at(s, UT_MEDIC, H, {{10, 72}, {24, 56}});

    // 17. Enemy assault groups: entries 0..64 fight at A, 65..95 at C.
    int list[96];
    int nl = 0;
    // Stores the index even when the spawn failed, so positions in the list stay fixed. The split
    // at entry 65 used below depends on that and on the length of the lists that follow.
    auto enemy_units = [&](UnitType type, std::initializer_list<Place> places) {
        for (const Place& p : places) {
            const int idx = unit_at(s, type, E, p.dx, p.dy);
            if (nl < 96) list[nl++] = idx;
        }
    };
    enemy_units(UT_MUTANT, {{78, -56}, {96, -56}, {114, -56}, {132, -56}, {78, -40}, {96, -40}, {114, -40}, {132, -40}});
    enemy_units(UT_BEAST, {{118, -62}, {134, -44}, {150, -62}, {166, -44}});
    enemy_units(UT_BUGGY, {{96, -76}, {116, -82}, {136, -70}});
    enemy_units(UT_JEEP, {{104, -30}, {124, -40}});
    enemy_units(UT_TANK, {{140, -44}, {156, -60}, {168, -30}});
    enemy_units(UT_RAVAGER, {{146, -84}, {162, -72}, {130, -92}});
    enemy_units(UT_FLAMER, {{110, -20}, {128, -14}, {96, -8}});
    enemy_units(UT_ROCKET, {{150, -76}, {166, -56}, {182, -42}, {196, -68}, {158, -34}});
    enemy_units(UT_ARTILLERY, {{173, -38}, {186, -66}, {200, -44}, {164, -88}});
    enemy_units(UT_INFANTRY, {{60, -56}, {74, -56}, {88, -56}, {102, -56}, {60, -42}, {74, -42}, {88, -42}, {102, -42}});
    enemy_units(UT_MUTANT, {{80, -42}, {92, -42}, {104, -42}, {80, -31}, {92, -31}, {104, -31}});
    enemy_units(UT_BEAST, {{92, -30}, {105, -22}, {118, -30}, {131, -22}});
    enemy_units(UT_INFANTRY, {{70, -38}, {80, -38}, {90, -38}, {100, -38}, {70, -29}, {80, -29}, {90, -29}, {100, -29}});
    // These four are entries 61 to 64, the last of the northern group. A unit added above here
    // moves the split and means changing 65 and 31 below.
    enemy_units(UT_MEDIC, {{106, -24}, {122, -24}, {106, -12}, {122, -12}});
    // Entry 65, the first of the 31 that fight in the south.
    enemy_units(UT_MUTANT, {{50, 78}, {66, 78}, {50, 92}, {66, 92}});
    enemy_units(UT_BEAST, {{68, 74}, {82, 84}});
    enemy_units(UT_BUGGY, {{58, 60}, {74, 86}});
    enemy_units(UT_JEEP, {{82, 72}});
    enemy_units(UT_TANK, {{90, 82}, {98, 64}});
    enemy_units(UT_RAVAGER, {{86, 92}});
    enemy_units(UT_FLAMER, {{62, 96}});
    enemy_units(UT_ROCKET, {{104, 78}});
    enemy_units(UT_INFANTRY, {{46, 90}, {58, 96}});
    enemy_units(UT_MUTANT, {{36, 84}, {50, 84}, {36, 96}, {50, 96}});
    enemy_units(UT_BEAST, {{52, 98}, {68, 104}});
    enemy_units(UT_INFANTRY, {{30, 78}, {41, 78}, {52, 78}, {30, 88}, {41, 88}, {52, 88}});
    enemy_units(UT_MEDIC, {{60, 102}, {74, 110}, {88, 102}});

    // Taken after the last spawn of the scene, so the loops below see both armies.
    const int nu = live_unit_count(g);

    // 18. Harvester cargo.
    {
        static const float CARGO[4] = {0.25f, 0.70f, 1.00f, 0.45f};
        const float cap = (float)unit_def(UT_HARVESTER, H)->cargo;
        int j = 0;
        for (int i = 0; i < nu; i++) {
            Unit* u = &g->units[i];
            if (u->dead || u->faction != H || u->type != UT_HARVESTER) continue;
            // With a capacity of 1000 the harvesters carry 250, 700, 1000 and 450 in turn, the
            // fifth 250 again.
            u->cargo = CARGO[j % 4] * cap;
            j++;
        }
    }

    // 19. Wounds of everyone in the two fights.
    for (int i = 0; i < nu; i++) {
        Unit* u = &g->units[i];
        if (u->dead || !(u->max_hp > 0.0f)) continue;
        // Within 140 pixels of the northern fight or 110 of the southern one. Health depends on
        // the index and lies between 0.35 and just under 0.8: for i = 3 it is 0.35 + 51 * 0.0045 =
        // 0.5795 of the maximum.
        if (dist2(u->x, u->y, s.ax, s.ay) <= 19600.0f || dist2(u->x, u->y, s.cx, s.cy) <= 12100.0f)
            u->hp = (0.35f + (float)((17 * i) % 100) * 0.45f / 100.0f) * u->max_hp;
    }

    // 20. Fire and smoke.
    particle_burst(g, s.ax, s.ay, 28, PART_FIRE, 255, 140, 40);
    particle_burst(g, s.ax + 20.0f, s.ay + -10.0f, 18, PART_SMOKE, 90, 90, 90);
    particle_burst(g, s.ax + -15.0f, s.ay + 12.0f, 22, PART_SPARK, 255, 220, 80);
    particle_burst(g, s.ax + 40.0f, s.ay + 5.0f, 14, PART_FIRE, 255, 100, 30);
    particle_burst(g, s.ax + 10.0f, s.ay + -25.0f, 16, PART_DEBRIS, 80, 70, 60);
    particle_burst(g, s.cx, s.cy, 24, PART_FIRE, 255, 130, 35);
    particle_burst(g, s.cx + 16.0f, s.cy + -8.0f, 16, PART_SMOKE, 100, 95, 85);
    particle_burst(g, s.cx + -12.0f, s.cy + 10.0f, 18, PART_SPARK, 255, 210, 70);
    particle_burst(g, s.cx + 28.0f, s.cy + 6.0f, 12, PART_FIRE, 255, 90, 25);
    particle_burst(g, s.cx + 8.0f, s.cy + 20.0f, 14, PART_DEBRIS, 85, 75, 55);

    // 21. What the enemy goes for.
    const int ua = nearest_fighter(s, s.ax, s.ay);
    const int uc = nearest_fighter(s, s.cx, s.cy);
    // Both stay -1 when nothing fits, and the orders below test for that.
    int ba = -1, tc = -1;
    const int nb = live_bld_count(g);
    for (int i = 0; i < nb && ba < 0; i++) {
        const Building* b = &g->buildings[i];
        if (!b->dead && b->faction == H && b->type == BT_BASE) ba = i;
    }
    for (int i = 0; i < nb && tc < 0; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead || b->faction != H || b->type != BT_TURRET) continue;
        const float bx = (float)((b->tx + b->w / 2) * 32);
        const float by = (float)((b->ty + b->h / 2) * 32);
        // Within 90 pixels of the southern fight. The loop takes the first such turret in array
        // order, which need not be the nearest.
        if (dist2(bx, by, s.cx, s.cy) < 8100.0f) tc = i;
    }

    // 22. Enemy orders.
    for (int k = 0; k < nl; k++) {
        const int idx = list[k];
        // Entries from failed spawns are passed over here, before the index is used.
        if (!valid_unit(g, idx)) continue;
        const int tu = k < 65 ? ua : uc;
        // The southern group prefers the turret beside it and falls back to the Command Centre.
        // Buildings are attacked only when no human fighter was found.
        const int tb = k < 65 ? ba : (tc >= 0 ? tc : ba);
        if (tu >= 0)
            unit_issue_attack_unit(g, idx, g->units[tu].id);
        else if (tb >= 0)
            unit_issue_attack_bld(g, idx, g->buildings[tb].id);
    }

    // 23. Human orders, spread over the enemy groups.
    {
        // Remembers where the last search ended, so successive fighters get successive enemies and
        // do not all aim at the first one.
        int r = 0;
        for (int i = 0; i < nu; i++) {
            const Unit* u = &g->units[i];
            if (u->dead || u->faction != H || !fighter(u)) continue;
            const float da = dist2(u->x, u->y, s.ax, s.ay);
            const float dc = dist2(u->x, u->y, s.cx, s.cy);
            // Only fighters within 220 pixels of the north or 160 of the south get an order.
            if (!(da <= 48400.0f || dc <= 25600.0f)) continue;
            const int start = dc < da ? 65 : 0;
            const int len = dc < da ? 31 : 65;
            for (int j = 0; j < len; j++) {
                // Wraps inside the chosen group: with r = 70 a northern fighter starts at entry 70
                // % 65 = 5, a southern one at 65 + 70 % 31 = 73.
                const int pos = start + (r + j) % len;
                if (pos >= nl) continue;
                const int t = list[pos];
                // An unusable target is skipped and the next entry tried. After len tries the
                // fighter is left without an order, so an empty group cannot hang the loop.
                if (!valid_unit(g, t) || g->units[t].dead) continue;
                unit_issue_attack_unit(g, i, g->units[t].id);
                r = r + j + 1;
                break;
            }
        }
    }

    // 24. A selected squad.
    unit_clear_selection(g);
    {
        int picked = 0;
        for (int i = 0; i < nu && picked < 10; i++) {
            const Unit* u = &g->units[i];
            if (u->dead || u->faction != H || !fighter(u)) continue;
            // Takes the first ten fighters in array order within 120 pixels of the north or 90 of
            // the south.
            if (dist2(u->x, u->y, s.ax, s.ay) <= 14400.0f || dist2(u->x, u->y, s.cx, s.cy) <= 8100.0f) {
                unit_select_single(g, i, 1);
                picked++;
            }
        }
    }

    // 25. Wrecks of the fighting so far.
    struct WreckPlace {
        int dx, dy;
        UnitType type;
        bool human;
        float heading;
    };
    static const WreckPlace WRECKS[22] = {
        {66, -40, UT_TANK, true, 0.6f},      {102, -60, UT_TANK, false, 2.4f},   {116, -42, UT_RAVAGER, false, 1.1f},
        {80, -66, UT_BUGGY, true, 3.5f},     {94, -28, UT_BUGGY, false, 0.2f},   {58, -52, UT_JEEP, true, 4.8f},
        {48, -32, UT_ARTILLERY, true, 5.2f}, {124, -56, UT_FLAMER, false, 2.0f}, {106, -20, UT_ROCKET, false, 1.7f},
        {74, -24, UT_INFANTRY, true, 0.9f},  {92, -74, UT_INFANTRY, false, 3.1f}, {110, -34, UT_MUTANT, false, 4.2f},
        {130, -38, UT_BEAST, false, 0.4f},   {40, -58, UT_HARVESTER, true, 5.9f}, {24, 76, UT_TANK, true, 1.3f},
        {52, 62, UT_TANK, false, 3.8f},      {62, 84, UT_BUGGY, false, 0.7f},    {16, 66, UT_JEEP, true, 2.6f},
        {32, 88, UT_FLAMER, true, 4.5f},     {70, 74, UT_RAVAGER, false, 1.9f},  {44, 54, UT_INFANTRY, true, 5.5f},
        {56, 92, UT_MUTANT, false, 0.1f},
    };
    // Wrecks are the last step, so leaving here when there is no wreck array loses nothing else of
    // the scene.
    if (!g->wrecks) return;
    for (const WreckPlace& w : WRECKS) {
        // Stops when the array is full, so the scene does not overwrite wrecks that are already
        // there.
        if (g->wreck_count >= MAX_WRECKS) break;
        const int slot = ((g->wreck_head % MAX_WRECKS) + MAX_WRECKS) % MAX_WRECKS;
        Wreck* wr = &g->wrecks[slot];
        wr->x = s.px + (float)w.dx;
        wr->y = s.py + (float)w.dy;
        wr->type = w.type;
        wr->faction = w.human ? H : E;
        wr->heading = w.heading;
        // Head and count advance together, so wrecks that start from the stored head go in after
        // these.
        g->wreck_head = (slot + 1) % MAX_WRECKS;
        g->wreck_count++;
    }
}
