// Save file: exact layout, round trips, refusal of damaged files, safe
// replacement, the id counters of a loaded save and the quick-save key.
#include <gtest/gtest.h>

#include "brax.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"
#include "input_util.h"
#include "unit_fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets of a 128 by 128 save.
constexpr size_t T_OFF = 16 + 4 * 128 * 128;  // first byte after the tiles
// The 28 bytes are four scrap amounts, the time, the unit count and the next unit id, four bytes
// each.
constexpr size_t UNITS_OFF = T_OFF + 28;
// 19 four-byte fields (76 bytes), 1024 path nodes of 8 bytes, then 14 more fields: 76 + 8192 + 56.
constexpr size_t UNIT_SIZE = 8324;
// 13 four-byte fields (52 bytes), 256 queue entries of 4 bytes, then 6 more fields: 52 + 1024 +
// 24.
constexpr size_t BLD_SIZE = 1100;
// The size without any records: 65580 bytes up to the units, 8 for the building count and next
// building id, and 152 for the tail. The tail is 24 bytes of camera and mission data plus four
// research blocks of 32.
constexpr size_t EMPTY_SIZE = 65740;

// The 8 bytes skipped are the building count and the next building id, which follow the last unit
// record. Two units put the first building at 65580 + 16648 + 8 = 82236.
size_t blds_off(int units) { return UNITS_OFF + UNIT_SIZE * units + 8; }
size_t tail_off(int units, int blds) { return blds_off(units) + BLD_SIZE * blds; }

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write((const char*)b.data(), (std::streamsize)b.size());
}

uint32_t get_u32(const Bytes& b, size_t off) {
    // Putting the value together byte by byte gives the same result on a host of either byte
    // order. Nothing checks the offset, so tests assert the file size before they read fields.
    return (uint32_t)b[off] | ((uint32_t)b[off + 1] << 8) | ((uint32_t)b[off + 2] << 16) |
           ((uint32_t)b[off + 3] << 24);
}
int32_t get_i32(const Bytes& b, size_t off) { return (int32_t)get_u32(b, off); }
float get_f32(const Bytes& b, size_t off) {
    uint32_t u = get_u32(b, off);
    float f;
    // Copying the bits instead of converting the number keeps the exact pattern, as put_f32 does
    // in the other direction, which is how NaN and infinity get into the crafted files.
    std::memcpy(&f, &u, 4);
    return f;
}
void put_u32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; i++) b[off + i] = (uint8_t)(v >> (8 * i));
}
void put_i32(Bytes& b, size_t off, int32_t v) { put_u32(b, off, (uint32_t)v); }
void put_f32(Bytes& b, size_t off, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_u32(b, off, u);
}

void give_map(Game* g) {
    g->map.w = MAP_W;
    g->map.h = MAP_H;
    // Replaces the map pointers without freeing them, so the record must not own a map yet. The
    // arrays come from calloc because free_map hands them to free.
    g->map.tiles = (Tile*)std::calloc(MAP_W * MAP_H, sizeof(Tile));
    g->map.fog = (uint8_t*)std::calloc(MAP_W * MAP_H, 1);
    for (int i = 0; i < MAP_W * MAP_H; i++) {
        Tile& t = g->map.tiles[i];
        // The fields cycle at different rates, so one stored in another's place shows up. Tile
        // 1000 gets scrap 1000 % 251 = 247, walkable 142 % 2 = 0 and occupied 333 % 2 = 1. The
        // variant and the fog are set as well, although a load brings back neither: they return as
        // 0 and unseen.
        t.terrain = (uint8_t)(i % T_COUNT);
        t.walkable = (uint8_t)((i / 7) % 2);
        t.scrap = (uint8_t)(i % 251);
        t.variant = 3;
        t.occupied = (uint8_t)((i / 3) % 2);
        g->map.fog[i] = FOG_SEEN;
    }
}

Unit make_unit(int id, UnitType t, Faction f, float x, float y) {
    Unit u;
    // Clears padding as well as members, because the tests compare whole records with memcmp.
    std::memset(&u, 0, sizeof u);
    u.id = id;
    u.type = t;
    u.faction = f;
    u.x = x;
    u.y = y;
    u.hp = 77.5f;
    u.max_hp = 120.0f;
    u.attack = 9.25f;
    u.defense = 2.0f;
    u.speed = 48.0f;
    u.range = 150.0f;
    u.sight = 200.0f;
    u.heading = -1.25f;
    u.state = STATE_MOVING;
    u.order = ORDER_ATTACKMOVE;
    u.target_unit = -1;
    // Unit 9 targets building 109, which the match does not have. The file still loads, so a
    // target id is carried over without being matched against the buildings.
    u.target_bld = id + 100;
    u.dest_x = 900.5f;
    u.dest_y = 1000.25f;
    u.path.len = 5;
    // Node 5 becomes (5005, -5), far off the 128 by 128 map, so a leftover is easy to tell from a
    // real step. The save writes zeros in these places.
    for (int i = 0; i < PATH_MAX_NODES; i++) {
        // Entries past len are stale leftovers and come back as they were.
        u.path.nodes[i].tx = i < u.path.len ? 10 + i : 5000 + i;
        u.path.nodes[i].ty = i < u.path.len ? 20 + i : -i;
    }
    u.path_idx = 2;
    u.atk_cd = 0.3f;
    u.cargo = 40.0f;
    u.selected = 1;
    u.anim = 2.5f;
    u.repath_timer = 0.75f;
    u.hold = 1;
    u.reserved = 12345;
    u.ability = ABIL_SIEGE;
    u.ability_cd = 1.5f;
    u.sieged = 1;
    u.reload_mul = 1.12f;
    return u;
}

Building make_bld(int id, BuildingType t, Faction f, int tx, int ty) {
    Building b;
    // As for units, padding is cleared so that memcmp can compare whole records.
    std::memset(&b, 0, sizeof b);
    b.id = id;
    b.type = t;
    b.faction = f;
    b.tx = tx;
    b.ty = ty;
    b.w = 2;
    b.h = 2;
    b.hp = 640.0f;
    b.max_hp = 900.0f;
    b.build = 0.72f;
    b.producing = UT_TANK;
    b.prod_timer = 3.5f;
    b.prod_total = 12.0f;
    b.queue_len = 3;
    b.queue[0] = UT_BUGGY;
    b.queue[1] = UT_ROCKET;
    b.queue[2] = UT_JEEP;
    // Unlike path steps past the end, queue entries past the length are stored as they are: the
    // round trip compares the whole building with memcmp, and 777 has to survive it. The same
    // entry inside the length would be no valid type, and the loader refuses those.
    b.queue[200] = (UnitType)777;  // stale entry past queue_len
    b.rally_x = (float)((tx + 1) * 32 + 64);
    b.rally_y = (float)((ty + 1) * 32);
    b.selected = 0;
    b.atk_cd = -0.1f;
    return b;
}

