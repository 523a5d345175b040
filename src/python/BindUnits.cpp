/*
 * Registers the unit classes with pybind11: Unit, its list type UnitVector, UnitAsset,
 * AnimatedUnitAsset and UnitManager, all held by std::shared_ptr. Values from Python are checked
 * by property helpers before they reach an object, and property::checkedSetter and checkedField
 * run a check lambda before calling a setter or writing a field. UnitVector keeps bind_vector's
 * list methods but puts its own constructor, append, insert, extend and __setitem__ in front. Base
 * classes such as ManagedElement, Component, ManagerBase and UnitAsset must be registered before
 * the classes that name them.
 */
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
    // The lambda captures the name pointer, not a copy of the text, so callers must pass text that
    // outlives it; both callers here pass string literals. One factory serves both Unit.sizeFactor
    // and UnitManager.baseUnitSizeFactor.
    return [name](float v) {
        // The lower bound is inclusive: 0 passes, while -0.5 or an infinity is refused with the
        // message given.
        property::requireFiniteAtLeast(name, v, 0.0f, "a finite number, 0 or more (world units per sprite pixel)");
    };
}

// Shared by the Unit.lineOfSight setter and UnitManager.setVisibleTypes, so both refuse the same
// values. A distance of 0 is accepted.
void checkLineOfSight(float v) {
    property::requireAtLeast("lineOfSight", v, 0.0f, "0 or more (a distance in world units)");
}
} // namespace

