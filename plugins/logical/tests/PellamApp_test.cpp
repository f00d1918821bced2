/*
 * Tests the analysis plug-in. They cover its module data, its two task types (keywords group 3 and
 * context group 12), the parameter lists it builds for them, the object its built library exports,
 * and whole runs of a group through ExecuteTaskItem. The run tests use a fixture with three items:
 * a global item, a download item whose results the test owns, and the group item. A snapshot
 * archive is lent to the plug-in as its store. Each run attaches one record to the group and
 * writes analysis fields into the download results it compared. It sets runChildren only when the
 * group's condition holds, and ReleaseItemData later gives results back or empties their change
 * maps.
 */
#include "PellamApp.h"
#include "DynLib.h"
#include "PellamTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using pellam_test::CSnapshotArchive;
using pellam_test::Date;
using pellam_test::PageResult;
using pellam_test::ProcessPage;

// The same id goes into the global item's vigilet id parameter and into the archive snapshot. The
// run copies it into each compared source's m_strGtid.
constexpr const char16_t* kGtid = u"{6F1C2B0E-0000-4000-8000-00000000A002}";

// The page has three text pieces: the h1, the p and the nested div p. A context test can change
// one, two or all three of them against kPage and control the change count that way.
std::string Page(const std::string& heading, const std::string& price, const std::string& tail) {
    return "<html><head><title>T</title></head><body><h1>" + heading + "</h1><p>" + price + "</p><div><p>" + tail +
           "</p></div></body></html>";
}
const std::string kPage = Page("News", "Price 10 EUR today", "Offer ends soon");

TEST(PellamModuleTest, DescribesItsTaskTypes) {
    CPellamApp app;
    EXPECT_EQ(app.GetModuleCode(), 3);
    EXPECT_EQ(app.GetVersion(), CString(u"1.0.0.0"));
    EXPECT_TRUE(app.IsValidModule());
    EXPECT_EQ(app.GetModuleName(), CString(u"Analysis tasks"));
    EXPECT_TRUE(app.GetModuleDescription().IsEmpty());
    EXPECT_EQ(app.GetTaskTypeCount(), 2);
    const struct {
        int index;
        int type;
        const char16_t* name;
        bool icon;
    } cases[] = {
        {0, 3, u"Keywords analysis group", true},
        {1, 12, u"Context analysis group", true},
        {2, 0, u"", false},
        {-1, 0, u"", false},
    };
    // Indices outside 0 and 1 give type 0, an empty name, an empty description and a null icon.
    // Every icon, null included, is handed to DestroyIconData.
    for (const auto& c : cases) {
        EXPECT_EQ(app.GetTaskTypeAt(c.index), c.type);
        EXPECT_EQ(app.GetTaskTypeId(c.index), c.type);
        EXPECT_EQ(app.GetTaskTypeName(c.index), CString(c.name));
        // The description is empty exactly in the out-of-range rows, so c.icon also marks a valid
        // index.
        EXPECT_EQ(app.GetTaskTypeDescription(c.index).IsEmpty(), !c.icon);
        HICON icon = app.GetTaskTypeIcon(c.index);
        EXPECT_EQ(icon != nullptr, c.icon);
        DestroyIconData(icon);
    }
    // FindTaskTypeIndex reverses GetTaskTypeAt and gives -1 for a type the module does not offer.
    EXPECT_EQ(app.FindTaskTypeIndex(3), 0);
    EXPECT_EQ(app.FindTaskTypeIndex(12), 1);
    EXPECT_EQ(app.FindTaskTypeIndex(4), -1);
    HICON icon = app.GetModuleIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->height, 64);
    // The module icon holds one pixel entry for each cell of width times height.
    EXPECT_EQ(icon->pixels.size(), static_cast<size_t>(icon->width * icon->height));
    DestroyIconData(icon);
}

