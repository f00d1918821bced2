#include "TabWalk.h"

#include "GuiTestKit.h"

#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

namespace mq::test {

namespace {

// The deepest window under `window` whose widget is `widget` or holds it.
wxWindow* WindowHolding(wxWindow* window, GtkWidget* widget) {
    GtkWidget* own = window->GetHandle();
    if (!own || (own != widget && !gtk_widget_is_ancestor(widget, own))) return nullptr;
    for (wxWindow* child : window->GetChildren()) {
        if (wxWindow* inner = WindowHolding(child, widget)) return inner;
    }
    return window;
}

wxWindow* WindowHolding(GtkWidget* widget) {
    for (wxWindow* top : wxTopLevelWindows) {
        if (wxWindow* found = WindowHolding(top, widget)) return found;
    }
    return nullptr;
}

wxRect TopOnScreen(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    if (!window) return wxRect();
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

constexpr int kPressesInAPage = 4;

void PressTab(bool backward) { wxUIActionSimulator().Char(WXK_TAB, backward ? wxMOD_SHIFT : wxMOD_NONE); }

}  // namespace

GtkWidget* KeyboardWidget(const wxWindow* window) {
    const wxWindow* top = window ? wxGetTopLevelParent(const_cast<wxWindow*>(window)) : nullptr;
    GtkWidget* handle = top ? top->GetHandle() : nullptr;
    return handle && GTK_IS_WINDOW(handle) ? gtk_window_get_focus(GTK_WINDOW(handle)) : nullptr;
}

CSeenStop DescribeStop(GtkWidget* widget) {
    CSeenStop stop;
    stop.widget = widget;
    if (!widget) return stop;
    stop.kind = G_OBJECT_TYPE_NAME(widget);
    if (wxWindow* window = WindowHolding(widget)) {
        stop.label = window->GetLabel().utf8_string();
        if (stop.label.empty()) stop.label = window->GetName().utf8_string();
    }
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0;
    if (top && gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) {
        const wxRect topRect = TopOnScreen(widget);
        stop.screen = wxRect(topRect.x + x, topRect.y + y, gtk_widget_get_allocated_width(widget),
                             gtk_widget_get_allocated_height(widget));
        const wxRect visible = stop.screen.Intersect(topRect);
        stop.shown = gtk_widget_is_drawable(widget) && visible.width >= 4 && visible.height >= 4;
        if (stop.shown) stop.screen = visible;
    }
    stop.enabled = gtk_widget_is_sensitive(widget);
    return stop;
}

std::string Describe(const CSeenStop& stop) {
    char where[96];
    std::snprintf(where, sizeof where, " at %d,%d %dx%d", stop.screen.x, stop.screen.y, stop.screen.width,
                  stop.screen.height);
    return stop.kind + " \"" + stop.label + "\"" + where + (stop.shown ? "" : " (not shown)") +
           (stop.enabled ? "" : " (disabled)");
}

std::string ScreenPixels(const wxRect& rect) {
    if (rect.IsEmpty()) return std::string();
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, rect.width, rect.height);
    if (!picture) return std::string();
    std::string pixels;
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int row = gdk_pixbuf_get_n_channels(picture) * gdk_pixbuf_get_width(picture);
    const char* bytes = reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(picture));
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) pixels.append(bytes + y * stride, row);
    g_object_unref(picture);
    return pixels;
}

std::vector<CSeenStop> WalkByTab(wxWindow* window, bool backward, int most) {
    std::vector<CSeenStop> stops;
    GtkWidget* at = KeyboardWidget(window);
    for (int step = 0; step < most; ++step) {
        // A page view takes Tab itself for the links of its page, a few at most here; a ring of
        // one stop keeps the keyboard where it is: the bound ends the wait then.
        GtkWidget* before = at;
        for (int press = 0; press < kPressesInAPage && at == before; ++press) {
            PressTab(backward);
            WaitFor([&] { return KeyboardWidget(window) != before; }, 2000);
            at = KeyboardWidget(window);
        }
        if (!at) break;
        if (!stops.empty() && at == stops.front().widget) break;
        if (std::any_of(stops.begin(), stops.end(), [&](const CSeenStop& s) { return s.widget == at; })) break;
        stops.push_back(DescribeStop(at));
    }
    return stops;
}

std::vector<std::string> StopsNotShowingKeyboard(wxWindow* window, const std::vector<CSeenStop>& stops, bool backward,
                                                 const char* shots) {
    std::vector<std::string> faults;
    for (size_t k = 1; k <= stops.size(); ++k) {
        const size_t n = k % stops.size();
        const CSeenStop before = DescribeStop(stops[n].widget);
        const std::string without = ScreenPixels(before.screen);
        bool reached = false;
        for (int press = 0; press < kPressesInAPage && !reached; ++press) {
            PressTab(backward);
            reached = WaitFor([&] { return KeyboardWidget(window) == stops[n].widget; }, 5000);
        }
        if (!reached) {
            faults.push_back("Tab did not reach " + Describe(before) + " again");
            return faults;
        }
        const CSeenStop stop = DescribeStop(stops[n].widget);
        const bool drawn =
            stop.shown && !without.empty() && WaitFor([&] { return ScreenPixels(stop.screen) != without; }, 5000);
        if (shots) Screenshot((std::string(shots) + "_" + std::to_string(n + 1)).c_str());
        if (!stop.shown || !stop.enabled || !drawn)
            faults.push_back("stop " + std::to_string(n + 1) + ": " + Describe(stop) +
                             (drawn ? "" : ", drawn the same with the keyboard as without"));
    }
    return faults;
}

}  // namespace mq::test
