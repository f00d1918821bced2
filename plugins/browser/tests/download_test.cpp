// The "Download web page" task: its parameter list, the run against a local server, the result
// names and the release of the results.
#include "DownloadItem.h"
#include "TervaneApp.h"
#include "TervaneTestSupport.h"
#include "Text.h"
#include "WebPageProcessor.h"

#include "../../../foundation/tests/CannedHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace tervane::test;
using mq::test::CannedHttpServer;
using mq::test::HttpResponse;

namespace {

// The test page: two divs with id attributes that the element tests look up, a relative link for
// the link tests, a stylesheet link and an icon link in the head, and one object and one script
// for the removal options. Each paragraph is longer than the shortest run taken into a short text,
// so both the page and each element page get one.
const char* const kPage =
    "<html><head><title>Test page</title><link rel=\"stylesheet\" href=\"s.css\"><link rel=\"icon\" href=\"i.ico\">"
    "</head><body>"
    "<div id=\"box\"><p>The first box holds a paragraph that is long enough for the short text of the page, and of its "
    "own element page too.</p>"
    "<a href=\"sub/x.html\">a relative link</a></div>"
    "<div id=\"second\"><p>The second box holds another paragraph of text that is also rather long, long enough for a "
    "short text of its own.</p></div>"
    "<object data=\"movie.swf\"><param name=\"quality\" value=\"high\"></object>"
    "<script type=\"text/javascript\">var answer = 42;</script>"
    "</body></html>";

class DownloadTest : public ::testing::Test {
protected:
    // The settings file is written into the test's own folder, with its temporary path pointing
    // there. The assertion stops the test body when the settings did not load, so every download
    // test starts from a loaded settings copy.
    void SetUp() override {
        m_server.Route("/dir/page.html", HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", kPage));
        m_app.Initialize(CString(WriteSettings(m_folder)));
        ASSERT_TRUE(m_app.IsSettingsLoaded());
    }
    // Only the top-level entries of the map are walked: results of children inside a group are not
    // reached here, which is why the group test releases its child by hand. A release leaves
    // m_pResults null, so an item that a test already released is released again without harm.
    void TearDown() override {
        for (int i = 0; i < m_items.GetCount(); ++i)
            if (auto* entry = m_items.FindAt(i)) m_app.ReleaseItemData(&entry->second, true);
    }

    // Built from the server's own address, so it carries whatever port the server listens on; the
    // results are compared against this same text.
    CString PageUrl() const { return CString(m_server.Url("/dir/page.html")); }

    // A Download web page item named "a.b/c:d" for the test page.
    CTaskData PageItem(int id, const CString& elementsXml = CString(), const CString& siteBase = CString()) {
        // Seven of the eleven parameters are set; the use-elements choice follows whether an
        // elements document is given. The name "a.b/c:d" makes the cleaning visible: it becomes
        // the base name "a-b-c-d".
        return MakeDownloadItem(
            id, {{PARAM_ID_URL, PageUrl()},
                 {PARAM_ID_SITE_BASE_URL, siteBase},
                 {PARAM_ID_NAME, u"a.b/c:d"},
                 {PARAM_ID_USE_PAGE_ELEMENTS,
                  elementsXml.IsEmpty() ? CString(u"Don't use page elements") : CString(u"Use page elements")},
                 {PARAM_ID_PAGE_ELEMENTS, elementsXml},
                 {PARAM_ID_REMOVE_FLASH, u"Remove from page"},
                 {PARAM_ID_REMOVE_SCRIPTS, u"Remove from page"}});
    }

    // Every run goes against the fixture's map with its shared stop flag, and passes no
    // runChildren flag.
    bool Run(int id) { return m_app.ExecuteTaskItem(&m_items, id, &m_stop, nullptr); }

    // The mql id of the page's element with the given id attribute, from a plain run.
    CString UniqueIdOf(const char* idAttribute) {
        // A map of its own keeps this plain run out of m_items and out of the numbering of the
        // test's own items. The monitoring document names elements by the keys the page pass gives
        // them, not by their id attributes, so the key is looked up here.
        CTaskDataMap items;
        items.Insert(1, PageItem(1));
        // EXPECT, not ASSERT: a fatal assertion cannot return from a function that returns a
        // value. On failure the empty result makes the callers' assertions stop the test.
        EXPECT_TRUE(m_app.ExecuteTaskItem(&items, 1, &m_stop, nullptr));
        CString found;
        // For "box", the loop keeps the key of the div whose markup holds id="box"; when no div
        // matches, found stays empty.
        const auto results = Results(*items.Find(1));
        if (!results.empty())
            for (const auto& [id, text] : results[0]->m_Tags)
                if (text.m_strTagName == u"div" &&
                    text.m_strMarkup.ToString().Find(CString::Formatted(u"id=\"%s\"", idAttribute)) >= 0)
                    found = id;
        // TearDown does not see this local map, so its item is released here.
        m_app.ReleaseItemData(items.Find(1), true);
        return found;
    }

    // Declared first, so it is built before the server and the app and removed after them, once
    // the object whose settings name it as the temporary path is gone.
    TempFolder m_folder;
    CannedHttpServer m_server;
    CTervaneApp m_app;
    CTaskDataMap m_items;
    std::atomic<bool> m_stop{false};
};

// One row of the expected parameter table: id, type, shown name, default value, maximum size,
// group, then the six flags in the order they are checked below.
struct ExpectedParam {
    int id;
    int type;
    const char16_t* name;
    const char16_t* value;
    int maxSize;
    const char16_t* group;
    bool editable, hidden, disabled, beforeTask, beforeTemplate, setFocus;
};

}  // namespace

TEST(TervaneParameters, DownloadItemHasElevenParametersInOrder) {
    CTervaneApp app;
    // The rows follow the list's positions, 1 to 11, while the ids do not (21, 39, 1, 2, ...), so
    // the test pins each parameter to its position.
    const ExpectedParam expected[] = {
        {21, 16, u"Web page (Url)", u"", 1024, u"Main", true, false, false, true, true, true},
        {39, 16, u"Site base url", u"", 1024, u"Main", true, false, false, true, false, false},
        {1, 1, u"Name", u"Download web page", 255, u"Main", true, false, false, true, true, false},
        {2, 2, u"Page description", u"", 1024, u"Main", false, false, false, false, false, false},
        {45, 22, u"Use page elements for this page", u"Don't use page elements", 255, u"Page elements", false, false,
         false, true, true, false},
        {46, 23, u"Page elements", u"Don't have monitoring items. Click \"...\" for adding items.", -1,
         u"Page elements", false, true, false, true, true, false},
        {40, 21, u"Change picture tags", u"Download to local disk", 1024, u"Page operations", false, false, false,
         false, false, false},
        {41, 21, u"Change styles", u"Download from web site always", 1024, u"Page operations", false, false, true,
         false, false, false},
        {42, 20, u"Remove flash", u"Remove from page", 1024, u"Page operations", false, false, false, false, false,
         false},
        {43, 20, u"Remove scripts", u"Remove from page", 1024, u"Page operations", false, false, false, false, false,
         false},
        {44, 1, u"Ignore these scripts", u"", 255, u"Page operations", true, true, true, false, false, false},
    };
    // 2 is the "Download web page" task type.
    CParamDataMap* list = app.BuildParameterList(2);
    ASSERT_NE(list, nullptr);
    // The list is keyed by position from 1, so at(position) for 1 to 11 reaches each entry and the
    // size check rules out extra ones.
    ASSERT_EQ(list->size(), std::size(expected));
    int position = 1;
    for (const ExpectedParam& e : expected) {
        SCOPED_TRACE(position);
        const CParamData& p = list->at(position);
        EXPECT_EQ(p.m_nPosition, position);
        EXPECT_EQ(p.m_nId, e.id);
        EXPECT_EQ(p.m_nType, e.type);
        EXPECT_EQ(p.m_strName, CString(e.name));
        EXPECT_EQ(p.m_strValue, CString(e.value));
        EXPECT_EQ(p.m_nMaxSize, e.maxSize);
        EXPECT_EQ(p.m_strGroupName, CString(e.group));
        EXPECT_EQ(p.m_bEditable, e.editable);
        EXPECT_EQ(p.m_bHidden, e.hidden);
        EXPECT_EQ(p.m_bDisabled, e.disabled);
        EXPECT_EQ(p.m_bOpenBeforeSaveAsTask, e.beforeTask);
        EXPECT_EQ(p.m_bOpenBeforeSaveAsTemplate, e.beforeTemplate);
        EXPECT_EQ(p.m_bSetFocus, e.setFocus);
        // No parameter of this list has a range: the minimum and the maximum are -1 in each of the
        // eleven.
        EXPECT_EQ(p.m_nMinValue, -1);
        EXPECT_EQ(p.m_nMaxValue, -1);
        EXPECT_FALSE(p.m_strDescription.IsEmpty());
        ++position;
    }
    // Only the first and the last descriptions are checked word for word; the others need only be
    // non-empty.
    EXPECT_EQ(list->at(1).m_strDescription,
              CString(u"The url of web page which will be loaded by a task. Click the \"...\" button for web page "
                      u"opening on external browser."));
    EXPECT_EQ(list->at(11).m_strDescription, CString(u"Don't remove the scripts from list."));
    // Each list from BuildParameterList goes back through FreeParameterList, the empty ones too.
    app.FreeParameterList(list);

    // Any other type, including 0 and a negative value, gives a list that is non-null and empty.
    for (int type : {0, 1, 3, 10, 12, -1}) {
        CParamDataMap* other = app.BuildParameterList(type);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->empty()) << type;
        app.FreeParameterList(other);
    }
}

