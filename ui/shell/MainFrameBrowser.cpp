// The main window's built-in browser and system page: their views, the address, history and
// favourites commands, Back, Forward, Stop and Refresh routed to the browser view, and the
// ribbon's category change with the toolbars, information template, keys and tips of each view.
#include "AppEvents.h"
#include "AppGlobal.h"
#include "Bars.h"
#include "BrowserCommands.h"
#include "CategoryChange.h"
#include "CommandTable.h"
#include "CommonFunctions.h"
#include "MainFrame.h"
#include "MainViews.h"
#include "MessageBoxParams.h"
#include "ResStrings.h"
#include "ResultArchiveViewBar.h"
#include "TervaneApp.h"
#include "WebPlugin.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/ribbon/bar.h>
#include <wx/wupdlock.h>

#include <gtk/gtk.h>

using namespace mq::shell;

namespace {

constexpr int kBrowserView = 1;
constexpr int kSystemPageView = 2;
constexpr int kArchivePageView = 3;
constexpr int kOpenInBrowserCommand = 61448;
constexpr UINT kAskClearHistory = 139;
constexpr UINT kDontAskAgainOption = 0x01000000;

}  // namespace

// The main window as the browser view sees it.
class CBrowserFrameLink final : public mq::ui::IWebBrowserFrame {
public:
    explicit CBrowserFrameLink(CMainFrame& frame) : m_Frame(frame) {}

    void SetStatusBarMessage(const CString& text) override { m_Frame.SetStatusBarMessage(text); }
    void ShowRibbonProgress(bool show) override { m_Frame.ShowRibbonProgress(show); }
    CMFCToolBarComboBoxButtonEx* GetAddressCombo(int viewIndex) override { return m_Frame.GetAddressCombo(viewIndex); }
    // The pane describes what the user looks at: a page that arrives while another view is
    // shown leaves it alone (the record is kept; the category change shows it).
    void ShowInfoTemplate(int templateId, const mq::ui::CInfoValues* values) override {
        if (m_Frame.GetCurrentView() == kBrowserView) m_Frame.ShowInfoTemplate(templateId, values);
    }
    CTervaneApp* GetWebBrowserPlugin() override { return GetTervaneApp(m_Frame.GetApp().m_TaskModel); }
    void BuildHistoryMenu() override { m_Frame.BuildHistoryMenu(); }
    bool IsFrameActive() override { return m_Frame.IsActive(); }
    bool OnPageKey(const mq::ui::CPageKey& key) override { return m_Frame.OnBrowserPageKey(key); }

private:
    CMainFrame& m_Frame;
};

// ---- the views

CWebBrowserView* CMainFrame::CreateWebBrowserView(wxWindow* parent) {
    auto* view = new CWebBrowserView;
    view->MakeEngineWhenShown();
    if (!view->Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNO_BORDER)) {
        // No engine view: the table holds no browser, and the commands that need it do nothing.
        view->Destroy();
        return nullptr;
    }
    g_signal_connect(GetHandle(), "focus",
                     G_CALLBACK(+[](GtkWidget*, GtkDirectionType direction, gpointer frame) -> gboolean {
                         return static_cast<CMainFrame*>(frame)->OnFocusMoving(direction);
                     }),
                     this);
    m_pBrowserLink = std::make_shared<CBrowserFrameLink>(*this);
    view->SetFrame(m_pBrowserLink.get());
    view->SetCommitHandler([this](bool fromProgram) { m_GoPresenter.OnPageCommitted(fromProgram); });
    view->OnInitialUpdate();
    return view;
}

CSystemView* CMainFrame::CreateSystemView(wxWindow* parent) {
    auto* view = new CSystemView;
    view->MakeEngineWhenShown();
    if (!view->Create(parent, wxID_ANY)) {
        view->Destroy();
        return nullptr;
    }
    view->OnInitialUpdate();
    return view;
}

void CMainFrame::DetachBrowserViews() {
    if (CWebBrowserView* view = GetWebBrowserView()) {
        view->SetFrame(nullptr);
        view->SetCommitHandler(nullptr);
    }
}

CWebBrowserView* CMainFrame::GetWebBrowserView() const { return dynamic_cast<CWebBrowserView*>(m_Views[kBrowserView]); }

CSystemView* CMainFrame::GetSystemView() const { return dynamic_cast<CSystemView*>(m_Views[kSystemPageView]); }

