// What the renderer's own files share among themselves and nobody else uses:
// the span writers' inner loops (inlined where they run, in hot loops of the
// frame layers too), the renderer trial's verdict as render_init takes it,
// and the kept-frame caches as the frame layers draw from them. The shared
// records and public prototypes stay in brax.h.
#pragma once

#include "brax.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// ---- span writers (span.cpp) ----
#if defined(__GNUC__)
#define SPAN_INLINE inline __attribute__((always_inline))
#else
#define SPAN_INLINE inline
#endif
// span_colour, where a colour is made for each shape or fill: a call to span.cpp
// there costs about as much as blending a short row.
inline SpanColour span_colour_inline(const SpanFormat& f, SDL_Color c) {
    const uint32_t a = c.a;
    uint32_t add = ((uint32_t)c.r * a / 255u) << f.shift[0] | ((uint32_t)c.g * a / 255u) << f.shift[1] |
                   ((uint32_t)c.b * a / 255u) << f.shift[2];
    if (f.shift[3] >= 0) add |= a << f.shift[3];
    SpanColour s{add, 255u - a, f.keep, {}, {}};
    const uint32_t add4[4] = {add, add, add, add}, keep4[4] = {f.keep, f.keep, f.keep, f.keep};
    memcpy(s.add4, add4, sizeof s.add4);
    memcpy(s.keep4, keep4, sizeof s.keep4);
    return s;
}

// One pixel, every byte at once, two to a 16-bit lane: d * inva never exceeds
// 255 * 255, where (x + 1 + (x >> 8)) >> 8 is exactly x / 255. A byte of the
// result plus its byte of `add` stays within 255, so no lane carries over.
SPAN_INLINE uint32_t span_pixel(uint32_t d, const SpanColour& c) {
    const uint32_t M = 0x00FF00FFu;
    uint32_t lo = (d & M) * c.inva, hi = ((d >> 8) & M) * c.inva;
    lo = ((lo + 0x00010001u + ((lo >> 8) & M)) >> 8) & M;
    hi = ((hi + 0x00010001u + ((hi >> 8) & M)) >> 8) & M;
    return ((lo | (hi << 8)) + c.add) & c.keep;
}

// Four pixels at a time as sixteen bytes in 16-bit arithmetic, byte by byte,
// which the compiler turns into vector instructions (the division by 255 into
// a multiplication by its reciprocal, exact for 16-bit numbers).
SPAN_INLINE void span_row(uint32_t* px, int n, const SpanColour& c) {
    uint8_t add[16], keep[16];
    memcpy(add, c.add4, sizeof add);
    memcpy(keep, c.keep4, sizeof keep);
    if (c.inva == 0) {  // opaque: every pixel becomes the colour
        std::fill_n(px, n, c.add & c.keep);
        return;
    }
    const uint16_t inva = (uint16_t)c.inva;
    uint8_t* p = (uint8_t*)px;
    int i = 0;
    for (; i + 4 <= n; i += 4, p += 16) {
        for (int k = 0; k < 16; k++) {
            const uint16_t x = (uint16_t)(p[k] * inva);
            p[k] = (uint8_t)(((uint16_t)(x / 255u) + add[k]) & keep[k]);
        }
    }
    for (; i < n; i++) px[i] = span_pixel(px[i], c);
}

// ---- renderer trial (renderer_choice.cpp) ----
// The trial's verdict, asked for on the first call only: every later window
// of the run makes the same choice without starting another.
const RenderProbe& render_trial_verdict();
// One line on standard error for the first window of the run: the renderer
// taken and, for the software one, why.
void render_say_choice(SDL_Renderer* r, const char* named);

// ---- frame layers (render.cpp) ----
// Whether r is SDL's software renderer.
bool is_software(SDL_Renderer* r);

// ---- kept-frame caches (render_cache.cpp) ----
// The cache of the sprite set for renderer r, made on first use; nullptr when
// it belongs to another renderer.
RenderCache* render_cache(Sprites* s, SDL_Renderer* r);
// The terrain tiles kept as bytes for the window surface s (made afresh when
// the surface, its format or the textures changed): kept[k] is set for each
// tile that may be written straight. False when the renderer's queue could
// not be flushed: then nothing may be written straight.
bool render_cache_tiles(RenderCache* rc, SDL_Renderer* r, Sprites* spr, SDL_Surface* s,
                        const std::vector<uint8_t>* kept[T_COUNT]);
// A kept tile written straight into the surface, clipped to it.
void put_tile(SDL_Surface* s, const std::vector<uint8_t>& tile, int x, int y);
// The ground kept under `key` written back onto s; false when there is none
// or it cannot be written.
bool render_cache_ground_put(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, const std::vector<uint8_t>& key);
// The ground just drawn on s under `key`, kept when the same key came twice running.
void render_cache_ground_keep(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, std::vector<uint8_t>&& key);
// Whether turned and painted sprites may be drawn from kept images on r.
bool turns_kept(SDL_Renderer* r);
// SDL_RenderCopyEx(r, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE) for a
// unit sprite from a kept image; false when the caller must make that call.
bool copy_turned(RenderCache* rc, SDL_Renderer* r, SDL_Texture* tex, int type, int faction, const SDL_Rect& dst,
                 double angle);
// The copy SDL_RenderCopyEx (`turned`) or SDL_RenderCopy would make of a
// whole texture, written straight into the window surface `s`; false when
// the caller must make that call.
bool paint_copy(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, SDL_Texture* tex, const SDL_Rect& dst,
                double angle, bool turned);
