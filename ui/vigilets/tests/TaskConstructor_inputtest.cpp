// The web constructor as a user meets it: the page opens, the visual tab downloads a numbered
// copy once, the real pointer outlines and picks elements, the list and the information tab
// follow, a navigation asks before it drops the picks, failures show at once, and nothing of a
// page runs in the visual view or reaches the program.
#include "BallonToolTip.h"
#include "BoxTypist.h"
#include "ColumnTreeInputKit.h"
#include "FileSystem.h"
#include "MessageBoxEx.h"
#include "MessageBoxParams.h"
#include "TabWalk.h"
#include "TaskConstructorDlg.h"
#include "TervaneApp.h"
#include "TervaneTestSupport.h"
#include "VigiletFactory.h"
#include "WebTestKit.h"
#include "WindowRegistry.h"
#include "WindowServicesWx.h"
#include "XDialogTemplate.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>

using namespace mq::test;
using namespace mq::vigilets;

namespace {

const std::string kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Start</title></head><body>"
    "<div id=\"first\" class=\"a&lt;b\" style=\"border:1px solid red;cursor:crosshair;height:60px\">Hello</div>"
    "<p id=\"para\" name=\"pn\" style=\"height:40px\">Paragraph <a id=\"link\" href=\"/other.html\">other</a></p>"
    "<img src=\"img/x.png\" width=\"10\" height=\"10\">"
    "<table><tr id=\"row\"><td id=\"cell\">Cell</td></tr></table>"
    "</body></html>";

const std::string kHostile =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Kept</title>"
    "<meta http-equiv=\"refresh\" content=\"0;url=/refreshed.html\">"
    "<script>document.title='Changed';try{window.webkit.messageHandlers.mqpick.postMessage("
    "'{\"kind\":\"click\",\"load\":1,\"mql\":\"1\",\"tag\":\"DIV\",\"id\":\"\",\"cls\":\"\",\"name\":\"\",\"html\":"
    "\"\"}')"
    "}catch(e){}</script></head>"
    "<body onload=\"document.title='Onload'\">"
    "<div id=\"target\" style=\"height:60px\">Target</div>"
    "<img src=\"/missing.png\" onerror=\"document.title='Onerror'\">"
    "<a id=\"js\" href=\"javascript:document.title='Js'\">js</a>"
    "<form action=\"/form\" method=\"post\"><input name=\"q\"><button id=\"send\">Send</button></form>"
    "<iframe src=\"/frame.html\"></iframe>"
    "</body></html>";

// A message box's text with the line breaks of its wrapping taken out (its paragraphs kept).
std::string Unwrapped(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
        const bool paragraph = (at > 0 && text[at - 1] == '\n') || (at + 1 < text.size() && text[at + 1] == '\n');
        if (!paragraph) text[at] = ' ';
    }
    return text;
}

std::string PageResponse(const std::string& html) {
    return HttpResponse("200 OK", "Content-Type: text/html; charset=utf-8\r\n", html);
}

class ConstructorTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareWebKitForXvfb();
        CTaskConstructorModel::ResetStoredSort();
        char pattern[] = "/tmp/mqconstructorguiXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_strRoot = pattern;
        ASSERT_TRUE(mq::fs::MakeDirectories(m_strRoot + "/data"));
        ASSERT_TRUE(mq::fs::MakeDirectories(m_strRoot + "/temp"));
        server.Route("/d/p.html", PageResponse(kPage));
        server.Route("/d/img/x.png", HttpResponse("200 OK", "Content-Type: image/png\r\n", "x"));
        server.Route("/other.html", PageResponse("<html><body><div>Other</div></body></html>"));
        server.Route("/hostile.html", PageResponse(kHostile));
        server.Route("/redirect.html", HttpResponse("302 Found", "Location: /d/p.html\r\n", ""));
        server.Route("/fails.html", HttpResponse("500 Server Error", "", "no"));
    }

    void TearDown() override {
        if (dialog) dialog->Destroy();
        Pump(100);
        mq::fs::RemoveTree(m_strRoot);
    }

    void Open(const std::string& path, const CString* items = nullptr, bool tips = true,
              const std::string& arrives = std::string()) {
        ASSERT_NO_FATAL_FAILURE(Start(path, items, tips));
        const std::string shown = server.Url(arrives.empty() ? path : arrives);
        ASSERT_TRUE(WaitFor([&] { return Original().GetLocationUrl().ToUtf8() == shown; }));
        ASSERT_TRUE(WaitFor([&] { return !Original().IsBusyCursorShown(); }));
    }
    // Makes and shows the dialog on `path`, without waiting for the page.
    void Start(const std::string& path, const CString* items = nullptr, bool tips = true) {
        CConstructorEnvironment env;
        env.dataFolder = CString::FromUtf8(m_strRoot + "/data/");
        env.tempFolder = CString::FromUtf8(m_strRoot + "/temp/");
        env.showBalloonTips = tips;
        env.shownTips = &shownTips;
        if (boxes) {
            env.messages = boxes;
        } else {
            env.message = [this](UINT id, UINT, UINT, int) {
                messages.push_back(static_cast<int>(id));
                const auto it = answers.find(static_cast<int>(id));
                return it == answers.end() ? IDNO : it->second;
            };
        }
        env.editPart = [this](wxWindow*, const CMonitoringItem& item, bool isNew) -> std::optional<CMonitoringItem> {
            edits.push_back({item, isNew});
            if (!editAccepts) return std::nullopt;
            CMonitoringItem edited = item;
            edited.m_strType = u"By Unique Id";
            return edited;
        };
        dialog = new CTaskConstructorDlg(std::move(env));
        const CString address = CString::FromUtf8(server.Url(path));
        dialog->SetPage(CString::FromUtf8(m_strRoot + "/data/") + kConstructorLayoutFile, &address, items, true);
        ASSERT_TRUE(dialog->Create(nullptr));
        dialog->SetPosition(wxPoint(0, 0));
        dialog->Show();
    }
    std::string LayoutFile() const { return m_strRoot + "/data/" + CString(kConstructorLayoutFile).ToUtf8(); }

    COriginalPageView& Original() { return *dialog->GetTabView()->GetOriginalView(); }
    CResultPageView& Visual() { return *dialog->GetTabView()->GetVisualView(); }
    wxNotebook* Tabs() { return dialog->GetTabView()->GetTabControl(); }
    // The middle of the tab of page `index` of `notebook`, on the screen.
    static wxPoint TabPoint(wxNotebook* notebook, size_t index) {
        GtkWidget* label =
            gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook->GetHandle()), notebook->GetPage(index)->GetHandle());
        GtkAllocation a;
        gtk_widget_get_allocation(label, &a);
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(label, notebook->GetHandle(), a.width / 2, a.height / 2, &x, &y);
        return notebook->GetScreenPosition() + wxPoint(x, y);
    }
    // The real pointer clicks the tab "Visual constructor".
    void ClickVisualTab() {
        wxUIActionSimulator sim;
        sim.MouseMove(TabPoint(Tabs(), 0));
        Pump(100);
        sim.MouseClick();
    }

    bool ShowVisual() {
        Tabs()->SetSelection(1);
        Tabs()->SetSelection(0);
        return WaitFor([&] { return Visual().IsShowingCopy(); });
    }
    int Downloads(const std::string& path) {
        const auto targets = server.Targets();
        return static_cast<int>(std::count(targets.begin(), targets.end(), path));
    }
    std::string Js(const std::string& script) { return Eval(Visual(), script).value_or("<none>"); }
    std::string StyleOf(const std::string& id) {
        return Js(
            "(function(e){return [e.style.borderStyle,e.style.borderWidth,e.style.borderColor,e.style.cursor,"
            "e.style.backgroundColor].join('|');})(document.getElementById('" +
            id + "'))");
    }
    // The real pointer onto the middle of the element `id` of the visual page.
    bool MoveOnto(const std::string& id) {
        const auto rect = Eval(Visual(),
                               "JSON.stringify((function(r){return [r.left + r.width / 2, r.top + r.height / 2];})"
                               "(document.getElementById('" +
                                   id + "').getBoundingClientRect()))");
        if (!rect) return false;
        const auto xy = nlohmann::json::parse(*rect);
        dialog->Raise();
        Pump(50);
        wxUIActionSimulator sim;
        sim.MouseMove(Visual().GetWebView()->ClientToScreen(wxPoint(xy[0].get<int>(), xy[1].get<int>())));
        Pump(150);
        return true;
    }
    void MoveOff() {
        wxUIActionSimulator sim;
        sim.MouseMove(dialog->GetScreenPosition() + wxPoint(dialog->GetSize().x - 30, dialog->GetSize().y - 20));
        Pump(150);
    }
    void Click() {
        wxUIActionSimulator sim;
        sim.MouseClick();
        Pump(100);
    }
    std::string InfoUrl() { return dialog->GetBottomView()->GetInfoView()->GetLocationUrl().ToUtf8(); }
    // The initial items, their first on the paragraph of /d/p.html (its number read from a copy).
    CString InitialItems();
    // The files in the dialog's temporary folder.
    std::vector<std::string> TempFiles() {
        std::vector<mq::fs::DirEntry> entries;
        mq::fs::ListDirectory(m_strRoot + "/temp/", entries);
        std::vector<std::string> names;
        for (const mq::fs::DirEntry& entry : entries) names.push_back(entry.name);
        return names;
    }

    CannedHttpServer server;
    CTaskConstructorDlg* dialog = nullptr;
    CMessageBoxEx* boxes = nullptr;  // set: the program's own message boxes instead of `messages`
    std::vector<int> shownTips;
    std::vector<int> messages;
    std::map<int, int> answers;
    std::vector<std::pair<CMonitoringItem, bool>> edits;
    bool editAccepts = true;

