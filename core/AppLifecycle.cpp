#include "AppLifecycle.h"

#include "AppGlobal.h"
#include "FileSystem.h"
#include "MessageText.h"
#include "ResStrings.h"
#include "Xml.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace {

constexpr const char16_t* kFrameTitle = u"My Quorrel";
constexpr const char16_t* kFrameVersion = u"1.0";

// A text for one line of output: control characters become spaces.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

bool IsSwitch(const CString& arg, const char16_t* name) { return arg.CompareNoCase(name) == 0; }

// "/" followed by a word of letters: what the toolkit's parser takes for a switch it does not know.
bool LooksLikeSwitch(const CString& arg) {
    if (arg.GetLength() < 2 || arg[0] != u'/') return false;
    for (int k = 1; k < arg.GetLength(); ++k) {
        const char16_t c = arg[k];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
    }
    return true;
}

const char* ErrorText() { return errno ? std::strerror(errno) : "unknown error"; }

// Why a list file that is there could not be read.
std::string ListReadError(const std::string& path) {
    constexpr uint64_t kLargestList = 256ull << 20;  // the most the list reader takes
    uint64_t size = 0;
    if (!mq::fs::IsRegularFile(path) || !mq::fs::FileSize(path, size)) return "it is not a regular file";
    if (size > kLargestList) return "it is larger than 256 MiB";
    std::string bytes;
    errno = 0;
    if (!mq::fs::ReadFile(path, bytes, kLargestList)) return ErrorText();
    // The reader's own words, with the line and column where it stopped.
    const std::string problem = mq::XmlFileProblem(path, kLargestList);
    if (problem.rfind("it ", 0) == 0) return problem;
    return problem.empty() ? "it is not a well-formed vigilet list"
                           : "it is not a well-formed vigilet list: " + problem;
}

// The message on vigilets of another version, which the user may switch off.
constexpr UINT kOtherVersionMessage = 572;

CString FolderSetting(CAppGlobal& app, const char16_t* name, const CString& fallback) {
    const CString value = app.GetValue(name);
    return value.IsEmpty() ? fallback : value;
}

}  // namespace

// ---- command line

CCommandLine CCommandLine::Parse(const std::vector<CString>& args) {
    CCommandLine line;
    bool switchesDone = false;
    for (size_t k = 1; k < args.size(); ++k) {
        const CString& arg = args[k];
        if (IsSwitch(arg, u"/open")) {
            if (switchesDone) continue;
            if (k + 1 < args.size() && !args[k + 1].IsEmpty()) {
                line.fileToOpen = args[k + 1];
                line.open = true;
            }
        } else if (IsSwitch(arg, u"/autorun")) {
            if (!switchesDone) line.autorun = true;
            switchesDone = true;
        } else if (IsSwitch(arg, u"/fulldump")) {
            if (!switchesDone) line.fullDump = true;
        } else if (line.document.IsEmpty() && !LooksLikeSwitch(arg) && !(k > 1 && IsSwitch(args[k - 1], u"/open"))) {
            line.document = arg;
        }
    }
    if (line.open) line.document = line.fileToOpen;
    return line;
}

CString CCommandLine::DocumentProblem(const CString& document) {
    if (document.IsEmpty()) return CString();
    const std::string path = document.ToUtf8();
    std::string why = mq::fs::RegularFileProblem(path);
    if (why.empty()) return CString();
    if (mq::fs::IsDirectory(path)) return CString::Formatted(u"%s\nThis is a folder, not a file.", document);
    if (mq::fs::IsMissing(path)) return CString::Formatted(u"%s\nThe file cannot be found.", document);
    // What is there is no file to open (a FIFO, a device), or the system cannot look at it.
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return CString::Formatted(u"%s\n%S.", document, why);
}

// ---- progress indicator

CRibbonProgress::Change CRibbonProgress::Show(bool show, int freeWidth) {
    if (!show) {
        const bool had = IsShown();
        m_nPosition = -1;
        return had ? Change::Removed : Change::None;
    }
    if (IsShown() || freeWidth < kMinFreeWidth) return Change::None;
    m_nWidth = std::min(freeWidth, kMaxWidth);
    m_nPosition = 0;
    return Change::Added;
}

