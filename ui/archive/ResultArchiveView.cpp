#include "ResultArchiveView.h"

#include "ProgramResources.h"
#include "ResultStore.h"

#include <wx/webview.h>
#include <nlohmann/json.hpp>

#include <webkit2/webkit2.h>

using mq::archive::CArchiveResultKey;
using mq::ui::CNavigationRequest;
using mq::ui::ENavigationAction;

namespace {

// The record's texts that a web address empties: name, file name, created, Id, description.
constexpr size_t kResultTexts = 5;
constexpr size_t kUrlText = 5;

}  // namespace

CResultArchiveView::CResultArchiveView() { Init(); }

CResultArchiveView::CResultArchiveView(wxWindow* parent, wxWindowID id) {
    Init();
    Create(parent, id);
}

void CResultArchiveView::Init() {
    SetLoadingPage(mq::ui::IDR_LOADING_PAGE, mq::ui::IDR_LOADING_PICTURE);
    // A page shown from the tree leaves the keyboard with the tree; a click into the page gives it
    // the keyboard.
    SetFocusOnLoad(false);
    // The view loads the files of the archive folder; its navigation decision checks them again.
    SetExtraAddresses([this](const std::string& url) { return m_Folder.UrlInside(url).has_value(); });
}

void CResultArchiveView::OnEngineCreated() {
    // Stored pages reach no other file through a script, and a page shown again (Back) is loaded
    // anew, so it is marked once and never twice.
    if (auto* native = static_cast<WebKitWebView*>(GetWebView()->GetNativeBackend())) {
        g_object_set(webkit_web_view_get_settings(native), "enable-page-cache", FALSE,
                     "allow-universal-access-from-file-urls", FALSE, "allow-file-access-from-file-urls", FALSE,
                     nullptr);
    }
}

std::string CResultArchiveView::LoadAddress(const CString& address) {
    const std::string text = address.ToUtf8();
    return !text.empty() && text[0] == '/' ? mq::archive::FileUrlFromPath(text) : text;
}

void CResultArchiveView::NavigateAddress(const std::string& url) {
    // A page on disk is there at once: the loading page is for the web. (The engine would not
    // let the loading page, one of the program's pages, hand over to a file either.)
    Navigate(CString::FromUtf8(url), mq::ui::UrlScheme(url) == "file");
}

bool CResultArchiveView::OpenResult(const CString& address, const CArchiveResultKey& key) {
    m_Key = key;
    if (!TakeResult(key)) DropResult();
    if (address.IsEmpty()) return false;
    NavigateAddress(LoadAddress(address));
    return true;
}

bool CResultArchiveView::TakeResult(const CArchiveResultKey& key) {
    if (!m_pStore || !key.IsResult()) return false;
    // Only what the marks need, copied under the lock; the changes file is read afterwards into
    // the copy.
    CTaskRunResultData copy;
    {
        std::lock_guard lock(m_pStore->GetLock());
        if (m_pStore->GetGeneration() != key.generation) return false;
        const int32_t snapshot = CResultArchivePreviewVariants::ReferenceSnapshot(key.reference);
        const int32_t result = CResultArchivePreviewVariants::ReferenceResult(key.reference);
        if (snapshot < 0 || static_cast<size_t>(snapshot) >= m_pStore->m_Snapshots.size()) return false;
        const auto& results = m_pStore->m_Snapshots[static_cast<size_t>(snapshot)].m_Results;
        if (result < 0 || static_cast<size_t>(result) >= results.size()) return false;
        const CTaskRunResultData& stored = results[static_cast<size_t>(result)];
        copy.m_strFileName = stored.m_strFileName;
        copy.m_strFullPath = stored.m_strFullPath;
        copy.m_strParam = stored.m_strParam;
        copy.m_strKeywords = stored.m_strKeywords;
        copy.m_bIgnoreCharCase = stored.m_bIgnoreCharCase;
        copy.m_bUseKeywordsHighlight = stored.m_bUseKeywordsHighlight;
        copy.m_crKeywordsHighlight = stored.m_crKeywordsHighlight;
        copy.m_crNewChanges = stored.m_crNewChanges;
        copy.m_NewHtmls = stored.m_NewHtmls;
    }
    copy.LoadChangesFile(CTaskRunResultData::CHANGES_NEW_HTML);
    m_Marks = mq::ui::MarksFromResult(copy);
    m_strResultAddress = copy.m_strParam;
    m_strResultFile = m_Folder.FileInside(copy.m_strFullPath.ToUtf8()).value_or(std::string());
    m_bHasResult = true;
    return true;
}

