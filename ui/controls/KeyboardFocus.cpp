#include "KeyboardFocus.h"

#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/webview.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>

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

// A key for the window around a list or tree, pressed while its find-as-you-type box shows: the
// box closes as Escape closes it, and the key then goes to the view's window as if typed there.
// The box holds the keyboard (a modal popup) and would swallow it.
gboolean OnSearchBoxKey(GtkWidget* box, GdkEventKey* event, gpointer view) {
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    const bool alt = (event->state & GDK_MOD1_MASK) != 0;
    if (!FindBoxPassesKeyOn(event->keyval, ctrl, alt)) return FALSE;
    GdkEvent* escape = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    escape->key.keyval = GDK_KEY_Escape;
    escape->key.state = 0;
    gtk_widget_event(box, escape);
    gdk_event_free(escape);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (gtk_widget_get_visible(box) || !gtk_widget_get_window(top)) return TRUE;
    GdkEvent* again = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    g_object_unref(again->key.window);
    again->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    gtk_main_do_event(again);
    gdk_event_free(again);
    return TRUE;
}

// Places the find-as-you-type box under the view's right end, on the view's monitor, and lets
// the window's keys through it.
void PlaceSearchBox(GtkTreeView* view, GtkWidget* box, gpointer) {
    if (!g_object_get_data(G_OBJECT(box), "mq-passes-keys")) {
        g_object_set_data(G_OBJECT(box), "mq-passes-keys", box);
        g_signal_connect(box, "key-press-event", G_CALLBACK(OnSearchBoxKey), view);
    }
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    if (!window) return;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkRequisition size{};
    gtk_widget_get_preferred_size(box, &size, nullptr);
    x += gdk_window_get_width(window) - size.width;
    y += gdk_window_get_height(window);
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window)) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - size.width));
        y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - size.height));
    }
    gtk_window_move(GTK_WINDOW(box), x, y);
}

// The frame of a control that holds the keyboard, drawn after (over) the control's own drawing.
gboolean DrawKeyboardFrame(GtkWidget* widget, cairo_t* cr, gpointer) {
    if (!gtk_widget_has_focus(widget)) return FALSE;
    const wxColour mark = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const double width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    constexpr double kLine = 2;
    if (width <= 2 * kLine || height <= 2 * kLine) return FALSE;
    cairo_save(cr);
    cairo_set_source_rgb(cr, mark.Red() / 255.0, mark.Green() / 255.0, mark.Blue() / 255.0);
    cairo_set_line_width(cr, kLine);
    cairo_rectangle(cr, kLine / 2, kLine / 2, width - kLine, height - kLine);
    cairo_stroke(cr);
    cairo_restore(cr);
    return FALSE;
}

void RedrawOnFocusChange(GtkWidget* widget, GParamSpec*, gpointer) { gtk_widget_queue_draw(widget); }

}  // namespace

void FrameWhileKeyboard(GtkWidget* widget) {
    if (!widget || g_object_get_data(G_OBJECT(widget), "mq-keyboard-frame")) return;
    g_object_set_data(G_OBJECT(widget), "mq-keyboard-frame", widget);
    g_signal_connect_after(widget, "draw", G_CALLBACK(DrawKeyboardFrame), nullptr);
    g_signal_connect(widget, "notify::has-focus", G_CALLBACK(RedrawOnFocusChange), nullptr);
}

void FrameWhileKeyboard(wxWindow* control) {
    // The widget that takes the keyboard: a window of the program's own drawing takes it in its
    // client area.
    if (control) FrameWhileKeyboard(control->m_wxwindow ? control->m_wxwindow : control->m_widget);
}

namespace {

wxWebView* PageViewIn(wxWindow* window) {
    if (auto* page = dynamic_cast<wxWebView*>(window)) return page;
    for (wxWindow* child : window->GetChildren())
        if (wxWebView* page = PageViewIn(child)) return page;
    return nullptr;
}

}  // namespace

bool GiveKeyboardToPage(wxWindow* view) {
    wxWebView* page = view ? PageViewIn(view) : nullptr;
    GtkWidget* engine = page ? static_cast<GtkWidget*>(page->GetNativeBackend()) : nullptr;
    if (!engine || !page->IsShownOnScreen()) return false;
    // The engine's own view, not the scrolled window wx keeps around it, which keeps the keys
    // from the page.
    gtk_widget_grab_focus(engine);
    ShowFocusRing(view);
    return true;
}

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

bool FindBoxPassesKeyOn(unsigned keyval, bool ctrl, bool alt) {
    if ((keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35) || keyval == GDK_KEY_Menu || alt) return true;
    if (!ctrl) return false;
    // The box's own editing keys with Ctrl: select all, the clipboard, moving and deleting words.
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_a:
        case GDK_KEY_c:
        case GDK_KEY_v:
        case GDK_KEY_x:
        case GDK_KEY_Insert:
        case GDK_KEY_KP_Insert:
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
        case GDK_KEY_BackSpace:
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R:
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R: return false;
        default: return true;
    }
}

bool FindBoxFinds(const CString& shownText, const CString& typed) {
    return !typed.IsEmpty() && shownText.GetLength() >= typed.GetLength() &&
           shownText.Left(typed.GetLength()).CompareNoCase(typed) == 0;
}

void LetWindowKeysThroughFindBox(wxDataViewCtrl& view) {
    if (GtkWidget* tree = view.GtkGetTreeView())
        gtk_tree_view_set_search_position_func(GTK_TREE_VIEW(tree), PlaceSearchBox, nullptr, nullptr);
}

}  // namespace mq::ui
