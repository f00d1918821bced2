// The built-in browser and the system page in the main window, with the real web-browsing
// plug-in and pages of a local server: Go on the address box, refused addresses, history and
// favourites, Back and Forward, Clear History, the system page's texts and link, and what the
// category change sets up.
#include "AppGlobal.h"
#include "Bars.h"
#include "CommandTable.h"
#include "CoreTestEnvironment.h"
#include "FrameFixture.h"
#include "GuiTestKit.h"
#include "MainFrame.h"
#include "MainViews.h"
#include "MessageBoxParams.h"
#include "ResStrings.h"
#include "ShellTestKit.h"
#include "TabWalk.h"
#include "TaskConstructorDlg.h"
#include "TervaneApp.h"
#include "WebTestKit.h"
#include "WindowRegistry.h"
#include "WindowServicesWx.h"
#include "WxText.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/ribbon/bar.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

using namespace mq::test;
using namespace mq::shell;

namespace {

// The windows the commands open: message boxes answer Yes; the editor records its runs.
class CAnsweringWindows : public IFrameWindows {
public:
    CEditorResult RunEditor(wxWindow*, const CEditorRequest&) override { return ++editorRuns, CEditorResult{}; }
    std::optional<mq::vigilets::CPageElementsAnswer> RunWebConstructor(wxWindow*, const CString&) override {
        return std::nullopt;
    }
    bool RunSettings(wxWindow*) override { return false; }
    bool ShowVigiletSnapshots(const CString&) override { return false; }
    int Message(UINT id, UINT, UINT, int) override { return messages.push_back(static_cast<int>(id)), IDYES; }
    int TrackMenu(wxWindow*, wxMenu&, const wxPoint&) override { return 0; }

    int editorRuns = 0;
    std::vector<int> messages;
};

std::string Settings() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
           "    <AppSettingsItem ver=\"1.0.7.100\">\n"
           "        <Param name=\"AnalyzeTaskPeriodSec\" value=\"3600\" default=\"60\" editable=\"yes\" />\n"
           "        <Param name=\"ShowStartupWizard\" value=\"no\" default=\"yes\" editable=\"yes\" />\n"
           "        <Param name=\"ShowBallonTooltip\" value=\"no\" default=\"yes\" editable=\"yes\" />\n"
           "        <Param name=\"RibbonCategory\" value=\"0\" default=\"0\" editable=\"yes\" />\n"
           "    </AppSettingsItem>\n</AppSettings>\n";
}

class BrowserFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareWebKitForXvfb();
        m_install = home.Root() + "/install/";
        m_data = home.Data() + "/My Quorrel/";
        InstallWithFakeRunPlugin(m_install, m_data);
        ASSERT_TRUE(mq::fs::MakeDirectories(home.Documents() + "/My Quorrel/Vigilets/"));
        InstallPlugin(m_install, MQ_TERVANE_PLUGIN, "Tervane.so");
        ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList({{"Tervane.so", 1}})));
        ASSERT_TRUE(WriteText(m_data + "settings.xml", Settings()));
        mq::ui::InstallWindowServices();
        mq::ui::SetExternalOpener([this](const CString& url) { return opened.push_back(url.ToUtf8()), true; });
    }
    void TearDown() override {
        Close();
        mq::ui::SetExternalOpener(nullptr);
    }

    CMainFrame* Open() {
        m_pApp = std::make_unique<CAppGlobal>();
        auto access = [](bool save) {
            return [save](CPluginBase* web, const CString& path) {
                if (!web || !web->HasExtensions()) return;
                auto* history = static_cast<CHistoryMenu*>(static_cast<CTervaneApp*>(web));
                save ? history->Save(path) : history->Load(path);
            };
        };
        m_pApp->SetBrowserHistoryAccess({access(false), access(true)});
        EXPECT_TRUE(m_pApp->Init());
        m_pApp->m_CommandLineArgs = {u"QLMain"};
        m_pFrame = new CMainFrame(*m_pApp, {});
        if (!m_bProgramsWindows) {
            auto windows = std::make_unique<CAnsweringWindows>();
            m_pWindows = windows.get();
            m_pFrame->SetWindows(std::move(windows));
        }
        EXPECT_TRUE(m_pFrame->CreateFrame());
        m_pFrame->SetPosition(wxPoint(0, 0));
        m_pFrame->Show();
        EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsStartupDone(); }));
        Pump(100);
        return m_pFrame;
    }
    void Close() {
        if (!m_pFrame) return;
        const HWND handle = mq::ui::HandleOf(m_pFrame);
        m_pFrame->Exit();
        EXPECT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
        m_pFrame = nullptr;
        m_pApp.reset();
    }

    CWebBrowserView& Browser() { return *m_pFrame->GetWebBrowserView(); }
    CMFCToolBarComboBoxButtonEx& Box() { return *m_pFrame->GetAddressCombo(1); }
    wxString StatusText() const { return mq::ui::ToWx(m_pFrame->GetStatusBarEx()->GetElementText(446)); }
    // Types `text` into the browser's address box and presses Enter.
    void Enter(const std::string& text) {
        Box().ChangeValue(wxString::FromUTF8(text));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, Box().GetId());
        enter.SetEventObject(&Box());
        Box().GetEventHandler()->ProcessEvent(enter);
    }
    // The main window on the browser, showing `url`.
    CMainFrame* OpenShowing(const std::string& url) {
        CMainFrame* frame = Open();
        frame->SelectMainView(1);
        Enter(url);
        EXPECT_TRUE(WaitShown(url));
        return frame;
    }
    // The user clicks into the address box, types the address over what it holds and presses Enter.
    void Type(const std::string& address) {
        wxUIActionSimulator input;
        const wxRect box = Box().GetScreenRect();
        input.MouseMove(box.GetPosition() + wxPoint(box.width / 2, box.height / 2));
        input.MouseClick();
        Pump(100);
        input.Char('A', wxMOD_CONTROL);
        input.Text(address.c_str());
        input.Char(WXK_RETURN);
    }
    // The user clicks into the page shown, at the middle of its element `id` or, without one, at
    // the middle of the view; whether the page then holds the keyboard.
    bool ClickIntoPage(const std::string& id = "") {
        wxUIActionSimulator input;
        if (id.empty() || !MovePointerOnto(Browser(), m_pFrame, id)) {
            const wxRect page = Browser().GetScreenRect();
            input.MouseMove(page.GetPosition() + wxPoint(page.width / 2, page.height / 2));
        }
        input.MouseClick();
        return WaitFor([&] { return HoldsKeyboard(&Browser()); });
    }
    // The id of the page's element that holds the keyboard.
    std::string PageFocus() { return Eval(Browser(), "document.activeElement.id").value_or("(none)"); }
    // Whether the engine's own view holds the keyboard, not a container of the view around it.
    bool PageHoldsKeyboard() {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_pFrame->GetHandle()));
        return HoldsKeyboard(&Browser()) && focus && std::string(G_OBJECT_TYPE_NAME(focus)) == "WebKitWebView";
    }
    // Waits until the browser shows `url`, loaded.
    bool WaitShown(const std::string& url) {
        return WaitFor([&] { return Browser().GetLocationUrl().ToUtf8() == url && !Browser().IsBusyCursorShown(); },
                       60000);
    }
    int Requests(const std::string& target) {
        int count = 0;
        for (const auto& requested : server.Targets())
            if (requested == target) ++count;
        return count;
    }
    std::vector<wxString> BoxEntries() {
        std::vector<wxString> entries;
        for (unsigned k = 0; k < Box().GetCount(); ++k) entries.push_back(Box().GetString(k));
        return entries;
    }
    std::vector<int> HistoryMenuCommands() {
        std::vector<int> ids;
        for (const wxMenuItem* item : m_pFrame->GetHistoryMenu()->GetMenuItems())
            ids.push_back(item->IsSeparator() ? 0 : CommandOfWxId(item->GetId()));
        return ids;
    }

    CTempHome home;
    std::string m_install, m_data;
    std::unique_ptr<CAppGlobal> m_pApp;
    CMainFrame* m_pFrame = nullptr;
    CAnsweringWindows* m_pWindows = nullptr;
    bool m_bProgramsWindows = false;  // the program's own dialogs, not the answering stand-ins
    CannedHttpServer server;
    std::vector<std::string> opened;
};