TEST(PellamModuleTest, ParameterLists) {
    CPellamApp app;
    // An unknown type still gives a non-null map, just an empty one. The caller owns every map
    // built here and frees it either through FreeParameterList or with delete, as the unique_ptr
    // does.
    std::unique_ptr<CParamDataMap> other(app.BuildParameterList(5));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->empty());

    const struct {
        int type;
        size_t count;
        std::vector<int> ids;
    } lists[] = {
        {3, 14, {27, 32, 47, 28, 29, 36, 30, 48, 54, 55, 49, 50, 2, 1}},
        {12, 9, {27, 32, 47, 51, 52, 54, 55, 2, 1}},
    };
    for (const auto& l : lists) {
        CParamDataMap* list = app.BuildParameterList(l.type);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->size(), l.count);
        int position = 1;
        // The keys must run 1, 2, 3 without gaps, each key equal to its entry's own m_nPosition,
        // and the ids must come in the listed order.
        for (const auto& [key, param] : *list) {
            EXPECT_EQ(key, position);
            EXPECT_EQ(param.m_nPosition, position);
            EXPECT_EQ(param.m_nId, l.ids[static_cast<size_t>(position - 1)]);
            ++position;
        }
        app.FreeParameterList(list);
    }

    std::unique_ptr<CParamDataMap> keywords(app.BuildParameterList(3));
    const CParamData& source = keywords->at(1);
    EXPECT_EQ(source.m_nType, PARAM_TYPE_LOGICALSOURCE);
    EXPECT_EQ(source.m_strValue, CString(u"All previous task with all monitoring elements"));
    EXPECT_EQ(source.m_strGroupName, CString(u"Source"));
    const CParamData& words = keywords->at(5);
    EXPECT_EQ(words.m_nMaxSize, 1024);
    EXPECT_TRUE(words.m_bEditable && !words.m_bHidden && words.m_bOpenBeforeSaveAsTask && words.m_bSetFocus);
    EXPECT_EQ(keywords->at(4).m_strValue, CString(u"Contain"));
    EXPECT_EQ(keywords->at(6).m_strValue, CString(u"And"));
    // Position 12 is a hidden parameter whose value turns up as m_crKeywordsHighlight on every
    // source that the keywords group marks.
    EXPECT_EQ(keywords->at(12).m_strValue, CString(u"10092542"));
    EXPECT_TRUE(keywords->at(12).m_bHidden);
    EXPECT_EQ(keywords->at(14).m_strValue, CString(u"Keywords analysis group"));
    EXPECT_EQ(keywords->at(14).m_strName, CString(u"Hidden name"));

    std::unique_ptr<CParamDataMap> context(app.BuildParameterList(12));
    const CParamData& limit = context->at(5);
    EXPECT_EQ(limit.m_nType, PARAM_TYPE_NUMBER);
    EXPECT_EQ(limit.m_strValue, CString(u"3"));
    EXPECT_EQ(limit.m_nMaxSize, 3);
    EXPECT_EQ(limit.m_nMinValue, 1);
    EXPECT_EQ(limit.m_nMaxValue, 100);
    // The value at position 6 is what a context run writes into m_crNewChanges of each source it
    // compares.
    EXPECT_EQ(context->at(6).m_strValue, CString(u"10289068"));
    EXPECT_EQ(context->at(7).m_strValue, CString(u"8487421"));
    EXPECT_EQ(context->at(9).m_strValue, CString(u"Context analysis group"));
    EXPECT_EQ(context->at(2).m_nMinValue, -1);
}

#ifdef MQ_PELLAM_PLUGIN
// This test is built only when the plug-in path is defined. The export is looked up by name and
// called twice, and both calls must return the same object, so the export hands out one shared
// instance.
TEST(PellamModuleTest, TheLibraryExportsItsObject) {
    mq::CDynamicLibrary library;
    std::string error;
    ASSERT_TRUE(library.Open(MQ_PELLAM_PLUGIN, &error)) << error;
    auto getClass = reinterpret_cast<GetPluginClassProc>(library.Symbol(kPluginExportName));
    ASSERT_NE(getClass, nullptr);
    auto* plugin = static_cast<CPluginBase*>(getClass());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(getClass(), plugin);
    EXPECT_EQ(plugin->GetModuleCode(), 3);
    EXPECT_EQ(plugin->GetTaskTypeName(1), CString(u"Context analysis group"));
    // The library is closed only after the last use of the plug-in pointer.
    library.Close();
}
#endif

