#include "opengl/GLObject.h"

SDL_GLContext glContext = nullptr;
unsigned glContextGeneration = 0;
unsigned glContextsMade = 0;

void throwIfNoGLContext() {
    if (!glContext)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
}
