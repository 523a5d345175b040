#pragma once
// Context: while one lives, SDL's video subsystem and SDL_image are started.
// It also makes the process's one OpenGL context, for the first window.
//
// Contexts may be nested: SDL starts with the first and is shut down when the
// last one goes (when a window is running then, at the end of that run). The
// thread that made the first one is the engine's: windows, their runs and
// OpenGL objects are refused on any other. The state all of this keeps is in
// the engine's record (base/EngineState.h).

#include <SDL.h>
#include <glm/glm.hpp>

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static glm::ivec4 getDisplayRect(int index = 0);
    // Makes the process's GL context unless it exists (on a hidden window of
    // its own, so that it outlives every window), checks the version and
    // loads the GL functions; then makes it current on `window`. Throws, with
    // nothing made, when the context cannot be made.
    static void setupGLContext(SDL_Window* window);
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
