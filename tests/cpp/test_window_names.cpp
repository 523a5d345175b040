// Window names that scripts give: the names of the UI library's own windows
// are refused, and a name whose window is one of the library's is found in
// a headless ImGui frame before the window is begun.
#include "ui/WindowNames.h"

#include "support/HeadlessUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Names in the library's internal forms throw invalid_argument, including "###" ID parts and a hex
// popup suffix. The name that carries "\0tail" is refused too.
TEST(WindowNames, TheLibrarysOwnNamesAreRefused) {
    const std::string refused[] = {"##Tooltip_00",
                                   "##Tooltip_5",
                                   "##Tooltip_123",
                                   "##Popup_0badf00d",
                                   "##Menu_00",
                                   "##Combo_03",
                                   "##MainMenuBar",
                                   "###NavWindowingList",
                                   "x###NavWindowingList",
                                   "Debug##Default",
                                   std::string("##Menu_01\0tail", 14)};
    for (const std::string& name : refused)
        EXPECT_THROW(ui::requireScriptWindowName(name, "A title"), std::invalid_argument) << name;
    // Small departures are accepted: no "##", no digits, a non-hex suffix, text before "##", or
    // extra characters after the name.
    const std::string taken[] = {"Tooltip_00",     "##Tooltip_",      "##Tooltip_0x",    "a##Tooltip_00",
                                 "Debug",          "##Popup_",        "Debug##Default2", "##MainMenuBar2",
                                 "x###Tooltip_00", "Speed (m/s) 100%"};
    for (const std::string& name : taken)
        EXPECT_NO_THROW(ui::requireScriptWindowName(name, "A title")) << name;
    // Both an empty name and one that starts with NUL are refused.
    for (const std::string& empty : {std::string(), std::string("\0x", 2)})
        EXPECT_THROW(ui::requireScriptWindowName(empty, "A title"), std::invalid_argument);
}

TEST(WindowNames, ANameWhoseWindowIsOneOfTheLibrarysIsFoundBeforeItIsBegun) {
    ImGuiContext* context = uitest::createHeadlessContext();
    ImGui::NewFrame();
    ImGui::Begin("plain");
    ImGui::BeginChild("inner", ImVec2(50, 50));
    // Records the internal names that ImGui gives a child window, a tooltip and a popup.
    const std::string child = ImGui::GetCurrentWindow()->Name;
    ImGui::EndChild();
    ImGui::End();
    ImGui::BeginTooltip();
    const std::string tooltip = ImGui::GetCurrentWindow()->Name;
    ImGui::EndTooltip();
    ImGui::OpenPopup("menu");
    ASSERT_TRUE(ImGui::BeginPopup("menu"));
    const std::string popup = ImGui::GetCurrentWindow()->Name;
    ImGui::EndPopup();

    // A window begun by name, or one never begun, is free. Only library-owned names throw
    // runtime_error.
    EXPECT_NO_THROW(ui::requireFreeWindowName("plain", "A title"));
    EXPECT_NO_THROW(ui::requireFreeWindowName("not begun yet", "A title"));
    // "Debug##Default" is refused even though it was never begun in this frame.
    for (const std::string& own : {child, tooltip, popup, std::string("Debug##Default")})
        EXPECT_THROW(ui::requireFreeWindowName(own.c_str(), "A title"), std::runtime_error) << own;
    ImGui::EndFrame();
    ImGui::DestroyContext(context);
    // Without a context there is no window to share.
    EXPECT_NO_THROW(ui::requireFreeWindowName(child.c_str(), "A title"));
}
