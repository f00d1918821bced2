/*
 * Exercises CCorlixApp, the plug-in that runs Save snapshot items, through its plug-in calls.
 * CorlixRun builds a small vigilet whose download item already holds a page result, and the
 * fixture writes a settings file that places the archive in a temporary folder. ExecuteTaskItem
 * then runs the Save snapshot item, and the tests check the record it attaches, the folders it
 * writes and what ReleaseItemData leaves behind. Further tests cover calls that must attach
 * nothing, settings reloads racing with runs, the facts the module reports and the parameter list
 * of a new Save snapshot item.
 */
#include "CorlixApp.h"
#include "CorlixTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corlixtest;
using mqtest::WriteText;

namespace {

constexpr int kGlobal = 1, kDownload = 2;

// Parameters go to positions 1, 2, 3… in the order given.
CTaskData Item(int id, int type, std::vector<CParamData> params) {
    CTaskData item;
    item.m_nId = id;
    item.m_nType = type;
    int position = 1;
    for (const CParamData& p : params) item.AddParam(p, position++);
    return item;
}

// Counts the records that IsValidResult accepts on the top-level items, the Save snapshot item 3
// included.
int ValidResults(CTaskDataMap& items) {
    int count = 0;
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskData& item = items.FindAt(i)->second;
        if (item.m_pResults)
            for (const CTaskRunResultData* r : *item.m_pResults) count += r->IsValidResult() ? 1 : 0;
    }
    return count;
}

// A vigilet: 1 Global parameters, 2 a download with a page result, 3 a Save snapshot item.
class CorlixRun {
public:
    explicit CorlixRun(std::vector<CParamData> global,
                       const CString& sourceType = u"All previous task with all monitoring elements") {
        // A first parameter with a negative id means no Global item at all; otherwise item 1 holds
        // the given parameters.
        if (!global.empty() && global[0].m_nId >= 0) items.Insert(1, Item(1, kGlobal, std::move(global)));
        items.Insert(2, Item(2, kDownload, {Param(PARAM_ID_URL, u"http://127.0.0.1:9/")}));
        items.Insert(3, Item(3, CCorlixApp::kTaskTypeSaveSnapshot, {Param(PARAM_ID_SOURCE_TYPE, sourceType)}));
        params = DownloadParams(u"http://127.0.0.1:9/");
        page = PageResult(RESULT_TYPE_HTML, u"News.html", u"News", u"http://127.0.0.1:9/", "<p>news</p>", "<p>news</p>",
                          &params);
        results.push_back(page.get());
        // Item 2 points at this object's own result list, so a CorlixRun must not be copied or
        // moved while its items are in use.
        items.Find(2)->m_pResults = &results;
    }
    CTaskData& Save() { return *items.Find(3); }

    CTaskDataMap items;
    CParamDataMap params;
    std::unique_ptr<CTaskRunResultData> page;
    CTaskRunResultList results;
};

class CorlixAppTest : public ::testing::Test {
protected:
    // The settings file names an archive folder inside this test's temporary folder; the tests
    // expect that folder to appear only when a run saves.
    void SetUp() override {
        archive = dir / "archive";
        settingsPath = dir / "settings.xml";
        WriteText(settingsPath, SettingsXml(archive));
    }

    TempDir dir;
    std::string archive, settingsPath;
};

