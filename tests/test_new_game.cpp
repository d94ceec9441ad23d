// A record from engine_new_game is zero already, so its first engine_init
// skips the clearing; every later engine_init of it must clear it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "brax.h"

namespace {

// Bytes of g other than the wreck array's address, which differs per record.
bool same_but_wrecks(Game* a, Game* b) {
    Wreck* wa = a->wrecks;
    Wreck* wb = b->wrecks;
    a->wrecks = b->wrecks = nullptr;
    const bool same = memcmp(a, b, sizeof(Game)) == 0;
    a->wrecks = wa;
    b->wrecks = wb;
    return same;
}

}  // namespace

TEST(NewGame, FirstInitOfAFreshRecordEqualsInitOfJunk) {
    g_headless = 1;
    Game* junk = (Game*)malloc(sizeof(Game));
    ASSERT_NE(junk, nullptr);
    memset(junk, 0x5A, sizeof(Game));
    engine_init(junk);
    Game* fresh = engine_new_game();
    ASSERT_NE(fresh, nullptr);
    engine_init(fresh);
    EXPECT_TRUE(same_but_wrecks(fresh, junk));

    // Used, shut down and started again: the second init clears what the first left.
    memset(fresh->units, 0x77, sizeof fresh->units);
    fresh->unit_count = 9;
    engine_shutdown(fresh);
    engine_init(fresh);
    EXPECT_TRUE(same_but_wrecks(fresh, junk));

    // A second fresh record does not spare the first one's next init.
    Game* other = engine_new_game();
    ASSERT_NE(other, nullptr);
    fresh->scrap[1] = 1234;
    engine_shutdown(fresh);
    engine_init(fresh);
    EXPECT_EQ(fresh->scrap[1], 0);
    engine_init(other);
    EXPECT_TRUE(same_but_wrecks(other, junk));

    for (Game* g : {junk, fresh, other}) {
        engine_shutdown(g);
        free(g);
    }
}
