#include "core/EventManager.h"

#include "base/EngineGlobals.h"
#include "base/EngineState.h"
#include "core/Clock.h"
#include "core/Window.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Input source

EventInput::~EventInput() = default;

Uint32 EventInput::getTicks() {
    return SDL_GetTicks();
}

Uint32 EventInput::getMouseState(int* x, int* y) {
    return SDL_GetMouseState(x, y);
}

int EventInput::pollEvent(SDL_Event* event) {
    return SDL_PollEvent(event);
}

int EventInput::takeQueuedEvent(SDL_Event* event) {
    for (;;) {
        const int taken = SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (taken <= 0)
            return 0;
#if SDL_VERSION_ATLEAST(2, 0, 22)
        // A poll cycle's end marker, left behind by a cycle that was cut short.
        if (event->type == SDL_POLLSENTINEL)
            continue;
#endif
        return taken;
    }
}

int EventInput::queuedEventCount() {
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    return count > 0 ? count : 0;
}

int EventInput::pushEvent(SDL_Event* event) {
    return SDL_PushEvent(event);
}

float EventInput::getDPIZoom() {
    return Window::getDPIZoom();
}

std::shared_ptr<EventInput> EventInput::sdl() {
    static const std::shared_ptr<EventInput> instance = std::make_shared<EventInput>();
    return instance;
}

// ---------------------------------------------------------------------------
// Event fields, read and written at their places in SDL's layout

namespace {
int32_t eventX(const SDL_Event& event) {
    return event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
}

int32_t eventY(const SDL_Event& event) {
    return event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
}

// Difference of two ints, wrapping instead of overflowing.
int32_t wrappingDifference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

SDL_Event withType(const SDL_Event& event, Uint32 type) {
    SDL_Event copy;
    std::memcpy(&copy, &event, sizeof(SDL_Event));
    copy.type = type;
    return copy;
}
} // namespace

const glm::ivec2 EventManager::noPressPosition(EventManager::noPressCoordinate, EventManager::noPressCoordinate);

EventManager::EventManager(const std::shared_ptr<Window>& window) : EventManager(window, nullptr) {}

EventManager::EventManager(const std::shared_ptr<Window>& window, std::shared_ptr<EventInput> eventInput)
    : Component(window), input(eventInput ? std::move(eventInput) : EventInput::sdl()) {
    pressTime = input->getTicks();
}

void EventManager::deleteElement() {
    if (!isDeleted())
        deleteAllElements();
    Component::deleteElement();
}

EventManager::~EventManager() = default;

void EventManager::updateVisuals(int, Camera*) {
    SDL_Event event;
    while (input->pollEvent(&event))
        dispatch(event);
    // SDL ends a poll cycle at a marker it queued when the cycle began, so the
    // events pushed meanwhile, by the detector (clicks, drags) or by a
    // script's listener, wait behind it. Deliver them in this same frame,
    // without gathering new input: each pass covers what is queued when it
    // begins, and another one runs while the previous left something queued.
    // The cap keeps a script that pushes an event for every event it
    // receives from holding the frame forever.
    constexpr int maxPasses = 4;
    for (int pass = 0; pass < maxPasses && input->queuedEventCount() > 0; ++pass) {
        for (int left = input->queuedEventCount(); left > 0 && input->takeQueuedEvent(&event); --left)
            dispatch(event);
    }
    testLongClickStart();
}

void EventManager::dispatch(SDL_Event& event) {
    std::shared_ptr<Window> window = getWindow();
    processEvent(window, event);
}

void EventManager::testLongClickStart() {
    if (longClicking)
        return;
    if (!(input->getMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK))
        return;
    if (!(Clock::tickDifference(input->getTicks(), pressTime) > longClickTimeout))
        return;
    if (dragging)
        return;
    SDL_Event event;
    SDL_memset(&event, 0, sizeof(event));
    event.type = EVENT_LONG_CLICK_BEGIN;
    int x = 0;
    int y = 0;
    input->getMouseState(&x, &y);
    event.button.x = x;
    event.button.y = y;
    input->pushEvent(&event);
    longClicking = true;
}

bool EventManager::uiTakesEventsOf(const std::shared_ptr<Window>& window) {
    if (!ImGui::GetCurrentContext())
        return false;
    // A UI layer of the engine takes the events of its own window only; a UI
    // context made outside the engine (no window recorded) takes them all.
    return !engineState.uiWindow || (window && window->getSDLWindow() == engineState.uiWindow);
}

bool EventManager::processEvent(const std::shared_ptr<Window>& window, SDL_Event& event) {
    bool handled = false;
    if (uiTakesEventsOf(window))
        handled = imguiCapturesEvent(event);
    if (!handled) {
        // A copy made for this event: listeners created or deleted while it is
        // processed take effect from the next event on.
        std::vector<std::shared_ptr<EventListener>> listeners = getElements();
        // A listener deleted by another one during this walk is still offered
        // the event: keep the Python side of script listeners alive too.
        std::vector<py::object> pythonSides;
        for (const auto& listener : listeners) {
            if (dynamic_cast<PyEventListener*>(listener.get()))
                pythonSides.push_back(py::cast(listener));
        }
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            EventListener& listener = **it;
            if (!listener.isActive())
                continue;
            if (listener.handleEvent(window, event)) {
                handled = true;
                break;
            }
        }
    }
    detectClicksAndDrags(event, handled);
    return handled;
}

