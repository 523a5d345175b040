#include "units/UnitManager.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "terrain/Heightmap.h"
#include "units/UnitAsset.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {
std::shared_ptr<Window> requireWindow(std::shared_ptr<Window> window) {
    if (!window)
        throw std::invalid_argument("Invalid Window object");
    return window;
}

std::shared_ptr<Heightmap> requireHeightmap(std::shared_ptr<Heightmap> heightmap) {
    if (!heightmap)
        throw std::invalid_argument("Invalid Heightmap object");
    return heightmap;
}

// A grid coordinate: the quotient truncated like a conversion to int, but
// clamped so that it and its two neighbours stay ints (a line of sight of
// 1e-30 makes quotients far beyond the int range); NaN counts as 0. The same
// clamp on both sides keeps a unit in the cell its queries look at.
constexpr float cellLimit = 2147483520.0f - 256.0f; // a float below INT_MAX - 1
int gridCoordinate(float quotient) {
    if (!(quotient == quotient))
        return 0;
    return static_cast<int>(std::clamp(quotient, -cellLimit, cellLimit));
}

glm::ivec2 cellOf(glm::vec2 p, float cellSize) {
    return glm::ivec2(gridCoordinate(p.x / cellSize), gridCoordinate(p.y / cellSize));
}
} // namespace

void UnitManager::CellGrid::reset(float newCellSize, glm::ivec2 mapVertices) {
    if (newCellSize != cellSize || mapVertices != vertices) {
        cellSize = newCellSize;
        vertices = mapVertices;
        dense.clear();
        outside.clear();
        dims = glm::ivec2(0);
        if (cellSize > 0.0f) {
            // The cells a query can reach: 0 to trunc(extent / cellSize).
            const float mx = static_cast<float>(vertices.x - 1) / cellSize;
            const float my = static_cast<float>(vertices.y - 1) / cellSize;
            if (mx >= 0.0f && my >= 0.0f && (mx + 1.0f) * (my + 1.0f) <= 16777216.0f) {
                dims = glm::ivec2(static_cast<int>(mx) + 1, static_cast<int>(my) + 1);
                dense.resize(static_cast<size_t>(dims.x) * static_cast<size_t>(dims.y));
            }
        }
        return;
    }
    for (auto& list : dense)
        list.clear();
    for (auto& [cell, list] : outside)
        list.clear();
}

std::vector<uint32_t>& UnitManager::CellGrid::at(glm::ivec2 cell) {
    if (cell.x >= 0 && cell.y >= 0 && cell.x < dims.x && cell.y < dims.y)
        return dense[static_cast<size_t>(cell.x) * static_cast<size_t>(dims.y) + static_cast<size_t>(cell.y)];
    return outside[cell];
}

const std::vector<uint32_t>* UnitManager::CellGrid::find(glm::ivec2 cell) const {
    if (cell.x >= 0 && cell.y >= 0 && cell.x < dims.x && cell.y < dims.y)
        return &dense[static_cast<size_t>(cell.x) * static_cast<size_t>(dims.y) + static_cast<size_t>(cell.y)];
    auto it = outside.find(cell);
    return it == outside.end() ? nullptr : &it->second;
}

UnitManager::UnitManager(std::shared_ptr<Window> window, std::shared_ptr<Heightmap> heightmapIn)
    : Component(requireWindow(std::move(window))), heightmap(requireHeightmap(std::move(heightmapIn))) {
    renderer.init();
}

void UnitManager::deleteElement() {
    if (!isDeleted()) {
        deleteAllElements();
        // The grids' own references would keep every deleted unit alive as
        // long as the manager: they go with the units.
        rebuildVisibility(std::vector<std::shared_ptr<Unit>>());
    }
    Component::deleteElement();
}

UnitManager::~UnitManager() = default;

Heightmap& UnitManager::getHeightmap() const {
    return *heightmap;
}

void UnitManager::setHeightmap(std::shared_ptr<Heightmap> value) {
    heightmap = requireHeightmap(std::move(value));
}

