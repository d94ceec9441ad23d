// Every sprite image checked against checksums made from an independent
// transcription of the recipes (painted by a separate program, compared by hash).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brax.h"

namespace {

// Paints the listed sprites into memory, hashes the raw bytes and compares each hash with a stored
// one, so a change to a single colour channel of one pixel fails the test. The table drives
// everything: a row picks the painter, the type and the faction, and carries the hash to expect.
// paint() turns a row into a buffer of the right size and fnv1a() folds that buffer into one
// number. Rows share no state, since each call to paint() starts from its own zeroed buffer, so
// their order does not matter.
enum class Art { UNIT, BLD, TERRAIN, BULLET };

// One expected image. The type is a plain int because its meaning depends on kind; paint() casts
// it to the matching enum. For terrain and bullets the faction is 0 and is not passed to a
// painter.
struct ArtSum {
    Art kind;
    int type;
    int faction;
    uint64_t fnv;
};

// FNV-1a 64 over the RGBA bytes, row after row.
uint64_t fnv1a(const std::vector<uint8_t>& px) {
    // The standard FNV-1a 64 start value, which is also the result for an empty buffer.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : px) {
        // The byte goes in before the multiply. Swapping the two steps gives plain FNV-1, a
        // different hash, and the table would no longer match.
        h ^= b;
        // Relies on unsigned wrap-around modulo 2^64, so h must stay an unsigned 64-bit type.
        h *= 0x100000001b3ull;
    }
    return h;
}

