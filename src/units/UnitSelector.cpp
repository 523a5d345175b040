/*
 * Keeps a selection of units as weak references, projects every selectable unit's billboard quad
 * to screen corners each frame, and uses those corners to pick one unit, box-select units, and
 * place gauges, hitboxes and texts beside the selected ones. updateVisuals writes the
 * screenCorners and behindCamera fields that getSelectableUnit and selectCandidates read later, so
 * picking reflects the last visual update. Walks that run no script code read the manager's list
 * and records in place through UnitRecords. Paths that may run script code (showing texts,
 * filters) work on copied strong references instead.
 */
#include "units/UnitSelector.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/ScreenRectangles.h"
#include "terrain/HeightmapCamera.h"
#include "ui/InGameText.h"
#include "ui/UIManager.h"
#include "units/SelectorGeometry.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace {
// Rejects a null manager at construction, so later paths only have to handle one released by
// deleteElement.
std::shared_ptr<UnitManager> checkedUnitManager(std::shared_ptr<UnitManager> unitManager) {
    if (!unitManager)
        throw std::invalid_argument("Invalid UnitManager object");
    return unitManager;
}

// The same rule on a record and on a unit: not deleted and marked selectable.
bool selectable(const UnitState& unit) {
    return !unit.deleted && unit.canBeSelected;
}
bool selectable(const Unit& unit) {
    return !unit.isDeleted() && unit.getCanBeSelected();
}

// The sprite a unit shows now, or null when its asset has none for the
// current layer and sprite index.
const SpriteInfo* currentSpriteOf(const Unit& unit) {
    if (!unit.asset)
        return nullptr;
    const int layer = unit.getCurrentTexture();
    const int sprite = unit.state().currentSprite;
    const auto& layers = unit.asset->sprites;
    // Both the layer and the sprite index are bounds-checked, so a negative or too large index
    // gives null instead of reading outside the asset's tables.
    if (layer < 0 || static_cast<size_t>(layer) >= layers.size())
        return nullptr;
    const auto& sprites = layers[static_cast<size_t>(layer)];
    if (sprite < 0 || static_cast<size_t>(sprite) >= sprites.size())
        return nullptr;
    return &sprites[static_cast<size_t>(sprite)];
}

// The records of a manager's units in list order: its store when laid out as
// the list, else the records reached through the units.
class UnitRecords {
public:
    // The store is chosen once: layOutStore consolidates the list and reports whether slot k holds
    // the record of unit k. When it does not, each record is reached through its unit, with the
    // same index k either way. The list reference is valid only until the next creation, deletion
    // or listing, so an instance must not outlive a walk that runs script code.
    explicit UnitRecords(UnitManager& manager)
        : units(manager.getConsolidatedUnits()), store(manager.layOutStore() ? &manager.getStore() : nullptr) {}
    size_t size() const { return units.size(); }
    // Hands out a mutable record from a const method, because the store is held by pointer;
    // updateUnitScreenCorners writes through it.
    UnitState& operator[](size_t k) const { return store ? (*store)[k] : units[k]->state(); }
    const std::shared_ptr<Unit>& unit(size_t k) const { return units[k]; }

private:
    const std::vector<std::shared_ptr<Unit>>& units;
    UnitStore* store;
};

// More colours than this in the fill map (colours that change every frame)
// and the map is emptied instead of keeping their emptied lists.
constexpr size_t maxKeptFillColours = 32;
} // namespace

UnitSelector::UnitSelector(const std::shared_ptr<Window>& window, std::shared_ptr<UnitManager> unitManagerIn)
    : Component(window), unitManager(checkedUnitManager(std::move(unitManagerIn))), gaugeFills(8),
      dpiZoom(&Window::getDPIZoom) {
    // Allows at most one colour per bucket on average over the 8 initial buckets.
    gaugeFills.max_load_factor(1.0f);
}

UnitSelector::~UnitSelector() = default;

// The manager and the text are moved into locals, so their last references, if these are, go only
// after Component::deleteElement has run. An already deleted selector takes nothing.
void UnitSelector::deleteElement() {
    // Released after the base deletion: the last references may go with them.
    std::shared_ptr<UnitManager> owner;
    std::shared_ptr<InGameText> text;
    if (!isDeleted()) {
        owner = unitManager.release();
        text = std::move(inGameText);
        inGameText.reset();
        // The texts it showed would otherwise stay on screen for good.
        if (text)
            text->deleteElement();
    }
    Component::deleteElement();
}

