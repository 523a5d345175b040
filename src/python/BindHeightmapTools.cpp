/*
 * Registers two Python classes that work on a terrain: a camera derived from the registered Camera
 * that circles a ground point, and a window component that frames cells of a Heightmap and reads
 * or writes the ground under them. Both are held by std::shared_ptr, so a script and the C++ side
 * act on one object, and the selector also gets the collectable<HeightmapSelector>() class option.
 * Numeric camera setters are wrapped by property::checkedField or property::checkedSetter together
 * with a lambda that calls property::requireFinite on the incoming value. pybind11 looks up base
 * classes when a class is created, so Camera and Component must be registered before these
 * functions run.
 */
#include "python/BindHeightmapTools.h"

#include "core/Window.h"
#include "python/Collectable.h"
#include "python/PropertySetters.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"
#include "terrain/HeightmapSelector.h"
#include "units/Unit.h"
#include "values/Color.h"

#include <pybind11/stl.h>

#include <memory>

namespace py = pybind11;

// Exposes HeightmapCamera with its locked target narrowed to Unit and its angle and distance
// setters guarded against non-finite values.
void bindHeightmapCamera(py::module_& m) {
    // Naming Camera as the base lets a HeightmapCamera be passed wherever a Camera is taken, as in
    // the window.camera assignment the docstring suggests.
    py::class_<HeightmapCamera, Camera, std::shared_ptr<HeightmapCamera>>(
        m, "HeightmapCamera",
        "The strategy camera, looking at a ground point (aim2DPosition) of a terrain from radius world units "
        "away, at angles theta and phi; set it as window.camera.")
        .def(py::init<const HeightmapCamera&>(), "Makes a copy of the heightmap camera arg0.")
        .def(py::init<std::shared_ptr<Heightmap>>(),
             "Makes a camera over the Heightmap arg0, aimed at its centre (ValueError for None).")
        .def("translateInCameraCoordinates", &HeightmapCamera::translateInCameraCoordinates,
             "Pans the aim point by arg0 world units to the right of the view and arg1 towards the eye (down the "
             "screen), kept on the map.")
        .def_property(
            "lockedOnUnit",
            [](const HeightmapCamera& camera) {
                // The camera stores its target as a TargetInterface; dynamic_pointer_cast gives
                // back the Unit behind it, or an empty pointer (None in Python) when no target is
                // set or the target is some other TargetInterface type.
                return std::dynamic_pointer_cast<Unit>(camera.getLockedTarget());
            },
            [](HeightmapCamera& camera, const std::shared_ptr<Unit>& unit) {
                // A Python None arrives as an empty shared_ptr, and the upcast of an empty pointer
                // stays empty, so None reaches setLockedTarget as an empty target.
                camera.setLockedTarget(std::static_pointer_cast<TargetInterface>(unit));
            },
            "Unit or None. A unit the aim point follows every frame while it lives (None frees the camera).")
        .def_property("aim2DPosition", &HeightmapCamera::getAim2DPosition, &HeightmapCamera::setAim2DPosition,
                      "Vec2, world units. The ground point looked at, kept on the map.")
        .def_property(
            "additionalHeight", [](const HeightmapCamera& c) { return c.additionalHeight; },
            property::checkedField<HeightmapCamera>(
                &HeightmapCamera::additionalHeight,
                [](float v) { property::requireFinite("additionalHeight", v, "a finite height in world units"); }),
            "float, world units. Added to the ground height to give the height looked at.")
        .def_readwrite("followTerrainHeight", &HeightmapCamera::followTerrainHeight,
                       "bool. True follows the ground height under the aim point every frame.")
        .def_property("radius", &HeightmapCamera::getRadius,
                      property::checkedSetter<HeightmapCamera>(&HeightmapCamera::setRadius,
                                                               [](float v) {
                                                                   // Only finiteness is checked: a negative radius such
                                                                   // as -15 passes this lambda and goes on to
                                                                   // setRadius, while NaN or an infinity is handed to
                                                                   // requireFinite with the property name and the
                                                                   // expected-value text.
                                                                   property::requireFinite(
                                                                       "radius", v,
                                                                       "a finite distance (a negative one puts "
                                                                       "the eye on the other side)");
                                                               }),
                      "float, world units. The distance from the point looked at to the eye (15 by default).")
        .def_property("theta", &HeightmapCamera::getTheta,
                      property::checkedSetter<HeightmapCamera>(
                          &HeightmapCamera::setTheta,
                          [](float v) { property::requireFinite("theta", v, "a finite angle in degrees"); }),
                      "float, degrees. The eye's bearing around the point looked at, from +X towards +Y (-90 by "
                      "default).")
        .def_property("phi", &HeightmapCamera::getPhi,
                      property::checkedSetter<HeightmapCamera>(
                          &HeightmapCamera::setPhi,
                          [](float v) { property::requireFinite("phi", v, "a finite angle in degrees"); }),
                      "float, degrees. The eye's angle from straight above (0) down towards the ground (60 by "
                      "default).");
}

