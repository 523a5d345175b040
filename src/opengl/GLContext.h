#pragma once
// The process-wide record of the one OpenGL context (null while there is none).
#include <SDL.h>

extern SDL_GLContext glContext;

// Counts the GL contexts made so far (0: none yet); objects that must be
// rebuilt for a new context compare it with the value they were built for.
extern unsigned glContextGeneration;

// True while the context of the given generation is the recorded one. A GL
// name is released only then: once a window has run, its context is left
// behind and a later window's context hands out the same numbers, so
// deleting an old name there would delete somebody else's object.
inline bool glContextIsLive(unsigned generation) {
    return glContext != nullptr && generation == glContextGeneration;
}
