#include "core/EventListener.h"

#include "core/EventManager.h"
#include "core/Window.h"

static_assert(sizeof(SDL_Event) == 56, "SDL_Event is handed to Python as 56 bytes");

EventListener::EventListener(const std::shared_ptr<EventManager>& eventManager)
    : ManagedElement(eventManager ? std::static_pointer_cast<ManagerBase>(
                                        std::static_pointer_cast<Manager<EventListener>>(eventManager))
                                  : std::shared_ptr<ManagerBase>()) {}

EventListener::~EventListener() = default;

void EventListener::deleteElement() {
    if (!isDeleted())
        onSetActive.close();
    ManagedElement::deleteElement();
}

bool EventListener::handleEvent(const std::shared_ptr<Window>&, SDL_Event&) {
    return false;
}

void EventListener::setActive(bool value) {
    active = value;
    onSetActive.broadcast();
}

namespace {

// True and False as they are, None as false, an object with a numeric truth
// value (a number, a class with __bool__) by that value, whose error leaves
// as it was raised; any other object (a string, a list) gets the binding
// layer's cast error.
bool hookResultToBool(py::handle result) {
    const PyNumberMethods* number = Py_TYPE(result.ptr())->tp_as_number;
    if (!number || !number->nb_bool)
        return result.cast<bool>();
    const int truth = PyObject_IsTrue(result.ptr());
    if (truth < 0)
        throw py::error_already_set();
    return truth != 0;
}

} // namespace

bool callEventHook(const py::function& hook, const std::shared_ptr<Window>& window, const SDL_Event& event) {
    py::object pyWindow = py::cast(window);
    py::object pyEvent = py::cast(event, py::return_value_policy::copy);
    py::object result = hook(pyWindow, pyEvent);
    return hookResultToBool(result);
}

bool PyEventListener::handleEvent(const std::shared_ptr<Window>& window, SDL_Event& event) {
    py::gil_scoped_acquire gil;
    py::function hook = py::get_override(static_cast<const EventListener*>(this), "handleEvent_");
    if (hook)
        return callEventHook(hook, window, event);
    return EventListener::handleEvent(window, event);
}