const CString kOnlyHttp(u"Only http and https addresses can be opened.");

// The toolbar's button at `position`, on the screen.
wxRect ToolRect(wxToolBar& toolbar, int position) {
    GtkToolItem* item = gtk_toolbar_get_nth_item(toolbar.GTKGetToolbar(), position);
    GtkAllocation box;
    gtk_widget_get_allocation(GTK_WIDGET(item), &box);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(item), GTK_WIDGET(toolbar.GTKGetToolbar()), 0, 0, &x, &y);
    return wxRect(toolbar.ClientToScreen(wxPoint(x, y)), wxSize(box.width, box.height));
}
wxPoint ToolCentre(wxToolBar& toolbar, int position) {
    const wxRect rect = ToolRect(toolbar, position);
    return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
}
// The darkest grey level (0 black to 255 white) of what the screen shows in `rect`.
int Darkest(const wxRect& rect) {
    wxBitmap picture(rect.GetSize());
    {
        wxScreenDC screen;
        wxMemoryDC memory(picture);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const wxImage image = picture.ConvertToImage();
    int darkest = 255;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            darkest = std::min(darkest, (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3);
    return darkest;
}

bool SetClipboardText(const std::string& text) {
    if (!wxTheClipboard->Open()) return false;
    const bool set = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
    return set;
}

}  // namespace

TEST_F(BrowserFrameTest, GoOpensTheAddressOnceAndRecordsIt) {
    // The page's element ids equal those the program fills in its own pages: left alone here.
    server.Route("/a", HtmlPage("<p id=\"mlist\">page a</p><img id=\"info_loading_img\" alt=\"x\">"
                                "<a id=\"next\" href=\"/b\">b</a>"));
    server.Route("/b", HtmlPage("<p>page b</p>"));
    const std::string a = server.Url("/a");
    const std::string b = server.Url("/b");
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    ASSERT_NE(frame->GetWebBrowserView(), nullptr);
    EXPECT_EQ(frame->GetMainView(1), frame->GetWebBrowserView());
    // The start page reaches neither the box nor the history.
    EXPECT_TRUE(BoxEntries().empty());
    EXPECT_EQ(HistoryMenuCommands(), std::vector<int>{ID_CLEAR_HISTORY});

    Enter(a);
    ASSERT_TRUE(WaitShown(a));
    EXPECT_EQ(*Eval(Browser(), "document.getElementById('mlist').textContent"), "page a");
    EXPECT_EQ(*Eval(Browser(), "String(document.getElementById('info_loading_img').getAttribute('src'))"), "null");
    // Go again on the address it sent, as the box now shows it: no second request.
    Enter(a);
    Pump(300);
    EXPECT_EQ(Requests("/a"), 1);
    EXPECT_EQ(BoxEntries(), std::vector<wxString>{wxString::FromUTF8(a)});
    EXPECT_EQ(HistoryMenuCommands(), (std::vector<int>{ID_HISTORY_FIRST, 0, ID_CLEAR_HISTORY}));
    EXPECT_EQ(frame->HistoryAddress(ID_HISTORY_FIRST).ToUtf8(), a);
    Screenshot("web_browser");
    // Back on the browser, the information pane gets the page's address.
    frame->SelectMainView(0);
    frame->SelectMainView(1);
    EXPECT_EQ(frame->GetInfoTemplate(), 462);
    EXPECT_TRUE(frame->IsInfoWithRecord());
    EXPECT_EQ(frame->GetWebBrowserView()->GetInfoValues()[mq::ui::INFO_URL].ToUtf8(), a);

    // A link moves the view on: Back is offered, and Go opens the address again.
    ASSERT_TRUE(Eval(Browser(), "document.getElementById('next').click(); 1"));
    ASSERT_TRUE(WaitShown(b));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_BROWSER_BACK));
    EXPECT_FALSE(frame->IsCommandEnabled(ID_BROWSER_FORWARD));
    frame->ShowRibbonProgress(true);
    ASSERT_TRUE(frame->ExecuteCommand(ID_BROWSER_BACK));
    EXPECT_EQ(frame->GetProgressGauge(), nullptr);
    ASSERT_TRUE(WaitShown(a));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_BROWSER_FORWARD));
    ASSERT_TRUE(frame->ExecuteCommand(ID_BROWSER_FORWARD));
    ASSERT_TRUE(WaitShown(b));
    Enter(a);
    ASSERT_TRUE(WaitShown(a));
    EXPECT_EQ(Requests("/a"), 2);
    EXPECT_EQ(BoxEntries().size(), 2u);
    // An address chosen from the box's list opens too.
    Box().SetSelection(Box().FindString(wxString::FromUTF8(b), true));
    Box().NotifySelectionChange();
    ASSERT_TRUE(WaitShown(b));
    // "Browse url" needs the archived page view and an address in the current view's box.
    EXPECT_TRUE(frame->IsCommandEnabled(61448));
    frame->SelectMainView(0);
    EXPECT_FALSE(frame->IsCommandEnabled(61448));

    // The history file keeps the addresses when the program ends.
    Close();
    const std::string history = ReadText(m_data + "web_browser_history.xml");
    EXPECT_NE(history.find(a), std::string::npos);
    EXPECT_NE(history.find(b), std::string::npos);
}

