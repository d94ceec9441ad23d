// A small match on a flat 128 x 128 wasteland, built by hand, for the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "brax.h"

class UnitFixture : public ::testing::Test {
protected:
    std::unique_ptr<Game> g;
    std::vector<Tile> tiles;
    std::vector<uint8_t> fog;
    std::vector<Wreck> wrecks;

    void SetUp() override {
        g = std::make_unique<Game>();
        memset(g.get(), 0, sizeof(Game));
        tiles.assign(MAP_W * MAP_H, Tile{T_WASTELAND, 1, 0, 0, 0});
        fog.assign(MAP_W * MAP_H, 0);
        wrecks.assign(MAX_WRECKS, Wreck{});
        g->map.w = MAP_W;
        g->map.h = MAP_H;
        g->map.tiles = tiles.data();
        g->map.fog = fog.data();
        g->wrecks = wrecks.data();
        g->unit_next_id = 1;
        g->bld_next_id = 1;
        g->human = FACTION_TARNITE;
        g->state = GAME_PLAYING;
        for (int f = 0; f < 4; f++) {
            g->research_topic[f] = -1;
            g->scrap[f] = 1500;
        }
    }

    void TearDown() override {
        // The map arrays belong to the fixture.
        g->map.tiles = nullptr;
        g->map.fog = nullptr;
    }

    Tile& tile(int x, int y) { return tiles[y * MAP_W + x]; }

    void put_scrap(int tx, int ty, int amount) {
        tile(tx, ty).terrain = T_SCRAP;
        tile(tx, ty).scrap = (uint8_t)amount;
    }

    int spawn(UnitType t, Faction f, float x, float y) {
        int i = unit_spawn(g.get(), t, f, x, y);
        EXPECT_GE(i, 0);
        return i;
    }

    Unit& U(int idx) { return g->units[idx]; }

    int finished_bld(BuildingType t, Faction f, int tx, int ty) {
        int i = bld_spawn(g.get(), t, f, tx, ty);
        EXPECT_GE(i, 0);
        if (i >= 0) {
            g->buildings[i].build = 1.0f;
            g->buildings[i].hp = g->buildings[i].max_hp;
        }
        return i;
    }

    static float tile_centre(int t) { return (float)(t * 32 + 16); }
};
