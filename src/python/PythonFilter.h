#pragma once
// Python callables as the engine's filters: the listings of a manager's
// elements ("getElements") and the unit selector's rectangle selection. As
// with Python's own filter(), a result counts by its truth value whatever its
// type, and an exception raised by the call or by the result's __bool__
// leaves as it was raised.
#include <pybind11/pybind11.h>

#include <memory>

// The truth value of a filter's result; throws the error its __bool__ raised.
bool filterAccepts(pybind11::handle result);

// A filter over elements of type T that calls a Python callable with each.
template <typename T>
struct PythonFilter {
    pybind11::object callable; // None: no filter

    explicit operator bool() const { return callable && !callable.is_none(); }
    bool operator()(std::shared_ptr<T> element) const { return filterAccepts(callable(std::move(element))); }
};

namespace pybind11::detail {

// Taken as the binding layer takes a std::function argument: any callable,
// and None (in the converting pass) for no filter.
template <typename T>
struct type_caster<PythonFilter<T>> {
    PYBIND11_TYPE_CASTER(PythonFilter<T>, const_name("Callable[[") + make_caster<std::shared_ptr<T>>::name +
                                              const_name("], bool]"));

    bool load(handle src, bool convert) {
        if (!src)
            return false;
        if (src.is_none()) {
            if (!convert)
                return false;
            value.callable = none();
            return true;
        }
        if (!PyCallable_Check(src.ptr()))
            return false;
        value.callable = reinterpret_borrow<object>(src);
        return true;
    }

    static handle cast(const PythonFilter<T>& src, return_value_policy, handle) {
        return (src.callable ? src.callable : none()).inc_ref();
    }
};

} // namespace pybind11::detail
