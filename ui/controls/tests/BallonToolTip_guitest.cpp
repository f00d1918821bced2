// Balloon tips on screen.
#include "BallonToolTip.h"
#include "ColumnTreeInputKit.h"
#include "GuiTestKit.h"
#include "ResStrings.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

using mq::test::Pump;
using mq::test::WaitFor;

namespace {

// Tips are shown by text id, so the texts are registered under 7101 and 7102; the long one has to
// wrap, which the width check at 345 relies on.
const ResStringEntry kTips[] = {
    {7101,
     u"Click here to add a new vigilet. A vigilet downloads a page on a schedule and keeps a snapshot when it "
     u"changed."},
    {7102, u"The second tip."},
};
// Registered at namespace scope, so the strings are in place before any test runs.
const mq::CResStringRegistrar kRegistrar(kTips);

// The real pointer clicks the balloon's text.
void ClickOnText(const CMFCBallonToolTip& tip) {
    // The press lands at the balloon's horizontal centre, 12 pixels above its bottom edge, on the
    // text rather than on the pointer or a border.
    const wxRect body = tip.GetBalloon()->GetScreenRect();
    wxUIActionSimulator simulator;
    simulator.MouseMove(body.x + body.width / 2, body.y + body.height - 12);
    // Pumping after the move lets it be handled before the press arrives.
    Pump(100);
    simulator.MouseClick();
}

class BallonToolTipTest : public ::testing::Test {
protected:
    // The tip is created only after the frame is on screen, since its positions are taken in
    // screen coordinates; shown receives each text id the tip displays, and 531 is its title id.
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Tips", wxPoint(100, 100), wxSize(500, 300));
        auto* panel = new wxPanel(frame);
        button = new wxButton(panel, 4001, "New vigilet", wxPoint(40, 30), wxSize(140, 30));
        frame->Show();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        Pump(100);
        ASSERT_TRUE(tip.Create(frame, &shown, 531, CMFCBallonToolTip::kIconInfo));
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
    }

    wxFrame* frame = nullptr;
    wxButton* button = nullptr;
    std::vector<int> shown;
    CMFCBallonToolTip tip;
};

}  // namespace

TEST_F(BallonToolTipTest, PointsAtItsTargetIsReplacedAndFollowsTheOwner) {
    tip.ShowTipAtControl(7101, 4001, 0, 0, 0);
    ASSERT_TRUE(tip.IsShown());
    ASSERT_TRUE(WaitFor([&] { return tip.GetBalloon()->IsShownOnScreen(); }));
    const wxSize size = button->GetClientSize();
    // ShowTipAtControl with zero offsets aims at the middle of the button's bottom edge.
    EXPECT_EQ(tip.GetPointerScreenPoint(), button->ClientToScreen(wxPoint(size.x / 2, size.y)));
    // The balloon's top edge is at the pointer's y, so the balloon hangs below the target.
    EXPECT_EQ(tip.GetBalloon()->GetScreenPosition().y, tip.GetPointerScreenPoint().y);
    EXPECT_LE(tip.GetBalloon()->GetSize().x, CMFCBallonToolTip::kMaxTipWidth + 80);
    EXPECT_EQ(shown, (std::vector<int>{7101}));
    mq::test::Screenshot("balloon");

    tip.ShowTipAt(7102, 10, 20);  // replaces the first at once
    EXPECT_EQ(tip.GetShownText(), "The second tip.");
    // ShowTipAt takes client coordinates of the tip's owner frame.
    EXPECT_EQ(tip.GetPointerScreenPoint(), frame->ClientToScreen(wxPoint(10, 20)));

    const wxPoint before = frame->GetScreenPosition();
    frame->Move(before.x + 60, before.y + 40);
    ASSERT_TRUE(WaitFor([&] { return frame->GetScreenPosition() != before; }));
    // After the frame moves, -1,-1 puts the point back at client 10,20 in the frame's new place;
    // 27,11 is then subtracted from it.
    tip.UpdatePosition(-1, -1);
    EXPECT_EQ(tip.GetPointerScreenPoint(), frame->ClientToScreen(wxPoint(10, 20)));
    tip.UpdatePosition(27, 11);
    EXPECT_EQ(tip.GetPointerScreenPoint(), frame->ClientToScreen(wxPoint(10, 20)) - wxPoint(27, 11));
}

