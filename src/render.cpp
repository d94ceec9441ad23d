// The interactive game's window and renderer, its pacing, and the layers of
// a frame drawn in order (render_frame): ground, wrecks, buildings, units,
// shots, particles, selection, the bottom panel, status bars, minimap, and
// the mission menu.
//
// What callers may rely on: main thread only (worker threads blend bands of
// the shape layers, touching only their own rows of the locked surface). A
// frame is the same bytes whether it goes through SDL's own calls or
// through the exact writers (span.cpp) and the kept-frame caches
// (render_cache.cpp) where those apply; counts in the game record are
// clamped to their arrays before anything is drawn. The renderer itself is
// chosen with the trial in renderer_choice.cpp.
#include "render_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

bool is_software(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(r, &info) == 0 && info.name && strcmp(info.name, "software") == 0;
}

int render_init(Game* g) {
    // The accelerated renderer is tried in a separate run before SDL starts
    // here: a driver that turns out to rasterise on the processor leaves its
    // libraries and threads in that run, not in the game.
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const char* named = hint && hint[0] ? hint : nullptr;
    const RenderProbeResult verdict = named ? PROBE_FAILED : render_trial_verdict().result;
    // Video and fonts only: audio is started separately by audio_init, so a
    // machine without a sound device still runs the game, silent.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 0;
    }
    if (TTF_Init() != 0) {
        fprintf(stderr, "TTF_Init: %s\n", SDL_GetError());
        return 0;
    }
    // A software renderer's window surface goes to the screen straight, not
    // through a texture of an accelerated renderer (on a machine without a GPU
    // that is the same slow rasteriser again); the environment may say otherwise.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    g->win = SDL_CreateWindow("rustmire - Dreadmoor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              1280, 720, SDL_WINDOW_SHOWN);
    if (!g->win) return 0;
    if (named || verdict == PROBE_GPU)
        g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Machines without a GPU (or with the offscreen video driver) still get a picture.
    if (!g->ren) g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!g->ren) g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_SOFTWARE);
    if (!g->ren) return 0;
    render_say_choice(g->ren, named);
    SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_BLEND);
    sprites_init(&g->spr, g->ren);
    return 1;
}

uint64_t render_pace_next(uint64_t due, uint64_t now, uint64_t period, uint64_t* wait) {
    *wait = 0;
    // Short hitches are made up by the next frames; a long stall starts afresh.
    if (due == 0 || now >= due + 8 * period) return now + period;
    if (now < due) *wait = due - now;
    return due + period;
}

static uint64_t g_pace_due = 0;

