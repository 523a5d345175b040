#pragma once
// Property setters of the module's classes.
//
// - `nameSetterTypeErrors`: a value of a type a property does not take is
//   refused by the binding layer with a message about an unnamed function's
//   arguments ("(): incompatible function arguments ..."). This pass makes
//   every property setter of the module say which property refused what:
//   "speed: expected float, got str".
// - The checked setters below refuse values that can only be mistakes (NaN,
//   a negative length, a step of no time) with ValueError naming the property
//   and the values it takes, before the field changes.
#include <glm/vec2.hpp>
#include <pybind11/pybind11.h>

#include <string>
#include <type_traits>
#include <utility>

// Call it once, after every class is registered and the signatures carry
// the classes' Python names.
void nameSetterTypeErrors(pybind11::module_& m);

namespace property {

// Each throws std::invalid_argument (Python ValueError)
// "<name> must be <accepted>, got <value>".
// Any number but NaN.
void requireNumber(const char* name, float value, const char* accepted);
// Neither NaN nor an infinity.
void requireFinite(const char* name, float value, const char* accepted);
// At least `minimum` (NaN refused).
void requireAtLeast(const char* name, float value, float minimum, const char* accepted);
// Finite and at least `minimum`.
void requireFiniteAtLeast(const char* name, float value, float minimum, const char* accepted);
void requireAtLeast(const char* name, int value, int minimum, const char* accepted);
// Both components neither NaN nor an infinity.
void requireFinite(const char* name, glm::vec2 value, const char* accepted);
// The same for a point of the world: anything else would put a unit nowhere.
void requirePoint(const char* name, glm::vec2 value);

// A setter of the bound class Owner for its `field` (which may belong to a
// base class of Owner) that checks the value with `check(value)` first.
template <typename Owner, typename C, typename T, typename Check>
auto checkedField(T C::*field, Check check) {
    static_assert(std::is_base_of<C, Owner>::value, "the field is one of Owner's");
    return [field, check](Owner& self, T value) {
        check(value);
        self.*field = std::move(value);
    };
}

// The same around a setter method.
template <typename Owner, typename C, typename T, typename Check>
auto checkedSetter(void (C::*setter)(T), Check check) {
    static_assert(std::is_base_of<C, Owner>::value, "the setter is one of Owner's");
    return [setter, check](Owner& self, T value) {
        check(value);
        (self.*setter)(std::move(value));
    };
}

} // namespace property
