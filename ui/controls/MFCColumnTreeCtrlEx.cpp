#include "MFCColumnTreeCtrlEx.h"

#include "ResStrings.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>

using mq::ui::CTreeNode;

namespace {

gboolean OnTreeQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer data) {
    auto* tree = static_cast<CColumnTreeCtrl*>(data);
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    GtkTreeModel* model = nullptr;
    GtkTreePath* path = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, &iter)) return FALSE;
    // wx keeps the item in the iterator's first user data.
    const HTREEITEM item = static_cast<HTREEITEM>(iter.user_data);
    const CString text = tree->IsValidItem(item) ? mq::ui::InfoTipText(tree->GetItemFullText(item)) : CString();
    if (!text.IsEmpty()) {
        gtk_tooltip_set_text(tooltip, text.ToUtf8().c_str());
        gtk_tree_view_set_tooltip_row(view, tooltip, path);
    }
    gtk_tree_path_free(path);
    return text.IsEmpty() ? FALSE : TRUE;
}

int Alignment(int format) {
    return (format & 1) ? wxALIGN_RIGHT : (format & 2) ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT;
}

}  // namespace

CMFCColumnTreeCtrlEx::CMFCColumnTreeCtrlEx() = default;

bool CMFCColumnTreeCtrlEx::Init(const CString& layoutFile, wxImageList* images, bool themedHeader, int options,
                                const CColumnInfoList& defaults) {
    if (!GetHandle()) return false;
    m_nOptions = options;
    m_strLayoutFile = layoutFile;
    m_header.m_bThemedDrawing = themedHeader;
    CColumnInfoList columns;
    if (!mq::ui::LoadTreeSettings(layoutFile, columns)) columns = defaults;
    if (columns.size() > static_cast<std::size_t>(mq::ui::kMaxTreeColumns)) columns.resize(mq::ui::kMaxTreeColumns);
    SetFullRowSelect(true);
    SetImages(images);
    if (GtkWidget* view = GtkGetTreeView()) {
        gtk_widget_set_has_tooltip(view, TRUE);
        g_signal_connect(view, "query-tooltip", G_CALLBACK(OnTreeQueryTooltip), static_cast<CColumnTreeCtrl*>(this));
    }
    GetMainWindow()->Bind(wxEVT_MOTION, &CMFCColumnTreeCtrlEx::OnMouseMove, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CMFCColumnTreeCtrlEx::OnContextMenu, this);
    for (const CColumnInfo& c : columns) {
        if (InsertColumn(m_columns.Count(), c.m_strText, c.m_nAlign, c.m_nWidth) >= 0) m_table.push_back(c);
    }
    return true;
}

int CMFCColumnTreeCtrlEx::AddColumn(int textId, int width, bool iconOnly, int format) {
    CColumnInfo c;
    c.m_nTextId = textId;
    c.m_strText = LoadResString(static_cast<unsigned>(textId));
    if (c.m_strText.IsEmpty()) return -1;
    c.m_nWidth = width;
    c.m_bShow = true;
    c.m_bIconOnly = iconOnly;
    c.m_nAlign = iconOnly ? (format & 2) : format;
    const int index = InsertColumn(m_columns.Count(), c.m_strText, c.m_nAlign, width);
    if (index >= 0) m_table.push_back(std::move(c));
    return index;
}

void CMFCColumnTreeCtrlEx::DeleteAllColumns() {
    ClearColumns();
    m_viewColumns.clear();
    m_columns.Clear();
    m_table.clear();
}

bool CMFCColumnTreeCtrlEx::SaveColumns() {
    UpdateColumns();
    for (int i = 0; i < m_columns.Count() && i < static_cast<int>(m_table.size()); ++i)
        m_table[i].m_nWidth = m_columns.Width(i);
    return mq::ui::SaveTreeSettings(m_strLayoutFile, m_table);
}

void CMFCColumnTreeCtrlEx::SetBoldRootItems(bool bold) {
    m_nOptions = bold ? (m_nOptions | kTreeBoldRoots) : (m_nOptions & ~kTreeBoldRoots);
    RedrawRows();
}

void CMFCColumnTreeCtrlEx::SetTwoLines(bool twoLines) {
    m_nOptions = twoLines ? (m_nOptions | kTreeTwoLines) : (m_nOptions & ~kTreeTwoLines);
    Refresh();
    RedrawRows();
}

int CMFCColumnTreeCtrlEx::RowHeight() const {
    const int text = m_CharHeight.Of(*this);
    return (m_nOptions & kTreeTwoLines) ? 2 * text + 6 : text + 4;
}

