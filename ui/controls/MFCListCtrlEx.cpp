#include "MFCListCtrlEx.h"

#include "KeyboardFocus.h"
#include "ScreenToolTip.h"
#include "ScrollRoom.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// Columns never get narrower than this on screen (the toolkit refuses 0).
constexpr int kMinShownWidth = 8;
// The line of the focused row's ring.
constexpr int kFocusRingWidth = 2;

wxAlignment HeaderAlignment(int align) {
    switch (align & 3) {
        case 1: return wxALIGN_RIGHT;
        case 2: return wxALIGN_CENTER;
        default: return wxALIGN_LEFT;
    }
}

wxString ToWx(const CString& text) { return wxString::FromUTF8(text.ToUtf8()); }

// Draws one cell of the list: the owner's image at left + 2, the text where ListCellWidthFor
// counts it, from top + 2, cut with an ellipsis where it does not fit; selected rows in the
// highlight colours.
class CListCellRenderer : public wxDataViewCustomRenderer {
public:
    explicit CListCellRenderer(CMFCListCrtlEx* list) : wxDataViewCustomRenderer("long"), m_list(list) {}

    bool SetValue(const wxVariant& value) override {
        m_row = value.GetLong();
        return true;
    }
    bool GetValue(wxVariant& value) const override {
        value = m_row;
        return true;
    }
    wxSize GetSize() const override {
        const int text = m_list->RowTextHeight() + 4;
        int image = 0, unused = 0;
        if (m_list->GetListImages()) m_list->GetListImages()->GetSize(0, unused, image);
        // As wide as the column: GTK gives the cell no more room than it asks for.
        const int width = GetOwner() ? GetOwner()->GetWidth() : kMinShownWidth;
        return wxSize(std::max(kMinShownWidth, width), std::max(text, image + 2));
    }
    bool Render(wxRect cell, wxDC* dc, int state) override {
        CListDispInfo info;
        info.row = static_cast<int>(m_row);
        info.column = m_list->ListColumnOf(GetOwner());
        if (info.column < 0) return false;
        // The owner may hand a long text cut: no cell shows more characters than it has pixels.
        const int limit = std::max(cell.width, 0);
        info.maxLength = limit + 1;
        m_list->RequestCell(info);
        const bool selected = (state & wxDATAVIEW_CELL_SELECTED) != 0;
        wxColour back = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                                 : m_list->OnGetCellBkColor(info.row, info.column);
        wxColour fore = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                 : m_list->OnGetCellTextColor(info.row, info.column);
        if (!fore.IsOk()) fore = m_list->GetForegroundColour();
        wxDCClipper clip(*dc, cell);
        if (back.IsOk()) {
            dc->SetBrush(wxBrush(back));
            dc->SetPen(*wxTRANSPARENT_PEN);
            dc->DrawRectangle(cell);
        }
        wxImageList* images = m_list->GetListImages();
        const bool hasImage = info.image >= 0 && images && info.image < images->GetImageCount();
        if (hasImage) images->Draw(info.image, *dc, cell.x + 2, cell.y, wxIMAGELIST_DRAW_TRANSPARENT);
        const int left = cell.x + (hasImage ? kListTextLeftBesideImage : kListTextLeft);
        const int room = cell.x + cell.width - kListTextRightGap - left;
        if (!info.text.IsEmpty() && room > 0) {
            const wxFont* font = m_list->OnGetCellFont(info.row, info.column);
            dc->SetFont(font && font->IsOk() ? *font : m_list->GetFont());
            dc->SetTextForeground(fore);
            dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            // Cut before it is measured, then fitted to the cell with an ellipsis.
            dc->DrawText(mq::ui::FitToWidth(ToWx(mq::ui::CutToCell(info.text, limit)), *dc, room), left, cell.y + 2);
        }
        return true;
    }

private:
    CMFCListCrtlEx* m_list;
    long m_row = 0;
};

gboolean OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, gpointer data) {
    auto* list = static_cast<CMFCListCrtlEx*>(data);
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    GtkTreeModel* model = nullptr;
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, nullptr)) return FALSE;
    gint depth = 0;
    const gint* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
    const CString text = depth > 0 ? list->GetToolTipText(indices[0]) : CString();
    if (!text.IsEmpty()) {
        mq::ui::SetScreenToolTip(tooltip, widget, text.ToUtf8());
        gtk_tree_view_set_tooltip_row(view, tooltip, path);
    }
    gtk_tree_path_free(path);
    return text.IsEmpty() ? FALSE : TRUE;
}

