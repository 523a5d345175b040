#pragma once
// A Dear ImGui context without a window or renderer, for tests of the UI code
// that needs no pixels: an 800 x 600 display, a frame time and a built font
// atlas, so that frames can be begun.
#include <imgui.h>

namespace uitest {

inline ImGuiContext* createHeadlessContext() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return context;
}

} // namespace uitest