void bindUnit(py::module_& m) {
    // Unit derives from ManagedElement in Python, so that class must already be registered when
    // bindUnit runs.
    py::class_<Unit, ManagedElement, std::shared_ptr<Unit>> cls(
        m, "Unit",
        "A unit on the terrain, drawn as a sprite of its asset; it moves towards a target or in a direction at "
        "its speed, each simulation step, and plays animations.",
        collectable<Unit>());
    cls.def(py::init([](const std::shared_ptr<UnitManager>& manager, std::shared_ptr<UnitAsset> asset,
                        glm::vec2 position) {
                // The position is checked before make_shared, so a bad point creates no Unit at
                // all.
                property::requirePoint("position", position);
                return std::make_shared<Unit>(manager, std::move(asset), position);
            }),
            "Makes a unit of the UnitManager arg0 with the UnitAsset arg1 at the world point arg2 (use "
            "units.create(cls, asset, position)).")
        .def_property_readonly(
            "asset", [](const Unit& u) { return u.asset; }, "UnitAsset, read-only. The unit's pictures.")
        .def_property_readonly("screenRect", &Unit::getScreenRect,
                               "iVec4, pixels, read-only. The sprite's rectangle (left, top, width, height) in "
                               "the window at the last frame, y downwards.")
        .def_property(
            "currentSprite", [](const Unit& u) { return u.state().currentSprite; }, &Unit::setCurrentSprite,
            "int. The index of the sprite shown, in the current texture (an animation sets it each frame).")
        .def_property("currentTexture", &Unit::getCurrentTexture, &Unit::setCurrentTexture,
                      "int. The index of the asset's texture (one per asset path) the sprites come from.")
        .def_property_readonly("numSprites", &Unit::getNumSprites,
                               "int, read-only. The number of sprites of the current texture.")
        .def_property_readonly("numTextures", &Unit::getNumTextures,
                               "int, read-only. The number of textures of the asset, one per asset path.")
        .def_property(
            "position", [](const Unit& u) { return u.state().position; },
            property::checkedSetter<Unit>(&Unit::setPosition,
                                          [](glm::vec2 p) { property::requirePoint("position", p); }),
            "Vec2, world units. Where the unit stands; setting it puts the unit there at the ground's height.")
        .def_property(
            "sizeFactor", [](const Unit& u) { return u.getSizeFactor(); },
            property::checkedSetter<Unit>(&Unit::setSizeFactor, checkSizeFactor("sizeFactor")),
            "float, world units per sprite pixel. The sprite's scale, 0 or more (from the manager's "
            "baseUnitSizeFactor).")
        .def_property(
            "type", [](const Unit& u) { return u.getType(); }, &Unit::setType,
            "int. The unit's type for visibility queries (-1 by default); setting it takes that type's line of "
            "sight.")
        .def_property(
            "lineOfSight", [](const Unit& u) { return u.getLineOfSight(); },
            property::checkedSetter<Unit>(&Unit::setLineOfSight, checkLineOfSight),
            "float, world units. How far getVisibleUnits looks, 0 or more.")
        .def("getVisibleUnits", &Unit::getVisibleUnits,
             "Returns the units of the types this unit's type sees within lineOfSight (IndexError when its type "
             "has no visible types set).")
        .def("getTargetPosition", &Unit::getTargetPosition,
             "Returns the target's position (Vec2, world units); RuntimeError without a target.")
        .def(
            "setTarget",
            [](Unit& u, glm::vec2 p) {
                // This overload is registered before the one that takes a Unit, and pybind11 tries
                // them in that order. A Vec2 argument lands here and is checked; an argument that
                // does not convert to a Vec2 is tried against the Unit version next.
                property::requirePoint("setTarget", p);
                u.setTarget(p);
            },
            "Heads for the world point arg0 (Vec2) and stops within targetAcceptanceRadius; moves once speed is "
            "above 0.")
        .def(
            "setTarget", [](Unit& u, const std::shared_ptr<Unit>& other) { u.setTarget(other); },
            "Follows the Unit arg0 without stopping (None clears the target).")
        .def("hasReachedTarget", &Unit::hasReachedTarget,
             "Returns True when the unit has a target and stands within targetAcceptanceRadius of it.")
        .def("stopMoving", &Unit::stopMoving,
             "Sets speed to 0 (direction and target stay) and broadcasts onStoppedMoving.")
        .def_property(
            "direction", [](const Unit& u) { return u.state().direction; },
            [](Unit& u, glm::vec2 d) {
                // Only finiteness is checked, so (0, 0) passes and means no direction. The vector
                // reaches setDirection exactly as given.
                property::requireFinite("direction", d, "finite (a direction, (0, 0) for none)");
                u.setDirection(d);
            },
            "Vec2. The unit length direction of motion, (0, 0) for none; setting it drops the target.")
        .def_property(
            "stopOnReachTarget", [](const Unit& u) { return u.state().stopOnReachTarget; },
            [](Unit& u, bool value) { u.state().stopOnReachTarget = value; },
            "bool. True stops the unit once within targetAcceptanceRadius of its target.")
        .def_property(
            "targetAcceptanceRadius", [](const Unit& u) { return u.state().targetAcceptanceRadius; },
            [](Unit& u, float v) {
                // A radius of 0 is allowed. The value is written straight into the unit's state,
                // with no setter call after the check.
                property::requireAtLeast("targetAcceptanceRadius", v, 0.0f,
                                         "0 or more (a distance in world units)");
                u.state().targetAcceptanceRadius = v;
            },
            "float, world units. How near the target counts as reached, 0 or more (0.5 by default).")
        .def_property(
            "_orientation", &Unit::getOrientation,
            property::checkedSetter<Unit>(
                &Unit::setOrientation,
                [](float v) { property::requireFinite("_orientation", v, "a finite angle in degrees"); }),
            "float, degrees. The unit's facing as seen from the camera, 0 towards it, counter-clockwise from "
            "above (wrapped to 0 to 360).")
        // An infinite speed would step a unit to no position at all (infinity
        // times a direction's 0).
        .def_property(
            "speed", [](const Unit& u) { return u.state().speed; },
            [](Unit& u, float v) {
                // Negative values pass, because a negative speed walks backwards; only non-finite
                // values are refused.
                property::requireFinite("speed", v,
                                        "a finite number (world units per second; a negative speed walks "
                                        "backwards)");
                u.state().speed = v;
            },
            "float, world units per second. How fast the unit moves (0, the default, stands still).")
        .def_property_readonly(
            "currentAnimationOrientation", [](const Unit& u) { return u.state().currentAnimationOrientation; },
            "int, read-only. The direction shown at the last frame, 0 (towards the camera) to "
            "7; -1 before the first.")
        .def_property(
            "currentAnimFrame", [](const Unit& u) { return u.state().currentAnimFrame; },
            &Unit::setCurrentAnimFrame,
            "int. The frame of the animation being played (from 0); setting it shows that frame from the next "
            "frame on.")
        .def_property(
            "animPaused", [](const Unit& u) { return u.state().animPaused; },
            [](Unit& u, bool value) { u.state().animPaused = value; },
            "bool. True holds the animation on its frame.")
        .def("isAnimationLoaded", &Unit::isAnimationLoaded,
             "Returns True when the unit's animated asset has an animation number arg0.")
        .def(
            "startAnimation", [](Unit& u, int i) { u.startAnimation(i, 1.0f, py::object()); },
            "Plays animation number arg0 (its asset path's index) from its first frame, looping (IndexError "
            "when it is not loaded).")
        .def(
            "startAnimation", [](Unit& u, int i, float s) { u.startAnimation(i, s, py::object()); },
            "As above, at arg1 times its speed (2 plays it twice as fast, 0 holds it).")
        .def(
            "startAnimation", [](Unit& u, int i, py::function f) { u.startAnimation(i, 1.0f, std::move(f)); },
            "As above at its own speed, calling arg1 with no arguments at the end of each play.")
        .def(
            "startAnimation",
            [](Unit& u, int i, float s, py::function f) { u.startAnimation(i, s, std::move(f)); },
            "As above, at arg1 times its speed, calling arg2 with no arguments at the end of each play.");
    // bindDelegateAttribute takes cls instead of returning it, so the def chain breaks for the
    // three delegates and starts again at canBeSelected.
    bindDelegateAttribute(cls, "onTargetOrDirectionSet", &Unit::onTargetOrDirectionSet,
                          "Delegate, read-only. Broadcast with no arguments when a target or direction is set "
                          "while the unit stands (speed 0).");
    bindDelegateAttribute(cls, "onStoppedMoving", &Unit::onStoppedMoving,
                          "Delegate, read-only. Broadcast with no arguments when the unit stops (target reached, "
                          "ground not walkable, stopMoving).");
    bindDelegateAttribute(cls, "onTeleported", &Unit::onTeleported,
                          "Delegate, read-only. Broadcast with the unwrapped position (Vec2) when the unit wraps "
                          "around the world's edge.");
    cls.def_property("canBeSelected", &Unit::getCanBeSelected, &Unit::setCanBeSelected,
                     "bool. True lets the unit selector pick it (True by default for an animated asset).")
        .def_property(
            "displayablePercentageValue", [](const Unit& u) { return u.displayablePercentageValue; },
            property::checkedField<Unit>(&Unit::displayablePercentageValue,
                                         [](float v) {
                                             // Only finiteness is checked, so values such as 150
                                             // or -20 are stored as given.
                                             property::requireFinite(
                                                 "displayablePercentageValue", v,
                                                 "a finite number (the gauge's fill in percent, not clamped)");
                                         }),
            "float, percent. The fill of the gauge shown above the unit while it is selected.");
    defVectorView(cls, "displayableValueColor", &Unit::displayableValueColor,
                  "Vec4, red, green, blue, alpha from 0 to 1. The gauge's fill colour; reading gives a live view "
                  "of it.");
    // These two fields are bound with def_readwrite, so Python assignments reach them with no
    // check.
    cls.def_readwrite("shouldDisplayGauge", &Unit::shouldDisplayGauge,
                      "bool. True (default) shows the gauge while the unit is selected.")
        .def_readwrite("displayableText", &Unit::displayableText,
                       "str. A text shown above the unit while it is selected ('' shows none).");

    // bind_vector gives UnitVector the usual list methods. The overrides below are added with
    // py::prepend so pybind11 tries them before its generic ones.
    auto units = py::bind_vector<UnitVector>(m, "UnitVector",
                                             "A list of units with the methods of Python's list; it holds Unit "
                                             "objects, never None.");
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
        // The index in the message is where the entry would sit: the list's length for append, the
        // insertion point for insert, and the position in the iterable for the constructor and
        // extend.
        if (item.is_none())
            throw py::type_error("A UnitVector holds Unit objects: entry " + std::to_string(index) + " is None");
        try {
            // Any object that does not cast to a Unit is reported by its Python type's name, so
            // append('a') raises a TypeError ending in "is a str".
            return item.cast<std::shared_ptr<Unit>>();
        } catch (const py::cast_error&) {
            throw py::type_error("A UnitVector holds Unit objects: entry " + std::to_string(index) + " is a " +
                                 std::string(py::str(py::type::handle_of(item).attr("__name__"))));
        }
    };
    // The whole iterable is converted into a fresh list before anything is stored. A bad entry
    // anywhere therefore raises while the target list is still unchanged, which keeps extend
    // all-or-nothing.
    auto unitsOf = [unitAt](const py::iterable& items) {
        UnitVector list;
        for (py::handle item : items)
            list.push_back(unitAt(item, list.size()));
        return list;
    };
    // Turns a Python index into a vector position, counting negative indices from the end. With 3
    // units, -1 gives 2 and -4 raises IndexError. When end is true, the length itself is also
    // allowed, so insert can add at the end.
    auto position = [](const UnitVector& v, std::ptrdiff_t i, bool end) {
        const auto n = static_cast<std::ptrdiff_t>(v.size());
        if (i < 0)
            i += n;
        if (i < 0 || i > n || (!end && i == n))
            throw py::index_error();
        return static_cast<size_t>(i);
    };
    // py::prepend places each of these overloads ahead of the ones bind_vector registered, so they
    // are tried first and the generic versions never receive None.
    units.def(py::init(unitsOf), py::prepend(), "Makes a list of the units of the iterable arg0.")
        .def(
            "append", [unitAt](UnitVector& v, py::object unit) { v.push_back(unitAt(unit, v.size())); },
            py::prepend(), "Adds the Unit arg0 at the end.")
        .def(
            "insert",
            [unitAt, position](UnitVector& v, std::ptrdiff_t i, py::object unit) {
                // The index is resolved before the unit is converted, so an out-of-range index
                // raises IndexError even when the unit is also bad. Out-of-range positions are
                // refused, not clamped: with 3 units, insert(5, u) raises.
                const size_t at = position(v, i, true);
                // Later units move up by one, so inserting u at 0 into [a, b] gives [u, a, b].
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), unitAt(unit, at));
            },
            py::prepend(), "Inserts the Unit arg1 before index arg0.")
        .def(
            "extend",
            [unitsOf](UnitVector& v, const py::iterable& items) {
                UnitVector more = unitsOf(items);
                v.insert(v.end(), more.begin(), more.end());
            },
            py::prepend(), "Adds the units of the iterable arg0 at the end.")
        .def(
            "__setitem__",
            [unitAt, position](UnitVector& v, std::ptrdiff_t i, py::object unit) {
                // end is false here, so the length itself is refused: with 3 units, index 3 raises
                // IndexError while -3 replaces entry 0.
                const size_t at = position(v, i, false);
                // Assigning over the old shared pointer drops this list's reference to the unit it
                // replaces.
                v[at] = unitAt(unit, at);
            },
            py::prepend(), "Puts the Unit arg1 at index arg0.");
}