// The focused row across the whole width of the view, in the view's widget coordinates (those of
// the list's client area, header included); false without a focused row.
bool FocusedRowRect(GtkTreeView* view, wxRect& rect) {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path) return false;
    GdkRectangle area{};
    gtk_tree_view_get_background_area(view, path, nullptr, &area);
    gtk_tree_path_free(path);
    if (area.height <= 0) return false;
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(view, 0, area.y, &x, &y);
    rect = wxRect(0, y, gtk_widget_get_allocated_width(GTK_WIDGET(view)), area.height);
    return true;
}

// The top of the rows in the view's widget coordinates (below the header).
int RowsTop(GtkTreeView* view) {
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(view, 0, 0, &x, &y);
    return y;
}

// Drawn after the rows: the theme's own focus mark on a row is faint or missing, and the list
// draws its cells itself.
gboolean OnDrawFocusRing(GtkWidget* widget, cairo_t* cr, gpointer data) {
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    if (!gtk_cairo_should_draw_window(cr, gtk_tree_view_get_bin_window(view))) return FALSE;
    wxRect ring;
    wxColour colour;
    if (!static_cast<CMFCListCrtlEx*>(data)->GetFocusRing(ring, colour)) return FALSE;
    const int top = RowsTop(view);
    cairo_save(cr);
    cairo_rectangle(cr, 0, top, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget) - top);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0);
    cairo_set_line_width(cr, kFocusRingWidth);
    const double half = kFocusRingWidth / 2.0;
    cairo_rectangle(cr, ring.x + half, ring.y + half, ring.width - kFocusRingWidth, ring.height - kFocusRingWidth);
    cairo_stroke(cr);
    cairo_restore(cr);
    return FALSE;
}

// Find-as-you-type compares the typed text with the row's text as shown: the toolkit's own
// comparison reads a model column that holds no text and so found nothing. FALSE for a match.
gboolean SearchMatches(GtkTreeModel* model, gint, const gchar* typed, GtkTreeIter* iter, gpointer data) {
    GtkTreePath* path = gtk_tree_model_get_path(model, iter);
    if (!path) return TRUE;
    gint depth = 0;
    const gint* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
    const int row = depth > 0 ? indices[0] : -1;
    gtk_tree_path_free(path);
    auto* list = static_cast<CMFCListCrtlEx*>(data);
    // The search goes through the rows in order: past the last one the choice is free again.
    if (row == list->GetItemCount() - 1) list->EndFindKeepingChoice();
    return !list->FindBoxFindsRow(row, CString::FromUtf8(typed ? typed : ""));
}

}  // namespace

// Every cell's value is its row: the renderer asks the owner for what to draw.
class CMFCListCrtlEx::CModel : public wxDataViewVirtualListModel {
public:
    void GetValueByRow(wxVariant& value, unsigned row, unsigned) const override { value = static_cast<long>(row); }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }
};

CMFCListCrtlEx::CMFCListCrtlEx() = default;

CMFCListCrtlEx::~CMFCListCrtlEx() {
    // A list deleted with its parent, without Destroy, still writes its file.
    if (GetHandle()) SaveLayout();
    DisconnectFindAsYouType();
}

