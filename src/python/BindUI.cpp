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

void bindUIElement(py::module_& m) {
    py::class_<UIElement, PyUIElement, ManagedElement, std::shared_ptr<UIElement>>(m, "UIElement",
                                                                                   collectable<UIElement>())
        .def(py::init<std::shared_ptr<UIManager>>())
        .def_property_readonly("id", &UIElement::getId)
        // The UI manager, as ManagedElement's "manager" gives it, taken from
        // the element's own class: through the base, the binding layer would
        // try the base's other registered classes (the UI manager's multiple
        // bases make it search) at every read, which a buildFrame calling
        // self.manager.markdown(...) pays every frame.
        .def_property_readonly(
            "manager",
            [](const UIElement& element) { return std::dynamic_pointer_cast<UIManager>(element.getManager()); })
        .def_property("enabled", &UIElement::isEnabled, &UIElement::setEnabled)
        .def_property("position", &UIElement::getPosition, &UIElement::setPosition)
        .def_property("pivot", &UIElement::getPivot, &UIElement::setPivot);
}

void bindUIManager(py::module_& m) {
    py::class_<UIManager, Component, ManagerBase, std::shared_ptr<UIManager>>(m, "UIManager_",
                                                                              collectable<UIManager>())
        .def(py::init<std::shared_ptr<Window>>())
        .def(
            "setDefaultFont",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, const FilePath& italicPath,
               const FilePath& boldPath) {
                ui.setDefaultFont(fontPath.bytes, sizePx, italicPath.bytes, boldPath.bytes);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("italicPath") = FilePath(),
            py::arg("boldPath") = FilePath())
        .def("markdown",
             [](UIManager& ui, const TextArg& text) { ui.markdown(text.get("UIManager_.markdown", "text")); })
        .def(
            "setH1Font",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, bool showSeparator) {
                ui.setH1Font(fontPath.bytes, sizePx, showSeparator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true)
        .def(
            "setH2Font",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, bool showSeparator) {
                ui.setH2Font(fontPath.bytes, sizePx, showSeparator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true)
        .def(
            "setH3Font",
            [](UIManager& ui, const FilePath& fontPath, float sizePx, bool showSeparator) {
                ui.setH3Font(fontPath.bytes, sizePx, showSeparator);
            },
            py::arg("fontPath"), py::arg("sizePx"), py::arg("showSeparator") = true);

    const Color white(static_cast<uint8_t>(255), static_cast<uint8_t>(255), static_cast<uint8_t>(255),
                      static_cast<uint8_t>(255));
    const Color clear(static_cast<uint8_t>(0), static_cast<uint8_t>(0), static_cast<uint8_t>(0),
                      static_cast<uint8_t>(0));
    m.def("image", &image, py::arg("texture"), py::arg("size"), py::arg("uv0") = glm::vec2(0.0f, 0.0f),
          py::arg("uv1") = glm::vec2(1.0f, 1.0f), py::arg("tint_col") = white, py::arg("border_col") = clear);
    m.def("image_button", &imageButton, py::arg("texture"), py::arg("size"),
          py::arg("uv0") = glm::vec2(0.0f, 0.0f), py::arg("uv1") = glm::vec2(1.0f, 1.0f),
          py::arg("frame_padding") = -1, py::arg("bg_col") = clear, py::arg("tint_col") = white);
    m.def("image_button_fixed_ratio", &imageButtonFixedRatio, py::arg("texture"), py::arg("size"),
          py::arg("frame_padding") = -1, py::arg("bg_col") = clear, py::arg("tint_col") = white);
}
