#pragma once
// Names of the ImGui windows that scripts name (a plot's title).
//
// Dear ImGui finds a window by a hash of its name, and begins windows of its
// own under fixed names: tooltips ("##Tooltip_00"), popups, menus and combo
// lists ("##Popup_...", "##Menu_00", "##Combo_00"), the main menu bar, the
// Ctrl+Tab window list and the "Debug" fallback window. A script window that
// took one of those would be found by the library for its own window, with
// the script window's flags, and the library's checks at the end of that
// window would fail and end the process. Such names are refused.
#include <string>

namespace ui {

// Throws std::invalid_argument, naming `what` ("A plot's title"), when
// `name` is empty or starts with a NUL, or when the window it names (ImGui
// reads it up to its first NUL) is, or hashes to, one that the UI library
// keeps for its own windows.
void requireScriptWindowName(const std::string& name, const char* what);

// Throws std::runtime_error, naming `what`, when a window with the identifier
// of `name` exists in the current ImGui context and is not a plain window of
// that identifier: one of the library's own (tooltip, popup, child window,
// the fallback window), or one whose name has another identifier text of the
// same hash. (A window whose name has the same text from its last "###" on,
// such as "Moving: 1###moving" for "Moving: 2###moving", is that window.)
// Call it right before beginning the window.
void requireFreeWindowName(const char* name, const char* what);

} // namespace ui
