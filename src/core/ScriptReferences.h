#pragma once
// What the engine holds of a script, reported to Python's cycle collector.
//
// The engine keeps Python objects alive: a listed element's own Python
// object, the callables of delegates, timers and animations, the Python
// objects of the timers a timer manager schedules. The collector cannot see
// these references by itself, so a cycle through them (an element that
// stores its window, a timer whose callable uses its manager) would never be
// freed. Each engine class that holds any reports them with a
// visitHeldObjects(ScriptVisitor&) member and lets go of them with
// releaseHeldObjects(); the binding layer calls both from the Python types'
// tp_traverse and tp_clear (python/Collectable.h, which states the rule that
// keeps the collector's counts true).
#include <Python.h>

// Python's visit function and its argument; the first visit that answers
// non-zero stops the visit (as Py_VISIT does).
class ScriptVisitor {
public:
    ScriptVisitor(visitproc visitFunction, void* argument) : visit(visitFunction), arg(argument) {}

    // Reports one reference held; nothing for null.
    void operator()(PyObject* object) {
        if (result == 0 && object)
            result = visit(object, arg);
    }

    int result = 0;

private:
    visitproc visit;
    void* arg;
};
