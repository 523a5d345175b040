// Terrain grid and mesh: resizing, normals, the vertex blocks and the index
// lists (plain arrays, no GL and no Python).
#include "terrain/HeightmapMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace terrain {

void checkGridSize(glm::ivec2 nbCells) {
    // Negative sizes are refused first. The product is taken in 64 bits because two large sides
    // overflow int.
    if (nbCells.x < 0 || nbCells.y < 0)
        throw std::invalid_argument("Invalid heightmap size (" + std::to_string(nbCells.x) + ", " +
                                    std::to_string(nbCells.y) + "): the number of cells cannot be negative");
    const uint64_t cells = static_cast<uint64_t>(nbCells.x) * static_cast<uint64_t>(nbCells.y);
    // Ties the limits to the GL buffer size and to 32-bit mesh indices, so every accepted size
    // fits both.
    static_assert(kMaxCells * kBytesPerCell <= static_cast<uint64_t>(std::numeric_limits<int>::max()),
                  "the largest mesh's vertex buffer must fit a GL int-sized buffer");
    static_assert(kMaxCells * kVerticesPerCell <= std::numeric_limits<uint32_t>::max(), "mesh indices are 32-bit");
    if (nbCells.x > kMaxCellsPerSide || nbCells.y > kMaxCellsPerSide || cells > kMaxCells)
        throw std::invalid_argument("Invalid heightmap size (" + std::to_string(nbCells.x) + ", " +
                                    std::to_string(nbCells.y) + "): the number of cells must be at most " +
                                    std::to_string(kMaxCellsPerSide) + " on each side and " +
                                    std::to_string(kMaxCells) + " (2048 x 2048) in total");
}