// Throws once deleteElement has released the manager, rather than handing a null manager to
// callers.
std::shared_ptr<UnitManager> UnitSelector::requireUnitManager() const {
    std::shared_ptr<UnitManager> owner = unitManager.get();
    if (!owner)
        throw std::runtime_error("This UnitSelector is deleted and its UnitManager no longer exists");
    return owner;
}

// The size SDL reports for the units' window, against which screenRect turns projected corners
// into rectangles.
glm::ivec2 UnitSelector::unitWindowSize() {
    std::shared_ptr<Window> window = requireUnitManager()->getWindow();
    if (!window)
        throw std::runtime_error("The units' window no longer exists");
    glm::ivec2 size;
    SDL_GetWindowSize(window->requireSDLWindow(), &size.x, &size.y);
    return size;
}

// Without a camera nothing is projected and every record keeps the corners of its last projection.
void UnitSelector::updateUnitScreenCorners(Camera* camera) {
    if (!camera)
        return;
    const std::shared_ptr<UnitManager> owner = requireUnitManager();
    const selectorgeom::CornerProjection projection(camera->viewProjectionMatrix,
                                                    UnitRenderer::computeBillboardModelMatrix(*camera),
                                                    camera->currentPosition, owner->renderer.elementNearPlane);
    // No script code runs below: the records are walked in place.
    const UnitRecords records(*owner);
    for (size_t k = 0; k < records.size(); ++k) {
        UnitState& unit = records[k];
        // Unselectable records get zeroed corners and count as in front of the camera, so no stale
        // rectangle remains from when they were selectable.
        if (!selectable(unit)) {
            unit.screenCorners.fill(glm::vec3(0.0f));
            unit.behindCamera = false;
            continue;
        }
        // Only the BehindTheEye placement marks a unit as behind the camera; every other placement
        // leaves its corners usable for picking and drawing.
        unit.behindCamera =
            projection.projectQuad(unit.groundPosition(), unit.quadLeft, unit.quadRight, unit.quadBottom,
                                   unit.quadTop, unit.screenCorners) == selectorgeom::Placement::BehindTheEye;
    }
}

void UnitSelector::pruneSelection() {
    // Drops entries whose unit is gone or no longer selectable, keeping the order of the rest, so
    // front() in deleteOneInSelection is the oldest live entry.
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [](const std::weak_ptr<Unit>& entry) {
                                       std::shared_ptr<Unit> unit = entry.lock();
                                       return !unit || !selectable(*unit);
                                   }),
                    selection.end());
}

void UnitSelector::visitHeldObjects(ScriptVisitor& visit) const {
    // The manager's element objects are visited only while this selector holds the sole reference
    // to it, since otherwise another holder is in charge of them.
    if (const std::shared_ptr<UnitManager>& held = unitManager.holding(); held && held.use_count() == 1)
        held->visitElementObjects(visit);
}

void UnitSelector::releaseHeldObjects() {
    if (const std::shared_ptr<UnitManager>& held = unitManager.holding(); held && held.use_count() == 1)
        held->releaseElementObjects();
}

// The order is corners, pruning, then clearing last frame's texts, fills, frames and hitboxes.
// Even with no selection, or with the manager gone, nothing from the previous frame is drawn
// again.
void UnitSelector::updateVisuals(int, Camera* camera) {
    // (A walk over the window's components reaches one deleted meanwhile.)
    const bool unitsGone = unitManager.lost();
    if (!unitsGone)
        updateUnitScreenCorners(camera);
    pruneSelection();

    if (inGameText)
        clearTexts();
    // Past 32 colours the whole map is emptied; up to 32, only the lists are cleared and keep
    // their storage. For example, 40 colours seen last frame empty the map, while 10 keep their 10
    // empty lists.
    if (gaugeFills.size() > maxKeptFillColours)
        gaugeFills.clear();
    for (auto& [colour, rectangles] : gaugeFills)
        rectangles.clear();
    gaugeFrames.clear();
    hitboxes.clear();
    if (selection.empty() || unitsGone)
        return;

    const glm::ivec2 gaugePixels =
        selectorgeom::scaledGaugeSize(gaugeSize, (dpiZoom ? dpiZoom : &Window::getDPIZoom)());
    const glm::ivec2 windowSize = unitWindowSize();
    // Strong references for the walk: showing a text may run script code.
    std::vector<std::shared_ptr<Unit>> units;
    units.reserve(selection.size());
    for (const auto& entry : selection) {
        if (std::shared_ptr<Unit> unit = entry.lock())
            units.push_back(std::move(unit));
    }
    // behindCamera was written by updateUnitScreenCorners just above, so a selected unit that
    // became unselectable this frame has already been pruned.
    for (const auto& unit : units) {
        // Not on screen: nothing to show beside it.
        if (unit->state().behindCamera)
            continue;
        const glm::ivec4 rect = selectorgeom::screenRect(unit->state().screenCorners, windowSize);
        const glm::ivec2 anchor =
            selectorgeom::spriteAnchor(rect, currentSpriteOf(*unit), unit->asset ? unit->asset->maxHotspotY : 0);
        const selectorgeom::SelectionMarks marks = selectorgeom::selectionMarks(
            anchor, gaugePixels, unit->shouldDisplayGauge, unit->displayablePercentageValue);
        if (unit->shouldDisplayGauge) {
            // Fills are grouped by colour so that render draws one batch of rectangles per colour.
            gaugeFills[unit->displayableValueColor].push_back(marks.gaugeFill);
            gaugeFrames.push_back(marks.gaugeFrame);
        }
        if (!unit->displayableText.empty())
            showText(unit->displayableText, marks.textPosition);
        if (displayUnitSelectionHitboxes)
            hitboxes.push_back(rect);
    }
}

