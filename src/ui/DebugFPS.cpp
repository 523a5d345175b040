/*
 * Averages per-frame timing figures and shows them as a text column near the right edge of the
 * window. FrameRateFigures sums four figures each frame: frames per second, simulation steps per
 * second, render time as a percentage of the frame, and the speed factor. Once tickRate seconds of
 * frame time have gone by, it turns the sums into two-decimal averages and starts again.
 * DebugFPS::buildFrame measures text with ImGui and calls update, which accumulates and, when a
 * refresh is due, lays the values out right-aligned. InGameText then draws them.
 */
#include "ui/DebugFPS.h"

#include "core/MainLoop.h"
#include "core/Window.h"
#include "ui/UIManager.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

void FrameRateFigures::accumulate(const SimulationTiming& timing) {
    // A zero or negative frame time counts as 1 ms, which keeps the divisions finite.
    const int frameTime = timing.frameTime > 0 ? timing.frameTime : 1;
    const float perSecond = 1000.0f / static_cast<float>(frameTime);
    accumulatedValues[0] += 1000.0f / static_cast<float>(frameTime);
    if (timing.simulationStepTime > 0)
        accumulatedValues[1] += static_cast<float>(timing.simulationTime - lastSimulationTime) * perSecond /
                                static_cast<float>(timing.simulationStepTime);
    // Example: 5 ms of rendering in a 20 ms frame adds 25.
    accumulatedValues[2] += static_cast<float>(timing.lastRenderTime) * 100.0f / static_cast<float>(frameTime);
    accumulatedValues[3] += timing.simulationSpeedFactor;
    accumulatedTime += frameTime;
    nbFramesAccumulated += 1;
    lastSimulationTime = timing.simulationTime;
}

int FrameRateFigures::refreshPeriodMs(float tickRate) {
    const float ms = tickRate * 1000.0f;
    // A NaN rate gives period 0, so a refresh is due every frame; out-of-range values saturate
    // instead of overflowing the cast.
    if (std::isnan(ms))
        return 0;
    if (ms >= 2147483520.0f)
        return INT_MAX;
    if (ms <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(ms);
}

bool FrameRateFigures::refreshDue(float tickRate) const {
    // A negative tickRate gives a negative period, which is always reached.
    return accumulatedTime >= refreshPeriodMs(tickRate);
}

void FrameRateFigures::takeAverages(std::string (&texts)[4]) {
    for (int k = 0; k < 4; ++k) {
        // Without any frames, each average shows as 0.00.
        const float average =
            nbFramesAccumulated > 0 ? accumulatedValues[k] / static_cast<float>(nbFramesAccumulated) : 0.0f;
        char text[64];
        std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(average));
        texts[k] = text;
        accumulatedValues[k] = 0.0f;
    }
    accumulatedTime = 0;
    nbFramesAccumulated = 0;
}

DebugFPS::DebugFPS(const std::shared_ptr<UIManager>& uiManager) : InGameText(uiManager, "DebugFPS") {
    std::shared_ptr<Window> window = requireUIManager()->getWindow();
    if (!window)
        throw std::runtime_error("DebugFPS needs its UI manager to be a component of a window");
    const glm::ivec2 size = window->getWindowSize();
    // Anchored 40 pixels left of the right edge and a third of the way down, using the window size
    // at construction.
    screenPosition = glm::ivec2(size.x - 40, size.y / 3);
}

DebugFPS::~DebugFPS() = default;

void DebugFPS::update(const SimulationTiming& timing, float zoom,
                      const std::function<float(const std::string&)>& textWidth) {
    accumulate(timing);
    if (!refreshDue(tickRate))
        return;
    std::string values[4];
    takeAverages(values);
    texts = layout(values, screenPosition, zoom, textWidth);
}

namespace {
// x - width, where width is a measured length in pixels: (int)width taken
// toward zero, computed in double and clamped to the int range, so that a
// position near the range's ends gives the nearest position instead of
// overflowing.
int leftOf(int x, double width) {
    // A NaN width counts as zero, which leaves x unchanged.
    if (std::isnan(width))
        width = 0.0;
    const double left = static_cast<double>(x) - std::trunc(width);
    return static_cast<int>(std::clamp(left, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
} // namespace

// Each entry starts at screenPosition.x minus its measured width, so the right ends line up at
// screenPosition.x. The labels sit further left by zoom × labelGap in addition to their own width.
std::vector<InGameText::TextEntry> DebugFPS::layout(const std::string (&values)[4], glm::ivec2 screenPosition,
                                                    float zoom,
                                                    const std::function<float(const std::string&)>& textWidth) {
    std::vector<TextEntry> entries;
    for (int k = 0; k < 4; ++k) {
        // k newlines put value k on line k of a window sharing the others' top.
        const std::string text = std::string(static_cast<size_t>(k), '\n') + values[k];
        const double width = static_cast<double>(textWidth(text));
        entries.push_back(
            {text, glm::ivec2(leftOf(screenPosition.x, width), screenPosition.y), glm::vec2(0.0f, 0.0f)});
    }
    const std::string labelText = labels;
    const double labelSpan = static_cast<double>(zoom * labelGap + textWidth(labelText));
    entries.push_back(
        {labelText, glm::ivec2(leftOf(screenPosition.x, labelSpan), screenPosition.y), glm::vec2(0.0f, 0.0f)});
    return entries;
}

void DebugFPS::buildFrame() {
    std::shared_ptr<Window> window = requireUIManager()->getWindow();
    if (!window)
        throw std::runtime_error("DebugFPS needs its UI manager to be a component of a window");
    // The open ImGui frame is checked first, because the width callback asks ImGui to measure text
    // with its current font.
    UIManager::requireOpenFrame("DebugFPS");
    update(*window, Window::getDPIZoom(), [](const std::string& text) {
        return ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x;
    });
    InGameText::buildFrame();
}
