// Where the keyboard goes on the ribbon, without a display: tabs, the page's elements by their
// places, presses and leaving.
#include "RibbonKeyNav.h"

#include <gtest/gtest.h>

using namespace mq::shell;
using Place = CRibbonKeyNav::Place;
using Action = CRibbonKeyNav::Action;

namespace {

// A page as the toolkit lays it out: two tall buttons, a column of two small ones, then after a
// separator a tall one and a column of two small ones (the upper disabled), then a second panel
// with a column of two small ones.
const std::vector<CNavBox> kPage = {
    {0, 0, 40, 66},           // 0 New
    {40, 0, 44, 66},          // 1 Change
    {84, 0, 80, 22},          // 2 Duplicate
    {84, 22, 64, 22},         // 3 Remove: narrower than its column
    {170, 0, 40, 66},         // 4 Run
    {210, 0, 50, 22, false},  // 5 Stop, disabled
    {210, 22, 70, 22},        // 6 Stop all
    {300, 0, 90, 22},         // 7 Select all
    {300, 22, 90, 22},        // 8 Unselect all
};

struct CStart {
    Place place;
    int element;
};

CRibbonKeyNav At(CStart start) {
    CRibbonKeyNav nav;
    if (start.place == Place::Off) return nav;
    nav.Enter();
    // Onto the element by the keys themselves: Tab from the tab, then Tab again.
    for (size_t k = 0; start.place == Place::Element && nav.GetElement() != start.element && k <= kPage.size(); ++k)
        nav.Key(RibbonKey::Tab, 0, 3, kPage);
    return nav;
}

}  // namespace

TEST(RibbonKeyNav, KeysOnTheTabMoveBetweenTabsOrIntoThePage) {
    struct Case {
        RibbonKey key;
        int activeTab, tabCount;
        Action action;
        int tab;
        Place place;
        int element;
    };
    for (const Case& c : {
             Case{RibbonKey::Right, 0, 3, Action::ChangeTab, 1, Place::Tab, -1},
             Case{RibbonKey::Right, 2, 3, Action::ChangeTab, 0, Place::Tab, -1},  // round to the first
             Case{RibbonKey::Left, 0, 3, Action::ChangeTab, 2, Place::Tab, -1},   // round to the last
             Case{RibbonKey::Left, 2, 3, Action::ChangeTab, 1, Place::Tab, -1},
             Case{RibbonKey::Right, 0, 1, Action::None, -1, Place::Tab, -1},  // a single tab stays
             Case{RibbonKey::Home, 2, 3, Action::ChangeTab, 0, Place::Tab, -1},
             Case{RibbonKey::Home, 0, 3, Action::None, -1, Place::Tab, -1},
             Case{RibbonKey::End, 0, 3, Action::ChangeTab, 2, Place::Tab, -1},
             Case{RibbonKey::Up, 1, 3, Action::None, -1, Place::Tab, -1},
             Case{RibbonKey::Down, 1, 3, Action::None, -1, Place::Element, 0},
             Case{RibbonKey::Tab, 1, 3, Action::None, -1, Place::Element, 0},
             Case{RibbonKey::Enter, 1, 3, Action::None, -1, Place::Element, 0},
             Case{RibbonKey::BackTab, 1, 3, Action::None, -1, Place::Element, 8},
             Case{RibbonKey::Escape, 1, 3, Action::Leave, -1, Place::Off, -1},
             Case{RibbonKey::F10, 1, 3, Action::Leave, -1, Place::Off, -1},
         }) {
        CRibbonKeyNav nav = At({Place::Tab, -1});
        const CRibbonKeyNav::CStep step = nav.Key(c.key, c.activeTab, c.tabCount, kPage);
        const auto where = ::testing::Message() << "key " << static_cast<int>(c.key) << " on tab " << c.activeTab;
        EXPECT_EQ(step.action, c.action) << where;
        EXPECT_EQ(step.tab, c.tab) << where;
        EXPECT_EQ(nav.GetPlace(), c.place) << where;
        EXPECT_EQ(nav.GetElement(), c.element) << where;
    }
}

