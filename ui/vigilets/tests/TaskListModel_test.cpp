// The vigilet list's decisions without a window: filter, counts, order, cells, tooltip, the
// row of a path, and what the commands do to the list (run, toggle, remove, duplicate).
#include "TaskListModel.h"
#include "FileSystem.h"
#include "VigiletCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

using namespace mq::vigilets;

namespace {

// Sets only the date and the hour; the value-initialised struct leaves minutes, seconds and
// milliseconds at zero, and the weekday is left at 0 rather than worked out from the date, so a
// caller that needs the weekday sets it itself.
SYSTEMTIME Day(int year, int month, int day, int hour = 12) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wDayOfWeek = 0;
    return t;
}

// Wednesday, 12 June 2024.
struct CFixedClock {
    // Installs a clock that always answers noon on 12 June 2024 with weekday 3, since Day does not
    // compute it; as the fixture's first member it is set before the task base and model are built
    // and reset last, after they are gone.
    CFixedClock() {
        mq::clock::SetForTesting([] {
            SYSTEMTIME t = Day(2024, 6, 12);
            t.wDayOfWeek = 3;
            return t;
        });
    }
    // An empty function hands the clock back, so later tests do not see the fixed date.
    ~CFixedClock() { mq::clock::SetForTesting({}); }
};

// The path is built from the name, e.g. "beta" gives "/v/beta.ql_vigilet"; the tests find rows
// through RowOfPath with that same scheme, and the "0%" progress is what a status cell shows when
// nothing else is set.
CTaskListEntry Entry(const char16_t* name, int state = VIGILET_STATE_NONE, const char16_t* lastRun = u"",
                     const char16_t* nextRun = u"") {
    CTaskListEntry entry;
    entry.m_strName = name;
    entry.m_strPath = CString(u"/v/") + name + u".ql_vigilet";
    entry.m_nState = state;
    entry.m_strLastRun = lastRun;
    entry.m_strNextRun = nextRun;
    entry.m_strProgress = u"0%";
    return entry;
}

// Add writes straight into the task list and does not tell the model, so each test calls
// ApplyFilter after adding before it reads any rows.
class ListModelTest : public ::testing::Test {
protected:
    void Add(const CTaskListEntry& entry) { m_Tasks.GetTaskList().push_back(entry); }
    // Reads the name cell of each row in display order, so the result shows both the current
    // filter and the current sort.
    std::vector<CString> Names() {
        std::vector<CString> names;
        for (int row = 0; row < m_Model.RowCount(); ++row) {
            CCell cell;
            m_Model.Cell(row, COLUMN_NAME, cell);
            names.push_back(cell.text);
        }
        return names;
    }

    // Declaration order matters: the lock and the task base must exist before the model, which is
    // built from both.
    CFixedClock m_Clock;
    std::mutex m_Lock;
    CTaskBase m_Tasks{m_Lock};
    CTaskListModel m_Model{m_Tasks, m_Lock};
};

}  // namespace

