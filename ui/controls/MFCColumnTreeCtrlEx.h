// The column tree the windows use: columns from a layout file (TreeSettings, ColumnInfo.h) or,
// when it is missing or damaged, from the owner's defaults, written back by SaveColumns; its own
// row drawing with two-line rows and bold root items; focus following the mouse; right click
// selecting; an info tip of the item's texts on separate lines. CColumnTreeDialog is the panel
// that holds one such tree, fills it and passes its notifications to a chosen window.
#pragma once

#include "ColumnInfo.h"
#include "ColumnTreeCtrl.h"
#include "CommonFunctions.h"

#include <wx/panel.h>
#include <wx/timer.h>

enum ETreeOption {
    kTreeOwnDrawing = 1,  // rows drawn by this class
    kTreeTwoLines = 2,    // first column: a second line after ";"
    kTreeBoldRoots = 4,   // root items in bold
    kTreeFocusFollowsMouse = 8,
};

class CInfoTipWindow;

class CMFCColumnTreeCtrlEx : public CColumnTreeCtrl, public CCommonFunctions {
public:
    // How long the pointer rests on an item before its info tip shows.
    static constexpr int kInfoTipDelayMs = 200;

    CMFCColumnTreeCtrlEx();
    ~CMFCColumnTreeCtrlEx() override;

    // Reads the layout file (the owner's `defaults` when it cannot be used), sets the styles,
    // images and row height, and inserts the columns. False when the control has no window
    // (nothing else happens then). `images` is not owned.
    bool Init(const CString& layoutFile, wxImageList* images, bool themedHeader, int options,
              const CColumnInfoList& defaults = {});
    // A column titled by a string id; its index, or -1 for an id without text or a 17th column.
    int AddColumn(int textId, int width, bool iconOnly, int format);
    void DeleteAllColumns();
    // Writes the layout file with the header's current widths.
    bool SaveColumns();
    const CColumnInfoList& GetColumnTable() const { return m_table; }
    int GetOptions() const { return m_nOptions; }

    void SetBoldRootItems(bool bold);
    // Switches the second line of the rows on or off and redraws.
    void SetTwoLines(bool twoLines);
    HTREEITEM GetNeighbourItem(HTREEITEM item) const { return m_store.Neighbour(item); }
    HTREEITEM GetLastChildItem(HTREEITEM item) const { return item ? m_store.LastChild(item) : nullptr; }

    void DrawCell(wxDC& dc, const wxRect& cell, int state, const mq::ui::CTreeNode& node, int column) override;
    int RowHeight() const override;
    // The fonts the own drawing used for the last cell of column 0 (for tests).
    bool LastFirstColumnBold() const { return m_bLastBold; }
    // The info tip on screen; empty while none shows.
    wxString GetShownInfoTip() const;
    // How often the focus ring was drawn around the current row (for tests).
    long FocusRingsDrawn() const { return m_nFocusRings; }
    void CountFocusRing() { ++m_nFocusRings; }

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnContextMenu(wxDataViewEvent& event);
    HTREEITEM ItemUnderPointer() const;
    void TrackInfoTip();
    void HideInfoTip();
    void OnTipTimer(wxTimerEvent& event);

    int m_nOptions = 0;
    CColumnInfoList m_table;
    CString m_strLayoutFile;
    bool m_bLastBold = false;
    long m_nFocusRings = 0;
    wxTimer m_TipTimer;
    HTREEITEM m_TipItem = nullptr;  // the item the pointer is on
    CInfoTipWindow* m_pTip = nullptr;
};

// A borderless panel holding one column tree that fills it. Enter and Escape inside it do
// nothing (they never close the dialog around it).
class CColumnTreeDialog : public wxPanel {
public:
    CColumnTreeDialog();
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, int treeId = 1072);
    CMFCColumnTreeCtrlEx& GetTree() { return *m_pTree; }
    // Where the tree's notifications go; null: up to the parent as usual.
    void SetNotifyWnd(wxWindow* window) { m_pNotify = window; }

private:
    void Forward(wxDataViewEvent& event);
    CMFCColumnTreeCtrlEx* m_pTree = nullptr;
    wxWindow* m_pNotify = nullptr;
};
