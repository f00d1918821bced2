// The archived page view and the information pane on real WebKit views under Xvfb: a stored page
// marked with its changes and keywords, a hostile stored page, links out and back, a store read
// anew, and the information templates read back from the page.
#include "ArchivePageRules.h"
#include "CommonFunctionsTestHelpers.h"
#include "FileSystem.h"
#include "ResultArchiveIfoPanel.h"
#include "ResultArchiveView.h"
#include "ResultStore.h"
#include "WebTestKit.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace mq::test;
using mq::archive::CArchiveInfoRecord;
using mq::archive::CArchiveResultKey;

namespace {

// Records every callback the view makes on its host, in order, so a test can see what the view
// asked the window to show; it does nothing else.
class CRecordingHost : public mq::archive::IArchiveViewHost {
public:
    // Each template id is kept in call order; lastUrl takes element 5 of the record, the address
    // slot in the information pane test's record, and is empty when the view passes no record.
    void ShowInfoTemplate(int templateId, const CArchiveInfoRecord* record) override {
        templates.push_back(templateId);
        lastUrl = record ? (*record)[5].ToUtf8() : std::string();
    }
    void SetArchiveAddressText(const CString& text) override { addresses.push_back(text.ToUtf8()); }
    // Showing and removing are counted apart; tests compare progressRemoved before and after an
    // action to learn that a page load has finished.
    void ShowRibbonProgress(bool show) override { show ? ++progressShown : ++progressRemoved; }
    void SetStatusBarMessage(const CString& text) override { status.push_back(text.ToUtf8()); }

    std::vector<int> templates;
    std::string lastUrl;
    std::vector<std::string> addresses;
    std::vector<std::string> status;
    int progressShown = 0;
    int progressRemoved = 0;
};

// The elements carry mql numbers that the changes file refers to: 4 and 9 get new markup and 5 is
// listed as removed. Element 13 holds the two keyword occurrences that differ in case. The link's
// href is the %OUT% slot that WritePage fills, and its block height gives the pointer room to
// land. #split splits "barBaz" over a b element and ends with a script that holds the same word.
const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>stored</title></head><body>
<table><tr><td mql="4">cell</td><td mql="5">other</td></tr></table>
<p mql="9">old para</p>
<div mql="12"><mql_text mql="13">Foo is here, and fOO there</mql_text></div>
<p mql="14"><a id="out" href="%OUT%" style="display:block;height:80px">link</a></p>
<p id="split">one ba<b>rB</b>az two<script>var barbaz;</script></p>
</body></html>)";

// The NewHtmls items are passed in, while the RemovedHtmls list is always the single item with id
// 5.
std::string ChangesXml(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Changes><File filename=\"page.html\"><NewHtmls>" + items +
           "</NewHtmls><RemovedHtmls><Item id=\"5\" value=\"&lt;td&gt;x&lt;/td&gt;\" tagname=\"td\"/></RemovedHtmls>"
           "</File></Changes>\n";
}

// Three new items, of which 4 and 9 exist in kPage and 77 matches no element, so a marking pass
// counts two changes.
const std::string kChanges =
    ChangesXml(R"(<Item id="4" value="&lt;td mql=&quot;4&quot;&gt;new cell&lt;/td&gt;" tagname="td"/>)"
               R"(<Item id="9" value="&lt;p mql=&quot;9&quot; id=&quot;newp&quot;&gt;new para&lt;/p&gt;" tagname="p"/>)"
               R"(<Item id="77" value="&lt;div&gt;none&lt;/div&gt;" tagname="div"/>)");

