#include "core/Window.h"

#include "core/Clock.h"
#include "core/Context.h"
#include "opengl/Camera.h"
#include "opengl/GLContext.h"
#include "opengl/RenderState.h"
#include "opengl/ScreenRectangles.h"
#include "opengl/Texture.h"

#include <stdexcept>
#include <string>

Window::Window(glm::ivec2 windowSize, Uint32 windowFlags)
    : Window(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, windowSize.x, windowSize.y),
             windowFlags) {}

Window::Window(glm::ivec4 rect, Uint32 windowFlags) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        throw std::runtime_error("Trying to create a window without having initialized Orvo, please create a "
                                 "Context object in the same scope as the window");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (rect.z < 0)
        rect.z = static_cast<int>(getDPIZoom() * 1024);
    if (rect.w < 0)
        rect.w = static_cast<int>(getDPIZoom() * 768);
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Creating window");
    sdlWindow = SDL_CreateWindow("Orvo Engine", rect.x, rect.y, rect.z, rect.w, windowFlags | SDL_WINDOW_OPENGL);
    if (!sdlWindow)
        throw std::runtime_error(std::string("Unable to create SDL Window: ") + SDL_GetError());
    try {
        Context::setupGLContext(sdlWindow);
        ownGLContext = glContext;
        ownGLContextGeneration = glContextGeneration;
        // A context made for an earlier window must draw into this one.
        useOwnGLContext();
        SDL_GL_SetSwapInterval(1);
        render::setSceneDefaults(getDPIZoom());
        setCamera(std::make_shared<Camera>());
    } catch (...) {
        SDL_DestroyWindow(sdlWindow);
        sdlWindow = nullptr;
        throw;
    }
}

Window::~Window() {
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
    screenQuad.reset();
    camera.reset();
}

SDL_Window* Window::requireSDLWindow() const {
    if (!sdlWindow)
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
    FrameBufferObject::checkSize(size, "A window's");
    SDL_SetWindowSize(window, size.x, size.y);
    useOwnGLContext();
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
    if (running)
        throw std::runtime_error("Cannot call Window::run while the window is already running. Try using a Timer "
                                 "instead");
    requireSDLWindow();
    Uint32 frameStart = SDL_GetTicks();
    running = true;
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

void Window::runFrame(Uint32& frameStart, int& nbSteps) {
    // Scripts may make or use other windows from inside the frame; drawing
    // goes on in this window's context and onto this window.
    useOwnGLContext();
    const int simulationEnd = advanceSimulation(
        frameStart, nbSteps, [] { return SDL_GetTicks(); },
        [this] {
            for (auto& component : getElements())
                component->updateSimulation(simulationStepTime);
        });

    // A camera whose frame buffers belong to another context (shared with a
    // window that draws in another one) gets them made again here.
    if (!camera->sceneFbo->nameIsLive())
        setCamera(camera);
    camera->update(frameTime);
    {
        std::shared_ptr<Camera> current = camera;
        for (auto& component : getElements())
            component->updateVisuals(frameTime, current.get());
    }
    {
        std::shared_ptr<Camera> current = camera;
        auto components = getElements();
        useOwnGLContext();
        current->applyViewport();
        current->sceneFbo->bind();
        render::clearColorAndDepth();
        for (auto& component : components)
            component->render(current.get());
    }
    useOwnGLContext();
    camera->applyViewport();
    render::bindWindowFramebuffer();
    render::clearColorAndDepth();
    screenQuad->draw();
    SDL_GL_SwapWindow(sdlWindow);
    finishFrame(frameStart, simulationEnd, SDL_GetTicks());
}

void Window::shutdownAfterRun() {
    render::bindWindowFramebuffer();
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Closing window");
    running = false;
    closeRequested = false;
    // What the components release belongs to this window's context.
    try {
        if (sdlWindow && ownGLContext)
            useOwnGLContext();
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
    // The context outlives the window. Let the driver finish what is queued
    // while the window is still there: a software rasterizer torn down later
    // (at SDL_Quit) with a scene still in flight can wait forever.
    if (sdlWindow && SDL_GL_GetCurrentContext() == glContext && glContext)
        render::finish();
    Context::setupGLContext(nullptr);
    if (sdlWindow)
        SDL_DestroyWindow(sdlWindow);
    sdlWindow = nullptr;
}
