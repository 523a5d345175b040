// The main loop's timing arithmetic, driven by a fake clock.
#include "core/MainLoop.h"

#include <gtest/gtest.h>

namespace {
// Runs the simulation part of frames on a fake clock.
struct Loop {
    SimulationTiming t;
    uint32_t now = 1000;
    uint32_t frameStart = 1000;
    int nbSteps = -1;
    int steps = 0;

    // One frame that began `ms` after the previous one; each step calls
    // `during` (which may move the clock). Returns the time the steps took.
    int frame(uint32_t ms, const std::function<void()>& during = {}) {
        now += ms;
        return t.advanceSimulation(frameStart, nbSteps, [this] { return now; }, [&] {
            ++steps;
            if (during)
                during();
        });
    }
};
} // namespace

TEST(MainLoop, FortyMsFramesRunTwoStepsAndCarryTheLag) {
    Loop loop;
    loop.frame(40);
    EXPECT_EQ(loop.t.frameTime, 40);
    EXPECT_EQ(loop.steps, 2);
    EXPECT_FLOAT_EQ(loop.t.simulationLag, 8.0f);
    EXPECT_EQ(loop.t.simulationTime, 32);
    loop.frame(10);
    EXPECT_EQ(loop.steps, 3);
    EXPECT_FLOAT_EQ(loop.t.simulationLag, 2.0f);
}

TEST(MainLoop, SpeedTwoOwesTwiceTheFrame) {
    Loop loop;
    loop.t.simulationSpeedFactor = 2.0f;
    loop.frame(40);
    EXPECT_EQ(loop.steps, 5);
    EXPECT_FLOAT_EQ(loop.t.simulationLag, 0.0f);
}

TEST(MainLoop, FrameRateFloorForgivesTheRemainingSteps) {
    // Floor 30 fps (33.3 ms), 20 ms of rendering, steps of 10 ms each: the
    // estimate after the second step is 20 * 2 / 1 = 40, so the frame stops.
    Loop loop;
    loop.t.lastRenderTime = 20;
    const int spent = loop.frame(80, [&] { loop.now += 10; }); // five steps owed
    EXPECT_EQ(loop.steps, 2);
    EXPECT_EQ(spent, 20);
    // 80 owed, 2 run, 3 forgiven: nothing below one step is left.
    EXPECT_FLOAT_EQ(loop.t.simulationLag, 0.0f);
    EXPECT_EQ(loop.t.simulationTime, 32);
}

TEST(MainLoop, NoFloorAndSpeedChange) {
    Loop slow;
    slow.t.minFPSForAcceleratedSim = 0.0f;
    slow.t.lastRenderTime = 1000;
    slow.frame(64, [&] { slow.now += 100; });
    EXPECT_EQ(slow.steps, 4) << "a floor of 0 never stops a frame for time";

    Loop changing;
    changing.frame(64, [&] { changing.t.simulationSpeedFactor = 3.0f; });
    EXPECT_EQ(changing.steps, 1) << "a speed change inside a step ends the frame's steps";
    EXPECT_FLOAT_EQ(changing.t.simulationLag, 0.0f);
}

TEST(MainLoop, StepCountdownPausedAndZeroStepTime) {
    Loop counted;
    counted.nbSteps = 1;
    counted.frame(40);
    EXPECT_EQ(counted.steps, 1);
    EXPECT_EQ(counted.nbSteps, 0);
    EXPECT_FLOAT_EQ(counted.t.simulationLag, 24.0f) << "leaving on the count forgives nothing";

    Loop paused;
    paused.t.paused = true;
    paused.frame(100);
    EXPECT_EQ(paused.t.simulationTime, 0);
    EXPECT_FLOAT_EQ(paused.t.simulationLag, 0.0f);

    Loop zero;
    zero.t.simulationStepTime = 0;
    zero.frame(100);
    EXPECT_EQ(zero.t.simulationTime, 0);

    Loop negative;
    negative.t.simulationSpeedFactor = -1.0f;
    negative.frame(100);
    EXPECT_EQ(negative.t.simulationTime, 0);
    EXPECT_LT(negative.t.simulationLag, 0.0f);
}

TEST(MainLoop, LastRenderTimeIsTheTimeAfterTheSteps) {
    SimulationTiming t;
    t.finishFrame(1000, 12, 1030);
    EXPECT_EQ(t.lastRenderTime, 18);
}
