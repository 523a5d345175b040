#pragma once
// Python registration of the engine's own UI elements.
#include <pybind11/pybind11.h>

// "Plot".
void bindPlot(pybind11::module_& m);
// "InGameText".
void bindInGameText(pybind11::module_& m);
// "DebugFPS".
void bindDebugFPS(pybind11::module_& m);
