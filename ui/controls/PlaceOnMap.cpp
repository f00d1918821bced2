#include "PlaceOnMap.h"

#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace mq::ui {
namespace {

// The outer rectangle a window was last asked to be, with its own size and its frame's place on
// the X server at that moment; kept on the window until the window manager has answered.
struct CAskedPlace {
    wxRect asked;
    wxSize ownSize;
    wxPoint framePlace;
    bool resizing;
};
constexpr const char* kAskedPlace = "mq-asked-place";
// Set on a window from `PlaceWhenMapped` until its map asks for the place.
constexpr const char* kPlaceOnMap = "mq-place-on-map";

gboolean MoveOnMap(GtkWidget* widget, GdkEvent*, gpointer data) {
    const wxPoint* at = static_cast<const wxPoint*>(data);
    gtk_window_move(GTK_WINDOW(widget), at->x, at->y);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(MoveOnMap), data);
    return FALSE;
}

// With `direct`, the place and size go to the window manager at once in one request, past the
// toolkit's own: the toolkit sends a size asked for on its next layout, with the place it last
// knew, or not at all when the window manager's answer to something else came in between.
void PlaceFramed(GtkWidget* widget, const wxRect& rect, bool direct = false) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window) {
        // The frame's share of the outer size: the frame's extents less the window's own size,
        // both as the X server has them now. The toolkit's own record of the size lags behind the
        // server's until it has read the window manager's answers, which on a busy machine is
        // later than the map: taken from there, the share came out as large as the window and
        // the window was asked to be nothing high.
        GdkRectangle frame{};
        gdk_window_get_frame_extents(window, &frame);
        int x = 0, y = 0, width = 0, height = 0;
        gdk_window_get_geometry(window, &x, &y, &width, &height);
        int across = frame.width - width, down = frame.height - height;
        // A share that is not a frame's (none, or one that would take half the window) is none.
        if (across < 0 || across * 2 >= rect.width) across = 0;
        if (down < 0 || down * 2 >= rect.height) down = 0;
        const wxSize size(std::max(1, rect.width - across), std::max(1, rect.height - down));
        g_object_set_data_full(
            G_OBJECT(widget), kAskedPlace,
            new CAskedPlace{rect, wxSize(width, height), wxPoint(frame.x, frame.y), size != wxSize(width, height)},
            [](gpointer data) { delete static_cast<CAskedPlace*>(data); });
        if (direct) {
            gdk_window_move_resize(window, rect.x, rect.y, size.x, size.y);
            return;
        }
        gtk_window_resize(GTK_WINDOW(widget), size.x, size.y);
    }
    gtk_window_move(GTK_WINDOW(widget), rect.x, rect.y);
}

// The place `PlaceWhenMapped` asks for, and whether in one request past the toolkit.
struct CMapPlace {
    wxRect rect;
    bool inOneRequest;
};

gboolean PlaceOnMap(GtkWidget* widget, GdkEvent*, gpointer data) {
    const auto* place = static_cast<const CMapPlace*>(data);
    g_object_set_data(G_OBJECT(widget), kPlaceOnMap, nullptr);
    PlaceFramed(widget, place->rect, place->inOneRequest);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(PlaceOnMap), data);
    return FALSE;
}

// Runs `handler` with a copy of `value` when the top-level `window` is next mapped; the handler
// disconnects itself.
template <typename T>
void OnNextMap(wxWindow* window, GCallback handler, const T& value) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    g_signal_connect_data(
        widget, "map-event", handler, new T(value), [](gpointer data, GClosure*) { delete static_cast<T*>(data); },
        GConnectFlags(0));
}

}  // namespace

void MoveWhenMapped(wxWindow* window, const wxPoint& at) { OnNextMap(window, G_CALLBACK(MoveOnMap), at); }

void PlaceWhenMapped(wxWindow* window, const wxRect& rect, bool inOneRequest) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (widget && GTK_IS_WINDOW(widget)) g_object_set_data(G_OBJECT(widget), kPlaceOnMap, GINT_TO_POINTER(1));
    OnNextMap(window, G_CALLBACK(PlaceOnMap), CMapPlace{rect, inOneRequest});
}

void PlaceOnScreen(wxWindow* window, const wxRect& rect) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (widget && GTK_IS_WINDOW(widget) && gtk_widget_get_mapped(widget)) PlaceFramed(widget, rect, true);
}

wxRect OuterRectOnScreen(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdkWindow = widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkWindow) return window ? window->GetRect() : wxRect();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdkWindow, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

wxRect OuterRectToBe(wxWindow* window) {
    const wxRect shown = OuterRectOnScreen(window);
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget)) return shown;
    const auto* place = static_cast<const CAskedPlace*>(g_object_get_data(G_OBJECT(widget), kAskedPlace));
    if (!place) return shown;
    // The window manager has answered once the frame is what was asked for, or once the window's
    // own size (its frame's place, where the size was not to change) is no longer what it was when
    // asked, whatever it gave instead. The window's own size, not the frame's: the window manager
    // puts its frame round a window just mapped before it deals with the size asked for.
    bool answered = !gtk_widget_get_mapped(widget) || shown == place->asked;
    if (!answered) {
        int x = 0, y = 0, width = 0, height = 0;
        gdk_window_get_geometry(gtk_widget_get_window(widget), &x, &y, &width, &height);
        answered = place->resizing ? wxSize(width, height) != place->ownSize : shown.GetPosition() != place->framePlace;
    }
    if (!answered) return place->asked;
    g_object_set_data(G_OBJECT(widget), kAskedPlace, nullptr);
    return shown;
}

wxSize FrameShareOnScreen(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdkWindow = widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_window(widget) : nullptr;
    if (!gdkWindow) return wxSize();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdkWindow, &frame);
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_geometry(gdkWindow, &x, &y, &width, &height);
    return wxSize(std::max(0, frame.width - width), std::max(0, frame.height - height));
}

bool IsBeingPlaced(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget)) return false;
    if (g_object_get_data(G_OBJECT(widget), kPlaceOnMap)) return true;
    return g_object_get_data(G_OBJECT(widget), kAskedPlace) && OuterRectToBe(window) != OuterRectOnScreen(window);
}

}  // namespace mq::ui
