#pragma once
// The process-wide record of the OpenGL context the engine draws with (null
// while there is none), the contexts the process has made and the windows
// that use each, and the thread all of it belongs to.
#include <SDL.h>

extern SDL_GLContext glContext;

// GL contexts are numbered 1, 2, ... as they are made; this is the number of
// the recorded context (or of the last one recorded, once forgotten). Objects
// that must be rebuilt for another context compare it with the number they
// were built for. A window runs in the context it made or reused, so an older
// context can be recorded again and its number comes back.
extern unsigned glContextGeneration;

// How many GL contexts the process has made (the number of the newest).
extern unsigned glContextsMade;

// Throws the std::runtime_error of operations that need a window once its
// run has ended (the SDL window is gone, and its GL context forgotten).
[[noreturn]] void throwWindowClosed();

// The engine runs on one thread: the one that started it (made the first
// live Context). GL and SDL window calls are made from that thread only.
void setEngineThreadToThisOne();
void forgetEngineThread();
// True on the engine's thread, and while no thread is recorded.
bool onEngineThread();
// Throws std::runtime_error, naming `what` when given, unless onEngineThread().
void requireEngineThread(const char* what = nullptr);

// True while the context of the given generation is the recorded one, on the
// engine's thread. A GL name is released only then: another context may
// hand out the same numbers, so deleting an old name there would delete
// somebody else's object, and a GL call from another thread reaches no
// context at all.
bool glContextIsLive(unsigned generation);

// Makes `context` current on `window` unless it already is; false when SDL
// cannot.
bool makeCurrentIfNeeded(SDL_Window* window, SDL_GLContext context);

// The contexts the process has made and not deleted. Each is used by the
// SDL windows drawing with it; the last one to let go deletes it.
//
// Records a context just made (it becomes glContextsMade's new number) and
// returns its number.
unsigned addGLContext(SDL_GLContext context);
// Whether the context of that number still exists (was not deleted).
bool glContextExists(unsigned generation);
void addGLContextUser(unsigned generation, SDL_Window* window);
// `window` (still open) stops using the context. What is queued is finished
// first when the context is current on it, and always when it was the last
// user: then with the context made current on `window`, and the context is
// deleted; the record is cleared when it was the recorded one.
void removeGLContextUser(unsigned generation, SDL_Window* window);
// Deletes every context left, finishing each first on one of its windows,
// and clears the record.
void deleteAllGLContexts();

// Which context is recorded (and so current), kept so that code which has to
// make another one current (a window going away, a UI set up for another
// window) can put it back. Restoring records the saved context again if it
// still exists and makes it current on the window it was current on or, when
// that window is gone, on another window using it; a context deleted
// meanwhile leaves the record empty.
struct GLContextState {
    unsigned recorded = 0; // 0: none was recorded
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
};
GLContextState saveGLContextState();
void restoreGLContextState(const GLContextState& state);
