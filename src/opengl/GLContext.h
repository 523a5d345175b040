#pragma once
// The process's one OpenGL context, where it is current, the engine's
// thread, and the releases that wait for that thread. The state itself is in
// the engine's record (base/EngineState.h); this is the code that keeps it.
//
// Life of the context: the first window makes it (Context::setupGLContext),
// with a hidden window of its own; every window draws with it; it is deleted
// when SDL shuts down with the last Context. A GL object made while it lives
// stays usable for as long as it does, from one window to the next. Objects
// made before the last Context went keep names that mean nothing now: they
// are refused (their usability is checked against the context's number), and
// their names are never deleted.
#include "base/EngineState.h"

#include <SDL.h>

#include <functional>

// -- The engine's thread --------------------------------------------------------
// The thread that started the engine (made the first live Context). SDL's
// windows and the GL context are used from that thread only.
void setEngineThreadToThisOne();
void forgetEngineThread();
// True on the engine's thread, and while no thread is recorded.
bool onEngineThread();
// Throws std::runtime_error, naming `what` when given, unless onEngineThread().
void requireEngineThread(const char* what = nullptr);

// -- The context ------------------------------------------------------------------
// Records a context just made on its hidden window (current there); it gets
// the next number.
void recordGLContext(SDL_GLContext context, SDL_Window* homeWindow);
// Makes the context current on `window` unless the record says it already
// is. Throws std::runtime_error when there is no context or SDL cannot.
void useGLSurface(SDL_Window* window);
// Called before `window` is destroyed: what is queued for it is finished, and
// the context moves to its hidden window if it was current on `window`.
void leaveGLSurface(SDL_Window* window);
// Carries out the waiting releases, then deletes the context and its hidden
// window. Nothing happens without a context.
void deleteGLContext();
// True while the context of number `serial` exists: names made with it are
// usable.
bool glContextIsLive(unsigned serial);
// The number of the context that exists now (that of the last one when none
// exists).
inline unsigned currentGLSerial() {
    return engineState.glSerial;
}

// Throws the std::runtime_error of operations that need a window once its
// run has ended (the SDL window is gone).
[[noreturn]] void throwWindowClosed();

// -- Releases waiting for the engine's thread ---------------------------------------
// Runs `release` at once on the engine's thread, or queues it for that thread
// (see runPendingReleases) when called on another.
void releaseOnEngineThread(std::function<void()> release);
// On the engine's thread, carries out what was queued, in order; elsewhere
// nothing. Cheap when the queue is empty.
void runPendingReleases();
