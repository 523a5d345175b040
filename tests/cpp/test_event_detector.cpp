// The click, long-click and drag detector as a state machine, driven by
// synthetic events, a fake clock, a fake mouse and a fake event queue.
#include "base/EngineGlobals.h"
#include "core/EventManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Replaces SDL for the detector with a settable clock, mouse position, button mask and DPI zoom,
// plus an event queue. It keeps every pushed event in `pushed` even after the queue has handed it
// out.
class FakeInput : public EventInput {
public:
    // A fixed start time, so the press time set at construction can be checked as exactly 100000.
    Uint32 now = 100000;
    // The mask getMouseState returns. Drag and long-click detection look at the left button here,
    // not at the event.
    Uint32 buttons = 0;
    int mouseX = 0;
    int mouseY = 0;
    float zoom = 1.0f;
    std::deque<SDL_Event> queue;
    std::vector<SDL_Event> pushed;

    Uint32 getTicks() override { return now; }
    Uint32 getMouseState(int* x, int* y) override {
        if (x)
            *x = mouseX;
        if (y)
            *y = mouseY;
        return buttons;
    }
    // Like SDL, a poll cycle covers the events queued when it began: events
    // pushed during the cycle are left for takeQueuedEvent or the next cycle.
    int pollEvent(SDL_Event* event) override {
        // cycleLeft is -1 between cycles, and the first poll takes a snapshot of the queue size.
        // With two events queued and a third pushed while the first is processed, the poll returns
        // two events, then 0, and the third stays queued.
        if (cycleLeft < 0)
            cycleLeft = static_cast<int>(queue.size());
        // The empty check covers events that takeQueuedEvent removed during the cycle. Returning 0
        // also ends the cycle, so the next poll takes a fresh snapshot.
        if (cycleLeft == 0 || queue.empty()) {
            cycleLeft = -1;
            return 0;
        }
        --cycleLeft;
        return takeQueuedEvent(event);
    }
    // Ignores the poll cycle, so the manager can still pull events that were pushed after the
    // snapshot.
    int takeQueuedEvent(SDL_Event* event) override {
        if (queue.empty())
            return 0;
        *event = queue.front();
        queue.pop_front();
        return 1;
    }
    int queuedEventCount() override { return static_cast<int>(queue.size()); }
    int cycleLeft = -1;
    // Records the event and also queues it, so a pushed event is both checkable and later
    // delivered. It returns 1 as a successful SDL push does.
    int pushEvent(SDL_Event* event) override {
        pushed.push_back(*event);
        queue.push_back(*event);
        return 1;
    }
    // Scales the click distance: at zoom 1.5 the 20-pixel limit becomes 30.
    float getDPIZoom() override { return zoom; }

    std::vector<Uint32> pushedTypes() const {
        std::vector<Uint32> types;
        for (const SDL_Event& e : pushed)
            types.push_back(e.type);
        return types;
    }
};

// Records every event it processes; `handles` plays a listener that handles
// some of them.
class RecordingManager : public EventManager {
public:
    explicit RecordingManager(std::shared_ptr<FakeInput> fake) : EventManager(nullptr, std::move(fake)) {}

    std::vector<SDL_Event> processed;
    std::function<bool(const SDL_Event&)> handles;
    std::function<void(const SDL_Event&)> onEvent;

    // Records each event before anything else runs. onEvent may push or throw. If `handles` claims
    // the event, the detector is told it was handled and the base processing is skipped.
    bool processEvent(const std::shared_ptr<Window>& window, SDL_Event& event) override {
        processed.push_back(event);
        if (onEvent)
            onEvent(event);
        if (handles && handles(event)) {
            detectClicksAndDrags(event, true);
            return true;
        }
        // An event that onEvent threw on never reaches this call, so the detector does not see it.
        return EventManager::processEvent(std::move(window), event);
    }

    std::vector<Uint32> processedTypes() const {
        std::vector<Uint32> types;
        for (const SDL_Event& e : processed)
            types.push_back(e.type);
        return types;
    }
};

