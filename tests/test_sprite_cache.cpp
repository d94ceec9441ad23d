// Unit sprites drawn from kept turned images give exactly the pixels of
// SDL's own turned copy, for every sprite, faction, heading and position the
// game can produce, on every surface format the window may have.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

#include "render_scenes.h"

namespace {

struct Surface {
    SDL_Surface* surf = nullptr;
    SDL_Renderer* ren = nullptr;
    Sprites spr{};
    std::vector<uint8_t> noise;

    bool open(Uint32 format, int w, int h) {
        surf = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
        ren = surf ? SDL_CreateSoftwareRenderer(surf) : nullptr;
        if (!ren) return false;
        SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
        sprites_init(&spr, ren);
        // A background of every colour and, where the format has it, alpha.
        noise.resize((size_t)surf->pitch * (size_t)h);
        uint32_t v = 12345u;
        for (uint8_t& b : noise) {
            v = v * 1103515245u + 12345u;
            b = (uint8_t)(v >> 16);
        }
        return true;
    }
    void close() {
        sprites_free(&spr);
        if (ren) SDL_DestroyRenderer(ren);
        if (surf) SDL_FreeSurface(surf);
    }
    void restore() { memcpy(surf->pixels, noise.data(), noise.size()); }
    std::vector<uint8_t> pixels() {
        SDL_RenderFlush(ren);
        const uint8_t* p = (const uint8_t*)surf->pixels;
        return std::vector<uint8_t>(p, p + (size_t)surf->pitch * (size_t)surf->h);
    }
};

// Degrees as the unit layer computes them from a heading.
double degrees(float heading) { return (double)(heading * 180.0f / 3.14159f); }

std::vector<double> angles() {
    std::vector<double> a;
    // Headings from atan2 over the whole circle, and its exact ends.
    for (int k = -360; k <= 360; k++) a.push_back(degrees((float)k * 3.14159265f / 360.0f));
    for (float h : {3.14159265f, -3.14159265f, 1.5707964f, -1.5707964f, 0.0f, -0.0f, 1e-7f, -1e-7f})
        a.push_back(degrees(h));
    // Right angles exactly (SDL turns those another way), their neighbours, and far beyond a turn.
    for (double d : {90.0, 180.0, 270.0, 360.0, 1080.0, -90.0, -180.0, -270.0, 450.0, 720.5, -1000.25, 1e6})
        for (double e : {d, std::nextafter(d, 0.0), std::nextafter(d, 1e9)}) a.push_back(e);
    return a;
}

struct Format {
    Uint32 format;
    const char* name;
};
const Format FORMATS[] = {
    {SDL_PIXELFORMAT_RGB888, "RGB888"},
    {SDL_PIXELFORMAT_ARGB8888, "ARGB8888"},
    {SDL_PIXELFORMAT_BGR888, "BGR888"},
    {SDL_PIXELFORMAT_RGB565, "RGB565"},
};

class TurnedSprites : public ::testing::TestWithParam<Format> {};

TEST_P(TurnedSprites, KeptImagesDrawWhatSDLDraws) {
    Surface s;
    ASSERT_TRUE(s.open(GetParam().format, 160, 120)) << SDL_GetError();
    const std::vector<double> A = angles();
    // Inside, and cut by each edge and corner of the surface.
    const SDL_Point AT[] = {{55, 35}, {-21, 40}, {60, -23}, {141, 44}, {48, 97}, {-30, -31}, {150, 111}, {400, 30}};
    static const int SIZE[UT_COUNT] = {41, 36, 40, 48, 46, 46, 40, 38, 50, 52, 42, 42, 42};
    long kept = 0, cases = 0;
    for (int t = 1; t < UT_COUNT; t++)
        for (int f = 1; f <= 3; f++)
            for (size_t k = 0; k < A.size(); k++) {
                SDL_Texture* tex = s.spr.unit[t][f];
                ASSERT_NE(tex, nullptr);
                // The first request draws afresh, the second makes the image, the third reuses it.
                for (int round = 0; round < 3; round++) {
                    const SDL_Point p = round < 2 ? AT[0] : AT[1 + (k + (size_t)t) % 7];
                    const SDL_Rect dst = {p.x, p.y, SIZE[t], SIZE[t]};
                    s.restore();
                    SDL_RenderCopyEx(s.ren, tex, nullptr, &dst, A[k], nullptr, SDL_FLIP_NONE);
                    const std::vector<uint8_t> want = s.pixels();
                    s.restore();
                    const bool from_kept = render_unit_sprite(&s.spr, s.ren, t, f, &dst, A[k]);
                    kept += from_kept;
                    cases++;
                    // Whole turns SDL draws as plain copies, and so does the game.
                    if (round > 0 && std::trunc(A[k] / 360.0) != A[k] / 360.0) {
                        EXPECT_TRUE(from_kept) << t << "/" << f << " at " << A[k] << " degrees";
                    }
                    ASSERT_TRUE(s.pixels() == want) << "type " << t << " faction " << f << " angle " << A[k]
                                                    << " at (" << p.x << "," << p.y << ") round " << round;
                }
            }
    EXPECT_GT(kept, cases / 2);
    s.close();
}

// A tinted or faded sprite, or another scale mode, is never drawn from an
// image kept of the plain one.
TEST_P(TurnedSprites, ModulatedSpritesAreTurnedAfresh) {
    Surface s;
    ASSERT_TRUE(s.open(GetParam().format, 160, 120)) << SDL_GetError();
    SDL_Texture* tex = s.spr.unit[UT_TANK][2];
    ASSERT_NE(tex, nullptr);
    const SDL_Rect dst = {50, 30, 48, 48};
    struct Mod {
        Uint8 a, r, g, b;
        SDL_BlendMode blend;
        SDL_ScaleMode scale;
    };
    const Mod MODS[] = {
        {160, 255, 255, 255, SDL_BLENDMODE_BLEND, SDL_ScaleModeNearest},
        {255, 200, 255, 255, SDL_BLENDMODE_BLEND, SDL_ScaleModeNearest},
        {255, 255, 255, 255, SDL_BLENDMODE_ADD, SDL_ScaleModeNearest},
        {255, 255, 255, 255, SDL_BLENDMODE_BLEND, SDL_ScaleModeLinear},
    };
    for (int warm = 0; warm < 3; warm++) render_unit_sprite(&s.spr, s.ren, UT_TANK, 2, &dst, 33.0);
    for (const Mod& m : MODS) {
        SDL_SetTextureAlphaMod(tex, m.a);
        SDL_SetTextureColorMod(tex, m.r, m.g, m.b);
        SDL_SetTextureBlendMode(tex, m.blend);
        SDL_SetTextureScaleMode(tex, m.scale);
        s.restore();
        SDL_RenderCopyEx(s.ren, tex, nullptr, &dst, 33.0, nullptr, SDL_FLIP_NONE);
        const std::vector<uint8_t> want = s.pixels();
        for (int round = 0; round < 3; round++) {
            s.restore();
            EXPECT_FALSE(render_unit_sprite(&s.spr, s.ren, UT_TANK, 2, &dst, 33.0));
            EXPECT_TRUE(s.pixels() == want) << "alpha " << (int)m.a << " red " << (int)m.r << " blend " << m.blend;
        }
        SDL_SetTextureAlphaMod(tex, 255);
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    }
    EXPECT_TRUE(render_unit_sprite(&s.spr, s.ren, UT_TANK, 2, &dst, 33.0)) << "the plain sprite is kept again";
    s.close();
}

// A renderer that scales, or draws through a viewport or a clip rectangle,
// draws every sprite as SDL's own turned copy; a scaled one turns it afresh
// (the kept images are those of an unscaled copy).
TEST(TurnedSpriteLimits, ScaledViewportOrClippedRendererTurnsAfresh) {
    Surface s;
    ASSERT_TRUE(s.open(SDL_PIXELFORMAT_RGB888, 160, 120)) << SDL_GetError();
    struct Case {
        const char* name;
        float sx, sy;
        SDL_Rect viewport, clip;
    };
    const Case CASES[] = {{"scaled up", 2.0f, 2.0f, {}, {}},         {"scaled down", 0.5f, 0.5f, {}, {}},
                          {"scaled by 1.5", 1.5f, 1.5f, {}, {}},     {"wider", 2.0f, 1.0f, {}, {}},
                          {"taller", 1.0f, 2.0f, {}, {}},            {"viewport", 1.0f, 1.0f, {9, 7, 120, 100}, {}},
                          {"clip", 1.0f, 1.0f, {}, {20, 15, 60, 50}}};
    const SDL_Rect dst = {41, 23, 48, 48};
    for (const Case& k : CASES) {
        for (int round = 0; round < 3; round++) {
            for (int pass = 0; pass < 2; pass++) {
                SDL_RenderSetScale(s.ren, k.sx, k.sy);
                SDL_RenderSetViewport(s.ren, k.viewport.w ? &k.viewport : nullptr);
                SDL_RenderSetClipRect(s.ren, k.clip.w ? &k.clip : nullptr);
                s.restore();
                bool kept = false;
                if (pass == 0)
                    SDL_RenderCopyEx(s.ren, s.spr.unit[UT_TANK][1], nullptr, &dst, 33.0, nullptr, SDL_FLIP_NONE);
                else
                    kept = render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, 33.0);
                static std::vector<uint8_t> want;
                if (pass == 0) {
                    want = s.pixels();
                } else {
                    if (k.sx != 1.0f || k.sy != 1.0f) {
                        EXPECT_FALSE(kept) << k.name << ", round " << round;
                    }
                    EXPECT_TRUE(s.pixels() == want) << k.name << ", round " << round;
                }
            }
        }
        SDL_RenderSetScale(s.ren, 1.0f, 1.0f);
        SDL_RenderSetViewport(s.ren, nullptr);
        SDL_RenderSetClipRect(s.ren, nullptr);
    }
    for (int round = 0; round < 2; round++) render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, 33.0);
    EXPECT_TRUE(render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, 33.0)) << "kept again when drawn plainly";
    s.close();
}

