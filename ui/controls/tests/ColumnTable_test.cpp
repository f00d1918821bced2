// The list's column table (header menu, showing, hiding, saving the dragged order) and its
// selection rules.
#include "ColumnTable.h"
#include "ResStrings.h"

#include <gtest/gtest.h>

using namespace mq::ui;

namespace {

// Each text id used by the fixture's columns (144, 146, 308, 197) is registered here with its
// title, so the table can look the titles up while the tests run.
const ResStringEntry kTitles[] = {{144, u"Name"}, {146, u"Description"}, {308, u"Status"}, {197, u"Priority"}};
const mq::CResStringRegistrar kRegistrar(kTitles);

// Name, Description and Status are shown in that order and Priority is hidden; sortColumn 2 is the
// third shown column, Status, and sortOrder 1 reads back as ascending in the second test.
CListSettings ThreeShownOneHidden() {
    CListSettings s;
    s.sortColumn = 2;
    s.sortOrder = 1;
    s.columns = {{144, u"Name", 100, true, 0, false},
                 {146, u"Description", 80, true, 0, false},
                 {308, u"Status", 24, true, 2, true},
                 {197, u"Priority", 60, false, 1, false}};
    return s;
}

// Reduces a column list to its text ids, so that an order can be compared as a plain vector.
std::vector<int> Ids(const CColumnInfoList& columns) {
    std::vector<int> ids;
    for (const auto& c : columns) ids.push_back(c.m_nTextId);
    return ids;
}

// Menu commands count from 1 in table order, so the four columns have ids 1 to 4, and a hidden
// column's item is unchecked.
TEST(ColumnTable, MenuTicksShownColumnsAndGreysTheLastOne) {
    CColumnTable table(ThreeShownOneHidden());
    auto items = table.MenuItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].commandId, 1);
    EXPECT_EQ(items[3].commandId, 4);
    EXPECT_TRUE(items[0].checked && items[0].enabled);
    EXPECT_FALSE(items[3].checked);

    // Command 2 hides Description, which then moves behind the shown columns, so command 2 next
    // names Status.
    EXPECT_EQ(table.ToggleCommand(2).kind, CColumnTable::CToggle::Hidden);
    EXPECT_EQ(table.ToggleCommand(2).kind, CColumnTable::CToggle::Hidden);  // Status, now at index 1
    ASSERT_EQ(table.ShownCount(), 1);
    items = table.MenuItems();
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[0].enabled) << "the last shown column cannot be hidden";
    // Hiding the only shown column is refused with None and leaves the count at 1; ids 0 and 99
    // fall outside 1..4 and also give None.
    EXPECT_EQ(table.ToggleCommand(1).kind, CColumnTable::CToggle::None);
    EXPECT_EQ(table.ShownCount(), 1);
    EXPECT_EQ(table.ToggleCommand(0).kind, CColumnTable::CToggle::None);
    EXPECT_EQ(table.ToggleCommand(99).kind, CColumnTable::CToggle::None);
}

TEST(ColumnTable, HidingASecondColumnSavesItLastAndSortsByTheFirst) {
    CColumnTable table(ThreeShownOneHidden());
    ASSERT_EQ(table.SortColumn(), 2);
    const auto hidden = table.ToggleCommand(2);
    EXPECT_EQ(hidden.kind, CColumnTable::CToggle::Hidden);
    EXPECT_EQ(hidden.listColumn, 1);
    // Status is still shown (now list column 1), yet after a hide the sort falls back to list
    // column 0.
    EXPECT_EQ(table.SortColumn(), 0);
    EXPECT_TRUE(table.SortAscending()) << "the direction stays";
    EXPECT_EQ(table.GetColumnTextId(1), 308) << "list column 1 now shows Status";
    // The order {0, 1} and the widths {110, 30} cover the two shown columns; the widths land on
    // Name and Status, and the hidden Description is saved after Priority.
    const CListSettings saved = table.SaveTable({0, 1}, {110, 30});
    EXPECT_EQ(Ids(saved.columns), (std::vector<int>{144, 308, 197, 146}));
    EXPECT_FALSE(saved.columns[3].m_bShow);
    EXPECT_EQ(saved.sortColumn, 0);
    EXPECT_EQ(saved.columns[0].m_nWidth, 110);
    EXPECT_EQ(saved.columns[1].m_nWidth, 30);
}

