/*
 * Exposes the test element and manager to Python, each held by shared_ptr and registered under its
 * base class.
 */
#include "core/TestManager.h"

void bindTestManagedElement(py::module_& m) {
    // Scripts make an element by passing the manager that owns it.
    py::class_<TestManagedElement, ManagedElement, std::shared_ptr<TestManagedElement>>(m, "TestManagedElement")
        .def(py::init<std::shared_ptr<ManagerBase>>());
}

void bindTestManager(py::module_& m) {
    py::class_<TestManager, ManagerBase, std::shared_ptr<TestManager>>(m, "TestManager").def(py::init<>());
}
