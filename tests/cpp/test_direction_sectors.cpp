// The direction index of moving units without trigonometry: for every
// camera angle, wherever the table decides, it decides as the arithmetic of
// the facing does, and it leaves only a sliver of directions undecided.
#include "units/DirectionSectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {
// The camera angles met: ones that put a step at a heading of 0 or 180
// degrees or on a step of the other side, and arbitrary ones.
std::vector<float> cameraAngles() {
    std::vector<float> angles = {0.0f,   22.5f,  -22.5f,  45.0f,   67.5f,   90.0f, -90.0f, 112.5f,
                                 157.5f, 180.0f, -180.0f, 179.99f, -0.001f, 33.3f, 1e-6f,  -157.5f};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any(-180.0f, 180.0f);
    for (int k = 0; k < 200; ++k)
        angles.push_back(any(random));
    return angles;
}
} // namespace

TEST(DirectionSectors, DecidesAsTheFacingArithmeticDoes) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> turn(-3.14159265f, 3.14159265f);
    std::uniform_int_distribution<int> ulps(-64, 64);
    long decided = 0, total = 0;
    for (float angle : cameraAngles()) {
        const DirectionSectors sectors(angle);
        std::vector<glm::vec2> directions = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, -0.0f},      {-1.0f, -0.0f},
                                             {0.0f, 1.0f}, {0.0f, -1.0f}, {1.0000001f, 0.0f}, {-1.0000001f, 0.0f}};
        for (int k = 0; k < 20000; ++k) {
            const float t = turn(random);
            directions.push_back(glm::normalize(glm::vec2(std::cos(t), std::sin(t))));
        }
        // Directions right at and around the steps of the facing.
        for (int step = 0; step < 8; ++step) {
            const double heading = static_cast<double>(angle) + 22.5 + 45.0 * step;
            const float x = static_cast<float>(std::cos(heading * 3.14159265358979323846 / 180.0));
            for (int k = 0; k < 50; ++k) {
                float near = x;
                const int by = ulps(random);
                for (int u = 0; u < std::abs(by); ++u)
                    near = std::nextafter(near, by > 0 ? 2.0f : -2.0f);
                for (float y : {0.5f, -0.5f})
                    directions.push_back(glm::vec2(near, y));
            }
            // Just outside the margin, where the table decides.
            for (float beyond : {1.01f, -1.01f, 1.5f, -1.5f})
                for (float y : {0.5f, -0.5f})
                    directions.push_back(glm::vec2(x + beyond * DirectionSectors::margin, y));
        }
        for (const glm::vec2& d : directions) {
            const int index = sectors.index(d);
            ++total;
            if (index < 0)
                continue;
            ++decided;
            ASSERT_EQ(index, DirectionSectors::exactIndex(d.x, d.y <= 0.0f, angle))
                << "camera " << angle << ", direction (" << d.x << ", " << d.y << ")";
        }
    }
    // Only directions within the margin of a step are left to the arithmetic.
    EXPECT_GT(static_cast<double>(decided) / static_cast<double>(total), 0.97);
}

TEST(DirectionSectors, LeavesWhatItCannotTellToTheArithmetic) {
    const DirectionSectors sectors(10.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(sectors.index(glm::vec2(nan, 1.0f)), -1);
    // A direction a ten-thousandth in x from a step (heading 32.5 degrees).
    const float x = static_cast<float>(std::cos(32.5 * 3.14159265358979323846 / 180.0));
    EXPECT_EQ(sectors.index(glm::vec2(x, 0.5f)), -1);
    EXPECT_EQ(sectors.index(glm::vec2(x + 0.5f * DirectionSectors::margin, 0.5f)), -1);
    // Far from every step: decided, and as the arithmetic decides.
    for (const glm::vec2& d : {glm::vec2(1.0f, 0.0f), glm::vec2(0.0f, 1.0f), glm::vec2(-0.6f, -0.8f)})
        EXPECT_EQ(sectors.index(d), DirectionSectors::exactIndex(d.x, d.y <= 0.0f, 10.0f));
}
