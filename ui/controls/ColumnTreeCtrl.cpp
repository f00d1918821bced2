#include "ColumnTreeCtrl.h"

#include "KeyboardFocus.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <gtk/gtk.h>

#include <algorithm>

using mq::ui::CTreeNode;

namespace {

// The view's path of an item whose ancestors are expanded.
GtkTreePath* PathOf(const mq::ui::CColumnTreeStore& store, HTREEITEM item) {
    std::vector<int> indices;
    for (HTREEITEM at = item; at; at = store.Parent(at)) {
        int index = 0;
        for (HTREEITEM sibling = store.PrevSibling(at); sibling; sibling = store.PrevSibling(sibling)) ++index;
        indices.insert(indices.begin(), index);
    }
    return gtk_tree_path_new_from_indicesv(indices.data(), indices.size());
}

wxAlignment ColumnAlignment(int format) {
    return (format & 1) ? wxALIGN_RIGHT : (format & 2) ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT;
}

// Draws a cell by asking the tree; the cell's value is the item's node.
class CTreeCellRenderer : public wxDataViewCustomRenderer {
public:
    explicit CTreeCellRenderer(CColumnTreeCtrl* tree) : wxDataViewCustomRenderer("void*"), m_tree(tree) {}
    bool SetValue(const wxVariant& value) override {
        m_node = static_cast<const CTreeNode*>(value.GetVoidPtr());
        return true;
    }
    bool GetValue(wxVariant& value) const override {
        value = const_cast<CTreeNode*>(m_node);
        return true;
    }
    // As wide as the column: GTK gives the cell no more room than it asks for.
    wxSize GetSize() const override {
        return wxSize(std::max(20, GetOwner() ? GetOwner()->GetWidth() : 20), m_tree->RowHeight());
    }
    bool Render(wxRect cell, wxDC* dc, int state) override {
        const int column = m_tree->ColumnIndexOf(GetOwner());
        if (!m_node || column < 0) return false;
        m_tree->CountCell();
        wxDCClipper clip(*dc, cell);
        m_tree->DrawCell(*dc, cell, state, *m_node, column);
        return true;
    }

private:
    CColumnTreeCtrl* m_tree;
    const CTreeNode* m_node = nullptr;
};

// Set on the tree view while the last click on its rows came with the keyboard elsewhere.
constexpr const char* kClickFromElsewhere = "mq-click-from-elsewhere";

// A click on the rows gives the tree the keyboard, whatever the toolkit makes of it; a click beside
// the item text only does that.
gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* tree = static_cast<CColumnTreeCtrl*>(data);
    if (event->button != 1 || event->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(widget))) return FALSE;
    // The toolkit counts a click back on a row soon after a click elsewhere as the second click of
    // a double click: it then left the keyboard where it was, and opened the row.
    const bool fromElsewhere = !gtk_widget_has_focus(widget);
    g_object_set_data(G_OBJECT(widget), kClickFromElsewhere, GINT_TO_POINTER(fromElsewhere ? 1 : 0));
    if (fromElsewhere) tree->SetFocus();
    // The event's position is in the bin window below the header; HitTest takes the control's
    // own coordinates, header included.
    const wxPoint point =
        tree->ScreenToClient(wxPoint(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
    return !tree->IsOnItemText(point);
}

// Find-as-you-type compares the typed text with the row's text as shown: the toolkit's own
// comparison reads a model column that holds no text and so found nothing. FALSE for a match.
gboolean SearchMatches(GtkTreeModel*, gint, const gchar* typed, GtkTreeIter* row, gpointer data) {
    const auto* tree = static_cast<const CColumnTreeCtrl*>(data);
    const auto item = static_cast<HTREEITEM>(row->user_data);
    return !(tree->IsValidItem(item) &&
             mq::ui::RowBeginsWith(tree->GetItemFullText(item), CString::FromUtf8(typed ? typed : "")));
}

}  // namespace

void CColumnTreeCtrl::OnActivated(wxDataViewEvent& event) {
    // A double click opens the row only when its first click was on the tree as well.
    GtkWidget* view = GtkGetTreeView();
    GdkEvent* current = gtk_get_current_event();
    const bool byPointer = current && (current->type == GDK_BUTTON_PRESS || current->type == GDK_2BUTTON_PRESS ||
                                       current->type == GDK_BUTTON_RELEASE);
    if (current) gdk_event_free(current);
    if (!(byPointer && view && g_object_get_data(G_OBJECT(view), kClickFromElsewhere))) event.Skip();
}

