// The problems the program found, told in the window as well as on standard error: those of the
// start in one box once the window is on screen, what closing could not save, and the list
// writes after runs that fail.
#include "Bars.h"
#include "FrameWindows.h"
#include "MainFrame.h"

void CMainFrame::ShowProblems(const CString& text) {
    m_PendingProblems.Add(text);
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
    if (m_PendingProblems.IsEmpty() || m_bExiting || !IsShown()) return;
    // From the event loop, once what asked for it is done.
    CallAfter([this] {
        if (m_PendingProblems.IsEmpty() || m_bExiting || !IsShown()) return;
        Windows().ShowProblems(this, m_PendingProblems.Take());
    });
}

void CMainFrame::ShowSaveProblems(const CString& text) {
    // A stop signal closes without asking anyone: standard error has said it.
    if (m_bExiting && !m_bExitKeepsPlacement) return;
    Windows().ShowProblems(IsShown() ? this : nullptr, text);
}

void CMainFrame::PostListWriteProblem(const CString& text) {
    CallAfter([this, text] { ShowListWriteProblem(text); });
}

void CMainFrame::ShowListWriteProblem(const CString& text) {
    if (text.IsEmpty()) {
        if (m_strListWriteProblem.IsEmpty()) return;
        ReportProblem(u"the vigilet list is saved again.");
        // The message pane lets go of the failure, when it still shows it.
        const bool shown = m_pStatusBar && m_pStatusBar->GetElementText(kMessagePane) == m_strListWriteProblem;
        m_strListWriteProblem.Empty();
        if (shown) ShowCommandPrompt(0);
        return;
    }
    ReportProblem(text);
    // It stays the message pane's text while nothing else is shown there.
    m_strListWriteProblem = text;
    SetStatusBarMessage(text);
    ShowProblems(text +
                 u"\n\nThe runs that end are written to it as soon as it can be written again, and when "
                 u"My Quorrel closes; until then a crash would lose them.");
}