void render_pace(Game* g) {
    if (!g->ren || !is_software(g->ren)) return;
    SDL_DisplayMode mode{};
    int hz = 60;
    if (g->win && SDL_GetWindowDisplayMode(g->win, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    const uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t wait = 0;
    g_pace_due = render_pace_next(g_pace_due, SDL_GetPerformanceCounter(), freq / (uint64_t)hz, &wait);
    const uint64_t ms = wait * 1000u / freq;
    if (ms > 0) SDL_Delay((Uint32)ms);
}

// ---- bottom panel: button layout and build menu ----
static const BuildingType HUD_STRUCTS[7] = {BT_WARFACTORY, BT_REFINERY, BT_POWER, BT_LAB,
                                            BT_REPAIR,     BT_TURRET,   BT_WALL};
static char g_btn_label[256][64];

// Per-faction arrays have four entries; anything else must not index them.
static bool faction_ok(int f) { return f >= 1 && f <= 3; }

static int human_scrap(const Game* g) { return faction_ok(g->human) ? g->scrap[g->human] : 0; }
static int human_research_level(const Game* g, int k) {
    return (faction_ok(g->human) && k >= 0 && k < RES_COUNT) ? g->research[g->human][k] : 0;
}
static int human_research_topic(const Game* g) { return faction_ok(g->human) ? g->research_topic[g->human] : -1; }
static float human_research_progress(const Game* g) {
    return faction_ok(g->human) ? g->research_progress[g->human] : 0.0f;
}

struct HudCursor {
    int x = 12, y = 656;
};

static void hud_put(HudButton* out, int* n, HudCursor* c, int kind, int id, const char* label, int enabled,
                    int cost) {
    const int x = c->x, y = c->y;
    if (x > 1078) {
        c->x = 12;
        c->y -= 58;
    } else {
        c->x += 98;
    }
    if (*n >= HUD_MAX_BUTTONS) return;
    HudButton& b = out[(*n)++];
    b.x = x;
    b.y = y;
    b.w = 92;
    b.h = 52;
    b.kind = kind;
    b.id = id;
    b.label = label;
    b.enabled = enabled;
    b.cost = cost;
}

void hud_layout(Game* g, HudButton* out, int* n) {
    *n = 0;
    HudCursor cur;
    const int scrap = human_scrap(g);
    for (BuildingType t : HUD_STRUCTS) {
        const BldDef* d = bld_def(t);
        hud_put(out, n, &cur, HUD_BUILD, t, d->name, scrap >= d->cost, d->cost);
    }
    const int nb = brax_clampi(g->bld_count, 0, MAX_BUILDINGS);
    for (int i = 0; i < nb; i++) {
        const Building& b = g->buildings[i];
        if (b.dead || !b.selected || b.faction != g->human) continue;
        const BldDef* d = bld_def(b.type);
        const int np = brax_clampi(d->produces_count, 0, UT_COUNT);
        for (int k = 0; k < np; k++) {
            const UnitType p = d->produces[k];
            const UnitDef* u = unit_def(p, g->human);
            hud_put(out, n, &cur, HUD_TRAIN, p, u->name, scrap >= u->cost, u->cost);
        }
    }
    for (int i = 0; i < nb; i++) {
        const Building& b = g->buildings[i];
        if (b.dead || !b.selected || b.faction != g->human || !bld_def(b.type)->is_lab) continue;
        const int topic = human_research_topic(g);
        for (int k = 0; k < RES_COUNT; k++) {
            const int lvl = human_research_level(g, k);
            int cost = 0, enabled = 0;
            if (lvl <= 2) {
                cost = research_cost((ResearchKind)k, lvl);
                enabled = k != topic && scrap >= cost;
            }
            hud_put(out, n, &cur, HUD_RESEARCH, k, research_name((ResearchKind)k), enabled, cost);
        }
        break;
    }
    const int ns = brax_clampi(g->sel_count, 0, MAX_SELECTION);
    int own = 0, harvesters = 0, ability = 0;
    for (int i = 0; i < ns; i++) {
        const Unit* u = sel_unit(g, g->selection[i]);
        if (!u || u->faction != g->human) continue;
        own++;
        if (u->type == UT_HARVESTER) harvesters++;
        if (!ability && u->ability) ability = u->ability;
    }
    if (own > 0) {
        hud_put(out, n, &cur, HUD_COMMAND, CMD_STOP, "Stop", 1, 0);
        hud_put(out, n, &cur, HUD_COMMAND, CMD_ATTACK, "Attack", 1, 0);
        hud_put(out, n, &cur, HUD_COMMAND, CMD_HOLD, "Hold", 1, 0);
        if (harvesters > 0) {
            hud_put(out, n, &cur, HUD_COMMAND, CMD_GATHER, "Gather", 1, 0);
            hud_put(out, n, &cur, HUD_COMMAND, CMD_RETURN, "Return", 1, 0);
        }
        if (ability) hud_put(out, n, &cur, HUD_ABILITY, ability, ability == ABIL_SIEGE ? "Siege" : "Heal", 1, 0);
    }
}

// An empty rectangle draws nothing (the renderer would still paint a pixel column).
static void fill(SDL_Renderer* r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    if (w <= 0 || h <= 0) return;
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    const SDL_Rect rc = {x, y, w, h};
    SDL_RenderFillRect(r, &rc);
}
static void outline(SDL_Renderer* r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    const SDL_Rect rc = {x, y, w, h};
    SDL_RenderDrawRect(r, &rc);
}


// ---- shared drawing helpers ----
// Float to pixel by truncation; values far outside any screen are pinned so
// that damaged records never overflow the conversion or later arithmetic.
static int trunc_px(float v) {
    if (!(v > -1.0e8f)) return -100000000;
    if (v > 1.0e8f) return 100000000;
    return (int)v;
}
static int scr_x(const Game* g, float wx) { return trunc_px(wx - g->cam.x); }
static int scr_y(const Game* g, float wy) { return trunc_px(wy - g->cam.y); }
static int world_tile(float w) { return trunc_px(w * 0.03125f); }

static void set_color(SDL_Renderer* r, SDL_Color c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a); }
static SDL_Color opaque(SDL_Color c) { return SDL_Color{c.r, c.g, c.b, 255}; }

// Fog byte of a tile, or -1 for a tile outside the map (or a map without fog).
static int fog_at(Game* g, int tx, int ty) {
    if (!map_in_bounds(&g->map, tx, ty) || !g->map.fog) return -1;
    return g->map.fog[tx + g->map.w * ty];
}

static bool unit_shown(Game* g, const Unit& u) {
    if (u.dead) return false;
    const int f = fog_at(g, world_tile(u.x), world_tile(u.y));
    if (f < 0) return false;
    return u.faction == g->human || f == FOG_VISIBLE;
}
static bool bld_shown(Game* g, const Building& b) {
    if (b.dead) return false;
    const int f = fog_at(g, b.tx + b.w / 2, b.ty + b.h / 2);
    if (f < 0) return false;
    return b.faction == g->human || f == FOG_VISIBLE;
}

static const int UNIT_DRAW_SIZE[UT_COUNT] = {41, 36, 40, 48, 46, 46, 40, 38, 50, 52, 42, 42, 42};
static int unit_draw_size(int type) { return (type >= 1 && type < UT_COUNT) ? UNIT_DRAW_SIZE[type] : 41; }

static SDL_Texture* unit_tex(Game* g, int type, int faction) {
    if (type < 0 || type >= UT_COUNT || faction < 0 || faction > 3) return nullptr;
    return g->spr.unit[type][faction];
}
static SDL_Texture* bld_tex(Game* g, int type, int faction) {
    if (type < 0 || type >= BT_COUNT || faction < 0 || faction > 3) return nullptr;
    return g->spr.bld[type][faction];
}

// Rows i0..i1 of a disc of diameter n (0 <= n <= DISC_MAX): one-pixel-high
// rectangles centred on (cx, y0 + n/2), the same pixels as a horizontal line
// from cx - h to cx + h on each row. Returns the number of rows written.
static const int DISC_MAX = 64;
struct DiscHalfWidths {
    int8_t h[DISC_MAX + 1][DISC_MAX + 1];
    DiscHalfWidths() {
        for (int n = 0; n <= DISC_MAX; n++)
            for (int i = 0; i <= n; i++) h[n][i] = (int8_t)(int)sqrtf((float)(i * (n - i)));
    }
};
static const DiscHalfWidths DISC_HALF;
static int disc_rows(SDL_Rect* out, int cx, int y0, int n, int i0, int i1) {
    int k = 0;
    for (int i = i0; i <= i1; i++) {
        const int h = DISC_HALF.h[n][i];
        out[k++] = SDL_Rect{cx - h, y0 + i, 2 * h + 1, 1};
    }
    return k;
}

// A disc of diameter n as n + 1 rows in the current colour, in one call.
static void draw_row_disc(SDL_Renderer* r, int cx, int y0, int n) {
    n = brax_clampi(n, 0, DISC_MAX);
    SDL_Rect rows[DISC_MAX + 1];
    SDL_RenderFillRects(r, rows, disc_rows(rows, cx, y0, n, 0, n));
}

// ---- shape layers: our own span blender, in bands of rows ----
// Filled rectangles and discs in drawing order. Blending them is the whole
// cost of such a layer, so on a software renderer that draws the window
// surface straight, they are blended onto the locked surface by span_blend,
// which gives SDL's own blended fills bit for bit, with the window's rows cut
// into bands on the worker threads; each band blends, in the original order,
// the rows of the shapes that touch it, so every pixel sees the same blends in
// the same order as when drawn in one piece. Anything else draws through SDL.
struct Shape {
    SDL_Color c;
    int x, y, w, h;  // a rectangle, or with n >= 0 the disc of diameter n at (x, y + n/2)
    int n;
    int top() const { return y; }
    int bottom() const { return n >= 0 ? y + n + 1 : y + h; }  // one past the last row
};
// SDL takes a rectangle's coordinates through float before it clips them.
static int sdl_coord(int v) {
    if (v > -(1 << 24) && v < (1 << 24)) return v;  // exact in float
    const float f = (float)v;
    return f >= 2147483648.0f ? INT_MAX : (int)f;
}

struct ShapeLayer {
    std::vector<Shape> shapes;
    void clear() { shapes.clear(); }
    void disc(SDL_Color c, int cx, int y0, int n) {
        shapes.push_back(Shape{c, cx, y0, 0, 0, brax_clampi(n, 0, DISC_MAX)});
    }
    // As fill(): an empty rectangle draws nothing.
    void box(SDL_Color c, int x, int y, int w, int h) {
        if (w > 0 && h > 0) shapes.push_back(Shape{c, sdl_coord(x), sdl_coord(y), sdl_coord(w), sdl_coord(h), -1});
    }
};

static void draw_shapes(SDL_Renderer* r, const ShapeLayer& L) {
    for (const Shape& sh : L.shapes) {
        set_color(r, sh.c);
        if (sh.n >= 0) {
            draw_row_disc(r, sh.x, sh.y, sh.n);
        } else {
            const SDL_Rect rc = {sh.x, sh.y, sh.w, sh.h};
            SDL_RenderFillRect(r, &rc);
        }
    }
}

// The window surface the renderer draws, when it is a software renderer drawing
// it straight (no target texture, viewport, clip or scale) and the window is
// shown: whether SDL draws into a hidden one depends on its build (this one
// does), so that is left to SDL.
static SDL_Surface* ground_surface(Game* g) {
    SDL_Renderer* r = g->ren;
    if (!r || !g->win || !is_software(r) || SDL_GetRenderTarget(r) || SDL_RenderGetWindow(r) != g->win) return nullptr;
    if (SDL_GetWindowFlags(g->win) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return nullptr;
    SDL_Surface* s = SDL_GetWindowSurface(g->win);
    if (!s || !s->pixels || !s->format || s->w < 1 || s->h < 1 || s->pitch < 1) return nullptr;
    SDL_Rect vp{};
    SDL_RenderGetViewport(r, &vp);
    float sx = 0.0f, sy = 0.0f;
    SDL_RenderGetScale(r, &sx, &sy);
    if (vp.x != 0 || vp.y != 0 || vp.w != s->w || vp.h != s->h || sx != 1.0f || sy != 1.0f ||
        SDL_RenderIsClipEnabled(r))
        return nullptr;
    return s;
}

// The renderer's surface, when span_blend may draw on it for SDL: the ground
// surface, in a format the blender knows, blending as SDL_BLENDMODE_BLEND.
struct SpanTarget {
    SDL_Surface* s = nullptr;
    SpanFormat f{};
};
static bool span_target(Game* g, SpanTarget* t) {
    SDL_Surface* s = ground_surface(g);
    if (!s) return false;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    if (SDL_GetRenderDrawBlendMode(g->ren, &mode) != 0 || mode != SDL_BLENDMODE_BLEND) return false;
    if (s->pitch < 4 * s->w || !span_format(s->format, &t->f)) return false;
    t->s = s;
    return true;
}

// What a locked surface gives the band threads: plain memory, no SDL.
struct SpanRows {
    uint8_t* px;
    int pitch, w, h;
    SpanFormat f;
};

// Rows [y0, y1) of the rectangle (x, y, w, h) clipped to the surface and to
// the band's rows [b0, b1).
static SPAN_INLINE void blend_rect(const SpanRows& t, int x, int y, int w, int h, int b0, int b1, const SpanColour& c) {
    x = sdl_coord(x);
    y = sdl_coord(y);
    w = sdl_coord(w);
    h = sdl_coord(h);
    const long long x0 = std::max<long long>(x, 0), x1 = std::min<long long>((long long)x + w, t.w);
    const long long y0 = std::max<long long>(y, b0), y1 = std::min<long long>((long long)y + h, b1);
    if (x0 >= x1) return;
    for (long long row = y0; row < y1; row++)
        span_row((uint32_t*)(t.px + (size_t)row * (size_t)t.pitch) + x0, (int)(x1 - x0), c);
}

// The shapes that touch the band's rows [b0, b1), in order; of a disc only
// its rows inside the band.
static void blend_band(const ShapeLayer& L, const SpanRows& t, int b0, int b1) {
    for (const Shape& sh : L.shapes) {
        if (sh.bottom() <= b0 || sh.top() >= b1) continue;
        const SpanColour c = span_colour_inline(t.f, sh.c);
        if (sh.n >= 0 && std::abs(sh.x) < (1 << 23) && std::abs(sh.y) < (1 << 23)) {
            // Exact in float: SDL's rows are these, clipped to the surface.
            const int i0 = std::max({0, b0 - sh.y, -sh.y}), i1 = std::min({sh.n, b1 - 1 - sh.y, t.h - 1 - sh.y});
            for (int i = i0; i <= i1; i++) {
                const int h = DISC_HALF.h[sh.n][i];
                const int x0 = std::max(sh.x - h, 0), x1 = std::min(sh.x + h + 1, t.w);
                if (x0 < x1) span_row((uint32_t*)(t.px + (size_t)(sh.y + i) * (size_t)t.pitch) + x0, x1 - x0, c);
            }
        } else if (sh.n >= 0) {
            const int i0 = std::max(0, b0 - sh.y), i1 = std::min(sh.n, b1 - 1 - sh.y);
            for (int i = i0; i <= i1; i++) {
                const int h = DISC_HALF.h[sh.n][i];
                blend_rect(t, sh.x - h, sh.y + i, 2 * h + 1, 1, b0, b1, c);
            }
        } else {
            blend_rect(t, sh.x, sh.y, sh.w, sh.h, b0, b1, c);
        }
    }
}

// Rows [0, h) cut into at most `want` bands of about equal blending work;
// `work` is the caller's buffer, kept from frame to frame. A disc's rows are
// counted at its mean width; a row costs a little besides its pixels.
static int cut_bands(const ShapeLayer& L, int w, int h, int want, std::vector<int64_t>& work, int (*out)[2]) {
    work.assign((size_t)h + 1, 0);
    int64_t total = 0;
    for (const Shape& sh : L.shapes) {
        const int y0 = std::max(sh.top(), 0), y1 = std::min(sh.bottom(), h);
        if (y0 >= y1) continue;
        const int64_t row = (sh.n >= 0 ? (int64_t)(3 * sh.n / 4 + 1) : (int64_t)std::min(sh.w, w)) + 8;
        work[(size_t)y0] += row;
        work[(size_t)y1] -= row;
        total += row * (y1 - y0);
    }
    // A band of less than some 4 ms of blending costs about as much in waking a
    // thread and moving its rows between caches as it saves: the layer is cut
    // only when one thread alone would take a large share of a frame.
    want = (int)std::min<int64_t>(want, 1 + total / (1 << 23));
    int n = 0, y0 = 0;
    int64_t acc = 0, per_row = 0;
    for (int y = 0; y < h && n < want; y++) {
        per_row += work[(size_t)y];
        acc += per_row;
        const bool last = y == h - 1;
        if (last || acc * want >= total * (n + 1)) {
            if (acc > 0 || last) {
                out[n][0] = y0;
                out[n][1] = y + 1;
                n++;
            }
            y0 = y + 1;
        }
    }
    if (n > 0) out[n - 1][1] = h;
    return n;
}

// The renderer's queued drawing done and the surface locked for span_blend.
static bool span_lock(Game* g, const SpanTarget& t, SpanRows* rows) {
    if (SDL_RenderFlush(g->ren) != 0 || SDL_LockSurface(t.s) != 0) return false;
    *rows = SpanRows{(uint8_t*)t.s->pixels, t.s->pitch, t.s->w, t.s->h, t.f};
    return true;
}

static void draw_layer(Game* g, const ShapeLayer& L) {
    if (L.shapes.empty()) return;
    SpanTarget t;
    SpanRows rows{};
    if (!span_target(g, &t) || !span_lock(g, t, &rows)) {
        draw_shapes(g->ren, L);
        return;
    }
    static std::vector<int64_t> work;
    int bands[32][2];
    const int threads = std::min(brax_worker_count(), 32);
    const int n = threads > 1 ? cut_bands(L, rows.w, rows.h, threads, work, bands) : 1;
    if (n == 1)
        blend_band(L, rows, 0, rows.h);
    else if (n > 1)
        brax_parallel_for(n, [&](int i) { blend_band(L, rows, bands[i][0], bands[i][1]); });
    SDL_UnlockSurface(t.s);
}

// One disc blended at once, on this thread, in the renderer's current order.
static void blend_disc_now(Game* g, const SpanTarget& t, SDL_Color c, int cx, int y0, int n) {
    SpanRows rows{};
    n = brax_clampi(n, 0, DISC_MAX);
    if (!span_lock(g, t, &rows)) {
        set_color(g->ren, c);
        draw_row_disc(g->ren, cx, y0, n);
        return;
    }
    const SpanColour sc = span_colour_inline(t.f, c);
    for (int i = 0; i <= n; i++) {
        const int h = DISC_HALF.h[n][i];
        blend_rect(rows, cx - h, y0 + i, 2 * h + 1, 1, 0, rows.h, sc);
    }
    SDL_UnlockSurface(t.s);
}

// ---- blended panel fills ----
// On the window surface, in a format the span blender knows, a fill is
// written by it, whose arithmetic is SDL's blended fill bit for bit, in
// order after what SDL has queued before. Anything else is SDL's own fill.
struct PanelFill {
    SDL_Renderer* r;
    SDL_Surface* s;  // null: every fill is left to SDL
    SpanFormat f;
};

// Writes go to the surface without a lock, so one that needs locking is left to SDL.
static PanelFill panel_fill_start(Game* g) {
    SpanTarget t;
    const bool direct = span_target(g, &t) && !SDL_MUSTLOCK(t.s);
    return PanelFill{g->ren, direct ? t.s : nullptr, t.f};
}

// fill(), with the bytes written by the span blender where they can be.
static void panel_fill(const PanelFill& p, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    if (!p.s || w <= 0 || h <= 0) {
        fill(p.r, x, y, w, h, cr, cg, cb, ca);
        return;
    }
    SDL_SetRenderDrawColor(p.r, cr, cg, cb, ca);  // the state fill() leaves
    if (SDL_RenderFlush(p.r) != 0) {
        fill(p.r, x, y, w, h, cr, cg, cb, ca);
        return;
    }
    const SpanRows rows{(uint8_t*)p.s->pixels, p.s->pitch, p.s->w, p.s->h, p.f};
    blend_rect(rows, x, y, w, h, 0, rows.h, span_colour_inline(p.f, SDL_Color{cr, cg, cb, ca}));
}
static void panel_fill_c(const PanelFill& p, int x, int y, int w, int h, SDL_Color c) {
    panel_fill(p, x, y, w, h, c.r, c.g, c.b, c.a);
}
// SDL_RenderDrawPoints in the colour c, written by span_points where it can.
static void panel_points(const PanelFill& p, const SDL_Point* pts, int n, SDL_Color c) {
    set_color(p.r, c);
    if (p.s && SDL_RenderFlush(p.r) == 0 &&
        span_points((uint8_t*)p.s->pixels, p.s->pitch, p.s->w, p.s->h, pts, n, span_colour_inline(p.f, c)))
        return;
    SDL_RenderDrawPoints(p.r, pts, n);
}

// outline(), written by span_outline where it can.
static void panel_outline(const PanelFill& p, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(p.r, cr, cg, cb, ca);
    if (p.s && SDL_RenderFlush(p.r) == 0 &&
        span_outline((uint8_t*)p.s->pixels, p.s->pitch, p.s->w, p.s->h, x, y, w, h,
                     span_colour_inline(p.f, SDL_Color{cr, cg, cb, ca})))
        return;
    const SDL_Rect rc = {x, y, w, h};
    SDL_RenderDrawRect(p.r, &rc);
}

// Vertical lines of one colour from y0 to y1 at each of xs, as panel_line
// draws them one after another, but row by row: one colour blended the same
// number of times leaves each pixel the same in either order.
static void panel_columns(const PanelFill& p, const int* xs, int n, int y0, int y1, Uint8 cr, Uint8 cg, Uint8 cb,
                          Uint8 ca) {
    const int M = 1 << 23;
    bool ok = p.s && std::abs(y0) < M && std::abs(y1) < M;
    for (int i = 0; i < n && ok; i++) ok = std::abs(xs[i]) < M;
    SDL_SetRenderDrawColor(p.r, cr, cg, cb, ca);
    if (!ok || SDL_RenderFlush(p.r) != 0) {
        for (int i = 0; i < n; i++) SDL_RenderDrawLine(p.r, xs[i], y0, xs[i], y1);
        return;
    }
    if (y0 == y1) return;  // lines of one point draw nothing
    const SpanColour c = span_colour_inline(p.f, SDL_Color{cr, cg, cb, ca});
    const int a = std::max(std::min(y0, y1), 0), b = std::min(std::max(y0, y1), p.s->h - 1);
    for (int y = a; y <= b; y++) {
        uint32_t* row = (uint32_t*)((uint8_t*)p.s->pixels + (size_t)y * (size_t)p.s->pitch);
        for (int i = 0; i < n; i++)
            if (xs[i] >= 0 && xs[i] < p.s->w) row[xs[i]] = span_pixel(row[xs[i]], c);
    }
}

// SDL_RenderDrawLine in the colour given, written by span_line where it knows SDL's pixels.
static void panel_line(const PanelFill& p, int x0, int y0, int x1, int y1, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(p.r, cr, cg, cb, ca);
    if (p.s && SDL_RenderFlush(p.r) == 0 &&
        span_line((uint8_t*)p.s->pixels, p.s->pitch, p.s->w, p.s->h, x0, y0, x1, y1,
                  span_colour_inline(p.f, SDL_Color{cr, cg, cb, ca})))
        return;
    SDL_RenderDrawLine(p.r, x0, y0, x1, y1);
}

// ---- bottom panel: build menu ----
void render_build_menu(Game* g) {
    HudButton btn[HUD_MAX_BUTTONS];
    int n = 0;
    hud_layout(g, btn, &n);
    SDL_Renderer* r = g->ren;
    const PanelFill pf = panel_fill_start(g);
    panel_fill(pf, 0, 582, 1280, 138, 20, 20, 24, 230);
    panel_line(pf, 0, 582, 1280, 582, 90, 160, 70, 255);
    panel_line(pf, 0, 648, 1280, 648, 60, 90, 50, 255);
    TTF_Font* f = g->spr.font_small;
    for (int i = 0; i < n; i++) {
        const HudButton& b = btn[i];
        if (b.enabled) {
            panel_fill(pf, b.x, b.y, b.w, b.h, 50, 70, 55, 255);
            panel_outline(pf, b.x, b.y, b.w, b.h, 120, 200, 120, 255);
        } else {
            panel_fill(pf, b.x, b.y, b.w, b.h, 35, 40, 38, 255);
            panel_outline(pf, b.x, b.y, b.w, b.h, 70, 90, 70, 255);
        }
        snprintf(g_btn_label[i], sizeof g_btn_label[i], "%s", b.label ? b.label : "");
        const SDL_Color lc = b.enabled ? SDL_Color{230, 230, 230, 255} : SDL_Color{120, 120, 120, 255};
        render_text(&g->spr, r, f, g_btn_label[i], b.x + 4, b.y + 4, lc);
        char cost[32];
        snprintf(cost, sizeof cost, "%d scrap", b.cost);
        render_text(&g->spr, r, f, cost, b.x + 4, b.y + b.h - 18, SDL_Color{230, 190, 70, 255});
        if (b.kind == HUD_RESEARCH) {
            const int lvl = human_research_level(g, b.id);
            char lv[32];
            if (lvl >= 3)
                snprintf(lv, sizeof lv, "MAX");
            else if (b.id == human_research_topic(g))
                snprintf(lv, sizeof lv, "L%d..%d%%", lvl, (int)(human_research_progress(g) * 100.0f));
            else
                snprintf(lv, sizeof lv, "L%d", lvl);
            render_text(&g->spr, r, f, lv, b.x + 4, b.y + b.h - 34, SDL_Color{150, 210, 255, 255});
        }
    }
}

static float clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// ---- terrain, wrecks, buildings ----

void render_world(Game* g) {
    SDL_Renderer* r = g->ren;
    // On a software renderer drawing the window surface straight, tiles whose
    // copy does not depend on the pixels under it are written as bytes, in the
    // same order with the fog's fills.
    SDL_Surface* s = ground_surface(g);
    const PanelFill pf = panel_fill_start(g);
    RenderCache* rc = s && !SDL_MUSTLOCK(s) ? render_cache(&g->spr, r) : nullptr;
    const std::vector<uint8_t>* kept[T_COUNT] = {};
    if (rc && !render_cache_tiles(rc, r, &g->spr, s, kept)) rc = nullptr;
    const int tx0 = trunc_px(g->cam.x * 0.03125f) - 1, ty0 = trunc_px(g->cam.y * 0.03125f) - 1;
    const int tx1 = trunc_px((g->cam.x + 1280.0f) * 0.03125f) + 1, ty1 = trunc_px((g->cam.y + 720.0f) * 0.03125f) + 1;
    for (int ty = ty0; ty <= ty1; ty++) {
        for (int tx = tx0; tx <= tx1; tx++) {
            const int f = fog_at(g, tx, ty);
            const Tile* t = map_tile(&g->map, tx, ty);
            if (f < 0 || !t || f == FOG_UNSEEN) continue;
            const SDL_Rect at = {scr_x(g, (float)(32 * tx)), scr_y(g, (float)(32 * ty)), 32, 32};
            const int k = t->terrain < T_COUNT ? (int)t->terrain : 0;
            if (rc && kept[k]) {
                put_tile(s, *kept[k], at.x, at.y);
            } else {
                SDL_RenderCopy(r, g->spr.terrain[k], nullptr, &at);
                if (rc) SDL_RenderFlush(r);
            }
            if (f == FOG_SEEN) {
                panel_fill(pf, at.x, at.y, 32, 32, 0, 0, 0, 120);
                if (rc) SDL_RenderFlush(r);
            }
        }
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 22);
    const int gy0 = scr_y(g, (float)(32 * ty0)), gy1 = scr_y(g, (float)(32 * ty1));
    static std::vector<int> xs;
    xs.clear();
    for (int tx = tx0; tx <= tx1; tx++) xs.push_back(scr_x(g, (float)(32 * tx)));
    panel_columns(pf, xs.data(), (int)xs.size(), gy0, gy1, 0, 0, 0, 22);
    const int gx0 = scr_x(g, (float)(32 * tx0)), gx1 = scr_x(g, (float)(32 * tx1));
    for (int ty = ty0; ty <= ty1; ty++) {
        const int y = scr_y(g, (float)(32 * ty));
        panel_line(pf, gx0, y, gx1, y, 0, 0, 0, 22);
    }
}

// ---- the ground: the clear and the terrain layer, kept while nothing under them changes ----
template <typename T>
static void key_put(std::vector<uint8_t>* k, const T& v) {
    // Not insert(): GCC 12 at -O3 takes its range for an overflow once this is inlined into render_frame.
    const size_t at = k->size();
    k->resize(at + sizeof v);
    memcpy(k->data() + at, &v, sizeof v);
}

// Everything the cleared surface with render_world's drawing on it depends on.
static void ground_key(Game* g, SDL_Surface* s, std::vector<uint8_t>* k) {
    k->clear();
    key_put(k, s);
    key_put(k, s->pixels);
    key_put(k, s->format->format);
    key_put(k, s->w);
    key_put(k, s->h);
    key_put(k, s->pitch);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(g->ren, &mode);
    key_put(k, mode);
    for (SDL_Texture* t : g->spr.terrain) {
        SDL_BlendMode bm = SDL_BLENDMODE_NONE;
        Uint8 m[4] = {0, 0, 0, 0};
        if (t) {
            SDL_GetTextureBlendMode(t, &bm);
            SDL_GetTextureAlphaMod(t, &m[0]);
            SDL_GetTextureColorMod(t, &m[1], &m[2], &m[3]);
        }
        key_put(k, t);
        key_put(k, bm);
        key_put(k, m);
    }
    key_put(k, g->cam.x);
    key_put(k, g->cam.y);
    const int tx0 = trunc_px(g->cam.x * 0.03125f) - 1, ty0 = trunc_px(g->cam.y * 0.03125f) - 1;
    const int tx1 = trunc_px((g->cam.x + 1280.0f) * 0.03125f) + 1, ty1 = trunc_px((g->cam.y + 720.0f) * 0.03125f) + 1;
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++) {
            const int f = fog_at(g, tx, ty);
            const Tile* t = map_tile(&g->map, tx, ty);
            const bool drawn = !(f < 0 || !t || f == FOG_UNSEEN);
            k->push_back((uint8_t)(f + 1));
            k->push_back(drawn ? (uint8_t)(t->terrain < T_COUNT ? (int)t->terrain : 0) : 0xFF);
        }
}

// The clear and render_world, or the bytes they left last time when nothing
// they depend on has changed. A ground drawn twice running is kept.
static void draw_ground(Game* g) {
    SDL_Renderer* r = g->ren;
    SDL_Surface* s = ground_surface(g);
    RenderCache* rc = s ? render_cache(&g->spr, r) : nullptr;
    std::vector<uint8_t> key;
    if (rc) {
        ground_key(g, s, &key);
        if (render_cache_ground_put(rc, r, s, key)) {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 22);  // as render_world leaves it
            return;
        }
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    render_world(g);
    if (rc) render_cache_ground_keep(rc, r, s, std::move(key));
}


void render_wrecks(Game* g) {
    if (!g->wrecks) return;
    const PanelFill pf = panel_fill_start(g);
    const int n = brax_clampi(g->wreck_count, 0, MAX_WRECKS);
    for (int i = 0; i < n; i++) {
        const Wreck& w = g->wrecks[i];
        const int f = fog_at(g, world_tile(w.x), world_tile(w.y));
        if (f < 0 || f == FOG_UNSEEN) continue;
        const SDL_Color c = faction_color((Faction)w.faction);
        const int S = unit_draw_size(w.type), a = S / 3, q = S / 4;
        const int sx = scr_x(g, w.x), sy = scr_y(g, w.y);
        panel_fill(pf, sx - a - 2, sy - q + 2, 2 * a + 4, 2 * q, 42, 36, 28, 180);
        panel_fill(pf, sx - a, sy - q, 2 * a, 2 * q, 28, 24, 20, 220);
        panel_fill(pf, sx - a + 2, sy - q + 2, 2 * a - 4, 2 * q - 4, (Uint8)(int)(c.r * 0.38f), (Uint8)(int)(c.g * 0.38f),
             (Uint8)(int)(c.b * 0.38f), 210);
        switch (w.type) {
            case UT_BUGGY:
            case UT_HARVESTER:
            case UT_JEEP:
            case UT_FLAMER:
            case UT_ROCKET:
            case UT_MEDIC:
                panel_fill(pf, sx - a + 2, sy - q + 2, 6, 6, 30, 28, 26, 230);
                panel_fill(pf, sx + a - 8, sy - q + 2, 6, 6, 30, 28, 26, 230);
                panel_fill(pf, sx - a + 2, sy + q - 8, 6, 6, 30, 28, 26, 230);
                panel_fill(pf, sx + a - 8, sy + q - 8, 6, 6, 30, 28, 26, 230);
                break;
            case UT_TANK:
            case UT_ARTILLERY:
            case UT_BEAST:
            case UT_RAVAGER:
                panel_fill(pf, sx - a, sy - S / 8, 4, q, 48, 42, 36, 230);
                panel_fill(pf, sx + a - 4, sy - S / 8, 4, q, 48, 42, 36, 230);
                panel_fill(pf, sx - 4, sy - q - 2, 8, 6, 48, 42, 36, 230);
                break;
            default:
                panel_fill(pf, sx - 5, sy - 4, 10, 8, 48, 42, 36, 200);
                panel_fill(pf, sx + 3, sy + 2, 5, 4, 48, 42, 36, 200);
                break;
        }
        panel_fill(pf, sx + 2, sy - q - 6, 5, 5, 70, 68, 64, 160);
        panel_fill(pf, sx + 5, sy - q - 10, 3, 3, 70, 68, 64, 160);
    }
}

// Width of a bar filled to fraction f, rounded; health colour from red to green.
static void health_fill(const PanelFill& pf, int x, int y, int w, int h, float f) {
    panel_fill(pf, x, y, (int)((float)w * f + 0.5f), h, (Uint8)(int)((1.0f - f) * 255.0f), (Uint8)(int)(f * 230.0f), 40,
         255);
}


void render_buildings(Game* g) {
    SDL_Renderer* r = g->ren;
    const PanelFill pf = panel_fill_start(g);
    RenderCache* rc = turns_kept(r) ? render_cache(&g->spr, r) : nullptr;
    SDL_Surface* surf = rc ? ground_surface(g) : nullptr;
    const int n = brax_clampi(g->bld_count, 0, MAX_BUILDINGS);
    for (int i = 0; i < n; i++) {
        const Building& b = g->buildings[i];
        if (!bld_shown(g, b)) continue;
        const int W = 32 * b.w, H = 32 * b.h;
        const int sx = scr_x(g, (float)(32 * b.tx)), sy = scr_y(g, (float)(32 * b.ty));
        const SDL_Rect R = {sx, sy, W, H};
        SDL_Texture* tex = bld_tex(g, b.type, b.faction);
        if (b.build < 1.0f) {
            if (tex) SDL_SetTextureAlphaMod(tex, 160);
            SDL_RenderCopy(r, tex, nullptr, &R);
            if (tex) SDL_SetTextureAlphaMod(tex, 255);
            panel_line(pf, sx, sy, sx, sy + H, 175, 145, 85, 255);
            panel_line(pf, sx + W - 1, sy, sx + W - 1, sy + H, 175, 145, 85, 255);
            panel_line(pf, sx, sy + H - 1, sx + W, sy + H - 1, 175, 145, 85, 255);
            const int p = trunc_px(b.build * (float)H);
            panel_line(pf, sx, sy, sx + W, sy, 210, 175, 100, 255);
            panel_line(pf, sx, sy + p, sx + W, sy + p, 210, 175, 100, 255);
            panel_line(pf, sx + 2, sy + 2, sx + W - 2, sy + H - 2, 155, 125, 65, 230);
            panel_line(pf, sx + W - 2, sy + 2, sx + 2, sy + H - 2, 155, 125, 65, 230);
            if (b.w >= 2) panel_line(pf, sx + W / 2, sy, sx + W / 2, sy + H, 155, 125, 65, 230);
            panel_fill(pf, sx, sy - 8, W, 5, 200, 200, 200, 255);
            panel_fill(pf, sx, sy - 8, trunc_px(b.build * (float)W), 5, 120, 220, 120, 255);
        } else if (!paint_copy(rc, r, surf, tex, R, 0.0, false)) {
            SDL_RenderCopy(r, tex, nullptr, &R);
        }
        const bool hurt = b.max_hp > 0.0f && b.hp < 0.95f * b.max_hp;
        if (b.build >= 1.0f && hurt) {
            const float d = 1.0f - b.hp / b.max_hp;
            const int mw = std::max(W / 4, 4), mh = std::max(H / 5, 3);
            // A damaged record with negative hp must not wrap the alpha.
            const Uint8 sa = (Uint8)(90 + (int)(110.0f * std::min(d, 1.0f)));
            panel_fill(pf, sx + W / 4, sy + H / 3, mw, mh, 42, 32, 22, sa);
            if (d > 0.25f) panel_fill(pf, sx + W / 2, sy + H / 2, mw, mh, 42, 32, 22, sa);
            if (d > 0.45f) panel_fill(pf, sx + W / 6, sy + 2 * H / 3, mw - 1, mh - 1, 42, 32, 22, sa);
            panel_line(pf, sx + 4, sy + H / 4, sx + W / 2, sy + 2 * H / 3, 25, 22, 18, 255);
            panel_line(pf, sx + W / 2, sy + 2 * H / 3, sx + W - 4, sy + H / 3, 25, 22, 18, 255);
            panel_line(pf, sx + W / 5, sy + 4, sx + 3 * W / 5, sy + H / 2, 25, 22, 18, 255);
            if (d > 0.5f) {
                panel_line(pf, sx + W / 3, sy + 2, sx + W / 3 + 4, sy + H - 2, 25, 22, 18, 255);
                panel_line(pf, sx + 2 * W / 3, sy + H / 5, sx + W / 4, sy + H - 3, 25, 22, 18, 255);
                panel_fill(pf, sx + 2, sy + H - 4, 6, 4, 90, 75, 55, 255);
                panel_fill(pf, sx + W - 10, sy + H - 5, 8, 5, 90, 75, 55, 255);
                panel_fill(pf, sx + W / 2 - 2, sy + H - 3, 6, 3, 90, 75, 55, 255);
            }
            if (d > 0.65f) {
                panel_fill(pf, sx + W / 2 - 1, sy + H / 2 - 1, 3, 3, 220, 110, 40, 220);
                panel_fill(pf, sx + W / 3 + 1, sy + 2 * H / 3, 2, 2, 255, 160, 60, 200);
                panel_fill(pf, sx + 4, sy + 3, 3, 2, 40, 32, 24, 255);
                panel_fill(pf, sx + W - 8, sy + 4, 4, 3, 40, 32, 24, 255);
            }
        }
        if (b.max_hp > 0.0f && (hurt || b.selected)) {
            const float f = clamp01(b.hp / b.max_hp);
            panel_fill(pf, sx - 1, sy - 7, W + 2, 5, 20, 18, 14, 255);
            panel_fill(pf, sx, sy - 6, W, 3, 55, 48, 36, 255);
            health_fill(pf, sx, sy - 6, W, 3, f);
        }
        if (b.selected) panel_outline(pf, sx, sy, W, H, 255, 255, 255, 200);
        if (b.producing) {
            // Measured against the time production really takes, so the bar is full as the unit appears.
            const float need = bld_prod_time(g, &b);
            // A zero build time or a timer past it fills the bar, never beyond.
            const float p = need > 0.0f ? clamp01(b.prod_timer / need) : 1.0f;
            panel_fill(pf, sx, sy + H + 2, W, 4, 60, 60, 60, 255);
            panel_fill(pf, sx, sy + H + 2, (int)(p * (float)W), 4, 255, 220, 120, 255);
        }
    }
}

// ---- units, projectiles, particles, selection overlay ----
struct WheelSet {
    int count;
    int pos[4][2];
    int r0, spokes;
    float inner;
};

static const WheelSet* wheels_of(int type) {
    static const WheelSet BUGGY = {4, {{-7, -8}, {7, -8}, {-7, 8}, {7, 8}}, 4, 4, 0.3f};
    static const WheelSet TANK = {2, {{-7, 8}, {7, 8}}, 4, 3, 0.55f};
    static const WheelSet HARVESTER = {2, {{-7, 8}, {7, 8}}, 4, 4, 0.3f};
    static const WheelSet JEEP = {2, {{-6, 7}, {6, 7}}, 4, 4, 0.3f};
    static const WheelSet BEAST = {4, {{-6, 6}, {-1, 7}, {4, 6}, {8, 7}}, 3, 4, 0.3f};
    static const WheelSet RAVAGER = {2, {{-8, 8}, {8, 8}}, 4, 3, 0.55f};
    static const WheelSet ROCKET = {2, {{-6, 8}, {6, 8}}, 4, 4, 0.3f};
    static const WheelSet MEDIC = {2, {{-5, 9}, {5, 9}}, 4, 4, 0.3f};
    switch (type) {
        case UT_BUGGY: return &BUGGY;
        case UT_TANK: return &TANK;
        case UT_HARVESTER: return &HARVESTER;
        case UT_JEEP: return &JEEP;
        case UT_BEAST: return &BEAST;
        case UT_RAVAGER: return &RAVAGER;
        case UT_ROCKET: return &ROCKET;
        case UT_MEDIC: return &MEDIC;
        default: return nullptr;
    }
}

static int ring_extra(int type) {
    switch (type) {
        case UT_TANK:
        case UT_BEAST:
        case UT_RAVAGER: return 4;
        default: return 2;
    }
}

void render_units(Game* g) {
    SDL_Renderer* r = g->ren;
    const PanelFill pf = panel_fill_start(g);
    const int n = brax_clampi(g->unit_count, 0, MAX_UNITS);
    static SDL_Point ring_pts[61 * 61];
    SpanTarget shadow_target;
    const bool shadows_direct = span_target(g, &shadow_target);
    RenderCache* rc = turns_kept(r) ? render_cache(&g->spr, r) : nullptr;
    SDL_Surface* surf = rc ? ground_surface(g) : nullptr;
    for (int i = 0; i < n; i++) {
        const Unit& u = g->units[i];
        if (!unit_shown(g, u)) continue;
        const int S = unit_draw_size(u.type), q = S / 4;
        const int sx = scr_x(g, u.x);
        int sy = scr_y(g, u.y);
        SDL_SetRenderDrawColor(r, 55, 48, 28, 200);
        if (shadows_direct)
            blend_disc_now(g, shadow_target, SDL_Color{55, 48, 28, 200}, sx + 2, sy - q - 1, 2 * q + 8);
        else
            draw_row_disc(r, sx + 2, sy - q - 1, 2 * q + 8);
        float b = 0.0f;
        if (u.type == UT_INFANTRY || u.type == UT_MUTANT) {
            b = sinf(u.anim) * 2.5f;
            sy += (int)lroundf(b);
        }
        SDL_Texture* tex = unit_tex(g, u.type, u.faction);
        if (tex) SDL_SetTextureAlphaMod(tex, 255);
        const SDL_Rect dst = {trunc_px(u.x - (float)(S / 2) - g->cam.x), trunc_px(u.y + b - (float)(S / 2) - g->cam.y), S,
                              S};
        const double angle = (double)(u.heading * 180.0f / 3.14159f);
        const bool kept = surf ? paint_copy(rc, r, surf, tex, dst, angle, true)
                               : copy_turned(rc, r, tex, u.type, u.faction, dst, angle);
        if (!kept)
            SDL_RenderCopyEx(r, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
        if (tex) SDL_SetTextureAlphaMod(tex, 255);
        if (const WheelSet* ws = wheels_of(u.type)) {
            const float k = (float)S / 30.0f, sn = sinf(u.heading), cs = cosf(u.heading);
            const float rad = (float)(int)((float)ws->r0 * k + 0.5f);
            for (int w = 0; w < ws->count; w++) {
                const float lx = (float)ws->pos[w][0], ly = (float)ws->pos[w][1];
                const int cx = sx + trunc_px(lx * k * cs - ly * k * sn);
                const int cy = sy + trunc_px(lx * k * sn + ly * k * cs);
                for (int j = 0; j < ws->spokes; j++) {
                    const float a = u.anim + (float)j * 6.2831853f / (float)ws->spokes;
                    const float ca = cosf(a), sa = sinf(a);
                    panel_line(pf, cx + trunc_px(ws->inner * rad * ca), cy + trunc_px(ws->inner * rad * sa),
                               cx + trunc_px(0.9f * rad * ca), cy + trunc_px(0.9f * rad * sa), 205, 200, 180, 240);
                }
            }
        }
        const int L = S / 2 + 6;
        const int ex = sx + trunc_px(cosf(u.heading) * (float)L), ey = sy + trunc_px(sinf(u.heading) * (float)L);
        panel_line(pf, sx, sy, ex, ey, 250, 245, 210, 255);
        panel_line(pf, sx + 1, sy, ex + 1, ey, 255, 250, 220, 220);
        if (u.selected) {
            const int R = S / 2 + ring_extra(u.type);
            int np = 0;
            for (int dy = -R; dy <= R; dy++)
                for (int dx = -R; dx <= R; dx++) {
                    const int d2 = dx * dx + dy * dy;
                    if (d2 >= (R - 2) * (R - 2) && d2 <= R * R) ring_pts[np++] = SDL_Point{sx + dx, sy + dy};
                }
            panel_points(pf, ring_pts, np, SDL_Color{255, 245, 60, 220});
        }
        if (u.max_hp > 0.0f) {
            const int bw = S - 6, bx = sx - bw / 2, by = sy - S / 2 - 8;
            panel_fill(pf, bx - 1, by - 1, bw + 2, 6, 20, 18, 14, 255);
            panel_fill(pf, bx, by, bw, 4, 55, 48, 36, 255);
            health_fill(pf, bx, by, bw, 4, clamp01(u.hp / u.max_hp));
            if (u.type == UT_HARVESTER && u.cargo > 0.0f)
                panel_fill(pf, bx, by - 4, trunc_px(u.cargo * (float)bw / 1000.0f), 2, 230, 190, 70, 255);
        }
    }
}

void render_bullets(Game* g) {
    SDL_Renderer* r = g->ren;
    const PanelFill pf = panel_fill_start(g);
    const int n = brax_clampi(g->bullet_count, 0, MAX_BULLETS);
    for (int i = 0; i < n; i++) {
        const Bullet& b = g->bullets[i];
        const int sx = scr_x(g, b.x), sy = scr_y(g, b.y);
        const bool lobbed_kind = b.kind == BULLET_SHELL || b.kind == BULLET_ROCKET;
        if (lobbed_kind && b.arc > 0.5f) {
            const int m = b.kind == BULLET_ROCKET ? 28 : 22;
            for (int j = 1; j <= m; j++) {
                const float t = b.prog - 0.018f * (float)j;
                if (t < 0.0f) break;
                const int px = scr_x(g, b.ox + (b.tx - b.ox) * t);
                const int py = scr_y(g, b.oy + (b.ty - b.oy) * t - 4.0f * b.arc * t * (1.0f - t));
                if (b.kind == BULLET_ROCKET) {
                    const int s = j <= 3 ? 3 : 2;
                    panel_fill(pf, px - 1, py - 1, s, s, 255, (Uint8)(120 - 3 * j), 30, 230);
                } else {
                    panel_fill(pf, px, py, 2, 2, 255, (Uint8)(200 - 7 * j), 50, 220);
                }
            }
        } else {
            const float dx = b.tx - b.x, dy = b.ty - b.y;
            const float d = sqrtf(dx * dx + dy * dy);
            if (d > 1.0f) {
                const float ux = dx / d, uy = dy / d;
                const bool tracer = b.kind == BULLET_TRACER;
                const int m = tracer ? 32 : 14;
                for (int j = 1; j <= m; j++) {
                    const int px = sx - trunc_px(ux * (float)j * 0.75f), py = sy - trunc_px(uy * (float)j * 0.75f);
                    if (tracer) {
                        const int s = j < 3 ? 3 : 2;
                        panel_fill(pf, px - 1, py - 1, s, s, (Uint8)(255 - 9 * j), 80, 255, 220);
                        const SDL_Point at = {px, py};
                        panel_points(pf, &at, 1, SDL_Color{220, 180, 255, 255});
                    } else {
                        panel_fill(pf, px, py, 2, 2, 255, (Uint8)(200 - 8 * j), 50, 220);
                    }
                }
            }
        }
        const int h = lobbed_kind ? 8 : 5;
        panel_fill(pf, sx - h - 1, sy - h - 1, 2 * h + 2, 2 * h + 2, 255, 160, 40, 255);
        panel_fill(pf, sx - h, sy - h, 2 * h, 2 * h, 255, 240, 140, 255);
        if (b.kind == BULLET_ROCKET) {
            panel_fill(pf, sx - 5, sy - 1, 6, 6, 255, 70, 30, 240);
            panel_fill(pf, sx, sy - 4, 4, 4, 255, 200, 80, 240);
        } else if (b.kind == BULLET_TRACER) {
            panel_fill(pf, sx - 6, sy - 6, 12, 12, 120, 200, 255, 255);
            panel_fill(pf, sx - 4, sy - 4, 8, 8, 240, 220, 255, 255);
        }
        const SDL_Rect head = {sx - 5, sy - 5, 10, 10};
        SDL_RenderCopy(r, g->spr.bullet[(b.kind >= 0 && b.kind <= 3) ? b.kind : 0], nullptr, &head);
    }
}

void render_particles(Game* g) {
    static ShapeLayer L;
    L.clear();
    const int n = brax_clampi(g->particle_count, 0, MAX_PARTICLES);
    for (int i = 0; i < n; i++) {
        const Particle& p = g->particles[i];
        float f = p.life / (p.max_life > 0.0f ? p.max_life : 1.0f);
        if (!(f >= 0.12f)) continue;
        f = std::min(f, 1.0f);  // a life above its maximum must not wrap the colour bytes
        const int sx = scr_x(g, p.x), sy = scr_y(g, p.y);
        const Uint8 A = (Uint8)(int)(255.0f * f);
        const Uint8 R = (Uint8)(int)(f * (float)p.r), G = (Uint8)(int)(f * (float)p.g), B = (Uint8)(int)(f * (float)p.b);
        const SDL_Color half = {(Uint8)(R / 2), (Uint8)(G / 2), (Uint8)(B / 2), (Uint8)(A / 2)};
        const SDL_Color full = {R, G, B, A};
        switch (p.kind) {
            case PART_SMOKE:
                L.disc(half, sx, sy - 14, 28);
                L.disc(full, sx, sy - 12, 24);
                break;
            case PART_FIRE:
                L.disc(half, sx, sy - 17, 34);
                L.disc(full, sx, sy - 15, 30);
                if (f > 0.4f) L.disc(SDL_Color{255, (Uint8)(int)(230.0f * f), 90, A}, sx, sy - 11, 18);
                if (f > 0.65f) L.disc(SDL_Color{255, 255, 180, A}, sx + 1, sy - 8, 10);
                break;
            case PART_DEBRIS: L.box(full, sx - 3, sy - 3, 8, 8); break;
            default: L.box(full, sx - 2, sy - 2, 6, 6); break;
        }
    }
    draw_layer(g, L);
}

void render_selection(Game* g) {
    const PanelFill pf = panel_fill_start(g);
    if (g->dragging) {
        const int x = std::min(g->drag_x0, g->drag_x1), y = std::min(g->drag_y0, g->drag_y1);
        const int w = std::abs(g->drag_x1 - g->drag_x0), h = std::abs(g->drag_y1 - g->drag_y0);
        panel_outline(pf, x, y, w, h, 120, 255, 120, 120);
        panel_fill(pf, x, y, w, h, 120, 255, 120, 30);
    }
    if (g->placing) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        float wx = 0.0f, wy = 0.0f;
        input_screen_to_world(g, mx, my, &wx, &wy);
        int tx = 0, ty = 0;
        map_world_to_tile(wx, wy, &tx, &ty);
        const bool ok = bld_can_place(g, g->place_type, tx, ty) != 0;
        const BldDef* d = bld_def(g->place_type);
        const int x = scr_x(g, (float)(32 * tx)), y = scr_y(g, (float)(32 * ty));
        const Uint8 cr = ok ? 120 : 220, cg = ok ? 220 : 80, cb = ok ? 80 : 80;
        panel_fill(pf, x, y, 32 * d->w, 32 * d->h, cr, cg, cb, 140);
        panel_outline(pf, x, y, 32 * d->w, 32 * d->h, cr, cg, cb, 255);
    }
}

// ---- status bars, banners, minimap ----

// Filled width of the scrap gauge, 281 pixels at full.
static int scrap_gauge_width(int scrap) {
    const int s = scrap < 0 ? 0 : scrap;
    const float D = scrap <= 8000 ? 8000.0f : (float)s + 500.0f;
    const float frac = std::min((float)s / D, 1.0f);
    return (int)(frac * 281.0f);
}

void render_hud(Game* g) {
    SDL_Renderer* r = g->ren;
    const PanelFill pf = panel_fill_start(g);
    const SDL_Color me = opaque(faction_color(g->human));
    const SDL_Color foe = opaque(faction_color(enemy_of(g->human)));
    const int raw_scrap = human_scrap(g);
    const int s = raw_scrap < 0 ? 0 : raw_scrap;

    int supply = 0, demand = 0;
    const int nb = brax_clampi(g->bld_count, 0, MAX_BUILDINGS);
    for (int i = 0; i < nb; i++) {
        const Building& b = g->buildings[i];
        if (b.dead || b.faction != g->human || !(b.build >= 1.0f)) continue;
        bld_power_use(b.type, &supply, &demand);
    }
    const int E = supply > 1 ? supply : 1;
    const float pfrac = std::min((float)E / (float)(E + demand), 1.0f);

    int su = 0, sb = 0;
    const int ns = brax_clampi(g->sel_count, 0, MAX_SELECTION);
    for (int i = 0; i < ns; i++) {
        if (sel_unit(g, g->selection[i]))
            su++;
        else if (sel_bld(g, g->selection[i]))
            sb++;
    }
    int foes = 0;
    const int nu = brax_clampi(g->unit_count, 0, MAX_UNITS);
    for (int i = 0; i < nu; i++)
        if (!g->units[i].dead && g->units[i].faction != g->human) foes++;
    foes = std::min(foes, 36);

    panel_fill(pf, 0, 0, 1280, 28, 22, 26, 32, 230);
    panel_fill(pf, 0, 0, 1280, 2, 55, 62, 70, 255);
    panel_fill(pf, 0, 27, 1280, 1, 90, 110, 70, 255);
    panel_fill(pf, 4, 4, 20, 20, 12, 14, 16, 255);
    panel_fill_c(pf, 6, 6, 16, 16, me);
    panel_fill(pf, 48, 8, 281, 12, 28, 26, 18, 255);
    panel_fill(pf, 48, 8, scrap_gauge_width(raw_scrap), 12, 230, 200, 70, 255);
    for (int x = 83; x <= 293; x += 35) panel_line(pf, x, 8, x, 19, 18, 16, 12, 255);
    panel_fill(pf, 345, 8, 179, 12, 24, 28, 24, 255);
    if (E < demand)
        panel_fill(pf, 345, 8, (int)(pfrac * 179.0f), 12, 220, 70, 60, 255);
    else
        panel_fill(pf, 345, 8, (int)(pfrac * 179.0f), 12, 70, 210, 90, 255);

    TTF_Font* small = g->spr.font_small;
    char buf[128];
    snprintf(buf, sizeof buf, "Scrap %d", s);
    render_text(&g->spr, r, small, buf, 52, 8, SDL_Color{255, 245, 200, 255});
    snprintf(buf, sizeof buf, "Pwr %d/%d", E, demand);
    render_text(&g->spr, r, small, buf, 349, 8, SDL_Color{220, 255, 220, 255});
    if (su + sb > 0) {
        snprintf(buf, sizeof buf, "Sel %dU/%dB", su, sb);
        render_text(&g->spr, r, small, buf, 1000, 6, SDL_Color{200, 220, 200, 255});
    }
    panel_fill(pf, 1224, 5, 48, 18, 36, 22, 28, 255);
    panel_fill_c(pf, 1228, 8, 8, 12, foe);
    panel_fill_c(pf, 1240, 10, foes, 8, foe);

    panel_fill(pf, 0, 684, 1280, 36, 18, 20, 24, 230);
    panel_fill(pf, 0, 684, 1280, 1, 70, 90, 70, 255);
    panel_fill(pf, 6, 688, 28, 28, 12, 14, 16, 255);
    panel_fill_c(pf, 8, 690, 24, 24, me);
    const bool counted = su + sb > 0;
    const int slots = counted ? std::min(su + sb, 10) : 6;
    for (int l = 0; l < slots; l++) {
        const int X = 47 + 28 * l;
        panel_fill(pf, X - 5, 688, 24, 28, 28, 32, 28, 255);
        if (l < su || (!counted && l < 4))
            panel_fill_c(pf, X, 693, 14, 16, me);
        else if (l < su + sb)
            panel_fill_c(pf, X - 1, 692, 16, 16, me);
    }
    for (int m = 0; m < 4; m++) panel_fill(pf, 1160 + 28 * m, 688, 24, 28, 32, 28, 22, 255);
    panel_fill(pf, 1168, 696, 8, 10, 200, 180, 60, 255);
    panel_fill(pf, 1196, 696, 8, 8, 255, 80, 40, 255);
    panel_fill(pf, 1222, 698, 12, 6, 80, 180, 255, 255);
    panel_outline(pf, 1250, 694, 12, 12, 180, 255, 120, 255);

    render_text(&g->spr, r, small, "LMB select/drag  RMB move/attack  A select-all  [B] build  Space pause  F5 save", 10,
                666, SDL_Color{150, 150, 150, 255});

    const MissionDef* md = mission_get(g->mission);
    if (g->objective == OBJ_SURVIVE)
        snprintf(buf, sizeof buf, "Objective: %s (%.0f/%.0f s)", "Survive the assault", (double)g->time,
                 (double)md->survive_time);
    else if (g->objective == OBJ_GATHER)
        snprintf(buf, sizeof buf, "Objective: %s (%d/%d)", "Stockpile scrap", raw_scrap, md->scrap_goal);
    else
        snprintf(buf, sizeof buf, "Objective: %s", "Destroy all enemies");
    render_text(&g->spr, r, small, buf, 540, 6, SDL_Color{230, 230, 160, 255});

    TTF_Font* big = g->spr.font_big;
    if (g->state == GAME_PAUSED) render_text(&g->spr, r, big, "PAUSED", 570, 340, SDL_Color{255, 255, 255, 255});
    if (g->state == GAME_WON) render_text(&g->spr, r, big, "VICTORY", 560, 340, SDL_Color{120, 255, 120, 255});
    if (g->state == GAME_LOST) render_text(&g->spr, r, big, "DEFEAT", 570, 340, SDL_Color{255, 120, 120, 255});
    if (g->state == GAME_WON || g->state == GAME_LOST)
        render_text(&g->spr, r, g->spr.font_med, "Press M for mission menu", 520, 380, SDL_Color{220, 220, 220, 255});
}

static SDL_Color minimap_terrain(int t) {
    switch (t) {
        case T_GRASS: return SDL_Color{210, 170, 78, 255};
        case T_WATER: return SDL_Color{44, 78, 120, 255};
        case T_ROCK: return SDL_Color{110, 104, 98, 255};
        case T_SCRAP: return SDL_Color{200, 170, 70, 255};
        default: return SDL_Color{120, 104, 78, 255};
    }
}

// Minimap pixel of a world coordinate: 200 pixels for the 4096-pixel map.
static int mini(float w) { return trunc_px(w * (1.0f / 4096.0f) * 200.0f); }

void render_minimap(Game* g) {
    const PanelFill pf = panel_fill_start(g);
    panel_fill(pf, 1068, 34, 204, 204, 0, 0, 0, 220);
    // The terrain's points are all apart (1.5625 pixels a tile), so drawing
    // them a colour at a time blends each pixel as drawing them one by one.
    struct Points {
        SDL_Color c;
        std::vector<SDL_Point> pts;
    };
    static std::vector<Points> by_colour;
    for (Points& p : by_colour) p.pts.clear();
    // The map's arrays read straight: tiles off the map, or a map without fog or tiles, show nothing.
    const GameMap& m = g->map;
    const int mw = std::min(m.w, 128), mh = std::min(m.h, 128);
    for (int ty = 0; ty < mh && m.fog && m.tiles; ty++) {
        for (int tx = 0; tx < mw; tx++) {
            const size_t at = (size_t)tx + (size_t)m.w * (size_t)ty;
            const int f = m.fog[at];
            const Tile* t = &m.tiles[at];
            if (f <= FOG_UNSEEN) continue;
            SDL_Color c = minimap_terrain(t->terrain);
            if (f == FOG_SEEN) c = SDL_Color{(Uint8)(c.r >> 1), (Uint8)(c.g >> 1), (Uint8)(c.b >> 1), 255};
            size_t k = 0;
            while (k < by_colour.size() && memcmp(&by_colour[k].c, &c, sizeof c) != 0) k++;
            if (k == by_colour.size()) by_colour.push_back(Points{c, {}});
            by_colour[k].pts.push_back(SDL_Point{1070 + (int)((float)tx * 1.5625f), 36 + (int)((float)ty * 1.5625f)});
        }
    }
    for (const Points& p : by_colour) {
        if (p.pts.empty()) continue;
        panel_points(pf, p.pts.data(), (int)p.pts.size(), p.c);
    }
    const int nu = brax_clampi(g->unit_count, 0, MAX_UNITS);
    for (int i = 0; i < nu; i++) {
        const Unit& u = g->units[i];
        if (u.dead) continue;
        if (u.faction != g->human && fog_at(g, world_tile(u.x), world_tile(u.y)) != FOG_VISIBLE) continue;
        const SDL_Point at = {1070 + mini(u.x), 36 + mini(u.y)};
        panel_points(pf, &at, 1, opaque(faction_color(u.faction)));
    }
    const int nb = brax_clampi(g->bld_count, 0, MAX_BUILDINGS);
    for (int i = 0; i < nb; i++) {
        const Building& b = g->buildings[i];
        if (b.dead) continue;
        if (b.faction != g->human && fog_at(g, b.tx + b.w / 2, b.ty + b.h / 2) != FOG_VISIBLE) continue;
        // Wide arithmetic: a damaged tile position must not overflow.
        const int x = (int)std::clamp<long long>((long long)b.tx * 200 / 128, -100000, 100000);
        const int y = (int)std::clamp<long long>((long long)b.ty * 200 / 128, -100000, 100000);
        panel_fill_c(pf, 1070 + x, 36 + y, 2, 2, opaque(faction_color(b.faction)));
    }
    // The window's view at the minimap's scale.
    panel_outline(pf, 1070 + mini(g->cam.x), 36 + mini(g->cam.y), 1280 * 200 / 4096, 720 * 200 / 4096, 255, 255, 255, 200);
}

// ---- mission menu ----
// Pixel width of a text in a font; 0 when it cannot be measured.
static int text_width(TTF_Font* f, const char* s) {
    int w = 0, h = 0;
    if (!f || TTF_SizeText(f, s, &w, &h) != 0) return 0;
    return w;
}

int render_wrap_lines(TTF_Font* f, const char* txt, int width, char (*lines)[256], int max) {
    char text[1024];
    snprintf(text, sizeof text, "%s", txt ? txt : "");
    int n = 0;
    char line_buf[256] = "";
    size_t len = 0;
    const auto emit = [&] {
        if (n < max) memcpy(lines[n++], line_buf, len + 1);
    };
    char* save = nullptr;
    for (char* w = strtok_r(text, " ", &save); w; w = strtok_r(nullptr, " ", &save)) {
        // A word longer than the line buffer keeps its first 255 characters.
        const size_t wl = std::min(strlen(w), sizeof line_buf - 1);
        const size_t sep = len ? 1 : 0;
        bool fits = len + sep + wl < sizeof line_buf;
        if (fits) {
            char cand[256];
            memcpy(cand, line_buf, len);
            if (sep) cand[len] = ' ';
            memcpy(cand + len + sep, w, wl);
            cand[len + sep + wl] = '\0';
            fits = text_width(f, cand) <= width;
        }
        if (!fits) {
            emit();
            memcpy(line_buf, w, wl);
            len = wl;
        } else {
            if (sep) line_buf[len++] = ' ';
            memcpy(line_buf + len, w, wl);
            len += wl;
        }
        line_buf[len] = '\0';
    }
    if (len) emit();
    return n;
}

static const char* objective_word(int o) {
    return o == OBJ_SURVIVE ? "Survive" : o == OBJ_GATHER ? "Gather" : "Destroy";
}
static const char* objective_words(int o) {
    return o == OBJ_SURVIVE ? "Survive the assault" : o == OBJ_GATHER ? "Stockpile scrap" : "Destroy all enemies";
}
static const char* difficulty_word(int d) { return d == DIFF_HARD ? "Hard" : "Normal"; }

void render_menu(Game* g) {
    SDL_Renderer* r = g->ren;
    SDL_SetRenderDrawColor(r, 18, 16, 14, 255);
    SDL_RenderClear(r);
    TTF_Font *small = g->spr.font_small, *med = g->spr.font_med, *big = g->spr.font_big;
    render_text(&g->spr, r, big, "DREADMOOR", 380, 36, SDL_Color{230, 200, 90, 255});
    render_text(&g->spr, r, med, "Recreated post-apocalyptic RTS  -  choose a mission:", 410, 84,
                SDL_Color{220, 220, 220, 255});
    const int count = mission_count();
    for (int i = 0; i < count; i++) {
        const MissionDef* m = mission_get(i);
        const int y = 128 + 34 * i;
        const bool sel = i == g->menu_sel;
        fill(r, 40, y - 4, 470, 30, sel ? 54 : 40, sel ? 60 : 44, sel ? 48 : 38, 255);
        outline(r, 40, y - 4, 470, 30, sel ? 230 : 120, 200, sel ? 90 : 110, 255);
        char row[200];
        if (m->id < g->unlocked) {
            snprintf(row, sizeof row, "%d. %s  (%s, %s)", m->id, m->name, objective_word(m->objective),
                     difficulty_word(m->diff));
            render_text(&g->spr, r, med, row, 50, y, SDL_Color{230, 230, 230, 255});
        } else {
            snprintf(row, sizeof row, "%d. %s  [LOCKED]", m->id, m->name);
            render_text(&g->spr, r, med, row, 50, y, SDL_Color{120, 120, 120, 255});
        }
    }
    const MissionDef* d = mission_get(g->menu_sel);
    render_text(&g->spr, r, big, d->name, 540, 124, SDL_Color{230, 200, 90, 255});
    char info[256];
    snprintf(info, sizeof info, "Enemy: %s   Difficulty: %s   Objective: %s",
             faction_name(engine_match_enemy(g->menu_sel, g->human)), difficulty_word(d->diff),
             objective_words(d->objective));
    render_text(&g->spr, r, small, info, 540, 158, SDL_Color{180, 210, 255, 255});

    // Briefing, wrapped between words so that every line ends 12 pixels short of the window's right edge.
    char lines[64][256];
    const int nl = render_wrap_lines(med, d->desc, 1280 - 12 - 540, lines, 64);
    const SDL_Color bc = {220, 220, 220, 255};
    for (int i = 0; i < nl; i++) render_text(&g->spr, r, med, lines[i], 540, 188 + 22 * i, bc);

    char foot[256];
    snprintf(foot, sizeof foot,
             "Up/Down select  Enter start  [F] side: %s  0-9 jump.  Factions: Tarnites/Gorvak/Cogline.",
             faction_name(g->human));
    render_text(&g->spr, r, small, foot, 40, 692, SDL_Color{150, 150, 150, 255});
    SDL_RenderPresent(r);
}

static void render_log(Game* g) {
    if (g->log_count < 1) return;
    const int n = g->log_count < 6 ? g->log_count : 6;
    const int head = ((g->log_head % LOG_LINES) + LOG_LINES) % LOG_LINES;
    const SDL_Color col = {210, 230, 180, 255};
    for (int k = 0; k < n; k++) {
        const int slot = (head + LOG_LINES - n + k) % LOG_LINES;
        const int y = 520 + 18 * k;
        // The ring holds fixed 96-byte lines; never read past one.
        char line_buf[LOG_LINE_LEN];
        memcpy(line_buf, g->log[slot], LOG_LINE_LEN);
        line_buf[LOG_LINE_LEN - 1] = '\0';
        render_text(&g->spr, g->ren, g->spr.font_small, line_buf, 12, y, col);
    }
}

void render_frame(Game* g) {
    if (!g->ren) return;
    if (g->state == GAME_MENU) {
        render_menu(g);
        return;
    }
    float dx = 0.0f, dy = 0.0f;
    const int shake = g->cam.shake;
    // Only a running match shakes the picture: the shake decays only in play, so a
    // paused or finished match would shake for ever.
    const bool shaking = shake >= 1 && g->state == GAME_PLAYING;
    if (shaking) {
        const int r1 = rand();
        dx = (float)((r1 % 21) - 10) / 10.0f * (float)shake;
        const int r2 = rand();
        dy = (float)((r2 % 21) - 10) / 10.0f * (float)shake;
        g->cam.x += dx;
        g->cam.y += dy;
    }
    draw_ground(g);
    render_wrecks(g);
    render_buildings(g);
    render_units(g);
    render_bullets(g);
    render_particles(g);
    render_selection(g);
    render_build_menu(g);
    render_hud(g);
    render_minimap(g);
    render_log(g);
    SDL_RenderPresent(g->ren);
    if (shaking) {
        g->cam.x -= dx;
        g->cam.y -= dy;
    }
}
