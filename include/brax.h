// Shared records, enumerations, tables and prototypes of rustmire ("Dreadmoor").
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------- enumerations

enum Faction : int32_t {
    FACTION_NONE = 0,
    FACTION_TARNITE = 1,
    FACTION_GORVAK = 2,
    FACTION_COGLINE = 3,
    FACTION_NEUTRAL = 4,
};

enum UnitType : int32_t {
    UT_NONE = 0,
    UT_INFANTRY = 1,
    UT_BUGGY = 2,
    UT_TANK = 3,
    UT_HARVESTER = 4,
    UT_ARTILLERY = 5,
    UT_JEEP = 6,
    UT_MUTANT = 7,
    UT_BEAST = 8,
    UT_RAVAGER = 9,
    UT_FLAMER = 10,
    UT_ROCKET = 11,
    UT_MEDIC = 12,
    UT_COUNT = 13,
};

enum BuildingType : int32_t {
    BT_NONE = 0,
    BT_BASE = 1,
    BT_WARFACTORY = 2,
    BT_REFINERY = 3,
    BT_POWER = 4,
    BT_TURRET = 5,
    BT_WALL = 6,
    BT_REPAIR = 7,
    BT_LAB = 8,
    BT_COUNT = 9,
};

enum TerrainType : int32_t {
    T_WASTELAND = 0,
    T_RUBBLE = 1,
    T_ROAD = 2,
    T_GRASS = 3,
    T_WATER = 4,
    T_ROCK = 5,
    T_SCRAP = 6,
    T_COUNT = 7,
};

enum UnitState : int32_t {
    STATE_IDLE = 0,
    STATE_MOVING = 1,
    STATE_ATTACKING = 2,
    STATE_GATHERING = 3,
    STATE_RETURNING = 4,
    STATE_DEAD = 5,
};

enum OrderType : int32_t {
    ORDER_NONE = 0,
    ORDER_MOVE = 1,
    ORDER_ATTACKMOVE = 2,
    ORDER_ATTACK = 3,
    ORDER_GATHER = 4,
    ORDER_RETURN = 5,
    ORDER_BUILD = 6,
    ORDER_STOP = 7,
};

enum GameState : int32_t {
    GAME_MENU = 0,
    GAME_PLAYING = 1,
    GAME_PAUSED = 2,
    GAME_WON = 3,
    GAME_LOST = 4,
};

enum Difficulty : int32_t {
    DIFF_EASY = 0,
    DIFF_NORMAL = 1,
    DIFF_HARD = 2,
    DIFF_COUNT = 3,
};

enum Objective : int32_t {
    OBJ_DESTROY = 0,
    OBJ_SURVIVE = 1,
    OBJ_GATHER = 2,
};

enum MapStyle : int32_t {
    MAP_STYLE_STANDARD = 0,
    MAP_STYLE_OVERGROWN = 1,
    MAP_STYLE_LAKES = 2,
    MAP_STYLE_FORTIFIED = 3,
};

enum ResearchKind : int32_t {
    RES_MUNITIONS = 0,
    RES_PLATING = 1,
    RES_DRIVETRAIN = 2,
    RES_AUTOLOADERS = 3,
    RES_LOGISTICS = 4,
    RES_COUNT = 5,
};

enum FogState : int32_t {
    FOG_UNSEEN = 0,
    FOG_SEEN = 1,
    FOG_VISIBLE = 2,
};

enum Ability : int32_t {
    ABIL_NONE = 0,
    ABIL_SIEGE = 1,
    ABIL_HEAL = 2,
};

enum BulletKind : int32_t {
    BULLET_ROUND = 0,
    BULLET_SHELL = 1,
    BULLET_TRACER = 2,
    BULLET_ROCKET = 3,
};

enum ParticleKind : int32_t {
    PART_SMOKE = 0,
    PART_FIRE = 1,
    PART_SPARK = 2,
    PART_DEBRIS = 3,
};

enum SfxId : int32_t {
    SFX_ORDER = 0,
    SFX_SHOT = 1,
    SFX_EXPLOSION = 2,
    SFX_CONFIRM = 3,
    SFX_SELECT = 4,
    SFX_REFUSED = 5,
    SFX_MENU_MOVE = 6,
};

// ---------------------------------------------------------------- constants

constexpr int MAX_UNITS = 3000;
constexpr int MAX_BUILDINGS = 1024;
constexpr int MAX_BULLETS = 6000;
constexpr int MAX_PARTICLES = 4000;
constexpr int MAX_WRECKS = 1024;
constexpr int MAX_SELECTION = 256;
constexpr int MAX_QUEUE = 256;
constexpr int PATH_MAX_NODES = 1024;
constexpr int MAP_W = 128;
constexpr int MAP_H = 128;
constexpr int TILE_SIZE = 32;
constexpr int LOG_LINES = 32;
constexpr int LOG_LINE_LEN = 96;

// ---------------------------------------------------------------- random numbers

struct RNG {
    uint64_t s[2];
};