// One task type sits at index 0; index 1 is out of range and gives 0, empty text or a null icon.
TEST(TervaneModule, AnswersTheInterfaceQueries) {
    CTervaneApp app;
    EXPECT_EQ(app.GetModuleCode(), 1);
    EXPECT_EQ(app.GetVersion(), CString(u"1.0.0.0"));
    EXPECT_TRUE(app.IsValidModule());
    EXPECT_TRUE(app.HasExtensions());
    EXPECT_FALSE(app.QueryFlag(0));
    EXPECT_EQ(app.GetModuleName(), CString(u"Web tasks"));
    EXPECT_TRUE(app.GetModuleDescription().IsEmpty());
    EXPECT_EQ(app.GetTaskTypeCount(), 1);
    EXPECT_EQ(app.FindTaskTypeIndex(2), 0);
    EXPECT_EQ(app.FindTaskTypeIndex(3), -1);
    EXPECT_EQ(app.GetTaskTypeAt(0), 2);
    EXPECT_EQ(app.GetTaskTypeAt(1), 0);
    EXPECT_EQ(app.GetTaskTypeId(0), 2);
    EXPECT_EQ(app.GetTaskTypeId(1), 0);
    EXPECT_EQ(app.GetTaskTypeName(0), CString(u"Download web page"));
    EXPECT_EQ(app.GetTaskTypeDescription(0),
              CString(u"The task can download Web page from the address specified by you."));
    EXPECT_TRUE(app.GetTaskTypeName(1).IsEmpty());
    // Each call returns an icon of its own, 64 pixels high with width times height pixels, which
    // the test frees with DestroyIconData.
    for (HICON icon : {app.GetModuleIcon(), app.GetTaskTypeIcon(0)}) {
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->height, 64);
        EXPECT_EQ(icon->pixels.size(), size_t(icon->width) * size_t(icon->height));
        DestroyIconData(icon);
    }
    EXPECT_EQ(app.GetTaskTypeIcon(1), nullptr);
}

