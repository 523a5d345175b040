#pragma once
// The Python classes a window needs before it can make a UI manager and UI
// elements through its create, registered once per test binary.
#include "support/PythonClasses.h"

#include "core/Component.h"
#include "core/Manager.h"
#include "core/Window.h"
#include "python/BindCore.h"
#include "python/BindUI.h"
#include "python/BindValues.h"
#include "ui/UIElement.h"
#include "values/Color.h"

namespace testpy {

inline void ensureUIBaseClasses(pybind11::module_& m) {
    ensureClass<glm::vec2>(m, "Vec2", bindVectorClasses);
    ensureClass<ManagedElement>(m, "ManagedElement", bindManagedElement);
    ensureClass<ManagerBase>(m, "Manager", bindManager);
    ensureClass<Component>(m, "Component", bindComponent);
    ensureClass<Window>(m, "Window_", bindWindow);
    ensureClass<Color>(m, "Color", bindColor);
    ensureClass<UIElement>(m, "UIElement", bindUIElement);
}

} // namespace testpy