private:
    std::string m_strRoot;
};

const char16_t* kInitialItems =
    u"<MonitoringItems>"
    u"<MonitoringItem id=\"1\" name=\"Para\" type=\"By Unique Id\" bgcolor=\"#ff9e1c\" bordercolor=\"#c0c0c0\">"
    u"<SubItem uniqueid=\"MQL_P\" idattr=\"para\" classattr=\"\" nameattr=\"pn\" tagname=\"P\" /></MonitoringItem>"
    u"<MonitoringItem id=\"2\" name=\"Gone\" type=\"By Unique Id\" bgcolor=\"#ff9e1c\" bordercolor=\"#c0c0c0\">"
    u"<SubItem uniqueid=\"999\" idattr=\"\" classattr=\"\" nameattr=\"\" tagname=\"DIV\" /></MonitoringItem>"
    u"</MonitoringItems>";

CString ConstructorTest::InitialItems() {
    Open("/d/p.html");
    if (!ShowVisual()) return CString();
    const std::string mql = Js("document.getElementById('para').getAttribute('mql')");
    dialog->Destroy();
    dialog = nullptr;
    Pump(100);
    CString items(kInitialItems);
    items.Replace(CString(u"MQL_P"), CString::FromUtf8(mql));
    return items;
}

const char kParaMarked[] = "dotted|2px|rgb(192, 192, 192)|auto|rgb(255, 158, 28)";

}  // namespace

TEST_F(ConstructorTest, OpensThePageAndShowsItsAddressAndTipOnce) {
    Open("/d/p.html");
    EXPECT_EQ(dialog->GetAddressBox()->GetValue().ToStdString(), server.Url("/d/p.html"));
    EXPECT_EQ(dialog->FindWindow(CTaskConstructorDlg::IDC_ACCEPT)->GetLabel(), "Ok");
    ASSERT_TRUE(WaitFor([&] { return dialog->GetBallonTip() && dialog->GetBallonTip()->IsShown(); }));
    EXPECT_NE(dialog->GetBallonTip()->GetShownText().find("Visual constructor"), wxString::npos);
    // The status bar lies along the bottom, below the buttons.
    const wxRect status = dialog->GetStatusBar()->GetRect();
    EXPECT_EQ(status.GetBottom() + 1, dialog->GetClientSize().y);
    EXPECT_GT(status.y, dialog->FindWindow(CTaskConstructorDlg::IDC_ACCEPT)->GetRect().GetBottom());
    Screenshot("constructor_open");

    // Hidden and shown again: nothing is loaded again.
    const int before = Downloads("/d/p.html");
    dialog->Hide();
    Pump(100);
    dialog->Show();
    Pump(500);
    EXPECT_EQ(Downloads("/d/p.html"), before);
    EXPECT_EQ(dialog->WriteItemsXml(), CString(u"<MonitoringItems />"));
    EXPECT_EQ(dialog->GetItemsAddress().ToUtf8(), server.Url("/d/p.html"));
}

// The lower pane's tabs stay in sight and keep their height when the dialog loses some of its
// height after it was laid out, as a window manager's frame takes it from the dialog opened on
// the main window's ribbon: the tabs are as tall as in a dialog that kept its size.
TEST_F(ConstructorTest, TheLowerTabsKeepTheirHeightWhenTheDialogShrinks) {
    Open("/d/p.html", nullptr, false);
    CBottomTabControlView* lower = dialog->GetBottomView();
    // The height GTK gives the tab strip: the notebook's without its page's; and whether the
    // notebook fits in its pane.
    const auto tabStrip = [&] {
        GtkAllocation notebook, page;
        gtk_widget_get_allocation(lower->GetTabControl()->GetHandle(), &notebook);
        gtk_widget_get_allocation(lower->GetTabControl()->GetCurrentPage()->GetHandle(), &page);
        return notebook.height - page.height;
    };
    const auto fits = [&] {
        GtkAllocation notebook;
        gtk_widget_get_allocation(lower->GetTabControl()->GetHandle(), &notebook);
        return notebook.height <= lower->GetClientSize().y;
    };
    // Laid out: the strip has its tabs' height.
    ASSERT_TRUE(WaitFor([&] { return tabStrip() > 20 && fits(); })) << tabStrip();
    const int tabs = tabStrip();
    const wxSize size = dialog->GetSize();
    for (int smaller : {30, 60}) {
        SCOPED_TRACE(smaller);
        dialog->SetSize(size - wxSize(0, smaller));
        Pump(500);
        EXPECT_TRUE(WaitFor(fits)) << "the tabs hang below the pane";
        EXPECT_EQ(tabStrip(), tabs);
    }
    Screenshot("constructor_shrunk");
}

