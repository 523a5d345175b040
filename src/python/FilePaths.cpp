/*
 * Converts paths between Python and the engine's byte strings. pathBytes and filePaths map lists
 * in either direction. The FilePath caster encodes arguments with CPython's file-system converter
 * and decodes results with the matching decoder, so a path round-trips to the same bytes.
 */
#include "python/FilePaths.h"

std::vector<std::string> pathBytes(const std::vector<FilePath>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const FilePath& p : paths)
        out.push_back(p.bytes);
    return out;
}

std::vector<FilePath> filePaths(const std::vector<std::string>& paths) {
    std::vector<FilePath> out;
    out.reserve(paths.size());
    for (const std::string& p : paths)
        out.push_back({p});
    return out;
}

namespace pybind11::detail {

bool type_caster<FilePath>::load(handle src, bool) {
    PyObject* o = src.ptr();
    if (!o)
        return false;
    // __fspath__ is looked up on the type, as os.fspath does, so an attribute set on an instance
    // does not make it a path.
    if (!PyUnicode_Check(o) && !PyBytes_Check(o) &&
        !PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__fspath__"))
        return false;
    // The converter of open(): fs encoding, surrogateescape, os.fspath, and
    // ValueError for an embedded NUL.
    PyObject* encoded = nullptr;
    // Failure raises instead of returning false, so a bad path stops overload resolution with its
    // own error.
    if (!PyUnicode_FSConverter(o, &encoded))
        throw error_already_set();
    value.bytes.assign(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
    return true;
}

handle type_caster<FilePath>::cast(const FilePath& path, return_value_policy, handle) {
    // Decodes with the file-system encoding and its error handler, which reverses the converter
    // used in load.
    PyObject* text =
        PyUnicode_DecodeFSDefaultAndSize(path.bytes.data(), static_cast<Py_ssize_t>(path.bytes.size()));
    if (!text)
        throw error_already_set();
    return text;
}

} // namespace pybind11::detail
