#pragma once
// Small helpers shared by the C++ tests.
#include <exception>
#include <functional>
#include <string>

// The message of the exception `f` throws, or "<no error>".
inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}
