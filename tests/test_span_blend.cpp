// The span blender against SDL's own blended fills, and the frame's shape
// layers drawn by it against the same layers drawn by SDL.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render_scenes.h"

namespace {

const Uint32 KNOWN[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888,   SDL_PIXELFORMAT_ABGR8888,
                        SDL_PIXELFORMAT_BGR888,   SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGBX8888,
                        SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_BGRX8888};

const SDL_Color SOURCES[] = {{0, 0, 0, 0},       {255, 255, 255, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},
                             {0, 0, 255, 0},     {1, 128, 254, 0},   {55, 48, 28, 0},  {200, 17, 99, 0},
                             {127, 129, 255, 0}, {254, 1, 64, 0}};

// Destination pixels: every value in every byte (the unused byte of an X
// format and the alpha byte too), some extremes, and an odd count so that
// the blender's four-pixel steps leave a remainder.
std::vector<Uint32> destinations() {
    std::vector<Uint32> d;
    for (Uint32 i = 0; i < 256; i++) d.push_back(i | ((255u - i) << 8) | (((i * 37u) & 255u) << 16) | (((i * 101u + 7u) & 255u) << 24));
    for (Uint32 v : {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0x000000FFu, 0x80808080u, 0x7F7F7F7Fu, 0x01FE01FEu})
        d.push_back(v);
    return d;
}

struct Strip {
    SDL_Surface* s = nullptr;
    SDL_Renderer* r = nullptr;
    explicit Strip(Uint32 format, int w) {
        s = SDL_CreateRGBSurfaceWithFormat(0, w, 1, 32, format);
        if (s) r = SDL_CreateSoftwareRenderer(s);
        if (r) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    }
    ~Strip() {
        if (r) SDL_DestroyRenderer(r);
        if (s) SDL_FreeSurface(s);
    }
    Uint32* px() const { return (Uint32*)s->pixels; }
};

// Every alpha, every source colour and every destination, for each format:
// a whole row through span_blend, and each pixel on its own (the
// remainder's path), give SDL's blended fill bit for bit.
TEST(SpanBlend, EqualsSdlBlendedFillForEveryAlphaAndFormat) {
    const std::vector<Uint32> dst = destinations();
    const int w = (int)dst.size();
    for (Uint32 format : KNOWN) {
        Strip sdl(format, w);
        ASSERT_TRUE(sdl.r) << SDL_GetPixelFormatName(format) << ": " << SDL_GetError();
        SpanFormat f{};
        ASSERT_TRUE(span_format(sdl.s->format, &f)) << SDL_GetPixelFormatName(format);
        std::vector<Uint32> row((size_t)w), single((size_t)w);
        int bad = 0;
        for (SDL_Color src : SOURCES) {
            for (int a = 0; a < 256 && bad < 5; a++) {
                src.a = (Uint8)a;
                memcpy(sdl.px(), dst.data(), dst.size() * 4);
                SDL_SetRenderDrawColor(sdl.r, src.r, src.g, src.b, src.a);
                const SDL_Rect all = {0, 0, w, 1};
                SDL_RenderFillRect(sdl.r, &all);
                SDL_RenderFlush(sdl.r);
                const SpanColour c = span_colour(f, src);
                row = dst;
                span_blend(row.data(), w, c);
                single = dst;
                for (int i = 0; i < w; i++) span_blend(&single[(size_t)i], 1, c);
                for (int i = 0; i < w && bad < 5; i++) {
                    const Uint32 want = sdl.px()[i];
                    if (row[(size_t)i] == want && single[(size_t)i] == want) continue;
                    bad++;
                    ADD_FAILURE() << SDL_GetPixelFormatName(format) << " colour " << (int)src.r << "," << (int)src.g
                                  << "," << (int)src.b << " alpha " << a << " on " << std::hex << dst[(size_t)i]
                                  << ": SDL " << want << ", row " << row[(size_t)i] << ", single "
                                  << single[(size_t)i];
                }
            }
        }
    }
}

TEST(SpanBlend, KnowsOnlyWholeByteThirtyTwoBitFormats) {
    for (Uint32 format : KNOWN) {
        SDL_PixelFormat* pf = SDL_AllocFormat(format);
        ASSERT_TRUE(pf);
        SpanFormat f{};
        EXPECT_TRUE(span_format(pf, &f)) << SDL_GetPixelFormatName(format);
        EXPECT_EQ(f.keep, pf->Rmask | pf->Gmask | pf->Bmask | pf->Amask) << SDL_GetPixelFormatName(format);
        SDL_FreeFormat(pf);
    }
    for (Uint32 format : {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_ARGB4444,
                          SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_ARGB2101010,
                          SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB332}) {
        SDL_PixelFormat* pf = SDL_AllocFormat(format);
        ASSERT_TRUE(pf) << SDL_GetPixelFormatName(format);
        SpanFormat f{};
        EXPECT_FALSE(span_format(pf, &f)) << SDL_GetPixelFormatName(format);
        SDL_FreeFormat(pf);
    }
    SpanFormat f{};
    EXPECT_FALSE(span_format(nullptr, &f));
}

// ---------------------------------------------------------------- layers in the frame

// The battle's frame, read back, with `spoil` applied to the renderer first.
std::vector<uint8_t> battle_frame(void (*spoil)(Game*, SDL_Texture**), void (*move)(Game*) = nullptr) {
    std::unique_ptr<Game> g(new Game);
    render_scene_setup(g.get(), SCENE_BATTLE);
    if (move) move(g.get());
    SceneCanvas c;
    std::vector<uint8_t> px;
    SDL_Texture* target = nullptr;
    if (c.open(g.get())) {
        if (spoil) spoil(g.get(), &target);
        px = c.frame(g.get());
    } else {
        ADD_FAILURE() << "no window: " << SDL_GetError();
    }
    if (target) SDL_DestroyTexture(target);
    c.close(g.get());
    return px;
}

void clip_to_window(Game* g, SDL_Texture**) {
    const SDL_Rect all = {0, 0, 1280, 720};
    SDL_RenderSetClipRect(g->ren, &all);
}
void draw_on_a_target(Game* g, SDL_Texture** t) {
    *t = SDL_CreateTexture(g->ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, 1280, 720);
    ASSERT_TRUE(*t) << SDL_GetError();
    ASSERT_EQ(SDL_SetRenderTarget(g->ren, *t), 0) << SDL_GetError();
}
void viewport_of_the_window(Game* g, SDL_Texture**) {
    const SDL_Rect all = {0, 0, 1280, 720};
    SDL_RenderSetViewport(g->ren, &all);
    SDL_RenderSetClipRect(g->ren, &all);
}

// Where the span blender may not draw (a clip rectangle, a render target),
// the shape layers fall back to SDL's fills, with the very same frame.
TEST(SpanLayers, FallbackToSdlGivesTheSameBattle) {
    const uint32_t want = frame_crc(battle_frame(nullptr));
    struct Case {
        const char* name;
        void (*spoil)(Game*, SDL_Texture**);
    };
    for (const Case& k : {Case{"clip rectangle", clip_to_window}, Case{"render target", draw_on_a_target},
                          Case{"viewport and clip", viewport_of_the_window}}) {
        const std::vector<uint8_t> px = battle_frame(k.spoil);
        EXPECT_EQ(frame_crc(px), want) << k.name;
    }
}

void blend_none(Game* g, SDL_Texture**) { SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_NONE); }
void blend_add(Game* g, SDL_Texture**) { SDL_SetRenderDrawBlendMode(g->ren, SDL_BLENDMODE_ADD); }
void blend_none_clipped(Game* g, SDL_Texture** t) {
    blend_none(g, t);
    clip_to_window(g, t);
}
void blend_add_clipped(Game* g, SDL_Texture** t) {
    blend_add(g, t);
    clip_to_window(g, t);
}

