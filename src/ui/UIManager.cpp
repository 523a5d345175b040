#include "ui/UIManager.h"

#include "base/EngineGlobals.h"
#include "base/EngineState.h"
#include "base/ScopeGuard.h"
#include "base/Utilities.h"
#include "core/Window.h"
#include "opengl/GLContext.h"
#include "opengl/Texture.h"
#include "ui/FontAtlasCheck.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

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

// Lets go of the UI layer for its window (EngineState::uiRelease).
void releaseActiveUILayer() {
    if (activeUIManager)
        activeUIManager->runEnded();
}

// Whole pixel size of a font of sizePx at the DPI zoom: floor(z * sizePx + 0.1).
int fontPixelSize(float sizePx) {
    const float s = Window::getDPIZoom() * sizePx;
    const float size = std::floor(s + 0.1f);
    if (!(size >= 1.0f) || size > static_cast<float>(fontcheck::maxPixelSize))
        throw std::invalid_argument("Font size must give between 1 and " +
                                    std::to_string(fontcheck::maxPixelSize) + " pixels after the DPI zoom, got " +
                                    std::to_string(sizePx));
    return static_cast<int>(size);
}

// The whole file, or std::runtime_error naming it.
UIManager::FontData readFontFile(const std::string& path) {
    // Font files far beyond any real font are refused before they are read.
    constexpr std::uintmax_t maxFontFileBytes = std::uintmax_t(256) << 20;
    std::vector<uint8_t> bytes;
    bool complete = true;
    if (!ut::readFileBytes(path, bytes, &complete, maxFontFileBytes, "font file"))
        throw std::runtime_error("Unable to open font file: " + path);
    if (!complete)
        throw std::runtime_error("Unable to read font file: " + path + " (the read stopped early)");
    if (bytes.empty())
        throw std::runtime_error("Unable to read font file: " + path + " is empty");
    return std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
}

// The factor of the style's sizes for a default font of `scaledSize` pixels:
// whole steps of 13 pixels, and at least 1, so that every size the library
// needs positive (scrollbars, a window's minimum size) stays so for small
// fonts.
float styleScale(float scaledSize) {
    return std::max(1.0f, std::floor(scaledSize / 13.0f));
}

// The library's base style sizes times `factor`, with the current colours:
// a default font set again replaces the scaling of the one before.
void scaleStyleFromBase(float factor) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGuiStyle scaled;
    scaled.ScaleAllSizes(factor);
    std::copy(std::begin(style.Colors), std::end(style.Colors), std::begin(scaled.Colors));
    style = scaled;
}

enum FontRole { BuiltInFont, DefaultFont, ItalicFont, BoldFont, Heading1Font, Heading2Font, Heading3Font };

} // namespace

struct UIManager::FontSlot {
    int role = DefaultFont;
    std::string path;
    FontData data; // none for the built-in font
    int pixelSize = 13;
    unsigned builderFlags = 0;
    bool withConfig = false;
    std::shared_ptr<const fontcheck::FontMeasure> measure;
};

UIManager::UIManager(const std::shared_ptr<Window>& window) : Component(window) {
    // A layer let go on another thread is shut down first.
    runPendingReleases();
    if (activeUIManager && activeUIManager->releaseRequested)
        throw std::runtime_error("A UIManager already exists: the one deleted during this frame lets go of the UI "
                                 "at the end of its frame; make the new one after that (from a timer or a later "
                                 "frame)");
    if (activeUIManager)
        throw std::runtime_error(
            "A UIManager already exists: there is one UI layer per process; delete the other first");
    if (!window || !window->getSDLWindow())
        throw std::runtime_error("A UIManager needs an open window");
    window->useOwnSurface();
    startUILayer(window->getSDLWindow());
}