void rng_seed(RNG* r, uint64_t seed);
uint64_t rng_u64(RNG* r);
uint32_t rng_u32(RNG* r);
int rng_range(RNG* r, int lo, int hi);
float rng_f32(RNG* r);
float rng_frange(RNG* r, float lo, float hi);

// ---------------------------------------------------------------- definition tables

struct UnitDef {
    const char* name;
    UnitType type;
    Faction faction;
    int32_t cost;
    float hp;
    float attack;
    float defense;
    float speed;
    float range;
    float sight;
    int32_t cargo;
    int32_t build_time;
    int32_t ability;
    const char* desc;
};

struct BldDef {
    const char* name;
    BuildingType type;
    int32_t cost;
    int32_t build_time;
    float hp;
    int32_t w;
    int32_t h;
    int32_t provides_power;
    int32_t pop_provided;
    UnitType produces[UT_COUNT];
    int32_t produces_count;
    int32_t is_turret;
    float atk;
    float range;
    int32_t is_lab;
    const char* desc;
};

struct MissionDef {
    int32_t id;
    const char* name;
    const char* desc;
    int32_t objective;
    int32_t enemy;
    int32_t diff;
    int32_t scrap_goal;
    float survive_time;
    int32_t style;
    uint32_t seed;
};

// 29 rows plus terminator, 8 rows plus terminator, 13 rows plus terminator.
extern const UnitDef UNIT_DEFS[];
extern const BldDef BLD_DEFS[];
extern const MissionDef MISSIONS[];

struct UnitRegistry;
extern UnitRegistry* g_unit_cards;
extern UnitRegistry* g_bld_cards;

const UnitDef* unit_def(UnitType t, Faction f);
const char* unit_name(UnitType t, Faction f);
const BldDef* bld_def(BuildingType t);
int mission_count();
const MissionDef* mission_get(int id);
const char* faction_name(Faction f);
SDL_Color faction_color(Faction f);
Faction enemy_of(Faction f);
const char* research_name(ResearchKind k);
int research_cost(ResearchKind k, int level);
// Adds what a finished building of kind t gives to and takes from the power gauges.
void bld_power_use(BuildingType t, int* supply, int* demand);
void config_init();
UnitRegistry* unit_card_registry();
UnitRegistry* bld_card_registry();

// ---------------------------------------------------------------- map

#pragma pack(push, 1)
struct Tile {
    uint8_t terrain;
    uint8_t walkable;
    uint8_t scrap;
    uint8_t variant;
    uint8_t occupied;
};
#pragma pack(pop)
static_assert(sizeof(Tile) == 5, "Tile is 5 bytes");

struct GameMap {
    int32_t w;
    int32_t h;
    Tile* tiles;
    uint8_t* fog;
    int32_t scrap_fields;
    int32_t style;
    int32_t spawn_x[4];
    int32_t spawn_y[4];
};

extern const int NX[8];
extern const int NY[8];

struct Game;

void map_init(GameMap* m, RNG* rng);
void map_free(GameMap* m);
int map_in_bounds(GameMap* m, int tx, int ty);
Tile* map_tile(GameMap* m, int tx, int ty);
int map_walkable(GameMap* m, int tx, int ty);
void map_world_to_tile(float wx, float wy, int* tx, int* ty);
void map_tile_to_world(int tx, int ty, float* wx, float* wy);
void map_update_fog(Game* g, Faction f);
int map_find_nearest_scrap(GameMap* m, float wx, float wy, float* outx, float* outy);
void map_deplete_scrap(GameMap* m, int tx, int ty, int amount);
void map_scar_rubble(GameMap* m, int tx, int ty);
void map_scar_scrap_fleck(GameMap* m, int tx, int ty, int amount);
void map_scar_unit_death(GameMap* m, UnitType t, float wx, float wy);
void map_scar_bld_death(GameMap* m, int tx, int ty, int w, int h);

// ---------------------------------------------------------------- path finding

struct PathNode {
    int32_t tx;
    int32_t ty;
};

struct Path {
    PathNode nodes[PATH_MAX_NODES];
    int32_t len;
};
static_assert(sizeof(Path) == 8196, "Path is 8196 bytes");

int path_find(GameMap* m, int sx, int sy, int gx, int gy, Path* out);
void path_smooth(GameMap* m, Path* p);

// ---------------------------------------------------------------- units

struct Unit {
    int32_t id;
    UnitType type;
    Faction faction;
    float x, y;
    float hp;
    float max_hp;
    float attack;
    float defense;
    float speed;
    float range;
    float sight;
    float heading;
    UnitState state;
    OrderType order;
    int32_t target_unit;
    int32_t target_bld;
    float dest_x, dest_y;
    Path path;
    int32_t path_idx;
    float atk_cd;
    float cargo;
    int32_t selected;
    int32_t dead;
    float anim;
    float repath_timer;
    int32_t hold;
    int32_t reserved;
    int32_t ability;
    float ability_cd;
    int32_t sieged;
    float reload_mul;
};
static_assert(sizeof(Unit) == 8324, "Unit record is 8324 bytes");

struct Wreck {
    float x, y;
    int32_t type;
    int32_t faction;
    float heading;
};

