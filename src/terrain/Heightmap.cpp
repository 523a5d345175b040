// Heightmap: the grid, its lookups and edits, resizing, textures and the
// Python class.
#include "terrain/Heightmap.h"

#include "base/ScopeGuard.h"
#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace {
// Everything the full constructor refuses, checked before anything is built.
std::shared_ptr<Window> checkedWindow(const std::shared_ptr<Window>& window, glm::ivec2 nbCells,
                                      const std::vector<float>& heights, const std::vector<int>& textureIDs) {
    // Runs inside the Component initializer, so a refusal throws before Component or the shader
    // program is built. The size is checked before the lengths, so `vertexCount` never sees a
    // negative size.
    if (!window)
        throw std::invalid_argument("Invalid Window object: a Heightmap is made for a window");
    terrain::checkGridSize(nbCells);
    terrain::checkLength("heights", heights.size(), terrain::vertexCount(nbCells));
    terrain::checkLength("texture IDs", textureIDs.size(), terrain::cellCount(nbCells));
    return window;
}

// Checks the size itself because it runs as a constructor argument, before `checkedWindow`.
// Otherwise a size such as (-2, 3) would turn into a huge size_t in `vertexCount` and be
// allocated.
std::vector<float> flatHeights(glm::ivec2 nbCells) {
    terrain::checkGridSize(nbCells);
    return std::vector<float>(terrain::vertexCount(nbCells), 0.0f);
}

std::vector<int> untexturedCells(glm::ivec2 nbCells) {
    terrain::checkGridSize(nbCells);
    return std::vector<int>(terrain::cellCount(nbCells), -1);
}
} // namespace

Heightmap::Heightmap(glm::ivec2 nbCells, const std::shared_ptr<Window>& window)
    : Heightmap(nbCells, flatHeights(nbCells), untexturedCells(nbCells), window) {}

Heightmap::Heightmap(glm::ivec2 nbCells, std::vector<float> heightsIn, const std::shared_ptr<Window>& window)
    : Heightmap(nbCells, std::move(heightsIn), untexturedCells(nbCells), window) {}

Heightmap::Heightmap(glm::ivec2 nbCells, std::vector<float> heightsIn, std::vector<int> textureIDsIn,
                     const std::shared_ptr<Window>& window)
    : Component(checkedWindow(window, nbCells, heightsIn, textureIDsIn)),
      program("heightmap.vert", "heightmap.frag", "") {
    // Must come before `setTextureIDs` below, which checks the length against `getNbCells()`
    // derived from `nbVertices`. Example: 4x3 cells give 5x4 vertices, so 20 heights and 12
    // texture ids.
    grid.nbVertices = nbCells + glm::ivec2(1, 1);
    // Sized from `heightsIn` before it is moved away: one colour per vertex and one navigability
    // flag per cell.
    grid.colors.assign(heightsIn.size(), defaultColor());
    grid.navigation.assign(textureIDsIn.size(), true);
    grid.heights = std::move(heightsIn);
    meshDirty = true;
    // Re-checks the length against the grid and sets `indexBuffersDirty`, so the build below also
    // makes the index buffers.
    setTextureIDs(std::move(textureIDsIn));
    // Builds at once, so buffers exist before the first frame.
    rebuildNow();
}

Heightmap::~Heightmap() = default;

void Heightmap::rebuildNow() {
    // The rebuild itself does not need the camera; a window that is gone
    // gives none.
    std::shared_ptr<Window> window = getWindow();
    // A frame time of 0 is passed: the rebuild is not a real frame.
    std::shared_ptr<Camera> camera = window ? window->getCamera() : nullptr;
    updateVisuals(0, camera.get());
}

// ---------------------------------------------------------------------------
// Lookups

bool Heightmap::isOutsideBounds(glm::vec2 pos) const {
    int i, j;
    return !cellAt(pos, i, j);
}

float Heightmap::getHeight(glm::vec2 pos) const {
    int i, j;
    if (!cellAt(pos, i, j))
        return 0.0f;
    return heightInCell(pos, i, j);
}

Color Heightmap::getColor(glm::vec2 pos) const {
    int i, j;
    if (!cellAt(pos, i, j))
        return Color();
    // Not interpolated: the colour of the cell's lower corner vertex. Example: (2.7, 1.2) gives
    // vertex (2, 1).
    return grid.colors[grid.vertexIndex(i, j)];
}

int Heightmap::getTextureID(glm::vec2 pos) const {
    int i, j;
    if (!cellAt(pos, i, j))
        return 0;
    // Outside the map the id is 0, not the -1 that marks an untextured cell.
    return grid.textureIDs[grid.cellIndex(i, j)];
}

bool Heightmap::getIsNavigable(glm::vec2 pos) const {
    int i, j;
    if (!cellAt(pos, i, j))
        return false;
    return grid.navigation[grid.cellIndex(i, j)];
}

glm::vec3 Heightmap::getVertexNormal(glm::ivec2 vertex) const {
    if (!grid.insideVertexGrid(vertex))
        return glm::vec3(0.0f, 0.0f, 1.0f);
    const size_t v = grid.vertexIndex(vertex.x, vertex.y);
    // The normal arrays are filled only by mesh builds. After a resize, until the next build, they
    // can be shorter than the grid; the up vector is then returned.
    return v < grid.vertexNormals.size() ? grid.vertexNormals[v] : glm::vec3(0.0f, 0.0f, 1.0f);
}

std::shared_ptr<Texture> Heightmap::getTexture(int index) const {
    if (index < 0 || index >= static_cast<int>(textures.size()))
        return nullptr;
    return textures[static_cast<size_t>(index)];
}