std::shared_ptr<Unit> UnitManager::create(py::object cls, py::args args) {
    // A class that is not a unit class is refused before its arguments are
    // looked at (a factory, which is no class, is checked by what it returns).
    if (PyType_Check(cls.ptr())) {
        const py::handle unitClass = py::type::of<Unit>();
        const int isUnitClass = PyObject_IsSubclass(cls.ptr(), unitClass.ptr());
        if (isUnitClass < 0)
            throw py::error_already_set();
        if (!isUnitClass)
            throw py::type_error("UnitManager.create: " + py::str(cls.attr("__name__")).cast<std::string>() +
                                 " is not a unit class: the class given first must be Unit or a subclass of it");
    }
    // A window runs once: after its run, its units are never stepped nor drawn.
    const std::shared_ptr<Window> window = getWindow();
    if (!window)
        throw std::runtime_error("UnitManager.create: this unit manager's window no longer exists");
    if (!window->getSDLWindow())
        throw std::runtime_error("UnitManager.create: this window's run has ended (a window runs once, and a "
                                 "unit made after its run would never be stepped or drawn); make a new Window_, "
                                 "with its own Heightmap and UnitManager, for the next round");
    if (args.empty())
        throw py::type_error("UnitManager.create needs a UnitAsset after the class");
    py::object first = args[0];
    if (first.is_none())
        throw std::invalid_argument("Invalid UnitAsset object");
    std::shared_ptr<UnitAsset> asset = castOrNull<UnitAsset>(first);
    if (!asset)
        throw py::type_error("UnitManager.create needs a UnitAsset after the class, got " + describeObject(first));
    if (!asset->isLoaded())
        asset->load();
    std::shared_ptr<Unit> unit = Manager<Unit>::create(std::move(cls), std::move(args));
    unit->holdWhatItFollows();
    auto entry = visibility.find(unit->type);
    if (entry != visibility.end() && !entry->second.visibleTypes.empty() &&
        unit->lineOfSight > entry->second.cellSize)
        rebuildVisibility();
    else
        addToVisibilityGrids(unit);
    return unit;
}

void UnitManager::updateSimulation(int stepMs) {
    std::vector<std::shared_ptr<Unit>> units = getElements();
    const std::shared_ptr<Heightmap> ground = heightmap; // a callback may replace it
    for (const auto& unit : units)
        unit->updatePosition(stepMs, *ground, unitsCanWrapAroundWorld);
    // Callbacks run during the step may have created or deleted units: the
    // grids are then built from a new listing.
    if (listChangedSinceConsolidation())
        rebuildVisibility();
    else
        rebuildVisibility(std::move(units));
}

bool UnitManager::cameraAngle(const Camera& camera, float& degrees) {
    const glm::vec3 d = camera.currentDirection;
    const glm::vec2 horizontal(-d.x, -d.y);
    if (!(glm::dot(horizontal, horizontal) > 0.0f))
        return false;
    degrees = Unit::headingDegrees(glm::normalize(horizontal));
    return std::isfinite(degrees);
}

void UnitManager::updateVisuals(int, Camera* camera) {
    // A camera looking straight down has no horizontal direction: the units
    // keep the angle of the last camera that had one.
    float angle = lastCameraAngle;
    if (camera && cameraAngle(*camera, angle))
        lastCameraAngle = angle;
    // Nothing below runs script code, so the consolidated list is walked as
    // it is, without a copy; each unit's vertex data is written while the
    // unit is at hand.
    consolidateElements();
    const Heightmap& ground = *heightmap;
    renderer.beginUpdate(elements.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        Unit& unit = *elements[k];
        unit.updateDisplayedOrientation(lastCameraAngle);
        unit.cornerNormals.fill(ground.getCellNormal(unit.position));
        renderer.addUnit(elements, k);
    }
    renderer.endUpdate(elements);
}

void UnitManager::render(Camera* camera) {
    if (camera)
        renderer.render(*camera);
}

float UnitManager::getTypeLineOfSight(int type) const {
    auto it = visibility.find(type);
    return it == visibility.end() ? 0.0f : it->second.lineOfSight;
}

std::vector<int> UnitManager::getVisibleTypes(int type) const {
    auto it = visibility.find(type);
    return it == visibility.end() ? std::vector<int>() : it->second.visibleTypes;
}

void UnitManager::setVisibleTypes(int type, std::vector<int> visibleTypes, float lineOfSight) {
    TypeVisibility& entry = visibility[type];
    entry.visibleTypes = std::move(visibleTypes);
    entry.lineOfSight = lineOfSight;
    rebuildVisibility();
}

