// The main window in-process on the X display: ribbon pages and views, the status bar with its
// counters and progress indicator, the address boxes, the caption bar, the About box, and the
// window functions the engine reaches through the window services. The iconise test needs a
// window manager and runs under openbox (MainFrameWmTest), as does the start wizard above the
// window (MainFrameWmFirstWindowTest).
#include "AboutDlg.h"
#include "BoxTypist.h"
#include "CommandTable.h"
#include "FrameFixture.h"
#include "MainViews.h"
#include "ResStrings.h"
#include "SelectTaskItemDlg.h"
#include "StartWizardDlg.h"
#include "TaskConstructorDlg.h"
#include "XDialogTemplate.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/panel.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>
#include <map>

using mq::test::WaitFor;

namespace {

class MainFrameTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        Configure(true, "0");
    }
    void Configure(bool archiveModule, const std::string& ribbonCategory) {
        if (archiveModule)
            UsePlugins({{"FakeRunPlugin.so", 1}, {"FakeArchive.so", 4}});
        else
            UsePlugins({{"FakeRunPlugin.so", 1}});
        WriteSettings({{"TaskThreadMaxCount", "5"}, {"ShowBallonTooltip", "yes"}, {"RibbonCategory", ribbonCategory}});
    }
};

TEST(StringTable, NoIdOfTheProgramHasTwoTexts) {
    // Every table of the program is in: the units' own at start-up, the web constructor's on its
    // first lookup. An id taken twice would show one unit's text in the other's window.
    (void)mq::vigilets::ConstructorString(0);
    EXPECT_EQ(mq::ResStringIdsWithTwoTexts(), std::vector<unsigned>{});
}

TEST_F(MainFrameTest, TheWindowItsTitleRibbonPagesAndViews) {
    CMainFrame* frame = Open();
    mq::test::Screenshot("main_window");
    EXPECT_EQ(frame->GetTitle(), "My Quorrel 1.0");
    std::vector<wxString> labels;
    for (size_t k = 0; k < frame->GetRibbon()->GetPageCount(); ++k)
        labels.push_back(frame->GetRibbon()->GetPage(k)->GetLabel());
    EXPECT_EQ(labels, (std::vector<wxString>{"Vigilets", "Web page snapshots", "Web browser", "System"}));
    EXPECT_EQ(frame->GetCurrentView(), 0);
    EXPECT_EQ(m_pApp->m_pMainFrame, frame);
    EXPECT_NE(m_pApp->m_pTaskView, nullptr);

    // Selecting the view already shown changes nothing; another page shows its view.
    const int switches = frame->GetViewSwitches();
    frame->SelectMainView(0);
    EXPECT_EQ(frame->GetViewSwitches(), switches);
    frame->GetRibbon()->SetActivePage(static_cast<size_t>(2));
    frame->OnChangeRibbonCategory();
    EXPECT_EQ(frame->GetCurrentView(), 1);
    EXPECT_TRUE(frame->GetMainView(1)->IsShownOnScreen());
    EXPECT_EQ(frame->GetViewSwitches(), switches + 1);
}

TEST_F(MainFrameTest, TheSavedCategoryPicksTheViewByTheLoadedModules) {
    struct Case {
        bool archiveModule;
        const char* category;
        int view;
        size_t pages;
    };
    for (const Case& c :
         {Case{true, "3", 3, 4}, Case{false, "3", 0, 3}, Case{true, "-1", 0, 4}, Case{true, "abc", 0, 4},
          Case{true, "-5", 0, 4}, Case{true, "99", 0, 4}, Case{false, "1", 1, 3}}) {
        Configure(c.archiveModule, c.category);
        CMainFrame* frame = Open();
        EXPECT_EQ(frame->GetRibbon()->GetPageCount(), c.pages) << c.category;
        EXPECT_EQ(frame->GetCurrentView(), c.view) << c.category << " " << c.archiveModule;
        EXPECT_TRUE(frame->GetMainView(c.view)->IsShownOnScreen()) << c.category;
        Close();
    }
}

