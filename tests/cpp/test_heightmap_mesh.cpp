// Terrain mesh arrays without OpenGL: normals, the three vertex blocks, the
// index lists and the size checks.
#include "support/GlmExpectations.h"
#include "terrain/HeightmapMesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

using terrain::kCellCorners;

// Heights of a grid of nbVertices from a formula of the vertex.
std::vector<float> grid(glm::ivec2 nbVertices, const std::function<float(int, int)>& f) {
    // Heights are stored x-major: vertex (x, y) is at x * nbVertices.y + y, so in a 4 x 3 grid
    // vertex (2, 1) is entry 7.
    std::vector<float> h(static_cast<size_t>(nbVertices.x) * nbVertices.y);
    for (int x = 0; x < nbVertices.x; ++x)
        for (int y = 0; y < nbVertices.y; ++y)
            h[static_cast<size_t>(x) * nbVertices.y + y] = f(x, y);
    return h;
}

// One normal per height, in the same x-major order as the heights.
std::vector<glm::vec3> vertexNormals(glm::ivec2 nbVertices, const std::vector<float>& h) {
    std::vector<glm::vec3> n(h.size());
    terrain::computeVertexNormals(nbVertices, h.data(), n.data());
    return n;
}

std::vector<glm::vec3> cellNormals(glm::ivec2 nbVertices, const std::vector<float>& h) {
    // One normal per cell, (nx - 1) * (ny - 1) of them; a grid of one vertex gives an empty
    // vector.
    std::vector<glm::vec3> n(static_cast<size_t>(nbVertices.x - 1) * (nbVertices.y - 1));
    terrain::computeCellNormals(nbVertices, h.data(), n.data());
    return n;
}

// The closed-form expectations below are written to four decimals.
constexpr float fourDecimals = 1e-4f;

} // namespace

TEST(HeightmapNormals, FlatMapPointsUp) {
    const glm::ivec2 nv(4, 3);
    const auto h = grid(nv, [](int, int) { return 2.5f; });
    for (const glm::vec3& n : vertexNormals(nv, h))
        EXPECT_EQ(n, glm::vec3(0.0f, 0.0f, 1.0f));
    // 2 * (1/sqrt(2))^2 in single precision: up to one unit in the last place.
    for (const glm::vec3& n : cellNormals(nv, h))
        expectVec3Near(n, glm::vec3(0.0f, 0.0f, 1.0f), 1e-7f);
}

TEST(HeightmapNormals, PlaneHeightEqualsX) {
    // Every vertex, inner or on the border (one-sided difference), tilts the
    // same way; the cell normals are A*C*(-2, 0, 2) with A = C = 1/sqrt(3).
    const glm::ivec2 nv(5, 4);
    const auto h = grid(nv, [](int x, int) { return static_cast<float>(x); });
    const auto vn = vertexNormals(nv, h);
    // A slope of 1 along x gives the normal (-1, 0, 1), which normalises to (-r, 0, r) with r =
    // sqrt(1/2).
    const float r = std::sqrt(0.5f);
    for (int x = 0; x < nv.x; ++x)
        for (int y = 0; y < nv.y; ++y) {
            SCOPED_TRACE(testing::Message() << "vertex " << x << ", " << y);
            expectVec3Near(vn[static_cast<size_t>(x) * nv.y + y], glm::vec3(-r, 0.0f, r), fourDecimals);
        }
    for (const glm::vec3& n : cellNormals(nv, h)) {
        expectVec3Near(n, glm::vec3(-2.0f / 3.0f, 0.0f, 2.0f / 3.0f), fourDecimals);
        // Cell normals are not unit length: |(-2/3, 0, 2/3)| = 2 sqrt(2) / 3, about 0.943.
        EXPECT_NEAR(glm::length(n), 0.943f, 1e-3f);
    }
}

TEST(HeightmapNormals, SpanIsOneWhenANeighbourEqualsTheCentre) {
    // Along x: L = 0, a = 0, R = 2; along y both neighbours at the centre.
    const glm::ivec2 nv(3, 3);
    const auto h = grid(nv, [](int x, int) { return x == 2 ? 2.0f : 0.0f; });
    const glm::vec3 n = vertexNormals(nv, h)[1 * 3 + 1];
    // The expected normal is (-2, 0, 1) normalised: a rise of 2 over a span of 1 gives 2/sqrt(5) =
    // 0.8944 and 1/sqrt(5) = 0.4472.
    expectVec3Near(n, glm::vec3(-0.8944f, 0.0f, 0.4472f), fourDecimals);
}

