#include "core/Timer.h"

#include "core/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {
// The Python object of a timer, when the module's Timer class is registered.
py::object pythonObjectOf(const std::shared_ptr<Timer>& timer) {
    static const bool registered = py::detail::get_type_info(typeid(Timer)) != nullptr;
    if (!registered || !timer)
        return py::object();
    return py::cast(timer);
}
} // namespace

TimerEntry::TimerEntry(std::shared_ptr<Timer> scheduled) : timer(std::move(scheduled)) {}

Timer::Timer(py::function function, float tickRateSeconds, bool repeat, bool absoluteTime)
    : callback(std::move(function)), loop(repeat), absolute(absoluteTime) {
    const float milliseconds = tickRateSeconds * 1000.0f;
    // [-2^31, 2^31) is what an int holds; NaN fails both tests.
    if (!(milliseconds > -2147483648.0f && milliseconds < 2147483648.0f))
        throw std::invalid_argument("The timer tick rate cannot be negative");
    tickRate = static_cast<int>(milliseconds);
    if (tickRate < 0)
        throw std::invalid_argument("The timer tick rate cannot be negative");
}

void Timer::cancel() {
    if (callback) {
        // Each manager that holds entries of this timer is told once, and
        // frees them at its next update.
        for (Placement& placement : placements) {
            if (placement.noted)
                continue;
            TimerManager* manager = placement.manager;
            for (Placement& same : placements)
                if (same.manager == manager)
                    same.noted = true;
            manager->cancelledTimers.push_back(shared_from_this());
        }
    }
    // The callable may be running right now: the caller holds its own
    // reference for the duration of the call.
    callback = py::function();
}

void Timer::releaseHeldObjects() noexcept {
    py::function released = std::move(callback);
    callback = py::function();
}

void TimerManager::visitHeldObjects(ScriptVisitor& visit) const {
    for (const Schedule* schedule : {&timersByDueTime, &absoluteTimersByDueTime})
        for (const auto& entry : *schedule)
            visit(entry.second.object.ptr());
    for (const EveryUpdateList* list : {&zeroRateTimers, &zeroRateAbsoluteTimers})
        for (const TimerEntry& entry : *list)
            visit(entry.object.ptr());
}

void TimerManager::releaseHeldObjects() {
    // While its own timers run, the manager lets go of them once the update
    // is over (see processOwnTimers).
    if (processingDepth == 0)
        releaseTimers();
    else
        releaseAfterProcessing = true;
}

TimerManager::TimerManager(const std::shared_ptr<Window>& window) : Component(window) {}

TimerManager::~TimerManager() {
    releaseTimers();
}

void TimerManager::scheduleTimer(Schedule& into, int due, TimerEntry timer) {
    Timer& scheduled = *timer.timer;
    scheduled.placements.reserve(scheduled.placements.size() + 1);
    const Schedule::iterator entry = into.emplace(due, std::move(timer));
    scheduled.placements.push_back({this, &into, entry, false});
}

TimerManager* TimerManager::unplace(Timer& timer, const Schedule& from, Schedule::iterator entry) noexcept {
    auto& placements = timer.placements;
    for (auto it = placements.begin(); it != placements.end(); ++it) {
        if (it->schedule == &from && it->entry == entry) {
            TimerManager* manager = it->manager;
            placements.erase(it);
            return manager;
        }
    }
    return nullptr;
}