// The item is the first with its name, so its file name has no number.
TEST_F(DownloadTest, PageResultIsNamedFromTheCleanedName) {
    m_items.Insert(5, PageItem(5));
    ASSERT_TRUE(Run(5));
    const CTaskData& item = *m_items.Find(5);
    // The run stamps the module code, 1, on the item it ran.
    EXPECT_EQ(item.m_nOwnerModule, 1);
    const auto results = Results(item);
    ASSERT_EQ(results.size(), 1u);
    const CTaskRunResultData& page = *results[0];
    EXPECT_EQ(page.m_nType, RESULT_TYPE_HTML);
    EXPECT_TRUE(page.IsValidResult());
    // The file name comes from the cleaned name plus ".html"; the shown name keeps the raw
    // "a.b/c:d".
    EXPECT_EQ(page.m_strFileName, CString(u"a-b-c-d.html"));
    EXPECT_EQ(page.m_strName, CString(u"a.b/c:d"));
    EXPECT_EQ(page.m_strParam, PageUrl());
    EXPECT_TRUE(page.m_bSuccess);
    EXPECT_FALSE(page.m_bShown);
    EXPECT_EQ(page.m_strSuccess, CString(u"yes"));
    EXPECT_EQ(page.m_strShown, CString(u"no"));
    // The result refers to the item's own parameter list: the address is the one inside the map's
    // item.
    EXPECT_EQ(page.m_pItemParams, &item.m_Params);
    // The second value is the page as the server sent it; the first is the processed page, whose
    // elements carry mql= marks.
    EXPECT_EQ(page.m_vtValue2.GetText(), CString(kPage));
    EXPECT_GE(page.m_vtValue.GetText().Find(u"mql="), 0);
    EXPECT_FALSE(page.m_strShortText.IsEmpty());
    EXPECT_FALSE(page.m_Tags.empty());
    EXPECT_GE(page.m_strHeadText.Find(u"<link"), 0);
    // Without a site base address the links resolve against the page's own address.
    EXPECT_GE(page.m_vtValue.GetText().Find(CString(m_server.Url("/dir/sub/x.html"))), 0);
}

