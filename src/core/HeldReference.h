#pragma once
// A reference from one element to another that holds the other while the
// holder is live and only refers to it otherwise (once the holder is deleted,
// or while nothing lists it): such an element keeps no other element alive
// (two that refer to each other would keep each other for good), yet it still
// reaches the other while something else keeps it.
#include <memory>

template <typename T>
class HeldReference {
public:
    HeldReference() = default;
    explicit HeldReference(std::shared_ptr<T> object) : held(std::move(object)) {}

    // The object, held or referred to; null when a referred one is gone.
    std::shared_ptr<T> get() const { return held ? held : referred.lock(); }
    // The object while it is held; null once it is only referred to.
    const std::shared_ptr<T>& holding() const { return held; }
    // Whether it only refers to an object that is gone.
    bool lost() const { return !held && referred.expired(); }

    // From now on only refers to what it held. Returns the strong reference:
    // the caller drops it when its own work is done, since the release of the
    // last reference may run script code.
    std::shared_ptr<T> release() {
        referred = held;
        return std::move(held);
    }
    // Holds again what it only refers to, while that still lives.
    void hold() {
        if (!held)
            held = referred.lock();
    }

private:
    std::shared_ptr<T> held;
    std::weak_ptr<T> referred;
};
