#include "units/UnitStore.h"

#include "units/Unit.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
constexpr size_t hugePage = size_t(2) << 20;

// Marks of the units of a layout being made: a process-wide count, so that a
// mark never matches that of an earlier layout of any store.
uint64_t layoutMarks = 0;
} // namespace

void* allocateRecordMemory(size_t bytes, size_t alignment) {
#ifdef __linux__
    if (bytes >= hugePage) {
        const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        if (rounded < bytes)
            throw std::bad_alloc();
        void* memory = std::aligned_alloc(hugePage, rounded);
        if (!memory)
            throw std::bad_alloc();
        // Only advice: without huge pages the memory is the same.
        madvise(memory, rounded, MADV_HUGEPAGE);
        return memory;
    }
#endif
    return ::operator new(bytes, std::align_val_t(alignment));
}

void releaseRecordMemory(void* memory, size_t bytes, size_t alignment) noexcept {
#ifdef __linux__
    if (bytes >= hugePage) {
        std::free(memory);
        return;
    }
#endif
    ::operator delete(memory, std::align_val_t(alignment));
}

UnitStore::~UnitStore() {
    detachAll();
}

void UnitStore::detachAll() {
    for (UnitState& state : states) {
        if (Unit* unit = state.owner) {
            unit->ownRecord = std::make_unique<UnitState>(state);
            unit->record = unit->ownRecord.get();
            unit->store = nullptr;
            state.owner = nullptr;
        }
    }
    states.clear();
}

bool UnitStore::layOut(const std::vector<std::shared_ptr<Unit>>& units) {
    if (walks > 0)
        return false;
    const size_t n = units.size();
    // Most changes only add units at the end of the list: the records in
    // place stay where they are.
    size_t kept = 0;
    while (kept < states.size() && kept < n && states[kept].owner == units[kept].get())
        ++kept;
    if (kept == states.size()) {
        const UnitState* before = states.data();
        states.reserve(n > states.capacity() ? std::max(n, 2 * states.capacity()) : states.capacity());
        for (size_t k = kept; k < n; ++k)
            states.push_back(*units[k]->record);
        const size_t first = states.data() == before ? kept : 0;
        for (size_t k = first; k < n; ++k) {
            Unit& unit = *units[k];
            unit.record = &states[k];
            unit.store = this;
            unit.ownRecord.reset();
        }
        return true;
    }
    // Otherwise the records are laid out anew: the units that left the list
    // take theirs along, the others' are copied in list order. The new
    // records' memory comes first, and a unit that takes its record along
    // leaves its slot without an owner, so that an allocation that fails
    // leaves every unit and slot as consistent as before.
    std::vector<UnitState, RecordAllocator<UnitState>> laidOut;
    laidOut.reserve(n);
    const uint64_t mark = ++layoutMarks;
    for (const auto& unit : units)
        unit->storeMark = mark;
    for (UnitState& state : states) {
        Unit* unit = state.owner;
        if (unit && unit->storeMark != mark) {
            unit->ownRecord = std::make_unique<UnitState>(state);
            unit->record = unit->ownRecord.get();
            unit->store = nullptr;
            state.owner = nullptr;
        }
    }
    for (const auto& unit : units)
        laidOut.push_back(*unit->record);
    states.swap(laidOut);
    for (size_t k = 0; k < n; ++k) {
        Unit& unit = *units[k];
        unit.record = &states[k];
        unit.store = this;
        unit.ownRecord.reset();
    }
    return true;
}
