/*
 * Keeps a small footprint heightmap of its own over a target heightmap and moves data between the
 * two. The footprint's whole-number origin offset ties footprint vertex (i, j) to target vertex
 * (origin + i, origin + j). overlap turns that origin into the index ranges that lie inside the
 * target, and the copying methods work only within those ranges. Each frame, updateVisuals places
 * the footprint under the mouse, pulls the target's heights into it, then lets the footprint
 * rebuild its own mesh. render draws that mesh with alpha blending.
 */
#include "terrain/HeightmapSelector.h"

#include "core/EventManager.h"
#include "core/Window.h"
#include "opengl/Blending.h"
#include "opengl/Camera.h"
#include "terrain/HeightmapMesh.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {
// Runs inside the base initialiser list, so a null target throws before the Component base or the
// footprint is built; the window itself is passed on unchanged.
std::shared_ptr<Window> checkedWindow(const std::shared_ptr<Window>& window,
                                      const std::shared_ptr<Heightmap>& target) {
    if (!target)
        throw std::invalid_argument("Invalid Heightmap object: a HeightmapSelector needs a target heightmap");
    return window;
}

// Origins this far out cover no terrain and must not be turned into integers.
constexpr float kLargestOrigin = 1.0e15f;

// While the UI takes this window's events and wants the mouse, the mouse is
// the UI's.
bool uiWantsMouse(const std::shared_ptr<Window>& window) {
    return EventManager::uiTakesEventsOf(window) && ImGui::GetIO().WantCaptureMouse;
}
} // namespace

// The footprint is created with `size` cells, and setColor then gives every one of its vertices
// the translucent default colour.
HeightmapSelector::HeightmapSelector(glm::ivec2 size, const std::shared_ptr<Window>& window,
                                     std::shared_ptr<Heightmap> target)
    : Component(checkedWindow(window, target)), selectionHeightmap(size, window),
      targetHeightmap(std::move(target)) {
    setColor(defaultColor());
}

HeightmapSelector::~HeightmapSelector() = default;

// A second call finds the selector already deleted and releases nothing, so the base deletion is
// the only step that runs again.
void HeightmapSelector::deleteElement() {
    // Released after the base deletion: the last reference may go with it.
    std::shared_ptr<Heightmap> target;
    if (!isDeleted())
        target = targetHeightmap.release();
    Component::deleteElement();
}

// ---------------------------------------------------------------------------
// Placement

glm::vec2 HeightmapSelector::getPointedPos() const {
    // Example: 5 x 3 cells at origin (10, 20) gives middle (2, 1) and pointed position (12, 21).
    const glm::ivec2 cells = selectionHeightmap.getNbCells();
    const glm::vec3 origin = selectionHeightmap.getOriginOffset();
    // The corner of the middle cell (rounded down on odd sizes).
    const glm::ivec2 middle = cells / 2;
    return glm::vec2(static_cast<float>(middle.x) + origin.x, static_cast<float>(middle.y) + origin.y);
}

void HeightmapSelector::setPointedPos(const glm::vec2& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        throw std::invalid_argument("The pointed position must be finite, got (" + std::to_string(p.x) + ", " +
                                    std::to_string(p.y) + ")");
    const glm::ivec2 cells = selectionHeightmap.getNbCells();
    // Inverse of getPointedPos: p = (12.7, 21.2) with 5 x 3 cells gives x = 12 - 2 = 10 and y = 21
    // - 1 = 20. Truncation goes toward zero, so any p.x between -1 and 1 gives the same column.
    const float x = std::trunc(p.x) - std::trunc(static_cast<float>(cells.x) * 0.5f);
    const float y = std::trunc(p.y) - std::trunc(static_cast<float>(cells.y) * 0.5f);
    // Over no terrain (a deleted selector's that is gone) the height stays.
    const std::shared_ptr<Heightmap> target = getTargetHeightmap();
    const float z = target ? target->getOriginOffset().z + 0.01f : selectionHeightmap.getOriginOffset().z;
    selectionHeightmap.setOriginOffset(glm::vec3(x, y, z));
}

bool HeightmapSelector::overlap(const Heightmap* targetMap, glm::ivec2 count, Overlap& o) const {
    if (!targetMap)
        return false;
    const glm::vec3 origin = selectionHeightmap.getOriginOffset();
    // The negated comparison also rejects NaN; casting a float this large or NaN to int64_t would
    // be undefined.
    if (!(std::fabs(origin.x) < kLargestOrigin && std::fabs(origin.y) < kLargestOrigin))
        return false;
    o.originX = static_cast<int64_t>(std::trunc(origin.x));
    o.originY = static_cast<int64_t>(std::trunc(origin.y));
    const glm::ivec2 target = targetMap->getNbVertices();
    // Footprint index i is over target vertex originX + i when
    // 0 <= originX + i < target.x.
    o.beginX = static_cast<int>(std::clamp<int64_t>(-o.originX, 0, count.x));
    o.endX = static_cast<int>(std::clamp<int64_t>(target.x - o.originX, 0, count.x));
    o.beginY = static_cast<int>(std::clamp<int64_t>(-o.originY, 0, count.y));
    o.endY = static_cast<int>(std::clamp<int64_t>(target.y - o.originY, 0, count.y));
    return o.beginX < o.endX && o.beginY < o.endY;
}

