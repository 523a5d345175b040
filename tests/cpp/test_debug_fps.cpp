// The frame-rate display's figures, fed by the main loop's timing on a fake
// clock, and the layout of its texts.
#include "core/MainLoop.h"
#include "ui/DebugFPS.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <string>
#include <vector>

namespace {

// The main loop's timing on a fake clock, with the display's figures
// accumulated after every frame, as the display does in its frame.
struct FakeLoop {
    SimulationTiming t;
    FrameRateFigures figures;
    float tickRate = 0.2f;
    uint32_t now = 5000;
    uint32_t frameStart = 5000;
    int nbSteps = -1;
    std::vector<int> refreshedAt; // frame numbers (from 1) of the refreshes
    std::string last[4];
    int frames = 0;

    void frame(uint32_t ms) {
        now += ms;
        const int simEnd = t.advanceSimulation(
            frameStart, nbSteps, [this] { return now; }, [] {});
        t.finishFrame(frameStart, simEnd, now);
        ++frames;
        figures.accumulate(t);
        if (figures.refreshDue(tickRate)) {
            figures.takeAverages(last);
            refreshedAt.push_back(frames);
        }
    }
};

TEST(DebugFPSFigures, SixteenMillisecondFrames) {
    FakeLoop loop;
    loop.t.lastRenderTime = 0;
    for (int i = 0; i < 13; ++i)
        loop.frame(16);
    ASSERT_EQ(loop.refreshedAt, (std::vector<int>{13})) << "208 ms >= 200 ms on the 13th frame";
    EXPECT_EQ(loop.last[0], "62.50");
    EXPECT_EQ(loop.last[1], "62.50");
    EXPECT_EQ(loop.last[2], "0.00");
    EXPECT_EQ(loop.last[3], "1.00");
    EXPECT_EQ(loop.figures.accumulatedTime, 0);
    EXPECT_EQ(loop.figures.nbFramesAccumulated, 0);
    for (int i = 0; i < 13; ++i)
        loop.frame(16);
    EXPECT_EQ(loop.refreshedAt, (std::vector<int>{13, 26}));

    FakeLoop everyFrame;
    everyFrame.tickRate = 0.0f;
    for (int i = 0; i < 3; ++i)
        everyFrame.frame(16);
    EXPECT_EQ(everyFrame.refreshedAt, (std::vector<int>{1, 2, 3}));
}

TEST(DebugFPSFigures, StepsPerFrameZeroFramesAndLateStart) {
    // 8 ms frames with 16 ms steps: no step, then one step; a 48 ms frame
    // runs three steps and adds three steps' worth.
    FakeLoop loop;
    loop.tickRate = 0.0f;
    loop.frame(8);
    EXPECT_EQ(loop.last[1], "0.00") << "a frame without a simulation step adds 0";
    EXPECT_EQ(loop.last[0], "125.00");
    loop.frame(8);
    EXPECT_EQ(loop.last[1], "125.00");
    loop.frame(48);
    EXPECT_EQ(loop.last[1], "62.50");
    EXPECT_EQ(loop.last[0], "20.83");

    // Render share: 4 ms of rendering in a 16 ms frame.
    FrameRateFigures share;
    SimulationTiming t;
    t.frameTime = 16;
    t.lastRenderTime = 4;
    t.simulationSpeedFactor = 2.5f;
    share.accumulate(t);
    std::string texts[4];
    share.takeAverages(texts);
    EXPECT_EQ(texts[2], "25.00");
    EXPECT_EQ(texts[3], "2.50");

    // A 0 ms frame counts as 1 ms; a zero step length adds no simulation rate.
    FrameRateFigures zero;
    t = SimulationTiming();
    t.frameTime = 0;
    t.simulationStepTime = 0;
    t.simulationTime = 32;
    zero.accumulate(t);
    EXPECT_EQ(zero.accumulatedTime, 1);
    EXPECT_FLOAT_EQ(zero.accumulatedValues[0], 1000.0f);
    EXPECT_FLOAT_EQ(zero.accumulatedValues[1], 0.0f);

    // Made after 1600 ms of simulation: its first frame counts all of it.
    FrameRateFigures late;
    t = SimulationTiming();
    t.frameTime = 16;
    t.simulationTime = 1600;
    late.accumulate(t);
    EXPECT_FLOAT_EQ(late.accumulatedValues[1], 6250.0f);
    EXPECT_EQ(late.lastSimulationTime, 1600);
}

TEST(DebugFPSFigures, RefreshPeriodConversion) {
    struct Case {
        float tickRate;
        int ms;
    } cases[] = {{0.2f, 200},   {0.0f, 0}, {1.0f, 1000},        {0.0159f, 15},
                 {-0.5f, -500}, {NAN, 0},  {1e20f, 2147483647}, {-1e20f, -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameRateFigures::refreshPeriodMs(c.tickRate), c.ms) << c.tickRate;
}

TEST(DebugFPSFigures, LayoutRightAlignsValuesAndPlacesLabels) {
    // A font of 7 pixels per character, measured on the widest line.
    auto width = [](const std::string& text) {
        size_t widest = 0, line = 0;
        for (char c : text) {
            line = c == '\n' ? 0 : line + 1;
            widest = std::max(widest, line);
        }
        return 7.0f * static_cast<float>(widest);
    };
    const std::string values[4] = {"62.50", "125.00", "0.00", "1.00"};
    const auto entries = DebugFPS::layout(values, glm::ivec2(600, 100), 1.5f, width);
    ASSERT_EQ(entries.size(), 5u);
    const char* texts[] = {"62.50", "\n125.00", "\n\n0.00", "\n\n\n1.00"};
    const int xs[] = {600 - 35, 600 - 42, 600 - 28, 600 - 28};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(entries[k].text, texts[k]);
        EXPECT_EQ(entries[k].position, glm::ivec2(xs[k], 100));
        EXPECT_EQ(entries[k].pivot, glm::vec2(0.0f, 0.0f));
    }
    EXPECT_EQ(entries[4].text, "FPS\nSim FPS\nRender time %\nSim speed factor\n");
    // Labels end 80 x zoom pixels left of the values' right edge.
    EXPECT_EQ(entries[4].position, glm::ivec2(600 - static_cast<int>(1.5f * 80.0f + 7.0f * 16), 100));
}

TEST(DebugFPSFigures, LayoutNearTheEndsOfTheIntRangeStaysInRange) {
    auto sevenPerCharacter = [](const std::string& text) { return 7.0f * static_cast<float>(text.size()); };
    const std::string values[4] = {"62.50", "125.00", "0.00", "1.00"};
    const int labelSpan = static_cast<int>(80.0f + sevenPerCharacter(DebugFPS::labels));
    struct Case {
        int x;
        int firstValueX; // x of the first value, right-aligned on x
        int labelX;
    };
    const Case cases[] = {
        {-2147483647, INT_MIN, INT_MIN},
        {INT_MIN, INT_MIN, INT_MIN},
        {INT_MIN + 35, INT_MIN, INT_MIN},
        {INT_MIN + 1000, INT_MIN + 1000 - 35, INT_MIN + 1000 - labelSpan},
        {INT_MAX, INT_MAX - 35, INT_MAX - labelSpan},
        {600, 600 - 35, 600 - labelSpan},
    };
    for (const Case& c : cases) {
        const auto entries = DebugFPS::layout(values, glm::ivec2(c.x, 100), 1.0f, sevenPerCharacter);
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[0].position, glm::ivec2(c.firstValueX, 100)) << c.x;
        EXPECT_EQ(entries[4].position, glm::ivec2(c.labelX, 100)) << c.x;
    }
    // Measures that are no length at all count as none; huge ones clamp.
    auto nan = [](const std::string&) { return NAN; };
    auto huge = [](const std::string&) { return 1e30f; };
    EXPECT_EQ(DebugFPS::layout(values, glm::ivec2(5, 0), 1.0f, nan)[0].position.x, 5);
    EXPECT_EQ(DebugFPS::layout(values, glm::ivec2(5, 0), 1.0f, huge)[0].position.x, INT_MIN);
}

} // namespace
