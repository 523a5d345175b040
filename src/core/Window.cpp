#include "core/Window.h"

#include "base/EngineState.h"
#include "base/ScopeGuard.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "opengl/Camera.h"
#include "opengl/GLContext.h"
#include "opengl/RenderState.h"
#include "opengl/ScreenRectangles.h"
#include "opengl/Texture.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

bool holdsInterpreter() {
    return Py_IsInitialized() && PyGILState_Check();
}

// Runs the handlers of the signals Python has caught (Ctrl-C raises
// KeyboardInterrupt there); their exceptions end the run like any other.
void checkPythonSignals() {
    if (holdsInterpreter() && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

// While the swap waits for the display, other Python threads get the
// interpreter. Nothing of the engine is touched meanwhile: the swap reads
// only the SDL window, which no other thread can close (an SDL window let go
// on another thread is closed by this one, and a Context released meanwhile
// shuts SDL down only after the run).
void swapWindow(SDL_Window* window) {
    if (holdsInterpreter()) {
        py::gil_scoped_release release;
        SDL_GL_SwapWindow(window);
    } else {
        SDL_GL_SwapWindow(window);
    }
}

// The window an event is for (0 for events of no window: quit, devices...).
Uint32 windowOfEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return event.drop.windowID;
    default:
        // User events, the engine's clicks and drags among them (copies of
        // mouse button events), carry the window where SDL's user events do.
        return event.type >= SDL_USEREVENT ? event.user.windowID : 0;
    }
}

// Takes the events queued for the window of that id out of SDL's queue; the
// others stay, in their order. A window whose run has ended handles no more
// events, and the next window must not receive them.
void dropQueuedEventsOf(Uint32 windowId) {
    std::vector<SDL_Event> kept;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (windowOfEvent(event) != windowId) {
            kept.push_back(event);
        } else if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file) {
            SDL_free(event.drop.file);
        }
    }
    if (!kept.empty())
        SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// On the engine's thread: closes an SDL window of the present start of SDL
// that is still open, with the UI layer that takes its events and the events
// queued for it. (A window of an earlier start went with that start.)
void closeOnEngineThread(SDL_Window* window, Uint32 id, unsigned session) {
    if (session != engineState.sdlSession || SDL_GetWindowFromID(id) != window)
        return;
    if (engineState.uiWindow == window && engineState.uiRelease)
        engineState.uiRelease();
    leaveGLSurface(window);
    SDL_DestroyWindow(window);
    dropQueuedEventsOf(id);
}

} // namespace

Window::Window(glm::ivec2 windowSize, Uint32 windowFlags)
    : Window(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowSize.x, windowSize.y),
             windowFlags) {}

Window::Window(glm::ivec4 rect, Uint32 windowFlags) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || Context::sdlSession() == 0)
        throw std::runtime_error("Trying to create a window without having initialized Orvo, please create a "
                                 "Context object in the same scope as the window");
    requireEngineThread("Window_()");
    runPendingReleases();
    // A negative width or height asks for the default; 0 has no meaning.
    if (rect.z == 0 || rect.w == 0)
        throw std::invalid_argument("A window's width and height must be 1 pixel or more (a negative one asks "
                                    "for the default size), got (" +
                                    std::to_string(rect.z) + ", " + std::to_string(rect.w) + ")");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (rect.z < 0)
        rect.z = static_cast<int>(getDPIZoom() * 1024);
    if (rect.w < 0)
        rect.w = static_cast<int>(getDPIZoom() * 768);
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Creating window");
    sdlWindow = SDL_CreateWindow("Orvo Engine", rect.x, rect.y, rect.z, rect.w, windowFlags | SDL_WINDOW_OPENGL);
    if (!sdlWindow)
        throw std::runtime_error(std::string("Unable to create SDL Window: ") + SDL_GetError());
    sdlWindowId = SDL_GetWindowID(sdlWindow);
    sdlSession = Context::sdlSession();
    auto undo = ut::onFailure([this] {
        screenQuad.reset();
        camera.reset();
        closeSDLWindow();
    });
    // The process's GL context, made by the first window.
    Context::setupGLContext(sdlWindow);
    SDL_GL_SetSwapInterval(1);
    render::setSceneDefaults(getDPIZoom());
    setCamera(std::make_shared<Camera>());
}

Window::~Window() {
    deleteAllElements();
    if (!sdlWindow)
        return;
    if (onEngineThread()) {
        closeOnEngineThread(sdlWindow, sdlWindowId, sdlSession);
        return;
    }
    // Python's collector may let go of a window on any thread that holds the
    // interpreter: the engine's thread closes its SDL window.
    SDL_Window* window = sdlWindow;
    const Uint32 id = sdlWindowId;
    const unsigned session = sdlSession;
    releaseOnEngineThread([window, id, session] { closeOnEngineThread(window, id, session); });
}

bool Window::isOpen() const {
    return sdlWindow != nullptr && sdlSession == Context::sdlSession();
}

SDL_Window* Window::getSDLWindow() const {
    return isOpen() ? sdlWindow : nullptr;
}

