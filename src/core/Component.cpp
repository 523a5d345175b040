/*
 * Default component: it hands its window to the managed-element base as the manager, gets it back
 * by downcasting, and leaves the three loop hooks empty.
 */
#include "core/Component.h"

#include "core/Window.h"

Component::Component(const std::shared_ptr<Window>& window)
    : ManagedElement(std::static_pointer_cast<ManagerBase>(window)) {}

Component::~Component() = default;

std::shared_ptr<Window> Component::getWindow() {
    // The manager of a component is always its window.
    return std::static_pointer_cast<Window>(getManager());
}

void Component::updateSimulation(int) {}
void Component::updateVisuals(int, Camera*) {}
void Component::render(Camera*) {}
