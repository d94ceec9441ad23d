// Window, renderer, text and the per-frame driver of the interactive game.
#include "brax.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

int g_render_probe = 0;

namespace {

// Long enough for a GPU driver's first start; a probe that takes longer is
// taken as one that hangs.
constexpr int PROBE_TIMEOUT_MS = 5000;

// An OpenGL renderer whose driver draws on the processor (Mesa's llvmpipe or
// softpipe): there it is far slower than SDL's own software renderer. Gives
// the driver's name then, else nullptr.
const char* gl_software_rasteriser(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || strncmp(info.name, "opengl", 6) != 0) return nullptr;
    using GetString = const unsigned char* (*)(unsigned int);
    const GetString get = (GetString)SDL_GL_GetProcAddress("glGetString");
    const char* name = get ? (const char*)get(0x1F01 /* GL_RENDERER */) : nullptr;
    const bool soft =
        name && (strstr(name, "llvmpipe") || strstr(name, "softpipe") || strstr(name, "Software Rasterizer"));
    return soft ? name : nullptr;
}

int64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The probe's verdict, asked for once: every later window of the run makes
// the same choice without starting another.
bool g_probed = false;
RenderProbe g_probe{};
bool g_choice_said = false;

// One line on standard error for the first window of the run.
void say_choice(SDL_Renderer* r, const char* named) {
    if (g_choice_said) return;
    g_choice_said = true;
    SDL_RendererInfo info{};
    const char* name = SDL_GetRendererInfo(r, &info) == 0 && info.name ? info.name : "?";
    if (named) {
        fprintf(stderr, "renderer: %s (SDL_RENDER_DRIVER=%s%s)\n", name, named,
                SDL_strcasecmp(name, named) == 0 ? "" : " could not be used");
        return;
    }
    if (strcmp(name, "software") != 0) {
        fprintf(stderr, "renderer: %s\n", name);
        return;
    }
    switch (g_probe.result) {
        case PROBE_SOFT_GL:
            fprintf(stderr, "renderer: software (OpenGL runs on a software rasteriser: %s)\n", g_probe.detail);
            break;
        case PROBE_TIMEOUT:
            fprintf(stderr, "renderer: software (trying the accelerated renderer took over %d s)\n",
                    PROBE_TIMEOUT_MS / 1000);
            break;
        case PROBE_FAILED:
            fprintf(stderr, "renderer: software (trying the accelerated renderer failed: %s)\n", g_probe.detail);
            break;
        default:  // no accelerated renderer, in the probe or here
            fprintf(stderr, "renderer: software (no accelerated renderer)\n");
            break;
    }
}

}  // namespace

static bool is_software(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(r, &info) == 0 && info.name && strcmp(info.name, "software") == 0;
}

void render_probe_child() {
    // Ends with _exit: the driver's own teardown could crash or hang after the
    // verdict, and what the probe holds goes with the process anyway.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(1);
    SDL_Window* w = SDL_CreateWindow("rustmire", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_RendererInfo info{};
    const bool accelerated = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED);
    const char* soft = accelerated ? gl_software_rasteriser(r) : nullptr;
    if (!accelerated)
        fputs("none\n", stdout);
    else if (soft)
        printf("soft %s\n", soft);
    else
        fputs("gpu\n", stdout);
    _exit(fflush(stdout) == 0 ? 0 : 1);
}

RenderProbe render_probe_parse(const char* out, bool clean_exit) {
    RenderProbe p{PROBE_FAILED, "it gave no answer"};
    const char* nl = out ? strchr(out, '\n') : nullptr;
    if (!clean_exit || !nl) return p;
    const size_t n = (size_t)(nl - out);
    if (n == 3 && strncmp(out, "gpu", 3) == 0) {
        p = {PROBE_GPU, ""};
    } else if (n == 4 && strncmp(out, "none", 4) == 0) {
        p = {PROBE_NO_ACCEL, ""};
    } else if (n >= 5 && strncmp(out, "soft ", 5) == 0) {
        p = {PROBE_SOFT_GL, ""};
        snprintf(p.detail, sizeof p.detail, "%.*s", (int)(n - 5), out + 5);
    }
    return p;
}

RenderProbe render_probe_run(char* const* argv, int timeout_ms) {
    RenderProbe p{PROBE_FAILED, ""};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        return p;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec: other threads may hold locks.
        dup2(fds[1], 1);
        execv(argv[0], argv);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        close(fds[0]);
        return p;
    }
    const int64_t deadline = monotonic_ms() + timeout_ms;
    char out[512];
    size_t len = 0;
    bool late = false;
    for (;;) {
        const int64_t left = deadline - monotonic_ms();
        late = left <= 0;
        if (late) break;
        pollfd pf{fds[0], POLLIN, 0};
        const int k = poll(&pf, 1, (int)left);
        if (k < 0 && errno == EINTR) continue;
        late = k == 0;
        if (k <= 0) break;
        char buf[512];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of output
        const size_t take = std::min((size_t)got, sizeof out - 1 - len);
        memcpy(out + len, buf, take);
        len += take;
    }
    out[len] = '\0';
    int ws = 0;
    pid_t done = 0;
    while (!late) {
        done = waitpid(pid, &ws, WNOHANG);
        if (done != 0 || monotonic_ms() >= deadline) break;
        const timespec nap{0, 2000000};
        nanosleep(&nap, nullptr);
    }
    // Closed only now, so that a probe still writing is not ended by the broken pipe.
    close(fds[0]);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &ws, 0);
        p.result = PROBE_TIMEOUT;
        return p;
    }
    if (done < 0) {
        snprintf(p.detail, sizeof p.detail, "%s", strerror(errno));
        return p;
    }
    const bool clean = WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    p = render_probe_parse(out, clean);
    if (WIFSIGNALED(ws))
        snprintf(p.detail, sizeof p.detail, "it ended on signal %d (%s)", WTERMSIG(ws), strsignal(WTERMSIG(ws)));
    else if (!clean)
        snprintf(p.detail, sizeof p.detail, "it exited with status %d", WEXITSTATUS(ws));
    return p;
}