// Today is fixed at Wednesday 12 June 2024. The expected lists imply that a date filter matches by
// last run or by next run: "tomorrow" last ran on 1 May, yet it shows under 2 and 4 through its
// next run on 13 June. "never" has neither date and is expected under every date filter, but not
// under 32 or 64.
TEST_F(ListModelTest, EachFilterShowsItsVigiletsAndDeletedOnesNeverCount) {
    Add(Entry(u"never"));                                                // never ran, no next run
    Add(Entry(u"today", 0, u"06/12/2024 08:00:00", u"06/20/2024"));      // ran today
    Add(Entry(u"sunday", 0, u"06/09/2024 08:00:00", u"07/20/2024"));     // this week's Sunday
    Add(Entry(u"lastweek", 0, u"06/08/2024 08:00:00", u"07/20/2024"));   // Saturday before
    Add(Entry(u"yesterday", 0, u"06/11/2024 08:00:00", u"07/20/2024"));  // yesterday
    Add(Entry(u"tomorrow", 0, u"05/01/2024 08:00:00", u"06/13/2024"));   // runs tomorrow
    Add(Entry(u"lastyear", 0, u"06/12/2023 08:00:00", u"06/30/2023"));   // June, but 2023
    Add(Entry(u"running", VIGILET_STATE_RUNNING, u"01/01/2020 08:00:00", u"01/02/2020"));
    Add(Entry(u"disabled", VIGILET_STATE_DISABLED, u"01/01/2020 08:00:00", u"01/02/2020"));
    CTaskListEntry deleted = Entry(u"deleted", VIGILET_STATE_DISABLED);
    deleted.m_bDeleted = true;
    deleted.m_bHidden = true;
    Add(deleted);

    using V = std::vector<CString>;
    struct Case {
        int filter;
        V names;
    };
    for (const Case& c : {
             // -1 shows every undeleted entry in list order, which gives nine of the ten added.
             Case{-1, V{u"never", u"today", u"sunday", u"lastweek", u"yesterday", u"tomorrow", u"lastyear", u"running",
                        u"disabled"}},
             Case{1, V{u"never", u"today"}},
             Case{2, V{u"never", u"today", u"sunday", u"yesterday", u"tomorrow"}},
             Case{6, V{u"never", u"today", u"sunday", u"yesterday", u"tomorrow"}},  // only the lowest bit counts
             Case{4, V{u"never", u"today", u"sunday", u"lastweek", u"yesterday", u"tomorrow"}},
             Case{8, V{u"never", u"yesterday"}},
             Case{16, V{u"never", u"tomorrow"}},
             Case{32, V{u"running"}},
             Case{64, V{u"disabled"}},
         }) {
        // ApplyFilter also sets each entry's m_bHidden, which the checks below read through the
        // entries' indices in the task list.
        m_Model.ApplyFilter(c.filter);
        EXPECT_EQ(Names(), c.names) << c.filter;
        EXPECT_EQ(m_Model.GetFilter(), c.filter);
        // The deleted entry is never shown and its hidden flag is not touched.
        EXPECT_TRUE(m_Tasks.GetTaskList()[9].m_bHidden);
        // filtered follows the filter, while total, running and disabled are expected to stay the
        // same for every filter; total is 9 because the deleted entry is left out.
        const CListCounts counts = m_Model.Counts();
        EXPECT_EQ(counts.filtered, static_cast<int>(c.names.size()));
        EXPECT_EQ(counts.total, 9);
        EXPECT_EQ(counts.running, 1);
        EXPECT_EQ(counts.disabled, 1);
    }
    // Hidden flags follow the last filter.
    m_Model.ApplyFilter(32);
    // After filter 32, "never" (index 0) is hidden and "running" (index 7) is not.
    EXPECT_TRUE(m_Tasks.GetTaskList()[0].m_bHidden);
    EXPECT_FALSE(m_Tasks.GetTaskList()[7].m_bHidden);
}

TEST_F(ListModelTest, RunningFilterWhileNothingRunsShowsNoRowsButTheTrueCounts) {
    Add(Entry(u"a"));
    Add(Entry(u"b", VIGILET_STATE_DISABLED));
    Add(Entry(u"c", VIGILET_STATE_DISABLED));
    // Command 373 maps to filter 32, as the next test states.
    m_Model.ApplyFilter(FilterOfCommand(373));
    const CListCounts counts = m_Model.Counts();
    // No row matches, yet disabled still counts both disabled entries, so the counts do not depend
    // on the rows shown.
    EXPECT_EQ(counts.filtered, 0);
    EXPECT_EQ(counts.total, 3);
    EXPECT_EQ(counts.running, 0);
    EXPECT_EQ(counts.disabled, 2);
    // Sorting no rows does nothing.
    m_Model.Sort(COLUMN_NAME, true);
    EXPECT_EQ(m_Model.RowCount(), 0);
}

TEST_F(ListModelTest, FilterCommandsMapToTheirBits) {
    // Command 374 gives -1, the show-all value used by the other tests, so the filters are not in
    // the order of the command numbers.
    const std::vector<std::pair<int, int>> cases = {{368, 1},  {369, 2},  {370, 4},  {371, 8},
                                                    {372, 16}, {373, 32}, {375, 64}, {374, -1}};
    for (auto [command, filter] : cases) EXPECT_EQ(FilterOfCommand(command), filter) << command;
}

