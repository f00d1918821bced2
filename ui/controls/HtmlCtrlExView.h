// The program's HTML view: a panel that hosts one engine view (WebKitGTK behind wxWebView) and
// adds the program's own pages ("qlres://app/<type>/<id>"), a loading page shown at once while
// the real page is fetched, element changes recorded before a page loads and applied when one of
// the program's pages completes, a navigation filter (http, https and the program's own pages
// only), a busy cursor while a page loads, and five operations through which a derived view
// reacts. CHtmlCtrlEx is the same view under the name dialogs use; a wx window belongs to its
// parent either way. GUI thread only.
#pragma once

#include "CString.h"
#include "WebKitGlue.h"
#include "WebViewDecisions.h"

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class wxWebView;

namespace mq::ui {

class CHtmlCtrlExView : public wxPanel, protected IWebPageHost {
public:
    CHtmlCtrlExView();
    ~CHtmlCtrlExView() override;

    // Creates the view and its engine view; false without a parent or when either cannot be made.
    // After MakeEngineWhenShown the engine view waits until the view is first shown on screen
    // (CWebKitGlue::CreateWhenShown).
    void MakeEngineWhenShown() { m_bEngineWhenShown = true; }
    // Makes a waiting engine view now (CWebKitGlue::CreateNow).
    void MakeEngineNow() { m_Glue.CreateNow(); }
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL | wxNO_BORDER);

    // Opens `url`. With the loading page enabled, an address that is not one of the program's own
    // and not asked for `immediately` shows the loading page first and follows once that page has
    // loaded (or failed); a newer call replaces an address still waiting.
    void Navigate(const CString& url, bool immediately = false);
    // Nothing for an empty address; otherwise Navigate, through the loading page when enabled.
    void NavigateTo(const CString& url);
    // The program's HTML page `id`, never through the loading page.
    void NavigateToResource(int id);
    // Opens `url` at once.
    void NavigateDirect(const CString& url);
    // A file the program wrote, at once (a file: address, which the filter otherwise refuses; the
    // derived view's navigation decision must let it through).
    void NavigateToOwnFile(const std::string& fileUrl);
    // An empty page at once (about:blank, which the filter otherwise refuses).
    void ShowBlankPage();
    // "qlres://app/<type>/<id>".
    static CString MakeResUrl(int id, int type);
    // Enables the loading page: HTML page `pageId` whose element "info_loading_img" shows the
    // picture `pictureId`.
    void SetLoadingPage(int pageId, int pictureId);
    // Records that the element `elementId` is changed when one of the program's pages completes:
    // kind 0 sets the attribute `attribute` to `value`, kind 1 replaces the element by `value` as
    // text. False, recording nothing, for an empty id; a later record of the same id replaces it.
    bool SetElementAttribute(const CString& elementId, const CString& value, int kind,
                             const CString* attribute = nullptr);
    // Gives the keyboard focus to the loaded page.
    void FocusDocument();
    // Gives the keyboard to the page's first stop, or its last (CWebKitGlue::EnterPageByTab).
    void EnterPageByTab(bool backward) { m_Glue.EnterPageByTab(backward); }
    // Whether a page that completes takes the keyboard focus (on by default). A panel that
    // only shows information off for it, so that its reloads never move the user's focus.
    void SetFocusOnLoad(bool focus) { m_bFocusOnLoad = focus; }
    // Nothing without `page`; otherwise a sunken border and the placeholder's place on the page.
    void PlaceAtControl(wxWindow* page, wxWindow* placeholder);

    void Stop();
    void GoBack();
    void GoForward();
    void Reload();

    // Whether a page's request for a new window opens outside (the desktop's browser) instead
    // of in this view.
    void SetNewWindowsAllowed(bool allowed) { m_bNewWindowsAllowed = allowed; }
    // During OnPageNavigated: whether the view itself started the navigation (or it is a
    // redirect of one it started), not a link, Back, Forward or Reload.
    bool IsNavigationFromProgram() const { return m_Glue.IsCommitFromProgram(); }
    // The address given to the last navigation started here; emptied when a page completes.
    const CString& GetNavigationUrl() const { return m_strNavigationUrl; }
    // The address of the page shown.
    CString GetLocationUrl() const;
    wxWebView* GetWebView() const { return m_Glue.GetWebView(); }
    bool IsBusyCursorShown() const { return m_bBusyCursor; }

