// The alert manager's bookkeeping with fake popups, and what an alert item's parameters make of
// an alert.
#include "AlertWindowManager.h"

#include "RunTestKit.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Popups as handles; a closed popup reports back as the real ones do.
class CFakePopups : public IAlertPopups {
public:
    // Holds the manager by reference, so the manager must outlive this fake; each test declares
    // the manager first so it is destroyed last.
    explicit CFakePopups(CAlertWindowManager& manager) : m_Manager(manager) {}
    // While failNext is set this returns 0, which ShowAlert must treat as a failed popup: it
    // answers -1 and records nothing. Otherwise each popup gets the next handle value, 101 for the
    // first since m_nLast starts at 100 and is incremented before use, so no two popups share a
    // handle.
    HWND CreatePopup(HWND owner, int id, const CAlertInfo& info) override {
        if (failNext) return 0;
        const HWND window = ++m_nLast;
        m_Open.insert(window);
        return window;
    }
    // Counts every call, even for a window that is not open, so a test can prove the manager never
    // called it. Only an open window's closing is reported back, and that report happens inside
    // this call, so the manager's CloseAlert sees its own OnAlertClosed before ClosePopup returns.
    void ClosePopup(HWND popup) override {
        ++closeCalls;
        if (m_Open.erase(popup)) m_Manager.OnAlertClosed(popup);  // a window that is gone: nothing
    }
    // The popup closes by itself (its timer, its close box).
    void SelfClose(HWND popup) {
        m_Open.erase(popup);
        m_Manager.OnAlertClosed(popup);
    }
    bool IsOpen(HWND popup) const { return m_Open.count(popup) != 0; }

    // Stays set until a test clears it, so every later CreatePopup fails too.
    bool failNext = false;
    int closeCalls = 0;

private:
    CAlertWindowManager& m_Manager;
    HWND m_nLast = 100;
    std::set<HWND> m_Open;
};

// Builds the smallest alert a test needs; the vigilet id only serves as a label that tells alerts
// apart when they are looked up with Find.
CAlertInfo Info(const char16_t* vigiletId) {
    CAlertInfo info;
    info.m_strText = u"text";
    info.m_strVigiletId = vigiletId;
    return info;
}

}  // namespace

TEST(AlertWindowManagerTest, IdsAreNeverReusedAndANewAlertClosesNoOther) {
    CAlertWindowManager manager;
    CFakePopups popups(manager);
    // Before SetPopups there is nothing to create popups with, so ShowAlert refuses even with a
    // valid owner.
    EXPECT_EQ(manager.ShowAlert(7, Info(u"A")), -1) << "no popups yet";
    manager.SetPopups(&popups);
    // An owner of 0 is refused even when popups are set.
    EXPECT_EQ(manager.ShowAlert(0, Info(u"A")), -1) << "no owner";
    // Ids count up from 0 with each accepted alert.
    EXPECT_EQ(manager.ShowAlert(7, Info(u"A")), 0);
    EXPECT_EQ(manager.ShowAlert(7, Info(u"B")), 1);
    const HWND second = manager.Find(1)->window;
    EXPECT_TRUE(manager.CloseAlert(0));
    // Id 0 was closed, yet the next alert gets 2, not 0: an id is never handed out again, and
    // showing this alert left alert 1 open.
    EXPECT_EQ(manager.ShowAlert(7, Info(u"C")), 2);
    EXPECT_TRUE(popups.IsOpen(second));
    ASSERT_NE(manager.Find(1), nullptr);
    EXPECT_EQ(manager.Find(1)->info.m_strVigiletId, u"B");
    EXPECT_EQ(manager.Find(2)->info.m_strVigiletId, u"C");
    // A failed popup gives -1 and adds no record, so only alerts 1 and 2 remain.
    popups.failNext = true;
    EXPECT_EQ(manager.ShowAlert(7, Info(u"D")), -1);
    EXPECT_EQ(manager.Alerts().size(), 2u);
}

TEST(AlertWindowManagerTest, AnAlertThatClosedItselfIsForgottenAndNeverTouchedAgain) {
    CAlertWindowManager manager;
    CFakePopups popups(manager);
    manager.SetPopups(&popups);
    const int id = manager.ShowAlert(7, Info(u""));
    const HWND window = manager.Find(id)->window;
    // The manager learns of the closing only through OnAlertClosed and drops the alert's record.
    popups.SelfClose(window);
    EXPECT_EQ(manager.Find(id), nullptr);
    // CloseAlert on the forgotten id fails without calling ClosePopup at all.
    EXPECT_FALSE(manager.CloseAlert(id));
    EXPECT_EQ(popups.closeCalls, 0);
    // With no alerts recorded at all, OnAlertClosed answers true.
    EXPECT_TRUE(manager.OnAlertClosed(window)) << "no alert recorded";
    // With another alert open, an unknown window is not found.
    manager.ShowAlert(7, Info(u""));
    // With an alert recorded, a window matching none of them gives false and leaves that alert in
    // place.
    EXPECT_FALSE(manager.OnAlertClosed(window));
    EXPECT_EQ(manager.Alerts().size(), 1u);
}

