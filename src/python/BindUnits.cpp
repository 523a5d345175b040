#include "python/BindUnits.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "python/BindValues.h"
#include "python/Collectable.h"
#include "python/FilePaths.h"
#include "python/PropertySetters.h"
#include "python/VectorView.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

namespace {
// Sprite pixels to world units: a negative factor would turn a sprite upside
// down, an infinite one give its quad no finite corner.
auto checkSizeFactor(const char* name) {
    return [name](float v) {
        property::requireFiniteAtLeast(name, v, 0.0f, "a finite number, 0 or more (world units per sprite pixel)");
    };
}

void checkLineOfSight(float v) {
    property::requireAtLeast("lineOfSight", v, 0.0f, "0 or more (a distance in world units)");
}
} // namespace

void bindUnit(py::module_& m) {
    py::class_<Unit, ManagedElement, std::shared_ptr<Unit>> cls(m, "Unit", collectable<Unit>());
    cls.def(py::init<std::shared_ptr<UnitManager>, std::shared_ptr<UnitAsset>, glm::vec2>())
        .def_property_readonly("asset", [](const Unit& u) { return u.asset; })
        .def_property_readonly("screenRect", &Unit::getScreenRect)
        .def_property(
            "currentSprite", [](const Unit& u) { return u.currentSprite; }, &Unit::setCurrentSprite)
        .def_property("currentTexture", &Unit::getCurrentTexture, &Unit::setCurrentTexture)
        .def_property_readonly("numSprites", &Unit::getNumSprites)
        .def_property_readonly("numTextures", &Unit::getNumTextures)
        .def_property(
            "position", [](const Unit& u) { return u.position; }, &Unit::setPosition)
        .def_property(
            "sizeFactor", [](const Unit& u) { return u.sizeFactor; },
            property::checkedSetter<Unit>(&Unit::setSizeFactor, checkSizeFactor("sizeFactor")))
        .def_property(
            "type", [](const Unit& u) { return u.type; }, &Unit::setType)
        .def_property(
            "lineOfSight", [](const Unit& u) { return u.lineOfSight; },
            property::checkedField<Unit>(&Unit::lineOfSight, checkLineOfSight))
        .def("getVisibleUnits", &Unit::getVisibleUnits)
        .def("getTargetPosition", &Unit::getTargetPosition)
        .def("setTarget", [](Unit& u, glm::vec2 p) { u.setTarget(p); })
        .def("setTarget", [](Unit& u, const std::shared_ptr<Unit>& other) { u.setTarget(other); })
        .def("hasReachedTarget", &Unit::hasReachedTarget)
        .def("stopMoving", &Unit::stopMoving)
        .def_property(
            "direction", [](const Unit& u) { return u.direction; },
            [](Unit& u, glm::vec2 d) { u.setDirection(d); })
        .def_readwrite("stopOnReachTarget", &Unit::stopOnReachTarget)
        .def_property(
            "targetAcceptanceRadius", [](const Unit& u) { return u.targetAcceptanceRadius; },
            property::checkedField<Unit>(&Unit::targetAcceptanceRadius,
                                         [](float v) {
                                             property::requireAtLeast("targetAcceptanceRadius", v, 0.0f,
                                                                      "0 or more (a distance in world units)");
                                         }))
        .def_property(
            "_orientation", [](const Unit& u) { return u._orientation; },
            property::checkedSetter<Unit>(
                &Unit::setOrientation,
                [](float v) { property::requireFinite("_orientation", v, "a finite angle in degrees"); }))
        // An infinite speed would step a unit to no position at all (infinity
        // times a direction's 0).
        .def_property(
            "speed", [](const Unit& u) { return u.speed; },
            property::checkedField<Unit>(&Unit::speed,
                                         [](float v) {
                                             property::requireFinite("speed", v,
                                                                     "a finite number (world units per second; "
                                                                     "a negative speed walks backwards)");
                                         }))
        .def_property_readonly("currentAnimationOrientation",
                               [](const Unit& u) { return u.currentAnimationOrientation; })
        .def_property(
            "currentAnimFrame", [](const Unit& u) { return u.currentAnimFrame; }, &Unit::setCurrentAnimFrame)
        .def_readwrite("animPaused", &Unit::animPaused)
        .def("isAnimationLoaded", &Unit::isAnimationLoaded)
        .def("startAnimation", [](Unit& u, int i) { u.startAnimation(i, 1.0f, py::object()); })
        .def("startAnimation", [](Unit& u, int i, float s) { u.startAnimation(i, s, py::object()); })
        .def("startAnimation", [](Unit& u, int i, py::function f) { u.startAnimation(i, 1.0f, std::move(f)); })
        .def("startAnimation",
             [](Unit& u, int i, float s, py::function f) { u.startAnimation(i, s, std::move(f)); });
    bindDelegateAttribute(cls, "onTargetOrDirectionSet", &Unit::onTargetOrDirectionSet);
    bindDelegateAttribute(cls, "onStoppedMoving", &Unit::onStoppedMoving);
    bindDelegateAttribute(cls, "onTeleported", &Unit::onTeleported);
    cls.def_readwrite("canBeSelected", &Unit::canBeSelected)
        .def_property(
            "displayablePercentageValue", [](const Unit& u) { return u.displayablePercentageValue; },
            property::checkedField<Unit>(&Unit::displayablePercentageValue, [](float v) {
                property::requireFinite("displayablePercentageValue", v,
                                        "a finite number (the gauge's fill in percent, not clamped)");
            }));
    defVectorView(cls, "displayableValueColor", &Unit::displayableValueColor);
    cls.def_readwrite("shouldDisplayGauge", &Unit::shouldDisplayGauge)
        .def_readwrite("displayableText", &Unit::displayableText);

    auto units = py::bind_vector<UnitVector>(m, "UnitVector");
    // The binding layer's own __len__ takes the list's base class, which a
    // module that converts vectors to lists would read as a Python sequence
    // (asking its length again); this one takes the bound class itself.
    py::setattr(
        units, "__len__",
        py::cpp_function([](const UnitVector& v) { return v.size(); }, py::name("__len__"), py::is_method(units)));

    // A unit list holds units, never None: every way in refuses it at once
    // (the binding layer's own versions, tried after these, would store an
    // empty pointer that fails much later).
    auto unitAt = [](py::handle item, size_t index) {
        if (item.is_none())
            throw py::type_error("A UnitVector holds Unit objects: entry " + std::to_string(index) + " is None");
        try {
            return item.cast<std::shared_ptr<Unit>>();
        } catch (const py::cast_error&) {
            throw py::type_error("A UnitVector holds Unit objects: entry " + std::to_string(index) + " is a " +
                                 std::string(py::str(py::type::handle_of(item).attr("__name__"))));
        }
    };
    auto unitsOf = [unitAt](const py::iterable& items) {
        UnitVector list;
        for (py::handle item : items)
            list.push_back(unitAt(item, list.size()));
        return list;
    };
    auto position = [](const UnitVector& v, std::ptrdiff_t i, bool end) {
        const auto n = static_cast<std::ptrdiff_t>(v.size());
        if (i < 0)
            i += n;
        if (i < 0 || i > n || (!end && i == n))
            throw py::index_error();
        return static_cast<size_t>(i);
    };
    units.def(py::init(unitsOf), py::prepend())
        .def(
            "append", [unitAt](UnitVector& v, py::object unit) { v.push_back(unitAt(unit, v.size())); },
            py::prepend())
        .def(
            "insert",
            [unitAt, position](UnitVector& v, std::ptrdiff_t i, py::object unit) {
                const size_t at = position(v, i, true);
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), unitAt(unit, at));
            },
            py::prepend())
        .def(
            "extend",
            [unitsOf](UnitVector& v, const py::iterable& items) {
                UnitVector more = unitsOf(items);
                v.insert(v.end(), more.begin(), more.end());
            },
            py::prepend())
        .def(
            "__setitem__",
            [unitAt, position](UnitVector& v, std::ptrdiff_t i, py::object unit) {
                const size_t at = position(v, i, false);
                v[at] = unitAt(unit, at);
            },
            py::prepend());
}