bool CRibbonProgress::Tick() {
    if (!IsShown()) return false;
    if (m_nPosition >= kLastPosition) {
        Show(false, 0);
        return true;
    }
    ++m_nPosition;
    return false;
}

// ---- repaints

void CRepaintCoalescer::PostRowRepaint(const CString& path) {
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Pending.insert(path);
        post = !m_bPosted;
        m_bPosted = true;
    }
    if (post && m_Post) m_Post();
}

std::vector<CString> CRepaintCoalescer::Drain() {
    std::set<CString> pending;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        pending.swap(m_Pending);
        m_bPosted = false;
    }
    return {pending.begin(), pending.end()};
}

// ---- lifecycle

CAppLifecycle::CAppLifecycle(CAppGlobal& app, ILifecycleHost& host)
    : m_App(app), m_Host(host), m_Repaints([&host] { host.PostRepaints(); }),
      m_ListSaver([this] { return WriteListAfterRuns(); }) {}

CAppLifecycle::~CAppLifecycle() = default;

bool CAppLifecycle::Create() {
    m_CommandLine = CCommandLine::Parse(m_App.m_CommandLineArgs);
    m_App.m_bAutorun = m_CommandLine.autorun;
    m_App.m_bOpenFile = m_CommandLine.open;
    m_App.m_strFileToOpen = m_CommandLine.fileToOpen;
    StartEarlyListRead();

    if (!m_App.m_bAutorun) m_Host.ShowSplash();
    m_Host.CreateStatusImages();
    m_Host.ApplyStoredLook();
    m_Host.CreateRibbonAndStatusBar();
    if (!m_Host.CreateCaptionBar()) return false;
    if (!m_Host.CreateArchivePanes()) return false;
    m_Host.CreateAddressToolbars();
    m_Host.DockPanes();
    m_Host.CreateMainViews();
    MakePrivateTempFolder();
    CreateWorkers();
    // New runs are filed into the store only while the archive module is loaded. The watch comes
    // before the archive is read, so that no run stored meanwhile goes unseen.
    if (m_App.m_TaskModel.GetResultArchivePlugin())
        m_Host.WatchArchiveBeforeReading(FolderSetting(m_App, u"ResultArchivePath", m_App.m_strSnapshotsFolder));
    LinkPlugins();
    m_Host.SetMainWindowPointer();

    CMessageBoxParams params;
    params.dwOptions = 6;
    m_App.CMessageBoxEx::Init(401, 0, &params, m_App.m_strMessagesPath);

    m_Host.CreateBalloonTip();
    m_Host.AddTrayIcon();
    m_Host.SetFrameTitle(CString::Formatted(u"%s %s", kFrameTitle, kFrameVersion));
    m_Host.StartStartupTimers();
    if (m_App.m_bAutorun) m_Host.HideFrame();
    return true;
}

void CAppLifecycle::MakePrivateTempFolder() {
    // The program's own files go into a folder of its own: TempPath may name a folder that also
    // holds the user's files, and only this folder is ever removed.
    const CString base = FolderSetting(m_App, u"TempPath", m_App.m_strTempFolder);
    std::string pattern = mq::fs::Join(base.ToUtf8(), "QLMain-XXXXXX");
    if (::mkdtemp(pattern.data())) m_strPrivateTemp = CString(pattern) + u"/";
}

