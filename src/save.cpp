// Save file: a flat little-endian image of the match, format version 2.
//
// What callers may rely on: save_game writes the whole file through the file
// writer (files.cpp), so a failed save leaves the previous one as it was;
// load_game decodes and checks the whole file before it touches the match,
// and a refused file leaves the record untouched.
#include "brax.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a match into a byte image and back. serialise appends the fields through Writer in a fixed
// order, and decode reads them in that order through Reader, judging them with Check, into a
// Loaded that stands apart from the match. A field added, moved or resized on one side therefore
// needs the same change on the other and in the byte counts below. load_game_checked copies Loaded
// into the match once everything is accepted and the new map memory is there, then rebuilds the id
// lookups.
constexpr uint32_t SAVE_MAGIC = 0x42524158u;
constexpr uint32_t SAVE_VERSION = 2;
// Magic, version, map width and map height, 4 bytes each.
constexpr size_t HEADER_BYTES = 16;
constexpr size_t TILE_BYTES = 4;
constexpr size_t ECONOMY_BYTES = 28;  // four scrap values, time, unit count and next id
// The 33 single fields of write_unit take 132 bytes; the other 8192 hold 1024 path steps of 8
// bytes. decode finds the buildings by multiplying with this size, so it must match what
// write_unit emits.
constexpr size_t UNIT_BYTES = 8324;
constexpr size_t BLD_HEADER_BYTES = 8;
// 19 single fields make 76 bytes, and the remaining 1024 hold 256 queue slots of 4 bytes.
constexpr size_t BLD_BYTES = 1100;
// The first 24 bytes are six fields. Each faction's 32 bytes are three fields (12 bytes) and the
// research levels (20 bytes, five levels).
constexpr size_t TAIL_BYTES = 24 + 4 * 32;  // camera, match identity, research blocks
constexpr size_t MAX_FILE_BYTES = HEADER_BYTES + TILE_BYTES * MAP_W * MAP_H + ECONOMY_BYTES +
                                  UNIT_BYTES * MAX_UNITS + BLD_HEADER_BYTES +
                                  BLD_BYTES * MAX_BUILDINGS + TAIL_BYTES;

// Largest magnitude accepted for entity values and the camera: far beyond any
// real match, small enough that scaling to pixels or tiles stays within int.
constexpr float ENTITY_LIMIT = 1.0e7f;
// Below 2^31, so decode can turn an accepted amount into int32_t without leaving its range.
constexpr float SCRAP_LIMIT = 1.0e9f;
// Ids stay well below INT32_MAX so that counting on from them cannot overflow.
constexpr int32_t ID_LIMIT = 0x3FFFFFFF;

static_assert(sizeof(float) == 4 && sizeof(uint32_t) == 4, "save fields are 4 bytes");

// ---------------------------------------------------------------- writing

struct Writer {
    std::vector<uint8_t> buf;

    void u8(uint8_t v) { buf.push_back(v); }
    // Least significant byte first, whatever the machine's own order: version 2 becomes 02 00 00
    // 00. Reader::u32 puts the bytes together the same way.
    void u32(uint32_t v) {
        buf.push_back((uint8_t)(v & 0xFF));
        buf.push_back((uint8_t)((v >> 8) & 0xFF));
        buf.push_back((uint8_t)((v >> 16) & 0xFF));
        buf.push_back((uint8_t)((v >> 24) & 0xFF));
    }
    void i32(int32_t v) { u32((uint32_t)v); }
    // Stores the bit pattern, so a value comes back exactly, with no rounding through text.
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
};

