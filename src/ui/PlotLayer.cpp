// The line plot of a Plot window.
//
// Index of this file:
// [SECTION] Colours and sizes
// [SECTION] Ranges and ticks
// [SECTION] Text
// [SECTION] Series reduction
// [SECTION] Lines: clipping and the draw list
// [SECTION] The plot
//
// draw() lays the plot out from its frame inwards (axis labels, tick
// labels, the plot area), draws the backgrounds, the grid, the tick marks and
// labels, then each series' line clipped to the plot area, the notes, the
// legend and the area's border, in that order.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/PlotLayer.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plot {

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Colours and sizes
//-----------------------------------------------------------------------------

const ImVec4 colormap[] = {
    ImVec4(0.30f, 0.69f, 1.00f, 1.0f), // sky blue
    ImVec4(1.00f, 0.55f, 0.10f, 1.0f), // orange
    ImVec4(0.25f, 0.80f, 0.30f, 1.0f), // green
    ImVec4(0.95f, 0.25f, 0.25f, 1.0f), // red
    ImVec4(0.70f, 0.45f, 0.95f, 1.0f), // violet
    ImVec4(0.95f, 0.85f, 0.20f, 1.0f), // yellow
    ImVec4(0.20f, 0.85f, 0.85f, 1.0f), // cyan
    ImVec4(0.95f, 0.45f, 0.75f, 1.0f), // pink
    ImVec4(0.65f, 0.50f, 0.35f, 1.0f), // brown
    ImVec4(0.75f, 0.75f, 0.75f, 1.0f), // grey
};
constexpr int colormapSize = static_cast<int>(sizeof(colormap) / sizeof(colormap[0]));

constexpr float lineWeight = 1.0f;     // line thickness in pixels
const ImVec2 plotPadding(8, 8);        // between the frame and its contents
const ImVec2 labelPadding(4, 4);       // around labels and tick labels
const ImVec2 legendPadding(8, 8);      // between the plot area's corner and the legend
const ImVec2 legendInnerPadding(4, 4); // inside the legend box
const ImVec2 notePadding(2, 1);        // around a note's text
const ImVec2 majorTickLength(10, 10);  // tick marks into the plot area, x and y axes
const ImVec2 minorTickLength(5, 5);    // the same for minor ticks

// Vertices a polyline may add at most per point (anti-aliased thick lines).
constexpr int verticesPerPolylinePoint = 4;
// Longest polyline handed to the draw list at once (16-bit indices).
constexpr int polylineChunk = 4096;
// Without large-mesh support in the renderer, lines stop before a draw list
// nears 16-bit vertex indices, leaving room for what the window draws next.
constexpr unsigned vertexLimitWithoutOffsets = 60000;

ImU32 colorU32(const ImVec4& c) {
    return ImGui::GetColorU32(c);
}

//-----------------------------------------------------------------------------
// [SECTION] Ranges and ticks
//-----------------------------------------------------------------------------

// A range that can be divided by. An empty one (a single value) is centred
// on its value, one unit wide, as a fit to a single value is; inverted or
// non-finite ranges become one unit wide from their low end.
void fixRange(double& lo, double& hi) {
    if (!std::isfinite(lo))
        lo = 0;
    if (std::isfinite(hi) && std::fabs(hi - lo) < 1e-300) {
        const double centre = lo;
        lo = centre - 0.5;
        hi = centre + 0.5;
        return;
    }
    if (!std::isfinite(hi) || !(hi > lo) || !std::isfinite(hi - lo))
        hi = lo + 1;
}

// A "nice" number (1, 2 or 5 times a power of ten) near x: rounded to the
// nearest one, or the smallest one at least x.
double niceNumber(double x, bool round) {
    const double exponent = std::floor(std::log10(x));
    const double power = std::pow(10.0, exponent);
    const double f = x / power;
    double nice;
    if (round)
        nice = f < 1.5 ? 1 : (f < 3 ? 2 : (f < 7 ? 5 : 10));
    else
        nice = f <= 1 ? 1 : (f <= 2 ? 2 : (f <= 5 ? 5 : 10));
    return nice * power;
}