// A small match: two units, two buildings, research under way.
void fill_match(Game* g) {
    give_map(g);
    g->scrap[0] = 0;
    g->scrap[1] = 1500;
    g->scrap[2] = 733;
    g->scrap[3] = 42;
    g->time = 123.5f;
    g->units[0] = make_unit(7, UT_TANK, FACTION_GORVAK, 400.0f, 500.0f);
    g->units[1] = make_unit(9, UT_HARVESTER, FACTION_TARNITE, 1200.0f, 96.0f);
    g->unit_count = 2;
    // Leaves a gap above the largest id, 9, so a load that recomputed the counter from the units
    // would give 10 and not 12.
    g->unit_next_id = 12;
    g->buildings[0] = make_bld(3, BT_WARFACTORY, FACTION_GORVAK, 40, 50);
    g->buildings[1] = make_bld(5, BT_BASE, FACTION_TARNITE, 100, 110);
    g->bld_count = 2;
    g->bld_next_id = 6;
    g->cam.x = 1856.0f;
    g->cam.y = 3416.0f;
    g->cam.zoom = 0.0f;
    g->mission = 5;
    g->objective = OBJ_SURVIVE;
    g->human = FACTION_GORVAK;
    g->enemy = FACTION_TARNITE;
    for (int f = 0; f < 4; f++) {
        // Covers the levels 0 to 3, the whole range the loader takes; faction 2 has level 3 in its
        // second topic, (2 + 1) % 4.
        for (int k = 0; k < RES_COUNT; k++) g->research[f][k] = (f + k) % 4;
        g->research_labs[f] = f;
        g->research_topic[f] = f == 2 ? RES_PLATING : -1;
        g->research_progress[f] = f == 2 ? 0.375f : 0.0f;
    }
    // The finished state, the selection and the placing flag are there to be reset: a load has to
    // return to a playing match with nothing selected or being placed.
    g->state = GAME_WON;
    g->sel_count = 1;
    g->selection[0] = 7;
    g->placing = 1;
}

// Steps past a path's end are not kept by a save; clear them before comparing records.
void clear_path_tails(Game* g) {
    // Changes the record in place, so call it only after the save under test has been written;
    // clearing earlier would hide whether the save itself drops the leftovers. A negative length
    // counts as 0.
    for (int i = 0; i < g->unit_count; i++) {
        Path& p = g->units[i].path;
        for (int k = p.len < 0 ? 0 : p.len; k < PATH_MAX_NODES; k++) p.nodes[k] = {0, 0};
    }
}

void free_map(Game* g) {
    // Works for a record that never got a map, since free accepts null, and the pointers are
    // cleared so that a second call does no harm.
    std::free(g->map.tiles);
    std::free(g->map.fog);
    g->map.tiles = nullptr;
    g->map.fog = nullptr;
}

// Gives each test its own directory and two records: src holds the small match to be saved, and
// dst starts blank to receive a load. TearDown frees both maps, so a test must not leave either
// record with pointers it has already freed.
class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/rustmire_save_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        src.reset(new Game());
        dst.reset(new Game());
        fill_match(src.get());
    }
    void TearDown() override {
        free_map(src.get());
        free_map(dst.get());
        // With an error code, a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    // A valid file of the fixture match.
    Bytes saved_bytes() {
        std::string p = path("base.brax");
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns bytes. The file is written from src at the time of the call, so a
        // test changes src first.
        EXPECT_EQ(save_game(src.get(), p.c_str()), 1);
        return read_file(p);
    }

    fs::path dir;
    std::unique_ptr<Game> src, dst;
};

TEST_F(SaveFile, EmptyMatchIsExactly65740Bytes) {
    // The records stay in their arrays; the counts alone decide how many are written.
    src->unit_count = 0;
    src->bld_count = 0;
    std::string p = path("empty.brax");
    ASSERT_EQ(save_game(src.get(), p.c_str()), 1);
    EXPECT_EQ(fs::file_size(p), EMPTY_SIZE);
}

TEST_F(SaveFile, FieldsSitAtTheirOffsetsLittleEndian) {
    Bytes b = saved_bytes();
    // Two records of each kind give 65740 + 16648 + 2200 = 84588 bytes. This has to be an ASSERT,
    // because the reads below index the buffer without a bounds check.
    ASSERT_EQ(b.size(), EMPTY_SIZE + 2 * UNIT_SIZE + 2 * BLD_SIZE);
    // Read lowest byte first, these four bytes are the number 0x42524158.
    EXPECT_EQ(b[0], 0x58);
    EXPECT_EQ(b[1], 0x41);
    EXPECT_EQ(b[2], 0x52);
    EXPECT_EQ(b[3], 0x42);
    EXPECT_EQ(get_u32(b, 4), 2u);
    EXPECT_EQ(get_i32(b, 8), 128);
    EXPECT_EQ(get_i32(b, 12), 128);
    // Tile 1000: terrain, walkable, scrap, occupied; the variant is left out.
    const Tile& t = src->map.tiles[1000];
    EXPECT_EQ(b[16 + 4 * 1000 + 0], t.terrain);
    EXPECT_EQ(b[16 + 4 * 1000 + 1], t.walkable);
    EXPECT_EQ(b[16 + 4 * 1000 + 2], t.scrap);
    EXPECT_EQ(b[16 + 4 * 1000 + 3], t.occupied);
    // Scrap is an integer in the match but a float in the file, which is why a load has to convert
    // it back.
    EXPECT_EQ(get_f32(b, T_OFF + 4), 1500.0f);
    EXPECT_EQ(get_f32(b, T_OFF + 8), 733.0f);
    EXPECT_EQ(get_f32(b, T_OFF + 16), 123.5f);
    EXPECT_EQ(get_i32(b, T_OFF + 20), 2);
    EXPECT_EQ(get_i32(b, T_OFF + 24), 12);

    // Looks at the second record rather than the first, so a wrong record length shows up as well
    // as a wrong field offset.
    const size_t u1 = UNITS_OFF + UNIT_SIZE;
    EXPECT_EQ(get_i32(b, u1 + 0), 9);
    EXPECT_EQ(get_i32(b, u1 + 4), UT_HARVESTER);
    EXPECT_EQ(get_i32(b, u1 + 8), FACTION_TARNITE);
    EXPECT_EQ(get_f32(b, u1 + 12), 1200.0f);
    EXPECT_EQ(get_f32(b, u1 + 48), -1.25f);
    EXPECT_EQ(get_i32(b, u1 + 64), 109);
    // Node 3 starts 76 + 24 bytes into the record and holds the fixture's step (10 + 3, 20 + 3).
    EXPECT_EQ(get_i32(b, u1 + 76 + 8 * 3), 13);
    EXPECT_EQ(get_i32(b, u1 + 76 + 8 * 3 + 4), 23);
    EXPECT_EQ(get_i32(b, u1 + 8268), 5);
    EXPECT_EQ(get_i32(b, u1 + 8272), 2);
    EXPECT_EQ(get_i32(b, u1 + 8304), 12345);
    EXPECT_EQ(get_i32(b, u1 + 8308), ABIL_SIEGE);
    EXPECT_EQ(get_f32(b, u1 + 8320), 1.12f);

    const size_t n = UNITS_OFF + 2 * UNIT_SIZE;
    EXPECT_EQ(get_i32(b, n), 2);
    EXPECT_EQ(get_i32(b, n + 4), 6);
    const size_t b1 = blds_off(2) + BLD_SIZE;
    EXPECT_EQ(get_i32(b, b1 + 0), 5);
    EXPECT_EQ(get_i32(b, b1 + 4), BT_BASE);
    EXPECT_EQ(get_i32(b, b1 + 12), 100);
    EXPECT_EQ(get_f32(b, b1 + 36), 0.72f);
    EXPECT_EQ(get_i32(b, b1 + 40), UT_TANK);
    EXPECT_EQ(get_i32(b, b1 + 52 + 4), UT_ROCKET);
    EXPECT_EQ(get_i32(b, b1 + 1076), 3);
    EXPECT_EQ(get_f32(b, b1 + 1096), -0.1f);

    const size_t c = tail_off(2, 2);
    EXPECT_EQ(get_f32(b, c), 1856.0f);
    EXPECT_EQ(get_f32(b, c + 4), 3416.0f);
    EXPECT_EQ(get_i32(b, c + 8), 5);
    EXPECT_EQ(get_i32(b, c + 12), OBJ_SURVIVE);
    EXPECT_EQ(get_i32(b, c + 16), FACTION_GORVAK);
    EXPECT_EQ(get_i32(b, c + 20), FACTION_TARNITE);
    // A block is 32 bytes: five levels, then labs, topic and progress at 20, 24 and 28. Faction 2
    // is the one with research under way, so its topic and progress differ from the idle values.
    const size_t r2 = c + 24 + 2 * 32;  // research block of faction 2
    EXPECT_EQ(get_i32(b, r2 + 4), 3);    // level (2 + 1) % 4
    EXPECT_EQ(get_i32(b, r2 + 20), 2);   // labs
    EXPECT_EQ(get_i32(b, r2 + 24), RES_PLATING);
    EXPECT_EQ(get_f32(b, r2 + 28), 0.375f);
}

