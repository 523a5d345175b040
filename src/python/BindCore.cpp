/*
 * Registers the engine's core classes with a pybind11 module: managers and their elements,
 * components, the SDL context, the window and its timing properties, the clock and countdowns,
 * delegates, timers and event handling. Each bind function adds one class (or a few related ones)
 * with its Python docstrings. Most classes use a shared_ptr holder and collectable<T>(), so Python
 * objects and engine objects share ownership. pybind11 requires a class's bases to be registered
 * before it, so whoever calls these functions must call, for example, bindManagedElement before
 * bindComponent and bindManager before bindWindow. The window's numeric setters pass through
 * property::checkedField with a check that bounds or vets the new value before storing it.
 */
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

// Registered as "Manager" over ManagerBase. Window, EventManager and TestManager list it as a
// base, so it must exist first.
void bindManager(py::module_& m) {
    py::class_<ManagerBase, std::shared_ptr<ManagerBase>>(
        m, "Manager",
        "A list of managed elements, walked in order every frame (the base of Window_, EventManager_, UnitManager "
        "and UIManager_); elements enter and leave it at its next walk.",
        collectable<ManagerBase>())
        .def("create", &ManagerBase::createElement,
             "Makes an element with arg0(self, *args) (arg0 its class), lists it at the end from the next walk on "
             "and returns it.")
        .def(
            "createAt", &ManagerBase::createElementAt,
            "Makes an element with arg0(self, *args) as create does; it enters the list at index arg1 (0 first; a "
            "negative index or one past the end appends).")
        .def(
            "getElements",
            [](ManagerBase& self, const PythonFilter<ManagedElement>& filter) {
                // A filter given from Python is wrapped as an ElementFilter. None gives a
                // default-constructed ElementFilter, so getElementsForScript receives no predicate
                // and returns every listed element.
                return self.getElementsForScript(filter ? ManagerBase::ElementFilter(filter)
                                                        : ManagerBase::ElementFilter());
            },
            py::arg("filter") = py::none(),
            "Returns a new list of the listed elements in order; with a filter, only those for which "
            "filter(element) is true.");
}

// Only the class is registered, with no methods of its own. It exists so that TimerManager,
// EventManager and script classes can derive from it, and it needs ManagedElement registered
// first.
void bindComponent(py::module_& m) {
    py::class_<Component, ManagedElement, std::shared_ptr<Component>>(
        m, "Component",
        "An element of the window, updated every simulation step and every frame and drawn in the window's list "
        "order; made with window.create(cls, ...).",
        collectable<Component>());
}

namespace {
// A manager's Python object, made when it has none any more (a unit manager
// that only a unit selector holds). The binding layer makes it with the
// pointer it is given, as the manager's own class: a manager that is a
// component is given through Component, its first base as the window's
// list gives it; through ManagerBase, a later base of those managers, the
// new object would hold a pointer into the middle of its manager.
py::object managerObject(const std::shared_ptr<ManagerBase>& manager) {
    // dynamic_pointer_cast gives null for a manager that is not a Component, which then falls back
    // to the ManagerBase cast.
    if (auto component = std::dynamic_pointer_cast<Component>(manager))
        return py::cast(component);
    return py::cast(manager);
}
} // namespace

// The base of Component, EventListener and TestManagedElement, so it is registered before any of
// them.
void bindManagedElement(py::module_& m) {
    py::class_<ManagedElement, std::shared_ptr<ManagedElement>>(
        m, "ManagedElement", "The base of everything a manager lists (components, listeners, units, UI elements).",
        collectable<ManagedElement>())
        .def("delete", &ManagedElement::deleteElement,
             "Takes the element out of its manager at the manager's next walk and lets go of its Python object; "
             "a second call does nothing.")
        .def("isDeleted", &ManagedElement::isDeleted, "Returns True once delete() has been called.")
        .def_property_readonly(
            "window", &ManagedElement::getWindow,
            "Window_ or None, read-only. The window the element belongs to, through its manager "
            "(RuntimeError when no component manages it).")
        .def_property_readonly(
            "manager", [](const ManagedElement& element) { return managerObject(element.getManager()); },
            "Manager or None, read-only. The manager that lists the element, None once it is gone.");
}

