#pragma once
// Manager<T>: the element container every manager of the engine reuses (the
// window for its components, the event manager for its listeners, the unit
// manager for its units, the UI manager for its UI elements).
//
// Creation and deletion are deferred. A new element waits in `pendingElements`
// and a deleted one leaves an empty entry behind; both take effect at the next
// consolidation, which every listing runs first. Listings return copies, so
// code that creates or deletes elements while a walk is in progress never
// disturbs that walk.
#include "core/ManagedElement.h"

#include <cstdint>
#include <stdexcept>
#include <string>

template <typename T>
class Manager : public ManagerBase {
    static_assert(std::is_base_of<ManagedElement, T>::value, "elements derive from ManagedElement");

public:
    using Filter = std::function<bool(std::shared_ptr<T>)>;

    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    // A manager that goes takes its elements with it: each is deleted (see
    // deleteAllElements) before the lists are destroyed.
    ~Manager() override {
        deleteAllElements();
        pendingElements.clear();
        elements.clear();
    }

    // Deletes every element of both lists through its own deleteElement, so
    // that each releases its Python object. The entries are emptied as for
    // any deletion and go at the next consolidation.
    void deleteAllElements() noexcept {
        std::vector<std::shared_ptr<T>> all;
        for (auto& element : elements)
            if (element)
                all.push_back(element);
        for (auto& element : pendingElements)
            if (element)
                all.push_back(element);
        for (auto& element : all) {
            try {
                element->deleteElement();
            } catch (...) {
                // A deletion that fails leaves that element as it was.
            }
        }
    }

    void visitElementObjects(ScriptVisitor& visit) const override {
        for (const auto* list : {&elements, &pendingElements})
            for (const auto& element : *list)
                if (element)
                    visit(element->listedObject().ptr());
    }

    void releaseElementObjects() override { deleteAllElements(); }

    std::shared_ptr<ManagedElement> createElement(py::object cls, py::args args) override {
        return create(std::move(cls), std::move(args));
    }

    std::shared_ptr<ManagedElement> createElementAt(py::object cls, int position, py::args args) override {
        return createAt(std::move(cls), position, std::move(args));
    }

    std::vector<std::shared_ptr<ManagedElement>> getManagedElements(ElementFilter filter) override {
        consolidateElements();
        std::vector<std::shared_ptr<T>> snapshot = elements;
        std::vector<std::shared_ptr<ManagedElement>> result;
        result.reserve(snapshot.size());
        for (auto& element : snapshot) {
            if (!filter || filter(element))
                result.push_back(element);
        }
        return result;
    }

    void removeElement(int index, bool inPending, const ManagedElement* element) override {
        auto& list = inPending ? pendingElements : elements;
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return;
        auto& entry = list[static_cast<size_t>(index)];
        if (!entry || static_cast<const ManagedElement*>(entry.get()) != element)
            return;
        // Move the reference out first: releasing it may run destructors that
        // come back to this manager.
        std::shared_ptr<T> released = std::move(entry);
        entry.reset();
        (inPending ? pendingDirty : elementsDirty) = true;
        ++listVersion;
    }

    // Calls `cls(manager, *args)`, checks that the result is a new T made
    // with this manager and appends it to the pending list. The new element
    // keeps its Python object alive.
    virtual std::shared_ptr<T> create(py::object cls, py::args args) {
        py::object self = py::cast(static_cast<ManagerBase*>(this), py::return_value_policy::reference);
        py::object result = cls(self, *args);
        std::shared_ptr<T> element = checkedNewElement(self, result);
        ManagedElement::setPythonObject(element, result);
        element->setIndex(static_cast<int>(pendingElements.size()));
        element->markListed();
        pendingElements.push_back(element);
        ++listVersion;
        return element;
    }

    virtual std::shared_ptr<T> createAt(py::object cls, int position, py::args args) {
        std::shared_ptr<T> element = create(std::move(cls), std::move(args));
        element->setRequestedPosition(position);
        return element;
    }