// A dialog kept narrow (its layout file says so, or the user makes it so) keeps every button of
// its toolbar and the address box on the bar: the bar never hides buttons behind its overflow
// button, and the dialog is never narrower than the bar.
TEST_F(ConstructorTest, ANarrowDialogKeepsItsWholeToolbar) {
    // Whether each item of the toolkit's toolbar is on the bar, and whether the overflow button
    // is shown.
    const auto bar = [&] {
        GtkWidget* toolbar = gtk_bin_get_child(GTK_BIN(dialog->GetToolbar()->GetHandle()));
        std::string items;
        gtk_container_forall(
            GTK_CONTAINER(toolbar),
            [](GtkWidget* child, gpointer text) {
                *static_cast<std::string*>(text) += GTK_IS_TOOL_ITEM(child)
                                                        ? (gtk_widget_get_child_visible(child) ? "+" : "-")
                                                        : (gtk_widget_get_visible(child) ? "v" : "");
            },
            &items);
        return items;
    };
    // The dialog has laid out its new width: the bar within it, and the toolkit's bar at the
    // width the dialog gives it.
    const auto laidOut = [&] {
        GtkAllocation area;
        gtk_widget_get_allocation(dialog->GetToolbar()->GetHandle(), &area);
        return dialog->GetClientSize().x >= dialog->GetToolbar()->GetSize().x &&
               area.width == dialog->GetToolbar()->GetSize().x;
    };
    Open("/d/p.html", nullptr, false);
    const std::string whole = bar();
    ASSERT_EQ(whole, "++++++++");
    // Made narrow by the user: the dialog stops at the bar's width.
    const wxSize wide = dialog->GetSize();
    dialog->SetSize(wxSize(250, 500));
    ASSERT_TRUE(WaitFor([&] { return dialog->GetSize().x < wide.x && laidOut(); }))
        << dialog->GetClientSize().x << " for a bar of " << dialog->GetToolbar()->GetSize().x;
    EXPECT_EQ(bar(), whole);
    const wxSize narrow = dialog->GetSize();
    // Opened narrow from its layout file.
    dialog->Destroy();
    dialog = nullptr;
    Pump(300);
    Open("/d/p.html", nullptr, false);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetSize() == narrow && laidOut(); }))
        << dialog->GetSize().x << " wide, not " << narrow.x;
    EXPECT_EQ(bar(), whole);
    EXPECT_GE(dialog->GetAddressBox()->GetSize().x, 80);
    Screenshot("constructor_narrow");
}

// A layout file that holds the constructor's title bar alone (what a constructor left collapsed by
// the window manager wrote) opens it at its own size with the file's page pane; made a sliver, it
// stays at its minimum, at its own size again the page pane has its height back, and closing while
// a sliver writes no size below the minimum nor the squeezed pane.
TEST_F(ConstructorTest, ACollapsedLayoutOpensAtTheOwnSizeAndIsNotWrittenAgain) {
    ASSERT_TRUE(mq::fs::WriteFileAtomic(LayoutFile(),
                                        "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" "
                                        "AlwaysCentered=\"yes\" EnableSplitter=\"yes\"><WinPos X=\"10\" Y=\"10\" "
                                        "cX=\"347\" cY=\"26\"/><SplitterColumns/><SplitterRows><Row height=\"300\"/>"
                                        "<Row height=\"160\"/></SplitterRows></DialogSettings>"));
    Open("/d/p.html", nullptr, false);
    const wxSize own(kConstructorWidth, kConstructorHeight);
    EXPECT_TRUE(WaitFor([&] { return dialog->GetSize() == own; })) << dialog->GetSize().x << "x" << dialog->GetSize().y;
    wxSplitterWindow* panes = dialog->GetSplitter();
    ASSERT_NE(panes, nullptr);
    EXPECT_TRUE(WaitFor([&] { return panes->GetSashPosition() == 300; })) << panes->GetSashPosition();
    const wxSize least(kConstructorWidth / 2, kConstructorHeight / 2);
    for (int round = 0; round < 2; ++round) {
        dialog->SetSize(wxSize(347, 26));
        EXPECT_TRUE(WaitFor([&] { return dialog->GetSize().x >= least.x && dialog->GetSize().y >= least.y; }))
            << dialog->GetSize().x << "x" << dialog->GetSize().y;
        if (round == 0) {
            Screenshot("constructor_made_a_sliver");
            dialog->SetSize(own);
            EXPECT_TRUE(WaitFor([&] { return dialog->GetSize() == own && panes->GetSashPosition() == 300; }))
                << dialog->GetSize().x << "x" << dialog->GetSize().y << ", sash " << panes->GetSashPosition();
        }
    }
    dialog->Destroy();
    dialog = nullptr;
    Pump(100);
    mq::ui::CDialogLayoutSettings saved;
    ASSERT_TRUE(mq::ui::LoadDialogSettings(CString::FromUtf8(LayoutFile()), saved));
    EXPECT_GE(saved.cX, least.x);
    EXPECT_GE(saved.cY, least.y);
    ASSERT_FALSE(saved.rowHeights.empty());
    EXPECT_EQ(saved.rowHeights[0], 300);
}

// "Visual constructor" clicked as soon as the dialog is on screen, while the page has not come
// (the server holds it until the test lets it go): the numbered page shows once it has loaded,
// and for a page that fails, the message does.
TEST_F(ConstructorTest, TheVisualTabChosenBeforeThePageHasLoadedShowsItOnceItHas) {
    server.Route("/slow.html", PageResponse(kPage));
    server.Route("/slowfails.html", HttpResponse("500 Server Error", "", "no"));
    for (const char* path : {"/slow.html", "/slowfails.html"}) {
        SCOPED_TRACE(path);
        server.Hold(path);
        ASSERT_NO_FATAL_FAILURE(Start(path, nullptr, false));
        ASSERT_TRUE(WaitFor([&] { return Tabs()->IsShownOnScreen() && dialog->IsInitialised(); }));
        ClickVisualTab();
        ASSERT_TRUE(WaitFor([&] { return Tabs()->GetSelection() == 0; }));
        // The original view asks for the page; the visual tab is still waiting for it.
        ASSERT_TRUE(WaitFor([&] { return server.WasRequested(path); }, 60000));
        Pump(100);
        EXPECT_FALSE(Visual().IsShowingCopy());
        server.Release(path);
        if (std::string(path) == "/slow.html") {
            ASSERT_TRUE(WaitFor([&] { return Visual().IsShowingCopy(); }, 60000));
            EXPECT_FALSE(Js("document.getElementById('first').getAttribute('mql')").empty());
            Screenshot("constructor_visual_chosen_early");
        } else {
            ASSERT_TRUE(WaitFor([&] { return std::count(messages.begin(), messages.end(), 546) == 1; }, 60000));
            EXPECT_FALSE(dialog->Model().Tab().loaded);
        }
        dialog->Destroy();
        dialog = nullptr;
        Pump(100);
    }
}

