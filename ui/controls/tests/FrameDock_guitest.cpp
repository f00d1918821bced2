// The frame's dock manager draws its captions, sashes and borders when a paint reaches them, and
// leaves a paint inside a pane's window to that window.
#include "FrameDock.h"
#include "GuiTestKit.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

using mq::test::Pump;
using mq::test::WaitFor;

namespace {

class FrameDockTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Dock", wxPoint(40, 40), wxSize(640, 420));
        dock.SetManagedWindow(frame);
        // Counts every render of the dock; Skip lets the manager still draw it.
        dock.Bind(wxEVT_AUI_RENDER, [this](wxAuiManagerEvent& event) {
            ++renders;
            event.Skip();
        });
        list = new wxPanel(frame);
        tree = new wxPanel(frame);
        dock.AddPane(list, wxAuiPaneInfo().Name("list").CenterPane());
        dock.AddPane(tree, wxAuiPaneInfo().Name("tree").Caption("Archive").Left().BestSize(200, -1));
        dock.Update();
        frame->Show();
        // The first render shows the dock is drawn; the pause lets the paints of showing settle,
        // and the count is then zeroed so each test counts only the renders its own paints cause.
        ASSERT_TRUE(WaitFor([this] { return frame->IsShownOnScreen() && renders > 0; }));
        Pump(200);
        renders = 0;
    }
    void TearDown() override {
        // The manager lets go of the frame before the frame is destroyed.
        dock.UnInit();
        frame->Destroy();
        Pump();
    }

    mq::ui::CFrameDock dock;
    wxFrame* frame = nullptr;
    wxPanel* list = nullptr;
    wxPanel* tree = nullptr;
    int renders = 0;
};

}  // namespace

TEST_F(FrameDockTest, RowsRepaintedInAPaneDrawNoDockParts) {
    for (int row = 0; row < 5; ++row) {
        list->RefreshRect(wxRect(2, 2 + row * 20, 100, 18));
        // Update paints the refreshed row now, so each of the five rows is its own paint.
        list->Update();
        Pump(20);
    }
    EXPECT_EQ(renders, 0);
    // A 10 x 10 area one pixel inside the list window's top left corner.
    EXPECT_TRUE(dock.InsidePaneWindow(wxRect(list->GetRect().GetLeft() + 1, list->GetRect().GetTop() + 1, 10, 10)));
}

TEST_F(FrameDockTest, PaintOverACaptionOrASashDrawsTheDock) {
    const wxRect pane = tree->GetRect();
    // The caption sits above the pane's window, the sash between the two panes.
    for (const wxRect& area :
         {wxRect(pane.GetLeft(), pane.GetTop() - 4, 40, 3), wxRect(pane.GetRight() + 1, pane.GetTop() + 10, 3, 20)}) {
        SCOPED_TRACE(area.GetLeft());
        EXPECT_FALSE(dock.InsidePaneWindow(area));
        renders = 0;
        frame->RefreshRect(area);
        frame->Update();
        // A shorter bound of 5000 ms.
        EXPECT_TRUE(WaitFor([this] { return renders > 0; }, 5000));
    }
}
