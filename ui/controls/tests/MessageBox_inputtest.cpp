// The extended message box on screen, driven by its own events and by simulated input.
#include "GuiTestKit.h"
#include "WindowRegistry.h"
#include "WxText.h"
#include "XDialogTemplate.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <functional>

using mq::test::Pump;
using mq::test::WaitFor;

namespace {

// A box counts as open only while it runs modally, so one that is still shown but has ended its
// loop counts as closed.
bool BoxOpen() {
    wxDialog* box = CXDialogTemplate::OpenBox();
    return box && box->IsModal();
}

// Shows a box with `show` and, once it is on screen, runs `drive` on it; the box must end
// within the bound, else the test fails and the box is ended.
int RunBox(const std::function<int()>& show, const std::function<void(wxDialog*)>& drive) {
    bool driven = false;
    // show() blocks in the box's modal loop, so drive is queued to run from inside that loop once
    // it starts.
    wxTheApp->CallAfter([&] {
        if (!WaitFor([] { return BoxOpen() && CXDialogTemplate::OpenBox()->IsShownOnScreen(); })) {
            ADD_FAILURE() << "no box appeared";
            CXDialogTemplate::EndAllBoxes();
            return;
        }
        // The extra pumping lets the box settle after appearing, before drive touches it.
        Pump(100);
        drive(CXDialogTemplate::OpenBox());
        driven = true;
        // The box must end by itself after drive. Otherwise it is ended here, so that show()
        // returns and the test can go on.
        if (!WaitFor([] { return !BoxOpen(); })) {
            ADD_FAILURE() << "the box stayed open";
            CXDialogTemplate::EndAllBoxes();
        }
    });
    const int result = show();
    // If the queued call never ran, show() returned without the box having been driven.
    EXPECT_TRUE(driven);
    return result;
}

wxWindow* Control(wxDialog* box, int id) { return box->FindWindow(id); }

void SendKey(wxWindow* target, int key, int modifiers = wxMOD_NONE) {
    // The key is delivered straight to the target's handler as a char-hook event, without
    // simulated input. Only the Ctrl state is carried over from the modifiers.
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.m_controlDown = modifiers & wxMOD_CONTROL;
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
}

void ClickOn(wxWindow* window) {
    wxUIActionSimulator sim;
    const wxRect r = window->GetScreenRect();
    // The pointer is moved to the centre and pumped before the click, so the window under it has
    // taken the move first.
    sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
    Pump(50);
    sim.MouseClick();
    Pump(50);
}

class MessageBoxTest : public ::testing::Test {
protected:
    // Tests change the timer period, so it is put back to 1000 after each one.
    void TearDown() override { CXDialogTemplate::SetTimerPeriod(1000); }
};

}  // namespace

TEST_F(MessageBoxTest, YesNoBoxRefusesCloseAndTakesATickedYes) {
    const int result = RunBox(
        [] {
            return ShowMessageBoxEx(0, u"Remove the vigilet?", u"My Quorrel",
                                    MB_ICONQUESTION | MB_YESNO | MB_DONOTASKAGAIN, nullptr);
        },
        [](wxDialog* box) {
            mq::test::Screenshot("messagebox_yesno");
            auto* yes = dynamic_cast<wxButton*>(Control(box, IDYES));
            ASSERT_NE(yes, nullptr);
            EXPECT_EQ(yes->GetLabel(), "&Yes");
            EXPECT_EQ(box->GetDefaultItem(), yes);
            ClickOn(Control(box, CXDialogTemplate::kMessageId));  // the pointer in the box gives it the keyboard
            // This waits up to 30000 for the focus to reach Yes.
            EXPECT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == yes; }, 30000));
            box->Close();
            Pump();
            // Close is refused in a Yes/No set, so the box stays modal.
            EXPECT_TRUE(box->IsModal());
            ClickOn(Control(box, IDCHECKBOX));
            EXPECT_TRUE(dynamic_cast<wxCheckBox*>(Control(box, IDCHECKBOX))->IsChecked());
            ClickOn(yes);
        });
    // The result is the check-box bit plus IDYES, 6.
    EXPECT_EQ(result, 0x01000006);
}

