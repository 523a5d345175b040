#include "units/UnitManager.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "terrain/Heightmap.h"
#include "units/UnitAsset.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // Cells off the map are few and far between: none is kept, so that the
    // places units once stood off the map do not pile up.
    outside.clear();
}

bool UnitManager::CellGrid::onMap(glm::ivec2 cell) const {
    return cell.x >= 0 && cell.y >= 0 && cell.x < dims.x && cell.y < dims.y;
}

std::vector<uint32_t>& UnitManager::CellGrid::at(glm::ivec2 cell) {
    if (onMap(cell))
        return dense[static_cast<size_t>(cell.x) * static_cast<size_t>(dims.y) + static_cast<size_t>(cell.y)];
    return outside[cell];
}

const std::vector<uint32_t>* UnitManager::CellGrid::find(glm::ivec2 cell) const {
    if (onMap(cell))
        return &dense[static_cast<size_t>(cell.x) * static_cast<size_t>(dims.y) + static_cast<size_t>(cell.y)];
    auto it = outside.find(cell);
    return it == outside.end() ? nullptr : &it->second;
}

void UnitManager::CellGrid::move(uint32_t index, glm::ivec2 from, glm::ivec2 to) {
    std::vector<uint32_t>& source = at(from);
    auto found = std::lower_bound(source.begin(), source.end(), index);
    if (found != source.end() && *found == index)
        source.erase(found);
    // An emptied cell off the map goes (see reset).
    if (source.empty() && !onMap(from))
        outside.erase(from);
    std::vector<uint32_t>& target = at(to);
    target.insert(std::lower_bound(target.begin(), target.end(), index), index);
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

void UnitManager::removeElement(int index, bool pending, const ManagedElement* element) {
    if (store.walking() && !pending && index >= 0 && static_cast<size_t>(index) < elements.size()) {
        const std::shared_ptr<Unit>& entry = elements[static_cast<size_t>(index)];
        if (entry && static_cast<const ManagedElement*>(entry.get()) == element)
            heldDuringWalk.push_back(entry);
    }
    Manager<Unit>::removeElement(index, pending, element);
}

UnitManager::~UnitManager() = default;

bool UnitManager::layOutStore() {
    consolidateElements();
    if (storeVersion == listVersion && store.size() == elements.size())
        return true;
    if (!store.layOut(elements))
        return false;
    storeVersion = listVersion;
    return true;
}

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
    auto entry = visibility.find(unit->getType());
    if (entry != visibility.end() && !entry->second.visibleTypes.empty() &&
        unit->getLineOfSight() > entry->second.cellSize)
        rebuildVisibility();
    else
        addToVisibilityGrids(unit);
    return unit;
}

void UnitManager::updateSimulation(int stepMs) {
    const std::shared_ptr<Heightmap> ground = heightmap; // a callback may replace it
    if (layOutStore()) {
        // The store's records in list order, without a copy of the list.
        // Units that callbacks create meanwhile are not stepped (they wait in
        // the pending list, their records with them); units they delete are
        // held until the walk is over and stepped with the others.
        std::vector<std::shared_ptr<Unit>> held;
        {
            // Whichever way the walk ends, the units it held are let go after
            // it (their release may run script code).
            struct TakeHeld {
                std::vector<std::shared_ptr<Unit>>& from;
                std::vector<std::shared_ptr<Unit>>& to;
                ~TakeHeld() { to.swap(from); }
            } takeHeld{heldDuringWalk, held};
            UnitStore::Walk walk(store);
            const size_t n = store.size();
            for (size_t k = 0; k < n; ++k) {
                UnitState& record = store[k];
                if (Unit* unit = record.owner)
                    unit->step(record, stepMs, *ground, unitsCanWrapAroundWorld);
            }
        }
        held.clear();
    } else {
        // (A step within a step: a copy of the list, walked unit by unit.)
        for (const auto& unit : getElements())
            unit->updatePosition(stepMs, *ground, unitsCanWrapAroundWorld);
    }
    // The units that changed cell move in the grids; a changed list (units
    // created or deleted by callbacks), type, line of sight or map has them
    // built anew from a new listing.
    if (gridsFromList && gridVersion == listVersion && storeVersion == listVersion &&
        heightmap->getNbVertices() == gridVertices && !store.walking())
        updateGridCells();
    else
        rebuildVisibility();
}

