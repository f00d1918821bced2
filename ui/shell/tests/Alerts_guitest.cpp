// Desktop alerts on the X display: the popup's title, text and icon, its place, its animations
// and auto-close, and through the main window a run's alert posted from a worker, its link and
// its record.
#include "AlertWnd.h"
#include "FrameFixture.h"
#include "RunTestKit.h"
#include "WxText.h"

#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include <thread>

using mq::test::WaitFor;

namespace {

// Builds an alert with the given title and one fixed text naming a changed page; the default
// leaves the vigilet Id empty, as for a test alert of the editor that belongs to no run.
CAlertInfo Info(const char16_t* title, const char16_t* vigiletId = u"") {
    CAlertInfo info;
    info.m_strTitle = title;
    info.m_strText = u"The page \"Prices\" changed: 3 new keywords.";
    info.m_strVigiletId = vigiletId;
    return info;
}

// Returns nullptr both for an id the manager no longer holds and for a record whose handle no
// longer maps to a CAlertWnd, so callers can test a popup's existence without touching a dead
// window.
CAlertWnd* PopupOf(const CAlertWindowManager& manager, int id) {
    const CAlertWindowManager::CAlertRecord* record = manager.Find(id);
    return record ? dynamic_cast<CAlertWnd*>(mq::ui::WindowOf(record->window)) : nullptr;
}

// One 32 x 32 colour icon with every pixel set to the same value. The list is returned by value,
// and the caller must keep it alive while a popup holds a pointer to it through m_pIconList.
CImageList OneIcon() {
    CImageList icons;
    icons.Create(32, 32, ILC_COLOR32, 0, 0);
    CIconData icon;
    icon.width = icon.height = 32;
    icon.pixels.assign(32 * 32, 0xFF3465A4);
    icons.Add(&icon);
    return icons;
}

// A plain owner and the manager with the real popups.
class AlertPopupTest : public ::testing::Test {
protected:
    // The owner is a real, shown frame because ShowAlert takes its handle; SetPopups lets the
    // manager create real popup windows through popups.
    void SetUp() override {
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(300, 200));
        owner->Show();
        manager.SetPopups(&popups);
    }
    void TearDown() override {
        // Iterates over a copy of the records because CloseAlert erases the record it closes,
        // which would break a loop over the live container; pumping after the owner is destroyed
        // lets the closes and the destruction run before the next test.
        for (const auto& [id, record] : std::map(manager.Alerts())) manager.CloseAlert(id);
        owner->Destroy();
        mq::test::Pump(50);
    }
    wxFrame* owner = nullptr;
    // Declared before popups, so the manager already exists when popups is constructed with a
    // reference to it.
    CAlertWindowManager manager;
    CAlertPopups popups{manager};
};

}  // namespace

