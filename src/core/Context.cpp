#include "core/Context.h"

#include "base/EngineState.h"
#include "base/ScopeGuard.h"
#include "opengl/GLContext.h"
#include "opengl/RenderState.h"

#include <SDL_image.h>

#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

Context::Context() {
    if (engineState.sdlSession)
        requireEngineThread("Context()");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Initializing Orvo Engine");
    if (!engineState.sdlSession) {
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
        engineState.sdlSession = ++engineState.sdlStarts;
        setEngineThreadToThisOne();
    }
    ++engineState.liveContexts;
}

Context::~Context() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Shutting down Orvo Engine");
    if (--engineState.liveContexts > 0)
        return;
    if (!engineState.runningWindows.empty() || !onEngineThread()) {
        // A window's run is in progress (a callback let go of the last
        // Context), or this is another thread, which cannot use SDL's
        // windows or the GL context: SDL stays started until the run ends or
        // a Context made later goes.
        return;
    }
    shutDown();
}

void Context::runsEnded() {
    if (engineState.sdlSession && engineState.liveContexts == 0 && onEngineThread())
        shutDown();
}

void Context::shutDown() {
    // The UI layer lets go while the GL context still exists; then what waits
    // for this thread is released, the context goes, and SDL.
    runPendingReleases();
    if (engineState.uiWindow && engineState.uiRelease)
        engineState.uiRelease();
    deleteGLContext();
    IMG_Quit();
    SDL_Quit();
    engineState.sdlSession = 0;
    forgetEngineThread();
}

unsigned Context::sdlSession() {
    return engineState.sdlSession;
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
    if (!engineState.glContext) {
        // The context's own hidden window has the attributes every window is
        // made with, so the context can be made current on each of them.
        SDL_Window* home = SDL_CreateWindow("Orvo Engine GL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1,
                                            1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!home)
            throw std::runtime_error(SDL_GetError());
        SDL_GLContext context = SDL_GL_CreateContext(home);
        if (!context) {
            // With no display to reach, SDL runs a video driver that draws
            // nowhere: the error says so.
            const std::string display = render::displayProblem();
            const std::string error = display.empty() ? std::string(SDL_GetError()) : display;
            SDL_DestroyWindow(home);
            throw std::runtime_error(error);
        }
        {
            auto undo = ut::onFailure([&] {
                SDL_GL_MakeCurrent(home, nullptr);
                SDL_GL_DeleteContext(context);
                SDL_DestroyWindow(home);
            });
            const char* version = render::versionString();
            if (!version)
                throw std::runtime_error("OpenGL was not loaded properly, unable to get version");
            if (isVersionTooOld(version))
                throw std::runtime_error(std::string("\nThe requested OpenGL version is unavailable: Requested ") +
                                         "3.3" + " and got " + version + "\n" +
                                         "Please check your graphics drivers");
            render::loadFunctions();
        }
        recordGLContext(context, home);
    }
    useGLSurface(window);
}
