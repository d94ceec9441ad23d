// A window hidden for some frames and shown again: every frame, hidden or
// shown, leaves the window surface byte for byte as SDL alone leaves it (a
// clip rectangle over the whole window makes the renderer draw everything
// itself). Whether SDL draws into a hidden window depends on its build; the
// game's own writers leave that to SDL, and what they kept before hiding, or
// keep again after showing, must give SDL's picture.
#include <gtest/gtest.h>

#include <vector>

#include "render_scenes.h"

namespace {

enum Step { SHOWN, HIDE, SHOW, MOVE, BACK };

// The surface after each frame of the steps, drawn by SDL alone or not.
std::vector<std::vector<uint8_t>> run(int scene, const std::vector<Step>& steps, bool sdl_alone) {
    std::vector<std::vector<uint8_t>> out;
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), scene);
    SceneCanvas c;
    if (!c.open(g.get())) {
        ADD_FAILURE() << "no window: " << SDL_GetError();
        c.close(g.get());
        return out;
    }
    const SDL_Rect whole = {0, 0, 1280, 720};
    if (sdl_alone) SDL_RenderSetClipRect(g->ren, &whole);
    for (Step s : steps) {
        if (s == HIDE) SDL_HideWindow(g->win);
        if (s == SHOW) SDL_ShowWindow(g->win);
        if (s == MOVE) g->cam.x += 40.0f;
        if (s == BACK) g->cam.x -= 40.0f;
        srand(1);
        render_frame(g.get());
        out.push_back(window_surface_bytes(g.get()));
    }
    c.close(g.get());
    return out;
}

TEST(HiddenWindow, FramesHiddenAndShownAgainAreSdlsOwn) {
    // Kept work made before hiding, the view moved and back while hidden,
    // and the ground kept again only from frames drawn after showing.
    const std::vector<Step> steps = {SHOWN, SHOWN, SHOWN, HIDE, SHOWN, MOVE, SHOWN, BACK, SHOWN,
                                     SHOW,  SHOWN, SHOWN, HIDE, MOVE,  SHOW, SHOWN, SHOWN, BACK, SHOWN, SHOWN};
    for (int scene : {SCENE_BASE, SCENE_SELECTION, SCENE_BATTLE}) {
        const auto want = run(scene, steps, true);
        const auto got = run(scene, steps, false);
        ASSERT_EQ(got.size(), steps.size());
        ASSERT_EQ(want.size(), steps.size());
        for (size_t k = 0; k < steps.size(); k++)
            EXPECT_TRUE(got[k] == want[k]) << render_scene_name(scene) << " frame " << k;
    }
}

}  // namespace
