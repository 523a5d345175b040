// The UI manager on a real context: element placement read back from the
// drawn pixels, the fixed-ratio image geometry, font choices for headings
// and emphasis, font atlas rebuilds and recovery after a failed frame.
#include "support/GLTestContext.h"
#include "support/PythonClasses.h"
#include "support/TestHelpers.h"
#include "support/UIClasses.h"

#include "opengl/Texture.h"
#include "python/BindCore.h"
#include "python/BindUI.h"
#include "python/BindValues.h"
#include "ui/ImageWidgets.h"
#include "ui/UIElement.h"
#include "ui/UIManager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <pybind11/embed.h>

#include <cfloat>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string sansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A UI manager whose elements the test puts straight into its list.
class TestUIManager : public UIManager {
public:
    explicit TestUIManager(std::shared_ptr<Window> window) : UIManager(std::move(window)) {
        ImGui::GetIO().IniFilename = nullptr;
    }
    void add(const std::shared_ptr<UIElement>& element) {
        element->setIndex(static_cast<int>(pendingElements.size()));
        pendingElements.push_back(element);
    }
    // One frame: build, then draw into the bound frame buffer.
    void frame() {
        updateVisuals(16, nullptr);
        render(nullptr);
    }
};

// An element that runs a function as its frame.
class FunctionElement : public UIElement {
public:
    FunctionElement(std::shared_ptr<UIManager> ui, std::function<void()> frameBody)
        : UIElement(std::move(ui)), body(std::move(frameBody)) {}
    void buildFrame() override { body(); }
    std::function<void()> body;
};

// A plain red window of 40 x 40 pixels, without decoration or border.
void redWindow(const char* name) {
    ImGui::SetNextWindowSize(ImVec2(40, 40));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 0, 0, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

// A frame buffer of the window's size, bound while the object lives.
struct BoundTarget {
    FrameBufferObject fbo{glm::ivec2(320, 240), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    BoundTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo.id);
        glViewport(0, 0, 320, 240);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~BoundTarget() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    // y grows downwards, as in ImGui.
    bool isRed(int x, int y) const {
        const gltest::Pixel p = gltest::readPixel(x, 239 - y);
        return p.r == 255 && p.g == 0 && p.b == 0;
    }
};

class UIManagerGLTest : public ::testing::Test {
protected:
    void SetUp() override { ui = std::make_shared<TestUIManager>(gltest::window()); }
    void TearDown() override {
        ui.reset();
        EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    }
    std::shared_ptr<FunctionElement> addElement(std::function<void()> body) {
        auto element = std::make_shared<FunctionElement>(ui, std::move(body));
        ui->add(element);
        return element;
    }
    std::shared_ptr<TestUIManager> ui;
};

TEST_F(UIManagerGLTest, PositionAndPivotPlaceTheFirstWindowOfAnElement) {
    auto element = addElement([] { redWindow("placed"); });
    BoundTarget target;
    auto frameOnClearedTarget = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        ui->frame();
    };
    // Not set: ImGui puts a new window at (60, 60).
    frameOnClearedTarget();
    EXPECT_TRUE(target.isRed(61, 61));

    // Either coordinate set is enough: x = -FLT_MAX moves the window away.
    element->setPosition(glm::vec2(UIElement::unsetCoordinate, 10));
    frameOnClearedTarget();
    EXPECT_FALSE(target.isRed(61, 61));

    // Top-right corner at (100, 50): the window covers x 60..99, y 50..89.
    element->setPosition(glm::vec2(100, 50));
    element->setPivot(glm::vec2(1, 0));
    for (int i = 0; i < 2; ++i) {
        frameOnClearedTarget();
        EXPECT_TRUE(target.isRed(60, 50));
        EXPECT_TRUE(target.isRed(99, 89));
        EXPECT_FALSE(target.isRed(100, 50));
        EXPECT_FALSE(target.isRed(59, 60));
        EXPECT_FALSE(target.isRed(80, 49));
        EXPECT_FALSE(target.isRed(80, 90));
    }

    // Both unset again: the window stays where it was last put.
    element->setPosition(glm::vec2(UIElement::unsetCoordinate, UIElement::unsetCoordinate));
    frameOnClearedTarget();
    EXPECT_TRUE(target.isRed(60, 50));

    // A disabled element builds nothing.
    element->setEnabled(false);
    frameOnClearedTarget();
    EXPECT_FALSE(target.isRed(60, 50));

    // Values that are no place at all never reach ImGui as such.
    element->setEnabled(true);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (glm::vec2 p :
         {glm::vec2(nan, 10), glm::vec2(inf, -inf), glm::vec2(FLT_MAX, FLT_MAX), glm::vec2(-FLT_MAX, 0)}) {
        element->setPosition(p);
        element->setPivot(glm::vec2(nan, inf));
        ui->frame();
        ui->frame();
    }
}

