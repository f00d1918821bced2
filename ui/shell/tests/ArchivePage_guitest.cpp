// The archived page view and the information pane in the main window on the X display: a stored
// result chosen in the tree opens in view 3 with its facts in the pane, the archive's address box
// opens archive files and nothing outside, the frame's messages (a box's choice, a pane's close
// button, an address to open, the splash line).
#include "ArchiveFixture.h"
#include "ArchivePageRules.h"
#include "ArchiveViews.h"
#include "Bars.h"
#include "BrowserView.h"
#include "ColumnTreeInputKit.h"
#include "FrameFixture.h"
#include "KeyboardFocus.h"
#include "ResultArchiveIfoPanel.h"
#include "ResultArchiveView.h"
#include "ResultArchiveViewBar.h"
#include "ResultStore.h"
#include "RibbonKeyboard.h"
#include "SplashWnd.h"
#include "TabWalk.h"
#include "TaskView.h"
#include "WebTestKit.h"
#include "WxText.h"

#include <wx/aui/framemanager.h>
#include <wx/uiaction.h>

using mq::archive::CArchiveResultKey;
using mq::test::Eval;
using mq::test::WaitFor;

namespace {

// Main frame over an archive with one run and a file outside it; settings written before Open put
// both archive panes on screen.
class ArchivePageTest : public CFrameFixture {
protected:
    void SetUp() override {
        // Runs ahead of the base SetUp and Open, which create the frame and its web views.
        mq::test::PrepareWebKitForXvfb();
        CFrameFixture::SetUp();
        // The archive is made under the fixture's home, so every test starts from its own files.
        m_archive = home.Root() + "/archive";
        m_run = archivetest::WriteRun(m_archive, "Alpha (1)", "01-01-2010 10-00-00-000", "Alpha", "{A}",
                                      "01/01/2010 10:00:00");
        mq::fs::MakeDirectories(home.Root() + "/outside");
        // A page outside the archive, used to check that the archive's box refuses it.
        archivetest::WriteText(home.Root() + "/outside/secret.html", "<p>outside</p>");
        // The archive path ends with a slash.
        WriteSettings({{"ResultArchivePath", m_archive + "/"},
                       {"ResultArchiveGroupingType", "1"},
                       {"ResultArchiveSortDirection", "1"},
                       {"ResultArchiveShowItemPanel", "yes"},
                       {"ResultArchiveShowInfoPanel", "yes"}});
        Open();
        m_pView = m_pFrame->GetResultArchiveView();
        ASSERT_NE(m_pView, nullptr);
        ASSERT_NE(m_pFrame->GetInfoPanel(), nullptr);
    }

    std::string Location() const { return m_pView->GetLocationUrl().ToUtf8(); }
    // Built from the real path so a link in the home's path does not break the comparison with the
    // view's address.
    std::string PageUrl() const { return mq::archive::FileUrlFromPath(mq::fs::RealPath(m_run + "/page.html")); }
    // The address box of view 3, the archive's.
    std::string ArchiveBox() const { return mq::ui::FromWx(m_pFrame->GetAddressCombo(3)->GetValue()).ToUtf8(); }
    // The information pane's text once template `id` has its values in.
    std::optional<std::string> InfoText(int id) {
        mq::ui::CHtmlCtrlEx* html = m_pFrame->GetInfoPanel()->GetHtmlCtrl();
        const std::string url = "qlres://app/23/" + std::to_string(id);
        std::optional<std::string> text;
        WaitFor([&] {
            // Yields the pane's text, whitespace collapsed, only once it shows this template fully
            // loaded and no span whose id begins with "%" remains unfilled; otherwise null, so
            // WaitFor goes on.
            text =
                Eval(*html, "location.href === '" + url +
                                "' && document.readyState === 'complete' && !document.querySelector('span[id^=\"%\"]')"
                                " ? document.body.innerText.replace(/\\s+/g, ' ').trim() : null");
            return text && !text->empty();
        });
        // May be empty or stale when WaitFor ran out of time, and the callers compare it as it is.
        return text;
    }
    // The root's first child is a run and that run's first child is a result; nullptr when any
    // level is missing.
    HTREEITEM FirstResult(CMFCColumnTreeCtrlEx& tree) {
        HTREEITEM root = tree.GetRootItem();
        HTREEITEM run = root ? tree.GetChildItem(root) : nullptr;
        return run ? tree.GetChildItem(run) : nullptr;
    }

