/*
 * Wires the vigilet list widget to CTaskListModel and registers the list's images. CTaskListCtrl
 * holds no rows: each cell, colour, font and tooltip is asked of the model by row when painted.
 * CTaskView runs every rebuild or re-sort through KeepChosen, which captures the chosen vigilets
 * by path, lets the change run, and then reselects them by their new rows. Selection changes, from
 * the toolkit's signals or from the program, end in FollowChoice, which updates the information
 * record and tells the host. Toolkit signals are coalesced through ChoiceChanging into one
 * deferred call.
 */
#include "TaskView.h"

#include "ImageTable.h"
#include "ResStrings.h"
#include "WxText.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include <string>

using namespace mq::vigilets;

namespace {

// Resource ids: the status images and the vigilet icons, as registered with the image table.
constexpr int kStatusImages = 425;
constexpr int kVigiletIcons = 427;

// The 87 vigilet icons: eight shapes in eleven colours, the project's own drawings.
const std::vector<std::string>& VigiletIconSvgs() {
    // Built once on first use; the vector is static, so the c_str pointers handed out later stay
    // valid for the program's life.
    static const std::vector<std::string> svgs = [] {
        static const char* const colours[] = {"#3465a4", "#4e9a06", "#cc0000", "#f57900", "#75507b", "#c17d11",
                                              "#edd400", "#555753", "#06989a", "#a40000", "#204a87"};
        static const char* const shapes[] = {
            R"(<circle cx="8" cy="8" r="6.5" fill="%1"/><circle cx="8" cy="8" r="2.5" fill="#fff"/>)",
            R"(<rect x="2" y="2" width="12" height="12" rx="2" fill="%1"/><path d="M5 8h6" stroke="#fff" stroke-width="2"/>)",
            R"(<path d="M8 1l7 7-7 7-7-7z" fill="%1"/>)",
            R"(<path d="M8 1.5l6.5 12.5h-13z" fill="%1"/>)",
            R"(<path d="M8 1l2 4.6 5 .5-3.8 3.3 1.1 4.9L8 11.8 3.7 14.3l1.1-4.9L1 6.1l5-.5z" fill="%1"/>)",
            R"(<path d="M3 1.5h7l3 3v10H3z" fill="#fff" stroke="%1"/><path d="M5 7h6M5 9.5h6M5 12h4" stroke="%1"/>)",
            R"(<circle cx="8" cy="8" r="6.5" fill="none" stroke="%1" stroke-width="1.5"/><path d="M1.5 8h13M8 1.5c-3 3.5-3 9.5 0 13M8 1.5c3 3.5 3 9.5 0 13" stroke="%1" fill="none"/>)",
            R"(<path d="M2 3h12v8H7l-3 3v-3H2z" fill="%1"/>)",
        };
        std::vector<std::string> out;
        for (int i = 0; i < kVigiletIconCount; ++i) {
            std::string body = shapes[i % 8];
            // The colour steps one further each time the shapes repeat, so a shape changes colour
            // between rounds: i=0 gives shape 0 with colour 0, i=8 gives shape 0 with colour
            // (1+8)%11=9, and i=86 gives shape 6 with colour (10+86)%11=8.
            const std::string colour = colours[(i / 8 + i) % 11];
            // Searches from the start each time, replacing every placeholder; the inserted colour
            // contains no placeholder, so the loop ends.
            for (size_t at; (at = body.find("%1")) != std::string::npos;) body.replace(at, 2, colour);
            out.push_back(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)" + body + "</svg>");
        }
        return out;
    }();
    return svgs;
}

// Maps a column's position in the list to the string id the model keys columns by.
int StringIdOfColumn(const CMFCListCrtlEx& list, int column) { return list.GetColumnTextId(column); }

// The toolkit's selection or cursor of the list's rows changed, by the user or by the program.
void OnChoiceSignal(gpointer, gpointer view) { static_cast<CTaskView*>(view)->ChoiceChanging(); }

}  // namespace