// The order of these calls is the file format, and read_unit must follow it field by field. Each
// unit takes the same number of bytes whatever its path length.
void write_unit(Writer& w, const Unit& u) {
    w.i32(u.id);
    w.i32(u.type);
    w.i32(u.faction);
    w.f32(u.x);
    w.f32(u.y);
    w.f32(u.hp);
    w.f32(u.max_hp);
    w.f32(u.attack);
    w.f32(u.defense);
    w.f32(u.speed);
    w.f32(u.range);
    w.f32(u.sight);
    w.f32(u.heading);
    w.i32(u.state);
    w.i32(u.order);
    w.i32(u.target_unit);
    w.i32(u.target_bld);
    w.f32(u.dest_x);
    w.f32(u.dest_y);
    // Nodes past the path's end mean nothing: store zeros so stale steps of an
    // abandoned path never reach the file.
    for (int i = 0; i < PATH_MAX_NODES; i++) {
        const bool live = i < u.path.len;
        w.i32(live ? u.path.nodes[i].tx : 0);
        w.i32(live ? u.path.nodes[i].ty : 0);
    }
    w.i32(u.path.len);
    w.i32(u.path_idx);
    w.f32(u.atk_cd);
    w.f32(u.cargo);
    w.i32(u.selected);
    w.i32(u.dead);
    w.f32(u.anim);
    w.f32(u.repath_timer);
    w.i32(u.hold);
    w.i32(u.reserved);
    w.i32(u.ability);
    w.f32(u.ability_cd);
    w.i32(u.sieged);
    w.f32(u.reload_mul);
}

// Mirrored by read_building. All queue slots are written, used or not, to keep the record's size
// fixed; queue_len tells the reader which of them count.
void write_building(Writer& w, const Building& b) {
    w.i32(b.id);
    w.i32(b.type);
    w.i32(b.faction);
    w.i32(b.tx);
    w.i32(b.ty);
    w.i32(b.w);
    w.i32(b.h);
    w.f32(b.hp);
    w.f32(b.max_hp);
    w.f32(b.build);
    w.i32(b.producing);
    w.f32(b.prod_timer);
    w.f32(b.prod_total);
    for (int i = 0; i < MAX_QUEUE; i++) w.i32(b.queue[i]);
    w.i32(b.queue_len);
    w.f32(b.rally_x);
    w.f32(b.rally_y);
    w.i32(b.selected);
    w.i32(b.dead);
    w.f32(b.atk_cd);
}

int clamp_count(int n, int cap) { return n < 0 ? 0 : (n > cap ? cap : n); }

void serialise(Game* g, Writer& w) {
    const GameMap& m = g->map;
    int tiles = 0;
    // With sides up to 4096 the product is at most 16,777,216 and fits an int. A map outside these
    // limits is written as 0 by 0 with no tiles.
    if (m.w > 0 && m.h > 0 && m.w <= 4096 && m.h <= 4096) tiles = m.w * m.h;
    w.u32(SAVE_MAGIC);
    w.u32(SAVE_VERSION);
    w.i32(tiles ? m.w : 0);
    w.i32(tiles ? m.h : 0);
    for (int i = 0; i < tiles; i++) {
        // A map without tile memory still writes a full, zeroed grid.
        Tile t = m.tiles ? m.tiles[i] : Tile{};
        // The tile's variant is not stored; decode sets it to 0.
        w.u8(t.terrain);
        w.u8(t.walkable);
        w.u8(t.scrap);
        w.u8(t.occupied);
    }
    for (int f = 0; f < 4; f++) w.f32((float)g->scrap[f]);
    w.f32(g->time);

    // The clamped count is both written and used as the loop's bound, so the number in the file
    // matches the records that follow it.
    const int units = clamp_count(g->unit_count, MAX_UNITS);
    w.i32(units);
    w.i32(g->unit_next_id);
    for (int i = 0; i < units; i++) write_unit(w, g->units[i]);

    const int blds = clamp_count(g->bld_count, MAX_BUILDINGS);
    w.i32(blds);
    w.i32(g->bld_next_id);
    for (int i = 0; i < blds; i++) write_building(w, g->buildings[i]);

    w.f32(g->cam.x);
    w.f32(g->cam.y);
    w.i32(g->mission);
    w.i32(g->objective);
    w.i32(g->human);
    w.i32(g->enemy);
    for (int f = 0; f < 4; f++) {
        for (int k = 0; k < RES_COUNT; k++) w.i32(g->research[f][k]);
        w.i32(g->research_labs[f]);
        w.i32(g->research_topic[f]);
        w.f32(g->research_progress[f]);
    }
}

