#include "python/SignatureNames.h"

#include "python/BoundFunctions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using NameList = std::vector<std::pair<std::string, std::string>>;

// C++ name -> Python name of every class the binding layer knows, longest
// C++ names first (so that no name is replaced inside a longer one).
NameList registeredNames() {
    NameList names;
    for (const auto& entry : py::detail::get_internals().registered_types_cpp) {
        std::string cppName = entry.first.name();
        py::detail::clean_type_id(cppName);
        const py::handle handle(reinterpret_cast<PyObject*>(entry.second->type));
        std::string pythonName;
        try {
            pythonName = py::str(handle.attr("__module__")).cast<std::string>() + "." +
                         py::str(handle.attr("__qualname__")).cast<std::string>();
        } catch (py::error_already_set& e) {
            // A KeyboardInterrupt or SystemExit goes on; a class without
            // these names is left out.
            if (!e.matches(PyExc_Exception))
                throw;
            continue;
        }
        if (cppName != pythonName)
            names.emplace_back(std::move(cppName), std::move(pythonName));
    }
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return names;
}

bool partOfName(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '.';
}

// `text` with every whole occurrence of a C++ name replaced.
std::string renamed(const std::string& text, const NameList& names) {
    std::string result = text;
    for (const auto& [cppName, pythonName] : names) {
        size_t at = 0;
        while ((at = result.find(cppName, at)) != std::string::npos) {
            const size_t end = at + cppName.size();
            const bool startsName = at == 0 || !partOfName(result[at - 1]);
            const bool endsName = end == result.size() || !(partOfName(result[end]) || result[end] == '<');
            if (startsName && endsName) {
                result.replace(at, cppName.size(), pythonName);
                at += pythonName.size();
            } else {
                at = end;
            }
        }
    }
    return result;
}

// Replaces a string the binding layer allocated with malloc (and frees with
// free) when its text changes.
void rewrite(const char*& text, const NameList& names) {
    if (!text)
        return;
    const std::string updated = renamed(text, names);
    if (updated == text)
        return;
    char* copy = static_cast<char*>(std::malloc(updated.size() + 1));
    if (!copy)
        return;
    std::memcpy(copy, updated.c_str(), updated.size() + 1);
    std::free(const_cast<char*>(text));
    text = copy;
}

} // namespace

void nameSignatureTypes(py::module_& m) {
    const NameList names = registeredNames();
    forEachBoundFunction(m, [&](PyCFunctionObject* function, py::detail::function_record* record) {
        for (py::detail::function_record* overload = record; overload; overload = overload->next) {
            const char* signature = overload->signature;
            rewrite(signature, names);
            overload->signature = const_cast<char*>(signature);
        }
        rewrite(function->m_ml->ml_doc, names);
    });
}
