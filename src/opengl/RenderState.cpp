/*
 * Wraps the GL state changes and draw calls that drawables share, in the render namespace, and
 * checks some of them through ORVO_GL_CHECK. It also loads the GL entry points through GLEW and,
 * when that fails, explains the failure from SDL's video driver and the environment.
 */
#include "opengl/RenderState.h"

#include "opengl/GLObject.h"

#include <SDL.h>

#include <cstring>
#include <stdexcept>

namespace render {
void setSceneDefaults(float lineWidth) {
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glLineWidth(lineWidth);
    ORVO_GL_CHECK("scene defaults (glDepthFunc, glEnable, glCullFace, glLineWidth)");
}

void clearColorAndDepth() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ORVO_GL_CHECK("glClear");
}

void bindWindowFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void enableAlphaBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void disableBlending() {
    glDisable(GL_BLEND);
}

void setWireframe(bool wireframe) {
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void disablePolygonOffsetFill() {
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void drawIndexedTriangles(size_t count, size_t offset) {
    // With an element buffer bound, the pointer argument is a byte offset into it. Example: count
    // 6 with offset 24 draws indices 6 to 11.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(offset));
    ORVO_GL_CHECK("glDrawElements");
}

void bindTexture2D(GLuint name) {
    glBindTexture(GL_TEXTURE_2D, name);
    ORVO_GL_CHECK("glBindTexture");
}

void bindTexture2DArray(GLuint name) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    ORVO_GL_CHECK("glBindTexture");
}

const char* versionString() {
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

void clearErrors() {
    clearGLErrors();
}

void loadFunctions() {
    // Set before glewInit so that GLEW fetches entry points even when the driver does not list
    // their extension, which a core profile needs.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        const std::string display = displayProblem();
        // When displayProblem has something to say, its text is thrown in place of the generic
        // GLEW message.
        throw std::runtime_error(display.empty() ? std::string("Failed to initialize GLEW") : display);
    }
    // GLEW may leave a harmless GL error behind on core contexts.
    clearErrors();
}

std::string displayProblem() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // Any video driver other than these two means there is a display, so the text is empty.
    if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return {};
    const std::string name = driver ? driver : "none";
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    // An SDL_VIDEODRIVER that is set and not empty is named before DISPLAY is looked at.
    if (requested && *requested)
        return "SDL's video driver is '" + name + "' (SDL_VIDEODRIVER is '" + requested +
               "'), which has no display to show a window on";
    const char* display = SDL_getenv("DISPLAY");
    const std::string why = display && *display
                                ? std::string("DISPLAY is '") + display + "' and no X server answers there"
                                : std::string("DISPLAY is not set");
    return "No X display could be reached: " + why + " (SDL fell back to its '" + name +
           "' video driver, which cannot show a window). Run the game in a desktop session, or under xvfb-run "
           "where there is no screen";
}
} // namespace render