Unit* unit_by_id(Game* g, int id);
// Rebuilds the id lookup after records were written directly (loading, tests).
void unit_index_rebuild(Game* g);
int unit_spawn(Game* g, UnitType t, Faction f, float x, float y);
void unit_remove(Game* g, int idx);
void unit_apply_damage(Game* g, Unit* u, float dmg);
void unit_repath(Game* g, Unit* u, float gx, float gy);
void unit_issue_move(Game* g, int idx, float x, float y, int attackmove);
void unit_issue_move_group(Game* g, const int* list, int n, int attackmove, float x, float y);
// unit_issue_move(g, list[i], x, y, attackmove) for every i, as in list order;
// the path searches of distinct units run on the worker pool.
void unit_issue_move_each(Game* g, const int* list, int n, float x, float y, int attackmove);
void unit_issue_attack_unit(Game* g, int idx, int target);
void unit_issue_attack_bld(Game* g, int idx, int target);
void unit_issue_gather(Game* g, int idx, float x, float y);
void unit_issue_gather_nearest(Game* g, int idx);
void unit_issue_return(Game* g, int idx);
void unit_issue_stop(Game* g, int idx);
void unit_issue_hold(Game* g, int idx);
void unit_ability_use(Game* g, int idx);
void unit_select_single(Game* g, int idx, int add);
void unit_clear_selection(Game* g);
// Selection and control-group entries: a unit is listed by its id, a building
// by the complement of its id (always negative). The two kinds count their ids
// apart, so a bare number would name a unit and a building at once.
constexpr int32_t sel_bld_entry(int32_t bld_id) { return ~bld_id; }
// What an entry names, found by unit_by_id or bld_by_id; an entry of the other kind names nothing.
struct Building;
Unit* sel_unit(Game* g, int32_t entry);
Building* sel_bld(Game* g, int32_t entry);
// Takes every copy of an entry out of the selection list.
void selection_drop_id(Game* g, int32_t entry);
void unit_select_all(Game* g, Faction f);
void unit_select_in_rect(Game* g, int x0, int y0, int x1, int y1, int add);
void unit_update(Game* g, float dt);

// ---------------------------------------------------------------- buildings

struct Building {
    int32_t id;
    BuildingType type;
    Faction faction;
    int32_t tx, ty;
    int32_t w, h;
    float hp;
    float max_hp;
    float build;
    UnitType producing;
    float prod_timer;
    float prod_total;
    UnitType queue[MAX_QUEUE];
    int32_t queue_len;
    float rally_x, rally_y;
    int32_t selected;
    int32_t dead;
    float atk_cd;
};
static_assert(sizeof(Building) == 1100, "Building record is 1100 bytes");

Building* bld_by_id(Game* g, int id);
// World point at the centre of a building's footprint.
void bld_centre(const Building* b, float* x, float* y);
// Rebuilds the id lookup after records were written directly (loading, tests).
void bld_index_rebuild(Game* g);
int bld_can_place(Game* g, BuildingType t, int tx, int ty);
int bld_spawn(Game* g, BuildingType t, Faction f, int tx, int ty);
void bld_remove(Game* g, int idx);
void bld_apply_damage(Game* g, Building* b, float dmg);
void bld_queue_unit(Game* g, int idx, UnitType t);
// Seconds the building's current production takes, its faction's Logistics research included.
float bld_prod_time(Game* g, const Building* b);
void bld_update(Game* g, float dt);
int bld_research(Game* g, Faction f, ResearchKind kind);

// ---------------------------------------------------------------- projectiles and particles

struct Bullet {
    float x, y;
    float tx, ty;
    float ox, oy;
    float arc;
    float prog;
    float speed;
    float damage;
    Faction faction;
    int32_t target_unit;
    int32_t target_bld;
    float life;
    int32_t kind;
};

struct Particle {
    float x, y;
    float vx, vy;
    float life;
    float max_life;
    uint8_t r, g, b;
    int32_t kind;
};

void bullet_spawn(Game* g, float x, float y, int target_unit, int target_bld, float dmg, Faction f, int kind);
void bullet_place_at_prog(Bullet* b, float progress);
void bullet_update(Game* g, float dt);
void particle_spawn(Game* g, float x, float y, int kind, uint8_t cr, uint8_t cg, uint8_t cb);
void particle_burst(Game* g, float x, float y, int n, int kind, uint8_t cr, uint8_t cg, uint8_t cb);
void particle_update(Game* g, float dt);

// ---------------------------------------------------------------- computer opponent

void ai_update(Game* g, float dt);
void ai_run_faction(Game* g, Faction f);
void ai_command(Faction f, int diff);

// ---------------------------------------------------------------- sprites

struct Sprites {
    SDL_Texture* unit[UT_COUNT][4];
    SDL_Texture* bld[BT_COUNT][4];
    SDL_Texture* terrain[T_COUNT];
    SDL_Texture* bullet[4];
    TTF_Font* font_small;
    TTF_Font* font_med;
    TTF_Font* font_big;
    // What the renderer keeps of earlier frames drawn with these textures and
    // fonts (render_cache.cpp); made on first use, dropped by sprites_free.
    struct RenderCache* cache;
};

