// Match-screen drawing: bottom-panel layout, world painters, bars, minimap,
// menu and briefing wrap, the shake of a still match and window colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brax.h"
#include "pixel_util.h"

namespace {

// A zeroed match on a flat, walkable wasteland with every tile unseen.
class MatchRecord : public ::testing::Test {
protected:
    // Declared ahead of the vectors, so it is destroyed after them. The Game only borrows their
    // storage through raw pointers.
    std::unique_ptr<Game> g;
    std::vector<Tile> tiles;
    std::vector<uint8_t> fog;
    std::vector<Wreck> wrecks;

    void SetUp() override {
        // Value initialisation leaves the record zeroed, so the lines below set only what must
        // differ from zero, plus the pointers into the fixture's vectors.
        g = std::make_unique<Game>();
        tiles.assign(MAP_W * MAP_H, Tile{T_WASTELAND, 1, 0, 0, 0});
        fog.assign(MAP_W * MAP_H, FOG_UNSEEN);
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
            // Zero is a real topic number, as the research buttons count from id 0, so an idle
            // faction has to be marked with -1.
            g->research_topic[f] = -1;
            g->scrap[f] = 1500;
        }
    }
    void TearDown() override {
        // The vectors still own this storage and die before the Game does. Clearing the borrowed
        // pointers keeps the record from pointing at freed memory in between.
        g->map.tiles = nullptr;
        g->map.fog = nullptr;
        g->wrecks = nullptr;
    }
    // Returns the index into g->units, not the unit's id. The check is non-fatal, so after a
    // failed spawn the caller still receives the negative value.
    int spawn(UnitType t, Faction f, float x, float y) {
        const int i = unit_spawn(g.get(), t, f, x, y);
        EXPECT_GE(i, 0);
        return i;
    }
    // Tiles lie row by row, so tile (6, 6) is entry 6 + MAP_W * 6. The coordinates are not
    // range-checked; callers pass tiles inside the map.
    void set_fog(int tx, int ty, FogState f) { fog[tx + MAP_W * ty] = (uint8_t)f; }
};

// ---------------------------------------------------------------- button layout

class HudLayout : public MatchRecord {
protected:
    // Runs hud_layout on the current match and returns just the entries it reported. Tests call it
    // again after changing the match, since the result is a snapshot and does not follow later
    // changes.
    std::vector<HudButton> layout() {
        HudButton out[HUD_MAX_BUTTONS];
        memset(out, 0xAB, sizeof out);  // every produced field must be written
        // A negative start value exposes a layout that returns without setting the count, because
        // the check below then fails.
        int n = -5;
        hud_layout(g.get(), out, &n);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, HUD_MAX_BUTTONS);
        return std::vector<HudButton>(out, out + n);
    }
    int building(BuildingType t, Faction f, bool selected) {
        // The column grows with the building count, giving tiles 4, 7, 10 and so on. Buildings two
        // tiles wide therefore never overlap, even when a test places twelve of them.
        const int i = bld_spawn(g.get(), t, f, 4 + 3 * g->bld_count, 4);
        EXPECT_GE(i, 0);
        g->buildings[i].selected = selected;
        return i;
    }
    // The selection holds unit ids rather than array indexes, so the index from spawn is
    // translated here. Buildings go into the same array through sel_bld_entry instead.
    void select_unit(int idx) { g->selection[g->sel_count++] = g->units[idx].id; }
};

// With nothing selected the build buttons alone fill the grid from its lower left corner. A step
// of 98 is the width of 92 plus a gap of 6, so the seventh button starts at 12 + 98 * 6 = 600 and
// ends at 692. Later tests rely on these seven coming first and read their own buttons from index
// 7 on.
TEST_F(HudLayout, NothingSelectedGivesTheSevenBuildButtonsInOneRow) {
    const auto b = layout();
    ASSERT_EQ(b.size(), 7u);
    const BuildingType order[7] = {BT_WARFACTORY, BT_REFINERY, BT_POWER, BT_LAB, BT_REPAIR, BT_TURRET, BT_WALL};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b[i].kind, HUD_BUILD);
        EXPECT_EQ(b[i].id, order[i]);
        EXPECT_EQ(b[i].x, 12 + 98 * i);
        EXPECT_EQ(b[i].y, 656);
        EXPECT_EQ(b[i].w, 92);
        EXPECT_EQ(b[i].h, 52);
        EXPECT_STREQ(b[i].label, bld_def(order[i])->name);
        EXPECT_EQ(b[i].cost, bld_def(order[i])->cost);
    }
}

// The boundary is inclusive: scrap equal to the price enables the war factory, the first button,
// and one less disables it. A negative balance must disable the whole row.
TEST_F(HudLayout, PriceEqualToScrapEnablesOneLessDisables) {
    const int price = bld_def(BT_WARFACTORY)->cost;
    g->scrap[FACTION_TARNITE] = price;
    EXPECT_EQ(layout()[0].enabled, 1);
    g->scrap[FACTION_TARNITE] = price - 1;
    EXPECT_EQ(layout()[0].enabled, 0);
    g->scrap[FACTION_TARNITE] = -100;
    for (const HudButton& b : layout()) EXPECT_EQ(b.enabled, 0) << b.label;
}

// Train buttons continue the grid after the seven build buttons. Index 11 sits at 12 + 98 * 11 =
// 1090, the twelfth column; a thirteenth would start at 1188 and end at 1280, so index 12 returns
// to x 12 in the row above. Rows are 58 apart, the height of 52 plus a gap of 6, which gives 656 -
// 58 = 598.
TEST_F(HudLayout, FactoryTrainButtonsWrapToTheRowAbove) {
    building(BT_WARFACTORY, FACTION_TARNITE, true);
    g->buildings[0].build = 0.0f;  // still under construction: offered all the same
    const auto b = layout();
    const BldDef* d = bld_def(BT_WARFACTORY);
    ASSERT_EQ(d->produces_count, 8);
    ASSERT_EQ(b.size(), 15u);
    const int xs[8] = {698, 796, 894, 992, 1090, 12, 110, 208};
    const int ys[8] = {656, 656, 656, 656, 656, 598, 598, 598};
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        const HudButton& t = b[7 + k];
        EXPECT_EQ(t.kind, HUD_TRAIN);
        EXPECT_EQ(t.id, d->produces[k]);
        EXPECT_EQ(t.x, xs[k]);
        EXPECT_EQ(t.y, ys[k]);
        EXPECT_STREQ(t.label, unit_def(d->produces[k], FACTION_TARNITE)->name);
        EXPECT_EQ(t.cost, unit_def(d->produces[k], FACTION_TARNITE)->cost);
    }
}

// Five refineries stand on the map but only two add a button, so the total is 7 + 2 = 9. The
// unselected, the foreign and the dead one add nothing, and the two equal buttons are not merged
// into one.
TEST_F(HudLayout, TrainButtonsOnlyForSelectedLiveOwnBuildingsEachWithItsOwnRun) {
    building(BT_REFINERY, FACTION_TARNITE, true);
    building(BT_REFINERY, FACTION_TARNITE, true);
    building(BT_REFINERY, FACTION_TARNITE, false);
    building(BT_REFINERY, FACTION_GORVAK, true);
    const int dead = building(BT_REFINERY, FACTION_TARNITE, true);
    // The selected mark stays set on the dead building, so it is the dead flag alone that has to
    // keep its button out.
    g->buildings[dead].dead = 1;
    const auto b = layout();
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[7].kind, HUD_TRAIN);
    EXPECT_EQ(b[7].id, UT_HARVESTER);
    EXPECT_EQ(b[8].id, UT_HARVESTER);
}

// Covers three states of a topic at once: level 3 shows price 0 and is disabled, level 1 in
// progress shows 500, and the untouched third topic shows 250. The two non-zero prices agree with
// 250 * (level + 1).
TEST_F(HudLayout, ResearchButtonsShowLevelsPricesAndTheTopicInProgress) {
    building(BT_LAB, FACTION_TARNITE, true);
    g->research[FACTION_TARNITE][RES_MUNITIONS] = 3;
    g->research[FACTION_TARNITE][RES_PLATING] = 1;
    g->research_topic[FACTION_TARNITE] = RES_PLATING;
    // A fraction under way must not leak into the label, which is compared below with the plain
    // research name.
    g->research_progress[FACTION_TARNITE] = 0.456f;
    // Ample scrap means price cannot be the reason for a disabled button here. What disables the
    // first two is the top level and the running topic.
    g->scrap[FACTION_TARNITE] = 10000;
    const auto b = layout();
    ASSERT_EQ(b.size(), 12u);
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(b[7 + k].kind, HUD_RESEARCH);
        EXPECT_EQ(b[7 + k].id, k);
        EXPECT_STREQ(b[7 + k].label, research_name((ResearchKind)k));
    }
    EXPECT_EQ(b[7].cost, 0);  // top level
    EXPECT_EQ(b[7].enabled, 0);
    EXPECT_EQ(b[8].cost, 500);  // in progress
    EXPECT_EQ(b[8].enabled, 0);
    EXPECT_EQ(b[9].cost, 250);
    EXPECT_EQ(b[9].enabled, 1);
}

