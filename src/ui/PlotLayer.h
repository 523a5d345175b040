#pragma once
// The line plot of a Plot window, drawn with Dear ImGui's draw lists.
//
// A plot shows its frame and plot-area backgrounds and its axes as ImPlot
// draws them by default: major ticks about a "nice" interval apart with
// grid lines, tick marks and "%g" labels on both axes, nine minor ticks
// between two majors with fainter grid lines and shorter marks. Then axis
// labels (the y label written vertically), a legend with each series' colour
// and name, series in the colours of a fixed colour map, and notes in small
// boxes of their series' colour clamped inside the plot area.
//
// Each line series is reduced while it is drawn: the points falling in one
// pixel column of the plot area become at most four vertices (the first, the
// lowest and the highest in the order they come, and the last), which draws
// the same picture at a cost of one pass over the points, whatever their
// number.
#include <imgui.h>

#include <string>
#include <vector>

namespace plot {

// The colours of a plot.
struct Style {
    ImVec4 frameBg = ImVec4(0.16f, 0.29f, 0.48f, 0.54f); // the whole plot frame
    ImVec4 plotBg = ImVec4(0.00f, 0.00f, 0.00f, 0.50f);  // the plot area
    ImVec4 plotBorder = ImVec4(0.43f, 0.43f, 0.50f, 0.50f);
    ImVec4 axisText = ImVec4(1.00f, 1.00f, 1.00f, 1.00f); // tick labels and axis labels
    ImVec4 axisGrid = ImVec4(1.00f, 1.00f, 1.00f, 0.20f); // grid lines and tick marks
    float minorAlpha = 0.25f; // minor grid lines and tick marks: the grid colour's alpha times this
    ImVec4 legendBg = ImVec4(0.08f, 0.08f, 0.08f, 0.85f);
    ImVec4 legendBorder = ImVec4(0.43f, 0.43f, 0.50f, 0.50f);
    ImVec4 legendText = ImVec4(1.00f, 1.00f, 1.00f, 1.00f);
};

// The colour of the series drawn `index`-th (the colour map repeats).
ImVec4 seriesColor(int index);

// One line: `count` points read from `xs` and `ys`. A name starting with
// "##" is left out of the legend; text after "##" is not shown. Points with
// a NaN or infinite coordinate are skipped and break the line.
struct Series {
    const char* name = nullptr;
    const float* xs = nullptr;
    const float* ys = nullptr;
    int count = 0;
    // When not null: a text box left of the last point (vertically centred
    // on it, kept inside the plot area), in the series' colour.
    const char* note = nullptr;
};

struct LinePlot {
    const char* id = nullptr; // identifies the plot in its window; not shown
    // Axis labels; none when null or empty.
    const char* xLabel = nullptr;
    const char* yLabel = nullptr;
    // An empty range (min = max) is shown one unit wide around its value, as
    // ImPlot shows a fit to a single value; an inverted or non-finite one one
    // unit wide from min.
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    Style style;
    std::vector<Series> series;
};

// What a plot showed (for tests and measurements).
struct PlotInfo {
    ImVec2 frameMin, frameMax; // the whole item
    ImVec2 areaMin, areaMax;   // the plot area, where data are drawn
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    int itemCount = 0;    // series plotted
    int pathPoints = 0;   // points of the lines after reduction and clipping
    int lineVertices = 0; // draw-list vertices the lines added
    int annotations = 0;  // notes shown
    int xMajorTicks = 0, xMinorTicks = 0, yMajorTicks = 0, yMinorTicks = 0;
    std::vector<std::string> xTickLabels, yTickLabels; // the labels shown, in axis order
};

// Draws `plot` as one ImGui item filling what is left of the current
// window's content region, and writes what it showed into `shown`. False,
// drawing nothing and leaving `shown` as it was, outside a window of an open
// ImGui frame, for a null or empty id, or when the window is collapsed or
// the item clipped away.
bool draw(const LinePlot& plot, PlotInfo& shown);

// ---------------------------------------------------------------------------
// Series reduction (used by draw; exposed for tests).
namespace detail {

// Data to pixels: px = x * sx + ox, py = y * sy + oy; pixel columns of the
// plot area start at `left` and there are `columns` of them.
struct PixelTransform {
    double sx = 1, ox = 0, sy = 1, oy = 0;
    double left = 0;
    int columns = 1;
};

// What a reduced series is given to, point by point in series order.
class PathSink {
public:
    virtual ~PathSink() = default;
    virtual void point(double px, double py, int index) = 0;
    // A non-finite point interrupts the line here.
    virtual void breakLine() = 0;
};

// Feeds the `count` points of a series, reduced per pixel column, to `sink`.
// The points left and right of the plot area form one column on each side,
// so that the segments entering the area stay exact. Null arrays or a count
// of 0 or less feed nothing.
void reduceSeries(const float* xs, const float* ys, int count, const PixelTransform& t, PathSink& sink);

} // namespace detail
} // namespace plot
