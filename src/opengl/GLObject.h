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