// The foreign lab comes first in the array and has to be passed over without ending the search.
// One own lab then gives 7 + 5 = 12 buttons, where two runs would give 17.
TEST_F(HudLayout, OnlyTheFirstSelectedOwnLabAddsResearch) {
    building(BT_LAB, FACTION_GORVAK, true);
    building(BT_LAB, FACTION_TARNITE, true);
    building(BT_LAB, FACTION_TARNITE, true);
    const auto b = layout();
    EXPECT_EQ(b.size(), 12u);
}

// One selection and the buttons it must produce after the seven build buttons. The foreign units
// are selected before the own ones, so a layout that looks only at the first entry goes wrong.
struct CommandCase {
    const char* name;
    std::vector<UnitType> own;
    std::vector<UnitType> foreign;
    std::vector<int> expect_cmds;  // command ids in order
    int ability;                   // expected ability id, 0 for no button
};

// One own harvester anywhere in the selection is enough for Gather and Return, while a foreign one
// adds nothing. The ability comes from the first own unit that has one: a harvester ahead of a
// tank still gives Siege, and a medic ahead of a tank gives Heal.
TEST_F(HudLayout, CommandAndAbilityButtonsFollowTheOwnSelectedUnits) {
    const std::vector<CommandCase> cases = {
        {"none", {}, {}, {}, 0},
        {"foreign only", {}, {UT_TANK}, {}, 0},
        {"harvesters", {UT_HARVESTER, UT_HARVESTER}, {}, {CMD_STOP, CMD_ATTACK, CMD_HOLD, CMD_GATHER, CMD_RETURN}, 0},
        {"harvester and tank",
         {UT_HARVESTER, UT_TANK},
         {},
         {CMD_STOP, CMD_ATTACK, CMD_HOLD, CMD_GATHER, CMD_RETURN},
         ABIL_SIEGE},
        {"infantry", {UT_INFANTRY}, {UT_HARVESTER}, {CMD_STOP, CMD_ATTACK, CMD_HOLD}, 0},
        {"medic then tank", {UT_MEDIC, UT_TANK}, {}, {CMD_STOP, CMD_ATTACK, CMD_HOLD}, ABIL_HEAL},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting the counts reuses the same slots for the next case. The id counter is left
        // running, so new units do not repeat ids of earlier cases.
        g->unit_count = 0;
        g->sel_count = 0;
        for (UnitType t : c.foreign) select_unit(spawn(t, FACTION_GORVAK, 300, 300));
        for (UnitType t : c.own) select_unit(spawn(t, FACTION_TARNITE, 200, 200));
        // An id that matches no unit must be skipped without adding a button or disturbing those
        // of the real units.
        g->selection[g->sel_count++] = 999999;  // no such unit
        const auto b = layout();
        // Harvester and tank, for example, expects five commands and one ability, so 7 + 6 = 13
        // buttons with the ability last.
        const size_t extra = c.expect_cmds.size() + (c.ability ? 1 : 0);
        ASSERT_EQ(b.size(), 7 + extra);
        for (size_t k = 0; k < c.expect_cmds.size(); k++) {
            EXPECT_EQ(b[7 + k].kind, HUD_COMMAND);
            EXPECT_EQ(b[7 + k].id, c.expect_cmds[k]);
            EXPECT_EQ(b[7 + k].cost, 0);
            EXPECT_EQ(b[7 + k].enabled, 1);
        }
        if (c.ability) {
            const HudButton& a = b.back();
            EXPECT_EQ(a.kind, HUD_ABILITY);
            EXPECT_EQ(a.id, c.ability);
            EXPECT_STREQ(a.label, c.ability == ABIL_SIEGE ? "Siege" : "Heal");
        }
    }
}

// Needs a harvester, since the last two commands are offered only when one is selected.
TEST_F(HudLayout, CommandLabels) {
    select_unit(spawn(UT_HARVESTER, FACTION_TARNITE, 200, 200));
    const auto b = layout();
    ASSERT_EQ(b.size(), 12u);
    const char* labels[5] = {"Stop", "Attack", "Hold", "Gather", "Return"};
    for (int k = 0; k < 5; k++) EXPECT_STREQ(b[7 + k].label, labels[k]);
}

// Buildings share the selection array with units under an encoded entry. Such an entry must not be
// taken for a unit, so neither commands nor an ability may appear.
TEST_F(HudLayout, SelectedBuildingWithoutOwnUnitsGivesNoAbility) {
    building(BT_WARFACTORY, FACTION_TARNITE, true);
    g->selection[g->sel_count++] = sel_bld_entry(g->buildings[0].id);
    for (const HudButton& b : layout()) {
        EXPECT_NE(b.kind, HUD_ABILITY);
        EXPECT_NE(b.kind, HUD_COMMAND);
    }
}

// Twelve factories ask for 7 + 12 * 8 = 103 buttons, more than the array holds, so the layout has
// to stop exactly at the limit. Index 63 is 5 * 12 + 3, which puts it in the sixth row from the
// bottom, fourth column, at (306, 366).
TEST_F(HudLayout, ManySelectedFactoriesNeverOverrunTheArray) {
    for (int i = 0; i < 12; i++) building(BT_WARFACTORY, FACTION_TARNITE, true);
    const auto b = layout();
    ASSERT_EQ(b.size(), (size_t)HUD_MAX_BUTTONS);
    // The grid keeps stacking upwards.
    EXPECT_EQ(b[63].y, 656 - 58 * 5);
    EXPECT_EQ(b[63].x, 12 + 98 * 3);
}

// Faction 77 lies far past the four entries that the per-faction arrays are set up with. Indexing
// them with it would read foreign memory, so the layout must treat such a player as having no
// scrap, which leaves the build buttons disabled.
TEST_F(HudLayout, FactionOutsideTheTableReadsNoScrapOrResearch) {
    g->human = (Faction)77;
    for (const HudButton& b : layout()) EXPECT_EQ(b.enabled, 0);
}

// ---------------------------------------------------------------- painters

const Rgb BLACK = {0, 0, 0};

// Paints into a 1280 x 720 surface through a software renderer, with the sprite
// set made on it; fonts are closed so that only shapes land in the pixels,
// unless a test opens its own.
class Paint : public MatchRecord {
protected:
    Canvas1280 canvas;

    // The order matters: the base set-up creates the Game that receives the renderer, SDL_ttf must
    // run before a font is opened, and the sprites are made on the renderer. Fonts are closed
    // last, after sprites_init has had its chance to open them.
    void SetUp() override {
        MatchRecord::SetUp();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        g->ren = canvas.open();
        ASSERT_NE(canvas.surf, nullptr);
        ASSERT_NE(g->ren, nullptr);
        sprites_init(&g->spr, g->ren);
        close_fonts();
    }
    // Undoes SetUp in reverse. Textures belong to their renderer and are released while it still
    // exists, and SDL_ttf is shut down only after the sprite set is done with.
    void TearDown() override {
        sprites_free(&g->spr);
        memset(&g->spr, 0, sizeof g->spr);
        canvas.close(g->ren);
        g->ren = nullptr;
        TTF_Quit();
        MatchRecord::TearDown();
    }
    // Resetting the pointer after closing makes a second call harmless and tells the painters that
    // there is no font to write with.
    void close_fonts() {
        for (TTF_Font** f : {&g->spr.font_small, &g->spr.font_med, &g->spr.font_big}) {
            if (*f) TTF_CloseFont(*f);
            *f = nullptr;
        }
    }
    // True when DejaVu Sans lies at one of the paths the font lookup searches.
    static bool sans_file_present() {
        // Only the existence of the file is tested, not whether it can be used as a font.
        // FONTS_OR_SKIP needs the two apart: a missing file skips the test, while a present file
        // that does not open fails it.
        for (const char* p : {"/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
            if (FILE* f = fopen(p, "rb")) {
                fclose(f);
                return true;
            }
        return false;
    }
    // The sprite set's own fonts; false when one of them did not open.
    bool open_fonts() {
        g->spr.font_small = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 14);
        g->spr.font_med = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 20);
        g->spr.font_big = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 34);
        return g->spr.font_small && g->spr.font_med && g->spr.font_big;
    }
    // Black is the default background because dark() compares with pure black. Tests that look for
    // black or very dark shapes pass white instead.
    void paint(void (*layer)(Game*), Rgb bg = BLACK) { canvas.paint(g.get(), layer, bg); }
    Rgb at(int x, int y) const { return canvas.at(x, y); }
    // Exact equality, so even a faint blend over the black ground counts as drawn.
    bool dark(int x, int y) const { return at(x, y) == BLACK; }
    int count_brighter(int x0, int y0, int x1, int y1, int level) const {
        return canvas.count_brighter(x0, y0, x1, y1, level);
    }
    int count_whiter(int x0, int y0, int x1, int y1, int level) const {
        return canvas.count_whiter(x0, y0, x1, y1, level);
    }
    // Length of the run of colour c starting at (x, y) and going right.
    int run(int x, int y, Rgb c) const {
        // The bound at 1280 ends the count at the right edge of the surface, so a run reaching the
        // border never reads past the row.
        int n = 0;
        while (x + n < 1280 && at(x + n, y) == c) n++;
        return n;
    }
    void clear_buildings() {
        // The count and the occupied marks are reset together, so that the next case can place its
        // building on the same tiles.
        g->bld_count = 0;
        for (Tile& t : tiles) t.occupied = 0;
    }
    // Places a building at full health; a build value below 1 makes it a construction site. Health
    // is set after the spawn so that bars and damage marks appear only where a test lowers it.
    int building(BuildingType t, Faction f, int tx, int ty, float build = 1.0f) {
        const int i = bld_spawn(g.get(), t, f, tx, ty);
        EXPECT_GE(i, 0);
        if (i >= 0) {
            g->buildings[i].build = build;
            g->buildings[i].hp = g->buildings[i].max_hp;
        }
        return i;
    }
};

