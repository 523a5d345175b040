#include "opengl/RenderState.h"

#include "opengl/GLObject.h"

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
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        throw std::runtime_error("Failed to initialize GLEW");
    // GLEW may leave a harmless GL error behind on core contexts.
    clearErrors();
}
} // namespace render