// Text drawn from kept textures is the text rendered afresh, for strings seen
// once, seen again, and seen again after many others have pushed them out.
TEST(TextCache, KeptTextDrawsAsFreshText) {
    if (TTF_Init() != 0) GTEST_SKIP() << SDL_GetError();
    Surface s;
    ASSERT_TRUE(s.open(SDL_PIXELFORMAT_RGB888, 160, 120)) << SDL_GetError();
    if (!s.spr.font_small) {
        s.close();
        TTF_Quit();
        GTEST_SKIP() << "no font";
    }
    const SDL_Color colours[] = {{255, 245, 200, 255}, {120, 120, 120, 255}, {230, 190, 70, 128}};
    const auto draw = [&](Sprites* spr, int k) {
        char txt[32];
        snprintf(txt, sizeof txt, "Scrap %d", k % 700);
        s.restore();
        render_text(spr, s.ren, s.spr.font_small, txt, 3 + k % 7, 5 + k % 11, colours[k % 3]);
        return s.pixels();
    };
    // Each string twice running, the last ones again soon after, the first ones long after.
    std::vector<int> order;
    for (int k = 0; k < 1000; k++) order.insert(order.end(), {k, k});
    for (int k = 900; k < 1000; k++) order.push_back(k);
    for (int k = 0; k < 100; k++) order.push_back(k);
    for (size_t i = 0; i < order.size(); i++) {
        const std::vector<uint8_t> kept = draw(&s.spr, order[i]);
        const std::vector<uint8_t> fresh = draw(nullptr, order[i]);
        ASSERT_TRUE(kept == fresh) << "string " << order[i] << ", draw " << i;
    }
    s.close();
    TTF_Quit();
}

