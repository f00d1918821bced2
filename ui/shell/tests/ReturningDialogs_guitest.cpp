// Dialogs the main window opens, closed and opened again with real input: the vigilet editor
// comes back at the outer place and size its layout file keeps (under openbox,
// ReturningDialogsWmTest), and the ribbon button that opened a dialog is drawn plain once the
// dialog is gone and the pointer is elsewhere.
#include "BoxTypist.h"
#include "CommandTable.h"
#include "DialogSettings.h"
#include "FrameFixture.h"
#include "TabWalk.h"
#include "TaskView.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <string>

using mq::test::WaitFor;

namespace {

class ReturningDialogsTest : public CFrameFixture {
protected:
    void SetUp() override {
        CFrameFixture::SetUp();
        // No "how to use" tips over the buttons the test clicks.
        WriteSettings({{"TaskThreadMaxCount", "5"}, {"ShowBallonTooltip", "no"}, {"RibbonCategory", "0"}});
    }
};

wxString Text(const wxRect& r) { return wxString::Format("%d,%d %dx%d", r.x, r.y, r.width, r.height); }

// A pointer click in the middle of `window`.
void ClickOn(wxWindow* window) {
    ASSERT_NE(window, nullptr);
    wxUIActionSimulator mouse;
    mouse.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    mq::test::Pump(50);
    mouse.MouseClick();
}

// The button of `dialog` whose label reads `label`, or null.
wxWindow* ButtonLabelled(wxWindow* dialog, const wxString& label) {
    for (wxWindow* child : dialog->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button && button->GetLabelText() == label) return button;
    }
    return nullptr;
}

// Runs `open`, and from the loop of the modal dialog it opens calls `handle` with the dialog; true
// once `handle` ran and the dialog has closed.
bool WithModalDialog(const std::function<void()>& open, const std::function<void(wxDialog*)>& handle) {
    bool handled = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = mq::test::ShownModalDialog();
        if (!dialog) return;
        look.Stop();
        handle(dialog);
        handled = true;
        // A dialog left open would hold the test in its loop: it fails instead.
        if (!WaitFor([&] { return !mq::test::ShownModalDialog(); }, 20000)) {
            ADD_FAILURE() << "a dialog stayed open";
            mq::test::Screenshot("dialog_left_open");
            while (wxDialog* open = mq::test::ShownModalDialog()) open->EndModal(wxID_CANCEL);
        }
    });
    look.Start(50);
    open();
    const bool closed = WaitFor([&] { return handled && !mq::test::ShownModalDialog(); });
    look.Stop();
    return closed;
}

using mq::test::ScreenPixels;

