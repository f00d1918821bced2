/*
 * Drives keyboard focus through a window with simulated Tab presses and checks that each stop
 * visibly shows the keyboard. PressTab waits until GTK has handed on the Tab's key release, which
 * is counted in g_tabReleases by an emission hook installed once per process. For a web view, it
 * also waits for a script round trip, then for a queued call on the app. WalkByTab collects focus
 * stops until the focus is lost, repeats, or fails to move. StopsNotShowingKeyboard goes round
 * that ring again, comparing screen pixels before and after each stop takes the focus, and
 * ExpectEveryStopShowsTheKeyboard turns what it finds into test failures.
 */
#include "TabWalk.h"

#include "GuiTestKit.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>

namespace mq::test {

namespace {

// The deepest window under `window` whose widget is `widget` or holds it.
wxWindow* WindowHolding(wxWindow* window, GtkWidget* widget) {
    // A window whose handle neither is the widget nor contains it gives null, so the search only
    // goes down branches that hold the widget. The innermost match wins.
    GtkWidget* own = window->GetHandle();
    if (!own || (own != widget && !gtk_widget_is_ancestor(widget, own))) return nullptr;
    for (wxWindow* child : window->GetChildren()) {
        if (wxWindow* inner = WindowHolding(child, widget)) return inner;
    }
    return window;
}

// Returns the first top-level window holding the widget, or null.
wxWindow* WindowHolding(GtkWidget* widget) {
    for (wxWindow* top : wxTopLevelWindows) {
        if (wxWindow* found = WindowHolding(top, widget)) return found;
    }
    return nullptr;
}

// The origin of the top-level GdkWindow is in root coordinates. An unrealized top-level has no
// GdkWindow and gives an empty rect.
wxRect TopOnScreen(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
    if (!window) return wxRect();
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return wxRect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
}

// A bound on the presses in one step: it lets a page view use some Tabs for its links, and it ends
// the walk when the focus does not move.
constexpr int kPressesInAPage = 4;

// The Tab releases the toolkit has handed to the widgets of this process: once a release is
// handed on, the press before it has been dealt with.
int g_tabReleases = 0;

// values[0] is the widget and values[1] is the event. Returning TRUE keeps the hook installed for
// later emissions.
gboolean CountTabRelease(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    const auto* event = count >= 2 ? static_cast<const GdkEventKey*>(g_value_get_boxed(&values[1])) : nullptr;
    if (event && event->type == GDK_KEY_RELEASE &&
        (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab))
        ++g_tabReleases;
    return TRUE;
}

// The static initializer runs once, so the hook is added only once, however many times Tab is
// pressed.
void WatchTabReleases() {
    static const bool watching = [] {
        g_signal_add_emission_hook(g_signal_lookup("key-release-event", GTK_TYPE_WIDGET), 0, &CountTabRelease, nullptr,
                                   nullptr);
        return true;
    }();
    (void)watching;
}

}  // namespace

void PressTab(wxWindow* window, bool backward) {
    WatchTabReleases();
    GtkWidget* had = KeyboardWidget(window);
    // A snapshot is taken before the press, so only a release that comes after it counts.
    const int released = g_tabReleases;
    wxUIActionSimulator().Char(WXK_TAB, backward ? wxMOD_SHIFT : wxMOD_NONE);
    WaitFor([&] { return g_tabReleases > released; });
    // When a web view has the focus, the page's process handles the Tab. A trivial script is run
    // and its answer awaited before going on.
    if (had && WEBKIT_IS_WEB_VIEW(had)) {
        bool answered = false;
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(had), "0", -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer done) {
                // The returned value is released, and the error is ignored; only the fact that an
                // answer came matters.
                if (JSCValue* value =
                        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                    g_object_unref(value);
                *static_cast<bool*>(done) = true;
            },
            &answered);
        WaitFor([&] { return answered; });
    }
    bool after = false;
    // The queued call runs only after the events already queued have been handled, so the focus
    // read afterwards is settled.
    wxTheApp->CallAfter([&after] { after = true; });
    WaitFor([&] { return after; });
}

