/*
 * Walks a pybind11 module and reports each function the binding layer made and, through onClass,
 * each engine class. Module attributes and class dictionary entries are sorted as they are met.
 * Classes whose type is pybind11's default metaclass are recursed into. Anything else goes to
 * visitMember, which unwraps properties, static methods and class methods to their functions, and
 * then to visitFunction, which keeps only C functions that carry a function-record capsule. A
 * shared seen set makes a class reachable from several places be visited only once.
 */
#include "python/BoundFunctions.h"

#include <unordered_set>

namespace py = pybind11;

namespace {

using FunctionVisitor = std::function<void(PyCFunctionObject*, py::detail::function_record*)>;

void visitFunction(PyObject* function, const FunctionVisitor& onFunction) {
    // An instance method wraps the underlying function, so the wrapper is removed first.
    if (function && PyInstanceMethod_Check(function))
        function = PyInstanceMethod_GET_FUNCTION(function);
    if (!function || !PyCFunction_Check(function))
        return;
    auto* cfunction = reinterpret_cast<PyCFunctionObject*>(function);
    const char* capsuleName = py::detail::get_function_record_capsule_name();
    // pybind11 stores each function's record in a capsule held as the function's self, so any
    // other C function, such as a builtin, fails this check and is skipped.
    if (!cfunction->m_ml || !cfunction->m_self || !PyCapsule_IsValid(cfunction->m_self, capsuleName))
        return; // not a function of the binding layer
    auto* record = static_cast<py::detail::function_record*>(PyCapsule_GetPointer(cfunction->m_self, capsuleName));
    if (record)
        onFunction(cfunction, record);
}

void visitMember(PyObject* member, const FunctionVisitor& onFunction) {
    if (PyCFunction_Check(member) || PyInstanceMethod_Check(member)) {
        visitFunction(member, onFunction);
    } else if (PyObject_TypeCheck(member, &PyStaticMethod_Type) || PyObject_TypeCheck(member, &PyProperty_Type) ||
               PyObject_TypeCheck(member, &PyClassMethod_Type)) {
        // An accessor a property lacks comes back as None, and visitFunction passes over it
        // through its type check.
        for (const char* part : {"__func__", "fget", "fset", "fdel"}) {
            if (!PyObject_HasAttrString(member, part))
                continue;
            PyObject* function = PyObject_GetAttrString(member, part);
            if (!function) {
                // The failed lookup's error is cleared so that the walk goes on instead of leaving
                // an exception pending.
                PyErr_Clear();
                continue;
            }
            visitFunction(function, onFunction);
            Py_DECREF(function);
        }
    }
}

void visitClass(PyTypeObject* type, PyTypeObject* metaclass, std::unordered_set<PyTypeObject*>& seen,
                const FunctionVisitor& onFunction, const std::function<void(PyTypeObject*)>& onClass) {
    // A class already seen is skipped, so onClass runs once per class.
    if (!seen.insert(type).second)
        return;
    if (onClass)
        onClass(type);
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(type->tp_dict, &position, &key, &value)) {
        // Only classes made with pybind11's default metaclass count as engine classes, and other
        // types are treated as plain members.
        if (PyType_Check(value) && Py_TYPE(value) == metaclass)
            visitClass(reinterpret_cast<PyTypeObject*>(value), metaclass, seen, onFunction, onClass);
        else
            visitMember(value, onFunction);
    }
}

} // namespace

void forEachBoundFunction(py::module_& m, const FunctionVisitor& onFunction,
                          const std::function<void(PyTypeObject*)>& onClass) {
    PyTypeObject* metaclass = py::detail::get_internals().default_metaclass;
    std::unordered_set<PyTypeObject*> seen;
    for (auto item : m.attr("__dict__").cast<py::dict>()) {
        PyObject* value = item.second.ptr();
        if (PyType_Check(value) && Py_TYPE(value) == metaclass)
            visitClass(reinterpret_cast<PyTypeObject*>(value), metaclass, seen, onFunction, onClass);
        else
            visitMember(value, onFunction);
    }
}
