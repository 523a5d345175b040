#include "units/Unit.h"

#include "base/ScopeGuard.h"
#include "core/Window.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/DirectionSectors.h"
#include "units/SelectorGeometry.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitStore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
std::shared_ptr<UnitManager> requireManager(std::shared_ptr<UnitManager> manager) {
    if (!manager)
        throw std::invalid_argument("Invalid UnitManager object");
    return manager;
}

std::shared_ptr<UnitAsset> requireLoadedAsset(std::shared_ptr<UnitAsset> asset) {
    if (!asset)
        throw std::invalid_argument("Invalid UnitAsset object");
    if (!asset->isLoaded())
        throw std::runtime_error("The unit's asset is not loaded: load it first, or create the unit through its "
                                 "UnitManager, which loads it");
    return asset;
}

// The C generator's value as a fraction of its largest value.
float randomFraction() {
    return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool sameBits(float a, float b) {
    return bitsOf(a) == bitsOf(b);
}
} // namespace

Unit::Unit(const std::shared_ptr<UnitManager>& owner, std::shared_ptr<UnitAsset> assetIn, glm::vec2 startPosition)
    : ManagedElement(requireManager(owner)), asset(requireLoadedAsset(std::move(assetIn))),
      animatedAsset(std::dynamic_pointer_cast<AnimatedUnitAsset>(asset)), record(nullptr),
      ownRecord(std::make_unique<UnitState>()) {
    record = ownRecord.get();
    record->owner = this;
    record->asset = asset.get();
    record->animated = animatedAsset.get();
    record->sizeFactor = owner->baseUnitSizeFactor;
    record->orientation = randomFraction() * 360.0f;
    setPosition(startPosition);
    record->layer = 0.0f;
    const size_t spriteCount = asset->sprites.empty() ? 0 : asset->sprites[0].size();
    setCurrentSprite(spriteCount > 0 ? static_cast<int>(static_cast<size_t>(std::rand()) % spriteCount) : 0);
    if (animatedAsset) {
        record->canBeSelected = true;
        startAnimation(0, 1.0f, py::object());
    }
}

Unit::~Unit() {
    if (store)
        store->forget(record);
}

std::shared_ptr<UnitManager> Unit::getUnitManager() const {
    return std::static_pointer_cast<UnitManager>(std::static_pointer_cast<Manager<Unit>>(getManager()));
}

void Unit::deleteElement() {
    // Released after the base deletion: the last reference to another unit
    // may go with it, whose own release may run script code.
    std::shared_ptr<TargetInterface> followedUnit;
    if (!isDeleted()) {
        py::object callback = std::move(animationCallback);
        animationCallback = py::object();
        onTargetOrDirectionSet.close();
        onStoppedMoving.close();
        onTeleported.close();
        if (state().target == UnitState::Target::Element && followed.holding())
            followedUnit = followed.release();
    }
    state().deleted = true;
    ManagedElement::deleteElement();
}

bool Unit::holdsWhatItFollows() const {
    return isListed() && !isDeleted();
}

void Unit::holdWhatItFollows() {
    if (state().target != UnitState::Target::Element || !holdsWhatItFollows())
        return;
    const std::shared_ptr<TargetInterface> current = followed.get();
    if (current && current.get() != static_cast<TargetInterface*>(this))
        followed.hold();
}

Unit* Unit::unitHeldAlone() const {
    const std::shared_ptr<TargetInterface>& held = followed.holding();
    if (!held || held.use_count() != 1)
        return nullptr;
    return dynamic_cast<Unit*>(held.get());
}

void Unit::visitOwnObjects(ScriptVisitor& visit) const {
    onTargetOrDirectionSet.visitHeldObjects(visit);
    onStoppedMoving.visitHeldObjects(visit);
    onTeleported.visitHeldObjects(visit);
    visit(animationCallback.ptr());
}

void Unit::releaseOwnObjects() {
    py::object callback = std::move(animationCallback);
    animationCallback = py::object();
    onTargetOrDirectionSet.releaseHeldObjects();
    onStoppedMoving.releaseHeldObjects();
    onTeleported.releaseHeldObjects();
}

void Unit::visitHeldObjects(ScriptVisitor& visit) const {
    visitOwnObjects(visit);
    // (A unit held alone is not listed: it holds no unit of its own.)
    if (const Unit* alone = unitHeldAlone())
        alone->visitOwnObjects(visit);
}

