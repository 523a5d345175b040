// The timer manager's schedules on a real window: what cancelled timers leave
// behind and when it goes. A timer's use count is its owners: the test's own
// reference plus one per schedule entry.
#include "support/GLTestContext.h"

#include "core/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A manager of the test window, run at simulation times the test chooses;
// the window's clock is put back afterwards.
struct Timers {
    std::shared_ptr<Window> window = gltest::window();
    std::shared_ptr<TimerManager> timers = std::make_shared<TimerManager>(window);
    int savedTime = window->simulationTime;

    Timers() { window->simulationTime = 0; }
    ~Timers() { window->simulationTime = savedTime; }
    void stepTo(int ms) {
        window->simulationTime = ms;
        timers->updateSimulation(16);
    }
};

// A timer that appends its name to `log` when called.
std::shared_ptr<Timer> logging(std::vector<int>& log, int name, float seconds, bool loop = true,
                               bool absolute = false) {
    py::function callback = py::cpp_function([&log, name] { log.push_back(name); });
    return std::make_shared<Timer>(callback, seconds, loop, absolute);
}

} // namespace

TEST(TimerManager, CancelledTimersLeaveTheSchedulesAtTheNextUpdate) {
    Timers m;
    std::vector<int> log;
    std::vector<std::shared_ptr<Timer>> hourly;
    for (int i = 0; i < 2000; ++i) {
        hourly.push_back(m.timers->addTimer(logging(log, i, 3600.0f, i % 2 == 0)));
        hourly.push_back(m.timers->addTimer(logging(log, i, 3600.0f, true, true)));
    }
    for (const auto& timer : hourly) {
        timer->cancel();
        EXPECT_GT(timer.use_count(), 1); // still scheduled until the update
    }
    m.stepTo(16);
    for (const auto& timer : hourly)
        ASSERT_EQ(timer.use_count(), 1);
    EXPECT_TRUE(log.empty());
}

TEST(TimerManager, CancellingKeepsTheOrderOfTheOthers) {
    Timers m;
    std::vector<int> log;
    std::vector<std::shared_ptr<Timer>> timers;
    // Equal due times fire in insertion order; 3 is due before the others.
    for (int name : {0, 1, 2})
        timers.push_back(m.timers->addTimer(logging(log, name, 0.010f)));
    timers.push_back(m.timers->addTimer(logging(log, 3, 0.005f)));
    for (int name : {4, 5})
        timers.push_back(m.timers->addTimer(logging(log, name, 0.010f)));
    timers[1]->cancel();
    timers[4]->cancel();
    m.stepTo(8);
    EXPECT_EQ(timers[1].use_count(), 1);
    EXPECT_EQ(log, (std::vector<int>{3}));
    m.stepTo(16);
    EXPECT_EQ(log, (std::vector<int>{3, 0, 2, 5, 3, 3}));
}

TEST(TimerManager, ATimerGivenACallbackAgainBeforeTheUpdateStays) {
    Timers m;
    std::vector<int> log;
    auto timer = m.timers->addTimer(logging(log, 7, 0.010f));
    timer->cancel();
    timer->callback = py::cpp_function([&log] { log.push_back(8); });
    m.stepTo(5);
    EXPECT_EQ(timer.use_count(), 2);
    m.stepTo(16);
    EXPECT_EQ(log, (std::vector<int>{8}));
    // Cancelled again, and revived only after the update: it has left.
    timer->cancel();
    timer->cancel();
    m.stepTo(17);
    EXPECT_EQ(timer.use_count(), 1);
    timer->callback = py::cpp_function([&log] { log.push_back(9); });
    m.stepTo(100);
    EXPECT_EQ(log, (std::vector<int>{8}));
}

TEST(TimerManager, ATimerInTwoManagersLeavesEachAtItsOwnUpdate) {
    Timers first;
    auto second = std::make_shared<TimerManager>(first.window);
    std::vector<int> log;
    auto timer = logging(log, 1, 0.010f);
    first.timers->addTimer(timer);
    first.timers->addTimer(timer);
    second->addTimer(timer);
    EXPECT_EQ(timer.use_count(), 4);
    timer->cancel();
    first.stepTo(1);
    EXPECT_GE(timer.use_count(), 2); // the second manager has not been updated
    second->updateSimulation(16);
    EXPECT_EQ(timer.use_count(), 1);
    // A manager that goes with cancelled timers noted forgets them.
    auto third = std::make_shared<TimerManager>(first.window);
    timer->callback = py::cpp_function([] {});
    third->addTimer(timer);
    timer->cancel();
    third.reset();
    EXPECT_EQ(timer.use_count(), 1);
    timer->callback = py::cpp_function([] {});
    timer->cancel(); // no manager to tell
}

TEST(TimerManager, TimersCancelledByACallbackLeaveAtTheNextUpdate) {
    Timers m;
    std::vector<int> log;
    auto later = m.timers->addTimer(logging(log, 2, 0.050f));
    auto canceller = m.timers->addTimer(
        std::make_shared<Timer>(py::cpp_function([&later] { later->cancel(); }), 0.010f, true, false));
    auto rescheduled = m.timers->addTimer(logging(log, 3, 0.010f));
    m.stepTo(16);
    EXPECT_EQ(log, (std::vector<int>{3}));
    // The timers that fired were scheduled again and are still known to the
    // manager: cancelling them frees their new entries too.
    canceller->cancel();
    rescheduled->cancel();
    m.stepTo(17);
    for (const std::shared_ptr<Timer>* timer : {&later, &canceller, &rescheduled})
        EXPECT_EQ(timer->use_count(), 1);
    EXPECT_EQ(log, (std::vector<int>{3}));
}

TEST(TimerManager, DeletedManagerLetsGoOfNotedTimers) {
    Timers m;
    std::vector<int> log;
    auto timer = m.timers->addTimer(logging(log, 1, 0.010f));
    timer->cancel();
    m.timers->deleteElement();
    EXPECT_EQ(timer.use_count(), 1);
    timer->callback = py::cpp_function([] {});
    timer->cancel();
}
