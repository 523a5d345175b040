#pragma once
// Python classes of the tools built on the terrain: the heightmap camera and
// the heightmap selector.
#include <pybind11/pybind11.h>

void bindHeightmapCamera(pybind11::module_& m);
void bindHeightmapSelector(pybind11::module_& m);