// Comparing bit patterns lets one table hold both integer and float fields, and makes a float
// match exactly, sign of zero included.
uint32_t bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}
uint32_t bits(int32_t v) { return (uint32_t)v; }

struct FieldAt {
    size_t off;
    uint32_t want;
};

// Every field of a record carries its own value, so two fields written in each
// other's place (and read back the same way) still show up here.
TEST_F(SaveFile, EveryRecordFieldSitsAtItsOffset) {
    // u refers to the record in src itself, so every change below goes into the file, and u still
    // holds the expected values when the loaded record is compared at the end.
    Unit& u = src->units[1];
    u.id = 9;
    u.type = UT_ARTILLERY;
    u.faction = FACTION_COGLINE;
    const float f0 = 1000.0f;
    float* fl[] = {&u.x, &u.y, &u.hp, &u.max_hp, &u.attack, &u.defense, &u.speed, &u.range, &u.sight,
                   &u.heading, &u.dest_x, &u.dest_y, &u.atk_cd, &u.cargo, &u.anim, &u.repath_timer,
                   &u.ability_cd, &u.reload_mul};
    // Numbers the floats 1000 to 1017 in the order of the list. They are exact in a float, finite,
    // and small enough for the loader to accept as positions.
    for (size_t i = 0; i < std::size(fl); i++) *fl[i] = f0 + (float)i;
    u.state = STATE_RETURNING;
    u.order = ORDER_RETURN;
    u.target_unit = 31;
    u.target_bld = 37;
    // With all 1024 nodes in use there is no tail for the save to clear, so the loaded unit can
    // match the original byte for byte.
    u.path.len = PATH_MAX_NODES;
    for (int i = 0; i < PATH_MAX_NODES; i++) {
        u.path.nodes[i].tx = i % 128;
        u.path.nodes[i].ty = 127 - i % 128;
    }
    // The loop would leave (127, 0) here, a step that occurs seven times earlier in the path; a
    // pair of its own proves that the last slot is the one read.
    u.path.nodes[PATH_MAX_NODES - 1] = {44, 55};
    u.path_idx = 17;
    u.selected = 1;
    u.dead = 0;
    u.hold = 0;
    u.reserved = 4242;
    u.ability = ABIL_HEAL;
    u.sieged = 1;

    Building& b = src->buildings[1];
    b.id = 5;
    b.type = BT_LAB;
    b.faction = FACTION_COGLINE;
    b.tx = 61;
    b.ty = 62;
    b.w = 3;
    b.h = 4;
    float* bf[] = {&b.hp, &b.max_hp, &b.build, &b.prod_timer, &b.prod_total, &b.rally_x, &b.rally_y, &b.atk_cd};
    for (size_t i = 0; i < std::size(bf); i++) *bf[i] = 2000.0f + (float)i;
    b.producing = UT_MEDIC;
    // A full queue puts a real entry in the last slot, 52 + 4 * 255 bytes into the record, and the
    // different type there marks it.
    b.queue_len = MAX_QUEUE;
    for (int i = 0; i < MAX_QUEUE; i++) b.queue[i] = UT_BUGGY;
    b.queue[MAX_QUEUE - 1] = UT_FLAMER;
    b.selected = 1;
    // A dead building still counts as a record: it is saved, loaded and compared like the living
    // one.
    b.dead = 1;

    for (int f = 0; f < 4; f++) {
        // The 3 appears once per faction, in a different topic for each, so blocks or levels in
        // the wrong order are noticed. Faction 2 gets 1, 2, 3, 1, 2.
        for (int k = 0; k < RES_COUNT; k++) src->research[f][k] = k == f % RES_COUNT ? 3 : (k + 1) % 3;
        src->research_labs[f] = 10 + f;
        // Gives -1, 0, 1 and 2. The loader takes -1, the fixture's value for a faction without
        // research, but refuses -2.
        src->research_topic[f] = f - 1;
        src->research_progress[f] = 0.125f * (float)(f + 1);
    }
    src->scrap[0] = 11;
    src->scrap[3] = 44;

    Bytes file = saved_bytes();
    ASSERT_EQ(file.size(), EMPTY_SIZE + 2 * UNIT_SIZE + 2 * BLD_SIZE);
    const size_t U = UNITS_OFF + UNIT_SIZE, B = blds_off(2) + BLD_SIZE, C = tail_off(2, 2);
    std::vector<FieldAt> fields = {
        {T_OFF + 0, bits(11.0f)}, {T_OFF + 12, bits(44.0f)},
        {U + 0, bits(u.id)}, {U + 4, bits((int32_t)u.type)}, {U + 8, bits((int32_t)u.faction)},
        {U + 12, bits(u.x)}, {U + 16, bits(u.y)}, {U + 20, bits(u.hp)}, {U + 24, bits(u.max_hp)},
        {U + 28, bits(u.attack)}, {U + 32, bits(u.defense)}, {U + 36, bits(u.speed)},
        {U + 40, bits(u.range)}, {U + 44, bits(u.sight)}, {U + 48, bits(u.heading)},
        {U + 52, bits((int32_t)u.state)}, {U + 56, bits((int32_t)u.order)}, {U + 60, bits(u.target_unit)},
        {U + 64, bits(u.target_bld)}, {U + 68, bits(u.dest_x)}, {U + 72, bits(u.dest_y)},
        {U + 76, bits(0)}, {U + 80, bits(127)}, {U + 76 + 8 * 1023, bits(44)}, {U + 80 + 8 * 1023, bits(55)},
        {U + 8268, bits(u.path.len)}, {U + 8272, bits(u.path_idx)}, {U + 8276, bits(u.atk_cd)},
        {U + 8280, bits(u.cargo)}, {U + 8284, bits(u.selected)}, {U + 8288, bits(u.dead)},
        {U + 8292, bits(u.anim)}, {U + 8296, bits(u.repath_timer)}, {U + 8300, bits(u.hold)},
        {U + 8304, bits(u.reserved)}, {U + 8308, bits(u.ability)}, {U + 8312, bits(u.ability_cd)},
        {U + 8316, bits(u.sieged)}, {U + 8320, bits(u.reload_mul)},
        {B + 0, bits(b.id)}, {B + 4, bits((int32_t)b.type)}, {B + 8, bits((int32_t)b.faction)},
        {B + 12, bits(b.tx)}, {B + 16, bits(b.ty)}, {B + 20, bits(b.w)}, {B + 24, bits(b.h)},
        {B + 28, bits(b.hp)}, {B + 32, bits(b.max_hp)}, {B + 36, bits(b.build)},
        {B + 40, bits((int32_t)b.producing)}, {B + 44, bits(b.prod_timer)}, {B + 48, bits(b.prod_total)},
        {B + 52, bits((int32_t)UT_BUGGY)}, {B + 52 + 4 * 255, bits((int32_t)UT_FLAMER)},
        {B + 1076, bits(b.queue_len)}, {B + 1080, bits(b.rally_x)}, {B + 1084, bits(b.rally_y)},
        {B + 1088, bits(b.selected)}, {B + 1092, bits(b.dead)}, {B + 1096, bits(b.atk_cd)},
    };
    for (int f = 0; f < 4; f++) {
        // The blocks follow the 24 bytes of camera and mission data and are ordered by faction,
        // the unused faction 0 included.
        const size_t r = C + 24 + 32 * (size_t)f;
        for (int k = 0; k < RES_COUNT; k++) fields.push_back({r + 4 * (size_t)k, bits(src->research[f][k])});
        fields.push_back({r + 20, bits(src->research_labs[f])});
        fields.push_back({r + 24, bits(src->research_topic[f])});
        fields.push_back({r + 28, bits(src->research_progress[f])});
    }
    for (const FieldAt& fa : fields) EXPECT_EQ(get_u32(file, fa.off), fa.want) << "offset " << fa.off;

    // And each comes back into its own member.
    std::string p = path("fields.brax");
    write_file(p, file);
    ASSERT_EQ(load_game(dst.get(), p.c_str()), 1);
    // Comparing whole records also catches a field that the offset table above does not list.
    EXPECT_EQ(std::memcmp(&dst->units[1], &u, sizeof(Unit)), 0);
    EXPECT_EQ(std::memcmp(&dst->buildings[1], &b, sizeof(Building)), 0);
    EXPECT_EQ(std::memcmp(dst->research, src->research, sizeof dst->research), 0);
    EXPECT_EQ(std::memcmp(dst->research_labs, src->research_labs, sizeof dst->research_labs), 0);
    EXPECT_EQ(std::memcmp(dst->research_topic, src->research_topic, sizeof dst->research_topic), 0);
    EXPECT_EQ(std::memcmp(dst->research_progress, src->research_progress, sizeof dst->research_progress), 0);
    EXPECT_EQ(dst->scrap[0], 11);
    EXPECT_EQ(dst->scrap[3], 44);
}

