#pragma once
// Unit: one sprite character on the terrain. It moves at a speed in a
// direction or towards a target (a point or another unit), wraps around the
// world's edges when its manager allows it, stops on ground that is not
// navigable and, with an animated asset, plays animations in eight directions
// that follow its facing as seen from the camera. Units live in a
// UnitManager, which steps, orients, queries and draws them.
#include "core/Delegate.h"
#include "core/ManagedElement.h"
#include "core/TargetInterface.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedUnitAsset;
class Heightmap;
class UnitAsset;
class UnitManager;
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
    // The callables of the unit's delegates and its animation callback.
    void visitHeldObjects(ScriptVisitor& visit) const override;
    void releaseHeldObjects() override;
    virtual void setDirection(glm::vec2 direction);
    virtual void setTarget(glm::vec2 point);

    glm::vec2 getVelocity() const override { return speed * direction; }
    glm::vec2 getPosition() const override { return position; }
    bool isValid() const override { return !isDeleted(); }

    void setPosition(glm::vec2 p);
    // Chooses sprite i of the current layer and rebuilds the quad from it.
    // Throws std::out_of_range for an index outside the layer's sprites.
    void setCurrentSprite(int i);
    // Throws std::out_of_range for a layer the asset does not have.
    void setCurrentTexture(int layer);
    int getCurrentTexture() const { return static_cast<int>(cornerLayers[0]); }
    void setSizeFactor(float f);
    void setType(int t);
    void setOrientation(float degrees);
    void applyDirection(glm::vec2 v);
    // A listed unit that is not deleted holds the unit it follows; any other
    // (one made with its constructor and not listed yet, a deleted one) and a
    // unit that follows itself only refer to it, see releasedTarget.
    void setTarget(const std::shared_ptr<Unit>& unit);
    // Called by the manager once it lists the unit: the unit it followed
    // before, and still refers to, is held from now on.
    void holdWhatItFollows();
    void stopMoving();
    bool hasReachedTarget() const;
    glm::vec2 getTargetPosition() const;
    std::vector<std::shared_ptr<Unit>> getVisibleUnits();
    bool isAnimationLoaded(int i) const;
    void startAnimation(int i, float speed, py::object callback);
    // Checked write of the frame within the current animation.
    void setCurrentAnimFrame(int frame);

    // Once per simulation step (movement, then animation), with the manager's
    // wrap-around setting.
    void updatePosition(int stepMs, Heightmap& heightmap, bool wrapAroundWorld);
    // Once per frame, with the camera's angle in degrees.
    void updateDisplayedOrientation(float cameraAngle);
    glm::ivec4 getScreenRect();
    int getNumSprites() const;
    int getNumTextures() const;
    std::shared_ptr<UnitManager> getUnitManager() const;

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

    // Fields the per-step and per-frame updates read come first and the
    // corner arrays right after them, so that the hot part of a unit spans as
    // few cache lines as possible; what scripts and the selector use follows.
    std::shared_ptr<UnitAsset> asset;
    std::shared_ptr<AnimatedUnitAsset> animatedAsset;
    // What the unit heads for: a point it owns, or an element it follows
    // (another unit), held from the unit's listing to its deletion. Deletion
    // hands a followed element over to releasedTarget, so that a deleted unit
    // keeps no other element alive, and a unit no manager lists never holds
    // one: two units that follow each other would keep each other for good
    // (a manager that goes deletes the units it lists, which breaks such a
    // ring of listed units). currentTarget() reads either.
    std::shared_ptr<TargetInterface> target;
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 direction{0.0f, 0.0f};
    float height = 0.0f;
    float speed = 0.0f;
    float targetAcceptanceRadius = 0.5f;
    float sizeFactor = 1.0f;
    int type = -1;
    float lineOfSight = 0.0f;
    float lastCameraAngle = 0.0f;
    float _orientation = 0.0f;
    int currentAnimationOrientation = -1;
    int currentAnimFrame = -1;
    int timeInFrame = 0;
    float animSpeed = 1.0f;
    int currentSprite = -1;
    bool stopOnReachTarget = false;
    bool animPaused = false;
    bool canBeSelected = false;
    bool shouldDisplayGauge = true;

    // Per-corner data in the renderer's block order; corners are right-top,
    // left-top, left-bottom, right-bottom.
    std::array<glm::vec3, 4> cornerOffsets{};
    std::array<glm::vec3, 4> cornerPositions{};
    std::array<glm::vec2, 4> cornerTexCoords{};
    std::array<float, 4> cornerLayers{};
    std::array<glm::vec3, 4> cornerNormals{};
    std::array<glm::vec3, 4> screenCorners{};
    // Set by the unit selector's projection: the sprite lies (partly) behind
    // the camera, so it is not on screen (its corners are zero).
    bool behindCamera = false;

    float displayablePercentageValue = 0.0f;
    glm::vec4 displayableValueColor{0.0f, 0.0f, 0.0f, 0.0f};
    std::string displayableText;
    py::object animationCallback;
    Delegate onTargetOrDirectionSet;
    Delegate onStoppedMoving;
    Delegate onTeleported;

    // The target, owned or only referred to; null when there is none or a
    // referred one is gone.
    std::shared_ptr<TargetInterface> currentTarget() const {
        if (target)
            return target;
        return releasedTarget.lock();
    }

private:
    // The element the unit follows without keeping it alive (see target).
    std::weak_ptr<TargetInterface> releasedTarget;
    // Listed and not deleted: a followed unit is held, not only referred to.
    bool holdsWhatItFollows() const;
    // What the quad was last built from, so that the per-frame update skips
    // rebuilding an unchanged sprite.
    int quadLayer = -1;
    float quadSizeFactor = 0.0f;
    uint32_t quadLoadCount = 0;

    // Advances the current animation by one step; the end-of-play callback is
    // called once for each play that ends within the step.
    void stepAnimation(int stepMs);
    // The record the quad is built from: sprite i of layer L, or the whole
    // layer when the layer has no sprite records.
    SpriteInfo spriteRecord(int layer, int sprite) const;
    void refreshCornerPositions();
};

// The bound list type of units (the binding layer's list methods); nothing in
// the engine takes or returns it.
class UnitVector : public std::vector<std::shared_ptr<Unit>> {
public:
    using std::vector<std::shared_ptr<Unit>>::vector;
};
