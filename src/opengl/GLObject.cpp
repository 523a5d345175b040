#include "opengl/GLObject.h"

SDL_GLContext glContext = nullptr;
unsigned glContextGeneration = 0;
unsigned glContextsMade = 0;

void throwWindowClosed() {
    throw std::runtime_error("The window has been closed: a window runs once, and after run() has ended "
                             "it has no SDL window left");
}

void throwIfNoGLContext() {
    if (!glContext)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
}
