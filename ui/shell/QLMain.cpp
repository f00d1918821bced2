// QLMain until its window exists: one instance per user, start-up, the snapshot archive in the
// result store, the vigilet list, the scheduling pass once a second and an orderly end on SIGINT
// or SIGTERM. Each finished run is reported as one line on standard output: the vigilet's name,
// its last-run status and its result count (as the list shows it), and for an "Error" the reason,
// separated by tabs.
#include "AppGlobal.h"
#include "ArchiveWatcher.h"
#include "FileSystem.h"
#include "InstanceLock.h"
#include "TervaneApp.h"
#include "TaskThreadManager.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr const char* kAlreadyRunning = "My Quorrel already running.\nThe second copy can't be started.";
constexpr const char* kUsage =
    "Usage: QLMain [/autorun] [/fulldump]\n"
    "Runs My Quorrel without its window: due vigilets run in the background until SIGINT or SIGTERM.\n"
    "  /autorun   accepted; switches after it are not read\n"
    "  /fulldump  accepted and ignored\n";

volatile sig_atomic_t g_bStopRequested = 0;

extern "C" void OnStopSignal(int) { g_bStopRequested = 1; }

enum class Verdict { Run, NeedsWindow, Usage };

// The switches, compared ignoring case; "/autorun" ends the scan.
Verdict ReadSwitches(int argc, char** argv, CAppGlobal& app) {
    for (int k = 0; k < argc; ++k) app.m_CommandLineArgs.push_back(CString::FromUtf8(argv[k]));
    for (int k = 1; k < argc; ++k) {
        const CString arg = CString::FromUtf8(argv[k]);
        if (arg.CompareNoCase(u"/open") == 0) return Verdict::NeedsWindow;
        if (arg.CompareNoCase(u"/fulldump") == 0) continue;
        if (arg.CompareNoCase(u"/autorun") == 0) {
            app.m_bAutorun = true;
            break;
        }
        return Verdict::Usage;
    }
    return Verdict::Run;
}

// SIGINT and SIGTERM only set a flag. They stay blocked except while the main loop waits, so no
// worker thread is interrupted and no signal is lost between a test of the flag and the wait.
void SetUpSignals(sigset_t& waitMask) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
}

// A descriptor the main loop waits on, and what it does when the descriptor is readable.
struct CWakeSource {
    int fd;
    std::function<void()> onReadable;
};

// Sleeps until `deadline` or a stop signal, serving the wake sources meanwhile.
void WaitUntil(std::chrono::steady_clock::time_point deadline, const sigset_t& waitMask,
               const std::vector<CWakeSource>& sources) {
    std::vector<pollfd> fds;
    for (const CWakeSource& source : sources) fds.push_back({source.fd, POLLIN, 0});
    while (!g_bStopRequested) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (ppoll(fds.data(), fds.size(), &timeout, &waitMask) <= 0) continue;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents & (POLLIN | POLLERR | POLLHUP)) sources[k].onReadable();
            fds[k].revents = 0;
        }
    }
}

// A text for one line of output: control characters become spaces.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

// The system's text for errno, for a failure that set it.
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
    return "it is not a well-formed vigilet list";
}

// Row repaints have no window to go to.
class CDroppedRepaints : public CRowRepaintSink {
public:
    void PostRowRepaint(const CString&) override {}
};

// The lines of finished runs. Workers queue them with the scheduler's lock held, so they never
// wait for the output; a byte on the wake pipe has the main loop print them at once.
class CRunReport {
public:
    CRunReport() {
        if (::pipe2(m_Wake, O_NONBLOCK | O_CLOEXEC) != 0) m_Wake[0] = m_Wake[1] = -1;
    }
    ~CRunReport() {
        for (int fd : m_Wake) {
            if (fd >= 0) ::close(fd);
        }
    }
    CRunReport(const CRunReport&) = delete;
    CRunReport& operator=(const CRunReport&) = delete;

    int WakeFd() const { return m_Wake[0]; }
    void DrainWake() {
        char drain[64];
        while (m_Wake[0] >= 0 && ::read(m_Wake[0], drain, sizeof drain) > 0) {
        }
    }

