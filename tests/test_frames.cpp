// Whole match frames stay pixel for pixel what they were: the CRC-32 of every
// scene's frame, read back from a software renderer, against references.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "render_scenes.h"
#include "worker_util.h"

namespace {

struct FrameRef {
    int scene;
    uint32_t crc;
};

// Recorded from the frame driver as it was before frames were drawn with
// fewer, larger submissions and split into bands: run this test and copy the
// "actual" CRC it prints for a scene. Text comes from the DejaVu fonts of
// fonts-dejavu-core, so the menu and the panels depend on that package; the
// placement footprint is where the offscreen pointer rests, at (0, 0). The
// menu's was taken again, from the same earlier frame driver, once briefings
// were wrapped by their drawn width.
const FrameRef REFS[] = {
    {SCENE_MENU, 0xad3094ceu},      {SCENE_BASE, 0x877003a1u},      {SCENE_BATTLE, 0x7f338aecu},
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
// any number of them, one included, gives the same frame. On one core every
// limit gives the run on one thread, so there is nothing to compare.
TEST(FrameThreads, BattleIsTheSameOnAnyNumberOfThreads) {
    brax_set_worker_limit(0);
    if (brax_worker_count() < 2) GTEST_SKIP() << "one core: every limit draws on one thread";
    for (int k : {1, 2, 3, 7}) {
        brax_set_worker_limit(k);
        if (k > 1) {
            EXPECT_GT(threads_of_call(brax_worker_count(), 2).size(), 1u) << "a limit of " << k << " leaves every part to the caller";
        }
        EXPECT_EQ(scene_crc(SCENE_BATTLE), REFS[SCENE_BATTLE].crc) << k << " threads";
    }
    brax_set_worker_limit(0);
}

// ---------------------------------------------------------------- renderer choice

// GL_RENDERER of the current OpenGL context, or "" without one.
const char* gl_renderer_name() {
    using GetString = const unsigned char* (*)(unsigned int);
    const GetString get = (GetString)SDL_GL_GetProcAddress("glGetString");
    const char* n = get ? (const char*)get(0x1F01) : nullptr;
    return n ? n : "";
}

bool software_rasteriser(const char* gl_name) {
    return strstr(gl_name, "llvmpipe") || strstr(gl_name, "softpipe") || strstr(gl_name, "Software Rasterizer");
}

// Opens the game's window on the offscreen video driver with SDL_RENDER_DRIVER
// set to `driver` (unset when null) and returns the name of the renderer it
// got. Run in a child process: a GL driver keeps allocations past shutdown.
std::string window_renderer(const char* driver, std::string* gl_name) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (driver)
        setenv("SDL_RENDER_DRIVER", driver, 1);
    else
        unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    Game* g = new Game;
    memset((void*)g, 0, sizeof *g);
    if (!render_init(g)) return "";
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(g->ren, &info);
    const std::string name = info.name ? info.name : "";
    if (gl_name) *gl_name = name.rfind("opengl", 0) == 0 ? gl_renderer_name() : "";
    return name;
}

TEST(RendererChoiceDeathTest, NoOpenGLOnASoftwareRasteriserUnlessAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string gl;
            const std::string name = window_renderer(nullptr, &gl);
            fprintf(stderr, "renderer %s %s\n", name.c_str(), gl.c_str());
            _exit(name.empty() ? 2 : software_rasteriser(gl.c_str()) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RendererChoiceDeathTest, NamedRendererIsKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(window_renderer("software", nullptr) == "software" ? 0 : 1), ::testing::ExitedWithCode(0), "");
    // OpenGL, on a machine whose offscreen driver can make a context at all.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            bool gl_here = false;
            if (SDL_Init(SDL_INIT_VIDEO) == 0) {
                SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
                if (w) {
                    const SDL_GLContext c = SDL_GL_CreateContext(w);
                    gl_here = c != nullptr;
                    if (c) SDL_GL_DeleteContext(c);
                    SDL_DestroyWindow(w);
                }
                SDL_Quit();
            }
            if (!gl_here) _exit(0);
            _exit(window_renderer("opengl", nullptr) == "opengl" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Scenes, Frames, ::testing::ValuesIn(REFS),
                         [](const auto& info) { return std::string(render_scene_name(info.param.scene)); });

}  // namespace
