#pragma once
// The engine's own line-plotting layer, drawn with Dear ImGui's draw lists.
//
// Immediate mode, like ImGui itself: inside an ImGui window,
//
//     plot::SetNextPlotLimits(0, 10, 0, 5, ImGuiCond_Always);
//     if (plot::BeginPlot("speed", "time", "m/s", ImVec2(-1, -1))) {
//         plot::PlotLine("walker", xs, ys, count);
//         plot::AnnotateClamped(x, y, ImVec2(-1, 0), "%s", "12");
//         plot::EndPlot();
//     }
//
// A plot shows its frame and plot-area backgrounds and its axes as ImPlot
// draws them by default: major ticks about a "nice" interval apart with
// grid lines, tick marks and "%g" labels on both axes, nine minor ticks
// between two majors with fainter grid lines and shorter marks. Then axis
// labels (the y label written vertically), a legend with each series' colour
// and name, series in the colours of a fixed colour map, and annotations in
// small boxes of their series' colour clamped inside the plot area.
//
// Each line series is reduced while it is drawn: the points falling in one
// pixel column of the plot area become at most four vertices (the first, the
// lowest and the highest in the order they come, and the last), which draws
// the same picture at a cost of one pass over the points, whatever their
// number.
//
// Misuse never asserts: without a context the style calls throw
// std::runtime_error; BeginPlot outside an ImGui frame or inside another plot
// returns false; PlotLine, AnnotateClamped and EndPlot outside a plot do
// nothing; PopStyleColor pops at most what was pushed.
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plot {

enum PlotFlags_ {
    PlotFlags_None = 0,
    PlotFlags_NoTitle = 1 << 0,  // the title is not shown (it still identifies the plot)
    PlotFlags_NoLegend = 1 << 1, // no legend box
};

enum AxisFlags_ {
    AxisFlags_None = 0,
    AxisFlags_NoLabel = 1 << 0,      // the axis label is not shown
    AxisFlags_NoGridLines = 1 << 1,  // no grid lines across the plot area
    AxisFlags_NoTickMarks = 1 << 2,  // no tick marks on the edge of the plot area
    AxisFlags_NoTickLabels = 1 << 3, // no numbers along the axis
};

enum Col_ {
    Col_Line = 0,         // line colour; the automatic value takes the colour map
    Col_LegendBg = 1,     // legend background
    Col_LegendBorder = 2, // legend border
    Col_LegendText = 3,   // legend text
    Col_TitleText = 4,    // plot title
    Col_FrameBg = 5,      // background of the whole plot frame
    Col_PlotBg = 6,       // background of the plot area
    Col_PlotBorder = 7,   // border of the plot area
    Col_AxisText = 8,     // tick labels and axis labels
    Col_AxisGrid = 9,     // grid lines and tick marks
    Col_COUNT
};

// The colour value meaning "chosen automatically" (only for Col_Line).
const ImVec4 AutoColor = ImVec4(0.0f, 0.0f, 0.0f, -1.0f);

struct Style {
    float LineWeight = 1.0f;             // line thickness in pixels
    ImVec2 PlotPadding = ImVec2(8, 8);   // between the frame and its contents
    ImVec2 LabelPadding = ImVec2(4, 4);  // around title, labels and tick labels
    ImVec2 LegendPadding = ImVec2(8, 8); // between the plot area's corner and the legend
    ImVec2 LegendInnerPadding = ImVec2(4, 4);
    ImVec2 AnnotationPadding = ImVec2(2, 1); // around an annotation's text
    ImVec2 MajorTickLen = ImVec2(10, 10);    // tick marks into the plot area, x and y axes
    ImVec2 MinorTickLen = ImVec2(5, 5);
    float MinorAlpha = 0.25f; // minor grid lines and tick marks: the grid colour's alpha times this
    ImVec4 Colors[Col_COUNT];
    Style();
};

struct Context;

// Makes a context and makes it the current one.
Context* CreateContext();
// Destroys `ctx` (the current context when null); destroying the current
// context leaves none current.
void DestroyContext(Context* ctx = nullptr);
Context* GetCurrentContext();
void SetCurrentContext(Context* ctx);

// The current context's style; throws std::runtime_error without a context.
Style& GetStyle();
// Replace one style colour until the matching PopStyleColor. An index out of
// range throws std::out_of_range; no context throws std::runtime_error.
void PushStyleColor(int idx, const ImVec4& col);
void PushStyleColor(int idx, ImU32 col);
void PopStyleColor(int count = 1);

// The colour map the series take their colours from, in order.
int GetColormapSize();
ImVec4 GetColormapColor(int index);

// Forgets what the context keeps of the plots begun in the ImGui window of
// identifier `windowId` (their limits), for a window that is gone.
void ForgetWindow(ImGuiID windowId);

// Limits of the next plot begun: ImGuiCond_Always forces them at every call,
// ImGuiCond_Once (or FirstUseEver, Appearing) only when the plot is new.
// Without limits a plot keeps those it had (0 to 1 at first). An empty range
// (min = max) is shown one unit wide around its value, as ImPlot shows a fit
// to a single value; an inverted or non-finite one one unit wide from min.
void SetNextPlotLimits(double xMin, double xMax, double yMin, double yMax, ImGuiCond cond = ImGuiCond_Once);

// Begins a plot as one ImGui item of the current window. `size`: a positive
// component is pixels, 0 a default (400 x 300), a negative one the space left
// in the window minus its magnitude. Empty or null labels show no label.
// Returns false when nothing is to be drawn (then EndPlot is not called).
// A plot has one x and one y axis.
bool BeginPlot(const char* titleId, const char* xLabel = nullptr, const char* yLabel = nullptr,
               const ImVec2& size = ImVec2(-1, 0), int flags = PlotFlags_None, int xFlags = AxisFlags_None,
               int yFlags = AxisFlags_None);

// A line through `count` points read from `xs` and `ys`: point k is element
// (offset + k) mod count, elements `stride` bytes apart. A label starting
// with "##" is left out of the legend; text after "##" is not shown.
// Points with a NaN or infinite coordinate are skipped and break the line.
void PlotLine(const char* labelId, const float* xs, const float* ys, int count, int offset = 0,
              int stride = static_cast<int>(sizeof(float)));

// A text box at the point (x, y) moved by `pixelOffset`: a negative x offset
// puts the box left of the point, a positive one right, 0 centres it (the
// same for y, negative above); the box is kept inside the plot area. It takes
// the colour of the series plotted last. Non-finite points are skipped.
void AnnotateClamped(double x, double y, const ImVec2& pixelOffset, const char* fmt, ...) IM_FMTARGS(4);

void EndPlot();

// What the last plot ended in the current context showed (for tests and
// measurements); null before the first.
struct PlotInfo {
    ImVec2 frameMin, frameMax; // the whole item
    ImVec2 areaMin, areaMax;   // the plot area, where data are drawn
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    int itemCount = 0;    // series plotted
    int pathPoints = 0;   // points of the lines after reduction and clipping
    int lineVertices = 0; // draw-list vertices the lines added
    int annotations = 0;
    int xMajorTicks = 0, xMinorTicks = 0, yMajorTicks = 0, yMinorTicks = 0;
    std::vector<std::string> xTickLabels, yTickLabels; // the labels shown, in axis order
};
const PlotInfo* GetLastPlotInfo();

// ---------------------------------------------------------------------------
// Series reduction (used by PlotLine; exposed for tests).
namespace detail {

// Data to pixels: px = x * sx + ox, py = y * sy + oy; pixel columns of the
// plot area start at `left` and there are `columns` of them.
struct PixelTransform {
    double sx = 1, ox = 0, sy = 1, oy = 0;
    double left = 0;
    int columns = 1;
};

// Feeds the points of a series, reduced per pixel column, to `sink`:
// sink.point(px, py, index) for each kept point, in series order, and
// sink.breakLine() where a non-finite point interrupts the line. The points
// left and right of the plot area form one column on each side, so that the
// segments entering the area stay exact.
template <typename Sink>
void reduceSeries(const float* xs, const float* ys, int count, int offset, int stride, const PixelTransform& t,
                  Sink& sink) {
    if (!xs || !ys || count <= 0 || stride <= 0)
        return;
    offset %= count;
    if (offset < 0)
        offset += count;

    // One column's run of points, in data coordinates with their numbers.
    struct Kept {
        float x, y;
        int index;
    };
    bool active = false;
    int column = 0;
    Kept first{}, last{}, low{}, high{};
    // Data x bounds inside which a point surely falls in the run's column
    // (narrowed a little, so that rounding never puts a point in the wrong
    // column; points near the edges take the exact path).
    double sureLo = 0, sureHi = 0;
    const bool increasing = t.sx > 0 && std::isfinite(t.sx) && std::isfinite(t.ox);

    auto emit = [&](const Kept& p) {
        double px = static_cast<double>(p.x) * t.sx + t.ox;
        double py = static_cast<double>(p.y) * t.sy + t.oy;
        // Far beyond any screen: kept finite for the clipping.
        px = px < -1e300 ? -1e300 : (px > 1e300 ? 1e300 : px);
        py = py < -1e300 ? -1e300 : (py > 1e300 ? 1e300 : py);
        sink.point(px, py, p.index);
    };
    auto flush = [&] {
        if (!active)
            return;
        emit(first);
        const Kept* a = &low;
        const Kept* b = &high;
        if (b->index < a->index) {
            const Kept* swap = a;
            a = b;
            b = swap;
        }
        if (a->index != first.index && a->index != last.index)
            emit(*a);
        if (b->index != first.index && b->index != last.index && b->index != a->index)
            emit(*b);
        if (last.index != first.index)
            emit(last);
        active = false;
    };

    const double right = static_cast<double>(t.columns);
    // The exact path: a point's column from its pixel x.
    auto feed = [&](float fx, float fy, int k) {
        if (!(std::fabs(fx) <= FLT_MAX) || !(std::fabs(fy) <= FLT_MAX)) { // NaN or infinite
            flush();
            sink.breakLine();
            return;
        }
        const double c = static_cast<double>(fx) * t.sx + t.ox - t.left;
        const int col = c < 0.0 ? -1 : (c >= right ? t.columns : static_cast<int>(c));
        const Kept p{fx, fy, k};
        if (active && col == column) {
            last = p;
            if (fy < low.y)
                low = p;
            if (fy > high.y)
                high = p;
            return;
        }
        flush();
        active = true;
        column = col;
        first = last = low = high = p;
        if (increasing) {
            // Column col covers pixels [left + col, left + col + 1); the side
            // columns reach to infinity.
            const double lo = col < 0 ? -HUGE_VAL : (t.left + col - t.ox) / t.sx;
            const double hi = col >= t.columns ? HUGE_VAL : (t.left + col + 1 - t.ox) / t.sx;
            const double margin =
                (std::isfinite(lo) && std::isfinite(hi) ? (hi - lo) : 1.0) * 1e-6 +
                1e-12 * (std::fabs(std::isfinite(lo) ? lo : 0.0) + std::fabs(std::isfinite(hi) ? hi : 0.0));
            sureLo = lo + margin;
            sureHi = hi - margin;
        } else {
            sureLo = 1;
            sureHi = 0; // empty: every point takes the exact path
        }
    };

    int k = 0;
    auto range = [&](int from, int to) {
        const char* bx = reinterpret_cast<const char*>(xs);
        const char* by = reinterpret_cast<const char*>(ys);
        const bool packed = stride == static_cast<int>(sizeof(float));
        auto at = [&](const char* base, int i) {
            if (packed)
                return reinterpret_cast<const float*>(base)[i];
            float v;
            std::memcpy(&v, base + static_cast<std::ptrdiff_t>(i) * stride, sizeof(float));
            return v;
        };
        int i = from;
        while (i < to) {
            if (active) {
                // The common case: points that stay in the run's column only
                // move its lowest and highest point.
                const int start = i;
                // The bounds in single precision, rounded inwards.
                float lo = static_cast<float>(sureLo), hi = static_cast<float>(sureHi);
                if (static_cast<double>(lo) < sureLo)
                    lo = std::nextafter(lo, HUGE_VALF);
                if (static_cast<double>(hi) > sureHi)
                    hi = std::nextafter(hi, -HUGE_VALF);
                float lowY = low.y, highY = high.y;
                int lowI = -1, highI = -1;
                for (; i < to; ++i) {
                    const float x = at(bx, i);
                    const float y = at(by, i);
                    if (!(x > lo && x < hi) || !(std::fabs(y) <= FLT_MAX))
                        break;
                    if (y < lowY) {
                        lowY = y;
                        lowI = i;
                    }
                    if (y > highY) {
                        highY = y;
                        highI = i;
                    }
                }
                if (i > start) {
                    const int base = k - start;
                    if (lowI >= 0)
                        low = {at(bx, lowI), lowY, base + lowI};
                    if (highI >= 0)
                        high = {at(bx, highI), highY, base + highI};
                    last = {at(bx, i - 1), at(by, i - 1), base + i - 1};
                    k += i - start;
                }
                if (i >= to)
                    break;
            }
            feed(at(bx, i), at(by, i), k++);
            ++i;
        }
    };
    range(offset, count);
    range(0, offset);
    flush();
}

} // namespace detail
} // namespace plot
