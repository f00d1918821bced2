// The main window's command routing and its vigilet commands: run, stop, new, edit, remove,
// reload, disable, duplicate, select, the list filters, the settings, a vigilet's snapshots and
// vigilets made from a web address.
#include "AppGlobal.h"
#include "Bars.h"
#include "CommandTable.h"
#include "CommonFunctions.h"
#include "Guid.h"
#include "MainFrame.h"
#include "MainViews.h"
#include "MessageBoxParams.h"
#include "ResStrings.h"
#include "TervaneApp.h"
#include "VigiletCommands.h"
#include "VigiletFactory.h"
#include "WebPlugin.h"
#include "WxText.h"

#include <wx/menu.h>
#include <wx/utils.h>

using namespace mq::shell;
using mq::vigilets::CVigiletCommands;

namespace {

constexpr unsigned IDS_ONLY_HTTP = 40110;
constexpr unsigned IDS_RUN_TIP = 536;
constexpr unsigned IDS_ASK_REMOVE = 431;
constexpr UINT kDontAskAgain = 0x01000000;
constexpr UINT kDontShowAgain = 0x04000000;

// The texts for the two ids above, handed to kRegistrar, a namespace-scope object built during
// static initialisation, so the texts are registered before any handler in this file can run.
const ResStringEntry kStrings[] = {
    {IDS_ONLY_HTTP, u"Only http and https addresses can be watched."},
    {IDS_RUN_TIP,
     u"Click the \"Run\" button for vigilet execution.\nYou can execute vigilets using the scheduler also."},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

// The key a command's handler is kept under: one for each history and favourites range.
int HandlerKey(int id) {
    // Every id in a range maps to the range's first id. For example, ID_HISTORY_FIRST + 5 is
    // stored and looked up as ID_HISTORY_FIRST, so the one history handler serves the whole range
    // and still receives the real id. Both SetCommandHandler and ExecuteCommand go through this,
    // so registering a handler and finding it always agree.
    if (id >= ID_HISTORY_FIRST && id <= ID_HISTORY_LAST) return ID_HISTORY_FIRST;
    if (id >= ID_FAVORITE_FIRST && id <= ID_FAVORITE_LAST) return ID_FAVORITE_FIRST;
    return id;
}

}  // namespace

// ---- routing

void CMainFrame::SetCommandHandler(int id, CommandHandler handler) { m_Handlers[HandlerKey(id)] = std::move(handler); }

// Update handlers are kept under their exact id, without HandlerKey, so a range needs one entry
// per id to have its own update handler.
void CMainFrame::SetUpdateHandler(int id, UpdateHandler handler) { m_UpdateHandlers[id] = std::move(handler); }

bool CMainFrame::ExecuteCommand(int id) {
    // Returns false both for an unknown id and for an empty handler, which lets OnMenuCommand skip
    // the event to the window's other handlers.
    const auto found = m_Handlers.find(HandlerKey(id));
    if (found == m_Handlers.end() || !found->second) return false;
    // A copy: the handler may replace itself.
    const CommandHandler handler = found->second;
    handler(id);
    // Queued with CallAfter, so it runs once the current event has been handled, after whatever
    // the handler changed.
    CallAfter([this] { ForgetStaleRibbonHover(); });
    return true;
}

void CMainFrame::OnMenuCommand(wxCommandEvent& event) {
    if (!ExecuteCommand(CommandOfWxId(event.GetId()))) event.Skip();
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
    // Menus and the ribbon carry wx ids, and the command table uses command ids; CommandOfWxId and
    // WxIdOf translate between the two.
    const int id = CommandOfWxId(event.GetId());
    const auto own = m_UpdateHandlers.find(id);
    // A handler registered for this id takes precedence over the command table's update rule, and
    // the table is not consulted at all.
    if (own != m_UpdateHandlers.end() && own->second) {
        own->second(event);
        return;
    }
    // Ids the table does not know are skipped, so the window's other update handlers can still set
    // their state.
    if (!FindCommand(id)) {
        event.Skip();
        return;
    }
    UpdateCommand(id, event);
}

void CMainFrame::UpdateCommand(int id, wxUpdateUIEvent& event) {
    // ListSelection fills these two values. When there is no task view it returns false and the
    // event is left unset, and IsCommandEnabled then reports the command as enabled.
    bool anySelected = false;
    int focusedState = -1;
    // The caller has already checked that FindCommand finds this id, so the result is dereferenced
    // without a test.
    switch (FindCommand(id)->update) {
        case Update::Always: event.Enable(true); break;
        case Update::Selection:
            if (ListSelection(anySelected, focusedState)) event.Enable(anySelected);
            break;
        case Update::Run:
            if (ListSelection(anySelected, focusedState))
                event.Enable(mq::vigilets::IsRunEnabled(anySelected, focusedState));
            break;
        case Update::Stop:
            if (ListSelection(anySelected, focusedState))
                event.Enable(mq::vigilets::IsStopEnabled(anySelected, focusedState));
            break;
        case Update::ListFilter:
            if (!GetTaskView()) break;
            event.Enable(true);
            // Only the filter command last chosen is checked. After a reload or clearing the
            // filters, m_nFilterCommand holds ID_RELOAD_VIGILETS, so no filter item is checked
            // unless that id is itself a list filter.
            event.Check(id == m_nFilterCommand);
            break;
        case Update::NewFromUrl: {
            CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
            // Enabled only while view 1 exists and the current address box holds some text.
            event.Enable(m_Views[1] && combo && !combo->GetValue().empty());
            break;
        }
        case Update::Own:
        case Update::None: event.Skip(); break;
    }
}

bool CMainFrame::IsCommandEnabled(int id) {
    // Runs the same update path on an event built for the purpose, so ribbon and menu code asks
    // the same rules that the idle pass applies.
    wxUpdateUIEvent event(WxIdOf(id));
    event.SetEventObject(this);
    OnUpdateCommand(event);
    // A command whose update rule sets nothing counts as enabled.
    return !event.GetSetEnabled() || event.GetEnabled();
}

// The opposite default to IsCommandEnabled: a command counts as checked only when a rule
// explicitly checked it.
bool CMainFrame::IsCommandChecked(int id) {
    wxUpdateUIEvent event(WxIdOf(id));
    event.SetEventObject(this);
    OnUpdateCommand(event);
    return event.GetSetChecked() && event.GetChecked();
}

void CMainFrame::RegisterVigiletCommands() {
    const std::pair<int, void (CMainFrame::*)()> commands[] = {
        {ID_RUN_SELECTED, &CMainFrame::OnRunSelected},
        {ID_STOP_SELECTED, &CMainFrame::OnStopSelected},
        {ID_STOP_ALL, &CMainFrame::OnStopAll},
        {ID_NEW_VIGILET, &CMainFrame::OnNewVigilet},
        {ID_EDIT_VIGILET, &CMainFrame::OnEditVigilet},
        {ID_REMOVE_VIGILET, &CMainFrame::OnRemoveVigilet},
        {ID_RELOAD_VIGILETS, &CMainFrame::OnReloadVigilets},
        {ID_TOGGLE_VIGILET, &CMainFrame::OnToggleVigilet},
        {ID_DUPLICATE_VIGILET, &CMainFrame::OnDuplicateVigilet},
        {ID_SELECT_ALL, &CMainFrame::OnSelectAll},
        {ID_UNSELECT_ALL, &CMainFrame::OnUnselectAll},
        {ID_CLEAR_FILTERS, &CMainFrame::OnClearFilters},
        {ID_SETTINGS, &CMainFrame::OnSettings},
        {ID_VIEW_SNAPSHOTS, &CMainFrame::OnViewSnapshots},
        {ID_NEW_FROM_URL, &CMainFrame::OnNewVigiletFromUrl},
        {ID_WEB_TASK_CONSTRUCTOR, &CMainFrame::OnWebTaskConstructor},
    };
    // These handlers ignore the id they receive; each one only calls its member function.
    for (const auto& [id, handler] : commands) SetCommandHandler(id, [this, h = handler](int) { (this->*h)(); });
    // Assumes the filter ids run contiguously from ID_FILTER_TODAY to ID_FILTER_DISABLED. Each id
    // passes itself on, and OnListFilter turns it into a filter.
    for (int id = ID_FILTER_TODAY; id <= ID_FILTER_DISABLED; ++id)
        SetCommandHandler(id, [this](int command) { OnListFilter(command); });
}

std::unique_ptr<wxMenu> CMainFrame::BuildMenu(int menuId) const {
    auto menu = std::make_unique<wxMenu>();
    for (const CMenuItemDef& item : MenuDef(menuId)) {
        // An entry with id 0 becomes a separator. Items carry wx ids from WxIdOf, which
        // OnMenuCommand and ShowRowMenu map back with CommandOfWxId.
        if (item.id == 0)
            menu->AppendSeparator();
        else if (menuId == 200)  // the looks: one radio mark on the current one
            menu->AppendRadioItem(WxIdOf(item.id), mq::ui::ToWx(CString(item.text)),
                                  mq::ui::ToWx(CommandPrompt(item.id)));
        else if (menuId == 208)  // the panes: a check mark on each one shown
            menu->AppendCheckItem(WxIdOf(item.id), mq::ui::ToWx(CString(item.text)),
                                  mq::ui::ToWx(CommandPrompt(item.id)));
        else
            menu->Append(WxIdOf(item.id), mq::ui::ToWx(CString(item.text)), mq::ui::ToWx(CommandPrompt(item.id)));
    }
    return menu;
}

void CMainFrame::ShowRowMenu(wxWindow* owner, const wxPoint& screenPoint) {
    std::unique_ptr<wxMenu> menu = BuildMenu(203);
    // Falls back to the main window as the menu's owner when none is given.
    const int chosen = Windows().TrackMenu(owner ? owner : this, *menu, screenPoint);
    // Only a positive result counts as a chosen item; anything else ends the call without running
    // a command.
    if (chosen > 0) ExecuteCommand(CommandOfWxId(chosen));
}

// ---- the list

CTaskView* CMainFrame::GetTaskView() const { return dynamic_cast<CTaskView*>(m_Views[0]); }

bool CMainFrame::ListSelection(bool& anySelected, int& focusedState) const {
    CTaskView* view = GetTaskView();
    if (!view) return false;
    // Asked for every command on every idle pass: whether any row is selected, not which.
    anySelected = view->HasSelection();
    const int focused = view->GetFocusedRow();
    // A state of -1 means there is no focused row, the same value UpdateCommand starts from.
    focusedState = focused >= 0 ? view->Model().StateOf(focused) : -1;
    return true;
}

void CMainFrame::UpdateListCounts(const mq::vigilets::CListCounts& counts) {
    UpdateFilteredCount(counts.filtered);
    UpdateTotalCount(counts.total);
    UpdateRunningCount(counts.running);
    UpdateDisabledCount(counts.disabled);
}

void CMainFrame::ShowNoInformation() {
    ShowInfoTemplate(CTaskListCtrl::kInformationTemplate, nullptr);
    ShowCommandPrompt(0);
}

void CMainFrame::OnRunSelected() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    const CVigiletCommands::CRunResult result =
        CVigiletCommands(m_App.m_TaskModel, m_App.m_ThreadManager, &m_Lifecycle.Repaints())
            .Run(view->GetSelectedRows());
    // The running count is refreshed even when some vigilets could not be read and did not start.
    UpdateRunningCount(view->CountRunning());
    if (result.unreadable.empty()) return;
    // Once for the command, however many of its vigilets cannot run.
    const CString why = mq::vigilets::UnreadableRunText(result.unreadable);
    SetStatusBarMessage(why);
    Windows().ShowProblems(this, why);
}

