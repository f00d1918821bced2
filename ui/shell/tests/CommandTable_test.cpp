// The main window's command table without a display: prompts and tooltips, the ribbon's
// categories, the menus and the keys of each view, menu labels.
#include "CommandTable.h"
#include "ResStrings.h"

#include <gtest/gtest.h>

#include <set>

using namespace mq::shell;

// Each case pairs a command id with the prompt and the tooltip that CommandPrompt and
// CommandTooltip must return for it; for 520 and 511 the expected tooltip is empty, so for those
// ids CommandTooltip must return an empty string and not the prompt.
TEST(CommandTable, PromptsAndTooltipsComeFromTheCommandStrings) {
    struct Case {
        int id;
        const char* prompt;
        const char* tooltip;
    };
    for (const Case& c : {
             Case{107, "Add new vigilet", "New"},
             Case{340, "Change vigilet properties", "Change"},
             Case{109, "Remove vigilet", "Remove"},
             Case{342, "Reload vigilet from hard disk and refresh it", "Refresh"},
             Case{375, "Show on vigilet list disabled vigilets only", "Disabled vigilets"},
             Case{456, "Open Settings dialog.", "Settings"},
             Case{32776, "Clear History...", "Clear History"},
             Case{61448, "Open current Web page in Web Browser", "Browse url"},
             Case{32781, "Close the application", "Exit"},
             Case{520, "Get newest updates from our site!", ""},
             Case{511, "Visit site", ""},
         }) {
        // The id is streamed into the failure message, so a mismatch inside the loop names the
        // command that failed.
        EXPECT_EQ(CommandPrompt(c.id).ToUtf8(), c.prompt) << c.id;
        EXPECT_EQ(CommandTooltip(c.id).ToUtf8(), c.tooltip) << c.id;
    }
    // Labels are strings of their own.
    for (auto [id, label] :
         std::vector<std::pair<unsigned, const char*>>{{262, "New"},
                                                       {514, "Close"},
                                                       {274, "Vigilets"},
                                                       {104, "Web page snapshots"},
                                                       {101, "Web browser"},
                                                       {482, "System"},
                                                       {126, "Go!"},
                                                       {474, "Group by Web adress"},
                                                       {288, "Choose one of the Office 2007 themes"}})
        EXPECT_EQ(LoadResString(id).ToUtf8(), label) << id;
}

// Checks that ids in CommandTable() are unique, that chosen commands carry the expected Update
// rule, and that every id used by the ribbon and the menus resolves through FindCommand.
TEST(CommandTable, EveryCommandIsListedOnceWithItsUpdateRule) {
    std::set<int> ids;
    // std::set::insert sets .second to false for an id already seen, so a duplicate table entry
    // fails here and prints its id.
    for (const CCommandDef& c : CommandTable()) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    struct Case {
        int id;
        Update update;
    };
    for (const Case& c : {Case{107, Update::Always}, Case{340, Update::Selection}, Case{112, Update::Run},
                          Case{116, Update::Stop}, Case{368, Update::ListFilter}, Case{317, Update::NewFromUrl},
                          Case{550, Update::NewFromUrl}, Case{32851, Update::Selection}, Case{451, Update::Own}}) {
        // ASSERT ends the test before the dereference below when FindCommand returns nullptr,
        // which it does for an id not in the table.
        ASSERT_NE(FindCommand(c.id), nullptr) << c.id;
        EXPECT_EQ(FindCommand(c.id)->update, c.update) << c.id;
    }
    // 40000 is not a command of the table, so the lookup must yield nullptr rather than some
    // default entry.
    EXPECT_EQ(FindCommand(40000), nullptr);
    // Every element of the ribbon and of the menus is a command of the table.
    for (const CRibbonCategoryDef& category : RibbonCategories(true, true))
        for (const CRibbonPanelDef& panel : category.panels)
            for (const CRibbonElementDef& element : panel.elements) {
                // A separator carries no command, so its id is not looked up.
                if (element.kind != ElementKind::Separator) {
                    EXPECT_NE(FindCommand(element.id), nullptr) << element.id;
                }
            }
    for (int menu : {200, 203, 204, 206, 208}) {
        for (const CMenuItemDef& item : MenuDef(menu)) {
            // An item id of 0 is a row without a command (menu 203 below has one between 116 and
            // 340), so it is skipped.
            if (item.id) {
                EXPECT_NE(FindCommand(item.id), nullptr) << item.id;
            }
        }
    }
}