void bindUnitAsset(py::module_& m) {
    py::class_<UnitAsset, std::shared_ptr<UnitAsset>>(m, "UnitAsset")
        .def(py::init<>())
        .def(py::init<const Color&, const glm::ivec2&>())
        .def(py::init([](const FilePath& path) { return std::make_shared<UnitAsset>(path.bytes); }))
        .def(py::init(
            [](const std::vector<FilePath>& paths) { return std::make_shared<UnitAsset>(pathBytes(paths)); }))
        .def("isLoaded", &UnitAsset::isLoaded)
        .def("load", &UnitAsset::load)
        .def("textureExists", &UnitAsset::textureExists)
        .def_property(
            "assetPaths", [](const UnitAsset& a) { return filePaths(a.assetPaths); },
            [](UnitAsset& a, const std::vector<FilePath>& paths) { a.assetPaths = pathBytes(paths); })
        .def_readwrite("unitID", &UnitAsset::unitID);
}

void bindAnimatedUnitAsset(py::module_& m) {
    py::class_<AnimatedUnitAsset, UnitAsset, std::shared_ptr<AnimatedUnitAsset>>(m, "AnimatedUnitAsset")
        .def(py::init([](const std::vector<FilePath>& paths, std::vector<float> durations,
                         const std::vector<float>& replayDelays) {
            return std::make_shared<AnimatedUnitAsset>(pathBytes(paths), std::move(durations), replayDelays);
        }))
        .def("getNbSteps", &AnimatedUnitAsset::getNbSteps)
        .def("getFrameDurationMs", &AnimatedUnitAsset::getFrameDurationMs)
        .def("getReplayDelay", &AnimatedUnitAsset::getReplayDelay)
        .def("getAnimDuration", &AnimatedUnitAsset::getAnimDuration)
        .def_readwrite("animDurations", &AnimatedUnitAsset::animDurations)
        .def_readwrite("replayDelays", &AnimatedUnitAsset::replayDelays);
}

void bindUnitManager(py::module_& m) {
    py::class_<UnitManager, Component, ManagerBase, std::shared_ptr<UnitManager>>(m, "UnitManager",
                                                                                  collectable<UnitManager>())
        .def(py::init<std::shared_ptr<Window>, std::shared_ptr<Heightmap>>())
        .def("getVisibleUnits", &UnitManager::getVisibleUnits)
        .def("getVisibleTypes", &UnitManager::getVisibleTypes)
        .def("setVisibleTypes",
             [](UnitManager& manager, int type, std::vector<int> visibleTypes, float lineOfSight) {
                 checkLineOfSight(lineOfSight);
                 manager.setVisibleTypes(type, std::move(visibleTypes), lineOfSight);
             })
        .def_property("heightmap", &UnitManager::getHeightmapPointer, &UnitManager::setHeightmap)
        .def_property(
            "baseUnitSizeFactor", [](const UnitManager& u) { return u.baseUnitSizeFactor; },
            property::checkedField<UnitManager>(&UnitManager::baseUnitSizeFactor,
                                                checkSizeFactor("baseUnitSizeFactor")))
        .def_readwrite("unitsCanWrapAroundWorld", &UnitManager::unitsCanWrapAroundWorld);
}
