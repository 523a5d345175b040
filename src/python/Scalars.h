#pragma once
// Scalar arguments of the value types (vectors, colours).
//
// `ScalarArg<T>` wraps one component value taken from Python. Its caster fixes
// exactly what a component accepts, independently of pybind11's built-in
// arithmetic casters:
// - float: a Python float (or subclass) in every pass; in the converting pass
//   anything with __float__ or __index__ (int, bool, ...), never a string. The
//   value is taken as a double and rounded to the nearest float, magnitudes past
//   the float range becoming infinities; an int too large for a double is refused.
// - integers: never a Python float, in either pass. A Python int, bool or an
//   object with __index__ whose value fits T; out-of-range values are refused.
//   Vector components (int32, uint32) also take, in the converting pass, any
//   other number that converts through int(); colour channels (uint8) do not,
//   so that such numbers reach the float forms of the colour constructors.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <type_traits>

template <typename T>
struct ScalarArg {
    static_assert(std::is_same<T, float>::value || std::is_integral<T>::value, "float or integer component");
    T value;
    operator T() const { return value; }
};

namespace pybind11::detail {

template <>
struct type_caster<ScalarArg<float>> {
    PYBIND11_TYPE_CASTER(ScalarArg<float>, const_name("float"));

    bool load(handle src, bool convert) {
        PyObject* o = src.ptr();
        if (!o)
            return false;
        double d;
        if (PyFloat_Check(o)) {
            d = PyFloat_AS_DOUBLE(o);
        } else {
            if (!convert)
                return false;
            // __float__, then __index__; a string has neither.
            d = PyFloat_AsDouble(o);
            if (d == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
        }
        value.value = narrow(d);
        return true;
    }

    static handle cast(ScalarArg<float> src, return_value_policy, handle) {
        return PyFloat_FromDouble(static_cast<double>(src.value));
    }

    // Round to nearest float; 2^128 - 2^103 is the halfway point between the
    // largest float and 2^128, from which IEEE rounding gives an infinity.
    static float narrow(double d) {
        constexpr double overflow = 0x1.ffffffp127;
        if (d >= overflow)
            return std::numeric_limits<float>::infinity();
        if (d <= -overflow)
            return -std::numeric_limits<float>::infinity();
        return static_cast<float>(d);
    }
};

template <typename T, bool ConvertThroughInt>
struct integer_scalar_caster {
    static_assert(std::is_integral<T>::value && sizeof(T) <= 4, "integer component of at most 32 bits");
    PYBIND11_TYPE_CASTER(ScalarArg<T>, const_name("int"));

    bool load(handle src, bool convert) {
        PyObject* o = src.ptr();
        if (!o || PyFloat_Check(o))
            return false;
        if (!convert && !PyLong_Check(o) && !PyIndex_Check(o))
            return false;
        // Takes ints and __index__ objects; fits every value of a 32-bit type.
        const long long v = PyLong_AsLongLong(o);
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            // Converting pass: numbers that only define __int__ (or __trunc__).
            if (ConvertThroughInt && convert && !PyLong_Check(o) && !PyIndex_Check(o) && PyNumber_Check(o)) {
                object number = reinterpret_steal<object>(PyNumber_Long(o));
                if (!number) {
                    PyErr_Clear();
                    return false;
                }
                return load(number, false);
            }
            return false;
        }
        if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max()))
            return false;
        value.value = static_cast<T>(v);
        return true;
    }

    static handle cast(ScalarArg<T> src, return_value_policy, handle) {
        return PyLong_FromLongLong(static_cast<long long>(src.value));
    }
};

template <>
struct type_caster<ScalarArg<int32_t>> : integer_scalar_caster<int32_t, true> {};
template <>
struct type_caster<ScalarArg<uint32_t>> : integer_scalar_caster<uint32_t, true> {};
template <>
struct type_caster<ScalarArg<uint8_t>> : integer_scalar_caster<uint8_t, false> {};

} // namespace pybind11::detail
