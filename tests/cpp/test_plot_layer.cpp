// The plot drawing on a headless ImGui context: misuse, limits, the series
// reduction and what a plot puts into the draw list.
#include "ui/PlotLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace {

class PlotLayer : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One ImGui frame with one 400 x 300 window at the origin running `body`;
    // returns the window's draw list vertices.
    std::vector<ImDrawVert> frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("plots", nullptr, ImGuiWindowFlags_NoSavedSettings);
        body();
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImGui::End();
        ImGui::Render();
        return std::vector<ImDrawVert>(list->VtxBuffer.begin(), list->VtxBuffer.end());
    }

    // A plot of limits 0..xMax, 0..yMax filling the window.
    static plot::LinePlot limits(double xMax, double yMax, const char* id = "p") {
        plot::LinePlot p;
        p.id = id;
        p.xMax = xMax;
        p.yMax = yMax;
        return p;
    }
    static plot::Series series(const char* name, const float* xs, const float* ys, int count,
                               const char* note = nullptr) {
        plot::Series s;
        s.name = name;
        s.xs = xs;
        s.ys = ys;
        s.count = count;
        s.note = note;
        return s;
    }
    // Draws `p`, keeping what it showed in `info`.
    bool draw(const plot::LinePlot& p) {
        if (!plot::draw(p, info))
            return false;
        drawn = true;
        return true;
    }
    const plot::PlotInfo* lastInfo() const { return drawn ? &info : nullptr; }

    plot::PlotInfo info;
    bool drawn = false;
};

struct Recorder : plot::detail::PathSink {
    struct P {
        double x, y;
        int index;
    };
    std::vector<std::vector<P>> pieces{1};
    void point(double x, double y, int index) override { pieces.back().push_back({x, y, index}); }
    void breakLine() override {
        if (!pieces.back().empty())
            pieces.emplace_back();
    }
};

TEST_F(PlotLayer, MisuseNeverAsserts) {
    // Outside any ImGui frame.
    const float xs[] = {1, 2};
    plot::LinePlot p = limits(1, 1);
    p.series.push_back(series("a", xs, xs, 2));
    EXPECT_FALSE(draw(p));
    EXPECT_EQ(lastInfo(), nullptr);

    frame([&] {
        plot::LinePlot bad = limits(1, 1);
        bad.series.push_back(series("a", nullptr, xs, 2)); // null data
        bad.series.push_back(series("b", xs, xs, -3));     // negative count
        bad.series.push_back(series("c", xs, nullptr, 2, "note"));
        ASSERT_TRUE(draw(bad));
        bad.id = "";
        EXPECT_FALSE(draw(bad));
        bad.id = nullptr;
        EXPECT_FALSE(draw(bad));
    });
    ASSERT_NE(lastInfo(), nullptr);
    EXPECT_EQ(lastInfo()->itemCount, 3);
    EXPECT_EQ(lastInfo()->pathPoints, 0);
    EXPECT_EQ(lastInfo()->annotations, 0);
}

TEST_F(PlotLayer, DegenerateRanges) {
    struct Case {
        double x0, x1, y0, y1;
        double ex0, ex1, ey0, ey1;
    } cases[] = {
        {0, 3, 0, 5, 0, 3, 0, 5},
        {0, 0, 0, 0, -0.5, 0.5, -0.5, 0.5}, // nothing received yet: one unit wide around the value
        {2, -1, 0, NAN, 2, 3, 0, 1},        // inverted and NaN: one unit wide from the low end
        {0, INFINITY, -4, -4, 0, 1, -4.5, -3.5},
    };
    for (const Case& c : cases) {
        frame([&] {
            plot::LinePlot p;
            p.id = "limits";
            p.xMin = c.x0;
            p.xMax = c.x1;
            p.yMin = c.y0;
            p.yMax = c.y1;
            ASSERT_TRUE(draw(p));
        });
        EXPECT_EQ(info.xMin, c.ex0);
        EXPECT_EQ(info.xMax, c.ex1);
        EXPECT_EQ(info.yMin, c.ey0);
        EXPECT_EQ(info.yMax, c.ey1);
    }
}

