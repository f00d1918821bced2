#include "KeyboardFocus.h"

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/toplevel.h>
#include <wx/webview.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace mq::ui {

namespace {

GtkWindow* TopLevelOf(const wxWindow* window) {
    const wxWindow* top = window ? wxGetTopLevelParent(const_cast<wxWindow*>(window)) : nullptr;
    GtkWidget* widget = top ? top->GetHandle() : nullptr;
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// As the menu shows: its first item that can be chosen is marked, unless one already is.
void OnMenuMapped(GtkWidget* widget, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&OnMenuMapped), nullptr);
    GtkMenuShell* shell = GTK_MENU_SHELL(widget);
    if (!gtk_menu_shell_get_selected_item(shell)) gtk_menu_shell_select_first(shell, TRUE);
}

}  // namespace

void ShowFocusRing(wxWindow* window) {
    if (GtkWindow* top = TopLevelOf(window)) gtk_window_set_focus_visible(top, TRUE);
}

bool FocusRingShown(const wxWindow* window) {
    GtkWindow* top = TopLevelOf(window);
    return top && gtk_window_get_focus_visible(top);
}

wxWindow* FirstKeyboardControl(wxWindow* parent) {
    if (!parent) return nullptr;
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled()) continue;
        if (dynamic_cast<wxWebView*>(child)) continue;
        if (wxWindow* inner = FirstKeyboardControl(child)) return inner;
        // A panel is only a frame for its controls; a page view's panel among them.
        if (dynamic_cast<wxPanel*>(child)) continue;
        if (auto* radio = dynamic_cast<wxRadioButton*>(child); radio && !radio->GetValue()) continue;
        if (child->CanAcceptFocus()) return child;
    }
    return nullptr;
}

bool GiveKeyboard(wxWindow* control) {
    if (!control || !control->IsShown() || !control->IsEnabled() || !control->CanAcceptFocus()) return false;
    control->SetFocus();
    ShowFocusRing(control);
    return true;
}

void MarkFirstItemWhenOpenedByKey(wxMenu& menu) {
    GdkEvent* event = gtk_get_current_event();
    const bool byKey = event && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE);
    if (event) gdk_event_free(event);
    if (!byKey || !menu.m_menu) return;
    g_signal_connect(menu.m_menu, "map", G_CALLBACK(&OnMenuMapped), nullptr);
}

}  // namespace mq::ui
