// A document view that shows one of the program's pages and fills it: it creates its engine
// view at its initial update, keeps the address of the top-level page shown, applies the
// recorded element changes when one of the program's pages completes (in ascending id order)
// and fills its client area. A view whose engine view cannot be made stays empty, and
// Navigate then does nothing. Navigations pass the same filter as every view of the program;
// links of its pages open in the desktop's browser. GUI thread only.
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

class CDHTMLView : public wxPanel, protected IWebPageHost {
public:
    CDHTMLView();
    ~CDHTMLView() override;

    // The view's window, without the engine view yet; false without a parent.
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxNO_BORDER);
    // Creates the engine view when there is none and shows GetStartUrl.
    virtual void OnInitialUpdate();
    // Asked before OnInitialUpdate: the engine view is made only when the view is first shown on
    // screen (CWebKitGlue::CreateWhenShown); what it is asked to show until then waits.
    void MakeEngineWhenShown() { m_bEngineWhenShown = true; }

    // Opens `url`; nothing without an engine view (one that waits to be shown opens it then).
    void Navigate(const CString& url);
    // "qlres://app/<type>/<id>".
    static CString MakeResUrl(int id, int type);
    // As CHtmlCtrlExView::SetElementAttribute.
    bool SetElementAttribute(const CString& elementId, const CString& value, int kind,
                             const CString* attribute = nullptr);
    // The first address shown.
    virtual CString GetStartUrl() const { return CString(u"about:blank"); }

    // The top-level page shown, as of its commit; empty between the start of a navigation and
    // its commit.
    const CString& GetCurrentUrl() const { return m_strCurrentUrl; }
    wxWebView* GetWebView() const { return m_Glue.GetWebView(); }
    bool HasBrowser() const { return m_Glue.IsCreated(); }
    void EvaluateScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
        m_Glue.EvaluateScript(script, std::move(done));
    }

protected:
    // The download-control flags: which engine settings the view gets.
    virtual uint32_t GetDownloadFlags() const { return DLCTL_DLIMAGES; }
    virtual void OnBeforeNavigate(const CString& url) {}
    virtual void OnNavigateComplete(const CString& url) {}
    virtual void OnDocumentComplete(const CString& url) {}

    // IWebPageHost
    ENavigationAction OnNavigationRequest(const CNavigationRequest& request) override;
    void OnLoadStarted(const std::string& url) override;
    void OnLoadCommitted(const std::string& url) override;
    void OnLoadFinished(const std::string& url, bool failed) override;
    void OnLinkHover(const std::string&) override {}
    void OnPointerEntered() override {}

private:
    CWebKitGlue m_Glue;
    CString m_strCurrentUrl;
    bool m_bEngineWhenShown = false;
};

}  // namespace mq::ui