void Unit::releaseHeldObjects() {
    releaseOwnObjects();
    if (Unit* alone = unitHeldAlone())
        alone->releaseOwnObjects();
}

void Unit::setPosition(glm::vec2 p) {
    auto owner = getUnitManager();
    if (!owner)
        throw std::runtime_error("This unit's UnitManager no longer exists");
    const float height = owner->getHeightmap().getHeight(p);
    record->height = height;
    record->position = p;
}

SpriteInfo Unit::spriteRecord(const UnitAsset& asset, int layer, int sprite) {
    const std::vector<SpriteInfo>& list = asset.sprites.at(static_cast<size_t>(layer));
    if (list.empty()) {
        // A layer without sprite records shows its whole surface, anchored at
        // the middle of its bottom edge (as getTexCoords covers it).
        const glm::ivec2 size = asset.textureArray->sizes.at(static_cast<size_t>(layer));
        return SpriteInfo{0, 0, size.x, size.y, size.x / 2, size.y};
    }
    if (sprite < 0 || static_cast<size_t>(sprite) >= list.size())
        throw std::out_of_range("Sprite " + std::to_string(sprite) + " out of range: layer " +
                                std::to_string(layer) + " has " + std::to_string(list.size()) + " sprites");
    return list[static_cast<size_t>(sprite)];
}

void Unit::setCurrentSprite(int i) {
    buildQuad(*record, i);
}

void Unit::buildQuad(UnitState& r, int i) {
    const int layer = r.currentTexture();
    const UnitAsset& asset = *r.asset;
    const glm::vec4 uv = asset.getTexCoords(layer, i);
    const SpriteInfo s = spriteRecord(asset, layer, i);
    const float f = r.sizeFactor;
    // (A record from a script may hold any int, the most negative one too.)
    const float w = std::fabs(static_cast<float>(s.w));
    const float h = std::fabs(static_cast<float>(s.h));
    const float left = -static_cast<float>(s.hotspotX) * f;
    const float right = left + w * f;
    const float bottom = (static_cast<float>(s.hotspotY) - h) * f;
    const float top = bottom + h * f;
    r.currentSprite = i;
    r.quadLayer = layer;
    r.quadSizeFactor = r.sizeFactor;
    r.quadLoadCount = asset.loadCount;
    r.texRect = uv;
    r.quadLeft = left;
    r.quadRight = right;
    r.quadBottom = bottom;
    r.quadTop = top;
}

void Unit::setCurrentTexture(int layer) {
    if (layer < 0 || layer >= getNumTextures())
        throw std::out_of_range("Texture layer " + std::to_string(layer) + " out of range: the asset has " +
                                std::to_string(getNumTextures()) + " layers");
    record->layer = static_cast<float>(layer);
}

void Unit::setSizeFactor(float f) {
    record->sizeFactor = f;
    setCurrentSprite(record->currentSprite);
}

void Unit::setType(int t) {
    auto owner = getUnitManager();
    record->type = t;
    record->lineOfSight = owner ? owner->getTypeLineOfSight(t) : 0.0f;
    if (owner)
        owner->visibilityChanged();
}

void Unit::setLineOfSight(float radius) {
    record->lineOfSight = radius;
    if (auto owner = getUnitManager())
        owner->visibilityChanged();
}

float Unit::wrapAngle(float a) {
    const float wrapped = a - 360.0f * std::trunc(a / 360.0f);
    return a < 0.0f ? wrapped + 360.0f : wrapped;
}

float Unit::headingRadians(glm::vec2 d) {
    const float theta = std::acos(std::clamp(d.x, -1.0f, 1.0f));
    return d.y <= 0.0f ? -theta : theta;
}

float Unit::headingDegrees(glm::vec2 d) {
    return headingRadians(d) * 57.29578f;
}

void Unit::setOrientation(float degrees) {
    record->orientation = wrapAngle(degrees);
    record->orientationPending = false;
}

float Unit::getOrientation() const {
    return orientationOf(*record);
}

float Unit::orientationOf(const UnitState& r) {
    if (r.orientationPending)
        return wrapAngle(headingDegrees(r.orientationDirection) - r.orientationCamera);
    return r.orientation;
}

void Unit::applyDirection(glm::vec2 v) {
    setDirectionOf(*record, v);
}

void Unit::clearTarget() {
    record->target = UnitState::Target::None;
    HeldReference<TargetInterface> dropped = std::move(followed);
    followed = HeldReference<TargetInterface>();
}

