// What the program's HTML views decide, apart from any window: which navigations a view lets
// through, where a new-window request goes, when a deferred navigation starts after the loading
// page, which engine settings a view's download-control flags ask for, and the script that
// applies the recorded element changes to a page. The views (HtmlCtrlExView.h, DHTMLView.h) ask
// these; nothing here touches a window. Addresses are UTF-8.
#pragma once

#include "CString.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::ui {

// Download-control flags a view answers (the bits the program uses).
inline constexpr uint32_t DLCTL_DLIMAGES = 0x10;
inline constexpr uint32_t DLCTL_NO_SCRIPTS = 0x80;
inline constexpr uint32_t DLCTL_NO_FRAMEDOWNLOAD = 0x1000;
inline constexpr uint32_t DLCTL_SILENT = 0x40000000;

// The engine settings of one view.
struct CWebViewSettings {
    bool autoLoadImages = false;       // pictures are fetched
    bool pageScripts = true;           // scripts of the page run (the program's own always do)
    bool scriptDialogs = true;         // a page script may open alert, confirm and prompt boxes
    bool blockFrameDocuments = false;  // no document is loaded into a child frame
    bool downloads = false;            // files the view cannot show are offered to be saved
};

// The settings `flags` ask for. `pageScriptsAllowed` false switches page scripts off whatever the
// flags say (a view that shows stored pages).
CWebViewSettings SettingsFromFlags(uint32_t flags, bool pageScriptsAllowed = true);

// The scheme of an address, in lower case, without the colon; empty when it has none.
std::string UrlScheme(std::string_view url);

// True for an http or https address whose port is one that browsers never connect to (the
// "bad ports" of the Fetch standard, such as 9 or 25). The engine refuses such an address
// without reporting a failure, and a page's script that asks for it without any load at all.
bool IsRestrictedPortAddress(std::string_view url);
// What the engine calls that refusal.
inline constexpr const char16_t* kRestrictedPortText = u"Not allowed to use restricted network port";

// True for an address a page may be shown from: http and https, and the program's own scheme.
// Empty addresses, about:blank, javascript:, file:, data:, ftp: and every other scheme are not.
bool IsFilteredIn(std::string_view url);

// One navigation the engine asks about.
struct CNavigationRequest {
    std::string url;
    std::string currentUrl;      // the address of the page shown when it was asked
    bool newWindow = false;      // the page asked for a window of its own
    bool redirect = false;       // a server redirect of a navigation already let through
    bool fromProgram = false;    // started by the view itself (Navigate and the like)
    bool historyLoad = false;    // Back, Forward or Reload: an entry of the view's own history
    bool blankAllowed = false;   // the view itself loads about:blank past the filter
    bool userGesture = false;    // the user's own click or key started it (not a page's meta refresh)
    bool linkClicked = false;    // the user followed a link
    bool formSubmitted = false;  // a form was sent (or sent again)
};

enum class ENavigationAction {
    Allow,        // let the engine load it
    Ignore,       // nothing happens
    OpenInView,   // refused as asked, loaded in this view instead (a new-window request)
    OpenOutside,  // refused in the view, opened in the desktop's program for it
};

// The decision for `request`.
// - New-window requests open in the same view when the owner allows no windows (through the
//   filter); where windows are allowed, and from the program's own pages, they open outside.
// - Links of the program's own pages open outside: http, https and mailto only.
// - Everything else passes the filter; the program's own scheme only for the view's own
//   navigations and its history, never from a page or a redirect.
ENavigationAction DecideNavigation(const CNavigationRequest& request, bool newWindowsAllowed);

// True for the addresses that open outside the program: http, https and mailto.
bool OpensOutside(std::string_view url);

// Downloads: a response the view cannot show, or one the server marks as an attachment, is
// offered to be saved (by a view that offers downloads), and only from http and https.
// True when a Content-Disposition header value names an attachment.
bool IsAttachmentDisposition(std::string_view disposition);
// The file name a download is offered under: `suggested` (the server's, from Content-Disposition)
// when it gives one, else the last segment of the address's path, percent-decoded; made one
// clean path component (no separators, control or reserved characters, never "." or "..", at
// most 255 bytes); "download" when neither gives a name.
CString DownloadFileName(std::string_view suggested, std::string_view url);

