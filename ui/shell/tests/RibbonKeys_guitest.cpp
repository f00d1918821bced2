// The ribbon of the real main window from the keyboard alone (F10, a lone Alt, the arrows, Tab,
// Enter, Escape) with the fake run plug-in, and the keys named in the ribbon's tooltips.
#include "CommandTable.h"
#include "FrameFixture.h"
#include "KeyboardFocus.h"
#include "MakerAddresses.h"
#include "RibbonKeyboard.h"
#include "TaskView.h"
#include "TervaneApp.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/menu.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

using mq::test::WaitFor;
using namespace mq::shell;

namespace {

bool IsInside(const wxWindow* window, const wxWindow* container) {
    for (; window; window = window->GetParent()) {
        if (window == container) return true;
    }
    return false;
}

class RibbonKeysTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        WriteSettings({{"AnalyzeTaskPeriodSec", "3600"}});
    }
    CMainFrame* OpenWithList() {
        CMainFrame* frame = Open();
        frame->Raise();
        List()->SetFocus();
        EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == List(); }));
        return frame;
    }
    wxWindow* List() { return m_pFrame->GetTaskView()->GetList(); }
    CRibbonKeyboard& Keys() { return *m_pFrame->GetRibbonKeyboard(); }
    // A key, then the state it leads to.
    void Press(int key, const std::function<bool()>& then, int modifiers = wxMOD_NONE) {
        m_Sim.Char(key, modifiers);
        EXPECT_TRUE(WaitFor(then)) << "after key " << key;
    }
    void PressTo(int key, int command) {
        Press(key, [&] { return Keys().GetFocusedCommand() == command; });
        EXPECT_EQ(Keys().GetFocusedCommand(), command);
    }
    // The tooltip a ribbon button shows under the pointer.
    wxString RibbonTooltip(int command) {
        wxRibbonButtonBar* bar = m_pFrame->FindRibbonButtonBar(command);
        if (!bar) return "(no button)";
        const wxRect rect = bar->GetItemRect(WxIdOf(command));
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        motion.SetEventObject(bar);
        bar->ProcessWindowEvent(motion);
        return bar->GetToolTipText();
    }

    wxUIActionSimulator m_Sim;
};

}  // namespace

TEST_F(RibbonKeysTest, F10TheArrowsAndEnterRunTheSelectedVigiletAndEscapeReturnsToTheList) {
    const std::string alpha = AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = OpenWithList();
    const CTaskListEntry* entry = m_pApp->m_TaskModel.GetVigiletListEntry(0);
    auto results = [&] {
        std::lock_guard<std::mutex> guard(m_pApp->m_ThreadManager.GetLock());
        return entry->m_nState == VIGILET_STATE_NONE ? entry->m_nResultCount : -1;
    };
    // It ran once at the start, being due.
    ASSERT_TRUE(WaitFor([&] { return results() == 1; }));
    CTaskView& view = *frame->GetTaskView();
    view.SelectRow(view.Model().RowOfPath(CString(alpha)));

    // F10: the keyboard on the active tab, "Vigilets".
    Press(WXK_F10, [&] { return Keys().IsOnTab() && IsInside(wxWindow::FindFocus(), frame->GetRibbon()); });
    EXPECT_EQ(frame->GetRibbon()->GetActivePage(), 0);
    mq::test::Screenshot("ribbon-keys-tab");
    // Down into the page, the arrows along it to "Run".
    PressTo(WXK_DOWN, ID_NEW_VIGILET);
    PressTo(WXK_RIGHT, ID_EDIT_VIGILET);
    PressTo(WXK_DOWN, ID_DUPLICATE_VIGILET);
    PressTo(WXK_UP, ID_EDIT_VIGILET);
    PressTo(WXK_RIGHT, ID_RUN_SELECTED);
    mq::test::Screenshot("ribbon-keys-run");
    // Enter: the selected vigilet runs, and the keyboard is back in the list.
    Press(WXK_RETURN, [&] { return results() == 2; });
    EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == List() && !Keys().IsOnRibbon(); }));

    // Left and Right change the page and its view as a click does; the browser's address box does
    // not take the keyboard away.
    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    Press(WXK_RIGHT, [&] { return frame->GetCurrentView() == 3 && frame->GetAcceleratorTableId() == 456; });
    Press(WXK_RIGHT, [&] { return frame->GetCurrentView() == 1 && frame->GetAcceleratorTableId() == 455; });
    EXPECT_TRUE(Keys().IsOnTab());
    EXPECT_TRUE(IsInside(wxWindow::FindFocus(), frame->GetRibbon()));
    Press(WXK_LEFT, [&] { return frame->GetCurrentView() == 3; });
    Press(WXK_LEFT, [&] { return frame->GetCurrentView() == 0 && frame->GetAcceleratorTableId() == 454; });
    // Escape: back to the list.
    Press(WXK_ESCAPE, [&] { return !Keys().IsOnRibbon() && wxWindow::FindFocus() == List(); });

    // F10 twice, and from a button too.
    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    Press(WXK_F10, [&] { return !Keys().IsOnRibbon() && wxWindow::FindFocus() == List(); });
    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    PressTo(WXK_TAB, ID_NEW_VIGILET);
    Press(WXK_F10, [&] { return !Keys().IsOnRibbon() && wxWindow::FindFocus() == List(); });
    EXPECT_EQ(results(), 2);

    // A letter typed into the list opens its find-as-you-type box; F10 closes it and reaches the
    // ribbon all the same.
    m_Sim.Char('a');
    EXPECT_TRUE(WaitFor([&] { return mq::test::ShownFindBoxText().has_value(); })) << "no search box";
    mq::test::Screenshot("ribbon-keys-list-search");
    Press(WXK_F10, [&] { return Keys().IsOnTab() && !mq::test::ShownFindBoxText(); });
}

