// The report list of the program, on wxDataViewCtrl with a virtual model: it holds no rows.
// The derived list supplies cell texts and images on demand (FillDispInfo, asked only for rows
// being painted), sorts its own data (SortItems) and gives tooltips, cell colours and fonts and
// the row menu. Columns come from a layout file (ListSettings, ColumnInfo.h) or, when it is
// missing or damaged, from the owner's default table, and go back to the file, in the order the
// user dragged them to, when the window is destroyed. A right click on the header shows and
// hides columns; a click on a header sorts by that column, a second click turns the direction.
// The row menu opens at the pointer for a right click and at the focused row for the menu key or
// Shift+F10. While the list holds the keyboard focus, a ring marks the focused row. Letters typed
// into the list find the first row whose text in the find column (SetFindColumn) begins with
// them and choose it; letters that find no row leave the choice as it was.
#pragma once

#include "ColumnTable.h"
#include "CommonFunctions.h"
#include "TextMetrics.h"

#include <wx/dataview.h>
#include <wx/imaglist.h>

#include <memory>
#include <vector>

class wxMenu;

// One cell the list asks its owner for.
struct CListDispInfo {
    int row = 0;
    int column = 0;  // list column; GetColumnTextId(column) says which
    CString text;
    int image = -1;  // index into the list's image list; -1 none
    // The most UTF-16 units of text the cell can use (-1: any): the owner may hand a longer text
    // cut to this length, and need not copy the rest.
    int maxLength = -1;
};

// Where a list cell draws its text: from 4 pixels in, or 24 beside an image, to 5 short of the
// cell's end (its last pixel and 4 more).
inline constexpr int kListTextLeft = 4;
inline constexpr int kListTextLeftBesideImage = 24;
inline constexpr int kListTextRightGap = 5;
// The least width of a list cell that shows a text `textWidth` pixels wide whole, beside an image
// or not.
constexpr int ListCellWidthFor(int textWidth, bool besideImage) {
    return (besideImage ? kListTextLeftBesideImage : kListTextLeft) + textWidth + kListTextRightGap;
}

class CMFCListCrtlEx : public wxDataViewCtrl, public CCommonFunctions {
public:
    CMFCListCrtlEx();
    ~CMFCListCrtlEx() override;

    // Reads the layout file (the owner's `defaults` when it cannot be used) and creates the list
    // with its columns and sort mark; rows are not sorted here. False only when there is no
    // parent or the window cannot be created. `images` (may be null) is not owned and must
    // outlive the list.
    bool CreateList(const CString& layoutFile, wxWindow* parent, const mq::ui::CListSettings& defaults,
                    wxWindowID id = wxID_ANY, wxImageList* images = nullptr, long style = 0);

    // The owner's part.
    virtual void FillDispInfo(CListDispInfo& info) {}
    virtual void SortItems(int column, bool ascending) {}
    virtual int GetColumnKind(int column) { return 0; }
    virtual CString GetToolTipText(int row) { return CString(); }
    virtual void ShowItemMenu(wxWindow* window, const wxPoint& screenPoint) {}
    // A right click on a row (-1: below the rows), before the row menu opens.
    virtual void OnRightClick(int row) {}
    // Cell colours and font; an invalid colour or null font takes the list's own.
    virtual wxColour OnGetCellTextColor(int row, int column) { return wxNullColour; }
    virtual wxColour OnGetCellBkColor(int row, int column) { return wxNullColour; }
    virtual const wxFont* OnGetCellFont(int row, int column) { return nullptr; }

    // Rows.
    void SetItemCount(int count);
    int GetItemCount() const;
    // Repaints one row.
    void RowChanged(int row);
    int GetColumnTextId(int n) const { return m_table.GetColumnTextId(n); }
    int GetShownColumnCount() const { return m_table.ShownCount(); }

    // Selection.
    int SelectOnlyItem(int index);
    int SetSelection(int mode, int first, bool toggle);
    int GetFocusedRow() const;
    bool IsRowSelected(int row) const;
    // The selected rows, ascending.
    std::vector<int> GetSelectedRows() const;
    // Selects exactly `rows` (those out of range left out) and focuses `focused`, scrolled into
    // view; false when `focused` is out of range (the focus then stays where it was).
    bool SetSelectedRows(const std::vector<int>& rows, int focused);