TEST_F(MainFrameTest, RibbonButtonsAndPanelLabelsHaveRoomOfTheirOwn) {
    CMainFrame* frame = Open();
    wxRibbonBar* ribbon = frame->GetRibbon();
    const wxFont labelFont = ribbon->GetArtProvider()->GetFont(wxRIBBON_ART_PANEL_LABEL_FONT);
    for (size_t page = 0; page < ribbon->GetPageCount(); ++page) {
        ribbon->SetActivePage(page);
        mq::test::Pump(100);
        const wxString pageLabel = ribbon->GetPage(page)->GetLabel();
        std::function<void(wxWindow*)> visit = [&](wxWindow* window) {
            if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(window)) {
                const wxRect inside(bar->GetClientSize());
                for (size_t a = 0; a < bar->GetButtonCount(); ++a) {
                    const int id = bar->GetItemId(bar->GetItem(a));
                    const wxRect rect = bar->GetItemRect(id);
                    EXPECT_TRUE(inside.Contains(rect)) << pageLabel << ": " << mq::shell::CommandOfWxId(id);
                    for (size_t b = a + 1; b < bar->GetButtonCount(); ++b) {
                        const int other = bar->GetItemId(bar->GetItem(b));
                        EXPECT_FALSE(rect.Intersects(bar->GetItemRect(other)))
                            << pageLabel << ": " << mq::shell::CommandOfWxId(id) << " / "
                            << mq::shell::CommandOfWxId(other);
                    }
                }
            }
            if (auto* panel = dynamic_cast<wxRibbonPanel*>(window)) {
                wxClientDC dc(panel);
                dc.SetFont(labelFont);
                EXPECT_GE(panel->GetSize().x, dc.GetTextExtent(panel->GetLabel()).x + 8)
                    << pageLabel << ": " << panel->GetLabel();
            }
            for (wxWindow* child : window->GetChildren()) visit(child);
        };
        visit(ribbon->GetPage(page));
    }
}

TEST_F(MainFrameTest, StatusBarMessagesAndCounters) {
    const std::string gate = home.Root() + "/release";
    AddVigilet("Blocking", "fake:wait:" + gate);
    CMainFrame* frame = Open();
    // The first row is focused at the start: its file in the message pane.
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), wxString::FromUTF8(m_vigilets + "Blocking.ql_vigilet"));
    EXPECT_EQ(PaneText(CMainFrame::kTotalPane), "1");
    EXPECT_EQ(PaneText(CMainFrame::kFilteredPane), "1");
    EXPECT_EQ(PaneText(CMainFrame::kDisabledPane), "0");
    EXPECT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "1"; }));
    ASSERT_TRUE(WriteText(gate, ""));
    EXPECT_TRUE(WaitFor([&] { return PaneText(CMainFrame::kRunningPane) == "0"; }));
    // The run's row was asked to repaint.
    EXPECT_GE(frame->GetRowRepaints(), 1);

    frame->SetStatusBarMessage(u"Ready");
    frame->SetStatusBarMessage(u"about:blank");
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), "Ready");
    frame->SetStatusBarMessage(u"Done");
    EXPECT_EQ(PaneText(CMainFrame::kMessagePane), "Done");
}

TEST_F(MainFrameTest, TheProgressIndicatorIsAddedOnceAndGoesAgain) {
    CMainFrame* frame = Open();
    frame->ShowRibbonProgress(true);
    frame->ShowRibbonProgress(true);
    wxGauge* gauge = frame->GetProgressGauge();
    ASSERT_NE(gauge, nullptr);
    int gauges = 0;
    for (wxWindow* child : frame->GetStatusBarEx()->GetChildren()) gauges += dynamic_cast<wxGauge*>(child) != nullptr;
    EXPECT_EQ(gauges, 1);
    EXPECT_LE(gauge->GetSize().x, 150);
    EXPECT_GE(frame->GetStatusBarEx()->FieldOf(CMainFrame::kProgressElement), 0);
    for (int tick = 0; tick < 300 && frame->GetProgressGauge(); ++tick) frame->OnProgressTimer();
    EXPECT_EQ(frame->GetProgressGauge(), nullptr);
    EXPECT_EQ(frame->GetStatusBarEx()->FieldOf(CMainFrame::kProgressElement), -1);
    EXPECT_EQ(frame->GetProgress().Position(), -1);
}

