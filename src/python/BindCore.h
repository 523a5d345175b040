#pragma once
// Python registration of the core classes: managed elements, managers, components, the
// test manager, context, window, clocks, delegates, timers and events.
#include "core/Clock.h"

#include <pybind11/pybind11.h>

#include <memory>

namespace py = pybind11;

// "Manager": create, createAt and getElements on any manager.
void bindManager(py::module_& m);

// "Component": the base of the window's components.
void bindComponent(py::module_& m);

void bindManagedElement(py::module_& m);

void bindTestManagedElement(py::module_& m);

void bindTestManager(py::module_& m);

void bindContext(py::module_& m);

void bindWindow(py::module_& m);

// Registers "Clock" and returns the class so that the module body can add its
// static method, whose docstring is getAbsoluteTimeDoc.
py::class_<Clock, std::shared_ptr<Clock>> bindClock(py::module_& m);
extern const char* const getAbsoluteTimeDoc;

void bindChrono(py::module_& m);

void bindDelegate(py::module_& m);

void bindTimer(py::module_& m);

void bindTimerManager(py::module_& m);

void bindEventListener(py::module_& m);

void bindEventManager(py::module_& m);