// The heap in use, as a sanitizer's allocator or else the C library counts it.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
size_t heap_in_use() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
bool heap_counted() {
    const size_t before = heap_in_use();
    std::vector<std::vector<uint8_t>> blocks(256, std::vector<uint8_t>(16384, 1));
    return heap_in_use() >= before + 256 * 16384;
}

// SDL's own count of the memory blocks it holds, which every kept turned image adds to.
int sdl_blocks() { return SDL_GetNumAllocations(); }

// Headings a unit turns through: never a whole number of turns, never the same twice.
double heading_deg(int k) { return 0.37 + 0.173 * (double)k; }

// One unit turning through thousands of headings, each drawn twice (so that
// each is kept): the kept images stay bounded (512 at most), every new
// heading is still kept, and what is noted of headings asked for once stays
// bounded too.
TEST(TurnedSpriteBound, ManyHeadingsKeepBoundedImages) {
    Surface s;
    ASSERT_TRUE(s.open(SDL_PIXELFORMAT_RGB888, 160, 120)) << SDL_GetError();
    const SDL_Rect dst = {50, 30, 48, 48};
    // The first image made sets up the turning surfaces too.
    for (int i = 0; i < 2; i++) render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, 1.5);
    const int base = sdl_blocks();
    int per_image = 0, most = 0, not_kept = 0;
    for (int k = 0; k < 3000; k++) {
        const int was = sdl_blocks();
        EXPECT_FALSE(render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, heading_deg(k))) << "heading " << k;
        EXPECT_TRUE(render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, heading_deg(k))) << "heading " << k;
        not_kept += sdl_blocks() == was;
        if (k == 99) per_image = (sdl_blocks() - base) / 100;
        most = std::max(most, sdl_blocks() - base);
    }
    ASSERT_GE(per_image, 1) << "SDL does not count its blocks, or no image is kept";
    EXPECT_LE(most, 511 * per_image) << per_image << " blocks an image";
    EXPECT_GE(most, 400 * per_image) << "images are kept up to the bound";
    EXPECT_EQ(not_kept, 0) << "headings not kept once the bound was reached";
    // A unit that keeps turning asks for every heading once: what is noted of those stays bounded.
    if (heap_counted()) {
        for (int k = 0; k < 3000; k++) render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, heading_deg(k) + 0.05);
        const size_t noted = heap_in_use();
        size_t grew = 0;
        for (int k = 3000; k < 20000; k++) {
            render_unit_sprite(&s.spr, s.ren, UT_TANK, 1, &dst, heading_deg(k) + 0.05);
            const size_t now = heap_in_use();
            grew = std::max(grew, now - std::min(now, noted));
        }
        EXPECT_LE(grew, (size_t)256 << 10) << "bytes noted of headings asked for once";
    }
    s.close();
}

