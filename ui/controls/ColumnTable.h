// The column table of a list: every column the list knows, the shown ones first in the list's
// own column order (list column n shows entry n), the hidden ones after them. The list window
// asks it what the header menu offers and what showing or hiding a column does; it never asks
// the window which column is which. Also the row-selection rules of the list.
#pragma once

#include "ColumnInfo.h"

#include <vector>

namespace mq::ui {

struct CColumnMenuItem {
    int commandId;  // table index + 1
    CString text;
    bool checked;  // shown
    bool enabled;  // false for the last shown column
};

class CColumnTable {
public:
    CColumnTable() = default;
    explicit CColumnTable(const CListSettings& settings) { Assign(settings); }
    void Assign(const CListSettings& settings);

    const CColumnInfoList& Columns() const { return m_columns; }
    int ShownCount() const { return m_nShown; }
    // The string id of table entry n; -1 for a negative or too large n.
    int GetColumnTextId(int n) const;

    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bAscending; }
    void SetSort(int column, bool ascending);

    std::vector<CColumnMenuItem> MenuItems() const;

    // What toggling a table entry did to the list's columns.
    struct CToggle {
        enum Kind { None, Shown, Hidden } kind = None;
        int listColumn = -1;  // Shown: the new list column (appended); Hidden: the list column removed
    };
    // Toggles the entry of a menu command (table index + 1). Showing appends the column as the
    // last list column; hiding removes it, moves its entry to the end of the table and puts the
    // sort on column 0 in the same direction. The last shown column cannot be hidden; an
    // unknown command does nothing.
    CToggle ToggleCommand(int commandId);

    // The file to write. `displayOrder[i]` is the position on screen of list column i and
    // `widths[i]` its width (one entry per shown column). The shown columns are saved in screen
    // order, the hidden ones after them; the sort column is saved by its screen position.
    CListSettings SaveTable(const std::vector<int>& displayOrder, const std::vector<int>& widths) const;

private:
    CColumnInfoList m_columns;
    int m_nShown = 0;
    int m_nSortColumn = 0;
    bool m_bAscending = false;
};

// Row selection. `selected` holds one flag per row.
// Unselects every row and selects `index` (past the end: the last row); the row selected, or
// -1 for an empty list.
int SelectOnlyRow(std::vector<bool>& selected, int index);
// Mode 0 selects, 1 unselects, 2 inverts the rows from `first` (-1: 0) to the end; with
// `toggle`, selecting a fully selected list unselects it. The number of rows changed; other
// modes change nothing.
int ApplySelection(std::vector<bool>& selected, int mode, int first, bool toggle);

}  // namespace mq::ui
