// The Remove question of the vigilet list, answered from the keyboard in the real message box:
// Escape answers it No and nothing goes; Yes, reached with Shift+Tab and pressed with Enter,
// removes the vigilet.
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
