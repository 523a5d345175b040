/*
 * Converts a filter result by Python truth, rethrowing __bool__ errors.
 */
#include "python/PythonFilter.h"

bool filterAccepts(pybind11::handle result) {
    const int truth = PyObject_IsTrue(result.ptr());
    if (truth < 0)
        throw pybind11::error_already_set();
    return truth != 0;
}
