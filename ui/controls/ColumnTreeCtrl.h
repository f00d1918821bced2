// A tree whose rows carry several columns under a header: the archive tree, the vigilet editor's
// item tree and the task item picker. Realised on wxDataViewCtrl with the project's own tree
// model over a CColumnTreeStore. An item's text holds all its column texts joined by tabs; item
// handles are opaque pointer-sized values (HTREEITEM) that the engine's editor functions take.
// Notifications are the data view's events (selection changed, expanded, activated = double
// click, context menu = right click) with this control's id; they travel to the parent.
#pragma once

#include "ColumnTreeStore.h"
#include "TextMetrics.h"

#include <wx/dataview.h>
#include <wx/imaglist.h>

#include <vector>

// The header's themed-drawing flag (the toolkit's native header draws itself).
class CMFCHeaderCtrlEx {
public:
    bool m_bThemedDrawing = true;
};

// How Expand changes an item.
enum ETreeExpand { TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3 };

struct CTreeHitTest {
    wxPoint pt;  // in the control's client coordinates
    HTREEITEM hItem = nullptr;
    int iSubItem = -1;  // the column
    bool onItem = false;
};

class CColumnTreeCtrl : public wxDataViewCtrl {
public:
    CColumnTreeCtrl();
    ~CColumnTreeCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    // Builds the model once; called by Create.
    virtual void Initialize();

    // A header column; its index, or -1 for a 17th column.
    int InsertColumn(int index, const CString& title, int format, int width);
    int GetColumnCountEx() const { return m_columns.Count(); }
    // Recomputes the column widths from the header.
    void UpdateColumns();
    const mq::ui::CTreeColumns& GetColumnWidths() const { return m_columns; }

    CString GetItemText(HTREEITEM item, int column) const;
    void SetItemText(HTREEITEM item, int column, const CString& text);
    CString GetItemFullText(HTREEITEM item) const;
    void SetItemFullText(HTREEITEM item, const CString& text);

    // The item and column at a point: the column found by the column widths, both ends
    // belonging to the column on the left.
    HTREEITEM HitTest(CTreeHitTest& hit) const;
    // Whether a click at `point` is on the item's text (or anywhere on the row with full-row
    // selection); a click elsewhere only takes the focus.
    bool IsOnItemText(const wxPoint& point) const;

    // Items.
    HTREEITEM InsertItem(const CString& text, int image = -1, HTREEITEM parent = nullptr,
                         HTREEITEM after = mq::ui::kTreeLast);
    bool DeleteItem(HTREEITEM item);
    void DeleteAllItems();
    // Many insertions at once (a whole tree): between Begin and End the view is not told of
    // each item; End shows the tree as it now stands, with the items marked expanded opened.
    void BeginBulkInsert() { m_bBulk = true; }
    void EndBulkInsert();
    HTREEITEM GetParentItem(HTREEITEM item) const { return m_store.Parent(item); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return m_store.FirstChild(item); }
    HTREEITEM GetRootItem() const { return m_store.FirstChild(nullptr); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return m_store.NextSibling(item); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return m_store.PrevSibling(item); }
    bool ItemHasChildren(HTREEITEM item) const { return item && m_store.FirstChild(item); }
    bool Expand(HTREEITEM item, int code);
    bool IsItemExpanded(HTREEITEM item) const;
    void EnsureVisible(HTREEITEM item);
    bool SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    uint64_t GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, uint64_t data);
    int GetItemImage(HTREEITEM item) const;
    bool SetItemImage(HTREEITEM item, int image);
    bool IsValidItem(HTREEITEM item) const { return m_store.Contains(item); }

    void SetImages(wxImageList* images) { m_pImages = images; }  // not owned
    wxImageList* GetImages() const { return m_pImages; }
    void SetFullRowSelect(bool on) { m_bFullRowSelect = on; }
    CMFCHeaderCtrlEx& GetHeaderCtrl() { return m_header; }

    static wxDataViewItem ToItem(HTREEITEM item) { return wxDataViewItem(item); }
    static HTREEITEM FromItem(const wxDataViewItem& item) { return static_cast<HTREEITEM>(item.GetID()); }
    const mq::ui::CColumnTreeStore& Store() const { return m_store; }

    // Drawing, for the cell renderer. The base draws the first column's text beside its image,
    // the other columns aligned by their format.
    virtual void DrawCell(wxDC& dc, const wxRect& cell, int state, const mq::ui::CTreeNode& node, int column);
    virtual int RowHeight() const;
    // Counts every cell drawn (for tests and benchmarks).
    long CellsDrawn() const { return m_nCellsDrawn; }
    void CountCell() { ++m_nCellsDrawn; }
    int ColumnIndexOf(const wxDataViewColumn* column) const;
    // Repaints every visible row.
    void RedrawRows();
    // The width a column was given or dragged to (the last column may be drawn wider).
    static int ColumnWidth(const wxDataViewColumn* column);

protected:
    class CModel;
    void ItemChangedNotify(HTREEITEM item);
    static wxString ToWx(const CString& text);

    mq::ui::CColumnTreeStore m_store;
    mq::ui::CTreeColumns m_columns;
    std::vector<wxDataViewColumn*> m_viewColumns;
    CMFCHeaderCtrlEx m_header;
    wxImageList* m_pImages = nullptr;
    bool m_bFullRowSelect = false;
    bool m_bBulk = false;
    long m_nCellsDrawn = 0;
    mq::ui::CCharHeightCache m_CharHeight;

private:
    void OnActivated(wxDataViewEvent& event);
    void OnColumnResized();
    // Scrolls the item into view, and keeps it there through the view's next sizes until the
    // user scrolls, clicks or types in the view.
    void ScrollIntoView(HTREEITEM item);
    void Reveal();
    // Puts the keyboard's cursor on the item, the selection unchanged.
    void PutCursorOn(HTREEITEM item);
    wxObjectDataPtr<CModel> m_model;
    bool m_bInitialised = false;
    HTREEITEM m_revealed = nullptr;
    double m_nRevealedFrom = 0;  // the view's scrolling when the item was asked for
};
