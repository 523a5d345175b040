// Plots, in-game text and the frame-rate display drawn by a real UI manager
// on the test window, frame by frame with fixed frame times, and read back
// from the scene frame buffer.
#include "support/GLTestContext.h"
#include "support/PythonClasses.h"
#include "support/UIClasses.h"

#include "core/Component.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "python/BindCore.h"
#include "python/BindUI.h"
#include "python/BindUIWidgets.h"
#include "python/BindValues.h"
#include "ui/DebugFPS.h"
#include "ui/InGameText.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"
#include "values/Color.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <pybind11/embed.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace py = pybind11;

PYBIND11_EMBEDDED_MODULE(orvo_ui_widgets_fixture, m) {
    // Other test modules of this binary may have registered some already.
    testpy::ensureUIBaseClasses(m);
    testpy::ensureClass<Plot>(m, "Plot", bindPlot);
    testpy::ensureClass<InGameText>(m, "InGameText", bindInGameText);
    testpy::ensureClass<DebugFPS>(m, "DebugFPS", bindDebugFPS);
    testpy::ensureClass<UIManager>(m, "UIManager_", bindUIManager);
}

namespace {

class UIWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        window = gltest::window();
        ui = std::make_shared<UIManager>(window);
        ImGui::GetIO().IniFilename = nullptr; // nothing written into the working folder
        fixture = py::module_::import("orvo_ui_widgets_fixture");
        // The manager's own Python object, which elements are made with.
        uiObject = py::cast(ui);
    }
    void TearDown() override {
        uiObject = py::object();
        fixture = py::object();
        ui.reset();
    }

    // Lists a new element of the fixture's class `name` in the UI manager.
    template <typename T, typename... Args>
    std::shared_ptr<T> create(const char* name, Args&&... args) {
        py::tuple extra = py::make_tuple(std::forward<Args>(args)...);
        return std::dynamic_pointer_cast<T>(
            ui->create(fixture.attr(name), py::reinterpret_borrow<py::args>(extra)));
    }

    // One frame of the UI with a fixed frame time: the window's timing
    // fields as the main loop leaves them after one 16 ms step, then the UI
    // built and drawn into the camera's scene frame buffer, which stays bound
    // for reading.
    void frame() {
        window->frameTime = 16;
        window->simulationStepTime = 16;
        window->simulationTime += 16;
        window->lastRenderTime = 4;
        window->simulationSpeedFactor = 1.0f;
        Camera* camera = window->getCamera().get();
        ui->updateVisuals(window->frameTime, camera);
        glBindFramebuffer(GL_FRAMEBUFFER, camera->sceneFbo->id);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ui->render(camera);
        glFinish();
    }

    // A pixel of the scene, y growing downwards.
    gltest::Pixel pixel(int x, int y) { return gltest::readPixel(x, window->getWindowSize().y - 1 - y); }

    static bool bright(const gltest::Pixel& p) { return p.r > 128 && p.g > 128 && p.b > 128; }

    bool anyBright(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (bright(pixel(x, y)))
                    return true;
        return false;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<UIManager> ui;
    py::object fixture;
    py::object uiObject;
};

TEST_F(UIWidgets, PlotWindowShowsItsLineInTheSeriesColour) {
    auto plotElement = create<Plot>("Plot", "speed");
    ASSERT_TRUE(plotElement);
    EXPECT_FLOAT_EQ(ui->plotStyle.frameBg.w, 0.3f);
    EXPECT_FLOAT_EQ(ui->plotStyle.plotBg.w, 0.5f);
    plotElement->setPosition(glm::vec2(10, 10));
    plotElement->size = glm::vec2(280, 200);
    // Series b only lifts the top limit to 10 (one point draws no line).
    plotElement->addPoints("b", 0.0f, 10.0f);
    plotElement->addPoints("a", 0.0f, 0.0f);
    frame();
    const plot::PlotInfo* info = plotElement->lastShown();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->xMin, -0.5) << "x limits 0..0 are shown one unit wide around 0";
    EXPECT_EQ(info->xMax, 0.5);
    EXPECT_EQ(info->yMin, 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(info->yMax), 11.0f) << "a margin of a tenth above the highest value";
    EXPECT_FALSE(info->xTickLabels.empty()) << "both axes are labelled";
    EXPECT_FALSE(info->yTickLabels.empty());

    // A horizontal line of series a along a pixel row (lines are drawn
    // through pixel centres, as ImGui draws its own lines).
    const int row = static_cast<int>((info->areaMin.y + info->areaMax.y) / 2);
    const float height = info->areaMax.y - info->areaMin.y;
    const float y = (info->areaMax.y - static_cast<float>(row)) / height * static_cast<float>(info->yMax);
    plotElement->clear();
    plotElement->addPoints("b", 0.0f, 10.0f);
    plotElement->addPoints("a", 0.0f, y);
    plotElement->addPoints("a", 20.0f, y);
    plotElement->annotateLastValue = true;
    for (int i = 0; i < 3; ++i)
        frame();
    info = plotElement->lastShown();
    EXPECT_EQ(info->xMax, 20.0);
    EXPECT_EQ(info->annotations, 2);
    EXPECT_GE(info->frameMin.x, 10.0f);
    EXPECT_LE(info->frameMax.x, 290.0f);

    const int column = static_cast<int>(info->areaMin.x + 0.7f * (info->areaMax.x - info->areaMin.x));
    const ImVec4 expected = plot::seriesColor(1); // a is the second series
    const gltest::Pixel on = pixel(column, row);
    EXPECT_NEAR(on.r, expected.x * 255, 40) << "at " << column << "," << row;
    EXPECT_NEAR(on.g, expected.y * 255, 40);
    EXPECT_NEAR(on.b, expected.z * 255, 40);
    const gltest::Pixel off = pixel(column, row + 20);
    EXPECT_GT(std::abs(off.r - on.r) + std::abs(off.g - on.g) + std::abs(off.b - on.b), 120)
        << "away from the line: background or grid";
    // The window is there (title bar) and nothing outside it.
    const gltest::Pixel title = pixel(20, 14);
    EXPECT_GT(title.r + title.g + title.b, 20);
    const gltest::Pixel outside = pixel(300, 230);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);

    // Gone UI manager: the element refuses to draw.
    plotElement->size = glm::vec2(NAN, -5); // and a size ImGui cannot take is tamed meanwhile
    frame();
    uiObject = py::object();
    ui.reset();
    EXPECT_THROW(plotElement->buildFrame(), std::runtime_error);
}

