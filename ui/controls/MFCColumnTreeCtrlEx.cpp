#include "MFCColumnTreeCtrlEx.h"

#include "ResStrings.h"
#include "WxText.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>

using mq::ui::CTreeNode;

namespace {

// After the tree view has drawn its rows: a dotted ring around the current row while the tree
// has the keyboard focus (GTK shows none after a click, and none with the rows' own drawing).
gboolean OnDrawFocusRow(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* tree = static_cast<CMFCColumnTreeCtrlEx*>(data);
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    GdkWindow* bin = gtk_tree_view_get_bin_window(view);
    if (!bin || !gtk_widget_has_focus(widget) || !gtk_cairo_should_draw_window(cr, bin)) return FALSE;
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path) return FALSE;
    GdkRectangle row;
    gtk_tree_view_get_background_area(view, path, nullptr, &row);
    const bool selected = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(view), path);
    gtk_tree_path_free(path);
    if (row.height <= 0) return FALSE;
    const wxColour colour =
        wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    cairo_save(cr);
    gtk_cairo_transform_to_window(cr, widget, bin);
    const double dots[] = {1.0, 1.0};
    cairo_set_dash(cr, dots, 2, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0);
    cairo_rectangle(cr, 0.5, row.y + 0.5, gdk_window_get_width(bin) - 1.0, row.height - 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
    tree->CountFocusRing();
    return FALSE;
}

// Chosen rows are drawn in the selection's colours only while the tree has the keyboard; without
// it, in a light tint of them with the text's own colour, so the user sees which tree the keys
// go to. GTK marks a chosen row "focused" exactly while its tree has the keyboard.
void TintChosenRowsWithoutKeyboard(GtkWidget* view) {
    const wxColour mark = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const auto blend = [](int a, int b) { return (a + 3 * b) / 4; };
    const wxColour tint(blend(mark.Red(), ground.Red()), blend(mark.Green(), ground.Green()),
                        blend(mark.Blue(), ground.Blue()));
    const wxString css = wxString::Format(
        "treeview.view:selected:not(:focus) { background-color: %s; color: %s; }", tint.GetAsString(wxC2S_CSS_SYNTAX),
        wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT).GetAsString(wxC2S_CSS_SYNTAX));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

int Alignment(int format) {
    return (format & 1) ? wxALIGN_RIGHT : (format & 2) ? wxALIGN_CENTER_HORIZONTAL : wxALIGN_LEFT;
}

}  // namespace

// The info tip: the item's texts on their lines in a small window by the pointer that takes
// neither the focus nor the pointer.
class CInfoTipWindow : public wxPopupWindow {
public:
    explicit CInfoTipWindow(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE) {
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
        SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
        // Clicks go through it to the rows below.
        cairo_region_t* none = cairo_region_create();
        gtk_widget_input_shape_combine_region(GetHandle(), none);
        cairo_region_destroy(none);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            dc.DrawText(m_Text, kPadding, kPadding);
        });
    }
    void ShowText(const CString& text, const wxPoint& at) {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        // Each line as wide as the screen at most, cut before it is measured (a name of megabytes).
        const int most = std::max(0, wxGetClientDisplayRect().width - 2 * kPadding - 2);
        m_Text.clear();
        for (int from = 0; from <= text.GetLength();) {
            int end = text.Find(u'\n', from);
            if (end < 0) end = text.GetLength();
            if (from > 0) m_Text += "\n";
            m_Text += mq::ui::FitToWidth(
                mq::ui::ToWx(mq::ui::CutToCell(text.Mid(from, std::min(end - from, most + 1)), most)), dc, most);
            from = end + 1;
        }
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(m_Text, &width, &height);
        const wxSize size(width + 2 * kPadding + 2, height + 2 * kPadding + 2);
        // Whole on the screen of the pointer.
        const wxRect screen = wxGetClientDisplayRect();
        wxPoint place = at;
        place.x = std::max(screen.x, std::min(place.x, screen.GetRight() - size.x));
        if (place.y + size.y > screen.GetBottom()) place.y = at.y - 40 - size.y;
        SetSize(wxRect(place, size));
        Show();
        Refresh();
    }
    const wxString& GetText() const { return m_Text; }

private:
    static constexpr int kPadding = 3;
    wxString m_Text;
};

CMFCColumnTreeCtrlEx::CMFCColumnTreeCtrlEx() = default;