TEST_F(MainFrameTest, NarrowingTheFrameShrinksBothAddressBoxes) {
    CMainFrame* frame = Open();
    CMFCToolBarComboBoxButtonEx* web = frame->GetAddressCombo(1);
    CMFCToolBarComboBoxButtonEx* archive = frame->GetAddressCombo(3);
    ASSERT_NE(web, nullptr);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(web->GetCommandId(), 32862);
    EXPECT_EQ(archive->GetCommandId(), 32880);
    EXPECT_EQ(frame->GetAddressCombo(-1), nullptr);  // the vigilet list has none
    frame->SetSize(1100, 700);
    ASSERT_TRUE(WaitFor([&] { return web->GetSize().x > 600; }));
    const int wide = web->GetSize().x;
    frame->SetSize(700, 700);
    EXPECT_TRUE(WaitFor([&] { return web->GetSize().x < wide && archive->GetSize().x < wide; }));
    EXPECT_EQ(web->GetSize().x, archive->GetSize().x);
    frame->SetSize(150, 400);
    EXPECT_TRUE(WaitFor([&] { return web->GetSize().x == 60; }));
}

TEST_F(MainFrameTest, CaptionBarAndAboutBox) {
    CMainFrame* frame = Open();
    CMFCCaptionBarEx* bar = frame->GetCaptionBar();
    ASSERT_NE(bar, nullptr);
    // Its only content is the blog's message, and the project has no blog: it is not shown.
    EXPECT_FALSE(bar->IsShownOnScreen());
    EXPECT_EQ(bar->GetTextControl()->GetLabel(), mq::ui::ToWx(LoadResString(587)));
    EXPECT_EQ(bar->GetButton()->GetLabel(), "Go to blog now!");
    int sent = 0;
    frame->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++sent; }, CMainFrame::kBlogCommand);
    wxCommandEvent click(wxEVT_BUTTON, bar->GetButton()->GetId());
    click.SetEventObject(bar->GetButton());
    bar->GetButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(sent, 1);

    CAboutDlg about(frame);
    EXPECT_EQ(about.GetTitle(), "About QLMain");
    EXPECT_EQ(about.GetVersionText()->GetLabel(), "QLMain, Version 1.0");
}

// Clicks `button` with the pointer and reads the check items of the popup menu that opens: label
// -> checked. The menu is closed again.
std::map<std::string, bool> MenuMarksAfterClick(wxButton* button) {
    std::map<std::string, bool> marks;
    bool seen = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkMenu* menu = seen ? nullptr : ShownPopupMenu();
        if (!menu) return;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* item = items; item; item = item->next) {
            if (!GTK_IS_CHECK_MENU_ITEM(item->data)) continue;
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
            marks[label ? label : ""] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item->data));
        }
        g_list_free(items);
        seen = true;
        mq::test::Screenshot("views_menu");
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    });
    look.Start(20);
    wxUIActionSimulator mouse;
    mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
    mq::test::Pump(100);
    mouse.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return seen; })) << "no menu opened";
    look.Stop();
    mq::test::Pump(100);
    return marks;
}

TEST_F(MainFrameTest, TheViewsMenuShowsWhichPanesAreShown) {
    WriteSettings({{"TaskThreadMaxCount", "5"},
                   {"RibbonCategory", "0"},
                   {"ResultArchiveShowItemPanel", "yes"},
                   {"ResultArchiveShowInfoPanel", "yes"}});
    CMainFrame* frame = Open();
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    mq::test::Pump(200);
    wxButton* views = RowButton(frame, "Views");
    ASSERT_NE(views, nullptr);
    const std::map<std::string, bool> both = {{"Information panel", true}, {"Web page snapshots archive", true}};
    EXPECT_EQ(MenuMarksAfterClick(views), both);
    // The information pane hidden through its item in that menu.
    ChooseFromButtonMenu(views, "Information panel");
    ASSERT_TRUE(WaitFor([&] { return !frame->IsCommandChecked(468); }));
    const std::map<std::string, bool> archiveOnly = {{"Information panel", false},
                                                     {"Web page snapshots archive", true}};
    EXPECT_EQ(MenuMarksAfterClick(views), archiveOnly);
}

