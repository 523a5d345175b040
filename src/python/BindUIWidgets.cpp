/*
 * Registers three engine UI elements with pybind11, each held by std::shared_ptr. Plot and
 * InGameText derive from UIElement, and DebugFPS derives from InGameText, so Python also treats a
 * DebugFPS as an InGameText. pybind11 needs a base class registered before any class that names
 * it, so bindUIElement must run before these functions, and bindInGameText before bindDebugFPS.
 * Text arguments arrive as TextArg and become strings through its get, which is given the call's
 * name and the argument's role. Vector fields go through defVectorView instead of the def chain.
 */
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
    py::class_<Plot, UIElement, std::shared_ptr<Plot>> cls(
        m, "Plot", "A UI window with a line plot of named series of (x, y) points.", collectable<Plot>());
    // Both constructors build the Plot with make_shared, matching the shared_ptr holder. This one
    // passes 0 as the window flags.
    cls.def(py::init([](const std::shared_ptr<UIManager>& uiManager, const TextArg& title) {
                return std::make_shared<Plot>(title.get("Plot", "title"), 0, uiManager);
            }),
            "Makes a plot of the UIManager_ arg0 in a window titled arg1 (use ui.create(Plot, title)).")
        .def(py::init([](const std::shared_ptr<UIManager>& uiManager, const TextArg& title, int flags) {
                 return std::make_shared<Plot>(title.get("Plot", "title"), flags, uiManager);
             }),
             "As above, with arg2 the Dear ImGui window flags of the window.")
        .def(
            "addPoints",
            [](Plot& plot, const TextArg& name, float x, float y) {
                plot.addPoints(name.get("Plot.addPoints", "name"), x, y);
            },
            "Adds the point (arg1, arg2) to the series named arg0, which is made when new.")
        .def("clear", &Plot::clear, "Removes every series.")
        .def_property(
            "title", &Plot::getTitle,
            [](Plot& plot, const TextArg& title) { plot.setTitle(title.get("Plot.title", "the title")); },
            "str. The window's title, which names it.")
        .def_property("flags", &Plot::getFlags, &Plot::setFlags,
                      "int. The Dear ImGui window flags of the window.");
    // defVectorView takes the class object instead of returning it, so the def chain ends here and
    // starts again on cls below.
    defVectorView(cls, "size", &Plot::size,
                  "Vec2, pixels. The window's size (350 x 250 by default); reading gives a live view.");
    // The axis titles are plain fields, but their setters accept a TextArg. That is why they are
    // lambdas and not def_readwrite, which would accept only the field's own type.
    cls.def_property(
           "xAxisTitle", [](const Plot& plot) { return plot.xAxisTitle; },
           [](Plot& plot, const TextArg& title) { plot.xAxisTitle = title.get("Plot.xAxisTitle", "the title"); },
           "str. The x axis's label ('' for none).")
        .def_property(
            "yAxisTitle", [](const Plot& plot) { return plot.yAxisTitle; },
            [](Plot& plot, const TextArg& title) { plot.yAxisTitle = title.get("Plot.yAxisTitle", "the title"); },
            "str. The y axis's label ('' for none).")
        .def_readwrite("annotateLastValue", &Plot::annotateLastValue,
                       "bool. True labels each series' last point with its value.");
}

void bindInGameText(py::module_& m) {
    // InGameText exposes only its constructor here; anything else Python can call on it comes from
    // UIElement.
    py::class_<InGameText, UIElement, std::shared_ptr<InGameText>>(
        m, "InGameText",
        "Short texts the engine draws at places on the screen (the unit selector shows the units' texts with "
        "one); "
        "a script cannot fill it.",
        collectable<InGameText>())
        .def(py::init<std::shared_ptr<UIManager>>(),
             "Makes an in-game text element of the UIManager_ arg0 (use ui.create(InGameText)).");
}

void bindDebugFPS(py::module_& m) {
    py::class_<DebugFPS, InGameText, std::shared_ptr<DebugFPS>> cls(
        m, "DebugFPS",
        "Shows the frame rate, the simulation steps per second, the share of time spent drawing and the "
        "simulation speed.",
        collectable<DebugFPS>());
    cls.def(py::init<std::shared_ptr<UIManager>>(),
            "Makes a frame-rate display of the UIManager_ arg0 (use ui.create(DebugFPS)).");
    defVectorView(cls, "screenPosition", &DebugFPS::screenPosition,
                  "iVec2, pixels. The right edge (x) and the top (y) of the column of figures; reading gives a "
                  "live view.");
    cls.def_readwrite("tickRate", &DebugFPS::tickRate,
                      "float, seconds. How often the figures are refreshed (0.2 by default).");
}