TEST_F(BrowserFrameTest, RefusedAddressesOpenNothingAndSayWhy) {
    const std::string favorites = home.Root() + "/Favorites/";
    ASSERT_TRUE(WriteText(favorites + "Local.url", "[InternetShortcut]\nURL=file:///etc/passwd\n"));
    ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey));
    ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey,
                                          CFavoritesManager::kFavoritesValue, CString(favorites)));
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    ASSERT_TRUE(WaitShown("qlres://app/23/459"));
    for (const char* text : {"ftp://x", "javascript:alert(1)", "qlres://app/23/460"}) {
        frame->SetStatusBarMessage(u"Ready");
        Enter(text);
        EXPECT_EQ(StatusText(), mq::ui::ToWx(kOnlyHttp)) << text;
        EXPECT_EQ(Box().GetValue(), text);
    }
    frame->SetStatusBarMessage(u"Ready");
    ASSERT_TRUE(frame->ExecuteCommand(ID_FAVORITE_FIRST));
    EXPECT_EQ(StatusText(), mq::ui::ToWx(kOnlyHttp));
    EXPECT_EQ(Box().GetValue(), "file:///etc/passwd");
    Pump(300);
    EXPECT_EQ(Browser().GetLocationUrl(), CString(u"qlres://app/23/459"));
    EXPECT_TRUE(BoxEntries().empty());

    // about:blank shows the empty page at once.
    Enter("about:blank");
    ASSERT_TRUE(WaitShown("about:blank"));
    EXPECT_EQ(frame->GetLastAddress(), CString(u"about:blank"));
}

