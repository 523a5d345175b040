#pragma once
// The frame-rate display: an in-game text that shows, right-aligned in a
// column, the averages of the main loop's figures over a refresh period:
// frame rate, simulation rate, share of the frame spent rendering, and
// simulation speed factor.
#include "ui/InGameText.h"

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SimulationTiming;

// The figures' arithmetic, apart from ImGui and the window, so that it can be
// fed fixed frame times.
struct FrameRateFigures {
    // Sums since the last refresh: FPS, Sim FPS, Render time %, Sim speed factor.
    float accumulatedValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int accumulatedTime = 0;     // milliseconds of frame time since the last refresh
    int nbFramesAccumulated = 0; // frames since the last refresh
    int lastSimulationTime = 0;  // the window's simulation time at the previous frame

    // Adds one frame's figures. A frame of 0 ms counts as 1 ms; without a
    // simulation step length the simulation rate adds 0.
    void accumulate(const SimulationTiming& timing);
    // Whether the period since the last refresh has reached `tickRate` seconds.
    bool refreshDue(float tickRate) const;
    // The four averages written with two decimals; the sums and counters
    // start again from 0.
    void takeAverages(std::string (&texts)[4]);

    // (int)(tickRate x 1000), toward zero; NaN counts as 0 and values out of
    // range as the nearest int.
    static int refreshPeriodMs(float tickRate);
};

class DebugFPS : public InGameText, public FrameRateFigures {
public:
    static constexpr const char* labels = "FPS\nSim FPS\nRender time %\nSim speed factor\n";
    // Pixels between the labels' right edge and the values' right edge, at
    // DPI zoom 1.
    static constexpr float labelGap = 80.0f;

    // The default screen position comes from the size of the UI manager's
    // window: (width - 40, height / 3). Throws std::runtime_error when the
    // UI manager is gone or is not a component of a window.
    explicit DebugFPS(const std::shared_ptr<UIManager>& uiManager);
    ~DebugFPS() override;

    void buildFrame() override;

    // Adds one frame of `timing` and, when due, replaces `texts` with the
    // averages laid out at screenPosition: each value right-aligned on
    // screenPosition.x on its own line, the labels `labelGap` x `zoom`
    // pixels further left. `textWidth` measures a text in pixels.
    void update(const SimulationTiming& timing, float zoom,
                const std::function<float(const std::string&)>& textWidth);

    // The five entries of a refresh: the four value texts, then the labels.
    static std::vector<TextEntry> layout(const std::string (&values)[4], glm::ivec2 screenPosition, float zoom,
                                         const std::function<float(const std::string&)>& textWidth);

    glm::ivec2 screenPosition = glm::ivec2(0, 0); // right edge (x) and top (y) of the values
    float tickRate = 0.2f;                        // seconds between two refreshes
};