void CMainFrame::OnStopSelected() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    // The busy cursor lasts until the function returns, that is, while the stop call blocks.
    wxBusyCursor wait;
    CVigiletCommands(m_App.m_TaskModel, m_App.m_ThreadManager, &m_Lifecycle.Repaints()).Stop(view->GetSelectedRows());
    UpdateRunningCount(view->CountRunning());
}

void CMainFrame::OnStopAll() {
    // Every busy slot, whatever the list shows.
    wxBusyCursor wait;
    // Stops through the thread manager and counts through the lifecycle, so a list that is
    // filtered or missing changes neither.
    m_App.m_ThreadManager.StopAllTasks();
    UpdateRunningCount(m_Lifecycle.CountRunning());
}

void CMainFrame::OnSelectAll() {
    if (CTaskView* view = GetTaskView(); view && view->GetList()) view->GetList()->SetSelection(0, -1, false);
}

void CMainFrame::OnUnselectAll() {
    if (CTaskView* view = GetTaskView(); view && view->GetList()) view->GetList()->SetSelection(1, -1, false);
}

void CMainFrame::OnToggleVigilet() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    wxBusyCursor wait;
    CVigiletCommands(m_App.m_TaskModel, m_App.m_ThreadManager, &m_Lifecycle.Repaints()).Toggle(view->GetSelectedRows());
    UpdateDisabledCount(view->CountDisabled());
    UpdateRunningCount(view->CountRunning());
}