// UnitAsset has no Python base. Neither asset class passes a collectable argument. Its path
// constructors store each FilePath's bytes through path.bytes or pathBytes, and nothing is read
// until load.
void bindUnitAsset(py::module_& m) {
    py::class_<UnitAsset, std::shared_ptr<UnitAsset>>(
        m, "UnitAsset",
        "A unit's pictures, one texture of sprites per path (an SLP file, an image, \"image;description\", or "
        "'' for a plain rectangle); read by load().")
        .def(py::init<>(), "Makes an asset with no paths.")
        .def(py::init<const Color&, const glm::ivec2&>(),
             "Makes a plain rectangle of the Color arg0, arg1 (iVec2) pixels wide and high, with no paths.")
        .def(py::init([](const FilePath& path) { return std::make_shared<UnitAsset>(path.bytes); }),
             "Makes an asset of the one path arg0 (nothing is read before load()).")
        .def(py::init(
                 [](const std::vector<FilePath>& paths) { return std::make_shared<UnitAsset>(pathBytes(paths)); }),
             "Makes an asset of the list of paths arg0, one texture each (nothing is read before load()).")
        .def("isLoaded", &UnitAsset::isLoaded, "Returns True when every path has been loaded into a texture.")
        .def("load", &UnitAsset::load,
             "Reads every path into the asset's textures (the unit manager's create does it when needed).")
        .def("textureExists", &UnitAsset::textureExists,
             "Returns True when texture number arg0 was loaded from a path that is not empty.")
        .def_property(
            "assetPaths", [](const UnitAsset& a) { return filePaths(a.assetPaths); },
            [](UnitAsset& a, const std::vector<FilePath>& paths) { a.assetPaths = pathBytes(paths); },
            "list of str. The paths, one per texture (a copy; setting it loads nothing).")
        .def_readwrite("unitID", &UnitAsset::unitID,
                       "int. A number the script may tag the asset with (-1 by default); the engine does not "
                       "read it.");
}