TEST_F(UIManagerGLTest, FixedRatioImageIsCentredInTheButton) {
    Texture texture;
    struct Case {
        glm::uvec2 textureSize;
        ImVec2 imageMin, imageMax; // relative to the button's corner
    };
    const std::vector<Case> cases = {
        {{200, 100}, ImVec2(0, 25), ImVec2(100, 75)},
        {{100, 200}, ImVec2(25, 0), ImVec2(75, 100)},
        {{100, 100}, ImVec2(0, 0), ImVec2(100, 100)},
    };
    for (const Case& c : cases) {
        texture.width = c.textureSize.x;
        texture.height = c.textureSize.y;
        ImVec2 itemMin, itemMax, drawnMin, drawnMax;
        auto element = addElement([&] {
            ImGui::Begin("images", nullptr, ImGuiWindowFlags_NoSavedSettings);
            imageButtonFixedRatio(texture, glm::vec2(100, 100), 0, Color(), Color(1.0f, 1.0f, 1.0f, 1.0f));
            itemMin = ImGui::GetItemRectMin();
            itemMax = ImGui::GetItemRectMax();
            // The image is the last quad the button drew.
            const ImDrawList* list = ImGui::GetWindowDrawList();
            drawnMin = list->VtxBuffer[list->VtxBuffer.Size - 4].pos;
            drawnMax = list->VtxBuffer[list->VtxBuffer.Size - 2].pos;
            ImGui::End();
        });
        ui->updateVisuals(16, nullptr);
        element->deleteElement();
        EXPECT_FLOAT_EQ(itemMax.x - itemMin.x, 100.0f);
        EXPECT_FLOAT_EQ(itemMax.y - itemMin.y, 100.0f);
        EXPECT_FLOAT_EQ(drawnMin.x - itemMin.x, c.imageMin.x);
        EXPECT_FLOAT_EQ(drawnMin.y - itemMin.y, c.imageMin.y);
        EXPECT_FLOAT_EQ(drawnMax.x - itemMin.x, c.imageMax.x);
        EXPECT_FLOAT_EQ(drawnMax.y - itemMin.y, c.imageMax.y);
    }
    // The geometry alone, for a wide button.
    FixedRatioGeometry g = fixedRatioGeometry(glm::vec2(100, 100), glm::vec2(200, 100));
    EXPECT_FLOAT_EQ(g.imageSize.x, 100.0f);
    EXPECT_FLOAT_EQ(g.extraPadding.x, 50.0f);
    EXPECT_FLOAT_EQ(g.extraPadding.y, 0.0f);

    // Height 0 of the texture or the size is refused before any ImGui call.
    std::string textureError, sizeError;
    texture.height = 0;
    addElement([&] {
        textureError = errorOf([&] { imageButtonFixedRatio(texture, glm::vec2(10, 10), -1, Color(), Color()); });
        texture.height = 5;
        sizeError = errorOf([&] { imageButtonFixedRatio(texture, glm::vec2(10, 0), -1, Color(), Color()); });
    });
    ui->updateVisuals(16, nullptr);
    EXPECT_NE(textureError.find("height"), std::string::npos);
    EXPECT_NE(sizeError.find("height"), std::string::npos);
}

