// What a new player meets in the first minutes: buildings and units that carry
// the same id, buttons in every row, clicks while placing, control-group keys,
// held keys, the shake of a paused picture, briefings that fit the window, the
// menu after the last mission, the production bar and sound that keeps time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brax.h"
#include "input_util.h"
#include "pixel_util.h"
#include "unit_fixture.h"

namespace {

// Drops the alpha of the SDL colour, so a faction colour can be compared with == to a pixel read
// from the canvas.
Rgb faction_rgb(Faction f) {
    const SDL_Color c = faction_color(f);
    return Rgb{c.r, c.g, c.b};
}

// A flat match driven through input_handle: ids of both kinds count from 1, so
// the first unit and the first building carry the same number.
class PlayerInput : public FlatMatch {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already named in the environment; the offscreen and
        // dummy drivers are only the default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        FlatMatch::SetUp();
        g->state = GAME_PLAYING;
        g->enemy = FACTION_GORVAK;
        g->map.spawn_x[FACTION_GORVAK] = 100;
        g->map.spawn_y[FACTION_GORVAK] = 100;
        // give_scrap sets the amount and does not add to it. The placing test relies on this:
        // after give_scrap(0) a build is refused, and after give_scrap(100000) exactly that sum
        // less one price is left.
        give_scrap(100000);
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        key(SDL_KEYUP, SDLK_UNKNOWN, SDL_SCANCODE_LSHIFT);  // the held-key table lives for the whole run
        SDL_SetModState(KMOD_NONE);
        FlatMatch::TearDown();
    }

