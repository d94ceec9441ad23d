// Entry point: command line, progress file and the interactive, headless and
// snapshot run modes.
#include "brax.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const PROGRESS_FILE = "progress.brax";
const char* const SAVE_FILE = "savegame.brax";

// Seconds and speed factors are refused above this. It keeps the headless
// loop finite: its single-precision sum of 1/30 s steps stops growing at
// 2^20 s, and 1e6 s is still below that.
constexpr float VALUE_LIMIT = 1.0e6f;

// The fixed step of the headless and snapshot modes.
const float STEP = 1.0f / 30.0f;

bool value_ok(float v) { return std::isfinite(v) && v >= 0.0f && v <= VALUE_LIMIT; }

// Plain decimal notation with nothing left over: an optional sign, digits with an
// optional point and, unless an integer is asked for, an optional exponent. Leaves
// out what strtod would also take: blanks, hexadecimal, "inf" and "nan".
bool decimal_text(const char* s, bool integer) {
    const char* p = s;
    if (*p == '+' || *p == '-') p++;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) digits++;
    if (!integer && *p == '.')
        for (p++; *p >= '0' && *p <= '9'; p++) digits++;
    if (digits == 0) return false;
    if (!integer && (*p == 'e' || *p == 'E')) {
        p++;
        if (*p == '+' || *p == '-') p++;
        if (!(*p >= '0' && *p <= '9')) return false;
        while (*p >= '0' && *p <= '9') p++;
    }
    return *p == '\0';
}

// A number in decimal notation, refusing what would hang or poison the
// simulation; a speed must also be above 0, as 0 freezes the match.
bool parse_value(const char* what, const char* text, float* out, bool above_zero = false) {
    const float v = decimal_text(text, false) ? (float)strtod(text, nullptr) : NAN;
    if (!value_ok(v) || (above_zero && !(v > 0.0f))) {
        fprintf(stderr, "Invalid %s value '%s': expected a number %s 1000000\n", what, text,
                above_zero ? "above 0, up to" : "from 0 to");
        return false;
    }
    *out = v;
    return true;
}

bool parse_mission(const char* text, int* out) {
    const int last = mission_count() - 1;
    errno = 0;
    const long long v = decimal_text(text, true) ? strtoll(text, nullptr, 10) : -1;
    if (errno != 0 || v < 0 || v > last) {
        fprintf(stderr, "Invalid --mission value '%s': expected a whole number from 0 to %d\n", text, last);
        return false;
    }
    *out = (int)v;
    return true;
}

const char* const USAGE =
    "Usage: rustmire [options]\n"
    "  --mission N         mission 0 to 12 for headless and snapshot runs and for --load (default 0)\n"
    "  --faction NAME      gorvak or cogline; anything else plays the Tarnites\n"
    "  --speed X           game speed multiplier above 0 (default 1)\n"
    "  --headless SECONDS  simulate the mission without a window for SECONDS, then exit\n"
    "  --auto              the computer plays your side too\n"
    "  --load FILE         continue a saved match\n"
    "  --easy, --hard      accepted and ignored: the difficulty comes from the mission\n"
    "  --help, -h          show this text\n"
    "Environment:\n"
    "  BRAX_SHOT           when set, write the snapshot image shot_0001.png and exit\n"
    "  BRAX_SHOT_T         seconds to simulate before the snapshot (default 1)\n"
    "  BRAX_SPEED          speed multiplier, overrides --speed\n";

struct LoadRequest {
    const char* file;
    int mission;
};

struct Options {
    float speed = 1.0f;
    int mission = 0;
    int headless = 0;
    float headless_secs = 0.0f;
    int faction = 0;
    std::vector<LoadRequest> loads;
};

