#pragma once
// The UI manager: the component that owns the process's immediate-mode user
// interface (the Dear ImGui context with its SDL2 and OpenGL3 back ends, the
// fonts and the markdown configuration) and the manager of the UI elements.
// Once per frame, in updateVisuals, it opens an ImGui frame, lets every
// enabled element build its windows and closes the frame; render draws the
// result into the frame buffer the window is rendering into.
//
// The ImGui context is process-wide, so at most one UI manager exists at a
// time.
#include "core/Component.h"
#include "core/Manager.h"
#include "ui/Markdown.h"
#include "ui/UIElement.h"

#include <SDL.h>

#include <memory>
#include <string>

struct ImFont;

class UIManager : public Component, public Manager<UIElement> {
public:
    explicit UIManager(const std::shared_ptr<Window>& window);
    ~UIManager() override;

    // Deletes the manager's elements first, then the manager itself.
    void deleteElement() override;
    // The UI layer draws in its window's frames only: it goes whole, elements
    // and all, with the window.
    void windowGone() override { deleteElement(); }

    void updateVisuals(int frameMs, Camera* camera) override;
    void render(Camera* camera) override;

    // The default font (when no font was added before), with an italic and a
    // bold variant for markdown emphasis: made from their own files when
    // given, else from fontPath with FreeType's oblique and bold styling.
    // Scales the style by floor(size / 13).
    void setDefaultFont(const std::string& fontPath, float sizePx, const std::string& italicPath = "",
                        const std::string& boldPath = "");
    // Fonts of markdown headings of level 1, 2 and 3 (and deeper).
    void setH1Font(const std::string& fontPath, float sizePx, bool showSeparator = true);
    void setH2Font(const std::string& fontPath, float sizePx, bool showSeparator = true);
    void setH3Font(const std::string& fontPath, float sizePx, bool showSeparator = true);

    // Renders markdown text into the current ImGui window (from a buildFrame).
    void markdown(const std::string& text);

    // The format callback given to the markdown renderer.
    static void markdownFormatCallback(const md::MarkdownFormatInfo& info, bool start);

    static md::MarkdownConfig markdownConfig;
    static ImFont* italicFont;
    static ImFont* boldFont;

    // Whether an ImGui frame is open (between NewFrame and Render) and a
    // window can take items; the image functions and markdown need it.
    static bool isFrameOpen();
    // Throws std::runtime_error naming `what` unless isFrameOpen().
    static void requireOpenFrame(const char* what);

private:
    void setHeadingFont(int heading, const std::string& fontPath, float sizePx, bool showSeparator);
    // Adds a font file to the atlas at a whole size; checks the file first.
    ImFont* addFont(const std::string& fontPath, float sizePx, unsigned builderFlags, bool withConfig);
    void refuseWhileFrameOpen(const char* what) const;
    void buildFontsIfNeeded();
    void endFailedFrame();

    SDL_Window* backendWindow = nullptr;
    // The GL context the renderer back end made its objects in.
    unsigned glGeneration = 0;
    bool fontTextureBuilt = false;
    bool fontsChanged = false;
};
