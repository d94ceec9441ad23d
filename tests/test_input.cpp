// Mouse and key input: click and box selection, building clicks, placement,
// minimap jumps, right-click orders, the actions of the panel buttons, units
// and buildings that share an id, control-group keys and held keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brax.h"
#include "input_util.h"
#include "pixel_util.h"
#include "unit_fixture.h"

namespace {

// A real match of mission 0 on a map flattened to open wasteland, emptied of
// units and buildings so that each test places exactly what it needs.
class InputTest : public ::testing::Test {
protected:
    // Builds a full match first and then strips it with clear_world, so the map, the sides and the
    // engine state come from the real set-up while units and buildings come from the test. The
    // order matters: engine_setup_match after clear_world would fill the world again.
    void SetUp() override {
        // The last argument 0 keeps a value that is already in the environment, so a run can
        // choose another driver from outside. SDL looks at these variables when its video and
        // audio subsystems start, hence they are set before the engine is touched.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        g_headless = 1;
        g_auto = 0;
        g = std::unique_ptr<Game>(new Game());
        engine_init(g.get());
        // Whatever the set-up prints is captured and dropped, which keeps the test log to the
        // test's own messages.
        testing::internal::CaptureStdout();
        engine_setup_match(g.get(), 0);
        testing::internal::GetCapturedStdout();
        clear_world();
        // SDL keeps the modifier state for the whole process, so a state left by an earlier test
        // would otherwise carry over into this one.
        SDL_SetModState(KMOD_NONE);
    }
    // Releases shift through the game's own event path, so it has to run while g still exists. The
    // unique_ptr frees the Game only after engine_shutdown has finished with it.
    void TearDown() override {
        shift(false);  // the held-key table lives for the whole run
        engine_shutdown(g.get());
    }

    // Open ground, no units, no buildings, nothing selected, the view at the origin.
    void clear_world() {
        // Overwrites whole tiles, so water or scrap that an earlier case put on the map is gone as
        // well. Tests that loop over cases rely on this when they call clear_world at the top of
        // each round.
        for (int i = 0; i < g->map.w * g->map.h; i++) g->map.tiles[i] = Tile{T_WASTELAND, 1, 0, 0, 0};
        // Setting the counts to 0 empties the tables without going through unit_remove or
        // bld_remove. The two index rebuilds below must therefore follow, so that the indexes
        // match the emptied tables.
        g->unit_count = 0;
        g->bld_count = 0;
        unit_index_rebuild(g.get());
        bld_index_rebuild(g.get());
        // Only the count is reset; the selected flags live in the unit and building records, which
        // are already out of use at this point.
        g->sel_count = 0;
        g->placing = 0;
        g->dragging = 0;
        g->cam.x = 0.0f;
        g->cam.y = 0.0f;
        // A known purse: several tests compare against 1500 directly to show that nothing, or
        // exactly one price, was paid.
        g->scrap[g->human] = 1500;
    }

    // Sends a scancode without a keycode, which is enough for the held-key table and does not look
    // like a press of a command key.
    void key(Uint32 type, SDL_Scancode sc) { send_key(g.get(), type, SDLK_UNKNOWN, sc); }
    // One key event, not a click-long state: shift stays held for the mouse events that follow
    // until shift(false) sends the matching key-up.
    void shift(bool held) { key(held ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_LSHIFT); }
    void mouse(Uint32 type, int button, int x, int y) { send_mouse(g.get(), type, button, x, y); }
    // Press and release at the same point with no motion between them. Map selection is finished
    // by the release, while the panel and the minimap already take the press.
    void left_click(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    }
    // Motion and release share the end point. Tests that need them to differ, or that look at the
    // state in mid-drag, send the three events themselves.
    void drag(int x0, int y0, int x1, int y1) {
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x0, y0);
        mouse(SDL_MOUSEMOTION, 0, x1, y1);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x1, y1);
    }
    // A press without a release, because right-click orders and the cancelling of a placement take
    // effect on the press.
    void right_click(int x, int y) { mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x, y); }

    // Returns the index in the unit table, which is not the unit's id. Selections, groups and
    // targets hold ids, so tests convert with uid before comparing or selecting.
    int unit(UnitType t, Faction f, float x, float y) {
        const int i = unit_spawn(g.get(), t, f, x, y);
        EXPECT_GE(i, 0);
        return i;
    }
    // Sets build to 1.0 so that the building counts as finished; one placed by a click starts at
    // 0.0. Like unit, it returns a table index and not an id.
    int building(BuildingType t, Faction f, int tx, int ty) {
        const int i = bld_spawn(g.get(), t, f, tx, ty);
        EXPECT_GE(i, 0);
        if (i >= 0) g->buildings[i].build = 1.0f;
        return i;
    }
    // Writes the entries straight into the list, so it can also hold what clicks would not put
    // there: foreign units, dead units, unknown numbers. The units' selected flags stay 0. There
    // is no bounds check here, so callers pass at most MAX_SELECTION entries.
    void select(std::vector<int> ids) {
        unit_clear_selection(g.get());
        for (int id : ids) g->selection[g->sel_count++] = id;
    }
    // Copies the used part of the list in its order, so comparisons with it check the order of the
    // entries as well as their presence.
    std::vector<int> selection() const { return std::vector<int>(g->selection, g->selection + g->sel_count); }
    int uid(int idx) const { return g->units[idx].id; }
    Unit& U(int idx) { return g->units[idx]; }
    int& scrap() { return g->scrap[g->human]; }

    // Clicks the middle of the first panel button of that kind and id; false when there is none.
    bool press_button(int kind, int id) {
        // The layout is computed anew for each press, because the buttons on offer and their
        // places depend on the current selection.
        HudButton b[HUD_MAX_BUTTONS];
        int n = 0;
        hud_layout(g.get(), b, &n);
        for (int i = 0; i < n; i++)
            if (b[i].kind == kind && b[i].id == id) {
                // The press goes through the ordinary mouse path. The result true therefore says
                // that the button was found and clicked, not that it did anything: a disabled
                // button gives true too.
                left_click(b[i].x + b[i].w / 2, b[i].y + b[i].h / 2);
                return true;
            }
        return false;
    }

    std::unique_ptr<Game> g;
};

// ---------------------------------------------------------------- click and box selection