// beta last ran in November 2024, Alpha in December 2023, alpha never, and Gamma holds text that
// is not a date; Alpha and alpha share the count 9, and beta has 10.
TEST_F(ListModelTest, SortingIsStableCaseBlindAndByTheColumnsKind) {
    CTaskListEntry e1 = Entry(u"beta", 0, u"11/05/2024 10:00:00");
    e1.m_nResultCount = 10;
    e1.m_strResultCount = u"10";
    CTaskListEntry e2 = Entry(u"Alpha", 0, u"12/01/2023 10:00:00");
    e2.m_nResultCount = 9;
    e2.m_strResultCount = u"9";
    CTaskListEntry e3 = Entry(u"alpha", 0, u"");
    e3.m_nResultCount = 9;
    e3.m_strResultCount = u"9";
    CTaskListEntry e4 = Entry(u"Gamma", 0, u"garbage");
    Add(e1);
    Add(e2);
    Add(e3);
    Add(e4);
    m_Model.ApplyFilter(-1);

    using V = std::vector<CString>;
    struct Case {
        int column;
        bool ascending;
        V names;
    };
    for (const Case& c : {
             // Alpha and alpha compare equal when case is ignored, so they keep the order they
             // were added in; in the descending case that follows, they are still not reversed.
             Case{COLUMN_NAME, true, V{u"Alpha", u"alpha", u"beta", u"Gamma"}},  // stable: equal names keep order
             Case{COLUMN_NAME, false, V{u"Gamma", u"beta", u"Alpha", u"alpha"}},
             // Dates by their value across years; empty and unreadable first, in the order they had.
             Case{COLUMN_LAST_RUN, true, V{u"Gamma", u"alpha", u"Alpha", u"beta"}},
             Case{COLUMN_LAST_RUN, false, V{u"beta", u"Alpha", u"Gamma", u"alpha"}},
             // Numbers: 9 before 10.
             Case{COLUMN_SNAPSHOTS, true, V{u"Gamma", u"Alpha", u"alpha", u"beta"}},
             // "Type" keeps the order.
             Case{COLUMN_TYPE, true, V{u"Gamma", u"Alpha", u"alpha", u"beta"}},
         }) {
        m_Model.Sort(c.column, c.ascending);
        EXPECT_EQ(Names(), c.names) << c.column << " " << c.ascending;
    }

    // -1 takes the saved column and order; -2 keeps the column with the order given.
    m_Model.Sort(-1, true, COLUMN_NAME, false);
    EXPECT_EQ(m_Model.GetSortColumn(), COLUMN_NAME);
    EXPECT_FALSE(m_Model.IsSortAscending());
    EXPECT_EQ(Names(), (V{u"Gamma", u"beta", u"Alpha", u"alpha"}));
    m_Model.Sort(COLUMN_SNAPSHOTS, true);
    // A reload after start-up re-sorts by the user's column.
    m_Model.ApplyFilter(-1);
    // -2 keeps the current column, snapshots here, and ApplyFilter alone did not restore that
    // order, which is why this call follows it.
    m_Model.Sort(-2, m_Model.IsSortAscending());
    EXPECT_EQ(m_Model.GetSortColumn(), COLUMN_SNAPSHOTS);
    EXPECT_EQ(Names(), (V{u"Gamma", u"Alpha", u"alpha", u"beta"}));
    // The path index follows the order.
    EXPECT_EQ(m_Model.RowOfPath(u"/v/beta.ql_vigilet"), 3);
    EXPECT_EQ(m_Model.RowOfPath(u"/v/BETA.ql_vigilet"), -1);  // paths compare exactly
    // The duplicate beta path and the unknown "/x" are dropped, and the rows come back in
    // ascending order (Gamma 0, beta 3), though beta was asked for first.
    EXPECT_EQ(m_Model.RowsOfPaths({u"/v/beta.ql_vigilet", u"/v/Gamma.ql_vigilet", u"/v/beta.ql_vigilet", u"/x"}),
              (std::vector<int>{0, 3}));
}