// Zeroed first, so byte-wise comparisons of whole events are deterministic. The fixed timestamp
// and window id make it visible when they are carried into derived events.
SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.timestamp = 1234;
    e.button.windowID = 7;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    return buttonEvent(SDL_MOUSEBUTTONDOWN, button, x, y);
}

SDL_Event release(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    return buttonEvent(SDL_MOUSEBUTTONUP, button, x, y);
}

// The left-button mask and the default xrel and yrel of 3 and 4 must show up unchanged in
// drag-motion copies.
SDL_Event motion(int x, int y, int xrel = 3, int yrel = 4) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = 99;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

// Every byte but the type is the same.
void expectCopyWithType(const SDL_Event& copy, const SDL_Event& original, Uint32 type) {
    EXPECT_EQ(copy.type, type);
    // Skips the Uint32 type that starts every SDL_Event and compares all the bytes after it.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char*>(&copy) + 4,
                             reinterpret_cast<const char*>(&original) + 4, sizeof(SDL_Event) - 4));
}

class Detector : public ::testing::Test {
protected:
    std::shared_ptr<FakeInput> input;
    std::unique_ptr<RecordingManager> manager;

    void SetUp() override { reset(); }
    // A new manager on a new fake input.
    void reset() {
        // The old manager is released before the new input exists. Each reset therefore gives a
        // detector whose construction-time press time is the new clock's 100000.
        manager.reset();
        input = std::make_shared<FakeInput>();
        manager = std::make_unique<RecordingManager>(input);
    }

    // Drives the detector directly, bypassing the queue and processEvent. `handled` stands for
    // whether a listener already took the event.
    void feed(SDL_Event event, bool handled = false) { manager->detectClicksAndDrags(event, handled); }

    // Pressed at (100, 100) with the left button held.
    void pressAt100() {
        input->buttons = SDL_BUTTON_LMASK;
        feed(press(100, 100));
    }
    // A motion 50 pixels away is past the 20-pixel click distance and starts the drag. The
    // drag-begin push is cleared so tests count only their own pushes.
    void startDrag() {
        pressAt100();
        feed(motion(150, 100));
        ASSERT_TRUE(manager->isDragging());
        input->pushed.clear();
    }
    // 501 ms is strictly past the 500 ms timeout. The frame pushes the long-click begin, and
    // queue, pushed and processed are cleared so it is not delivered into a later test step.
    void startLongClick() {
        pressAt100();
        input->now += 501;
        manager->updateVisuals(16, nullptr); // frame test
        ASSERT_TRUE(manager->isLongClicking());
        input->pushed.clear();
        input->queue.clear();
        manager->processed.clear();
    }
};

using Types = std::vector<Uint32>;

} // namespace

TEST_F(Detector, StartsIdleWithThePressTimeOfConstruction) {
    EXPECT_FALSE(manager->hasPressRecorded());
    // With no press recorded the position holds the INT_MIN + 1 sentinel. The time is the clock
    // reading at construction.
    EXPECT_EQ(manager->getPressPosition(), glm::ivec2(INT_MIN + 1, INT_MIN + 1));
    EXPECT_EQ(manager->getPressTime(), 100000u);
    EXPECT_FALSE(manager->isDragging());
    EXPECT_FALSE(manager->isLongClicking());
    EXPECT_FLOAT_EQ(manager->maxDistanceForClick, 20.0f);
    EXPECT_EQ(manager->longClickTimeout, 500);
}

TEST_F(Detector, UnhandledPressOfAnyButtonRecordsPositionAndTime) {
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
        input->now += 10;
        // The clock moves before each press, so each recorded time is distinct. A press pushes no
        // event.
        feed(press(button, button * 10));
        EXPECT_TRUE(manager->hasPressRecorded());
        EXPECT_EQ(manager->getPressPosition(), glm::ivec2(button, button * 10));
        EXPECT_EQ(manager->getPressTime(), input->now);
    }
    EXPECT_TRUE(input->pushed.empty());
}

TEST_F(Detector, HandledPressRecordsNothing) {
    input->now += 10;
    feed(press(5, 6), true);
    EXPECT_FALSE(manager->hasPressRecorded());
    // A handled press keeps the construction-time press time.
    EXPECT_EQ(manager->getPressTime(), 100000u);
}

