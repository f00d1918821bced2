// QLMain: one instance per user, the application state set up through the core, then the main
// window, which starts the program, drives the scheduler and ends it. Each finished run is
// reported as one line on standard output: the vigilet's name, its last-run status and its result
// count, separated by tabs, and for an "Error" the reason. A run that the end of the program cut
// short does not count: its line says "Stopped", the count the vigilet keeps and why. SIGINT,
// SIGTERM and SIGHUP (the terminal it was started from closed) end it: the window closes and the
// list, the settings and the remembered answers are saved. Started to outlive its terminal
// (nohup), it keeps ignoring SIGHUP.
#include "AppGlobal.h"
#include "CommonFunctions.h"
#include "CrashReport.h"
#include "InstanceLock.h"
#include "MainFrame.h"
#include "Registry.h"
#include "TervaneApp.h"
#include "WindowServicesWx.h"
#include "WxText.h"
#include "XDialogTemplate.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
// The toolkit's own box, which needs wx/msgdlg.h before it.
#include <wx/generic/msgdlgg.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kAlreadyRunning = "My Quorrel already running.\nThe second copy can't be started.";

// The web-browsing plug-in's history part. Only the genuine Tervane object answers HasExtensions,
// so another module listed under code 1 is never taken for it.
MQ_REACHES_PLUGIN_CLASSES CHistoryMenu* HistoryOf(CPluginBase* web) {
    return web && web->HasExtensions() ? static_cast<CTervaneApp*>(web) : nullptr;
}

// The crash filter is in place before the application object exists and is put back after it.
struct CCrashFilter {
    CCrashFilter() { InstallCrashReportFilter(); }
    ~CCrashFilter() { RestoreCrashReportFilter(); }
};

}  // namespace

class CQLMainApp : public wxApp, public CAppGlobal {
public:
    bool OnInit() override;
    int OnExit() override;
    int ExitCode() const { return m_nExitCode; }

    // A stop signal: ends the open modal windows one after another, then closes the main window
    // once the main loop runs again.
    void RequestStop();

    unsigned m_nApplicationLook = 545;
    bool m_bHiColorIcons = true;

private:
    // A message that ends the start: standard error and a plain box without owner.
    bool Refuse(const CString& message);
    void ContinueStop();

    std::unique_ptr<mq::CInstanceLock> m_pLock;
    CMainFrame* m_pFrame = nullptr;
    wxTimer m_StopTimer;
    int m_nExitCode = 0;
    bool m_bStopRequested = false;
};

wxIMPLEMENT_APP_NO_MAIN(CQLMainApp);

namespace {
void OnStopSignal(int) { wxGetApp().RequestStop(); }

// SIGHUP was ignored when the program started (nohup): it is to go on after its terminal closes.
bool g_bHangupIgnored = false;
}  // namespace

bool CQLMainApp::Refuse(const CString& message) {
    m_nExitCode = 1;
    std::fprintf(stderr, "%s\n", message.ToUtf8().c_str());
    std::fflush(stderr);
    if (!m_bStopRequested) {
        wxGenericMessageDialog box(nullptr, mq::ui::ToWx(message), "My Quorrel", wxOK | wxICON_ERROR);
        box.ShowModal();
    }
    return false;
}

