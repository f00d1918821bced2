// The balloon tip queue with a fake popup and a fake timer.
#include "BallonTipQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in for the window side of the queue and records each request: the texts shown in order,
// the text on screen (0 when hidden), the title, the timer period (0 when stopped) and the last
// placement as "target:x,y-dx,dy". ShowBalloon refuses deadTarget, so tests can check that the
// queue passes over a tip it cannot show.
class CFakeHost : public CBallonTipQueue::IHost {
public:
    bool HasWindow() const override { return window; }
    bool OwnerUsable() const override { return !minimised; }
    bool ShowBalloon(const CBallonTipItem& item) override {
        if (item.hTarget == deadTarget) return false;
        shownTexts.push_back(item.nTextId);
        onScreen = item.nTextId;
        return true;
    }
    void HideBalloon() override { onScreen = 0; }
    void PlaceTip(HWND target, int x, int y, int dx, int dy) override {
        placed = std::to_string(target) + ":" + std::to_string(x) + "," + std::to_string(y) + "-" + std::to_string(dx) +
                 "," + std::to_string(dy);
    }
    void SetBalloonTitle(int titleId, int icon) override { title = titleId; }
    void StartTimer(int ms) override { timerMs = ms; }
    void StopTimer() override { timerMs = 0; }
    // Only control 1001 exists, 120 by 24 pixels, with handle 55; any other id returns 0, which
    // the queue must take as a missing control.
    HWND FindControl(int id, int& width, int& height) const override {
        if (id != 1001) return 0;
        width = 120, height = 24;
        return 55;
    }
    bool PointerOnBalloon() const override { return pointerOn; }

    bool window = true;
    bool pointerOn = false;
    bool minimised = false;
    // -1 so that no target matches until a test sets one.
    HWND deadTarget = -1;
    std::vector<int> shownTexts;
    int onScreen = 0;
    int title = 0;
    int timerMs = 0;
    std::string placed;
};

// Every item points at 3,4, and by default at target 9, which the fake shows without complaint.
CBallonTipItem Item(int text, HWND target = 9, int title = 0) {
    CBallonTipItem item;
    item.nTextId = text, item.hTarget = target, item.nTitleId = title, item.x = 3, item.y = 4;
    return item;
}

class BallonTipQueueTest : public ::testing::Test {
protected:
    CFakeHost host;
    std::vector<int> shownList;
    // The queue reads shownList to skip tips and appends each text it shows, so the list keeps ids
    // across calls.
    CBallonTipQueue queue{host, &shownList};
};

}  // namespace

TEST_F(BallonTipQueueTest, ASeriesSkipsShownTipsAndMovesOnByTimerOrClick) {
    // The same series runs once moved on by the timer and once by a click; host and shownList are
    // reset at the start of each pass.
    for (const bool byClick : {false, true}) {
        host = CFakeHost();
        shownList = {702};
        // 702 is already in the list and is skipped, so 701 comes first, with its title 531 and a
        // 10000 ms timer.
        queue.ShowTipList({Item(701, 9, 531), Item(702), Item(703)});
        EXPECT_TRUE(queue.IsShown());
        EXPECT_EQ(host.onScreen, 701);
        EXPECT_EQ(host.title, 531);
        EXPECT_EQ(host.timerMs, 10000);
        if (byClick) {
            queue.OnClick();
        } else {
            queue.OnTimer();
        }
        EXPECT_EQ(host.onScreen, 703);
        EXPECT_EQ(host.shownTexts, (std::vector<int>{701, 703}));
        // Shown ids are appended after what the list held before, in the order they were shown.
        EXPECT_EQ(shownList, (std::vector<int>{702, 701, 703}));
        queue.OnTimer();  // the last one goes, nothing follows
        EXPECT_FALSE(queue.IsShown());
        EXPECT_EQ(host.onScreen, 0);
        EXPECT_EQ(host.timerMs, 0);
    }
}

