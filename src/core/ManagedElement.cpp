#include "core/ManagedElement.h"

#include "core/Component.h"
#include "core/Window.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <stdexcept>

ManagedElement::ManagedElement(const std::shared_ptr<ManagerBase>& owner) : manager(owner) {}

ManagedElement::~ManagedElement() = default;

void ManagedElement::deleteElement() {
    if (deleted)
        return;
    if (auto owner = manager.lock())
        owner->removeElement(listIndex, inPending, this);
    deleted = true;
    // The Python object may hold the last reference to this element: release
    // it last, and touch no member afterwards.
    py::object released = std::move(pythonObject);
    pythonObject = py::object();
}

std::shared_ptr<Window> ManagedElement::getWindow() {
    if (auto owner = manager.lock()) {
        if (auto component = std::dynamic_pointer_cast<Component>(owner))
            return component->getWindow();
    }
    throw std::runtime_error("This element is not managed by a Component, can't get the associated Window");
}

void ManagedElement::setPythonObject(const std::shared_ptr<ManagedElement>& element, py::object object) {
    element->pythonObject = std::move(object);
}

py::object ManagerBase::getElementsForScript(const ElementFilter& filter) {
    if (!filter)
        return py::cast(getManagedElements(filter));
    std::vector<py::object> held;
    for (auto& element : getManagedElements(nullptr))
        held.push_back(py::cast(element));
    return py::cast(getManagedElements(filter));
}
