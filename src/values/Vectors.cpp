/*
 * Formats the script vector types as text and computes dot products, lengths, distances and
 * oriented angles of float vectors in single precision. vectorRepr writes texts like "ivec3(1, 2,
 * 3)" for each type the ORVO_FOR_EACH_VECTOR_TYPE macro lists. The geometry functions build on one
 * another: dot from a component product and a fixed-order sum, length and distance from dot, and
 * oriented angles from a clamped dot.
 */
#include "values/Vectors.h"

#include "values/VectorOps.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Float vectors have no prefix, signed integer ones "i", unsigned ones "u".
template <typename T>
constexpr const char* textPrefix() {
    if (std::is_same<T, float>::value)
        return "";
    return std::is_signed<T>::value ? "i" : "u";
}

void appendComponent(std::string& out, float c) {
    // "%f" of the largest float has 39 digits before the point.
    char buffer[64];
    // "%f" prints six decimals: 1.5 gives "1.500000".
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(c));
    out += buffer;
}

void appendComponent(std::string& out, int32_t c) {
    out += std::to_string(c);
}

void appendComponent(std::string& out, uint32_t c) {
    out += std::to_string(c);
}

} // namespace

template <typename V>
std::string vectorRepr(const V& v) {
    using T = typename V::value_type;
    std::string out = textPrefix<T>();
    out += "vec";
    // A single digit character, since glm vector lengths are below 10.
    out += static_cast<char>('0' + V::length());
    out += '(';
    for (glm::length_t i = 0; i < V::length(); ++i) {
        if (i > 0)
            out += ", ";
        appendComponent(out, v[i]);
    }
    out += ')';
    return out;
}

#define ORVO_INSTANTIATE_VECTOR(V) template std::string vectorRepr<V>(const V&);

// Instantiates vectorRepr for every listed vector type, so the template body can stay in this
// file.
ORVO_FOR_EACH_VECTOR_TYPE(ORVO_INSTANTIATE_VECTOR)

#undef ORVO_INSTANTIATE_VECTOR

// ---------------------------------------------------------------------------
// Geometry. Sums of products are formed as ((x + y) + z) for three components
// and ((x + y) + (z + w)) for four.

namespace {

float singleSqrt(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

float singleAcos(float x) {
    return static_cast<float>(std::acos(static_cast<double>(x)));
}

// Clamp that lets NaN through.
float clampUnit(float x) {
    // A dot product of unit vectors can land just above 1 through rounding, where acos would give
    // NaN; NaN fails both tests and comes back unchanged.
    if (x < -1.0f)
        return -1.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

float sum(const glm::vec2& p) {
    return p.x + p.y;
}
float sum(const glm::vec3& p) {
    return (p.x + p.y) + p.z;
}
float sum(const glm::vec4& p) {
    return (p.x + p.y) + (p.z + p.w);
}

template <typename V>
V product(const V& a, const V& b) {
    return componentwise(a, b, ComponentOps<float>::mul);
}

template <typename V>
V difference(const V& a, const V& b) {
    return componentwise(a, b, ComponentOps<float>::sub);
}

} // namespace

float vectorDot(const glm::vec2& a, const glm::vec2& b) {
    return sum(product(a, b));
}
float vectorDot(const glm::vec3& a, const glm::vec3& b) {
    return sum(product(a, b));
}
float vectorDot(const glm::vec4& a, const glm::vec4& b) {
    return sum(product(a, b));
}

float vectorLength2(const glm::vec2& v) {
    return vectorDot(v, v);
}
float vectorLength2(const glm::vec3& v) {
    return vectorDot(v, v);
}
float vectorLength2(const glm::vec4& v) {
    return vectorDot(v, v);
}

float vectorLength(const glm::vec2& v) {
    return singleSqrt(vectorLength2(v));
}
float vectorLength(const glm::vec3& v) {
    return singleSqrt(vectorLength2(v));
}
float vectorLength(const glm::vec4& v) {
    return singleSqrt(vectorLength2(v));
}

float vectorDistance2(const glm::vec2& a, const glm::vec2& b) {
    return vectorLength2(difference(a, b));
}
float vectorDistance2(const glm::vec3& a, const glm::vec3& b) {
    return vectorLength2(difference(a, b));
}
float vectorDistance2(const glm::vec4& a, const glm::vec4& b) {
    return vectorLength2(difference(a, b));
}

float vectorDistance(const glm::vec2& a, const glm::vec2& b) {
    return singleSqrt(vectorDistance2(a, b));
}
float vectorDistance(const glm::vec3& a, const glm::vec3& b) {
    return singleSqrt(vectorDistance2(a, b));
}
float vectorDistance(const glm::vec4& a, const glm::vec4& b) {
    return singleSqrt(vectorDistance2(a, b));
}

float vectorOrientedAngle(const glm::vec2& x, const glm::vec2& y) {
    // The acos result lies in [0, pi] and equals the angle between x and y only for unit vectors;
    // the sign of the 2D cross product picks the direction: x = (1, 0), y = (0, 1) gives p - q =
    // 1, so +pi/2.
    const float angle = singleAcos(clampUnit(vectorDot(x, y)));
    const float p = x.x * y.y;
    const float q = y.x * x.y;
    // A zero cross product takes the negative branch: opposite vectors give -pi.
    return p - q > 0.0f ? angle : -angle;
}

float vectorOrientedAngle(const glm::vec3& x, const glm::vec3& y, const glm::vec3& ref) {
    const float angle = singleAcos(clampUnit(vectorDot(x, y)));
    const glm::vec3 cross(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    // The sign compares ref with the cross product x × y: x = (1, 0, 0), y = (0, 1, 0) gives (0,
    // 0, 1), so ref = (0, 0, -1) gives -pi/2; a zero dot keeps the angle positive.
    return vectorDot(ref, cross) < 0.0f ? -angle : angle;
}