int render_init(Game* g) {
    // The accelerated renderer is tried in a separate run before SDL starts
    // here: a driver that turns out to rasterise on the processor leaves its
    // libraries and threads in that run, not in the game.
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const char* named = hint && hint[0] ? hint : nullptr;
    if (!named && !g_probed) {
        g_probed = true;
        if (g_render_probe) {
            char exe[] = "/proc/self/exe";
            char arg[] = RENDER_PROBE_ARG;
            char* argv[] = {exe, arg, nullptr};
            g_probe = render_probe_run(argv, PROBE_TIMEOUT_MS);
        } else {
            g_probe = {PROBE_FAILED, "not possible in this program"};
        }
    }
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
    if (named || g_probe.result == PROBE_GPU)
        g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Machines without a GPU (or with the offscreen video driver) still get a picture.
    if (!g->ren) g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!g->ren) g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_SOFTWARE);
    if (!g->ren) return 0;
    say_choice(g->ren, named);
    SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_BLEND);
    sprites_init(&g->spr, g->ren);
    return 1;
}

// ---- what is kept of earlier frames ----
// What an earlier frame made that a later one uses again, each giving exactly
// the bytes the renderer would have made afresh: rendered text, turned unit
// sprites, the ground, and (on a software renderer drawing the window surface
// straight) sprites and tiles as the bytes SDL leaves. They belong to one
// renderer and one sprite set.
struct TurnKey {
    const SDL_Texture* tex;
    int w, h;
    uint64_t angle;  // the bits of the angle in degrees
    bool operator==(const TurnKey&) const = default;
};
struct TurnKeyHash {
    size_t operator()(const TurnKey& k) const {
        uint64_t v = (uint64_t)(uintptr_t)k.tex * 0x9E3779B97F4A7C15ull;
        v ^= k.angle + 0x632BE59BD9B4E019ull + (v << 6) + (v >> 2);
        v ^= (uint64_t)(uint32_t)k.w * 0x85EBCA77u + (uint64_t)(uint32_t)k.h;
        return (size_t)(v ^ (v >> 29));
    }
};
// A turned sprite: drawn at the destination's corner plus (dx, dy); no
// texture when it covers no pixel; `direct` when it must be turned afresh.
struct TurnedImage {
    SDL_Texture* tex;
    int dx, dy, w, h;
    bool direct;
};
struct TextImage {
    SDL_Texture* tex;
    int w, h;
    uint64_t used;
};

struct RenderCache {
    SDL_Renderer* ren = nullptr;
    // Turned sprites, made on the second request for the same one.
    std::unordered_map<TurnKey, TurnedImage, TurnKeyHash> turned;
    std::unordered_map<TurnKey, char, TurnKeyHash> asked;
    // Where the software renderer turns each pixel of a sprite-sized texture:
    // a texture whose texels hold their own coordinates, turned on a scratch surface.
    SDL_Surface* scratch = nullptr;
    SDL_Renderer* scratch_ren = nullptr;
    SDL_Texture* coords = nullptr;
    std::vector<uint32_t> texels[UT_COUNT][4];  // ARGB of each unit sprite, painted again
    std::unordered_map<std::string, TextImage> text;
    uint64_t text_clock = 0;
    // The window surface's bytes after the clear and the terrain layer, and
    // everything they depend on; the key of the last such ground drawn.
    std::vector<uint8_t> ground, ground_key, ground_last;
    // Terrain tiles as the bytes SDL's blended copy leaves on a surface of the
    // window's format, kept where those do not depend on what was under them.
    const SDL_Surface* tiles_for = nullptr;
    Uint32 tiles_format = 0;
    const SDL_Texture* tiles_of[T_COUNT] = {};
    std::vector<uint8_t> tile[T_COUNT];
    // Unit sprites as the bytes SDL's copy leaves on the window surface: each
    // byte either kept or set, the set ones in runs of each row (byte offsets
    // [runs[2k], runs[2k + 1]) for k in [row_runs[y], row_runs[y + 1])). Made
    // for one surface, on the second request.
    struct Painted {
        int dx, dy, w, h;
        std::vector<uint16_t> runs;
        std::vector<uint32_t> row_runs;
        std::vector<uint8_t> put;
        bool direct;  // left to SDL
    };
    std::unordered_map<TurnKey, Painted, TurnKeyHash> painted;
    const SDL_Surface* painted_for = nullptr;
    Uint32 painted_format = 0;
    SDL_Texture* capture = nullptr;

    void drop_turned() {
        for (auto& kv : turned)
            if (kv.second.tex) SDL_DestroyTexture(kv.second.tex);
        turned.clear();
        asked.clear();
    }
    ~RenderCache() {
        drop_turned();
        for (auto& kv : text) SDL_DestroyTexture(kv.second.tex);
        if (coords) SDL_DestroyTexture(coords);
        if (capture) SDL_DestroyTexture(capture);
        if (scratch_ren) SDL_DestroyRenderer(scratch_ren);
        if (scratch) SDL_FreeSurface(scratch);
    }
};

static RenderCache* render_cache(Sprites* s, SDL_Renderer* r) {
    if (!s || !r) return nullptr;
    if (!s->cache) {
        s->cache = new RenderCache;
        s->cache->ren = r;
    }
    return s->cache->ren == r ? s->cache : nullptr;
}

