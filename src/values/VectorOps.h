#pragma once
// Component arithmetic of the glm vectors as the script vector classes do it.
#include <glm/glm.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>

// An integer division by zero, or one without a 32-bit quotient; the Python
// layer turns it into ZeroDivisionError.
class VectorDivisionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Component arithmetic. Float components use single-precision IEEE operations
// (division is a true division, not a multiplication by the reciprocal).
// Signed components wrap modulo 2^32 like the unsigned ones: the operations
// are carried out on the unsigned representation.
template <typename T>
struct ComponentOps;

template <>
struct ComponentOps<float> {
    static float add(float a, float b) { return a + b; }
    static float sub(float a, float b) { return a - b; }
    static float mul(float a, float b) { return a * b; }
    static float div(float a, float b) { return a / b; }
    static void checkDivisor(float) {}
};

template <>
struct ComponentOps<int32_t> {
    static int32_t wrap(uint32_t u) { return static_cast<int32_t>(u); }
    static int32_t add(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
    static int32_t sub(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
    static int32_t mul(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
    // Quotient truncated toward zero; -2^31 / -1 has no 32-bit quotient and
    // raises like a division by zero.
    static int32_t div(int32_t a, int32_t b);
    static void checkDivisor(int32_t b);
};

template <>
struct ComponentOps<uint32_t> {
    static uint32_t add(uint32_t a, uint32_t b) { return a + b; }
    static uint32_t sub(uint32_t a, uint32_t b) { return a - b; }
    static uint32_t mul(uint32_t a, uint32_t b) { return a * b; }
    static uint32_t div(uint32_t a, uint32_t b) { return a / b; }
    static void checkDivisor(uint32_t b);
};

[[noreturn]] inline void raiseZeroDivision(const char* message = "integer division by zero") {
    throw VectorDivisionError(message);
}

inline int32_t ComponentOps<int32_t>::div(int32_t a, int32_t b) {
    if (b == -1 && a == std::numeric_limits<int32_t>::min())
        raiseZeroDivision("integer division overflow: -2147483648 / -1 has no 32-bit quotient");
    return a / b;
}

inline void ComponentOps<int32_t>::checkDivisor(int32_t b) {
    if (b == 0)
        raiseZeroDivision();
}

inline void ComponentOps<uint32_t>::checkDivisor(uint32_t b) {
    if (b == 0)
        raiseZeroDivision();
}

template <typename V, typename F>
V componentwise(const V& a, const V& b, F op) {
    V result;
    for (glm::length_t i = 0; i < V::length(); ++i)
        result[i] = op(a[i], b[i]);
    return result;
}

template <typename V, typename F>
V componentwise(const V& a, typename V::value_type s, F op) {
    V result;
    for (glm::length_t i = 0; i < V::length(); ++i)
        result[i] = op(a[i], s);
    return result;
}

// Ordered equality, component by component: NaN differs from everything,
// 0.0 equals -0.0.
template <typename V>
bool componentsEqual(const V& a, const V& b) {
    for (glm::length_t i = 0; i < V::length(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
