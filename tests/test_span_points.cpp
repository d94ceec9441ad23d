// The point, line and outline writers at the surface's last row and column
// and one past them, on a surface with guard rows before and after it and
// guard bytes past each row (pitch wider than the row): what lies on the
// surface is drawn exactly as SDL draws it, and no guard byte changes, so a
// writer that goes one row or column too far fails here in any build.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brax.h"

namespace {

const int W = 37, H = 23;
const int GUARD_ROWS = 3, GUARD_BYTES = 12;
const int PITCH = W * 4 + GUARD_BYTES;

// A W x H surface inside a larger buffer of noise; SDL's software renderer
// draws on one copy, our writer on the other.
struct Guarded {
    std::vector<uint8_t> sdl, ours, before;
    SDL_Surface* s = nullptr;
    SDL_Renderer* r = nullptr;
    SpanFormat f{};

    explicit Guarded(Uint32 format) {
        const size_t bytes = (size_t)PITCH * (H + 2 * GUARD_ROWS);
        before.resize(bytes);
        uint32_t v = 4242u;
        for (uint8_t& b : before) {
            v = v * 1103515245u + 12345u;
            b = (uint8_t)(v >> 16);
        }
        sdl = ours = before;
        s = SDL_CreateRGBSurfaceWithFormatFrom(inner(sdl), W, H, 32, PITCH, format);
        if (s) r = SDL_CreateSoftwareRenderer(s);
        if (r) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        if (s) span_format(s->format, &f);
    }
    ~Guarded() {
        if (r) SDL_DestroyRenderer(r);
        if (s) SDL_FreeSurface(s);
    }
    static uint8_t* inner(std::vector<uint8_t>& b) { return b.data() + (size_t)PITCH * GUARD_ROWS; }
    uint8_t* ours_px() { return inner(ours); }
    void colour(SDL_Color c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a); }

    // Every byte outside the W x H pixels: the guard rows and each row's tail.
    bool guard_byte(size_t i) const {
        const size_t row = i / PITCH, col = i % PITCH;
        return row < (size_t)GUARD_ROWS || row >= (size_t)(GUARD_ROWS + H) || col >= (size_t)(W * 4);
    }
    // The first guard byte our writer changed, or -1.
    long changed_guard() const {
        for (size_t i = 0; i < ours.size(); i++)
            if (guard_byte(i) && ours[i] != before[i]) return (long)i;
        return -1;
    }
    bool same() const { return sdl == ours; }
};

const Uint32 FORMATS[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888,
                          SDL_PIXELFORMAT_BGRX8888};
const SDL_Color COLOURS[] = {{250, 245, 210, 255}, {0, 0, 0, 22}, {205, 200, 180, 240}, {1, 254, 77, 128}};

std::string where(long i) {
    if (i < 0) return "none";
    return "row " + std::to_string(i / PITCH - GUARD_ROWS) + ", byte " + std::to_string(i % PITCH);
}

// Points on the last row and column and one past them, on the first ones and
// one before them, each corner among them, and each point twice.
TEST(SpanPointsGuarded, EdgePointsAsSdlDrawsThemAndNothingPastThem) {
    const int XS[] = {-2, -1, 0, 1, W / 2, W - 2, W - 1, W, W + 1};
    const int YS[] = {-2, -1, 0, 1, H / 2, H - 2, H - 1, H, H + 1};
    std::vector<SDL_Point> pts;
    for (int y : YS)
        for (int x : XS) pts.push_back(SDL_Point{x, y});
    for (int k = 0, n = (int)pts.size(); k < n; k++) pts.push_back(pts[(size_t)k]);
    for (Uint32 format : FORMATS) {
        for (const SDL_Color& c : COLOURS) {
            Guarded g(format);
            ASSERT_TRUE(g.r) << SDL_GetPixelFormatName(format) << ": " << SDL_GetError();
            g.colour(c);
            SDL_RenderDrawPoints(g.r, pts.data(), (int)pts.size());
            SDL_RenderFlush(g.r);
            EXPECT_TRUE(span_points(g.ours_px(), PITCH, W, H, pts.data(), (int)pts.size(), span_colour(g.f, c)));
            EXPECT_EQ(g.changed_guard(), -1) << SDL_GetPixelFormatName(format) << ": guard written at "
                                             << where(g.changed_guard());
            EXPECT_TRUE(g.same()) << SDL_GetPixelFormatName(format) << " alpha " << (int)c.a;
        }
    }
}

