// Offscreen snapshot: frames the battle around the player's start, paints it in
// software into a 640x360 canvas, doubles it and writes it as a PNG file.
#include "brax.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ================================================================ PNG writer

static uint32_t crc_table[256];
// Tells whether crc_build has filled the table. png_write tests it before its first chunk, because
// crc_update reads the table without asking.
static uint8_t crc_done = 0;

// The fixed bytes that open a PNG file, written before the first chunk.
static const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Entry n is what eight single-bit steps make of the byte n, which lets crc_update take a whole
// byte at a time. Entry 0 stays 0. Entry 128 is 0xEDB88320: its one set bit reaches the bottom
// after seven shifts, and the eighth step replaces it with the constant.
static void crc_build() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    crc_done = 1;
}

// Takes and returns the running value, so data may be fed in pieces. The caller starts with all
// bits set and inverts the result at the end, as chunk does.
static uint32_t crc_update(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) crc = crc_table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// PNG stores its numbers with the most significant byte first, so a width of 1280 becomes 00 00 05
// 00.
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
    // The checksum starts at the type, head + 4; the length before it is not covered.
    uint32_t crc = crc_update(0xFFFFFFFFu, head + 4, 4);
    // A length of 0 skips the data altogether, so data may be null, as it is for IEND.
    if (len > 0) crc = crc_update(crc, data, len);
    uint8_t tail[4];
    put_be32(tail, ~crc);
    if (fwrite(head, 1, 8, f) != 8) return 0;
    if (len > 0 && fwrite(data, 1, len, f) != len) return 0;
    return fwrite(tail, 1, 4, f) == 4;
}

// Row y comes from row_at(ctx, y), w * 4 bytes, asked for in order.
static int png_write(const char* path, int w, int h, const uint8_t* (*row_at)(void*, uint64_t), void* ctx) {
    // Returns 1 on success. The work goes in three stages: check the sizes, compress all rows into
    // memory, then write the finished chunks. Of these only the last touches the file.
    if (!path || w <= 0 || h <= 0) {
        errno = EINVAL;
        return 0;
    }
    const uint64_t row = (uint64_t)w * 4u;
    // One filter byte is added to each row: 1280 by 720 gives (5120 + 1) * 720 = 3,687,120 bytes.
    // The sum is done in 64 bits, where even the largest int width and height still fit, so the
    // test below sees the true size.
    const uint64_t raw_len64 = (row + 1u) * (uint64_t)h;
    // One IDAT chunk carries the whole stream; its length is a 31-bit value.
    if (raw_len64 > 0x7FFFFFFFu) {
        errno = EFBIG;
        return 0;
    }
    if (!crc_done) crc_build();

    // Compress before touching the file, so a lack of memory leaves any old file as it was.
    // The stream is the one compress2 makes of the filtered rows (a zero filter
    // byte, then the row) laid end to end; they are fed row by row instead of
    // copied together first, which leaves deflate's output as it is.
    const size_t raw_len = (size_t)raw_len64;
    // zlib's upper bound for the compressed size. With this much room deflate does not stop for
    // lack of output, so each call below can take all of its input.
    uLongf comp_len = compressBound((uLong)raw_len);
    uint8_t* comp = (uint8_t*)malloc(comp_len);
    if (!comp) {
        errno = ENOMEM;
        return 0;
    }
    z_stream zs;
    // Zeroed allocator fields make zlib use its own default allocation.
    memset(&zs, 0, sizeof zs);
    if (deflateInit(&zs, 9) != Z_OK) {
        free(comp);
        errno = ENOMEM;
        return 0;
    }
    zs.next_out = comp;
    zs.avail_out = (uInt)comp_len;
    static const Bytef filter_none = 0;
    int zr = Z_OK;
    // Z_OK keeps the loop going; the last row's Z_FINISH should turn it into Z_STREAM_END. Any
    // error ends the loop early and is caught after it.
    for (uint64_t y = 0; y < (uint64_t)h && zr == Z_OK; y++) {
        zs.next_in = (Bytef*)&filter_none;
        zs.avail_in = 1;
        zr = deflate(&zs, Z_NO_FLUSH);
        if (zr != Z_OK) break;
        // The row must stay valid until the deflate call below returns, and no longer. That lets a
        // source hand out the same buffer for every row.
        zs.next_in = (Bytef*)row_at(ctx, y);
        zs.avail_in = (uInt)row;
        // Only the last row asks deflate to finish; flushing earlier would change the output and
        // cost size.
        zr = deflate(&zs, y + 1 == (uint64_t)h ? Z_FINISH : Z_NO_FLUSH);
    }
    // Replaces the bound with the real length, taken before the stream is closed.
    comp_len = zs.total_out;
    deflateEnd(&zs);
    // Z_STREAM_END is the one result which shows that the whole stream was put out; a plain Z_OK
    // here means it is incomplete. The length is tested again because it goes into the chunk's
    // length field.
    if (zr != Z_STREAM_END || comp_len > 0x7FFFFFFFu) {
        free(comp);
        errno = zr == Z_MEM_ERROR ? ENOMEM : EFBIG;
        return 0;
    }

    // Swapped in once whole and on disk, so a full disk or a kill mid-write
    // leaves the previous image as it was.
    FileReplace out;
    FILE* f = file_replace_open(&out, path);
    if (!f) {
        free(comp);
        return 0;
    }
    // Four bytes each of width and height and five single settings make the 13 bytes of this
    // chunk.
    uint8_t ihdr[13];
    put_be32(ihdr, (uint32_t)w);
    put_be32(ihdr + 4, (uint32_t)h);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 6;   // RGBA
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering, every row filter 0
    ihdr[12] = 0;  // no interlace
    // Each step runs only if those before it succeeded, so after a failed write nothing more is
    // written. The result goes to file_replace_close in either case.
    int ok = fwrite(sig, 1, sizeof sig, f) == sizeof sig;
    ok = ok && chunk(f, "IHDR", ihdr, sizeof ihdr);
    ok = ok && chunk(f, "IDAT", comp, (uint32_t)comp_len);
    ok = ok && chunk(f, "IEND", nullptr, 0);
    free(comp);
    // A full disk often shows only when the buffered data is flushed, at the close.
    return file_replace_close(&out, ok);
}

// Saves an image that already lies in memory, rows end to end with no gap. The caller keeps the
// pixels and must leave them in place until this returns.
int png_save(const char* path, int w, int h, const uint8_t* rgba) {
    if (!rgba) {
        errno = EINVAL;
        return 0;
    }
    struct Rows {
        const uint8_t* rgba;
        uint64_t row;
    } rows{rgba, (uint64_t)(w > 0 ? w : 0) * 4u};
    // The lambda captures nothing, which is what lets it turn into the plain function pointer
    // png_write takes. The pixels reach it through the context pointer.
    return png_write(path, w, h, [](void* c, uint64_t y) {
        const Rows* r = (const Rows*)c;
        return r->rgba + y * r->row;
    }, &rows);
}

// ================================================================ canvas

uint32_t* g_buf = nullptr;
// Both flags are 1 from the start of snapshot_capture until capture_end sets them back to 0.
uint8_t g_sw = 0;
uint8_t g_sh = 0;

// Every capture runs at half size; the full-size alternative is never used.
static const int CW = 640;
// The painters below also write the canvas size as plain numbers, 640 and 360, and derive limits
// from it such as 652 or 3456. Changing CW and CH alone would not resize the picture.
static const int CH = 360;

// The canvas primitives are the sprite primitives on a view of the canvas,
// with every colour opaque; only the ring's inner bound differs.
static Canvas canvas_view() { return Canvas{(uint8_t*)g_buf, CW, CH, CW * 4}; }

// Works on its own copy, so the caller's colour keeps its alpha.
static SDL_Color opaque(SDL_Color c) {
    c.a = 255;
    return c;
}

// Like the other canvas calls this does nothing without a canvas. g_buf is set only while
// snapshot_capture runs, so a call at another time is harmless.
void canvas_px(int x, int y, SDL_Color c) {
    if (!g_buf) return;
    Canvas v = canvas_view();
    px(&v, x, y, opaque(c));
}

void canvas_rect(int x, int y, int w, int h, SDL_Color c) {
    if (!g_buf) return;
    Canvas v = canvas_view();
    fill_rect(&v, x, y, w, h, opaque(c));
}

void canvas_disc(int cx, int cy, int r, SDL_Color c) {
    if (!g_buf) return;
    Canvas v = canvas_view();
    disc(&v, cx, cy, r, opaque(c));
}

void canvas_ring(int cx, int cy, int r, int t, SDL_Color c) {
    if (!g_buf || r < 0) return;
    // Inner radius, held at 0 when the rim is thicker than the circle. r = 5, t = 2 gives 3 and a
    // rim of 2; r = 5, t = 9 gives 0 and a rim of 5. The 64-bit difference cannot overflow for any
    // two ints.
    const int64_t ri = (int64_t)r - t > 0 ? (int64_t)r - t : 0;
    // A hole wider than the rim leaves nothing; its square could also overflow.
    if (ri > r) return;
    Canvas v = canvas_view();
    // Passes the rim's thickness after that limit, not t itself.
    ring(&v, cx, cy, r, (int)(r - ri), opaque(c));
}

void canvas_line(int x0, int y0, int x1, int y1, SDL_Color c) {
    if (!g_buf) return;
    // Both ends past the same edge: no point of the line can be on the canvas.
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= CW && x1 >= CW) || (y0 >= CH && y1 >= CH))
        return;
    Canvas v = canvas_view();
    // A line that passes the test above may still run partly or wholly outside the canvas, for
    // example across a corner.
    line(&v, x0, y0, x1, y1, opaque(c));
}

// Row y of the doubled image (2 * CW pixels) into dst.
static void double_row(const uint32_t* canvas, int y, uint8_t* dst) {
    // Integer halving makes rows 0 and 1 of the output both come from canvas row 0, rows 2 and 3
    // from row 1, and so on. Columns work the same way, so each canvas pixel fills a 2 by 2 block.
    const uint8_t* src_row = (const uint8_t*)(canvas + (size_t)(y / 2) * CW);
    for (int x = 0; x < 2 * CW; x++) {
        const uint8_t* s = src_row + (size_t)(x / 2) * 4;
        dst[x * 4 + 0] = s[0];
        dst[x * 4 + 1] = s[1];
        dst[x * 4 + 2] = s[2];
        // Alpha is set rather than copied, so the image is opaque whatever the canvas holds there.
        dst[x * 4 + 3] = 255;
    }
}

// Doubles the canvas in one go. out needs room for 1280 * 720 * 4 = 3,686,400 bytes.
void canvas_double(const uint32_t* canvas, uint8_t* out) {
    for (int y = 0; y < 2 * CH; y++) double_row(canvas, y, out + (size_t)y * (2 * CW) * 4);
}

// ================================================================ frame composer

// Screen pixel of a float offset, truncated toward zero; values no int can hold
// (or NaN from a corrupt record) land far off the canvas instead of being undefined.
static int to_px(float v) {
    // Written as "not greater" so that a NaN, for which every comparison is false, takes this
    // branch as well. The limit of 1,000,000,000 leaves more than as much again before an int
    // overflows, so painters can add small offsets to the result. Within the limits the fraction
    // is dropped: 219.5 gives 219 and -0.7 gives 0.
    if (!(v > -1.0e9f)) return -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return (int)v;
}

// Keeps a count taken from the match within its array, so that the loops over units, buildings,
// shots and the rest cannot run past the end or start from a negative number.
static int clamp_count(int n, int cap) {
    return n < 0 ? 0 : n > cap ? cap : n;
}

static void bld_screen(const Building* b, float cx, float cy, int* sx, int* sy) {
    *sx = to_px((float)((int64_t)b->tx * 32) - cx);
    *sy = to_px((float)((int64_t)b->ty * 32) - cy);
}

// ---- layer painters ----

static inline SDL_Color rgb(int r, int g, int b) {
    // Each channel keeps its low 8 bits, so 260 would come out as 4. Callers that calculate a
    // channel have to keep it within 0 to 255 themselves.
    return SDL_Color{(uint8_t)r, (uint8_t)g, (uint8_t)b, 255};
}

// Faction colour of the snapshot; any value but 1 and 2 shares the third colour.
static SDL_Color snap_color(int f) {
    if (f == FACTION_TARNITE) return rgb(55, 235, 55);
    if (f == FACTION_GORVAK) return rgb(255, 40, 255);
    return rgb(240, 55, 240);
}

// Fractions are dropped: a channel of 235 at k = 0.45 gives 105. The factors used here lie below 1
// and so only darken.
static SDL_Color scale_color(SDL_Color c, float k) {
    return rgb((int)((float)c.r * k), (int)((float)c.g * k), (int)((float)c.b * k));
}

// Clamps a pixel sum of two ints so far-off points stay far off without overflow.
static int px_add(int a, int b) {
    // Added in 64 bits and held to the same limits as to_px, so results can be fed into further
    // sums.
    const int64_t v = (int64_t)a + b;
    return v < -1000000000 ? -1000000000 : v > 1000000000 ? 1000000000 : (int)v;
}

// Only the sine and cosine of a heading are used; a corrupt one counts as 0.
static float safe_angle(float h) {
    // Sine and cosine of an infinity or NaN are NaN, and one such value would spoil every point
    // turned by it.
    return std::isfinite(h) ? h : 0.0f;
}

