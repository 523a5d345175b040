#pragma once
// Python registration of the value types: the vector functions, the vector
// classes and "Color".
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

// The module-level vector functions ("length", "length2", "distance",
// "distance2", "dot", "orientedAngle"), registered before the vector classes.
void bindVectorFunctions(py::module_& m);

// The nine vector classes, Vec2 to uVec4; the float ones get "normalize".
void bindVectorClasses(py::module_& m);

// Registers the Python class "Color".
void bindColor(pybind11::module_& m);
