#pragma once
// The script vector classes (Vec2 .. uVec4) as types written directly against
// the CPython API (made in python/VectorTypes.cpp), and the pybind11 casters
// that convert glm vectors to and from them in every engine binding.
//
// Each Python vector object holds its glm value inline. `data` points at that
// value, or, for a live view, at a field inside an engine object whose Python
// object the view keeps alive (`owner`).
//
// Every translation unit that converts a glm vector with pybind11 must see the
// casters below (one definition everywhere): include this header, directly or
// through core/ManagedElement.h, core/Delegate.h or python/BindValues.h.
#include <Python.h>
#include <glm/glm.hpp>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

struct VectorObjectHead {
    PyObject_HEAD void* data; // the components: &value below, or a field of `owner`
    PyObject* owner;          // strong reference for a live view, else nullptr
    PyObject* weakrefs;       // weak references to the object
    bool initialized;         // __init__ ran (checked for subclasses overriding it)
};

template <typename V>
struct VectorObject : VectorObjectHead {
    V value;
};

// The Python class of V; ready once bindVector<V> (python/BindValues.h) ran.
template <typename V>
PyTypeObject* vectorType();

// Readies V's Python class (once) and returns it (a borrowed reference), or
// nullptr with a Python error.
template <typename V>
PyObject* readyVectorClass();

// Adds "normalize" to a float vector class.
template <typename V>
bool addVectorNormalize();

// A new vector object of exactly V's class holding a copy of v. Sets a Python
// error and returns nullptr when the class is not registered yet.
template <typename V>
PyObject* newVectorObject(const V& v);

// A live view of `field`, keeping `owner` alive.
template <typename V>
PyObject* newVectorView(V* field, PyObject* owner);

// True when o is an instance of a vector class (or of a Python subclass)
// made by __new__ alone: its __init__ never ran.
bool isUnconstructedVector(PyObject* o);

// The components of o when o is an instance of V's class (or of a Python
// subclass of it), else nullptr (without a Python error).
template <typename V>
inline V* vectorData(PyObject* o) {
    PyTypeObject* t = vectorType<V>();
    if (Py_TYPE(o) == t || PyType_IsSubtype(Py_TYPE(o), t))
        return static_cast<V*>(reinterpret_cast<VectorObjectHead*>(o)->data);
    return nullptr;
}

// The arguments of a failed call as pybind11 writes them in its TypeError:
// "1, 'a'; kwargs: key=2" (keyword values follow the positional ones in args).
std::string describeCallArguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Names shown in generated signatures.
template <typename V>
struct VectorNames;

#define ORVO_VECTOR_NAMES(V, PY, GLM)                                                                             \
    template <>                                                                                                   \
    struct VectorNames<V> {                                                                                       \
        static constexpr auto python = pybind11::detail::const_name("orvoengine." PY);                            \
        static constexpr auto engine = pybind11::detail::const_name(GLM);                                         \
        static constexpr const char* pythonText = "orvoengine." PY;                                               \
    };

ORVO_VECTOR_NAMES(glm::vec2, "Vec2", "glm::vec<2, float, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::vec3, "Vec3", "glm::vec<3, float, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::vec4, "Vec4", "glm::vec<4, float, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::ivec2, "iVec2", "glm::vec<2, int, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::ivec3, "iVec3", "glm::vec<3, int, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::ivec4, "iVec4", "glm::vec<4, int, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::uvec2, "uVec2", "glm::vec<2, unsigned int, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::uvec3, "uVec3", "glm::vec<3, unsigned int, (glm::qualifier)0>")
ORVO_VECTOR_NAMES(glm::uvec4, "uVec4", "glm::vec<4, unsigned int, (glm::qualifier)0>")

#undef ORVO_VECTOR_NAMES

namespace pybind11::detail {

// A glm vector in an engine signature: accepts an instance of exactly the
// vector class (or of a Python subclass of it) in both passes, nothing else;
// returns a new vector object holding a copy.
template <typename V>
struct glm_vector_caster {
    PYBIND11_TYPE_CASTER(V, VectorNames<V>::python);

    bool load(handle src, bool) {
        if (!src)
            return false;
        const V* data = vectorData<V>(src.ptr());
        if (!data)
            return false;
        value = *data;
        return true;
    }

    static handle cast(const V& src, return_value_policy, handle) { return newVectorObject<V>(src); }
};

template <>
struct type_caster<glm::vec2> : glm_vector_caster<glm::vec2> {};
template <>
struct type_caster<glm::vec3> : glm_vector_caster<glm::vec3> {};
template <>
struct type_caster<glm::vec4> : glm_vector_caster<glm::vec4> {};
template <>
struct type_caster<glm::ivec2> : glm_vector_caster<glm::ivec2> {};
template <>
struct type_caster<glm::ivec3> : glm_vector_caster<glm::ivec3> {};
template <>
struct type_caster<glm::ivec4> : glm_vector_caster<glm::ivec4> {};
template <>
struct type_caster<glm::uvec2> : glm_vector_caster<glm::uvec2> {};
template <>
struct type_caster<glm::uvec3> : glm_vector_caster<glm::uvec3> {};
template <>
struct type_caster<glm::uvec4> : glm_vector_caster<glm::uvec4> {};

} // namespace pybind11::detail
