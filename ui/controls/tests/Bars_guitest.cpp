// The bars, toolbar, combo box and pane on screen.
#include "AppEvents.h"
#include "Bars.h"
#include "GuiTestKit.h"
#include "ImageTable.h"
#include "ResStrings.h"
#include "ToolbarTables.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <gtest/gtest.h>
#include <wx/aui/framemanager.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

using mq::test::Pump;
using mq::test::WaitFor;

namespace {

// 7201 labels a toolbar button below; 7202 is registered with it.
const ResStringEntry kStrings[] = {{7201, u"Address:"}, {7202, u"Vigilets"}};
const mq::CResStringRegistrar kRegistrar(kStrings);

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "My Quorrel", wxPoint(40, 40), wxSize(760, 420));
        // Toolbar clicks and Enter in the combo box both reach the frame as menu commands,
        // recorded here by id.
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
        // The combo box's selection changes reach the frame as this event and are recorded by
        // text.
        frame->Bind(MQ_EVT_COMBOBUTTON_SELCHANGE, [this](wxCommandEvent& e) { chosen.push_back(e.GetString()); });
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
    }

    wxFrame* frame = nullptr;
    std::vector<int> commands;
    std::vector<wxString> chosen;
};

}  // namespace

TEST_F(BarsTest, ToolbarFromATableSendsItsCommandsToTheOwner) {
    auto* toolbar = new CMFCToolbarEx;
    // Both table ids must exist and the owner must not be null, as the calls at 525 to 527 show.
    ASSERT_TRUE(toolbar->CreateInWnd(frame, 325, 480));
    EXPECT_EQ(toolbar->GetButtonCommands(), (std::vector<int>{451, 450, 32862, 127, 136, 134}));
    // Returns the number of buttons it updated, here all 6.
    EXPECT_EQ(toolbar->UpdateAllButtons(), 6);
    EXPECT_EQ(toolbar->GetToolShortHelp(451), "Back");
    EXPECT_EQ(toolbar->GetToolLongHelp(451), "Go to back");

    wxCommandEvent click(wxEVT_TOOL, 127);
    click.SetEventObject(toolbar);
    // A tool event processed with the toolbar as its source reaches the frame as the menu command
    // of the same id.
    toolbar->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(commands, (std::vector<int>{127}));

    // An id not on the toolbar returns false, and no button's label changes.
    EXPECT_FALSE(toolbar->SetButtonTextById(999, 7201));  // not on the toolbar: nothing changes
    for (int id : {451, 450, 127}) EXPECT_EQ(toolbar->FindById(id)->GetLabel(), "") << id;
    EXPECT_TRUE(toolbar->SetButtonTextById(127, 7201));
    EXPECT_EQ(toolbar->FindById(127)->GetLabel(), "Address:");
    // Setting a label leaves the commands and their order as they were.
    EXPECT_EQ(toolbar->GetButtonCommands(), (std::vector<int>{451, 450, 32862, 127, 136, 134}));

    // Missing tables: nothing is made, the owner carries on.
    CMFCToolbarEx missing;
    EXPECT_FALSE(missing.CreateInWnd(frame, 325, 99999));
    EXPECT_FALSE(missing.CreateInWnd(frame, 99999, 480));
    EXPECT_FALSE(missing.CreateInWnd(nullptr, 325, 480));
    EXPECT_EQ(missing.GetHandle(), nullptr);
}

