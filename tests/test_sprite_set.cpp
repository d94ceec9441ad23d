// The sprite set on a software renderer (no window) and the fonts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "brax.h"

namespace {

// Checks the sprite record and its fonts through a software renderer that draws into memory. The
// SpriteSet fixture starts the font library, builds the surface and renderer and zeroes the
// record; tests then fill the record with sprites_init, inspect it and release it with
// sprites_free before TearDown destroys the renderer. Pixel checks copy a texture onto the
// surface, read it back and compare it with a buffer filled by the same paint function. Font tests
// that need DejaVu Sans are skipped where it is not installed.
bool file_exists(const char* p) {
    struct stat st;
    return stat(p, &st) == 0;
}

bool dejavu_installed() {
    return file_exists("/usr/share/fonts/TTF/DejaVuSans.ttf") ||
           file_exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// A software renderer drawing into a 64x64 RGBA surface; no display needed.
class SpriteSet : public ::testing::Test {
protected:
    SDL_Surface* target = nullptr;
    SDL_Renderer* ren = nullptr;
    // Zeroed in SetUp, so a test may pass it to sprites_free without having called sprites_init.
    Sprites sp;

    // A failed assertion here skips the test body, but TearDown still runs, hence its null checks.
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        // On a little-endian machine this packed format lies in memory as the bytes R, G, B, A,
        // the order readback returns.
        target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(target, nullptr) << SDL_GetError();
        ren = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(ren, nullptr) << SDL_GetError();
        std::memset(&sp, 0, sizeof sp);
    }
    void TearDown() override {
        // The renderer goes first because it draws into the surface.
        if (ren) SDL_DestroyRenderer(ren);
        if (target) SDL_FreeSurface(target);
        TTF_Quit();
    }

    // Copies a texture unblended to the top-left of the cleared target and
    // returns its w x h pixels as RGBA bytes.
    std::vector<uint8_t> readback(SDL_Texture* t, int w, int h) {
        // w and h must not exceed 64, the size of the target, or the row copies would read past
        // its pixels.
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 0);
        SDL_RenderClear(ren);
        // Without blending, the texture's colour and alpha arrive unchanged. The mode stays set on
        // the texture afterwards.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_Rect dst{0, 0, w, h};
        SDL_RenderCopy(ren, t, nullptr, &dst);
        // SDL may queue draw commands, so the surface is read only after a flush.
        SDL_RenderFlush(ren);
        std::vector<uint8_t> out((size_t)w * h * 4);
        // Rows are packed tightly on the way out: for w = 30, each gives 120 bytes, while the
        // source advances by the surface's own pitch.
        for (int y = 0; y < h; y++)
            std::memcpy(&out[(size_t)y * w * 4], (uint8_t*)target->pixels + (size_t)y * target->pitch,
                        (size_t)w * 4);
        return out;
    }
};

void expect_size(SDL_Texture* t, int w, int h, const char* what, int a, int b) {
    // A null texture ends only this helper; the calling test goes on to the next slot.
    ASSERT_NE(t, nullptr) << what << " " << a << "/" << b;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, w) << what << " " << a << "/" << b;
    EXPECT_EQ(th, h) << what << " " << a << "/" << b;
}

TEST_F(SpriteSet, InitCreatesEveryTextureAtItsSize) {
    // With garbage in the record, the null checks below pass only if sprites_init itself emptied
    // those slots.
    std::memset(&sp, 0xAB, sizeof sp);  // the record is cleared before filling
    EXPECT_EQ(sprites_init(&sp, ren), 1);
    int made = 0;
    for (int t = 0; t < T_COUNT; t++, made++) expect_size(sp.terrain[t], 32, 32, "terrain", t, 0);
    for (int t = 0; t < UT_COUNT; t++)
        for (int f = 0; f < 4; f++) {
            // Type 0 and faction 0 are unused indices, so their slots must be null and are not
            // counted.
            if (t == 0 || f == 0) {
                EXPECT_EQ(sp.unit[t][f], nullptr) << t << "/" << f;
                continue;
            }
            expect_size(sp.unit[t][f], 30, 30, "unit", t, f);
            made++;
        }
    for (int t = 0; t < BT_COUNT; t++)
        for (int f = 0; f < 4; f++) {
            if (t == 0 || f == 0) {
                EXPECT_EQ(sp.bld[t][f], nullptr) << t << "/" << f;
                continue;
            }
            // The footprint is in tiles of 32 pixels: 2 by 1 would give a 64 by 32 texture.
            const BldDef* d = bld_def((BuildingType)t);
            expect_size(sp.bld[t][f], d->w * 32, d->h * 32, "building", t, f);
            made++;
        }
    for (int k = 0; k < 4; k++, made++) expect_size(sp.bullet[k], 10, 10, "bullet", k, 0);
    // Counts slots visited, whether or not their checks passed, so it fails when a table grows or
    // shrinks.
    EXPECT_EQ(made, 71);
    sprites_free(&sp);
}