std::shared_ptr<Texture> Heightmap::getTexture(glm::vec2 pos) const {
    // An untextured cell (id -1) gives null. A position outside the map gives id 0, which is the
    // first loaded texture if there is one.
    return getTexture(getTextureID(pos));
}

// ---------------------------------------------------------------------------
// Edits

std::vector<float>& Heightmap::getHeights() {
    // Writes through this reference set no dirty flag, so they are not drawn until some other edit
    // flags the mesh.
    return grid.heights;
}

void Heightmap::setHeights(std::vector<float> newHeights) {
    // The length is checked before the move, so a wrong length leaves the map unchanged.
    terrain::checkLength("heights", newHeights.size(), terrain::vertexCount(getNbCells()));
    grid.heights = std::move(newHeights);
    // Heights change positions and normals, but not which cells share a texture, so only the mesh
    // is flagged.
    meshDirty = true;
}

void Heightmap::setHeight(glm::ivec2 vertex, float height) {
    if (!grid.insideVertexGrid(vertex))
        return;
    grid.heights[grid.vertexIndex(vertex.x, vertex.y)] = height;
    meshDirty = true;
}

void Heightmap::setColors(std::vector<Color> newColors) {
    terrain::checkLength("colors", newColors.size(), terrain::vertexCount(getNbCells()));
    grid.colors = std::move(newColors);
    meshDirty = true;
}

void Heightmap::setColor(glm::ivec2 vertex, const Color& color) {
    if (!grid.insideVertexGrid(vertex))
        return;
    grid.colors[grid.vertexIndex(vertex.x, vertex.y)] = color;
    meshDirty = true;
}

void Heightmap::setTextureIDs(std::vector<int> ids) {
    terrain::checkLength("texture IDs", ids.size(), terrain::cellCount(getNbCells()));
    grid.textureIDs = std::move(ids);
    // Texture ids only decide how cells are grouped into index lists, so only the index buffers
    // are flagged.
    indexBuffersDirty = true;
}

void Heightmap::setTextureID(glm::ivec2 cell, int id) {
    if (!grid.insideCellGrid(cell))
        return;
    grid.textureIDs[grid.cellIndex(cell.x, cell.y)] = id;
    indexBuffersDirty = true;
}

void Heightmap::setNavigation(std::vector<bool> newNavigation) {
    // One flag per cell, so it is compared with the texture id count. No dirty flag is set because
    // navigation is not drawn.
    terrain::checkLength("navigation", newNavigation.size(), grid.textureIDs.size());
    grid.navigation = std::move(newNavigation);
}

void Heightmap::setIsNavigable(glm::ivec2 cell, bool navigable) {
    if (!grid.insideCellGrid(cell))
        return;
    grid.navigation[grid.cellIndex(cell.x, cell.y)] = navigable;
}

void Heightmap::setSmoothNormals(bool value) {
    // An unchanged value returns early, so no rebuild is triggered.
    if (value == smoothNormals)
        return;
    smoothNormals = value;
    meshDirty = true;
}

void Heightmap::setSmoothColors(bool value) {
    if (value == smoothColors)
        return;
    smoothColors = value;
    meshDirty = true;
}

// ---------------------------------------------------------------------------
// Textures

int Heightmap::loadTexture(const std::string& path) {
    for (size_t index = 0; index < textures.size(); ++index) {
        // Looked up by the exact path string; the same file spelled another way is loaded again.
        // The list index is the texture id.
        if (textures[index]->filePath == path)
            return static_cast<int>(index);
    }
    auto texture = std::make_shared<Texture>(path);
    texture->useMipmapsAndRepeat();
    textures.push_back(std::move(texture));
    return static_cast<int>(textures.size()) - 1;
}

// ---------------------------------------------------------------------------
// Resizing

void Heightmap::resize(glm::ivec2 nbCells) {
    // Keeps the origin: offset (0, 0).
    resize(glm::ivec4(0, 0, nbCells.x, nbCells.y));
}

void Heightmap::resize(glm::ivec4 rect) {
    // `rect` is (offsetX, offsetY, nbCellsX, nbCellsY).
    const glm::ivec2 newCells(rect.z, rect.w);
    terrain::checkGridSize(newCells);
    // The rebuild at the end needs the GL context (not the window or its
    // camera); without one the map is left as it is.
    throwIfNoGLContext();
    // The new grid is built before anything changes, so a throw here leaves the map as it was.
    terrain::Grid other = terrain::resizedGrid(grid, glm::ivec2(rect.x, rect.y), newCells, defaultColor());

    // The new grid goes in whole; if building its mesh fails (out of
    // memory), the old grid comes back whole, with its mesh built again.
    const bool oldMeshDirty = meshDirty;
    const bool oldIndexBuffersDirty = indexBuffersDirty;
    // After the swap, `other` holds the old grid for the undo step.
    std::swap(grid, other);
    meshDirty = true;
    indexBuffersDirty = true;
    // The undo puts the old grid back and rebuilds it. Nothing may be thrown out of it: a failed
    // rebuild just leaves the flags set.
    auto restore = ut::onFailure([&] {
        std::swap(grid, other);
        // Release the new grid before the old mesh is built again.
        other = terrain::Grid();
        meshDirty = true;
        indexBuffersDirty = true;
        try {
            rebuildNow();
        } catch (...) {
            // Left flagged: the next frame builds it.
        }
        // Edits that were waiting for the next frame still wait.
        meshDirty = meshDirty || oldMeshDirty;
        indexBuffersDirty = indexBuffersDirty || oldIndexBuffersDirty;
    });
    rebuildNow();
}

// ---------------------------------------------------------------------------
// Python class
