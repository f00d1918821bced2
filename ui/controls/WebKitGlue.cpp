#include "WebKitGlue.h"

#include "CommonFunctions.h"
#include "KeyboardFocus.h"
#include "ProgramResources.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace mq::ui {
namespace {

ExternalOpener& Opener() {
    static ExternalOpener opener = [](const CString& url) { return CCommonFunctions::ShellExecuteFile(url); };
    return opener;
}

// The key under which an engine view made by a glue keeps its glue.
constexpr const char* kGlueKey = "mq-webkit-glue";
// On the engine's view, the time of the last Tab pressed in it; on its window, that of the Tab a
// page gave the keyboard up for, and whether the window watches for it.
constexpr const char* kTabInPageKey = "mq-tab-in-page";
constexpr const char* kTabLeftPageKey = "mq-tab-left-page";
constexpr const char* kTabWatchKey = "mq-tab-watch";
// On the engine's view, the keys it was given last (CKeysSent); on its window, the engine view
// that gave the keyboard up last (a weak reference).
constexpr const char* kKeysSentKey = "mq-keys-sent";
constexpr const char* kLeftEngineKey = "mq-left-engine";
// Set while a key handed back by an engine view is given to it once more.
bool g_bGivingBack = false;

// The last keys an engine view was given, which it may hand back: the press's time, key and
// place on the keyboard, as a key handed back keeps them.
struct CKeysSent {
    struct CKey {
        guint32 time;
        guint keyval;
        guint16 keycode;
    };
    static constexpr size_t kMost = 8;
    std::vector<CKey> keys;

    void Add(const GdkEventKey& event) {
        if (keys.size() == kMost) keys.erase(keys.begin());
        keys.push_back({event.time, event.keyval, event.hardware_keycode});
    }
    // Whether `event` is one of them; it is then taken off.
    bool Take(const GdkEventKey& event) {
        const auto it = std::find_if(keys.begin(), keys.end(), [&](const CKey& key) {
            return key.time == event.time && key.keyval == event.keyval && key.keycode == event.hardware_keycode;
        });
        if (it == keys.end()) return false;
        keys.erase(it);
        return true;
    }
};

CKeysSent& KeysSent(GtkWidget* engine) {
    auto* sent = static_cast<CKeysSent*>(g_object_get_data(G_OBJECT(engine), kKeysSentKey));
    if (!sent) {
        sent = new CKeysSent;
        g_object_set_data_full(G_OBJECT(engine), kKeysSentKey, sent,
                               [](gpointer held) { delete static_cast<CKeysSent*>(held); });
    }
    return *sent;
}

void SetLeftEngine(GtkWidget* top, GtkWidget* engine) {
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, engine);
    g_object_set_data_full(G_OBJECT(top), kLeftEngineKey, ref, [](gpointer held) {
        g_weak_ref_clear(static_cast<GWeakRef*>(held));
        delete static_cast<GWeakRef*>(held);
    });
}

// The engine view that gave the keyboard of `top` up last, with a reference the caller drops; null
// when it is gone.
GtkWidget* LeftEngine(GtkWidget* top) {
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(top), kLeftEngineKey));
    return ref ? static_cast<GtkWidget*>(g_weak_ref_get(ref)) : nullptr;
}

void Refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

// The program's scheme: served from the compiled-in table only, and only to a view of the
// program's that shows one of its pages or is loading the one asked for. A web page in any view
// gets an error, never the content.
static void ServeProgramResource(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* glue = view ? static_cast<CWebKitGlue*>(g_object_get_data(G_OBJECT(view), kGlueKey)) : nullptr;
    if (!uri || !glue || !glue->ServesProgramResource(uri))
        return Refuse(request, G_IO_ERROR_PERMISSION_DENIED, "Only the program's own pages load its resources.");
    int type = 0;
    int id = 0;
    std::optional<CProgramResource> resource;
    if (ParseResUrl(uri, type, id)) resource = FindProgramResource(type, id);
    if (!resource) return Refuse(request, G_IO_ERROR_NOT_FOUND, "The program has no such resource.");
    auto* holder = new std::string(std::move(resource->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        holder->data(), holder->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), resource->mimeType);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

namespace {

constexpr char kBlankPage[] = "about:blank";

// Gives the keyboard to the page's first Tab stop, or its last when called with true, as far as a
// script sees them: the elements with a tab index of 0 or more that are shown and not disabled,
// those with a higher index first, in its order, then the others as they stand in the page; the
// first of them that takes the keyboard has it, drawn as a stop reached by keys.
constexpr char kFocusStopScript[] = R"((function (backward) {
  var shown = [];
  document.querySelectorAll('*').forEach(function (e) {
    if (e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0 &&
        getComputedStyle(e).visibility === 'visible')
      shown.push(e);
  });
  var stops = shown.filter(function (e) { return e.tabIndex > 0; })
                  .sort(function (a, b) { return a.tabIndex - b.tabIndex; })
                  .concat(shown.filter(function (e) { return e.tabIndex === 0; }));
  if (backward) stops.reverse();
  for (var k = 0; k < stops.length; ++k) {
    stops[k].focus({focusVisible: true});
    if (document.activeElement === stops[k]) return;
  }
}))";