// Reads the arguments. Returns -1 to go on, else the exit status: 0 after
// --help, 1 after a refused value, 2 after an unknown option or a missing value.
int parse_args(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(USAGE, stdout);
            return 0;
        }
        if (strcmp(a, "--easy") == 0 || strcmp(a, "--hard") == 0) continue;
        if (strcmp(a, "--auto") == 0) {
            g_auto = 1;
            continue;
        }
        const bool takes_value = strcmp(a, "--speed") == 0 || strcmp(a, "--mission") == 0 ||
                                 strcmp(a, "--headless") == 0 || strcmp(a, "--faction") == 0 ||
                                 strcmp(a, "--load") == 0;
        if (!takes_value) {
            // Positional arguments are ignored; anything that looks like an option is not.
            if (a[0] != '-' || a[1] == '\0') continue;
            fprintf(stderr, "Unknown option '%s'\n%s", a, USAGE);
            return 2;
        }
        // The next argument is taken as the value unless it is another option.
        if (i + 1 >= argc || strncmp(argv[i + 1], "--", 2) == 0) {
            fprintf(stderr, "Option %s needs a value\n%s", a, USAGE);
            return 2;
        }
        const char* v = argv[++i];
        if (strcmp(a, "--speed") == 0) {
            if (!parse_value("--speed", v, &o->speed, true)) return 1;
        } else if (strcmp(a, "--mission") == 0) {
            if (!parse_mission(v, &o->mission)) return 1;
        } else if (strcmp(a, "--headless") == 0) {
            o->headless = 1;
            if (!parse_value("--headless", v, &o->headless_secs)) return 1;
        } else if (strcmp(a, "--faction") == 0) {
            o->faction = strcmp(v, "gorvak") == 0 ? FACTION_GORVAK : strcmp(v, "cogline") == 0 ? FACTION_COGLINE
                                                                                              : FACTION_TARNITE;
        } else {
            o->loads.push_back({v, o->mission});
        }
    }
    return -1;
}

// Why a progress file that is there could not be read; empty when it was read
// or is missing. A win then leaves that file alone: replacing it would put a
// lower count over one never seen.
std::string g_progress_unread;

// Reads the number of unlocked missions; anything but a number of 1 or more
// keeps 1. Opening does not wait for a writer to a FIFO, and only a regular
// file is read: anything else is a damaged progress file. A missing file is
// the first start and says nothing.
void read_progress(Game* g) {
    struct stat st;
    const int fd = file_open_regular(PROGRESS_FILE, &st);
    if (fd == FILE_NOT_REGULAR) fprintf(stderr, "Ignoring %s: not a regular file\n", PROGRESS_FILE);
    if (fd == -1 && errno != ENOENT) g_progress_unread = strerror(errno);
    char buf[64];
    ssize_t n = -1;
    if (fd >= 0) {
        do n = read(fd, buf, sizeof buf - 1);
        while (n < 0 && errno == EINTR);
        if (n < 0) g_progress_unread = strerror(errno);
        close(fd);
    }
    if (!g_progress_unread.empty())
        fprintf(stderr, "Could not read %s: %s\n", PROGRESS_FILE, g_progress_unread.c_str());
    if (n < 0) return;
    buf[n] = '\0';
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(buf, &end, 10);
    if (end == buf || v < 1) return;
    g->unlocked = v > INT_MAX ? INT_MAX : (int)v;
}

// Rewrites the progress file beside the old one, on disk, and swaps it in once
// whole. On failure *why says why.
bool write_progress(int unlocked, std::string* why) {
    FileReplace out;
    FILE* f = file_replace_open(&out, PROGRESS_FILE);
    if (f && file_replace_close(&out, fprintf(f, "%d\n", unlocked) > 0) == 1) return true;
    *why = out.why;
    return false;
}

// Without a display SDL falls back to its offscreen or dummy driver, where the
// game would run unseen and never end.
bool display_available() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;  // render_init reports it
    const char* d = SDL_GetCurrentVideoDriver();
    const bool real = d && strcmp(d, "offscreen") != 0 && strcmp(d, "dummy") != 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

const char* winner_name(const Game* g) { return g->winner == 0 ? "none" : faction_name((Faction)g->winner); }

