/*
 * Raises a wx control's minimum size to what GTK reports as the least size of its widget. For a
 * scrolled window, that includes both scroll bars shown at once, plus a tree view's header above
 * the vertical one. The helpers ask GTK for preferred sizes and count a missing widget as zero, so
 * KeepScrollBarRoom can take any control. The minimum size only grows.
 */
#include "ScrollRoom.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace mq::ui {
namespace {

int LeastWidth(GtkWidget* widget) {
    int least = 0, natural = 0;
    if (widget) gtk_widget_get_preferred_width(widget, &least, &natural);
    return least;
}

int LeastHeight(GtkWidget* widget) {
    int least = 0, natural = 0;
    if (widget) gtk_widget_get_preferred_height(widget, &least, &natural);
    return least;
}

// The height of a tree view's header: its scroll bar starts below it.
int HeaderHeight(GtkWidget* child) {
    if (!child || !GTK_IS_TREE_VIEW(child) || !gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(child))) return 0;
    GtkTreeViewColumn* first = gtk_tree_view_get_column(GTK_TREE_VIEW(child), 0);
    // The first column's header button gives the header's height; a tree view with no columns
    // counts 0.
    return first ? LeastHeight(gtk_tree_view_column_get_button(first)) : 0;
}

}  // namespace

void KeepScrollBarRoom(wxWindow& control) {
    GtkWidget* widget = control.GetHandle();
    if (!widget) return;
    int width = LeastWidth(widget), height = LeastHeight(widget);
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        auto* scrolled = GTK_SCROLLED_WINDOW(widget);
        GtkWidget* vertical = gtk_scrolled_window_get_vscrollbar(scrolled);
        GtkWidget* horizontal = gtk_scrolled_window_get_hscrollbar(scrolled);
        // Both bars may show at once, the vertical one below the header.
        width = std::max(width, LeastWidth(horizontal) + LeastWidth(vertical));
        height = std::max(
            height, HeaderHeight(gtk_bin_get_child(GTK_BIN(widget))) + LeastHeight(vertical) + LeastHeight(horizontal));
    }
    const wxSize least = control.GetMinSize();
    // Each axis keeps the larger of the old minimum and the measured one, so a larger minimum set
    // earlier survives.
    control.SetMinSize(wxSize(std::max(least.x, width), std::max(least.y, height)));
}

}  // namespace mq::ui