// The engine's rule that keeps documents out of child frames: one compiled filter for the
// process, shared by every view that asks for it. Compiling is asynchronous; views wait for it.
class CFrameDocumentFilter {
public:
    using Waiter = std::function<void(WebKitUserContentFilter*)>;

    static CFrameDocumentFilter& Instance() {
        static CFrameDocumentFilter instance;
        return instance;
    }

    // `waiter` is called with the filter (none when it could not be made), at once when it is
    // known; until then it waits under `token`.
    void Request(const void* token, Waiter waiter) {
        if (m_eState == EState::Ready || m_eState == EState::Failed) {
            waiter(m_pFilter);
            return;
        }
        m_Waiters.emplace_back(token, std::move(waiter));
        if (m_eState == EState::Idle) Compile();
    }
    void Cancel(const void* token) {
        std::erase_if(m_Waiters, [token](const auto& waiter) { return waiter.first == token; });
    }

private:
    enum class EState { Idle, Compiling, Ready, Failed };

    void Compile() {
        m_eState = EState::Compiling;
        GError* error = nullptr;
        gchar* folder = g_dir_make_tmp("mq-webkit-XXXXXX", &error);
        if (!folder) {
            Finish(nullptr, error);
            return;
        }
        m_strFolder = folder;
        g_free(folder);
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(m_strFolder.c_str());
        static constexpr char kRules[] =
            R"([{"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["child-frame"]},)"
            R"("action":{"type":"block"}}])";
        GBytes* source = g_bytes_new_static(kRules, sizeof(kRules) - 1);
        webkit_user_content_filter_store_save(store, "no-frame-documents", source, nullptr,
                                              &CFrameDocumentFilter::OnSaved, this);
        g_bytes_unref(source);
        g_object_unref(store);
    }

    static void OnSaved(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        static_cast<CFrameDocumentFilter*>(data)->Finish(filter, error);
    }

    void Finish(WebKitUserContentFilter* filter, GError* error) {
        if (error) {
            wxLogDebug("frame filter: %s", error->message);
            g_error_free(error);
        }
        m_pFilter = filter;
        m_eState = filter ? EState::Ready : EState::Failed;
        // The compiled rules are mapped into memory; the files are needed no more.
        if (!m_strFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_strFolder, ignored);
        }
        auto waiters = std::move(m_Waiters);
        m_Waiters.clear();
        for (auto& [token, waiter] : waiters) waiter(m_pFilter);
    }

    EState m_eState = EState::Idle;
    WebKitUserContentFilter* m_pFilter = nullptr;
    std::string m_strFolder;
    std::vector<std::pair<const void*, Waiter>> m_Waiters;
};

struct CPendingScript {
    std::weak_ptr<bool> alive;
    std::function<void(std::optional<std::string>)> done;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CPendingScript> pending(static_cast<CPendingScript*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<std::string> text;
    if (value) {
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            gchar* chars = jsc_value_to_string(value);
            text = chars ? chars : "";
            g_free(chars);
        } else {
            text = std::string();
        }
        g_object_unref(value);
    }
    if (error) g_error_free(error);
    if (pending->alive.expired() || !pending->done) return;
    pending->done(std::move(text));
}

std::string ViewUri(WebKitWebView* view) {
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri ? uri : "";
}

// The address of the document just committed. The view's own address already names a load
// asked for since (a Go while the page before still loads), so the main resource's is taken:
// that is the committed document's, redirects included.
std::string CommittedUri(WebKitWebView* view) {
    WebKitWebResource* resource = view ? webkit_web_view_get_main_resource(view) : nullptr;
    const gchar* uri = resource ? webkit_web_resource_get_uri(resource) : nullptr;
    return uri && *uri ? uri : ViewUri(view);
}

}  // namespace

void SetExternalOpener(ExternalOpener opener) { Opener() = std::move(opener); }

bool OpenOutside(const CString& url) {
    if (!OpensOutside(url.ToUtf8())) return false;
    return Opener() ? Opener()(url) : false;
}

static void DownloadStartedInContext(WebKitWebContext* context, WebKitDownload* download, gpointer data);

void RegisterProgramScheme() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kResScheme, &ServeProgramResource, nullptr, nullptr);
    // Local: pages from the web can neither load nor open the program's addresses.
    webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context), kResScheme);
    g_signal_connect(context, "download-started", G_CALLBACK(&DownloadStartedInContext), nullptr);
}

// One download of the glue's view: the engine's object (held), its address and what became of it.
struct CWebKitGlue::CDownload {
    CDownload(void* glue, WebKitDownload* object, int number) : download(object), id(number), owner(glue) {
        g_object_ref(download);
        WebKitURIRequest* request = webkit_download_get_request(download);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        url = uri ? uri : "";
    }
    ~CDownload() {
        g_signal_handlers_disconnect_by_data(download, owner);
        g_object_unref(download);
    }
    CDownload(const CDownload&) = delete;
    CDownload& operator=(const CDownload&) = delete;
    WebKitDownload* download;
    int id;
    void* owner;  // the glue, the data of the signal handlers
    std::string url;
    std::string path;
    std::string error;
    bool cancelled = false;
};