// The class inherits UnitAsset's Python methods, so bindUnitAsset must run first. The
// constructor's replay delays are documented in seconds, while the replayDelays field is
// documented in milliseconds.
void bindAnimatedUnitAsset(py::module_& m) {
    py::class_<AnimatedUnitAsset, UnitAsset, std::shared_ptr<AnimatedUnitAsset>>(
        m, "AnimatedUnitAsset",
        "A unit asset of animations, one per path, each of five directions (the engine mirrors three more); "
        "animDurations holds each animation's duration in seconds.")
        .def(py::init([](const std::vector<FilePath>& paths, std::vector<float> durations,
                         const std::vector<float>& replayDelays) {
                 // The durations vector is taken by value and moved in, while replayDelays is
                 // passed by const reference.
                 return std::make_shared<AnimatedUnitAsset>(pathBytes(paths), std::move(durations), replayDelays);
             }),
             "Makes an asset of the animation paths arg0; arg1 lists each animation's duration in seconds ([] "
             "gives 1/25 s per frame), arg2 the pause in seconds between two plays.")
        .def("getNbSteps", &AnimatedUnitAsset::getNbSteps,
             "Returns the number of frames per direction of animation number arg0.")
        .def("getFrameDurationMs", &AnimatedUnitAsset::getFrameDurationMs,
             "Returns how long one frame of animation number arg0 shows, in milliseconds.")
        .def("getReplayDelay", &AnimatedUnitAsset::getReplayDelay,
             "Returns the pause between two plays of animation number arg0, in milliseconds.")
        .def("getAnimDuration", &AnimatedUnitAsset::getAnimDuration,
             "Returns the duration of one play of animation number arg0, in seconds.")
        .def_readwrite("animDurations", &AnimatedUnitAsset::animDurations,
                       "list of float, seconds. The duration of one play of each animation (a copy; assign a "
                       "whole list).")
        .def_readwrite("replayDelays", &AnimatedUnitAsset::replayDelays,
                       "list of int, milliseconds. The pause between two plays of each animation (a copy; "
                       "assign a whole list).");
}