TEST_F(Detector, PressWhileDraggingOrLongClickingReplacesThePressOnly) {
    startDrag();
    input->now += 5;
    // A press of another button during a drag only moves the recorded press. The drag keeps going,
    // and nothing is pushed.
    feed(press(7, 8, SDL_BUTTON_RIGHT));
    EXPECT_TRUE(manager->isDragging());
    EXPECT_EQ(manager->getPressPosition(), glm::ivec2(7, 8));
    EXPECT_EQ(manager->getPressTime(), input->now);

    feed(release(7, 8));
    startLongClick();
    input->now += 5;
    feed(press(9, 10));
    EXPECT_TRUE(manager->isLongClicking());
    EXPECT_EQ(manager->getPressPosition(), glm::ivec2(9, 10));
    EXPECT_EQ(manager->getPressTime(), input->now);
    EXPECT_TRUE(input->pushed.empty());
}

TEST_F(Detector, MotionOutsideTheClickDistanceBeginsADragWithTheWholeDisplacement) {
    pressAt100();
    // Five pixels is inside the click distance. The second motion is 30 and -12 from the press,
    // about 32.3 pixels, so the drag begins.
    feed(motion(105, 100, 5, 0));
    EXPECT_FALSE(manager->isDragging());
    const SDL_Event trigger = motion(130, 88, 25, -12);
    feed(trigger);
    ASSERT_EQ(input->pushed.size(), 1u);
    const SDL_Event& begin = input->pushed[0];
    EXPECT_EQ(begin.type, EVENT_DRAG_BEGIN);
    // xrel and yrel report the displacement since the press (30, -12), not the triggering event's
    // own (25, -12). Position, timestamp and state come from the trigger.
    EXPECT_EQ(begin.motion.xrel, 30);
    EXPECT_EQ(begin.motion.yrel, -12);
    EXPECT_EQ(begin.motion.x, 130);
    EXPECT_EQ(begin.motion.y, 88);
    EXPECT_EQ(begin.motion.timestamp, trigger.motion.timestamp);
    EXPECT_EQ(begin.motion.state, trigger.motion.state);
    EXPECT_TRUE(manager->isDragging());
}

TEST_F(Detector, ClickDistanceIsStrictAndScaledByTheDPIZoom) {
    // (zoom, distance of the motion, drag begins)
    const struct {
        float zoom;
        int dx;
        bool drags;
    } cases[] = {{1.0f, 19, false}, {1.0f, 20, true}, {1.5f, 29, false}, {1.5f, 30, true}, {2.0f, 39, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " dx " << c.dx);
        input->zoom = c.zoom;
        pressAt100();
        feed(motion(100 + c.dx, 100));
        EXPECT_EQ(manager->isDragging(), c.drags);
        // The same distance in the other direction, with the opposite sign, gives the same answer,
        // so only the length counts.
        EXPECT_EQ(manager->isWithinClickDistance(100, 100 - c.dx), !c.drags);
        // The release returns the detector to idle between cases. Clearing `pushed` drops the
        // click or drag end it produced.
        feed(release(100, 100));
        input->pushed.clear();
    }
    // Diagonal: 12, 16 is exactly 20 away.
    input->zoom = 1.0f;
    pressAt100();
    // 12² + 16² = 400 = 20², which is not within. 12² + 15² = 369 is within.
    EXPECT_FALSE(manager->isWithinClickDistance(112, 116));
    EXPECT_TRUE(manager->isWithinClickDistance(112, 115));
    manager->maxDistanceForClick = 0.0f;
    // With a zero limit not even the press point itself counts as within.
    EXPECT_FALSE(manager->isWithinClickDistance(100, 100));
}

TEST_F(Detector, MotionIsIgnoredWhenHandledOrWithoutTheLeftButtonOrWithoutAPress) {
    pressAt100();
    feed(motion(200, 200), true);
    input->buttons = SDL_BUTTON_RMASK;
    // Only the right button is held, so even a far motion starts no drag.
    feed(motion(200, 200));
    EXPECT_FALSE(manager->isDragging());
    // A right-button drag: pressed and moved with the right button only.
    feed(release(100, 100));
    input->pushed.clear(); // the click of that release
    feed(press(100, 100, SDL_BUTTON_RIGHT));
    feed(motion(300, 300));
    EXPECT_FALSE(manager->isDragging());
    feed(release(300, 300, SDL_BUTTON_RIGHT));
    // Idle (no press recorded) with the left button held: nothing.
    feed(release(1, 1));
    input->buttons = SDL_BUTTON_LMASK;
    feed(motion(500, 500));
    EXPECT_FALSE(manager->isDragging());
    EXPECT_TRUE(input->pushed.empty());
}

