/*
 * Gives the module's property setters named errors. nameSetterTypeErrors walks the module's
 * pybind11 classes and nested classes. For each property setter it stores a Setter, keyed by the
 * setter's function record, and swaps the setter's C entry for namedSetterCall. That function
 * calls the saved entry and turns the binding layer's own argument refusal into "<property>:
 * expected <types>, got <value>". The expected types are the annotation of each overload's last
 * argument. The property:: checks throw std::invalid_argument with the refused value written as
 * Python writes it.
 */
#include "python/PropertySetters.h"

#include "core/ManagedElement.h"
#include "values/Vectors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace py = pybind11;

namespace {

// One wrapped setter; `call` is the C entry it had before namedSetterCall replaced it.
struct Setter {
    std::string property;
    std::string expected;      // the type(s) the setter takes, as the script writes them
    std::string refusalPrefix; // how the binding layer's refusal of the arguments starts
    PyCFunction call = nullptr;
};

// Keyed by the setter's first overload record, which the bound function's
// capsule holds.
std::unordered_map<const py::detail::function_record*, Setter>& setters() {
    // Allocated once and never deleted, so the map survives exit-time destruction of statics.
    static auto* map = new std::unordered_map<const py::detail::function_record*, Setter>();
    return *map;
}

std::string withoutModulePrefix(std::string text) {
    static const std::string prefix = "orvoengine.";
    // The search resumes at `at`, because the erase shifted the following text onto it.
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
        text.erase(at, prefix.size());
    return text;
}

// The annotation of the last argument of a signature "(self: X, arg0: T) -> None".
std::string valueType(const char* signature) {
    if (!signature)
        return {};
    const std::string text = signature;
    // The last ") -> " closes the argument list. The last ": " before it starts the final
    // argument's annotation. For "(self: X, arg0: float) -> None" the result is "float".
    const size_t close = text.rfind(") -> ");
    if (close == std::string::npos)
        return {};
    const size_t colon = text.rfind(": ", close);
    if (colon == std::string::npos)
        return {};
    return withoutModulePrefix(text.substr(colon + 2, close - colon - 2));
}

std::string expectedTypes(const py::detail::function_record* record) {
    std::string expected;
    std::set<std::string> seen;
    // Walks the overload chain through `next`. Duplicates and unreadable signatures are skipped,
    // so overloads taking float, int and float give "float or int".
    for (; record; record = record->next) {
        const std::string type = valueType(record->signature);
        if (type.empty() || !seen.insert(type).second)
            continue;
        expected += (expected.empty() ? "" : " or ") + type;
    }
    return expected;
}

std::string typeNameOf(PyObject* value) {
    if (value == Py_None)
        return "None";
    return pythonTypeName(py::handle(value));
}

bool namesType(const std::string& expected, const char* type) {
    const size_t length = std::strlen(type);
    for (size_t at = expected.find(type); at != std::string::npos; at = expected.find(type, at + 1)) {
        // A match counts only between spaces or the string's ends. In "Vec2 or float", "float"
        // matches; in "floats", "float" does not.
        const bool startsWord = at == 0 || expected[at - 1] == ' ';
        const bool endsWord = at + length == expected.size() || expected[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// What a refused value is. A Python int that a number property refuses lies
// beyond what the property holds (a 32-bit integer, a float): "got int"
// alone would read as no reason at all.
std::string refusedValue(PyObject* value, const std::string& expected) {
    // Bool is an int subclass and is excluded. Only a real int refused by a property naming int or
    // float is reported as out of range.
    if (!PyLong_Check(value) || PyBool_Check(value) ||
        !(namesType(expected, "int") || namesType(expected, "float")))
        return typeNameOf(value);
    std::string digits;
    if (PyObject* text = PyObject_Str(value)) {
        if (const char* utf8 = PyUnicode_AsUTF8(text))
            digits = utf8;
        Py_DECREF(text);
    }
    // Converting a huge int to str can fail on the interpreter's limit on digits; that error is
    // cleared, and the digits are left out.
    if (PyErr_Occurred())
        PyErr_Clear(); // beyond the interpreter's limit of digits
    // For example, 2**40 gives "an int out of range (1099511627776)", while a value with more than
    // 40 characters gets no digits.
    if (digits.empty() || digits.size() > 40)
        return "an int out of range";
    return "an int out of range (" + digits + ")";
}

const py::detail::function_record* recordOf(PyObject* capsule) {
    const char* name = py::detail::get_function_record_capsule_name();
    // The capsule is the bound function's self. Checking its name refuses any other capsule, and a
    // null result later makes the lookup fail.
    if (!capsule || !PyCapsule_IsValid(capsule, name))
        return nullptr;
    return static_cast<const py::detail::function_record*>(PyCapsule_GetPointer(capsule, name));
}

// The binding layer's refusal of the arguments of this very setter becomes
// "<property>: expected <types>, got <type>"; any other error goes on as raised.
PyObject* namedSetterCall(PyObject* capsule, PyObject* args, PyObject* kwargs) {
    auto entry = setters().find(recordOf(capsule));
    if (entry == setters().end()) {
        PyErr_SetString(PyExc_SystemError, "property setter without its record");
        return nullptr;
    }
    const Setter& setter = entry->second;
    PyObject* result = reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(setter.call))(
        capsule, args, kwargs);
    // A success, or a failure without a set exception, passes through untouched.
    if (result || !PyErr_Occurred())
        return result;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    bool refusal = false;
    // Only a TypeError for the setter's own shape, (self, value), can be the argument refusal.
    if (type == PyExc_TypeError && value && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 2) {
        PyObject* text = PyObject_Str(value);
        if (text) {
            const char* message = PyUnicode_AsUTF8(text);
            refusal =
                message && std::strncmp(message, setter.refusalPrefix.c_str(), setter.refusalPrefix.size()) == 0;
            Py_DECREF(text);
        }
        // Clears any error from the str conversion, so the fetched error can be restored or
        // replaced cleanly.
        if (PyErr_Occurred())
            PyErr_Clear();
    }
    if (!refusal) {
        PyErr_Restore(type, value, traceback);
        return nullptr;
    }
    // The binding layer's message is dropped, and its references are released before the new error
    // is set.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // args[1] is the refused value; args[0] is the instance.
    const std::string got = refusedValue(PyTuple_GET_ITEM(args, 1), setter.expected);
    PyErr_Format(PyExc_TypeError, "%s: expected %s, got %s", setter.property.c_str(), setter.expected.c_str(),
                 got.c_str());
    return nullptr;
}

void nameSetter(const std::string& property, PyObject* fset) {
    // Setters bound as methods come wrapped in an instance method.
    if (fset && PyInstanceMethod_Check(fset))
        fset = PyInstanceMethod_GET_FUNCTION(fset);
    if (!fset || !PyCFunction_Check(fset))
        return;
    auto* function = reinterpret_cast<PyCFunctionObject*>(fset);
    const py::detail::function_record* record = recordOf(function->m_self);
    PyMethodDef* def = function->m_ml;
    // This needs a pybind11 record and the keyword calling convention that namedSetterCall uses. A
    // record already in the map is skipped, so a second pass or a shared setter keeps its first
    // name.
    if (!record || !def || !(def->ml_flags & METH_KEYWORDS) || setters().count(record))
        return;
    Setter setter;
    setter.property = property;
    setter.expected = expectedTypes(record);
    // A setter whose signatures give no annotation keeps its binding-layer message.
    if (setter.expected.empty())
        return;
    setter.refusalPrefix = std::string(record->name ? record->name : "") + "(): incompatible function arguments";
    setter.call = def->ml_meth;
    setters().emplace(record, std::move(setter));
    // Swapped after the entry is stored, because namedSetterCall looks the entry up on every call.
    def->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(namedSetterCall));
}

void nameSettersOf(PyTypeObject* type, PyTypeObject* metaclass, std::unordered_set<PyTypeObject*>& seen) {
    // `seen` stops a class from being walked twice, for example when it is reached both from the
    // module and as a nested class.
    if (!seen.insert(type).second)
        return;
    PyObject* key = nullptr;
    PyObject* member = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(type->tp_dict, &position, &key, &member)) {
        // Nested classes of the same metaclass are walked for their own properties.
        if (PyType_Check(member) && Py_TYPE(member) == metaclass) {
            nameSettersOf(reinterpret_cast<PyTypeObject*>(member), metaclass, seen);
            continue;
        }
        // pybind11 properties derive from Python's property, so the subtype check finds them.
        if (!PyObject_TypeCheck(member, &PyProperty_Type) || !PyUnicode_Check(key))
            continue;
        const char* name = PyUnicode_AsUTF8(key);
        if (!name) {
            PyErr_Clear();
            continue;
        }
        PyObject* fset = PyObject_GetAttrString(member, "fset");
        if (!fset) {
            PyErr_Clear();
            continue;
        }
        nameSetter(name, fset);
        Py_DECREF(fset);
    }
}

// The value as Python writes a float, with the fewest digits that give this
// single-precision value back ("-0.1", "1e-09", "-1.0", "nan", "inf").
std::string shown(float value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[32];
    // Tries 1 to 9 significant digits until strtof reads the text back as the same float; 9 digits
    // always suffice for single precision. For 0.1f, "%.1g" gives "0.1", which reads back equal,
    // so the loop stops at 1.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    std::string result = text;
    // Text with no '.' or 'e' looks like an int, so "-1" becomes "-1.0".
    if (result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

// pybind11 turns std::invalid_argument into a Python ValueError.
[[noreturn]] void refuse(const char* name, const char* accepted, const std::string& value) {
    throw std::invalid_argument(std::string(name) + " must be " + accepted + ", got " + value);
}

} // namespace

void nameSetterTypeErrors(py::module_& m) {
    // Only classes whose metaclass is pybind11's default one are walked; other module entries are
    // skipped.
    PyTypeObject* metaclass = py::detail::get_internals().default_metaclass;
    std::unordered_set<PyTypeObject*> seen;
    for (auto item : m.attr("__dict__").cast<py::dict>()) {
        PyObject* value = item.second.ptr();
        if (PyType_Check(value) && Py_TYPE(value) == metaclass)
            nameSettersOf(reinterpret_cast<PyTypeObject*>(value), metaclass, seen);
    }
}

namespace property {

void requireNumber(const char* name, float value, const char* accepted) {
    // Infinities pass; only NaN is refused.
    if (std::isnan(value))
        refuse(name, accepted, shown(value));
}

void requireFinite(const char* name, float value, const char* accepted) {
    if (!std::isfinite(value))
        refuse(name, accepted, shown(value));
}

void requireAtLeast(const char* name, float value, float minimum, const char* accepted) {
    // Written as !(value >= minimum) so that NaN, which fails every comparison, is refused too.
    if (!(value >= minimum))
        refuse(name, accepted, shown(value));
}

void requireFiniteAtLeast(const char* name, float value, float minimum, const char* accepted) {
    if (!(std::isfinite(value) && value >= minimum))
        refuse(name, accepted, shown(value));
}

void requireAtLeast(const char* name, int value, int minimum, const char* accepted) {
    // For example, value -1 with minimum 0 throws "<name> must be <accepted>, got -1".
    if (value < minimum)
        refuse(name, accepted, std::to_string(value));
}

void requireFinite(const char* name, glm::vec2 value, const char* accepted) {
    // The refused vector is shown in its repr form.
    if (!(std::isfinite(value.x) && std::isfinite(value.y)))
        refuse(name, accepted, vectorRepr(value));
}

void requirePoint(const char* name, glm::vec2 value) {
    // Every world point shares this one accepted text.
    requireFinite(name, value, "a finite point (world units)");
}

} // namespace property