    void Add(const CRunOutcome& outcome) {
        const std::string name = Printable(outcome.m_strName.ToUtf8());
        std::string line = name + "\t" + CTaskBase::LastRunStatusToText(outcome.m_nLastRunStatus).ToUtf8() + "\t" +
                           std::to_string(outcome.m_nResultCount);
        if (outcome.m_nLastRunStatus == LAST_RUN_ERROR) line += "\t" + Printable(outcome.m_strError.ToUtf8());
        line += "\n";
        // What failed in the run beyond its status goes to standard error, a line each.
        std::string failures;
        for (int pos = 0; pos >= 0;) {
            const CString failure = outcome.m_strFailures.Tokenize(u"\n", pos);
            if (!failure.IsEmpty()) failures += "QLMain: " + name + ": " + failure.ToUtf8() + "\n";
        }
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Lines.push_back(std::move(line));
            if (!failures.empty()) m_Failures.push_back(std::move(failures));
        }
        if (m_Wake[1] >= 0) (void)!::write(m_Wake[1], "", 1);
    }
    void Print() {
        std::vector<std::string> lines, failures;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            lines.swap(m_Lines);
            failures.swap(m_Failures);
        }
        for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        for (const std::string& failure : failures) std::fputs(failure.c_str(), stderr);
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_Failures;
    int m_Wake[2];
};

// The web-browsing plug-in's history part. Only the genuine Tervane object answers HasExtensions,
// so another module listed under code 1 is never taken for it.
CHistoryMenu* HistoryOf(CPluginBase* web) {
    return web && web->HasExtensions() ? static_cast<CTervaneApp*>(web) : nullptr;
}

