/*
 * Registers the script-facing interface: UIElement, which Python subclasses extend; UIManager_,
 * the window component that lists the elements and sets fonts and draws markdown; and the module
 * functions image, image_button and image_button_fixed_ratio. UIElement names PyUIElement as its
 * trampoline type, through which calls from C++ can reach a buildFrame defined in a Python
 * subclass. Font paths arrive as FilePath and markdown text as TextArg, both converted before the
 * C++ member is called. Since the drawing calls target the UI window being built, they belong
 * inside a buildFrame.
 */
#include "python/BindUI.h"

#include "core/VectorCasters.h"
#include "core/Window.h"
#include "opengl/Texture.h"
#include "python/Collectable.h"
#include "python/FilePaths.h"
#include "python/TextArg.h"
#include "ui/ImageWidgets.h"
#include "ui/UIElement.h"
#include "ui/UIManager.h"
#include "values/Color.h"

#include <pybind11/stl.h>

namespace py = pybind11;

// Exposes UIElement, the base a script subclasses to add a piece of interface.
void bindUIElement(py::module_& m) {
    // ManagedElement must be registered first as the base; the holder is std::shared_ptr, matching
    // the pointer type the UIManager_ constructor takes.
    py::class_<UIElement, PyUIElement, ManagedElement, std::shared_ptr<UIElement>>(
        m, "UIElement",
        "Base of a script's piece of interface; a subclass defines buildFrame(self), called once per frame to "
        "draw it (with ui.markdown, image_button, ...).",
        collectable<UIElement>())
        .def(py::init<std::shared_ptr<UIManager>>(),
             "Makes an element of the UIManager_ arg0 (use ui.create(cls, ...)).")
        .def_property_readonly("id", &UIElement::getId, "str, read-only. A name unique to the element.")
        // The UI manager, as ManagedElement's "manager" gives it, taken from
        // the element's own class: through the base, the binding layer would
        // try the base's other registered classes (the UI manager's multiple
        // bases make it search) at every read, which a buildFrame calling
        // self.manager.markdown(...) pays every frame.
        .def_property_readonly(
            "manager",
            [](const UIElement& element) { return std::dynamic_pointer_cast<UIManager>(element.getManager()); },
            "UIManager_ or None, read-only. The UI manager that lists the element.")
        .def_property("enabled", &UIElement::isEnabled, &UIElement::setEnabled,
                      "bool. False skips the element's buildFrame (it stays listed).")
        .def_property("position", &UIElement::getPosition, &UIElement::setPosition,
                      "Vec2, pixels. Where the element's first window goes, from the window's top-left corner "
                      "(unset by default).")
        .def_property("pivot", &UIElement::getPivot, &UIElement::setPivot,
                      "Vec2, fractions of the UI window. The point of that window put at position, (0, 0) its "
                      "top-left corner, (1, 1) its bottom-right.");
}

