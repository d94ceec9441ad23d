// Keyboard and mouse input: menu keys, match keys, control groups and camera scrolling.
#include "brax.h"

#include <cstring>

// Held keys by scancode; the camera reads the scroll keys from here.
static int g_keys[512];

static int key_held(int scancode) {
    return scancode >= 0 && scancode < 512 && g_keys[scancode];
}

static void set_key(int scancode, int down) {
    if (scancode >= 0 && scancode < 512) g_keys[scancode] = down;
}

static void start_mission(Game* g, int m) {
    if (m < 0 || m >= g->unlocked) return;
    engine_setup_match(g, m);
    audio_sfx(SFX_CONFIRM);
}

static void menu_key(Game* g, SDL_Keycode sym) {
    const int count = mission_count();
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        start_mission(g, g->menu_sel);
    } else if (sym >= SDLK_0 && sym <= SDLK_9) {
        start_mission(g, (int)(sym - SDLK_0));
    } else if (sym == SDLK_f) {
        g->human = g->human == FACTION_TARNITE  ? FACTION_GORVAK
                   : g->human == FACTION_GORVAK ? FACTION_COGLINE
                                                : FACTION_TARNITE;
        audio_sfx(SFX_SELECT);
    } else if (sym == SDLK_DOWN) {
        if (count < 1) return;
        g->menu_sel = g->menu_sel + 1 >= count ? 0 : g->menu_sel + 1;
        audio_sfx(SFX_MENU_MOVE);
    } else if (sym == SDLK_UP) {
        if (count < 1) return;
        g->menu_sel = g->menu_sel - 1 < 0 ? count - 1 : g->menu_sel - 1;
        audio_sfx(SFX_MENU_MOVE);
    }
}

static int clamp_count(int n) {
    return n < 0 ? 0 : n > MAX_SELECTION ? MAX_SELECTION : n;
}

static void group_store(Game* g, int n) {
    const int c = clamp_count(g->sel_count);
    memcpy(g->groups[n], g->selection, (size_t)c * sizeof(g->selection[0]));
    g->group_count[n] = c;
    audio_sfx(SFX_SELECT);
}

static void group_recall(Game* g, int n) {
    if (g->group_count[n] < 1) return;
    unit_clear_selection(g);
    const int c = clamp_count(g->group_count[n]);
    for (int i = 0; i < c; i++) {
        const int id = g->groups[n][i];
        Unit* u = unit_by_id(g, id);
        if (!u || u->dead) continue;
        // The selection has room for 256 ids; a group never holds more.
        if (g->sel_count < 0) g->sel_count = 0;
        if (g->sel_count >= MAX_SELECTION) break;
        g->selection[g->sel_count++] = id;
        u->selected = 1;
    }
    if (g->sel_count > 0) audio_sfx(SFX_SELECT);
}

static void match_key(Game* g, SDL_Keycode sym) {
    if (sym == SDLK_a) {
        if (g->state == GAME_PLAYING) {
            unit_select_all(g, g->human);
            audio_sfx(SFX_SELECT);
        }
        return;
    }
    if (sym >= SDLK_1 && sym <= SDLK_9 && g->state == GAME_PLAYING) {
        const int n = (int)(sym - SDLK_1);
        if (SDL_GetModState() & (KMOD_LCTRL | KMOD_RCTRL))
            group_store(g, n);
        else
            group_recall(g, n);
        return;
    }
    if (sym == SDLK_ESCAPE) {
        g->placing = 0;
    } else if (sym == SDLK_F5) {
        save_game(g, "savegame.brax");
    } else if (sym == SDLK_SPACE) {
        if (g->state == GAME_PAUSED)
            g->state = GAME_PLAYING;
        else if (g->state == GAME_PLAYING)
            g->state = GAME_PAUSED;
    }
}

// The scancode as it came, read without trusting it to be a known enumerator.
static int scancode_of(const SDL_KeyboardEvent* k) {
    int sc = 0;
    static_assert(sizeof(sc) == sizeof(k->keysym.scancode), "scancode is an int");
    memcpy(&sc, &k->keysym.scancode, sizeof sc);
    return sc;
}

static void key_down(Game* g, const SDL_KeyboardEvent* k) {
    set_key(scancode_of(k), 1);
    const SDL_Keycode sym = k->keysym.sym;
    if (g->state == GAME_MENU) {
        menu_key(g, sym);
        return;
    }
    if ((g->state == GAME_WON || g->state == GAME_LOST) && sym == SDLK_m) {
        g->state = GAME_MENU;
        return;
    }
    match_key(g, sym);
}

void input_handle(Game* g, SDL_Event* e) {
    if (!g || !e) return;
    switch (e->type) {
    case SDL_KEYDOWN:
        key_down(g, &e->key);
        break;
    case SDL_KEYUP:
        set_key(scancode_of(&e->key), 0);
        break;
    // ---- mouse: selection, placement, minimap and orders are not handled yet ----
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        break;
    default:
        break;
    }
}

void input_camera(Game* g, float dt) {
    const float v = 600.0f * dt;
    if (key_held(SDL_SCANCODE_W) || key_held(SDL_SCANCODE_UP)) g->cam.y -= v;
    if (key_held(SDL_SCANCODE_S) || key_held(SDL_SCANCODE_DOWN)) g->cam.y += v;
    if (key_held(SDL_SCANCODE_A) || key_held(SDL_SCANCODE_LEFT)) g->cam.x -= v;
    if (key_held(SDL_SCANCODE_D) || key_held(SDL_SCANCODE_RIGHT)) g->cam.x += v;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (mx <= 7)
        g->cam.x -= v;
    else if (mx >= 1273)
        g->cam.x += v;
    if (my <= 7)
        g->cam.y -= v;
    else if (my >= 641 && my <= 711)
        g->cam.y += v;
    if (g->cam.x < 0.0f) g->cam.x = 0.0f;
    if (g->cam.y < 0.0f) g->cam.y = 0.0f;
    if (g->cam.x > 2816.0f) g->cam.x = 2816.0f;
    if (g->cam.y > 3448.0f) g->cam.y = 3448.0f;
}
