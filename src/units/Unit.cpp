#include "units/Unit.h"

#include "core/Window.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/SelectorGeometry.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

// A target that is an element of its own (a unit), as opposed to a point.
bool isElement(const std::shared_ptr<TargetInterface>& target) {
    return dynamic_cast<const ManagedElement*>(target.get()) != nullptr;
}

// Whether the reference was ever set (it may have expired since).
bool refersTo(const std::weak_ptr<TargetInterface>& reference) {
    const std::weak_ptr<TargetInterface> none;
    return reference.owner_before(none) || none.owner_before(reference);
}
} // namespace

Unit::Unit(const std::shared_ptr<UnitManager>& owner, std::shared_ptr<UnitAsset> assetIn, glm::vec2 startPosition)
    : ManagedElement(requireManager(owner)), asset(requireLoadedAsset(std::move(assetIn))) {
    sizeFactor = owner->baseUnitSizeFactor;
    _orientation = randomFraction() * 360.0f;
    animatedAsset = std::dynamic_pointer_cast<AnimatedUnitAsset>(asset);
    setPosition(startPosition);
    cornerLayers.fill(0.0f);
    const size_t spriteCount = asset->sprites.empty() ? 0 : asset->sprites[0].size();
    setCurrentSprite(spriteCount > 0 ? static_cast<int>(static_cast<size_t>(std::rand()) % spriteCount) : 0);
    if (animatedAsset) {
        canBeSelected = true;
        startAnimation(0, 1.0f, py::object());
    }
}

Unit::~Unit() = default;

std::shared_ptr<UnitManager> Unit::getUnitManager() const {
    return std::static_pointer_cast<UnitManager>(std::static_pointer_cast<Manager<Unit>>(getManager()));
}

void Unit::deleteElement() {
    // Released after the base deletion: the last reference to another unit
    // may go with it, whose own release may run script code.
    std::shared_ptr<TargetInterface> followed;
    if (!isDeleted()) {
        py::object callback = std::move(animationCallback);
        animationCallback = py::object();
        onTargetOrDirectionSet.close();
        onStoppedMoving.close();
        onTeleported.close();
        if (isElement(target)) {
            releasedTarget = target;
            followed = std::move(target);
            target.reset();
        }
    }
    ManagedElement::deleteElement();
}

bool Unit::holdsWhatItFollows() const {
    return isListed() && !isDeleted();
}

void Unit::holdWhatItFollows() {
    if (target || !holdsWhatItFollows())
        return;
    std::shared_ptr<TargetInterface> followed = releasedTarget.lock();
    if (followed && followed.get() != static_cast<TargetInterface*>(this)) {
        target = std::move(followed);
        releasedTarget.reset();
    }
}

void Unit::visitHeldObjects(ScriptVisitor& visit) const {
    onTargetOrDirectionSet.visitHeldObjects(visit);
    onStoppedMoving.visitHeldObjects(visit);
    onTeleported.visitHeldObjects(visit);
    visit(animationCallback.ptr());
}

void Unit::releaseHeldObjects() {
    py::object callback = std::move(animationCallback);
    animationCallback = py::object();
    onTargetOrDirectionSet.releaseHeldObjects();
    onStoppedMoving.releaseHeldObjects();
    onTeleported.releaseHeldObjects();
}

void Unit::refreshCornerPositions() {
    cornerPositions.fill(glm::vec3(position, height));
}

void Unit::setPosition(glm::vec2 p) {
    auto owner = getUnitManager();
    if (!owner)
        throw std::runtime_error("This unit's UnitManager no longer exists");
    height = owner->getHeightmap().getHeight(p);
    position = p;
    refreshCornerPositions();
}

SpriteInfo Unit::spriteRecord(int layer, int sprite) const {
    const std::vector<SpriteInfo>& list = asset->sprites.at(static_cast<size_t>(layer));
    if (list.empty()) {
        // A layer without sprite records shows its whole surface, anchored at
        // the middle of its bottom edge (as getTexCoords covers it).
        const glm::ivec2 size = asset->textureArray->sizes.at(static_cast<size_t>(layer));
        return SpriteInfo{0, 0, size.x, size.y, size.x / 2, size.y};
    }
    if (sprite < 0 || static_cast<size_t>(sprite) >= list.size())
        throw std::out_of_range("Sprite " + std::to_string(sprite) + " out of range: layer " +
                                std::to_string(layer) + " has " + std::to_string(list.size()) + " sprites");
    return list[static_cast<size_t>(sprite)];
}

