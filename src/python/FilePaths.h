#pragma once
// File paths taken from Python as Python's own file functions take them
// (open(), os.stat()): a str, encoded with the file system's encoding and
// its "surrogateescape" handler (so that names os.listdir gives for bytes
// that are not UTF-8 name the same file), bytes as they are, or an
// os.PathLike object (pathlib.Path). A path holding a NUL byte raises
// ValueError "embedded null byte", as open() does, instead of naming the file
// the bytes before the NUL name. Paths given back to Python are decoded the
// same way, so that they name the same file again.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

struct FilePath {
    std::string bytes; // the path as the operating system takes it
};

std::vector<std::string> pathBytes(const std::vector<FilePath>& paths);
std::vector<FilePath> filePaths(const std::vector<std::string>& paths);

namespace pybind11::detail {

template <>
struct type_caster<FilePath> {
    PYBIND11_TYPE_CASTER(FilePath, const_name("Union[str, bytes, os.PathLike]"));

    // Refuses (for the next overload) what is no path at all; raises for a
    // path that cannot be one (a NUL byte, a __fspath__ giving no str or
    // bytes).
    bool load(handle src, bool convert);

    static handle cast(const FilePath& path, return_value_policy, handle);
};

} // namespace pybind11::detail
