// The module entry: the interpreter version check and the module body, which
// registers every Python class of the engine in a fixed order (base classes
// before the classes derived from them).
#include "python/BindCore.h"
#include "python/BindHeightmapTools.h"
#include "python/BindOpenGL.h"
#include "python/BindTerrain.h"
#include "python/BindUI.h"
#include "python/BindUIWidgets.h"
#include "python/BindUnitSelector.h"
#include "python/BindUnits.h"
#include "python/BindValues.h"
#include "python/InitGuard.h"
#include "python/PropertySetters.h"
#include "python/SignatureNames.h"

#include <pybind11/pybind11.h>

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

namespace py = pybind11;

namespace {

// The Python exception pybind11 raises for a C++ one.
PyObject* pythonTypeOf(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return PyExc_MemoryError;
    if (dynamic_cast<const std::invalid_argument*>(&e) || dynamic_cast<const std::domain_error*>(&e) ||
        dynamic_cast<const std::length_error*>(&e) || dynamic_cast<const std::range_error*>(&e))
        return PyExc_ValueError;
    if (dynamic_cast<const std::out_of_range*>(&e))
        return PyExc_IndexError;
    if (dynamic_cast<const std::overflow_error*>(&e))
        return PyExc_OverflowError;
    return PyExc_RuntimeError;
}

// A message that names a file whose name is not UTF-8 (a str path such as
// 'unit\udcff.png' reaches the engine as the bytes of the file's name) is
// decoded as Python decodes file names, so that it shows the path the script
// gave; pybind11, which decodes messages as UTF-8, would raise the exception
// with an empty message. Every other exception, and pybind11's own, goes on
// to pybind11's translation unchanged.
void translateMessagesNamingFiles(std::exception_ptr p) {
    try {
        std::rethrow_exception(p);
    } catch (const py::error_already_set&) {
        throw;
    } catch (const py::builtin_exception&) {
        throw;
    } catch (const std::exception& e) {
        if (PyErr_Occurred() || dynamic_cast<const std::nested_exception*>(&e))
            throw; // pybind11 chains these to the other error
        const char* what = e.what();
        if (PyObject* text = PyUnicode_DecodeUTF8(what, static_cast<Py_ssize_t>(std::strlen(what)), nullptr)) {
            Py_DECREF(text);
            throw;
        }
        PyErr_Clear();
        PyObject* message = PyUnicode_DecodeFSDefault(what);
        if (!message) {
            PyErr_Clear();
            throw;
        }
        PyErr_SetObject(pythonTypeOf(e), message);
        Py_DECREF(message);
    }
}

} // namespace

static void initModule(py::module_& m) {
    // Tried before pybind11's own translation, which it hands everything else.
    py::register_local_exception_translator(translateMessagesNamingFiles);

    // Vector functions, registered before the vector classes exist.
    bindVectorFunctions(m);
    // Vector classes; the float ones get "normalize".
    bindVectorClasses(m);

    bindManagedElement(m);
    bindManager(m);
    bindTestManagedElement(m);
    bindTestManager(m);
    bindCamera(m);

    bindComponent(m);

    bindContext(m);
    bindWindow(m);
    bindClock(m).def_static("getAbsoluteTime", &Clock::getAbsoluteTime, getAbsoluteTimeDoc);
    bindChrono(m);
    bindColor(m);
    bindDelegate(m);
    bindTimer(m);
    bindTimerManager(m);
    bindEventListener(m);
    bindEventManager(m);

    bindHeightmap(m);
    bindHeightmapCamera(m);
    bindHeightmapSelector(m);
    bindUnit(m);
    bindUnitAsset(m);
    bindAnimatedUnitAsset(m);
    bindUnitManager(m);
    bindUnitSelector(m);
    bindUIElement(m);
    bindPlot(m);
    bindInGameText(m);
    bindDebugFPS(m);
    bindUIManager(m);

    bindTexture(m);

    // Last: every class and function exists now. Signatures written before
    // the classes they name were registered get the classes' Python names.
    nameSignatureTypes(m);
    installInitGuard(m);
    // After the guard, whose checks the named setters run first.
    nameSetterTypeErrors(m);
}

namespace {
pybind11::module_::module_def moduleDefinition;

// A KeyboardInterrupt (Ctrl-C) or SystemExit (raised by a script's own signal
// handler) that comes while the module initialises is no failure of the
// module: it goes on to the importing script as raised, as every exception
// that is not an Exception does.
bool passesThrough(pybind11::error_already_set& e) {
    return !e.matches(PyExc_Exception);
}
} // namespace

// Refuses any interpreter whose version does not start with "3.10" followed
// by a non-digit, then sets up the binding layer, creates the module and
// runs its body. Errors of the body (and of the binding layer's set-up)
// become ImportError, except those that pass through.
extern "C" PYBIND11_EXPORT PyObject* PyInit_orvoengine() {
    PYBIND11_CHECK_PYTHON_VERSION
    try {
        PYBIND11_ENSURE_INTERNALS_READY
        auto m = py::module_::create_extension_module("orvoengine", nullptr, &moduleDefinition);
        initModule(m);
        return m.ptr();
    } catch (py::error_already_set& e) {
        if (passesThrough(e)) {
            e.restore();
            return nullptr;
        }
        py::raise_from(e, PyExc_ImportError, "initialization failed");
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
}