TEST_F(ConstructorTest, NoTipWhenTipsAreSwitchedOff) {
    Open("/d/p.html", nullptr, false);
    Pump(500);
    EXPECT_FALSE(dialog->GetBallonTip() && dialog->GetBallonTip()->IsShown());
}

TEST_F(ConstructorTest, TheVisualTabDownloadsOnceAndAgainAfterANavigation) {
    Open("/d/p.html");
    const int pageLoads = Downloads("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    EXPECT_EQ(Downloads("/d/p.html"), pageLoads + 1);
    dialog->GetToolbar()->UpdateWindowUI();
    EXPECT_FALSE(dialog->GetToolbar()->GetToolEnabled(kCmdGo));
    EXPECT_FALSE(dialog->GetToolbar()->GetToolEnabled(kCmdRefresh));
    // The copy's addresses keep the page's port and folder.
    EXPECT_TRUE(WaitFor([&] { return Downloads("/d/img/x.png") > 0; }));
    EXPECT_EQ(Js("document.querySelector('img').getAttribute('src')"), server.Url("/d/img/x.png"))
        << Js("document.documentElement.outerHTML");

    Tabs()->SetSelection(1);
    Tabs()->SetSelection(0);
    Pump(300);
    EXPECT_EQ(dialog->GetTabView()->GetDownloadCount(), 1);

    Tabs()->SetSelection(1);
    dialog->GetToolbar()->UpdateWindowUI();
    EXPECT_TRUE(dialog->GetToolbar()->GetToolEnabled(kCmdRefresh));
    dialog->OnRefresh();
    ASSERT_TRUE(WaitFor([&] { return !dialog->Model().Tab().loaded; }));
    ASSERT_TRUE(WaitFor([&] { return !Original().IsBusyCursorShown(); }));
    ASSERT_TRUE(ShowVisual());
    EXPECT_EQ(dialog->GetTabView()->GetDownloadCount(), 2);
    EXPECT_TRUE(dialog->Model().Items().empty());
}

TEST_F(ConstructorTest, ThePointerOutlinesDescribesAndPicksElements) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(MoveOnto("first"));
    ASSERT_TRUE(WaitFor([&] { return StyleOf("first").rfind("dotted|2px|rgb(51, 51, 51)|pointer", 0) == 0; }))
        << StyleOf("first");
    ASSERT_TRUE(WaitFor([&] { return InfoUrl() == "qlres://app/23/555"; }));
    ASSERT_TRUE(WaitFor([&] {
        const auto text = Eval(*dialog->GetBottomView()->GetInfoView(), "document.body.innerText");
        return text && text->find("\"a<b\"") != std::string::npos;
    }));
    const auto info = Eval(*dialog->GetBottomView()->GetInfoView(), "document.body.innerText").value_or("");
    EXPECT_NE(info.find("Name \"\""), std::string::npos) << info;
    EXPECT_EQ(info.find("mql="), std::string::npos) << info;

    MoveOff();
    ASSERT_TRUE(WaitFor([&] { return StyleOf("first").rfind("solid|1px|red|crosshair", 0) == 0; })) << StyleOf("first");
    ASSERT_TRUE(WaitFor([&] { return InfoUrl() == "qlres://app/23/459"; }));

    // A click with the editor cancelled gives the number back; the next pick gets it.
    editAccepts = false;
    ASSERT_TRUE(MoveOnto("link"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return edits.size() == 1; }));
    EXPECT_EQ(edits[0].first.m_nId, 1);
    EXPECT_TRUE(edits[0].second);
    EXPECT_TRUE(dialog->Model().Items().empty());
    EXPECT_EQ(Js("location.protocol"), "file:");  // the link was not followed

    editAccepts = true;
    ASSERT_TRUE(MoveOnto("first"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().size() == 1; }));
    EXPECT_EQ(edits.back().first.m_nId, 1);
    const CMonitoringItem& item = dialog->Model().Items()[0];
    ASSERT_EQ(item.m_SubItems.size(), 1u);
    const CMonitoringSubItem& sub = item.m_SubItems.front();
    EXPECT_FALSE(sub.m_strUniqueId.IsEmpty());
    EXPECT_EQ(sub.m_strTagName, CString(u"DIV"));
    EXPECT_EQ(sub.m_strIdAttr, CString(u"first"));
    EXPECT_EQ(sub.m_strClassAttr, CString(u"a<b"));
    EXPECT_EQ(sub.m_strNameAttr, CString());
    EXPECT_EQ(Tabs()->GetSelection(), 0);
    EXPECT_EQ(dialog->GetBottomView()->GetTabControl()->GetSelection(), 1);
    EXPECT_EQ(dialog->GetBottomView()->GetList()->GetItemCount(), 1);
    MoveOff();
    ASSERT_TRUE(WaitFor([&] { return StyleOf("first") == "dotted|2px|rgb(192, 192, 192)|auto|rgb(255, 220, 104)"; }))
        << StyleOf("first");
    EXPECT_EQ(dialog->GetItemsAddress().ToUtf8(), server.Url("/d/p.html"));
    Screenshot("constructor_picked");
}

// A run keeps no record of table rows, so a row is never offered for picking; its cells are.
TEST_F(ConstructorTest, TableRowsAreNotOfferedTheirCellsAre) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    for (const char* id : {"row", "cell"})
        Js(std::string("document.getElementById('") + id +
           "').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})), 'sent'");
    ASSERT_TRUE(WaitFor([&] { return StyleOf("cell").rfind("dotted|2px|rgb(51, 51, 51)|pointer", 0) == 0; }))
        << StyleOf("cell");
    EXPECT_EQ(StyleOf("row").find("dotted"), std::string::npos) << StyleOf("row");
}

// The body and elements the processor did not number take no part: no outline, no information,
// no editor; their clicks are still cancelled.
TEST_F(ConstructorTest, TheBodyAndUnnumberedElementsAreNotOffered) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    ASSERT_EQ(Js("(function(){var a=document.createElement('a');a.id='plain';a.href='/other.html';a.textContent="
                 "'plain';a.style.cssText='display:block;height:40px;border:1px solid green';"
                 "document.body.appendChild(a);return a.hasAttribute('mql')?'numbered':'plain';})()"),
              "plain");
    // The information panel shows its own page first; what the pointer does must leave it there.
    ASSERT_TRUE(WaitFor([&] { return InfoUrl() == "qlres://app/23/459"; })) << InfoUrl();
    for (const char* id : {"plain", "body"}) {
        SCOPED_TRACE(id);
        const std::string element =
            std::string(id) == "body" ? "document.body" : std::string("document.getElementById('") + id + "')";
        Js(element + ".dispatchEvent(new MouseEvent('mouseover', {bubbles: true})), 'sent'");
        Js(element + ".dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true})), 'sent'");
        Pump(300);
        EXPECT_EQ(Js("(function(e){return e.style.borderStyle+'|'+e.style.cursor;})(" + element + ")"),
                  std::string(id) == "body" ? "|" : "solid|");
        EXPECT_EQ(InfoUrl(), "qlres://app/23/459");
    }
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(dialog->Model().Items().empty());
    EXPECT_EQ(Js("location.protocol"), "file:");
}