// What start-up finds wrong reaches the window in one box once the window is on screen: a
// vigilets folder that is away, then, with the folder back, a listed file that is gone.
TEST_F(MainFrameTest, TheStartUpBoxNamesTheMissingFolderAndADroppedFile) {
    AddVigilet("Kept", "fake:ok");
    const std::string gone = AddVigilet("Gone", "fake:ok");
    ASSERT_TRUE(mq::fs::RemoveFile(gone));
    const std::string away = home.Root() + "/away";
    ASSERT_TRUE(mq::fs::Rename(m_vigilets, away));
    for (bool folderBack : {false, true}) {
        if (folderBack) {
            ASSERT_TRUE(mq::fs::Rename(away, m_vigilets));
        }
        CBoxTypist reader({WXK_RETURN}, wxMOD_NONE, folderBack ? "startup-problems-file" : "startup-problems-folder");
        Open();
        ASSERT_TRUE(WaitFor([&] { return reader.Done() && !CXDialogTemplate::OpenBox(); }));
        // As the box shows it, wrapped to its width.
        const std::string shown = mq::test::FlatBoxText(std::string(reader.Message().utf8_str()));
        EXPECT_EQ(shown.rfind("My Quorrel found these problems as it started: ", 0), 0u) << shown;
        if (!folderBack) {
            EXPECT_NE(
                shown.find(mq::test::FlatBoxText("The vigilets folder " + m_vigilets + " is missing or not a folder")),
                std::string::npos)
                << shown;
        } else {
            EXPECT_NE(shown.find("Left out of the vigilet list, their files being missing"), std::string::npos)
                << shown;
            EXPECT_NE(shown.find(mq::test::FlatBoxText(" " + gone)), std::string::npos) << shown;
            EXPECT_EQ(shown.find("Kept.ql_vigilet"), std::string::npos) << shown;
        }
        Close();
    }
}

TEST_F(MainFrameTest, AVigiletFileDeletedWhileTheProgramRunsIsLeftOutWhenTheListIsSaved) {
    AddVigilet("Kept", "fake:ok");
    AddVigilet("Gone", "fake:ok");
    Open();
    ASSERT_TRUE(
        WaitFor([&] { return m_pApp->m_TaskModel.GetVigiletListEntry(1)->GetLastRunStatus() == LAST_RUN_SUCCESS; }));
    ASSERT_TRUE(mq::fs::RemoveFile(m_vigilets + "Gone.ql_vigilet"));
    m_pFrame->Lifecycle().Tick();
    Close();
    std::mutex savedLock;
    CTaskBase saved(savedLock);
    ASSERT_TRUE(saved.LoadVigiletList(CString(m_data + "vigilet_list.xml"), CString(m_vigilets)));
    ASSERT_EQ(saved.GetVigiletCount(), 1);
    EXPECT_EQ(saved.GetVigiletListEntry(0)->m_strPath.ToUtf8(), m_vigilets + "Kept.ql_vigilet");
}