    // Symbol, scancode and modifier travel separately in the event, so a test can make them
    // disagree: Shift is sent by scancode alone, digits and letters by symbol alone.
    void key(Uint32 type, SDL_Keycode sym, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, Uint16 mod = KMOD_NONE,
             Uint8 repeat = 0) {
        send_key(g.get(), type, sym, sc, mod, repeat);
    }
    void press(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        key(SDL_KEYDOWN, sym, SDL_SCANCODE_UNKNOWN, mod, repeat);
    }
    void shift(bool held) { key(held ? SDL_KEYDOWN : SDL_KEYUP, SDLK_UNKNOWN, SDL_SCANCODE_LSHIFT); }
    void mouse(Uint32 type, int button, int x, int y) { send_mouse(g.get(), type, button, x, y); }
    // A selection needs both halves: the press starts a drag on open map and the release ends it.
    // Orders need only the press, so right_click sends no release.
    void left_click(int x, int y) {
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    }
    void right_click(int x, int y) { mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x, y); }

    // Returns the index into g->units, not the unit's id. The two differ: the first unit has index
    // 0 and id 1. A failed spawn is reported, but the test goes on with the negative index.
    int unit(UnitType t, Faction f, float x, float y) {
        const int i = unit_spawn(g.get(), t, f, x, y);
        EXPECT_GE(i, 0);
        return i;
    }
    // Reads through g on each call, so after std::swap(g, m) the same helper reaches the units of
    // the game swapped in. The same holds for the other helpers here.
    Unit& U(int i) { return g->units[i]; }
    Building& B(int i) { return g->buildings[i]; }
    // Window point over the middle of a building (the camera stays at the origin).
    int bx(int i) const { return g->buildings[i].tx * 32 + 32 * g->buildings[i].w / 2; }
    int by(int i) const { return g->buildings[i].ty * 32 + 32 * g->buildings[i].h / 2; }

    // Asks for a fresh layout on each call, because the buttons change with the selection; a list
    // kept from before a click may no longer match the panel.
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
    // Clicks the middle of the first button of that kind and id. True means only that the button
    // was drawn and clicked: a disabled one also gives true, so the caller must check the effect.
    bool click_button(int kind, int id) {
        for (const HudButton& b : layout())
            if (b.kind == kind && b.id == id) {
                left_click(b.x + b.w / 2, b.y + b.h / 2);
                return true;
            }
        return false;
    }
    // Sums the queues of all buildings, so a caller can see that a train click queued something
    // without knowing which factory took it.
    int queued_units() {
        int n = 0;
        for (int i = 0; i < g->bld_count; i++) n += g->buildings[i].queue_len;
        return n;
    }

    // The status bar's selection slots as drawn: 'U' a unit mark, 'B' a building mark, '.' an empty slot.
    std::string status_slots() {
        // The panel is drawn on a renderer of its own, put into g->ren for one call and then taken
        // out again. The pixels must be read before the renderer is closed.
        Canvas1280 c;
        SDL_Renderer* r = c.open();
        EXPECT_NE(r, nullptr);
        // "?" equals none of the expected slot strings, so a missing renderer also fails the
        // caller's comparison.
        if (!r) return "?";
        SDL_Renderer* old = g->ren;
        g->ren = r;
        render_hud(g.get());
        c.read(r);
        g->ren = old;
        c.close(r);
        const Rgb me = faction_rgb(g->human), slot = {28, 32, 28};
        std::string s;
        for (int l = 0; l < 10; l++) {
            // Slots are 28 pixels apart: slot 0 is probed around x = 47, slot 1 around 75 and slot
            // 9 around 299. A place without the slot's background colour adds no character, so "B"
            // means exactly one slot was drawn.
            const int X = 47 + 28 * l;
            // The building point is tested first, so a slot with the faction colour at both points
            // counts as 'B'.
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

TEST_F(PlayerInput, ClickOnTheWarFactoryOfMissionZeroSelectsTheFactoryOnly) {
    // Uses the real opening of mission 0 in place of the flat match, since there the engine itself
    // hands out the shared number. The game is swapped into g so that the fixture's helpers work
    // on it.
    g_headless = 1;
    g_auto = 0;
    std::unique_ptr<Game> m(new Game());
    engine_init(m.get());
    // Swallows what the setup prints. Google Test allows one stdout capture at a time, so it must
    // be ended before another begins.
    testing::internal::CaptureStdout();
    engine_setup_match(m.get(), 0);
    testing::internal::GetCapturedStdout();
    // From here g is the mission and m holds the flat match. The swap at the end must come before
    // engine_shutdown, so that the mission is shut down here and the flat match is left for
    // TearDown.
    std::swap(g, m);
    unit_clear_selection(g.get());

    int wf = -1;
    for (int i = 0; i < g->bld_count; i++)
        if (B(i).faction == g->human && B(i).type == BT_WARFACTORY && !B(i).dead) wf = i;
    ASSERT_GE(wf, 0);
    // Units and buildings have separate id counters, so looking up the factory's id among the
    // units finds a different object with the same number.
    Unit* twin = unit_by_id(g.get(), B(wf).id);
    ASSERT_NE(twin, nullptr) << "the opening gives the factory's number to a unit as well";
    // With no order to begin with, any order found after the right click must have come from that
    // click.
    twin->order = ORDER_NONE;
    const float twin_x = twin->x, twin_y = twin->y;

    // A point of the factory only, with no unit within 18 pixels, shown at window (400, 300).
    float px = -1, py = -1;
    // Tries points 2 pixels apart, and px < 0 in both loop conditions ends the whole scan at the
    // first hit. The far edges are included; pick_building decides whether they still belong to
    // the factory.
    for (int y = 0; y <= 32 * B(wf).h && px < 0; y += 2)
        for (int x = 0; x <= 32 * B(wf).w && px < 0; x += 2) {
            const float wx = (float)(B(wf).tx * 32 + x), wy = (float)(B(wf).ty * 32 + y);
            bool clear = pick_building(g.get(), wx, wy) == wf;
            for (int k = 0; k < g->unit_count; k++) {
                const float dx = g->units[k].x - wx, dy = g->units[k].y - wy;
                // 324 is 18 squared, so comparing squared distances needs no root. Dead units are
                // ignored.
                if (!g->units[k].dead && dx * dx + dy * dy < 324.0f) clear = false;
            }
            if (clear) px = wx, py = wy;
        }
    ASSERT_GE(px, 0.0f) << "no free point on the factory";
    // A window point is the map point less the camera, so this puts the chosen point at x = 400, y
    // = 300, where the click lands.
    g->cam.x = px - 400.0f;
    g->cam.y = py - 300.0f;
    left_click(400, 300);

    EXPECT_EQ(B(wf).selected, 1);
    EXPECT_EQ(g->sel_count, 1);
    for (int k = 0; k < g->unit_count; k++) EXPECT_EQ(g->units[k].selected, 0) << "unit " << k;
    EXPECT_EQ(count_kind(HUD_COMMAND), 0);
    EXPECT_EQ(count_kind(HUD_ABILITY), 0);
    EXPECT_GT(count_kind(HUD_TRAIN), 0);
    EXPECT_EQ(status_slots(), "B") << "Sel 0U/1B";

    right_click(400, 200);
    twin = unit_by_id(g.get(), B(wf).id);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->order, ORDER_NONE) << "the factory's number does not order its twin";
    EXPECT_EQ(twin->x, twin_x);
    EXPECT_EQ(twin->y, twin_y);

    std::swap(g, m);
    engine_shutdown(m.get());
}

// The unit sharing the factory's id stands at (2000, 2000), outside the 1280-pixel-wide window, so
// no click can hit it. Whatever happens to it must come from its number being mistaken for the
// factory's. It has to be spawned before the infantry to get id 1.
TEST_F(PlayerInput, MixedSelectionOrdersCommandsAndCountsByKind) {
    const int twin = unit(UT_ARTILLERY, g->human, 2000.0f, 2000.0f);  // id 1, siege-capable
    const int real = unit(UT_INFANTRY, g->human, 100.0f, 100.0f);     // id 2, no ability
    const int wf = finished_bld(BT_WARFACTORY, g->human, 10, 10);      // id 1
    ASSERT_EQ(U(twin).id, B(wf).id);
    left_click(100, 100);
    // Held Shift makes the next click add to the selection; without it the building would replace
    // the infantry.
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

    // A standing move order serves as a marker: Stop or Attack reaching the wrong unit would
    // overwrite it.
    U(twin).order = ORDER_MOVE;
    ASSERT_TRUE(click_button(HUD_COMMAND, CMD_STOP));
    EXPECT_EQ(U(real).order, ORDER_STOP);
    EXPECT_EQ(U(twin).order, ORDER_MOVE) << "Stop reaches the selected unit only";
    ASSERT_TRUE(click_button(HUD_COMMAND, CMD_ATTACK));
    EXPECT_EQ(U(real).order, ORDER_ATTACKMOVE);
    EXPECT_EQ(U(twin).order, ORDER_MOVE);

    // Cleared so that the coming right click would show on this unit as well, even if it gave a
    // plain move.
    U(twin).order = ORDER_NONE;
    right_click(500, 300);
    EXPECT_EQ(U(real).order, ORDER_ATTACKMOVE);
    EXPECT_EQ(U(real).dest_x, 500.0f) << "alone in the move list";
    EXPECT_EQ(U(twin).order, ORDER_NONE);

    // Only the building left: a right click orders nobody.
    left_click(bx(wf), by(wf));
    // The click came without Shift, so the building has replaced both earlier entries.
    ASSERT_EQ(g->sel_count, 1);
    U(real).order = ORDER_NONE;
    right_click(600, 300);
    EXPECT_EQ(U(real).order, ORDER_NONE);
    EXPECT_EQ(U(twin).order, ORDER_NONE);
    EXPECT_EQ(status_slots(), "B");
}

// A stored group has to remember whether an entry is a unit or a building. The tank and the
// factory both have id 1, so a recall by number alone could select the tank.
TEST_F(PlayerInput, GroupStoredWithABuildingRecallsThatBuilding) {
    const int twin = unit(UT_TANK, g->human, 2000.0f, 2000.0f);
    const int wf = finished_bld(BT_WARFACTORY, g->human, 10, 10);
    ASSERT_EQ(U(twin).id, B(wf).id);
    left_click(bx(wf), by(wf));
    SDL_SetModState(KMOD_LCTRL);  // either way of reading Ctrl sees it held
    press(SDLK_1, KMOD_LCTRL);
    SDL_SetModState(KMOD_NONE);
    ASSERT_EQ(g->group_count[0], 1);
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
    // The removal also takes the building out of the selection: sel_count falls from 1 to 0
    // without a click.
    bld_remove(g.get(), wf);
    EXPECT_EQ(g->sel_count, 0);
    press(SDLK_1);
    EXPECT_EQ(g->sel_count, 0);
    EXPECT_EQ(U(twin).selected, 0);
    EXPECT_EQ(g->group_count[0], 1) << "the group keeps its entry";
}

// Selects both holders of one id, then removes either the unit or the building. A removal that
// matched by number alone would drop the wrong entry or both.
TEST_F(PlayerInput, RemovingOneOfTwinsDropsItsOwnEntryOnly) {
    for (bool remove_unit : {true, false}) {
        SCOPED_TRACE(remove_unit ? "unit removed" : "building removed");
        // Run again in each round so that both id counters start from 1 and the pair shares its
        // number once more; the ASSERT_EQ below confirms it.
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
            U(twin).dead = 1;
            unit_remove(g.get(), twin);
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

TEST_F(PlayerInput, EveryDrawnButtonTakesItsClick) {
    const int f1 = finished_bld(BT_WARFACTORY, g->human, 10, 10);
    const int f2 = finished_bld(BT_WARFACTORY, g->human, 14, 10);
    const int lab = finished_bld(BT_LAB, g->human, 18, 10);
    g->research_labs[g->human] = 1;
    for (int i : {f1, f2, lab}) B(i).selected = 1;
    // Taken once and walked while clicks are made, so the buttons must stay where they are. That
    // is why the loop checks that the selection is kept and undoes the effects of each click.
    const std::vector<HudButton> all = layout();
    int above = 0;
    for (const HudButton& b : all) {
        SCOPED_TRACE(::testing::Message() << "button " << b.label << " at " << b.x << "," << b.y);
        // Topic and scrap are put back before each button, so an earlier click can neither use up
        // the money nor leave behind the topic that the next check expects.
        g->research_topic[g->human] = -1;
        give_scrap(100000);
        const int queued = queued_units();
        mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, b.x + b.w / 2, b.y + b.h / 2);
        // A press on a button must not also begin a selection drag on the map; the release would
        // then change the selection.
        EXPECT_EQ(g->dragging, 0);
        mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, b.x + b.w / 2, b.y + b.h / 2);
        for (int i : {f1, f2, lab}) EXPECT_EQ(B(i).selected, 1) << "the selection stays";
        if (b.kind == HUD_TRAIN) {
            EXPECT_GT(queued_units(), queued);
        } else if (b.kind == HUD_RESEARCH) {
            EXPECT_EQ(g->research_topic[g->human], b.id);
        } else if (b.kind == HUD_BUILD) {
            EXPECT_EQ(g->placing, 1);
        }
        // Leaves placing mode, which a build button has just turned on, so that the next button is
        // clicked in the normal mode.
        g->placing = 0;
        if (b.y + b.h / 2 <= 580) above++;
    }
    EXPECT_GE(above, 4) << "the layout must reach above the panel's edge";

    // Between two buttons of a row above the panel the map still takes the press.
    int row_y = 0;
    // Buttons at y 580 or lower down count as 0, so the maximum is the row just above the panel.
    for (const HudButton& b : all) row_y = std::max(row_y, b.y < 580 ? b.y : 0);
    ASSERT_GT(row_y, 0);
    // The first button runs from x = 12 to 104, so 12 + 92 + 3 = 107 lies in the gap beside it.
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12 + 92 + 3, row_y + 10);
    EXPECT_EQ(g->dragging, 1);
    mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12 + 92 + 3, row_y + 10);
}