TEST_F(CorlixAppTest, RunOutcomes) {
    const CParamData name = Param(PARAM_ID_NAME, u"News");
    const CParamData id = Param(PARAM_ID_VIGILET_ID, u"{A1}");
    // Nothing: the item is left untouched; ErrorRecord: one record with an error text; Saved: one
    // record with no error text, and files written.
    enum Outcome { Nothing, ErrorRecord, Saved };
    const struct Case {
        const char* what;
        bool loadSettings;
        std::vector<CParamData> global;  // an id of -1 first: no Global parameters item
        CString sourceType;
        bool stop;
        Outcome outcome;
    } cases[] = {
        {"settings not loaded", false, {name, id}, u"All previous tasks", false, Nothing},
        {"no Global parameters item", true, {Param(-1, u"")}, u"All previous tasks", false, ErrorRecord},
        {"no Name", true, {id}, u"All previous tasks", false, ErrorRecord},
        {"no Id", true, {name}, u"All previous tasks", false, ErrorRecord},
        {"no sources", true, {name, id}, u"All monitoring element in previous task", false, ErrorRecord},
        {"stop set", true, {name, id}, u"All previous tasks", true, ErrorRecord},
        {"success", true, {name, id}, u"All previous tasks", false, Saved},
    };
    for (const Case& c : cases) {
        // The archive is removed before each case, so folders from an earlier success do not reach
        // the next case's checks.
        mq::fs::RemoveTree(archive);
        CCorlixApp app;
        if (c.loadSettings) app.Initialize(W(settingsPath));
        // In the "no sources" case, item 2 has a page but no page elements, so
        // elements-of-previous selects nothing.
        CorlixRun run(c.global, c.sourceType);
        std::atomic<bool> stop{c.stop};
        bool runChildren = false;
        const int validBefore = ValidResults(run.items);

        const bool ok = app.ExecuteTaskItem(&run.items, 3, &stop, &runChildren);

        EXPECT_EQ(ok, c.outcome == Saved) << c.what;
        // The attached record is never one that IsValidResult accepts, so the count stays as it
        // was in every case.
        EXPECT_EQ(ValidResults(run.items), validBefore) << c.what;
        CTaskData& save = run.Save();
        // Without loaded settings the item gets no result list and keeps owner module 0.
        if (c.outcome == Nothing) {
            EXPECT_EQ(save.m_pResults, nullptr) << c.what;
            EXPECT_EQ(save.m_nOwnerModule, 0) << c.what;
            continue;
        }
        // Every other case, success included, sets the owner module to the snapshot module and
        // attaches one filled record of type RESULT_TYPE_ERROR with error code 1; only the error
        // text tells success from failure.
        EXPECT_EQ(save.m_nOwnerModule, MODULE_CODE_SNAPSHOTS) << c.what;
        ASSERT_NE(save.m_pResults, nullptr) << c.what;
        ASSERT_EQ(save.m_pResults->size(), 1u) << c.what;
        const CTaskRunResultData& record = *save.m_pResults->front();
        EXPECT_EQ(record.m_nType, RESULT_TYPE_ERROR) << c.what;
        EXPECT_EQ(record.m_nErrorCode, 1) << c.what;
        EXPECT_TRUE(record.m_bFilled) << c.what;
        // A failure says why; a complete snapshot has nothing to say.
        EXPECT_EQ(record.m_strErrorText.IsEmpty(), c.outcome == Saved)
            << c.what << ": " << record.m_strErrorText.ToUtf8();
        const std::vector<std::string> tree = ListTree(archive);
        if (c.outcome == Saved) {
            EXPECT_EQ(record.m_strFileName, CString(u"result.txt"));
            EXPECT_EQ(record.m_vtValue2.ToString(), CString(u"Successfully save task result."));
            EXPECT_EQ(record.m_strSuccess, CString(u"yes"));
            EXPECT_EQ(record.m_strShown, CString(u"no"));
            // On success, m_strResultText holds the run folder's path under the archive, ending in
            // '/', and that folder holds News.ql_info.
            const std::string folder = save.m_strResultText.ToUtf8();
            ASSERT_EQ(tree.size(), 2u + 5u) << c.what;  // vigilet folder, run folder and its five files
            EXPECT_EQ(folder, archive + "/" + tree[1]);
            EXPECT_EQ(folder.back(), '/');
            EXPECT_TRUE(mq::fs::IsRegularFile(folder + "News.ql_info"));
        } else {
            // The test takes entries starting with "0" for run folders; after a failure there must
            // be none, and the item's result text stays empty.
            EXPECT_FALSE(AnyStartsWith(tree, "0")) << c.what;  // no run folder
            EXPECT_TRUE(save.m_strResultText.IsEmpty()) << c.what;
        }
        // Releasing the item drops its result list and leaves m_pResults null.
        app.ReleaseItemData(&save, false);
        EXPECT_EQ(save.m_pResults, nullptr);
    }
}

