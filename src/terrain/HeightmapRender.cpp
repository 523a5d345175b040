// Heightmap: rebuild, upload and draw of the terrain mesh.
#include "terrain/Heightmap.h"

#include "opengl/Camera.h"
#include "opengl/RenderState.h"
#include "opengl/Texture.h"
#include "terrain/HeightmapMesh.h"

#include <GL/glew.h>

#include <cstring>
#include <memory>
#include <stdexcept>

bool Heightmap::uploadByMapping = true;

void Heightmap::updateVisuals(int, Camera*) {
    if (indexBuffersDirty)
        updateIndexBuffers();
    if (meshDirty)
        updateMesh();
}

void Heightmap::updateIndexBuffers() {
    // The flag is cleared only once the buffers are built: a rebuild that
    // fails (out of memory) is tried again, never taken as done.
    indexBuffers.clear();
    vertexIndices.clear();
    terrain::buildVertexIndices(grid.textureIDs.data(), grid.textureIDs.size(), vertexIndices);
    for (const auto& [id, list] : vertexIndices) {
        IndexBufferObject& buffer = indexBuffers.try_emplace(id).first->second;
        const size_t bytes = list.size() * sizeof(uint32_t);
        buffer.bind(GL_ELEMENT_ARRAY_BUFFER);
        BufferObject::allocate(GL_ELEMENT_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
        BufferObject::write(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, list.data());
        BufferObject::unbind(GL_ELEMENT_ARRAY_BUFFER);
    }
    indexBuffersDirty = false;
}

void Heightmap::computeVertexNormals() {
    grid.vertexNormals.resize(grid.heights.size());
    terrain::computeVertexNormals(grid.nbVertices, grid.heights.data(), grid.vertexNormals.data());
}

void Heightmap::updateMesh() {
    computeVertexNormals();
    const glm::ivec2 nbCells = getNbCells();
    const size_t n = terrain::cellCount(nbCells);
    grid.cellNormals.resize(n);
    terrain::computeCellNormals(grid.nbVertices, grid.heights.data(), grid.cellNormals.data());

    throwIfNoGLContext();
    const size_t positionFloats = n * terrain::kPositionFloatsPerCell;
    const size_t normalFloats = n * terrain::kNormalFloatsPerCell;
    const size_t totalFloats = n * terrain::kFloatsPerCell;
    const size_t positionBytes = positionFloats * sizeof(float);
    const size_t normalBytes = normalFloats * sizeof(float);
    const size_t totalBytes = totalFloats * sizeof(float);
    auto fill = [&](float* blocks) {
        terrain::fillMeshBlocks(grid.nbVertices, grid.heights.data(), grid.colors.data(),
                                grid.vertexNormals.data(), grid.cellNormals.data(), smoothNormals, smoothColors,
                                blocks, blocks + positionFloats, blocks + positionFloats + normalFloats);
    };

    vbo.bind(GL_ARRAY_BUFFER);
    // The storage is allocated when the size changes (the first build, a
    // resize); a rebuild of the same grid writes over it. Allocating tens of
    // megabytes anew at every edit would cost more than the whole build.
    if (static_cast<GLsizeiptr>(totalBytes) != vboBytes) {
        vboBytes = -1;
        // Throws std::bad_alloc when the driver is out of memory.
        BufferObject::allocate(GL_ARRAY_BUFFER, totalBytes, nullptr, GL_DYNAMIC_DRAW);
        vboBytes = static_cast<GLsizeiptr>(totalBytes);
    }
    // The three blocks are written straight into the buffer; when the driver
    // cannot map it (or loses the mapped data), they are built in memory and
    // uploaded one block after the other.
    bool written = false;
    if (totalBytes > 0 && uploadByMapping) {
        void* mapped = BufferObject::mapForWriting(GL_ARRAY_BUFFER, totalBytes);
        if (mapped) {
            fill(static_cast<float*>(mapped));
            written = BufferObject::unmap(GL_ARRAY_BUFFER);
        }
    }
    if (!written && totalBytes > 0) {
        std::unique_ptr<float[]> blocks(new float[totalFloats]);
        fill(blocks.get());
        BufferObject::write(GL_ARRAY_BUFFER, 0, positionBytes, blocks.get());
        BufferObject::write(GL_ARRAY_BUFFER, positionBytes, normalBytes, blocks.get() + positionFloats);
        BufferObject::write(GL_ARRAY_BUFFER, positionBytes + normalBytes, totalBytes - positionBytes - normalBytes,
                            blocks.get() + positionFloats + normalFloats);
    }

    vao.bind();
    VertexArrayObject::floatAttribute(0, 3, 0);
    VertexArrayObject::floatAttribute(1, 3, positionBytes);
    VertexArrayObject::floatAttribute(2, 4, positionBytes + normalBytes);
    VertexArrayObject::unbind();
    BufferObject::unbind(GL_ARRAY_BUFFER);
    meshDirty = false;
}

void Heightmap::bindTexture(int index) {
    std::shared_ptr<Texture> texture = getTexture(index);
    if (texture)
        texture->requireUsable();
    render::bindTexture2D(texture ? texture->id : 0);
}

void Heightmap::render(Camera* camera) {
    if (!camera)
        return;
    program.use();
    program.setUniform("MVP", camera->viewProjectionMatrix);
    program.setUniform("originOffset", glm::vec3(originOffset));
    program.setUniform("useColor", 0);
    program.setUniform("noNormal", noNormalInShader ? 1 : 0);
    if (wireframe)
        render::setWireframe(true);
    vao.bind();
    for (const auto& [id, buffer] : indexBuffers) {
        if (id == -1)
            program.setUniform("useColor", 1);
        else
            bindTexture(id);
        buffer.bind(GL_ELEMENT_ARRAY_BUFFER);
        render::drawIndexedTriangles(vertexIndices.at(id).size(), 0);
        if (id == -1)
            program.setUniform("useColor", 0);
        BufferObject::unbind(GL_ELEMENT_ARRAY_BUFFER);
    }
    render::bindTexture2D(0);
    if (wireframe)
        render::setWireframe(false);
    VertexArrayObject::unbind();
    Program::unuse();
}