bool EventManager::isWithinClickDistance(int x, int y) const {
    if (!hasPressRecorded())
        return false;
    const float dx = static_cast<float>(pressPosition.x) - static_cast<float>(x);
    const float dy = static_cast<float>(pressPosition.y) - static_cast<float>(y);
    const float d = std::sqrt(dx * dx + dy * dy);
    const float zoom = input->getDPIZoom();
    return zoom * maxDistanceForClick > d;
}

void EventManager::pushWithType(const SDL_Event& event, Uint32 type) {
    SDL_Event copy = withType(event, type);
    pushDetected(copy);
}

void EventManager::pushDetected(SDL_Event& event) {
    input->pushEvent(&event);
}

void EventManager::detectClicksAndDrags(SDL_Event& event, bool handled) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (handled)
            return;
        pressPosition = glm::ivec2(event.button.x, event.button.y);
        pressTime = input->getTicks();
        return;

    case SDL_MOUSEMOTION: {
        if (handled)
            return;
        if (!(input->getMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK))
            return;
        const int x = eventX(event);
        const int y = eventY(event);
        if (longClicking) {
            pushWithType(event, EVENT_LONG_CLICK_MOTION);
        } else if (isWithinClickDistance(x, y)) {
            if (dragging)
                pushWithType(event, EVENT_DRAG_MOTION);
        } else if (dragging) {
            pushWithType(event, EVENT_DRAG_MOTION);
        } else if (hasPressRecorded()) {
            SDL_Event begin = withType(event, EVENT_DRAG_BEGIN);
            begin.motion.xrel = wrappingDifference(x, pressPosition.x);
            begin.motion.yrel = wrappingDifference(y, pressPosition.y);
            pushDetected(begin);
            dragging = true;
        }
        return;
    }

    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT)
            return;
        if (!handled) {
            if (isWithinClickDistance(eventX(event), eventY(event)) &&
                Clock::tickDifference(input->getTicks(), pressTime) < longClickTimeout)
                pushWithType(event, EVENT_CLICK);
            if (longClicking)
                pushWithType(event, EVENT_LONG_CLICK_END);
            else if (dragging)
                pushWithType(event, EVENT_DRAG_END);
        }
        longClicking = false;
        dragging = false;
        pressPosition = noPressPosition;
        return;

    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// UI capture

namespace {
// The back end's event processing needs its own data in the UI context and
// trusts the fields it reads; check both before handing an event over.
bool sdlBackendReady() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.BackendPlatformUserData != nullptr && io.BackendPlatformName != nullptr &&
           std::strcmp(io.BackendPlatformName, "imgui_impl_sdl") == 0;
}

void handToBackend(const SDL_Event& event) {
    if (!sdlBackendReady())
        return;
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        // Events pushed by scripts may carry any number here: read the raw
        // bits, since a number outside SDL_Scancode is no value of the enum.
        std::int32_t scancode = 0;
        static_assert(sizeof(scancode) == sizeof(event.key.keysym.scancode), "SDL_Scancode is 32 bits");
        std::memcpy(&scancode, &event.key.keysym.scancode, sizeof(scancode));
        if (scancode < 0 || scancode >= IM_ARRAYSIZE(ImGui::GetIO().KeysDown))
            return;
    }
    if (event.type == SDL_TEXTINPUT) {
        // The text must end within its 32 bytes.
        SDL_Event copy = event;
        copy.text.text[sizeof(copy.text.text) - 1] = '\0';
        ImGui_ImplSDL2_ProcessEvent(&copy);
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
}
} // namespace

bool EventManager::imguiCapturesEvent(const SDL_Event& event) {
    handToBackend(event);
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
        if (ImGuiWindow* modal = ImGui::GetTopMostPopupModal())
            modal->Active = false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const Uint32 type = event.type;
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return io.WantCaptureKeyboard;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    default:
        break;
    }
    if (type == EVENT_CLICK || type == EVENT_LONG_CLICK_BEGIN || type == EVENT_LONG_CLICK_MOTION ||
        type == EVENT_DRAG_BEGIN || type == EVENT_DRAG_MOTION)
        return io.WantCaptureMouse;
    return false;
}

// ---------------------------------------------------------------------------
// Trampoline and binding

bool PyEventManager::processEvent(const std::shared_ptr<Window>& window, SDL_Event& event) {
    py::gil_scoped_acquire gil;
    py::function hook = py::get_override(static_cast<const EventManager*>(this), "_processEvent");
    if (hook)
        return callEventHook(hook, window, event);
    return EventManager::processEvent(window, event);
}
