// The built-in browser view against a stand-in main window and the real web-browsing plug-in:
// what reaches the address box, the history, the status bar and the progress indicator, and
// what the pointer does over a page.
#include "Bars.h"
#include "DHTMLView.h"
#include "TervaneApp.h"
#include "WebBrowserView.h"
#include "WebTestKit.h"

#include <gtest/gtest.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <nlohmann/json.hpp>

using namespace mq::test;
using namespace mq::ui;

namespace {

// The page the view opens after OnInitialUpdate. SetUp waits for it to complete, and the first
// test checks that the view reports it as its location without recording it anywhere.
const std::string kNoInformation = "qlres://app/23/459";

// The main window as the browser view sees it, with a real address box.
class CFakeFrame : public IWebBrowserFrame {
public:
    // The toolbar and combo are real controls parented to the test frame, so item counts, the
    // typed value and keyboard focus can be checked against an actual window.
    explicit CFakeFrame(wxWindow* toolbarParent) {
        toolbar = new wxToolBar(toolbarParent, wxID_ANY);
        combo = new CMFCToolBarComboBoxButtonEx(toolbar, 32862, -1, CMFCToolBarComboBoxButtonEx::CBS_DROPDOWN, 300);
        toolbar->AddControl(combo);
        toolbar->Realize();
    }

    // Messages are kept in order, so a test can check the latest one; leaving a link is expected
    // to push an empty string.
    void SetStatusBarMessage(const CString& text) override { status.push_back(text.ToUtf8()); }
    void ShowRibbonProgress(bool show) override { progress.push_back(show); }
    // Only index 1 yields the box, and only while hasCombo is set; clearing hasCombo makes the
    // view see a main window without an address box.
    CMFCToolBarComboBoxButtonEx* GetAddressCombo(int viewIndex) override {
        return viewIndex == 1 && hasCombo ? combo : nullptr;
    }
    // An empty URL is pushed when no values come, so infoUrls stays index-aligned with templates.
    void ShowInfoTemplate(int templateId, const CInfoValues* values) override {
        templates.push_back(templateId);
        infoUrls.push_back(values ? (*values)[INFO_URL].ToUtf8() : "");
    }
    // A null plugin here makes the view run without the web-browsing plug-in.
    CTervaneApp* GetWebBrowserPlugin() override { return plugin; }
    void BuildHistoryMenu() override { ++historyMenus; }
    bool IsFrameActive() override { return true; }

    wxToolBar* toolbar = nullptr;
    CMFCToolBarComboBoxButtonEx* combo = nullptr;
    bool hasCombo = true;
    CTervaneApp* plugin = nullptr;
    std::vector<std::string> status;
    std::vector<bool> progress;
    std::vector<int> templates;
    std::vector<std::string> infoUrls;
    // Counts BuildHistoryMenu calls, one per completed visit in the tests below.
    int historyMenus = 0;
};

// A browser view that also records completions, for the test to wait on.
class CTestBrowserView : public CWebBrowserView {
public:
    std::vector<std::string> completed;

protected:
    // The base handler runs first, so once a URL shows up in completed, the box, history and
    // template updates for that page have already happened, and the tests can wait on this list
    // alone.
    void OnPageCompleted(const CString& url) override {
        CWebBrowserView::OnPageCompleted(url);
        completed.push_back(url.ToUtf8());
    }
};

class WebBrowserViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any web view is created in this test.
        PrepareWebKitForXvfb();
        // Away from the corner where the other window tests open theirs.
        frame = new wxFrame(nullptr, wxID_ANY, "browser", wxPoint(760, 360), wxSize(500, 600));
        // The toolbar is parented to the test frame so it can share the frame's sizer with the
        // view.
        fake = std::make_unique<CFakeFrame>(frame);
        fake->plugin = &tervane;
        view = new CTestBrowserView;
        ASSERT_TRUE(view->Create(frame));
        // Set before OnInitialUpdate so that the start page is already reported to the fake.
        view->SetFrame(fake.get());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(fake->toolbar, 0, wxEXPAND);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        frame->Raise();
        // Loading starts only after the frame is shown and laid out.
        view->OnInitialUpdate();
        // Every test begins with the start page completed, so the counters afterwards reflect only
        // what the test itself does.
        ASSERT_TRUE(WaitFor([&] { return Contains(view->completed, kNoInformation); }));
    }
    void TearDown() override {
        // wxWidgets destroys top-level windows lazily; pumping lets the deletion finish before the
        // next test opens its own frame.
        frame->Destroy();
        Pump(50);
    }

    // Real page loads can be slow under a virtual display, hence the 60-second limit.
    bool WaitCompleted(const std::string& url) {
        return WaitFor([&] { return Contains(view->completed, url); }, 60000);
    }
    // Moves the pointer onto the middle of the page element `id`.
    bool MoveOnto(const std::string& id) { return MovePointerOnto(*view, frame, id); }

    CannedHttpServer server;
    // Declared before fake, so it is destroyed after it, and fake->plugin never outlives it.
    CTervaneApp tervane;
    wxFrame* frame = nullptr;
    std::unique_ptr<CFakeFrame> fake;
    CTestBrowserView* view = nullptr;
};

}  // namespace

