/*
 * Fills and binds GL buffers and vertex arrays. Each buffer records whether it has a store and
 * that store's size in bytes. allocate and upload make a new store only when the size changes and
 * otherwise write in place. Every fill binds the buffer's own target and unbinds it afterwards.
 */
#include "opengl/Buffers.h"

#include <new>

namespace {
GLenum hintOf(BufferUsage usage) {
    // Stream, and any value outside the enumeration, falls out of the switch to the stream hint.
    switch (usage) {
    case BufferUsage::Static:
        return GL_STATIC_DRAW;
    case BufferUsage::Dynamic:
        return GL_DYNAMIC_DRAW;
    case BufferUsage::Stream:
        break;
    }
    return GL_STREAM_DRAW;
}
} // namespace

BufferObject::BufferObject(Kind kind, BufferUsage usage)
    : target(kind == Kind::Index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER), usageHint(hintOf(usage)) {
    glGenBuffers(1, &id);
}

void BufferObject::bindTarget() const {
    glBindBuffer(target, id);
    ORVO_GL_CHECK("glBindBuffer");
}

void BufferObject::unbindTarget() const {
    glBindBuffer(target, 0);
}

void BufferObject::allocate(size_t size) {
    // A store of the same size is kept with its contents, so allocate(256) twice makes one store.
    if (stored && size == bytes)
        return;
    upload(nullptr, size);
}

void BufferObject::upload(const void* data, size_t size) {
    // upload(data, 64) after a 64-byte upload writes in place; after a 128-byte one it makes a new
    // store.
    if (stored && size == bytes) {
        write(0, data, size);
        return;
    }
    // Reset first, so a throw below leaves the buffer marked as having no store.
    stored = false;
    bytes = 0;
    bindTarget();
    // Earlier errors must not be taken for this call's.
    clearGLErrors();
    glBufferData(target, static_cast<GLsizeiptr>(size), data, usageHint);
    const bool outOfMemory = glGetError() == GL_OUT_OF_MEMORY;
    // Unbound before the throw, so even a failed upload leaves the target unbound.
    unbindTarget();
    if (outOfMemory)
        throw std::bad_alloc();
    stored = true;
    bytes = size;
}

void BufferObject::write(size_t offset, const void* data, size_t size) {
    if (size == 0)
        return;
    bindTarget();
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    ORVO_GL_CHECK("glBufferSubData");
    unbindTarget();
}

void* BufferObject::mapForWriting() {
    if (bytes == 0)
        return nullptr;
    bindTarget();
    // The invalidate bit lets the driver drop the old contents rather than keep them for the
    // mapping.
    void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    ORVO_GL_CHECK("glMapBufferRange");
    unbindTarget();
    return mapped;
}

bool BufferObject::unmap() {
    bindTarget();
    const bool kept = glUnmapBuffer(target) == GL_TRUE;
    ORVO_GL_CHECK("glUnmapBuffer");
    unbindTarget();
    return kept;
}

// The element array binding belongs to the bound vertex array, so this clears it there.
void IndexBufferObject::unbind() {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexArrayObject::bind() const {
    glBindVertexArray(id);
    ORVO_GL_CHECK("glBindVertexArray");
}

void VertexArrayObject::unbind() {
    glBindVertexArray(0);
}

void VertexArrayObject::setFloatAttributes(const VertexBufferObject& source,
                                           std::initializer_list<FloatAttribute> attributes) const {
    bind();
    glBindBuffer(GL_ARRAY_BUFFER, source.id);
    ORVO_GL_CHECK("glBindBuffer");
    for (const FloatAttribute& a : attributes) {
        // A stride of 0 reads the components tightly packed, and with an array buffer bound the
        // pointer argument is taken as a byte offset into it.
        glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, 0,
                              reinterpret_cast<const void*>(a.offset));
        ORVO_GL_CHECK("glVertexAttribPointer");
        glEnableVertexAttribArray(a.location);
        ORVO_GL_CHECK("glEnableVertexAttribArray");
    }
    unbind();
    // Each attribute keeps the buffer that was bound at its glVertexAttribPointer call, so
    // unbinding afterwards leaves it reading from source.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
