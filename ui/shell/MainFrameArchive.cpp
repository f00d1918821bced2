// The main window's side of the snapshot archive: the archive pane and what it asks of the
// frame, the archive commands (grouping, sorting, columns, panes, Previous and Next, Save,
// Remove, Refresh, opening a stored page's address in the browser) and the runs the watch on
// the archive folder reports while the program runs.
#include "AppGlobal.h"
#include "ArchiveFiles.h"
#include "ArchiveRemoval.h"
#include "ArchiveViews.h"
#include "Bars.h"
#include "BrowserCommands.h"
#include "CommandTable.h"
#include "FrameModel.h"
#include "HtmlCtrlExView.h"
#include "MainFrame.h"
#include "MainViews.h"
#include "MessageBoxParams.h"
#include "ResStrings.h"
#include "ResultArchiveIfoPanel.h"
#include "ResultArchiveViewBar.h"
#include "ResultStore.h"
#include "WxText.h"

#include <wx/aui/dockart.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <map>
#include <mutex>
#include <utility>

using mq::archive::CArchiveResultKey;
using mq::archive::IArchiveInfoPane;
using mq::archive::IArchivePageView;

namespace {

constexpr int kArchivePaneId = 207;
constexpr int kArchivePaneIconId = 456;
constexpr int kArchiveView = 3;
constexpr UINT kDontAskAgain = 0x01000000;
// The status text for an address the browser does not open (the address commands' own).
constexpr unsigned kOnlyHttpOpened = mq::shell::IDS_ONLY_HTTP_OPENED;

enum : int {
    ID_GROUP_BY_NAME = 222,
    ID_GROUP_BY_DATE = 223,
    ID_GROUP_BY_ADDRESS = 475,
    ID_SORT_DOWN = 470,
    ID_SORT_UP = 472,
    ID_TOGGLE_ARCHIVE_PANE = 466,
    ID_TOGGLE_INFO_PANE = 468,
    ID_SECOND_LINE = 503,
    ID_SHORT_TEXT_COLUMN = 504,
    ID_DATE_COLUMN = 505,
    ID_ID_COLUMN = 506,
    ID_PREVIOUS_SNAPSHOT = 484,
    ID_NEXT_SNAPSHOT = 485,
    ID_OPEN_IN_BROWSER = 61448,
    ID_SAVE_SNAPSHOT = 458,
    ID_REMOVE_SNAPSHOTS = 460,
    ID_REFRESH_ARCHIVE = 491,
    ID_ARCHIVE_BACK = 489,
    ID_ARCHIVE_FORWARD = 490,
    IDS_ASK_RESTART = 481,
    IDS_ASK_REMOVE_SNAPSHOTS = 493,
    IDS_SNAPSHOTS_REMOVED = 494,
    IDS_SNAPSHOTS_NOT_REMOVED = 495,
    IDS_INVALID_FILE_NAME = 496,
    IDS_NOT_SAVED = 497,
};

const char16_t* const kGrouping = u"ResultArchiveGroupingType";
const char16_t* const kDirection = u"ResultArchiveSortDirection";
const char16_t* const kShowItemPanel = u"ResultArchiveShowItemPanel";
const char16_t* const kShowInfoPanel = u"ResultArchiveShowInfoPanel";
const char16_t* const kSecondLine = u"ResultArchiveShowSecondLine";

bool IsWebAddress(const CString& address) {
    return address.Left(7).CompareNoCase(u"http://") == 0 || address.Left(8).CompareNoCase(u"https://") == 0;
}

// The archive folder as start-up reads it: the setting, else the default folder.
CString ArchiveFolder(CAppGlobal& app) {
    const CString value = app.GetValue(u"ResultArchivePath");
    return value.IsEmpty() ? app.m_strSnapshotsFolder : value;
}

CString WithSlash(const CString& folder) {
    return folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/' ? folder : folder + u"/";
}

}  // namespace

// What the archive pane asks of the frame.
class CMainFrame::CArchiveHost : public mq::archive::IArchiveTreeHost {
public:
    explicit CArchiveHost(CMainFrame& frame) : m_Frame(frame) {}

