/*
 * Each helper checks glm values one component at a time, so a failure reports only the components
 * that are off, within a shared tolerance.
 */
#pragma once
// GoogleTest expectations on glm values, component by component.
#include <glm/glm.hpp>
#include <gtest/gtest.h>

inline void expectVec3Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance = 1e-6f) {
    // glm matrices are indexed column first, so actual[c][r] is column c, row r, as the failure
    // message names them.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "column " << c << " row " << r;
}