TEST(RibbonKeyNav, ArrowsGoToTheNearestElementThatWayAndTabGoesInOrder) {
    struct Case {
        int from;
        RibbonKey key;
        Place place;
        int element;
    };
    for (const Case& c : {
             Case{0, RibbonKey::Right, Place::Element, 1},
             Case{1, RibbonKey::Right, Place::Element, 2},  // a tall button leads to the column's top
             Case{3, RibbonKey::Right, Place::Element, 4},  // over the separator
             Case{4, RibbonKey::Right, Place::Element, 6},  // past the disabled top of the column
             Case{6, RibbonKey::Right, Place::Element, 8},  // into the next panel, same row
             Case{7, RibbonKey::Left, Place::Element, 6},   // the disabled one in its row is passed over
             Case{8, RibbonKey::Right, Place::Element, 8},  // the last stays
             Case{4, RibbonKey::Left, Place::Element, 2},   // the column to the left, not its wider row
             Case{8, RibbonKey::Left, Place::Element, 6},
             Case{0, RibbonKey::Left, Place::Element, 0},
             Case{2, RibbonKey::Down, Place::Element, 3},
             Case{3, RibbonKey::Down, Place::Element, 3},  // nothing below
             Case{3, RibbonKey::Up, Place::Element, 2},
             Case{2, RibbonKey::Up, Place::Tab, -1},  // nothing above: back to the tab
             Case{4, RibbonKey::Up, Place::Tab, -1},
             Case{6, RibbonKey::Up, Place::Tab, -1},  // only a disabled one above
             Case{3, RibbonKey::Tab, Place::Element, 4},
             Case{4, RibbonKey::Tab, Place::Element, 6},
             Case{6, RibbonKey::BackTab, Place::Element, 4},
             Case{8, RibbonKey::Tab, Place::Tab, -1},  // past the last: the tab
             Case{4, RibbonKey::BackTab, Place::Element, 3},
             Case{0, RibbonKey::BackTab, Place::Tab, -1},
             Case{6, RibbonKey::Home, Place::Element, 0},
             Case{2, RibbonKey::End, Place::Element, 8},
         }) {
        CRibbonKeyNav nav = At({Place::Element, c.from});
        ASSERT_EQ(nav.GetElement(), c.from);
        const CRibbonKeyNav::CStep step = nav.Key(c.key, 0, 3, kPage);
        const auto where = ::testing::Message() << "key " << static_cast<int>(c.key) << " from " << c.from;
        EXPECT_EQ(step.action, Action::None) << where;
        EXPECT_EQ(nav.GetPlace(), c.place) << where;
        EXPECT_EQ(nav.GetElement(), c.element) << where;
    }
}

TEST(RibbonKeyNav, EnterAndSpacePressAnEnabledElementAndEscapeLeaves) {
    for (RibbonKey key : {RibbonKey::Enter, RibbonKey::Space}) {
        CRibbonKeyNav nav = At({Place::Element, 4});
        const CRibbonKeyNav::CStep press = nav.Key(key, 0, 3, kPage);
        EXPECT_EQ(press.action, Action::Press);
        EXPECT_EQ(press.element, 4);
        // One disabled since the keyboard came onto it is not pressed.
        CRibbonKeyNav disabled = At({Place::Element, 4});
        std::vector<CNavBox> page = kPage;
        page[4].enabled = false;
        EXPECT_EQ(disabled.Key(key, 0, 3, page).action, Action::None);
        EXPECT_EQ(disabled.GetElement(), 4);
    }
    for (RibbonKey key : {RibbonKey::Escape, RibbonKey::F10}) {
        CRibbonKeyNav nav = At({Place::Element, 6});
        EXPECT_EQ(nav.Key(key, 0, 3, kPage).action, Action::Leave);
        EXPECT_EQ(nav.GetPlace(), Place::Off);
        EXPECT_EQ(nav.GetElement(), -1);
    }
}

TEST(RibbonKeyNav, OffTheRibbonOrOnAPageThatChangedUnderIt) {
    // Off the ribbon no key does anything.
    CRibbonKeyNav off;
    for (RibbonKey key : {RibbonKey::Right, RibbonKey::Enter, RibbonKey::Escape}) {
        EXPECT_EQ(off.Key(key, 0, 3, kPage).action, Action::None);
        EXPECT_EQ(off.GetPlace(), Place::Off);
    }
    // An empty page: the keyboard stays on the tab.
    CRibbonKeyNav empty = At({Place::Tab, -1});
    for (RibbonKey key : {RibbonKey::Down, RibbonKey::Tab, RibbonKey::BackTab}) {
        EXPECT_EQ(empty.Key(key, 0, 3, {}).action, Action::None);
        EXPECT_EQ(empty.GetPlace(), Place::Tab);
    }
    // On element 8 of a page that now has two: the key acts from the tab, never past the end.
    CRibbonKeyNav stale = At({Place::Element, 8});
    const std::vector<CNavBox> two(kPage.begin(), kPage.begin() + 2);
    EXPECT_EQ(stale.Key(RibbonKey::Enter, 0, 3, two).action, Action::None);
    EXPECT_EQ(stale.GetPlace(), Place::Element);
    EXPECT_EQ(stale.GetElement(), 0);
}