    std::string m_archive;
    std::string m_run;
    CResultArchiveView* m_pView = nullptr;
};

}  // namespace

TEST_F(ArchivePageTest, AResultOpensInViewThreeWithItsFacts) {
    CResultArchiveViewBar* pane = m_pFrame->GetArchivePane();
    ASSERT_NE(pane, nullptr);
    HTREEITEM result = FirstResult(*pane->GetTree());
    ASSERT_NE(result, nullptr);
    pane->SelectAndShow(result);
    EXPECT_EQ(m_pFrame->GetCurrentView(), 3);
    ASSERT_TRUE(WaitFor([&] { return Location() == PageUrl(); }));
    EXPECT_TRUE(m_pView->HasResult());
    const std::string path = mq::fs::RealPath(m_run + "/page.html");
    // Template 458 lists the result's name, file, creation time and Id.
    EXPECT_EQ(InfoText(458), "Name: page.html Filename: " + m_run + "/page.html Created: 01/01/2010 10:00:00 Id: {A}");
    // The box shows the address the snapshot was taken from, not its file.
    ASSERT_TRUE(WaitFor([&] { return ArchiveBox() == "http://a.example/"; })) << ArchiveBox();
    // The status bar's message pane shows the result's file.
    EXPECT_EQ(m_pFrame->GetStatusBarEx()->GetElementText(CMainFrame::kMessagePane).ToUtf8(), m_run + "/page.html");
    EXPECT_EQ(Eval(*m_pView, "document.body.textContent"), "page");
    mq::test::Screenshot("archive_page_in_frame");

    // A group: "No information", no result.
    pane->SelectAndShow(pane->GetTree()->GetRootItem());
    EXPECT_EQ(InfoText(459), "No information");
    EXPECT_FALSE(m_pView->HasResult());
    EXPECT_EQ(ArchiveBox(), "");
}

TEST_F(ArchivePageTest, TheFocusedVigiletsFactsFollowTheListsFocus) {
    const std::string alpha = AddVigilet("Alpha watch", "fake:ok");
    const std::string beta = AddVigilet("Beta watch", "fake:ok");
    m_pFrame->ExecuteCommand(342);
    m_pFrame->SelectMainView(0);
    CTaskView* list = m_pFrame->GetTaskView();
    ASSERT_NE(list, nullptr);
    // Beta first, then Alpha, so the second selection must change the pane's text.
    for (const std::string& path : {beta, alpha}) {
        SCOPED_TRACE(path);
        list->SelectRow(list->Model().RowOfPath(CString(path)));
        const std::string name = path == beta ? "Beta watch" : "Alpha watch";
        std::optional<std::string> text;
        ASSERT_TRUE(WaitFor([&] {
            // Template 461 must name the focused vigilet, and its text and the status bar must
            // hold its path.
            text = InfoText(461);
            return text && text->find(name) != std::string::npos;
        })) << text.value_or("");
        EXPECT_NE(text->find(path), std::string::npos) << *text;
        EXPECT_EQ(m_pFrame->GetStatusBarEx()->GetElementText(CMainFrame::kMessagePane).ToUtf8(), path);
    }
}

