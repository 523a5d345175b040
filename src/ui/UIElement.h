#pragma once
// UI elements: managed elements of the UI manager. Once per frame the UI
// manager calls `buildFrame` on every enabled element, between the start and
// the end of the ImGui frame; an element adds its ImGui windows there.
// Scripts subclass "UIElement" and define "buildFrame" in Python.
#include "core/ManagedElement.h"

#include <glm/glm.hpp>

#include <cfloat>
#include <memory>
#include <string>

class UIManager;

class UIElement : public ManagedElement {
public:
    // Both coordinates at -FLT_MAX: the position is not set and ImGui places
    // the element's window itself.
    static constexpr float unsetCoordinate = -FLT_MAX;

    explicit UIElement(const std::shared_ptr<UIManager>& uiManager);
    ~UIElement() override;

    // Adds the element's ImGui windows to the frame being built; the base
    // draws nothing.
    virtual void buildFrame();

    std::string getId() const { return id; }
    bool isEnabled() const { return enabled; }
    void setEnabled(bool value) { enabled = value; }
    glm::vec2 getPosition() const { return position; }
    void setPosition(const glm::vec2& value) { position = value; }
    glm::vec2 getPivot() const { return pivot; }
    void setPivot(const glm::vec2& value) { pivot = value; }
    // Whether `position` asks for a placement (either coordinate set).
    bool hasPosition() const { return position.x != unsetCoordinate || position.y != unsetCoordinate; }

    // The UI manager of this element; throws std::runtime_error when it is
    // gone (or was never given).
    std::shared_ptr<UIManager> requireUIManager() const;
    // `uiManager` itself; throws std::invalid_argument, naming the element
    // class `what`, when it is None (elements that draw need one).
    static const std::shared_ptr<UIManager>& requireGiven(const std::shared_ptr<UIManager>& uiManager,
                                                          const char* what);

    // Counts the UI elements made in this process; never reset, so
    // identifiers are never reused.
    static int idCounter;

protected:
    std::string id;
    bool enabled = true;
    glm::vec2 position = glm::vec2(unsetCoordinate, unsetCoordinate);
    glm::vec2 pivot = glm::vec2(0.0f, 0.0f);
};

// Trampoline: forwards buildFrame to the Python method "buildFrame" of a
// script subclass, when it has one.
class PyUIElement : public UIElement {
public:
    using UIElement::UIElement;
    void buildFrame() override;
};
