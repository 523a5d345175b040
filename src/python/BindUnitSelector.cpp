/*
 * Registers UnitSelector with pybind11 as a subclass of Component, held by std::shared_ptr, so
 * Component must be registered first. A selector is built from a Window and a UnitManager. Most
 * methods are bound directly, and two are wrapped in lambdas: one select overload turns a Python
 * callable into a PythonFilter<Unit>, and moveSelection checks its point with
 * property::requirePoint before any unit is sent. Fixed-size vector fields are exposed through
 * defVectorView, and the display flags through def_readwrite.
 */
#include "python/BindUnitSelector.h"

#include "core/Window.h"
#include "python/Collectable.h"
#include "python/PropertySetters.h"
#include "python/PythonFilter.h"
#include "python/VectorView.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

#include <pybind11/stl.h>

namespace py = pybind11;

void bindUnitSelector(py::module_& m) {
    py::class_<UnitSelector, Component, std::shared_ptr<UnitSelector>> cls(
        m, "UnitSelector",
        "The component that picks and selects units on the screen and draws their gauges, texts and the "
        "selection rectangle.",
        collectable<UnitSelector>());
    cls.def(py::init<std::shared_ptr<Window>, std::shared_ptr<UnitManager>>(),
            "Makes a selector of the window arg0 for the units of the UnitManager arg1 (use "
            "window.create(UnitSelector, units)).")
        .def(
            "getSelectableUnit", &UnitSelector::getSelectableUnit,
            "Returns the selectable unit whose sprite is nearest to window pixel arg0 (iVec2) within arg1 pixels, "
            "nearest the camera among equals, or None.")
        .def("select", py::overload_cast<const glm::ivec4&, bool>(&UnitSelector::select),
             "Selects the selectable units whose sprites overlap the window rectangle arg0 (x, y, width, height "
             "in pixels); arg1 True adds them to the selection.")
        .def(
            "select",
            [](UnitSelector& self, const glm::ivec4& rect, bool add, py::function filter) {
                // The Python callable is moved into the PythonFilter that select receives for this
                // call, so the filter owns the only reference the lambda held.
                self.select(rect, add, PythonFilter<Unit>{std::move(filter)});
            },
            "As above, only the units for which arg2(unit) is true.")
        .def("clearSelection", &UnitSelector::clearSelection, "Empties the selection.")
        .def("isSelectionEmpty", &UnitSelector::isSelectionEmpty,
             "Returns True when no live, selectable unit is selected.")
        .def("addToSelection", &UnitSelector::addToSelection, "Adds the Unit arg0 to the selection.")
        .def("removeFromSelection", &UnitSelector::removeFromSelection,
             "Takes the Unit arg0 out of the selection.")
        .def("deleteOneInSelection", &UnitSelector::deleteOneInSelection, "Deletes the first selected unit.")
        .def("goBackToSelection", &UnitSelector::goBackToSelection,
             "Aims the HeightmapCamera arg0 at the mean position of the selected units.")
        .def(
            "moveSelection",
            [](UnitSelector& selector, glm::vec2 point) {
                // The check runs first, so a point that fails it raises before any selected unit
                // is given a new target.
                property::requirePoint("moveSelection", point);
                selector.moveSelection(point);
            },
            "Sends every selected unit to the world point arg0 (Vec2), as setTarget does.")
        .def_property_readonly("selection", &UnitSelector::getSelection,
                               "list of Unit, read-only. A new list of the selected units that live and are "
                               "selectable, in selection order.");
    // defVectorView takes cls instead of returning it, which ends the def chain; the remaining
    // fields start a new one.
    defVectorView(cls, "selectionRectangle", &UnitSelector::selectionRectangle,
                  "iVec4, pixels. The rectangle (x, y, width, height) drawn while displaySelectionRectangle is "
                  "True, y downwards; reading gives a live view.");
    defVectorView(cls, "gaugeSize", &UnitSelector::gaugeSize,
                  "iVec2, pixels at 96 DPI. The width and height of the gauges; reading gives a live view.");
    cls.def_readwrite("displaySelectionRectangle", &UnitSelector::displaySelectionRectangle,
                      "bool. True draws selectionRectangle.")
        .def_readwrite("displayUnitSelectionHitboxes", &UnitSelector::displayUnitSelectionHitboxes,
                       "bool. True outlines the selected units' sprite rectangles.");
}
