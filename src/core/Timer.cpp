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
    // The callable may be running right now: the caller holds its own
    // reference for the duration of the call.
    callback = py::function();
}

TimerManager::TimerManager(const std::shared_ptr<Window>& window) : Component(window) {}

TimerManager::~TimerManager() = default;

void TimerManager::deleteElement() {
    if (!isDeleted() && processingDepth == 0)
        releaseTimers();
    Component::deleteElement();
}

void TimerManager::releaseTimers() noexcept {
    // Releasing a callback may run script code that comes back here: the
    // lists are emptied first, the timers released afterwards.
    Schedule simulation, absolute;
    EveryUpdateList everyStep, everyFrame;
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
            absoluteTimersByDueTime.emplace(dueTime(static_cast<int>(SDL_GetTicks()), timer->tickRate), timer);
    } else if (timer->tickRate == 0) {
        zeroRateTimers.push_back(timer);
    } else {
        timersByDueTime.emplace(dueTime(window->simulationTime, timer->tickRate), timer);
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
    std::vector<std::pair<int, std::shared_ptr<Timer>>> neverDue;
    while (!schedule.empty() && schedule.begin()->first < now) {
        auto entry = schedule.begin();
        const int due = entry->first;
        std::shared_ptr<Timer> timer = entry->second;
        schedule.erase(entry);
        const int rate = timer->tickRate;
        if (rate <= 0) {
            if (timer->isActive())
                neverDue.emplace_back(due, std::move(timer));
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
            schedule.emplace(next, std::move(timer));
    }
    for (auto& entry : neverDue)
        schedule.insert(std::move(entry));
}
