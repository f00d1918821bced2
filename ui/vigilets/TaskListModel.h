// What the vigilet list shows, without a window: which vigilets are visible under the filter,
// their order, the counts of the status bar, and each cell's text, image, colour and font, the
// row tooltip and the information record of a row. The list view draws what this says.
//
// Threads: GUI thread. Workers change the run fields of entries meanwhile, under the scheduler's
// lock; everything here that reads entries takes that lock and copies what it needs, so no text
// or pointer into an entry outlives the call. Sorting takes the keys under the lock once and
// orders the visible rows outside it.
#pragma once

#include "TaskBase.h"

#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace mq::vigilets {

// The columns of the list, by the string id of their title.
enum ETaskColumn : int {
    COLUMN_NAME = 144,
    COLUMN_DESCRIPTION = 146,
    COLUMN_PRIORITY = 197,
    COLUMN_SNAPSHOTS = 256,
    COLUMN_END_DATE = 257,
    COLUMN_ID = 258,
    COLUMN_STATUS = 308,
    COLUMN_CREATED = 310,
    COLUMN_MODIFIED = 311,
    COLUMN_NEXT_RUN = 312,
    COLUMN_LAST_RUN = 313,
    COLUMN_FILENAME = 314,
    COLUMN_TYPE = 330,
    COLUMN_AUTHOR = 331,
};
// Every column the list knows, in the order of the default layout (shown ones first).
inline constexpr std::array<int, 14> kTaskColumns = {
    COLUMN_STATUS,   COLUMN_NAME,        COLUMN_LAST_RUN, COLUMN_NEXT_RUN, COLUMN_SNAPSHOTS,
    COLUMN_PRIORITY, COLUMN_DESCRIPTION, COLUMN_CREATED,  COLUMN_MODIFIED, COLUMN_END_DATE,
    COLUMN_AUTHOR,   COLUMN_ID,          COLUMN_FILENAME, COLUMN_TYPE};

// Images of the list: the nine status images (state 0-4, last-run status 5-8), then the 87
// vigilet icons.
inline constexpr int kStatusImageCount = 9;
inline constexpr int kVigiletIconCount = 87;
// String ids of the list's texts.
inline constexpr unsigned IDS_ROW_TOOLTIP = 332;
inline constexpr const char16_t* kListLayoutFileName = u"vigilet_list_settings.xml";

// One column of the default layout.
struct CColumnDefault {
    int id;
    int width;
    bool show;
    int align;  // 0 left, 1 right, 2 centre
};
// The layout the list has when its file is missing or damaged (and the installed file):
// the columns in order, sorted by "Name" ascending.
const std::vector<CColumnDefault>& DefaultListColumns();
// 2 for "Status" and "Type", 0 for the others.
int ColumnKind(int columnId);

struct CCell {
    CString text;
    int image = -1;
};
// One cell of an entry, its text cut to `maxLength` UTF-16 units (-1: whole); the caller holds
// the list lock.
CCell CellOf(const CTaskListEntry& entry, int columnId, int maxLength = -1);
// Why the entry's last run ended "Error" or "Warning", as "Error: <why>" or "Warning: <why>";
// empty after any other outcome or without a reason. The caller holds the list lock.
CString LastRunReasonOf(const CTaskListEntry& entry);
// The most characters of a vigilet's text that the row's tooltip and the information record take:
// more than any name, file name or description the program writes. A longer text, from a file
// written by hand, is cut there and ends with "...".
inline constexpr std::size_t kShownTextChars = 4096;
// The row tooltip of an entry (string 332), followed after an empty line by why its file cannot
// be read and by the last run's reason, each when it has one; the caller holds the list lock.
CString ToolTipOf(const CTaskListEntry& entry);
// "Error: " and why the entry's vigilet file cannot be read, for an entry kept without it; empty
// otherwise.
CString FileProblemOf(const CTaskListEntry& entry);

// The information record: name, file name, created, Id, description, web address, last run, next run.
// The last run carries its reason in brackets when it has one. Each text is cut to
// kShownTextChars.
using CInfoRecord = std::array<CString, 8>;
CInfoRecord RecordOf(const CTaskListEntry& entry);

struct CRowStyle {
    bool grey = false;  // disabled: 0xB6B6B6 text
    bool bold = false;  // running
};
inline constexpr unsigned kDisabledTextColour = 0xB6B6B6;  // RGB 182, 182, 182