// A tip whose time runs out while the pointer rests on it stays until a later look finds the
// pointer gone; then the series goes on.
TEST_F(BallonTipQueueTest, TheTimeRunsOutOnlyWhenThePointerIsOffTheTip) {
    queue.ShowTipList({Item(701), Item(702)});
    // With the pointer on the tip, a timer tick keeps the tip and only re-arms a short look; the
    // next tick with the pointer gone moves on and restores the full 10000 ms.
    host.pointerOn = true;
    queue.OnTimer();
    EXPECT_EQ(host.onScreen, 701);
    EXPECT_EQ(host.timerMs, CBallonTipQueue::kPointerLookMs);
    queue.OnTimer();
    EXPECT_EQ(host.onScreen, 701);
    host.pointerOn = false;
    queue.OnTimer();
    EXPECT_EQ(host.onScreen, 702);
    EXPECT_EQ(host.timerMs, 10000);
}

TEST_F(BallonTipQueueTest, NothingToShow) {
    shownList = {1, 2};
    // The 10 is passed with the items; the call returns false because every item is already in the
    // list.
    EXPECT_FALSE(queue.ShowTips({Item(1), Item(2)}, 10));  // all shown already
    EXPECT_FALSE(queue.IsShown());

    host.minimised = true;  // a minimised owner gets no tip
    queue.ShowTipAt(5, 1, 1, 9);
    EXPECT_FALSE(queue.IsShown());
    // A refused tip is not added to the shown list.
    EXPECT_EQ(shownList.size(), 2u);
    host.minimised = false;

    // SetTitle is blocked too while disabled: the host's title stays 0.
    queue.SetDisabled(true);  // disabled: nothing changes
    queue.ShowTipAtControl(6, 1001, 0, 0, 0);
    queue.ShowTipList({Item(7)});
    queue.SetTitle(9, 1);
    EXPECT_FALSE(queue.IsShown());
    EXPECT_EQ(shownList.size(), 2u);
    EXPECT_EQ(host.title, 0);
    queue.SetDisabled(false);

    queue.ShowTipAtControl(6, 4242, 0, 0, 0);  // no such control
    EXPECT_FALSE(queue.IsShown());

    host.deadTarget = 9;  // a target that cannot take a tip
    // Item 8 targets 9, now refused by the host, so the queue goes on to item 10 on target 12.
    queue.ShowTipList({Item(8), Item(10, 12)});
    EXPECT_EQ(host.onScreen, 10);
}

TEST_F(BallonTipQueueTest, PointsAtTheControlAndFollowsTheOwner) {
    queue.ShowTipAtControl(6, 1001, 0, 5, -2);
    ASSERT_TRUE(queue.IsShown());
    int x = 0, y = 0;
    HWND target = 0;
    queue.GetTipPosition(x, y, target);
    // The point is the control's bottom centre plus the offsets: x = 120 / 2 + 5 = 65 and y = 24 -
    // 2 = 22.
    EXPECT_EQ(x, 120 / 2 + 5);
    EXPECT_EQ(y, 24 - 2);
    EXPECT_EQ(target, 55);
    queue.UpdatePosition(-1, -1);
    // -1,-1 reaches the host unchanged; the double dash is the separator followed by the minus
    // sign.
    EXPECT_EQ(host.placed, "55:65,22--1,-1");
    queue.UpdatePosition(27, 11);
    EXPECT_EQ(host.placed, "55:65,22-27,11");

    queue.ShowTipAt(7, 10, 20, 9);  // a second tip replaces the first at once
    EXPECT_EQ(host.onScreen, 7);
    // 55 was the first tip's target; the tip now on screen targets 9, so it stays.
    queue.OnTargetDestroyed(55);  // not the tip's target any more
    EXPECT_TRUE(queue.IsShown());
    queue.OnTargetDestroyed(9);
    EXPECT_FALSE(queue.IsShown());
    host.placed.clear();
    queue.UpdatePosition(-1, -1);  // nothing shown: nothing moves
    EXPECT_TRUE(host.placed.empty());
}

TEST_F(BallonTipQueueTest, ShowingTheQueueAgainIsSafe) {
    queue.ShowTipList({Item(1), Item(2)});
    // Hide(true) goes on to the next tip in the list, so 2 is shown after 1.
    queue.Hide(true);
    EXPECT_EQ(host.onScreen, 2);
    EXPECT_TRUE(queue.IsNotShownYet(3));
    EXPECT_FALSE(queue.IsNotShownYet(2));
    // With no shown list, every text id counts as not shown yet.
    CBallonTipQueue noList(host, nullptr);
    EXPECT_TRUE(noList.IsNotShownYet(2));
}