// 132 rows: 14 unit types and 10 building types with five factions each, then 8 terrains and 4
// bullets. Equal hashes are expectations too. Faction 4 must paint like faction 0, unit 13 like
// unit 0, building 9 like building 0 and terrain 7 like terrain 0. Unit 12 and buildings 0, 4, 6
// and 9 must look the same for all five factions. A changed recipe therefore often touches several
// rows at once.
const ArtSum kSums[] = {
    {Art::UNIT, 0, 0, 0x88eac69e0ec0910cull},
    {Art::UNIT, 0, 1, 0xabaa3d73053fc72dull},
    {Art::UNIT, 0, 2, 0xb5f2c3d40ff15ca8ull},
    {Art::UNIT, 0, 3, 0xa441ac86fde04be5ull},
    {Art::UNIT, 0, 4, 0x88eac69e0ec0910cull},
    {Art::UNIT, 1, 0, 0x554eb895de21240bull},
    {Art::UNIT, 1, 1, 0x19502de59cf331bfull},
    {Art::UNIT, 1, 2, 0x354c5152edbe28c6ull},
    {Art::UNIT, 1, 3, 0x810185b01047014cull},
    {Art::UNIT, 1, 4, 0x554eb895de21240bull},
    {Art::UNIT, 2, 0, 0xd37d647d57261374ull},
    {Art::UNIT, 2, 1, 0x0abdaf82c7a715e9ull},
    {Art::UNIT, 2, 2, 0x16d3267e637d8fa1ull},
    {Art::UNIT, 2, 3, 0x7b5554c4f202657eull},
    {Art::UNIT, 2, 4, 0xd37d647d57261374ull},
    {Art::UNIT, 3, 0, 0x6165bd93896d4815ull},
    {Art::UNIT, 3, 1, 0x21c729c48c35a3c0ull},
    {Art::UNIT, 3, 2, 0xbcb107662acfc511ull},
    {Art::UNIT, 3, 3, 0x4edb26fe64d4e6dcull},
    {Art::UNIT, 3, 4, 0x6165bd93896d4815ull},
    {Art::UNIT, 4, 0, 0x6f5c3c194e8e84ffull},
    {Art::UNIT, 4, 1, 0x6b96931d10bc8863ull},
    {Art::UNIT, 4, 2, 0xe4f239124f86434full},
    {Art::UNIT, 4, 3, 0xc1a53f8d3e7f0157ull},
    {Art::UNIT, 4, 4, 0x6f5c3c194e8e84ffull},
    {Art::UNIT, 5, 0, 0xdaf9cf5f1035faf6ull},
    {Art::UNIT, 5, 1, 0xaae0cfb9960e2f67ull},
    {Art::UNIT, 5, 2, 0x8700416630b6850full},
    {Art::UNIT, 5, 3, 0x7e0eb7fd081d8810ull},
    {Art::UNIT, 5, 4, 0xdaf9cf5f1035faf6ull},
    {Art::UNIT, 6, 0, 0x717882a1b1dae904ull},
    {Art::UNIT, 6, 1, 0x9231c49a87c37039ull},
    {Art::UNIT, 6, 2, 0x5d31fed69743c541ull},
    {Art::UNIT, 6, 3, 0x2fa84ba39afa0d8eull},
    {Art::UNIT, 6, 4, 0x717882a1b1dae904ull},
    {Art::UNIT, 7, 0, 0x431b845aa398ca2cull},
    {Art::UNIT, 7, 1, 0x33ed5fceab0dc411ull},
    {Art::UNIT, 7, 2, 0xb902a374d3d59069ull},
    {Art::UNIT, 7, 3, 0x24b2f3c4ad61bc52ull},
    {Art::UNIT, 7, 4, 0x431b845aa398ca2cull},
    {Art::UNIT, 8, 0, 0x259dbacc6b77c26aull},
    {Art::UNIT, 8, 1, 0x27e699a5ac9312c2ull},
    {Art::UNIT, 8, 2, 0x2851259e7a37220full},
    {Art::UNIT, 8, 3, 0xe84f2539623d14a5ull},
    {Art::UNIT, 8, 4, 0x259dbacc6b77c26aull},
    {Art::UNIT, 9, 0, 0xc65cc12855a63ca5ull},
    {Art::UNIT, 9, 1, 0x0bbe1a62e946ceedull},
    {Art::UNIT, 9, 2, 0x76e772b3f7425ebcull},
    {Art::UNIT, 9, 3, 0xbffae27ede4198beull},
    {Art::UNIT, 9, 4, 0xc65cc12855a63ca5ull},
    {Art::UNIT, 10, 0, 0xc43c492f846a56aaull},
    {Art::UNIT, 10, 1, 0xab06caca3a8e159aull},
    {Art::UNIT, 10, 2, 0x00d5a438c1997c5bull},
    {Art::UNIT, 10, 3, 0xd4bf650de2897a45ull},
    {Art::UNIT, 10, 4, 0xc43c492f846a56aaull},
    {Art::UNIT, 11, 0, 0x3658f132b2c0d0a5ull},
    {Art::UNIT, 11, 1, 0xb4c76f5a88cb7464ull},
    {Art::UNIT, 11, 2, 0x778986f26f524711ull},
    {Art::UNIT, 11, 3, 0xdbc5e3c8fc9c6abcull},
    {Art::UNIT, 11, 4, 0x3658f132b2c0d0a5ull},
    {Art::UNIT, 12, 0, 0xde4a4bb1c9b35f98ull},
    {Art::UNIT, 12, 1, 0xde4a4bb1c9b35f98ull},
    {Art::UNIT, 12, 2, 0xde4a4bb1c9b35f98ull},
    {Art::UNIT, 12, 3, 0xde4a4bb1c9b35f98ull},
    {Art::UNIT, 12, 4, 0xde4a4bb1c9b35f98ull},
    {Art::UNIT, 13, 0, 0x88eac69e0ec0910cull},
    {Art::UNIT, 13, 1, 0xabaa3d73053fc72dull},
    {Art::UNIT, 13, 2, 0xb5f2c3d40ff15ca8ull},
    {Art::UNIT, 13, 3, 0xa441ac86fde04be5ull},
    {Art::UNIT, 13, 4, 0x88eac69e0ec0910cull},
    {Art::BLD, 0, 0, 0x3c1f303648ed44adull},
    {Art::BLD, 0, 1, 0x3c1f303648ed44adull},
    {Art::BLD, 0, 2, 0x3c1f303648ed44adull},
    {Art::BLD, 0, 3, 0x3c1f303648ed44adull},
    {Art::BLD, 0, 4, 0x3c1f303648ed44adull},
    {Art::BLD, 1, 0, 0xdb92b97392a20924ull},
    {Art::BLD, 1, 1, 0x3d0a0aeb369e92b7ull},
    {Art::BLD, 1, 2, 0x68651a0dec579302ull},
    {Art::BLD, 1, 3, 0x627c024a76d34f16ull},
    {Art::BLD, 1, 4, 0xdb92b97392a20924ull},
    {Art::BLD, 2, 0, 0x6ce2f6fcc7cad7c5ull},
    {Art::BLD, 2, 1, 0x5323205ad5a464deull},
    {Art::BLD, 2, 2, 0x05560ade9338c930ull},
    {Art::BLD, 2, 3, 0x2e37d7bde8645d57ull},
    {Art::BLD, 2, 4, 0x6ce2f6fcc7cad7c5ull},
    {Art::BLD, 3, 0, 0x0f909f9238b266c3ull},
    {Art::BLD, 3, 1, 0xa72e5fce95bef54eull},
    {Art::BLD, 3, 2, 0x514918fe51cfe1bfull},
    {Art::BLD, 3, 3, 0x580a432210710006ull},
    {Art::BLD, 3, 4, 0x0f909f9238b266c3ull},
    {Art::BLD, 4, 0, 0x0ea6228889b4d85bull},
    {Art::BLD, 4, 1, 0x0ea6228889b4d85bull},
    {Art::BLD, 4, 2, 0x0ea6228889b4d85bull},
    {Art::BLD, 4, 3, 0x0ea6228889b4d85bull},
    {Art::BLD, 4, 4, 0x0ea6228889b4d85bull},
    {Art::BLD, 5, 0, 0x7bfc0c5041a23d97ull},
    {Art::BLD, 5, 1, 0xbd9a62a5604f41fcull},
    {Art::BLD, 5, 2, 0xb212612c25bf369eull},
    {Art::BLD, 5, 3, 0xa5114f566ccf1be9ull},
    {Art::BLD, 5, 4, 0x7bfc0c5041a23d97ull},
    {Art::BLD, 6, 0, 0x1c5a98329455002dull},
    {Art::BLD, 6, 1, 0x1c5a98329455002dull},
    {Art::BLD, 6, 2, 0x1c5a98329455002dull},
    {Art::BLD, 6, 3, 0x1c5a98329455002dull},
    {Art::BLD, 6, 4, 0x1c5a98329455002dull},
    {Art::BLD, 7, 0, 0x70f0977fc3f4b0a6ull},
    {Art::BLD, 7, 1, 0x6c7580acd48539aaull},
    {Art::BLD, 7, 2, 0xc6d8748085f2bcceull},
    {Art::BLD, 7, 3, 0xeeb2a3b787cad3b2ull},
    {Art::BLD, 7, 4, 0x70f0977fc3f4b0a6ull},
    {Art::BLD, 8, 0, 0x31d1cc03b470b3c1ull},
    {Art::BLD, 8, 1, 0xa8f38ef217a17e63ull},
    {Art::BLD, 8, 2, 0xae6b36363e0ca502ull},
    {Art::BLD, 8, 3, 0x1d38b0550b514838ull},
    {Art::BLD, 8, 4, 0x31d1cc03b470b3c1ull},
    {Art::BLD, 9, 0, 0x3c1f303648ed44adull},
    {Art::BLD, 9, 1, 0x3c1f303648ed44adull},
    {Art::BLD, 9, 2, 0x3c1f303648ed44adull},
    {Art::BLD, 9, 3, 0x3c1f303648ed44adull},
    {Art::BLD, 9, 4, 0x3c1f303648ed44adull},
    {Art::TERRAIN, 0, 0, 0xe26c7ddca8639f3dull},
    {Art::TERRAIN, 1, 0, 0x03ce366571262f7dull},
    {Art::TERRAIN, 2, 0, 0x75f6df36a0af3cadull},
    {Art::TERRAIN, 3, 0, 0x8c78b5ea1530ea8dull},
    {Art::TERRAIN, 4, 0, 0xccb536764b56f725ull},
    {Art::TERRAIN, 5, 0, 0x5367cb228c9089ceull},
    {Art::TERRAIN, 6, 0, 0x096d09e8a6830943ull},
    {Art::TERRAIN, 7, 0, 0xe26c7ddca8639f3dull},
    {Art::BULLET, 0, 0, 0x57b02479f570f03dull},
    {Art::BULLET, 1, 0, 0xc2a5263b619dc2d7ull},
    {Art::BULLET, 2, 0, 0x298b3e2c6850de15ull},
    {Art::BULLET, 3, 0, 0x1501b1bdaa75a4e7ull}
};

