// UI benchmark: the cost of one UI frame (the UI manager's visual update and
// its render into a frame buffer) with N Python elements, each drawing a
// markdown text of ten lines from its buildFrame, reported per element. The
// same frame with N Python elements that draw nothing, and with no element,
// give the cost of the Python call alone and the fixed cost of a frame.
// Medians over many frames, so that a loaded machine disturbs little.
//
// Markdown of 256 KiB in one call, one paragraph in the default window, in
// microseconds per KiB next to plain text's: well-formed links and emphasis
// (which cost what their elements cost), and markup that does not close or
// nests without end (unclosed links, images, titles and emphasis, bracket
// runs, backslash runs, one long word), which must not cost much more per
// byte than plain text.
//
// Plots: one series of 10 000, 100 000 and 1 000 000 points in a 350 x 250
// plot window; it reports the cost of one Plot::buildFrame per point (the
// series is read once and reduced to a few vertices per pixel column) and
// the number of vertices drawn, which should not grow with the number of
// points. A plain pass over the same points is measured as a floor.
//
// Run on a display (tools/with_display.sh build/orvo_bench_ui [N] [frames]),
// with ORVO_SOURCE_PATH naming the source folder; bench/ui.py does both.
#include "core/Component.h"
#include "core/Context.h"
#include "core/Window.h"
#include "opengl/Texture.h"
#include "python/BindCore.h"
#include "python/BindUI.h"
#include "python/BindUIWidgets.h"
#include "python/BindValues.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"
#include "values/Color.h"

#include <GL/glew.h>
#include <imgui.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

void clearElements(UIManager& ui) {
    for (auto& element : ui.getElements())
        element->deleteElement();
    ui.getElements();
}

const char* script = R"(
import bench_ui as b
TEXT = "".join(["# Status\n"]
               + ["* line %d: the *quick* unit walks to the **north** gate\n" % k for k in range(1, 9)]
               + ["last line of the panel\n"])
assert TEXT.count("\n") == 10

class Text(b.UIElement):
    def buildFrame(self):
        self.manager.markdown(TEXT)

BIG = ""

class Big(b.UIElement):
    def buildFrame(self):
        self.manager.markdown(BIG)

class Empty(b.UIElement):
    def buildFrame(self):
        pass
)";

struct FrameTimes {
    double build = 0; // visual update: the ImGui frame with the elements' buildFrame
    double draw = 0;  // render: draw data to GL, until the GL work is done
    double total() const { return build + draw; }
};

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Median times of one frame's two halves, in microseconds.
FrameTimes medianFrame(UIManager& ui, int frames) {
    for (int i = 0; i < 10; ++i) { // warm up: atlas, buffers, caches
        ui.updateVisuals(16, nullptr);
        ui.render(nullptr);
    }
    glFinish();
    std::vector<double> build, draw;
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        ui.updateVisuals(16, nullptr);
        const auto built = Clock::now();
        ui.render(nullptr);
        glFinish();
        build.push_back(std::chrono::duration<double, std::micro>(built - start).count());
        draw.push_back(std::chrono::duration<double, std::micro>(Clock::now() - built).count());
    }
    if (std::getenv("ORVO_BENCH_VERBOSE"))
        std::printf("  (%d vertices, %d draw lists)\n", ImGui::GetDrawData()->TotalVtxCount,
                    ImGui::GetDrawData()->CmdListsCount);
    return {median(build), median(draw)};
}

// The visual update alone (the frame's buildFrame calls), median in ns.
double medianUpdate(UIManager& ui, int frames) {
    std::vector<double> times;
    for (int f = 0; f < frames + 3; ++f) {
        const auto start = Clock::now();
        ui.updateVisuals(16, nullptr);
        if (f >= 3)
            times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    return median(times);
}

// A plot of one random walk of n points over increasing x: the plot's
// buildFrame per point (the update with the plot minus the update without
// it), the floor of one pass over the points, and the vertices drawn.
void benchPlot(UIManager& ui, py::object plotClass, int n) {
    clearElements(ui);
    const int frames = 15;
    const double without = medianUpdate(ui, frames);
    auto plotElement = std::dynamic_pointer_cast<Plot>(
        ui.create(std::move(plotClass), py::reinterpret_borrow<py::args>(py::make_tuple("plot bench"))));
    plotElement->setPosition(glm::vec2(10, 10));
    plotElement->annotateLastValue = true;
    std::mt19937 random(7);
    std::normal_distribution<float> step(0.0f, 1.0f);
    float y = 0.0f;
    for (int i = 0; i < n; ++i) {
        y += step(random);
        plotElement->addPoints("walk", static_cast<float>(i), y + 1000.0f);
    }
    const double with = medianUpdate(ui, frames);
    const plot::PlotInfo* info = plotElement->lastShown();
    const int lineVertices = info ? info->lineVertices : 0;
    const int pathPoints = info ? info->pathPoints : 0;
    const int totalVertices = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;

    // Floor: one pass reading both coordinates of every point.
    std::vector<double> floor;
    const Plot::Series& s = plotElement->series[0];
    for (int f = 0; f < frames; ++f) {
        const auto start = Clock::now();
        float low = s.ys[0], high = s.ys[0], sum = 0;
        for (size_t i = 0; i < s.ys.size(); ++i) {
            low = std::min(low, s.ys[i]);
            high = std::max(high, s.ys[i]);
            sum += s.xs[i];
        }
        floor.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        if (low > high || sum < 0)
            std::printf("?");
    }
    const double build = with - without;
    std::printf("  %9d points: buildFrame %7.3f ms = %5.2f ns/point (target under 5; one pass over the points: "
                "%4.2f ns/point); line path %4d points, line vertices %5d, frame vertices %5d\n",
                n, build / 1e6, build / n, median(floor) / n, pathPoints, lineVertices, totalVertices);
    clearElements(ui);
}

std::string repeated(const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() + unit.size() <= size)
        text += unit;
    return text;
}

