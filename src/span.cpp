// The exact pixel writers: solid colours blended onto a locked 32-bit surface
// with the arithmetic of SDL's software renderer in SDL_BLENDMODE_BLEND, byte
// for byte: filled spans (span_blend), points (span_points), rectangle
// borders (span_outline) and lines (span_line), and the format table they
// write for (span_format, span_colour).
//
// What callers may rely on: every writer leaves exactly the bytes SDL's own
// call would leave, or declines (returns false, writing nothing) where it
// does not know SDL's pixels. span_blend writes exactly px[0, n); the others
// clip to the w x h surface and never write outside it. They make no SDL
// call and touch only the pixels given, so worker threads may run them on
// bands of rows of their own. The inner loops (span_row, span_pixel) live
// in render_internal.h so the frame layers' loops inline them too.
#include "render_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool span_format(const SDL_PixelFormat* f, SpanFormat* out) {
    if (!f) return false;
    switch (f->format) {
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_RGBA8888:
        case SDL_PIXELFORMAT_RGBX8888:
        case SDL_PIXELFORMAT_BGRA8888:
        case SDL_PIXELFORMAT_BGRX8888: break;
        default: return false;
    }
    *out = SpanFormat{{f->Rshift, f->Gshift, f->Bshift, f->Amask ? (int)f->Ashift : -1},
                      f->Rmask | f->Gmask | f->Bmask | f->Amask};
    return true;
}

SpanColour span_colour(const SpanFormat& f, SDL_Color c) { return span_colour_inline(f, c); }


void span_blend(uint32_t* px, int n, const SpanColour& c) { span_row(px, n, c); }

// SDL_RenderDrawPoints: each point on the surface blended, in order, like a
// fill of its one pixel; points off it are cut.
bool span_points(uint8_t* px, int pitch, int w, int h, const SDL_Point* pts, int n, const SpanColour& c) {
    const int M = 1 << 23;
    for (int i = 0; i < n; i++)
        if (std::abs(pts[i].x) >= M || std::abs(pts[i].y) >= M) return false;
    for (int i = 0; i < n; i++) {
        const SDL_Point q = pts[i];
        if (q.x < 0 || q.x >= w || q.y < 0 || q.y >= h) continue;
        uint32_t* p = (uint32_t*)(px + (size_t)q.y * (size_t)pitch) + q.x;
        *p = span_pixel(*p, c);
    }
    return true;
}

// SDL_RenderDrawRect of a rectangle at least 2 x 2: its border, each pixel
// blended once, cut by the surface's edges. Smaller ones SDL draws otherwise.
bool span_outline(uint8_t* px, int pitch, int w, int h, int x, int y, int rw, int rh, const SpanColour& c) {
    const int M = 1 << 22;
    if (rw < 2 || rh < 2 || std::abs(x) >= M || std::abs(y) >= M || rw >= M || rh >= M) return false;
    const int x1 = x + rw - 1, y1 = y + rh - 1;
    const int a = std::max(x, 0), b = std::min(x1, w - 1);
    for (int row : {y, y1})
        if (row >= 0 && row < h && a <= b) span_row((uint32_t*)(px + (size_t)row * (size_t)pitch) + a, b - a + 1, c);
    for (int yy = std::max(y + 1, 0); yy <= std::min(y1 - 1, h - 1); yy++) {
        uint32_t* p = (uint32_t*)(px + (size_t)yy * (size_t)pitch);
        for (int col : {x, x1})
            if (col >= 0 && col < w) p[col] = span_pixel(p[col], c);
    }
    return true;
}

// The pixels of SDL_RenderDrawLine, which are Bresenham's from the first end
// to the last, both drawn (none for a line of one point); a horizontal or
// vertical line is its rectangle, cut by the surface's edges. Any other line
// is known only when it lies wholly on the surface, and coordinates only
// where float keeps them exact.
bool span_line(uint8_t* px, int pitch, int w, int h, int x0, int y0, int x1, int y1, const SpanColour& c) {
    const int M = 1 << 23;
    if (std::abs(x0) >= M || std::abs(y0) >= M || std::abs(x1) >= M || std::abs(y1) >= M || w < 1 || h < 1)
        return false;
    const auto at = [&](int x, int y) { return (uint32_t*)(px + (size_t)y * (size_t)pitch) + x; };
    if (x0 == x1 && y0 == y1) return true;  // SDL draws no pixel
    if (y0 == y1) {
        const int a = std::max(std::min(x0, x1), 0), b = std::min(std::max(x0, x1), w - 1);
        if (y0 >= 0 && y0 < h && a <= b) span_row(at(a, y0), b - a + 1, c);
        return true;
    }
    if (x0 == x1) {
        const int a = std::max(std::min(y0, y1), 0), b = std::min(std::max(y0, y1), h - 1);
        if (x0 >= 0 && x0 < w)
            for (int y = a; y <= b; y++) *at(x0, y) = span_pixel(*at(x0, y), c);
        return true;
    }
    if (x0 < 0 || x0 >= w || x1 < 0 || x1 >= w || y0 < 0 || y0 >= h || y1 < 0 || y1 >= h) return false;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int n, d, dinc1, dinc2, xinc1, yinc1;
    if (dx >= dy) {
        n = dx + 1, d = 2 * dy - dx, dinc1 = 2 * dy, dinc2 = 2 * (dy - dx), xinc1 = sx, yinc1 = 0;
    } else {
        n = dy + 1, d = 2 * dx - dy, dinc1 = 2 * dx, dinc2 = 2 * (dx - dy), xinc1 = 0, yinc1 = sy;
    }
    int x = x0, y = y0;
    for (int i = 0; i < n; i++) {
        uint32_t* p = at(x, y);
        *p = span_pixel(*p, c);
        if (d < 0) {
            d += dinc1, x += xinc1, y += yinc1;
        } else {
            d += dinc2, x += sx, y += sy;
        }
    }
    return true;
}
