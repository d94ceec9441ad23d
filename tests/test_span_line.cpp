// Blended lines, points and rectangle outlines written by span_line,
// span_points and span_outline against SDL_RenderDrawLine,
// SDL_RenderDrawPoints and SDL_RenderDrawRect in SDL_BLENDMODE_BLEND: every
// direction and length the frame draws, lines along and across the surface's
// edges and far beyond them, points on and off it, each format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "brax.h"

namespace {

const Uint32 FORMATS[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888,   SDL_PIXELFORMAT_ABGR8888,
                          SDL_PIXELFORMAT_BGR888,   SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGBX8888,
                          SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_BGRX8888};

const int W = 97, H = 83;

// Two surfaces of one format and the same noise: SDL draws on one, span_line on the other.
struct Pair {
    SDL_Surface* sdl = nullptr;
    SDL_Surface* ours = nullptr;
    SDL_Renderer* r = nullptr;
    SpanFormat f{};
    explicit Pair(Uint32 format) {
        sdl = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, format);
        ours = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, format);
        if (sdl) r = SDL_CreateSoftwareRenderer(sdl);
        if (r) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        uint32_t v = 777u;
        if (sdl && ours)
            for (int i = 0; i < sdl->pitch * H; i++) {
                v = v * 1103515245u + 12345u;
                ((uint8_t*)sdl->pixels)[i] = ((uint8_t*)ours->pixels)[i] = (uint8_t)(v >> 16);
            }
        if (sdl) span_format(sdl->format, &f);
    }
    ~Pair() {
        if (r) SDL_DestroyRenderer(r);
        if (sdl) SDL_FreeSurface(sdl);
        if (ours) SDL_FreeSurface(ours);
    }
    // Draws the line both ways; false when span_line leaves it to SDL.
    bool line(int x0, int y0, int x1, int y1, SDL_Color c) {
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        SDL_RenderDrawLine(r, x0, y0, x1, y1);
        SDL_RenderFlush(r);
        if (span_line((uint8_t*)ours->pixels, ours->pitch, W, H, x0, y0, x1, y1, span_colour(f, c))) return true;
        memcpy(ours->pixels, sdl->pixels, (size_t)sdl->pitch * H);  // as SDL drew it
        return false;
    }
    bool same() const { return memcmp(sdl->pixels, ours->pixels, (size_t)sdl->pitch * H) == 0; }
};

const SDL_Color COLOURS[] = {{205, 200, 180, 240}, {250, 245, 210, 255}, {255, 250, 220, 220}, {0, 0, 0, 22},
                             {25, 22, 18, 255},    {155, 125, 65, 230},  {1, 254, 77, 1},     {90, 160, 70, 0}};

// Every end point within 36 pixels of a start, from starts in the middle and
// by each edge and corner (ends off the surface among them).
TEST(SpanLine, EqualsSdlBlendedLinesEveryWay) {
    const SDL_Point STARTS[] = {{48, 41}, {0, 0}, {W - 1, H - 1}, {0, 40}, {50, H - 1}, {W - 1, 3}, {20, 0}};
    for (Uint32 format : FORMATS) {
        Pair p(format);
        ASSERT_TRUE(p.r) << SDL_GetPixelFormatName(format) << ": " << SDL_GetError();
        int k = 0;
        for (const SDL_Point& s : STARTS)
            for (int dy = -36; dy <= 36; dy++)
                for (int dx = -36; dx <= 36; dx++, k++) {
                    const SDL_Color c = COLOURS[(size_t)k % (sizeof COLOURS / sizeof COLOURS[0])];
                    const bool inside = s.x + dx >= 0 && s.x + dx < W && s.y + dy >= 0 && s.y + dy < H;
                    const bool ours = p.line(s.x, s.y, s.x + dx, s.y + dy, c);
                    EXPECT_TRUE(ours || !inside) << "left to SDL: (" << s.x << "," << s.y << ") to (" << s.x + dx
                                                 << "," << s.y + dy << ")";
                    ASSERT_TRUE(p.same()) << SDL_GetPixelFormatName(format) << " line (" << s.x << "," << s.y
                                          << ") to (" << s.x + dx << "," << s.y + dy << ") alpha " << (int)c.a;
                }
    }
}

