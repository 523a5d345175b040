#pragma once
// Something with a place in the world that others can move towards or
// follow: a unit's target, the point a camera stays locked on.
#include <glm/glm.hpp>

class TargetInterface {
public:
    virtual glm::vec2 getVelocity() const = 0; // world units per second
    virtual glm::vec2 getPosition() const = 0;
    virtual bool isValid() const = 0;
    virtual ~TargetInterface() = default;
};