// Letters typed into the vigilet list choose the first vigilet whose name begins with them, which
// the information pane then follows; letters that find none leave the choice as it was.
TEST_F(RibbonKeysTest, LettersTypedIntoTheListChooseAVigiletByItsName) {
    const std::string alpha = AddVigilet("Alpha", "fake:ok");
    AddVigilet("Beta", "fake:ok");
    const std::string gamma = AddVigilet("Gamma", "fake:ok");
    CMainFrame* frame = OpenWithList();
    CTaskView& view = *frame->GetTaskView();
    view.SelectRow(view.Model().RowOfPath(CString(alpha)));
    const int gammaRow = view.Model().RowOfPath(CString(gamma));
    m_Sim.Char('g');
    EXPECT_TRUE(WaitFor([&] { return view.ChosenRow() == gammaRow; })) << "chosen row " << view.ChosenRow();
    // Escape after the letter that finds nothing closes the box once that letter has been dealt with.
    m_Sim.Char('z');
    Press(WXK_ESCAPE, [&] { return !mq::test::ShownFindBoxText() && wxWindow::FindFocus() == List(); });
    EXPECT_TRUE(WaitFor([&] { return view.ChosenRow() == gammaRow; })) << "chosen row " << view.ChosenRow();
}

TEST_F(RibbonKeysTest, ALoneAltTogglesTheRibbonAndAltWithAnotherKeyDoesNot) {
    CMainFrame* frame = OpenWithList();
    m_Sim.KeyDown(WXK_ALT);
    m_Sim.KeyUp(WXK_ALT);
    ASSERT_TRUE(WaitFor([&] { return Keys().IsOnTab() && IsInside(wxWindow::FindFocus(), frame->GetRibbon()); }));
    m_Sim.KeyDown(WXK_ALT);
    m_Sim.KeyUp(WXK_ALT);
    ASSERT_TRUE(WaitFor([&] { return !Keys().IsOnRibbon() && wxWindow::FindFocus() == List(); }));

    // Alt with a key between is a shortcut, not a way onto the ribbon. The "B" after it shows
    // when the keys have all arrived.
    m_Sim.KeyDown(WXK_ALT);
    m_Sim.Char(WXK_DOWN, wxMOD_ALT);
    m_Sim.KeyUp(WXK_ALT);
    bool seen = false;
    auto mark = [&](wxKeyEvent& event) {
        if (event.GetKeyCode() == 'B') seen = true;
        event.Skip();
    };
    frame->Bind(wxEVT_CHAR_HOOK, mark);
    m_Sim.Char('B');
    EXPECT_TRUE(WaitFor([&] { return seen; }));
    frame->Unbind(wxEVT_CHAR_HOOK, mark);
    EXPECT_FALSE(Keys().IsOnRibbon());
    EXPECT_EQ(wxWindow::FindFocus(), List());
}

