#pragma once
// Time utilities on SDL's millisecond tick count: Clock gives the current
// count, Chrono is a countdown that scripts poll. Tick arithmetic is 32-bit:
// differences are taken modulo 2^32 and read as signed ints, so everything
// keeps working when the count wraps.

#include <SDL.h>

#include <cstdint>

class Clock {
public:
    Clock() = delete;
    // SDL_GetTicks() as a signed 32-bit int (negative past 2^31 ms).
    static int getAbsoluteTime();
    // The signed 32-bit difference a - b of two tick counts.
    static int32_t tickDifference(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
};

class Chrono {
public:
    explicit Chrono(int total);
    // A countdown started at a given tick count.
    Chrono(int total, uint32_t start) : totalTime(total), startTime(start) {}

    void reset(int totalTime);
    int getTotalTime() const { return totalTime; }
    int getRemainingTime() const;
    int getElapsedTime() const;
    float getPercentageElapsed() const;
    bool isStillRunning() const;

    // The same queries at a given tick count.
    int remainingTimeAt(uint32_t now) const;
    int elapsedTimeAt(uint32_t now) const;
    float percentageElapsedAt(uint32_t now) const;
    bool isStillRunningAt(uint32_t now) const;

private:
    int32_t timeLeftAt(uint32_t now) const {
        return Clock::tickDifference(startTime + static_cast<uint32_t>(totalTime), now);
    }

    int totalTime;
    uint32_t startTime;
};