void RegisterTaskListImages() {
    // Registration happens once; every later call returns here.
    if (mq::ui::HasImages(kVigiletIcons)) return;
    std::vector<mq::ui::CImageSpec> specs;
    for (const std::string& svg : VigiletIconSvgs()) specs.push_back({nullptr, svg.c_str()});
    mq::ui::RegisterImages(kVigiletIcons, std::move(specs));
}

void FillVigiletIcons(wxImageList& images) {
    RegisterTaskListImages();
    for (int i = 0; i < kVigiletIconCount; ++i)
        images.Add(mq::ui::GetImage(kVigiletIcons, static_cast<size_t>(i), wxSize(16, 16)).GetBitmap(wxSize(16, 16)));
}

void FillLargeVigiletIcons(CImageList& icons) {
    // A list not yet created, or one already holding images, is left untouched, so repeated calls
    // do not add the icons twice.
    if (!icons.IsCreated() || icons.GetImageCount() > 0) return;
    RegisterTaskListImages();
    const wxSize size(icons.GetWidth(), icons.GetHeight());
    for (int i = 0; i < kVigiletIconCount; ++i) {
        const CIconData icon =
            IconDataOf(mq::ui::GetImage(kVigiletIcons, static_cast<size_t>(i), size).GetBitmap(size));
        icons.Add(&icon);
    }
}

CIconData IconDataOf(const wxBitmap& bitmap) {
    CIconData icon;
    // An invalid bitmap gives an icon of zero size with no pixels.
    if (!bitmap.IsOk()) return icon;
    const wxImage image = bitmap.ConvertToImage();
    icon.width = image.GetWidth();
    icon.height = image.GetHeight();
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            // An image without an alpha channel is taken as fully opaque.
            const uint32_t alpha = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
            // Packs alpha, red, green and blue into one word; an opaque pure red pixel gives
            // 0xFFFF0000.
            icon.pixels.push_back(alpha << 24 | uint32_t(image.GetRed(x, y)) << 16 |
                                  uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y));
        }
    }
    return icon;
}

void FillTaskListImages(wxImageList& images) {
    const wxSize size(16, 16);
    for (int i = 0; i < kStatusImageCount; ++i) {
        wxBitmap bitmap;
        if (mq::ui::HasImages(kStatusImages))
            bitmap = mq::ui::GetImage(kStatusImages, static_cast<size_t>(i), size).GetBitmap(size);
        // A status image that is missing or fails to load becomes a blank 32-bit bitmap with
        // alpha, so the nine status slots stay at 0-8 and the vigilet icons still start at 9.
        if (!bitmap.IsOk()) {
            bitmap.Create(size, 32);
            bitmap.UseAlpha();
        }
        images.Add(bitmap);
    }
    // The vigilet icons follow at index 9, matching kStatusImageCount.
    FillVigiletIcons(images);
}

mq::ui::CListSettings DefaultTaskListLayout() {
    mq::ui::CListSettings settings;
    for (const CColumnDefault& column : DefaultListColumns()) {
        CColumnInfo info;
        info.m_nTextId = column.id;
        info.m_strText = LoadResString(static_cast<unsigned>(column.id));
        info.m_nWidth = column.width;
        info.m_bShow = column.show;
        info.m_nAlign = column.align;
        settings.columns.push_back(info);
    }
    settings.sortColumn = 1;  // "Name"
    settings.sortOrder = 1;   // ascending
    return settings;
}

// ---- the list control

void CTaskListCtrl::BindEvents() {
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &CTaskListCtrl::OnSelectionChanged, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &CTaskListCtrl::OnActivated, this);
    // A bold copy of the list's font, handed out by OnGetCellFont for running rows.
    m_Bold = GetFont().Bold();
    // The toolkit reports the user's changes of the selection only; its own signals tell of
    // every change, the program's too (a new row count, the copies chosen after Duplicate).
    if (GtkWidget* tree = GtkGetTreeView()) {
        // The view's address is the signal data; UnbindEvents disconnects by that same pointer, so
        // the selection hook and the cursor hook are both removed.
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), "changed", G_CALLBACK(OnChoiceSignal),
                         &m_View);
        g_signal_connect(tree, "cursor-changed", G_CALLBACK(OnChoiceSignal), &m_View);
    }
}

