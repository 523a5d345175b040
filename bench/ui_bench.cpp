// UI benchmark. Plots: one series of N points (10 000, 100 000 and
// 1 000 000 by default) in a 350 x 250 plot window; it reports the cost of
// one Plot::buildFrame per point (the series is read once and reduced to a
// few vertices per pixel column) and the number of vertices drawn, which
// should not grow with N. A plain pass over the same points is measured in
// the same run as a floor.
//
// Run on a display (tools/with_display.sh build/orvo_bench_ui), with
// ORVO_SOURCE_PATH naming the source folder; bench/ui.py does both.
#include "core/Context.h"
#include "core/Window.h"
#include "ui/Plot.h"
#include "ui/PlotLayer.h"
#include "ui/UIManager.h"

#include <SDL.h>
#include <imgui.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A UI manager that takes elements made in C++ (scripts make them through
// create, which needs a Python class).
class BenchUIManager : public UIManager {
public:
    explicit BenchUIManager(std::shared_ptr<Window> window) : UIManager(std::move(window)) {
        ImGui::GetIO().IniFilename = nullptr;
    }
    void add(const std::shared_ptr<UIElement>& element) {
        element->setIndex(static_cast<int>(pendingElements.size()));
        pendingElements.push_back(element);
    }
};

// A plot that times its own frame.
class TimedPlot : public Plot {
public:
    using Plot::Plot;
    void buildFrame() override {
        const auto start = Clock::now();
        Plot::buildFrame();
        lastNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    double lastNs = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void benchPlot(const std::shared_ptr<BenchUIManager>& ui, int n) {
    auto plotElement = std::make_shared<TimedPlot>("plot bench", 0, ui);
    plotElement->setPosition(glm::vec2(10, 10));
    plotElement->annotateLastValue = true;
    // A random walk over increasing x.
    std::mt19937 random(7);
    std::normal_distribution<float> step(0.0f, 1.0f);
    float y = 0.0f;
    for (int i = 0; i < n; ++i) {
        y += step(random);
        plotElement->addPoints("walk", static_cast<float>(i), y + 1000.0f);
    }
    ui->add(plotElement);

    const int frames = 15;
    std::vector<double> build, floor;
    int lineVertices = 0, pathPoints = 0, totalVertices = 0;
    for (int f = 0; f < frames; ++f) {
        ui->updateVisuals(16, nullptr);
        build.push_back(plotElement->lastNs);
        const plot::PlotInfo* info = plot::GetLastPlotInfo();
        lineVertices = info ? info->lineVertices : 0;
        pathPoints = info ? info->pathPoints : 0;
        totalVertices = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;

        // Floor: one pass reading both coordinates of every point.
        const auto start = Clock::now();
        const Plot::Series& s = plotElement->series[0];
        float low = s.ys[0], high = s.ys[0], last = 0;
        for (int i = 0; i < n; ++i) {
            low = std::min(low, s.ys[static_cast<size_t>(i)]);
            high = std::max(high, s.ys[static_cast<size_t>(i)]);
            last += s.xs[static_cast<size_t>(i)];
        }
        floor.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        if (low > high || last < 0)
            std::printf("?");
    }
    std::printf("%9d points: buildFrame %7.3f ms = %5.2f ns/point (one pass over the points: %4.2f ns/point); "
                "line path %4d points, line vertices %5d, frame vertices %5d\n",
                n, median(build) / 1e6, median(build) / n, median(floor) / n, pathPoints, lineVertices,
                totalVertices);
    plotElement->deleteElement();
    ui->getElements(); // consolidate: the plot leaves the list
}

} // namespace

int main(int argc, char** argv) {
    pybind11::scoped_interpreter interpreter;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};

    Context context;
    auto window = std::make_shared<Window>(glm::ivec4(0, 0, 1024, 768), SDL_WINDOW_HIDDEN);
    auto ui = std::make_shared<BenchUIManager>(window);
    std::printf("Plot of one series (350 x 250 window), median of 15 frames:\n");
    for (int n : sizes)
        benchPlot(ui, n);
    ui.reset();
    return 0;
}