TEST_F(ArchivePageTest, ArchiveBoxOpensArchiveFilesOnly) {
    m_pFrame->SelectMainView(3);
    CMFCToolBarComboBoxButtonEx* box = m_pFrame->GetAddressCombo(3);
    ASSERT_NE(box, nullptr);
    // ChangeValue sets the text, and OnComboButtonSelChange then acts as if the user had chosen
    // it.
    box->ChangeValue(mq::ui::ToWx(CString::FromUtf8(home.Root() + "/outside/secret.html")));
    m_pFrame->OnComboButtonSelChange(mq::shell::kArchiveAddressCombo);
    mq::test::Pump(500);
    // The view must not go to the file outside the archive.
    EXPECT_NE(Location().find("/outside/"), 0u);
    EXPECT_EQ(Location().find("/outside/"), std::string::npos);

    box->ChangeValue(mq::ui::ToWx(CString::FromUtf8(m_run + "/page.html")));
    m_pFrame->OnComboButtonSelChange(mq::shell::kArchiveAddressCombo);
    ASSERT_TRUE(WaitFor([&] { return Location() == PageUrl(); }));
    // Opened by its address and not from the tree, the page brings no facts into the pane.
    EXPECT_EQ(InfoText(459), "No information");
}

TEST_F(ArchivePageTest, OpenUrlSwitchesToTheViewAndIgnoresBlankAndScript) {
    m_pFrame->SelectMainView(0);
    // about:blank and javascript: addresses are ignored, so the view stays 0.
    m_pFrame->OnOpenUrl(u"about:blank", {});
    m_pFrame->OnOpenUrl(u"javascript:void(0)", {});
    EXPECT_EQ(m_pFrame->GetCurrentView(), 0);
    // A key made from the store's current generation and result reference (0, 0) lets the view
    // hold a result for the page.
    const CArchiveResultKey key{m_pApp->m_ResultStore.GetGeneration(),
                                CResultArchivePreviewVariants::MakeResultReference(0, 0)};
    m_pFrame->OnOpenUrl(CString::FromUtf8(m_run + "/page.html"), key);
    EXPECT_EQ(m_pFrame->GetCurrentView(), 3);
    EXPECT_TRUE(m_pView->HasResult());
    ASSERT_TRUE(WaitFor([&] { return Location() == PageUrl(); }));
}

TEST_F(ArchivePageTest, ClosingAPaneHidesItAndItsSettingFollows) {
    wxAuiManager* aui = wxAuiManager::GetManager(m_pFrame->GetInfoPanel());
    ASSERT_NE(aui, nullptr);
    wxAuiPaneInfo& info = aui->GetPane(m_pFrame->GetInfoPanel());
    ASSERT_TRUE(info.IsShown());
    EXPECT_TRUE(info.HasCloseButton());
    // The same pane-close event the pane's close button sends, processed by the frame's manager.
    wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
    close.SetManager(aui);
    close.SetPane(&info);
    aui->ProcessEvent(close);
    EXPECT_FALSE(aui->GetPane(m_pFrame->GetInfoPanel()).IsShown());
    // Only the information pane's setting goes off; the item pane's stays on.
    EXPECT_FALSE(m_pApp->GetBool(u"ResultArchiveShowInfoPanel"));
    EXPECT_TRUE(m_pApp->GetBool(u"ResultArchiveShowItemPanel"));
}

TEST_F(ArchivePageTest, SplashLineShowsTheRunBeingRead) {
    CSplashWnd::EnableSplashScreen(true);
    ASSERT_EQ(CSplashWnd::ShowSplashScreen(0, 560, m_pFrame), 1);
    // The run's path is shown relative, prefixed with "..".
    m_pFrame->OnUpdateSplashText(u"/Alpha (1)/01-01-2010 10-00-00-000", false);
    EXPECT_EQ(CSplashWnd::Instance()->GetStatusText().ToUtf8(),
              "Loading snapshots from \"../Alpha (1)/01-01-2010 10-00-00-000\"");
    // True as the second argument clears the line.
    m_pFrame->OnUpdateSplashText(u"/x/y", true);
    EXPECT_TRUE(CSplashWnd::Instance()->GetStatusText().IsEmpty());
    // In autorun mode no line is shown at all.
    m_pApp->m_bAutorun = true;
    m_pFrame->OnUpdateSplashText(u"/x/y", false);
    EXPECT_TRUE(CSplashWnd::Instance()->GetStatusText().IsEmpty()) << "nothing with /autorun";
    m_pApp->m_bAutorun = false;
    CSplashWnd::HideSplashScreen();
}