TEST_F(BrowserFrameTest, PasteAndGoStopAndClearHistory) {
    server.Route("/p", HtmlPage("<p>pasted</p>"));
    server.Stall("/never", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>start");
    ASSERT_TRUE(WriteText(m_data + "web_browser_history.xml",
                          "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<WebBrowser><History>\n"
                          "<Item url=\"http://a.example/?x=1&amp;y=2\" name=\"http://a.example/?x=1&amp;y=2\" "
                          "date=\"05/16/2024 10:10:00:000\" />\n</History></WebBrowser>\n"));
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    EXPECT_EQ(frame->HistoryAddress(ID_HISTORY_FIRST), CString(u"http://a.example/?x=1&y=2"));

    // The clipboard's text, trimmed and without its line break, goes to the box and is opened.
    ASSERT_TRUE(SetClipboardText("  " + server.Url("/p") + "\r\n"));
    ASSERT_TRUE(frame->ExecuteCommand(ID_PASTE_URL_AND_GO));
    EXPECT_EQ(Box().GetValue(), wxString::FromUTF8(server.Url("/p")));
    ASSERT_TRUE(WaitShown(server.Url("/p")));

    // A redirect of Go's own navigation counts as Go's: Go on the same address does nothing.
    server.Route("/moved", HttpResponse("302 Found", "Location: /p?to\r\n", ""));
    Enter(server.Url("/moved"));
    ASSERT_TRUE(WaitShown(server.Url("/p?to")));
    Enter(server.Url("/moved"));
    Pump(300);
    EXPECT_EQ(Requests("/moved"), 1);

    // A page that never finishes: Stop ends the wait and loads nothing more.
    Enter(server.Url("/never"));
    ASSERT_TRUE(WaitFor([&] { return Requests("/never") == 1; }));
    ASSERT_TRUE(frame->ExecuteCommand(ID_BROWSER_STOP));
    EXPECT_FALSE(Browser().IsBusyCursorShown());
    Pump(300);

    // Clear History, Yes: the file is gone and the drop-down holds only "Clear History...".
    ASSERT_TRUE(frame->ExecuteCommand(ID_CLEAR_HISTORY));
    EXPECT_EQ(m_pWindows->messages, std::vector<int>{139});
    EXPECT_FALSE(mq::fs::Exists(m_data + "web_browser_history.xml"));
    EXPECT_EQ(HistoryMenuCommands(), std::vector<int>{ID_CLEAR_HISTORY});
    EXPECT_EQ(frame->GetHistoryMenu()->FindItemByPosition(0)->GetItemLabelText(), "Clear History...");

    // Going away while a page is still on its way does not crash.
    Enter(server.Url("/never?again"));
    Close();
}

TEST_F(BrowserFrameTest, CategoryChangeAndTheSystemPage) {
    CMainFrame* frame = Open();
    EXPECT_EQ(frame->GetCurrentView(), 0);
    EXPECT_EQ(frame->GetAcceleratorTableId(), 454);
    EXPECT_EQ(frame->GetInfoTemplate(), 459);
    // Tips: the common one, then the list's; the window's own client coordinates.
    ASSERT_EQ(frame->GetTipList().size(), 3u);
    EXPECT_EQ(frame->GetTipList()[0].nTextId, 539);
    EXPECT_EQ(frame->GetTipList()[1].nTextId, 533);

    // Switching to the browser puts the box text in the status bar and selects it in the box.
    Box().ChangeValue("http://typed.example/");
    frame->SelectMainView(1);
    EXPECT_EQ(StatusText(), "http://typed.example/");
    EXPECT_EQ(frame->GetAcceleratorTableId(), 455);
    ASSERT_TRUE(WaitFor([&] {
        long from = 0, to = 0;
        Box().GetSelection(&from, &to);
        return from == 0 && to == static_cast<long>(Box().GetValue().length());
    }));

    // The system page: no keys, the program's texts and its modules.
    frame->SelectMainView(2);
    EXPECT_EQ(frame->GetAcceleratorTableId(), 0);
    EXPECT_EQ(frame->GetInfoTemplate(), 459);
    ASSERT_EQ(frame->GetTipList().size(), 1u);
    CSystemView* system = frame->GetSystemView();
    ASSERT_NE(system, nullptr);
    std::optional<std::string> text;
    ASSERT_TRUE(WaitFor([&] {
        text = Eval(*system, "document.body ? document.body.innerText : ''");
        return text && text->find("11/11/2010") != std::string::npos;
    }));
    for (const char* expected : {"MY QUORREL", "1.0", "Version", "Release date", "Modules:", "Tervane.so 1.0.7.100"})
        EXPECT_NE(text->find(expected), std::string::npos) << expected << " in " << *text;
    // The project has no site of its own: the page names none and shows no link.
    EXPECT_EQ(*Eval(*system, "document.getElementById('appsiteurl').textContent"), "");
    EXPECT_EQ(*Eval(*system,
                    "String(document.getElementById('info_img').complete && "
                    "document.getElementById('info_img').naturalWidth > 0)"),
              "true");
    Screenshot("system_page");

    // Ctrl+N: nothing on the system page, a new vigilet back on the list.
    frame->Raise();
    frame->SetFocus();
    Pump(100);
    wxUIActionSimulator keys;
    keys.Char('N', wxMOD_CONTROL);
    Pump(300);
    EXPECT_EQ(m_pWindows->editorRuns, 0);
    frame->SelectMainView(0);
    EXPECT_EQ(frame->GetAcceleratorTableId(), 454);
    frame->GetTaskView()->SetFocus();
    Pump(100);
    keys.Char('N', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return m_pWindows->editorRuns == 1; }, 10000));
}

TEST_F(BrowserFrameTest, ThePointerGivesThePageTheKeysUnlessTheUserTypesElsewhere) {
    server.Route("/a", HtmlPage("<p>page a</p>"));
    CMainFrame* frame = OpenShowing(server.Url("/a"));
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the test needs the window to have the keyboard";
    auto focusIn = [](const wxWindow* window) {
        for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
            if (w == window) return true;
        return false;
    };
    const wxPoint away = Box().GetScreenRect().GetBottomRight() + wxPoint(20, -5);
    const wxPoint page = Browser().GetScreenRect().GetPosition() + wxPoint(60, 60);
    wxUIActionSimulator mouse;

    // Typing in the address box: the pointer crossing the page leaves the keys there.
    Box().SetFocus();
    ASSERT_TRUE(WaitFor([&] { return focusIn(&Box()); }));
    mouse.MouseMove(away);
    Pump(100);
    mouse.MouseMove(page);
    Pump(300);
    EXPECT_TRUE(focusIn(&Box()));

    // Otherwise the page takes them as the pointer enters.
    frame->GetRibbon()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return focusIn(frame->GetRibbon()); }));
    mouse.MouseMove(away);
    Pump(100);
    ASSERT_FALSE(focusIn(&Browser()));
    mouse.MouseMove(page);
    EXPECT_TRUE(WaitFor([&] { return focusIn(&Browser()); }));
}