void UnitSelector::render(Camera* camera) {
    if (!camera)
        return;
    const glm::ivec2 screenSize = camera->getViewportSize();
    // An empty list makes no drawable, so colours whose lists were cleared cost nothing.
    auto draw = [&](const glm::vec4& colour, const std::vector<glm::ivec4>& rectangles, bool filled) {
        if (rectangles.empty())
            return;
        ColoredRectangles drawable(colour, rectangles, screenSize, filled);
        drawable.draw();
    };
    // Draw order: hitboxes, then gauge fills, then the black frames over them, then the selection
    // rectangle on top.
    if (displayUnitSelectionHitboxes)
        draw(glm::vec4(0.0f, 0.0f, 1.0f, 1.0f), hitboxes, false);
    for (const auto& [colour, rectangles] : gaugeFills)
        draw(colour, rectangles, true);
    draw(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), gaugeFrames, false);
    if (displaySelectionRectangle)
        draw(glm::vec4(1.0f), {selectorgeom::positiveRect(selectionRectangle)}, false);
}

// Picks the selectable unit whose screen rectangle is nearest the point within maxDistance; on
// equal distance the smaller depth of the first corner wins. For example, two units at distance 0
// with depths 0.7 and 0.4 give the one at 0.4.
std::shared_ptr<Unit> UnitSelector::getSelectableUnit(glm::ivec2 point, float maxDistance) {
    const glm::ivec2 windowSize = unitWindowSize();
    const std::shared_ptr<UnitManager> owner = requireUnitManager();
    // No script code runs below: the records are walked in place.
    const UnitRecords records(*owner);
    // The list size stands for no unit found yet.
    size_t best = records.size();
    float bestDistance = 0.0f;
    float bestDepth = 0.0f;
    for (size_t k = 0; k < records.size(); ++k) {
        const UnitState& unit = records[k];
        if (!selectable(unit) || unit.behindCamera)
            continue;
        const float d =
            selectorgeom::distanceToRect(point, selectorgeom::screenRect(unit.screenCorners, windowSize));
        // Written as a negation so that a NaN distance is also rejected.
        if (!(d <= maxDistance))
            continue;
        if (best == records.size() || d < bestDistance ||
            (d == bestDistance && bestDepth > unit.screenCorners[0].z)) {
            best = k;
            bestDistance = d;
            bestDepth = unit.screenCorners[0].z;
        }
    }
    return best == records.size() ? nullptr : records.unit(best);
}

// The store, when given, must be laid out as the candidates, slot k for candidate k; null reads
// each record through its unit.
void UnitSelector::selectCandidates(const glm::ivec4& rect, const std::vector<std::shared_ptr<Unit>>& candidates,
                                    UnitStore* store) {
    const std::vector<std::shared_ptr<Unit>> current = getSelection();
    // Units already selected are skipped, so adding with a rectangle never lists a unit twice;
    // after a clear the set is empty and the lookup is skipped.
    std::unordered_set<const Unit*> already;
    for (const auto& unit : current)
        already.insert(unit.get());
    const selectorgeom::Edges area = selectorgeom::edgesOf(rect);
    const glm::ivec2 windowSize = unitWindowSize();
    for (size_t k = 0; k < candidates.size(); ++k) {
        const std::shared_ptr<Unit>& unit = candidates[k];
        const UnitState& record = store ? (*store)[k] : unit->state();
        // A filter may have deleted a unit it had accepted before.
        if (!selectable(record) || record.behindCamera || (!already.empty() && already.count(unit.get())))
            continue;
        // Only a strict overlap with the rectangle selects a unit.
        if (selectorgeom::strictlyOverlaps(area, selectorgeom::screenRect(record.screenCorners, windowSize)))
            selection.push_back(unit);
    }
}