class CColumnTreeCtrl::CModel : public wxDataViewModel {
public:
    explicit CModel(CColumnTreeCtrl* tree) : m_tree(tree) {}
    unsigned GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override {
        const auto& nodes = m_tree->Store().ChildrenOf(static_cast<const CTreeNode*>(item.GetID()));
        children.reserve(nodes.size());
        for (const auto& node : nodes) children.push_back(wxDataViewItem(node.get()));
        return static_cast<unsigned>(nodes.size());
    }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override {
        const auto* node = static_cast<const CTreeNode*>(item.GetID());
        return wxDataViewItem(node ? node->parent : nullptr);
    }
    // Every item may get children: the view shows an expander only where there are some.
    bool IsContainer(const wxDataViewItem&) const override { return true; }
    bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned) const override { value = item.GetID(); }
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned) override { return false; }

private:
    CColumnTreeCtrl* m_tree;
};

CColumnTreeCtrl::CColumnTreeCtrl() = default;
CColumnTreeCtrl::~CColumnTreeCtrl() = default;

wxString CColumnTreeCtrl::ToWx(const CString& text) { return wxString::FromUTF8(text.ToUtf8()); }

bool CColumnTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    // Fixed line heights: GTK then asks for the painted rows only.
    if (!wxDataViewCtrl::Create(parent, id, pos, size, wxDV_SINGLE | wxDV_ROW_LINES)) return false;
    Initialize();
    return true;
}

void CColumnTreeCtrl::Initialize() {
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_model = new CModel(this);
    AssociateModel(m_model.get());
    Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, [](wxDataViewEvent&) {});  // no sorting of its own
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &CColumnTreeCtrl::OnActivated, this);
    mq::ui::LetWindowKeysThroughFindBox(*this);
    if (GtkWidget* view = GtkGetTreeView()) {
        g_signal_connect(view, "button-press-event", G_CALLBACK(OnButtonPress), this);
        gtk_tree_view_set_search_equal_func(GTK_TREE_VIEW(view), SearchMatches, this, nullptr);
        // Each new size of the view keeps the row the program brought into view in view.
        g_signal_connect_after(view, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                                   static_cast<CColumnTreeCtrl*>(self)->Reveal();
                               }),
                               this);
        // Until the user scrolls, clicks or types in it, or takes its scroll bar.
        const auto userTakesOver = G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
            static_cast<CColumnTreeCtrl*>(self)->m_revealed = nullptr;
            return FALSE;
        });
        for (const char* signal : {"button-press-event", "key-press-event", "scroll-event"})
            g_signal_connect(view, signal, userTakesOver, this);
        GtkWidget* scrolled = gtk_widget_get_parent(view);
        if (GtkWidget* bar = GTK_IS_SCROLLED_WINDOW(scrolled)
                                 ? gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled))
                                 : nullptr)
            g_signal_connect(bar, "button-press-event", userTakesOver, this);
    }
    // Column widths follow the header after a drag.
    GetMainWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        OnColumnResized();
        e.Skip();
    });
}

int CColumnTreeCtrl::InsertColumn(int index, const CString& title, int format, int width) {
    const int at = m_columns.Insert(index, width, format);
    if (at < 0) return -1;
    auto* column = new wxDataViewColumn(ToWx(title), new CTreeCellRenderer(this), static_cast<unsigned>(at),
                                        std::max(at == 0 ? mq::ui::kMinFirstColumnWidth : 8, width),
                                        ColumnAlignment(format), wxDATAVIEW_COL_RESIZABLE);
    if (at == 0) column->SetMinWidth(mq::ui::kMinFirstColumnWidth);
    wxDataViewCtrl::InsertColumn(static_cast<unsigned>(at), column);
    // A click on the header sorts nothing: the header is no button, and no stop of Shift+Tab, where
    // it took the keyboard and did nothing with it. Its edge still sizes the column. The toolkit
    // makes it a button again as it lays the column out.
    auto* header = GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
    g_signal_connect(header, "notify::clickable", G_CALLBACK(+[](GObject* header, GParamSpec*, gpointer) {
                         if (gtk_tree_view_column_get_clickable(GTK_TREE_VIEW_COLUMN(header)))
                             gtk_tree_view_column_set_clickable(GTK_TREE_VIEW_COLUMN(header), FALSE);
                     }),
                     nullptr);
    gtk_tree_view_column_set_clickable(header, FALSE);
    m_viewColumns.insert(m_viewColumns.begin() + at, column);
    if (at == 0) SetExpanderColumn(column);
    UpdateColumns();
    return at;
}

