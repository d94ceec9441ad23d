// Computer opponent: a fixed list of rules run as one turn on a difficulty clock.
#include "brax.h"

namespace {

// Army kinds the War Factory is asked for, drawn uniformly.
const UnitType ARMY_CHOICES[7] = {
    UT_BUGGY, UT_TANK, UT_ARTILLERY, UT_JEEP, UT_RAVAGER, UT_FLAMER, UT_ROCKET,
};

// Fixed seed so that the same command line always plays the same match.
constexpr uint64_t ARMY_SEED = 0x41524D59u;

// One stream serves both factions, so when g_auto is set the enemy's turn draws before the human's
// and each draw shifts what the other gets.
RNG g_army_rng;
int g_army_seeded = 0;

RNG* army_rng() {
    if (!g_army_seeded) {
        rng_seed(&g_army_rng, ARMY_SEED);
        g_army_seeded = 1;
    }
    return &g_army_rng;
}

// Time between turns, and also the amount each turn adds to the wave clock in ai_run_faction.
float turn_interval(int diff) {
    if (diff == DIFF_HARD) return 4.0f;
    if (diff == DIFF_NORMAL) return 6.0f;
    return 9.0f;
}

int army_cap(int diff) {
    if (diff == DIFF_HARD) return 40;
    if (diff == DIFF_NORMAL) return 28;
    return 18;
}

// Per-faction arrays have four slots; only the three playable factions act.
bool playable(int f) { return f >= FACTION_TARNITE && f <= FACTION_COGLINE; }

// Gives the lowest index into g->buildings, or -1 when there is none; a building still under
// construction does not count.
int first_finished(Game* g, Faction f, BuildingType t) {
    for (int i = 0; i < g->bld_count; i++) {
        const Building* b = &g->buildings[i];
        if (b->faction == f && b->type == t && !b->dead && b->build >= 1.0f) return i;
    }
    return -1;
}

// Scrap is taken only once bld_spawn returns an index. The balance is not checked here, so callers
// test it first.
void try_place(Game* g, Faction f, BuildingType t, int tx, int ty) {
    if (!bld_can_place(g, t, tx, ty)) return;
    if (bld_spawn(g, t, f, tx, ty) >= 0) {
        const BldDef* d = bld_def(t);
        if (d) g->scrap[f] -= d->cost;
    }
}

}  // namespace

void ai_command(Faction, int) {}

void ai_update(Game* g, float dt) {
    g->ai_timer -= dt;
    if (g->ai_timer > 0.0f) return;
    // Set afresh, not added to, so time past zero is dropped and one call runs at most one turn
    // per faction.
    g->ai_timer = turn_interval(g->diff);
    ai_run_faction(g, g->enemy);
    if (g_auto) ai_run_faction(g, g->human);
}

void ai_run_faction(Game* g, Faction f) {
    if (!playable(f)) return;
    if (g->bld_count <= 0) return;

    int base = first_finished(g, f, BT_BASE);
    int factory = first_finished(g, f, BT_WARFACTORY);
    int refinery = first_finished(g, f, BT_REFINERY);
    // Without a finished base the turn ends here, and the wave clock below stands still too.
    if (base < 0) return;
    const int ctx = g->buildings[base].tx;
    const int cty = g->buildings[base].ty;

    if (g->time < 60.0f && g->scrap[f] >= 601) try_place(g, f, BT_TURRET, ctx + 3, cty - 2);

    // A lab still being built is not found either, so the request repeats on the same tile and
    // bld_can_place decides.
    if (first_finished(g, f, BT_LAB) < 0 && g->scrap[f] >= 401)
        try_place(g, f, BT_LAB, ctx - 3, cty + 2);

    if (g->research_labs[f] >= 1 && g->research_topic[f] < 0) {
        int best = -1;
        // Picks the lowest level under 3, ties going to the smaller index: levels 3, 1, 1 give k =
        // 1.
        for (int k = 0; k < RES_COUNT; k++) {
            int lvl = g->research[f][k];
            if (lvl >= 3) continue;
            if (best < 0 || lvl < g->research[f][best]) best = k;
        }
        if (best >= 0) bld_research(g, f, (ResearchKind)best);
    }

    if (refinery >= 0) {
        int harvesters = 0;
        for (int i = 0; i < g->unit_count; i++) {
            const Unit* u = &g->units[i];
            if (u->faction == f && !u->dead && u->type == UT_HARVESTER) harvesters++;
        }
        if (harvesters <= 3 && g->scrap[f] >= 300) bld_queue_unit(g, refinery, UT_HARVESTER);
    }

    if (factory >= 0) {
        int army = 0;
        for (int i = 0; i < g->unit_count; i++) {
            const Unit* u = &g->units[i];
            if (u->faction == f && !u->dead && u->type != UT_HARVESTER) army++;
        }
        if (army < army_cap(g->diff)) {
            // The bounds must match the seven entries of ARMY_CHOICES. A faction at its cap draws
            // nothing, which leaves the stream untouched.
            int k = rng_range(army_rng(), 0, 6);
            bld_queue_unit(g, factory, ARMY_CHOICES[k]);
        }
    }

    // Counted in whole turns: from zero, steps of 4, 6 or 9 first pass 35 at 36, after 9, 6 or 4
    // turns.
    g->ai_wave[f] += turn_interval(g->diff);
    if (g->ai_wave[f] >= 35.0f) {
        g->ai_wave[f] = 0.0f;
        Faction t = (f == g->human) ? g->enemy : g->human;
        if (!playable(t)) return;
        float wx = 0.0f, wy = 0.0f;
        // The target is the opponent's spawn tile, wherever its buildings stand now.
        map_tile_to_world(g->map.spawn_x[t], g->map.spawn_y[t], &wx, &wy);
        int list[MAX_UNITS];
        int n = 0;
        // The MAX_UNITS bound keeps n within list.
        for (int i = 0; i < g->unit_count && i < MAX_UNITS; i++) {
            const Unit* u = &g->units[i];
            if (u->faction != f || u->dead || u->type == UT_HARVESTER) continue;
            list[n++] = i;
        }
        unit_issue_move_each(g, list, n, wx, wy, 1);
        if (n >= 1) {
            engine_log("%s warband (%d) advances on the %s!", faction_name(f), n, faction_name(t));
            if (f == g->human) game_log(g, "Warband (%d units) sent to attack!", n);
        }
    }
}
