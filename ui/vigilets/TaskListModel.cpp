/*
 * Turns the shared list of vigilet entries into rows and cells for the main list view. CellOf,
 * ToolTipOf and RecordOf format one entry, and CTaskListModel maps visible rows onto list indexes.
 * ApplyFilter rebuilds the visible rows, and Sort reorders them by a column's key. Each of these
 * ends with RebuildPathIndex so that rows can be found again by file path. Reads of the task list
 * and the rows take m_Lock; ChosenOf and RowsOf carry a selection across a refilter or resort by
 * turning rows into paths and back.
 */
#include "TaskListModel.h"

#include "CommonFunctions.h"
#include "MessageText.h"
#include "ResStrings.h"

#include <algorithm>
#include <cstdint>

namespace mq::vigilets {

namespace {

// Default texts for these ids, handed to CResStringRegistrar below; the last is a format with
// seven %s fields and a literal percent sign.
const ResStringEntry kStrings[] = {
    {144, u"Name"},
    {146, u"Description"},
    {197, u"Priority"},
    {256, u"Snapshots"},
    {257, u"End date"},
    {258, u"Id"},
    {308, u"Status"},
    {310, u"Created"},
    {311, u"Modified"},
    {312, u"Next run"},
    {313, u"Last run"},
    {314, u"Filename"},
    {330, u"Type"},
    {331, u"Author"},
    {332, u"%s\n%s\n\nStatus: %s\nProgress: %s%%\nNext run: %s\nCreated: %s\nModified: %s"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

// A date text as a number that orders like the date; -1 for an empty or unreadable text.
int64_t DateKey(const CString& text) {
    if (text.IsEmpty()) return -1;
    const SYSTEMTIME t = CCommonFunctions::ParseDateTime(text);
    // A zero year, month and day is taken as unreadable.
    if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0) return -1;
    // Mixed-radix packing with the month below 13 and the day below 32, so a later time always
    // gives a larger key. One day more adds 86400, and one month more adds 32*86400, more than any
    // day count can.
    return ((((static_cast<int64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) * 60 +
           t.wSecond;
}

// Case folding without a locale: ASCII and the Latin-1 letters.
CString Folded(const CString& text) {
    CString folded(text);
    folded.MakeLower();
    return folded;
}

}  // namespace

const std::vector<CColumnDefault>& DefaultListColumns() {
    // Each entry gives a column id, a width, whether the column starts shown, and a last value set
    // only for the snapshots column. The static is built once, on first call.
    static const std::vector<CColumnDefault> columns = {
        {COLUMN_STATUS, 70, true, 0},       {COLUMN_NAME, 220, true, 0},     {COLUMN_LAST_RUN, 185, true, 0},
        {COLUMN_NEXT_RUN, 110, true, 0},    {COLUMN_SNAPSHOTS, 90, true, 1}, {COLUMN_PRIORITY, 70, true, 0},
        {COLUMN_DESCRIPTION, 260, true, 0}, {COLUMN_CREATED, 140, false, 0}, {COLUMN_MODIFIED, 140, false, 0},
        {COLUMN_END_DATE, 110, false, 0},   {COLUMN_AUTHOR, 100, false, 0},  {COLUMN_ID, 260, false, 0},
        {COLUMN_FILENAME, 300, false, 0},   {COLUMN_TYPE, 60, false, 0},
    };
    return columns;
}

// Status and Type report kind 2; every other column reports 0.
int ColumnKind(int columnId) { return columnId == COLUMN_STATUS || columnId == COLUMN_TYPE ? 2 : 0; }

// The cell points text at one entry field and copies only at the end, so each column costs a
// single copy whatever the branch.
CCell CellOf(const CTaskListEntry& entry, int columnId, int maxLength) {
    CCell cell;
    const CString* text = nullptr;
    switch (columnId) {
        case COLUMN_NAME:
            text = &entry.m_strName;
            // An icon outside the vigilet icons shows nothing rather than a status image.
            if (entry.m_nIcon >= 0 && entry.m_nIcon < kVigiletIconCount) cell.image = kStatusImageCount + entry.m_nIcon;
            break;
        case COLUMN_DESCRIPTION: text = &entry.m_strDescription; break;
        case COLUMN_PRIORITY: text = &entry.m_strPriority; break;
        case COLUMN_SNAPSHOTS: text = &entry.m_strResultCount; break;
        case COLUMN_END_DATE: text = &entry.m_strEndDate; break;
        case COLUMN_ID: text = &entry.m_strId; break;
        // A file problem overrides the state's image with the last-run error image; a state
        // outside 0 to disabled leaves no image.
        case COLUMN_STATUS:
            text = &entry.m_strProgress;
            if (!entry.m_strFileProblem.IsEmpty())
                cell.image = LAST_RUN_ERROR;  // its file cannot be read: it does not run
            else if (entry.m_nState >= 0 && entry.m_nState <= VIGILET_STATE_DISABLED)
                cell.image = entry.m_nState;
            break;
        case COLUMN_CREATED: text = &entry.m_strCreated; break;
        case COLUMN_MODIFIED: text = &entry.m_strModified; break;
        case COLUMN_NEXT_RUN: text = &entry.m_strNextRun; break;
        case COLUMN_LAST_RUN:
            text = &entry.m_strLastRun;
            // Only last-run statuses from none to warning get an image, whose index is the status
            // itself.
            if (entry.m_nLastRunStatus >= LAST_RUN_NONE && entry.m_nLastRunStatus <= LAST_RUN_WARNING)
                cell.image = entry.m_nLastRunStatus;
            break;
        case COLUMN_FILENAME: text = &entry.m_strPath; break;
        case COLUMN_AUTHOR: text = &entry.m_strAuthor; break;
        default: break;  // "Type" and unknown ids: empty
    }
    // Only what the cell can show is copied.
    if (text) cell.text = maxLength >= 0 && text->GetLength() > maxLength ? text->Left(maxLength) : *text;
    return cell;
}

CString LastRunReasonOf(const CTaskListEntry& entry) {
    const int status = entry.m_nLastRunStatus;
    // Only an error or a warning with a stored message has a reason, made of the status word, a
    // colon and the message.
    if ((status != LAST_RUN_ERROR && status != LAST_RUN_WARNING) || entry.m_strLastRunError.IsEmpty()) return CString();
    return CTaskBase::LastRunStatusToText(status) + u": " + entry.m_strLastRunError;
}

CString FileProblemOf(const CTaskListEntry& entry) {
    // No file problem yields an empty text, which callers treat as no line.
    if (entry.m_strFileProblem.IsEmpty()) return CString();
    return CString::Formatted(u"Error: the vigilet file cannot be read (%s); it does not run until it can.",
                              entry.m_strFileProblem);
}

namespace {

// Shortens a field to kShownTextChars through ShortForMessage before it goes into a tooltip or
// record.
CString Shown(const CString& text) { return CString(mq::ShortForMessage(text.view(), kShownTextChars)); }

}  // namespace

CString ToolTipOf(const CTaskListEntry& entry) {
    // The format gets seven strings in this order: name, description, state, progress, next run,
    // created and modified. The state is cast to unsigned for StateToText.
    CString tip = CString::Formatted(
        LoadResString(IDS_ROW_TOOLTIP).GetString(), Shown(entry.m_strName), Shown(entry.m_strDescription),
        CTaskBase::StateToText(static_cast<unsigned>(entry.m_nState)), CString::Formatted(u"%i", entry.m_nProgress),
        Shown(entry.m_strNextRun), Shown(entry.m_strCreated), Shown(entry.m_strModified));
    // The file problem comes before the last-run reason, each after a blank line, and an empty one
    // adds nothing.
    for (const CString& reason : {FileProblemOf(entry), LastRunReasonOf(entry)})
        if (!reason.IsEmpty()) tip += u"\n\n" + reason;
    return tip;
}

CInfoRecord RecordOf(const CTaskListEntry& entry) {
    CString lastRun = entry.m_strLastRun;
    const CString reason = LastRunReasonOf(entry);
    // The reason is appended in parentheses before shortening, so Shown can cut a long reason off.
    if (!reason.IsEmpty()) lastRun += u" (" + reason + u")";
    // The sixth field is always empty.
    return {Shown(entry.m_strName), Shown(entry.m_strPath),        Shown(entry.m_strCreated),
            Shown(entry.m_strId),   Shown(entry.m_strDescription), CString(),
            Shown(lastRun),         Shown(entry.m_strNextRun)};
}

// Type and unknown columns are unsortable, and Sort leaves the rows as they are for them.
SortKind SortKindOf(int columnId) {
    switch (columnId) {
        case COLUMN_CREATED:
        case COLUMN_MODIFIED:
        case COLUMN_NEXT_RUN:
        case COLUMN_LAST_RUN:
        case COLUMN_END_DATE: return SortKind::Date;
        case COLUMN_SNAPSHOTS: return SortKind::Number;
        case COLUMN_NAME:
        case COLUMN_DESCRIPTION:
        case COLUMN_PRIORITY:
        case COLUMN_ID:
        case COLUMN_STATUS:
        case COLUMN_FILENAME:
        case COLUMN_AUTHOR: return SortKind::Text;
        default: return SortKind::None;
    }
}

// Menu command ids map to filters; any unlisted id gives FILTER_ALL.
int FilterOfCommand(int commandId) {
    switch (commandId) {
        case 368: return FILTER_TODAY;
        case 369: return FILTER_THIS_WEEK;
        case 370: return FILTER_THIS_MONTH;
        case 371: return FILTER_YESTERDAY;
        case 372: return FILTER_TOMORROW;
        case 373: return FILTER_RUNNING;
        case 375: return FILTER_DISABLED;
        default: return FILTER_ALL;
    }
}

void CTaskListModel::ApplyFilter(int filter) {
    // m_nFilter is set outside the lock; only the rows and hidden flags are rebuilt under it.
    m_nFilter = filter;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        CTaskList& list = m_Tasks.GetTaskList();
        std::vector<int>& rows = m_Tasks.GetVisibleRows();
        rows.clear();
        for (size_t k = 0; k < list.size(); ++k) {
            CTaskListEntry& entry = list[k];
            // Deleted entries are left out of the rows, and their hidden flag is not touched.
            if (entry.m_bDeleted) continue;
            if (entry.MatchesDateFilter(filter)) {
                entry.m_bHidden = false;
                // Rows hold indexes into the task list, in list order until Sort runs.
                rows.push_back(static_cast<int>(k));
            } else {
                entry.m_bHidden = true;
            }
        }
    }
    // The path index is rebuilt after the lock is released because RebuildPathIndex takes m_Lock
    // itself, and locking a std::mutex twice on one thread would deadlock.
    RebuildPathIndex();
}

void CTaskListModel::ClearRows() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Tasks.GetVisibleRows().clear();
    }
    RebuildPathIndex();
}

void CTaskListModel::Sort(int columnId, bool ascending, int savedColumnId, bool savedAscending) {
    // -1 restores the saved column and direction; -2 keeps the current column with the given
    // direction.
    if (columnId == -1) {
        columnId = savedColumnId;
        ascending = savedAscending;
    } else if (columnId == -2) {
        columnId = m_nSortColumn;
    }
    m_nSortColumn = columnId;
    m_bAscending = ascending;
    const SortKind kind = SortKindOf(columnId);

    struct Key {
        int row;  // the visible-row value
        int64_t number = 0;
        CString text;
    };
    std::vector<Key> keys;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        const std::vector<int>& rows = m_Tasks.GetVisibleRows();
        // Returns after the column and direction are recorded, so the next -2 call reuses them
        // while the order stays unchanged.
        if (rows.empty() || kind == SortKind::None) return;
        const CTaskList& list = m_Tasks.GetTaskList();
        keys.reserve(rows.size());
        for (int row : rows) {
            Key key;
            key.row = row;
            // An index outside the list gets a zero number and empty text, so it sorts with the
            // smallest keys.
            if (row >= 0 && static_cast<size_t>(row) < list.size()) {
                const CTaskListEntry& entry = list[static_cast<size_t>(row)];
                // Dates go through the cell text, so an unreadable date gets -1 and sorts before
                // every readable one.
                if (kind == SortKind::Date)
                    key.number = DateKey(CellOf(entry, columnId).text);
                else if (kind == SortKind::Number)
                    key.number = entry.m_nResultCount;
                else
                    key.text = CellOf(entry, columnId).text;
            }
            keys.push_back(std::move(key));
        }
    }
    if (kind == SortKind::Text) {
        // Texts are lowered once, outside the lock, so that comparisons ignore case.
        for (Key& key : keys) key.text = Folded(key.text);
    }
    auto less = [kind](const Key& a, const Key& b) {
        return kind == SortKind::Text ? a.text.Compare(b.text) < 0 : a.number < b.number;
    };
    // stable_sort keeps equal keys in their current order. Descending swaps the arguments instead
    // of negating the comparison, which keeps ties stable too.
    if (ascending)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return less(b, a); });
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        std::vector<int>& rows = m_Tasks.GetVisibleRows();
        // The rows are only changed on this thread; the count cannot have moved meanwhile.
        if (rows.size() == keys.size()) {
            for (size_t k = 0; k < keys.size(); ++k) rows[k] = keys[k].row;
        }
    }
    RebuildPathIndex();
}

