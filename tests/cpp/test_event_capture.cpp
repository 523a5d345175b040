// The UI capture step of the event manager: Dear ImGui's SDL2 back end is
// given each event while a UI context exists, and the UI's capture flags
// decide which events the listeners and the detector still see.
#include "base/EngineGlobals.h"
#include "core/EventManager.h"
#include "support/HeadlessUI.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

SDL_Event eventOfType(Uint32 type) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    return e;
}

SDL_Event keyDown(SDL_Keycode key, int scancode) {
    SDL_Event e = eventOfType(SDL_KEYDOWN);
    e.key.keysym.sym = key;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    return e;
}

// A UI context for the duration of a test, with a frame begun so that popups
// can be opened.
class UIContext : public ::testing::Test {
protected:
    void SetUp() override { uitest::createHeadlessContext(); }
    void TearDown() override { ImGui::DestroyContext(); }
};

const Uint32 mouseTypes[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL};

} // namespace

TEST_F(UIContext, CaptureFollowsTheUIsWishesByEventType) {
    const Uint32 mouseLike[] = {SDL_MOUSEMOTION,         SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                                SDL_MOUSEWHEEL,          EVENT_CLICK,         EVENT_LONG_CLICK_BEGIN,
                                EVENT_LONG_CLICK_MOTION, EVENT_DRAG_BEGIN,    EVENT_DRAG_MOTION};
    const Uint32 never[] = {SDL_QUIT,       SDL_TEXTINPUT,       SDL_WINDOWEVENT, EVENT_LONG_CLICK_END,
                            EVENT_DRAG_END, SDL_USEREVENT + 1000};
    ImGuiIO& io = ImGui::GetIO();
    for (bool mouse : {false, true}) {
        for (bool keyboard : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mouse " << mouse << " keyboard " << keyboard);
            io.WantCaptureMouse = mouse;
            io.WantCaptureKeyboard = keyboard;
            for (Uint32 type : mouseLike)
                EXPECT_EQ(EventManager::imguiCapturesEvent(eventOfType(type)), mouse) << type;
            for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
                EXPECT_EQ(EventManager::imguiCapturesEvent(eventOfType(type)), keyboard) << type;
            for (Uint32 type : never)
                EXPECT_FALSE(EventManager::imguiCapturesEvent(eventOfType(type))) << type;
        }
    }
}

TEST_F(UIContext, ACapturedEventIsHandledAndResetsTheDetector) {
    struct Counting : EventManager {
        Counting() : EventManager(nullptr) {}
    } manager;
    ImGuiIO& io = ImGui::GetIO();
    io.WantCaptureMouse = false;
    SDL_Event press = eventOfType(SDL_MOUSEBUTTONDOWN);
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 10;
    press.button.y = 10;
    EXPECT_FALSE(manager.processEvent(nullptr, press));
    EXPECT_TRUE(manager.hasPressRecorded());
    // The UI now wants the mouse: the release over it is captured, no click.
    io.WantCaptureMouse = true;
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    EXPECT_TRUE(manager.processEvent(nullptr, release));
    EXPECT_FALSE(manager.hasPressRecorded());
}

TEST_F(UIContext, EscapeClearsTheActiveFlagOfTheTopMostModal) {
    ImGui::NewFrame();
    ImGui::OpenPopup("modal");
    ASSERT_TRUE(ImGui::BeginPopupModal("modal"));
    ImGui::EndPopup();
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(modal->Active);
    // Another key leaves it alone; Escape clears it; key up does nothing.
    EventManager::imguiCapturesEvent(keyDown(SDLK_a, SDL_SCANCODE_A));
    EXPECT_TRUE(modal->Active);
    SDL_Event up = keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    up.type = SDL_KEYUP;
    EventManager::imguiCapturesEvent(up);
    EXPECT_TRUE(modal->Active);
    EventManager::imguiCapturesEvent(keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(modal->Active);
    ImGui::EndFrame();
}

TEST_F(UIContext, EscapeWithoutAModalChangesNothing) {
    EXPECT_EQ(ImGui::GetTopMostPopupModal(), nullptr);
    ImGui::GetIO().WantCaptureKeyboard = false;
    EXPECT_FALSE(EventManager::imguiCapturesEvent(keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)));
}

TEST_F(UIContext, WithoutTheSDLBackEndEventsAreOnlyAnswered) {
    // No platform back end: nothing may touch its missing data.
    ImGuiIO& io = ImGui::GetIO();
    io.WantCaptureMouse = true;
    for (Uint32 type : mouseTypes)
        EXPECT_TRUE(EventManager::imguiCapturesEvent(eventOfType(type)));
    EXPECT_EQ(io.MouseWheel, 0.0f);
}

TEST_F(UIContext, TheSDLBackEndReceivesTheEvents) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("capture", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(window, nullptr));
    ImGuiIO& io = ImGui::GetIO();

    SDL_Event wheel = eventOfType(SDL_MOUSEWHEEL);
    wheel.wheel.y = 3;
    wheel.wheel.x = -1;
    EventManager::imguiCapturesEvent(wheel);
    EXPECT_EQ(io.MouseWheel, 1.0f);
    EXPECT_EQ(io.MouseWheelH, -1.0f);

    EventManager::imguiCapturesEvent(keyDown(SDLK_a, SDL_SCANCODE_A));
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    // A key code outside the UI's key table is not handed over.
    EventManager::imguiCapturesEvent(keyDown(SDLK_a, 100000));
    EventManager::imguiCapturesEvent(keyDown(SDLK_a, -5));

    // Text that fills its 32 bytes without an end is cut at 31 characters.
    SDL_Event text = eventOfType(SDL_TEXTINPUT);
    std::memset(text.text.text, 'x', sizeof(text.text.text));
    std::memset(reinterpret_cast<char*>(&text) + 44, 'y', 12);
    EventManager::imguiCapturesEvent(text);
    EXPECT_EQ(io.InputQueueCharacters.Size, 31);

    ImGui_ImplSDL2_Shutdown();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(EventCapture, WithoutAUIContextTheCaptureIsNeverAsked) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    struct Plain : EventManager {
        Plain() : EventManager(nullptr) {}
    } manager;
    for (Uint32 type : mouseTypes) {
        SDL_Event e = eventOfType(type);
        e.button.button = SDL_BUTTON_LEFT;
        EXPECT_FALSE(manager.processEvent(nullptr, e));
    }
}
