#include "python/BindUnitSelector.h"

#include "core/Window.h"
#include "python/VectorView.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

#include <pybind11/stl.h>

namespace py = pybind11;

void bindUnitSelector(py::module_& m) {
    py::class_<UnitSelector, Component, std::shared_ptr<UnitSelector>> cls(m, "UnitSelector");
    cls.def(py::init<std::shared_ptr<Window>, std::shared_ptr<UnitManager>>())
        .def("getSelectableUnit", &UnitSelector::getSelectableUnit)
        .def("select", py::overload_cast<const glm::ivec4&, bool>(&UnitSelector::select))
        .def("select",
             [](UnitSelector& self, const glm::ivec4& rect, bool add, py::function filter) {
                 // The filter's result counts by its truth value, None as false.
                 self.select(rect, add, [&filter](const std::shared_ptr<Unit>& unit) {
                     py::object result = filter(unit);
                     return !result.is_none() && static_cast<bool>(py::bool_(result));
                 });
             })
        .def("clearSelection", &UnitSelector::clearSelection)
        .def("isSelectionEmpty", &UnitSelector::isSelectionEmpty)
        .def("addToSelection", &UnitSelector::addToSelection)
        .def("removeFromSelection", &UnitSelector::removeFromSelection)
        .def("deleteOneInSelection", &UnitSelector::deleteOneInSelection)
        .def("goBackToSelection", &UnitSelector::goBackToSelection)
        .def("moveSelection", &UnitSelector::moveSelection)
        .def_property_readonly("selection", &UnitSelector::getSelection);
    defVectorView(cls, "selectionRectangle", &UnitSelector::selectionRectangle);
    defVectorView(cls, "gaugeSize", &UnitSelector::gaugeSize);
    cls.def_readwrite("displaySelectionRectangle", &UnitSelector::displaySelectionRectangle)
        .def_readwrite("displayUnitSelectionHitboxes", &UnitSelector::displayUnitSelectionHitboxes);
}