TEST_F(MessageBoxTest, EscapeBacksOutAndEnterPressesTheDefaultButton) {
    // Keys alone, typed on the box once it has the keyboard (as a desktop gives a new box).
    const struct {
        UINT style;
        std::vector<int> keys;
        int result;
    } cases[] = {
        // The Remove question: default No; Escape is No, and a ticked check box adds nothing to it.
        {MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_DONOTASKAGAIN, {WXK_ESCAPE}, IDNO},
        {MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_DONOTASKAGAIN, {WXK_TAB, ' ', WXK_ESCAPE}, IDNO},
        {MB_YESNO | MB_DONOTASKAGAIN, {WXK_ESCAPE}, IDNO},  // never Yes, even as the default
        {MB_YESNOCANCEL | MB_DONOTASKAGAIN, {WXK_TAB, WXK_TAB, WXK_TAB, ' ', WXK_ESCAPE}, IDCANCEL},
        {MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_DONOTASKAGAIN, {WXK_RETURN}, IDNO},
        {MB_YESNO | MB_DONOTASKAGAIN, {WXK_RETURN}, IDYES},
        // Enter on the ticked check box presses the default button, which takes the tick.
        {MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_DONOTASKAGAIN, {WXK_TAB, ' ', WXK_RETURN}, 0x01000007},
        {MB_OKCANCEL | MB_DEFBUTTON2, {WXK_RETURN}, IDCANCEL},
        // Neither Cancel nor No: Escape does nothing, Enter presses Abort.
        {MB_ABORTRETRYIGNORE, {WXK_ESCAPE, WXK_RETURN}, IDABORT},
    };
    for (const auto& c : cases) {
        wxArrayString focused;
        const int result =
            RunBox([&] { return ShowMessageBoxEx(0, u"Remove the vigilet?", u"Keys", c.style, nullptr); },
                   [&](wxDialog* box) {
                       box->Raise();
                       wxWindow* byDefault = box->GetDefaultItem();
                       ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == byDefault; }));
                       wxUIActionSimulator keys;
                       for (int key : c.keys) {
                           keys.Char(key);
                           Pump();
                           // The label that holds the focus after each key is kept, only for the
                           // failure message.
                           if (BoxOpen() && wxWindow::FindFocus()) focused.Add(wxWindow::FindFocus()->GetLabel());
                       }
                   });
        EXPECT_EQ(result, c.result) << std::hex << "style " << c.style << " focus went "
                                    << wxJoin(focused, ',').utf8_str();
    }
}

TEST_F(MessageBoxTest, CountdownPressesTheDefaultButtonUnlessAClickStopsIt) {
    // With period 0, the countdown advances only on StepTimers, so each label can be read between
    // ticks.
    CXDialogTemplate::SetTimerPeriod(0);  // ticks one at a time
    CMessageBoxParams params;
    params.nTimeoutSeconds = 5;
    std::vector<wxString> labels;
    const int result = RunBox([&] { return ShowMessageBoxEx(0, u"Counting", u"Count", MB_OK, &params); },
                              [&](wxDialog* box) {
                                  wxWindow* ok = Control(box, IDOK);
                                  labels.push_back(ok->GetLabel());
                                  // Before any tick the label is plain. The first five ticks show
                                  // 5 to 1, and the sixth ends the box with the timeout bit plus
                                  // IDOK, 0x80000001.
                                  for (int tick = 0; tick < 6 && BoxOpen(); ++tick) {
                                      CXDialogTemplate::StepTimers();
                                      if (BoxOpen()) labels.push_back(ok->GetLabel());
                                  }
                              });
    EXPECT_EQ(result, static_cast<int>(0x80000001));
    EXPECT_EQ(labels, (std::vector<wxString>{"OK", "OK = 5", "OK = 4", "OK = 3", "OK = 2", "OK = 1"}));

    // Real ticks from here: a countdown long enough that no tick of a busy machine ends the box
    // before the click, which may come at any count.
    CXDialogTemplate::SetTimerPeriod(60);
    params.nTimeoutSeconds = 999;
    const int clicked = RunBox([&] { return ShowMessageBoxEx(0, u"Counting", u"Count", MB_OKCANCEL, &params); },
                               [&](wxDialog* box) {
                                   wxWindow* ok = Control(box, IDOK);
                                   ASSERT_TRUE(WaitFor([&] { return ok->GetLabel().StartsWith("OK = "); }));
                                   // A click on the message stops the countdown and puts back the
                                   // plain label.
                                   ClickOn(Control(box, CXDialogTemplate::kMessageId));
                                   EXPECT_EQ(ok->GetLabel(), "OK");
                                   // Eight tick periods pass without the label or the box
                                   // changing.
                                   Pump(8 * 60);  // the countdown does not resume
                                   EXPECT_TRUE(box->IsModal());
                                   EXPECT_EQ(ok->GetLabel(), "OK");
                                   ClickOn(Control(box, IDCANCEL));
                               });
    EXPECT_EQ(clicked, IDCANCEL);
}