TEST(HeightmapNormals, VertexNormalIsTheUnnormalisedCrossProduct) {
    // Central differences on both axes: spans 2, slopes 2 (x) and -4 (y).
    const glm::ivec2 nv(3, 3);
    // The centre height of 10 is never used by central differences; x gives h(2,1) - h(0,1) = 2 -
    // 0 = 2 and y gives h(1,2) - h(1,0) = -3 - 1 = -4.
    const auto h =
        grid(nv, [](int x, int y) { return (x == 1 && y == 1) ? 10.0f : float(x) * 1.0f - float(y) * 2.0f; });
    const glm::vec3 n = vertexNormals(nv, h)[4];
    const glm::vec3 p = glm::normalize(glm::vec3(2.0f, 0.0f, 2.0f));
    const glm::vec3 q = glm::normalize(glm::vec3(0.0f, 2.0f, -4.0f));
    expectVec3Near(n, glm::cross(p, q), 1e-6f);
    // p and q are unit vectors that are not perpendicular, so their cross product is shorter than
    // 1; that shows the vertex normal is left unnormalised.
    EXPECT_LT(glm::length(n), 0.99f);
}

TEST(HeightmapNormals, CellNormalClosedForm) {
    const glm::ivec2 nv(2, 2);
    // H(0,0) = 1, H(1,0) = 3, H(0,1) = 0, H(1,1) = 5: t = -3, s = 4.
    const std::vector<float> h = {1.0f, 0.0f, 3.0f, 5.0f};
    const float t = -3.0f, s = 4.0f;
    // The expected cell normal is A * C * (t - s, -(t + s), 2), with A = 1/sqrt(t^2 + 2) and C =
    // 1/sqrt(s^2 + 2).
    const float A = 1.0f / std::sqrt(t * t + 2.0f), C = 1.0f / std::sqrt(s * s + 2.0f);
    expectVec3Near(cellNormals(nv, h)[0], A * C * glm::vec3(t - s, -(t + s), 2.0f), 1e-6f);
}

TEST(HeightmapNormals, SingleVertexGridHasOneUpNormalAndNoCells) {
    const std::vector<float> h = {7.0f};
    // With no neighbours there is no slope, so the one vertex normal points straight up.
    EXPECT_EQ(vertexNormals(glm::ivec2(1, 1), h)[0], glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(cellNormals(glm::ivec2(1, 1), h).empty());
}

namespace {
// The three blocks of a small map, built as the heightmap builds them.
struct Blocks {
    glm::ivec2 nv;
    std::vector<float> heights;
    std::vector<Color> colors;
    std::vector<glm::vec3> vn, cn;
    // The per-cell output blocks: 18 floats per cell for positions and normals (six vertices of 3)
    // and 24 for colours (six RGBA vertices).
    std::vector<float> positions, normals, colorFloats;
    size_t cells() const { return static_cast<size_t>(nv.x - 1) * (nv.y - 1); }

    Blocks(glm::ivec2 nbVertices, bool smoothNormals, bool smoothColors) : nv(nbVertices) {
        // x squared plus y / 2 gives slopes that change from vertex to vertex, so vertex normals
        // differ from each other and from the cell normals.
        heights = grid(nv, [](int x, int y) { return float(x * x) + 0.5f * float(y); });
        for (int x = 0; x < nv.x; ++x)
            for (int y = 0; y < nv.y; ++y)
                colors.emplace_back(uint8_t(10 * x), uint8_t(20 * y), uint8_t(255), uint8_t(100 + y));
        vn = vertexNormals(nv, heights);
        cn = cellNormals(nv, heights);
        // The blocks start filled with -1, so any float fillMeshBlocks leaves unwritten shows up
        // as a mismatch.
        positions.assign(cells() * 18, -1.0f);
        normals.assign(cells() * 18, -1.0f);
        colorFloats.assign(cells() * 24, -1.0f);
        terrain::fillMeshBlocks(nv, heights.data(), colors.data(), vn.data(), cn.data(), smoothNormals,
                                smoothColors, positions.data(), normals.data(), colorFloats.data());
    }
    size_t vertex(int x, int y) const { return static_cast<size_t>(x) * nv.y + y; }
};
} // namespace

TEST(HeightmapMeshBlocks, SixUnsharedVerticesPerCellInCornerOrder) {
    Blocks b(glm::ivec2(4, 3), true, true);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            // Cells are numbered x-major like vertices, with nv.y - 1 = 2 cells per column.
            const size_t c = static_cast<size_t>(i) * 2 + j;
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE(testing::Message() << "cell " << i << ", " << j << " corner " << k);
                // kCellCorners gives each of the six corners of a cell's two triangles as an
                // offset from the cell's lower-left vertex.
                const int x = i + kCellCorners[k][0], y = j + kCellCorners[k][1];
                const float* p = &b.positions[c * 18 + 3 * k];
                EXPECT_EQ(p[0], float(x));
                EXPECT_EQ(p[1], float(y));
                EXPECT_EQ(p[2], b.heights[b.vertex(x, y)]);
                const float* n = &b.normals[c * 18 + 3 * k];
                EXPECT_EQ(glm::vec3(n[0], n[1], n[2]), b.vn[b.vertex(x, y)]);
                const float* col = &b.colorFloats[c * 24 + 4 * k];
                const Color& expected = b.colors[b.vertex(x, y)];
                // Colours are stored as bytes and written as byte / 255 floats; exact equality
                // holds because both sides divide the same way.
                EXPECT_EQ(col[0], expected.r / 255.0f);
                EXPECT_EQ(col[1], expected.g / 255.0f);
                EXPECT_EQ(col[2], expected.b / 255.0f);
                EXPECT_EQ(col[3], expected.a / 255.0f);
            }
        }
}

