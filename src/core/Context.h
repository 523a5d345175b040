#pragma once
// Context: while one lives, SDL's video subsystem and SDL_image are started.
// It also owns the set-up of the process's OpenGL contexts.
//
// Contexts may be nested: SDL starts with the first and is shut down when the
// last one goes (when a window is running then, at the end of that run). The
// thread that made the first one is the engine's: windows, their runs and
// OpenGL objects are refused on any other.

#include <SDL.h>
#include <glm/glm.hpp>

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static glm::ivec4 getDisplayRect(int index = 0);
    // With a window: makes a GL context for it unless one is recorded, checks
    // the version and loads the GL functions. With NULL: forgets the
    // recorded context (it lives on while windows use it, see GLContext.h).
    static void setupGLContext(SDL_Window* window);
    // Records `context` (numbered `generation`) as the process's GL context
    // again and makes it current on `window`: a window draws with the context
    // it made or reused, even after another window's run forgot it.
    static void useGLContext(SDL_Window* window, SDL_GLContext context, unsigned generation);
    // True when a GL_VERSION string is older than the 3.3 the engine needs
    // (byte-wise comparison, as strcmp).
    static bool isVersionTooOld(const char* version);

    // The number of the present start of SDL (1, 2, ... for each first
    // Context), 0 while SDL is not started: a window made in one start has no
    // SDL window left in a later one.
    static unsigned sdlSession();
    // Called by a window when the outermost run has ended: a shut-down asked
    // for while it ran is carried out now.
    static void runsEnded();

private:
    static void shutDown();
};