// Another draw blend mode on the renderer is SDL's to draw: the frame is the
// one SDL alone draws in that mode (made so by a clip rectangle).
TEST(SpanLayers, OtherBlendModesAreDrawnBySdl) {
    EXPECT_TRUE(battle_frame(blend_none) == battle_frame(blend_none_clipped)) << "none";
    EXPECT_TRUE(battle_frame(blend_add) == battle_frame(blend_add_clipped)) << "add";
}

// Particles straddling every edge of the window and far outside it: the
// blender's clipping gives what SDL's does.
void to_the_edges(Game* g) {
    const float xs[] = {-30.0f, -8.0f, -1.0f, 0.0f, 3.0f, 640.0f, 1276.0f, 1279.0f, 1281.0f, 1300.0f, -5.0e9f, 5.0e9f};
    const float ys[] = {-30.0f, -2.0f, 0.0f, 5.0f, 360.0f, 700.0f, 716.0f, 719.0f, 722.0f, 750.0f, -5.0e9f, 5.0e9f};
    int n = 0;
    for (int k = 0; k < 2; k++)
        for (float x : xs)
            for (float y : ys) {
                if (n >= MAX_PARTICLES) break;
                Particle& p = g->particles[n];
                p = Particle{};
                p.x = g->cam.x + x;
                p.y = g->cam.y + y + 15.0f * (float)k;
                p.life = 0.5f + 0.02f * (float)(n % 25);
                p.max_life = 1.0f;
                p.r = (uint8_t)(40 + 3 * n);
                p.g = (uint8_t)(200 - n);
                p.b = (uint8_t)(7 * n);
                p.kind = n % 4;
                n++;
            }
    g->particle_count = n;
}

TEST(SpanLayers, ShapesOverTheEdgesAreClippedAsSdlClipsThem) {
    const std::vector<uint8_t> ours = battle_frame(nullptr, to_the_edges);
    const std::vector<uint8_t> sdl = battle_frame(clip_to_window, to_the_edges);
    ASSERT_EQ(ours.size(), sdl.size());
    EXPECT_TRUE(ours == sdl);
}

// A layer heavy enough to be cut into bands: fire over the whole window,
// drawn on 1 to 7 threads, is SDL's own picture on every count.
void fire_everywhere(Game* g) {
    for (int i = 0; i < MAX_PARTICLES; i++) {
        Particle& p = g->particles[i];
        p = Particle{};
        p.x = g->cam.x + (float)((i * 37) % 1330) - 25.0f;
        p.y = g->cam.y + (float)((i * 53) % 770) - 25.0f;
        p.life = 0.3f + 0.7f * (float)(i % 97) / 96.0f;
        p.max_life = 1.0f;
        p.r = (uint8_t)(255 - i % 60);
        p.g = (uint8_t)(90 + i % 120);
        p.b = (uint8_t)(i % 50);
        p.kind = i % 7 == 0 ? PART_SMOKE : PART_FIRE;
    }
    g->particle_count = MAX_PARTICLES;
}

TEST(SpanLayers, HeavyLayerInBandsIsSdlsPictureOnAnyNumberOfThreads) {
    const std::vector<uint8_t> sdl = battle_frame(clip_to_window, fire_everywhere);
    for (int k : {1, 2, 3, 7}) {
        brax_set_worker_limit(k);
        EXPECT_TRUE(battle_frame(nullptr, fire_everywhere) == sdl) << k << " threads";
    }
    brax_set_worker_limit(0);
}

}  // namespace