struct Tick {
    double value;
    bool major;
    bool labelled;
    std::string label;
    ImVec2 labelSize;
};

// The ticks of an axis, as ImPlot places them by default: about ten major
// ticks per 400 pixels across (300 up), one "nice" interval apart, each
// labelled with "%g"; nine minor ticks between two majors. When the labels
// would not fit side by side, every other one is left out.
std::vector<Tick> makeTicks(double lo, double hi, float pixels, bool horizontal) {
    std::vector<Tick> ticks;
    const int majors = std::max(2, static_cast<int>(std::round(pixels / (horizontal ? 400.0f : 300.0f) * 10.0f)));
    const double range = niceNumber((hi - lo) * 0.99, false);
    const double interval = niceNumber(range / (majors - 1), true);
    if (!(interval > 0) || !std::isfinite(interval))
        return ticks;
    constexpr int minorsPerInterval = 10;
    const double first = std::floor(lo / interval);
    const double last = std::ceil(hi / interval);
    auto contains = [&](double v) { return v >= lo && v <= hi; };
    float labelsLength = 0;
    for (double k = first; k <= last && ticks.size() < 2000; ++k) {
        double major = k * interval;
        // Rounding must not write zero as a tiny number.
        if (major - interval < 0 && major + interval > 0)
            major = 0;
        if (contains(major)) {
            char text[64];
            std::snprintf(text, sizeof(text), "%g", major);
            Tick tick{major, true, true, text, ImGui::CalcTextSize(text)};
            labelsLength += horizontal ? tick.labelSize.x : tick.labelSize.y;
            ticks.push_back(std::move(tick));
        }
        for (int i = 1; i < minorsPerInterval; ++i) {
            const double minor = major + i * interval / minorsPerInterval;
            if (contains(minor))
                ticks.push_back(Tick{minor, false, false, {}, ImVec2(0, 0)});
        }
    }
    if (labelsLength > pixels) {
        bool keep = true;
        for (Tick& tick : ticks) {
            if (!tick.major)
                continue;
            tick.labelled = keep;
            keep = !keep;
        }
    }
    return ticks;
}

float widestLabel(const std::vector<Tick>& ticks) {
    float widest = 0;
    for (const Tick& tick : ticks)
        if (tick.labelled)
            widest = std::max(widest, tick.labelSize.x);
    return widest;
}

//-----------------------------------------------------------------------------
// [SECTION] Text
//-----------------------------------------------------------------------------

// The text shown for a label: up to "##".
std::string displayed(const char* label) {
    if (!label)
        return {};
    const char* end = std::strstr(label, "##");
    return end ? std::string(label, end) : std::string(label);
}

// Text rotated a quarter turn counter-clockwise, read from bottom to top:
// `pos` is the bottom-left corner of the rotated text.
void addVerticalText(ImDrawList* drawList, ImVec2 pos, ImU32 color, const char* text) {
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* s = text;
    const char* end = text + std::strlen(text);
    float pen = 0;
    while (s < end) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, s, end);
        s += n > 0 ? n : 1;
        if (c == 0)
            break;
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
        if (!g)
            continue;
        if (g->Visible) {
            const float x0 = pen + g->X0 * scale, x1 = pen + g->X1 * scale;
            const float y0 = g->Y0 * scale, y1 = g->Y1 * scale;
            // Glyph space (x right, y down) to the window: (gx, gy) -> (pos.x + gy, pos.y - gx).
            drawList->PrimReserve(6, 4);
            drawList->PrimQuadUV(ImVec2(pos.x + y0, pos.y - x0), ImVec2(pos.x + y0, pos.y - x1),
                                 ImVec2(pos.x + y1, pos.y - x1), ImVec2(pos.x + y1, pos.y - x0),
                                 ImVec2(g->U0, g->V0), ImVec2(g->U1, g->V0), ImVec2(g->U1, g->V1),
                                 ImVec2(g->U0, g->V1), color);
        }
        pen += g->AdvanceX * scale;
    }
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Series reduction
//-----------------------------------------------------------------------------

