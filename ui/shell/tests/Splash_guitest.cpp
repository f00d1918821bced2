// The splash window on the X display: one at a time, none with "/autorun", a click hides it and
// reaches no other window, its time-out hides it, its text band.
#include "FrameFixture.h"
#include "SplashWnd.h"

#include <wx/uiaction.h>

using mq::test::WaitFor;

// The expected box reads as a 10-pixel margin and two lines of 15: the bottom is 260 − 10 = 250,
// the top 250 − 2 × 15 = 220, and the sides are 10 and 400 − 10 = 390.
TEST(SplashTest, TheStatusBandLiesTwoLinesAboveTheBottomMargin) {
    EXPECT_EQ(mq::shell::SplashTextBand(400, 260, 15), (mq::shell::CRectI{10, 220, 390, 250}));
}

// The splash is one shared instance reached through static calls, so each test turns it off again
// at its end.
TEST(SplashTest, OneAtATimeAndOnlyWhenEnabled) {
    CSplashWnd::EnableSplashScreen(false);
    // While disabled, ShowSplashScreen returns 0 and makes no window.
    EXPECT_EQ(CSplashWnd::ShowSplashScreen(0, 560, nullptr), 0);
    // With no splash shown, setting the text must be harmless.
    CSplashWnd::SetStatusText(u"ignored");
    CSplashWnd::EnableSplashScreen(true);
    ASSERT_EQ(CSplashWnd::ShowSplashScreen(0, 560, nullptr), 1);
    CSplashWnd* shown = CSplashWnd::Instance();
    // A second show while one is on screen returns 0 and keeps the same instance, even with
    // another picture.
    EXPECT_EQ(CSplashWnd::ShowSplashScreen(0, 560, nullptr), 0);
    EXPECT_EQ(CSplashWnd::Instance(), shown);
    EXPECT_EQ(CSplashWnd::ShowSplashScreen(0, 999, nullptr), 0) << "the one shown stays";
    CSplashWnd::SetStatusText(u"Loading snapshots from \"../Prices/2024\" and a rather long tail that wraps");
    // Only the start of the text is checked, because the long tail wraps inside the band.
    EXPECT_EQ(shown->GetStatusText().Left(8), u"Loading ");
    mq::test::Screenshot("splash");
    CSplashWnd::HideSplashScreen();
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    // Hiding when nothing is shown does nothing.
    CSplashWnd::HideSplashScreen();  // nothing
    // The second argument picks the picture; 999 names none, so nothing is shown.
    EXPECT_EQ(CSplashWnd::ShowSplashScreen(0, 999, nullptr), 0) << "no such picture";
    CSplashWnd::EnableSplashScreen(false);
}

TEST(SplashTest, AClickHidesItAndReachesNoOtherWindow) {
    auto* below = new wxFrame(nullptr, wxID_ANY, "below", wxPoint(0, 0), wxSize(1280, 1024));
    int presses = 0;
    below->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) { ++presses; });
    below->Show();
    ASSERT_TRUE(WaitFor([&] { return below->IsShownOnScreen(); }));
    // Lets the window manager place and map the frame before the simulated pointer is used.
    mq::test::Pump(200);
    wxUIActionSimulator sim;
    // Without a splash a click reaches the window.
    sim.MouseMove(wxPoint(640, 512));
    mq::test::Pump(50);
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return presses == 1; }));
    CSplashWnd::EnableSplashScreen(true);
    // The frame is passed as the splash's parent, and it lies under the pointer.
    ASSERT_EQ(CSplashWnd::ShowSplashScreen(0, 560, below), 1);
    ASSERT_TRUE(WaitFor([] { return CSplashWnd::Instance()->IsShownOnScreen(); }));
    mq::test::Pump(100);
    // The click lands 50 pixels in from the splash's top-left corner, which is inside it whatever
    // its size.
    const wxPoint centre = CSplashWnd::Instance()->GetScreenRect().GetPosition() + wxPoint(50, 50);
    sim.MouseMove(centre);
    mq::test::Pump(50);
    sim.MouseClick();
    EXPECT_TRUE(WaitFor([] { return CSplashWnd::Instance() == nullptr; }));
    mq::test::Pump(100);
    EXPECT_EQ(presses, 1) << "the click that hid the splash went nowhere else";
    below->Destroy();
    CSplashWnd::EnableSplashScreen(false);
}

// A 3000 ms time-out, with up to 20 s allowed for the timer to fire on a slow display.
TEST(SplashTest, ItsTimeOutHidesIt) {
    CSplashWnd::EnableSplashScreen(true);
    ASSERT_EQ(CSplashWnd::ShowSplashScreen(3000, 560, nullptr), 1);
    EXPECT_TRUE(WaitFor([] { return CSplashWnd::Instance() == nullptr; }, 20000));
    CSplashWnd::EnableSplashScreen(false);
}

class SplashFrameTest : public CFrameFixture {};

// Two runs with fresh application objects: the first with "/autorun" shows no splash and keeps the
// frame hidden until RestoreFromTray; the second shows it during CreateFrame.
TEST_F(SplashFrameTest, TheWindowShowsItWhileItIsMadeButNotWithAutorun) {
    m_pApp = std::make_unique<CAppGlobal>();
    ASSERT_TRUE(m_pApp->Init());
    m_pApp->m_CommandLineArgs = {u"QLMain", u"/autorun"};
    m_pFrame = new CMainFrame(*m_pApp, {});
    ASSERT_TRUE(m_pFrame->CreateFrame());
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsStartupDone(); }));
    EXPECT_FALSE(m_pFrame->IsShown()) << "kept hidden until restored";
    m_pFrame->Show();
    EXPECT_FALSE(m_pFrame->IsShown());
    m_pFrame->RestoreFromTray();
    EXPECT_TRUE(m_pFrame->IsShown());
    // Tears down the first frame before the fixture's members are replaced.
    Close();

    m_pApp = std::make_unique<CAppGlobal>();
    ASSERT_TRUE(m_pApp->Init());
    m_pApp->m_CommandLineArgs = {u"QLMain"};
    m_pFrame = new CMainFrame(*m_pApp, {});
    ASSERT_TRUE(m_pFrame->CreateFrame());
    ASSERT_NE(CSplashWnd::Instance(), nullptr);
    EXPECT_EQ(CSplashWnd::Instance()->GetStatusText(), u"Initialization...");
    m_pFrame->Show();
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->IsStartupDone(); }));
    EXPECT_EQ(CSplashWnd::Instance(), nullptr) << "start-up hid it";
}