CMFCColumnTreeCtrlEx::~CMFCColumnTreeCtrlEx() { m_TipTimer.Stop(); }

wxString CMFCColumnTreeCtrlEx::GetShownInfoTip() const {
    return m_pTip && m_pTip->IsShown() ? m_pTip->GetText() : wxString();
}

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
        g_signal_connect_after(view, "draw", G_CALLBACK(OnDrawFocusRow), this);
        if (m_nOptions & kTreeOwnDrawing) TintChosenRowsWithoutKeyboard(view);
    }
    GetMainWindow()->Bind(wxEVT_MOTION, &CMFCColumnTreeCtrlEx::OnMouseMove, this);
    for (const wxEventTypeTag<wxMouseEvent>& type :
         {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_MOUSEWHEEL, wxEVT_LEAVE_WINDOW})
        GetMainWindow()->Bind(type, [this](wxMouseEvent& event) {
            event.Skip();
            HideInfoTip();
        });
    GetMainWindow()->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        event.Skip();
        HideInfoTip();
    });
    m_TipTimer.Bind(wxEVT_TIMER, &CMFCColumnTreeCtrlEx::OnTipTimer, this);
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
    // A chosen row shows the selection's colours only while the tree has the keyboard.
    GtkWidget* view = GtkGetTreeView();
    const bool selected = (state & wxDATAVIEW_CELL_SELECTED) != 0 && view && gtk_widget_has_focus(view);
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
        // No character is narrower than a pixel: no more than the row's lines hold is wrapped.
        const std::vector<CString> lines = mq::ui::WrapCellText(
            mq::ui::CutToCell(mq::ui::ColumnText(node.text, column), std::max(0, r.width) * rowLines), r.width,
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
    // Cut to the cell before it is measured: a name of megabytes would take seconds to lay out
    // and overflow the layout's coordinates, drawing it over the image.
    const wxString first = mq::ui::FitToWidth(ToWx(mq::ui::CutToCell(firstLine, r.width)), dc, r.width);
    dc.DrawLabel(first, r, wxALIGN_LEFT | (root || !twoLines ? wxALIGN_CENTER_VERTICAL : wxALIGN_TOP));
    if (twoLines) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(second);
        const wxString line = mq::ui::FitToWidth(ToWx(mq::ui::CutToCell(secondLine, r.width)), dc, r.width);
        dc.DrawLabel(line, r, wxALIGN_LEFT | wxALIGN_BOTTOM);
    }
}

HTREEITEM CMFCColumnTreeCtrlEx::ItemUnderPointer() const {
    if (!IsShownOnScreen() || !GetScreenRect().Contains(wxGetMousePosition())) return nullptr;
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    wxDataViewCtrl::HitTest(ScreenToClient(wxGetMousePosition()), item, column);
    return item.IsOk() && IsValidItem(FromItem(item)) ? FromItem(item) : nullptr;
}

void CMFCColumnTreeCtrlEx::TrackInfoTip() {
    const HTREEITEM item = ItemUnderPointer();
    if (m_pTip && m_pTip->IsShown() && item == m_TipItem) return;
    HideInfoTip();
    m_TipItem = item;
    // The tip shows once the pointer rests on the item for the delay.
    if (item && !mq::ui::InfoTipText(GetItemFullText(item)).IsEmpty()) m_TipTimer.StartOnce(kInfoTipDelayMs);
}

void CMFCColumnTreeCtrlEx::HideInfoTip() {
    m_TipTimer.Stop();
    m_TipItem = nullptr;
    if (m_pTip) m_pTip->Hide();
}

void CMFCColumnTreeCtrlEx::OnTipTimer(wxTimerEvent&) {
    const HTREEITEM item = ItemUnderPointer();
    const bool shown = m_pTip && m_pTip->IsShown();
    if (!item || item != m_TipItem) {
        HideInfoTip();
        return;
    }
    if (shown) return;  // still on its item
    const CString text = mq::ui::InfoTipText(GetItemFullText(item));
    if (text.IsEmpty()) return;
    if (!m_pTip) m_pTip = new CInfoTipWindow(this);
    m_pTip->ShowText(text, wxGetMousePosition() + wxPoint(0, 20));
    // While it shows, the tip goes once the pointer leaves its item.
    m_TipTimer.Start(100);
}

void CMFCColumnTreeCtrlEx::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    TrackInfoTip();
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