// The engine's signals, with the glue as their data. Every handler is disconnected when the
// glue goes, before the engine view does.
struct CWebKitGlue::CSignals {
    static gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
            SoupMessageHeaders* headers = answer ? webkit_uri_response_get_http_headers(answer) : nullptr;
            const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
            const char* uri = answer ? webkit_uri_response_get_uri(answer) : nullptr;
            const bool file = !webkit_response_policy_decision_is_mime_type_supported(response) ||
                              (disposition && IsAttachmentDisposition(disposition));
            if (!file) {
                webkit_policy_decision_use(decision);
            } else if (glue->m_bDownloads && uri && OpensOutside(uri) && UrlScheme(uri) != "mailto") {
                // A file from the web: offered to be saved. What the engine cannot show and the
                // view does not offer is neither shown nor downloaded.
                glue->m_bLoadBecameDownload = true;
                webkit_policy_decision_download(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        CNavigationRequest request;
        request.url = uri ? uri : "";
        request.currentUrl = glue->m_strCommittedUrl;
        request.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        request.redirect = webkit_navigation_action_is_redirect(action);
        request.userGesture = webkit_navigation_action_is_user_gesture(action);
        if (!request.newWindow) {
            const WebKitNavigationType navigationType = webkit_navigation_action_get_navigation_type(action);
            const bool plainLoad = navigationType == WEBKIT_NAVIGATION_TYPE_OTHER;
            request.historyLoad = navigationType == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
                                  navigationType == WEBKIT_NAVIGATION_TYPE_RELOAD;
            request.linkClicked = navigationType == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
            request.formSubmitted = navigationType == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                                    navigationType == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
            request.fromProgram = glue->m_Origin.OnNavigation(request.url, request.redirect, plainLoad);
        }
        request.blankAllowed = glue->m_bBlankAllowed && request.fromProgram;
        if (request.url == kBlankPage) glue->m_bBlankAllowed = false;

        const ENavigationAction answer = glue->m_Host.OnNavigationRequest(request);
        if (answer == ENavigationAction::Allow) {
            if (UrlScheme(request.url) == kResScheme) glue->ExpectProgramPage(request.url);
            // The empty page the engine view shows at creation is nobody's: loads are reported
            // from the glue's first on.
            if (request.fromProgram) glue->m_bLoadedByGlue = true;
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        if (answer == ENavigationAction::OpenOutside) {
            OpenOutside(CString::FromUtf8(request.url));
        } else if (answer == ENavigationAction::OpenInView) {
            // Not from inside the engine's decision: once it has returned.
            std::weak_ptr<bool> alive = glue->m_pAlive;
            const std::string url = request.url;
            wxTheApp->CallAfter([glue, alive, url] {
                if (!alive.expired()) glue->LoadFromPage(url);
            });
        }
        return TRUE;
    }

    static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        if (!glue->m_bLoadedByGlue) return;
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                glue->m_bLoadOpen = true;
                glue->m_bLoadBecameDownload = false;
                glue->m_strFailedUrl.clear();
                glue->m_Failure = CLoadFailure();
                glue->m_Host.OnLoadStarted(ViewUri(view));
                break;
            case WEBKIT_LOAD_COMMITTED:
                glue->m_ExpectedProgramPages.clear();
                glue->m_strCommittedUrl = CommittedUri(view);
                glue->m_Recovery.OnCommitted(glue->m_strCommittedUrl, glue->m_Origin.IsCurrentFromProgram());
                glue->m_Host.OnLoadCommitted(glue->m_strCommittedUrl);
                break;
            case WEBKIT_LOAD_FINISHED: {
                if (!glue->m_bLoadOpen) break;
                glue->m_bLoadOpen = false;
                glue->RevealView();
                const bool failed = !glue->m_strFailedUrl.empty();
                const std::string url =
                    failed ? std::exchange(glue->m_strFailedUrl, std::string()) : glue->m_strCommittedUrl;
                if (!failed) glue->m_Recovery.OnLoadEnded();
                if (!failed && UrlScheme(url) == kResScheme) glue->RunScript(glue->m_Changes.BuildScript());
                glue->m_Host.OnLoadFinished(url, failed);
                break;
            }
            default: break;
        }
    }

