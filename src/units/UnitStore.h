#pragma once
// UnitStore: the records (UnitState) of a unit manager's listed units, side
// by side in list order, so that the manager's steps and frame updates and
// the selector's projection walk contiguous memory. The manager lays the
// store out again after its list changed; a unit that leaves the list (or
// outlives the store) takes a copy of its record along, and a unit that goes
// while its record is here leaves an empty slot until the next layout.
//
// While a walk is in progress (a step, whose script callbacks may create or
// delete units) the store keeps its layout: every record stays where the walk
// expects it, and units made meanwhile keep their own records until the next
// layout.
#include "units/UnitState.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

class Unit;

// Memory for a store's records. A store of 2 MiB or more starts on a 2 MiB
// boundary and asks the system for huge pages where it offers them on request:
// a walk, and above all the visibility query's scattered reads, then miss the
// address translation caches far less often. Smaller stores are allocated as
// usual.
void* allocateRecordMemory(size_t bytes, size_t alignment);
void releaseRecordMemory(void* memory, size_t bytes, size_t alignment) noexcept;

template <class T>
struct RecordAllocator {
    using value_type = T;
    RecordAllocator() = default;
    template <class U>
    RecordAllocator(const RecordAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateRecordMemory(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* memory, size_t n) noexcept { releaseRecordMemory(memory, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const RecordAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const RecordAllocator<U>&) const noexcept {
        return false;
    }
};

class UnitStore {
public:
    UnitStore() = default;
    UnitStore(const UnitStore&) = delete;
    UnitStore& operator=(const UnitStore&) = delete;
    // Every unit whose record is here takes it along.
    ~UnitStore();

    // Lays the records out as `units` (a manager's consolidated list, no null
    // entry): the record of units[k] at slot k. Nothing while a walk is in
    // progress; returns whether the store is laid out as `units`.
    bool layOut(const std::vector<std::shared_ptr<Unit>>& units);
    // Every unit whose record is here takes it along; the store is empty.
    void detachAll();

    size_t size() const { return states.size(); }
    const UnitState* data() const { return states.data(); }
    UnitState& operator[](size_t k) { return states[k]; }
    const UnitState& operator[](size_t k) const { return states[k]; }

    // A walk over the slots as they are now: the layout stays until the walk
    // ends (walks nest).
    class Walk {
    public:
        explicit Walk(UnitStore& walked) : store(walked) { ++store.walks; }
        ~Walk() { --store.walks; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        UnitStore& store;
    };
    bool walking() const { return walks > 0; }

    // From the unit that goes while its record is here: the slot is empty
    // until the next layout.
    void forget(UnitState* record) { record->owner = nullptr; }

private:
    std::vector<UnitState, RecordAllocator<UnitState>> states;
    int walks = 0;
};