TEST_F(CorlixAppTest, UnusableCallsAttachNothing) {
    CCorlixApp app;
    app.Initialize(W(settingsPath));
    CorlixRun run({Param(PARAM_ID_NAME, u"News"), Param(PARAM_ID_VIGILET_ID, u"{A1}")});
    std::atomic<bool> stop{false};
    // A null stop flag, a null map, an item id not in the map and an empty map each make the call
    // return false without attaching a record or creating the archive; a null runChildren alone is
    // accepted, as the successful runs in SettingsFollowTheLastLoad show.
    EXPECT_FALSE(app.ExecuteTaskItem(&run.items, 3, nullptr, nullptr));
    EXPECT_FALSE(app.ExecuteTaskItem(nullptr, 3, &stop, nullptr));
    EXPECT_FALSE(app.ExecuteTaskItem(&run.items, 42, &stop, nullptr));
    CTaskDataMap empty;
    EXPECT_FALSE(app.ExecuteTaskItem(&empty, 3, &stop, nullptr));
    EXPECT_EQ(run.Save().m_pResults, nullptr);
    EXPECT_FALSE(mq::fs::Exists(archive));
}

TEST_F(CorlixAppTest, SettingsFollowTheLastLoad) {
    CCorlixApp app;
    app.Initialize(W(settingsPath));
    EXPECT_TRUE(app.IsSettingsLoaded());
    // An empty path leaves the loaded settings in place.
    app.Initialize(CString());  // an empty path changes nothing
    EXPECT_TRUE(app.IsSettingsLoaded());

    // A reload moves the archive; runs going on meanwhile read one copy or the other, whole.
    const std::string moved = dir / "moved";
    const std::string movedSettings = dir / "moved.xml";
    WriteText(movedSettings, SettingsXml(moved));
    std::atomic<bool> done{false};
    std::thread reloads([&] {
        // Alternates between the two settings files until the runs are over.
        for (int i = 0; !done; ++i) app.Initialize(W(i % 2 ? movedSettings : settingsPath));
    });
    for (int i = 0; i < 20; ++i) {
        CorlixRun run({Param(PARAM_ID_NAME, u"News"), Param(PARAM_ID_VIGILET_ID, u"{A1}")});
        std::atomic<bool> stop{false};
        EXPECT_TRUE(app.ExecuteTaskItem(&run.items, 3, &stop, nullptr));
        const std::string folder = run.Save().m_strResultText.ToUtf8();
        // Each run's folder lies under one archive or the other, so a run reads one whole copy of
        // the settings.
        EXPECT_TRUE(folder.rfind(archive + "/", 0) == 0 || folder.rfind(moved + "/", 0) == 0) << folder;
        app.ReleaseItemData(&run.Save(), true);
    }
    done = true;
    reloads.join();

    // Loading a missing file unloads the settings rather than keeping the old ones, so the next
    // run fails and attaches nothing.
    app.Initialize(W(dir / "missing.xml"));
    EXPECT_FALSE(app.IsSettingsLoaded());
    CorlixRun run({Param(PARAM_ID_NAME, u"News"), Param(PARAM_ID_VIGILET_ID, u"{A1}")});
    std::atomic<bool> stop{false};
    EXPECT_FALSE(app.ExecuteTaskItem(&run.items, 3, &stop, nullptr));
    EXPECT_EQ(run.Save().m_pResults, nullptr);
}

TEST(CorlixModule, WhatThePluginReports) {
    CCorlixApp app;
    // Code 4 and a single task type, 10, at index 0; out-of-range indexes give 0, an empty name or
    // a null icon, and FindTaskTypeIndex gives -1 for an unknown type.
    EXPECT_EQ(app.GetModuleCode(), 4);
    EXPECT_EQ(app.GetVersion(), CString(u"1.0.0.0"));
    EXPECT_TRUE(app.IsValidModule());
    EXPECT_EQ(app.GetModuleName(), CString(u"Web page snapshot tasks"));
    EXPECT_TRUE(app.GetModuleDescription().IsEmpty());
    EXPECT_FALSE(app.QueryFlag(0));
    EXPECT_FALSE(app.HasExtensions());
    EXPECT_EQ(app.GetTaskTypeCount(), 1);
    EXPECT_EQ(app.FindTaskTypeIndex(10), 0);
    EXPECT_EQ(app.FindTaskTypeIndex(3), -1);
    EXPECT_EQ(app.GetTaskTypeAt(0), 10);
    EXPECT_EQ(app.GetTaskTypeAt(1), 0);
    EXPECT_EQ(app.GetTaskTypeId(0), 10);
    EXPECT_EQ(app.GetTaskTypeId(1), 0);
    EXPECT_EQ(app.GetTaskTypeName(0), CString(u"Create Web page snapshot"));
    EXPECT_EQ(app.GetTaskTypeDescription(0),
              CString(u"This task can create the snapshots of Web page or Web page elements."));
    EXPECT_TRUE(app.GetTaskTypeName(1).IsEmpty());
    EXPECT_EQ(app.GetTaskTypeIcon(1), nullptr);
    // Both icons are 16 pixels wide with 256 pixels, so 16 by 16, and each must be handed back
    // with DestroyIconData.
    for (HICON icon : {app.GetModuleIcon(), app.GetTaskTypeIcon(0)}) {
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->width, 16);
        EXPECT_EQ(icon->pixels.size(), 256u);
        DestroyIconData(icon);
    }
}

