// Arithmetic of the unit selector without GL: projection of sprite quads,
// screen rectangles, picking distance, overlap, gauges, anchors and text
// positions, with the DPI zoom as a plain number.
#include "support/GlmExpectations.h"

#include "units/SelectorGeometry.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

using namespace selectorgeom;

TEST(SelectorGeometry, ProjectionMatchesTheFullMatrixProductAndStopsAtTheNearPlane) {
    const glm::mat4 vp = glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 1.0f, 1000.0f) *
                         glm::lookAt(glm::vec3(10, -5, 8), glm::vec3(10, 10, 0), glm::vec3(0, 0, 1));
    const glm::mat4 model = glm::rotate(glm::mat4(1.0f), 1.2f, glm::vec3(0, 0, 1)) *
                            glm::rotate(glm::mat4(1.0f), -0.3f, glm::vec3(0, 1, 0));
    const glm::vec3 eye(10, -5, 8);
    const CornerProjection projection(vp, model, eye, 2.0f);
    const std::array<glm::vec3, 4> offsets = {glm::vec3(0, 0.5f, 2), glm::vec3(0, -0.5f, 2),
                                              glm::vec3(0, -0.5f, 0), glm::vec3(0.1f, 0.5f, -0.2f)};
    for (const glm::vec3& P : {glm::vec3(10, 10, 0), glm::vec3(3, 7, 1.5f), glm::vec3(12, 2, 0)}) {
        std::array<glm::vec3, 4> out{};
        ASSERT_EQ(projection.project(P, offsets, out), Placement::Projected);
        for (size_t k = 0; k < 4; ++k) {
            const glm::vec4 c = vp * glm::translate(glm::mat4(1.0f), P) * model * glm::vec4(offsets[k], 1.0f);
            expectVec3Near(out[k], glm::vec3(c) / c.w, 1e-5f);
        }
    }
    // At exactly the near distance, and within it, the corners are zero.
    std::array<glm::vec3, 4> out;
    out.fill(glm::vec3(7.0f));
    EXPECT_EQ(projection.project(eye + glm::vec3(0, 2, 0), offsets, out), Placement::NearTheEye);
    for (const auto& c : out)
        EXPECT_EQ(c, glm::vec3(0.0f));
    EXPECT_EQ(projection.project(eye + glm::vec3(0.5f, 0, 0), offsets, out), Placement::NearTheEye);
    // Just past the near distance, straight ahead (a quad of one point, all
    // of it in front of the camera's near plane at 1).
    const glm::vec3 ahead = glm::normalize(glm::vec3(10, 10, 0) - eye);
    EXPECT_EQ(projection.project(eye + 2.01f * ahead, {}, out), Placement::Projected);
    // Beyond the near distance but behind the eye (w < 0), or beside it
    // (behind the camera's near plane): zero corners, never a mirrored quad.
    for (const glm::vec3& P : {eye - glm::vec3(0, 2.5f, 0), eye + glm::vec3(2.1f, 0, 0)}) {
        out.fill(glm::vec3(7.0f));
        EXPECT_EQ(projection.project(P, offsets, out), Placement::BehindTheEye);
        for (const auto& c : out)
            EXPECT_EQ(c, glm::vec3(0.0f));
    }
}

TEST(SelectorGeometry, QuadProjectionGivesTheBitsOfTheCornerProjection) {
    // The projection of a quad by its edges is the projection of its four
    // corner offsets, bit for bit, whatever the camera and the quad.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> spread(-30.0f, 30.0f);
    int placements[3] = {0, 0, 0};
    for (int camera = 0; camera < 40; ++camera) {
        const glm::vec3 eye(spread(random), spread(random), 2.0f + std::fabs(spread(random)));
        const glm::vec3 at(spread(random), spread(random), 0.0f);
        const glm::mat4 vp = glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 1.0f, 1000.0f) *
                             glm::lookAt(eye, at, glm::vec3(0, 0, 1));
        const glm::mat4 model = glm::rotate(glm::mat4(1.0f), spread(random), glm::vec3(0, 0, 1)) *
                                glm::rotate(glm::mat4(1.0f), spread(random) * 0.02f, glm::vec3(0, 1, 0));
        const CornerProjection projection(vp, model, eye, 2.0f);
        for (int quad = 0; quad < 200; ++quad) {
            // (Now and then at the eye, within the near distance.)
            const glm::vec3 P = quad % 50 == 0 ? eye + glm::vec3(0.3f, -0.2f, 0.1f)
                                               : glm::vec3(spread(random), spread(random), spread(random) * 0.1f);
            const float left = spread(random) * 0.05f, bottom = spread(random) * 0.05f;
            const float right = left + std::fabs(spread(random)) * 0.05f;
            const float top = bottom + std::fabs(spread(random)) * 0.05f;
            const std::array<glm::vec3, 4> offsets = {glm::vec3(0.0f, right, top), glm::vec3(0.0f, left, top),
                                                      glm::vec3(0.0f, left, bottom),
                                                      glm::vec3(0.0f, right, bottom)};
            std::array<glm::vec3, 4> byCorners, byEdges;
            byCorners.fill(glm::vec3(7.0f));
            byEdges.fill(glm::vec3(-7.0f));
            const Placement expected = projection.project(P, offsets, byCorners);
            ASSERT_EQ(projection.projectQuad(P, left, right, bottom, top, byEdges), expected);
            ASSERT_EQ(std::memcmp(byCorners.data(), byEdges.data(), sizeof byCorners), 0);
            ++placements[static_cast<int>(expected)];
        }
    }
    // Every placement was met.
    for (int count : placements)
        EXPECT_GT(count, 0);
}

