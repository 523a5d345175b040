#include "python/BindUIWidgets.h"

#include "python/Collectable.h"
#include "python/TextArg.h"
#include "python/VectorView.h"
#include "ui/DebugFPS.h"
#include "ui/InGameText.h"
#include "ui/Plot.h"
#include "ui/UIManager.h"

#include <pybind11/stl.h>

namespace py = pybind11;

void bindPlot(py::module_& m) {
    py::class_<Plot, UIElement, std::shared_ptr<Plot>> cls(m, "Plot", collectable<Plot>());
    cls.def(py::init([](const std::shared_ptr<UIManager>& uiManager, const TextArg& title) {
           return std::make_shared<Plot>(title.get("Plot", "title"), 0, uiManager);
       }))
        .def(py::init([](const std::shared_ptr<UIManager>& uiManager, const TextArg& title, int flags) {
            return std::make_shared<Plot>(title.get("Plot", "title"), flags, uiManager);
        }))
        .def("addPoints", [](Plot& plot, const TextArg& name, float x,
                             float y) { plot.addPoints(name.get("Plot.addPoints", "name"), x, y); })
        .def("clear", &Plot::clear)
        .def_property(
            "title", &Plot::getTitle,
            [](Plot& plot, const TextArg& title) { plot.setTitle(title.get("Plot.title", "the title")); })
        .def_property("flags", &Plot::getFlags, &Plot::setFlags);
    defVectorView(cls, "size", &Plot::size);
    cls.def_property(
           "xAxisTitle", [](const Plot& plot) { return plot.xAxisTitle; },
           [](Plot& plot, const TextArg& title) { plot.xAxisTitle = title.get("Plot.xAxisTitle", "the title"); })
        .def_property(
            "yAxisTitle", [](const Plot& plot) { return plot.yAxisTitle; },
            [](Plot& plot, const TextArg& title) { plot.yAxisTitle = title.get("Plot.yAxisTitle", "the title"); })
        .def_readwrite("annotateLastValue", &Plot::annotateLastValue);
}

void bindInGameText(py::module_& m) {
    py::class_<InGameText, UIElement, std::shared_ptr<InGameText>>(m, "InGameText", collectable<InGameText>())
        .def(py::init<std::shared_ptr<UIManager>>());
}

void bindDebugFPS(py::module_& m) {
    py::class_<DebugFPS, InGameText, std::shared_ptr<DebugFPS>> cls(m, "DebugFPS", collectable<DebugFPS>());
    cls.def(py::init<std::shared_ptr<UIManager>>());
    defVectorView(cls, "screenPosition", &DebugFPS::screenPosition);
    cls.def_readwrite("tickRate", &DebugFPS::tickRate);
}
