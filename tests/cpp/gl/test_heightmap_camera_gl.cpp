// The strategy camera over a real heightmap: orbit arithmetic, the clamp of
// the aim point, panning, the terrain height and the lock on a target.
#include "support/GLTestContext.h"
#include "support/GlmExpectations.h"

#include "core/TargetInterface.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// A target fixed at p, always valid and never moving. The tests move it by assigning p directly.
struct Point : TargetInterface {
    explicit Point(glm::vec2 at) : p(at) {}
    glm::vec2 getVelocity() const override { return glm::vec2(0.0f); }
    glm::vec2 getPosition() const override { return p; }
    bool isValid() const override { return true; }
    glm::vec2 p;
};

class HeightmapCameraTest : public ::testing::Test {
protected:
    // Each test gets a fresh 64 x 64 heightmap on the test window's context. Its heights are set
    // with 65 x 65 values, one per corner.
    void SetUp() override { map = std::make_shared<Heightmap>(glm::ivec2(64, 64), gltest::window()); }
    std::shared_ptr<Heightmap> map;
};

TEST_F(HeightmapCameraTest, DefaultOrbitLooksNorthAndDown) {
    HeightmapCamera camera(map);
    EXPECT_EQ(camera.getAim2DPosition(), glm::vec2(32.0f, 32.0f));
    EXPECT_EQ(camera.getRadius(), 15.0f);
    EXPECT_EQ(camera.getTheta(), -90.0f);
    EXPECT_EQ(camera.getPhi(), 60.0f);
    camera.update(0);
    // With phi 60 and radius 15, z = 15 * cos 60 = 7.5, and the horizontal 15 * sin 60 ≈ 12.99
    // points along theta -90 (the negative y direction). That puts y at 32 - 12.99 ≈ 19.01.
    expectVec3Near(camera.targetPosition, glm::vec3(32.0f, 32.0f - 15.0f * std::sin(1.0471976f), 7.5f), 1e-4f);
    EXPECT_NEAR(camera.targetPosition.y, 19.01f, 0.01f);
    // The vector from the camera to the aim point is (0, 12.99, -7.5), which divided by 15 gives
    // (0, 0.866, -0.5).
    expectVec3Near(camera.targetDirection, glm::vec3(0.0f, 0.8660254f, -0.5f), 1e-5f);
    // The up vector is turned back by half the field of view: E = 22.5 + 60 - 90 degrees.
    const float e = -7.5f * 0.0174533f;
    expectVec3Near(camera.targetUpVector, glm::vec3(0.0f, -std::sin(e), std::cos(e)), 1e-6f);
    // The base camera's update ran: no glide, so the current vectors are the targets.
    EXPECT_EQ(camera.currentPosition, camera.targetPosition);
    EXPECT_EQ(camera.currentUpVector, camera.targetUpVector);
}

TEST_F(HeightmapCameraTest, OrbitArithmeticInSinglePrecisionAngles) {
    HeightmapCamera camera(map);
    camera.setTheta(30.0f);
    camera.setPhi(40.0f);
    camera.setRadius(10.0f);
    // additionalHeight raises the aim point to z = 2, which the camera then orbits.
    camera.additionalHeight = 2.0f;
    camera.update(0);
    // The expected values repeat the camera's single-precision degree-to-radian product, take sin
    // and cos in double and round back to float, so exact equality can hold.
    const double t = static_cast<double>(30.0f * 0.0174533f);
    const double p = static_cast<double>(40.0f * 0.0174533f);
    const float sp = static_cast<float>(std::sin(p)), cp = static_cast<float>(std::cos(p));
    const float st = static_cast<float>(std::sin(t)), ct = static_cast<float>(std::cos(t));
    EXPECT_EQ(camera.targetPosition,
              glm::vec3(32.0f + 10.0f * sp * ct, 32.0f + 10.0f * sp * st, 2.0f + 10.0f * cp));
    const glm::vec3 look(32.0f, 32.0f, 2.0f);
    expectVec3Near(camera.targetDirection, glm::normalize(look - camera.targetPosition), 1e-6f);
    const float e = static_cast<float>(std::sin(static_cast<double>((22.5f + 40.0f - 90.0f) * 0.0174533f)));
    const float ce = static_cast<float>(std::cos(static_cast<double>((22.5f + 40.0f - 90.0f) * 0.0174533f)));
    EXPECT_EQ(camera.targetUpVector, glm::vec3(ct * e, st * e, ce));
}

TEST_F(HeightmapCameraTest, BaseCameraGlidesTowardsTheOrbitTargets) {
    HeightmapCamera camera(map);
    camera.update(0);
    const glm::vec3 start = camera.currentPosition;
    camera.setAim2DPosition(glm::vec2(42.0f, 32.0f));
    camera.lerpTimeMs = 100;
    // The aim point moves 10 in x. After 25 of 100 ms the position has covered a quarter (2.5),
    // and 75 ms remain.
    camera.update(25);
    EXPECT_NEAR(camera.currentPosition.x, start.x + 2.5f, 1e-4f);
    EXPECT_EQ(camera.lerpTimeMs, 75);
    camera.update(75);
    camera.update(0);
    EXPECT_EQ(camera.currentPosition, camera.targetPosition);
}