TEST(HeightmapMeshBlocks, TrianglesAreCounterClockwiseFromAbove) {
    Blocks b(glm::ivec2(2, 2), true, true);
    for (int tri = 0; tri < 2; ++tri) {
        const float* p = &b.positions[tri * 9];
        // The z of the 2D cross product of the two edges from the first vertex; positive means
        // counter-clockwise seen from +z.
        const float ax = p[3] - p[0], ay = p[4] - p[1], bx = p[6] - p[0], by = p[7] - p[1];
        EXPECT_GT(ax * by - ay * bx, 0.0f) << "triangle " << tri;
    }
}

TEST(HeightmapMeshBlocks, FlatCellsTakeTheCellNormalAndTheLowerLeftColour) {
    Blocks b(glm::ivec2(4, 3), false, false);
    for (size_t c = 0; c < b.cells(); ++c) {
        const int i = static_cast<int>(c / 2), j = static_cast<int>(c % 2);
        const Color& lowerLeft = b.colors[b.vertex(i, j)];
        for (int k = 0; k < 6; ++k) {
            const float* n = &b.normals[c * 18 + 3 * k];
            EXPECT_EQ(glm::vec3(n[0], n[1], n[2]), b.cn[c]);
            const float* col = &b.colorFloats[c * 24 + 4 * k];
            EXPECT_EQ(col[0], lowerLeft.r / 255.0f);
            EXPECT_EQ(col[1], lowerLeft.g / 255.0f);
            EXPECT_EQ(col[3], lowerLeft.a / 255.0f);
        }
    }
}

TEST(HeightmapIndexLists, OneListPerIdInCellOrder) {
    // One texture id per cell; cell c owns the vertex indices 6c to 6c + 5, so cell 3 (id -1) adds
    // 18 to 23.
    const std::vector<int> ids = {-1, 2, 2, -1, 7, 2};
    std::unordered_map<int, std::vector<uint32_t>> lists;
    lists[99] = {1, 2, 3}; // emptied first
    terrain::buildVertexIndices(ids.data(), ids.size(), lists);
    // Key 99 is absent afterwards, so the lists from a previous call are dropped, not appended to.
    EXPECT_EQ(lists.size(), 3u);
    EXPECT_THAT(lists.at(-1), testing::ElementsAre(0, 1, 2, 3, 4, 5, 18, 19, 20, 21, 22, 23));
    EXPECT_THAT(lists.at(2),
                testing::ElementsAre(6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 30, 31, 32, 33, 34, 35));
    EXPECT_THAT(lists.at(7), testing::ElementsAre(24, 25, 26, 27, 28, 29));
}

TEST(HeightmapSizes, NegativeAndOversizedGridsAreRefused) {
    const glm::ivec2 bad[] = {{-1, 3},      {3, -1},    {INT32_MAX, 0}, {0, INT32_MAX}, {70000, 70000},
                              {65535, 255}, {16385, 1}, {1, 16385},     {2049, 2048},   {4096, 65535}};
    for (const glm::ivec2& size : bad) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        EXPECT_THROW(terrain::checkGridSize(size), std::invalid_argument);
    }
    EXPECT_NO_THROW(terrain::checkGridSize(glm::ivec2(0, 0)));
    EXPECT_NO_THROW(terrain::checkGridSize(glm::ivec2(1024, 1024)));
    EXPECT_NO_THROW(terrain::checkGridSize(glm::ivec2(2048, 2048)));
    EXPECT_NO_THROW(terrain::checkGridSize(glm::ivec2(16384, 256)));
    // Both counts take cell counts: 10 x 4 cells have 11 x 5 = 55 vertices and 40 cells.
    EXPECT_EQ(terrain::vertexCount(glm::ivec2(10, 4)), 55u);
    EXPECT_EQ(terrain::cellCount(glm::ivec2(10, 4)), 40u);
}