// Exposes the UI manager under the Python name UIManager_ together with the image-drawing module
// functions.
void bindUIManager(py::module_& m) {
    // Two bases are named: Component, so the window can hold it, and ManagerBase, so it works as a
    // manager of elements; this multiple inheritance is why UIElement's manager property casts
    // directly.
    py::class_<UIManager, Component, ManagerBase, std::shared_ptr<UIManager>>(
        m, "UIManager_",
        "The component that draws the interface (Dear ImGui) over the scene each frame, by calling buildFrame of "
        "each enabled element it lists.",
        collectable<UIManager>())
        .def(py::init<std::shared_ptr<Window>>(),
             "Makes the UI manager of the window arg0 (use window.create(UIManager_)).")
        .def(
            "setDefaultFont",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, const FilePath& italicPath,
               const FilePath& boldPath) {
                // Each FilePath gives its bytes; the defaults FilePath() leave the italic and bold
                // paths as default-constructed paths, which the docstring ties to slanting or
                // thickening fontPath.
                ui.setDefaultFont(fontPath.bytes, sizePx, italicPath.bytes, boldPath.bytes);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("italicPath") = FilePath(),
            py::arg("boldPath") = FilePath(),
            "Makes the TrueType file fontPath the UI's font at sizePx pixels at 96 DPI, italicPath and boldPath "
            "those of emphasis ('' slants or thickens fontPath).")
        .def(
            "markdown",
            [](UIManager& ui, const TextArg& text) { ui.markdown(text.get("UIManager_.markdown", "text")); },
            "Draws the markdown text arg0 into the UI window being built (call it from a buildFrame).")
        .def(
            "setH1Font",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, bool showSeparator) {
                // showSeparator defaults to True, so a call with only a path and size gets an
                // underlined heading.
                ui.setH1Font(fontPath.bytes, sizePx, showSeparator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true,
            "Makes the TrueType file fontPath the font of markdown headings of level 1 at sizePx pixels at 96 "
            "DPI, underlined when showSeparator is True.")
        .def(
            "setH2Font",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, bool showSeparator) {
                // The same argument forms and defaults as setH1Font, applied to the level-2
                // heading font.
                ui.setH2Font(fontPath.bytes, sizePx, showSeparator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true,
            "As setH1Font, for headings of level 2.")
        .def(
            "setH3Font",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, bool showSeparator) {
                // The same argument forms and defaults as setH1Font, applied to the font of
                // level-3 and deeper headings.
                ui.setH3Font(fontPath.bytes, sizePx, showSeparator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true,
            "As setH1Font, for headings of level 3 and below.");

    // Every channel is cast to uint8_t, so the Color constructor taking four byte channels is the
    // one called, with 255 in each.
    const Color white(static_cast<uint8_t>(255), static_cast<uint8_t>(255), static_cast<uint8_t>(255),
                      static_cast<uint8_t>(255));
    // The same byte-channel constructor with all four channels 0, the transparent colour used by
    // default for borders and button backgrounds.
    const Color clear(static_cast<uint8_t>(0), static_cast<uint8_t>(0), static_cast<uint8_t>(0),
                      static_cast<uint8_t>(0));
    // The colour defaults are shown as the call that makes them (a Color's repr names no channels).
    const char* whiteText = "Color(255, 255, 255, 255)";
    // These texts are passed to py::arg_v so signatures and help show a call that rebuilds each
    // default rather than the default's repr.
    const char* clearText = "Color(0, 0, 0, 0)";
    // pybind11 converts each default to a Python object once, at this def, so the local white and
    // clear colours are not needed after the function returns; uv0 (0, 0) and uv1 (1, 1) span the
    // whole texture.
    m.def("image", &image, py::arg("texture"), py::arg("size"), py::arg("uv0") = glm::vec2(0.0f, 0.0f),
          py::arg("uv1") = glm::vec2(1.0f, 1.0f), py::arg_v("tint_col", white, whiteText),
          py::arg_v("border_col", clear, clearText),
          "Draws texture at size pixels in the UI window being built, its part from uv0 to uv1 (fractions), "
          "tinted by tint_col, framed in border_col.");
    // The order of colour arguments differs from image: here bg_col comes before tint_col, so
    // positional callers must follow each function's own order; frame_padding defaults to -1.
    m.def("image_button", &imageButton, py::arg("texture"), py::arg("size"),
          py::arg("uv0") = glm::vec2(0.0f, 0.0f), py::arg("uv1") = glm::vec2(1.0f, 1.0f),
          py::arg("frame_padding") = -1, py::arg_v("bg_col", clear, clearText),
          py::arg_v("tint_col", white, whiteText),
          "Draws a button showing the part uv0 to uv1 of texture at size pixels on bg_col, tinted by tint_col, "
          "frame_padding pixels around it (-1 the style's); returns True in the frame it is clicked.");
    // Unlike image_button it takes no uv0 or uv1, but frame_padding, bg_col and tint_col keep the
    // same names, order and defaults.
    m.def("image_button_fixed_ratio", &imageButtonFixedRatio, py::arg("texture"), py::arg("size"),
          py::arg("frame_padding") = -1, py::arg_v("bg_col", clear, clearText),
          py::arg_v("tint_col", white, whiteText),
          "As image_button, the picture fitted into size pixels keeping its width to height ratio; returns "
          "True in the frame it is clicked.");
}
