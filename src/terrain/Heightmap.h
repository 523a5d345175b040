#pragma once
// Heightmap: the terrain. A grid of height samples (vertices) with a colour
// per vertex, and a texture id and a navigability flag per cell
// (terrain::Grid). It is a component of the window and draws itself as a
// triangle mesh that it rebuilds lazily after edits. Grid position (x, y) is
// world position (x, y); +Z is up.
#include "core/Component.h"
#include "opengl/Buffers.h"
#include "opengl/Program.h"
#include "terrain/HeightmapMesh.h"
#include "values/Color.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Camera;
class Texture;
class Window;

class Heightmap : public Component {
public:
    // Default colour of every vertex: "#40872d".
    static Color defaultColor() { return Color(uint8_t(64), uint8_t(135), uint8_t(45), uint8_t(255)); }

    // Flat map (heights 0), every cell without texture (id -1).
    Heightmap(glm::ivec2 nbCells, const std::shared_ptr<Window>& window);
    // Given heights, every cell without texture.
    Heightmap(glm::ivec2 nbCells, std::vector<float> heights, const std::shared_ptr<Window>& window);
    // Full form. Throws std::invalid_argument for a null window, a negative
    // (or unmanageably large) size, or arrays whose lengths do not match the
    // grid; std::runtime_error without a GL context or when the shaders fail.
    Heightmap(glm::ivec2 nbCells, std::vector<float> heights, std::vector<int> textureIDs,
              const std::shared_ptr<Window>& window);
    ~Heightmap() override;

    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // Rebuilds what the edits flagged: index buffers first, then the mesh.
    void updateVisuals(int frameMs, Camera* camera) override;
    // Draws the mesh with the camera's view-projection matrix, one draw call
    // per texture id present.
    void render(Camera* camera) override;

    virtual std::vector<float>& getHeights();
    // Throws std::invalid_argument (map unchanged) unless one height per vertex.
    virtual void setHeights(std::vector<float> heights);

    glm::ivec2 getNbVertices() const { return grid.nbVertices; }
    glm::ivec2 getNbCells() const { return grid.nbCells(); }
    // The largest grid coordinate: nbCells as floats.
    glm::vec2 getMaxCoord() const { return glm::vec2(grid.nbCells()); }

    // Lookups by position. Inside the cell grid means 0 <= x < nbCells.x and
    // 0 <= y < nbCells.y (a NaN coordinate is outside); the cell is the
    // truncated position. Outside they give the defaults noted.
    bool isOutsideBounds(glm::vec2 pos) const;
    float getHeight(glm::vec2 pos) const;     // bilinear; 0.0 outside
    Color getColor(glm::vec2 pos) const;      // colour of vertex (i, j); Color() outside
    int getTextureID(glm::vec2 pos) const;    // 0 outside
    bool getIsNavigable(glm::vec2 pos) const; // false outside
    // The last build's cell normal; (0, 0, 1) outside.
    glm::vec3 getCellNormal(glm::vec2 pos) const {
        int i, j;
        if (!cellAt(pos, i, j))
            return glm::vec3(0.0f, 0.0f, 1.0f);
        const size_t c = grid.cellIndex(i, j);
        return c < grid.cellNormals.size() ? grid.cellNormals[c] : glm::vec3(0.0f, 0.0f, 1.0f);
    }
    // getIsNavigable, and when it is true getHeight into `height`, with one
    // look-up of the cell (for the units' steps).
    bool navigableHeight(glm::vec2 pos, float& height) const {
        int i, j;
        if (!cellAt(pos, i, j) || !grid.navigation[grid.cellIndex(i, j)])
            return false;
        height = heightInCell(pos, i, j);
        return true;
    }
    std::shared_ptr<Texture> getTexture(glm::vec2 pos) const;

    // Single-value edits; positions outside the vertex (or cell) grid are
    // ignored.
    void setHeight(glm::ivec2 vertex, float height);
    void setColor(glm::ivec2 vertex, const Color& color);
    void setTextureID(glm::ivec2 cell, int id);
    void setIsNavigable(glm::ivec2 cell, bool navigable);
    // Last build's vertex normal; (0, 0, 1) outside the vertex grid.
    glm::vec3 getVertexNormal(glm::ivec2 vertex) const;