// The pointer over a page takes the keyboard focus into it, but never out of the address box,
// where the user may be typing.
TEST_F(ConstructorTest, ThePointerNeverTakesTheFocusFromTheAddressBox) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    const auto inside = [](wxWindow* focus, wxWindow* window) {
        for (wxWindow* w = focus; w; w = w->GetParent())
            if (w == window) return true;
        return false;
    };
    dialog->Raise();
    dialog->GetAddressBox()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return inside(wxWindow::FindFocus(), dialog->GetAddressBox()); }));
    ASSERT_TRUE(MoveOnto("first"));
    MoveOff();
    ASSERT_TRUE(MoveOnto("para"));
    EXPECT_TRUE(inside(wxWindow::FindFocus(), dialog->GetAddressBox()));

    dialog->GetBottomView()->GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return inside(wxWindow::FindFocus(), dialog->GetBottomView()->GetList()); }));
    MoveOff();
    ASSERT_TRUE(MoveOnto("first"));
    EXPECT_TRUE(WaitFor([&] { return inside(wxWindow::FindFocus(), Visual().GetWebView()); }));
    // The information the pointer brings up leaves the keyboard in the page.
    ASSERT_TRUE(WaitFor([&] { return InfoUrl() == "qlres://app/23/555"; }));
    Pump(300);
    EXPECT_TRUE(inside(wxWindow::FindFocus(), Visual().GetWebView()));
}

TEST_F(ConstructorTest, InitialItemsAreMarkedChangedAndRemoved) {
    const CString items = InitialItems();
    ASSERT_FALSE(items.IsEmpty());
    Open("/d/p.html", &items);
    ASSERT_EQ(dialog->Model().GetCounter(), 2);
    ASSERT_TRUE(WaitFor([&] { return dialog->GetBottomView()->GetList()->GetItemCount() == 2; }));
    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(WaitFor([&] { return StyleOf("para") == kParaMarked; })) << StyleOf("para");

    CWebTaskItemsListCtrl* list = dialog->GetBottomView()->GetList();
    CWebTaskItemsView* view = dialog->GetBottomView()->GetItemsView();
    // The absent element's item stays listed; Change finds nothing to edit.
    list->SelectOnlyItem(1);
    view->OnChangeElement();
    Pump(300);
    EXPECT_TRUE(edits.empty());
    list->SelectOnlyItem(0);
    view->OnChangeElement();
    ASSERT_TRUE(WaitFor([&] { return edits.size() == 1; }));
    EXPECT_FALSE(edits[0].second);

    // Remove asks first; No keeps the item.
    view->OnRemoveElement();
    EXPECT_EQ(messages.back(), 544);
    EXPECT_EQ(dialog->Model().Items().size(), 2u);
    answers[544] = IDYES;
    list->SelectOnlyItem(0);
    view->OnRemoveElement();
    ASSERT_EQ(dialog->Model().Items().size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return StyleOf("para") == "||||"; })) << StyleOf("para");
    EXPECT_EQ(Js("document.getElementById('para').getAttribute('style')"), "height:40px");
    view->UpdateWindowUI();
    list->SelectOnlyItem(0);
    view->OnRemoveElement();
    EXPECT_TRUE(dialog->Model().Items().empty());
    view->GetToolbar()->UpdateWindowUI();
    EXPECT_FALSE(view->GetToolbar()->GetToolEnabled(kCmdChangeElement));
    EXPECT_FALSE(view->GetToolbar()->GetToolEnabled(kCmdRemoveElement));
}

// The given marks show as soon as the document is there, while a picture of the page still
// loads; picking waits until the page has loaded.
TEST_F(ConstructorTest, GivenMarksShowBeforeThePageHasLoaded) {
    const CString items = InitialItems();
    ASSERT_FALSE(items.IsEmpty());
    Open("/d/p.html", &items);
    std::string slow = kPage;
    slow.insert(slow.find("</body>"), "<img src=\"/stalls.png\">");
    server.Route("/d/p.html", PageResponse(slow));
    server.Stall("/stalls.png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n");
    Tabs()->SetSelection(0);
    ASSERT_TRUE(WaitFor([&] { return StyleOf("para") == kParaMarked; })) << StyleOf("para");
    // The engine asks for the picture once on its way through the document, in its own time; the
    // server holds it back.
    EXPECT_TRUE(WaitFor([&] { return Downloads("/stalls.png") == 1; })) << Downloads("/stalls.png");
    EXPECT_FALSE(Visual().IsShowingCopy());
    Js("document.getElementById('first').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})), 'sent'");
    Pump(200);
    EXPECT_EQ(StyleOf("first"), "solid|1px|red|crosshair|");
    EXPECT_EQ(Visual().GetAcceptedMessages(), 0);
    Screenshot("constructor_marked_early");
}

// The markup as downloaded, also of an element around marked and outlined ones, while the page
// keeps its marks and outline.
TEST_F(ConstructorTest, TheSourceShownIsTheMarkupAsDownloaded) {
    const CString items = InitialItems();
    ASSERT_FALSE(items.IsEmpty());
    Open("/d/p.html", &items);
    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(WaitFor([&] { return StyleOf("para") == kParaMarked; })) << StyleOf("para");
    Js("document.getElementById('first').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})), 'sent'");
    ASSERT_TRUE(WaitFor([&] { return StyleOf("first").rfind("dotted|2px|rgb(51, 51, 51)|pointer", 0) == 0; }));
    const CString body = CString::FromUtf8(Js("document.body.getAttribute('mql')"));
    std::optional<std::string> source;
    Visual().GetCopy().GetOriginalHtml(body, CString(u"BODY"), [&](CString html) { source = html.ToUtf8(); });
    ASSERT_TRUE(WaitFor([&] { return source.has_value(); }));
    EXPECT_NE(source->find("style=\"border:1px solid red;cursor:crosshair;height:60px\""), std::string::npos)
        << *source;
    EXPECT_NE(source->find("style=\"height:40px\""), std::string::npos) << *source;
    EXPECT_EQ(source->find("dotted"), std::string::npos) << *source;
    EXPECT_EQ(StyleOf("para"), kParaMarked);
    EXPECT_EQ(StyleOf("first").rfind("dotted|2px|rgb(51, 51, 51)|pointer", 0), 0u) << StyleOf("first");
}