TEST(HeightmapSizes, LengthMessageNamesTheExpectedLength) {
    try {
        // The arguments are the block's name, the length found and the length expected, as the
        // message shows.
        terrain::checkLength("heights", 120, 121);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong size of heights, expected size 121, got 120");
    }
}

TEST(HeightmapGrid, ResizingKeepsTheRegionFromTheOffsetAndFillsTheRest) {
    // 3 x 2 cells whose values name their place: 1 + 10 x + y.
    terrain::Grid old;
    // The old grid is 4 x 3 vertices, that is 3 x 2 cells; its heights encode their place as 1 +
    // 10x + y.
    old.nbVertices = glm::ivec2(4, 3);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y) {
            old.heights.push_back(static_cast<float>(1 + 10 * x + y));
            old.colors.push_back(Color(uint8_t(x), uint8_t(y), uint8_t(7), uint8_t(255)));
        }
    }
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 2; ++y) {
            old.textureIDs.push_back(1 + 10 * x + y);
            old.navigation.push_back((x + y) % 2 != 0);
        }
    }
    old.vertexNormals.assign(old.heights.size(), glm::vec3(1, 0, 0));
    const Color fill(uint8_t(9), uint8_t(9), uint8_t(9), uint8_t(9));
    struct Case {
        glm::ivec2 offset, nbCells;
    } cases[] = {
        {{0, 0}, {3, 2}},  // the same grid
        {{1, 1}, {1, 1}},  // cropped inside
        {{-1, 0}, {4, 2}}, // a new column before the old ones
        {{2, 0}, {3, 3}},  // past the old grid's end on both sides
        {{5, -9}, {2, 2}}, // nothing of the old grid
        {{0, 0}, {0, 0}},  // one vertex and no cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << "," << c.offset.y << " size " << c.nbCells.x
                                        << "," << c.nbCells.y);
        // New vertex or cell (x, y) takes the old one at (x, y) + offset; with offset (-1, 0), new
        // (1, 0) takes old (0, 0), height 1, while new column 0 has no source.
        const terrain::Grid g = terrain::resizedGrid(old, c.offset, c.nbCells, fill);
        EXPECT_EQ(g.nbVertices, c.nbCells + glm::ivec2(1, 1));
        ASSERT_EQ(g.heights.size(), terrain::vertexCount(c.nbCells));
        ASSERT_EQ(g.colors.size(), g.heights.size());
        ASSERT_EQ(g.textureIDs.size(), terrain::cellCount(c.nbCells));
        ASSERT_EQ(g.navigation.size(), g.textureIDs.size());
        // Normals are not carried over, even for a region that is kept unchanged.
        EXPECT_TRUE(g.vertexNormals.empty() && g.cellNormals.empty()) << "normals come with the next build";
        for (int x = 0; x <= c.nbCells.x; ++x) {
            for (int y = 0; y <= c.nbCells.y; ++y) {
                const glm::ivec2 from = glm::ivec2(x, y) + c.offset;
                const size_t v = g.vertexIndex(x, y);
                if (old.insideVertexGrid(from)) {
                    EXPECT_EQ(g.heights[v], old.heights[old.vertexIndex(from.x, from.y)]);
                    EXPECT_EQ(g.colors[v], old.colors[old.vertexIndex(from.x, from.y)]);
                } else {
                    // Vertices with no source get height 0 and the fill colour.
                    EXPECT_EQ(g.heights[v], 0.0f);
                    EXPECT_EQ(g.colors[v], fill);
                }
                // The last column and row of vertices have no cell of their own.
                if (x == c.nbCells.x || y == c.nbCells.y)
                    continue;
                const size_t cell = g.cellIndex(x, y);
                if (old.insideCellGrid(from)) {
                    EXPECT_EQ(g.textureIDs[cell], old.textureIDs[old.cellIndex(from.x, from.y)]);
                    EXPECT_EQ(g.navigation[cell], old.navigation[old.cellIndex(from.x, from.y)]);
                } else {
                    // Cells with no source get texture id -1 and navigation set to true.
                    EXPECT_EQ(g.textureIDs[cell], -1);
                    EXPECT_TRUE(g.navigation[cell]);
                }
            }
        }
    }
}
