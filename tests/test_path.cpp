#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <vector>

#include "unit_fixture.h"

namespace {

struct OpenMap : FlatMap {
    void block(int tx, int ty, TerrainType t = T_ROCK) {
        if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) return;
        at(tx, ty).terrain = (uint8_t)t;
        at(tx, ty).walkable = 0;
    }
    void occupy(int tx, int ty) { at(tx, ty).occupied = 1; }
};

// Paths are 8 KB; keep them off the stack.
std::unique_ptr<Path> new_path(uint8_t fill = 0xAB) {
    std::unique_ptr<Path> p(new Path);
    memset(p.get(), fill, sizeof(Path));
    return p;
}

bool tail_is_zero(const Path& p) {
    for (int i = p.len; i < PATH_MAX_NODES; i++)
        if (p.nodes[i].tx != 0 || p.nodes[i].ty != 0) return false;
    return true;
}

// Least cost from the start to every cell, by a plain Dijkstra over the same
// rules (straight 10, diagonal 14, no corner test, the start may be blocked).
std::vector<int> least_costs(GameMap* m, int sx, int sy) {
    const int w = m->w, n = m->w * m->h;
    std::vector<int> d(n, 1 << 30);
    using Item = std::pair<int, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    d[sy * w + sx] = 0;
    q.push({0, sy * w + sx});
    while (!q.empty()) {
        auto [c, cur] = q.top();
        q.pop();
        if (c != d[cur]) continue;
        for (int k = 0; k < 8; k++) {
            int nx = cur % w + NX[k], ny = cur / w + NY[k];
            if (!map_walkable(m, nx, ny)) continue;
            int nc = c + (k < 4 ? 10 : 14);
            if (nc < d[ny * w + nx]) {
                d[ny * w + nx] = nc;
                q.push({nc, ny * w + nx});
            }
        }
    }
    return d;
}

// Checks that p is a chain of neighbouring enterable tiles from (sx, sy) and
// returns its cost.
int check_chain(GameMap* m, const Path& p, int sx, int sy) {
    EXPECT_GE(p.len, 1);
    if (p.len < 1) return -1;
    EXPECT_EQ(p.nodes[0].tx, sx);
    EXPECT_EQ(p.nodes[0].ty, sy);
    int cost = 0;
    for (int i = 1; i < p.len; i++) {
        int dx = p.nodes[i].tx - p.nodes[i - 1].tx, dy = p.nodes[i].ty - p.nodes[i - 1].ty;
        EXPECT_TRUE(std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx || dy)) << "step " << i;
        EXPECT_EQ(map_walkable(m, p.nodes[i].tx, p.nodes[i].ty), 1) << "node " << i << " at " << p.nodes[i].tx
                                                                     << "," << p.nodes[i].ty;
        cost += (dx && dy) ? 14 : 10;
    }
    return cost;
}

// Every tile on the straight line between consecutive smoothed nodes is enterable.
void check_smoothed_lines(GameMap* m, const Path& p) {
    for (int i = 1; i < p.len; i++) {
        int x0 = p.nodes[i - 1].tx, y0 = p.nodes[i - 1].ty, dx = p.nodes[i].tx - x0, dy = p.nodes[i].ty - y0;
        int steps = std::max(std::abs(dx), std::abs(dy));
        for (int s = 1; s < steps; s++)
            EXPECT_EQ(map_walkable(m, x0 + dx * s / steps, y0 + dy * s / steps), 1) << "segment " << i;
    }
}

uint32_t lcg(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

}  // namespace

TEST(PathFind, StartEqualsGoal) {
    OpenMap om;
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 7, 9, 7, 9, p.get()), 1);
    ASSERT_EQ(p->len, 1);
    EXPECT_EQ(p->nodes[0].tx, 7);
    EXPECT_EQ(p->nodes[0].ty, 9);
    EXPECT_TRUE(tail_is_zero(*p));
}