TEST_F(SaveFile, StepsPastThePathsEndAreStoredAsZeros) {
    Unit& u = src->units[0];
    u.path.len = 1;
    u.path.nodes[0] = {3, 4};
    u.path.nodes[1] = {7, 8};        // left over from an abandoned path
    u.path.nodes[1023] = {9, 9};
    Bytes b = saved_bytes();
    // The first unit's nodes: 76 bytes of fields precede them, and 8192 bytes later comes the path
    // length.
    const size_t nodes = T_OFF + 28 + 76;
    EXPECT_EQ(get_i32(b, nodes + 0), 3);
    EXPECT_EQ(get_i32(b, nodes + 4), 4);
    EXPECT_EQ(get_i32(b, nodes + 8), 0);
    EXPECT_EQ(get_i32(b, nodes + 12), 0);
    EXPECT_EQ(get_i32(b, nodes + 1023 * 8), 0);
    EXPECT_EQ(get_i32(b, nodes + 1023 * 8 + 4), 0);
    EXPECT_EQ(get_i32(b, nodes + 8192), 1);
}

TEST_F(SaveFile, SaveLoadSaveGivesIdenticalBytes) {
    std::string a = path("a.brax"), b = path("b.brax");
    ASSERT_EQ(save_game(src.get(), a.c_str()), 1);
    ASSERT_EQ(load_game(dst.get(), a.c_str()), 1);
    // The second save is made from the loaded record, so a stored field that the loader dropped or
    // changed would make the two files differ.
    ASSERT_EQ(save_game(dst.get(), b.c_str()), 1);
    EXPECT_EQ(read_file(a), read_file(b));
}

