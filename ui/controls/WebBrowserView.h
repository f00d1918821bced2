// The built-in web browser: main view 1 of the main window. An HTML view with the loading page
// that opens on the program's "No information" page, hands every web address it reaches to the
// main window (status text, information pane, address box) and to the web-browsing plug-in's
// history, and handles Back, Forward, Stop and Refresh itself. The main window is reached
// through IWebBrowserFrame, so the view needs no main window to be tested. GUI thread only.
#pragma once

#include "HtmlCtrlExView.h"
#include "PluginBase.h"

#include <wx/weakref.h>
#include <wx/window.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

class CMFCToolBarComboBoxButtonEx;
class CTervaneApp;

namespace mq::ui {

// The information record the views hand to the information pane, in its template's order.
enum EInfoField : int {
    INFO_NAME,
    INFO_FILE_NAME,
    INFO_CREATED,
    INFO_ID,
    INFO_DESCRIPTION,
    INFO_URL,
    INFO_LAST_RUN,
    INFO_NEXT_RUN,
    INFO_FIELD_COUNT
};
using CInfoValues = std::array<CString, INFO_FIELD_COUNT>;

// Ids of what the browser view reaches of the main window.
inline constexpr int kWebBrowserViewIndex = 1;
inline constexpr int kInfoTemplateUrl = 462;
inline constexpr int ID_WEB_BACK = 451;
inline constexpr int ID_WEB_FORWARD = 450;
inline constexpr int ID_WEB_STOP = 136;
inline constexpr int ID_WEB_REFRESH = 134;

// What the browser view asks of the main window.
class IWebBrowserFrame {
public:
    virtual void SetStatusBarMessage(const CString& text) = 0;
    virtual void ShowRibbonProgress(bool show) = 0;
    // The address box of a main view (1: the web browser's), or none.
    virtual CMFCToolBarComboBoxButtonEx* GetAddressCombo(int viewIndex) = 0;
    // The information pane shows template `templateId` filled with `values`; nothing without a pane.
    virtual void ShowInfoTemplate(int templateId, const CInfoValues* values) = 0;
    // The web-browsing plug-in (module code 1) when it is loaded.
    virtual CTervaneApp* GetWebBrowserPlugin() = 0;
    virtual void BuildHistoryMenu() = 0;
    // Whether the main window is the active window.
    virtual bool IsFrameActive() = 0;
    // A key pressed in the page before the page has it (CWebKitGlue's OnPageKey); true takes it.
    virtual bool OnPageKey(const CPageKey& key) { return false; }

protected:
    ~IWebBrowserFrame() = default;
};

// The browser's address box as the web-browsing plug-in sees it: asked to take the focus and
// select its text, it does so once the current event is over. A box that is gone is left alone.
class CComboAddressEdit : public CAddressEdit {
public:
    void SetCombo(CMFCToolBarComboBoxButtonEx* combo);
    void FocusAndSelectAll() override;

private:
    wxWeakRef<wxWindow> m_pCombo;  // the box, cleared when it is destroyed
};

class CWebBrowserView : public CHtmlCtrlExView {
public:
    static constexpr uint32_t kDownloadFlags = 0x00041510;

    CWebBrowserView();

    // The main window the view reports to; none: the view updates nothing outside itself.
    void SetFrame(IWebBrowserFrame* frame) { m_pFrame = frame; }
    // Opens the start page at once.
    void OnInitialUpdate();
    const CInfoValues& GetInfoValues() const { return m_InfoValues; }

    // Where the user saves a file the view offers: the folder to start in and the offered name;
    // the path chosen, or none. A save dialog by default; tests put their own in its place.
    using SaveDialog =
        std::function<std::optional<std::string>(wxWindow* parent, const std::string& folder, const CString& name)>;
    void SetSaveDialog(SaveDialog dialog) { m_SaveDialog = std::move(dialog); }

    // The commands the view handles (also as menu commands sent to the view).
    void OnGoBack();
    void OnGoForward();
    void OnStop();
    void OnRefresh();

protected:
    void OnPageNavigated(const CString& url) override;
    void OnPageCompleted(const CString& url) override;
    void OnPageFailed(const CString& url, const CString& reason) override;
    uint32_t GetDownloadFlags() const override { return kDownloadFlags; }
    void OnStatusText(const CString& text) override;
    void OnPointerEntered() override;
    bool OnPageKey(const CPageKey& key) override { return m_pFrame && m_pFrame->OnPageKey(key); }
    // Files from the web are offered to be saved, in the user's downloads folder first; the
    // status bar tells where the file went or why it did not.
    bool AreDownloadsOffered() const override { return true; }
    void OnDownloadRequested(int id, const std::string& url, const CString& fileName) override;
    void OnDownloadEnded(int id, const std::string& url, const std::string& path, const std::string& error,
                         bool cancelled) override;

private:
    void ProgressOff();
    void Status(const CString& text);

    SaveDialog m_SaveDialog;
    std::map<int, CString> m_DownloadNames;  // the downloads under way, by id

    IWebBrowserFrame* m_pFrame = nullptr;
    CInfoValues m_InfoValues;
    CComboAddressEdit m_AddressEdit;
};

}  // namespace mq::ui