TEST_F(UIManagerGLTest, HeadingAndEmphasisFonts) {
    // Before any font: every format pushes ImGui's default font.
    std::vector<ImFont*> seen;
    auto record = [&](md::MarkdownFormatType type, int level) {
        md::MarkdownFormatInfo info;
        info.type = type;
        info.level = level;
        info.config = &UIManager::markdownConfig;
        UIManager::markdownFormatCallback(info, true);
        seen.push_back(ImGui::GetFont());
        UIManager::markdownFormatCallback(info, false);
    };
    auto element = addElement([&] {
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoSavedSettings);
        record(md::MarkdownFormatType::Heading, 1);
        record(md::MarkdownFormatType::Emphasis, 1);
        record(md::MarkdownFormatType::Emphasis, 2);
        ImGui::End();
    });
    ui->updateVisuals(16, nullptr);
    ImFont* builtIn = ImGui::GetIO().Fonts->Fonts[0];
    EXPECT_EQ(seen, (std::vector<ImFont*>{builtIn, builtIn, builtIn}));
    element->deleteElement();

    // Fonts added after the first frame are built into a new atlas texture
    // before the next frame.
    ui->setH1Font(sans, 30);
    ui->setH2Font(sans, 24, false);
    ui->setH3Font(sans, 18);
    ui->setDefaultFont(sans, 14, "", "");
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas->Fonts.Size, 7);
    ImFont* h1 = atlas->Fonts[1];
    ImFont* h2 = atlas->Fonts[2];
    ImFont* h3 = atlas->Fonts[3];
    ImFont* regular = atlas->Fonts[4];
    EXPECT_EQ(UIManager::markdownConfig.headingFormats[0].font, h1);
    EXPECT_FALSE(UIManager::markdownConfig.headingFormats[1].separator);
    EXPECT_TRUE(UIManager::markdownConfig.headingFormats[2].separator);
    EXPECT_EQ(UIManager::italicFont, atlas->Fonts[5]);
    EXPECT_EQ(UIManager::boldFont, atlas->Fonts[6]);
    ASSERT_EQ(atlas->ConfigData.Size, 7);
    EXPECT_EQ(atlas->ConfigData[4].FontBuilderFlags, 0u);
    EXPECT_EQ(atlas->ConfigData[5].FontBuilderFlags, 0x40u);
    EXPECT_EQ(atlas->ConfigData[6].FontBuilderFlags, 0x20u);
    EXPECT_EQ(atlas->FontBuilderIO, ImGuiFreeType::GetBuilderForFreeType());

    seen.clear();
    element = addElement([&] {
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoSavedSettings);
        seen.push_back(ImGui::GetFont());
        for (int level = 1; level <= 5; ++level)
            record(md::MarkdownFormatType::Heading, level);
        record(md::MarkdownFormatType::Emphasis, 1);
        record(md::MarkdownFormatType::Emphasis, 2);
        record(md::MarkdownFormatType::Emphasis, 3);
        ImGui::End();
    });
    ui->updateVisuals(16, nullptr);
    ASSERT_TRUE(atlas->IsBuilt());
    // The built-in font made for the first frame stays first in the atlas;
    // plain text is drawn in the default font set after it.
    EXPECT_EQ(atlas->Fonts[0], builtIn);
    EXPECT_EQ(seen, (std::vector<ImFont*>{regular, h1, h2, h3, h3, h3, UIManager::italicFont, UIManager::boldFont,
                                          UIManager::boldFont}));
    EXPECT_FLOAT_EQ(h1->FontSize, 30.0f);
    EXPECT_FLOAT_EQ(regular->FontSize, 14.0f);
    // The bold variant is drawn wider than the regular font.
    EXPECT_GT(UIManager::boldFont->FindGlyph('M')->AdvanceX, regular->FindGlyph('M')->AdvanceX);
    // The italic variant is slanted: its 'l' leans over more columns.
    const ImFontGlyph* upright = regular->FindGlyph('l');
    const ImFontGlyph* slanted = UIManager::italicFont->FindGlyph('l');
    EXPECT_GT(slanted->X1 - slanted->X0, upright->X1 - upright->X0);
}

