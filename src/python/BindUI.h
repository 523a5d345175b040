#pragma once
// Python registration of the user-interface classes.
#include <pybind11/pybind11.h>

// "UIElement".
void bindUIElement(pybind11::module_& m);
// "UIManager_", then the module functions "image", "image_button" and
// "image_button_fixed_ratio".
void bindUIManager(pybind11::module_& m);