TEST_F(ConstructorTest, ANavigationAsksBeforeItDropsThePicks) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(MoveOnto("first")) << Visual().GetLocationUrl().ToUtf8() << " "
                                   << Js("document.documentElement.outerHTML");
    Click();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().size() == 1; }));

    Tabs()->SetSelection(1);
    dialog->GetAddressBox()->ChangeValue(server.Url("/other.html"));
    dialog->OnGo();
    EXPECT_EQ(messages.back(), 545);
    EXPECT_TRUE(WaitFor([&] { return dialog->Model().Tab().loaded; }));
    EXPECT_EQ(dialog->Model().Items().size(), 1u);  // No keeps everything

    // The same address in other letters drops the picks without a question.
    messages.clear();
    std::string upper = server.Url("/d/p.html");
    upper.replace(0, 4, "HTTP");
    dialog->GetAddressBox()->ChangeValue(upper);
    dialog->OnGo();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().empty(); }));
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(WaitFor([&] { return !Original().IsBusyCursorShown(); }));

    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(MoveOnto("first"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().size() == 1; }));
    Tabs()->SetSelection(1);
    answers[545] = IDYES;
    dialog->GetAddressBox()->ChangeValue(server.Url("/other.html"));
    dialog->OnGo();
    ASSERT_TRUE(WaitFor([&] { return Original().GetLocationUrl().ToUtf8() == server.Url("/other.html"); }));
    EXPECT_TRUE(dialog->Model().Items().empty());
    EXPECT_EQ(dialog->GetBottomView()->GetList()->GetItemCount(), 0);
    // The picked page's processed copy leaves the visual view; on a busy machine it may not have yet
    // when the original has loaded.
    EXPECT_TRUE(WaitFor([&] { return Visual().GetLocationUrl().Left(5) != CString(u"file:"); }))
        << Visual().GetLocationUrl().ToUtf8();

    // Only http and https are opened.
    dialog->GetAddressBox()->ChangeValue("ftp://example.org/");
    dialog->OnGo();
    EXPECT_EQ(dialog->GetStatusBar()->GetStatusText(0), "Only http and https addresses can be opened.");
}

TEST_F(ConstructorTest, ARedirectKeepsTheItems) {
    CString items(kInitialItems);
    Open("/redirect.html", &items, true, "/d/p.html");
    Pump(300);
    EXPECT_EQ(dialog->Model().Items().size(), 2u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dialog->GetAddressBox()->GetValue().ToStdString(), server.Url("/redirect.html"));
}

TEST_F(ConstructorTest, AFailedDownloadShowsOnceAndTheNextActivationRetries) {
    Open("/fails.html");
    const int before = Downloads("/fails.html");
    Tabs()->SetSelection(0);
    ASSERT_TRUE(WaitFor([&] { return std::count(messages.begin(), messages.end(), 546) == 1; }));
    Pump(300);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), 546), 1);
    EXPECT_FALSE(dialog->Model().Tab().failed);
    Tabs()->SetSelection(1);
    Tabs()->SetSelection(0);
    ASSERT_TRUE(WaitFor([&] { return std::count(messages.begin(), messages.end(), 546) == 2; }));
    EXPECT_EQ(Downloads("/fails.html"), before + 2);
}

// The message of a failed download keeps its words and adds why the download failed, as a run of
// the page says it: a page over the size limit (which the browser still shows) and an HTTP error.
// Once the box is answered the visual tab says the same, instead of staying white.
TEST_F(ConstructorTest, AFailedDownloadSaysWhyInItsMessageAndInTheVisualTab) {
    mq::ui::InstallWindowServices();
    CMessageBoxEx memory;
    CMessageBoxParams params;
    params.dwOptions = 6;
    memory.Init(401, 0, &params, CString::FromUtf8(::testing::TempDir() + "constructor_messages.xml"));
    boxes = &memory;
    std::string huge = "<html><body><h1>Large</h1><!--";
    huge.append((32u << 20) + 1024, ' ');
    huge += "--></body></html>";
    server.Route("/huge.html", PageResponse(huge));
    huge.clear();
    huge.shrink_to_fit();
    const std::string message =
        "Can't load Web page.\n\nPlease verify adress of Web page and your Internet settings in My Quorrel settings "
        "dialog.\n\n";
    const struct {
        const char* path;
        std::string reason;
        const char* screenshot;
    } cases[] = {
        {"/huge.html", server.Url("/huge.html") + " is larger than 32 MiB.", "constructor_page_too_large"},
        {"/fails.html", server.Url("/fails.html") + ": the server answered with HTTP status 500 Server Error.",
         "constructor_http_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Open(c.path, nullptr, false);
        // The box the click on the tab brings up, answered by Enter once it has the keyboard (and
        // closed by the test, failing, when it never gets it).
        CBoxTypist typist({WXK_RETURN}, wxMOD_NONE, c.screenshot);
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (wxDialog* box = CXDialogTemplate::OpenBox(); box && box->IsModal()) {
                ADD_FAILURE() << "the box never had the keyboard";
                box->EndModal(IDOK);
            }
        });
        guard.StartOnce(60000);
        ClickVisualTab();
        ASSERT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }, 60000)) << "no box came";
        EXPECT_EQ(Unwrapped(typist.Message().utf8_string()), message + c.reason);
        EXPECT_FALSE(dialog->Model().Tab().loaded);
        // The visual tab, still chosen, shows the message with the reason (its text as laid out,
        // blanks and line breaks taken as one blank).
        EXPECT_EQ(Tabs()->GetSelection(), 0);
        const auto shown = [&] {
            return Js("document.body ? document.body.innerText.replace(/\\s+/g, ' ').trim() : ''");
        };
        const std::string expected = mq::test::FlatBoxText(message + c.reason);
        EXPECT_TRUE(WaitFor([&] { return shown() == expected; })) << shown();
        Screenshot((std::string(c.screenshot) + "_visual_tab").c_str());
        dialog->Destroy();
        dialog = nullptr;
        Pump(100);
    }
}

// A click on the tip's close button, pressed and released as a hand does, closes the tip and
// nothing else: neither the press nor the release reaches the page under it, and nothing is
// picked. The next click on the page picks as before.
TEST_F(ConstructorTest, ClosingTheTipPicksNothingUnderIt) {
    server.Route("/heading.html",
                 PageResponse("<html><body style=\"margin:0\"><h1 id=\"head\" style=\"height:150px;margin:0\">Head"
                              "</h1><p id=\"after\" style=\"height:60px\">After</p></body></html>"));
    Open("/heading.html");
    CMFCBallonToolTip* tip = dialog->GetBallonTip();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tip->IsShown(); }));
    // The user goes to the visual tab while the tip is up (shown again should its time have run
    // out meanwhile).
    ClickVisualTab();
    ASSERT_TRUE(WaitFor([&] { return Visual().IsShowingCopy(); }));
    if (!tip->IsShown()) {
        shownTips.clear();
        tip->ShowTipList({{583, 547, 50, 80, mq::ui::HandleOf(dialog), CMFCBallonToolTip::kIconInfo}});
    }
    ASSERT_TRUE(WaitFor([&] { return tip->GetBalloon()->IsShownOnScreen(); }));
    // What of the pointer reaches the page.
    ASSERT_EQ(Js("window.seen = [];['mousedown', 'mouseup', 'click'].forEach(function (type) {"
                 "window.addEventListener(type, function (e) { seen.push(type + ' ' + e.target.id); }, true); });"
                 "'ready'"),
              "ready");
    wxWindow* close = tip->GetBalloon()->FindWindow(kBalloonCloseName);
    ASSERT_NE(close, nullptr);
    const wxPoint onClose = close->GetScreenRect().GetPosition() + close->GetSize() / 2;
    // The heading lies under the close button.
    const wxPoint inPage = Visual().GetWebView()->ScreenToClient(onClose);
    ASSERT_EQ(Js("document.elementFromPoint(" + std::to_string(inPage.x) + "," + std::to_string(inPage.y) + ").id"),
              "head");
    ScreenPicture("constructor_tip_over_page");
    wxUIActionSimulator sim;
    sim.MouseMove(onClose);
    Pump(150);
    sim.MouseDown();
    Pump(150);
    sim.MouseUp();
    ASSERT_TRUE(WaitFor([&] { return !tip->IsShown() && !tip->GetBalloon()->IsShown(); }));
    // A click on the page now: the page hears it first, and it is the only pick (a pick of the
    // heading would have come before it).
    const auto picked = [&] {
        std::vector<std::string> ids;
        for (const CMonitoringItem& item : dialog->Model().Items())
            ids.push_back(item.m_SubItems.empty() ? "" : item.m_SubItems.front().m_strIdAttr.ToUtf8());
        return ids;
    };
    ASSERT_TRUE(MoveOnto("after"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return !picked().empty() && picked().back() == "after"; }));
    EXPECT_EQ(picked(), std::vector<std::string>{"after"});
    EXPECT_EQ(edits.size(), 1u) << "the page-part editor opened for the heading";
    EXPECT_EQ(Js("seen.join()"), "mousedown after,mouseup after,click after");
}

