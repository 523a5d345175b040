#include "python/BindCore.h"

#include "base/EngineGlobals.h"
#include "core/Clock.h"
#include "core/Component.h"
#include "core/Context.h"
#include "core/Delegate.h"
#include "core/EventListener.h"
#include "core/EventManager.h"
#include "core/ManagedElement.h"
#include "core/Manager.h"
#include "core/TestManager.h"
#include "core/Timer.h"
#include "core/Window.h"
#include "opengl/Camera.h"
#include "python/BindValues.h"
#include "python/Collectable.h"
#include "python/PropertySetters.h"
#include "python/PythonFilter.h"
#include "python/VectorView.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

void bindManager(py::module_& m) {
    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(m, "Manager", collectable<ManagerBase>())
        .def("create", &ManagerBase::createElement)
        .def("createAt", &ManagerBase::createElementAt)
        .def(
            "getElements",
            [](ManagerBase& self, const PythonFilter<ManagedElement>& filter) {
                return self.getElementsForScript(filter ? ManagerBase::ElementFilter(filter)
                                                        : ManagerBase::ElementFilter());
            },
            py::arg("filter") = py::none());
}

void bindComponent(py::module_& m) {
    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(m, "Component", collectable<Component>());
}

namespace {
// A manager's Python object, made when it has none any more (a unit manager
// that only a unit selector holds). The binding layer makes it with the
// pointer it is given, as the manager's own class: a manager that is a
// component is given through Component, its first base as the window's
// list gives it; through ManagerBase, a later base of those managers, the
// new object would hold a pointer into the middle of its manager.
py::object managerObject(const std::shared_ptr<ManagerBase>& manager) {
    if (auto component = std::dynamic_pointer_cast<Component>(manager))
        return py::cast(component);
    return py::cast(manager);
}
} // namespace

void bindManagedElement(py::module_& m) {
    py::class_<ManagedElement, std::shared_ptr<ManagedElement>>(m, "ManagedElement", collectable<ManagedElement>())
        .def("delete", &ManagedElement::deleteElement)
        .def("isDeleted", &ManagedElement::isDeleted)
        .def_property_readonly("window", &ManagedElement::getWindow)
        .def_property_readonly("manager",
                               [](const ManagedElement& element) { return managerObject(element.getManager()); });
}

void bindTestManagedElement(py::module_& m) {
    py::class_<TestManagedElement, ManagedElement, std::shared_ptr<TestManagedElement>>(
        m, "TestManagedElement", collectable<TestManagedElement>())
        .def(py::init<std::shared_ptr<ManagerBase>>());
}

void bindTestManager(py::module_& m) {
    py::class_<TestManager, ManagerBase, std::shared_ptr<TestManager>>(m, "TestManager",
                                                                       collectable<TestManager>())
        .def(py::init<>());
}

void bindContext(py::module_& m) {
    py::class_<Context>(m, "Context")
        .def(py::init<>())
        .def_static("getDisplayRect", &Context::getDisplayRect, py::arg("index") = 0);
}

void bindWindow(py::module_& m) {
    py::class_<Window, ManagerBase, std::shared_ptr<Window>>(m, "Window_", collectable<Window>())
        .def(py::init<glm::ivec2, Uint32>(), py::arg("windowSize"), py::arg("windowFlags") = 0)
        .def(py::init<glm::ivec4, Uint32>(),
             py::arg("windowScreenRect") = glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, -1, -1),
             py::arg("windowFlags") = 0)
        .def("run", &Window::run, py::arg("nbSteps") = -1)
        .def("close", &Window::close)
        .def_property("windowSize", &Window::getWindowSize, &Window::setWindowSize)
        .def_property_readonly("dpiZoom", [](const Window&) { return Window::getDPIZoom(); })
        .def_property("camera", &Window::getCamera, &Window::setCamera)
        .def("getSDLWindow", [](const Window& w) { return reinterpret_cast<uintptr_t>(w.requireSDLWindow()); })
        .def_property_readonly("frameTime", [](const Window& w) { return w.frameTime; })
        .def_property_readonly("absoluteTime", [](const Window&) { return Clock::getAbsoluteTime(); })
        .def_property(
            "simulationStepTime", [](const Window& w) { return w.simulationStepTime; },
            property::checkedField<Window>(&Window::simulationStepTime,
                                           [](int v) {
                                               property::requireAtLeast(
                                                   "simulationStepTime", v, 1,
                                                   "1 or more (milliseconds per simulation step)");
                                           }))
        .def_property_readonly("simulationTime", [](const Window& w) { return w.simulationTime; })
        .def_property(
            "simulationSpeedFactor", [](const Window& w) { return w.simulationSpeedFactor; },
            property::checkedField<Window>(
                &Window::simulationSpeedFactor,
                [](float v) {
                    property::requireAtLeast("simulationSpeedFactor", v, 0.0f,
                                             "0 or more (simulated time per real time: 1 is real time, 0 pauses)");
                }))
        .def_property(
            "minFPSForAcceleratedSim", [](const Window& w) { return w.minFPSForAcceleratedSim; },
            property::checkedField<Window>(&Window::minFPSForAcceleratedSim,
                                           [](float v) {
                                               property::requireNumber(
                                                   "minFPSForAcceleratedSim", v,
                                                   "a number of frames per second (0 or less turns "
                                                   "the frame-rate floor off)");
                                           }))
        .def_readwrite("paused", &Window::paused);
}