TEST_F(ArchivePageTest, BrowseUrlOpensTheShownSnapshotsAddressInTheBrowser) {
    mq::test::CannedHttpServer server;
    server.Route("/live", mq::test::HtmlPage("<p id=\"live\">the page today</p>"));
    // A second vigilet whose snapshot was taken from the local server, and one without an address.
    const std::string live =
        archivetest::WriteRun(m_archive, "Live (2)", "02-01-2010 10-00-00-000", "Live", "{L}", "02/01/2010 10:00:00");
    archivetest::WriteText(
        live + "/Live.ql_info",
        archivetest::InfoXml("Live", "{L}", "02/01/2010 10:00:00",
                             std::vector<std::pair<std::string, std::string>>{{"page.html", server.Url("/live")}}));
    const std::string none =
        archivetest::WriteRun(m_archive, "None (3)", "03-01-2010 10-00-00-000", "None", "{N}", "03/01/2010 10:00:00");
    archivetest::WriteText(none + "/None.ql_info",
                           archivetest::InfoXml("None", "{N}", "03/01/2010 10:00:00",
                                                std::vector<std::pair<std::string, std::string>>{{"page.html", ""}}));
    m_pFrame->ExecuteCommand(491);  // Refresh reads them
    CResultArchiveViewBar* pane = m_pFrame->GetArchivePane();
    CMFCColumnTreeCtrlEx& tree = *pane->GetTree();
    // Finds the top-level row whose first column is the vigilet's name, expands it and its first
    // run, and returns that run's first result; nullptr when no row has the name.
    auto result = [&](const std::string& vigilet) -> HTREEITEM {
        for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root))
            if (tree.GetItemText(root, 0).ToUtf8() == vigilet) {
                tree.Expand(root, TVE_EXPAND);
                const HTREEITEM run = tree.GetChildItem(root);
                tree.Expand(run, TVE_EXPAND);
                return tree.GetChildItem(run);
            }
        return nullptr;
    };
    // The user clicks the snapshot's row, then "Browse url" on the ribbon.
    const auto click = [&](HTREEITEM item) {
        // An ASSERT inside this lambda ends only the lambda, so the test goes on after a failed
        // click.
        ASSERT_NE(item, nullptr);
        tree.EnsureVisible(item);
        const wxRect cell = mq::test::WaitForTreeCell(tree, item);
        // Thirty pixels into the cell and halfway down, so the click lands on the row.
        mq::test::ClickTreeAt(tree, wxPoint(cell.x + 30, cell.y + cell.height / 2));
        ASSERT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == item && m_pFrame->GetCurrentView() == 3; }));
    };
    click(result("None"));
    ASSERT_TRUE(WaitFor([&] { return m_pView->HasResult() && Location().find("None") != std::string::npos; }))
        << Location();
    EXPECT_EQ(ArchiveBox(), "");
    // With no address the box is empty and Browse url is disabled.
    EXPECT_FALSE(m_pFrame->IsCommandEnabled(61448)) << "no address: nothing to browse";

    click(result("Live"));
    ASSERT_TRUE(WaitFor([&] { return ArchiveBox() == server.Url("/live"); })) << ArchiveBox();
    mq::test::Screenshot("archive_snapshot_address");
    ClickRibbonCommand(*m_pFrame, 61448);
    // Browse url switches to view 1, the browser, which loads the live page; the long wait allows
    // for that load.
    ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetCurrentView() == 1; }));
    CWebBrowserView* browser = m_pFrame->GetWebBrowserView();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(WaitFor([&] { return browser->GetLocationUrl().ToUtf8() == server.Url("/live"); }, 60000))
        << browser->GetLocationUrl().ToUtf8();
    EXPECT_EQ(mq::ui::FromWx(m_pFrame->GetAddressCombo(1)->GetValue()).ToUtf8(), server.Url("/live"));
    EXPECT_TRUE(
        WaitFor([&] { return Eval(*browser, "document.getElementById('live').textContent") == "the page today"; }));
    mq::test::Screenshot("archive_browse_url");
}

