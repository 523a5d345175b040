#pragma once
// HeightmapSelector: highlights a rectangle of terrain cells under the mouse
// and edits the terrain there. It owns a small heightmap of its own, the
// footprint, sized in cells by `size`: every frame the footprint moves to the
// ground point under the mouse (unless the UI has the mouse), takes the
// terrain's heights under it and is drawn translucent over the terrain.
//
// Placement: the footprint's origin offset. Its x and y are the target-grid
// coordinates of footprint vertex (0, 0), always whole numbers; its z is the
// target's origin z + 0.01, so that the footprint lies just above the terrain.
// Footprint vertex (i, j) stands for target vertex (i + origin x, j + origin y).
#include "core/Component.h"
#include "core/HeldReference.h"
#include "terrain/Heightmap.h"
#include "values/Color.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class Window;

class HeightmapSelector : public Component {
public:
    // Black at alpha 80 of 255.
    static Color defaultColor() { return Color(uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(80)); }

    // Throws std::invalid_argument for a null target, a null window or a
    // negative size; std::runtime_error without a GL context.
    HeightmapSelector(glm::ivec2 size, const std::shared_ptr<Window>& window, std::shared_ptr<Heightmap> target);
    ~HeightmapSelector() override;

    // Lets go of the target heightmap (see targetHeightmap), then the base
    // deletion.
    void deleteElement() override;

    // Follows the mouse (unless ImGui wants it), takes the terrain's heights
    // under the footprint and rebuilds the footprint's mesh.
    void updateVisuals(int frameMs, Camera* camera) override;
    // Draws the footprint blended over what is already drawn.
    void render(Camera* camera) override;

    // The cell the footprint is centred on: nbCells / 2 (integer division)
    // plus the origin.
    glm::vec2 getPointedPos() const;
    // Origin = trunc(p) - trunc(nbCells * 0.5) per axis, z = target z + 0.01.
    // Throws std::invalid_argument for a NaN or infinite coordinate.
    void setPointedPos(const glm::vec2& position);

    // The footprint's colour at vertex (0, 0); Color() without cells.
    Color getColor() const;
    void setColor(Color color);

    glm::ivec2 getSize() const { return selectionHeightmap.getNbCells(); }
    // Resizes the footprint, keeping the pointed cell; the colour goes back
    // to the default. Throws std::invalid_argument for a negative component.
    void setSize(const glm::ivec2& size);

    // Copies the terrain heights under the footprint into it (vertices over
    // no terrain keep theirs) and returns the footprint's heights, x-major.
    std::vector<float>& getHeights();
    // The list becomes the footprint's heights and is written into the
    // terrain under the footprint. Throws std::invalid_argument naming the
    // expected length (footprint and terrain unchanged) unless the list has
    // one height per footprint vertex.
    void setHeights(std::vector<float> heights);
    // Colours the lower-left vertices of the terrain cells under the
    // footprint.
    void setPointedColor(const Color& color);

    const Heightmap& getSelectionHeightmap() const { return selectionHeightmap; }
    // The target, held or (once the selector is deleted) referred to; null
    // when a referred one is gone, and the footprint is then over no terrain.
    std::shared_ptr<Heightmap> getTargetHeightmap() const { return targetHeightmap.get(); }

    bool autoUpdatePointedPos = true;

private:
    // The footprint's origin as whole target-grid coordinates, and the
    // footprint indices [begin, end) per axis whose target vertex
    // (origin + index) lies inside the target's vertex grid.
    struct Overlap {
        int64_t originX = 0, originY = 0;
        int beginX = 0, endX = 0, beginY = 0, endY = 0;
    };
    // For indices 0 <= i < count.x, 0 <= j < count.y of the footprint; false
    // when none lies over the target (or the origin is too far out to say,
    // or there is no target).
    bool overlap(const Heightmap* target, glm::ivec2 count, Overlap& o) const;

    Heightmap selectionHeightmap;
    // The terrain edited, held while the selector is live. A deleted selector
    // only refers to it, so that it keeps no other element alive; what it is
    // still asked works while the terrain lives.
    HeldReference<Heightmap> targetHeightmap;
};