// Tells the view's own navigations from those of its pages. The view calls ProgramLoadStarted
// before it asks the engine to load an address; the engine asks about its loads in order, so
// the next navigation to that address (or, the engine having rewritten the address, the next
// plain load) is the view's own, and a redirect belongs to the navigation it redirects.
class CNavigationOrigin {
public:
    void ProgramLoadStarted(const std::string& url);
    // The engine asks about a navigation to `url`: is it the view's own? `plainLoad` is false
    // for a link, a form, Back, Forward and Reload, which are never the view's own load.
    bool OnNavigation(const std::string& url, bool redirect, bool plainLoad);
    // Whether the navigation being committed was the view's own (or a redirect of it).
    bool IsCurrentFromProgram() const { return m_bCurrent; }
    // Stop: the loads asked for will not be asked about.
    void DropPending() { m_Pending.clear(); }

private:
    std::vector<std::string> m_Pending;  // oldest first, a few at most
    bool m_bCurrent = false;
};

// The navigation held back while the loading page shows. One at a time: a newer one replaces it.
class CDeferredNavigation {
public:
    enum class EStart {
        LoadNow,          // load the address at once
        ShowLoadingPage,  // load the loading page; the address follows once it is shown
        KeepLoadingPage,  // the loading page is on its way already; the address replaces the held one
    };
    // A navigation to `url`. The loading page is used when it is enabled, the address is not one
    // of the program's own and it is not asked for at once.
    EStart Start(const std::string& url, bool immediately, bool loadingPageEnabled);
    // The loading page finished loading (or failed): the held address, which is dropped; empty
    // when nothing waits.
    std::string OnLoadingPageDone();
    // Stop, or the view goes away: nothing follows.
    void Drop();
    bool IsWaiting() const { return m_bWaiting; }
    const std::string& GetHeldUrl() const { return m_strUrl; }

private:
    bool m_bWaiting = false;
    std::string m_strUrl;
};

// What a view shows again once the engine's process that drew its page has crashed: the page
// the view last asked for, or the one the user went on to, as the view's own load or the page's.
// A page that takes its new process down too is brought back only so many times before one of
// its loads ends.
class CCrashRecovery {
public:
    struct CPage {
        std::string url;
        bool fromProgram = false;  // loaded as the view's own (a program page, a stored file)
    };
    static constexpr int kMaxInARow = 2;

    // The view asks for `url` (as its own load, or as the page's).
    void OnLoadAsked(const std::string& url, bool fromProgram) { m_Page = {url, fromProgram}; }
    // A navigation is committed; one the view did not ask for (a link, Back) is the user's page.
    void OnCommitted(const std::string& url, bool fromProgram) {
        if (!fromProgram) m_Page = {url, false};
    }
    // A load has ended whole: the page shows, and the count starts again.
    void OnLoadEnded() { m_nInARow = 0; }
    // The process crashed: the page to load again, none when there is none or the page came back
    // too often without a load ending.
    std::optional<CPage> OnCrashed();

private:
    CPage m_Page;
    int m_nInARow = 0;
};

// One recorded change of a page element.
struct CElementChange {
    CString elementId;
    CString value;
    int kind = 0;  // 0 set the attribute, 1 replace the element by the value as text
    CString attribute;
};

// The recorded changes by element id, applied in ascending id order.
class CElementChanges {
public:
    // False, recording nothing, for an empty id; otherwise replaces any record of that id. The
    // attribute name is kept for kind 0 only.
    bool Set(const CString& elementId, const CString& value, int kind, const CString& attribute);
    bool IsEmpty() const { return m_Changes.empty(); }
    const std::map<CString, CElementChange>& Get() const { return m_Changes; }
    // One script that applies every change to the page; values are JSON-encoded, so a value is
    // only ever text. Kind 1 becomes a text node in the element's place, kind 0 setAttribute;
    // elements that are not in the page and other kinds are skipped. Empty when nothing is recorded.
    std::string BuildScript() const;

private:
    std::map<CString, CElementChange> m_Changes;
};

// The script that replaces the page shown (the loading page) by `url` without leaving it in the
// history, once the page's pictures have loaded (or failed); the address JSON-encoded.
std::string BuildReplaceLocationScript(const std::string& url);
// The script that calls off a replacement still waiting for the pictures.
std::string BuildCancelReplaceScript();

}  // namespace mq::ui