TEST_F(MainFrameTest, ClipboardTextAndTheStayOnTopStyle) {
    CMainFrame* frame = Open();
    const HWND handle = mq::ui::HandleOf(frame);
    const wxString text = wxString::FromUTF8("Grüße, Мой, 日本 – ok");
    {
        wxClipboardLocker locker;
        ASSERT_FALSE(!locker);
        wxTheClipboard->SetData(new wxTextDataObject(text));
    }
    EXPECT_EQ(mq::ui::ToWx(CCommonFunctions::GetClipboardText(handle)), text);
    {
        wxClipboardLocker locker;
        wxTheClipboard->Clear();
    }
    EXPECT_EQ(CCommonFunctions::GetClipboardText(handle), CString());

    for (bool onTop : {false, true}) {
        frame->SetWindowStyleFlag(onTop ? frame->GetWindowStyleFlag() | wxSTAY_ON_TOP
                                        : frame->GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
        EXPECT_TRUE(CCommonFunctions::ForceForegroundWindow(handle));
        EXPECT_EQ(frame->HasFlag(wxSTAY_ON_TOP), onTop);
        EXPECT_TRUE(frame->IsShown());
    }
    // Without the window layer (as in the plug-ins), the functions answer false and "".
    mq::SetWindowFunctions(nullptr);
    EXPECT_FALSE(CCommonFunctions::BringWindowToFront(handle));
    EXPECT_EQ(CCommonFunctions::GetClipboardText(handle), CString());
    mq::ui::InstallWindowServices();
}

// Needs a window manager: run under openbox (tests/with_desktop.sh --openbox).
class MainFrameWmTest : public MainFrameTest {};

TEST_F(MainFrameWmTest, BringWindowToFrontRestoresAnIconisedFrame) {
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    mq::test::Pump(300);
    frame->Iconize(true);
    ASSERT_TRUE(WaitFor([&] { return frame->IsIconized(); })) << "the window manager did not iconise the frame";
    EXPECT_TRUE(CCommonFunctions::BringWindowToFront(mq::ui::HandleOf(frame)));
    EXPECT_TRUE(WaitFor([&] { return !frame->IsIconized() && frame->IsShownOnScreen(); }));
}

// The same place and size within the window manager's frame, which the toolkit learns a moment
// after the window shows.
bool Near(const wxRect& a, const wxRect& b) {
    return std::abs(a.x - b.x) <= 32 && std::abs(a.y - b.y) <= 32 && std::abs(a.width - b.width) <= 32 &&
           std::abs(a.height - b.height) <= 32;
}
wxString Text(const wxRect& r) { return wxString::Format("%d,%d %dx%d", r.x, r.y, r.width, r.height); }

TEST_F(MainFrameWmTest, ANewStartComesBackWhereExitLeftTheWindow) {
    CMainFrame* frame = OpenAt(wxRect(160, 110, 880, 620));
    ASSERT_NE(frame, nullptr);
    const wxRect left = frame->GetRect();
    // Exit as the user gives it: the window stores its placement and the settings are saved.
    const HWND handle = mq::ui::HandleOf(frame);
    ASSERT_TRUE(frame->ExecuteCommand(CMainFrame::kExitCommand));
    ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; }));
    m_pFrame = nullptr;
    Close();

    frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    EXPECT_TRUE(WaitFor([&] { return Near(frame->GetRect(), left); }))
        << Text(frame->GetRect()) << " instead of " << Text(left);
    EXPECT_FALSE(frame->IsIconized());
}

