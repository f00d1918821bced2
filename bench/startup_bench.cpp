// Start-up to a painted main window with 10,000 vigilets and 10,000 archived runs. Target: under
// 1.5 s. Measured two ways; needs an X display and should have a session bus, as a desktop
// session does (scripts/bench runs it under Xvfb and dbus-run-session). Without a bus, GLib forks
// the program while its first web view is made, looking for one; every page of its heap written
// after that fork then faults once more, which no user's start pays.
//
// The program is installed from this build as `cmake --install` installs it, with its real
// plug-ins (Tervane, Corlix and Pellam), and set up for a private home by the installed QLSetup;
// the home then gets 10,000 vigilets with their list (VigiletListOnDisk.h) and an archive of
// 10,000 runs (ArchiveOnDisk.h).
//
// BM_StartUpToPaintedMainWindow, in-process with QLMain's own start sequence and the installed
// plug-ins: from the application object, through the settings read and the plug-ins loaded, the
// main frame created (the splash, the archive read into the store and its tree filled) and shown,
// and the start-up timer's work (the vigilet list read), to the first paint of the main window's
// list with its rows (the list asking for its rows' cells). Left out is what comes before that
// sequence in QLMain's process (loading its libraries, opening the display), done once here. The
// clock is set before the vigilets' start date, so that none is due.
//
// BM_ExecToRestingMainWindow, the installed QLMain as a process, seen on the X server: from the
// exec to the last paint of its main window (found by its title when it is mapped; its paints by
// the X DAMAGE extension) before the window rests: no paint for 1.5 s while the program's main
// thread stays idle. A quiet window alone is not rest: the main thread may be reading the list
// for longer than that before it paints the rows. It includes the process's own start, and it
// ends at the window's last paint, whatever that paint is (the list's rows, or the information
// pane's page once its web process has loaded it). The vigilets' last runs are set a minute
// before the real clock's now, so that none is due; the process must print no run line.
//
// Each iteration is one start and its close; the time is the mean of the iterations, the counter
// median_ms their median. In-process, frame_median_ms is the median time to the main frame created
// (settings, plug-ins, archive and tree) and list_median_ms that from there to the painted list.
#include "AppGlobal.h"
#include "ArchiveOnDisk.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "MainFrame.h"
#include "ProgramHome.h"
#include "TervaneApp.h"
#include "VigiletListOnDisk.h"
#include "WindowRegistry.h"
#include "WindowServicesWx.h"
#include "WxBenchMain.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status, Bool) would clash with the program's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace {

// How long the main window must go without a paint, its main thread idle, for the start to be
// over; idle is under kIdleCpu of CPU time in that span (the scheduler's tick uses a little).
constexpr std::chrono::milliseconds kQuiet{1500};
constexpr double kIdleCpu = 0.05;
constexpr size_t kRuns = static_cast<size_t>(mq::bench::kArchiveVigilets) * mq::bench::kArchiveRunsPerVigilet;

// The installed program's home with the vigilets and the archive; made once, removed at exit.
const mq::bench::CProgramHome& Home() {
    static const mq::bench::CProgramHome home = [] {
        mq::bench::CProgramHome made = mq::bench::InstallProgramHome("mq-startup-bench", MQ_BUILD_DIR);
        mq::bench::SetSettingOrExit(made, "ShowStartupWizard", "no");
        static const mq::bench::ListOnDisk list(made.documents + "Vigilets/", made.data + "vigilet_list.xml");
        const std::string archive = made.documents + "Web page snapshots";
        mq::fs::MakeDirectories(archive);
        mq::bench::WriteArchiveOnDisk(archive);
        return made;
    }();
    return home;
}

void Pump(const std::function<bool()>& done) {
    while (!done()) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
}

// The web-browsing plug-in's history, reached as QLMain reaches it.
CHistoryMenu* HistoryOf(CPluginBase* web) {
    return web && web->HasExtensions() ? static_cast<CTervaneApp*>(web) : nullptr;
}

double MedianMs(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2] * 1000.0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool AnySlotBusy(CTaskThreadManager& slots) {
    for (int k = 0; k < slots.GetSlotCount(); ++k)
        if (slots.IsSlotBusy(k)) return true;
    return false;
}