void UIManager::startUILayer(SDL_Window* window) {
    if (std::strcmp(ImGui::GetVersion(), IMGUI_VERSION) != 0)
        throw std::runtime_error(std::string("Dear ImGui library version ") + ImGui::GetVersion() +
                                 " does not match the headers' version " IMGUI_VERSION);
    IMGUI_CHECKVERSION();

    ImGui::CreateContext(nullptr);
    // No imgui.ini: the engine keeps no UI layout between runs, and a script
    // (or a test) must not leave files in its working folder.
    ImGui::GetIO().IniFilename = nullptr;
    // The FreeType builder honours the oblique and bold flags of the emphasis
    // fonts (and reports bad font data instead of asserting).
    ImGui::GetIO().Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

    backendWindow = window;
    if (!ImGui_ImplSDL2_InitForOpenGL(backendWindow, engineState.glContext)) {
        ImGui::DestroyContext();
        throw std::runtime_error("Unable to start the UI's SDL back end");
    }
    if (!ImGui_ImplOpenGL3_Init(shaderVersionHeader.c_str())) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        throw std::runtime_error("Unable to start the UI's OpenGL back end");
    }
    // Each manager starts from the defaults: no fonts, headings with their
    // separators, whatever an earlier manager set.
    markdownConfig = md::MarkdownConfig();
    markdownConfig.formatCallback = &UIManager::markdownFormatCallback;
    italicFont = nullptr;
    boldFont = nullptr;
    activeUIManager = this;
    engineState.uiWindow = backendWindow;
    engineState.uiRelease = &releaseActiveUILayer;
}

void UIManager::deleteElement() {
    if (!isDeleted())
        deleteAllElements();
    releaseUILayer();
    // Releases the Python object, which may hold the last reference to this
    // manager: nothing may follow.
    Component::deleteElement();
}

UIManager::~UIManager() {
    releaseNow();
}

void UIManager::runEnded() {
    releaseUILayer();
}

void UIManager::releaseUILayer() {
    if (released)
        return;
    if (inFrame) {
        // Within this manager's own frame: the frame ends first.
        releaseRequested = true;
        return;
    }
    releaseNow();
}

void UIManager::releaseNow() {
    released = true;
    releaseRequested = false;
    if (activeUIManager != this)
        return;
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        if (g->WithinFrameScope)
            endFailedFrame();
    }
    // The fonts go with the context's atlas.
    fontSlots.clear();
    italicFont = nullptr;
    boldFont = nullptr;
    for (auto& format : markdownConfig.headingFormats)
        format.font = nullptr;
    activeUIManager = nullptr;
    engineState.uiWindow = nullptr;
    // The back ends delete GL names and free SDL cursors: on the engine's
    // thread, at once or (when the manager goes on another thread) at that
    // thread's next frame, window or Context end. No layer starts before.
    ImGuiContext* imgui = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    releaseOnEngineThread([imgui] {
        ImGui::SetCurrentContext(imgui);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(imgui);
    });
}

void UIManager::requireUILayer(const char* what) const {
    if (released)
        throw std::runtime_error(std::string(what) +
                                 ": this UIManager_ has let go of the UI: it was deleted, or its window's run has "
                                 "ended; make a new window and a new UIManager_ there");
}

std::shared_ptr<UIElement> UIManager::create(py::object cls, py::args args) {
    requireUILayer("UIManager_.create");
    // Deleted during its own frame, it still holds the UI until the frame
    // ends, but an element made now would never be drawn.
    if (releaseRequested || isDeleted())
        throw std::runtime_error("UIManager_.create: this UIManager_ was deleted and takes no new elements; a new "
                                 "UIManager_ can be made once the frame it was deleted in has ended");
    return Manager<UIElement>::create(std::move(cls), std::move(args));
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
    requireUILayer(what);
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        if (g->WithinFrameScope)
            throw std::runtime_error(std::string(what) + " cannot be called while the UI builds its frame (from a "
                                                         "buildFrame); call it before or between frames");
    }
}

// ---------------------------------------------------------------------------
// Frame