TEST_F(PlotLayer, AxesAreDrawnAsImPlotDrawsThemByDefault) {
    // A 400 x 300 window: both axes get "%g" labels at "nice" major ticks,
    // with nine minor ticks between two majors.
    frame([&] { ASSERT_TRUE(draw(limits(100, 1, "axes"))); });
    ASSERT_FALSE(info.xTickLabels.empty()) << "x tick labels are shown by default";
    ASSERT_FALSE(info.yTickLabels.empty());
    EXPECT_EQ(info.xTickLabels.front(), "0");
    EXPECT_EQ(info.yTickLabels.front(), "0");
    EXPECT_EQ(info.yTickLabels.back(), "1");
    for (const auto& label : info.yTickLabels)
        EXPECT_EQ(label.find("00"), std::string::npos) << label << ": %g writes no padding zeros";
    EXPECT_EQ(info.xMinorTicks, 9 * (info.xMajorTicks - 1));
    EXPECT_EQ(info.yMinorTicks, 9 * (info.yMajorTicks - 1));
    EXPECT_GE(info.xMajorTicks, 5);
    EXPECT_GE(info.yMajorTicks, 5);
    // Minor grid lines are fainter than the major ones.
    const plot::Style style;
    const ImVec4 grid = style.axisGrid;
    ImVec4 faint = grid;
    faint.w *= style.minorAlpha;
    const ImU32 major = ImGui::GetColorU32(grid), minor = ImGui::GetColorU32(faint);
    ASSERT_NE(major, minor);
    const auto vertices = frame([&] { ASSERT_TRUE(draw(limits(100, 1, "axes"))); });
    int majors = 0, minors = 0;
    for (const ImDrawVert& v : vertices) {
        majors += v.col == major;
        minors += v.col == minor;
    }
    EXPECT_GT(majors, 0);
    EXPECT_GT(minors, majors) << "more minor lines than major ones";

    // Labels that do not fit side by side are thinned.
    frame([&] {
        plot::LinePlot p = limits(1.00001e6, 1, "crowded");
        p.xMin = 1e6;
        ASSERT_TRUE(draw(p));
    });
    EXPECT_LT(static_cast<int>(info.xTickLabels.size()), info.xMajorTicks) << "every other label left out";
}

TEST_F(PlotLayer, ReducedSeriesKeepsEveryColumnsExtremesInOrder) {
    // A noisy curve of 200 000 points over 300 columns, with a NaN gap and
    // points left and right of the visible range.
    const int n = 200000;
    std::vector<float> xs(n), ys(n);
    unsigned seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        xs[i] = -10.0f + 120.0f * static_cast<float>(i) / n;
        ys[i] = 50.0f * std::sin(xs[i] * 0.2f) + static_cast<float>(seed >> 16) / 65536.0f * 10.0f;
    }
    ys[n / 2] = NAN;
    plot::detail::PixelTransform t;
    t.sx = 3.0; // 0..100 over 300 columns from pixel 20
    t.ox = 20.0;
    t.sy = -2.0;
    t.oy = 250.0;
    t.left = 20.0;
    t.columns = 300;

    Recorder r;
    plot::detail::reduceSeries(xs.data(), ys.data(), n, t, r);
    ASSERT_EQ(r.pieces.size(), 2u) << "the NaN breaks the line once";

    // Full picture: per column (-1 and 300 for outside), lowest and highest
    // pixel y; reduced picture: the same from the kept points.
    auto column = [&](double px) {
        const double c = px - t.left;
        return c < 0 ? -1 : (c >= t.columns ? t.columns : static_cast<int>(c));
    };
    std::map<int, std::pair<double, double>> full, reduced;
    auto note = [](std::map<int, std::pair<double, double>>& m, int col, double y) {
        auto it = m.find(col);
        if (it == m.end())
            m[col] = {y, y};
        else
            it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
    };
    for (int i = 0; i < n; ++i) {
        if (std::isnan(ys[i]))
            continue;
        const double px = xs[i] * t.sx + t.ox, py = ys[i] * t.sy + t.oy;
        note(full, column(px), py);
    }
    size_t kept = 0;
    int lastIndex = -1;
    for (const auto& piece : r.pieces) {
        for (const auto& p : piece) {
            ASSERT_GT(p.index, lastIndex) << "points come in series order";
            lastIndex = p.index;
            EXPECT_EQ(p.x, xs[p.index] * t.sx + t.ox) << "kept points are series points";
            EXPECT_EQ(p.y, ys[p.index] * t.sy + t.oy);
            note(reduced, column(p.x), p.y);
            ++kept;
        }
    }
    EXPECT_EQ(full, reduced);
    EXPECT_LE(kept, 4u * (300 + 2) + 4u) << "at most four points per column (and one more run at the break)";
    EXPECT_EQ(r.pieces[0].front().index, 0);
    EXPECT_EQ(r.pieces[1].back().index, n - 1);
}

