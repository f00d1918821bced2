// The pacer of window updates on a running event loop: a request after a quiet spell is served
// on the next turn of the loop, requests within the interval wait and are served together, and
// the update of a burst sees the burst's last change.
#include "GuiTestKit.h"
#include "UpdatePacer.h"

#include <gtest/gtest.h>

using mq::test::WaitFor;
using mq::ui::CUpdatePacer;

namespace {

constexpr int kHour = 3600 * 1000;

// Turns of the event loop: a pacer without an interval that has run `turns` times.
void TurnTheLoop(int turns) {
    int done = 0;
    CUpdatePacer probe([&] { ++done; }, 0);
    for (int k = 0; k < turns; ++k) {
        probe.Request();
        ASSERT_TRUE(WaitFor([&] { return done == k + 1; }));
    }
}

}  // namespace

TEST(UpdatePacerTest, AQuietRequestIsServedAtOnceLaterOnesWaitForTheInterval) {
    int updates = 0;
    CUpdatePacer pacer([&] { ++updates; }, kHour);
    EXPECT_FALSE(pacer.IsPending());
    pacer.Request();
    EXPECT_TRUE(pacer.IsPending());
    // Not within the call: after the events already waiting.
    EXPECT_EQ(updates, 0);
    ASSERT_TRUE(WaitFor([&] { return updates == 1; }));
    EXPECT_FALSE(pacer.IsPending());

    // Within the interval: the requests wait, as one.
    for (int k = 0; k < 5; ++k) pacer.Request();
    TurnTheLoop(3);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(pacer.IsPending());
    EXPECT_EQ(pacer.Updates(), 1);

    // A cancelled update never runs.
    pacer.Cancel();
    EXPECT_FALSE(pacer.IsPending());
    TurnTheLoop(3);
    EXPECT_EQ(updates, 1);
}

TEST(UpdatePacerTest, ABurstIsServedByFewerUpdatesTheLastOfWhichSeesItsEnd) {
    // A change on every turn of the loop, each asking for an update.
    int value = 0, shown = -1, requests = 0;
    CUpdatePacer pacer([&] { shown = value; }, 30);
    constexpr int kChanges = 60;
    ASSERT_TRUE(WaitFor([&] {
        if (requests < kChanges) {
            value = ++requests;
            pacer.Request();
            return false;
        }
        return !pacer.IsPending();
    }));
    EXPECT_EQ(shown, kChanges);
    EXPECT_GE(pacer.Updates(), 1);
    EXPECT_LT(pacer.Updates(), kChanges);
}

TEST(UpdatePacerTest, AnUpdateMayAskForTheNextOne) {
    // An update that finds more to do asks again; that one waits for the interval, not forever.
    int updates = 0;
    CUpdatePacer* self = nullptr;
    CUpdatePacer pacer(
        [&] {
            if (++updates < 3) self->Request();
        },
        10);
    self = &pacer;
    pacer.Request();
    EXPECT_TRUE(WaitFor([&] { return updates == 3; }));
    EXPECT_FALSE(pacer.IsPending());
}
