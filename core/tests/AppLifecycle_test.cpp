// Start-up, the tick and the end of the program without a window: a fake host logs every step it
// is asked for, fake plug-ins stand in for the real ones.
#include "AppLifecycle.h"

#include "AppGlobal.h"
#include "ClockTestKit.h"
#include "CoreTestEnvironment.h"
#include "RunTestKit.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <sys/stat.h>
#include <climits>
#include <cstring>
#include <functional>
#include <thread>

namespace reg = mq::registry;

namespace {

// Builds the text of settings.xml. It starts from a full set of defaults, lets `values` replace a
// value or add a new name, and writes one Param element per name. The std::map keeps names sorted,
// so the Params come out in name order, not in the order they are listed here.
std::string SettingsFile(const std::map<std::string, std::string>& values) {
    // These defaults are what the start-up tests expect unless they override them. For example,
    // TaskThreadMaxCount 5 is the 5 slots that CreationAndStartUpRunInTheirOrder checks, and
    // CheckUpdates, ShowStartupWizard and InstallDemoData set to no keep start-up free of dialogs
    // and downloads.
    std::map<std::string, std::string> all = {{"AnalyzeTaskPeriodSec", "60"}, {"TaskThreadMaxCount", "5"},
                                              {"ResultArchivePath", ""},      {"TempPath", ""},
                                              {"VigiletsPath", ""},           {"CheckUpdates", "no"},
                                              {"ShowStartupWizard", "no"},    {"ShowBallonTooltip", "yes"},
                                              {"RibbonCategory", "0"},        {"InstallDemoData", "no"},
                                              {"InstalledDemoData", "no"}};
    // A name already in the defaults is replaced, and an unknown name is added as one more Param.
    for (const auto& [name, value] : values) all[name] = value;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
        "    <AppSettingsItem ver=\"1.0.7.100\">\n";
    for (const auto& [name, value] : all) {
        text += "        <Param name=\"" + name + "\" value=\"" + value + "\" default=\"\" editable=\"yes\" />\n";
    }
    return text + "    </AppSettingsItem>\n</AppSettings>\n";
}

// Logs every step; answers as the test says.
class CFakeHost : public ILifecycleHost {
public:
    // The host keeps a reference to the fixture's log, so the log must outlive it. The fixture
    // declares m_Log before m_Host for that reason.
    explicit CFakeHost(CEventLog& log) : m_Log(log) {}
    void ShowSplash() override { m_Log.Add("splash"); }
    void CreateRibbonAndStatusBar() override { m_Log.Add("bars"); }
    // Returns captionOk, so WithoutItsCaptionBarTheWindowIsNotCreated can make creation fail at
    // this step and then check that no later step, such as the panes, is asked for.
    bool CreateCaptionBar() override {
        m_Log.Add("caption");
        return captionOk;
    }
    bool CreateArchivePanes() override {
        m_Log.Add("panes");
        return true;
    }
    void CreateMainViews() override { m_Log.Add("views"); }
    // Returns a fixed handle, so EveryPluginGetsTheWindowAndOnlyTheArchivePluginBringsTheArchive
    // can check that each plug-in was given exactly this value.
    HWND MainWindowHandle() override { return 77; }
    // Reports success without filling in the preview variants, so start-up goes on as if the
    // archive had been read.
    bool LoadArchive(const CString& folder, CResultArchivePreviewVariants&) override {
        m_Log.Add("load archive");
        return true;
    }
    // The folder is logged as UTF-8 after a fixed prefix, so tests can compare it with their own
    // std::string paths.
    void WatchArchive(const CString& folder) override { m_Log.Add("watch " + folder.ToUtf8()); }
    void WatchArchiveBeforeReading(const CString& folder) override {
        m_Log.Add("watch before reading " + folder.ToUtf8());
    }
    void AddTrayIcon() override { m_Log.Add("tray icon"); }
    void SetFrameTitle(const CString& title) override { m_Log.Add("title " + title.ToUtf8()); }
    void StartStartupTimers() override { m_Log.Add("timers"); }
    void HideFrame() override { m_Log.Add("hide"); }
    void SelectSavedView(int category) override { m_Log.Add("view " + std::to_string(category)); }
    void HideSplash() override { m_Log.Add("hide splash"); }
    // Logs nothing itself. A test that sets inCrashReport runs its code while start-up waits here,
    // which is how ticks are injected into the crash report.
    void OfferCrashReport() override {
        if (inCrashReport) inCrashReport();
    }
    // Logs the wizard first, then runs any injected code, then answers wizardFinishes. That answer
    // is false unless a test sets it.
    bool RunStartWizard() override {
        m_Log.Add("wizard");
        if (inWizard) inWizard();
        return wizardFinishes;
    }
    void OpenInEditor(const CString& file) override { m_Log.Add("edit " + file.ToUtf8()); }
    void RefreshListView() override { m_Log.Add("list"); }
    void RefreshArchive() override { m_Log.Add("archive tree"); }
    // Logged as "timer 8". The start-up order tests expect it right after "archive tree".
    void StartUpdateTimer() override { m_Log.Add("timer 8"); }
    void StartUpdateCheck() override { m_Log.Add("update check"); }
    // The tick reports the running count here each time. Tests count "running 0" and "running 1"
    // entries to learn how many ticks passed and whether a run had started.
    void UpdateRunningCount(int count) override { m_Log.Add("running " + std::to_string(count)); }
    void EndUpdateCheck() override { m_Log.Add("end update check"); }
    void StopTimers() override { m_Log.Add("stop timers"); }
    void StopWatch() override { m_Log.Add("stop watch"); }
    void RemoveTrayIcon() override { m_Log.Add("remove tray icon"); }
    void ReleaseLock() override { m_Log.Add("release lock"); }
    void StartNewInstance() override { m_Log.Add("new instance"); }
    // Logged as "exit". The given-up-run test expects it right after "new instance", and the
    // idle-thread test expects it never to appear.
    void ExitWithoutUnloading() override { m_Log.Add("exit"); }
    void ReportProblem(const CString& text) override { m_Log.Add("problem " + text.ToUtf8()); }
    void ShowProblems(const CString& text) override { m_Log.Add("box " + text.ToUtf8()); }
    void ShowSaveProblems(const CString& text) override { m_Log.Add("save box " + text.ToUtf8()); }

