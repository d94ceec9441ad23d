// Maps and matches on a flat 128 x 128 wasteland, built by hand so that the
// tests do not depend on the map generator.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "brax.h"

// Free, walkable wasteland; owns its tile and fog arrays.
struct FlatMap {
    GameMap m{};
    FlatMap() {
        m.w = MAP_W;
        m.h = MAP_H;
        m.tiles = (Tile*)calloc(MAP_W * MAP_H, sizeof(Tile));
        m.fog = (uint8_t*)calloc(MAP_W * MAP_H, 1);
        for (int i = 0; i < MAP_W * MAP_H; i++) m.tiles[i].walkable = 1;
    }
    // Back to bare wasteland, for tests that start over within one case.
    void clear() {
        memset(m.tiles, 0, MAP_W * MAP_H * sizeof(Tile));
        memset(m.fog, 0, MAP_W * MAP_H);
        for (int i = 0; i < MAP_W * MAP_H; i++) m.tiles[i].walkable = 1;
    }
    ~FlatMap() { map_free(&m); }
    FlatMap(const FlatMap&) = delete;
    FlatMap& operator=(const FlatMap&) = delete;
    Tile& at(int tx, int ty) { return m.tiles[ty * m.w + tx]; }
};

// A zeroed match on a FlatMap: ids from 1, the human plays Tarnite, no research under way.
class FlatMatch : public ::testing::Test {
protected:
    std::unique_ptr<Game> g;
    FlatMap flat;

    void SetUp() override {
        g = std::make_unique<Game>();
        memset(g.get(), 0, sizeof(Game));
        flat.clear();
        g->map.w = MAP_W;
        g->map.h = MAP_H;
        g->map.tiles = flat.m.tiles;
        g->map.fog = flat.m.fog;
        g->unit_next_id = 1;
        g->bld_next_id = 1;
        g->human = FACTION_TARNITE;
        for (int f = 0; f < 4; f++) g->research_topic[f] = -1;
    }

    void TearDown() override {
        // The map arrays belong to the FlatMap.
        g->map.tiles = nullptr;
        g->map.fog = nullptr;
    }

    void give_scrap(int amount) {
        for (int f = 0; f < 4; f++) g->scrap[f] = amount;
    }

    Tile& tile(int x, int y) { return flat.at(x, y); }

    int finished_bld(BuildingType t, Faction f, int tx, int ty) {
        int i = bld_spawn(g.get(), t, f, tx, ty);
        EXPECT_GE(i, 0);
        if (i >= 0) {
            g->buildings[i].build = 1.0f;
            g->buildings[i].hp = g->buildings[i].max_hp;
        }
        return i;
    }
};

// A match under way, with a wreck array and 1500 scrap each, for the unit tests.
class UnitFixture : public FlatMatch {
protected:
    std::vector<Wreck> wrecks;

    void SetUp() override {
        FlatMatch::SetUp();
        wrecks.assign(MAX_WRECKS, Wreck{});
        g->wrecks = wrecks.data();
        g->state = GAME_PLAYING;
        give_scrap(1500);
    }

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

    static float tile_centre(int t) { return (float)(t * 32 + 16); }
};
