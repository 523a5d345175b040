#include "core/Context.h"

#include "opengl/GLContext.h"
#include "opengl/RenderState.h"

#include <SDL_image.h>

#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

Context::Context() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Initializing Orvo Engine");
    if (!SDL_GetHint("SDL_WINDOWS_DPI_AWARENESS"))
        SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        throw std::runtime_error(std::string("SDL could not initialize! ") + SDL_GetError());
    if (!(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
        const std::string error = SDL_GetError();
        SDL_Quit();
        throw std::runtime_error("SDL_image could not initialize! " + error);
    }
}

Context::~Context() {
    SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "Shutting down Orvo Engine");
    if (glContext) {
        if (SDL_GL_GetCurrentContext() == glContext)
            render::finish(); // nothing may still be rasterizing when the context goes
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    IMG_Quit();
    SDL_Quit();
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
    if (!context)
        throw std::runtime_error(SDL_GetError());
    glContext = context;
    glContextGeneration = ++glContextsMade;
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
}

void Context::useGLContext(SDL_Window* window, SDL_GLContext context, unsigned generation) {
    if (!window || !context)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
    if (SDL_GL_MakeCurrent(window, context) != 0)
        throw std::runtime_error(std::string("Unable to make the window's OpenGL context current: ") +
                                 SDL_GetError());
    glContext = context;
    glContextGeneration = generation;
}