TEST_F(ArchivePageTest, AnAddressTheArchiveBoxDoesNotOpenSaysWhy) {
    CResultArchiveViewBar* pane = m_pFrame->GetArchivePane();
    pane->SelectAndShow(FirstResult(*pane->GetTree()));
    ASSERT_TRUE(WaitFor([&] { return Location() == PageUrl(); }));
    m_pFrame->Raise();
    mq::test::Pump(200);
    // The user clicks into the archive's box, types an address that is no web address, Enter.
    CMFCToolBarComboBoxButtonEx* box = m_pFrame->GetAddressCombo(3);
    wxUIActionSimulator input;
    const wxRect rect = box->GetScreenRect();
    input.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    input.MouseClick();
    mq::test::Pump(100);
    // Ctrl+A selects the box's text so the typed address replaces it.
    input.Char('A', wxMOD_CONTROL);
    input.Text("htp://x");
    input.Char(WXK_RETURN);
    EXPECT_TRUE(WaitFor([&] {
        return m_pFrame->GetStatusBarEx()->GetElementText(CMainFrame::kMessagePane) ==
               CString(u"Only files of the snapshots archive and http and https addresses can be opened here.");
    })) << m_pFrame->GetStatusBarEx()->GetElementText(CMainFrame::kMessagePane).ToUtf8();
    EXPECT_EQ(ArchiveBox(), "htp://x");
    // The refused address stays in the box for the user to fix, and the view keeps the snapshot.
    EXPECT_EQ(Location(), PageUrl()) << "the snapshot stays";
    mq::test::Screenshot("archive_box_refused");
}

TEST_F(ArchivePageTest, AClickOnASnapshotLeavesTheKeyboardWithTheTree) {
    // A second run of the same vigilet gives a row after the result for Down to reach.
    archivetest::WriteRun(m_archive, "Alpha (1)", "02-01-2010 10-00-00-000", "Alpha", "{A}", "02/01/2010 10:00:00");
    m_pFrame->ExecuteCommand(491);  // Refresh reads the second run
    m_pFrame->SelectMainView(0);
    m_pFrame->Raise();
    CMFCColumnTreeCtrlEx& tree = *m_pFrame->GetArchivePane()->GetTree();
    const HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    tree.Expand(root, TVE_EXPAND);
    const HTREEITEM run = tree.GetChildItem(root);
    ASSERT_NE(run, nullptr);
    const HTREEITEM nextRun = tree.GetNextSiblingItem(run);
    ASSERT_NE(nextRun, nullptr);
    tree.Expand(run, TVE_EXPAND);
    const HTREEITEM result = tree.GetChildItem(run);
    ASSERT_NE(result, nullptr);
    // The result is its run's only child, so Down from it goes to the next run.
    ASSERT_EQ(tree.GetNextSiblingItem(result), nullptr);

    // A click on the snapshot's row: the page view shows it, loaded whole, and the keyboard stays
    // with the tree, whose Down goes on to the next row.
    const wxRect cell = mq::test::WaitForTreeCell(tree, result);
    mq::test::ClickTreeAt(tree, wxPoint(cell.x + 30, cell.y + cell.height / 2));
    ASSERT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == result && m_pFrame->GetCurrentView() == 3; }));
    // The keyboard is checked only after the page has finished loading and 300 ms more, so the
    // check covers the whole load.
    ASSERT_TRUE(WaitFor([&] { return m_pView->HasResult() && Eval(*m_pView, "document.readyState") == "complete"; }));
    mq::test::Pump(300);
    EXPECT_TRUE(HoldsKeyboard(&tree));
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == nextRun; })) << "Down moves the tree's selection";
    mq::test::Screenshot("archive_tree_keeps_the_keyboard");

    // A click into the page gives it the keyboard.
    wxUIActionSimulator mouse;
    // The middle of the page view, inside the page.
    mouse.MouseMove(m_pView->ClientToScreen(wxPoint(m_pView->GetClientSize().x / 2, m_pView->GetClientSize().y / 2)));
    mq::test::Pump(50);
    mouse.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return HoldsKeyboard(m_pView); }));
}