// What the markdown renderer asked for, and the font current right after.
struct FormatCall {
    md::MarkdownFormatType type;
    int level;
    bool start;
    ImFont* font;
};
std::vector<FormatCall> formatCalls;
void recordingFormatCallback(const md::MarkdownFormatInfo& info, bool start) noexcept {
    UIManager::markdownFormatCallback(info, start);
    formatCalls.push_back({info.type, info.level, start, ImGui::GetFont()});
}

TEST_F(UIManagerGLTest, MarkdownTextGoesThroughTheFormatCallback) {
    EXPECT_EQ(UIManager::markdownConfig.formatCallback, &UIManager::markdownFormatCallback);
    ui->setDefaultFont(sans, 13);
    ui->setH1Font(sans, 26);
    ui->setH3Font(sans, 16);
    UIManager::markdownConfig.formatCallback = &recordingFormatCallback;
    formatCalls.clear();
    addElement([&] {
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ui->markdown("# Title\n\n#### Deep\n\nsome *slanted* and **strong** words\n");
        ImGui::End();
    });
    ui->updateVisuals(16, nullptr);
    UIManager::markdownConfig.formatCallback = &UIManager::markdownFormatCallback;
    using T = md::MarkdownFormatType;
    auto starts = [&](T type) {
        std::vector<std::pair<int, ImFont*>> found;
        for (const FormatCall& call : formatCalls)
            if (call.type == type && call.start)
                found.emplace_back(call.level, call.font);
        return found;
    };
    ImFont* h1 = UIManager::markdownConfig.headingFormats[0].font;
    ImFont* h3 = UIManager::markdownConfig.headingFormats[2].font;
    EXPECT_EQ(starts(T::Heading), (std::vector<std::pair<int, ImFont*>>{{1, h1}, {4, h3}}));
    EXPECT_EQ(starts(T::Emphasis),
              (std::vector<std::pair<int, ImFont*>>{{1, UIManager::italicFont}, {2, UIManager::boldFont}}));
    // Every start has its end, and the fonts are all popped again.
    int open = 0;
    for (const FormatCall& call : formatCalls)
        open += call.start ? 1 : -1;
    EXPECT_EQ(open, 0);
}

TEST_F(UIManagerGLTest, StyleScalesByWholeStepsOfThirteenPixels) {
    const ImGuiStyle base;
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    // From the base style each time: a font set again does not scale the
    // style again. Under 13 pixels the sizes stay those of the base style.
    struct Case {
        float size;
        float factor;
    };
    for (const Case& c : {Case{26, 2}, Case{26, 2}, Case{26, 2}, Case{39, 3}, Case{12, 1}, Case{5, 1}, Case{13, 1},
                          Case{25.9f, 1}, Case{26, 2}}) {
        ui->setDefaultFont(sans, c.size);
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_FLOAT_EQ(style.WindowPadding.x, c.factor * padding.x) << c.size;
        EXPECT_FLOAT_EQ(style.ScrollbarSize, c.factor * base.ScrollbarSize) << c.size;
        EXPECT_FLOAT_EQ(style.WindowMinSize.y, c.factor * base.WindowMinSize.y) << c.size;
        EXPECT_FLOAT_EQ(style.FramePadding.y, c.factor * base.FramePadding.y) << c.size;
    }
    ui->setDefaultFont(sans, 12, "", sansBold);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, padding.x);
    // (A scrollbar of size 0 would fail the library's assertion.)
    ASSERT_GT(ImGui::GetStyle().ScrollbarSize, 0.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().Fonts->ConfigData.back().SizePixels, 12.0f);
    // A bold file of its own is used as it is.
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.back().FontBuilderFlags, 0u);
    EXPECT_NE(std::string(ImGui::GetIO().Fonts->ConfigData.back().Name).find("DejaVuSans-Bold"),
              std::string::npos);
    // A window with more lines than it shows gets its scrollbar.
    addElement([] {
        ImGui::SetNextWindowSize(ImVec2(100, 60));
        ImGui::Begin("scrolled", nullptr, ImGuiWindowFlags_NoSavedSettings);
        for (int i = 0; i < 40; ++i)
            ImGui::TextUnformatted("line");
        ImGui::End();
    });
    ui->updateVisuals(16, nullptr);
    ui->updateVisuals(16, nullptr);
    ImGuiWindow* scrolled = ImGui::FindWindowByName("scrolled");
    ASSERT_NE(scrolled, nullptr);
    EXPECT_TRUE(scrolled->ScrollbarY);
}

