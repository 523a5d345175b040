#include "core/Window.h"

#include "base/EngineGlobals.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "opengl/Camera.h"
#include "opengl/GLContext.h"
#include "opengl/RenderState.h"
#include "opengl/ScreenRectangles.h"
#include "opengl/Texture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The windows whose run is in progress, innermost last.
std::vector<Window*> runningWindows;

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
// only the SDL window, which no other thread can close (window and GL calls
// are refused off the engine's thread, and a Context released meanwhile
// shuts SDL down only after the run).
void swapWindow(SDL_Window* window) {
    if (holdsInterpreter()) {
        py::gil_scoped_release release;
        SDL_GL_SwapWindow(window);
    } else {
        SDL_GL_SwapWindow(window);
    }
}

void releaseUILayerOf(SDL_Window* window) {
    if (window && uiLayerWindow == window && uiLayerRelease)
        uiLayerRelease();
}

// `window` stops using the GL context of that number (the last window using
// a context deletes it), then goes.
void destroySDLWindow(SDL_Window* window, SDL_GLContext context, unsigned generation) {
    if (context)
        removeGLContextUser(generation, window);
    SDL_DestroyWindow(window);
}

// What a window that goes leaves to be closed on the engine's thread: its SDL
// window (SDL and the GL contexts belong to that thread), with the camera and
// screen quad whose GL names are released in its context.
struct ClosingWindow {
    SDL_Window* sdlWindow = nullptr;
    Uint32 id = 0;
    SDL_GLContext glContext = nullptr;
    unsigned glGeneration = 0;
    unsigned sdlSession = 0;
    std::shared_ptr<Camera> camera;
    std::unique_ptr<TexturedRectangle> screenQuad;
};

// Windows that went on another thread, closed by the engine's thread when it
// makes a window, runs a frame or shuts SDL down.
std::mutex droppedWindowsMutex;
std::vector<ClosingWindow> droppedWindows;
std::atomic<bool> windowsDropped{false};

// On the engine's thread: releases the UI layer when it is the window's and
// the camera and screen quad with the window's context current, then closes
// the SDL window. A window of an earlier start of SDL went with it.
void closeOnEngineThread(ClosingWindow& window) {
    const bool open = window.sdlWindow && window.sdlSession == Context::sdlSession() &&
                      SDL_GetWindowFromID(window.id) == window.sdlWindow;
    if (open && window.glContext && glContextExists(window.glGeneration)) {
        try {
            Context::useGLContext(window.sdlWindow, window.glContext, window.glGeneration);
        } catch (...) {
            // What follows then finds no context and releases no GL name.
        }
    }
    if (open)
        releaseUILayerOf(window.sdlWindow);
    window.screenQuad.reset();
    window.camera.reset();
    if (open)
        destroySDLWindow(window.sdlWindow, window.glContext, window.glGeneration);
}

} // namespace

void Window::closeWindowsDroppedElsewhere() {
    if (!windowsDropped.load() || !onEngineThread())
        return;
    std::vector<ClosingWindow> closing;
    {
        std::lock_guard<std::mutex> lock(droppedWindowsMutex);
        closing.swap(droppedWindows);
        windowsDropped = false;
    }
    const GLContextState before = saveGLContextState();
    for (ClosingWindow& window : closing)
        closeOnEngineThread(window);
    restoreGLContextState(before);
}

int Window::runningCount() {
    return static_cast<int>(runningWindows.size());
}

Window::Window(glm::ivec2 windowSize, Uint32 windowFlags)
    : Window(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowSize.x, windowSize.y),
             windowFlags) {}

Window::Window(glm::ivec4 rect, Uint32 windowFlags) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || Context::sdlSession() == 0)
        throw std::runtime_error("Trying to create a window without having initialized Orvo, please create a "
                                 "Context object in the same scope as the window");
    requireEngineThread("Window_()");
    closeWindowsDroppedElsewhere();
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
    const GLContextState before = saveGLContextState();
    sdlWindow = SDL_CreateWindow("Orvo Engine", rect.x, rect.y, rect.z, rect.w, windowFlags | SDL_WINDOW_OPENGL);
    if (!sdlWindow)
        throw std::runtime_error(std::string("Unable to create SDL Window: ") + SDL_GetError());
    sdlWindowId = SDL_GetWindowID(sdlWindow);
    sdlSession = Context::sdlSession();
    try {
        Context::setupGLContext(sdlWindow);
        ownGLContext = glContext;
        ownGLContextGeneration = glContextGeneration;
        addGLContextUser(ownGLContextGeneration, sdlWindow);
        // A context made for an earlier window must draw into this one.
        useOwnGLContext();
        SDL_GL_SetSwapInterval(1);
        render::setSceneDefaults(getDPIZoom());
        setCamera(std::make_shared<Camera>());
    } catch (...) {
        screenQuad.reset();
        camera.reset();
        closeSDLWindow();
        restoreGLContextState(before);
        throw;
    }
}

