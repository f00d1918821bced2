// The one place where the program's HTML views meet WebKitGTK behind wxWebView. A glue object
// belongs to one view: it creates the view's wxWebView, gives it its own engine settings, takes
// WebKit's navigation decisions itself (wx's own handler is disconnected), applies the recorded
// element changes when one of the program's pages completes, reports the link under the pointer,
// and runs the program's scripts. The program's scheme is registered once per process and
// served from the compiled-in table (ProgramResources.h) to the glue's views that show the
// program's own pages, never to a web page. GUI thread only.
#pragma once

#include "CString.h"
#include "WebViewDecisions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxEvent;
class wxWebView;
class wxWindow;
struct _WebKitWebView;
struct _WebKitDownload;
struct _GCancellable;

namespace mq::ui {

// A key pressed while a page holds the keyboard, as the page is about to get it: `code` is the
// toolkit's key code for Tab (Shift+Tab too), F1 to F12 and the letters (upper case), else 0;
// `time` the press's timestamp, as the toolkit's key events give it.
struct CPageKey {
    int code = 0;
    bool ctrl = false, alt = false, shift = false;
    long time = 0;
};

// What the glue tells the view that owns it.
class IWebPageHost {
public:
    // The engine asks about a navigation; the answer stands. `request` is filled in; the host
    // may decide with DecideNavigation and add its own refusals.
    virtual ENavigationAction OnNavigationRequest(const CNavigationRequest& request) = 0;
    // A top-level load started (after it was let through).
    virtual void OnLoadStarted(const std::string& url) = 0;
    // A top-level page was committed: `url` is now the page shown.
    virtual void OnLoadCommitted(const std::string& url) = 0;
    // A top-level load ended; `failed` when it ended with an error (`url` is then the address
    // that failed). Called once per load.
    virtual void OnLoadFinished(const std::string& url, bool failed) = 0;
    // The link under the pointer changed: its address, or empty off a link.
    virtual void OnLinkHover(const std::string& url) = 0;
    // The pointer entered the page.
    virtual void OnPointerEntered() = 0;
    // A key is pressed in the page; true takes it from the page. The window around the view sees a
    // key only once the page has left it unused (after the page's scripts and its own Tab order),
    // so keys that belong to the window whatever the page does are taken here.
    virtual bool OnPageKey(const CPageKey& key) { return false; }
    // Only for a view whose settings offer downloads: a file from `url` is to be saved under the
    // clean name `fileName`. Answer later (not from inside this call) with SaveDownload or
    // CancelDownload; the transfer waits until then.
    virtual void OnDownloadRequested(int id, const std::string& url, const CString& fileName) {}
    // A download ended: saved at `path`, or failed with the engine's `error`, or `cancelled`.
    virtual void OnDownloadEnded(int id, const std::string& url, const std::string& path, const std::string& error,
                                 bool cancelled) {}

protected:
    ~IWebPageHost() = default;
};

// Why the top-level load that failed last did.
struct CLoadFailure {
    std::string text;             // the engine's error text; empty for a load that was called off
    bool errorPageShown = false;  // the engine shows its error page in the failed page's place
    bool becameDownload = false;  // the page was a file, offered to be saved instead (no text)
};

// Opens an address outside the program (the desktop's browser or mail program). The program
// uses CCommonFunctions::ShellExecuteFile; tests put their own in its place.
using ExternalOpener = std::function<bool(const CString& url)>;
void SetExternalOpener(ExternalOpener opener);
bool OpenOutside(const CString& url);

// Registers the program's scheme on WebKit's context, once per process (later calls do
// nothing). The views call it before they create their first engine view.
void RegisterProgramScheme();

class CWebKitGlue {
public:
    explicit CWebKitGlue(IWebPageHost& host);
    ~CWebKitGlue();
    CWebKitGlue(const CWebKitGlue&) = delete;
    CWebKitGlue& operator=(const CWebKitGlue&) = delete;

    // Creates the engine view as a child of `parent` with `settings`, filling `parent` (its sizer
    // is set to hold the view); false when it cannot be created (the glue then does nothing).
    bool Create(wxWindow* parent, const CWebViewSettings& settings);
    // As Create, but the engine view (and with it a web process of its own) is made only once
    // `parent` is first shown on screen, so that a view the user never opens costs none; `made`
    // is called once it is. Until then the last load asked for waits and starts at that moment,
    // Stop drops it, and scripts, Back, Forward and Reload find no page, as before any load. An
    // engine view that cannot be made then leaves `parent` empty. False when views of the engine
    // cannot be made at all.
    bool CreateWhenShown(wxWindow* parent, const CWebViewSettings& settings, std::function<void()> made = nullptr);
    // After CreateWhenShown, makes the engine view at once, shown or not, with the load that
    // waits; nothing when it is made already. For a view that will be on screen as soon as its
    // window is: its web process then starts while the window is still being made.
    void CreateNow();
    wxWebView* GetWebView() const { return m_pWebView; }
    bool IsCreated() const { return m_pWebView != nullptr; }
    bool IsWaitingToBeShown() const { return m_pWaitingParent != nullptr; }

