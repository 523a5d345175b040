/*
 * Ties each plot to the ImGui window its title selects and frees the windows plots stop using.
 * claim records a plot's window id in two maps, owners (id to plot) and windows (plot to id), and
 * rejects a title whose id another plot already holds. release drops a plot's id from both maps
 * and queues it in givenUp. discardUnused, called between frames, frees each queued window that is
 * still unclaimed and no longer referred to by the context, and keeps the rest queued for a later
 * call.
 */
#include "ui/PlotWindows.h"

#include "ui/Plot.h"

#include <imgui_internal.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A popup refers to a window as the popup itself or as the window that opened it.
bool refersTo(const ImGuiPopupData& popup, const ImGuiWindow* window) {
    return popup.Window == window || popup.SourceWindow == window;
}

// Whether the context still uses `window`: drawn in one of the last two
// frames, or referred to by the context's state or by another window.
bool inUse(ImGuiContext& g, const ImGuiWindow* window) {
    // Active means drawn this frame and WasActive means drawn last frame, so either one counts as
    // a recent draw.
    if (window->Active || window->WasActive)
        return true;
    const ImGuiWindow* const referring[] = {g.CurrentWindow,
                                            g.HoveredWindow,
                                            g.HoveredWindowUnderMovingWindow,
                                            g.MovingWindow,
                                            g.WheelingWindow,
                                            g.ActiveIdWindow,
                                            g.ActiveIdPreviousFrameWindow,
                                            g.NavWindow,
                                            g.NavWindowingTarget,
                                            g.NavWindowingTargetAnim,
                                            g.NavWindowingListWindow,
                                            g.NavMoveResultLocal.Window,
                                            g.NavMoveResultLocalVisible.Window,
                                            g.NavMoveResultOther.Window,
                                            g.NavTabbingResultFirst.Window};
    // Any of the context's single-window pointers, such as hover, focus, navigation or an active
    // id, still pointing here keeps the window.
    if (std::find(std::begin(referring), std::end(referring), window) != std::end(referring))
        return true;
    for (const ImGuiWindowStackData& data : g.CurrentWindowStack)
        if (data.Window == window)
            return true;
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (refersTo(popup, window))
            return true;
    for (const ImGuiPopupData& popup : g.BeginPopupStack)
        if (refersTo(popup, window))
            return true;
    // A window is also kept while another window names it as parent, root or last navigated child,
    // or lists it among its children.
    for (const ImGuiWindow* other : g.Windows) {
        if (other == window)
            continue;
        if (other->ParentWindow == window || other->ParentWindowInBeginStack == window ||
            other->RootWindow == window || other->RootWindowPopupTree == window ||
            other->RootWindowForTitleBarHighlight == window || other->RootWindowForNav == window ||
            other->NavLastChildNavWindow == window)
            return true;
        for (const ImGuiWindow* child : other->DC.ChildWindows)
            if (child == window)
                return true;
    }
    // Tables keep pointers to their outer and inner windows.
    for (int n = 0; n < g.Tables.GetMapSize(); ++n)
        if (const ImGuiTable* table = g.Tables.TryGetMapData(n))
            if (table->OuterWindow == window || table->InnerWindow == window)
                return true;
    // The last rendered draw data may still hold the window's draw list, which is freed together
    // with the window.
    if (const ImDrawData* data = ImGui::GetDrawData())
        for (int i = 0; i < data->CmdListsCount; ++i)
            if (data->CmdLists[i] == window->DrawList)
                return true;
    return false;
}

// Removes a top-level window that nothing uses from the context and frees it.
void discardWindow(ImGuiContext& g, ImGuiWindow* window) {
    // The window must be in g.Windows, because erase is given the result of find without checking
    // it.
    g.Windows.erase(std::find(g.Windows.begin(), g.Windows.end(), window));
    ImGuiWindow** focus = std::find(g.WindowsFocusOrder.begin(), g.WindowsFocusOrder.end(), window);
    if (focus != g.WindowsFocusOrder.end()) {
        // Each window stores its index in FocusOrder, so those after the removed one are
        // renumbered. For example, removing index 2 of 5 moves the windows at 3 and 4 down to 2
        // and 3.
        focus = g.WindowsFocusOrder.erase(focus);
        for (ImGuiWindow** w = focus; w != g.WindowsFocusOrder.end(); ++w)
            (*w)->FocusOrder = static_cast<short>(w - g.WindowsFocusOrder.begin());
    }
    // The window list of the last frame's sorting, rebuilt before its next use.
    g.WindowsTempSortBuffer.resize(0);
    // The id storage is kept sorted by key, so lower_bound finds the entry and erase leaves the
    // order intact.
    ImVector<ImGuiStorage::ImGuiStoragePair>& ids = g.WindowsById.Data;
    ImGuiStorage::ImGuiStoragePair* pair =
        std::lower_bound(ids.begin(), ids.end(), window->ID,
                         [](const ImGuiStorage::ImGuiStoragePair& p, ImGuiID id) { return p.key < id; });
    if (pair != ids.end() && pair->key == window->ID)
        ids.erase(pair);
    IM_DELETE(window);
}

} // namespace

// ImHashStr restarts its hash at "###", so two different titles can share one id.
ImGuiID PlotWindows::windowId(const std::string& title) {
    return ImHashStr(title.c_str());
}

// If another plot holds the id, this throws and changes nothing; if this plot already holds it,
// the call does nothing.
void PlotWindows::claim(const Plot& plot, const std::string& title) {
    const ImGuiID id = windowId(title);
    auto owner = owners.find(id);
    if (owner != owners.end() && owner->second != &plot)
        throw std::invalid_argument("A plot's title '" + std::string(title.c_str()) +
                                    "' would share its window with the plot titled '" +
                                    std::string(owner->second->getTitle().c_str()) +
                                    "' (a window is found by the text from the title's last \"###\" on, or by the "
                                    "whole title without one): choose another title");
    auto held = windows.find(&plot);
    if (held != windows.end() && held->second == id)
        return;
    // The plot's previous id, if any, goes to the queue before the new one is recorded.
    release(plot);
    owners[id] = &plot;
    windows[&plot] = id;
}

void PlotWindows::release(const Plot& plot) {
    auto window = windows.find(&plot);
    if (window == windows.end())
        return;
    owners.erase(window->second);
    givenUp.push_back(window->second);
    windows.erase(window);
}

void PlotWindows::discardUnused() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    // No context exists, or a frame is open: nothing is freed and the queue stays as it is.
    if (!g || g->WithinFrameScope)
        return;
    std::vector<ImGuiID> waiting;
    for (ImGuiID id : givenUp) {
        if (owners.count(id) != 0)
            continue; // taken again
        ImGuiWindow* window = ImGui::FindWindowByID(id);
        if (!window)
            continue; // never drawn, or freed already
        // Only the plain top-level windows plots make are freed here.
        if (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup) ||
            window->IsFallbackWindow)
            continue;
        if (inUse(*g, window)) {
            // release can queue the same id more than once, but it is kept only once.
            if (std::find(waiting.begin(), waiting.end(), id) == waiting.end())
                waiting.push_back(id);
            continue;
        }
        discardWindow(*g, window);
    }
    // Ids that were freed, claimed again or not found drop out of the queue.
    givenUp.swap(waiting);
}
