#pragma once
// The script vector classes: glm's two-, three- and four-component vectors of
// float, int32 and uint32, exposed as Vec2..Vec4, iVec2..iVec4, uVec2..uVec4,
// and the geometry functions on the float vectors.
#include <glm/glm.hpp>
#include <pybind11/pybind11.h>

#include <memory>

namespace py = pybind11;

// A vector argument of a binding: an instance of exactly the vector class (or
// of a Python subclass of it). Anything else is refused at once, without the
// generic caster's search for conversions and foreign types, which makes
// overload resolution over several vector signatures cheap.
template <typename V>
struct VectorArg {
    const V* pointer = nullptr;
    operator const V&() const { return *pointer; }
    const V& get() const { return *pointer; }
};

namespace pybind11 {
namespace detail {
template <typename V>
struct type_caster<VectorArg<V>> {
    PYBIND11_TYPE_CASTER(VectorArg<V>, make_caster<V>::name);

    bool load(handle src, bool convert) {
        if (!base.typeinfo || !PyObject_TypeCheck(src.ptr(), base.typeinfo->type) || !base.load(src, convert))
            return false;
        value.pointer = static_cast<const V*>(base.value);
        return value.pointer != nullptr;
    }

    static handle cast(const VectorArg<V>& src, return_value_policy policy, handle parent) {
        return make_caster<V>::cast(src.get(), policy, parent);
    }

private:
    type_caster_base<V> base;
};
} // namespace detail
} // namespace pybind11

// Registers the Python class `name` for the glm vector type V: its
// constructors, components x, y, z, w, "__repr__" and the arithmetic and
// equality operators. Returns the class object, so that the caller can add
// members (the float classes get "normalize").
template <typename V>
py::class_<V, std::unique_ptr<V>> bindVector(py::module_& m, const char* name);

extern template py::class_<glm::vec2, std::unique_ptr<glm::vec2>> bindVector<glm::vec2>(py::module_&, const char*);
extern template py::class_<glm::vec3, std::unique_ptr<glm::vec3>> bindVector<glm::vec3>(py::module_&, const char*);
extern template py::class_<glm::vec4, std::unique_ptr<glm::vec4>> bindVector<glm::vec4>(py::module_&, const char*);
extern template py::class_<glm::ivec2, std::unique_ptr<glm::ivec2>> bindVector<glm::ivec2>(py::module_&,
                                                                                            const char*);
extern template py::class_<glm::ivec3, std::unique_ptr<glm::ivec3>> bindVector<glm::ivec3>(py::module_&,
                                                                                            const char*);
extern template py::class_<glm::ivec4, std::unique_ptr<glm::ivec4>> bindVector<glm::ivec4>(py::module_&,
                                                                                            const char*);
extern template py::class_<glm::uvec2, std::unique_ptr<glm::uvec2>> bindVector<glm::uvec2>(py::module_&,
                                                                                            const char*);
extern template py::class_<glm::uvec3, std::unique_ptr<glm::uvec3>> bindVector<glm::uvec3>(py::module_&,
                                                                                            const char*);
extern template py::class_<glm::uvec4, std::unique_ptr<glm::uvec4>> bindVector<glm::uvec4>(py::module_&,
                                                                                            const char*);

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