// Exposes HeightmapSelector, built from a window and a terrain with either a default or a given
// frame size.
void bindHeightmapSelector(py::module_& m) {
    // Component is the base, so the selector can be passed wherever a window component is taken;
    // collectable is passed as an extra class option.
    py::class_<HeightmapSelector, Component, std::shared_ptr<HeightmapSelector>>(
        m, "HeightmapSelector",
        "A frame of cells drawn over a terrain (the footprint) that follows the mouse and edits the ground "
        "under it.",
        collectable<HeightmapSelector>())
        .def(py::init([](const std::shared_ptr<Window>& window, std::shared_ptr<Heightmap> target) {
                 // The two-argument form fixes the frame at 1 by 1 cells; the lambda owns its copy
                 // of the terrain pointer and moves it into the constructor, which takes the size
                 // first, then the window, then the terrain.
                 return std::make_shared<HeightmapSelector>(glm::ivec2(1, 1), window, std::move(target));
             }),
             "Makes a one-cell frame over the Heightmap arg1 for the window arg0 (use window.create(cls, "
             "terrain)).")
        .def(py::init(
                 [](const std::shared_ptr<Window>& window, std::shared_ptr<Heightmap> target, glm::ivec2 size) {
                     // The size comes from Python as an iVec2; for example (3, 2) makes a frame
                     // that, by the setHeights docstring, spans (3 + 1) * (2 + 1) = 12 vertices.
                     return std::make_shared<HeightmapSelector>(size, window, std::move(target));
                 }),
             "As above, with a frame of arg2 cells (iVec2).")
        .def_readwrite("autoUpdatePointedPos", &HeightmapSelector::autoUpdatePointedPos,
                       "bool. True (default) moves the frame to the ground under the mouse every frame.")
        .def_property(
            "pointedPos", &HeightmapSelector::getPointedPos, &HeightmapSelector::setPointedPos,
            "Vec2, world units. The ground point at the frame's centre; setting it moves the frame there.")
        .def("getHeights", &HeightmapSelector::getHeights,
             "Returns a new list of the terrain heights under the frame's vertices, x-major.")
        .def("setHeights", &HeightmapSelector::setHeights,
             "Writes the list arg0 into the terrain heights under the frame's vertices, (size.x + 1) * (size.y "
             "+ 1) of them, x-major.")
        .def_property("color", &HeightmapSelector::getColor, &HeightmapSelector::setColor,
                      "Color. The frame's colour (black at alpha 80 by default; a new size resets it).")
        .def(
            "setPointedColor", &HeightmapSelector::setPointedColor,
            "Gives the terrain cells under the frame the vertex colour arg0 (Color); textured cells go on showing "
            "their texture.")
        .def_property("size", &HeightmapSelector::getSize, &HeightmapSelector::setSize,
                      "iVec2, cells. The frame's size; setting it keeps the frame's centre.");
}