// The window's place and size as the user leaves them: moved and sized with the pointer
// (Alt+drag, Alt+right-drag), closed with Alt+F4, all through the window manager.
TEST_F(MainFrameWmTest, ANewStartComesBackWhereTheUserClosedTheWindowOnTheScreen) {
    const wxRect screen(0, 0, 1280, 1024);
    // A drag with Alt held and `button` from `from` by `by`.
    const auto altDrag = [](const wxPoint& from, const wxPoint& by, int button) {
        wxUIActionSimulator sim;
        sim.MouseMove(from);
        mq::test::Pump(100);
        sim.KeyDown(WXK_ALT);
        sim.MouseDown(button);
        for (int step = 1; step <= 10; ++step) {
            sim.MouseMove(from + wxPoint(by.x * step / 10, by.y * step / 10));
            mq::test::Pump(30);
        }
        sim.MouseUp(button);
        sim.KeyUp(WXK_ALT);
        mq::test::Pump(200);
    };
    const auto closeWithKeys = [this](CMainFrame* frame) {
        const HWND handle = mq::ui::HandleOf(frame);
        frame->Raise();
        mq::test::Pump(200);
        wxUIActionSimulator().Char(WXK_F4, wxMOD_ALT);
        EXPECT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; })) << "Alt+F4 did not close it";
        m_pFrame = nullptr;
        Close();
    };

    CMainFrame* frame = OpenAt(wxRect(100, 100, 800, 600));
    ASSERT_NE(frame, nullptr);
    const wxRect before = frame->GetScreenRect();
    altDrag(before.GetPosition() + wxPoint(400, 300), wxPoint(150, 80), wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(WaitFor([&] { return frame->GetScreenRect().GetPosition() != before.GetPosition(); }))
        << "the drag did not move the window";
    const wxRect moved = frame->GetScreenRect();
    altDrag(moved.GetBottomRight() - wxPoint(20, 20), wxPoint(-120, -90), wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return frame->GetSize() != moved.GetSize(); })) << "the drag did not size the window";
    mq::test::Pump(200);
    const wxRect left = frame->GetRect();
    closeWithKeys(frame);

    frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    EXPECT_TRUE(WaitFor([&] { return Near(frame->GetRect(), left); }))
        << Text(frame->GetRect()) << " instead of " << Text(left);

    // Dragged half off the screen: the next start puts it back whole onto the screen.
    mq::test::Pump(300);
    const wxRect start = frame->GetScreenRect();
    altDrag(start.GetPosition() + wxPoint(200, 200), wxPoint(screen.width - start.x - 250, 0), wxMOUSE_BTN_LEFT);
    ASSERT_TRUE(WaitFor([&] { return frame->GetScreenRect().GetRight() > screen.GetRight(); }))
        << Text(frame->GetScreenRect());
    const wxSize size = frame->GetSize();
    closeWithKeys(frame);

    frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    mq::test::Pump(300);
    EXPECT_TRUE(screen.Contains(frame->GetRect())) << Text(frame->GetRect());
    EXPECT_LE(std::abs(frame->GetSize().x - size.x), 32) << "its size kept";
}

// Opens a modal dialog with `open` and, from its own loop, waits until the window manager has
// placed it, takes its place and size on the screen (and a screenshot named `picture`, if any)
// and closes it with Escape.
wxRect PlaceOfModal(const std::function<void()>& open, const char* picture = nullptr) {
    wxRect place;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = mq::test::ShownModalDialog();
        if (!dialog) return;
        look.Stop();
        // Settled: the same place for a while.
        wxRect last;
        for (int same = 0, turns = 0; same < 5 && turns < 100; ++turns) {
            mq::test::Pump(60);
            same = dialog->GetRect() == last ? same + 1 : 0;
            last = dialog->GetRect();
        }
        place = last;
        if (picture) mq::test::Screenshot(picture);
        dialog->Raise();
        mq::test::Pump(100);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        if (!WaitFor([&] { return !dialog->IsModal(); }, 5000)) dialog->EndModal(wxID_CANCEL);
    });
    look.Start(50);
    open();
    // A click opens the dialog from the loop that takes it in.
    EXPECT_TRUE(WaitFor([&] { return !place.IsEmpty() || !look.IsRunning(); })) << "no dialog opened";
    look.Stop();
    return place;
}

