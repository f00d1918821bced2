// The HTML views on a real engine under Xvfb: the program's pages, the loading page, the
// filter, the flags, element changes, and the ways a view goes away mid-load.
#include "DHTMLView.h"
#include "PageScript.h"
#include "ProgramResources.h"
#include "WebTestKit.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/webview.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include <unistd.h>

using namespace mq::test;
using namespace mq::ui;

namespace {

const std::string kNoInformation = "qlres://app/23/459";
const std::string kLoadingPage = "qlres://app/23/584";

class HtmlViewTest : public ::testing::Test {
protected:
    CannedHttpServer server;
};

// A frame, not yet shown, holding a book whose first page is empty: a view added as a later page
// is off screen until its page is selected. The caller shows the frame and destroys it.
wxSimplebook* NewBookFrame(wxFrame*& frame) {
    PrepareWebKitForXvfb();
    frame = new wxFrame(nullptr, wxID_ANY, "book", wxPoint(0, 0), wxSize(700, 500));
    auto* book = new wxSimplebook(frame);
    book->AddPage(new wxPanel(book), wxString());
    return book;
}

// A new page of `book`: a view whose engine view waits until it is shown; null when not made.
CRecordingView* AddWaitingView(wxSimplebook* book) {
    auto* view = new CRecordingView;
    view->MakeEngineWhenShown();
    if (!view->Create(book)) {
        view->Destroy();
        return nullptr;
    }
    book->AddPage(view, wxString());
    return view;
}

// The engine's page processes that this test program started (the sandbox's, too).
std::vector<pid_t> PageProcesses() {
    const auto parentOf = [](pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0) return static_cast<pid_t>(std::stoi(line.substr(5)));
        return pid_t(0);
    };
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command;
        std::getline(std::ifstream(entry.path() / "comm"), command);
        if (command.rfind("WebKitWebProces", 0) != 0) continue;
        const pid_t pid = std::stoi(name);
        for (pid_t at = parentOf(pid); at > 1; at = parentOf(at)) {
            if (at != getpid()) continue;
            found.push_back(pid);
            break;
        }
    }
    return found;
}

}  // namespace

TEST_F(HtmlViewTest, ProgramPagesAreServedAndUnknownOnesRefused) {
    CViewFrame<CRecordingView> f;
    ASSERT_TRUE(f.created);
    f.view->NavigateToResource(459);
    ASSERT_TRUE(WaitCompleted(*f.view, kNoInformation));
    EXPECT_EQ(Eval(*f.view, "document.body.innerText.trim()"), "No information");
    EXPECT_TRUE(f.view->navigated.empty()) << "the program's pages are not reported as navigated";

    // Unknown ids and addresses that try to name a path: nothing is served.
    for (const std::string url :
         {"qlres://app/23/9999", "qlres://app/23/..%2f..%2fetc%2fpasswd", "qlres://app/10/459"}) {
        f.view->ShowBlankPage();
        ASSERT_TRUE(WaitFor([&] { return f.view->completed.back() == "about:blank"; }));
        f.view->NavigateDirect(CString::FromUtf8(url));
        ASSERT_TRUE(WaitCompleted(*f.view, url)) << url;
        const auto text = Eval(*f.view, "document.body ? document.body.innerText : ''");
        EXPECT_EQ(text->find("No information"), std::string::npos) << url;
    }
}

TEST_F(HtmlViewTest, LoadingPageShowsFirstAndLeavesNoHistoryEntry) {
    server.Route("/a", HtmlPage("<p id='t'>page a</p>"));
    CViewFrame<CRecordingView> f;
    f.view->SetLoadingPage(584, 583);
    f.view->NavigateToResource(459);
    ASSERT_TRUE(WaitCompleted(*f.view, kNoInformation));

    f.view->Navigate(CString::FromUtf8(server.Url("/a")));
    ASSERT_TRUE(WaitCompleted(*f.view, server.Url("/a")));
    ASSERT_GE(f.view->completed.size(), 3u);
    EXPECT_EQ(f.view->completed[1], kLoadingPage) << "the loading page completes before the page";
    EXPECT_EQ(f.view->navigated, std::vector<std::string>{server.Url("/a")});
    EXPECT_EQ(f.view->navigatedFromProgram, std::vector<bool>{true});
    EXPECT_FALSE(f.view->IsBusyCursorShown());
    // Back leads to the page before, not to the loading page.
    ASSERT_TRUE(f.view->m_bBackAvailable);
    f.view->GoBack();
    ASSERT_TRUE(WaitFor([&] { return f.view->completed.back() == kNoInformation; }));
    EXPECT_TRUE(f.view->m_bForwardAvailable);
}

