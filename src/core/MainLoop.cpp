#include "core/MainLoop.h"

#include <cmath>
#include <cstdint>

int SimulationTiming::advanceSimulation(uint32_t& frameStart, int& nbSteps, const Ticks& ticks, const Step& step) {
    const uint32_t now = ticks();
    frameTime = static_cast<int>(now - frameStart);
    if (!paused)
        simulationLag = static_cast<float>(frameTime) * simulationSpeedFactor + simulationLag;
    const float speedAtStart = simulationSpeedFactor;
    frameStart = ticks();

    // A NaN lag (an infinite or NaN speed factor met a frame of 0 ms) would
    // never owe a step again, whatever the speed becomes: nothing is owed.
    if (std::isnan(simulationLag))
        simulationLag = 0.0f;
    int owed = 0;
    if (simulationStepTime > 0) {
        const float stepMs = static_cast<float>(simulationStepTime);
        const float steps = simulationLag / stepMs;
        // A negative lag owes nothing; more than one frame may run is capped
        // and the rest forgiven.
        if (steps >= static_cast<float>(maxStepsPerFrame)) {
            owed = maxStepsPerFrame;
            simulationLag = static_cast<float>(maxStepsPerFrame) * stepMs;
        } else if (steps >= 1.0f) {
            owed = static_cast<int>(steps);
        }
    }

    for (int i = 0; i < owed; ++i) {
        // Simulated time wraps around like the tick counts it is compared with.
        simulationTime =
            static_cast<int>(static_cast<uint32_t>(simulationTime) + static_cast<uint32_t>(simulationStepTime));
        simulationLag -= static_cast<float>(simulationStepTime);
        step();
        // Only a positive count moves towards 0; -1 and the other negative
        // values set no limit and are left as they are.
        if (nbSteps > 0) {
            --nbSteps;
            if (nbSteps == 0)
                break;
        }
        int estimate = static_cast<int>(ticks() - frameStart);
        if (i > 0)
            estimate = static_cast<int>(static_cast<int64_t>(estimate) * (i + 1) / i);
        const bool tooSlow = minFPSForAcceleratedSim > 0.0f &&
                             static_cast<float>(lastRenderTime + estimate) > 1000.0f / minFPSForAcceleratedSim;
        if (tooSlow || simulationSpeedFactor != speedAtStart) {
            simulationLag -= static_cast<float>(owed - i - 1) * static_cast<float>(simulationStepTime);
            break;
        }
    }
    return static_cast<int>(ticks() - frameStart);
}