TEST_F(MessageBoxTest, DisabledSecondsKeepTheButtonsAndCloseOff) {
    CXDialogTemplate::SetTimerPeriod(0);  // ticks one at a time
    CMessageBoxParams params;
    // For three seconds the buttons stay disabled, and Close and Escape are ignored.
    params.nDisabledSeconds = 3;
    const int result = RunBox([&] { return ShowMessageBoxEx(0, u"Wait", u"Patience", MB_YESNOCANCEL, &params); },
                              [&](wxDialog* box) {
                                  for (int id : {IDYES, IDNO, IDCANCEL})
                                      EXPECT_FALSE(Control(box, id)->IsEnabled()) << id;
                                  box->Close();
                                  SendKey(box, WXK_ESCAPE);
                                  Pump();
                                  EXPECT_TRUE(box->IsModal());
                                  // After three ticks the caption still shows one second left, and
                                  // No stays off. The fourth tick enables the buttons and restores
                                  // the caption.
                                  for (int tick = 0; tick < 3; ++tick) CXDialogTemplate::StepTimers();
                                  EXPECT_EQ(box->GetTitle(), "Patience 1");
                                  EXPECT_FALSE(Control(box, IDNO)->IsEnabled());
                                  CXDialogTemplate::StepTimers();
                                  ASSERT_TRUE(Control(box, IDNO)->IsEnabled());
                                  EXPECT_EQ(box->GetTitle(), "Patience");
                                  box->Close();  // Close answers Cancel now
                              });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(MessageBoxTest, CtrlCCopiesTheBoxAndTheOwnerIsDisabledMeanwhile) {
    // The frame owns the box through its native handle. It must be disabled while the box is up
    // and enabled again after.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Owner");
    frame->Show();
    const HWND owner = mq::ui::HandleOf(frame);
    wxString copied;
    const int result = RunBox([&] { return ShowMessageBoxEx(owner, u"abc", nullptr, MB_OK, nullptr); },
                              [&](wxDialog* box) {
                                  EXPECT_EQ(box->GetParent(), frame);
                                  EXPECT_FALSE(frame->IsEnabled());
                                  // With a null caption, the box takes "Error", the same default
                                  // ResolveText gives.
                                  EXPECT_EQ(box->GetTitle(), "Error");
                                  SendKey(box, 'C', wxMOD_CONTROL);
                                  // The copy is read while the box is still up, straight after
                                  // Ctrl+C.
                                  if (wxTheClipboard->Open()) {
                                      wxTextDataObject data;
                                      wxTheClipboard->GetData(data);
                                      copied = data.GetText();
                                      wxTheClipboard->Close();
                                  }
                                  SendKey(box, WXK_ESCAPE);  // an OK box answers Escape with OK
                              });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(frame->IsEnabled());
    const wxString line = wxString('-', 27) + "\r\n";
    EXPECT_EQ(copied, line + "Error\r\n" + line + "abc\r\n" + line + "OK   \r\n" + line);

    // A stale owner: a box of its own.
    frame->Destroy();
    Pump();
    const int stale = RunBox([&] { return ShowMessageBoxEx(owner, u"Owner gone", u"Caption", MB_OK, nullptr); },
                             [](wxDialog* box) {
                                 EXPECT_EQ(box->GetParent(), nullptr);
                                 // EndAllBoxes ends the box from outside, and ShowMessageBoxEx
                                 // then returns -1.
                                 CXDialogTemplate::EndAllBoxes();  // the program ends meanwhile
                             });
    EXPECT_EQ(stale, -1);
}

// A box whose owner is not on the screen (a dialog not shown yet, a window hidden away) opens
// centred over the window above it that is, not over the place the hidden one last had.
TEST_F(MessageBoxTest, ABoxWhoseOwnerIsHiddenOpensOverTheShownWindowAboveIt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(500, 400), wxSize(600, 400));
    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    // The dialog is created but never shown, so it has no place on screen for the box to follow.
    auto* hidden = new wxDialog(frame, wxID_ANY, "Not shown yet", wxPoint(0, 0), wxSize(300, 200));
    wxWindow* owner = nullptr;
    wxRect shown;
    const int result = RunBox(
        [&] { return ShowMessageBoxEx(mq::ui::HandleOf(hidden), u"The file cannot be read.", u"Box", MB_OK, nullptr); },
        [&](wxDialog* box) {
            owner = box->GetParent();
            shown = box->GetScreenRect();
            SendKey(box, WXK_ESCAPE);
        });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(owner, frame);
    const wxPoint middle = shown.GetPosition() + shown.GetSize() / 2;
    const wxRect main = frame->GetScreenRect();
    const wxPoint target = main.GetPosition() + main.GetSize() / 2;
    // The box's centre must be within 30 pixels of the frame's centre in each direction.
    EXPECT_LE(std::abs(middle.x - target.x), 30) << "the box at " << shown.x << "," << shown.y;
    EXPECT_LE(std::abs(middle.y - target.y), 30) << "the box at " << shown.x << "," << shown.y;
    hidden->Destroy();
    frame->Destroy();
    Pump();
}