int CColumnTreeCtrl::ColumnIndexOf(const wxDataViewColumn* column) const {
    const auto it = std::find(m_viewColumns.begin(), m_viewColumns.end(), column);
    return it == m_viewColumns.end() ? -1 : static_cast<int>(it - m_viewColumns.begin());
}

int CColumnTreeCtrl::ColumnWidth(const wxDataViewColumn* column) {
    const int fixed = gtk_tree_view_column_get_fixed_width(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
    return fixed > 0 ? fixed : column->GetWidth();
}

void CColumnTreeCtrl::RedrawRows() {
    if (GtkWidget* view = GtkGetTreeView()) gtk_widget_queue_draw(view);
}

void CColumnTreeCtrl::UpdateColumns() {
    for (std::size_t i = 0; i < m_viewColumns.size(); ++i) {
        int width = ColumnWidth(m_viewColumns[i]);
        if (i == 0 && width < mq::ui::kMinFirstColumnWidth) {
            width = mq::ui::kMinFirstColumnWidth;
            m_viewColumns[i]->SetWidth(width);
        }
        m_columns.SetWidth(static_cast<int>(i), width);
    }
}

void CColumnTreeCtrl::OnColumnResized() { UpdateColumns(); }

CString CColumnTreeCtrl::GetItemText(HTREEITEM item, int column) const {
    return m_store.Contains(item) ? mq::ui::ColumnText(mq::ui::NodeOf(item)->text, column) : CString();
}

void CColumnTreeCtrl::SetItemText(HTREEITEM item, int column, const CString& text) {
    if (!m_store.Contains(item)) return;
    CTreeNode* node = mq::ui::NodeOf(item);
    node->text = mq::ui::ReplaceColumnText(node->text, column, text, std::max(1, m_columns.Count()));
    ItemChangedNotify(item);
}

CString CColumnTreeCtrl::GetItemFullText(HTREEITEM item) const {
    return m_store.Contains(item) ? mq::ui::NodeOf(item)->text : CString();
}

void CColumnTreeCtrl::SetItemFullText(HTREEITEM item, const CString& text) {
    if (!m_store.Contains(item)) return;
    mq::ui::NodeOf(item)->text = text;
    ItemChangedNotify(item);
}

void CColumnTreeCtrl::ItemChangedNotify(HTREEITEM item) {
    if (m_model && !m_bBulk) m_model->ItemChanged(ToItem(item));
}

HTREEITEM CColumnTreeCtrl::HitTest(CTreeHitTest& hit) const {
    hit.hItem = nullptr;
    hit.iSubItem = -1;
    hit.onItem = false;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    wxDataViewCtrl::HitTest(hit.pt, item, column);
    if (!item.IsOk()) return nullptr;
    // The column by the widths, from the left of the (possibly scrolled) rows.
    const wxRect first = GetItemRect(item, m_viewColumns.empty() ? nullptr : m_viewColumns[0]);
    int left = first.x;
    if (!m_viewColumns.empty()) {
        // The first cell starts after the expander's indentation; its column starts at the
        // left of the rows.
        left = first.x + first.width - m_columns.Width(0);
    }
    const int columnIndex = m_columns.ColumnAt(hit.pt.x - left);
    if (columnIndex < 0) return nullptr;
    hit.hItem = FromItem(item);
    hit.iSubItem = columnIndex;
    hit.onItem = true;
    return hit.hItem;
}

bool CColumnTreeCtrl::IsOnItemText(const wxPoint& point) const {
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    wxDataViewCtrl::HitTest(point, item, column);
    if (!item.IsOk() || m_viewColumns.empty()) return item.IsOk();
    if (m_bFullRowSelect) return true;
    if (column != m_viewColumns[0]) return false;
    const wxRect cell = GetItemRect(item, m_viewColumns[0]);
    const CString first = mq::ui::ColumnText(mq::ui::NodeOf(FromItem(item))->text, 0);
    int imageWidth = 0, h = 0;
    if (m_pImages && m_pImages->GetImageCount() > 0) m_pImages->GetSize(0, imageWidth, h);
    const int textLeft = cell.x + (imageWidth ? imageWidth + 4 : 2);
    // The text drawn ends at the cell's end at the latest.
    const int right = textLeft + GetTextExtent(ToWx(mq::ui::CutToCell(first, cell.width))).x + 6;
    return point.x < textLeft || point.x <= right;  // the image, the button or the text
}

HTREEITEM CColumnTreeCtrl::InsertItem(const CString& text, int image, HTREEITEM parent, HTREEITEM after) {
    HTREEITEM item = m_store.Insert(text, image, parent, after);
    if (item && m_model && !m_bBulk) m_model->ItemAdded(ToItem(parent), ToItem(item));
    return item;
}

void CColumnTreeCtrl::EndBulkInsert() {
    m_bBulk = false;
    if (!m_model) return;
    m_model->Cleared();
    for (const auto& root : m_store.Roots())
        if (root->expanded) wxDataViewCtrl::Expand(ToItem(mq::ui::HandleOf(root.get())));
}

bool CColumnTreeCtrl::DeleteItem(HTREEITEM item) {
    if (!m_store.Contains(item)) return false;
    HTREEITEM parent = m_store.Parent(item);
    m_store.Delete(item);
    // Inside a bulk insertion the view has not been told of the item: End shows the tree as it is.
    if (m_model && !m_bBulk) m_model->ItemDeleted(ToItem(parent), ToItem(item));
    return true;
}

void CColumnTreeCtrl::DeleteAllItems() {
    m_revealed = nullptr;
    m_store.Clear();
    if (m_model) m_model->Cleared();
}

bool CColumnTreeCtrl::Expand(HTREEITEM item, int code) {
    if (!m_store.Contains(item)) return false;
    if (m_bBulk) {
        mq::ui::NodeOf(item)->expanded = code == TVE_EXPAND || (code == TVE_TOGGLE && !mq::ui::NodeOf(item)->expanded);
        return true;
    }
    const bool expanded = IsExpanded(ToItem(item));
    const bool want = code == TVE_EXPAND || (code == TVE_TOGGLE && !expanded);
    if (want)
        wxDataViewCtrl::Expand(ToItem(item));
    else if (code == TVE_COLLAPSE || code == TVE_TOGGLE)
        wxDataViewCtrl::Collapse(ToItem(item));
    mq::ui::NodeOf(item)->expanded = want;
    return true;
}

bool CColumnTreeCtrl::IsItemExpanded(HTREEITEM item) const {
    return m_store.Contains(item) && IsExpanded(ToItem(item));
}

void CColumnTreeCtrl::EnsureVisible(HTREEITEM item) {
    if (m_store.Contains(item)) ScrollIntoView(item);
}

void CColumnTreeCtrl::ScrollIntoView(HTREEITEM item) {
    GtkWidget* view = GtkGetTreeView();
    if (!view) {
        wxDataViewCtrl::EnsureVisible(ToItem(item));
        return;
    }
    ExpandAncestors(ToItem(item));
    m_revealed = item;
    m_nRevealedFrom = gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)));
    Reveal();
}