// ---------------------------------------------------------------------------
// Colour and size

Color HeightmapSelector::getColor() const {
    const glm::ivec2 cells = selectionHeightmap.getNbCells();
    // A footprint with no cells may have no colours to read, so the default Color() is returned
    // instead of calling front().
    if (cells.x < 1 || cells.y < 1)
        return Color();
    return selectionHeightmap.getColors().front();
}

void HeightmapSelector::setColor(Color color) {
    // One colour per footprint vertex, as many as the grid's vertex count.
    selectionHeightmap.setColors(std::vector<Color>(terrain::vertexCount(selectionHeightmap.getNbCells()), color));
}

void HeightmapSelector::setSize(const glm::ivec2& size) {
    // An unchanged size returns before the colour reset, so a custom colour survives.
    if (size == selectionHeightmap.getNbCells())
        return;
    if (size.x < 0 || size.y < 0)
        throw std::invalid_argument("Invalid selector size (" + std::to_string(size.x) + ", " +
                                    std::to_string(size.y) + "): the number of cells cannot be negative");
    // The pointed cell is read before the resize and set again afterwards, so the resized
    // footprint stays centred on the same cell and takes the new size's rounding.
    const glm::vec2 pointed = getPointedPos();
    selectionHeightmap.resize(glm::ivec4(0, 0, size.x, size.y));
    setColor(defaultColor());
    setPointedPos(pointed);
}

// ---------------------------------------------------------------------------
// Terrain under the footprint

std::vector<float>& HeightmapSelector::getHeights() {
    const std::shared_ptr<Heightmap> target = getTargetHeightmap();
    const glm::ivec2 vertices = selectionHeightmap.getNbVertices();
    Overlap o;
    // Counts vertices, not cells, so every footprint vertex over the terrain is refreshed.
    if (overlap(target.get(), vertices, o)) {
        const std::vector<float>& terrainHeights = target->getHeights();
        const size_t targetRows = static_cast<size_t>(target->getNbVertices().y);
        for (int i = o.beginX; i < o.endX; ++i) {
            const size_t column = static_cast<size_t>(o.originX + i) * targetRows;
            for (int j = o.beginY; j < o.endY; ++j)
                selectionHeightmap.setHeight(glm::ivec2(i, j),
                                             terrainHeights[column + static_cast<size_t>(o.originY + j)]);
        }
    }
    return selectionHeightmap.getHeights();
}

void HeightmapSelector::setHeights(std::vector<float> heights) {
    const std::shared_ptr<Heightmap> target = getTargetHeightmap();
    // The footprint takes the list first, so a list of the wrong length throws before any terrain
    // vertex is touched.
    selectionHeightmap.setHeights(std::move(heights));
    const glm::ivec2 vertices = selectionHeightmap.getNbVertices();
    Overlap o;
    if (!overlap(target.get(), vertices, o))
        return;
    const std::vector<float>& own = selectionHeightmap.getHeights();
    const size_t ownRows = static_cast<size_t>(vertices.y);
    for (int i = o.beginX; i < o.endX; ++i) {
        for (int j = o.beginY; j < o.endY; ++j)
            target->setHeight(glm::ivec2(static_cast<int>(o.originX + i), static_cast<int>(o.originY + j)),
                              own[static_cast<size_t>(i) * ownRows + static_cast<size_t>(j)]);
    }
}

void HeightmapSelector::setPointedColor(const Color& color) {
    // The cells of the footprint: its vertices but the last column and row.
    const std::shared_ptr<Heightmap> target = getTargetHeightmap();
    const glm::ivec2 cells = selectionHeightmap.getNbCells();
    Overlap o;
    // The cell count, checked against the target's vertex grid, limits writes to target vertices
    // that exist.
    if (!overlap(target.get(), cells, o))
        return;
    for (int i = o.beginX; i < o.endX; ++i) {
        for (int j = o.beginY; j < o.endY; ++j)
            target->setColor(glm::ivec2(static_cast<int>(o.originX + i), static_cast<int>(o.originY + j)), color);
    }
}

// ---------------------------------------------------------------------------
// Frame

void HeightmapSelector::updateVisuals(int frameMs, Camera* camera) {
    // The footprint moves first so that the heights copied next come from its new place; without a
    // camera viewport or with the mouse over the UI, it stays where it was.
    if (autoUpdatePointedPos && !uiWantsMouse(getWindow()) && camera && camera->hasViewport()) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const glm::vec2 ground = camera->screenToWorldPos(glm::ivec2(x, y));
        // A broken view (NaN camera vectors) gives no ground point.
        if (std::isfinite(ground.x) && std::isfinite(ground.y))
            setPointedPos(ground);
    }
    // Pulled every frame so that terrain edits made elsewhere show in the footprint.
    getHeights();
    selectionHeightmap.updateVisuals(frameMs, camera);
}

void HeightmapSelector::render(Camera* camera) {
    // Blending stays on only for the scope of this draw.
    ScopedAlphaBlending blending;
    selectionHeightmap.render(camera);
}