// The unused tail of a path is always zero, found or not, so a saved unit
// record never carries stale bytes.
TEST(PathFind, OffTheMapFailsWithAnEmptyZeroedPath) {
    OpenMap om;
    struct Case {
        int sx, sy, gx, gy;
    } cases[] = {{-1, 0, 5, 5}, {0, 128, 5, 5}, {5, 5, 128, 0}, {5, 5, 3, -1}, {-2147483647 - 1, 0, 1, 1}};
    for (const Case& c : cases) {
        auto p = new_path();
        EXPECT_EQ(path_find(&om.m, c.sx, c.sy, c.gx, c.gy, p.get()), 0);
        EXPECT_EQ(p->len, 0);
        EXPECT_TRUE(tail_is_zero(*p));
    }
}

TEST(PathFind, StraightRowAndItsSmoothing) {
    OpenMap om;
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 0, 0, 5, 0, p.get()), 1);
    ASSERT_EQ(p->len, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(p->nodes[i].tx, i);
        EXPECT_EQ(p->nodes[i].ty, 0);
    }
    EXPECT_TRUE(tail_is_zero(*p));
    path_smooth(&om.m, p.get());
    ASSERT_EQ(p->len, 2);
    EXPECT_EQ(p->nodes[0].tx, 0);
    EXPECT_EQ(p->nodes[1].tx, 5);
    EXPECT_TRUE(tail_is_zero(*p));
}

// Of the two equal-cost ways to (2, 1), straight-then-diagonal is found: a
// cell's way is replaced only by a strictly cheaper one.
TEST(PathFind, EqualCostTieKeepsTheFirstWayFound) {
    OpenMap om;
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 0, 0, 2, 1, p.get()), 1);
    ASSERT_EQ(p->len, 3);
    EXPECT_EQ(p->nodes[1].tx, 1);
    EXPECT_EQ(p->nodes[1].ty, 0);
    EXPECT_EQ(p->nodes[2].tx, 2);
    EXPECT_EQ(p->nodes[2].ty, 1);
}

TEST(PathFind, BlockedGoalIsReplacedByTheNearestNeighbour) {
    OpenMap om;
    // Water goal with only its left and right neighbours free, equally near the start.
    om.block(50, 50, T_WATER);
    for (int k = 2; k < 8; k++) om.block(50 + NX[k], 50 + NY[k]);
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 50, 40, 50, 50, p.get()), 1);
    EXPECT_EQ(p->nodes[p->len - 1].tx, 51);
    EXPECT_EQ(p->nodes[p->len - 1].ty, 50);
    check_chain(&om.m, *p, 50, 40);

    // An occupied goal: the neighbour nearest the start by |dx| + |dy| wins.
    OpenMap o2;
    o2.occupy(20, 20);
    ASSERT_EQ(path_find(&o2.m, 10, 20, 20, 20, p.get()), 1);
    EXPECT_EQ(p->nodes[p->len - 1].tx, 19);
    EXPECT_EQ(p->nodes[p->len - 1].ty, 20);
}

TEST(PathFind, EnclosedOrWalledOffGoalFails) {
    {
        OpenMap om;
        om.block(60, 60);
        for (int k = 0; k < 8; k++) om.block(60 + NX[k], 60 + NY[k]);
        auto p = new_path();
        EXPECT_EQ(path_find(&om.m, 10, 10, 60, 60, p.get()), 0);
        EXPECT_EQ(p->len, 0);
        EXPECT_TRUE(tail_is_zero(*p));
    }
    {
        // A free goal inside a ring of rock: the whole map is searched and the open list runs empty.
        OpenMap om;
        for (int x = 30; x <= 40; x++) om.block(x, 30), om.block(x, 40);
        for (int y = 30; y <= 40; y++) om.block(30, y), om.block(40, y);
        auto p = new_path();
        EXPECT_EQ(path_find(&om.m, 100, 100, 35, 35, p.get()), 0);
        EXPECT_EQ(p->len, 0);
        EXPECT_EQ(path_find(&om.m, 35, 35, 100, 100, p.get()), 0);
        EXPECT_EQ(path_find(&om.m, 35, 35, 38, 32, p.get()), 1);  // inside works
    }
    {
        // Occupied tiles wall off as well as rock does.
        OpenMap om;
        for (int y = 0; y < 128; y++) om.occupy(64, y);
        auto p = new_path();
        EXPECT_EQ(path_find(&om.m, 10, 10, 100, 10, p.get()), 0);
    }
}