// A site base address replaces the page's own address when the relative link sub/x.html is
// resolved.
TEST_F(DownloadTest, SiteBaseUrlResolvesTheLinks) {
    m_items.Insert(1, PageItem(1, CString(), u"http://example.invalid/base/"));
    ASSERT_TRUE(Run(1));
    const auto results = Results(*m_items.Find(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_GE(results[0]->m_vtValue.GetText().Find(u"http://example.invalid/base/sub/x.html"), 0);
}

TEST_F(DownloadTest, RemoveOptionsDropObjectsAndScripts) {
    struct Case {
        const char16_t* flash;
        const char16_t* scripts;
        bool objectKept;
        bool scriptKept;
    };
    // The option texts compare ignoring case, as "REMOVE FROM PAGE" shows; "Keep on page" keeps
    // the content. The third case shows that removing scripts drops the object element even with
    // flash kept.
    const Case cases[] = {
        {u"Remove from page", u"Remove from page", false, false},
        {u"REMOVE FROM PAGE", u"Keep on page", false, true},
        {u"Keep on page", u"remove from page", false, false},  // removing scripts removes plug-in content too
        {u"Keep on page", u"Keep on page", true, true},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        CTaskData item = PageItem(id);
        // The options are changed on the local item before it is inserted into the map.
        item.FindParam(PARAM_ID_REMOVE_FLASH)->m_strValue = c.flash;
        item.FindParam(PARAM_ID_REMOVE_SCRIPTS)->m_strValue = c.scripts;
        m_items.Insert(id, item);
        ASSERT_TRUE(Run(id));
        const CString page = Results(*m_items.Find(id))[0]->m_vtValue.GetText();
        EXPECT_EQ(page.Find(u"<object") >= 0, c.objectKept);
        EXPECT_EQ(page.Find(u"<script") >= 0, c.scriptKept);
        ++id;
    }
}

TEST_F(DownloadTest, MonitoredElementGivesOnePageElementResultPerFoundSubItem) {
    // The keys come from plain runs first, because the monitoring document refers to elements by
    // these keys.
    const CString box = UniqueIdOf("box");
    const CString second = UniqueIdOf("second");
    ASSERT_FALSE(box.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());

    // Two elements: "x:y" with both divs as sub-items, and "gone" with the one key "9-9-9", which
    // no element of the page has.
    m_items.Insert(1, PageItem(1, MonitoringXml({{u"x:y", {box, second}}, {u"gone", {u"9-9-9"}}})));
    ASSERT_TRUE(Run(1));
    const auto results = Results(*m_items.Find(1));
    ASSERT_EQ(results.size(), 3u);  // the page and two sub-items; the missing element gives nothing
    const CTaskRunResultData& page = *results[0];
    const CString head = page.m_strHeadText;
    // The element pages carry the head's first link tag; the stylesheet link comes first in the
    // test page, so the tag cut out here, from "<link" up to and including its '>', is the s.css
    // one.
    const int linkStart = head.Find(u"<link");
    ASSERT_GE(linkStart, 0);
    const CString linkTag = head.Mid(linkStart, head.Find(u'>', linkStart) - linkStart + 1);
    EXPECT_GE(linkTag.Find(u"s.css"), 0);

    // The stem is the base name, " - ", then the element name with ':' turned into '_'; the
    // element's second sub-item gets " (2)".
    const CString expectedNames[] = {u"a-b-c-d - x_y.html", u"a-b-c-d - x_y (2).html"};
    const CString ids[] = {box, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CTaskRunResultData& element = *results[static_cast<size_t>(i) + 1];
        EXPECT_EQ(element.m_nType, RESULT_TYPE_PAGEELEMENT);
        EXPECT_TRUE(element.IsValidResult());
        EXPECT_EQ(element.m_strFileName, expectedNames[i]);
        EXPECT_EQ(element.m_strName, CString(u"x:y"));
        EXPECT_EQ(element.m_strElementName, CString(u"x:y"));
        // The parameter text joins the item name and the element name with ", ".
        EXPECT_EQ(element.m_strParam, CString(u"a.b/c:d, x:y"));
        EXPECT_TRUE(element.m_bSuccess);
        EXPECT_FALSE(element.m_bShown);
        EXPECT_EQ(element.m_pItemParams, &m_items.Find(1)->m_Params);
        // The expected element page is built by hand: a content-type meta, the head's link tag,
        // and the div's markup as the page result holds it under the sub-item's key.
        const CString expectedPage = CString(
                                         u"<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
                                         u"charset=utf-8\">") +
                                     linkTag + u"</head><body>" + page.m_Tags.at(ids[i]).m_strMarkup.ToString() +
                                     u"</body></html>";
        EXPECT_EQ(element.m_vtValue2.GetText(), expectedPage);
        // The first value is the element page after a pass of its own: marked, with the
        // generator's meta tags behind the content-type meta.
        const CString reprocessed = element.m_vtValue.GetText();
        EXPECT_NE(reprocessed, expectedPage);
        EXPECT_GE(reprocessed.Find(u"mql="), 0);
        EXPECT_GE(reprocessed.Find(u"Downloaded using My Quorrel"), 0);
        EXPECT_GE(reprocessed.Find(i == 0 ? u"The first box" : u"The second box"), 0);
        EXPECT_FALSE(element.m_Tags.empty());
        EXPECT_FALSE(element.m_strShortText.IsEmpty());
    }
}

// A sub-item that is not found still takes its number: the second sub-item keeps " (2)" although
// the first gave no result, so the names do not depend on what the page holds.
TEST_F(DownloadTest, MissingSubItemRenamesNoOtherResult) {
    const CString second = UniqueIdOf("second");
    m_items.Insert(1, PageItem(1, MonitoringXml({{u"x:y", {u"9-9-9", second}}})));
    ASSERT_TRUE(Run(1));
    const auto results = Results(*m_items.Find(1));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]->m_strFileName, CString(u"a-b-c-d - x_y (2).html"));
}