void Unit::setDirection(glm::vec2 v) {
    applyDirection(v);
    record->stopOnReachTarget = false;
    clearTarget();
    if (record->speed == 0.0f)
        onTargetOrDirectionSet.broadcast();
}

void Unit::setTarget(glm::vec2 point) {
    clearTarget();
    UnitState& r = *record;
    r.target = UnitState::Target::Point;
    r.targetPoint = point;
    r.stopOnReachTarget = true;
    applyDirection(point - r.position);
    if (record->speed == 0.0f)
        onTargetOrDirectionSet.broadcast();
}

void Unit::setTarget(const std::shared_ptr<Unit>& unit) {
    std::shared_ptr<TargetInterface> target = std::static_pointer_cast<TargetInterface>(unit);
    clearTarget();
    if (target) {
        followed = HeldReference<TargetInterface>(target);
        // Only a listed unit that is not deleted holds what it follows (two
        // that follow each other would keep each other for good, and no
        // manager deletes a unit it does not list), and a unit never holds
        // itself. (`target` keeps it for this call.)
        if (!holdsWhatItFollows() || unit.get() == this)
            followed.release();
        record->target = UnitState::Target::Element;
    }
    record->stopOnReachTarget = false;
    if (target)
        applyDirection(target->getPosition() - record->position);
    if (record->speed == 0.0f)
        onTargetOrDirectionSet.broadcast();
}

std::shared_ptr<TargetInterface> Unit::currentTarget() const {
    switch (record->target) {
    case UnitState::Target::Point:
        return std::make_shared<StaticTarget>(record->targetPoint);
    case UnitState::Target::Element:
        return followed.get();
    case UnitState::Target::None:
        break;
    }
    return nullptr;
}

void Unit::stopMoving() {
    record->speed = 0.0f;
    onStoppedMoving.broadcast();
}

bool Unit::hasReachedTarget() const {
    glm::vec2 at;
    if (record->target == UnitState::Target::Point) {
        at = record->targetPoint;
    } else if (record->target == UnitState::Target::Element) {
        const std::shared_ptr<TargetInterface> current = followed.get();
        if (!current)
            return false;
        at = current->getPosition();
    } else {
        return false;
    }
    const glm::vec2 d = at - record->position;
    return record->targetAcceptanceRadius * record->targetAcceptanceRadius > glm::dot(d, d);
}

glm::vec2 Unit::getTargetPosition() const {
    if (record->target == UnitState::Target::Point)
        return record->targetPoint;
    if (record->target == UnitState::Target::Element) {
        if (const std::shared_ptr<TargetInterface> current = followed.get())
            return current->getPosition();
    }
    throw std::runtime_error("No valid target");
}

std::vector<std::shared_ptr<Unit>> Unit::getVisibleUnits() {
    auto owner = getUnitManager();
    if (!owner)
        throw std::runtime_error("This unit's UnitManager no longer exists");
    return owner->getVisibleUnits(record->position, record->type, record->lineOfSight);
}

bool Unit::isAnimationLoaded(int i) const {
    if (!animatedAsset || !asset->textureArray)
        return false;
    return i >= 0 && i < asset->textureArray->layerCount && static_cast<size_t>(i) < asset->assetPaths.size() &&
           !asset->assetPaths[static_cast<size_t>(i)].empty();
}

void Unit::startAnimation(int i, float newSpeed, py::object callback) {
    if (isDeleted())
        return;
    if (!animatedAsset)
        throw std::runtime_error("No animation asset has been specified");
    if (!isAnimationLoaded(i)) {
        const size_t layers = asset->textureArray ? static_cast<size_t>(asset->textureArray->layerCount) : 0;
        const int count = static_cast<int>(std::min(layers, asset->assetPaths.size()));
        if (i < 0 || i >= count)
            throw std::out_of_range("startAnimation: animation index " + std::to_string(i) +
                                    " is out of range, the asset has " + std::to_string(count) +
                                    (count == 0 ? " animations"
                                     : count == 1
                                         ? " animation (index 0)"
                                         : " animations (indices 0 to " + std::to_string(count - 1) + ")"));
        throw std::out_of_range("Trying to start an animation whose asset hasn't been loaded");
    }
    const float previousLayer = record->layer;
    {
        auto restore = ut::onFailure([&] { record->layer = previousLayer; });
        record->layer = static_cast<float>(i);
        const int d = animatedAsset->getDirectionIndex(getOrientation());
        setCurrentSprite(d * animatedAsset->getNbSteps(i));
    }
    UnitState& r = *record;
    r.currentAnimFrame = 0;
    r.timeInFrame = 0;
    r.animPaused = false;
    r.animSpeed = newSpeed;
    animationCallback = callback.is_none() ? py::object() : std::move(callback);
}