void CMainFrame::OnRemoveVigilet() {
    // Any answer other than Yes ends the command before the list is read.
    if (Windows().Message(IDS_ASK_REMOVE, kDontAskAgain, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
    CTaskView* view = GetTaskView();
    if (!view) return;
    // The indices are copied before Remove, so rows.front() still names the first row that was
    // selected when it is used below.
    const std::vector<int> rows = view->GetSelectedRows();
    if (rows.empty()) return;
    wxBusyCursor wait;
    CVigiletCommands(m_App.m_TaskModel, m_App.m_ThreadManager, &m_Lifecycle.Repaints())
        .Remove(rows, m_App.m_strVigiletListPath);
    view->RefreshList(false, false);
    // The keyboard stays with the list, on the row that takes the first removed one's place.
    view->SelectRow(rows.front());
}

void CMainFrame::OnDuplicateVigilet() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    wxBusyCursor wait;
    // The paths of the new copies are collected so that, after the refresh, exactly those copies
    // are selected.
    const std::vector<CString> copies =
        CVigiletCommands(m_App.m_TaskModel, m_App.m_ThreadManager)
            .Duplicate(view->GetSelectedRows(), m_App.m_strVigiletsFolder, m_App.m_strVigiletListPath);
    view->RefreshList(true, false);
    view->SelectVigilets(copies);
}

void CMainFrame::OnReloadVigilets() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    wxBusyCursor wait;
    // Reads the list aside and hands it over; the view then shows it (RefreshListView).
    m_Lifecycle.LoadVigiletList();
    view->SelectKeptOrFirstRow();
    // Resets both the remembered command and the application's filter. A filter of -1 is the same
    // "no filter" that OnClearFilters applies.
    m_nFilterCommand = ID_RELOAD_VIGILETS;
    m_App.m_nListFilter = -1;
}

