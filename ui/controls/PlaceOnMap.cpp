#include "PlaceOnMap.h"

#include <wx/window.h>

#include <gtk/gtk.h>

namespace mq::ui {
namespace {

gboolean MoveOnMap(GtkWidget* widget, GdkEvent*, gpointer data) {
    const wxPoint* at = static_cast<const wxPoint*>(data);
    gtk_window_move(GTK_WINDOW(widget), at->x, at->y);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(MoveOnMap), data);
    return FALSE;
}

}  // namespace

void MoveWhenMapped(wxWindow* window, const wxPoint& at) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    g_signal_connect_data(
        widget, "map-event", G_CALLBACK(MoveOnMap), new wxPoint(at),
        [](gpointer data, GClosure*) { delete static_cast<wxPoint*>(data); }, GConnectFlags(0));
}

}  // namespace mq::ui