TEST_F(InputTest, ClickPicksTheNearestUnitWithin18Pixels) {
    // The 18 pixel limit is exclusive: 17 picks the unit and 18 does not. It is a true distance,
    // since the diagonal case at (12, 12) is about 16.97 away and still counts. Enemies take part
    // in the search for the nearest unit, so one that is closer wins the click and leaves no own
    // unit selected.
    const struct {
        const char* name;
        float ox, oy;     // own unit, relative to the click
        float ex, ey;     // enemy unit, relative to the click (far away when not wanted)
        bool own_chosen;  // else the selection is cleared
    } cases[] = {
        {"own unit 17 px away", 17, 0, 900, 900, true},
        {"own unit exactly 18 px away", 18, 0, 900, 900, false},
        {"own unit on a diagonal inside", 12, 12, 900, 900, true},
        {"enemy nearer hides the own unit", 10, 0, 0, 5, false},
        {"enemy farther leaves the own unit", 5, 0, 0, 10, true},
        {"enemy at the same distance: lower index wins", 8, 0, 0, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_world();
        g->cam.x = 100.0f;
        g->cam.y = 50.0f;
        // Spawned before the enemy so that it has the lower index; the case with both units 8
        // pixels away depends on this order.
        const int own = unit(UT_INFANTRY, g->human, 400.0f + c.ox, 250.0f + c.oy);
        unit(UT_INFANTRY, g->enemy, 400.0f + c.ex, 250.0f + c.ey);
        // A tank far from the click, selected beforehand. Its flag must be 0 in both outcomes,
        // which shows that a plain click replaces the old selection even when it finds nobody.
        const int old = unit(UT_TANK, g->human, 1500.0f, 1500.0f);
        unit_select_single(g.get(), old, 0);
        left_click(300, 200);  // world point (400, 250)
        if (c.own_chosen) {
            EXPECT_EQ(selection(), std::vector<int>{uid(own)});
            EXPECT_EQ(U(own).selected, 1);
        } else {
            EXPECT_TRUE(selection().empty());
            EXPECT_EQ(U(own).selected, 0);
        }
        EXPECT_EQ(U(old).selected, 0);
    }
}

// Shift-clicks append, so the list is in click order. A shift-click on empty ground must keep the
// list, whereas the same click without shift empties it.
TEST_F(InputTest, ShiftClickAddsToTheSelection) {
    const int a = unit(UT_INFANTRY, g->human, 100.0f, 100.0f);
    const int b = unit(UT_INFANTRY, g->human, 300.0f, 100.0f);
    left_click(100, 100);
    shift(true);
    left_click(300, 100);
    EXPECT_EQ(selection(), (std::vector<int>{uid(a), uid(b)}));
    left_click(600, 400);  // nothing there: with shift nothing changes
    EXPECT_EQ(selection(), (std::vector<int>{uid(a), uid(b)}));
    shift(false);
    left_click(600, 400);
    EXPECT_TRUE(selection().empty());
    // The list and the flags in the unit records are kept separately, so clearing has to reach
    // both.
    EXPECT_EQ(U(a).selected + U(b).selected, 0);
}

TEST_F(InputTest, FivePixelsIsAClickSixMakeABox) {
    const int near = unit(UT_INFANTRY, g->human, 108.0f, 108.0f);  // outside the small boxes
    const int far = unit(UT_INFANTRY, g->human, 200.0f, 200.0f);
    const struct {
        int dx, dy;
        std::vector<int> want;
    } cases[] = {
        {5, 5, {uid(near)}},  // a click: the unit near the release point
        {-5, 5, {uid(near)}},
        {6, 0, {}},  // a box from (100,100) to (106,100) holds nobody
        {0, -6, {}},
        {120, 120, {uid(near), uid(far)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        // Starting with the far unit selected makes the empty boxes meaningful: they must clear
        // the list, not merely add nothing to it.
        unit_select_single(g.get(), far, 0);
        drag(100, 100, 100 + c.dx, 100 + c.dy);
        EXPECT_EQ(selection(), c.want);
        EXPECT_EQ(g->dragging, 0);
    }
}

TEST_F(InputTest, BoxSelectsOwnUnitsBetweenPressAndRelease) {
    // With the view at (1000, 1000) the press at window (250, 200) is world (1250, 1200) and the
    // release at (40, 40) is (1040, 1040). The box therefore holds the first two units and the
    // enemy, and ends short of the one at x 1300. The enemy inside it must not be selected.
    g->cam.x = 1000.0f;
    g->cam.y = 1000.0f;
    const int in1 = unit(UT_INFANTRY, g->human, 1050.0f, 1050.0f);
    const int in2 = unit(UT_TANK, g->human, 1200.0f, 1150.0f);
    const int out = unit(UT_INFANTRY, g->human, 1300.0f, 1050.0f);
    unit(UT_INFANTRY, g->enemy, 1100.0f, 1100.0f);
    const int kept = unit(UT_BUGGY, g->human, 1600.0f, 1400.0f);

    // Dragged from the lower right to the upper left; the motion point plays no part.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 250, 200);
    // Motion moves the far corner that is stored for the drag, but the selection is made from the
    // release point. Had this point counted, the box would have had a different corner.
    mouse(SDL_MOUSEMOTION, 0, 900, 500);
    EXPECT_EQ(g->drag_x1, 900);
    EXPECT_EQ(g->drag_y1, 500);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 40);
    EXPECT_EQ(selection(), (std::vector<int>{uid(in1), uid(in2)}));
    EXPECT_EQ(U(out).selected, 0);

    shift(true);
    // The buggy at world (1600, 1400) appears at window (600, 400), the middle of this box.
    drag(590, 390, 610, 410);  // around the buggy: added
    EXPECT_EQ(selection(), (std::vector<int>{uid(in1), uid(in2), uid(kept)}));
    drag(700, 10, 760, 60);  // empty box with shift: nothing changes
    EXPECT_EQ(g->sel_count, 3);
    shift(false);
    drag(700, 10, 760, 60);  // empty box without shift: empties it
    EXPECT_EQ(g->sel_count, 0);
}

// Follows the drag fields through a whole press, move and release, with other buttons mixed in.
// The first check expects drag_x1 to be 0, which holds because SetUp makes a new Game and no press
// has happened yet.
TEST_F(InputTest, DragStateFollowsThePointer) {
    mouse(SDL_MOUSEMOTION, 0, 33, 44);
    EXPECT_EQ(g->dragging, 0);
    EXPECT_EQ(g->drag_x1, 0) << "motion without a drag changes nothing";
    // The press sets both corners to the same point, so a release without any motion starts from a
    // box of size zero, which is a click.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 400);
    EXPECT_EQ(g->dragging, 1);
    EXPECT_EQ(g->drag_x0, 300);
    EXPECT_EQ(g->drag_y0, 400);
    EXPECT_EQ(g->drag_x1, 300);
    EXPECT_EQ(g->drag_y1, 400);
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 310, 410);
    EXPECT_EQ(g->dragging, 1) << "a right press does not end a drag";
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 310, 410);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 310, 410);
    EXPECT_EQ(g->dragging, 1) << "only the left release ends it";
    mouse(SDL_MOUSEMOTION, 0, 320, 430);
    EXPECT_EQ(g->drag_x1, 320);
    EXPECT_EQ(g->drag_y1, 430);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 320, 430);
    EXPECT_EQ(g->dragging, 0);
    // Tried after the left release, so that dragging is 0 beforehand and a drag begun by the
    // middle button would show.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10);
    EXPECT_EQ(g->dragging, 0) << "the middle button is ignored";
}

TEST_F(InputTest, ClickOnOwnBuildingSelectsIt) {
    // Shifts the view so that window and world coordinates differ in x; the subtractions of 64
    // below turn world points back into window points.
    g->cam.x = 64.0f;
    const int b = building(BT_WARFACTORY, g->human, 10, 10);  // world 320..384
    const int eb = building(BT_WARFACTORY, g->enemy, 20, 10);
    const int u = unit(UT_INFANTRY, g->human, 100.0f, 100.0f);
    const int bid = g->buildings[b].id;

    unit_select_single(g.get(), u, 0);
    left_click(384 - 64, 384);  // the lower right corner is part of it
    // Buildings are stored in encoded form through sel_bld_entry and not by their plain id. Units
    // and buildings number themselves separately, so the plain id could just as well mean a unit.
    EXPECT_EQ(selection(), std::vector<int>{sel_bld_entry(bid)});
    EXPECT_EQ(g->buildings[b].selected, 1);
    EXPECT_EQ(U(u).selected, 0);

    left_click(100 - 64, 100);
    EXPECT_EQ(selection(), std::vector<int>{uid(u)});
    EXPECT_EQ(g->buildings[b].selected, 0) << "another click clears the building";

    shift(true);
    left_click(330 - 64, 330);
    EXPECT_EQ(selection(), (std::vector<int>{uid(u), sel_bld_entry(bid)}));
    // World (650, 330) lies in the enemy factory, which covers 640 to 704 in x. To the selection
    // it counts as empty ground: kept with shift, cleared without.
    left_click(650 - 64, 330);  // the enemy's building: nothing changes with shift
    EXPECT_EQ(g->sel_count, 2);
    shift(false);
    left_click(650 - 64, 330);
    EXPECT_EQ(g->sel_count, 0);
    EXPECT_EQ(g->buildings[eb].selected, 0);
}

TEST_F(InputTest, BuildingClickIntoAFullSelectionWritesNothingPastIt) {
    const int b = building(BT_POWER, g->human, 5, 5);
    // Fills the list to the last entry, so a shift-click on the building would have to write one
    // past the end to add it.
    std::vector<int> ids(MAX_SELECTION, 9999);
    select(ids);
    shift(true);
    // Tile 5 starts at 160, so this is (176, 176), the middle of the building's tile.
    left_click(5 * 32 + 16, 5 * 32 + 16);
    EXPECT_EQ(g->sel_count, MAX_SELECTION);
    // The count must be cut down to the limit and not used as an index, which is why MAX_SELECTION
    // is expected afterwards and not 5000 or 5001.
    g->sel_count = 5000;  // a damaged count
    left_click(5 * 32 + 16, 5 * 32 + 16);
    EXPECT_EQ(g->sel_count, MAX_SELECTION);
    // A building that found no room must not be marked either, or its flag and the list would
    // disagree.
    EXPECT_EQ(g->buildings[b].selected, 0);
}

// Both edges belong to a building: 128.0 and 192.0 hit, 127.9 and 192.1 miss. Neighbours therefore
// share their common edge, and the lower index decides who gets it. The side does not matter here;
// filtering by faction is left to the callers.
TEST_F(InputTest, PickBuildingTakesTheFirstLiveOneWithEdges) {
    const int a = building(BT_WARFACTORY, g->enemy, 4, 4);  // 128..192
    EXPECT_EQ(pick_building(g.get(), 128.0f, 128.0f), a);
    EXPECT_EQ(pick_building(g.get(), 192.0f, 192.0f), a);
    EXPECT_EQ(pick_building(g.get(), 192.1f, 150.0f), -1);
    EXPECT_EQ(pick_building(g.get(), 127.9f, 150.0f), -1);
    const int b = building(BT_POWER, g->human, 6, 4);  // 192..224: shares the edge x 192
    EXPECT_EQ(pick_building(g.get(), 192.0f, 150.0f), a) << "array order decides";
    // Marked dead without being removed, so the record is still in the table and has to be skipped
    // by its flag; the shared edge then falls to the second building.
    g->buildings[a].dead = 1;
    EXPECT_EQ(pick_building(g.get(), 192.0f, 150.0f), b);
    g->buildings[b].tx = 0x7fffffff;  // a damaged record does not overflow
    EXPECT_EQ(pick_building(g.get(), 200.0f, 150.0f), -1);
    g->bld_count = -3;
    EXPECT_EQ(pick_building(g.get(), 150.0f, 150.0f), -1);
    float wx = 0, wy = 0;
    // The conversion adds the camera to the window point: 7 + 10.5 = 17.5 and 9 - 2.25 = 6.75. A
    // negative camera is allowed. These values are exact in binary, so plain equality is good
    // enough.
    g->cam.x = 10.5f;
    g->cam.y = -2.25f;
    EXPECT_EQ(input_screen_to_world(g.get(), 7, 9, &wx, &wy), 1);
    EXPECT_EQ(wx, 17.5f);
    EXPECT_EQ(wy, 6.75f);
}

