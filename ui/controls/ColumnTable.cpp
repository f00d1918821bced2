/*
 * Keeps a list's columns in one vector with the shown entries first, so list column n is entry n
 * and entries from m_nShown on are hidden. Assign loads settings and leaves at least one column
 * shown. ToggleCommand moves an entry across that boundary and reports which list column to add or
 * remove. SaveTable writes the shown entries back in screen order, with the sort column remapped.
 * The two free functions apply selection rules to a vector of per-row flags.
 */
#include "ColumnTable.h"

#include <algorithm>
#include <numeric>

namespace mq::ui {

void CColumnTable::Assign(const CListSettings& settings) {
    m_columns = settings.columns;
    // Shown entries lead, whoever built the settings.
    std::stable_partition(m_columns.begin(), m_columns.end(), [](const CColumnInfo& c) { return c.m_bShow; });
    m_nShown = static_cast<int>(
        std::count_if(m_columns.begin(), m_columns.end(), [](const CColumnInfo& c) { return c.m_bShow; }));
    // With nothing shown, the first entry is forced visible so the list never has zero columns;
    // the menu and ToggleCommand rely on m_nShown being at least 1.
    if (m_nShown == 0 && !m_columns.empty()) {
        m_columns.front().m_bShow = true;
        m_nShown = 1;
    }
    SetSort(settings.sortColumn, settings.sortOrder != 0);
}

int CColumnTable::GetColumnTextId(int n) const {
    return n < 0 || n >= static_cast<int>(m_columns.size()) ? -1 : m_columns[n].m_nTextId;
}

void CColumnTable::SetSort(int column, bool ascending) {
    // The sort index is a list column, so a value outside the shown range falls back to 0: with 3
    // shown, column 5 becomes 0.
    m_nSortColumn = column < 0 || column >= m_nShown ? 0 : column;
    m_bAscending = ascending;
}

std::vector<CColumnMenuItem> CColumnTable::MenuItems() const {
    std::vector<CColumnMenuItem> items;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const bool shown = m_columns[i].m_bShow;
        // Disabling the check of the only shown column matches ToggleCommand refusing to hide it.
        items.push_back({static_cast<int>(i) + 1, m_columns[i].m_strText, shown, !(shown && m_nShown == 1)});
    }
    return items;
}

CColumnTable::CToggle CColumnTable::ToggleCommand(int commandId) {
    const int index = commandId - 1;
    if (index < 0 || index >= static_cast<int>(m_columns.size())) return {};
    if (!m_columns[index].m_bShow) {
        CColumnInfo entry = m_columns[index];
        entry.m_bShow = true;
        m_columns.erase(m_columns.begin() + index);
        // A hidden entry sits at or after m_nShown, so erasing it leaves the shown part intact;
        // reinserting at m_nShown makes it the last list column, whose index is returned before
        // the count grows.
        m_columns.insert(m_columns.begin() + m_nShown, std::move(entry));
        return {CToggle::Shown, m_nShown++};
    }
    if (m_nShown <= 1) return {};
    CColumnInfo entry = m_columns[index];
    entry.m_bShow = false;
    m_columns.erase(m_columns.begin() + index);
    m_columns.push_back(std::move(entry));
    --m_nShown;
    // Hiding shifts later list columns left, so a kept sort index could name another column.
    m_nSortColumn = 0;
    return {CToggle::Hidden, index};
}

CListSettings CColumnTable::SaveTable(const std::vector<int>& displayOrder, const std::vector<int>& widths) const {
    CListSettings out;
    const int shown = m_nShown;
    // List column i goes to its screen position; positions that do not form a permutation of
    // the shown columns are ignored and the list's own order is kept.
    std::vector<int> order(shown);
    std::iota(order.begin(), order.end(), 0);
    if (static_cast<int>(displayOrder.size()) == shown) {
        std::vector<int> byPosition(shown, -1);
        bool valid = true;
        for (int i = 0; i < shown && valid; ++i) {
            const int p = displayOrder[i];
            // For example, with 3 shown and displayOrder {2,0,1}, byPosition ends as {1,2,0}:
            // screen position 0 shows list column 1.
            valid = p >= 0 && p < shown && byPosition[p] < 0;
            if (valid) byPosition[p] = i;
        }
        if (valid) order = byPosition;
    }
    int sortPosition = 0;
    for (int p = 0; p < shown; ++p) {
        const int i = order[p];
        CColumnInfo c = m_columns[i];
        // Widths are indexed by list column, not screen position; a missing width keeps the stored
        // one.
        if (i < static_cast<int>(widths.size())) c.m_nWidth = std::clamp(widths[i], kMinColumnWidth, kMaxColumnWidth);
        out.columns.push_back(std::move(c));
        if (i == m_nSortColumn) sortPosition = p;
    }
    for (std::size_t i = shown; i < m_columns.size(); ++i) out.columns.push_back(m_columns[i]);
    out.sortColumn = sortPosition;
    out.sortOrder = m_bAscending ? 1 : 0;
    return out;
}

int SelectOnlyRow(std::vector<bool>& selected, int index) {
    if (selected.empty()) return -1;
    std::fill(selected.begin(), selected.end(), false);
    const int row = std::clamp(index, 0, static_cast<int>(selected.size()) - 1);
    selected[row] = true;
    return row;
}

int ApplySelection(std::vector<bool>& selected, int mode, int first, bool toggle) {
    if (mode < 0 || mode > 2) return 0;
    // For an empty vector all_of is true, so mode becomes 1, but the loop changes nothing.
    if (toggle && mode == 0 && std::all_of(selected.begin(), selected.end(), [](bool s) { return s; })) mode = 1;
    int changed = 0;
    for (std::size_t row = first < 0 ? 0 : static_cast<std::size_t>(first); row < selected.size(); ++row) {
        const bool now = mode == 0 ? true : mode == 1 ? false : !selected[row];
        if (now != selected[row]) {
            selected[row] = now;
            ++changed;
        }
    }
    return changed;
}

}  // namespace mq::ui
