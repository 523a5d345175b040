#pragma once
// Python registration of units, unit assets and the unit manager.
#include <pybind11/pybind11.h>

#include <memory>

namespace py = pybind11;

void bindUnit(py::module_& m);

void bindUnitAsset(py::module_& m);

void bindAnimatedUnitAsset(py::module_& m);

void bindUnitManager(py::module_& m);
