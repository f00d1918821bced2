// The web constructor's lower pane: the element under the pointer and the picked elements.
#include "MessageBoxParams.h"
#include "ProgramResources.h"
#include "TaskConstructorDlg.h"
#include "WxText.h"

#include <wx/settings.h>

#include <algorithm>

using mq::ui::ToWx;

namespace mq::vigilets {

// ---- the list

void CWebTaskItemsListCtrl::FillDispInfo(CListDispInfo& info) { info.text = GetItemText(info.row, info.column); }

CString CWebTaskItemsListCtrl::GetItemText(int row, int column) {
    return m_Dialog.Model().GetItemText(row, GetColumnTextId(column));
}

void CWebTaskItemsListCtrl::SortItems(int column, bool ascending) {
    m_Dialog.Model().SortItems(GetColumnTextId(column), ascending);
    Refresh(false);
}

int CWebTaskItemsListCtrl::GetColumnKind(int column) {
    return CTaskConstructorModel::GetColumnKind(GetColumnTextId(column));
}

// The model picks the row's colour and receives the system window colour as the fallback, packed
// as a COLORREF with red in the low byte. The return unpacks it in that order: for example,
// 0x000080FF gives red 255, green 128 and blue 0.
wxColour CWebTaskItemsListCtrl::OnGetCellBkColor(int row, int) {
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const COLORREF fallback = RGB(window.Red(), window.Green(), window.Blue());
    const COLORREF c = m_Dialog.Model().GetRowColor(row, fallback);
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Passing false only resyncs the row count and redraws every row. Passing true first re-sorts the
// model, so the rows show its new order.
void CWebTaskItemsListCtrl::Refresh(bool reSort) {
    if (reSort) m_Dialog.Model().ReSort();
    const int count = static_cast<int>(m_Dialog.Model().Items().size());
    if (count != GetItemCount()) SetItemCount(count);
    for (int row = 0; row < count; ++row) RowChanged(row);
}

// Returns the first selected row, or -1 when none is selected.
int CWebTaskItemsListCtrl::GetSelectionMark() const {
    // The loop is bounded by the smaller of the list's row count and the model's item count. A
    // caller can then index Items() with the result even while the list's count lags behind the
    // model.
    const int count = std::min(GetItemCount(), static_cast<int>(m_Dialog.Model().Items().size()));
    for (int row = 0; row < count; ++row)
        if (IsRowSelected(row)) return row;
    return -1;
}

// ---- the elements view

bool CWebTaskItemsView::CreateView(wxWindow* parent, wxWindowID id) {
    if (!Create(parent, id)) return false;
    // A toolbar that fails to build only skips relabelling the change button. The view is still
    // created without it.
    if (CreateToolbar(487, 557)) GetToolbar()->SetButtonTextById(kCmdChangeElement, 341);
    // A layout file that is missing or damaged gives the built-in columns: the list is always made.
    m_pList = new CWebTaskItemsListCtrl(m_Dialog);
    if (!m_pList->CreateList(m_Dialog.Environment().dataFolder + kItemsListLayoutFile, this, ItemsListLayout(), 1025,
                             nullptr, wxDV_SINGLE | wxDV_ROW_LINES)) {
        // When the list cannot be built, m_pList stays null. Both commands then find no selection
        // and return at once.
        m_pList->Destroy();
        m_pList = nullptr;
    } else {
        SetChild(m_pList);
        // Activating a row, as with a double-click, runs the same command as the toolbar's change
        // button.
        m_pList->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { OnChangeElement(); });
    }
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnChangeElement(); }, kCmdChangeElement);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRemoveElement(); }, kCmdRemoveElement);
    // Both commands are enabled by the same model check, on every UI update.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(m_Dialog.Model().ElementCommandsEnabled()); },
        kCmdChangeElement);
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(m_Dialog.Model().ElementCommandsEnabled()); },
        kCmdRemoveElement);
    return true;
}

// Applies the same enable rule to the toolbar directly, for callers that need it at once rather
// than at the next update-UI pass.
void CWebTaskItemsView::UpdateCommands() {
    if (CMFCToolbarEx* toolbar = GetToolbar()) {
        const bool enabled = m_Dialog.Model().ElementCommandsEnabled();
        toolbar->EnableTool(kCmdChangeElement, enabled);
        toolbar->EnableTool(kCmdRemoveElement, enabled);
    }
}

