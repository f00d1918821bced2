// Real pointer input on a column tree: clicks at points of a row, placed from the row as the
// control reports it, under the display the input tests hold.
#pragma once

#include "ColumnTreeCtrl.h"
#include "GuiTestKit.h"

#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace mq::test {

// The first column's cell of `item` (right of the expander) in the tree's client coordinates;
// empty while the row is not laid out.
inline wxRect TreeCell(CColumnTreeCtrl& tree, HTREEITEM item) {
    return tree.GetColumnCount() ? tree.GetItemRect(CColumnTreeCtrl::ToItem(item), tree.GetColumn(0)) : wxRect();
}

// Waits until the row of `item` is laid out, with its columns, and shown.
inline wxRect WaitForTreeCell(CColumnTreeCtrl& tree, HTREEITEM item) {
    WaitFor([&] {
        const wxRect cell = TreeCell(tree, item);
        return tree.IsShownOnScreen() && cell.height > 0 && cell.width > 0;
    });
    return TreeCell(tree, item);
}

// Moves the pointer to `point` of the tree and clicks the left button there.
inline void ClickTreeAt(CColumnTreeCtrl& tree, const wxPoint& point) {
    wxUIActionSimulator sim;
    sim.MouseMove(tree.ClientToScreen(point));
    Pump(50);
    sim.MouseClick();
    Pump(50);
}

// The expander of a root row: left of its first cell, at the row's top.
inline wxPoint RootExpanderTop(const wxRect& cell) { return wxPoint(cell.x / 2, cell.y + 2); }

// With $MQ_SCREENSHOT_DIR set, saves the screen there as <name>.png, read from the display by
// the process itself (no outside tool needed).
inline void ScreenPicture(const char* name) {
    const char* folder = std::getenv("MQ_SCREENSHOT_DIR");
    if (!folder) return;
    Pump(300);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!picture) return;
    gdk_pixbuf_save(picture, (std::string(folder) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
}

// The colours of a column of pixels of the screen, from `top` for `height` pixels.
inline std::vector<wxColour> ScreenColumn(const wxPoint& top, int height) {
    std::vector<wxColour> colours;
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), top.x, top.y, 1, height);
    if (!picture) return colours;
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
        const guchar* p = pixels + y * stride;
        colours.emplace_back(p[0], p[1], p[2]);
    }
    g_object_unref(picture);
    return colours;
}

// Every row the toolkit's view holds, depth first (a row it was told of twice shows twice).
inline std::vector<HTREEITEM> TreeRowsInView(CColumnTreeCtrl& tree) {
    std::vector<HTREEITEM> rows;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree.GtkGetTreeView()));
    std::function<void(GtkTreeIter*)> walk = [&](GtkTreeIter* parent) {
        GtkTreeIter child;
        if (!gtk_tree_model_iter_children(model, &child, parent)) return;
        do {
            rows.push_back(static_cast<HTREEITEM>(child.user_data));  // the view's item is the node
            walk(&child);
        } while (gtk_tree_model_iter_next(model, &child));
    };
    if (model) walk(nullptr);
    return rows;
}

// Every item of the tree's own store, depth first.
inline std::vector<HTREEITEM> TreeRowsInStore(const CColumnTreeCtrl& tree) {
    std::vector<HTREEITEM> rows;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM parent) {
        for (HTREEITEM item = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); item;
             item = tree.GetNextSiblingItem(item)) {
            rows.push_back(item);
            walk(item);
        }
    };
    walk(nullptr);
    return rows;
}

}  // namespace mq::test
