#pragma once
// Python registration of the value types: the vector functions, the vector
// classes and "Color".
#include "core/VectorCasters.h"

#include <glm/glm.hpp>
#include <pybind11/pybind11.h>

namespace py = pybind11;

// A vector argument of a binding: an instance of exactly the vector class (or
// of a Python subclass of it); signatures show the engine's type name.
template <typename V>
struct VectorArg {
    const V* pointer = nullptr;
    operator const V&() const { return *pointer; }
    const V& get() const { return *pointer; }
};

namespace pybind11::detail {
template <typename V>
struct type_caster<VectorArg<V>> {
    PYBIND11_TYPE_CASTER(VectorArg<V>, VectorNames<V>::engine);

    bool load(handle src, bool) {
        value.pointer = src ? vectorData<V>(src.ptr()) : nullptr;
        return value.pointer != nullptr;
    }

    static handle cast(const VectorArg<V>& src, return_value_policy, handle) {
        return newVectorObject<V>(src.get());
    }
};
} // namespace pybind11::detail

// Registers the Python class `name` for the glm vector type V in the module:
// its constructors, components x, y, z, w, "__repr__" and the arithmetic and
// equality operators. The class is made once per process; later calls only
// add it to the given module. Returns the class object.
template <typename V>
py::object bindVector(py::module_& m, const char* name);

// Adds "normalize" to a float vector class returned by bindVector.
template <typename V>
py::object& addNormalize(py::object& cls);

// The module-level vector functions ("length", "length2", "distance",
// "distance2", "dot", "orientedAngle"), registered before the vector classes.
void bindVectorFunctions(py::module_& m);

// The nine vector classes, Vec2 to uVec4; the float ones get "normalize".
void bindVectorClasses(py::module_& m);

// Registers the Python class "Color".
void bindColor(pybind11::module_& m);