TEST_F(UIManagerGLTest, TheDefaultFontDrawsPlainTextWhateverTheOrderOfTheFontCalls) {
    ImFont* font = nullptr;
    addElement([&] { font = ImGui::GetFont(); });
    auto plainTextFont = [&] {
        font = nullptr;
        ui->updateVisuals(16, nullptr);
        return font;
    };
    // A heading font alone leaves plain text in the built-in font.
    ui->setH1Font(sans, 20);
    ImFont* builtIn = plainTextFont();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_NE(builtIn, UIManager::markdownConfig.headingFormats[0].font);
    EXPECT_FLOAT_EQ(builtIn->FontSize, 13.0f);
    // Set after the heading font and after the first frame: plain text is
    // drawn in it from the next frame on.
    ui->setDefaultFont(sans, 40);
    ImFont* regular = plainTextFont();
    EXPECT_FLOAT_EQ(regular->FontSize, 40.0f);
    EXPECT_NE(regular, UIManager::markdownConfig.headingFormats[0].font);
    // Set again, and with heading fonts set again after it.
    ui->setDefaultFont(sans, 30);
    ui->setH1Font(sans, 24);
    ui->setH2Font(sans, 22);
    EXPECT_FLOAT_EQ(plainTextFont()->FontSize, 30.0f);
    EXPECT_FLOAT_EQ(UIManager::markdownConfig.headingFormats[0].font->FontSize, 24.0f);
}

TEST(UIManagerStateTest, EachNewManagerStartsFromTheDefaults) {
    auto first = std::make_shared<TestUIManager>(gltest::window());
    first->setH1Font(sans, 20, false);
    first->setH3Font(sans, 16, false);
    first->setDefaultFont(sans, 13);
    EXPECT_FALSE(UIManager::markdownConfig.headingFormats[0].separator);
    UIManager::markdownConfig.formatCallback = &md::defaultMarkdownFormatCallback;
    first.reset();
    auto second = std::make_shared<TestUIManager>(gltest::window());
    for (const md::MarkdownHeadingFormat& format : UIManager::markdownConfig.headingFormats) {
        EXPECT_TRUE(format.separator);
        EXPECT_EQ(format.font, nullptr);
    }
    EXPECT_EQ(UIManager::markdownConfig.formatCallback, &UIManager::markdownFormatCallback);
    EXPECT_EQ(UIManager::italicFont, nullptr);
    EXPECT_EQ(UIManager::boldFont, nullptr);
    EXPECT_EQ(ImGui::GetIO().FontDefault, nullptr);
}

