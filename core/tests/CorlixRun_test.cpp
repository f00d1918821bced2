// The snapshot plug-in inside a vigilet run of the host: the run's status and the reason Corlix's record gives, for a
// snapshot with all its images, one whose images could not be stored and one that failed.
#include "CannedHttpServer.h"
#include "CorlixApp.h"
#include "CorlixTestSupport.h"
#include "RunTestKit.h"
#include "TaskThreadManager.h"

#include <gtest/gtest.h>

namespace {

// Corlix, keeping the error texts of its records before it releases them.
class CCorlixProbe : public CCorlixApp {
public:
    // The error texts are copied before the item goes on to the base class, which is handed
    // deleteResults, so the records are still held by the item when they are read. A null item, a
    // null result list or a null record adds nothing.
    void ReleaseItemData(CTaskData* item, bool deleteResults) override {
        if (item && item->m_pResults)
            for (const CTaskRunResultData* record : *item->m_pResults)
                if (record) m_ErrorTexts.push_back(record->m_strErrorText.ToUtf8());
        CCorlixApp::ReleaseItemData(item, deleteResults);
    }
    // One UTF-8 text per record seen, in release order, across every item this object releases;
    // the test expects exactly one per run.
    std::vector<std::string> m_ErrorTexts;
};

// Each case gets a new temporary folder, settings file and Corlix, and a scripted web plug-in that
// hands over one HTML page with two images served by the canned server. The case then checks the
// run's status, the pieces of Corlix's reason and what the archive holds on disk.
TEST(CorlixRunTest, StatusAndReasonOfTheRun) {
    mq::test::CannedHttpServer server;
    // Any path without its own route gets this PNG answer, so a.png is always served; only b.png
    // is routed per case.
    server.Default(mq::test::HttpResponse("200 OK", "Content-Type: image/png\r\n", "PNG"));
    const CString pageUrl = CString::FromUtf8(server.Url("/news.html"));
    const CParamDataMap params = corlixtest::DownloadParams(pageUrl, u"Download to local disk");
    const std::string page = "<html><body><img src=\"/a.png\"><img src=\"/b.png\"></body></html>";

    const struct Case {
        const char* what;
        // Matched as a substring against every written path: "/images/" makes both image writes
        // fail, "/News.html" makes the page writes fail, and the reason then names the
        // News.html.original.html file.
        const char* failingWrites;  // a part of the paths whose writes fail; empty: none
        bool missingImage;          // the site answers 404 for b.png
        int status;
        std::vector<std::string> reason;  // pieces of Corlix's error text; empty: no text
        // Whether exactly one News.html should be found under the archive after the run.
        bool runFolder;
    } cases[] = {
        {"every image stored", "", false, LAST_RUN_SUCCESS, {}, true},
        {"an image the site does not serve is passed over", "", true, LAST_RUN_SUCCESS, {}, true},
        {"images on a full disk",
         "/images/",
         false,
         LAST_RUN_WARNING,
         {"2 of 2 images were not stored and keep their web addresses", "2 could not be stored (",
          "/images/a.png: Input/output error"},
         true},
        {"the page cannot be written",
         "/News.html",
         false,
         LAST_RUN_ERROR,
         {"/archive/vigilet (C3)/", "/News.html.original.html: Input/output error"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server outlives the loop, so the b.png route is set again in every case; otherwise
        // the 404 of the second case would carry over into the later ones.
        server.Route("/b.png", c.missingImage ? mq::test::HttpResponse("404 Not Found", "", "missing")
                                              : mq::test::HttpResponse("200 OK", "Content-Type: image/png\r\n", "PNG"));
        mqtest::TempDir dir;
        mqtest::WriteText(dir / "settings.xml", corlixtest::SettingsXml(dir / "archive"));
        // A new probe per case, so m_ErrorTexts holds only this run's texts.
        CCorlixProbe corlix;
        corlix.Initialize(CString::FromUtf8(dir / "settings.xml"));
        CEventLog log;
        CScriptedPlugin web(MODULE_CODE_WEB_PAGES, "web", &log);
        // Item 2's handler builds a new result list holding one HTML page result, News.html, with
        // the page text given twice and the download parameters. release() passes the pointer to
        // the list, so the unique_ptr no longer frees it.
        web.On(2, [&](CTaskData& item, const std::atomic<bool>*, bool*) {
            item.m_pResults = new CTaskRunResultList;
            item.m_pResults->push_back(
                corlixtest::PageResult(RESULT_TYPE_HTML, u"News.html", u"News", pageUrl, page, page, &params)
                    .release());
            return true;
        });
        // The vigilet has three items: global parameters carrying the vigilet id {C3}, which the
        // archive folder name "vigilet (C3)" in the expected reason takes up; the download (item
        // 2); and the snapshot (item 3), whose source is all previous tasks, so it receives item
        // 2's page.
        CTaskData global = GlobalItem(1, u"Run next vigilet task");
        global.AddParam(Param(PARAM_ID_VIGILET_ID, u"{C3}"), 5);
        CTaskData save = Item(3, TASK_TYPE_SAVE_SNAPSHOT);
        save.AddParam(Param(PARAM_ID_SOURCE_TYPE, u"All previous tasks", PARAM_TYPE_LOGICALSOURCE), 2);
        CTaskListEntry entry = Vigilet(u"/v/news.ql_vigilet", {global, Item(2, TASK_TYPE_DOWNLOAD_WEB_PAGE), save});

        // Copied into a std::string that the lambda captures by value, so the hook keeps its own
        // text.
        const std::string failing = c.failingWrites;
        if (!failing.empty()) {
            // The hook is set only when the case names a fragment, and it is cleared straight
            // after the run so that the checks and later cases write normally.
            mq::fs::SetWriteFailureForTesting(
                [failing](const std::string& path) { return path.find(failing) != std::string::npos; });
        }
        std::mutex lock;
        CRecordingSink sink;
        std::unique_lock<std::mutex> guard(lock);
        CTaskRun run(entry, Modules({&web, &corlix}), lock, &sink);
        guard.unlock();
        CTaskBase::RunVigilet(run);
        mq::fs::SetWriteFailureForTesting({});

        EXPECT_EQ(entry.GetLastRunStatus(), c.status);
        // Exactly one record per run reaches Corlix's release, whatever the outcome.
        ASSERT_EQ(corlix.m_ErrorTexts.size(), 1u);
        const std::string& reason = corlix.m_ErrorTexts[0];
        EXPECT_EQ(reason.empty(), c.reason.empty()) << reason;
        for (const std::string& piece : c.reason) EXPECT_NE(reason.find(piece), std::string::npos) << reason;

        // On disk: a run folder whose page refers only to files that are there or to web
        // addresses, or nothing visible at all.
        std::vector<std::string> pages;
        // ListTree gives paths relative to the archive, as the "archive/" prefix added below
        // shows. Only names ending in the 10 characters "/News.html" are kept, so
        // News.html.original.html does not count.
        for (const std::string& path : corlixtest::ListTree(dir / "archive"))
            if (path.size() > 10 && path.compare(path.size() - 10, 10, "/News.html") == 0) pages.push_back(path);
        ASSERT_EQ(pages.size(), c.runFolder ? 1u : 0u);
        // A case without a run folder has nothing more to check on disk.
        if (!c.runFolder) continue;
        const std::string runFolder = dir / ("archive/" + mq::fs::ParentOf(pages[0]));
        const std::string stored = mqtest::ReadText(runFolder + "/News.html");
        // Each image must be referenced either under images/ or by the server's full address,
        // never both. It is local exactly when its file exists and only when the run succeeded and
        // the image was served. For example, in the full-disk case both keep web addresses, and in
        // the 404 case only a.png is local.
        for (const char* name : {"a.png", "b.png"}) {
            const bool local = stored.find(std::string("src=\"images/") + name + "\"") != std::string::npos;
            const bool web = stored.find("src=\"" + server.Url(std::string("/") + name) + "\"") != std::string::npos;
            EXPECT_NE(local, web) << name;
            EXPECT_EQ(local, mq::fs::IsRegularFile(runFolder + "/images/" + name)) << name;
            EXPECT_EQ(local, c.status == LAST_RUN_SUCCESS && !(c.missingImage && name == std::string("b.png"))) << name;
        }
    }
}

}  // namespace