    // The end of a load is reported right after the engine stops loading. Under a heavy load the
    // engine was seen to drop a page it had just committed, its address emptied, with no end and
    // no word of a process gone: the view stayed hidden and empty (the information pane blank
    // until another vigilet was chosen). Once the events pending now are through, a load still
    // open then has ended.
    static void LoadingChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        if (webkit_web_view_is_loading(view) || !glue->m_bLoadOpen) return;
        std::weak_ptr<bool> alive = glue->m_pAlive;
        wxTheApp->CallAfter([glue, alive] {
            if (!alive.expired()) glue->OnLoadDropped();
        });
    }

    static void ProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        glue->RevealView();
        // The process that drew the page is gone (crashed, or ended for its memory): the view
        // would stay blank for good. A new one shows the page again, once the engine is done
        // with this signal.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const std::optional<CCrashRecovery::CPage> page = glue->m_Recovery.OnCrashed();
        if (!page) return;
        std::weak_ptr<bool> alive = glue->m_pAlive;
        wxTheApp->CallAfter([glue, alive, page = *page] {
            if (!alive.expired()) glue->LoadAgain(page);
        });
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        if (uri) std::erase(glue->m_ExpectedProgramPages, std::string(uri));
        glue->m_strFailedUrl = uri && *uri ? uri : kBlankPage;
        glue->m_Failure = CLoadFailure();
        // A load called off (Stop, or a newer load in its place) failed for no reason to tell.
        if (error && !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            glue->m_Failure.text = error->message ? error->message : "";
            // The engine shows its error page, unless the load was refused by a decision or
            // handed to a plug-in.
            glue->m_Failure.errorPageShown =
                !g_error_matches(error, WEBKIT_POLICY_ERROR,
                                 WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
                !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
            // A page that turned out to be a file to save did not fail: the download tells.
            if (glue->m_bLoadBecameDownload &&
                g_error_matches(error, WEBKIT_POLICY_ERROR,
                                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
                glue->m_Failure = CLoadFailure();
                glue->m_Failure.becameDownload = true;
            }
        }
        return FALSE;
    }

    // Every download of the process: kept by the glue of a view that offers downloads, given up
    // for any other (a page's "download" link in a view that shows stored pages saves nothing).
    static void DownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
        WebKitWebView* view = webkit_download_get_web_view(download);
        auto* glue = view ? static_cast<CWebKitGlue*>(g_object_get_data(G_OBJECT(view), kGlueKey)) : nullptr;
        WebKitURIRequest* request = webkit_download_get_request(download);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const std::string scheme = UrlScheme(uri ? uri : "");
        if (!glue || !glue->m_bDownloads || (scheme != "http" && scheme != "https")) {
            webkit_download_cancel(download);
            return;
        }
        glue->AdoptDownload(download);
    }

    static gboolean DecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        CDownload* d = glue->FindDownload(download);
        if (!d) {
            webkit_download_cancel(download);
            return TRUE;
        }
        WebKitURIResponse* response = webkit_download_get_response(download);
        const char* named = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
        glue->m_Host.OnDownloadRequested(d->id, d->url, DownloadFileName(named ? named : "", d->url));
        return TRUE;  // answered later: SaveDownload or CancelDownload
    }

    static void DownloadFailed(WebKitDownload* download, GError* error, gpointer data) {
        if (CDownload* d = static_cast<CWebKitGlue*>(data)->FindDownload(download)) {
            if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
                d->cancelled = true;
            else
                d->error = error && error->message && *error->message ? error->message : "failed";
        }
    }

    static void DownloadFinished(WebKitDownload* download, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        const auto it = std::find_if(glue->m_Downloads.begin(), glue->m_Downloads.end(),
                                     [download](const auto& d) { return d->download == download; });
        if (it == glue->m_Downloads.end()) return;
        std::unique_ptr<CDownload> done = std::move(*it);
        glue->m_Downloads.erase(it);
        glue->m_Host.OnDownloadEnded(done->id, done->url, done->path, done->error, done->cancelled);
    }

    static void MouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
        auto* glue = static_cast<CWebKitGlue*>(data);
        std::string link;
        if (hit && webkit_hit_test_result_context_is_link(hit)) {
            const gchar* uri = webkit_hit_test_result_get_link_uri(hit);
            link = uri ? uri : "";
        }
        if (link == glue->m_strHover) return;
        glue->m_strHover = link;
        glue->m_Host.OnLinkHover(link);
    }

    static gboolean EnterNotify(GtkWidget*, GdkEventCrossing*, gpointer data) {
        static_cast<CWebKitGlue*>(data)->m_Host.OnPointerEntered();
        return FALSE;
    }

    static gboolean KeyPress(GtkWidget* engine, GdkEventKey* event, gpointer data) {
        if (g_bGivingBack) return FALSE;
        if (TakenFromPage(engine, event, static_cast<CWebKitGlue*>(data)->m_Host)) return TRUE;
        KeysSent(engine).Add(*event);
        return FALSE;
    }

    static bool TakenFromPage(GtkWidget* engine, GdkEventKey* event, IWebPageHost& host) {
        CPageKey key;
        if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab) {
            g_object_set_data(G_OBJECT(engine), kTabInPageKey, GUINT_TO_POINTER(event->time));
            key.code = WXK_TAB;
        } else if (event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F12) {
            key.code = WXK_F1 + static_cast<int>(event->keyval - GDK_KEY_F1);
        } else {
            const guint32 letter = gdk_keyval_to_unicode(gdk_keyval_to_upper(event->keyval));
            if (letter >= 'A' && letter <= 'Z') key.code = static_cast<int>(letter);
        }
        if (key.code == 0) return false;
        key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
        key.alt = (event->state & GDK_MOD1_MASK) != 0;
        key.shift = (event->state & GDK_SHIFT_MASK) != 0;
        key.time = static_cast<long>(event->time);
        return host.OnPageKey(key);
    }

    // A Tab at the page's last stop (Shift+Tab at its first) makes the engine give the keyboard up
    // through the toolkit's order, and then hand the same key back to the window as one the page
    // did not use, which would move the keyboard once more, past a stop. The key handed back is
    // known by its time, and the window takes it as used.
    static gboolean FocusOut(GtkWidget* engine, GdkEventFocus*, gpointer) {
        const guint time = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(engine), kTabInPageKey));
        g_object_set_data(G_OBJECT(engine), kTabInPageKey, nullptr);
        GtkWidget* top = gtk_widget_get_toplevel(engine);
        if (!top || !GTK_IS_WINDOW(top)) return FALSE;
        if (!g_object_get_data(G_OBJECT(top), kTabWatchKey)) {
            g_object_set_data(G_OBJECT(top), kTabWatchKey, top);
            g_signal_connect(top, "event", G_CALLBACK(&CSignals::KeyHandedBack), nullptr);
            g_signal_connect(top, "focus", G_CALLBACK(&CSignals::LateGiveUp), nullptr);
        }
        SetLeftEngine(top, engine);
        if (time != 0) g_object_set_data(G_OBJECT(top), kTabLeftPageKey, GUINT_TO_POINTER(time));
        return FALSE;
    }

    // Every event of the window, ahead of its handlers for the kind (the toolkit's key handler,
    // which hands keys to the control with the keyboard, is one).
    static gboolean KeyHandedBack(GtkWidget* top, GdkEvent* event, gpointer) {
        if (event->type != GDK_KEY_PRESS) return FALSE;
        GiveBack(top, event);
        const guint time = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(top), kTabLeftPageKey));
        if (time == 0) return FALSE;
        // Looked for once: the key handed back is used up, and another key means that the engine
        // has long dealt with the one before.
        g_object_set_data(G_OBJECT(top), kTabLeftPageKey, nullptr);
        return event->key.time == time;
    }

    // The engine hands a key back by sending it round the window once more, and lets the next key
    // that reaches it pass unseen, taking it for that one. A key handed back once the keyboard had
    // left the engine's view (the Tab that left the page, the Ctrl of Ctrl+L) never reached it, and
    // the first key of the page's next visit went past the page: a Tab from a text field to the
    // address box, a Return on a link to nothing. The view gets that key once more, to take it.
    static void GiveBack(GtkWidget* top, GdkEvent* event) {
        GtkWidget* engine = LeftEngine(top);
        if (!engine) return;
        if (gtk_widget_get_toplevel(engine) == top && gtk_window_get_focus(GTK_WINDOW(top)) != engine &&
            KeysSent(engine).Take(event->key)) {
            g_bGivingBack = true;
            gtk_widget_event(engine, event);
            g_bGivingBack = false;
        }
        g_object_unref(engine);
    }

    // The engine may also hand the key back first, the window moving the keyboard for it, and
    // give the keyboard up afterwards, no key being handled then: that second move is not made.
    static gboolean LateGiveUp(GtkWidget* top, GtkDirectionType direction, gpointer) {
        if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
        if (gtk_get_current_event_time() != GDK_CURRENT_TIME) return FALSE;
        if (!g_object_get_data(G_OBJECT(top), kTabLeftPageKey)) return FALSE;
        GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
        if (focus && WEBKIT_IS_WEB_VIEW(focus)) return FALSE;
        g_object_set_data(G_OBJECT(top), kTabLeftPageKey, nullptr);
        return TRUE;
    }

    // The toolkit's Tab order reaching the container wx keeps around the engine's view: the
    // keyboard goes on into the view itself, where the page's own order starts. The container
    // draws nothing that says it has the keyboard, and keeps the keys from the page.
    static gboolean ContainerReached(GtkWidget* container, GtkDirectionType, gpointer engine) {
        GtkWidget* top = gtk_widget_get_toplevel(container);
        GtkWidget* focus = top && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
        if (focus && (focus == container || gtk_widget_is_ancestor(focus, container))) return FALSE;
        if (!gtk_widget_is_drawable(GTK_WIDGET(engine))) return FALSE;
        gtk_widget_grab_focus(GTK_WIDGET(engine));
        return TRUE;
    }

    // Script dialogs of a silent view: taken, and nothing shown.
    static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }
};