// Each test gets a fresh temp folder holding archive/Prices/run1 with page.html and its changes,
// plus an outside folder beside the archive.
class ArchiveViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = temp.path() + "/archive";
        outside = temp.path() + "/outside";
        run = archive + "/Prices/run1";
        mq::fs::MakeDirectories(run);
        mq::fs::MakeDirectories(outside);
        mqtest::WriteText(outside + "/secret.html", "<p>outside</p>");
        // By default the page's link points at secret.html outside the archive, which the
        // hostile-page test expects to be refused.
        WritePage(mq::archive::FileUrlFromPath(outside + "/secret.html"));
        mqtest::WriteText(run + "/page.ql_changes", kChanges);
        // The store starts with one snapshot whose result has keyword highlighting on.
        FillStore(store, true);
    }

    // Each call rewrites page.html from kPage. The +5 is the length of "<body", so bodyAttributes
    // lands inside the tag: " onload=..." gives "<body onload=...>".
    void WritePage(const std::string& link, const std::string& extra = std::string(),
                   const std::string& bodyAttributes = std::string()) {
        std::string page = kPage;
        page.replace(page.find("%OUT%"), 5, link);
        page.insert(page.find("</body>"), extra);
        page.insert(page.find("<body") + 5, bodyAttributes);
        mqtest::WriteText(run + "/page.html", page);
    }

    // Appends one snapshot with a single HTML result for the run's page. The keywords "Foo" and
    // "foo" are split by CRLF, with case ignored. The colours are laid out as 0x00BBGGRR:
    // 0x0000FFFF later shows as #ffff00, and 0x00332211 shows as rgb(17, 34, 51).
    void FillStore(CResultArchivePreviewVariants& into, bool highlight) {
        CTaskRunResult stored;
        CTaskRunResultData result;
        result.m_nType = RESULT_TYPE_HTML;
        result.m_strFileName = CString(u"page.html");
        result.m_strFullPath = CString::FromUtf8(run + "/page.html");
        result.m_strParam = CString(u"http://example.com/prices");
        result.m_strKeywords = CString(u"Foo\r\nfoo");
        result.m_bIgnoreCharCase = true;
        result.m_bUseKeywordsHighlight = highlight;
        result.m_crKeywordsHighlight = 0x0000FFFF;
        result.m_crNewChanges = 0x00332211;
        stored.m_Results.push_back(result);
        // The snapshot list is only changed while holding the store's own lock.
        std::lock_guard lock(into.GetLock());
        into.m_Snapshots.push_back(stored);
    }

    // The key names result 0 of snapshot 0 in the store's current generation; a key from another
    // generation is not taken (see StoreReadAnewDropsTheResult).
    CArchiveResultKey Key() const {
        return {store.GetGeneration(), CResultArchivePreviewVariants::MakeResultReference(0, 0)};
    }

    // Opens the stored page with its result and waits until it is marked.
    bool OpenMarked(CViewFrame<CResultArchiveView>& f) {
        // The test waits for the count of finished markings to grow rather than on a flag, so it
        // also works on the second and later openings in one test.
        const int before = marked;
        f.view->OpenResult(CString::FromUtf8(run + "/page.html"), Key());
        return WaitFor([&] { return marked > before; });
    }

    // Every test calls this before OpenResult. The done handler keeps the counts of changed
    // elements and keyword hits from the latest marking.
    void Attach(CViewFrame<CResultArchiveView>& f) {
        f.view->SetHost(&host);
        f.view->SetStore(&store);
        f.view->SetArchiveFolder(CString::FromUtf8(archive));
        f.view->SetMarksDoneHandler([this](int changed, int keywords) {
            ++marked;
            lastChanged = changed;
            lastKeywords = keywords;
        });
    }

    // The path is resolved with RealPath before it becomes a URL, the form that the location
    // checks below compare against.
    std::string PageUrl() const { return mq::archive::FileUrlFromPath(mq::fs::RealPath(run + "/page.html")); }

    // Returns false when the pointer cannot be brought onto the element, so the caller's assertion
    // fails instead of a click landing somewhere else.
    bool ClickElement(CViewFrame<CResultArchiveView>& f, const std::string& id) {
        if (!MovePointerOnto(*f.view, f.frame, id)) return false;
        wxUIActionSimulator sim;
        sim.MouseClick();
        return true;
    }

    // Opens the stored page whose link leads to the local server's "/web", and follows it.
    bool FollowLinkOut(CViewFrame<CResultArchiveView>& f, CannedHttpServer& server) {
        // The route is set before the page is written, so the stored link is the running server's
        // URL.
        server.Route("/web", HtmlPage("<p>on the web</p>"));
        WritePage(server.Url("/web"));
        Attach(f);
        // This holds only if the click was let through as a navigation and the view's location
        // became the server's address.
        return OpenMarked(f) && ClickElement(f, "out") &&
               WaitFor([&] { return f.view->GetLocationUrl().ToUtf8() == server.Url("/web"); });
    }

    mqtest::TempDir temp;
    std::string archive;
    std::string outside;
    std::string run;
    CResultArchivePreviewVariants store;
    CRecordingHost host;
    int marked = 0;
    // Both stay -1 until a marking pass has reported.
    int lastChanged = -1;
    int lastKeywords = -1;
};

}  // namespace