int CTaskListModel::RowCount() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return static_cast<int>(m_Tasks.GetVisibleRows().size());
}

// One pass under the lock leaves deleted entries out of every count, while filtered is the visible
// row count.
CListCounts CTaskListModel::Counts() const {
    CListCounts counts;
    std::lock_guard<std::mutex> guard(m_Lock);
    counts.filtered = static_cast<int>(m_Tasks.GetVisibleRows().size());
    for (const CTaskListEntry& entry : m_Tasks.GetTaskList()) {
        if (entry.m_bDeleted) continue;
        ++counts.total;
        if (entry.m_nState == VIGILET_STATE_RUNNING) ++counts.running;
        if (entry.m_nState == VIGILET_STATE_DISABLED) ++counts.disabled;
    }
    return counts;
}

// Each of these runs a full Counts pass.
int CTaskListModel::CountVigilets() const { return Counts().total; }
int CTaskListModel::CountRunning() const { return Counts().running; }
int CTaskListModel::CountDisabled() const { return Counts().disabled; }

// The caller must hold m_Lock. Both the row and the index it maps to are range-checked, so a stale
// row gives null.
const CTaskListEntry* CTaskListModel::EntryLocked(int row) const {
    const std::vector<int>& rows = m_Tasks.GetVisibleRows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
    const int index = rows[static_cast<size_t>(row)];
    const CTaskList& list = m_Tasks.GetTaskList();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(index)];
}