// The application button above the tabs: Up from the tab gives it the keyboard with its ring
// drawn, the arrows go along its bar, and Enter opens its menu with the first item marked; Alt+F
// opens the menu from the list. The menu's commands are the ones run.
TEST_F(RibbonKeysTest, TheApplicationButtonOpensItsMenuByF10AndTheArrowsAndByAltF) {
    CMainFrame* frame = OpenWithList();
    ASSERT_FALSE(frame->GetApplicationBar()->GetChildren().empty());
    wxWindow* file = frame->GetApplicationBar()->GetChildren().front();
    ASSERT_EQ(file->GetLabel(), "File");
    wxWindow* stopAll = frame->GetApplicationBar()->FindWindow(WxIdOf(ID_STOP_ALL));
    ASSERT_NE(stopAll, nullptr);
    std::vector<int> issued;
    for (int id : {ID_NEW_VIGILET, ID_SETTINGS}) frame->SetCommandHandler(id, [&](int c) { issued.push_back(c); });
    // Once the menu shows, `keys` are typed into it.
    std::vector<int> keys;
    bool opened = false;
    wxTimer typist;
    typist.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        mq::test::Screenshot("ribbon-keys-application-menu");
        for (int key : keys) m_Sim.Char(key);
    });
    file->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        opened = true;
        typist.StartOnce(300);
    });
    auto backInList = [&] { return !Keys().IsOnRibbon() && wxWindow::FindFocus() == List(); };

    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    Press(WXK_UP, [&] { return wxWindow::FindFocus() == file && mq::ui::FocusRingShown(file); });
    EXPECT_TRUE(WaitFor([&] {
        return InkPixels(file->GetScreenRect(), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 30) >
               file->GetSize().y;
    })) << "the mark is drawn round the button";
    mq::test::Screenshot("ribbon-keys-application-button");
    Press(WXK_RIGHT, [&] { return wxWindow::FindFocus() == stopAll; });
    Press(WXK_LEFT, [&] { return wxWindow::FindFocus() == file; });
    EXPECT_TRUE(Keys().IsOnRibbon());
    keys = {WXK_RETURN};
    Press(WXK_RETURN, [&] { return issued == std::vector<int>{ID_NEW_VIGILET}; });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(WaitFor(backInList));

    // Alt+F from the list; Down and Enter choose the second item.
    opened = false;
    keys = {WXK_DOWN, WXK_RETURN};
    Press(
        'f',
        [&] {
            return issued == std::vector<int>{ID_NEW_VIGILET, ID_SETTINGS};
        },
        wxMOD_ALT);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(WaitFor(backInList));
    // Down from the button goes back to the tab.
    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    Press(WXK_UP, [&] { return wxWindow::FindFocus() == file; });
    Press(WXK_DOWN, [&] { return Keys().IsOnTab() && IsInside(wxWindow::FindFocus(), frame->GetRibbon()); });
    Press(WXK_ESCAPE, backInList);
}

TEST_F(RibbonKeysTest, EachButtonsTooltipNamesItsKeyInTheTableOfItsView) {
    CMainFrame* frame = OpenWithList();
    struct Case {
        int view, command;
        const char* tooltip;
    };
    for (const Case& c : {
             Case{0, ID_RUN_SELECTED, "Run (Shift+R)"},
             Case{0, ID_NEW_VIGILET, "New (Ctrl+N)"},
             Case{0, ID_REMOVE_VIGILET, "Remove (Delete)"},
             Case{0, ID_STOP_ALL, "Stop all (Ctrl+Shift+S)"},
             Case{0, ID_UNSELECT_ALL, "Unselect all (Ctrl+Shift+A)"},
             Case{3, 484, "Previous (Alt+Left)"},
             Case{3, 61448, "Browse url (Ctrl+Enter)"},
             Case{3, 491, "Refresh"},  // no key
             Case{1, ID_NEW_FROM_URL, "New (Ctrl+N)"},
             Case{1, ID_BROWSER_REFRESH, "Refresh (F5)"},
             Case{2, ID_SETTINGS, "Settings"},
         }) {
        frame->SelectMainView(c.view);
        EXPECT_EQ(RibbonTooltip(c.command), c.tooltip) << c.command;
    }
    // The quick-access buttons show on every page, with the keys of the view shown.
    auto* stopAll = frame->GetApplicationBar()->FindWindow(WxIdOf(ID_STOP_ALL));
    ASSERT_NE(stopAll, nullptr);
    EXPECT_EQ(stopAll->GetToolTipText(), "Stop all");  // the system page has no keys
    frame->SelectMainView(0);
    EXPECT_EQ(stopAll->GetToolTipText(), "Stop all (Ctrl+Shift+S)");
}

TEST_F(RibbonKeysTest, TabReachesTheLinksOfTheSystemPageAndEnterFollowsThem) {
    CMainFrame* frame = OpenWithList();
    // A build with the maker's addresses: without them the links are disabled.
    frame->SetWebLinks(MakerAddresses());
    std::vector<int> issued;
    for (int id : {ID_VISIT_SITE, ID_CONTACT_PAGE}) frame->SetCommandHandler(id, [&](int c) { issued.push_back(c); });
    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    Press(WXK_END, [&] { return frame->GetCurrentView() == 2; });
    // Settings, the blog, online help, check updates, then the first link: it takes the focus.
    for (int command : std::initializer_list<int>{ID_SETTINGS, 508, ID_ONLINE_HELP, 520, ID_VISIT_SITE})
        PressTo(WXK_TAB, command);
    wxWindow* link = wxWindow::FindFocus();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(CommandOfWxId(link->GetId()), ID_VISIT_SITE);
    EXPECT_TRUE(IsInside(link, frame->GetRibbon()));
    PressTo(WXK_DOWN, ID_CONTACT_PAGE);
    PressTo(WXK_UP, ID_VISIT_SITE);
    Press(WXK_RETURN, [&] { return !issued.empty(); });
    EXPECT_EQ(issued, std::vector<int>{ID_VISIT_SITE});
    EXPECT_FALSE(Keys().IsOnRibbon());
}

