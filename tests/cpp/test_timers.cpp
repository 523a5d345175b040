// The timer manager's catch-up algorithm, driven with explicit times.
#include "core/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A timer whose callback counts its calls and may run extra code.
struct Counted {
    int calls = 0;
    std::function<void()> action;
    std::shared_ptr<Timer> timer;

    // The lambda captures this, so a Counted must stay in place while its timer can fire; rateMs
    // is handed over as seconds, 10 becoming 0.01.
    Counted(int rateMs, bool loop, bool absolute = false) {
        py::function callback = py::cpp_function([this] {
            // The call is counted before action runs, so action sees the current call already
            // included.
            ++calls;
            if (action)
                action();
        });
        timer = std::make_shared<Timer>(callback, rateMs / 1000.0f, loop, absolute);
    }
};

// Holds only the two containers processTimers works on, so tests can inspect and edit them between
// updates.
struct Timers {
    TimerManager::EveryUpdateList everyUpdate;
    TimerManager::Schedule schedule;

    // A rate of 0 goes to the every-update list; any other rate is keyed by its first due time, so
    // rate 10 added at 0 is due at 10.
    void schedule_(const std::shared_ptr<Timer>& timer, int addedAt) {
        if (timer->tickRate == 0)
            everyUpdate.push_back(timer);
        else
            schedule.emplace(addedAt + timer->tickRate, timer);
    }
    // The current time is passed in explicitly rather than read from a clock.
    void process(int now) { TimerManager::processTimers(everyUpdate, schedule, now); }
};

} // namespace

TEST(Timers, TenMsTimerWithSixteenMsStepsKeepsItsAverageRate) {
    Counted counted(10, true);
    Timers timers;
    timers.schedule_(counted.timer, 0);
    // (step end, calls in that step, next due time)
    const int expected[][3] = {{16, 1, 20}, {32, 2, 40}, {48, 1, 50}, {64, 2, 70}, {80, 2, 90}, {96, 1, 100}};
    int total = 0;
    for (const auto& row : expected) {
        SCOPED_TRACE(row[0]);
        timers.process(row[0]);
        total += row[1];
        EXPECT_EQ(counted.calls, total);
        ASSERT_EQ(timers.schedule.size(), 1u);
        EXPECT_EQ(timers.schedule.begin()->first, row[2]);
    }
}

TEST(Timers, SixteenMsTimerWithSixteenMsStepsWaitsForStrictlyLater) {
    Counted counted(16, true);
    Timers timers;
    timers.schedule_(counted.timer, 0);
    // At 16 the timer due at 16 is not strictly earlier, so nothing runs; at 32 it fires for 16
    // and 32, and at 48 it waits again.
    const int expected[][3] = {{16, 0, 16}, {32, 2, 48}, {48, 2, 48}, {64, 4, 80}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row[0]);
        timers.process(row[0]);
        EXPECT_EQ(counted.calls, row[1]);
        EXPECT_EQ(timers.schedule.begin()->first, row[2]);
    }
}

TEST(Timers, OneShotLongOverdueIsCalledOnceAndLeaves) {
    Counted counted(10, false);
    Timers timers;
    timers.schedule_(counted.timer, 0);
    // Ninety-nine periods overdue, a one-shot still runs once, is dropped and is deactivated.
    timers.process(1000);
    EXPECT_EQ(counted.calls, 1);
    EXPECT_TRUE(timers.schedule.empty());
    EXPECT_FALSE(counted.timer->isActive());
}

TEST(Timers, CancellingItselfDuringACatchUpStopsAtOnce) {
    Counted counted(10, true);
    // The cancel happens inside the second call, and no later owed period runs.
    counted.action = [&] {
        if (counted.calls == 2)
            counted.timer->cancel();
    };
    Timers timers;
    timers.schedule_(counted.timer, 0);
    timers.process(100); // ten periods owed
    EXPECT_EQ(counted.calls, 2);
    EXPECT_TRUE(timers.schedule.empty());
}

TEST(Timers, ACancelledTimerLeavesWithoutACallWhenReached) {
    Counted scheduled(10, true);
    Counted everyUpdate(0, true);
    Timers timers;
    timers.schedule_(scheduled.timer, 0);
    timers.schedule_(everyUpdate.timer, 0);
    scheduled.timer->cancel();
    everyUpdate.timer->cancel();
    // Cancelling leaves the scheduled entry in place until its due time is reached, while the
    // every-update one leaves at the first walk, both without a call.
    EXPECT_EQ(timers.schedule.size(), 1u);
    timers.process(5); // not due yet: still there
    EXPECT_EQ(timers.schedule.size(), 1u);
    EXPECT_TRUE(timers.everyUpdate.empty());
    timers.process(50);
    EXPECT_TRUE(timers.schedule.empty());
    EXPECT_EQ(scheduled.calls + everyUpdate.calls, 0);
}

