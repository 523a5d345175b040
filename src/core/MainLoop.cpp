#include "core/MainLoop.h"

#include <limits>

int SimulationTiming::advanceSimulation(uint32_t& frameStart, int& nbSteps, const Ticks& ticks, const Step& step) {
    const uint32_t now = ticks();
    frameTime = static_cast<int>(now - frameStart);
    if (!paused)
        simulationLag = static_cast<float>(frameTime) * simulationSpeedFactor + simulationLag;
    const float speedAtStart = simulationSpeedFactor;
    frameStart = ticks();

    int owed = 0;
    if (simulationStepTime > 0) {
        const float steps = simulationLag / static_cast<float>(simulationStepTime);
        // A NaN or negative lag owes nothing; an absurd one is capped rather
        // than overflowing the count.
        if (steps >= 1.0f)
            owed = steps < 2147483520.0f ? static_cast<int>(steps) : std::numeric_limits<int>::max();
    }

    for (int i = 0; i < owed; ++i) {
        simulationTime += simulationStepTime;
        simulationLag -= static_cast<float>(simulationStepTime);
        step();
        if (nbSteps != -1) {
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
