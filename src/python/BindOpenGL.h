#pragma once
// Python registration of the camera and textures.
#include <pybind11/pybind11.h>

#include <memory>

namespace py = pybind11;

void bindCamera(py::module_& m);

void bindTexture(py::module_& m);