// The task item picker (with the layout file the installation brings, and with one that keeps a
// place of its own) and the settings sheet open twice at the same place, over the main window,
// never in the screen's corner.
TEST_F(MainFrameWmTest, ThePickerAndTheSettingsSheetOpenAgainWhereTheyOpenedFirst) {
    const auto layout = [](const char* centred, const char* x, const char* y) {
        return std::string(
                   "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
                   "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"") +
               centred + "\" EnableSplitter=\"no\">\n    <WinPos X=\"" + x + "\" Y=\"" + y +
               "\" cX=\"400\" cY=\"340\" />\n</DialogSettings>\n";
    };
    CMainFrame* frame = OpenAt(wxRect(200, 150, 900, 700));
    ASSERT_NE(frame, nullptr);
    const wxRect owner = frame->GetRect();
    const auto openPicker = [&] {
        CModuleMap modules;
        auto* picker = new CSelectTaskItemDlg(modules);
        picker->Init(CString(m_data + "task_settings.xml"), CString(m_data), false);
        ASSERT_TRUE(picker->Create(frame));
        picker->ShowModal();
        picker->Destroy();
        mq::test::Pump(100);
    };
    // A click on the quick-access Settings button.
    const auto openSheet = [&] {
        wxWindow* button = frame->FindWindow(mq::shell::WxIdOf(456));
        ASSERT_NE(button, nullptr);
        wxUIActionSimulator mouse;
        mouse.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        mq::test::Pump(50);
        mouse.MouseClick();
    };
    struct Case {
        const char* what;
        std::string layoutFile;  // of the picker
        std::function<void()> open;
        const char* picture;
    };
    const Case cases[] = {{"picker, centred", layout("yes", "0", "0"), openPicker, "picker_second_opening"},
                          {"picker at its place", layout("no", "300", "250"), openPicker, nullptr},
                          {"picker at a place on no screen", layout("no", "5000", "4000"), openPicker, nullptr},
                          {"settings sheet", "", openSheet, "settings_sheet_second_opening"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.layoutFile.empty()) {
            ASSERT_TRUE(WriteText(m_data + "task_settings.xml", c.layoutFile));
        }
        const wxRect first = PlaceOfModal(c.open);
        const wxRect second = PlaceOfModal(c.open, c.picture);
        EXPECT_FALSE(first.IsEmpty());
        EXPECT_EQ(second, first) << Text(second) << " the second time, " << Text(first) << " the first";
        EXPECT_TRUE(owner.Contains(first.GetPosition())) << Text(first) << " not over " << Text(owner);
        EXPECT_TRUE(owner.Contains(second.GetPosition())) << Text(second) << " not over " << Text(owner);
    }
}

// The picker with the plug-ins' task types opens with its first row in view, not scrolled under
// the header to the preselected type, each time.
TEST_F(MainFrameWmTest, ThePickerOpensWithItsFirstRowInView) {
    // A picker made short, with fewer rows in view than it lists.
    ASSERT_TRUE(WriteText(m_data + "task_settings.xml",
                          "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"yes\" "
                          "EnableSplitter=\"no\"><WinPos X=\"0\" Y=\"0\" cX=\"400\" cY=\"210\"/></DialogSettings>"));
    CMainFrame* frame = Open();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    mq::test::Pump(300);
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        auto* picker = new CSelectTaskItemDlg(m_pApp->m_TaskModel.GetModules());
        picker->Init(CString(m_data + "task_settings.xml"), CString(m_data), false);
        ASSERT_TRUE(picker->Create(frame));
        double scrolled = -1;
        bool selected = false;
        picker->CallAfter([&] {
            CMFCColumnTreeCtrlEx* tree = picker->GetTree();
            WaitFor([&] { return tree->IsShownOnScreen(); });
            mq::test::Pump(300);
            GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree->GtkGetTreeView()));
            scrolled = gtk_adjustment_get_value(vertical);
            selected = tree->GetSelectedItem() != nullptr;
            if (opening == 1) mq::test::Screenshot("picker_with_task_types");
            picker->EndModal(wxID_CANCEL);
        });
        picker->ShowModal();
        picker->Destroy();
        mq::test::Pump(100);
        EXPECT_TRUE(selected) << "a task type is preselected";
        EXPECT_EQ(scrolled, 0.0) << "the first row is scrolled under the header";
    }
}

