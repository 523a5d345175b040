/*
 * Carries out element deletion, window lookup and the attachment of an element's Python object,
 * and builds the names and short descriptions that error messages use. deleteElement asks the
 * manager to empty the element's entry before dropping the Python object, and getElementsForScript
 * keeps every element's Python object alive while a script filter runs.
 */
#include "core/ManagedElement.h"

#include "core/Component.h"
#include "core/Window.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <cstring>
#include <stdexcept>

ManagedElement::ManagedElement(const std::shared_ptr<ManagerBase>& owner) : manager(owner) {}

ManagedElement::~ManagedElement() = default;

void ManagedElement::deleteElement() {
    // A second deletion does nothing, so the entry is emptied and the object released only once.
    if (deleted)
        return;
    // With the manager already gone there is no entry to empty, and the element is still marked
    // deleted.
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

namespace {
// Scripts know the module's classes by their short names.
std::string shortName(const char* name) {
    // "module.Class" becomes "Class"; a name without a dot is kept whole.
    if (const char* dot = std::strrchr(name, '.'))
        name = dot + 1;
    return name;
}
} // namespace

std::string pythonTypeName(const py::handle& object) {
    return shortName(Py_TYPE(object.ptr())->tp_name);
}

std::string describeObject(const py::handle& object) {
    if (object.is_none())
        return "None";
    std::string text;
    try {
        text = py::repr(object).cast<std::string>();
    } catch (const py::error_already_set&) {
        text = "an object";
    }
    constexpr size_t longest = 60;
    // A repr of 75 characters keeps its first 60, followed by "...".
    if (text.size() > longest)
        text = text.substr(0, longest) + "...";
    return text + " (" + pythonTypeName(object) + ")";
}

std::string pythonClassName(const std::type_info& type) {
    if (py::detail::type_info* info = py::detail::get_type_info(type))
        return shortName(info->type->tp_name);
    std::string name = type.name();
    py::detail::clean_type_id(name);
    return name;
}

py::object ManagerBase::getElementsForScript(const ElementFilter& filter) {
    // Without a filter no script code runs during the walk, so the objects need no holding.
    if (!filter)
        return py::cast(getManagedElements(filter));
    std::vector<py::object> held;
    for (auto& element : getManagedElements(nullptr))
        held.push_back(py::cast(element));
    return py::cast(getManagedElements(filter));
}