// ---------------------------------------------------------------- buttons while placing

TEST_F(PlayerInput, ButtonClicksWhilePlacingActAsButtons) {
    const BuildingType kinds[] = {BT_WARFACTORY, BT_REFINERY, BT_POWER, BT_LAB, BT_REPAIR, BT_TURRET, BT_WALL};
    g->placing = 1;
    // The wall is the starting type and also the last in the list, so each of the clicks has to
    // change place_type; none can pass because the type was already right.
    g->place_type = BT_WALL;
    for (BuildingType t : kinds) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(click_button(HUD_BUILD, t));
        EXPECT_EQ(g->place_type, t) << "the build button switches the building";
        EXPECT_EQ(g->placing, 1);
        EXPECT_EQ(g->bld_count, 0) << "nothing placed under the panel";
        EXPECT_EQ(g->scrap[g->human], 100000) << "nothing paid";
    }

    // Tile 60 begins at pixel 1920, outside the window, so the factory lies under none of the
    // points clicked here.
    const int wf = finished_bld(BT_WARFACTORY, g->human, 60, 10);
    B(wf).selected = 1;
    // A type other than the war factory, so that the refused click further down would show if it
    // switched the building.
    g->place_type = BT_POWER;
    ASSERT_TRUE(click_button(HUD_TRAIN, UT_TANK));
    EXPECT_EQ(B(wf).queue_len, 1) << "a train button queues";
    EXPECT_EQ(g->bld_count, 1);
    EXPECT_EQ(g->scrap[g->human], 100000 - unit_def(UT_TANK, g->human)->cost);
    EXPECT_EQ(g->placing, 1);

    // Disabled button: refused, still nothing placed.
    give_scrap(0);
    // The button is still drawn without money, so click_button gives true; the refusal shows in
    // the unchanged place_type and building count.
    ASSERT_TRUE(click_button(HUD_BUILD, BT_WARFACTORY));
    EXPECT_EQ(g->place_type, BT_POWER);
    EXPECT_EQ(g->bld_count, 1);

    // The panel between the buttons still places on the map behind it.
    give_scrap(100000);
    g->place_type = BT_WALL;
    // The point (107, 670) is tile 107 / 32 = 3, 670 / 32 = 20. The wall becomes building 1, after
    // the factory at index 0.
    left_click(12 + 92 + 3, 670);
    ASSERT_EQ(g->bld_count, 2);
    EXPECT_EQ(B(1).type, BT_WALL);
    EXPECT_EQ(B(1).tx, (12 + 92 + 3) / 32);
    EXPECT_EQ(B(1).ty, 670 / 32);
    EXPECT_EQ(g->placing, 0);
    EXPECT_EQ(g->scrap[g->human], 100000 - bld_def(BT_WALL)->cost);
}

