// The anchor layout of a resizable dialog: child windows registered with anchor and glue flags
// (AnchorMath.h) follow the dialog's client area when it is resized. Each resize adds the change
// since the previous layout to the rectangles kept here, so growing and shrinking back restores
// them exactly.
#pragma once

#include "AnchorMath.h"

#include <type_traits>  // wx/meta/convertible.h uses it without including it
#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>

struct CAnchorItem {
    wxWeakRef<wxWindow> window;  // a child that is gone is skipped
    uint32_t flags = 0;
    mq::ui::CLayoutRect rect;  // in the dialog's client coordinates
};

class CAnchorLayout {
public:
    // False when there is no window; otherwise remembers it and its client rectangle.
    bool Init(wxWindow* dialog);
    // Registers a child with its current rectangle; false when the layout has no dialog or the
    // child is not a child of it.
    bool AddWindow(wxWindow* child, uint32_t flags);
    // AddWindow for the dialog's child with that id; false when there is none.
    bool AddControl(int id, uint32_t flags);
    // Lays every item out for the dialog's current client area; false (nothing moved) before
    // Init, when the dialog is gone, or when the area leaves a child no room.
    bool Resize(bool repaint);
    void Clear() { m_items.clear(); }
    const std::vector<CAnchorItem>& Items() const { return m_items; }

private:
    wxWeakRef<wxWindow> m_dialog;
    mq::ui::CLayoutRect m_client;
    std::vector<CAnchorItem> m_items;
};