// ChosenOf takes row numbers before a change and RowsOf gives the rows after it; the checks
// compare only names, not how the choice is kept in between.
TEST_F(ListModelTest, TheChosenVigiletsStayChosenWhereverTheRowsGo) {
    // Five vigilets, shown by name: A B C D E; B, C and D run (the running filter shows them).
    using V = std::vector<CString>;
    // The same path scheme as Entry, so a name leads to its row.
    const auto path = [](const CString& name) { return CString(u"/v/") + name + u".ql_vigilet"; };
    const auto namesOf = [&](const std::vector<int>& rows) {
        V names;
        for (int row : rows) {
            CCell cell;
            m_Model.Cell(row, COLUMN_NAME, cell);
            names.push_back(cell.text);
        }
        return names;
    };
    struct Case {
        const char* what;
        V selected;                    // chosen before, by name
        const char16_t* focused;       // null: none
        std::function<void()> change;  // after the choice was taken
        V selectedAfter;               // in the order of the rows now
        const char16_t* focusedAfter;
        // Runs between the choice being read and ChosenOf, to change the list without the model's
        // rows knowing.
        std::function<void()> before = {};  // before it, without the list showing it
    };
    const std::vector<Case> cases = {
        {"a sort turns the order", {u"B", u"D"}, u"D", [&] { m_Model.Sort(COLUMN_NAME, false); }, {u"D", u"B"}, u"D"},
        {"a filter hides the focused one: the first selected left takes the focus",
         {u"B", u"C", u"E"},
         u"E",
         [&] { m_Model.ApplyFilter(32); },
         {u"B", u"C"},
         u"B"},
        {"a filter hides every chosen one", {u"A"}, u"A", [&] { m_Model.ApplyFilter(32); }, {}, nullptr},
        {"the focused row stays focused, though not selected",
         {u"A"},
         u"E",
         [&] { m_Model.Sort(COLUMN_NAME, false); },
         {u"A"},
         u"E"},
        {"removed before the list shows it: taken from the rows shown, the removed one left out",
         {u"B", u"C"},
         u"B",
         [] {},
         {u"C"},
         u"C",
         [&] {
             // Under the shared lock, B (index 1, since each case rebuilds A to E in order) is
             // marked deleted and dropped from the visible rows, while the model's rows still show
             // it; B was focused, so the focus is expected to move to C.
             std::lock_guard<std::mutex> guard(m_Lock);
             m_Tasks.GetTaskList()[1].m_bDeleted = true;  // B
             std::vector<int>& rows = m_Tasks.GetVisibleRows();
             rows.erase(std::find(rows.begin(), rows.end(), 1));
         }},
        {"the list read again, in another order",
         {u"A", u"E"},
         u"E",
         [&] {
             {
                 // The lock is released before ApplyFilter, which uses the same mutex; after the
                 // reload the list order is E to A and no sort follows, so E is expected before A.
                 std::lock_guard<std::mutex> guard(m_Lock);
                 CTaskList& list = m_Tasks.GetTaskList();
                 std::reverse(list.begin(), list.end());
             }
             m_Model.ApplyFilter(-1);
         },
         {u"E", u"A"},
         u"E"},
    };
    for (const Case& c : cases) {
        // Each case starts from rows 0 to 4 holding A to E, sorted by name, with B, C and D
        // running.
        m_Tasks.GetTaskList().clear();
        Add(Entry(u"A"));
        for (const char16_t* name : {u"B", u"C", u"D"}) Add(Entry(name, VIGILET_STATE_RUNNING));
        Add(Entry(u"E"));
        m_Model.ApplyFilter(-1);
        m_Model.Sort(COLUMN_NAME, true);
        std::vector<int> selected;
        for (const CString& name : c.selected) selected.push_back(m_Model.RowOfPath(path(name)));
        const int focused = c.focused ? m_Model.RowOfPath(path(c.focused)) : -1;
        // Rows that are not there are left out.
        selected.push_back(99);
        if (c.before) c.before();
        const CChosenVigilets chosen = m_Model.ChosenOf(selected, focused);

        c.change();
        // The test rebuilds the path index after each change, before it maps the choice back to
        // rows.
        m_Model.RebuildPathIndex();
        const CChosenRows rows = m_Model.RowsOf(chosen);
        // Rows are checked to come out ascending whatever order they were chosen in: after the
        // descending sort, D is row 1 and B is row 3.
        EXPECT_TRUE(std::is_sorted(rows.selected.begin(), rows.selected.end())) << c.what;
        EXPECT_EQ(namesOf(rows.selected), c.selectedAfter) << c.what;
        EXPECT_EQ(rows.focused < 0 ? V{} : namesOf({rows.focused}), c.focusedAfter ? V{c.focusedAfter} : V{}) << c.what;
    }
}