// Opens the stored page and checks the framed cell, the replaced paragraph and the keyword
// wrapping, then adds a keyword whose match spans several elements.
TEST_F(ArchiveViewTest, MarksChangedElementsAndKeywords) {
    CViewFrame<CResultArchiveView> f;
    ASSERT_TRUE(f.created);
    Attach(f);
    ASSERT_TRUE(OpenMarked(f));
    EXPECT_EQ(lastChanged, 2) << "the cell and the paragraph; the missing element is skipped";
    EXPECT_EQ(lastKeywords, 4) << "two occurrences, searched twice";

    // The cell keeps its content and is framed in the new-changes colour.
    EXPECT_EQ(Eval(*f.view,
                   "(function(s){return [s.borderStyle,s.borderColor,s.borderWidth,s.backgroundColor].join('|');})"
                   "(document.querySelector('td[mql=\"4\"]').style)"),
              "dotted|rgb(207, 207, 207)|1px|rgb(17, 34, 51)");
    // The new markup for 4 says "new cell", yet the text stays "cell": a changed td is framed,
    // while the changed p below is swapped out.
    EXPECT_EQ(Eval(*f.view, "document.querySelector('td[mql=\"4\"]').textContent"), "cell");
    // The paragraph is replaced by the stored markup.
    EXPECT_EQ(Eval(*f.view, "document.getElementById('newp').textContent"), "new para");
    // indexOf gives -1 once no text of the old paragraph is left anywhere in the body.
    EXPECT_EQ(Eval(*f.view, "String(document.body.textContent.indexOf('old para'))"), "-1");
    // "Foo" and "foo" are one lower-case keyword: each occurrence wrapped twice.
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('font').length)"), "4");
    // Each keyword wraps every occurrence once, so the inner fonts hold the two matches in their
    // own case.
    EXPECT_EQ(Eval(*f.view, "Array.from(document.querySelectorAll('font font')).map(e=>e.textContent).join('|')"),
              "Foo|fOO");
    // This is the 0x0000FFFF colour from FillStore.
    EXPECT_EQ(Eval(*f.view, "document.querySelector('font').getAttribute('style')"), "background-color:#ffff00");
    // Wrapping adds tags only, so the div's text reads exactly as stored.
    EXPECT_EQ(Eval(*f.view, "document.querySelector('div[mql=\"12\"]').textContent"), "Foo is here, and fOO there");

    // One more keyword over three elements' text: each piece wrapped, the text as it was; none
    // in the script.
    const int before = marked;
    // Matched without regard to case against "barBaz", which lies in pieces "ba", "rB" inside b,
    // and "az". The colour 0x0000FF00 becomes #00ff00.
    f.view->HighlightKeyword(CString(u"BarBAZ"), true, 0x0000FF00);
    ASSERT_TRUE(WaitFor([&] { return marked > before; }));
    // One hit: the "barbaz" inside the script is not counted.
    EXPECT_EQ(lastKeywords, 1);
    EXPECT_EQ(Eval(*f.view, "Array.from(document.querySelectorAll('#split font')).map(e=>e.textContent).join('|')"),
              "ba|rB|az");
    EXPECT_EQ(Eval(*f.view, "document.querySelector('#split b font').getAttribute('style')"),
              "background-color:#00ff00");
    // rfind(..., 0) == 0 is a starts-with test; the script's source also appears in textContent,
    // so only the start is compared.
    EXPECT_EQ(Eval(*f.view, "document.getElementById('split').textContent")->rfind("one barBaz two", 0), 0u);

    // Shown, the address box holds the web address the snapshot was taken from, and the stored
    // file is untouched.
    EXPECT_EQ(host.addresses.back(), "http://example.com/prices");
    // The changes are applied in the view only; the file on disk still holds the old paragraph.
    EXPECT_NE(mqtest::ReadText(run + "/page.html").find("old para"), std::string::npos);
    Screenshot("archive_view_marked");
}

