// The Remove question of the vigilet list, answered from the keyboard in the real message box:
// Escape answers it No and nothing goes; Yes, reached with Shift+Tab and pressed with Enter,
// removes the vigilet, and the keyboard stays with the list.
#include "BoxTypist.h"
#include "FrameFixture.h"
#include "TaskView.h"
#include "XDialogTemplate.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <vector>

using mq::test::WaitFor;

namespace {

class RemoveQuestionTest : public CFrameFixture {};

}  // namespace

TEST_F(RemoveQuestionTest, EscapeAnswersNoAndShiftTabEnterAnswersYes) {
    const std::string alpha = AddVigilet("Alpha", "fake:ok");
    CMainFrame* frame = Open();
    CTaskView& view = *frame->GetTaskView();
    ASSERT_EQ(view.GetList()->GetItemCount(), 1);
    // The list has the keyboard (the desktop gives it back when a box closes), its first row
    // is chosen with Home, and Delete asks the question.
    wxUIActionSimulator keys;
    const auto listTakesTheKeys = [&] {
        frame->Raise();
        view.GetList()->SetFocus();
        ASSERT_TRUE(WaitFor([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == view.GetList() || view.GetList()->IsDescendant(focus));
        }));
        keys.Char(WXK_HOME);
        ASSERT_TRUE(WaitFor([&] { return view.GetSelectedRows() == std::vector<int>{0}; }));
    };
    listTakesTheKeys();
    {
        CBoxTypist typist({WXK_ESCAPE});
        keys.Char(WXK_DELETE);
        ASSERT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
        EXPECT_TRUE(typist.Message().StartsWith("You want to remove selected vigilet(s)")) << typist.Message();
    }
    // The command has ended with its box.
    EXPECT_TRUE(mq::fs::Exists(alpha)) << "Escape answered the question No";
    EXPECT_EQ(view.GetList()->GetItemCount(), 1);

    listTakesTheKeys();
    {
        CBoxTypist typist({WXK_TAB, WXK_RETURN}, wxMOD_SHIFT);  // from No back to Yes, and press it
        keys.Char(WXK_DELETE);
        ASSERT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
    }
    EXPECT_TRUE(WaitFor([&] { return !mq::fs::Exists(alpha) && view.GetList()->GetItemCount() == 0; }));
}

// A click on a row, Remove on the ribbon, Yes: the keyboard stays with the list, on the row that
// took the removed one's place, ringed, and Down moves on from it.
TEST_F(RemoveQuestionTest, AfterRemoveTheKeyboardStaysWithTheListOnTheRowThatTookThePlace) {
    std::vector<std::string> paths;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) paths.push_back(AddVigilet(name, "fake:ok"));
    CMainFrame* frame = Open();
    CTaskView& view = *frame->GetTaskView();
    CTaskListCtrl* list = view.GetList();
    ASSERT_EQ(list->GetItemCount(), 4);
    const auto rowOf = [&](const std::string& path) { return view.Model().RowOfPath(CString(path)); };
    frame->Raise();
    ASSERT_TRUE(WaitFor([&] { return frame->IsActive(); }));
    const int beta = rowOf(paths[1]);
    wxRect cell;
    ASSERT_TRUE(list->GetCellRect(beta, 1, 0, cell));
    wxUIActionSimulator input;
    input.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)));
    mq::test::Pump(50);
    input.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return view.GetSelectedRows() == std::vector<int>{beta}; }));

    {
        CBoxTypist typist({WXK_TAB, WXK_RETURN}, wxMOD_SHIFT);  // Yes
        ClickRibbonCommand(*frame, mq::shell::ID_REMOVE_VIGILET);
        ASSERT_TRUE(WaitFor([&] { return typist.Done() && !CXDialogTemplate::OpenBox(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return !mq::fs::Exists(paths[1]) && list->GetItemCount() == 3; }));
    // Sorted by name: Alpha, Delta, Gamma; Delta took Beta's place.
    const int next = rowOf(paths[3]);
    ASSERT_EQ(next, beta);
    EXPECT_TRUE(WaitFor([&] { return HoldsKeyboard(list); })) << "the list lost the keyboard";
    EXPECT_EQ(view.GetFocusedRow(), next);
    EXPECT_EQ(view.GetSelectedRows(), std::vector<int>{next});
    wxRect ring;
    wxColour colour;
    EXPECT_TRUE(WaitFor([&] { return list->GetFocusRing(ring, colour); })) << "no ring on the focused row";
    mq::test::Screenshot("vigilet_list_after_remove");

    input.Char(WXK_DOWN);
    EXPECT_TRUE(WaitFor([&] { return view.GetFocusedRow() == rowOf(paths[2]); })) << "Down did not move";
    EXPECT_EQ(view.GetSelectedRows(), std::vector<int>{rowOf(paths[2])});
}
