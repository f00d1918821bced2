// Window handles: numbered on first request, forgotten when the window goes.
#include "GuiTestKit.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

TEST(WindowRegistryTest, HandlesAreStableNonZeroAndGoStaleWithTheirWindow) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "handles");
    auto* panel = new wxPanel(frame);
    frame->Show();
    const HWND f = mq::ui::HandleOf(frame);
    const HWND p = mq::ui::HandleOf(panel);
    EXPECT_NE(f, 0);
    EXPECT_NE(p, 0);
    EXPECT_NE(f, p);
    EXPECT_EQ(mq::ui::HandleOf(frame), f);
    EXPECT_EQ(mq::ui::WindowOf(f), frame);
    EXPECT_EQ(mq::ui::HandleOf(nullptr), 0);
    EXPECT_EQ(mq::ui::WindowOf(0), nullptr);

    panel->Destroy();  // a child's end leaves its parent's handle alone
    EXPECT_EQ(mq::ui::WindowOf(p), nullptr);
    EXPECT_EQ(mq::ui::WindowOf(f), frame);

    frame->Destroy();
    mq::test::Pump();
    EXPECT_EQ(mq::ui::WindowOf(f), nullptr);
    auto* again = new wxFrame(nullptr, wxID_ANY, "again");
    EXPECT_NE(mq::ui::HandleOf(again), f);  // numbers are not reused
    again->Destroy();
}