void UnitManager::rebuildVisibility() {
    rebuildVisibility(getElements());
}

void UnitManager::rebuildVisibility(std::vector<std::shared_ptr<Unit>> units) {
    // One pass over the units gathers what the grids need into a compact
    // list, so that the second pass does not walk the units again.
    gridScratch.resize(units.size());
    for (auto& [type, entry] : visibility)
        entry.cellSize = 0.0f;
    {
        int lastType = 0;
        TypeVisibility* lastEntry = nullptr;
        bool haveLast = false;
        for (size_t index = 0; index < units.size(); ++index) {
            const Unit& unit = *units[index];
            if (!haveLast || unit.type != lastType) {
                auto it = visibility.find(unit.type);
                lastEntry = (it != visibility.end() && !it->second.visibleTypes.empty()) ? &it->second : nullptr;
                lastType = unit.type;
                haveLast = true;
            }
            if (lastEntry)
                lastEntry->cellSize = std::max(lastEntry->cellSize, unit.lineOfSight);
            gridScratch[index] = GridEntry{unit.position, unit.type};
        }
    }

    for (auto& [seen, observers] : observersByType)
        observers.clear();
    for (auto& [seen, entries] : observerEntries)
        entries.clear();
    const glm::ivec2 vertices = heightmap->getNbVertices();
    for (auto& [type, entry] : visibility) {
        entry.grid.reset(entry.cellSize, vertices);
        if (entry.cellSize > 0.0f) {
            for (int seen : entry.visibleTypes) {
                observersByType[seen].push_back(type);
                observerEntries[seen].push_back(&entry);
            }
        }
    }

    // The grid units are the listing itself: a unit's index is its place in it.
    gridUnits = std::move(units);
    int lastType = 0;
    const std::vector<TypeVisibility*>* lastEntries = nullptr;
    bool haveLast = false;
    for (size_t index = 0; index < gridScratch.size(); ++index) {
        const GridEntry& unit = gridScratch[index];
        if (!haveLast || unit.type != lastType) {
            auto it = observerEntries.find(unit.type);
            lastEntries = it == observerEntries.end() ? nullptr : &it->second;
            lastType = unit.type;
            haveLast = true;
        }
        if (!lastEntries)
            continue;
        for (TypeVisibility* entry : *lastEntries)
            entry->grid.at(cellOf(unit.position, entry->cellSize)).push_back(static_cast<uint32_t>(index));
    }
}

void UnitManager::addToVisibilityGrids(const std::shared_ptr<Unit>& unit) {
    auto it = observerEntries.find(unit->type);
    if (it == observerEntries.end() || it->second.empty())
        return;
    const uint32_t index = static_cast<uint32_t>(gridUnits.size());
    gridUnits.push_back(unit);
    for (TypeVisibility* entry : it->second)
        entry->grid.at(cellOf(unit->position, entry->cellSize)).push_back(index);
}

std::vector<std::shared_ptr<Unit>> UnitManager::getVisibleUnits(glm::vec2 position, int type, float radius) const {
    auto it = visibility.find(type);
    if (it == visibility.end())
        throw std::out_of_range("No visible types set for type " + std::to_string(type));
    const TypeVisibility& entry = it->second;
    std::vector<std::shared_ptr<Unit>> result;
    const float c = entry.cellSize;
    if (c == 0.0f)
        return result;
    const glm::ivec2 centre = cellOf(position, c);
    const glm::ivec2 vertices = heightmap->getNbVertices();
    const int maxI = gridCoordinate(static_cast<float>(vertices.x - 1) / c);
    const int maxJ = gridCoordinate(static_cast<float>(vertices.y - 1) / c);
    const float radius2 = radius * radius;
    for (int i = std::max(centre.x - 1, 0); i <= std::min(centre.x + 1, maxI); ++i) {
        for (int j = std::max(centre.y - 1, 0); j <= std::min(centre.y + 1, maxJ); ++j) {
            const std::vector<uint32_t>* cell = entry.grid.find(glm::ivec2(i, j));
            if (!cell)
                continue;
            for (uint32_t index : *cell) {
                const std::shared_ptr<Unit>& unit = gridUnits[index];
                const glm::vec2 d = unit->position - position;
                if (radius2 >= d.x * d.x + d.y * d.y)
                    result.push_back(unit);
            }
        }
    }
    return result;
}