    // Defaults to true so that creation succeeds. Only the caption-bar test sets it to false.
    bool captionOk = true;
    // Only TheWizardsFinishInstallsBeforeTheListIsLoaded sets this to true, so that its demo data
    // is installed during start-up.
    bool wizardFinishes = false;
    // What happens while the crash report or the wizard waits for the user.
    std::function<void()> inCrashReport, inWizard;

private:
    CEventLog& m_Log;
};

// The worker threads that have begun and not yet ended: counted in as they begin, and out by a
// thread-local object as they end.
std::atomic<int> g_WorkerThreads{0};
// Adds one to the count when built and takes one away when destroyed. It is a function-local
// thread_local, so it is built on a thread's first call to OnWorkerThreadStart and destroyed as
// that thread exits. The count therefore drops only once a thread really ends.
struct CWorkerThreadCount {
    CWorkerThreadCount() { ++g_WorkerThreads; }
    ~CWorkerThreadCount() { --g_WorkerThreads; }
};
// Holds each new worker thread at its start while set, until the gate opens.
std::atomic<CGate*> g_NewThreadGate{nullptr};
// What every worker thread of these tests does first.
void OnWorkerThreadStart() {
    // Built once per thread, on that thread's first call; later calls on the same thread find it
    // already there, so no thread is counted twice.
    static thread_local CWorkerThreadCount counted;
    // The gate is read once, when the thread starts, so a gate set after this check does not hold
    // the thread. ARunStoppedBeforeItBeganHasNoRunLine sets the gate between two StartTask calls
    // so that only the second slot's thread waits.
    if (CGate* hold = g_NewThreadGate.load()) hold->Wait();
}

// Each test gets a fresh home: an install folder with the three fake plug-ins and their list,
// registry values naming the install and data folders, an empty vigilets folder and default
// settings. Start builds the program object and its lifecycle. EndRuns, called from TearDown or
// from CRunsEnd, ends the runs and threads before the members they use are destroyed.
class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook is installed before anything can start a worker thread, so every worker thread
        // of the test is counted and can be held. TearDown removes it only after EndRuns has seen
        // the count reach zero.
        CTaskThreadManager::SetThreadStartHook(&OnWorkerThreadStart);
        // The trailing slashes matter because later paths are built by plain concatenation. For
        // example, m_vigilets is m_documents followed by "Vigilets/", and the list is m_data
        // followed by "vigilet_list.xml".
        m_install = home.Root() + "/install/";
        m_data = home.Data() + "/My Quorrel/";
        m_documents = home.Documents() + "/My Quorrel/";
        m_vigilets = m_documents + "Vigilets/";
        m_pluginLog = home.Root() + "/plugin.log";
        // The copied fake plug-ins log to the file this variable names; DestructionKeepsItsOrder
        // reads "web Shutdown" back from it. The last argument, 1, replaces any value an earlier
        // test left behind.
        setenv("MQ_FAKE_PLUGIN_LOG", m_pluginLog.c_str(), 1);
        for (const char* built : {"FakeWeb.so", "FakeLogic.so", "FakeArchive.so"}) {
            // An ASSERT in SetUp stops the test before its body runs if any copy fails.
            ASSERT_TRUE(CopyFakePlugin(built, m_install + "Modules", built));
        }
        ASSERT_TRUE(WriteText(m_install + "Modules/config.xml",
                              PluginList({{"FakeWeb.so", 1}, {"FakeLogic.so", 3}, {"FakeArchive.so", 4}})));
        // These registry values are written before any test calls Start, so the program object
        // that Start builds is pointed at this home's folders.
        ASSERT_TRUE(reg::CreateKey(reg::Root::CurrentUser, kProgramKey));
        ASSERT_TRUE(reg::WriteString(reg::Root::CurrentUser, kProgramKey, u"Install Path", CString(m_install)));
        ASSERT_TRUE(reg::WriteString(reg::Root::CurrentUser, kProgramKey, u"Data Path", CString(m_data)));
        ASSERT_TRUE(mq::fs::MakeDirectories(m_vigilets));
        // Writes the default settings. A test that wants other values calls WriteSettings again,
        // which rewrites the whole file.
        WriteSettings({});
    }
    void TearDown() override {
        // EndRuns comes first because the start hook and the plug-in log variable must stay in
        // place while the last worker threads end.
        EndRuns();
        CTaskThreadManager::SetThreadStartHook(nullptr);
        unsetenv("MQ_FAKE_PLUGIN_LOG");
    }
    // Stops the runs and waits, as long as a busy machine needs, until those given up have ended
    // by themselves and every worker thread is gone; then the plug-ins are unloaded. Nothing a
    // run may reach goes before, and no thread goes on into the next test.
    void EndRuns() {
        if (m_pApp) {
            // Every run is asked to stop before anything waits, so a run that honours its stop
            // flag ends and only runs that ignore it remain given up.
            m_pApp->m_ThreadManager.StopAllTasks();
            EXPECT_TRUE(WaitUntil([&] { return !m_pApp->m_ThreadManager.HasGivenUpRuns(); }));
            // Cleared only once no run is given up, so the Cleanup that follows does not treat the
            // end as one with a run still under way.
            m_pApp->SetGivenUpRunPending(false);
            // Cleanup is called even after a test has already destroyed the lifecycle; the idle
            // threads it joins are the ones a normal Destroy leaves for it.
            m_pApp->Cleanup();  // joins the idle worker threads
        }
        // Those the end of the program left to end by themselves.
        EXPECT_TRUE(WaitUntil([] { return g_WorkerThreads.load() == 0; }));
    }
    // EndRuns as it goes out of scope. Declared after the plug-ins a test lends to the program and
    // everything their scripts use, it goes before them, also when the test stops early: the runs
    // end and the plug-ins are shut down while they are still there.
    struct CRunsEnd {
        // Held by reference; the fixture outlives every test body, so the destructor can always
        // reach it.
        AppLifecycleTest& test;
        // Runs at the end of the test body's scope. Locals are destroyed in reverse order of
        // declaration, so this runs before the plug-ins, logs and gates declared above it are
        // gone.
        ~CRunsEnd() { test.EndRuns(); }
    };
    // An ASSERT inside a void helper leaves only this helper, not the calling test, so a failed
    // write also shows up as later failures.
    void WriteSettings(const std::map<std::string, std::string>& values) {
        ASSERT_TRUE(WriteText(m_data + "settings.xml", SettingsFile(values)));
    }
    // Each call replaces both the program object and its lifecycle, and the lifecycle is built on
    // *m_pApp and the host. Tests that start twice therefore reset m_pLifecycle before m_pApp.
    CAppGlobal& Start(std::vector<CString> args = {u"QLMain"}) {
        m_pApp = std::make_unique<CAppGlobal>();
        // Init reads the settings file and registry values written in SetUp. EXPECT is used
        // instead of ASSERT because this helper has to return a reference.
        EXPECT_TRUE(m_pApp->Init());
        // args[0] stands for the program name, as in CommandLineTest, so {u"QLMain"} means "no
        // switches". The arguments are set after Init and before the lifecycle is built.
        m_pApp->m_CommandLineArgs = std::move(args);
        m_pLifecycle = std::make_unique<CAppLifecycle>(*m_pApp, m_Host);
        // Run-log lines go to an anonymous temporary file. The run-log tests rewind it and read
        // back exactly the lines written.
        m_pLifecycle->SetRunLogStream(m_RunLog = std::tmpfile());
        return *m_pApp;
    }
    // A vigilet file with one item of the web plug-in, and the list naming it.
    std::string AddVigilet(const std::string& name, int itemId = 2) {
        // Item 1 is the global item every vigilet carries. The download item defaults to id 2,
        // which matches the id the scripted plug-in handlers are registered on with On(2, ...).
        const std::string path = m_vigilets + name + ".ql_vigilet";
        CTaskDataMap items;
        items.Insert(1, GlobalItem(1, u"Stop vigilet execution"));
        items.Insert(itemId, Item(itemId, TASK_TYPE_DOWNLOAD_WEB_PAGE));
        EXPECT_TRUE(CTaskBase::SaveVigiletFile(CString(path), items));
        // The vigilet is also added to m_Listed, the fixture's own list, which is saved in full
        // each time. The list file therefore names every vigilet added so far in the test, in the
        // order they were added.
        m_Listed.UpdateVigiletListEntry(CString(path));
        EXPECT_TRUE(m_Listed.SaveVigiletList(CString(ListPath())));
        return path;
    }
    std::string ListPath() const { return m_data + "vigilet_list.xml"; }
    // Runs of `app` go to `plugin` as their web plug-in.
    static void LendToRuns(CAppGlobal& app, CScriptedPlugin& plugin) {
        // Replaces the model's modules with the single scripted plug-in and points the thread
        // manager at them and at the result store. From then on every download item run goes to
        // `plugin`, which must outlive the runs; this is why CRunsEnd is declared after it.
        app.m_TaskModel.CopyModules(Modules({&plugin}), nullptr);
        app.m_ThreadManager.SetRunHost(&app.m_TaskModel.GetModules(), &app.m_ResultStore);
    }
    // Started with one worker slot, start-up done.
    CAppGlobal& StartWithOneSlot() {
        // A single slot makes the order of runs visible: a pass can start only one vigilet and
        // must leave the others due.
        WriteSettings({{"TaskThreadMaxCount", "1"}});
        CAppGlobal& app = Start();
        EXPECT_TRUE(m_pLifecycle->Create());
        m_pLifecycle->RunStartup();
        return app;
    }
    // Listed vigilets that run once, each of one download item.
    static void AddDueVigilets(CAppGlobal& app, std::initializer_list<const char16_t*> paths) {
        for (const char16_t* path : paths) {
            // Added straight to the model's list with no file on disk. "Once only" is the stop
            // rule behind "run once" in the comment above, and each vigilet has one download item
            // with id 2.
            app.m_TaskModel.GetTaskList().emplace_back(Vigilet(
                path, {GlobalItem(1, u"Stop vigilet execution", u"Once only"), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE)}));
        }
    }
    // A listed vigilet at `path` of one item of `plugin`, which its runs go to.
    static CTaskListEntry& AddOneItemVigilet(CAppGlobal& app, CScriptedPlugin& plugin, const char16_t* path) {
        // The plug-in is lent first, so a StartTask on the returned entry already reaches it. The
        // vigilet is added to the model's list, not to the list file.
        LendToRuns(app, plugin);
        return app.m_TaskModel.GetTaskList().emplace_back(
            Vigilet(path, {GlobalItem(1, u"Stop vigilet execution"), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE)}));
    }

    // Members are built in declaration order and destroyed in reverse: home before the paths built
    // from it, m_Log before the host that logs to it, and m_ListedLock before the list that takes
    // it.
    CTempHome home;
    std::string m_install, m_data, m_documents, m_vigilets, m_pluginLog;
    CEventLog m_Log;
    CFakeHost m_Host{m_Log};
    std::mutex m_ListedLock;
    CTaskBase m_Listed{m_ListedLock};
    // Null until Start. While it is null, EndRuns only waits for worker threads.
    std::unique_ptr<CAppGlobal> m_pApp;
    std::unique_ptr<CAppLifecycle> m_pLifecycle;
    // Set by each Start, which opens a new temporary file.
    std::FILE* m_RunLog = nullptr;
};