// Local offset (lx, ly) turned by the heading whose cosine and sine are c and s.
static void rot_anchor(int sx, int sy, float lx, float ly, float c, float s, int* ox, int* oy) {
    *ox = px_add(sx, to_px(std::fmaf(lx, c, -(ly * s))));
    *oy = px_add(sy, to_px(std::fmaf(lx, s, ly * c)));
}

// ---------------------------------------------------------------- terrain and fog

static void paint_terrain_fog(Game* g, float camx, float camy) {
    // Paints the ground of each tile in the frame, then lays the fog over it. The camera is never
    // negative when it comes from snapshot_capture, so dropping the fraction here rounds down.
    const int cx0 = (int)camx, cy0 = (int)camy;
    // First and last tile column touched by the frame. A camera at x = 100 gives columns 100 / 32
    // = 3 to 740 / 32 = 23, and column 3 starts at 96 - 100 = -4, partly off the canvas.
    const int tx0 = cx0 / 32, tx1 = (int)(camx + 640.0f) / 32;
    const int ty0 = cy0 / 32, ty1 = (int)(camy + 360.0f) / 32;
    for (int ty = ty0; ty <= ty1; ty++) {
        for (int tx = tx0; tx <= tx1; tx++) {
            // At the map's edge the last column or row can lie one past the end, when the camera
            // stands at its limit: (3456 + 640) / 32 is 128.
            if (tx < 0 || tx >= 128 || ty < 0 || ty >= 128) continue;
            const Tile* t = map_tile(&g->map, tx, ty);
            if (!t) continue;
            const int sx = 32 * tx - cx0, sy = 32 * ty - cy0;
            const int ter = t->terrain;
            // A terrain value outside the table takes the colours of entry 0 instead of reading
            // past its end.
            const uint8_t* base = TERRAIN_BASE[ter >= 1 && ter < T_COUNT ? ter : 0];
            uint8_t r = base[0], gg = base[1], b = base[2];
            // Neighbouring tiles differ in tx + ty by one, so they take turns between a darker and
            // a lighter shade and form a chequerboard. The marks below start from the shaded
            // colour, which keeps the pattern visible in them.
            if ((tx + ty) & 1) {
                r = (uint8_t)(r - 4);
                gg = (uint8_t)(gg - 3);
                b = (uint8_t)(b - 2);
            } else {
                r = (uint8_t)(r + 8);
                gg = (uint8_t)(gg + 4);
            }
            canvas_rect(sx, sy, 32, 32, rgb(r, gg, b));
            if (ter == T_GRASS || ter == T_SCRAP) {
                // Two short strokes and two dots at fixed places in the tile, darker than its
                // ground. Scrap tiles get them too, under the heap that is drawn further down.
                canvas_line(sx + 4, sy + 10, sx + 14, sy + 18, rgb(r - 28, gg - 24, b - 12));
                canvas_line(sx + 18, sy + 6, sx + 28, sy + 14, rgb(r - 22, gg - 18, b - 10));
                canvas_disc(sx + 9, sy + 22, 1, rgb(r - 35, gg - 30, b - 15));
                canvas_disc(sx + 24, sy + 26, 1, rgb(r - 30, gg - 26, b - 12));
            }
            if (ter == T_RUBBLE) {
                canvas_disc(sx + 8, sy + 10, 3, rgb(120, 95, 60));
                canvas_disc(sx + 22, sy + 18, 3, rgb(138, 110, 70));
                canvas_disc(sx + 14, sy + 24, 2, rgb(105, 85, 55));
                canvas_disc(sx + 26, sy + 8, 2, rgb(155, 125, 80));
            } else if (ter == T_ROAD) {
                canvas_rect(sx + 3, sy + 13, 26, 6, rgb(195, 165, 105));
                canvas_rect(sx + 2, sy + 16, 28, 1, rgb(225, 195, 130));
                canvas_rect(sx + 16, sy + 2, 1, 28, rgb(165, 140, 95));
            } else if (ter == T_SCRAP && t->scrap > 0) {
                const int amount = t->scrap;
                // The heap grows with what the tile still holds: 3 pieces at 1 to 27, one more for
                // each further 28, and at most 9, which is reached at 168. A tile with 100 left
                // shows 3 + 3 = 6.
                const int n = 3 + std::min(amount / 28, 6);
                for (int k = 0; k < n; k++) {
                    // Odd pieces are a pixel larger than even ones, and all gain another pixel
                    // once more than 120 is left. R is at least 4, so the smallest disc below
                    // still has a radius of 2.
                    const int R = 4 + (k & 1) + (amount > 120 ? 1 : 0);
                    // (7 * k) % 14 alternates between 0 and 7, and (5 * k) % 10 between 0 and 5,
                    // so the pieces form two columns. The last term raises them 2 pixels after
                    // every third piece. Piece 4 lands at sx + 9, sy + 11.
                    const int pcx = sx + 9 + (7 * k) % 14;
                    const int pcy = sy + 13 + (5 * k) % 10 - 2 * (k / 3);
                    // Each piece is three discs whose radii shrink by one from disc to disc, the
                    // later ones moved upward. The last and brightest ends up near the top.
                    canvas_disc(pcx, pcy, R, rgb(235, 190, 85));
                    canvas_disc(pcx - 1, pcy - R / 2, R - 1, rgb(210, 165, 70));
                    canvas_disc(pcx + 1, pcy - R + 1, R - 2, rgb(255, 215, 120));
                }
            }
        }
    }

    // The frame is shown fully revealed: its tiles are marked visible first,
    // so the shading pass below leaves them as they are.
    GameMap* m = &g->map;
    // Without fog memory there is nothing to mark or shade, and the ground stays as painted. With
    // it, the loops below write to the match's own fog grid and not to a copy, so the tiles in the
    // frame stay visible after the capture.
    if (!m->fog) return;
    for (int ty = ty0; ty <= ty1; ty++)
        for (int tx = tx0; tx <= tx1; tx++)
            if (tx < 128 && ty < 128 && map_in_bounds(m, tx, ty)) m->fog[(size_t)ty * m->w + tx] = FOG_VISIBLE;
    for (int ty = ty0; ty <= ty1; ty++) {
        for (int tx = tx0; tx <= tx1; tx++) {
            // The same bounds as in the marking loop, so the two passes cover the same tiles. If
            // one of them changes, the other has to follow, or tiles left unmarked will be
            // darkened.
            if (tx >= 128 || ty >= 128 || !map_in_bounds(m, tx, ty)) continue;
            const uint8_t fs = m->fog[(size_t)ty * m->w + tx];
            if (fs >= FOG_VISIBLE) continue;
            // Share of the brightness that is kept: 0.7 for a tile seen before, 0.45 for any other
            // that is not visible.
            const float k = fs == FOG_SEEN ? 0.7f : 0.45f;
            const int sx = 32 * tx - cx0, sy = 32 * ty - cy0;
            // Pixels are written straight into the canvas here, without the canvas calls and their
            // checks, so the tile is cut to the canvas by hand. At the frame's edge sx may be
            // negative, or sx + 32 beyond 640.
            for (int y = std::max(sy, 0); y < std::min(sy + 32, CH); y++)
                for (int x = std::max(sx, 0); x < std::min(sx + 32, CW); x++) {
                    uint8_t* p = (uint8_t*)(g_buf + (size_t)y * CW + x);
                    // Only the three colour bytes are scaled; the alpha byte beside them is left
                    // alone.
                    for (int ch = 0; ch < 3; ch++) p[ch] = (uint8_t)(int)((float)p[ch] * k);
                }
        }
    }
}

// ---------------------------------------------------------------- buildings

static void draw_bld(const Building* b, int sx, int sy) {
    // A footprint no map can hold is a corrupt record; drawing it could take ages.
    if (b->w < 1 || b->h < 1 || b->w > 128 || b->h > 128) return;
    // Footprint in pixels. With the sides limited to 128 tiles above, each is at most 4096, so the
    // products and sums below stay small.
    const int W = 32 * b->w, H = 32 * b->h;
    const SDL_Color base = snap_color(b->faction);
    SDL_Color lite, dark;
    {
        // lite moves each channel toward 255 by the share SPR_BLD_LITE, and dark halves it, so 55
        // becomes 27. The sprite recipe picks between base, lite and dark for each of its steps.
        const uint8_t ch[3] = {base.r, base.g, base.b};
        int l[3], d[3];
        for (int i = 0; i < 3; i++) {
            l[i] = (int)((float)ch[i] + (float)(255 - ch[i]) * SPR_BLD_LITE);
            d[i] = ch[i] / 2;
        }
        lite = rgb(l[0], l[1], l[2]);
        dark = rgb(d[0], d[1], d[2]);
    }
    // The turret's ring, its only dark element, is darker in the snapshot.
    if (b->type == BT_TURRET) dark = scale_color(base, 0.45f);

    // 1. Bevelled frame, moved outward by 2 pixels.
    canvas_rect(sx - 2, sy - 2, W + 4, H + 4, rgb(22, 20, 16));
    // The rectangles are laid from the outside in. Each covers the middle of the one before and
    // leaves a border of it standing: 2 pixels of the dark edge, 2 of the next colour, then 1. The
    // last is a lighter strip along the top, 6 pixels high.
    canvas_rect(sx, sy, W, H, rgb(210, 185, 130));
    canvas_rect(sx + 2, sy + 2, W - 4, H - 4, rgb(175, 157, 130));
    canvas_rect(sx + 3, sy + 3, W - 6, H - 6, rgb(205, 183, 150));
    canvas_rect(sx + 3, sy + 3, W - 6, 6, rgb(235, 215, 185));

    // 2. The kind's own sprite recipe at 1:1, clipped only by the canvas.
    const SprRecipe rc = sprites_bld_recipe(b->type, b->faction);
    // Steps are painted in the order of the recipe, later ones over earlier ones, so the order is
    // part of the picture.
    for (int i = 0; i < rc.count; i++) {
        const SprOp* op = &rc.ops[i];
        int a[4];
        // Works out the step's four numbers for this footprint. Their meaning depends on the kind:
        // the first two are a position, while the last two are a size, a radius and rim, or the
        // second end of a line. That is why only SPR_LINE adds sx and sy to them.
        sprites_op_args(op, W, H, a);
        const SDL_Color col = sprites_op_color(op, base, lite, dark);
        switch (op->kind) {
            case SPR_PX: canvas_px(sx + a[0], sy + a[1], col); break;
            case SPR_RECT: canvas_rect(sx + a[0], sy + a[1], a[2], a[3], col); break;
            case SPR_DISC: canvas_disc(sx + a[0], sy + a[1], a[2], col); break;
            case SPR_RING: canvas_ring(sx + a[0], sy + a[1], a[2], a[3], col); break;
            case SPR_LINE: canvas_line(sx + a[0], sy + a[1], sx + a[2], sy + a[3], col); break;
        }
    }

    // 3. Construction overlay.
    if (b->build < 1.0f) {
        // p is how far down the progress line lies, n the length of the progress bar, rounded to
        // the nearest pixel. For W = 96, H = 64 and build = 0.5 they are 32 and 48.
        const int p = to_px(b->build * (float)H);
        const int n = to_px((float)W * b->build + 0.5f);
        // The light area starts 2 pixels down and ends at the progress line, hence p - 2; the test
        // keeps its height above 0.
        if (p > 2) canvas_rect(sx + 2, sy + 2, W - 4, p - 2, rgb(235, 232, 220));
        canvas_line(sx, sy, sx, sy + H, rgb(175, 145, 85));
        canvas_line(sx + W - 1, sy, sx + W - 1, sy + H, rgb(175, 145, 85));
        canvas_line(sx, sy, sx + W, sy, rgb(205, 175, 105));
        canvas_line(sx, sy + p, sx + W, sy + p, rgb(215, 185, 115));
        canvas_line(sx, sy + H - 1, sx + W, sy + H - 1, rgb(155, 125, 70));
        canvas_line(sx + 2, sy + 2, sx + W - 2, sy + H - 2, rgb(150, 120, 65));
        canvas_line(sx + W - 2, sy + 2, sx + 2, sy + H - 2, rgb(150, 120, 65));
        // Buildings two or more tiles wide get a middle upright in their scaffold.
        if (b->w >= 2) canvas_line(sx + W / 2, sy, sx + W / 2, sy + H, rgb(165, 135, 75));
        // The bar sits in the place where the health bar goes. The health bar is painted later and
        // covers this strip fully, so a damaged building under construction shows its health
        // instead.
        canvas_rect(sx, sy - 7, W, 4, rgb(55, 50, 40));
        if (n >= 1) canvas_rect(sx, sy - 7, n, 4, rgb(120, 220, 120));
    }

    // 4. Damage marks and 5. health bar.
    if (!(b->max_hp > 0.0f) || !(b->hp < 0.95f * b->max_hp)) return;
    // Share of the health that is gone. The test above lets through only buildings with less than
    // 95 percent left and a maximum above 0, so the division is sound and d is above 0. Marks add
    // up as d passes 0.25, 0.45, 0.5 and 0.65: 30 of 100 left gives 0.7 and shows them all.
    const float d = 1.0f - b->hp / b->max_hp;
    // Size of the scorched patches, with lower limits for small footprints. A single tile gives 8
    // by 6. Further down, mw - 1 and mh - 1 stay at least 2 and 1 because of these limits.
    const int mw = std::max(W / 4, 3), mh = std::max(H / 5, 2);
    canvas_rect(sx + W / 4, sy + H / 3, mw, mh, rgb(45, 35, 25));
    canvas_disc(sx + W / 3, sy + H / 2, mw / 2 + 1, rgb(38, 30, 22));
    if (d > 0.25f) {
        canvas_rect(sx + W / 2, sy + H / 2, mw, mh, rgb(55, 40, 28));
        canvas_disc(sx + 2 * W / 3, sy + H / 3, mw / 3 + 1, rgb(48, 36, 24));
    }
    if (d > 0.45f) {
        canvas_rect(sx + W / 6, sy + 2 * H / 3, mw - 1, mh - 1, rgb(50, 38, 26));
        canvas_disc(sx + W / 5, sy + H / 4, 2, rgb(60, 42, 28));
    }
    // The first two cracks share the point at half the width and two thirds of the height, so they
    // read as one broken line across the building. These and the third appear at any damage that
    // gets this far.
    canvas_line(sx + 3, sy + H / 4, sx + W / 2, sy + 2 * H / 3, rgb(28, 24, 18));
    canvas_line(sx + W / 2, sy + 2 * H / 3, sx + W - 3, sy + H / 3, rgb(28, 24, 18));
    canvas_line(sx + W / 5, sy + 4, sx + 3 * W / 5, sy + H / 2, rgb(32, 26, 20));
    if (d > 0.5f) {
        canvas_line(sx + W / 3, sy + 2, sx + W / 3 + 3, sy + H - 2, rgb(22, 18, 14));
        canvas_line(sx + 2 * W / 3, sy + H / 5, sx + W / 4, sy + H - 3, rgb(24, 20, 16));
        canvas_rect(sx + 2, sy + H - 4, 5, 3, rgb(95, 78, 55));
        canvas_rect(sx + W - 9, sy + H - 5, 7, 4, rgb(85, 70, 50));
        canvas_rect(sx + W / 2 - 2, sy + H - 3, 6, 3, rgb(90, 72, 48));
    }
    if (d > 0.65f) {
        // Glowing spots, painted after the dark patches and cracks so that they stay visible on
        // top.
        canvas_disc(sx + W / 2, sy + H / 2, 2, rgb(220, 110, 40));
        canvas_disc(sx + W / 3 + 2, sy + 2 * H / 3, 1, rgb(255, 160, 60));
        canvas_rect(sx + 4, sy + 3, 3, 2, rgb(40, 32, 24));
        canvas_rect(sx + W - 8, sy + 4, 4, 3, rgb(35, 28, 20));
    }
    // Painted last, above the roof line. It is a dark frame one pixel wider on each side, an empty
    // trough, then the filled part.
    canvas_rect(sx - 1, sy - 7, W + 2, 5, rgb(20, 18, 14));
    canvas_rect(sx, sy - 6, W, 3, rgb(55, 48, 36));
    // Length of the filled part, rounded: W = 64 at 30 percent gives 19.2 + 0.5, cut to 19. A
    // building with negative health gets no fill, as the next line draws from 1 pixel up.
    const int n = to_px(std::fmaf((float)W, b->hp / b->max_hp, 0.5f));
    if (n >= 1) canvas_rect(sx, sy - 6, n, 3, rgb(base.r, base.g, 40));
}

