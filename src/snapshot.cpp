// Offscreen snapshot: frames the battle around the player's start, paints it in
// software into a 640x360 canvas, doubles it and writes it as a PNG file.
#include "brax.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ================================================================ PNG writer

static uint32_t crc_table[256];
static uint8_t crc_done = 0;

static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

static void crc_build() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    crc_done = 1;
}

static uint32_t crc_update(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) crc = crc_table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

static void put_be32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Writes one chunk (length, type, data, CRC of type and data); 1 when every byte reached the file.
static int chunk(FILE* f, const char* type, const uint8_t* data, uint32_t len) {
    uint8_t head[8];
    put_be32(head, len);
    memcpy(head + 4, type, 4);
    uint32_t crc = crc_update(0xFFFFFFFFu, head + 4, 4);
    if (len > 0) crc = crc_update(crc, data, len);
    uint8_t tail[4];
    put_be32(tail, ~crc);
    if (fwrite(head, 1, 8, f) != 8) return 0;
    if (len > 0 && fwrite(data, 1, len, f) != len) return 0;
    return fwrite(tail, 1, 4, f) == 4;
}

int png_save(const char* path, int w, int h, const uint8_t* rgba) {
    if (!path || !rgba || w <= 0 || h <= 0) return 0;
    const uint64_t row = (uint64_t)w * 4u;
    const uint64_t raw_len64 = (row + 1u) * (uint64_t)h;
    // One IDAT chunk carries the whole stream; its length is a 31-bit value.
    if (raw_len64 > 0x7FFFFFFFu) return 0;
    if (!crc_done) crc_build();

    // Compress before touching the file, so a lack of memory leaves any old file as it was.
    const size_t raw_len = (size_t)raw_len64;
    uint8_t* raw = (uint8_t*)malloc(raw_len);
    if (!raw) return 0;
    for (uint64_t y = 0; y < (uint64_t)h; y++) {
        uint8_t* dst = raw + y * (row + 1u);
        dst[0] = 0;
        memcpy(dst + 1, rgba + y * row, (size_t)row);
    }
    uLongf comp_len = compressBound((uLong)raw_len);
    uint8_t* comp = (uint8_t*)malloc(comp_len);
    if (!comp) {
        free(raw);
        return 0;
    }
    const int zr = compress2(comp, &comp_len, raw, (uLong)raw_len, 9);
    free(raw);
    if (zr != Z_OK || comp_len > 0x7FFFFFFFu) {
        free(comp);
        return 0;
    }

    FILE* f = fopen(path, "wb");
    if (!f) {
        free(comp);
        return 0;
    }
    uint8_t ihdr[13];
    put_be32(ihdr, (uint32_t)w);
    put_be32(ihdr + 4, (uint32_t)h);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 6;   // RGBA
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering, every row filter 0
    ihdr[12] = 0;  // no interlace
    int ok = fwrite(sig, 1, sizeof sig, f) == sizeof sig;
    ok = ok && chunk(f, "IHDR", ihdr, sizeof ihdr);
    ok = ok && chunk(f, "IDAT", comp, (uint32_t)comp_len);
    ok = ok && chunk(f, "IEND", nullptr, 0);
    free(comp);
    // A full disk often shows only when the buffered data is flushed at close.
    if (fclose(f) != 0) ok = 0;
    return ok ? 1 : 0;
}

// ================================================================ canvas

uint32_t* g_buf = nullptr;
uint8_t g_sw = 0;
uint8_t g_sh = 0;

// Every capture runs at half size; the full-size alternative is never used.
static const int CW = 640;
static const int CH = 360;

static inline void put_px(int x, int y, SDL_Color c) {
    uint8_t* p = (uint8_t*)(g_buf + (size_t)y * CW + x);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

void canvas_px(int x, int y, SDL_Color c) {
    if (!g_buf || x < 0 || y < 0 || x >= CW || y >= CH) return;
    put_px(x, y, c);
}

void canvas_rect(int x, int y, int w, int h, SDL_Color c) {
    if (!g_buf || w <= 0 || h <= 0) return;
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int64_t x1 = (int64_t)x + w < CW ? (int64_t)x + w : CW;
    const int64_t y1 = (int64_t)y + h < CH ? (int64_t)y + h : CH;
    for (int64_t yy = y0; yy < y1; yy++)
        for (int64_t xx = x0; xx < x1; xx++) put_px((int)xx, (int)yy, c);
}

// Offsets in -r..r, limited to those that can land on the canvas.
static void disc_span(int centre, int r, int limit, int64_t* lo, int64_t* hi) {
    *lo = -(int64_t)r;
    *hi = r;
    if ((int64_t)centre + *lo < 0) *lo = -(int64_t)centre;
    if ((int64_t)centre + *hi > limit - 1) *hi = (int64_t)limit - 1 - centre;
}

// Every offset within -r..r whose squared distance lies in [ri2, r*r], row by row.
static void annulus(int cx, int cy, int r, int64_t ri2, SDL_Color c) {
    if (!g_buf || r < 0) return;
    const int64_t r2 = (int64_t)r * r;
    int64_t ylo, yhi, xlo, xhi;
    disc_span(cy, r, CH, &ylo, &yhi);
    disc_span(cx, r, CW, &xlo, &xhi);
    for (int64_t dy = ylo; dy <= yhi; dy++)
        for (int64_t dx = xlo; dx <= xhi; dx++) {
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 <= r2 && d2 >= ri2) put_px((int)(cx + dx), (int)(cy + dy), c);
        }
}

