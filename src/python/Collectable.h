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
// holds is reported exactly once, by the one Python object whose death ends
// that holding, and tp_clear lets go of exactly what tp_traverse reports.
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
//   - And it reports only while its death ends what its engine object holds:
//     while it is the engine object's only owner, or while the engine object
//     is a listed element that is not deleted. Such an element's own Python
//     object is garbage only when its manager's is (which reports it), and a
//     manager that goes, or is cleared, deletes its elements: every element
//     lets go of what it holds when deleted. An engine object that something
//     else holds as well (a unit manager made with its constructor that a
//     unit selector holds, a unit that another one follows) outlives its
//     Python object, and so does what it holds: it reports nothing. When
//     that other holder is its only owner, the holder's own Python object
//     reports what it holds for it (UnitSelector, Unit). A timer
//     is held beside its wrapper only by the schedule entries that hold that
//     wrapper too, so it always reports its callable.
//   - The Python objects a binding keeps alive for another (keep_alive, the
//     owner of a delegate attribute) are reported by the object that keeps
//     them, as the binding layer holds them for it.
// Reporting less than is held is always safe: the objects concerned then
// count as referred to from outside. A cycle that the engine closes without
// a Python reference (one engine object holding another) is broken by the
// engine itself: a deleted element lets go of what it holds, and an element
// that no manager lists holds no other element (a unit made with its
// constructor only refers to the unit it follows).
#include "core/ManagedElement.h"
#include "core/Timer.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <type_traits>

namespace collectable_detail {

namespace py = pybind11;

// Whether the Python object that owns `value` through `holder` ends, by its
// death, what `value` holds (see the rule above).
template <typename T>
bool holdingEndsWithWrapper(const T& value, const py::detail::value_and_holder& holder) {
    if constexpr (std::is_same<T, Timer>::value) {
        return true;
    } else {
        if constexpr (std::is_base_of<ManagedElement, T>::value) {
            const ManagedElement& element = value;
            if (element.isListed() && !element.isDeleted())
                return true;
        }
        return holder.template holder<std::shared_ptr<T>>().use_count() == 1;
    }
}

// The engine object behind `self` when `self` owns it, is the Python object
// the binding layer hands out for it and ends what it holds; null otherwise.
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
    bool handedOut = false;
    if constexpr (std::is_base_of<ManagedElement, T>::value) {
        if (PyObject* listed = static_cast<const ManagedElement*>(value)->listedObject().ptr()) {
            if (listed != self)
                return nullptr;
            handedOut = true;
        }
    }
    if (!handedOut && py::detail::get_object_handle(value, info).ptr() != self)
        return nullptr;
    return holdingEndsWithWrapper(*value, holder) ? value : nullptr;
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

// The deallocation of a collectable object: out of the collector's sight
// first. The binding layer's own deallocation leaves the object tracked
// (CPython tracks a Python subclass's object again before calling it), and
// the engine object's destructor, which runs in it, lets go of Python
// objects: a finalizer or a collection that runs then would find the dying
// object, clear it and deallocate it a second time.
extern "C" inline void dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    py::detail::pybind11_object_dealloc(self);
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
        type->tp_dealloc = &collectable_detail::dealloc;
    });
}
