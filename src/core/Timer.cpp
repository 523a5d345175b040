#include "core/Timer.h"

#include "core/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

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

TimerManager::TimerManager(const std::shared_ptr<Window>& window) : Component(window) {}

TimerManager::~TimerManager() {
    releaseTimers();
}

void TimerManager::scheduleTimer(Schedule& into, int due, const std::shared_ptr<Timer>& timer) {
    timer->placements.reserve(timer->placements.size() + 1);
    const Schedule::iterator entry = into.emplace(due, timer);
    timer->placements.push_back({this, &into, entry, false});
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
                placement.schedule->erase(placement.entry);
                placements.erase(placements.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // The timers that go now hold no callback: no script code runs here.
}

void TimerManager::deleteElement() {
    if (!isDeleted() && processingDepth == 0)
        releaseTimers();
    Component::deleteElement();
}

void TimerManager::releaseTimers() noexcept {
    // Releasing a callback may run script code that comes back here: the
    // lists are emptied first, the timers released afterwards.
    for (Schedule* held : {&timersByDueTime, &absoluteTimersByDueTime})
        for (auto entry = held->begin(); entry != held->end(); ++entry)
            unplace(*entry->second, *held, entry);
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
    if (timer->absolute) {
        if (timer->tickRate == 0)
            zeroRateAbsoluteTimers.push_back(timer);
        else
            scheduleTimer(absoluteTimersByDueTime, dueTime(static_cast<int>(SDL_GetTicks()), timer->tickRate),
                          timer);
    } else if (timer->tickRate == 0) {
        zeroRateTimers.push_back(timer);
    } else {
        scheduleTimer(timersByDueTime, dueTime(window->simulationTime, timer->tickRate), timer);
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
            if (--manager.processingDepth == 0 && manager.isDeleted())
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
        std::shared_ptr<Timer> timer = everyUpdate[i];
        if (timer->isActive())
            fire(*timer);
        if (!timer->isActive())
            everyUpdate.erase(everyUpdate.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }

    // Timers with a negative rate are never called; each is looked at once
    // and put back afterwards.
    struct Kept {
        int due;
        std::shared_ptr<Timer> timer;
        TimerManager* manager;
    };
    std::vector<Kept> neverDue;
    // Puts a timer (back) into the schedule, known to the manager that had
    // scheduled it.
    const auto reschedule = [&schedule](int due, std::shared_ptr<Timer> timer, TimerManager* manager) {
        if (manager) {
            manager->scheduleTimer(schedule, due, timer);
        } else {
            schedule.emplace(due, std::move(timer));
        }
    };
    while (!schedule.empty() && schedule.begin()->first < now) {
        auto entry = schedule.begin();
        const int due = entry->first;
        std::shared_ptr<Timer> timer = entry->second;
        TimerManager* manager = unplace(*timer, schedule, entry);
        schedule.erase(entry);
        const int rate = timer->tickRate;
        if (rate <= 0) {
            if (timer->isActive())
                neverDue.push_back({due, std::move(timer), manager});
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
            reschedule(next, std::move(timer), manager);
    }
    for (Kept& kept : neverDue)
        reschedule(kept.due, std::move(kept.timer), kept.manager);
}