// Numbers follow the items' places in the map, not the order of the runs: item 2 is " (2)" even
// when it runs first.
TEST_F(DownloadTest, ItemsWithTheSameNameAreNumberedByTheirPlace) {
    m_items.Insert(1, PageItem(1));
    m_items.Insert(2, PageItem(2));
    // The second item runs alone: its name does not depend on whether the first one ran.
    ASSERT_TRUE(Run(2));
    EXPECT_EQ(Results(*m_items.Find(2))[0]->m_strFileName, CString(u"a-b-c-d (2).html"));
    ASSERT_TRUE(Run(1));
    EXPECT_EQ(Results(*m_items.Find(1))[0]->m_strFileName, CString(u"a-b-c-d.html"));
}

// Item 8 sits among the children of group 7, and the run finds it below the top level.
TEST_F(DownloadTest, ItemInsideAGroupIsFound) {
    CTaskData group;
    group.m_nId = 7;
    group.m_nType = 7;
    group.m_Children.Insert(8, PageItem(8));
    m_items.Insert(7, group);
    ASSERT_TRUE(Run(8));
    CTaskData& child = *m_items.Find(7)->m_Children.Find(8);
    EXPECT_EQ(Results(child).size(), 1u);
    // TearDown walks only the top level, so the child's results are released here.
    m_app.ReleaseItemData(&child, true);
    EXPECT_EQ(child.m_pResults, nullptr);

    // An id that is nowhere in the map and a null map both give false, with no result to check.
    EXPECT_FALSE(Run(99));
    EXPECT_FALSE(m_app.ExecuteTaskItem(nullptr, 8, &m_stop, nullptr));
}

TEST_F(DownloadTest, FailuresReturnFalseWithOneErrorResult) {
    struct Case {
        const char* what;
        CString url;
        CString name;
        int code;  // -1: the plug-in's own code
        std::string text;
    };
    // A server started and then stopped gives an address where nothing listens, for the connect
    // failure.
    CannedHttpServer closed;
    const std::string unreachable = closed.Url("/page.html");
    closed.Stop();
    const std::string loop = m_server.Url("/loop.html");
    // /loop.html redirects to itself.
    m_server.Route("/loop.html", HttpResponse("302 Found", "Location: /loop.html\r\n", ""));
    const std::string chain = m_server.Url("/r0");
    // The chain /r0 to /r6 has six redirects and /r6 no route. Traced: r0 to r1 is the first, ...,
    // r4 to r5 the fifth; at /r5 the sixth, to /r6, is refused, so the text names /r5 as the last
    // address reached and /r6 as the next.
    for (int i = 0; i < 6; ++i)
        m_server.Route("/r" + std::to_string(i),
                       HttpResponse("301 Moved Permanently", "Location: /r" + std::to_string(i + 1) + "\r\n", ""));
    const std::string error = m_server.Url("/error.html");
    m_server.Route("/error.html", HttpResponse("500 Internal Server Error", "", "<html>oops</html>"));
    const std::string empty = m_server.Url("/empty.html");
    // A 200 answer with an empty body downloads fine but leaves nothing to process, which fails
    // with the plug-in's own code.
    m_server.Route("/empty.html", HttpResponse("200 OK", "", ""));
    const Case cases[] = {
        {"unreachable", CString(unreachable), u"a", CURLE_COULDNT_CONNECT,
         unreachable + " could not be downloaded: Couldn't connect to server."},
        {"404", CString(m_server.Url("/missing.html")), u"a", CURLE_HTTP_RETURNED_ERROR,
         m_server.Url("/missing.html") + ": the server answered with HTTP status 404 Not Found."},
        {"500", CString(error), u"a", CURLE_HTTP_RETURNED_ERROR,
         error + ": the server answered with HTTP status 500 Internal Server Error."},
        {"redirect loop", CString(loop), u"a", CURLE_TOO_MANY_REDIRECTS,
         loop + ": the redirects run in a loop back to " + loop + "."},
        {"sixth redirect", CString(chain), u"a", CURLE_TOO_MANY_REDIRECTS,
         chain + " (redirected to " + m_server.Url("/r5") +
             "): more than 5 redirects in a row; the next one leads to " + m_server.Url("/r6") + "."},
        {"empty page", CString(empty), u"a", -1, empty + ": the server sent an empty page."},
        {"no address", u"", u"a", -1, "The web page address (Url) is empty."},
        {"no name", PageUrl(), u"", -1, "The web page has no name."},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The items carry only the address and the name; the other parameters are absent.
        m_items.Insert(id, MakeDownloadItem(id, {{PARAM_ID_URL, c.url}, {PARAM_ID_NAME, c.name}}));
        EXPECT_FALSE(Run(id));
        const auto results = Results(*m_items.Find(id));
        // Each failure leaves exactly one result, an Error result.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]->m_nType, RESULT_TYPE_ERROR);
        EXPECT_FALSE(results[0]->IsValidResult());
        EXPECT_EQ(results[0]->m_nErrorCode, c.code);
        EXPECT_EQ(results[0]->m_strErrorText.ToUtf8(), c.text);
        ++id;
    }
}

