#pragma once
// Context: while one lives, SDL's video subsystem and SDL_image are started.
// It also owns the set-up of the process's single OpenGL context.

#include <SDL.h>
#include <glm/glm.hpp>

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static glm::ivec4 getDisplayRect(int index = 0);
    // With a window: makes the process's GL context for it unless one is
    // recorded, checks the version and loads the GL functions. With NULL:
    // forgets the recorded context without deleting it.
    static void setupGLContext(SDL_Window* window);
    // Records `context` (numbered `generation`) as the process's GL context
    // again and makes it current on `window`: a window draws with the context
    // it made or reused, even after another window's run forgot it.
    static void useGLContext(SDL_Window* window, SDL_GLContext context, unsigned generation);
    // True when a GL_VERSION string is older than the 3.3 the engine needs
    // (byte-wise comparison, as strcmp).
    static bool isVersionTooOld(const char* version);
};
