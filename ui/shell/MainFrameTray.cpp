// The main window in the notification area: its icon and menu 204, hiding and restoring through
// the icon, minimising and closing to it, Exit, and the restart's new instance.
#include "AppGlobal.h"
#include "CloseDecisions.h"
#include "CommonFunctions.h"
#include "MainFrame.h"
#include "XDialogTemplate.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/ribbon/bar.h>

namespace {

// "/autorun" starts with the desktop session, perhaps before its tray: the icon is tried this
// often, one interval apart, before the window is shown instead.
constexpr int kTrayTries = 10;
constexpr int kExitRetryMs = 50;
enum { kTrayTimer = 109, kExitTimer = 110, kTrayWatchTimer = 111 };

}  // namespace

void CMainFrame::BindTrayEvents() {
    m_TrayTimer.SetOwner(this, kTrayTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { TryAddTrayIcon(); }, kTrayTimer);
    m_TrayWatchTimer.SetOwner(this, kTrayWatchTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { CheckTrayHost(); }, kTrayWatchTimer);
    m_ExitTimer.SetOwner(this, kExitTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { ExitFromMainLoop(); }, kExitTimer);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseWindow, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    SetCommandHandler(mq::shell::kShowHideCommand, [this](int) { OnShowHide(); });
    SetCommandHandler(mq::shell::kShowArchiveCommand, [this](int) { OnShowArchive(); });
    SetCommandHandler(mq::shell::kExitCommand, [this](int) { OnExit(); });
}

// ---- the icon

void CMainFrame::AddTrayIcon() {
    m_pTray = std::make_unique<CTrayIcon>();
    m_nTrayTries = 0;
    TryAddTrayIcon();
}

void CMainFrame::TryAddTrayIcon() {
    if (!m_pTray || m_bExiting) return;
    ++m_nTrayTries;
    // The icon's events come while its own menu or click is being handled: the window acts
    // once that is over. While a modal dialog is open, the icon and its menu bring that dialog
    // to the front; only "Stop all vigilets" goes on to act.
    CTrayIcon::CHandlers handlers{[this] {
                                      CallAfter([this] {
                                          if (!BringModalDialogToFront()) OnTrayActivate();
                                      });
                                  },
                                  [this](int command) {
                                      CallAfter([this, command] {
                                          if (command == mq::shell::ID_STOP_ALL || !BringModalDialogToFront())
                                              ExecuteCommand(command);
                                      });
                                  }};
    if (m_pTray->Add(std::move(handlers))) {
        m_TrayWatchTimer.Start(m_nTrayRetryMs);
        return;
    }
    if (!m_App.m_bAutorun) return;
    if (m_nTrayTries < kTrayTries) {
        m_TrayTimer.StartOnce(m_nTrayRetryMs);
        return;
    }
    // No tray came: the window shows, or nothing would reach it.
    RestoreFromTray();
}

void CMainFrame::CheckTrayHost() {
    if (m_bExiting || !m_pTray || !m_pTray->IsAdded() || m_pTray->IsHostPresent()) {
        m_nTrayHostMisses = 0;
        return;
    }
    // A tray that is restarting is gone for a moment only: two looks in a row without it.
    if (IsShown() || ++m_nTrayHostMisses < 2) return;
    m_nTrayHostMisses = 0;
    // The tray went away while the window was in it: the window comes back minimised, with its
    // taskbar entry, so that nothing becomes unreachable. It is minimised before it is shown, so
    // that it is mapped minimised: asked for once it was shown, a window manager still taking
    // the window on could miss the request and leave it open.
    m_App.m_bAutorun = false;
    Iconize(true);
    Show();
}

void CMainFrame::RemoveTrayIcon() {
    m_TrayTimer.Stop();
    m_TrayWatchTimer.Stop();
    if (m_pTray) m_pTray->Remove();
}

void CMainFrame::OnTrayActivate() {
    if (m_bExiting) return;
    if (IsShown() && !IsIconized())
        HideToTray();
    else
        RestoreFromTray();
}

