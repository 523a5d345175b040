#include "units/DirectionSectors.h"

#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"

#include <algorithm>
#include <cmath>
#include <vector>

int DirectionSectors::exactIndex(float x, bool negativeSide, float cameraAngle) {
    const float heading = Unit::headingDegrees(glm::vec2(x, negativeSide ? -1.0f : 1.0f));
    return AnimatedUnitAsset::directionIndex(Unit::wrapAngle(heading - cameraAngle), directions);
}

DirectionSectors::DirectionSectors(float cameraAngle) : angle(cameraAngle) {
    // The index changes where the facing crosses 22.5 + 45 j degrees, that
    // is where the heading is cameraAngle + 22.5 + 45 j (modulo 360); the
    // heading of one side runs over [0, 180] (y > 0) or [-180, 0] (y <= 0),
    // and x is the cosine of it.
    constexpr double pi = 3.14159265358979323846;
    for (int s = 0; s < 2; ++s) {
        Side& side = sides[s];
        const double lowest = s == 0 ? 0.0 : -180.0;
        std::vector<double> steps;
        for (int j = 0; j < directions; ++j) {
            for (int turns = -2; turns <= 2; ++turns) {
                const double heading = static_cast<double>(cameraAngle) + 22.5 + 45.0 * j + 360.0 * turns;
                if (heading >= lowest && heading <= lowest + 180.0)
                    steps.push_back(std::cos(heading * pi / 180.0));
            }
        }
        std::sort(steps.begin(), steps.end());
        side.count = static_cast<int>(std::min<size_t>(steps.size(), 8));
        for (int i = 0; i < side.count; ++i)
            side.steps[i] = static_cast<float>(steps[static_cast<size_t>(i)]);
        // The index between two steps, by the arithmetic itself: at the ends
        // of x's range (which the clamp of acos extends beyond them), and
        // halfway between two steps.
        for (int i = 0; i <= side.count; ++i) {
            const float x = i == 0 ? -1.0f : i == side.count ? 1.0f : 0.5f * (side.steps[i - 1] + side.steps[i]);
            side.values[i] = static_cast<int8_t>(exactIndex(x, s == 1, cameraAngle));
        }
    }
}