int run_headless(Game* g, const Options& o, int loaded) {
    if (!loaded) engine_setup_match(g, o.mission);
    engine_log("Headless simulation for %.0f s (mission %d)", (double)o.headless_secs, o.mission);
    print_stats(g);
    if (o.headless_secs > 0.0f) {
        float elapsed = 0.0f;
        float status = 0.0f;
        for (;;) {
            if (g->state != GAME_PLAYING) break;
            engine_update(g, STEP);
            status += STEP;
            if (status >= 1.0f) {
                print_stats(g);
                status -= 1.0f;
            }
            elapsed += STEP;
            if (!(elapsed < o.headless_secs)) break;
        }
    }
    print_stats(g);
    engine_log("Simulation complete (winner=%s)", winner_name(g));
    engine_shutdown(g);
    free(g);
    return 0;
}

float unit_d2(const Unit* u, float x, float y) {
    const float dx = u->x - x;
    const float dy = u->y - y;
    return dx * dx + dy * dy;
}

struct Burst {
    int dx, dy, count, kind;
    uint8_t r, gr, b;
};

struct ClashStyle {
    float radius2;
    const Burst* bursts;
    int nbursts;
    int burn_big, burn_small;
    int smoke_counts_off[4];
    const Burst* smoke;  // offsets and colours; counts from smoke_counts_off
    const Burst* fire;   // full bursts, kind included
    int nfire;
    bool flashes;
    int unit_shot_cap;
    float shot_min2, shot_max2;
    int shot_mul;
    float shot_span;
    int base_shot_cap;
    float base_max2;
    int base_mul;
    float base_span, base_off;
    bool base_burst;
};

int live_units(const Game* g) { return g->unit_count < 0 ? 0 : g->unit_count < MAX_UNITS ? g->unit_count : MAX_UNITS; }
int live_blds(const Game* g) {
    return g->bld_count < 0 ? 0 : g->bld_count < MAX_BUILDINGS ? g->bld_count : MAX_BUILDINGS;
}