static void DownloadStartedInContext(WebKitWebContext* context, WebKitDownload* download, gpointer data) {
    CWebKitGlue::CSignals::DownloadStarted(context, download, data);
}

CWebKitGlue::CDownload* CWebKitGlue::FindDownload(int id) {
    for (const auto& d : m_Downloads)
        if (d->id == id) return d.get();
    return nullptr;
}

CWebKitGlue::CDownload* CWebKitGlue::FindDownload(_WebKitDownload* download) {
    for (const auto& d : m_Downloads)
        if (d->download == download) return d.get();
    return nullptr;
}

void CWebKitGlue::AdoptDownload(_WebKitDownload* download) {
    m_Downloads.push_back(std::make_unique<CDownload>(this, download, m_nNextDownload++));
    g_signal_connect(download, "decide-destination", G_CALLBACK(&CSignals::DecideDestination), this);
    g_signal_connect(download, "failed", G_CALLBACK(&CSignals::DownloadFailed), this);
    g_signal_connect(download, "finished", G_CALLBACK(&CSignals::DownloadFinished), this);
}

void CWebKitGlue::SaveDownload(int id, const std::string& path) {
    CDownload* d = FindDownload(id);
    if (!d || path.empty()) return;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
        CancelDownload(id);
        return;
    }
    d->path = path;
    webkit_download_set_allow_overwrite(d->download, TRUE);
    webkit_download_set_destination(d->download, uri);
    g_free(uri);
}