// ---------------------------------------------------------------- wrecks

static void paint_wreck(const Wreck* w, int sx, int sy) {
    // Paints what is left of a unit, in burnt colours that are the same for all factions. Only
    // stripe carries a trace of the owner, at 38 percent of the faction colour.
    const SDL_Color shadow = rgb(42, 36, 28), hull = rgb(28, 24, 20), part = rgb(48, 42, 36);
    const SDL_Color detail = rgb(40, 36, 30), cargo = rgb(55, 48, 40);
    const SDL_Color stripe = scale_color(snap_color(w->faction), 0.38f);
    const float h = safe_angle(w->heading);
    const float c = std::cos(h), s = std::sin(h);
    int ax, ay, bx, by;
    // Turns a point given relative to the wreck's centre by its heading. Wheels, barrels and some
    // corner points go through it, while the hull rectangles use plain offsets and stay upright at
    // any heading.
    auto R = [&](float lx, float ly, int* ox, int* oy) { rot_anchor(sx, sy, lx, ly, c, s, ox, oy); };
    // Four discs at the corners of a square about the centre, turned with the heading. It uses the
    // shared ax and ay and leaves the last wheel's point in them, so a case has to use its own
    // point before calling this, or work it out afterwards.
    auto wheels4 = [&]() {
        const float o = 9.338001f;
        const float pts[4][2] = {{-o, -o}, {o, -o}, {-o, o}, {o, o}};
        for (const auto& p : pts) {
            R(p[0], p[1], &ax, &ay);
            canvas_disc(ax, ay, 5, hull);
        }
    };

    // The shadow comes first and off centre, so the hull painted next covers most of it.
    canvas_disc(sx + 3, sy + 5, 13, shadow);
    switch (w->type) {
        case UT_BUGGY:
        case UT_JEEP:
        case UT_FLAMER:
        case UT_MEDIC:
            canvas_rect(sx - 15, sy - 9, 29, 19, hull);
            canvas_rect(sx - 12, sy - 7, 24, 13, stripe);
            wheels4();
            R(-6.6700006f, -6.6700006f, &ax, &ay);
            canvas_rect(ax - 1, ay - 1, 11, 7, part);
            break;
        case UT_TANK:
        case UT_BEAST:
        case UT_RAVAGER:
            canvas_rect(sx - 17, sy - 11, 35, 21, hull);
            canvas_rect(sx - 15, sy - 8, 29, 16, stripe);
            canvas_rect(sx - 16, sy - 4, 5, 11, part);
            canvas_rect(sx + 11, sy - 4, 5, 11, part);
            canvas_disc(sx, sy - 3, 8, hull);
            canvas_disc(sx, sy - 3, 5, part);
            R(0.0f, -9.338001f, &ax, &ay);
            // The barrel runs between two turned points on the same local axis, so it keeps its
            // length and swings with the heading.
            R(0.0f, -22.678001f, &bx, &by);
            canvas_line(ax, ay, bx, by, detail);
            break;
        case UT_ARTILLERY:
        case UT_ROCKET:
            canvas_rect(sx - 16, sy - 9, 32, 19, hull);
            canvas_rect(sx - 13, sy - 7, 27, 13, stripe);
            R(-9.338001f, 6.6700006f, &ax, &ay);
            canvas_disc(ax, ay, 5, hull);
            R(9.338001f, 6.6700006f, &ax, &ay);
            canvas_disc(ax, ay, 5, hull);
            R(-4.0020003f, -4.0020003f, &ax, &ay);
            R(9.338001f, -17.342001f, &bx, &by);
            canvas_line(ax, ay, bx, by, part);
            break;
        case UT_INFANTRY:
        case UT_MUTANT:
            canvas_disc(sx + 1, sy + 3, 8, hull);
            canvas_disc(sx, sy, 7, stripe);
            canvas_disc(sx - 4, sy + 5, 4, part);
            canvas_disc(sx + 5, sy + 4, 3, detail);
            break;
        case UT_HARVESTER:
            canvas_rect(sx - 19, sy - 12, 37, 24, hull);
            canvas_rect(sx - 16, sy - 9, 32, 19, stripe);
            R(-12.0060005f, -4.0020003f, &ax, &ay);
            canvas_rect(ax - 1, ay - 1, 13, 11, part);
            wheels4();
            canvas_rect(sx - 5, sy - 3, 13, 7, cargo);
            break;
        // Kinds with no case of their own get this plain shape, so a new unit type still leaves a
        // visible wreck.
        default:
            canvas_rect(sx - 13, sy - 8, 27, 16, hull);
            canvas_rect(sx - 11, sy - 5, 21, 11, stripe);
            canvas_disc(sx - 7, sy + 3, 4, part);
            canvas_disc(sx + 8, sy - 1, 4, part);
            break;
    }
    // Two puffs of smoke above the wreck, the higher one smaller and lighter. They are drawn after
    // the switch, for all kinds alike.
    canvas_disc(sx + 4, sy - 11, 4, rgb(70, 68, 64));
    canvas_disc(sx + 7, sy - 16, 3, rgb(90, 88, 82));
}

// ---------------------------------------------------------------- shots and particles

static void paint_bullet(const Bullet* b, float camx, float camy) {
    // Paints the trail first and the shot itself over it. Which trail is used depends on the
    // flight: a shell or rocket with an arc above 0.5 follows its curve back, and anything else
    // trails in a straight line.
    const int sx = to_px(b->x - camx), sy = to_px(b->y - camy);
    const int kind = b->kind;
    const bool lobbed_kind = kind == BULLET_SHELL || kind == BULLET_ROCKET;
    if (lobbed_kind && b->arc > 0.5f) {
        const int n = kind == BULLET_ROCKET ? 29 : 23;
        for (int k = 1; k <= n - 1; k++) {
            // Each step goes back 1.8 percent of the flight, and the trail stops where it would
            // begin before the launch. At prog = 0.1 steps 1 to 5 are drawn, and step 6 would be
            // at -0.008.
            const float p = b->prog - 0.018f * (float)k;
            if (p < 0.0f) break;
            const float wx = b->ox + (b->tx - b->ox) * p;
            // Straight line from start to target, raised by a parabola. The lift 4 * arc * p * (1
            // - p) is 0 at both ends and equals arc half way, at p = 0.5. Up on the canvas is a
            // smaller y, hence the minus.
            const float wy = b->oy + (b->ty - b->oy) * p - 4.0f * b->arc * p * (1.0f - p);
            const int px = to_px(wx - camx), py = to_px(wy - camy);
            // The green channel fades with the distance behind the shot and stays above 0 over the
            // whole trail: 120 - 3 * 28 = 36 for rockets and 200 - 7 * 22 = 46 for shells.
            if (kind == BULLET_ROCKET)
                canvas_disc(px, py, k < 4 ? 2 : 1, rgb(255, 120 - 3 * k, 30));
            else
                canvas_disc(px, py, 1, rgb(255, 200 - 7 * k, 50));
        }
    } else {
        // The shot flies toward its target, so the opposite direction gives the trail without any
        // memory of earlier positions.
        const float dx = b->tx - b->x, dy = b->ty - b->y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // Within one pixel of the target the direction means little, and at 0 the division would
        // fail, so no trail is drawn. A NaN distance fails the test too.
        if (d > 1.0f) {
            const float ux = dx / d, uy = dy / d;
            const int n = kind == BULLET_TRACER ? 33 : 15;
            for (int k = 1; k <= n - 1; k++) {
                // Points lie 0.75 pixels apart and so overlap into a solid streak: 32 steps make
                // 24 pixels for a tracer, 14 steps about 10 for the rest.
                const int px = px_add(sx, -to_px(ux * (float)k * 0.75f));
                const int py = px_add(sy, -to_px(uy * (float)k * 0.75f));
                if (kind == BULLET_TRACER) {
                    canvas_disc(px, py, k <= 2 ? 2 : 1, rgb(255 - 9 * k, 80, 255));
                    canvas_px(px, py, rgb(220, 180, 255));
                } else {
                    canvas_disc(px, py, 1, rgb(255, 200 - 8 * k, 50));
                }
            }
        }
    }
    // The head is a glow with a brighter disc one pixel smaller on it. Shells and rockets get a
    // radius of 8, even when they fly flat and have the straight trail.
    const int R = lobbed_kind ? 8 : 5;
    canvas_disc(sx, sy, R + 1, rgb(255, 160, 40));
    canvas_disc(sx, sy, R, rgb(255, 240, 140));
    canvas_px(px_add(sx, 1), sy, rgb(255, 255, 220));
    if (kind == BULLET_ROCKET) {
        canvas_disc(px_add(sx, -3), px_add(sy, 1), 4, rgb(255, 70, 30));
        canvas_disc(px_add(sx, 2), px_add(sy, -2), 3, rgb(255, 200, 80));
    } else if (kind == BULLET_TRACER) {
        // A tracer paints over the head just drawn: the first disc has the same size as the orange
        // glow and hides it, and the second is the pale core.
        canvas_disc(sx, sy, R + 1, rgb(120, 200, 255));
        canvas_disc(sx, sy, R - 1, rgb(240, 220, 255));
    }
}

static void paint_particle(const Particle* p, float camx, float camy) {
    // Written so that a NaN life is turned away with the values at or below 0.
    if (!(p->life > 0.0f)) return;
    const int sx = to_px(p->x - camx), sy = to_px(p->y - camy);
    if (sx < -12 || sx > 652 || sy < -12 || sy > 372) return;
    // A missing maximum counts as 1, which keeps the division below defined.
    const float ml = p->max_life > 0.0f ? p->max_life : 1.0f;
    // Share of life left. It sets the brightness, and a particle below a tenth is not drawn at
    // all: life 0.5 of 1 halves each channel, so 200 becomes 100.
    const float f = p->life / ml;
    if (!(f >= 0.1f)) return;
    // Base size for each kind. For smoke and fire it is widened into two disc radii, s + 3 and s +
    // 1; the others use it as the side of a square, s + 1 pixels long.
    const int s = p->kind == PART_SMOKE ? 11 : p->kind == PART_FIRE ? 14 : p->kind == PART_DEBRIS ? 7 : 5;
    // A life above its maximum keeps the low 8 bits of each channel.
    const int r = to_px(f * (float)p->r), gg = to_px(f * (float)p->g), b = to_px(f * (float)p->b);
    const SDL_Color c = rgb(r, gg, b);
    const SDL_Color half = rgb(c.r / 2, c.g / 2, c.b / 2);
    if (p->kind == PART_SMOKE || p->kind == PART_FIRE) {
        canvas_disc(sx, sy, s + 3, half);
        canvas_disc(sx, sy, s + 1, c);
        if (p->kind == PART_FIRE) {
            // The hot centre appears only while fire is young: the yellow part above 40 percent of
            // its life and the pale core above 65 percent. It shrinks away from the inside out as
            // the particle ages.
            if (f > 0.4f) canvas_disc(sx, sy - 2, s / 2 + 2, rgb(255, to_px(230.0f * f), 90));
            if (f > 0.65f) canvas_disc(sx + 1, sy - 3, s / 3 + 1, rgb(255, 255, 180));
        }
    } else {
        canvas_rect(sx - s / 2, sy - s / 2, s + 1, s + 1, c);
    }
}