// A plain RGBA pixel buffer (bytes R, G, B, A in memory order) that the
// sprite primitives paint into; sprites_init turns such buffers into textures.
struct Canvas {
    uint8_t* pixels;
    int w;
    int h;
    int pitch;  // bytes per row
};

int brax_clampi(int v, int lo, int hi);
// Largest s with s * s <= v, for v below 2^62.
uint64_t brax_isqrt(uint64_t v);
void px(Canvas* c, int x, int y, SDL_Color col);
void fill_rect(Canvas* c, int x, int y, int w, int h, SDL_Color col);
void disc(Canvas* c, int cx, int cy, int rad, SDL_Color col);
void ring(Canvas* c, int cx, int cy, int rad, int t, SDL_Color col);
void line(Canvas* c, int x0, int y0, int x1, int y1, SDL_Color col);
SDL_Color lighten(SDL_Color c, float f);
SDL_Color darken(SDL_Color c, float f);

int sprites_init(Sprites* sp, SDL_Renderer* r);
void sprites_free(Sprites* sp);
SDL_Texture* sprites_make_terrain(SDL_Renderer* r, TerrainType t);
SDL_Texture* make_bullet(SDL_Renderer* r, int kind);
SDL_Texture* sprites_make_unit(SDL_Renderer* r, UnitType t, Faction f);
SDL_Texture* sprites_make_bld(SDL_Renderer* r, BuildingType t, Faction f);
// Opens a font, trying the given path first and then the Debian location of the same font.
TTF_Font* sprites_open_font(const char* path, int ptsize);

// ==== sprites: recipe interface (owned by the sprites module) ====
// Painting without SDL: each paints one image into a zero-filled canvas of the
// right size (unit 30x30, building w*32 by h*32 from bld_def, terrain 32x32, bullet 10x10).
void sprites_paint_unit(Canvas* c, UnitType t, Faction f);
void sprites_paint_bld(Canvas* c, BuildingType t, Faction f);
void sprites_paint_terrain(Canvas* c, TerrainType t);
void sprites_paint_bullet(Canvas* c, int kind);

// Base colour (R, G, B) of each terrain kind; kinds outside 1..6 use row 0.
extern const uint8_t TERRAIN_BASE[T_COUNT][3];

// Recipes as data, so that other painters can replay them: an ordered list of
// primitives, each with its geometry and a colour role.
enum SprOpKind : uint8_t { SPR_PX, SPR_RECT, SPR_DISC, SPR_RING, SPR_LINE };
enum SprShade : uint8_t { SPR_FIXED, SPR_BASE, SPR_LITE, SPR_DARK };

// One geometry value: k + (num * S) / den, where S is 0, the image width W or
// its height H (axis 0, 1, 2); the division truncates.
struct SprCoord {
    int16_t k;
    uint8_t axis;
    uint8_t num;
    uint8_t den;
    constexpr SprCoord(int v = 0) : k((int16_t)v), axis(0), num(0), den(1) {}
    constexpr SprCoord(int k_, int axis_, int num_, int den_)
        : k((int16_t)k_), axis((uint8_t)axis_), num((uint8_t)num_), den((uint8_t)den_) {}
};

// Arguments in primitive order: px x, y; rect x, y, w, h; disc cx, cy, rad;
// ring cx, cy, rad, t; line x0, y0, x1, y1 (drawn from the first point).
struct SprOp {
    SprOpKind kind;
    SprCoord a[4];
    SprShade shade;
    uint8_t r, g, b;  // used when shade is SPR_FIXED
};

struct SprRecipe {
    const SprOp* ops;
    int count;
};

// Shade factors: unit lite, building lite, building dark.
constexpr float SPR_UNIT_LITE = 0.45f;
constexpr float SPR_BLD_LITE = 0.35f;
constexpr float SPR_BLD_DARK = 0.5f;

int sprites_coord(SprCoord c, int W, int H);
// Arguments of an op resolved for a W x H image (unused slots are 0).
void sprites_op_args(const SprOp* op, int W, int H, int out[4]);
// Colour of an op: its fixed colour or one of the given shades, alpha 255.
SDL_Color sprites_op_color(const SprOp* op, SDL_Color base, SDL_Color lite, SDL_Color dark);
// Draws one op with the sprite primitives.
void sprites_draw_op(Canvas* c, const SprOp* op, int W, int H, SDL_Color base, SDL_Color lite,
                     SDL_Color dark);

// Unit recipe of a type in 30x30 sprite coordinates; any other type gets the
// two-disc fallback. No unit op uses W or H or SPR_DARK.
SprRecipe sprites_unit_recipe(UnitType t);
// The bevelled frame that starts every building image.
SprRecipe sprites_bld_frame();
// Building recipe after the frame; type 1 of faction 2 is the organic variant;
// types outside 1..8 have an empty recipe.
SprRecipe sprites_bld_recipe(BuildingType t, Faction f);
// ==== end sprites ====

