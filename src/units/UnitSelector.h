#pragma once
// UnitSelector: the component that lets a script point at and select units on
// screen. Every frame it projects the sprite quad of every unit of its unit
// manager to the screen, prunes its selection and prepares, for each selected
// unit, a gauge, an optional text (through an InGameText of the window's UI
// manager) and optionally its hit box; its render pass draws those and the
// script's selection rectangle as screen rectangles. It reads no input: the
// script hands it the points and rectangles.
#include "core/Component.h"
#include "core/HeldReference.h"

#include <glm/glm.hpp>
#include <glm/gtx/hash.hpp>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class HeightmapCamera;
class InGameText;
class Unit;
class UnitManager;
class UnitStore;

class UnitSelector : public Component {
public:
    using Filter = std::function<bool(std::shared_ptr<Unit>)>;

    // Throws std::invalid_argument for a null unit manager.
    UnitSelector(const std::shared_ptr<Window>& window, std::shared_ptr<UnitManager> unitManager);
    ~UnitSelector() override;

    // Deletes the in-game text the selector made and lets go of the unit
    // manager (see unitManager), then the base deletion.
    void deleteElement() override;
    // A unit manager made with its constructor, whose Python object is gone,
    // lives as long as the selector that alone holds it: the selector reports
    // (and lets go of) the Python objects of that manager's units for it.
    void visitHeldObjects(ScriptVisitor& visit) const override;
    void releaseHeldObjects() override;

    void updateVisuals(int frameMs, Camera* camera) override;
    void render(Camera* camera) override;

    // Writes every unit's screenCorners for this camera.
    void updateUnitScreenCorners(Camera* camera);
    // The selectable unit whose screen rectangle is nearest to the pixel,
    // within maxDistance; among equal distances the one nearest to the
    // camera. Null when there is none.
    std::shared_ptr<Unit> getSelectableUnit(glm::ivec2 point, float maxDistance);
    // Selects the selectable units whose screen rectangles overlap rect
    // strictly (and that the filter accepts), after the current selection
    // when add, instead of it otherwise.
    void select(const glm::ivec4& rect, bool add);
    void select(const glm::ivec4& rect, bool add, const Filter& filter);

    void clearSelection();
    bool isSelectionEmpty();
    void addToSelection(const std::shared_ptr<Unit>& unit);
    void removeFromSelection(const std::shared_ptr<Unit>& unit);
    // Deletes the first selected unit; its entry goes at the next pruning.
    void deleteOneInSelection();
    std::vector<std::shared_ptr<Unit>> getSelection();
    // Aims the camera at the mean position of the selected units.
    void goBackToSelection(HeightmapCamera& camera);
    // Sends every selected unit towards the point.
    void moveSelection(const glm::vec2& point);
    // Drops the entries of units that are gone, deleted or not selectable.
    void pruneSelection();

    // The units' manager, held while the selector is live; a deleted
    // selector only refers to it, so that it keeps no other element alive,
    // and what it is still asked works while the manager lives.
    HeldReference<UnitManager> unitManager;
    // The UI element that shows the selected units' texts, made on first
    // need; it goes with the selector.
    std::shared_ptr<InGameText> inGameText;
    glm::ivec4 selectionRectangle{-1, -1, -1, -1};
    // This frame's gauge fills by colour, gauge frames and hit boxes.
    std::unordered_map<glm::vec4, std::vector<glm::ivec4>> gaugeFills;
    std::vector<glm::ivec4> gaugeFrames;
    std::vector<glm::ivec4> hitboxes;
    glm::ivec2 gaugeSize{20, 4};
    bool displayUnitSelectionHitboxes = false;
    bool displaySelectionRectangle = false;
    std::vector<std::weak_ptr<Unit>> selection;

    // Where the DPI zoom of the gauges comes from (the window's by default);
    // a test may substitute its own.
    float (*dpiZoom)() = nullptr;

private:
    // The manager, held or referred to; throws std::runtime_error once a
    // referred one is gone.
    std::shared_ptr<UnitManager> requireUnitManager() const;
    // Pixel size of the units' window.
    glm::ivec2 unitWindowSize();
    // Appends a text entry to the in-game text, creating that first.
    void showText(const std::string& text, glm::ivec2 position);
    void clearTexts();
    // Selects those of the candidates whose rectangles overlap rect; their
    // records are the store's slots when it is given (laid out as the
    // candidates), else reached through the units.
    void selectCandidates(const glm::ivec4& rect, const std::vector<std::shared_ptr<Unit>>& candidates,
                          UnitStore* store);
};