bool CMFCListCrtlEx::CreateList(const CString& layoutFile, wxWindow* parent, const mq::ui::CListSettings& defaults,
                                wxWindowID id, wxImageList* images, long style) {
    if (!parent) return false;
    mq::ui::CListSettings settings;
    if (!mq::ui::LoadListSettings(layoutFile, settings)) settings = defaults;
    m_table.Assign(settings);
    m_strLayoutFile = layoutFile;
    // Never variable line heights: GTK's fixed-height mode asks for the painted rows only.
    style &= ~static_cast<long>(wxDV_VARIABLE_LINE_HEIGHT);
    if (!wxDataViewCtrl::Create(parent, id, wxDefaultPosition, wxDefaultSize, style | wxDV_MULTIPLE)) return false;
    m_pImages = images;
    m_model = new CModel;
    AssociateModel(m_model.get());
    for (int i = 0; i < m_table.ShownCount(); ++i) AppendListColumn(m_table.Columns()[i]);
    UpdateSortMark();
    Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, &CMFCListCrtlEx::OnHeaderClick, this);
    Bind(wxEVT_DATAVIEW_COLUMN_HEADER_RIGHT_CLICK, &CMFCListCrtlEx::OnHeaderRightClick, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &CMFCListCrtlEx::OnContextMenu, this);
    Bind(wxEVT_CONTEXT_MENU, &CMFCListCrtlEx::OnKeyboardMenu, this);
    ConnectToolTips();
    ConnectFocusRing();
    mq::ui::LetWindowKeysThroughFindBox(*this);
    ConnectFindAsYouType();
    mq::ui::KeepScrollBarRoom(*this);
    return true;
}

void CMFCListCrtlEx::ConnectFindAsYouType() {
    GtkWidget* view = GtkGetTreeView();
    if (!view) return;
    gtk_tree_view_set_search_equal_func(GTK_TREE_VIEW(view), SearchMatches, this, nullptr);
    // The toolkit unchooses the rows as soon as the find box's text changes, before it looks for
    // the text. The list hears of the change first, through a hook on every text entry's changes
    // (and on every key press, for Up and Down in the box):
    // when the text finds no row, the unchoosing is not reported and the rows are chosen again
    // once the search is over.
    g_type_class_ref(GTK_TYPE_ENTRY);  // the entries' "changed" exists from here on
    m_findTextHook = g_signal_add_emission_hook(
        g_signal_lookup("changed", GTK_TYPE_EDITABLE), 0,
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer self) -> gboolean {
            if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]))
                static_cast<CMFCListCrtlEx*>(self)->OnFindTextChanging(g_value_get_object(&values[0]));
            return TRUE;
        },
        this, nullptr);
    // Up and Down in the box look for the next or the previous row found, unchoosing the rows
    // first as well.
    m_findKeyHook = g_signal_add_emission_hook(
        g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0,
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer self) -> gboolean {
            if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
            const auto* event = static_cast<const GdkEventKey*>(g_value_get_boxed(&values[1]));
            if (event && (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_Down ||
                          event->keyval == GDK_KEY_KP_Up || event->keyval == GDK_KEY_KP_Down))
                static_cast<CMFCListCrtlEx*>(self)->OnFindBoxMoving(g_value_get_object(&values[0]));
            return TRUE;
        },
        this, nullptr);
}

void CMFCListCrtlEx::DisconnectFindAsYouType() {
    if (m_findTextHook) g_signal_remove_emission_hook(g_signal_lookup("changed", GTK_TYPE_EDITABLE), m_findTextHook);
    if (m_findKeyHook)
        g_signal_remove_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), m_findKeyHook);
    m_findTextHook = m_findKeyHook = 0;
}

void CMFCListCrtlEx::OnFindTextChanging(void* editable) {
    GtkWidget* view = GtkGetTreeView();
    // The list's own find box: the toolkit connects the box's text entry to the view.
    if (!view || !g_signal_handler_find(editable, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, view)) return;
    m_findEntry = editable;
    KeepChoiceIfNothingFound(gtk_entry_get_text(GTK_ENTRY(editable)));
}

void CMFCListCrtlEx::OnFindBoxMoving(void* widget) {
    if (m_findEntry && gtk_widget_get_toplevel(GTK_WIDGET(m_findEntry)) == widget)
        KeepChoiceIfNothingFound(gtk_entry_get_text(GTK_ENTRY(m_findEntry)));
}

void CMFCListCrtlEx::KeepChoiceIfNothingFound(const char* text) {
    GtkWidget* view = GtkGetTreeView();
    const CString typed = CString::FromUtf8(text ? text : "");
    bool found = !view || typed.IsEmpty() || GetItemCount() == 0;
    for (int row = 0; row < GetItemCount() && !found; ++row) found = FindBoxFindsRow(row, typed);
    if (found || m_bFindKeepsChoice) return;
    m_bFindKeepsChoice = true;
    m_findKeptRows = GetSelectedRows();
    g_signal_handlers_block_matched(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), G_SIGNAL_MATCH_DATA, 0, 0,
                                    nullptr, nullptr, static_cast<wxDataViewCtrl*>(this));
    // Should the search not reach the last row.
    CallAfter([this] { EndFindKeepingChoice(); });
}