// Extra projectiles and fire around one clash point, so the picture shows the battle in full swing.
void stage_clash(Game* g, float px, float py, const ClashStyle& cs) {
    static const int KINDS[5] = {BULLET_ROUND, BULLET_TRACER, BULLET_SHELL, BULLET_ROCKET, BULLET_SHELL};
    const int nu = live_units(g);
    const int nb = live_blds(g);

    float cx = px, cy = py;
    {
        float sx = 0.0f, sy = 0.0f;
        int n = 0;
        for (int i = 0; i < nu; i++) {
            const Unit* u = &g->units[i];
            if (u->dead || u->faction == g->human || unit_d2(u, px, py) > cs.radius2) continue;
            sx += u->x;
            sy += u->y;
            n++;
        }
        if (n > 0) {
            cx = sx / (float)n;
            cy = sy / (float)n;
        }
    }
    for (int i = 0; i < cs.nbursts; i++) {
        const Burst& b = cs.bursts[i];
        particle_burst(g, cx + (float)b.dx, cy + (float)b.dy, b.count, b.kind, b.r, b.gr, b.b);
    }

    for (int i = 0; i < nb; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead || !(b->build >= 1.0f)) continue;
        float bx, by;
        bld_centre(b, &bx, &by);
        const float dx = bx - px, dy = by - py;
        if (dx * dx + dy * dy > cs.radius2) continue;
        const bool big = b->type == BT_BASE || b->type == BT_TURRET;
        const int n = big ? cs.burn_big : cs.burn_small;
        for (int k = 0; k < 4; k++) {
            const Burst& sm = cs.smoke[k];
            particle_burst(g, bx + (float)sm.dx, by + (float)sm.dy, n - cs.smoke_counts_off[k], PART_SMOKE, sm.r, sm.gr,
                           sm.b);
        }
        if (b->hp < 0.85f * b->max_hp || b->type == BT_TURRET)
            for (int k = 0; k < cs.nfire; k++) {
                const Burst& f = cs.fire[k];
                particle_burst(g, bx + (float)f.dx, by + (float)f.dy, f.count, f.kind, f.r, f.gr, f.b);
            }
    }

    if (cs.flashes) {
        int flashes = 0;
        for (int i = 0; i < nu && flashes < 28; i++) {
            const Unit* u = &g->units[i];
            if (u->dead || unit_d2(u, px, py) > cs.radius2 || (i + flashes) % 3 != 0) continue;
            particle_burst(g, u->x + 6.0f, u->y + -4.0f, 6, PART_SPARK, 255, 230, 120);
            particle_burst(g, u->x + 4.0f, u->y + -2.0f, 4, PART_FIRE, 255, 160, 50);
            flashes++;
        }
    }

    int n = 0;
    for (int i = 0; i < nu && n < cs.unit_shot_cap; i++) {
        const Unit* s = &g->units[i];
        if (s->dead || unit_d2(s, px, py) > cs.radius2) continue;
        int shots = 0;
        for (int j = 0; j < nu && shots < 4 && n < cs.unit_shot_cap; j++) {
            const Unit* t = &g->units[j];
            if (t->dead || t->faction == s->faction) continue;
            const float d = unit_d2(t, s->x, s->y);
            if (d < cs.shot_min2 || d > cs.shot_max2) continue;
            const int before = g->bullet_count;
            bullet_spawn(g, s->x, s->y, t->id, -1, 1.0f, s->faction, KINDS[n % 5]);
            if (g->bullet_count > before)
                bullet_place_at_prog(&g->bullets[g->bullet_count - 1],
                                     (float)((n * cs.shot_mul) % 100) * cs.shot_span / 100.0f + 0.18f);
            n++;
            shots++;
        }
    }

    for (int i = 0; i < nb && n < cs.base_shot_cap; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead || (b->type != BT_BASE && b->type != BT_TURRET)) continue;
        float bx, by;
        bld_centre(b, &bx, &by);
        const float dx = bx - px, dy = by - py;
        if (dx * dx + dy * dy > cs.radius2) continue;
        int best = -1;
        float bd = 0.0f;
        for (int j = 0; j < nu; j++) {
            const Unit* t = &g->units[j];
            if (t->dead || t->faction == b->faction) continue;
            const float d = unit_d2(t, bx, by);
            if (d < cs.base_max2 && (best < 0 || d < bd)) {
                best = j;
                bd = d;
            }
        }
        if (best < 0) continue;
        const int before = g->bullet_count;
        bullet_spawn(g, bx, by, g->units[best].id, -1, 2.0f, b->faction, n % 3 == 0 ? BULLET_ROCKET : BULLET_SHELL);
        if (g->bullet_count > before)
            bullet_place_at_prog(&g->bullets[g->bullet_count - 1],
                                 (float)((n * cs.base_mul) % 100) * cs.base_span / 100.0f + cs.base_off);
        if (cs.base_burst) particle_burst(g, bx + 0.0f, by + -4.0f, 5, PART_SPARK, 255, 220, 100);
        n++;
    }
}

