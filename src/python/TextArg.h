#pragma once
// Text arguments taken from Python.
//
// `TextArg` accepts what a std::string argument accepts (str, bytes,
// bytearray) and shows as "str" in signatures. A str that UTF-8 cannot encode
// (one holding a lone surrogate, such as "\ud800") is accepted by the caster
// and refused by `get`, which names the argument: the script then learns what
// is wrong with its text instead of reading that a str was not a str.
#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

struct TextArg {
    std::string value; // the text in UTF-8 (the bytes as given for bytes)
    bool encodable = true;
    // Where the first code point that UTF-8 cannot encode stands, and which
    // it is, when the text holds one.
    long long badIndex = -1;
    unsigned badCodePoint = 0;

    // The text; throws a Python UnicodeError (a ValueError) naming `where`
    // and `argument` when it cannot be encoded.
    const std::string& get(const char* where, const char* argument) const {
        if (!encodable) {
            char detail[96] = "";
            if (badIndex >= 0)
                std::snprintf(detail, sizeof(detail), " (it holds the lone surrogate U+%04X at index %lld)",
                              badCodePoint, badIndex);
            const std::string message =
                std::string(where) + ": " + argument + " cannot be encoded as UTF-8" + detail;
            PyErr_SetString(PyExc_UnicodeError, message.c_str());
            throw pybind11::error_already_set();
        }
        return value;
    }
};

namespace pybind11::detail {

template <>
struct type_caster<TextArg> {
    PYBIND11_TYPE_CASTER(TextArg, const_name("str"));

    bool load(handle src, bool convert) {
        make_caster<std::string> text;
        if (text.load(src, convert)) {
            value.value = cast_op<std::string&&>(std::move(text));
            value.encodable = true;
            return true;
        }
        if (!src || !PyUnicode_Check(src.ptr()))
            return false;
        value.value.clear();
        value.encodable = false;
        const Py_ssize_t length = PyUnicode_GetLength(src.ptr());
        for (Py_ssize_t i = 0; i < length; ++i) {
            const Py_UCS4 c = PyUnicode_ReadChar(src.ptr(), i);
            if (c >= 0xD800 && c <= 0xDFFF) {
                value.badIndex = static_cast<long long>(i);
                value.badCodePoint = static_cast<unsigned>(c);
                break;
            }
        }
        return true;
    }

    static handle cast(const TextArg& src, return_value_policy policy, handle parent) {
        return make_caster<std::string>::cast(src.value, policy, parent);
    }
};

} // namespace pybind11::detail
