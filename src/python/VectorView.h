#pragma once
// Live-view vector properties.
//
// A vector field exposed with defVectorView reads as a vector object that
// refers to the field inside its owner (no copy) and keeps the owner alive
// while it exists: `view = owner.size; view.x = 3` changes the owner's field,
// and so do in-place operators on the view. Assigning a vector to the property
// copies its components into the field.
//
//     defVectorView(cls, "size", &Plot::size);
//
// The owner's class must be registered with pybind11 and the vector class
// (Vec2, iVec4, ...) must be registered before the property is first read.
#include "core/VectorCasters.h"

#include <pybind11/pybind11.h>

#include <type_traits>

// The owner argument of a view getter: the engine object and its Python
// object, which the view keeps alive.
template <typename Owner>
struct VectorViewOwner {
    Owner* object = nullptr;
    PyObject* self = nullptr;
};

// The result of a view getter: a new view object (a new reference).
template <typename Vector>
struct VectorViewResult {
    PyObject* view = nullptr;
};

namespace pybind11::detail {
template <typename Owner>
struct type_caster<VectorViewOwner<Owner>> {
    PYBIND11_TYPE_CASTER(VectorViewOwner<Owner>, make_caster<Owner>::name);

    bool load(handle src, bool convert) {
        if (!base.load(src, convert) || !base.value)
            return false;
        value.object = static_cast<Owner*>(base.value);
        value.self = src.ptr();
        return true;
    }

    static handle cast(const VectorViewOwner<Owner>&, return_value_policy, handle) { return none().release(); }

private:
    type_caster_base<Owner> base;
};

template <typename Vector>
struct type_caster<VectorViewResult<Vector>> {
    PYBIND11_TYPE_CASTER(VectorViewResult<Vector>, VectorNames<Vector>::python);

    bool load(handle, bool) { return false; }

    static handle cast(const VectorViewResult<Vector>& src, return_value_policy, handle) { return src.view; }
};
} // namespace pybind11::detail

template <typename Class, typename Owner, typename Vector, typename... Extra>
Class& defVectorView(Class& cls, const char* name, Vector Owner::*field, const Extra&... extra) {
    using Type = typename Class::type;
    static_assert(std::is_same<Owner, Type>::value || std::is_base_of<Owner, Type>::value,
                  "the field must belong to the bound class or one of its bases");
    pybind11::cpp_function fget(
        [field](VectorViewOwner<Type> owner) {
            PyObject* view = newVectorView<Vector>(&(owner.object->*field), owner.self);
            if (!view)
                throw pybind11::error_already_set();
            return VectorViewResult<Vector>{view};
        },
        pybind11::is_method(cls));
    pybind11::cpp_function fset([field](Type& owner, const Vector& value) { owner.*field = value; },
                                pybind11::is_method(cls));
    cls.def_property(name, fget, fset, extra...);
    return cls;
}