TEST(AlertWindowManagerTest, CloseAlertClosesThePopupOnceAndForgetsIt) {
    CAlertWindowManager manager;
    CFakePopups popups(manager);
    manager.SetPopups(&popups);
    const int id = manager.ShowAlert(7, Info(u""));
    const HWND window = manager.Find(id)->window;
    // One ClosePopup call suffices: the fake's report back and the manager's own removal together
    // leave the list empty.
    EXPECT_TRUE(manager.CloseAlert(id));
    EXPECT_FALSE(popups.IsOpen(window));
    EXPECT_EQ(popups.closeCalls, 1);
    EXPECT_TRUE(manager.Alerts().empty());
    EXPECT_FALSE(manager.CloseAlert(id));
}

namespace {

// An alert item with the ten parameters, any of which a case may leave out or change.
struct CAlertItems {
    // Build adds these in key order, since a std::map iterates by key, at positions 2, 3 and so
    // on. With autoclose "no", the time of 5 only takes effect in cases that switch autoclose on.
    std::map<int, CString> params = {{PARAM_ID_ALERT_MESSAGE, u"Changed"},
                                     {PARAM_ID_ALERT_TITLE, u"Title"},
                                     {PARAM_ID_ICON, u"1"},
                                     {PARAM_ID_ALERT_BOLD, u"no"},
                                     {PARAM_ID_ALERT_ANIMATION, u"Fade"},
                                     {PARAM_ID_ALERT_ANIMATION_SPEED, u"20"},
                                     {PARAM_ID_ALERT_TRANSPARENCY, u"200"},
                                     {PARAM_ID_ALERT_AUTOCLOSE, u"no"},
                                     {PARAM_ID_ALERT_AUTOCLOSE_TIME, u"5"}};
    // When set, Build adds global item 1 carrying the vigilet id "{ID}"; without it ReadAlert
    // fails.
    bool global = true;
    // When set, the alert item becomes a child of group item 3 instead of top-level item 5, which
    // shows that ReadAlert searches children.
    bool alertAsChild = false;

    CTaskDataMap Build() const {
        CTaskDataMap items;
        // The alert item always has id 5, the id every ReadAlert call here asks for.
        CTaskData alert = Item(5, TASK_TYPE_SHOW_ALERT_WINDOW);
        int position = 2;
        for (const auto& [id, value] : params) alert.AddParam(Param(id, value), position++);
        if (global) {
            CTaskData item = GlobalItem(1, u"");
            item.AddParam(Param(PARAM_ID_VIGILET_ID, u"{ID}"), 9);
            items.Insert(1, item);
        }
        if (alertAsChild) {
            items.Insert(3, Item(3, TASK_TYPE_GROUP, {alert}));
        } else {
            items.Insert(5, alert);
        }
        return items;
    }
};

// Builds count identical 32 by 32 images. With 3 images, icon index 7 has no image and reads as
// -1.
CImageList Icons(int count) {
    CImageList list;
    list.Create(32, 32, ILC_COLOR32, 0, 0);
    CIconData icon;
    icon.width = icon.height = 32;
    icon.pixels.assign(32 * 32, 0xFF000000);
    for (int k = 0; k < count; ++k) list.Add(&icon);
    return list;
}

}  // namespace

TEST(AlertParametersTest, NothingWithoutTheItemsOrAnyOfTheTenParameters) {
    const CImageList icons = Icons(3);
    CAlertInfo info;
    // Without an item map there is nothing to read.
    EXPECT_FALSE(CAlertWindowManager::ReadAlert(5, nullptr, &icons, info));
    CAlertItems noGlobal;
    noGlobal.global = false;
    CTaskDataMap items = noGlobal.Build();
    EXPECT_FALSE(CAlertWindowManager::ReadAlert(5, &items, &icons, info));
    items = CAlertItems().Build();
    // Items exist, but none has id 6.
    EXPECT_FALSE(CAlertWindowManager::ReadAlert(6, &items, &icons, info)) << "no such alert item";
    // Leaving out any one of these three parameters makes ReadAlert fail.
    for (int missing : {PARAM_ID_ALERT_AUTOCLOSE, PARAM_ID_ALERT_MESSAGE, PARAM_ID_ICON}) {
        CAlertItems without;
        without.params.erase(missing);
        items = without.Build();
        EXPECT_FALSE(CAlertWindowManager::ReadAlert(5, &items, &icons, info)) << missing;
    }
    CAlertItems nested;
    nested.alertAsChild = true;
    items = nested.Build();
    ASSERT_TRUE(CAlertWindowManager::ReadAlert(5, &items, &icons, info)) << "found among the children";
    EXPECT_EQ(info.m_strVigiletId, u"{ID}");
    EXPECT_EQ(info.m_strTitle, u"Title");
    EXPECT_EQ(info.m_strText, u"Changed");
    // The info keeps a pointer to the caller's own image list, checked by address, so that list
    // must outlive the info.
    EXPECT_EQ(info.m_pIconList, &icons);
}

