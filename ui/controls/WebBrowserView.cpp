#include "WebBrowserView.h"

#include "Bars.h"
#include "ProgramResources.h"
#include "TervaneApp.h"
#include "WxText.h"

namespace mq::ui {

void CComboAddressEdit::SetCombo(CMFCToolBarComboBoxButtonEx* combo) { m_pCombo = combo; }

void CComboAddressEdit::FocusAndSelectAll() {
    auto* combo = static_cast<CMFCToolBarComboBoxButtonEx*>(m_pCombo.get());
    if (!combo) return;
    // Posted: the plug-in asks from inside the view's navigation handling.
    combo->CallAfter([combo] { combo->FocusEdit(); });
}

CWebBrowserView::CWebBrowserView() {
    SetLoadingPage(IDR_LOADING_PAGE, IDR_LOADING_PICTURE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnGoBack(); }, ID_WEB_BACK);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnGoForward(); }, ID_WEB_FORWARD);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnStop(); }, ID_WEB_STOP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnRefresh(); }, ID_WEB_REFRESH);
}

void CWebBrowserView::OnInitialUpdate() { Navigate(MakeResUrl(IDR_NO_INFORMATION, kResTypeHtml), true); }

void CWebBrowserView::OnGoBack() {
    ProgressOff();
    GoBack();
}

void CWebBrowserView::OnGoForward() {
    ProgressOff();
    GoForward();
}

void CWebBrowserView::OnStop() {
    Stop();
    ProgressOff();
}

void CWebBrowserView::OnRefresh() {
    ProgressOff();
    Reload();
}

MQ_REACHES_PLUGIN_CLASSES void CWebBrowserView::OnPageNavigated(const CString& url) {
    if (!m_pFrame) return;
    m_InfoValues[INFO_URL] = url;
    m_pFrame->ShowInfoTemplate(kInfoTemplateUrl, &m_InfoValues);
    CMFCToolBarComboBoxButtonEx* combo = m_pFrame->GetAddressCombo(kWebBrowserViewIndex);
    if (combo) {
        const wxString text = ToWx(url);
        int index = combo->FindString(text, true);
        if (index == wxNOT_FOUND) index = combo->Append(text);
        combo->SetSelection(index);
        combo->ChangeValue(text);
        if (CTervaneApp* plugin = m_pFrame->GetWebBrowserPlugin()) {
            m_AddressEdit.SetCombo(combo);
            plugin->OnUrlEntered(url, &m_AddressEdit);
        }
    }
    m_pFrame->BuildHistoryMenu();
}

void CWebBrowserView::OnPageCompleted(const CString&) { ProgressOff(); }

void CWebBrowserView::OnPageFailed(const CString&, const CString& reason) {
    if (!m_pFrame) return;
    m_pFrame->SetStatusBarMessage(reason);
    ProgressOff();
}

void CWebBrowserView::OnStatusText(const CString& text) {
    if (m_pFrame) m_pFrame->SetStatusBarMessage(text);
}

void CWebBrowserView::OnPointerEntered() {
    // The wheel scrolls the page without a click, but typing in a text field stays there.
    if (m_pFrame && m_pFrame->IsFrameActive() && !IsTextEntryFocusedOutside(this)) FocusDocument();
}

void CWebBrowserView::ProgressOff() {
    if (m_pFrame) m_pFrame->ShowRibbonProgress(false);
}

}  // namespace mq::ui
