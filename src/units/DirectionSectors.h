#pragma once
// DirectionSectors: which of eight directions a moving unit shows under one
// camera angle, found from its direction without trigonometry.
//
// A moving unit's facing is wrap(heading - cameraAngle), with heading the
// angle of its direction in degrees, acos(x) for a direction (x, y) with
// y > 0 and -acos(x) otherwise; its direction index is
// AnimatedUnitAsset::directionIndex of that facing. For one camera angle the
// index is a step function of x on each side of the x axis, with at most five
// steps: the table holds the x at which each step lies and the index between
// them, each worked out by the very arithmetic above. A direction whose x
// lies within `margin` of a step is left to that arithmetic (index() gives
// -1): everywhere else the index cannot differ from what it gives, the
// rounding of its float operations staying far inside the margin.
#include <glm/glm.hpp>

#include <cstdint>

class DirectionSectors {
public:
    // Distance in x from a step within which index() does not decide: about
    // a hundredth of a degree of heading away from a step (more near
    // headings 0 and 180), a hundred times the rounding error of the exact
    // arithmetic.
    static constexpr float margin = 1e-4f;
    static constexpr int directions = 8;

    explicit DirectionSectors(float cameraAngle);

    float cameraAngle() const { return angle; }
    // The index of eight directions for a unit direction, or -1 when it lies
    // within the margin of a step or is not a number.
    int index(glm::vec2 direction) const {
        const float x = direction.x;
        if (!(x == x))
            return -1;
        const Side& side = sides[direction.y <= 0.0f ? 1 : 0];
        int i = 0;
        while (i < side.count && side.steps[i] < x)
            ++i;
        if ((i > 0 && x - side.steps[i - 1] <= margin) || (i < side.count && side.steps[i] - x <= margin))
            return -1;
        return side.values[i];
    }

    // The arithmetic itself: the index of eight directions of
    // wrap(heading(x, side) - cameraAngle).
    static int exactIndex(float x, bool negativeSide, float cameraAngle);

private:
    struct Side {
        int count = 0;       // steps
        float steps[8] = {}; // ascending x of each step
        int8_t values[9] = {};
    };
    float angle;
    Side sides[2]; // y > 0, y <= 0
};