// ---------------------------------------------------------------- game record

struct Camera {
    float x, y;
    float zoom;
    int32_t shake;
};

// Open-addressed id -> index + 1 table (0 = empty slot) with linear probing;
// exact because ids are never reused. Callers keep it at most half full.
template <int SLOTS>
struct IdIndex {
    static_assert(SLOTS >= 2 && (SLOTS & (SLOTS - 1)) == 0, "index slots must be a power of two");
    static constexpr int MASK = SLOTS - 1;
    int32_t key[SLOTS];
    int32_t val[SLOTS];
    int32_t count;  // record count the table describes
    int32_t next;   // next id when the table was last in step
    int32_t dups;   // the last rebuild met a repeated id (or ran out of room)

    static constexpr int bits() {
        int b = 0;
        while ((1 << b) < SLOTS) b++;
        return b;
    }
    static int home(int id) { return (int)(((uint32_t)id * 2654435761u) >> (32 - bits())) & MASK; }

    // Slot holding id, else the empty slot it would take; -1 when neither.
    int probe(int id) const {
        int s = home(id);
        for (int n = 0; n < SLOTS; n++) {
            if (val[s] == 0 || key[s] == id) return s;
            s = (s + 1) & MASK;
        }
        return -1;
    }
    // Slot holding id, or -1.
    int find(int id) const {
        int s = probe(id);
        return s >= 0 && val[s] != 0 ? s : -1;
    }
    // Stores id -> idx; false when the id is listed already or there is no room.
    bool add(int id, int idx) {
        int s = probe(id);
        if (s < 0 || val[s] != 0) return false;
        key[s] = id;
        val[s] = idx + 1;
        return true;
    }
    // Delete with backward shift, so no tombstones pile up; bounded so a full table cannot hang.
    void erase_slot(int s) {
        int hole = s, j = s;
        for (int n = 1; n < SLOTS; n++) {
            j = (j + 1) & MASK;
            if (val[j] == 0) break;
            int h = home(key[j]);
            // j may move into the hole unless its home lies cyclically in (hole, j].
            bool stays = (hole <= j) ? (hole < h && h <= j) : (hole < h || h <= j);
            if (!stays) {
                key[hole] = key[j];
                val[hole] = val[j];
                hole = j;
            }
        }
        key[hole] = 0;
        val[hole] = 0;
    }
    // Record idx (id gone) leaves and record last (id moved) takes its place;
    // false when the entries do not match, i.e. the table is out of step.
    bool remove_swap(int gone, int idx, int moved, int last) {
        bool ok = true;
        int s = find(gone);
        if (s >= 0 && val[s] == idx + 1)
            erase_slot(s);
        else
            ok = false;
        if (idx != last) {
            int m = find(moved);
            if (m >= 0 && val[m] == last + 1)
                val[m] = idx + 1;
            else
                ok = false;
        }
        return ok;
    }
    // Refills from recs[0..n) in index order: the first live record with an id
    // wins, else the first one, as a scan would find it.
    template <class R>
    void rebuild(const R* recs, int n) {
        for (int s = 0; s < SLOTS; s++) key[s] = val[s] = 0;
        dups = 0;
        for (int i = 0; i < n; i++) {
            int s = probe(recs[i].id);
            if (s < 0) {
                dups = 1;
            } else if (val[s] == 0) {
                key[s] = recs[i].id;
                val[s] = i + 1;
            } else {
                dups = 1;
                if (recs[val[s] - 1].dead && !recs[i].dead) val[s] = i + 1;
            }
        }
    }
    void sync(int record_count, int next_id) {
        count = record_count;
        next = next_id;
    }
    // Set-up, loading and raw writes change the counters behind the table's back.
    bool stale(int record_count, int next_id) const { return count != record_count || next != next_id; }
};

struct Game {
    GameMap map;
    Unit units[MAX_UNITS];
    int32_t unit_count;
    int32_t unit_next_id;
    Building buildings[MAX_BUILDINGS];
    int32_t bld_count;
    int32_t bld_next_id;
    Bullet bullets[MAX_BULLETS];
    int32_t bullet_count;
    Particle particles[MAX_PARTICLES];
    int32_t particle_count;
    int32_t scrap[4];
    int32_t power[4];
    int32_t pop[4];
    int32_t pop_cap[4];
    int32_t selection[MAX_SELECTION];
    int32_t sel_count;
    int32_t groups[9][MAX_SELECTION];
    int32_t group_count[9];
    Camera cam;
    Sprites spr;
    SDL_Renderer* ren;
    SDL_Window* win;
    GameState state;
    Difficulty diff;
    Faction human;
    float time;
    float speed_mul;
    int32_t winner;
    int32_t pause;
    int32_t drag_x0, drag_y0, drag_x1, drag_y1;
    int32_t dragging;
    BuildingType place_type;
    int32_t placing;
    float ai_timer;
    float ai_wave[4];
    int32_t frames;
    char log[LOG_LINES][LOG_LINE_LEN];
    int32_t log_count;
    int32_t log_head;
    int32_t research[4][RES_COUNT];
    int32_t research_labs[4];
    int32_t research_topic[4];
    float research_progress[4];
    int32_t mission;
    int32_t objective;
    Faction enemy;
    int32_t unlocked;
    int32_t menu_sel;
    int32_t reserved;
    Wreck* wrecks;
    int32_t wreck_count;
    int32_t wreck_head;
    // Members below are run-time indexes, not part of the saved image.
    // ---- id lookup of units (units module)
    // While dups is set, lookups fall back to scanning.
    static constexpr int UNIT_INDEX_SLOTS = 8192;
    IdIndex<UNIT_INDEX_SLOTS> unit_index;
    // ---- id lookup of buildings (buildings module)
    static constexpr int BLD_INDEX_SLOTS = 2048;
    IdIndex<BLD_INDEX_SLOTS> bld_index;
};