// Skips only where no font file exists at all; a file that is there must open.
#define FONTS_OR_SKIP()                                                                       \
    if (!sans_file_present()) GTEST_SKIP() << "no DejaVu Sans file at any searched path"; \
    ASSERT_TRUE(open_fonts()) << "DejaVu Sans is installed but the lookup failed"

// ---- terrain

TEST_F(Paint, TerrainFollowsTheFogAndTheCameraTruncates) {
    g->cam.x = 16.7f;  // tile 2 starts at screen x (int)47.3 = 47
    set_fog(2, 2, FOG_VISIBLE);
    set_fog(3, 2, FOG_SEEN);
    paint(render_world);
    // Both samples lie 13 pixels inside their tile, as tile 2 starts at 47 and tile 3 at 79. They
    // therefore show the same texture pixel and differ only by the fog shade.
    const Rgb lit = at(60, 80), seen = at(60 + 32, 80);
    EXPECT_FALSE(lit == BLACK);
    // Seen ground is the same texture under black at alpha 120.
    EXPECT_NEAR(seen.r, lit.r * 135 / 255, 2);
    // Black at alpha 120 leaves 135 / 255 of the colour, so a channel of 200 drops to about 105.
    // The tolerance of 2 absorbs the rounding of the blend.
    EXPECT_NEAR(seen.g, lit.g * 135 / 255, 2);
    EXPECT_NEAR(seen.b, lit.b * 135 / 255, 2);
    EXPECT_FALSE(dark(48, 80));
    EXPECT_TRUE(dark(46, 80)) << "tile 1 is unseen";
    EXPECT_TRUE(dark(60 + 64, 80)) << "tile 4 is unseen";
    // Row 2 covers y 64 to 95, so y 100 already belongs to row 3, which was never uncovered.
    EXPECT_TRUE(dark(60, 100)) << "the row below is unseen";
}

TEST_F(Paint, TerrainWithoutAMapDrawsOnlyTheGrid) {
    // A size of zero leaves no tile to visit even though the tile pointer is still set. On white,
    // the grid line is the only thing that can darken column 0.
    g->map.w = g->map.h = 0;
    paint(render_world, Rgb{255, 255, 255});
    EXPECT_EQ(at(5, 5), (Rgb{255, 255, 255}));
    EXPECT_LT(at(0, 5).r, 255) << "the grid line at tile 0 still stands";
}

// ---- wrecks

