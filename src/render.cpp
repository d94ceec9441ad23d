// Window, renderer, text and the per-frame driver of the interactive game.
#include "brax.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int render_init(Game* g) {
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
    g->win = SDL_CreateWindow("rustmire - Dreadmoor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              1280, 720, SDL_WINDOW_SHOWN);
    if (!g->win) return 0;
    g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Machines without a GPU (or with the offscreen video driver) still get a picture.
    if (!g->ren) g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!g->ren) g->ren = SDL_CreateRenderer(g->win, -1, SDL_RENDERER_SOFTWARE);
    if (!g->ren) return 0;
    SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_BLEND);
    sprites_init(&g->spr, g->ren);
    return 1;
}

void render_text(Sprites* s, SDL_Renderer* r, TTF_Font* f, const char* txt, int x, int y, SDL_Color c) {
    (void)s;
    if (!f || !txt || !txt[0] || !r) return;
    SDL_Surface* surf = TTF_RenderText_Blended(f, txt, c);
    if (!surf) return;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, surf);
    if (tex) {
        SDL_Rect dst = {x, y, surf->w, surf->h};
        SDL_RenderCopy(r, tex, nullptr, &dst);
        SDL_DestroyTexture(tex);
    }
    SDL_FreeSurface(surf);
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
        const Unit* u = unit_by_id(g, g->selection[i]);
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

static void fill(SDL_Renderer* r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    const SDL_Rect rc = {x, y, w, h};
    SDL_RenderFillRect(r, &rc);
}
static void outline(SDL_Renderer* r, int x, int y, int w, int h, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    const SDL_Rect rc = {x, y, w, h};
    SDL_RenderDrawRect(r, &rc);
}
static void draw_line(SDL_Renderer* r, int x0, int y0, int x1, int y1, Uint8 cr, Uint8 cg, Uint8 cb, Uint8 ca) {
    SDL_SetRenderDrawColor(r, cr, cg, cb, ca);
    SDL_RenderDrawLine(r, x0, y0, x1, y1);
}

void render_build_menu(Game* g) {
    HudButton btn[HUD_MAX_BUTTONS];
    int n = 0;
    hud_layout(g, btn, &n);
    SDL_Renderer* r = g->ren;
    fill(r, 0, 582, 1280, 138, 20, 20, 24, 230);
    draw_line(r, 0, 582, 1280, 582, 90, 160, 70, 255);
    draw_line(r, 0, 648, 1280, 648, 60, 90, 50, 255);
    TTF_Font* f = g->spr.font_small;
    for (int i = 0; i < n; i++) {
        const HudButton& b = btn[i];
        if (b.enabled) {
            fill(r, b.x, b.y, b.w, b.h, 50, 70, 55, 255);
            outline(r, b.x, b.y, b.w, b.h, 120, 200, 120, 255);
        } else {
            fill(r, b.x, b.y, b.w, b.h, 35, 40, 38, 255);
            outline(r, b.x, b.y, b.w, b.h, 70, 90, 70, 255);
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

// ---- layer painters: not drawn yet, the window shows a blank frame ----
static void render_menu(Game* g) {
    SDL_SetRenderDrawColor(g->ren, 0, 0, 0, 255);
    SDL_RenderClear(g->ren);
    SDL_RenderPresent(g->ren);
}
static void render_world(Game*) {}
static void render_wrecks(Game*) {}
static void render_buildings(Game*) {}
static void render_units(Game*) {}
static void render_bullets(Game*) {}
static void render_particles(Game*) {}
static void render_selection(Game*) {}
static void render_hud(Game*) {}
static void render_minimap(Game*) {}
// ---- end of layer painters ----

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
    if (shake >= 1) {
        const int r1 = rand();
        dx = (float)((r1 % 21) - 10) / 10.0f * (float)shake;
        const int r2 = rand();
        dy = (float)((r2 % 21) - 10) / 10.0f * (float)shake;
        g->cam.x += dx;
        g->cam.y += dy;
    }
    SDL_SetRenderDrawColor(g->ren, 0, 0, 0, 255);
    SDL_RenderClear(g->ren);
    render_world(g);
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
    if (shake >= 1) {
        g->cam.x -= dx;
        g->cam.y -= dy;
    }
}