TEST_F(BarsTest, ComboBoxReportsCopiesAndEnterSendsItsCommand) {
    auto* toolbar = new CMFCToolbarEx;
    ASSERT_TRUE(toolbar->CreateInWnd(frame, 325, 480));
    // Made with the toolbar button's own id 32862, so ReplaceButton can put it in that button's
    // place.
    auto* combo = new CMFCToolBarComboBoxButtonEx(toolbar, 32862, -1, CMFCToolBarComboBoxButtonEx::CBS_DROPDOWN, 0);
    ASSERT_TRUE(toolbar->ReplaceButton(32862, combo));
    combo->Append("https://example.com/");
    combo->Append("https://example.org/news");

    combo->SetSelection(1);
    wxCommandEvent choose(wxEVT_COMBOBOX, combo->GetId());
    choose.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(choose);
    // With no notify window, the event goes straight to the frame with the selected text.
    EXPECT_EQ(chosen, (std::vector<wxString>{"https://example.org/news"}));

    // Posted to a notify window: two choices before the first is handled keep their own texts.
    auto* notify = new wxPanel(frame);
    std::vector<std::pair<int, wxString>> posted;
    notify->Bind(MQ_EVT_COMBOBUTTON_SELCHANGE,
                 [&](wxCommandEvent& e) { posted.emplace_back(e.GetInt(), e.GetString()); });
    // With a notify window set, events are posted, not sent: nothing arrives before the loop runs,
    // each event keeps the text of its own moment, its int carries the id 32862, and the frame
    // gets none of them.
    combo->SetNotifyWnd(mq::ui::HandleOf(notify));
    combo->SetSelection(0);
    combo->GetEventHandler()->ProcessEvent(choose);
    combo->SetValue("https://typed.example/");
    combo->NotifySelectionChange();
    EXPECT_TRUE(posted.empty());
    ASSERT_TRUE(WaitFor([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted[0], std::make_pair(32862, wxString("https://example.com/")));
    EXPECT_EQ(posted[1], std::make_pair(32862, wxString("https://typed.example/")));
    EXPECT_EQ(chosen.size(), 1u);

    // 0 clears the notify window; Enter then sends the combo box's id to the frame as a command.
    combo->SetNotifyWnd(0);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, combo->GetId());
    enter.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(commands, (std::vector<int>{32862}));
    combo->SetWidth(320);
    EXPECT_EQ(combo->GetSize().x, 320);
}

TEST_F(BarsTest, StatusBarElementsAndPanes) {
    auto* status = new CMFCRibbonStatusBarEx(frame);
    frame->SetStatusBar(status);
    // Plain elements come first; extended ones go after the free space, so 446 and 447 take fields
    // 0 and 1, the free space 2, 448 field 3 and 449 field 4.
    EXPECT_TRUE(status->AddElement(446, u"Ready", u"Messages"));
    EXPECT_TRUE(status->AddElement(447, u"Vigilets: 12", u"Vigilets", mq::ui::kIconInformation));
    EXPECT_TRUE(status->AddExtendedElement(448, u"Running: 0", u"Runs"));
    EXPECT_TRUE(status->AddExtendedElement(449, u"1.0"));
    status->SetMessageElement(446, 140);
    status->AddMessage(u"queued", 3);
    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    Pump(100);

    EXPECT_EQ(status->GetElementIds(), (std::vector<int>{446, 447, 448, 449}));
    EXPECT_EQ(status->FieldOf(446), 0);
    EXPECT_EQ(status->FieldOf(448), 3);  // after the free space
    EXPECT_EQ(status->GetStatusText(1), "Vigilets: 12");
    const int free = status->GetFreeWidth();
    EXPECT_GT(free, 0);
    EXPECT_TRUE(status->SetElementText(446, u"Loading the vigilet list"));
    EXPECT_EQ(status->GetStatusText(0), "Loading the vigilet list");
    // A longer text takes its extra width from the free space.
    EXPECT_LT(status->GetFreeWidth(), free);
    // A text of the same width and one wider: each shows, the wider one in a wider field.
    const int narrower = status->GetFreeWidth();
    EXPECT_TRUE(status->SetElementText(446, u"Loading the vigilet list"));
    EXPECT_TRUE(status->SetElementText(447, u"Vigilets: 13"));
    EXPECT_EQ(status->GetStatusText(1), "Vigilets: 13");
    // A text no wider than before leaves the free width as it was.
    EXPECT_EQ(status->GetFreeWidth(), narrower);
    EXPECT_TRUE(status->SetElementText(447, u"Vigilets: 13 of 1200"));
    EXPECT_EQ(status->GetStatusText(1), "Vigilets: 13 of 1200");
    EXPECT_LT(status->GetFreeWidth(), narrower);

    std::unique_ptr<wxMenu> menu(status->BuildElementMenu());
    // Only elements with a label appear: 446, 447 and 448 but not 449, in that order; each checked
    // item is a visible element.
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);  // the labelled ones
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabelText(), "Runs");
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsChecked());
    // Each call toggles item 1: hiding 447 drops its field, so 448 moves from 3 to 2; the second
    // call brings 447 back at field 1.
    status->OnElementMenu(1);  // hides "Vigilets"
    EXPECT_FALSE(status->IsElementVisible(447));
    EXPECT_EQ(status->FieldOf(447), -1);
    EXPECT_EQ(status->FieldOf(448), 2);
    status->OnElementMenu(1);
    EXPECT_EQ(status->FieldOf(447), 1);

    EXPECT_TRUE(status->RemoveElement(448));
    // A removed element's text can no longer be set, and its id leaves the list.
    EXPECT_FALSE(status->SetElementText(448, u"gone"));
    EXPECT_EQ(status->GetElementIds(), (std::vector<int>{446, 447, 449}));

    auto* withIcon = new CDockablePaneEx;
    auto* without = new CDockablePaneEx;
    ASSERT_TRUE(withIcon->CreateWithIcon(u"Snapshots", frame, wxSize(200, 200), false, 5001, mq::ui::kIconInformation));
    // -1 as the icon gives a caption without one.
    ASSERT_TRUE(without->CreateWithIcon(u"Information", frame, wxSize(200, 200), false, 5002, -1));
    EXPECT_TRUE(withIcon->HasCaptionIcon());
    EXPECT_FALSE(without->HasCaptionIcon());
    EXPECT_EQ(without->GetPaneInfo().caption, "Information");
}