TEST_F(HtmlViewTest, NavigateWhileThePageBeforeStillLoadsOpensTheAddress) {
    // The page before may commit after the loading page was asked for: its commit must not pass
    // for the loading page's, which would hand the address over too early and lose it. The
    // request comes at each step of the page before's load in turn.
    server.Route("/a", HtmlPage("<p>page a</p>"));
    CViewFrame<CRecordingView> f;
    f.view->SetLoadingPage(584, 583);
    for (int steps = 0; steps < 24; ++steps) {
        f.view->NavigateToResource(459);
        for (int k = 0; k < steps; ++k) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::string url = server.Url("/a?" + std::to_string(steps));
        f.view->Navigate(CString::FromUtf8(url));
        ASSERT_TRUE(WaitCompleted(*f.view, url)) << steps;
        EXPECT_EQ(f.view->GetLocationUrl().ToUtf8(), url) << steps;
        EXPECT_FALSE(f.view->IsBusyCursorShown()) << steps;
    }
}

TEST_F(HtmlViewTest, LoadingPageShowsItsPicture) {
    CViewFrame<CRecordingView> f;
    f.view->SetLoadingPage(584, 583);
    // No answer at all: a page that has begun to arrive would take the loading page's place.
    server.Stall("/slow", "");
    f.view->Navigate(CString::FromUtf8(server.Url("/slow")));
    ASSERT_TRUE(WaitCompleted(*f.view, kLoadingPage));
    ASSERT_TRUE(WaitFor([&] {
        return Eval(*f.view, "document.getElementById('info_loading_img').naturalWidth > 0 ? 'y' : 'n'") == "y";
    }));
    EXPECT_EQ(Eval(*f.view, "document.getElementById('info_loading_img').getAttribute('src')"), "qlres://app/10/583");
    EXPECT_NE(Eval(*f.view, "document.body.innerText")->find("Loading page"), std::string::npos);
    f.view->Stop();
    EXPECT_FALSE(f.view->IsBusyCursorShown());
}

TEST_F(HtmlViewTest, SecondNavigateDuringTheLoadingPageLoadsOnlyTheSecond) {
    server.Route("/first", HtmlPage("first"));
    server.Route("/second", HtmlPage("second"));
    CViewFrame<CRecordingView> f;
    f.view->SetLoadingPage(584, 583);
    f.view->Navigate(CString::FromUtf8(server.Url("/first")));
    f.view->Navigate(CString::FromUtf8(server.Url("/second")));
    ASSERT_TRUE(WaitCompleted(*f.view, server.Url("/second")));
    Pump(300);
    EXPECT_FALSE(server.WasRequested("/first"));
    EXPECT_EQ(f.view->navigated, std::vector<std::string>{server.Url("/second")});
}