// ---------------------------------------------------------------- reading

struct Reader {
    const uint8_t* p;
    size_t n;
    size_t pos;
    // Set by a read past the end, which yields 0, and not cleared again. Decoding can thus run on
    // and test it once, after the last field.
    bool short_read;

    uint8_t u8() {
        if (pos + 1 > n) {
            short_read = true;
            return 0;
        }
        return p[pos++];
    }
    uint32_t u32() {
        if (pos + 4 > n) {
            short_read = true;
            // Moves to the end so that later reads fail too, instead of picking up the few bytes
            // left over.
            pos = n;
            return 0;
        }
        uint32_t v = (uint32_t)p[pos] | ((uint32_t)p[pos + 1] << 8) | ((uint32_t)p[pos + 2] << 16) |
                     ((uint32_t)p[pos + 3] << 24);
        pos += 4;
        return v;
    }
    int32_t i32() { return (int32_t)u32(); }
    float f32() {
        uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
};

// Collects the first reason a file is refused; reading goes on harmlessly.
struct Check {
    // Goes from true to false and not back, so one test covers all the checks made before it.
    bool ok = true;
    void require(bool cond) {
        if (!cond) ok = false;
    }
    // Hands the value back even when it is refused. Whoever uses it as a count or an index must
    // look at ok first.
    int32_t range(int32_t v, int32_t lo, int32_t hi) {
        require(v >= lo && v <= hi);
        return v;
    }
    // For values with no natural limit, match time and research progress; infinities and NaN are
    // still refused.
    float finite(float v) {
        require(std::isfinite(v));
        return v;
    }
    float finite(float v, float limit) {
        require(std::isfinite(v) && v >= -limit && v <= limit);
        return v;
    }
    float entity(float v) { return finite(v, ENTITY_LIMIT); }
};

// Reads one record in write_unit's order. The record is zeroed first, so padding and fields not
// read have a known value. After a refusal u may hold bad values and must not be used.
bool read_unit(Reader& r, Check& c, Unit& u) {
    std::memset(&u, 0, sizeof u);
    u.id = c.range(r.i32(), 1, ID_LIMIT);
    u.type = (UnitType)c.range(r.i32(), UT_INFANTRY, UT_COUNT - 1);
    u.faction = (Faction)c.range(r.i32(), FACTION_TARNITE, FACTION_COGLINE);
    u.x = c.entity(r.f32());
    u.y = c.entity(r.f32());
    u.hp = c.entity(r.f32());
    u.max_hp = c.entity(r.f32());
    u.attack = c.entity(r.f32());
    u.defense = c.entity(r.f32());
    u.speed = c.entity(r.f32());
    u.range = c.entity(r.f32());
    u.sight = c.entity(r.f32());
    u.heading = c.entity(r.f32());
    u.state = (UnitState)c.range(r.i32(), STATE_IDLE, STATE_DEAD);
    u.order = (OrderType)c.range(r.i32(), ORDER_NONE, ORDER_STOP);
    u.target_unit = r.i32();
    u.target_bld = r.i32();
    u.dest_x = c.entity(r.f32());
    u.dest_y = c.entity(r.f32());
    for (int i = 0; i < PATH_MAX_NODES; i++) {
        u.path.nodes[i].tx = r.i32();
        u.path.nodes[i].ty = r.i32();
    }
    u.path.len = c.range(r.i32(), 0, PATH_MAX_NODES);
    // A failed re-plan empties the path but keeps the index, so it may exceed len.
    u.path_idx = c.range(r.i32(), 0, PATH_MAX_NODES);
    // The steps can be judged only now, as the length follows them in the file. Without the ok
    // test a refused length, say 5000, would drive the loop past the node array. Steps beyond the
    // length are not checked.
    if (c.ok) {
        for (int i = 0; i < u.path.len; i++) {
            c.range(u.path.nodes[i].tx, 0, MAP_W - 1);
            c.range(u.path.nodes[i].ty, 0, MAP_H - 1);
        }
    }
    u.atk_cd = c.entity(r.f32());
    u.cargo = c.entity(r.f32());
    u.selected = c.range(r.i32(), 0, 1);
    u.dead = c.range(r.i32(), 0, 1);
    u.anim = c.entity(r.f32());
    u.repath_timer = c.entity(r.f32());
    u.hold = c.range(r.i32(), 0, 1);
    u.reserved = r.i32();
    u.ability = c.range(r.i32(), ABIL_NONE, ABIL_HEAL);
    u.ability_cd = c.entity(r.f32());
    u.sieged = c.range(r.i32(), 0, 1);
    u.reload_mul = c.entity(r.f32());
    return c.ok;
}

// Reads one record in write_building's order. Position and size are checked singly and then
// together: tx = MAP_W - 1 with w = 2 passes both single checks but would end one tile beyond the
// map.
bool read_building(Reader& r, Check& c, Building& b) {
    std::memset(&b, 0, sizeof b);
    b.id = c.range(r.i32(), 1, ID_LIMIT);
    b.type = (BuildingType)c.range(r.i32(), BT_BASE, BT_COUNT - 1);
    b.faction = (Faction)c.range(r.i32(), FACTION_TARNITE, FACTION_COGLINE);
    b.tx = c.range(r.i32(), 0, MAP_W - 1);
    b.ty = c.range(r.i32(), 0, MAP_H - 1);
    b.w = c.range(r.i32(), 1, MAP_W);
    b.h = c.range(r.i32(), 1, MAP_H);
    // The whole footprint must lie on the map.
    if (c.ok) c.require(b.tx + b.w <= MAP_W && b.ty + b.h <= MAP_H);
    b.hp = c.entity(r.f32());
    b.max_hp = c.entity(r.f32());
    b.build = c.entity(r.f32());
    // UT_NONE is allowed here, while the used queue slots below must name a real unit type.
    b.producing = (UnitType)c.range(r.i32(), UT_NONE, UT_COUNT - 1);
    b.prod_timer = c.entity(r.f32());
    b.prod_total = c.entity(r.f32());
    for (int i = 0; i < MAX_QUEUE; i++) b.queue[i] = (UnitType)r.i32();
    b.queue_len = c.range(r.i32(), 0, MAX_QUEUE);
    // As with a unit's path, the length comes after the slots and must have passed before it
    // bounds the loop.
    if (c.ok) {
        for (int i = 0; i < b.queue_len; i++) c.range(b.queue[i], UT_INFANTRY, UT_COUNT - 1);
    }
    b.rally_x = c.entity(r.f32());
    b.rally_y = c.entity(r.f32());
    b.selected = c.range(r.i32(), 0, 1);
    b.dead = c.range(r.i32(), 0, 1);
    b.atk_cd = c.entity(r.f32());
    return c.ok;
}

// Everything a save file holds, decoded and checked before the match is touched.
struct Loaded {
    int32_t w = 0, h = 0;
    std::vector<Tile> tiles;
    int32_t scrap[4] = {};
    float time = 0;
    int32_t unit_count = 0, unit_next_id = 0;
    std::vector<Unit> units;
    int32_t bld_count = 0, bld_next_id = 0;
    std::vector<Building> blds;
    float cam_x = 0, cam_y = 0;
    int32_t mission = 0, objective = 0, human = 0, enemy = 0;
    int32_t research[4][RES_COUNT] = {};
    int32_t labs[4] = {};
    int32_t topic[4] = {};
    float progress[4] = {};
};

// A constant string, so a caller may keep the pointer. The other reasons come from strerror, whose
// text a later strerror call may overwrite.
const char* const NOT_A_SAVE = "not a saved game";

// Returns nullptr when the file was read, else why not. Opening does not wait
// for a writer to a FIFO, and nothing but a regular file is read.
const char* read_whole_file(const char* path, std::vector<uint8_t>& out) {
    struct stat st;
    const int fd = file_open_regular(path, &st);
    if (fd == FILE_NOT_REGULAR) return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    if (fd < 0) return std::strerror(errno);
    // Turns away an oversized file before reading it. The loop below checks again, because the
    // file can grow after its size was taken.
    if ((uint64_t)st.st_size > MAX_FILE_BYTES) {
        close(fd);
        return NOT_A_SAVE;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        // errno is saved first because close may change it. Once fdopen succeeds, fclose closes
        // the descriptor.
        const int err = errno;
        close(fd);
        return std::strerror(err);
    }
    int err = 0;
    bool ok = true;
    const size_t chunk = 1 << 16;
    for (;;) {
        size_t old = out.size();
        // Read one byte past the largest valid file so oversized ones are seen.
        if (old > MAX_FILE_BYTES) {
            ok = false;
            break;
        }
        // Grows the buffer by 64 KiB, reads into the new part and cuts it back to what arrived. A
        // read shorter than the chunk means the end or an error, which ferror tells apart.
        out.resize(old + chunk);
        size_t got = std::fread(out.data() + old, 1, chunk, f);
        out.resize(old + got);
        if (got < chunk) {
            if (std::ferror(f)) {
                err = errno;
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    if (err) return std::strerror(err);
    return ok && out.size() <= MAX_FILE_BYTES ? nullptr : NOT_A_SAVE;
}

// Ids must be unique; the table is small enough to sort.
template <typename T>
bool ids_unique(const std::vector<T>& v, int32_t* max_id) {
    // Sorting puts equal ids side by side: 5, 2, 5 becomes 2, 5, 5 and is refused. It also leaves
    // the highest id last. On a duplicate max_id is not written; for an empty list it is 0.
    std::vector<int32_t> ids;
    ids.reserve(v.size());
    for (const T& e : v) ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); i++)
        if (ids[i] == ids[i - 1]) return false;
    *max_id = ids.empty() ? 0 : ids.back();
    return true;
}

// Goes from cheap tests to costly ones: header, counts and exact length, then the records, then
// unique ids. On false L may be half filled, and the caller drops it.
bool decode(const std::vector<uint8_t>& data, Loaded& L) {
    Reader r{data.data(), data.size(), 0, false};
    Check c;
    if (r.u32() != SAVE_MAGIC) return false;
    if (r.u32() != SAVE_VERSION) return false;
    L.w = r.i32();
    L.h = r.i32();
    if (r.short_read || L.w != MAP_W || L.h != MAP_H) return false;

    // The counts fix the file's length; check it before decoding records.
    const size_t tiles_end = HEADER_BYTES + TILE_BYTES * (size_t)MAP_W * MAP_H;
    const size_t units_at = tiles_end + ECONOMY_BYTES;
    if (data.size() < units_at) return false;
    // The last 8 bytes of the economy block are the unit count and the next unit id. A second
    // reader looks ahead at the count while r stays on the first tile.
    Reader peek{data.data(), data.size(), units_at - 8, false};
    const int32_t ucount = peek.i32();
    if (ucount < 0 || ucount > MAX_UNITS) return false;
    const size_t blds_at = units_at + UNIT_BYTES * (size_t)ucount;
    if (data.size() < blds_at + BLD_HEADER_BYTES) return false;
    peek.pos = blds_at;
    const int32_t bcount = peek.i32();
    if (bcount < 0 || bcount > MAX_BUILDINGS) return false;
    const size_t expected = blds_at + BLD_HEADER_BYTES + BLD_BYTES * (size_t)bcount + TAIL_BYTES;
    // Exact, not just long enough: a cut file and one with bytes added are both refused, and the
    // vectors below are sized only from counts the length confirms.
    if (data.size() != expected) return false;

    L.tiles.resize((size_t)MAP_W * MAP_H);
    for (Tile& t : L.tiles) {
        t.terrain = (uint8_t)c.range(r.u8(), T_WASTELAND, T_COUNT - 1);
        t.walkable = (uint8_t)c.range(r.u8(), 0, 1);
        t.scrap = r.u8();
        t.variant = 0;
        t.occupied = (uint8_t)c.range(r.u8(), 0, 1);
    }
    if (!c.ok) return false;

    for (int f = 0; f < 4; f++) {
        float s = c.finite(r.f32(), SCRAP_LIMIT);
        // Converting a NaN or an out-of-range float to an integer is undefined, so a refused
        // amount becomes 0.
        L.scrap[f] = c.ok ? (int32_t)s : 0;
    }
    L.time = c.finite(r.f32());
    // The same bytes peek read, so the count is already within 0 and MAX_UNITS.
    L.unit_count = r.i32();
    L.unit_next_id = c.range(r.i32(), 0, ID_LIMIT);
    if (!c.ok) return false;
    L.units.resize((size_t)L.unit_count);
    for (Unit& u : L.units)
        if (!read_unit(r, c, u)) return false;

    L.bld_count = r.i32();
    L.bld_next_id = c.range(r.i32(), 0, ID_LIMIT);
    if (!c.ok) return false;
    L.blds.resize((size_t)L.bld_count);
    for (Building& b : L.blds)
        if (!read_building(r, c, b)) return false;

    L.cam_x = c.entity(r.f32());
    L.cam_y = c.entity(r.f32());
    L.mission = c.range(r.i32(), 0, mission_count() - 1);
    L.objective = c.range(r.i32(), OBJ_DESTROY, OBJ_GATHER);
    L.human = c.range(r.i32(), FACTION_TARNITE, FACTION_COGLINE);
    L.enemy = c.range(r.i32(), FACTION_TARNITE, FACTION_COGLINE);
    for (int f = 0; f < 4; f++) {
        for (int k = 0; k < RES_COUNT; k++) L.research[f][k] = c.range(r.i32(), 0, 3);
        L.labs[f] = c.range(r.i32(), 0, MAX_BUILDINGS);
        L.topic[f] = c.range(r.i32(), -1, RES_COUNT - 1);
        L.progress[f] = c.finite(r.f32());
    }
    // The position test ties the byte-count constants to the fields really read: if the two
    // disagree, the file is refused.
    if (!c.ok || r.short_read || r.pos != data.size()) return false;

    int32_t max_unit = 0, max_bld = 0;
    if (!ids_unique(L.units, &max_unit) || !ids_unique(L.blds, &max_bld)) return false;
    // New entities must never take an id already in the file.
    if (L.unit_next_id <= max_unit) L.unit_next_id = max_unit + 1;
    // With a highest id of 57 and a stored next id of 40, the next becomes 58. With no records the
    // highest is 0, so a stored 0 becomes 1, the lowest id the readers accept.
    if (L.bld_next_id <= max_bld) L.bld_next_id = max_bld + 1;
    if (L.unit_next_id < 1) L.unit_next_id = 1;
    if (L.bld_next_id < 1) L.bld_next_id = 1;
    return true;
}

// save_game; on failure `out` holds the reason.
int save_into(Game* g, const char* path, FileReplace* out) {
    out->why[0] = '\0';
    if (!g || !path) {
        std::snprintf(out->why, sizeof out->why, "%s", std::strerror(EINVAL));
        errno = EINVAL;
        return 0;
    }
    Writer w;
    // The image is complete in memory before the file is opened. file_replace_close is then told
    // whether every byte was written, and its result decides success.
    serialise(g, w);
    FILE* f = file_replace_open(out, path);
    if (!f) return 0;
    if (!file_replace_close(out, std::fwrite(w.buf.data(), 1, w.buf.size(), f) == w.buf.size())) return 0;
    engine_log("Game saved to %s", path);
    return 1;
}

}  // namespace

// The reason for a failure is dropped with the local out; save_game_report is the variant that
// tells it.
int save_game(Game* g, const char* path) {
    FileReplace out;
    return save_into(g, path, &out);
}

int save_game_report(Game* g, const char* path) {
    FileReplace out;
    if (save_into(g, path, &out)) return 1;
    std::fprintf(stderr, "Could not save %s: %s\n", path ? path : "", out.why);
    if (g) game_log(g, "Could not save %s: %s", path ? path : "", out.why);
    return 0;
}

int load_game(Game* g, const char* path) { return load_game_checked(g, path, nullptr); }

int load_game_checked(Game* g, const char* path, const char** why) {
    const char* unused = nullptr;
    // Gives the reason a place to go when the caller wants none, so the code below can set it
    // without testing.
    if (!why) why = &unused;
    *why = NOT_A_SAVE;
    if (!g || !path) return 0;
    std::vector<uint8_t> data;
    if ((*why = read_whole_file(path, data)) != nullptr) return 0;
    *why = NOT_A_SAVE;
    Loaded L;
    if (!decode(data, L)) return 0;

    // Both blocks are allocated before the old map is freed. If either fails, the match still has
    // its map.
    const size_t cells = (size_t)L.w * (size_t)L.h;
    Tile* tiles = (Tile*)std::calloc(cells, sizeof(Tile));
    uint8_t* fog = (uint8_t*)std::calloc(cells, 1);
    if (!tiles || !fog) {
        std::free(tiles);
        std::free(fog);
        *why = std::strerror(ENOMEM);
        return 0;
    }
    std::memcpy(tiles, L.tiles.data(), cells * sizeof(Tile));

    // Nothing from here on can refuse the file; this is the first change to the match.
    map_free(&g->map);
    g->map.w = L.w;
    g->map.h = L.h;
    g->map.tiles = tiles;
    g->map.fog = fog;

    for (int f = 0; f < 4; f++) g->scrap[f] = L.scrap[f];
    g->time = L.time;
    g->unit_count = L.unit_count;
    g->unit_next_id = L.unit_next_id;
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (L.unit_count > 0) std::memcpy(g->units, L.units.data(), sizeof(Unit) * (size_t)L.unit_count);
    g->bld_count = L.bld_count;
    g->bld_next_id = L.bld_next_id;
    if (L.bld_count > 0)
        std::memcpy(g->buildings, L.blds.data(), sizeof(Building) * (size_t)L.bld_count);
    g->cam.x = L.cam_x;
    g->cam.y = L.cam_y;
    g->mission = L.mission;
    g->objective = L.objective;
    g->human = (Faction)L.human;
    g->enemy = (Faction)L.enemy;
    for (int f = 0; f < 4; f++) {
        for (int k = 0; k < RES_COUNT; k++) g->research[f][k] = L.research[f][k];
        g->research_labs[f] = L.labs[f];
        g->research_topic[f] = L.topic[f];
        g->research_progress[f] = L.progress[f];
    }
    // The selection list and placing mode are not in the file, so they start empty. The fog is not
    // in it either and starts zeroed.
    g->sel_count = 0;
    g->placing = 0;
    g->state = GAME_PLAYING;
    // Records were copied in directly; the id lookups must describe them.
    unit_index_rebuild(g);
    bld_index_rebuild(g);

    engine_log("Game loaded from %s", path);
    *why = nullptr;
    return 1;
}