// A vigilet: the Global parameters item (1), a download item (2) whose results the test owns,
// and the group item under test (3).
class AnalysisRunTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Release(); }

    // A new plug-in object and an empty archive, lent as the result store; no vigilet.
    void Reset() {
        // Release comes first, so a test can call Reset once per case and start each case with a
        // new app and a new archive.
        Release();
        m_archiveHolder = std::make_unique<CSnapshotArchive>();
        const std::string settings = m_archiveHolder->Root() + "/settings.xml";
        // The settings file is written before Initialize because an app whose settings are missing
        // refuses to run. NothingIsAttachedWithoutSettingsOrItem relies on this.
        ASSERT_TRUE(mq::fs::WriteFileChecked(settings, "<Settings/>"));
        m_appHolder = std::make_unique<CPellamApp>();
        m_appHolder->Initialize(CString(settings));
        ASSERT_TRUE(m_appHolder->IsSettingsLoaded());
        // The same store is registered for task types 3 and 12, so either group type can reach the
        // archive.
        m_appHolder->AddHostObject(3, &m_archiveHolder->Store());
        m_appHolder->AddHostObject(12, &m_archiveHolder->Store());
    }

    // Gives the group's results back and drops the vigilet and the download results.
    void Release() {
        // The group's results are given back only while the app still exists. ReleaseItemData with
        // true leaves the group's m_pResults null, and only after that is the map reset.
        if (CTaskData* group = m_items.Find(3); group && m_appHolder) m_appHolder->ReleaseItemData(group, true);
        m_items = CTaskDataMap();
        // AddSource allocated these results and the fixture owns them. The download item only
        // points at m_downloaded and never takes them over.
        for (CTaskRunResultData* result : m_downloaded) delete result;
        m_downloaded.clear();
    }

    CSnapshotArchive& Archive() { return *m_archiveHolder; }
    CPellamApp& App() { return *m_appHolder; }
    void AddPageSnapshot(const std::string& page, const CString& fileName = CString(u"News.html")) {
        // This stores the processed page as the earlier snapshot under kGtid; context runs compare
        // the current source against it.
        Archive().AddSnapshot(CString(kGtid), fileName, ProcessPage(page), Date(2024, 5, 1));
    }

    // Adds a current result of the download item.
    CTaskRunResultData* AddSource(const std::string& page, const CString& fileName = CString(u"News.html"),
                                  int type = RESULT_TYPE_HTML) {
        auto* result = new CTaskRunResultData(PageResult(CString(), fileName, page));
        result->m_nType = type;
        // Zeroing both values lets a test tell a compared source, which gets the group's
        // position-6 value, from an untouched one, which stays at 0.
        result->m_crNewChanges = result->m_crRemovedChanges = 0;  // the analysis sets them
        m_downloaded.push_back(result);
        return result;
    }

    // Builds the item map with a group of `type` whose parameters are the defaults with `values`
    // put in (an empty value text removes the parameter); the download item has `download`.
    void BuildVigilet(int type, const std::map<int, CString>& values = {},
                      const std::map<int, CString>& downloadParams = {}) {
        // Item 1 carries only the vigilet id. Through it the run finds the snapshots of this
        // vigilet in the archive.
        CTaskData global;
        global.m_nId = 1;
        global.m_nType = 1;
        CParamData id;
        id.m_nId = PARAM_ID_VIGILET_ID;
        id.m_strValue = CString(kGtid);
        global.AddParam(id, 1);
        m_items.Insert(1, global);

        CTaskData download;
        download.m_nId = 2;
        download.m_nType = 2;
        // The download item points at the fixture's own list, so the plug-in writes into the very
        // objects the test inspects afterwards.
        download.m_pResults = &m_downloaded;
        int position = 1;
        for (const auto& [paramId, value] : downloadParams) {
            CParamData param;
            param.m_nId = paramId;
            param.m_strValue = value;
            download.AddParam(param, position++);
        }
        m_items.Insert(2, download);

        CTaskData group;
        group.m_nId = 3;
        group.m_nType = type;
        // The plug-in's defaults are the starting point, and overrides are looked up by parameter
        // id, not by position. A test therefore states only what it changes, and each parameter
        // keeps the position its list gives it.
        std::unique_ptr<CParamDataMap> params(App().BuildParameterList(type));
        for (auto& [position, param] : *params) {
            const auto value = values.find(param.m_nId);
            if (value != values.end() && value->second.IsEmpty()) continue;
            if (value != values.end()) param.m_strValue = value->second;
            group.AddParam(param, position);
        }
        m_items.Insert(3, group);
    }

    // The group under test is always item 3. The run reads m_stop while it works.
    bool Run(bool& runChildren) { return App().ExecuteTaskItem(&m_items, 3, &m_stop, &runChildren); }

    // This stays null until a run attaches its record.
    const CTaskRunResultList* GroupResults() { return m_items.Find(3)->m_pResults; }

    // The one record the run attached to the group.
    const CTaskRunResultData& RunRecord() {
        const CTaskRunResultList* results = GroupResults();
        EXPECT_NE(results, nullptr);
        EXPECT_EQ(results->size(), 1u);
        const CTaskRunResultData& record = *results->front();
        // Every run that gets as far as attaching a record, whether or not the group holds,
        // attaches exactly one record. It has error type, error code 1 and is not a valid result.
        EXPECT_EQ(record.m_nType, RESULT_TYPE_ERROR);
        EXPECT_EQ(record.m_nErrorCode, 1);
        EXPECT_FALSE(record.IsValidResult());
        return record;
    }

    std::unique_ptr<CSnapshotArchive> m_archiveHolder;
    std::unique_ptr<CPellamApp> m_appHolder;
    CTaskDataMap m_items;
    CTaskRunResultList m_downloaded;
    // The stop flag is atomic because AStopDuringTheRunEndsItCleanly sets it while a worker thread
    // runs.
    std::atomic<bool> m_stop{false};
};

