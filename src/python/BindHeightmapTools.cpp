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

void bindHeightmapCamera(py::module_& m) {
    py::class_<HeightmapCamera, Camera, std::shared_ptr<HeightmapCamera>>(m, "HeightmapCamera")
        .def(py::init<const HeightmapCamera&>())
        .def(py::init<std::shared_ptr<Heightmap>>())
        .def("translateInCameraCoordinates", &HeightmapCamera::translateInCameraCoordinates)
        .def_property(
            "lockedOnUnit",
            [](const HeightmapCamera& camera) {
                return std::dynamic_pointer_cast<Unit>(camera.getLockedTarget());
            },
            [](HeightmapCamera& camera, const std::shared_ptr<Unit>& unit) {
                camera.setLockedTarget(std::static_pointer_cast<TargetInterface>(unit));
            })
        .def_property("aim2DPosition", &HeightmapCamera::getAim2DPosition, &HeightmapCamera::setAim2DPosition)
        .def_property(
            "additionalHeight", [](const HeightmapCamera& c) { return c.additionalHeight; },
            property::checkedField<HeightmapCamera>(
                &HeightmapCamera::additionalHeight,
                [](float v) { property::requireFinite("additionalHeight", v, "a finite height in world units"); }))
        .def_readwrite("followTerrainHeight", &HeightmapCamera::followTerrainHeight)
        .def_property("radius", &HeightmapCamera::getRadius,
                      property::checkedSetter<HeightmapCamera>(&HeightmapCamera::setRadius,
                                                               [](float v) {
                                                                   property::requireFinite(
                                                                       "radius", v,
                                                                       "a finite distance (a negative one puts "
                                                                       "the eye on the other side)");
                                                               }))
        .def_property("theta", &HeightmapCamera::getTheta,
                      property::checkedSetter<HeightmapCamera>(
                          &HeightmapCamera::setTheta,
                          [](float v) { property::requireFinite("theta", v, "a finite angle in degrees"); }))
        .def_property("phi", &HeightmapCamera::getPhi,
                      property::checkedSetter<HeightmapCamera>(&HeightmapCamera::setPhi, [](float v) {
                          property::requireFinite("phi", v, "a finite angle in degrees");
                      }));
}

void bindHeightmapSelector(py::module_& m) {
    py::class_<HeightmapSelector, Component, std::shared_ptr<HeightmapSelector>>(m, "HeightmapSelector",
                                                                                 collectable<HeightmapSelector>())
        .def(py::init([](const std::shared_ptr<Window>& window, std::shared_ptr<Heightmap> target) {
            return std::make_shared<HeightmapSelector>(glm::ivec2(1, 1), window, std::move(target));
        }))
        .def(py::init(
            [](const std::shared_ptr<Window>& window, std::shared_ptr<Heightmap> target, glm::ivec2 size) {
                return std::make_shared<HeightmapSelector>(size, window, std::move(target));
            }))
        .def_readwrite("autoUpdatePointedPos", &HeightmapSelector::autoUpdatePointedPos)
        .def_property("pointedPos", &HeightmapSelector::getPointedPos, &HeightmapSelector::setPointedPos)
        .def("getHeights", &HeightmapSelector::getHeights)
        .def("setHeights", &HeightmapSelector::setHeights)
        .def_property("color", &HeightmapSelector::getColor, &HeightmapSelector::setColor)
        .def("setPointedColor", &HeightmapSelector::setPointedColor)
        .def_property("size", &HeightmapSelector::getSize, &HeightmapSelector::setSize);
}
