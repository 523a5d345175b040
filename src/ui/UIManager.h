#pragma once
// The UI manager: the component that owns the process's immediate-mode user
// interface (the Dear ImGui context with its SDL2 and OpenGL3 back ends, the
// fonts and the markdown configuration) and the manager of the UI elements.
// Once per frame, in updateVisuals, it opens an ImGui frame, lets every
// enabled element build its windows and closes the frame; render draws the
// result into the frame buffer the window is rendering into.
//
// The ImGui context is process-wide, so at most one UI manager holds it at a
// time. A UI manager releases it (with the back ends and the fonts) when it
// is deleted or when its window's run ends, whoever still holds the manager's
// Python object; such a manager refuses further use, and a new one can be
// made.
#include "core/Component.h"
#include "core/Manager.h"
#include "ui/Markdown.h"
#include "ui/PlotLayer.h"
#include "ui/PlotWindows.h"
#include "ui/UIElement.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

struct ImFont;

class UIManager : public Component, public Manager<UIElement> {
public:
    explicit UIManager(const std::shared_ptr<Window>& window);
    ~UIManager() override;

    // Deletes the manager's elements first, then the manager itself.
    void deleteElement() override;
    // The window's run is over and its SDL window gone: the UI layer is
    // released; the elements stay listed.
    void runEnded() override;

    // Elements can only be made while the manager holds the UI layer.
    std::shared_ptr<UIElement> create(py::object cls, py::args args) override;

    void updateVisuals(int frameMs, Camera* camera) override;
    void render(Camera* camera) override;

    // The font plain text is drawn in, with an italic and a bold variant for
    // markdown emphasis: made from their own files when given, else from
    // fontPath with FreeType's oblique and bold styling. Sets the style's
    // sizes to the library's base sizes times max(1, floor(size / 13)).
    void setDefaultFont(const std::string& fontPath, float sizePx, const std::string& italicPath = "",
                        const std::string& boldPath = "");
    // Fonts of markdown headings of level 1, 2 and 3 (and deeper).
    void setH1Font(const std::string& fontPath, float sizePx, bool showSeparator = true);
    void setH2Font(const std::string& fontPath, float sizePx, bool showSeparator = true);
    void setH3Font(const std::string& fontPath, float sizePx, bool showSeparator = true);

    // Renders markdown text into the current ImGui window (from a buildFrame).
    void markdown(const std::string& text);

    // The format callback given to the markdown renderer.
    static void markdownFormatCallback(const md::MarkdownFormatInfo& info, bool start) noexcept;

    static md::MarkdownConfig markdownConfig;
    static ImFont* italicFont;
    static ImFont* boldFont;

    // Whether an ImGui frame is open (between NewFrame and Render) and a
    // window can take items; the image functions and markdown need it.
    static bool isFrameOpen();
    // Throws std::runtime_error naming `what` unless isFrameOpen().
    static void requireOpenFrame(const char* what);

    // Whether this manager still holds the process's UI layer.
    bool holdsUILayer() const { return !released; }
    // Throws std::runtime_error naming `what` once the UI layer is released.
    void requireUILayer(const char* what) const;

    // The windows of this manager's plots.
    PlotWindows& plotWindows() { return plotWindowList; }
    // The colours of this manager's plots.
    plot::Style plotStyle;

    // A font file's bytes, shared by the fonts made from it.
    using FontData = std::shared_ptr<const std::vector<unsigned char>>;

private:
    struct FontSlot;

    // The ImGui context with its back ends for `window`, whose GL context is
    // current; throws (with nothing started) when they cannot be.
    void startUILayer(SDL_Window* window);
    // Shuts the back ends down and destroys the ImGui context, at once or,
    // while this manager builds its frame, when the frame ends.
    void releaseUILayer();
    void releaseNow();
    void setHeadingFont(int heading, const std::string& fontPath, float sizePx, bool showSeparator);
    // A font slot for a file's data at a whole pixel size, its glyphs
    // measured.
    FontSlot makeFontSlot(int role, const std::string& fontPath, FontData data, int pixelSize,
                          unsigned builderFlags, bool withConfig) const;
    // Throws std::invalid_argument unless the glyphs of every slot (all of one
    // size) fit the atlas, naming the largest size at which they all do.
    void requireGlyphsFit(const std::vector<FontSlot>& slots) const;
    // Puts the slots in place of those of their roles (new roles at the end),
    // checks that the whole atlas fits and builds it; leaves the fonts as
    // they were when anything fails.
    void replaceFonts(std::vector<FontSlot> slots);
    // Builds the atlas of `slots`: the atlas keeps its fonts when they are
    // the first `kept` slots (the others are added after them); otherwise it
    // is cleared and every slot added in order.
    bool buildAtlas(const std::vector<FontSlot>& slots, size_t kept);
    void addToAtlas(const FontSlot& slot);
    ImFont* fontOfRole(int role) const;
    void refuseWhileFrameOpen(const char* what) const;
    void buildFontsIfNeeded();
    void endFailedFrame();

    SDL_Window* backendWindow = nullptr;
    bool fontTextureBuilt = false;
    bool fontsChanged = false;
    // The fonts of the atlas, in the order they were first set; setting a
    // font again replaces its slot.
    std::vector<FontSlot> fontSlots;
    bool inFrame = false;
    bool releaseRequested = false;
    bool released = false;
    PlotWindows plotWindowList;
};
