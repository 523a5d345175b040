/*
 * Makes the module's bound functions refuse objects whose constructor never ran. installInitGuard
 * must run first: it records the binding layer's default metaclass, its buffer-protocol entry and
 * the address of its shared dispatcher, found through a throwaway probe function. It then visits
 * every function and class and swaps each dispatcher entry for guardedCall or guardedConstructor,
 * and each pybind11 buffer slot for guardedGetBuffer. Each guard asks isUnconstructedInstance
 * about its arguments, raises through raiseUnconstructed on a hit, and otherwise calls the saved
 * original.
 */
#include "python/InitGuard.h"

#include "core/ManagedElement.h"
#include "core/VectorCasters.h"
#include "python/BoundFunctions.h"

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace {

// Every bound function of pybind11 is a builtin function whose C entry is
// the binding layer's dispatcher; the guard runs its check and then calls it.
PyCFunction originalDispatcher = nullptr;
// Null until installInitGuard runs; until then isUnconstructedInstance answers false for every
// non-vector object.
PyTypeObject* engineMetaclass = nullptr;

// 0 when none of the arguments from `first` on is an unconstructed engine
// object, -1 with TypeError set otherwise.
int checkArguments(PyObject* args, PyObject* kwargs, Py_ssize_t first) {
    // `args` is the positional tuple, with self as element 0 for a method, so a `first` of 0
    // checks self as well.
    const Py_ssize_t count = PyTuple_GET_SIZE(args);
    for (Py_ssize_t i = first; i < count; ++i) {
        PyObject* argument = PyTuple_GET_ITEM(args, i);
        if (isUnconstructedInstance(argument))
            return raiseUnconstructed(argument);
    }
    // `kwargs` is null when the call passed no keywords.
    if (kwargs) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &key, &value))
            if (isUnconstructedInstance(value))
                return raiseUnconstructed(value);
    }
    return 0;
}

PyObject* guardedCall(PyObject* record, PyObject* args, PyObject* kwargs) {
    if (checkArguments(args, kwargs, 0) != 0)
        return nullptr;
    // The saved entry is stored as a PyCFunction but is really the keyword-taking dispatcher. The
    // cast goes through a plain function-pointer type to change the signature.
    return reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(originalDispatcher))(
        record, args, kwargs);
}

// A constructor is what makes the value of its first argument: only the
// other arguments are checked.
PyObject* guardedConstructor(PyObject* record, PyObject* args, PyObject* kwargs) {
    // For an `__init__`, element 0 is the instance being built, which is unconstructed by
    // definition, so checking starts at 1.
    if (checkArguments(args, kwargs, 1) != 0)
        return nullptr;
    return reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)()>(originalDispatcher))(
        record, args, kwargs);
}

getbufferproc originalGetBuffer = nullptr;

int guardedGetBuffer(PyObject* object, Py_buffer* view, int flags) {
    if (isUnconstructedInstance(object)) {
        // A failing getbuffer must leave `view->obj` null, so the caller releases nothing.
        if (view)
            view->obj = nullptr;
        return raiseUnconstructed(object);
    }
    return originalGetBuffer(object, view, flags);
}

void guardFunction(PyCFunctionObject* cfunction, py::detail::function_record* record) {
    PyMethodDef* def = cfunction->m_ml;
    // Any entry other than the dispatcher is left alone, so a second install wraps nothing twice.
    if (def->ml_meth != originalDispatcher)
        return; // guarded already
    // pybind11 marks its `__init__` overloads with `is_constructor`.
    PyCFunctionWithKeywords guard = record->is_constructor ? guardedConstructor : guardedCall;
    def->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(guard));
}

void guardClass(PyTypeObject* type) {
    // Only classes still using pybind11's own getbuffer get the guard; a class with its own buffer
    // code keeps it.
    if (type->tp_as_buffer && type->tp_as_buffer->bf_getbuffer == originalGetBuffer)
        type->tp_as_buffer->bf_getbuffer = guardedGetBuffer;
    // Clears the type's method cache after its slot changed.
    PyType_Modified(type);
}

} // namespace

int raiseUnconstructed(PyObject* object) {
    // The std::string stays alive for as long as `name` points into it.
    const std::string shortName = pythonTypeName(object);
    const char* name = shortName.c_str();
    PyErr_Format(PyExc_TypeError,
                 "%.200s.__init__() was not called: this %.200s object was made by __new__ alone and holds no "
                 "engine object, so it cannot be used",
                 name, name);
    return -1;
}

bool isUnconstructedInstance(PyObject* object) {
    if (isUnconstructedVector(object))
        return true;
    PyTypeObject* type = Py_TYPE(object);
    if (Py_TYPE(type) != engineMetaclass || !engineMetaclass)
        return false;
    auto* instance = reinterpret_cast<py::detail::instance*>(object);
    // With a simple layout the instance holds a single value pointer, and null means no C++ object
    // was built.
    if (instance->simple_layout)
        return instance->simple_value_holder[0] == nullptr;
    // A loop, not std::any_of: pybind11's iterator has no iterator traits.
    for (auto valueAndHolder : py::detail::values_and_holders(instance)) // NOLINT(readability-use-anyofallof)
        if (!valueAndHolder.value_ptr())
            return true;
    return false;
}

void installInitGuard(py::module_& m) {
    engineMetaclass = py::detail::get_internals().default_metaclass;
    originalGetBuffer = py::detail::pybind11_getbuffer;
    {
        // Every cpp_function shares one dispatcher, so an empty lambda's entry gives its address.
        // The dispatcher is a static function and outlives the probe.
        py::cpp_function probe([] {});
        originalDispatcher = PyCFunction_GET_FUNCTION(probe.ptr());
    }
    // This must come after the three pointers are set, because guardFunction and guardClass
    // compare against them.
    forEachBoundFunction(m, guardFunction, guardClass);
}