void Unit::setCurrentSprite(int i) {
    const int layer = getCurrentTexture();
    const glm::vec4 uv = asset->getTexCoords(layer, i);
    const SpriteInfo s = spriteRecord(layer, i);
    const float f = sizeFactor;
    // (A record from a script may hold any int, the most negative one too.)
    const float w = std::fabs(static_cast<float>(s.w));
    const float h = std::fabs(static_cast<float>(s.h));
    const float left = -static_cast<float>(s.hotspotX) * f;
    const float right = left + w * f;
    const float bottom = (static_cast<float>(s.hotspotY) - h) * f;
    const float top = bottom + h * f;
    currentSprite = i;
    quadLayer = layer;
    quadSizeFactor = sizeFactor;
    quadLoadCount = asset->loadCount;
    cornerTexCoords = {glm::vec2(uv.x + uv.z, uv.y), glm::vec2(uv.x, uv.y), glm::vec2(uv.x, uv.y + uv.w),
                       glm::vec2(uv.x + uv.z, uv.y + uv.w)};
    cornerOffsets = {glm::vec3(0.0f, right, top), glm::vec3(0.0f, left, top), glm::vec3(0.0f, left, bottom),
                     glm::vec3(0.0f, right, bottom)};
}

void Unit::setCurrentTexture(int layer) {
    if (layer < 0 || layer >= getNumTextures())
        throw std::out_of_range("Texture layer " + std::to_string(layer) + " out of range: the asset has " +
                                std::to_string(getNumTextures()) + " layers");
    cornerLayers.fill(static_cast<float>(layer));
}

void Unit::setSizeFactor(float f) {
    sizeFactor = f;
    setCurrentSprite(currentSprite);
}

void Unit::setType(int t) {
    auto owner = getUnitManager();
    type = t;
    lineOfSight = owner ? owner->getTypeLineOfSight(t) : 0.0f;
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
    _orientation = wrapAngle(degrees);
}

void Unit::applyDirection(glm::vec2 v) {
    if (v == glm::vec2(0.0f))
        direction = glm::vec2(0.0f);
    else
        direction = v / glm::length(v);
}

void Unit::setDirection(glm::vec2 v) {
    applyDirection(v);
    stopOnReachTarget = false;
    target.reset();
    releasedTarget.reset();
    if (speed == 0.0f)
        onTargetOrDirectionSet.broadcast();
}

void Unit::setTarget(glm::vec2 point) {
    target = std::make_shared<StaticTarget>(point);
    releasedTarget.reset();
    stopOnReachTarget = true;
    applyDirection(point - position);
    if (speed == 0.0f)
        onTargetOrDirectionSet.broadcast();
}

void Unit::setTarget(const std::shared_ptr<Unit>& unit) {
    std::shared_ptr<TargetInterface> followed = std::static_pointer_cast<TargetInterface>(unit);
    if (holdsWhatItFollows() && unit.get() != this) {
        target = followed;
        releasedTarget.reset();
    } else {
        target.reset();
        releasedTarget = followed;
    }
    stopOnReachTarget = false;
    if (followed)
        applyDirection(followed->getPosition() - position);
    if (speed == 0.0f)
        onTargetOrDirectionSet.broadcast();
}

void Unit::stopMoving() {
    speed = 0.0f;
    onStoppedMoving.broadcast();
}

bool Unit::hasReachedTarget() const {
    const std::shared_ptr<TargetInterface> current = currentTarget();
    if (!current)
        return false;
    const glm::vec2 d = current->getPosition() - position;
    return targetAcceptanceRadius * targetAcceptanceRadius > glm::dot(d, d);
}

glm::vec2 Unit::getTargetPosition() const {
    const std::shared_ptr<TargetInterface> current = currentTarget();
    if (!current)
        throw std::runtime_error("No valid target");
    return current->getPosition();
}

std::vector<std::shared_ptr<Unit>> Unit::getVisibleUnits() {
    auto owner = getUnitManager();
    if (!owner)
        throw std::runtime_error("This unit's UnitManager no longer exists");
    return owner->getVisibleUnits(position, type, lineOfSight);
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
    const std::array<float, 4> previousLayers = cornerLayers;
    cornerLayers.fill(static_cast<float>(i));
    try {
        const int d = animatedAsset->getDirectionIndex(_orientation);
        setCurrentSprite(d * animatedAsset->getNbSteps(i));
    } catch (...) {
        cornerLayers = previousLayers;
        throw;
    }
    currentAnimFrame = 0;
    timeInFrame = 0;
    animPaused = false;
    animSpeed = newSpeed;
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
    currentAnimFrame = frame;
}

