// Keyboard and mouse input: menu keys, match keys, control groups, mouse selection,
// building placement, minimap jumps, orders and camera scrolling.
#include "brax.h"

#include <cstdint>
#include <cstring>

// Held keys by scancode; the camera reads the scroll keys from here.
static int g_keys[512];

// Codes outside the table read as not held, so a caller can pass a scancode without checking it
// first.
static int key_held(int scancode) {
    return scancode >= 0 && scancode < 512 && g_keys[scancode];
}

// Both key events come through here with the raw scancode from SDL. A code outside 0 to 511 is
// dropped, which keeps the write inside the table.
static void set_key(int scancode, int down) {
    if (scancode >= 0 && scancode < 512) g_keys[scancode] = down;
}

static void start_mission(Game* g, int m) {
    // The unlocked field is a count, so with 3 unlocked only missions 0, 1 and 2 start. A locked
    // or negative choice is ignored without a sound.
    if (m < 0 || m >= g->unlocked) return;
    engine_setup_match(g, m);
    audio_sfx(SFX_CONFIRM);
}

static void menu_key(Game* g, SDL_Keycode sym, bool repeat) {
    const int count = mission_count();
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        start_mission(g, g->menu_sel);
    } else if (sym >= SDLK_0 && sym <= SDLK_9) {
        // The digit is the mission number itself, so 0 starts the first mission. This differs from
        // the match, where the digits begin at 1 and name control groups.
        start_mission(g, (int)(sym - SDLK_0));
    } else if (sym == SDLK_f) {
        if (repeat) return;  // one faction step per press, however long F is held
        // The cycle runs Tarnite, Gorvak, Cogline and back to Tarnite. A side that is none of
        // these also becomes Tarnite.
        g->human = g->human == FACTION_TARNITE  ? FACTION_GORVAK
                   : g->human == FACTION_GORVAK ? FACTION_COGLINE
                                                : FACTION_TARNITE;
        audio_sfx(SFX_SELECT);
    } else if (sym == SDLK_DOWN) {
        if (count < 1) return;
        // Past the last row the selection wraps to row 0, and Up wraps the other way. It may rest
        // on a locked mission, because start_mission does the refusing.
        g->menu_sel = g->menu_sel + 1 >= count ? 0 : g->menu_sel + 1;
        audio_sfx(SFX_MENU_MOVE);
    } else if (sym == SDLK_UP) {
        if (count < 1) return;
        g->menu_sel = g->menu_sel - 1 < 0 ? count - 1 : g->menu_sel - 1;
        audio_sfx(SFX_MENU_MOVE);
    }
}

// Brings a stored count into 0 to MAX_SELECTION before it is used as a loop bound or a copy
// length. Loops over the selection rely on this to stay inside the array.
static int clamp_count(int n) {
    return n < 0 ? 0 : n > MAX_SELECTION ? MAX_SELECTION : n;
}

// Overwrites group n with a copy of the current selection entries. Storing while nothing is
// selected empties the group. The entries are not checked here; group_recall sorts out the dead
// ones.
static void group_store(Game* g, int n) {
    const int c = clamp_count(g->sel_count);
    memcpy(g->groups[n], g->selection, (size_t)c * sizeof(g->selection[0]));
    g->group_count[n] = c;
    audio_sfx(SFX_SELECT);
}

static void group_recall(Game* g, int n) {
    // Leaves before the selection is cleared, so pressing the key of an empty group keeps what is
    // selected now.
    if (g->group_count[n] < 1) return;
    unit_clear_selection(g);
    const int c = clamp_count(g->group_count[n]);
    for (int i = 0; i < c; i++) {
        const int entry = g->groups[n][i];
        // An entry names either a unit or a building. The unit lookup is tried first, and the
        // building counts only when that gives null.
        Unit* u = sel_unit(g, entry);
        Building* b = sel_bld(g, entry);
        const bool live = u ? !u->dead : b && !b->dead;
        // Dead or vanished members are skipped but stay in the stored group. If none is left, the
        // selection ends up empty and no sound plays.
        if (!live) continue;
        // The selection has room for 256 ids; a group never holds more.
        if (g->sel_count < 0) g->sel_count = 0;
        if (g->sel_count >= MAX_SELECTION) break;
        // The list entry and the selected flag are set together. Code such as train reads only the
        // flag, while orders walk the list, so the two must agree.
        g->selection[g->sel_count++] = entry;
        if (u)
            u->selected = 1;
        else
            b->selected = 1;
    }
    if (g->sel_count > 0) audio_sfx(SFX_SELECT);
}

