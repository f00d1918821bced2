// The analysis plug-in inside a vigilet run of the host, after a Save snapshot item of the same
// run: the snapshot a keywords group compares the page with is the last one stored before the run
// began, whether the archive's watch takes the run's own snapshot into the result store at once or
// only after the run.
#include "CorlixApp.h"
#include "CorlixTestSupport.h"
#include "PellamApp.h"
#include "ResultStore.h"
#include "RunTestKit.h"
#include "TaskRun.h"
#include "WebPageProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kVigiletId = u"{5A0C7E21-0000-4000-8000-00000000C0DE}";
constexpr const char16_t* kPageFile = u"Download web page.html";

std::string Page(bool withPrice) {
    return std::string("<html><head><title>Offers</title></head><body><h1>Offers of the week</h1>") +
           (withPrice ? "<p>Price 12 EUR today</p>" : "") + "<div><p>Offer ends soon</p></div></body></html>";
}

// The element texts of a page, as the web plug-in's processing of the page gives them.
CElementTextMap ElementTexts(std::string page) {
    CWebPageProcessor processor;
    std::string out;
    CElementTextMap tags;
    CString head;
    if (!processor.Process(page, out, 0x16EF, &tags, &head)) throw std::runtime_error("page not processed");
    return tags;
}

// Corlix, telling which Save snapshot items stored a snapshot. With a store given, each snapshot
// goes into it as soon as its folder is in place, through the host's own loading of a run folder:
// the earliest that the archive's watch can take it in, before the run's next item begins.
class CCorlixProbe : public CCorlixApp {
public:
    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override {
        const bool ok = CCorlixApp::ExecuteTaskItem(items, itemId, stopFlag, runChildren);
        const CTaskData* item = CTaskBase::FindItemInMap(itemId, *items, true);
        if (ok && item && !item->m_strResultText.IsEmpty()) {
            m_Stored.push_back(itemId);
            if (m_pStoreAtOnce) {
                EXPECT_GE(LoadRunInfo(item->m_strResultText, m_pStoreAtOnce), 0);
            }
        }
        return ok;
    }

    CResultArchivePreviewVariants* m_pStoreAtOnce = nullptr;
    std::vector<int> m_Stored;
};

// An item of a module's task type with the parameters a new one has, `values` put in.
CTaskData ModuleItem(CPluginBase& module, int id, int type, const std::map<int, CString>& values = {},
                     const std::vector<CTaskData>& children = {}) {
    CTaskData item;
    item.m_nId = id;
    item.m_nType = type;
    std::unique_ptr<CParamDataMap> params(module.BuildParameterList(type));
    for (auto& [position, param] : *params) {
        if (const auto value = values.find(param.m_nId); value != values.end()) param.m_strValue = value->second;
        item.AddParam(param, position);
    }
    for (const CTaskData& child : children) item.m_Children.Insert(child.m_nId, child);
    return item;
}

