// The module entry: the interpreter version check and the module body, which
// registers every Python class of the engine in a fixed order (base classes
// before the classes derived from them).
#include "core/Component.h"
#include "core/Context.h"
#include "core/ManagedElement.h"
#include "core/TestManager.h"
#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "units/AnimatedUnitAsset.h"
#include "units/UnitAsset.h"
#include "values/Color.h"
#include "values/Vectors.h"

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

static void initModule(py::module_& m) {
    // Vector functions, registered before the vector classes exist.
    m.def("length", py::overload_cast<const glm::vec2&>(&vectorLength));
    m.def("length", py::overload_cast<const glm::vec3&>(&vectorLength));
    m.def("length", py::overload_cast<const glm::vec4&>(&vectorLength));
    m.def("length2", py::overload_cast<const glm::vec2&>(&vectorLength2));
    m.def("length2", py::overload_cast<const glm::vec3&>(&vectorLength2));
    m.def("length2", py::overload_cast<const glm::vec4&>(&vectorLength2));
    m.def("distance", py::overload_cast<const glm::vec2&, const glm::vec2&>(&vectorDistance));
    m.def("distance", py::overload_cast<const glm::vec3&, const glm::vec3&>(&vectorDistance));
    m.def("distance", py::overload_cast<const glm::vec4&, const glm::vec4&>(&vectorDistance));
    m.def("distance2", py::overload_cast<const glm::vec2&, const glm::vec2&>(&vectorDistance2));
    m.def("distance2", py::overload_cast<const glm::vec3&, const glm::vec3&>(&vectorDistance2));
    m.def("distance2", py::overload_cast<const glm::vec4&, const glm::vec4&>(&vectorDistance2));
    m.def("dot", py::overload_cast<const glm::vec2&, const glm::vec2&>(&vectorDot));
    m.def("dot", py::overload_cast<const glm::vec3&, const glm::vec3&>(&vectorDot));
    m.def("dot", py::overload_cast<const glm::vec4&, const glm::vec4&>(&vectorDot));
    m.def("orientedAngle", py::overload_cast<const glm::vec2&, const glm::vec2&>(&vectorOrientedAngle));
    m.def("orientedAngle",
          py::overload_cast<const glm::vec3&, const glm::vec3&, const glm::vec3&>(&vectorOrientedAngle));

    // Vector classes; the float ones get "normalize".
    bindVector<glm::vec2>(m, "Vec2").def("normalize", static_cast<glm::vec2 (*)(const glm::vec2&)>(&glm::normalize));
    bindVector<glm::vec3>(m, "Vec3").def("normalize", static_cast<glm::vec3 (*)(const glm::vec3&)>(&glm::normalize));
    bindVector<glm::vec4>(m, "Vec4").def("normalize", static_cast<glm::vec4 (*)(const glm::vec4&)>(&glm::normalize));
    bindVector<glm::ivec2>(m, "iVec2");
    bindVector<glm::ivec3>(m, "iVec3");
    bindVector<glm::ivec4>(m, "iVec4");
    bindVector<glm::uvec2>(m, "uVec2");
    bindVector<glm::uvec3>(m, "uVec3");
    bindVector<glm::uvec4>(m, "uVec4");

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
        .def(
            "getElements",
            [](ManagerBase& self, const ManagerBase::ElementFilter& filter) {
                if (!filter)
                    return py::cast(self.getManagedElements(filter));
                // The filter is Python code that may delete elements of the
                // walk; their Python objects are held until the result is
                // built, so that the filter and the result always see the
                // elements' own objects, never bare new wrappers.
                std::vector<py::object> held;
                for (auto& element : self.getManagedElements(nullptr))
                    held.push_back(py::cast(element));
                return py::cast(self.getManagedElements(filter));
            },
            py::arg("filter") = py::none());

    bindTestManagedElement(m);
    bindTestManager(m);
    bindCamera(m);

    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(m, "Component");

    bindContext(m);
    bindWindow(m);
    bindColor(m);

    bindUnitAsset(m);
    bindAnimatedUnitAsset(m);

    bindTexture(m);
}

// PYBIND11_MODULE refuses any interpreter whose version does not start with
// "3.10" followed by a non-digit, then creates the module and runs its body,
// turning errors of the body into ImportError.
PYBIND11_MODULE(orvoengine, m) {
    initModule(m);
}