// The window's corner dragged with the pointer down to a small size and back, again and again,
// as a user sizes it: no part of the window (the list, the archive tree, the page views, the
// ribbon) is given less room than its scroll bars need, which the toolkit would report.
TEST_F(MainFrameWmTest, DraggingTheCornerSmallAndBackLeavesEveryPartItsRoom) {
    // Rows enough for the list to scroll.
    for (int n = 0; n < 40; ++n) AddVigilet("Vigilet " + std::to_string(n), "fake:ok");
    CMainFrame* frame = OpenAt(wxRect(100, 100, 900, 650));
    ASSERT_NE(frame, nullptr);
    frame->Raise();
    mq::test::Pump(200);
    // The corner of the window manager's frame, where its grip for sizing is.
    const auto corner = [frame] { return frame->GetScreenRect().GetBottomRight() - wxPoint(2, 2); };
    const wxSize start = frame->GetSize();
    // A press on the corner, a move by `by` in steps, a release.
    const auto drag = [&](const wxPoint& by) {
        wxUIActionSimulator sim;
        const wxPoint from = corner();
        sim.MouseMove(from);
        mq::test::Pump(50);
        sim.MouseDown();
        for (int step = 1; step <= 12; ++step) {
            sim.MouseMove(from + wxPoint(by.x * step / 12, by.y * step / 12));
            mq::test::Pump(15);
        }
        sim.MouseUp();
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        drag(wxPoint(-start.x + 80, -start.y + 60));
        ASSERT_TRUE(WaitFor([&] { return frame->GetSize().x < start.x / 2; }))
            << "the drag did not make the window small: " << frame->GetSize().x;
        mq::test::Pump(100);
        drag(wxPoint(start.x - frame->GetSize().x, start.y - frame->GetSize().y));
        ASSERT_TRUE(WaitFor([&] { return frame->GetSize().x > start.x * 3 / 4; }))
            << "the drag did not size the window back: " << frame->GetSize().x;
        mq::test::Pump(100);
    }
    mq::test::Screenshot("main_window_after_corner_drags");
}

// Needs a window manager and a process of its own for each test: the toolkit waits for the window
// manager only for the first framed window of a process.
class MainFrameWmFirstWindowTest : public MainFrameTest {};

TEST_F(MainFrameWmFirstWindowTest, TheAddressBoxesAreWideFromTheStart) {
    // The window manager sends a few sizes of the window at once, before the toolbars were laid
    // out anew: the box must end up as wide on screen as the window allows.
    CMainFrame* frame = Open();
    for (int view : {1, 3}) {
        frame->SelectMainView(view);
        CMFCToolBarComboBoxButtonEx* combo = frame->GetAddressCombo(view);
        ASSERT_NE(combo, nullptr);
        auto onScreen = [&] { return gtk_widget_get_allocated_width(combo->GetHandle()); };
        EXPECT_TRUE(WaitFor([&] { return onScreen() > frame->GetSize().x / 2; }, 10000))
            << view << ": " << onScreen() << " of " << frame->GetSize().x;
    }
}

TEST_F(MainFrameWmFirstWindowTest, TheStartWizardOpensAboveTheWindowOnceTheWindowIsOnScreen) {
    // The toolkit maps the shown window only once the window manager gave it its frame's size; a
    // wizard mapped before it ends up below it.
    WriteSettings({{"TaskThreadMaxCount", "5"}, {"ShowStartupWizard", "yes"}, {"RibbonCategory", "0"}});
    auto mapped = [](wxWindow* window) { return window && gtk_widget_get_mapped(window->GetHandle()); };
    auto xid = [](wxWindow* window) {
        return wxString::Format("0x%lx", gdk_x11_window_get_xid(gtk_widget_get_window(window->GetHandle())));
    };
    bool seen = false, frameMappedFirst = false;
    int settle = 0;
    wxString stacking, frameId, wizardId;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* wizard = dynamic_cast<CStartWizardDlg*>(window);
            if (!wizard || !mapped(wizard)) continue;
            if (!seen) frameMappedFirst = mapped(m_pFrame);
            seen = true;
            // The window manager's stacking once both are on screen and it had its moment.
            if (!mapped(m_pFrame) || ++settle < 30) return;
            watch.Stop();
            frameId = xid(m_pFrame), wizardId = xid(wizard);
            wxArrayString lines;
            wxExecute("xprop -root _NET_CLIENT_LIST_STACKING", lines, wxEXEC_SYNC);
            stacking = lines.empty() ? wxString() : lines[0];
            CXDialogTemplate::EndInnermostModalForStop();
        }
    });
    watch.Start(10);
    Open();
    watch.Stop();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(frameMappedFirst);
    const int frameAt = stacking.Find(frameId), wizardAt = stacking.Find(wizardId);
    ASSERT_NE(frameAt, wxNOT_FOUND) << stacking;
    ASSERT_NE(wizardAt, wxNOT_FOUND) << stacking;
    EXPECT_LT(frameAt, wizardAt) << "bottom to top: " << stacking;
}

}  // namespace