CTaskListEntry* CTaskListModel::EntryOf(int row) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    // The pointer is returned after the lock is released, and const is cast away for callers that
    // change the entry.
    return const_cast<CTaskListEntry*>(EntryLocked(row));
}

bool CTaskListModel::Cell(int row, int columnId, CCell& cell, int maxLength) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    // A missing row gives an empty cell and false.
    cell = entry ? CellOf(*entry, columnId, maxLength) : CCell();
    return entry != nullptr;
}

bool CTaskListModel::Cells(int row, const std::vector<int>& columnIds, std::vector<CCell>& cells) const {
    // Cells are sized to the columns before locking, and CellOf is called here without a length
    // limit.
    cells.resize(columnIds.size());
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    for (size_t k = 0; k < columnIds.size(); ++k) cells[k] = entry ? CellOf(*entry, columnIds[k]) : CCell();
    return entry != nullptr;
}

CRowStyle CTaskListModel::Style(int row) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    if (!entry) return {};
    // Disabled and running fill the style's two flags, in that order.
    return {entry->m_nState == VIGILET_STATE_DISABLED, entry->m_nState == VIGILET_STATE_RUNNING};
}

CString CTaskListModel::ToolTip(int row) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    return entry ? ToolTipOf(*entry) : CString();
}

bool CTaskListModel::Record(int row, CInfoRecord& record) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    if (entry) record = RecordOf(*entry);
    return entry != nullptr;
}