void CMainFrame::OnShowArchive() {
    RestoreFromTray();
    SelectMainView(3);
}

// ---- closing

void CMainFrame::SaveStateOnClose() {
    const int page = m_pRibbon ? m_pRibbon->GetActivePage() : -1;
    const int category =
        page >= 0 && page < static_cast<int>(m_Pages.size()) ? m_Pages[static_cast<size_t>(page)].view : -1;
    m_Lifecycle.SaveStateOnClose(category);
}

void CMainFrame::OnCloseWindow(wxCloseEvent& event) {
    if (m_bExiting) return;
    using mq::shell::CClosePlan;
    // A close that cannot be refused is the session's end: it always ends the program.
    const mq::shell::CloseSource source =
        event.CanVeto() ? mq::shell::CloseSource::CloseButton : mq::shell::CloseSource::SessionEnd;
    const CClosePlan plan = mq::shell::DecideClose(source, m_App.GetBool(u"CloseToTray"), m_App.m_bRestartRequested,
                                                   m_pTray && m_pTray->IsAdded());
    if (plan.action == CClosePlan::Destroy) {
        m_App.m_bRestartRequested = plan.spawnAfterLockRelease;
        m_bExitKeepsPlacement = true;
        ExitFromMainLoop();
        return;
    }
    event.Veto();
    // The window goes first; the runs go on while it is away.
    if (plan.action == CClosePlan::Hide)
        HideToTray();
    else
        Iconize(true);
    if (plan.save) SaveStateOnClose();
}

void CMainFrame::OnIconize(wxIconizeEvent& event) {
    event.Skip();
    if (!event.IsIconized() || m_bExiting) return;
    if (mq::shell::HideOnMinimise(m_App.GetBool(u"MinimizeToTray"), m_pTray && m_pTray->IsAdded())) {
        // After the toolkit has done its part of the minimising.
        CallAfter([this] {
            if (IsIconized() && IsShown()) HideToTray();
        });
    }
}

bool CMainFrame::EndModalBeforeExit() {
    if (CXDialogTemplate::EndInnermostModalForStop()) return true;
    // The window is destroyed from the main loop only, never under a nested one.
    wxEventLoopBase* main = wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
    return main && wxEventLoopBase::GetActive() != main;
}

bool CMainFrame::BringModalDialogToFront() {
    wxDialog* dialog = CXDialogTemplate::InnermostModal();
    if (!dialog) return false;
    if (IsShown() && IsIconized()) Iconize(false);
    if (dialog->IsIconized()) dialog->Iconize(false);
    dialog->Show();
    dialog->Raise();
    return true;
}

void CMainFrame::OnExit() {
    if (m_bExiting) return;
    // A modal dialog holds the program: it comes to the front, so that the user sees what is
    // open, and nothing typed into it is lost. Exit is chosen again once it is closed.
    if (BringModalDialogToFront()) return;
    const mq::shell::CClosePlan plan =
        mq::shell::DecideClose(mq::shell::CloseSource::ExitCommand, m_App.GetBool(u"CloseToTray"),
                               m_App.m_bRestartRequested, m_pTray && m_pTray->IsAdded());
    m_App.m_bRestartRequested = plan.spawnAfterLockRelease;
    m_bExitKeepsPlacement = true;
    ExitFromMainLoop();
}

void CMainFrame::ExitFromMainLoop() {
    if (m_bExiting) return;
    if (EndModalBeforeExit()) {
        m_ExitTimer.StartOnce(kExitRetryMs);
        return;
    }
    Exit();
}

void CMainFrame::StartNewInstance() {
    if (m_Owner.startNewInstance) m_Owner.startNewInstance();
}

// ---- "/open": the file goes into the editor once the list is loaded

void CMainFrame::OpenInEditor(const CString& file) {
    // Nor does a closing window open the editor (a stop signal came before the start).
    if (!m_bExiting) EditFile(file, -1);
}
