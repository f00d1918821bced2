// The program's start with 10,000 listed vigilets and 10,000 archived runs, in-process on an X
// display: from the application state's start-up to the end of the start-up timer (the frame
// shown, the list loaded, the runs in the result store). Target: under 1.5 s. With that window
// open: closing it to the notification area, which hides it and then saves the list, the
// settings and the answers (under 300 ms), and bringing it back until the list has painted its
// rows (under 150 ms).
#include "AppGlobal.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "MainFrame.h"
#include "ProgramHome.h"
#include "Registry.h"
#include "WindowRegistry.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kVigilets = 10000;
// 100 archived vigilets times 100 runs each makes the 10,000 runs the start benchmark checks
// against the result store.
constexpr int kArchiveVigilets = 100;
constexpr int kRunsPerVigilet = 100;

void Write(const std::string& path, const std::string& text) { mq::bench::WriteOrExit(path, text); }

// Pads to two digits, for example 7 becomes "07" and 12 stays "12", for the dates and run folder
// names.
std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A private home with the program installed (the archive plug-in only), the vigilets with their
// list (each run a minute ago, so none is due) and the archive; made once, removed at exit.
const std::string& Home() {
    // An empty root means the fixture is not built yet; later calls return the same home without
    // writing anything.
    static std::string root;
    if (!root.empty()) return root;
    const mq::bench::CProgramHome program = mq::bench::MakeProgramHome(
        "mq-window-bench", MQ_CORLIX_PLUGIN, "Corlix.so", "Corlix", 4,
        "        <Param name=\"AnalyzeTaskPeriodSec\" value=\"60\" default=\"60\" editable=\"yes\" />\n"
        "        <Param name=\"TaskThreadMaxCount\" value=\"5\" default=\"5\" editable=\"yes\" />\n"
        "        <Param name=\"ResultArchivePath\" value=\"\" default=\"\" editable=\"yes\" />\n"
        "        <Param name=\"TempPath\" value=\"\" default=\"\" editable=\"yes\" />\n"
        "        <Param name=\"VigiletsPath\" value=\"\" default=\"\" editable=\"yes\" />\n"
        "        <Param name=\"ShowStartupWizard\" value=\"no\" default=\"no\" editable=\"yes\" />\n");
    root = program.root;
    const std::string& data = program.data;
    const std::string& documents = program.documents;

    const std::string vigilets = documents + "Vigilets/";
    mq::fs::MakeDirectories(vigilets);
    // The last run is one minute before the fixed clock of 12:00 that the benchmarks set, so no
    // vigilet comes due during a start.
    const std::string lastRun = "06/15/2024 11:59:00";
    std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskList>\n";
    for (int k = 0; k < kVigilets; ++k) {
        const std::string path = vigilets + "Vigilet " + std::to_string(k) + ".ql_vigilet";
        // The model keeps a reference to this lock, so the lock is declared first and is destroyed
        // after the model at the end of each pass.
        std::mutex modelLock;
        CTaskBase model(modelLock);
        model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        model.CreateGlobalParametersItem(1, CString::Formatted(u"Vigilet %i", k), u"", u"", u"05/01/2024 08:00:00", u"",
                                         u"Normal", u"Every day", CString(path), u"Stop vigilet execution", u"");
        model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE);
        CTaskBase::SaveVigiletFile(CString(path), model.GetTaskItems());
        list += "    <Task path=\"" + path + "\" status=\"None\" nextrun=\"\" lastrun=\"" + lastRun +
                "\" lastrun_status=\"Success\" result_count=\"1\" />\n";
    }
    Write(data + "vigilet_list.xml", list + "</TaskList>\n");

    const std::string archive = documents + "Web page snapshots/";
    for (int v = 0; v < kArchiveVigilets; ++v) {
        const std::string name = "Vigilet " + std::to_string(v);
        const std::string folder = archive + name + " (6F9619FF-" + std::to_string(v) + ")";
        for (int r = 0; r < kRunsPerVigilet; ++r) {
            // For example r = 37 gives month 2, day 10, hour 13, minute 37 and the folder
            // "02-10-2010 13-37-00-37"; the r % 100 suffix keeps all 100 folders distinct even
            // where r and r + 60 share hour and minute.
            const int month = 1 + r % 12, day = 1 + r % 28, hour = r % 24, minute = r % 60;
            const std::string run = folder + "/" + Two(month) + "-" + Two(day) + "-2010 " + Two(hour) + "-" +
                                    Two(minute) + "-00-" + Two(r % 100);
            mq::fs::MakeDirectories(run);
            const std::string date = Two(month) + "/" + Two(day) + "/2010 " + Two(hour) + ":" + Two(minute) + ":00";
            // The gtid tail is 100000000000 + v, twelve digits, for example v = 5 gives
            // "100000000005", one per archived vigilet.
            Write(
                run + "/" + name + ".ql_info",
                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<TaskResult date=\"" + date +
                    "\" gtid=\"{6F9619FF-8B86-D011-B42D-" + std::to_string(100000000000 + v) + "}\" name=\"" + name +
                    "\" success=\"yes\" shown=\"no\">\n    <File type=\"Html\" name=\"" + name +
                    "\" param=\"http://www.example.org/\" elemname=\"\" keywords=\"\" usekeywordshighlight=\"no\" "
                    "ignorecharcase=\"no\" keywordshighlightcolor=\"#000000\" newchangeshighlightcolor=\"#000000\" "
                    "removedchangeshighlightcolor=\"#000000\" filename=\"page.html\" shorttext=\"Run\" success=\"yes\" "
                    "shown=\"no\" previousresult=\"\" />\n</TaskResult>\n");
            Write(run + "/page.html", "\xEF\xBB\xBF<p>page</p>");
        }
    }
    return root;
}

