// The main window's decisions as tables: status texts, address boxes, ribbon pages.
#include "FrameModel.h"

#include <gtest/gtest.h>

namespace {

using namespace mq::shell;

TEST(FrameModelTest, StatusTextsThatAreIgnored) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"about:blank", false},   {u"res://a", false}, {u"go javascript:void(0)", false}, {u"Done", true},
        {u"About:Blank", true},    {u"", true},         {u"QLRES://app/23/459", false},    {u"qlres:x", false},
        {u"http://a/qlres", true},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(IsStatusTextShown(text), shown) << CString(text).ToUtf8();
}

TEST(FrameModelTest, TheAddressBoxOfAView) {
    const struct {
        int view, current, combo;
    } cases[] = {
        {1, 0, kWebAddressCombo},
        {3, 0, kArchiveAddressCombo},
        {-1, 1, kWebAddressCombo},
        {-1, 3, kArchiveAddressCombo},
        {-1, 0, 0},
        {0, 3, 0},
        {2, 1, 0},
        {7, 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressComboOf(c.view, c.current), c.combo) << c.view << " " << c.current;
}

TEST(FrameModelTest, TheKeysThatReachTheAddressBox) {
    struct Case {
        int key;
        bool ctrl, alt, other, reaches;
    };
    for (const Case& c : {
             Case{'L', true, false, false, true},
             Case{'D', false, true, false, true},
             Case{kKeyF6, false, false, false, true},
             Case{'L', false, false, false, false},  // a plain letter is typed
             Case{'D', true, false, false, false},
             Case{'L', false, true, false, false},
             Case{'L', true, true, false, false},
             Case{'L', true, false, true, false},  // Ctrl+Shift+L
             Case{kKeyF6, true, false, false, false},
             Case{kKeyF6, false, false, true, false},
             Case{'K', true, false, false, false},
             Case{'l', true, false, false, true},  // either case
             Case{'d', false, true, false, true},
             Case{kKeyF6 - 1, false, false, false, false},  // F5
             Case{kKeyF6 - 1, true, false, false, false},
         }) {
        EXPECT_EQ(IsAddressBoxKey(c.key, c.ctrl, c.alt, c.other), c.reaches)
            << c.key << " ctrl " << c.ctrl << " alt " << c.alt << " other " << c.other;
    }
}

TEST(FrameModelTest, TheViewWhoseAddressBoxTheKeysOpen) {
    const struct {
        int current;
        bool hasBrowser;
        int view;
    } cases[] = {
        {1, true, 1},   {3, true, 3},   {3, false, 3},  // the view's own box
        {0, true, 1},   {2, true, 1},   {-1, true, 1},  // the list, the system page, none yet: the browser's
        {0, false, -1}, {2, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressBoxViewFor(c.current, c.hasBrowser), c.view) << c.current << " " << c.hasBrowser;
}

TEST(FrameModelTest, TabInTheBrowsersAddressBoxGoesBackIntoThePage) {
    const struct {
        int key;
        bool ctrlOrAlt, inBox, handedBack;
        EBrowserTabStop stop;
    } cases[] = {
        {kKeyTab, false, true, false, EBrowserTabStop::Page},
        {kKeyTab, false, true, true, EBrowserTabStop::Stay},    // the press that left the page
        {kKeyTab, false, false, false, EBrowserTabStop::None},  // the page walks its own stops
        {kKeyTab, false, false, true, EBrowserTabStop::None},
        {kKeyTab, true, true, false, EBrowserTabStop::None},  // Ctrl+Tab switches views
        {'L', false, true, false, EBrowserTabStop::None},
        {kKeyF6, false, true, true, EBrowserTabStop::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserTabStop(c.key, c.ctrlOrAlt, c.inBox, c.handedBack), c.stop)
            << c.key << " " << c.ctrlOrAlt << " " << c.inBox << " " << c.handedBack;
}

TEST(FrameModelTest, AddressBoxWidthsFollowTheFrameAndNeverGoBelowTheirMinimum) {
    const struct {
        int frame, button, border, width;
    } cases[] = {
        {1000, 30, 1, 1000 - 180 - 2}, {800, 30, 1, 618}, {242, 30, 1, 60}, {100, 30, 1, 60}, {0, 30, 1, 60},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressComboWidth(c.frame, c.button, c.border), c.width) << c.frame;
}

TEST(FrameModelTest, RibbonPagesFollowTheModulesAndFindTheirViews) {
    const auto labels = [](const std::vector<CRibbonPage>& pages) {
        std::vector<std::string> out;
        for (const CRibbonPage& page : pages) out.push_back(page.label.ToUtf8() + ":" + std::to_string(page.view));
        return out;
    };
    EXPECT_EQ(labels(RibbonPages(true, true)),
              (std::vector<std::string>{"Vigilets:0", "Web page snapshots:3", "Web browser:1", "System:2"}));
    EXPECT_EQ(labels(RibbonPages(false, false)), (std::vector<std::string>{"Vigilets:0", "System:2"}));
    EXPECT_EQ(labels(RibbonPages(true, false)), (std::vector<std::string>{"Vigilets:0", "Web browser:1", "System:2"}));

    // RibbonCategory as stored: -1, 3 with and without module 4, 7, -5, 99 and "abc" (read as 0).
    const auto all = RibbonPages(true, true), noArchive = RibbonPages(true, false);
    EXPECT_EQ(all[static_cast<size_t>(PageOfView(all, -1))].view, 0);
    EXPECT_EQ(all[static_cast<size_t>(PageOfView(all, 3))].view, 3);
    EXPECT_EQ(PageOfView(noArchive, 3), 0);
    for (int category : {7, -5, 99, 0}) EXPECT_EQ(PageOfView(all, category), 0) << category;
}

}  // namespace
