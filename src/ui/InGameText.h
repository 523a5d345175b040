#pragma once
// In-game text: short texts at given screen pixels, each in its own
// borderless, transparent ImGui window that takes no input. The engine fills
// `texts` (the frame-rate display, the unit selector); scripts have no
// access to it.
#include "ui/UIElement.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class InGameText : public UIElement {
public:
    struct TextEntry {
        std::string text;    // may hold newlines
        glm::ivec2 position; // screen pixel of the text's window
        glm::vec2 pivot;     // (0, 0) top-left of the window, (0.5, 1) middle of its bottom edge
    };

    // NoTitleBar, NoResize, NoMove, AlwaysAutoResize, NoSavedSettings,
    // NoMouseInputs, NoFocusOnAppearing, NoNavInputs, NoNavFocus.
    static constexpr int windowFlags = 0xC1347;

    explicit InGameText(const std::shared_ptr<UIManager>& uiManager);
    ~InGameText() override;

    // One window per entry, named from the element's id and the entry's
    // index, so that two elements never share a window.
    void buildFrame() override;

    // The ImGui window name of entry number `entry`.
    std::string windowName(size_t entry) const;

    std::vector<TextEntry> texts;

protected:
    // `what` names the class in the message refusing a None UI manager.
    InGameText(const std::shared_ptr<UIManager>& uiManager, const char* what);
};