TEST(PathFind, DiagonalSlipsBetweenCornerTouchingRocks) {
    OpenMap om;
    om.block(11, 10);
    om.block(10, 11);
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 10, 10, 11, 11, p.get()), 1);
    ASSERT_EQ(p->len, 2);
    EXPECT_EQ(p->nodes[1].tx, 11);
    EXPECT_EQ(p->nodes[1].ty, 11);
}

TEST(PathFind, LeavesAnOccupiedStart) {
    OpenMap om;
    om.occupy(30, 30);
    om.occupy(31, 30);
    om.occupy(30, 31);
    om.occupy(31, 31);
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 30, 30, 40, 30, p.get()), 1);
    EXPECT_EQ(p->nodes[p->len - 1].tx, 40);
    check_chain(&om.m, *p, 30, 30);
}

TEST(PathFind, GoesAroundAWallAtLeastCost) {
    OpenMap om;
    for (int y = 10; y <= 80; y++) om.block(50, y, y % 2 ? T_ROCK : T_WATER);
    for (int x = 20; x <= 50; x++) om.occupy(x, 80);
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 30, 40, 70, 40, p.get()), 1);
    int cost = check_chain(&om.m, *p, 30, 40);
    EXPECT_EQ(p->nodes[p->len - 1].tx, 70);
    EXPECT_EQ(p->nodes[p->len - 1].ty, 40);
    EXPECT_EQ(cost, least_costs(&om.m, 30, 40)[40 * 128 + 70]);
    bool above = false;
    for (int i = 0; i < p->len; i++) above |= p->nodes[i].ty < 10;
    EXPECT_TRUE(above) << "the way round is over the top of the wall";

    path_smooth(&om.m, p.get());
    EXPECT_LT(p->len, 10);
    EXPECT_EQ(p->nodes[0].tx, 30);
    EXPECT_EQ(p->nodes[p->len - 1].tx, 70);
    check_smoothed_lines(&om.m, *p);
    EXPECT_TRUE(tail_is_zero(*p));
}

// Random obstacle fields: every path found is a chain of enterable tiles of
// least cost, and a goal is missed only when nothing reaches it.
TEST(PathFind, RandomFieldsGiveLeastCostPaths) {
    uint32_t seed = 12345;
    auto p = new_path();
    for (int round = 0; round < 40; round++) {
        OpenMap om;
        int density = 5 + (int)(lcg(seed) % 35);
        for (int i = 0; i < 128 * 128; i++) {
            uint32_t v = lcg(seed) % 100;
            if ((int)v < density) {
                if (v % 3 == 0) om.m.tiles[i].occupied = 1;
                else om.m.tiles[i].walkable = 0;
            }
        }
        int sx = lcg(seed) % 128, sy = lcg(seed) % 128, gx, gy;
        do {
            gx = lcg(seed) % 128;
            gy = lcg(seed) % 128;
        } while (!map_walkable(&om.m, gx, gy));
        std::vector<int> d = least_costs(&om.m, sx, sy);
        int r = path_find(&om.m, sx, sy, gx, gy, p.get());
        SCOPED_TRACE(round);
        if (d[gy * 128 + gx] >= (1 << 30)) {
            EXPECT_EQ(r, 0);
            continue;
        }
        ASSERT_EQ(r, 1);
        if (p->nodes[p->len - 1].tx != gx || p->nodes[p->len - 1].ty != gy) {
            EXPECT_EQ(p->len, PATH_MAX_NODES);  // only a cut path ends short
            continue;
        }
        EXPECT_EQ(check_chain(&om.m, *p, sx, sy), d[gy * 128 + gx]);
        path_smooth(&om.m, p.get());
        EXPECT_EQ(p->nodes[p->len - 1].tx, gx);
        check_smoothed_lines(&om.m, *p);
        EXPECT_TRUE(tail_is_zero(*p));
    }
}

