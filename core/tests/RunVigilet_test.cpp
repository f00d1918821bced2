// One run of a vigilet through in-process plug-ins: the walk in file order, error processing,
// the Error group, Terminate, the release pass, progress and the outcome in the list entry.
#include "TaskRun.h"

#include "RunTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const CString kStop = u"Stop vigilet execution";
const CString kRunNext = u"Run next vigilet task";

class RunVigiletTest : public ::testing::Test {
protected:
    RunVigiletTest()
        : web(MODULE_CODE_WEB_PAGES, "web", &log), logic(MODULE_CODE_ANALYSIS, "logic", &log),
          archive(MODULE_CODE_SNAPSHOTS, "archive", &log), sink(&log) {}

    // Runs the entry the way a worker does: on its own copy of the items and the modules.
    bool Run(CTaskListEntry& entry, std::initializer_list<CPluginBase*> plugins, bool stopAlready = false) {
        std::unique_lock<std::mutex> guard(lock);
        CTaskRun run(entry, Modules(plugins), lock, &sink);
        guard.unlock();
        if (stopAlready) run.RequestStop();
        lastRun = &run;
        const bool result = CTaskBase::RunVigilet(run);
        lastRun = nullptr;
        lastErrorText = run.GetFailures();
        lastCutShort = run.IsCutShort();
        return result;
    }

    CEventLog log;
    CScriptedPlugin web, logic, archive;
    CRecordingSink sink;
    std::mutex lock;
    CTaskRun* lastRun = nullptr;
    CString lastErrorText;  // of the last run
    bool lastCutShort = false;
};

// Items 1 (Global parameters), 2 (download, fails), 3 (group with a snapshot child 31),
// 4 (Error group with a snapshot child 41).
CTaskListEntry FailingDownload(const CString& errorProcessing) {
    return Vigilet(u"/v/fail.ql_vigilet", {GlobalItem(1, errorProcessing), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE),
                                           Item(3, TASK_TYPE_GROUP, {Item(31, TASK_TYPE_SAVE_SNAPSHOT)}),
                                           Item(4, TASK_TYPE_ERROR_GROUP, {Item(41, TASK_TYPE_SAVE_SNAPSHOT)})});
}

TEST_F(RunVigiletTest, StopVigiletExecutionEndsTheWalkAndRunsTheErrorGroupOnce) {
    CTaskListEntry entry = FailingDownload(kStop);
    web.On(2, [](CTaskData& item, const std::atomic<bool>*, bool*) {
        CScriptedPlugin::AttachResults(item, 0);
        auto* error = new CTaskRunResultData;
        error->SetError(7, u"http://127.0.0.1:1/: Couldn't connect to server");
        item.m_pResults->push_back(error);
        return false;
    });
    // The Error group's child fails too; the run's reason stays the download's.
    archive.On(41, [](CTaskData&, const std::atomic<bool>*, bool*) { return false; });
    EXPECT_FALSE(Run(entry, {&web, &archive}));

    EXPECT_EQ(log.Filter("archive run"), std::vector<std::string>{"archive run 41"});
    EXPECT_EQ(log.Count("archive run 31"), 0);
    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_ERROR);
    EXPECT_EQ(entry.m_strLastRunError, CString(u"http://127.0.0.1:1/: Couldn't connect to server"));
    // The Error group's child runs after the release pass and is released after it ran.
    EXPECT_LT(log.IndexOf("web release 2 true"), log.IndexOf("archive run 41"));
    EXPECT_LT(log.IndexOf("archive run 41"), log.IndexOf("archive release 41 true"));
}

