/*
 * Holds the GL plumbing the wrappers share: the precondition check each wrapper constructor runs,
 * the deferred deletion of names checked by serial, and the handling of glGetError. releaseGLName
 * goes through releaseOnEngineThread, and the deleting lambda checks the serial again because it
 * may run later than it was queued.
 */
#include "opengl/GLObject.h"

#include <string>

void throwIfNoGLContext() {
    requireEngineThread();
    if (!engineState.glContext)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
    // Every wrapper construction therefore also drains the deletions that other threads have
    // queued.
    runPendingReleases();
}

namespace {
void deleteName(GLName kind, GLuint id) {
    switch (kind) {
    case GLName::Texture:
        glDeleteTextures(1, &id);
        break;
    case GLName::Buffer:
        glDeleteBuffers(1, &id);
        break;
    case GLName::VertexArray:
        glDeleteVertexArrays(1, &id);
        break;
    case GLName::Framebuffer:
        glDeleteFramebuffers(1, &id);
        break;
    case GLName::Program:
        glDeleteProgram(id);
        break;
    case GLName::Shader:
        glDeleteShader(id);
        break;
    }
}
} // namespace

void releaseGLName(GLName kind, GLuint id, unsigned serial) {
    if (id == 0 || !glContextIsLive(serial))
        return;
    releaseOnEngineThread([kind, id, serial] {
        // The serial is checked again when the lambda runs, because the context may have gone
        // between queueing and running.
        if (glContextIsLive(serial))
            deleteName(kind, id);
    });
}

void clearGLErrors() {
    // The loop is bounded at 64 reads, so it ends even if errors keep being reported.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void throwOnGLError(const char* call) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    // Later errors of the same call are dropped with it.
    clearGLErrors();
    const char* name = "";
    switch (error) {
    case GL_INVALID_ENUM:
        name = " (GL_INVALID_ENUM)";
        break;
    case GL_INVALID_VALUE:
        name = " (GL_INVALID_VALUE)";
        break;
    case GL_INVALID_OPERATION:
        name = " (GL_INVALID_OPERATION)";
        break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        name = " (GL_INVALID_FRAMEBUFFER_OPERATION)";
        break;
    case GL_OUT_OF_MEMORY:
        name = " (GL_OUT_OF_MEMORY)";
        break;
    default:
        break;
    }
    // Example: error 1282 after glDrawElements gives "OpenGL error 1282 (GL_INVALID_OPERATION) in
    // glDrawElements". A code not listed above gets only its number.
    throw std::runtime_error(std::string("OpenGL error ") + std::to_string(error) + name + " in " + call);
}