static void match_key(Game* g, SDL_Keycode sym, Uint16 mod, bool repeat) {
    if (sym == SDLK_a) {
        if (g->state == GAME_PLAYING) {
            unit_select_all(g, g->human);
            audio_sfx(SFX_SELECT);
        }
        return;
    }
    // Digits act on groups only while playing. Key 1 maps to group index 0 and key 9 to index 8; 0
    // has no group.
    if (sym >= SDLK_1 && sym <= SDLK_9 && g->state == GAME_PLAYING) {
        const int n = (int)(sym - SDLK_1);
        // Ctrl as it was when the key went down: it may be up again by the time the event is handled.
        if (mod & (KMOD_LCTRL | KMOD_RCTRL))
            group_store(g, n);
        else
            group_recall(g, n);
        return;
    }
    // Escape leaves placement mode and costs nothing, since scrap is taken only when try_place
    // succeeds.
    if (sym == SDLK_ESCAPE) {
        g->placing = 0;
    } else if (sym == SDLK_F5) {
        save_game_report(g, "savegame.brax");
    } else if (sym == SDLK_SPACE) {
        if (repeat) return;  // a held Space pauses once
        // Only the playing and paused states swap. A match that is won or lost stays as it is.
        if (g->state == GAME_PAUSED)
            g->state = GAME_PLAYING;
        else if (g->state == GAME_PLAYING)
            g->state = GAME_PAUSED;
    }
}

// The scancode as it came, read without trusting it to be a known enumerator.
static int scancode_of(const SDL_KeyboardEvent* k) {
    int sc = 0;
    // The memcpy below copies sizeof(sc) bytes, so both sizes must be equal or it would read the
    // wrong number of bytes.
    static_assert(sizeof(sc) == sizeof(k->keysym.scancode), "scancode is an int");
    memcpy(&sc, &k->keysym.scancode, sizeof sc);
    return sc;
}

static void key_down(Game* g, const SDL_KeyboardEvent* k) {
    // Recorded before the state is looked at, so keys pressed in the menu are tracked too. One
    // still held when a match starts scrolls the camera at once.
    set_key(scancode_of(k), 1);
    const SDL_Keycode sym = k->keysym.sym;
    const bool repeat = k->repeat != 0;
    if (g->state == GAME_MENU) {
        menu_key(g, sym, repeat);
        return;
    }
    // M returns to the menu only once the match is decided; during play it falls through to
    // match_key, which has no use for it.
    if ((g->state == GAME_WON || g->state == GAME_LOST) && sym == SDLK_m) {
        g->state = GAME_MENU;
        return;
    }
    match_key(g, sym, k->keysym.mod, repeat);
}

// ---------------------------------------------------------------- mouse

// Per-faction arrays have four entries; only a playable side may index them.
static bool playable_side(int f) { return f >= FACTION_TARNITE && f <= FACTION_COGLINE; }

// Limits the stored count to the array size, so the loops over units stay in bounds whatever the
// count holds. Slots below it may still hold dead units, which callers must skip.
static int units_in_use(const Game* g) {
    return g->unit_count < 0 ? 0 : g->unit_count > MAX_UNITS ? MAX_UNITS : g->unit_count;
}

static int buildings_in_use(const Game* g) {
    return g->bld_count < 0 ? 0 : g->bld_count > MAX_BUILDINGS ? MAX_BUILDINGS : g->bld_count;
}

// The camera position is the world point at the window's top left corner and the scale is one to
// one, so the conversion is an addition. Either output may be null, and the result is always 1.
int input_screen_to_world(Game* g, int sx, int sy, float* wx, float* wy) {
    if (wx) *wx = g->cam.x + (float)sx;
    if (wy) *wy = g->cam.y + (float)sy;
    return 1;
}