void stage_snapshot(Game* g) {
    static const Burst A_BURSTS[18] = {
        {0, 0, 96, PART_FIRE, 255, 140, 40},      {22, -12, 64, PART_SMOKE, 110, 100, 90},
        {-18, 14, 60, PART_SPARK, 255, 230, 90},  {36, 8, 52, PART_FIRE, 255, 90, 30},
        {-8, -28, 48, PART_DEBRIS, 95, 80, 65},   {12, 30, 48, PART_FIRE, 255, 170, 55},
        {-30, -6, 44, PART_FIRE, 255, 120, 40},   {28, 22, 40, PART_SPARK, 255, 210, 80},
        {-40, 18, 40, PART_FIRE, 255, 100, 35},   {44, -16, 36, PART_SPARK, 255, 240, 100},
        {8, -40, 36, PART_FIRE, 255, 150, 45},    {-22, 36, 34, PART_SMOKE, 120, 110, 95},
        {52, 4, 32, PART_FIRE, 255, 110, 30},     {-48, -14, 30, PART_SMOKE, 100, 95, 85},
        {16, 48, 28, PART_DEBRIS, 85, 70, 55},    {-12, -48, 28, PART_FIRE, 255, 160, 50},
        {18, 14, 36, PART_FIRE, 255, 110, 35},    {-24, -18, 32, PART_DEBRIS, 255, 150, 45},
    };
    static const Burst A_SMOKE[4] = {
        {0, -10, 0, PART_SMOKE, 105, 95, 85},
        {3, -28, 0, PART_SMOKE, 95, 88, 78},
        {-2, -46, 0, PART_SMOKE, 85, 80, 72},
        {1, -64, 0, PART_SMOKE, 75, 70, 65},
    };
    static const Burst A_FIRE[6] = {
        {4, -6, 16, PART_FIRE, 255, 130, 40},  {-3, -28, 14, PART_FIRE, 255, 110, 35},
        {2, -46, 12, PART_FIRE, 255, 150, 45}, {-1, -64, 10, PART_FIRE, 255, 90, 30},
        {-3, -14, 8, PART_DEBRIS, 90, 75, 60}, {5, -36, 6, PART_DEBRIS, 80, 65, 50},
    };
    static const Burst B_BURSTS[10] = {
        {0, 0, 72, PART_FIRE, 255, 135, 35},     {18, -10, 48, PART_SMOKE, 115, 105, 90},
        {-14, 12, 52, PART_SPARK, 255, 220, 85}, {26, 8, 40, PART_FIRE, 255, 95, 28},
        {-6, -20, 40, PART_DEBRIS, 90, 78, 62},  {10, 24, 36, PART_FIRE, 255, 160, 50},
        {-28, 8, 32, PART_SMOKE, 100, 95, 80},   {32, -16, 30, PART_FIRE, 255, 120, 40},
        {14, 16, 28, PART_FIRE, 255, 110, 35},   {-20, -12, 24, PART_DEBRIS, 255, 150, 45},
    };
    static const Burst B_SMOKE[4] = {
        {0, -10, 0, PART_SMOKE, 100, 92, 82},
        {2, -28, 0, PART_SMOKE, 90, 84, 74},
        {-2, -46, 0, PART_SMOKE, 80, 76, 68},
        {1, -64, 0, PART_SMOKE, 70, 66, 60},
    };
    static const Burst B_FIRE[4] = {
        {3, -8, 14, PART_FIRE, 255, 125, 38},
        {-2, -28, 12, PART_FIRE, 255, 105, 32},
        {2, -46, 10, PART_FIRE, 255, 145, 42},
        {-1, -64, 8, PART_FIRE, 255, 95, 28},
    };

    const int h = (g->human >= 0 && g->human < 4) ? (int)g->human : 0;
    float px, py;
    map_tile_to_world(g->map.spawn_x[h], g->map.spawn_y[h], &px, &py);

    ClashStyle a{};
    a.radius2 = 48400.0f;
    a.bursts = A_BURSTS;
    a.nbursts = 18;
    a.burn_big = 22;
    a.burn_small = 14;
    a.smoke_counts_off[0] = 0;
    a.smoke_counts_off[1] = 4;
    a.smoke_counts_off[2] = 8;
    a.smoke_counts_off[3] = 12;
    a.smoke = A_SMOKE;
    a.fire = A_FIRE;
    a.nfire = 6;
    a.flashes = true;
    a.unit_shot_cap = 110;
    a.shot_min2 = 400.0f;
    a.shot_max2 = 32400.0f;
    a.shot_mul = 37;
    a.shot_span = 0.6f;
    a.base_shot_cap = 130;
    a.base_max2 = 32400.0f;
    a.base_mul = 19;
    a.base_span = 0.45f;
    a.base_off = 0.25f;
    a.base_burst = true;
    stage_clash(g, px + 88.0f, py + -48.0f, a);

    ClashStyle b{};
    b.radius2 = 19600.0f;
    b.bursts = B_BURSTS;
    b.nbursts = 10;
    b.burn_big = 18;
    b.burn_small = 12;
    b.smoke_counts_off[0] = 0;
    b.smoke_counts_off[1] = 4;
    b.smoke_counts_off[2] = 8;
    b.smoke_counts_off[3] = 10;
    b.smoke = B_SMOKE;
    b.fire = B_FIRE;
    b.nfire = 4;
    b.flashes = false;
    b.unit_shot_cap = 72;
    b.shot_min2 = 324.0f;
    b.shot_max2 = 25600.0f;
    b.shot_mul = 41;
    b.shot_span = 0.58f;
    b.base_shot_cap = 88;
    b.base_max2 = 25600.0f;
    b.base_mul = 23;
    b.base_span = 0.44f;
    b.base_off = 0.26f;
    b.base_burst = false;
    stage_clash(g, px + 40.0f, py + 70.0f, b);
}

