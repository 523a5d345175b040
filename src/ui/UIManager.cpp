#include "ui/UIManager.h"

#include "base/EngineGlobals.h"
#include "core/Window.h"
#include "opengl/GLContext.h"
#include "ui/PlotLayer.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

md::MarkdownConfig UIManager::markdownConfig;
ImFont* UIManager::italicFont = nullptr;
ImFont* UIManager::boldFont = nullptr;

namespace {

// The UI manager that owns the process's ImGui context, if any.
UIManager* activeUIManager = nullptr;

// Fonts larger than this would make an atlas texture beyond what GL drivers
// take; smaller than one pixel cannot be rasterized.
constexpr float maxFontSizePx = 512.0f;

// Throws std::runtime_error unless FreeType can open a face in the file.
void checkFontFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("Unable to open font file: " + path);
    std::fclose(file);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("Unable to start FreeType to read font file: " + path);
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Face(library, path.c_str(), 0, &face);
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (error != 0)
        throw std::runtime_error("Unable to read font file: " + path);
}

// Whole pixel size of a font of sizePx at the DPI zoom: floor(z * sizePx + 0.1).
float fontPixelSize(float sizePx) {
    const float s = Window::getDPIZoom() * sizePx;
    const float size = std::floor(s + 0.1f);
    if (!(size >= 1.0f) || size > maxFontSizePx)
        throw std::invalid_argument("Font size must give between 1 and 512 pixels, got " + std::to_string(sizePx));
    return size;
}

} // namespace

UIManager::UIManager(const std::shared_ptr<Window>& window) : Component(window) {
    if (activeUIManager)
        throw std::runtime_error(
            "A UIManager already exists: there is one UI layer per process; delete the other first");
    if (!window || !window->getSDLWindow())
        throw std::runtime_error("A UIManager needs an open window");
    if (!glContext)
        throw std::runtime_error("A UIManager needs the OpenGL context of an open window");
    if (std::strcmp(ImGui::GetVersion(), IMGUI_VERSION) != 0)
        throw std::runtime_error(std::string("Dear ImGui library version ") + ImGui::GetVersion() +
                                 " does not match the headers' version " IMGUI_VERSION);
    IMGUI_CHECKVERSION();

    ImGui::CreateContext(nullptr);
    // No imgui.ini: the engine keeps no UI layout between runs, and a script
    // (or a test) must not leave files in its working folder.
    ImGui::GetIO().IniFilename = nullptr;
    plot::CreateContext();
    // The FreeType builder honours the oblique and bold flags of the emphasis
    // fonts (and reports bad font data instead of asserting).
    ImGui::GetIO().Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

    backendWindow = window->getSDLWindow();
    glGeneration = glContextGeneration;
    if (!ImGui_ImplSDL2_InitForOpenGL(backendWindow, glContext)) {
        plot::DestroyContext();
        ImGui::DestroyContext();
        throw std::runtime_error("Unable to start the UI's SDL back end");
    }
    if (!ImGui_ImplOpenGL3_Init(shaderVersionHeader.c_str())) {
        ImGui_ImplSDL2_Shutdown();
        plot::DestroyContext();
        ImGui::DestroyContext();
        throw std::runtime_error("Unable to start the UI's OpenGL back end");
    }
    markdownConfig.formatCallback = &UIManager::markdownFormatCallback;
    activeUIManager = this;
}

void UIManager::deleteElement() {
    if (!isDeleted())
        deleteAllElements();
    Component::deleteElement();
}

UIManager::~UIManager() {
    if (activeUIManager != this)
        return;
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        if (g->WithinFrameScope)
            endFailedFrame();
    }
    if (glContextIsLive(glGeneration)) {
        ImGui_ImplOpenGL3_Shutdown();
    } else {
        // The back end's GL names belong to a context that is gone; another
        // context may hand out the same numbers now. Release none of them:
        // shut the back end down with no context current.
        SDL_GLContext current = SDL_GL_GetCurrentContext();
        SDL_Window* currentWindow = SDL_GL_GetCurrentWindow();
        if (current)
            SDL_GL_MakeCurrent(currentWindow, nullptr);
        ImGui_ImplOpenGL3_Shutdown();
        if (current)
            SDL_GL_MakeCurrent(currentWindow, current);
    }
    ImGui_ImplSDL2_Shutdown();
    plot::DestroyContext();
    ImGui::DestroyContext();
    // The fonts went with the context's atlas.
    italicFont = nullptr;
    boldFont = nullptr;
    for (auto& format : markdownConfig.headingFormats)
        format.font = nullptr;
    activeUIManager = nullptr;
}

