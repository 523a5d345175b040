#pragma once
// Objects made by a class's __new__ alone (`Vec4.__new__(Vec4)`) have no
// engine value behind them: the constructor never ran. The guard makes every
// bound function of the module refuse such an object with TypeError, as self
// or as an argument, before the binding layer would read the missing value.
#include <pybind11/pybind11.h>

// Walks the module's functions and every class registered in it (methods,
// operators, static methods, properties, the buffer protocol) once and routes
// their calls through the check. Call it after every class is registered.
void installInitGuard(pybind11::module_& m);

// True when `object` is an instance of an engine class whose constructor
// never ran (exposed for the engine's own checks of stored Python objects).
bool isUnconstructedInstance(PyObject* object);

// Raises the TypeError for such an object and returns -1.
int raiseUnconstructed(PyObject* object);