    IArchivePageView* GetArchivePageView() override {
        if (m_Frame.m_pArchivePageOverride) return m_Frame.m_pArchivePageOverride;
        return dynamic_cast<IArchivePageView*>(m_Frame.GetMainView(kArchiveView));
    }
    IArchiveInfoPane* GetArchiveInfoPane() override {
        if (m_Frame.m_pArchiveInfoOverride) return m_Frame.m_pArchiveInfoOverride;
        return dynamic_cast<IArchiveInfoPane*>(m_Frame.m_pInfoPane);
    }
    bool IsArchiveViewCurrent() const override { return m_Frame.m_nCurrentView == kArchiveView; }
    void SetStatusBarMessage(const CString& text) override { m_Frame.SetStatusBarMessage(text); }
    void SetArchiveAddressText(const CString& text) override {
        if (CMFCToolBarComboBoxButtonEx* combo = m_Frame.GetAddressCombo(kArchiveView))
            combo->ChangeValue(mq::ui::ToWx(text));
    }
    void OpenUrl(const CString& address, const CArchiveResultKey& key) override {
        IArchivePageView* view = GetArchivePageView();
        if (!view || address.Find(u"about:blank") >= 0 || address.Find(u"javascript:void") >= 0) return;
        if (m_Frame.m_nCurrentView != kArchiveView) m_Frame.SelectMainView(kArchiveView);
        view->NavigateToText(address, key);
    }
    bool HasArchivePlugin() const override { return m_Frame.m_App.m_TaskModel.GetResultArchivePlugin() != nullptr; }

private:
    CMainFrame& m_Frame;
};

// ---- the pane

bool CMainFrame::CreateArchiveTreePane() {
    m_pArchiveHost = std::make_unique<CArchiveHost>(*this);
    m_pArchiveTree = new CResultArchiveViewBar(*m_pArchiveHost, m_App);
    m_pArchivePane = m_pArchiveTree;
    // Wide enough for the tree's default columns (460 pixels) with the pane's border and the tree's
    // scroll bar: a first start shows the Date column whole (the dock's share, MainFrame.cpp).
    if (!m_pArchiveTree->Create(LoadResString(219), this, wxSize(490, 320), kArchivePaneId, kArchivePaneIconId)) {
        m_pArchiveTree = nullptr;
        return false;
    }
    m_pArchiveTree->SetMenuHandler([this](wxWindow* owner, const wxPoint& point) { ShowArchiveMenu(owner, point); });
    return true;
}

void CMainFrame::InitArchivePane() {
    if (m_pArchiveTree) m_pArchiveTree->Init(WithSlash(m_App.m_strDataFolder) + kArchiveTreeLayoutFile);
    // wxAUI keeps no pane state of its own: the settings say which panes show.
    if (m_pArchivePane)
        m_Aui.GetPane(m_pArchivePane).MinSize(m_pArchivePane->GetMinSize()).Show(m_App.GetBool(kShowItemPanel));
    if (m_pInfoPane) m_Aui.GetPane(m_pInfoPane).MinSize(m_pInfoPane->GetMinSize()).Show(m_App.GetBool(kShowInfoPanel));
    m_Aui.Update();
}

// The information pane's page is the last thing a start paints, and its web process needs half a
// second of its own before it asks for that page. A window that will be on screen with the pane
// open starts that process now, while the archive is read and the window made, rather than when
// the pane is first shown. Started hidden (or with the pane closed), it waits as before.
void CMainFrame::StartInfoPaneEngine() {
    if (m_App.m_bAutorun || !m_App.GetBool(kShowInfoPanel)) return;
    if (CResultArchiveIfoPanel* pane = GetInfoPanel()) pane->MakeEngineNow();
}

void CMainFrame::ShowArchiveInPane() {
    if (m_pArchiveTree) m_pArchiveTree->SetStore(&m_App.m_ResultStore);
}

void CMainFrame::RefreshArchive() { OnRefreshArchive(); }

