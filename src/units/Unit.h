#pragma once
// Unit: one sprite character on the terrain. It moves at a speed in a
// direction or towards a target (a point or another unit), wraps around the
// world's edges when its manager allows it, stops on ground that is not
// navigable and, with an animated asset, plays animations in eight directions
// that follow its facing as seen from the camera. Units live in a
// UnitManager, which steps, orients, queries and draws them.
//
// What the steps and frames work on (position, movement, animation timing,
// facing, the sprite quad, its projection) is the unit's record, UnitState:
// in its manager's store while the unit is listed, held by the unit itself
// otherwise (see units/UnitStore.h). state() reaches it wherever it is. Code
// that runs script code (a delegate's broadcast, a callback, the release of
// a reference that may be the last) reads state() again afterwards: the
// script may have moved the record meanwhile.
#include "core/Delegate.h"
#include "core/HeldReference.h"
#include "core/ManagedElement.h"
#include "core/TargetInterface.h"
#include "units/UnitState.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedUnitAsset;
class DirectionSectors;
class Heightmap;
class UnitAsset;
class UnitManager;
class UnitStore;
struct SpriteInfo;

class StaticTarget : public TargetInterface {
public:
    explicit StaticTarget(glm::vec2 at) : point(at) {}
    glm::vec2 getVelocity() const override { return glm::vec2(0.0f); }
    glm::vec2 getPosition() const override { return point; }
    bool isValid() const override { return true; }

    glm::vec2 point;
};

class Unit : public ManagedElement, public TargetInterface {
public:
    Unit(const std::shared_ptr<UnitManager>& manager, std::shared_ptr<UnitAsset> asset, glm::vec2 position);
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    ~Unit() override;

    void deleteElement() override;
    // The callables of the unit's delegates and its animation callback, and
    // those of the unit it follows when it alone holds that unit (one made
    // with its constructor, which no manager lists, whose Python object is
    // gone: it lives as long as this unit holds it).
    void visitHeldObjects(ScriptVisitor& visit) const override;
    void releaseHeldObjects() override;
    virtual void setDirection(glm::vec2 direction);
    virtual void setTarget(glm::vec2 point);

    glm::vec2 getVelocity() const override { return record->speed * record->direction; }
    glm::vec2 getPosition() const override { return record->position; }
    bool isValid() const override { return !isDeleted(); }

    UnitState& state() { return *record; }
    const UnitState& state() const { return *record; }

    void setPosition(glm::vec2 p);
    // Chooses sprite i of the current layer and rebuilds the quad from it.
    // Throws std::out_of_range for an index outside the layer's sprites.
    void setCurrentSprite(int i);
    // Throws std::out_of_range for a layer the asset does not have.
    void setCurrentTexture(int layer);
    int getCurrentTexture() const { return record->currentTexture(); }
    void setSizeFactor(float f);
    float getSizeFactor() const { return record->sizeFactor; }
    void setType(int t);
    int getType() const { return record->type; }
    void setLineOfSight(float radius);
    float getLineOfSight() const { return record->lineOfSight; }
    void setCanBeSelected(bool value) { record->canBeSelected = value; }
    bool getCanBeSelected() const { return record->canBeSelected; }
    void setOrientation(float degrees);
    // The facing relative to the camera (Python "_orientation").
    float getOrientation() const;
    void applyDirection(glm::vec2 v);
    // A listed unit that is not deleted holds the unit it follows; any other
    // (one made with its constructor and not listed yet, a deleted one) and a
    // unit that follows itself only refer to it, see followed.
    void setTarget(const std::shared_ptr<Unit>& unit);
    // Called by the manager once it lists the unit: the unit it followed
    // before, and still refers to, is held from now on.
    void holdWhatItFollows();
    void stopMoving();
    bool hasReachedTarget() const;
    glm::vec2 getTargetPosition() const;
    // The target as an object: the followed element (held or referred to;
    // null once a referred one is gone), a point as a new StaticTarget, or
    // null without a target.
    std::shared_ptr<TargetInterface> currentTarget() const;
    std::vector<std::shared_ptr<Unit>> getVisibleUnits();
    bool isAnimationLoaded(int i) const;
    void startAnimation(int i, float speed, py::object callback);
    // Checked write of the frame within the current animation.
    void setCurrentAnimFrame(int frame);