TEST_F(ArchivePageTest, ViewSnapshotsByKeysLeavesTheKeyboardWithTheTreeAndF10ReachesTheRibbon) {
    const std::string path = AddVigilet("Alpha watch", "fake:ok");
    m_pFrame->ExecuteCommand(342);
    m_pFrame->SelectMainView(0);
    CTaskView* list = m_pFrame->GetTaskView();
    ASSERT_NE(list, nullptr);
    const int row = list->Model().RowOfPath(CString(path));
    mq::vigilets::CInfoRecord record;
    ASSERT_TRUE(list->Model().Record(row, record));
    // A snapshot of this vigilet in the archive, read by Refresh.
    archivetest::WriteRun(m_archive, "Alpha watch", "02-01-2010 10-00-00-000", "Alpha watch", record[3].ToUtf8(),
                          "02/01/2010 10:00:00");
    m_pFrame->ExecuteCommand(491);
    m_pFrame->Raise();
    list->SelectRow(list->Model().RowOfPath(CString(path)));
    // The keyboard starts on the list itself, where Shift+F10 opens the row's menu.
    list->GetList()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(list->GetList()); }));
    mq::shell::CRibbonKeyboard& keys = *m_pFrame->GetRibbonKeyboard();
    CMFCColumnTreeCtrlEx& tree = *m_pFrame->GetArchivePane()->GetTree();

    // "View snapshots" from the row's menu by keys: Shift+F10, End to its last item, Return.
    wxUIActionSimulator sim;
    std::string marked;
    wxTimer look;
    // Every 20 ms, reads the label of the item selected in the shown menu; each new label is acted
    // on once: End until "View snapshots" is selected, then Return.
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkMenu* menu = ShownPopupMenu();
        GtkWidget* item = menu ? gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) : nullptr;
        const char* label = item ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
        // No menu, no selected item, or the same label as before: nothing to press.
        if (!label || marked == label) return;
        marked = label;
        wxUIActionSimulator menuKeys;
        menuKeys.Char(marked == "View snapshots" ? WXK_RETURN : WXK_END);
    });
    look.Start(20);
    sim.Char(WXK_F10, wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return m_pFrame->GetCurrentView() == 3 && tree.GetSelectedItem() != nullptr; }));
    // Stopped once the view has switched, so no key goes to later windows.
    look.Stop();
    ASSERT_TRUE(WaitFor([&] { return m_pView->HasResult(); }));
    const HTREEITEM chosen = tree.GetSelectedItem();
    mq::test::Pump(300);
    // The tree holds the keyboard, marked, on the snapshot chosen.
    EXPECT_TRUE(HoldsKeyboard(&tree));
    // The tree must hold the keyboard and also show its focus ring.
    EXPECT_TRUE(mq::ui::FocusRingShown(&tree));

    // F10 at once: the keyboard on the ribbon's tab, marked; the tree keeps its choice.
    sim.Char(WXK_F10);
    EXPECT_TRUE(WaitFor([&] { return keys.IsOnTab(); }));
    mq::test::Pump(300);
    mq::test::Screenshot("archive_f10_after_view_snapshots");
    EXPECT_TRUE(HoldsKeyboard(m_pFrame->GetRibbon()));
    EXPECT_EQ(tree.GetSelectedItem(), chosen);
    // Escape: back to the tree.
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !keys.IsOnRibbon() && HoldsKeyboard(&tree); }));

    // A letter typed into the tree opens its find-as-you-type box, which chooses the first row
    // that begins with it ("Alpha"); F10 then closes the box and puts the keyboard on the ribbon
    // all the same, the row found still chosen.
    sim.Char('a');
    ASSERT_TRUE(WaitFor([&] { return mq::test::ShownFindBoxText().has_value(); })) << "no search box";
    // Typing 'a' chooses the root, whose name begins with it.
    EXPECT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == tree.GetRootItem(); }));
    mq::test::Screenshot("archive_tree_search_box");
    sim.Char(WXK_F10);
    EXPECT_TRUE(WaitFor([&] { return keys.IsOnTab() && !mq::test::ShownFindBoxText(); }));
    mq::test::Pump(300);
    mq::test::Screenshot("archive_f10_after_typing_in_the_tree");
    EXPECT_TRUE(HoldsKeyboard(m_pFrame->GetRibbon()));
    // Closing the find box by F10 keeps the row it chose.
    EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !keys.IsOnRibbon() && HoldsKeyboard(&tree); }));
}

