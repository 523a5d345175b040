#include "ui/WindowNames.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace ui {

namespace {

bool allDigits(const std::string& text, bool hex) {
    if (text.empty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!(hex ? std::isxdigit(u) : std::isdigit(u)))
            return false;
    }
    return true;
}

bool hasPrefix(const std::string& text, const char* prefix, std::string& rest) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0)
        return false;
    rest = text.substr(n);
    return true;
}

// The part of a name that its identifier is made of: ImGui's hash starts
// again at every "###", so the identifier is that of the text from the last
// "###" on (the whole name without one).
std::string identifierPart(const std::string& name) {
    const size_t at = name.rfind("###");
    return at == std::string::npos ? name : name.substr(at);
}

// Whether `part` is the name of one of the library's own windows.
bool isReservedForm(const std::string& part) {
    std::string rest;
    if (hasPrefix(part, "##Tooltip_", rest) || hasPrefix(part, "##Menu_", rest) ||
        hasPrefix(part, "##Combo_", rest))
        return allDigits(rest, false);
    if (hasPrefix(part, "##Popup_", rest))
        return allDigits(rest, true);
    return part == "##MainMenuBar" || part == "###NavWindowingList" || part == "Debug##Default";
}

// Identifiers of the library's own windows whose names can be listed: a name
// of another text with one of these hashes would be found as that window.
const std::unordered_set<ImGuiID>& reservedIdentifiers() {
    static const std::unordered_set<ImGuiID> ids = [] {
        std::unordered_set<ImGuiID> set;
        char name[32];
        for (const char* format : {"##Tooltip_%02d", "##Menu_%02d", "##Combo_%02d"}) {
            for (int i = 0; i < 1000; ++i) {
                std::snprintf(name, sizeof(name), format, i);
                set.insert(ImHashStr(name));
            }
        }
        for (const char* fixed : {"##MainMenuBar", "###NavWindowingList", "Debug##Default"})
            set.insert(ImHashStr(fixed));
        return set;
    }();
    return ids;
}

} // namespace

void requireScriptWindowName(const std::string& name, const char* what) {
    if (name.empty() || name[0] == '\0')
        throw std::invalid_argument(std::string(what) + " must not be empty: it names a window");
    // ImGui reads the name up to its first NUL.
    const std::string read(name.c_str());
    if (isReservedForm(identifierPart(read)) || reservedIdentifiers().count(ImHashStr(read.c_str())) != 0)
        throw std::invalid_argument(std::string(what) + " '" + read +
                                    "' names a window that the UI keeps for its own (tooltips \"##Tooltip_NN\", "
                                    "popups \"##Popup_...\", menus \"##Menu_NN\", combo lists \"##Combo_NN\", "
                                    "\"##MainMenuBar\", \"###NavWindowingList\", \"Debug##Default\"): choose "
                                    "another name");
}

void requireFreeWindowName(const char* name, const char* what) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context)
        return;
    ImGuiWindow* window = ImGui::FindWindowByID(ImHashStr(name));
    if (!window)
        return;
    const ImGuiWindowFlags own = ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal |
                                 ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_ChildMenu;
    // The same identifier text ("Moving: 2###moving" for a window first
    // named "Moving: 1###moving") is that window; other names of the same
    // hash are another.
    if ((window->Flags & own) || window->IsFallbackWindow || identifierPart(window->Name) != identifierPart(name))
        throw std::runtime_error(std::string(what) + " '" + name + "' would share its window with '" +
                                 window->Name +
                                 "' (a window of the UI's own, or one whose name has the same identifier): choose "
                                 "another name");
}

} // namespace ui
