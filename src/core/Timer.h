#pragma once
// Timers call a Python callable after a period, once or repeatedly, counting
// either simulation time (tested at every simulation step, standing still
// while the simulation is paused) or absolute time (SDL ticks, tested once per
// frame). When several periods have passed since a timer was due, it is
// called once per period in a row, so it keeps its average rate even when its
// period is shorter than a step or a frame.
#include "core/Component.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Timer {
public:
    Timer() = default;
    // Tick rate in seconds, truncated to whole milliseconds; a negative
    // result (or one that is not a number or does not fit an int) throws
    // std::invalid_argument.
    Timer(py::function callback, float tickRateSeconds, bool loop, bool absolute);

    void cancel();
    bool isActive() const { return static_cast<bool>(callback); }

    py::function callback;
    int tickRate = -1;
    bool loop = false;
    bool absolute = false;
};

class TimerManager : public Component {
public:
    using Schedule = std::multimap<int, std::shared_ptr<Timer>>;
    using EveryUpdateList = std::vector<std::shared_ptr<Timer>>;

    explicit TimerManager(const std::shared_ptr<Window>& window);
    ~TimerManager() override;

    // Lets go of every scheduled timer (a timer that nobody else holds goes,
    // and its callback with it), then the base deletion. A timer is not
    // cancelled: a script may still hold it, or have added it elsewhere too.
    // Deleted by one of its own callbacks, the manager lets go of them once
    // the update that runs them is over.
    void deleteElement() override;
    // Without its window no timer of the manager is run again: it goes whole.
    void windowGone() override { deleteElement(); }

    // Schedules `timer` and returns it; an inactive timer schedules nothing
    // and gives an empty pointer. A deleted manager, which runs no timer,
    // keeps none: the timer is returned unscheduled.
    std::shared_ptr<Timer> addTimer(std::shared_ptr<Timer> timer);
    std::shared_ptr<Timer> addTimer(py::function callback, float tickRateSeconds, bool loop);
    std::shared_ptr<Timer> addAbsoluteTimer(py::function callback, float tickRateSeconds, bool loop);

    void updateSimulation(int stepMs) override;
    void updateVisuals(int frameMs, Camera* camera) override;

    // The most catch-up calls one timer gets in one update: a 1 ms timer
    // behind by a step of 2^31 ms would otherwise keep one frame busy for
    // hours. The calls beyond it are forgiven; the timer keeps its phase.
    static constexpr int64_t maxCatchUpCalls = 1000;

    // Fires what is due at `now`: every timer of `everyUpdate`, then each
    // scheduled timer due strictly before `now`, once per period elapsed
    // (at most maxCatchUpCalls times).
    static void processTimers(EveryUpdateList& everyUpdate, Schedule& schedule, int now);

private:
    // Runs processTimers, then lets go of the timers if a callback deleted
    // the manager meanwhile.
    void processOwnTimers(EveryUpdateList& everyUpdate, Schedule& schedule, int now);
    void releaseTimers() noexcept;

    int processingDepth = 0;
    Schedule timersByDueTime;
    EveryUpdateList zeroRateTimers;
    Schedule absoluteTimersByDueTime;
    EveryUpdateList zeroRateAbsoluteTimers;
};
