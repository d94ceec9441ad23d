// Fixed game vocabulary: unit, building and mission tables and their lookups.
#include <cstdint>

#include "brax.h"
#include "unit_card.h"

// Holds the constant unit, building and mission tables and turns a type, faction or mission number
// into a row. The row lookups fall back to a default row and do not return null, which lets
// callers read a field straight from the result. config_init also copies the unit and building
// rows into two card registries; these pointers are null until it has run and can stay null if a
// registry could not be created. Row order matters for buildings and missions, which are found by
// index, while units are found by search.
UnitRegistry* g_unit_cards = nullptr;
// Created and filled apart from the unit registry, so one can exist without the other.
UnitRegistry* g_bld_cards = nullptr;

// clang-format off
const UnitDef UNIT_DEFS[] = {
    {"Rifleman", UT_INFANTRY, FACTION_TARNITE, 50, 400.0f, 40.0f, 5.0f, 62.0f, 96.0f, 220.0f, 0, 2, 0,
     "Booted foot soldier with a rapid rifle."},
    {"Scout Car", UT_BUGGY, FACTION_TARNITE, 200, 600.0f, 55.0f, 10.0f, 132.0f, 112.0f, 260.0f, 0, 6, 0,
     "Fast lightly-armoured recon buggy with twin MG."},
    {"Battle Tank", UT_TANK, FACTION_TARNITE, 500, 1400.0f, 130.0f, 40.0f, 82.0f, 132.0f, 280.0f, 0, 12, 1,
     "Heavily armoured main battle tank. [Siege] boosts range."},
    {"Hammer", UT_ARTILLERY, FACTION_TARNITE, 450, 700.0f, 160.0f, 15.0f, 60.0f, 264.0f, 330.0f, 0, 14, 1,
     "Long-range self-propelled artillery. [Siege] extends reach."},
    {"Scavenger", UT_HARVESTER, FACTION_TARNITE, 300, 900.0f, 0.0f, 10.0f, 72.0f, 0.0f, 200.0f, 1000, 8, 0,
     "Armoured truck that hauls scrap to the refinery."},
    {"Medic", UT_MEDIC, FACTION_TARNITE, 250, 600.0f, 0.0f, 10.0f, 90.0f, 120.0f, 220.0f, 0, 7, 2,
     "Field medic that pulses repairs to nearby allies."},
    {"Pathfinder", UT_JEEP, FACTION_TARNITE, 150, 500.0f, 45.0f, 8.0f, 150.0f, 100.0f, 240.0f, 0, 5, 0,
     "Fast scout jeep with a roof-mounted machine gun."},
    {"Mammoth", UT_RAVAGER, FACTION_TARNITE, 800, 2600.0f, 200.0f, 70.0f, 70.0f, 140.0f, 300.0f, 0, 18, 0,
     "Super-heavy siege tank that levels anything."},
    {"Flamer", UT_FLAMER, FACTION_TARNITE, 250, 700.0f, 90.0f, 12.0f, 70.0f, 52.0f, 200.0f, 0, 7, 0,
     "Flame trooper that clears clustered enemies."},
    {"Rocketeer", UT_ROCKET, FACTION_TARNITE, 350, 650.0f, 120.0f, 10.0f, 64.0f, 220.0f, 300.0f, 0, 10, 0,
     "Mobile rocket launcher with punishing range."},
    {"Berserker", UT_INFANTRY, FACTION_GORVAK, 40, 320.0f, 40.0f, 4.0f, 62.0f, 96.0f, 220.0f, 0, 2, 0,
     "Barefoot mutant warrior loosing mutated arrows."},
    {"Razorbeast", UT_BUGGY, FACTION_GORVAK, 200, 650.0f, 60.0f, 12.0f, 142.0f, 104.0f, 260.0f, 0, 6, 0,
     "Mutated quadruped that charges and tears."},
    {"Ravager", UT_TANK, FACTION_GORVAK, 500, 1500.0f, 140.0f, 45.0f, 76.0f, 126.0f, 280.0f, 0, 12, 1,
     "Hulking armored brute of the mutant horde. [Siege] boosts range."},
    {"Spitter", UT_ARTILLERY, FACTION_GORVAK, 450, 720.0f, 150.0f, 14.0f, 56.0f, 258.0f, 330.0f, 0, 14, 1,
     "Acid-spitting mutant with lobbing attack. [Siege] extends reach."},
    {"Gnawer", UT_HARVESTER, FACTION_GORVAK, 300, 900.0f, 0.0f, 10.0f, 72.0f, 0.0f, 200.0f, 1000, 8, 0,
     "Swarm-beast that drags scrap back to the hive."},
    {"Mendbeast", UT_MEDIC, FACTION_GORVAK, 250, 600.0f, 0.0f, 10.0f, 88.0f, 118.0f, 220.0f, 0, 7, 2,
     "Regenerating mutant that heals the brood around it."},
    {"Cackler", UT_MUTANT, FACTION_GORVAK, 60, 360.0f, 38.0f, 5.0f, 70.0f, 92.0f, 220.0f, 0, 3, 0,
     "Skittering mutant with a crude slug-thrower."},
    {"Loper", UT_BEAST, FACTION_GORVAK, 180, 620.0f, 58.0f, 10.0f, 150.0f, 100.0f, 240.0f, 0, 5, 0,
     "Loping pack-hunter beast that strikes fast."},
    {"Warlord", UT_RAVAGER, FACTION_GORVAK, 800, 2700.0f, 210.0f, 75.0f, 68.0f, 134.0f, 300.0f, 0, 18, 0,
     "Mountain-sized mutant warlord of the horde."},
    {"Pyro", UT_FLAMER, FACTION_GORVAK, 250, 700.0f, 90.0f, 12.0f, 70.0f, 52.0f, 200.0f, 0, 7, 0,
     "Mutant with a gout of war-fire for close work."},
    {"Spore", UT_ROCKET, FACTION_GORVAK, 350, 650.0f, 120.0f, 10.0f, 64.0f, 220.0f, 300.0f, 0, 10, 0,
     "Fungal spore-launcher with punishing range."},
    {"CL Drone", UT_INFANTRY, FACTION_COGLINE, 50, 380.0f, 42.0f, 6.0f, 64.0f, 98.0f, 220.0f, 0, 2, 0,
     "Autonomous combat drone with a pulse repeater."},
    {"CL Crawler", UT_BUGGY, FACTION_COGLINE, 200, 620.0f, 58.0f, 12.0f, 140.0f, 108.0f, 260.0f, 0, 6, 0,
     "Treaded recon crawler with twin autocannons."},
    {"CL Crusher", UT_TANK, FACTION_COGLINE, 500, 1500.0f, 135.0f, 45.0f, 80.0f, 130.0f, 280.0f, 0, 12, 1,
     "Heavy war-robot crush-tank. [Siege] boosts range."},
    {"CL Mortar", UT_ARTILLERY, FACTION_COGLINE, 450, 720.0f, 155.0f, 16.0f, 58.0f, 262.0f, 330.0f, 0, 14, 1,
     "Self-levelling robotic mortar platform. [Siege] extends reach."},
    {"CL Hauler", UT_HARVESTER, FACTION_COGLINE, 300, 900.0f, 0.0f, 10.0f, 72.0f, 0.0f, 200.0f, 1000, 8, 0,
     "Salvage automaton that hauls scrap to the foundry."},
    {"CL Mender", UT_MEDIC, FACTION_COGLINE, 250, 600.0f, 0.0f, 10.0f, 90.0f, 120.0f, 220.0f, 0, 7, 2,
     "Repair automaton that welds wounded machines."},
    {"CL Scorch", UT_FLAMER, FACTION_COGLINE, 250, 700.0f, 95.0f, 12.0f, 70.0f, 52.0f, 200.0f, 0, 7, 0,
     "Incendiary war-bot that melts infantry."},
    {"CL Rocket", UT_ROCKET, FACTION_COGLINE, 350, 650.0f, 125.0f, 10.0f, 64.0f, 220.0f, 300.0f, 0, 10, 0,
     "Shoulder-mounted rocket drone with long reach."},
    {nullptr, UT_NONE, FACTION_NONE, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, nullptr},
};

