// Pictures painted by the software renderer and read back pixel by pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "brax.h"

struct Rgb {
    int r, g, b;
};
inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline std::ostream& operator<<(std::ostream& o, Rgb c) {
    return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// A software renderer over a 1280 x 720 surface; read() takes the pixels back.
struct Canvas1280 {
    SDL_Surface* surf = nullptr;
    std::vector<uint8_t> px;

    // The renderer blends, as the game's does; null when either could not be made.
    SDL_Renderer* open() {
        surf = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ABGR8888);
        if (!surf) return nullptr;
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
        if (r) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        return r;
    }
    void close(SDL_Renderer* r) {
        if (r) SDL_DestroyRenderer(r);
        if (surf) SDL_FreeSurface(surf);
        surf = nullptr;
    }
    void read(SDL_Renderer* r) {
        px.assign((size_t)1280 * 720 * 4, 0);
        SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ABGR8888, px.data(), 1280 * 4);
    }
    // Clears to a colour, runs the painter on the game's renderer and reads the pixels back.
    void paint(Game* g, void (*layer)(Game*), Rgb bg) {
        SDL_SetRenderDrawColor(g->ren, (Uint8)bg.r, (Uint8)bg.g, (Uint8)bg.b, 255);
        SDL_RenderClear(g->ren);
        layer(g);
        read(g->ren);
    }
    // Black outside the picture.
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= 1280 || y >= 720) return Rgb{0, 0, 0};
        const uint8_t* p = &px[((size_t)y * 1280 + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
    // Pixels in a box whose brightest channel exceeds a level.
    int count_brighter(int x0, int y0, int x1, int y1, int level) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const Rgb c = at(x, y);
                if (std::max({c.r, c.g, c.b}) > level) n++;
            }
        return n;
    }
    // Pixels in a box whose every channel exceeds a level (light text, not coloured lines).
    int count_whiter(int x0, int y0, int x1, int y1, int level) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const Rgb c = at(x, y);
                if (std::min({c.r, c.g, c.b}) > level) n++;
            }
        return n;
    }
};