TEST_F(ConstructorTest, NothingOfThePageRunsOrReachesTheProgram) {
    // In the original view the page's scripts run, but find neither channel nor picking script.
    server.Route("/script.html",
                 PageResponse("<html><head><title>t</title><script>document.title=(window.webkit&&"
                              "window.webkit.messageHandlers&&window.webkit.messageHandlers.mqpick)?'reached':'alone';"
                              "</script></head><body>x</body></html>"));
    Open("/script.html");
    EXPECT_EQ(Eval(Original(), "document.title").value_or(""), "alone");
    EXPECT_EQ(Eval(Original(), "typeof window.__mqPicker").value_or(""), "undefined");

    // The visual view gets the page straight from the program.
    dialog->GetTabView()->LoadPage(CString::FromUtf8(server.Url("/hostile.html")));
    Tabs()->ChangeSelection(0);
    ASSERT_TRUE(WaitFor([&] { return Visual().IsShowingCopy(); }));
    Pump(1500);
    EXPECT_EQ(Js("document.title"), "Kept");
    EXPECT_EQ(Js("location.protocol"), "file:");
    EXPECT_TRUE(edits.empty());
    const auto targets = server.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/refreshed.html"), 0);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/frame.html"), 0);

    // A forged message changes nothing; picking still works.
    const int accepted = Visual().GetAcceptedMessages();
    Visual().OnScriptMessage(
        R"({"kind":"click","load":99,"mql":"1","tag":"DIV","id":"","cls":"","name":"","html":""})");
    Visual().OnScriptMessage("not json");
    EXPECT_EQ(Visual().GetAcceptedMessages(), accepted);
    EXPECT_TRUE(edits.empty());
    ASSERT_TRUE(MoveOnto("js"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().size() == 1; }));
    EXPECT_EQ(Js("document.title"), "Kept");
    ASSERT_TRUE(MoveOnto("send"));
    Click();
    Pump(500);
    EXPECT_EQ(Js("location.protocol"), "file:");
    const auto later = server.Targets();
    EXPECT_EQ(std::count(later.begin(), later.end(), "/form"), 0);
}

// The original view runs the page's scripts: a frame a script inserts after a pick is no
// navigation of the user's.
TEST_F(ConstructorTest, AFrameThePageInsertsAfterAPickAsksAndDropsNothing) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(MoveOnto("first"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().size() == 1; }));

    Tabs()->SetSelection(1);
    Pump(200);
    messages.clear();
    EXPECT_EQ(Eval(Original(),
                   "(function(){var f=document.createElement('iframe');f.src='/other.html';"
                   "document.body.appendChild(f);return 'inserted';})()")
                  .value_or(""),
              "inserted");
    Pump(1000);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dialog->Model().Items().size(), 1u);
    EXPECT_EQ(dialog->GetBottomView()->GetList()->GetItemCount(), 1);
    EXPECT_EQ(Original().GetLocationUrl().ToUtf8(), server.Url("/d/p.html"));
    EXPECT_EQ(dialog->GetAddressBox()->GetValue().ToStdString(), server.Url("/d/p.html"));
    EXPECT_EQ(dialog->GetItemsAddress().ToUtf8(), server.Url("/d/p.html"));
}

// The numbered copies are the dialog's own: none is left in the temporary folder once it closes.
TEST_F(ConstructorTest, TheCopiesItWroteGoWhenItCloses) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    ASSERT_FALSE(TempFiles().empty());
    dialog->Destroy();
    dialog = nullptr;
    EXPECT_TRUE(WaitFor([&] { return TempFiles().empty(); })) << TempFiles().front();
}

TEST_F(ConstructorTest, ClosingWhileTheCopyDownloadsNeitherHangsNorCrashes) {
    server.Stall("/stalls.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>");
    server.Route("/start.html", PageResponse("<html><body>start</body></html>"));
    Open("/start.html");
    dialog->GetTabView()->LoadPage(CString::FromUtf8(server.Url("/stalls.html")));
    ASSERT_TRUE(WaitFor([&] { return Downloads("/stalls.html") == 1; }));
    dialog->Destroy();
    dialog = nullptr;
    EXPECT_TRUE(WaitFor([&] { return TempFiles().empty(); })) << TempFiles().front();
}

// A 20 MB page: the dialog stays responsive while the copy is made, and closing during the
// processing stops it without a crash or a file left behind.
TEST_F(ConstructorTest, ClosingWhileALargePageIsProcessedNeitherHangsNorCrashes) {
    std::string big = "<html><body>";
    while (big.size() < (20u << 20))
        big += "<div class=\"c\"><p>Some text <b>in bold</b> and a <a href=\"/x\">link</a></p></div>";
    big += "</body></html>";
    server.Route("/big.html", PageResponse(big));
    server.Route("/start.html", PageResponse("<html><body>start</body></html>"));
    Open("/start.html");
    dialog->GetTabView()->LoadPage(CString::FromUtf8(server.Url("/big.html")));
    ASSERT_TRUE(WaitFor([&] { return Downloads("/big.html") == 1; }));
    // The loop keeps running: timers fire and the dialog answers.
    bool fired = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    timer.StartOnce(50);
    ASSERT_TRUE(WaitFor([&] { return fired; }));
    EXPECT_TRUE(dialog->Model().Tab().underWay || dialog->Model().Tab().loaded);
    dialog->Destroy();
    dialog = nullptr;
    EXPECT_TRUE(WaitFor([&] { return TempFiles().empty(); })) << TempFiles().front();
}