size_t vertexCount(glm::ivec2 nbCells) {
    // Adds 1 after widening, so there is no int overflow. A 0x0 map has one vertex and no cells.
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

// Starts from the defaults and copies the overlap; old vertex (i, j) lands at (i - ox, j - oy).
// Example: 4x4 old cells, offset (2, 1) and 3x3 new cells copy i 2..4 and j 1..4. A negative
// offset shifts the old map up instead and leaves a default strip at the low edge. The arithmetic
// is done in 64 bits, so ox + nbCells + 1 cannot overflow.
Grid resizedGrid(const Grid& grid, glm::ivec2 offset, glm::ivec2 nbCells, const Color& fill) {
    Grid resized;
    resized.nbVertices = nbCells + glm::ivec2(1, 1);
    resized.heights.assign(vertexCount(nbCells), 0.0f);
    resized.colors.assign(resized.heights.size(), fill);
    resized.textureIDs.assign(cellCount(nbCells), -1);
    resized.navigation.assign(resized.textureIDs.size(), true);

    const int64_t ox = offset.x;
    const int64_t oy = offset.y;
    const glm::ivec2 oldCells = grid.nbCells();
    const int64_t iBegin = std::max<int64_t>(ox, 0);
    const int64_t iEnd = std::min<int64_t>(grid.nbVertices.x, ox + nbCells.x + 1);
    const int64_t jBegin = std::max<int64_t>(oy, 0);
    const int64_t jEnd = std::min<int64_t>(grid.nbVertices.y, oy + nbCells.y + 1);
    for (int64_t i = iBegin; i < iEnd; ++i) {
        for (int64_t j = jBegin; j < jEnd; ++j) {
            const int ni = static_cast<int>(i - ox);
            const int nj = static_cast<int>(j - oy);
            const size_t oldVertex = grid.vertexIndex(static_cast<int>(i), static_cast<int>(j));
            const size_t newVertex = resized.vertexIndex(ni, nj);
            resized.heights[newVertex] = grid.heights[oldVertex];
            resized.colors[newVertex] = grid.colors[oldVertex];
            // The vertex range is one wider than the cell range, so a cell is copied only when it
            // exists in both grids.
            if (ni < nbCells.x && nj < nbCells.y && i < oldCells.x && j < oldCells.y) {
                const size_t oldCell = grid.cellIndex(static_cast<int>(i), static_cast<int>(j));
                const size_t newCell = resized.cellIndex(ni, nj);
                resized.textureIDs[newCell] = grid.textureIDs[oldCell];
                resized.navigation[newCell] = grid.navigation[oldCell];
            }
        }
    }
    return resized;
}

namespace {
// v * (1 / sqrt(v . v)) in single precision.
inline glm::vec3 unit(float x, float y, float z) {
    // Multiplies by the inverse length: one division instead of three.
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
// Built once during static initialization; `putColor` indexes it by channel byte.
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

// Heights are x-major: vertex (i, j) is at i * ny + j. Each axis takes a difference over its
// neighbours, using the vertex's own height for a missing one. The span is 1 when either neighbour
// equals a, else 2. Example: L 1, a 2, R 4 give the tangent (2, 0, 3). At a border the difference
// is one-sided over span 1. The cross product of the two unit tangents points up (its z is px * qy
// > 0).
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

// Crosses the cell's two diagonals, each scaled by the inverse of its length sqrt(2 + rise²). The
// z component is 2AC > 0, so the normal points up. A flat cell gives exactly (0, 0, 1). The output
// is x-major over cells, at i * cy + j.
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

// Writes three separate blocks (positions, normals, colours) in cell order. Cell c's vertices come
// at a fixed stride from c, which the indices from `buildVertexIndices` rely on.
void fillMeshBlocks(glm::ivec2 nbVertices, const float* heights, const Color* colors,
                    const glm::vec3* vertexNormals, const glm::vec3* cellNormals, bool smoothNormals,
                    bool smoothColors, float* positions, float* normals, float* colorFloats) {
    const int cx = nbVertices.x - 1;
    const int cy = nbVertices.y - 1;
    const size_t ny = static_cast<size_t>(nbVertices.y);
    // Offsets of the six corners in the per-vertex arrays.
    size_t cornerOffset[6];
    // Corner k, given as (di, dj), becomes an offset from vertex (i, j). Example: (1, 0) gives ny.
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
            // Two triangles: (i, j), (i+1, j), (i, j+1), then (i, j+1), (i+1, j), (i+1, j+1).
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
    // Smooth: each corner takes its vertex's normal. Flat: all six corners take the cell normal,
    // whose x-major order matches this loop's.
    if (smoothNormals) {
        for (int i = 0; i < cx; ++i) {
            for (int j = 0; j < cy; ++j) {
                const glm::vec3* base = vertexNormals + static_cast<size_t>(i) * ny + j;
                for (size_t k = 0; k < 6; ++k)
                    putVec3(dst + 3 * k, base[cornerOffset[k]]);
                dst += kNormalFloatsPerCell;
            }
        }
    } else {
        const size_t n = static_cast<size_t>(cx) * static_cast<size_t>(cy);
        for (size_t c = 0; c < n; ++c) {
            const glm::vec3& normal = cellNormals[c];
            for (size_t k = 0; k < 6; ++k)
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
                for (size_t k = 0; k < 6; ++k)
                    putColor(dst + 4 * k, base[cornerOffset[k]]);
            } else {
                // Flat colours give the whole cell the colour of vertex (i, j), as `getColor`
                // does. The first corner's four floats are copied to the other five.
                putColor(dst, base[0]);
                for (size_t k = 1; k < 6; ++k)
                    std::memcpy(dst + 4 * k, dst, 4 * sizeof(float));
            }
            dst += kColorFloatsPerCell;
        }
    }
}

void buildVertexIndices(const int* textureIDs, size_t nbCells,
                        std::unordered_map<int, std::vector<uint32_t>>& indices) {
    // Ids absent from `textureIDs` leave no list. Zero cells give an empty map.
    indices.clear();
    // Neighbouring cells mostly share their id: the list of the previous
    // cell's id is kept at hand instead of hashing every cell.
    std::vector<uint32_t>* list = nullptr;
    int listId = 0;
    for (size_t c = 0; c < nbCells; ++c) {
        const int id = textureIDs[c];
        if (!list || id != listId) {
            // The pointer stays valid across later insertions, because rehashing an unordered_map
            // does not move its elements. A null `list` forces the first lookup whatever `listId`
            // holds. Example: ids 3, 3, -1 need two lookups, for cells 0 and 2.
            list = &indices[id];
            listId = id;
        }
        // Fits in 32 bits because `checkGridSize` bounds the cell count.
        const uint32_t first = static_cast<uint32_t>(c * kVerticesPerCell);
        const uint32_t cell[6] = {first, first + 1, first + 2, first + 3, first + 4, first + 5};
        list->insert(list->end(), cell, cell + 6);
    }
}

} // namespace terrain