void detail::reduceSeries(const float* xs, const float* ys, int count, const PixelTransform& t, PathSink& sink) {
    if (!xs || !ys || count <= 0)
        return;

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
        if (b->index < a->index)
            std::swap(a, b);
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

    int i = 0;
    while (i < count) {
        if (active) {
            // The common case: points that stay in the run's column only move
            // its lowest and highest point.
            const int start = i;
            // The bounds in single precision, rounded inwards.
            float lo = static_cast<float>(sureLo), hi = static_cast<float>(sureHi);
            if (static_cast<double>(lo) < sureLo)
                lo = std::nextafter(lo, HUGE_VALF);
            if (static_cast<double>(hi) > sureHi)
                hi = std::nextafter(hi, -HUGE_VALF);
            float lowY = low.y, highY = high.y;
            int lowI = -1, highI = -1;
            for (; i < count; ++i) {
                const float x = xs[i];
                const float y = ys[i];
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
                if (lowI >= 0)
                    low = {xs[lowI], lowY, lowI};
                if (highI >= 0)
                    high = {xs[highI], highY, highI};
                last = {xs[i - 1], ys[i - 1], i - 1};
            }
            if (i >= count)
                break;
        }
        feed(xs[i], ys[i], i);
        ++i;
    }
    flush();
}

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Lines: clipping and the draw list
//-----------------------------------------------------------------------------

bool drawListFull(ImDrawList* drawList, int extraVertices) {
    if (drawList->Flags & ImDrawListFlags_AllowVtxOffset)
        return false;
    return drawList->_VtxCurrentIdx + static_cast<unsigned>(extraVertices) > vertexLimitWithoutOffsets;
}

// Clips the reduced path to the plot area (with a margin for the line's
// width) and hands it to the draw list as polylines.
class LineSink : public detail::PathSink {
public:
    LineSink(ImDrawList* target, std::vector<ImVec2>& buffer, ImU32 lineColor, const ImRect& area)
        : drawList(target), poly(buffer), color(lineColor) {
        const double margin = lineWeight + 2.0;
        x0 = area.Min.x - margin;
        y0 = area.Min.y - margin;
        x1 = area.Max.x + margin;
        y1 = area.Max.y + margin;
        poly.clear();
    }

    void flushPolyline() {
        if (poly.size() >= 2 && !stopped) {
            const int n = static_cast<int>(poly.size());
            if (drawListFull(drawList, n * verticesPerPolylinePoint + 64)) {
                stopped = true;
            } else {
                drawList->AddPolyline(poly.data(), n, color, ImDrawFlags_None, lineWeight);
                pathPoints += n;
            }
        }
        poly.clear();
    }

    void point(double x, double y, int) override {
        if (!hasPrev) {
            hasPrev = true;
            px = x;
            py = y;
            return;
        }
        // Liang-Barsky clipping of the segment (px, py) -> (x, y).
        const double dx = x - px, dy = y - py;
        double t0 = 0, t1 = 1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {px - x0, x1 - px, py - y0, y1 - py};
        bool visible = true;
        for (int i = 0; i < 4 && visible; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0)
                    visible = false;
            } else {
                const double r = q[i] / p[i];
                if (p[i] < 0) {
                    if (r > t1)
                        visible = false;
                    else if (r > t0)
                        t0 = r;
                } else {
                    if (r < t0)
                        visible = false;
                    else if (r < t1)
                        t1 = r;
                }
            }
        }
        if (visible) {
            if (t0 > 0 || poly.empty()) {
                flushPolyline();
                append(px + t0 * dx, py + t0 * dy);
            }
            append(px + t1 * dx, py + t1 * dy);
            if (t1 < 1)
                flushPolyline();
        } else {
            flushPolyline();
        }
        px = x;
        py = y;
    }

    void breakLine() override {
        flushPolyline();
        hasPrev = false;
    }

    int pathPoints = 0;

