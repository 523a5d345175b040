#pragma once
// The process-wide record of the one OpenGL context (null while there is none).
#include <SDL.h>

extern SDL_GLContext glContext;