// ---------------------------------------------------------------- placement

TEST_F(InputTest, PlacementPaysThePriceOrStaysOn) {
    // Taken from the building's definition, so the cases at and just below the price hold when the
    // price changes.
    const int cost = bld_def(BT_WARFACTORY)->cost;
    const struct {
        const char* name;
        int scrap;
        bool blocked;
        bool placed;
    } cases[] = {
        {"enough scrap", 1500, false, true},
        {"exactly the price", cost, false, true},
        {"one short", cost - 1, false, false},
        {"blocked by water", 1500, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_world();
        g->cam.x = 100.5f;
        g->cam.y = 64.0f;
        scrap() = c.scrap;
        // The factory is two tiles wide and the click lands on tile (12, 9), so the water is under
        // its second column. One bad tile anywhere in the footprint must be enough to refuse, not
        // just the one clicked.
        if (c.blocked) map_tile(&g->map, 13, 9)->terrain = T_WATER;
        g->placing = 1;
        g->place_type = BT_WARFACTORY;
        left_click(300, 230);  // world (400.5, 294): tile (12, 9)
        if (c.placed) {
            // An assertion that stops the test, because the lines after it read record 0.
            ASSERT_EQ(g->bld_count, 1);
            const Building& b = g->buildings[0];
            EXPECT_EQ(b.type, BT_WARFACTORY);
            EXPECT_EQ(b.faction, g->human);
            EXPECT_EQ(b.tx, 12);
            EXPECT_EQ(b.ty, 9);
            // A placed building begins at 0.0 and still has to be built, although its full price
            // is paid at once.
            EXPECT_EQ(b.build, 0.0f);
            EXPECT_EQ(scrap(), c.scrap - cost);
            EXPECT_EQ(g->placing, 0);
        } else {
            EXPECT_EQ(g->bld_count, 0);
            EXPECT_EQ(scrap(), c.scrap);
            // A refusal leaves the placing mode on, so the player can try another spot without
            // going back to the button.
            EXPECT_EQ(g->placing, 1);
        }
        EXPECT_EQ(g->dragging, 0) << "a placing click never starts a drag";
        EXPECT_EQ(g->sel_count, 0);
    }
}

TEST_F(InputTest, PlacementEndsWhenTheBuildingTableIsFull) {
    // Only the count is raised, with no records behind it. Unlike a blocked spot or a lack of
    // scrap, a full table cannot be cured by clicking elsewhere, so here the mode ends.
    g->bld_count = MAX_BUILDINGS;
    g->placing = 1;
    g->place_type = BT_WALL;
    left_click(400, 300);
    EXPECT_EQ(g->placing, 0);
    EXPECT_EQ(scrap(), 1500) << "nothing paid";
}

// The human side is itself out of order here. The test looks at bld_count and placing but not at
// scrap(), since that helper uses the side as an array index and -1 or 77 would not be a proper
// one.
TEST_F(InputTest, PlacementByAnUnplayableSideIsRefused) {
    for (int f : {0, 4, -1, 77}) {
        g->human = (Faction)f;
        g->placing = 1;
        g->place_type = BT_WALL;
        left_click(400, 300);
        EXPECT_EQ(g->bld_count, 0) << f;
        EXPECT_EQ(g->placing, 1) << f;
    }
    // Puts a playable side back before TearDown sends its key event through the game and shuts the
    // engine down.
    g->human = FACTION_TARNITE;
}

TEST_F(InputTest, RightClickCancelsPlacementWithoutOrders) {
    const int u = unit(UT_TANK, g->human, 100.0f, 100.0f);
    unit_select_single(g.get(), u, 0);
    g->placing = 1;
    // The first press is used up by cancelling, although a unit is selected and would otherwise be
    // ordered. The same press repeated below then works as an order.
    right_click(500, 300);
    EXPECT_EQ(g->placing, 0);
    EXPECT_EQ(U(u).order, ORDER_NONE);
    right_click(500, 300);
    EXPECT_EQ(U(u).order, ORDER_ATTACKMOVE) << "the next right click orders";
}

// ---------------------------------------------------------------- panel and minimap clicks

TEST_F(InputTest, MinimapClickCentresTheViewUnclamped) {
    // One minimap pixel is 20.48 world units, and the view's half size is taken off to centre it:
    // x 1170 gives (1170 - 1070) * 20.48 - 640 = 1408. The clickable square runs from 1069 to 1271
    // and from 35 to 237, a little past the map's own edges, so the camera may end up outside the
    // map and is not pulled back.
    const struct {
        int x, y;
        float cx, cy;
    } cases[] = {
        {1070, 36, -640.0f, -360.0f},
        {1170, 136, 1408.0f, 1688.0f},
        {1069, 35, -660.48f, -380.48f},
        {1271, 237, 3476.48f, 3756.48f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        // A start value that matches none of the expected results, so a click that leaves the
        // camera alone fails.
        g->cam.x = 5.0f;
        g->cam.y = 5.0f;
        left_click(c.x, c.y);
        // The scale is not exact in binary, hence the comparison with a small tolerance.
        EXPECT_FLOAT_EQ(g->cam.x, c.cx);
        EXPECT_FLOAT_EQ(g->cam.y, c.cy);
        EXPECT_EQ(g->dragging, 0);
    }
    // Just outside the square a drag starts instead.
    for (auto p : {std::pair<int, int>{1068, 100}, {1272, 100}, {1100, 34}, {1100, 238}}) {
        g->cam.x = 5.0f;
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, p.first, p.second);
        EXPECT_EQ(g->dragging, 1);
        EXPECT_EQ(g->cam.x, 5.0f);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, p.first, p.second);
    }
}

TEST_F(InputTest, PanelClicksNeverStartADrag) {
    // The panel starts at row 581 and swallows presses there even where it has no button. One row
    // higher the same press begins a drag.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 105, 581);  // between buttons
    EXPECT_EQ(g->dragging, 0);
    EXPECT_EQ(g->placing, 0);
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 105, 580);
    EXPECT_EQ(g->dragging, 1) << "row 580 still belongs to the map";
}

// ---------------------------------------------------------------- right-click orders

TEST_F(InputTest, RightClickAttacksWhatIsUnderThePoint) {
    // The two enemies are 21 and 21.5 pixels from the click at (500, 300). Both are within reach,
    // so the result depends on choosing the nearer one. The harvester is selected too, because it
    // must attack like the tank when there is a target.
    const int tank = unit(UT_TANK, g->human, 100.0f, 100.0f);
    const int harv = unit(UT_HARVESTER, g->human, 120.0f, 100.0f);
    const int near = unit(UT_INFANTRY, g->enemy, 521.0f, 300.0f);
    unit(UT_INFANTRY, g->enemy, 500.0f, 321.5f);
    const int eb = building(BT_WARFACTORY, g->enemy, 20, 20);  // 640..704
    unit(UT_INFANTRY, g->enemy, 650.0f, 650.0f);
    select({uid(tank), uid(harv)});

    right_click(500, 300);
    for (int i : {tank, harv}) {
        EXPECT_EQ(U(i).order, ORDER_ATTACK);
        EXPECT_EQ(U(i).state, STATE_ATTACKING);
        EXPECT_EQ(U(i).target_unit, uid(near)) << "the nearest enemy within 22 px";
        EXPECT_EQ(U(i).target_bld, -1);
    }

    // The enemy at (650, 650) is only about 7 pixels away and would be picked if units were tried
    // first. The new order must also clear the old unit target, or the two targets would compete.
    // Row 655 is over the panel, which does not hold back right clicks.
    right_click(655, 655);  // an enemy unit stands on the building: the building wins
    for (int i : {tank, harv}) {
        EXPECT_EQ(U(i).target_bld, g->buildings[eb].id);
        EXPECT_EQ(U(i).target_unit, -1);
    }
}

// Without an enemy under the point, harvesters and combat units part ways: the harvester gathers
// on scrap and moves elsewhere, the others attack-move in formation.
TEST_F(InputTest, RightClickWithoutTargetMovesGathersAndAttackMoves) {
    const int tank = unit(UT_TANK, g->human, 100.0f, 100.0f);
    const int harv = unit(UT_HARVESTER, g->human, 120.0f, 100.0f);
    const int buggy = unit(UT_BUGGY, g->human, 140.0f, 100.0f);
    // A power plant covers one tile, here 960 to 992, so the point (976, 976) of the second case
    // is its middle. An own building is no target and counts as ground to walk to.
    const int own_b = building(BT_POWER, g->human, 30, 30);
    unit(UT_INFANTRY, g->enemy, 1000.0f + 22.0f, 1000.0f);  // exactly 22 px: no target
    map_tile(&g->map, 40, 40)->terrain = T_SCRAP;
    map_tile(&g->map, 40, 40)->scrap = 200;
    // The harvester stands between tank and buggy in the list but takes no formation place: the
    // buggy still gets the second one, 28 below the tank. Harvesters are split off before the
    // places are handed out.
    select({uid(tank), uid(harv), uid(buggy)});

    const struct {
        const char* name;
        float wx, wy;
        OrderType harvester;
    } cases[] = {
        {"plain ground", 1000.0f, 1000.0f, ORDER_MOVE},
        {"own building", 976.0f, 976.0f, ORDER_MOVE},
        {"scrap tile", 1290.0f, 1300.0f, ORDER_GATHER},
    };
    (void)own_b;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        right_click((int)c.wx, (int)c.wy);
        EXPECT_EQ(U(harv).order, c.harvester);
        EXPECT_EQ(U(harv).dest_x, c.wx) << "a harvester goes to the point itself";
        EXPECT_EQ(U(harv).dest_y, c.wy);
        // Tank and buggy attack-move in formation: cols 1, so one above the other.
        EXPECT_EQ(U(tank).order, ORDER_ATTACKMOVE);
        EXPECT_EQ(U(buggy).order, ORDER_ATTACKMOVE);
        EXPECT_EQ(U(tank).dest_x, c.wx);
        EXPECT_EQ(U(tank).dest_y, c.wy);
        EXPECT_EQ(U(buggy).dest_x, c.wx);
        EXPECT_EQ(U(buggy).dest_y, c.wy + 28.0f);
    }
}

