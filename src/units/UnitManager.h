#pragma once
// UnitManager: the component that owns the units of one terrain. It creates
// them (loading their assets on first use), steps them every simulation step,
// orients them to the camera every frame, keeps one spatial grid per observer
// type for visibility queries, and draws them.
#include "core/Component.h"
#include "core/Manager.h"
#include "units/Unit.h"
#include "units/UnitRenderer.h"

#include <glm/glm.hpp>
#include <glm/gtx/hash.hpp>

#include <memory>
#include <unordered_map>
#include <vector>

class Heightmap;
class Window;

class UnitManager : public Component, public Manager<Unit> {
public:
    struct TypeVisibility {
        std::vector<int> visibleTypes;
        float cellSize = 0.0f;
        float lineOfSight = 0.0f;
        // Units of the visible types by cell, as indices into the manager's
        // list of grid units. Cell lists keep their storage between rebuilds.
        std::unordered_map<glm::ivec2, std::vector<uint32_t>> grid;
    };

    UnitManager(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> heightmap);
    ~UnitManager() override;

    std::shared_ptr<Unit> create(py::object cls, py::args args) override;
    void updateSimulation(int stepMs) override;
    void updateVisuals(int frameMs, Camera* camera) override;
    void render(Camera* camera) override;

    std::vector<std::shared_ptr<Unit>> getVisibleUnits(glm::vec2 position, int type, float radius) const;
    std::vector<int> getVisibleTypes(int type) const;
    void setVisibleTypes(int type, std::vector<int> visibleTypes, float lineOfSight);
    void rebuildVisibility();
    void addToVisibilityGrids(const std::shared_ptr<Unit>& unit);
    // The default line of sight of a type; 0 when the type has none.
    float getTypeLineOfSight(int type) const;
    // Signed angle in degrees from the world x axis to the horizontal
    // direction the camera looks from.
    static bool cameraAngle(const Camera& camera, float& degrees);

    Heightmap& getHeightmap() const;
    const std::shared_ptr<Heightmap>& getHeightmapPointer() const { return heightmap; }
    void setHeightmap(std::shared_ptr<Heightmap> value);
    const std::unordered_map<int, TypeVisibility>& getVisibility() const { return visibility; }

    float baseUnitSizeFactor = 1.0f;
    bool unitsCanWrapAroundWorld = false;
    UnitRenderer renderer;

private:
    std::unordered_map<int, TypeVisibility> visibility;
    std::unordered_map<int, std::vector<int>> observersByType;
    std::shared_ptr<Heightmap> heightmap;
    // The units the grids refer to (their shared references keep the units
    // alive until the next rebuild), and the observer entries per seen type.
    std::vector<std::shared_ptr<Unit>> gridUnits;
    std::unordered_map<int, std::vector<TypeVisibility*>> observerEntries;
    float lastCameraAngle = 0.0f;
};

void bindUnitManager(py::module_& m);