TEST_F(UIWidgets, InGameTextWindowsAreNamedPlacedAndNeverShared) {
    auto first = create<InGameText>("InGameText");
    auto second = create<InGameText>("InGameText");
    ASSERT_TRUE(first && second);
    first->texts.push_back({"one", glm::ivec2(30, 40), glm::vec2(0, 0)});
    first->texts.push_back({"two", glm::ivec2(200, 100), glm::vec2(1, 1)});
    second->texts.push_back({"three", glm::ivec2(30, 40), glm::vec2(0, 0)});
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(first->windowName(1), "##" + first->getId() + ".1");
    ImGuiWindow* a0 = ImGui::FindWindowByName(first->windowName(0).c_str());
    ImGuiWindow* a1 = ImGui::FindWindowByName(first->windowName(1).c_str());
    ImGuiWindow* b0 = ImGui::FindWindowByName(second->windowName(0).c_str());
    ASSERT_TRUE(a0 && a1 && b0);
    EXPECT_NE(a0, b0);
    EXPECT_EQ(a0->Flags & InGameText::windowFlags, InGameText::windowFlags);
    EXPECT_EQ(a0->Pos.x, 30.0f);
    EXPECT_EQ(a0->Pos.y, 40.0f);
    EXPECT_EQ(a1->Pos.x + a1->Size.x, 200.0f) << "pivot (1, 1): bottom-right corner at the position";
    EXPECT_EQ(a1->Pos.y + a1->Size.y, 100.0f);
    EXPECT_TRUE(anyBright(30, 40, 30 + static_cast<int>(a0->Size.x), 40 + static_cast<int>(a0->Size.y)));
    EXPECT_FALSE(anyBright(220, 120, 300, 200)) << "transparent windows: nothing but the text";
}

TEST_F(UIWidgets, InGameTextWindowsFitTheTextOfTheFrameTheyShowItIn) {
    auto text = create<InGameText>("InGameText");
    ASSERT_TRUE(text);
    text->texts.push_back({"9.0", glm::ivec2(30, 40), glm::vec2(0, 0)});
    text->texts.push_back({"", glm::ivec2(200, 100), glm::vec2(1, 1)});
    for (int i = 0; i < 3; ++i)
        frame();
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    // Each text is set between two frames; the next frame shows it whole,
    // wider, narrower or taller than the one before.
    for (const char* value : {"100.00", "1.0", "a much longer text\nover two lines", "x", "\n\n\nline 4"}) {
        for (size_t i = 0; i < 2; ++i)
            text->texts[i].text = value;
        frame();
        const ImVec2 size = ImGui::CalcTextSize(value);
        for (size_t i = 0; i < 2; ++i) {
            ImGuiWindow* shown = ImGui::FindWindowByName(text->windowName(i).c_str());
            ASSERT_NE(shown, nullptr);
            EXPECT_GE(shown->Size.x, size.x + 2 * padding.x) << value;
            EXPECT_GE(shown->Size.y, size.y + 2 * padding.y) << value;
        }
        // The text before the pivot's corner: the window's right edge stays
        // at x 200 whatever its width.
        ImGuiWindow* pivoted = ImGui::FindWindowByName(text->windowName(1).c_str());
        EXPECT_EQ(pivoted->Pos.x + pivoted->Size.x, 200.0f) << value;
    }
}