void CAppLifecycle::CreateWorkers() {
    // Monitoring never depends on a view: the slots are always made.
    CTaskThreadManager& scheduler = m_App.m_ThreadManager;
    scheduler.SetRunHost(&m_App.m_TaskModel.GetModules(), &m_App.m_ResultStore);
    scheduler.SetRunShortcut(&m_App.m_RunShortcut);
    scheduler.SetRunFunction(&CTaskBase::RunVigilet);
    scheduler.SetRunFinishedHandler([this](const CRunOutcome& outcome) {
        bool post = false;
        {
            std::lock_guard<std::mutex> guard(m_LogLock);
            // A run stopped before it began ran nothing: its entry still shows the run before.
            if (outcome.m_bBegun) m_RunLines.push_back(RunLine(outcome));
            // What failed in the run beyond its status goes to standard error, a line each.
            const std::string name = Printable(mq::ShortForMessage(outcome.m_strName.ToUtf8()));
            for (int pos = 0; pos >= 0;) {
                const CString failure = outcome.m_strFailures.Tokenize(u"\n", pos);
                if (!failure.IsEmpty()) m_RunFailures.push_back("QLMain: " + name + ": " + failure.ToUtf8() + "\n");
            }
            if (!outcome.m_bStopped) m_bRunCompleted = true;
            post = !m_bLogPosted;
            m_bLogPosted = true;
        }
        if (post) m_Host.PostRunLog();
        // Its outcome is in the entry: on disk soon, so that a crash does not lose it. A run cut
        // short by the end of the program left the entry as the list file has it.
        if (!outcome.m_bCutShort) m_ListSaver.RunEnded();
    });
    scheduler.InitThreadSlots(m_App.GetInt(u"TaskThreadMaxCount"), &m_Repaints);
    m_strSavedListPath = m_App.m_strVigiletListPath;
    m_ListSaver.SetFailureHandler([this](bool failing) {
        m_Host.PostListWriteProblem(failing ? CString::Formatted(u"The vigilet list could not be saved to %s: %S.",
                                                                 m_strSavedListPath, m_strListWriteFailure)
                                            : CString());
    });
    m_ListSaver.Start();
    m_bWorkersCreated = true;
}

bool CAppLifecycle::WriteListAfterRuns() {
    errno = 0;
    try {
        if (m_App.m_TaskModel.SaveVigiletList(m_strSavedListPath)) return true;
        m_strListWriteFailure = ErrorText();
    } catch (const std::bad_alloc&) {
        m_strListWriteFailure = "there was not enough memory for its text";
    }
    return false;
}

void CAppLifecycle::LinkPlugins() {
    CTaskBase& model = m_App.m_TaskModel;
    const HWND window = m_Host.MainWindowHandle();
    for (int code : {MODULE_CODE_WEB_PAGES, MODULE_CODE_SNAPSHOTS, MODULE_CODE_ALERTS, MODULE_CODE_ANALYSIS}) {
        if (CPluginBase* plugin = model.GetPluginByCode(code)) plugin->SetMainWindow(window);
    }
    m_Host.InitArchivePane();
    if (!model.GetResultArchivePlugin()) return;
    m_App.m_ResultStore.m_pLogicalModule = model.GetLogicalPlugin();
    if (m_Host.LoadArchive(FolderSetting(m_App, u"ResultArchivePath", m_App.m_strSnapshotsFolder), m_App.m_ResultStore))
        m_Host.ShowArchiveInPane();
}

bool CAppLifecycle::ContinueStartup() {
    switch (m_nStartupStep) {
        case 0:
            m_Host.KillStartupTimer();
            m_Host.SetBalloonDisabled(!m_App.GetBool(u"ShowBallonTooltip"));
            m_Host.SelectSavedView(m_App.GetInt(u"RibbonCategory"));
            if (!m_App.m_bAutorun) m_Host.HideSplash();
            if (m_App.m_bFirstRun) m_Host.BringForwardOnFirstRun();
            // The scheduler ticks while these dialogs wait for the user.
            m_bInStartupDialog = true;
            m_Host.OfferCrashReport();
            m_bWizardFinished = WizardDue() && m_Host.RunStartWizard();
            m_bInStartupDialog = false;
            if (m_bWizardFinished) FinishWizard();
            break;
        case 1:
            if (!m_Host.ReloadVigilets()) LoadVigiletList();
            break;
        case 2:
            // The archive is read anew, whether or not the read while the frame was made
            // succeeded: the wizard may have moved it or added the demonstration runs, and a
            // folder that could not be read then may be readable now.
            m_Host.RefreshArchive();
            m_Host.EnableArchiveTree();
            m_Host.StartUpdateTimer();
            m_App.m_bStartingUp = false;
            TellProblems(true);
            // The "/open" file goes into the editor only now, so that saving from the editor
            // writes the whole list and not one that holds only that vigilet; the vigilets run
            // while it is open.
            if (m_App.m_bOpenFile) {
                m_App.m_bOpenFile = false;
                m_Host.OpenInEditor(m_App.m_strFileToOpen);
            }
            break;
        default: return false;
    }
    return ++m_nStartupStep <= 2;
}

