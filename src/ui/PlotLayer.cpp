#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/PlotLayer.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plot {

namespace {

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

// Vertices a polyline may add at most per point (anti-aliased thick lines).
constexpr int verticesPerPolylinePoint = 4;
// Longest polyline handed to the draw list at once (16-bit indices).
constexpr int polylineChunk = 4096;
// Without large-mesh support in the renderer, lines stop before a draw list
// nears 16-bit vertex indices, leaving room for what the window draws next.
constexpr unsigned vertexLimitWithoutOffsets = 60000;

struct PlotState {
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    ImGuiID window = 0; // the ImGui window the plot is drawn in
};

struct LegendEntry {
    std::string name;
    ImU32 color;
};

struct Annotation {
    ImVec2 anchor;
    ImVec2 offset;
    std::string text;
    ImVec4 color;
};

} // namespace

struct Context {
    Style style;
    std::vector<std::pair<int, ImVec4>> colorStack;
    std::unordered_map<ImGuiID, PlotState> plots;

    bool hasNextLimits = false;
    ImGuiCond nextCond = ImGuiCond_Once;
    PlotState nextLimits;

    bool inPlot = false;
    int plotFrame = -1; // ImGui frame the open plot was begun in
    PlotState current;
    ImGuiWindow* window = nullptr;
    int flags = 0;
    ImRect frame, area;
    std::vector<LegendEntry> legend;
    std::vector<Annotation> annotations;
    ImVec4 lastItemColor = ImVec4(1, 1, 1, 1);
    PlotInfo info;
    bool hasLastInfo = false;
    PlotInfo lastInfo;
    std::vector<ImVec2> polyline;
};

