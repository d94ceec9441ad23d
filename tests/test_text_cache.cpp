// Kept text (render_text keeps one texture per font, colour and string):
// strings that share a long prefix, one string in each font, and one colour
// at two alphas each draw their own pixels, those of the text rendered
// afresh; and however many strings are drawn, the textures kept stay bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brax.h"

namespace {

// A software renderer over a small surface of noise, with the game's sprite set and fonts.
class KeptText : public ::testing::Test {
protected:
    SDL_Surface* surf = nullptr;
    SDL_Renderer* ren = nullptr;
    Sprites spr{};
    std::vector<uint8_t> noise;

    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        surf = SDL_CreateRGBSurfaceWithFormat(0, 420, 60, 32, SDL_PIXELFORMAT_ARGB8888);
        ren = surf ? SDL_CreateSoftwareRenderer(surf) : nullptr;
        ASSERT_TRUE(ren) << SDL_GetError();
        SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
        sprites_init(&spr, ren);
        if (!spr.font_small || !spr.font_med || !spr.font_big) GTEST_SKIP() << "fonts missing";
        noise.resize((size_t)surf->pitch * (size_t)surf->h);
        uint32_t v = 2024u;
        for (uint8_t& b : noise) {
            v = v * 1103515245u + 12345u;
            b = (uint8_t)(v >> 16);
        }
    }
    void TearDown() override {
        sprites_free(&spr);
        if (ren) SDL_DestroyRenderer(ren);
        if (surf) SDL_FreeSurface(surf);
        TTF_Quit();
    }
    std::vector<uint8_t> pixels() {
        SDL_RenderFlush(ren);
        const uint8_t* p = (const uint8_t*)surf->pixels;
        return std::vector<uint8_t>(p, p + noise.size());
    }
    // The surface after render_text of the string through the sprite set's cache.
    std::vector<uint8_t> kept(TTF_Font* f, const char* txt, SDL_Color c) {
        memcpy(surf->pixels, noise.data(), noise.size());
        render_text(&spr, ren, f, txt, 7, 5, c);
        return pixels();
    }
    // The same text rendered as render_text renders it afresh, with SDL_ttf and SDL alone.
    std::vector<uint8_t> fresh(TTF_Font* f, const char* txt, SDL_Color c) {
        memcpy(surf->pixels, noise.data(), noise.size());
        SDL_Surface* s = TTF_RenderText_Blended(f, txt, c);
        EXPECT_TRUE(s) << SDL_GetError();
        if (!s) return {};
        SDL_Texture* t = SDL_CreateTextureFromSurface(ren, s);
        EXPECT_TRUE(t) << SDL_GetError();
        const SDL_Rect dst = {7, 5, s->w, s->h};
        if (t) SDL_RenderCopy(ren, t, nullptr, &dst);
        std::vector<uint8_t> px = pixels();
        if (t) SDL_DestroyTexture(t);
        SDL_FreeSurface(s);
        return px;
    }
};

struct Draw {
    int font;  // 0 small, 1 med, 2 big
    const char* txt;
    SDL_Color c;
};

// Each sequence draws texts one after another, each of them twice running so
// that the second comes from what the first kept; every draw must be that
// text's own picture, and differ from the one before it.
TEST_F(KeptText, EachFontColourAndStringDrawsItsOwnPixels) {
    const SDL_Color gold = {230, 190, 70, 255}, faded = {230, 190, 70, 128}, gold2 = {230, 190, 71, 255},
                    white = {230, 230, 230, 255};
    struct Sequence {
        const char* name;
        std::vector<Draw> draws;
    };
    const Sequence SEQUENCES[] = {
        {"long shared prefix",
         {{0, "Structure lost: Refinery", white}, {0, "Structure lost: Barracks", white},
          {0, "Structure lost: Refinery", white}, {0, "Structure lost: Refiner", white},
          {0, "Structure lost: Refinery!", white}}},
        {"one string a prefix of the next", {{0, "Scrap 1", gold}, {0, "Scrap 10", gold}, {0, "Scrap 100", gold},
                                              {0, "Scrap 10", gold}, {0, "Scrap 1", gold}}},
        {"one string in each font", {{0, "Pwr 3/4", white}, {1, "Pwr 3/4", white}, {2, "Pwr 3/4", white},
                                     {0, "Pwr 3/4", white}, {2, "Pwr 3/4", white}}},
        {"one colour at two alphas", {{0, "350 scrap", gold}, {0, "350 scrap", faded}, {0, "350 scrap", gold}}},
        {"colours one apart", {{1, "VICTORY", gold}, {1, "VICTORY", gold2}, {1, "VICTORY", gold}}},
    };
    TTF_Font* fonts[3] = {spr.font_small, spr.font_med, spr.font_big};
    for (const Sequence& s : SEQUENCES) {
        std::vector<uint8_t> last;
        for (size_t i = 0; i < s.draws.size(); i++) {
            const Draw& d = s.draws[i];
            const std::vector<uint8_t> want = fresh(fonts[d.font], d.txt, d.c);
            for (int again = 0; again < 2; again++)
                ASSERT_TRUE(kept(fonts[d.font], d.txt, d.c) == want)
                    << s.name << ": draw " << i << " \"" << d.txt << "\" font " << d.font << " alpha " << (int)d.c.a
                    << (again ? ", drawn again" : "");
            EXPECT_TRUE(want != last) << s.name << ": draw " << i << " looks like the one before it";
            last = want;
        }
    }
}

// SDL's own count of the memory blocks it holds, which every kept text adds to.
int sdl_blocks() { return SDL_GetNumAllocations(); }

TEST_F(KeptText, KeptTexturesStayBounded) {
    const SDL_Color c = {200, 200, 200, 255};
    // The first texts kept; the font caches the glyphs of these few characters once.
    render_text(&spr, ren, spr.font_small, "Line 0123456789", 0, 0, c);
    render_text(&spr, ren, spr.font_small, "Line 999999", 3, 20, c);  // drawn on every round below
    const int base = sdl_blocks();
    int per_text = 0, most = 0, not_kept = 0, hot_again = 0;
    for (int k = 0; k < 3000; k++) {
        char txt[32];
        snprintf(txt, sizeof txt, "Line %d", k);
        const int was = sdl_blocks();
        render_text(&spr, ren, spr.font_small, txt, 3, 3, c);
        // Past the bound too, each new text is kept: the count grows, or drops where older ones went.
        not_kept += sdl_blocks() == was;
        // One drawn all along stays kept: drawing it makes nothing.
        const int now = sdl_blocks();
        render_text(&spr, ren, spr.font_small, "Line 999999", 3, 20, c);
        hot_again += sdl_blocks() != now;
        // The first hundred are all kept, well below the bound: what one holds.
        if (k == 99) per_text = (sdl_blocks() - base) / 100;
        most = std::max(most, sdl_blocks() - base);
    }
    ASSERT_GE(per_text, 1) << "SDL does not count its blocks, or text is not kept";
    // 256 kept at most, the first two among them.
    EXPECT_LE(most, 254 * per_text) << per_text << " blocks a text";
    EXPECT_GE(most, 200 * per_text) << "texts are kept up to the bound";
    EXPECT_EQ(not_kept, 0) << "new texts not kept once the bound was reached";
    EXPECT_EQ(hot_again, 0) << "a text drawn on every round was made again";
}

}  // namespace