// The constructor takes the manager directly, as arg0, so a test can make an element that no
// create call has listed.
void bindTestManagedElement(py::module_& m) {
    py::class_<TestManagedElement, ManagedElement, std::shared_ptr<TestManagedElement>>(
        m, "TestManagedElement", "An element that does nothing, for tests of managers.",
        collectable<TestManagedElement>())
        .def(py::init<std::shared_ptr<ManagerBase>>(),
             "Makes an element of the manager arg0 (listed only by arg0.create).");
}

// Derives from ManagerBase only, so bindManager must run before this.
void bindTestManager(py::module_& m) {
    py::class_<TestManager, ManagerBase, std::shared_ptr<TestManager>>(
        m, "TestManager", "A manager of TestManagedElement objects and nothing else, for tests.",
        collectable<TestManager>())
        .def(py::init<>(), "Makes an empty manager.");
}

// Bound with pybind11's default holder and without collectable, unlike the managed classes.
// getDisplayRect is static, so it needs no Context object and defaults to display 0.
void bindContext(py::module_& m) {
    py::class_<Context>(m, "Context",
                        "Keeps SDL and the engine started while it lives; make one before any window (they may "
                        "be nested).")
        .def(py::init<>(), "Starts SDL's video and image loading (RuntimeError with SDL's message on failure).")
        .def_static("getDisplayRect", &Context::getDisplayRect, py::arg("index") = 0,
                    "Returns iVec4(0, 0, width, height) of display number index's desktop mode, in pixels.");
}

// pybind11 tries the two constructors in order. An iVec2 matches the first; an iVec4, or no size
// at all, reaches the second, whose default leaves the position undefined and the sides at -1.
void bindWindow(py::module_& m) {
    py::class_<Window, ManagerBase, std::shared_ptr<Window>>(
        m, "Window_",
        "The SDL window with its main loop; the manager of the components (terrain, units, events, timers, UI) "
        "that it updates and draws.",
        collectable<Window>())
        .def(py::init<glm::ivec2, Uint32>(), py::arg("windowSize"), py::arg("windowFlags") = 0,
             "Opens a window of windowSize pixels (a negative side gives the default size) where the system puts "
             "it; windowFlags are SDL window flags.")
        .def(py::init<glm::ivec4, Uint32>(),
             py::arg("windowScreenRect") = glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, -1, -1),
             py::arg("windowFlags") = 0,
             "Opens a window at windowScreenRect, (x, y, width, height) in screen pixels, with the SDL "
             "windowFlags; "
             "the default lets the system place a window of 1024 x 768 pixels times dpiZoom.")
        .def("run", &Window::run, py::arg("nbSteps") = -1,
             "Runs the main loop until close(), or until nbSteps simulation steps have run (-1 sets no limit); "
             "a window runs once.")
        .def("close", &Window::close, "Ends the main loop after the frame in progress.")
        .def_property("windowSize", &Window::getWindowSize, &Window::setWindowSize,
                      "iVec2, pixels. The window's size; setting it resizes the window and its camera.")
        .def_property_readonly(
            "dpiZoom", [](const Window&) { return Window::getDPIZoom(); },
            "float, read-only. The display's DPI over 96 (1 when unknown), which scales sizes "
            "given at 96 DPI.")
        .def_property("camera", &Window::getCamera, &Window::setCamera,
                      "Camera. The camera the scene is drawn with; setting it sizes the camera to the window "
                      "(None is refused).")
        .def(
            "getSDLWindow", [](const Window& w) { return reinterpret_cast<uintptr_t>(w.requireSDLWindow()); },
            "Returns the address of the SDL_Window as an int (RuntimeError once the window has closed).")
        .def_property_readonly(
            "frameTime", [](const Window& w) { return w.frameTime; },
            "int, milliseconds, read-only. The real time the last frame took.")
        .def_property_readonly(
            "absoluteTime", [](const Window&) { return Clock::getAbsoluteTime(); },
            "int, milliseconds, read-only. The real time since SDL started (as "
            "Clock.getAbsoluteTime()).")
        .def_property(
            "simulationStepTime", [](const Window& w) { return w.simulationStepTime; },
            property::checkedField<Window>(&Window::simulationStepTime,
                                           [](int v) {
                                               // The validator hands requireAtLeast the name, the
                                               // bound 1 and the message tail. checkedField stores
                                               // the value in simulationStepTime only through this
                                               // check.
                                               property::requireAtLeast(
                                                   "simulationStepTime", v, 1,
                                                   "1 or more (milliseconds per simulation step)");
                                           }),
            "int, milliseconds. The simulated time of one simulation step, 1 or more (16 by default).")
        .def_property_readonly(
            "simulationTime", [](const Window& w) { return w.simulationTime; },
            "int, milliseconds, read-only. The simulated time so far, one step's time per "
            "step.")
        .def_property(
            "simulationSpeedFactor", [](const Window& w) { return w.simulationSpeedFactor; },
            property::checkedField<Window>(
                &Window::simulationSpeedFactor,
                [](float v) {
                    // A bound of 0.0f lets 0 through, which pauses the simulation while frames go
                    // on.
                    property::requireAtLeast("simulationSpeedFactor", v, 0.0f,
                                             "0 or more (simulated time per real time: 1 is real time, 0 pauses)");
                }),
            "float. Simulated time per real time, 0 or more (1 by default; 0 pauses).")
        .def_property(
            "minFPSForAcceleratedSim", [](const Window& w) { return w.minFPSForAcceleratedSim; },
            property::checkedField<Window>(&Window::minFPSForAcceleratedSim,
                                           [](float v) {
                                               // No lower bound is passed here, since zero and
                                               // negative values are meaningful and turn the
                                               // frame-rate floor off.
                                               property::requireNumber(
                                                   "minFPSForAcceleratedSim", v,
                                                   "a number of frames per second (0 or less turns "
                                                   "the frame-rate floor off)");
                                           }),
            "float, frames per second. Below this frame rate, steps still owed are dropped (30 by default; 0 or "
            "less runs them all).")
        .def_readwrite("paused", &Window::paused,
                       "bool. While True, no simulation step runs; frames, events and absolute timers go on.");
}