void canvas_disc(int cx, int cy, int r, SDL_Color c) {
    annulus(cx, cy, r, 0, c);
}

void canvas_ring(int cx, int cy, int r, int t, SDL_Color c) {
    const int64_t ri = (int64_t)r - t > 0 ? (int64_t)r - t : 0;
    // A hole wider than the rim leaves nothing; its square could also overflow.
    if (ri > r) return;
    annulus(cx, cy, r, ri * ri, c);
}

void canvas_line(int x0, int y0, int x1, int y1, SDL_Color c) {
    if (!g_buf) return;
    // Both ends past the same edge: no point of the line can be on the canvas.
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= CW && x1 >= CW) || (y0 >= CH && y1 >= CH))
        return;
    int64_t x = x0, y = y0;
    const int64_t dx = x1 > x0 ? (int64_t)x1 - x0 : (int64_t)x0 - x1;
    const int64_t dy = -(y1 > y0 ? (int64_t)y1 - y0 : (int64_t)y0 - y1);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        if (x >= 0 && y >= 0 && x < CW && y < CH) put_px((int)x, (int)y, c);
        if (x == x1 && y == y1) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void canvas_double(const uint32_t* canvas, uint8_t* out) {
    for (int y = 0; y < 2 * CH; y++) {
        const uint8_t* src_row = (const uint8_t*)(canvas + (size_t)(y / 2) * CW);
        uint8_t* dst = out + (size_t)y * (2 * CW) * 4;
        for (int x = 0; x < 2 * CW; x++) {
            const uint8_t* s = src_row + (size_t)(x / 2) * 4;
            dst[x * 4 + 0] = s[0];
            dst[x * 4 + 1] = s[1];
            dst[x * 4 + 2] = s[2];
            dst[x * 4 + 3] = 255;
        }
    }
}

// ================================================================ frame composer

// Screen pixel of a float offset, truncated toward zero; values no int can hold
// (or NaN from a corrupt record) land far off the canvas instead of being undefined.
static int to_px(float v) {
    if (!(v > -1.0e9f)) return -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return (int)v;
}

static int clamp_count(int n, int cap) {
    return n < 0 ? 0 : n > cap ? cap : n;
}

static void bld_screen(const Building* b, float cx, float cy, int* sx, int* sy) {
    *sx = to_px((float)((int64_t)b->tx * 32) - cx);
    *sy = to_px((float)((int64_t)b->ty * 32) - cy);
}

// ---- layer painters: not drawn yet, the canvas keeps what earlier layers left ----
static void paint_terrain_fog(Game*, float, float) {}
static void draw_bld(const Building*, int, int) {}
static void paint_wreck(const Wreck*, int, int) {}
static void draw_unit(const Unit*, int, int) {}
static void paint_bullet(const Bullet*, float, float) {}
static void paint_particle(const Particle*, float, float) {}
static void paint_hud_mock(Game*) {}
// ---- end of layer painters ----

static void capture_end() {
    g_buf = nullptr;
    g_sw = 0;
    g_sh = 0;
}