// Rows are reached through BLD_ROW_OF_TYPE, so moving one means changing that array as well. The
// number after a produces list has to match its length, 8 for the War Factory, because
// bld_queue_unit reads that many entries.
const BldDef BLD_DEFS[] = {
    {"Command Centre", BT_BASE, 0, 0, 5000.0f, 2, 2, 0, 12,
     {}, 0, 0, 0.0f, 0.0f, 0,
     "Faction headquarters. Trains infantry, provides pop."},
    {"War Factory", BT_WARFACTORY, 400, 12, 2500.0f, 2, 2, 0, 8,
     {UT_BUGGY, UT_TANK, UT_ARTILLERY, UT_JEEP, UT_RAVAGER, UT_FLAMER, UT_ROCKET, UT_MEDIC}, 8, 0, 0.0f, 0.0f, 0,
     "Builds ground war machines."},
    {"Refinery", BT_REFINERY, 300, 10, 2000.0f, 2, 2, 0, 6,
     {UT_HARVESTER}, 1, 0, 0.0f, 0.0f, 0,
     "Processes scrap delivered by harvesters."},
    {"Power Plant", BT_POWER, 200, 8, 1500.0f, 1, 1, 100, 4,
     {}, 0, 0, 0.0f, 0.0f, 0,
     "Generates power for the war effort."},
    {"Research Lab", BT_LAB, 400, 12, 1500.0f, 2, 2, 0, 0,
     {}, 0, 0, 0.0f, 0.0f, 1,
     "Researches damage, armour, speed, reload and build upgrades."},
    {"Repair Depot", BT_REPAIR, 300, 10, 1500.0f, 2, 2, 0, 4,
     {}, 0, 0, 0.0f, 0.0f, 0,
     "Slowly repairs damaged units in range."},
    {"Turret", BT_TURRET, 250, 6, 1800.0f, 1, 1, 0, 3,
     {}, 0, 1, 60.0f, 200.0f, 0,
     "Automated defensive gun emplacement."},
    {"Wall", BT_WALL, 25, 2, 800.0f, 1, 1, 0, 0,
     {}, 0, 0, 0.0f, 0.0f, 0,
     "Cheap blast wall to channel the enemy."},
    {nullptr, BT_NONE, 0, 0, 0.0f, 0, 0, 0, 0, {}, 0, 0, 0.0f, 0.0f, 0, nullptr},
};

