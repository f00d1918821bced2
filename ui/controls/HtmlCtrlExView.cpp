/*
 * Plays a web engine view through m_Glue and keeps its own navigation state around it. Navigate
 * asks m_Deferred whether to load now, show the loading page, or keep the loading page already
 * shown. When the loading page finishes, OnLoadFinished takes the waiting address and loads it.
 * Every direct navigation, as well as Stop, Back and Forward, drops any waiting address first, so
 * a loading page that finishes later cannot load over them. The engine's callbacks (the
 * IWebPageHost overrides) drive the busy cursor, the Back/Forward flags and the derived view's
 * hooks.
 */
#include "HtmlCtrlExView.h"

#include "ProgramResources.h"

#include <wx/app.h>
#include <wx/textentry.h>
#include <wx/utils.h>
#include <wx/webview.h>

namespace mq::ui {
namespace {

// Addresses that are a page of their own: not empty, not about:blank, no script.
bool IsNavigable(const std::string& url) {
    // The about:blank test is a substring search, so any address that contains it anywhere, such
    // as about:blank#top, also counts as not navigable.
    return !url.empty() && url.find("about:blank") == std::string::npos && UrlScheme(url) != "javascript";
}

}  // namespace

// Walks up from the focused window through its parents. Reaching `view` means the focus is inside
// it. With a null `view` the walk never matches, so any focused text entry counts as outside.
bool IsTextEntryFocusedOutside(const wxWindow* view) {
    const wxWindow* focus = wxWindow::FindFocus();
    if (!focus || dynamic_cast<const wxTextEntry*>(focus) == nullptr) return false;
    for (const wxWindow* w = focus; w; w = w->GetParent())
        if (w == view) return false;
    return true;
}

// The glue is handed this view as its host, and the IWebPageHost overrides below are that host's
// side.
CHtmlCtrlExView::CHtmlCtrlExView() : m_Glue(*this) {}

// The busy cursor is released here because wxBeginBusyCursor calls nest. SetBusyCursor(false) ends
// one only if this view began one.
CHtmlCtrlExView::~CHtmlCtrlExView() {
    m_Deferred.Drop();
    SetBusyCursor(false);
}

bool CHtmlCtrlExView::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    if (!parent) return false;
    if (!wxPanel::Create(parent, id, pos, size, style)) return false;
    // The settings are read once from the virtual hooks at creation; changing those hooks later
    // has no effect on an engine view that already exists.
    CWebViewSettings settings = SettingsFromFlags(GetDownloadFlags(), ArePageScriptsAllowed());
    settings.downloads = AreDownloadsOffered();
    // In this mode Create returns whatever CreateWhenShown returns, and OnEngineCreated runs
    // later, through the callback.
    if (m_bEngineWhenShown) return m_Glue.CreateWhenShown(this, settings, [this] { OnEngineCreated(); });
    if (!m_Glue.Create(this, settings)) return false;
    OnEngineCreated();
    return true;
}

void CHtmlCtrlExView::Navigate(const CString& url, bool immediately) {
    m_strNavigationUrl.Empty();
    const std::string address = url.ToUtf8();
    // The engine would refuse it without a word, the loading page waiting for ever: it is
    // refused here, and the page shown stays.
    if (IsRestrictedPortAddress(address)) {
        OnPageFailed(url, CString(kRestrictedPortText));
        return;
    }
    // ShowLoadingPage loads the loading page, and the address waits in m_Deferred. KeepLoadingPage
    // leaves the loading page that is already on its way.
    switch (m_Deferred.Start(address, immediately, m_bLoadingPageEnabled)) {
        case CDeferredNavigation::EStart::LoadNow: m_Glue.LoadFromProgram(address); break;
        case CDeferredNavigation::EStart::ShowLoadingPage: m_Glue.LoadFromProgram(m_strLoadingPageUrl); break;
        case CDeferredNavigation::EStart::KeepLoadingPage: break;
    }
}

