#pragma once
// The terrain grid and its mesh as plain arrays, apart from OpenGL: the grid
// and its resizing, size checks, vertex and cell normals, the three vertex
// blocks and the index lists of each texture id. The Heightmap component
// holds a grid and uploads what these build.
//
// Every cell (i, j) has six mesh vertices of its own, two counter-clockwise
// triangles seen from +Z, taking the grid vertices of kCellCorners in order.
#include "values/Color.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace terrain {

// Grid vertex offsets (dx, dy) of the six mesh vertices of a cell.
constexpr int kCellCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
constexpr size_t kVerticesPerCell = 6;
constexpr size_t kPositionFloatsPerCell = 18; // 6 x vec3
constexpr size_t kNormalFloatsPerCell = 18;   // 6 x vec3
constexpr size_t kColorFloatsPerCell = 24;    // 6 x vec4
constexpr size_t kFloatsPerCell = kPositionFloatsPerCell + kNormalFloatsPerCell + kColorFloatsPerCell;

// Size limits of a grid. The mesh's vertex buffer takes kBytesPerCell bytes
// per cell in one piece: kMaxCells keeps it at 960 MiB, well inside the
// int-sized buffer sizes drivers honour, and the per-vertex arrays in
// memory follow. kMaxCellsPerSide bounds a long thin grid.
constexpr size_t kBytesPerCell = kFloatsPerCell * sizeof(float); // 240
constexpr int kMaxCellsPerSide = 16384;
constexpr uint64_t kMaxCells = uint64_t(2048) * 2048;

// Throws std::invalid_argument for a negative number of cells, more than
// kMaxCellsPerSide on a side or more than kMaxCells in total.
void checkGridSize(glm::ivec2 nbCells);
// Entry counts of the per-vertex and per-cell arrays (size already checked).
size_t vertexCount(glm::ivec2 nbCells);
size_t cellCount(glm::ivec2 nbCells);
// Throws std::invalid_argument "Wrong size of <what>, expected size N, got M".
void checkLength(const char* what, size_t given, size_t expected);

// A terrain grid: nbVertices = nbCells + (1, 1) height samples. Per-vertex
// arrays hold nbVertices.x * nbVertices.y entries, per-cell arrays
// nbCells.x * nbCells.y entries, both x-major (entry x * sizeY + y).
struct Grid {
    glm::ivec2 nbVertices{1, 1};
    std::vector<float> heights;           // per vertex
    std::vector<Color> colors;            // per vertex
    std::vector<int> textureIDs;          // per cell; -1 for none
    std::vector<bool> navigation;         // per cell
    std::vector<glm::vec3> vertexNormals; // per vertex, as the last mesh build made them
    std::vector<glm::vec3> cellNormals;   // per cell, likewise

    glm::ivec2 nbCells() const { return nbVertices - glm::ivec2(1, 1); }
    size_t vertexIndex(int x, int y) const { return static_cast<size_t>(x) * nbVertices.y + y; }
    size_t cellIndex(int x, int y) const { return static_cast<size_t>(x) * (nbVertices.y - 1) + y; }
    bool insideVertexGrid(glm::ivec2 v) const {
        return v.x >= 0 && v.y >= 0 && v.x < nbVertices.x && v.y < nbVertices.y;
    }
    bool insideCellGrid(glm::ivec2 c) const {
        return c.x >= 0 && c.y >= 0 && c.x < nbVertices.x - 1 && c.y < nbVertices.y - 1;
    }
};

// `grid` cropped or extended to `nbCells` cells (size already checked): the
// region from vertex `offset` on lands at the new origin, the rest gets
// height 0, colour `fill`, no texture and navigable cells. No normals.
Grid resizedGrid(const Grid& grid, glm::ivec2 offset, glm::ivec2 nbCells, const Color& fill);

// One normal per vertex, x-major: the cross product of the unit slopes along
// x and y, each taken over both neighbours when both exist and differ from
// the centre, else over one step. Not normalised again.
void computeVertexNormals(glm::ivec2 nbVertices, const float* heights, glm::vec3* normals);
// One normal per cell, x-major: the cross product of the cell's two unit
// diagonals, A*C*(t - s, -(t + s), 2). Not normalised again.
void computeCellNormals(glm::ivec2 nbVertices, const float* heights, glm::vec3* normals);

// Fills the three blocks of the vertex buffer, six mesh vertices per cell in
// x-major cell order: positions (x, y, height), normals (the vertex normal
// with smoothNormals, else the cell normal), colours (channel / 255; the
// corner's own vertex colour with smoothColors, else vertex (i, j)'s).
void fillMeshBlocks(glm::ivec2 nbVertices, const float* heights, const Color* colors,
                    const glm::vec3* vertexNormals, const glm::vec3* cellNormals, bool smoothNormals,
                    bool smoothColors, float* positions, float* normals, float* colorFloats);

// For every texture id present, the mesh indices c * 6 + 0 ... c * 6 + 5 of
// its cells c, in x-major order. `indices` is emptied first.
void buildVertexIndices(const int* textureIDs, size_t nbCells,
                        std::unordered_map<int, std::vector<uint32_t>>& indices);

} // namespace terrain
