// Solid colours blended onto rows of 32-bit pixels with the very arithmetic of
// SDL's software renderer filling in SDL_BLENDMODE_BLEND, so that the frame's
// shape layers can be blended on worker threads without any SDL call:
//   channel = dst * (255 - a) / 255 + src * a / 255   (each division truncating)
//   alpha   = dst * (255 - a) / 255 + a
// and bits of the pixel that belong to no channel become 0.
#pragma once

#include <SDL.h>

#include <cstdint>

// Where a pixel format keeps its bytes; only 32-bit formats of whole 8-bit channels.
struct SpanFormat {
    int shift[4];   // bit offset of red, green, blue and alpha (alpha: -1 when absent)
    uint32_t keep;  // the bits of all its channels
};

// One colour ready for the row loops.
struct SpanColour {
    uint32_t add;   // the premultiplied colour and the alpha, laid out as a pixel
    uint32_t inva;  // 255 - alpha
    uint32_t keep;
    uint8_t add4[16], keep4[16];  // add and keep of four pixels, byte by byte in memory order
};

// False for a format the blender does not know: those are drawn by SDL.
bool span_format(const SDL_PixelFormat* f, SpanFormat* out);
SpanColour span_colour(const SpanFormat& f, SDL_Color c);
// Blends c onto px[0 .. n).
void span_blend(uint32_t* px, int n, const SpanColour& c);