void BM_StartUpToPaintedMainWindow(benchmark::State& state) {
    Home();
    // A month before the vigilets' start date: none is due.
    mq::clock::SetForTesting([] { return mq::civil::MakeSystemTime(2024, 4, 1, 12, 0, 0, 0); });
    mq::ui::InstallWindowServices();
    std::vector<double> times, frameTimes, listTimes;
    size_t runs = 0, vigilets = 0;
    bool ran = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CAppGlobal app;
        app.SetBrowserHistoryAccess({[](CPluginBase* web, const CString& path) {
                                         if (CHistoryMenu* history = HistoryOf(web)) history->Load(path);
                                     },
                                     [](CPluginBase* web, const CString& path) {
                                         if (CHistoryMenu* history = HistoryOf(web)) history->Save(path);
                                     }});
        app.m_CommandLineArgs = {u"QLMain"};
        if (!app.Init()) {
            state.SkipWithError("the program cannot start");
            break;
        }
        auto* frame = new CMainFrame(app, {});
        if (!frame->CreateFrame()) {
            state.SkipWithError("the main window cannot be created");
            frame->Destroy();
            break;
        }
        frameTimes.push_back(SecondsSince(start));
        frame->Show();
        CTaskListCtrl* list = frame->GetTaskView()->GetList();
        Pump([&] { return frame->IsStartupDone() && frame->IsShownOnScreen() && !list->CellRequests().empty(); });
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        listTimes.push_back(seconds - frameTimes.back());
        runs = app.m_ResultStore.m_Snapshots.size();
        vigilets = static_cast<size_t>(app.m_TaskModel.GetVigiletCount());
        ran = ran || AnySlotBusy(app.m_ThreadManager);
        const HWND handle = mq::ui::HandleOf(frame);
        frame->Exit();
        Pump([&] { return mq::ui::WindowOf(handle) == nullptr; });
    }
    mq::clock::SetForTesting({});
    if (times.empty()) return;
    if (runs != kRuns || vigilets != static_cast<size_t>(mq::bench::kVigilets))
        state.SkipWithError("the list or the archive was not read whole");
    if (ran) state.SkipWithError("a vigilet ran during the start");
    state.counters["median_ms"] = MedianMs(times);
    state.counters["frame_median_ms"] = MedianMs(frameTimes);
    state.counters["list_median_ms"] = MedianMs(listTimes);
    state.counters["vigilets"] = static_cast<double>(vigilets);
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_StartUpToPaintedMainWindow)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// ---- the installed QLMain as a process

// The X server seen from outside the program: top-level windows as they are mapped, and the
// paints of one window (the DAMAGE extension).
class CXWatch {
public:
    CXWatch() : m_pDisplay(XOpenDisplay(nullptr)) {
        int error = 0;
        if (m_pDisplay && !XDamageQueryExtension(m_pDisplay, &m_nDamageEvent, &error)) {
            XCloseDisplay(m_pDisplay);
            m_pDisplay = nullptr;
        }
        if (m_pDisplay) XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), SubstructureNotifyMask);
    }
    ~CXWatch() {
        if (m_pDisplay) XCloseDisplay(m_pDisplay);
    }
    CXWatch(const CXWatch&) = delete;
    CXWatch& operator=(const CXWatch&) = delete;

    bool IsOpen() const { return m_pDisplay != nullptr; }

    // Waits for a top-level window whose title starts with `title` to be mapped, then for its
    // paints until none has come for `quiet` while `cpuSeconds` (the CPU time of the program's
    // main thread) grew by less than kIdleCpu; the time of its last paint, or none when the
    // window was not mapped and painted within `bound`, or did not rest, or `alive` said no.
    std::optional<std::chrono::steady_clock::time_point> LastPaintOf(const std::string& title,
                                                                     std::chrono::milliseconds quiet,
                                                                     std::chrono::seconds bound,
                                                                     const std::function<bool()>& alive,
                                                                     const std::function<double()>& cpuSeconds) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + bound;
        Window window = 0;
        Damage damage = 0;
        std::optional<Clock::time_point> lastPaint;
        bool rested = false;
        // The main thread's CPU time now and then, the oldest at least `quiet` ago once there is one.
        std::deque<std::pair<Clock::time_point, double>> cpu;
        while (Clock::now() < end && alive()) {
            const Clock::time_point now = Clock::now();
            cpu.emplace_back(now, cpuSeconds());
            while (cpu.size() > 1 && now - cpu[1].first >= quiet) cpu.pop_front();
            const bool idle = now - cpu.front().first >= quiet && cpu.back().second - cpu.front().second < kIdleCpu;
            if (lastPaint && now - *lastPaint >= quiet && idle) {
                rested = true;
                break;
            }
            if (!XPending(m_pDisplay)) {
                pollfd fd{ConnectionNumber(m_pDisplay), POLLIN, 0};
                ::poll(&fd, 1, 10);
                continue;
            }
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            if (event.type == MapNotify && !window && HasTitle(event.xmap.window, title)) {
                window = event.xmap.window;
                damage = XDamageCreate(m_pDisplay, window, XDamageReportNonEmpty);
            } else if (damage && event.type == m_nDamageEvent + XDamageNotify &&
                       reinterpret_cast<XDamageNotifyEvent&>(event).damage == damage) {
                XDamageSubtract(m_pDisplay, damage, None, None);
                lastPaint = Clock::now();
            }
        }
        if (damage) XDamageDestroy(m_pDisplay, damage);
        XSync(m_pDisplay, False);
        if (!rested) return std::nullopt;
        return lastPaint;
    }

