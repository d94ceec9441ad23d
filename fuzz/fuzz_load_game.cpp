// Feeds arbitrary bytes to the save-file loader; it must refuse or accept
// without crashing, reading out of bounds or leaving the record half-written.
#include "brax.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

Game* g_game = nullptr;
std::string g_path;

void setup() {
    g_headless = 1;
    g_game = new Game();
    engine_init(g_game);
    char tmpl[] = "/tmp/fuzz_load_game_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    g_path = tmpl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_game) setup();
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    const int before_units = g_game->unit_count;
    const int before_blds = g_game->bld_count;
    if (load_game(g_game, g_path.c_str())) {
        // Whatever was accepted must be something the game can index safely.
        if (g_game->map.w != MAP_W || g_game->map.h != MAP_H || !g_game->map.tiles) std::abort();
        if (g_game->unit_count < 0 || g_game->unit_count > MAX_UNITS) std::abort();
        if (g_game->bld_count < 0 || g_game->bld_count > MAX_BUILDINGS) std::abort();
        for (int i = 0; i < g_game->unit_count; i++)
            if (g_game->units[i].id >= g_game->unit_next_id) std::abort();
        for (int i = 0; i < g_game->bld_count; i++)
            if (g_game->buildings[i].id >= g_game->bld_next_id) std::abort();
        // An accepted file must also be safe to play on.
        for (int s = 0; s < 2; s++) engine_update(g_game, 1.0f / 30.0f);
    } else if (g_game->unit_count != before_units || g_game->bld_count != before_blds) {
        std::abort();
    }
    return 0;
}