// Run flags, set by main before engine_init.
extern int g_headless;
extern int g_auto;

// ---------------------------------------------------------------- engine

// A zero-filled record (nullptr when memory runs out), released with free;
// the first engine_init of it skips clearing it again.
Game* engine_new_game();
void engine_init(Game* g);
void engine_shutdown(Game* g);
void engine_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void game_log(Game* g, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void engine_setup_match(Game* g, int mission);
// The enemy engine_setup_match gives a player of `human` on that mission: the mission's own faction
// unless that is the player's (or unplayable), then the Tarnites, or the Gorvak for a Tarnite player.
Faction engine_match_enemy(int mission, Faction human);
void place_start(Game* g, Faction f);
void place_showcase(Game* g, Faction human, Faction enemy);
void engine_update(Game* g, float dt);
void engine_check_win(Game* g);
// Mission-menu row to highlight after a mission was won: the next mission when there is one and it is
// unlocked, else the won mission itself; always a row of the menu.
int engine_menu_row_after_win(int mission, int unlocked);
void print_stats(Game* g);

// ---------------------------------------------------------------- worker pool

// Worker threads for work whose parts are independent: runs job(ctx, i) once
// for every i in [0, n), spread over the calling thread and up to
// brax_worker_count() - 1 pool threads, and returns when every part is done.
// A part must not call it again (a nested call runs its parts in order on the
// caller). With one usable core everything runs in order on the caller. The
// first exception a part throws is rethrown here once all parts have stopped;
// parts not yet begun by then are skipped.
void brax_parallel_for(int n, void (*job)(void* ctx, int i), void* ctx);
// Threads brax_parallel_for may use, the caller included (at least 1): the
// cores this process may run on, capped at 16 and at the limit below.
int brax_worker_count();
// Caps the threads brax_parallel_for uses (0 = no cap); for tests that compare
// a threaded run with one in order.
void brax_set_worker_limit(int n);
// Registers per-thread scratch that parts use, during static initialisation:
// get() makes sure the calling thread has its block (keeping one it has) and
// returns false when it cannot be had. Every pool thread calls it when it
// starts and is not used without it; other threads get theirs when needed.
void brax_worker_scratch(bool (*get)());
// A zeroed scratch block for get() (free() releases it), or null.
void* brax_scratch_alloc(size_t bytes);
// One line on stderr and status 1, for memory that has really run out: a
// different answer would change the match.
[[noreturn]] void brax_out_of_memory(const char* what);
// Test hook: joins the pool's threads, so that the next call starts them
// afresh; of those, the ones numbered scratch_fails_from and up (none when
// negative) get null from brax_scratch_alloc, as where memory runs out.
void brax_workers_restart(int scratch_fails_from);
template <class F>
void brax_parallel_for(int n, F&& f) {
    using Fn = std::remove_reference_t<F>;
    brax_parallel_for(n, [](void* c, int i) { (*static_cast<Fn*>(c))(i); }, (void*)&f);
}

// ---------------------------------------------------------------- files and the save file

// A file replaced whole: written into a temporary file of its own beside its
// target (unnamed where the file system allows, else NAME.tmp.XXXXXX), flushed
// to disk, named and renamed over it, so a full disk, a kill or a power cut
// leaves the old file or the new one, and of two writers the last rename
// wins. A symbolic link is followed and its target replaced, keeping the
// link, except where the system would not follow it either: a link of
// another user in a sticky world-writable folder (EACCES). While written, the
// file replacing an existing one is private (0600); at the close it gets the
// old one's permission bits. A device or FIFO is written in place: a rename
// would replace the node itself. Nothing waits for a FIFO's reader at the
// open, a write there that makes no progress for the stall limit fails
// (ETIMEDOUT), and one whose reader went away fails (EPIPE) without SIGPIPE.
struct FileReplace {
    const char* path;
    bool in_place;
    bool unnamed;  // the file has no name until the close
    FILE* f;
    int fd;
    int write_err;  // the first failed write in place
    int mode;       // the old file's permission bits, or -1
    char target[4096];  // path with its links followed
    char tmp[4096];
    char why[4200];     // after a failure: the reason, one line
};
// Milliseconds an in-place write may go without progress.
constexpr int FILE_STALL_LIMIT_MS = 5000;
// Sets that limit for the whole process, for tests; 0 restores FILE_STALL_LIMIT_MS.
void file_replace_stall_limit(int ms);
// Opens a file for reading without waiting for a writer to a FIFO: its
// descriptor when it is a regular file, FILE_NOT_REGULAR when it is something
// else (st says what), or -1 with errno set.
constexpr int FILE_NOT_REGULAR = -2;
int file_open_regular(const char* path, struct stat* st);
// The stream to write into, or nullptr (errno and why say why).
FILE* file_replace_open(FileReplace* r, const char* path);
// Closes the stream; `ok` says every write reached it. 1 when the new file
// stands, else 0 with errno and why set and the old file as it was.
int file_replace_close(FileReplace* r, int ok);
// The reason of this thread's latest failed file_replace_open or _close, for
// callers that see only errno; empty when the latest open went well.
const char* file_replace_last_why();
// On failure errno says why.
int save_game(Game* g, const char* path);
// save_game; on failure also one line "Could not save <path>: <reason>" on standard error and in the event log.
int save_game_report(Game* g, const char* path);
int load_game(Game* g, const char* path);
// load_game; on failure *why names the reason: a system error text, "not a regular file" or "not a saved game".
int load_game_checked(Game* g, const char* path, const char** why);

// ---------------------------------------------------------------- front end

int render_init(Game* g);
// The renderer choice. Unless SDL_RENDER_DRIVER names one, render_init tries
// the accelerated renderer in a short-lived run of the game binary (this
// argument, answered by render_probe_child), so that a GPU driver that only
// rasterises on the processor never loads into the game itself.
#define RENDER_PROBE_ARG "--renderer-probe"
// Set by a main that answers RENDER_PROBE_ARG; without it render_init takes
// the software renderer rather than run an unknown program.
extern int g_render_probe;
// The probe run: tries the accelerated renderer in a hidden window and writes
// one line on standard output: "gpu", "soft <GL renderer>" (OpenGL that draws
// on the processor) or "none", and ends the process.
[[noreturn]] void render_probe_child();
enum RenderProbeResult { PROBE_GPU, PROBE_SOFT_GL, PROBE_NO_ACCEL, PROBE_FAILED, PROBE_TIMEOUT };
struct RenderProbe {
    RenderProbeResult result;
    char detail[128];  // PROBE_SOFT_GL: the GL renderer; PROBE_FAILED: how the probe ended
};
// Reads a probe's output; `clean_exit`: it exited with status 0. Anything but
// a known first line from a clean exit is PROBE_FAILED.
RenderProbe render_probe_parse(const char* out, bool clean_exit);
// Runs argv[0] (a path) with argv, its standard output read as the verdict,
// for at most timeout_ms; a probe still running then is killed (PROBE_TIMEOUT).
// Its standard error goes to /dev/null. SIGCHLD left ignored by whoever
// started the caller is at its default while the probe runs, then restored.
RenderProbe render_probe_run(char* const* argv, int timeout_ms);
void render_frame(Game* g);
// Layers of a match frame in the order render_frame draws them; render_menu clears and presents by itself.
void render_world(Game* g);
void render_wrecks(Game* g);
void render_buildings(Game* g);
void render_units(Game* g);
void render_bullets(Game* g);
void render_particles(Game* g);
void render_selection(Game* g);
void render_build_menu(Game* g);
void render_hud(Game* g);
void render_minimap(Game* g);
void render_menu(Game* g);
void input_handle(Game* g, SDL_Event* e);
void input_camera(Game* g, float dt);
// The world point under a window point; always 1.
int input_screen_to_world(Game* g, int sx, int sy, float* wx, float* wy);
// First live building of any faction whose tiles hold the world point (edges included), or -1.
int pick_building(Game* g, float wx, float wy);
// Carries out the panel button under the window point, if any.
void handle_hud_click(Game* g, int sx, int sy);
// Orders the player's selected units at a world point: attack what is there, else gather or move.
void issue_orders(Game* g, float wx, float wy);
int audio_init();
void audio_shutdown();
void audio_sfx(int id);
void audio_music_tick(float dt);
// Synthesises one tone (22050 Hz, signed 16-bit) into out, at most cap samples
// (kind 0 fade, 1 octave, 2 decay); returns the tone's length in samples.
int audio_synth(float freq, float dur, float vol, int kind, int16_t* out, int cap);
void render_text(Sprites* s, SDL_Renderer* r, TTF_Font* f, const char* txt, int x, int y, SDL_Color c);
void render_cache_free(Sprites* s);
// A unit sprite drawn as SDL_RenderCopyEx(r, s->unit[type][faction], nullptr, dst, angle, nullptr,
// SDL_FLIP_NONE) draws it; true when it came from an image kept of an earlier such call.
bool render_unit_sprite(Sprites* s, SDL_Renderer* r, int type, int faction, const SDL_Rect* dst, double angle);
// SDL's software renderer shows a frame without waiting for the display, so
// the main loop waits after each frame until the next refresh is due (60 a
// second when the display does not say); other renderers wait in their present.
void render_pace(Game* g);
// Next due time (in counter ticks) after a frame that ends at `now`, given the
// last due time (0: none yet) and the period; *wait gets the ticks to wait.
// Up to eight periods late, the next frames follow at once until the loop is
// on time again, so the rate holds; later than that, it starts afresh.
uint64_t render_pace_next(uint64_t due, uint64_t now, uint64_t period, uint64_t* wait);
// Splits text at spaces into lines of at most `width` pixels in font f; a word wider than that stands
// alone (after an empty line when the line before it is empty). Writes at most `max` lines of up to 255
// characters and returns their number.
int render_wrap_lines(TTF_Font* f, const char* txt, int width, char (*lines)[256], int max);
// Solid colours blended onto rows of 32-bit pixels with the very arithmetic of
// SDL's software renderer filling in SDL_BLENDMODE_BLEND, so that the frame's
// shape layers can be blended on worker threads without any SDL call:
//   channel = dst * (255 - a) / 255 + src * a / 255   (each division truncating)
//   alpha   = dst * (255 - a) / 255 + a
// and bits of the pixel that belong to no channel become 0.
// Where a pixel format keeps its bytes; only 32-bit formats of whole 8-bit channels.
struct SpanFormat {
    int shift[4];   // bit offset of red, green, blue and alpha (alpha: -1 when absent)
    uint32_t keep;  // the bits of all its channels
};

// One colour ready for the row loops.
struct SpanColour {
    uint32_t add;   // the premultiplied colour and the alpha, laid out as a pixel
    uint32_t inva;  // 255 - alpha
    uint32_t keep;
    uint8_t add4[16], keep4[16];  // add and keep of four pixels, byte by byte in memory order
};

// False for a format the blender does not know: those are drawn by SDL.
bool span_format(const SDL_PixelFormat* f, SpanFormat* out);
SpanColour span_colour(const SpanFormat& f, SDL_Color c);
// Blends c onto px[0 .. n).
void span_blend(uint32_t* px, int n, const SpanColour& c);
// Blends c onto the pixels SDL_RenderDrawLine draws from (x0, y0) to (x1, y1)
// on a w x h surface at px, `pitch` bytes a row; false, drawing nothing, for
// a line left to SDL (a slanted one that leaves the surface, or coordinates
// float cannot hold exactly).
bool span_line(uint8_t* px, int pitch, int w, int h, int x0, int y0, int x1, int y1, const SpanColour& c);
// Blends c onto the points SDL_RenderDrawPoints draws of pts[0 .. n), in order;
// false, drawing nothing, for coordinates float cannot hold exactly.
bool span_points(uint8_t* px, int pitch, int w, int h, const SDL_Point* pts, int n, const SpanColour& c);
// Blends c onto the border SDL_RenderDrawRect draws of the rectangle (x, y,
// rw, rh); false, drawing nothing, for one smaller than 2 x 2 or far out.
bool span_outline(uint8_t* px, int pitch, int w, int h, int x, int y, int rw, int rh, const SpanColour& c);
// Bottom-panel buttons, laid out afresh from the game record on every frame and every click.
enum HudKind : int32_t { HUD_BUILD = 0, HUD_TRAIN = 1, HUD_RESEARCH = 2, HUD_COMMAND = 3, HUD_ABILITY = 4 };
enum UnitCommand : int32_t { CMD_STOP = 0, CMD_ATTACK = 1, CMD_GATHER = 2, CMD_RETURN = 3, CMD_HOLD = 4 };
struct HudButton {
    int32_t x, y, w, h;
    int32_t kind;  // HudKind
    int32_t id;    // BuildingType, UnitType, ResearchKind, UnitCommand or Ability by kind
    const char* label;
    int32_t enabled;
    int32_t cost;
};
constexpr int HUD_MAX_BUTTONS = 64;
// Writes the current buttons into out (room for HUD_MAX_BUTTONS; further ones are dropped) and their number into *n.
void hud_layout(Game* g, HudButton* out, int* n);

// ---------------------------------------------------------------- snapshot

// Returns 1 when the image was written, 0 when it could not be.
int snapshot_capture(Game* g, const char* path);
// Writes an 8-bit RGBA PNG (one IDAT chunk, filter 0 on every row); 1 on success.
int png_save(const char* path, int w, int h, const uint8_t* rgba);
// Snapshot canvas: 640x360 pixels (bytes R, G, B, A), set only while a capture runs.
extern uint32_t* g_buf;
extern uint8_t g_sw, g_sh;
// Canvas primitives: each pixel clipped by itself, opaque stores (alpha 255), no blending.
void canvas_px(int x, int y, SDL_Color c);
void canvas_rect(int x, int y, int w, int h, SDL_Color c);
void canvas_disc(int cx, int cy, int r, SDL_Color c);
void canvas_ring(int cx, int cy, int r, int t, SDL_Color c);
void canvas_line(int x0, int y0, int x1, int y1, SDL_Color c);
// Doubles a 640x360 canvas into a 1280x720 RGBA image, alpha forced to 255.
void canvas_double(const uint32_t* canvas, uint8_t* out);
