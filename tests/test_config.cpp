/*
 * Pins the game's static data tables and the functions that look things up in them. Row counts and
 * null-name terminators come first, then exact values and rules that hold across the rows, then
 * the fallbacks for types, factions and ids outside the tables. The last part runs config_init,
 * which turns the unit and building tables into card registries, and compares each card with the
 * row of the same index. The registries are process-wide and survive from one test to the next, so
 * config_init has to tolerate repeated calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "brax.h"
#include "unit_card.h"

namespace {

// Walks the table until a row with a null name, so the count excludes the terminator. The loop has
// no other bound: without that closing row it would read past the end of the table.
int unit_rows() {
    int n = 0;
    while (UNIT_DEFS[n].name) ++n;
    return n;
}

}  // namespace

TEST(ConfigTables, SizesAndTerminators) {
    // A fatal assert, because row 29 is read next as the terminator and that index means something
    // only if 29 real rows precede it.
    ASSERT_EQ(unit_rows(), 29);
    // Valid rows are 0 to 28. The terminator must be empty in its other fields too, not just in
    // its name.
    const UnitDef& ut = UNIT_DEFS[29];
    EXPECT_EQ(ut.type, UT_NONE);
    EXPECT_EQ(ut.faction, FACTION_NONE);
    EXPECT_EQ(ut.cost, 0);
    EXPECT_EQ(ut.hp, 0.0f);
    EXPECT_EQ(ut.desc, nullptr);

    // Rows 0 to 7 need a name because a null one marks the end; a gap in the middle would cut the
    // table short for a loop that stops at it.
    for (int i = 0; i < 8; ++i) ASSERT_NE(BLD_DEFS[i].name, nullptr) << i;
    EXPECT_EQ(BLD_DEFS[8].name, nullptr);
    EXPECT_EQ(BLD_DEFS[8].type, BT_NONE);
    EXPECT_EQ(BLD_DEFS[8].desc, nullptr);

    EXPECT_EQ(mission_count(), 13);
    for (int i = 0; i < 13; ++i) {
        // A mission's id equals its row number, which lets an id serve directly as an index.
        EXPECT_EQ(MISSIONS[i].id, i);
        EXPECT_NE(MISSIONS[i].name, nullptr);
        EXPECT_NE(MISSIONS[i].desc, nullptr);
    }
    // The terminator's id is -1 and not 0, since 0 is the id of the first mission.
    EXPECT_EQ(MISSIONS[13].id, -1);
    EXPECT_EQ(MISSIONS[13].name, nullptr);
    EXPECT_EQ(MISSIONS[13].desc, nullptr);
    EXPECT_EQ(MISSIONS[13].seed, 0u);
}

TEST(ConfigTables, UnitRowsSample) {
    // Expected values for selected units. The first member is the index into UNIT_DEFS, so
    // inserting or moving a unit row means renumbering here.
    struct Row {
        int row;
        const char* name;
        UnitType type;
        Faction faction;
        int cost;
        float hp, attack, defense, speed, range, sight;
        int cargo, build_time, ability;
    } rows[] = {
        {0, "Rifleman", UT_INFANTRY, FACTION_TARNITE, 50, 400, 40, 5, 62, 96, 220, 0, 2, 0},
        {3, "Hammer", UT_ARTILLERY, FACTION_TARNITE, 450, 700, 160, 15, 60, 264, 330, 0, 14, 1},
        {4, "Scavenger", UT_HARVESTER, FACTION_TARNITE, 300, 900, 0, 10, 72, 0, 200, 1000, 8, 0},
        {5, "Medic", UT_MEDIC, FACTION_TARNITE, 250, 600, 0, 10, 90, 120, 220, 0, 7, 2},
        {12, "Ravager", UT_TANK, FACTION_GORVAK, 500, 1500, 140, 45, 76, 126, 280, 0, 12, 1},
        {16, "Cackler", UT_MUTANT, FACTION_GORVAK, 60, 360, 38, 5, 70, 92, 220, 0, 3, 0},
        {18, "Warlord", UT_RAVAGER, FACTION_GORVAK, 800, 2700, 210, 75, 68, 134, 300, 0, 18, 0},
        {24, "CL Mortar", UT_ARTILLERY, FACTION_COGLINE, 450, 720, 155, 16, 58, 262, 330, 0, 14, 1},
        {28, "CL Rocket", UT_ROCKET, FACTION_COGLINE, 350, 650, 125, 10, 64, 220, 300, 0, 10, 0},
    };
    for (const Row& r : rows) {
        const UnitDef& d = UNIT_DEFS[r.row];
        // Puts the unit's name into each failure below, which would otherwise show just the field
        // and the two values.
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.faction, r.faction);
        EXPECT_EQ(d.cost, r.cost);
        // Exact float comparison works here because the expected stats are whole numbers small
        // enough for a float to hold without rounding.
        EXPECT_EQ(d.hp, r.hp);
        EXPECT_EQ(d.attack, r.attack);
        EXPECT_EQ(d.defense, r.defense);
        EXPECT_EQ(d.speed, r.speed);
        EXPECT_EQ(d.range, r.range);
        EXPECT_EQ(d.sight, r.sight);
        EXPECT_EQ(d.cargo, r.cargo);
        EXPECT_EQ(d.build_time, r.build_time);
        EXPECT_EQ(d.ability, r.ability);
    }
    EXPECT_STREQ(UNIT_DEFS[12].desc, "Hulking armored brute of the mutant horde. [Siege] boosts range.");
    EXPECT_STREQ(UNIT_DEFS[28].desc, "Shoulder-mounted rocket drone with long reach.");
}

TEST(ConfigTables, UnitRowInvariants) {
    // Counts units by the numeric faction value. The two range asserts inside the loop keep that
    // index within the array.
    int per_faction[5] = {};
    std::set<std::string> names;
    for (int i = 0; i < 29; ++i) {
        const UnitDef& d = UNIT_DEFS[i];
        SCOPED_TRACE(d.name);
        // These two are fatal because the next statement indexes with the value; a mere
        // expectation would let a bad faction write outside per_faction.
        ASSERT_GE(d.faction, FACTION_TARNITE);
        ASSERT_LE(d.faction, FACTION_COGLINE);
        per_faction[d.faction]++;
        // insert reports false for a name already in the set, so names must be unique across the
        // whole table and not just within one faction.
        EXPECT_TRUE(names.insert(d.name).second) << "duplicate name";
        // Must come before strlen, which has undefined behaviour on a null pointer.
        ASSERT_NE(d.desc, nullptr);
        EXPECT_GT(strlen(d.desc), 0u);
        // Only tanks and artillery siege, only medics heal, only harvesters carry.
        int want_ability = (d.type == UT_TANK || d.type == UT_ARTILLERY) ? 1 : d.type == UT_MEDIC ? 2 : 0;
        // The ability follows from the type alone: the Ravager is a UT_TANK and wants 1, while the
        // Warlord is a UT_RAVAGER and wants 0.
        EXPECT_EQ(d.ability, want_ability);
        EXPECT_EQ(d.cargo, d.type == UT_HARVESTER ? 1000 : 0);
        // Comparing two booleans checks both directions: a medic with an attack value fails, and
        // so does a combat unit with none.
        EXPECT_EQ(d.attack == 0.0f, d.type == UT_HARVESTER || d.type == UT_MEDIC);
    }
    // The three counts add up to the 29 rows: 10 + 11 + 8.
    EXPECT_EQ(per_faction[FACTION_TARNITE], 10);
    EXPECT_EQ(per_faction[FACTION_GORVAK], 11);
    EXPECT_EQ(per_faction[FACTION_COGLINE], 8);
}

TEST(ConfigTables, BuildingRows) {
    // Rows stand in table order and are matched by position, so this list and BLD_DEFS must change
    // together.
    struct Row {
        const char* name;
        BuildingType type;
        int cost, build_time;
        float hp;
        int w, h, power, pop, produces_count, is_turret;
        float atk, range;
        int is_lab;
    } rows[] = {
        {"Command Centre", BT_BASE, 0, 0, 5000, 2, 2, 0, 12, 0, 0, 0, 0, 0},
        {"War Factory", BT_WARFACTORY, 400, 12, 2500, 2, 2, 0, 8, 8, 0, 0, 0, 0},
        {"Refinery", BT_REFINERY, 300, 10, 2000, 2, 2, 0, 6, 1, 0, 0, 0, 0},
        {"Power Plant", BT_POWER, 200, 8, 1500, 1, 1, 100, 4, 0, 0, 0, 0, 0},
        {"Research Lab", BT_LAB, 400, 12, 1500, 2, 2, 0, 0, 0, 0, 0, 0, 1},
        {"Repair Depot", BT_REPAIR, 300, 10, 1500, 2, 2, 0, 4, 0, 0, 0, 0, 0},
        {"Turret", BT_TURRET, 250, 6, 1800, 1, 1, 0, 3, 0, 1, 60, 200, 0},
        {"Wall", BT_WALL, 25, 2, 800, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (int i = 0; i < 8; ++i) {
        const Row& r = rows[i];
        const BldDef& d = BLD_DEFS[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.cost, r.cost);
        EXPECT_EQ(d.build_time, r.build_time);
        EXPECT_EQ(d.hp, r.hp);
        EXPECT_EQ(d.w, r.w);
        EXPECT_EQ(d.h, r.h);
        EXPECT_EQ(d.provides_power, r.power);
        EXPECT_EQ(d.pop_provided, r.pop);
        EXPECT_EQ(d.produces_count, r.produces_count);
        EXPECT_EQ(d.is_turret, r.is_turret);
        EXPECT_EQ(d.atk, r.atk);
        EXPECT_EQ(d.range, r.range);
        EXPECT_EQ(d.is_lab, r.is_lab);
        // The first produces_count entries are real and the rest up to UT_COUNT must be UT_NONE.
        // For the War Factory the check starts at entry 8, for the Command Centre at entry 0.
        for (int k = d.produces_count; k < UT_COUNT; ++k) EXPECT_EQ(d.produces[k], UT_NONE) << k;
    }
    // Compared entry by entry, so the order of the factory's list matters as well as its contents.
    const UnitType factory[] = {UT_BUGGY, UT_TANK, UT_ARTILLERY, UT_JEEP, UT_RAVAGER, UT_FLAMER, UT_ROCKET, UT_MEDIC};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(BLD_DEFS[1].produces[k], factory[k]);
    EXPECT_EQ(BLD_DEFS[2].produces[0], UT_HARVESTER);
    EXPECT_STREQ(BLD_DEFS[4].desc, "Researches damage, armour, speed, reload and build upgrades.");
}

TEST(ConfigTables, MissionRows) {
    // scrap_goal is non-zero just for the gathering missions and survive_time just for the
    // survival ones. Seeds need not be unique: First Strike and Broken Alliance share 1337 but
    // differ in map style.
    struct Row {
        const char* name;
        int objective, enemy, diff, scrap_goal;
        float survive_time;
        int style;
        uint32_t seed;
    } rows[] = {
        {"First Strike", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL, 0, 0, MAP_STYLE_STANDARD, 1337},
        {"Hold the Line", OBJ_SURVIVE, FACTION_GORVAK, DIFF_NORMAL, 0, 480, MAP_STYLE_OVERGROWN, 24601},
        {"Scrap Rush", OBJ_GATHER, FACTION_GORVAK, DIFF_NORMAL, 6000, 0, MAP_STYLE_LAKES, 9001},
        {"Hardened Nest", OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD, 0, 0, MAP_STYLE_FORTIFIED, 31337},
        {"Rogue Machines", OBJ_DESTROY, FACTION_COGLINE, DIFF_NORMAL, 0, 0, MAP_STYLE_LAKES, 667},
        {"Doublefang", OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD, 0, 0, MAP_STYLE_OVERGROWN, 555},
        {"Scorched Earth", OBJ_GATHER, FACTION_COGLINE, DIFF_HARD, 9000, 0, MAP_STYLE_STANDARD, 808},
        {"Last Stand", OBJ_SURVIVE, FACTION_GORVAK, DIFF_HARD, 0, 720, MAP_STYLE_FORTIFIED, 404},
        {"Deep Recon", OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL, 0, 0, MAP_STYLE_OVERGROWN, 2718},
        {"Machine Purge", OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD, 0, 0, MAP_STYLE_LAKES, 90210},
        {"Broken Alliance", OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD, 0, 0, MAP_STYLE_FORTIFIED, 1337},
        {"Final Approach", OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD, 0, 0, MAP_STYLE_FORTIFIED, 4242},
        {"Dreadmoor", OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD, 0, 0, MAP_STYLE_STANDARD, 1},
    };
    for (int i = 0; i < 13; ++i) {
        const Row& r = rows[i];
        const MissionDef& m = MISSIONS[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(m.name, r.name);
        EXPECT_EQ(m.objective, r.objective);
        EXPECT_EQ(m.enemy, r.enemy);
        EXPECT_EQ(m.diff, r.diff);
        EXPECT_EQ(m.scrap_goal, r.scrap_goal);
        EXPECT_EQ(m.survive_time, r.survive_time);
        EXPECT_EQ(m.style, r.style);
        EXPECT_EQ(m.seed, r.seed);
    }
    EXPECT_STREQ(MISSIONS[5].desc,
                 "The Gorvak and Cogline are at each other's throats. Pick your moment, then smash the tarnite of their war.");
}

// A lookup first tries the type within the asked faction, as with a Gorvak tank giving Ravager.
// Where that faction has no such unit, a jeep still resolves to Pathfinder, but a Tarnite mutant
// becomes Rifleman although the Gorvak have Cackler. Another faction's row is therefore not simply
// borrowed, and unknown types end at Rifleman too.
TEST(ConfigLookup, UnitDefFallbacks) {
    struct Case {
        UnitType t;
        Faction f;
        const char* want;
    } cases[] = {
        {UT_TANK, FACTION_GORVAK, "Ravager"},
        {UT_RAVAGER, FACTION_GORVAK, "Warlord"},
        {UT_HARVESTER, FACTION_COGLINE, "CL Hauler"},
        {UT_INFANTRY, FACTION_COGLINE, "CL Drone"},
        {UT_JEEP, FACTION_GORVAK, "Pathfinder"},
        {UT_JEEP, FACTION_COGLINE, "Pathfinder"},
        {UT_RAVAGER, FACTION_COGLINE, "Mammoth"},
        {UT_MUTANT, FACTION_TARNITE, "Rifleman"},
        {UT_BEAST, FACTION_COGLINE, "Rifleman"},
        {UT_NONE, FACTION_GORVAK, "Rifleman"},
        {UT_NONE, FACTION_NONE, "Rifleman"},
        {UT_COUNT, FACTION_TARNITE, "Rifleman"},
        {static_cast<UnitType>(-4), FACTION_GORVAK, "Rifleman"},
        {UT_TANK, FACTION_NONE, "Battle Tank"},
        {UT_TANK, FACTION_NEUTRAL, "Battle Tank"},
        {UT_MUTANT, FACTION_GORVAK, "Cackler"},
        {UT_BEAST, FACTION_GORVAK, "Loper"},
    };
    for (const Case& c : cases) {
        const UnitDef* d = unit_def(c.t, c.f);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, c.want) << c.t << "/" << c.f;
        EXPECT_STREQ(unit_name(c.t, c.f), c.want);
        // The result must point into the table itself and before the terminator in row 29, whose
        // name is null.
        EXPECT_GE(d, &UNIT_DEFS[0]);
        EXPECT_LT(d, &UNIT_DEFS[29]);
    }
    // Comparing addresses shows that the last resort is row 0 and not some other row with the same
    // name.
    EXPECT_EQ(unit_def(UT_MUTANT, FACTION_TARNITE), &UNIT_DEFS[0]);
}

TEST(ConfigLookup, BldDefFallbacks) {
    // Each building type from BT_BASE up to but excluding BT_COUNT must find a row of its own
    // type. One that fell back to the Command Centre would fail for any type but BT_BASE.
    for (int t = BT_BASE; t < BT_COUNT; ++t) EXPECT_EQ(bld_def(static_cast<BuildingType>(t))->type, t);
    // BT_BASE belongs to row 0 by right; the others are out of range and must land there as well.
    // The extreme values would go far outside the table if used as an index unchecked.
    const int to_base[] = {BT_NONE, BT_BASE, BT_COUNT, -1, 1000, INT32_MIN};
    for (int t : to_base) EXPECT_EQ(bld_def(static_cast<BuildingType>(t)), &BLD_DEFS[0]) << t;
    EXPECT_STREQ(bld_def(BT_LAB)->name, "Research Lab");
    EXPECT_STREQ(bld_def(BT_TURRET)->name, "Turret");
    EXPECT_STREQ(bld_def(BT_NONE)->name, "Command Centre");
}

TEST(ConfigLookup, MissionGetFallbacks) {
    for (int id = 1; id <= 12; ++id) EXPECT_EQ(mission_get(id)->id, id);
    // Id 0 is the first mission itself. Id 13 is the terminator's row, which must not be handed
    // out because its name is null.
    const int to_first[] = {0, 13, -1, 1000, INT32_MIN, INT32_MAX};
    for (int id : to_first) EXPECT_STREQ(mission_get(id)->name, "First Strike") << id;
    EXPECT_STREQ(mission_get(12)->name, "Dreadmoor");
}

TEST(ConfigLookup, FactionsAndResearch) {
    EXPECT_STREQ(faction_name(FACTION_TARNITE), "Tarnites");
    EXPECT_STREQ(faction_name(FACTION_GORVAK), "Gorvak");
    EXPECT_STREQ(faction_name(FACTION_COGLINE), "Cogline");
    EXPECT_STREQ(faction_name(FACTION_NEUTRAL), "Neutral");
    // No faction and values outside the enum share the neutral name, so callers get a printable
    // string in these cases.
    EXPECT_STREQ(faction_name(FACTION_NONE), "Neutral");
    EXPECT_STREQ(faction_name(static_cast<Faction>(-2)), "Neutral");

    struct Col {
        // Held as a plain int so that 9, which is no faction, can be cast and tested. Values
        // without a playable side get the same grey, 140 in each channel.
        int f;
        uint8_t r, g, b;
    } cols[] = {{1, 55, 235, 55}, {2, 255, 40, 255}, {3, 240, 55, 240}, {0, 140, 140, 140}, {4, 140, 140, 140}, {9, 140, 140, 140}};
    for (const Col& c : cols) {
        SDL_Color got = faction_color(static_cast<Faction>(c.f));
        // Reading the struct as raw bytes checks the order in memory, red, green, blue, alpha, and
        // not just the named members.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&got);
        EXPECT_EQ(bytes[0], c.r) << c.f;
        EXPECT_EQ(bytes[1], c.g) << c.f;
        EXPECT_EQ(bytes[2], c.b) << c.f;
        EXPECT_EQ(bytes[3], 255) << c.f;
    }

    // Only the Tarnites and Gorvak are paired with each other. The Cogline have no fixed opponent
    // here, so callers must be ready for FACTION_NONE.
    EXPECT_EQ(enemy_of(FACTION_TARNITE), FACTION_GORVAK);
    EXPECT_EQ(enemy_of(FACTION_GORVAK), FACTION_TARNITE);
    EXPECT_EQ(enemy_of(FACTION_COGLINE), FACTION_NONE);
    EXPECT_EQ(enemy_of(FACTION_NEUTRAL), FACTION_NONE);
    EXPECT_EQ(enemy_of(FACTION_NONE), FACTION_NONE);

    // Listed in enum order and indexed up to RES_COUNT; a new research kind needs a name here or
    // the loop runs off the array.
    const char* names[] = {"Munitions", "Plating", "Drivetrain", "Autoloaders", "Logistics"};
    for (int k = 0; k < RES_COUNT; ++k) EXPECT_STREQ(research_name(static_cast<ResearchKind>(k)), names[k]);
    EXPECT_STREQ(research_name(RES_COUNT), "?");
    EXPECT_STREQ(research_name(static_cast<ResearchKind>(-1)), "?");

    for (int k = 0; k < RES_COUNT; ++k) {
        // The cost rises by 250 per level already reached and is the same for each kind: level 2
        // costs 250 * (2 + 1) = 750.
        EXPECT_EQ(research_cost(static_cast<ResearchKind>(k), 0), 250);
        EXPECT_EQ(research_cost(static_cast<ResearchKind>(k), 1), 500);
        EXPECT_EQ(research_cost(static_cast<ResearchKind>(k), 2), 750);
    }
}

// The second config_init must keep the same registries and counts. If it filled them again there
// would be 58 unit cards and 16 building cards.
TEST(ConfigInit, BuildsCardRegistriesOnce) {
    config_init();
    UnitRegistry* units = unit_card_registry();
    UnitRegistry* blds = bld_card_registry();
    ASSERT_NE(units, nullptr);
    ASSERT_NE(blds, nullptr);
    EXPECT_EQ(units, g_unit_cards);
    EXPECT_EQ(blds, g_bld_cards);
    // Fatal, because the loops below index the cards up to these counts.
    ASSERT_EQ(units->unit_count, 29u);
    ASSERT_EQ(blds->unit_count, 8u);

    config_init();
    EXPECT_EQ(unit_card_registry(), units);
    EXPECT_EQ(bld_card_registry(), blds);
    EXPECT_EQ(units->unit_count, 29u);
    EXPECT_EQ(blds->unit_count, 8u);

    for (size_t i = 0; i < 29; ++i) {
        const UnitDef& d = UNIT_DEFS[i];
        const UnitCard* c = units->units[i];
        SCOPED_TRACE(d.name);
        EXPECT_STREQ(c->name, d.name);
        EXPECT_STREQ(c->faction, faction_name(d.faction));
        EXPECT_EQ(c->cost, static_cast<uint32_t>(d.cost));
        // The float stats become unsigned integers by dropping any fraction; 400.0f gives 400. A
        // new stat with a fraction would lose it on the card.
        EXPECT_EQ(c->hp, static_cast<uint32_t>(d.hp));
        EXPECT_EQ(c->max_hp, c->hp);
        EXPECT_EQ(c->attack, static_cast<uint32_t>(d.attack));
        EXPECT_EQ(c->defense, static_cast<uint32_t>(d.defense));
        EXPECT_EQ(c->speed, static_cast<uint32_t>(d.speed));
        EXPECT_EQ(c->range, static_cast<uint32_t>(d.range));
        EXPECT_STREQ(c->description, d.desc);
        EXPECT_STREQ(c->image_path, "assets/units/proc");
        // Type 1 is reserved for UT_INFANTRY and 3 for harvesters, and the rest get 2. A foot unit
        // such as the Cackler is UT_MUTANT and so counts as 2.
        EXPECT_EQ(c->unit_type, d.type == UT_INFANTRY ? 1 : d.type == UT_HARVESTER ? 3 : 2);
    }
    EXPECT_EQ(units->units[0]->unit_type, 1);  // Rifleman
    EXPECT_EQ(units->units[4]->unit_type, 3);  // Scavenger
    EXPECT_EQ(units->units[2]->unit_type, 2);  // Battle Tank

    const UnitCard* cc = blds->units[0];
    EXPECT_STREQ(cc->name, "Command Centre");
    EXPECT_STREQ(cc->faction, "Building");
    EXPECT_EQ(cc->hp, 5000u);
    EXPECT_EQ(cc->attack, 0u);
    EXPECT_STREQ(cc->image_path, "assets/buildings/proc");
    // Building cards reuse the unit fields with other meanings: speed carries the build time, and
    // range stays 0 although the turret's own row has 200.
    const UnitCard* turret = blds->units[6];
    EXPECT_STREQ(turret->name, "Turret");
    EXPECT_EQ(turret->cost, 250u);
    EXPECT_EQ(turret->hp, 1800u);
    EXPECT_EQ(turret->attack, 60u);
    EXPECT_EQ(turret->defense, 0u);
    EXPECT_EQ(turret->speed, 6u);  // build time
    EXPECT_EQ(turret->range, 0u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(blds->units[i]->name, BLD_DEFS[i].name);
        // Harvester cards use 3 as well, so this number alone does not tell a building from a
        // harvester; the faction text "Building" does.
        EXPECT_EQ(blds->units[i]->unit_type, 3);
        EXPECT_STREQ(blds->units[i]->description, BLD_DEFS[i].desc);
    }
}

TEST(ConfigInit, FactionQueriesOnBuiltRegistries) {
    config_init();
    // Starts at a value no query here returns, so a call that leaves the count unwritten is
    // caught.
    size_t n = 99;
    UnitCard** gorvak = get_units_by_faction(unit_card_registry(), "Gorvak", &n);
    ASSERT_EQ(n, 11u);
    ASSERT_NE(gorvak, nullptr);
    // Matches come back in registry order, and the Gorvak units fill rows 10 to 20 of the unit
    // table.
    for (size_t i = 0; i < n; ++i) EXPECT_STREQ(gorvak[i]->name, UNIT_DEFS[10 + i].name);
    // The caller owns the returned array but not the cards in it, which still belong to the
    // registry.
    free(gorvak);

    UnitCard** all = get_units_by_faction(bld_card_registry(), "Building", &n);
    ASSERT_EQ(n, 8u);
    // Equal pointers show that the query hands out the registry's own cards and not copies.
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(all[i], bld_card_registry()->units[i]);
    free(all);
}

TEST(ConfigLookup, PowerUseOfEveryBuildingKind) {
    // The type is an int so that 99 can be passed. Unknown kinds draw 5, the same as a wall.
    struct Case {
        int type;
        int supply, demand;
    } cases[] = {{BT_BASE, 0, 20},  {BT_WARFACTORY, 0, 40}, {BT_REFINERY, 0, 40}, {BT_POWER, 100, 0},
                 {BT_TURRET, 0, 15}, {BT_WALL, 0, 5},        {BT_REPAIR, 0, 30},   {BT_LAB, 0, 30},
                 {BT_NONE, 0, 5},    {99, 0, 5}};
    for (const Case& c : cases) {
        // Starting from 1 and 2 tells adding from overwriting: a Command Centre must leave supply
        // at 1 and raise demand to 22.
        int supply = 1, demand = 2;  // adds to what is there
        bld_power_use((BuildingType)c.type, &supply, &demand);
        EXPECT_EQ(supply, 1 + c.supply) << "type " << c.type;
        EXPECT_EQ(demand, 2 + c.demand) << "type " << c.type;
    }
}