TEST(CommandLineTest, Switches) {
    struct Case {
        std::vector<CString> args;
        bool autorun, fullDump, open;
        const char16_t* file;
        const char16_t* document;
    };
    // A trace of the expected results. "/autorun /fulldump" sets only autorun, while "/fulldump
    // /autorun" sets both, so /fulldump is expected to count only before /autorun. "/open" takes
    // the next argument as both the file and the document, and the last pair wins. "/open" on its
    // own opens nothing. A bare path becomes the document, and the first one wins.
    const Case cases[] = {
        {{u"/AUTORUN"}, true, false, false, u"", u""},
        {{u"/autorun", u"/fulldump"}, true, false, false, u"", u""},
        {{u"/fulldump", u"/autorun"}, true, true, false, u"", u""},
        {{u"/open"}, false, false, false, u"", u""},
        {{u"/open", u"/tmp/a", u"/open", u"/tmp/b"}, false, false, true, u"/tmp/b", u"/tmp/b"},
        {{u"/open", u"/autorun"}, true, false, true, u"/autorun", u"/autorun"},
        {{u"/bogus"}, false, false, false, u"", u""},
        {{u"/tmp/list.ql_vigilet", u"/autorun"}, true, false, false, u"", u"/tmp/list.ql_vigilet"},
        {{u"a.ql_vigilet", u"b.ql_vigilet"}, false, false, false, u"", u"a.ql_vigilet"},
    };
    for (const Case& c : cases) {
        std::vector<CString> args = {u"QLMain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CCommandLine line = CCommandLine::Parse(args);
        // Only the first two arguments label a failure, which is enough to tell the cases apart.
        const std::string what = c.args[0].ToUtf8() + (c.args.size() > 1 ? " " + c.args[1].ToUtf8() : "");
        EXPECT_EQ(line.autorun, c.autorun) << what;
        EXPECT_EQ(line.fullDump, c.fullDump) << what;
        EXPECT_EQ(line.open, c.open) << what;
        EXPECT_EQ(line.fileToOpen, CString(c.file)) << what;
        EXPECT_EQ(line.document, CString(c.document)) << what;
    }
}

TEST(CommandLineTest, ADocumentMustBeAnExistingRegularFile) {
    CTempHome home;
    const std::string file = home.Root() + "/v.ql_vigilet";
    ASSERT_TRUE(WriteText(file, "x"));
    // An empty result means no problem. Both an existing regular file and an empty path pass.
    EXPECT_EQ(CCommandLine::DocumentProblem(CString(file)), CString());
    EXPECT_EQ(CCommandLine::DocumentProblem(CString()), CString());
    // A missing path's message must contain the path itself. A directory only has to produce some
    // message.
    EXPECT_NE(CCommandLine::DocumentProblem(CString(home.Root() + "/missing")).Find(CString(home.Root() + "/missing")),
              -1);
    EXPECT_FALSE(CCommandLine::DocumentProblem(CString(home.Root())).IsEmpty());
    const std::string fifo = home.Root() + "/fifo";
    // mkfifo makes a path that exists but is not a regular file; the exact two-line text is
    // expected for it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(CCommandLine::DocumentProblem(CString(fifo)).ToUtf8(), fifo + "\nIt is not a regular file.");
}

TEST(TickRuleTest, FullPassesFollowAnalyzeTaskPeriodSec) {
    struct Case {
        int period;
        std::vector<int> fullTicks;  // among ticks 1..130
    };
    // With period 60 the first tick is a full pass and so is every 60th tick after it: 1, 61 and
    // 121. A period of 1 or less, including 0 and -1, makes every tick a full pass, which the
    // empty list stands for. INT_MAX leaves only tick 1 full within 130 ticks.
    const Case cases[] = {
        {60, {1, 61, 121}},
        {1, {}},  // every tick
        {0, {}},
        {-1, {}},
        {INT_MAX, {1}},
    };
    for (const Case& c : cases) {
        CSchedulerTicker ticker;
        std::vector<int> full;
        for (int tick = 1; tick <= 130; ++tick) {
            // NextTickRetryOnly answers true for a tick that only retries. A false answer is a
            // full pass, recorded here by its tick number.
            if (!ticker.NextTickRetryOnly(c.period)) full.push_back(tick);
        }
        if (c.fullTicks.empty()) {
            EXPECT_EQ(full.size(), 130u) << c.period;
        } else {
            EXPECT_EQ(full, c.fullTicks) << c.period;
        }
    }
}

TEST(RibbonProgressTest, ShowHideAndTheLastTick) {
    // The expected sequence: hiding while nothing is shown changes nothing and leaves no position.
    // A width of 19 is not shown, 90 is added at that width, and a second Show at 90 adds nothing.
    // Ticking then removes the bar on tick 257 and clears the position. 1000 is shown at width
    // 150, and hiding a shown bar reports Removed.
    CRibbonProgress progress;
    EXPECT_EQ(progress.Show(false, 500), CRibbonProgress::Change::None);  // none: only the position
    EXPECT_EQ(progress.Position(), -1);
    EXPECT_EQ(progress.Show(true, 19), CRibbonProgress::Change::None);
    EXPECT_FALSE(progress.IsShown());
    EXPECT_EQ(progress.Show(true, 90), CRibbonProgress::Change::Added);
    EXPECT_EQ(progress.Width(), 90);
    EXPECT_EQ(progress.Show(true, 90), CRibbonProgress::Change::None);  // twice adds one
    int removedOn = 0;
    // The loop stops at the first tick that reports a removal; 300 bounds it in case none does.
    for (int tick = 1; tick <= 300 && !removedOn; ++tick) {
        if (progress.Tick()) removedOn = tick;
    }
    EXPECT_EQ(removedOn, 257);
    EXPECT_EQ(progress.Position(), -1);
    EXPECT_EQ(progress.Show(true, 1000), CRibbonProgress::Change::Added);
    EXPECT_EQ(progress.Width(), 150);
    EXPECT_EQ(progress.Show(false, 0), CRibbonProgress::Change::Removed);
}

TEST(RepaintCoalescerTest, ManyRequestsFromManyThreadsBecomeOneRepaintPerPathAndDrain) {
    std::atomic<int> posts{0};
    // The callback only counts posts; the test bounds that count against the number of drains that
    // found work.
    CRepaintCoalescer repaints([&] { ++posts; });
    const CString paths[] = {u"/v/a.ql_vigilet", u"/v/b.ql_vigilet", u"/v/c.ql_vigilet"};
    std::atomic<bool> done{false};
    std::vector<std::vector<CString>> drains;
    // The drainer keeps going until the workers are done and then drains once more, so requests
    // made just before `done` is set are still collected.
    std::thread drainer([&] {
        while (!done.load()) drains.push_back(repaints.Drain());
        drains.push_back(repaints.Drain());
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 5; ++t) {
        workers.emplace_back([&, t] {
            // Five threads post 2000 requests each over three paths, offset by the thread number,
            // so every thread hits every path.
            for (int k = 0; k < 2000; ++k) repaints.PostRowRepaint(paths[(k + t) % 3]);
        });
    }
    for (std::thread& worker : workers) worker.join();
    done = true;
    drainer.join();
    std::set<CString> seen;
    int nonEmpty = 0;
    for (const std::vector<CString>& drain : drains) {
        // A drain holds each path at most once, so it never holds more than the three paths.
        EXPECT_LE(drain.size(), 3u);
        EXPECT_EQ(std::set<CString>(drain.begin(), drain.end()).size(), drain.size());
        seen.insert(drain.begin(), drain.end());
        nonEmpty += !drain.empty();
    }
    EXPECT_EQ(seen.size(), 3u);
    // One post per drain that found something, never one per request.
    EXPECT_LE(posts.load(), nonEmpty + 1);
    EXPECT_GE(posts.load(), 1);
}

TEST_F(AppLifecycleTest, CreationAndStartUpRunInTheirOrder) {
    const std::string file = AddVigilet("Alpha");
    Start({u"QLMain", u"/open", CString(file)});
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    // Window parts come first. The archive folder is watched before it is read. Then come the tray
    // icon, the title, the timers, the saved view (category 0 from the default settings), hiding
    // the splash, the list, the archive tree and the update timer.
    const std::vector<std::string> expected = {
        "splash",       "bars",         "caption",
        "panes",        "views",        "watch before reading " + m_documents + "Web page snapshots/",
        "load archive", "tray icon",    "title My Quorrel 1.0",
        "timers",       "view 0",       "hide splash",
        "list",         "archive tree", "timer 8",
        "edit " + file};
    EXPECT_EQ(m_Log.Events(), expected);
    // The slots exist, the list is loaded and every vigilet is a visible row.
    EXPECT_EQ(m_pApp->m_ThreadManager.GetSlotCount(), 5);
    EXPECT_EQ(m_pApp->m_TaskModel.GetVisibleRows(), std::vector<int>{0});
    EXPECT_FALSE(m_pApp->m_bOpenFile);
    EXPECT_FALSE(m_pApp->m_bStartingUp);
}

TEST_F(AppLifecycleTest, StartUpGoesInThreeStepsAndNoVigiletRunsBeforeTheLast) {
    AddVigilet("Alpha");
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    CEventLog runLog;
    CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
    web.On(2, [&](CTaskData&, const std::atomic<bool>* stop, bool*) {
        while (!(stop && stop->load())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
    const CRunsEnd runsEnd{*this};
    // Returns the events logged since the last call and moves `seen` past them, so each step's
    // events are checked on their own.
    const auto eventsSince = [&](size_t& seen) {
        const std::vector<std::string> events = m_Log.Events();
        std::vector<std::string> fresh(events.begin() + static_cast<long>(seen), events.end());
        seen = events.size();
        return fresh;
    };
    size_t seen = m_Log.Events().size();

    // Create already made the window. The first step selects the saved view and hides the splash,
    // but does not read the list yet.
    EXPECT_TRUE(m_pLifecycle->ContinueStartup());
    EXPECT_EQ(eventsSince(seen), (std::vector<std::string>{"view 0", "hide splash"}));
    EXPECT_FALSE(m_pLifecycle->IsListLoaded());

    EXPECT_TRUE(m_pLifecycle->ContinueStartup());
    EXPECT_EQ(eventsSince(seen), std::vector<std::string>{"list"});
    ASSERT_TRUE(m_pLifecycle->IsListLoaded());
    // Alpha is due; it waits while start-up goes on, whatever the scheduler's timer does meanwhile.
    LendToRuns(app, web);
    // A tick between the second and third steps reports 0 running and leaves m_bStartingUp set, so
    // the due vigilet waits for start-up to finish.
    m_pLifecycle->Tick();
    EXPECT_EQ(eventsSince(seen), std::vector<std::string>{"running 0"});
    EXPECT_TRUE(app.m_bStartingUp);

    // The third step refreshes the archive tree, starts the update timer and returns false,
    // meaning start-up is over. A further call does nothing.
    EXPECT_FALSE(m_pLifecycle->ContinueStartup());
    EXPECT_EQ(eventsSince(seen), (std::vector<std::string>{"archive tree", "timer 8"}));
    EXPECT_FALSE(app.m_bStartingUp);
    EXPECT_FALSE(m_pLifecycle->ContinueStartup()) << "done: nothing runs twice";
    EXPECT_TRUE(eventsSince(seen).empty());

    // Only a tick after start-up starts the due vigilet. Its handler blocks until stopped, so it
    // still counts as running when the tick reports.
    m_pLifecycle->Tick();
    EXPECT_TRUE(runLog.WaitFor("web run 2"));
    EXPECT_EQ(eventsSince(seen), std::vector<std::string>{"running 1"});
}

// Timer 5 during start-up: its pass runs while start-up waits in the crash report or the wizard
// (the list is not loaded yet, so nothing starts, and a full pass there puts the next full pass
// AnalyzeTaskPeriodSec ticks later); ticks that come between start-up's steps wait for it to end.
TEST_F(AppLifecycleTest, TheSchedulerTicksThroughStartUpsDialogsOnly) {
    // With period 3, ticks before start-up and between its steps do not count, but ticks inside
    // the dialogs do. With no dialog, the first tick after start-up is tick 1, a full pass, which
    // starts the run. With one tick in the crash report, that tick is the full pass; after
    // start-up, ticks 2 and 3 only retry and tick 4, the third one after, starts the run. Two
    // ticks in the wizard, or one in each dialog, give 2. Three ticks fill a whole period, so tick
    // 4 is once more the first tick after.
    const struct {
        const char* name;
        bool wizard;
        int ticksInCrashReport, ticksInWizard;
        int startsOnTickAfterStartUp;  // with AnalyzeTaskPeriodSec 3; 0: not within 3 ticks
    } cases[] = {
        {"no dialog", false, 0, 0, 1},
        {"the wizard without a tick", true, 0, 0, 1},
        {"one tick in the crash report", false, 1, 0, 3},
        {"two ticks in the wizard", true, 0, 2, 2},
        {"a tick in each", true, 1, 1, 2},
        {"a whole period in the wizard", true, 0, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round adds the vigilet again and rewrites the settings, so the case's wizard
        // setting is the one Start reads.
        AddVigilet("Alpha");
        WriteSettings({{"AnalyzeTaskPeriodSec", "3"}, {"ShowStartupWizard", c.wizard ? "yes" : "no"}});
        CAppGlobal& app = Start();
        CEventLog runLog;
        CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
        web.On(2, [&](CTaskData&, const std::atomic<bool>* stop, bool*) {
            while (!(stop && stop->load())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
        const CRunsEnd runsEnd{*this};
        ASSERT_TRUE(m_pLifecycle->Create());
        LendToRuns(app, web);
        int ticksInDialogs = 0;
        // Returns a callback that ticks `count` times and adds that to ticksInDialogs. The count
        // is copied and everything else is captured by reference, so the callback stays valid for
        // the whole round.
        const auto ticks = [&](int count) {
            return [&, count] {
                for (int k = 0; k < count; ++k) m_pLifecycle->Tick();
                ticksInDialogs += count;
            };
        };
        m_Host.inCrashReport = ticks(c.ticksInCrashReport);
        m_Host.inWizard = ticks(c.ticksInWizard);
        // Ticks before start-up and between its steps.
        m_pLifecycle->Tick();
        while (m_pLifecycle->ContinueStartup()) m_pLifecycle->Tick();
        ASSERT_FALSE(app.m_bStartingUp);
        EXPECT_EQ(ticksInDialogs, c.ticksInCrashReport + c.ticksInWizard);
        EXPECT_EQ(m_pLifecycle->CountRunning(), 0) << "nothing started during start-up";
        int startedOn = 0;
        for (int tick = 1; tick <= 3 && !startedOn; ++tick) {
            m_pLifecycle->Tick();
            if (m_pLifecycle->CountRunning() == 1) startedOn = tick;
        }
        EXPECT_EQ(startedOn, c.startsOnTickAfterStartUp);
        // Each round ends its runs and drops the lifecycle before the program object it refers to.
        // The dialog callbacks are then cleared so they cannot tick a lifecycle that is gone.
        EndRuns();
        m_pLifecycle.reset();
        m_pApp.reset();
        m_Host.inCrashReport = m_Host.inWizard = nullptr;
    }
}

// A plug-in object that tells which window it was given.
class CWindowPlugin : public CScriptedPlugin {
public:
    using CScriptedPlugin::CScriptedPlugin;
    // m_hMainWnd is the window that Create handed to this plug-in.
    HWND Window() const { return m_hMainWnd; }
};

TEST_F(AppLifecycleTest, EveryPluginGetsTheWindowAndOnlyTheArchivePluginBringsTheArchive) {
    CAppGlobal& app = Start();
    CEventLog log;
    CWindowPlugin web(MODULE_CODE_WEB_PAGES, "web", &log), logic(MODULE_CODE_ANALYSIS, "logic", &log);
    CWindowPlugin archive(MODULE_CODE_SNAPSHOTS, "archive", &log);
    const CRunsEnd runsEnd{*this};
    // Without an archive plug-in, Create gives the window to web and logic but loads no archive.
    app.m_TaskModel.CopyModules(Modules({&web, &logic}), nullptr);
    ASSERT_TRUE(m_pLifecycle->Create());
    EXPECT_EQ(web.Window(), HWND(77));
    EXPECT_EQ(logic.Window(), HWND(77));
    EXPECT_EQ(m_Log.IndexOf("load archive"), -1);
    app.m_TaskModel.CopyModules(Modules({&web, &logic, &archive}), nullptr);
    // A second lifecycle on the same program object. Its Create also reaches the archive plug-in,
    // loads the archive exactly once and hands the logic plug-in to the result store.
    CAppLifecycle again(app, m_Host);
    ASSERT_TRUE(again.Create());
    EXPECT_EQ(archive.Window(), HWND(77));
    EXPECT_EQ(m_Log.Count("load archive"), 1);
    EXPECT_EQ(app.m_ResultStore.m_pLogicalModule, &logic);
    // Destroyed, and the program object reset, before the local plug-ins go. CRunsEnd then finds
    // no program object and only waits for threads.
    again.Destroy();
    m_pApp.reset();
}

TEST_F(AppLifecycleTest, AutorunShowsNoSplashAndNoWizardAndHidesTheFrame) {
    WriteSettings({{"ShowStartupWizard", "yes"}});
    Start({u"QLMain", u"/autorun"});
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    const std::vector<std::string> events = m_Log.Events();
    // Autorun shows no splash and no wizard, even though ShowStartupWizard is yes. The frame is
    // hidden right after the timers start.
    EXPECT_EQ(m_Log.IndexOf("splash"), -1);
    EXPECT_EQ(m_Log.IndexOf("hide splash"), -1);
    EXPECT_EQ(m_Log.IndexOf("wizard"), -1);
    EXPECT_EQ(m_Log.IndexOf("hide"), m_Log.IndexOf("timers") + 1);
}

TEST_F(AppLifecycleTest, WithoutItsCaptionBarTheWindowIsNotCreated) {
    Start();
    // Set after Start and before Create, which is when the host is asked for the caption bar.
    m_Host.captionOk = false;
    EXPECT_FALSE(m_pLifecycle->Create());
    EXPECT_EQ(m_Log.IndexOf("panes"), -1);
}

TEST_F(AppLifecycleTest, BadSlotCountsAndPeriodsNeitherCrashNorStopScheduling) {
    int ticks = 0;
    for (const char* slots : {"9", "0", "-3"}) {
        // 99999999999 does not fit in an int, and the test only requires that ticks keep being
        // reported. A slot count of 9 ends up as 5 slots, 0 and -3 as none, and every tick still
        // reports 0 running.
        WriteSettings({{"TaskThreadMaxCount", slots}, {"AnalyzeTaskPeriodSec", "99999999999"}});
        Start();
        ASSERT_TRUE(m_pLifecycle->Create());
        m_pLifecycle->RunStartup();
        EXPECT_EQ(m_pApp->m_ThreadManager.GetSlotCount(), std::string(slots) == "9" ? 5 : 0) << slots;
        for (int k = 0; k < 3; ++k) m_pLifecycle->Tick();
        // `ticks` accumulates over the rounds because m_Log is never cleared: 3, then 6, then 9.
        EXPECT_EQ(m_Log.Count("running 0"), ticks += 3);
        m_pLifecycle->Destroy();
        m_pLifecycle.reset();
        m_pApp.reset();
    }
}

TEST_F(AppLifecycleTest, UpdateCheckStartsOnceOnItsDaysOnly) {
    struct Case {
        int day;
        const char* checkUpdates;
        int starts;
    };
    int starts = 0;
    // A start is expected on days 1, 15 and 28 with CheckUpdates yes, none on day 16, and none at
    // all with CheckUpdates no.
    for (const Case& c :
         {Case{1, "yes", 1}, Case{15, "yes", 1}, Case{28, "yes", 1}, Case{16, "yes", 0}, Case{15, "no", 0}}) {
        WriteSettings({{"CheckUpdates", c.checkUpdates}});
        Start();
        // ClockAt fixes the program's clock on the case's day for as long as it is in scope.
        ClockAt clock(At(2024, 5, c.day, 10));
        m_pLifecycle->CheckForUpdates();
        // The second call on the same day must not start another check, so the count rises by at
        // most one per round.
        m_pLifecycle->CheckForUpdates();
        EXPECT_EQ(m_Log.Count("update check"), starts += c.starts) << c.day << c.checkUpdates;
        // Cleanup runs before the next Start replaces the program object.
        m_pApp->Cleanup();
    }
}

TEST_F(AppLifecycleTest, ClosingSavesNoneForEveryVigiletNotDisabledAndKeepsTheStatesInMemory) {
    for (int k = 0; k < 5; ++k) AddVigilet("V" + std::to_string(k));
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    std::vector<CString> stateTexts;
    for (int k = 0; k < 5; ++k) {
        CTaskListEntry& entry = app.m_TaskModel.GetTaskList()[static_cast<size_t>(k)];
        // Each vigilet gets a different state in memory, with the state text to match, so any
        // change the close makes would show.
        entry.m_nState = k;
        entry.m_strState = CTaskBase::StateToText(static_cast<unsigned>(k));
        stateTexts.push_back(entry.m_strState);
    }
    // 3 is the ribbon category to save. It is found afterwards in the program's settings and in
    // settings.xml alike.
    m_pLifecycle->SaveStateOnClose(3);
    for (int k = 0; k < 5; ++k) {
        const CTaskListEntry& entry = app.m_TaskModel.GetTaskList()[static_cast<size_t>(k)];
        EXPECT_EQ(entry.m_nState, k);
        EXPECT_EQ(entry.m_strState, stateTexts[static_cast<size_t>(k)]) << k;
    }
    std::mutex savedLock;
    CTaskBase saved(savedLock);
    ASSERT_TRUE(saved.LoadVigiletList(CString(ListPath()), CString(m_vigilets)));
    ASSERT_EQ(saved.GetVigiletCount(), 5);
    for (int k = 0; k < 5; ++k) {
        // In the file every vigilet is saved as none, except the fifth: the state 4 it was given
        // is expected to read back as disabled.
        EXPECT_EQ(saved.GetVigiletListEntry(k)->GetState(), k == 4 ? VIGILET_STATE_DISABLED : VIGILET_STATE_NONE) << k;
    }
    EXPECT_EQ(app.GetInt(u"RibbonCategory"), 3);
    CXMLAppSettings settings;
    ASSERT_TRUE(settings.LoadSettings(CString(m_data + "settings.xml"), u"1.0.7.100"));
    EXPECT_EQ(settings.GetInt(u"RibbonCategory"), 3);
}

TEST_F(AppLifecycleTest, AListNeverLoadedOrUnreadableIsNotWritten) {
    AddVigilet("Alpha");
    const std::string list = ReadText(ListPath());
    Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->SaveStateOnClose(-1);  // closed before timer 0 loaded it
    // The list file must still be, byte for byte, what AddVigilet wrote.
    EXPECT_EQ(ReadText(ListPath()), list);
    m_pLifecycle->Destroy();
    m_pLifecycle.reset();
    m_pApp.reset();

    // Cut off inside an attribute value, so the XML reader cannot parse it.
    const std::string broken = "<?xml version=\"1.0\"?>\n<TaskList>\n <Task path=\"";
    ASSERT_TRUE(WriteText(ListPath(), broken));
    Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    EXPECT_FALSE(m_pLifecycle->IsListLoaded());
    // Reported exactly once as a problem with the vigilet list.
    EXPECT_EQ(m_Log.Filter("problem the vigilet list").size(), 1u);
    m_pLifecycle->SaveStateOnClose(0);
    // A list that could not be read is not overwritten on close, so the broken text is still
    // there.
    EXPECT_EQ(ReadText(ListPath()), broken);
}

// Every problem of the start reaches standard error as it is found, and one box once start-up is
// done: each file with its reason, the lists of names cut to a readable length. A later reload
// tells its own at once; what closing cannot save gets a box of its own.
TEST_F(AppLifecycleTest, TheProblemsOfTheStartAreToldInOneBoxOnceStartUpIsDone) {
    AddVigilet("Alpha");
    const std::string cut = AddVigilet("Cut");
    const std::string old = AddVigilet("Old");
    const std::string fifo = AddVigilet("Fifo");
    std::vector<std::string> gone;
    // Twelve missing files: the box lists ten of them and then "… and 2 more", while the
    // standard-error line names all twelve.
    for (int k = 0; k < 12; ++k) gone.push_back(AddVigilet("Gone" + std::to_string(k)));
    const std::string whole = ReadText(cut);
    // Cut in half, the file is no longer readable XML. It stays listed but is not run.
    ASSERT_TRUE(WriteText(cut, whole.substr(0, whole.size() / 2)));
    std::string text = ReadText(old);
    // The version string in the file is replaced by an older one, so the file counts as made by
    // another version.
    ASSERT_TRUE(WriteText(old, text.replace(text.find("1.0.7.100"), 9, "1.0.6.000")));
    for (const std::string& path : gone) ASSERT_TRUE(mq::fs::RemoveFile(path));
    ASSERT_TRUE(mq::fs::RemoveFile(fifo));
    // The file is replaced by a FIFO, a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    const std::vector<std::string> boxes = m_Log.Filter("box ");
    ASSERT_EQ(boxes.size(), 1u);
    const std::vector<std::string> events = m_Log.Events();
    // rfind with position 0 is a prefix test: the last event must start with "box ".
    EXPECT_EQ(events.back().rfind("box ", 0), 0u) << "told once start-up is done";
    const std::string& box = boxes[0];
    EXPECT_EQ(box.rfind("box My Quorrel found these problems as it started:\n\nLeft out of the vigilet list, "
                        "their files being missing (vigilets folder " +
                            m_vigilets + "):\n    " + gone[0] + "\n",
                        0),
              0u)
        << box;
    EXPECT_NE(box.find("\n    " + gone[9] + "\n    \u2026 and 2 more\n\n"), std::string::npos) << box;
    EXPECT_EQ(box.find(gone[10]), std::string::npos) << box;
    EXPECT_NE(box.find("Kept in the vigilet list but not run, their files being unreadable; each runs again once its "
                       "file can be read:\n    " +
                       cut + ": "),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("\n    " + fifo + ": it is not a regular file\n"), std::string::npos) << box;
    EXPECT_NE(box.find("You have the some vigilets created in previous version of the application."), std::string::npos)
        << box;
    EXPECT_NE(box.find("\n    " + old), std::string::npos) << box;
    // Standard error names every file.
    EXPECT_EQ(m_Log.Filter("problem left out of the vigilet list").size(), 1u);
    EXPECT_NE(m_Log.Filter("problem left out of the vigilet list")[0].find(gone[11]), std::string::npos);
    EXPECT_EQ(m_Log.Filter("problem " + old + " was made by another version").size(), 1u);

    // The user's reload tells at once.
    EXPECT_TRUE(m_pLifecycle->LoadVigiletList());
    ASSERT_EQ(m_Log.Filter("box ").size(), 2u);
    EXPECT_EQ(m_Log.Filter("box My Quorrel found these problems as it read the vigilet list:").size(), 1u);

    // Closing cannot write the list or the settings: a box of its own.
    mq::fs::SetWriteFailureForTesting([](const std::string&) { return true; });
    m_pLifecycle->SaveStateOnClose(0);
    // Reset before any assertion, so a failure below cannot leave writes failing.
    mq::fs::SetWriteFailureForTesting({});
    const std::vector<std::string> saves = m_Log.Filter("save box ");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(
        saves[0].rfind("save box My Quorrel could not save everything:\n\nThe vigilet list could not be saved to " +
                           ListPath() + ": ",
                       0),
        0u)
        << saves[0];
    EXPECT_NE(saves[0].find("\n\nThe settings could not be saved to "), std::string::npos) << saves[0];
}

// An unreadable list is named with what the XML reader says of it, line and column included.
TEST_F(AppLifecycleTest, AnUnreadableListIsToldWithTheReadersError) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Two texts the reader rejects must give the reader's message with its line: one is cut inside
    // an attribute, the other has mismatched tags. An empty file is told as empty, with no line
    // number to give.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<TaskList>\n <Task path=\"", "it is not a well-formed vigilet list: "},
        {"<TaskList>\n</Other>\n", "it is not a well-formed vigilet list: "},
        {"", "it is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteText(ListPath(), c.text));
        Start();
        ASSERT_TRUE(m_pLifecycle->Create());
        m_pLifecycle->RunStartup();
        const std::vector<std::string> problems = m_Log.Filter("problem the vigilet list");
        ASSERT_FALSE(problems.empty());
        const std::string& problem = problems.back();
        EXPECT_NE(problem.find("cannot be read (" + std::string(c.why)), std::string::npos) << problem;
        if (*c.text) {
            EXPECT_NE(problem.find("(line "), std::string::npos) << problem;
        }
        // The box must repeat the standard-error text from the point after "problem the".
        EXPECT_NE(m_Log.Filter("box ").back().find(problem.substr(std::string("problem the").size())),
                  std::string::npos);
        m_pLifecycle->Destroy();
        m_pLifecycle.reset();
        m_pApp.reset();
    }
}

// The reader reads no document type declaration, and one with declarations inside ends its
// reading: a vigilet, list or settings file that holds one is told so, not as a file without XML.
TEST_F(AppLifecycleTest, AFileWithADocumentTypeDeclarationIsToldSo) {
    const std::string vigilet = AddVigilet("Alpha");
    const std::string settings = m_data + "settings.xml";
    const std::string said = "it holds a document type declaration <!DOCTYPE on line 2, which is not read";
    const struct {
        const char* kind;
        std::string path;
        std::string root;
        std::function<std::string()> problem;  // what the user is told
        std::string expected;
    } cases[] = {
        {"vigilet", vigilet, "Task", [&] { return CTaskBase::VigiletFileProblem(CString(vigilet)).ToUtf8(); }, said},
        {"list", ListPath(), "TaskList",
         [&] {
             Start();
             EXPECT_TRUE(m_pLifecycle->Create());
             m_pLifecycle->RunStartup();
             const std::vector<std::string> problems = m_Log.Filter("problem the vigilet list");
             m_pLifecycle->Destroy();
             m_pLifecycle.reset();
             m_pApp.reset();
             return problems.empty() ? std::string() : problems.back();
         },
         "problem the vigilet list " + ListPath() + " cannot be read (" + said},
        {"settings", settings, "AppSettings",
         [&] {
             // Uses a program object of its own, outside the fixture. Init is expected to fail on
             // the settings file, and the start problem is read after Cleanup.
             CAppGlobal app;
             EXPECT_FALSE(app.Init());
             app.Cleanup();
             return app.GetStartProblem().ToUtf8();
         },
         "The settings file " + settings + " cannot be read: " + said + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The file is restored after its case, so later cases find the other files as they were.
        const std::string kept = ReadText(c.path);
        // An internal subset that declares an entity, and a root element that uses it.
        ASSERT_TRUE(WriteText(c.path, "<?xml version=\"1.0\"?>\n<!DOCTYPE " + c.root + " [ <!ENTITY e \"x\"> ]>\n<" +
                                          c.root + " name=\"&e;\" />\n"));
        // Only the start is compared, so any detail added after the expected text does not matter.
        EXPECT_EQ(c.problem().substr(0, c.expected.size()), c.expected);
        ASSERT_TRUE(WriteText(c.path, kept));
    }
}

TEST_F(AppLifecycleTest, StartUpShowsTheListOfTheFoldersThenSetAndAReloadReadsTheFileAnew) {
    AddVigilet("Alpha");
    // The vigilets folder changes after the window was made, as the wizard's may: the list is
    // read against the new folder, here one that is not there.
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    const std::string away = m_documents + "Away/";
    // Set after Create and before the list is read, as the wizard may do.
    app.SetValue(u"VigiletsPath", CString(away));
    m_pLifecycle->RunStartup();
    EXPECT_FALSE(m_pLifecycle->IsListLoaded());
    // A missing folder leaves the list unread and the model empty, with one problem naming the
    // folder.
    EXPECT_EQ(app.m_TaskModel.GetVigiletCount(), 0);
    EXPECT_EQ(m_Log.Filter("problem the vigilets folder " + away).size(), 1u);
    m_pLifecycle->Destroy();
    m_pLifecycle.reset();
    m_pApp.reset();

    CAppGlobal& again = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    ASSERT_EQ(again.m_TaskModel.GetVigiletCount(), 1);
    // Added after start-up, so the list file now also names Beta. The reload must read the file
    // again rather than keep the one vigilet it had.
    AddVigilet("Beta");
    EXPECT_TRUE(m_pLifecycle->LoadVigiletList());
    EXPECT_EQ(again.m_TaskModel.GetVigiletCount(), 2);
}

TEST_F(AppLifecycleTest, DestructionKeepsItsOrderAndRemovesOnlyTheProgramsOwnTemporaryFiles) {
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    const std::string temp = app.m_strTempFolder.ToUtf8();
    // A file of the user's in the shared temp folder, which Destroy must leave alone.
    const std::string users = temp + "mine.txt";
    ASSERT_TRUE(WriteText(users, "the user's"));
    // The program's own folder lies inside the temp folder and was made with owner-only access.
    const std::string own = m_pLifecycle->PrivateTempFolder().ToUtf8();
    ASSERT_FALSE(own.empty());
    ASSERT_EQ(own.rfind(temp, 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(WriteText(own + "page.html", "x"));
    // A link in the program's folder is removed, never followed.
    ASSERT_EQ(::symlink(temp.c_str(), (own + "link").c_str()), 0);
    // The plug-in log is emptied so that the count below sees only the shutdowns done by this
    // Destroy.
    truncate(m_pluginLog.c_str(), 0);
    const size_t before = m_Log.Events().size();

    m_pLifecycle->Destroy();
    const std::vector<std::string> events = m_Log.Events();
    // Without a restart request the last step is releasing the lock: there is no "new instance"
    // and no "exit".
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()),
              (std::vector<std::string>{"end update check", "stop timers", "stop watch", "remove tray icon",
                                        "release lock"}));
    EXPECT_EQ(ReadText(users), "the user's");
    EXPECT_FALSE(mq::fs::Exists(own));
    std::vector<std::string> log = ReadLog(m_pluginLog);
    // Each plug-in is shut down exactly once; web stands in for all of them.
    EXPECT_EQ(std::count(log.begin(), log.end(), "web Shutdown"), 1);
    m_pApp.reset();
}

TEST_F(AppLifecycleTest, ARestartStartsTheNewInstanceOnlyAfterTheLockIsReleased) {
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    // With a restart requested, the new instance starts right after the lock is released, and the
    // process is not ended with "exit" because no run was given up.
    app.m_bRestartRequested = true;
    m_pLifecycle->Destroy();
    const int released = m_Log.IndexOf("release lock");
    ASSERT_GE(released, 0);
    EXPECT_LT(m_Log.IndexOf("remove tray icon"), released);
    EXPECT_EQ(m_Log.IndexOf("new instance"), released + 1);
    EXPECT_EQ(m_Log.IndexOf("exit"), -1);
    m_pApp.reset();
}

TEST_F(AppLifecycleTest, WithAGivenUpRunNothingIsUnloaded) {
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    CEventLog runLog;
    CScriptedPlugin stubborn(MODULE_CODE_WEB_PAGES, "stubborn", &runLog);
    CGate never;
    stubborn.On(2, [&](CTaskData&, const std::atomic<bool>*, bool*) {
        // The handler ignores its stop flag and waits up to 20 seconds on a gate that opens only
        // at the end of the test, so the stop at Destroy cannot end it.
        never.Wait(std::chrono::seconds(20));
        return true;
    });
    const CRunsEnd runsEnd{*this};
    CTaskListEntry& entry = AddOneItemVigilet(app, stubborn, u"/v/stubborn.ql_vigilet");
    ASSERT_TRUE(app.m_ThreadManager.StartTask(&entry, false));
    ASSERT_TRUE(runLog.WaitFor("stubborn run 2"));
    // One tick reports 1 running, so the run is under way when the program ends.
    m_pLifecycle->Tick();
    EXPECT_EQ(m_Log.Count("running 1"), 1);

    app.m_bRestartRequested = true;
    const size_t before = m_Log.Events().size();
    m_pLifecycle->Destroy();
    // The icon goes and the lock is released before the new instance starts; then the process ends.
    const std::vector<std::string> events = m_Log.Events();
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()),
              (std::vector<std::string>{"end update check", "stop timers", "stop watch", "remove tray icon",
                                        "release lock", "new instance", "exit"}));
    // No item of this run is handed back to the plug-in while the run may still use it.
    EXPECT_EQ(runLog.Filter("stubborn release").size(), 0u);
    EXPECT_EQ(app.m_TaskModel.GetVigiletCount(), 1) << "the list stays while a run may still reach it";
    // Lets the given-up run finish, so CRunsEnd can wait for it and its thread.
    never.Open();
}

class CShutdownLoggingPlugin : public CScriptedPlugin {
public:
    using CScriptedPlugin::CScriptedPlugin;
    // Writes to the shared end log rather than to the plug-in's own log, so one log holds both the
    // thread ending and the shutdown, in the order they happened.
    void Shutdown() override {
        if (g_ThreadEnds) g_ThreadEnds->Add("plug-in shut down");
    }
};

TEST_F(AppLifecycleTest, ClosingEndsTheIdleWorkerThreadsBeforeThePluginsGo) {
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    CEventLog runLog;
    // Pointed at runLog before the plug-in or any worker thread can write to it, and cleared at
    // the end of the test.
    g_ThreadEnds = &runLog;
    CShutdownLoggingPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
    web.On(2, [](CTaskData&, const std::atomic<bool>*, bool*) {
        ++t_ThreadEnd.uses;
        return true;
    });
    const CRunsEnd runsEnd{*this};
    CTaskListEntry& entry = AddOneItemVigilet(app, web, u"/v/once.ql_vigilet");
    ASSERT_TRUE(app.m_ThreadManager.StartTask(&entry, false));
    // slot 0 free again means the run has ended, but its thread stays, waiting for the next run.
    ASSERT_TRUE(WaitUntil([&] { return app.m_ThreadManager.FindFreeSlot() == 0; }));
    EXPECT_EQ(runLog.Count("thread ended"), 0) << "the slot's thread waits for the next run";

    m_pLifecycle->Destroy();
    EXPECT_EQ(m_Log.Count("exit"), 0);
    const int ended = runLog.IndexOf("thread ended");
    ASSERT_GE(ended, 0);
    // The idle thread must end before the plug-in's Shutdown runs.
    EXPECT_LT(ended, runLog.IndexOf("plug-in shut down"));
    m_pApp.reset();
    g_ThreadEnds = nullptr;
}

TEST_F(AppLifecycleTest, RunsThatEndGoOnWithAPassThatFoundNoFreeSlotAndStoppedRunsStartNothing) {
    CAppGlobal& app = StartWithOneSlot();
    CEventLog runLog;
    CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
    std::atomic<bool> open{false};
    // Each run waits until the gate opens or it is asked to stop.
    web.On(2, [&](CTaskData&, const std::atomic<bool>* stop, bool*) {
        while (!open.load() && !(stop && stop->load())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
    const CRunsEnd runsEnd{*this};
    LendToRuns(app, web);
    AddDueVigilets(app, {u"/v/a.ql_vigilet", u"/v/b.ql_vigilet", u"/v/c.ql_vigilet"});
    CTaskList& list = app.m_TaskModel.GetTaskList();
    // Reads a state under the thread manager's lock, the same lock the runs change it under.
    const auto state = [&](size_t k) {
        std::lock_guard<std::mutex> guard(app.m_ThreadManager.GetLock());
        return list[k].m_nState;
    };
    const auto slotFree = [&] { return app.m_ThreadManager.FindFreeSlot() == 0; };

    // One slot: the pass starts the first and leaves the others.
    m_pLifecycle->Tick();
    ASSERT_TRUE(runLog.WaitFor("web run 2"));
    EXPECT_EQ(state(1), VIGILET_STATE_NONE);

    // Stopped, the run starts nothing new.
    app.m_ThreadManager.StopAllTasks();
    ASSERT_TRUE(WaitUntil(slotFree));
    // After StopAllTasks, a run that ends does not resume the pass, so b and c stay none.
    m_pLifecycle->RunsFinished();
    EXPECT_EQ(state(1), VIGILET_STATE_NONE);
    EXPECT_EQ(state(2), VIGILET_STATE_NONE);

    // A run that ends by itself lets the pass go on at once.
    ASSERT_TRUE(app.m_ThreadManager.ScheduleTasks(&list, false));
    open = true;
    ASSERT_TRUE(WaitUntil(slotFree));
    m_pLifecycle->RunsFinished();
    ASSERT_TRUE(WaitUntil(slotFree));
    m_pLifecycle->RunsFinished();
    ASSERT_TRUE(WaitUntil(slotFree));
    // false means the pass found no due vigilet left to start.
    EXPECT_FALSE(app.m_ThreadManager.ResumeFullPass(&list)) << "every due vigilet has run";
    EXPECT_EQ(runLog.Count("web run 2"), 3) << "the stopped run, then the other two";
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(state(k), VIGILET_STATE_NONE) << k;
}

// Once the program ends, neither a tick nor a run that ends starts a run: the stop that follows
// meets only the runs under way.
TEST_F(AppLifecycleTest, OnceTheProgramEndsNoRunStarts) {
    CAppGlobal& app = StartWithOneSlot();
    CEventLog runLog;
    CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
    const CRunsEnd runsEnd{*this};
    LendToRuns(app, web);
    AddDueVigilets(app, {u"/v/a.ql_vigilet", u"/v/b.ql_vigilet"});
    CTaskList& list = app.m_TaskModel.GetTaskList();
    const auto slotFree = [&] { return app.m_ThreadManager.FindFreeSlot() == 0; };
    // One slot: the pass starts the first, which ends by itself; the second is due.
    m_pLifecycle->Tick();
    ASSERT_TRUE(runLog.WaitFor("web run 2"));
    ASSERT_TRUE(WaitUntil(slotFree));

    // StopStartingRuns marks the end of the program. After it, neither RunsFinished nor Tick
    // starts b, even though the slot is free.
    m_pLifecycle->StopStartingRuns();
    m_pLifecycle->RunsFinished();
    m_pLifecycle->Tick();
    EXPECT_TRUE(slotFree());
    // The guard is declared last, so it is released before CRunsEnd's EndRuns needs the lock.
    std::lock_guard<std::mutex> guard(app.m_ThreadManager.GetLock());
    EXPECT_EQ(list[1].m_nState, VIGILET_STATE_NONE);
}

// A stop that comes after a run was handed to its slot but before the run began (its worker
// not yet there) ends that run without a line: it ran nothing, and its entry still shows the run
// before. A run that began and was stopped has its line.
TEST_F(AppLifecycleTest, ARunStoppedBeforeItBeganHasNoRunLine) {
    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    CEventLog runLog;
    CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
    // A run goes on until it is stopped, which fails it.
    web.On(2, [](CTaskData&, const std::atomic<bool>* stop, bool*) {
        while (!(stop && stop->load())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    });
    CGate gate;
    const CRunsEnd runsEnd{*this};
    // The path is a plain name, and it is what appears as the vigilet's name in the run-log line
    // checked below.
    CTaskListEntry& begun = AddOneItemVigilet(app, web, u"begun");
    CTaskListEntry& held = AddOneItemVigilet(app, web, u"held");
    ASSERT_TRUE(app.m_ThreadManager.StartTask(&begun, false));
    ASSERT_TRUE(runLog.WaitFor("web run 2"));

    // Set only now, so the first slot's thread has already started and only the second thread is
    // held.
    g_NewThreadGate = &gate;
    ASSERT_TRUE(app.m_ThreadManager.StartTask(&held, false));  // the second slot's thread: held
    // The held run goes on once its stop has been asked for.
    std::thread opener([&] {
        WaitUntil([&] {
            std::lock_guard<std::mutex> guard(app.m_ThreadManager.GetLock());
            return held.m_nState == VIGILET_STATE_STOPPING;
        });
        gate.Open();
    });
    m_pLifecycle->Destroy();
    opener.join();
    g_NewThreadGate = nullptr;
    // A machine too busy to end the held run within the stop wait gave it up.
    EndRuns();

    std::rewind(m_RunLog);
    std::string lines;
    for (int c; (c = std::fgetc(m_RunLog)) != EOF;) lines += static_cast<char>(c);
    // Only the run that began has a line: stopped, count 0, with the end-of-program text. The held
    // run has none.
    EXPECT_EQ(lines, "begun\tStopped\t0\tThe end of the program stopped the vigilet.\n");
    // The plug-in was called once, for the run that began.
    EXPECT_EQ(runLog.Count("web run 2"), 1);
}

// The program ends while two runs go on: one has done its items and gives its results back, the
// other is still downloading. The closing save writes both as they were before their runs. The
// end's stop then lets the first end "Success", and it is in the list file before its line is
// written; the second does not count and keeps the last run, status and count it had.
TEST_F(AppLifecycleTest, TheEndOfTheProgramWritesRunsThatFinishedAndLeavesRunsItCutShortAsBefore) {
    const std::string done = AddVigilet("done", 2);
    const std::string cut = AddVigilet("cut", 3);
    // Entry 1 is "cut", the second added. It is given a last run time, a warning status and 3
    // results, and the list file is saved with them.
    CTaskListEntry* listed = m_Listed.GetVigiletListEntry(1);
    const CString before = u"05/10/2024 09:00:00";
    listed->SetLastRunTime(&before);
    listed->SetLastRunStatus(LAST_RUN_WARNING);
    listed->SetResultCount(3);
    ASSERT_TRUE(m_Listed.SaveVigiletList(CString(ListPath())));
    // The list file's last run, status and count of a vigilet.
    const auto inFile = [this](const std::string& path) {
        std::mutex lock;
        CTaskBase read(lock);
        EXPECT_TRUE(read.LoadVigiletList(CString(ListPath()), CString(m_vigilets)));
        for (const CTaskListEntry& entry : read.GetTaskList()) {
            if (entry.m_strPath == CString(path))
                return entry.m_strLastRun.ToUtf8() + "|" +
                       CTaskBase::LastRunStatusToText(entry.m_nLastRunStatus).ToUtf8() + "|" +
                       std::to_string(entry.m_nResultCount);
        }
        return std::string("not listed");
    };

    CAppGlobal& app = Start();
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    CEventLog runLog;
    CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &runLog);
    // Item 2, in done's file, attaches one result and succeeds. Item 3, in cut's file, keeps
    // downloading until it is stopped and then fails.
    web.On(2, [](CTaskData& item, const std::atomic<bool>*, bool*) {
        CScriptedPlugin::AttachResults(item, 1);
        return true;
    });
    web.On(3, [](CTaskData&, const std::atomic<bool>* stop, bool*) {
        while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    });
    LendToRuns(app, web);
    CTaskListEntry* doneEntry = nullptr;
    CTaskListEntry* cutEntry = nullptr;
    // There are two entries; whichever one is not done is taken as cut.
    for (CTaskListEntry& entry : app.m_TaskModel.GetTaskList())
        (entry.m_strPath == CString(done) ? doneEntry : cutEntry) = &entry;
    ASSERT_TRUE(doneEntry && cutEntry);
    // The first run gives its results back only once the end has asked it to stop.
    web.onRelease = [&](const CTaskData& item) {
        if (item.m_nId != 2) return;
        runLog.Add("holding release 2");
        WaitUntil([&] {
            std::lock_guard<std::mutex> guard(app.m_ThreadManager.GetLock());
            return doneEntry->m_nState == VIGILET_STATE_STOPPING;
        });
    };
    const CRunsEnd runsEnd{*this};
    ASSERT_TRUE(app.m_ThreadManager.StartTask(doneEntry, false));
    ASSERT_TRUE(app.m_ThreadManager.StartTask(cutEntry, false));
    ASSERT_TRUE(runLog.WaitFor("holding release 2"));
    ASSERT_TRUE(runLog.WaitFor("web run 3"));

    // The closing save, made while both runs are out, writes each vigilet as it was before its
    // run: done with no run, cut with the values saved above.
    m_pLifecycle->SaveStateOnClose(-1);
    EXPECT_EQ(inFile(done), "|None|0");
    EXPECT_EQ(inFile(cut), "05/10/2024 09:00:00|Warning|3");

    m_pLifecycle->Destroy();
    const std::string doneListed = inFile(done);
    // After Destroy, done has a last run time, Success and its one result, while cut is unchanged.
    EXPECT_NE(doneListed.substr(0, 1), "|");
    EXPECT_EQ(doneListed.substr(doneListed.find('|')), "|Success|1");
    EXPECT_EQ(inFile(cut), "05/10/2024 09:00:00|Warning|3");
    std::rewind(m_RunLog);
    std::vector<std::string> lines;
    for (char line[256]; std::fgets(line, sizeof line, m_RunLog);) lines.emplace_back(line);
    // Sorted, because the two runs may end in either order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"vigilet\tStopped\t3\tThe end of the program stopped the vigilet.\n",
                                               "vigilet\tSuccess\t1\n"}));
    EXPECT_EQ(m_Log.Filter("problem"), std::vector<std::string>{});
}

TEST_F(AppLifecycleTest, EveryFinishedRunIsOneLineOfTheRunLog) {
    CRunOutcome ok;
    ok.m_strName = u"Alpha\tnews";
    ok.m_nLastRunStatus = LAST_RUN_SUCCESS;
    ok.m_nResultCount = 2;
    // The tab in the name becomes a space, so the line keeps exactly three tab-separated fields.
    EXPECT_EQ(CAppLifecycle::RunLine(ok), "Alpha news\tSuccess\t2\n");
    CRunOutcome failed = ok;
    failed.m_nLastRunStatus = LAST_RUN_ERROR;
    failed.m_strError = u"no\nconnection";
    // The error is a fourth field, with its newline turned into a space.
    EXPECT_EQ(CAppLifecycle::RunLine(failed), "Alpha news\tError\t2\tno connection\n");
    // A name of megabytes is cut to a readable length.
    // A run that the end of the program cut short gives the count its vigilet keeps.
    CRunOutcome cut = failed;
    cut.m_bCutShort = true;
    // A run cut short reads Stopped, has the end-of-program text in place of its error, and keeps
    // the count of 2.
    EXPECT_EQ(CAppLifecycle::RunLine(cut), "Alpha news\tStopped\t2\tThe end of the program stopped the vigilet.\n");
    CRunOutcome huge = ok;
    huge.m_strName = CString(std::string(10u << 20, 'n'));
    // A 10 MiB name is cut to 200 characters followed by "...".
    EXPECT_EQ(CAppLifecycle::RunLine(huge), std::string(200, 'n') + "...\tSuccess\t2\n");
}

// ---- the example data

// Every file and link under `root` (links not followed), sorted.
std::vector<std::string> ListTree(const std::string& root) {
    // Recurses only into entries typed as directories, so a link is listed as itself. A root that
    // cannot be listed gives an empty result.
    std::vector<std::string> out;
    std::vector<mq::fs::DirEntry> entries;
    if (!mq::fs::ListDirectory(root, entries)) return out;
    for (const mq::fs::DirEntry& entry : entries) {
        const std::string path = root + "/" + entry.name;
        if (entry.type == mq::fs::EntryType::Directory) {
            for (std::string& inner : ListTree(path)) out.push_back(std::move(inner));
        } else {
            out.push_back(path);
        }
    }
    return out;
}

// Adds helpers that build the demo archive the installer reads and that read back the list it
// writes.
class DemoInstallerTest : public AppLifecycleTest {
protected:
    struct Entry {
        std::string name;
        std::string bytes;
        bool link = false;
    };
    // The installer is given no path; the tests place the archive at Demofiles.zip in the
    // documents folder.
    std::string Zip() const { return m_documents + "Demofiles.zip"; }
    void MakeZip(const std::vector<Entry>& entries) {
        zipFile zip = zipOpen64(Zip().c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        for (const Entry& e : entries) {
            zip_fileinfo info{};
            // The Unix mode goes in the high 16 bits of the external attributes, and S_IFLNK marks
            // a link entry.
            info.external_fa = static_cast<uLong>(e.link ? (S_IFLNK | 0777) : (S_IFREG | 0644)) << 16;
            // Method 0 and level 0 store the bytes uncompressed. A version-made-by of 3 << 8 names
            // host 3, Unix, so the mode bits above are read as Unix ones.
            ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                              -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
                      ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())), ZIP_OK);
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
    // Saves a vigilet with only its global item in the home root and returns its bytes, which the
    // archives then carry.
    std::string VigiletText(const std::string& name) {
        CTaskDataMap items;
        items.Insert(1, GlobalItem(1, u"Stop vigilet execution"));
        EXPECT_TRUE(CTaskBase::SaveVigiletFile(CString(home.Root() + "/" + name), items));
        return ReadText(home.Root() + "/" + name);
    }
    // Loads the list file as written and returns the paths in it, in list order.
    std::vector<std::string> ListedPaths() {
        std::mutex savedLock;
        CTaskBase saved(savedLock);
        saved.LoadVigiletList(CString(ListPath()), CString(m_vigilets));
        std::vector<std::string> paths;
        for (int k = 0; k < saved.GetVigiletCount(); ++k)
            paths.push_back(saved.GetVigiletListEntry(k)->m_strPath.ToUtf8());
        return paths;
    }
};

TEST_F(DemoInstallerTest, VigiletsAndTemplatesAreExtractedAndOnlyVigiletsListed) {
    const std::string vigilet = VigiletText("a.ql_vigilet");
    // Of four entries, all four are extracted. Only a.ql_vigilet and B.QL_VIGILET are listed, so
    // the extension check ignores case and needs the name to end in the extension.
    MakeZip({{"Vigilets/a.ql_vigilet", vigilet},
             {"Templates/t.ql_template", "template"},
             {"Vigilets/x.ql_vigilet.bak", vigilet},
             {"Vigilets/B.QL_VIGILET", vigilet}});
    CAppGlobal& app = Start();
    const CDemoInstaller::Result result = CDemoInstaller::Install(app);
    EXPECT_EQ(result.extracted, 4);
    EXPECT_EQ(ReadText(m_vigilets + "a.ql_vigilet"), vigilet);
    EXPECT_EQ(ReadText(m_documents + "Templates/t.ql_template"), "template");
    struct stat st {};
    ASSERT_EQ(::stat((m_vigilets + "a.ql_vigilet").c_str(), &st), 0);
    // The extracted vigilet has mode 0644, as stored.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ListedPaths(), (std::vector<std::string>{m_vigilets + "a.ql_vigilet", m_vigilets + "B.QL_VIGILET"}));
    EXPECT_TRUE(app.GetBool(u"InstalledDemoData"));
}

TEST_F(DemoInstallerTest, EntriesOutsideTheFolderAndLinksAreRefused) {
    const std::string outside = home.Root() + "/x";
    // A link in the documents folder pointing at the home root, so writing through escape/x would
    // land outside.
    ASSERT_EQ(::symlink(home.Root().c_str(), (m_documents + "escape").c_str()), 0);
    ASSERT_TRUE(mq::fs::MakeDirectories(m_documents + "Vigilets"));
    // Of eight entries, ok.txt and the name with backslashes are extracted. The other six are
    // refused: the parent steps, the absolute name, the link entry and the path through the link.
    MakeZip({{"../x", "up"},
             {"/abs", "absolute"},
             {"Vigilets/../../x", "up"},
             {"a/../../x", "up"},
             {"link", "/etc/passwd", true},
             {"escape/x", "through a link"},
             {"a\\..\\x", "one name"},
             {"ok.txt", "fine"}});
    CAppGlobal& app = Start();
    // Everything outside the documents folder (but the installation and the list, which the
    // installer writes), before and after.
    const auto outsideTree = [&] {
        std::vector<std::string> tree;
        for (const std::string& path : ListTree(home.Root()))
            if (path.rfind(m_documents, 0) != 0 && path.rfind(m_install, 0) != 0 && path != ListPath())
                tree.push_back(path + "=" + ReadText(path));
        return tree;
    };
    const std::vector<std::string> before = outsideTree();
    const CDemoInstaller::Result result = CDemoInstaller::Install(app);
    EXPECT_EQ(outsideTree(), before);
    EXPECT_EQ(result.extracted, 2);
    EXPECT_EQ(result.refused.size(), 6u);
    EXPECT_FALSE(mq::fs::Exists(outside));
    EXPECT_FALSE(mq::fs::Exists("/abs"));
    EXPECT_EQ(mq::fs::Type(m_documents + "link", false), mq::fs::EntryType::None);
    EXPECT_EQ(ReadText(m_documents + "ok.txt"), "fine");
    // A backslash is part of the name: one clean file in the documents folder.
    std::vector<mq::fs::DirEntry> entries;
    ASSERT_TRUE(mq::fs::ListDirectory(m_documents, entries));
    int oneName = 0;
    for (const mq::fs::DirEntry& entry : entries) {
        oneName += entry.name.find("..") != std::string::npos && entry.type == mq::fs::EntryType::File;
        // No temporary file of the installer may be left in the folder.
        EXPECT_EQ(entry.name.rfind(".mq-demo-", 0), std::string::npos) << "a temporary file was left: " << entry.name;
    }
    EXPECT_EQ(oneName, 1);
}

TEST_F(DemoInstallerTest, InflatingPastTheCapInstallsNothing) {
    // 65 MiB of zeros deflate to a few kilobytes: once declared as they are, once declared as
    // 100 bytes in both headers.
    const std::string zeros(65u << 20, '\0');
    CAppGlobal& app = Start();
    // Both rounds must fail, so the cap holds for what inflating yields and not only for the sizes
    // the headers declare.
    for (bool lie : {false, true}) {
        SCOPED_TRACE(lie ? "declared small" : "declared as it is");
        mq::fs::RemoveFile(Zip());
        zipFile zip = zipOpen64(Zip().c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zip, "Vigilets/bomb.ql_vigilet", &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_BEST_SPEED),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(zeros.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        zipClose(zip, nullptr);
        if (lie) {
            std::string bytes = ReadText(Zip());
            const uint32_t small = 100;
            // The archive's first local header starts at offset 0.
            std::memcpy(&bytes[22], &small, 4);  // the local header's uncompressed size
            // The central directory header's signature; the uncompressed size in that header is 24
            // bytes past it.
            const size_t central = bytes.find("PK\x01\x02");
            ASSERT_NE(central, std::string::npos);
            std::memcpy(&bytes[central + 24], &small, 4);
            ASSERT_TRUE(WriteText(Zip(), bytes));
        }
        // Past the cap, the archive counts as not opened: no vigilet is written, and the demo data
        // is not marked installed.
        EXPECT_FALSE(CDemoInstaller::Install(app).opened);
        EXPECT_FALSE(mq::fs::Exists(m_vigilets + "bomb.ql_vigilet"));
        EXPECT_FALSE(app.GetBool(u"InstalledDemoData"));
    }
}

TEST_F(DemoInstallerTest, AnEditedVigiletSurvivesAndStaysListed) {
    MakeZip({{"Vigilets/a.ql_vigilet", VigiletText("a.ql_vigilet")}});
    const std::string edited = VigiletText("edited.ql_vigilet") + "<!-- edited -->\n";
    ASSERT_TRUE(WriteText(m_vigilets + "a.ql_vigilet", edited));
    CAppGlobal& app = Start();
    const CDemoInstaller::Result result = CDemoInstaller::Install(app);
    // A vigilet already there with other content counts as present. It is left as edited and is
    // listed once.
    EXPECT_EQ(result.extracted, 0);
    EXPECT_EQ(result.present, 1);
    EXPECT_EQ(ReadText(m_vigilets + "a.ql_vigilet"), edited);
    EXPECT_EQ(ListedPaths(), std::vector<std::string>{m_vigilets + "a.ql_vigilet"});
}

TEST_F(DemoInstallerTest, ADamagedTooLargeOrMissingArchiveChangesNothing) {
    CAppGlobal& app = Start();
    EXPECT_FALSE(CDemoInstaller::Install(app).opened);  // missing
    const std::string stored = std::string(4000, 'q');
    MakeZip({{"Vigilets/a.ql_vigilet", VigiletText("a.ql_vigilet")}, {"b.txt", stored}});
    std::string bytes = ReadText(Zip());
    // MakeZip stores entries uncompressed, so the 4000 bytes appear as they are in the archive,
    // and changing one byte inside them breaks only that entry's CRC.
    bytes[bytes.find(stored) + 100] = 'Z';  // a stored entry whose check sum no longer holds
    ASSERT_TRUE(WriteText(Zip(), bytes));
    EXPECT_FALSE(CDemoInstaller::Install(app).opened);
    ASSERT_TRUE(WriteText(Zip(), "not a zip at all"));
    EXPECT_FALSE(CDemoInstaller::Install(app).opened);
    std::vector<Entry> many;
    // One entry more than kMaxEntries.
    for (int k = 0; k <= CDemoInstaller::kMaxEntries; ++k) many.push_back({"f" + std::to_string(k), "x"});
    mq::fs::RemoveFile(Zip());
    MakeZip(many);
    EXPECT_FALSE(CDemoInstaller::Install(app).opened);
    // None of the bad archives left anything behind: no entry from any of them, no list file, and
    // the demo data is not marked installed.
    EXPECT_FALSE(mq::fs::Exists(m_vigilets + "a.ql_vigilet"));
    EXPECT_FALSE(mq::fs::Exists(m_documents + "b.txt"));
    EXPECT_FALSE(mq::fs::Exists(m_documents + "f0"));
    EXPECT_FALSE(mq::fs::Exists(ListPath()));
    EXPECT_FALSE(app.GetBool(u"InstalledDemoData"));
}

TEST_F(DemoInstallerTest, TheWizardsFinishInstallsBeforeTheListIsLoaded) {
    MakeZip({{"Vigilets/a.ql_vigilet", VigiletText("a.ql_vigilet")}});
    WriteSettings({{"ShowStartupWizard", "yes"}, {"InstallDemoData", "yes"}});
    CAppGlobal& app = Start();
    // A finished wizard with InstallDemoData set to yes installs the demo archive during start-up,
    // so its one vigilet is listed once start-up is done.
    m_Host.wizardFinishes = true;
    ASSERT_TRUE(m_pLifecycle->Create());
    m_pLifecycle->RunStartup();
    EXPECT_LT(m_Log.IndexOf("wizard"), m_Log.IndexOf("list"));
    // The wizard may have moved the archive or added runs: it is read anew after it.
    EXPECT_GT(m_Log.IndexOf("archive tree"), m_Log.IndexOf("wizard"));
    ASSERT_EQ(app.m_TaskModel.GetVigiletCount(), 1);
    EXPECT_EQ(app.m_TaskModel.GetVigiletListEntry(0)->m_strPath.ToUtf8(), m_vigilets + "a.ql_vigilet");
}

}  // namespace