void CMFCListCrtlEx::EndFindKeepingChoice() {
    if (!m_bFindKeepsChoice) return;
    m_bFindKeepsChoice = false;
    GtkWidget* view = GtkGetTreeView();
    if (!view) return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    for (int row : m_findKeptRows) {
        if (row >= GetItemCount()) continue;
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
    g_signal_handlers_unblock_matched(selection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                      static_cast<wxDataViewCtrl*>(this));
}

bool CMFCListCrtlEx::FindBoxFindsRow(int row, const CString& typed) {
    if (row < 0 || row >= GetItemCount()) return false;
    // Table entries past the shown columns are the hidden ones: the owner fills them alike.
    int column = -1;
    for (int n = 0; n < static_cast<int>(m_table.Columns().size()) && column < 0 && m_nFindColumnId >= 0; ++n)
        if (m_table.GetColumnTextId(n) == m_nFindColumnId) column = n;
    if (column < 0) {
        GtkWidget* view = GtkGetTreeView();
        GtkTreeViewColumn* leftmost = view ? gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0) : nullptr;
        const auto shown = std::find_if(m_listColumns.begin(), m_listColumns.end(), [&](const wxDataViewColumn* c) {
            return reinterpret_cast<GtkTreeViewColumn*>(c->GetGtkHandle()) == leftmost;
        });
        if (shown == m_listColumns.end()) return false;
        column = static_cast<int>(shown - m_listColumns.begin());
    }
    CListDispInfo info;
    info.row = row;
    info.column = column;
    RequestCell(info);
    return mq::ui::FindBoxFinds(info.text, typed);
}

void CMFCListCrtlEx::ConnectFocusRing() {
    if (GtkWidget* view = GtkGetTreeView()) g_signal_connect_after(view, "draw", G_CALLBACK(OnDrawFocusRing), this);
}

bool CMFCListCrtlEx::GetFocusRing(wxRect& rect, wxColour& colour) const {
    GtkWidget* view = const_cast<CMFCListCrtlEx*>(this)->GtkGetTreeView();
    if (!view || !gtk_widget_has_focus(view) || !FocusedRowRect(GTK_TREE_VIEW(view), rect)) return false;
    // One pixel in from the row's edge, so that it stays apart from a selected neighbour; inside
    // a selected row's highlight, in its text colour.
    if (IsRowSelected(GetFocusedRow())) {
        rect.Deflate(kFocusRingWidth);
        colour = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    } else {
        rect.Deflate(1);
        colour = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    }
    return true;
}

wxPoint CMFCListCrtlEx::KeyboardMenuPoint() const {
    GtkWidget* view = const_cast<CMFCListCrtlEx*>(this)->GtkGetTreeView();
    wxRect row;
    if (view && FocusedRowRect(GTK_TREE_VIEW(view), row))
        return ClientToScreen(wxPoint(row.x + row.height, row.y + row.height / 2));
    return ClientToScreen(wxPoint(0, view ? RowsTop(GTK_TREE_VIEW(view)) : 0));
}

void CMFCListCrtlEx::ConnectToolTips() {
    GtkWidget* view = GtkGetTreeView();
    if (!view) return;
    gtk_widget_set_has_tooltip(view, TRUE);
    g_signal_connect(view, "query-tooltip", G_CALLBACK(OnQueryTooltip), this);
}

void CMFCListCrtlEx::AppendListColumn(const CColumnInfo& info) {
    // Not sortable for GTK: its sortable columns all share the model's one column, so GTK would put
    // the sort mark on every header. The header still reports clicks, and the mark is set on the
    // sorted column alone (UpdateSortMark).
    auto* column = new wxDataViewColumn(ToWx(info.m_strText), new CListCellRenderer(this), 0,
                                        std::max(kMinShownWidth, info.m_nWidth), HeaderAlignment(info.m_nAlign),
                                        wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_REORDERABLE);
    AppendColumn(column);
    m_listColumns.push_back(column);
}

