#pragma once
// The process-wide record of the one OpenGL context (null while there is none).
#include <SDL.h>

extern SDL_GLContext glContext;

// Counts the GL contexts made so far (0: none yet); objects that must be
// rebuilt for a new context compare it with the value they were built for.
extern unsigned glContextGeneration;