private:
    void append(double x, double y) {
        if (poly.size() >= static_cast<size_t>(polylineChunk)) {
            const ImVec2 back = poly.back();
            flushPolyline();
            poly.push_back(back);
        }
        // Pixel centres, as ImGui's own lines (and this plot's grid) take them.
        poly.emplace_back(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    }

    ImDrawList* drawList;
    std::vector<ImVec2>& poly;
    ImU32 color;
    double x0, y0, x1, y1; // clip rectangle
    bool hasPrev = false;
    double px = 0, py = 0;
    bool stopped = false;
};

//-----------------------------------------------------------------------------
// [SECTION] The plot
//-----------------------------------------------------------------------------

// The plot's limits and its area on the screen.
struct Frame {
    double xMin, xMax, yMin, yMax;
    ImRect area;

    ImVec2 toPixels(double x, double y) const {
        const double w = area.Max.x - area.Min.x;
        const double h = area.Max.y - area.Min.y;
        const double px = area.Min.x + (x - xMin) * w / (xMax - xMin);
        const double py = area.Max.y - (y - yMin) * h / (yMax - yMin);
        return ImVec2(static_cast<float>(std::max(-1e7, std::min(1e7, px))),
                      static_cast<float>(std::max(-1e7, std::min(1e7, py))));
    }
};

// Grid lines, tick marks from the plot area's bottom (x) or left (y) edge
// inwards, and tick labels of one axis.
void drawAxis(ImDrawList* drawList, const Frame& f, const std::vector<Tick>& ticks, bool horizontal,
              const Style& style, int& majors, int& minors, std::vector<std::string>& labels) {
    const ImRect& area = f.area;
    ImVec4 minorGrid = style.axisGrid;
    minorGrid.w *= style.minorAlpha;
    const ImU32 majorColor = colorU32(style.axisGrid);
    const ImU32 minorColor = colorU32(minorGrid);
    const ImU32 text = colorU32(style.axisText);
    for (const Tick& tick : ticks) {
        const ImU32 color = tick.major ? majorColor : minorColor;
        if (horizontal) {
            const float x = std::round(f.toPixels(tick.value, f.yMin).x);
            const float length = tick.major ? majorTickLength.x : minorTickLength.x;
            drawList->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), color);
            drawList->AddLine(ImVec2(x, area.Max.y), ImVec2(x, area.Max.y - length), color);
            if (tick.labelled)
                drawList->AddText(ImVec2(std::round(x - tick.labelSize.x * 0.5f), area.Max.y + labelPadding.y),
                                  text, tick.label.c_str());
        } else {
            const float y = std::round(f.toPixels(f.xMin, tick.value).y);
            const float length = tick.major ? majorTickLength.y : minorTickLength.y;
            drawList->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), color);
            drawList->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Min.x + length, y), color);
            if (tick.labelled)
                drawList->AddText(ImVec2(area.Min.x - labelPadding.x - tick.labelSize.x,
                                         std::round(y - tick.labelSize.y * 0.5f)),
                                  text, tick.label.c_str());
        }
        if (tick.labelled)
            labels.push_back(tick.label);
        ++(tick.major ? majors : minors);
    }
}