TEST_F(InputTest, RightClickOrdersOnlyThePlayersLiveUnits) {
    const int own = unit(UT_TANK, g->human, 100.0f, 100.0f);
    const int foreign = unit(UT_TANK, g->enemy, 3000.0f, 3000.0f);
    const int gone = unit(UT_TANK, g->human, 200.0f, 100.0f);
    const int b = building(BT_POWER, g->human, 50, 50);
    // Flagged dead but not removed, so its id can still be found and the order code has to look at
    // the flag.
    g->units[gone].dead = 1;
    // The usable unit comes last, after an enemy, an unknown number, a dead unit and a building.
    // If any of them took a formation place, the own tank would be moved off the clicked point.
    select({uid(foreign), 4242, uid(gone), sel_bld_entry(g->buildings[b].id), uid(own)});
    right_click(800, 400);
    EXPECT_EQ(U(own).order, ORDER_ATTACKMOVE);
    EXPECT_EQ(U(own).dest_x, 800.0f) << "alone in the move list, at the point itself";
    EXPECT_EQ(U(foreign).order, ORDER_NONE);
    EXPECT_EQ(U(gone).order, ORDER_NONE);

    // With an empty selection a right click does nothing.
    U(own).order = ORDER_NONE;
    // Checks that units are ordered through the selection list: the tank still stands there, but
    // no entry names it.
    select({});
    right_click(300, 300);
    EXPECT_EQ(U(own).order, ORDER_NONE);
}

// ---------------------------------------------------------------- panel buttons

TEST_F(InputTest, BuildButtonsStartPlacement) {
    // The order in which the panel shows its build buttons from left to right; the loop below
    // finds them by position and not by id.
    const BuildingType order[] = {BT_WARFACTORY, BT_REFINERY, BT_POWER, BT_LAB, BT_REPAIR, BT_TURRET, BT_WALL};
    for (int i = 0; i < 7; i++) {
        g->placing = 0;
        g->place_type = BT_NONE;
        // Buttons are 92 wide and 98 apart, which leaves small gaps between them. For i = 1 this
        // point is (202, 708). Both far edges count as inside, so the gap begins one pixel
        // further, at x 105 after the first button.
        left_click(12 + 98 * i + 92, 656 + 52);  // the lower right corner belongs to the button
        EXPECT_EQ(g->placing, 1) << i;
        EXPECT_EQ(g->place_type, order[i]) << i;
        g->placing = 0;
    }
    left_click(12 + 92 + 1, 680);  // between two buttons
    EXPECT_EQ(g->placing, 0);
    left_click(12, 655);  // above the row
    EXPECT_EQ(g->placing, 0);

    // One scrap short of the price disables the button, and the exact price enables it again.
    // Point (20, 670) is inside the first button.
    scrap() = bld_def(BT_WARFACTORY)->cost - 1;  // disabled: refused
    left_click(20, 670);
    EXPECT_EQ(g->placing, 0);
    scrap() = bld_def(BT_WARFACTORY)->cost;
    left_click(20, 670);
    EXPECT_EQ(g->placing, 1);
    EXPECT_EQ(scrap(), bld_def(BT_WARFACTORY)->cost) << "paid only when placed";
}

TEST_F(InputTest, TrainButtonQueuesAtEverySelectedProducer) {
    const int f1 = building(BT_WARFACTORY, g->human, 10, 10);
    const int f2 = building(BT_WARFACTORY, g->human, 14, 10);
    const int f3 = building(BT_WARFACTORY, g->human, 18, 10);  // not selected
    const int ef = building(BT_WARFACTORY, g->enemy, 22, 10);
    g->buildings[f2].build = 0.3f;  // still being built: queues all the same
    // Sets only the flags and leaves the selection list empty: the train button goes by the flag
    // in each building. The enemy factory is flagged as well and must still not queue anything.
    for (int i : {f1, f2, ef}) g->buildings[i].selected = 1;
    const int cost = unit_def(UT_TANK, g->human)->cost;
    // Enough for two tanks with 1 left over, so the remaining scrap shows that exactly two prices
    // were paid.
    scrap() = 2 * cost + 1;
    ASSERT_TRUE(press_button(HUD_TRAIN, UT_TANK));
    EXPECT_EQ(g->buildings[f1].queue_len, 1);
    EXPECT_EQ(g->buildings[f2].queue_len, 1);
    EXPECT_EQ(g->buildings[f1].queue[0], UT_TANK);
    EXPECT_EQ(g->buildings[f3].queue_len, 0);
    EXPECT_EQ(g->buildings[ef].queue_len, 0);
    EXPECT_EQ(scrap(), 1);

    // Each factory pays for itself in table order, so when the scrap runs out the earlier one has
    // its unit and the later one gets none.
    scrap() = cost;  // enough for the first factory only
    ASSERT_TRUE(press_button(HUD_TRAIN, UT_TANK));
    EXPECT_EQ(g->buildings[f1].queue_len, 2);
    EXPECT_EQ(g->buildings[f2].queue_len, 1);
    EXPECT_EQ(scrap(), 0);
}

TEST_F(InputTest, ResearchButtonStartsTheTopic) {
    const int lab = building(BT_LAB, g->human, 10, 10);
    g->buildings[lab].selected = 1;
    // No simulation step runs in this test, so the number of labs is set directly.
    g->research_labs[g->human] = 1;
    ASSERT_TRUE(press_button(HUD_RESEARCH, RES_DRIVETRAIN));
    EXPECT_EQ(g->research_topic[g->human], RES_DRIVETRAIN);
    EXPECT_EQ(scrap(), 1500 - research_cost(RES_DRIVETRAIN, 0));
    // A second topic is refused while the first is running. The scrap is checked again because a
    // refusal must not take the price.
    ASSERT_TRUE(press_button(HUD_RESEARCH, RES_PLATING));
    EXPECT_EQ(g->research_topic[g->human], RES_DRIVETRAIN) << "one topic at a time";
    EXPECT_EQ(scrap(), 1500 - research_cost(RES_DRIVETRAIN, 0));
}

// Adds a small cast to the empty world: two combat units, a harvester, an enemy tank, a refinery
// to return to and a scrap tile to gather from.
class CommandTest : public InputTest {
protected:
    void SetUp() override {
        // Has to come first, since it creates the game and empties the world; units spawned
        // earlier would be lost.
        InputTest::SetUp();
        tank = unit(UT_TANK, g->human, 1000.0f, 1000.0f);
        buggy = unit(UT_BUGGY, g->human, 1040.0f, 1000.0f);
        harv = unit(UT_HARVESTER, g->human, 1080.0f, 1000.0f);
        foe = unit(UT_TANK, g->enemy, 1500.0f, 1500.0f);
        building(BT_REFINERY, g->human, 40, 40);
        map_tile(&g->map, 20, 20)->terrain = T_SCRAP;
        map_tile(&g->map, 20, 20)->scrap = 200;
        for (int i : {tank, buggy, harv, foe}) {
            // ORDER_MOVE is the mark for an untouched unit. Of the commands tested here none gives
            // it, so a unit that still has it was not reached.
            U(i).order = ORDER_MOVE;
            U(i).hold = 0;
        }
    }
    int tank = -1, buggy = -1, harv = -1, foe = -1;
};