void CResultArchiveView::DropResult() {
    m_bHasResult = false;
    m_Marks = mq::ui::CPageMarks();
    m_strResultFile.clear();
    m_strResultAddress.Empty();
}

void CResultArchiveView::HighlightKeyword(const CString& keyword, bool wrap, COLORREF colour) {
    mq::ui::CPageMarks marks;
    marks.keywords.push_back(keyword);
    marks.wrap = wrap;
    marks.keywordColor = CCommonFunctions::ColorToHtml(colour);
    Mark(marks);
}

bool CResultArchiveView::GoToAddress(const CString& text) {
    const std::string target = mq::archive::ArchiveGoTarget(text, m_Folder);
    if (target.empty()) return false;
    NavigateAddress(target);
    return true;
}

void CResultArchiveView::OnBack() {
    if (m_pHost) m_pHost->ShowInfoTemplate(mq::archive::kInfoTemplateNone, nullptr);
    GoBack();
}

void CResultArchiveView::OnForward() {
    if (m_pHost) m_pHost->ShowInfoTemplate(mq::archive::kInfoTemplateNone, nullptr);
    GoForward();
}

void CResultArchiveView::OnRefresh() {
    if (m_pHost) m_pHost->ShowRibbonProgress(false);
    Reload();
}

void CResultArchiveView::OnStop() {
    Stop();
    if (m_pHost) m_pHost->ShowRibbonProgress(false);
}

void CResultArchiveView::OnPageNavigated(const CString& url) {
    if (!m_pHost) return;
    if (!url.IsEmpty()) {
        if (!IsOwnPageUrl(url)) {
            for (size_t i = 0; i < kResultTexts; ++i) m_Info[i].Empty();
            m_Info[kUrlText] = url;
            m_pHost->ShowInfoTemplate(mq::archive::kInfoTemplateUrl, &m_Info);
        }
        // The current snapshot's page shows as the address it was taken from, another page on
        // disk as its path.
        const std::optional<std::string> path = mq::archive::PathFromFileUrl(url.ToUtf8());
        if (IsResultPage(url))
            m_pHost->SetArchiveAddressText(m_strResultAddress);
        else
            m_pHost->SetArchiveAddressText(path ? CString::FromUtf8(*path) : url);
    }
    m_pHost->ShowRibbonProgress(true);
}

void CResultArchiveView::OnPageCompleted(const CString& url) {
    ++m_nPage;
    if (m_pHost) m_pHost->ShowRibbonProgress(false);
    if (!m_bHasResult || !IsOwnPageUrl(url)) return;
    if (m_pStore && m_pStore->GetGeneration() != m_Key.generation) {
        DropResult();  // the store was read anew: the result may be another one now
        return;
    }
    // Only the result's own page, as shown (not a copy beside it, not a page that failed).
    if (!IsResultPage(url) || !IsResultPage(GetLocationUrl())) return;
    Mark(m_Marks);
}

bool CResultArchiveView::IsResultPage(const CString& url) const {
    return m_bHasResult && !m_strResultFile.empty() && m_Folder.UrlInside(url.ToUtf8()) == m_strResultFile;
}

void CResultArchiveView::Mark(const mq::ui::CPageMarks& marks) {
    const unsigned page = m_nPage;
    EvaluateScript(mq::ui::BuildMarkingScript(marks), [this, page](std::optional<std::string> text) {
        if (page != m_nPage || !m_MarksDone) return;
        int changed = -1;
        int keywords = -1;
        const nlohmann::json counts = nlohmann::json::parse(text.value_or(std::string()), nullptr, false);
        if (counts.is_object()) {
            changed = counts.value("changed", -1);
            keywords = counts.value("keywords", -1);
        }
        m_MarksDone(changed, keywords);
    });
}

void CResultArchiveView::OnStatusText(const CString& text) {
    if (m_pHost) m_pHost->SetStatusBarMessage(text);
}

ENavigationAction CResultArchiveView::OnNavigationRequest(const CNavigationRequest& request) {
    const ENavigationAction action = mq::archive::DecideArchiveNavigation(request, m_Folder);
    if (action != ENavigationAction::OpenInView) return action;
    // A link the user opened in a window of its own: loaded here, as the view's own navigation.
    const CString url = CString::FromUtf8(request.url);
    CallAfter([this, url] { Navigate(url, true); });
    return ENavigationAction::Ignore;
}