// The unit layer on the window surface keeps each heading of a sprite as the
// bytes SDL's copy leaves: one unit turning through thousands of headings
// keeps the heap within what 512 such images hold.
TEST(TurnedSpriteBound, ManyHeadingsKeepBoundedBytesOnTheWindow) {
    if (!heap_counted()) GTEST_SKIP() << "the allocator does not report the heap in use";
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), SCENE_BASE);
    SceneCanvas c;
    ASSERT_TRUE(c.open(g.get())) << SDL_GetError();
    g->unit_count = 0;
    const int i = unit_spawn(g.get(), UT_TANK, g->human, g->cam.x + 400.0f, g->cam.y + 300.0f);
    ASSERT_GE(i, 0);
    Unit& u = g->units[i];
    const auto draw = [&](int k) {
        u.heading = (float)k * 0.0031f + 0.01f;
        for (int n = 0; n < 2; n++) render_units(g.get());
    };
    srand(1);
    render_frame(g.get());
    draw(-1);
    const size_t base = heap_in_use();
    size_t per_image = 0, most = 0;
    for (int k = 0; k < 2000; k++) {
        draw(k);
        const size_t now = heap_in_use();
        if (k == 99) per_image = (now - std::min(now, base)) / 100;
        most = std::max(most, now - std::min(now, base));
    }
    ASSERT_GT(per_image, 1000u) << "no bytes are kept";
    // 512 images, the hash tables and the requests seen once besides.
    EXPECT_LE(most, 600 * per_image) << per_image << " bytes an image";
    // A unit that keeps turning asks for every heading once: what is noted of those stays bounded too.
    const auto once = [&](int k) {
        u.heading = (float)k * 0.0007f + 7.0f;
        render_units(g.get());
    };
    for (int k = 0; k < 3000; k++) once(k);
    const size_t noted = heap_in_use();
    size_t grew = 0;
    for (int k = 3000; k < 30000; k++) {
        once(k);
        const size_t now = heap_in_use();
        grew = std::max(grew, now - std::min(now, noted));
    }
    EXPECT_LE(grew, (size_t)256 << 10) << "bytes noted of headings asked for once";
    c.close(g.get());
}

INSTANTIATE_TEST_SUITE_P(Formats, TurnedSprites, ::testing::ValuesIn(FORMATS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