void CColumnTreeCtrl::PutCursorOn(HTREEITEM item) {
    GtkWidget* widget = GtkGetTreeView();
    if (!widget) return;
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    GtkTreePath* path = PathOf(m_store, item);
    // Only a row the view shows as this item.
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter row{};
    const bool shown = model && gtk_tree_model_get_iter(model, &row, path) && row.user_data == item;
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(view, &cursor, nullptr);
    if (shown && (!cursor || gtk_tree_path_compare(cursor, path) != 0)) {
        // The selection stays as it is while the cursor moves.
        GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
        const GtkTreeSelectionFunc function = gtk_tree_selection_get_select_function(selection);
        const gpointer data = gtk_tree_selection_get_user_data(selection);
        gtk_tree_selection_set_select_function(
            selection,
            [](GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer) -> gboolean { return FALSE; },
            nullptr, nullptr);
        gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
        gtk_tree_selection_set_select_function(selection, function, data, nullptr);
    }
    if (cursor) gtk_tree_path_free(cursor);
    gtk_tree_path_free(path);
}

void CColumnTreeCtrl::Reveal() {
    // The toolkit's own scrolling to a row waits for the next layout and measures the view as it
    // is then: a dialog's tree measured before the window manager framed its window (a view
    // taller than it ends up) opened with its first rows under the header. The row is brought
    // into view here from the place the view had when it was asked for, and again at every new
    // size of the view.
    GtkWidget* view = GtkGetTreeView();
    if (!m_revealed || !view || !m_store.Contains(m_revealed)) return;
    GtkTreePath* path = PathOf(m_store, m_revealed);
    GdkRectangle row{};
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(view), path, nullptr, &row);
    gtk_tree_path_free(path);
    GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    const double page = gtk_adjustment_get_page_size(vertical);
    if (row.height <= 0 || page <= 0) return;  // not measured yet
    // The row's top among all rows, whatever the view's scrolling now.
    const double top = row.y + gtk_adjustment_get_value(vertical);
    double value = m_nRevealedFrom;
    if (top < value) value = top;
    if (top + row.height > value + page) value = top + row.height - page;
    value = std::clamp(value, 0.0, std::max(0.0, gtk_adjustment_get_upper(vertical) - page));
    if (value != gtk_adjustment_get_value(vertical)) gtk_adjustment_set_value(vertical, value);
}

