// Whole match frames for the frame tests and the frame benchmark: a table of
// scenes built from the real missions, drawn by render_frame.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "brax.h"

enum RenderScene {
    SCENE_MENU,       // mission menu
    SCENE_BASE,       // mission 0 after one step, its shots and effects taken away
    SCENE_BATTLE,     // mission 0 after 120 steps: the opening battle at its fullest
    SCENE_SELECTION,  // the base with one selected unit of every kind, a selected factory and a drag box
    SCENE_PLACEMENT,  // the base with a building footprint under the pointer
    SCENE_COUNT,
};

inline const char* render_scene_name(int s) {
    static const char* const NAMES[SCENE_COUNT] = {"menu", "base", "battle", "selection", "placement"};
    return (s >= 0 && s < SCENE_COUNT) ? NAMES[s] : "?";
}

// The effects' random stream runs on from match to match; a scene starts it
// over so it does not depend on what ran before.
extern int g_prng_init;

// The match of a scene, without any renderer.
inline void render_scene_setup(Game* g, int scene) {
    g_headless = 1;
    g_auto = 0;
    g_prng_init = 0;
    engine_init(g);
    if (scene == SCENE_MENU) return;
    engine_setup_match(g, 0);
    const int steps = scene == SCENE_BATTLE ? 120 : 1;
    for (int i = 0; i < steps; i++) engine_update(g, 1.0f / 30.0f);
    if (scene != SCENE_BATTLE) {
        g->particle_count = 0;
        g->bullet_count = 0;
    }
    if (scene == SCENE_SELECTION) {
        const float x0 = g->cam.x + 180.0f, y0 = g->cam.y + 200.0f;
        for (int t = UT_INFANTRY; t < UT_COUNT; t++) {
            const int i = unit_spawn(g, (UnitType)t, g->human, x0 + 70.0f * (float)(t - 1), y0 + 9.0f * (float)(t % 3));
            if (i < 0) continue;
            g->units[i].heading = 0.4f * (float)t;
            g->units[i].anim = 0.7f * (float)t;
            g->units[i].selected = 1;
            if (g->sel_count < MAX_SELECTION) g->selection[g->sel_count++] = g->units[i].id;
        }
        for (int i = 0; i < g->bld_count; i++) {
            Building& b = g->buildings[i];
            if (!b.dead && b.faction == g->human && b.type == BT_WARFACTORY) {
                b.selected = 1;
                break;
            }
        }
        g->dragging = 1;
        g->drag_x0 = 700;
        g->drag_y0 = 420;
        g->drag_x1 = 560;
        g->drag_y1 = 330;
    }
    if (scene == SCENE_PLACEMENT) {
        g->placing = 1;
        g->place_type = BT_REFINERY;
    }
}

// The game's own window and renderer, on SDL's offscreen video driver with
// the software renderer: a 1280 x 720 window surface drawn as in the game,
// kept in memory (not shown through an accelerated texture).
struct SceneCanvas {
    bool open(Game* g) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
        return render_init(g) != 0;
    }
    // The frame render_frame leaves, as read back through the renderer.
    std::vector<uint8_t> frame(Game* g) {
        srand(1);  // the camera shake draws from rand()
        render_frame(g);
        std::vector<uint8_t> px((size_t)1280 * 720 * 4);
        SDL_RenderReadPixels(g->ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 1280 * 4);
        return px;
    }
    void close(Game* g) {
        engine_shutdown(g);  // sprites, renderer, window, fonts and the match
        SDL_ClearHints();
    }
};

// The window surface's raw bytes, the padding byte of each pixel among them,
// once the renderer has drawn everything it was asked to.
inline std::vector<uint8_t> window_surface_bytes(Game* g) {
    SDL_RenderFlush(g->ren);
    SDL_Surface* s = SDL_GetWindowSurface(g->win);
    const uint8_t* p = (const uint8_t*)s->pixels;
    return std::vector<uint8_t>(p, p + (size_t)s->pitch * (size_t)s->h);
}

inline uint32_t frame_crc(const std::vector<uint8_t>& px) {
    return (uint32_t)crc32(0L, px.data(), (uInt)px.size());
}