TEST_F(Detector, MotionDuringADragPushesDragMotionWhereverThePointerIs) {
    startDrag();
    // Once dragging, every motion becomes a drag motion, even one back within click distance of
    // the press.
    const SDL_Event far = motion(160, 100, 10, 0);
    const SDL_Event near = motion(101, 100, -59, 0);
    feed(far);
    feed(near);
    ASSERT_EQ(input->pushed.size(), 2u);
    expectCopyWithType(input->pushed[0], far, EVENT_DRAG_MOTION);
    expectCopyWithType(input->pushed[1], near, EVENT_DRAG_MOTION);
    EXPECT_TRUE(manager->isDragging());
}

TEST_F(Detector, MotionDuringALongClickPushesLongClickMotion) {
    startLongClick();
    const SDL_Event far = motion(300, 100);
    const SDL_Event near = motion(100, 101);
    feed(far);
    feed(near);
    ASSERT_EQ(input->pushed.size(), 2u);
    // Each pushed event is a byte copy of its motion with only the type changed. A far motion
    // during a long click starts no drag.
    expectCopyWithType(input->pushed[0], far, EVENT_LONG_CLICK_MOTION);
    expectCopyWithType(input->pushed[1], near, EVENT_LONG_CLICK_MOTION);
    EXPECT_FALSE(manager->isDragging());
}

TEST_F(Detector, LongClickBeginsOnlyStrictlyAfterTheTimeout) {
    pressAt100();
    input->mouseX = 104;
    input->mouseY = 97;
    input->now += 500;
    manager->updateVisuals(16, nullptr);
    // Exactly 500 ms after the press is not yet a long click.
    EXPECT_FALSE(manager->isLongClicking());
    input->now += 1;
    manager->updateVisuals(16, nullptr);
    EXPECT_TRUE(manager->isLongClicking());
    ASSERT_EQ(input->pushed.size(), 1u);
    SDL_Event expected;
    std::memset(&expected, 0, sizeof(expected));
    expected.type = EVENT_LONG_CLICK_BEGIN;
    expected.button.x = 104;
    expected.button.y = 97;
    // The begin event is all zero except its type and x and y. Those come from getMouseState (104,
    // 97), not from the press at (100, 100).
    EXPECT_EQ(0, std::memcmp(&input->pushed[0], &expected, sizeof(SDL_Event)));
    // Pushed after the poll: processed at the next frame, and only once.
    EXPECT_TRUE(manager->processed.empty());
    input->now += 1000;
    manager->updateVisuals(16, nullptr);
    EXPECT_EQ(manager->processedTypes(), Types{EVENT_LONG_CLICK_BEGIN});
    EXPECT_EQ(input->pushed.size(), 1u);
}

TEST_F(Detector, LongClickNeedsTheLeftButtonAndNoDrag) {
    input->now += 600;
    // No button is held, so time alone starts no long click. A running drag also blocks it.
    manager->updateVisuals(16, nullptr); // button up
    EXPECT_FALSE(manager->isLongClicking());
    startDrag();
    input->now += 600;
    manager->updateVisuals(16, nullptr);
    EXPECT_FALSE(manager->isLongClicking());
    EXPECT_TRUE(input->pushed.empty());
}

TEST_F(Detector, LongClickFromIdleUsesTheLastUnhandledPressTime) {
    // The left press is handled, so no press is recorded, but the last
    // unhandled press (construction time here) is long past.
    input->now += 501;
    input->buttons = SDL_BUTTON_LMASK;
    feed(press(10, 10), true);
    manager->updateVisuals(16, nullptr);
    EXPECT_TRUE(manager->isLongClicking());
    EXPECT_EQ(input->pushedTypes(), Types{EVENT_LONG_CLICK_BEGIN});
}