TEST_F(ArchiveViewTest, HighlightOffUnwrapsAndDamagedChangesLeaveElementsAlone) {
    CResultArchivePreviewVariants plain;
    FillStore(plain, false);
    // Assignment swaps in a store whose result has highlighting off.
    store = plain;
    // A truncated changes file cannot be parsed, so no element is changed and lastChanged is 0.
    mqtest::WriteText(run + "/page.ql_changes", "<Changes><File filename=\"page.html\"><NewHtmls><Item");
    CViewFrame<CResultArchiveView> f;
    Attach(f);
    ASSERT_TRUE(OpenMarked(f));
    EXPECT_EQ(lastChanged, 0);
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('mql_text, font').length)"), "0")
        << "the element around the keyword lost its tags";
    // The second, equal keyword finds the text one level up and unwraps that element too.
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('div').length)"), "0");
    // Unwrapping drops the tags but keeps the text.
    EXPECT_NE(Eval(*f.view, "document.body.textContent")->find("Foo is here, and fOO there"), std::string::npos);
    EXPECT_EQ(Eval(*f.view, "String(document.getElementById('newp'))"), "null");
    // An unread changes file leaves no frame: the style attribute is empty.
    EXPECT_EQ(Eval(*f.view, "document.querySelector('td[mql=\"4\"]').getAttribute('style')"), "");
}

// The page carries an inline script, an error handler, an iframe, a meta refresh and a body
// onload, and the server logs any request they would make.
TEST_F(ArchiveViewTest, HostilePageRunsNothingRequestsNothingAndIsStillMarked) {
    CannedHttpServer server;
    server.Route("/frame", HtmlPage("<p>frame</p>"));
    server.Route("/refresh", HtmlPage("<p>refreshed</p>"));
    // Even the image gets a route, so a fetch of it would show up in Requests.
    server.Route("/img.png", HttpResponse("404 Not Found", "", ""));
    WritePage(mq::archive::FileUrlFromPath(outside + "/secret.html"),
              "<script>document.title='script ran';</script>"
              "<img src='x' onerror=\"document.title='handler ran'\">"
              "<iframe src='" +
                  server.Url("/frame") +
                  "'></iframe><meta http-equiv='refresh' content='0;url=" + server.Url("/refresh") + "'>",
              " onload=\"document.title='onload ran'\"");
    CViewFrame<CResultArchiveView> f;
    Attach(f);
    ASSERT_TRUE(OpenMarked(f));
    // Gives any delayed refresh, frame load or handler 1.5 seconds to happen.
    Pump(1500);
    // The title stays "stored" only if none of the three title-setting scripts ran.
    EXPECT_EQ(Eval(*f.view, "document.title"), "stored");
    // The streamed message is only evaluated on failure, so front() is read only when a request
    // exists.
    EXPECT_TRUE(server.Requests().empty()) << server.Requests().front();
    EXPECT_EQ(f.view->GetLocationUrl().ToUtf8(), PageUrl()) << "the meta refresh was refused";
    // The blocked content does not keep the changes from being marked.
    EXPECT_EQ(lastChanged, 2);

    // The user's click on a link to a file outside the archive is refused too.
    const int pages = host.progressRemoved;
    // Finished loads are counted first; an unchanged count afterwards means no navigation even
    // started.
    ASSERT_TRUE(ClickElement(f, "out"));
    Pump(1000);
    EXPECT_EQ(f.view->GetLocationUrl().ToUtf8(), PageUrl());
    EXPECT_EQ(host.progressRemoved, pages);
}