TEST_F(ListModelTest, CellsImagesStylesTooltipAndRecord) {
    // The entry is running, and its last run ended in an error with no reason kept, so no error
    // text reaches the tooltip below.
    CTaskListEntry entry = Entry(u"Daily news", VIGILET_STATE_RUNNING, u"06/11/2024 08:00:00", u"06/13/2024");
    entry.m_nIcon = 5;
    entry.m_nLastRunStatus = LAST_RUN_ERROR;
    entry.m_nProgress = 57;
    entry.m_strProgress = u"57%";
    entry.m_strDescription = u"Front page";
    entry.m_strCreated = u"01/02/2024 10:00:00";
    entry.m_strModified = u"01/03/2024 11:00:00";
    entry.m_strId = u"{ID}";
    entry.m_strResultCount = u"3";
    Add(entry);
    CTaskListEntry noIcon = Entry(u"plain", VIGILET_STATE_DISABLED);
    Add(noIcon);
    CTaskListEntry badIcon = Entry(u"bad");
    badIcon.m_nIcon = 87;
    Add(badIcon);
    m_Model.ApplyFilter(-1);

    struct Case {
        int row, column;
        const char16_t* text;
        int image;
    };
    for (const Case& c : {
             // The expected name image is the icon plus 9, giving 14 for icon 5; the status cell
             // shows the progress text with the state as its image, and the last-run cell shows
             // the last-run status as its image.
             Case{0, COLUMN_NAME, u"Daily news", 9 + 5}, Case{0, COLUMN_STATUS, u"57%", VIGILET_STATE_RUNNING},
             Case{0, COLUMN_LAST_RUN, u"06/11/2024 08:00:00", LAST_RUN_ERROR}, Case{0, COLUMN_SNAPSHOTS, u"3", -1},
             Case{0, COLUMN_FILENAME, u"/v/Daily news.ql_vigilet", -1}, Case{0, COLUMN_TYPE, u"", -1},
             Case{0, 9999, u"", -1}, Case{1, COLUMN_NAME, u"plain", -1},  // icon -1: no picture
             Case{1, COLUMN_STATUS, u"0%", VIGILET_STATE_DISABLED},
             Case{2, COLUMN_NAME, u"bad", -1},  // outside the 87 icons: no picture either
             Case{5, COLUMN_NAME, u"", -1},     // no such row
         }) {
        CCell cell;
        m_Model.Cell(c.row, c.column, cell);
        EXPECT_EQ(cell.text, CString(c.text)) << c.row << " " << c.column;
        EXPECT_EQ(cell.image, c.image) << c.row << " " << c.column;
    }
    // A running row is bold and not grey, and a disabled row is grey and not bold; row 7 does not
    // exist and is expected not to be grey.
    EXPECT_TRUE(m_Model.Style(0).bold);
    EXPECT_FALSE(m_Model.Style(0).grey);
    EXPECT_TRUE(m_Model.Style(1).grey);
    EXPECT_FALSE(m_Model.Style(1).bold);
    EXPECT_FALSE(m_Model.Style(7).grey);
    EXPECT_EQ(ColumnKind(COLUMN_STATUS), 2);
    EXPECT_EQ(ColumnKind(COLUMN_TYPE), 2);
    EXPECT_EQ(ColumnKind(COLUMN_NAME), 0);

    // Lines are: name, description, a blank line, status, progress, next run, created and
    // modified. LAST_RUN_ERROR adds nothing here because the entry has no reason.
    EXPECT_EQ(m_Model.ToolTip(0).ToUtf8(),
              "Daily news\nFront page\n\nStatus: Runing vigilet\nProgress: 57%\nNext run: 06/13/2024\n"
              "Created: 01/02/2024 10:00:00\nModified: 01/03/2024 11:00:00");
    // A row past the end gives an empty tooltip.
    EXPECT_TRUE(m_Model.ToolTip(9).IsEmpty());
    CInfoRecord record;
    ASSERT_TRUE(m_Model.Record(0, record));
    // Fields in order: name, path, created, Id, description, an empty field, last run and next
    // run.
    EXPECT_EQ(record, (CInfoRecord{u"Daily news", u"/v/Daily news.ql_vigilet", u"01/02/2024 10:00:00", u"{ID}",
                                   u"Front page", u"", u"06/11/2024 08:00:00", u"06/13/2024"}));
}

// The last run's reason follows the tooltip and the last-run value of the information record,
// only after an "Error" or a "Warning" that kept one.
TEST_F(ListModelTest, TheLastRunsReasonShowsInTheTooltipAndTheRecord) {
    struct Case {
        int status;
        const char16_t* reason;
        const char* shown;  // empty: nothing added
    };
    const Case cases[] = {
        {LAST_RUN_ERROR, u"http://127.0.0.1:9/ could not be downloaded: Couldn't connect to server.",
         "Error: http://127.0.0.1:9/ could not be downloaded: Couldn't connect to server."},
        {LAST_RUN_WARNING, u"2 of 5 images were not stored", "Warning: 2 of 5 images were not stored"},
        {LAST_RUN_ERROR, u"", ""},
        // A reason left from an earlier outcome is never shown with another one.
        {LAST_RUN_SUCCESS, u"old", ""},
        {LAST_RUN_NONE, u"old", ""},
    };
    for (const Case& c : cases) {
        CTaskListEntry entry = Entry(u"Page", VIGILET_STATE_NONE, u"06/11/2024 08:00:00", u"06/13/2024");
        entry.m_nLastRunStatus = c.status;
        entry.m_strLastRunError = c.reason;
        // With no description, created or modified date, those lines stay empty. A reason, when
        // shown, is added after one blank line.
        const std::string base = "Page\n\n\nStatus: None\nProgress: 0%\nNext run: 06/13/2024\nCreated: \nModified: ";
        const std::string shown = c.shown;
        EXPECT_EQ(ToolTipOf(entry).ToUtf8(), shown.empty() ? base : base + "\n\n" + shown) << c.status;
        // Field 6 is the last run; a kept reason follows it in brackets, e.g. "06/11/2024 08:00:00
        // (Warning: 2 of 5 images were not stored)".
        EXPECT_EQ(RecordOf(entry)[6].ToUtf8(),
                  shown.empty() ? "06/11/2024 08:00:00" : "06/11/2024 08:00:00 (" + shown + ")")
            << c.status;
    }
}