TEST_F(CommandTest, EachCommandReachesItsUnits) {
    // ORDER_MOVE in a column means that the command passes that kind of unit by: attack leaves
    // harvesters alone, while gather and return leave combat units alone.
    const struct {
        int cmd;
        OrderType tank, harv;
    } cases[] = {
        {CMD_STOP, ORDER_STOP, ORDER_STOP},
        {CMD_HOLD, ORDER_STOP, ORDER_STOP},
        {CMD_ATTACK, ORDER_ATTACKMOVE, ORDER_MOVE},
        {CMD_GATHER, ORDER_MOVE, ORDER_GATHER},
        {CMD_RETURN, ORDER_MOVE, ORDER_RETURN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        // Orders and the hold flag from the previous command would otherwise stay. Stop and hold
        // both give ORDER_STOP, so the flag is what tells them apart.
        for (int i : {tank, buggy, harv, foe}) {
            U(i).order = ORDER_MOVE;
            U(i).hold = 0;
        }
        select({uid(tank), uid(foe), uid(buggy), uid(harv)});
        ASSERT_TRUE(press_button(HUD_COMMAND, c.cmd));
        EXPECT_EQ(U(tank).order, c.tank);
        EXPECT_EQ(U(buggy).order, c.tank);
        EXPECT_EQ(U(harv).order, c.harv);
        EXPECT_EQ(U(foe).order, ORDER_MOVE) << "other factions' units are never commanded";
        EXPECT_EQ(U(tank).hold, c.cmd == CMD_HOLD ? 1 : 0);
    }
}

TEST_F(CommandTest, AttackSendsTheArmyToTheEnemyStart) {
    float px = 0, py = 0;
    // The same point the command should work out for itself: the start tile of the opponent,
    // turned into world coordinates.
    map_tile_to_world(g->map.spawn_x[g->enemy], g->map.spawn_y[g->enemy], &px, &py);
    // The list order decides the formation places once the harvester is left out, so the buggy
    // gets the first place and the tank the one 28 below.
    select({uid(harv), uid(buggy), uid(tank)});
    ASSERT_TRUE(press_button(HUD_COMMAND, CMD_ATTACK));
    // Buggy then tank in formation (cols 1): one above the other.
    EXPECT_EQ(U(buggy).dest_x, px);
    EXPECT_EQ(U(buggy).dest_y, py);
    EXPECT_EQ(U(tank).dest_x, px);
    EXPECT_EQ(U(tank).dest_y, py + 28.0f);
    EXPECT_EQ(U(harv).order, ORDER_MOVE);

    // Only harvesters: nothing moves.
    U(harv).order = ORDER_NONE;
    // The button is there and takes the click, but with no combat unit in the list there is no one
    // to send.
    select({uid(harv)});
    ASSERT_TRUE(press_button(HUD_COMMAND, CMD_ATTACK));
    EXPECT_EQ(U(harv).order, ORDER_NONE);

    // Without a playable opponent there is no start to go to.
    g->enemy = FACTION_NEUTRAL;
    U(tank).order = ORDER_NONE;
    select({uid(tank)});
    ASSERT_TRUE(press_button(HUD_COMMAND, CMD_ATTACK));
    EXPECT_EQ(U(tank).order, ORDER_NONE);
}

TEST_F(InputTest, AbilityButtonUsesEveryMatchingAbility) {
    const int a1 = unit(UT_ARTILLERY, g->human, 100.0f, 100.0f);
    const int a2 = unit(UT_ARTILLERY, g->human, 200.0f, 100.0f);
    const int medic = unit(UT_MEDIC, g->human, 300.0f, 100.0f);
    const int foe = unit(UT_ARTILLERY, g->enemy, 400.0f, 100.0f);
    // Confirms what the rest of the test builds on: the two kinds of unit really have different
    // abilities.
    ASSERT_EQ(U(a1).ability, ABIL_SIEGE);
    ASSERT_EQ(U(medic).ability, ABIL_HEAL);
    // The medic and the enemy stand between the two artillery units, so the button has to go
    // through the whole list and not stop at the first unit or at a mismatch.
    select({uid(a1), uid(medic), uid(foe), uid(a2)});
    ASSERT_TRUE(press_button(HUD_ABILITY, ABIL_SIEGE));
    EXPECT_EQ(U(a1).sieged, 1);
    EXPECT_EQ(U(a2).sieged, 1);
    EXPECT_EQ(U(foe).sieged, 0);
    EXPECT_EQ(U(medic).ability_cd, 0.0f) << "the medic's heal is another ability";

    select({uid(medic), uid(a1)});
    ASSERT_TRUE(press_button(HUD_ABILITY, ABIL_HEAL));
    // A used heal leaves its cooldown of 8 behind, which proves that the ability ran. The sieged
    // state of the artillery must not change with it.
    EXPECT_EQ(U(medic).ability_cd, 8.0f);
    EXPECT_EQ(U(a1).sieged, 1);
}

TEST_F(InputTest, DisabledResearchButtonDoesNothing) {
    const int lab = building(BT_LAB, g->human, 10, 10);
    g->buildings[lab].selected = 1;
    g->research_labs[g->human] = 1;
    // At level 3 there is nothing more to research, so the button is shown but disabled. Pressing
    // it must leave the topic at -1, which means none, and cost nothing.
    g->research[g->human][RES_MUNITIONS] = 3;
    ASSERT_TRUE(press_button(HUD_RESEARCH, RES_MUNITIONS));
    EXPECT_EQ(g->research_topic[g->human], -1);
    EXPECT_EQ(scrap(), 1500);
}

// ---------------------------------------------------------------- sounds

// An open, paused device: the queued bytes tell which effects an action played.
class InputSoundTest : public InputTest {
protected:
    // Sounds are told apart by size: each effect is played once alone and its queued bytes are
    // noted, so that a test can later compare the queue with a sum of these numbers.
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_EQ(audio_init(), 1) << SDL_GetError();
        // audio_init does not hand back its device, so the test looks for one that is playing.
        // Device numbers in SDL start at 1, which leaves 0 free to mean that none was found.
        for (SDL_AudioDeviceID id = 1; id < 64; id++)
            if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) dev = id;
        ASSERT_NE(dev, 0u);
        // A running device would drain the queue between an action and the measurement. Paused, it
        // keeps every queued byte.
        SDL_PauseAudioDevice(dev, 1);
        for (int id = 0; id < 6; id++) {
            SDL_ClearQueuedAudio(dev);
            audio_sfx(id);
            bytes[id] = SDL_GetQueuedAudioSize(dev);
        }
        // An effect of size 0 would make a missing sound look the same as a played one. Only the
        // four effects that the cases expect need this check.
        for (int id : {SFX_ORDER, SFX_CONFIRM, SFX_SELECT, SFX_REFUSED}) ASSERT_GT(bytes[id], 0u) << id;
        SDL_ClearQueuedAudio(dev);
    }
    void TearDown() override {
        // The audio goes first because the base class takes down the engine and may leave nothing
        // for it to work with.
        audio_shutdown();
        InputTest::TearDown();
    }
    // Sends the keycode and modifiers without a scancode, so the held-key table is not involved
    // and no release is needed afterwards.
    void press(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        send_key(g.get(), SDL_KEYDOWN, sym, SDL_SCANCODE_UNKNOWN, mod);
    }
    SDL_AudioDeviceID dev = 0;
    Uint32 bytes[6] = {};
};