int Run(CAppGlobal& app, const sigset_t& waitMask) {
    app.SetBrowserHistoryAccess({[](CPluginBase* web, const CString& path) {
                                     if (CHistoryMenu* history = HistoryOf(web)) history->Load(path);
                                 },
                                 [](CPluginBase* web, const CString& path) {
                                     if (CHistoryMenu* history = HistoryOf(web)) history->Save(path);
                                 }});
    if (!app.Init()) {
        std::fprintf(stderr, "%s\n", kCantStartMessage);
        return 1;
    }
    for (const CString& problem : app.GetSettingProblems()) std::fprintf(stderr, "QLMain: %s\n", problem.ToUtf8().c_str());

    CTaskThreadManager& scheduler = app.m_ThreadManager;
    CTaskBase& model = app.m_TaskModel;

    CString vigiletsFolder = app.GetValue(u"VigiletsPath");
    if (vigiletsFolder.IsEmpty()) vigiletsFolder = app.m_strVigiletsFolder;
    std::vector<CString> otherVersions;
    std::vector<CString> dropped;
    const bool listRead = model.LoadVigiletList(app.m_strVigiletListPath, vigiletsFolder, &otherVersions, &dropped);
    // A list file that is there but cannot be read, or whose vigilets folder is away, stays the
    // user's: it is not replaced by the empty list the program then runs with.
    const std::string listPath = app.m_strVigiletListPath.ToUtf8();
    const bool keepListFile = !listRead && mq::fs::Type(listPath, false) != mq::fs::EntryType::None;
    if (!listRead && !mq::fs::IsDirectory(vigiletsFolder.ToUtf8())) {
        const std::string kept = keepListFile ? "the vigilet list " + listPath + " is left as it is and " : std::string();
        std::fprintf(stderr, "QLMain: the vigilets folder %s is missing or not a folder; %sno vigilet runs.\n",
                     vigiletsFolder.ToUtf8().c_str(), kept.c_str());
    } else if (keepListFile) {
        std::fprintf(stderr, "QLMain: the vigilet list %s cannot be read (%s); it is left as it is and no vigilet runs.\n",
                     listPath.c_str(), ListReadError(listPath).c_str());
    }
    if (!dropped.empty()) {
        std::string names;
        for (const CString& path : dropped) names += "\n  " + Printable(path.ToUtf8());
        std::fprintf(stderr,
                     "QLMain: left out of the vigilet list, their files being missing or unreadable (vigilets folder %s):%s\n",
                     vigiletsFolder.ToUtf8().c_str(), names.c_str());
    }
    for (const CString& path : otherVersions) {
        std::fprintf(stderr, "QLMain: %s was made by another version of My Quorrel and is disabled.\n", path.ToUtf8().c_str());
    }
    {
        // Without a window there is no list filter: every vigilet is a visible row.
        std::lock_guard<std::mutex> guard(scheduler.GetLock());
        std::vector<int>& rows = model.GetVisibleRows();
        rows.clear();
        for (int k = 0; k < static_cast<int>(model.GetTaskList().size()); ++k) {
            model.GetTaskList()[k].m_bHidden = false;
            rows.push_back(k);
        }
    }

    CDroppedRepaints repaints;
    CRunReport report;
    scheduler.SetRunHost(&model.GetModules(), &app.m_ResultStore);
    scheduler.SetRunFunction(&CTaskBase::RunVigilet);
    scheduler.SetRunFinishedHandler([&report](const CRunOutcome& outcome) { report.Add(outcome); });
    scheduler.InitThreadSlots(app.GetInt(u"TaskThreadMaxCount"), &repaints);

    // The snapshot archive goes into the result store, where the analysis plug-in finds the
    // latest snapshot of a vigilet; runs stored later are added as they appear.
    CArchiveWatcher archiveWatcher;
    if (model.GetResultArchivePlugin()) {
        app.m_ResultStore.m_pLogicalModule = model.GetLogicalPlugin();
        const CString archiveFolder = app.GetValue(u"ResultArchivePath");
        CResultArchiveOperations().LoadArchive(archiveFolder, &app.m_ResultStore);
        archiveWatcher.Watch(archiveFolder);
    }
    auto readArchive = [&] {
        if (archiveWatcher.GetDescriptor() >= 0) archiveWatcher.ProcessEvents(&app.m_ResultStore);
    };
    const std::vector<CWakeSource> wakeSources = {
        {report.WakeFd(), [&report] { report.DrainWake(); report.Print(); }},
        {archiveWatcher.GetDescriptor(), readArchive},
    };

    CSchedulerTicker ticker;
    auto nextTick = std::chrono::steady_clock::now();
    while (!g_bStopRequested) {
        readArchive();
        scheduler.ScheduleTasks(&model.GetTaskList(), ticker.NextTickRetryOnly(app.GetInt(u"AnalyzeTaskPeriodSec")));
        report.Print();
        nextTick += std::chrono::seconds(1);
        const auto now = std::chrono::steady_clock::now();
        if (nextTick < now) nextTick = now;
        WaitUntil(nextTick, waitMask, wakeSources);
    }

    // The end: every run is stopped (one common wait), then the list and the settings are saved.
    scheduler.StopAllTasks();
    const bool runStillInPlugin = scheduler.HasGivenUpRuns();
    app.SetGivenUpRunPending(runStillInPlugin);
    report.Print();
    errno = 0;
    if (!keepListFile && !model.SaveVigiletList(app.m_strVigiletListPath)) {
        std::fprintf(stderr, "QLMain: the vigilet list could not be saved to %s: %s.\n", listPath.c_str(), ErrorText());
    }
    if (!app.SaveSettings()) {
        std::fprintf(stderr, "QLMain: the settings could not be saved to %s: %s.\n", app.m_strSettingsPath.ToUtf8().c_str(),
                     ErrorText());
    }
    app.Cleanup();
    report.Print();
    std::fflush(stderr);
    if (runStillInPlugin) {
        // A given-up run may still execute inside a plug-in: its library stays loaded and nothing
        // it can reach is destroyed.
        _exit(0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t waitMask;
    SetUpSignals(waitMask);

    // When a given-up run may still use it, the process ends (_exit) without destroying it.
    const std::unique_ptr<CAppGlobal> app = std::make_unique<CAppGlobal>();
    switch (ReadSwitches(argc, argv, *app)) {
        case Verdict::Run:
            break;
        case Verdict::NeedsWindow:
            std::fprintf(stderr, "QLMain: /open needs the main window, which this build does not have.\n");
            return 1;
        case Verdict::Usage:
            std::fputs(kUsage, stderr);
            return 2;
    }

    // Held until the process ends.
    static mq::CInstanceLock instanceLock;
    switch (instanceLock.TryAcquire()) {
        case mq::CInstanceLock::Taken:
            break;
        case mq::CInstanceLock::HeldElsewhere:
            std::fprintf(stderr, "%s\n", kAlreadyRunning);
            return 1;
        case mq::CInstanceLock::Unusable:
            std::fprintf(stderr, "QLMain: the lock file %s cannot be used: %s\n", instanceLock.Path().c_str(),
                         std::strerror(instanceLock.Error()));
            return 1;
    }

    return Run(*app, waitMask);
}