TEST_F(SpriteSet, TexturesHoldExactlyThePaintedPixels) {
    sprites_init(&sp, ren);
    // The painter is a plain function pointer, so the lambdas passed in capture nothing and cast
    // the two integers to the enums they need.
    auto check = [&](SDL_Texture* t, int w, int h, void (*paint)(Canvas*, int, int), int a, int b,
                     const char* what) {
        ASSERT_NE(t, nullptr);
        // Starts at zero, so pixels the painter leaves alone must be transparent black in the
        // texture too.
        std::vector<uint8_t> want((size_t)w * h * 4, 0);
        Canvas c{want.data(), w, h, w * 4};
        paint(&c, a, b);
        EXPECT_TRUE(readback(t, w, h) == want) << what << " " << a << "/" << b;
    };
    for (int t = 0; t < T_COUNT; t++)
        check(sp.terrain[t], 32, 32, [](Canvas* c, int a, int) { sprites_paint_terrain(c, (TerrainType)a); },
              t, 0, "terrain");
    for (int t = 1; t < UT_COUNT; t++)
        for (int f = 1; f <= 3; f++)
            check(sp.unit[t][f], 30, 30,
                  [](Canvas* c, int a, int b) { sprites_paint_unit(c, (UnitType)a, (Faction)b); }, t, f, "unit");
    for (int t = 1; t < BT_COUNT; t++)
        for (int f = 1; f <= 3; f++) {
            const BldDef* d = bld_def((BuildingType)t);
            check(sp.bld[t][f], d->w * 32, d->h * 32,
                  [](Canvas* c, int a, int b) { sprites_paint_bld(c, (BuildingType)a, (Faction)b); }, t, f,
                  "building");
        }
    for (int k = 0; k < 4; k++)
        check(sp.bullet[k], 10, 10, [](Canvas* c, int a, int) { sprites_paint_bullet(c, a); }, k, 0, "bullet");
    sprites_free(&sp);
}

TEST_F(SpriteSet, FontsAreOpened) {
    if (!dejavu_installed()) GTEST_SKIP() << "DejaVu Sans is not installed";
    sprites_init(&sp, ren);
    EXPECT_NE(sp.font_small, nullptr);
    EXPECT_NE(sp.font_med, nullptr);
    EXPECT_NE(sp.font_big, nullptr);
    // The expectations above do not stop the test, so null fonts are kept away from
    // TTF_FontHeight.
    if (sp.font_small && sp.font_big) {
        EXPECT_LT(TTF_FontHeight(sp.font_small), TTF_FontHeight(sp.font_big));
    }
    sprites_free(&sp);
}

TEST_F(SpriteSet, NoRendererLeavesTextureSlotsEmpty) {
    EXPECT_EQ(sprites_init(&sp, nullptr), 1);
    for (int t = 0; t < T_COUNT; t++) EXPECT_EQ(sp.terrain[t], nullptr);
    for (int t = 0; t < UT_COUNT; t++)
        for (int f = 0; f < 4; f++) EXPECT_EQ(sp.unit[t][f], nullptr);
    for (int t = 0; t < BT_COUNT; t++)
        for (int f = 0; f < 4; f++) EXPECT_EQ(sp.bld[t][f], nullptr);
    for (int k = 0; k < 4; k++) EXPECT_EQ(sp.bullet[k], nullptr);
    sprites_free(&sp);
}

TEST_F(SpriteSet, FreeOfAnEmptyRecordDoesNothing) {
    sprites_free(&sp);
    sprites_free(nullptr);
    Sprites zero;
    std::memset(&zero, 0, sizeof zero);
    // Both records were cleared with memset, so padding bytes match as well and memcmp is a fair
    // comparison.
    EXPECT_EQ(std::memcmp(&sp, &zero, sizeof sp), 0) << "the record stays empty";
}

class SpriteFonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << SDL_GetError(); }
    void TearDown() override { TTF_Quit(); }
};

TEST_F(SpriteFonts, FixedPathFallsBackToTheDebianLocation) {
    if (!dejavu_installed()) GTEST_SKIP() << "DejaVu Sans is not installed";
    // Both paths must open a font, although the skip check asks for only one of the files to
    // exist.
    const char* paths[] = {"/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const char* p : paths) {
        TTF_Font* f = sprites_open_font(p, 14);
        EXPECT_NE(f, nullptr) << p;
        if (f) TTF_CloseFont(f);
    }
}

TEST_F(SpriteFonts, BoldPathFallsBackToTheDebianLocation) {
    if (!file_exists("/usr/share/fonts/TTF/DejaVuSans-Bold.ttf") &&
        !file_exists("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"))
        GTEST_SKIP() << "DejaVu Sans Bold is not installed";
    TTF_Font* f = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans-Bold.ttf", 14);
    ASSERT_NE(f, nullptr);
    const char* style = TTF_FontFaceStyleName(f);
    ASSERT_NE(style, nullptr);
    // Proves that the bold face was opened, not the regular one.
    EXPECT_NE(std::strstr(style, "Bold"), nullptr) << style;
    TTF_CloseFont(f);
}

TEST_F(SpriteFonts, UnknownOrMissingPathsGiveNothing) {
    EXPECT_EQ(sprites_open_font(nullptr, 14), nullptr);
    // The file name is a real font's but the directory is not, so a match on the name alone would
    // fail here.
    EXPECT_EQ(sprites_open_font("/nonexistent/DejaVuSans.ttf", 14), nullptr);
    EXPECT_EQ(sprites_open_font("", 14), nullptr);
}

}  // namespace