void CMainFrame::ShowInfoTemplate(int templateId, const mq::ui::CInfoValues* values) {
    m_nInfoTemplate = templateId;
    m_bInfoWithRecord = values != nullptr;
    ShowInfoPane(templateId, values);
}

// ---- commands

void CMainFrame::RegisterBrowserCommands() {
    for (int id : {kWebAddressCombo, static_cast<int>(ID_GO_TO_URL), 125})
        SetCommandHandler(id, [this](int) { OnGoToUrl(); });
    SetCommandHandler(ID_PASTE_URL, [this](int) { OnPasteUrl(); });
    SetCommandHandler(ID_PASTE_URL_AND_GO, [this](int) { OnPasteUrlAndGo(); });
    SetCommandHandler(ID_HISTORY_FIRST, [this](int id) { OnHistoryItem(id); });
    SetCommandHandler(ID_FAVORITE_FIRST, [this](int id) { OnFavorite(id); });
    SetCommandHandler(ID_CLEAR_HISTORY, [this](int) { OnClearHistory(); });
    // The browser view's own commands.
    const std::pair<int, void (mq::ui::CWebBrowserView::*)()> viewCommands[] = {
        {ID_BROWSER_BACK, &mq::ui::CWebBrowserView::OnGoBack},
        {ID_BROWSER_FORWARD, &mq::ui::CWebBrowserView::OnGoForward},
        {ID_BROWSER_STOP, &mq::ui::CWebBrowserView::OnStop},
        {ID_BROWSER_REFRESH, &mq::ui::CWebBrowserView::OnRefresh},
    };
    for (const auto& [id, command] : viewCommands) {
        SetCommandHandler(id, [this, c = command](int) {
            if (CWebBrowserView* view = GetWebBrowserView()) (view->*c)();
        });
    }
    SetUpdateHandler(ID_BROWSER_BACK, [this](wxUpdateUIEvent& event) { OnUpdateBrowserBack(event); });
    SetUpdateHandler(ID_BROWSER_FORWARD, [this](wxUpdateUIEvent& event) { OnUpdateBrowserForward(event); });
    SetUpdateHandler(kOpenInBrowserCommand, [this](wxUpdateUIEvent& event) { OnUpdateOpenInBrowser(event); });
}

void CMainFrame::OnGoToUrl() {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (!combo) return;
    CWebBrowserView* view = GetWebBrowserView();
    const CGoPresenter::CResult go =
        m_GoPresenter.Go(mq::ui::FromWx(combo->GetValue()), m_App.m_TaskModel.GetWebBrowserPlugin() != nullptr, view);
    switch (go.action) {
        case CGoPresenter::EAction::Nothing: break;
        case CGoPresenter::EAction::Refuse: SetStatusBarMessage(LoadResString(IDS_ONLY_HTTP_OPENED)); break;
        case CGoPresenter::EAction::Blank: view->ShowBlankPage(); break;
        case CGoPresenter::EAction::Navigate: view->Navigate(go.url); break;
    }
}

const CString& CMainFrame::GetLastAddress() const { return m_GoPresenter.GetLastAddress(); }

void CMainFrame::OnPasteUrl() {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (!combo) return;
    combo->ChangeValue(mq::ui::ToWx(CleanPastedAddress(CCommonFunctions::GetClipboardText(mq::ui::HandleOf(this)))));
}

void CMainFrame::OnPasteUrlAndGo() {
    OnPasteUrl();
    OnGoToUrl();
}

void CMainFrame::OpenInAddressBox(const CString& address) {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (address.IsEmpty() || !combo) return;
    combo->ChangeValue(mq::ui::ToWx(address));
    OnGoToUrl();
}

void CMainFrame::OnHistoryItem(int id) {
    // The entry's own address, never its menu label (escaped, maybe shortened).
    OpenInAddressBox(HistoryAddress(id));
}

MQ_REACHES_PLUGIN_CLASSES void CMainFrame::OnFavorite(int id) {
    CTervaneApp* web = GetTervaneApp(m_App.m_TaskModel);
    if (!web) return;
    OpenInAddressBox(static_cast<CFavoritesManager*>(web)->GetUrlById(static_cast<UINT>(id)));
}

