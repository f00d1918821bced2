#include "TabRing.h"

#include "TabOrder.h"

#include <wx/event.h>

#include <gtk/gtk.h>

namespace {

bool TakesKeyboard(const wxWindow* window) { return window && window->IsShownOnScreen() && window->IsEnabled(); }

}  // namespace

int StopHoldingKeyboard(wxWindow* dialog, const std::vector<CTabStop>& stops) {
    // The toolkit's own focus: the column tree's header, for one, is no window of ours.
    GtkWidget* top = dialog ? dialog->GetHandle() : nullptr;
    GtkWidget* focus = top && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    if (!focus) return -1;
    // The innermost stop holding it: a page inside a tab control is a stop of its own.
    int held = -1;
    GtkWidget* heldWidget = nullptr;
    for (size_t i = 0; i < stops.size(); ++i) {
        GtkWidget* stop = stops[i].window ? stops[i].window->GetHandle() : nullptr;
        if (!stop || (focus != stop && !gtk_widget_is_ancestor(focus, stop))) continue;
        if (held < 0 || gtk_widget_is_ancestor(stop, heldWidget)) {
            held = static_cast<int>(i);
            heldWidget = stop;
        }
    }
    return held;
}

void RingTabKeys(wxWindow* dialog, std::function<std::vector<CTabStop>()> stops) {
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, stops = std::move(stops)](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers() & ~wxMOD_CONTROL;
        if (event.GetKeyCode() != WXK_TAB || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
            event.Skip();
            return;
        }
        const std::vector<CTabStop> ring = stops();
        std::vector<bool> usable;
        for (const CTabStop& stop : ring) usable.push_back(TakesKeyboard(stop.window));
        const int current = StopHoldingKeyboard(dialog, ring);
        const int next = mq::vigilets::NextTabStop(usable, current, modifiers != wxMOD_SHIFT);
        if (next < 0) {
            event.Skip();
            return;
        }
        if (next == current) return;
        if (current >= 0 && ring[static_cast<size_t>(current)].leave && !ring[static_cast<size_t>(current)].leave())
            return;
        const CTabStop& target = ring[static_cast<size_t>(next)];
        if (target.enter)
            target.enter();
        else
            target.window->SetFocusFromKbd();
    });
}
