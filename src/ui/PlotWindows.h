#pragma once
// The ImGui windows of a UI manager's plots.
//
// A plot's title names its window, and Dear ImGui finds windows by the
// identifier of their name: the hash of the text from the last "###" on, or
// of the whole name without one ("Moving: 3###moving" names the window of
// "###moving", whatever comes before). Each plot has a window of its own: a
// title whose window another plot has is refused when it is set.
//
// Dear ImGui keeps every window it was ever given for the life of its
// context. The windows that plots gave up (a title changed, a plot deleted)
// are freed here once the UI no longer uses them, so that a title changing
// every frame does not make a new window for good each frame.
#include <imgui.h>

#include <string>
#include <unordered_map>
#include <vector>

class Plot;

class PlotWindows {
public:
    // The identifier of the window named `title` (read up to its first NUL,
    // as ImGui reads it).
    static ImGuiID windowId(const std::string& title);

    // Gives `plot` the window of `title`, in place of the one it had. Throws
    // std::invalid_argument, naming both titles, when another plot has it.
    void claim(const Plot& plot, const std::string& title);
    // `plot` gives up its window.
    void release(const Plot& plot);

    // Frees the windows given up by plots that no plot has taken since and
    // that the UI has not used in the last two frames (nor keeps a reference
    // to: focus, hover, popups, navigation, other windows). Call it between
    // frames, with the UI's ImGui context current. Windows still in use stay
    // for a later call.
    void discardUnused();

    // How many windows given up wait to be freed (for tests).
    size_t waitingCount() const { return givenUp.size(); }

private:
    std::unordered_map<ImGuiID, const Plot*> owners;
    std::unordered_map<const Plot*, ImGuiID> windows;
    std::vector<ImGuiID> givenUp;
};