py::class_<Clock, std::shared_ptr<Clock>> bindClock(py::module_& m) {
    return py::class_<Clock, std::shared_ptr<Clock>>(m, "Clock");
}

void bindChrono(py::module_& m) {
    py::class_<Chrono, std::shared_ptr<Chrono>>(m, "Chrono")
        .def(py::init<int>())
        .def("reset", &Chrono::reset)
        .def("getRemainingTime", &Chrono::getRemainingTime)
        .def("getTotalTime", &Chrono::getTotalTime)
        .def("getElapsedTime", &Chrono::getElapsedTime)
        .def("getPercentageElapsed", &Chrono::getPercentageElapsed)
        .def("isStillRunning", &Chrono::isStillRunning);
}

void bindDelegate(py::module_& m) {
    py::class_<Delegate, std::shared_ptr<Delegate>>(m, "Delegate", collectable<Delegate>())
        .def(py::init<>())
        .def("bind", &Delegate::bind)
        .def("unbind", &Delegate::unbind)
        .def("unbindAll", &Delegate::unbindAll)
        .def("broadcast", [](Delegate& self, py::args args) { self.broadcast(std::move(args)); });
}

void bindTimer(py::module_& m) {
    py::class_<Timer, std::shared_ptr<Timer>>(m, "Timer", collectable<Timer>())
        .def(py::init<>())
        .def(py::init<py::function, float, bool, bool>())
        .def_property(
            "callback",
            [](const Timer& timer) {
                if (!timer.isActive())
                    throw py::type_error("This timer has no callback: it is inactive");
                return timer.callback;
            },
            [](Timer& timer, py::function callback) { timer.callback = std::move(callback); })
        .def_property_readonly("tickRate", [](const Timer& timer) { return timer.tickRate; })
        .def_readwrite("loop", &Timer::loop)
        .def("cancel", &Timer::cancel)
        .def("isActive", &Timer::isActive);
}

void bindTimerManager(py::module_& m) {
    py::class_<TimerManager, Component, std::shared_ptr<TimerManager>>(m, "TimerManager",
                                                                       collectable<TimerManager>())
        .def(py::init<std::shared_ptr<Window>>())
        .def("addTimer", py::overload_cast<std::shared_ptr<Timer>>(&TimerManager::addTimer))
        .def("addTimer", py::overload_cast<py::function, float, bool>(&TimerManager::addTimer))
        .def("addAbsoluteTimer", &TimerManager::addAbsoluteTimer);
}

void bindEventListener(py::module_& m) {
    py::class_<SDL_Event, std::unique_ptr<SDL_Event>>(m, "SDL_Event", py::buffer_protocol())
        .def_buffer([](SDL_Event& event) {
            return py::buffer_info(&event, 1, py::format_descriptor<uint8_t>::format(), 1,
                                   {static_cast<py::ssize_t>(sizeof(SDL_Event))}, {static_cast<py::ssize_t>(1)},
                                   false);
        });

    py::class_<EventListener, PyEventListener, ManagedElement, std::shared_ptr<EventListener>> listener(
        m, "EventListener_", collectable<EventListener>());
    listener.def(py::init<std::shared_ptr<EventManager>>())
        .def_property("active", &EventListener::isActive, &EventListener::setActive);
    bindDelegateAttribute(listener, "onSetActive", &EventListener::onSetActive);
}

void bindEventManager(py::module_& m) {
    py::class_<EventManager, PyEventManager, Component, ManagerBase, std::shared_ptr<EventManager>>(
        m, "EventManager_", collectable<EventManager>())
        .def(py::init<std::shared_ptr<Window>>())
        .def("_processEvent", [](EventManager& self, const std::shared_ptr<Window>& window,
                                 SDL_Event& event) { return self.processEvent(window, event); })
        .def_readwrite("maxDistanceForClick", &EventManager::maxDistanceForClick)
        .def_readwrite("longClickTimeout", &EventManager::longClickTimeout);

    m.attr("EVENT_CLICK") = py::int_(EVENT_CLICK);
    m.attr("EVENT_LONG_CLICK_BEGIN") = py::int_(EVENT_LONG_CLICK_BEGIN);
    m.attr("EVENT_LONG_CLICK_MOTION") = py::int_(EVENT_LONG_CLICK_MOTION);
    m.attr("EVENT_LONG_CLICK_END") = py::int_(EVENT_LONG_CLICK_END);
    m.attr("EVENT_DRAG_BEGIN") = py::int_(EVENT_DRAG_BEGIN);
    m.attr("EVENT_DRAG_MOTION") = py::int_(EVENT_DRAG_MOTION);
    m.attr("EVENT_DRAG_END") = py::int_(EVENT_DRAG_END);
}