TEST_F(InputSoundTest, EachActionPlaysItsSounds) {
    const int wf_cost = bld_def(BT_WARFACTORY)->cost;
    // Each case is an action and the effects it should queue, listed as often as they should
    // sound; an empty list stands for silence. Siege expects the select sound twice, once for the
    // button and once for the ability, and training at two factories expects one confirmation from
    // each.
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<int> sfx;
    } cases[] = {
        {"click on an own unit", [&] { unit(UT_INFANTRY, g->human, 100, 100); left_click(100, 100); }, {SFX_SELECT}},
        {"click on nothing", [&] { left_click(400, 400); }, {}},
        {"click on an own building", [&] { building(BT_POWER, g->human, 5, 5); left_click(170, 170); }, {SFX_SELECT}},
        {"box around an own unit", [&] { unit(UT_INFANTRY, g->human, 100, 100); drag(50, 50, 150, 150); },
         {SFX_SELECT}},
        {"empty box", [&] { drag(50, 50, 150, 150); }, {}},
        {"minimap jump", [&] { left_click(1100, 100); }, {}},
        {"placement", [&] { g->placing = 1; g->place_type = BT_WARFACTORY; left_click(300, 300); }, {SFX_CONFIRM}},
        {"placement short of scrap",
         [&] { scrap() = wf_cost - 1; g->placing = 1; g->place_type = BT_WARFACTORY; left_click(300, 300); },
         {SFX_REFUSED}},
        {"placement on water",
         [&] {
             // The click at (300, 300) falls on tile (9, 9), since 300 / 32 is 9.375, so the water
             // is right under the building.
             map_tile(&g->map, 9, 9)->terrain = T_WATER;
             g->placing = 1;
             g->place_type = BT_WARFACTORY;
             left_click(300, 300);
         },
         {SFX_REFUSED}},
        {"placement into a full table",
         [&] { g->bld_count = MAX_BUILDINGS; g->placing = 1; left_click(300, 300); }, {}},
        {"right click cancels placement",
         [&] { select({uid(unit(UT_TANK, g->human, 100, 100))}); g->placing = 1; right_click(300, 300); }, {}},
        {"right-click order", [&] { select({uid(unit(UT_TANK, g->human, 100, 100))}); right_click(300, 300); },
         {SFX_ORDER}},
        {"right click with no own unit",
         [&] { select({uid(unit(UT_TANK, g->enemy, 100, 100))}); right_click(300, 300); }, {}},
        {"build button", [&] { left_click(20, 670); }, {SFX_SELECT}},
        {"disabled build button", [&] { scrap() = wf_cost - 1; left_click(20, 670); }, {SFX_REFUSED}},
        {"between buttons", [&] { left_click(105, 670); }, {}},
        {"attack command with only harvesters",
         [&] { select({uid(unit(UT_HARVESTER, g->human, 100, 100))}); press_button(HUD_COMMAND, CMD_ATTACK); },
         {SFX_ORDER}},
        {"siege ability",
         [&] { select({uid(unit(UT_ARTILLERY, g->human, 100, 100))}); press_button(HUD_ABILITY, ABIL_SIEGE); },
         {SFX_SELECT, SFX_SELECT}},
        {"train at two factories",
         [&] {
             // Spawns two factories and flags them in one go; they are four tiles apart and do not
             // overlap.
             for (int tx : {10, 14}) g->buildings[building(BT_WARFACTORY, g->human, tx, 10)].selected = 1;
             press_button(HUD_TRAIN, UT_TANK);
         },
         {SFX_CONFIRM, SFX_CONFIRM}},
        {"A selects all", [&] { press(SDLK_a); }, {SFX_SELECT}},
        {"A while paused", [&] { g->state = GAME_PAUSED; press(SDLK_a); }, {}},
        {"store an empty group", [&] { press(SDLK_2, KMOD_LCTRL); }, {SFX_SELECT}},
        {"recall an empty group", [&] { g->group_count[2] = 0; press(SDLK_3); }, {}},
        {"recall a group of the dead",
         [&] { g->groups[2][0] = 4242; g->group_count[2] = 1; press(SDLK_3); }, {}},
        {"recall a live group",
         [&] {
             g->groups[2][0] = uid(unit(UT_TANK, g->human, 100, 100));
             g->group_count[2] = 1;
             press(SDLK_3);
         },
         {SFX_SELECT}},
        {"escape and space", [&] { press(SDLK_ESCAPE); press(SDLK_SPACE); press(SDLK_SPACE); }, {}},
        {"F in the menu", [&] { g->state = GAME_MENU; press(SDLK_f); g->human = FACTION_TARNITE; }, {SFX_SELECT}},
        {"locked mission", [&] { g->state = GAME_MENU; press(SDLK_5); }, {}},
        {"mission start",
         [&] {
             g->state = GAME_MENU;
             testing::internal::CaptureStdout();
             // Starting a mission prints and replaces the whole match, so the output is captured
             // and this case stands last in the table.
             press(SDLK_0);
             testing::internal::GetCapturedStdout();
         },
         {SFX_CONFIRM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_world();
        // clear_world does not touch the game state, and some cases leave the menu or the pause
        // behind. Without this line the next case would have its clicks handled there.
        g->state = GAME_PLAYING;
        // Comes after the clean-up and right before the action, so the queue holds nothing but
        // what the action plays.
        SDL_ClearQueuedAudio(dev);
        c.act();
        // Only the total is compared, so the order in which effects were queued plays no part.
        Uint32 want = 0;
        for (int id : c.sfx) want += bytes[id];
        EXPECT_EQ(SDL_GetQueuedAudioSize(dev), want);
    }
}

// ---------------------------------------------------------------- a flat match driven through input_handle

Rgb faction_rgb(Faction f) {
    // Drops the alpha value, so that the side's colour can be compared with pixels read from the
    // canvas.
    const SDL_Color c = faction_color(f);
    return Rgb{c.r, c.g, c.b};
}

// A flat match driven through input_handle: ids of both kinds count from 1, so
// the first unit and the first building carry the same number.
class FlatInput : public FlatMatch {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        FlatMatch::SetUp();
        g->state = GAME_PLAYING;
        // The fixture names an opponent and gives it a start tile, because the attack command
        // needs both to find its destination.
        g->enemy = FACTION_GORVAK;
        g->map.spawn_x[FACTION_GORVAK] = 100;
        g->map.spawn_y[FACTION_GORVAK] = 100;
        // give_scrap sets the amount and does not add to it: tests go from 0 back to 100000 and
        // then expect exactly 100000 less one price.
        give_scrap(100000);
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        // The key-up travels through the game, so it has to be sent before the base class takes
        // the match down.
        key(SDL_KEYUP, SDLK_UNKNOWN, SDL_SCANCODE_LSHIFT);  // the held-key table lives for the whole run
        SDL_SetModState(KMOD_NONE);
        FlatMatch::TearDown();
    }

    // Keycode, scancode, modifiers and repeat flag can be set one by one, which lets tests build
    // events that disagree with SDL's global modifier state or that imitate a held key.
    void key(Uint32 type, SDL_Keycode sym, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, Uint16 mod = KMOD_NONE,
             Uint8 repeat = 0) {
        send_key(g.get(), type, sym, sc, mod, repeat);
    }
    void press(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        key(SDL_KEYDOWN, sym, SDL_SCANCODE_UNKNOWN, mod, repeat);
    }
    void shift(bool held) { key(held ? SDL_KEYDOWN : SDL_KEYUP, SDLK_UNKNOWN, SDL_SCANCODE_LSHIFT); }
    void mouse(Uint32 type, int button, int x, int y) { send_mouse(g.get(), type, button, x, y); }
    void left_click(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    }
    void right_click(int x, int y) { mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x, y); }

    int unit(UnitType t, Faction f, float x, float y) {
        const int i = unit_spawn(g.get(), t, f, x, y);
        EXPECT_GE(i, 0);
        return i;
    }
    Unit& U(int i) { return g->units[i]; }
    Building& B(int i) { return g->buildings[i]; }
    // Window point over the middle of a building (the camera stays at the origin).
    int bx(int i) const { return g->buildings[i].tx * 32 + 32 * g->buildings[i].w / 2; }
    // For a factory two tiles high at row 10 this is 320 + 32 = 352.
    int by(int i) const { return g->buildings[i].ty * 32 + 32 * g->buildings[i].h / 2; }

    // Returns a copy, so a loop can click its way through the buttons while the game changes
    // underneath.
    std::vector<HudButton> layout() {
        HudButton b[HUD_MAX_BUTTONS];
        int n = 0;
        hud_layout(g.get(), b, &n);
        return std::vector<HudButton>(b, b + n);
    }
    int count_kind(int kind) {
        int n = 0;
        for (const HudButton& b : layout()) n += b.kind == kind;
        return n;
    }
    // As with the other fixture, true means that the button exists and was clicked; a disabled one
    // also gives true.
    bool click_button(int kind, int id) {
        for (const HudButton& b : layout())
            if (b.kind == kind && b.id == id) {
                left_click(b.x + b.w / 2, b.y + b.h / 2);
                return true;
            }
        return false;
    }
    // Counts the queues of all buildings, whoever owns them, so a test can see that something was
    // queued without knowing where.
    int queued_units() {
        int n = 0;
        for (int i = 0; i < g->bld_count; i++) n += g->buildings[i].queue_len;
        return n;
    }

    // The status bar's selection slots as drawn: 'U' a unit mark, 'B' a building mark, '.' an empty slot.
    std::string status_slots() {
        // Draws the panel into a canvas of its own and reads the slots back from the pixels, so
        // that the test sees what a player would see and not just the counters behind it.
        Canvas1280 c;
        SDL_Renderer* r = c.open();
        EXPECT_NE(r, nullptr);
        // A question mark cannot match any expected string, so the caller's check fails as well.
        if (!r) return "?";
        SDL_Renderer* old = g->ren;
        // The game draws into whatever g->ren points to. The old renderer has to be back in place
        // before the canvas is closed, or the game would keep a pointer to a closed one.
        g->ren = r;
        render_hud(g.get());
        c.read(r);
        g->ren = old;
        c.close(r);
        const Rgb me = faction_rgb(g->human), slot = {28, 32, 28};
        std::string s;
        // Looks at ten places 28 pixels apart, starting at x 47. The first pixel must have the
        // slot's background; where it has not, no letter is added, so the length of the string is
        // the number of slots drawn.
        for (int l = 0; l < 10; l++) {
            const int X = 47 + 28 * l;
            // The two kinds of mark differ in which pixel carries the side's colour. The building
            // is tried first, and a slot with neither mark gives a dot.
            if (c.at(X - 5, 688) == slot && c.at(X - 1, 692) == me)
                s += 'B';
            else if (c.at(X - 5, 688) == slot && c.at(X, 693) == me)
                s += 'U';
            else if (c.at(X - 5, 688) == slot)
                s += '.';
        }
        return s;
    }
};


// ---------------------------------------------------------------- a building and a unit with the same id