TEST_F(HtmlViewTest, StopAndDestroyDropTheDeferredNavigation) {
    server.Route("/page", HtmlPage("page"));
    {
        CViewFrame<CRecordingView> f;
        f.view->SetLoadingPage(584, 583);
        f.view->Navigate(CString::FromUtf8(server.Url("/page")));
        f.view->Stop();
        Pump(1500);
        EXPECT_FALSE(server.WasRequested("/page")) << "Stop loads nothing";
        EXPECT_TRUE(f.view->navigated.empty());
    }
    {
        CViewFrame<CRecordingView> f;
        f.view->SetLoadingPage(584, 583);
        f.view->Navigate(CString::FromUtf8(server.Url("/page")));
        f.DestroyView();
        Pump(1500);
        EXPECT_FALSE(server.WasRequested("/page"));
    }
    {
        // A page that never finishes, then the view goes.
        server.Stall("/never", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>start");
        CViewFrame<CRecordingView> f;
        f.view->NavigateDirect(CString::FromUtf8(server.Url("/never")));
        ASSERT_TRUE(WaitFor([&] { return server.WasRequested("/never"); }));
        EXPECT_TRUE(WaitFor([&] { return f.view->IsBusyCursorShown(); })) << "busy while the page loads";
        f.DestroyView();
        EXPECT_FALSE(wxIsBusy()) << "the view's busy cursor goes with it";
        Pump(300);
    }
}

TEST_F(HtmlViewTest, RefusedAddressesLoadNothing) {
    CViewFrame<CRecordingView> f;
    f.view->NavigateToResource(459);
    ASSERT_TRUE(WaitCompleted(*f.view, kNoInformation));
    for (const char* url : {"file:///etc/passwd", "data:text/html,<p>x</p>", "about:blank", "javascript:alert(1)",
                            "ftp://127.0.0.1/", "JavaScript:x", ""}) {
        f.view->NavigateDirect(CString::FromUtf8(url));
        Pump(300);
        EXPECT_EQ(f.view->GetLocationUrl().ToUtf8(), kNoInformation) << url;
    }
    EXPECT_EQ(f.view->completed.size(), 1u);
    // The view's own empty page is the one about:blank that loads.
    f.view->ShowBlankPage();
    ASSERT_TRUE(WaitCompleted(*f.view, "about:blank"));
    EXPECT_TRUE(f.view->navigated.empty());
}

TEST_F(HtmlViewTest, PagesCannotReachTheProgramsPagesOrLocalFiles) {
    server.Route("/links", HtmlPage("<a id='f' href='file:///etc/passwd'>f</a><a id='q' href='qlres://app/23/459'>q</a>"
                                    "<a id='j' href='javascript:void(document.title=\"ran\")'>j</a>"
                                    "<img id='i' src='qlres://app/10/583'>"));
    CViewFrame<CRecordingView> f(0x00041510u);
    f.view->NavigateDirect(CString::FromUtf8(server.Url("/links")));
    ASSERT_TRUE(WaitCompleted(*f.view, server.Url("/links")));
    Pump(300);
    EXPECT_EQ(Eval(*f.view, "document.getElementById('i').naturalWidth"), "0")
        << "a web page cannot load the program's pictures";
    for (const char* id : {"f", "q", "j"}) {
        Eval(*f.view, std::string("document.getElementById('") + id + "').click()");
        Pump(500);
        EXPECT_EQ(f.view->GetLocationUrl().ToUtf8(), server.Url("/links")) << id;
    }
    EXPECT_EQ(f.view->completed.size(), 1u);
}

TEST_F(HtmlViewTest, AWebPageGetsAnErrorForTheProgramsPagesWhileTheyStillLoad) {
    // A page of the built-in browser asks for one of the program's pages, as synchronous requests
    // could before.
    server.Route("/ask", HtmlPage("<p id='r'>not asked</p><script>var r;"
                                  "try { var x = new XMLHttpRequest(); x.open('GET', 'qlres://app/23/459', false);"
                                  "x.send(); r = x.status + ' ' + x.responseText.length; } catch (e) { r = 'error'; }"
                                  "document.getElementById('r').textContent = r;</script>"));
    CViewFrame<CRecordingView> f(0x00041510u);
    f.view->NavigateDirect(CString::FromUtf8(server.Url("/ask")));
    ASSERT_TRUE(WaitCompleted(*f.view, server.Url("/ask")));
    EXPECT_EQ(Eval(*f.view, "document.getElementById('r').textContent"), "error");

    // The program's own pages still load in the same view, their pictures with them.
    f.view->SetLoadingPage(584, 583);
    f.view->NavigateToResource(584);
    ASSERT_TRUE(WaitCompleted(*f.view, kLoadingPage));
    EXPECT_TRUE(WaitFor(
        [&] { return Eval(*f.view, "document.getElementById('info_loading_img').naturalWidth > 0") == "true"; }));
    f.view->NavigateToResource(459);
    ASSERT_TRUE(WaitCompleted(*f.view, kNoInformation));
    EXPECT_EQ(Eval(*f.view, "document.body.innerText.trim()"), "No information");
}

TEST_F(HtmlViewTest, FlagsDecideImagesFramesAndScripts) {
    struct Row {
        uint32_t flags;
        bool image;
        bool frame;
        bool script;
    } rows[] = {
        {0x00041510, true, false, true},  // the built-in browser
        {0x10, true, true, true},
        {0x80, false, true, false},
        {0x40001580, false, false, false},
    };
    for (const Row& row : rows) {
        CannedHttpServer own;
        own.Route("/p", HtmlPage("<img src='/img.svg'><iframe src='/frame'></iframe><p id='s'>static</p>"
                                 "<script>document.getElementById('s').textContent='script ran'</script>"));
        own.Route("/img.svg", mq::test::HttpResponse("200 OK", "Content-Type: image/svg+xml\r\n",
                                                     "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"));
        own.Route("/frame", HtmlPage("frame"));
        CViewFrame<CRecordingView> f(row.flags);
        f.view->NavigateDirect(CString::FromUtf8(own.Url("/p")));
        ASSERT_TRUE(WaitCompleted(*f.view, own.Url("/p"))) << std::hex << row.flags;
        // What loads is asked for by then; what is refused would have come with it.
        EXPECT_TRUE(WaitFor([&] {
            return (!row.image || own.WasRequested("/img.svg")) && (!row.frame || own.WasRequested("/frame"));
        })) << std::hex
            << row.flags;
        EXPECT_EQ(own.WasRequested("/img.svg"), row.image) << std::hex << row.flags;
        EXPECT_EQ(own.WasRequested("/frame"), row.frame) << std::hex << row.flags;
        EXPECT_EQ(Eval(*f.view, "document.getElementById('s').textContent"), row.script ? "script ran" : "static")
            << std::hex << row.flags;
    }
}

TEST_F(HtmlViewTest, ElementChangesApplyToProgramPagesOnly) {
    server.Route("/same-ids", HtmlPage("<span id='ver'>remote</span><img id='info_loading_img' src=''>"));
    // Page scripts off: the program's changes still apply.
    CViewFrame<CRecordingView> f(0x80u);
    const CString src(u"src");
    f.view->SetElementAttribute(CString(u"ver"), CString(u"\"</script><b>x"), 1);
    f.view->SetLoadingPage(584, 583);
    f.view->SetElementAttribute(CString(u"missing"), CString(u"x"), 1);
    f.view->NavigateToResource(584);
    ASSERT_TRUE(WaitCompleted(*f.view, kLoadingPage));
    EXPECT_EQ(Eval(*f.view, "document.getElementById('info_loading_img').getAttribute('src')"), "qlres://app/10/583");

    f.view->NavigateDirect(CString::FromUtf8(server.Url("/same-ids")));
    ASSERT_TRUE(WaitCompleted(*f.view, server.Url("/same-ids")));
    Pump(200);
    EXPECT_EQ(Eval(*f.view, "document.getElementById('ver').textContent"), "remote") << "web pages are left alone";
    EXPECT_EQ(Eval(*f.view, "document.getElementById('info_loading_img').getAttribute('src')"), "");
}

// A page many times larger than one read of the engine's arrives over the network in many parts
// and loads whole: its load is reported once, for its address, and the document holds every
// paragraph down to the last. A little over 1 MiB shows it; how the time grows with the size, up
// to the 20 MiB pages the web constructor takes, is measured in bench_html_views
// (BM_OpenLargePage).
TEST_F(HtmlViewTest, ALargePageLoads) {
    constexpr int kParagraphs = 14000;
    std::string body;
    body.reserve(kParagraphs * 80);
    for (int i = 0; i < kParagraphs; ++i)
        body += "<p>" + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz 0123456789 abcdefghijklmnopqrstuvwxyz</p>\n";
    ASSERT_GT(body.size(), 1u << 20);
    server.Route("/big", HtmlPage(body));
    CViewFrame<CRecordingView> f(0x00041510u);
    f.view->NavigateDirect(CString::FromUtf8(server.Url("/big")));
    ASSERT_TRUE(WaitCompleted(*f.view, server.Url("/big"), 120000));
    EXPECT_EQ(f.view->completed, std::vector<std::string>{server.Url("/big")});
    EXPECT_EQ(Eval(*f.view, "String(document.getElementsByTagName('p').length)"), std::to_string(kParagraphs));
    EXPECT_EQ(Eval(*f.view, "document.body.lastElementChild.textContent.split(' ')[0]"),
              std::to_string(kParagraphs - 1));
}

TEST_F(HtmlViewTest, EngineMadeWhenShownWaitsHiddenAndThenLoadsTheLastPageAskedFor) {
    server.Route("/a", HtmlPage("<p>a</p>"));
    server.Route("/b", HtmlPage("<p>b</p>"));
    wxFrame* frame = nullptr;
    wxSimplebook* book = NewBookFrame(frame);
    // Page 1 is shown later; page 2 is stopped before it is shown; page 3 is never shown and goes
    // with the frame while it still waits.
    std::vector<CRecordingView*> views;
    for (int k = 0; k < 3; ++k) {
        auto* view = new CRecordingView;
        view->MakeEngineWhenShown();
        ASSERT_TRUE(view->Create(book));
        book->AddPage(view, wxString());
        views.push_back(view);
    }
    frame->Show();
    for (CRecordingView* view : views) {
        view->Navigate(CString::FromUtf8(server.Url("/a")));
        view->NavigateDirect(CString::FromUtf8(server.Url("/b")));
    }
    views[1]->Stop();
    Pump(500);
    for (CRecordingView* view : views) EXPECT_EQ(view->GetWebView(), nullptr) << "no engine view while hidden";
    EXPECT_FALSE(server.WasRequested("/a"));
    EXPECT_FALSE(server.WasRequested("/b"));

    book->ChangeSelection(1);
    ASSERT_TRUE(WaitCompleted(*views[0], server.Url("/b")));
    EXPECT_EQ(views[0]->completed, std::vector<std::string>{server.Url("/b")});
    EXPECT_FALSE(server.WasRequested("/a")) << "only the last page asked for loads";
    EXPECT_TRUE(WaitFor([&] { return views[0]->GetWebView()->GetSize() == views[0]->GetClientSize(); }));
    EXPECT_EQ(views[2]->GetWebView(), nullptr);

    book->ChangeSelection(2);
    ASSERT_TRUE(WaitFor([&] { return views[1]->GetWebView() != nullptr; }));
    Pump(500);
    EXPECT_TRUE(views[1]->completed.empty()) << "Stop dropped the page that waited";
    frame->Destroy();
    Pump(50);
}

TEST_F(HtmlViewTest, AWaitingEngineViewMadeAtOnceLoadsItsPageBeforeItIsShown) {
    // As the main window's information pane starts: made while its window is not yet shown.
    server.Route("/a", HtmlPage("<p>a</p>"));
    wxFrame* frame = nullptr;
    wxSimplebook* book = NewBookFrame(frame);
    CRecordingView* view = AddWaitingView(book);
    ASSERT_NE(view, nullptr);
    view->NavigateDirect(CString::FromUtf8(server.Url("/a")));
    EXPECT_EQ(view->GetWebView(), nullptr);
    view->MakeEngineNow();
    wxWebView* made = view->GetWebView();
    ASSERT_NE(made, nullptr);
    view->MakeEngineNow();
    EXPECT_EQ(view->GetWebView(), made) << "made once";
    ASSERT_TRUE(WaitCompleted(*view, server.Url("/a"))) << "the page that waited loads, the view still hidden";
    EXPECT_FALSE(view->IsShownOnScreen());

    frame->Show();
    book->ChangeSelection(1);
    EXPECT_TRUE(WaitFor([&] { return made->GetSize() == view->GetClientSize(); }));
    EXPECT_EQ(view->GetWebView(), made);
    EXPECT_EQ(Eval(*view, "document.body.innerText.trim()"), "a");
    frame->Destroy();
    Pump(50);
}

TEST_F(HtmlViewTest, AnEngineViewIsDrawnOnlyOnceItsFirstLoadHasEnded) {
    // Drawn earlier, the view would make the window wait for a web process that has not painted.
    server.Stall("/never", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>start");
    server.Route("/a", HtmlPage("<p>a</p>"));
    wxFrame* frame = nullptr;
    wxSimplebook* book = NewBookFrame(frame);
    CRecordingView* view = AddWaitingView(book);
    ASSERT_NE(view, nullptr);
    frame->Show();
    view->NavigateDirect(CString::FromUtf8(server.Url("/never")));
    book->ChangeSelection(1);
    ASSERT_TRUE(WaitFor([&] { return server.WasRequested("/never"); }));
    auto* native = static_cast<GtkWidget*>(view->GetWebView()->GetNativeBackend());
    Pump(300);
    EXPECT_FALSE(gtk_widget_get_visible(native)) << "hidden while its first page loads";
    EXPECT_TRUE(view->GetWebView()->IsShown()) << "the window itself stays shown";

    view->Stop();
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_visible(native); })) << "drawn once that load ended";
    view->NavigateDirect(CString::FromUtf8(server.Url("/a")));
    EXPECT_TRUE(gtk_widget_get_visible(native)) << "later loads keep it drawn";
    ASSERT_TRUE(WaitCompleted(*view, server.Url("/a")));
    EXPECT_TRUE(gtk_widget_get_visible(native));
    EXPECT_EQ(view->GetWebView()->GetSize(), view->GetClientSize());
    frame->Destroy();
    Pump(50);
}