namespace {

// Needs a window manager, which gives the window the keyboard: run under openbox
// (tests/with_desktop.sh --openbox).
class ArchivePageWmTest : public ArchivePageTest {};

}  // namespace

// The archived pages with a few runs in the tree, a snapshot chosen: Tab and Shift+Tab from the
// tree go round the window through the archived page, and every stop they reach shows that it has
// the keyboard; the tree's header, which a click sorts nothing by, is no stop.
TEST_F(ArchivePageWmTest, EveryTabStopFromTheTreeShowsTheKeyboard) {
    // Two more runs, so the tree has several rows around the chosen snapshot.
    archivetest::WriteRun(m_archive, "Alpha (1)", "02-01-2010 10-00-00-000", "Alpha", "{A}", "02/01/2010 10:00:00");
    archivetest::WriteRun(m_archive, "Beta", "03-01-2010 10-00-00-000", "Beta", "{B}", "03/01/2010 10:00:00");
    m_pFrame->ExecuteCommand(491);  // Refresh reads the new runs
    m_pFrame->SelectMainView(3);
    m_pFrame->Raise();
    // Tab works only when the frame is the active window, so the test stops without it.
    ASSERT_TRUE(WaitFor([&] { return m_pFrame->IsActive(); })) << "the test needs the window to have the keyboard";
    CMFCColumnTreeCtrlEx& tree = *m_pFrame->GetArchivePane()->GetTree();
    const HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    tree.Expand(root, TVE_EXPAND);
    tree.Expand(tree.GetChildItem(root), TVE_EXPAND);
    const HTREEITEM result = FirstResult(tree);
    ASSERT_NE(result, nullptr);
    const wxRect cell = mq::test::WaitForTreeCell(tree, result);
    mq::test::ClickTreeAt(tree, wxPoint(cell.x + 30, cell.y + cell.height / 2));
    ASSERT_TRUE(WaitFor([&] { return tree.GetSelectedItem() == result && m_pView->HasResult(); }));
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_pView, "document.readyState") == "complete"; }));

    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "Shift+Tab" : "Tab");
        // Each direction starts from a click on the snapshot, so the walk begins at the tree.
        mq::test::ClickTreeAt(tree, wxPoint(cell.x + 30, cell.y + cell.height / 2));
        ASSERT_TRUE(WaitFor([&] { return HoldsKeyboard(&tree); }));
        // Walks the whole ring in the given direction, checks each stop shows the keyboard, and
        // returns the stops seen, with screenshots named by the prefix.
        const auto stops = mq::test::ExpectEveryStopShowsTheKeyboard(
            m_pFrame, backward ? "archive_shift_tab" : "archive_tab", backward);
        // How many stops belong to the given window; each of the three checked must be exactly
        // one.
        const auto count = [&](wxWindow* window) {
            return std::count_if(stops.begin(), stops.end(),
                                 [&](const mq::test::CSeenStop& stop) { return mq::test::Holds(stop, window); });
        };
        std::string ring;
        // The whole ring is added to failure messages to show which stops were reached.
        for (const mq::test::CSeenStop& stop : stops) ring += "\n  " + mq::test::Describe(stop);
        SCOPED_TRACE("ring:" + ring);
        EXPECT_EQ(count(&tree), 1) << "the tree is one stop, its header none";
        EXPECT_EQ(count(m_pView), 1) << "the archived page is a stop";
        EXPECT_EQ(count(m_pFrame->GetInfoPanel()), 1) << "the information pane is a stop";
    }
}