TEST_F(FlatInput, ClickOnTheWarFactoryOfMissionZeroSelectsTheFactoryOnly) {
    g_headless = 1;
    g_auto = 0;
    // A second, real match is needed here because the flat one has no opening set-up with its
    // shared numbers.
    std::unique_ptr<Game> m(new Game());
    engine_init(m.get());
    testing::internal::CaptureStdout();
    engine_setup_match(m.get(), 0);
    testing::internal::GetCapturedStdout();
    // Puts the real match where the fixture's helpers look for it and parks the flat one in m. The
    // swap at the end reverses this, so that TearDown gets its own match back.
    std::swap(g, m);
    unit_clear_selection(g.get());

    int wf = -1;
    // Without a break the last matching factory is kept, which is as good as any other for this
    // test.
    for (int i = 0; i < g->bld_count; i++)
        if (B(i).faction == g->human && B(i).type == BT_WARFACTORY && !B(i).dead) wf = i;
    ASSERT_GE(wf, 0);
    Unit* twin = unit_by_id(g.get(), B(wf).id);
    ASSERT_NE(twin, nullptr) << "the opening gives the factory's number to a unit as well";
    // Gives the twin a neutral order and notes its position, so that an order reaching it by
    // mistake would show.
    twin->order = ORDER_NONE;
    const float twin_x = twin->x, twin_y = twin->y;

    // A point of the factory only, with no unit within 18 pixels, shown at window (400, 300).
    float px = -1, py = -1;
    // Goes over the factory in steps of 2 pixels until a point is found. The loops stop themselves
    // once px is no longer negative.
    for (int y = 0; y <= 32 * B(wf).h && px < 0; y += 2)
        for (int x = 0; x <= 32 * B(wf).w && px < 0; x += 2) {
            const float wx = (float)(B(wf).tx * 32 + x), wy = (float)(B(wf).ty * 32 + y);
            // A point on a shared edge could belong to another building, so pick_building must
            // name this factory.
            bool clear = pick_building(g.get(), wx, wy) == wf;
            for (int k = 0; k < g->unit_count; k++) {
                const float dx = g->units[k].x - wx, dy = g->units[k].y - wy;
                // 324 is 18 squared, the same exclusive limit that a click uses. A unit any closer
                // would be taken in place of the building.
                if (!g->units[k].dead && dx * dx + dy * dy < 324.0f) clear = false;
            }
            if (clear) px = wx, py = wy;
        }
    ASSERT_GE(px, 0.0f) << "no free point on the factory";
    // Moves the view so that the point found lies at window (400, 300), away from the panel and
    // the minimap.
    g->cam.x = px - 400.0f;
    g->cam.y = py - 300.0f;
    left_click(400, 300);

    EXPECT_EQ(B(wf).selected, 1);
    EXPECT_EQ(g->sel_count, 1);
    for (int k = 0; k < g->unit_count; k++) EXPECT_EQ(g->units[k].selected, 0) << "unit " << k;
    // Command and ability buttons belong to units. If the factory's number were read as a unit's
    // id, the twin would make them appear.
    EXPECT_EQ(count_kind(HUD_COMMAND), 0);
    EXPECT_EQ(count_kind(HUD_ABILITY), 0);
    EXPECT_GT(count_kind(HUD_TRAIN), 0);
    EXPECT_EQ(status_slots(), "B") << "Sel 0U/1B";

    right_click(400, 200);
    // Looked up again by number, so the check does not rest on a pointer taken before the clicks.
    twin = unit_by_id(g.get(), B(wf).id);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->order, ORDER_NONE) << "the factory's number does not order its twin";
    EXPECT_EQ(twin->x, twin_x);
    EXPECT_EQ(twin->y, twin_y);

    std::swap(g, m);
    engine_shutdown(m.get());
}

TEST_F(FlatInput, MixedSelectionOrdersCommandsAndCountsByKind) {
    const int twin = unit(UT_ARTILLERY, g->human, 2000.0f, 2000.0f);  // id 1, siege-capable
    const int real = unit(UT_INFANTRY, g->human, 100.0f, 100.0f);     // id 2, no ability
    const int wf = finished_bld(BT_WARFACTORY, g->human, 10, 10);      // id 1
    // The whole test depends on the two numbers being equal, so it stops here if they are not.
    ASSERT_EQ(U(twin).id, B(wf).id);
    left_click(100, 100);
    shift(true);
    left_click(bx(wf), by(wf));
    shift(false);
    ASSERT_EQ(g->sel_count, 2);
    EXPECT_EQ(U(real).selected, 1);
    EXPECT_EQ(B(wf).selected, 1);
    EXPECT_EQ(U(twin).selected, 0);

    EXPECT_EQ(status_slots(), "UB") << "Sel 1U/1B";
    EXPECT_EQ(count_kind(HUD_COMMAND), 3) << "Stop, Attack, Hold for the infantry";
    EXPECT_EQ(count_kind(HUD_ABILITY), 0) << "the twin's siege is not offered";

    // An order that neither Stop nor Attack gives, so that any change to the twin is visible.
    U(twin).order = ORDER_MOVE;
    ASSERT_TRUE(click_button(HUD_COMMAND, CMD_STOP));
    EXPECT_EQ(U(real).order, ORDER_STOP);
    EXPECT_EQ(U(twin).order, ORDER_MOVE) << "Stop reaches the selected unit only";
    ASSERT_TRUE(click_button(HUD_COMMAND, CMD_ATTACK));
    EXPECT_EQ(U(real).order, ORDER_ATTACKMOVE);
    EXPECT_EQ(U(twin).order, ORDER_MOVE);

    U(twin).order = ORDER_NONE;
    right_click(500, 300);
    EXPECT_EQ(U(real).order, ORDER_ATTACKMOVE);
    EXPECT_EQ(U(real).dest_x, 500.0f) << "alone in the move list";
    EXPECT_EQ(U(twin).order, ORDER_NONE);

    // Only the building left: a right click orders nobody.
    left_click(bx(wf), by(wf));
    // A plain click on the factory has replaced the mixed selection, and the infantry is no longer
    // in it.
    ASSERT_EQ(g->sel_count, 1);
    U(real).order = ORDER_NONE;
    right_click(600, 300);
    EXPECT_EQ(U(real).order, ORDER_NONE);
    EXPECT_EQ(U(twin).order, ORDER_NONE);
    EXPECT_EQ(status_slots(), "B");
}

TEST_F(FlatInput, GroupStoredWithABuildingRecallsThatBuilding) {
    const int twin = unit(UT_TANK, g->human, 2000.0f, 2000.0f);
    const int wf = finished_bld(BT_WARFACTORY, g->human, 10, 10);
    ASSERT_EQ(U(twin).id, B(wf).id);
    left_click(bx(wf), by(wf));
    // SDL's global state and the event agree here, since this test is about the entry that gets
    // stored and not about how Ctrl is read.
    SDL_SetModState(KMOD_LCTRL);  // either way of reading Ctrl sees it held
    press(SDLK_1, KMOD_LCTRL);
    SDL_SetModState(KMOD_NONE);
    // Digit 1 belongs to group 0.
    ASSERT_EQ(g->group_count[0], 1);
    // The recall below would prove nothing if the factory were still selected.
    left_click(700, 500);  // open ground: the selection empties
    ASSERT_EQ(g->sel_count, 0);
    ASSERT_EQ(B(wf).selected, 0);

    press(SDLK_1);
    EXPECT_EQ(g->sel_count, 1);
    EXPECT_EQ(B(wf).selected, 1);
    EXPECT_EQ(U(twin).selected, 0);
    EXPECT_EQ(count_kind(HUD_COMMAND), 0);
    EXPECT_EQ(status_slots(), "B");

    // Once the factory is gone the group gives nothing, and never its twin.
    B(wf).dead = 1;
    // Removing the building takes it out of the current selection but not out of the stored group.
    // The group is sorted out at recall, where an entry that no longer stands for anything is
    // passed over.
    bld_remove(g.get(), wf);
    EXPECT_EQ(g->sel_count, 0);
    press(SDLK_1);
    EXPECT_EQ(g->sel_count, 0);
    EXPECT_EQ(U(twin).selected, 0);
    EXPECT_EQ(g->group_count[0], 1) << "the group keeps its entry";
}

TEST_F(FlatInput, RemovingOneOfTwinsDropsItsOwnEntryOnly) {
    for (bool remove_unit : {true, false}) {
        SCOPED_TRACE(remove_unit ? "unit removed" : "building removed");
        // Builds the match anew for each round so that the numbers start from 1 again and unit and
        // building become twins once more.
        SetUp();
        const int twin = unit(UT_TANK, g->human, 100.0f, 100.0f);
        const int wf = finished_bld(BT_WARFACTORY, g->human, 10, 10);
        ASSERT_EQ(U(twin).id, B(wf).id);
        left_click(100, 100);
        shift(true);
        left_click(bx(wf), by(wf));
        shift(false);
        ASSERT_EQ(status_slots(), "UB");
        if (remove_unit) {
            // The record is flagged dead before it is removed, as the building is in the other
            // branch.
            U(twin).dead = 1;
            unit_remove(g.get(), twin);
            // The twins share a number, so removal by the bare number would drop both entries or
            // the wrong one.
            EXPECT_EQ(status_slots(), "B");
            EXPECT_EQ(B(wf).selected, 1);
        } else {
            B(wf).dead = 1;
            bld_remove(g.get(), wf);
            EXPECT_EQ(status_slots(), "U");
            EXPECT_EQ(U(twin).selected, 1);
            EXPECT_EQ(count_kind(HUD_COMMAND), 3);
        }
        EXPECT_EQ(g->sel_count, 1);
    }
}

// ---------------------------------------------------------------- buttons in every row

