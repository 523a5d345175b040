#pragma once
// The binding layer writes a function's signature when the function is
// registered: an argument or result type whose class is registered later
// (the fixed registration order puts some classes after functions that take
// them) is written under its C++ name ("UIManager", "glm::vec<2, float, ...>"),
// and so is every message of a call refused for its argument types. This pass
// writes those names again as the module's classes ("orvoengine.UIManager_",
// "orvoengine.Vec2"), in the signatures and in the docstrings.
#include <pybind11/pybind11.h>

// Call it once, after every class and function is registered.
void nameSignatureTypes(pybind11::module_& m);
