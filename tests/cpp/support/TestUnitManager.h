#pragma once
// A unit manager that takes units made in C++ (scripts go through create,
// which needs a Python class) and lists them as create does.
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <memory>

class TestUnitManager : public UnitManager {
public:
    using UnitManager::UnitManager;
    void registerUnit(const std::shared_ptr<Unit>& unit) {
        unit->setIndex(static_cast<int>(pendingElements.size()));
        unit->markListed();
        pendingElements.push_back(unit);
    }
};