TEST_F(FlatInput, EveryDrawnButtonTakesItsClick) {
    const int f1 = finished_bld(BT_WARFACTORY, g->human, 10, 10);
    const int f2 = finished_bld(BT_WARFACTORY, g->human, 14, 10);
    const int lab = finished_bld(BT_LAB, g->human, 18, 10);
    g->research_labs[g->human] = 1;
    // Two factories and a lab together offer more buttons than fit on the panel, which pushes some
    // rows up over the map.
    for (int i : {f1, f2, lab}) B(i).selected = 1;
    // Taken once before the loop. The stored positions stay right because no click changes which
    // buildings are selected.
    const std::vector<HudButton> all = layout();
    int above = 0;
    for (const HudButton& b : all) {
        SCOPED_TRACE(::testing::Message() << "button " << b.label << " at " << b.x << "," << b.y);
        // One topic runs at a time, so a topic left from the previous button would block the next
        // research button; the scrap is refilled for the same reason.
        g->research_topic[g->human] = -1;
        give_scrap(100000);
        const int queued = queued_units();
        // Press and release are sent apart so that the drag state can be checked between them: a
        // button above the panel must not start a drag on the map behind it.
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, b.x + b.w / 2, b.y + b.h / 2);
        EXPECT_EQ(g->dragging, 0);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, b.x + b.w / 2, b.y + b.h / 2);
        for (int i : {f1, f2, lab}) EXPECT_EQ(B(i).selected, 1) << "the selection stays";
        if (b.kind == HUD_TRAIN) {
            // Both factories may queue from one click, so the check asks for more than before and
            // not for exactly one more.
            EXPECT_GT(queued_units(), queued);
        } else if (b.kind == HUD_RESEARCH) {
            EXPECT_EQ(g->research_topic[g->human], b.id);
        } else if (b.kind == HUD_BUILD) {
            EXPECT_EQ(g->placing, 1);
        }
        // Cleared so that the check for the next build button cannot pass on an old value.
        g->placing = 0;
        // Row 580 is the last one of the map, so this counts the buttons whose middle lies over
        // the map.
        if (b.y + b.h / 2 <= 580) above++;
    }
    EXPECT_GE(above, 4) << "the layout must reach above the panel's edge";

    // Between two buttons of a row above the panel the map still takes the press.
    int row_y = 0;
    // Finds the lowest row that starts above the panel by taking the greatest y below 580. Buttons
    // inside the panel count as 0 and drop out.
    for (const HudButton& b : all) row_y = std::max(row_y, b.y < 580 ? b.y : 0);
    ASSERT_GT(row_y, 0);
    // x 107 is in the gap between the first two buttons, which ends at 110.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12 + 92 + 3, row_y + 10);
    EXPECT_EQ(g->dragging, 1);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12 + 92 + 3, row_y + 10);
}

// ---------------------------------------------------------------- buttons while placing

TEST_F(FlatInput, ButtonClicksWhilePlacingActAsButtons) {
    const BuildingType kinds[] = {BT_WARFACTORY, BT_REFINERY, BT_POWER, BT_LAB, BT_REPAIR, BT_TURRET, BT_WALL};
    // Starts in placing mode with a building chosen, since a click in this state could be taken
    // for a placement on the map behind the panel.
    g->placing = 1;
    g->place_type = BT_WALL;
    for (BuildingType t : kinds) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(click_button(HUD_BUILD, t));
        EXPECT_EQ(g->place_type, t) << "the build button switches the building";
        EXPECT_EQ(g->placing, 1);
        EXPECT_EQ(g->bld_count, 0) << "nothing placed under the panel";
        EXPECT_EQ(g->scrap[g->human], 100000) << "nothing paid";
    }

    // At column 60 the factory is at x 1920, beyond the window's right edge, so no click in this
    // test can touch it.
    const int wf = finished_bld(BT_WARFACTORY, g->human, 60, 10);
    B(wf).selected = 1;
    g->place_type = BT_POWER;
    ASSERT_TRUE(click_button(HUD_TRAIN, UT_TANK));
    EXPECT_EQ(B(wf).queue_len, 1) << "a train button queues";
    EXPECT_EQ(g->bld_count, 1);
    EXPECT_EQ(g->scrap[g->human], 100000 - unit_def(UT_TANK, g->human)->cost);
    EXPECT_EQ(g->placing, 1);

    // Disabled button: refused, still nothing placed.
    give_scrap(0);
    ASSERT_TRUE(click_button(HUD_BUILD, BT_WARFACTORY));
    // The refused button must not switch the building, and the click must not fall through to the
    // map and place the old one.
    EXPECT_EQ(g->place_type, BT_POWER);
    EXPECT_EQ(g->bld_count, 1);

    // The panel between the buttons still places on the map behind it.
    give_scrap(100000);
    g->place_type = BT_WALL;
    // With no button under the pointer, placing takes the click: 107 / 32 is column 3 and 670 / 32
    // is row 20. Outside placing mode the same panel gap would swallow it.
    left_click(12 + 92 + 3, 670);
    ASSERT_EQ(g->bld_count, 2);
    EXPECT_EQ(B(1).type, BT_WALL);
    EXPECT_EQ(B(1).tx, (12 + 92 + 3) / 32);
    EXPECT_EQ(B(1).ty, 670 / 32);
    EXPECT_EQ(g->placing, 0);
    EXPECT_EQ(g->scrap[g->human], 100000 - bld_def(BT_WALL)->cost);
}

// ---------------------------------------------------------------- control-group keys

TEST_F(FlatInput, CtrlIsReadFromTheKeyEvent) {
    const int a = unit(UT_TANK, g->human, 100.0f, 100.0f);
    const int b = unit(UT_TANK, g->human, 140.0f, 100.0f);
    const int c = unit(UT_TANK, g->human, 180.0f, 100.0f);
    // Left or right Ctrl must do, and shift held as well must not get in the way.
    for (Uint16 ctrl : {(Uint16)KMOD_LCTRL, (Uint16)KMOD_RCTRL, (Uint16)(KMOD_LCTRL | KMOD_LSHIFT)}) {
        SCOPED_TRACE(ctrl);
        g->group_count[0] = 0;
        unit_select_single(g.get(), a, 0);
        // The 1 adds to the selection, where the 0 above replaces it.
        unit_select_single(g.get(), b, 1);
        // A quick Ctrl+1: Ctrl is up again when the event is handled.
        SDL_SetModState(KMOD_NONE);
        // The event says Ctrl while SDL's global state says none, so storing works only if the
        // event is what counts.
        press(SDLK_1, ctrl);
        ASSERT_EQ(g->group_count[0], 2);
        EXPECT_EQ(g->groups[0][0], U(a).id);
        EXPECT_EQ(g->groups[0][1], U(b).id);

        // Ctrl pressed only after the digit: a recall.
        unit_select_single(g.get(), c, 0);
        // The reverse disagreement: the global state says Ctrl and the event does not. Reading the
        // global state here would store unit c over the group instead of recalling it.
        SDL_SetModState(KMOD_LCTRL);
        press(SDLK_1, KMOD_NONE);
        SDL_SetModState(KMOD_NONE);
        EXPECT_EQ(g->group_count[0], 2) << "the group is not overwritten";
        ASSERT_EQ(g->sel_count, 2);
        EXPECT_EQ(U(a).selected + U(b).selected, 2);
        EXPECT_EQ(U(c).selected, 0);
    }
}

// ---------------------------------------------------------------- held keys

TEST_F(FlatInput, HeldSpaceAndFActOnceOtherKeysRepeat) {
    press(SDLK_SPACE);
    EXPECT_EQ(g->state, GAME_PAUSED);
    // Five repeats, an odd number: if each one toggled the pause, the game would be running again
    // at the end. An even number would hide that.
    for (int k = 0; k < 5; k++) press(SDLK_SPACE, KMOD_NONE, 1);
    EXPECT_EQ(g->state, GAME_PAUSED) << "repeats of a held Space change nothing";
    press(SDLK_SPACE);
    EXPECT_EQ(g->state, GAME_PLAYING) << "the next press resumes";

    g->state = GAME_MENU;
    g->human = FACTION_TARNITE;
    press(SDLK_f);
    EXPECT_EQ(g->human, FACTION_GORVAK);
    for (int k = 0; k < 4; k++) press(SDLK_f, KMOD_NONE, 1);
    EXPECT_EQ(g->human, FACTION_GORVAK) << "one faction step per press of F";
    press(SDLK_f);
    EXPECT_EQ(g->human, FACTION_COGLINE);

    g->menu_sel = 0;
    press(SDLK_DOWN);
    for (int k = 0; k < 3; k++) press(SDLK_DOWN, KMOD_NONE, 1);
    // One press and three repeats move from row 0 to row 4.
    EXPECT_EQ(g->menu_sel, 4) << "Down keeps scrolling while held";
    for (int k = 0; k < 2; k++) press(SDLK_UP, KMOD_NONE, 1);
    EXPECT_EQ(g->menu_sel, 2) << "Up too";
}

// ---------------------------------------------------------------- Enter after the last mission

TEST_F(FlatInput, EnterAfterTheLastMissionStartsTheHighlightedMission) {
    g_headless = 1;
    // This game gets an engine but no match, because the test begins in the menu and lets the key
    // start the mission.
    std::unique_ptr<Game> m(new Game());
    engine_init(m.get());
    m->state = GAME_MENU;
    m->unlocked = 14;  // what winning mission 12 leaves
    // The row comes from the engine's own function and not from a fixed number, so the test ties
    // together what is highlighted after the win and what Enter starts.
    m->menu_sel = engine_menu_row_after_win(12, m->unlocked);
    // Makes press and the checks work on the menu game; it is swapped back below so that each game
    // is shut down by its own code.
    std::swap(g, m);
    testing::internal::CaptureStdout();
    press(SDLK_RETURN);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->state, GAME_PLAYING);
    EXPECT_EQ(g->mission, 12);
    std::swap(g, m);
    engine_shutdown(m.get());
}

}  // namespace