// ---------------------------------------------------------------- HUD mock

static SDL_Color mini_color(int terrain) {
    // The cases are terrain values written as plain numbers, so they have to follow if the terrain
    // list is renumbered. Values without a case, 2 among them, take the default ground colour.
    switch (terrain) {
        case 1: return rgb(90, 78, 60);
        case 3: return rgb(210, 170, 78);
        case 4: return rgb(44, 78, 120);
        case 5: return rgb(110, 104, 98);
        case 6: return rgb(200, 170, 70);
        default: return rgb(120, 104, 78);
    }
}

// Paints a still picture of the interface over the finished scene. It first gathers counts from
// the match and then draws top bar, mini-view and bottom bar at fixed canvas positions.
static void paint_hud_mock(Game* g, float camx, float camy) {
    const int human = g->human;
    const SDL_Color P = snap_color(human);
    const SDL_Color X = snap_color(enemy_of(g->human));
    const SDL_Color white = rgb(255, 255, 255);

    // hn and en count living units of the player and of everyone else, hb the player's standing
    // buildings, su and sb the selected units and buildings.
    int hn = 0, en = 0, hb = 0, su = 0, sb = 0;
    const int nu = clamp_count(g->unit_count, MAX_UNITS);
    const int nb = clamp_count(g->bld_count, MAX_BUILDINGS);
    for (int i = 0; i < nu; i++) {
        if (g->units[i].dead) continue;
        // All units that are not the player's are counted together, whatever their faction, and
        // shown in the one colour X.
        if (g->units[i].faction == human)
            hn++;
        else
            en++;
    }
    int supply = 0, demand = 0;
    for (int i = 0; i < nb; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead || b->faction != human) continue;
        hb++;
        // A building still under construction is in the building count above but takes no part in
        // the power balance. A NaN progress counts as unfinished.
        if (!(b->build >= 1.0f)) continue;
        bld_power_use(b->type, &supply, &demand);
    }
    const int ns = clamp_count(g->sel_count, MAX_SELECTION);
    for (int i = 0; i < ns; i++) {
        // Each selected id is tried as a unit first and then as a building. An id that is neither
        // is left out, so su + sb may be smaller than the selection list.
        if (sel_unit(g, g->selection[i]))
            su++;
        else if (sel_bld(g, g->selection[i]))
            sb++;
    }

    // Gauges.
    const int scrap = human >= 0 && human < 4 ? g->scrap[human] : 0;
    const int s = std::max(scrap, 0);
    // The gauge is full at 8000. Above that its end moves along, 500 ahead of the amount, so it
    // stays just short of full: 9500 is drawn against 10,000 as 95 percent.
    const int cap = scrap > 8000 ? s + 500 : 8000;
    const float ratio_s = std::min((float)s / (float)cap, 1.0f);
    // A supply below 2 counts as 1, so the division on the next line cannot be by zero when the
    // player has no buildings.
    const int E = supply >= 2 ? supply : 1;
    // Share of supply in supply and demand together, so the bar is half full when they are equal.
    // Supply 30 with demand 10 gives 0.75.
    const float ratio_p = std::min((float)E / (float)(E + demand), 1.0f);

    // Top bar.
    canvas_rect(0, 0, 640, 22, rgb(22, 26, 32));
    canvas_rect(0, 0, 640, 2, rgb(55, 62, 70));
    canvas_rect(0, 21, 640, 1, rgb(90, 110, 70));
    canvas_rect(0, 22, 640, 1, rgb(40, 48, 40));
    canvas_rect(3, 3, 16, 16, rgb(12, 14, 16));
    canvas_rect(5, 5, 12, 12, P);
    canvas_rect(7, 7, 8, 8, rgb((P.r >> 1) + 40, (P.g >> 1) + 40, (P.b >> 1) + 40));
    canvas_rect(24, 5, 8, 12, rgb(40, 34, 18));
    canvas_rect(26, 7, 4, 8, rgb(220, 190, 70));
    canvas_disc(28, 11, 3, rgb(255, 220, 90));
    canvas_rect(36, 6, 179, 10, rgb(28, 26, 18));
    // The gauge is 179 pixels wide, and the empty trough behind it is painted first. A width of 0
    // is skipped.
    const int ws = (int)(ratio_s * 179.0f);
    if (ws >= 1) canvas_rect(36, 6, ws, 10, rgb(230, 200, 70));
    // Seven dark ticks cut the gauge into eight parts. They come after the fill, so they show on
    // the filled part as well.
    for (int k = 1; k <= 7; k++) canvas_rect(36 + (179 * k) / 8, 6, 1, 10, rgb(18, 16, 12));
    canvas_rect(36, 6, 179, 1, rgb(255, 240, 160));
    canvas_rect(36, 15, 179, 1, rgb(80, 60, 20));
    canvas_rect(225, 5, 3, 4, rgb(240, 240, 120));
    canvas_rect(224, 9, 5, 3, rgb(240, 240, 120));
    canvas_rect(226, 12, 3, 4, rgb(240, 240, 120));
    canvas_rect(235, 6, 102, 10, rgb(24, 28, 24));
    const int wp = (int)(ratio_p * 102.0f);
    // Red when supply falls short of demand, which is where the bar is less than half full; green
    // otherwise, including when the two are equal.
    if (wp >= 1) canvas_rect(235, 6, wp, 10, E < demand ? rgb(220, 70, 60) : rgb(70, 210, 90));
    for (int k = 1; k <= 4; k++) canvas_rect(235 + (102 * k) / 5, 6, 1, 10, rgb(14, 16, 14));
    canvas_rect(349, 4, 34, 14, rgb(30, 36, 30));
    canvas_rect(351, 6, 6, 10, P);
    canvas_disc(354, 8, 2, white);
    // One pixel of bar for each unit, at most 20, so that it stays inside its 34-pixel box.
    if (hn >= 1) canvas_rect(361, 8, std::min(hn, 20), 6, P);
    canvas_rect(387, 4, 34, 14, rgb(30, 36, 30));
    canvas_rect(389, 7, 8, 8, P);
    if (hb >= 1) canvas_rect(401, 8, std::min(hb, 20), 6, rgb(180, 160, 70));
    canvas_rect(592, 4, 42, 14, rgb(36, 22, 28));
    canvas_rect(596, 6, 8, 10, X);
    if (en >= 1) canvas_rect(606, 8, std::min(en, 28), 6, X);
    canvas_disc(630, 11, 4, rgb(255, 90, 40));
    canvas_disc(630, 11, 2, rgb(255, 220, 120));

    // Mini-view of the frame.
    canvas_rect(560, 26, 76, 76, rgb(8, 10, 12));
    canvas_rect(561, 27, 74, 74, rgb(70, 90, 70));
    canvas_rect(562, 28, 72, 72, rgb(28, 32, 28));
    for (int j = 0; j <= 70; j += 2)
        for (int i = 0; i <= 70; i += 2) {
            // The whole 640 by 360 frame is squeezed into the square, so the two axes have
            // different scales: 72 / 640 = 0.1125 and 72 / 360 = 0.2. Dividing by them leads from
            // a view pixel back to a world position.
            const float wx = camx + (float)i / 0.1125f, wy = camy + (float)j / 0.2f;
            // 0.03125 is 1 / 32, from world pixels to tiles. One sample colours a block of 2 by 2
            // pixels, so the view takes 36 by 36 samples.
            const int tx = (int)(wx * 0.03125f), ty = (int)(wy * 0.03125f);
            if (!map_in_bounds(&g->map, tx, ty)) continue;
            const Tile* t = map_tile(&g->map, tx, ty);
            if (t) canvas_rect(562 + i, 28 + j, 2, 2, mini_color(t->terrain));
        }
    for (int i = 0; i < nb; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead) continue;
        // The same scales the other way round, from the building's corner to a view pixel.
        // Buildings whose corner lies outside the frame are skipped, even if part of them reaches
        // into it.
        const int px = to_px(((float)((int64_t)b->tx * 32) - camx) * 0.1125f);
        const int py = to_px(((float)((int64_t)b->ty * 32) - camy) * 0.2f);
        if (px < 0 || px > 71 || py < 0 || py > 71) continue;
        canvas_rect(562 + px, 28 + py, 3, 3, snap_color(b->faction));
    }
    for (int i = 0; i < nu; i++) {
        const Unit* u = &g->units[i];
        if (u->dead) continue;
        // Units are placed in the same way but take a single pixel. They are painted after the
        // buildings and so show on top of them.
        const int px = to_px((u->x - camx) * 0.1125f), py = to_px((u->y - camy) * 0.2f);
        if (px < 0 || px > 71 || py < 0 || py > 71) continue;
        canvas_px(562 + px, 28 + py, snap_color(u->faction));
    }
    // The white border goes on last, over ground and markers alike, so that a marker at the edge
    // cannot break the line.
    for (int x = 562; x <= 633; x++) {
        canvas_px(x, 28, white);
        canvas_px(x, 99, white);
    }
    for (int y = 28; y <= 99; y++) {
        canvas_px(562, y, white);
        canvas_px(633, y, white);
    }

    // Bottom bar.
    canvas_rect(0, 332, 640, 28, rgb(18, 20, 24));
    canvas_rect(0, 332, 640, 1, rgb(70, 90, 70));
    canvas_rect(0, 333, 640, 1, rgb(40, 48, 40));
    canvas_rect(4, 335, 22, 22, rgb(12, 14, 16));
    canvas_rect(6, 337, 18, 18, P);
    canvas_disc(15, 344, 4, white);
    canvas_rect(13, 348, 4, 5, rgb(40, 40, 40));
    // With nothing selected the bar shows a sample instead: six slots, the first four filled as
    // units.
    const bool none = su == 0 && sb == 0;
    // At most ten slots. The tenth ends at 32 + 22 * 9 + 18 = 248, well clear of the four buttons
    // that start at 544.
    const int slots = none ? 6 : std::min(su + sb, 10);
    for (int k = 0; k < slots; k++) {
        const int x = 32 + 22 * k;
        canvas_rect(x, 336, 18, 20, rgb(28, 32, 28));
        canvas_rect(x + 1, 337, 16, 18, rgb(40, 48, 40));
        // Units take the first slots and buildings the ones after them. Three units and one
        // building fill slots 0 to 2 with the unit figure and slot 3 with the building block.
        if (k < su || (none && k < 4)) {
            canvas_rect(x + 4, 340, 10, 12, P);
            canvas_disc(x + 9, 343, 2, white);
        } else if (k < su + sb) {
            canvas_rect(x + 3, 340, 12, 12, P);
        }
    }
    // Four fixed buttons, drawn the same whatever is selected.
    for (int k = 0; k < 4; k++) {
        const int x = 544 + 22 * k;
        canvas_rect(x, 336, 18, 20, rgb(32, 28, 22));
        canvas_rect(x + 2, 338, 14, 16, rgb(70, 60, 40));
        switch (k) {
            case 0: canvas_rect(x + 6, 342, 6, 8, rgb(200, 180, 60)); break;
            case 1: canvas_disc(x + 9, 346, 4, rgb(255, 80, 40)); break;
            case 2: canvas_rect(x + 5, 343, 8, 6, rgb(80, 180, 255)); break;
            default: canvas_ring(x + 9, 346, 5, 2, rgb(180, 255, 120)); break;
        }
    }
}

// ---------------------------------------------------------------- units

// Recipes of the unit kinds in 30x30 sprite coordinates, scaled 1.45 and turned
// by the heading; a few rows keep fixed offsets from the centre instead.
enum UKind : uint8_t { UK_RECT, UK_DISC, UK_LINE };
enum UPoint : uint8_t { UP_T, UP_FIX };  // turned sprite point, or fixed offset from (sx, cy)
// UC_RGB uses the row's own r, g and b. UC_F is the unit's faction colour and UC_L its lighter
// tone; with these two the row's r, g and b are ignored.
enum UCol : uint8_t { UC_RGB, UC_F, UC_L };

// One drawing step. Which fields count depends on the kind: a rectangle uses the first point, ox,
// oy, w and h, a disc the first point and w, a line its two points. Only points are scaled and
// turned. Offsets and sizes are canvas pixels, so a rectangle moves with the heading but its sides
// stay upright, and its size is given as drawn.
struct URow {
    UKind kind;
    UPoint pa;
    int8_t ax, ay;  // first point (rect corner, disc centre, line start)
    UPoint pb;
    int8_t bx, by;  // line end
    int8_t ox, oy;  // rect corner offset
    uint8_t w, h;   // rect size; w is the disc radius
    UCol col;
    uint8_t r, g, b;
};