TEST_F(BrowserFrameTest, AnAddressThatCannotBeReachedSaysWhyInTheStatusBar) {
    CannedHttpServer closed;
    const std::string refused = closed.Url("/");
    closed.Stop();
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    ASSERT_TRUE(WaitShown("qlres://app/23/459"));
    frame->Raise();
    Pump(200);
    const auto type = [&](const std::string& address) { Type(address); };
    const std::string loadingPage = "qlres://app/23/584";

    // A port browsers never use: the engine would refuse it silently; the page shown stays.
    frame->SetStatusBarMessage(u"Ready");
    type("http://127.0.0.1:9/");
    ASSERT_TRUE(WaitFor([&] { return StatusText() == "Not allowed to use restricted network port"; })) << StatusText();
    EXPECT_EQ(Box().GetValue(), "http://127.0.0.1:9/");
    EXPECT_EQ(Browser().GetLocationUrl().ToUtf8(), "qlres://app/23/459");
    EXPECT_FALSE(Browser().IsBusyCursorShown());

    // A port nobody listens on: the engine's reason, and its error page in place of the loading page.
    frame->SetStatusBarMessage(u"Ready");
    type(refused);
    ASSERT_TRUE(WaitFor([&] { return StatusText() != "Ready"; })) << StatusText();
    const std::string reason = mq::ui::FromWx(StatusText()).ToUtf8();
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(WaitFor([&] {
        return Browser().GetLocationUrl().ToUtf8() != loadingPage && !Browser().IsBusyCursorShown() &&
               Eval(Browser(), "document.body ? document.body.innerText.trim() : ''") == reason;
    })) << Browser().GetLocationUrl().ToUtf8();
    Screenshot("refused_address");

    // A file the engine cannot show: offered to be saved (here given up), and the start page in
    // place of the loading page.
    server.Route("/file.bin", HttpResponse("200 OK", "Content-Type: application/octet-stream\r\n", "\x01\x02"));
    std::vector<std::string> offered;
    Browser().SetSaveDialog([&](wxWindow*, const std::string&, const CString& name) {
        offered.push_back(name.ToUtf8());
        return std::optional<std::string>();
    });
    frame->SetStatusBarMessage(u"Ready");
    type(server.Url("/file.bin"));
    ASSERT_TRUE(WaitFor([&] { return offered == std::vector<std::string>{"file.bin"}; }));
    EXPECT_TRUE(WaitFor([&] {
        return Browser().GetLocationUrl().ToUtf8() == "qlres://app/23/459" && !Browser().IsBusyCursorShown();
    })) << Browser().GetLocationUrl().ToUtf8();
}

TEST_F(BrowserFrameTest, AnAddressThatIsNotAWebAddressSaysSoAndKeepsThePage) {
    server.Route("/a", HtmlPage("<p>page a</p>"));
    CMainFrame* frame = OpenShowing(server.Url("/a"));
    frame->Raise();
    Pump(200);
    Type("htp://x");
    ASSERT_TRUE(WaitFor([&] { return Box().GetValue() == "htp://x"; }));
    Pump(500);
    EXPECT_EQ(StatusText(), mq::ui::ToWx(kOnlyHttp));
    Screenshot("not_a_web_address");
}

TEST_F(BrowserFrameTest, TheToolbarsBackAndForwardFollowTheViewsHistory) {
    server.Route("/a", HtmlPage("<p>page a</p><a id=\"next\" href=\"/b\">to page b</a>"));
    server.Route("/b", HtmlPage("<p>page b</p>"));
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    auto* toolbar = dynamic_cast<wxToolBar*>(Box().GetParent());
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(WaitShown("qlres://app/23/459"));
    Pump(300);
    EXPECT_FALSE(toolbar->GetToolEnabled(ID_BROWSER_BACK));
    EXPECT_FALSE(toolbar->GetToolEnabled(ID_BROWSER_FORWARD));

    Enter(server.Url("/a"));
    ASSERT_TRUE(WaitShown(server.Url("/a")));
    // The user clicks the link: a second page.
    ASSERT_TRUE(MovePointerOnto(Browser(), frame, "next"));
    wxUIActionSimulator mouse;
    mouse.MouseClick();
    ASSERT_TRUE(WaitShown(server.Url("/b")));
    EXPECT_TRUE(WaitFor([&] { return toolbar->GetToolEnabled(ID_BROWSER_BACK); })) << "Back is offered";
    EXPECT_FALSE(toolbar->GetToolEnabled(ID_BROWSER_FORWARD));
    // And it looks so: its arrow stands out, the disabled Forward's stays faint.
    Pump(300);
    const int back = Darkest(ToolRect(*toolbar, 0)), forward = Darkest(ToolRect(*toolbar, 1));
    EXPECT_LT(back, 128) << "the enabled Back is drawn dark enough to read as active";
    EXPECT_GT(forward, back + 40) << "the disabled Forward looks unlike the enabled Back";
    Screenshot("browser_back_enabled");

    // A click on the toolbar's Back: page a again, and Forward is offered.
    mouse.MouseMove(ToolCentre(*toolbar, 0));
    Pump(100);
    mouse.MouseClick();
    ASSERT_TRUE(WaitShown(server.Url("/a")));
    EXPECT_TRUE(WaitFor([&] { return toolbar->GetToolEnabled(ID_BROWSER_FORWARD); })) << "Forward is offered";
}