// Only pages are kept: by the server's Content-Type, or, without one, by how the body starts.
TEST_F(DownloadTest, AResponseThatIsNoPageFailsAndKeepsNothing) {
    // The content type compares ignoring case (Application/XHTML+XML) and text/plain counts as a
    // page; octet-stream is refused even with markup in the body, since the header decides.
    // Without a header, a body that starts, after a byte-order mark and white space, with markup
    // is kept; other bodies are refused.
    struct Case {
        const char* path;
        const char* headers;
        std::string body;
        const char* shownType;  // null: a page, kept
    };
    // Built with an explicit length of 16, because the bytes hold zero bytes that would end a C
    // string early.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const Case cases[] = {
        {"/html", "Content-Type: text/html; charset=utf-8\r\n", kPage, nullptr},
        {"/xhtml", "Content-Type: Application/XHTML+XML\r\n", kPage, nullptr},
        {"/plain", "Content-Type: text/plain\r\n", "Just words, no markup at all.", nullptr},
        {"/png", "Content-Type: image/png\r\n", png, "image/png"},
        {"/pdf", "Content-Type: application/pdf\r\n", "%PDF-1.4\n<< /Type /Catalog >>", "application/pdf"},
        {"/bin", "Content-Type: application/octet-stream\r\n", "<html>in disguise</html>", "application/octet-stream"},
        {"/markup", "", "\xEF\xBB\xBF \r\n<!DOCTYPE html><html><body>no type</body></html>", nullptr},
        {"/binary", "", png, "no content type"},
        {"/words", "", "plain words", "no content type"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case adds its own route before its item runs.
        m_server.Route(c.path, HttpResponse("200 OK", c.headers, c.body));
        const CString url(m_server.Url(c.path));
        m_items.Insert(id, MakeDownloadItem(id, {{PARAM_ID_URL, url}, {PARAM_ID_NAME, u"a"}}));
        // A run returns true just for the cases that are pages.
        EXPECT_EQ(Run(id), c.shownType == nullptr);
        const auto results = Results(*m_items.Find(id));
        ASSERT_EQ(results.size(), 1u);
        if (c.shownType) {
            EXPECT_EQ(results[0]->m_nType, RESULT_TYPE_ERROR);
            EXPECT_FALSE(results[0]->IsValidResult());
            EXPECT_EQ(results[0]->m_strErrorText.ToUtf8(), url.ToUtf8() + " is not a web page (" + c.shownType + ")");
        } else {
            EXPECT_EQ(results[0]->m_nType, RESULT_TYPE_HTML);
            EXPECT_TRUE(results[0]->IsValidResult());
        }
        ++id;
    }
}

