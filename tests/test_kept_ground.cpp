// The kept ground (the clear and the terrain layer kept as the window
// surface's bytes while nothing under them changes): after each change that
// the ground depends on (the camera moved by less than a tile, a visible tile
// changing kind, its fog, a terrain texture's modulation), every frame is the
// one drawn with nothing kept.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "render_scenes.h"

namespace {

std::vector<uint8_t> frame(Game* g) {
    srand(1);
    render_frame(g);
    return window_surface_bytes(g);
}

// The tile drawn over a window point: the one whose truncated window
// position is the last at or before it, as the terrain layer places tiles.
struct TileAt {
    int tx, ty;
};
int tile_over(float cam, int s) {
    int t = (int)((cam + (float)s) * 0.03125f) - 2;
    while ((int)((float)(32 * (t + 1)) - cam) <= s) t++;
    return t;
}
TileAt tile_at(const Game* g, int sx, int sy) { return TileAt{tile_over(g->cam.x, sx), tile_over(g->cam.y, sy)}; }
Tile* tile(Game* g, TileAt t) { return map_tile(&g->map, t.tx, t.ty); }
void set_fog(Game* g, TileAt t, int f) { g->map.fog[t.tx + g->map.w * t.ty] = (uint8_t)f; }

// Window points over open ground: the middle, the first and the last column
// (each cut by the window's edge), clear of the panels and the minimap; and
// one under the translucent top bar.
const SDL_Point MIDDLE = {640, 330}, LEFT = {0, 420}, RIGHT = {1279, 380}, TOP = {300, 12},
                ROAD = {400, 450};

// Tiles the steps change, set up before the first frame: visible, and of
// kinds the steps turn into others.
void prepare(Game* g) {
    g->cam.x = (float)(int)g->cam.x + 0.25f;  // cut tiles at both sides
    g->cam.y = (float)(int)g->cam.y + 0.5f;
    g->cam.shake = 0;  // the view is the camera's own
    // Nothing but the ground over the tiles the steps change.
    g->unit_count = 0;
    g->bld_count = 0;
    g->wreck_count = 0;
    g->particle_count = 0;
    g->bullet_count = 0;
    const struct {
        SDL_Point at;
        TerrainType kind;
    } SET[] = {{MIDDLE, T_SCRAP}, {RIGHT, T_GRASS}, {LEFT, T_WASTELAND}, {TOP, T_GRASS}, {ROAD, T_ROAD}};
    for (const auto& s : SET) {
        const TileAt t = tile_at(g, s.at.x, s.at.y);
        Tile* p = tile(g, t);
        ASSERT_NE(p, nullptr) << s.at.x << "," << s.at.y;
        p->terrain = (uint8_t)s.kind;
        p->scrap = s.kind == T_SCRAP ? 40 : 0;
        p->walkable = 1;
        set_fog(g, t, FOG_VISIBLE);
    }
}

struct Step {
    const char* name;
    void (*change)(Game*);
};

void right_5(Game* g) { g->cam.x += 5.0f; }
void down_3(Game* g) { g->cam.y += 3.0f; }
void left_half(Game* g) { g->cam.x -= 0.5f; }
void up_7(Game* g) { g->cam.y -= 7.0f; }
void right_31(Game* g) { g->cam.x += 31.0f; }
void down_1(Game* g) { g->cam.y += 1.0f; }
void scrap_mined_out(Game* g) {
    const TileAt t = tile_at(g, MIDDLE.x, MIDDLE.y);
    map_deplete_scrap(&g->map, t.tx, t.ty, 255);
    ASSERT_EQ(tile(g, t)->terrain, T_RUBBLE);
}
void scar_last_column(Game* g) {
    const TileAt t = tile_at(g, RIGHT.x, RIGHT.y);
    map_scar_rubble(&g->map, t.tx, t.ty);
    ASSERT_EQ(tile(g, t)->terrain, T_RUBBLE);
}
void scrap_fleck_first_column(Game* g) {
    const TileAt t = tile_at(g, LEFT.x, LEFT.y);
    map_scar_scrap_fleck(&g->map, t.tx, t.ty, 30);
    ASSERT_EQ(tile(g, t)->terrain, T_SCRAP);
}
void scar_under_the_bar(Game* g) {
    const TileAt t = tile_at(g, TOP.x, TOP.y);
    map_scar_rubble(&g->map, t.tx, t.ty);
    ASSERT_EQ(tile(g, t)->terrain, T_RUBBLE);
}
void fog_seen(Game* g) { set_fog(g, tile_at(g, MIDDLE.x, MIDDLE.y), FOG_SEEN); }
void fog_visible_again(Game* g) { set_fog(g, tile_at(g, MIDDLE.x, MIDDLE.y), FOG_VISIBLE); }
void road_faded(Game* g) { SDL_SetTextureAlphaMod(g->spr.terrain[T_ROAD], 150); }
void road_tinted(Game* g) {
    SDL_SetTextureAlphaMod(g->spr.terrain[T_ROAD], 255);
    SDL_SetTextureColorMod(g->spr.terrain[T_ROAD], 255, 200, 255);
}
// Multiplied onto the cleared black, the tile goes black.
void road_multiplied(Game* g) { SDL_SetTextureBlendMode(g->spr.terrain[T_ROAD], SDL_BLENDMODE_MOD); }
void road_plain(Game* g) {
    SDL_SetTextureBlendMode(g->spr.terrain[T_ROAD], SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(g->spr.terrain[T_ROAD], 255, 255, 255);
}

// The tiles first, while the view is the one they were prepared at.
void swap_road_and_grass(Game* g) { std::swap(g->spr.terrain[T_ROAD], g->spr.terrain[T_GRASS]); }
void no_blending(Game* g) { SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_NONE); }
void blending(Game* g) { SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_BLEND); }