TEST_F(AnalysisRunTest, ContextGroupHoldsWhenTheChangesReachTheLimit) {
    const struct {
        std::string page;
        bool holds;
    } cases[] = {
        {Page("Headlines", "Price 12 EUR today", "Offer ends later"), true},  // 3 changes
        {Page("Headlines", "Price 12 EUR today", "Offer ends soon"), false},  // 2 changes
    };
    // Changing the heading, the price and the tail makes 3 changes, which reaches the default
    // limit of 3, so the group holds. Changing the heading and price only makes 2, so it does not
    // hold. The source is compared in both cases, but only a run that holds leaves change texts
    // and names result.txt.
    for (const auto& c : cases) {
        // Each case needs its own archive, because AddPageSnapshot adds one more snapshot every
        // time it is called.
        Reset();
        AddPageSnapshot(kPage);
        CTaskRunResultData* source = AddSource(c.page);
        BuildVigilet(kTaskTypeContextGroup);

        bool runChildren = false;
        EXPECT_TRUE(Run(runChildren));
        EXPECT_EQ(runChildren, c.holds);
        const CTaskRunResultData& record = RunRecord();
        // A run that analysed gives no reason (the run would take one for work done in part).
        EXPECT_TRUE(record.m_strErrorText.IsEmpty());
        EXPECT_EQ(source->m_strGtid, CString(kGtid));
        EXPECT_EQ(source->m_crNewChanges, 10289068u);
        if (c.holds) {
            EXPECT_EQ(record.m_strFileName, CString(u"result.txt"));
            EXPECT_EQ(record.m_vtValue2.GetText(), CString(u"Find changes is successfully (changes count 3)."));
            EXPECT_EQ(source->m_ChangesTexts.size(), 3u);
        } else {
            EXPECT_TRUE(record.m_strFileName.IsEmpty());
            EXPECT_TRUE(source->m_ChangesTexts.empty() && source->m_NewHtmls.empty() && source->m_RemovedHtmls.empty());
        }
    }
}

