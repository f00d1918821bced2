#include "TabRing.h"

#include "TabOrder.h"

#include <wx/event.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace {

bool TakesKeyboard(const wxWindow* window) { return window && window->IsShownOnScreen() && window->IsEnabled(); }

struct CRing {
    wxWindow* dialog = nullptr;
    std::function<std::vector<CTabStop>()> stops;
};

// Moves the keyboard from the stop holding it to the next one of the ring; false when the ring
// has nothing to say (no stop can take it).
bool MoveAlong(CRing& ring, bool forward) {
    const std::vector<CTabStop> stops = ring.stops();
    std::vector<bool> usable;
    for (const CTabStop& stop : stops) usable.push_back(TakesKeyboard(stop.window));
    const int current = StopHoldingKeyboard(ring.dialog, stops);
    const int next = mq::vigilets::NextTabStop(usable, current, forward);
    if (next < 0) return false;
    if (next == current) return true;
    if (current >= 0 && stops[static_cast<size_t>(current)].leave && !stops[static_cast<size_t>(current)].leave())
        return true;
    const CTabStop& target = stops[static_cast<size_t>(next)];
    if (target.enter)
        target.enter();
    else
        target.window->SetFocusFromKbd();
    return true;
}

// A page view gives the keyboard up by Tab at its last stop (Shift+Tab at its first) through the
// toolkit's own order: it goes on along the ring instead. (The view's glue takes the same key,
// handed back by the page afterwards as one it did not use, as used.)
gboolean PageLeaving(GtkWidget* top, GtkDirectionType direction, gpointer data) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    if (!focus || !WEBKIT_IS_WEB_VIEW(focus)) return FALSE;
    CRing& ring = **static_cast<std::shared_ptr<CRing>*>(data);
    return MoveAlong(ring, direction == GTK_DIR_TAB_FORWARD) ? TRUE : FALSE;
}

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
    auto ring = std::make_shared<CRing>();
    ring->dialog = dialog;
    ring->stops = std::move(stops);
    if (GtkWidget* top = dialog->GetHandle()) {
        // The window's handler keeps the ring as long as the window is there.
        g_signal_connect_data(
            top, "focus", G_CALLBACK(PageLeaving), new std::shared_ptr<CRing>(ring),
            [](gpointer held, GClosure*) { delete static_cast<std::shared_ptr<CRing>*>(held); }, GConnectFlags(0));
    }
    dialog->Bind(wxEVT_CHAR_HOOK, [ring](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers() & ~wxMOD_CONTROL;
        if (event.GetKeyCode() != WXK_TAB || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) {
            event.Skip();
            return;
        }
        if (!MoveAlong(*ring, modifiers != wxMOD_SHIFT)) event.Skip();
    });
}