void CAppLifecycle::RunStartup() {
    while (ContinueStartup()) {
    }
}

bool CAppLifecycle::WizardDue() const { return m_App.GetBool(u"ShowStartupWizard") && !m_App.m_bAutorun; }

void CAppLifecycle::FinishWizard() {
    const CString oldArchive = m_App.GetValue(u"ResultArchivePath");
    for (const char16_t* name : {u"ResultArchivePath", u"VigiletsPath"}) {
        CString folder = m_App.GetValue(name);
        if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/') {
            folder += u'/';
            m_App.SetValue(name, folder);
        }
    }
    m_App.m_strSnapshotsFolder = FolderSetting(m_App, u"ResultArchivePath", m_App.m_strSnapshotsFolder);
    m_App.m_strVigiletsFolder = FolderSetting(m_App, u"VigiletsPath", m_App.m_strVigiletsFolder);
    m_Host.SetBalloonDisabled(!m_App.GetBool(u"ShowBallonTooltip"));
    if (m_App.GetBool(u"InstallDemoData")) {
        m_Host.ShowWaitCursor(true);
        CDemoInstaller::Install(m_App);
        m_Host.ShowWaitCursor(false);
    }
    if (!m_App.SaveSettings()) {
        Report(CString::Formatted(u"The settings could not be saved to %s: %S.", m_App.m_strSettingsPath,
                                  std::string(ErrorText())));
    }
    if (m_App.GetValue(u"ResultArchivePath") != oldArchive && m_App.m_TaskModel.GetResultArchivePlugin())
        m_Host.WatchArchive(m_App.m_strSnapshotsFolder);
}

// A read of the list file aside: the live list is never emptied while a worker or the queue
// points into it.
struct CAppLifecycle::CListRead {
    CString listPath, vigiletsFolder;
    std::mutex lock;
    CTaskBase list{lock};
    std::vector<CString> otherVersions, dropped, duplicates;
    bool read = false;
};

std::unique_ptr<CAppLifecycle::CListRead> CAppLifecycle::ReadList(const CString& listPath,
                                                                  const CString& vigiletsFolder) {
    auto result = std::make_unique<CListRead>();
    result->listPath = listPath;
    result->vigiletsFolder = vigiletsFolder;
    result->read = result->list.LoadVigiletList(listPath, vigiletsFolder, &result->otherVersions, &result->dropped,
                                                &result->duplicates);
    return result;
}

void CAppLifecycle::StartEarlyListRead() {
    if (WizardDue()) return;
    try {
        m_EarlyListRead = std::async(std::launch::async, &CAppLifecycle::ReadList, m_App.m_strVigiletListPath,
                                     FolderSetting(m_App, u"VigiletsPath", m_App.m_strVigiletsFolder));
    } catch (const std::system_error&) {
        // No thread for it: the list is read when start-up comes to it.
    }
}

std::unique_ptr<CAppLifecycle::CListRead> CAppLifecycle::TakeEarlyListRead(const CString& listPath,
                                                                           const CString& vigiletsFolder) {
    if (!m_EarlyListRead.valid()) return nullptr;
    std::unique_ptr<CListRead> early;
    try {
        early = m_EarlyListRead.get();
    } catch (const std::exception&) {
        return nullptr;  // it ran out of memory: read again now
    }
    if (early->listPath != listPath || early->vigiletsFolder != vigiletsFolder) return nullptr;
    return early;
}