// A box of the series' colour a pixel left of its point and centred on it
// vertically, kept inside the plot area; dark text on light colours and
// light text on dark ones.
void drawNote(ImDrawList* drawList, const ImRect& area, ImVec2 anchor, const ImVec4& color, const char* text) {
    const ImVec2 ts = ImGui::CalcTextSize(text);
    const ImVec2 box(ts.x + 2 * notePadding.x, ts.y + 2 * notePadding.y);
    ImVec2 pos(anchor.x - 1 - box.x, anchor.y - box.y * 0.5f);
    pos.x = std::max(area.Min.x, std::min(pos.x, area.Max.x - box.x));
    pos.y = std::max(area.Min.y, std::min(pos.y, area.Max.y - box.y));
    const float luminance = 0.299f * color.x + 0.587f * color.y + 0.114f * color.z;
    const ImU32 textColor = luminance > 0.5f ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255);
    drawList->AddRectFilled(pos, pos + box, colorU32(color), 2.0f);
    drawList->AddText(pos + notePadding, textColor, text);
}

struct LegendEntry {
    std::string name;
    ImU32 color;
};

// The legend in the top-left corner of the plot area.
void drawLegend(ImDrawList* drawList, const ImRect& area, const Style& style,
                const std::vector<LegendEntry>& legend) {
    if (legend.empty())
        return;
    const float line = ImGui::GetTextLineHeight();
    float width = 0;
    for (const LegendEntry& e : legend)
        width = std::max(width, ImGui::CalcTextSize(e.name.c_str()).x);
    const ImVec2 pad = legendInnerPadding;
    const ImVec2 min = area.Min + legendPadding;
    const ImVec2 max(min.x + pad.x * 3 + line + width,
                     min.y + pad.y * 2 + line * static_cast<float>(legend.size()));
    drawList->AddRectFilled(min, max, colorU32(style.legendBg));
    drawList->AddRect(min, max, colorU32(style.legendBorder));
    const ImU32 text = colorU32(style.legendText);
    for (size_t i = 0; i < legend.size(); ++i) {
        const ImVec2 row(min.x + pad.x, min.y + pad.y + line * static_cast<float>(i));
        drawList->AddRectFilled(row + ImVec2(1, 1), row + ImVec2(line - 1, line - 1), legend[i].color);
        drawList->AddText(ImVec2(row.x + line + pad.x, row.y), text, legend[i].name.c_str());
    }
}

} // namespace

ImVec4 seriesColor(int index) {
    index %= colormapSize;
    if (index < 0)
        index += colormapSize;
    return colormap[index];
}

