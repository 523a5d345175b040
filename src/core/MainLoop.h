#pragma once
// The timing arithmetic of the main loop, apart from SDL so that it can be
// driven with a fake clock: real time, scaled by the speed factor, becomes
// whole simulation steps; steps owed beyond what keeps the frame rate above
// a floor are forgiven.
#include <cstdint>
#include <functional>

struct SimulationTiming {
    int frameTime = 0;
    int simulationStepTime = 16;
    int simulationTime = 0;
    float simulationSpeedFactor = 1.0f;
    int lastRenderTime = 0;
    float minFPSForAcceleratedSim = 30.0f;
    bool paused = false;
    float simulationLag = 0.0f;

    // The most steps one frame runs, whatever the speed factor, step time
    // and frame-rate floor: a frame always ends. Lag beyond what these steps
    // cover is forgiven, as the frame-rate floor forgives it.
    static constexpr int maxStepsPerFrame = 1000;

    using Ticks = std::function<uint32_t()>;
    using Step = std::function<void()>;

    // The simulation part of one frame: frame time, lag, then the steps owed,
    // each calling `step`. `frameStart` is the tick count at which the
    // previous frame started and becomes this frame's; `nbSteps` counts down
    // the steps of run(nbSteps) (-1: no limit). Returns the milliseconds the
    // steps took (measured from the new frameStart).
    int advanceSimulation(uint32_t& frameStart, int& nbSteps, const Ticks& ticks, const Step& step);

    // After rendering: the time the frame spent since its steps ended.
    void finishFrame(uint32_t frameStart, int simulationEnd, uint32_t now) {
        lastRenderTime = static_cast<int>(now - static_cast<uint32_t>(simulationEnd) - frameStart);
    }
};