// One alert with every visible part set, then a second one to check how popups stack while the
// first is still open.
TEST_F(AlertPopupTest, ShowsTitleBoldTextAndIconAtTheBottomRightAboveTheOthers) {
    const CImageList icons = OneIcon();
    CAlertInfo info = Info(u"My Quorrel alert");
    info.m_bBoldText = true;
    info.m_nIconIndex = 0;
    // Points into the local list from OneIcon, which lives until the test ends.
    info.m_pIconList = &icons;
    const int first = manager.ShowAlert(mq::ui::HandleOf(owner), info);
    // A negative id would mean no alert was shown.
    ASSERT_GE(first, 0);
    CAlertWnd* popup = PopupOf(manager, first);
    ASSERT_NE(popup, nullptr);
    // The popup appears on screen only after events run, so the checks wait for it first.
    ASSERT_TRUE(WaitFor([&] { return popup->IsShownOnScreen(); }));
    EXPECT_EQ(popup->GetTitle(), "My Quorrel alert");
    EXPECT_TRUE(popup->HasFlag(wxSTAY_ON_TOP) && popup->HasFlag(wxFRAME_NO_TASKBAR));
    CAlertDlg* content = popup->GetContent();
    EXPECT_TRUE(content->GetTextCtrl()->GetLabel().Contains("\"Prices\" changed"));
    EXPECT_EQ(content->GetTextCtrl()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(content->GetIconCtrl()->GetBitmap().IsOk());
    EXPECT_EQ(content->GetLink()->GetLabel(), "Open snapshots");
    EXPECT_EQ(content->GetLink()->GetForegroundColour(), wxColour(100, 99, 96));
    // Both edges are inclusive pixel coordinates, so the popup's last column and row match the
    // work area's last ones exactly.
    const wxRect work = wxDisplay(0u).GetClientArea();
    const wxRect rect = popup->GetRect();
    EXPECT_EQ(rect.GetRight(), work.GetRight());
    EXPECT_EQ(rect.GetBottom(), work.GetBottom());

    const int second = manager.ShowAlert(mq::ui::HandleOf(owner), Info(u"Second"));
    CAlertWnd* above = PopupOf(manager, second);
    ASSERT_NE(above, nullptr);
    ASSERT_TRUE(WaitFor([&] { return above->IsShownOnScreen(); }));
    // GetBottom is inclusive, so a bottom one pixel above the first popup's top means they touch
    // with no gap or overlap; for example, a first top of 700 puts the second bottom at 699.
    EXPECT_EQ(above->GetRect().GetBottom() + 1, rect.GetTop()) << "above the one still open";
    // Boldness belongs to each alert: showing the second, which leaves m_bBoldText at its default,
    // changes nothing in the first.
    EXPECT_EQ(content->GetTextCtrl()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_NE(PopupOf(manager, second)->GetContent()->GetTextCtrl()->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    mq::test::Screenshot("alerts");
}

// Each of the three animation types runs at the fastest speed with auto-close, and each must end
// in the same corner before closing itself.
TEST_F(AlertPopupTest, EveryAnimationEndsAtThePopupsPlaceAndAutoCloseEndsIt) {
    const wxRect work = wxDisplay(0u).GetClientArea();
    for (uint32_t animation : {1u, 2u, 3u}) {
        CAlertInfo info = Info(u"Animated");
        info.m_nAnimationType = animation;
        info.m_nAnimationSpeed = 1;
        info.m_bAutoClose = true;
        info.m_nAutoCloseTime = 1;
        const int id = manager.ShowAlert(mq::ui::HandleOf(owner), info);
        CAlertWnd* popup = PopupOf(manager, id);
        ASSERT_NE(popup, nullptr);
        // Speed 1 is expected to give a step of 2 ms.
        EXPECT_EQ(popup->GetParams().stepMs, 2);
        ASSERT_TRUE(WaitFor([&] { return !popup->IsAnimating(); })) << animation;
        EXPECT_EQ(popup->GetRect().GetBottomRight(), work.GetBottomRight()) << animation;
        // The handle is kept because the popup pointer dangles once the window closes itself; from
        // then on WindowOf on the handle is the only way to check it.
        const HWND handle = manager.Find(id)->window;
        // Its own timer closes it; the owner here does not report it, so the record stays until
        // CloseAlert, which finds the window gone.
        ASSERT_TRUE(WaitFor([&] { return mq::ui::WindowOf(handle) == nullptr; })) << animation;
        // CloseAlert still returns true for a record whose window is already gone, and it drops
        // the record.
        EXPECT_TRUE(manager.CloseAlert(id));
        EXPECT_EQ(manager.Find(id), nullptr);
    }
}

namespace {
// Runs the main frame, which acts as owner and reports its popups' closing, unlike the plain owner
// above.
class AlertFrameTest : public CFrameFixture {
protected:
    // A vigilet's items with one alert item.
    static CTaskDataMap AlertItems(const char16_t* autoClose, const char16_t* seconds) {
        CTaskDataMap items;
        // The global item 1 carries the vigilet Id that the frame copies into the alert.
        CTaskData global = GlobalItem(1, u"");
        global.AddParam(Param(PARAM_ID_VIGILET_ID, u"{VIGILET}"), 9);
        items.Insert(1, global);
        // Key 4 is the item OnShowAlert is asked to show in the tests below.
        CTaskData alert = Item(4, TASK_TYPE_SHOW_ALERT_WINDOW);
        const std::pair<int, const char16_t*> params[] = {{PARAM_ID_ALERT_MESSAGE, u"Prices changed"},
                                                          {PARAM_ID_ALERT_TITLE, u"Run alert"},
                                                          {PARAM_ID_ICON, u"0"},
                                                          {PARAM_ID_ALERT_BOLD, u"YES"},
                                                          {PARAM_ID_ALERT_ANIMATION, u"slide"},
                                                          {PARAM_ID_ALERT_ANIMATION_SPEED, u"5"},
                                                          {PARAM_ID_ALERT_TRANSPARENCY, u"230"},
                                                          {PARAM_ID_ALERT_AUTOCLOSE, autoClose},
                                                          {PARAM_ID_ALERT_AUTOCLOSE_TIME, seconds}};
        // Parameters take positions 2 to 10 in table order.
        int position = 2;
        for (const auto& [id, value] : params) alert.AddParam(Param(id, value), position++);
        items.Insert(4, alert);
        return items;
    }
};
}  // namespace

TEST_F(AlertFrameTest, ARunsAlertIsPostedFromTheWorkerAndItsAutoCloseEndsItsRecord) {
    CMainFrame* frame = Open();
    CAlertWindowManager& manager = m_pApp->m_AlertManager;
    const CTaskDataMap items = AlertItems(u"yes", u"1");
    // The worker returns without the GUI thread running a single event.
    std::thread worker([&] {
        // Called off the GUI thread: the frame only posts the request, and the popup is made later
        // on the GUI thread.
        frame->OnShowAlert(4, &items);
        // Null items add no alert, so exactly one record is expected later.
        frame->OnShowAlert(4, nullptr);  // nothing
    });
    worker.join();
    // Right after join no record exists yet, which shows the alert waits for the GUI thread.
    EXPECT_TRUE(manager.Alerts().empty());
    ASSERT_TRUE(WaitFor([&] { return manager.Alerts().size() == 1; }));
    const int id = manager.Alerts().begin()->first;
    CAlertWnd* popup = PopupOf(manager, id);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetTitle(), "Run alert");
    // The Id comes from the global item, not the alert item.
    EXPECT_EQ(popup->GetInfo().m_strVigiletId, u"{VIGILET}");
    // Icon 0 of the program's 32 x 32 vigilet icons, which the main window provides.
    EXPECT_EQ(m_pApp->m_LargeTaskImages.GetImageCount(), 87);
    EXPECT_EQ(popup->GetInfo().m_nIconIndex, 0);
    EXPECT_TRUE(popup->GetContent()->GetIconCtrl()->GetBitmap().IsOk()) << "the alert shows no icon";
    // The "slide" parameter is expected to give animation type 2.
    EXPECT_EQ(popup->GetParams().animation, 2);
    // The seconds text "1" becomes 1000 ms.
    EXPECT_EQ(popup->GetParams().autoCloseMs, 1000);
    // Here the main frame owns the popup, so its own auto-close also removes the record, with no
    // CloseAlert needed.
    EXPECT_TRUE(WaitFor([&] { return manager.Alerts().empty(); })) << "closed by itself, its record forgotten";
}

TEST_F(AlertFrameTest, TheLinkRestoresTheWindowOnTheSnapshotsAndLeavesTheAlertOpen) {
    CMainFrame* frame = Open();
    CAlertWindowManager& manager = m_pApp->m_AlertManager;
    // Auto-close is off, so the run's alert stays open during the whole test.
    const CTaskDataMap items = AlertItems(u"no", u"5");
    frame->OnShowAlert(4, &items);
    ASSERT_TRUE(WaitFor([&] { return manager.Alerts().size() == 1; }));
    const int runAlert = manager.Alerts().begin()->first;
    // A test alert of the editor, shown later, has no vigilet Id: its link does nothing, and
    // the run's alert keeps its own.
    const int testAlert = manager.ShowAlert(mq::ui::HandleOf(frame), Info(u"Test"));
    // Ids grow in the order alerts are shown.
    ASSERT_GT(testAlert, runAlert);

    // With the window in the tray, a click on the test alert's link must leave it hidden.
    frame->HideToTray();
    ASSERT_TRUE(WaitFor([&] { return !frame->IsShown(); }));
    PopupOf(manager, testAlert)->GetContent()->GetLink()->SimulateClick();
    mq::test::Pump(100);
    EXPECT_FALSE(frame->IsShown());

    {
        // The user's click with the pointer.
        CMFCLinkCtrl* link = PopupOf(manager, runAlert)->GetContent()->GetLink();
        // The pointer is aimed only once the link is on screen and the popup has stopped moving,
        // so its screen rectangle is final.
        ASSERT_TRUE(WaitFor([&] { return link->IsShownOnScreen() && !PopupOf(manager, runAlert)->IsAnimating(); }));
        mq::test::Pump(300);
        wxUIActionSimulator pointer;
        // Five pixels inside the link's left edge, halfway down, so the click lands on its text.
        pointer.MouseMove(link->GetScreenRect().GetLeftTop() + wxPoint(5, link->GetSize().y / 2));
        mq::test::Pump(200);
        pointer.MouseClick();
        mq::test::Pump(300);
    }
    EXPECT_TRUE(WaitFor([&] { return frame->IsShown(); }));
    // The link restores the window on the snapshots, view 3.
    EXPECT_EQ(frame->GetCurrentView(), 3);
    EXPECT_NE(PopupOf(manager, runAlert), nullptr) << "the alert stays";
    // The click closes neither alert.
    EXPECT_EQ(manager.Alerts().size(), 2u);

    // Closed by the user: the frame forgets it; closing it again does nothing.
    PopupOf(manager, testAlert)->Close(true);
    EXPECT_TRUE(WaitFor([&] { return manager.Find(testAlert) == nullptr; }));
    // CloseAlert returns false for an id it no longer holds.
    EXPECT_FALSE(manager.CloseAlert(testAlert));
    EXPECT_TRUE(manager.CloseAlert(runAlert));
}
