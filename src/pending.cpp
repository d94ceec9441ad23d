// Weak placeholders for operations not yet built; a real definition in the
// main library always takes precedence. Removed once every module stands.
#include "brax.h"
#include <cstdarg>
// Gives a program that calls these game, map, unit, drawing, input, audio and save functions
// something to link against. The bodies ignore their arguments, change no state and return at
// once. Those with a result return a value-initialised one: 0 for numbers, null for pointers, the
// zero value for enums and zeroed fields for structs. Weak linkage lets a strong definition of the
// same function replace the body here without a duplicate-symbol error. Keep each parameter list
// equal to that of the strong definition, because C++ treats a different list as another overload.
__attribute__((weak)) void rng_seed(RNG* r, uint64_t seed) {}
// The generator does not advance and each draw is 0, so a caller that loops until it gets a
// nonzero draw would never finish.
__attribute__((weak)) uint64_t rng_u64(RNG* r) { return {}; }
__attribute__((weak)) uint32_t rng_u32(RNG* r) { return {}; }
// The bounds are ignored: rng_range(r, 5, 10) gives 0, which lies below lo. A caller that uses the
// result as an offset from lo must allow for that.
__attribute__((weak)) int rng_range(RNG* r, int lo, int hi) { return {}; }
__attribute__((weak)) float rng_f32(RNG* r) { return {}; }
// With this body linked, particle_spawn gets angle 0 and speed 0, so vx and vy start at 0 and a
// burst stays stacked on one point.
__attribute__((weak)) float rng_frange(RNG* r, float lo, float hi) { return {}; }
__attribute__((weak)) const UnitDef* unit_def(UnitType t, Faction f) { return {}; }
// The result is a null pointer, not an empty string, so it must be tested before it goes to strlen
// or a %s format.
__attribute__((weak)) const char* unit_name(UnitType t, Faction f) { return {}; }
__attribute__((weak)) const BldDef* bld_def(BuildingType t) { return {}; }
// A count of 0 agrees with the null from mission_get: a loop from 0 up to mission_count() never
// runs and so never meets that null.
__attribute__((weak)) int mission_count() { return {}; }
__attribute__((weak)) const MissionDef* mission_get(int id) { return {}; }
__attribute__((weak)) const char* faction_name(Faction f) { return {}; }
// All four channels are 0, alpha included, so under SDL's alpha blending this colour leaves the
// target as it was.
__attribute__((weak)) SDL_Color faction_color(Faction f) { return {}; }
// The same zero-valued Faction comes back whatever f is, so the answer can equal f itself.
__attribute__((weak)) Faction enemy_of(Faction f) { return {}; }
__attribute__((weak)) const char* research_name(ResearchKind k) { return {}; }
__attribute__((weak)) int research_cost(ResearchKind k, int level) { return {}; }
__attribute__((weak)) void config_init() {}
__attribute__((weak)) UnitRegistry* unit_card_registry() { return {}; }
__attribute__((weak)) UnitRegistry* bld_card_registry() { return {}; }
__attribute__((weak)) void map_init(GameMap* m, RNG* rng) {}
__attribute__((weak)) void map_free(GameMap* m) {}
// Since 0 tests as false, code guarded by this check skips every tile and so stays away from the
// null that map_tile returns.
__attribute__((weak)) int map_in_bounds(GameMap* m, int tx, int ty) { return {}; }
__attribute__((weak)) Tile* map_tile(GameMap* m, int tx, int ty) { return {}; }
__attribute__((weak)) int map_walkable(GameMap* m, int tx, int ty) { return {}; }
// Neither tx nor ty is written. The caller's variables keep their old values, so they need to be
// initialised before the call.
__attribute__((weak)) void map_world_to_tile(float wx, float wy, int* tx, int* ty) {}
__attribute__((weak)) void map_tile_to_world(int tx, int ty, float* wx, float* wy) {}
__attribute__((weak)) void map_update_fog(Game* g, Faction f) {}
// Both outputs stay untouched here, and the 0 result is all the caller gets back.
__attribute__((weak)) int map_find_nearest_scrap(GameMap* m, float wx, float wy, float* outx, float* outy) { return {}; }
__attribute__((weak)) void map_deplete_scrap(GameMap* m, int tx, int ty, int amount) {}
__attribute__((weak)) void map_scar_rubble(GameMap* m, int tx, int ty) {}
__attribute__((weak)) void map_scar_scrap_fleck(GameMap* m, int tx, int ty, int amount) {}
__attribute__((weak)) void map_scar_unit_death(GameMap* m, UnitType t, float wx, float wy) {}
__attribute__((weak)) void map_scar_bld_death(GameMap* m, int tx, int ty, int w, int h) {}
// Nothing is stored in out, so a Path that is reused still holds its earlier contents after the
// call.
__attribute__((weak)) int path_find(GameMap* m, int sx, int sy, int gx, int gy, Path* out) { return {}; }
__attribute__((weak)) void path_smooth(GameMap* m, Path* p) {}
// A null here makes bullet_update reset target_unit to -1, so the bullet flies on to its last aim
// point and deals no damage to a unit.
__attribute__((weak)) Unit* unit_by_id(Game* g, int id) { return {}; }
// Repeated calls give the same 0 and add nothing to g, so the results cannot tell one spawn from
// another.
__attribute__((weak)) int unit_spawn(Game* g, UnitType t, Faction f, float x, float y) { return {}; }
__attribute__((weak)) void unit_remove(Game* g, int idx) {}
__attribute__((weak)) void unit_apply_damage(Game* g, Unit* u, float dmg) {}
__attribute__((weak)) void unit_repath(Game* g, Unit* u, float gx, float gy) {}
__attribute__((weak)) void unit_issue_move(Game* g, int idx, float x, float y, int attackmove) {}
__attribute__((weak)) void unit_issue_move_group(Game* g, const int* list, int n, int attackmove, float x, float y) {}
__attribute__((weak)) void unit_issue_attack_unit(Game* g, int idx, int target) {}
__attribute__((weak)) void unit_issue_attack_bld(Game* g, int idx, int target) {}
__attribute__((weak)) void unit_issue_gather(Game* g, int idx, float x, float y) {}
__attribute__((weak)) void unit_issue_gather_nearest(Game* g, int idx) {}
__attribute__((weak)) void unit_issue_return(Game* g, int idx) {}
__attribute__((weak)) void unit_issue_stop(Game* g, int idx) {}
__attribute__((weak)) void unit_issue_hold(Game* g, int idx) {}
__attribute__((weak)) void unit_ability_use(Game* g, int idx) {}
__attribute__((weak)) void unit_select_single(Game* g, int idx, int add) {}
__attribute__((weak)) void unit_clear_selection(Game* g) {}
__attribute__((weak)) void unit_select_all(Game* g, Faction f) {}
__attribute__((weak)) void unit_select_in_rect(Game* g, int x0, int y0, int x1, int y1, int add) {}
__attribute__((weak)) void unit_update(Game* g, float dt) {}
__attribute__((weak)) Building* bld_by_id(Game* g, int id) { return {}; }
__attribute__((weak)) int bld_can_place(Game* g, BuildingType t, int tx, int ty) { return {}; }
__attribute__((weak)) int bld_spawn(Game* g, BuildingType t, Faction f, int tx, int ty) { return {}; }
__attribute__((weak)) void bld_remove(Game* g, int idx) {}
__attribute__((weak)) void bld_apply_damage(Game* g, Building* b, float dmg) {}
__attribute__((weak)) void bld_queue_unit(Game* g, int idx, UnitType t) {}
__attribute__((weak)) void bld_update(Game* g, float dt) {}
__attribute__((weak)) int bld_research(Game* g, Faction f, ResearchKind kind) { return {}; }
// The three bullet and three particle functions have strong definitions in src/projectiles.cpp,
// and those run when both files are linked.
__attribute__((weak)) void bullet_spawn(Game* g, float x, float y, int target_unit, int target_bld, float dmg, Faction f, int kind) {}
__attribute__((weak)) void bullet_place_at_prog(Bullet* b, float progress) {}
__attribute__((weak)) void bullet_update(Game* g, float dt) {}
__attribute__((weak)) void particle_spawn(Game* g, float x, float y, int kind, uint8_t cr, uint8_t cg, uint8_t cb) {}
__attribute__((weak)) void particle_burst(Game* g, float x, float y, int n, int kind, uint8_t cr, uint8_t cg, uint8_t cb) {}
__attribute__((weak)) void particle_update(Game* g, float dt) {}
__attribute__((weak)) void ai_update(Game* g, float dt) {}
__attribute__((weak)) void ai_run_faction(Game* g, Faction f) {}
__attribute__((weak)) void ai_command(Faction f, int diff) {}
// The value is not passed through even when it is in range: brax_clampi(7, 5, 10) gives 0.
__attribute__((weak)) int brax_clampi(int v, int lo, int hi) { return {}; }
__attribute__((weak)) void px(Canvas* c, int x, int y, SDL_Color col) {}
__attribute__((weak)) void fill_rect(Canvas* c, int x, int y, int w, int h, SDL_Color col) {}
__attribute__((weak)) void disc(Canvas* c, int cx, int cy, int rad, SDL_Color col) {}
__attribute__((weak)) void ring(Canvas* c, int cx, int cy, int rad, int t, SDL_Color col) {}
__attribute__((weak)) void line(Canvas* c, int x0, int y0, int x1, int y1, SDL_Color col) {}
// The input colour is dropped rather than returned unchanged, so the shade comes back with alpha 0
// as well.
__attribute__((weak)) SDL_Color lighten(SDL_Color c, float f) { return {}; }
__attribute__((weak)) SDL_Color darken(SDL_Color c, float f) { return {}; }
__attribute__((weak)) int sprites_init(Sprites* sp, SDL_Renderer* r) { return {}; }
__attribute__((weak)) void sprites_free(Sprites* sp) {}
__attribute__((weak)) SDL_Texture* sprites_make_terrain(SDL_Renderer* r, TerrainType t) { return {}; }
__attribute__((weak)) SDL_Texture* make_bullet(SDL_Renderer* r, int kind) { return {}; }
__attribute__((weak)) SDL_Texture* sprites_make_unit(SDL_Renderer* r, UnitType t, Faction f) { return {}; }
__attribute__((weak)) SDL_Texture* sprites_make_bld(SDL_Renderer* r, BuildingType t, Faction f) { return {}; }
__attribute__((weak)) TTF_Font* sprites_open_font(const char* path, int ptsize) { return {}; }
__attribute__((weak)) void engine_init(Game* g) {}
__attribute__((weak)) void engine_shutdown(Game* g) {}
// The caller still evaluates the variadic arguments, so their side effects happen although fmt is
// never read.
__attribute__((weak)) void engine_log(const char* fmt, ...) {}
__attribute__((weak)) void game_log(Game* g, const char* fmt, ...) {}
__attribute__((weak)) void engine_setup_match(Game* g, int mission) {}
__attribute__((weak)) void place_start(Game* g, Faction f) {}
__attribute__((weak)) void place_showcase(Game* g, Faction human, Faction enemy) {}
__attribute__((weak)) void engine_update(Game* g, float dt) {}
__attribute__((weak)) void engine_check_win(Game* g) {}
__attribute__((weak)) void print_stats(Game* g) {}
__attribute__((weak)) int save_game(Game* g, const char* path) { return {}; }
__attribute__((weak)) int load_game(Game* g, const char* path) { return {}; }
__attribute__((weak)) int render_init(Game* g) { return {}; }
__attribute__((weak)) void render_frame(Game* g) {}
__attribute__((weak)) void input_handle(Game* g, SDL_Event* e) {}
__attribute__((weak)) void input_camera(Game* g, float dt) {}
__attribute__((weak)) int audio_init() { return {}; }
__attribute__((weak)) void audio_shutdown() {}
__attribute__((weak)) void audio_sfx(int id) {}
__attribute__((weak)) void audio_music_tick(float dt) {}
__attribute__((weak)) int snapshot_capture(Game* g, const char* path) { return {}; }
// No file is created at path and the pixels in rgba are not read.
__attribute__((weak)) int png_save(const char* path, int w, int h, const uint8_t* rgba) { return {}; }
__attribute__((weak)) void sprites_paint_unit(Canvas* c, UnitType t, Faction f) {}
__attribute__((weak)) void sprites_paint_bld(Canvas* c, BuildingType t, Faction f) {}
__attribute__((weak)) void sprites_paint_terrain(Canvas* c, TerrainType t) {}
__attribute__((weak)) void sprites_paint_bullet(Canvas* c, int kind) {}
