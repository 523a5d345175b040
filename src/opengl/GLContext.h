#pragma once
// The process-wide record of the one OpenGL context (null while there is none).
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

// True while the context of the given generation is the recorded one. A GL
// name is released only then: once a window has run, its context is left
// behind and a later window's context hands out the same numbers, so
// deleting an old name there would delete somebody else's object.
// Throws the std::runtime_error of operations that need a window once its
// run has ended (the SDL window is gone, and its GL context forgotten).
[[noreturn]] void throwWindowClosed();

inline bool glContextIsLive(unsigned generation) {
    return glContext != nullptr && generation == glContextGeneration;
}
