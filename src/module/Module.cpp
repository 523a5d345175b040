// The module entry: the interpreter version check and the module body, which
// registers every Python class of the engine in a fixed order (base classes
// before the classes derived from them).
#include "core/Component.h"
#include "core/ManagedElement.h"
#include "core/TestManager.h"
#include "units/AnimatedUnitAsset.h"
#include "units/UnitAsset.h"

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

static void initModule(py::module_& m) {
    bindManagedElement(m);

    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(m, "Manager")
        .def("create",
             [](ManagerBase& self, py::object cls, py::args args) {
                 return self.createElement(std::move(cls), std::move(args));
             })
        .def("createAt",
             [](ManagerBase& self, py::object cls, int position, py::args args) {
                 return self.createElementAt(std::move(cls), position, std::move(args));
             })
        .def("getElements", &ManagerBase::getManagedElements, py::arg("filter") = py::none());

    bindTestManagedElement(m);
    bindTestManager(m);

    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(m, "Component");

    bindUnitAsset(m);
    bindAnimatedUnitAsset(m);
}

// PYBIND11_MODULE refuses any interpreter whose version does not start with
// "3.10" followed by a non-digit, then creates the module and runs its body,
// turning errors of the body into ImportError.
PYBIND11_MODULE(orvoengine, m) {
    initModule(m);
}