void UnitSelector::select(const glm::ivec4& rect, bool add) {
    // Cleared before listing, so a replacing selection starts empty for the duplicate check.
    if (!add)
        clearSelection();
    // Without a filter no script code runs while listing: the candidates are
    // the selectable units of the manager's own list, walked as it is.
    const std::shared_ptr<UnitManager> owner = requireUnitManager();
    const std::vector<std::shared_ptr<Unit>>& units = owner->getConsolidatedUnits();
    selectCandidates(rect, units, owner->layOutStore() ? &owner->getStore() : nullptr);
}

void UnitSelector::select(const glm::ivec4& rect, bool add, const Filter& filter) {
    if (!add)
        clearSelection();
    // The listing is a copy: a filter that creates or deletes units, or edits
    // the selection, does not disturb the walk.
    const std::vector<std::shared_ptr<Unit>> candidates = requireUnitManager()->getElements(
        [&filter](std::shared_ptr<Unit> unit) { return selectable(*unit) && filter(std::move(unit)); });
    selectCandidates(rect, candidates, nullptr);
}

void UnitSelector::clearSelection() {
    selection.clear();
}

bool UnitSelector::isSelectionEmpty() {
    pruneSelection();
    return selection.empty();
}

void UnitSelector::addToSelection(const std::shared_ptr<Unit>& unit) {
    selection.push_back(unit);
}

void UnitSelector::removeFromSelection(const std::shared_ptr<Unit>& unit) {
    const Unit* target = unit.get();
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [target](const std::weak_ptr<Unit>& entry) {
                                       std::shared_ptr<Unit> u = entry.lock();
                                       // A null target removes the entries whose unit is gone; a
                                       // non-null one removes every entry of that unit.
                                       return u ? u.get() == target : target == nullptr;
                                   }),
                    selection.end());
}

void UnitSelector::deleteOneInSelection() {
    pruneSelection();
    if (selection.empty())
        return;
    // Deletes only the first live entry; the entry stays in the list until the next prune finds
    // its unit deleted.
    if (std::shared_ptr<Unit> first = selection.front().lock())
        first->deleteElement();
}

std::vector<std::shared_ptr<Unit>> UnitSelector::getSelection() {
    pruneSelection();
    std::vector<std::shared_ptr<Unit>> units;
    units.reserve(selection.size());
    for (const auto& entry : selection) {
        if (std::shared_ptr<Unit> unit = entry.lock())
            units.push_back(std::move(unit));
    }
    return units;
}

void UnitSelector::moveSelection(const glm::vec2& point) {
    for (const auto& unit : getSelection())
        unit->setTarget(point);
}

void UnitSelector::goBackToSelection(HeightmapCamera& camera) {
    const std::vector<std::shared_ptr<Unit>> units = getSelection();
    if (units.empty())
        return;
    // Aims the camera at the mean position of the live selected units.
    glm::vec2 sum(0.0f);
    for (const auto& unit : units)
        sum += unit->getPosition();
    // The camera's own setter clamps the aim point to the heightmap.
    camera.setAim2DPosition(sum / static_cast<float>(units.size()));
}

void UnitSelector::clearTexts() {
    // Callers check inGameText beforehand, since this reads it without a test.
    inGameText->texts.clear();
}

void UnitSelector::showText(const std::string& text, glm::ivec2 position) {
    // A deleted selector makes no element.
    if (isDeleted())
        return;
    // Made on first need; made again if a script deleted it or its UI manager
    // went away, since such an element is no longer drawn.
    if (!inGameText || inGameText->isDeleted() || !inGameText->getManager()) {
        std::shared_ptr<Window> window = getWindow();
        std::shared_ptr<UIManager> uiManager = window ? window->findComponent<UIManager>() : nullptr;
        if (!uiManager)
            throw std::runtime_error("No UIManager attached to the window, cannot display in-game text");
        // The element is made through the UI manager, and the cast checks that what came back
        // really is an InGameText before it is kept.
        std::shared_ptr<UIElement> element = uiManager->create(py::type::of<InGameText>(), py::args());
        std::shared_ptr<InGameText> created = std::dynamic_pointer_cast<InGameText>(element);
        if (!created)
            throw std::runtime_error("The UI manager did not make an InGameText");
        inGameText = std::move(created);
    }
    // Each text is appended to the list that clearTexts empties at the next updateVisuals, so
    // texts last one frame unless shown again.
    inGameText->texts.push_back(InGameText::TextEntry{text, position, glm::vec2(0.5f, 1.0f)});
}
