// UI benchmark: the cost of one UI frame (the UI manager's visual update and
// its render into a frame buffer) with N Python elements, each drawing a
// markdown text of ten lines from its buildFrame, reported per element. The
// same frame with N Python elements that draw nothing, and with no element,
// give the cost of the Python call alone and the fixed cost of a frame.
// Medians over many frames, so that a loaded machine disturbs little.
//
// Run on a display (tools/with_display.sh build/orvo_bench_ui [N] [frames]),
// with ORVO_SOURCE_PATH naming the source folder; bench/ui.py does both.
#include "core/Component.h"
#include "core/Context.h"
#include "core/Window.h"
#include "opengl/Texture.h"
#include "python/BindUI.h"
#include "ui/UIManager.h"
#include "values/Color.h"
#include "python/BindCore.h"
#include "python/BindValues.h"

#include <GL/glew.h>
#include <imgui.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

} // namespace

PYBIND11_EMBEDDED_MODULE(bench_ui, m) {
    bindVector<glm::vec2>(m, "Vec2");
    bindManagedElement(m);
    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(m, "Manager");
    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(m, "Component");
    bindColor(m);
    bindUIElement(m);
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
        std::printf("  frame with %d text elements:     %8.1f us (update %.1f, render %.1f)\n", count, text.total(),
                    text.build, text.draw);
        std::printf("  Python call per element:          %8.2f us\n", (empty.total() - none.total()) / n);
        std::printf("  10-line markdown text per element:%8.2f us (update %.2f, render %.2f; the call included;"
                    " target under 20 us)\n",
                    (text.total() - one.total()) / (n - 1), (text.build - one.build) / (n - 1),
                    (text.draw - one.draw) / (n - 1));
        uiObject = py::object();
        scope.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
    return 0;
}
