#pragma once
// A walk over what the binding layer made for the module: every function of
// the module and, in every engine class registered in it (nested classes
// too), its methods, operators, static and class methods and property
// accessors. Passes that adjust the bound functions once every class is
// registered (the construction guard, the names in signatures) share it.
#include <pybind11/pybind11.h>

#include <functional>

// `onFunction` gets each bound function with its first overload record (the
// others follow through `next`); `onClass` each engine class, once.
void forEachBoundFunction(
    pybind11::module_& m,
    const std::function<void(PyCFunctionObject*, pybind11::detail::function_record*)>& onFunction,
    const std::function<void(PyTypeObject*)>& onClass = nullptr);
