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
// A plot shows its frame and plot-area backgrounds, grid lines, y tick
// labels (x tick labels unless hidden), axis labels (the y label written
// vertically), a legend with each series' colour and name, series in the
// colours of a fixed colour map, and annotations in small boxes of their
// series' colour clamped inside the plot area.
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

#include <cmath>
#include <cstdint>
#include <cstring>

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
    float LineWeight = 1.0f;                 // line thickness in pixels
    ImVec2 PlotPadding = ImVec2(8, 8);       // between the frame and its contents
    ImVec2 LabelPadding = ImVec2(4, 4);      // around title, labels and tick labels
    ImVec2 LegendPadding = ImVec2(8, 8);     // between the plot area's corner and the legend
    ImVec2 LegendInnerPadding = ImVec2(4, 4);
    ImVec2 AnnotationPadding = ImVec2(2, 1); // around an annotation's text
    float TickLength = 6.0f;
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

// Limits of the next plot begun: ImGuiCond_Always forces them at every call,
// ImGuiCond_Once (or FirstUseEver, Appearing) only when the plot is new.
// Without limits a plot keeps those it had (0 to 1 at first).
void SetNextPlotLimits(double xMin, double xMax, double yMin, double yMax, ImGuiCond cond = ImGuiCond_Once);

// Begins a plot as one ImGui item of the current window. `size`: a positive
// component is pixels, 0 a default (400 x 300), a negative one the space left
// in the window minus its magnitude. Empty or null labels show no label.
// Returns false when nothing is to be drawn (then EndPlot is not called).
// Secondary y axes are not drawn by this layer: their flags and labels are
// accepted and have no effect.
bool BeginPlot(const char* titleId, const char* xLabel = nullptr, const char* yLabel = nullptr,
               const ImVec2& size = ImVec2(-1, 0), int flags = PlotFlags_None, int xFlags = AxisFlags_None,
               int yFlags = AxisFlags_None, int y2Flags = AxisFlags_NoGridLines,
               int y3Flags = AxisFlags_NoGridLines, const char* y2Label = nullptr, const char* y3Label = nullptr);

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
    int itemCount = 0;     // series plotted
    int pathPoints = 0;    // points of the lines after reduction and clipping
    int lineVertices = 0;  // draw-list vertices the lines added
    int annotations = 0;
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

    struct Kept {
        double x, y;
        int index;
    };
    bool active = false;
    int column = 0;
    Kept first{}, last{}, low{}, high{};

    auto flush = [&] {
        if (!active)
            return;
        sink.point(first.x, first.y, first.index);
        const Kept* a = &low;
        const Kept* b = &high;
        if (b->index < a->index) {
            const Kept* swap = a;
            a = b;
            b = swap;
        }
        if (a->index != first.index && a->index != last.index)
            sink.point(a->x, a->y, a->index);
        if (b->index != first.index && b->index != last.index && b->index != a->index)
            sink.point(b->x, b->y, b->index);
        if (last.index != first.index)
            sink.point(last.x, last.y, last.index);
        active = false;
    };

    const double right = static_cast<double>(t.columns);
    auto feed = [&](float fx, float fy, int k) {
        if (!std::isfinite(fx) || !std::isfinite(fy)) {
            flush();
            sink.breakLine();
            return;
        }
        const double px = static_cast<double>(fx) * t.sx + t.ox;
        const double py = static_cast<double>(fy) * t.sy + t.oy;
        if (!std::isfinite(px) || !std::isfinite(py)) {
            flush();
            sink.breakLine();
            return;
        }
        const double c = px - t.left;
        const int col = c < 0.0 ? -1 : (c >= right ? t.columns : static_cast<int>(c));
        if (active && col == column) {
            last = {px, py, k};
            if (py < low.y)
                low = last;
            if (py > high.y)
                high = last;
            return;
        }
        flush();
        active = true;
        column = col;
        first = last = low = high = {px, py, k};
    };

    int k = 0;
    auto range = [&](int from, int to) {
        if (stride == static_cast<int>(sizeof(float))) {
            for (int i = from; i < to; ++i)
                feed(xs[i], ys[i], k++);
        } else {
            const char* px = reinterpret_cast<const char*>(xs);
            const char* py = reinterpret_cast<const char*>(ys);
            for (int i = from; i < to; ++i) {
                float x, y;
                std::memcpy(&x, px + static_cast<std::ptrdiff_t>(i) * stride, sizeof(float));
                std::memcpy(&y, py + static_cast<std::ptrdiff_t>(i) * stride, sizeof(float));
                feed(x, y, k++);
            }
        }
    };
    range(offset, count);
    range(0, offset);
    flush();
}

} // namespace detail
} // namespace plot