// Follows the page's link to the web and back, and checks the host's templates and that the stored
// page is marked once again.
TEST_F(ArchiveViewTest, LinkOutShowsTheAddressAndBackMarksAgain) {
    CannedHttpServer server;
    CViewFrame<CResultArchiveView> f;
    ASSERT_TRUE(FollowLinkOut(f, server));
    ASSERT_TRUE(WaitFor([&] { return !host.templates.empty(); }));
    // After leaving the archive, the host is last asked for template 462, with the web address in
    // record slot 5.
    EXPECT_EQ(host.templates.back(), 462);
    EXPECT_EQ(host.lastUrl, server.Url("/web"));
    EXPECT_EQ(host.addresses.back(), server.Url("/web"));
    // Field 0, which holds the name in the pane test's record, is empty for a page that is not a
    // result.
    EXPECT_TRUE(f.view->GetInfoRecord()[0].IsEmpty());

    const int before = marked;
    f.view->OnBack();
    // Checked with no wait, so OnBack switches the template before the stored page has loaded
    // again.
    EXPECT_EQ(host.templates.back(), 459);
    ASSERT_TRUE(WaitFor([&] { return marked > before; })) << "the stored page is marked again";
    // Four fonts, as on the first opening; marking on top of the earlier marks would give eight.
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('font').length)"), "4") << "marked once, not twice";
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('td[style]').length)"), "1");
}

TEST_F(ArchiveViewTest, StoreReadAnewDropsTheResult) {
    CannedHttpServer server;
    CViewFrame<CResultArchiveView> f;
    ASSERT_TRUE(FollowLinkOut(f, server));

    // The web page reloaded, then the archive read into a new store and assigned (Refresh): the
    // old reference means nothing.
    int completed = host.progressRemoved;
    f.view->OnRefresh();
    // Two completions are awaited: the one Refresh reports itself and the reloaded web page.
    ASSERT_TRUE(WaitFor([&] { return host.progressRemoved > completed + 1; }));  // Refresh's own, then the page
    CResultArchivePreviewVariants fresh;
    // The store now holds what the empty fresh store holds, so the view's old reference finds
    // nothing.
    store = fresh;
    completed = host.progressRemoved;
    f.view->OnBack();
    ASSERT_TRUE(
        WaitFor([&] { return host.progressRemoved > completed && f.view->GetLocationUrl().ToUtf8() == PageUrl(); }));
    Pump(500);
    EXPECT_FALSE(f.view->HasResult());
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('font, td[style]').length)"), "0");

    // Stale key: the result is not taken at all.
    CArchiveResultKey stale{fresh.GetGeneration() + 1000, 0};
    // The page still opens (true); only the result is left out.
    EXPECT_TRUE(f.view->OpenResult(CString::FromUtf8(run + "/page.html"), stale));
    EXPECT_FALSE(f.view->HasResult());
    // An empty path is refused outright.
    EXPECT_FALSE(f.view->OpenResult(CString(), Key()));
}

TEST_F(ArchiveViewTest, OnlyTheResultsOwnFileIsMarked) {
    // The copy has the same content as page.html, but the key's result points at page.html.
    mqtest::WriteText(run + "/page.original.html", mqtest::ReadText(run + "/page.html"));
    CViewFrame<CResultArchiveView> f;
    Attach(f);
    const int completed = host.progressRemoved;
    f.view->OpenResult(CString::FromUtf8(run + "/page.original.html"), Key());
    // No marking will finish here, so the end of loading is detected through the host's progress
    // count instead.
    ASSERT_TRUE(WaitFor([&] { return host.progressRemoved > completed; }));
    Pump(300);
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(Eval(*f.view, "String(document.querySelectorAll('font').length)"), "0");

    // A file outside the archive is not even loaded.
    f.view->OpenResult(CString::FromUtf8(outside + "/secret.html"), Key());
    Pump(1000);
    // The test expects the outside file's text not to be on the page.
    EXPECT_EQ(Eval(*f.view, "document.body.textContent.indexOf('outside') >= 0 ? 'shown' : 'not shown'"), "not shown");
}

