#include "GLTestContext.h"

#include <GL/glew.h>

namespace gltest {

// The tests' context is kept until the process ends (never shut down under
// a live window); a global pointer keeps it reachable for the leak checker.
Context* keptContext = nullptr;

std::shared_ptr<Window> window() {
    if (!keptContext)
        keptContext = new Context();
    static std::shared_ptr<Window> testWindow =
        std::make_shared<Window>(glm::ivec2(320, 240), static_cast<Uint32>(SDL_WINDOW_HIDDEN));
    return testWindow;
}

Pixel readPixel(int x, int y) {
    Pixel p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

} // namespace gltest
