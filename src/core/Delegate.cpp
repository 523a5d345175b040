#include "core/Delegate.h"

#include "base/ScopeGuard.h"

void Delegate::bind(py::function callable) {
    if (!callable || !bindEnabled)
        return;
    callbacks.push_back(std::move(callable));
}

void Delegate::unbind(py::function callable) {
    // The equality tests run Python code, which may change this delegate:
    // walk a snapshot and install the survivors at the end.
    std::vector<py::function> snapshot = callbacks;
    std::vector<py::function> kept;
    kept.reserve(snapshot.size());
    for (size_t i = 0; i < snapshot.size(); ++i) {
        // A comparison that fails keeps the entry being compared and every
        // one after it.
        auto keepTheRest = ut::onFailure([&] {
            for (size_t j = i; j < snapshot.size(); ++j)
                kept.push_back(std::move(snapshot[j]));
            callbacks = std::move(kept);
        });
        if (!snapshot[i].equal(callable))
            kept.push_back(std::move(snapshot[i]));
    }
    callbacks = std::move(kept);
}

void Delegate::unbindAll() {
    // Releasing a callable may run Python code that comes back here: empty
    // the list first, release afterwards.
    std::vector<py::function> released;
    released.swap(callbacks);
}

void Delegate::broadcast(py::args args) {
    // By index, not by iterator: a callable may bind or unbind meanwhile.
    for (size_t i = 0; i < callbacks.size(); ++i) { // NOLINT(modernize-loop-convert)
        // Held for the call: the callable may unbind itself meanwhile.
        py::function callable = callbacks[i];
        try {
            callable(*args);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_TypeError))
                throw;
            std::string message = "Invalid broadcast arguments when calling callback ";
            message += pyObjectToString(callable);
            message += error.what();
            throw py::type_error(message);
        }
    }
}

PyOutputCapture::PyOutputCapture() {
    py::module_ sys = py::module_::import("sys");
    savedStdout = sys.attr("stdout");
    savedStderr = sys.attr("stderr");
    py::module_ io = py::module_::import("io");
    capturedStdout = io.attr("StringIO")();
    capturedStderr = io.attr("StringIO")();
    auto undo = ut::onFailure([this] { restore(); });
    sys.attr("stdout") = capturedStdout;
    sys.attr("stderr") = capturedStderr;
}

PyOutputCapture::~PyOutputCapture() {
    restore();
}

void PyOutputCapture::restore() noexcept {
    if (!savedStdout && !savedStderr)
        return;
    // May run while a Python error is being reported: keep it aside.
    py::error_scope pending;
    PyObject* sys = PyImport_ImportModule("sys");
    if (sys) {
        if (savedStdout && PyObject_SetAttrString(sys, "stdout", savedStdout.ptr()) != 0)
            PyErr_Clear();
        if (savedStderr && PyObject_SetAttrString(sys, "stderr", savedStderr.ptr()) != 0)
            PyErr_Clear();
        Py_DECREF(sys);
    } else {
        PyErr_Clear();
    }
    savedStdout = py::object();
    savedStderr = py::object();
    capturedStdout = py::object();
    capturedStderr = py::object();
}

std::string PyOutputCapture::stdoutString() {
    capturedStdout.attr("seek")(0);
    return capturedStdout.attr("read")().cast<std::string>();
}

std::string pyObjectToString(py::handle object) {
    PyOutputCapture capture;
    py::print(object, py::arg("end") = "\n");
    return capture.stdoutString();
}
