#pragma once
// Python classes for the embedded modules of the C++ tests. pybind11 keeps
// one class per C++ type for the whole process, so two test modules of one
// binary must not both register a type: ensureClass registers it only when
// no module has yet, and in both cases puts the class into `m`.
#include <pybind11/pybind11.h>

#include <type_traits>
#include <typeinfo>

namespace testpy {

template <typename T>
bool registered() {
    return pybind11::detail::get_type_info(typeid(T)) != nullptr;
}

// Classes that are not pybind11 classes (the vector classes, made once per
// process by their own registration) are simply registered again, which only
// puts them into `m`.
template <typename T, typename Bind>
void ensureClass(pybind11::module_& m, const char* name, Bind bind) {
    if constexpr (std::is_base_of<pybind11::detail::type_caster_generic,
                                  pybind11::detail::make_caster<T>>::value) {
        if (registered<T>()) {
            m.attr(name) = pybind11::type::of<T>();
            return;
        }
    }
    bind(m);
}

} // namespace testpy
