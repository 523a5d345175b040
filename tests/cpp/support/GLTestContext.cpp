#include "GLTestContext.h"

#include <GL/glew.h>

namespace gltest {

std::shared_ptr<Window> window() {
    static Context* context = new Context(); // kept until the process ends
    static std::shared_ptr<Window> testWindow =
        std::make_shared<Window>(glm::ivec2(320, 240), static_cast<Uint32>(SDL_WINDOW_HIDDEN));
    (void)context;
    return testWindow;
}

Pixel readPixel(int x, int y) {
    Pixel p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

} // namespace gltest
