// Terrain mesh: normals, the vertex blocks and the index lists (plain
// arrays), and the Heightmap's rebuild, upload and draw.
#include "terrain/HeightmapMesh.h"

#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace terrain {

void checkGridSize(glm::ivec2 nbCells) {
    if (nbCells.x < 0 || nbCells.y < 0)
        throw std::invalid_argument("Invalid heightmap size (" + std::to_string(nbCells.x) + ", " +
                                    std::to_string(nbCells.y) + "): the number of cells cannot be negative");
    // The vertex counts per axis must fit an int, and every mesh index
    // (6 per cell) a 32-bit unsigned integer.
    const uint64_t cells = static_cast<uint64_t>(nbCells.x) * static_cast<uint64_t>(nbCells.y);
    if (nbCells.x == std::numeric_limits<int>::max() || nbCells.y == std::numeric_limits<int>::max() ||
        cells * kVerticesPerCell > std::numeric_limits<uint32_t>::max())
        throw std::invalid_argument("Invalid heightmap size (" + std::to_string(nbCells.x) + ", " +
                                    std::to_string(nbCells.y) + "): too many cells");
}

size_t vertexCount(glm::ivec2 nbCells) {
    return (static_cast<size_t>(nbCells.x) + 1) * (static_cast<size_t>(nbCells.y) + 1);
}

size_t cellCount(glm::ivec2 nbCells) {
    return static_cast<size_t>(nbCells.x) * static_cast<size_t>(nbCells.y);
}

void checkLength(const char* what, size_t given, size_t expected) {
    if (given != expected)
        throw std::invalid_argument(std::string("Wrong size of ") + what + ", expected size " +
                                    std::to_string(expected) + ", got " + std::to_string(given));
}

namespace {
// v * (1 / sqrt(v . v)) in single precision.
inline glm::vec3 unit(float x, float y, float z) {
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
    return glm::vec3(x * inv, y * inv, z * inv);
}

inline glm::vec3 crossProduct(const glm::vec3& p, const glm::vec3& q) {
    return glm::vec3(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x);
}

// Channel byte to float, channel / 255.0f, for all 256 values.
struct ChannelTable {
    float value[256];
    ChannelTable() {
        for (int c = 0; c < 256; ++c)
            value[c] = static_cast<float>(c) / 255.0f;
    }
};
const ChannelTable channelTable;

inline void putColor(float* dst, const Color& c) {
    dst[0] = channelTable.value[c.r];
    dst[1] = channelTable.value[c.g];
    dst[2] = channelTable.value[c.b];
    dst[3] = channelTable.value[c.a];
}

inline void putVec3(float* dst, const glm::vec3& v) {
    dst[0] = v.x;
    dst[1] = v.y;
    dst[2] = v.z;
}
} // namespace

void computeVertexNormals(glm::ivec2 nbVertices, const float* heights, glm::vec3* normals) {
    const int nx = nbVertices.x;
    const int ny = nbVertices.y;
    for (int i = 0; i < nx; ++i) {
        const float* column = heights + static_cast<size_t>(i) * ny;
        const float* left = i > 0 ? column - ny : nullptr;
        const float* right = i + 1 < nx ? column + ny : nullptr;
        glm::vec3* out = normals + static_cast<size_t>(i) * ny;
        for (int j = 0; j < ny; ++j) {
            const float a = column[j];
            const float L = left ? left[j] : a;
            const float R = right ? right[j] : a;
            const float D = j > 0 ? column[j - 1] : a;
            const float U = j + 1 < ny ? column[j + 1] : a;
            const float spanX = (L == a || R == a) ? 1.0f : 2.0f;
            const float spanY = (U == a || D == a) ? 1.0f : 2.0f;
            const glm::vec3 p = unit(spanX, 0.0f, R - L);
            const glm::vec3 q = unit(0.0f, spanY, U - D);
            out[j] = crossProduct(p, q);
        }
    }
}

void computeCellNormals(glm::ivec2 nbVertices, const float* heights, glm::vec3* normals) {
    const int cx = nbVertices.x - 1;
    const int cy = nbVertices.y - 1;
    const int ny = nbVertices.y;
    for (int i = 0; i < cx; ++i) {
        const float* column = heights + static_cast<size_t>(i) * ny;
        const float* next = column + ny;
        glm::vec3* out = normals + static_cast<size_t>(i) * cy;
        for (int j = 0; j < cy; ++j) {
            const float t = column[j + 1] - next[j];
            const float s = next[j + 1] - column[j];
            const float A = 1.0f / std::sqrt(t * t + 2.0f);
            const float C = 1.0f / std::sqrt(s * s + 2.0f);
            const glm::vec3 u(A * -1.0f, A, A * t); // from vertex (i + 1, j) to (i, j + 1)
            const glm::vec3 w(C, C, C * s);         // from vertex (i, j) to (i + 1, j + 1)
            out[j] = crossProduct(w, u);
        }
    }
}

