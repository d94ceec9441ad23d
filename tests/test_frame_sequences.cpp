// Frames drawn one after another in one window stay pixel for pixel what they
// were, wherever the renderer could reuse earlier work: the same picture again,
// rotated units at many headings and positions, text, fog and the camera
// changing between frames. CRC-32 of each frame against references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "render_scenes.h"

namespace {

struct Sequence {
    const char* name;
    int scene;
    int frames;
    void (*setup)(Game*);
    void (*change)(Game*, int frame);
};

void reveal_all(Game* g) {
    if (g->map.fog) memset(g->map.fog, FOG_VISIBLE, (size_t)g->map.w * (size_t)g->map.h);
}

// Every unit kind of every faction, at headings all round the circle (right
// angles and their neighbours among them), some half off the window's edges.
void parade(Game* g) {
    reveal_all(g);
    g->unit_count = 0;
    const float cx = g->cam.x, cy = g->cam.y;
    int k = 0;
    for (int f = 1; f <= 3; f++)
        for (int t = UT_INFANTRY; t < UT_COUNT; t++, k++) {
            const float x = cx - 12.0f + 37.5f * (float)(k % 36), y = cy - 10.0f + 97.3f * (float)(k / 36) + 3.0f * (float)(k % 5);
            const int i = unit_spawn(g, (UnitType)t, (Faction)f, x, y);
            if (i < 0) continue;
            g->units[i].heading = (float)k * 0.1745329f - 3.0f;
            g->units[i].anim = 0.37f * (float)k;
        }
    // Along the right and bottom edges, and headings of exactly 0, 90, 180, 270 degrees as drawn.
    const float right_angles[] = {0.0f, 1.570795f, 3.14159f, 4.712385f, -1.570795f, 6.28318f};
    for (int j = 0; j < 12; j++) {
        const int i = unit_spawn(g, (UnitType)(1 + j % (UT_COUNT - 1)), (Faction)(1 + j % 3),
                                 j < 6 ? cx + 1275.0f : cx + 100.0f * (float)j, j < 6 ? cy + 80.0f * (float)j : cy + 716.0f);
        if (i >= 0) g->units[i].heading = right_angles[j % 6] + (j >= 6 ? 1e-6f * (float)j : 0.0f);
    }
}
void turn_some(Game* g, int frame) {
    // Some units turn, the others hold their heading.
    for (int i = 0; i < g->unit_count; i += 3) g->units[i].heading += 0.05f * (float)frame;
    if (frame == 3)
        for (int i = 1; i < g->unit_count; i += 7) g->units[i].x += 1.0f;
}

void base_texts(Game* g) { (void)g; }
void change_texts(Game* g, int frame) {
    if (g->human >= 1 && g->human <= 3) g->scrap[g->human] += 37 * frame;
    if (frame % 2) game_log(g, "Step %d of the sequence", frame);
    if (frame == 2) g->state = GAME_PAUSED;
    if (frame == 3) g->state = GAME_PLAYING;
}

void still(Game* g) { (void)g; }
void move_camera(Game* g, int frame) {
    // The same view, a move, and back to the first view; then a change of fog.
    if (frame == 2) g->cam.x += 16.5f;
    if (frame == 3) g->cam.x -= 16.5f;
    if (frame == 4) g->cam.y += 3.0f;
    if (frame == 5 && g->map.fog) g->map.fog[(int)(g->cam.x / 32 + 5) + g->map.w * (int)(g->cam.y / 32 + 5)] = FOG_SEEN;
    if (frame == 6 && g->map.fog) g->map.fog[(int)(g->cam.x / 32 + 9) + g->map.w * (int)(g->cam.y / 32 + 7)] = FOG_UNSEEN;
    // Held still again, then the fog and the terrain change under the same view.
    if (frame == 9 && g->map.fog) g->map.fog[(int)(g->cam.x / 32 + 20) + g->map.w * (int)(g->cam.y / 32 + 10)] = FOG_SEEN;
    if (frame == 11 && g->map.tiles) {
        Tile& t = g->map.tiles[(int)(g->cam.x / 32 + 6) + g->map.w * (int)(g->cam.y / 32 + 6)];
        t.terrain = t.terrain == T_WATER ? T_ROCK : T_WATER;
    }
    if (frame == 13) g->cam.shake = 3;  // the picture shaken
}

const Sequence SEQUENCES[] = {
    {"parade", SCENE_BASE, 5, parade, turn_some},
    {"texts", SCENE_SELECTION, 5, base_texts, change_texts},
    {"camera", SCENE_BASE, 16, still, move_camera},
};

// Recorded from the frame driver before it reused any earlier work: run this
// test and copy the "actual" CRCs it prints.
const uint32_t REFS[][16] = {
    {0x97e46968u, 0xb19e13e0u, 0x780bf143u, 0x2653470au, 0x0da43067u},
    {0xaedb093bu, 0xd97b00dbu, 0x857875aau, 0x68f8eb4eu, 0x13db19a7u},
    {0x877003a1u, 0x877003a1u, 0x1519252eu, 0x877003a1u, 0xb5b14f62u, 0x45840b63u, 0xde4d7691u, 0xde4d7691u,
     0xde4d7691u, 0xa3718da9u, 0xa3718da9u, 0x02e44bb5u, 0x02e44bb5u, 0x624952c4u, 0x624952c4u, 0x624952c4u},
};

class FrameSequences : public ::testing::TestWithParam<int> {};

TEST_P(FrameSequences, EveryFrameMatchesTheReference) {
    const Sequence& s = SEQUENCES[GetParam()];
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), s.scene);
    SceneCanvas c;
    ASSERT_TRUE(c.open(g.get())) << SDL_GetError();
    s.setup(g.get());
    std::string actual;
    for (int k = 0; k < s.frames; k++) {
        if (k > 0) s.change(g.get(), k);
        const uint32_t crc = frame_crc(c.frame(g.get()));
        char hex[16];
        snprintf(hex, sizeof hex, "0x%08xu, ", crc);
        actual += hex;
        EXPECT_EQ(crc, REFS[GetParam()][k]) << s.name << " frame " << k;
    }
    c.close(g.get());
    if (HasFailure()) ADD_FAILURE() << s.name << ": actual {" << actual << "}";
}

