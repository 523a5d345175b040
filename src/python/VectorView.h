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
#include <pybind11/pybind11.h>

#include <type_traits>

template <typename Class, typename Owner, typename Vector, typename... Extra>
Class& defVectorView(Class& cls, const char* name, Vector Owner::*field, const Extra&... extra) {
    using Type = typename Class::type;
    static_assert(std::is_same<Owner, Type>::value || std::is_base_of<Owner, Type>::value,
                  "the field must belong to the bound class or one of its bases");
    pybind11::cpp_function fget([field](Type& owner) -> Vector& { return owner.*field; },
                                  pybind11::is_method(cls));
    pybind11::cpp_function fset([field](Type& owner, const Vector& value) { owner.*field = value; },
                                  pybind11::is_method(cls));
    // reference_internal: the returned object points into the owner and keeps
    // the owner's Python object alive.
    cls.def_property(name, fget, fset, pybind11::return_value_policy::reference_internal, extra...);
    return cls;
}
