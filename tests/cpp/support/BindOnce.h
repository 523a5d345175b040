#pragma once
// Embedded test modules of one test binary share the process's class
// registry, where a C++ type can be registered once only. bindOnce registers
// a class into a module unless another module registered it first; the module
// then names the existing class.
#include <pybind11/pybind11.h>

#include <typeinfo>

template <typename T, typename Bind>
void bindOnce(pybind11::module_& m, const char* name, Bind bind) {
    if (pybind11::detail::get_type_info(typeid(T))) {
        m.attr(name) = pybind11::type::of<T>();
        return;
    }
    bind(m);
}
