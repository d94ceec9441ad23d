// Pacing of the interactive loop on a renderer that does not wait for the display.
#include <gtest/gtest.h>

#include "brax.h"

TEST(FramePacing, DueTimesKeepTheRateAndNeverHurry) {
    struct Case {
        uint64_t due, now, period;
        uint64_t next, wait;
    } cases[] = {
        {0, 500, 100, 600, 0},      // first frame: due one period from now
        {600, 550, 100, 700, 50},   // early: wait for the due time, the next follows it
        {600, 600, 100, 700, 0},    // on time
        {600, 640, 100, 700, 0},    // a little late: no wait, the rate holds on average
        {600, 699, 100, 700, 0},    // late by less than a period
        {600, 700, 100, 700, 0},    // a period late: the next frame follows at once
        {600, 1399, 100, 700, 0},   // just under eight periods late: still made up
        {600, 1400, 100, 1500, 0},  // eight periods late: start afresh from now
        {600, 5000, 100, 5100, 0},  // long stall (a dragged window): no burst of frames after it
    };
    for (const Case& c : cases) {
        uint64_t wait = 12345;
        EXPECT_EQ(render_pace_next(c.due, c.now, c.period, &wait), c.next) << "due " << c.due << " now " << c.now;
        EXPECT_EQ(wait, c.wait) << "due " << c.due << " now " << c.now;
    }
}

TEST(FramePacing, SixtyFramesASecondOverAThousandFastFrames) {
    // Frames that take 3 ticks of a 1000-tick second, paced at 60: the loop's
    // own waits make it exactly the period on average.
    const uint64_t period = 1000 / 60;
    uint64_t due = 0, now = 1000;
    const uint64_t start = now;
    for (int i = 0; i < 1000; i++) {
        now += 3;
        uint64_t wait = 0;
        due = render_pace_next(due, now, period, &wait);
        now += wait;
    }
    EXPECT_EQ(now - start, 3 + 999 * period);
}

TEST(FramePacing, ASlowFrameIsMadeUpByTheNextOnes) {
    // At 100 ticks a period, frames of 10 ticks with one of 350 among them:
    // after 100 frames the loop stands where it would have without the hitch.
    const uint64_t period = 100;
    uint64_t due = 0, now = 0;
    for (int i = 0; i < 100; i++) {
        now += i == 20 ? 350 : 10;
        uint64_t wait = 0;
        due = render_pace_next(due, now, period, &wait);
        now += wait;
    }
    EXPECT_EQ(now, 10 + 99 * period);
}
