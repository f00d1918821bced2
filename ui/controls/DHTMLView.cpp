/*
 * Wraps a CWebKitGlue in a panel: the panel window is created first and the engine view at
 * OnInitialUpdate. The glue's load callbacks then keep the current address and pass each event on
 * to the virtual hooks.
 */
#include "DHTMLView.h"

#include "ProgramResources.h"

#include <wx/webview.h>

namespace mq::ui {

CDHTMLView::CDHTMLView() : m_Glue(*this) {}

CDHTMLView::~CDHTMLView() = default;

bool CDHTMLView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    if (!parent) return false;
    return wxPanel::Create(parent, id, pos, size, style);
}

void CDHTMLView::OnInitialUpdate() {
    // A later initial update skips creation and only shows the start address again; a failed
    // creation returns before any navigation.
    if (!m_Glue.IsCreated() && !m_Glue.IsWaitingToBeShown()) {
        const CWebViewSettings settings = SettingsFromFlags(GetDownloadFlags());
        if (!(m_bEngineWhenShown ? m_Glue.CreateWhenShown(this, settings) : m_Glue.Create(this, settings))) return;
    }
    const CString start = GetStartUrl();
    // The blank page is loaded through LoadBlank rather than through Navigate.
    if (start == CString(u"about:blank"))
        m_Glue.LoadBlank();
    else
        Navigate(start);
}

void CDHTMLView::Navigate(const CString& url) { m_Glue.LoadFromProgram(url.ToUtf8()); }

CString CDHTMLView::MakeResUrl(int id, int type) { return mq::ui::MakeResUrl(id, type); }

bool CDHTMLView::SetElementAttribute(const CString& elementId, const CString& value, int kind,
                                     const CString* attribute) {
    return m_Glue.GetElementChanges().Set(elementId, value, kind, attribute ? *attribute : CString());
}

ENavigationAction CDHTMLView::OnNavigationRequest(const CNavigationRequest& request) {
    const ENavigationAction action = DecideNavigation(request, false);
    // The hook runs only for allowed navigations, before their load starts.
    if (action == ENavigationAction::Allow) OnBeforeNavigate(CString::FromUtf8(request.url));
    return action;
}

// Cleared at the start, so GetCurrentUrl stays empty until the commit sets it again.
void CDHTMLView::OnLoadStarted(const std::string&) { m_strCurrentUrl.Empty(); }

void CDHTMLView::OnLoadCommitted(const std::string& url) {
    m_strCurrentUrl = CString::FromUtf8(url);
    OnNavigateComplete(m_strCurrentUrl);
}

void CDHTMLView::OnLoadFinished(const std::string& url, bool failed) {
    // A load that failed before its commit leaves the page as it was.
    if (m_strCurrentUrl.IsEmpty()) m_strCurrentUrl = CString::FromUtf8(m_Glue.GetUrl());
    OnDocumentComplete(CString::FromUtf8(url));
}

}  // namespace mq::ui
