// The main loop's timing arithmetic, driven by a fake clock.
#include "core/MainLoop.h"

#include <gtest/gtest.h>

namespace {
struct FakeClock {
    uint32_t now = 1000;
    SimulationTiming::Ticks ticks() {
        return [this] { return now; };
    }
};
} // namespace

TEST(MainLoop, FortyMsFramesRunTwoStepsAndCarryTheLag) {
    SimulationTiming t;
    FakeClock clock;
    uint32_t frameStart = clock.now;
    int nbSteps = -1;
    int steps = 0;
    clock.now += 40;
    t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(t.frameTime, 40);
    EXPECT_EQ(steps, 2);
    EXPECT_FLOAT_EQ(t.simulationLag, 8.0f);
    EXPECT_EQ(t.simulationTime, 32);
    clock.now += 10;
    t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(steps, 3);
    EXPECT_FLOAT_EQ(t.simulationLag, 2.0f);
}

TEST(MainLoop, SpeedTwoOwesTwiceTheFrame) {
    SimulationTiming t;
    t.simulationSpeedFactor = 2.0f;
    FakeClock clock;
    uint32_t frameStart = clock.now;
    int nbSteps = -1;
    int steps = 0;
    clock.now += 40;
    t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(steps, 5);
    EXPECT_FLOAT_EQ(t.simulationLag, 0.0f);
}

TEST(MainLoop, FrameRateFloorForgivesTheRemainingSteps) {
    // Floor 30 fps (33.3 ms), 20 ms of rendering, steps of 10 ms each: the
    // estimate after the second step is 20 * 2 / 1 = 40, so the frame stops.
    SimulationTiming t;
    t.lastRenderTime = 20;
    FakeClock clock;
    uint32_t frameStart = clock.now;
    int nbSteps = -1;
    int steps = 0;
    clock.now += 80; // five steps owed
    const int spent = t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] {
        ++steps;
        clock.now += 10;
    });
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(spent, 20);
    // 80 owed, 2 run, 3 forgiven: nothing below one step is left.
    EXPECT_FLOAT_EQ(t.simulationLag, 0.0f);
    EXPECT_EQ(t.simulationTime, 32);
}

TEST(MainLoop, NoFloorAndSpeedChange) {
    SimulationTiming t;
    t.minFPSForAcceleratedSim = 0.0f;
    t.lastRenderTime = 1000;
    FakeClock clock;
    uint32_t frameStart = clock.now;
    int nbSteps = -1;
    int steps = 0;
    clock.now += 64;
    t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] {
        ++steps;
        clock.now += 100;
    });
    EXPECT_EQ(steps, 4) << "a floor of 0 never stops a frame for time";

    steps = 0;
    t.simulationLag = 0.0f;
    clock.now += 64;
    frameStart = clock.now - 64;
    t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] {
        ++steps;
        t.simulationSpeedFactor = 3.0f;
    });
    EXPECT_EQ(steps, 1) << "a speed change inside a step ends the frame's steps";
    EXPECT_FLOAT_EQ(t.simulationLag, 0.0f);
}

TEST(MainLoop, StepCountdownPausedAndZeroStepTime) {
    SimulationTiming t;
    FakeClock clock;
    uint32_t frameStart = clock.now;
    int nbSteps = 1;
    int steps = 0;
    clock.now += 40;
    t.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(nbSteps, 0);
    EXPECT_FLOAT_EQ(t.simulationLag, 24.0f) << "leaving on the count forgives nothing";

    SimulationTiming paused;
    paused.paused = true;
    nbSteps = -1;
    clock.now += 100;
    paused.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(paused.simulationTime, 0);
    EXPECT_FLOAT_EQ(paused.simulationLag, 0.0f);

    SimulationTiming zero;
    zero.simulationStepTime = 0;
    clock.now += 100;
    zero.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(zero.simulationTime, 0);

    SimulationTiming negative;
    negative.simulationSpeedFactor = -1.0f;
    clock.now += 100;
    negative.advanceSimulation(frameStart, nbSteps, clock.ticks(), [&] { ++steps; });
    EXPECT_EQ(negative.simulationTime, 0);
    EXPECT_LT(negative.simulationLag, 0.0f);
}

TEST(MainLoop, LastRenderTimeIsTheTimeAfterTheSteps) {
    SimulationTiming t;
    t.finishFrame(1000, 12, 1030);
    EXPECT_EQ(t.lastRenderTime, 18);
}
