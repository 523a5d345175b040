#include "core/Context.h"

#include "base/EngineGlobals.h"
#include "core/Window.h"
#include "opengl/GLContext.h"
#include "opengl/RenderState.h"

#include <SDL_image.h>

#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {
// Contexts alive now.
int liveContexts = 0;
// SDL was started by a Context and not shut down yet. With no Context left,
// its shut-down waits for the end of the runs in progress, or for the
// engine's thread (the last Context went on another one).
bool sdlStarted = false;
unsigned sessions = 0;
} // namespace

Context::Context() {
    if (sdlStarted)
        requireEngineThread("Context()");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Initializing Orvo Engine");
    if (!sdlStarted) {
        if (!SDL_GetHint("SDL_WINDOWS_DPI_AWARENESS"))
            SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
        // SIGINT and SIGTERM stay Python's: SDL would turn them into a quit
        // event that only a script's listener could act on.
        if (!SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS))
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) < 0)
            throw std::runtime_error(std::string("SDL could not initialize! ") + SDL_GetError());
        if (!(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
            const std::string error = SDL_GetError();
            SDL_Quit();
            throw std::runtime_error("SDL_image could not initialize! " + error);
        }
        sdlStarted = true;
        ++sessions;
        setEngineThreadToThisOne();
    }
    ++liveContexts;
}

Context::~Context() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Shutting down Orvo Engine");
    if (--liveContexts > 0)
        return;
    if (Window::runningCount() > 0 || !onEngineThread()) {
        // A window's run is in progress (a callback let go of the last
        // Context), or this is another thread, on which the engine's GL
        // contexts cannot be made current: SDL stays started until the run
        // ends or a Context made later goes.
        return;
    }
    shutDown();
}

void Context::runsEnded() {
    if (sdlStarted && liveContexts == 0 && onEngineThread())
        shutDown();
}

void Context::shutDown() {
    // Windows dropped on other threads let go of the UI layer and of their
    // GL contexts as others do, before the remaining contexts go.
    Window::closeWindowsDroppedElsewhere();
    // The UI layer lets go while its GL context still exists.
    if (uiLayerWindow && uiLayerRelease)
        uiLayerRelease();
    deleteAllGLContexts();
    IMG_Quit();
    SDL_Quit();
    sdlStarted = false;
    forgetEngineThread();
}

unsigned Context::sdlSession() {
    return sdlStarted ? sessions : 0;
}

glm::ivec4 Context::getDisplayRect(int index) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0)
        throw std::runtime_error(std::string("Unable to get the display mode of display ") +
                                 std::to_string(index) + ": " + SDL_GetError());
    return glm::ivec4(0, 0, mode.w, mode.h);
}

bool Context::isVersionTooOld(const char* version) {
    return std::strcmp(version, "3.3") < 0;
}

void Context::setupGLContext(SDL_Window* window) {
    if (!window) {
        glContext = nullptr;
        return;
    }
    if (glContext)
        return;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        const std::string display = render::displayProblem();
        throw std::runtime_error(display.empty() ? std::string(SDL_GetError()) : display);
    }
    glContext = context;
    try {
        const char* version = render::versionString();
        if (!version)
            throw std::runtime_error("OpenGL was not loaded properly, unable to get version");
        if (isVersionTooOld(version))
            throw std::runtime_error(std::string("\nThe requested OpenGL version is unavailable: Requested ") +
                                     "3.3" + " and got " + version + "\n" + "Please check your graphics drivers");
        render::loadFunctions();
    } catch (...) {
        SDL_GL_DeleteContext(context);
        glContext = nullptr;
        throw;
    }
    glContextGeneration = addGLContext(context);
}

void Context::useGLContext(SDL_Window* window, SDL_GLContext context, unsigned generation) {
    requireEngineThread();
    if (!window || !context)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
    if (!makeCurrentIfNeeded(window, context))
        throw std::runtime_error(std::string("Unable to make the window's OpenGL context current: ") +
                                 SDL_GetError());
    glContext = context;
    glContextGeneration = generation;
}
