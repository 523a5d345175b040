#pragma once
// Managed elements and the manager interface.
//
// Every engine object that lives in a list owned by another engine object is a
// ManagedElement; the owner is its manager. Elements are made from Python
// through their manager's `create`, are deleted by marking, and both changes
// take effect at the manager's next consolidation (see Manager.h).
// The glm vector casters: every file that binds or converts engine objects
// sees the one caster definition for the vector types.
#include "core/ScriptReferences.h"
#include "core/VectorCasters.h"

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace py = pybind11;

class ManagerBase;
class Window;

class ManagedElement {
public:
    explicit ManagedElement(const std::shared_ptr<ManagerBase>& manager);
    // An element is one entry of one list with one Python object: never copied.
    ManagedElement(const ManagedElement&) = delete;
    ManagedElement& operator=(const ManagedElement&) = delete;
    virtual ~ManagedElement();

    // Python "delete": empties the element's entry in its manager at once,
    // marks it deleted and releases the element's own Python object.
    virtual void deleteElement();
    // Python "window": the window of the component that manages this element.
    virtual std::shared_ptr<Window> getWindow();

    std::shared_ptr<ManagerBase> getManager() const { return manager.lock(); }
    bool isDeleted() const { return deleted; }

    static void setPythonObject(const std::shared_ptr<ManagedElement>& element, py::object object);
    // The element's own Python object, held while the element is listed: its
    // manager's list is why, so the manager reports it to Python's cycle
    // collector (ManagerBase::visitElementObjects).
    const py::object& listedObject() const { return pythonObject; }

    // Python's cycle collector: the other script objects the element holds
    // (callables), reported by the element's own Python object and dropped
    // when the collector clears it. None by default.
    virtual void visitHeldObjects(ScriptVisitor& visit) const {}
    virtual void releaseHeldObjects() {}

    // Bookkeeping of the manager that holds the element (Manager<T>).
    void setIndex(int value) { listIndex = value; }
    // The list slot asked for by createAt (-1: the end), used when the
    // element leaves the pending list.
    int getRequestedPosition() const { return requestedSlot; }
    void setRequestedPosition(int value) { requestedSlot = value; }
    void setInPending(bool value) { inPending = value; }
    // Whether a manager has listed the element (it stays so once deleted).
    bool isListed() const { return listed; }
    void markListed() { listed = true; }

private:
    std::weak_ptr<ManagerBase> manager;
    int listIndex = 0;
    int requestedSlot = -1;
    bool inPending = true;
    bool listed = false;
    bool deleted = false;
    py::object pythonObject;
};

// The Python name of an object's class ("UIManager_"), and a short account
// of an object for messages ("5 (int)").
std::string pythonTypeName(const py::handle& object);
std::string describeObject(const py::handle& object);
// The Python name of the class registered for T, or its C++ name when T has
// none.
std::string pythonClassName(const std::type_info& type);
template <typename T>
std::string pythonClassName() {
    return pythonClassName(typeid(T));
}

// `object` as a T, or null when it is no T (None included).
template <typename T>
std::shared_ptr<T> castOrNull(const py::handle& object) {
    try {
        return object.cast<std::shared_ptr<T>>();
    } catch (const py::cast_error&) {
        return nullptr;
    }
}

class ManagerBase {
public:
    using ElementFilter = std::function<bool(std::shared_ptr<ManagedElement>)>;

    virtual ~ManagerBase() = default;
    virtual std::shared_ptr<ManagedElement> createElement(py::object cls, py::args args) = 0;
    virtual std::shared_ptr<ManagedElement> createElementAt(py::object cls, int position, py::args args) = 0;
    virtual std::vector<std::shared_ptr<ManagedElement>> getManagedElements(ElementFilter filter) = 0;
    // Python "getElements": the elements, as a list of their Python objects,
    // that pass `filter` (all without one). The filter is Python code that may
    // delete elements of the walk: the elements' Python objects are held until
    // the result is built, so that the filter and the result always see the
    // elements' own objects, never bare new wrappers.
    py::object getElementsForScript(const ElementFilter& filter);
    // Empties entry `index` of the pending list (inPending) or of the main
    // list, but only when that entry holds `element`.
    virtual void removeElement(int index, bool inPending, const ManagedElement* element) = 0;

    // Python's cycle collector: the manager's Python object reports the
    // Python object of every element in its lists, and lets go of them all,
    // when the collector clears it, by deleting every element.
    virtual void visitElementObjects(ScriptVisitor& visit) const = 0;
    virtual void releaseElementObjects() = 0;
};
