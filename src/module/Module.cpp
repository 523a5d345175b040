// The module entry: the interpreter version check and the module body, which
// registers every Python class of the engine in a fixed order (base classes
// before the classes derived from them).
#include "core/Clock.h"
#include "core/Component.h"
#include "core/Context.h"
#include "core/Delegate.h"
#include "core/EventListener.h"
#include "core/EventManager.h"
#include "core/ManagedElement.h"
#include "core/TestManager.h"
#include "core/Timer.h"
#include "core/Window.h"
#include "python/InitGuard.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "values/Color.h"
#include "values/Vectors.h"

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

static void initModule(py::module_& m) {
    // Vector functions, registered before the vector classes exist.
    using A2 = VectorArg<glm::vec2>;
    using A3 = VectorArg<glm::vec3>;
    using A4 = VectorArg<glm::vec4>;
    m.def("length", [](A2 v) { return vectorLength(v.get()); });
    m.def("length", [](A3 v) { return vectorLength(v.get()); });
    m.def("length", [](A4 v) { return vectorLength(v.get()); });
    m.def("length2", [](A2 v) { return vectorLength2(v.get()); });
    m.def("length2", [](A3 v) { return vectorLength2(v.get()); });
    m.def("length2", [](A4 v) { return vectorLength2(v.get()); });
    m.def("distance", [](A2 a, A2 b) { return vectorDistance(a.get(), b.get()); });
    m.def("distance", [](A3 a, A3 b) { return vectorDistance(a.get(), b.get()); });
    m.def("distance", [](A4 a, A4 b) { return vectorDistance(a.get(), b.get()); });
    m.def("distance2", [](A2 a, A2 b) { return vectorDistance2(a.get(), b.get()); });
    m.def("distance2", [](A3 a, A3 b) { return vectorDistance2(a.get(), b.get()); });
    m.def("distance2", [](A4 a, A4 b) { return vectorDistance2(a.get(), b.get()); });
    m.def("dot", [](A2 a, A2 b) { return vectorDot(a.get(), b.get()); });
    m.def("dot", [](A3 a, A3 b) { return vectorDot(a.get(), b.get()); });
    m.def("dot", [](A4 a, A4 b) { return vectorDot(a.get(), b.get()); });
    m.def("orientedAngle", [](A2 x, A2 y) { return vectorOrientedAngle(x.get(), y.get()); });
    m.def("orientedAngle", [](A3 x, A3 y, A3 ref) { return vectorOrientedAngle(x.get(), y.get(), ref.get()); });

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
    bindClock(m).def_static("getAbsoluteTime", &Clock::getAbsoluteTime);
    bindChrono(m);
    bindColor(m);
    bindDelegate(m);
    bindTimer(m);
    bindTimerManager(m);
    bindEventListener(m);
    bindEventManager(m);

    bindHeightmap(m);
    // The heightmap camera and the heightmap selector register here.
    bindUnit(m);
    bindUnitAsset(m);
    bindAnimatedUnitAsset(m);
    bindUnitManager(m);
    // The unit selector and the user-interface classes register here.

    bindTexture(m);

    // Last: every class and function exists now.
    installInitGuard(m);
}

// PYBIND11_MODULE refuses any interpreter whose version does not start with
// "3.10" followed by a non-digit, then creates the module and runs its body,
// turning errors of the body into ImportError.
PYBIND11_MODULE(orvoengine, m) {
    initModule(m);
}