bool UIManager::isFrameOpen() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->WithinFrameScope && g->CurrentWindow != nullptr;
}

void UIManager::requireOpenFrame(const char* what) {
    if (!isFrameOpen())
        throw std::runtime_error(std::string(what) +
                                 " can only be called while the UI builds its frame (from a buildFrame)");
}

void UIManager::refuseWhileFrameOpen(const char* what) const {
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        if (g->WithinFrameScope)
            throw std::runtime_error(std::string(what) + " cannot be called while the UI builds its frame (from a "
                                                         "buildFrame); call it before or between frames");
    }
}

// ---------------------------------------------------------------------------
// Frame

void UIManager::buildFontsIfNeeded() {
    ImGuiIO& io = ImGui::GetIO();
    if (fontTextureBuilt && (fontsChanged || !io.Fonts->IsBuilt())) {
        // Fonts were added after the atlas texture was made: rebuild it.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        io.Fonts->ClearTexData();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    fontsChanged = false;
}

void UIManager::updateVisuals(int /*frameMs*/, Camera* /*camera*/) {
    std::shared_ptr<Window> window = getWindow();
    if (!window || !window->getSDLWindow() || window->getSDLWindow() != backendWindow)
        throw std::runtime_error("The UIManager's window is gone");
    if (ImGui::GetCurrentContext()->WithinFrameScope)
        throw std::runtime_error("The UI frame is already being built");

    buildFontsIfNeeded();
    // Makes the back end's device objects on the first frame, which builds
    // the font atlas texture.
    ImGui_ImplOpenGL3_NewFrame();
    fontTextureBuilt = true;
    if (!ImGui::GetIO().Fonts->IsBuilt())
        throw std::runtime_error("The UI's font atlas could not be built");
    ImGui_ImplSDL2_NewFrame();
    // Two frames within one tick of the performance counter would give a
    // zero frame time, which ImGui refuses.
    ImGuiIO& io = ImGui::GetIO();
    if (!(io.DeltaTime > 0.0f))
        io.DeltaTime = 1e-6f;
    ImGui::NewFrame();

    try {
        const std::vector<std::shared_ptr<UIElement>> list = getElements();
        for (const auto& element : list) {
            if (!element->isEnabled())
                continue;
            if (element->hasPosition()) {
                const glm::vec2 p = element->getPosition();
                const glm::vec2 pivot = element->getPivot();
                if (!std::isnan(p.x) && !std::isnan(p.y)) {
                    ImGui::SetNextWindowPos(
                        ImVec2(std::clamp(p.x, -FLT_MAX, FLT_MAX), std::clamp(p.y, -FLT_MAX, FLT_MAX)),
                        ImGuiCond_Always,
                        ImVec2(std::isfinite(pivot.x) ? pivot.x : 0.0f, std::isfinite(pivot.y) ? pivot.y : 0.0f));
                }
            }
            element->buildFrame();
        }
    } catch (...) {
        endFailedFrame();
        throw;
    }
    ImGui::Render();
}

void UIManager::endFailedFrame() {
    // Close what the failed frame left open (windows, popups, fonts, IDs,
    // styles, groups), innermost first, then end it without rendering, so
    // that the next frame starts cleanly. ImGui's own recovery leaves pushed
    // fonts and popups alone, whose checks would then fail.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    while (g.CurrentWindowStack.Size > 0) {
        const int fonts = g.CurrentWindowStack.back().StackSizesOnBegin.SizeOfFontStack;
        while (g.FontStack.Size > fonts)
            ImGui::PopFont();
        ImGui::ErrorCheckEndWindowRecover(nullptr);
        if (g.CurrentWindowStack.Size == 1)
            break; // the implicit window that NewFrame opened; EndFrame closes it
        ImGuiWindow* window = g.CurrentWindow;
        if ((window->Flags & ImGuiWindowFlags_Popup) && g.BeginPopupStack.Size > 0 &&
            g.BeginPopupStack.back().Window == window)
            ImGui::EndPopup();
        else if (window->Flags & ImGuiWindowFlags_ChildWindow)
            ImGui::EndChild();
        else
            ImGui::End();
    }
    ImGui::EndFrame();
}

void UIManager::render(Camera* /*camera*/) {
    if (activeUIManager != this)
        return;
    if (ImDrawData* data = ImGui::GetDrawData())
        ImGui_ImplOpenGL3_RenderDrawData(data);
}

// ---------------------------------------------------------------------------
// Fonts

