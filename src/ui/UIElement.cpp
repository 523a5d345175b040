/*
 * Gives each UI element a process-wide numeric identifier and registers it with its UI manager
 * through the manager's element-manager base. It checks that a UI manager is there when one is
 * needed, and forwards buildFrame to a Python subclass's override.
 */
#include "ui/UIElement.h"

#include "ui/UIManager.h"

#include <stdexcept>
#include <string>

int UIElement::idCounter = 0;

namespace {
// A missing UI manager becomes a null base, so the element starts with no manager.
std::shared_ptr<ManagerBase> asManager(const std::shared_ptr<UIManager>& uiManager) {
    if (!uiManager)
        return nullptr;
    // Same ownership as the UI manager, seen through its element-manager base.
    return std::static_pointer_cast<Manager<UIElement>>(uiManager);
}
} // namespace

UIElement::UIElement(const std::shared_ptr<UIManager>& uiManager)
    : ManagedElement(asManager(uiManager)), id(std::to_string(idCounter)) {
    ++idCounter;
}

UIElement::~UIElement() = default;

void UIElement::buildFrame() {}

std::shared_ptr<UIManager> UIElement::requireUIManager() const {
    std::shared_ptr<ManagerBase> base = getManager();
    // The cast yields null when getManager gives null, so one error covers both cases.
    std::shared_ptr<UIManager> ui = std::dynamic_pointer_cast<UIManager>(base);
    if (!ui)
        throw std::runtime_error("This UI element's UI manager no longer exists");
    return ui;
}

const std::shared_ptr<UIManager>& UIElement::requireGiven(const std::shared_ptr<UIManager>& uiManager,
                                                          const char* what) {
    if (!uiManager)
        throw std::invalid_argument(std::string(what) + " needs a UI manager (a UIManager_), but None was given");
    return uiManager;
}

void PyUIElement::buildFrame() {
    py::gil_scoped_acquire gil;
    // Empty when the Python class defines no buildFrame, so nothing is drawn.
    py::function hook = py::get_override(static_cast<const UIElement*>(this), "buildFrame");
    if (hook)
        hook(); // the result is ignored; a Python error leaves as py::error_already_set
}