SDL_Window* Window::requireSDLWindow() const {
    requireEngineThread();
    if (!isOpen())
        throwWindowClosed();
    return sdlWindow;
}

float Window::getDPIZoom() {
    float hdpi = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0)
        return 1.0f;
    return hdpi / 96.0f;
}

glm::ivec2 Window::getWindowSize() const {
    glm::ivec2 size;
    SDL_GetWindowSize(requireSDLWindow(), &size.x, &size.y);
    return size;
}

void Window::useOwnSurface() {
    useGLSurface(requireSDLWindow());
}

void Window::setWindowSize(glm::ivec2 size) {
    SDL_Window* window = requireSDLWindow();
    // The camera's frame buffers follow the window: a size they cannot have
    // is refused before the SDL window changes.
    useOwnSurface();
    FrameBufferObject::checkSize(size, "A window's");
    SDL_SetWindowSize(window, size.x, size.y);
    camera->setViewportSize(getWindowSize());
    rebuildScreenQuad();
}

void Window::setCamera(std::shared_ptr<Camera> newCamera) {
    if (!newCamera)
        throw std::invalid_argument("Invalid Camera object");
    const glm::ivec2 size = getWindowSize();
    useOwnSurface();
    newCamera->setViewportSize(size);
    camera = std::move(newCamera);
    rebuildScreenQuad();
}

void Window::rebuildScreenQuad() {
    screenQuad =
        std::make_unique<TexturedRectangle>(camera->sceneFbo->colorTexture, glm::vec4(-1.0f, -1.0f, 2.0f, 2.0f));
}

void Window::close() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Requested close");
    closeRequested = true;
}

void Window::run(int nbSteps) {
    requireEngineThread("Window_.run");
    if (running)
        throw std::runtime_error("Cannot call Window::run while the window is already running. Try using a Timer "
                                 "instead");
    requireSDLWindow();
    Uint32 frameStart = SDL_GetTicks();
    running = true;
    engineState.runningWindows.push_back(sdlWindow);
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Running");
    {
        auto shutdown = ut::onFailure([this] { shutdownAfterRun(); });
        useOwnSurface();
        while (!closeRequested && nbSteps != 0)
            runFrame(frameStart, nbSteps);
    }
    shutdownAfterRun();
}

template <typename Hook>
void Window::forEachComponent(const Hook& hook) {
    for (auto& component : getElements()) {
        useOwnSurface();
        hook(*component);
    }
}

void Window::runFrame(Uint32& frameStart, int& nbSteps) {
    // A Ctrl-C (or another signal Python handles) ends the run within a
    // frame, even when no script code runs in it.
    checkPythonSignals();
    runPendingReleases();
    const int simulationEnd = advanceSimulation(
        frameStart, nbSteps, [] { return SDL_GetTicks(); },
        [this] {
            forEachComponent([this](Component& component) { component.updateSimulation(simulationStepTime); });
            checkPythonSignals();
        });

    useOwnSurface();
    camera->update(frameTime);
    {
        std::shared_ptr<Camera> current = camera;
        forEachComponent([&](Component& component) { component.updateVisuals(frameTime, current.get()); });
    }
    {
        std::shared_ptr<Camera> current = camera;
        auto components = getElements();
        useOwnSurface();
        current->applyViewport();
        current->sceneFbo->bind();
        render::clearColorAndDepth();
        for (auto& component : components) {
            useOwnSurface();
            component->render(current.get());
        }
    }
    useOwnSurface();
    camera->applyViewport();
    render::bindWindowFramebuffer();
    render::clearColorAndDepth();
    screenQuad->draw();
    swapWindow(sdlWindow);
    finishFrame(frameStart, simulationEnd, SDL_GetTicks());
}

void Window::closeSDLWindow() {
    if (!isOpen())
        return;
    closeOnEngineThread(sdlWindow, sdlWindowId, sdlSession);
    sdlWindow = nullptr;
}

void Window::shutdownAfterRun() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Closing window");
    running = false;
    closeRequested = false;
    SDL_Window* ending = sdlWindow;
    try {
        if (isOpen()) {
            useOwnSurface();
            render::bindWindowFramebuffer();
        }
    } catch (...) {
        // The components then let go without drawing anything.
    }
    for (auto* list : {&elements, &pendingElements}) {
        const std::vector<std::shared_ptr<Component>> components = *list;
        for (const auto& component : components) {
            if (!component)
                continue;
            try {
                component->runEnded();
            } catch (...) {
                // A component that cannot let go is left as it was.
            }
        }
    }
    if (camera)
        camera->framesReadable = false;
    closeSDLWindow();
    auto& runningWindows = engineState.runningWindows;
    const auto self = std::find(runningWindows.rbegin(), runningWindows.rend(), ending);
    if (self != runningWindows.rend())
        runningWindows.erase(std::next(self).base());
    if (!runningWindows.empty()) {
        // A run made from a callback of another: that one goes on drawing on
        // its own window.
        try {
            useGLSurface(runningWindows.back());
        } catch (...) {
            // It makes its window current again before its next hook.
        }
    } else {
        Context::runsEnded();
    }
}