// A long path in the message pane, as the main window's bar shows it: the pane gives way with an
// ellipsis, and the four counters stay on the bar, also when the window narrows.
TEST_F(BarsTest, ALongMessageGivesWayToTheCounters) {
    auto* status = new CMFCRibbonStatusBarEx(frame);
    frame->SetStatusBar(status);
    status->AddElement(446, u"Ready", u"Messages");
    const int counters[] = {283, 441, 292, 443};
    for (int id : counters) status->AddExtendedElement(id, u"12", u"Counter", mq::ui::kIconInformation);
    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    Pump(100);
    // A counter counts as on the bar when its field exists, ends inside the bar's width and is at
    // least 20 pixels wide.
    const auto countersOnTheBar = [&] {
        const int width = status->GetClientSize().x;
        for (int id : counters) {
            wxRect rect;
            if (!status->GetFieldRect(status->FieldOf(id), rect) || rect.GetRight() >= width || rect.width < 20)
                return false;
        }
        return true;
    };
    const CString path(
        u"/home/someone/.local/share/My Quorrel/Vigilets/A vigilet with a rather long name that "
        u"somebody gave it to tell it from the others that watch the same site.ql_vigilet");
    for (const int frameWidth : {760, 480}) {
        SCOPED_TRACE(frameWidth);
        frame->SetSize(frameWidth, 420);
        // The bar must take the new width before the text is set, or the checks would see the old
        // layout.
        ASSERT_TRUE(WaitFor([&] { return status->GetClientSize().x <= frameWidth && status->GetClientSize().x > 0; }));
        EXPECT_TRUE(status->SetElementText(446, path));
        EXPECT_TRUE(WaitFor(countersOnTheBar)) << "the counters were pushed off the bar";
        status->Refresh();
        EXPECT_TRUE(WaitFor([&] { return status->GetField(0).IsEllipsized(); })) << "the path is not cut short";
        mq::test::Screenshot(frameWidth == 760 ? "status_long_path" : "status_long_path_narrow");
        // Back to a short text, so the next width starts from the same state.
        EXPECT_TRUE(status->SetElementText(446, u"Ready"));
    }
    // A short text again takes its own width: the free space is back.
    EXPECT_TRUE(WaitFor([&] { return status->GetFreeWidth() > 0; }));
    EXPECT_TRUE(countersOnTheBar());
}

TEST_F(BarsTest, LooksOfTheMainWindowsBars) {
    // Declared locally; UnInit at the end detaches it before TearDown destroys the frame.
    wxAuiManager manager(frame);
    auto* caption = new CMFCCaptionBarEx;
    ASSERT_TRUE(caption->Create(frame));
    caption->SetIcon(mq::ui::kIconInformation, u"Information");
    caption->SetText(u"A newer version of My Quorrel is available.");
    caption->SetButton(u"Download", 7301);
    auto* toolbar = new CMFCToolbarEx;
    ASSERT_TRUE(toolbar->CreateInWnd(frame, 325, 480));
    auto* combo = new CMFCToolBarComboBoxButtonEx(toolbar, 32862, -1, CMFCToolBarComboBoxButtonEx::CBS_DROPDOWN, 360);
    combo->SetValue("https://example.com/");
    toolbar->ReplaceButton(32862, combo);
    toolbar->SetButtonTextById(127, 7201);
    auto* pane = new CDockablePaneEx;
    ASSERT_TRUE(pane->CreateWithIcon(u"Snapshots", frame, wxSize(220, 200), false, 5001, mq::ui::kIconInformation));
    new wxStaticText(pane, wxID_ANY, "(archive tree)", wxPoint(10, 10));
    auto* center = new wxPanel(frame);
    // The caption bar sits in top row 0 and the toolbar in row 1 below it.
    manager.AddPane(caption, wxAuiPaneInfo().Top().Row(0).CaptionVisible(false).PaneBorder(false).BestSize(-1, 30));
    manager.AddPane(toolbar, wxAuiPaneInfo().Top().Row(1).ToolbarPane().Gripper(false));
    // Copies the pane's own info, caption included, and docks it on the left.
    manager.AddPane(pane, wxAuiPaneInfo(pane->GetPaneInfo()).Left());
    manager.AddPane(center, wxAuiPaneInfo().CenterPane());
    auto* status = new CMFCRibbonStatusBarEx(frame);
    frame->SetStatusBar(status);
    status->AddElement(446, u"Ready", u"Messages");
    status->AddElement(447, u"Vigilets: 12", u"Vigilets", mq::ui::kIconInformation);
    status->AddExtendedElement(448, u"Running: 0", u"Runs");
    manager.Update();
    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    mq::test::Screenshot("bars");

    // The caption bar's button sends its command 7301 to the frame.
    wxCommandEvent press(wxEVT_BUTTON, caption->GetButton()->GetId());
    press.SetEventObject(caption->GetButton());
    caption->GetButton()->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(commands, (std::vector<int>{7301}));
    bool closed = false;
    // The close button raises MQ_EVT_CAPTIONBAR_CLOSE for the frame and hides the caption bar.
    frame->Bind(MQ_EVT_CAPTIONBAR_CLOSE, [&](wxCommandEvent&) { closed = true; });
    wxCommandEvent close(wxEVT_BUTTON, caption->GetCloseButton()->GetId());
    close.SetEventObject(caption->GetCloseButton());
    caption->GetCloseButton()->GetEventHandler()->ProcessEvent(close);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(caption->IsShown());
    manager.UnInit();
}
