#pragma once
// UnitState: what the per-step and per-frame work of a unit reads and writes,
// in one record: movement, animation timing, facing, the sprite quad and its
// projection on screen. A listed unit's record lives in its manager's store
// (units/UnitStore.h), side by side with the other units' records in list
// order, so that the walks over all units run through contiguous memory; a
// unit outside a manager's list (not listed yet, deleted, or outliving its
// manager) keeps its record itself. The Unit object, which is what scripts
// and the rest of the engine see, refers to its record wherever it lies.
//
// The renderer's per-corner arrays are not stored four times over: the quad
// is its four edges, the texture rectangle its (u, v, w, h), the layer and
// the cell normal one value each; Unit's corner accessors and the renderer
// spread them over the four corners.
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

class AnimatedUnitAsset;
class Unit;
class UnitAsset;

// The fields are grouped by the walks that use them, one cache line each:
// the step reads and writes the first two lines, the frame update all four,
// the selector's projection the first and the last.
struct alignas(64) UnitState {
    // What a unit heads for besides its direction: nothing, a point of its
    // own (targetPoint), or another element (held by the Unit).
    enum class Target : uint8_t { None, Point, Element };

    // -- Movement and animation: every walk -------------------------------
    glm::vec2 position{0.0f, 0.0f};
    float height = 0.0f;
    glm::vec2 direction{0.0f, 0.0f}; // unit length, or (0, 0)
    float speed = 0.0f;
    glm::vec2 targetPoint{0.0f, 0.0f};
    float targetAcceptanceRadius = 0.5f;
    int32_t currentAnimFrame = -1;
    int32_t timeInFrame = 0;
    // The texture layer, as the float the renderer reads; the current
    // texture is its integer part.
    float layer = 0.0f;
    Target target = Target::None;
    bool stopOnReachTarget = false;
    bool animPaused = false;
    bool deleted = false; // the element's own flag, for the walks
    bool canBeSelected = false;
    bool behindCamera = false; // set by the selector's projection
    // See orientation below.
    bool orientationPending = false;
    // The unit whose record this is; none for a store's slot whose unit went.
    Unit* owner = nullptr;

    // -- Animation timing and the unit's objects: the step, the frame -----
    // The frame length the step last computed, with what it came from: the
    // layer's duration in seconds, its frame count and the speed (compared
    // bit for bit, NaN included).
    struct FrameLength {
        uint32_t durationBits = 0;
        uint32_t speedBits = 0;
        int32_t frames = -1;
        int32_t frameMs = 0;
    };
    alignas(64) FrameLength frameLength;
    float animSpeed = 1.0f;
    UnitAsset* asset = nullptr;
    AnimatedUnitAsset* animated = nullptr; // the asset when it is animated
    float sizeFactor = 1.0f;
    int32_t type = -1;
    float lineOfSight = 0.0f;
    // What the quad was last built from, so that the frame update skips
    // rebuilding an unchanged sprite.
    int32_t quadLayer = -1;
    float quadSizeFactor = 0.0f;
    uint32_t quadLoadCount = 0;

    // -- Facing and sprite: the frame ---------------------------------------
    // The facing relative to the camera, degrees. While orientationPending,
    // its value is wrap(heading(orientationDirection) - orientationCamera),
    // worked out when something reads it (Unit::getOrientation): the sprite
    // of a moving unit needs only its direction index, which the frame
    // update finds without trigonometry.
    alignas(64) float orientation = 0.0f;
    float lastCameraAngle = 0.0f;
    glm::vec2 orientationDirection{0.0f, 0.0f};
    float orientationCamera = 0.0f;
    int32_t currentAnimationOrientation = -1;
    int32_t currentSprite = -1;
    // The sprite's (u, v, w, h) on its layer: corner texture coordinates
    // (u + w, v), (u, v), (u, v + h), (u + w, v + h).
    glm::vec4 texRect{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 normal{0.0f, 0.0f, 0.0f}; // terrain cell normal under the unit

    // -- The quad and its projection: the frame, the selector -------------
    // The sprite quad in the model's y-z plane: corner offsets (0, right,
    // top), (0, left, top), (0, left, bottom), (0, right, bottom).
    alignas(64) float quadLeft = 0.0f;
    float quadRight = 0.0f;
    float quadBottom = 0.0f;
    float quadTop = 0.0f;
    // Written by the unit selector's projection.
    std::array<glm::vec3, 4> screenCorners{};

    int currentTexture() const { return static_cast<int>(layer); }
    glm::vec3 groundPosition() const { return glm::vec3(position, height); }
};
static_assert(sizeof(UnitState) == 256, "four cache lines");
static_assert(offsetof(UnitState, owner) < 64 && offsetof(UnitState, position) < 64,
              "a walk over the grid finds a unit's owner and position in one cache line");