TEST(Timers, ZeroRateTimersRunAtEveryUpdateAndOneShotsOnce) {
    Counted looping(0, true);
    Counted once(0, false);
    Timers timers;
    timers.schedule_(looping.timer, 0);
    timers.schedule_(once.timer, 0);
    // The looping zero-rate timer runs once per update, three times in all, and the one-shot
    // leaves after its single call.
    for (int now = 1; now <= 3; ++now)
        timers.process(now);
    EXPECT_EQ(looping.calls, 3);
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(timers.everyUpdate.size(), 1u);
}

TEST(Timers, EveryUpdateTimersAddedDuringTheWalkRunInTheSameWalk) {
    Timers timers;
    Counted added(0, false);
    Counted first(0, false);
    // The timer appended during the walk is reached in that same walk and, being a one-shot,
    // leaves along with first.
    first.action = [&] { timers.everyUpdate.push_back(added.timer); };
    timers.schedule_(first.timer, 0);
    timers.process(1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(added.calls, 1);
    EXPECT_TRUE(timers.everyUpdate.empty());
}

TEST(Timers, ScheduledTimersAddedByACallbackWaitForALaterUpdate) {
    Timers timers;
    Counted added(5, true);
    Counted first(10, false);
    // Added at 20 with rate 5, the new timer is due at 25; at 26 it fires once, and its next
    // period, 30, is not yet reached.
    first.action = [&] { timers.schedule_(added.timer, 20); };
    timers.schedule_(first.timer, 0);
    timers.process(20);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(added.calls, 0);
    timers.process(26);
    EXPECT_EQ(added.calls, 1);
}

TEST(Timers, TheSameTimerAddedTwiceFiresTwicePerPeriod) {
    Counted counted(10, true);
    Timers timers;
    timers.schedule_(counted.timer, 0);
    // Two entries for one timer fire independently, so both due at 10 and both due at 20 run.
    timers.schedule_(counted.timer, 0);
    timers.process(11);
    EXPECT_EQ(counted.calls, 2);
    timers.process(21);
    EXPECT_EQ(counted.calls, 4);
}

TEST(Timers, EqualDueTimesFireInInsertionOrder) {
    std::vector<int> order;
    Counted a(10, false);
    Counted b(10, false);
    a.action = [&] { order.push_back(1); };
    b.action = [&] { order.push_back(2); };
    Timers timers;
    timers.schedule_(a.timer, 0);
    timers.schedule_(b.timer, 0);
    timers.process(11);
    // Entries with the same due time run in the order they were added.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Timers, ClearingLoopMakesTheNextCallTheLast) {
    Counted counted(10, true);
    Timers timers;
    timers.schedule_(counted.timer, 0);
    timers.process(11);
    // Cleared after the first call at 10, whose next due time is 20; at 15 nothing is due.
    counted.timer->loop = false;
    timers.process(15);
    EXPECT_EQ(counted.calls, 1);
    timers.process(45); // three periods owed, one call
    EXPECT_EQ(counted.calls, 2);
    EXPECT_TRUE(timers.schedule.empty());
}

TEST(Timers, ANegativeRateTimerIsNeverCalledAndReachedOncePerUpdate) {
    int calls = 0;
    auto timer = std::make_shared<Timer>();
    timer->callback = py::cpp_function([&] { ++calls; });
    Timers timers;
    // A default Timer is placed at due time -1 by hand; the test expects it reached at every
    // update without a call, and kept at -1 until a cancel removes it.
    timers.schedule.emplace(-1, timer);
    timers.process(100);
    timers.process(200);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(timers.schedule.size(), 1u);
    EXPECT_EQ(timers.schedule.begin()->first, -1);
    timer->cancel();
    timers.process(300);
    EXPECT_TRUE(timers.schedule.empty());
}

TEST(Timers, ACallbackErrorLosesTheScheduledTimerButKeepsTheEveryUpdateOne) {
    Counted scheduled(10, true);
    scheduled.action = [] { throw std::runtime_error("boom"); };
    Timers timers;
    timers.schedule_(scheduled.timer, 0);
    // The throw from the callback surfaces as py::error_already_set; the scheduled entry is
    // already gone, though the timer still counts as active.
    EXPECT_THROW(timers.process(50), py::error_already_set);
    EXPECT_EQ(scheduled.calls, 1);
    EXPECT_TRUE(timers.schedule.empty());
    EXPECT_TRUE(scheduled.timer->isActive());

    Counted once(0, false);
    once.action = [] { throw std::runtime_error("boom"); };
    // An every-update one-shot that throws stays in the list, so each following update calls it
    // and throws again.
    timers.schedule_(once.timer, 0);
    EXPECT_THROW(timers.process(60), py::error_already_set);
    EXPECT_THROW(timers.process(70), py::error_already_set);
    EXPECT_EQ(once.calls, 2);
    EXPECT_EQ(timers.everyUpdate.size(), 1u);
}

TEST(Timers, TickRatesAreTruncatedSingleFloatMilliseconds) {
    py::function f = py::cpp_function([] {});
    const struct {
        float seconds;
        int ms;
    } accepted[] = {{0.0004f, 0}, {-0.0004f, 0}, {0.0f, 0}, {0.0105f, 10}, {1.5f, 1500}, {2000000.0f, 2000000000}};
    for (const auto& c : accepted)
        EXPECT_EQ(Timer(f, c.seconds, true, false).tickRate, c.ms) << c.seconds;
    // A rate below 0 after truncation, one past the int32 range (3e9 ms), NaN and infinity are all
    // refused with the same message.
    for (float seconds : {-0.001f, -1.0f, 3000000.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
        try {
            Timer(f, seconds, true, false);
            ADD_FAILURE() << seconds << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "The timer tick rate cannot be negative");
        }
    }
}

TEST(Timers, CatchUpIsBoundedAndKeepsThePhase) {
    // A 1 ms timer left behind by a step of 10^9 ms: one update calls it a
    // bounded number of times and schedules it where its period falls.
    Counted counted(1, true);
    Timers timers;
    timers.schedule_(counted.timer, 0);
    timers.process(1000000000);
    // Due times run 1, 2, 3 and on; the capped calls stop early, yet the next due time is the
    // first period after now, 1000000001, not the one after the last call.
    EXPECT_EQ(counted.calls, TimerManager::maxCatchUpCalls);
    ASSERT_EQ(timers.schedule.size(), 1u);
    EXPECT_EQ(timers.schedule.begin()->first, 1000000001);
    // Just within the bound every period is still called.
    const int bound = static_cast<int>(TimerManager::maxCatchUpCalls);
    Counted within(2, true);
    Timers small;
    small.schedule_(within.timer, 0);
    small.process(2 * bound + 1);
    EXPECT_EQ(within.calls, bound);
    // Due times 2, 4, up to 2 * bound all lie at or before 2 * bound + 1, giving exactly bound
    // calls, with 2 * bound + 2 next.
    EXPECT_EQ(small.schedule.begin()->first, 2 * bound + 2);
}

TEST(Timers, CatchUpWhoseNextDueTimePassesTheIntRangeEnds) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // (rate ms, due time, now, calls expected): the next due time would be
    // past the largest int; it stays there, so the timer is not due again.
    const int64_t cases[][4] = {
        {1000, kMax - 500, kMax - 100, 1},
        {1, kMin, kMax, TimerManager::maxCatchUpCalls},
        {kMax, kMin + 1, kMax, 3}, // due at kMin + 1, 0 and kMax - 1
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row[0]);
        Counted counted(1, true);
        // The rate is set directly to the integer value after the 1 ms construction.
        counted.timer->tickRate = static_cast<int>(row[0]);
        Timers timers;
        timers.schedule.emplace(static_cast<int>(row[1]), counted.timer);
        // In the first row, due kMax - 500 fires at kMax - 100, and its next period would pass
        // kMax by 500, so it is held at kMax.
        timers.process(static_cast<int>(row[2]));
        EXPECT_EQ(counted.calls, row[3]);
        ASSERT_EQ(timers.schedule.size(), 1u);
        EXPECT_EQ(timers.schedule.begin()->first, kMax);
        // The due time is pinned at kMax, and a timer needs a due time strictly before now to
        // start, so an update at kMax adds no call.
        timers.process(kMax);
        EXPECT_EQ(counted.calls, row[3]);
    }
}