int CMFCListCrtlEx::ListColumnOf(const wxDataViewColumn* column) const {
    const auto it = std::find(m_listColumns.begin(), m_listColumns.end(), column);
    return it == m_listColumns.end() ? -1 : static_cast<int>(it - m_listColumns.begin());
}

void CMFCListCrtlEx::RequestCell(CListDispInfo& info) { FillDispInfo(info); }

void CMFCListCrtlEx::SetItemCount(int count) {
    if (!m_model) return;
    m_model->Reset(static_cast<unsigned>(std::max(0, count)));
    UpdateSortMark();  // the toolkit clears every header's mark when the rows are reset
}

int CMFCListCrtlEx::GetItemCount() const { return m_model ? static_cast<int>(m_model->GetCount()) : 0; }

void CMFCListCrtlEx::RowChanged(int row) {
    if (m_model && row >= 0 && row < GetItemCount()) m_model->RowChanged(static_cast<unsigned>(row));
}

int CMFCListCrtlEx::SelectOnlyItem(int index) {
    std::vector<bool> rows(static_cast<std::size_t>(GetItemCount()), false);
    const int row = mq::ui::SelectOnlyRow(rows, index);
    if (row < 0) return -1;
    const wxDataViewItem item = m_model->GetItem(static_cast<unsigned>(row));
    UnselectAll();
    Select(item);
    SetCurrentItem(item);
    EnsureVisible(item);
    return row;
}

int CMFCListCrtlEx::SetSelection(int mode, int first, bool toggle) {
    const int count = GetItemCount();
    std::vector<bool> rows(static_cast<std::size_t>(count), false);
    wxDataViewItemArray selected;
    GetSelections(selected);
    for (const wxDataViewItem& item : selected) {
        const int row = static_cast<int>(m_model->GetRow(item));
        if (row >= 0 && row < count) rows[row] = true;
    }
    const wxDataViewItem focused = GetCurrentItem();
    const int changed = mq::ui::ApplySelection(rows, mode, first, toggle);
    if (changed == 0) return 0;
    wxDataViewItemArray now;
    for (int row = 0; row < count; ++row) {
        if (rows[row]) now.push_back(m_model->GetItem(static_cast<unsigned>(row)));
    }
    SetSelections(now);
    if (focused.IsOk()) {
        SetCurrentItem(focused);
        EnsureVisible(focused);
    }
    return changed;
}

int CMFCListCrtlEx::GetFocusedRow() const {
    const wxDataViewItem item = GetCurrentItem();
    return item.IsOk() && m_model ? static_cast<int>(m_model->GetRow(item)) : -1;
}