TEST_F(Detector, ReleaseRules) {
    // (how to get there, release position, ms after the press, pushed types)
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int x;
        int y;
        Uint32 delay;
        Types pushed;
    };
    // Click needs both a distance under 20 × zoom and a delay under 500 ms, so 19 px and 499 ms
    // click while 20 px and 500 ms do not. A drag released back near its press also clicks before
    // the drag end. A new press during a long click makes its release a click too.
    const std::vector<Case> cases = {
        {"quick release at the press", [&] { pressAt100(); }, 100, 100, 100, {EVENT_CLICK}},
        {"release 19 px away", [&] { pressAt100(); }, 119, 100, 100, {EVENT_CLICK}},
        {"release 20 px away", [&] { pressAt100(); }, 120, 100, 100, {}},
        {"release exactly at the timeout", [&] { pressAt100(); }, 100, 100, 500, {}},
        {"release just before the timeout", [&] { pressAt100(); }, 100, 100, 499, {EVENT_CLICK}},
        {"release from idle", [&] {}, 100, 100, 1, {}},
        {"drag ended far", [&] { startDrag(); }, 150, 100, 100, {EVENT_DRAG_END}},
        {"drag back near, quick", [&] { startDrag(); }, 101, 100, 100, {EVENT_CLICK, EVENT_DRAG_END}},
        {"drag back near, slow", [&] { startDrag(); }, 101, 100, 700, {EVENT_DRAG_END}},
        {"long click", [&] { startLongClick(); }, 100, 100, 0, {EVENT_LONG_CLICK_END}},
        {"long click, then a new quick press",
         [&] {
             startLongClick();
             feed(press(100, 100));
         },
         100,
         100,
         10,
         {EVENT_CLICK, EVENT_LONG_CLICK_END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh detector and clock. Otherwise a case's leftover drag or
        // long click would change the next one.
        reset();
        c.setUp();
        // Drops what the setup pushed, such as drag or long-click begins, so only the release's
        // pushes are compared.
        input->pushed.clear();
        input->now += c.delay;
        const SDL_Event trigger = release(c.x, c.y);
        feed(trigger);
        EXPECT_EQ(input->pushedTypes(), c.pushed);
        // Every event a release pushes is the release's bytes with only the type changed.
        for (const SDL_Event& e : input->pushed)
            expectCopyWithType(e, trigger, e.type);
        EXPECT_FALSE(manager->hasPressRecorded());
        EXPECT_FALSE(manager->isDragging());
        EXPECT_FALSE(manager->isLongClicking());
    }
}

TEST_F(Detector, HandledLeftReleaseResetsWithoutPushing) {
    // The cases are not reset between iterations. Each one starts from the idle state the previous
    // handled release left.
    for (int state = 0; state < 3; ++state) {
        SCOPED_TRACE(state);
        if (state == 0)
            pressAt100();
        if (state == 1)
            startDrag();
        if (state == 2)
            startLongClick();
        const Uint32 pressTime = manager->getPressTime();
        input->now += 10;
        feed(release(100, 100), true);
        EXPECT_TRUE(input->pushed.empty());
        EXPECT_FALSE(manager->hasPressRecorded());
        EXPECT_FALSE(manager->isDragging());
        EXPECT_FALSE(manager->isLongClicking());
        // The press time is left as it was; only the state is cleared.
        EXPECT_EQ(manager->getPressTime(), pressTime);
    }
}

TEST_F(Detector, OtherButtonsAndOtherEventsChangeNothing) {
    startDrag();
    // A right-button release does not end a left-button drag.
    feed(release(150, 100, SDL_BUTTON_RIGHT));
    SDL_Event other;
    std::memset(&other, 0, sizeof(other));
    // The detector's own event types, fed back in, do not change its state either.
    for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_KEYDOWN), EVENT_CLICK, EVENT_DRAG_BEGIN, EVENT_DRAG_END,
                        EVENT_LONG_CLICK_BEGIN}) {
        other.type = type;
        feed(other);
    }
    EXPECT_TRUE(manager->isDragging());
    EXPECT_TRUE(manager->hasPressRecorded());
    EXPECT_TRUE(input->pushed.empty());
}