// RibbonCategories drops the category of a module that is not loaded: without web the "Web
// browser" category (view 1) goes, without archive "Web page snapshots" (view 3) goes, and the
// rest keep their order.
TEST(CommandTable, CategoriesFollowTheLoadedModules) {
    struct Case {
        bool web, archive;
        std::vector<std::string> labels;
        std::vector<int> views;
    };
    // views holds the view index behind each category in ribbon order, so with both modules the
    // order 0, 3, 1, 2 is not the numeric order of the views.
    for (const Case& c : {Case{true, true, {"Vigilets", "Web page snapshots", "Web browser", "System"}, {0, 3, 1, 2}},
                          Case{false, true, {"Vigilets", "Web page snapshots", "System"}, {0, 3, 2}},
                          Case{true, false, {"Vigilets", "Web browser", "System"}, {0, 1, 2}}}) {
        std::vector<std::string> labels;
        std::vector<int> views;
        for (const CRibbonCategoryDef& category : RibbonCategories(c.web, c.archive)) {
            labels.push_back(LoadResString(category.label).ToUtf8());
            views.push_back(category.view);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(views, c.views);
    }
    EXPECT_EQ(QuickAccessCommands(), (std::vector<int>{118, 456, 517}));
    std::vector<int> app;
    for (const CRibbonElementDef& element : ApplicationMenu()) app.push_back(element.id);
    // The application menu lists commands 107, 456 and 32781 in that order; the third element's
    // label is its own string, "Close", not the command's tooltip "Exit".
    EXPECT_EQ(app, (std::vector<int>{107, 456, 32781}));
    EXPECT_EQ(LoadResString(ApplicationMenu()[2].label).ToUtf8(), "Close");

    // Elements that share an index share a picture; each command finds its first element's.
    CPictureRef byAddress, byName, close;
    // PictureOfCommand fills the CPictureRef out-parameter and returns whether the command has a
    // picture at all.
    ASSERT_TRUE(PictureOfCommand(475, byAddress));
    ASSERT_TRUE(PictureOfCommand(222, byName));
    EXPECT_EQ(byAddress.smallStrip, byName.smallStrip);
    EXPECT_EQ(byAddress.smallIndex, byName.smallIndex);
    ASSERT_TRUE(PictureOfCommand(32781, close));
    // Exit takes its picture from the application menu's small image strip, index 3.
    EXPECT_EQ(close.smallStrip, kApplicationSmallImages);
    EXPECT_EQ(close.smallIndex, 3);
    CPictureRef link;
    // Command 511 has no picture in any element, so the call returns false and link is not
    // checked.
    EXPECT_FALSE(PictureOfCommand(511, link));
}

TEST(CommandTable, MenusAndKeysOfTheViews) {
    std::vector<int> rows;
    for (const CMenuItemDef& item : MenuDef(203)) rows.push_back(item.id);
    // The menu rows come back as item ids in order, with 0 marking the row without a command.
    EXPECT_EQ(rows, (std::vector<int>{112, 116, 0, 340, 32810, 109, 32851}));
    // Row 3 is command 340; its menu text "Change properties..." differs from the tooltip "Change"
    // of the same command.
    EXPECT_EQ(std::u16string(MenuDef(203)[3].text), u"Change properties...");
    EXPECT_EQ(MenuDef(204).size(), 8u);
    EXPECT_EQ(MenuDef(208).size(), 2u);

    // Scans the table in order and returns the id of the first entry whose flags and key code both
    // match exactly, or 0 when none does; Ctrl+Shift+S therefore does not match a Ctrl+S entry.
    auto key = [](int table, int flags, int code) {
        for (const CAccelDef& accel : AcceleratorTable(table))
            if (accel.flags == flags && accel.key == code) return accel.id;
        return 0;
    };
    struct Case {
        int table, flags, code, id;
    };
    // The same key means different commands in different tables: F5 is 342 in 454 and 134 in 455,
    // and Ctrl+1 is 368 in 454 but unbound (0) in 456.
    for (const Case& c :
         {Case{454, ACCEL_CTRL, 'N', 107}, Case{454, ACCEL_NONE, KEY_DELETE, 109}, Case{454, ACCEL_NONE, KEY_F5, 342},
          Case{454, ACCEL_SHIFT, 'D', 32810}, Case{454, ACCEL_CTRL, '7', 375}, Case{454, ACCEL_CTRL, '1', 368},
          Case{454, ACCEL_CTRL | ACCEL_SHIFT, 'S', 118}, Case{455, ACCEL_NONE, KEY_F5, 134},
          Case{455, ACCEL_CTRL, 'N', 317}, Case{456, ACCEL_NONE, KEY_DELETE, 460}, Case{456, ACCEL_ALT, KEY_LEFT, 484},
          Case{456, ACCEL_CTRL, KEY_RETURN, 61448}, Case{456, ACCEL_CTRL, '1', 0}}) {
        EXPECT_EQ(key(c.table, c.flags, c.code), c.id) << c.table << " " << c.code;
    }
    // Table 454 holds 18 entries, more than the cases above, so this count catches keys added or
    // removed.
    EXPECT_EQ(AcceleratorTable(454).size(), 18u);
    EXPECT_EQ(AcceleratorTableOfView(0), 454);
    EXPECT_EQ(AcceleratorTableOfView(1), 455);
    // View 2, the System category, has no accelerator table and reports 0.
    EXPECT_EQ(AcceleratorTableOfView(2), 0);
    EXPECT_EQ(AcceleratorTableOfView(3), 456);
}

// MenuLabel doubles each '&', which a menu would otherwise take as the marker of the next
// character's mnemonic; every ampersand in a URL is doubled too.
TEST(CommandTable, MenuLabelsEscapeAmpersandsAndShortenLongTexts) {
    EXPECT_EQ(MenuLabel(u"a&b").ToUtf8(), "a&&b");
    EXPECT_EQ(MenuLabel(u"http://x/?a=1&b=2").ToUtf8(), "http://x/?a=1&&b=2");
    // The text is 19 + 200 + 4 = 223 characters; the label must come out exactly kMaxMenuLabel
    // long, keeping the 19-character prefix and the 4-character tail with "..." in between.
    const CString longText = CString(u"http://example.com/") + CString(std::u16string(200, u'x')) + u"/end";
    const CString shown = MenuLabel(longText);
    EXPECT_EQ(shown.GetLength(), kMaxMenuLabel);
    EXPECT_TRUE(shown.Left(19) == CString(u"http://example.com/"));
    EXPECT_TRUE(shown.Right(4) == CString(u"/end"));
    EXPECT_GE(shown.Find(u"..."), 0);
}

// Every command id plus four ids outside the table must map through WxIdOf to an id below 0x7FFF
// that CommandOfWxId maps back to the same command, and no two commands may share a mapped id.
TEST(CommandTable, CommandIdsTravelUnderIdsTheToolkitTakes) {
    std::set<int> wxIds;
    std::vector<int> commands;
    for (const CCommandDef& c : CommandTable()) commands.push_back(c.id);
    for (int id : {40000, 41999, 50000, 51999}) commands.push_back(id);
    for (int command : commands) {
        const int wxId = WxIdOf(command);
        EXPECT_LT(wxId, 0x7FFF) << command;
        EXPECT_EQ(CommandOfWxId(wxId), command) << command;
        EXPECT_TRUE(wxIds.insert(wxId).second) << command;
    }
    // For these ids the mapping leaves the value unchanged: 107 maps to 107, and 32862 maps back
    // to 32862.
    EXPECT_EQ(WxIdOf(107), 107);
    EXPECT_EQ(CommandOfWxId(32862), 32862);
}