namespace {

Context* currentContext = nullptr;

Context& requireContext() {
    if (!currentContext)
        throw std::runtime_error(
            "No plot context: the UI manager makes it and it lives as long as the UI manager");
    return *currentContext;
}

// Whether a plot begun in this ImGui frame is open.
bool plotOpen() {
    if (!currentContext || !currentContext->inPlot)
        return false;
    ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->WithinFrameScope && g->FrameCount == currentContext->plotFrame;
}

bool finiteLimits(const PlotState& s) {
    return std::isfinite(s.xMin) && std::isfinite(s.xMax) && std::isfinite(s.yMin) && std::isfinite(s.yMax);
}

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

// The text shown for a label: up to "##".
std::string displayed(const char* label) {
    if (!label)
        return {};
    const char* end = std::strstr(label, "##");
    return end ? std::string(label, end) : std::string(label);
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
std::vector<Tick> makeTicks(double lo, double hi, float pixels, bool horizontal, bool withLabels) {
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
            Tick tick{major, true, withLabels, {}, ImVec2(0, 0)};
            if (withLabels) {
                char text[64];
                std::snprintf(text, sizeof(text), "%g", major);
                tick.label = text;
                tick.labelSize = ImGui::CalcTextSize(text);
                labelsLength += horizontal ? tick.labelSize.x : tick.labelSize.y;
            }
            ticks.push_back(std::move(tick));
        }
        for (int i = 1; i < minorsPerInterval; ++i) {
            const double minor = major + i * interval / minorsPerInterval;
            if (contains(minor))
                ticks.push_back(Tick{minor, false, false, {}, ImVec2(0, 0)});
        }
    }
    if (withLabels && labelsLength > pixels) {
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

ImU32 colorU32(const ImVec4& c) {
    return ImGui::GetColorU32(c);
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

bool drawListFull(ImDrawList* drawList, int extraVertices) {
    if (drawList->Flags & ImDrawListFlags_AllowVtxOffset)
        return false;
    return drawList->_VtxCurrentIdx + static_cast<unsigned>(extraVertices) > vertexLimitWithoutOffsets;
}

// Clips the reduced path to the plot area (with a margin for the line's
// width) and hands it to the draw list as polylines.
struct LineSink {
    ImDrawList* drawList;
    std::vector<ImVec2>& poly;
    ImU32 color;
    float weight;
    double x0, y0, x1, y1; // clip rectangle
    bool hasPrev = false;
    double px = 0, py = 0;
    int pathPoints = 0;
    bool stopped = false;

    void flushPolyline() {
        if (poly.size() >= 2 && !stopped) {
            const int n = static_cast<int>(poly.size());
            if (drawListFull(drawList, n * verticesPerPolylinePoint + 64)) {
                stopped = true;
            } else {
                drawList->AddPolyline(poly.data(), n, color, ImDrawFlags_None, weight);
                pathPoints += n;
            }
        }
        poly.clear();
    }

    void append(double x, double y) {
        if (poly.size() >= static_cast<size_t>(polylineChunk)) {
            const ImVec2 back = poly.back();
            flushPolyline();
            poly.push_back(back);
        }
        // Pixel centres, as ImGui's own lines (and this plot's grid) take them.
        poly.emplace_back(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    }

    void point(double x, double y, int) {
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

    void breakLine() {
        flushPolyline();
        hasPrev = false;
    }
};

ImVec2 toPixels(const Context& ctx, double x, double y) {
    const double w = ctx.area.Max.x - ctx.area.Min.x;
    const double h = ctx.area.Max.y - ctx.area.Min.y;
    const double px = ctx.area.Min.x + (x - ctx.current.xMin) * w / (ctx.current.xMax - ctx.current.xMin);
    const double py = ctx.area.Max.y - (y - ctx.current.yMin) * h / (ctx.current.yMax - ctx.current.yMin);
    return ImVec2(static_cast<float>(std::max(-1e7, std::min(1e7, px))),
                  static_cast<float>(std::max(-1e7, std::min(1e7, py))));
}

} // namespace

Style::Style() {
    Colors[Col_Line] = AutoColor;
    Colors[Col_LegendBg] = ImVec4(0.08f, 0.08f, 0.08f, 0.85f);
    Colors[Col_LegendBorder] = ImVec4(0.43f, 0.43f, 0.50f, 0.50f);
    Colors[Col_LegendText] = ImVec4(1.00f, 1.00f, 1.00f, 1.00f);
    Colors[Col_TitleText] = ImVec4(1.00f, 1.00f, 1.00f, 1.00f);
    Colors[Col_FrameBg] = ImVec4(0.16f, 0.29f, 0.48f, 0.54f);
    Colors[Col_PlotBg] = ImVec4(0.00f, 0.00f, 0.00f, 0.50f);
    Colors[Col_PlotBorder] = ImVec4(0.43f, 0.43f, 0.50f, 0.50f);
    Colors[Col_AxisText] = ImVec4(1.00f, 1.00f, 1.00f, 1.00f);
    Colors[Col_AxisGrid] = ImVec4(1.00f, 1.00f, 1.00f, 0.20f);
}

Context* CreateContext() {
    currentContext = new Context();
    return currentContext;
}

void DestroyContext(Context* ctx) {
    if (!ctx)
        ctx = currentContext;
    if (!ctx)
        return;
    if (ctx == currentContext)
        currentContext = nullptr;
    delete ctx;
}

Context* GetCurrentContext() {
    return currentContext;
}

void SetCurrentContext(Context* ctx) {
    currentContext = ctx;
}

Style& GetStyle() {
    return requireContext().style;
}

void PushStyleColor(int idx, const ImVec4& col) {
    Context& ctx = requireContext();
    if (idx < 0 || idx >= Col_COUNT)
        throw std::out_of_range("Plot style colour index " + std::to_string(idx) + " out of range");
    ctx.colorStack.emplace_back(idx, ctx.style.Colors[idx]);
    ctx.style.Colors[idx] = col;
}

void PushStyleColor(int idx, ImU32 col) {
    PushStyleColor(idx, ImGui::ColorConvertU32ToFloat4(col));
}

void PopStyleColor(int count) {
    Context& ctx = requireContext();
    for (; count > 0 && !ctx.colorStack.empty(); --count) {
        const auto& back = ctx.colorStack.back();
        ctx.style.Colors[back.first] = back.second;
        ctx.colorStack.pop_back();
    }
}

int GetColormapSize() {
    return colormapSize;
}

ImVec4 GetColormapColor(int index) {
    index %= colormapSize;
    if (index < 0)
        index += colormapSize;
    return colormap[index];
}

void ForgetWindow(ImGuiID windowId) {
    if (!currentContext)
        return;
    auto& plots = currentContext->plots;
    for (auto it = plots.begin(); it != plots.end();)
        it = it->second.window == windowId ? plots.erase(it) : std::next(it);
}

void SetNextPlotLimits(double xMin, double xMax, double yMin, double yMax, ImGuiCond cond) {
    Context& ctx = requireContext();
    ctx.hasNextLimits = true;
    ctx.nextCond = cond == 0 ? ImGuiCond_Always : cond;
    ctx.nextLimits = {xMin, xMax, yMin, yMax};
}

bool BeginPlot(const char* titleId, const char* xLabel, const char* yLabel, const ImVec2& size, int flags,
               int xFlags, int yFlags) {
    if (!currentContext)
        return false;
    Context& ctx = *currentContext;
    const bool hadNext = ctx.hasNextLimits;
    ctx.hasNextLimits = false;
    ImGuiContext* g = ImGui::GetCurrentContext();
    // A plot left open by an earlier frame (its EndPlot never came) is over.
    if (ctx.inPlot && (!g || g->FrameCount != ctx.plotFrame)) {
        ctx.inPlot = false;
        ctx.window = nullptr;
    }
    if (ctx.inPlot || !g || !g->WithinFrameScope || !g->CurrentWindow || !titleId || !titleId[0])
        return false;
    ImGuiWindow* window = g->CurrentWindow;
    if (window->SkipItems)
        return false;

    const ImGuiID id = window->GetID(titleId);
    const bool isNew = ctx.plots.find(id) == ctx.plots.end();
    PlotState& state = ctx.plots[id];
    if (hadNext && (ctx.nextCond == ImGuiCond_Always || isNew)) {
        PlotState next = ctx.nextLimits;
        fixRange(next.xMin, next.xMax);
        fixRange(next.yMin, next.yMax);
        if (finiteLimits(next))
            state = next;
    }
    state.window = window->ID;

    const ImGuiStyle& imStyle = ImGui::GetStyle();
    const Style& style = ctx.style;
    const ImVec2 frameSize = ImGui::CalcItemSize(size, 400.0f, 300.0f);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + frameSize);
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id))
        return false;

    ctx.inPlot = true;
    ctx.plotFrame = g->FrameCount;
    ctx.current = state;
    ctx.window = window;
    ctx.flags = flags;
    ctx.frame = frame;
    ctx.legend.clear();
    ctx.annotations.clear();
    ctx.lastItemColor = GetColormapColor(0);
    ctx.info = PlotInfo();

    ImDrawList* drawList = window->DrawList;
    const float fontSize = ImGui::GetFontSize();
    const std::string title = displayed(titleId);
    const std::string xText = (xFlags & AxisFlags_NoLabel) ? std::string() : displayed(xLabel);
    const std::string yText = (yFlags & AxisFlags_NoLabel) ? std::string() : displayed(yLabel);
    const bool showTitle = !(flags & PlotFlags_NoTitle) && !title.empty();
    const bool xTickLabels = !(xFlags & AxisFlags_NoTickLabels);
    const bool yTickLabels = !(yFlags & AxisFlags_NoTickLabels);

    // Layout, from the frame inwards.
    ImRect inner(frame.Min + style.PlotPadding, frame.Max - style.PlotPadding);
    float top = inner.Min.y, bottom = inner.Max.y, left = inner.Min.x;
    const float right = inner.Max.x;
    if (showTitle)
        top += fontSize + style.LabelPadding.y;
    if (!xText.empty())
        bottom -= fontSize + style.LabelPadding.y;
    if (xTickLabels)
        bottom -= fontSize + style.LabelPadding.y;
    if (!yText.empty())
        left += fontSize + style.LabelPadding.x;
    const float plotHeight = std::max(1.0f, bottom - top);
    const std::vector<Tick> yTicks = makeTicks(state.yMin, state.yMax, plotHeight, false, yTickLabels);
    if (yTickLabels)
        left += widestLabel(yTicks) + style.LabelPadding.x;
    ImRect area(ImVec2(std::floor(left), std::floor(top)), ImVec2(std::floor(right), std::floor(bottom)));
    if (area.Max.x < area.Min.x + 1)
        area.Max.x = area.Min.x + 1;
    if (area.Max.y < area.Min.y + 1)
        area.Max.y = area.Min.y + 1;
    ctx.area = area;
    const std::vector<Tick> xTicks = makeTicks(state.xMin, state.xMax, area.GetWidth(), true, xTickLabels);

    // Backgrounds, grid lines (minor ones fainter), tick marks from the
    // plot area's bottom and left edges inwards, and tick labels.
    drawList->AddRectFilled(frame.Min, frame.Max, colorU32(style.Colors[Col_FrameBg]), imStyle.FrameRounding);
    drawList->AddRectFilled(area.Min, area.Max, colorU32(style.Colors[Col_PlotBg]));
    ImVec4 minorGrid = style.Colors[Col_AxisGrid];
    minorGrid.w *= style.MinorAlpha;
    const ImU32 majorColor = colorU32(style.Colors[Col_AxisGrid]);
    const ImU32 minorColor = colorU32(minorGrid);
    const ImU32 axisText = colorU32(style.Colors[Col_AxisText]);
    for (const Tick& tick : xTicks) {
        const float x = std::round(toPixels(ctx, tick.value, state.yMin).x);
        const ImU32 color = tick.major ? majorColor : minorColor;
        const float length = tick.major ? style.MajorTickLen.x : style.MinorTickLen.x;
        if (!(xFlags & AxisFlags_NoGridLines))
            drawList->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), color);
        if (!(xFlags & AxisFlags_NoTickMarks))
            drawList->AddLine(ImVec2(x, area.Max.y), ImVec2(x, area.Max.y - length), color);
        if (tick.labelled) {
            drawList->AddText(ImVec2(std::round(x - tick.labelSize.x * 0.5f), area.Max.y + style.LabelPadding.y),
                              axisText, tick.label.c_str());
            ctx.info.xTickLabels.push_back(tick.label);
        }
        ++(tick.major ? ctx.info.xMajorTicks : ctx.info.xMinorTicks);
    }
    for (const Tick& tick : yTicks) {
        const float y = std::round(toPixels(ctx, state.xMin, tick.value).y);
        const ImU32 color = tick.major ? majorColor : minorColor;
        const float length = tick.major ? style.MajorTickLen.y : style.MinorTickLen.y;
        if (!(yFlags & AxisFlags_NoGridLines))
            drawList->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), color);
        if (!(yFlags & AxisFlags_NoTickMarks))
            drawList->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Min.x + length, y), color);
        if (tick.labelled) {
            drawList->AddText(ImVec2(area.Min.x - style.LabelPadding.x - tick.labelSize.x,
                                     std::round(y - tick.labelSize.y * 0.5f)),
                              axisText, tick.label.c_str());
            ctx.info.yTickLabels.push_back(tick.label);
        }
        ++(tick.major ? ctx.info.yMajorTicks : ctx.info.yMinorTicks);
    }
    if (showTitle) {
        const float w = ImGui::CalcTextSize(title.c_str()).x;
        drawList->AddText(ImVec2(frame.GetCenter().x - w * 0.5f, inner.Min.y),
                          colorU32(style.Colors[Col_TitleText]), title.c_str());
    }
    if (!xText.empty()) {
        const float w = ImGui::CalcTextSize(xText.c_str()).x;
        drawList->AddText(ImVec2(area.GetCenter().x - w * 0.5f, inner.Max.y - fontSize), axisText, xText.c_str());
    }
    if (!yText.empty()) {
        const float w = ImGui::CalcTextSize(yText.c_str()).x;
        addVerticalText(drawList, ImVec2(inner.Min.x, area.GetCenter().y + w * 0.5f), axisText, yText.c_str());
    }

    drawList->PushClipRect(area.Min, area.Max, true);
    return true;
}

