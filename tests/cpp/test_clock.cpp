// Chrono's 32-bit tick arithmetic, at chosen tick counts (also across the
// wrap of the 32-bit count).
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Chrono, QueriesAtChosenTimesAlsoAcrossTheWrap) {
    // Start times: ordinary, just below 2^31, just below the 32-bit wrap.
    for (uint32_t start : {1000u, 0x7FFFFF00u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        Chrono chrono(1000, start);
        // (ms after the start, remaining, elapsed, fraction, running)
        const struct {
            uint32_t after;
            int remaining;
            int elapsed;
            float fraction;
            bool running;
        } rows[] = {{0, 1000, 0, 0.0f, true},
                    {250, 750, 250, 0.25f, true},
                    {999, 1, 999, 0.999f, true},
                    {1000, 0, 1000, 1.0f, false},
                    {1500, 0, 1500, 1.0f, false}};
        for (const auto& r : rows) {
            const uint32_t now = start + r.after;
            EXPECT_EQ(chrono.remainingTimeAt(now), r.remaining) << r.after;
            EXPECT_EQ(chrono.elapsedTimeAt(now), r.elapsed) << r.after;
            EXPECT_FLOAT_EQ(chrono.percentageElapsedAt(now), r.fraction) << r.after;
            EXPECT_EQ(chrono.isStillRunningAt(now), r.running) << r.after;
        }
        EXPECT_EQ(chrono.getTotalTime(), 1000);
    }
}

TEST(Chrono, ZeroAndNegativeLengths) {
    Chrono zero(0, 0xFFFFFFFFu);
    EXPECT_FALSE(zero.isStillRunningAt(0xFFFFFFFFu));
    EXPECT_EQ(zero.remainingTimeAt(0xFFFFFFFFu), 0);
    EXPECT_TRUE(std::isnan(zero.percentageElapsedAt(0xFFFFFFFFu)));
    EXPECT_FLOAT_EQ(zero.percentageElapsedAt(0u), 1.0f); // one ms later, across the wrap

    Chrono negative(-100, 50);
    EXPECT_FALSE(negative.isStillRunningAt(50));
    EXPECT_EQ(negative.remainingTimeAt(50), 0);
    EXPECT_LE(negative.percentageElapsedAt(50), 0.0f);
    EXPECT_LT(negative.percentageElapsedAt(60), 0.0f);
}

TEST(Chrono, ElapsedTimeOfAReadingBeforeTheStartIsNegative) {
    Chrono chrono(1000, 5);
    EXPECT_EQ(chrono.elapsedTimeAt(0xFFFFFFFFu), -6);
    EXPECT_EQ(chrono.remainingTimeAt(0xFFFFFFFFu), 1006);
}

TEST(Clock, TickDifferencesAreSigned32Bit) {
    EXPECT_EQ(Clock::tickDifference(5u, 0xFFFFFFFBu), 10);
    EXPECT_EQ(Clock::tickDifference(0xFFFFFFFBu, 5u), -10);
    EXPECT_EQ(static_cast<int32_t>(0x80000000u), INT32_MIN); // past 2^31 ms the absolute time is negative
}