MQ_REACHES_PLUGIN_CLASSES void CMainFrame::OnClearHistory() {
    if (Windows().Message(kAskClearHistory, kDontAskAgainOption, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
    if (CTervaneApp* web = GetTervaneApp(m_App.m_TaskModel))
        static_cast<CHistoryMenu*>(web)->Clear(m_App.m_strBrowserHistoryPath);
    BuildHistoryMenu();
}

bool CMainFrame::IsInBrowserPage(CWebBrowserView* browser) const {
    // As the toolkit has it: the toolkit's own record misses a click into the page.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(GetHandle()));
    GtkWidget* page = browser ? browser->GetHandle() : nullptr;
    return focus && page && (focus == page || gtk_widget_is_ancestor(focus, page));
}

void CMainFrame::OnAddressBoxKey(wxKeyEvent& event) {
    // Tab or Shift+Tab in the browser's address box goes back into the page: the toolkit's own
    // order walks on to stops that show nothing, then out of the view.
    CWebBrowserView* browser = m_nCurrentView == kBrowserView ? GetWebBrowserView() : nullptr;
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (browser && combo && combo->IsShownOnScreen()) {
        wxWindow* focus = wxWindow::FindFocus();
        const bool inBox = focus && (focus == combo || combo->IsDescendant(focus));
        if (event.GetKeyCode() == WXK_TAB)
            switch (BrowserTabStop(event.GetKeyCode(), event.ControlDown() || event.AltDown(), inBox,
                                   event.GetTimestamp() == m_nPageTabTime)) {
                case EBrowserTabStop::Page: browser->EnterPageByTab(event.ShiftDown()); return;
                case EBrowserTabStop::Stay: return;
                case EBrowserTabStop::None: break;
            }
    }
    // Meta is left out: X often puts it on the same key as Alt.
    if (!IsAddressBoxKey(event.GetKeyCode(), event.ControlDown(), event.AltDown(), event.ShiftDown())) {
        event.Skip();
        return;
    }
    // From a view without an address box, the browser's.
    const int view = AddressBoxViewFor(m_nCurrentView, GetWebBrowserView() != nullptr);
    if (view >= 0 && view != m_nCurrentView) SelectMainView(view);
    combo = view >= 0 && view == m_nCurrentView ? GetAddressCombo(view) : nullptr;
    if (!combo || !combo->IsShownOnScreen()) {
        event.Skip();
        return;
    }
    combo->FocusEdit();
}

bool CMainFrame::OnBrowserPageKey(const mq::ui::CPageKey& key) {
    // A Tab the page may walk its stops with; the one that takes the keyboard out of it, to the
    // address box (OnFocusMoving), comes back to the window afterwards and is known by its time.
    if (key.code == kKeyTab && !key.ctrl && !key.alt) {
        m_nPageTabTime = key.time;
        return false;
    }
    // The keys of the address box, whatever the page does with keys.
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(kBrowserView);
    if (m_nCurrentView != kBrowserView || !combo || !combo->IsShownOnScreen() ||
        !IsAddressBoxKey(key.code, key.ctrl, key.alt, key.shift))
        return false;
    if (key.alt && m_pRibbonKeys) m_pRibbonKeys->NoteKeyTakenWithAlt(key.time);
    combo->FocusEdit();
    return true;
}

int CMainFrame::OnFocusMoving(int direction) {
    // The keyboard leaving the browser's page by Tab at its last stop, or by Shift+Tab at its first,
    // goes to the address box; the toolkit's order would take it to the next pane.
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
    CWebBrowserView* browser = m_nCurrentView == kBrowserView ? GetWebBrowserView() : nullptr;
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (!combo || !combo->IsShownOnScreen() || !IsInBrowserPage(browser)) return FALSE;
    combo->FocusEdit();
    return TRUE;
}

void CMainFrame::OnUpdateOpenInBrowser(wxUpdateUIEvent& event) {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    event.Enable(m_Views[kArchivePageView] && combo && !combo->GetValue().empty());
}

void CMainFrame::OnUpdateBrowserBack(wxUpdateUIEvent& event) {
    if (CWebBrowserView* view = GetWebBrowserView()) event.Enable(view->m_bBackAvailable);
}

void CMainFrame::OnUpdateBrowserForward(wxUpdateUIEvent& event) {
    if (CWebBrowserView* view = GetWebBrowserView()) event.Enable(view->m_bForwardAvailable);
}

// ---- the category change

const mq::ui::CInfoValues* CMainFrame::InfoValuesOfView(int view) const {
    if (view == 0) {
        const CTaskView* list = GetTaskView();
        return list ? &list->Record() : nullptr;
    }
    if (view == kBrowserView) {
        const CWebBrowserView* browser = GetWebBrowserView();
        return browser ? &browser->GetInfoValues() : nullptr;
    }
    if (view == kArchivePageView) {
        CResultArchiveView* archive = GetResultArchiveView();
        return archive ? &archive->GetInfoRecord() : nullptr;
    }
    return nullptr;
}

CBallonTipItem CMainFrame::TipItem(const CTipDef& tip) const {
    wxWindow* anchor = tip.anchor == ETipAnchor::ListView      ? GetMainView(0)
                       : tip.anchor == ETipAnchor::ArchivePane ? static_cast<wxWindow*>(m_pArchivePane)
                                                               : static_cast<wxWindow*>(m_pRibbonHost);
    // In the main window's client coordinates, also while the window is hidden.
    wxPoint corner(0, 0);
    for (const wxWindow* window = anchor; window && window != this; window = window->GetParent())
        corner += window->GetPosition();
    CBallonTipItem item;
    item.nTitleId = tip.titleId;
    item.nTextId = tip.textId;
    item.x = corner.x + tip.dx;
    item.y = corner.y + tip.dy;
    item.hTarget = mq::ui::HandleOf(const_cast<CMainFrame*>(this));
    return item;
}

void CMainFrame::OnChangeRibbonCategory() {
    if (!m_pRibbon) return;
    const int page = m_pRibbon->GetActivePage();
    if (page < 0 || page >= static_cast<int>(m_Pages.size())) return;
    const int view = m_Pages[static_cast<size_t>(page)].view;
    // One repaint of the window once the switch is done, not one per step of the layout.
    wxWindowUpdateLocker frozen(this);
    // The page's buttons take their states before the page is first drawn: left to the next idle
    // time, as the toolkit does for a page it has just shown, a button that cannot be pressed
    // was drawn as one that can until then, for as long as a busy machine took to get there.
    if (wxRibbonPage* shown = m_pRibbon->GetPage(static_cast<size_t>(page))) shown->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    // The book shows one view at a time: showing this one hides the one before.
    ShowMainView(view);
    if (m_nAccelTable != 0) {
        SetAcceleratorTable(wxNullAcceleratorTable);
        m_nAccelTable = 0;
    }
    m_TipList.clear();
    m_TipList.push_back(TipItem(CommonCategoryTip()));
    m_Balloon.HideTip(false);
    ShowRibbonProgress(false);

    if (GetMainView(view)) {
        const mq::ui::CInfoValues* record = InfoValuesOfView(view);
        CInfoState info;
        if (record) {
            info.hasName = !(*record)[mq::ui::INFO_NAME].IsEmpty();
            info.hasUrl = !(*record)[mq::ui::INFO_URL].IsEmpty();
        }
        const CCategorySetup setup = CategorySetup(view, info);
        if (m_pWebToolbar) m_Aui.GetPane(m_pWebToolbar).Show(setup.webToolbar);
        if (m_pArchiveToolbar) m_Aui.GetPane(m_pArchiveToolbar).Show(setup.archiveToolbar);
        ShowInfoTemplate(setup.infoTemplate, setup.infoWithRecord ? record : nullptr);
        if (view == kBrowserView) {
            if (CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1)) {
                SetStatusBarMessage(mq::ui::FromWx(combo->GetValue()));
                combo->FocusEdit();
            }
        } else if (view == kSystemPageView) {
            if (CSystemView* system = GetSystemView()) system->Fill(m_App.m_TaskModel.GetModules());
        } else if (view == kArchivePageView) {
            if (m_pArchiveTree) m_pArchiveTree->SelectAgain();
        }
        SetViewAccelerators(view);
        if (view == 0) {
            CTaskView* list = GetTaskView();
            const int focused = list ? list->GetFocusedRow() : -1;
            if (focused >= 0) list->SelectRow(focused);
            // The message pane names the chosen vigilet's file, or says "Ready".
            ShowCommandPrompt(0);
        }
        m_Aui.Update();
        for (const CTipDef& tip : setup.tips) m_TipList.push_back(TipItem(tip));
    }
    if (AreTipsShown(m_App.m_bStartingUp, IsWindowHidden())) m_Balloon.ShowTipList(m_TipList);
}