TEST_F(Detector, AFrameDeliversTheClickRightAfterTheRelease) {
    input->queue.push_back(press(50, 60));
    input->queue.push_back(release(52, 61));
    manager->updateVisuals(16, nullptr);
    // The click is pushed while the poll cycle runs and is taken straight from the queue after it,
    // so it comes right behind its release in the same frame.
    EXPECT_EQ(manager->processedTypes(), (Types{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, EVENT_CLICK}));
    // The click carries the release's bytes under its own type.
    expectCopyWithType(manager->processed[2], manager->processed[1], EVENT_CLICK);
    EXPECT_TRUE(input->queue.empty());
}

TEST_F(Detector, AFrameDeliversADragInOrder) {
    input->buttons = SDL_BUTTON_LMASK;
    input->queue.push_back(press(50, 50));
    input->queue.push_back(motion(60, 50));
    input->queue.push_back(motion(80, 55));
    input->queue.push_back(motion(90, 55));
    manager->updateVisuals(16, nullptr);
    // At (60, 50) the pointer is 10 px from the press, so no drag yet. At (80, 55) it is 30 and 5
    // away, about 30.4 px, so the drag begins with xrel 30 and yrel 5. The third motion becomes a
    // drag motion with its own xrel of 3. The pushed events follow the three polled ones.
    EXPECT_EQ(manager->processedTypes(), (Types{SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION, SDL_MOUSEMOTION,
                                                SDL_MOUSEMOTION, EVENT_DRAG_BEGIN, EVENT_DRAG_MOTION}));
    EXPECT_EQ(manager->processed[4].motion.xrel, 30);
    EXPECT_EQ(manager->processed[4].motion.yrel, 5);
    EXPECT_EQ(manager->processed[5].motion.xrel, 3);
}

TEST_F(Detector, AScriptThatPushesForEveryEventCannotHoldTheFrame) {
    // Every processed event makes someone push another one.
    manager->onEvent = [&](const SDL_Event&) {
        SDL_Event e = motion(0, 0);
        e.type = SDL_USEREVENT + 50;
        // Pushed directly into the queue, so these never appear in `pushed`.
        input->queue.push_back(e);
    };
    input->queue.push_back(press(50, 60));
    input->queue.push_back(release(50, 60));
    manager->updateVisuals(16, nullptr);
    // The press, the release, then the click and what was queued before it.
    ASSERT_GE(manager->processed.size(), 4u);
    // A fixed bound: if the frame kept taking newly queued events without end, the count would
    // pass it.
    EXPECT_LT(manager->processed.size(), 20u);
    EXPECT_EQ(manager->processedTypes()[1], Uint32(SDL_MOUSEBUTTONUP));
    bool clicked = false;
    for (Uint32 t : manager->processedTypes())
        clicked = clicked || t == EVENT_CLICK;
    EXPECT_TRUE(clicked);
}

TEST_F(Detector, EventsAListenerPushesComeOutInTheSameFrame) {
    // A listener answers a key with a user event, and a click with another
    // one: both chains end within the frame, in queue order.
    const Uint32 answer = SDL_USEREVENT + 60;
    const Uint32 clickAnswer = SDL_USEREVENT + 61;
    manager->onEvent = [&](const SDL_Event& e) {
        SDL_Event pushed = motion(0, 0);
        if (e.type == SDL_KEYDOWN)
            pushed.type = answer;
        else if (e.type == EVENT_CLICK)
            pushed.type = clickAnswer;
        else
            return;
        // pushEvent both records and queues the answer, as a listener going through SDL would.
        input->pushEvent(&pushed);
    };
    SDL_Event key = motion(0, 0);
    key.type = SDL_KEYDOWN;
    input->queue.push_back(key);
    manager->updateVisuals(16, nullptr);
    EXPECT_EQ(manager->processedTypes(), (Types{SDL_KEYDOWN, answer}));

    manager->processed.clear();
    input->queue.push_back(press(50, 60));
    input->queue.push_back(release(50, 60));
    input->queue.push_back(key);
    manager->updateVisuals(16, nullptr);
    EXPECT_EQ(manager->processedTypes(),
              (Types{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_KEYDOWN, EVENT_CLICK, answer, clickAnswer}));
    EXPECT_TRUE(input->queue.empty());
}