namespace {

// Has the window of `widget` drawn all of itself anew, as it stands now, and the X server take the
// drawing: what the screen shows then is what the window draws for its state.
void WaitForRedraw(GtkWidget* widget) {
    // The whole top-level is queued for drawing, and one after-paint is awaited. gdk_display_sync
    // then waits until the X server has processed the drawing requests. With no frame clock
    // (unrealized), it returns at once.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkFrameClock* clock = top ? gtk_widget_get_frame_clock(top) : nullptr;
    if (!clock) return;
    int paints = 0;
    const gulong painted =
        g_signal_connect(clock, "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &paints);
    gtk_widget_queue_draw(top);
    WaitFor([&] { return paints > 0; });
    g_signal_handler_disconnect(clock, painted);
    gdk_display_sync(gtk_widget_get_display(top));
}

}  // namespace

// Returns the GTK focus widget of the window's top-level. It is null when there is no window, no
// handle, or the handle is not a GtkWindow.
GtkWidget* KeyboardWidget(const wxWindow* window) {
    const wxWindow* top = window ? wxGetTopLevelParent(const_cast<wxWindow*>(window)) : nullptr;
    GtkWidget* handle = top ? top->GetHandle() : nullptr;
    return handle && GTK_IS_WINDOW(handle) ? gtk_window_get_focus(GTK_WINDOW(handle)) : nullptr;
}

// The label falls back to the wx window's name when the label is empty. For example, a widget at
// offset 10,20 in a top-level at 100,200 gives a screen rect that starts at 110,220 and has the
// widget's allocated size.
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
        // A stop counts as shown only if it is drawable and at least 4 x 4 pixels of it lie inside
        // its top-level. Its rect is then clipped to that visible part.
        stop.shown = gtk_widget_is_drawable(widget) && visible.width >= 4 && visible.height >= 4;
        if (stop.shown) stop.screen = visible;
    }
    stop.enabled = gtk_widget_is_sensitive(widget);
    return stop;
}

// Gives, for example, GtkButton "OK" at 110,220 80x30, with " (not shown)" and " (disabled)"
// appended when they apply.
std::string Describe(const CSeenStop& stop) {
    char where[96];
    std::snprintf(where, sizeof where, " at %d,%d %dx%d", stop.screen.x, stop.screen.y, stop.screen.width,
                  stop.screen.height);
    return stop.kind + " \"" + stop.label + "\"" + where + (stop.shown ? "" : " (not shown)") +
           (stop.enabled ? "" : " (disabled)");
}

// True when the stop's widget is the control's own widget or lies inside it.
bool Holds(const CSeenStop& stop, const wxWindow* control) {
    GtkWidget* own = control ? control->GetHandle() : nullptr;
    return own && stop.widget && (stop.widget == own || gtk_widget_is_ancestor(stop.widget, own));
}

// The pixels are copied row by row, without the rowstride padding, so two captures of the same
// rect compare equal only on content. An empty rect or a failed capture gives an empty string.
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
        // one stop keeps the keyboard where it is: the bound on the presses ends the walk then.
        GtkWidget* before = at;
        // The inner loop presses again while the focus stays where it was, up to kPressesInAPage
        // times.
        for (int press = 0; press < kPressesInAPage && at == before; ++press) {
            PressTab(window, backward);
            at = KeyboardWidget(window);
        }
        if (!at) break;
        // Coming back to the first stop closes the ring; reaching any other stop seen before also
        // ends the walk.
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
        // The walk left the focus on the first stop, so this pass starts at stop index 1 and ends
        // back at 0. With three stops, n runs 1, 2, 0.
        const size_t n = k % stops.size();
        // The stop is described and captured before the focus arrives, which gives the picture
        // without the keyboard.
        const CSeenStop before = DescribeStop(stops[n].widget);
        WaitForRedraw(before.widget);
        const std::string without = ScreenPixels(before.screen);
        bool reached = false;
        for (int press = 0; press < kPressesInAPage && !reached; ++press) {
            PressTab(window, backward);
            reached = KeyboardWidget(window) == stops[n].widget;
        }
        if (!reached) {
            faults.push_back("Tab did not reach " + Describe(before) + " again");
            // Once a stop cannot be reached, the ring is broken and the later stops cannot be
            // checked, so the function returns at once.
            return faults;
        }
        const CSeenStop stop = DescribeStop(stops[n].widget);
        WaitForRedraw(stop.widget);
        // The stop only counts as drawn differently if it is shown, its earlier capture was not
        // empty, and its pixels changed once it had the focus.
        const bool drawn = stop.shown && !without.empty() && ScreenPixels(stop.screen) != without;
        // Screenshots are numbered from 1, in ring order.
        if (shots) Screenshot((std::string(shots) + "_" + std::to_string(n + 1)).c_str());
        if (!stop.shown || !stop.enabled || !drawn)
            faults.push_back("stop " + std::to_string(n + 1) + ": " + Describe(stop) +
                             (drawn ? "" : ", drawn the same with the keyboard as without"));
    }
    return faults;
}

// The ring is listed in each failure message, so a bad stop can be placed among the others. The
// stops are returned so the caller can check them further, for example with Holds.
std::vector<CSeenStop> ExpectEveryStopShowsTheKeyboard(wxWindow* window, const char* shots, bool backward) {
    const std::vector<CSeenStop> stops = WalkByTab(window, backward);
    std::string ring;
    for (const CSeenStop& stop : stops) ring += "\n  " + Describe(stop);
    EXPECT_FALSE(stops.empty());
    for (const std::string& fault : StopsNotShowingKeyboard(window, stops, backward, shots))
        ADD_FAILURE() << fault << "\nring:" << ring;
    return stops;
}

}  // namespace mq::test