void render_cache_free(Sprites* s) {
    if (!s) return;
    delete s->cache;
    s->cache = nullptr;
}

// Text textures kept; past this many, those not drawn lately go.
static const size_t TEXT_CACHE_MAX = 256;

void render_text(Sprites* s, SDL_Renderer* r, TTF_Font* f, const char* txt, int x, int y, SDL_Color c) {
    if (!f || !txt || !txt[0] || !r) return;
    // Only the sprite set's own fonts: another font could later sit at the same address.
    RenderCache* rc = s && (f == s->font_small || f == s->font_med || f == s->font_big) ? render_cache(s, r) : nullptr;
    std::string key;
    if (rc) {
        key.reserve(strlen(txt) + sizeof f + 4);
        key.append((const char*)&f, sizeof f);
        key.append((const char*)&c, 4);
        key.append(txt);
        const auto it = rc->text.find(key);
        if (it != rc->text.end()) {
            it->second.used = ++rc->text_clock;
            const SDL_Rect dst = {x, y, it->second.w, it->second.h};
            SDL_RenderCopy(r, it->second.tex, nullptr, &dst);
            return;
        }
    }
    SDL_Surface* surf = TTF_RenderText_Blended(f, txt, c);
    if (!surf) return;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, surf);
    if (tex) {
        SDL_Rect dst = {x, y, surf->w, surf->h};
        SDL_RenderCopy(r, tex, nullptr, &dst);
        if (rc) {
            if (rc->text.size() >= TEXT_CACHE_MAX) {
                const uint64_t old = rc->text_clock - TEXT_CACHE_MAX / 2;
                for (auto it = rc->text.begin(); it != rc->text.end();) {
                    if (it->second.used <= old) {
                        SDL_DestroyTexture(it->second.tex);
                        it = rc->text.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (rc->text.size() < TEXT_CACHE_MAX) {
                rc->text.emplace(std::move(key), TextImage{tex, surf->w, surf->h, ++rc->text_clock});
                tex = nullptr;
            }
        }
        if (tex) SDL_DestroyTexture(tex);
    }
    SDL_FreeSurface(surf);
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

bool span_format(const SDL_PixelFormat* f, SpanFormat* out) {
    if (!f) return false;
    switch (f->format) {
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_RGBA8888:
        case SDL_PIXELFORMAT_RGBX8888:
        case SDL_PIXELFORMAT_BGRA8888:
        case SDL_PIXELFORMAT_BGRX8888: break;
        default: return false;
    }
    *out = SpanFormat{{f->Rshift, f->Gshift, f->Bshift, f->Amask ? (int)f->Ashift : -1},
                      f->Rmask | f->Gmask | f->Bmask | f->Amask};
    return true;
}

SpanColour span_colour(const SpanFormat& f, SDL_Color c) {
    const uint32_t a = c.a;
    uint32_t add = ((uint32_t)c.r * a / 255u) << f.shift[0] | ((uint32_t)c.g * a / 255u) << f.shift[1] |
                   ((uint32_t)c.b * a / 255u) << f.shift[2];
    if (f.shift[3] >= 0) add |= a << f.shift[3];
    SpanColour s{add, 255u - a, f.keep, {}, {}};
    const uint32_t add4[4] = {add, add, add, add}, keep4[4] = {f.keep, f.keep, f.keep, f.keep};
    memcpy(s.add4, add4, sizeof s.add4);
    memcpy(s.keep4, keep4, sizeof s.keep4);
    return s;
}

#if defined(__GNUC__)
#define SPAN_INLINE inline __attribute__((always_inline))
#else
#define SPAN_INLINE inline
#endif
// One pixel, every byte at once, two to a 16-bit lane: d * inva never exceeds
// 255 * 255, where (x + 1 + (x >> 8)) >> 8 is exactly x / 255. A byte of the
// result plus its byte of `add` stays within 255, so no lane carries over.
static SPAN_INLINE uint32_t span_pixel(uint32_t d, const SpanColour& c) {
    const uint32_t M = 0x00FF00FFu;
    uint32_t lo = (d & M) * c.inva, hi = ((d >> 8) & M) * c.inva;
    lo = ((lo + 0x00010001u + ((lo >> 8) & M)) >> 8) & M;
    hi = ((hi + 0x00010001u + ((hi >> 8) & M)) >> 8) & M;
    return ((lo | (hi << 8)) + c.add) & c.keep;
}

// Four pixels at a time as sixteen bytes in 16-bit arithmetic, byte by byte,
// which the compiler turns into vector instructions (the division by 255 into
// a multiplication by its reciprocal, exact for 16-bit numbers).
static SPAN_INLINE void span_row(uint32_t* px, int n, const SpanColour& c) {
    uint8_t add[16], keep[16];
    memcpy(add, c.add4, sizeof add);
    memcpy(keep, c.keep4, sizeof keep);
    if (c.inva == 0) {  // opaque: every pixel becomes the colour
        std::fill_n(px, n, c.add & c.keep);
        return;
    }
    const uint16_t inva = (uint16_t)c.inva;
    uint8_t* p = (uint8_t*)px;
    int i = 0;
    for (; i + 4 <= n; i += 4, p += 16) {
        for (int k = 0; k < 16; k++) {
            const uint16_t x = (uint16_t)(p[k] * inva);
            p[k] = (uint8_t)(((uint16_t)(x / 255u) + add[k]) & keep[k]);
        }
    }
    for (; i < n; i++) px[i] = span_pixel(px[i], c);
}
void span_blend(uint32_t* px, int n, const SpanColour& c) { span_row(px, n, c); }

// SDL_RenderDrawPoints: each point on the surface blended, in order, like a
// fill of its one pixel; points off it are cut.
bool span_points(uint8_t* px, int pitch, int w, int h, const SDL_Point* pts, int n, const SpanColour& c) {
    const int M = 1 << 23;
    for (int i = 0; i < n; i++)
        if (std::abs(pts[i].x) >= M || std::abs(pts[i].y) >= M) return false;
    for (int i = 0; i < n; i++) {
        const SDL_Point q = pts[i];
        if (q.x < 0 || q.x >= w || q.y < 0 || q.y >= h) continue;
        uint32_t* p = (uint32_t*)(px + (size_t)q.y * (size_t)pitch) + q.x;
        *p = span_pixel(*p, c);
    }
    return true;
}

// SDL_RenderDrawRect of a rectangle at least 2 x 2: its border, each pixel
// blended once, cut by the surface's edges. Smaller ones SDL draws otherwise.
bool span_outline(uint8_t* px, int pitch, int w, int h, int x, int y, int rw, int rh, const SpanColour& c) {
    const int M = 1 << 22;
    if (rw < 2 || rh < 2 || std::abs(x) >= M || std::abs(y) >= M || rw >= M || rh >= M) return false;
    const int x1 = x + rw - 1, y1 = y + rh - 1;
    const int a = std::max(x, 0), b = std::min(x1, w - 1);
    for (int row : {y, y1})
        if (row >= 0 && row < h && a <= b) span_row((uint32_t*)(px + (size_t)row * (size_t)pitch) + a, b - a + 1, c);
    for (int yy = std::max(y + 1, 0); yy <= std::min(y1 - 1, h - 1); yy++) {
        uint32_t* p = (uint32_t*)(px + (size_t)yy * (size_t)pitch);
        for (int col : {x, x1})
            if (col >= 0 && col < w) p[col] = span_pixel(p[col], c);
    }
    return true;
}

// The pixels of SDL_RenderDrawLine, which are Bresenham's from the first end
// to the last, both drawn (none for a line of one point); a horizontal or
// vertical line is its rectangle, cut by the surface's edges. Any other line
// is known only when it lies wholly on the surface, and coordinates only
// where float keeps them exact.
bool span_line(uint8_t* px, int pitch, int w, int h, int x0, int y0, int x1, int y1, const SpanColour& c) {
    const int M = 1 << 23;
    if (std::abs(x0) >= M || std::abs(y0) >= M || std::abs(x1) >= M || std::abs(y1) >= M || w < 1 || h < 1)
        return false;
    const auto at = [&](int x, int y) { return (uint32_t*)(px + (size_t)y * (size_t)pitch) + x; };
    if (x0 == x1 && y0 == y1) return true;  // SDL draws no pixel
    if (y0 == y1) {
        const int a = std::max(std::min(x0, x1), 0), b = std::min(std::max(x0, x1), w - 1);
        if (y0 >= 0 && y0 < h && a <= b) span_row(at(a, y0), b - a + 1, c);
        return true;
    }
    if (x0 == x1) {
        const int a = std::max(std::min(y0, y1), 0), b = std::min(std::max(y0, y1), h - 1);
        if (x0 >= 0 && x0 < w)
            for (int y = a; y <= b; y++) *at(x0, y) = span_pixel(*at(x0, y), c);
        return true;
    }
    if (x0 < 0 || x0 >= w || x1 < 0 || x1 >= w || y0 < 0 || y0 >= h || y1 < 0 || y1 >= h) return false;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int n, d, dinc1, dinc2, xinc1, yinc1;
    if (dx >= dy) {
        n = dx + 1, d = 2 * dy - dx, dinc1 = 2 * dy, dinc2 = 2 * (dy - dx), xinc1 = sx, yinc1 = 0;
    } else {
        n = dy + 1, d = 2 * dx - dy, dinc1 = 2 * dx, dinc2 = 2 * (dx - dy), xinc1 = 0, yinc1 = sy;
    }
    int x = x0, y = y0;
    for (int i = 0; i < n; i++) {
        uint32_t* p = at(x, y);
        *p = span_pixel(*p, c);
        if (d < 0) {
            d += dinc1, x += xinc1, y += yinc1;
        } else {
            d += dinc2, x += sx, y += sy;
        }
    }
    return true;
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
        const SpanColour c = span_colour(t.f, sh.c);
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
    const SpanColour sc = span_colour(t.f, c);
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
    blend_rect(rows, x, y, w, h, 0, rows.h, span_colour(p.f, SDL_Color{cr, cg, cb, ca}));
}
static void panel_fill_c(const PanelFill& p, int x, int y, int w, int h, SDL_Color c) {
    panel_fill(p, x, y, w, h, c.r, c.g, c.b, c.a);
}
// SDL_RenderDrawPoints in the colour c, written by span_points where it can.
static void panel_points(const PanelFill& p, const SDL_Point* pts, int n, SDL_Color c) {
    set_color(p.r, c);
    if (p.s && SDL_RenderFlush(p.r) == 0 &&
        span_points((uint8_t*)p.s->pixels, p.s->pitch, p.s->w, p.s->h, pts, n, span_colour(p.f, c)))
        return;
    SDL_RenderDrawPoints(p.r, pts, n);
}

// outline(), written by span_outline where it can.
static void panel_outline(const PanelFill& p, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(p.r, cr, cg, cb, ca);
    if (p.s && SDL_RenderFlush(p.r) == 0 &&
        span_outline((uint8_t*)p.s->pixels, p.s->pitch, p.s->w, p.s->h, x, y, w, h,
                     span_colour(p.f, SDL_Color{cr, cg, cb, ca})))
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
    const SpanColour c = span_colour(p.f, SDL_Color{cr, cg, cb, ca});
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
                  span_colour(p.f, SDL_Color{cr, cg, cb, ca})))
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

static bool unmodulated_blend(SDL_Texture* t) {
    SDL_BlendMode bm = SDL_BLENDMODE_NONE;
    Uint8 a = 0, cr = 0, cg = 0, cb = 0;
    return t && SDL_GetTextureBlendMode(t, &bm) == 0 && bm == SDL_BLENDMODE_BLEND && SDL_GetTextureAlphaMod(t, &a) == 0 &&
           a == 255 && SDL_GetTextureColorMod(t, &cr, &cg, &cb) == 0 && (cr & cg & cb) == 255;
}

// Copies each terrain texture onto a 32 x 32 target of the surface's format
// filled first with zero bytes and then with 0xFF bytes; the tiles that come
// out the same both times are kept as those bytes.
static void make_tiles(RenderCache* rc, SDL_Renderer* r, Sprites* spr, SDL_Surface* s) {
    rc->tiles_for = s;
    rc->tiles_format = s->format->format;
    for (int k = 0; k < T_COUNT; k++) {
        rc->tiles_of[k] = spr->terrain[k];
        rc->tile[k].clear();
    }
    const int bpp = s->format->BytesPerPixel, row = 32 * bpp;
    SDL_Texture* target = SDL_CreateTexture(r, s->format->format, SDL_TEXTUREACCESS_TARGET, 32, 32);
    if (!target) return;
    const SDL_Rect all = {0, 0, 32, 32};
    std::vector<uint8_t> got[2];
    for (int k = 0; k < T_COUNT; k++) {
        SDL_Texture* tex = spr->terrain[k];
        int tw = 0, th = 0;
        if (!unmodulated_blend(tex) || SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0 || tw != 32 || th != 32)
            continue;
        bool ok = true;
        for (int i = 0; i < 2 && ok; i++) {
            got[i].assign((size_t)row * 32, i ? 0xFF : 0x00);
            ok = SDL_UpdateTexture(target, nullptr, got[i].data(), row) == 0 && SDL_SetRenderTarget(r, target) == 0 &&
                 SDL_RenderCopy(r, tex, nullptr, &all) == 0 &&
                 SDL_RenderReadPixels(r, nullptr, s->format->format, got[i].data(), row) == 0;
            if (SDL_SetRenderTarget(r, nullptr) != 0) ok = false;
        }
        if (ok && got[0] == got[1]) rc->tile[k] = got[0];
    }
    SDL_DestroyTexture(target);
}

// A kept tile written straight into the surface, clipped to it.
static void put_tile(SDL_Surface* s, const std::vector<uint8_t>& tile, int x, int y) {
    const int bpp = s->format->BytesPerPixel;
    const int x0 = std::max(x, 0), x1 = std::min(x + 32, s->w), y0 = std::max(y, 0), y1 = std::min(y + 32, s->h);
    if (x0 >= x1 || y0 >= y1) return;
    for (int yy = y0; yy < y1; yy++)
        memcpy((uint8_t*)s->pixels + (size_t)yy * (size_t)s->pitch + (size_t)x0 * (size_t)bpp,
               tile.data() + (size_t)(yy - y) * 32 * (size_t)bpp + (size_t)(x0 - x) * (size_t)bpp,
               (size_t)(x1 - x0) * (size_t)bpp);
}

void render_world(Game* g) {
    SDL_Renderer* r = g->ren;
    // On a software renderer drawing the window surface straight, tiles whose
    // copy does not depend on the pixels under it are written as bytes, in the
    // same order with the fog's fills.
    SDL_Surface* s = ground_surface(g);
    const PanelFill pf = panel_fill_start(g);
    RenderCache* rc = s && !SDL_MUSTLOCK(s) ? render_cache(&g->spr, r) : nullptr;
    const std::vector<uint8_t>* kept[T_COUNT] = {};
    if (rc) {
        bool same = rc->tiles_for == s && rc->tiles_format == s->format->format;
        for (int k = 0; k < T_COUNT; k++) same = same && rc->tiles_of[k] == g->spr.terrain[k];
        if (!same) make_tiles(rc, r, &g->spr, s);
        for (int k = 0; k < T_COUNT; k++)
            if (!rc->tile[k].empty() && unmodulated_blend(g->spr.terrain[k])) kept[k] = &rc->tile[k];
        if (SDL_RenderFlush(r) != 0) rc = nullptr;
    }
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
    const uint8_t* p = (const uint8_t*)&v;
    k->insert(k->end(), p, p + sizeof v);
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
    const size_t bytes = s ? (size_t)s->pitch * (size_t)s->h : 0;
    if (rc) {
        ground_key(g, s, &key);
        if (!rc->ground.empty() && rc->ground.size() == bytes && key == rc->ground_key && SDL_RenderFlush(r) == 0 &&
            (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {
            memcpy(s->pixels, rc->ground.data(), bytes);
            if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 22);  // as render_world leaves it
            return;
        }
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    render_world(g);
    if (!rc) return;
    if (key == rc->ground_last && SDL_RenderFlush(r) == 0 && (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {
        rc->ground.assign((const uint8_t*)s->pixels, (const uint8_t*)s->pixels + bytes);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        rc->ground_key = key;
    }
    rc->ground_last = std::move(key);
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

static bool paint_copy(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, SDL_Texture* tex, const SDL_Rect& dst,
                       double angle, bool turned);
static bool turns_kept(SDL_Renderer* r);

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

// ---- turned unit sprites ----
// SDL's software renderer turns a texture by copying it, scaled to the
// destination's size, into a new surface, turning that with nearest-texel
// sampling into another whose uncovered pixels are transparent, and blending
// the result in with the texture's blend mode and modulation. With nearest
// sampling the turned image is a rearrangement of the texels, the same at
// every position: it is found once by turning a texture of texel coordinates
// the same way, and then drawn as a plain copy of the rearranged texels.
static bool turns_kept(SDL_Renderer* r) {
    if (!is_software(r)) return false;
    float sx = 0.0f, sy = 0.0f;
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_Rect vp{};
    SDL_RenderGetViewport(r, &vp);
    return sx == 1.0f && sy == 1.0f && vp.x == 0 && vp.y == 0 && !SDL_RenderIsClipEnabled(r);
}

// A texture drawn as it was painted: blended, unmodulated, nearest texel.
static bool plain_blended(SDL_Texture* t) {
    SDL_BlendMode bm = SDL_BLENDMODE_NONE;
    Uint8 a = 0, cr = 0, cg = 0, cb = 0;
    SDL_ScaleMode sm = SDL_ScaleModeLinear;
    return SDL_GetTextureBlendMode(t, &bm) == 0 && bm == SDL_BLENDMODE_BLEND && SDL_GetTextureAlphaMod(t, &a) == 0 &&
           a == 255 && SDL_GetTextureColorMod(t, &cr, &cg, &cb) == 0 && (cr & cg & cb) == 255 &&
           SDL_GetTextureScaleMode(t, &sm) == 0 && sm == SDL_ScaleModeNearest;
}

static const int SPRITE_PX = 30;    // unit sprites are painted 30 x 30
static const int SCRATCH_PX = 256;  // room for a turned image of up to 64 x 64 at SCRATCH_AT
static const int SCRATCH_AT = 96;
static const size_t TURNED_MAX = 512;

// The image SDL's software renderer would blend in for the unit sprite `tex`
// of (type, faction) copied to a w x h destination turned by `angle` degrees.
static TurnedImage make_turned(RenderCache* rc, SDL_Renderer* r, SDL_Texture* tex, int type, int faction, int w, int h,
                               double angle) {
    TurnedImage out{nullptr, 0, 0, 0, 0, true};
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    if (SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || tw != SPRITE_PX || th != SPRITE_PX) return out;
    if (SDL_BITSPERPIXEL(format) != 32 || !SDL_ISPIXELFORMAT_ALPHA(format) || w < 1 || h < 1 || w > 64 || h > 64)
        return out;
    if (type < 1 || type >= UT_COUNT || faction < 0 || faction > 3) return out;
    if (!rc->scratch) {
        rc->scratch = SDL_CreateRGBSurfaceWithFormat(0, SCRATCH_PX, SCRATCH_PX, 32, SDL_PIXELFORMAT_ARGB8888);
        rc->scratch_ren = rc->scratch ? SDL_CreateSoftwareRenderer(rc->scratch) : nullptr;
    }
    if (!rc->scratch_ren) return out;
    Uint32 cfmt = 0;
    if (rc->coords && (SDL_QueryTexture(rc->coords, &cfmt, nullptr, nullptr, nullptr) != 0 || cfmt != format)) {
        SDL_DestroyTexture(rc->coords);
        rc->coords = nullptr;
    }
    if (!rc->coords) {
        SDL_PixelFormat* pf = SDL_AllocFormat(format);
        rc->coords = pf ? SDL_CreateTexture(rc->scratch_ren, format, SDL_TEXTUREACCESS_STATIC, SPRITE_PX, SPRITE_PX)
                        : nullptr;
        if (rc->coords) {
            uint32_t cells[SPRITE_PX * SPRITE_PX];
            for (int y = 0; y < SPRITE_PX; y++)
                for (int x = 0; x < SPRITE_PX; x++)
                    cells[y * SPRITE_PX + x] = SDL_MapRGBA(pf, (Uint8)x, (Uint8)y, 1, 255);
            if (SDL_UpdateTexture(rc->coords, nullptr, cells, SPRITE_PX * 4) != 0 ||
                SDL_SetTextureBlendMode(rc->coords, SDL_BLENDMODE_BLEND) != 0 ||
                SDL_SetTextureScaleMode(rc->coords, SDL_ScaleModeNearest) != 0) {
                SDL_DestroyTexture(rc->coords);
                rc->coords = nullptr;
            }
        }
        if (pf) SDL_FreeFormat(pf);
        if (!rc->coords) return out;
    }
    std::vector<uint32_t>& texels = rc->texels[type][faction];
    if (texels.empty()) {
        std::vector<uint8_t> rgba((size_t)SPRITE_PX * SPRITE_PX * 4, 0);
        Canvas c{rgba.data(), SPRITE_PX, SPRITE_PX, SPRITE_PX * 4};
        sprites_paint_unit(&c, (UnitType)type, (Faction)faction);
        texels.resize((size_t)SPRITE_PX * SPRITE_PX);
        for (size_t i = 0; i < texels.size(); i++) {
            const uint8_t* p = &rgba[4 * i];
            texels[i] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    }
    SDL_FillRect(rc->scratch, nullptr, 0);
    const SDL_Rect at = {SCRATCH_AT, SCRATCH_AT, w, h};
    if (SDL_RenderCopyEx(rc->scratch_ren, rc->coords, nullptr, &at, angle, nullptr, SDL_FLIP_NONE) != 0 ||
        SDL_RenderFlush(rc->scratch_ren) != 0)
        return out;
    if (SDL_MUSTLOCK(rc->scratch) && SDL_LockSurface(rc->scratch) != 0) return out;
    const uint8_t* base = (const uint8_t*)rc->scratch->pixels;
    const int pitch = rc->scratch->pitch;
    const auto cell = [&](int x, int y) { return ((const uint32_t*)(base + (size_t)y * (size_t)pitch))[x]; };
    int x0 = SCRATCH_PX, y0 = SCRATCH_PX, x1 = -1, y1 = -1;
    bool sane = true;
    for (int y = 0; y < SCRATCH_PX; y++)
        for (int x = 0; x < SCRATCH_PX; x++) {
            const uint32_t v = cell(x, y);
            if (!(v >> 24)) continue;
            sane = sane && (v >> 24) == 255 && (v & 255) == 1 && ((v >> 16) & 255) < SPRITE_PX &&
                   ((v >> 8) & 255) < SPRITE_PX;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Anything the scratch surface could have clipped is turned afresh each time.
    sane = sane && (x1 < 0 || (x0 > 0 && y0 > 0 && x1 < SCRATCH_PX - 1 && y1 < SCRATCH_PX - 1));
    std::vector<uint32_t> img;
    if (sane && x1 >= 0) {
        const int iw = x1 - x0 + 1, ih = y1 - y0 + 1;
        img.resize((size_t)iw * (size_t)ih);
        for (int y = 0; y < ih; y++)
            for (int x = 0; x < iw; x++) {
                const uint32_t v = cell(x0 + x, y0 + y);
                img[(size_t)y * iw + x] = (v >> 24) ? texels[((v >> 8) & 255) * SPRITE_PX + ((v >> 16) & 255)] : 0u;
            }
    }
    if (SDL_MUSTLOCK(rc->scratch)) SDL_UnlockSurface(rc->scratch);
    if (!sane) return out;
    if (x1 < 0) return TurnedImage{nullptr, 0, 0, 0, 0, false};  // covers nothing
    const int iw = x1 - x0 + 1, ih = y1 - y0 + 1;
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, iw, ih);
    if (!t) return out;
    if (SDL_UpdateTexture(t, nullptr, img.data(), iw * 4) != 0 || SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND) != 0) {
        SDL_DestroyTexture(t);
        return out;
    }
    return TurnedImage{t, x0 - SCRATCH_AT, y0 - SCRATCH_AT, iw, ih, false};
}

// SDL_RenderCopyEx(r, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE) for a
// unit sprite from a kept image; false when the caller must make that call.
static bool copy_turned(RenderCache* rc, SDL_Renderer* r, SDL_Texture* tex, int type, int faction, const SDL_Rect& dst,
                        double angle) {
    // A whole number of turns SDL draws as a plain scaled copy, which a kept
    // image would not repeat byte for byte (it leaves the padding byte of an
    // RGB888 surface alone); and far-out angles are left to SDL as they come.
    if (!rc || !tex || !(std::fabs(angle) < 1.0e9) || std::trunc(angle / 360.0) == angle / 360.0) return false;
    if (!plain_blended(tex)) return false;
    uint64_t bits = 0;
    memcpy(&bits, &angle, sizeof bits);
    const TurnKey key{tex, dst.w, dst.h, bits};
    auto it = rc->turned.find(key);
    if (it == rc->turned.end()) {
        // A heading seen once (a unit turning) is turned afresh; seen again, it is kept.
        if (rc->asked.size() >= 4 * TURNED_MAX) rc->asked.clear();
        if (rc->asked.emplace(key, 1).second) return false;
        if (rc->turned.size() >= TURNED_MAX) rc->drop_turned();
        it = rc->turned.emplace(key, make_turned(rc, r, tex, type, faction, dst.w, dst.h, angle)).first;
    }
    const TurnedImage& im = it->second;
    if (im.direct) return false;
    if (im.tex) {
        const SDL_Rect d = {dst.x + im.dx, dst.y + im.dy, im.w, im.h};
        SDL_RenderCopy(r, im.tex, nullptr, &d);
    }
    return true;
}

// ---- unit sprites written as bytes ----
// What SDL's copy of a sprite leaves on a surface of the window's format,
// found by letting it draw on a target of that format filled with zero bytes
// and again with 0xFF bytes: a byte that follows the background is kept, one
// that comes out the same both times is set; anything else is left to SDL.
static const int CAPTURE_PX = 160, CAPTURE_AT = 32;

static RenderCache::Painted make_painted(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, SDL_Texture* tex, int w,
                                         int h, double angle, bool turned) {
    RenderCache::Painted out{0, 0, 0, 0, {}, {}, {}, true};
    const int bpp = s->format->BytesPerPixel, row = CAPTURE_PX * bpp;
    if (w < 1 || h < 1 || w > (turned ? 64 : 96) || h > (turned ? 64 : 96)) return out;
    if (!rc->capture)
        rc->capture = SDL_CreateTexture(r, s->format->format, SDL_TEXTUREACCESS_TARGET, CAPTURE_PX, CAPTURE_PX);
    if (!rc->capture) return out;
    std::vector<uint8_t> got[2];
    const SDL_Rect at = {CAPTURE_AT, CAPTURE_AT, w, h};
    for (int i = 0; i < 2; i++) {
        got[i].assign((size_t)row * CAPTURE_PX, i ? 0xFF : 0x00);
        bool ok = SDL_UpdateTexture(rc->capture, nullptr, got[i].data(), row) == 0 &&
                  SDL_SetRenderTarget(r, rc->capture) == 0 &&
                  (turned ? SDL_RenderCopyEx(r, tex, nullptr, &at, angle, nullptr, SDL_FLIP_NONE)
                          : SDL_RenderCopy(r, tex, nullptr, &at)) == 0 &&
                  SDL_RenderReadPixels(r, nullptr, s->format->format, got[i].data(), row) == 0;
        if (SDL_SetRenderTarget(r, nullptr) != 0 || !ok) return out;
    }
    int x0 = CAPTURE_PX, y0 = CAPTURE_PX, x1 = -1, y1 = -1;
    const std::vector<uint8_t> zeros((size_t)row, 0x00), ones((size_t)row, 0xFF);
    for (int y = 0; y < CAPTURE_PX; y++) {
        if (memcmp(&got[0][(size_t)y * row], zeros.data(), (size_t)row) == 0 &&
            memcmp(&got[1][(size_t)y * row], ones.data(), (size_t)row) == 0)
            continue;  // a row the copy left alone
        for (int x = 0; x < CAPTURE_PX; x++) {
            bool touched = false;
            for (int b = 0; b < bpp; b++) {
                const size_t i = (size_t)y * row + (size_t)x * bpp + b;
                const bool follows = got[0][i] == 0x00 && got[1][i] == 0xFF;
                if (!follows && got[0][i] != got[1][i]) return out;  // depends on the background otherwise
                touched = touched || !follows;
            }
            if (touched) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return RenderCache::Painted{0, 0, 0, 0, {}, {}, {}, false};
    if (x0 == 0 || y0 == 0 || x1 == CAPTURE_PX - 1 || y1 == CAPTURE_PX - 1) return out;  // may have been cut
    out.dx = x0 - CAPTURE_AT;
    out.dy = y0 - CAPTURE_AT;
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    const int n = out.w * bpp;
    out.put.resize((size_t)n * out.h);
    out.row_runs.push_back(0);
    for (int y = 0; y < out.h; y++) {
        int start = -1;
        for (int b = 0; b <= n; b++) {
            const size_t i = (size_t)(y0 + y) * row + (size_t)x0 * bpp + b;
            const bool set = b < n && !(got[0][i] == 0x00 && got[1][i] == 0xFF);
            if (set) out.put[(size_t)y * n + b] = got[0][i];
            if (set && start < 0) start = b;
            if (!set && start >= 0) {
                out.runs.push_back((uint16_t)start);
                out.runs.push_back((uint16_t)b);
                start = -1;
            }
        }
        out.row_runs.push_back((uint32_t)(out.runs.size() / 2));
    }
    out.direct = false;
    return out;
}

// The copy SDL_RenderCopyEx (`turned`) or SDL_RenderCopy would make of a
// whole texture, written straight into the window surface `s`; false when
// the caller must make that call.
static bool paint_copy(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, SDL_Texture* tex, const SDL_Rect& dst,
                       double angle, bool turned) {
    if (!rc || !s || !tex || SDL_MUSTLOCK(s) || !(std::fabs(angle) < 1.0e9) || !plain_blended(tex)) return false;
    // A whole number of turns is a plain copy. A scaled copy's sampling a cut
    // at the surface's edge would change.
    int tw = 0, th = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0) return false;
    const bool plain = !turned || std::trunc(angle / 360.0) == angle / 360.0;
    if (plain && (tw != dst.w || th != dst.h) &&
        (dst.x < 0 || dst.y < 0 || dst.x + dst.w > s->w || dst.y + dst.h > s->h))
        return false;
    if (!turned) angle = 0.0;
    if (rc->painted_for != s || rc->painted_format != s->format->format) {
        rc->painted.clear();
        if (rc->capture) SDL_DestroyTexture(rc->capture);
        rc->capture = nullptr;
        rc->painted_for = s;
        rc->painted_format = s->format->format;
    }
    uint64_t bits = 0;
    memcpy(&bits, &angle, sizeof bits);
    const TurnKey key{tex, dst.w, turned ? dst.h : -dst.h, bits};  // a plain copy's height negated
    auto it = rc->painted.find(key);
    if (it == rc->painted.end()) {
        if (rc->asked.size() >= 4 * TURNED_MAX) rc->asked.clear();
        if (rc->asked.emplace(key, 1).second) return false;
        if (rc->painted.size() >= TURNED_MAX) rc->painted.clear();
        it = rc->painted.emplace(key, make_painted(rc, r, s, tex, dst.w, dst.h, angle, turned)).first;
    }
    const RenderCache::Painted& im = it->second;
    if (im.direct) return false;
    if (im.w == 0 || SDL_RenderFlush(r) != 0) return im.w == 0;
    const int bpp = s->format->BytesPerPixel;
    const int px = dst.x + im.dx, py = dst.y + im.dy;
    const int x0 = std::max(px, 0), x1 = std::min(px + im.w, s->w), y0 = std::max(py, 0), y1 = std::min(py + im.h, s->h);
    // The row's bytes [b0, b1) of the image lie on the surface.
    const int b0 = (x0 - px) * bpp, b1 = (x1 - px) * bpp, n = im.w * bpp;
    for (int y = y0; y < y1; y++) {
        uint8_t* d = (uint8_t*)s->pixels + (size_t)y * (size_t)s->pitch;
        const uint8_t* p = im.put.data() + (size_t)(y - py) * (size_t)n;
        for (uint32_t k = im.row_runs[(size_t)(y - py)]; k < im.row_runs[(size_t)(y - py) + 1]; k++) {
            const int a = std::max((int)im.runs[2 * k], b0), b = std::min((int)im.runs[2 * k + 1], b1);
            if (a < b) memcpy(d + (ptrdiff_t)px * bpp + a, p + a, (size_t)(b - a));
        }
    }
    return true;
}

bool render_unit_sprite(Sprites* s, SDL_Renderer* r, int type, int faction, const SDL_Rect* dst, double angle) {
    if (!s || !r || !dst || type < 0 || type >= UT_COUNT || faction < 0 || faction > 3) return false;
    SDL_Texture* tex = s->unit[type][faction];
    RenderCache* rc = turns_kept(r) ? render_cache(s, r) : nullptr;
    if (copy_turned(rc, r, tex, type, faction, *dst, angle)) return true;
    SDL_RenderCopyEx(r, tex, nullptr, dst, angle, nullptr, SDL_FLIP_NONE);
    return false;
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