bool CAppLifecycle::LoadVigiletList() {
    CTaskBase& model = m_App.m_TaskModel;
    CTaskThreadManager& scheduler = m_App.m_ThreadManager;
    const CString vigiletsFolder = FolderSetting(m_App, u"VigiletsPath", m_App.m_strVigiletsFolder);
    // Nothing is written after runs while the file is read: a write landing after a failed read
    // would replace the file the program has just left as the user's.
    m_ListSaver.SetEnabled(false);
    std::unique_ptr<CListRead> fresh = TakeEarlyListRead(m_App.m_strVigiletListPath, vigiletsFolder);
    if (!fresh) fresh = ReadList(m_App.m_strVigiletListPath, vigiletsFolder);
    const bool read = fresh->read;
    // Each unreadable file with why, found when it was read (before the list is handed over).
    std::vector<std::pair<CString, CString>> unreadable;
    for (const CTaskListEntry& entry : fresh->list.GetTaskList())
        if (!entry.m_strFileProblem.IsEmpty()) unreadable.emplace_back(entry.m_strPath, entry.m_strFileProblem);
    const std::vector<CString>& otherVersions = fresh->otherVersions;
    const std::vector<CString>& dropped = fresh->dropped;
    m_bLastListRead = read;
    if (read) {
        model.SetVigiletList(std::move(fresh->list.GetTaskList()), fresh->list.GetVisibleRows());
        // The live entries gave their run fields; a vigilet of another version stays disabled.
        std::lock_guard<std::mutex> guard(scheduler.GetLock());
        for (CTaskListEntry& entry : model.GetTaskList()) {
            if (entry.m_bDeleted || entry.IsBusy()) continue;
            if (std::find(otherVersions.begin(), otherVersions.end(), entry.m_strPath) != otherVersions.end())
                entry.m_nState = VIGILET_STATE_DISABLED;
        }
    }
    // A list file that is there but cannot be read, or whose vigilets folder is away, stays the
    // user's: it is not replaced by the empty list the program then runs with.
    const std::string listPath = m_App.m_strVigiletListPath.ToUtf8();
    const bool listFileThere = mq::fs::Type(listPath, false) != mq::fs::EntryType::None;
    const bool folderThere = mq::fs::IsDirectory(vigiletsFolder.ToUtf8());
    m_bListLoaded = read || (!listFileThere && folderThere);
    m_ListSaver.SetEnabled(m_bListLoaded);
    if (!read && !folderThere) {
        const CString kept =
            listFileThere ? CString::Formatted(u"the vigilet list %S is left as it is and ", listPath) : CString();
        Report(CString::Formatted(u"the vigilets folder %s is missing or not a folder; %sno vigilet runs.",
                                  vigiletsFolder, kept));
    } else if (!read && listFileThere) {
        Report(CString::Formatted(u"the vigilet list %S cannot be read (%S); it is left as it is and no vigilet runs.",
                                  listPath, ListReadError(listPath)));
    }
    if (!dropped.empty()) {
        Report(CString::Formatted(u"left out of the vigilet list, their files being missing (vigilets folder %s):",
                                  vigiletsFolder),
               dropped);
    }
    if (!unreadable.empty()) {
        std::vector<CString> names;
        for (const auto& [path, why] : unreadable) names.push_back(path + u": " + why);
        Report(
            u"kept in the vigilet list but not run, their files being unreadable; each runs again once its file "
            u"can be read:",
            names);
    }
    if (!fresh->duplicates.empty()) {
        Report(CString::Formatted(u"left out of the vigilet list, their files being listed before under another "
                                  u"path (vigilets folder %s):",
                                  vigiletsFolder),
               fresh->duplicates);
    }
    for (const CString& path : otherVersions) {
        m_Host.ReportProblem(
            CString::Formatted(u"%s was made by another version of My Quorrel and is disabled.", path));
    }
    // In the box, with the message the user may have switched off.
    if (!otherVersions.empty() && m_App.IsShown(kOtherVersionMessage))
        m_Problems.Add(LoadResString(kOtherVersionMessage), otherVersions);
    if (read) {
        // Until the list view filters, every vigilet is a visible row.
        std::lock_guard<std::mutex> guard(scheduler.GetLock());
        std::vector<int>& rows = model.GetVisibleRows();
        rows.clear();
        for (int k = 0; k < static_cast<int>(model.GetTaskList().size()); ++k) {
            CTaskListEntry& entry = model.GetTaskList()[static_cast<size_t>(k)];
            if (entry.m_bDeleted) continue;
            entry.m_bHidden = false;
            rows.push_back(k);
        }
    }
    m_Host.RefreshListView();
    // A read after start-up (the user's reload) tells at once; start-up tells once it is done.
    if (!m_App.m_bStartingUp) TellProblems(false);
    return read;
}