ImFont* UIManager::addFont(const std::string& fontPath, float size, unsigned builderFlags, bool withConfig) {
    checkFontFile(fontPath);
    ImFont* font = nullptr;
    if (withConfig) {
        ImFontConfig config;
        config.FontBuilderFlags = builderFlags;
        font = ImGui::GetIO().Fonts->AddFontFromFileTTF(fontPath.c_str(), size, &config);
    } else {
        font = ImGui::GetIO().Fonts->AddFontFromFileTTF(fontPath.c_str(), size);
    }
    if (!font)
        throw std::runtime_error("Unable to load font file: " + fontPath);
    fontsChanged = true;
    return font;
}

void UIManager::setDefaultFont(const std::string& fontPath, float sizePx, const std::string& italicPath,
                               const std::string& boldPath) {
    refuseWhileFrameOpen("setDefaultFont");
    const float size = fontPixelSize(sizePx);
    // Every file is checked before anything changes.
    checkFontFile(fontPath);
    if (!italicPath.empty())
        checkFontFile(italicPath);
    if (!boldPath.empty())
        checkFontFile(boldPath);

    const float s = Window::getDPIZoom() * sizePx;
    ImGuiStyle& style = ImGui::GetStyle();
    style.ScaleAllSizes(std::floor(s / 13.0f));
    // A factor 0 makes every size 0; a window's minimum size must stay at
    // least one pixel for the next frame to start.
    style.WindowMinSize.x = std::max(style.WindowMinSize.x, 1.0f);
    style.WindowMinSize.y = std::max(style.WindowMinSize.y, 1.0f);

    addFont(fontPath, size, 0, false);
    const unsigned oblique = ImGuiFreeTypeBuilderFlags_Oblique;
    const unsigned bold = ImGuiFreeTypeBuilderFlags_Bold;
    italicFont = italicPath.empty() ? addFont(fontPath, size, oblique, true) : addFont(italicPath, size, 0, false);
    boldFont = boldPath.empty() ? addFont(fontPath, size, bold, true) : addFont(boldPath, size, 0, false);
}

void UIManager::setHeadingFont(int heading, const std::string& fontPath, float sizePx, bool showSeparator) {
    refuseWhileFrameOpen(heading == 1 ? "setH1Font" : heading == 2 ? "setH2Font" : "setH3Font");
    const float size = fontPixelSize(sizePx);
    ImFont* font = addFont(fontPath, size, 0, false);
    markdownConfig.headingFormats[heading - 1] = md::MarkdownHeadingFormat{font, showSeparator};
}

void UIManager::setH1Font(const std::string& fontPath, float sizePx, bool showSeparator) {
    setHeadingFont(1, fontPath, sizePx, showSeparator);
}

void UIManager::setH2Font(const std::string& fontPath, float sizePx, bool showSeparator) {
    setHeadingFont(2, fontPath, sizePx, showSeparator);
}

void UIManager::setH3Font(const std::string& fontPath, float sizePx, bool showSeparator) {
    setHeadingFont(3, fontPath, sizePx, showSeparator);
}

// ---------------------------------------------------------------------------
// Markdown

void UIManager::markdown(const std::string& text) {
    requireOpenFrame("markdown");
    md::Markdown(text.data(), text.size(), markdownConfig);
}

void UIManager::markdownFormatCallback(const md::MarkdownFormatInfo& info, bool start) {
    const md::MarkdownConfig& config = info.config ? *info.config : markdownConfig;
    switch (info.type) {
    case md::MarkdownFormatType::Heading: {
        // Levels 4 and deeper use the third format.
        const int index = std::min(std::max(info.level, 1), md::MarkdownConfig::NUMHEADINGS) - 1;
        const md::MarkdownHeadingFormat& format = config.headingFormats[index];
        if (start) {
            ImGui::NewLine();
            ImGui::PushFont(format.font);
        } else {
            if (format.separator)
                ImGui::Separator();
            ImGui::PopFont();
            ImGui::NewLine();
        }
        break;
    }
    case md::MarkdownFormatType::Emphasis:
        if (start)
            ImGui::PushFont(info.level == 1 ? italicFont : boldFont);
        else
            ImGui::PopFont();
        break;
    default:
        md::defaultMarkdownFormatCallback(info, start);
        break;
    }
}

// ---------------------------------------------------------------------------
// The window's UI manager

std::shared_ptr<UIManager> Window::getUIManager() {
    consolidateElements();
    for (const auto& component : elements) {
        if (auto ui = std::dynamic_pointer_cast<UIManager>(component))
            return ui;
    }
    return nullptr;
}
