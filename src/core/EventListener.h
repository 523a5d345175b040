#pragma once
// Event listeners: managed elements of the event manager that are offered the
// window's input events one at a time and say whether they handled each one.
// Scripts subclass "EventListener_" and define "handleEvent_"; events reach
// Python as "SDL_Event" objects, 56-byte buffers holding a copy of the event.
#include "core/Delegate.h"
#include "core/ManagedElement.h"

#include <SDL.h>

#include <memory>

class EventManager;

class EventListener : public ManagedElement {
public:
    explicit EventListener(const std::shared_ptr<EventManager>& eventManager);
    ~EventListener() override;

    // Closes onSetActive, then the base deletion.
    void deleteElement() override;
    void visitHeldObjects(ScriptVisitor& visit) const override { onSetActive.visitHeldObjects(visit); }
    void releaseHeldObjects() override { onSetActive.releaseHeldObjects(); }
    // True when the listener handled the event; the base handles nothing.
    virtual bool handleEvent(const std::shared_ptr<Window>& window, SDL_Event& event);

    bool isActive() const { return active; }
    // Broadcasts onSetActive (no arguments) on every call, changed or not.
    void setActive(bool value);

    Delegate onSetActive;

protected:
    bool active = true;
};

// Trampoline: forwards handleEvent to the Python method "handleEvent_".
class PyEventListener : public EventListener {
public:
    using EventListener::EventListener;
    bool handleEvent(const std::shared_ptr<Window>& window, SDL_Event& event) override;
};

// Calls a Python hook with the window's object (None when it is gone) and a
// copy of the event, and converts its result to bool (None counts as false,
// and an error raised by the result's __bool__ leaves as raised).
bool callEventHook(const py::function& hook, const std::shared_ptr<Window>& window, const SDL_Event& event);