void CTaskListCtrl::UnbindEvents() {
    if (GtkWidget* tree = GtkGetTreeView()) {
        g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), &m_View);
        g_signal_handlers_disconnect_by_data(tree, &m_View);
    }
}

void CTaskListCtrl::FillDispInfo(CListDispInfo& info) {
    if (info.row >= 0) {
        // The counter grows to cover the highest row asked for; a negative row is not counted.
        if (static_cast<size_t>(info.row) >= m_CellRequests.size()) m_CellRequests.resize(info.row + 1, 0);
        ++m_CellRequests[static_cast<size_t>(info.row)];
    }
    CCell cell;
    // The result is ignored: for a row outside the visible rows the cell stays empty with image
    // -1.
    m_View.Model().Cell(info.row, StringIdOfColumn(*this, info.column), cell, info.maxLength);
    info.text = cell.text;
    info.image = cell.image;
}

void CTaskListCtrl::SortItems(int column, bool ascending) {
    CTaskListModel& model = m_View.Model();
    // The rows move; the vigilets chosen stay chosen.
    m_View.KeepChosen([&] {
        // A real column position becomes its string id; a negative code (-1 saved sort, -2 current
        // column) is passed through along with the list's own sort column and direction, which the
        // model uses only for -1.
        if (column >= 0) {
            model.Sort(StringIdOfColumn(*this, column), ascending);
        } else {
            model.Sort(column, ascending, StringIdOfColumn(*this, GetSortColumn()), IsSortAscending());
        }
    });
    Refresh();
    // Also asks the toolkit's tree view to redraw, beyond the wx refresh.
    if (GtkWidget* tree = GtkGetTreeView()) gtk_widget_queue_draw(tree);
}

int CTaskListCtrl::GetColumnKind(int column) { return ColumnKind(StringIdOfColumn(*this, column)); }

CString CTaskListCtrl::GetToolTipText(int row) { return m_View.Model().ToolTip(row); }

void CTaskListCtrl::ShowItemMenu(wxWindow* window, const wxPoint& screenPoint) {
    if (m_View.Host()) m_View.Host()->ShowRowMenu(window, screenPoint);
}

void CTaskListCtrl::OnRightClick(int row) {
    // The row clicked becomes the only one selected; the menu key keeps the selection.
    if (row >= 0) m_View.SelectRow(row);
}

wxColour CTaskListCtrl::OnGetCellTextColor(int row, int) {
    // Style locks the entries for each call, once per painted cell.
    if (m_View.Model().Style(row).grey) return wxColour(182, 182, 182);
    return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
}

wxColour CTaskListCtrl::OnGetCellBkColor(int, int) { return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW); }

// Null leaves the cell in the list's default font.
const wxFont* CTaskListCtrl::OnGetCellFont(int row, int) { return m_View.Model().Style(row).bold ? &m_Bold : nullptr; }

void CTaskListCtrl::OnSelectionChanged(wxDataViewEvent& event) {
    // Skipped so the base list still handles the selection event.
    event.Skip();
    // The user's choice shows at once.
    m_View.FollowChoice();
}

void CTaskListCtrl::OnActivated(wxDataViewEvent&) {
    if (m_View.Host()) m_View.Host()->EditFocusedVigilet();
}

// ---- the view

CTaskView::CTaskView(wxWindow* parent, CTaskBase& tasks, std::mutex& lock, ITaskViewHost* host,
                     const CString& layoutFile)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE), m_Model(tasks, lock), m_pHost(host) {
    // The images exist before the list is created, because the list is given their address.
    FillTaskListImages(m_Images);
    m_pList = new CTaskListCtrl(*this);
    // A missing or damaged layout file gives the default columns, written back on close.
    if (!m_pList->CreateList(layoutFile, this, DefaultTaskListLayout(), CTaskListCtrl::kControlId, &m_Images,
                             wxDV_ROW_LINES | wxBORDER_NONE)) {
        // Without a list the view stays empty; every method below checks m_pList first.
        delete m_pList;
        m_pList = nullptr;
        return;
    }
    m_pList->BindEvents();
    // Letters typed into the list find a vigilet by its name.
    m_pList->SetFindColumn(COLUMN_NAME);
    // The list fills the view, but never with less than its least size: a sizer would squeeze it
    // below what its scroll bars need when the window is made small (it is cut off instead).
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!m_pList) return;
        const wxSize client = GetClientSize(), least = m_pList->GetMinSize();
        m_pList->SetSize(0, 0, std::max(client.x, least.x), std::max(client.y, least.y));
    });
    // The order starts as the layout file has it.
    m_Model.Sort(COLUMN_NAME, true);
    if (m_pList->GetSortColumn() >= 0)
        m_Model.Sort(-1, true, m_pList->GetColumnTextId(m_pList->GetSortColumn()), m_pList->IsSortAscending());
}