    // The view's own load of `url` (through the navigation decision like every load).
    void LoadFromProgram(const std::string& url);
    // The view's own load of a file the program wrote (a file: address); the view's navigation
    // decision must let it through.
    void LoadFileFromProgram(const std::string& url);
    // A load that counts as the page's (a new-window request opened in the view).
    void LoadFromPage(const std::string& url);
    // An empty page, loaded by the view itself past the filter.
    void LoadBlank();
    // Replaces the page shown by `url` without leaving the shown page in the history.
    void ReplaceFromProgram(const std::string& url);
    void Stop();
    void GoBack();
    void GoForward();
    void Reload();
    bool CanGoBack() const;
    bool CanGoForward() const;
    // The address of the page shown (as of its commit); empty before the first.
    std::string GetUrl() const;
    // Whether the navigation last committed was the view's own (or a redirect of it).
    bool IsCommitFromProgram() const { return m_Origin.IsCurrentFromProgram(); }
    // During OnLoadFinished of a failed load: why it failed.
    const CLoadFailure& GetLoadFailure() const { return m_Failure; }

    // The element changes applied whenever one of the program's own pages completes.
    CElementChanges& GetElementChanges() { return m_Changes; }

    // Addresses beyond the filter's that the view loads (a view of stored pages: its files); the
    // view's navigation decision still has the last word.
    void SetExtraAddresses(std::function<bool(const std::string& url)> allowed) {
        m_ExtraAddresses = std::move(allowed);
    }

    // Runs one of the program's scripts in the page, not waiting for it.
    void RunScript(const std::string& script);
    // Runs a script and hands its result as text to `done` (none on an error); `done` is not
    // called once the glue is gone.
    void EvaluateScript(const std::string& script, std::function<void(std::optional<std::string>)> done);
    // Gives the page the keyboard focus.
    void FocusPage();
    // Gives the keyboard to the page as Tab does coming from outside it: to its first stop, or to its
    // last when `backward`, or to the engine view alone when the page has none. (The toolkit's focus
    // for the view rests on the container the toolkit puts around the engine view.)
    void EnterPageByTab(bool backward);

    // The answers to IWebPageHost::OnDownloadRequested: save to `path` (the user chose it, so a
    // file there is replaced), or give the download up. Nothing for a download that is over.
    void SaveDownload(int id, const std::string& path);
    void CancelDownload(int id);

    // Whether the view may have the program's resource `url`: it shows one of the program's
    // pages, or it is a page a navigation let through, until a page commits or that load fails.
    bool ServesProgramResource(const std::string& url);

    // Called by the engine's signals (the glue's own handlers).
    struct CSignals;

private:
    void Apply(const CWebViewSettings& settings);
    void OnWaitingParentEvent(wxEvent& event);
    void MakeIfShown();
    void UnbindParent();
    void RevealView();
    void StartLoad(std::function<void()> load);
    void ExpectProgramPage(const std::string& url);
    bool IsLoadable(const std::string& url) const;
    // Loads `page` once more, as it was loaded before, in the engine's new process.
    void LoadAgain(const CCrashRecovery::CPage& page);
    // The engine stopped loading with a load still open and told nothing more: see LoadingChanged.
    void OnLoadDropped();

    IWebPageHost& m_Host;
    wxWebView* m_pWebView = nullptr;
    _WebKitWebView* m_pNative = nullptr;
    _GCancellable* m_pCancel = nullptr;
    CNavigationOrigin m_Origin;
    CElementChanges m_Changes;
    CCrashRecovery m_Recovery;
    bool m_bBlankAllowed = false;
    bool m_bRevealPending = false;  // the engine view is hidden until its first load ends
    bool m_bLoadedByGlue = false;   // no load is reported before the glue's first
    std::string m_strCommittedUrl;
    bool m_bLoadOpen = false;      // a top-level load started and not yet finished
    unsigned m_nLoadsStarted = 0;  // loads handed to the engine so far
    std::string m_strFailedUrl;
    CLoadFailure m_Failure;
    std::string m_strHover;
    // The program's pages that navigations let through, until the next commit or failed load.
    std::vector<std::string> m_ExpectedProgramPages;
    // Views that block frame documents hold their loads until the engine's filter is ready.
    bool m_bAwaitFilter = false;
    std::function<void()> m_HeldLoad;
    std::function<bool(const std::string&)> m_ExtraAddresses;
    std::shared_ptr<bool> m_pAlive;
    // Downloads: offered at all (the settings), the response last turned into one, and those
    // under way by id, each with its address, destination and error.
    struct CDownload;
    void AdoptDownload(_WebKitDownload* download);
    CDownload* FindDownload(int id);
    CDownload* FindDownload(_WebKitDownload* download);
    bool m_bDownloads = false;
    bool m_bLoadBecameDownload = false;
    int m_nNextDownload = 1;
    std::vector<std::unique_ptr<CDownload>> m_Downloads;
    // Waiting to be shown (CreateWhenShown): the parent, the settings, the load asked for meanwhile.
    wxWindow* m_pWaitingParent = nullptr;
    wxWindow* m_pBoundParent = nullptr;
    std::unique_ptr<CWebViewSettings> m_pWaitingSettings;
    std::function<void()> m_Made;
    std::function<void()> m_LoadWhenShown;
};

}  // namespace mq::ui
