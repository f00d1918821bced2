// The main window's archived page view (view 3) and information pane, and the messages other
// parts send the frame: an address chosen in an address box, a pane's close button, a stored
// page to open, the splash line while the archive is read.
#include "AppEvents.h"
#include "AppGlobal.h"
#include "ArchiveViews.h"
#include "Bars.h"
#include "BrowserCommands.h"
#include "FrameModel.h"
#include "MainFrame.h"
#include "MainViews.h"
#include "ResStrings.h"
#include "ResultArchiveIfoPanel.h"
#include "ResultArchiveView.h"
#include "SplashWnd.h"
#include "WxText.h"

#include <wx/aui/framemanager.h>

namespace {

constexpr int kArchivePageView = 3;
constexpr int kInfoPaneId = 479;
constexpr int kInfoPaneCaption = 478;
constexpr unsigned kLoadingSnapshotsText = 45;  // "Loading snapshots from \"..%s\""

enum : int {
    ID_ARCHIVE_BACK = 489,
    ID_ARCHIVE_FORWARD = 490,
    ID_ARCHIVE_REFRESH = 592,
    ID_ARCHIVE_STOP = 593,
    ID_ARCHIVE_GO = 32881,
    ID_TOGGLE_ARCHIVE_PANE = 466,
    ID_TOGGLE_INFO_PANE = 468,
};

}  // namespace

// The main window as the archived page view sees it.
class CMainFrame::CArchiveViewHost final : public mq::archive::IArchiveViewHost {
public:
    explicit CArchiveViewHost(CMainFrame& frame) : m_Frame(frame) {}

    // Only while the archived page is the view shown, as for the browser.
    void ShowInfoTemplate(int templateId, const mq::archive::CArchiveInfoRecord* record) override {
        if (m_Frame.GetCurrentView() == kArchivePageView) m_Frame.ShowInfoPane(templateId, record);
    }
    void SetArchiveAddressText(const CString& text) override {
        if (CMFCToolBarComboBoxButtonEx* combo = m_Frame.GetAddressCombo(kArchivePageView))
            combo->ChangeValue(mq::ui::ToWx(text));
    }
    void ShowRibbonProgress(bool show) override { m_Frame.ShowRibbonProgress(show); }
    void SetStatusBarMessage(const CString& text) override { m_Frame.SetStatusBarMessage(text); }

private:
    CMainFrame& m_Frame;
};

bool CMainFrame::CreateInfoPane(int iconId) {
    auto* pane = new CResultArchiveIfoPanel;
    m_pInfoPane = pane;
    return pane->CreateWithIcon(LoadResString(kInfoPaneCaption), this, wxSize(260, 220), true, kInfoPaneId, iconId);
}

CResultArchiveView* CMainFrame::GetResultArchiveView() const {
    return dynamic_cast<CResultArchiveView*>(GetMainView(kArchivePageView));
}

CResultArchiveIfoPanel* CMainFrame::GetInfoPanel() const { return dynamic_cast<CResultArchiveIfoPanel*>(m_pInfoPane); }

void CMainFrame::ShowInfoPane(int templateId, const std::array<CString, 8>* record) {
    if (CResultArchiveIfoPanel* pane = GetInfoPanel()) pane->ShowInfoTemplate(templateId, record);
}

CString CMainFrame::ArchiveViewFolder() const {
    const CString folder = m_App.GetValue(u"ResultArchivePath");
    return folder.IsEmpty() ? m_App.m_strSnapshotsFolder : folder;
}

void CMainFrame::InitArchiveView() {
    if (CResultArchiveView* view = GetResultArchiveView()) {
        m_pArchiveViewHost = std::make_unique<CArchiveViewHost>(*this);
        view->SetHost(m_pArchiveViewHost.get());
        view->SetStore(&m_App.m_ResultStore);
        view->SetArchiveFolder(ArchiveViewFolder());
    }
    const std::pair<int, void (CResultArchiveView::*)()> viewCommands[] = {
        {ID_ARCHIVE_BACK, &CResultArchiveView::OnBack},
        {ID_ARCHIVE_FORWARD, &CResultArchiveView::OnForward},
        {ID_ARCHIVE_REFRESH, &CResultArchiveView::OnRefresh},
        {ID_ARCHIVE_STOP, &CResultArchiveView::OnStop},
    };
    for (const auto& [id, command] : viewCommands) {
        SetCommandHandler(id, [this, c = command](int) {
            if (CResultArchiveView* view = GetResultArchiveView()) (view->*c)();
        });
    }
    // Go on the archive's address box: its key, its button, Enter in it.
    for (const int id : {mq::shell::kArchiveAddressCombo, static_cast<int>(ID_ARCHIVE_GO)})
        SetCommandHandler(id, [this](int) { OnArchiveGo(); });

    Bind(MQ_EVT_COMBOBUTTON_SELCHANGE, [this](wxCommandEvent& event) { OnComboButtonSelChange(event.GetInt()); });
    m_Aui.Bind(wxEVT_AUI_PANE_CLOSE, [this](wxAuiManagerEvent& event) {
        event.Skip();
        OnPressPaneCloseButton(event.GetPane() ? event.GetPane()->window : nullptr);
    });
    Bind(MQ_EVT_UPDATE_SPLASH_TEXT,
         [this](wxThreadEvent& event) { OnUpdateSplashText(mq::ui::FromWx(event.GetString()), event.GetInt() != 0); });
    Bind(MQ_EVT_OPEN_URL, [this](wxThreadEvent& event) {
        OnOpenUrl(mq::ui::FromWx(event.GetString()), event.GetPayload<mq::archive::CArchiveResultKey>());
    });
}

void CMainFrame::OnComboButtonSelChange(int comboCommand) {
    // Each box's own Go reads the box itself.
    if (comboCommand == mq::shell::kWebAddressCombo)
        ExecuteCommand(mq::shell::kWebAddressCombo);
    else if (comboCommand == mq::shell::kArchiveAddressCombo)
        OnArchiveGo();
}

void CMainFrame::OnOpenUrl(const CString& address, const mq::archive::CArchiveResultKey& key) {
    CResultArchiveView* view = GetResultArchiveView();
    if (!view || address.IsEmpty() || address.Find(u"about:blank") >= 0 || address.Find(u"javascript:void") >= 0)
        return;
    if (m_nCurrentView != kArchivePageView) SelectMainView(kArchivePageView);
    view->SetArchiveFolder(ArchiveViewFolder());
    view->NavigateToText(address, key);
}

void CMainFrame::OnUpdateSplashText(const CString& text, bool clear) {
    if (m_App.m_bAutorun) return;
    CSplashWnd::SetStatusText(clear ? CString()
                                    : CString::Formatted(LoadResString(kLoadingSnapshotsText).GetString(), text));
}

void CMainFrame::OnArchiveGo() {
    CMFCToolBarComboBoxButtonEx* combo = GetAddressCombo(-1);
    if (!combo) return;
    const CString text = mq::ui::FromWx(combo->GetValue());
    if (text.IsEmpty() || !m_App.m_TaskModel.GetWebBrowserPlugin()) return;
    if (CResultArchiveView* view = GetResultArchiveView()) {
        view->SetArchiveFolder(ArchiveViewFolder());
        // Only files of the archive and web addresses open; anything else is left alone, and the
        // status bar says why.
        if (!view->GoToAddress(text)) {
            SetStatusBarMessage(LoadResString(mq::shell::IDS_ONLY_ARCHIVE_OR_HTTP_OPENED));
            return;
        }
    }
    ShowInfoPane(mq::archive::kInfoTemplateNone, nullptr);
}