void CMainFrame::OnListFilter(int id) {
    CTaskView* view = GetTaskView();
    if (!view) return;
    wxBusyCursor wait;
    m_nFilterCommand = id;
    // The application keeps the filter value, not the command id, and RunEditorAndHandBack applies
    // it again after editing.
    m_App.m_nListFilter = mq::vigilets::FilterOfCommand(id);
    view->ApplyFilter(m_App.m_nListFilter, false);
    view->SelectKeptOrFirstRow();
}

void CMainFrame::OnClearFilters() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    wxBusyCursor wait;
    view->ApplyFilter(-1, false);
    view->SelectKeptOrFirstRow();
    m_nFilterCommand = ID_RELOAD_VIGILETS;
    m_App.m_nListFilter = -1;
}

// ---- the editor

bool CMainFrame::RunEditorAndHandBack(CEditorRequest request, CString* savedPath) {
    // The editor writes its copy of the list; runs that end meanwhile are written after it.
    const auto holdListWrites = m_Lifecycle.HoldListWrites();
    {
        // The task list and visible rows are copied under the thread manager's lock, so running
        // tasks cannot change them halfway through the copy. The lock is released before the modal
        // editor opens.
        std::lock_guard<std::mutex> guard(m_App.m_ThreadManager.GetLock());
        request.list = m_App.m_TaskModel.GetTaskList();
        request.visibleRows = m_App.m_TaskModel.GetVisibleRows();
    }
    request.layoutPath = m_App.m_strEditorLayoutPath;
    const CEditorResult result = Windows().RunEditor(this, request);
    // After OK, or after Cancel once a vigilet was saved: running vigilets keep their runs.
    if (HandBackEditorList(m_App.m_TaskModel, result, m_App.m_strVigiletListPath) || result.accepted ||
        !result.savedPath.IsEmpty()) {
        wxBusyCursor wait;
        if (CTaskView* view = GetTaskView()) {
            view->ApplyFilter(m_App.m_nListFilter, false);
            if (!result.savedPath.IsEmpty()) view->SelectVigilet(result.savedPath);
        }
    }
    // savedPath is optional; it receives the editor's saved path, which is empty when nothing was
    // saved.
    if (savedPath) *savedPath = result.savedPath;
    return result.accepted;
}