namespace {

// Puts an information pane alone in a 300x240 frame. The constructor pumps events so the pane is
// laid out before use; the destructor pumps again so the frame is gone before the next test.
class CInfoFrame {
public:
    CInfoFrame() {
        PrepareWebKitForXvfb();
        frame = new wxFrame(nullptr, wxID_ANY, "info", wxPoint(0, 0), wxSize(300, 240));
        pane = new CResultArchiveIfoPanel;
        created = pane->CreateWithIcon(CString(u"Information"), frame, wxSize(300, 240), true, 479, -1);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(pane, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        Pump(50);
    }
    ~CInfoFrame() {
        frame->Destroy();
        Pump(20);
    }
    // The page's text once template `id` is in with its values put in.
    std::optional<std::string> Shown(int id) {
        // Waits until the pane is at this template's address, loaded, and has no span whose id
        // starts with "%" left, then collapses whitespace. After a timeout it returns the last
        // value read, which may be nullopt or null.
        const std::string url = "qlres://app/23/" + std::to_string(id);
        std::optional<std::string> text;
        WaitFor([&] {
            text = Eval(*pane->GetHtmlCtrl(),
                        "location.href === '" + url +
                            "' && document.readyState === 'complete' && !document.querySelector('span[id^=\"%\"]')"
                            " ? document.body.innerText.replace(/\\s+/g, ' ').trim() : null");
            return text && !text->empty();
        });
        return text;
    }

    wxFrame* frame = nullptr;
    CResultArchiveIfoPanel* pane = nullptr;
    bool created = false;
};

}  // namespace

TEST(ArchiveInfoPane, ShowsTemplatesWithValuesAsText) {
    CInfoFrame f;
    ASSERT_TRUE(f.created);
    ASSERT_NE(f.pane->GetHtmlCtrl(), nullptr);
    // Eight fields in slot order: slot 5 is the address and the last two are the run times shown
    // by 461.
    CArchiveInfoRecord record{CString(u"Prices"),
                              CString(u"/a/page.html"),
                              CString(u"03/07/2010 09:05:03"),
                              CString(u"{ID}"),
                              CString(u"<b>x</b> & more"),
                              CString(u"http://e.example/"),
                              CString(u"last"),
                              CString(u"next")};
    f.pane->ShowInfoTemplate(458, &record);
    // Template 458 shows neither the address nor the run times.
    EXPECT_EQ(f.Shown(458),
              "Name: Prices Filename: /a/page.html Created: 03/07/2010 09:05:03 Id: {ID} <b>x</b> & more");
    // The description's <b> adds no b element; the count is the template's own.
    EXPECT_EQ(Eval(*f.pane->GetHtmlCtrl(), "String(document.querySelectorAll('b').length)"), "4")
        << "the description's markup is text";
    Screenshot("archive_info_result");

    f.pane->ShowInfoTemplate(461, &record);
    EXPECT_EQ(f.Shown(461),
              "Name: Prices Filename: /a/page.html Created: 03/07/2010 09:05:03 Last run: last "
              "Next run: next Id: {ID} <b>x</b> & more");

    // With no record, template 461 gives way to 459.
    f.pane->ShowInfoTemplate(461, nullptr);
    EXPECT_EQ(f.Shown(459), "No information");

    CArchiveInfoRecord noAddress;
    // An empty record still fills the template, with an empty address.
    f.pane->ShowInfoTemplate(462, &noAddress);
    EXPECT_EQ(f.Shown(462), "Url:");
}
