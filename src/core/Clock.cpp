/*
 * Implements the countdown on the tick count. Each query without a tick argument reads
 * SDL_GetTicks once and forwards it to its "At" counterpart, which does the wrapping 32-bit
 * arithmetic.
 */
#include "core/Clock.h"

int Clock::getAbsoluteTime() {
    return static_cast<int32_t>(SDL_GetTicks());
}

Chrono::Chrono(int total) : totalTime(total), startTime(SDL_GetTicks()) {}

void Chrono::reset(int newTotalTime) {
    totalTime = newTotalTime;
    startTime = SDL_GetTicks();
}

// Clamped at zero: with a total of 1000 started at tick 500, at tick 1700 the time left is 1500 -
// 1700 = -200, which is returned as 0.
int Chrono::remainingTimeAt(uint32_t now) const {
    const int32_t left = timeLeftAt(now);
    return left > 0 ? left : 0;
}

int Chrono::elapsedTimeAt(uint32_t now) const {
    return Clock::tickDifference(now, startTime);
}

float Chrono::percentageElapsedAt(uint32_t now) const {
    const float x = static_cast<float>(elapsedTimeAt(now)) / static_cast<float>(totalTime);
    return x > 1.0f ? 1.0f : x;
}

bool Chrono::isStillRunningAt(uint32_t now) const {
    return timeLeftAt(now) > 0;
}

int Chrono::getRemainingTime() const {
    return remainingTimeAt(SDL_GetTicks());
}

int Chrono::getElapsedTime() const {
    return elapsedTimeAt(SDL_GetTicks());
}

float Chrono::getPercentageElapsed() const {
    return percentageElapsedAt(SDL_GetTicks());
}

bool Chrono::isStillRunning() const {
    return isStillRunningAt(SDL_GetTicks());
}