    // Whole arrays. The setters throw std::invalid_argument (map unchanged)
    // when the length does not match the grid.
    std::vector<Color>& getColors() { return grid.colors; }
    const std::vector<Color>& getColors() const { return grid.colors; }
    void setColors(std::vector<Color> colors);
    std::vector<int>& getTextureIDs() { return grid.textureIDs; }
    void setTextureIDs(std::vector<int> ids);
    std::vector<bool>& getNavigation() { return grid.navigation; }
    // Throws std::invalid_argument "Wrong size of navigation, expected size N, got M".
    void setNavigation(std::vector<bool> navigation);

    // Normals of the last mesh build, per-vertex and per-cell order (x-major).
    // They are not unit length in general.
    const std::vector<glm::vec3>& getVertexNormals() const { return grid.vertexNormals; }
    const std::vector<glm::vec3>& getCellNormals() const { return grid.cellNormals; }
    // Mesh indices of the cells of each texture id, as last built.
    const std::unordered_map<int, std::vector<uint32_t>>& getVertexIndices() const { return vertexIndices; }
    bool isMeshDirty() const { return meshDirty; }
    bool areIndexBuffersDirty() const { return indexBuffersDirty; }

    // Texture id of an image file, loaded once per path string.
    int loadTexture(const std::string& path);
    // textures[index], or null outside the list.
    std::shared_ptr<Texture> getTexture(int index) const;
    int getTextureCount() const { return static_cast<int>(textures.size()); }

    // Crops or extends the map: the old region from vertex (offsetX, offsetY)
    // on lands at the new origin, the rest gets the defaults; rebuilt at once.
    void resize(glm::ivec2 nbCells);
    void resize(glm::ivec4 offsetAndNbCells);

    glm::vec3 getOriginOffset() const { return originOffset; }
    void setOriginOffset(glm::vec3 offset) { originOffset = offset; }
    bool getSmoothNormals() const { return smoothNormals; }
    void setSmoothNormals(bool value);
    bool getSmoothColors() const { return smoothColors; }
    void setSmoothColors(bool value);

    void updateIndexBuffers();
    void updateMesh();
    void computeVertexNormals();
    void bindTexture(int index);

    bool wireframe = false;
    bool noNormalInShader = false;

    // Mesh builds write the vertex blocks straight into the mapped vertex
    // buffer; false builds them in memory and writes them into the buffer
    // block by block instead (the path taken when mapping fails).
    static bool uploadByMapping;

protected:
    std::vector<std::shared_ptr<Texture>> textures;
    Program program;
    terrain::Grid grid;
    glm::vec3 originOffset{0.0f, 0.0f, 0.0f};
    bool smoothNormals = true;
    bool smoothColors = false;
    bool meshDirty = false;
    bool indexBuffersDirty = false;
    VertexArrayObject vao;
    VertexBufferObject vbo{BufferUsage::Dynamic};
    std::unordered_map<int, IndexBufferObject> indexBuffers;
    std::unordered_map<int, std::vector<uint32_t>> vertexIndices;

private:
    // The cell under a position, when inside the cell grid. Written as
    // "inside" tests so that a NaN coordinate is outside.
    bool cellAt(glm::vec2 pos, int& i, int& j) const {
        if (!(pos.x >= 0.0f && pos.y >= 0.0f && pos.x < static_cast<float>(grid.nbVertices.x - 1) &&
              pos.y < static_cast<float>(grid.nbVertices.y - 1)))
            return false;
        i = static_cast<int>(pos.x);
        j = static_cast<int>(pos.y);
        return true;
    }
    // The height at a position inside cell (i, j): bilinear between its
    // four vertices.
    float heightInCell(glm::vec2 pos, int i, int j) const {
        const float fx = pos.x - static_cast<float>(i);
        const float fy = pos.y - static_cast<float>(j);
        const size_t v = grid.vertexIndex(i, j);
        const size_t ny = static_cast<size_t>(grid.nbVertices.y);
        const float h00 = grid.heights[v];
        const float h01 = grid.heights[v + 1];
        const float h10 = grid.heights[v + ny];
        const float h11 = grid.heights[v + ny + 1];
        return (fx * h11 + (1.0f - fx) * h01) * fy + ((1.0f - fx) * h00 + fx * h10) * (1.0f - fy);
    }
    void rebuildNow();
};