TEST(AnalysisAfterSnapshotTest, KeywordsInNewContextAreFoundHoweverSoonTheRunsOwnSnapshotIsStored) {
    const struct Shape {
        const char* what;
        bool contextGroup;  // a context group with its Save snapshot item before the keywords group
        int keywordsSave;   // the id of the keywords group's own Save snapshot item
    } shapes[] = {
        {"a context group with its snapshot before the keywords group", true, 6},
        {"a snapshot item at the top level before the keywords group", false, 5},
    };
    const struct Earlier {
        const char* what;
        bool run;        // an earlier run stored a snapshot
        bool withPrice;  // of the page with the price line
        bool found;      // the keywords are in the new context of the page with the price line
    } earliers[] = {
        {"first run of the vigilet", false, false, true},
        {"the price line is new since the earlier snapshot", true, false, true},
        {"the page is as in the earlier snapshot", true, true, false},
    };

    for (const Shape& shape : shapes) {
        for (const Earlier& earlier : earliers) {
            for (const bool atOnce : {false, true}) {
                SCOPED_TRACE(std::string(shape.what) + ", " + earlier.what +
                             (atOnce ? ", each snapshot stored at once" : ", snapshots stored after the run"));
                mqtest::TempDir dir;
                const std::string archive = dir / "archive";
                mqtest::WriteText(dir / "settings.xml", corlixtest::SettingsXml(archive));
                CCorlixProbe corlix;
                corlix.Initialize(CString::FromUtf8(dir / "settings.xml"));
                CPellamApp pellam;
                pellam.Initialize(CString::FromUtf8(dir / "settings.xml"));
                ASSERT_TRUE(pellam.IsSettingsLoaded());
                CResultArchivePreviewVariants store;
                pellam.AddHostObject(TASK_TYPE_KEYWORDS_ANALYSIS_GROUP, &store);
                pellam.AddHostObject(TASK_TYPE_CONTEXT_ANALYSIS_GROUP, &store);

                // The page download: the page with its element texts, as the web plug-in leaves it.
                const CString pageUrl(u"http://127.0.0.1/offers.html");
                const CParamDataMap downloadParams = corlixtest::DownloadParams(pageUrl);
                std::string page;
                CEventLog log;
                CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &log);
                web.On(2, [&](CTaskData& item, const std::atomic<bool>*, bool*) {
                    auto result = corlixtest::PageResult(RESULT_TYPE_HTML, CString(kPageFile), u"Download web page",
                                                         pageUrl, page, page, &downloadParams);
                    result->m_Tags = ElementTexts(page);
                    item.m_pResults = new CTaskRunResultList;
                    item.m_pResults->push_back(result.release());
                    return true;
                });

                const std::map<int, CString> allEarlier = {
                    {PARAM_ID_SOURCE_TYPE, u"All previous task with all monitoring elements"}};
                const CTaskData keywords =
                    ModuleItem(pellam, shape.keywordsSave - 1, TASK_TYPE_KEYWORDS_ANALYSIS_GROUP,
                               {{PARAM_ID_KEYWORDS, u"price\r\neur"}, {PARAM_ID_NEW_CONTEXT_ONLY, u"Yes"}},
                               {ModuleItem(corlix, shape.keywordsSave, TASK_TYPE_SAVE_SNAPSHOT, allEarlier)});
                CTaskData global = GlobalItem(1, u"Run next vigilet task");
                global.AddParam(Param(PARAM_ID_VIGILET_ID, kVigiletId), 5);
                std::vector<CTaskData> items = {global, Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE)};
                if (shape.contextGroup)
                    items.push_back(ModuleItem(pellam, 3, TASK_TYPE_CONTEXT_ANALYSIS_GROUP,
                                               {{PARAM_ID_USE_MIN_CHANGES_LIMIT, u"No"}},
                                               {ModuleItem(corlix, 4, TASK_TYPE_SAVE_SNAPSHOT, allEarlier)}));
                else
                    items.push_back(ModuleItem(corlix, 3, TASK_TYPE_SAVE_SNAPSHOT, allEarlier));
                items.push_back(keywords);
                CTaskListEntry entry = Vigilet(u"/v/offers.ql_vigilet", items);

                const auto runOnce = [&] {
                    std::mutex lock;
                    CRecordingSink sink;
                    std::unique_lock<std::mutex> guard(lock);
                    CTaskRun run(entry, Modules({&web, &pellam, &corlix}), lock, &sink);
                    guard.unlock();
                    CTaskBase::RunVigilet(run);
                    EXPECT_EQ(entry.GetLastRunStatus(), LAST_RUN_SUCCESS);
                    // Whatever the store has not taken in yet, the watch brings in after the run.
                    EXPECT_TRUE(corlix.LoadArchive(CString::FromUtf8(archive), &store));
                };
                if (earlier.run) {
                    page = Page(earlier.withPrice);
                    runOnce();
                    ASSERT_FALSE(corlix.m_Stored.empty());
                    corlix.m_Stored.clear();
                }

                page = Page(true);
                corlix.m_pStoreAtOnce = atOnce ? &store : nullptr;
                runOnce();
                // The run's first snapshot was stored before the keywords group ran.
                ASSERT_FALSE(corlix.m_Stored.empty());
                EXPECT_NE(corlix.m_Stored.front(), shape.keywordsSave);
                const bool found = std::count(corlix.m_Stored.begin(), corlix.m_Stored.end(), shape.keywordsSave) != 0;
                EXPECT_EQ(found, earlier.found);
            }
        }
    }
}

}  // namespace