// Horizontal and vertical lines are cut by the edges as SDL cuts them, from
// just past an edge to far out; slanted lines off the surface and
// coordinates float cannot hold are left to SDL.
TEST(SpanLine, StraightLinesOverTheEdgesAreCutAsSdlCutsThem) {
    const int FAR = 1 << 22;
    const int XS[] = {-FAR, -200, -1, 0, 1, 48, W - 2, W - 1, W, W + 5, FAR};
    const int YS[] = {-FAR, -50, -1, 0, 1, 41, H - 2, H - 1, H, H + 9, FAR};
    Pair p(SDL_PIXELFORMAT_RGB888);
    ASSERT_TRUE(p.r) << SDL_GetError();
    int k = 0;
    for (int a : XS)
        for (int b : XS)
            for (int y : YS) {
                const SDL_Color c = COLOURS[(size_t)k++ % 8];
                EXPECT_TRUE(p.line(a, y, b, y, c)) << "horizontal " << a << ".." << b << " at " << y;
                ASSERT_TRUE(p.same()) << "horizontal " << a << ".." << b << " at " << y;
                EXPECT_TRUE(p.line(y, a, y, b, c)) << "vertical " << a << ".." << b << " at " << y;
                ASSERT_TRUE(p.same()) << "vertical " << a << ".." << b << " at " << y;
            }
    struct Line {
        int x0, y0, x1, y1;
    };
    const Line LEFT[] = {{-3, 5, 10, 20}, {90, 80, 100, 90}, {5, -1, 6, 3}, {1, 1, W, H}, {1 << 23, 5, 1 << 23, 9}, {-(1 << 24), 0, 5, 0}};
    for (const Line& l : LEFT) {
        EXPECT_FALSE(p.line(l.x0, l.y0, l.x1, l.y1, COLOURS[0])) << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1;
        ASSERT_TRUE(p.same());
    }
}

// Points in every alpha and format, repeated points blended again, points
// just off each edge and far out; coordinates float cannot hold are left to SDL.
TEST(SpanPoints, EqualsSdlBlendedPoints) {
    std::vector<SDL_Point> pts;
    for (int y = -2; y < H + 2; y += 3)
        for (int x = -2; x < W + 2; x += 2) pts.push_back(SDL_Point{x, y});
    for (int k = 0; k < 40; k++) pts.push_back(SDL_Point{(k * 7) % W, (k * 5) % H});  // some twice
    for (SDL_Point far : {SDL_Point{-(1 << 22), 3}, SDL_Point{5, 1 << 22}, SDL_Point{W, H}}) pts.push_back(far);
    for (Uint32 format : FORMATS) {
        Pair p(format);
        ASSERT_TRUE(p.r) << SDL_GetPixelFormatName(format) << ": " << SDL_GetError();
        for (int a = 0; a < 256; a += 3) {
            const SDL_Color c = {(Uint8)(a * 7), (Uint8)(255 - a), (Uint8)(a / 2), (Uint8)a};
            const size_t from = (size_t)(a * 11) % 300, n = std::min(pts.size() - from, (size_t)(200 + a));
            SDL_SetRenderDrawColor(p.r, c.r, c.g, c.b, c.a);
            SDL_RenderDrawPoints(p.r, &pts[from], (int)n);
            SDL_RenderFlush(p.r);
            EXPECT_TRUE(span_points((uint8_t*)p.ours->pixels, p.ours->pitch, W, H, &pts[from], (int)n, span_colour(p.f, c)));
            ASSERT_TRUE(p.same()) << SDL_GetPixelFormatName(format) << " alpha " << a;
        }
    }
    Pair p(SDL_PIXELFORMAT_RGB888);
    const SDL_Point too_far[] = {{3, 3}, {1 << 23, 4}};
    EXPECT_FALSE(span_points((uint8_t*)p.ours->pixels, p.ours->pitch, W, H, too_far, 2, span_colour(p.f, COLOURS[0])));
    EXPECT_TRUE(p.same()) << "nothing drawn";
}

// Rectangle outlines of every small size at and across each edge and corner,
// and far larger than the surface; those under 2 x 2 are left to SDL.
TEST(SpanOutline, EqualsSdlBlendedRectangleOutlines) {
    const int AT[] = {-40, -5, -1, 0, 1, 30, W - 3, W - 1, W};
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGRA8888}) {
        Pair p(format);
        ASSERT_TRUE(p.r) << SDL_GetError();
        int k = 0;
        for (int x : AT)
            for (int y : AT)
                for (int rw : {-2, 0, 1, 2, 3, 7, 50, 300})
                    for (int rh : {-1, 0, 1, 2, 3, 6, 90, 1000}) {
                        const SDL_Color c = COLOURS[(size_t)k++ % 8];
                        SDL_SetRenderDrawColor(p.r, c.r, c.g, c.b, c.a);
                        const SDL_Rect rc = {x, y, rw, rh};
                        SDL_RenderDrawRect(p.r, &rc);
                        SDL_RenderFlush(p.r);
                        const bool ours = span_outline((uint8_t*)p.ours->pixels, p.ours->pitch, W, H, x, y, rw, rh,
                                                       span_colour(p.f, c));
                        EXPECT_EQ(ours, rw >= 2 && rh >= 2) << rw << " x " << rh;
                        if (!ours) memcpy(p.ours->pixels, p.sdl->pixels, (size_t)p.sdl->pitch * H);
                        ASSERT_TRUE(p.same()) << SDL_GetPixelFormatName(format) << " rectangle " << x << "," << y
                                              << " " << rw << " x " << rh;
                    }
    }
}

}  // namespace