// Returns the hash of one freshly painted image. The canvas size is settled before the buffer is
// allocated, because the number of bytes feeds into the hash as much as their values do.
uint64_t paint(const ArtSum& s) {
    // The size units keep, as no branch below handles them.
    int w = 30, h = 30;
    if (s.kind == Art::BLD) {
        // Building size comes from the game's own definition, in tiles of 32 pixels: a 2x2
        // building gets 64x64 pixels, or 16384 bytes. Changing a footprint therefore changes the
        // hash even if the recipe stays the same. A row's type must have a definition, since d is
        // read straight away.
        const BldDef* d = bld_def((BuildingType)s.type);
        w = d->w * 32;
        h = d->h * 32;
    } else if (s.kind == Art::TERRAIN) {
        w = h = 32;
    } else if (s.kind == Art::BULLET) {
        w = h = 10;
    }
    // The zero fill gives pixels that a painter leaves alone a fixed value, transparent black, so
    // they hash the same on each run. The cast comes first so that the whole product is computed
    // as size_t.
    std::vector<uint8_t> px((size_t)w * h * 4, 0);
    // The canvas borrows the vector's memory, so px must not be resized while c is in use. The
    // last value is the length of a row in bytes without padding, 120 for a 30 pixel wide unit;
    // padding would put extra bytes into the hash.
    Canvas c{px.data(), w, h, w * 4};
    // There is no default branch: a new Art kind without a case here would hash a blank 30x30
    // buffer.
    switch (s.kind) {
    case Art::UNIT: sprites_paint_unit(&c, (UnitType)s.type, (Faction)s.faction); break;
    case Art::BLD: sprites_paint_bld(&c, (BuildingType)s.type, (Faction)s.faction); break;
    case Art::TERRAIN: sprites_paint_terrain(&c, (TerrainType)s.type); break;
    case Art::BULLET: sprites_paint_bullet(&c, s.type); break;
    }
    return fnv1a(px);
}

}  // namespace

TEST(ArtChecksums, EveryImageMatchesTheSecondTranscription) {
    int mismatches = 0;
    // Failures are recorded without leaving the loop, so one run reports all the images that
    // differ.
    for (const ArtSum& s : kSums) {
        uint64_t got = paint(s);
        if (got != s.fnv) {
            ++mismatches;
            // std::hex stays in force for the rest of the stream, so kind, type and faction print
            // in decimal and both hashes in hex. Leading zeros are dropped: 0x0abdaf82c7a715e9
            // shows as abdaf82c7a715e9, which matters when searching the table for it.
            ADD_FAILURE() << "image kind " << (int)s.kind << " type " << s.type << " faction "
                          << s.faction << ": hash " << std::hex << got << " expected " << s.fnv;
        }
    }
    // Adds the total to the report, which tells one altered sprite from a change that hit them
    // all.
    EXPECT_EQ(mismatches, 0);
}
