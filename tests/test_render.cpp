// Match-screen drawing: bottom-panel layout, world painters, bars, minimap and menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brax.h"
#include "unit_fixture.h"

namespace {

// ---------------------------------------------------------------- button layout

class HudLayout : public UnitFixture {
protected:
    std::vector<HudButton> layout() {
        HudButton out[HUD_MAX_BUTTONS];
        memset(out, 0xAB, sizeof out);  // every produced field must be written
        int n = -5;
        hud_layout(g.get(), out, &n);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, HUD_MAX_BUTTONS);
        return std::vector<HudButton>(out, out + n);
    }
    int building(BuildingType t, Faction f, bool selected) {
        const int i = bld_spawn(g.get(), t, f, 4 + 3 * g->bld_count, 4);
        EXPECT_GE(i, 0);
        g->buildings[i].selected = selected;
        return i;
    }
    void select_unit(int idx) { g->selection[g->sel_count++] = g->units[idx].id; }
};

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

TEST_F(HudLayout, PriceEqualToScrapEnablesOneLessDisables) {
    const int price = bld_def(BT_WARFACTORY)->cost;
    g->scrap[FACTION_TARNITE] = price;
    EXPECT_EQ(layout()[0].enabled, 1);
    g->scrap[FACTION_TARNITE] = price - 1;
    EXPECT_EQ(layout()[0].enabled, 0);
    g->scrap[FACTION_TARNITE] = -100;
    for (const HudButton& b : layout()) EXPECT_EQ(b.enabled, 0) << b.label;
}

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

TEST_F(HudLayout, TrainButtonsOnlyForSelectedLiveOwnBuildingsEachWithItsOwnRun) {
    building(BT_REFINERY, FACTION_TARNITE, true);
    building(BT_REFINERY, FACTION_TARNITE, true);
    building(BT_REFINERY, FACTION_TARNITE, false);
    building(BT_REFINERY, FACTION_GORVAK, true);
    const int dead = building(BT_REFINERY, FACTION_TARNITE, true);
    g->buildings[dead].dead = 1;
    const auto b = layout();
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[7].kind, HUD_TRAIN);
    EXPECT_EQ(b[7].id, UT_HARVESTER);
    EXPECT_EQ(b[8].id, UT_HARVESTER);
}

TEST_F(HudLayout, ResearchButtonsShowLevelsPricesAndTheTopicInProgress) {
    building(BT_LAB, FACTION_TARNITE, true);
    g->research[FACTION_TARNITE][RES_MUNITIONS] = 3;
    g->research[FACTION_TARNITE][RES_PLATING] = 1;
    g->research_topic[FACTION_TARNITE] = RES_PLATING;
    g->research_progress[FACTION_TARNITE] = 0.456f;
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

TEST_F(HudLayout, OnlyTheFirstSelectedOwnLabAddsResearch) {
    building(BT_LAB, FACTION_GORVAK, true);
    building(BT_LAB, FACTION_TARNITE, true);
    building(BT_LAB, FACTION_TARNITE, true);
    const auto b = layout();
    EXPECT_EQ(b.size(), 12u);
}

struct CommandCase {
    const char* name;
    std::vector<UnitType> own;
    std::vector<UnitType> foreign;
    std::vector<int> expect_cmds;  // command ids in order
    int ability;                   // expected ability id, 0 for no button
};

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
        g->unit_count = 0;
        g->sel_count = 0;
        for (UnitType t : c.foreign) select_unit(spawn(t, FACTION_GORVAK, 300, 300));
        for (UnitType t : c.own) select_unit(spawn(t, FACTION_TARNITE, 200, 200));
        g->selection[g->sel_count++] = 999999;  // no such unit
        const auto b = layout();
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

TEST_F(HudLayout, CommandLabels) {
    select_unit(spawn(UT_HARVESTER, FACTION_TARNITE, 200, 200));
    const auto b = layout();
    ASSERT_EQ(b.size(), 12u);
    const char* labels[5] = {"Stop", "Attack", "Hold", "Gather", "Return"};
    for (int k = 0; k < 5; k++) EXPECT_STREQ(b[7 + k].label, labels[k]);
}

TEST_F(HudLayout, SelectedBuildingWithoutOwnUnitsGivesNoAbility) {
    building(BT_WARFACTORY, FACTION_TARNITE, true);
    g->selection[g->sel_count++] = g->buildings[0].id + 5000;
    for (const HudButton& b : layout()) {
        EXPECT_NE(b.kind, HUD_ABILITY);
        EXPECT_NE(b.kind, HUD_COMMAND);
    }
}

TEST_F(HudLayout, ManySelectedFactoriesNeverOverrunTheArray) {
    for (int i = 0; i < 12; i++) building(BT_WARFACTORY, FACTION_TARNITE, true);
    const auto b = layout();
    ASSERT_EQ(b.size(), (size_t)HUD_MAX_BUTTONS);
    // The grid keeps stacking upwards.
    EXPECT_EQ(b[63].y, 656 - 58 * 5);
    EXPECT_EQ(b[63].x, 12 + 98 * 3);
}

TEST_F(HudLayout, FactionOutsideTheTableReadsNoScrapOrResearch) {
    g->human = (Faction)77;
    for (const HudButton& b : layout()) EXPECT_EQ(b.enabled, 0);
}

}  // namespace