// A window at the screen's right and bottom edges: the balloon stays on the screen, its pointer
// still on the target, below the target where there is room and above it where there is none.
TEST_F(BallonToolTipTest, NearTheScreensEdgeTheBalloonStaysOnTheScreen) {
    // The client area leaves out the screen's task bars, so the frame and balloon are checked
    // against the space windows can use.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    struct Case {
        const char* what;
        wxPoint control;  // the control's place in the frame's client area
        bool above;
    };
    const Case cases[] = {
        {"at the right edge", wxPoint(330, 10), false},
        {"at the right and bottom edges", wxPoint(330, 190), true},
    };
    // The frame's bottom-right corner meets the client area's. A button at x 330, 140 wide, ends
    // near the frame's right edge; at y 190, 30 high, it sits near the bottom, where there is no
    // room below for the balloon.
    frame->SetSize(screen.GetRight() + 1 - 500, screen.GetBottom() + 1 - 300, 500, 300);
    ASSERT_TRUE(WaitFor([&] { return frame->GetScreenRect().GetBottomRight() == screen.GetBottomRight(); }))
        << "the frame did not reach the corner";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that each case starts without the ids recorded by the one before.
        shown.clear();
        button->Move(c.control);
        Pump(100);
        tip.ShowTipAtControl(7101, 4001, 0, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return tip.GetBalloon()->IsShownOnScreen(); }));
        const wxSize size = button->GetClientSize();
        const wxPoint target = button->ClientToScreen(wxPoint(size.x / 2, size.y));
        EXPECT_EQ(tip.GetPointerScreenPoint(), target);
        // The window system moves a popup a moment after it is asked to.
        auto touches = [&] {
            const wxRect body = tip.GetBalloon()->GetScreenRect();
            // GetBottom is the last row of the body, so a balloon above the target ends one pixel
            // before target.y.
            return (c.above ? body.GetBottom() + 1 : body.y) == target.y;
        };
        // The result is not checked here; the EXPECTs below report a balloon that never settles.
        WaitFor(touches);
        const wxRect body = tip.GetBalloon()->GetScreenRect();
        EXPECT_TRUE(screen.Contains(body)) << body.x << "," << body.y << " " << body.width << "x" << body.height;
        // The pointer's tip touches the target: at the body's top, or at its bottom when above.
        EXPECT_TRUE(touches()) << body.x << "," << body.y << " " << body.width << "x" << body.height;
        EXPECT_GT(target.x, body.x);
        EXPECT_LT(target.x, body.GetRight());
        mq::test::ScreenPicture(c.above ? "balloon_corner_above" : "balloon_right_edge");
        // Hidden between cases so the next case's balloon is placed fresh.
        tip.HideTip(false);
    }
}

TEST_F(BallonToolTipTest, AClickShowsTheNextTipAndAGoneTargetHidesIt) {
    CBallonTipItem first, second;
    // The first tip targets the button and the second the frame, so destroying the button affects
    // only the first.
    first.nTextId = 7101, first.hTarget = mq::ui::HandleOf(button), first.x = 5, first.y = 5;
    second.nTextId = 7102, second.hTarget = mq::ui::HandleOf(frame), second.x = 50, second.y = 50;
    tip.ShowTipList({first, second});
    ASSERT_TRUE(tip.IsShown());
    ASSERT_TRUE(WaitFor([&] { return tip.GetBalloon()->IsShownOnScreen(); }));
    Pump(100);
    ClickOnText(tip);
    ASSERT_TRUE(WaitFor([&] { return tip.GetShownText() == "The second tip."; }));

    // 7101 is already in shown, so the list adds nothing and the second tip stays.
    tip.ShowTipList({first});  // already shown this run: nothing new
    EXPECT_EQ(tip.GetShownText(), "The second tip.");
    tip.HideTip(false);
    EXPECT_FALSE(tip.IsShown());
    // Clearing shown lets 7101 be shown again.
    shown.clear();
    tip.ShowTipList({first});
    ASSERT_TRUE(tip.IsShown());
    // No call to the tip follows: it notices its target is gone and hides, balloon window
    // included.
    button->Destroy();
    EXPECT_FALSE(tip.IsShown());
    EXPECT_FALSE(tip.GetBalloon()->IsShown());
}

TEST_F(BallonToolTipTest, TakesAClickOverAModalDialog) {
    // The modal loop takes the input of the windows around it: a balloon of the dialog that
    // could not be clicked away would hide the dialog's buttons for good.
    auto* dialog = new wxDialog(frame, wxID_ANY, "Modal", wxPoint(150, 150), wxSize(400, 250));
    auto* inside = new wxButton(dialog, 4002, "Inside", wxPoint(20, 20), wxSize(120, 30));
    std::vector<int> seen;
    CMFCBallonToolTip dialogTip;
    ASSERT_TRUE(dialogTip.Create(dialog, &seen, 531, CMFCBallonToolTip::kIconInfo));
    CBallonTipItem first, second;
    first.nTextId = 7101, first.hTarget = mq::ui::HandleOf(inside), first.x = 60, first.y = 30;
    second.nTextId = 7102, second.hTarget = mq::ui::HandleOf(dialog), second.x = 200, second.y = 150;
    bool shown = false;
    wxString afterClick;
    // Runs inside the modal loop that ShowModal starts. Results go into locals and are checked
    // only after ShowModal returns, because a failed ASSERT here would return before EndModal and
    // leave the dialog open.
    dialog->CallAfter([&] {
        dialogTip.ShowTipList({first, second});
        shown = WaitFor([&] { return dialogTip.GetBalloon()->IsShownOnScreen(); });
        if (shown) {
            Pump(200);
            ClickOnText(dialogTip);
            // Allows up to 5000 ms for the click to bring up the second tip.
            WaitFor([&] { return dialogTip.GetShownText() == "The second tip."; }, 5000);
            afterClick = dialogTip.GetShownText();
        }
        dialog->EndModal(wxID_OK);
    });
    dialog->ShowModal();
    EXPECT_TRUE(shown);
    EXPECT_EQ(afterClick.ToStdString(), "The second tip.");
    dialog->Destroy();
}