void PlotLine(const char* labelId, const float* xs, const float* ys, int count, int offset, int stride) {
    if (!plotOpen())
        return;
    Context& ctx = *currentContext;
    const Style& style = ctx.style;
    const int itemIndex = ctx.info.itemCount++;
    const ImVec4 color = style.Colors[Col_Line].w < 0 ? GetColormapColor(itemIndex) : style.Colors[Col_Line];
    const ImU32 color32 = colorU32(color);
    ctx.lastItemColor = color;
    if (labelId && !(labelId[0] == '#' && labelId[1] == '#'))
        ctx.legend.push_back({displayed(labelId), color32});

    ImDrawList* drawList = ctx.window->DrawList;
    const ImRect& area = ctx.area;
    detail::PixelTransform t;
    t.sx = (area.Max.x - area.Min.x) / (ctx.current.xMax - ctx.current.xMin);
    t.ox = area.Min.x - ctx.current.xMin * t.sx;
    t.sy = -(area.Max.y - area.Min.y) / (ctx.current.yMax - ctx.current.yMin);
    t.oy = area.Max.y - ctx.current.yMin * t.sy;
    t.left = area.Min.x;
    t.columns = static_cast<int>(std::max(1.0f, std::min(area.Max.x - area.Min.x, 65536.0f)));

    const double margin = style.LineWeight + 2.0;
    LineSink sink{drawList,
                  ctx.polyline,
                  color32,
                  style.LineWeight,
                  area.Min.x - margin,
                  area.Min.y - margin,
                  area.Max.x + margin,
                  area.Max.y + margin};
    ctx.polyline.clear();
    const int before = drawList->VtxBuffer.Size;
    detail::reduceSeries(xs, ys, count, offset, stride, t, sink);
    sink.flushPolyline();
    ctx.info.pathPoints += sink.pathPoints;
    ctx.info.lineVertices += drawList->VtxBuffer.Size - before;
}