TEST_F(RunVigiletTest, RunNextVigiletTaskGoesOnAndEndsWithAWarning) {
    CTaskListEntry entry = FailingDownload(kRunNext);
    web.On(2, [](CTaskData&, const std::atomic<bool>*, bool*) { return false; });
    archive.On(31, [](CTaskData& item, const std::atomic<bool>*, bool*) {
        CScriptedPlugin::AttachResults(item, 2);
        return true;
    });
    entry.SetResultCount(5);
    EXPECT_TRUE(Run(entry, {&web, &archive}));

    EXPECT_EQ(log.Filter("archive run"), std::vector<std::string>{"archive run 31"});
    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_WARNING);
    // The warning keeps why the item failed, for the list to show.
    EXPECT_EQ(entry.m_strLastRunError, CString(u"\"Download web page\" failed and gave no reason."));
    EXPECT_EQ(entry.GetResultCount(), 7);  // the error records never count
    EXPECT_EQ(entry.m_strResultCount, CString(u"7"));
}

TEST_F(RunVigiletTest, OutcomesOfSmallVigilets) {
    struct Case {
        const char* name;
        std::vector<CTaskData> items;
        bool result;
        int status;
        const char16_t* reason;  // of an "Error"
    };
    const Case cases[] = {
        {"only Global parameters", {GlobalItem(1, kStop)}, false, LAST_RUN_ERROR, u"No item of the vigilet ran."},
        {"only an unloaded module",
         {GlobalItem(1, kStop), Item(2, TASK_TYPE_SAVE_SNAPSHOT)},
         false,
         LAST_RUN_ERROR,
         u"No plug-in is loaded that runs \"Save snapshot\"."},
        // The group's own value: its children belong to a module that is not loaded.
        {"group of unloaded modules",
         {GlobalItem(1, kStop), Item(2, TASK_TYPE_GROUP, {Item(21, TASK_TYPE_SAVE_SNAPSHOT)})},
         true,
         LAST_RUN_SUCCESS,
         u""},
        // Saving snapshot (4) and Adding to protocol (5) belong to no module: skipped.
        {"skipped items keep the result",
         {GlobalItem(1, kRunNext), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(3, TASK_TYPE_SAVING_SNAPSHOT)},
         true,
         LAST_RUN_SUCCESS,
         u""},
        {"terminate at top level",
         {GlobalItem(1, kStop), Item(2, TASK_TYPE_TERMINATE_VIGILET), Item(3, TASK_TYPE_DOWNLOAD_WEB_PAGE)},
         true,
         LAST_RUN_SUCCESS,
         u""},
        {"terminate in a group",
         {GlobalItem(1, kStop), Item(2, TASK_TYPE_GROUP, {Item(21, TASK_TYPE_TERMINATE_VIGILET)}),
          Item(3, TASK_TYPE_DOWNLOAD_WEB_PAGE),
          Item(4, TASK_TYPE_ERROR_GROUP, {Item(41, TASK_TYPE_DOWNLOAD_WEB_PAGE)})},
         false,
         LAST_RUN_ERROR,
         u"\"Terminate vigilet\" in the group \"Group\" ended the run."},
    };
    for (const Case& c : cases) {
        CEventLog caseLog;
        CScriptedPlugin caseWeb(MODULE_CODE_WEB_PAGES, "web", &caseLog);
        CTaskListEntry entry = Vigilet(u"/v/case.ql_vigilet", c.items);
        std::mutex caseLock;
        CTaskRun run(entry, Modules({&caseWeb}), caseLock, nullptr);
        EXPECT_EQ(CTaskBase::RunVigilet(run), c.result) << c.name;
        EXPECT_EQ(entry.GetLastRunStatus(), c.status) << c.name;
        EXPECT_EQ(entry.m_strLastRunError, CString(c.reason)) << c.name;
        // A terminated run runs neither later items nor the Error group.
        EXPECT_EQ(caseLog.Count("web run 3"), 0) << c.name;
        EXPECT_EQ(caseLog.Count("web run 41"), 0) << c.name;
    }
}

