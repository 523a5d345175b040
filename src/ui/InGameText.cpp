#include "ui/InGameText.h"

#include "ui/UIManager.h"

#include <imgui.h>

#include <stdexcept>

InGameText::InGameText(const std::shared_ptr<UIManager>& uiManager) : InGameText(uiManager, "InGameText") {}

InGameText::InGameText(const std::shared_ptr<UIManager>& uiManager, const char* what)
    : UIElement(requireGiven(uiManager, what)) {
    requireUIManager();
}

InGameText::~InGameText() = default;

std::string InGameText::windowName(size_t entry) const {
    return "##" + id + "." + std::to_string(entry);
}

void InGameText::buildFrame() {
    // Drawing needs the UI manager's open ImGui frame.
    requireUIManager();
    UIManager::requireOpenFrame("InGameText");
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    for (size_t i = 0; i < texts.size(); ++i) {
        const TextEntry& entry = texts[i];
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(entry.position.x), static_cast<float>(entry.position.y)),
                                ImGuiCond_Always, ImVec2(entry.pivot.x, entry.pivot.y));
        ImGui::SetNextWindowBgAlpha(0.0f);
        // The window fits this frame's text, not the one it held in the
        // frame before (which auto-resizing alone would follow): a text that
        // grows is never shown clipped.
        const char* begin = entry.text.c_str();
        const char* end = begin + entry.text.size();
        ImGui::SetNextWindowContentSize(ImGui::CalcTextSize(begin, end));
        if (ImGui::Begin(windowName(i).c_str(), nullptr, windowFlags))
            ImGui::TextUnformatted(begin, end);
        ImGui::End();
    }
    ImGui::PopStyleVar(1);
}
