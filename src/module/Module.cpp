// The module entry: the interpreter version check and the module body, which
// registers every Python class of the engine in a fixed order (base classes
// before the classes derived from them).
#include "python/BindCore.h"
#include "python/BindHeightmapTools.h"
#include "python/BindOpenGL.h"
#include "python/BindTerrain.h"
#include "python/BindUI.h"
#include "python/BindUIWidgets.h"
#include "python/BindUnitSelector.h"
#include "python/BindUnits.h"
#include "python/BindValues.h"
#include "python/InitGuard.h"
#include "python/SignatureNames.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

static void initModule(py::module_& m) {
    // Vector functions, registered before the vector classes exist.
    bindVectorFunctions(m);
    // Vector classes; the float ones get "normalize".
    bindVectorClasses(m);

    bindManagedElement(m);
    bindManager(m);
    bindTestManagedElement(m);
    bindTestManager(m);
    bindCamera(m);

    bindComponent(m);

    bindContext(m);
    bindWindow(m);
    bindClock(m).def_static("getAbsoluteTime", &Clock::getAbsoluteTime);
    bindChrono(m);
    bindColor(m);
    bindDelegate(m);
    bindTimer(m);
    bindTimerManager(m);
    bindEventListener(m);
    bindEventManager(m);

    bindHeightmap(m);
    bindHeightmapCamera(m);
    bindHeightmapSelector(m);
    bindUnit(m);
    bindUnitAsset(m);
    bindAnimatedUnitAsset(m);
    bindUnitManager(m);
    bindUnitSelector(m);
    bindUIElement(m);
    bindPlot(m);
    bindInGameText(m);
    bindDebugFPS(m);
    bindUIManager(m);

    bindTexture(m);

    // Last: every class and function exists now. Signatures written before
    // the classes they name were registered get the classes' Python names.
    nameSignatureTypes(m);
    installInitGuard(m);
}

// PYBIND11_MODULE refuses any interpreter whose version does not start with
// "3.10" followed by a non-digit, then creates the module and runs its body,
// turning errors of the body into ImportError.
PYBIND11_MODULE(orvoengine, m) {
    initModule(m);
}