// When there is nothing to compare against, or the limit is switched off, the group holds and
// reports 0 changes.
TEST_F(AnalysisRunTest, ContextGroupWithoutSnapshotOrLimitHoldsWithNoChanges) {
    const struct {
        const char* name;
        bool snapshot;
        const char16_t* useLimit;
    } cases[] = {{"no snapshot yet", false, u"Yes"}, {"limit switched off", true, u"No"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.snapshot) AddPageSnapshot(kPage);
        AddSource(kPage);
        BuildVigilet(kTaskTypeContextGroup, {{PARAM_ID_USE_MIN_CHANGES_LIMIT, CString(c.useLimit)}});
        bool runChildren = false;
        EXPECT_TRUE(Run(runChildren));
        EXPECT_TRUE(runChildren);
        EXPECT_EQ(RunRecord().m_vtValue2.GetText(), CString(u"Find changes is successfully (changes count 0)."));
    }
}

// With the default ignore-case setting, "news" matches both "Big news" and "More NEWS". The
// matched sources receive the keywords, the highlight and case flags and the position-12 value.
// The source that does not match still gets the compared value.
TEST_F(AnalysisRunTest, KeywordsGroupMarksEveryMatchingSource) {
    CTaskRunResultData* first =
        AddSource(Page("Big news", "Price 10 EUR", "x"), CString(u"a.html"), RESULT_TYPE_PAGEELEMENT);
    CTaskRunResultData* second =
        AddSource(Page("Quiet", "Nothing here", "x"), CString(u"b.html"), RESULT_TYPE_PAGEELEMENT);
    CTaskRunResultData* third = AddSource(Page("More NEWS", "y", "z"), CString(u"c.html"), RESULT_TYPE_PAGEELEMENT);
    BuildVigilet(kTaskTypeKeywordsGroup, {{PARAM_ID_KEYWORDS, CString(u"news")}});

    bool runChildren = false;
    EXPECT_TRUE(Run(runChildren));
    EXPECT_TRUE(runChildren);
    const CTaskRunResultData& record = RunRecord();
    EXPECT_EQ(record.m_strFileName, CString(u"result.txt"));
    EXPECT_EQ(record.m_vtValue2.GetText(), CString(u"Find keywords is successfully."));
    EXPECT_TRUE(record.m_bSuccess);
    for (const CTaskRunResultData* marked : {first, third}) {
        EXPECT_EQ(marked->m_strKeywords, CString(u"news"));
        EXPECT_TRUE(marked->m_bUseKeywordsHighlight);
        EXPECT_TRUE(marked->m_bIgnoreCharCase);
        EXPECT_EQ(marked->m_crKeywordsHighlight, 10092542u);
    }
    EXPECT_TRUE(second->m_strKeywords.IsEmpty());
    EXPECT_EQ(second->m_crNewChanges, 10289068u);  // every source is compared
}

// The run succeeds but nothing holds, so the record names no file.
TEST_F(AnalysisRunTest, KeywordsGroupWithoutMatchReportsNothing) {
    AddSource(kPage);
    BuildVigilet(kTaskTypeKeywordsGroup, {{PARAM_ID_KEYWORDS, CString(u"weather")}});
    bool runChildren = false;
    EXPECT_TRUE(Run(runChildren));
    EXPECT_FALSE(runChildren);
    EXPECT_TRUE(RunRecord().m_strFileName.IsEmpty());
}

