// The problems the program found, told in the window as well as on standard error: those of the
// start in one box once the window is on screen, and what closing could not save.
#include "FrameWindows.h"
#include "MainFrame.h"

void CMainFrame::ShowProblems(const CString& text) {
    if (!m_strPendingProblems.IsEmpty()) m_strPendingProblems += u"\n\n";
    m_strPendingProblems += text;
    if (!m_bProblemsWaitForShow) {
        // A window kept hidden (autorun, or in the notification area) tells them when it is shown.
        m_bProblemsWaitForShow = true;
        Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
            event.Skip();
            if (event.IsShown()) ShowPendingProblems();
        });
    }
    ShowPendingProblems();
}

void CMainFrame::ShowPendingProblems() {
    if (m_strPendingProblems.IsEmpty() || m_bExiting || !IsShown()) return;
    // From the event loop, once what asked for it is done.
    CallAfter([this] {
        if (m_strPendingProblems.IsEmpty() || m_bExiting || !IsShown()) return;
        const CString text = m_strPendingProblems;
        m_strPendingProblems.Empty();
        Windows().ShowProblems(this, text);
    });
}

void CMainFrame::ShowSaveProblems(const CString& text) {
    // A stop signal closes without asking anyone: standard error has said it.
    if (m_bExiting && !m_bExitKeepsPlacement) return;
    Windows().ShowProblems(IsShown() ? this : nullptr, text);
}
