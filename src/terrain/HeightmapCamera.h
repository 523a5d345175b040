#pragma once
// HeightmapCamera: the strategy camera. It looks at a ground point of a
// heightmap (the aim point) from a point on a sphere around it, given by a
// radius, an azimuth theta (degrees, in the XY plane from +X toward +Y) and
// an angle phi from +Z (degrees, 0 = straight above). Every frame `update`
// turns these into the base camera's targets, which the current vectors then
// glide towards. The aim point always stays on the map, and it can follow the
// terrain's height or a locked target (a unit).
#include "opengl/Camera.h"

#include <glm/glm.hpp>

#include <memory>

class Heightmap;
class TargetInterface;

class HeightmapCamera : public Camera {
public:
    // Throws std::invalid_argument "Invalid Heightmap object" for null.
    explicit HeightmapCamera(std::shared_ptr<Heightmap> heightmap);
    // Copies the camera part and every field: the copy shares the heightmap
    // and follows the same locked target.
    HeightmapCamera(const HeightmapCamera& other);
    HeightmapCamera& operator=(const HeightmapCamera& other);
    ~HeightmapCamera() override;

    // Follows the lock and the terrain height, places the orbit targets, then
    // lets the base camera move towards them.
    void update(int frameMs) override;

    // Pans the aim point: dx toward the right of the view, dy toward the eye
    // (down the screen). The result is clamped to the map.
    void translateInCameraCoordinates(float dx, float dy);

    glm::vec2 getAim2DPosition() const { return aim2DPosition; }
    // Stores, then clamps to the map (a NaN coordinate keeps its old value).
    void setAim2DPosition(glm::vec2 position);

    float getRadius() const { return radius; }
    void setRadius(float value) { radius = value; }
    float getTheta() const { return theta; }
    void setTheta(float degrees) { theta = degrees; }
    float getPhi() const { return phi; }
    void setPhi(float degrees) { phi = degrees; }
    float getTerrainHeight() const { return terrainHeight; }
    const std::shared_ptr<Heightmap>& getHeightmap() const { return heightmap; }

    // The locked target while it lives and is still in a world (its manager
    // and that manager's window exist), else null.
    std::shared_ptr<TargetInterface> getLockedTarget() const;
    // Held through a weak reference; null clears the lock.
    void setLockedTarget(const std::shared_ptr<TargetInterface>& target);

    // The clamp of one coordinate to [0, extent]: above becomes extent, below
    // becomes 0; NaN becomes `previous` (itself clamped).
    static float clampAxis(float value, float extent, float previous);
    // degrees * 0.0174533 in single precision.
    static float radians(float degrees);

    float additionalHeight = 0.0f;
    bool followTerrainHeight = false;

private:
    glm::vec2 clampToMap(glm::vec2 position, glm::vec2 previous) const;

    glm::vec2 aim2DPosition{0.0f, 0.0f};
    float terrainHeight = 0.0f;
    float radius = 15.0f;
    float theta = -90.0f;
    float phi = 60.0f;
    std::shared_ptr<Heightmap> heightmap;
    std::weak_ptr<TargetInterface> lockedOnUnit;
};