void TimerManager::freeCancelledEntries() noexcept {
    std::vector<std::shared_ptr<Timer>> cancelled;
    cancelled.swap(cancelledTimers);
    // The entries' Python objects are let go once the lists are consistent
    // again: their release may run script code.
    std::vector<py::object> released;
    for (const std::shared_ptr<Timer>& timer : cancelled) {
        auto& placements = timer->placements;
        for (size_t i = 0; i < placements.size();) {
            Timer::Placement& placement = placements[i];
            if (placement.manager != this) {
                ++i;
            } else if (timer->isActive()) { // given a callback again: it stays
                placement.noted = false;
                ++i;
            } else {
                released.push_back(std::move(placement.entry->second.object));
                placement.schedule->erase(placement.entry);
                placements.erase(placements.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

void TimerManager::deleteElement() {
    if (!isDeleted() && processingDepth == 0)
        releaseTimers();
    Component::deleteElement();
}

void TimerManager::releaseTimers() noexcept {
    releaseAfterProcessing = false;
    // Releasing a callback may run script code that comes back here: the
    // lists are emptied first, the timers released afterwards.
    for (Schedule* held : {&timersByDueTime, &absoluteTimersByDueTime})
        for (auto entry = held->begin(); entry != held->end(); ++entry)
            unplace(*entry->second.timer, *held, entry);
    Schedule simulation, absolute;
    EveryUpdateList everyStep, everyFrame;
    std::vector<std::shared_ptr<Timer>> cancelled;
    cancelled.swap(cancelledTimers);
    simulation.swap(timersByDueTime);
    absolute.swap(absoluteTimersByDueTime);
    everyStep.swap(zeroRateTimers);
    everyFrame.swap(zeroRateAbsoluteTimers);
}

// A due time: base + offset, saturated at the largest int. A time that far
// away never comes (timers fire strictly after their due time), so a timer
// whose period cannot elapse within the int range never fires instead of
// wrapping round to a due time in the past.
static int dueTime(int64_t base, int64_t offset) {
    const int64_t due = base + offset;
    if (due >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (due <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(due);
}

std::shared_ptr<Timer> TimerManager::addTimer(std::shared_ptr<Timer> timer) {
    if (!timer || !timer->isActive())
        return nullptr;
    std::shared_ptr<Window> window;
    if (!timer->absolute && timer->tickRate != 0) {
        window = getWindow();
        if (!window)
            throw std::runtime_error("Cannot add a simulation timer: the window of this TimerManager no "
                                     "longer exists");
    }
    if (isDeleted())
        return timer;
    TimerEntry entry(timer, pythonObjectOf(timer));
    if (timer->absolute) {
        if (timer->tickRate == 0)
            zeroRateAbsoluteTimers.push_back(std::move(entry));
        else
            scheduleTimer(absoluteTimersByDueTime, dueTime(static_cast<int>(SDL_GetTicks()), timer->tickRate),
                          std::move(entry));
    } else if (timer->tickRate == 0) {
        zeroRateTimers.push_back(std::move(entry));
    } else {
        scheduleTimer(timersByDueTime, dueTime(window->simulationTime, timer->tickRate), std::move(entry));
    }
    return timer;
}

std::shared_ptr<Timer> TimerManager::addTimer(py::function callback, float tickRateSeconds, bool loop) {
    return addTimer(std::make_shared<Timer>(std::move(callback), tickRateSeconds, loop, false));
}

std::shared_ptr<Timer> TimerManager::addAbsoluteTimer(py::function callback, float tickRateSeconds, bool loop) {
    return addTimer(std::make_shared<Timer>(std::move(callback), tickRateSeconds, loop, true));
}

void TimerManager::updateSimulation(int) {
    std::shared_ptr<Window> window = getWindow();
    if (!window)
        return;
    processOwnTimers(zeroRateTimers, timersByDueTime, window->simulationTime);
}

void TimerManager::updateVisuals(int, Camera*) {
    processOwnTimers(zeroRateAbsoluteTimers, absoluteTimersByDueTime, static_cast<int>(SDL_GetTicks()));
}

void TimerManager::processOwnTimers(EveryUpdateList& everyUpdate, Schedule& schedule, int now) {
    // The lists stay in place while their timers run (a callback that
    // deletes the manager does not pull them from under the walk).
    struct Processing {
        TimerManager& manager;
        explicit Processing(TimerManager& m) : manager(m) { ++manager.processingDepth; }
        Processing(const Processing&) = delete;
        Processing& operator=(const Processing&) = delete;
        ~Processing() {
            if (--manager.processingDepth == 0 && (manager.isDeleted() || manager.releaseAfterProcessing))
                manager.releaseTimers();
        }
    } processing(*this);
    if (processingDepth == 1)
        freeCancelledEntries();
    processTimers(everyUpdate, schedule, now);
}

// Calls the timer once; a one-shot timer cancels itself afterwards.
static void fire(Timer& timer) {
    py::function callable = timer.callback;
    callable();
    if (!timer.loop)
        timer.cancel();
}

void TimerManager::processTimers(EveryUpdateList& everyUpdate, Schedule& schedule, int now) {
    // Callbacks may append to the list (reached in this same walk) but
    // nothing else removes from it.
    for (size_t i = 0; i < everyUpdate.size();) {
        std::shared_ptr<Timer> timer = everyUpdate[i].timer;
        if (timer->isActive())
            fire(*timer);
        if (timer->isActive()) {
            ++i;
            continue;
        }
        // The manager may have let go of its lists meanwhile (it was
        // collected as garbage by a collection the callback ran).
        if (i >= everyUpdate.size() || everyUpdate[i].timer != timer)
            break;
        // Taken out before the list closes up: releasing its Python object
        // may run script code.
        TimerEntry removed = std::move(everyUpdate[i]);
        everyUpdate.erase(everyUpdate.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Timers with a negative rate are never called; each is looked at once
    // and put back afterwards.
    struct Kept {
        int due;
        TimerEntry entry;
        TimerManager* manager;
    };
    std::vector<Kept> neverDue;
    // Puts a timer (back) into the schedule, known to the manager that had
    // scheduled it.
    const auto reschedule = [&schedule](int due, TimerEntry timer, TimerManager* manager) {
        if (manager) {
            manager->scheduleTimer(schedule, due, std::move(timer));
        } else {
            schedule.emplace(due, std::move(timer));
        }
    };
    while (!schedule.empty() && schedule.begin()->first < now) {
        auto entry = schedule.begin();
        const int due = entry->first;
        TimerEntry held = std::move(entry->second);
        const std::shared_ptr<Timer> timer = held.timer;
        TimerManager* manager = unplace(*timer, schedule, entry);
        schedule.erase(entry);
        const int rate = timer->tickRate;
        if (rate <= 0) {
            if (timer->isActive())
                neverDue.push_back({due, std::move(held), manager});
            continue;
        }
        const int64_t k = (static_cast<int64_t>(now) - due) / rate + 1;
        const int next = dueTime(due, k * rate);
        const int64_t calls = std::min(k, maxCatchUpCalls);
        for (int64_t call = 0; call < calls; ++call) {
            if (!timer->isActive())
                break;
            fire(*timer);
            if (!timer->isActive())
                break;
        }
        if (timer->isActive())
            reschedule(next, std::move(held), manager);
    }
    for (Kept& kept : neverDue)
        reschedule(kept.due, std::move(kept.entry), kept.manager);
}