void CAppLifecycle::Report(const CString& text, const std::vector<CString>& names) {
    std::string lines;
    for (const CString& name : names) lines += "\n  " + Printable(name.ToUtf8());
    m_Host.ReportProblem(text + CString(lines));
    m_Problems.Add(text, names);
}

void CAppLifecycle::TellProblems(bool startingUp) {
    if (m_Problems.IsEmpty()) return;
    const CString text = m_Problems.Text(startingUp ? u"My Quorrel found these problems as it started:"
                                                    : u"My Quorrel found these problems as it read the vigilet list:");
    m_Problems.Clear();
    m_Host.ShowProblems(text);
}

void CAppLifecycle::Tick() {
    if (m_bDestroying) return;
    // While start-up goes on, a pass runs only as long as start-up waits in one of its dialogs;
    // a tick between its steps is taken once they are done, as it would have been had they been
    // one step. A pass before the list is loaded finds nothing to start, and a full one puts the
    // next full pass AnalyzeTaskPeriodSec ticks later.
    if (!m_App.m_bStartingUp || m_bInStartupDialog) {
        m_App.m_ThreadManager.ScheduleTasks(&m_App.m_TaskModel.GetTaskList(),
                                            m_Ticker.NextTickRetryOnly(m_App.GetInt(u"AnalyzeTaskPeriodSec")));
    }
    m_Host.UpdateRunningCount(CountRunning());
}

int CAppLifecycle::CountRunning() const {
    std::lock_guard<std::mutex> guard(m_App.m_ThreadManager.GetLock());
    int running = 0;
    for (const CTaskListEntry& entry : m_App.m_TaskModel.GetTaskList()) {
        if (!entry.m_bDeleted && entry.m_nState == VIGILET_STATE_RUNNING) ++running;
    }
    return running;
}

void CAppLifecycle::CheckForUpdates() {
    if (m_bUpdateCheckStarted || !m_App.GetBool(u"CheckUpdates")) return;
    const int day = mq::clock::Now().wDay;
    if (day != 1 && day != 15 && day != 28) return;
    m_bUpdateCheckStarted = true;
    m_Host.StartUpdateCheck();
}

void CAppLifecycle::SaveStateOnClose(int ribbonCategory) {
    CProblemReport unsaved;
    const auto report = [&](const CString& text) {
        m_Host.ReportProblem(text);
        unsaved.Add(text);
    };
    if (ribbonCategory >= 0) m_App.SetInt(u"RibbonCategory", ribbonCategory);
    if (m_bListLoaded) {
        // The saved list says "None" for every vigilet that is not disabled; the entries in
        // memory keep their states, since runs may go on while the window only hides.
        errno = 0;
        if (!m_App.m_TaskModel.SaveVigiletList(m_App.m_strVigiletListPath, CTaskBase::SavedStates::Resting)) {
            report(CString::Formatted(u"the vigilet list could not be saved to %s: %S.", m_App.m_strVigiletListPath,
                                      std::string(ErrorText())));
        }
    }
    errno = 0;
    if (!m_App.SaveSettings()) {
        report(CString::Formatted(u"the settings could not be saved to %s: %S.", m_App.m_strSettingsPath,
                                  std::string(ErrorText())));
    }
    m_App.CMessageBoxEx::SaveSettings();
    if (!unsaved.IsEmpty()) m_Host.ShowSaveProblems(unsaved.Text(u"My Quorrel could not save everything:"));
}