void Unit::setCurrentAnimFrame(int frame) {
    if (animatedAsset) {
        const int steps = animatedAsset->getNbSteps(getCurrentTexture());
        if (frame < 0 || frame >= std::max(steps, 1))
            throw std::out_of_range("Animation frame " + std::to_string(frame) +
                                    " out of range: the animation has " + std::to_string(steps) +
                                    " frames per direction");
    }
    record->currentAnimFrame = frame;
}

void Unit::step(UnitState& stepped, int stepMs, Heightmap& heightmap, bool wrapAroundWorld) {
    // (A deleted unit is stepped too when a callback of this step deleted it.)
    // Script code run by the broadcasts below may move the record: it is read
    // again after each.
    UnitState* r = &stepped;
    const float s0 = r->speed;
    float s = s0;

    if (r->target != UnitState::Target::None) {
        // A followed element is held while it is looked at; one that is gone
        // (a referred one no longer exists) counts as invalid, as it was when
        // the unit still held it.
        std::shared_ptr<TargetInterface> element;
        glm::vec2 targetPosition = r->targetPoint;
        bool valid = true;
        if (r->target == UnitState::Target::Element) {
            element = followed.get();
            valid = element && element->isValid();
            if (valid)
                targetPosition = element->getPosition();
        }
        if (!valid) {
            stopMoving();
            record->stopOnReachTarget = false;
            clearTarget();
            element.reset();
            r = record;
        } else {
            const glm::vec2 toTarget = targetPosition - r->position;
            const float radius2 = r->targetAcceptanceRadius * r->targetAcceptanceRadius;
            const bool inside = radius2 > glm::dot(toTarget, toTarget);
            if (r->stopOnReachTarget && inside) {
                stopMoving();
                r = record;
                r->stopOnReachTarget = false;
            } else {
                setDirectionOf(*r, toTarget);
                if (inside) {
                    const glm::vec2 velocity = element ? element->getVelocity() : glm::vec2(0.0f);
                    s = std::min(s0, std::sqrt(std::max(0.0f, glm::dot(r->direction, velocity))));
                }
            }
        }
    }

    if (r->direction != glm::vec2(0.0f)) {
        const float seconds = static_cast<float>(stepMs) / 1000.0f;
        glm::vec2 p(seconds * (r->direction.x * s) + r->position.x,
                    seconds * (s * r->direction.y) + r->position.y);
        const glm::vec2 unwrapped = p;
        bool wrapped = false;
        if (wrapAroundWorld) {
            const glm::vec2 extent = glm::vec2(heightmap.getNbVertices() - glm::ivec2(1, 1));
            for (int axis = 0; axis < 2; ++axis) {
                if (p[axis] < 0.0f) {
                    p[axis] += extent[axis];
                    wrapped = true;
                } else if (p[axis] > extent[axis]) {
                    p[axis] -= extent[axis];
                    wrapped = true;
                }
            }
        }
        float height;
        if (heightmap.navigableHeight(p, height)) {
            r->position = p;
            r->height = height;
        } else {
            stopMoving();
            r = record;
        }
        if (wrapped) {
            onTeleported.broadcastValues(unwrapped);
            r = record;
        }
    }

    if (!stepAnimationQuickly(*r, stepMs))
        stepAnimation(stepMs);
}