CString CTaskListModel::PathOf(int row) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    return entry ? entry->m_strPath : CString();
}

int CTaskListModel::StateOf(int row) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    const CTaskListEntry* entry = EntryLocked(row);
    return entry ? entry->m_nState : -1;
}

void CTaskListModel::RebuildPathIndex() {
    std::lock_guard<std::mutex> guard(m_Lock);
    // m_ShownPaths[k] points at the key stored in m_RowOfPath for row k. For a repeated path,
    // emplace keeps the first row, so RowOfPath finds the lowest row while each row still has its
    // path.
    m_RowOfPath.clear();
    const std::vector<int>& rows = m_Tasks.GetVisibleRows();
    m_RowOfPath.reserve(rows.size());
    // Rows whose entry is missing or deleted stay null and read as an empty path.
    m_ShownPaths.assign(rows.size(), nullptr);
    for (size_t k = 0; k < rows.size(); ++k) {
        const CTaskListEntry* entry = EntryLocked(static_cast<int>(k));
        if (entry && !entry->m_bDeleted)
            m_ShownPaths[k] = &m_RowOfPath.emplace(entry->m_strPath, static_cast<int>(k)).first->first;
    }
}

CChosenVigilets CTaskListModel::ChosenOf(const std::vector<int>& selectedRows, int focusedRow) const {
    // Works from m_ShownPaths alone, so it reflects the rows as of the last RebuildPathIndex; a
    // row out of range or without a path reads as empty.
    const auto shown = [this](int row) {
        const CString* path = row >= 0 && static_cast<size_t>(row) < m_ShownPaths.size()
                                  ? m_ShownPaths[static_cast<size_t>(row)]
                                  : nullptr;
        return path ? *path : CString();
    };
    CChosenVigilets chosen;
    for (int row : selectedRows) {
        CString path = shown(row);
        // Rows with an empty path are dropped from the selection.
        if (!path.IsEmpty()) chosen.selected.push_back(std::move(path));
    }
    chosen.focused = shown(focusedRow);
    return chosen;
}

CChosenRows CTaskListModel::RowsOf(const CChosenVigilets& chosen) const {
    CChosenRows rows;
    rows.selected = RowsOfPaths(chosen.selected);
    rows.focused = chosen.focused.IsEmpty() ? -1 : RowOfPath(chosen.focused);
    // When the focused vigilet is no longer visible, focus falls to the lowest selected row.
    if (rows.focused < 0 && !rows.selected.empty()) rows.focused = rows.selected.front();
    return rows;
}

int CTaskListModel::RowOfPath(const CString& path) const {
    const auto found = m_RowOfPath.find(path);
    return found == m_RowOfPath.end() ? -1 : found->second;
}

// Paths not in the index are dropped, and the rows come back ascending without duplicates.
std::vector<int> CTaskListModel::RowsOfPaths(const std::vector<CString>& paths) const {
    std::vector<int> rows;
    for (const CString& path : paths) {
        const int row = RowOfPath(path);
        if (row >= 0) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace mq::vigilets