// Edges included; wide integers so that a damaged record cannot overflow.
static bool bld_holds(const Building* b, float wx, float wy) {
    // Tiles are 32 world pixels wide. A building at tx 2 with w 3 covers x from 64 to 160, both
    // ends included, so neighbours share the points on their common edge.
    const float x0 = (float)((int64_t)b->tx * 32), y0 = (float)((int64_t)b->ty * 32);
    const float x1 = (float)(((int64_t)b->tx + b->w) * 32), y1 = (float)(((int64_t)b->ty + b->h) * 32);
    return wx >= x0 && wx <= x1 && wy >= y0 && wy <= y1;
}

// Returns the array index, not the id, of the first live building at the point, or -1. It takes
// any faction, so callers check the owner themselves.
int pick_building(Game* g, float wx, float wy) {
    const int n = buildings_in_use(g);
    for (int i = 0; i < n; i++) {
        const Building* b = &g->buildings[i];
        if (!b->dead && bld_holds(b, wx, wy)) return i;
    }
    return -1;
}

// Nearest live unit of any faction within 18 pixels; of equal distances the lowest index.
static int pick_unit(Game* g, float px, float py) {
    int best = -1;
    // This is 18 squared, which saves a square root. The comparison is strict, so a unit exactly
    // 18 pixels away is missed.
    float best_d = 324.0f;
    const int n = units_in_use(g);
    for (int i = 0; i < n; i++) {
        const Unit* u = &g->units[i];
        if (u->dead) continue;
        const float dx = u->x - px, dy = u->y - py;
        const float d = dx * dx + dy * dy;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// ---------------------------------------------------------------- orders and panel buttons

// The selected unit an entry names, when it is one of the player's own.
static Unit* own_selected(Game* g, int i) {
    // The index must lie below the clamped selection count. Entries for buildings and units of
    // other sides give null, which callers skip.
    Unit* u = sel_unit(g, g->selection[i]);
    return u && u->faction == g->human ? u : nullptr;
}

// Turns a unit pointer back into the index that the order functions take. The pointer must point
// into g->units.
static int unit_index(const Game* g, const Unit* u) { return (int)(u - g->units); }

// Gives the selected own units an order based on what lies at the world point. An enemy building
// comes first, then an enemy unit, then scrap for harvesters, and otherwise a move. Targets are
// passed on as ids, the ordered units as array indices.
void issue_orders(Game* g, float wx, float wy) {
    int enemy = -1;
    // This is 22 squared, a slightly wider reach than the 18 pixels of pick_unit. Units of every
    // side but the player's are candidates.
    float best_d = 484.0f;
    const int n = units_in_use(g);
    for (int i = 0; i < n; i++) {
        const Unit* u = &g->units[i];
        if (u->dead || u->faction == g->human) continue;
        const float dx = u->x - wx, dy = u->y - wy;
        const float d = dx * dx + dy * dy;
        if (d < best_d) {
            best_d = d;
            enemy = i;
        }
    }
    int target_bld = -1;
    const int bi = pick_building(g, wx, wy);
    if (bi >= 0 && g->buildings[bi].faction != g->human) target_bld = g->buildings[bi].id;
    const int target_unit = enemy >= 0 ? g->units[enemy].id : -1;

    const int ns = clamp_count(g->sel_count);
    int list[MAX_SELECTION];
    int count = 0, ordered = 0;
    for (int i = 0; i < ns; i++) {
        Unit* u = own_selected(g, i);
        if (!u) continue;
        ordered++;
        const int idx = unit_index(g, u);
        // A building under the pointer wins even if an enemy unit is close by. With either target,
        // harvesters attack as well.
        if (target_bld >= 0) {
            unit_issue_attack_bld(g, idx, target_bld);
        } else if (target_unit >= 0) {
            unit_issue_attack_unit(g, idx, target_unit);
        } else if (u->type == UT_HARVESTER) {
            int tx = 0, ty = 0;
            map_world_to_tile(wx, wy, &tx, &ty);
            const Tile* t = map_tile(&g->map, tx, ty);
            // A null tile counts as no scrap, so the harvester is then sent on a plain move.
            if (t && t->terrain == T_SCRAP)
                unit_issue_gather(g, idx, wx, wy);
            else
                unit_issue_move(g, idx, wx, wy, 0);
        } else {
            // Cannot overflow: each pass adds at most one entry, and there are at most
            // MAX_SELECTION passes.
            list[count++] = idx;
        }
    }
    // The fighting units go together, attack-moving so they engage on the way.
    if (count > 0) unit_issue_move_group(g, list, count, 1, wx, wy);
    // Silent when the selection holds only buildings, as no unit then received an order.
    if (ordered > 0) audio_sfx(SFX_ORDER);
}

static void unit_command(Game* g, int cmd) {
    // The spawn arrays are indexed by the enemy side, so it is checked first. Without a playable
    // enemy the attack command does nothing, while the other commands still work.
    const bool has_target = playable_side(g->enemy);
    float px = 0.0f, py = 0.0f;
    if (has_target) map_tile_to_world(g->map.spawn_x[g->enemy], g->map.spawn_y[g->enemy], &px, &py);
    const int ns = clamp_count(g->sel_count);
    int list[MAX_SELECTION];
    int count = 0;
    for (int i = 0; i < ns; i++) {
        Unit* u = own_selected(g, i);
        if (!u) continue;
        const int idx = unit_index(g, u);
        const bool harvester = u->type == UT_HARVESTER;
        switch (cmd) {
        case CMD_STOP:
            unit_issue_stop(g, idx);
            break;
        case CMD_ATTACK:
            // Only collected here; the group order after the loop sends them together towards the
            // enemy's spawn point. Harvesters are left out.
            if (!harvester) list[count++] = idx;
            break;
        case CMD_GATHER:
            if (harvester) unit_issue_gather_nearest(g, idx);
            break;
        case CMD_RETURN:
            if (harvester) unit_issue_return(g, idx);
            break;
        case CMD_HOLD:
            unit_issue_hold(g, idx);
            break;
        default:
            break;
        }
    }
    if (cmd == CMD_ATTACK && count > 0 && has_target) unit_issue_move_group(g, list, count, 1, px, py);
}

static void use_ability(Game* g, int ability) {
    const int ns = clamp_count(g->sel_count);
    for (int i = 0; i < ns; i++) {
        Unit* u = own_selected(g, i);
        // In a mixed selection only the units that have this ability use it; the rest carry on
        // undisturbed.
        if (u && u->ability == ability) unit_ability_use(g, unit_index(g, u));
    }
}

// One unit of the kind at each selected own producer of it, each paid on its own.
static void train(Game* g, int type) {
    const int nb = buildings_in_use(g);
    for (int i = 0; i < nb; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead || !b->selected || b->faction != g->human) continue;
        const BldDef* d = bld_def(b->type);
        // The stored count is held to 0 to UT_COUNT so that the loop over the produces list stays
        // bounded.
        const int np = d->produces_count < 0 ? 0 : d->produces_count > UT_COUNT ? UT_COUNT : d->produces_count;
        for (int k = 0; k < np; k++)
            if (d->produces[k] == type) bld_queue_unit(g, i, (UnitType)type);
    }
}

// The first button of the current layout whose rectangle holds the window point (edges included).
static bool hud_button_at(Game* g, int sx, int sy, HudButton* out) {
    HudButton buttons[HUD_MAX_BUTTONS];
    int n = 0;
    // The layout is built anew for each lookup, so the hit test follows the current game state and
    // not an earlier frame.
    hud_layout(g, buttons, &n);
    if (n > HUD_MAX_BUTTONS) n = HUD_MAX_BUTTONS;
    for (int i = 0; i < n; i++) {
        const HudButton& b = buttons[i];
        if (sx >= b.x && sx <= b.x + b.w && sy >= b.y && sy <= b.y + b.h) {
            *out = b;
            return true;
        }
    }
    return false;
}

// Carries out the button at the window point. The meaning of its id depends on its kind: a
// building type, a research kind, a command, an ability or, in the default case, a unit type. A
// point without a button does nothing.
void handle_hud_click(Game* g, int sx, int sy) {
    HudButton button;
    if (!hud_button_at(g, sx, sy, &button)) return;
    const HudButton* hit = &button;
    if (!hit->enabled) {
        audio_sfx(SFX_REFUSED);
        return;
    }
    switch (hit->kind) {
    case HUD_BUILD:
        // Only enters placement mode. The price is checked and charged later, at the click that
        // places the building.
        g->place_type = (BuildingType)hit->id;
        g->placing = 1;
        audio_sfx(SFX_SELECT);
        break;
    case HUD_RESEARCH:
        bld_research(g, g->human, (ResearchKind)hit->id);
        break;
    case HUD_COMMAND:
        unit_command(g, hit->id);
        audio_sfx(SFX_ORDER);
        break;
    case HUD_ABILITY:
        use_ability(g, hit->id);
        audio_sfx(SFX_SELECT);
        break;
    default:
        train(g, hit->id);
        break;
    }
}

static void try_place(Game* g, int x, int y) {
    int tx = 0, ty = 0;
    map_world_to_tile(g->cam.x + (float)x, g->cam.y + (float)y, &tx, &ty);
    const BldDef* d = bld_def(g->place_type);
    // The side is tested first because it indexes the scrap array. After a refusal for lack of
    // scrap, placement mode stays on.
    if (!playable_side(g->human) || g->scrap[g->human] < d->cost) {
        audio_sfx(SFX_REFUSED);
        return;
    }
    // A result of 0 or more means the building stands, and with 500 scrap and a cost of 300 the
    // player keeps 200. Any negative result other than -1 leaves placement mode on, so another
    // spot can be tried.
    const int r = bld_spawn(g, g->place_type, g->human, tx, ty);
    if (r >= 0) {
        g->scrap[g->human] -= d->cost;  // the spawn itself charges nothing
        audio_sfx(SFX_CONFIRM);
        g->placing = 0;
    } else if (r == -1) {
        g->placing = 0;  // the building table is full
    } else {
        audio_sfx(SFX_REFUSED);
    }
}

static void left_down(Game* g, int x, int y) {
    HudButton button;
    // Every drawn button takes its clicks, in placement mode too and in rows
    // stacked above the panel's top edge.
    if (hud_button_at(g, x, y, &button)) {
        handle_hud_click(g, x, y);
    } else if (g->placing) {
        try_place(g, x, y);
    } else if (y > 580) {
        // No button lies here, as the first test already failed, so this call changes nothing. The
        // branch keeps a click on the panel background from starting a selection drag.
        handle_hud_click(g, x, y);
    } else if (x >= 1069 && x <= 1271 && y >= 35 && y <= 237) {
        // Centre the view on the map point under the pointer; the next camera step clamps it.
        g->cam.x = (float)(x - 1070) / 200.0f * 4096.0f - 640.0f;
        g->cam.y = (float)(y - 36) / 200.0f * 4096.0f - 360.0f;
    } else {
        // Nothing is selected yet. left_up decides from the distance moved whether this was a
        // click or a rectangle.
        g->dragging = 1;
        g->drag_x0 = g->drag_x1 = x;
        g->drag_y0 = g->drag_y1 = y;
    }
}

static void right_down(Game* g, int x, int y) {
    // While placing, the right button only cancels; the same click gives no order.
    if (g->placing) {
        g->placing = 0;
    } else if (g->sel_count >= 1) {
        issue_orders(g, g->cam.x + (float)x, g->cam.y + (float)y);
    }
}

static void click_select(Game* g, int x, int y, int shift) {
    float px = 0.0f, py = 0.0f;
    input_screen_to_world(g, x, y, &px, &py);
    const int ui = pick_unit(g, px, py);
    // pick_unit returns the nearest unit of any side. If that is not the player's, the click goes
    // on to the building test.
    if (ui >= 0 && g->units[ui].faction == g->human) {
        unit_select_single(g, ui, shift);
        audio_sfx(SFX_SELECT);
        return;
    }
    const int bi = pick_building(g, px, py);
    if (bi >= 0 && g->buildings[bi].faction == g->human) {
        if (!shift) unit_clear_selection(g);
        g->sel_count = clamp_count(g->sel_count);
        // With a full selection the building is neither flagged nor listed, which keeps the flag
        // and the list in step.
        if (g->sel_count < MAX_SELECTION) {
            Building* b = &g->buildings[bi];
            b->selected = 1;
            g->selection[g->sel_count++] = sel_bld_entry(b->id);
        }
        audio_sfx(SFX_SELECT);
        return;
    }
    // Reached on empty ground or on something that is not the player's. Shift keeps the selection
    // so that a missed click does not lose it.
    if (!shift) unit_clear_selection(g);
}

static void left_up(Game* g, int x, int y) {
    // A press on a button, the panel or the minimap starts no drag, so its release must not touch
    // the selection.
    if (!g->dragging) return;
    g->dragging = 0;
    const int shift = key_held(SDL_SCANCODE_LSHIFT);
    const int64_t dx = (int64_t)x - g->drag_x0, dy = (int64_t)y - g->drag_y0;
    // Up to 5 pixels on both axes still counts as a click. From (100, 100), a release at (105, 97)
    // is a click and one at (106, 100) a rectangle. The corners are passed unsorted, in window
    // coordinates.
    if (dx > 5 || dx < -5 || dy > 5 || dy < -5) {
        unit_select_in_rect(g, g->drag_x0, g->drag_y0, x, y, shift);
        return;
    }
    click_select(g, x, y, shift);
}

void input_handle(Game* g, SDL_Event* e) {
    if (!g || !e) return;
    switch (e->type) {
    case SDL_KEYDOWN:
        key_down(g, &e->key);
        break;
    case SDL_KEYUP:
        set_key(scancode_of(&e->key), 0);
        break;
    case SDL_MOUSEMOTION:
        // Moves only the far corner of the drag rectangle. left_up does not need it, as it takes
        // the position from the release event.
        if (g->dragging) {
            g->drag_x1 = e->motion.x;
            g->drag_y1 = e->motion.y;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e->button.button == SDL_BUTTON_LEFT)
            left_down(g, e->button.x, e->button.y);
        else if (e->button.button == SDL_BUTTON_RIGHT)
            right_down(g, e->button.x, e->button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e->button.button == SDL_BUTTON_LEFT) left_up(g, e->button.x, e->button.y);
        break;
    default:
        break;
    }
}

void input_camera(Game* g, float dt) {
    // Speed is 600 pixels per second, so a step of 0.05 s moves 30. Key and edge scrolling are
    // added separately, and holding W with the pointer at the top edge moves twice as far.
    // Opposite keys cancel out.
    const float v = 600.0f * dt;
    if (key_held(SDL_SCANCODE_W) || key_held(SDL_SCANCODE_UP)) g->cam.y -= v;
    if (key_held(SDL_SCANCODE_S) || key_held(SDL_SCANCODE_DOWN)) g->cam.y += v;
    if (key_held(SDL_SCANCODE_A) || key_held(SDL_SCANCODE_LEFT)) g->cam.x -= v;
    if (key_held(SDL_SCANCODE_D) || key_held(SDL_SCANCODE_RIGHT)) g->cam.x += v;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (mx <= 7)
        g->cam.x -= v;
    else if (mx >= 1273)
        g->cam.x += v;
    if (my <= 7)
        g->cam.y -= v;
    else if (my >= 641 && my <= 711)
        g->cam.y += v;
    // Clamping comes last so that it also corrects a minimap jump, which left_down stores
    // unclamped. At the right limit 2816 + 1280 reaches the map's 4096. At the bottom limit the
    // map ends 648 pixels down the window.
    if (g->cam.x < 0.0f) g->cam.x = 0.0f;
    if (g->cam.y < 0.0f) g->cam.y = 0.0f;
    if (g->cam.x > 2816.0f) g->cam.x = 2816.0f;
    if (g->cam.y > 3448.0f) g->cam.y = 3448.0f;
}
