// Heightmap: rebuild, upload and draw of the terrain mesh.
#include "terrain/Heightmap.h"

#include "opengl/Camera.h"
#include "opengl/RenderState.h"
#include "opengl/Texture.h"
#include "terrain/HeightmapMesh.h"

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
        IndexBufferObject& buffer = indexBuffers.try_emplace(id, BufferUsage::Static).first->second;
        const size_t bytes = list.size() * sizeof(uint32_t);
        buffer.allocate(bytes);
        buffer.write(0, list.data(), bytes);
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

    // The storage is allocated when the size changes (the first build, a
    // resize); a rebuild of the same grid writes over it. Allocating tens of
    // megabytes anew at every edit would cost more than the whole build.
    // Throws std::bad_alloc when the driver is out of memory.
    vbo.allocate(totalBytes);
    // The three blocks are written straight into the buffer; when the driver
    // cannot map it (or loses the mapped data), they are built in memory and
    // written one block after the other.
    bool written = false;
    if (totalBytes > 0 && uploadByMapping) {
        void* mapped = vbo.mapForWriting();
        if (mapped) {
            fill(static_cast<float*>(mapped));
            written = vbo.unmap();
        }
    }
    if (!written && totalBytes > 0) {
        std::unique_ptr<float[]> blocks(new float[totalFloats]);
        fill(blocks.get());
        vbo.write(0, blocks.get(), positionBytes);
        vbo.write(positionBytes, blocks.get() + positionFloats, normalBytes);
        vbo.write(positionBytes + normalBytes, blocks.get() + positionFloats + normalFloats,
                  totalBytes - positionBytes - normalBytes);
    }

    vao.setFloatAttributes(vbo, {{0, 3, 0}, {1, 3, positionBytes}, {2, 4, positionBytes + normalBytes}});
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
        buffer.bind();
        render::drawIndexedTriangles(vertexIndices.at(id).size(), 0);
        if (id == -1)
            program.setUniform("useColor", 0);
        IndexBufferObject::unbind();
    }
    render::bindTexture2D(0);
    if (wireframe)
        render::setWireframe(false);
    VertexArrayObject::unbind();
    Program::unuse();
}
