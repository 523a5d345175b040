#pragma once
// UnitManager: the component that owns the units of one terrain. It creates
// them (loading their assets on first use), steps them every simulation step,
// orients them to the camera every frame, keeps one spatial grid per observer
// type for visibility queries, and draws them.
#include "core/Component.h"
#include "core/Manager.h"
#include "units/DirectionSectors.h"
#include "units/Unit.h"
#include "units/UnitRenderer.h"
#include "units/UnitStore.h"

#include <glm/glm.hpp>
#include <glm/gtx/hash.hpp>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Heightmap;
class Window;

class UnitManager : public Component, public Manager<Unit> {
public:
    // The cells of one observer type's grid: cells over the map are stored
    // densely, cells off the map (units that left it) in a map of their own.
    // Each cell lists units as indices into the manager's grid units, in
    // ascending order (the list order), and keeps its storage between
    // rebuilds.
    class CellGrid {
    public:
        // Empties every cell; a new cell size or map extent starts afresh.
        void reset(float cellSize, glm::ivec2 mapVertices);
        std::vector<uint32_t>& at(glm::ivec2 cell);
        const std::vector<uint32_t>* find(glm::ivec2 cell) const;
        // Moves unit `index` from one cell to another, each list kept in
        // ascending order.
        void move(uint32_t index, glm::ivec2 from, glm::ivec2 to);

    private:
        bool onMap(glm::ivec2 cell) const;

        float cellSize = 0.0f;
        glm::ivec2 vertices{0, 0};
        glm::ivec2 dims{0, 0};
        std::vector<std::vector<uint32_t>> dense;
        std::unordered_map<glm::ivec2, std::vector<uint32_t>> outside;
    };

    struct TypeVisibility {
        std::vector<int> visibleTypes;
        float cellSize = 0.0f;
        float lineOfSight = 0.0f;
        // The units of the visible types by cell (x, y) = (trunc(x / cellSize),
        // trunc(y / cellSize)).
        CellGrid grid;
        // The grid units in the grid, in list order, and the cell of each.
        std::vector<uint32_t> members;
        std::vector<glm::ivec2> memberCells;
    };

    UnitManager(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> heightmap);
    ~UnitManager() override;

    // Deletes the manager's elements first (the visibility grids release
    // them), then the manager itself.
    void deleteElement() override;
    // A unit deleted while the manager steps its units is held until the
    // step's walk is over: it is stepped with the others.
    void removeElement(int index, bool pending, const ManagedElement* element) override;

    std::shared_ptr<Unit> create(py::object cls, py::args args) override;
    void updateSimulation(int stepMs) override;
    void updateVisuals(int frameMs, Camera* camera) override;
    void render(Camera* camera) override;

    std::vector<std::shared_ptr<Unit>> getVisibleUnits(glm::vec2 position, int type, float radius) const;
    std::vector<int> getVisibleTypes(int type) const;
    void setVisibleTypes(int type, std::vector<int> visibleTypes, float lineOfSight);
    void rebuildVisibility();
    // The same from a listing already made: the list becomes the grid units.
    void rebuildVisibility(std::vector<std::shared_ptr<Unit>> units);
    void addToVisibilityGrids(const std::shared_ptr<Unit>& unit);
    // A unit's type or line of sight changed: the next step end rebuilds the
    // grids from scratch (their cell sizes may change) instead of moving the
    // units that changed cell.
    void visibilityChanged() { gridsFromList = false; }
    // The default line of sight of a type; 0 when the type has none.
    float getTypeLineOfSight(int type) const;
    // Signed angle in degrees from the world x axis to the horizontal
    // direction the camera looks from.
    static bool cameraAngle(const Camera& camera, float& degrees);

    // The consolidated unit list itself, without a copy, for walks that run
    // no script code (the unit selector's projection and picking). The
    // reference is valid until the next creation, deletion or listing.
    const std::vector<std::shared_ptr<Unit>>& getConsolidatedUnits() {
        consolidateElements();
        return elements;
    }
    // Consolidates the list and lays the store out as it (not while a step
    // walks the store). Returns whether the store's slot k holds the record
    // of getConsolidatedUnits()[k] for every k.
    bool layOutStore();
    UnitStore& getStore() { return store; }
    // The record of `unit`, listed at `index` in a listing: the store's slot
    // `index` when it holds that unit's record (the store laid out as the
    // listing), which saves reaching it through the unit.
    const UnitState& recordOf(const Unit* unit, size_t index) const {
        return recordOf(unit, index, store.data(), store.size());
    }
    // The same with the store's slots and their count read beforehand.
    static const UnitState& recordOf(const Unit* unit, size_t index, const UnitState* slots, size_t count) {
        return index < count && slots[index].owner == unit ? slots[index] : unit->state();
    }

    Heightmap& getHeightmap() const;
    const std::shared_ptr<Heightmap>& getHeightmapPointer() const { return heightmap; }
    void setHeightmap(std::shared_ptr<Heightmap> value);
    const std::unordered_map<int, TypeVisibility>& getVisibility() const { return visibility; }

    float baseUnitSizeFactor = 1.0f;
    bool unitsCanWrapAroundWorld = false;
    UnitRenderer renderer;

private:
    UnitStore store;
    uint64_t storeVersion = ~uint64_t(0); // the list version the store is laid out as
    // Units deleted during the walk of a step, held until it ends.
    std::vector<std::shared_ptr<Unit>> heldDuringWalk;
    std::unordered_map<int, TypeVisibility> visibility;
    std::unordered_map<int, std::vector<int>> observersByType;
    std::shared_ptr<Heightmap> heightmap;

    // The units the grids refer to (their shared references keep the units
    // alive until the next rebuild), and the observer entries per seen type.
    std::vector<std::shared_ptr<Unit>> gridUnits;
    struct GridEntry {
        glm::vec2 position;
        int type;
    };
    std::vector<GridEntry> gridScratch;
    std::unordered_map<int, std::vector<TypeVisibility*>> observerEntries;
    // Whether the grids were built from the list as it is now, with the
    // units' types and lines of sight as they are, on a map of gridVertices:
    // the step's end then only moves the units that changed cell.
    bool gridsFromList = false;
    uint64_t gridVersion = 0;
    glm::ivec2 gridVertices{0, 0};
    // Moves the units whose position changed cell since the grids were made.
    void updateGridCells();
    float lastCameraAngle = 0.0f;
    // The direction indices of the last camera angle.
    std::optional<DirectionSectors> sectors;
};