// A docstring defined here for the absolute-time function, kept apart from the bindClock
// registration.
const char* const getAbsoluteTimeDoc =
    "Returns the real time since SDL started, in milliseconds (an int that turns negative after 2**31 ms).";

// Returns the class_ object so that the caller can attach methods to Clock. No constructor is
// bound, so Python cannot make Clock objects.
py::class_<Clock, std::shared_ptr<Clock>> bindClock(py::module_& m) {
    return py::class_<Clock, std::shared_ptr<Clock>>(m, "Clock", "The engine's real-time clock (no objects).");
}

// The constructor's argument starts the countdown at once, and reset takes a new length the same
// way.
void bindChrono(py::module_& m) {
    py::class_<Chrono, std::shared_ptr<Chrono>>(m, "Chrono", "A countdown in real time, started when it is made.")
        .def(py::init<int>(), "Starts a countdown of arg0 milliseconds.")
        .def("reset", &Chrono::reset, "Starts the countdown again, now of arg0 milliseconds.")
        .def("getRemainingTime", &Chrono::getRemainingTime,
             "Returns the milliseconds left, 0 once the time is up.")
        .def("getTotalTime", &Chrono::getTotalTime, "Returns the countdown's length in milliseconds.")
        .def("getElapsedTime", &Chrono::getElapsedTime,
             "Returns the milliseconds since the start, going on past the end.")
        .def("getPercentageElapsed", &Chrono::getPercentageElapsed,
             "Returns the fraction of the length elapsed, at most 1 (a fraction, not percent).")
        .def("isStillRunning", &Chrono::isStillRunning, "Returns True while time is left.");
}

