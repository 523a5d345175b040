#include "core/ManagedElement.h"

#include "core/Component.h"
#include "core/Window.h"

#include <stdexcept>

ManagedElement::ManagedElement(std::shared_ptr<ManagerBase> manager) : manager(manager) {}

ManagedElement::~ManagedElement() = default;

void ManagedElement::deleteElement() {
    if (deleted)
        return;
    if (auto owner = manager.lock())
        owner->removeElement(index, inPending, this);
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

void bindManagedElement(py::module_& m) {
    py::class_<ManagedElement, std::shared_ptr<ManagedElement>>(m, "ManagedElement")
        .def("delete", &ManagedElement::deleteElement)
        .def("isDeleted", &ManagedElement::isDeleted)
        .def_property_readonly("window", &ManagedElement::getWindow)
        .def_property_readonly("manager", &ManagedElement::getManager);
}