void CMainFrame::ShowRunTip() {
    // The tip sits at a fixed offset from the ribbon host. With the host at (0, 30) it appears at
    // (260, 130), and at (260, 100) when there is no host.
    const wxPoint origin = m_pRibbonHost ? m_pRibbonHost->GetPosition() : wxPoint(0, 0);
    m_Balloon.ShowTipAt(IDS_RUN_TIP, origin.x + 260, origin.y + 100);
}

void CMainFrame::OnNewVigilet() {
    m_Balloon.HideTip(false);
    CEditorRequest request;
    request.newVigilet = true;
    // The run tip is shown only when the editor was accepted.
    if (RunEditorAndHandBack(std::move(request))) ShowRunTip();
}

void CMainFrame::OnEditVigilet() {
    m_Balloon.HideTip(false);
    CTaskView* view = GetTaskView();
    if (!view) return;
    const int focused = view->GetFocusedRow();
    // With no focused row the path is empty, and EditFile returns at once.
    EditFile(focused >= 0 ? view->Model().PathOf(focused) : CString(), focused);
}

void CMainFrame::EditFile(const CString& file, int focusedRow) {
    if (file.IsEmpty()) return;
    CEditorRequest request;
    request.file = file;
    request.variables[u"%vigilets_path%"] = m_App.m_strVigiletsFolder;
    CString saved;
    const bool accepted = RunEditorAndHandBack(std::move(request), &saved);
    // Cancelled: the vigilet chosen before is chosen again, by its file, wherever a sort put its
    // row; one the editor saved meanwhile is chosen already.
    CTaskView* view = GetTaskView();
    // The row is selected again by its file only after a cancel with nothing saved and a row
    // focused before.
    if (!accepted && view && focusedRow >= 0 && saved.IsEmpty()) view->SelectVigilet(file);
    // Shown whether or not the editor was accepted.
    ShowRunTip();
}

void CMainFrame::OnSettings() {
    m_Balloon.HideTip(false);
    Windows().RunSettings(this);
    // The balloon follows the setting as it stands once the settings dialog has closed.
    m_Balloon.SetDisabled(!m_App.GetBool(u"ShowBallonTooltip"));
}

void CMainFrame::OnViewSnapshots() {
    CTaskView* view = GetTaskView();
    if (!view) return;
    const int focused = view->GetFocusedRow();
    mq::vigilets::CInfoRecord record;
    // Nothing happens when no row is focused or the model cannot fill a record for it.
    if (focused < 0 || !view->Model().Record(focused, record)) return;
    // Field 3 of the record is passed on, and view 3 is selected only when the call reports
    // success.
    if (Windows().ShowVigiletSnapshots(record[3])) SelectMainView(3);
}