// Rows are painted from top to bottom, so later ones cover earlier ones. Many parts come in pairs:
// a dark disc and then a smaller coloured one at the same point, which leaves the dark rim as an
// outline. The order within such a pair must stay.
const URow INFANTRY_ROWS[] = {
    {UK_DISC, UP_T, 11, 23, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 19, 23, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 11, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_F,0,0,0},
    {UK_DISC, UP_T, 19, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_F,0,0,0},
    {UK_RECT, UP_T, 10, 24, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,40,36,30},
    {UK_RECT, UP_T, 18, 24, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,40,36,30},
    {UK_RECT, UP_T, 10, 20, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,55,50,42},
    {UK_RECT, UP_T, 18, 20, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,55,50,42},
    {UK_DISC, UP_T, 15, 15, UP_T, 0, 0, 0, 0, 13, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 15, 15, UP_T, 0, 0, 0, 0, 10, 0, UC_F,0,0,0},
    {UK_RECT, UP_T, 11, 17, UP_T, 0, 0, -1, -1, 12, 3, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 12, 16, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,60,55,45},
    {UK_RECT, UP_T, 16, 16, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,60,55,45},
    {UK_RECT, UP_T, 9, 12, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 19, 12, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,50,46,40},
    {UK_DISC, UP_T, 10, 16, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 10, 16, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 8, 15, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 15, 8, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 15, 8, UP_T, 0, 0, 0, 0, 6, 0, UC_L,0,0,0},
    {UK_RECT, UP_T, 12, 7, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,30,40,50},
    {UK_LINE, UP_T, 14, 6, UP_T, 14, 1, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 15, 6, UP_T, 15, 0, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 16, 14, UP_T, 16, 0, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 17, 14, UP_T, 17, 1, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 18, 14, UP_T, 18, 2, 0, 0, 0, 0, UC_RGB,45,40,34},
    {UK_DISC, UP_T, 17, 1, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,55,45},
    {UK_LINE, UP_T, 17, 2, UP_T, 20, 0, 0, 0, 0, 0, UC_RGB,70,65,55},
    {UK_LINE, UP_T, 18, 2, UP_T, 21, 1, 0, 0, 0, 0, UC_RGB,55,50,40},
};
// The first 35 rows end with the four wheel hubs. The spokes are drawn there, and the last four
// rows, three lines from the middle and a disc at their far end, lie over them. A row added before
// that point needs a new number in UNIT_SNAP.
const URow BUGGY_ROWS[] = {
    {UK_RECT, UP_FIX, -17, -12, UP_T, 0, 0, 0, 0, 35, 23, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -15, -9, UP_T, 0, 0, 0, 0, 29, 17, UC_F,0,0,0},
    {UK_RECT, UP_T, 3, 6, UP_T, 0, 0, -1, -1, 9, 4, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 21, 6, UP_T, 0, 0, -1, -1, 9, 4, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 3, 22, UP_T, 0, 0, -1, -1, 9, 4, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 21, 22, UP_T, 0, 0, -1, -1, 9, 4, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 1, 12, UP_T, 0, 0, -1, -1, 4, 9, UC_RGB,55,50,40},
    {UK_RECT, UP_T, 2, 13, UP_T, 0, 0, -1, -1, 1, 6, UC_RGB,90,80,55},
    {UK_RECT, UP_T, 6, 9, UP_T, 0, 0, -1, -1, 15, 9, UC_L,0,0,0},
    {UK_RECT, UP_T, 7, 8, UP_T, 0, 0, -1, -1, 12, 4, UC_RGB,35,55,75},
    {UK_LINE, UP_T, 8, 10, UP_T, 8, 4, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 9, 10, UP_T, 9, 4, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 18, 10, UP_T, 18, 4, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 17, 10, UP_T, 17, 4, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 8, 4, UP_T, 18, 4, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 8, 5, UP_T, 18, 5, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_DISC, UP_T, 25, 16, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 25, 16, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 25, 16, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_RECT, UP_T, 26, 20, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 27, 19, UP_T, 0, 0, -1, -1, 3, 1, UC_RGB,70,65,55},
    {UK_DISC, UP_T, 4, 11, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_DISC, UP_T, 4, 19, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_DISC, UP_T, 8, 7, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 22, 7, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 8, 7, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 22, 7, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 8, 7, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 22, 7, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_LINE, UP_FIX, 0, 0, UP_T, 29, 14, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 15, 15, UP_T, 29, 15, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_FIX, 0, 0, UP_T, 29, 16, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_DISC, UP_T, 29, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,55,45},
};
// The two hull rectangles use fixed offsets from the centre and do not turn, while nearly
// everything around them does. Close lines side by side, such as those from (15, 13) to (15, 17),
// make up one thick barrel, shaded from its edges to its middle.
const URow TANK_ROWS[] = {
    {UK_RECT, UP_T, 2, 8, UP_T, 0, 0, -1, -3, 7, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 23, 8, UP_T, 0, 0, -1, -3, 7, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 3, 10, UP_T, 0, 0, -1, -1, 4, 15, UC_RGB,70,65,58},
    {UK_RECT, UP_T, 24, 10, UP_T, 0, 0, -1, -1, 4, 15, UC_RGB,70,65,58},
    {UK_RECT, UP_T, 2, 9, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 23, 9, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 2, 18, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 23, 18, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,50,46,40},
    {UK_DISC, UP_T, 5, 11, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 5, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 5, 20, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 26, 11, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 26, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 26, 20, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_RECT, UP_FIX, -16, -7, UP_T, 0, 0, 0, 0, 32, 15, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -13, -6, UP_T, 0, 0, 0, 0, 26, 12, UC_F,0,0,0},
    {UK_RECT, UP_T, 5, 10, UP_T, 0, 0, -1, -1, 12, 4, UC_RGB,55,50,42},
    {UK_RECT, UP_T, 6, 11, UP_T, 0, 0, -1, -1, 9, 3, UC_L,0,0,0},
    {UK_DISC, UP_T, 15, 15, UP_T, 0, 0, 0, 0, 10, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 15, 15, UP_T, 0, 0, 0, 0, 9, 0, UC_L,0,0,0},
    {UK_RECT, UP_T, 18, 13, UP_T, 0, 0, -1, -1, 6, 7, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 19, 14, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 15, 12, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_LINE, UP_T, 14, 12, UP_T, 14, 2, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 15, 12, UP_T, 15, 1, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_RECT, UP_T, 7, 20, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 8, 19, UP_T, 0, 0, -1, -1, 1, 1, UC_RGB,70,65,55},
    {UK_LINE, UP_T, 15, 13, UP_T, 29, 13, 0, 0, 0, 0, UC_RGB,45,40,32},
    {UK_LINE, UP_T, 15, 14, UP_T, 29, 14, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 15, 15, UP_T, 29, 15, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 15, 16, UP_T, 29, 16, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 15, 17, UP_T, 28, 17, 0, 0, 0, 0, UC_RGB,45,40,32},
    {UK_LINE, UP_T, 18, 12, UP_T, 27, 11, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 18, 12, UP_T, 27, 12, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_DISC, UP_T, 29, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
};
// Rows 9 and 10, counted from 0, have the same place and size: the empty bed, then the load over
// it. draw_unit cuts row 10 to the fill and shows rows 11 to 13 only above a certain load, finding
// them by index. The last two rows are drawn after the wheels' spokes.
const URow HARVESTER_ROWS[] = {
    {UK_RECT, UP_FIX, -20, -13, UP_T, 0, 0, 0, 0, 41, 26, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -17, -10, UP_T, 0, 0, 0, 0, 35, 20, UC_F,0,0,0},
    {UK_RECT, UP_T, 3, 8, UP_T, 0, 0, -1, -3, 12, 12, UC_L,0,0,0},
    {UK_RECT, UP_T, 4, 8, UP_T, 0, 0, -1, -1, 9, 4, UC_RGB,35,55,75},
    {UK_RECT, UP_T, 5, 12, UP_T, 0, 0, -1, -1, 6, 3, UC_RGB,45,42,36},
    {UK_LINE, UP_T, 2, 14, UP_T, 8, 11, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 2, 15, UP_T, 8, 12, 0, 0, 0, 0, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 0, 14, UP_T, 0, 0, -1, -1, 7, 7, UC_RGB,90,80,55},
    {UK_RECT, UP_T, 1, 15, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,70,60,40},
    {UK_RECT, UP_FIX, -6, -7, UP_T, 0, 0, 0, 0, 20, 15, UC_RGB,55,48,32},
    {UK_RECT, UP_FIX, -6, -7, UP_T, 0, 0, 0, 0, 20, 15, UC_RGB,200,170,90},
    {UK_LINE, UP_T, 14, 10, UP_T, 24, 10, 0, 0, 0, 0, UC_RGB,160,130,70},
    {UK_LINE, UP_T, 14, 13, UP_T, 24, 13, 0, 0, 0, 0, UC_RGB,160,130,70},
    {UK_LINE, UP_T, 14, 16, UP_T, 24, 16, 0, 0, 0, 0, UC_RGB,160,130,70},
    {UK_RECT, UP_T, 12, 9, UP_T, 0, 0, -1, -1, 17, 1, UC_RGB,45,40,32},
    {UK_RECT, UP_T, 24, 11, UP_T, 0, 0, -1, -3, 4, 12, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 25, 12, UP_T, 0, 0, -1, -1, 1, 9, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 20, 18, UP_T, 0, 0, -1, -1, 6, 3, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 21, 17, UP_T, 0, 0, -1, -1, 3, 1, UC_RGB,70,65,55},
    {UK_DISC, UP_T, 4, 10, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_DISC, UP_T, 2, 16, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,220,180,60},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_LINE, UP_T, 5, 7, UP_T, 5, 2, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 6, 7, UP_T, 6, 3, 0, 0, 0, 0, UC_RGB,50,46,40},
};
// All 43 rows come before the spokes, so these lie on top of the finished picture. The rows ending
// near (3, 2) form the long barrel, with its mount painted before it and the end piece after it.
const URow ARTILLERY_ROWS[] = {
    {UK_RECT, UP_T, 1, 18, UP_T, 0, 0, -1, -1, 12, 4, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 21, 18, UP_T, 0, 0, -1, -1, 12, 4, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 0, 19, UP_T, 0, 0, -1, -1, 6, 3, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 26, 19, UP_T, 0, 0, -1, -1, 6, 3, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 2, 20, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,55,50,40},
    {UK_RECT, UP_T, 26, 20, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,55,50,40},
    {UK_RECT, UP_FIX, -16, -6, UP_T, 0, 0, 0, 0, 32, 15, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -13, -3, UP_T, 0, 0, 0, 0, 26, 10, UC_F,0,0,0},
    {UK_RECT, UP_T, 5, 14, UP_T, 0, 0, -1, -1, 3, 7, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 23, 14, UP_T, 0, 0, -1, -1, 3, 7, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 22, 12, UP_T, 0, 0, -1, -3, 9, 12, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 23, 13, UP_T, 27, 13, 0, 0, 0, 0, UC_RGB,90,80,55},
    {UK_LINE, UP_T, 23, 15, UP_T, 27, 15, 0, 0, 0, 0, UC_RGB,90,80,55},
    {UK_LINE, UP_T, 23, 17, UP_T, 27, 17, 0, 0, 0, 0, UC_RGB,90,80,55},
    {UK_RECT, UP_T, 23, 14, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,200,160,60},
    {UK_RECT, UP_T, 25, 16, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,200,160,60},
    {UK_RECT, UP_T, 10, 8, UP_T, 0, 0, -1, -1, 15, 7, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 11, 9, UP_T, 0, 0, -1, -1, 12, 4, UC_L,0,0,0},
    {UK_RECT, UP_T, 12, 8, UP_T, 0, 0, -1, -1, 9, 1, UC_RGB,255,200,40},
    {UK_DISC, UP_FIX, 0, -1, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_FIX, 0, -1, UP_T, 0, 0, 0, 0, 4, 0, UC_L,0,0,0},
    {UK_RECT, UP_T, 13, 13, UP_T, 0, 0, -1, -1, 6, 4, UC_RGB,55,50,40},
    {UK_RECT, UP_T, 14, 14, UP_T, 0, 0, -1, -1, 3, 1, UC_RGB,90,80,55},
    {UK_LINE, UP_T, 15, 11, UP_T, 3, 1, 0, 0, 0, 0, UC_RGB,45,40,32},
    {UK_LINE, UP_T, 15, 12, UP_T, 3, 2, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 15, 13, UP_T, 2, 1, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 15, 14, UP_T, 3, 3, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 15, 15, UP_T, 4, 4, 0, 0, 0, 0, UC_RGB,45,40,32},
    {UK_DISC, UP_T, 10, 8, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,70,65,55},
    {UK_DISC, UP_T, 7, 5, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 12, 16, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 16, 16, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 1, 0, UP_T, 0, 0, -1, -1, 7, 6, UC_RGB,60,55,45},
    {UK_RECT, UP_T, 2, 1, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,30,28,24},
    {UK_DISC, UP_T, 3, 2, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_LINE, UP_T, 20, 11, UP_T, 20, 6, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_DISC, UP_T, 20, 5, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,200,200,80},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 8, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 22, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
};
// No row here uses UC_F or UC_L, so this kind looks the same for every faction. The last three
// rows, a red disc and two white bars across each other, come after the spokes so that nothing
// covers the sign.
const URow MEDIC_ROWS[] = {
    {UK_RECT, UP_FIX, -15, -7, UP_T, 0, 0, 0, 0, 29, 22, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -12, -4, UP_T, 0, 0, 0, 0, 23, 16, UC_RGB,245,245,245},
    {UK_RECT, UP_FIX, -10, -3, UP_T, 0, 0, 0, 0, 20, 13, UC_RGB,255,255,255},
    {UK_RECT, UP_T, 2, 13, UP_T, 0, 0, -1, -1, 4, 9, UC_RGB,55,50,40},
    {UK_RECT, UP_T, 3, 14, UP_T, 0, 0, -1, -1, 1, 6, UC_RGB,90,80,55},
    {UK_RECT, UP_T, 4, 14, UP_T, 0, 0, -1, -1, 4, 6, UC_RGB,40,38,32},
    {UK_LINE, UP_T, 4, 15, UP_T, 6, 15, 0, 0, 0, 0, UC_RGB,70,65,55},
    {UK_LINE, UP_T, 4, 17, UP_T, 6, 17, 0, 0, 0, 0, UC_RGB,70,65,55},
    {UK_DISC, UP_T, 4, 12, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_DISC, UP_T, 4, 20, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_RECT, UP_T, 5, 8, UP_T, 0, 0, -1, -1, 10, 7, UC_RGB,190,215,235},
    {UK_RECT, UP_T, 6, 9, UP_T, 0, 0, -1, -1, 7, 4, UC_RGB,160,190,220},
    {UK_RECT, UP_T, 12, 12, UP_T, 0, 0, -1, -1, 3, 15, UC_RGB,200,200,205},
    {UK_RECT, UP_T, 13, 13, UP_T, 0, 0, -1, -1, 1, 12, UC_RGB,170,170,175},
    {UK_RECT, UP_T, 20, 13, UP_T, 0, 0, -1, -1, 6, 12, UC_RGB,230,230,235},
    {UK_RECT, UP_T, 21, 14, UP_T, 0, 0, -1, -1, 3, 9, UC_RGB,210,210,215},
    {UK_RECT, UP_T, 4, 10, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,50,48,42},
    {UK_RECT, UP_T, 4, 20, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,50,48,42},
    {UK_RECT, UP_T, 24, 18, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 25, 17, UP_T, 0, 0, -1, -1, 3, 1, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 8, 3, UP_T, 0, 0, -1, -1, 20, 4, UC_RGB,240,40,40},
    {UK_RECT, UP_T, 10, 2, UP_T, 0, 0, -1, -1, 15, 3, UC_RGB,255,80,80},
    {UK_RECT, UP_T, 11, 1, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,255,220,80},
    {UK_RECT, UP_T, 16, 1, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,80,180,255},
    {UK_RECT, UP_T, 18, 11, UP_T, 0, 0, -1, -1, 9, 4, UC_RGB,200,40,40},
    {UK_RECT, UP_T, 19, 12, UP_T, 0, 0, -1, -1, 6, 1, UC_RGB,255,200,200},
    {UK_DISC, UP_T, 9, 24, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 21, 24, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 9, 24, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 21, 24, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 9, 24, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 21, 24, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 15, 10, UP_T, 0, 0, 0, 0, 10, 0, UC_RGB,230,35,35},
    {UK_RECT, UP_T, 13, 4, UP_T, 0, 0, -1, -1, 6, 17, UC_RGB,255,255,255},
    {UK_RECT, UP_T, 9, 8, UP_T, 0, 0, -1, -1, 17, 6, UC_RGB,255,255,255},
};
// 25 rows lead up to the hubs. After the spokes come six lines of a frame above the body, then
// three lines from the centre and a disc at their end.
const URow JEEP_ROWS[] = {
    {UK_RECT, UP_FIX, -16, -9, UP_T, 0, 0, 0, 0, 32, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -13, -6, UP_T, 0, 0, 0, 0, 26, 12, UC_F,0,0,0},
    {UK_RECT, UP_T, 3, 12, UP_T, 0, 0, -1, -1, 4, 9, UC_RGB,55,50,40},
    {UK_RECT, UP_T, 4, 13, UP_T, 0, 0, -1, -1, 1, 6, UC_RGB,90,80,55},
    {UK_RECT, UP_T, 5, 13, UP_T, 0, 0, -1, -1, 4, 6, UC_RGB,40,38,32},
    {UK_LINE, UP_T, 5, 14, UP_T, 7, 14, 0, 0, 0, 0, UC_RGB,70,65,55},
    {UK_LINE, UP_T, 5, 16, UP_T, 7, 16, 0, 0, 0, 0, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 7, 10, UP_T, 0, 0, -1, -1, 12, 7, UC_L,0,0,0},
    {UK_RECT, UP_T, 8, 12, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,45,40,35},
    {UK_RECT, UP_T, 14, 12, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,45,40,35},
    {UK_RECT, UP_T, 22, 11, UP_T, 0, 0, -1, -1, 4, 6, UC_RGB,70,90,50},
    {UK_RECT, UP_T, 23, 12, UP_T, 0, 0, -1, -1, 1, 3, UC_RGB,90,110,60},
    {UK_DISC, UP_T, 24, 18, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 24, 18, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 24, 18, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 5, 11, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_DISC, UP_T, 5, 19, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,220,200,80},
    {UK_LINE, UP_T, 16, 10, UP_T, 16, 1, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 17, 10, UP_T, 17, 2, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_DISC, UP_T, 9, 22, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 21, 22, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 9, 22, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 21, 22, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 9, 22, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 21, 22, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_LINE, UP_T, 11, 11, UP_T, 11, 3, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 12, 11, UP_T, 12, 3, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 19, 11, UP_T, 19, 3, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 18, 11, UP_T, 18, 3, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 11, 3, UP_T, 19, 3, 0, 0, 0, 0, UC_L,0,0,0},
    {UK_LINE, UP_T, 11, 4, UP_T, 19, 4, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_FIX, 0, 0, UP_T, 28, 14, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_FIX, 0, 0, UP_T, 28, 15, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_FIX, 0, 0, UP_T, 28, 16, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_DISC, UP_T, 28, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,55,45},
};
// This kind has no wheels and bobs as it moves, so the rows at fixed offsets follow the bobbing
// centre as well. Pairs of lines one pixel apart in two tones give the limbs some thickness.
const URow MUTANT_ROWS[] = {
    {UK_DISC, UP_FIX, 0, 3, UP_T, 0, 0, 0, 0, 16, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_FIX, 0, 0, UP_T, 0, 0, 0, 0, 13, 0, UC_F,0,0,0},
    {UK_RECT, UP_T, 10, 14, UP_T, 0, 0, -1, -1, 6, 4, UC_RGB,45,40,35},
    {UK_RECT, UP_T, 17, 14, UP_T, 0, 0, -1, -1, 6, 4, UC_RGB,45,40,35},
    {UK_DISC, UP_T, 15, 9, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 15, 9, UP_T, 0, 0, 0, 0, 6, 0, UC_L,0,0,0},
    {UK_RECT, UP_T, 11, 7, UP_T, 0, 0, -1, -1, 10, 3, UC_RGB,30,40,50},
    {UK_DISC, UP_T, 12, 9, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,200,60,40},
    {UK_DISC, UP_T, 18, 9, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,200,60,40},
    {UK_RECT, UP_T, 13, 11, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,40,30,28},
    {UK_LINE, UP_T, 14, 12, UP_T, 14, 13, 0, 0, 0, 0, UC_RGB,70,55,45},
    {UK_LINE, UP_T, 16, 12, UP_T, 16, 13, 0, 0, 0, 0, UC_RGB,70,55,45},
    {UK_LINE, UP_T, 12, 6, UP_T, 9, 0, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 13, 6, UP_T, 10, 1, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 15, 5, UP_T, 15, 0, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 16, 5, UP_T, 16, 0, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 18, 6, UP_T, 21, 0, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 17, 6, UP_T, 20, 1, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 14, 4, UP_T, 12, 0, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_FIX, 0, 1, UP_T, 26, 8, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_FIX, 0, 3, UP_T, 26, 9, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 24, 9, UP_T, 29, 5, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 24, 9, UP_T, 29, 11, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 24, 10, UP_T, 28, 8, 0, 0, 0, 0, UC_RGB,70,60,45},
    {UK_DISC, UP_T, 28, 8, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,70,60,45},
    {UK_LINE, UP_T, 12, 16, UP_T, 4, 10, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 12, 17, UP_T, 4, 11, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 5, 10, UP_T, 1, 7, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 5, 11, UP_T, 1, 13, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_DISC, UP_T, 2, 10, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,70,60,45},
    {UK_LINE, UP_T, 15, 20, UP_T, 15, 27, 0, 0, 0, 0, UC_RGB,45,40,35},
    {UK_LINE, UP_T, 16, 20, UP_T, 18, 28, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_DISC, UP_T, 17, 27, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,50,40},
    {UK_DISC, UP_T, 10, 22, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 20, 22, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 10, 22, UP_T, 0, 0, 0, 0, 4, 0, UC_F,0,0,0},
    {UK_DISC, UP_T, 20, 22, UP_T, 0, 0, 0, 0, 4, 0, UC_F,0,0,0},
};
// Here are four wheels in a row instead of a pair, each built from discs of 6, 4 and 1. Row 23 is
// the first after them, so the spokes are covered where the front part, drawn from there on,
// overlaps the last wheel.
const URow BEAST_ROWS[] = {
    {UK_RECT, UP_FIX, -15, -9, UP_T, 0, 0, 0, 0, 29, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -12, -6, UP_T, 0, 0, 0, 0, 23, 12, UC_F,0,0,0},
    {UK_RECT, UP_FIX, -9, -7, UP_T, 0, 0, 0, 0, 17, 4, UC_L,0,0,0},
    {UK_RECT, UP_T, 8, 13, UP_T, 0, 0, -1, -1, 7, 4, UC_RGB,50,46,40},
    {UK_RECT, UP_T, 17, 13, UP_T, 0, 0, -1, -1, 7, 4, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 10, 9, UP_T, 10, 5, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 13, 9, UP_T, 13, 4, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 16, 9, UP_T, 16, 4, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 19, 9, UP_T, 19, 5, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_RECT, UP_T, 11, 16, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,30,28,24},
    {UK_RECT, UP_T, 17, 16, UP_T, 0, 0, -1, -1, 3, 3, UC_RGB,30,28,24},
    {UK_DISC, UP_T, 9, 21, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 14, 22, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 19, 21, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 23, 22, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 9, 21, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 14, 22, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 19, 21, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 23, 22, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 9, 21, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 14, 22, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 19, 21, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 23, 22, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 24, 12, UP_T, 0, 0, 0, 0, 9, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 24, 12, UP_T, 0, 0, 0, 0, 7, 0, UC_L,0,0,0},
    {UK_DISC, UP_T, 26, 11, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,200,80,40},
    {UK_LINE, UP_T, 26, 10, UP_T, 29, 8, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 26, 14, UP_T, 29, 16, 0, 0, 0, 0, UC_RGB,40,36,30},
    {UK_LINE, UP_T, 26, 12, UP_T, 29, 12, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_DISC, UP_T, 29, 12, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,55,45},
};
// Both side strips with their rollers come first, and the hull is laid over their inner edges. The
// wheels are the last rows, so the spokes follow when the whole list is done.
const URow RAVAGER_ROWS[] = {
    {UK_RECT, UP_T, 0, 7, UP_T, 0, 0, -1, -3, 7, 20, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 25, 7, UP_T, 0, 0, -1, -3, 7, 20, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 1, 10, UP_T, 0, 0, -1, -1, 4, 15, UC_RGB,70,65,58},
    {UK_RECT, UP_T, 26, 10, UP_T, 0, 0, -1, -1, 4, 15, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 3, 12, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 3, 20, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 28, 12, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 28, 20, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,40,38,32},
    {UK_RECT, UP_FIX, -17, -9, UP_T, 0, 0, 0, 0, 35, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -15, -7, UP_T, 0, 0, 0, 0, 29, 15, UC_F,0,0,0},
    {UK_RECT, UP_T, 24, 8, UP_T, 0, 0, -1, -1, 9, 9, UC_RGB,55,48,38},
    {UK_LINE, UP_T, 25, 9, UP_T, 29, 11, 0, 0, 0, 0, UC_RGB,70,60,45},
    {UK_LINE, UP_T, 25, 13, UP_T, 29, 11, 0, 0, 0, 0, UC_RGB,70,60,45},
    {UK_RECT, UP_T, 4, 8, UP_T, 0, 0, -1, -1, 7, 6, UC_RGB,70,55,35},
    {UK_RECT, UP_T, 5, 9, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,200,160,60},
    {UK_RECT, UP_T, 10, 8, UP_T, 0, 0, -1, -1, 7, 6, UC_RGB,70,55,35},
    {UK_RECT, UP_T, 11, 9, UP_T, 0, 0, -1, -1, 4, 3, UC_RGB,200,160,60},
    {UK_RECT, UP_T, 12, 12, UP_T, 0, 0, -1, -1, 15, 12, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 13, 13, UP_T, 0, 0, -1, -1, 12, 9, UC_L,0,0,0},
    {UK_LINE, UP_T, 20, 13, UP_T, 29, 12, 0, 0, 0, 0, UC_RGB,45,40,32},
    {UK_LINE, UP_T, 20, 15, UP_T, 29, 15, 0, 0, 0, 0, UC_RGB,55,50,40},
    {UK_LINE, UP_T, 20, 17, UP_T, 29, 18, 0, 0, 0, 0, UC_RGB,45,40,32},
    {UK_DISC, UP_T, 29, 12, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 29, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 29, 18, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,60,55,45},
    {UK_RECT, UP_T, 2, 14, UP_T, 0, 0, -1, -1, 4, 6, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 2, 15, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,70,40},
    {UK_DISC, UP_T, 2, 17, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,200,100,40},
    {UK_DISC, UP_T, 7, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 23, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 7, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 23, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
};
// No wheels and no bobbing. The flame is drawn late, as a fan of lines in warm tones with bright
// discs at its end, and so covers the body wherever the two meet.
const URow FLAMER_ROWS[] = {
    {UK_RECT, UP_FIX, -12, -4, UP_T, 0, 0, 0, 0, 23, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -9, -1, UP_T, 0, 0, 0, 0, 17, 13, UC_F,0,0,0},
    {UK_RECT, UP_T, 10, 15, UP_T, 0, 0, -1, -1, 4, 6, UC_RGB,45,42,36},
    {UK_RECT, UP_T, 18, 16, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,45,42,36},
    {UK_DISC, UP_T, 15, 9, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 15, 9, UP_T, 0, 0, 0, 0, 6, 0, UC_L,0,0,0},
    {UK_RECT, UP_T, 12, 8, UP_T, 0, 0, -1, -1, 7, 3, UC_RGB,30,40,50},
    {UK_RECT, UP_T, 13, 7, UP_T, 0, 0, -1, -1, 4, 1, UC_RGB,90,100,110},
    {UK_RECT, UP_T, 14, 11, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,55,50,40},
    {UK_DISC, UP_T, 6, 13, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 6, 13, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,90,70,40},
    {UK_DISC, UP_T, 6, 13, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,200,120,40},
    {UK_DISC, UP_T, 6, 19, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 6, 19, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,90,70,40},
    {UK_DISC, UP_T, 6, 19, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,200,120,40},
    {UK_RECT, UP_T, 4, 12, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,255,200,40},
    {UK_RECT, UP_T, 4, 18, UP_T, 0, 0, -1, -1, 3, 4, UC_RGB,255,200,40},
    {UK_DISC, UP_T, 6, 11, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 6, 17, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 6, 21, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 8, 13, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,180,220,255},
    {UK_DISC, UP_T, 8, 19, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,180,220,255},
    {UK_LINE, UP_T, 8, 14, UP_T, 10, 14, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 8, 18, UP_T, 10, 18, 0, 0, 0, 0, UC_RGB,50,46,40},
    {UK_LINE, UP_T, 10, 14, UP_T, 16, 16, 0, 0, 0, 0, UC_RGB,50,45,35},
    {UK_LINE, UP_T, 10, 15, UP_T, 16, 17, 0, 0, 0, 0, UC_RGB,70,55,35},
    {UK_DISC, UP_T, 12, 15, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,70,65,55},
    {UK_DISC, UP_T, 14, 16, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 16, 12, UP_T, 0, 0, -1, -1, 7, 12, UC_RGB,55,50,40},
    {UK_RECT, UP_T, 17, 13, UP_T, 0, 0, -1, -1, 4, 9, UC_RGB,90,70,40},
    {UK_RECT, UP_T, 18, 14, UP_T, 0, 0, -1, -1, 1, 6, UC_RGB,40,38,32},
    {UK_DISC, UP_T, 19, 13, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,255,180,60},
    {UK_LINE, UP_T, 20, 14, UP_T, 28, 19, 0, 0, 0, 0, UC_RGB,255,120,40},
    {UK_LINE, UP_T, 20, 15, UP_T, 28, 20, 0, 0, 0, 0, UC_RGB,255,150,50},
    {UK_LINE, UP_T, 20, 16, UP_T, 27, 21, 0, 0, 0, 0, UC_RGB,255,180,60},
    {UK_LINE, UP_T, 20, 17, UP_T, 26, 21, 0, 0, 0, 0, UC_RGB,255,200,80},
    {UK_LINE, UP_T, 21, 13, UP_T, 27, 17, 0, 0, 0, 0, UC_RGB,255,100,30},
    {UK_DISC, UP_T, 28, 20, UP_T, 0, 0, 0, 0, 4, 0, UC_RGB,255,200,80},
    {UK_DISC, UP_T, 28, 20, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,255,240,160},
    {UK_DISC, UP_T, 26, 18, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,255,220,120},
    {UK_DISC, UP_T, 27, 22, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,255,160,60},
    {UK_RECT, UP_T, 11, 22, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,40,36,30},
    {UK_RECT, UP_T, 17, 22, UP_T, 0, 0, -1, -1, 4, 4, UC_RGB,40,36,30},
};
// The coloured bands are separate rectangles laid over one dark box, the narrow dark ones between
// the bright. 32 rows come before the spokes, and the four after them draw the streaks that leave
// the box.
const URow ROCKET_ROWS[] = {
    {UK_RECT, UP_FIX, -17, -4, UP_T, 0, 0, 0, 0, 35, 17, UC_RGB,18,16,14},
    {UK_RECT, UP_FIX, -15, -1, UP_T, 0, 0, 0, 0, 29, 12, UC_F,0,0,0},
    {UK_RECT, UP_T, 4, 15, UP_T, 0, 0, -1, -1, 4, 7, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 23, 15, UP_T, 0, 0, -1, -1, 4, 7, UC_RGB,40,38,32},
    {UK_RECT, UP_T, 2, 11, UP_T, 0, 0, -1, -1, 9, 10, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 3, 12, UP_T, 0, 0, -1, -1, 6, 7, UC_RGB,55,52,45},
    {UK_RECT, UP_T, 3, 12, UP_T, 0, 0, -1, -1, 6, 3, UC_RGB,140,180,210},
    {UK_RECT, UP_T, 8, 4, UP_T, 0, 0, -1, -3, 23, 15, UC_RGB,18,16,14},
    {UK_RECT, UP_T, 9, 5, UP_T, 0, 0, -1, -1, 20, 12, UC_RGB,50,48,42},
    {UK_LINE, UP_T, 10, 6, UP_T, 22, 6, 0, 0, 0, 0, UC_RGB,90,85,70},
    {UK_LINE, UP_T, 10, 8, UP_T, 22, 8, 0, 0, 0, 0, UC_RGB,90,85,70},
    {UK_LINE, UP_T, 10, 10, UP_T, 22, 10, 0, 0, 0, 0, UC_RGB,90,85,70},
    {UK_LINE, UP_T, 10, 12, UP_T, 22, 12, 0, 0, 0, 0, UC_RGB,90,85,70},
    {UK_RECT, UP_T, 9, 5, UP_T, 0, 0, -1, -1, 4, 12, UC_RGB,255,200,40},
    {UK_RECT, UP_T, 12, 5, UP_T, 0, 0, -1, -1, 3, 12, UC_RGB,30,28,24},
    {UK_RECT, UP_T, 14, 5, UP_T, 0, 0, -1, -1, 4, 12, UC_RGB,255,200,40},
    {UK_RECT, UP_T, 17, 5, UP_T, 0, 0, -1, -1, 3, 12, UC_RGB,30,28,24},
    {UK_RECT, UP_T, 19, 5, UP_T, 0, 0, -1, -1, 4, 12, UC_RGB,255,200,40},
    {UK_DISC, UP_T, 23, 7, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,255,120,80},
    {UK_DISC, UP_T, 23, 10, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,255,140,90},
    {UK_DISC, UP_T, 23, 12, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,255,160,100},
    {UK_RECT, UP_T, 7, 14, UP_T, 0, 0, -1, -1, 3, 6, UC_RGB,70,65,55},
    {UK_RECT, UP_T, 21, 14, UP_T, 0, 0, -1, -1, 3, 6, UC_RGB,70,65,55},
    {UK_LINE, UP_T, 8, 13, UP_T, 8, 5, 0, 0, 0, 0, UC_RGB,60,55,45},
    {UK_DISC, UP_T, 4, 10, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,200,200,80},
    {UK_LINE, UP_T, 4, 10, UP_T, 4, 8, 0, 0, 0, 0, UC_RGB,90,90,70},
    {UK_DISC, UP_T, 9, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 21, 23, UP_T, 0, 0, 0, 0, 7, 0, UC_RGB,18,16,14},
    {UK_DISC, UP_T, 9, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 21, 23, UP_T, 0, 0, 0, 0, 6, 0, UC_RGB,70,65,58},
    {UK_DISC, UP_T, 9, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_DISC, UP_T, 21, 23, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,90,85,75},
    {UK_LINE, UP_T, 22, 8, UP_T, 29, 4, 0, 0, 0, 0, UC_RGB,255,80,60},
    {UK_LINE, UP_T, 22, 10, UP_T, 29, 6, 0, 0, 0, 0, UC_RGB,255,100,70},
    {UK_DISC, UP_T, 29, 5, UP_T, 0, 0, 0, 0, 3, 0, UC_RGB,255,140,90},
    {UK_DISC, UP_T, 28, 7, UP_T, 0, 0, 0, 0, 1, 0, UC_RGB,255,180,100},
};

struct UKindRecipe {
    const URow* rows;
    int count;
    // Must point just behind the wheel rows. A value equal to count means the spokes come after
    // everything. It is kept by hand and does not follow when rows are added.
    int spokes_after;  // number of rows drawn before the spokes; 0 for none
    int wheels;
    int8_t wheel[4][2];  // sprite points of the wheel centres
    // Radius given to tyre_mark, in canvas pixels; it is not scaled like the sprite points.
    int spoke_r;
    // Non-zero for four spokes a wheel, 0 for three shorter ones.
    int four;
};

// Gives the row pointer and the row count together, so the count follows the table by itself.
#define ROWS(a) a, (int)(sizeof(a) / sizeof(a[0]))
// Indexed by the unit type's number, so the order of entries has to follow the type list. Entry 0
// is empty and is not used, because draw_unit looks up types from 1 on.
static const UKindRecipe UNIT_SNAP[UT_COUNT] = {
    {nullptr, 0, 0, 0, {}, 0, 0},
    {ROWS(INFANTRY_ROWS), 0, 0, {}, 0, 0},
    {ROWS(BUGGY_ROWS), 35, 4, {{8, 7}, {22, 7}, {8, 23}, {22, 23}}, 6, 1},
    {ROWS(TANK_ROWS), 37, 2, {{8, 23}, {22, 23}}, 6, 0},
    {ROWS(HARVESTER_ROWS), 27, 2, {{8, 23}, {22, 23}}, 6, 1},
    {ROWS(ARTILLERY_ROWS), 43, 2, {{8, 23}, {22, 23}}, 6, 0},
    {ROWS(JEEP_ROWS), 25, 2, {{9, 22}, {21, 22}}, 6, 1},
    {ROWS(MUTANT_ROWS), 0, 0, {}, 0, 0},
    {ROWS(BEAST_ROWS), 23, 4, {{9, 21}, {14, 22}, {19, 21}, {23, 22}}, 4, 1},
    {ROWS(RAVAGER_ROWS), 32, 2, {{7, 23}, {23, 23}}, 6, 0},
    {ROWS(FLAMER_ROWS), 0, 0, {}, 0, 0},
    {ROWS(ROCKET_ROWS), 32, 2, {{9, 23}, {21, 23}}, 6, 1},
    {ROWS(MEDIC_ROWS), 32, 2, {{9, 24}, {21, 24}}, 6, 1},
};
#undef ROWS

// Harvester rows with special rules: the load (drawn to its fill) and its stripes.
static const int HARV_LOAD_ROW = 10;
// These are positions in HARVESTER_ROWS, counted from 0. A row added or removed before them shifts
// what they point at.
static const int HARV_STRIPE_FIRST = 11, HARV_STRIPE_LAST = 13;

struct UFrame {
    // Centre of the unit on the canvas, with any bobbing already in cy, and the cosine and sine of
    // its heading. They are worked out once for the unit and used for all its points.
    int sx, cy;
    float c, s;
};

// Canvas point of a sprite point, scaled 1.45 about the sprite centre and turned.
static void unit_T(const UFrame& fr, int x, int y, int* px, int* py) {
    // Sprite point (15, 15) is the centre and stays put under any heading. Point (25, 15) lies 10
    // * 1.45 = 14.5 to the right of it, so at heading 0 it lands 14 pixels right, with the
    // fraction dropped.
    const float ax = 1.45f * (float)(x - 15), ay = 1.45f * (float)(y - 15);
    rot_anchor(fr.sx, fr.cy, ax, ay, fr.c, fr.s, px, py);
}

static void unit_point(const UFrame& fr, UPoint mode, int x, int y, int* px, int* py) {
    // A fixed offset is in canvas pixels: neither scaled by 1.45 nor turned.
    if (mode == UP_T) {
        unit_T(fr, x, y, px, py);
    } else {
        *px = fr.sx + x;
        *py = fr.cy + y;
    }
}

static void tyre_mark(int cx, int cy, int r, int four, float angle) {
    // Draws the spokes of one wheel, spread evenly at 90 or 120 degrees. The starting angle is the
    // unit's animation value, so the wheels appear to turn from one picture to the next.
    const int n = four ? 4 : 3;
    const float step = (float)(2.0 * 3.14159265358979323846 / n);
    // Spokes run from the inner to the outer radius and leave the hub free. For r = 6 that is 1.8
    // to 5.4 with four spokes and 3.3 to 5.4 with three.
    const float inner = (four ? 0.3f : 0.55f) * (float)(unsigned)r;
    const float outer = (float)(unsigned)r * 0.9f;
    for (int k = 0; k < n; k++) {
        const float a = std::fmaf((float)k, step, angle);
        const float c = std::cos(a), s = std::sin(a);
        canvas_line(px_add(cx, to_px(inner * c)), px_add(cy, to_px(inner * s)), px_add(cx, to_px(outer * c)),
                    px_add(cy, to_px(outer * s)), rgb(205, 200, 180));
    }
}

static void draw_unit(const Unit* u, int sx, int sy) {
    // 1. Shadow, which never bobs.
    canvas_disc(sx + 3, sy + 4, 13, rgb(55, 48, 28));

    // 2. Frame.
    const float heading = safe_angle(u->heading);
    const float anim = safe_angle(u->anim);
    UFrame fr;
    fr.sx = sx;
    fr.c = std::cos(heading);
    fr.s = std::sin(heading);
    fr.cy = sy;
    // These two kinds bob with the animation, up to 2.5 * 1.45 = 3.6 pixels each way. Half a pixel
    // is added away from zero before the fraction is cut, so up and down round alike and the ends
    // are +4 and -4. The shadow above used sy itself and stays on the ground.
    if (u->type == UT_INFANTRY || u->type == UT_MUTANT) {
        const float b = std::sin(anim) * 2.5f * 1.45f;
        fr.cy = sy + (int)(b >= 0.0f ? b + 0.5f : b - 0.5f);
    }
    const SDL_Color F = snap_color(u->faction);
    // Moves a channel toward 255 by the share SPR_UNIT_LITE; a channel already at 255 stays there.
    const auto lite = [](uint8_t ch) { return (int)std::fmaf((float)(255 - ch), SPR_UNIT_LITE, (float)ch); };
    const SDL_Color L = rgb(lite(F.r), lite(F.g), lite(F.b));
    const int sxc = fr.sx, cy = fr.cy;

    // 3. Recipe of the kind.
    if (u->type >= 1 && u->type < UT_COUNT) {
        const UKindRecipe& kr = UNIT_SNAP[u->type];
        float load = 0.0f;
        if (u->type == UT_HARVESTER) {
            // Capacity comes from the unit's definition. A capacity below 1 counts as an empty
            // hold, which also avoids dividing by zero. The result is then held within 0 and 1.
            const int q = unit_def(u->type, u->faction)->cargo;
            load = q < 1 ? 0.0f : u->cargo / (float)q;
            if (!(load > 0.0f)) load = 0.0f;  // also a corrupt NaN cargo
            if (load > 1.0f) load = 1.0f;
        }
        for (int i = 0; i < kr.count; i++) {
            // Puts the spokes between the wheel rows and whatever has to cover them. Kinds without
            // wheels have 0 here and skip this.
            if (kr.spokes_after > 0 && i == kr.spokes_after)
                for (int w = 0; w < kr.wheels; w++) {
                    int wx, wy;
                    unit_T(fr, kr.wheel[w][0], kr.wheel[w][1], &wx, &wy);
                    tyre_mark(wx, wy, kr.spoke_r, kr.four, anim);
                }
            const URow& r = kr.rows[i];
            const SDL_Color col = r.col == UC_F ? F : r.col == UC_L ? L : rgb(r.r, r.g, r.b);
            int x0, y0;
            unit_point(fr, r.pa, r.ax, r.ay, &x0, &y0);
            if (u->type == UT_HARVESTER && i == HARV_LOAD_ROW) {
                // Width of the load in place of the row's own 20 pixels, rounded: half full gives
                // 10.5, cut to 10. The left edge stays where it is, so the load grows to the
                // right.
                const int n = to_px(std::fmaf(load, 20.0f, 0.5f));
                if (n >= 1) canvas_rect(x0, y0, n, r.h, col);
                continue;
            }
            // Stripes belong to a load worth showing. At 10 percent the load is 2 pixels wide and
            // has none; above 15 percent all three appear in full length.
            if (u->type == UT_HARVESTER && i >= HARV_STRIPE_FIRST && i <= HARV_STRIPE_LAST && !(load > 0.15f))
                continue;
            // The offset is added after the corner has been turned, so it shifts the rectangle
            // along the canvas axes. A line needs its second point, which may follow a different
            // mode from the first.
            switch (r.kind) {
                case UK_RECT: canvas_rect(x0 + r.ox, y0 + r.oy, r.w, r.h, col); break;
                case UK_DISC: canvas_disc(x0, y0, r.w, col); break;
                case UK_LINE: {
                    int x1, y1;
                    unit_point(fr, r.pb, r.bx, r.by, &x1, &y1);
                    canvas_line(x0, y0, x1, y1, col);
                    break;
                }
            }
        }
        // The loop above ends before i reaches count, so recipes with their spokes at the very end
        // get them here.
        if (kr.spokes_after == kr.count)
            for (int w = 0; w < kr.wheels; w++) {
                int wx, wy;
                unit_T(fr, kr.wheel[w][0], kr.wheel[w][1], &wx, &wy);
                tyre_mark(wx, wy, kr.spoke_r, kr.four, anim);
            }
    } else {
        // A type outside the table is still shown, as a plain disc in its faction's colour with a
        // dark rim.
        canvas_disc(sxc, cy, 15, rgb(18, 16, 14));
        canvas_disc(sxc, cy, 12, F);
    }

    // 4. Facing line.
    canvas_line(sxc, cy, sxc + (int)(fr.c * 14.0f * 1.45f), cy + (int)(fr.s * 14.0f * 1.45f), rgb(250, 245, 210));

    // 5. Health bar.
    if (u->max_hp > 0.0f) {
        // Unlike a building's, this bar is also drawn at full health. It hangs on cy, so it moves
        // with a bobbing unit.
        canvas_rect(sxc - 21, cy - 27, 43, 6, rgb(20, 18, 14));
        canvas_rect(sxc - 20, cy - 26, 41, 4, rgb(55, 48, 36));
        float f = u->hp / u->max_hp;
        if (!(f > 0.0f)) f = 0.0f;  // also a corrupt NaN
        if (f > 1.0f) f = 1.0f;
        const int n = (int)std::fmaf(f, 41.0f, 0.5f);
        // At half health n is 21 of 41 pixels and the colour is (127, 115, 40). Red rises and
        // green falls as health goes down; f lies within 0 and 1, which keeps both channels in
        // range.
        if (n >= 1) canvas_rect(sxc - 20, cy - 26, n, 4, rgb((int)((1.0f - f) * 255.0f), (int)(f * 230.0f), 40));
    }

    // 6. Selection ring.
    if (u->selected) {
        // The ring's radius is scaled like the sprite: 16 becomes 23 and 13 becomes 19. Its rim is
        // 2 pixels whatever the size.
        const int R = (u->type == UT_TANK || u->type == UT_BEAST || u->type == UT_RAVAGER) ? 16 : 13;
        canvas_ring(sxc, cy, (int)std::fmaf((float)R, 1.45f, 0.5f), 2, rgb(255, 245, 60));
    }
}
// ---- end of layer painters ----

static void capture_end() {
    // Detaches the canvas but does not free it; that is left to snapshot_capture. From here on the
    // canvas calls do nothing.
    g_buf = nullptr;
    g_sw = 0;
    g_sh = 0;
}

// Returns 1 when the image was written, and 0 for a missing game, a lack of memory or a failed
// write. The steps are: clear a canvas, place the camera, log the framing, paint the layers, write
// the file. The painters share g_buf, so two captures must not run at the same time.
int snapshot_capture(Game* g, const char* path) {
    if (!g) return 0;
    g_sw = 1;
    g_sh = 1;
    uint32_t* canvas = (uint32_t*)malloc((size_t)CW * CH * 4);
    if (!canvas) {
        capture_end();
        return 0;
    }
    // Starts from opaque black, which remains wherever the frame shows no tile.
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
    // The spawn arrays are read with index 0 when the player's faction is outside 0 to 3.
    const int hi = (human >= 0 && human < 4) ? (int)human : 0;
    // Middle of the spawn tile in world pixels: tile 10 gives 10 * 32 + 16 = 336. The product is
    // made in 64 bits, so no tile number can overflow it.
    const float ax = (float)((int64_t)g->map.spawn_x[hi] * 32 + 16);
    const float ay = (float)((int64_t)g->map.spawn_y[hi] * 32 + 16);
    // A point 88 pixels right of the spawn and 48 above it. It is the middle of the search for
    // enemies and the main pull on the camera.
    const float px = ax + 88.0f;
    const float py = ay - 48.0f;
    float sumx = 0.0f, sumy = 0.0f;
    int n = 0;
    const int nu = clamp_count(g->unit_count, MAX_UNITS);
    for (int i = 0; i < nu; i++) {
        const Unit* u = &g->units[i];
        if (u->dead || u->faction == human) continue;
        const float dx = u->x - px, dy = u->y - py;
        // 48400 is 220 squared, so this takes enemies within 220 pixels without a square root. A
        // unit whose position is NaN fails the test and does not reach the sums.
        if (dx * dx + dy * dy <= 48400.0f) {
            sumx += u->x;
            sumy += u->y;
            n++;
        }
    }
    // Average position of the enemies found, or the search point itself when there are none, so
    // that the weights below still add up to one.
    const float mx = n > 0 ? sumx / (float)n : px;
    const float my = n > 0 ? sumy / (float)n : py;
    // Half spawn, four tenths search point, one tenth enemies, then half the frame is taken off to
    // get from its middle to its left edge. With the spawn at 1616 and no enemies near it is 808 +
    // 681.6 + 170.4 - 320 = 1340. The small last weight keeps the base in view however the
    // fighting shifts.
    float cx = 0.5f * ax + (0.4f * px + 0.1f * mx) - 320.0f;
    float cy = 0.5f * ay + (0.4f * py + 0.1f * my) - 180.0f;
    if (!(cx >= 0.0f)) cx = 0.0f;  // also catches NaN from a corrupt record
    if (!(cy >= 0.0f)) cy = 0.0f;
    // The map is 128 * 32 = 4096 pixels a side, so these are the last positions at which the frame
    // still fits: 4096 - 640 and 4096 - 360.
    if (cx > 3456.0f) cx = 3456.0f;
    if (cy > 3736.0f) cy = 3736.0f;

    // Framing counts.
    int in_frame = 0, blds = 0, alive_h = 0, alive_e = 0;
    // These loops feed the log line alone; nothing counted here affects the picture. A unit is
    // counted up to 16 pixels outside the frame, since part of it may still show.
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
        // Counts a building if its footprint touches the frame. The sums are made in 64 bits
        // because the sizes come straight from the record and are checked only later, in draw_bld.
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
    // A match may have no wreck memory at all. Wrecks lie above the buildings and below the units,
    // which is why they are painted between the two.
    if (g->wrecks) {
        for (int i = 0; i < clamp_count(g->wreck_count, MAX_WRECKS); i++) {
            const Wreck* w = &g->wrecks[i];
            const int sx = to_px(w->x - cx), sy = to_px(w->y - cy);
            // Tested by the centre, with a margin of 24 pixels, so a wreck that only reaches into
            // the frame is still painted while distant ones cost nothing.
            if (sx >= -24 && sy >= -24 && sx <= 664 && sy <= 384) paint_wreck(w, sx, sy);
        }
    }
    for (int i = 0; i < clamp_count(g->unit_count, MAX_UNITS); i++) {
        const Unit* u = &g->units[i];
        if (u->dead) continue;
        const int sx = to_px(u->x - cx), sy = to_px(u->y - cy);
        if (sx >= -20 && sy >= -20 && sx <= 660 && sy <= 380) draw_unit(u, sx, sy);
    }
    // Shots are passed on without a test of their position, as a trail can reach into the frame
    // when the shot itself is outside. The canvas calls drop what falls off.
    for (int i = 0; i < clamp_count(g->bullet_count, MAX_BULLETS); i++) paint_bullet(&g->bullets[i], cx, cy);
    for (int i = 0; i < clamp_count(g->particle_count, MAX_PARTICLES); i++)
        paint_particle(&g->particles[i], cx, cy);
    // The interface comes last, so its bars cover whatever the scene has at the top and bottom.
    paint_hud_mock(g, cx, cy);

    // Output: nearest-neighbour doubling to 1280x720, the rows of canvas_double
    // made one at a time as the writer takes them.
    struct Doubled {
        const uint32_t* canvas;
        int64_t made;  // canvas row that `row` holds, -1 for none
        // One finished output row, 1280 * 4 = 5120 bytes, which is all the doubled image that
        // exists at a time. The full image would take 720 times as much.
        uint8_t row[2 * CW * 4];
    };
    Doubled* d = (Doubled*)malloc(sizeof(Doubled));
    if (!d) {
        free(canvas);
        capture_end();
        return 0;
    }
    d->canvas = canvas;
    d->made = -1;
    const int ok = png_write(path, 2 * CW, 2 * CH, [](void* c, uint64_t y) {
        Doubled* dd = (Doubled*)c;
        // Output rows 2k and 2k + 1 are equal, so the second is served from the buffer without new
        // work. Handing out the same buffer each time is allowed because png_write is done with a
        // row before it asks for the next.
        if (dd->made != (int64_t)(y / 2)) {
            dd->made = (int64_t)(y / 2);
            double_row(dd->canvas, (int)y, dd->row);
        }
        return (const uint8_t*)dd->row;
    }, d);
    // png_write has returned by now and holds no pointer to the row or the canvas, so both can go.
    // Nothing paints between the free and capture_end, which clears g_buf.
    free(d);
    free(canvas);
    capture_end();
    return ok;
}