TEST_F(UIWidgets, PlotTitlesThatChangeEveryFrameKeepOneWindowEach) {
    auto moving = create<Plot>("Plot", "Moving: 0###moving");
    auto counted = create<Plot>("Plot", "Count 0");
    ASSERT_TRUE(moving && counted);
    moving->setPosition(glm::vec2(0, 0));
    counted->setPosition(glm::vec2(0, 120));
    moving->size = counted->size = glm::vec2(150, 100);
    for (int i = 0; i < 3; ++i)
        frame();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const int windows = g.Windows.Size;
    ImGuiWindow* movingWindow = ImGui::FindWindowByName("Moving: 0###moving");
    ASSERT_NE(movingWindow, nullptr);
    for (int i = 1; i <= 300; ++i) {
        moving->setTitle("Moving: " + std::to_string(i) + "###moving");
        counted->setTitle("Count " + std::to_string(i));
        moving->addPoints("a", static_cast<float>(i), static_cast<float>(i % 7));
        frame();
    }
    // "###moving": one window throughout, shown with the latest title.
    EXPECT_EQ(ImGui::FindWindowByName("Moving: 300###moving"), movingWindow);
    EXPECT_TRUE(movingWindow->Active);
    // The windows of the titles given up went: those of the last two
    // frames are all that remain of them.
    EXPECT_LE(g.Windows.Size, windows + 2);
    EXPECT_LE(ui->plotWindows().waitingCount(), 2u);
    EXPECT_EQ(ImGui::FindWindowByName("Count 200"), nullptr);
    ASSERT_NE(ImGui::FindWindowByName("Count 300"), nullptr);

    // A window in use (here the focused one) stays until nothing uses it.
    ImGuiWindow* focused = ImGui::FindWindowByName("Count 300");
    ImGui::FocusWindow(focused);
    counted->setTitle("Count after");
    for (int i = 0; i < 3; ++i) {
        frame();
        if (g.NavWindow == focused) {
            EXPECT_EQ(ImGui::FindWindowByName("Count 300"), focused);
        }
    }
    ImGui::FocusWindow(movingWindow);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(ImGui::FindWindowByName("Count 300"), nullptr);

    // A deleted plot's window goes too, and its title can be taken again.
    counted->deleteElement();
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_EQ(ImGui::FindWindowByName("Count after"), nullptr);
    EXPECT_EQ(ui->plotWindows().waitingCount(), 0u);
    auto again = create<Plot>("Plot", "Count after");
    ASSERT_TRUE(again);
    frame();
    frame();
    EXPECT_NE(ImGui::FindWindowByName("Count after"), nullptr);
    EXPECT_EQ(g.Windows.Size, windows);
}

TEST_F(UIWidgets, DebugFPSShowsAveragesRightAlignedWithLabelsToTheLeft) {
    auto fps = create<DebugFPS>("DebugFPS");
    ASSERT_TRUE(fps);
    const glm::ivec2 size = window->getWindowSize();
    EXPECT_EQ(fps->screenPosition, glm::ivec2(size.x - 40, size.y / 3));
    fps->screenPosition = glm::ivec2(250, 60);
    fps->tickRate = 0.2f;
    fps->lastSimulationTime = window->simulationTime;
    int refreshes = 0;
    for (int i = 1; i <= 26; ++i) {
        const size_t before = fps->texts.size();
        const int framesBefore = fps->nbFramesAccumulated;
        frame();
        if (fps->nbFramesAccumulated == 0) {
            ++refreshes;
            EXPECT_TRUE(i == 13 || i == 26) << "refreshed at frame " << i;
            EXPECT_EQ(framesBefore, 12);
        }
        if (i < 13) {
            EXPECT_EQ(fps->texts.size(), before) << "no text before the first refresh";
        }
    }
    EXPECT_EQ(refreshes, 2);
    ASSERT_EQ(fps->texts.size(), 5u);
    const char* values[] = {"62.50", "\n62.50", "\n\n25.00", "\n\n\n1.00"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fps->texts[k].text, values[k]);
        const int width = static_cast<int>(ImGui::CalcTextSize(values[k]).x);
        EXPECT_EQ(fps->texts[k].position, glm::ivec2(250 - width, 60));
    }
    const float labelWidth = ImGui::CalcTextSize(DebugFPS::labels).x;
    const int labelX = 250 - static_cast<int>(Window::getDPIZoom() * 80.0f + labelWidth);
    EXPECT_EQ(fps->texts[4].position, glm::ivec2(labelX, 60));

    // On screen: values end at the right edge (plus the window padding), the
    // labels sit in their column and the gap between them stays empty.
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const int top = 60 + static_cast<int>(padding.y);
    const int line = static_cast<int>(ImGui::GetTextLineHeight());
    const int right = 250 + static_cast<int>(padding.x);
    const int valueWidth = static_cast<int>(ImGui::CalcTextSize("62.50").x);
    EXPECT_TRUE(anyBright(right - valueWidth, top, right + 1, top + line));
    EXPECT_FALSE(anyBright(right + 2, top, right + 40, top + 4 * line));
    const int labelRight = labelX + static_cast<int>(padding.x + labelWidth);
    EXPECT_TRUE(anyBright(labelX + static_cast<int>(padding.x), top, labelRight + 1, top + line));
    EXPECT_FALSE(anyBright(labelRight + 2, top, right - valueWidth - 12, top + 4 * line));
}

} // namespace
