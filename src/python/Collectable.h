#pragma once
// Python's cycle collector and the engine's references to script objects.
//
// The engine holds Python objects of the script (core/ScriptReferences.h). A
// bound class whose objects may hold any is registered with
//
//     py::class_<Unit, ManagedElement, std::shared_ptr<Unit>>(m, "Unit", collectable<Unit>())
//
// which gives its Python type a tp_traverse that reports them and a tp_clear
// that lets go of them, so that the collector frees cycles through the
// engine like any other.
//
// The rule that keeps the collector's counts true: each reference the engine
// holds is reported exactly once, by the Python object of the engine object
// that holds it, and tp_clear lets go of exactly what tp_traverse reports.
//   - A listed element holds its own Python object because its manager lists
//     it: the manager's Python object reports it (once per list entry, and an
//     element is in one entry of one list).
//   - An element, a timer or a delegate reports the callables it holds; a
//     timer manager reports the Python objects of its timers, which each of
//     its entries holds (so a timer held by a script and by two managers is
//     reachable from each of them).
//   - Only the Python object that owns its engine object (its holder is
//     constructed) and that the binding layer hands out for it reports
//     anything: a second wrapper of the same object, a reference-only
//     wrapper (a unit's delegate attribute) or an object whose constructor
//     has not run reports nothing of the engine's.
//   - The Python objects a binding keeps alive for another (keep_alive, the
//     owner of a delegate attribute) are reported by the object that keeps
//     them, as the binding layer holds them for it.
// Reporting less than is held is always safe: the objects concerned then
// count as referred to from outside. A cycle that the engine closes without
// a Python reference (one engine object holding another) is broken by the
// engine itself: a deleted element lets go of what it holds.
#include "core/ManagedElement.h"

#include <pybind11/pybind11.h>

#include <type_traits>

namespace collectable_detail {

namespace py = pybind11;

// The engine object behind `self` when `self` owns it and is the Python
// object the binding layer hands out for it; null otherwise.
template <typename T>
T* reportingValue(PyObject* self) {
    static const py::detail::type_info* info = py::detail::get_type_info(typeid(T));
    if (!info)
        return nullptr;
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    py::detail::value_and_holder holder = instance->get_value_and_holder(info, false);
    if (!holder || !holder.holder_constructed() || !holder.value_ptr())
        return nullptr;
    T* value = static_cast<T*>(holder.value_ptr());
    // A listed element's own Python object is the one its list holds (found
    // without a look-up); any other object is the one registered for it.
    if constexpr (std::is_base_of<ManagedElement, T>::value) {
        if (PyObject* listed = static_cast<const ManagedElement*>(value)->listedObject().ptr())
            return listed == self ? value : nullptr;
    }
    if (py::detail::get_object_handle(value, info).ptr() != self)
        return nullptr;
    return value;
}

template <typename T>
void visitEngineReferences(const T& object, ScriptVisitor& visit) {
    if constexpr (std::is_base_of<ManagedElement, T>::value)
        static_cast<const ManagedElement&>(object).visitHeldObjects(visit);
    if constexpr (std::is_base_of<ManagerBase, T>::value)
        static_cast<const ManagerBase&>(object).visitElementObjects(visit);
    if constexpr (!std::is_base_of<ManagedElement, T>::value && !std::is_base_of<ManagerBase, T>::value)
        object.visitHeldObjects(visit);
}

template <typename T>
void releaseEngineReferences(T& object) {
    if constexpr (std::is_base_of<ManagerBase, T>::value)
        static_cast<ManagerBase&>(object).releaseElementObjects();
    if constexpr (std::is_base_of<ManagedElement, T>::value)
        static_cast<ManagedElement&>(object).releaseHeldObjects();
    if constexpr (!std::is_base_of<ManagedElement, T>::value && !std::is_base_of<ManagerBase, T>::value)
        object.releaseHeldObjects();
}

template <typename T>
int traverse(PyObject* self, visitproc visit, void* arg) {
    // A heap type's instances refer to their type.
    Py_VISIT(Py_TYPE(self));
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    if (instance->has_patients) {
        auto& patients = py::detail::get_internals().patients;
        auto found = patients.find(self);
        if (found != patients.end())
            for (PyObject* patient : found->second)
                Py_VISIT(patient);
    }
    if (T* object = reportingValue<T>(self)) {
        ScriptVisitor visitor(visit, arg);
        visitEngineReferences(*object, visitor);
        return visitor.result;
    }
    return 0;
}

template <typename T>
int clear(PyObject* self) {
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    try {
        if (instance->has_patients)
            py::detail::clear_patients(self);
        if (T* object = reportingValue<T>(self))
            releaseEngineReferences(*object);
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable("letting go of what a collected engine object held");
    } catch (...) {
        // What could not be let go stays; the collector finds the objects
        // still alive and keeps them.
    }
    return 0;
}

} // namespace collectable_detail

// The binding option that makes a bound class's Python type report and let
// go of the references its engine objects hold (see above).
template <typename T>
pybind11::custom_type_setup collectable() {
    return pybind11::custom_type_setup([](PyHeapTypeObject* heapType) {
        PyTypeObject* type = &heapType->ht_type;
        type->tp_flags |= Py_TPFLAGS_HAVE_GC;
        type->tp_traverse = &collectable_detail::traverse<T>;
        type->tp_clear = &collectable_detail::clear<T>;
    });
}