void CMFCColumnTreeCtrlEx::DrawCell(wxDC& dc, const wxRect& cell, int state, const CTreeNode& node, int column) {
    if (!(m_nOptions & kTreeOwnDrawing)) {
        CColumnTreeCtrl::DrawCell(dc, cell, state, node, column);
        return;
    }
    const bool selected = (state & wxDATAVIEW_CELL_SELECTED) != 0;
    const bool root = node.parent == nullptr;
    const wxColour text = wxSystemSettings::GetColour(selected      ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                      : IsEnabled() ? wxSYS_COLOUR_WINDOWTEXT
                                                                    : wxSYS_COLOUR_GRAYTEXT);
    const wxColour second = selected ? text : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    wxFont font = GetFont();
    if (column != 0) {
        dc.SetFont(font);
        dc.SetTextForeground(text);
        wxRect r = cell;
        r.Deflate(2, 1);
        // Wrapped at word breaks over the row's whole lines, with no ellipsis.
        const int lineHeight = std::max(1, dc.GetCharHeight());
        const int rowLines = std::max(1, r.height / lineHeight);
        const std::vector<CString> lines = mq::ui::WrapCellText(
            mq::ui::ColumnText(node.text, column), r.width,
            [&dc](const CString& part) { return dc.GetTextExtent(ToWx(part)).x; }, rowLines);
        const int align = Alignment(m_columns.Format(column));
        if (lines.size() == 1 && !(m_nOptions & kTreeTwoLines)) {
            dc.DrawLabel(ToWx(lines.front()), r, align | wxALIGN_CENTER_VERTICAL);
            return;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const wxRect line(r.x, r.y + static_cast<int>(i) * lineHeight, r.width, lineHeight);
            dc.DrawLabel(ToWx(lines[i]), line, align | wxALIGN_CENTER_VERTICAL);
        }
        return;
    }
    m_bLastBold = root && (m_nOptions & kTreeBoldRoots);
    if (m_bLastBold) font.MakeBold();
    dc.SetFont(font);
    wxRect r = cell;
    if (m_pImages && node.image >= 0 && node.image < m_pImages->GetImageCount()) {
        int w = 0, h = 0;
        m_pImages->GetSize(node.image, w, h);
        m_pImages->Draw(node.image, dc, cell.x, cell.y + ((m_nOptions & kTreeTwoLines) ? 2 : (cell.height - h) / 2),
                        wxIMAGELIST_DRAW_TRANSPARENT);
        r.x += w + 4;
        r.width -= w + 4;
    }
    r.Deflate(2, 1);
    CString firstLine, secondLine;
    mq::ui::SplitFirstColumn(node.text, firstLine, secondLine);
    const bool twoLines = (m_nOptions & kTreeTwoLines) && !secondLine.IsEmpty();
    dc.SetTextForeground(text);
    const wxString first = mq::ui::FitToWidth(ToWx(firstLine), dc, r.width);
    dc.DrawLabel(first, r, wxALIGN_LEFT | (root || !twoLines ? wxALIGN_CENTER_VERTICAL : wxALIGN_TOP));
    if (twoLines) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(second);
        const wxString line = mq::ui::FitToWidth(ToWx(secondLine), dc, r.width);
        dc.DrawLabel(line, r, wxALIGN_LEFT | wxALIGN_BOTTOM);
    }
}

void CMFCColumnTreeCtrlEx::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    if (!(m_nOptions & kTreeFocusFollowsMouse)) return;
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || focus == this || focus == GetMainWindow()) return;
    // Only from a window of the same top-level window, and never from a text editor (such as a
    // property grid's in-place editor).
    if (wxGetTopLevelParent(focus) != wxGetTopLevelParent(this) || dynamic_cast<wxTextEntry*>(focus)) return;
    SetFocus();
}

void CMFCColumnTreeCtrlEx::OnContextMenu(wxDataViewEvent& event) {
    event.Skip();
    const HTREEITEM item = FromItem(event.GetItem());
    if (IsValidItem(item)) SelectItem(item);
}

CColumnTreeDialog::CColumnTreeDialog() = default;

bool CColumnTreeDialog::Create(wxWindow* parent, wxWindowID id, int treeId) {
    if (!wxPanel::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE)) return false;
    m_pTree = new CMFCColumnTreeCtrlEx;
    if (!m_pTree->Create(this, treeId)) return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pTree, 1, wxEXPAND);
    SetSizer(sizer);
    // Enter and Escape never reach the dialog around the panel.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_ESCAPE) e.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (m_pTree) m_pTree->SetFocus();
    });
    for (const wxEventTypeTag<wxDataViewEvent>& type :
         {wxEVT_DATAVIEW_SELECTION_CHANGED, wxEVT_DATAVIEW_ITEM_EXPANDED, wxEVT_DATAVIEW_ITEM_COLLAPSED,
          wxEVT_DATAVIEW_ITEM_ACTIVATED, wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, wxEVT_DATAVIEW_ITEM_EXPANDING,
          wxEVT_DATAVIEW_ITEM_COLLAPSING}) {
        Bind(type, &CColumnTreeDialog::Forward, this);
    }
    return true;
}

void CColumnTreeDialog::Forward(wxDataViewEvent& event) {
    if (!m_pNotify) {
        event.Skip();
        return;
    }
    // The notify window gets the event unchanged, with the tree's id, and nothing else does.
    std::unique_ptr<wxEvent> copy(event.Clone());
    m_pNotify->GetEventHandler()->ProcessEvent(*copy);
}
