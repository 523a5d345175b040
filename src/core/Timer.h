#pragma once
// Timers call a Python callable after a period, once or repeatedly, counting
// either simulation time (tested at every simulation step, standing still
// while the simulation is paused) or absolute time (SDL ticks, tested once per
// frame). When several periods have passed since a timer was due, it is
// called once per period in a row, so it keeps its average rate even when its
// period is shorter than a step or a frame.
#include "core/Component.h"
#include "core/ScriptReferences.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Timer;
class TimerManager;

// One entry of a timer manager's lists: the timer and its Python object,
// which the entry holds so that Python's cycle collector sees what the
// timer's callable refers to (the manager reports the entries' objects, the
// timer's own Python object its callable). Engine code used from C++ alone,
// without the module's classes, makes entries without an object.
struct TimerEntry {
    TimerEntry(std::shared_ptr<Timer> scheduled); // NOLINT(google-explicit-constructor)
    TimerEntry(std::shared_ptr<Timer> scheduled, py::object pythonObject)
        : timer(std::move(scheduled)), object(std::move(pythonObject)) {}

    Timer* operator->() const { return timer.get(); }

    std::shared_ptr<Timer> timer;
    py::object object;
};

// Timers by due time in milliseconds; equal due times keep their insertion
// order.
using TimerSchedule = std::multimap<int, TimerEntry>;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    Timer() = default;
    // Tick rate in seconds, truncated to whole milliseconds; a negative
    // result (or one that is not a number or does not fit an int) throws
    // std::invalid_argument.
    Timer(py::function callback, float tickRateSeconds, bool loop, bool absolute);
    // A timer is shared, never copied: its schedule entries are its own.
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Drops the callback. The timer's entries in the managers' schedules go
    // at each manager's next update, unless the timer has a callback again
    // by then.
    void cancel();
    bool isActive() const { return static_cast<bool>(callback); }

    // Python's cycle collector: the timer's own Python object reports the
    // callable and, when cleared, drops it.
    void visitHeldObjects(ScriptVisitor& visit) const { visit(callback.ptr()); }
    void releaseHeldObjects() noexcept;

    py::function callback;
    int tickRate = -1;
    bool loop = false;
    bool absolute = false;

private:
    friend class TimerManager;
    // An entry a manager made for this timer in one of its schedules; the
    // manager keeps the list true (an entry listed here is in that schedule).
    // `noted`: the manager was told of a cancellation since its last update.
    struct Placement {
        TimerManager* manager;
        TimerSchedule* schedule;
        TimerSchedule::iterator entry;
        bool noted;
    };
    std::vector<Placement> placements;
};

class TimerManager : public Component {
public:
    using Schedule = TimerSchedule;
    using EveryUpdateList = std::vector<TimerEntry>;

    explicit TimerManager(const std::shared_ptr<Window>& window);
    ~TimerManager() override;

    // Lets go of every scheduled timer (a timer that nobody else holds goes,
    // and its callback with it), then the base deletion. A timer is not
    // cancelled: a script may still hold it, or have added it elsewhere too.
    // Deleted by one of its own callbacks, the manager lets go of them once
    // the update that runs them is over.
    void deleteElement() override;

    // Python's cycle collector: the Python objects of the timers the manager
    // holds, one for each entry; clearing lets go of every timer.
    void visitHeldObjects(ScriptVisitor& visit) const override;
    void releaseHeldObjects() override;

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
    // (at most maxCatchUpCalls times). A timer a manager scheduled stays
    // known to that manager when it is scheduled again.
    static void processTimers(EveryUpdateList& everyUpdate, Schedule& schedule, int now);

private:
    friend class Timer;

    // Frees the entries of the timers cancelled since the last update (the
    // every-update lists drop theirs as they walk), then runs processTimers,
    // then lets go of the timers if a callback deleted the manager meanwhile.
    void processOwnTimers(EveryUpdateList& everyUpdate, Schedule& schedule, int now);
    void freeCancelledEntries() noexcept;
    void releaseTimers() noexcept;
    void scheduleTimer(Schedule& into, int due, TimerEntry timer);
    // Forgets the timer's record of `entry` before the entry is erased; gives
    // the manager that made it (null for an entry no manager made).
    static TimerManager* unplace(Timer& timer, const Schedule& schedule, Schedule::iterator entry) noexcept;

    int processingDepth = 0;
    bool releaseAfterProcessing = false;
    Schedule timersByDueTime;
    EveryUpdateList zeroRateTimers;
    Schedule absoluteTimersByDueTime;
    EveryUpdateList zeroRateAbsoluteTimers;
    // Timers cancelled since the last update that have entries here, each
    // once.
    std::vector<std::shared_ptr<Timer>> cancelledTimers;
};
