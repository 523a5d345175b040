#pragma once
// glm's two-, three- and four-component vectors of float, int32 and uint32
// (the script's Vec2..Vec4, iVec2..iVec4, uVec2..uVec4): their text form and
// the geometry functions on the float vectors.
#include <glm/glm.hpp>

#include <string>

// Applies M to each of the nine vector types, for explicit instantiations.
#define ORVO_FOR_EACH_VECTOR_TYPE(M)                                                                              \
    M(glm::vec2)                                                                                                  \
    M(glm::vec3) M(glm::vec4) M(glm::ivec2) M(glm::ivec3) M(glm::ivec4) M(glm::uvec2) M(glm::uvec3) M(glm::uvec4)

// The text form of a vector: "vec2(1.000000, 2.000000)", "ivec3(1, -2, 3)",
// "uvec4(1, 2, 3, 4294967295)".
template <typename V>
std::string vectorRepr(const V& v);

// Geometry on the float vectors, in single precision. Square roots and arc
// cosines are taken in double precision of the float argument and rounded
// back to float.
float vectorLength(const glm::vec2& v);
float vectorLength(const glm::vec3& v);
float vectorLength(const glm::vec4& v);
float vectorLength2(const glm::vec2& v);
float vectorLength2(const glm::vec3& v);
float vectorLength2(const glm::vec4& v);
float vectorDistance(const glm::vec2& a, const glm::vec2& b);
float vectorDistance(const glm::vec3& a, const glm::vec3& b);
float vectorDistance(const glm::vec4& a, const glm::vec4& b);
float vectorDistance2(const glm::vec2& a, const glm::vec2& b);
float vectorDistance2(const glm::vec3& a, const glm::vec3& b);
float vectorDistance2(const glm::vec4& a, const glm::vec4& b);
float vectorDot(const glm::vec2& a, const glm::vec2& b);
float vectorDot(const glm::vec3& a, const glm::vec3& b);
float vectorDot(const glm::vec4& a, const glm::vec4& b);
// Signed angle from x to y: positive when y is counter-clockwise of x; a zero
// cross term (parallel vectors) gives the negative angle.
float vectorOrientedAngle(const glm::vec2& x, const glm::vec2& y);
// Signed angle from x to y around ref: negative when ref . (x ^ y) < 0.
float vectorOrientedAngle(const glm::vec3& x, const glm::vec3& y, const glm::vec3& ref);