void CHtmlCtrlExView::NavigateTo(const CString& url) {
    if (url.IsEmpty()) return;
    // `immediately` is true exactly when the loading page is disabled, so this goes through the
    // loading page whenever one is set.
    Navigate(url, !m_bLoadingPageEnabled);
}

void CHtmlCtrlExView::NavigateToResource(int id) { Navigate(MakeResUrl(id, kResTypeHtml), true); }

// Dropping first keeps a loading page that completes later from loading the waiting address over
// this one.
void CHtmlCtrlExView::NavigateDirect(const CString& url) {
    m_strNavigationUrl.Empty();
    m_Deferred.Drop();
    m_Glue.LoadFromProgram(url.ToUtf8());
}

void CHtmlCtrlExView::NavigateToOwnFile(const std::string& fileUrl) {
    m_strNavigationUrl.Empty();
    m_Deferred.Drop();
    m_Glue.LoadFileFromProgram(fileUrl);
}

void CHtmlCtrlExView::ShowBlankPage() {
    m_strNavigationUrl.Empty();
    m_Deferred.Drop();
    m_Glue.LoadBlank();
}

CString CHtmlCtrlExView::MakeResUrl(int id, int type) { return mq::ui::MakeResUrl(id, type); }

// The picture reaches the page as a recorded change of kind 0 to the element's src. It is applied
// when a program page completes, which includes the loading page itself.
void CHtmlCtrlExView::SetLoadingPage(int pageId, int pictureId) {
    m_bLoadingPageEnabled = true;
    m_strLoadingPageUrl = MakeResUrl(pageId, kResTypeHtml).ToUtf8();
    const CString src(u"src");
    SetElementAttribute(CString(u"info_loading_img"), MakeResUrl(pictureId, kResTypePicture), 0, &src);
}

bool CHtmlCtrlExView::SetElementAttribute(const CString& elementId, const CString& value, int kind,
                                          const CString* attribute) {
    // A null attribute is passed on as an empty CString.
    return m_Glue.GetElementChanges().Set(elementId, value, kind, attribute ? *attribute : CString());
}

void CHtmlCtrlExView::FocusDocument() {
    // Before the first load that did not fail, nothing takes the focus.
    if (m_bPageLoaded) m_Glue.FocusPage();
}

void CHtmlCtrlExView::PlaceAtControl(wxWindow* page, wxWindow* placeholder) {
    if (!page || !placeholder) return;
    // Only the border bits are replaced; every other style bit is kept.
    SetWindowStyleFlag((GetWindowStyleFlag() & ~wxBORDER_MASK) | wxBORDER_SUNKEN);
    // The conversion goes through screen coordinates. Example: a placeholder client origin at
    // screen (300,200) and a page client origin at (100,50) give (200,150).
    const wxPoint origin = page->ScreenToClient(placeholder->ClientToScreen(wxPoint(0, 0)));
    SetSize(wxRect(origin, placeholder->GetClientSize()));
}

void CHtmlCtrlExView::Stop() {
    m_Deferred.Drop();
    m_Glue.Stop();
    // The busy cursor is released here rather than left for OnLoadFinished.
    SetBusyCursor(false);
}

void CHtmlCtrlExView::GoBack() {
    m_Deferred.Drop();
    m_Glue.GoBack();
}

void CHtmlCtrlExView::GoForward() {
    m_Deferred.Drop();
    m_Glue.GoForward();
}

void CHtmlCtrlExView::Reload() { m_Glue.Reload(); }

CString CHtmlCtrlExView::GetLocationUrl() const { return CString::FromUtf8(m_Glue.GetUrl()); }

