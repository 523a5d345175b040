#pragma once
// Clean-up that runs when a scope is left by an exception: the code that
// follows a resource's acquisition stays in line, and what must be undone
// if it fails is written once, next to the acquisition.
//
//     glGenTextures(1, &id);
//     auto undo = ut::onFailure([&] { glDeleteTextures(1, &id); });
//     upload(...); // may throw: the name is deleted, and the error goes on
#include <exception>
#include <utility>

namespace ut {

template <typename Cleanup>
class FailureGuard {
public:
    explicit FailureGuard(Cleanup action)
        : cleanup(std::move(action)), exceptionsAtStart(std::uncaught_exceptions()) {}
    FailureGuard(FailureGuard&& other) noexcept
        : cleanup(std::move(other.cleanup)), exceptionsAtStart(other.exceptionsAtStart), active(other.active) {
        other.active = false;
    }
    FailureGuard(const FailureGuard&) = delete;
    FailureGuard& operator=(const FailureGuard&) = delete;
    FailureGuard& operator=(FailureGuard&&) = delete;
    // Runs the clean-up when the scope ends by an exception thrown after the
    // guard was made. A clean-up that throws then is ignored: the first
    // error is the one that leaves.
    ~FailureGuard() {
        if (active && std::uncaught_exceptions() > exceptionsAtStart) {
            try {
                cleanup();
            } catch (...) {
            }
        }
    }

private:
    Cleanup cleanup;
    int exceptionsAtStart;
    bool active = true;
};

// A guard that runs `cleanup` if its scope is left by an exception.
template <typename Cleanup>
[[nodiscard]] FailureGuard<Cleanup> onFailure(Cleanup cleanup) {
    return FailureGuard<Cleanup>(std::move(cleanup));
}

} // namespace ut
