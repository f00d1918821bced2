#pragma once

#include <wx/aui/framemanager.h>

namespace mq::ui {

// The frame's dock manager. wxAuiManager draws every caption, sash, gripper and border of the
// frame on each paint of the frame, and the toolkit sends the frame a paint for every row a child
// view repaints. A paint that lies wholly inside one pane's window touches none of what the
// manager draws, so it is left to that window.
class CFrameDock : public wxAuiManager {
public:
    CFrameDock();

    // True when the rectangle (frame client coordinates) lies inside a shown pane's window.
    bool InsidePaneWindow(const wxRect& area) const;

private:
    void OnFramePaint(wxPaintEvent& event);
};

}  // namespace mq::ui