int run_snapshot(Game* g, const Options& o, float shot_t) {
    engine_setup_match(g, o.mission);
    engine_log("%s %s - choose a mission, SPACE pause, F5 save, RMB command", "rustmire", "1.0.0");
    const int steps = (int)(shot_t / STEP);
    for (int i = 0; i < steps; i++) engine_update(g, STEP);
    stage_snapshot(g);
    char name[64];
    snprintf(name, sizeof name, "shot_%04d.png", 1);
    errno = 0;
    if (!snapshot_capture(g, name)) {
        const int err = errno ? errno : EIO;
        const char* why = file_replace_last_why();
        fprintf(stderr, "Could not write snapshot %s: %s\n", name, why[0] ? why : strerror(err));
        exit(1);
    }
    engine_log("snapshot -> %s", name);
    exit(0);
}

int run_interactive(Game* g) {
    engine_log("%s %s - choose a mission, SPACE pause, F5 save, RMB command", "rustmire", "1.0.0");
    Uint32 last = SDL_GetTicks();
    for (;;) {
        SDL_Event ev;
        bool quit = false;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT) {
                quit = true;
                break;
            }
            input_handle(g, &ev);
        }
        if (quit) break;
        const Uint32 now = SDL_GetTicks();
        const GameState s = g->state;
        if (s != GAME_MENU) {
            float dt = (float)(Uint32)(now - last) / 1000.0f;
            if (dt > 0.05f) dt = 0.05f;
            input_camera(g, dt);
            engine_update(g, dt);
            if (s != GAME_WON && g->state == GAME_WON) {
                if (g->mission + 2 > g->unlocked) {
                    g->unlocked = g->mission + 2;
                    std::string why;
                    if (!g_progress_unread.empty()) {
                        fprintf(stderr, "Not replacing %s: it could not be read (%s)\n", PROGRESS_FILE,
                                g_progress_unread.c_str());
                        engine_log("Unlocked next mission (%d) for this run only", g->unlocked - 1);
                    } else if (write_progress(g->unlocked, &why)) {
                        engine_log("Unlocked next mission (%d)", g->unlocked - 1);
                    } else {
                        fprintf(stderr, "Could not write %s: %s\n", PROGRESS_FILE, why.c_str());
                        engine_log("Unlocked next mission (%d) for this run only", g->unlocked - 1);
                    }
                }
                g->menu_sel = engine_menu_row_after_win(g->mission, g->unlocked);
            }
        }
        render_frame(g);
        render_pace(g);
        last = now;
    }
    // Only a match still being played is worth keeping: the menu or a finished
    // match would overwrite the last real save.
    int status = 0;
    if (g->state == GAME_PLAYING || g->state == GAME_PAUSED) status = save_game_report(g, SAVE_FILE) ? 0 : 1;
    engine_shutdown(g);
    free(g);
    return status;
}

}  // namespace