// Change opens the editor, Remove its question; each is closed with a click on a button of the
// dialog, away from the ribbon. The ribbon button that opened it is then drawn plain, as before it
// was pointed at: the bar heard nothing of the pointer while the dialog held it.
TEST_F(ReturningDialogsTest, ARibbonButtonIsDrawnPlainOnceItsDialogClosedWithThePointerElsewhere) {
    AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = Open();
    CTaskView& view = *frame->GetTaskView();
    ASSERT_TRUE(WaitFor([&] { return view.GetSelectedRows().size() == 1; })) << "the first row is chosen at start";
    const wxPoint away = view.GetList()->GetScreenRect().GetPosition() + wxPoint(40, 60);
    struct Case {
        int command;
        std::function<wxWindow*(wxDialog*)> closer;  // the button that closes the dialog
    };
    const Case cases[] = {{mq::shell::ID_EDIT_VIGILET, [](wxDialog* d) { return d->FindWindow(wxID_CANCEL); }},
                          {mq::shell::ID_REMOVE_VIGILET, [](wxDialog* d) { return ButtonLabelled(d, "No"); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        wxRibbonButtonBar* bar = frame->FindRibbonButtonBar(c.command);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(WaitFor([&] { return bar->IsShownOnScreen(); }));
        const wxRect button = bar->GetItemRect(mq::shell::WxIdOf(c.command));
        const wxRect onScreen(bar->ClientToScreen(button.GetPosition()), button.GetSize());
        wxUIActionSimulator().MouseMove(away);
        ASSERT_TRUE(WaitFor([&] { return !bar->GetHoveredItem(); }));
        mq::test::Pump(200);
        const std::string plain = ScreenPixels(onScreen);
        ASSERT_FALSE(plain.empty());

        ASSERT_TRUE(WithModalDialog([&] { ClickRibbonCommand(*frame, c.command); },
                                    [&](wxDialog* dialog) {
                                        ASSERT_TRUE(WaitFor([&] { return c.closer(dialog) != nullptr; }));
                                        ClickOn(c.closer(dialog));
                                    }));
        ASSERT_FALSE(bar->GetScreenRect().Contains(wxGetMousePosition())) << "the pointer is away from the ribbon";
        auto* panel = dynamic_cast<wxRibbonPanel*>(bar->GetParent());
        EXPECT_TRUE(
            WaitFor([&] { return !bar->GetHoveredItem() && !bar->GetActiveItem() && !panel->IsHovered(); }, 5000))
            << "the button or its panel is still marked under the pointer";
        EXPECT_TRUE(WaitFor([&] { return ScreenPixels(onScreen) == plain; }, 5000)) << "drawn highlighted";
        if (c.command == mq::shell::ID_REMOVE_VIGILET) mq::test::Screenshot("ribbon_after_remove_question");
    }
    EXPECT_EQ(view.GetList()->GetItemCount(), 1) << "No removed nothing";
}

// Needs a window manager: run under openbox (tests/with_desktop.sh --openbox).
class ReturningDialogsWmTest : public ReturningDialogsTest {};

// The window with the window manager's frame, as the X server has it on the screen.
wxRect OuterRect(wxWindow* window) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(window->GetHandle()), &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

// Five openings of the editor from the ribbon, closed in turn with Save (and the box that says it
// saved) and with Cancel, each after the Remove question answered No. A box's frame has no grip at
// the bottom and is thinner than the editor's: the editor opened after it is as tall as before
// all the same. Each opening has the
// outer size of the layout file and the same place (over the main window while the file says
// "AlwaysCentered", else the file's), and closing writes that same rectangle back.
TEST_F(ReturningDialogsWmTest, TheEditorComesBackAtTheSamePlaceAndSizeAtEveryOpening) {
    const std::string layoutPath = m_data + "vigilet_editor_settings.xml";
    const auto layout = [](const char* centred, const wxRect& r) {
        return wxString::Format(
                   "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
                   "<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"%s\" "
                   "EnableSplitter=\"yes\">\n    <WinPos X=\"%d\" Y=\"%d\" cX=\"%d\" cY=\"%d\" />\n"
                   "    <SplitterColumns />\n    <SplitterRows />\n</DialogSettings>\n",
                   centred, r.x, r.y, r.width, r.height)
            .utf8_string();
    };
    AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = OpenAt(wxRect(200, 150, 900, 700));
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitFor([&] { return frame->GetTaskView()->GetSelectedRows().size() == 1; }));
    const wxRect owner = OuterRect(frame);
    struct Case {
        const char* what;
        bool centred;
        wxRect file;  // what the layout file holds before the first opening
    };
    for (const Case& c : {Case{"centred, as installed", true, wxRect(0, 0, 840, 560)},
                          Case{"at its own place", false, wxRect(150, 120, 760, 520)}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteText(layoutPath, layout(c.centred ? "yes" : "no", c.file)));
        wxRect first;
        // Where the editor should stand: the file's size, over the main window or at the file's
        // place, and where it stood the first time.
        const auto standsRight = [&](const wxRect& outer) {
            const wxPoint offset =
                outer.GetPosition() + outer.GetSize() / 2 - (owner.GetPosition() + owner.GetSize() / 2);
            return outer.GetSize() == c.file.GetSize() && (first.IsEmpty() || outer == first) &&
                   (c.centred ? std::abs(offset.x) + std::abs(offset.y) <= 1 : outer == c.file);
        };
        for (int opening = 1; opening <= 5; ++opening) {
            SCOPED_TRACE(opening);
            const bool save = opening % 2 == 1;
            // The Remove question answered No: a box framed thinner than the editor, no grip at
            // its bottom, is the last framed window before the editor opens.
            if (opening > 1) {
                ASSERT_TRUE(WithModalDialog([&] { ClickRibbonCommand(*frame, mq::shell::ID_REMOVE_VIGILET); },
                                            [&](wxDialog* box) {
                                                ASSERT_TRUE(WaitFor([&] { return ButtonLabelled(box, "No"); }));
                                                ClickOn(ButtonLabelled(box, "No"));
                                            }));
            }
            wxRect outer;
            const bool closed = WithModalDialog(
                [&] { ClickRibbonCommand(*frame, mq::shell::ID_NEW_VIGILET); },
                [&](wxDialog* editor) {
                    WaitFor([&] { return standsRight(outer = OuterRect(editor)); }, 10000);
                    if (opening == 5 && c.centred) mq::test::Screenshot("editor_fifth_opening");
                    // The editor has the keyboard and shows its buttons, as a user sees it
                    // before a click.
                    wxWindow* button = editor->FindWindow(save ? wxID_OK : wxID_CANCEL);
                    const bool ready = WaitFor(
                        [&] {
                            return editor->IsActive() && wxRect(editor->GetClientSize()).Contains(button->GetRect());
                        },
                        10000);
                    EXPECT_TRUE(ready) << "the button lies at " << Text(button->GetRect());
                    if (!save) return ClickOn(button);
                    CBoxTypist typist({WXK_RETURN});
                    ClickOn(button);
                    WaitFor([&] { return typist.Done() && !editor->IsModal(); });
                });
            ASSERT_TRUE(closed);
            EXPECT_TRUE(standsRight(outer))
                << Text(outer) << ", the first time " << Text(first) << ", over " << Text(owner);
            if (first.IsEmpty()) first = outer;
            // The file keeps the rectangle on the screen, the frame counted once.
            mq::ui::CDialogLayoutSettings saved;
            ASSERT_TRUE(mq::ui::LoadDialogSettings(CString(layoutPath), saved));
            EXPECT_EQ(wxRect(saved.X, saved.Y, saved.cX, saved.cY), outer);
        }
    }
}

}  // namespace