void UnitManager::updateGridCells() {
    for (auto& [type, entry] : visibility) {
        if (!(entry.cellSize > 0.0f))
            continue;
        const float c = entry.cellSize;
        for (size_t m = 0; m < entry.members.size(); ++m) {
            const uint32_t index = entry.members[m];
            const glm::ivec2 cell = cellOf(store[index].position, c);
            if (cell != entry.memberCells[m]) {
                entry.grid.move(index, entry.memberCells[m], cell);
                entry.memberCells[m] = cell;
            }
        }
    }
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
    if (!sectors || sectors->cameraAngle() != lastCameraAngle)
        sectors.emplace(lastCameraAngle);
    // Nothing below runs script code: the store (or, within a step, the list
    // itself) is walked without a copy, and each unit's vertex data is
    // written while its record is at hand.
    const Heightmap& ground = *heightmap;
    const bool inStore = layOutStore();
    const size_t n = elements.size();
    renderer.beginUpdate(n);
    for (size_t k = 0; k < n; ++k) {
        UnitState& record = inStore ? store[k] : elements[k]->state();
        Unit::orient(record, lastCameraAngle, &*sectors);
        const glm::vec3 normal = ground.getCellNormal(record.position);
        if (std::memcmp(&normal, &record.normal, sizeof normal) != 0)
            record.normal = normal;
        renderer.addUnit(k, record);
    }
    renderer.endUpdate();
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
    // Built from the list as it is: while it stays so, a step's end only
    // moves the units that changed cell.
    gridsFromList = true;
    gridVersion = listVersion;
}

void UnitManager::rebuildVisibility(std::vector<std::shared_ptr<Unit>> units) {
    gridsFromList = false;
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
            const UnitState& unit = recordOf(units[index].get(), index);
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
        entry.members.clear();
        entry.memberCells.clear();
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
        for (TypeVisibility* entry : *lastEntries) {
            const glm::ivec2 cell = cellOf(unit.position, entry->cellSize);
            entry->grid.at(cell).push_back(static_cast<uint32_t>(index));
            entry->members.push_back(static_cast<uint32_t>(index));
            entry->memberCells.push_back(cell);
        }
    }
    gridVertices = vertices;
}

void UnitManager::addToVisibilityGrids(const std::shared_ptr<Unit>& unit) {
    gridsFromList = false;
    auto it = observerEntries.find(unit->getType());
    if (it == observerEntries.end() || it->second.empty())
        return;
    const uint32_t index = static_cast<uint32_t>(gridUnits.size());
    gridUnits.push_back(unit);
    for (TypeVisibility* entry : it->second)
        entry->grid.at(cellOf(unit->getPosition(), entry->cellSize)).push_back(index);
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
    const UnitState* const slots = store.data();
    const size_t slotCount = store.size();
    for (int i = std::max(centre.x - 1, 0); i <= std::min(centre.x + 1, maxI); ++i) {
        for (int j = std::max(centre.y - 1, 0); j <= std::min(centre.y + 1, maxJ); ++j) {
            const std::vector<uint32_t>* cell = entry.grid.find(glm::ivec2(i, j));
            if (!cell)
                continue;
            for (uint32_t index : *cell) {
                const std::shared_ptr<Unit>& unit = gridUnits[index];
                const glm::vec2 d = recordOf(unit.get(), index, slots, slotCount).position - position;
                if (radius2 >= d.x * d.x + d.y * d.y)
                    result.push_back(unit);
            }
        }
    }
    return result;
}