TEST_F(BrowserFrameTest, ALinkToAFileOffersToSaveItInTheDownloadsFolder) {
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(3000, 'z');
    server.Route("/files/report.zip", HttpResponse("200 OK", "Content-Type: application/zip\r\n", zip));
    server.Route("/get", HttpResponse("200 OK",
                                      "Content-Type: application/octet-stream\r\n"
                                      "Content-Disposition: attachment; filename=\"a:b.zip\"\r\n",
                                      "text"));
    server.Route("/cut.zip",
                 "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\nConnection: close\r\n"
                 "\r\nonly a little");
    server.Route("/a", HtmlPage("<p><a id=\"zip\" href=\"/files/report.zip\">report</a></p>"
                                "<p><a id=\"named\" href=\"/get\">named</a></p>"
                                "<p><a id=\"cut\" href=\"/cut.zip\">cut</a></p>"));
    const std::string downloads = home.Root() + "/home/Fetched";
    ASSERT_TRUE(WriteText(mq::fs::ConfigHome() + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n"));
    ASSERT_TRUE(mq::fs::MakeDirectories(downloads));
    CMainFrame* frame = OpenShowing(server.Url("/a"));
    struct Offer {
        std::string folder, name;
    };
    std::vector<Offer> offers;
    std::optional<std::string> answer;
    Browser().SetSaveDialog([&](wxWindow* parent, const std::string& folder, const CString& name) {
        EXPECT_EQ(parent, frame);
        offers.push_back({folder, name.ToUtf8()});
        return answer;
    });
    const auto clickLink = [&](const char* id) {
        ASSERT_TRUE(MovePointerOnto(Browser(), frame, id));
        wxUIActionSimulator().MouseClick();
    };

    // The user clicks the link to the .zip: a save is offered in the downloads folder, under
    // the address's name; the file is saved where the user said, and the status bar says so.
    const std::string target = downloads + "/chosen.zip";
    answer = target;
    clickLink("zip");
    ASSERT_TRUE(WaitFor([&] { return offers.size() == 1; })) << "a save is offered";
    EXPECT_EQ(offers[0].folder, downloads);
    EXPECT_EQ(offers[0].name, "report.zip");
    ASSERT_TRUE(WaitFor([&] { return StatusText() == wxString::FromUTF8("Downloaded to " + target); }, 30000))
        << StatusText();
    EXPECT_EQ(ReadText(target), zip);
    EXPECT_EQ(Browser().GetLocationUrl().ToUtf8(), server.Url("/a")) << "the page stays";

    // A name from the server's header becomes one clean name; given up, nothing is written.
    answer.reset();
    frame->SetStatusBarMessage(u"Ready");
    clickLink("named");
    ASSERT_TRUE(WaitFor([&] { return offers.size() == 2; })) << Browser().GetLocationUrl().ToUtf8();
    EXPECT_EQ(offers[1].name, "a_b.zip");
    Pump(500);
    EXPECT_FALSE(StatusText().StartsWith("Download")) << StatusText();
    EXPECT_FALSE(mq::fs::Exists(downloads + "/a_b.zip"));
    EXPECT_EQ(Requests("/get"), 1);

    // A file that cannot be written (a file stands where the folder should be): the status bar
    // says it failed, and why.
    ASSERT_TRUE(WriteText(downloads + "/taken", "a file"));
    answer = downloads + "/taken/cut.zip";
    clickLink("cut");
    ASSERT_TRUE(WaitFor([&] { return offers.size() == 3; }));
    EXPECT_TRUE(WaitFor([&] { return StatusText().StartsWith("cut.zip was not downloaded: "); }, 30000))
        << StatusText();
    Screenshot("browser_download_failed");
}

namespace {

// Needs a window manager: run under openbox (tests/with_desktop.sh --openbox).
class BrowserFrameWmTest : public BrowserFrameTest {};

// The web constructor opened from the browser's ribbon, framed by the window manager, lays its
// lower tabs out in full, as the editor's does.
TEST_F(BrowserFrameWmTest, TheConstructorFromTheRibbonShowsItsLowerTabsInFull) {
    server.Route("/p", HtmlPage("<h1>Prices</h1><p id=\"price\">12 EUR</p>"));
    m_bProgramsWindows = true;
    CMainFrame* frame = OpenShowing(server.Url("/p"));
    frame->Raise();
    Pump(200);

    int tabs = -1;
    bool fits = false, seen = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        mq::vigilets::CTaskConstructorDlg* dialog = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* found = dynamic_cast<mq::vigilets::CTaskConstructorDlg*>(top)) dialog = found;
        if (!dialog || !dialog->IsShownOnScreen() || !dialog->IsModal()) return;
        wxNotebook* notebook = dialog->GetBottomView()->GetTabControl();
        wxWindow* page = notebook->GetCurrentPage();
        if (!page) return;
        // Once the window manager has framed it and its page is in: the lower pane as laid out.
        Pump(1500);
        GtkAllocation box, inside;
        gtk_widget_get_allocation(notebook->GetHandle(), &box);
        gtk_widget_get_allocation(page->GetHandle(), &inside);
        tabs = box.height - inside.height;
        fits = box.height <= dialog->GetBottomView()->GetClientSize().y;
        Screenshot("constructor_from_ribbon");
        seen = true;
        look.Stop();
        dialog->EndModal(wxID_CANCEL);
    });
    look.Start(100);
    ClickRibbonCommand(*frame, ID_WEB_TASK_CONSTRUCTOR);
    ASSERT_TRUE(WaitFor([&] { return seen; })) << "the ribbon's button opened no constructor";
    EXPECT_GT(tabs, 20) << "the tabs are squeezed";
    EXPECT_TRUE(fits) << "the tabs hang below the pane";
}

