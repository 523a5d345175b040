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

bool callEventHook(const py::function& hook, const std::shared_ptr<Window>& window, const SDL_Event& event) {
    py::object pyWindow = py::cast(window);
    py::object pyEvent = py::cast(event, py::return_value_policy::copy);
    py::object result = hook(pyWindow, pyEvent);
    return result.cast<bool>();
}

bool PyEventListener::handleEvent(const std::shared_ptr<Window>& window, SDL_Event& event) {
    py::gil_scoped_acquire gil;
    py::function hook = py::get_override(static_cast<const EventListener*>(this), "handleEvent_");
    if (hook)
        return callEventHook(hook, window, event);
    return EventListener::handleEvent(window, event);
}