TEST_F(PlotLayer, NonFinitePointsBreakTheLine) {
    const float inf = std::numeric_limits<float>::infinity();
    const float xs[] = {0, 100, 200, 300, 400};
    const float ys[] = {0, inf, 2, NAN, 4};
    plot::detail::PixelTransform t;
    t.columns = 1000; // points far apart, so that none share a column
    Recorder s;
    plot::detail::reduceSeries(xs, ys, 5, t, s);
    std::vector<std::vector<double>> pieces;
    for (const auto& piece : s.pieces) {
        pieces.emplace_back();
        for (const auto& p : piece)
            pieces.back().push_back(p.y);
    }
    EXPECT_EQ(pieces, (std::vector<std::vector<double>>{{0}, {2}, {4}}));
}

TEST_F(PlotLayer, DrawnLineCostDoesNotGrowWithPoints) {
    // The draw list gets the same number of vertices for 10 000 and
    // 1 000 000 points of one curve, with the line's colour from the map.
    auto verticesFor = [&](int n) {
        std::vector<float> xs(n), ys(n);
        for (int i = 0; i < n; ++i) {
            xs[i] = static_cast<float>(i) / n * 100.0f;
            ys[i] = 50.0f + 40.0f * std::sin(static_cast<float>(i) * 0.05f);
        }
        frame([&] {
            plot::LinePlot p = limits(100, 100);
            p.series.push_back(series("s", xs.data(), ys.data(), n));
            ASSERT_TRUE(draw(p));
        });
        return info.lineVertices;
    };
    const int small = verticesFor(10000);
    const int large = verticesFor(1000000);
    const int columns = static_cast<int>(info.areaMax.x - info.areaMin.x);
    EXPECT_GT(small, 0);
    EXPECT_LE(large, 4 * 4 * (columns + 2));
    EXPECT_LE(large, small * 2);
}

TEST_F(PlotLayer, LineLegendAndClampedNoteInTheDrawList) {
    const float xs[] = {0, 10};
    const float ys[] = {5, 5};
    const float corner[] = {10};
    const ImU32 first = ImGui::GetColorU32(plot::seriesColor(0));
    const ImU32 second = ImGui::GetColorU32(plot::seriesColor(1));
    ASSERT_NE(first, second);
    const auto vertices = frame([&] {
        plot::LinePlot p = limits(10, 10);
        p.series.push_back(series("a", xs, ys, 2));
        // At the top-right corner: the box must be pulled inside.
        p.series.push_back(series("b", corner, corner, 1, "12"));
        ASSERT_TRUE(draw(p));
    });
    const float lineY = info.areaMin.y + (info.areaMax.y - info.areaMin.y) * 0.5f;
    bool lineAtHalf = false;
    int secondColor = 0;
    for (const ImDrawVert& v : vertices) {
        if (v.col == first && std::fabs(v.pos.y - lineY) < 2.0f && v.pos.x > info.areaMin.x + 50)
            lineAtHalf = true;
        if (v.col == second) {
            ++secondColor; // the legend swatch of b and the note's box
            EXPECT_GE(v.pos.x, info.areaMin.x);
            EXPECT_LE(v.pos.x, info.areaMax.x);
            EXPECT_GE(v.pos.y, info.areaMin.y);
            EXPECT_LE(v.pos.y, info.areaMax.y);
        }
    }
    EXPECT_TRUE(lineAtHalf) << "series a drawn at y = 5 of 0..10";
    EXPECT_GT(secondColor, 4) << "the note takes the colour of its series";
    EXPECT_EQ(info.itemCount, 2);
    EXPECT_EQ(info.annotations, 1);
}

} // namespace
