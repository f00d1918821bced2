// The web constructor's upper pane: the original page, the numbered copy with the picking
// script, and the download of the copy on a worker.
#include "MessageBoxParams.h"
#include "PageScript.h"
#include "ProgramResources.h"
#include "TaskConstructorDlg.h"
#include "WxText.h"

#include <wx/app.h>
#include <wx/statusbr.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <thread>

using mq::ui::CNavigationRequest;
using mq::ui::ENavigationAction;
using mq::ui::ToWx;

namespace mq::vigilets {

// Holds the picking script's source text, which InstallChannel wraps and calls with the index
// function.
extern const char kConstructorPickerScript[];

namespace {

// This is the name of the script message handler. It must match the "::mqpick" detail of the
// signal connected in InstallChannel.
constexpr const char* kChannel = "mqpick";

std::string Json(const CString& text) {
    // Produces a quoted JSON string with every non-ASCII character escaped and invalid UTF-8
    // replaced instead of throwing. The result can be spliced into script source as a string
    // literal.
    return nlohmann::json(text.ToUtf8()).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// "file://" and the path with everything but unreserved characters and "/" percent-encoded.
std::string FileUrl(const CString& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.ToUtf8()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high nibble is written first, then the low one. A space (0x20) becomes '2' then
            // '0'.
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// The program's own pages are those under the resource scheme.
bool IsProgramPage(const std::string& url) { return mq::ui::UrlScheme(url) == mq::ui::kResScheme; }

std::optional<CPageElementInfo> ElementFromJson(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Parsing without exceptions turns bad text into a discarded value, which the object check
    // below rejects.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    // The find result is a bare element object. Wrapping it as a click message for load 0 lets
    // ParseMessage's element parsing be reused, and any kind or load in the reply is overwritten.
    nlohmann::json message = j;
    message["kind"] = "click";
    message["load"] = 0;
    const std::optional<CPickMessage> parsed = CTaskConstructorModel::ParseMessage(message.dump());
    if (!parsed) return std::nullopt;
    return parsed->element;
}

}  // namespace

// ---- the original page

bool COriginalPageView::Create(wxWindow* parent, wxWindowID id) {
    if (!CHtmlCtrlEx::Create(parent, id)) return false;
    SetLoadingPage(mq::ui::IDR_LOADING_PAGE, mq::ui::IDR_LOADING_PICTURE);
    return true;
}

void COriginalPageView::Checked(const CString& address, std::function<void()> navigate) {
    CTaskConstructorModel& model = m_Dialog.Model();
    // A No leaves both the navigation and the items untouched. A Yes drops the items and tells the
    // dialog before navigating.
    if (model.GuardNavigation(address) == EGuard::Ask) {
        if (m_Dialog.Message(545, MB_DONOTASKAGAIN, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
        model.DropItems();
        m_Dialog.OnItemsDropped();
    }
    navigate();
}

void COriginalPageView::GoBackChecked() {
    // The same action is stored before it runs. OnNavigationRequest takes it, so it can run the
    // action again once the user has confirmed dropping the items.
    m_Repeat = [this] { GoBack(); };
    GoBack();
}

void COriginalPageView::GoForwardChecked() {
    m_Repeat = [this] { GoForward(); };
    GoForward();
}

void COriginalPageView::RefreshChecked() {
    m_Repeat = [this] { Reload(); };
    Reload();
}

void COriginalPageView::GoChecked(const CString& address) {
    Checked(address, [this, address] { NavigateTo(address); });
}

ENavigationAction COriginalPageView::OnNavigationRequest(const CNavigationRequest& request) {
    const ENavigationAction action = mq::ui::DecideNavigation(request, false);
    if (action != ENavigationAction::Allow) return action;
    // A redirect belongs to its navigation; the program's own pages and the page's other loads
    // (frames, its scripts) are no navigation of the user's.
    if (request.redirect || IsProgramPage(request.url)) return action;
    // Only navigations the user or program started are guarded: program loads, history steps, link
    // clicks and form submissions. Any other load is allowed without a check.
    if (!request.fromProgram && !request.historyLoad && !request.linkClicked && !request.formSubmitted) return action;
    const CString address = CString::FromUtf8(request.url);
    CTaskConstructorModel& model = m_Dialog.Model();
    // Exchanging clears m_Repeat, so a stored action is used by this request only, whatever the
    // guard decides.
    std::function<void()> repeat = std::exchange(m_Repeat, nullptr);
    switch (model.GuardNavigation(address)) {
        case EGuard::Ask: {
            // Not inside WebKit's callback: refused now, asked and repeated once it has returned.
            if (request.historyLoad && !repeat) return ENavigationAction::Ignore;
            // Link clicks and program loads without a stored action are repeated as a direct load
            // of the requested address. A form submission gets no repeat.
            if (!repeat && !request.formSubmitted) repeat = [this, address] { NavigateDirect(address); };
            // The weak token stops the deferred question from running on a view that has been
            // destroyed meanwhile.
            wxTheApp->CallAfter([this, address, repeat, alive = std::weak_ptr<bool>(m_pAliveToken)] {
                if (alive.expired()) return;
                if (m_Dialog.Message(545, MB_DONOTASKAGAIN, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return;
                m_Dialog.Model().DropItems();
                m_Dialog.OnItemsDropped();
                // A form is never sent again as a plain load.
                if (repeat) {
                    // The stored action is cleared first, so the repeated navigation's own request
                    // finds no earlier action to reuse.
                    m_Repeat = nullptr;
                    repeat();
                }
            });
            return ENavigationAction::Ignore;
        }
        case EGuard::Drop:
            // The items are dropped at once. The dialog is told only after WebKit's callback has
            // returned.
            model.DropItems();
            wxTheApp->CallAfter([this, alive = std::weak_ptr<bool>(m_pAliveToken)] {
                if (!alive.expired()) m_Dialog.OnItemsDropped();
            });
            break;
        case EGuard::Go: break;
    }
    // This is set now, synchronously, and compared in the deferred call. If A is allowed and then
    // B, A's deferred call sees B as the last address and loads nothing.
    m_strLastAddress = address;
    wxTheApp->CallAfter([this, address, alive = std::weak_ptr<bool>(m_pAliveToken)] {
        if (alive.expired()) return;
        m_Dialog.SetAddressText(address);
        // The visual tab chosen before this page was asked for (at once after the dialog opened,
        // while the loading page showed) had nothing to load: it loads the page now.
        CTabControlView* tabs = m_Dialog.GetTabView();
        if (tabs && tabs->GetActiveViewId() == kVisualViewId && address == m_strLastAddress) tabs->LoadPage(address);
    });
    return ENavigationAction::Allow;
}

void COriginalPageView::OnPageCompleted(const CString& url) {
    // Completion of the program's own pages, such as the loading page, is not reported to the
    // dialog.
    if (IsProgramPage(url.ToUtf8())) return;
    m_Dialog.PostPageCompleted();
}

void COriginalPageView::OnStatusText(const CString& text) { m_Dialog.SetStatusText(text); }

void COriginalPageView::OnPointerEntered() {
    // The document takes the keyboard focus only when the dialog allows it.
    if (m_Dialog.MayFocusPage()) FocusDocument();
}

// ---- the inert copy

void CResultPageViewTmp::GetOriginalHtml(const CString& mql, const CString& tag, std::function<void(CString)> done) {
    // Done is called on every path. It gets an empty string when an argument is empty or the copy
    // is not fully shown.
    if (mql.IsEmpty() || tag.IsEmpty() || !m_View.IsShowingCopy()) {
        done(CString());
        return;
    }
    // The script yields '' when the picker is absent. A failed evaluation, which has no value,
    // also becomes an empty string.
    m_View.EvaluateScript("window.__mqPicker?window.__mqPicker.original(" + Json(mql) + "," + Json(tag) + "):''",
                          [done](std::optional<std::string> text) { done(CString::FromUtf8(text.value_or(""))); });
}

// ---- the numbered copy

namespace {
// Static glue for the GLib signal. Its data pointer is the CResultPageView given when the handler
// was connected.
struct CChannelSignal {
    static void Received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* view = static_cast<CResultPageView*>(data);
        JSCValue* value = result ? webkit_javascript_result_get_js_value(result) : nullptr;
        // Messages that are not JS strings are ignored.
        if (!value || !jsc_value_is_string(value)) return;
        // jsc_value_to_string returns a newly allocated buffer. It is copied into text and then
        // freed.
        gchar* chars = jsc_value_to_string(value);
        std::string text = chars ? chars : "";
        g_free(chars);
        // Handled once WebKit's callback has returned: a modal step in it would run re-entrantly.
        std::weak_ptr<bool> alive = view->AliveToken();
        wxTheApp->CallAfter([view, alive, text = std::move(text)] {
            if (!alive.expired()) view->OnScriptMessage(text);
        });
    }
};
}  // namespace

CResultPageView::~CResultPageView() {
    // The token is released first, so deferred calls and script callbacks holding weak copies see
    // it expired. The marks script is then removed.
    m_pAlive.reset();
    SetGivenMarks(std::string());
    if (m_pManager) {
        // The handler is disconnected before the manager is released, so no later message can call
        // into this destroyed view.
        g_signal_handler_disconnect(m_pManager, m_nSignal);
        g_object_unref(m_pManager);
    }
}

bool CResultPageView::Create(wxWindow* parent, wxWindowID id) {
    if (!CHtmlCtrlEx::Create(parent, id)) return false;
    const CString src(u"src");
    // Points the src attribute of the loading picture's element at the program's picture resource.
    SetElementAttribute(CString(u"info_loading_img"), MakeResUrl(mq::ui::IDR_LOADING_PICTURE, mq::ui::kResTypePicture),
                        0, &src);
    // Create fails when the message channel cannot be installed.
    return InstallChannel();
}

bool CResultPageView::InstallChannel() {
    auto* native = GetWebView() ? static_cast<WebKitWebView*>(GetWebView()->GetNativeBackend()) : nullptr;
    if (!native) return false;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(native);
    // The view holds its own reference to the manager, which the destructor releases.
    g_object_ref(manager);
    m_pManager = manager;
    m_nSignal =
        g_signal_connect(manager, "script-message-received::mqpick", G_CALLBACK(&CChannelSignal::Received), this);
    // The handler is registered under the same name the signal detail above uses.
    webkit_user_content_manager_register_script_message_handler(manager, kChannel);
    // The picking script, given the program's [mql] index.
    const std::string source =
        std::string("(") + kConstructorPickerScript + ")(" + std::string(mq::ui::MqlIndexFunction()) + ");";
    // The script goes into the top frame only and runs at document start, before the page's own
    // scripts.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // Only the local reference is released here; this script is never removed later.
    webkit_user_script_unref(script);
    return true;
}

void CResultPageView::SetGivenMarks(const std::string& fileUrl) {
    auto* manager = static_cast<WebKitUserContentManager*>(m_pManager);
    // Any earlier marks script is removed and released first, so only one set of given marks is
    // ever installed. An empty URL just removes it.
    if (m_pMarksScript) {
        auto* old = static_cast<WebKitUserScript*>(m_pMarksScript);
        if (manager) webkit_user_content_manager_remove_script(manager, old);
        webkit_user_script_unref(old);
        m_pMarksScript = nullptr;
    }
    if (fileUrl.empty() || !manager) return;
    // Read by the picking script at the end of that document only.
    const std::string source =
        "window.__mqMarks=Object.freeze({url:" + Json(CString::FromUtf8(fileUrl)) + ",items:" + MarksJson() + "});";
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // Unlike the picking script, this reference is kept so the next call can remove the script.
    m_pMarksScript = script;
}

void CResultPageView::ShowCopy(const CString& path, uint32_t load) {
    m_strFileUrl = FileUrl(path);
    // The download generation becomes the load number. Resetting m_nStarted keeps IsShowingCopy
    // false until OnPageCompleted starts picking on this load.
    m_nLoad = load;
    m_nStarted = 0;
    SetFocusOnLoad(true);
    // The marks go on with the document; the program re-marks and starts picking once it has
    // loaded.
    SetGivenMarks(m_strFileUrl);
    // Not while the loading page is on its way: the copy follows it.
    if (!m_bLoadingInFlight) NavigateToOwnFile(m_strFileUrl);
}

void CResultPageView::DropCopy() {
    // Clearing the URL makes IsShowingCopy false. It also makes OnNavigationRequest refuse the old
    // file.
    SetGivenMarks(std::string());
    m_strFileUrl.clear();
    m_nStarted = 0;
    m_bLoadingInFlight = false;
    SetFocusOnLoad(true);
}

void CResultPageView::Blank() {
    DropCopy();
    ShowBlankPage();
}

void CResultPageView::ShowFailure(const CString& text) {
    DropCopy();
    // Only a note: it leaves the keyboard where it is (on the message box that says the same).
    SetFocusOnLoad(false);
    SetElementAttribute(CString(u"info_text"), text, 1);
    NavigateToResource(mq::ui::IDR_NO_INFORMATION);
}

void CResultPageView::ShowLoading() {
    DropCopy();
    // Set after DropCopy, which clears it. OnPageCompleted then knows the loading page is on its
    // way.
    m_bLoadingInFlight = true;
    NavigateToResource(mq::ui::IDR_LOADING_PAGE);
}

bool CResultPageView::IsShowingCopy() const {
    // Requires all four checks. After ShowCopy(path, 3), m_nLoad is 3 and m_nStarted is 0, so this
    // stays false until OnPageCompleted sets m_nStarted to 3 on that URL. Load 0 never counts.
    return !m_strFileUrl.empty() && m_nStarted == m_nLoad && m_nLoad != 0 && GetLocationUrl().ToUtf8() == m_strFileUrl;
}

ENavigationAction CResultPageView::OnNavigationRequest(const CNavigationRequest& request) {
    // Only the view's own loads: its copy, the program's pages and the blank page.
    if (request.newWindow || request.redirect || !request.fromProgram || request.historyLoad)
        return ENavigationAction::Ignore;
    // The current copy's URL is allowed only while one is set.
    if (request.url == m_strFileUrl && !m_strFileUrl.empty()) return ENavigationAction::Allow;
    if (request.url == "about:blank" && request.blankAllowed) return ENavigationAction::Allow;
    if (IsProgramPage(request.url)) return mq::ui::DecideNavigation(request, false);
    return ENavigationAction::Ignore;
}

void CResultPageView::OnPageCompleted(const CString& url) {
    // If the loading page finished while a copy was waiting, the copy is loaded now.
    if (m_bLoadingInFlight && IsProgramPage(url.ToUtf8())) {
        m_bLoadingInFlight = false;
        if (!m_strFileUrl.empty()) NavigateToOwnFile(m_strFileUrl);
        return;
    }
    // Picking starts only on the current copy's URL, and only while the model's tab is marked
    // loaded.
    if (m_strFileUrl.empty() || url.ToUtf8() != m_strFileUrl || !m_Dialog.Model().Tab().loaded) return;
    // The script indexed the page once it was parsed; the marks are put on again and picking
    // starts.
    m_nStarted = m_nLoad;
    // Passes the load number, which the script puts into its messages; OnScriptMessage then drops
    // messages from older loads.
    RunScript("window.__mqPicker&&window.__mqPicker.start(" + std::to_string(m_nLoad) + "," + MarksJson() + ");");
}

void CResultPageView::OnStatusText(const CString& text) { m_Dialog.SetStatusText(text); }

void CResultPageView::OnPointerEntered() {
    if (m_Dialog.MayFocusPage()) FocusDocument();
}

std::string CResultPageView::MarksJson() const {
    // One entry per sub-item, carrying its parent item's colours. Sub-items without an id or a tag
    // are skipped.
    nlohmann::json marks = nlohmann::json::array();
    for (const CMonitoringItem& item : m_Dialog.Model().Items()) {
        const std::string bg = CCommonFunctions::ColorToHtml(item.m_clrBackground).ToUtf8();
        const std::string border = CCommonFunctions::ColorToHtml(item.m_clrBorder).ToUtf8();
        for (const CMonitoringSubItem& sub : item.m_SubItems) {
            if (sub.m_strUniqueId.IsEmpty() || sub.m_strTagName.IsEmpty()) continue;
            marks.push_back({{"mql", sub.m_strUniqueId.ToUtf8()},
                             {"tag", sub.m_strTagName.ToUtf8()},
                             {"bg", bg},
                             {"border", border}});
        }
    }
    return marks.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

void CResultPageView::MarkItems() {
    if (IsShowingCopy()) RunScript("window.__mqPicker&&window.__mqPicker.mark(" + MarksJson() + ");");
}

void CResultPageView::RestoreElement(const CString& mql, const CString& tag) {
    if (!IsShowingCopy()) return;
    RunScript("window.__mqPicker&&window.__mqPicker.restore(" + Json(mql) + "," + Json(tag) + ");");
    MarkItems();
}

void CResultPageView::FindElementByMarker(const CString& mql, const CString& tag,
                                          std::function<void(std::optional<CPageElementInfo>)> done) {
    // Gives no element at once when an argument is empty or no copy is fully shown.
    if (mql.IsEmpty() || tag.IsEmpty() || !IsShowingCopy()) {
        done(std::nullopt);
        return;
    }
    const uint32_t load = m_nLoad;
    std::weak_ptr<bool> alive = m_pAlive;
    EvaluateScript("window.__mqPicker?window.__mqPicker.find(" + Json(mql) + "," + Json(tag) + "):''",
                   [this, alive, load, done](std::optional<std::string> text) {
                       // The reply is dropped when the view is gone or another copy has loaded
                       // since the call. For example, a find sent on load 3 that answers on load 4
                       // gives no element.
                       if (alive.expired() || load != m_nLoad || !IsShowingCopy()) return done(std::nullopt);
                       done(ElementFromJson(text.value_or("")));
                   });
}

void CResultPageView::OnScriptMessage(const std::string& json) {
    const std::optional<CPickMessage> message = CTaskConstructorModel::ParseMessage(json);
    // Counts only from the current request's copy, while it is loaded and picking has started.
    if (!message || message->load != m_nLoad || !IsShowingCopy() || !m_Dialog.Model().Tab().loaded) {
        ++m_nDropped;
        return;
    }
    ++m_nAccepted;
    switch (message->kind) {
        case CPickMessage::EKind::Hover: OnElementMouseOver(*message); break;
        case CPickMessage::EKind::Leave: OnElementMouseOut(*message); break;
        case CPickMessage::EKind::Click: OnElementClick(*message); break;
        // Ready needs no action once it has been counted.
        case CPickMessage::EKind::Ready: break;
    }
}

void CResultPageView::OnElementMouseOver(const CPickMessage& message) {
    if (CBottomTabControlView* bottom = m_Dialog.GetBottomView())
        bottom->ShowElementInfo(CTaskConstructorModel::MakeInfoRecord(message.element, message.source));
}

void CResultPageView::OnElementMouseOut(const CPickMessage&) {
    if (CBottomTabControlView* bottom = m_Dialog.GetBottomView()) bottom->ShowNoInformation();
}

void CResultPageView::OnElementClick(const CPickMessage& message) {
    CMonitoringItem item;
    int index = -1;
    // An element already tied to an item edits that item. Any other element starts a new item.
    if (m_Dialog.FindItemByMarker(message.element.m_strMql, &item, &index, nullptr))
        EditPart(item, message.element, false);
    else
        EditPart(m_Dialog.Model().NewItem(), message.element, true);
    // The script is told the click has been handled, if the same copy is still shown after the
    // editor.
    if (IsShowingCopy()) RunScript("window.__mqPicker&&window.__mqPicker.done();");
}

bool CResultPageView::EditPart(const CMonitoringItem& item, const CPageElementInfo& element, bool isNew) {
    if (CMFCBallonToolTip* tip = m_Dialog.GetBallonTip()) tip->HideTip(false);
    // The load number is taken before the modal editor. A download finishing while it is open
    // changes m_nLoad, which the check after the editor catches.
    const uint32_t load = m_nLoad;
    std::optional<CMonitoringItem> edited;
    const CConstructorEnvironment& env = m_Dialog.Environment();
    // An editPart hook in the environment replaces the built-in parts editor.
    if (env.editPart) {
        edited = env.editPart(&m_Dialog, item, isNew);
    } else {
        auto* editor = new CWebTaskPartsEditor;
        editor->SetSettingsFile(env.dataFolder + kPagePartsLayoutFile, item, isNew, env.showBalloonTips);
        // Edited stays empty when creation fails or the user cancels.
        if (editor->Create(&m_Dialog) && editor->ShowModal() == wxID_OK) {
            CMonitoringItem result;
            editor->GetPartData(result);
            edited = result;
        }
        editor->Destroy();
    }
    // The element counts only while the page it was picked on is still shown.
    const bool present = load == m_nLoad && IsShowingCopy();
    CTaskConstructorModel& model = m_Dialog.Model();
    const bool changed =
        model.ApplyEdit(isNew, edited.has_value(), edited.value_or(item), present ? &element : nullptr);
    if (changed) {
        model.ReSort();
        MarkItems();
        if (CBottomTabControlView* bottom = m_Dialog.GetBottomView()) bottom->ShowList();
        m_Dialog.RefreshItems();
    }
    // The tip is shown after any confirmed edit, whether or not the model changed, and only when
    // balloon tips are enabled.
    if (edited) {
        if (CMFCBallonToolTip* tip = m_Dialog.GetBallonTip(); tip && env.showBalloonTips) {
            tip->SetTitle(584, CMFCBallonToolTip::kIconInfo);
            tip->ShowTipAtControl(549, CTaskConstructorDlg::IDC_ACCEPT, 0, -20, -15);
        }
    }
    return true;
}

// ---- the tab view

bool CTabControlView::CreateClient(wxWindow* parent) {
    if (!CTabViewEx::CreateClient(parent)) return false;
    wxNotebook* tabs = GetTabControl();
    tabs->SetId(CTaskConstructorDlg::IDC_TAB_VIEW);
    m_pVisual = new CResultPageView(m_Dialog);
    m_pVisual->Create(tabs, kVisualViewId);
    m_pOriginal = new COriginalPageView(m_Dialog);
    m_pOriginal->Create(tabs, kOriginalPageViewId);
    tabs->AddPage(m_pVisual, ToWx(ConstructorString(1)));
    tabs->AddPage(m_pOriginal, ToWx(ConstructorString(543)));
    // The visual tab is page 0 and the original is page 1. The original page is shown first.
    tabs->ChangeSelection(1);
    tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        // Skipping lets the notebook's own handling of the change continue.
        event.Skip();
        OnChangeActiveTab(event.GetSelection());
    });
    return true;
}

void CTabControlView::OnInitialUpdate() {
    if (GetTabControl()) GetTabControl()->ChangeSelection(1);
}

int CTabControlView::GetActiveViewId() const {
    wxNotebook* tabs = GetTabControl();
    wxWindow* page = tabs ? tabs->GetCurrentPage() : nullptr;
    // Gives -1 when there is no notebook or no current page.
    return page ? page->GetId() : -1;
}

void CTabControlView::OnChangeActiveTab(int tab) {
    if (!m_Dialog.IsInitialised() || !m_Dialog.GetAddressBox() || !GetTabControl()) return;
    wxWindow* page = tab >= 0 && static_cast<size_t>(tab) < GetTabControl()->GetPageCount()
                         ? GetTabControl()->GetPage(static_cast<size_t>(tab))
                         : nullptr;
    if (!page) return;
    if (CMFCToolbarEx* toolbar = m_Dialog.GetToolbar()) toolbar->UpdateAllButtons();
    // Switching to the visual tab loads the address the original view last allowed.
    if (page->GetId() == kVisualViewId && m_pOriginal) LoadPage(m_pOriginal->GetLastAddress());
}

void CTabControlView::LoadPage(const CString& address) {
    // Nothing is downloaded for an empty address, or while the model's tab is already loaded.
    if (address.IsEmpty() || m_Dialog.Model().Tab().loaded) return;
    DownloadPage(address);
}

bool CTabControlView::DownloadPage(const CString& address) {
    CTaskConstructorModel& model = m_Dialog.Model();
    // The start address's items are marked only on the start address's page.
    if (!model.Items().empty() && !SameAddress(address, model.GetItemsAddress())) {
        if (m_Dialog.Message(545, MB_DONOTASKAGAIN, MB_YESNO | MB_ICONQUESTION, 2) != IDYES) return false;
        model.DropItems();
        m_Dialog.RefreshItems();
    }
    // No generation means the model refused the download, and nothing else has changed.
    const std::optional<uint32_t> generation = model.BeginDownload(address);
    if (!generation) return false;
    // The previous download's flag is raised before a new flag is made, so an older worker can
    // stop early.
    if (m_pStop) m_pStop->store(true);
    m_pStop = std::make_shared<std::atomic<bool>>(false);
    ++m_nDownloads;
    if (m_pVisual) m_pVisual->ShowLoading();

    const CConstructorEnvironment& env = m_Dialog.Environment();
    CConstructorDownloadRequest request;
    request.address = address;
    request.tempFolder = env.tempFolder;
    request.useProxy = env.useProxy;
    request.proxyLogin = env.proxyLogin;
    request.proxyPassword = env.proxyPassword;
    // The raw pointer stays valid because the worker's captured shared pointer keeps the flag
    // alive.
    request.stop = m_pStop.get();
    request.download = env.download;
    std::weak_ptr<bool> alive = m_pAlive;
    const uint32_t gen = *generation;
    std::thread([request = std::move(request), stop = m_pStop, alive, gen, this] {
        const CConstructorDownloadResult result = DownloadConstructorPage(request);
        (void)stop;  // kept alive for the processor's flag
        // The result is dropped when the application object no longer exists.
        if (!wxTheApp) return;
        wxTheApp->CallAfter([alive, gen, address = request.address, result, this] {
            if (alive.expired()) {
                // The dialog is gone: nothing keeps the copy.
                if (result.succeeded) std::remove(result.path.ToUtf8().c_str());
                return;
            }
            OnDownloadDone(gen, address, result);
        });
    }).detach();
    return true;
}

void CTabControlView::OnDownloadDone(uint32_t generation, const CString& address,
                                     const CConstructorDownloadResult& result) {
    // A written file is recorded even when the download turns out stale below.
    if (result.succeeded) m_Dialog.AddWrittenFile(result.path);
    // A false return from the model means the result is no longer wanted, and it is ignored.
    if (!m_Dialog.Model().EndDownload(generation, address, result.succeeded, result.reason)) return;
    m_LastDownload = result;
    if (result.succeeded) {
        // The generation becomes the copy's load number, which ties script messages and finds to
        // this download.
        if (m_pVisual) m_pVisual->ShowCopy(result.path, generation);
        return;
    }
    if (m_pVisual) m_pVisual->ShowFailure(m_Dialog.DownloadFailureText());
    m_Dialog.ShowDownloadFailure();
}

void CTabControlView::DropVisualPage() {
    StopDownload();
    if (m_pVisual) m_pVisual->Blank();
    if (CBottomTabControlView* bottom = m_Dialog.GetBottomView()) bottom->ShowNoInformation();
}

void CTabControlView::StopDownload() {
    // The flag is raised before the reference is dropped. The worker still holds its own copy of
    // the flag.
    if (m_pStop) m_pStop->store(true);
    m_pStop.reset();
    m_Dialog.Model().CancelDownload();
}

}  // namespace mq::vigilets
