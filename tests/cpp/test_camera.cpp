// Camera arithmetic that needs no GL context: interpolation, view and
// projection matrices, copies, depth decoding, version comparison.
#include "core/Context.h"
#include "opengl/Camera.h"
#include "support/GlmExpectations.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

TEST(Camera, DefaultLooksAlongXWithZUp) {
    Camera camera;
    camera.update(0);
    // The reference view looks from the origin along +X with +Z up, which the default camera must
    // give after update(0).
    const glm::mat4 expected = glm::lookAt(glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1));
    expectMatrixNear(camera.viewMatrix, expected);
    // The view maps +X (forward) to -Z in eye space and +Z (up) to +Y.
    const glm::vec4 forward = camera.viewMatrix * glm::vec4(5, 0, 0, 1);
    EXPECT_NEAR(forward.z, -5.0f, 1e-6f);
    const glm::vec4 up = camera.viewMatrix * glm::vec4(0, 0, 2, 1);
    EXPECT_NEAR(up.y, 2.0f, 1e-6f);
}

TEST(Camera, InterpolationMovesByTheFrameShareAndOvershoots) {
    Camera camera;
    camera.targetPosition = glm::vec3(10, 0, 0);
    camera.lerpTimeMs = 100;
    // The copy starts from the same untouched state, so the short and the overlong frame are
    // compared from one start.
    Camera second = camera;

    // With 100 ms left, a 25 ms frame moves a quarter of the way from 0 to 10: x becomes 2.5 and
    // 75 ms remain.
    camera.update(25);
    EXPECT_FLOAT_EQ(camera.currentPosition.x, 2.5f);
    EXPECT_EQ(camera.lerpTimeMs, 75);

    // A 200 ms frame against 100 ms left is a share of 2, so x overshoots to 20 and the timer
    // drops to 0; the next update, with no time left, lands exactly on the target.
    second.update(200);
    EXPECT_FLOAT_EQ(second.currentPosition.x, 20.0f);
    EXPECT_EQ(second.lerpTimeMs, 0);
    second.update(16);
    EXPECT_EQ(second.currentPosition, glm::vec3(10, 0, 0));
}

TEST(Camera, InterpolateFromCopiesTheOtherCurrentVectors) {
    Camera from;
    from.targetPosition = glm::vec3(1, 2, 3);
    from.targetDirection = glm::vec3(0, 1, 0);
    from.update(0);
    Camera to;
    to.targetPosition = glm::vec3(5, 5, 5);
    // interpolateFrom starts from the other camera's current vectors, keeps this camera's own
    // targets and sets the lerp time given.
    to.interpolateFrom(from, 40);
    EXPECT_EQ(to.currentPosition, glm::vec3(1, 2, 3));
    EXPECT_EQ(to.currentDirection, glm::vec3(0, 1, 0));
    EXPECT_EQ(to.targetPosition, glm::vec3(5, 5, 5));
    EXPECT_EQ(to.lerpTimeMs, 40);
}

TEST(Camera, PerspectiveMatchesGlm) {
    const glm::mat4 ours = Camera::perspective(45.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    const glm::mat4 theirs = glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 1.0f, 1000.0f);
    expectMatrixNear(ours, theirs, 1e-5f);
    // A -1 at column 2, row 3 copies -z into w for the perspective divide, and w gets nothing from
    // the point's own w.
    EXPECT_EQ(ours[2][3], -1.0f);
    EXPECT_EQ(ours[3][3], 0.0f);
}

TEST(Camera, UnsizedCameraRefusesViewportQueries) {
    Camera camera;
    EXPECT_FALSE(camera.hasViewport());
    EXPECT_THROW(camera.getViewportSize(), std::runtime_error);
    EXPECT_THROW(camera.screenToWorldPos({0, 0}), std::runtime_error);
}

TEST(Camera, DepthBytesDecodeMostSignificantInAlpha) {
    const unsigned char far[4] = {0, 0, 0, 255};
    EXPECT_EQ(Camera::decodeDepth(far), 1.0f);
    const unsigned char zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(Camera::decodeDepth(zero), 0.0f);
    const unsigned char mixed[4] = {255, 0, 255, 127};
    // The red byte adds 1/16777216, the blue byte 1/256 and the alpha byte 127/255, so alpha holds
    // the most significant part.
    const float expected = 1.0f / 16777216.0f + (1.0f / 256.0f) + 127.0f / 255.0f;
    EXPECT_NEAR(Camera::decodeDepth(mixed), expected, 1e-7f);
}

TEST(Context, VersionComparisonIsByteWise) {
    struct Case {
        const char* version;
        bool tooOld;
    } cases[] = {
        {"4.6.0 NVIDIA", false}, {"3.3.0", false},
        {"3.3", false},          {"4.5 (Compatibility Profile) Mesa 22.3.6", false},
        {"9.0", false},          {"3.2.0", true},
        {"2.1", true},           {"10.0", true},
        {"1.4", true},           {"", true},
    };
    // Byte-wise comparison is why "10.0" counts as older than "3.3" while "9.0" passes, and why an
    // empty string is too old.
    for (const auto& c : cases)
        EXPECT_EQ(Context::isVersionTooOld(c.version), c.tooOld) << c.version;
}