    // The rectangle of a cell in the list's client coordinates; false for a row or column out
    // of range. `code` is kept for the callers (bounds).
    bool GetCellRect(int row, int column, int code, wxRect& rect) const;
    // Where the menu key opens the row menu, on the screen: at the focused row, else at the top
    // of the rows.
    wxPoint KeyboardMenuPoint() const;
    // The ring around the focused row, in the list's client coordinates, and its colour; false
    // while the list does not hold the keyboard focus or has no focused row.
    bool GetFocusRing(wxRect& rect, wxColour& colour) const;

    void Sort(int column, bool ascending, bool add = false);
    int GetSortColumn() const { return m_table.SortColumn(); }
    bool IsSortAscending() const { return m_table.SortAscending(); }

    // The header menu: one item per table entry, command id = index + 1.
    std::unique_ptr<wxMenu> BuildHeaderMenu() const;
    // Shows or hides a column as the menu command `commandId` asks.
    bool ToggleColumnCommand(int commandId);
    // The layout as it would be saved now (screen order, widths, sort).
    mq::ui::CListSettings CurrentLayout() const;

    bool Destroy() override;

    // For the drawing of cells.
    wxImageList* GetListImages() const { return m_pImages; }
    // The height of a line of text in the list's font.
    int RowTextHeight() const { return m_CharHeight.Of(*this); }
    // The list column shown by a view column; -1 for none.
    int ListColumnOf(const wxDataViewColumn* column) const;
    // Fills `info` for a cell through FillDispInfo (counts the request).
    void RequestCell(CListDispInfo& info);
    // The column whose texts letters typed into the list are looked for in: the one of string id
    // `textId`, shown or not. Without one (or with an id the list does not know), the leftmost
    // column on screen.
    void SetFindColumn(int textId) { m_nFindColumnId = textId; }
    // Whether find-as-you-type finds `row` for `typed`: the row's text in the find column begins
    // with it.
    bool FindBoxFindsRow(int row, const CString& typed);
    // The search that a change of the find box's text started is over: rows it unchose while
    // the text found none are chosen again.
    void EndFindKeepingChoice();

protected:
    // Shows the header menu and returns the command chosen (0: none). Tests override it.
    virtual int TrackHeaderMenu(wxMenu& menu);

private:
    class CModel;
    void AppendListColumn(const CColumnInfo& info);
    void UpdateSortMark();
    void SaveLayout();
    void OnHeaderClick(wxDataViewEvent& event);
    void OnHeaderRightClick(wxDataViewEvent& event);
    void OnContextMenu(wxDataViewEvent& event);
    void OnKeyboardMenu(wxContextMenuEvent& event);
    void ConnectToolTips();
    void ConnectFocusRing();
    void ConnectFindAsYouType();
    void DisconnectFindAsYouType();
    void OnFindTextChanging(void* editable);
    void OnFindBoxMoving(void* widget);
    void KeepChoiceIfNothingFound(const char* text);
    // The toolkit's find-as-you-type unchooses every row before it looks for the typed text.
    // While a text that finds no row is looked for, the rows chosen before it (kept here) are
    // chosen again at the end, and the list reports no change.
    bool m_bFindKeepsChoice = false;
    int m_nFindColumnId = -1;
    std::vector<int> m_findKeptRows;
    unsigned long m_findTextHook = 0;
    unsigned long m_findKeyHook = 0;
    void* m_findEntry = nullptr;  // the find box's text entry, once it has been typed into

    mq::ui::CColumnTable m_table;
    mq::ui::CCharHeightCache m_CharHeight;
    CString m_strLayoutFile;
    wxImageList* m_pImages = nullptr;
    wxObjectDataPtr<CModel> m_model;
    std::vector<wxDataViewColumn*> m_listColumns;  // list column n = table entry n
    bool m_bSaved = false;
};