// Pump has no time bound: it yields to wx events and sleeps 1 ms until done() is true, so a
// condition that never holds hangs the run.
void Pump(const std::function<bool()>& done) {
    while (!done()) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
}

// Home() runs before the first start time is taken, so building the fixture is never part of a
// measured iteration.
void BM_StartUpToTheEndOfTimer0(benchmark::State& state) {
    Home();
    // A minute after every vigilet's last run: none is due.
    mq::clock::SetForTesting([] { return mq::civil::MakeSystemTime(2024, 6, 15, 12, 0, 0, 0); });
    size_t runs = 0, vigilets = 0;
    for (auto _ : state) {
        // The measured time runs from before CAppGlobal is built until start-up is done and the
        // frame is on screen; the exit below is not counted.
        const auto start = std::chrono::steady_clock::now();
        CAppGlobal app;
        if (!app.Init()) {
            state.SkipWithError("the program cannot start");
            break;
        }
        app.m_CommandLineArgs = {u"QLMain"};
        auto* frame = new CMainFrame(app, {});
        frame->CreateFrame();
        frame->Show();
        Pump([&] { return frame->IsStartupDone() && frame->IsShownOnScreen(); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        runs = app.m_ResultStore.m_Snapshots.size();
        vigilets = static_cast<size_t>(app.m_TaskModel.GetVigiletCount());
        // The handle is taken before Exit, and the wait for WindowOf to return null lets the next
        // iteration start with no frame left from this one.
        const HWND handle = mq::ui::HandleOf(frame);
        frame->Exit();
        Pump([&] { return mq::ui::WindowOf(handle) == nullptr; });
    }
    // Only the last iteration's counts are checked: 10,000 snapshots and 10,000 vigilets mean both
    // were read in full.
    if (runs != static_cast<size_t>(kArchiveVigilets * kRunsPerVigilet) || vigilets != static_cast<size_t>(kVigilets))
        state.SkipWithError("the list or the archive was not read whole");
    state.counters["vigilets"] = static_cast<double>(vigilets);
    state.counters["runs"] = static_cast<double>(runs);
    // The clock override is cleared so later benchmarks do not inherit the fixed time.
    mq::clock::SetForTesting({});
}
// With UseManualTime the reported time is the one SetIterationTime gives, not the whole loop body.
BENCHMARK(BM_StartUpToTheEndOfTimer0)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The window of the start, opened once for the closing and restoring benchmarks.
struct COpenWindow {
    // This repeats the start benchmark's set-up once, unmeasured, so that the close and restore
    // benchmarks share one open window.
    COpenWindow() {
        Home();
        mq::clock::SetForTesting([] { return mq::civil::MakeSystemTime(2024, 6, 15, 12, 0, 0, 0); });
        app.Init();
        app.m_CommandLineArgs = {u"QLMain"};
        frame = new CMainFrame(app, {});
        frame->CreateFrame();
        frame->Show();
        Pump([&] { return frame->IsStartupDone() && frame->IsShownOnScreen(); });
    }
    // The destructor pumps wx events, so it has to run while wx is still set up, which is why main
    // deletes the window before the wx cleanup.
    ~COpenWindow() {
        const HWND handle = mq::ui::HandleOf(frame);
        frame->Exit();
        Pump([&] { return mq::ui::WindowOf(handle) == nullptr; });
        mq::clock::SetForTesting({});
    }
    CAppGlobal app;
    CMainFrame* frame = nullptr;
};

// Made on first use by Window() and deleted in main after all benchmarks; it stays null if neither
// window benchmark runs.
COpenWindow* g_pWindow = nullptr;

COpenWindow& Window() {
    if (!g_pWindow) g_pWindow = new COpenWindow;
    return *g_pWindow;
}

void ShowAgain(CMainFrame* frame) {
    frame->RestoreFromTray();
    Pump([&] { return frame->IsShownOnScreen(); });
}

void BM_CloseToTraySaves(benchmark::State& state) {
    CMainFrame* frame = Window().frame;
    const std::string list = Window().app.m_strVigiletListPath.ToUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        // The window is shown again and the list file removed outside the timing, so the Exists
        // check below proves that this close wrote the list.
        ShowAgain(frame);
        mq::fs::RemoveFile(list);
        state.ResumeTiming();
        // What a close with CloseToTray does where the tray has the icon (without one it
        // minimises instead of hiding).
        frame->HideToTray();
        frame->SaveStateOnClose();
        if (frame->IsShown() || !mq::fs::Exists(list)) {
            state.SkipWithError("the window did not hide and save");
            break;
        }
    }
    state.counters["vigilets"] = Window().app.m_TaskModel.GetVigiletCount();
}
BENCHMARK(BM_CloseToTraySaves)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_RestoreFromTrayToPaintedList(benchmark::State& state) {
    CMainFrame* frame = Window().frame;
    CTaskListCtrl* list = frame->GetTaskView()->GetList();
    for (auto _ : state) {
        state.PauseTiming();
        // The frame is hidden and off screen before timing, and the cell requests are cleared, so
        // only requests made by this restore can end the wait.
        frame->HideToTray();
        Pump([&] { return !frame->IsShownOnScreen(); });
        list->ResetCellRequests();
        state.ResumeTiming();
        frame->RestoreFromTray();
        // The restore counts as done once the list has asked for at least one cell, which is taken
        // as its rows being painted.
        Pump([&] { return frame->IsShownOnScreen() && !list->CellRequests().empty(); });
    }
    state.counters["vigilets"] = Window().app.m_TaskModel.GetVigiletCount();
}
BENCHMARK(BM_RestoreFromTrayToPaintedList)->Iterations(10)->Unit(benchmark::kMillisecond);

class CBenchApp : public wxApp {
public:
    // OnInit opens no windows; each benchmark creates what it needs.
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new CBenchApp);
    // benchmark::Initialize has already consumed its flags, and wx receives only the program name.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "this benchmark needs an X display: run it under xvfb-run -a\n");
        return 1;
    }
    // An active event loop lets the Yield calls in Pump dispatch events while the benchmarks run.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleting a null pointer does nothing when no window benchmark ran.
    delete g_pWindow;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