// How a column sorts.
enum class SortKind { Date, Number, Text, None };
SortKind SortKindOf(int columnId);

// The filter value of a list filter command: 368 today (1), 369 week (2), 370 month (4),
// 371 yesterday (8), 372 tomorrow (16), 373 running (32), 375 disabled (64); -1 for any other.
int FilterOfCommand(int commandId);

// The vigilets chosen in the list, by path: those of the selected rows and of the focused one.
// A command acts on vigilets, not on row positions, so this is what a rebuilt or re-ordered list
// keeps chosen.
struct CChosenVigilets {
    std::vector<CString> selected;
    CString focused;  // empty: no row is focused
};
// Where chosen vigilets are in the rows now.
struct CChosenRows {
    std::vector<int> selected;  // ascending
    int focused = -1;           // -1: none
};

struct CListCounts {
    int filtered = 0;
    int total = 0;
    int running = 0;
    int disabled = 0;
};

class CTaskListModel {
public:
    // `lock` guards the entries of `tasks` (the scheduler's lock in the program).
    CTaskListModel(CTaskBase& tasks, std::mutex& lock) : m_Tasks(tasks), m_Lock(lock) {}

    // Rebuilds the visible rows from the vigilet list under `filter` (-1: all): deleted entries
    // are left out and keep their hidden flag; the others pass (hidden cleared) or not (set).
    // Then the rows are in list order; the path index is rebuilt.
    void ApplyFilter(int filter);
    int GetFilter() const { return m_nFilter; }
    // No visible rows; the vigilet list itself is not touched.
    void ClearRows();

    // Orders the visible rows by a column, stable. `columnId` -1 takes `savedColumnId` and
    // `savedAscending` (the list's own sort); -2 keeps the current column; anything else becomes
    // the column. Nothing for no visible rows. A column that does not sort keeps the order.
    void Sort(int columnId, bool ascending, int savedColumnId = COLUMN_NAME, bool savedAscending = true);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bAscending; }

    int RowCount() const;
    CListCounts Counts() const;
    int CountVigilets() const;
    int CountRunning() const;
    int CountDisabled() const;

    // Row access; false, empty or -1 for a row outside the visible rows or an entry outside the list.
    bool Cell(int row, int columnId, CCell& cell, int maxLength = -1) const;
    // Several cells of one row under one lock.
    bool Cells(int row, const std::vector<int>& columnIds, std::vector<CCell>& cells) const;
    CRowStyle Style(int row) const;
    CString ToolTip(int row) const;
    bool Record(int row, CInfoRecord& record) const;
    CString PathOf(int row) const;
    int StateOf(int row) const;
    // The entry of a row (stable while the GUI thread does not change the list), or null.
    CTaskListEntry* EntryOf(int row) const;

    // The visible row of a vigilet, by its path compared exactly; -1 when it is not visible.
    int RowOfPath(const CString& path) const;
    // The rows of these vigilets, each once, in ascending order; paths not shown are left out.
    std::vector<int> RowsOfPaths(const std::vector<CString>& paths) const;
    // After the visible rows were changed elsewhere (the editor's list taken back).
    void RebuildPathIndex();

    // The vigilets of these rows as the list shows them: the rows as they were last indexed, so a
    // change of the visible rows that the list does not show yet moves nothing. Rows outside
    // them, or of a vigilet deleted by then, are left out.
    CChosenVigilets ChosenOf(const std::vector<int>& selectedRows, int focusedRow) const;
    // The rows of those vigilets now: each one still shown stays selected; the focused one stays
    // focused, or, when it is not shown any more, the first selected row left takes the focus.
    CChosenRows RowsOf(const CChosenVigilets& chosen) const;

private:
    // Caller holds the lock.
    const CTaskListEntry* EntryLocked(int row) const;

    CTaskBase& m_Tasks;
    std::mutex& m_Lock;
    int m_nFilter = -1;
    int m_nSortColumn = COLUMN_NAME;
    bool m_bAscending = true;
    std::unordered_map<CString, int> m_RowOfPath;
    // The path of each row as last indexed (a key of m_RowOfPath); null for a deleted entry.
    std::vector<const CString*> m_ShownPaths;
};

}  // namespace mq::vigilets
