#pragma once
// Component: a managed element of the window, with the three hooks the main
// loop calls (once per simulation step, once per frame, once per render pass).
#include "core/ManagedElement.h"

class Camera;

class Component : public ManagedElement {
public:
    explicit Component(const std::shared_ptr<Window>& window);
    ~Component() override;

    // The window this component was made with; empty once it is gone.
    std::shared_ptr<Window> getWindow() override;

    virtual void updateSimulation(int stepMs);
    virtual void updateVisuals(int frameMs, Camera* camera);
    virtual void render(Camera* camera);

    // Called for each component when its window's run ends, before the SDL
    // window goes: what draws into that window lets go of it. Nothing by
    // default. (When the window itself goes, each of its components is
    // deleted, as every manager deletes its elements when it goes.)
    virtual void runEnded() {}
};