// The id must equal the row index: mission_get indexes by id, and the match stores the id to find
// its row again. The scrap goal counts only for OBJ_GATHER and the time only for OBJ_SURVIVE,
// where 480 is eight minutes and 720 is twelve.
const MissionDef MISSIONS[] = {
    {0, "First Strike",
     "The mutant Gorvak have crawled from the irradiated wasteland. Crush their hive and secure the scrap fields before they dig in.",
     OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL, 0, 0.0f, MAP_STYLE_STANDARD, 1337u},
    {1, "Hold the Line",
     "Survive the relentless Gorvak assault for eight minutes while your own war machine gears up in the rear.",
     OBJ_SURVIVE, FACTION_GORVAK, DIFF_NORMAL, 0, 480.0f, MAP_STYLE_OVERGROWN, 24601u},
    {2, "Scrap Rush",
     "Out-produce the Gorvak: stockpile 6000 scrap before their warbands overrun your refinery line.",
     OBJ_GATHER, FACTION_GORVAK, DIFF_NORMAL, 6000, 0.0f, MAP_STYLE_LAKES, 9001u},
    {3, "Hardened Nest",
     "A fortified Gorvak brood holds the far wastes behind walls of rubble. Tear the nest down on Hard difficulty.",
     OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD, 0, 0.0f, MAP_STYLE_FORTIFIED, 31337u},
    {4, "Rogue Machines",
     "The Cogline war machines have awakened and turned on everyone. Crush the rogue robots before they scrape the wastes bare.",
     OBJ_DESTROY, FACTION_COGLINE, DIFF_NORMAL, 0, 0.0f, MAP_STYLE_LAKES, 667u},
    {5, "Doublefang",
     "The Gorvak and Cogline are at each other's throats. Pick your moment, then smash the tarnite of their war.",
     OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD, 0, 0.0f, MAP_STYLE_OVERGROWN, 555u},
    {6, "Scorched Earth",
     "A scorched plateau offers no cover. Gather 9000 scrap in the open while two enemy factions hunt you.",
     OBJ_GATHER, FACTION_COGLINE, DIFF_HARD, 9000, 0.0f, MAP_STYLE_STANDARD, 808u},
    {7, "Last Stand",
     "Your perimeter is the only thing left. Hold for twelve minutes against a three-way onslaught.",
     OBJ_SURVIVE, FACTION_GORVAK, DIFF_HARD, 0, 720.0f, MAP_STYLE_FORTIFIED, 404u},
    {8, "Deep Recon",
     "Push into the mutant swamps and destroy the Gorvak command links. The terrain hides ambushes at every turn.",
     OBJ_DESTROY, FACTION_GORVAK, DIFF_NORMAL, 0, 0.0f, MAP_STYLE_OVERGROWN, 2718u},
    {9, "Machine Purge",
     "Cogline has massed a legion of scrap-hungry tanks. Wipe the assembly grounds from the map.",
     OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD, 0, 0.0f, MAP_STYLE_LAKES, 90210u},
    {10, "Broken Alliance",
     "The Gorvak courted the machines and lost. Now both want you dead. End the pact by force.",
     OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD, 0, 0.0f, MAP_STYLE_FORTIFIED, 1337u},
    {11, "Final Approach",
     "The enemy heartland lies ahead, bristling with turrets and walls. Break through and destroy their core.",
     OBJ_DESTROY, FACTION_GORVAK, DIFF_HARD, 0, 0.0f, MAP_STYLE_FORTIFIED, 4242u},
    {12, "Dreadmoor",
     "All-out war. Every faction fields its finest. Be the last army standing on the poisoned earth.",
     OBJ_DESTROY, FACTION_COGLINE, DIFF_HARD, 0, 0.0f, MAP_STYLE_STANDARD, 1u},
    {-1, nullptr, nullptr, 0, 0, 0, 0, 0.0f, 0, 0u},
};
// clang-format on