TEST_F(MessageBoxTest, AStopEndsTheBoxWithMinusOneAndTheDialogUnderItWithCancel) {
    // A plain modal dialog with a box over it, as when a command asks something.
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Owner dialog");
    int boxResult = 0;
    bool stoppedAgain = false;
    wxTheApp->CallAfter([&] {
        ASSERT_TRUE(WaitFor([&] { return dialog->IsModal(); }));
        boxResult = RunBox([&] { return ShowMessageBoxEx(0, u"Replace it?", u"Question", MB_YESNO, nullptr); },
                           [](wxDialog*) { EXPECT_TRUE(CXDialogTemplate::EndInnermostModalForStop()); });
        EXPECT_TRUE(dialog->IsModal()) << "only the innermost window ends";
        // A second stop ends the dialog underneath, and its ShowModal returns wxID_CANCEL.
        stoppedAgain = CXDialogTemplate::EndInnermostModalForStop();
    });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_EQ(boxResult, -1) << "the box's own answer for an end it was not asked for";
    EXPECT_TRUE(stoppedAgain);
    // With both ended, a further stop finds nothing and returns false.
    EXPECT_FALSE(CXDialogTemplate::EndInnermostModalForStop()) << "nothing modal is left";
    dialog->Destroy();
    Pump();
}

TEST_F(MessageBoxTest, LooksOfTheBox) {
    CMessageBoxParams params;
    // Three custom texts replace the box's own buttons. Together with MB_HELP and the check-box
    // bit, the box shows custom, Help and check-box controls at once.
    params.strCustomButtons = u"Keep\nReplace\nCompare";
    params.nTimeoutSeconds = 30;
    RunBox(
        [&] {
            return ShowMessageBoxEx(
                0,
                u"The file already exists.\nThis line is long enough to wrap in a box that uses the "
                u"narrow look, so the text goes on to a second line and then to a third one.",
                u"Custom", MB_ICONEXCLAMATION | MB_HELP | MB_DONOTSHOWAGAIN, &params);
        },
        [](wxDialog* box) {
            mq::test::Screenshot("messagebox_custom");
            wxWindow* text = Control(box, CXDialogTemplate::kMessageId);
            ASSERT_NE(text, nullptr);
            // At least two newlines in the label show the message wrapped past the source's single
            // break.
            EXPECT_GE(text->GetLabel().Freq('\n'), 2);
            const wxRect r1 = Control(box, IDCUSTOM1)->GetRect(), r3 = Control(box, IDCUSTOM3)->GetRect();
            EXPECT_EQ(r1.GetTop(), r3.GetTop());
            // The same top, with the first custom button to the left of the third, puts the custom
            // buttons in one row.
            EXPECT_LT(r1.GetRight(), r3.GetLeft());
            EXPECT_NE(Control(box, IDHELPBUTTON), nullptr);
            ClickOn(Control(box, IDHELPBUTTON));  // no help file: the box stays
            EXPECT_TRUE(box->IsModal());
            ClickOn(Control(box, IDCUSTOM2));
        });
}