bool Unit::stepAnimationQuickly(UnitState& r, int stepMs) {
    if (r.animSpeed == 0.0f || r.animPaused || !r.animated || r.deleted)
        return true;
    const AnimatedUnitAsset& a = *r.animated;
    const int layer = r.currentTexture();
    const size_t l = static_cast<size_t>(layer);
    // The layer's timings, read as the asset's getters read them; a layer
    // one of them lacks goes the checked way (which throws as they do).
    if (layer < 0 || l >= a.sprites.size() || l >= a.animDurations.size() || l >= a.replayDelays.size() ||
        stepMs < 0)
        return false;
    const int nbFrames = a.framesPerDirection(l);
    if (nbFrames <= 0)
        return true; // an animation without frames has nothing to step through
    const float duration = a.animDurations[l];
    UnitState::FrameLength& length = r.frameLength;
    if (length.frames != nbFrames || length.durationBits != bitsOf(duration) ||
        length.speedBits != bitsOf(r.animSpeed)) {
        // As getFrameDurationMs and stepAnimation make it.
        const int32_t durationMs = truncateToInt32(duration * 1000.0f / static_cast<float>(std::max(nbFrames, 1)));
        int32_t frameMs = truncateToInt32(static_cast<float>(durationMs) / r.animSpeed);
        length =
            UnitState::FrameLength{bitsOf(duration), bitsOf(r.animSpeed), nbFrames, frameMs < 1 ? 1 : frameMs};
    }
    const int64_t frameMs = length.frameMs;
    // Within the current frame or into the next one (no play ends): the
    // frame and time that the general stepping gives, without its divisions.
    const int64_t frame = r.currentAnimFrame;
    const int64_t time = static_cast<int64_t>(r.timeInFrame) + stepMs;
    if (frame < 0 || r.timeInFrame < 0)
        return false;
    if (time < frameMs && frame < nbFrames) {
        r.timeInFrame = static_cast<int32_t>(time);
        return true;
    }
    if (time < 2 * frameMs && frame + 1 < nbFrames) {
        r.currentAnimFrame = static_cast<int32_t>(frame + 1);
        r.timeInFrame = static_cast<int32_t>(time - frameMs);
        return true;
    }
    return false;
}

void Unit::stepAnimation(int stepMs) {
    if (record->animSpeed == 0.0f || record->animPaused || !animatedAsset || isDeleted())
        return;
    const int layer = getCurrentTexture();
    const int64_t nbFrames = animatedAsset->getNbSteps(layer);
    if (nbFrames <= 0)
        return; // an animation without frames has nothing to step through
    // Displayed length of one frame; a speed that makes it shorter than a
    // millisecond (or negative) steps one frame per millisecond.
    int64_t frameMs =
        truncateToInt32(static_cast<float>(animatedAsset->getFrameDurationMs(layer)) / record->animSpeed);
    if (frameMs < 1)
        frameMs = 1;
    // The asset keeps whatever delay the script gave; a negative one (down to
    // the most negative int a delay of -inf gives) counts as none.
    const int64_t replayDelayMs = std::max<int64_t>(animatedAsset->getReplayDelay(layer), 0);
    const int64_t lastFrameStartMs = (nbFrames - 1) * frameMs;
    const int64_t cycleMs = nbFrames * frameMs + replayDelayMs; // at least 1
    // Time since the play began, before this step and at its end. A play the
    // script left standing past its end (by changing the layer or the
    // asset's timings during it) ends at this step.
    const int64_t playedMs =
        std::clamp<int64_t>(record->currentAnimFrame * frameMs + record->timeInFrame, 0, cycleMs);
    const int64_t elapsedMs = playedMs + std::max(stepMs, 0);
    const auto show = [&](int64_t intoPlayMs) {
        UnitState& r = *record;
        if (intoPlayMs < nbFrames * frameMs) {
            r.currentAnimFrame = static_cast<int>(intoPlayMs / frameMs);
            r.timeInFrame = static_cast<int>(intoPlayMs % frameMs);
        } else { // the last frame, held through the replay delay
            r.currentAnimFrame = static_cast<int>(nbFrames - 1);
            r.timeInFrame = static_cast<int>(std::min<int64_t>(intoPlayMs - lastFrameStartMs, INT32_MAX));
        }
    };
    if (elapsedMs < cycleMs) {
        show(elapsedMs);
        return;
    }
    // One or more plays end in this step (several when a play is shorter than
    // a step): the callback is called once for each, in a row. While it runs,
    // the time counts from the start of the last frame.
    record->timeInFrame = static_cast<int>(std::min<int64_t>(elapsedMs - lastFrameStartMs, INT32_MAX));
    const int64_t calls = std::min(elapsedMs / cycleMs, maxEndCallsPerStep);
    for (int64_t call = 0; call < calls && animationCallback; ++call) {
        py::object callback = animationCallback; // the call may replace or release it
        callback();
        if (record->timeInFrame == 0)
            return; // the callback started an animation: its frame and time stay
        if (record->animPaused || isDeleted())
            break;
    }
    show(elapsedMs % cycleMs);
}