void CMainFrame::ShowArchiveMenu(wxWindow* owner, const wxPoint& point) {
    // Menu 206 with check marks by the settings.
    const std::map<int, const char16_t*> checks = {{ID_SECOND_LINE, kSecondLine},
                                                   {ID_SHORT_TEXT_COLUMN, u"ResultArchiveShorttextColumn"},
                                                   {ID_DATE_COLUMN, u"ResultArchiveDateColumn"},
                                                   {ID_ID_COLUMN, u"ResultArchiveGTIDColumn"}};
    wxMenu menu;
    for (const mq::shell::CMenuItemDef& item : mq::shell::MenuDef(206)) {
        const auto check = checks.find(item.id);
        if (item.id == 0) {
            menu.AppendSeparator();
        } else if (check != checks.end()) {
            menu.AppendCheckItem(mq::shell::WxIdOf(item.id), mq::ui::ToWx(CString(item.text)))
                ->Check(m_App.GetBool(check->second));
        } else {
            menu.Append(mq::shell::WxIdOf(item.id), mq::ui::ToWx(CString(item.text)));
        }
    }
    const int chosen = Windows().TrackMenu(owner, menu, point);
    if (chosen > 0) ExecuteCommand(mq::shell::CommandOfWxId(chosen));
}

bool CMainFrame::ShowVigiletSnapshotsInArchive(const CString& gtid) {
    if (!m_pArchiveTree) return false;
    HTREEITEM item = m_pArchiveTree->FindVigiletNode(gtid);
    if (!item) return false;
    m_pArchiveTree->SelectVigiletNode(item, true);
    return true;
}

// ---- new runs

void CMainFrame::AddNewRuns(const std::vector<int>& runs) {
    if (runs.empty()) return;
    // A run stored while a command rebuilds the tree waits until it is done.
    if (m_bArchiveBusy) {
        m_PendingRuns.insert(m_PendingRuns.end(), runs.begin(), runs.end());
        return;
    }
    if (!m_pArchiveTree) return;
    const int grouping = m_App.GetInt(kGrouping), direction = m_App.GetInt(kDirection);
    m_pArchiveTree->AddRuns(runs, grouping, direction, true);
}

// ---- commands

void CMainFrame::RegisterArchiveCommands() {
    const std::pair<int, void (CMainFrame::*)()> commands[] = {
        {ID_GROUP_BY_NAME, &CMainFrame::OnGroupByName},
        {ID_GROUP_BY_DATE, &CMainFrame::OnGroupByDate},
        {ID_GROUP_BY_ADDRESS, &CMainFrame::OnGroupByAddress},
        {ID_SORT_DOWN, &CMainFrame::OnSortDown},
        {ID_SORT_UP, &CMainFrame::OnSortUp},
        {ID_TOGGLE_ARCHIVE_PANE, &CMainFrame::OnToggleArchivePane},
        {ID_TOGGLE_INFO_PANE, &CMainFrame::OnToggleInfoPane},
        {ID_PREVIOUS_SNAPSHOT, &CMainFrame::OnPreviousSnapshot},
        {ID_NEXT_SNAPSHOT, &CMainFrame::OnNextSnapshot},
        {ID_OPEN_IN_BROWSER, &CMainFrame::OnOpenInBrowser},
        {ID_SAVE_SNAPSHOT, &CMainFrame::OnSaveSnapshot},
        {ID_REMOVE_SNAPSHOTS, &CMainFrame::OnRemoveSnapshots},
        {ID_REFRESH_ARCHIVE, &CMainFrame::OnRefreshArchive},
    };
    for (const auto& [id, handler] : commands) SetCommandHandler(id, [this, h = handler](int) { (this->*h)(); });
    for (int id = ID_SECOND_LINE; id <= ID_ID_COLUMN; ++id)
        SetCommandHandler(id, [this](int command) { OnArchiveColumns(command); });

    // Radio marks by the stored values; the enabled state is left alone.
    const std::pair<int, int> groupings[] = {{ID_GROUP_BY_NAME, 1}, {ID_GROUP_BY_DATE, 0}, {ID_GROUP_BY_ADDRESS, 2}};
    for (const auto& [id, value] : groupings)
        SetUpdateHandler(id, [this, v = value](wxUpdateUIEvent& event) { event.Check(m_App.GetInt(kGrouping) == v); });
    const std::pair<int, int> directions[] = {{ID_SORT_DOWN, 1}, {ID_SORT_UP, 0}};
    for (const auto& [id, value] : directions)
        SetUpdateHandler(id, [this, v = value](wxUpdateUIEvent& event) { event.Check(m_App.GetInt(kDirection) == v); });
    SetUpdateHandler(ID_TOGGLE_ARCHIVE_PANE,
                     [this](wxUpdateUIEvent& event) { event.Check(m_App.GetBool(kShowItemPanel)); });
    SetUpdateHandler(ID_TOGGLE_INFO_PANE,
                     [this](wxUpdateUIEvent& event) { event.Check(m_App.GetBool(kShowInfoPanel)); });
    for (int id : {ID_PREVIOUS_SNAPSHOT, ID_NEXT_SNAPSHOT}) {
        SetUpdateHandler(id, [this](wxUpdateUIEvent& event) {
            CResultArchivePreviewVariants* store = m_pArchiveTree ? m_pArchiveTree->GetStore() : nullptr;
            bool any = false;
            if (store) {
                std::lock_guard lock(store->GetLock());
                any = !store->m_Snapshots.empty();
            }
            event.Enable(any);
        });
    }
    // Back and Forward of the archived page view as it says; without the view, unchanged.
    for (const auto& [id, back] : {std::pair{ID_ARCHIVE_BACK, true}, std::pair{ID_ARCHIVE_FORWARD, false}}) {
        SetUpdateHandler(id, [this, b = back](wxUpdateUIEvent& event) {
            if (auto* view = dynamic_cast<mq::ui::CHtmlCtrlExView*>(GetMainView(kArchiveView)))
                event.Enable(b ? view->m_bBackAvailable : view->m_bForwardAvailable);
        });
    }
    // Save needs a result node; Remove any node but a group.
    auto selectedData = [this](int64_t& data) {
        mq::archive::IArchiveTree* tree = m_pArchiveTree ? m_pArchiveTree->GetTreeAccess() : nullptr;
        mq::archive::ArchiveItem item = tree ? tree->Selected() : nullptr;
        if (item) data = tree->Data(item);
        return item != nullptr;
    };
    SetUpdateHandler(ID_SAVE_SNAPSHOT, [selectedData](wxUpdateUIEvent& event) {
        int64_t data = -1;
        event.Enable(selectedData(data) && data >= 0);
    });
    SetUpdateHandler(ID_REMOVE_SNAPSHOTS, [selectedData](wxUpdateUIEvent& event) {
        int64_t data = -1;
        event.Enable(selectedData(data) && data != mq::archive::kGroupNode);
    });
}