// The process that drew the page dies as in a crash: the view shows the same page again in a new
// one, a program page with the program's values in, a web page loaded anew; left blank, it stayed
// blank until the next load.
TEST_F(HtmlViewTest, APageWhoseProcessCrashedIsShownAgain) {
    server.Route("/a", HtmlPage("<p id='p'>a</p>"));
    CViewFrame<CRecordingView> f;
    ASSERT_TRUE(f.created);
    const auto crash = [] {
        const std::vector<pid_t> processes = PageProcesses();
        ASSERT_FALSE(processes.empty());
        for (pid_t pid : processes) kill(pid, SIGKILL);
    };
    const auto times = [&](const std::string& url) {
        return std::count(f.view->completed.begin(), f.view->completed.end(), url);
    };

    f.view->SetLoadingPage(584, 583);
    f.view->NavigateToResource(584);
    ASSERT_TRUE(WaitCompleted(*f.view, kLoadingPage));
    ASSERT_NO_FATAL_FAILURE(crash());
    ASSERT_TRUE(WaitFor([&] { return times(kLoadingPage) == 2; }, 60000));
    EXPECT_EQ(Eval(*f.view, "document.getElementById('info_loading_img').getAttribute('src')"), "qlres://app/10/583");

    const std::string page = server.Url("/a");
    f.view->NavigateDirect(CString::FromUtf8(page));
    ASSERT_TRUE(WaitCompleted(*f.view, page));
    const auto requests = [&] {
        const std::vector<std::string> targets = server.Targets();
        return std::count(targets.begin(), targets.end(), "/a");
    };
    const auto before = requests();
    ASSERT_NO_FATAL_FAILURE(crash());
    ASSERT_TRUE(WaitFor([&] { return times(page) == 2; }, 60000));
    EXPECT_EQ(Eval(*f.view, "document.getElementById('p').textContent"), "a");
    EXPECT_EQ(requests(), before + 1) << "loaded anew";
    EXPECT_EQ(f.view->GetLocationUrl().ToUtf8(), page);
}