// A vigilet kept in the list whose file cannot be read shows the Error image in its status
// cell, and why in its tooltip, above the reason its last run left.
TEST_F(ListModelTest, AVigiletWhoseFileCannotBeReadShowsWhyInItsStatusAndTooltip) {
    CTaskListEntry entry = Entry(u"cut.ql_vigilet", VIGILET_STATE_NONE, u"06/11/2024 08:00:00", u"06/13/2024");
    entry.m_nLastRunStatus = LAST_RUN_WARNING;
    entry.m_strLastRunError = u"2 of 5 images were not stored";
    // With no file problem, the status image is the state itself.
    EXPECT_EQ(CellOf(entry, COLUMN_STATUS).image, VIGILET_STATE_NONE);
    entry.m_strFileProblem = u"Error reading end tag. (line 3, column 1)";
    // Once m_strFileProblem is set, the status image becomes LAST_RUN_ERROR while the last-run
    // cell keeps its own image.
    EXPECT_EQ(CellOf(entry, COLUMN_STATUS).image, LAST_RUN_ERROR);
    EXPECT_EQ(CellOf(entry, COLUMN_LAST_RUN).image, LAST_RUN_WARNING) << "the last run is as it was";
    const std::string tip = ToolTipOf(entry).ToUtf8();
    // The file problem is expected after a blank line and before the last run's warning, with a
    // blank line between them.
    EXPECT_NE(tip.find("\n\nError: the vigilet file cannot be read (Error reading end tag. (line 3, column 1)); it "
                       "does not run until it can.\n\nWarning: 2 of 5 images were not stored"),
              std::string::npos)
        << tip;
}

// A name of 10 MB, written by hand, reaches the row's tooltip and the information record cut.
TEST_F(ListModelTest, ATenMegabyteNameIsCutInTheTooltipAndTheRecord) {
    CTaskListEntry entry = Entry(u"long.ql_vigilet", VIGILET_STATE_NONE, u"06/11/2024 08:00:00", u"06/13/2024");
    // 10u << 20 gives 10,485,760 char16_t units.
    entry.m_strName = CString(std::u16string(10u << 20, u'W'));
    // The expected cut is kShownTextChars characters followed by "...".
    const CString cut(std::u16string(kShownTextChars, u'W') + u"...");
    EXPECT_EQ(RecordOf(entry)[0], cut);
    // The path is not cut.
    EXPECT_EQ(RecordOf(entry)[1], entry.m_strPath);
    // The tooltip is expected to start with the cut name followed by its newline.
    EXPECT_EQ(ToolTipOf(entry).Left(cut.GetLength() + 1), cut + u"\n");
}

TEST_F(ListModelTest, TheDefaultLayoutShowsSevenColumnsAndHidesSeven) {
    std::vector<int> shown, hidden;
    // The shown columns are checked in their layout order; the hidden ones are sorted first
    // because their order is not checked.
    for (const CColumnDefault& column : DefaultListColumns()) (column.show ? shown : hidden).push_back(column.id);
    EXPECT_EQ(shown, (std::vector<int>{308, 144, 313, 312, 256, 197, 146}));
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<int>{257, 258, 310, 311, 314, 330, 331}));
}

// ---- commands

namespace {

// Writes a vigilet file and lists it.
CString MakeVigilet(CTaskBase& tasks, const std::string& folder, const CString& name) {
    // A separate task base with its own mutex holds only the file's items, so building the file
    // never touches the list under test.
    std::mutex lock;
    CTaskBase file(lock);
    const int global = file.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    const CString path = CString(folder) + name + u".ql_vigilet";
    EXPECT_TRUE(file.CreateGlobalParametersItem(global, name, u"", u"", u"", u"", u"Normal", u"Once only", path,
                                                u"Stop vigilet execution", u""));
    // The file is written first, then UpdateVigiletListEntry lists it in tasks; the path is folder
    // + name + ".ql_vigilet".
    EXPECT_TRUE(CTaskBase::SaveVigiletFile(path, file.GetTaskItems()));
    tasks.UpdateVigiletListEntry(path);
    return path;
}

class CommandsTest : public ListModelTest {
protected:
    void SetUp() override {
        // Each test gets a new temporary folder ending in "/", so paths are built by plain
        // joining, and the list file lives inside it.
        m_Folder = mq::fs::MakeTempDirectory("mq-list-commands") + "/";
        m_ListPath = CString(m_Folder + "vigilet_list.xml");
    }
    // Removing the whole tree clears the vigilet files, the list file and any folders a test made.
    void TearDown() override { mq::fs::RemoveTree(m_Folder); }

    std::string m_Folder;
    CString m_ListPath;
    CTaskThreadManager m_Scheduler{std::chrono::milliseconds(200)};
};

}  // namespace

