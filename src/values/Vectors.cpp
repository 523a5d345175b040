#include "values/Vectors.h"

#include "values/Scalars.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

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

[[noreturn]] void raiseZeroDivision(const char* message = "integer division by zero") {
    PyErr_SetString(PyExc_ZeroDivisionError, message);
    throw py::error_already_set();
}

int32_t ComponentOps<int32_t>::div(int32_t a, int32_t b) {
    if (b == -1 && a == std::numeric_limits<int32_t>::min())
        raiseZeroDivision("integer division overflow: -2147483648 / -1 has no 32-bit quotient");
    return a / b;
}

void ComponentOps<int32_t>::checkDivisor(int32_t b) {
    if (b == 0)
        raiseZeroDivision();
}

void ComponentOps<uint32_t>::checkDivisor(uint32_t b) {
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

template <typename T>
constexpr const char* textPrefix() {
    if (std::is_same<T, float>::value)
        return "";
    return std::is_signed<T>::value ? "i" : "u";
}

void appendComponent(std::string& out, float c) {
    // "%f" of the largest float has 39 digits before the point.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(c));
    out += buffer;
}

void appendComponent(std::string& out, int32_t c) { out += std::to_string(c); }

void appendComponent(std::string& out, uint32_t c) { out += std::to_string(c); }

template <typename T>
using Arg = ScalarArg<T>;

} // namespace