namespace {

class CTestDhtmlView : public CDHTMLView {
public:
    std::vector<std::string> documents;

protected:
    void OnDocumentComplete(const CString& url) override { documents.push_back(url.ToUtf8()); }
};

}  // namespace

TEST_F(HtmlViewTest, DhtmlViewStartsBlankAndFillsTheSystemPage) {
    CViewFrame<CTestDhtmlView> f;
    ASSERT_TRUE(f.created);
    f.view->Navigate(CString(u"http://127.0.0.1/"));
    EXPECT_FALSE(f.view->HasBrowser()) << "no engine view before the initial update; Navigate does nothing";
    f.view->OnInitialUpdate();
    ASSERT_TRUE(WaitFor([&] { return Contains(f.view->documents, "about:blank"); }));
    EXPECT_EQ(f.view->GetCurrentUrl().ToUtf8(), "about:blank");

    const CString href(u"href");
    const CString src(u"src");
    f.view->SetElementAttribute(CString(u"appname"), CString(u"MY QUORREL"), 1);
    f.view->SetElementAttribute(CString(u"ver"), CString(u"1.0"), 1);
    f.view->SetElementAttribute(CString(u"rdate"), CString(u"11/11/2010"), 1);
    f.view->SetElementAttribute(CString(u"appsitename"), CString(u"https://maker.example/"), 1);
    f.view->SetElementAttribute(CString(u"appsiteurl"), CString(u"https://maker.example/"), 0, &href);
    f.view->SetElementAttribute(CString(u"info_img"), CDHTMLView::MakeResUrl(476, 10), 0, &src);
    f.view->SetElementAttribute(CString(u"mlist"), CString(u"\nTervane 1.0.7.100\n<b>Corlix</b> ???\n"), 1);
    f.view->Navigate(CDHTMLView::MakeResUrl(460, 23));
    ASSERT_TRUE(WaitFor([&] { return Contains(f.view->documents, "qlres://app/23/460"); }));
    EXPECT_EQ(f.view->GetCurrentUrl().ToUtf8(), "qlres://app/23/460");
    Pump(200);
    const auto text = Eval(*f.view, "document.body.innerText");
    ASSERT_TRUE(text);
    for (const char* part :
         {"MY QUORREL", "Version 1.0", "Release date 11/11/2010", "Modules:", "Tervane 1.0.7.100", "<b>Corlix</b> ???"})
        EXPECT_NE(text->find(part), std::string::npos) << part << " in " << *text;
    EXPECT_EQ(Eval(*f.view, "document.getElementById('mlist')"), "") << "replaced by its text";
    EXPECT_EQ(Eval(*f.view, "document.getElementById('info_img').naturalWidth > 0 ? 'y' : 'n'"), "y");
    EXPECT_EQ(Eval(*f.view, "document.getElementById('appsiteurl').getAttribute('href')"), "https://maker.example/");
    Screenshot("system_page");

    // The view fills its client area.
    f.frame->SetSize(wxSize(640, 480));
    EXPECT_TRUE(WaitFor([&] { return f.view->GetWebView()->GetSize() == f.view->GetClientSize(); }));
}

