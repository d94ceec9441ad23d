// The kept-frame caches: what an earlier frame made that a later one uses
// again (rendered text, turned unit sprites, unit and building sprites and
// terrain tiles as the bytes SDL's copy leaves, and the whole ground), one
// RenderCache per sprite set, made on first use and dropped by
// render_cache_free.
//
// What callers may rely on: whatever is drawn from a cache is byte for byte
// what the renderer would have drawn afresh, in the same order with the
// renderer's own drawing; anything a cache cannot repeat exactly it leaves
// to the caller (a false return). A cache belongs to one renderer: asked for
// another, render_cache gives nullptr. Each stays within a fixed size. Main
// thread only (it calls SDL).
#include "render_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// What an earlier frame made that a later one uses again, each giving exactly
// the bytes the renderer would have made afresh: rendered text, turned unit
// sprites, the ground, and (on a software renderer drawing the window surface
// straight) sprites and tiles as the bytes SDL leaves. They belong to one
// renderer and one sprite set.
struct TurnKey {
    const SDL_Texture* tex;
    int w, h;
    uint64_t angle;  // the bits of the angle in degrees
    bool operator==(const TurnKey&) const = default;
};
struct TurnKeyHash {
    size_t operator()(const TurnKey& k) const {
        uint64_t v = (uint64_t)(uintptr_t)k.tex * 0x9E3779B97F4A7C15ull;
        v ^= k.angle + 0x632BE59BD9B4E019ull + (v << 6) + (v >> 2);
        v ^= (uint64_t)(uint32_t)k.w * 0x85EBCA77u + (uint64_t)(uint32_t)k.h;
        return (size_t)(v ^ (v >> 29));
    }
};
// A turned sprite: drawn at the destination's corner plus (dx, dy); no
// texture when it covers no pixel; `direct` when it must be turned afresh.
struct TurnedImage {
    SDL_Texture* tex;
    int dx, dy, w, h;
    bool direct;
};
struct TextImage {
    SDL_Texture* tex;
    int w, h;
    uint64_t used;
};

struct RenderCache {
    SDL_Renderer* ren = nullptr;
    // Turned sprites, made on the second request for the same one.
    std::unordered_map<TurnKey, TurnedImage, TurnKeyHash> turned;
    std::unordered_map<TurnKey, char, TurnKeyHash> asked;
    // Where the software renderer turns each pixel of a sprite-sized texture:
    // a texture whose texels hold their own coordinates, turned on a scratch surface.
    SDL_Surface* scratch = nullptr;
    SDL_Renderer* scratch_ren = nullptr;
    SDL_Texture* coords = nullptr;
    std::vector<uint32_t> texels[UT_COUNT][4];  // ARGB of each unit sprite, painted again
    std::unordered_map<std::string, TextImage> text;
    uint64_t text_clock = 0;
    // The window surface's bytes after the clear and the terrain layer, and
    // everything they depend on; the key of the last such ground drawn.
    std::vector<uint8_t> ground, ground_key, ground_last;
    // Terrain tiles as the bytes SDL's blended copy leaves on a surface of the
    // window's format, kept where those do not depend on what was under them.
    const SDL_Surface* tiles_for = nullptr;
    Uint32 tiles_format = 0;
    const SDL_Texture* tiles_of[T_COUNT] = {};
    std::vector<uint8_t> tile[T_COUNT];
    // Unit sprites as the bytes SDL's copy leaves on the window surface: each
    // byte either kept or set, the set ones in runs of each row (byte offsets
    // [runs[2k], runs[2k + 1]) for k in [row_runs[y], row_runs[y + 1])). Made
    // for one surface, on the second request.
    struct Painted {
        int dx, dy, w, h;
        std::vector<uint16_t> runs;
        std::vector<uint32_t> row_runs;
        std::vector<uint8_t> put;
        bool direct;  // left to SDL
    };
    std::unordered_map<TurnKey, Painted, TurnKeyHash> painted;
    const SDL_Surface* painted_for = nullptr;
    Uint32 painted_format = 0;
    SDL_Texture* capture = nullptr;

