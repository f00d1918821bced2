// The status bar's elements, without a display.
#include "StatusBarModel.h"

#include <gtest/gtest.h>

namespace {

// Every element gets the text "t"; only the id, label and extended flag vary.
CStatusElement Element(int id, const char16_t* label = u"", bool extended = false) {
    CStatusElement e;
    e.id = id, e.label = label, e.extended = extended, e.text = u"t";
    return e;
}

// Reduces a list of element pointers to their ids, so lists can be compared as plain vectors.
std::vector<int> IdsOf(const std::vector<const CStatusElement*>& elements) {
    std::vector<int> ids;
    for (const auto* e : elements) ids.push_back(e->id);
    return ids;
}

}  // namespace

TEST(StatusBarModelTest, ElementsKeepTheirOrderAndAreReachedById) {
    CStatusBarModel model;
    EXPECT_TRUE(model.Add(Element(446, u"Messages")));
    EXPECT_TRUE(model.Add(Element(10, u"Zoom", true)));
    EXPECT_TRUE(model.Add(Element(447)));
    EXPECT_TRUE(model.Add(Element(11, u"", true)));
    EXPECT_FALSE(model.Add(Element(447)));  // the id is taken
    // Main elements come first and extended ones after, each kept in the order added, so 10 and 11
    // follow 447 even though 10 was added before it.
    EXPECT_EQ(model.Ids(), (std::vector<int>{446, 447, 10, 11}));

    EXPECT_TRUE(model.SetText(447, u"Ready"));
    EXPECT_EQ(model.Find(447)->text, CString(u"Ready"));
    EXPECT_FALSE(model.SetText(999, u"x"));
    EXPECT_TRUE(model.SetVisible(446, false));
    EXPECT_EQ(IdsOf(model.VisibleMain()), (std::vector<int>{447}));
    EXPECT_EQ(IdsOf(model.VisibleExtended()), (std::vector<int>{10, 11}));
    // Labelled lists elements with a non-empty label, hidden ones included, so the hidden 446 is
    // still there.
    EXPECT_EQ(IdsOf(model.Labelled()), (std::vector<int>{446, 10}));

    EXPECT_TRUE(model.Remove(447));
    EXPECT_FALSE(model.Remove(447));
    // A re-added element returns at the end of its own area, which is still before the extended
    // elements.
    EXPECT_TRUE(model.Add(Element(447)));  // back at the end of its area
    EXPECT_EQ(model.Ids(), (std::vector<int>{446, 447, 10, 11}));

    model.SetMessageElement(446, 140);
    model.AddMessage(u"first", 1);
    model.AddMessage(u"second", 2);
    EXPECT_EQ(model.MessageElement(), 446);
    ASSERT_EQ(model.Messages().size(), 2u);
    // Messages are kept in the order they were added.
    EXPECT_EQ(model.Messages().front().first, CString(u"first"));
}

// -1 marks a field with no fixed width, and it stays -1. The 40 passed to FitStatusFields is the
// smallest width a field that gives way may shrink to. For example, in a bar of 800 with two
// fields of 60, a path of 2000 shrinks to 800 - 120 = 680.
TEST(StatusBarModelTest, TooWideFieldsNarrowTheTextsThatGiveWayAndKeepTheCounters) {
    struct Case {
        const char* what;
        std::vector<int> widths;
        std::vector<bool> givesWay;
        int barWidth;
        std::vector<int> fitted;
    };
    const std::vector<bool> message = {true, false, false, false};
    // In "then the one before", the last text first drops to the minimum of 40, and the first text
    // takes what is left: 300 - 40 - 100 = 160. In the fixed-field case, the fixed 150 stays, and
    // the first text gets 400 - 150 - 100 = 150.
    const Case cases[] = {
        {"fits: unchanged", {300, -1, 60, 60}, message, 800, {300, -1, 60, 60}},
        {"a long path gives way", {2000, -1, 60, 60}, message, 800, {680, -1, 60, 60}},
        {"not below its minimum", {2000, -1, 60, 60}, message, 100, {40, -1, 60, 60}},
        {"the last text first", {500, 500, -1, 100}, {true, true, false, false}, 800, {500, 200, -1, 100}},
        {"then the one before", {500, 500, -1, 100}, {true, true, false, false}, 300, {160, 40, -1, 100}},
        {"a fixed field keeps its width", {500, 150, -1, 100}, {true, false, false, false}, 400, {150, 150, -1, 100}},
        {"no width yet", {2000, -1, 60}, {true, false, false}, 0, {2000, -1, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bar width of 0 leaves every field unchanged.
        EXPECT_EQ(FitStatusFields(c.widths, c.givesWay, c.barWidth, 40), c.fitted);
    }
}