void AnnotateClamped(double x, double y, const ImVec2& pixelOffset, const char* fmt, ...) {
    if (!plotOpen() || !fmt || !std::isfinite(x) || !std::isfinite(y))
        return;
    Context& ctx = *currentContext;
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    ctx.annotations.push_back({toPixels(ctx, x, y), pixelOffset, text, ctx.lastItemColor});
    ++ctx.info.annotations;
}

void EndPlot() {
    if (!plotOpen()) {
        if (currentContext) {
            currentContext->inPlot = false;
            currentContext->window = nullptr;
        }
        return;
    }
    Context& ctx = *currentContext;
    const Style& style = ctx.style;
    ImDrawList* drawList = ctx.window->DrawList;
    const ImRect& area = ctx.area;

    // Annotations: a box of the series' colour beside its point, kept inside
    // the plot area; dark text on light colours and light text on dark ones.
    for (const Annotation& a : ctx.annotations) {
        const ImVec2 ts = ImGui::CalcTextSize(a.text.c_str());
        const ImVec2 box(ts.x + 2 * style.AnnotationPadding.x, ts.y + 2 * style.AnnotationPadding.y);
        ImVec2 pos = a.anchor + a.offset;
        pos.x -= a.offset.x < 0 ? box.x : (a.offset.x > 0 ? 0.0f : box.x * 0.5f);
        pos.y -= a.offset.y < 0 ? box.y : (a.offset.y > 0 ? 0.0f : box.y * 0.5f);
        pos.x = std::max(area.Min.x, std::min(pos.x, area.Max.x - box.x));
        pos.y = std::max(area.Min.y, std::min(pos.y, area.Max.y - box.y));
        const float luminance = 0.299f * a.color.x + 0.587f * a.color.y + 0.114f * a.color.z;
        const ImU32 textColor = luminance > 0.5f ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255);
        drawList->AddRectFilled(pos, pos + box, colorU32(a.color), 2.0f);
        drawList->AddText(pos + style.AnnotationPadding, textColor, a.text.c_str());
    }

    // Legend in the top-left corner of the plot area.
    if (!(ctx.flags & PlotFlags_NoLegend) && !ctx.legend.empty()) {
        const float line = ImGui::GetTextLineHeight();
        float width = 0;
        for (const LegendEntry& e : ctx.legend)
            width = std::max(width, ImGui::CalcTextSize(e.name.c_str()).x);
        const ImVec2 pad = style.LegendInnerPadding;
        const ImVec2 min = area.Min + style.LegendPadding;
        const ImVec2 max(min.x + pad.x * 3 + line + width,
                         min.y + pad.y * 2 + line * static_cast<float>(ctx.legend.size()));
        drawList->AddRectFilled(min, max, colorU32(style.Colors[Col_LegendBg]));
        drawList->AddRect(min, max, colorU32(style.Colors[Col_LegendBorder]));
        const ImU32 text = colorU32(style.Colors[Col_LegendText]);
        for (size_t i = 0; i < ctx.legend.size(); ++i) {
            const ImVec2 row(min.x + pad.x, min.y + pad.y + line * static_cast<float>(i));
            drawList->AddRectFilled(row + ImVec2(1, 1), row + ImVec2(line - 1, line - 1), ctx.legend[i].color);
            drawList->AddText(ImVec2(row.x + line + pad.x, row.y), text, ctx.legend[i].name.c_str());
        }
    }

    drawList->PopClipRect();
    drawList->AddRect(area.Min, area.Max, colorU32(style.Colors[Col_PlotBorder]));

    ctx.info.frameMin = ctx.frame.Min;
    ctx.info.frameMax = ctx.frame.Max;
    ctx.info.areaMin = area.Min;
    ctx.info.areaMax = area.Max;
    ctx.info.xMin = ctx.current.xMin;
    ctx.info.xMax = ctx.current.xMax;
    ctx.info.yMin = ctx.current.yMin;
    ctx.info.yMax = ctx.current.yMax;
    ctx.lastInfo = ctx.info;
    ctx.hasLastInfo = true;
    ctx.inPlot = false;
    ctx.window = nullptr;
}

const PlotInfo* GetLastPlotInfo() {
    if (!currentContext || !currentContext->hasLastInfo)
        return nullptr;
    return &currentContext->lastInfo;
}

} // namespace plot