// UnitManager has two Python bases, Component and ManagerBase, and both must be registered before
// this runs.
void bindUnitManager(py::module_& m) {
    py::class_<UnitManager, Component, ManagerBase, std::shared_ptr<UnitManager>>(
        m, "UnitManager",
        "The component that lists the units, moves them each simulation step over its terrain and draws them.",
        collectable<UnitManager>())
        .def(py::init<std::shared_ptr<Window>, std::shared_ptr<Heightmap>>(),
             "Makes a unit manager of the window arg0 on the Heightmap arg1 (use window.create(UnitManager, "
             "terrain)).")
        .def("getVisibleUnits", &UnitManager::getVisibleUnits,
             "Returns the units that type arg1 sees within arg2 world units of the world point arg0 (IndexError "
             "when arg1 has no visible types).")
        .def("getVisibleTypes", &UnitManager::getVisibleTypes,
             "Returns the list of the unit types that type arg0 sees ([] when none are set).")
        .def(
            "setVisibleTypes",
            [](UnitManager& manager, int type, std::vector<int> visibleTypes, float lineOfSight) {
                // The check comes first, so a refused line of sight raises before the type's
                // visible list is changed.
                checkLineOfSight(lineOfSight);
                manager.setVisibleTypes(type, std::move(visibleTypes), lineOfSight);
            },
            "Lets units of type arg0 see the types in the list arg1; arg2 is the line of sight, in world units, "
            "that units get when their type is set to arg0.")
        .def_property("heightmap", &UnitManager::getHeightmapPointer, &UnitManager::setHeightmap,
                      "Heightmap. The terrain the units walk on.")
        .def_property(
            "baseUnitSizeFactor", [](const UnitManager& u) { return u.baseUnitSizeFactor; },
            property::checkedField<UnitManager>(&UnitManager::baseUnitSizeFactor,
                                                checkSizeFactor("baseUnitSizeFactor")),
            "float, world units per sprite pixel. The sizeFactor new units get, 0 or more (1 by default).")
        .def_readwrite("unitsCanWrapAroundWorld", &UnitManager::unitsCanWrapAroundWorld,
                       "bool. True makes a unit leaving the terrain come back on the opposite side.");
}
