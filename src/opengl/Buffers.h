#pragma once
// Vertex arrays and the buffers they draw from. A buffer's kind is its class
// (vertex data or indices) and its usage is given when it is made; neither
// changes afterwards, so the code that fills and draws a buffer names no GL
// target and no usage hint. Every call that fills a buffer binds it to its
// kind's target for itself and leaves that target unbound.
#include "opengl/GLObject.h"

#include <cstddef>
#include <initializer_list>

// How often a buffer's contents are written, the hint by which the driver
// places its data store.
enum class BufferUsage {
    Static,  // written once (or seldom), drawn from many times
    Dynamic, // written again now and then, drawn from many times in between
    Stream,  // written again for about every draw
};

// What vertex data buffers and index buffers share: one buffer name and its
// data store.
class BufferObject : public GLObject {
public:
    BufferObject(BufferObject&&) noexcept = default;
    ~BufferObject() override { releaseName(GLName::Buffer); }

    // The size in bytes of the data store (0 before the first allocation or
    // upload).
    size_t size() const { return bytes; }

    // A store of `bytes` bytes: made anew, its contents undefined, unless
    // the buffer has one of that size already (kept as it is then).
    // Throws std::bad_alloc when the driver is out of memory; the buffer
    // then has no store.
    void allocate(size_t bytes);
    // The store holds the `bytes` bytes at `data` afterwards: written over
    // in place when it has that size already, made anew otherwise.
    // std::bad_alloc as for allocate.
    void upload(const void* data, size_t bytes);
    // Writes `bytes` bytes from `data` at byte `offset` of the store, which
    // holds them.
    void write(size_t offset, const void* data, size_t bytes);
    // A write-only mapping of the whole store, whose old contents are
    // discarded: null when the store is empty or the driver cannot map.
    // A mapping ends with unmap, false when the driver lost the mapped data
    // (the store must then be written again).
    void* mapForWriting();
    bool unmap();

protected:
    enum class Kind { Vertex, Index };
    BufferObject(Kind kind, BufferUsage usage);
    void bindTarget() const;
    void unbindTarget() const;

private:
    GLenum target;
    GLenum usageHint;
    bool stored = false;
    size_t bytes = 0;
};

// Vertex attributes for a vertex array to read.
class VertexBufferObject : public BufferObject {
public:
    explicit VertexBufferObject(BufferUsage usage) : BufferObject(Kind::Vertex, usage) {}
    VertexBufferObject(VertexBufferObject&&) noexcept = default;
};

// 32-bit indices for indexed draws. The index target belongs to the vertex
// array bound at the time: fill an index buffer while none is bound.
class IndexBufferObject : public BufferObject {
public:
    explicit IndexBufferObject(BufferUsage usage) : BufferObject(Kind::Index, usage) {}
    IndexBufferObject(IndexBufferObject&&) noexcept = default;

    // The index source of the draws that follow, in the vertex array bound
    // now (render::drawIndexedTriangles); unbind takes it away again.
    void bind() const { bindTarget(); }
    static void unbind();
};

class VertexArrayObject : public GLObject {
public:
    VertexArrayObject() { glGenVertexArrays(1, &id); }
    VertexArrayObject(VertexArrayObject&&) noexcept = default;
    ~VertexArrayObject() override { releaseName(GLName::VertexArray); }

    void bind() const;
    static void unbind();

    // One float attribute: `components` floats per vertex, tightly packed,
    // from byte `offset` of the source buffer.
    struct FloatAttribute {
        unsigned location;
        int components;
        size_t offset;
    };
    // Points the given attributes of this array at `source` and enables
    // them; leaves no vertex array and no vertex buffer bound.
    void setFloatAttributes(const VertexBufferObject& source,
                            std::initializer_list<FloatAttribute> attributes) const;
};