Window::~Window() {
    // A window dropped without running closes its SDL window here, with its
    // GL context current while its components let go. On another thread the
    // SDL window is left to the engine's thread.
    const bool engineThread = onEngineThread();
    const bool open = engineThread && isOpen();
    GLContextState before;
    if (open) {
        before = saveGLContextState();
        try {
            useOwnGLContext();
        } catch (...) {
            // The components then find no context and release no GL name.
        }
    }
    // The components go with the window unless a script still holds them.
    std::vector<std::shared_ptr<Component>> components;
    for (auto* list : {&elements, &pendingElements})
        for (auto& component : *list)
            if (component)
                components.push_back(component);
    for (auto& component : components) {
        try {
            component->windowGone();
        } catch (...) {
            // A component that cannot be deleted is left as it was.
        }
    }
    components.clear();
    ClosingWindow closing;
    closing.sdlWindow = sdlWindow;
    closing.id = sdlWindowId;
    closing.glContext = ownGLContext;
    closing.glGeneration = ownGLContextGeneration;
    closing.sdlSession = sdlSession;
    closing.camera = std::move(camera);
    closing.screenQuad = std::move(screenQuad);
    if (!engineThread) {
        // Whether the SDL window is still open (of the present start of SDL)
        // is for the engine's thread to tell.
        if (closing.sdlWindow) {
            std::lock_guard<std::mutex> lock(droppedWindowsMutex);
            droppedWindows.push_back(std::move(closing));
            windowsDropped = true;
        }
        return;
    }
    closeOnEngineThread(closing);
    if (open)
        restoreGLContextState(before);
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

void Window::useOwnGLContext() {
    Context::useGLContext(requireSDLWindow(), ownGLContext, ownGLContextGeneration);
}

void Window::setWindowSize(glm::ivec2 size) {
    SDL_Window* window = requireSDLWindow();
    // The camera's frame buffers follow the window: a size they cannot have
    // is refused before the SDL window changes.
    useOwnGLContext();
    FrameBufferObject::checkSize(size, "A window's");
    SDL_SetWindowSize(window, size.x, size.y);
    camera->setViewportSize(getWindowSize());
    rebuildScreenQuad();
}

void Window::setCamera(std::shared_ptr<Camera> newCamera) {
    if (!newCamera)
        throw std::invalid_argument("Invalid Camera object");
    const glm::ivec2 size = getWindowSize();
    useOwnGLContext();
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
    runningWindows.push_back(this);
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Running");
    try {
        // The context this window made or reused, even if another window's
        // run has forgotten it since.
        useOwnGLContext();
        while (!closeRequested && nbSteps != 0)
            runFrame(frameStart, nbSteps);
    } catch (...) {
        shutdownAfterRun();
        throw;
    }
    shutdownAfterRun();
}

template <typename Hook>
void Window::forEachComponent(const Hook& hook) {
    for (auto& component : getElements()) {
        useOwnGLContext();
        hook(*component);
    }
}

void Window::runFrame(Uint32& frameStart, int& nbSteps) {
    // A Ctrl-C (or another signal Python handles) ends the run within a
    // frame, even when no script code runs in it.
    checkPythonSignals();
    closeWindowsDroppedElsewhere();
    // Scripts may make, run or drop other windows from inside the frame:
    // each hook, and drawing, goes on in this window's context and onto this
    // window.
    const int simulationEnd = advanceSimulation(
        frameStart, nbSteps, [] { return SDL_GetTicks(); },
        [this] {
            forEachComponent([this](Component& component) { component.updateSimulation(simulationStepTime); });
            checkPythonSignals();
        });

    // A camera whose frame buffers belong to another context (shared with a
    // window that draws in another one) gets them made again here.
    useOwnGLContext();
    if (!camera->sceneFbo->nameIsLive())
        setCamera(camera);
    camera->update(frameTime);
    {
        std::shared_ptr<Camera> current = camera;
        forEachComponent([&](Component& component) { component.updateVisuals(frameTime, current.get()); });
    }
    {
        std::shared_ptr<Camera> current = camera;
        auto components = getElements();
        useOwnGLContext();
        current->applyViewport();
        current->sceneFbo->bind();
        render::clearColorAndDepth();
        for (auto& component : components) {
            useOwnGLContext();
            component->render(current.get());
        }
    }
    useOwnGLContext();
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
    destroySDLWindow(sdlWindow, ownGLContext, ownGLContextGeneration);
    ownGLContext = nullptr;
    sdlWindow = nullptr;
}

void Window::shutdownAfterRun() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Closing window");
    running = false;
    closeRequested = false;
    // What the components release belongs to this window's context.
    try {
        if (isOpen() && ownGLContext) {
            useOwnGLContext();
            render::bindWindowFramebuffer();
        }
    } catch (...) {
        // The components then find the context gone and release no GL name.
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
    // Also a UI manager the script made without listing it.
    if (isOpen())
        releaseUILayerOf(sdlWindow);
    // The context is forgotten; it is deleted when no window uses it any more.
    Context::setupGLContext(nullptr);
    closeSDLWindow();
    sdlWindow = nullptr;
    runningWindows.erase(std::remove(runningWindows.begin(), runningWindows.end(), this), runningWindows.end());
    if (!runningWindows.empty()) {
        // A run made from a callback of another: that one goes on drawing
        // with its own context.
        try {
            runningWindows.back()->useOwnGLContext();
        } catch (...) {
            // It finds no context at its next GL call and ends its run there.
        }
    } else {
        Context::runsEnded();
    }
}