void CWebTaskItemsView::OnChangeElement() {
    const int row = m_pList ? m_pList->GetSelectionMark() : -1;
    if (row < 0) return;
    // The item is copied, not referenced, because the lambda below keeps it until the page's
    // script answers. By then the model's vector may have changed.
    const CMonitoringItem item = m_Dialog.Model().Items()[static_cast<size_t>(row)];
    if (item.m_SubItems.empty()) return;
    CTabControlView* tabs = m_Dialog.GetTabView();
    CResultPageView* visual = tabs ? tabs->GetVisualView() : nullptr;
    if (!visual) return;
    // Only the first sub-item is looked up on the page.
    const CMonitoringSubItem& sub = item.m_SubItems.front();
    // The token lets the callback return without touching the visual view if that view was
    // destroyed before the script replied.
    std::weak_ptr<bool> alive = visual->AliveToken();
    visual->FindElementByMarker(sub.m_strUniqueId, sub.m_strTagName,
                                [visual, alive, item](std::optional<CPageElementInfo> element) {
                                    // Nothing is edited when the element is not found or the copy
                                    // has changed since the lookup began.
                                    if (alive.expired() || !element) return;
                                    visual->EditPart(item, *element, false);
                                });
}

void CWebTaskItemsView::OnRemoveElement() {
    // The question comes before anything else. Any answer but Yes leaves the model, the page and
    // the list as they were.
    if (m_Dialog.Message(544, MB_DONOTASKAGAIN, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
    const int row = m_pList ? m_pList->GetSelectionMark() : -1;
    if (row < 0) return;
    CTaskConstructorModel& model = m_Dialog.Model();
    // The item is copied before RemoveItem so its sub-items are still there for restoring the
    // page's elements afterwards.
    const CMonitoringItem item = model.Items()[static_cast<size_t>(row)];
    model.RemoveItem(row);
    CTabControlView* tabs = m_Dialog.GetTabView();
    if (CResultPageView* visual = tabs ? tabs->GetVisualView() : nullptr) {
        // Each removed sub-item's element is restored on the page copy. The remaining items are
        // then marked again.
        for (const CMonitoringSubItem& sub : item.m_SubItems)
            visual->RestoreElement(sub.m_strUniqueId, sub.m_strTagName);
        visual->MarkItems();
    }
    // Reached only with a valid row, so m_pList is non-null here.
    m_pList->UnselectAll();
    m_Dialog.RefreshItems();
}

// ---- the lower pane

bool CBottomTabControlView::CreateClient(wxWindow* parent) {
    if (!CTabViewEx::CreateClient(parent)) return false;
    wxNotebook* tabs = GetTabControl();
    m_pInfo = new mq::ui::CHtmlCtrlEx;
    m_pInfo->Create(tabs, 11);
    // The information follows the pointer: its reloads leave the keyboard where it is.
    m_pInfo->SetFocusOnLoad(false);
    m_pItems = new CWebTaskItemsView(m_Dialog);
    m_pItems->CreateView(tabs, 12);
    tabs->AddPage(m_pInfo, ToWx(ConstructorString(478)));
    tabs->AddPage(m_pItems, ToWx(ConstructorString(8)));
    // The information tab starts on the no-information page until the pointer is over an element.
    m_pInfo->NavigateToResource(mq::ui::IDR_NO_INFORMATION);
    return true;
}

void CBottomTabControlView::OnInitialUpdate() {
    // The information tab, index 0, is shown first.
    if (GetTabControl()) GetTabControl()->ChangeSelection(0);
}

void CBottomTabControlView::ShowElementInfo(const CElementInfoRecord& record) {
    if (!m_pInfo) return;
    // Pointers into the record pair each placeholder with its field without copying the strings.
    const std::pair<const char16_t*, const CString*> fields[] = {{u"%unique_id%", &record.uniqueId},
                                                                 {u"%class_attr%", &record.classAttr},
                                                                 {u"%id_attr%", &record.idAttr},
                                                                 {u"%name_attr%", &record.nameAttr},
                                                                 {u"%html_src%", &record.source}};
    // All five placeholders are set before the element-info page is loaded.
    for (const auto& [id, value] : fields) m_pInfo->SetElementAttribute(CString(id), *value, 1);
    m_pInfo->NavigateToResource(mq::ui::IDR_ELEMENT_INFO);
}

void CBottomTabControlView::ShowNoInformation() {
    if (m_pInfo) m_pInfo->NavigateToResource(mq::ui::IDR_NO_INFORMATION);
}

void CBottomTabControlView::ShowList() {
    // The notebook is switched to the elements tab only when another tab is showing.
    if (GetTabControl() && GetTabControl()->GetSelection() != 1) GetTabControl()->ChangeSelection(1);
}

void CBottomTabControlView::OnDestroy() {
    // The flag makes a second call a no-op, so the list is destroyed at most once.
    if (m_bDestroyed) return;
    m_bDestroyed = true;
    if (CWebTaskItemsListCtrl* list = GetList()) list->Destroy();
}

}  // namespace mq::vigilets
