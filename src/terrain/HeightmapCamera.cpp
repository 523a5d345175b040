/*
 * Places the strategy camera each frame and keeps its aim point on the heightmap. `update` first
 * follows the locked target if it is still in a world, or drops the lock if not. It then reads the
 * terrain height under the aim point when `followTerrainHeight` is set. Finally it turns radius,
 * theta and phi into the base camera's target position, direction and up vector, and hands over to
 * `Camera::update`. Panning, `setAim2DPosition` and the lock all pass through `clampToMap`, which
 * reads the map's size on every call, so a resized map is followed. Sines and cosines are
 * evaluated in double precision.
 */
#include "terrain/HeightmapCamera.h"

#include "core/Component.h"
#include "core/ManagedElement.h"
#include "core/TargetInterface.h"
#include "terrain/Heightmap.h"

#include <cmath>
#include <stdexcept>

namespace {
// Sines and cosines are taken in double precision of the single-precision
// angle, then brought back to single precision.
inline float sinOf(float r) {
    return static_cast<float>(std::sin(static_cast<double>(r)));
}
inline float cosOf(float r) {
    return static_cast<float>(std::cos(static_cast<double>(r)));
}

// A locked element that is deleted (from the moment of its deletion, before
// its manager lets go of it) or has left its world (its manager, or the
// window of that manager, is gone) is no longer followed.
bool stillInWorld(const TargetInterface& target) {
    // A target that is not a ManagedElement is always followed.
    const auto* element = dynamic_cast<const ManagedElement*>(&target);
    if (!element)
        return true;
    if (element->isDeleted())
        return false;
    std::shared_ptr<ManagerBase> manager = element->getManager();
    if (!manager)
        return false;
    // Only a manager that is a Component needs a window; any other live manager counts as in the
    // world.
    if (auto component = std::dynamic_pointer_cast<Component>(manager))
        return component->getWindow() != nullptr;
    return true;
}
} // namespace

HeightmapCamera::HeightmapCamera(std::shared_ptr<Heightmap> map) {
    if (!map)
        throw std::invalid_argument("Invalid Heightmap object");
    heightmap = std::move(map);
    const glm::ivec2 nbVertices = heightmap->getNbVertices();
    // Starts at the map centre. Example: 10x6 cells give 11x7 vertices, so (5, 3).
    aim2DPosition =
        glm::vec2(static_cast<float>(nbVertices.x - 1) * 0.5f, static_cast<float>(nbVertices.y - 1) * 0.5f);
}

HeightmapCamera::HeightmapCamera(const HeightmapCamera& other) = default;
HeightmapCamera& HeightmapCamera::operator=(const HeightmapCamera& other) = default;
HeightmapCamera::~HeightmapCamera() = default;

float HeightmapCamera::radians(float degrees) {
    return degrees * 0.0174533f;
}

// Example: clampAxis(NaN, 10, 12) falls back to 12, which is then clamped to 10. A NaN previous
// value gives 0.
float HeightmapCamera::clampAxis(float value, float extent, float previous) {
    if (std::isnan(value)) {
        value = previous;
        if (std::isnan(value))
            value = 0.0f;
    }
    if (value > extent)
        return extent;
    if (value < 0.0f)
        return 0.0f;
    return value;
}

glm::vec2 HeightmapCamera::clampToMap(glm::vec2 position, glm::vec2 previous) const {
    const glm::vec2 extent = heightmap->getMaxCoord();
    return glm::vec2(clampAxis(position.x, extent.x, previous.x), clampAxis(position.y, extent.y, previous.y));
}

void HeightmapCamera::setAim2DPosition(glm::vec2 position) {
    aim2DPosition = clampToMap(position, aim2DPosition);
}

void HeightmapCamera::translateInCameraCoordinates(float dx, float dy) {
    // Turns the pan into map axes. With theta -90 the eye sits on the -Y side looking toward +Y; c
    // is 0, so dx moves +X and dy moves -Y, toward the eye.
    const float c = radians(theta + 90.0f);
    const float cc = cosOf(c);
    const float sc = sinOf(c);
    const glm::vec2 moved(aim2DPosition.x + (cc * dx + sc * dy), aim2DPosition.y + (sc * dx - cc * dy));
    aim2DPosition = clampToMap(moved, aim2DPosition);
}

std::shared_ptr<TargetInterface> HeightmapCamera::getLockedTarget() const {
    std::shared_ptr<TargetInterface> target = lockedOnUnit.lock();
    // Only reports; unlike `update`, it does not clear the lock.
    if (target && !stillInWorld(*target))
        return nullptr;
    return target;
}

void HeightmapCamera::setLockedTarget(const std::shared_ptr<TargetInterface>& target) {
    lockedOnUnit = target;
}

void HeightmapCamera::update(int frameMs) {
    // The lock is applied before the height sample, so the height is read at the target's new
    // position.
    if (std::shared_ptr<TargetInterface> target = lockedOnUnit.lock()) {
        if (stillInWorld(*target))
            aim2DPosition = clampToMap(target->getPosition(), aim2DPosition);
        else
            lockedOnUnit.reset();
    }
    // When not following, the last sampled height is kept.
    if (followTerrainHeight)
        terrainHeight = heightmap->getHeight(aim2DPosition);

    const float z0 = additionalHeight + terrainHeight;
    const float phiR = radians(phi);
    const float thetaR = radians(theta);
    const float sinPhi = sinOf(phiR);
    const float cosPhi = cosOf(phiR);
    const float sinTheta = sinOf(thetaR);
    const float cosTheta = cosOf(thetaR);

    const glm::vec3 lookAt(aim2DPosition.x, aim2DPosition.y, z0);
    // A point on the sphere around the aim point. Example: radius 15 and phi 60 put the eye about
    // 12.99 out horizontally and 7.5 up.
    targetPosition = glm::vec3(aim2DPosition.x + radius * sinPhi * cosTheta,
                               aim2DPosition.y + radius * sinPhi * sinTheta, z0 + radius * cosPhi);
    targetDirection = glm::normalize(lookAt - targetPosition);

    // The up vector lies in the vertical plane through the eye, at angle e from +Z. Example: fov
    // 60 and phi 60 give e = 0, so up is +Z.
    const float e = radians(fov * 0.5f + phi - 90.0f);
    const float sinE = sinOf(e);
    targetUpVector = glm::vec3(cosTheta * sinE, sinTheta * sinE, cosOf(e));

    Camera::update(frameMs);
}
