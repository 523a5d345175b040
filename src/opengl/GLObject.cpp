#include "opengl/GLObject.h"

#include <new>
#include <string>

void throwIfNoGLContext() {
    requireEngineThread();
    if (!engineState.glContext)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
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
        if (glContextIsLive(serial))
            deleteName(kind, id);
    });
}

void clearGLErrors() {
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
    throw std::runtime_error(std::string("OpenGL error ") + std::to_string(error) + name + " in " + call);
}

void VertexArrayObject::bind() const {
    glBindVertexArray(id);
    ORVO_GL_CHECK("glBindVertexArray");
}

void VertexArrayObject::unbind() {
    glBindVertexArray(0);
}

void VertexArrayObject::floatAttribute(GLuint location, GLint components, size_t offset) {
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(offset));
    ORVO_GL_CHECK("glVertexAttribPointer");
    glEnableVertexAttribArray(location);
    ORVO_GL_CHECK("glEnableVertexAttribArray");
}

void BufferObject::bind(GLenum target) const {
    glBindBuffer(target, id);
    ORVO_GL_CHECK("glBindBuffer");
}

void BufferObject::unbind(GLenum target) {
    glBindBuffer(target, 0);
}

void BufferObject::allocate(GLenum target, size_t bytes, const void* data, GLenum usage) {
    // Earlier errors must not be taken for this call's.
    clearGLErrors();
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glBindBuffer(target, 0);
        throw std::bad_alloc();
    }
}

void BufferObject::write(GLenum target, size_t offset, size_t bytes, const void* data) {
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    ORVO_GL_CHECK("glBufferSubData");
}

void* BufferObject::mapForWriting(GLenum target, size_t bytes) {
    void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    ORVO_GL_CHECK("glMapBufferRange");
    return mapped;
}

bool BufferObject::unmap(GLenum target) {
    const bool kept = glUnmapBuffer(target) == GL_TRUE;
    ORVO_GL_CHECK("glUnmapBuffer");
    return kept;
}