    // Runs one of the program's scripts in the page; EvaluateScript hands its result as text.
    void RunScript(const std::string& script) { m_Glue.RunScript(script); }
    void EvaluateScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
        m_Glue.EvaluateScript(script, std::move(done));
    }

    // Whether Back and Forward have somewhere to go, as of the last navigation; the main
    // window's command updates read them.
    bool m_bForwardAvailable = false;
    bool m_bBackAvailable = false;

protected:
    // Once the engine view is made (GetWebView is set from then on).
    virtual void OnEngineCreated() {}
    // After a navigation to a page that is not one of the program's own (its address).
    virtual void OnPageNavigated(const CString& url) {}
    // After a page completed, or failed to load.
    virtual void OnPageCompleted(const CString& url) {}
    // A page failed to load (or was refused before it loaded), with the engine's text of why;
    // not for a load that was called off. Before OnPageCompleted.
    virtual void OnPageFailed(const CString& url, const CString& reason) {}
    // The download-control flags: which engine settings the view gets (read once, at creation).
    virtual uint32_t GetDownloadFlags() const { return DLCTL_DLIMAGES; }
    // The address of the link under the pointer; empty off a link.
    virtual void OnStatusText(const CString& text) {}
    // Before a navigation that passed the filter; set `cancel` to refuse it.
    virtual void OnBeforePageNavigate(const CString& url, bool& cancel) {}
    // False keeps the page's own scripts off whatever the flags say (a view of stored pages).
    virtual bool ArePageScriptsAllowed() const { return true; }
    // True offers files from the web that the view cannot show to be saved (read at creation);
    // otherwise they are neither shown nor saved.
    virtual bool AreDownloadsOffered() const { return false; }
    // A file of `url` is to be saved as `fileName` (one clean name): answer later with
    // SaveDownload or CancelDownload. Only in a view that offers downloads.
    void OnDownloadRequested(int id, const std::string& url, const CString& fileName) override {}
    // The download ended: saved at `path`, failed with `error`, or cancelled.
    void OnDownloadEnded(int id, const std::string& url, const std::string& path, const std::string& error,
                         bool cancelled) override {}
    void SaveDownload(int id, const std::string& path) { m_Glue.SaveDownload(id, path); }
    void CancelDownload(int id) { m_Glue.CancelDownload(id); }
    // The pointer entered the page.
    void OnPointerEntered() override {}
    // Addresses beyond the filter's that this view loads itself; its OnNavigationRequest decides.
    void SetExtraAddresses(std::function<bool(const std::string& url)> allowed) {
        m_Glue.SetExtraAddresses(std::move(allowed));
    }

    // IWebPageHost
    ENavigationAction OnNavigationRequest(const CNavigationRequest& request) override;
    void OnLoadStarted(const std::string& url) override;
    void OnLoadCommitted(const std::string& url) override;
    void OnLoadFinished(const std::string& url, bool failed) override;
    void OnLinkHover(const std::string& url) override;

private:
    void SetBusyCursor(bool busy);
    void UpdateHistoryFlags();

    CWebKitGlue m_Glue;
    CString m_strNavigationUrl;
    CDeferredNavigation m_Deferred;
    bool m_bLoadingPageEnabled = false;
    std::string m_strLoadingPageUrl;
    bool m_bNewWindowsAllowed = false;
    bool m_bBusyCursor = false;
    bool m_bPageLoaded = false;
    bool m_bFocusOnLoad = true;
    bool m_bEngineWhenShown = false;
};

// True when the keyboard focus is in a text field that is not inside `view`.
bool IsTextEntryFocusedOutside(const wxWindow* view);

// The same view for dialogs and panes.
class CHtmlCtrlEx : public CHtmlCtrlExView {
public:
    using CHtmlCtrlExView::CHtmlCtrlExView;
};

}  // namespace mq::ui
