#include "ui/Plot.h"

#include "ui/UIManager.h"
#include "ui/WindowNames.h"

#include <imgui.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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
    // Every plot made sets these in the style of the UI manager's plots.
    ui->plotStyle.frameBg.w = 0.3f;
    ui->plotStyle.plotBg.w = 0.5f;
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
    std::shared_ptr<UIManager> ui = requireUIManager();
    UIManager::requireOpenFrame("Plot");

    ui::requireFreeWindowName(title.c_str(), "A plot's title");
    ImGui::SetNextWindowSize(ImVec2(windowLength(size.x), windowLength(size.y)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3.0f, 3.0f));
    ImGui::Begin(title.c_str(), nullptr, flags & allowedWindowFlags);
    plot::LinePlot line;
    line.id = title.c_str();
    line.xLabel = xAxisTitle.c_str();
    line.yLabel = yAxisTitle.c_str();
    // From 0 to the largest point, with a margin above the highest one, so
    // that the line does not run along the frame; nothing received yet is
    // shown as the plot shows an empty range.
    line.xMax = static_cast<double>(maxX);
    line.yMax = static_cast<double>(maxY) * (1.0 + yTopMargin);
    // Transparent frame and plot area.
    line.style = ui->plotStyle;
    line.style.frameBg = ImVec4(0, 0, 0, 0);
    line.style.plotBg = ImVec4(0, 0, 0, 0);
    std::vector<std::string> notes(annotateLastValue ? series.size() : 0);
    for (size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        plot::Series drawn;
        drawn.name = s.name.c_str();
        drawn.xs = s.xs.data();
        drawn.ys = s.ys.data();
        drawn.count = static_cast<int>(s.xs.size());
        if (annotateLastValue && !s.ys.empty()) {
            notes[i] = lastValueText(s.ys.back());
            drawn.note = notes[i].c_str();
        }
        line.series.push_back(drawn);
    }
    if (plot::draw(line, shown))
        drawnOnce = true;
    ImGui::End();
    ImGui::PopStyleVar(1);
}