// Bound callables are kept in binding order. unbind removes every equal entry, so a callable bound
// twice is removed by one call.
void bindDelegate(py::module_& m) {
    py::class_<Delegate, std::shared_ptr<Delegate>>(
        m, "Delegate", "A list of callables that are all called at once by broadcast.", collectable<Delegate>())
        .def(py::init<>(), "Makes an empty delegate.")
        .def("bind", &Delegate::bind, "Adds the callable arg0 at the end (again if it is already bound).")
        .def("unbind", &Delegate::unbind, "Removes every entry equal to the callable arg0.")
        .def("unbindAll", &Delegate::unbindAll, "Removes every callable.")
        .def(
            "broadcast", [](Delegate& self, py::args args) { self.broadcast(std::move(args)); },
            "Calls every bound callable with the positional arguments given, in binding order; results are "
            "dropped.");
}

// Two constructors: the empty one makes an inactive timer. The second takes the callback, the
// period in seconds, the loop flag and the real-time flag, in that order.
void bindTimer(py::module_& m) {
    py::class_<Timer, std::shared_ptr<Timer>>(
        m, "Timer",
        "A callable called after a period, once or in a loop, in simulated time or in real time; scheduled by a "
        "TimerManager.",
        collectable<Timer>())
        .def(py::init<>(), "Makes an inactive timer (no callback).")
        .def(py::init<py::function, float, bool, bool>(),
             "Makes a timer calling arg0 after arg1 seconds (again and again when arg2 is True), in real time "
             "when arg3 is True, else in simulated time; schedule it with addTimer.")
        .def_property(
            "callback",
            [](const Timer& timer) {
                // Reading the callback of an inactive timer raises TypeError rather than returning
                // an empty function.
                if (!timer.isActive())
                    throw py::type_error("This timer has no callback: it is inactive");
                return timer.callback;
            },
            [](Timer& timer, py::function callback) { timer.callback = std::move(callback); },
            "callable. What the timer calls, with no arguments (TypeError when read on an inactive timer).")
        .def_property_readonly(
            "tickRate", [](const Timer& timer) { return timer.tickRate; },
            "int, milliseconds, read-only. The period (given in seconds when made).")
        .def_readwrite("loop", &Timer::loop, "bool. True repeats the timer every period; False fires it once.")
        .def("cancel", &Timer::cancel, "Lets go of the callback, so that the timer never fires again.")
        .def("isActive", &Timer::isActive, "Returns True while the timer has a callback.");
}

// overload_cast picks each C++ addTimer overload by its parameter types. Python then chooses
// between them by the arguments given: a Timer object, or a callable with a period and a loop
// flag.
void bindTimerManager(py::module_& m) {
    py::class_<TimerManager, Component, std::shared_ptr<TimerManager>>(
        m, "TimerManager",
        "The component that fires timers, simulated-time ones in each simulation step and real-time ones each "
        "frame.",
        collectable<TimerManager>())
        .def(py::init<std::shared_ptr<Window>>(),
             "Makes a timer manager of the window arg0 (use window.create(TimerManager)).")
        .def("addTimer", py::overload_cast<std::shared_ptr<Timer>>(&TimerManager::addTimer),
             "Schedules the Timer arg0 from now and returns it (None, and nothing scheduled, when it is "
             "inactive).")
        .def("addTimer", py::overload_cast<py::function, float, bool>(&TimerManager::addTimer),
             "Schedules a new simulated-time timer calling arg0 after arg1 seconds (repeated when arg2 is True) "
             "and returns it.")
        .def("addAbsoluteTimer", &TimerManager::addAbsoluteTimer,
             "Schedules a new real-time timer calling arg0 after arg1 seconds (repeated when arg2 is True; 0 "
             "fires every frame) and returns it.");
}