TEST_F(CommandsTest, DuplicatesGetFreshNamesIdsFilesAndRunData) {
    const CString news = MakeVigilet(m_Tasks, m_Folder, u"Daily news");
    MakeVigilet(m_Tasks, m_Folder, u"WATCH A 001");
    const CString watch = MakeVigilet(m_Tasks, m_Folder, u"Watch A");
    // A file that already has the copy's name.
    ASSERT_TRUE(mq::fs::WriteFileChecked(m_Folder + "Daily news 002.ql_vigilet", "x"));
    {
        // Gives the original a result count, a last run and a status, so the test can check that
        // the copy starts without them.
        CTaskListEntry& original = m_Tasks.GetTaskList()[0];
        original.m_nResultCount = 4;
        original.m_strResultCount = u"4";
        original.m_strLastRun = u"06/11/2024 08:00:00";
        original.m_nLastRunStatus = LAST_RUN_SUCCESS;
    }
    std::string before;
    ASSERT_TRUE(mq::fs::ReadFile(news.ToUtf8(), before));
    m_Model.ApplyFilter(-1);
    CVigiletCommands commands(m_Tasks, m_Scheduler);

    // "Daily news 001" is free. For "Watch A", the listed "WATCH A 001" is expected to take 001,
    // so the copy is "Watch A 002" and the name check ignores case.
    std::vector<CString> copies = commands.Duplicate({0, 2}, CString(m_Folder), m_ListPath);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], CString(m_Folder) + u"Daily news 001.ql_vigilet");
    EXPECT_EQ(copies[1], CString(m_Folder) + u"Watch A 002.ql_vigilet");
    // Trace: "Daily news 001" is now listed, so the name is "Daily news 002". A file with that
    // name already exists (written above) though nothing lists it, so only the file name gets
    // "_0001".
    copies = commands.Duplicate({0}, CString(m_Folder), m_ListPath);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], CString(m_Folder) + u"Daily news 002_0001.ql_vigilet");

    const CTaskListEntry* copy = nullptr;
    for (const CTaskListEntry& entry : m_Tasks.GetTaskList())
        if (entry.m_strPath == copies[0]) copy = &entry;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_strName, CString(u"Daily news 002"));
    // The Id is expected in braces, with 36 upper-case hex digits or dashes, and different from
    // the original's.
    EXPECT_TRUE(std::regex_match(copy->m_strId.ToUtf8(), std::regex("^\\{[0-9A-F-]{36}\\}$")));
    EXPECT_NE(copy->m_strId, m_Tasks.GetTaskList()[0].m_strId);
    // Both dates come from the fixed clock, at noon on 12 June 2024.
    EXPECT_EQ(copy->m_strCreated, CString(u"06/12/2024 12:00:00"));
    EXPECT_EQ(copy->m_strModified, copy->m_strCreated);
    EXPECT_EQ(copy->m_nResultCount, 0);
    EXPECT_TRUE(copy->m_strLastRun.IsEmpty());
    EXPECT_EQ(copy->m_nLastRunStatus, LAST_RUN_NONE);
    EXPECT_EQ(copy->m_nState, VIGILET_STATE_NONE);
    // The file carries the new name, Id and path.
    CTaskDataMap items;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(copies[0], items));
    const CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, items);
    ASSERT_NE(global, nullptr);
    // Parameters 1, 6 and 34 of the global item are expected to hold the copy's name, path and Id.
    EXPECT_EQ(global->FindParam(1)->m_strValue, CString(u"Daily news 002"));
    EXPECT_EQ(global->FindParam(6)->m_strValue, copies[0]);
    EXPECT_EQ(global->FindParam(34)->m_strValue, copy->m_strId);
    // The original stays byte for byte; the copies are listed in the file.
    std::string after;
    ASSERT_TRUE(mq::fs::ReadFile(news.ToUtf8(), after));
    // Duplicating reads the original but leaves its file exactly as it was.
    EXPECT_EQ(after, before);
    std::string list;
    ASSERT_TRUE(mq::fs::ReadFile(m_ListPath.ToUtf8(), list));
    EXPECT_NE(list.find("Daily news 002_0001.ql_vigilet"), std::string::npos);
    EXPECT_NE(list.find("Watch A 002.ql_vigilet"), std::string::npos);
    (void)watch;
}