// ---------------------------------------------------------------- control-group keys

TEST_F(PlayerInput, CtrlIsReadFromTheKeyEvent) {
    const int a = unit(UT_TANK, g->human, 100.0f, 100.0f);
    const int b = unit(UT_TANK, g->human, 140.0f, 100.0f);
    const int c = unit(UT_TANK, g->human, 180.0f, 100.0f);
    // The third value holds Shift as well, so Ctrl has to be found as a bit in the modifiers and
    // not by comparing the whole value.
    for (Uint16 ctrl : {(Uint16)KMOD_LCTRL, (Uint16)KMOD_RCTRL, (Uint16)(KMOD_LCTRL | KMOD_LSHIFT)}) {
        SCOPED_TRACE(ctrl);
        // Emptied in each round; otherwise the group stored in the round before would satisfy the
        // checks.
        g->group_count[0] = 0;
        // The last argument 0 replaces the selection and 1 adds to it, so a and b are selected in
        // that order, which the group then keeps.
        unit_select_single(g.get(), a, 0);
        unit_select_single(g.get(), b, 1);
        // A quick Ctrl+1: Ctrl is up again when the event is handled.
        SDL_SetModState(KMOD_NONE);
        press(SDLK_1, ctrl);
        ASSERT_EQ(g->group_count[0], 2);
        EXPECT_EQ(g->groups[0][0], U(a).id);
        EXPECT_EQ(g->groups[0][1], U(b).id);

        // Ctrl pressed only after the digit: a recall.
        unit_select_single(g.get(), c, 0);
        // The reverse of the case above: the live state says Ctrl while the event does not.
        // Reading the live state would store c over the group of two.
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

TEST_F(PlayerInput, HeldSpaceAndFActOnceOtherKeysRepeat) {
    press(SDLK_SPACE);
    EXPECT_EQ(g->state, GAME_PAUSED);
    // An odd number matters: if repeats toggled the pause, five would end in GAME_PLAYING, while
    // an even number would land back on paused and hide it.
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
    // One press and three repeats move from row 0 to row 4; the two Up repeats below then come
    // back to 2.
    for (int k = 0; k < 3; k++) press(SDLK_DOWN, KMOD_NONE, 1);
    EXPECT_EQ(g->menu_sel, 4) << "Down keeps scrolling while held";
    for (int k = 0; k < 2; k++) press(SDLK_UP, KMOD_NONE, 1);
    EXPECT_EQ(g->menu_sel, 2) << "Up too";
}

// ---------------------------------------------------------------- the menu after a win

TEST(PlayerMenu, HighlightAfterAWinIsAlwaysAMission) {
    ASSERT_EQ(mission_count(), 13);
    // The highlight moves to the next row if that mission exists and is unlocked, and otherwise
    // stays on the one just won. Winning 5 with 7 unlocked gives 6; winning 4 with 4 unlocked
    // stays on 4; winning 12 stays on 12 even with 14 unlocked, as the rows end at 12.
    const struct {
        int mission, unlocked, row;
    } cases[] = {
        {0, 2, 1}, {5, 7, 6}, {5, 13, 6}, {11, 13, 12}, {12, 14, 12}, {12, 13, 12}, {4, 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine_menu_row_after_win(c.mission, c.unlocked), c.row) << c.mission << " of " << c.unlocked;
}

// Follows the highlight through to a started match: row 13 would name no mission, since the 13
// missions are numbered 0 to 12.
TEST_F(PlayerInput, EnterAfterTheLastMissionStartsTheHighlightedMission) {
    g_headless = 1;
    std::unique_ptr<Game> m(new Game());
    engine_init(m.get());
    m->state = GAME_MENU;
    m->unlocked = 14;  // what winning mission 12 leaves
    m->menu_sel = engine_menu_row_after_win(12, m->unlocked);
    // press acts on g, so the menu game has to be swapped in first and swapped out again before it
    // is shut down.
    std::swap(g, m);
    testing::internal::CaptureStdout();
    press(SDLK_RETURN);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->state, GAME_PLAYING);
    EXPECT_EQ(g->mission, 12);
    std::swap(g, m);
    engine_shutdown(m.get());
}

// ---------------------------------------------------------------- drawing: shake, production bar, briefing

// A flat match fully in view, drawn by a software renderer.
class PlayerPaint : public FlatMatch {
protected:
    Canvas1280 canvas;
    // Owns the wreck records; g->wrecks only borrows the pointer, which is why TearDown clears it
    // before the base class cleans up.
    std::vector<Wreck> wrecks;

    void SetUp() override {
        FlatMatch::SetUp();
        // The font library must be running before sprites_init, because the sprite set holds
        // fonts.
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        g->ren = canvas.open();
        ASSERT_NE(g->ren, nullptr) << SDL_GetError();
        sprites_init(&g->spr, g->ren);
        wrecks.assign(MAX_WRECKS, Wreck{});
        g->wrecks = wrecks.data();
        g->state = GAME_PLAYING;
        memset(g->map.fog, FOG_VISIBLE, MAP_W * MAP_H);
        for (int i = 0; i < MAP_W * MAP_H; i++) g->map.tiles[i].variant = (uint8_t)(i % 3);
    }
    void TearDown() override {
        // The order counts: SDL textures belong to their renderer, so the sprites go before the
        // canvas closes it, and TTF_Quit comes after the fonts are done with.
        sprites_free(&g->spr);
        memset(&g->spr, 0, sizeof g->spr);
        canvas.close(g->ren);
        g->ren = nullptr;
        g->wrecks = nullptr;
        TTF_Quit();
        FlatMatch::TearDown();
    }
    void paint(void (*layer)(Game*)) { canvas.paint(g.get(), layer, Rgb{0, 0, 0}); }
    // Number of rand() values one frame drew.
    int rand_draws_of_frame(unsigned seed) {
        // Notes the first four values of the seed, seeds again and draws a frame. The next rand()
        // then tells how far the frame got: if it equals seq[2], the frame took two values. More
        // than three gives -1.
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

// Draws each still state with two different seeds. A shake that used rand() would be counted and
// would also move one picture against the other.
TEST_F(PlayerPaint, PausedAndFinishedMatchesDoNotShake) {
    finished_bld(BT_WARFACTORY, g->human, 10, 8);
    unit_spawn(g.get(), UT_TANK, g->human, 500.0f, 300.0f);
    g->cam.x = 100.0f;
    g->cam.y = 50.0f;
    for (GameState s : {GAME_PAUSED, GAME_WON, GAME_LOST}) {
        SCOPED_TRACE(s);
        g->state = s;
        g->cam.shake = 12;
        EXPECT_EQ(rand_draws_of_frame(7), 0);
        const std::vector<uint8_t> first = canvas.px;
        EXPECT_EQ(rand_draws_of_frame(99), 0);
        EXPECT_TRUE(first == canvas.px) << "two frames of a still match are the same picture";
        EXPECT_EQ(g->cam.x, 100.0f);
        EXPECT_EQ(g->cam.y, 50.0f);
        EXPECT_EQ(g->cam.shake, 12) << "the shake waits for play to resume";
    }
    // The shake of 12 is still set from the loop, so the change of state alone makes this frame
    // draw random values.
    g->state = GAME_PLAYING;
    EXPECT_EQ(rand_draws_of_frame(7), 2) << "a running match still shakes";
}

TEST_F(PlayerPaint, ProductionBarIsFullWhenTheUnitAppears) {
    const int wf = finished_bld(BT_WARFACTORY, g->human, 10, 8);
    Building& b = g->buildings[wf];
    b.producing = UT_TANK;
    const float base = (float)unit_def(UT_TANK, g->human)->build_time;
    // W is the building's width in pixels, the length of a full bar. The row probed is 3 pixels
    // below the building's lower edge.
    const int W = 32 * b.w, bar_y = 32 * b.ty + 32 * b.h + 2 + 1;
    const Rgb fill = {255, 220, 120};
    for (int level : {0, 1, 3}) {
        g->research[g->human][RES_LOGISTICS] = level;
        // Each level of logistics adds 12 percent to the speed: at level 3 the time is the base
        // divided by 1.36. A bar measured against the base time would stop at about 73 percent
        // there.
        const float need = base / (1.0f + 0.12f * (float)level);
        for (float f : {0.5f, 0.999f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", fraction " << f);
            b.prod_timer = f * need;
            paint(render_buildings);
            int run = 0;
            while (run < W + 4 && canvas.at(32 * b.tx + run, bar_y) == fill) run++;
            // The filled run is cut to whole pixels. The count may go up to W + 4, so a bar that
            // is too long is noticed too.
            EXPECT_EQ(run, (int)(b.prod_timer / need * (float)W));
        }
    }
    // The bar is measured against the time the factory really takes.
    g->research[g->human][RES_LOGISTICS] = 3;
    b.prod_timer = 0.0f;
    // With nothing queued, producing becomes UT_NONE after this tank and the loop ends; the step
    // limit stops it if that does not happen.
    b.queue_len = 0;
    int last_run = 0;
    for (int step = 0; step < 100000 && b.producing; step++) {
        // Painted before the update, so when the tank appears last_run still holds the frame just
        // before it.
        paint(render_buildings);
        last_run = 0;
        while (last_run < W + 4 && canvas.at(32 * b.tx + last_run, bar_y) == fill) last_run++;
        bld_update(g.get(), 1.0f / 30.0f);
    }
    EXPECT_EQ(b.producing, UT_NONE) << "the tank was produced";
    // One pixel is allowed because that frame may lie up to one step of 1/30 s short of the full
    // time.
    EXPECT_GE(last_run, W - 1) << "the last frame before the tank shows a full bar";
}

TEST_F(PlayerPaint, BriefingsEndTwelvePixelsBeforeTheRightEdge) {
    // Used only when sprites_init found no medium font; without one the wrap below could not be
    // measured.
    if (!g->spr.font_med) g->spr.font_med = sprites_open_font("/usr/share/fonts/TTF/DejaVuSans.ttf", 20);
    ASSERT_NE(g->spr.font_med, nullptr) << "the medium font is needed to measure the briefings";
    g->state = GAME_MENU;
    g->unlocked = 13;
    for (int i = 0; i < mission_count(); i++) {
        SCOPED_TRACE(i);
        g->menu_sel = i;
        paint(render_menu);
        // Text starts at x = 540 and may be 728 wide, so it must end by 1268, 12 pixels before the
        // window's edge at 1280.
        EXPECT_EQ(canvas.count_brighter(1268, 188, 1280, 680, 60), 0) << "text reaches the right margin";
        // Every line of the wrap is drawn, 22 pixels apart.
        char lines[64][256];
        const int n = render_wrap_lines(g->spr.font_med, mission_get(i)->desc, 728, lines, 64);
        ASSERT_GE(n, 1);
        for (int k = 0; k < n; k++)
            EXPECT_GT(canvas.count_brighter(540, 188 + 22 * k + 6, 1268, 188 + 22 * k + 16, 150), 0) << "line " << k;
        // With three lines this starts at 188 + 66 + 6 = 260, where a fourth line would show.
        EXPECT_EQ(canvas.count_brighter(540, 188 + 22 * n + 6, 1280, 680, 60), 0) << "nothing below the last line";
    }
}

// Words of a text in order, split at runs of spaces.
std::vector<std::string> words_of(const std::string& s) {
    // Reading with >> skips leading, trailing and repeated blanks, so no empty words arise and
    // texts with different spacing compare equal.
    std::vector<std::string> w;
    std::istringstream in(s);
    std::string x;
    while (in >> x) w.push_back(x);
    return w;
}

// Checks the wrap from both sides: lines of several words must fit in 728 pixels, and no line may
// end while the next word would still have fitted.
TEST(PlayerBriefing, WrapKeepsEveryWordAndBreaksOnlyWhereNeeded) {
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
    texts.push_back("  two   spaces  between   words ");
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
            // A line of one word may be wider than the limit, since a word that is too long has to
            // stay whole for the comparison of words at the end.
            if (w.size() > 1) {
                EXPECT_LE(width(line), 728) << "line " << k;
            }
            if (k + 1 < n && !line.empty()) {
                const std::string next = words_of(lines[k + 1]).empty() ? "" : words_of(lines[k + 1])[0];
                EXPECT_GT(width(line + " " + next), 728) << "line " << k << " had room for the next word";
            }
        }
        EXPECT_EQ(got, words_of(t)) << "no word lost, none added";
    }
    TTF_CloseFont(f);
    TTF_Quit();
}

// ---------------------------------------------------------------- sound in time

// The opened device, paused, so that the queue holds exactly what was pushed.
class PlayerAudio : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(audio_init(), 1) << SDL_GetError();
        // The test has no id from audio_init, so it looks for the device that is playing; dev
        // stays 0, which SDL gives to no opened device, if none is found.
        for (SDL_AudioDeviceID id = 1; id < 64; id++)
            if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) dev = id;
        ASSERT_NE(dev, 0u);
        // Paused first and cleared second, so nothing drains afterwards and each byte in the queue
        // comes from the test's own calls.
        SDL_PauseAudioDevice(dev, 1);
        SDL_ClearQueuedAudio(dev);
    }
    void TearDown() override { audio_shutdown(); }
    Uint32 queued() const { return SDL_GetQueuedAudioSize(dev); }
    void push_silence(Uint32 bytes) {
        std::vector<uint8_t> z(bytes, 0);
        // SDL copies the bytes into its queue, so the local buffer may go at the end of the call.
        SDL_QueueAudio(dev, z.data(), bytes);
    }
    SDL_AudioDeviceID dev = 0;
};