static constexpr int UNIT_DEF_ROWS = 29;
// Counts the rows without the closing null row. A new row has to be added to this number, or
// config_init makes no card for it.
static constexpr int BLD_DEF_ROWS = 8;
// Also excludes the closing row, whose null name and text would otherwise reach the log and the
// menu.
static constexpr int MISSION_ROWS = 13;

// BLD_DEFS is not in BuildingType order; row of each type, Command Centre for the rest.
static const int BLD_ROW_OF_TYPE[BT_COUNT] = {0, 0, 1, 2, 3, 6, 7, 5, 4};

// Looks for the exact type and faction first, then for the Tarnite row of that type, then settles
// for the Rifleman. Cogline has no UT_RAVAGER row, so it gets the Mammoth at cost 800; a Cogline
// UT_MUTANT ends at the Rifleman because Tarnite has none either.
const UnitDef* unit_def(UnitType t, Faction f) {
    for (int i = 0; i < UNIT_DEF_ROWS; ++i) {
        if (UNIT_DEFS[i].type == t && UNIT_DEFS[i].faction == f) return &UNIT_DEFS[i];
    }
    // A second pass rather than a test inside the first, since the Tarnite rows come first in the
    // table and would win over an exact match further down.
    for (int i = 0; i < UNIT_DEF_ROWS; ++i) {
        if (UNIT_DEFS[i].type == t && UNIT_DEFS[i].faction == FACTION_TARNITE) return &UNIT_DEFS[i];
    }
    return &UNIT_DEFS[0];
}

const char* unit_name(UnitType t, Faction f) { return unit_def(t, f)->name; }

// A value outside the enum gives the Command Centre, so the result can be used unchecked. Type
// value 5, for example, maps to row 6, the Turret.
const BldDef* bld_def(BuildingType t) {
    if (t < 0 || t >= BT_COUNT) return &BLD_DEFS[0];
    return &BLD_DEFS[BLD_ROW_OF_TYPE[t]];
}

// Valid ids run from 0 to this number minus one.
int mission_count() { return MISSION_ROWS; }