// Search limits: a path longer than 1,024 tiles is cut to its first 1,024
// nodes and still counts as found; floods of the whole map (the largest open
// lists a search can build) end cleanly and leave the next search unaffected.
TEST(PathFind, SearchLimits) {
    OpenMap om;
    // A serpentine: rock rows at odd y with the gap alternating between the ends.
    for (int y = 1; y < 128; y += 2)
        for (int x = 0; x < 128; x++)
            if (x != ((y / 2) % 2 == 0 ? 127 : 0)) om.block(x, y);
    auto p = new_path();
    ASSERT_EQ(path_find(&om.m, 0, 0, 0, 40, p.get()), 1);
    ASSERT_EQ(p->len, PATH_MAX_NODES);
    check_chain(&om.m, *p, 0, 0);
    EXPECT_FALSE(p->nodes[PATH_MAX_NODES - 1].tx == 0 && p->nodes[PATH_MAX_NODES - 1].ty == 40);

    OpenMap open;
    for (int k = 0; k < 8; k++) open.block(64 + NX[k], 64 + NY[k]);
    const int least = least_costs(&open.m, 127, 0)[127 * 128 + 0];
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(path_find(&open.m, 0, 0, 64, 64, p.get()), 0);
        EXPECT_EQ(path_find(&open.m, 127, 127, 64, 64, p.get()), 0);
        ASSERT_EQ(path_find(&open.m, 127, 0, 0, 127, p.get()), 1);
        EXPECT_EQ(check_chain(&open.m, *p, 127, 0), least);
    }

    // A map larger than the search can hold is refused rather than overrun.
    GameMap big{};
    big.w = 200;
    big.h = 200;
    big.tiles = (Tile*)calloc(200 * 200, sizeof(Tile));
    for (int i = 0; i < 200 * 200; i++) big.tiles[i].walkable = 1;
    EXPECT_EQ(path_find(&big, 0, 0, 5, 0, p.get()), 0);
    EXPECT_EQ(p->len, 0);
    map_free(&big);
    EXPECT_EQ(path_find(nullptr, 0, 0, 1, 1, p.get()), 0);
    EXPECT_EQ(path_find(&om.m, 0, 0, 1, 0, nullptr), 0);
}

TEST(PathSmooth, ShortPathsStayAsTheyAre) {
    OpenMap om;
    for (int len : {0, 1, 2}) {
        auto p = new_path(0);
        p->len = len;
        p->nodes[0] = {3, 3};
        p->nodes[1] = {9, 9};
        Path before = *p;
        path_smooth(&om.m, p.get());
        EXPECT_EQ(0, memcmp(&before, p.get(), sizeof(Path))) << len;
    }
}

TEST(PathSmooth, NeverJoinsAcrossABlockedTile) {
    OpenMap om;
    om.occupy(3, 0);
    auto p = new_path(0);
    // A hand-made chain passing beside the occupied tile.
    PathNode chain[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}};
    p->len = 7;
    for (int i = 0; i < 7; i++) p->nodes[i] = chain[i];
    path_smooth(&om.m, p.get());
    // (0,0)->(6,0) crosses (3,0), so the line bends at (3,1).
    ASSERT_EQ(p->len, 3);
    EXPECT_EQ(p->nodes[0].tx, 0);
    EXPECT_EQ(p->nodes[1].tx, 3);
    EXPECT_EQ(p->nodes[1].ty, 1);
    EXPECT_EQ(p->nodes[2].tx, 6);
    check_smoothed_lines(&om.m, *p);
    EXPECT_TRUE(tail_is_zero(*p));

    // Diagonal lines test the truncated in-between tiles, not the end tiles.
    OpenMap o2;
    o2.block(1, 0);  // the line (0,0)->(3,1) passes (1,0) and (2,0)
    PathNode chain2[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}};
    p->len = 4;
    for (int i = 0; i < 4; i++) p->nodes[i] = chain2[i];
    path_smooth(&o2.m, p.get());
    ASSERT_EQ(p->len, 3);
    EXPECT_EQ(p->nodes[1].tx, 1);
    EXPECT_EQ(p->nodes[1].ty, 1);
}