// 0.15 s of 22050 two-byte samples a second.
constexpr Uint32 WAIT_LIMIT = 6615;
// 7717 samples, 0.35 s at 22050 a second, of two bytes each: 15434 bytes.
constexpr Uint32 LONGEST_EFFECT = 7717 * 2;

// The limit of 6615 bytes is half a sample off, so 6614 and 6616 are the nearest whole-sample
// amounts on either side. A shot is 1323 samples, 2646 bytes, added whole or not at all.
TEST_F(PlayerAudio, EffectsAreQueuedOnlyWhileLittleWaits) {
    const struct {
        Uint32 waiting;
        bool queued;
    } cases[] = {{0, true}, {WAIT_LIMIT - 1, true}, {WAIT_LIMIT + 1, false}, {44100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        SDL_ClearQueuedAudio(dev);
        push_silence(c.waiting);
        audio_sfx(SFX_SHOT);
        EXPECT_EQ(queued(), c.waiting + (c.queued ? 1323u * 2u : 0u));
    }
    // Two short orders fit, the third waits too long.
    SDL_ClearQueuedAudio(dev);
    // An order tone is 3528 bytes. The second finds 3528 waiting, under 6615, and is queued; the
    // third finds 7056 and is dropped.
    for (int k = 0; k < 3; k++) audio_sfx(SFX_ORDER);
    EXPECT_EQ(queued(), 2u * 1764u * 2u);
}

TEST_F(PlayerAudio, BurstStaysInTimeAndTheMusicKeepsEveryNote) {
    // The two note lengths in bytes: 0.38 s for the bass and 0.22 s for the melody.
    const Uint32 bass = 8379u * 2u, mel = 4851u * 2u;
    for (int tick = 0; tick < 20; tick++) {
        SCOPED_TRACE(tick);
        for (int k = 0; k < 40; k++) {
            audio_sfx((tick * 7 + k) % 6);
            const Uint32 q = queued();
            // While music waits, effects stop at once; the bound is checked on the effects alone below.
            if (tick == 0) {
                EXPECT_LT(q, WAIT_LIMIT + LONGEST_EFFECT);
            }
        }
        // Music is measured by how much the queue grows. Notes must go in whole even when far more
        // than the effects' limit is waiting, or the tune would lose steps.
        const Uint32 before = queued();
        audio_music_tick(0.4f);
        const Uint32 note = queued() - before;
        EXPECT_TRUE(note == bass || note == mel) << "the note of step " << tick << " was " << note << " bytes";
    }
    // Effects alone, whatever the burst: under 0.15 s plus one tone waits.
    SDL_ClearQueuedAudio(dev);
    Uint32 worst = 0;
    for (int k = 0; k < 600; k++) {
        audio_sfx((k * 5) % 6);
        worst = std::max(worst, queued());
        // The paused device drains nothing, so without this the queue would stay over the limit
        // and the later effects would all be dropped untested.
        if (k % 50 == 49) SDL_ClearQueuedAudio(dev);  // as if the device had caught up
    }
    // An effect is accepted only with less than 6615 bytes waiting and adds at most 15434, so the
    // queue stays below 22049.
    EXPECT_LT(worst, WAIT_LIMIT + LONGEST_EFFECT);
}

}  // namespace