TEST(ColumnTable, ShowingAHiddenColumnAppendsIt) {
    CColumnTable table(ThreeShownOneHidden());
    // Showing Priority appends it as list column 3, behind the three shown ones, so the sort
    // column before it keeps its index 2.
    const auto shown = table.ToggleCommand(4);
    EXPECT_EQ(shown.kind, CColumnTable::CToggle::Shown);
    EXPECT_EQ(shown.listColumn, 3);
    EXPECT_EQ(table.ShownCount(), 4);
    EXPECT_EQ(table.GetColumnTextId(3), 197);
    EXPECT_EQ(table.SortColumn(), 2);
    // Only indexes 0..3 name a shown column; 4 and -1 give -1.
    EXPECT_EQ(table.GetColumnTextId(4), -1);
    EXPECT_EQ(table.GetColumnTextId(-1), -1);
}

TEST(ColumnTable, ADraggedOrderIsSavedAndReadBack) {
    CColumnTable table(ThreeShownOneHidden());
    // The user dragged Status (list column 2, sorted) to the front.
    const CListSettings saved = table.SaveTable({1, 2, 0}, {100, 80, 24});
    // Each entry of {1, 2, 0} is the place its list column was dragged to: Status (column 2) goes
    // to place 0, Name to 1, Description to 2, and hidden Priority stays last.
    EXPECT_EQ(Ids(saved.columns), (std::vector<int>{308, 144, 146, 197}));
    EXPECT_EQ(saved.sortColumn, 0) << "the sort column follows its column";
    CListSettings back;
    // The saved settings survive a trip through the settings document unchanged, and a new table
    // built from them starts with Status.
    ASSERT_TRUE(ParseListSettings(ListSettingsDocument(saved), back));
    EXPECT_EQ(Ids(back.columns), (std::vector<int>{308, 144, 146, 197}));
    EXPECT_EQ(CColumnTable(back).GetColumnTextId(0), 308);
    // An order that is no permutation keeps the list's own order.
    EXPECT_EQ(Ids(table.SaveTable({0, 0, 1}, {}).columns), (std::vector<int>{144, 146, 308, 197}));
}

// SelectOnlyRow clamps the row 100 to the last row, 4, and clears every other row; on an empty
// list it gives -1.
TEST(ListSelection, SelectOnlyAndModes) {
    std::vector<bool> rows(5, false);
    rows[1] = true;
    EXPECT_EQ(SelectOnlyRow(rows, 100), 4);
    EXPECT_EQ(rows, (std::vector<bool>{false, false, false, false, true}));
    std::vector<bool> none;
    EXPECT_EQ(SelectOnlyRow(none, 0), -1);

    std::vector<bool> all(5, true);
    // In every case here the returned number is how many rows changed state: 5, then 2 (rows 3 and
    // 4), then 5 (each row flipped), and an unknown mode 7 changes none.
    EXPECT_EQ(ApplySelection(all, 0, -1, true), 5) << "select-all on a full list unselects";
    EXPECT_EQ(all, std::vector<bool>(5, false));
    EXPECT_EQ(ApplySelection(all, 0, 3, false), 2);
    EXPECT_EQ(all, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(ApplySelection(all, 2, -1, false), 5);
    EXPECT_EQ(all, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(ApplySelection(all, 1, 1, false), 2);
    EXPECT_EQ(ApplySelection(all, 7, -1, false), 0);
}

}  // namespace
