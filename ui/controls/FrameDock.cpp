#include "FrameDock.h"

#include <wx/dcclient.h>
#include <wx/window.h>

namespace mq::ui {

CFrameDock::CFrameDock() {
    // Handlers bound at run time go before the manager's own table.
    Bind(wxEVT_PAINT, &CFrameDock::OnFramePaint, this);
}

bool CFrameDock::InsidePaneWindow(const wxRect& area) const {
    for (size_t k = 0; k < m_panes.GetCount(); ++k) {
        const wxAuiPaneInfo& pane = m_panes.Item(k);
        if (!pane.IsShown() || !pane.window || !pane.window->IsShown() || pane.IsFloating()) continue;
        if (pane.window->GetParent() != m_frame) continue;
        if (pane.window->GetRect().Contains(area)) return true;
    }
    return false;
}

void CFrameDock::OnFramePaint(wxPaintEvent& event) {
    if (!m_frame || event.GetEventObject() != m_frame || !InsidePaneWindow(m_frame->GetUpdateRegion().GetBox())) {
        event.Skip();
        return;
    }
    wxPaintDC dc(m_frame);
}

}  // namespace mq::ui
