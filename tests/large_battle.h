// A battle at the unit cap: mission 0 with two facing blocks of idle units
// added at the map centre, so that every unit has to find its targets itself.
// Shared by the state-hash test and the benchmarks.
#pragma once

#include "brax.h"

// Sets up mission 0 and adds two blocks of equal size, one for the human and
// one for the enemy side, so that the match holds `total` units (at most the
// cap; 1,400 a side fill it): 50 rows of up to 28 units, 16 pixels apart,
// the two blocks 128 pixels apart across the centre line.
inline void large_battle_setup(Game* g, int total) {
    engine_setup_match(g, 0);
    int per_side = (total - g->unit_count) / 2;
    if (per_side > (MAX_UNITS - g->unit_count) / 2) per_side = (MAX_UNITS - g->unit_count) / 2;
    static const UnitType KINDS[8] = {UT_INFANTRY, UT_BUGGY, UT_TANK,     UT_ARTILLERY,
                                      UT_FLAMER,   UT_ROCKET, UT_INFANTRY, UT_RAVAGER};
    const float cx = (float)(MAP_W * TILE_SIZE / 2), cy = (float)(MAP_H * TILE_SIZE / 2);
    const int rows = 50;
    for (int side = 0; side < 2; side++) {
        const Faction f = side == 0 ? g->human : g->enemy;
        for (int k = 0; k < per_side; k++) {
            const int col = k / rows, row = k % rows;
            // Column 0 is the front line of each block.
            const float dx = 64.0f + 16.0f * (float)col;
            const float x = side == 0 ? cx - dx : cx + dx;
            const float y = cy + 16.0f * (float)(row - rows / 2);
            unit_spawn(g, KINDS[(k + side) % 8], f, x, y);
        }
    }
}

// Unit total of the benchmark's largest case and of the state-hash test.
constexpr int LARGE_BATTLE_UNITS = 3000;