void Unit::updatePosition(int stepMs, Heightmap& heightmap, bool wrapAroundWorld) {
    const float s0 = speed;
    float s = s0;
    // (A deleted unit is stepped too when a callback of this step deleted it.)
    std::shared_ptr<TargetInterface> currentTarget = this->currentTarget();
    // An element such a unit only referred to and that is gone counts as
    // invalid, as it was when the unit still held it.
    const bool referredTargetGone = !currentTarget && refersTo(releasedTarget);

    if (referredTargetGone || (currentTarget && !currentTarget->isValid())) {
        stopMoving();
        stopOnReachTarget = false;
        target.reset();
        releasedTarget.reset();
        currentTarget.reset();
    }
    if (currentTarget) {
        const glm::vec2 targetPosition = currentTarget->getPosition();
        const glm::vec2 toTarget = targetPosition - position;
        const float radius2 = targetAcceptanceRadius * targetAcceptanceRadius;
        const bool inside = radius2 > glm::dot(toTarget, toTarget);
        if (stopOnReachTarget && inside) {
            stopMoving();
            stopOnReachTarget = false;
        } else {
            applyDirection(toTarget);
            if (inside)
                s = std::min(s0, std::sqrt(std::max(0.0f, glm::dot(direction, currentTarget->getVelocity()))));
        }
    }

    if (direction != glm::vec2(0.0f)) {
        const float seconds = static_cast<float>(stepMs) / 1000.0f;
        glm::vec2 p(seconds * (direction.x * s) + position.x, seconds * (s * direction.y) + position.y);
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
        if (heightmap.getIsNavigable(p)) {
            position = p;
            height = heightmap.getHeight(p);
        } else {
            stopMoving();
        }
        if (wrapped)
            onTeleported.broadcastValues(unwrapped);
        refreshCornerPositions();
    }

    stepAnimation(stepMs);
}

void Unit::stepAnimation(int stepMs) {
    if (animSpeed == 0.0f || animPaused || !animatedAsset || isDeleted())
        return;
    const int layer = getCurrentTexture();
    const int64_t nbFrames = animatedAsset->getNbSteps(layer);
    if (nbFrames <= 0)
        return; // an animation without frames has nothing to step through
    // Displayed length of one frame; a speed that makes it shorter than a
    // millisecond (or negative) steps one frame per millisecond.
    int64_t frameMs = truncateToInt32(static_cast<float>(animatedAsset->getFrameDurationMs(layer)) / animSpeed);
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
    const int64_t playedMs = std::clamp<int64_t>(currentAnimFrame * frameMs + timeInFrame, 0, cycleMs);
    const int64_t elapsedMs = playedMs + std::max(stepMs, 0);
    const auto show = [&](int64_t intoPlayMs) {
        if (intoPlayMs < nbFrames * frameMs) {
            currentAnimFrame = static_cast<int>(intoPlayMs / frameMs);
            timeInFrame = static_cast<int>(intoPlayMs % frameMs);
        } else { // the last frame, held through the replay delay
            currentAnimFrame = static_cast<int>(nbFrames - 1);
            timeInFrame = static_cast<int>(std::min<int64_t>(intoPlayMs - lastFrameStartMs, INT32_MAX));
        }
    };
    if (elapsedMs < cycleMs) {
        show(elapsedMs);
        return;
    }
    // One or more plays end in this step (several when a play is shorter than
    // a step): the callback is called once for each, in a row. While it runs,
    // the time counts from the start of the last frame.
    timeInFrame = static_cast<int>(std::min<int64_t>(elapsedMs - lastFrameStartMs, INT32_MAX));
    const int64_t calls = std::min(elapsedMs / cycleMs, maxEndCallsPerStep);
    for (int64_t call = 0; call < calls && animationCallback; ++call) {
        py::object callback = animationCallback; // the call may replace or release it
        callback();
        if (timeInFrame == 0)
            return; // the callback started an animation: its frame and time stay
        if (animPaused || isDeleted())
            break;
    }
    show(elapsedMs % cycleMs);
}

void Unit::updateDisplayedOrientation(float cameraAngle) {
    _orientation = wrapAngle(lastCameraAngle + _orientation - cameraAngle);
    lastCameraAngle = cameraAngle;
    if (direction != glm::vec2(0.0f))
        _orientation = wrapAngle(headingDegrees(direction) - cameraAngle);
    if (!animatedAsset)
        return;
    currentAnimationOrientation = animatedAsset->getDirectionIndex(_orientation);
    const int layer = getCurrentTexture();
    const int steps = animatedAsset->getNbSteps(layer);
    const int frame = std::clamp(currentAnimFrame, 0, std::max(steps - 1, 0));
    const int sprite = currentAnimationOrientation * steps + frame;
    if (sprite == currentSprite && layer == quadLayer && sizeFactor == quadSizeFactor &&
        asset->loadCount == quadLoadCount)
        return; // the quad already shows this sprite
    setCurrentSprite(sprite);
}

glm::ivec4 Unit::getScreenRect() {
    std::shared_ptr<Window> window = getWindow();
    if (!window)
        throw std::runtime_error("This unit's window no longer exists");
    glm::ivec2 size;
    SDL_GetWindowSize(window->requireSDLWindow(), &size.x, &size.y);
    // The selector's own arithmetic, which saturates coordinates of corners
    // projected far outside the window instead of overflowing.
    return selectorgeom::screenRect(screenCorners, size);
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