TEST(CorlixModule, ParameterListOfANewSaveSnapshotItem) {
    CCorlixApp app;
    // Any other task type gets an empty list, which must still be freed with FreeParameterList.
    CParamDataMap* other = app.BuildParameterList(3);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->empty());
    app.FreeParameterList(other);

    CParamDataMap* list = app.BuildParameterList(10);
    ASSERT_NE(list, nullptr);
    // The six parameters are keyed by positions 1 to 6, in the order 27, 32, 47, 53, 2, 1. Only
    // the source type has focus, preset to "All previous task with all monitoring elements"; the
    // task-id list and element name start hidden and empty, and the page flag starts at "No".
    const struct {
        int id, type;
        const char16_t *name, *value;
        int maxSize;
        bool editable, hidden, beforeTask, beforeTemplate, focus;
        const char16_t* group;
    } expected[] = {
        {27, 12, u"Source type", u"All previous task with all monitoring elements", 255, false, false, true, true, true,
         u"Source"},
        {32, 4, u"Task Id", u"", 255, true, true, true, true, false, u"Source"},
        {47, 24, u"Name of monitoring element", u"", 255, true, true, true, true, false, u"Source"},
        {53, 26, u"Save Web page as snapshots also", u"No", -1, false, true, false, true, false, u"Source"},
        {2, 2, u"Description", u"", 1024, false, false, false, true, false, u"Other"},
        {1, 1, u"Hidden name", u"Create Web page snapshot", 255, false, true, false, false, false, u"System"},
    };
    ASSERT_EQ(list->size(), 6u);
    int position = 1;
    for (const auto& e : expected) {
        const CParamData& p = list->at(position);
        EXPECT_EQ(p.m_nPosition, position);
        EXPECT_EQ(p.m_nId, e.id);
        EXPECT_EQ(p.m_nType, e.type);
        EXPECT_EQ(p.m_strName, CString(e.name));
        EXPECT_EQ(p.m_strValue, CString(e.value));
        EXPECT_EQ(p.m_nMaxSize, e.maxSize);
        EXPECT_EQ(p.m_bEditable, e.editable) << p.m_nId;
        EXPECT_EQ(p.m_bHidden, e.hidden) << p.m_nId;
        EXPECT_FALSE(p.m_bDisabled);
        EXPECT_EQ(p.m_bOpenBeforeSaveAsTask, e.beforeTask) << p.m_nId;
        EXPECT_EQ(p.m_bOpenBeforeSaveAsTemplate, e.beforeTemplate) << p.m_nId;
        EXPECT_EQ(p.m_bSetFocus, e.focus) << p.m_nId;
        // None of the six has a value range: minimum and maximum are -1.
        EXPECT_EQ(p.m_nMinValue, -1);
        EXPECT_EQ(p.m_nMaxValue, -1);
        EXPECT_EQ(p.m_strGroupName, CString(e.group));
        ++position;
    }
    EXPECT_EQ(list->at(1).m_strDescription,
              CString(u"The source for current task. Using \"Task Id\" for search previous tasks."));
    EXPECT_EQ(list->at(2).m_strDescription, CString(u"One or more task Id. For example, \"2, 3, 10\"."));
    // The hidden-name parameter at position 6 has no description.
    EXPECT_TRUE(list->at(6).m_strDescription.IsEmpty());
    app.FreeParameterList(list);
}

}  // namespace