TEST_F(DownloadTest, SettingsNotLoadedFails) {
    // A fresh object was never initialized, so its settings flag is false and the run fails before
    // any download.
    CTervaneApp fresh;
    m_items.Insert(1, PageItem(1));
    EXPECT_FALSE(fresh.ExecuteTaskItem(&m_items, 1, &m_stop, nullptr));
    auto results = Results(*m_items.Find(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->m_nType, RESULT_TYPE_ERROR);
    EXPECT_EQ(results[0]->m_strErrorText, CString(u"The program settings could not be read."));
    // Released by the object that made the results, before the next run adds its own.
    fresh.ReleaseItemData(m_items.Find(1), true);

    // A reload from a file that is not there clears the flag again.
    fresh.Initialize(CString(m_folder.File("missing.xml")));
    EXPECT_FALSE(fresh.IsSettingsLoaded());
    // The failed reload also leaves the run failing, with a new Error result.
    EXPECT_FALSE(fresh.ExecuteTaskItem(&m_items, 1, &m_stop, nullptr));
    fresh.ReleaseItemData(m_items.Find(1), true);
    // An empty path changes nothing.
    fresh.Initialize(CString());
    EXPECT_FALSE(fresh.IsSettingsLoaded());
}

TEST_F(DownloadTest, FailedPagePassFails) {
    std::string deep = "<html><body>";
    // kMaxNestingDepth plus 50 nested divs take the page past the processor's nesting limit, so
    // the page pass fails after the download has worked.
    for (int i = 0; i < CWebPageProcessor::kMaxNestingDepth + 50; ++i) deep += "<div>";
    deep += "deep</body></html>";
    m_server.Route("/deep.html", HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", deep));
    m_items.Insert(
        1, MakeDownloadItem(1, {{PARAM_ID_URL, CString(m_server.Url("/deep.html"))}, {PARAM_ID_NAME, u"deep"}}));
    EXPECT_FALSE(Run(1));
    const auto results = Results(*m_items.Find(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->m_nType, RESULT_TYPE_ERROR);
    EXPECT_GE(results[0]->m_strErrorText.Find(u"could not be processed"), 0);
    // The Error result keeps no tags of the failed pass.
    EXPECT_TRUE(results[0]->m_Tags.empty());
}

TEST_F(DownloadTest, StopDuringAStalledDownloadReturnsFalse) {
    // The answer announces 100000 bytes but sends only the start of the body, so the download
    // waits for the rest.
    m_server.Stall("/slow.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<html>");
    m_items.Insert(
        1, MakeDownloadItem(1, {{PARAM_ID_URL, CString(m_server.Url("/slow.html"))}, {PARAM_ID_NAME, u"slow"}}));
    // The run goes on another thread; the stop flag is set only once the server has seen the
    // request, so the stop comes during the transfer, not before it starts.
    auto run = std::async(std::launch::async, [this] { return Run(1); });
    ASSERT_TRUE(m_server.WaitForRequest("/slow.html", std::chrono::seconds(30)));
    m_stop = true;
    // The wait is bounded, so a run that ignores the flag fails the test instead of hanging it.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(run.get());
    const auto results = Results(*m_items.Find(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->m_nType, RESULT_TYPE_ERROR);
    // libcurl's aborted-by-callback code: the transfer was ended from one of its callbacks.
    EXPECT_EQ(results[0]->m_nErrorCode, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(results[0]->m_strErrorText, CString(u"The vigilet was stopped."));
    m_server.Stop();
}

TEST_F(DownloadTest, OtherTaskTypesGiveNoResults) {
    // Type 10 is not the download type.
    m_items.Insert(1, MakeDownloadItem(1, {{PARAM_ID_URL, PageUrl()}, {PARAM_ID_NAME, u"n"}}, 10));
    // The run still returns true, stamps the module code and leaves an empty, non-null result
    // list.
    EXPECT_TRUE(Run(1));
    const CTaskData& item = *m_items.Find(1);
    EXPECT_EQ(item.m_nOwnerModule, 1);
    ASSERT_NE(item.m_pResults, nullptr);
    EXPECT_TRUE(item.m_pResults->empty());
}

TEST_F(DownloadTest, ReleaseFreesTheResults) {
    CTaskData empty;
    // An item with no results and a null item are both accepted.
    m_app.ReleaseItemData(&empty, true);
    m_app.ReleaseItemData(nullptr, true);
    EXPECT_EQ(empty.m_pResults, nullptr);

    m_items.Insert(1, PageItem(1));
    ASSERT_TRUE(Run(1));
    m_app.ReleaseItemData(m_items.Find(1), false);  // the flag is ignored: Tervane's results are always freed
    EXPECT_EQ(m_items.Find(1)->m_pResults, nullptr);
}

TEST_F(DownloadTest, RunsInParallelOnOneObject) {
    for (int id = 1; id <= 4; ++id) m_items.Insert(id, PageItem(id));
    std::vector<std::future<bool>> runs;
    // Four runs share one object on separate threads while the main thread reloads the settings
    // with another short-text maximum; by the header, a run reads the settings copy only under the
    // lock the reload takes exclusively.
    for (int id = 1; id <= 4; ++id) runs.push_back(std::async(std::launch::async, [this, id] { return Run(id); }));
    // A reload of the settings while the runs read them.
    m_app.Initialize(CString(WriteSettings(m_folder, "200")));
    for (auto& run : runs) EXPECT_TRUE(run.get());
    for (int id = 1; id <= 4; ++id) EXPECT_EQ(Results(*m_items.Find(id)).size(), 1u);
}

// ---- Result names ----

TEST(TervaneResultNames, NamesAreUniqueAndNumberedByDefinition) {
    CTaskDataMap items;
    const CString use = u"Use page elements";
    // Two elements whose names clean to the same text; the first has two sub-items.
    items.Insert(1,
                 MakeDownloadItem(1, {{PARAM_ID_NAME, u"a.b/c:d"},
                                      {PARAM_ID_USE_PAGE_ELEMENTS, use},
                                      {PARAM_ID_PAGE_ELEMENTS,
                                       MonitoringXml({{u"x:y", {u"1", u"2"}}, {u"x?y", {u"3"}}, {u"X|Y", {u"4"}}})}}));
    items.Insert(2, MakeDownloadItem(2, {{PARAM_ID_NAME, u"A.B/C:D"}}));
    items.Insert(3, MakeDownloadItem(3, {{PARAM_ID_NAME, u"a-b-c-d - x_y"}}));
    items.Insert(4, MakeDownloadItem(4, {{PARAM_ID_NAME, u"other"}}, 10));
    // The plan is built once over the whole map and then asked for each name; it downloads
    // nothing.
    tervane::CResultNamePlan plan;
    plan.Build(items);
    const CTaskData* first = items.Find(1);
    // Traced: "x:y" and "x?y" both clean to "x_y" and "X|Y" to "X_Y"; since names compare ignoring
    // case, all four sub-items share one count, in definition order: none, (2), (3), (4).
    // "A.B/C:D" meets "a-b-c-d" and gets (2); "a-b-c-d - x_y" meets the element names and gets
    // (5).
    EXPECT_EQ(plan.PageName(first), CString(u"a-b-c-d.html"));
    EXPECT_EQ(plan.ElementName(first, 0, 0), CString(u"a-b-c-d - x_y.html"));
    EXPECT_EQ(plan.ElementName(first, 0, 1), CString(u"a-b-c-d - x_y (2).html"));
    EXPECT_EQ(plan.ElementName(first, 1, 0), CString(u"a-b-c-d - x_y (3).html"));
    EXPECT_EQ(plan.ElementName(first, 2, 0), CString(u"a-b-c-d - X_Y (4).html"));
    EXPECT_EQ(plan.PageName(items.Find(2)), CString(u"A-B-C-D (2).html"));  // names compare ignoring case
    EXPECT_EQ(plan.PageName(items.Find(3)), CString(u"a-b-c-d - x_y (5).html"));
    // The type-10 item gets no name, and an element index past the three elements gives an empty
    // name.
    EXPECT_TRUE(plan.PageName(items.Find(4)).IsEmpty());
    EXPECT_TRUE(plan.ElementName(first, 3, 0).IsEmpty());
}

TEST(TervaneResultNames, LongNamesAreCutOnACharacterBoundary) {
    CTaskDataMap items;
    CString name;
    // 200 such characters make 400 UTF-8 bytes, so the name must be cut.
    for (int i = 0; i < 200; ++i) name += u"\u00E9";  // two UTF-8 bytes each
    items.Insert(1, MakeDownloadItem(1, {{PARAM_ID_NAME, name}}));
    items.Insert(2, MakeDownloadItem(2, {{PARAM_ID_NAME, name}}));
    tervane::CResultNamePlan plan;
    plan.Build(items);
    for (int id : {1, 2}) {
        const CString fileName = plan.PageName(items.Find(id));
        const std::string bytes = fileName.ToUtf8();
        EXPECT_LE(bytes.size(), tervane::kMaxFileNameBytes);
        // The cut keeps whole characters: with two-byte characters the name ends at the limit or
        // one byte short, and it stays valid UTF-8.
        EXPECT_GT(bytes.size(), tervane::kMaxFileNameBytes - 2);
        EXPECT_TRUE(mq::IsValidUtf8(bytes));
        EXPECT_EQ(fileName.Right(5), CString(u".html"));
        EXPECT_EQ(CString::FromUtf8(bytes), fileName);
    }
    // The second name's " (2)" number is kept within the same limit.
    EXPECT_EQ(plan.PageName(items.Find(2)).Right(9), CString(u" (2).html"));
}

TEST(TervaneResultNames, BaseNameAndElementStem) {
    EXPECT_EQ(tervane::MakeBaseName(u"a.b/c:d"), CString(u"a-b-c-d"));
    EXPECT_EQ(tervane::MakeBaseName(u"w\\x*y?z\"<>|"), CString(u"w-x-y-z----"));
    EXPECT_EQ(tervane::MakeElementStem(u"a-b", u"x:y/z"), CString(u"a-b - x_y_z"));
}
