// Heightmap: rebuild, upload and draw of the terrain mesh.
#include "terrain/Heightmap.h"

#include "opengl/Camera.h"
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
    terrain::buildVertexIndices(textureIDs.data(), textureIDs.size(), vertexIndices);
    for (const auto& [id, list] : vertexIndices) {
        IndexBufferObject& buffer = indexBuffers.try_emplace(id).first->second;
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(list.size() * sizeof(uint32_t));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.id);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, list.data());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    indexBuffersDirty = false;
}

void Heightmap::computeVertexNormals() {
    vertexNormals.resize(heights.size());
    terrain::computeVertexNormals(nbVertices, heights.data(), vertexNormals.data());
}

void Heightmap::updateMesh() {
    computeVertexNormals();
    const glm::ivec2 nbCells = getNbCells();
    const size_t n = terrain::cellCount(nbCells);
    cellNormals.resize(n);
    terrain::computeCellNormals(nbVertices, heights.data(), cellNormals.data());

    throwIfNoGLContext();
    const size_t positionFloats = n * terrain::kPositionFloatsPerCell;
    const size_t normalFloats = n * terrain::kNormalFloatsPerCell;
    const size_t totalFloats = n * terrain::kFloatsPerCell;
    const GLsizeiptr positionBytes = static_cast<GLsizeiptr>(positionFloats * sizeof(float));
    const GLsizeiptr normalBytes = static_cast<GLsizeiptr>(normalFloats * sizeof(float));
    const GLsizeiptr totalBytes = static_cast<GLsizeiptr>(totalFloats * sizeof(float));
    auto fill = [&](float* blocks) {
        terrain::fillMeshBlocks(nbVertices, heights.data(), colors.data(), vertexNormals.data(), cellNormals.data(),
                                smoothNormals, smoothColors, blocks, blocks + positionFloats,
                                blocks + positionFloats + normalFloats);
    };

    glBindBuffer(GL_ARRAY_BUFFER, vbo.id);
    // The storage is allocated when the size changes (the first build, a
    // resize); a rebuild of the same grid writes over it. Allocating tens of
    // megabytes anew at every edit would cost more than the whole build.
    if (totalBytes != vboBytes) {
        while (glGetError() != GL_NO_ERROR) {
        }
        vboBytes = -1;
        glBufferData(GL_ARRAY_BUFFER, totalBytes, nullptr, GL_DYNAMIC_DRAW);
        if (glGetError() == GL_OUT_OF_MEMORY) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            throw std::bad_alloc();
        }
        vboBytes = totalBytes;
    }
    // The three blocks are written straight into the buffer; when the driver
    // cannot map it (or loses the mapped data), they are built in memory and
    // uploaded one block after the other.
    bool written = false;
    if (totalBytes > 0 && uploadByMapping) {
        void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, totalBytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (mapped) {
            fill(static_cast<float*>(mapped));
            written = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
        }
    }
    if (!written && totalBytes > 0) {
        std::unique_ptr<float[]> blocks(new float[totalFloats]);
        fill(blocks.get());
        glBufferSubData(GL_ARRAY_BUFFER, 0, positionBytes, blocks.get());
        glBufferSubData(GL_ARRAY_BUFFER, positionBytes, normalBytes, blocks.get() + positionFloats);
        glBufferSubData(GL_ARRAY_BUFFER, positionBytes + normalBytes, totalBytes - positionBytes - normalBytes,
                        blocks.get() + positionFloats + normalFloats);
    }

    glBindVertexArray(vao.id);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(positionBytes));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(positionBytes + normalBytes));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    meshDirty = false;
}

void Heightmap::bindTexture(int index) {
    std::shared_ptr<Texture> texture = getTexture(index);
    if (texture)
        texture->requireUsable();
    glBindTexture(GL_TEXTURE_2D, texture ? texture->id : 0);
}

void Heightmap::render(Camera* camera) {
    if (!camera)
        return;
    glUseProgram(program.id);
    glUniformMatrix4fv(glGetUniformLocation(program.id, "MVP"), 1, GL_FALSE, &camera->viewProjectionMatrix[0][0]);
    glUniform3f(glGetUniformLocation(program.id, "originOffset"), originOffset.x, originOffset.y, originOffset.z);
    glUniform1i(glGetUniformLocation(program.id, "useColor"), 0);
    glUniform1i(glGetUniformLocation(program.id, "noNormal"), noNormalInShader ? 1 : 0);
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindVertexArray(vao.id);
    for (const auto& [id, buffer] : indexBuffers) {
        if (id == -1)
            glUniform1i(glGetUniformLocation(program.id, "useColor"), 1);
        else
            bindTexture(id);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.id);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertexIndices.at(id).size()), GL_UNSIGNED_INT, nullptr);
        if (id == -1)
            glUniform1i(glGetUniformLocation(program.id, "useColor"), 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindVertexArray(0);
    glUseProgram(0);
}