TEST_F(UIManagerGLTest, FontsAreRefusedWhileAFrameIsBuiltAndCheckedBeforeUse) {
    std::string during;
    addElement([&] { during = errorOf([&] { ui->setDefaultFont(sans, 13); }); });
    ui->updateVisuals(16, nullptr);
    EXPECT_NE(during.find("buildFrame"), std::string::npos) << during;
    EXPECT_NE(errorOf([&] { ui->setH1Font("/no/such/font.ttf", 13); }).find("/no/such/font.ttf"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { ui->setH1Font("/etc/hostname", 13); }).find("/etc/hostname"), std::string::npos);
    EXPECT_NE(errorOf([&] { ui->setH1Font(sans, 0); }), "<no error>");
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    ui->updateVisuals(16, nullptr);
}

TEST_F(UIManagerGLTest, FontsSetAgainReplaceTheirFontsInTheAtlas) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ui->setDefaultFont(sans, 40);
    ASSERT_EQ(atlas->Fonts.Size, 3);
    const int width = atlas->TexWidth;
    const int height = atlas->TexHeight;
    for (int i = 0; i < 50; ++i)
        ui->setDefaultFont(sans, 40);
    EXPECT_EQ(atlas->Fonts.Size, 3);
    EXPECT_EQ(atlas->ConfigData.Size, 3);
    EXPECT_EQ(atlas->TexWidth, width);
    EXPECT_EQ(atlas->TexHeight, height);
    // A font of a new role is added after the others; set again, it keeps
    // its place, and the first font stays the default font.
    ui->setH1Font(sans, 20);
    ui->setH1Font(sans, 30, false);
    ASSERT_EQ(atlas->Fonts.Size, 4);
    EXPECT_EQ(UIManager::markdownConfig.headingFormats[0].font, atlas->Fonts[3]);
    EXPECT_FLOAT_EQ(atlas->Fonts[3]->FontSize, 30.0f);
    EXPECT_FALSE(UIManager::markdownConfig.headingFormats[0].separator);
    EXPECT_EQ(UIManager::italicFont, atlas->Fonts[1]);
    EXPECT_EQ(UIManager::boldFont, atlas->Fonts[2]);
    // A refused call changes nothing.
    EXPECT_NE(errorOf([&] { ui->setDefaultFont(sans, 500); }).find("at most"), std::string::npos);
    EXPECT_EQ(atlas->Fonts.Size, 4);
    EXPECT_FLOAT_EQ(atlas->Fonts[0]->FontSize, 40.0f);
    ImFont* font = nullptr;
    addElement([&] { font = ImGui::GetFont(); });
    ui->updateVisuals(16, nullptr);
    EXPECT_EQ(font, atlas->Fonts[0]);
}

TEST_F(UIManagerGLTest, ADeletedManagerLetsGoOfTheUIAtOnceEvenWhenHeld) {
    ui->setDefaultFont(sans, 13);
    addElement([] {});
    ui->updateVisuals(16, nullptr);
    ui->deleteElement();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_FALSE(ui->holdsUILayer());
    EXPECT_EQ(UIManager::italicFont, nullptr);
    EXPECT_NE(errorOf([&] { ui->setH1Font(sans, 13); }).find("has let go of the UI"), std::string::npos);
    // A frame still walked over the deleted manager builds and draws nothing.
    ui->updateVisuals(16, nullptr);
    ui->render(nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    // Another UI manager can be made while the first is still held.
    auto next = std::make_shared<TestUIManager>(gltest::window());
    EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
    next.reset();
}

TEST_F(UIManagerGLTest, AManagerDeletedInItsOwnFrameLetsGoWhenTheFrameEnds) {
    bool hadContext = false;
    addElement([&] {
        ui->deleteElement();
        // The frame in progress still has its context.
        hadContext = ImGui::GetCurrentContext() != nullptr;
        ImGui::Begin("after the deletion");
        ImGui::End();
    });
    ui->updateVisuals(16, nullptr);
    EXPECT_TRUE(hadContext);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    ui->render(nullptr);
}

TEST_F(UIManagerGLTest, AFrameAfterAFailedOneStartsCleanly) {
    bool fail = true;
    addElement([&] {
        if (!fail)
            return;
        ImGui::Begin("half built", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::PushID("open");
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
        ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
        ImGui::BeginGroup();
        ImGui::BeginChild("child");
        ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
        ImGui::OpenPopup("popup");
        if (ImGui::BeginPopup("popup"))
            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
        throw std::runtime_error("element failed");
    });
    addElement([] { redWindow("after"); });
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errorOf([&] { ui->updateVisuals(16, nullptr); }), "element failed");
        EXPECT_FALSE(UIManager::isFrameOpen());
    }
    fail = false;
    BoundTarget target;
    ui->frame();
    ui->frame();
    EXPECT_TRUE(target.isRed(65, 65));
}