void print_stats(Game* g) {
    const int h = g->human, e = g->enemy;
    int hu = 0, eu = 0, hb = 0, eb = 0;
    const int nu = live_units(g), nb = live_blds(g);
    for (int i = 0; i < nu; i++) {
        const Unit* u = &g->units[i];
        if (u->dead) continue;
        // Both sides are counted on their own, also when they are the same faction.
        if (u->faction == h) hu++;
        if (u->faction == e) eu++;
    }
    for (int i = 0; i < nb; i++) {
        const Building* b = &g->buildings[i];
        if (b->dead) continue;
        if (b->faction == h) hb++;
        if (b->faction == e) eb++;
    }
    const char* st = g->state == GAME_WON ? "WON" : g->state == GAME_LOST ? "LOST" : g->state == GAME_PAUSED ? "PAUSED" : "PLAY";
    const char* obj = g->objective == OBJ_SURVIVE ? "survive" : g->objective == OBJ_GATHER ? "scrap" : "destroy";
    const int hs = g->scrap[(h >= 0 && h < 4) ? h : 0];
    const int es = g->scrap[(e >= 0 && e < 4) ? e : 0];
    printf("[t=%6.1f] state=%-6s  %s u=%3d b=%2d scrap=%5d | %s u=%3d b=%2d scrap=%5d | bullets=%d parts=%d obj=%s\n",
           (double)g->time, st, faction_name((Faction)h), hu, hb, hs, faction_name((Faction)e), eu, eb, es,
           g->bullet_count, g->particle_count, obj);
    fflush(stdout);
}

// A standard descriptor left closed by whoever started the game would be taken
// by the next file opened (the renderer trial's pipe, the display connection),
// and the game's own output would go into it.
static void fill_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int n = open("/dev/null", O_RDWR);
        if (n >= 0 && n != fd) {
            dup2(n, fd);
            close(n);
        }
    }
}

int main(int argc, char** argv) {
    fill_standard_descriptors();
    // The short run in which render_init tries the accelerated renderer.
    if (argc == 2 && strcmp(argv[1], RENDER_PROBE_ARG) == 0) render_probe_child();
    g_render_probe = 1;

    Game* g = engine_new_game();
    if (!g) {
        fputs("Out of memory\n", stderr);
        return 1;
    }

    Options o;
    float shot_t = 1.0f;
    float env_speed = 0.0f;
    const char* shot = getenv("BRAX_SHOT");
    const char* shot_t_env = getenv("BRAX_SHOT_T");
    const char* speed_env = getenv("BRAX_SPEED");
    int status = parse_args(argc, argv, &o);
    if (status < 0 && speed_env && !parse_value("BRAX_SPEED", speed_env, &env_speed, true)) status = 1;
    if (status < 0 && shot && !o.headless && shot_t_env && !parse_value("BRAX_SHOT_T", shot_t_env, &shot_t))
        status = 1;
    if (status >= 0) {
        free(g);
        return status;
    }

    // Settled before any load, so a headless or snapshot run never opens a window.
    g_headless = (o.headless || shot) ? 1 : 0;
    // Unless a driver was asked for, a window nobody can see is refused.
    if (!g_headless && !getenv("SDL_VIDEODRIVER") && !display_available()) {
        const char* d = getenv("DISPLAY");
        if (d && d[0])
            fprintf(stderr, "No display: cannot open DISPLAY=%s; run with --headless N or BRAX_SHOT=1\n", d);
        else
            fputs("No display: set DISPLAY, or run with --headless N or BRAX_SHOT=1\n", stderr);
        free(g);
        return 1;
    }

    bool started = false;
    for (const LoadRequest& l : o.loads) {
        // A repeated load starts over; release what the previous one started.
        if (started) engine_shutdown(g);
        engine_init(g);
        started = true;
        engine_setup_match(g, l.mission);
        const char* why = nullptr;
        if (!load_game_checked(g, l.file, &why)) {
            // Going on would start a fresh match, and quitting would save it over the player's file.
            fprintf(stderr, "Could not load %s: %s\n", l.file, why);
            engine_shutdown(g);
            free(g);
            return 1;
        }
    }
    const int loaded = o.loads.empty() ? 0 : 1;
    if (!loaded) engine_init(g);
    if (o.faction) g->human = (Faction)o.faction;
    g->speed_mul = speed_env ? env_speed : o.speed;
    read_progress(g);

    if (o.headless) return run_headless(g, o, loaded);
    if (shot) return run_snapshot(g, o, shot_t);
    return run_interactive(g);
}