// A page loaded, the keyboard clicked into it, the archive's panes beside it as a new install
// shows them: Shift+Tab from the page goes round the window, and every stop it reaches shows that
// it has the keyboard.
TEST_F(BrowserFrameWmTest, EveryShiftTabStopFromThePageShowsTheKeyboard) {
    ASSERT_TRUE(CopyFakePlugin("FakeArchive.so", m_install + "Modules", "FakeArchive.so"));
    ASSERT_TRUE(WriteText(m_install + "Modules/config.xml", PluginList({{"Tervane.so", 1}, {"FakeArchive.so", 4}})));
    std::string settings = Settings();
    settings.insert(
        settings.find("    </AppSettingsItem>"),
        "        <Param name=\"ResultArchiveShowItemPanel\" value=\"yes\" default=\"yes\" editable=\"yes\" />\n"
        "        <Param name=\"ResultArchiveShowInfoPanel\" value=\"yes\" default=\"yes\" editable=\"yes\" />\n");
    ASSERT_TRUE(WriteText(m_data + "settings.xml", settings));
    server.Route("/p", HtmlPage("<h1>Prices</h1><p>12 EUR</p>"));
    CMainFrame* frame = OpenShowing(server.Url("/p"));
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the test needs the window to have the keyboard";
    ASSERT_TRUE(ClickIntoPage());
    ASSERT_TRUE(WaitFor([&] { return PageHoldsKeyboard(); }));

    const auto stops = ExpectEveryStopShowsTheKeyboard(frame, "browser_shift_tab", true);
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const CSeenStop& stop) { return Holds(stop, &Box()); }))
        << "Shift+Tab reaches the address box";
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const CSeenStop& stop) { return Holds(stop, &Browser()); }))
        << "Shift+Tab comes back to the page";
}

}  // namespace

// Ctrl+L, Alt+D and F6 put the keyboard in the browser's address box, its text selected, from a
// page clicked into and from the vigilet list (where the program starts): a first address is
// typed and opened without the pointer or the clipboard.
TEST_F(BrowserFrameTest, CtrlLAltDAndF6PutTheKeyboardInTheAddressBoxAndATypedAddressLoads) {
    server.Route("/a", HtmlPage("<p>page a</p>"));
    server.Route("/b", HtmlPage("<p>page b</p>"));
    server.Route("/c", HtmlPage("<p>page c</p>"));
    CMainFrame* frame = Open();
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the test needs the window to have the keyboard";
    auto* toolbar = dynamic_cast<wxToolBar*>(Box().GetParent());
    ASSERT_NE(toolbar, nullptr);
    wxUIActionSimulator keys;
    auto inBox = [&] {
        long from = -1, to = -1;
        Box().GetSelection(&from, &to);
        return frame->GetCurrentView() == 1 && HoldsKeyboard(&Box()) && from == 0 &&
               to == static_cast<long>(Box().GetValue().length());
    };
    auto typeAndGo = [&](const std::string& address) {
        keys.Text(address.c_str());
        keys.Char(WXK_RETURN);
        return WaitShown(address);
    };
    // The keyboard in the vigilet list, by a click on it.
    auto toList = [&] {
        frame->SelectMainView(0);
        wxWindow* list = frame->GetTaskView()->GetList();
        const wxRect rect = list->GetScreenRect();
        keys.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        keys.MouseClick();
        return WaitFor([&] { return HoldsKeyboard(list); });
    };

    // From the list, where the program starts: the browser shows with the keyboard in its box.
    ASSERT_EQ(frame->GetCurrentView(), 0);
    ASSERT_TRUE(toList());
    keys.Char('L', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor(inBox)) << "Ctrl+L from the list";
    Screenshot("address_box_by_keys");
    ASSERT_TRUE(typeAndGo(server.Url("/a")));
    ASSERT_TRUE(toList());
    keys.Char(WXK_F6);
    ASSERT_TRUE(WaitFor(inBox)) << "F6 from the list";
    ASSERT_TRUE(typeAndGo(server.Url("/b")));
    EXPECT_EQ(Box().GetValue().ToStdString(), server.Url("/b"));

    // From a page clicked into, the three keys; the Alt of Alt+D does not then take the keyboard to
    // the ribbon.
    for (const auto& [key, modifiers] :
         {std::pair{int(WXK_F6), int(wxMOD_NONE)}, std::pair{int('L'), int(wxMOD_CONTROL)},
          std::pair{int('D'), int(wxMOD_ALT)}}) {
        ASSERT_TRUE(ClickIntoPage()) << "key " << key;
        keys.Char(key, modifiers);
        EXPECT_TRUE(WaitFor(inBox)) << "key " << key;
        EXPECT_FALSE(frame->GetRibbonKeyboard()->IsOnRibbon()) << "key " << key;
    }
    // The address typed after F6 from the page opens.
    ASSERT_TRUE(ClickIntoPage());
    keys.Char(WXK_F6);
    ASSERT_TRUE(WaitFor(inBox)) << "F6 from the page";
    ASSERT_TRUE(typeAndGo(server.Url("/c")));

    // The bar's own Back and Forward follow the history as the ribbon's do.
    EXPECT_TRUE(WaitFor([&] { return toolbar->GetToolEnabled(ID_BROWSER_BACK); }));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_BROWSER_BACK));
    EXPECT_FALSE(toolbar->GetToolEnabled(ID_BROWSER_FORWARD));
    ClickRibbonCommand(*frame, ID_BROWSER_BACK);
    ASSERT_TRUE(WaitShown(server.Url("/b")));
    EXPECT_TRUE(WaitFor([&] { return toolbar->GetToolEnabled(ID_BROWSER_FORWARD); }));
    EXPECT_EQ(toolbar->GetToolEnabled(ID_BROWSER_BACK), frame->IsCommandEnabled(ID_BROWSER_BACK));
    EXPECT_TRUE(frame->IsCommandEnabled(ID_BROWSER_FORWARD));
}