std::vector<int> CMFCListCrtlEx::GetSelectedRows() const {
    std::vector<int> rows;
    if (!m_model) return rows;
    wxDataViewItemArray items;
    GetSelections(items);
    const int count = GetItemCount();
    for (const wxDataViewItem& item : items) {
        const int row = static_cast<int>(m_model->GetRow(item));
        if (row >= 0 && row < count) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CMFCListCrtlEx::SetSelectedRows(const std::vector<int>& rows, int focused) {
    if (!m_model) return false;
    const int count = GetItemCount();
    wxDataViewItemArray items;
    for (int row : rows)
        if (row >= 0 && row < count) items.push_back(m_model->GetItem(static_cast<unsigned>(row)));
    SetSelections(items);
    if (focused < 0 || focused >= count) return false;
    const wxDataViewItem item = m_model->GetItem(static_cast<unsigned>(focused));
    SetCurrentItem(item);
    EnsureVisible(item);
    return true;
}

bool CMFCListCrtlEx::IsRowSelected(int row) const {
    return m_model && row >= 0 && row < GetItemCount() && IsSelected(m_model->GetItem(static_cast<unsigned>(row)));
}

bool CMFCListCrtlEx::GetCellRect(int row, int column, int, wxRect& rect) const {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= static_cast<int>(m_listColumns.size()))
        return false;
    rect = GetItemRect(m_model->GetItem(static_cast<unsigned>(row)), m_listColumns[column]);
    return true;
}

void CMFCListCrtlEx::Sort(int column, bool ascending, bool) {
    wxBusyCursor wait;
    m_table.SetSort(column, ascending);
    UpdateSortMark();
    SortItems(m_table.SortColumn(), m_table.SortAscending());
}

void CMFCListCrtlEx::UpdateSortMark() {
    for (std::size_t i = 0; i < m_listColumns.size(); ++i) {
        if (static_cast<int>(i) == m_table.SortColumn())
            m_listColumns[i]->SetSortOrder(m_table.SortAscending());
        else if (m_listColumns[i]->IsSortKey())
            m_listColumns[i]->UnsetAsSortKey();
    }
}

void CMFCListCrtlEx::OnHeaderClick(wxDataViewEvent& event) {
    const int column = ListColumnOf(event.GetDataViewColumn());
    if (column < 0) return;
    const bool ascending = column == m_table.SortColumn() ? !m_table.SortAscending() : true;
    Sort(column, ascending);
    // The click was on the list: its rows take the keyboard, not the header's button.
    gtk_widget_grab_focus(GtkGetTreeView());
    gtk_widget_queue_draw(GtkGetTreeView());
}

std::unique_ptr<wxMenu> CMFCListCrtlEx::BuildHeaderMenu() const {
    auto menu = std::make_unique<wxMenu>();
    for (const mq::ui::CColumnMenuItem& item : m_table.MenuItems()) {
        menu->AppendCheckItem(item.commandId, ToWx(item.text));
        menu->Check(item.commandId, item.checked);
        menu->Enable(item.commandId, item.enabled);
    }
    return menu;
}

int CMFCListCrtlEx::TrackHeaderMenu(wxMenu& menu) { return GetPopupMenuSelectionFromUser(menu); }

void CMFCListCrtlEx::OnHeaderRightClick(wxDataViewEvent&) {
    std::unique_ptr<wxMenu> menu = BuildHeaderMenu();
    const int command = TrackHeaderMenu(*menu);
    if (command > 0) ToggleColumnCommand(command);
}

void CMFCListCrtlEx::OnContextMenu(wxDataViewEvent& event) {
    OnRightClick(event.GetItem().IsOk() && m_model ? static_cast<int>(m_model->GetRow(event.GetItem())) : -1);
    ShowItemMenu(this, wxGetMousePosition());
}

void CMFCListCrtlEx::OnKeyboardMenu(wxContextMenuEvent& event) {
    // The pointer's menu comes as an item event; this one has no position: a key asked for it.
    if (event.GetPosition() != wxDefaultPosition) {
        event.Skip();
        return;
    }
    ShowItemMenu(this, KeyboardMenuPoint());
}

bool CMFCListCrtlEx::ToggleColumnCommand(int commandId) {
    const mq::ui::CColumnTable::CToggle done = m_table.ToggleCommand(commandId);
    switch (done.kind) {
        case mq::ui::CColumnTable::CToggle::Shown:
            AppendListColumn(m_table.Columns()[done.listColumn]);
            UpdateSortMark();
            return true;
        case mq::ui::CColumnTable::CToggle::Hidden:
            DeleteColumn(m_listColumns[done.listColumn]);
            m_listColumns.erase(m_listColumns.begin() + done.listColumn);
            // The rows follow the mark: column 0, the same direction.
            Sort(0, m_table.SortAscending());
            gtk_widget_queue_draw(GtkGetTreeView());
            return true;
        default: return false;
    }
}

mq::ui::CListSettings CMFCListCrtlEx::CurrentLayout() const {
    std::vector<int> order, widths;
    for (wxDataViewColumn* column : m_listColumns) {
        order.push_back(GetColumnPosition(column));
        const int fixed = gtk_tree_view_column_get_fixed_width(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
        widths.push_back(fixed > 0 ? fixed : column->GetWidth());  // the last column may be drawn wider
    }
    return m_table.SaveTable(order, widths);
}

void CMFCListCrtlEx::SaveLayout() {
    if (m_bSaved || m_strLayoutFile.IsEmpty()) return;
    m_bSaved = true;
    mq::ui::SaveListSettings(m_strLayoutFile, CurrentLayout());  // a file that cannot be written is not reported
}

bool CMFCListCrtlEx::Destroy() {
    SaveLayout();
    DisconnectFindAsYouType();
    return wxDataViewCtrl::Destroy();
}