TEST_F(AnalysisRunTest, RunsThatCannotAnalyseSayWhy) {
    // A required parameter missing, no usable source, a stop before the run: the record is
    // attached, nothing holds, and the record's error text is the reason the run gives.
    const CString elementsSource = u"All monitoring element in all previous tasks";
    // These download parameters make the download item watch one picked element, named Price. The
    // case expects the run to report that element as missing from the page.
    const std::map<int, CString> watchesPrice = {
        {PARAM_ID_USE_PAGE_ELEMENTS, CString(u"Use page elements for this page")},
        {PARAM_ID_PAGE_ELEMENTS,
         CString(u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<MonitoringItems>\r\n"
                 u"<MonitoringItem id=\"001\" name=\"Price\" type=\"By Unique Id\" bgcolor=\"#ffcc00\" "
                 u"bordercolor=\"#c0c0c0\">\r\n<SubItem uniqueid=\"99\" idattr=\"\" classattr=\"\" nameattr=\"\" "
                 u"tagname=\"P\" />\r\n</MonitoringItem>\r\n</MonitoringItems>")}};
    const struct {
        const char* name;
        int type;
        std::map<int, CString> values;
        bool source;
        bool stop;
        const char16_t* why;
        std::map<int, CString> download = {};
    } cases[] = {
        {"keywords without condition",
         kTaskTypeKeywordsGroup,
         {{PARAM_ID_CONDITION_TYPE, CString()}},
         true,
         false,
         u"The group has no \"Condition type\" parameter."},
        {"context without limit",
         kTaskTypeContextGroup,
         {{PARAM_ID_MIN_CHANGES_LIMIT, CString()}},
         true,
         false,
         u"The group has no \"Minimal changes limit\" parameter."},
        {"context with nothing before it", kTaskTypeContextGroup, {}, false, false, u"There was no page to look in."},
        {"keywords with nothing before it",
         kTaskTypeKeywordsGroup,
         {{PARAM_ID_KEYWORDS, CString(u"news")}},
         false,
         false,
         u"There was no page to look in."},
        // The page came, the element picked on it is gone: only elements are looked at.
        {"picked element not on the page",
         kTaskTypeContextGroup,
         {{PARAM_ID_SOURCE_TYPE, elementsSource}},
         true,
         false,
         u"The picked element \"Price\" was not found on the page.",
         watchesPrice},
        {"page without picked elements",
         kTaskTypeKeywordsGroup,
         {{PARAM_ID_SOURCE_TYPE, elementsSource}, {PARAM_ID_KEYWORDS, CString(u"news")}},
         true,
         false,
         u"No result of the earlier items matches the source \"All monitoring element in all previous tasks\"."},
        {"task-id list naming no task",
         kTaskTypeContextGroup,
         {{PARAM_ID_SOURCE_TYPE, CString(u"Specifed tasks")}, {PARAM_ID_TASK_ID, CString(u"0, x")}},
         true,
         false,
         u"The \"Task Id\" list of the group names no task."},
        {"stopped keywords run",
         kTaskTypeKeywordsGroup,
         {{PARAM_ID_KEYWORDS, CString(u"news")}},
         true,
         true,
         u"The vigilet was stopped."},
        {"stopped context run",
         kTaskTypeContextGroup,
         {{PARAM_ID_USE_MIN_CHANGES_LIMIT, CString(u"No")}},
         true,
         true,
         u"The vigilet was stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Release keeps one app for all cases and never adds a snapshot. m_stop is set anew for
        // each case, so a stopped case does not carry over into the next one.
        Release();
        if (c.source) AddSource(kPage);
        BuildVigilet(c.type, c.values, c.download);
        m_stop = c.stop;
        bool runChildren = false;
        EXPECT_FALSE(Run(runChildren));
        EXPECT_FALSE(runChildren);
        EXPECT_TRUE(RunRecord().m_strFileName.IsEmpty());
        EXPECT_EQ(RunRecord().m_strErrorText, CString(c.why));
    }
}

TEST_F(AnalysisRunTest, NothingIsAttachedWithoutSettingsOrItem) {
    AddSource(kPage);
    BuildVigilet(kTaskTypeKeywordsGroup, {{PARAM_ID_KEYWORDS, CString(u"news")}});
    bool runChildren = false;
    // An unknown item id, a null stop flag, a null item map and, below, an app whose settings file
    // was never written each make ExecuteTaskItem return false. None of them attaches a record to
    // the group.
    EXPECT_FALSE(App().ExecuteTaskItem(&m_items, 9, &m_stop, &runChildren));
    EXPECT_FALSE(App().ExecuteTaskItem(&m_items, 3, nullptr, &runChildren));
    EXPECT_FALSE(App().ExecuteTaskItem(nullptr, 3, &m_stop, &runChildren));
    CPellamApp unloaded;
    unloaded.Initialize(CString(Archive().Root() + "/missing.xml"));
    EXPECT_FALSE(unloaded.ExecuteTaskItem(&m_items, 3, &m_stop, &runChildren));
    EXPECT_FALSE(runChildren);
    EXPECT_EQ(GroupResults(), nullptr);
}

TEST_F(AnalysisRunTest, AStopDuringTheRunEndsItCleanly) {
    // Both groups would hold. The run waits for the store while the test holds its lock, and the
    // stop arrives meanwhile.
    const struct {
        const char* name;
        int type;
        std::map<int, CString> values;
    } cases[] = {
        {"keywords",
         kTaskTypeKeywordsGroup,
         {{PARAM_ID_KEYWORDS, CString(u"news")}, {PARAM_ID_NEW_CONTEXT_ONLY, CString(u"No")}}},
        {"context", kTaskTypeContextGroup, {{PARAM_ID_USE_MIN_CHANGES_LIMIT, CString(u"No")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        AddPageSnapshot(kPage, CString(u"a.html"));
        CTaskRunResultData* first = AddSource(Page("Big news", "p", "q"), CString(u"a.html"));
        CTaskRunResultData* second = AddSource(Page("More news", "p", "q"), CString(u"b.html"));
        BuildVigilet(c.type, c.values);

        bool runChildren = false;
        {
            // The test holds the store's lock, and the sleep gives the worker time to get there
            // first. The stop is set before unlocking, so the run can only go on once the stop is
            // already raised.
            std::unique_lock<std::recursive_mutex> lock(Archive().Store().GetLock());
            std::thread worker([&] { Run(runChildren); });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            m_stop = true;
            lock.unlock();
            worker.join();
        }
        // Whether the stop came before or after the run reached the store, nothing was found.
        EXPECT_FALSE(runChildren);
        EXPECT_TRUE(RunRecord().m_strFileName.IsEmpty());
        // Neither source is marked, and the second keeps the 0 that AddSource set, so the stopped
        // run compared no source.
        EXPECT_TRUE(first->m_strKeywords.IsEmpty());
        EXPECT_TRUE(first->m_ChangesTexts.empty());
        EXPECT_TRUE(second->m_strKeywords.IsEmpty());
        EXPECT_EQ(second->m_crNewChanges, 0u);
        // The flag is cleared here because Reset leaves m_stop as it is.
        m_stop = false;
    }
}

TEST_F(AnalysisRunTest, ReleaseEmptiesTheChangeMaps) {
    AddPageSnapshot(kPage);
    CTaskRunResultData* source = AddSource(Page("Headlines", "Price 12 EUR today", "Offer ends later"));
    BuildVigilet(kTaskTypeContextGroup);
    bool runChildren = false;
    ASSERT_TRUE(Run(runChildren));
    ASSERT_FALSE(source->m_ChangesTexts.empty());

    // With false, ReleaseItemData empties the three change maps of each result but keeps the list,
    // its entries and their tags.
    App().ReleaseItemData(m_items.Find(2), false);
    ASSERT_EQ(m_items.Find(2)->m_pResults, &m_downloaded);
    EXPECT_EQ(m_downloaded.size(), 1u);
    EXPECT_TRUE(source->m_ChangesTexts.empty() && source->m_NewHtmls.empty() && source->m_RemovedHtmls.empty());
    EXPECT_FALSE(source->m_Tags.empty());

    // With true, the group's results pointer is dropped. A null item and a null store are both
    // accepted without effect on the checks that follow.
    App().ReleaseItemData(m_items.Find(3), true);
    EXPECT_EQ(m_items.Find(3)->m_pResults, nullptr);
    App().ReleaseItemData(nullptr, true);
    App().ReleaseStoreData(nullptr);
}

}  // namespace
