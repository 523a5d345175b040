#pragma once
// Python registration of the unit selector.
#include <pybind11/pybind11.h>

void bindUnitSelector(pybind11::module_& m);