bool draw(const LinePlot& plot, PlotInfo& shown) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || !g->WithinFrameScope || !g->CurrentWindow || !plot.id || !plot.id[0])
        return false;
    ImGuiWindow* window = g->CurrentWindow;
    if (window->SkipItems)
        return false;
    const ImGuiID id = window->GetID(plot.id);
    const ImVec2 frameSize = ImGui::CalcItemSize(ImVec2(-1, -1), 0.0f, 0.0f);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + frameSize);
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id))
        return false;

    Frame f{plot.xMin, plot.xMax, plot.yMin, plot.yMax, ImRect()};
    fixRange(f.xMin, f.xMax);
    fixRange(f.yMin, f.yMax);
    PlotInfo info;
    const Style& style = plot.style;
    ImDrawList* drawList = window->DrawList;
    const float fontSize = ImGui::GetFontSize();
    const std::string xText = displayed(plot.xLabel);
    const std::string yText = displayed(plot.yLabel);

    // Layout, from the frame inwards: axis labels, tick labels (the widest
    // y label sets the left edge), the plot area.
    const ImRect inner(frame.Min + plotPadding, frame.Max - plotPadding);
    float top = inner.Min.y, bottom = inner.Max.y, left = inner.Min.x;
    const float right = inner.Max.x;
    if (!xText.empty())
        bottom -= fontSize + labelPadding.y;
    bottom -= fontSize + labelPadding.y;
    if (!yText.empty())
        left += fontSize + labelPadding.x;
    const float plotHeight = std::max(1.0f, bottom - top);
    const std::vector<Tick> yTicks = makeTicks(f.yMin, f.yMax, plotHeight, false);
    left += widestLabel(yTicks) + labelPadding.x;
    ImRect& area = f.area;
    area = ImRect(ImVec2(std::floor(left), std::floor(top)), ImVec2(std::floor(right), std::floor(bottom)));
    if (area.Max.x < area.Min.x + 1)
        area.Max.x = area.Min.x + 1;
    if (area.Max.y < area.Min.y + 1)
        area.Max.y = area.Min.y + 1;
    const std::vector<Tick> xTicks = makeTicks(f.xMin, f.xMax, area.GetWidth(), true);

    drawList->AddRectFilled(frame.Min, frame.Max, colorU32(style.frameBg), ImGui::GetStyle().FrameRounding);
    drawList->AddRectFilled(area.Min, area.Max, colorU32(style.plotBg));
    drawAxis(drawList, f, xTicks, true, style, info.xMajorTicks, info.xMinorTicks, info.xTickLabels);
    drawAxis(drawList, f, yTicks, false, style, info.yMajorTicks, info.yMinorTicks, info.yTickLabels);
    const ImU32 axisText = colorU32(style.axisText);
    if (!xText.empty()) {
        const float w = ImGui::CalcTextSize(xText.c_str()).x;
        drawList->AddText(ImVec2(area.GetCenter().x - w * 0.5f, inner.Max.y - fontSize), axisText, xText.c_str());
    }
    if (!yText.empty()) {
        const float w = ImGui::CalcTextSize(yText.c_str()).x;
        addVerticalText(drawList, ImVec2(inner.Min.x, area.GetCenter().y + w * 0.5f), axisText, yText.c_str());
    }

    // The lines, clipped to the plot area, then the notes over them.
    drawList->PushClipRect(area.Min, area.Max, true);
    detail::PixelTransform t;
    t.sx = (area.Max.x - area.Min.x) / (f.xMax - f.xMin);
    t.ox = area.Min.x - f.xMin * t.sx;
    t.sy = -(area.Max.y - area.Min.y) / (f.yMax - f.yMin);
    t.oy = area.Max.y - f.yMin * t.sy;
    t.left = area.Min.x;
    t.columns = static_cast<int>(std::max(1.0f, std::min(area.Max.x - area.Min.x, 65536.0f)));
    std::vector<ImVec2> polyline;
    polyline.reserve(polylineChunk);
    std::vector<LegendEntry> legend;
    struct Note {
        ImVec2 anchor;
        ImVec4 color;
        const char* text;
    };
    std::vector<Note> notes;
    for (const Series& s : plot.series) {
        const ImVec4 color = seriesColor(info.itemCount++);
        const ImU32 color32 = colorU32(color);
        if (s.name && !(s.name[0] == '#' && s.name[1] == '#'))
            legend.push_back({displayed(s.name), color32});
        LineSink sink(drawList, polyline, color32, area);
        const int before = drawList->VtxBuffer.Size;
        detail::reduceSeries(s.xs, s.ys, s.count, t, sink);
        sink.flushPolyline();
        info.pathPoints += sink.pathPoints;
        info.lineVertices += drawList->VtxBuffer.Size - before;
        if (s.note && s.xs && s.ys && s.count > 0) {
            const double x = s.xs[s.count - 1], y = s.ys[s.count - 1];
            if (std::isfinite(x) && std::isfinite(y))
                notes.push_back({f.toPixels(x, y), color, s.note});
        }
    }
    for (const Note& note : notes)
        drawNote(drawList, area, note.anchor, note.color, note.text);
    info.annotations = static_cast<int>(notes.size());
    drawLegend(drawList, area, style, legend);
    drawList->PopClipRect();
    drawList->AddRect(area.Min, area.Max, colorU32(style.plotBorder));

    info.frameMin = frame.Min;
    info.frameMax = frame.Max;
    info.areaMin = area.Min;
    info.areaMax = area.Max;
    info.xMin = f.xMin;
    info.xMax = f.xMax;
    info.yMin = f.yMin;
    info.yMax = f.yMax;
    shown = std::move(info);
    return true;
}

} // namespace plot
