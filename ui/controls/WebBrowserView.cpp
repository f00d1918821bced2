/*
 * Handles what the browser view reacts to. Back, Forward, Stop and Refresh each clear the main
 * window's progress display around the engine call. Page events feed the status bar, the
 * information pane, the address box and the web-browsing plug-in. A download's save dialog is
 * posted to run after the engine's signal, and the file's name is kept by id until the engine
 * reports the end. Nothing is reported to the main window while none is set.
 */
#include "WebBrowserView.h"

#include "Bars.h"
#include "FileSystem.h"
#include "ProgramResources.h"
#include "ResStrings.h"
#include "TervaneApp.h"
#include "WxText.h"

#include <wx/filedlg.h>

namespace mq::ui {
namespace {

// String ids of the download messages, given their texts in kStrings below.
enum : unsigned {
    IDS_DOWNLOADING = 62131,
    IDS_DOWNLOADED = 62132,
    IDS_NOT_DOWNLOADED = 62133,
    IDS_SAVE_DOWNLOAD = 62134,
};
const ResStringEntry kStrings[] = {
    {IDS_DOWNLOADING, u"Downloading %s ..."},
    {IDS_DOWNLOADED, u"Downloaded to %s"},
    {IDS_NOT_DOWNLOADED, u"%s was not downloaded: %s"},
    {IDS_SAVE_DOWNLOAD, u"Save the file as"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

// The save dialog, in `folder` (the home folder when that does not exist) with the offered name.
std::optional<std::string> AskWhereToSave(wxWindow* parent, const std::string& folder, const CString& name) {
    // A folder that does not exist gives way to the home folder.
    const std::string start = mq::fs::IsDirectory(folder) ? folder : mq::fs::HomeDirectory();
    wxFileDialog dialog(parent, ToWx(LoadResString(IDS_SAVE_DOWNLOAD)), wxString::FromUTF8(start), ToWx(name),
                        wxFileSelectorDefaultWildcardStr, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Cancel, or OK with an empty path, both give none, and the caller then cancels the download.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return std::nullopt;
    return std::string(dialog.GetPath().utf8_str());
}

}  // namespace

void CComboAddressEdit::SetCombo(CMFCToolBarComboBoxButtonEx* combo) { m_pCombo = combo; }

void CComboAddressEdit::FocusAndSelectAll() {
    // The weak reference holds a wxWindow; the cast gives back the combo stored by SetCombo.
    auto* combo = static_cast<CMFCToolBarComboBoxButtonEx*>(m_pCombo.get());
    if (!combo) return;
    // Posted: the plug-in asks from inside the view's navigation handling.
    combo->CallAfter([combo] { combo->FocusEdit(); });
}

// Routes the four command ids to the handlers, so they work as menu commands sent to the view as
// well as direct calls.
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

// An address already in the box is selected rather than appended again, and ChangeValue sets the
// text without a text event. The plug-in's edit wrapper is pointed at the current box before the
// plug-in gets the address.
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
    // The history menu is rebuilt on every navigation, also when there is no address box.
    m_pFrame->BuildHistoryMenu();
}

void CWebBrowserView::OnPageCompleted(const CString&) { ProgressOff(); }

// The engine's failure reason replaces the status text, and progress ends as on completion.
void CWebBrowserView::OnPageFailed(const CString&, const CString& reason) {
    if (!m_pFrame) return;
    m_pFrame->SetStatusBarMessage(reason);
    ProgressOff();
}

void CWebBrowserView::OnStatusText(const CString& text) {
    if (m_pFrame) m_pFrame->SetStatusBarMessage(text);
}

// Only while the main window is active, so a pointer crossing an inactive window takes no focus.
void CWebBrowserView::OnPointerEntered() {
    // The wheel scrolls the page without a click, but typing in a text field stays there.
    if (m_pFrame && m_pFrame->IsFrameActive() && !IsTextEntryFocusedOutside(this)) FocusDocument();
}

void CWebBrowserView::OnDownloadRequested(int id, const std::string&, const CString& fileName) {
    // Stored before the dialog is posted, so the end report can still name the file if the
    // download ends while the dialog is open.
    m_DownloadNames[id] = fileName;
    // Not from inside the engine's signal: the dialog runs a loop of its own.
    CallAfter([this, id, fileName] {
        const SaveDialog ask = m_SaveDialog ? m_SaveDialog : SaveDialog(&AskWhereToSave);
        const std::optional<std::string> path = ask(wxGetTopLevelParent(this), mq::fs::DownloadsDirectory(), fileName);
        // Cancelling makes the engine end the download as cancelled, and OnDownloadEnded then
        // shows nothing.
        if (!path || path->empty()) {
            CancelDownload(id);
            return;
        }
        // The status names the offered file, not the chosen path.
        Status(CString::Formatted(LoadResString(IDS_DOWNLOADING).GetString(), fileName.GetString()));
        SaveDownload(id, *path);
    });
}

void CWebBrowserView::OnDownloadEnded(int id, const std::string& url, const std::string& path, const std::string& error,
                                      bool cancelled) {
    // The entry is erased in every case, so an id lives only from request to end; an unknown id is
    // named by its URL.
    const auto named = m_DownloadNames.find(id);
    const CString name = named != m_DownloadNames.end() ? named->second : CString::FromUtf8(url);
    if (named != m_DownloadNames.end()) m_DownloadNames.erase(named);
    if (cancelled) return;  // the user gave it up
    // Success shows the saved path; otherwise the name and error, such as "report.pdf was not
    // downloaded: failed".
    if (error.empty())
        Status(CString::Formatted(LoadResString(IDS_DOWNLOADED).GetString(), CString::FromUtf8(path).GetString()));
    else
        Status(CString::Formatted(LoadResString(IDS_NOT_DOWNLOADED).GetString(), name.GetString(),
                                  CString::FromUtf8(error).GetString()));
}

void CWebBrowserView::Status(const CString& text) {
    if (m_pFrame) m_pFrame->SetStatusBarMessage(text);
}

void CWebBrowserView::ProgressOff() {
    if (m_pFrame) m_pFrame->ShowRibbonProgress(false);
}

}  // namespace mq::ui
