#include "ui/Plot.h"

#include "ui/PlotLayer.h"
#include "ui/UIManager.h"
#include "ui/WindowNames.h"

#include <imgui.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {
void requireTitle(const std::string& title) {
    ui::requireScriptWindowName(title, "A plot's title");
}
void requireFlags(int flags) {
    if (flags & ~Plot::allowedWindowFlags)
        throw std::invalid_argument("Plot window flags " + std::to_string(flags) +
                                    " hold bits that are not ImGui window flags");
}

// A window size ImGui can take: finite, not negative, at most 16384 pixels.
float windowLength(float v) {
    if (!std::isfinite(v) || v < 0.0f)
        return 0.0f;
    return v > 16384.0f ? 16384.0f : v;
}
} // namespace

Plot::Plot(const std::string& titleValue, int flagsValue, const std::shared_ptr<UIManager>& uiManager)
    : UIElement(requireGiven(uiManager, "Plot")), title(titleValue), flags(flagsValue) {
    requireTitle(title);
    requireFlags(flags);
    std::shared_ptr<UIManager> ui = requireUIManager();
    ui->requireUILayer("Plot");
    // Every plot made sets these in the shared plot style.
    plot::Style& style = plot::GetStyle();
    style.Colors[plot::Col_FrameBg].w = 0.3f;
    style.Colors[plot::Col_PlotBg].w = 0.5f;
    // Last: a constructor that throws after it would leave the claim behind.
    ui->plotWindows().claim(*this, title);
}

Plot::~Plot() {
    releaseWindow();
}

void Plot::releaseWindow() {
    // A UI manager that is gone took its plots' windows with it.
    if (auto ui = std::dynamic_pointer_cast<UIManager>(getManager()))
        ui->plotWindows().release(*this);
}

void Plot::deleteElement() {
    releaseWindow();
    // May release the last reference to this plot: nothing may follow.
    UIElement::deleteElement();
}

void Plot::setTitle(const std::string& value) {
    requireTitle(value);
    // A deleted plot is drawn no more: it takes no window.
    if (!isDeleted()) {
        if (auto ui = std::dynamic_pointer_cast<UIManager>(getManager()))
            ui->plotWindows().claim(*this, value);
    }
    title = value;
}

void Plot::setFlags(int value) {
    requireFlags(value);
    flags = value;
}

void Plot::addPoints(const std::string& name, float x, float y) {
    bool found = false;
    for (Series& s : series) {
        if (s.name == name) {
            s.xs.push_back(x);
            s.ys.push_back(y);
            found = true;
        }
    }
    if (!found)
        series.push_back({name, {x}, {y}});
    // Comparisons with NaN are false: NaN leaves the limits as they are.
    if (x > maxX && std::isfinite(x))
        maxX = x;
    if (y > maxY && std::isfinite(y))
        maxY = y;
}

void Plot::clear() {
    series.clear();
    maxX = 0.0f;
    maxY = 0.0f;
}

std::string Plot::lastValueText(float y) {
    if (y > static_cast<float>(INT_MIN) && y < static_cast<float>(INT_MAX))
        return std::to_string(static_cast<int>(y));
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(std::trunc(y)));
    return text;
}

void Plot::buildFrame() {
    requireUIManager();
    UIManager::requireOpenFrame("Plot");
    if (!plot::GetCurrentContext())
        throw std::runtime_error("Plot: no plot context exists");

    ui::requireFreeWindowName(title.c_str(), "A plot's title");
    ImGui::SetNextWindowSize(ImVec2(windowLength(size.x), windowLength(size.y)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3.0f, 3.0f));
    ImGui::Begin(title.c_str(), nullptr, flags & allowedWindowFlags);
    plot::PushStyleColor(plot::Col_FrameBg, ImVec4(0, 0, 0, 0));
    plot::PushStyleColor(plot::Col_PlotBg, ImVec4(0, 0, 0, 0));
    // A margin above the highest point, so that the line does not run along
    // the frame; nothing received yet is shown as the plotting layer shows
    // an empty range.
    const double top = static_cast<double>(maxY) * (1.0 + yTopMargin);
    plot::SetNextPlotLimits(0.0, static_cast<double>(maxX), 0.0, top, ImGuiCond_Always);
    if (plot::BeginPlot(title.c_str(), xAxisTitle.empty() ? nullptr : xAxisTitle.c_str(),
                        yAxisTitle.empty() ? nullptr : yAxisTitle.c_str(), ImVec2(-1, -1), plot::PlotFlags_NoTitle,
                        plot::AxisFlags_None, plot::AxisFlags_None)) {
        for (const Series& s : series) {
            const int count = static_cast<int>(s.xs.size());
            plot::PlotLine(s.name.c_str(), s.xs.data(), s.ys.data(), count, 0, static_cast<int>(sizeof(float)));
            if (annotateLastValue && count > 0) {
                const float x = s.xs.back(), y = s.ys.back();
                if (std::isfinite(x) && std::isfinite(y))
                    plot::AnnotateClamped(static_cast<double>(x), static_cast<double>(y), ImVec2(-1, 0), "%s",
                                          lastValueText(y).c_str());
            }
        }
        plot::EndPlot();
    }
    plot::PopStyleColor(2);
    ImGui::End();
    ImGui::PopStyleVar(1);
}