TEST_F(WebBrowserViewTest, StartPageReachesNeitherTheBoxNorTheHistory) {
    EXPECT_EQ(view->GetLocationUrl().ToUtf8(), kNoInformation);
    EXPECT_EQ(fake->combo->GetCount(), 0u);
    EXPECT_EQ(fake->combo->GetValue(), "");
    EXPECT_EQ(tervane.GetCount(), 0);
    EXPECT_EQ(fake->historyMenus, 0);
    EXPECT_TRUE(fake->templates.empty());
}

TEST_F(WebBrowserViewTest, AVisitedAddressReachesTheBoxOnceAndTheHistory) {
    server.Route("/a", HtmlPage("<p>a</p>"));
    server.Route("/b", HtmlPage("<p>b</p>"));
    const std::string a = server.Url("/a");
    // The same address is visited twice. Clearing completed each time makes front() the first
    // completion of that visit, which must be the loading page.
    for (int visit = 0; visit < 2; ++visit) {
        view->completed.clear();
        view->Navigate(CString::FromUtf8(a));
        ASSERT_TRUE(WaitCompleted(a));
        EXPECT_EQ(view->completed.front(), "qlres://app/23/584") << "the loading page comes first";
    }
    // Two visits leave one entry in the box: a repeated address is not added again.
    EXPECT_EQ(fake->combo->GetCount(), 1u);
    EXPECT_EQ(fake->combo->GetString(0), a);
    EXPECT_EQ(fake->combo->GetValue(), a);
    EXPECT_EQ(tervane.GetCount(), 1) << "the history holds the address once";
    // One rebuild per visit, even when the history did not grow.
    EXPECT_EQ(fake->historyMenus, 2) << "the drop-down is rebuilt after each visit";
    EXPECT_EQ(fake->templates, (std::vector<int>{462, 462}));
    EXPECT_EQ(fake->infoUrls.back(), a);
    EXPECT_EQ(view->GetInfoValues()[INFO_URL].ToUtf8(), a);
    EXPECT_FALSE(fake->progress.empty());
    EXPECT_FALSE(fake->progress.back()) << "the progress indicator goes off when a page completes";
    // The plug-in asked the box to take the focus: the page does not take it back.
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == fake->combo; }, 30000));

    // Back and Forward follow the history and switch the progress indicator off first.
    view->Navigate(CString::FromUtf8(server.Url("/b")));
    ASSERT_TRUE(WaitCompleted(server.Url("/b")));
    // After visiting a then b, only Back is possible.
    EXPECT_TRUE(view->m_bBackAvailable);
    EXPECT_FALSE(view->m_bForwardAvailable);
    fake->progress.clear();
    view->completed.clear();
    // Back goes through the event handler, so the menu-ID binding is exercised; Forward below is
    // called directly.
    wxCommandEvent back(wxEVT_MENU, ID_WEB_BACK);
    view->GetEventHandler()->ProcessEvent(back);
    // The progress indicator is switched off synchronously, before the back navigation completes.
    ASSERT_FALSE(fake->progress.empty());
    EXPECT_FALSE(fake->progress.front());
    ASSERT_TRUE(WaitCompleted(a));
    EXPECT_TRUE(view->m_bForwardAvailable);
    view->OnGoForward();
    ASSERT_TRUE(WaitCompleted(server.Url("/b")));
    EXPECT_FALSE(view->m_bForwardAvailable);
}

TEST_F(WebBrowserViewTest, WithoutThePluginOrTheBoxNoHistoryIsRecorded) {
    server.Route("/a", HtmlPage("<p>a</p>"));
    // Without the plug-in, the address still reaches the box but not the history.
    fake->plugin = nullptr;
    view->Navigate(CString::FromUtf8(server.Url("/a")));
    ASSERT_TRUE(WaitCompleted(server.Url("/a")));
    EXPECT_EQ(fake->combo->GetCount(), 1u);
    fake->plugin = &tervane;
    fake->hasCombo = false;
    // The query string gives a new URL, so WaitCompleted cannot be satisfied by an earlier
    // completion.
    view->NavigateDirect(CString::FromUtf8(server.Url("/a?x=1")));
    ASSERT_TRUE(WaitCompleted(server.Url("/a?x=1")));
    EXPECT_EQ(tervane.GetCount(), 0);
    // Both visits rebuilt the history menu, though neither recorded an entry.
    EXPECT_EQ(fake->historyMenus, 2);
    // And without a main window nothing outside the view changes.
    view->SetFrame(nullptr);
    view->NavigateDirect(CString::FromUtf8(server.Url("/a?x=2")));
    ASSERT_TRUE(WaitCompleted(server.Url("/a?x=2")));
    // Still 2: with no frame set, the view does not call the fake at all.
    EXPECT_EQ(fake->historyMenus, 2);
}

