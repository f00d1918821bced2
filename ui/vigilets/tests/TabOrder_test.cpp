// Where Tab and Shift+Tab take the keyboard among a dialog's stops.
#include "TabOrder.h"

#include <gtest/gtest.h>

using mq::vigilets::NextTabStop;

TEST(TabOrder, TabGoesRoundTheStopsThatCanTakeTheKeyboard) {
    const std::vector<bool> five = {true, true, false, true, true};  // the third is hidden
    const struct {
        std::vector<bool> usable;
        int current;
        bool forward;
        int next;
    } cases[] = {
        {five, 1, true, 3},                  // past the hidden stop
        {five, 3, false, 1},                 // and back past it
        {five, 4, true, 0},                  // round from the last to the first
        {five, 0, false, 4},                 // and from the first to the last
        {five, -1, true, 0},                 // from outside the ring Tab starts at the first stop
        {five, -1, false, 4},                // and Shift+Tab at the last
        {five, 2, true, 3},                  // from a stop that was hidden meanwhile
        {{false, true, false}, 1, true, 1},  // the only stop keeps the keyboard
        {{false, false}, 0, true, -1},       // none can take it
        {{}, -1, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.current << (c.forward ? " forward" : " backward"));
        EXPECT_EQ(NextTabStop(c.usable, c.current, c.forward), c.next);
    }
}
