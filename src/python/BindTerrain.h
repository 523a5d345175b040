#pragma once
// Python registration of the heightmap.
#include <pybind11/pybind11.h>

#include <memory>

namespace py = pybind11;

void bindHeightmap(py::module_& m);