void UIManager::buildFontsIfNeeded() {
    if (fontTextureBuilt && fontsChanged) {
        // The atlas was rebuilt after its texture was made: make it again.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    fontsChanged = false;
}

void UIManager::updateVisuals(int /*frameMs*/, Camera* /*camera*/) {
    // Deleted earlier in this frame's walk of the components: nothing left to build.
    if (released)
        return;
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
    // The windows that plots gave up go, once unused, before the frame.
    plotWindowList.discardUnused();
    ImGui::NewFrame();

    inFrame = true;
    {
        auto endFrame = ut::onFailure([this] {
            inFrame = false;
            endFailedFrame();
            if (releaseRequested)
                releaseNow();
        });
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
    }
    inFrame = false;
    if (releaseRequested) {
        // Deleted during its own frame: nothing of it is drawn.
        endFailedFrame();
        releaseNow();
        return;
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
    if (released || activeUIManager != this)
        return;
    if (ImDrawData* data = ImGui::GetDrawData())
        ImGui_ImplOpenGL3_RenderDrawData(data);
}

// ---------------------------------------------------------------------------
// Fonts

UIManager::FontSlot UIManager::makeFontSlot(int role, const std::string& fontPath, FontData data, int pixelSize,
                                            unsigned builderFlags, bool withConfig) const {
    FontSlot slot;
    slot.role = role;
    slot.path = fontPath;
    slot.data = std::move(data);
    slot.pixelSize = pixelSize;
    slot.builderFlags = builderFlags;
    slot.withConfig = withConfig;
    slot.measure = std::make_shared<fontcheck::FontMeasure>(fontcheck::measureFont(
        *slot.data, pixelSize, builderFlags, ImGui::GetIO().Fonts->GetGlyphRangesDefault(), fontPath));
    return slot;
}

void UIManager::requireGlyphsFit(const std::vector<FontSlot>& slots) const {
    std::vector<fontcheck::FontVariant> variants;
    std::vector<const fontcheck::FontMeasure*> measures;
    for (const FontSlot& slot : slots) {
        variants.push_back({slot.data.get(), slot.builderFlags, slot.path});
        measures.push_back(slot.measure.get());
    }
    if (!slots.empty())
        fontcheck::requireGlyphsFit(variants, measures, slots.front().pixelSize,
                                    ImGui::GetIO().Fonts->GetGlyphRangesDefault());
}

void UIManager::addToAtlas(const FontSlot& slot) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (slot.role == BuiltInFont) {
        atlas->AddFontDefault();
        return;
    }
    ImFontConfig config;
    if (slot.withConfig)
        config.FontBuilderFlags = slot.builderFlags;
    // The name ImGui gives a font added from a file: its base name and size.
    const std::string::size_type slash = slot.path.find_last_of('/');
    const std::string base = slash == std::string::npos ? slot.path : slot.path.substr(slash + 1);
    std::snprintf(config.Name, sizeof(config.Name), "%s, %dpx", base.c_str(), slot.pixelSize);
    // The atlas owns (and frees) its copy of the file.
    void* copy = IM_ALLOC(slot.data->size());
    std::memcpy(copy, slot.data->data(), slot.data->size());
    atlas->AddFontFromMemoryTTF(copy, static_cast<int>(slot.data->size()), static_cast<float>(slot.pixelSize),
                                &config);
}

bool UIManager::buildAtlas(const std::vector<FontSlot>& slots, size_t kept) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (kept != static_cast<size_t>(atlas->Fonts.Size)) {
        atlas->Clear();
        kept = 0;
    }
    for (size_t i = kept; i < slots.size(); ++i)
        addToAtlas(slots[i]);
    return atlas->Build();
}

void UIManager::replaceFonts(std::vector<FontSlot> slots) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    std::vector<FontSlot> current = fontSlots;
    const bool setsDefault =
        std::any_of(slots.begin(), slots.end(), [](const FontSlot& s) { return s.role == DefaultFont; });
    if (current.empty() && atlas->Fonts.Size == 0 && !setsDefault) {
        // Plain text keeps the built-in font until a default font is set: a
        // heading font set first comes after it.
        atlas->AddFontDefault();
        fontsChanged = true;
        if (!atlas->Build())
            throw std::runtime_error("The UI's font atlas could not be built");
    }
    if (current.empty() && atlas->Fonts.Size > 0) {
        // The atlas holds the built-in font, made for a frame or for plain
        // text before any font was set: it stays the first font.
        FontSlot builtIn;
        builtIn.role = BuiltInFont;
        auto measure = std::make_shared<fontcheck::FontMeasure>();
        for (const ImFontGlyph& glyph : atlas->Fonts[0]->Glyphs)
            measure->glyphs.push_back({static_cast<int>(std::ceil(glyph.X1 - glyph.X0)),
                                       static_cast<int>(std::ceil(glyph.Y1 - glyph.Y0))});
        builtIn.measure = std::move(measure);
        current.push_back(std::move(builtIn));
    }
    // A font set again takes the place of the one it replaces; the fonts of
    // the atlas then all go in again. New ones are added after the others.
    std::vector<FontSlot> next = current;
    size_t kept = current.size();
    for (FontSlot& slot : slots) {
        auto same = std::find_if(next.begin(), next.end(), [&](const FontSlot& s) { return s.role == slot.role; });
        if (same != next.end()) {
            kept = std::min(kept, static_cast<size_t>(same - next.begin()));
            *same = std::move(slot);
        } else {
            next.push_back(std::move(slot));
        }
    }

    const int sideLimit = Texture::maxSide();
    auto planFor = [&](const std::vector<FontSlot>& list) {
        std::vector<const fontcheck::FontMeasure*> measures;
        for (const FontSlot& slot : list)
            measures.push_back(slot.measure.get());
        return fontcheck::planAtlas(measures, sideLimit);
    };
    const fontcheck::AtlasPlan plan = planFor(next);
    if (!plan.fits)
        throw std::invalid_argument("These fonts do not fit in the UI's font atlas: their glyphs need more than " +
                                    std::to_string(plan.width) + " x " + std::to_string(plan.heightLimit) +
                                    " pixels (the atlas is at most " + std::to_string(fontcheck::maxAtlasWidth) +
                                    " x " + std::to_string(fontcheck::maxAtlasHeight) + " pixels, and at most " +
                                    std::to_string(sideLimit) +
                                    " on a side in this OpenGL context); use smaller font sizes");

    atlas->TexDesiredWidth = plan.width;
    fontsChanged = true;
    const bool built = buildAtlas(next, kept);
    if (built) {
        fontSlots = std::move(next);
    } else {
        // Back to the fonts that were there.
        atlas->TexDesiredWidth = planFor(current).width;
        if (fontSlots.empty())
            atlas->Clear();
        else
            buildAtlas(fontSlots, 0);
    }
    // Plain text is drawn in the default font wherever it stands in the
    // atlas; without one, in the atlas's first font (the built-in one).
    ImGui::GetIO().FontDefault = fontOfRole(DefaultFont);
    italicFont = fontOfRole(ItalicFont);
    boldFont = fontOfRole(BoldFont);
    for (int heading = 0; heading < md::MarkdownConfig::NUMHEADINGS; ++heading)
        markdownConfig.headingFormats[heading].font = fontOfRole(Heading1Font + heading);
    if (!built)
        throw std::runtime_error("The UI's font atlas could not be built with these fonts");
}

