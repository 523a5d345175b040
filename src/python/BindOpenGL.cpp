/*
 * Registers the Camera and Texture Python classes, each held by std::shared_ptr so scripts and the
 * window can share one instance. The camera's target and current vectors are read through lambdas
 * that return copies, so changing a component of a returned Vec3 leaves the camera untouched and
 * only assigning a whole vector has an effect. Texture paths cross the boundary as FilePath: its
 * bytes go to the C++ constructor, and the stored path is wrapped back in a FilePath when read.
 */
#include "python/BindOpenGL.h"

#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "python/BindValues.h"
#include "python/FilePaths.h"
#include "python/VectorView.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

// Registers Camera, which must exist before bindHeightmapCamera runs because HeightmapCamera names
// it as its base.
void bindCamera(py::module_& m) {
    // Of the three targets, only targetDirection is written through a Camera method
    // (setTargetDirection); targetPosition and targetUpVector are assigned straight to the fields,
    // so the vector Python gives is stored exactly as passed.
    py::class_<Camera, std::shared_ptr<Camera>>(
        m, "Camera",
        "The eye the scene is drawn from, with its own frame buffer; its current position, direction and up "
        "vector glide to their targets. World up is +Z.")
        .def(py::init<>(), "Makes a camera at the origin looking along +X.")
        .def(py::init<const Camera&>(), "Makes a copy of the camera arg0 (sharing its frame buffers).")
        .def_property("getViewportSize", &Camera::getViewportSize, &Camera::setViewportSize,
                      "iVec2, pixels. The size of the camera's frame buffer (the window sets it).")
        .def_property(
            "targetPosition", [](const Camera& c) { return c.targetPosition; },
            [](Camera& c, const glm::vec3& v) { c.targetPosition = v; },
            "Vec3, world units. Where the eye goes (a copy; assign a whole vector).")
        .def_property(
            "targetDirection", [](const Camera& c) { return c.targetDirection; }, &Camera::setTargetDirection,
            "Vec3. Where the eye looks; stored normalised.")
        .def_property(
            "targetUpVector", [](const Camera& c) { return c.targetUpVector; },
            [](Camera& c, const glm::vec3& v) { c.targetUpVector = v; },
            "Vec3. The up direction the view turns to.")
        .def_property_readonly(
            "currentPosition", [](const Camera& c) { return c.currentPosition; },
            "Vec3, world units, read-only. Where the eye is now.")
        .def_property_readonly(
            "currentDirection", [](const Camera& c) { return c.currentDirection; },
            "Vec3, read-only. Where the eye looks now.")
        .def_property_readonly(
            "currentUpVector", [](const Camera& c) { return c.currentUpVector; },
            "Vec3, read-only. The view's up direction now.")
        .def("interpolateFrom", &Camera::interpolateFrom,
             "Starts from the current view of the camera arg0 and glides to this camera's targets in arg1 "
             "milliseconds.")
        .def_readwrite("lerpTimeMs", &Camera::lerpTimeMs,
                       "int, milliseconds. Time left for the current vectors to reach the targets (0 makes them "
                       "jump).")
        .def("screenToWorldPos", &Camera::screenToWorldPos,
             "Returns the world (x, y) as a Vec2 of the scene point seen at window pixel arg0 (x rightwards, y "
             "downwards).");
}

// Registers Texture with an empty constructor and a path-loading constructor.
void bindTexture(py::module_& m) {
    // The path constructor is a factory lambda, so the Python argument is first converted to
    // FilePath and only its bytes member reaches Texture's constructor; filePath reads back
    // through the same FilePath conversion.
    py::class_<Texture, std::shared_ptr<Texture>>(m, "Texture",
                                                  "An image in an OpenGL texture, for the image widgets.")
        .def(py::init<>(), "Makes an empty texture (no image).")
        .def(
            py::init([](const FilePath& path) { return std::make_shared<Texture>(path.bytes); }),
            "Loads the image file at path arg0 (PNG, JPEG, ...; an error naming the file when it cannot be used).")
        .def_property_readonly(
            "filePath", [](const Texture& t) { return FilePath{t.filePath}; },
            "str, read-only. The path the image was loaded from ('' when empty).");
}
