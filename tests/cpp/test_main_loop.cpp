// The main loop's timing arithmetic, driven by a fake clock.
#include "core/MainLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        return t.advanceSimulation(
            frameStart, nbSteps, [this] { return now; },
            [&] {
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

TEST(MainLoop, HostileSettingsStillEndEveryFrame) {
    // Whatever the speed factor, step time and frame-rate floor, one frame
    // runs a bounded number of steps, and the loop recovers once the
    // settings are sane again.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float speed;
        int stepTime;
        float floor;
        uint32_t frameMs;
    } cases[] = {
        {9.223372e18f, 16, 0.0f, 16},  // 2**63, no floor
        {9.223372e18f, 1, 1e-30f, 16}, // a floor nobody reaches
        {9.223372e18f, 1, nan, 16},
        {inf, 16, 0.0f, 16},
        {inf, 16, 0.0f, 0}, // inf * 0 is NaN
        {nan, 16, 0.0f, 16},
        {3.4e38f, 2147483647, 0.0f, 1000},
        {1e9f, 1, -5.0f, 1000},
    };
    for (const Case& c : cases) {
        Loop loop;
        loop.t.simulationSpeedFactor = c.speed;
        loop.t.simulationStepTime = c.stepTime;
        loop.t.minFPSForAcceleratedSim = c.floor;
        for (int frame = 0; frame < 3; ++frame) {
            const int before = loop.steps;
            loop.frame(c.frameMs);
            EXPECT_LE(loop.steps - before, SimulationTiming::maxStepsPerFrame) << c.speed << " " << c.stepTime;
            EXPECT_FALSE(std::isnan(loop.t.simulationLag));
            EXPECT_LT(loop.t.simulationLag, inf);
        }
        // Back to the defaults: the next frames run as if nothing happened.
        loop.t.simulationSpeedFactor = 1.0f;
        loop.t.simulationStepTime = 16;
        loop.t.minFPSForAcceleratedSim = 30.0f;
        const int before = loop.steps;
        loop.frame(40);
        EXPECT_EQ(loop.steps - before, 2) << c.speed << " " << c.stepTime;
    }
}

TEST(MainLoop, StepsBeyondTheBoundAreForgiven) {
    Loop loop;
    loop.t.minFPSForAcceleratedSim = 0.0f;
    loop.t.simulationSpeedFactor = 9.223372e18f;
    loop.frame(16);
    EXPECT_EQ(loop.steps, SimulationTiming::maxStepsPerFrame);
    EXPECT_EQ(loop.t.simulationTime, 16 * SimulationTiming::maxStepsPerFrame);
    EXPECT_FLOAT_EQ(loop.t.simulationLag, 0.0f);
    // Just above the bound: the bound is run, the rest dropped.
    Loop edge;
    edge.t.minFPSForAcceleratedSim = 0.0f;
    edge.t.simulationStepTime = 1;
    edge.frame(SimulationTiming::maxStepsPerFrame + 5);
    EXPECT_EQ(edge.steps, SimulationTiming::maxStepsPerFrame);
    EXPECT_FLOAT_EQ(edge.t.simulationLag, 0.0f);
    // Just below it: every owed step runs.
    Loop below;
    below.t.minFPSForAcceleratedSim = 0.0f;
    below.t.simulationStepTime = 1;
    below.frame(SimulationTiming::maxStepsPerFrame - 1);
    EXPECT_EQ(below.steps, SimulationTiming::maxStepsPerFrame - 1);
}

TEST(MainLoop, CountsAndSimulatedTimeNeverOverflow) {
    // A step of 2**31 - 1 ms wraps the simulated time around as the tick
    // counts wrap; a countdown of INT_MIN sets no limit.
    Loop loop;
    loop.t.minFPSForAcceleratedSim = 0.0f;
    loop.t.simulationStepTime = 2147483647;
    loop.t.simulationLag = 2.0f * 2147483647.0f;
    loop.nbSteps = std::numeric_limits<int>::min();
    loop.frame(0);
    EXPECT_EQ(loop.steps, 2);
    EXPECT_EQ(loop.t.simulationTime, -2);
    EXPECT_EQ(loop.nbSteps, std::numeric_limits<int>::min());
}