void CMainFrame::RebuildArchive(const char16_t* setting, int value) {
    m_App.SetInt(setting, value);
    RebuildArchiveTree();
}

void CMainFrame::RebuildArchiveTree() {
    m_bArchiveBusy = true;
    {
        wxBusyCursor wait;
        if (m_pArchiveTree) m_pArchiveTree->Rebuild(m_App.GetInt(kGrouping), m_App.GetInt(kDirection), true);
    }
    m_bArchiveBusy = false;
    AddNewRuns(std::exchange(m_PendingRuns, {}));
}

void CMainFrame::OnGroupByName() { RebuildArchive(kGrouping, 1); }
void CMainFrame::OnGroupByDate() { RebuildArchive(kGrouping, 0); }
void CMainFrame::OnGroupByAddress() { RebuildArchive(kGrouping, 2); }
void CMainFrame::OnSortDown() { RebuildArchive(kDirection, 1); }
void CMainFrame::OnSortUp() { RebuildArchive(kDirection, 0); }

void CMainFrame::ToggleArchivePane(wxWindow* pane, const char16_t* setting) {
    ShowArchivePane(pane, setting, !m_App.GetBool(setting));
}

void CMainFrame::ShowArchivePane(wxWindow* pane, const char16_t* setting, bool show) {
    m_App.SetBool(setting, show);
    if (!pane || m_Aui.GetPane(pane).IsShown() == show) return;
    wxAuiPaneInfo& info = m_Aui.GetPane(pane);
    // A dock that empties forgets its width and comes back at its panes' best width: the width the
    // user left the pane at becomes its best width.
    if (!show && pane->GetSize().x > 0) {
        const bool gripperAside = info.HasGripper() && !info.HasGripperTop();
        const int gripper = gripperAside ? m_Aui.GetArtProvider()->GetMetric(wxAUI_DOCKART_GRIPPER_SIZE) : 0;
        info.BestSize(pane->GetSize().x + gripper, info.best_size.y);
    }
    info.Show(show);
    // The share of the window that caps a dock's width at the start does not cap a width the user
    // chose by dragging the pane's edge.
    double widthShare = 0, heightShare = 0;
    m_Aui.GetDockSizeConstraint(&widthShare, &heightShare);
    const int client = GetClientSize().x;
    constexpr int kDockBorders = 16;  // room for the borders the dock adds to its pane
    if (show && client > 0 && info.best_size.x + kDockBorders > widthShare * client)
        m_Aui.SetDockSizeConstraint(std::min(1.0, static_cast<double>(info.best_size.x + kDockBorders) / client),
                                    heightShare);
    m_Aui.Update();
    m_Aui.SetDockSizeConstraint(widthShare, heightShare);
}

