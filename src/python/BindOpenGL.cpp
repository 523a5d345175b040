#include "python/BindOpenGL.h"

#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "python/BindValues.h"
#include "python/FilePaths.h"
#include "python/VectorView.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

void bindCamera(py::module_& m) {
    py::class_<Camera, std::shared_ptr<Camera>>(m, "Camera")
        .def(py::init<>())
        .def(py::init<const Camera&>())
        .def_property("getViewportSize", &Camera::getViewportSize, &Camera::setViewportSize)
        .def_property(
            "targetPosition", [](const Camera& c) { return c.targetPosition; },
            [](Camera& c, const glm::vec3& v) { c.targetPosition = v; })
        .def_property(
            "targetDirection", [](const Camera& c) { return c.targetDirection; }, &Camera::setTargetDirection)
        .def_property(
            "targetUpVector", [](const Camera& c) { return c.targetUpVector; },
            [](Camera& c, const glm::vec3& v) { c.targetUpVector = v; })
        .def_property_readonly("currentPosition", [](const Camera& c) { return c.currentPosition; })
        .def_property_readonly("currentDirection", [](const Camera& c) { return c.currentDirection; })
        .def_property_readonly("currentUpVector", [](const Camera& c) { return c.currentUpVector; })
        .def("interpolateFrom", &Camera::interpolateFrom)
        .def_readwrite("lerpTimeMs", &Camera::lerpTimeMs)
        .def("screenToWorldPos", &Camera::screenToWorldPos);
}

void bindTexture(py::module_& m) {
    py::class_<Texture, std::shared_ptr<Texture>>(m, "Texture")
        .def(py::init<>())
        .def(py::init([](const FilePath& path) { return std::make_shared<Texture>(path.bytes); }))
        .def_property_readonly("filePath", [](const Texture& t) { return FilePath{t.filePath}; });
}