// A corrupt record (from a damaged save) never reads outside the nodes or the map.
TEST(PathSmooth, CorruptPathsStayInBounds) {
    OpenMap om;
    auto p = new_path(0);
    p->len = 5000;
    for (int i = 0; i < PATH_MAX_NODES; i++) p->nodes[i] = {i % 2 ? 2147483647 : -2147483647 - 1, i % 128};
    path_smooth(&om.m, p.get());
    EXPECT_GE(p->len, 1);
    EXPECT_LE(p->len, PATH_MAX_NODES);
    EXPECT_TRUE(tail_is_zero(*p));
    p->len = 3;
    p->nodes[0] = {5, 5};
    p->nodes[1] = {6, 6};
    p->nodes[2] = {-2000000000, 2000000000};
    path_smooth(&om.m, p.get());
    EXPECT_EQ(p->len, 3);
}

namespace {

// The search exactly as written down: whole scratch arrays reset per call,
// cells in the heap keyed on their f as it is at each comparison, swaps.
int reference_find(GameMap* m, int sx, int sy, int gx, int gy, Path* out) {
    out->len = 0;
    memset(out->nodes, 0, sizeof out->nodes);
    if (!map_in_bounds(m, sx, sy) || !map_in_bounds(m, gx, gy)) return 0;
    if (!map_walkable(m, gx, gy)) {
        int best = -1, bx = 0, by = 0;
        for (int k = 0; k < 8; k++) {
            int nx = gx + NX[k], ny = gy + NY[k];
            if (!map_walkable(m, nx, ny)) continue;
            int d = std::abs(nx - sx) + std::abs(ny - sy);
            if (best < 0 || d < best) best = d, bx = nx, by = ny;
        }
        if (best < 0) return 0;
        gx = bx;
        gy = by;
    }
    const int w = m->w, cells = m->w * m->h;
    std::vector<int> g(cells, 1000000000), f(cells, 0), came(cells, -1), closed(cells, 0), heap;
    auto E = [&](int x, int y) {
        int dx = std::abs(x - gx), dy = std::abs(y - gy);
        return dx + dy - 6 * std::min(dx, dy);
    };
    auto push = [&](int c) {
        heap.push_back(c);
        size_t i = heap.size() - 1;
        while (i > 0 && f[heap[(i - 1) / 2]] > f[heap[i]]) {
            std::swap(heap[(i - 1) / 2], heap[i]);
            i = (i - 1) / 2;
        }
    };
    auto pop = [&]() {
        int top = heap[0];
        heap[0] = heap.back();
        heap.pop_back();
        size_t i = 0, n = heap.size();
        for (;;) {
            size_t mi = i;
            if (2 * i + 1 < n && f[heap[2 * i + 1]] < f[heap[i]]) mi = 2 * i + 1;
            if (2 * i + 2 < n && f[heap[2 * i + 2]] < f[heap[mi]]) mi = 2 * i + 2;
            if (mi == i) break;
            std::swap(heap[i], heap[mi]);
            i = mi;
        }
        return top;
    };
    const int start = sy * w + sx, goal = gy * w + gx;
    g[start] = 0;
    f[start] = E(sx, sy);
    push(start);
    for (int pops = 0;; pops++) {
        if (heap.empty() || pops == 65536) return 0;
        int cur = pop();
        if (closed[cur]) continue;
        closed[cur] = 1;
        if (cur == goal) break;
        for (int k = 0; k < 8; k++) {
            int nx = cur % w + NX[k], ny = cur / w + NY[k], ni = ny * w + nx;
            if (!map_in_bounds(m, nx, ny) || closed[ni] || (ni != goal && !map_walkable(m, nx, ny))) continue;
            int ng = g[cur] + (k < 4 ? 10 : 14);
            if (ng < g[ni]) {
                g[ni] = ng;
                came[ni] = cur;
                f[ni] = ng + E(nx, ny);
                push(ni);
            }
        }
    }
    std::vector<int> chain;
    for (int c = goal; c != -1; c = came[c]) chain.push_back(c);
    out->len = std::min((int)chain.size(), PATH_MAX_NODES);
    for (int i = 0; i < out->len; i++) {
        int c = chain[chain.size() - 1 - i];
        out->nodes[i] = {c % w, c / w};
    }
    return 1;
}

// A map of w x h tiles: generated terrain (cut to size) or open ground, then
// rock and occupied tiles at the given densities in percent, some of them as
// building-sized blocks.
struct RandomMap {
    GameMap m{};
    RandomMap(uint32_t& seed, int w, int h, bool generated, int rock, int occ) {
        m.w = w;
        m.h = h;
        m.tiles = (Tile*)calloc((size_t)w * h, sizeof(Tile));
        m.fog = (uint8_t*)calloc((size_t)w * h, 1);
        GameMap full{};
        if (generated) {
            RNG r;
            rng_seed(&r, seed);
            map_init(&full, &r);
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                Tile& t = m.tiles[y * w + x];
                if (generated) t = full.tiles[y * full.w + x];
                else t.walkable = 1;
                uint32_t v = lcg(seed) % 100;
                if ((int)v < rock) t.walkable = 0;
                else if ((int)v < rock + occ) t.occupied = 1;
            }
        if (generated) map_free(&full);
        for (int b = 0, nb = (int)(lcg(seed) % 12); b < nb; b++) {
            int bx = lcg(seed) % w, by = lcg(seed) % h, bw = 1 + lcg(seed) % 4, bh = 1 + lcg(seed) % 4;
            for (int y = by; y < std::min(h, by + bh); y++)
                for (int x = bx; x < std::min(w, bx + bw); x++) m.tiles[y * w + x].occupied = 1;
        }
    }
    ~RandomMap() { map_free(&m); }
};

}  // namespace