void Unit::orient(UnitState& r, float cameraAngle, const DirectionSectors* sectors) {
    // (Fields are written only when they change: a unit whose facing stays
    // leaves its memory clean.)
    if (r.direction != glm::vec2(0.0f)) {
        // The facing follows the direction: wrap(heading - cameraAngle),
        // worked out when something reads it.
        if (!r.orientationPending || !sameBits(r.orientationDirection.x, r.direction.x) ||
            !sameBits(r.orientationDirection.y, r.direction.y) || !sameBits(r.orientationCamera, cameraAngle)) {
            r.orientationDirection = r.direction;
            r.orientationCamera = cameraAngle;
            r.orientationPending = true;
        }
    } else {
        // A unit without a direction keeps its facing in the world while the
        // camera turns.
        r.orientation = wrapAngle(r.lastCameraAngle + orientationOf(r) - cameraAngle);
        r.orientationPending = false;
    }
    if (!sameBits(r.lastCameraAngle, cameraAngle))
        r.lastCameraAngle = cameraAngle;
    if (!r.animated)
        return;
    const AnimatedUnitAsset& a = *r.animated;
    const int directions = a.getNbDirections();
    int index = -1;
    if (r.orientationPending) {
        if (directions == 1)
            index = 0; // a single direction shows whatever the facing
        else if (sectors && directions == DirectionSectors::directions && sectors->cameraAngle() == cameraAngle)
            index = sectors->index(r.orientationDirection);
    }
    if (index < 0)
        index = a.getDirectionIndex(orientationOf(r));
    if (r.currentAnimationOrientation != index)
        r.currentAnimationOrientation = index;
    const int layer = r.currentTexture();
    const int steps = layer >= 0 && static_cast<size_t>(layer) < a.sprites.size()
                          ? a.framesPerDirection(static_cast<size_t>(layer))
                          : a.getNbSteps(layer); // (throws)
    const int frame = std::clamp(r.currentAnimFrame, 0, std::max(steps - 1, 0));
    const int sprite = r.currentAnimationOrientation * steps + frame;
    if (sprite == r.currentSprite && layer == r.quadLayer && r.sizeFactor == r.quadSizeFactor &&
        r.asset->loadCount == r.quadLoadCount)
        return; // the quad already shows this sprite
    buildQuad(r, sprite);
}

glm::ivec4 Unit::getScreenRect() {
    std::shared_ptr<Window> window = getWindow();
    if (!window)
        throw std::runtime_error("This unit's window no longer exists");
    glm::ivec2 size;
    SDL_GetWindowSize(window->requireSDLWindow(), &size.x, &size.y);
    // The selector's own arithmetic, which saturates coordinates of corners
    // projected far outside the window instead of overflowing.
    return selectorgeom::screenRect(record->screenCorners, size);
}

int Unit::getNumSprites() const {
    const int layer = getCurrentTexture();
    if (layer < 0 || static_cast<size_t>(layer) >= asset->sprites.size())
        return 0;
    return static_cast<int>(asset->sprites[static_cast<size_t>(layer)].size());
}

int Unit::getNumTextures() const {
    return asset->textureArray ? asset->textureArray->layerCount : 0;
}

std::array<glm::vec3, 4> Unit::cornerOffsets() const {
    const UnitState& r = *record;
    return {glm::vec3(0.0f, r.quadRight, r.quadTop), glm::vec3(0.0f, r.quadLeft, r.quadTop),
            glm::vec3(0.0f, r.quadLeft, r.quadBottom), glm::vec3(0.0f, r.quadRight, r.quadBottom)};
}

std::array<glm::vec3, 4> Unit::cornerPositions() const {
    const glm::vec3 p = record->groundPosition();
    return {p, p, p, p};
}

std::array<glm::vec2, 4> Unit::cornerTexCoords() const {
    const glm::vec4 uv = record->texRect;
    return {glm::vec2(uv.x + uv.z, uv.y), glm::vec2(uv.x, uv.y), glm::vec2(uv.x, uv.y + uv.w),
            glm::vec2(uv.x + uv.z, uv.y + uv.w)};
}

std::array<float, 4> Unit::cornerLayers() const {
    const float layer = record->layer;
    return {layer, layer, layer, layer};
}

std::array<glm::vec3, 4> Unit::cornerNormals() const {
    const glm::vec3 n = record->normal;
    return {n, n, n, n};
}
