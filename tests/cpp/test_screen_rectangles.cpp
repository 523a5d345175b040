// Vertex arithmetic of the screen-space drawables (no GL needed).
#include "base/Utilities.h"
#include "opengl/ScreenRectangles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::Pointwise;

TEST(ColoredRectangles, FullScreenFilledRectangleCoversNormalisedRange) {
    const auto v = ColoredRectangles::computeVertices({{0, 0, 800, 600}}, {800, 600}, true, 1e-5f);
    const float expected[12] = {-1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
    EXPECT_THAT(v, Pointwise(FloatEq(), expected));
}

TEST(ColoredRectangles, PixelRectangleToNormalisedCoordinates) {
    // (0, 0, 10, 10) on 100 x 100: left -1, right -0.8, top 1, bottom 0.8.
    const auto filled = ColoredRectangles::computeVertices({{0, 0, 10, 10}}, {100, 100}, true, 1e-5f);
    const float l = -1.0f, r = -1.0f + 20.0f / 100.0f, b = 1.0f - 20.0f / 100.0f, t = b + 20.0f / 100.0f;
    const float expectedFilled[12] = {l, b, r, t, l, t, l, b, r, b, r, t};
    EXPECT_THAT(filled, ElementsAreArray(expectedFilled));
    EXPECT_FLOAT_EQ(r, -0.8f);
    EXPECT_FLOAT_EQ(b, 0.8f);

    const float m = 1e-5f;
    const auto outline = ColoredRectangles::computeVertices({{0, 0, 10, 10}}, {100, 100}, false, m);
    const float L = l + m, B = b + m, R = r - 2 * m, T = t - 2 * m;
    const float expectedOutline[16] = {L, B, L, T, L, T, R, T, R, T, R, B, R, B, L, B};
    EXPECT_THAT(outline, ElementsAreArray(expectedOutline));
}

TEST(ColoredRectangles, SeveralRectanglesAreLaidOutInOrder) {
    const std::vector<glm::ivec4> rects = {{0, 0, 10, 10}, {50, 50, 50, 50}};
    const auto v = ColoredRectangles::computeVertices(rects, {100, 100}, true, 1e-5f);
    ASSERT_EQ(v.size(), 24u);
    // Second rectangle: left 0, bottom -1, right 1, top 0.
    const float expected[12] = {0, -1, 1, 0, 0, 0, 0, -1, 1, -1, 1, 0};
    EXPECT_THAT(std::vector<float>(v.begin() + 12, v.end()), Pointwise(FloatEq(), expected));
    EXPECT_TRUE(ColoredRectangles::computeVertices({}, {100, 100}, false, 1e-5f).empty());
}

// Any int may come from a script: the doubling and the sum of y and height
// are done in 64 bits, so the largest and smallest ints map to the far
// positions they stand for instead of wrapping round.
TEST(ColoredRectangles, ExtremeIntsDoNotWrapRound) {
    constexpr int big = std::numeric_limits<int>::max();
    constexpr int small = std::numeric_limits<int>::min();
    const auto v = ColoredRectangles::computeVertices({{big, big, big, big}, {small, small, 1, big}}, {100, 100},
                                                      true, 1e-5f);
    ASSERT_EQ(v.size(), 24u);
    const float far = 2.0f * static_cast<float>(big) / 100.0f;
    // First: left and right far to the right, bottom and top far below.
    EXPECT_FLOAT_EQ(v[0], far - 1.0f);
    EXPECT_FLOAT_EQ(v[1], 1.0f - 2.0f * far);
    EXPECT_FLOAT_EQ(v[2], 2.0f * far - 1.0f);
    // Second: y + height is -1, so the bottom sits just above the top edge.
    EXPECT_FLOAT_EQ(v[12], -far - 1.0f);
    EXPECT_FLOAT_EQ(v[13], 1.02f);
}

TEST(TexturedRectangle, StripVerticesPutTextureRowZeroAtTheBottom) {
    const auto v = TexturedRectangle::computeVertices({-1.0f, -0.5f, 2.0f, 1.0f});
    const float expected[16] = {-1, -0.5f, 0, 0, 1, -0.5f, 1, 0, -1, 0.5f, 0, 1, 1, 0.5f, 1, 1};
    EXPECT_THAT(v, ElementsAreArray(expected));
}

TEST(Utilities, CopyFloatsWritesAtTheStartIndex) {
    std::vector<float> target(6, 0.0f);
    const float source[3] = {1, 2, 3};
    copyFloats(target, 2, 3, source);
    EXPECT_THAT(target, ElementsAreArray({0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 0.0f}));
}