void CWebKitGlue::CancelDownload(int id) {
    if (CDownload* d = FindDownload(id)) webkit_download_cancel(d->download);
}

CWebKitGlue::CWebKitGlue(IWebPageHost& host) : m_Host(host), m_pAlive(std::make_shared<bool>(true)) {}

CWebKitGlue::~CWebKitGlue() {
    // Downloads still under way tell nobody once the view is gone (the engine ends them with
    // its view; cancelled from here, while the view is being destroyed, the engine crashes).
    m_Downloads.clear();
    UnbindParent();
    CFrameDocumentFilter::Instance().Cancel(this);
    if (m_pCancel) {
        g_cancellable_cancel(m_pCancel);
        g_object_unref(m_pCancel);
    }
    if (m_pNative) {
        // The engine view outlives the glue by a little (its parent destroys it): from here on
        // nothing of it may reach the glue.
        g_object_set_data(G_OBJECT(m_pNative), kGlueKey, nullptr);
        g_signal_handlers_disconnect_by_data(m_pNative, this);
        g_object_unref(m_pNative);
    }
}

bool CWebKitGlue::Create(wxWindow* parent, const CWebViewSettings& settings) {
    if (m_pWebView || !parent) return false;
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendWebKit)) return false;
    RegisterProgramScheme();
    wxWebView* webView = wxWebView::New(wxWebViewBackendWebKit);
    if (!webView) return false;
    if (!webView->Create(parent, wxID_ANY, wxString(), wxDefaultPosition, parent->GetClientSize())) {
        delete webView;
        return false;
    }
    auto* native = static_cast<WebKitWebView*>(webView->GetNativeBackend());
    if (!native || webkit_web_view_get_context(native) != webkit_web_context_get_default()) {
        webView->Destroy();
        return false;
    }
    m_pWebView = webView;
    m_pNative = native;
    g_object_ref(m_pNative);
    g_object_set_data(G_OBJECT(m_pNative), kGlueKey, this);
    m_pCancel = g_cancellable_new();
    webkit_web_view_stop_loading(m_pNative);

    // wx's own decision handler would let everything through: the glue decides alone.
    const guint decideSignal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(m_pNative,
                                         static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                         decideSignal, 0, nullptr, nullptr, webView);
    g_signal_connect(m_pNative, "decide-policy", G_CALLBACK(&CSignals::DecidePolicy), this);
    g_signal_connect(m_pNative, "load-changed", G_CALLBACK(&CSignals::LoadChanged), this);
    g_signal_connect(m_pNative, "load-failed", G_CALLBACK(&CSignals::LoadFailed), this);
    g_signal_connect(m_pNative, "notify::is-loading", G_CALLBACK(&CSignals::LoadingChanged), this);
    g_signal_connect(m_pNative, "mouse-target-changed", G_CALLBACK(&CSignals::MouseTargetChanged), this);
    g_signal_connect(m_pNative, "enter-notify-event", G_CALLBACK(&CSignals::EnterNotify), this);
    g_signal_connect(m_pNative, "key-press-event", G_CALLBACK(&CSignals::KeyPress), this);
    g_signal_connect(m_pNative, "focus-out-event", G_CALLBACK(&CSignals::FocusOut), nullptr);
    if (GtkWidget* container = webView->GetHandle(); container && container != GTK_WIDGET(m_pNative))
        g_signal_connect(container, "focus", G_CALLBACK(&CSignals::ContainerReached), m_pNative);
    // The engine draws nothing that says the page has the keyboard: a frame says it.
    FrameWhileKeyboard(GTK_WIDGET(m_pNative));
    Apply(settings);
    // The view is drawn only once the first page the glue loads has ended. A view whose web
    // process has not painted yet makes every draw wait for that process (half a second each
    // time, blocking this thread), and the process may be waiting for this very thread, which
    // serves the program's pages: at start-up that froze the main window twice before its list
    // could paint. The parent's background stands in until then.
    gtk_widget_hide(GTK_WIDGET(m_pNative));
    m_bRevealPending = true;
    g_signal_connect(m_pNative, "web-process-terminated", G_CALLBACK(&CSignals::ProcessTerminated), this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(webView, 1, wxEXPAND);
    parent->SetSizer(sizer);
    parent->Layout();
    return true;
}

