#pragma once
// Plot: one fixed-size ImGui window with one line plot. Points are added by
// series name; the plot spans from 0 to the largest x and y received, and
// can label each series' last point with its whole value.
#include "ui/PlotLayer.h"
#include "ui/UIElement.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class Plot : public UIElement {
public:
    struct Series {
        std::string name;
        std::vector<float> xs; // same length as ys, in the order added
        std::vector<float> ys;
    };

    // Throws std::invalid_argument for an empty title, one whose window
    // another plot has (see PlotWindows) or flags outside
    // allowedWindowFlags, and std::runtime_error without a UI manager (or
    // once it has let go of the UI).
    Plot(const std::string& title, int flags, const std::shared_ptr<UIManager>& uiManager);
    ~Plot() override;

    // Gives up the plot's window, then deletes the plot.
    void deleteElement() override;

    void addPoints(const std::string& name, float x, float y);
    void clear();
    void buildFrame() override;

    const std::string& getTitle() const { return title; }
    // Throws std::invalid_argument for an empty title (an ImGui window needs
    // a name), or one whose window another plot of the UI manager has.
    void setTitle(const std::string& value);

    // Window flags: those of ImGui's public interface only (ImGui's internal
    // flags would make Begin fail); others throw std::invalid_argument.
    static constexpr int allowedWindowFlags = (1 << 21) - 1;
    int getFlags() const { return flags; }
    void setFlags(int value);

    // The text labelling a last value: the value truncated toward zero.
    static std::string lastValueText(float y);

    // The y axis reaches this fraction of the highest value above it.
    static constexpr double yTopMargin = 0.1;

    // What the plot showed when it was last drawn (for tests and
    // measurements); null before it first was.
    const plot::PlotInfo* lastShown() const { return drawnOnce ? &shown : nullptr; }

    std::vector<Series> series;
    float maxX = 0.0f;
    float maxY = 0.0f;

private:
    void releaseWindow();

    std::string title;
    plot::PlotInfo shown;
    bool drawnOnce = false;

public:
    int flags = 0;
    glm::vec2 size = glm::vec2(350.0f, 250.0f);
    std::string xAxisTitle;
    std::string yAxisTitle;
    bool annotateLastValue = false;
};
