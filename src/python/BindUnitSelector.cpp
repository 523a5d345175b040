#include "python/BindUnitSelector.h"

#include "core/Window.h"
#include "python/Collectable.h"
#include "python/PythonFilter.h"
#include "python/VectorView.h"
#include "terrain/HeightmapCamera.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

#include <pybind11/stl.h>

namespace py = pybind11;

void bindUnitSelector(py::module_& m) {
    py::class_<UnitSelector, Component, std::shared_ptr<UnitSelector>> cls(m, "UnitSelector",
                                                                           collectable<UnitSelector>());
    cls.def(py::init<std::shared_ptr<Window>, std::shared_ptr<UnitManager>>())
        .def("getSelectableUnit", &UnitSelector::getSelectableUnit)
        .def("select", py::overload_cast<const glm::ivec4&, bool>(&UnitSelector::select))
        .def("select", [](UnitSelector& self, const glm::ivec4& rect, bool add,
                          py::function filter) { self.select(rect, add, PythonFilter<Unit>{std::move(filter)}); })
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