// A module that did its item only in part returns true with an Error record that says why.
TEST_F(RunVigiletTest, AnItemDoneInPartEndsTheRunWithAWarning) {
    for (const bool withReason : {false, true}) {
        CEventLog caseLog;
        CScriptedPlugin caseArchive(MODULE_CODE_SNAPSHOTS, "archive", &caseLog);
        caseArchive.On(2, [withReason](CTaskData& item, const std::atomic<bool>*, bool*) {
            CScriptedPlugin::AttachResults(item, 1);
            if (withReason) item.m_pResults->back()->SetError(1, u"2 of 5 images were not stored");
            return true;
        });
        CTaskListEntry entry =
            Vigilet(u"/v/part.ql_vigilet", {GlobalItem(1, kRunNext), Item(2, TASK_TYPE_SAVE_SNAPSHOT)});
        std::mutex caseLock;
        CTaskRun run(entry, Modules({&caseArchive}), caseLock, nullptr);
        EXPECT_TRUE(CTaskBase::RunVigilet(run));
        EXPECT_EQ(entry.GetLastRunStatus(), withReason ? LAST_RUN_WARNING : LAST_RUN_SUCCESS);
        EXPECT_EQ(entry.m_strLastRunError, CString(withReason ? u"2 of 5 images were not stored" : u""));
        EXPECT_EQ(entry.GetResultCount(), 1);
    }
}

TEST_F(RunVigiletTest, TerminateInTheErrorGroupStopsOnlyThatGroup) {
    CTaskListEntry entry =
        Vigilet(u"/v/e.ql_vigilet", {GlobalItem(1, kStop), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE),
                                     Item(3, TASK_TYPE_ERROR_GROUP,
                                          {Item(31, TASK_TYPE_SAVE_SNAPSHOT), Item(32, TASK_TYPE_TERMINATE_VIGILET),
                                           Item(33, TASK_TYPE_SAVE_SNAPSHOT)})});
    web.On(2, [](CTaskData&, const std::atomic<bool>*, bool*) { return false; });
    EXPECT_FALSE(Run(entry, {&web, &archive}));
    EXPECT_EQ(log.Filter("archive run"), std::vector<std::string>{"archive run 31"});
    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_ERROR);
    EXPECT_EQ(entry.GetProgress(), 0);
}

TEST_F(RunVigiletTest, AnAnalysisItemDecidesWhetherItsChildrenRun) {
    for (bool children : {false, true}) {
        CEventLog caseLog;
        CScriptedPlugin caseLogic(MODULE_CODE_ANALYSIS, "logic", &caseLog),
            caseArchive(MODULE_CODE_SNAPSHOTS, "archive", &caseLog);
        caseLogic.On(2, [children](CTaskData&, const std::atomic<bool>*, bool* runChildren) {
            EXPECT_NE(runChildren, nullptr);
            *runChildren = children;
            return true;
        });
        caseArchive.On(21, [](CTaskData&, const std::atomic<bool>*, bool* runChildren) {
            EXPECT_EQ(runChildren, nullptr);  // a child gets no run-children flag
            return true;
        });
        CTaskListEntry entry = Vigilet(
            u"/v/k.ql_vigilet",
            {GlobalItem(1, kStop), Item(2, TASK_TYPE_KEYWORDS_ANALYSIS_GROUP, {Item(21, TASK_TYPE_SAVE_SNAPSHOT)})});
        std::mutex caseLock;
        CTaskRun run(entry, Modules({&caseLogic, &caseArchive}), caseLock, nullptr);
        EXPECT_TRUE(CTaskBase::RunVigilet(run));
        EXPECT_EQ(caseLog.Count("archive run 21"), children ? 1 : 0);
    }
}

