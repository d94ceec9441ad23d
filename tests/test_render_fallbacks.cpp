// Where our own writers may not draw for SDL (a clip rectangle or a viewport
// smaller than the window, a render target, a scale), they step aside: the frames are
// the ones SDL alone draws. SDL alone is SDL drawing on a render target of
// the window's format with the same clip and viewport, which no writer of
// ours touches; a writer that ignored the clip or the viewport would draw
// outside them, or in the wrong place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render_scenes.h"

namespace {

struct Limits {
    const char* name;
    bool clip, viewport;
    SDL_Rect c, v;
    float scale;  // 0: none set
};

void apply(Game* g, const Limits& l) {
    if (l.scale > 0.0f) SDL_RenderSetScale(g->ren, l.scale, l.scale);
    if (l.viewport) SDL_RenderSetViewport(g->ren, &l.v);
    if (l.clip) SDL_RenderSetClipRect(g->ren, &l.c);
}

// The whole of what the renderer draws on (window or target), read with no clip or viewport.
std::vector<uint8_t> read_all(Game* g) {
    SDL_RenderSetScale(g->ren, 1.0f, 1.0f);
    SDL_RenderSetClipRect(g->ren, nullptr);
    SDL_RenderSetViewport(g->ren, nullptr);
    std::vector<uint8_t> px((size_t)1280 * 720 * 4);
    SDL_RenderReadPixels(g->ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 1280 * 4);
    return px;
}

const int FRAMES = 3;  // drawn afresh, then with what the first ones kept

// Frames of a scene under the limits, drawn on the window, or on a render
// target of the window's format (SDL alone); `window_after` gets the window
// surface's bytes after each frame drawn on a target.
std::vector<std::vector<uint8_t>> frames(int scene, const Limits& l, bool on_target,
                                         std::vector<std::vector<uint8_t>>* window_after = nullptr) {
    std::vector<std::vector<uint8_t>> out;
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), scene);
    SceneCanvas c;
    if (!c.open(g.get())) {
        ADD_FAILURE() << "no window: " << SDL_GetError();
        c.close(g.get());
        return out;
    }
    SDL_Texture* target = nullptr;
    if (on_target) {
        target = SDL_CreateTexture(g->ren, SDL_GetWindowSurface(g->win)->format->format, SDL_TEXTUREACCESS_TARGET,
                                   1280, 720);
        EXPECT_TRUE(target) << SDL_GetError();
        EXPECT_EQ(SDL_SetRenderTarget(g->ren, target), 0) << SDL_GetError();
    }
    for (int k = 0; k < FRAMES; k++) {
        apply(g.get(), l);
        srand(1);
        render_frame(g.get());
        out.push_back(read_all(g.get()));
        if (window_after) window_after->push_back(window_surface_bytes(g.get()));
    }
    if (target) {
        SDL_SetRenderTarget(g->ren, nullptr);
        SDL_DestroyTexture(target);
    }
    c.close(g.get());
    return out;
}

// Each smaller than the window and cutting through what the scenes draw:
// the panels, the minimap, units and buildings; and the picture scaled.
const Limits LIMITS[] = {
    {"clip", true, false, {97, 61, 1003, 577}, {}, 0.0f},
    {"clip over the panels and minimap", true, false, {1100, 200, 180, 520}, {}, 0.0f},
    {"viewport", false, true, {}, {64, 40, 1000, 560}, 0.0f},
    {"viewport at the corner", false, true, {}, {0, 0, 900, 500}, 0.0f},
    {"viewport and a clip in it", true, true, {30, 20, 700, 500}, {64, 40, 1000, 560}, 0.0f},
    {"scaled up", false, false, {}, {}, 2.0f},
    {"scaled down", false, false, {}, {}, 0.5f},
};

TEST(RenderFallbacks, SmallerClipViewportOrScaleDrawsWhatSdlAloneDraws) {
    for (int scene : {SCENE_BATTLE, SCENE_SELECTION, SCENE_PLACEMENT}) {
        for (const Limits& l : LIMITS) {
            const auto want = frames(scene, l, true);
            const auto got = frames(scene, l, false);
            ASSERT_EQ(want.size(), (size_t)FRAMES);
            ASSERT_EQ(got.size(), (size_t)FRAMES);
            for (int k = 0; k < FRAMES; k++)
                EXPECT_TRUE(got[(size_t)k] == want[(size_t)k])
                    << render_scene_name(scene) << ", " << l.name << ": frame " << k;
        }
    }
}

// On a render target, whole or limited, nothing is written on the window
// surface, and the frames are the window's own.
TEST(RenderFallbacks, RenderTargetLeavesTheWindowAlone) {
    const Limits WHOLE = {"none", false, false, {}, {}, 0.0f};
    for (int scene : {SCENE_BATTLE, SCENE_SELECTION}) {
        for (const Limits& l : {WHOLE, LIMITS[0], LIMITS[4]}) {
            std::vector<std::vector<uint8_t>> window;
            const auto on_target = frames(scene, l, true, &window);
            ASSERT_EQ(window.size(), (size_t)FRAMES);
            for (int k = 0; k < FRAMES; k++) {
                const std::vector<uint8_t>& w = window[(size_t)k];
                EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](uint8_t b) { return b == 0; }))
                    << render_scene_name(scene) << ", " << l.name << ": the window was drawn on, frame " << k;
            }
            if (!l.clip && !l.viewport && l.scale == 0.0f) {
                const auto on_window = frames(scene, l, false);
                for (int k = 0; k < FRAMES; k++)
                    EXPECT_TRUE(on_target[(size_t)k] == on_window[(size_t)k])
                        << render_scene_name(scene) << ": frame " << k;
            }
        }
    }
}

}  // namespace