ImFont* UIManager::fontOfRole(int role) const {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (size_t i = 0; i < fontSlots.size() && static_cast<int>(i) < atlas->Fonts.Size; ++i)
        if (fontSlots[i].role == role)
            return atlas->Fonts[static_cast<int>(i)];
    return nullptr;
}

void UIManager::setDefaultFont(const std::string& fontPath, float sizePx, const std::string& italicPath,
                               const std::string& boldPath) {
    refuseWhileFrameOpen("setDefaultFont");
    const int size = fontPixelSize(sizePx);
    // Every file is read (once) and measured before anything changes.
    const FontData regular = readFontFile(fontPath);
    std::vector<FontSlot> slots;
    slots.push_back(makeFontSlot(DefaultFont, fontPath, regular, size, 0, false));
    slots.push_back(
        italicPath.empty()
            ? makeFontSlot(ItalicFont, fontPath, regular, size, ImGuiFreeTypeBuilderFlags_Oblique, true)
            : makeFontSlot(ItalicFont, italicPath, readFontFile(italicPath), size, 0, false));
    slots.push_back(boldPath.empty()
                        ? makeFontSlot(BoldFont, fontPath, regular, size, ImGuiFreeTypeBuilderFlags_Bold, true)
                        : makeFontSlot(BoldFont, boldPath, readFontFile(boldPath), size, 0, false));
    requireGlyphsFit(slots);
    replaceFonts(std::move(slots));

    scaleStyleFromBase(styleScale(Window::getDPIZoom() * sizePx));
}

void UIManager::setHeadingFont(int heading, const std::string& fontPath, float sizePx, bool showSeparator) {
    refuseWhileFrameOpen(heading == 1 ? "setH1Font" : heading == 2 ? "setH2Font" : "setH3Font");
    const int size = fontPixelSize(sizePx);
    std::vector<FontSlot> slots;
    slots.push_back(makeFontSlot(Heading1Font + heading - 1, fontPath, readFontFile(fontPath), size, 0, false));
    requireGlyphsFit(slots);
    replaceFonts(std::move(slots));
    markdownConfig.headingFormats[heading - 1].separator = showSeparator;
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
    requireUILayer("markdown");
    requireOpenFrame("markdown");
    md::Markdown(text.data(), text.size(), markdownConfig);
}

// Emphasis in the italic and bold fonts; headings (levels 4 and deeper in
// the third format), links and the rest as the renderer's default does.
void UIManager::markdownFormatCallback(const md::MarkdownFormatInfo& info, bool start) noexcept {
    if (info.type != md::MarkdownFormatType::Emphasis)
        md::defaultMarkdownFormatCallback(info, start);
    else if (start)
        ImGui::PushFont(info.level == 1 ? italicFont : boldFont);
    else
        ImGui::PopFont();
}