TEST_F(Detector, AHandledEventDetectsNothing) {
    // Only the release is handled. The detector is told so, and it resets without pushing a click.
    manager->handles = [](const SDL_Event& e) { return e.type == SDL_MOUSEBUTTONUP; };
    input->queue.push_back(press(50, 60));
    input->queue.push_back(release(50, 60));
    manager->updateVisuals(16, nullptr);
    EXPECT_EQ(manager->processedTypes(), (Types{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
    EXPECT_FALSE(manager->hasPressRecorded());
}

TEST_F(Detector, AnErrorLeavesTheRemainingEventsQueuedAndTheDetectorUntouched) {
    manager->onEvent = [](const SDL_Event& e) {
        if (e.type == SDL_MOUSEBUTTONDOWN)
            throw std::runtime_error("listener failed");
    };
    input->queue.push_back(motion(1, 1));
    input->queue.push_back(press(50, 60));
    input->queue.push_back(release(50, 60));
    // The throw on the press stops the frame. The motion and the press are already taken and the
    // release stays queued. The press never reached the base processing, so nothing is recorded.
    EXPECT_THROW(manager->updateVisuals(16, nullptr), std::runtime_error);
    EXPECT_EQ(input->queue.size(), 1u);
    EXPECT_EQ(input->queue.front().type, SDL_MOUSEBUTTONUP);
    EXPECT_FALSE(manager->hasPressRecorded());
}

TEST(EventManagerSDL, ADetectedEventPushedThroughSDLsQueueKeepsEveryByte) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct Recorder : EventManager {
        Recorder() : EventManager(nullptr) {}
        std::vector<SDL_Event> events;
        bool processEvent(const std::shared_ptr<Window>& window, SDL_Event& event) override {
            events.push_back(event);
            return EventManager::processEvent(std::move(window), event);
        }
    } manager;
    SDL_Event down = press(10, 10);
    SDL_Event up = release(10, 10);
    // A marker byte written straight into the event's storage, to check that whole events are
    // copied, not only their named fields.
    reinterpret_cast<unsigned char*>(&up)[55] = 0xAB;
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    // The click is pushed after the poll and arrives at the next frame.
    manager.updateVisuals(16, nullptr);
    manager.updateVisuals(16, nullptr);
    const SDL_Event* received = nullptr;
    const SDL_Event* release = nullptr;
    for (const SDL_Event& e : manager.events) {
        if (e.type == EVENT_CLICK)
            received = &e;
        if (e.type == SDL_MOUSEBUTTONUP)
            release = &e;
    }
    ASSERT_NE(received, nullptr);
    ASSERT_NE(release, nullptr);
    // SDL stamps the time of the push; every other byte is the release's.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(release)[55], 0xAB);
    // Skips the type and the timestamp, the first eight bytes, since SDL stamps its own time on
    // the pushed click.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char*>(received) + 8,
                             reinterpret_cast<const char*>(release) + 8, sizeof(SDL_Event) - 8));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(EventManagerSDL, TheDefaultInputPollsAndPushesThroughSDL) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct Recorder : EventManager {
        Recorder() : EventManager(nullptr) {}
        std::vector<Uint32> types;
        bool processEvent(const std::shared_ptr<Window>& window, SDL_Event& event) override {
            types.push_back(event.type);
            return EventManager::processEvent(std::move(window), event);
        }
    } manager;
    SDL_Event down = press(10, 10);
    SDL_Event up = release(11, 10);
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    manager.updateVisuals(16, nullptr);
    std::vector<Uint32> mouseTypes;
    // Other events the SDL queue holds are filtered out. One frame must still deliver the press,
    // the release and the click in that order.
    for (Uint32 t : manager.types)
        if (t == SDL_MOUSEBUTTONDOWN || t == SDL_MOUSEBUTTONUP || t == EVENT_CLICK)
            mouseTypes.push_back(t);
    EXPECT_EQ(mouseTypes, (Types{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, EVENT_CLICK}));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
