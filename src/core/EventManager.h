#pragma once
// The event manager: the one component that reads SDL's event queue. Once per
// frame it takes every queued event and processes it: the UI layer (Dear
// ImGui, while a UI context exists) may capture it; otherwise its listeners
// are offered it, newest first, until one handles it; then the click, long
// click and drag detector turns unhandled left-button input into the engine's
// own user events, pushed back into the queue and delivered like any other.
#include "core/Component.h"
#include "core/EventListener.h"
#include "core/Manager.h"

#include <SDL.h>
#include <glm/glm.hpp>

#include <climits>
#include <memory>

// Where the event manager gets ticks, the mouse state and the DPI zoom, and
// how it polls and pushes events. The default is SDL itself; tests put a fake
// clock, mouse and queue in its place.
class EventInput {
public:
    virtual ~EventInput();
    virtual Uint32 getTicks();
    virtual Uint32 getMouseState(int* x, int* y);
    // One event of the current poll cycle (SDL_PollEvent).
    virtual int pollEvent(SDL_Event* event);
    // One event already queued, without gathering new input (SDL_PeepEvents).
    virtual int takeQueuedEvent(SDL_Event* event);
    // How many events are queued.
    virtual int queuedEventCount();
    virtual int pushEvent(SDL_Event* event);
    virtual float getDPIZoom();

    static std::shared_ptr<EventInput> sdl();
};

class EventManager : public Component, public Manager<EventListener> {
public:
    // Both coordinates at INT_MIN + 1: no press is recorded.
    static constexpr int noPressCoordinate = INT_MIN + 1;
    static const glm::ivec2 noPressPosition;

    explicit EventManager(const std::shared_ptr<Window>& window);
    EventManager(const std::shared_ptr<Window>& window, std::shared_ptr<EventInput> input);
    ~EventManager() override;

    // Deletes the manager's elements first, then the manager itself.
    void deleteElement() override;

    // Polls and processes every queued event, then tests for the start of a
    // long click.
    void updateVisuals(int frameMs, Camera* camera) override;
    // Processes one event; true when the UI captured it or a listener
    // handled it.
    virtual bool processEvent(const std::shared_ptr<Window>& window, SDL_Event& event);

    void detectClicksAndDrags(SDL_Event& event, bool handled);
    bool isWithinClickDistance(int x, int y) const;
    // Whether a UI context exists that takes the events of `window`.
    static bool uiTakesEventsOf(const std::shared_ptr<Window>& window);
    // Hands the event to Dear ImGui's SDL2 back end and tells whether the UI
    // wants it. Needs a current ImGui context.
    static bool imguiCapturesEvent(const SDL_Event& event);

    float maxDistanceForClick = 20.0f;
    int longClickTimeout = 500;

    // Detector state, readable for tests and tools.
    bool isLongClicking() const { return longClicking; }
    bool isDragging() const { return dragging; }
    glm::ivec2 getPressPosition() const { return pressPosition; }
    Uint32 getPressTime() const { return pressTime; }
    bool hasPressRecorded() const {
        return !(pressPosition.x == noPressCoordinate && pressPosition.y == noPressCoordinate);
    }

private:
    void pushWithType(const SDL_Event& event, Uint32 type);
    void pushDetected(SDL_Event& event);
    void testLongClickStart();
    void dispatch(SDL_Event& event);

    std::shared_ptr<EventInput> input;
    bool longClicking = false;
    bool dragging = false;
    glm::ivec2 pressPosition = noPressPosition;
    Uint32 pressTime = 0;
};

// Trampoline: a Python subclass's "_processEvent" takes over the processing
// of each event.
class PyEventManager : public EventManager {
public:
    using EventManager::EventManager;
    bool processEvent(const std::shared_ptr<Window>& window, SDL_Event& event) override;
};