// What the user picks is what a run watches: the element picked in the dialog, made into a vigilet
// from its answer as the main window does, is the page-element result when Tervane runs that
// vigilet on the same page.
TEST_F(ConstructorTest, APickedElementIsWhatTheRunOfItsVigiletFinds) {
    Open("/d/p.html");
    ASSERT_TRUE(ShowVisual());
    ASSERT_TRUE(MoveOnto("first"));
    Click();
    ASSERT_TRUE(WaitFor([&] { return dialog->Model().Items().size() == 1; }));
    const CString items = dialog->WriteItemsXml();
    const CString address = dialog->GetItemsAddress();

    tervane::test::TempFolder folder;
    CNewVigiletRequest request;
    request.m_strUrl = address;
    request.m_Elements = items;
    request.m_strSystemTemplatesFolder = CString::FromUtf8(MQ_SYSTEM_TEMPLATES);
    request.m_strVigiletsFolder = CString::FromUtf8(folder.Path() + "/");
    request.m_strSnapshotsFolder = CString::FromUtf8(folder.Path() + "/");
    CNewVigilet vigilet;
    CString error;
    ASSERT_TRUE(CVigiletFactory::CreateVigiletFromUrl(request, mq::clock::Now(), vigilet, error)) << error.ToUtf8();
    const CTaskData* download = vigilet.m_Items.Find(2);
    ASSERT_NE(download, nullptr);
    ASSERT_EQ(download->m_nType, 2);
    EXPECT_EQ(download->FindParam(PARAM_ID_URL)->m_strValue, address);
    EXPECT_EQ(download->FindParam(PARAM_ID_PAGE_ELEMENTS)->m_strValue, items);

    CTervaneApp tervane;
    tervane.Initialize(CString::FromUtf8(tervane::test::WriteSettings(folder)));
    std::atomic<bool> stop{false};
    ASSERT_TRUE(tervane.ExecuteTaskItem(&vigilet.m_Items, 2, &stop, nullptr));
    std::vector<std::string> elements;
    for (const CTaskRunResultData* result : tervane::test::Results(*vigilet.m_Items.Find(2)))
        if (result->m_nType == RESULT_TYPE_PAGEELEMENT) elements.push_back(result->m_vtValue2.GetText().ToUtf8());
    tervane.ReleaseItemData(vigilet.m_Items.Find(2), true);
    ASSERT_EQ(elements.size(), 1u);
    const std::string picked = dialog->Model().Items()[0].m_SubItems.front().m_strUniqueId.ToUtf8();
    EXPECT_NE(elements[0].find("<div id=\"first\""), std::string::npos) << elements[0];
    EXPECT_NE(elements[0].find("mql=\"" + picked + "\">"), std::string::npos) << picked << "\n" << elements[0];
    EXPECT_NE(elements[0].find("Hello"), std::string::npos) << elements[0];
    EXPECT_EQ(elements[0].find("Paragraph"), std::string::npos) << elements[0];
}

TEST(PagePartsEditor, NewAndChangedElements) {
    CTaskConstructorModel model;
    model.Counter() = 3;
    CMonitoringItem item = model.NewItem();
    auto* editor = new CWebTaskPartsEditor;
    editor->SetSettingsFile(CString(u"/nonexistent/webpage_parts_settings.xml"), item, true, true);
    ASSERT_TRUE(editor->Create(nullptr));
    editor->Show();
    Pump(100);
    EXPECT_EQ(editor->GetTitle(), "Create a new element for Web page");
    EXPECT_EQ(editor->FindWindow(wxID_OK)->GetLabel(), "Add new page element");
    wxPropertyGrid* grid = editor->GetGrid();
    EXPECT_EQ(grid->GetPropertyByName("name")->GetValueAsString(), "Item 004");
    EXPECT_EQ(grid->GetPropertyByName("type")->GetValueAsString(), "By Unique Id");
    EXPECT_EQ(grid->GetPropertyByName("id")->GetValueAsString(), "004");
    EXPECT_FALSE(grid->GetPropertyByName("id")->IsEnabled());
    EXPECT_EQ(grid->GetPropertyByName("background")->GetValueAsString(), "#EC4E3B");
    Screenshot("parts_editor");

    CWebTaskPartsEditor::SetColourChooserForTesting(
        [](wxWindow*, const wxColour&) -> std::optional<wxColour> { return wxColour(1, 2, 3); });
    grid->SelectProperty("background", true);
    Pump(100);
    wxWindow* buttons = grid->GetEditorControlSecondary();
    ASSERT_NE(buttons, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, buttons->GetChildren().front()->GetId());
    press.SetEventObject(buttons->GetChildren().front());
    buttons->GetChildren().front()->GetEventHandler()->ProcessEvent(press);
    Pump(100);
    CWebTaskPartsEditor::SetColourChooserForTesting(nullptr);
    editor->Bind(wxEVT_SHOW, [](wxShowEvent&) {});
    editor->CallAfter([editor] { editor->OnOK(); });
    editor->Hide();
    editor->CallAfter([editor] {});
    // OnOK ends a modal run; the values are read before it.
    CMonitoringItem result;
    editor->ShowModal();
    editor->GetPartData(result);
    EXPECT_EQ(result.m_clrBackground, RGB(1, 2, 3));
    EXPECT_EQ(result.m_nId, 4);
    EXPECT_EQ(result.m_strType, CString(u"By Unique Id"));
    EXPECT_TRUE(result.m_SubItems.empty());
    editor->Destroy();

    // A changed element with a type of another kind keeps it.
    item.m_strType = u"By ID html attribute";
    auto* changed = new CWebTaskPartsEditor;
    changed->SetSettingsFile(CString(u"/nonexistent/webpage_parts_settings.xml"), item, false, true);
    ASSERT_TRUE(changed->Create(nullptr));
    changed->Show();
    Pump(100);
    EXPECT_EQ(changed->GetTitle(), "Change a  element for Web page");
    EXPECT_EQ(changed->FindWindow(wxID_OK)->GetLabel(), "Save page element");
    changed->Hide();
    changed->CallAfter([changed] { changed->OnOK(); });
    changed->ShowModal();
    changed->GetPartData(result);
    EXPECT_EQ(result.m_strType, CString(u"By ID html attribute"));
    EXPECT_EQ(result.m_nType, 2);
    changed->Destroy();
    Pump(50);
}

// Tab goes round the constructor as it is shown, the address box among its stops, and every stop
// draws that it has the keyboard: the page views a frame while they hold it.
TEST_F(ConstructorTest, EveryStopOfTabShowsTheKeyboardTheAddressBoxToo) {
    Open("/d/p.html");
    dialog->Raise();
    ASSERT_TRUE(WaitFor([&] { return dialog->IsActive(); })) << "the test needs the dialog to have the keyboard";
    const std::vector<mq::test::CSeenStop> stops = mq::test::WalkByTab(dialog);
    std::string ring;
    for (const mq::test::CSeenStop& stop : stops) ring += "\n  " + mq::test::Describe(stop);
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                            [&](const mq::test::CSeenStop& stop) {
                                return gtk_widget_is_ancestor(stop.widget, dialog->GetAddressBox()->GetHandle());
                            }))
        << "no address box in" << ring;
    for (const std::string& fault : mq::test::StopsNotShowingKeyboard(dialog, stops, false, "constructor_tab"))
        ADD_FAILURE() << fault << "\nring:" << ring;
}