    // Once per simulation step (movement, then animation), with the manager's
    // wrap-around setting.
    void updatePosition(int stepMs, Heightmap& heightmap, bool wrapAroundWorld) {
        step(*record, stepMs, heightmap, wrapAroundWorld);
    }
    // The same on the unit's record as the caller found it (the manager's
    // walk over its store), so that the unit object itself is only reached
    // for what lies outside the record (a followed unit, a broadcast).
    void step(UnitState& record, int stepMs, Heightmap& heightmap, bool wrapAroundWorld);
    // Once per frame, with the camera's angle in degrees.
    void updateDisplayedOrientation(float cameraAngle) { orient(*record, cameraAngle, nullptr); }
    // The same on a record; `sectors`, when given, are the direction indices
    // of that camera angle (found without trigonometry, the same as the
    // angle gives). Runs no script code and reaches nothing but the record
    // and its asset.
    static void orient(UnitState& record, float cameraAngle, const DirectionSectors* sectors);
    // The facing of a record (see UnitState::orientation).
    static float orientationOf(const UnitState& record);
    glm::ivec4 getScreenRect();
    int getNumSprites() const;
    int getNumTextures() const;
    std::shared_ptr<UnitManager> getUnitManager() const;

    // The renderer's per-corner arrays, spread from the record; corners are
    // right-top, left-top, left-bottom, right-bottom.
    std::array<glm::vec3, 4> cornerOffsets() const;
    std::array<glm::vec3, 4> cornerPositions() const;
    std::array<glm::vec2, 4> cornerTexCoords() const;
    std::array<float, 4> cornerLayers() const;
    std::array<glm::vec3, 4> cornerNormals() const;

    // wrap(a) into [0, 360]: a - 360 * trunc(a / 360), plus 360 when a < 0.
    static float wrapAngle(float degrees);
    // Signed angle from the world x axis to a horizontal unit direction, in
    // radians (acos of x, negative when y <= 0) and in degrees.
    static float headingRadians(glm::vec2 direction);
    static float headingDegrees(glm::vec2 direction);

    // The most end-of-play callbacks one animation step makes: a 1 ms play in
    // a step of 2^31 ms would otherwise keep one frame busy for hours. The
    // plays beyond it end uncalled; the frame shown keeps its phase.
    static constexpr int64_t maxEndCallsPerStep = 1000;

    const std::shared_ptr<UnitAsset> asset;
    // The asset when it is animated (sharing its ownership), else null.
    const std::shared_ptr<AnimatedUnitAsset> animatedAsset;

    bool shouldDisplayGauge = true;
    float displayablePercentageValue = 0.0f;
    glm::vec4 displayableValueColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::string displayableText;
    py::object animationCallback;
    Delegate onTargetOrDirectionSet;
    Delegate onStoppedMoving;
    Delegate onTeleported;

private:
    friend class UnitStore;

    // The record, here or in a store.
    UnitState* record;
    std::unique_ptr<UnitState> ownRecord; // while the record is not in a store
    UnitStore* store = nullptr;           // the store that holds the record
    uint64_t storeMark = 0;               // the store's bookkeeping during a layout

    // The element the unit follows (record->target is Element): held from
    // the unit's listing to its deletion, and a mere reference otherwise, so
    // that a deleted unit keeps no other element alive and a unit no manager
    // lists never holds one (two units that follow each other would keep
    // each other for good; a manager that goes deletes the units it lists,
    // which breaks such a ring of listed units).
    HeldReference<TargetInterface> followed;
    // Listed and not deleted: a followed unit is held, not only referred to.
    bool holdsWhatItFollows() const;
    // The unit followed and held by this one alone, or null.
    Unit* unitHeldAlone() const;
    void visitOwnObjects(ScriptVisitor& visit) const;
    void releaseOwnObjects();

    // Advances the current animation by one step; the end-of-play callback is
    // called once for each play that ends within the step.
    void stepAnimation(int stepMs);
    // The same, when no play ends in the step and the asset has every timing
    // of the current layer (false otherwise, nothing done).
    static bool stepAnimationQuickly(UnitState& record, int stepMs);
    // Sprite i of the record's current layer: its quad and texture rectangle.
    static void buildQuad(UnitState& record, int sprite);
    // The sprite record the quad is built from: sprite i of layer L, or the
    // whole layer when the layer has no sprite records.
    static SpriteInfo spriteRecord(const UnitAsset& asset, int layer, int sprite);
    // applyDirection on a record.
    static void setDirectionOf(UnitState& record, glm::vec2 v) {
        record.direction = v == glm::vec2(0.0f) ? glm::vec2(0.0f) : v / glm::length(v);
    }
    // Drops the target (and a followed element, which may be the last
    // reference to it).
    void clearTarget();
};

// The bound list type of units (the binding layer's list methods); nothing in
// the engine takes or returns it.
class UnitVector : public std::vector<std::shared_ptr<Unit>> {
public:
    using std::vector<std::shared_ptr<Unit>>::vector;
};