TEST_F(UIManagerGLTest, ImageCallsNeedAnOpenFrame) {
    Texture texture;
    EXPECT_NE(errorOf([&] {
                  image(texture, glm::vec2(4, 4), glm::vec2(0), glm::vec2(1), Color(), Color());
              }).find("buildFrame"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { ui->markdown("text"); }).find("buildFrame"), std::string::npos);
    ui->updateVisuals(16, nullptr);
    EXPECT_NE(
        errorOf([&] { imageButton(texture, glm::vec2(4, 4), glm::vec2(0), glm::vec2(1), -1, Color(), Color()); }),
        "<no error>");
}

} // namespace

// The classes a window needs to make a UI manager through its create.
PYBIND11_EMBEDDED_MODULE(ui_gl_test, m) {
    // Other test modules of this binary may have registered some already.
    testpy::ensureUIBaseClasses(m);
    testpy::ensureClass<UIManager>(m, "UIManager_", bindUIManager);
}

namespace {

TEST(WindowUIManagerTest, TheWindowFindsItsUIManagerInItsComponentList) {
    std::shared_ptr<Window> window = gltest::window();
    py::module_ m = py::module_::import("ui_gl_test");
    py::object windowObject = py::cast(window);
    EXPECT_EQ(window->findComponent<UIManager>(), nullptr);
    // Still pending: the search consolidates first.
    std::shared_ptr<Component> component = window->create(m.attr("UIManager_"), py::args());
    std::shared_ptr<UIManager> ui = window->findComponent<UIManager>();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui, std::dynamic_pointer_cast<UIManager>(component));
    // Deleted and not yet consolidated away: not found.
    component->deleteElement();
    EXPECT_EQ(window->findComponent<UIManager>(), nullptr);
    ui.reset();
    component.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST(UIManagerLifetimeTest, OnePerProcessAndElementsOutliveIt) {
    auto first = std::make_shared<TestUIManager>(gltest::window());
    EXPECT_NE(errorOf([] { UIManager second(gltest::window()); }).find("already exists"), std::string::npos);
    auto element = std::make_shared<UIElement>(first);
    EXPECT_EQ(element->requireUIManager(), first);
    const int next = std::stoi(element->getId()) + 1;
    EXPECT_EQ(UIElement(first).getId(), std::to_string(next));
    first.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_NE(errorOf([&] { element->requireUIManager(); }).find("no longer exists"), std::string::npos);
    EXPECT_NE(errorOf([&] { element->getWindow(); }), "<no error>");
    // A UI manager whose window is gone has let go of the UI with it and builds no frame.
    {
        auto shortLived = std::make_shared<Window>(glm::ivec2(64, 48), static_cast<Uint32>(SDL_WINDOW_HIDDEN));
        auto orphan = std::make_shared<TestUIManager>(shortLived);
        shortLived.reset();
        EXPECT_FALSE(orphan->holdsUILayer());
        EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
        EXPECT_EQ(errorOf([&] { orphan->updateVisuals(16, nullptr); }), "<no error>");
    }
    auto again = std::make_shared<TestUIManager>(gltest::window());
    EXPECT_NE(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(UIElement(again).getId(), std::to_string(next + 1));
}

} // namespace