TEST(AlertParametersTest, EachValueTextReadsAsThePopupShowsIt) {
    const CImageList icons = Icons(3);
    struct Case {
        int param;
        const char16_t* value;
        std::function<void(const CAlertInfo&, const CAlertPopupParams&)> check;
    };
    // Traced values: animation names match in any case (slide 2, Zoom 0, UNFOLD 1). An empty icon
    // gives 0 and an out-of-range one -1. Transparency 300 gives alpha 44 (300 − 256) and 0 gives
    // 255. Autoclose "yes" with time 5 gives 5000 ms. Speed 1 becomes 2, 200 stays, and 0 or 201
    // fall back to 30.
    const std::vector<Case> cases = {
        {PARAM_ID_ALERT_ANIMATION, u"slide", [](auto& i, auto& p) { EXPECT_EQ(p.animation, 2); }},
        {PARAM_ID_ALERT_ANIMATION, u"Zoom", [](auto& i, auto& p) { EXPECT_EQ(p.animation, 0); }},
        {PARAM_ID_ALERT_ANIMATION, u"UNFOLD", [](auto& i, auto& p) { EXPECT_EQ(p.animation, 1); }},
        {PARAM_ID_ICON, u"", [](auto& i, auto& p) { EXPECT_EQ(i.m_nIconIndex, 0); }},
        {PARAM_ID_ICON, u"-1", [](auto& i, auto& p) { EXPECT_EQ(i.m_nIconIndex, -1); }},
        {PARAM_ID_ICON, u"7", [](auto& i, auto& p) { EXPECT_EQ(i.m_nIconIndex, -1); }},  // no such image
        {PARAM_ID_ALERT_BOLD, u"YES", [](auto& i, auto& p) { EXPECT_TRUE(i.m_bBoldText); }},
        {PARAM_ID_ALERT_TRANSPARENCY, u"300", [](auto& i, auto& p) { EXPECT_EQ(p.alpha, 44); }},
        {PARAM_ID_ALERT_TRANSPARENCY, u"0", [](auto& i, auto& p) { EXPECT_EQ(p.alpha, 255); }},
        {PARAM_ID_ALERT_AUTOCLOSE, u"yes", [](auto& i, auto& p) { EXPECT_EQ(p.autoCloseMs, 5000); }},
        {PARAM_ID_ALERT_AUTOCLOSE, u"no", [](auto& i, auto& p) { EXPECT_EQ(p.autoCloseMs, 0); }},
        {PARAM_ID_ALERT_ANIMATION_SPEED, u"1", [](auto& i, auto& p) { EXPECT_EQ(p.stepMs, 2); }},
        {PARAM_ID_ALERT_ANIMATION_SPEED, u"200", [](auto& i, auto& p) { EXPECT_EQ(p.stepMs, 200); }},
        {PARAM_ID_ALERT_ANIMATION_SPEED, u"0", [](auto& i, auto& p) { EXPECT_EQ(p.stepMs, 30); }},
        {PARAM_ID_ALERT_ANIMATION_SPEED, u"201", [](auto& i, auto& p) { EXPECT_EQ(p.stepMs, 30); }},
    };
    // Each case starts from the default items and overwrites a single parameter.
    for (const Case& c : cases) {
        CAlertItems alert;
        alert.params[c.param] = c.value;
        const CTaskDataMap items = alert.Build();
        CAlertInfo info;
        ASSERT_TRUE(CAlertWindowManager::ReadAlert(5, &items, &icons, info));
        // Labels any failure below with the value under test.
        SCOPED_TRACE(CString(c.value).ToUtf8());
        c.check(info, CAlertPopupParams::From(info));
    }
    // A time of 3,000,000 seconds times 1000 is 3e9 ms, past the largest 32-bit int
    // (2,147,483,647), so this checks that From does not yield a wrapped, non-positive result.
    CAlertInfo longWait;
    longWait.m_bAutoClose = true;
    longWait.m_nAutoCloseTime = 3000000;
    EXPECT_GT(CAlertPopupParams::From(longWait).autoCloseMs, 0) << "no overflow";
}