// Each coordinate is clamped to [0, 64], and infinities go to the nearer bound. A NaN keeps the
// stored coordinate: 64 carried over from the infinity case.
TEST_F(HeightmapCameraTest, AimPointIsClampedToTheMap) {
    HeightmapCamera camera(map);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        glm::vec2 given, stored;
    } cases[] = {
        {{-3.0f, 1000.0f}, {0.0f, 64.0f}}, {{64.0f, 0.0f}, {64.0f, 0.0f}}, {{10.5f, 20.25f}, {10.5f, 20.25f}},
        {{inf, -inf}, {64.0f, 0.0f}},      {{nan, 7.0f}, {64.0f, 7.0f}}, // NaN keeps the previous coordinate
        {{nan, nan}, {64.0f, 7.0f}},
    };
    for (const Case& c : cases) {
        camera.setAim2DPosition(c.given);
        EXPECT_EQ(camera.getAim2DPosition(), c.stored) << c.given.x << ", " << c.given.y;
    }
}

TEST_F(HeightmapCameraTest, PanningFollowsTheAzimuth) {
    HeightmapCamera camera(map);
    struct Case {
        float theta, dx, dy;
        glm::vec2 moved;
    } cases[] = {
        {-90.0f, 1.0f, 0.0f, {1.0f, 0.0f}},
        {-90.0f, 0.0f, 1.0f, {0.0f, -1.0f}},
        {0.0f, 1.0f, 0.0f, {0.0f, 1.0f}},
        {0.0f, 0.0f, 1.0f, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        camera.setAim2DPosition(glm::vec2(10.0f, 10.0f));
        camera.setTheta(c.theta);
        camera.translateInCameraCoordinates(c.dx, c.dy);
        const glm::vec2 d = camera.getAim2DPosition() - glm::vec2(10.0f, 10.0f);
        EXPECT_NEAR(d.x, c.moved.x, 1e-5f) << c.theta << " " << c.dx << " " << c.dy;
        EXPECT_NEAR(d.y, c.moved.y, 1e-5f) << c.theta << " " << c.dx << " " << c.dy;
    }
    // The pan is clamped too, and a NaN pan (NaN angle) leaves the aim where it was.
    camera.setTheta(-90.0f);
    // From (11, 10), left by the last case, the pan gives x = 11 - 100, clamped to 0, and y = 10 +
    // 100, clamped to 64.
    camera.translateInCameraCoordinates(-100.0f, -100.0f);
    EXPECT_EQ(camera.getAim2DPosition(), glm::vec2(0.0f, 64.0f));
    camera.setTheta(std::numeric_limits<float>::quiet_NaN());
    camera.translateInCameraCoordinates(1.0f, 1.0f);
    EXPECT_EQ(camera.getAim2DPosition(), glm::vec2(0.0f, 64.0f));
}

TEST_F(HeightmapCameraTest, FollowsTheTerrainHeightAndKeepsTheLastOne) {
    std::vector<float> heights(65 * 65, 3.0f);
    map->setHeights(heights);
    HeightmapCamera camera(map);
    camera.update(0);
    // The terrain height is read only while followTerrainHeight is on, so it is still 0 here.
    EXPECT_EQ(camera.getTerrainHeight(), 0.0f); // not followed yet
    camera.followTerrainHeight = true;
    camera.update(0);
    EXPECT_EQ(camera.getTerrainHeight(), 3.0f);
    // The aim point's z of 3 plus 15 * cos 60 = 7.5 gives the camera's height.
    EXPECT_NEAR(camera.targetPosition.z, 3.0f + 7.5f, 1e-4f);
    // The far edge counts as outside the terrain.
    camera.setAim2DPosition(glm::vec2(64.0f, 32.0f));
    camera.update(0);
    EXPECT_EQ(camera.getTerrainHeight(), 0.0f);
    camera.setAim2DPosition(glm::vec2(10.0f, 10.0f));
    camera.update(0);
    EXPECT_EQ(camera.getTerrainHeight(), 3.0f);
    camera.followTerrainHeight = false;
    // With following off, the raised height at the aim point is ignored and the last height read,
    // 3, is kept.
    map->setHeight(glm::ivec2(10, 10), 9.0f);
    camera.update(0);
    EXPECT_EQ(camera.getTerrainHeight(), 3.0f);
    EXPECT_NEAR(camera.targetPosition.z, 3.0f + 7.5f, 1e-4f);
}

TEST_F(HeightmapCameraTest, LockFollowsALivingTargetWeakly) {
    HeightmapCamera camera(map);
    auto target = std::make_shared<Point>(glm::vec2(70.0f, 5.0f));
    camera.setLockedTarget(target);
    EXPECT_EQ(camera.getLockedTarget(), target);
    camera.update(0);
    // The target's (70, 5) goes through the clamp, which gives (64, 5).
    EXPECT_EQ(camera.getAim2DPosition(), glm::vec2(64.0f, 5.0f));

    // A copy follows the same target.
    HeightmapCamera copy(camera);
    EXPECT_EQ(copy.getHeightmap(), map);
    target->p = glm::vec2(12.0f, 13.0f);
    copy.update(0);
    EXPECT_EQ(copy.getAim2DPosition(), glm::vec2(12.0f, 13.0f));

    // A NaN position does not pass the clamp.
    target->p = glm::vec2(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    copy.update(0);
    EXPECT_EQ(copy.getAim2DPosition(), glm::vec2(12.0f, 1.0f));

    // Once the target is gone the aim point stays where it last was.
    target.reset();
    EXPECT_EQ(camera.getLockedTarget(), nullptr);
    camera.update(0);
    EXPECT_EQ(camera.getAim2DPosition(), glm::vec2(64.0f, 5.0f));
    camera.setLockedTarget(nullptr);
    EXPECT_EQ(camera.getLockedTarget(), nullptr);
}

TEST_F(HeightmapCameraTest, NullHeightmapIsRefused) {
    // A null heightmap must throw invalid_argument with this exact text. If construction succeeds,
    // the test fails.
    try {
        HeightmapCamera camera(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid Heightmap object");
    }
}

} // namespace