// The event is exposed as a one-dimensional, writable buffer of sizeof(SDL_Event) unsigned bytes
// with stride 1, so struct.unpack_from reads its fields in place.
void bindEventListener(py::module_& m) {
    py::class_<SDL_Event, std::unique_ptr<SDL_Event>>(
        m, "SDL_Event",
        "A copy of one SDL event, 56 bytes read through the buffer protocol (struct.unpack_from(format, event, "
        "offset)); the README lists the fields.",
        py::buffer_protocol())
        .def_buffer([](SDL_Event& event) {
            return py::buffer_info(&event, 1, py::format_descriptor<uint8_t>::format(), 1,
                                   {static_cast<py::ssize_t>(sizeof(SDL_Event))}, {static_cast<py::ssize_t>(1)},
                                   false);
        });

    // PyEventListener is the trampoline class through which a Python subclass's handleEvent_ is
    // called. The class_ object is kept in a variable so that bindDelegateAttribute can add
    // onSetActive to it below.
    py::class_<EventListener, PyEventListener, ManagedElement, std::shared_ptr<EventListener>> listener(
        m, "EventListener_",
        "Base of a script's event listener; a subclass defines handleEvent_(self, window, event) returning True "
        "when it handled the event.",
        collectable<EventListener>());
    listener
        .def(py::init<std::shared_ptr<EventManager>>(),
             "Makes a listener of the event manager arg0 (use events.create(cls, ...)).")
        .def_property("active", &EventListener::isActive, &EventListener::setActive,
                      "bool. An inactive listener is offered no events; setting it broadcasts onSetActive.");
    // onSetActive is added as a read-only Delegate attribute.
    bindDelegateAttribute(listener, "onSetActive", &EventListener::onSetActive,
                          "Delegate, read-only. Broadcast with no arguments whenever active is set.");
}

// EventManager has two bound bases, Component and ManagerBase, so both must be registered before
// it. PyEventManager lets a subclass override _processEvent.
void bindEventManager(py::module_& m) {
    py::class_<EventManager, PyEventManager, Component, ManagerBase, std::shared_ptr<EventManager>>(
        m, "EventManager_",
        "The component that reads SDL's events each frame and offers each to its listeners, newest first, until "
        "one handles it; it also detects clicks and drags.",
        collectable<EventManager>())
        .def(py::init<std::shared_ptr<Window>>(),
             "Makes an event manager of the window arg0 (use window.create(EventManager_)).")
        .def(
            "_processEvent",
            [](EventManager& self, const std::shared_ptr<Window>& window, SDL_Event& event) {
                // Forwards straight to processEvent, whose bool result tells Python whether a
                // listener or the UI took the event.
                return self.processEvent(window, event);
            },
            "Offers the SDL_Event arg1 of window arg0 to the UI and the listeners; returns True when one took it "
            "(a subclass may override it).")
        .def_property(
            "maxDistanceForClick", [](const EventManager& e) { return e.maxDistanceForClick; },
            property::checkedField<EventManager>(&EventManager::maxDistanceForClick,
                                                 [](float v) {
                                                     // 0 is allowed, so only a press that does not move
                                                     // at all counts as a click.
                                                     property::requireAtLeast("maxDistanceForClick", v, 0.0f,
                                                                              "0 or more (pixels at 96 DPI)");
                                                 }),
            "float, pixels at 96 DPI. How far a press may move and still be a click (20 by default).")
        .def_readwrite("longClickTimeout", &EventManager::longClickTimeout,
                       "int, milliseconds. A press held longer is a long click, not a click (500 by default).");

    // The engine's own event codes are exported as module-level ints, so scripts can compare them
    // with the event type read from an SDL_Event's buffer.
    m.attr("EVENT_CLICK") = py::int_(EVENT_CLICK);
    m.attr("EVENT_LONG_CLICK_BEGIN") = py::int_(EVENT_LONG_CLICK_BEGIN);
    m.attr("EVENT_LONG_CLICK_MOTION") = py::int_(EVENT_LONG_CLICK_MOTION);
    m.attr("EVENT_LONG_CLICK_END") = py::int_(EVENT_LONG_CLICK_END);
    m.attr("EVENT_DRAG_BEGIN") = py::int_(EVENT_DRAG_BEGIN);
    m.attr("EVENT_DRAG_MOTION") = py::int_(EVENT_DRAG_MOTION);
    m.attr("EVENT_DRAG_END") = py::int_(EVENT_DRAG_END);
}