bool CWebKitGlue::CreateWhenShown(wxWindow* parent, const CWebViewSettings& settings, std::function<void()> made) {
    if (m_pWebView || m_pWaitingParent || !parent) return false;
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendWebKit)) return false;
    m_pWaitingParent = parent;
    m_pWaitingSettings = std::make_unique<CWebViewSettings>(settings);
    m_Made = std::move(made);
    // Shown as a book's page, or on screen with its window at the next idle time. The handlers
    // stay bound (doing nothing once the view is made) until the glue goes: unbound while the
    // parent dispatches, a nested dispatch would prune its table under the outer one.
    m_pBoundParent = parent;
    parent->Bind(wxEVT_SHOW, &CWebKitGlue::OnWaitingParentEvent, this);
    parent->Bind(wxEVT_IDLE, &CWebKitGlue::OnWaitingParentEvent, this);
    return true;
}

void CWebKitGlue::OnWaitingParentEvent(wxEvent& event) {
    event.Skip();
    MakeIfShown();
}

void CWebKitGlue::MakeIfShown() {
    if (m_pWaitingParent && m_pWaitingParent->IsShownOnScreen()) CreateNow();
}

void CWebKitGlue::CreateNow() {
    if (!m_pWaitingParent) return;
    wxWindow* parent = std::exchange(m_pWaitingParent, nullptr);
    const std::unique_ptr<CWebViewSettings> settings = std::move(m_pWaitingSettings);
    std::function<void()> load = std::exchange(m_LoadWhenShown, nullptr);
    if (!Create(parent, *settings)) return;
    if (auto made = std::exchange(m_Made, nullptr)) made();
    if (load) StartLoad(std::move(load));
}

void CWebKitGlue::RevealView() {
    if (!std::exchange(m_bRevealPending, false) || !m_pNative) return;
    gtk_widget_show(GTK_WIDGET(m_pNative));
    // The keyboard given to the view before there was a page to show rests on the container
    // around it: it goes on into the page now.
    GtkWidget* container = m_pWebView ? m_pWebView->GetHandle() : nullptr;
    if (container && container != GTK_WIDGET(m_pNative) && gtk_widget_has_focus(container))
        gtk_widget_grab_focus(GTK_WIDGET(m_pNative));
}

void CWebKitGlue::UnbindParent() {
    m_pWaitingParent = nullptr;
    if (wxWindow* parent = std::exchange(m_pBoundParent, nullptr)) {
        parent->Unbind(wxEVT_SHOW, &CWebKitGlue::OnWaitingParentEvent, this);
        parent->Unbind(wxEVT_IDLE, &CWebKitGlue::OnWaitingParentEvent, this);
    }
}

void CWebKitGlue::Apply(const CWebViewSettings& settings) {
    // A settings object of the view's own: no other view shares what these flags change. Pages
    // are drawn without the GPU compositor: the views show stored pages and short HTML panes,
    // and without it a web process starts with a quarter less CPU (no GL driver to load and,
    // with the usual software GL, no shader compiler to run).
    WebKitSettings* own = webkit_settings_new();
    g_object_set(own, "auto-load-images", settings.autoLoadImages ? TRUE : FALSE, "enable-javascript", TRUE,
                 "enable-javascript-markup", settings.pageScripts ? TRUE : FALSE,
                 "javascript-can-open-windows-automatically", FALSE, "hardware-acceleration-policy",
                 WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    webkit_web_view_set_settings(m_pNative, own);
    g_object_unref(own);
    m_bDownloads = settings.downloads;
    if (!settings.scriptDialogs)
        g_signal_connect(m_pNative, "script-dialog", G_CALLBACK(&CSignals::ScriptDialog), this);
    if (settings.blockFrameDocuments) {
        m_bAwaitFilter = true;
        CFrameDocumentFilter::Instance().Request(this, [this](WebKitUserContentFilter* filter) {
            if (filter)
                webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(m_pNative), filter);
            m_bAwaitFilter = false;
            if (auto load = std::exchange(m_HeldLoad, nullptr)) load();
        });
    }
}

void CWebKitGlue::OnLoadDropped() {
    if (!m_bLoadOpen || !m_pNative || webkit_web_view_is_loading(m_pNative)) return;
    // Ended, called off: the view is drawn, its host hears of it, and the page last asked for
    // comes again, as after a crash, unless the host asks for another one.
    m_bLoadOpen = false;
    RevealView();
    m_Failure = CLoadFailure();
    const std::optional<CCrashRecovery::CPage> page = m_Recovery.OnCrashed();
    const unsigned started = m_nLoadsStarted;
    const std::string url = m_strFailedUrl.empty() ? m_strCommittedUrl : std::exchange(m_strFailedUrl, std::string());
    m_Host.OnLoadFinished(url, true);
    if (page && started == m_nLoadsStarted) LoadAgain(*page);
}

void CWebKitGlue::StartLoad(std::function<void()> load) {
    ++m_nLoadsStarted;
    if (m_pWaitingParent) {
        // Asked for on screen before the show's own events came, the view is made at once.
        m_LoadWhenShown = std::move(load);
        MakeIfShown();
        return;
    }
    if (!m_pNative) return;
    // A newer load: the page shown no longer moves on to the address it waited to hand over.
    RunScript(BuildCancelReplaceScript());
    if (m_bAwaitFilter) {
        m_HeldLoad = std::move(load);
        return;
    }
    load();
}

