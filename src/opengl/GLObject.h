#pragma once
// GLObject: owns exactly one OpenGL name. The constructor of every wrapper
// refuses to run while the process has no OpenGL context; the name is
// created by the wrapper's own constructor and released by its destructor.
#include "opengl/GLContext.h"

#include <GL/glew.h>

#include <stdexcept>

// Throws std::runtime_error off the engine's thread and while there is no GL
// context; carries out the releases waiting for the engine's thread.
void throwIfNoGLContext();

// The kinds of GL names the wrappers own.
enum class GLName { Texture, Buffer, VertexArray, Framebuffer, Program, Shader };
// Deletes a name made with the context of number `serial`: at once on the
// engine's thread, at that thread's next frame, window or Context end when
// let go on another; never once that context is gone (its names went with
// it, and a later context may hand out the same numbers).
void releaseGLName(GLName kind, GLuint id, unsigned serial);

// Drops the errors that earlier GL calls left (reading at most 64 of them),
// so that the next check sees only the errors of its own calls.
void clearGLErrors();

// With ORVO_GL_CHECKS, the wrappers check glGetError after their GL calls and
// throw std::runtime_error naming the call; otherwise the check costs nothing.
void throwOnGLError(const char* call);
#ifdef ORVO_GL_CHECKS
#define ORVO_GL_CHECK(call) throwOnGLError(call)
#else
#define ORVO_GL_CHECK(call) ((void)0)
#endif

// The base of every wrapper: the name and the number of the context it was
// made with. Moving hands the name over (the source keeps 0, which every
// release ignores).
class GLObject {
public:
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;
    GLObject& operator=(GLObject&&) = delete;
    virtual ~GLObject() = default;

    GLuint id = 0;

    // Whether the context this name was made with still exists.
    bool nameIsLive() const { return id != 0 && glContextIsLive(madeInContext); }

protected:
    GLObject() { throwIfNoGLContext(); }
    GLObject(GLObject&& other) noexcept : id(other.id), madeInContext(other.madeInContext) { other.id = 0; }
    void releaseName(GLName kind) const { releaseGLName(kind, id, madeInContext); }

private:
    unsigned madeInContext = currentGLSerial();
};

class VertexArrayObject : public GLObject {
public:
    VertexArrayObject() { glGenVertexArrays(1, &id); }
    VertexArrayObject(VertexArrayObject&&) noexcept = default;
    ~VertexArrayObject() override { releaseName(GLName::VertexArray); }

    void bind() const;
    static void unbind();
    // Float attribute `location` of the bound array: `components` floats per
    // vertex, tightly packed, from byte `offset` of the bound GL_ARRAY_BUFFER;
    // the attribute is enabled.
    static void floatAttribute(GLuint location, GLint components, size_t offset);
};

// One buffer name, for vertex data (GL_ARRAY_BUFFER) or indices
// (GL_ELEMENT_ARRAY_BUFFER) alike: the target is chosen where it is bound.
class BufferObject : public GLObject {
public:
    BufferObject() { glGenBuffers(1, &id); }
    BufferObject(BufferObject&&) noexcept = default;
    ~BufferObject() override { releaseName(GLName::Buffer); }

    // target: GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    void bind(GLenum target) const;
    static void unbind(GLenum target);

    // On the buffer bound to `target`: new storage of `bytes` (data may be
    // null), a write over part of it, a write-only mapping of its first
    // `bytes` (null when the driver cannot map; the old contents are
    // discarded) and its release (false when the mapped data was lost).
    // Throws std::bad_alloc when the driver is out of memory.
    static void allocate(GLenum target, size_t bytes, const void* data, GLenum usage);
    static void write(GLenum target, size_t offset, size_t bytes, const void* data);
    static void* mapForWriting(GLenum target, size_t bytes);
    static bool unmap(GLenum target);
};

using VertexBufferObject = BufferObject;
using IndexBufferObject = BufferObject;