// The terrain layer written as kept bytes leaves the window surface byte for
// byte as SDL's own copies do (a clip rectangle over the whole window makes
// the renderer draw every tile itself): views at whole and fractional
// positions, past the map's edges, over every kind of fog.
TEST(TerrainBytes, KeptTilesLeaveTheSurfaceAsSDLDoes) {
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), SCENE_BASE);
    SceneCanvas c;
    ASSERT_TRUE(c.open(g.get())) << SDL_GetError();
    ASSERT_NE(g->map.fog, nullptr);
    uint32_t v = 99u;
    for (int i = 0; i < g->map.w * g->map.h; i++) {
        v = v * 1103515245u + 12345u;
        g->map.fog[i] = (uint8_t)((v >> 16) % 3);
    }
    const float views[][2] = {{0.0f, 0.0f},       {640.0f, 320.0f},   {100.5f, 77.25f},  {-45.75f, -20.5f},
                              {3000.3f, 3500.9f}, {3990.0f, 4000.0f}, {-1300.0f, 10.0f}, {17.999f, -0.001f}};
    const SDL_Rect whole = {0, 0, 1280, 720};
    for (const auto& view : views) {
        g->cam.x = view[0];
        g->cam.y = view[1];
        std::vector<uint8_t> want, got;
        for (int pass = 0; pass < 2; pass++) {
            SDL_RenderSetClipRect(g->ren, pass == 0 ? &whole : nullptr);
            SDL_SetRenderDrawColor(g->ren, 0, 0, 0, 255);
            SDL_RenderClear(g->ren);
            render_world(g.get());
            (pass == 0 ? want : got) = window_surface_bytes(g.get());
        }
        EXPECT_TRUE(got == want) << "view at " << view[0] << ", " << view[1];
    }
    c.close(g.get());
}

// Views that cut the first building by the window's edges.
void cut_left_top(Game* g) {
    reveal_all(g);
    const Building& b = g->buildings[0];
    g->cam.x = (float)(32 * b.tx + 20);
    g->cam.y = (float)(32 * b.ty + 13);
}
void cut_right_bottom(Game* g) {
    reveal_all(g);
    const Building& b = g->buildings[0];
    g->cam.x = (float)(32 * b.tx - 1280 + 25);
    g->cam.y = (float)(32 * b.ty - 720 + 30);
}

// Whole frames drawn again and again leave the window surface byte for byte
// as SDL draws them alone (a clip rectangle over the whole window makes the
// renderer draw everything itself), however much of them is reused.
TEST(FrameBytes, ReusedWorkLeavesTheSurfaceAsSDLDoes) {
    struct Case {
        int scene;
        void (*setup)(Game*);
    };
    const Case CASES[] = {{SCENE_BASE, parade},   {SCENE_BATTLE, still},      {SCENE_SELECTION, still},
                          {SCENE_BASE, still},    {SCENE_BASE, cut_left_top}, {SCENE_BASE, cut_right_bottom}};
    const SDL_Rect whole = {0, 0, 1280, 720};
    for (const Case& k : CASES) {
        std::unique_ptr<Game> g(new Game);
        render_scene_setup(g.get(), k.scene);
        SceneCanvas c;
        ASSERT_TRUE(c.open(g.get())) << SDL_GetError();
        k.setup(g.get());
        // Units at no angle, inside the window and cut by its edges.
        const float at[][2] = {{300.0f, 300.0f}, {2.0f, 200.0f}, {1279.0f, 250.0f}, {600.0f, 4.0f}, {640.0f, 719.0f}};
        for (const auto& p : at) {
            const int i = unit_spawn(g.get(), UT_TANK, (Faction)g->human, g->cam.x + p[0], g->cam.y + p[1]);
            if (i >= 0) g->units[i].heading = 0.0f;
        }
        SDL_RenderSetClipRect(g->ren, &whole);
        srand(1);
        render_frame(g.get());
        const std::vector<uint8_t> want = window_surface_bytes(g.get());
        SDL_RenderSetClipRect(g->ren, nullptr);
        for (int frame = 0; frame < 4; frame++) {
            srand(1);
            render_frame(g.get());
            EXPECT_TRUE(window_surface_bytes(g.get()) == want) << render_scene_name(k.scene) << " frame " << frame;
        }
        c.close(g.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, FrameSequences, ::testing::Range(0, (int)(sizeof SEQUENCES / sizeof SEQUENCES[0])),
                         [](const auto& info) { return std::string(SEQUENCES[info.param].name); });

}  // namespace