// The search returns exactly what the plain one returns, node for node and
// tail included, before and after smoothing, over many random maps of many
// shapes, one search after another (nothing may carry over between them).
TEST(PathFind, MatchesPlainSearchExactly) {
    uint32_t seed = 777;
    auto p = new_path(), q = new_path();
    const int shapes[][2] = {{128, 128}, {128, 128}, {128, 128}, {100, 120}, {37, 64},
                             {128, 1},   {1, 90},    {1, 1},     {2, 3},     {16, 128}};
    int found = 0, missed = 0, cut = 0;
    for (int round = 0; round < 160; round++) {
        const int w = shapes[round % 10][0], h = shapes[round % 10][1];
        const bool generated = w == 128 && h == 128 && round % 3 != 0;
        RandomMap rm(seed, w, h, generated, (int)(lcg(seed) % 30), (int)(lcg(seed) % 15));
        for (int s = 0; s < 6; s++) {
            // Mostly on the map, now and then just off it.
            int sx = (int)(lcg(seed) % (w + 2)) - 1, sy = (int)(lcg(seed) % (h + 2)) - 1;
            int gx = (int)(lcg(seed) % (w + 2)) - 1, gy = (int)(lcg(seed) % (h + 2)) - 1;
            SCOPED_TRACE(testing::Message() << "round " << round << " search " << s << ": " << sx << "," << sy
                                            << " -> " << gx << "," << gy);
            memset(p.get(), 0xAB, sizeof(Path));
            const int want = reference_find(&rm.m, sx, sy, gx, gy, q.get());
            ASSERT_EQ(path_find(&rm.m, sx, sy, gx, gy, p.get()), want);
            ASSERT_EQ(p->len, q->len);
            ASSERT_EQ(memcmp(p->nodes, q->nodes, sizeof p->nodes), 0);
            if (!want) {
                missed++;
                continue;
            }
            found++;
            if (p->len == PATH_MAX_NODES) cut++;
            path_smooth(&rm.m, p.get());
            path_smooth(&rm.m, q.get());
            ASSERT_EQ(p->len, q->len);
            ASSERT_EQ(memcmp(p->nodes, q->nodes, sizeof p->nodes), 0);
        }
    }
    // The table reaches both outcomes; long paths come from the serpentine case above.
    EXPECT_GT(found, 300);
    EXPECT_GT(missed, 50);
    (void)cut;
}