CTaskView::~CTaskView() {
    // The list goes first: destroying it writes its layout file.
    if (m_pList) m_pList->UnbindEvents();
    // Destroy rather than delete, so wx tears the window down and the list writes its layout file.
    if (m_pList) m_pList->Destroy();
    m_pList = nullptr;
}

bool CTaskView::ReloadVigiletList(bool read, int filter, bool sortBySaved) {
    // An unread list shows no rows and reports false.
    if (!read) {
        ShowNoRows();
        return false;
    }
    return ApplyFilter(filter, sortBySaved);
}

bool CTaskView::ApplyFilter(int filter, bool sortBySaved) {
    wxBusyCursor wait;
    // Nested KeepChosen calls inside RefreshList and SortItems only run their change, so the
    // selection is captured once before the filter and restored once after the sort.
    KeepChosen([&] {
        m_Model.ApplyFilter(filter);
        RefreshList(true, sortBySaved);
    });
    return true;
}

void CTaskView::RefreshList(bool sort, bool sortBySaved) {
    KeepChosen([&] {
        if (m_pList) {
            // The row count is set before sorting, so the list matches the model's new rows.
            m_pList->SetItemCount(m_Model.RowCount());
            if (sort) {
                if (sortBySaved)
                    m_pList->SortItems(-1, m_pList->IsSortAscending());
                else
                    m_pList->SortItems(-2, m_Model.IsSortAscending());
            }
        } else if (sort) {
            // Without a list there is no saved column, so the model re-sorts by its current one.
            m_Model.Sort(-2, m_Model.IsSortAscending());
        }
        // The path index must follow the final order; the reselection after this change looks rows
        // up through it.
        m_Model.RebuildPathIndex();
    });
    UpdateCounts();
}

void CTaskView::ShowNoRows() {
    // The live list stays as it is (runs go on in it); the list shows nothing.
    m_Model.ClearRows();
    if (m_pList) m_pList->SetItemCount(0);
    // No focus is kept, so SelectKeptOrFirstRow falls back to row 0.
    m_bFocusKept = false;
    UpdateCounts();
}

CChosenVigilets CTaskView::ChosenVigilets() const { return m_Model.ChosenOf(GetSelectedRows(), GetFocusedRow()); }

bool CTaskView::ChooseAgain(const CChosenVigilets& chosen) {
    if (!m_pList) return false;
    const CChosenRows rows = m_Model.RowsOf(chosen);
    const bool focused = m_pList->SetSelectedRows(rows.selected, rows.focused);
    // Once the command that changes the rows is done: a removed vigilet's place is taken by the
    // row its command chooses then, without "No information" shown in between.
    ChoiceChanging();
    return focused;
}

void CTaskView::KeepChosen(const std::function<void()>& change) {
    // Inside another change, or without a list, the change only runs; capturing here would read
    // rows that are half rebuilt.
    if (m_bKeepingChosen || !m_pList) {
        change();
        return;
    }
    // Captured from the rows as last indexed, before the change moves them.
    const CChosenVigilets chosen = ChosenVigilets();
    m_bKeepingChosen = true;
    change();
    m_bKeepingChosen = false;
    // Read by SelectKeptOrFirstRow to decide between keeping the focus and selecting row 0.
    m_bFocusKept = ChooseAgain(chosen);
}

void CTaskView::SelectKeptOrFirstRow() {
    if (!m_pList) return;
    if (m_bFocusKept && GetFocusedRow() >= 0)
        m_pList->SetFocus();
    else
        SelectRow(0);
}