void fillMeshBlocks(glm::ivec2 nbVertices, const float* heights, const Color* colors,
                    const glm::vec3* vertexNormals, const glm::vec3* cellNormals, bool smoothNormals,
                    bool smoothColors, float* positions, float* normals, float* colorFloats) {
    const int cx = nbVertices.x - 1;
    const int cy = nbVertices.y - 1;
    const size_t ny = static_cast<size_t>(nbVertices.y);
    // Offsets of the six corners in the per-vertex arrays.
    size_t cornerOffset[6];
    for (int k = 0; k < 6; ++k)
        cornerOffset[k] = static_cast<size_t>(kCellCorners[k][0]) * ny + static_cast<size_t>(kCellCorners[k][1]);

    // Positions.
    float* dst = positions;
    for (int i = 0; i < cx; ++i) {
        const float x0 = static_cast<float>(i);
        const float x1 = static_cast<float>(i + 1);
        for (int j = 0; j < cy; ++j) {
            const size_t v = static_cast<size_t>(i) * ny + j;
            const float y0 = static_cast<float>(j);
            const float y1 = static_cast<float>(j + 1);
            const float h00 = heights[v];
            const float h10 = heights[v + ny];
            const float h01 = heights[v + 1];
            const float h11 = heights[v + ny + 1];
            dst[0] = x0, dst[1] = y0, dst[2] = h00;
            dst[3] = x1, dst[4] = y0, dst[5] = h10;
            dst[6] = x0, dst[7] = y1, dst[8] = h01;
            dst[9] = x0, dst[10] = y1, dst[11] = h01;
            dst[12] = x1, dst[13] = y0, dst[14] = h10;
            dst[15] = x1, dst[16] = y1, dst[17] = h11;
            dst += kPositionFloatsPerCell;
        }
    }

    // Normals.
    dst = normals;
    if (smoothNormals) {
        for (int i = 0; i < cx; ++i) {
            for (int j = 0; j < cy; ++j) {
                const glm::vec3* base = vertexNormals + static_cast<size_t>(i) * ny + j;
                for (int k = 0; k < 6; ++k)
                    putVec3(dst + 3 * k, base[cornerOffset[k]]);
                dst += kNormalFloatsPerCell;
            }
        }
    } else {
        const size_t n = static_cast<size_t>(cx) * static_cast<size_t>(cy);
        for (size_t c = 0; c < n; ++c) {
            const glm::vec3& normal = cellNormals[c];
            for (int k = 0; k < 6; ++k)
                putVec3(dst + 3 * k, normal);
            dst += kNormalFloatsPerCell;
        }
    }

    // Colours.
    dst = colorFloats;
    for (int i = 0; i < cx; ++i) {
        for (int j = 0; j < cy; ++j) {
            const Color* base = colors + static_cast<size_t>(i) * ny + j;
            if (smoothColors) {
                for (int k = 0; k < 6; ++k)
                    putColor(dst + 4 * k, base[cornerOffset[k]]);
            } else {
                putColor(dst, base[0]);
                for (int k = 1; k < 6; ++k)
                    std::memcpy(dst + 4 * k, dst, 4 * sizeof(float));
            }
            dst += kColorFloatsPerCell;
        }
    }
}

void buildVertexIndices(const int* textureIDs, size_t nbCells,
                        std::unordered_map<int, std::vector<uint32_t>>& indices) {
    indices.clear();
    // Neighbouring cells mostly share their id: the list of the previous
    // cell's id is kept at hand instead of hashing every cell.
    std::vector<uint32_t>* list = nullptr;
    int listId = 0;
    for (size_t c = 0; c < nbCells; ++c) {
        const int id = textureIDs[c];
        if (!list || id != listId) {
            list = &indices[id];
            listId = id;
        }
        const uint32_t first = static_cast<uint32_t>(c * kVerticesPerCell);
        const uint32_t cell[6] = {first, first + 1, first + 2, first + 3, first + 4, first + 5};
        list->insert(list->end(), cell, cell + 6);
    }
}

} // namespace terrain

// ---------------------------------------------------------------------------
// Heightmap: rebuild, upload and draw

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