ENavigationAction CHtmlCtrlExView::OnNavigationRequest(const CNavigationRequest& request) {
    // The filter runs first. Only a request it allows reaches the derived view's hook, whose
    // cancel turns into Ignore.
    ENavigationAction action = DecideNavigation(request, m_bNewWindowsAllowed);
    if (action != ENavigationAction::Allow) return action;
    bool cancel = false;
    OnBeforePageNavigate(CString::FromUtf8(request.url), cancel);
    return cancel ? ENavigationAction::Ignore : ENavigationAction::Allow;
}

void CHtmlCtrlExView::OnLoadStarted(const std::string&) { SetBusyCursor(true); }

void CHtmlCtrlExView::OnLoadCommitted(const std::string& url) {
    UpdateHistoryFlags();
    // The program's own pages, blank pages and script addresses never reach OnPageNavigated.
    if (IsNavigable(url) && UrlScheme(url) != kResScheme) OnPageNavigated(CString::FromUtf8(url));
}

void CHtmlCtrlExView::OnLoadFinished(const std::string& url, bool failed) {
    SetBusyCursor(false);
    // This applies only when an address is waiting and the load that finished is the loading page
    // itself.
    if (m_Deferred.IsWaiting() && url == m_strLoadingPageUrl) {
        // An empty result means no address is waiting any more.
        const std::string next = m_Deferred.OnLoadingPageDone();
        if (!next.empty()) {
            // Shown: the real page takes the loading page's place in the history.
            if (!failed && m_Glue.GetUrl() == m_strLoadingPageUrl)
                m_Glue.ReplaceFromProgram(next);
            else
                m_Glue.LoadFromProgram(next);
        }
    }
    m_strNavigationUrl.Empty();
    if (!failed) m_bPageLoaded = true;
    if (failed) {
        const CLoadFailure& failure = m_Glue.GetLoadFailure();
        // A failure the engine shows no page for leaves the loading page spinning: the start page
        // takes its place.
        if ((!failure.text.empty() || failure.becameDownload) && !failure.errorPageShown && !m_Deferred.IsWaiting() &&
            m_Glue.GetUrl() == m_strLoadingPageUrl)
            m_Glue.ReplaceFromProgram(MakeResUrl(IDR_NO_INFORMATION, kResTypeHtml).ToUtf8());
        if (!failure.text.empty()) OnPageFailed(CString::FromUtf8(url), CString::FromUtf8(failure.text));
    }
    // Checked again because the replacement loads above can change the history.
    UpdateHistoryFlags();
    // The page takes the keyboard, unless the user is typing somewhere else meanwhile.
    if (m_bFocusOnLoad && IsShownOnScreen() && !IsTextEntryFocusedOutside(this)) FocusDocument();
    // Runs for failed loads too, after OnPageFailed.
    OnPageCompleted(CString::FromUtf8(url));
}

void CHtmlCtrlExView::OnLinkHover(const std::string& url) { OnStatusText(CString::FromUtf8(url)); }

void CHtmlCtrlExView::SetBusyCursor(bool busy) {
    // This guard keeps the nested wxBeginBusyCursor/wxEndBusyCursor calls paired: one end for each
    // begin, however often the engine reports a start or a finish.
    if (busy == m_bBusyCursor) return;
    m_bBusyCursor = busy;
    if (busy) {
        static const wxCursor kWorking(wxCURSOR_ARROWWAIT);
        wxBeginBusyCursor(&kWorking);
    } else {
        wxEndBusyCursor();
    }
}

void CHtmlCtrlExView::UpdateHistoryFlags() {
    const bool back = m_Glue.CanGoBack(), forward = m_Glue.CanGoForward();
    // Wakes idle processing only when a flag actually changed.
    if (back == m_bBackAvailable && forward == m_bForwardAvailable) return;
    m_bBackAvailable = back;
    m_bForwardAvailable = forward;
    // The engine's signals are no events of the toolkit: without a wake-up the buttons that read
    // these flags would wait for the next pointer move or key to be brought up to date.
    wxWakeUpIdle();
}

}  // namespace mq::ui