bool CColumnTreeCtrl::SelectItem(HTREEITEM item) {
    if (!item) {
        UnselectAll();
        return true;
    }
    if (!m_store.Contains(item)) return false;
    Select(ToItem(item));
    SetCurrentItem(ToItem(item));
    ScrollIntoView(item);
    // The toolkit's SetCurrentItem misses a row put among its siblings after the tree was shown
    // (a node moved down): the arrows would then go on from the first row, not from this one.
    PutCursorOn(item);
    return true;
}

HTREEITEM CColumnTreeCtrl::GetSelectedItem() const {
    const wxDataViewItem item = GetSelection();
    return item.IsOk() && m_store.Contains(FromItem(item)) ? FromItem(item) : nullptr;
}

uint64_t CColumnTreeCtrl::GetItemData(HTREEITEM item) const {
    return m_store.Contains(item) ? mq::ui::NodeOf(item)->data : 0;
}

bool CColumnTreeCtrl::SetItemData(HTREEITEM item, uint64_t data) {
    if (!m_store.Contains(item)) return false;
    mq::ui::NodeOf(item)->data = data;
    return true;
}

int CColumnTreeCtrl::GetItemImage(HTREEITEM item) const {
    return m_store.Contains(item) ? mq::ui::NodeOf(item)->image : -1;
}

bool CColumnTreeCtrl::SetItemImage(HTREEITEM item, int image) {
    if (!m_store.Contains(item)) return false;
    mq::ui::NodeOf(item)->image = image;
    ItemChangedNotify(item);
    return true;
}

int CColumnTreeCtrl::RowHeight() const { return m_CharHeight.Of(*this) + 4; }

void CColumnTreeCtrl::DrawCell(wxDC& dc, const wxRect& cell, int state, const CTreeNode& node, int column) {
    const bool selected = (state & wxDATAVIEW_CELL_SELECTED) != 0;
    dc.SetTextForeground(wxSystemSettings::GetColour(selected      ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                     : IsEnabled() ? wxSYS_COLOUR_WINDOWTEXT
                                                                   : wxSYS_COLOUR_GRAYTEXT));
    dc.SetFont(GetFont());
    wxRect text = cell;
    if (column == 0 && m_pImages && node.image >= 0 && node.image < m_pImages->GetImageCount()) {
        int w = 0, h = 0;
        m_pImages->GetSize(node.image, w, h);
        m_pImages->Draw(node.image, dc, cell.x, cell.y + (cell.height - h) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
        text.x += w + 4;
        text.width -= w + 4;
    }
    text.Deflate(2, 1);
    const CString value = mq::ui::ColumnText(node.text, column);
    const int align = column == 0 ? wxALIGN_LEFT : ColumnAlignment(m_columns.Format(column));
    // Cut to the cell before it is measured: a name of megabytes is laid out in no time, and its
    // width does not overflow the text layout's coordinates (which drew it over the image).
    const wxString shown = mq::ui::FitToWidth(ToWx(mq::ui::CutToCell(value, text.width)), dc, text.width);
    dc.DrawLabel(shown, text, align | wxALIGN_CENTER_VERTICAL);
}