TEST_F(RunVigiletTest, ItemsRunAndAreReleasedInFileOrder) {
    // File order 5, 1, 3 at the top, children 32 before 31: not the order of the ids.
    CTaskListEntry entry =
        Vigilet(u"/v/o.ql_vigilet", {Item(5, TASK_TYPE_DOWNLOAD_WEB_PAGE), GlobalItem(1, kRunNext),
                                     Item(3, TASK_TYPE_CONTEXT_ANALYSIS_GROUP,
                                          {Item(32, TASK_TYPE_SAVE_SNAPSHOT), Item(31, TASK_TYPE_SAVE_SNAPSHOT)})});
    logic.On(3, [](CTaskData&, const std::atomic<bool>*, bool* runChildren) {
        *runChildren = true;
        return true;
    });
    EXPECT_TRUE(Run(entry, {&web, &logic, &archive}));
    const std::vector<std::string> expected = {
        "web run 5", "logic run 3", "archive run 32", "archive run 31",
        // Release: item by item in file order, children first; a web item goes to the analysis
        // plug-in (keeping the results) before the web plug-in frees them.
        "logic release 5 false", "web release 5 true", "archive release 32 true", "archive release 31 true",
        "logic release 3 true"};
    std::vector<std::string> events;
    for (const std::string& e : log.Events()) {
        if (e.rfind("repaint", 0) != 0) events.push_back(e);
    }
    EXPECT_EQ(events, expected);
}

TEST_F(RunVigiletTest, ProgressStepsAndRepaintsCarryThePath) {
    CTaskListEntry entry =
        Vigilet(u"/v/progress.ql_vigilet",
                {GlobalItem(1, kRunNext), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(3, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
    std::vector<std::string> shown;
    sink.onPost = [&](const CString& path) {
        EXPECT_EQ(path, entry.m_strPath);
        if (shown.empty() || shown.back() != entry.m_strProgress.ToUtf8())
            shown.push_back(entry.m_strProgress.ToUtf8());
    };
    EXPECT_TRUE(Run(entry, {&web}));
    EXPECT_EQ(shown, (std::vector<std::string>{"0%", "33%", "66%", "100%", "0%"}));
    EXPECT_FALSE(entry.GetLastRunText().IsEmpty());
    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_SUCCESS);
}

TEST_F(RunVigiletTest, AStopEndsTheWalkAfterTheRunningItem) {
    CTaskListEntry entry = Vigilet(
        u"/v/s.ql_vigilet",
        {GlobalItem(1, kStop), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(3, TASK_TYPE_DOWNLOAD_WEB_PAGE),
         Item(4, TASK_TYPE_ERROR_GROUP, {Item(41, TASK_TYPE_SAVE_SNAPSHOT), Item(42, TASK_TYPE_SAVE_SNAPSHOT)})});
    // Item 2 is running when the stop arrives; it completes and fails.
    web.On(2, [&](CTaskData&, const std::atomic<bool>* stop, bool*) {
        lastRun->RequestStop();
        EXPECT_TRUE(stop->load());
        return false;
    });
    EXPECT_FALSE(Run(entry, {&web, &archive}));
    EXPECT_EQ(log.Count("web run 3"), 0);
    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_ERROR);
    EXPECT_EQ(entry.m_strLastRunError, CString(u"The user stopped the vigilet."));
    // The first child of the Error group still runs before the stop flag is tested.
    EXPECT_EQ(log.Filter("archive run"), std::vector<std::string>{"archive run 41"});
    EXPECT_EQ(log.Count("web release 2 true"), 1);
}

// The end of the program asks for the stop while the download runs, or only once the walk is
// over (as the download is given back). The first run does not count: the vigilet has its
// finished run back and its Error group does not run. The second is a run like any other.
TEST_F(RunVigiletTest, TheEndOfTheProgramCutsShortOnlyARunStillAtItsItems) {
    CScriptedPlugin hooked(MODULE_CODE_WEB_PAGES, "web", &log);
    const auto endOfProgram = [this] {
        lastRun->MarkProgramEnding();
        lastRun->RequestStop();
    };
    for (const bool duringItem : {true, false}) {
        SCOPED_TRACE(duringItem ? "during the download" : "once the walk is over");
        CTaskListEntry entry = FailingDownload(kStop);
        const CString before = u"05/10/2024 09:00:00";
        entry.SetLastRunTime(&before);
        entry.SetLastRunStatus(LAST_RUN_WARNING);
        entry.SetResultCount(2);
        entry.m_strLastRunError = u"an image was missing";
        hooked.On(2, [&](CTaskData& item, const std::atomic<bool>*, bool*) {
            if (duringItem) endOfProgram();
            CScriptedPlugin::AttachResults(item, 1);
            return !duringItem;
        });
        hooked.onRelease = nullptr;
        if (!duringItem) hooked.onRelease = [&](const CTaskData&) { endOfProgram(); };
        const size_t logged = log.Events().size();

        Run(entry, {&hooked, &archive});
        EXPECT_EQ(lastCutShort, duringItem);
        EXPECT_EQ(entry.m_strProgress, CString(u"0%"));
        std::vector<std::string> events = log.Events();
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(logged));
        // Everything that ran is given back; the Error group's child 41 never runs.
        EXPECT_EQ(std::count(events.begin(), events.end(), "web release 2 true"), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "archive run 31"), duringItem ? 0 : 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "archive run 41"), 0);
        if (duringItem) {
            EXPECT_EQ(entry.GetLastRunText(), before);
            EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_WARNING);
            EXPECT_EQ(entry.GetResultCount(), 2);
            EXPECT_EQ(entry.m_strLastRunError, CString(u"an image was missing"));
        } else {
            EXPECT_NE(entry.GetLastRunText(), before);
            EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_SUCCESS);
            EXPECT_EQ(entry.GetResultCount(), 3);
            EXPECT_TRUE(entry.m_strLastRunError.IsEmpty());
        }
        // Nothing of the run before is kept once the run is over.
        EXPECT_EQ(entry.GetFinishedRun().m_strLastRun, entry.GetLastRunText());
    }
}