void CWebKitGlue::LoadFromProgram(const std::string& url) {
    // Refused before the engine sees it: the engine takes some addresses (about:blank) without
    // asking.
    if (!IsLoadable(url)) return;
    m_Recovery.OnLoadAsked(url, true);
    StartLoad([this, url] {
        m_Origin.ProgramLoadStarted(url);
        webkit_web_view_load_uri(m_pNative, url.c_str());
    });
}

void CWebKitGlue::LoadFileFromProgram(const std::string& url) {
    if (UrlScheme(url) != "file") return;
    m_Recovery.OnLoadAsked(url, true);
    StartLoad([this, url] {
        m_Origin.ProgramLoadStarted(url);
        webkit_web_view_load_uri(m_pNative, url.c_str());
    });
}

void CWebKitGlue::LoadFromPage(const std::string& url) {
    if (!IsLoadable(url)) return;
    m_Recovery.OnLoadAsked(url, false);
    StartLoad([this, url] { webkit_web_view_load_uri(m_pNative, url.c_str()); });
}

void CWebKitGlue::LoadAgain(const CCrashRecovery::CPage& page) {
    if (!page.fromProgram)
        LoadFromPage(page.url);
    else if (page.url == kBlankPage)
        LoadBlank();
    else if (UrlScheme(page.url) == "file")
        LoadFileFromProgram(page.url);
    else
        LoadFromProgram(page.url);
}

bool CWebKitGlue::IsLoadable(const std::string& url) const {
    return IsFilteredIn(url) || (m_ExtraAddresses && m_ExtraAddresses(url));
}

void CWebKitGlue::LoadBlank() {
    m_Recovery.OnLoadAsked(kBlankPage, true);
    StartLoad([this] {
        m_Origin.ProgramLoadStarted(kBlankPage);
        // Reported once the engine has let it through, as every load of the glue: marked as the
        // glue's here, the empty page the engine view opens with at creation passed for this one.
        m_bBlankAllowed = true;
        webkit_web_view_load_uri(m_pNative, kBlankPage);
    });
}

void CWebKitGlue::ReplaceFromProgram(const std::string& url) {
    m_Recovery.OnLoadAsked(url, true);
    StartLoad([this, url] {
        m_Origin.ProgramLoadStarted(url);
        RunScript(BuildReplaceLocationScript(url));
    });
}

void CWebKitGlue::Stop() {
    m_LoadWhenShown = nullptr;
    if (!m_pNative) return;
    m_HeldLoad = nullptr;
    m_Origin.DropPending();
    RunScript(BuildCancelReplaceScript());
    webkit_web_view_stop_loading(m_pNative);
}

void CWebKitGlue::GoBack() {
    if (!m_pNative) return;
    RunScript(BuildCancelReplaceScript());
    webkit_web_view_go_back(m_pNative);
}

void CWebKitGlue::GoForward() {
    if (!m_pNative) return;
    RunScript(BuildCancelReplaceScript());
    webkit_web_view_go_forward(m_pNative);
}

void CWebKitGlue::Reload() {
    if (!m_pNative) return;
    RunScript(BuildCancelReplaceScript());
    webkit_web_view_reload(m_pNative);
}

bool CWebKitGlue::CanGoBack() const { return m_pNative && webkit_web_view_can_go_back(m_pNative); }

bool CWebKitGlue::CanGoForward() const { return m_pNative && webkit_web_view_can_go_forward(m_pNative); }

std::string CWebKitGlue::GetUrl() const { return m_strCommittedUrl; }

void CWebKitGlue::ExpectProgramPage(const std::string& url) {
    static constexpr size_t kMaxExpected = 8;
    if (m_ExpectedProgramPages.size() == kMaxExpected) m_ExpectedProgramPages.erase(m_ExpectedProgramPages.begin());
    m_ExpectedProgramPages.push_back(url);
}

bool CWebKitGlue::ServesProgramResource(const std::string& url) {
    if (UrlScheme(m_strCommittedUrl) == kResScheme) return true;
    // The page a navigation let through, until that load is committed or fails.
    return std::find(m_ExpectedProgramPages.begin(), m_ExpectedProgramPages.end(), url) != m_ExpectedProgramPages.end();
}

void CWebKitGlue::RunScript(const std::string& script) {
    if (!m_pNative || script.empty()) return;
    webkit_web_view_evaluate_javascript(m_pNative, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        m_pCancel, nullptr, nullptr);
}

void CWebKitGlue::EvaluateScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
    if (!m_pNative) {
        if (done) done(std::nullopt);
        return;
    }
    auto* pending = new CPendingScript{m_pAlive, std::move(done)};
    webkit_web_view_evaluate_javascript(m_pNative, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        m_pCancel, &OnScriptDone, pending);
}

void CWebKitGlue::FocusPage() {
    if (m_pWebView) m_pWebView->SetFocus();
}

void CWebKitGlue::EnterPageByTab(bool backward) {
    if (!m_pNative) return;
    gtk_widget_grab_focus(GTK_WIDGET(m_pNative));
    // The engine view given the keyboard focuses nothing in the page by itself: Return did nothing
    // there, and the next Tab went on from where the page was left.
    RunScript(std::string(kFocusStopScript) + (backward ? "(true);" : "(false);"));
}

}  // namespace mq::ui
