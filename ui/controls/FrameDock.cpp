#include "FrameDock.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/window.h>

namespace mq::ui {

CFrameDock::CFrameDock() {
    // Handlers bound at run time go before the manager's own table.
    Bind(wxEVT_PAINT, &CFrameDock::OnFramePaint, this);
    // A sash dragged makes a dock wider or narrower, which the manager lays out by itself.
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        if (m_frame) m_frame->CallAfter([this] { KeepFrameLeastSize(); });
    });
}

void CFrameDock::Update() {
    wxAuiManager::Update();
    KeepFrameLeastSize();
}

void CFrameDock::KeepFrameLeastSize() {
    if (!m_frame || !m_frame->GetSizer()) return;
    const wxSize least = m_frame->GetSizer()->CalcMin();
    // Given only when it changes. Each new least size makes the toolkit ask the window manager
    // for its size once more, worked out from the size it has then: while the window is being
    // mapped or maximised that size is a passing one, and the window was given back at its least
    // size. The frame's own record of its least size is no guide: it is kept as the outer size
    // and turned back by the frame's edges, which change as the window is mapped and maximised.
    if (least == m_least) return;
    m_least = least;
    m_frame->SetMinClientSize(least);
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