void CTaskView::UpdateCounts() {
    if (m_pHost) m_pHost->UpdateListCounts(m_Model.Counts());
}

bool CTaskView::SelectVigilet(const CString& path) {
    const int row = m_Model.RowOfPath(path);
    if (row < 0) return false;
    SelectRow(row);
    return true;
}

int CTaskView::SelectVigilets(const std::vector<CString>& paths) {
    // The count returned is always the number of paths given, whether or not each one was found.
    if (!m_pList) return static_cast<int>(paths.size());
    m_pList->SetFocus();
    std::vector<int> rows;
    int first = -1;
    for (const CString& path : paths) {
        const int row = m_Model.RowOfPath(path);
        // The path index can be ahead of the list's row count, so rows beyond it are skipped.
        if (row < 0 || row >= m_pList->GetItemCount()) continue;
        rows.push_back(row);
        if (first < 0) first = row;
    }
    // The first path found, in the order given, takes the focus; when none is found the focus is
    // -1.
    m_pList->SetSelectedRows(rows, first);
    FollowChoice();
    return static_cast<int>(paths.size());
}

int CTaskView::GetFocusedRow() const { return m_pList ? m_pList->GetFocusedRow() : -1; }

void CTaskView::SelectRow(int row) {
    if (!m_pList) return;
    // A negative row becomes 0; with zero rows nothing is selected, and FollowChoice then clears
    // the record.
    if (row < 0) row = 0;
    m_pList->SetFocus();
    if (m_pList->GetItemCount() > 0) m_pList->SelectOnlyItem(row);
    FollowChoice();
}

std::vector<int> CTaskView::GetSelectedRows() const {
    return m_pList ? m_pList->GetSelectedRows() : std::vector<int>();
}

bool CTaskView::HasSelection() const { return m_pList && m_pList->GetSelectedItemsCount() > 0; }

void CTaskView::RepaintRows(const std::vector<CString>& paths) {
    if (!m_pList) return;
    // Taken before repainting, so each repainted row is checked against the row chosen before the
    // repaint.
    const int chosen = ChosenRow();
    bool chosenChanged = false;
    for (int row : m_Model.RowsOfPaths(paths)) {
        m_pList->RowChanged(row);
        ++m_nRepaintedRows;
        chosenChanged = chosenChanged || row == chosen;
    }
    // The information pane follows what a run changes in the chosen vigilet (its last run).
    if (chosenChanged) FollowChoice();
}

int CTaskView::ChosenRow() const {
    if (!m_pList) return -1;
    const int focused = GetFocusedRow();
    // The focused row counts only while it is selected; otherwise the lowest selected row is
    // chosen.
    if (focused >= 0 && m_pList->IsRowSelected(focused)) return focused;
    const std::vector<int> selected = GetSelectedRows();
    return selected.empty() ? -1 : selected.front();
}

void CTaskView::ChoiceChanging() {
    // A program change, such as selecting several copies, fires many signals; only one deferred
    // FollowChoice is posted until it has run.
    if (m_bFollowPending) return;
    m_bFollowPending = true;
    CallAfter([this] {
        m_bFollowPending = false;
        FollowChoice();
    });
}

void CTaskView::FollowChoice() {
    CInfoRecord record;
    const int row = ChosenRow();
    // A row whose record cannot be read gives an empty record, the same as no row.
    if (row >= 0 && !m_Model.Record(row, record)) record = CInfoRecord();
    // An unchanged record returns here, so repeated calls cost one record read.
    if (record == m_Record) return;
    m_Record = record;
    // A hidden list keeps the record; the window shows it when the list is shown again.
    if (!m_pHost || !m_pHost->IsListViewShown() || !IsShown()) return;
    // The second field is the file name; an empty one, as in an empty record, means no vigilet is
    // chosen.
    if (m_Record[1].IsEmpty()) {
        m_pHost->ShowNoInformation();
        return;
    }
    m_pHost->ShowInformation(CTaskListCtrl::kInformationTemplate, m_Record);
    m_pHost->ShowChosenInMessagePane();
}