std::shared_ptr<void> CAppLifecycle::HoldListWrites() {
    m_ListSaver.Hold();
    return std::shared_ptr<void>(nullptr, [this](void*) { m_ListSaver.Release(); });
}

void CAppLifecycle::Destroy() {
    m_bDestroying = true;
    // The closing save has written the list with the runs under way as they were before they
    // began. The runs the end stops now while still at their items do not count and leave it as
    // it is; those that ended meanwhile are written before their lines are.
    m_App.m_ThreadManager.StopAllTasksAtEnd();
    if (!m_ListSaver.Finish()) {
        m_Host.ReportProblem(CString::Formatted(u"the vigilet list could not be saved to %s: %S.", m_strSavedListPath,
                                                m_strListWriteFailure));
    }
    WriteRunLog();
    m_Host.EndUpdateCheck();
    m_Host.StopTimers();
    if (!m_strPrivateTemp.IsEmpty()) {
        mq::fs::RemoveTree(m_strPrivateTemp.ToUtf8());
        m_strPrivateTemp.Empty();
    }
    // The worker threads end before the plug-ins' code goes: an idle one is joined here.
    m_App.m_ThreadManager.CloseThreads();
    const bool runStillInPlugin = m_App.m_ThreadManager.HasGivenUpRuns();
    m_App.SetGivenUpRunPending(runStillInPlugin);
    m_App.Cleanup();
    m_Host.StopWatch();
    m_Host.RemoveTrayIcon();
    m_Host.ReleaseLock();
    if (m_App.m_bRestartRequested) m_Host.StartNewInstance();
    // A given-up run may still execute inside a plug-in: its library stays loaded and nothing it
    // can reach is destroyed.
    if (runStillInPlugin) m_Host.ExitWithoutUnloading();
}

std::string CAppLifecycle::RunLine(const CRunOutcome& outcome) {
    const std::string name = Printable(mq::ShortForMessage(outcome.m_strName.ToUtf8()));
    // Not a status of the vigilet's: it keeps the one it had.
    if (outcome.m_bCutShort)
        return name + "\tStopped\t" + std::to_string(outcome.m_nResultCount) + "\t" + kStoppedByEndText + "\n";
    std::string line = name + "\t" + CTaskBase::LastRunStatusToText(outcome.m_nLastRunStatus).ToUtf8() + "\t" +
                       std::to_string(outcome.m_nResultCount);
    // Why it failed, or what it left out.
    if (outcome.m_nLastRunStatus == LAST_RUN_ERROR || outcome.m_nLastRunStatus == LAST_RUN_WARNING)
        line += "\t" + Printable(outcome.m_strError.ToUtf8());
    return line + "\n";
}

void CAppLifecycle::RunsFinished() {
    bool completed = false;
    {
        std::lock_guard<std::mutex> guard(m_LogLock);
        completed = m_bRunCompleted;
        m_bRunCompleted = false;
    }
    WriteRunLog();
    // Slots are free again: a pass that found too few goes on now rather than a full pass later;
    // runs that were stopped (Stop all, closing) start nothing new.
    if (!completed || m_bDestroying) return;
    if (m_App.m_ThreadManager.ResumeFullPass(&m_App.m_TaskModel.GetTaskList()))
        m_Host.UpdateRunningCount(CountRunning());
}

void CAppLifecycle::WriteRunLog() {
    std::vector<std::string> lines, failures;
    {
        std::lock_guard<std::mutex> guard(m_LogLock);
        lines.swap(m_RunLines);
        failures.swap(m_RunFailures);
        m_bLogPosted = false;
    }
    for (const std::string& line : lines) std::fputs(line.c_str(), m_pRunLog);
    std::fflush(m_pRunLog);
    for (const std::string& failure : failures) std::fputs(failure.c_str(), stderr);
}