int snapshot_capture(Game* g, const char* path) {
    if (!g) return 0;
    g_sw = 1;
    g_sh = 1;
    uint32_t* canvas = (uint32_t*)malloc((size_t)CW * CH * 4);
    if (!canvas) {
        capture_end();
        return 0;
    }
    for (int i = 0; i < CW * CH; i++) {
        uint8_t* p = (uint8_t*)(canvas + i);
        p[0] = 0;
        p[1] = 0;
        p[2] = 0;
        p[3] = 255;
    }
    g_buf = canvas;

    // Camera: mostly the player's base, pulled toward the nearest fighting.
    const Faction human = g->human;
    const int hi = (human >= 0 && human < 4) ? (int)human : 0;
    const float ax = (float)((int64_t)g->map.spawn_x[hi] * 32 + 16);
    const float ay = (float)((int64_t)g->map.spawn_y[hi] * 32 + 16);
    const float px = ax + 88.0f;
    const float py = ay - 48.0f;
    float sumx = 0.0f, sumy = 0.0f;
    int n = 0;
    const int nu = clamp_count(g->unit_count, MAX_UNITS);
    for (int i = 0; i < nu; i++) {
        const Unit* u = &g->units[i];
        if (u->dead || u->faction == human) continue;
        const float dx = u->x - px, dy = u->y - py;
        if (dx * dx + dy * dy <= 48400.0f) {
            sumx += u->x;
            sumy += u->y;
            n++;
        }
    }
    const float mx = n > 0 ? sumx / (float)n : px;
    const float my = n > 0 ? sumy / (float)n : py;
    float cx = 0.5f * ax + (0.4f * px + 0.1f * mx) - 320.0f;
    float cy = 0.5f * ay + (0.4f * py + 0.1f * my) - 180.0f;
    if (!(cx >= 0.0f)) cx = 0.0f;  // also catches NaN from a corrupt record
    if (!(cy >= 0.0f)) cy = 0.0f;
    if (cx > 3456.0f) cx = 3456.0f;
    if (cy > 3736.0f) cy = 3736.0f;

    // Framing counts.
    int in_frame = 0, blds = 0, alive_h = 0, alive_e = 0;
    for (int i = 0; i < nu; i++) {
        const Unit* u = &g->units[i];
        if (u->dead) continue;
        const int sx = to_px(u->x - cx), sy = to_px(u->y - cy);
        if (sx >= -16 && sx < 656 && sy >= -16 && sy < 376) in_frame++;
        if (u->faction == human)
            alive_h++;
        else
            alive_e++;
    }
    const int nb = clamp_count(g->bld_count, MAX_BUILDINGS);
    for (int i = 0; i < nb; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead) continue;
        int sx, sy;
        bld_screen(b, cx, cy, &sx, &sy);
        if ((int64_t)sx + 32 * (int64_t)b->w >= 0 && (int64_t)sy + 32 * (int64_t)b->h >= 0 && sx < 640 && sy < 360)
            blds++;
    }
    engine_log("shot cam=(%.0f,%.0f) crop=%dx%d clash_enemies=%d in_frame units=%d blds=%d alive H/E=%d/%d",
               (double)cx, (double)cy, 640, 360, n, in_frame, blds, alive_h, alive_e);

    // Layers, back to front; the counts are read again after every painter call.
    paint_terrain_fog(g, cx, cy);
    for (int i = 0; i < clamp_count(g->bld_count, MAX_BUILDINGS); i++) {
        const Building* b = &g->buildings[i];
        if (b->dead) continue;
        int sx, sy;
        bld_screen(b, cx, cy, &sx, &sy);
        if ((int64_t)sx + 32 * (int64_t)b->w >= 0 && (int64_t)sy + 32 * (int64_t)b->h >= 0 && sx <= 640 && sy <= 360)
            draw_bld(b, sx, sy);
    }
    if (g->wrecks) {
        for (int i = 0; i < clamp_count(g->wreck_count, MAX_WRECKS); i++) {
            const Wreck* w = &g->wrecks[i];
            const int sx = to_px(w->x - cx), sy = to_px(w->y - cy);
            if (sx >= -24 && sy >= -24 && sx <= 664 && sy <= 384) paint_wreck(w, sx, sy);
        }
    }
    for (int i = 0; i < clamp_count(g->unit_count, MAX_UNITS); i++) {
        const Unit* u = &g->units[i];
        if (u->dead) continue;
        const int sx = to_px(u->x - cx), sy = to_px(u->y - cy);
        if (sx >= -20 && sy >= -20 && sx <= 660 && sy <= 380) draw_unit(u, sx, sy);
    }
    for (int i = 0; i < clamp_count(g->bullet_count, MAX_BULLETS); i++) paint_bullet(&g->bullets[i], cx, cy);
    for (int i = 0; i < clamp_count(g->particle_count, MAX_PARTICLES); i++)
        paint_particle(&g->particles[i], cx, cy);
    paint_hud_mock(g);

    // Output: nearest-neighbour doubling to 1280x720.
    uint8_t* out = (uint8_t*)malloc((size_t)CW * 2 * CH * 2 * 4);
    if (!out) {
        free(canvas);
        capture_end();
        return 0;
    }
    canvas_double(canvas, out);
    const int ok = png_save(path, 2 * CW, 2 * CH, out);
    free(out);
    free(canvas);
    capture_end();
    return ok;
}