// Ids 1 to 12 pick their own row; 0, negative ids and ids from 13 up all give the first mission.
const MissionDef* mission_get(int id) {
    if (id >= 1 && id < MISSION_ROWS) return &MISSIONS[id];
    return &MISSIONS[0];
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed.
// config_init puts the same words on the unit cards.
const char* faction_name(Faction f) {
    switch (f) {
        case FACTION_TARNITE: return "Tarnites";
        case FACTION_GORVAK: return "Gorvak";
        case FACTION_COGLINE: return "Cogline";
        default: return "Neutral";
    }
}

SDL_Color faction_color(Faction f) {
    switch (f) {
        case FACTION_TARNITE: return SDL_Color{55, 235, 55, 255};
        case FACTION_GORVAK: return SDL_Color{255, 40, 255, 255};
        case FACTION_COGLINE: return SDL_Color{240, 55, 240, 255};
        default: return SDL_Color{140, 140, 140, 255};
    }
}

// Pairs only Tarnite and Gorvak. Cogline gets FACTION_NONE, so a caller must be ready for that;
// match set-up uses engine_match_enemy instead, which gives a playable side.
Faction enemy_of(Faction f) {
    if (f == FACTION_TARNITE) return FACTION_GORVAK;
    if (f == FACTION_GORVAK) return FACTION_TARNITE;
    return FACTION_NONE;
}

// The names stand in ResearchKind order, so a new kind needs its name at the same position. An
// out-of-range kind gives a question mark, not null.
const char* research_name(ResearchKind k) {
    static const char* const NAMES[RES_COUNT] = {"Munitions", "Plating", "Drivetrain", "Autoloaders", "Logistics"};
    if (k < 0 || k >= RES_COUNT) return "?";
    return NAMES[k];
}

// level is the level already held: 0 costs 250, 1 costs 500 and 2 costs 750. The price is the same
// for all kinds.
int research_cost(ResearchKind k, int level) {
    (void)k;
    // Unsigned so an absurd level wraps instead of overflowing.
    return static_cast<int>(250u * static_cast<uint32_t>(level) + 250u);
}

// A nonzero result from add_unit means the registry did not take the card, so it is freed here;
// after a zero the card is left to the registry. A null card is skipped.
static void add_or_drop(UnitRegistry* reg, UnitCard* card) {
    if (card && add_unit(reg, card) != 0) free_unit_card(card);
}

// Does nothing once the unit registry exists, so calling it again is harmless. If that registry
// could not be created, a later call tries again.
void config_init() {
    if (g_unit_cards) return;
    // A building registry left from an earlier attempt is already filled.
    bool fill_bld = g_bld_cards == nullptr;
    // fill_bld has to be read before the registries are created; afterwards a new building
    // registry could not be told from one that was filled earlier.
    g_unit_cards = create_registry();
    if (fill_bld) g_bld_cards = create_registry();

    if (g_unit_cards) {
        for (int i = 0; i < UNIT_DEF_ROWS; ++i) {
            const UnitDef& d = UNIT_DEFS[i];
            // Infantry rows get 1, harvesters 3 and everything else 2, which includes the medics
            // and the UT_MUTANT and UT_BEAST rows.
            uint8_t kind = d.type == UT_INFANTRY ? 1 : d.type == UT_HARVESTER ? 3 : 2;
            // The casts drop fractions and need values that are zero or more, since converting a
            // negative float to an unsigned type is undefined. The rows above keep to that.
            add_or_drop(g_unit_cards,
                        create_unit_card(d.name, faction_name(d.faction), static_cast<uint32_t>(d.cost),
                                         static_cast<uint32_t>(d.hp), static_cast<uint32_t>(d.attack),
                                         static_cast<uint32_t>(d.defense), static_cast<uint32_t>(d.speed),
                                         static_cast<uint32_t>(d.range), d.desc, "assets/units/proc", kind));
        }
    }
    if (fill_bld && g_bld_cards) {
        for (int i = 0; i < BLD_DEF_ROWS; ++i) {
            const BldDef& d = BLD_DEFS[i];
            // Only turrets carry an attack onto their card: 60 for the Turret, 0 for the other
            // rows.
            uint32_t atk = d.is_turret ? static_cast<uint32_t>(d.atk) : 0;
            // Uses the same argument order as the unit cards, with build time in the place of
            // speed. Defence and range are passed as 0, so the Turret's range of 200 does not
            // appear on its card.
            add_or_drop(g_bld_cards,
                        create_unit_card(d.name, "Building", static_cast<uint32_t>(d.cost),
                                         static_cast<uint32_t>(d.hp), atk, 0, static_cast<uint32_t>(d.build_time),
                                         0, d.desc, "assets/buildings/proc", 3));
        }
    }
}

// Returns the shared registry itself, null before config_init has succeeded, so the result needs a
// test.
UnitRegistry* unit_card_registry() { return g_unit_cards; }
UnitRegistry* bld_card_registry() { return g_bld_cards; }

// Adds to the caller's totals and does not reset them, so they must start at zero and both
// pointers must be valid. The four buildings of a start position come out even: demand 20 + 40 +
// 40 = 100 against a supply of 100.
void bld_power_use(BuildingType t, int* supply, int* demand) {
    switch (t) {
        // This figure is written here and not read from BLD_DEFS.
        case BT_POWER: *supply += 100; break;
        case BT_BASE: *demand += 20; break;
        case BT_WARFACTORY:
        case BT_REFINERY: *demand += 40; break;
        case BT_TURRET: *demand += 15; break;
        case BT_REPAIR:
        case BT_LAB: *demand += 30; break;
        // Walls end up here, and so does a type value the switch does not know.
        default: *demand += 5; break;
    }
}