// The end of the program asks for the stop as the snapshot is put in place, while an item after
// it runs, or while the snapshot is still being written. Once the snapshot is in the archive the
// run is the vigilet's, as far as it came; before that it does not count and leaves no snapshot.
TEST_F(RunVigiletTest, ARunWhoseSnapshotIsInPlaceCountsAtTheEndOfTheProgram) {
    const auto endOfProgram = [this] {
        lastRun->MarkProgramEnding();
        lastRun->RequestStop();
    };
    // Puts the run folder in place; the end comes at `endAt` (31: the snapshot, 4: the item after).
    const auto snapshot = [&](int endAt, bool placed) {
        archive.On(31, [&, endAt, placed](CTaskData& item, const std::atomic<bool>*, bool*) {
            if (placed) item.m_strResultText = u"/archive/v (X)/05-11-2024 10-00-00-00/";
            if (endAt == 31) endOfProgram();
            return placed;
        });
        web.On(4, [&, endAt](CTaskData&, const std::atomic<bool>*, bool*) {
            if (endAt == 4) endOfProgram();
            return endAt != 4;
        });
    };
    const struct {
        const char* name;
        int endAt;
        bool placed;
        bool cutShort;
        int status;
        const char16_t* reason;
    } cases[] = {
        {"as the snapshot is put in place", 31, true, false, LAST_RUN_SUCCESS, u""},
        {"while an item after the snapshot runs", 4, true, false, LAST_RUN_ERROR,
         u"The end of the program stopped the vigilet."},
        {"before the snapshot is in place", 31, false, true, LAST_RUN_WARNING, u"an image was missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTaskListEntry entry =
            Vigilet(u"/v/end.ql_vigilet", {GlobalItem(1, kStop), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE),
                                           Item(3, TASK_TYPE_GROUP, {Item(31, TASK_TYPE_SAVE_SNAPSHOT)}),
                                           Item(4, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
        const CString before = u"05/10/2024 09:00:00";
        entry.SetLastRunTime(&before);
        entry.SetLastRunStatus(LAST_RUN_WARNING);
        entry.SetResultCount(2);
        entry.m_strLastRunError = u"an image was missing";
        web.On(2, [](CTaskData& item, const std::atomic<bool>*, bool*) {
            CScriptedPlugin::AttachResults(item, 1);
            return true;
        });
        snapshot(c.endAt, c.placed);

        Run(entry, {&web, &archive});
        EXPECT_EQ(lastCutShort, c.cutShort);
        EXPECT_EQ(entry.GetLastRunStatus(), c.status);
        EXPECT_EQ(entry.m_strLastRunError, CString(c.reason));
        if (c.cutShort) {
            EXPECT_EQ(entry.GetLastRunText(), before);
            EXPECT_EQ(entry.GetResultCount(), 2);
        } else {
            EXPECT_NE(entry.GetLastRunText(), before);
            EXPECT_EQ(entry.GetResultCount(), 3);
        }
    }
}

TEST_F(RunVigiletTest, NothingHappensWhenStoppedBeforeTheStartOrWithoutItems) {
    CTaskListEntry entry = Vigilet(u"/v/n.ql_vigilet", {GlobalItem(1, kStop), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
    EXPECT_FALSE(Run(entry, {&web}, true));
    CTaskListEntry empty = Vigilet(u"/v/empty.ql_vigilet", {});
    EXPECT_FALSE(Run(empty, {&web}));
    EXPECT_TRUE(log.Events().empty());
    EXPECT_TRUE(entry.GetLastRunText().IsEmpty());
}

TEST_F(RunVigiletTest, PluginExceptionsStayInsideTheRun) {
    CTaskListEntry entry =
        Vigilet(u"/v/x.ql_vigilet", {GlobalItem(1, kRunNext), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE),
                                     Item(3, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(4, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
    std::vector<std::string> shown;
    sink.onPost = [&](const CString&) { shown.push_back(entry.m_strProgress.ToUtf8()); };
    // Item 2 succeeds; item 3's out-of-range error makes it neither success nor failure (and no
    // progress step); item 4 throws something else and fails.
    web.On(3, [](CTaskData&, const std::atomic<bool>*, bool*) -> bool { throw std::out_of_range("index"); });
    web.On(4, [](CTaskData&, const std::atomic<bool>*, bool*) -> bool { throw std::runtime_error("broken"); });
    EXPECT_FALSE(Run(entry, {&web}));
    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_ERROR);
    EXPECT_EQ(shown, (std::vector<std::string>{"0%", "25%", "50%", "100%", "100%", "0%"}));  // item 3 made no step
    // What escaped the plug-in is in the run's error text.
    EXPECT_EQ(lastErrorText.ToUtf8(), "Running the Download web page item 4 failed: broken");

    // A release that throws does not stop the release pass either.
    CEventLog caseLog;
    struct CThrowingRelease : CScriptedPlugin {
        using CScriptedPlugin::CScriptedPlugin;
        void ReleaseItemData(CTaskData* item, bool deleteResults) override {
            CScriptedPlugin::ReleaseItemData(item, deleteResults);
            throw std::runtime_error("release");
        }
    } throwing(MODULE_CODE_WEB_PAGES, "web", &caseLog);
    CTaskListEntry second =
        Vigilet(u"/v/y.ql_vigilet", {Item(1, TASK_TYPE_DOWNLOAD_WEB_PAGE), Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
    std::mutex caseLock;
    CTaskRun run(second, Modules({&throwing}), caseLock, nullptr);
    EXPECT_TRUE(CTaskBase::RunVigilet(run));
    EXPECT_EQ(caseLog.Filter("web release"), (std::vector<std::string>{"web release 1 true", "web release 2 true"}));
    EXPECT_EQ(run.GetFailures().ToUtf8(),
              "Giving back the results of the Download web page item 1 failed: release\n"
              "Giving back the results of the Download web page item 2 failed: release");
}

TEST_F(RunVigiletTest, TheRunWorksOnItsOwnCopyOfTheItems) {
    CTaskListEntry entry = Vigilet(u"/v/c.ql_vigilet", {Item(1, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
    web.On(1, [](CTaskData& item, const std::atomic<bool>*, bool*) {
        CScriptedPlugin::AttachResults(item, 1);
        return true;
    });
    EXPECT_TRUE(Run(entry, {&web}));
    const CTaskData* item = entry.m_Items.Find(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_nOwnerModule, 0);
    EXPECT_EQ(item->m_pResults, nullptr);
    EXPECT_EQ(entry.GetResultCount(), 1);
}

}  // namespace
