// Balloon tips on screen.
#include "BallonToolTip.h"
#include "GuiTestKit.h"
#include "ResStrings.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

using mq::test::Pump;
using mq::test::WaitFor;

namespace {

const ResStringEntry kTips[] = {
    {7101,
     u"Click here to add a new vigilet. A vigilet downloads a page on a schedule and keeps a snapshot when it "
     u"changed."},
    {7102, u"The second tip."},
};
const mq::CResStringRegistrar kRegistrar(kTips);

class BallonToolTipTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(tip.GetPointerScreenPoint(), button->ClientToScreen(wxPoint(size.x / 2, size.y)));
    EXPECT_EQ(tip.GetBalloon()->GetScreenPosition().y, tip.GetPointerScreenPoint().y);
    EXPECT_LE(tip.GetBalloon()->GetSize().x, CMFCBallonToolTip::kMaxTipWidth + 80);
    EXPECT_EQ(shown, (std::vector<int>{7101}));
    mq::test::Screenshot("balloon");

    tip.ShowTipAt(7102, 10, 20);  // replaces the first at once
    EXPECT_EQ(tip.GetShownText(), "The second tip.");
    EXPECT_EQ(tip.GetPointerScreenPoint(), frame->ClientToScreen(wxPoint(10, 20)));

    const wxPoint before = frame->GetScreenPosition();
    frame->Move(before.x + 60, before.y + 40);
    ASSERT_TRUE(WaitFor([&] { return frame->GetScreenPosition() != before; }));
    tip.UpdatePosition(-1, -1);
    EXPECT_EQ(tip.GetPointerScreenPoint(), frame->ClientToScreen(wxPoint(10, 20)));
    tip.UpdatePosition(27, 11);
    EXPECT_EQ(tip.GetPointerScreenPoint(), frame->ClientToScreen(wxPoint(10, 20)) - wxPoint(27, 11));
}

TEST_F(BallonToolTipTest, AClickShowsTheNextTipAndAGoneTargetHidesIt) {
    CBallonTipItem first, second;
    first.nTextId = 7101, first.hTarget = mq::ui::HandleOf(button), first.x = 5, first.y = 5;
    second.nTextId = 7102, second.hTarget = mq::ui::HandleOf(frame), second.x = 50, second.y = 50;
    tip.ShowTipList({first, second});
    ASSERT_TRUE(tip.IsShown());
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(tip.GetBalloon());
    tip.GetBalloon()->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(WaitFor([&] { return tip.GetShownText() == "The second tip."; }));

    tip.ShowTipList({first});  // already shown this run: nothing new
    EXPECT_EQ(tip.GetShownText(), "The second tip.");
    tip.HideTip(false);
    EXPECT_FALSE(tip.IsShown());
    shown.clear();
    tip.ShowTipList({first});
    ASSERT_TRUE(tip.IsShown());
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
    dialog->CallAfter([&] {
        dialogTip.ShowTipList({first, second});
        shown = WaitFor([&] { return dialogTip.GetBalloon()->IsShownOnScreen(); });
        if (shown) {
            Pump(200);
            const wxRect body = dialogTip.GetBalloon()->GetScreenRect();
            wxUIActionSimulator simulator;
            simulator.MouseMove(body.x + body.width / 2, body.y + body.height - 12);
            Pump(100);
            simulator.MouseClick();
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
