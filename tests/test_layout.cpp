/*
 * Fails unless one Game record takes more than 20,000,000 bytes.
 */
#include <gtest/gtest.h>
#include "brax.h"
TEST(Layout, GameRecordSize){ EXPECT_GT(sizeof(Game), 20000000u); }
