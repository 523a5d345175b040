#pragma once
// Minimal element and manager that let scripts exercise creation, deletion,
// ordering and listing without a window.
#include "core/Manager.h"

class TestManagedElement : public ManagedElement {
public:
    explicit TestManagedElement(const std::shared_ptr<ManagerBase>& owner) : ManagedElement(owner) {}
};

class TestManager : public Manager<TestManagedElement> {
public:
    TestManager() = default;
};