TEST(SelectorGeometry, ScreenRectanglesAndConversions) {
    // Zero corners: the zero-size rectangle at the window's centre.
    EXPECT_EQ(screenRect({}, {161, 121}), glm::ivec4(80, 60, 0, 0));
    // Corners right-top (0.5, 0.5), left-top (-0.5, 0.5), left-bottom (-0.5, -0.5).
    const std::array<glm::vec3, 4> c = {glm::vec3(0.5f, 0.5f, 0), glm::vec3(-0.5f, 0.5f, 0),
                                        glm::vec3(-0.5f, -0.5f, 0), glm::vec3(0.5f, -0.5f, 0)};
    EXPECT_EQ(screenRect(c, {200, 100}), glm::ivec4(50, 25, 100, 50));
    // Corners far outside (a unit just past the near plane) saturate.
    const float huge = 1e30f;
    const std::array<glm::vec3, 4> far = {glm::vec3(huge, huge, 0), glm::vec3(-huge, huge, 0),
                                          glm::vec3(-huge, -huge, 0), glm::vec3(huge, -huge, 0)};
    EXPECT_EQ(screenRect(far, {200, 100}), glm::ivec4(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_EQ(toInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(toInt(-2.7f), -2);
    EXPECT_EQ(toInt(2147483648.0f), INT_MAX);
}

TEST(SelectorGeometry, PickingDistanceOverlapAndNormalisedRectangles) {
    const glm::ivec4 r(100, 50, 20, 30); // x 100..120, y 50..80
    EXPECT_FLOAT_EQ(distanceToRect({123, 60}, r), 3.0f);
    EXPECT_FLOAT_EQ(distanceToRect({120, 80}, r), 0.0f); // on the corner
    EXPECT_FLOAT_EQ(distanceToRect({110, 60}, r), 0.0f);
    EXPECT_FLOAT_EQ(distanceToRect({97, 46}, r), 5.0f);
    // A negative width or height counts from the other edge.
    EXPECT_FLOAT_EQ(distanceToRect({123, 60}, glm::ivec4(120, 80, -20, -30)), 3.0f);

    // (100, 100, -50, -50) is the area of (50, 50, 50, 50).
    const Edges a = edgesOf({100, 100, -50, -50}), b = edgesOf({50, 50, 50, 50});
    EXPECT_EQ(std::tie(a.left, a.right, a.top, a.bottom), std::tie(b.left, b.right, b.top, b.bottom));
    EXPECT_TRUE(strictlyOverlaps(a, {90, 90, 20, 20}));
    EXPECT_FALSE(strictlyOverlaps(a, {100, 60, 10, 10})); // touches the right edge
    EXPECT_FALSE(strictlyOverlaps(a, {60, 40, 10, 10}));  // touches the top edge
    EXPECT_TRUE(strictlyOverlaps(a, {99, 99, 10, 10}));
    EXPECT_FALSE(strictlyOverlaps(edgesOf({INT_MAX, 0, INT_MAX, 10}), {0, 0, 10, 10})); // no overflow

    EXPECT_EQ(positiveRect({-1, -1, -1, -1}), glm::ivec4(-2, -2, 1, 1));
    EXPECT_EQ(positiveRect({10, 20, 0, 5}), glm::ivec4(10, 20, 0, 5));
    EXPECT_EQ(positiveRect({10, 20, 30, -5}), glm::ivec4(10, 15, 30, 5));
}

TEST(SelectorGeometry, GaugesAtZoomOneAndOneAndAHalf) {
    EXPECT_EQ(scaledGaugeSize({20, 4}, 1.0f), glm::ivec2(20, 4));
    EXPECT_EQ(scaledGaugeSize({20, 4}, 1.5f), glm::ivec2(30, 6));

    // 96 DPI: top 5 pixels above the anchor, left edge 10 pixels left of it.
    SelectionMarks m = selectionMarks({200, 100}, scaledGaugeSize({20, 4}, 1.0f), true, 50.0f);
    EXPECT_EQ(m.gaugeFrame, glm::ivec4(190, 95, 20, 4));
    EXPECT_EQ(m.gaugeFill, glm::ivec4(190, 95, 10, 4));
    EXPECT_EQ(m.textPosition, glm::ivec2(200, 104));

    // 144 DPI: 30 x 6, top (int)(100 - 7.5) = 92; fills of 50 %, 150 % and -20 %.
    const glm::ivec2 g = scaledGaugeSize({20, 4}, 1.5f);
    struct Case {
        float percentage;
        int fill;
    };
    for (const Case c : {Case{50.0f, 15}, Case{150.0f, 45}, Case{-20.0f, -6}}) {
        m = selectionMarks({200, 100}, g, true, c.percentage);
        EXPECT_EQ(m.gaugeFrame, glm::ivec4(185, 92, 30, 6)) << c.percentage;
        EXPECT_EQ(m.gaugeFill, glm::ivec4(185, 92, c.fill, 6)) << c.percentage;
        EXPECT_EQ(m.textPosition, glm::ivec2(200, 106)) << c.percentage; // gh lower
    }
    // Without a gauge the text's bottom edge is on the anchor.
    m = selectionMarks({200, 100}, g, false, 50.0f);
    EXPECT_EQ(m.textPosition, glm::ivec2(200, 100));
    EXPECT_EQ(m.gaugeFrame, glm::ivec4(0));
    // An absurd gauge size saturates instead of overflowing.
    EXPECT_EQ(scaledGaugeSize({INT_MAX, 4}, 1.5f).x, INT_MAX);
    EXPECT_EQ(selectionMarks({0, INT_MAX}, {4, INT_MAX}, true, 0.0f).textPosition.y, INT_MAX);
}

TEST(SelectorGeometry, AnchorFromTheSpriteAndItsFallback) {
    // A 40 x 80 rectangle showing a 20 x 40 sprite anchored at (10, 38) of an
    // asset whose tallest anchor is 40: x at the anchor, y 2 sprite pixels
    // (4 screen pixels) above the rectangle's top.
    SpriteInfo s{0, 0, 20, 40, 10, 38};
    EXPECT_EQ(spriteAnchor({100, 50, 40, 80}, &s, 40), glm::ivec2(120, 46));
    // Halves round away from zero: 30 × 5 / 20 = 7.5 and 10 × (-1) / 4 = -2.5.
    s = SpriteInfo{0, 0, 20, 4, 5, 3};
    EXPECT_EQ(spriteAnchor({0, 0, 30, 10}, &s, 4), glm::ivec2(8, -3));
    // Mirrored sprites and rectangles count by their magnitudes.
    s = SpriteInfo{0, 0, -20, 40, 10, 40};
    EXPECT_EQ(spriteAnchor({100, 50, -40, 80}, &s, 40), glm::ivec2(120, 50));
    // No sprite, or one of zero width or height: the bottom centre.
    EXPECT_EQ(spriteAnchor({100, 50, 40, 80}, nullptr, 40), glm::ivec2(120, 130));
    s = SpriteInfo{0, 0, 0, 40, 10, 38};
    EXPECT_EQ(spriteAnchor({140, 130, -40, -80}, &s, 40), glm::ivec2(120, 130));
    s = SpriteInfo{0, 0, 20, 0, 10, 38};
    EXPECT_EQ(spriteAnchor({100, 50, 40, 80}, &s, 40), glm::ivec2(120, 130));
    // Extreme records wrap in 32 bits instead of overflowing.
    s = SpriteInfo{0, 0, INT_MIN, INT_MIN, INT_MAX, INT_MIN};
    spriteAnchor({0, 0, INT_MIN, INT_MIN}, &s, INT_MAX);
}