TEST_F(SaveFile, LoadRestoresTheMatch) {
    std::string p = path("m.brax");
    ASSERT_EQ(save_game(src.get(), p.c_str()), 1);
    // These members are not in the file. They are given values before the load so that the checks
    // at the end can tell kept values from reset ones.
    dst->cam.zoom = 0.0f;
    dst->cam.shake = 4;
    dst->diff = DIFF_HARD;
    dst->ai_timer = 2.5f;
    ASSERT_EQ(load_game(dst.get(), p.c_str()), 1);

    Game* g = dst.get();
    ASSERT_EQ(g->map.w, MAP_W);
    ASSERT_EQ(g->map.h, MAP_H);
    ASSERT_NE(g->map.tiles, nullptr);
    ASSERT_NE(g->map.fog, nullptr);
    for (int i = 0; i < MAP_W * MAP_H; i++) {
        const Tile &a = src->map.tiles[i], &t = g->map.tiles[i];
        ASSERT_EQ(t.terrain, a.terrain);
        ASSERT_EQ(t.walkable, a.walkable);
        ASSERT_EQ(t.scrap, a.scrap);
        ASSERT_EQ(t.occupied, a.occupied);
        // The source tiles have variant 3, but the file has no place for it.
        ASSERT_EQ(t.variant, 0);
        ASSERT_EQ(g->map.fog[i], FOG_UNSEEN);
    }
    EXPECT_EQ(g->unit_count, 2);
    EXPECT_EQ(g->bld_count, 2);
    // src still has its leftover steps, while the loaded units have zeros there; without this the
    // comparison would fail on data that is not meant to be kept.
    clear_path_tails(src.get());
    EXPECT_EQ(std::memcmp(g->units, src->units, 2 * sizeof(Unit)), 0);
    EXPECT_EQ(std::memcmp(g->buildings, src->buildings, 2 * sizeof(Building)), 0);
    EXPECT_EQ(g->unit_next_id, 12);
    EXPECT_EQ(g->bld_next_id, 6);
    for (int f = 0; f < 4; f++) EXPECT_EQ(g->scrap[f], src->scrap[f]);
    EXPECT_EQ(g->time, 123.5f);
    EXPECT_EQ(g->cam.x, 1856.0f);
    EXPECT_EQ(g->cam.y, 3416.0f);
    EXPECT_EQ(g->mission, 5);
    EXPECT_EQ(g->objective, OBJ_SURVIVE);
    EXPECT_EQ(g->human, FACTION_GORVAK);
    EXPECT_EQ(g->enemy, FACTION_TARNITE);
    EXPECT_EQ(std::memcmp(g->research, src->research, sizeof g->research), 0);
    EXPECT_EQ(std::memcmp(g->research_labs, src->research_labs, sizeof g->research_labs), 0);
    EXPECT_EQ(std::memcmp(g->research_topic, src->research_topic, sizeof g->research_topic), 0);
    EXPECT_EQ(g->research_progress[2], 0.375f);
    // A match saved after its end is played on.
    EXPECT_EQ(g->state, GAME_PLAYING);
    EXPECT_EQ(g->sel_count, 0);
    EXPECT_EQ(g->placing, 0);
    // What the file does not hold stays as it was.
    EXPECT_EQ(g->cam.shake, 4);
    EXPECT_EQ(g->diff, DIFF_HARD);
    EXPECT_EQ(g->ai_timer, 2.5f);
}

