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
static void render_build_menu(Game*) {}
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
