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

    // Lays the panes out and makes the frame's least size what they need together: the docks at
    // their widths and heights, each pane and the centre at least at its own least size, the bars
    // at theirs. The window manager then never makes the frame smaller, so no pane is squeezed
    // below its least size (the toolkit reports such a part, a scroll bar given less than
    // nothing).
    void Update();

private:
    void KeepFrameLeastSize();

    void OnFramePaint(wxPaintEvent& event);

    // The least size last given to the frame, its inside's.
    wxSize m_least = wxDefaultSize;
};

}  // namespace mq::ui
