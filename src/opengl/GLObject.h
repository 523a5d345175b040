#pragma once
// GLObject<T>: owns exactly one OpenGL name. The constructor of every wrapper
// refuses to run while the process has no OpenGL context; the name is
// created by the wrapper's own constructor and released by its destructor.
#include "opengl/GLContext.h"

#include <GL/glew.h>

#include <stdexcept>

void throwIfNoGLContext();

template <typename T>
class GLObject {
public:
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;
    virtual ~GLObject() = default;

    GLuint id = 0;

    // Whether the context this name was made in is still the recorded one.
    bool nameIsLive() const { return glContextIsLive(madeInContext); }

protected:
    GLObject() { throwIfNoGLContext(); }

private:
    unsigned madeInContext = glContextGeneration;
};

class VertexArrayObject : public GLObject<VertexArrayObject> {
public:
    VertexArrayObject() { glGenVertexArrays(1, &id); }
    ~VertexArrayObject() override {
        if (nameIsLive())
            glDeleteVertexArrays(1, &id);
    }
};

class VertexBufferObject : public GLObject<VertexBufferObject> {
public:
    VertexBufferObject() { glGenBuffers(1, &id); }
    ~VertexBufferObject() override {
        if (nameIsLive())
            glDeleteBuffers(1, &id);
    }
};

class IndexBufferObject : public GLObject<IndexBufferObject> {
public:
    IndexBufferObject() { glGenBuffers(1, &id); }
    ~IndexBufferObject() override {
        if (nameIsLive())
            glDeleteBuffers(1, &id);
    }
};