    void drop_turned() {
        for (auto& kv : turned)
            if (kv.second.tex) SDL_DestroyTexture(kv.second.tex);
        turned.clear();
        asked.clear();
    }
    ~RenderCache() {
        drop_turned();
        for (auto& kv : text) SDL_DestroyTexture(kv.second.tex);
        if (coords) SDL_DestroyTexture(coords);
        if (capture) SDL_DestroyTexture(capture);
        if (scratch_ren) SDL_DestroyRenderer(scratch_ren);
        if (scratch) SDL_FreeSurface(scratch);
    }
};

RenderCache* render_cache(Sprites* s, SDL_Renderer* r) {
    if (!s || !r) return nullptr;
    if (!s->cache) {
        s->cache = new RenderCache;
        s->cache->ren = r;
    }
    return s->cache->ren == r ? s->cache : nullptr;
}

void render_cache_free(Sprites* s) {
    if (!s) return;
    delete s->cache;
    s->cache = nullptr;
}

// Text textures kept; past this many, those not drawn lately go.
static const size_t TEXT_CACHE_MAX = 256;

void render_text(Sprites* s, SDL_Renderer* r, TTF_Font* f, const char* txt, int x, int y, SDL_Color c) {
    if (!f || !txt || !txt[0] || !r) return;
    // Only the sprite set's own fonts: another font could later sit at the same address.
    RenderCache* rc = s && (f == s->font_small || f == s->font_med || f == s->font_big) ? render_cache(s, r) : nullptr;
    std::string key;
    if (rc) {
        key.reserve(strlen(txt) + sizeof f + 4);
        key.append((const char*)&f, sizeof f);
        key.append((const char*)&c, 4);
        key.append(txt);
        const auto it = rc->text.find(key);
        if (it != rc->text.end()) {
            it->second.used = ++rc->text_clock;
            const SDL_Rect dst = {x, y, it->second.w, it->second.h};
            SDL_RenderCopy(r, it->second.tex, nullptr, &dst);
            return;
        }
    }
    SDL_Surface* surf = TTF_RenderText_Blended(f, txt, c);
    if (!surf) return;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, surf);
    if (tex) {
        SDL_Rect dst = {x, y, surf->w, surf->h};
        SDL_RenderCopy(r, tex, nullptr, &dst);
        if (rc) {
            if (rc->text.size() >= TEXT_CACHE_MAX) {
                const uint64_t old = rc->text_clock - TEXT_CACHE_MAX / 2;
                for (auto it = rc->text.begin(); it != rc->text.end();) {
                    if (it->second.used <= old) {
                        SDL_DestroyTexture(it->second.tex);
                        it = rc->text.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (rc->text.size() < TEXT_CACHE_MAX) {
                rc->text.emplace(std::move(key), TextImage{tex, surf->w, surf->h, ++rc->text_clock});
                tex = nullptr;
            }
        }
        if (tex) SDL_DestroyTexture(tex);
    }
    SDL_FreeSurface(surf);
}

// ---- terrain tiles ----
static bool unmodulated_blend(SDL_Texture* t) {
    SDL_BlendMode bm = SDL_BLENDMODE_NONE;
    Uint8 a = 0, cr = 0, cg = 0, cb = 0;
    return t && SDL_GetTextureBlendMode(t, &bm) == 0 && bm == SDL_BLENDMODE_BLEND && SDL_GetTextureAlphaMod(t, &a) == 0 &&
           a == 255 && SDL_GetTextureColorMod(t, &cr, &cg, &cb) == 0 && (cr & cg & cb) == 255;
}

// Copies each terrain texture onto a 32 x 32 target of the surface's format
// filled first with zero bytes and then with 0xFF bytes; the tiles that come
// out the same both times are kept as those bytes.
static void make_tiles(RenderCache* rc, SDL_Renderer* r, Sprites* spr, SDL_Surface* s) {
    rc->tiles_for = s;
    rc->tiles_format = s->format->format;
    for (int k = 0; k < T_COUNT; k++) {
        rc->tiles_of[k] = spr->terrain[k];
        rc->tile[k].clear();
    }
    const int bpp = s->format->BytesPerPixel, row = 32 * bpp;
    SDL_Texture* target = SDL_CreateTexture(r, s->format->format, SDL_TEXTUREACCESS_TARGET, 32, 32);
    if (!target) return;
    const SDL_Rect all = {0, 0, 32, 32};
    std::vector<uint8_t> got[2];
    for (int k = 0; k < T_COUNT; k++) {
        SDL_Texture* tex = spr->terrain[k];
        int tw = 0, th = 0;
        if (!unmodulated_blend(tex) || SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0 || tw != 32 || th != 32)
            continue;
        bool ok = true;
        for (int i = 0; i < 2 && ok; i++) {
            got[i].assign((size_t)row * 32, i ? 0xFF : 0x00);
            ok = SDL_UpdateTexture(target, nullptr, got[i].data(), row) == 0 && SDL_SetRenderTarget(r, target) == 0 &&
                 SDL_RenderCopy(r, tex, nullptr, &all) == 0 &&
                 SDL_RenderReadPixels(r, nullptr, s->format->format, got[i].data(), row) == 0;
            if (SDL_SetRenderTarget(r, nullptr) != 0) ok = false;
        }
        if (ok && got[0] == got[1]) rc->tile[k] = got[0];
    }
    SDL_DestroyTexture(target);
}

// A kept tile written straight into the surface, clipped to it.
void put_tile(SDL_Surface* s, const std::vector<uint8_t>& tile, int x, int y) {
    const int bpp = s->format->BytesPerPixel;
    const int x0 = std::max(x, 0), x1 = std::min(x + 32, s->w), y0 = std::max(y, 0), y1 = std::min(y + 32, s->h);
    if (x0 >= x1 || y0 >= y1) return;
    for (int yy = y0; yy < y1; yy++)
        memcpy((uint8_t*)s->pixels + (size_t)yy * (size_t)s->pitch + (size_t)x0 * (size_t)bpp,
               tile.data() + (size_t)(yy - y) * 32 * (size_t)bpp + (size_t)(x0 - x) * (size_t)bpp,
               (size_t)(x1 - x0) * (size_t)bpp);
}

bool render_cache_tiles(RenderCache* rc, SDL_Renderer* r, Sprites* spr, SDL_Surface* s,
                        const std::vector<uint8_t>* kept[T_COUNT]) {
    bool same = rc->tiles_for == s && rc->tiles_format == s->format->format;
    for (int k = 0; k < T_COUNT; k++) same = same && rc->tiles_of[k] == spr->terrain[k];
    if (!same) make_tiles(rc, r, spr, s);
    for (int k = 0; k < T_COUNT; k++)
        if (!rc->tile[k].empty() && unmodulated_blend(spr->terrain[k])) kept[k] = &rc->tile[k];
    return SDL_RenderFlush(r) == 0;
}

// ---- the ground: the clear and the terrain layer, kept while nothing under them changes ----
bool render_cache_ground_put(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, const std::vector<uint8_t>& key) {
    const size_t bytes = (size_t)s->pitch * (size_t)s->h;
    if (!rc->ground.empty() && rc->ground.size() == bytes && key == rc->ground_key && SDL_RenderFlush(r) == 0 &&
        (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {
        memcpy(s->pixels, rc->ground.data(), bytes);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        return true;
    }
    return false;
}

// A ground drawn twice running is kept.
void render_cache_ground_keep(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, std::vector<uint8_t>&& key) {
    const size_t bytes = (size_t)s->pitch * (size_t)s->h;
    if (key == rc->ground_last && SDL_RenderFlush(r) == 0 && (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {
        rc->ground.assign((const uint8_t*)s->pixels, (const uint8_t*)s->pixels + bytes);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        rc->ground_key = key;
    }
    rc->ground_last = std::move(key);
}

// ---- turned unit sprites ----
// SDL's software renderer turns a texture by copying it, scaled to the
// destination's size, into a new surface, turning that with nearest-texel
// sampling into another whose uncovered pixels are transparent, and blending
// the result in with the texture's blend mode and modulation. With nearest
// sampling the turned image is a rearrangement of the texels, the same at
// every position: it is found once by turning a texture of texel coordinates
// the same way, and then drawn as a plain copy of the rearranged texels.
bool turns_kept(SDL_Renderer* r) {
    if (!is_software(r)) return false;
    float sx = 0.0f, sy = 0.0f;
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_Rect vp{};
    SDL_RenderGetViewport(r, &vp);
    return sx == 1.0f && sy == 1.0f && vp.x == 0 && vp.y == 0 && !SDL_RenderIsClipEnabled(r);
}

// A texture drawn as it was painted: blended, unmodulated, nearest texel.
static bool plain_blended(SDL_Texture* t) {
    SDL_BlendMode bm = SDL_BLENDMODE_NONE;
    Uint8 a = 0, cr = 0, cg = 0, cb = 0;
    SDL_ScaleMode sm = SDL_ScaleModeLinear;
    return SDL_GetTextureBlendMode(t, &bm) == 0 && bm == SDL_BLENDMODE_BLEND && SDL_GetTextureAlphaMod(t, &a) == 0 &&
           a == 255 && SDL_GetTextureColorMod(t, &cr, &cg, &cb) == 0 && (cr & cg & cb) == 255 &&
           SDL_GetTextureScaleMode(t, &sm) == 0 && sm == SDL_ScaleModeNearest;
}

static const int SPRITE_PX = 30;    // unit sprites are painted 30 x 30
static const int SCRATCH_PX = 256;  // room for a turned image of up to 64 x 64 at SCRATCH_AT
static const int SCRATCH_AT = 96;
static const size_t TURNED_MAX = 512;

// The image SDL's software renderer would blend in for the unit sprite `tex`
// of (type, faction) copied to a w x h destination turned by `angle` degrees.
static TurnedImage make_turned(RenderCache* rc, SDL_Renderer* r, SDL_Texture* tex, int type, int faction, int w, int h,
                               double angle) {
    TurnedImage out{nullptr, 0, 0, 0, 0, true};
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    if (SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || tw != SPRITE_PX || th != SPRITE_PX) return out;
    if (SDL_BITSPERPIXEL(format) != 32 || !SDL_ISPIXELFORMAT_ALPHA(format) || w < 1 || h < 1 || w > 64 || h > 64)
        return out;
    if (type < 1 || type >= UT_COUNT || faction < 0 || faction > 3) return out;
    if (!rc->scratch) {
        rc->scratch = SDL_CreateRGBSurfaceWithFormat(0, SCRATCH_PX, SCRATCH_PX, 32, SDL_PIXELFORMAT_ARGB8888);
        rc->scratch_ren = rc->scratch ? SDL_CreateSoftwareRenderer(rc->scratch) : nullptr;
    }
    if (!rc->scratch_ren) return out;
    Uint32 cfmt = 0;
    if (rc->coords && (SDL_QueryTexture(rc->coords, &cfmt, nullptr, nullptr, nullptr) != 0 || cfmt != format)) {
        SDL_DestroyTexture(rc->coords);
        rc->coords = nullptr;
    }
    if (!rc->coords) {
        SDL_PixelFormat* pf = SDL_AllocFormat(format);
        rc->coords = pf ? SDL_CreateTexture(rc->scratch_ren, format, SDL_TEXTUREACCESS_STATIC, SPRITE_PX, SPRITE_PX)
                        : nullptr;
        if (rc->coords) {
            uint32_t cells[SPRITE_PX * SPRITE_PX];
            for (int y = 0; y < SPRITE_PX; y++)
                for (int x = 0; x < SPRITE_PX; x++)
                    cells[y * SPRITE_PX + x] = SDL_MapRGBA(pf, (Uint8)x, (Uint8)y, 1, 255);
            if (SDL_UpdateTexture(rc->coords, nullptr, cells, SPRITE_PX * 4) != 0 ||
                SDL_SetTextureBlendMode(rc->coords, SDL_BLENDMODE_BLEND) != 0 ||
                SDL_SetTextureScaleMode(rc->coords, SDL_ScaleModeNearest) != 0) {
                SDL_DestroyTexture(rc->coords);
                rc->coords = nullptr;
            }
        }
        if (pf) SDL_FreeFormat(pf);
        if (!rc->coords) return out;
    }
    std::vector<uint32_t>& texels = rc->texels[type][faction];
    if (texels.empty()) {
        std::vector<uint8_t> rgba((size_t)SPRITE_PX * SPRITE_PX * 4, 0);
        Canvas c{rgba.data(), SPRITE_PX, SPRITE_PX, SPRITE_PX * 4};
        sprites_paint_unit(&c, (UnitType)type, (Faction)faction);
        texels.resize((size_t)SPRITE_PX * SPRITE_PX);
        for (size_t i = 0; i < texels.size(); i++) {
            const uint8_t* p = &rgba[4 * i];
            texels[i] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    }
    SDL_FillRect(rc->scratch, nullptr, 0);
    const SDL_Rect at = {SCRATCH_AT, SCRATCH_AT, w, h};
    if (SDL_RenderCopyEx(rc->scratch_ren, rc->coords, nullptr, &at, angle, nullptr, SDL_FLIP_NONE) != 0 ||
        SDL_RenderFlush(rc->scratch_ren) != 0)
        return out;
    if (SDL_MUSTLOCK(rc->scratch) && SDL_LockSurface(rc->scratch) != 0) return out;
    const uint8_t* base = (const uint8_t*)rc->scratch->pixels;
    const int pitch = rc->scratch->pitch;
    const auto cell = [&](int x, int y) { return ((const uint32_t*)(base + (size_t)y * (size_t)pitch))[x]; };
    int x0 = SCRATCH_PX, y0 = SCRATCH_PX, x1 = -1, y1 = -1;
    bool sane = true;
    for (int y = 0; y < SCRATCH_PX; y++)
        for (int x = 0; x < SCRATCH_PX; x++) {
            const uint32_t v = cell(x, y);
            if (!(v >> 24)) continue;
            sane = sane && (v >> 24) == 255 && (v & 255) == 1 && ((v >> 16) & 255) < SPRITE_PX &&
                   ((v >> 8) & 255) < SPRITE_PX;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Anything the scratch surface could have clipped is turned afresh each time.
    sane = sane && (x1 < 0 || (x0 > 0 && y0 > 0 && x1 < SCRATCH_PX - 1 && y1 < SCRATCH_PX - 1));
    std::vector<uint32_t> img;
    if (sane && x1 >= 0) {
        const int iw = x1 - x0 + 1, ih = y1 - y0 + 1;
        img.resize((size_t)iw * (size_t)ih);
        for (int y = 0; y < ih; y++)
            for (int x = 0; x < iw; x++) {
                const uint32_t v = cell(x0 + x, y0 + y);
                img[(size_t)y * iw + x] = (v >> 24) ? texels[((v >> 8) & 255) * SPRITE_PX + ((v >> 16) & 255)] : 0u;
            }
    }
    if (SDL_MUSTLOCK(rc->scratch)) SDL_UnlockSurface(rc->scratch);
    if (!sane) return out;
    if (x1 < 0) return TurnedImage{nullptr, 0, 0, 0, 0, false};  // covers nothing
    const int iw = x1 - x0 + 1, ih = y1 - y0 + 1;
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, iw, ih);
    if (!t) return out;
    if (SDL_UpdateTexture(t, nullptr, img.data(), iw * 4) != 0 || SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND) != 0) {
        SDL_DestroyTexture(t);
        return out;
    }
    return TurnedImage{t, x0 - SCRATCH_AT, y0 - SCRATCH_AT, iw, ih, false};
}

// SDL_RenderCopyEx(r, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE) for a
// unit sprite from a kept image; false when the caller must make that call.
bool copy_turned(RenderCache* rc, SDL_Renderer* r, SDL_Texture* tex, int type, int faction, const SDL_Rect& dst,
                 double angle) {
    // A whole number of turns SDL draws as a plain scaled copy, which a kept
    // image would not repeat byte for byte (it leaves the padding byte of an
    // RGB888 surface alone); and far-out angles are left to SDL as they come.
    if (!rc || !tex || !(std::fabs(angle) < 1.0e9) || std::trunc(angle / 360.0) == angle / 360.0) return false;
    if (!plain_blended(tex)) return false;
    uint64_t bits = 0;
    memcpy(&bits, &angle, sizeof bits);
    const TurnKey key{tex, dst.w, dst.h, bits};
    auto it = rc->turned.find(key);
    if (it == rc->turned.end()) {
        // A heading seen once (a unit turning) is turned afresh; seen again, it is kept.
        if (rc->asked.size() >= 4 * TURNED_MAX) rc->asked.clear();
        if (rc->asked.emplace(key, 1).second) return false;
        if (rc->turned.size() >= TURNED_MAX) rc->drop_turned();
        it = rc->turned.emplace(key, make_turned(rc, r, tex, type, faction, dst.w, dst.h, angle)).first;
    }
    const TurnedImage& im = it->second;
    if (im.direct) return false;
    if (im.tex) {
        const SDL_Rect d = {dst.x + im.dx, dst.y + im.dy, im.w, im.h};
        SDL_RenderCopy(r, im.tex, nullptr, &d);
    }
    return true;
}

// ---- unit sprites written as bytes ----
// What SDL's copy of a sprite leaves on a surface of the window's format,
// found by letting it draw on a target of that format filled with zero bytes
// and again with 0xFF bytes: a byte that follows the background is kept, one
// that comes out the same both times is set; anything else is left to SDL.
static const int CAPTURE_PX = 160, CAPTURE_AT = 32;

static RenderCache::Painted make_painted(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, SDL_Texture* tex, int w,
                                         int h, double angle, bool turned) {
    RenderCache::Painted out{0, 0, 0, 0, {}, {}, {}, true};
    const int bpp = s->format->BytesPerPixel, row = CAPTURE_PX * bpp;
    if (w < 1 || h < 1 || w > (turned ? 64 : 96) || h > (turned ? 64 : 96)) return out;
    if (!rc->capture)
        rc->capture = SDL_CreateTexture(r, s->format->format, SDL_TEXTUREACCESS_TARGET, CAPTURE_PX, CAPTURE_PX);
    if (!rc->capture) return out;
    std::vector<uint8_t> got[2];
    const SDL_Rect at = {CAPTURE_AT, CAPTURE_AT, w, h};
    for (int i = 0; i < 2; i++) {
        got[i].assign((size_t)row * CAPTURE_PX, i ? 0xFF : 0x00);
        bool ok = SDL_UpdateTexture(rc->capture, nullptr, got[i].data(), row) == 0 &&
                  SDL_SetRenderTarget(r, rc->capture) == 0 &&
                  (turned ? SDL_RenderCopyEx(r, tex, nullptr, &at, angle, nullptr, SDL_FLIP_NONE)
                          : SDL_RenderCopy(r, tex, nullptr, &at)) == 0 &&
                  SDL_RenderReadPixels(r, nullptr, s->format->format, got[i].data(), row) == 0;
        if (SDL_SetRenderTarget(r, nullptr) != 0 || !ok) return out;
    }
    int x0 = CAPTURE_PX, y0 = CAPTURE_PX, x1 = -1, y1 = -1;
    const std::vector<uint8_t> zeros((size_t)row, 0x00), ones((size_t)row, 0xFF);
    for (int y = 0; y < CAPTURE_PX; y++) {
        if (memcmp(&got[0][(size_t)y * row], zeros.data(), (size_t)row) == 0 &&
            memcmp(&got[1][(size_t)y * row], ones.data(), (size_t)row) == 0)
            continue;  // a row the copy left alone
        for (int x = 0; x < CAPTURE_PX; x++) {
            bool touched = false;
            for (int b = 0; b < bpp; b++) {
                const size_t i = (size_t)y * row + (size_t)x * bpp + b;
                const bool follows = got[0][i] == 0x00 && got[1][i] == 0xFF;
                if (!follows && got[0][i] != got[1][i]) return out;  // depends on the background otherwise
                touched = touched || !follows;
            }
            if (touched) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return RenderCache::Painted{0, 0, 0, 0, {}, {}, {}, false};
    if (x0 == 0 || y0 == 0 || x1 == CAPTURE_PX - 1 || y1 == CAPTURE_PX - 1) return out;  // may have been cut
    out.dx = x0 - CAPTURE_AT;
    out.dy = y0 - CAPTURE_AT;
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    const int n = out.w * bpp;
    out.put.resize((size_t)n * out.h);
    out.row_runs.push_back(0);
    for (int y = 0; y < out.h; y++) {
        int start = -1;
        for (int b = 0; b <= n; b++) {
            const size_t i = (size_t)(y0 + y) * row + (size_t)x0 * bpp + b;
            const bool set = b < n && !(got[0][i] == 0x00 && got[1][i] == 0xFF);
            if (set) out.put[(size_t)y * n + b] = got[0][i];
            if (set && start < 0) start = b;
            if (!set && start >= 0) {
                out.runs.push_back((uint16_t)start);
                out.runs.push_back((uint16_t)b);
                start = -1;
            }
        }
        out.row_runs.push_back((uint32_t)(out.runs.size() / 2));
    }
    out.direct = false;
    return out;
}

// The copy SDL_RenderCopyEx (`turned`) or SDL_RenderCopy would make of a
// whole texture, written straight into the window surface `s`; false when
// the caller must make that call.
bool paint_copy(RenderCache* rc, SDL_Renderer* r, SDL_Surface* s, SDL_Texture* tex, const SDL_Rect& dst,
                double angle, bool turned) {
    if (!rc || !s || !tex || SDL_MUSTLOCK(s) || !(std::fabs(angle) < 1.0e9) || !plain_blended(tex)) return false;
    // A whole number of turns is a plain copy. A scaled copy's sampling a cut
    // at the surface's edge would change.
    int tw = 0, th = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0) return false;
    const bool plain = !turned || std::trunc(angle / 360.0) == angle / 360.0;
    if (plain && (tw != dst.w || th != dst.h) &&
        (dst.x < 0 || dst.y < 0 || dst.x + dst.w > s->w || dst.y + dst.h > s->h))
        return false;
    if (!turned) angle = 0.0;
    if (rc->painted_for != s || rc->painted_format != s->format->format) {
        rc->painted.clear();
        if (rc->capture) SDL_DestroyTexture(rc->capture);
        rc->capture = nullptr;
        rc->painted_for = s;
        rc->painted_format = s->format->format;
    }
    uint64_t bits = 0;
    memcpy(&bits, &angle, sizeof bits);
    const TurnKey key{tex, dst.w, turned ? dst.h : -dst.h, bits};  // a plain copy's height negated
    auto it = rc->painted.find(key);
    if (it == rc->painted.end()) {
        if (rc->asked.size() >= 4 * TURNED_MAX) rc->asked.clear();
        if (rc->asked.emplace(key, 1).second) return false;
        if (rc->painted.size() >= TURNED_MAX) rc->painted.clear();
        it = rc->painted.emplace(key, make_painted(rc, r, s, tex, dst.w, dst.h, angle, turned)).first;
    }
    const RenderCache::Painted& im = it->second;
    if (im.direct) return false;
    if (im.w == 0 || SDL_RenderFlush(r) != 0) return im.w == 0;
    const int bpp = s->format->BytesPerPixel;
    const int px = dst.x + im.dx, py = dst.y + im.dy;
    const int x0 = std::max(px, 0), x1 = std::min(px + im.w, s->w), y0 = std::max(py, 0), y1 = std::min(py + im.h, s->h);
    // The row's bytes [b0, b1) of the image lie on the surface.
    const int b0 = (x0 - px) * bpp, b1 = (x1 - px) * bpp, n = im.w * bpp;
    for (int y = y0; y < y1; y++) {
        uint8_t* d = (uint8_t*)s->pixels + (size_t)y * (size_t)s->pitch;
        const uint8_t* p = im.put.data() + (size_t)(y - py) * (size_t)n;
        for (uint32_t k = im.row_runs[(size_t)(y - py)]; k < im.row_runs[(size_t)(y - py) + 1]; k++) {
            const int a = std::max((int)im.runs[2 * k], b0), b = std::min((int)im.runs[2 * k + 1], b1);
            if (a < b) memcpy(d + (ptrdiff_t)px * bpp + a, p + a, (size_t)(b - a));
        }
    }
    return true;
}

bool render_unit_sprite(Sprites* s, SDL_Renderer* r, int type, int faction, const SDL_Rect* dst, double angle) {
    if (!s || !r || !dst || type < 0 || type >= UT_COUNT || faction < 0 || faction > 3) return false;
    SDL_Texture* tex = s->unit[type][faction];
    RenderCache* rc = turns_kept(r) ? render_cache(s, r) : nullptr;
    if (copy_turned(rc, r, tex, type, faction, *dst, angle)) return true;
    SDL_RenderCopyEx(r, tex, nullptr, dst, angle, nullptr, SDL_FLIP_NONE);
    return false;
}
