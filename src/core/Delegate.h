#pragma once
// Delegate: a list of Python callables broadcast to all at once. Engine
// objects own delegates as plain members (an event listener's onSetActive, a
// unit's movement delegates) and broadcast on them when something happens;
// scripts bind their own functions, or make stand-alone delegates.
//
// Owners:
//   - declare a member `Delegate onSomething;`
//   - broadcast with `onSomething.broadcast()` (no arguments) or
//     `onSomething.broadcastValues(value, ...)` (each value converted to
//     Python, e.g. a glm::vec2 once "Vec2" is registered);
//   - call `onSomething.close()` when the owner is deleted, before the base
//     deletion: the delegate is emptied and ignores every later bind;
//   - expose it with `bindDelegateAttribute(cls, "onSomething", &Owner::onSomething, "doc")`,
//     a read-only attribute that is the owner's own delegate and keeps the
//     owner alive while Python refers to it.
//
// Every operation needs the Python interpreter lock.
// Values broadcast from the engine are converted with the vector casters, so
// every file that broadcasts a glm vector sees the one caster definition.
#include "core/ScriptReferences.h"
#include "core/VectorCasters.h"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

class Delegate {
public:
    Delegate() = default;
    Delegate(const Delegate&) = default;
    Delegate(Delegate&&) noexcept = default;
    Delegate& operator=(const Delegate&) = default;
    Delegate& operator=(Delegate&&) noexcept = default;
    ~Delegate() = default;

    // Appends `callable` (again, if it is already bound). Ignored for an
    // empty function and once the delegate is closed.
    void bind(py::function callable);
    // Removes every entry that compares equal (Python ==) to `callable`.
    void unbind(py::function callable);
    void unbindAll();

    // Calls every bound callable with `args`, in binding order. The count is
    // read again before each call, so callables bound meanwhile are reached.
    // A TypeError raised by a callable becomes a TypeError naming it; any
    // other Python error propagates as it is. No later callable is called.
    void broadcast(py::args args);
    void broadcast() { broadcast(py::args()); }
    template <typename... Values>
    void broadcastValues(Values&&... values) {
        broadcast(py::reinterpret_steal<py::args>(py::make_tuple(std::forward<Values>(values)...).release()));
    }

    // Owner deletion: empties the delegate, then refuses every later bind.
    void close() {
        unbindAll();
        bindEnabled = false;
    }
    bool isBindEnabled() const { return bindEnabled; }
    size_t size() const { return callbacks.size(); }

    // Python's cycle collector: the bound callables are reported by the
    // Python object of the delegate's owner (or of the delegate itself, for
    // one made by a script); clearing unbinds them all.
    void visitHeldObjects(ScriptVisitor& visit) const {
        for (const py::function& callable : callbacks)
            visit(callable.ptr());
    }
    void releaseHeldObjects() { unbindAll(); }

private:
    bool bindEnabled = true;
    std::vector<py::function> callbacks;
};

// Sends sys.stdout and sys.stderr to in-memory buffers for its lifetime and
// puts the previous objects back when it ends, whatever happened meanwhile.
class PyOutputCapture {
public:
    PyOutputCapture();
    ~PyOutputCapture();
    PyOutputCapture(const PyOutputCapture&) = delete;
    PyOutputCapture& operator=(const PyOutputCapture&) = delete;

    // Everything written to the captured standard output so far.
    std::string stdoutString();

private:
    void restore() noexcept;

    py::object savedStdout;
    py::object savedStderr;
    py::object capturedStdout;
    py::object capturedStderr;
};

// Exactly what print(object) writes: str(object) and a newline.
std::string pyObjectToString(py::handle object);

// A read-only Python attribute that is the owner's own delegate (not a copy)
// and keeps the owner alive while the Python reference exists.
// `doc` is the attribute's docstring: when the delegate is broadcast, and with what.
template <typename PyClass, typename Owner>
PyClass& bindDelegateAttribute(PyClass& cls, const char* name, Delegate Owner::*member, const char* doc) {
    cls.def_property_readonly(
        name, [member](Owner& owner) -> Delegate& { return owner.*member; },
        py::return_value_policy::reference_internal, doc);
    return cls;
}