TEST_F(WebBrowserViewTest, HoveringALinkShowsItsAddressAndNewWindowLinksOpenHere) {
    const std::string target = server.Url("/target");
    server.Route("/links",
                 HtmlPage("<p style='margin:40px'><a id='l' href='/target' target='_blank' "
                          "style='font-size:40px'>new window</a></p><p id='off' style='margin:40px'>text</p>"));
    server.Route("/target", HtmlPage("<p>target</p>"));
    view->NavigateDirect(CString::FromUtf8(server.Url("/links")));
    ASSERT_TRUE(WaitCompleted(server.Url("/links")));
    ASSERT_TRUE(MoveOnto("l"));
    // The status shows the absolute address even though the href is relative.
    ASSERT_TRUE(WaitFor([&] { return Contains(fake->status, target); }));
    ASSERT_TRUE(MoveOnto("off"));
    ASSERT_TRUE(WaitFor([&] { return !fake->status.empty() && fake->status.back().empty(); })) << "empty off a link";

    ASSERT_TRUE(MoveOnto("l"));
    wxUIActionSimulator sim;
    sim.MouseClick();
    ASSERT_TRUE(WaitCompleted(target)) << "a new-window link opens in the same view";
    EXPECT_EQ(view->GetLocationUrl().ToUtf8(), target);
    // The target=_blank link opened no extra top-level window.
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u) << "no window of its own";
}

TEST_F(WebBrowserViewTest, StopSwitchesTheProgressOffAndLoadsNothing) {
    server.Route("/a", HtmlPage("<p>a</p>"));
    // Stop is sent before the event loop runs, while the navigation is still pending.
    view->Navigate(CString::FromUtf8(server.Url("/a")));
    fake->progress.clear();
    wxCommandEvent stop(wxEVT_MENU, ID_WEB_STOP);
    view->GetEventHandler()->ProcessEvent(stop);
    // Exactly one call, switching the indicator off; the pending navigation never switched it on.
    EXPECT_EQ(fake->progress, std::vector<bool>{false});
    Pump(1000);
    // A full second of pumping gives a late request the chance to arrive.
    EXPECT_FALSE(server.WasRequested("/a"));
    EXPECT_FALSE(view->IsBusyCursorShown());
}

namespace {

// A DHTML view that returns a fixed set of download flags and records the URL of each completed
// document.
class CSystemPageView : public CDHTMLView {
public:
    std::vector<std::string> documents;

protected:
    uint32_t GetDownloadFlags() const override { return 0x40010; }
    void OnDocumentComplete(const CString& url) override { documents.push_back(url.ToUtf8()); }
};

}  // namespace

// The site link of a program page (target _blank) opens in the desktop's browser, and the view
// stays on its page.
TEST(ProgramPageLinks, OpenOutside) {
    std::vector<std::string> opened;
    // Replaces the desktop-browser opener so clicks are recorded instead of launched; returning
    // true reports success.
    SetExternalOpener([&](const CString& url) {
        opened.push_back(url.ToUtf8());
        return true;
    });
    CViewFrame<CSystemPageView> f;
    f.view->OnInitialUpdate();
    const CString href(u"href");
    // The elements are filled before navigation, so the page is loaded with the site name and
    // address already in place.
    f.view->SetElementAttribute(CString(u"appsitename"), CString(u"Maker's site"), 1);
    f.view->SetElementAttribute(CString(u"appsiteurl"), CString(u"https://maker.example/"), 0, &href);
    f.view->Navigate(CDHTMLView::MakeResUrl(460, 23));
    ASSERT_TRUE(WaitFor([&] { return Contains(f.view->documents, "qlres://app/23/460"); }));
    // Gives the loaded page a short moment before the pointer moves onto it.
    Pump(100);
    ASSERT_TRUE(MovePointerOnto(*f.view, f.frame, "appsiteurl"));
    wxUIActionSimulator sim;
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example/"});
    Pump(300);
    // The click opened the link outside; the view is still on the resource page.
    EXPECT_EQ(f.view->GetCurrentUrl().ToUtf8(), "qlres://app/23/460");
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);
    // Restores the default opener for later tests.
    SetExternalOpener(nullptr);
}