TEST(RibbonKeyNav, ADisabledElementNeverTakesTheKeyboard) {
    // The browser's page with an empty address box: New, the constructor, Back and Forward are
    // disabled, Go and Paste are not.
    const std::vector<CNavBox> browser = {
        {0, 0, 40, 66, false},   {40, 0, 60, 66, false}, {110, 0, 40, 66, false},
        {150, 0, 50, 66, false}, {210, 0, 40, 66},       {250, 0, 60, 22},
    };
    struct Case {
        RibbonKey key;
        int element;
    };
    for (const Case& c :
         {Case{RibbonKey::Down, 4}, Case{RibbonKey::Tab, 4}, Case{RibbonKey::Enter, 4}, Case{RibbonKey::BackTab, 5}}) {
        CRibbonKeyNav nav;
        nav.Enter();
        nav.Key(c.key, 0, 3, browser);
        EXPECT_EQ(nav.GetPlace(), Place::Element) << static_cast<int>(c.key);
        EXPECT_EQ(nav.GetElement(), c.element) << static_cast<int>(c.key);
    }
    CRibbonKeyNav nav;
    nav.Enter();
    nav.Key(RibbonKey::Down, 0, 3, browser);
    for (RibbonKey key : {RibbonKey::Left, RibbonKey::Home}) {
        nav.Key(key, 0, 3, browser);
        EXPECT_EQ(nav.GetElement(), 4) << static_cast<int>(key);
    }
    nav.Key(RibbonKey::BackTab, 0, 3, browser);
    EXPECT_EQ(nav.GetPlace(), Place::Tab);
    // A page with nothing enabled: the keyboard stays on the tab.
    std::vector<CNavBox> none = browser;
    for (CNavBox& box : none) box.enabled = false;
    for (RibbonKey key : {RibbonKey::Down, RibbonKey::Tab, RibbonKey::BackTab}) {
        CRibbonKeyNav off;
        off.Enter();
        EXPECT_EQ(off.Key(key, 0, 3, none).action, Action::None);
        EXPECT_EQ(off.GetPlace(), Place::Tab) << static_cast<int>(key);
    }
}

TEST(RibbonKeyNav, UpFromTheTabReachesTheBarAboveItsButtonsAndEnterPressesOne) {
    // The bar above the tabs: the application button, three quick-access buttons (the second
    // disabled), "Views" and "Style".
    const std::vector<CNavBox> bar = {
        {0, 0, 60, 30}, {70, 0, 24, 24}, {94, 0, 24, 24, false}, {118, 0, 24, 24}, {600, 0, 50, 24}, {650, 0, 50, 24},
    };
    struct Case {
        std::vector<RibbonKey> keys;
        Action last;  // what the last key does
        Place place;
        int element;
    };
    using K = RibbonKey;
    for (const Case& c : {
             Case{{K::Up}, Action::None, Place::Bar, 0},  // the application button
             Case{{K::Up, K::Enter}, Action::PressBar, Place::Bar, 0},
             Case{{K::Up, K::Space}, Action::PressBar, Place::Bar, 0},
             Case{{K::Up, K::Up}, Action::None, Place::Bar, 0},
             Case{{K::Up, K::Left}, Action::None, Place::Bar, 0},  // the first stays
             Case{{K::Up, K::Right}, Action::None, Place::Bar, 1},
             Case{{K::Up, K::Right, K::Right}, Action::None, Place::Bar, 3},  // past the disabled one
             Case{{K::Up, K::End, K::Right}, Action::None, Place::Bar, 5},    // the last stays
             Case{{K::Up, K::End, K::Home}, Action::None, Place::Bar, 0},
             Case{{K::Up, K::Tab}, Action::None, Place::Bar, 1},
             Case{{K::Up, K::End, K::Tab}, Action::None, Place::Tab, -1},  // past the last: the tab
             Case{{K::Up, K::BackTab}, Action::None, Place::Tab, -1},
             Case{{K::Up, K::Down}, Action::None, Place::Tab, -1},
             Case{{K::Up, K::Down, K::Down}, Action::None, Place::Element, 0},  // then into the page
             Case{{K::Up, K::Escape}, Action::Leave, Place::Off, -1},
             Case{{K::Up, K::F10}, Action::Leave, Place::Off, -1},
         }) {
        CRibbonKeyNav nav = At({Place::Tab, -1});
        CRibbonKeyNav::CStep step;
        for (RibbonKey key : c.keys) step = nav.Key(key, 1, 3, kPage, bar);
        const auto where = ::testing::Message()
                           << "keys ending " << static_cast<int>(c.keys.back()) << " after " << c.keys.size();
        EXPECT_EQ(step.action, c.last) << where;
        if (c.last == Action::PressBar) {
            EXPECT_EQ(step.element, c.element) << where;
        }
        EXPECT_EQ(nav.GetPlace(), c.place) << where;
        EXPECT_EQ(nav.GetElement(), c.element) << where;
    }
    // A disabled button is never pressed; without a bar Up stays on the tab; a bar that lost the
    // button the keyboard was on leaves it on the tab.
    std::vector<CNavBox> disabled = bar;
    CRibbonKeyNav nav = At({Place::Tab, -1});
    nav.Key(K::Up, 1, 3, kPage, bar);
    disabled[0].enabled = false;
    EXPECT_EQ(nav.Key(K::Enter, 1, 3, kPage, disabled).action, Action::None);
    CRibbonKeyNav none = At({Place::Tab, -1});
    EXPECT_EQ(none.Key(K::Up, 1, 3, kPage).action, Action::None);
    EXPECT_EQ(none.GetPlace(), Place::Tab);
    CRibbonKeyNav stale = At({Place::Tab, -1});
    stale.Key(K::Up, 1, 3, kPage, bar);
    stale.Key(K::End, 1, 3, kPage, bar);
    EXPECT_EQ(stale.Key(K::Enter, 1, 3, kPage, {bar[0]}).action, Action::None);
    EXPECT_EQ(stale.GetPlace(), Place::Element);  // Enter from the tab goes into the page
}