const Step STEPS[] = {
    {"scrap mined out", scrap_mined_out},
    {"scar on the last column", scar_last_column},
    {"scrap fleck on the first column", scrap_fleck_first_column},
    {"scar under the top bar", scar_under_the_bar},
    {"fog seen", fog_seen},
    {"fog visible again", fog_visible_again},
    {"road faded", road_faded},
    {"road tinted", road_tinted},
    {"road multiplied", road_multiplied},
    {"road plain again", road_plain},
    {"road and grass textures swapped", swap_road_and_grass},
    {"road and grass textures back", swap_road_and_grass},
    {"renderer not blending", no_blending},
    {"renderer blending again", blending},
    {"camera 5 right", right_5},
    {"camera 3 down", down_3},
    {"camera half a pixel left", left_half},
    {"camera 7 up", up_7},
    {"camera 31 right", right_31},
    {"camera 1 down", down_1},
};

// Before each step the ground has been drawn and kept at the view it changes;
// after it, three frames running (drawn afresh, kept, drawn from what was
// kept) are the frame drawn with nothing kept, and differ from the one before.
TEST(KeptGround, EveryChangeUnderTheGroundIsDrawn) {
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), SCENE_BASE);
    SceneCanvas c;
    ASSERT_TRUE(c.open(g.get())) << SDL_GetError();
    ASSERT_NE(g->map.fog, nullptr);
    prepare(g.get());
    std::vector<uint8_t> before;
    for (int k = 0; k < 3; k++) before = frame(g.get());
    for (const Step& s : STEPS) {
        s.change(g.get());
        std::vector<uint8_t> got[3];
        for (auto& f : got) f = frame(g.get());
        render_cache_free(&g->spr);
        const std::vector<uint8_t> want = frame(g.get());
        EXPECT_TRUE(want != before) << s.name << ": the change does not show";
        for (int k = 0; k < 3; k++) EXPECT_TRUE(got[k] == want) << s.name << ": frame " << k << " after it";
        // The ground kept again at this view before the next step.
        for (int k = 0; k < 2; k++) EXPECT_TRUE(frame(g.get()) == want) << s.name << ": kept again, frame " << k;
        before = want;
    }
    c.close(g.get());
}

}  // namespace