TEST_F(CommandsTest, RemoveDeletesTheFileSavesTheListAndKeepsWhatCannotBeDeleted) {
    const CString a = MakeVigilet(m_Tasks, m_Folder, u"A");
    const CString b = MakeVigilet(m_Tasks, m_Folder, u"B");
    const CString c = MakeVigilet(m_Tasks, m_Folder, u"C");
    // B's file is replaced by a folder: it cannot be deleted.
    ASSERT_TRUE(mq::fs::RemoveFile(b.ToUtf8()));
    ASSERT_TRUE(mq::fs::MakeDirectory(b.ToUtf8()));
    // A snapshot folder with A's name is expected to survive A's removal.
    ASSERT_TRUE(mq::fs::MakeDirectories(m_Folder + "snapshots/A (x)"));
    m_Model.ApplyFilter(-1);
    CVigiletCommands commands(m_Tasks, m_Scheduler);
    const auto result = commands.Remove({0, 1}, m_ListPath);
    // Only A counts as removed, and the list is still saved.
    EXPECT_EQ(result.removed, 1);
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(mq::fs::Exists(a.ToUtf8()));
    EXPECT_TRUE(mq::fs::IsDirectory(b.ToUtf8()));
    EXPECT_TRUE(mq::fs::IsDirectory(m_Folder + "snapshots/A (x)"));
    EXPECT_TRUE(m_Tasks.GetTaskList()[0].m_bDeleted);
    // B, which could not be deleted, stays listed, and its m_bMarked is expected cleared.
    EXPECT_FALSE(m_Tasks.GetTaskList()[1].m_bDeleted);
    EXPECT_FALSE(m_Tasks.GetTaskList()[1].m_bMarked);
    // The visible rows drop A's index 0 and keep B and C.
    EXPECT_EQ(m_Tasks.GetVisibleRows(), (std::vector<int>{1, 2}));
    std::string list;
    ASSERT_TRUE(mq::fs::ReadFile(m_ListPath.ToUtf8(), list));
    // The saved list no longer names A but still names C.
    EXPECT_EQ(list.find("/A.ql_vigilet"), std::string::npos);
    EXPECT_NE(list.find("/C.ql_vigilet"), std::string::npos);
    (void)c;
}

TEST_F(CommandsTest, RunAndStopFollowTheFocusedRow) {
    struct Case {
        bool selected;
        int state;
        bool run, stop;
    };
    for (const Case& c :
         {Case{true, VIGILET_STATE_NONE, true, false}, Case{true, VIGILET_STATE_RUNNING, false, true},
          Case{true, VIGILET_STATE_DISABLED, false, false}, Case{false, VIGILET_STATE_NONE, false, false},
          Case{true, -1, false, false}, Case{true, VIGILET_STATE_WAITING, true, true}}) {
        // Run is enabled only for a selected row in the none or waiting state; Stop only for one
        // running or waiting; state -1 enables neither.
        EXPECT_EQ(IsRunEnabled(c.selected, c.state), c.run) << c.state;
        EXPECT_EQ(IsStopEnabled(c.selected, c.state), c.stop) << c.state;
    }
}

TEST_F(CommandsTest, ToggleDisablesAQueuedVigiletAndTakesItOutOfTheQueue) {
    MakeVigilet(m_Tasks, m_Folder, u"A");
    MakeVigilet(m_Tasks, m_Folder, u"B");
    // ApplyFilter runs after B is listed and again after C, so the later listing is also shown.
    m_Model.ApplyFilter(-1);
    MakeVigilet(m_Tasks, m_Folder, u"C");
    m_Model.ApplyFilter(-1);
    // One slot, held by A until it is stopped: B and C queue.
    m_Scheduler.InitThreadSlots(1, nullptr);
    // The run only ends when a stop is asked for, so A keeps the slot until Toggle or
    // StopAllTasks.
    m_Scheduler.SetRunFunction([](CTaskRun& run) {
        while (!run.IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    });
    CVigiletCommands commands(m_Tasks, m_Scheduler);
    EXPECT_EQ(commands.Run({0, 1, 2}).started, 3);
    CTaskList& list = m_Tasks.GetTaskList();
    EXPECT_EQ(list[0].m_nState, VIGILET_STATE_RUNNING);
    EXPECT_EQ(list[1].m_nState, VIGILET_STATE_WAITING);
    // B and C wait; A is not counted in the queue.
    EXPECT_EQ(m_Scheduler.GetWaitingQueue().size(), 2u);
    commands.Toggle({1});
    EXPECT_EQ(list[1].m_nState, VIGILET_STATE_DISABLED);
    // The queue holds pointers into the task list, so the check compares it with &list[2] and
    // nothing may grow the list meanwhile.
    EXPECT_EQ(m_Scheduler.GetWaitingQueue(), (std::vector<CTaskListEntry*>{&list[2]}));
    // A running one is stopped, then disabled.
    commands.Toggle({0});
    EXPECT_EQ(list[0].m_nState, VIGILET_STATE_DISABLED);
    EXPECT_EQ(list[0].m_nThreadSlot, -1);
    // CountDisabled is expected to give 2, for A and B.
    EXPECT_EQ(m_Model.CountDisabled(), 2);
    // Run skips a disabled vigilet; toggling again enables it.
    EXPECT_EQ(commands.Run({1}).started, 0);
    commands.Toggle({1});
    EXPECT_EQ(list[1].m_nState, VIGILET_STATE_NONE);
    // Stops C, whose run would otherwise never end, before the fixture is torn down.
    m_Scheduler.StopAllTasks();
}