private:
    bool HasTitle(Window window, const std::string& title) {
        char* name = nullptr;
        const bool has = XFetchName(m_pDisplay, window, &name) && name && std::string(name).rfind(title, 0) == 0;
        if (name) XFree(name);
        return has;
    }

    Display* m_pDisplay;
    int m_nDamageEvent = 0;
};

// The installed QLMain started with its standard output into a pipe.
struct CProcess {
    pid_t pid = -1;
    int output = -1;

    explicit CProcess(const std::string& program) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output = fds[0];
        ::fcntl(output, F_SETFL, O_NONBLOCK);
    }
    bool Alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    // The CPU time its main thread has used, in seconds; 0 when it cannot be read.
    double MainThreadCpuSeconds() const {
        std::string stat;
        const std::string id = std::to_string(pid);
        if (pid <= 0 || !mq::fs::ReadFile("/proc/" + id + "/task/" + id + "/stat", stat)) return 0;
        // After the command's name in parentheses: state is field 3, utime 14 and stime 15.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k) {
            if (k == 14) utime = std::stoull(field);
            if (k == 15) stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    // Closes the program as a stop signal does (killed when it has not ended within 60 s); what
    // it printed.
    std::string Stop() {
        std::string printed;
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (::waitpid(pid, nullptr, WNOHANG) == 0) {
                Drain(printed);
                if (std::chrono::steady_clock::now() > end) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                    break;
                }
                ::usleep(10000);
            }
        }
        Drain(printed);
        if (output >= 0) ::close(output);
        return printed;
    }

private:
    void Drain(std::string& into) const {
        char buffer[4096];
        for (ssize_t n; output >= 0 && (n = ::read(output, buffer, sizeof buffer)) > 0;) into.append(buffer, size_t(n));
    }
};

// Every vigilet of the list run a minute ago by the real clock, so that the process, which has
// the real clock, finds none due.
void MarkRunAMinuteAgo() {
    const std::time_t then = std::time(nullptr) - 60;
    std::tm local{};
    localtime_r(&then, &local);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string path = Home().data + "vigilet_list.xml";
    std::string list;
    mq::fs::ReadFile(path, list);
    const std::string key = "lastrun=\"";
    for (size_t at = list.find(key); at != std::string::npos; at = list.find(key, at)) {
        at += key.size();
        list.replace(at, list.find('"', at) - at, stamp);
    }
    mq::bench::WriteOrExit(path, list);
}

void BM_ExecToRestingMainWindow(benchmark::State& state) {
    Home();
    MarkRunAMinuteAgo();
    CXWatch watch;
    if (!watch.IsOpen()) {
        state.SkipWithError("no X display with the DAMAGE extension");
        return;
    }
    std::vector<double> times;
    std::string printed;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CProcess qlmain(Home().install + "QLMain");
        const auto painted = watch.LastPaintOf(
            "My Quorrel", kQuiet, std::chrono::seconds(120), [&] { return qlmain.Alive(); },
            [&] { return qlmain.MainThreadCpuSeconds(); });
        printed += qlmain.Stop();
        if (!painted) {
            state.SkipWithError("the main window was not mapped and painted, or did not rest");
            break;
        }
        const double seconds = std::chrono::duration<double>(*painted - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    if (!printed.empty()) state.SkipWithError("a vigilet ran during the start");
    if (times.empty()) return;
    state.counters["median_ms"] = MedianMs(times);
}
BENCHMARK(BM_ExecToRestingMainWindow)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return mq::bench::RunWindowBenchmarks(argc, argv, "bench_startup"); }