bool CQLMainApp::OnInit() {
    SetSignalHandler(SIGINT, OnStopSignal);
    SetSignalHandler(SIGTERM, OnStopSignal);
    if (!g_bHangupIgnored) SetSignalHandler(SIGHUP, OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);
    SetCrashReportHook(ShowCrashDialog);
    m_StopTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ContinueStop(); });

    // One instance per set of data, before anything is written: the lock lives in the data folder
    // that holds the list and the settings. Without that folder Init refuses the start.
    const std::string dataFolder = FindDataFolder().ToUtf8();
    m_pLock = std::make_unique<mq::CInstanceLock>();
    switch (mq::fs::IsDirectory(dataFolder) ? m_pLock->TryAcquire(dataFolder) : mq::CInstanceLock::Taken) {
        case mq::CInstanceLock::Taken: break;
        case mq::CInstanceLock::HeldElsewhere: return Refuse(CString(kAlreadyRunning));
        case mq::CInstanceLock::Unusable:
            return Refuse(CString::Formatted(u"QLMain: the lock file %S cannot be used: %S", m_pLock->Path(),
                                             std::string(std::strerror(m_pLock->Error()))));
    }

    for (int k = 0; k < argc; ++k) m_CommandLineArgs.push_back(CString::FromUtf8(argv[k].utf8_str().data()));
    // The document of the command line must be a file that is there (the window opens none yet).
    const CString problem = CCommandLine::DocumentProblem(CCommandLine::Parse(m_CommandLineArgs).document);
    if (!problem.IsEmpty()) return Refuse(problem);

    SetBrowserHistoryAccess({[](CPluginBase* web, const CString& path) MQ_REACHES_PLUGIN_CLASSES {
                                 if (CHistoryMenu* history = HistoryOf(web)) history->Load(path);
                             },
                             [](CPluginBase* web, const CString& path) MQ_REACHES_PLUGIN_CLASSES {
                                 if (CHistoryMenu* history = HistoryOf(web)) history->Save(path);
                             }});
    if (!Init()) {
        // The text stands; what is wrong, when a file is to blame, follows on its own line.
        const CString why = GetStartProblem();
        return Refuse(why.IsEmpty() ? CString(kCantStartMessage) : CString(kCantStartMessage) + u"\n" + why);
    }
    for (const CString& problemText : GetSettingProblems())
        std::fprintf(stderr, "QLMain: %s\n", problemText.ToUtf8().c_str());
    m_nApplicationLook =
        mq::registry::ReadDword(mq::registry::Root::CurrentUser, kProgramKey, u"ApplicationLook").value_or(545);
    mq::ui::InstallWindowServices();

    m_pFrame = new CMainFrame(*this, {[this] { m_pLock.reset(); }, [] { CCommonFunctions::LaunchOwnExecutable(); }});
    if (!m_pFrame->CreateFrame()) {
        m_pFrame->Destroy();
        m_pFrame = nullptr;
        return Refuse(u"Failed to create empty document.");
    }
    SetTopWindow(m_pFrame);
    m_pFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_pFrame) m_pFrame = nullptr;
        event.Skip();
    });
    if (!m_bAutorun) m_pFrame->Show();
    if (m_bStopRequested) CallAfter([this] { ContinueStop(); });
    return true;
}

int CQLMainApp::OnExit() {
    std::fflush(stdout);
    return wxApp::OnExit();
}

void CQLMainApp::RequestStop() {
    m_bStopRequested = true;
    ContinueStop();
}

void CQLMainApp::ContinueStop() {
    // A message box ends with -1, any other dialog with Cancel.
    if (CXDialogTemplate::EndInnermostModalForStop()) {
        m_StopTimer.StartOnce(50);
        return;
    }
    if (!m_pFrame || m_pFrame->IsExiting()) return;
    // The window is closed from the main loop only, never under a nested one.
    if (!GetMainLoop() || wxEventLoopBase::GetActive() != GetMainLoop()) {
        m_StopTimer.StartOnce(50);
        return;
    }
    m_pFrame->Exit();
}

// A failed toolkit assertion is the program's fault, not the user's business: it goes to standard
// error, and the program carries on without a dialog.
void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "QLMain: wx assertion failed in %s (%s:%d): %s%s%s\n", func.utf8_str().data(),
                 file.utf8_str().data(), line, cond.utf8_str().data(), msg.empty() ? "" : ": ", msg.utf8_str().data());
    std::fflush(stderr);
}

int main(int argc, char** argv) {
    const CCrashFilter crashFilter;
    struct sigaction hangup {};
    g_bHangupIgnored = ::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler == SIG_IGN;
    wxSetAssertHandler(ReportAssertion);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "QLMain: My Quorrel needs a graphical display, and none could be opened.\n");
        return 1;
    }
    int code = 1;
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
        code = wxGetApp().ExitCode();
    } else {
        code = wxGetApp().ExitCode() ? wxGetApp().ExitCode() : 1;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