void CMainFrame::OnPressPaneCloseButton(wxWindow* pane) {
    // The pane's button closes it: its setting and its toggle follow. The manager hands the same
    // close to its handlers more than once (as the frame's and as its own), so this closes, and
    // never toggles.
    if (!pane) return;
    if (pane == m_pArchivePane)
        ShowArchivePane(pane, kShowItemPanel, false);
    else if (pane == m_pInfoPane)
        ShowArchivePane(pane, kShowInfoPanel, false);
}

void CMainFrame::OnToggleArchivePane() { ToggleArchivePane(m_pArchivePane, kShowItemPanel); }
void CMainFrame::OnToggleInfoPane() { ToggleArchivePane(m_pInfoPane, kShowInfoPanel); }

void CMainFrame::OnArchiveColumns(int id) {
    const char16_t* setting = id == ID_SECOND_LINE         ? kSecondLine
                              : id == ID_SHORT_TEXT_COLUMN ? u"ResultArchiveShorttextColumn"
                              : id == ID_DATE_COLUMN       ? u"ResultArchiveDateColumn"
                                                           : u"ResultArchiveGTIDColumn";
    const bool on = !m_App.GetBool(setting);
    m_App.SetBool(setting, on);
    // The second line changes at once; columns come with the next start or rebuild with columns.
    if (id == ID_SECOND_LINE && m_pArchiveTree) m_pArchiveTree->SetSecondLine(on);
    if (Windows().Message(IDS_ASK_RESTART, 0, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
    m_App.m_bRestartRequested = true;
    CallAfter([this] { Close(); });
}

void CMainFrame::MoveArchiveSelection(bool next) {
    mq::archive::IArchiveTree* tree = m_pArchiveTree ? m_pArchiveTree->GetTreeAccess() : nullptr;
    if (!tree) return;
    if (!tree->Selected()) {
        mq::archive::ArchiveItem first = tree->FirstChild(nullptr);
        if (!first) return;
        tree->Select(first);
    }
    mq::archive::ArchiveItem target = next ? mq::archive::CArchiveTreeModel::NextResult(*tree)
                                           : mq::archive::CArchiveTreeModel::PreviousResult(*tree);
    if (target)
        m_pArchiveTree->SelectAndShow(static_cast<HTREEITEM>(target));
    else
        wxBell();
}

void CMainFrame::OnPreviousSnapshot() { MoveArchiveSelection(false); }
void CMainFrame::OnNextSnapshot() { MoveArchiveSelection(true); }

void CMainFrame::OnOpenInBrowser() {
    // What the archived page view's box shows: a snapshot's web address, or the page it went on to.
    CMFCToolBarComboBoxButtonEx* box = GetAddressCombo(kArchiveView);
    CString address = box ? mq::ui::FromWx(box->GetValue()) : CString();
    address.Trim();
    CWebBrowserView* browser = GetWebBrowserView();
    if (address.IsEmpty() || !browser) return;
    if (!IsWebAddress(address)) {
        SetStatusBarMessage(LoadResString(kOnlyHttpOpened));
        return;
    }
    if (CMFCToolBarComboBoxButtonEx* web = GetAddressCombo(1)) web->ChangeValue(mq::ui::ToWx(address));
    // At once, not through the browser's Go: Go reads the box of the view shown, the archive's.
    browser->Navigate(address, true);
    SelectMainView(1);
}

void CMainFrame::OnSaveSnapshot() {
    mq::archive::IArchiveTree* tree = m_pArchiveTree ? m_pArchiveTree->GetTreeAccess() : nullptr;
    mq::archive::ArchiveItem item = tree ? tree->Selected() : nullptr;
    if (!item || tree->Data(item) < 0) return;
    const mq::archive::CArchiveResultView* result = m_pArchiveTree->Model().Source().Result(tree->Data(item));
    if (!result) return;
    const CString source = result->fullPath;
    std::optional<CString> target;
    if (m_ArchiveSaveDialog) {
        target = m_ArchiveSaveDialog(source);
    } else {
        // No overwrite prompt: an existing file is refused by the copy.
        wxFileDialog dialog(nullptr, wxFileSelectorPromptStr, wxString(), mq::ui::ToWx(source),
                            "HTML files (*.html)|*.html|Text files (*.txt)|*.txt|All files (*.*)|*.*", wxFD_SAVE);
        dialog.SetPath(mq::ui::ToWx(source));
        if (dialog.ShowModal() == wxID_OK) {
            CString path = mq::ui::FromWx(dialog.GetPath());
            const int slash = path.ReverseFind(u'/');
            if (!path.IsEmpty() && path.Mid(slash + 1).Find(u'.') < 0) path += u".html";
            target = path;
        }
    }
    if (!target) return;
    switch (mq::archive::SaveSnapshotCopy(source.ToUtf8(), target->ToUtf8())) {
        case mq::archive::ESaveResult::kSaved: break;
        case mq::archive::ESaveResult::kInvalidTarget:
            Windows().Message(IDS_INVALID_FILE_NAME, kDontAskAgain, MB_ICONEXCLAMATION, 0);
            break;
        case mq::archive::ESaveResult::kFailed: Windows().Message(IDS_NOT_SAVED, kDontAskAgain, MB_ICONSTOP, 0); break;
    }
}

void CMainFrame::OnRemoveSnapshots() {
    mq::archive::IArchiveTree* tree = m_pArchiveTree ? m_pArchiveTree->GetTreeAccess() : nullptr;
    if (!tree || !m_pArchiveTree->GetStore()) return;
    if (Windows().Message(IDS_ASK_REMOVE_SNAPSHOTS, kDontAskAgain, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
    if (!tree->Selected()) return;
    const mq::archive::CRemoveOutcome outcome =
        mq::archive::RemoveSelectedSnapshots(*tree, *m_pArchiveTree->GetStore(), m_pArchiveTree->GetTreeGeneration(),
                                             ArchiveFolder(m_App).ToUtf8(), m_App.GetInt(kGrouping));
    Windows().Message(outcome.removed ? IDS_SNAPSHOTS_REMOVED : IDS_SNAPSHOTS_NOT_REMOVED, kDontAskAgain,
                      MB_ICONINFORMATION, 0);
    if (outcome.select) m_pArchiveTree->SelectAndShow(static_cast<HTREEITEM>(outcome.select));
}

void CMainFrame::OnRefreshArchive() {
    m_bArchiveBusy = true;
    bool reread = false;
    {
        wxBusyCursor wait;
        if (m_App.m_TaskModel.GetResultArchivePlugin()) {
            // Read aside without the store's lock; the store takes the new content under it.
            CResultArchivePreviewVariants fresh;
            fresh.m_pLogicalModule = m_App.m_ResultStore.m_pLogicalModule;
            if (LoadArchive(ArchiveFolder(m_App), fresh)) {
                {
                    // One step for a worker looking up a previous snapshot: never an empty store.
                    std::lock_guard lock(m_App.m_ResultStore.GetLock());
                    m_App.m_ResultStore.Clear();
                    m_App.m_ResultStore = fresh;
                }
                reread = true;
                if (m_pArchiveTree) {
                    m_pArchiveTree->SetStore(&m_App.m_ResultStore);
                    m_pArchiveTree->Rebuild(m_App.GetInt(kGrouping), m_App.GetInt(kDirection), true);
                }
            }
        }
    }
    m_bArchiveBusy = false;
    if (!reread) {
        AddNewRuns(std::exchange(m_PendingRuns, {}));
        return;
    }
    // Runs reported meanwhile were filed in the old content; a fresh scan files whatever the
    // read missed and reports it.
    m_PendingRuns.clear();
    WatchArchive(ArchiveFolder(m_App));
}
