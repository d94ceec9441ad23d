// Whole match frames stay pixel for pixel what they were: the CRC-32 of every
// scene's frame, read back from a software renderer, against references.
#include <gtest/gtest.h>

#include <cstdio>

#include "render_scenes.h"

namespace {

struct FrameRef {
    int scene;
    uint32_t crc;
};

// Recorded from the frame driver as it was before frames were drawn with
// fewer, larger submissions and split into bands: run this test and copy the
// "actual" CRC it prints for a scene. Text comes from the DejaVu fonts of
// fonts-dejavu-core, so the menu and the panels depend on that package; the
// placement footprint is where the offscreen pointer rests, at (0, 0).
const FrameRef REFS[] = {
    {SCENE_MENU, 0x137ce47bu},      {SCENE_BASE, 0x877003a1u},      {SCENE_BATTLE, 0x7f338aecu},
    {SCENE_SELECTION, 0xaedb093bu}, {SCENE_PLACEMENT, 0x5bedf5f0u},
};

void PrintTo(const FrameRef& r, std::ostream* os) { *os << render_scene_name(r.scene); }

class Frames : public ::testing::TestWithParam<FrameRef> {};

uint32_t scene_crc(int scene) {
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), scene);
    SceneCanvas c;
    if (!c.open(g.get())) {
        ADD_FAILURE() << "no window: " << SDL_GetError();
        c.close(g.get());
        return 0;
    }
    const uint32_t crc = frame_crc(c.frame(g.get()));
    c.close(g.get());
    return crc;
}

TEST_P(Frames, FrameMatchesTheReference) {
    const FrameRef& ref = GetParam();
    const uint32_t crc = scene_crc(ref.scene);
    EXPECT_EQ(crc, ref.crc) << render_scene_name(ref.scene) << ": actual 0x" << std::hex << crc;
}

// The battle's particles are drawn in bands of rows over the worker threads:
// any number of them, one included, gives the same frame.
TEST(FrameThreads, BattleIsTheSameOnAnyNumberOfThreads) {
    for (int k : {1, 2, 3, 7}) {
        brax_set_worker_limit(k);
        EXPECT_EQ(scene_crc(SCENE_BATTLE), REFS[SCENE_BATTLE].crc) << k << " threads";
    }
    brax_set_worker_limit(0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Frames, ::testing::ValuesIn(REFS),
                         [](const auto& info) { return std::string(render_scene_name(info.param.scene)); });

}  // namespace