// Tab at a page's last stop and Shift+Tab at its first take the keyboard to the address box (the
// page's own stops come first), Tab in the box takes it back into the page; an address typed
// there opens.
TEST_F(BrowserFrameTest, TabFromThePageReachesTheAddressBoxAndATypedAddressLoads) {
    server.Route("/a", HtmlPage("<p><input id=\"first\"> <a href=\"/b\">to b</a> <input id=\"last\"></p>"));
    server.Route("/c", HtmlPage("<p>page c</p>"));
    CMainFrame* frame = OpenShowing(server.Url("/a"));
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the test needs the window to have the keyboard";
    wxUIActionSimulator keys;
    const auto held = [&](wxWindow* window) { return WaitFor([&] { return HoldsKeyboard(window); }); };

    // Before its last stop, Tab walks the page's own stops.
    ASSERT_TRUE(ClickIntoPage("first"));
    ASSERT_TRUE(WaitFor([&] { return PageFocus() == "first"; })) << PageFocus();
    keys.Char(WXK_TAB);
    EXPECT_TRUE(WaitFor([&] { return Eval(Browser(), "document.activeElement.tagName").value_or("") == "A"; }));
    EXPECT_TRUE(PageHoldsKeyboard());

    // Tab at the last stop, Shift+Tab at the first: the address box; the same key there goes back
    // into the page.
    for (const auto& [id, modifiers] :
         {std::pair{std::string("last"), int(wxMOD_NONE)}, std::pair{std::string("first"), int(wxMOD_SHIFT)}}) {
        ASSERT_TRUE(ClickIntoPage(id)) << id;
        ASSERT_TRUE(WaitFor([&] { return PageFocus() == id; })) << PageFocus();
        keys.Char(WXK_TAB, modifiers);
        EXPECT_TRUE(held(&Box())) << "from " << id;
        EXPECT_EQ(frame->GetCurrentView(), 1) << "from " << id;
        keys.Char(WXK_TAB, modifiers);
        EXPECT_TRUE(WaitFor([&] { return PageHoldsKeyboard(); })) << "from " << id;
    }

    // A page without stops, clicked into: one Tab; the address typed there opens.
    server.Route("/plain", HtmlPage("<p>no stops</p>"));
    Enter(server.Url("/plain"));
    ASSERT_TRUE(WaitShown(server.Url("/plain")));
    ASSERT_TRUE(ClickIntoPage());
    keys.Char(WXK_TAB);
    ASSERT_TRUE(held(&Box()));
    Screenshot("address_box_by_tab");
    keys.Char('A', wxMOD_CONTROL);
    keys.Text(server.Url("/c").c_str());
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(WaitShown(server.Url("/c")));
    EXPECT_EQ(frame->GetCurrentView(), 1);
}

// A page with a link, a text field and a last link: Tab from the field goes to the last link, not
// to the address box, also while the page has only just loaded; the next Tab leaves the page.
TEST_F(BrowserFrameTest, TabFromATextFieldGoesToThePagesNextStopAlsoRightAfterTheLoad) {
    const std::string page = HtmlPage(
        "<p><a id=\"first\" href=\"/b\">to b</a> <input id=\"field\"> "
        "<a id=\"last\" href=\"/c\">to c</a></p>");
    CMainFrame* frame = Open();
    frame->SelectMainView(1);
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the test needs the window to have the keyboard";
    for (int load = 1; load <= 6; ++load) {
        const std::string path = "/form" + std::to_string(load);
        server.Route(path, page);
        const std::string url = server.Url(path);
        Enter(url);
        ASSERT_TRUE(WaitShown(url));
        ASSERT_TRUE(ClickIntoPage("field")) << "load " << load;
        ASSERT_TRUE(WaitFor([&] { return PageFocus() == "field"; })) << PageFocus();
        PressTab(frame);
        EXPECT_FALSE(HoldsKeyboard(&Box())) << "load " << load;
        EXPECT_TRUE(PageHoldsKeyboard()) << "load " << load;
        EXPECT_EQ(PageFocus(), "last") << "load " << load;
        PressTab(frame);
        EXPECT_TRUE(HoldsKeyboard(&Box())) << "load " << load;
    }
}

// Tab from the address box goes to the page's first stop, Shift+Tab to its last, whether the box
// was reached by its key or by Tab from the page; Return on the first stop, a link, follows it.
TEST_F(BrowserFrameTest, TabFromTheAddressBoxGoesToThePagesFirstStopAndReturnFollowsIt) {
    server.Route("/a", HtmlPage("<p><a id=\"first\" href=\"/b\">to b</a> <input id=\"field\"> "
                                "<a id=\"last\" href=\"/c\">to c</a></p>"));
    server.Route("/b", HtmlPage("<p>page b</p>"));
    CMainFrame* frame = OpenShowing(server.Url("/a"));
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); })) << "the test needs the window to have the keyboard";
    wxUIActionSimulator keys;
    auto toBox = [&] {
        keys.Char('L', wxMOD_CONTROL);
        return WaitFor([&] { return HoldsKeyboard(&Box()); });
    };
    auto entersAt = [&](const std::string& id) {
        return WaitFor([&] { return PageHoldsKeyboard() && PageFocus() == id; }, 10000);
    };

    for (const bool backward : {false, true}) {
        const std::string stop = backward ? "last" : "first";
        // From the box reached by its key.
        ASSERT_TRUE(toBox());
        PressTab(frame, backward);
        EXPECT_TRUE(entersAt(stop)) << "from the box to " << stop << ": " << PageFocus();
        // From the box reached by Tab at the page's far end, the same stop.
        PressTab(frame, !backward);
        ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(&Box()); })) << PageFocus();
        PressTab(frame, !backward);
        EXPECT_TRUE(entersAt(backward ? "first" : "last")) << PageFocus();
        PressTab(frame, backward);
        ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(&Box()); })) << PageFocus();
        PressTab(frame, backward);
        EXPECT_TRUE(entersAt(stop)) << "back from the box to " << stop << ": " << PageFocus();
    }

    // Return on the first stop opens its link.
    ASSERT_TRUE(toBox());
    PressTab(frame);
    ASSERT_TRUE(entersAt("first")) << PageFocus();
    Screenshot("first_stop_by_tab");
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(WaitShown(server.Url("/b")));
}