// Each point alone, so that a point drawn where it should not be, or missing
// where it should be, is named.
TEST(SpanPointsGuarded, EachEdgePointAlone) {
    struct Case {
        int x, y;
        bool drawn;
    };
    const Case CASES[] = {
        {W - 1, H - 1, true}, {0, 0, true},      {W - 1, 0, true},  {0, H - 1, true},  {W / 2, H - 1, true},
        {W - 1, H / 2, true}, {W, H - 1, false}, {W - 1, H, false}, {W, H, false},     {-1, 0, false},
        {0, -1, false},       {-1, -1, false},   {-1, H - 1, false}, {W - 1, -1, false}, {W / 2, H, false},
        {W, H / 2, false},    {W / 2, -1, false}, {-1, H / 2, false}, {W + 1, H - 1, false}, {W - 1, H + 1, false},
    };
    const SDL_Color c = {250, 245, 210, 255};
    for (const Case& k : CASES) {
        Guarded g(SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(g.r) << SDL_GetError();
        const SDL_Point p = {k.x, k.y};
        g.colour(c);
        SDL_RenderDrawPoints(g.r, &p, 1);
        SDL_RenderFlush(g.r);
        EXPECT_TRUE(span_points(g.ours_px(), PITCH, W, H, &p, 1, span_colour(g.f, c)));
        EXPECT_EQ(g.changed_guard(), -1) << "(" << k.x << "," << k.y << "): guard written at "
                                         << where(g.changed_guard());
        EXPECT_TRUE(g.same()) << "(" << k.x << "," << k.y << ")";
        EXPECT_EQ(g.ours != g.before, k.drawn) << "(" << k.x << "," << k.y << ")";
    }
}

// Lines along the last row and column and one past them, and outlines whose
// sides lie on them, end on the surface's edges as SDL's do.
TEST(SpanLinesGuarded, EdgeLinesAndOutlinesAsSdlDrawsThemAndNothingPastThem) {
    struct Line {
        int x0, y0, x1, y1;
    };
    const Line LINES[] = {
        {0, H - 1, W - 1, H - 1}, {-5, H - 1, W + 5, H - 1}, {0, H, W - 1, H},         {W - 1, 0, W - 1, H - 1},
        {W - 1, -4, W - 1, H + 4}, {W, 0, W, H - 1},         {-1, 0, -1, H - 1},       {0, -1, W - 1, -1},
        {W - 1, H - 1, 0, 0},     {0, H - 1, W - 1, 0},      {W - 1, H - 1, W - 1, H}, {W - 1, H - 1, W, H - 1},
    };
    struct Rect {
        int x, y, w, h;
    };
    const Rect RECTS[] = {{0, 0, W, H},        {1, 1, W, H},         {-1, -1, W + 2, H + 2}, {W - 2, H - 2, 2, 2},
                          {W - 1, H - 1, 5, 5}, {W, H, 3, 3},         {-3, -3, 3, 3},         {-2, H - 1, W + 4, 4},
                          {W - 1, -2, 4, H + 4}, {5, 5, W - 5, H - 5}, {5, 5, W - 4, H - 4}};
    for (Uint32 format : FORMATS) {
        Guarded g(format);
        ASSERT_TRUE(g.r) << SDL_GetPixelFormatName(format) << ": " << SDL_GetError();
        int k = 0;
        for (const Line& l : LINES) {
            const SDL_Color c = COLOURS[(size_t)k++ % 4];
            g.colour(c);
            SDL_RenderDrawLine(g.r, l.x0, l.y0, l.x1, l.y1);
            SDL_RenderFlush(g.r);
            EXPECT_TRUE(span_line(g.ours_px(), PITCH, W, H, l.x0, l.y0, l.x1, l.y1, span_colour(g.f, c)));
            ASSERT_EQ(g.changed_guard(), -1) << "line (" << l.x0 << "," << l.y0 << ") to (" << l.x1 << "," << l.y1
                                             << "): guard written at " << where(g.changed_guard());
            ASSERT_TRUE(g.same()) << SDL_GetPixelFormatName(format) << " line (" << l.x0 << "," << l.y0 << ") to ("
                                  << l.x1 << "," << l.y1 << ")";
        }
        for (const Rect& rc : RECTS) {
            const SDL_Color c = COLOURS[(size_t)k++ % 4];
            g.colour(c);
            const SDL_Rect sr = {rc.x, rc.y, rc.w, rc.h};
            SDL_RenderDrawRect(g.r, &sr);
            SDL_RenderFlush(g.r);
            EXPECT_TRUE(span_outline(g.ours_px(), PITCH, W, H, rc.x, rc.y, rc.w, rc.h, span_colour(g.f, c)));
            ASSERT_EQ(g.changed_guard(), -1) << "outline " << rc.x << "," << rc.y << " " << rc.w << "x" << rc.h
                                             << ": guard written at " << where(g.changed_guard());
            ASSERT_TRUE(g.same()) << SDL_GetPixelFormatName(format) << " outline " << rc.x << "," << rc.y << " "
                                  << rc.w << "x" << rc.h;
        }
    }
}

}  // namespace