    virtual std::vector<std::shared_ptr<T>> getElements() {
        consolidateElements();
        return elements;
    }

    virtual std::vector<std::shared_ptr<T>> getElements(Filter filter) {
        consolidateElements();
        if (!filter)
            throw std::bad_function_call();
        std::vector<std::shared_ptr<T>> snapshot = elements;
        std::vector<std::shared_ptr<T>> result;
        for (auto& element : snapshot) {
            if (filter(element))
                result.push_back(element);
        }
        return result;
    }

    // Compacts both lists, then moves the pending elements into the main list,
    // each at its requested position (counted in the main list at that moment)
    // or at the end.
    void consolidateElements() {
        if (elementsDirty || pendingDirty || !pendingElements.empty())
            ++listVersion;
        if (elementsDirty) {
            compact(elements);
            elementsDirty = false;
        }
        if (pendingDirty) {
            compact(pendingElements);
            pendingDirty = false;
        }
        if (pendingElements.empty())
            return;
        // Take the pending list first: element destructors or Python code run
        // by the moves below must not see it half processed.
        std::vector<std::shared_ptr<T>> pending;
        pending.swap(pendingElements);
        const size_t n = elements.size();
        elements.resize(n + pending.size());
        for (size_t i = 0; i < pending.size(); ++i) {
            std::shared_ptr<T>& e = pending[i];
            const size_t c = n + i;
            e->setInPending(false);
            const int p = e->getRequestedPosition();
            if (p >= 0 && static_cast<size_t>(p) < c) {
                for (size_t k = c; k > static_cast<size_t>(p); --k) {
                    elements[k] = std::move(elements[k - 1]);
                    elements[k]->setIndex(static_cast<int>(k));
                }
                e->setIndex(p);
                elements[static_cast<size_t>(p)] = std::move(e);
            } else {
                e->setIndex(static_cast<int>(c));
                elements[c] = std::move(e);
            }
        }
    }

protected:
    std::vector<std::shared_ptr<T>> elements;
    std::vector<std::shared_ptr<T>> pendingElements;
    bool elementsDirty = false;
    bool pendingDirty = false;
    // Counts the changes of the lists (creations, deletions, consolidations),
    // so that a manager can tell whether what it derived from them is still
    // up to date.
    uint64_t listVersion = 0;

private:
    // What a class or factory given to create returned, as an element of this
    // manager: a T (TypeError otherwise) made with this manager, never listed
    // before and not deleted (ValueError otherwise). An element is one entry
    // of one list: listed twice, its deletion would empty one entry and leave
    // it built, updated and drawn through the other.
    std::shared_ptr<T> checkedNewElement(const py::object& self, const py::object& result) {
        const std::string where = pythonTypeName(self) + ".create";
        const std::string expected = pythonClassName<T>();
        std::shared_ptr<T> element = castOrNull<T>(result);
        if (!element)
            throw py::type_error(where + ": the class or factory returned " + describeObject(result) +
                                 ", expected a new " + expected + " made with this manager");
        if (element->isDeleted())
            throw py::value_error(where + ": the class or factory returned a " + expected +
                                  " that was deleted; a deleted element cannot be listed again");
        if (element->isListed())
            throw py::value_error(where + ": the class or factory returned a " + expected +
                                  " that is already listed; an element is listed once, by its own manager");
        if (element->getManager().get() != static_cast<ManagerBase*>(this))
            throw py::value_error(where + ": the class or factory returned a " + expected +
                                  " of another manager (or of none); an element is listed by the manager it "
                                  "was made with");
        return element;
    }

    static void compact(std::vector<std::shared_ptr<T>>& list) {
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (!list[r])
                continue;
            if (w != r)
                list[w] = std::move(list[r]);
            list[w]->setIndex(static_cast<int>(w));
            ++w;
        }
        list.resize(w);
    }
};