TEST_F(SaveFile, LoadLogsAndSaveLogs) {
    std::string p = path("log.brax");
    testing::internal::CaptureStdout();
    ASSERT_EQ(save_game(src.get(), p.c_str()), 1);
    ASSERT_EQ(load_game(dst.get(), p.c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // The exact match means one line for each call and nothing else on standard output.
    EXPECT_EQ(out, "[brax] Game saved to " + p + "\n[brax] Game loaded from " + p + "\n");
}

TEST_F(SaveFile, ScrapIsTruncatedTowardZero) {
    Bytes b = saved_bytes();
    // A save made by the game holds whole amounts, so fractions have to be patched in. 1234.9
    // becomes 1234, and -3.75 becomes -3, where rounding down would give -4. A negative amount is
    // not a reason for refusal.
    put_f32(b, T_OFF + 4, 1234.9f);
    put_f32(b, T_OFF + 8, -3.75f);
    std::string p = path("frac.brax");
    write_file(p, b);
    ASSERT_EQ(load_game(dst.get(), p.c_str()), 1);
    EXPECT_EQ(dst->scrap[1], 1234);
    EXPECT_EQ(dst->scrap[2], -3);
}

TEST_F(SaveFile, NextIdsAreRaisedAboveEveryLoadedId) {
    Bytes b = saved_bytes();
    // The counters in the file are a lower bound only: with units 7 and 9 the next id must be 10,
    // and with buildings 3 and 5 it must be 6, or a new entity would share an id with a loaded
    // one.
    put_i32(b, T_OFF + 24, 1);                  // unit_next_id below ids 7 and 9
    put_i32(b, UNITS_OFF + 2 * UNIT_SIZE + 4, 0);  // bld_next_id below ids 3 and 5
    std::string p = path("ids.brax");
    write_file(p, b);
    ASSERT_EQ(load_game(dst.get(), p.c_str()), 1);
    EXPECT_EQ(dst->unit_next_id, 10);
    EXPECT_EQ(dst->bld_next_id, 6);
}

TEST_F(SaveFile, MissingFileIsRefused) {
    EXPECT_EQ(load_game(dst.get(), path("nope.brax").c_str()), 0);
    // The blank record keeps the state it started with, so the failed load did not begin a match.
    EXPECT_EQ(dst->state, GAME_MENU);
}

TEST_F(SaveFile, UnopenableSavePathReturnsZeroSilently) {
    std::string p = (dir / "no_such_dir" / "s.brax").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(save_game(src.get(), p.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The missing parent directory is not created on the way to the failure.
    EXPECT_FALSE(fs::exists(dir / "no_such_dir"));
}

// A disk that fills up mid-write must not cost the player the previous save.
TEST_F(SaveFile, FailedWriteKeepsThePreviousSave) {
    std::string p = path("keep.brax");
    // The first save is the small one, 65740 bytes, so it fits below the limit set later, while
    // the second, with two units and two buildings, needs 84588.
    src->unit_count = 0;
    src->bld_count = 0;
    ASSERT_EQ(save_game(src.get(), p.c_str()), 1);
    const Bytes before = read_file(p);

    src->unit_count = 2;
    src->bld_count = 2;
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that save_game can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit only; the hard limit stays, so the old value can be set again without
    // privileges.
    small.rlim_cur = 70000;  // room for the old file, not for the new one
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    int rc = save_game(src.get(), p.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // Limit and handler are put back before the first check, so they cannot affect the reads below
    // or later tests in this process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file(p), before);
    // The directory is the test's own, so the one entry allowed is the earlier save.
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        entries++;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST_F(SaveFile, RecordFromStartUpSavesButDoesNotLoad) {
    std::unique_ptr<Game> blank(new Game());
    blank->human = FACTION_TARNITE;
    std::string p = path("blank.brax");
    ASSERT_EQ(save_game(blank.get(), p.c_str()), 1);
    // Without a map no tiles are written, which leaves 65740 - 65536 = 204 bytes. Such a file
    // cannot be loaded, because the loader wants a map of 128 by 128.
    EXPECT_EQ(fs::file_size(p), EMPTY_SIZE - 4u * 128 * 128);
    EXPECT_EQ(load_game(dst.get(), p.c_str()), 0);
    EXPECT_EQ(dst->map.tiles, nullptr);
}

// One way to damage a valid file. The name also becomes part of the test's name, so two entries
// must still differ once spaces and signs have turned into underscores.
struct Corruption {
    const char* name;
    std::function<void(Bytes&)> apply;
};

// These offsets hold for the fixture's two units and two buildings only. If fill_match changes its
// counts, B0 and C0 have to follow.
const size_t U0 = UNITS_OFF;
const size_t B0 = blds_off(2);
const size_t C0 = tail_off(2, 2);
// NaN compares false with every number, so a check written as below the minimum or above the
// maximum lets it through. That is why it is tried apart from infinity and from values that are
// merely too large.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Each entry makes one change to a file that loads, so the refusal can be put down to that change.
// Many values lie just outside what is accepted: path length 1025 where 1024 nodes fit, or queue
// length 257 where 256 fit. Others are valid alone but not together: id 7 written into the second
// unit repeats the first one's, and a building two tiles wide at column 127 would end at 129 on a
// map of 128.
const Corruption CORRUPTIONS[] = {
    {"empty file", [](Bytes& b) { b.clear(); }},
    {"three bytes", [](Bytes& b) { b.resize(3); }},
    {"header only", [](Bytes& b) { b.resize(16); }},
    {"cut in the tiles", [](Bytes& b) { b.resize(16 + 4 * 5000 + 2); }},
    {"cut in a unit record", [](Bytes& b) { b.resize(U0 + 100); }},
    {"one byte short", [](Bytes& b) { b.pop_back(); }},
    {"one byte too many", [](Bytes& b) { b.push_back(0); }},
    {"twice as long", [](Bytes& b) { b.insert(b.end(), b.begin(), b.end()); }},
    {"wrong magic", [](Bytes& b) { b[3] = 0x43; }},
    {"version 1", [](Bytes& b) { put_u32(b, 4, 1); }},
    {"version 3", [](Bytes& b) { put_u32(b, 4, 3); }},
    {"map 64 wide", [](Bytes& b) { put_i32(b, 8, 64); }},
    {"map height 0", [](Bytes& b) { put_i32(b, 12, 0); }},
    {"map height negative", [](Bytes& b) { put_i32(b, 12, -128); }},
    {"terrain 7", [](Bytes& b) { b[16 + 4 * 77] = 7; }},
    {"walkable 2", [](Bytes& b) { b[16 + 4 * 77 + 1] = 2; }},
    {"occupied 255", [](Bytes& b) { b[16 + 4 * 77 + 3] = 255; }},
    {"scrap NaN", [](Bytes& b) { put_f32(b, T_OFF + 4, NaN); }},
    {"scrap beyond int", [](Bytes& b) { put_f32(b, T_OFF + 12, 3.0e10f); }},
    {"time infinite", [](Bytes& b) { put_f32(b, T_OFF + 16, Inf); }},
    {"unit count above the records", [](Bytes& b) { put_i32(b, T_OFF + 20, 3); }},
    {"unit count 3001", [](Bytes& b) { put_i32(b, T_OFF + 20, 3001); }},
    {"unit count negative", [](Bytes& b) { put_i32(b, T_OFF + 20, -1); }},
    {"unit next id huge", [](Bytes& b) { put_i32(b, T_OFF + 24, 0x7FFFFFFF); }},
    {"unit id 0", [](Bytes& b) { put_i32(b, U0, 0); }},
    {"unit id negative", [](Bytes& b) { put_i32(b, U0, -4); }},
    {"unit id huge", [](Bytes& b) { put_i32(b, U0, 0x7FFFFFFF); }},
    {"duplicate unit id", [](Bytes& b) { put_i32(b, U0 + UNIT_SIZE, 7); }},
    {"unit type 0", [](Bytes& b) { put_i32(b, U0 + 4, 0); }},
    {"unit type 13", [](Bytes& b) { put_i32(b, U0 + 4, 13); }},
    {"unit faction 0", [](Bytes& b) { put_i32(b, U0 + 8, 0); }},
    {"unit faction 4", [](Bytes& b) { put_i32(b, U0 + 8, 4); }},
    {"unit faction negative", [](Bytes& b) { put_i32(b, U0 + UNIT_SIZE + 8, -1); }},
    {"unit x NaN", [](Bytes& b) { put_f32(b, U0 + 12, NaN); }},
    {"unit y infinite", [](Bytes& b) { put_f32(b, U0 + 16, -Inf); }},
    {"unit x far off", [](Bytes& b) { put_f32(b, U0 + 12, 1.0e30f); }},
    {"unit hp NaN", [](Bytes& b) { put_f32(b, U0 + 20, NaN); }},
    {"unit state 6", [](Bytes& b) { put_i32(b, U0 + 52, 6); }},
    {"unit state negative", [](Bytes& b) { put_i32(b, U0 + 52, -1); }},
    {"unit order 8", [](Bytes& b) { put_i32(b, U0 + 56, 8); }},
    {"unit dest NaN", [](Bytes& b) { put_f32(b, U0 + 72, NaN); }},
    {"path node off the map", [](Bytes& b) { put_i32(b, U0 + 76 + 8 * 4, 128); }},
    {"path node negative", [](Bytes& b) { put_i32(b, U0 + 76 + 4, -1); }},
    {"path length 1025", [](Bytes& b) { put_i32(b, U0 + 8268, 1025); }},
    {"path length negative", [](Bytes& b) { put_i32(b, U0 + 8268, -1); }},
    {"path index 1025", [](Bytes& b) { put_i32(b, U0 + 8272, 1025); }},
    {"path index negative", [](Bytes& b) { put_i32(b, U0 + 8272, -3); }},
    {"unit cargo infinite", [](Bytes& b) { put_f32(b, U0 + 8280, Inf); }},
    {"unit selected 2", [](Bytes& b) { put_i32(b, U0 + 8284, 2); }},
    {"unit dead 9", [](Bytes& b) { put_i32(b, U0 + 8288, 9); }},
    {"unit ability 3", [](Bytes& b) { put_i32(b, U0 + 8308, 3); }},
    {"unit reload NaN", [](Bytes& b) { put_f32(b, U0 + 8320, NaN); }},
    {"building count above the records", [](Bytes& b) { put_i32(b, B0 - 8, 3); }},
    {"building count 1025", [](Bytes& b) { put_i32(b, B0 - 8, 1025); }},
    {"building count negative", [](Bytes& b) { put_i32(b, B0 - 8, -2); }},
    {"building id 0", [](Bytes& b) { put_i32(b, B0, 0); }},
    {"duplicate building id", [](Bytes& b) { put_i32(b, B0 + BLD_SIZE, 3); }},
    {"building type 0", [](Bytes& b) { put_i32(b, B0 + 4, 0); }},
    {"building type 9", [](Bytes& b) { put_i32(b, B0 + 4, 9); }},
    {"building faction 4", [](Bytes& b) { put_i32(b, B0 + 8, 4); }},
    {"building faction huge", [](Bytes& b) { put_i32(b, B0 + 8, 1 << 30); }},
    {"building tx negative", [](Bytes& b) { put_i32(b, B0 + 12, -1); }},
    {"building off the right edge", [](Bytes& b) { put_i32(b, B0 + 12, 127); }},
    {"building off the bottom edge", [](Bytes& b) { put_i32(b, B0 + 16, 127); }},
    {"building height huge", [](Bytes& b) { put_i32(b, B0 + 24, 0x7FFFFFFF); }},
    {"building width 0", [](Bytes& b) { put_i32(b, B0 + 20, 0); }},
    {"building hp NaN", [](Bytes& b) { put_f32(b, B0 + 28, NaN); }},
    {"producing 13", [](Bytes& b) { put_i32(b, B0 + 40, 13); }},
    {"queue length 257", [](Bytes& b) { put_i32(b, B0 + 1076, 257); }},
    {"queue length negative", [](Bytes& b) { put_i32(b, B0 + 1076, -1); }},
    {"queued type 99", [](Bytes& b) { put_i32(b, B0 + 52 + 4 * 2, 99); }},
    {"queued type 0", [](Bytes& b) { put_i32(b, B0 + 52, 0); }},
    {"rally infinite", [](Bytes& b) { put_f32(b, B0 + 1080, Inf); }},
    {"building dead 2", [](Bytes& b) { put_i32(b, B0 + 1092, 2); }},
    {"camera NaN", [](Bytes& b) { put_f32(b, C0, NaN); }},
    {"mission 13", [](Bytes& b) { put_i32(b, C0 + 8, 13); }},
    {"mission negative", [](Bytes& b) { put_i32(b, C0 + 8, -1); }},
    {"objective 3", [](Bytes& b) { put_i32(b, C0 + 12, 3); }},
    {"human 0", [](Bytes& b) { put_i32(b, C0 + 16, 0); }},
    {"human 4", [](Bytes& b) { put_i32(b, C0 + 16, 4); }},
    {"enemy 9", [](Bytes& b) { put_i32(b, C0 + 20, 9); }},
    {"research level 4", [](Bytes& b) { put_i32(b, C0 + 24 + 32 + 8, 4); }},
    {"research level negative", [](Bytes& b) { put_i32(b, C0 + 24, -1); }},
    {"research labs negative", [](Bytes& b) { put_i32(b, C0 + 24 + 20, -1); }},
    {"research topic 5", [](Bytes& b) { put_i32(b, C0 + 24 + 96 + 24, 5); }},
    {"research topic -2", [](Bytes& b) { put_i32(b, C0 + 24 + 24, -2); }},
    {"research progress NaN", [](Bytes& b) { put_f32(b, C0 + 24 + 64 + 28, NaN); }},
};

// Footprints that end on the map's last column and last row are whole and load.
TEST_F(SaveFile, FootprintsEndingOnTheLastRowAndColumnLoad) {
    // The counterpart of the two off-the-edge entries above: 126 + 2 is exactly 128 and must pass,
    // so the check may refuse only an end greater than the map size. One building tests the
    // columns, the other the rows.
    Bytes b = saved_bytes();
    put_i32(b, B0 + 12, MAP_W - 2);  // two tiles wide: columns 126 and 127
    put_i32(b, B0 + BLD_SIZE + 16, MAP_H - 2);
    const std::string p = path("edges.brax");
    write_file(p, b);
    ASSERT_EQ(load_game(dst.get(), p.c_str()), 1);
    EXPECT_EQ(dst->buildings[0].tx + dst->buildings[0].w, MAP_W);
    EXPECT_EQ(dst->buildings[1].ty + dst->buildings[1].h, MAP_H);
}

// Adds the parameter to the SaveFile fixture, so the temporary directory and both records are set
// up afresh for every corruption.
class SaveRefusal : public SaveFile, public ::testing::WithParamInterface<Corruption> {};

TEST_P(SaveRefusal, LeavesTheRecordUntouched) {
    Bytes b = saved_bytes();
    // Sanity: the untouched file is accepted by the same loader.
    {
        // A record of its own keeps dst out of this check, and its map is freed here because
        // TearDown knows only src and dst.
        std::unique_ptr<Game> probe(new Game());
        std::string ok = path("ok.brax");
        write_file(ok, b);
        ASSERT_EQ(load_game(probe.get(), ok.c_str()), 1);
        free_map(probe.get());
    }
    // Applied to the bytes in memory after the check above, so the accepted and the refused file
    // differ in this edit alone.
    GetParam().apply(b);
    std::string p = path("bad.brax");
    write_file(p, b);

    // The loader must not touch a record that already holds a match.
    fill_match(dst.get());
    std::unique_ptr<Game> before(new Game());
    // The snapshot copies the map pointers too, so a loader that swapped in new arrays is caught
    // even if their contents are equal. It shares those arrays with dst and must not be passed to
    // free_map, or they would be freed twice.
    std::memcpy((void*)before.get(), (const void*)dst.get(), sizeof(Game));
    // The snapshot holds only pointers to the map, so tiles and fog need copies of their own to
    // show changes made in place.
    std::vector<Tile> tiles(dst->map.tiles, dst->map.tiles + MAP_W * MAP_H);
    std::vector<uint8_t> fog(dst->map.fog, dst->map.fog + MAP_W * MAP_H);

    testing::internal::CaptureStdout();
    EXPECT_EQ(load_game(dst.get(), p.c_str()), 0);
    // A refused file is not reported on standard output; the return value is the only sign.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::memcmp((const void*)before.get(), (const void*)dst.get(), sizeof(Game)), 0);
    EXPECT_EQ(std::memcmp(tiles.data(), dst->map.tiles, tiles.size() * sizeof(Tile)), 0);
    EXPECT_EQ(std::memcmp(fog.data(), dst->map.fog, fog.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(SaveCrafted, SaveRefusal, ::testing::ValuesIn(CORRUPTIONS),
                         [](const testing::TestParamInfo<Corruption>& info) {
                             std::string n;
                             // gtest allows only letters, digits and underscores in these names,
                             // so "research topic -2" becomes research_topic__2. The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (const char* c = info.param.name; *c; c++)
                                 n += std::isalnum((unsigned char)*c) ? *c : '_';
                             return n;
                         });

}  // namespace

namespace {

// A real match, set up and played for a few seconds, saved and loaded the
// way --load does it: into a record freshly set up with another mission.
class SaveResume : public ::testing::Test {
protected:
    void SetUp() override {
        // These globals are set before engine_init so that both engines start with the same
        // settings.
        g_headless = 1;
        g_auto = 0;
        char tmpl[] = "/tmp/rustmire_resume_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        a.reset(new Game());
        engine_init(a.get());
        engine_setup_match(a.get(), 1);
        // 200 steps of a thirtieth of a second are about 6.7 seconds of play, enough for the
        // records to hold values that no test wrote by hand.
        for (int i = 0; i < 200; i++) engine_update(a.get(), 1.0f / 30.0f);
        b.reset(new Game());
        engine_init(b.get());
        // Mission 0 here against mission 1 in a: whatever the load fails to replace in b belongs
        // to the wrong match and shows up in the comparisons.
        engine_setup_match(b.get(), 0);
    }
    void TearDown() override {
        engine_shutdown(a.get());
        engine_shutdown(b.get());
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const char* n) const { return (dir / n).string(); }

    fs::path dir;
    std::unique_ptr<Game> a, b;
};

TEST_F(SaveResume, PlayedMatchRoundTripsByteForByte) {
    ASSERT_GT(a->unit_count, 0);
    ASSERT_GT(a->bld_count, 0);
    std::string p1 = path("1.brax"), p2 = path("2.brax");
    ASSERT_EQ(save_game(a.get(), p1.c_str()), 1);
    // The counts come from the played match, so the size is computed from them instead of being a
    // fixed number.
    EXPECT_EQ(fs::file_size(p1), EMPTY_SIZE + UNIT_SIZE * a->unit_count + BLD_SIZE * a->bld_count);
    ASSERT_EQ(load_game(b.get(), p1.c_str()), 1);
    // The file is already written, so clearing the leftovers in a affects only the comparison with
    // the loaded units, which have zeros there.
    clear_path_tails(a.get());
    EXPECT_EQ(std::memcmp(b->units, a->units, sizeof(Unit) * a->unit_count), 0);
    EXPECT_EQ(std::memcmp(b->buildings, a->buildings, sizeof(Building) * a->bld_count), 0);
    ASSERT_EQ(save_game(b.get(), p2.c_str()), 1);
    EXPECT_EQ(read_file(p1), read_file(p2));
}

TEST_F(SaveResume, LoadedMatchPlaysOn) {
    // Set by hand after the play, so that the save is of a finished match and the loader has to
    // put it back into play.
    a->state = GAME_WON;
    a->winner = a->human;
    std::string p = path("r.brax");
    ASSERT_EQ(save_game(a.get(), p.c_str()), 1);
    ASSERT_EQ(load_game(b.get(), p.c_str()), 1);
    EXPECT_EQ(b->state, GAME_PLAYING);
    EXPECT_EQ(b->mission, 1);
    for (int i = 0; i < MAP_W * MAP_H; i++) ASSERT_EQ(b->map.fog[i], FOG_UNSEEN);

    // Every loaded entity resolves by its id.
    for (int i = 0; i < b->unit_count; i++) {
        // Dead records stay in the array and in the file, but the lookup by id is checked for
        // living ones only.
        if (b->units[i].dead) continue;
        EXPECT_EQ(unit_by_id(b.get(), b->units[i].id), &b->units[i]);
    }
    for (int i = 0; i < b->bld_count; i++) {
        if (b->buildings[i].dead) continue;
        EXPECT_EQ(bld_by_id(b.get(), b->buildings[i].id), &b->buildings[i]);
    }

    const float t0 = b->time;
    engine_update(b.get(), 1.0f / 30.0f);
    EXPECT_GT(b->time, t0);
    // The first tick recomputes fog from the loaded match only.
    int visible = 0, unseen = 0;
    // Both kinds must be present: no visible tile would mean the fog was not recomputed, and no
    // unseen tile would mean sight reached the whole map.
    for (int i = 0; i < MAP_W * MAP_H; i++) {
        visible += b->map.fog[i] == FOG_VISIBLE;
        unseen += b->map.fog[i] == FOG_UNSEEN;
    }
    EXPECT_GT(visible, 0);
    EXPECT_GT(unseen, 0);

    // New units take fresh ids.
    const int next = b->unit_next_id;
    int idx = unit_spawn(b.get(), UT_TANK, b->human, 600.0f, 600.0f);
    ASSERT_GE(idx, 0);
    EXPECT_EQ(b->units[idx].id, next);
    for (int i = 0; i < b->unit_count; i++) {
        if (i == idx) continue;
        EXPECT_NE(b->units[i].id, next);
    }
}

// ---------------------------------------------------------------- id counters and the quick-save key

class SavedIds : public UnitFixture {};

// A counter equal to the largest id in the file would hand that id out again.
TEST_F(SavedIds, NextIdsEqualToTheLargestIdAreRaised) {
    ScratchDir dir("rustmire_save");
    g->enemy = FACTION_GORVAK;  // a save names both sides
    spawn(UT_TANK, FACTION_TARNITE, 500, 500);
    spawn(UT_TANK, FACTION_GORVAK, 900, 500);
    // The second unit spawned has the larger id, and the same goes for the second building below.
    const int top_unit = g->units[1].id;
    finished_bld(BT_BASE, FACTION_TARNITE, 20, 20);
    finished_bld(BT_POWER, FACTION_TARNITE, 30, 20);
    const int top_bld = g->buildings[1].id;
    // Saves counters that are one too low. A loader that raised them only when they were below the
    // largest id would let this case pass unchanged, so equality needs its own test.
    g->unit_next_id = top_unit;
    g->bld_next_id = top_bld;
    const std::string p = dir.file("equal.brax");
    testing::internal::CaptureStdout();
    ASSERT_EQ(save_game(g.get(), p.c_str()), 1);
    auto back = std::make_unique<Game>();
    const int loaded = load_game(back.get(), p.c_str());
    // Capturing keeps the save and load messages out of the test's output, and it ends before the
    // ASSERT so that an early return cannot leave it running.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(back->unit_next_id, top_unit + 1);
    EXPECT_EQ(back->bld_next_id, top_bld + 1);
    // The load allocated this map, and deleting the record does not stand in for freeing it; the
    // fixture looks after g only.
    map_free(&back->map);
}

// ---------------------------------------------------------------- quick save

class QuickSave : public UnitFixture {
protected:
    void SetUp() override {
        UnitFixture::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_cwd_ = buf;
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        // Empty when SetUp stopped before it had read the directory, in which case there is
        // nothing to go back to.
        if (!old_cwd_.empty()) {
            // Runs before dir_ is destroyed, since members go after TearDown, so the process has
            // left the directory by then.
            EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        }
        UnitFixture::TearDown();
    }
    ScratchDir dir_{"rustmire_save"};
    std::string old_cwd_;
};

// F5 during a match writes the match to savegame.brax in the working directory.
TEST_F(QuickSave, F5WritesTheSaveFile) {
    g->enemy = FACTION_GORVAK;  // a save names both sides
    spawn(UT_TANK, FACTION_TARNITE, 500, 500);
    spawn(UT_BUGGY, FACTION_GORVAK, 700, 900);
    g->scrap[FACTION_TARNITE] = 1234;
    testing::internal::CaptureStdout();
    // Press and release are both sent, so the key is not left held down in the input state.
    send_key(g.get(), SDL_KEYDOWN, SDLK_F5, SDL_SCANCODE_F5);
    send_key(g.get(), SDL_KEYUP, SDLK_F5, SDL_SCANCODE_F5);
    testing::internal::GetCapturedStdout();
    const std::string p = dir_.file("savegame.brax");
    ASSERT_TRUE(file_exists(p)) << "F5 wrote no savegame.brax";
    auto back = std::make_unique<Game>();
    testing::internal::CaptureStdout();
    // Loading into a new record proves that the file is complete and accepted, not merely present.
    const int loaded = load_game(back.get(), p.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(back->unit_count, 2);
    EXPECT_EQ(back->scrap[FACTION_TARNITE], 1234);
    // Units keep their order in the file, so the one spawned second is still at index 1.
    EXPECT_EQ(back->units[1].type, UT_BUGGY);
    map_free(&back->map);
}

}  // namespace