// ---- vigilets from a web address

void CMainFrame::CreateVigiletFromUrl(const CString& address, const std::optional<CString>& elements) {
    // An empty address is ignored without a message. An address that fails to normalise or is not
    // accepted gets the status bar text instead.
    if (address.IsEmpty()) return;
    CString url;
    if (!CCommonFunctions::NormalizeUrl(address, url) || !CVigiletFactory::IsAcceptedAddress(url)) {
        SetStatusBarMessage(LoadResString(IDS_ONLY_HTTP));
        return;
    }
    m_Balloon.HideTip(false);
    CEditorRequest request;
    // Whether element answers are present chooses the template. The same optional also goes into
    // the template variables.
    request.file = CVigiletFactory::TemplatePath(m_App.m_strSystemTemplatesFolder, elements.has_value());
    request.variables = CVigiletFactory::TemplateVariables(url, m_App.m_strSnapshotsFolder, m_App.m_strVigiletsFolder,
                                                           mq::NewGuidString(), elements);
    RunEditorAndHandBack(std::move(request));
}

void CMainFrame::OnNewVigiletFromUrl() {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (!combo) return;
    CreateVigiletFromUrl(mq::ui::FromWx(combo->GetValue()), std::nullopt);
}

void CMainFrame::OnWebTaskConstructor() {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (!combo) return;
    const CString address = mq::ui::FromWx(combo->GetValue());
    if (address.IsEmpty()) return;
    m_Balloon.HideTip(false);
    // Only std::exception is caught here; any other exception still leaves the handler.
    try {
        // The vigilet watches the page the elements were picked on.
        const std::optional<mq::vigilets::CPageElementsAnswer> answer = Windows().RunWebConstructor(this, address);
        // The address the constructor reports wins over the box's text. An answer with no items
        // makes no vigilet.
        if (answer && !answer->items.IsEmpty())
            CreateVigiletFromUrl(answer->address.IsEmpty() ? address : answer->address, answer->items);
    } catch (const std::exception&) {
        // The constructor's failures end the command quietly.
    }
}

// ---- history and favourites

MQ_REACHES_PLUGIN_CLASSES void CMainFrame::BuildHistoryMenu() {
    CTervaneApp* web = GetTervaneApp(m_App.m_TaskModel);
    // Nothing is rebuilt without the web plugin or a ribbon bar holding ID_GO_TO_URL, so the
    // previous menu stays in place.
    if (!web || !FindRibbonButtonBar(ID_GO_TO_URL)) return;
    // Both menu models are emptied before the plugin fills them, so entries are never added twice.
    m_App.m_HistoryMenu.Clear();
    m_App.m_HistoryMenu2.Clear();
    static_cast<CHistoryMenu*>(web)->BuildMenu(&m_App.m_HistoryMenu, &m_App.m_HistoryMenu2, ID_HISTORY_FIRST,
                                               ID_HISTORY_LAST, 0);
    m_pHistoryMenu = MenuFromModel(m_App.m_HistoryMenu);
    // The separator appears only when there is history, so an empty history shows just the clear
    // item.
    if (web->GetCount() > 0) m_pHistoryMenu->AppendSeparator();
    m_pHistoryMenu->Append(WxIdOf(ID_CLEAR_HISTORY), mq::ui::ToWx(CommandPrompt(ID_CLEAR_HISTORY)),
                           mq::ui::ToWx(CommandPrompt(ID_CLEAR_HISTORY)));
}

CString CMainFrame::HistoryAddress(int id) const {
    // Scans the menu model, skipping separators. An id with no entry gives an empty string, which
    // OpenInAddressBox ignores.
    for (const CMenuEntry& entry : m_App.m_HistoryMenu.entries) {
        if (static_cast<int>(entry.id) == id && !entry.separator) return entry.data;
    }
    return CString();
}