// One Python element drawing `text` with manager.markdown: the visual update
// with it minus the update without it, in microseconds.
double markdownCall(UIManager& ui, py::dict& scope, const std::string& text, int frames) {
    clearElements(ui);
    const double without = medianUpdate(ui, frames);
    scope["BIG"] = py::str(text);
    ui.create(scope["Big"], py::args());
    const double with = medianUpdate(ui, frames);
    clearElements(ui);
    scope["BIG"] = py::str("");
    return (with - without) / 1e3;
}

void benchMarkdown(UIManager& ui, py::dict& scope, int frames) {
    const std::size_t size = 256 * 1024;
    struct Input {
        const char* name;
        std::string text;
        bool wellFormed; // for comparison: markup that closes costs what its elements cost
    };
    const std::vector<Input> inputs = {
        {"plain text",
         repeated("The quick brown fox jumps over the lazy dog; the unit walks to the gate.\n", size), true},
        {"links [a](b) [a](b) ...", repeated("[a](b) ", size), true},
        {"emphasis *a* **b** ...", repeated("*a* **b** ", size), true},
        {"unclosed links [a]([a](...", repeated("[a](", size), false},
        {"unclosed images ![a](![a](...", repeated("![a](", size), false},
        {"unclosed title [a](b \"[a](...", "[a](b \"" + repeated("[a](", size - 7), false},
        {"emphasis over them *[a]([a](...", "*" + repeated("[a](", size - 1), false},
        {"unclosed emphasis *a **b _c ...", repeated("*a **b _c ", size), false},
        {"nested brackets [[[...a](](...", std::string(size / 4, '[') + "a" + repeated("](", size / 2), false},
        {"backslashes \\\\\\\\...", std::string(size, '\\'), false},
        {"one long word xxx...", std::string(size, 'x'), false},
    };
    std::printf("Markdown of 256 KiB in one call, one paragraph (median of %d frames):\n", frames);
    double plain = 0;
    for (const Input& input : inputs) {
        const double us = markdownCall(ui, scope, input.text, frames);
        const double perKiB = us / (static_cast<double>(input.text.size()) / 1024.0);
        if (plain == 0) {
            plain = perKiB;
            std::printf("  %-36s %9.1f us = %7.2f us/KiB\n", input.name, us, perKiB);
        } else {
            std::printf("  %-36s %9.1f us = %7.2f us/KiB (%5.2f x plain text%s)\n", input.name, us, perKiB,
                        perKiB / plain, input.wellFormed ? "" : "; target under 3");
        }
    }
}

} // namespace

PYBIND11_EMBEDDED_MODULE(bench_ui, m) {
    bindVector<glm::vec2>(m, "Vec2");
    bindManagedElement(m);
    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(m, "Manager");
    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(m, "Component");
    bindColor(m);
    bindUIElement(m);
    bindPlot(m);
    bindUIManager(m);
}

int main(int argc, char** argv) {
    const int count = std::max(2, argc > 1 ? std::atoi(argv[1]) : 100);
    const int frames = argc > 2 ? std::atoi(argv[2]) : 400;
    py::scoped_interpreter interpreter;
    Context context;
    auto window = std::make_shared<Window>(glm::ivec2(1024, 768), static_cast<Uint32>(SDL_WINDOW_HIDDEN));
    FrameBufferObject target(glm::ivec2(1024, 768), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glBindFramebuffer(GL_FRAMEBUFFER, target.id);
    glViewport(0, 0, 1024, 768);
    {
        auto ui = std::make_shared<UIManager>(window);
        ImGui::GetIO().IniFilename = nullptr;
        py::dict scope;
        py::exec(script, scope);
        py::object uiObject = py::cast(ui);

        auto fill = [&](const char* cls, int n) {
            clearElements(*ui);
            for (int i = 0; i < n; ++i)
                ui->create(scope[cls], py::args());
        };
        const FrameTimes none = medianFrame(*ui, frames);
        fill("Empty", count);
        const FrameTimes empty = medianFrame(*ui, frames);
        // One text element first: its ImGui window and the visible text
        // are drawn whatever the number of elements.
        fill("Text", 1);
        const FrameTimes one = medianFrame(*ui, frames);
        fill("Text", count);
        const FrameTimes text = medianFrame(*ui, frames);
        clearElements(*ui);

        const double n = count;
        std::printf("UI frame of a 1024 x 768 window (median of %d frames), %d Python elements\n", frames, count);
        std::printf("  frame without elements:           %8.1f us (update %.1f, render %.1f)\n", none.total(),
                    none.build, none.draw);
        std::printf("  frame with one text element:      %8.1f us (update %.1f, render %.1f)\n", one.total(),
                    one.build, one.draw);
        std::printf("  frame with %d text elements:     %8.1f us (update %.1f, render %.1f)\n", count,
                    text.total(), text.build, text.draw);
        std::printf("  Python call per element:          %8.2f us\n", (empty.total() - none.total()) / n);
        std::printf("  10-line markdown text per element:%8.2f us (update %.2f, render %.2f; the call included;"
                    " target under 20 us)\n",
                    (text.total() - one.total()) / (n - 1), (text.build - one.build) / (n - 1),
                    (text.draw - one.draw) / (n - 1));

        benchMarkdown(*ui, scope, std::max(3, frames / 40));

        std::printf("Plot of one series (350 x 250 window), median of 15 frames:\n");
        for (int points : {10000, 100000, 1000000})
            benchPlot(*ui, py::module_::import("bench_ui").attr("Plot"), points);
        uiObject = py::object();
        scope.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
    return 0;
}
