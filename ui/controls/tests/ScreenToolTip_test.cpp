// How a tooltip's text is laid out on a screen: readable lines while they fit, wider lines for a
// long text, never wider than the screen, and no more lines than the room beside the pointer.
#include "ScreenToolTip.h"

#include <gtest/gtest.h>

using mq::ui::ToolTipShape;

TEST(ToolTipShape, ReadableLinesWhileTheyFitWiderForALongTextBoundByTheScreen) {
    // A 1280 x 1024 screen, characters 8 px wide, lines 16 px apart, the pointer near the top.
    const struct {
        int chars, pointerY;
        int widthChars, maxLines;
    } cases[] = {
        {40, 100, 70, 51},         // short: GTK's readable width
        {3000, 100, 70, 51},       // 43 lines at 70 fit the 51 there is room for
        {5000, 100, 123, 51},      // 72 lines would not: wider lines
        {10000000, 100, 152, 51},  // a text of megabytes: as wide as the screen, cut after 51 lines
        {5000, 900, 123, 51},      // near the bottom: the room above the pointer
        {5000, 512, 152, 27},      // in the middle: the larger half
    };
    for (const auto& c : cases) {
        const mq::ui::CToolTipShape shape = ToolTipShape(c.chars, 1280, 1024, c.pointerY, 8, 16);
        EXPECT_EQ(shape.widthChars, c.widthChars) << c.chars << " at " << c.pointerY;
        EXPECT_EQ(shape.maxLines, c.maxLines) << c.chars << " at " << c.pointerY;
        EXPECT_GE(shape.maxChars, shape.widthChars * shape.maxLines) << "a text cut before its lines are full";
    }
}

TEST(ToolTipShape, ATinyScreenOrFontStillGivesOneLineOfOneCharacter) {
    const mq::ui::CToolTipShape shape = ToolTipShape(100, 10, 10, 5, 0, 0);
    EXPECT_GE(shape.widthChars, 1);
    EXPECT_GE(shape.maxLines, 1);
    EXPECT_GE(shape.maxChars, 1);
}