TEST_F(Paint, WrecksShowOnGroundSeenOrVisible) {
    const struct {
        const char* name;
        float x;
        FogState fog;
        bool drawn;
    } cases[] = {
        {"unseen", 208, FOG_UNSEEN, false},
        {"seen", 208, FOG_SEEN, true},
        {"visible", 208, FOG_VISIBLE, true},
        {"outside the map", -100, FOG_VISIBLE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // World position 208 / 32 = 6.5 is the middle of tile 6, so this tile's fog decides
        // whether the wreck shows. It is set again for each case, because the fog array carries
        // over from the previous one.
        set_fog(6, 6, c.fog);
        set_fog(0, 6, c.fog);
        g->wrecks[0] = Wreck{c.x, 208, UT_TANK, FACTION_GORVAK, 0.0f};
        g->wreck_count = 1;
        paint(render_wrecks);
        // Hull corner, clear of the shadow and the dark inner fill: S 48, a 16, q 12.
        EXPECT_EQ(!dark(208 - 16 + 1, 208 - 12 + 1), c.drawn);
    }
}

TEST_F(Paint, WreckCountBeyondTheArrayIsClamped) {
    // The other wrecks are zeroed and lie at (0, 0), where the ground stays unseen. A visible hull
    // at (208, 208) therefore proves that the loop reached the last entry.
    set_fog(6, 6, FOG_VISIBLE);
    // Only the array's last entry lies on visible ground.
    g->wrecks[MAX_WRECKS - 1] = Wreck{208, 208, UT_TANK, FACTION_GORVAK, 0.0f};
    g->wreck_count = MAX_WRECKS;
    paint(render_wrecks);
    // A copy of the whole surface, taken at the largest valid count, serves as the reference for
    // the oversized counts below.
    const std::vector<uint8_t> full = canvas.px;
    ASSERT_FALSE(dark(208 - 16 + 1, 208 - 12 + 1)) << "the last entry is drawn";
    // A count past the array draws exactly the whole array.
    for (int count : {MAX_WRECKS + 1, 1 << 30, INT_MAX}) {
        g->wreck_count = count;
        paint(render_wrecks);
        EXPECT_TRUE(canvas.px == full) << count;
        // The limit must be applied to a local value. Painting is not allowed to correct the match
        // it shows.
        EXPECT_EQ(g->wreck_count, count) << "drawing leaves the record alone";
    }
}

// ---- buildings

TEST_F(Paint, BuildingsOfOtherFactionsNeedTheirCentreTileVisible) {
    const struct {
        const char* name;
        Faction f;
        FogState centre, others;
        bool dead;
        bool drawn;
    } cases[] = {
        {"own on unseen ground", FACTION_TARNITE, FOG_UNSEEN, FOG_UNSEEN, false, true},
        {"own but dead", FACTION_TARNITE, FOG_VISIBLE, FOG_VISIBLE, true, false},
        {"enemy, only the centre visible", FACTION_GORVAK, FOG_VISIBLE, FOG_UNSEEN, false, true},
        {"enemy on seen ground", FACTION_GORVAK, FOG_SEEN, FOG_SEEN, false, false},
        {"enemy, centre hidden", FACTION_GORVAK, FOG_UNSEEN, FOG_VISIBLE, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_buildings();
        const int i = building(BT_WARFACTORY, c.f, 4, 4);
        g->buildings[i].selected = 1;  // so its health bar frame shows
        g->buildings[i].dead = c.dead;
        // The whole 2 x 2 footprint gets the surrounding fog first and the centre is set
        // afterwards. In the other order this loop would overwrite tile (5, 5), which is part of
        // the footprint.
        for (int ty = 4; ty < 6; ty++)
            for (int tx = 4; tx < 6; tx++) set_fog(tx, ty, c.others);
        // For a 2 x 2 building at (4, 4) the centre tile is 4 + 2 / 2 = 5 in both directions, the
        // lower right of the four.
        set_fog(5, 5, c.centre);
        paint(render_buildings);
        // The sampled pixel (127, 121) is the corner of the bar's frame, one pixel outside the bar
        // that starts at (128, 122). Its colour stands for the whole building being drawn.
        EXPECT_EQ(at(128 - 1, 128 - 7) == (Rgb{20, 18, 14}), c.drawn);
    }
}

TEST_F(Paint, BuildingOverlaysFollowHealthConstructionAndSelection) {
    // A 2 x 2 building at tile (4, 4): screen corner (128, 128), W = H = 64.
    const struct {
        const char* name;
        // Fractions of full health and of finished construction. The cases bracket the limits: the
        // bar is absent at 96 % and present at 94 % unless selection forces it, rubble appears at
        // 45 % but not at 94 %, and soot at 30 % but not at 45 %. Sites show neither mark however
        // damaged they are.
        float hp, build;
        int selected;
        bool bar;
        int bar_fill;  // filled health pixels when the bar shows
        bool rubble, soot;
    } cases[] = {
        {"whole", 1.0f, 1.0f, 0, false, 0, false, false},
        {"96 %", 0.96f, 1.0f, 0, false, 0, false, false},
        {"96 % selected", 0.96f, 1.0f, 1, true, 61, false, false},
        {"94 %", 0.94f, 1.0f, 0, true, 60, false, false},
        {"half damaged", 0.45f, 1.0f, 0, true, 29, true, false},
        {"wrecked", 0.3f, 1.0f, 0, true, 19, true, true},
        {"site, whole", 1.0f, 0.25f, 0, false, 0, false, false},
        {"site, wrecked", 0.3f, 0.25f, 0, true, 19, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_buildings();
        const int i = building(BT_WARFACTORY, FACTION_TARNITE, 4, 4, c.build);
        Building& b = g->buildings[i];
        b.hp = b.max_hp * c.hp;
        b.selected = c.selected;
        paint(render_buildings);
        EXPECT_EQ(at(127, 121) == (Rgb{20, 18, 14}), c.bar);
        if (c.bar) {
            const Rgb empty = {55, 48, 36};
            // Counts the empty part from where the fill should end. At 94 % the fill is 60 pixels
            // (0.94 * 64 = 60.16), so exactly 4 empty ones must follow up to the bar's end. A fill
            // that is too long makes the run 0, and the next check catches one that is too short.
            EXPECT_EQ(64 - run(128 + c.bar_fill, 122, empty), c.bar_fill);
            EXPECT_FALSE(at(128 + c.bar_fill - 1, 122) == empty);
        }
        EXPECT_EQ(at(128 + 3, 128 + 64 - 2) == (Rgb{90, 75, 55}), c.rubble);
        EXPECT_EQ(at(128 + 5, 128 + 3) == (Rgb{40, 32, 24}), c.soot);
        if (c.build < 1.0f) {
            // Progress bar one row above the health bar: a quarter of 64 pixels.
            EXPECT_EQ(run(128, 120, Rgb{120, 220, 120}), 16);
            // The pixel right after the 16 filled ones must show the bar's background, which fixes
            // the end of the progress fill from the other side as well.
            EXPECT_EQ(at(128 + 16, 120), (Rgb{200, 200, 200}));
        }
    }
}

TEST_F(Paint, ConstructionStrutOnlyOnSitesTwoTilesWide) {
    const struct {
        BuildingType t;
        bool strut;
    } cases[] = {{BT_POWER, false}, {BT_WALL, false}, {BT_WARFACTORY, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        clear_buildings();
        const int i = building(c.t, FACTION_TARNITE, 4, 4, 0.5f);
        const Building& b = g->buildings[i];
        // Without the body only the scaffold lands on the black ground.
        SDL_Texture* body = g->spr.bld[b.type][b.faction];
        // The missing texture makes the painter leave the body out. The pointer has to be put back
        // after painting, because TearDown frees the sprites through this table and would
        // otherwise miss the texture.
        g->spr.bld[b.type][b.faction] = nullptr;
        paint(render_buildings);
        g->spr.bld[b.type][b.faction] = body;
        // The strut is looked for in the middle column of the building: for the factory W is 64,
        // so the sample lies at (160, 138).
        const int W = 32 * b.w;
        // Clear of the diagonals, the frame and the progress line.
        EXPECT_EQ(!dark(128 + W / 2, 128 + 10), c.strut);
    }
}

TEST_F(Paint, ProductionBarShowsTheShareOfTheBuildTime) {
    const int i = building(BT_WARFACTORY, FACTION_TARNITE, 4, 4);
    Building& b = g->buildings[i];
    b.producing = UT_TANK;
    // Logistics research is at level 0 here, so the time needed equals the plain build time and a
    // quarter of it fills 0.25 * 64 = 16 pixels. The remaining 48 must be in the background
    // colour.
    b.prod_timer = 0.25f * (float)unit_def(UT_TANK, FACTION_TARNITE)->build_time;
    paint(render_buildings);
    EXPECT_EQ(run(128, 128 + 64 + 2, Rgb{255, 220, 120}), 16);
    EXPECT_EQ(run(128 + 16, 128 + 64 + 2, Rgb{60, 60, 60}), 48);
    // A timer far past the build time never paints beyond the building.
    b.prod_timer = 1e30f;
    paint(render_buildings);
    // The share has to be capped at 1 before it becomes a width. An uncapped 1e30 does not fit an
    // int, and its conversion would be undefined.
    EXPECT_EQ(run(128, 128 + 64 + 2, Rgb{255, 220, 120}), 64);
}

// ---- units

TEST_F(Paint, UnitsOfOtherFactionsNeedAVisibleTile) {
    // Own units are drawn whatever the fog. For foreign units, ground that was merely seen before
    // is not enough, unlike for wrecks, so old positions do not give an enemy away.
    const struct {
        const char* name;
        Faction f;
        FogState fog;
        bool drawn;
    } cases[] = {
        {"own on unseen ground", FACTION_TARNITE, FOG_UNSEEN, true},
        {"enemy on seen ground", FACTION_GORVAK, FOG_SEEN, false},
        {"enemy in sight", FACTION_GORVAK, FOG_VISIBLE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->unit_count = 0;
        spawn(UT_TANK, c.f, 208, 208);
        set_fog(6, 6, c.fog);
        paint(render_units);
        // Health-bar frame of a tank: S 48, bw 42, bar top sy - 32.
        EXPECT_EQ(at(208 - 21 - 1, 208 - 32 - 1) == (Rgb{20, 18, 14}), c.drawn);
    }
}

TEST_F(Paint, HealthAndLoadBars) {
    const int i = spawn(UT_HARVESTER, FACTION_TARNITE, 208, 208);
    Unit& u = g->units[i];
    // S 46: bw 40, bx sx - 20, by sy - 31.
    const int bx = 208 - 20, by = 208 - 31;
    u.cargo = 0.0f;
    paint(render_units);
    EXPECT_EQ(run(bx, by, Rgb{0, 230, 40}), 40) << "a full bar at full health";
    // An empty harvester shows no load colour, not even in the first pixel of the bar.
    EXPECT_FALSE(at(bx, by - 4) == (Rgb{230, 190, 70}));
    u.cargo = 500.0f;
    u.hp = u.max_hp * 0.5f;
    paint(render_units);
    EXPECT_EQ(run(bx, by - 4, Rgb{230, 190, 70}), 20);
    // Length and colour both follow health. At half health 20 of 40 pixels are filled, and the
    // colour moves from green towards red: 255 * 0.5 gives 127 and 230 * 0.5 gives 115, while blue
    // stays at 40.
    EXPECT_EQ(run(bx, by, Rgb{127, 115, 40}), 20);
}

TEST_F(Paint, WalkersBobWithTheirBars) {
    const int i = spawn(UT_INFANTRY, FACTION_TARNITE, 208, 208);
    // S 36: bar frame at (sx - 16, sy - 27).
    for (const auto& c : {std::pair<float, int>{0.0f, 0}, {1.5707964f, 3}, {-1.5707964f, -3}}) {
        // The values are zero and a quarter turn either way, where the sine is 0, 1 and -1. The
        // bar frame must move with the body by 3 pixels, down for a positive value because y grows
        // downwards.
        g->units[i].anim = c.first;
        paint(render_units);
        EXPECT_EQ(at(208 - 16, 208 - 27 + c.second), (Rgb{20, 18, 14})) << "anim " << c.first;
    }
}

TEST_F(Paint, SelectionRingRadiusFollowsTheKind) {
    // Types 0 and 99 stand for kinds without an entry of their own; they must get the default
    // radius of 22 rather than index a table out of range.
    const struct {
        int type;
        int radius;
    } cases[] = {{0, 22}, {99, 22}, {UT_INFANTRY, 20}, {UT_TANK, 28}, {UT_HARVESTER, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        g->unit_count = 0;
        // Spawned as infantry and retyped afterwards, so that even type 99 can be put on the field
        // without asking the spawn code for it.
        const int i = spawn(UT_INFANTRY, FACTION_TARNITE, 400, 300);
        Unit& u = g->units[i];
        u.type = (UnitType)c.type;
        u.selected = 1;
        u.heading = 1.5707964f;  // facing line points down, away from the test row
        u.anim = 0.0f;
        paint(render_units);
        // The ring lies left of the unit at radius R - 2 to R; beyond and inside it is ground.
        EXPECT_FALSE(dark(400 - c.radius, 300));
        // For infantry with radius 20 the ring covers x 380 to 382 on this row. Pixels 379 and 383
        // must stay black, which fixes both the radius and the thickness.
        EXPECT_TRUE(dark(400 - c.radius - 1, 300));
        EXPECT_TRUE(dark(400 - c.radius + 3, 300)) << "inside the ring, clear of shadow";
    }
}

// ---- projectiles and particles

TEST_F(Paint, LobbedTrailPointsStartBehindTheShot) {
    Bullet& b = g->bullets[0];
    b = Bullet{};
    b.kind = BULLET_SHELL;
    b.ox = 100, b.oy = 300, b.tx = 600, b.ty = 300, b.arc = 40;
    // The shot itself is drawn far from the start of its path, so its glow cannot cover the trail
    // point under test.
    b.x = 400, b.y = 150;
    g->bullet_count = 1;
    // j = 1 at t = prog - 0.018: (106, 298) for prog 0.03.
    b.prog = 0.03f;
    paint(render_bullets);
    // The trail is computed from the path's ends and not from the shot's position. With t = 0.03 -
    // 0.018 = 0.012 the point lies at x = 100 + 500 * 0.012 = 106, and the arc lifts it slightly
    // above y 300. The next point would have t = 0.03 - 0.036, before the launch, and is left out.
    EXPECT_FALSE(dark(106, 298));
    EXPECT_TRUE(dark(103, 299)) << "the second point would have t < 0";
    // At the moment of launch even the first point has a negative t, so no trail may be drawn.
    b.prog = 0.0f;
    paint(render_bullets);
    EXPECT_TRUE(dark(106, 298));
}

TEST_F(Paint, GlowSizeByKind) {
    // A shell keeps its half size of 8 whether it is lobbed or nearly flat, and the unknown kind 7
    // falls back to the look of a round.
    const struct {
        int kind;
        float arc;
        int half;  // h of the glow
        Rgb edge;  // colour at the left edge
    } cases[] = {
        {BULLET_ROUND, 0, 5, {255, 160, 40}},  {BULLET_SHELL, 30, 8, {255, 160, 40}},
        {BULLET_SHELL, 0.5f, 8, {255, 160, 40}}, {BULLET_ROCKET, 0, 8, {255, 160, 40}},
        {BULLET_TRACER, 0, 6, {120, 200, 255}}, {7, 0, 5, {255, 160, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Bullet& b = g->bullets[0];
        b = Bullet{};
        b.kind = c.kind;
        b.arc = c.arc;
        b.x = b.ox = 400, b.y = b.oy = 300;
        b.tx = 400, b.ty = 100;  // straight trails run downwards, off the test row
        g->bullet_count = 1;
        paint(render_bullets);
        // The tracer's glow begins at 400 - half and the others one pixel further left. A round
        // with half 5 and a tracer with half 6 thus both start at x 394. The next check requires
        // black just outside.
        EXPECT_EQ(at(400 - c.half - (c.kind == BULLET_TRACER ? 0 : 1), 300), c.edge);
        EXPECT_TRUE(dark(400 - c.half - 2, 300));
    }
}

TEST_F(Paint, ParticlesFadeOutBelowTwelvePercent) {
    // The limit of 12 % is inclusive: 0.12 is drawn and 0.119 is not. A maximum life of zero must
    // not make the particle vanish through the division, and a negative life draws nothing.
    const struct {
        float life, max_life;
        bool drawn;
    } cases[] = {{0.12f, 1.0f, true}, {0.119f, 1.0f, false}, {0.5f, 0.0f, true}, {-1.0f, 1.0f, false}};
    for (const auto& c : cases) {
        Particle& p = g->particles[0];
        p = Particle{};
        p.x = 300, p.y = 300;
        p.life = c.life, p.max_life = c.max_life;
        // A black spark on white, so any drop in red below 255 shows that it was drawn, however
        // faint its alpha.
        p.r = p.g = p.b = 0;
        p.kind = PART_SPARK;
        g->particle_count = 1;
        paint(render_particles, Rgb{255, 255, 255});
        EXPECT_EQ(at(300, 300).r < 255, c.drawn) << c.life << "/" << c.max_life;
        // The spark covers x 298 to 303, so 304 is the first column that must remain white.
        EXPECT_EQ(at(304, 300).r, 255) << "a spark is 6 pixels from sx - 2";
    }
}

TEST_F(Paint, FireShowsItsFlameAboveFortyAndItsHeartAbove65Percent) {
    // A black fire on black ground: only the flame and the heart carry colour.
    const struct {
        float life;
        bool flame, heart;
    } cases[] = {{0.3f, false, false}, {0.5f, true, false}, {0.8f, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.life);
        Particle& p = g->particles[0];
        p = Particle{};
        p.x = 300, p.y = 300;
        p.life = c.life, p.max_life = 1.0f;
        p.kind = PART_FIRE;
        g->particle_count = 1;
        paint(render_particles);
        // Flame centre (300, 298); heart centre (301, 297).
        EXPECT_EQ(at(300, 298).r > 60, c.flame);
        // The heart lies within a pixel of the flame's centre, so brightness alone could not tell
        // them apart. Blue does: at life 0.5 the flame is present, yet this pixel must stay low in
        // blue.
        EXPECT_EQ(at(301, 297).b > 100, c.heart);
    }
}

// ---- selection overlay

TEST_F(Paint, DragBoxSpansItsCornersInEitherOrder) {
    g->dragging = 1;
    // The x corners are given right to left and the y corners top to bottom, so the painter has to
    // sort each axis by itself. The box is filled, and the pixels just past its edges at x 99, x
    // 201 and y 151 must stay black.
    g->drag_x0 = 200, g->drag_y0 = 100, g->drag_x1 = 100, g->drag_y1 = 150;
    paint(render_selection);
    EXPECT_FALSE(dark(100, 100));
    EXPECT_FALSE(dark(150, 125));
    EXPECT_TRUE(dark(99, 125));
    EXPECT_TRUE(dark(201, 125));
    EXPECT_TRUE(dark(150, 151));
}

TEST_F(Paint, PlacementFootprintIsGreenWhereItFitsAndRedWhereNot) {
    int mx = 0, my = 0;
    // The footprint follows the real mouse, whose position a test cannot assume. It is read here
    // and turned into a tile with the same scale of 1 / 32 to find where the footprint will be.
    // With the mouse at (0, 0) that is tile (10, 10), drawn at screen (0, 0).
    SDL_GetMouseState(&mx, &my);
    g->cam.x = 320.0f, g->cam.y = 320.0f;
    const int tx = (int)((320.0f + (float)mx) * 0.03125f), ty = (int)((320.0f + (float)my) * 0.03125f);
    const int sx = 32 * tx - 320, sy = 32 * ty - 320;
    g->placing = 1;
    g->place_type = BT_WARFACTORY;
    paint(render_selection);
    Rgb c = at(sx + 40, sy + 40);
    EXPECT_GT(c.g, c.r) << "free ground";
    EXPECT_TRUE(dark(sx + 64, sy + 40)) << "two tiles wide";
    // Blocks only the lower right of the four tiles, which is also the one under the sampled
    // pixel. A single unfit tile is enough to refuse the place.
    tiles[(tx + 1) + MAP_W * (ty + 1)].walkable = 0;
    paint(render_selection);
    c = at(sx + 40, sy + 40);
    EXPECT_GT(c.r, c.g) << "blocked ground";
}

// ---- status bars

TEST_F(Paint, ScrapGaugeWidth) {
    // Up to 8000 the widths agree with scrap * 281 / 8000, so 4000 gives 140. Beyond that they
    // agree with scrap * 281 / (scrap + 500): 8001 gives 264 and a million gives 280, so the gauge
    // comes close to its end without overflowing. Debt shows as empty.
    const struct {
        int scrap, width;
    } cases[] = {{4000, 140}, {8000, 281}, {8001, 264}, {0, 0}, {-50, 0}, {1000000, 280}};
    for (const auto& c : cases) {
        g->scrap[FACTION_TARNITE] = c.scrap;
        paint(render_hud);
        // The gauge colour is expected to break at x 83, so an unbroken run is at most 35 pixels
        // long. It proves that the fill starts at x 48; the full width needs the scan below.
        EXPECT_EQ(run(48, 10, Rgb{230, 200, 70}), std::min(c.width, 83 - 48)) << c.scrap;
        // Remembers the last pixel in the gauge colour, passing over the breaks. It stays 0 when
        // nothing is filled.
        int last = 0;
        for (int x = 48; x < 48 + 281; x++)
            if (at(x, 10) == (Rgb{230, 200, 70})) last = x - 48 + 1;
        EXPECT_EQ(last, c.width) << c.scrap;
    }
}

TEST_F(Paint, PowerGaugeCountsFinishedOwnBuildings) {
    const Rgb green = {70, 210, 90}, red = {220, 70, 60};
    // Without any building the gauge is full and green. A plant at 0.99 does not supply anything
    // yet, so that case turns red although the same pair, once finished, is green.
    const struct {
        const char* name;
        std::vector<std::pair<BuildingType, float>> own;
        int width;
        Rgb colour;
    } cases[] = {
        {"nothing", {}, 179, green},
        {"plant and centre", {{BT_POWER, 1.0f}, {BT_BASE, 1.0f}}, 149, green},
        {"no plant", {{BT_BASE, 1.0f}, {BT_WARFACTORY, 1.0f}, {BT_REFINERY, 1.0f}}, 1, red},
        {"plant under construction", {{BT_POWER, 0.99f}, {BT_BASE, 1.0f}}, 8, red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_buildings();
        // Buildings go side by side with a step of three tiles, which keeps the footprints of one
        // case apart.
        int tx = 4;
        for (const auto& [t, build] : c.own) {
            building(t, FACTION_TARNITE, tx, 4, build);
            tx += 3;
        }
        building(BT_WARFACTORY, FACTION_GORVAK, 60, 60);  // foes never count
        paint(render_hud);
        EXPECT_EQ(run(345, 10, c.colour), c.width);
    }
}

TEST_F(Paint, SelectionSlotsShowUnitsThenBuildings) {
    const Rgb me = {55, 235, 55}, slot = {28, 32, 28};
    // With nothing selected the panel still shows six slots, four of them with a unit mark.
    // Otherwise there is one slot per selected thing, units first, and twelve units are cut to ten
    // slots.
    const struct {
        const char* name;
        int units, blds;
        int slots;
        int unit_marks, bld_marks;
    } cases[] = {
        {"nothing", 0, 0, 6, 4, 0},
        {"three and two", 3, 2, 5, 3, 2},
        {"twelve units", 12, 0, 10, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->unit_count = g->sel_count = 0;
        clear_buildings();
        for (int k = 0; k < c.units; k++)
            g->selection[g->sel_count++] = g->units[spawn(UT_INFANTRY, FACTION_TARNITE, 100 + 10 * k, 100)].id;
        // Building ids count apart from unit ids: the buildings carry the numbers of the first units.
        for (int k = 0; k < c.blds; k++)
            g->selection[g->sel_count++] =
                sel_bld_entry(g->buildings[building(BT_WALL, FACTION_TARNITE, 10 + k, 10)].id);
        paint(render_hud);
        int slots = 0, um = 0, bm = 0;
        // Looks at twelve places although at most ten slots are allowed, so that slots drawn
        // beyond the limit would be counted and fail the test.
        for (int l = 0; l < 12; l++) {
            const int X = 47 + 28 * l;
            if (!(at(X - 5, 688) == slot)) continue;
            slots++;
            // The two marks are told apart by the pixel at (X - 1, 692): a building's mark covers
            // it, whereas a unit's mark reaches (X, 693) but leaves it in the slot colour.
            if (at(X, 693) == me && at(X - 1, 692) == slot) um++;
            if (at(X - 1, 692) == me) bm++;
        }
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(um, c.unit_marks);
        EXPECT_EQ(bm, c.bld_marks);
    }
}

TEST_F(Paint, EnemyStrengthBarCountsEveryLiveForeignUnitUpTo36) {
    const Rgb foe = {255, 40, 255};
    for (int n : {0, 5, 40}) {
        g->unit_count = 0;
        // These units stand on unseen ground and count all the same, since the bar ignores the
        // fog. It grows by one pixel per unit, so 5 units give 5 pixels and 40 are cut to 36.
        for (int k = 0; k < n; k++) spawn(UT_INFANTRY, FACTION_GORVAK, 3000, 100 + 20 * k);
        spawn(UT_INFANTRY, FACTION_TARNITE, 100, 100);
        if (n) {
            const int d = spawn(UT_INFANTRY, FACTION_GORVAK, 3000, 3000);
            // A dead foe remains in the array. Counting it would make the run 6 instead of 5.
            g->units[d].dead = 1;
        }
        paint(render_hud);
        EXPECT_EQ(run(1240, 12, foe), std::min(n, 36)) << n;
    }
}

TEST_F(Paint, BannersByState) {
    FONTS_OR_SKIP();
    const struct {
        GameState s;
        bool banner, hint;
    } cases[] = {{GAME_PLAYING, false, false},
                 {GAME_PAUSED, true, false},
                 {GAME_WON, true, true},
                 {GAME_LOST, true, true}};
    for (const auto& c : cases) {
        g->state = c.s;
        paint(render_hud);
        // Looks for any bright pixel where the text belongs, not for its wording. A pause shows
        // the banner without the hint line below it, which appears only once the match is over.
        EXPECT_EQ(count_brighter(560, 340, 760, 378, 100) > 0, c.banner) << c.s;
        EXPECT_EQ(count_brighter(520, 380, 800, 410, 100) > 0, c.hint) << c.s;
    }
}

// ---- minimap

TEST_F(Paint, MinimapShowsExploredGroundAndWhatIsInSight) {
    // Entry 2 is tile (2, 0), which gives the water colour a place beside the two wasteland tiles.
    tiles[2].terrain = T_WATER;
    set_fog(0, 0, FOG_VISIBLE);
    set_fog(1, 0, FOG_SEEN);
    set_fog(2, 0, FOG_VISIBLE);
    spawn(UT_INFANTRY, FACTION_TARNITE, 100, 100);    // own, unexplored ground
    spawn(UT_INFANTRY, FACTION_GORVAK, 2000, 2000);   // on seen ground
    spawn(UT_INFANTRY, FACTION_GORVAK, 2000, 1000);   // in sight
    // World position 2000 lies in tile 62 and 1000 in tile 31. The first enemy therefore stands on
    // ground merely seen and must stay hidden, while the second is in sight.
    set_fog(62, 62, FOG_SEEN);
    set_fog(62, 31, FOG_VISIBLE);
    building(BT_WARFACTORY, FACTION_TARNITE, 64, 64);
    g->cam.x = g->cam.y = 3000.0f;
    paint(render_minimap);
    EXPECT_EQ(at(1070, 36), (Rgb{120, 104, 78}));
    // Seen ground has half the colour of visible ground: (120, 104, 78) becomes (60, 52, 39).
    EXPECT_EQ(at(1071, 36), (Rgb{60, 52, 39}));
    EXPECT_EQ(at(1073, 36), (Rgb{44, 78, 120}));
    EXPECT_TRUE(dark(1076, 36)) << "unexplored";
    // The positions agree with 1.5625 minimap pixels per tile from the corner (1070, 36). The unit
    // at 100 is at tile 3.125, which gives 4.88 and so offset 4: pixel (1074, 40). It shows
    // although its ground is unexplored.
    EXPECT_EQ(at(1074, 40), (Rgb{55, 235, 55}));
    EXPECT_TRUE(dark(1167, 133));
    EXPECT_EQ(at(1167, 84), (Rgb{255, 40, 255}));
    // Tile 64 * 1.5625 = 100 puts the factory at (1170, 136). Its mark is two pixels wide, so 1172
    // is black again.
    EXPECT_EQ(at(1170, 136), (Rgb{55, 235, 55}));
    EXPECT_EQ(at(1171, 137), (Rgb{55, 235, 55}));
    EXPECT_TRUE(dark(1172, 136));
    EXPECT_FALSE(dark(1070 + 146, 36 + 146)) << "camera mark";
}

// ---- mission menu

TEST_F(Paint, MenuRowsFollowTheHighlight) {
    g->state = GAME_MENU;
    // The first, a middle and the last row, so that a highlight off by one shows at either end of
    // the list.
    for (int sel : {0, 7, 12}) {
        g->menu_sel = sel;
        paint(render_menu);
        EXPECT_EQ(at(5, 5), (Rgb{18, 16, 14}));
        for (int i = 0; i < mission_count(); i++) {
            // Rows are 34 pixels apart. The first sample is on the row's frame, the second inside
            // its fill, and both must change with the highlight.
            const int y = 128 + 34 * i;
            const bool hi = i == sel;
            EXPECT_EQ(at(40, y - 4), hi ? (Rgb{230, 200, 90}) : (Rgb{120, 200, 110})) << i;
            EXPECT_EQ(at(45, y + 20), hi ? (Rgb{54, 60, 48}) : (Rgb{40, 44, 38})) << i;
        }
    }
}

TEST_F(Paint, MenuTextShowsLocksAndWrapsTheBriefing) {
    FONTS_OR_SKIP();
    g->state = GAME_MENU;
    // Opens the first mission only, so row 0 is an open row and row 1 a locked one.
    g->unlocked = 1;
    // Rows: open text is light, locked text only mid grey.
    g->menu_sel = 0;
    paint(render_menu);
    EXPECT_GT(count_brighter(50, 128, 500, 150, 200), 0);
    // Two thresholds enclose the locked text: nothing above 130 but something above 100, so it is
    // drawn and clearly dimmer than open text.
    EXPECT_EQ(count_brighter(50, 128 + 34, 500, 150 + 34, 130), 0);
    EXPECT_GT(count_brighter(50, 128 + 34, 500, 150 + 34, 100), 0);
    // Briefings wider than the 728 pixels left of the margin continue on a second line 22 pixels lower.
    for (int i = 0; i < mission_count(); i++) {
        g->menu_sel = i;
        paint(render_menu);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeText(g->spr.font_med, mission_get(i)->desc, &w, &h), 0);
        char lines[64][256];
        // The expected number of lines comes from the same wrapping routine with the same font and
        // width, so the test does not depend on how wide the installed font is.
        const int n = render_wrap_lines(g->spr.font_med, mission_get(i)->desc, 728, lines, 64);
        // The middle band of each line's letters.
        EXPECT_GT(count_brighter(540, 188 + 6, 1280, 188 + 16, 150), 0) << i;
        EXPECT_EQ(count_brighter(540, 210 + 6, 1280, 210 + 16, 150) > 0, w > 728) << i << " width " << w;
        EXPECT_EQ(count_brighter(540, 232 + 6, 1280, 232 + 16, 150) > 0, n > 2) << i;
    }
}

// The info line names the enemy the set-up will bring, not the mission's own
// faction when the player took that one. Below the title's last row the line
// is compared pixel for pixel with the expected text drawn alone.
TEST_F(Paint, MenuNamesTheEnemyTheMatchWillBring) {
    FONTS_OR_SKIP();
    g->state = GAME_MENU;
    g->unlocked = 13;
    // The title, drawn in the big font at y 124, overlaps the top of the info line at y 158. Only
    // the rows below the title and down to the end of the small font are compared.
    const int top = 124 + TTF_FontHeight(g->spr.font_big), bottom = 158 + TTF_FontHeight(g->spr.font_small);
    // Demands at least seven rows for the comparison, so that a taller font cannot shrink the band
    // to almost nothing unnoticed.
    ASSERT_LT(top + 6, bottom) << "the title covers the info line";
    // Static because the painter is handed over as a plain function pointer. The lambda that draws
    // the expected text cannot capture anything and reads the string from here.
    static std::string expected;
    const auto band = [&] {
        std::vector<Rgb> b;
        for (int y = top; y < bottom; y++)
            for (int x = 540; x < 1280; x++) b.push_back(at(x, y));
        return b;
    };
    const struct {
        // The side the player has chosen. Mission 0 normally brings Gorvak and mission 4 Cogline;
        // when the player is that very faction, the line has to name the Tarnites instead.
        Faction human;
        int mission;
        const char* info;
    } cases[] = {
        {FACTION_GORVAK, 0, "Enemy: Tarnites   Difficulty: Normal   Objective: Destroy all enemies"},
        {FACTION_TARNITE, 0, "Enemy: Gorvak   Difficulty: Normal   Objective: Destroy all enemies"},
        {FACTION_COGLINE, 4, "Enemy: Tarnites   Difficulty: Normal   Objective: Destroy all enemies"},
        {FACTION_GORVAK, 4, "Enemy: Cogline   Difficulty: Normal   Objective: Destroy all enemies"},
        {FACTION_GORVAK, 1, "Enemy: Tarnites   Difficulty: Normal   Objective: Survive the assault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        g->human = c.human;
        g->menu_sel = c.mission;
        paint(render_menu);
        const std::vector<Rgb> shown = band();
        expected = c.info;
        paint([](Game* m) {
            render_text(&m->spr, m->ren, m->spr.font_small, expected.c_str(), 540, 158, SDL_Color{180, 210, 255, 255});
        }, Rgb{18, 16, 14});
        const std::vector<Rgb> want = band();
        // Two blank bands would be equal as well, so the expected one must contain at least one
        // pixel that is not background.
        ASSERT_LT(std::count(want.begin(), want.end(), Rgb{18, 16, 14}), (long)want.size()) << "nothing drawn";
        EXPECT_TRUE(shown == want) << "the info line differs from the expected text";
    }
}

// ---- whole frame

TEST_F(Paint, FrameShowsTheNewestLogLinesOldestOnTop) {
    FONTS_OR_SKIP();
    for (int k = 0; k < LOG_LINES; k++) snprintf(g->log[k], LOG_LINE_LEN, "line %d", k);
    const struct {
        int count;
        int rows;
    } cases[] = {{3, 3}, {32, 6}, {0, 0}};
    for (const auto& c : cases) {
        g->log_count = c.count;
        // The head is the slot to be written next, so the newest line is in slot 4. With three
        // lines the screen shows slots 2, 3 and 4; with 32 the six newest run from the last slot
        // of the ring round to slot 4.
        g->log_head = 5;
        paint(render_frame);
        for (int k = 0; k < 6; k++) {
            const int y = 520 + 18 * k;
            EXPECT_EQ(count_whiter(12, y + 3, 300, y + 12, 140) > 0, k < c.rows) << c.count << " row " << k;
        }
    }
    g->log_count = 1;
    g->log[4][0] = '\0';  // the newest slot is empty: its row stays blank
    paint(render_frame);
    EXPECT_EQ(count_whiter(12, 520 + 3, 300, 520 + 12, 140), 0);
}

TEST_F(Paint, MenuFrameDrawsOnlyTheMenu) {
    g->state = GAME_MENU;
    // Gives the world something to paint at the sampled pixel (5, 5), so a frame that drew the
    // match beneath or over the menu could be noticed there.
    set_fog(0, 0, FOG_VISIBLE);
    paint(render_frame);
    EXPECT_EQ(at(5, 5), (Rgb{18, 16, 14}));
    EXPECT_EQ(at(600, 650), (Rgb{18, 16, 14})) << "no button panel";
}

// ---------------------------------------------------------------- a whole frame: shake, production bar, briefing

// The flat match fully in view with its fonts open and varied ground.
class FramePaint : public Paint {
protected:
    void SetUp() override {
        Paint::SetUp();
        // The result is not checked here, because most tests of this class do not need text. The
        // briefing test makes sure of its font itself.
        open_fonts();
        memset(g->map.fog, FOG_VISIBLE, MAP_W * MAP_H);
        // Cycles through three ground variants. On uniform ground a picture shifted by the shake
        // could look just like the unshifted one.
        for (int i = 0; i < MAP_W * MAP_H; i++) g->map.tiles[i].variant = (uint8_t)(i % 3);
    }
    // Number of rand() values one frame drew.
    int rand_draws_of_frame(unsigned seed) {
        // Notes the first four values of the seed, starts it again, paints, and looks up which
        // value comes next. If the frame used two, the next one equals seq[2] and the result is 2.
        // Zero to three draws can be recognised; more gives -1. It relies on the four values being
        // different.
        srand(seed);
        std::vector<int> seq;
        for (int i = 0; i < 4; i++) seq.push_back(rand());
        srand(seed);
        paint(render_frame);
        const int next = rand();
        for (int i = 0; i < 4; i++)
            if (seq[i] == next) return i;
        return -1;
    }
};

TEST_F(FramePaint, PausedAndFinishedMatchesDoNotShake) {
    building(BT_WARFACTORY, g->human, 10, 8);
    unit_spawn(g.get(), UT_TANK, g->human, 500.0f, 300.0f);
    g->cam.x = 100.0f;
    g->cam.y = 50.0f;
    for (GameState s : {GAME_PAUSED, GAME_WON, GAME_LOST}) {
        SCOPED_TRACE(s);
        g->state = s;
        g->cam.shake = 12;
        EXPECT_EQ(rand_draws_of_frame(7), 0);
        const std::vector<uint8_t> first = canvas.px;
        // A different seed from the first frame, so that any random offset in the picture would
        // make the two surfaces differ.
        EXPECT_EQ(rand_draws_of_frame(99), 0);
        EXPECT_TRUE(first == canvas.px) << "two frames of a still match are the same picture";
        EXPECT_EQ(g->cam.x, 100.0f);
        EXPECT_EQ(g->cam.y, 50.0f);
        // The remaining shake must not run down while the match stands still; painting leaves both
        // the counter and the camera untouched.
        EXPECT_EQ(g->cam.shake, 12) << "the shake waits for play to resume";
    }
    g->state = GAME_PLAYING;
    // Guards against a frame that never shakes: the same match must use random values again as
    // soon as it runs.
    EXPECT_EQ(rand_draws_of_frame(7), 2) << "a running match still shakes";
}

TEST_F(FramePaint, ProductionBarIsFullWhenTheUnitAppears) {
    const int wf = building(BT_WARFACTORY, g->human, 10, 8);
    Building& b = g->buildings[wf];
    b.producing = UT_TANK;
    const float base = (float)unit_def(UT_TANK, g->human)->build_time;
    // Gives the middle row of the bar, which begins two pixels below the building: 32 * 8 + 32 * 2
    // + 3 = 323. The camera is at zero, so world and screen positions agree.
    const int W = 32 * b.w, bar_y = 32 * b.ty + 32 * b.h + 2 + 1;
    const Rgb fill = {255, 220, 120};
    for (int level : {0, 1, 3}) {
        g->research[g->human][RES_LOGISTICS] = level;
        // Logistics adds 12 % speed per level, so level 3 divides the build time by 1.36. A bar
        // measured against the plain build time would reach only about 47 of 64 pixels when the
        // unit is done.
        const float need = base / (1.0f + 0.12f * (float)level);
        for (float f : {0.5f, 0.999f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", fraction " << f);
            b.prod_timer = f * need;
            paint(render_buildings);
            int run = 0;
            while (run < W + 4 && canvas.at(32 * b.tx + run, bar_y) == fill) run++;
            // Widths are cut, not rounded: 0.999 * 64 = 63.9 gives 63, and only a full timer gives
            // 64. The counting loop runs four pixels past the building so that an overlong bar is
            // noticed.
            EXPECT_EQ(run, (int)(b.prod_timer / need * (float)W));
        }
    }
    // The bar is measured against the time the factory really takes.
    g->research[g->human][RES_LOGISTICS] = 3;
    b.prod_timer = 0.0f;
    // With nothing queued, producing falls back to UT_NONE after this one tank, which ends the
    // loop below.
    b.queue_len = 0;
    int last_run = 0;
    // The step limit only keeps the test from running for ever if production never finishes; at 30
    // steps a second it allows more than 3300 seconds of match time.
    for (int step = 0; step < 100000 && b.producing; step++) {
        // Paints before updating, so last_run keeps the bar of the last frame in which the tank
        // was still being built.
        paint(render_buildings);
        last_run = 0;
        while (last_run < W + 4 && canvas.at(32 * b.tx + last_run, bar_y) == fill) last_run++;
        bld_update(g.get(), 1.0f / 30.0f);
    }
    EXPECT_EQ(b.producing, UT_NONE) << "the tank was produced";
    // One pixel of tolerance, since the last painted frame can be up to one step short of the full
    // time.
    EXPECT_GE(last_run, W - 1) << "the last frame before the tank shows a full bar";
}

TEST_F(FramePaint, BriefingsEndTwelvePixelsBeforeTheRightEdge) {
    if (!g->spr.font_med) g->spr.font_med = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 20);
    ASSERT_NE(g->spr.font_med, nullptr) << "the medium font is needed to measure the briefings";
    g->state = GAME_MENU;
    g->unlocked = 13;
    for (int i = 0; i < mission_count(); i++) {
        SCOPED_TRACE(i);
        g->menu_sel = i;
        paint(render_menu);
        // Text starts at x 540 and may be 728 wide, so it ends at 1268 at the latest. The strip
        // from there to the edge must hold nothing brighter than the dark background.
        EXPECT_EQ(canvas.count_brighter(1268, 188, 1280, 680, 60), 0) << "text reaches the right margin";
        // Every line of the wrap is drawn, 22 pixels apart.
        char lines[64][256];
        const int n = render_wrap_lines(g->spr.font_med, mission_get(i)->desc, 728, lines, 64);
        ASSERT_GE(n, 1);
        for (int k = 0; k < n; k++)
            EXPECT_GT(canvas.count_brighter(540, 188 + 22 * k + 6, 1268, 188 + 22 * k + 16, 150), 0) << "line " << k;
        // Together with the loop above this fixes the number of lines drawn: a line too many would
        // land in this area, which starts one row further down.
        EXPECT_EQ(canvas.count_brighter(540, 188 + 22 * n + 6, 1280, 680, 60), 0) << "nothing below the last line";
    }
}

// Words of a text in order, split at runs of spaces.
std::vector<std::string> words_of(const std::string& s) {
    // Stream extraction skips leading, trailing and repeated spaces, so no empty words arise. A
    // blank text gives an empty list, which callers must check before taking its first word.
    std::vector<std::string> w;
    std::istringstream in(s);
    std::string x;
    while (in >> x) w.push_back(x);
    return w;
}

TEST(RenderWrap, WrapKeepsEveryWordAndBreaksOnlyWhereNeeded) {
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* f = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 20);
    ASSERT_NE(f, nullptr);
    const auto width = [&](const std::string& s) {
        int w = 0, h = 0;
        TTF_SizeText(f, s.c_str(), &w, &h);
        return w;
    };
    std::vector<std::string> texts;
    for (int i = 0; i < mission_count(); i++) texts.push_back(mission_get(i)->desc);
    // Irregular spacing, including spaces at both ends, must neither lose a word nor create one.
    texts.push_back("  two   spaces  between   words ");
    // Two words far wider than the wrap width, with short ones between and after them. They test
    // what happens when a single word cannot fit on any line.
    texts.push_back(std::string(60, 'W') + " short " + std::string(70, 'M') + " end");
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        char lines[64][256];
        const int n = render_wrap_lines(f, t.c_str(), 728, lines, 64);
        std::vector<std::string> got;
        for (int k = 0; k < n; k++) {
            const std::string line = lines[k];
            const auto w = words_of(line);
            got.insert(got.end(), w.begin(), w.end());
            // A line of one word is exempt from the limit, because a word that is too wide is kept
            // whole and allowed to stick out.
            if (w.size() > 1) {
                EXPECT_LE(width(line), 728) << "line " << k;
            }
            // An empty line is passed over. It occurs when the very first word is too wide, as the
            // break then comes before that word.
            if (k + 1 < n && !line.empty()) {
                const std::string next = words_of(lines[k + 1]).empty() ? "" : words_of(lines[k + 1])[0];
                // Checks the break from the other side: had the next word still fitted after a
                // space, the line was broken too early.
                EXPECT_GT(width(line + " " + next), 728) << "line " << k << " had room for the next word";
            }
        }
        EXPECT_EQ(got, words_of(t)) << "no word lost, none added";
    }
    TTF_CloseFont(f);
    TTF_Quit();
}

// A line exactly as wide as the wrap width still fits; one pixel less breaks it.
TEST(RenderWrap, LineOfExactlyTheWidthFits) {
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* f = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 20);
    ASSERT_NE(f, nullptr);
    const auto width = [&](const char* s) {
        int w = 0, h = 0;
        TTF_SizeText(f, s, &w, &h);
        return w;
    };
    const int pair = width("Scrap fields"), word = width("Dreadmoor");
    // In the narrower case the wrap width is pair - 1, and "fields hold" has to fit into it as one
    // line. Otherwise it would break again and the expected two lines would be wrong for that
    // font.
    ASSERT_GT(pair, width("fields hold")) << "the second line must fit wherever the first breaks";
    const struct {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Scrap fields hold", pair, {"Scrap fields", "hold"}},
        {"Scrap fields hold", pair - 1, {"Scrap", "fields hold"}},
        {"Scrap fields hold", pair + 1, {"Scrap fields", "hold"}},
        {"Dreadmoor", word, {"Dreadmoor"}},
        {"Dreadmoor", word - 1, {"", "Dreadmoor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " in " << c.width);
        char lines[8][256];
        const int n = render_wrap_lines(f, c.text, c.width, lines, 8);
        // Comparing the whole list checks the line count and the text together. In the last case
        // the word is one pixel too wide, so an empty line comes first and the word follows uncut.
        EXPECT_EQ(std::vector<std::string>(lines, lines + n), c.lines);
    }
    TTF_CloseFont(f);
    TTF_Quit();
}

// ---------------------------------------------------------------- window colours and rectangles

// The match screen painted by the software renderer into a 1280 x 720 surface.
class WindowPaint : public MatchRecord {
protected:
    // No sprites are made and no font is opened here. The sprite set stays zeroed, so only what
    // the painters draw by themselves reaches the surface.
    void SetUp() override {
        MatchRecord::SetUp();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        g->ren = canvas_.open();
        ASSERT_NE(canvas_.surf, nullptr);
        ASSERT_NE(g->ren, nullptr);
    }
    void TearDown() override {
        // What the renderer kept for this sprite set goes before the renderer does.
        render_cache_free(&g->spr);
        canvas_.close(g->ren);
        g->ren = nullptr;
        TTF_Quit();
        MatchRecord::TearDown();
    }
    void paint(void (*layer)(Game*), Rgb bg) { canvas_.paint(g.get(), layer, bg); }
    Rgb at(int x, int y) const { return canvas_.at(x, y); }
    Canvas1280 canvas_;
};

// The ring is (255, 245, 60) at alpha 220: on black that blends to (220, 211, 51),
// on white to (255, 246, 86).
TEST_F(WindowPaint, SelectionRingColour) {
    const int i = spawn(UT_INFANTRY, FACTION_TARNITE, 400, 300);
    g->units[i].selected = 1;
    g->units[i].heading = 1.5707964f;  // the facing line points down, away from the test row
    // For infantry of size 36 the radius is 20, so the left edge of the ring lies at x 380.
    const int R = 36 / 2 + 2;
    const struct {
        // On white the remaining 35 / 255 of the background is added to the colour: 245 * 220 /
        // 255 = 211, and 211 + 35 = 246. Two backgrounds pin down both the colour and the alpha,
        // which a single one could not.
        Rgb bg, ring;
    } cases[] = {{{0, 0, 0}, {220, 211, 51}}, {{255, 255, 255}, {255, 246, 86}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bg);
        paint(render_units, c.bg);
        // The ring is three pixels thick and has one even colour, so overlapping strokes that
        // blend twice would show up. The bottom is left out because the facing line runs through
        // it.
        for (int d = 0; d < 3; d++) {
            EXPECT_EQ(at(400 - R + d, 300), c.ring) << "left, depth " << d;
            EXPECT_EQ(at(400 + R - d, 300), c.ring) << "right, depth " << d;
            EXPECT_EQ(at(400, 300 - R + d), c.ring) << "top, depth " << d;
        }
        EXPECT_EQ(at(400 - R - 1, 300), c.bg);
        EXPECT_EQ(at(400 - R + 3, 300), c.bg);
    }
}

// The button panel covers x 0 to 1279, y 582 to 719 in (20, 20, 24) at alpha 230,
// with its top edge a line in (90, 160, 70) and a divider at y 648.
TEST_F(WindowPaint, LowerPanelRectangle) {
    const Rgb bg = {255, 255, 255};
    // 20 * 230 / 255 gives 18 and the white beneath adds 25, which makes 43; for blue it is 21 +
    // 25 = 46.
    const Rgb panel = {43, 43, 46};  // (20, 20, 24) at 230 over white
    paint(render_build_menu, bg);
    // Both borders and a column to the right of the seven build buttons, which end at x 692. No
    // button interrupts the panel in these columns.
    for (int x : {0, 1100, 1279}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 581), bg);
        EXPECT_EQ(at(x, 582), (Rgb{90, 160, 70}));
        EXPECT_EQ(at(x, 583), panel);
        EXPECT_EQ(at(x, 647), panel);
        EXPECT_EQ(at(x, 649), panel);
        EXPECT_EQ(at(x, 719), panel);
    }
    // The first button starts at x 12, so this pixel at button height still shows the bare panel.
    EXPECT_EQ(at(5, 700), panel) << "left of the first button";
}

}  // namespace