namespace {

// A view that runs `onCommitted` once, when a page has been committed.
class CCommitHookView : public CRecordingView {
public:
    std::function<void()> onCommitted;

protected:
    void OnLoadCommitted(const std::string& url) override {
        CRecordingView::OnLoadCommitted(url);
        if (onCommitted) std::exchange(onCommitted, nullptr)();
    }
};

}  // namespace

// As the information pane starts under a heavy load: the engine drops the first page it has just
// committed, empties its address and reports neither the end of the load nor a crash (here its
// process is ended through the engine's own call, which tells no crash either). The view, still
// hidden, counts the load as ended: it is drawn and shows the page asked for with its values.
TEST_F(HtmlViewTest, APageTheEngineDropsAfterItsCommitIsLoadedAgain) {
    wxFrame* frame = nullptr;
    wxSimplebook* book = NewBookFrame(frame);
    auto* view = new CCommitHookView;
    view->MakeEngineWhenShown();
    view->SetFocusOnLoad(false);
    ASSERT_TRUE(view->Create(book));
    book->AddPage(view, wxString());
    frame->Show();
    book->ChangeSelection(1);
    view->MakeEngineNow();
    ASSERT_NE(view->GetWebView(), nullptr);
    auto* native = static_cast<WebKitWebView*>(view->GetWebView()->GetNativeBackend());
    view->onCommitted = [native] { webkit_web_view_terminate_web_process(native); };
    CInfoRecord record;
    record.m_strName = CString(u"Alpha");
    record.m_strFileName = CString(u"alpha.ql_vigilet");
    ShowInfoTemplate(*view, IDR_INFO_VIGILET, &record);
    const std::string page = "qlres://app/23/" + std::to_string(IDR_INFO_VIGILET);
    ASSERT_TRUE(WaitCompleted(*view, page));
    EXPECT_TRUE(WaitFor([&] {
        return Eval(*view, "document.body.textContent.indexOf('alpha.ql_vigilet') >= 0 ? 'y' : 'n'", 5000) == "y";
    }));
    EXPECT_EQ(view->GetLocationUrl().ToUtf8(), page);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(native))) << "drawn once that load ended";
    EXPECT_FALSE(view->IsBusyCursorShown());
    frame->Destroy();
    Pump(50);
}