template <typename V>
std::string vectorRepr(const V& v) {
    using T = typename V::value_type;
    std::string out = textPrefix<T>();
    out += "vec";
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

template <typename V>
py::class_<V, std::unique_ptr<V>> bindVector(py::module_& m, const char* name) {
    using T = typename V::value_type;
    using S = Arg<T>;
    using V2 = glm::vec<2, T, glm::defaultp>;
    using V3 = glm::vec<3, T, glm::defaultp>;
    using Ops = ComponentOps<T>;
    using A = VectorArg<V>;
    using A2 = VectorArg<V2>;
    using A3 = VectorArg<V3>;
    constexpr glm::length_t N = V::length();

    py::class_<V, std::unique_ptr<V>> cls(m, name);

    // Constructors, in the order in which overloads are tried.
    if constexpr (N == 2) {
        cls.def(py::init([](S s) { return V(s.value); }));
        cls.def(py::init([](S x, S y) { return V(x.value, y.value); }));
    } else if constexpr (N == 3) {
        cls.def(py::init([](S s) { return V(s.value); }));
        cls.def(py::init([](S x, A2 v) { return V(x.value, v.get()); }));
        cls.def(py::init([](A2 v, S z) { return V(v.get(), z.value); }));
        cls.def(py::init([](S x, S y, S z) { return V(x.value, y.value, z.value); }));
    } else {
        cls.def(py::init([](S s) { return V(s.value); }));
        cls.def(py::init([](S x, S y, A2 v) { return V(x.value, y.value, v.get()); }));
        cls.def(py::init([](S x, A2 v, S w) { return V(x.value, v.get(), w.value); }));
        cls.def(py::init([](A2 v, S z, S w) { return V(v.get(), z.value, w.value); }));
        cls.def(py::init([](A2 a, A2 b) { return V(a.get(), b.get()); }));
        cls.def(py::init([](S x, A3 v) { return V(x.value, v.get()); }));
        cls.def(py::init([](A3 v, S w) { return V(v.get(), w.value); }));
        cls.def(py::init([](S x, S y, S z, S w) { return V(x.value, y.value, z.value, w.value); }));
    }

    // Components.
    cls.def_property(
        "x", [](const V& v) { return v.x; }, [](V& v, S s) { v.x = s.value; });
    cls.def_property(
        "y", [](const V& v) { return v.y; }, [](V& v, S s) { v.y = s.value; });
    if constexpr (N >= 3)
        cls.def_property(
            "z", [](const V& v) { return v.z; }, [](V& v, S s) { v.z = s.value; });
    if constexpr (N >= 4)
        cls.def_property(
            "w", [](const V& v) { return v.w; }, [](V& v, S s) { v.w = s.value; });

    cls.def("__repr__", &vectorRepr<V>);

    // Operators. Operator methods return NotImplemented when no signature
    // takes the operands, so Python goes on to the reflected method and then
    // raises TypeError (or falls back to identity for ==).
    cls.def(
        "__eq__", [](const V& a, A b) { return componentsEqual(a, b.get()); }, py::is_operator());
    cls.def(
        "__add__", [](const V& a, A b) { return componentwise(a, b.get(), Ops::add); }, py::is_operator());
    cls.def(
        "__iadd__", [](V& a, A b) -> V& { return a = componentwise(a, b.get(), Ops::add); }, py::is_operator());
    cls.def(
        "__sub__", [](const V& a, A b) { return componentwise(a, b.get(), Ops::sub); }, py::is_operator());
    cls.def(
        "__isub__", [](V& a, A b) -> V& { return a = componentwise(a, b.get(), Ops::sub); }, py::is_operator());
    cls.def(
        "__mul__", [](const V& a, A b) { return componentwise(a, b.get(), Ops::mul); }, py::is_operator());
    cls.def(
        "__imul__", [](V& a, S s) -> V& { return a = componentwise(a, s.value, Ops::mul); }, py::is_operator());
    cls.def(
        "__rmul__",
        [](const V& a, S s) { return componentwise(a, s.value, [](T c, T k) { return Ops::mul(k, c); }); },
        py::is_operator());
    cls.def(
        "__mul__", [](const V& a, S s) { return componentwise(a, s.value, Ops::mul); }, py::is_operator());
    cls.def(
        "__truediv__",
        [](const V& a, S s) {
            Ops::checkDivisor(s.value);
            return componentwise(a, s.value, Ops::div);
        },
        py::is_operator());

    return cls;
}

#define ORVO_INSTANTIATE_VECTOR(V)                                                                                 \
    template py::class_<V, std::unique_ptr<V>> bindVector<V>(py::module_&, const char*);                           \
    template std::string vectorRepr<V>(const V&);

ORVO_INSTANTIATE_VECTOR(glm::vec2)
ORVO_INSTANTIATE_VECTOR(glm::vec3)
ORVO_INSTANTIATE_VECTOR(glm::vec4)
ORVO_INSTANTIATE_VECTOR(glm::ivec2)
ORVO_INSTANTIATE_VECTOR(glm::ivec3)
ORVO_INSTANTIATE_VECTOR(glm::ivec4)
ORVO_INSTANTIATE_VECTOR(glm::uvec2)
ORVO_INSTANTIATE_VECTOR(glm::uvec3)
ORVO_INSTANTIATE_VECTOR(glm::uvec4)

#undef ORVO_INSTANTIATE_VECTOR

// ---------------------------------------------------------------------------
// Geometry. Sums of products are formed as ((x + y) + z) for three components
// and ((x + y) + (z + w)) for four.

namespace {

float singleSqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

float singleAcos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }

// Clamp that lets NaN through.
float clampUnit(float x) {
    if (x < -1.0f)
        return -1.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

float sum(const glm::vec2& p) { return p.x + p.y; }
float sum(const glm::vec3& p) { return (p.x + p.y) + p.z; }
float sum(const glm::vec4& p) { return (p.x + p.y) + (p.z + p.w); }

template <typename V>
V product(const V& a, const V& b) {
    return componentwise(a, b, ComponentOps<float>::mul);
}

template <typename V>
V difference(const V& a, const V& b) {
    return componentwise(a, b, ComponentOps<float>::sub);
}

} // namespace

float vectorDot(const glm::vec2& a, const glm::vec2& b) { return sum(product(a, b)); }
float vectorDot(const glm::vec3& a, const glm::vec3& b) { return sum(product(a, b)); }
float vectorDot(const glm::vec4& a, const glm::vec4& b) { return sum(product(a, b)); }

float vectorLength2(const glm::vec2& v) { return vectorDot(v, v); }
float vectorLength2(const glm::vec3& v) { return vectorDot(v, v); }
float vectorLength2(const glm::vec4& v) { return vectorDot(v, v); }

float vectorLength(const glm::vec2& v) { return singleSqrt(vectorLength2(v)); }
float vectorLength(const glm::vec3& v) { return singleSqrt(vectorLength2(v)); }
float vectorLength(const glm::vec4& v) { return singleSqrt(vectorLength2(v)); }

float vectorDistance2(const glm::vec2& a, const glm::vec2& b) { return vectorLength2(difference(a, b)); }
float vectorDistance2(const glm::vec3& a, const glm::vec3& b) { return vectorLength2(difference(a, b)); }
float vectorDistance2(const glm::vec4& a, const glm::vec4& b) { return vectorLength2(difference(a, b)); }

float vectorDistance(const glm::vec2& a, const glm::vec2& b) { return singleSqrt(vectorDistance2(a, b)); }
float vectorDistance(const glm::vec3& a, const glm::vec3& b) { return singleSqrt(vectorDistance2(a, b)); }
float vectorDistance(const glm::vec4& a, const glm::vec4& b) { return singleSqrt(vectorDistance2(a, b)); }

float vectorOrientedAngle(const glm::vec2& x, const glm::vec2& y) {
    const float angle = singleAcos(clampUnit(vectorDot(x, y)));
    const float p = x.x * y.y;
    const float q = y.x * x.y;
    return p - q > 0.0f ? angle : -angle;
}

float vectorOrientedAngle(const glm::vec3& x, const glm::vec3& y, const glm::vec3& ref) {
    const float angle = singleAcos(clampUnit(vectorDot(x, y)));
    const glm::vec3 cross(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    return vectorDot(ref, cross) < 0.0f ? -angle : angle;
}
