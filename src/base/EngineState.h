#pragma once
// The engine's process-wide state, in one record.
//
// The engine keeps a few things for the whole process; they are all here,
// and each has one owner that changes it:
//   - SDL's start: SDL video and SDL_image run from the first live Context to
//     the end of the last one (Context.cpp);
//   - the engine's thread: the one that made that first Context; SDL, the
//     windows and OpenGL are used from it only (GLContext.cpp);
//   - the windows whose run is in progress (Window.cpp);
//   - the one OpenGL context every window draws with, the hidden window it is
//     current on while no window needs it, and where it is current now
//     (GLContext.cpp);
//   - the UI layer, Dear ImGui's context, held by one UI manager at a time
//     (UIManager.cpp);
//   - what was let go off the engine's thread, or while it could not be
//     released, and waits for the engine's thread (GLContext.cpp).
//
// Other process-wide values stay apart, each for its own reason: the SDL
// event types and the shader version line are constants fixed when the
// module loads (EngineGlobals.h); the SLP palettes are file data read once
// (SLP.cpp); the UI manager that holds the UI layer is the UI manager's own
// typed pointer, and the markdown settings and emphasis fonts belong to the
// layer and are reset with each new one (UIManager.cpp; the plot style is a
// UI manager's own); UI element numbers only grow (UIElement.cpp); shader
// programs shared by all drawables of a kind are rebuilt for each new GL
// context (SharedProgram.h); SDL's input source is a stateless adapter
// (EventManager.cpp); the module's own hooks into the binding layer are set
// once at import (InitGuard.cpp); a switch and a counter exist for the tests
// (Heightmap::uploadByMapping, the markdown renderer's bytes examined). The
// rest are constant tables and caches, filled once and never changed after,
// that no lifetime depends on: the image decoders, the terrain's colour
// channels, the plot layer's sizes and colours, the UI library's reserved
// window names, the binding layer's classes, setters and function tables,
// and on each thread the markdown renderer's spare buffers.
#include <SDL.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct EngineState {
    // -- Contexts and SDL --------------------------------------------------
    // Contexts alive now.
    int liveContexts = 0;
    // The number of the present start of SDL (1, 2, ... for each first
    // Context), 0 while SDL is not started. A window made in one start has
    // no SDL window left in a later one.
    unsigned sdlSession = 0;
    // How many times SDL was started (the number of the latest start).
    unsigned sdlStarts = 0;
    // The engine's thread; no thread recorded while SDL is not started.
    // Read from any thread.
    std::atomic<std::thread::id> thread{std::thread::id()};

    // -- Windows -----------------------------------------------------------
    // The SDL windows whose run is in progress, innermost last (a callback of
    // one run may run another); SDL's shut-down waits for the last to end.
    std::vector<SDL_Window*> runningWindows;

    // -- The OpenGL context --------------------------------------------------
    // Made with the first window, deleted when SDL shuts down; null while
    // there is none.
    SDL_GLContext glContext = nullptr;
    // A hidden window of the context's own, made with it: the context is
    // current there while no window needs it.
    SDL_Window* glHomeWindow = nullptr;
    // The window the context is current on, the one record of it: the
    // context is always current on the engine's thread while it exists.
    SDL_Window* glSurface = nullptr;
    // The number of the context (1, 2, ... as contexts are made). A GL object
    // keeps the number it was made with: its name means nothing once another
    // context has the record.
    unsigned glSerial = 0;
    // How many contexts the process has made.
    unsigned glContextsMade = 0;

    // -- The UI layer --------------------------------------------------------
    // The SDL window whose events and mouse the UI layer takes (null while
    // there is no layer), and how to make the UI manager that holds it let go
    // of it: when that window's run ends, and when SDL shuts down.
    SDL_Window* uiWindow = nullptr;
    void (*uiRelease)() = nullptr;

    // -- Releases waiting for the engine's thread -----------------------------
    // GL names and SDL windows let go on another thread (Python's collector
    // may run on any thread that holds the interpreter) wait here; the
    // engine's thread carries them out at its next frame, window or Context
    // end. Guarded by releaseMutex.
    std::mutex releaseMutex;
    std::vector<std::function<void()>> releaseQueue;
    std::atomic<bool> releasePending{false};
};

extern EngineState engineState;