// With the genuine web plug-in: its favourites behind the "Favorites" menu button.
class RibbonMenuKeysTest : public RibbonKeysTest {
protected:
    void SetUp() override {
        RibbonKeysTest::SetUp();
        InstallPlugin(m_install, MQ_TERVANE_PLUGIN, "Tervane.so");
        UsePlugins({{"Tervane.so", 1}});
        const std::string favorites = home.Root() + "/Favorites/";
        ASSERT_TRUE(WriteText(favorites + "A.url", "[InternetShortcut]\nURL=https://a.example/\n"));
        ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey));
        ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, CFavoritesManager::kShellFoldersKey,
                                              CFavoritesManager::kFavoritesValue, CString(favorites)));
    }
};

TEST_F(RibbonMenuKeysTest, EnterOnTheMenuButtonOpensItsMenuUnderIt) {
    CMainFrame* frame = Open();
    // The browser shown once: its address box takes the keyboard.
    frame->SelectMainView(1);
    CMFCToolBarComboBoxButtonEx* address = frame->GetAddressCombo(1);
    ASSERT_NE(address, nullptr);
    ASSERT_TRUE(WaitFor([&] { return IsInside(wxWindow::FindFocus(), address); }));
    frame->SelectMainView(0);
    List()->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == List(); }));
    ASSERT_NE(frame->GetFavoritesMenu(), nullptr);
    wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(ID_FAVORITES);
    ASSERT_NE(bar, nullptr);
    // The menu, once shown, is looked at and closed with Escape.
    bool open = false, opened = false;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!open) return closer.Stop();
        if (!opened) mq::test::Screenshot("ribbon-keys-menu");
        opened = true;
        m_Sim.Char(WXK_ESCAPE);
    });
    bar->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        open = true;
        closer.Start(300);
    });
    bar->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        event.Skip();
        open = false;
    });

    Press(WXK_F10, [&] { return Keys().IsOnTab(); });
    Press(WXK_RIGHT, [&] { return frame->GetCurrentView() == 1; });
    // With the address box empty New, the constructor, Back and Forward are disabled: Down lands
    // on "Go!", drawn marked, and Tab passes over the disabled ones.
    for (int command : {ID_NEW_FROM_URL, ID_WEB_TASK_CONSTRUCTOR, ID_BROWSER_BACK, ID_BROWSER_FORWARD})
        ASSERT_FALSE(frame->IsCommandEnabled(command)) << command;
    PressTo(WXK_DOWN, ID_GO_TO_URL);
    wxRibbonButtonBar* goBar = frame->FindRibbonButtonBar(ID_GO_TO_URL);
    ASSERT_NE(goBar, nullptr);
    const wxRect goRect(goBar->ClientToScreen(goBar->GetItemRect(WxIdOf(ID_GO_TO_URL)).GetPosition()),
                        goBar->GetItemRect(WxIdOf(ID_GO_TO_URL)).GetSize());
    EXPECT_TRUE(WaitFor([&] {
        return InkPixels(goRect, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 30) > goRect.height;
    })) << "the mark is drawn round Go!";
    mq::test::Screenshot("ribbon-keys-browser-down");
    PressTo(WXK_UP, 0);
    PressTo(WXK_TAB, ID_GO_TO_URL);
    for (int command : std::initializer_list<int>{ID_PASTE_URL, ID_PASTE_URL_AND_GO, ID_FAVORITES})
        PressTo(WXK_TAB, command);
    Press(WXK_RETURN, [&] { return opened && !open; });
    // The keyboard is back in the view once the menu is gone.
    EXPECT_TRUE(WaitFor([&] { return !Keys().IsOnRibbon(); }));
    EXPECT_FALSE(IsInside(wxWindow::FindFocus(), frame->GetRibbon()));
    // From the page itself F10 reaches the ribbon too, and Escape gives the keyboard back to it.
    wxWindow* page = frame->GetMainView(1);
    ASSERT_NE(page, nullptr);
    page->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return IsInside(wxWindow::FindFocus(), page); }));
    wxWindow* inPage = wxWindow::FindFocus();
    Press(WXK_F10, [&] { return Keys().IsOnTab() && IsInside(wxWindow::FindFocus(), frame->GetRibbon()); });
    Press(WXK_ESCAPE, [&] { return !Keys().IsOnRibbon() && wxWindow::FindFocus() == inPage; });
}
