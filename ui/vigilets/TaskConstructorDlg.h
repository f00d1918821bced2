// The web constructor: a modal dialog in which the user picks, on a numbered copy of a page, the
// elements a vigilet is to watch. The upper pane shows the page as the browser shows it (tab
// "Original Web page", where the user browses with the toolbar) and the numbered copy (tab
// "Visual constructor", where the picking script outlines the element under the pointer and a
// click opens the page-part editor); the lower pane shows the element under the pointer and the
// list of picked elements. The decisions live in CTaskConstructorModel; the windows get it by
// pointer. GUI thread only; the copy is downloaded on a worker that never touches a window.
//
// The visual view runs no script of the page. The program's picking script is a user script of
// that view alone, and its one message channel counts only while the view shows the file the
// current request wrote; every navigation but the view's own loads is refused.
#pragma once

#include "ConstructorDownload.h"
#include "HtmlCtrlExView.h"
#include "MFCDialogEx.h"
#include "MFCListCtrlEx.h"
#include "TaskConstructorModel.h"
#include "ViewBases.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class CMessageBoxEx;
struct CTabStop;
class wxStatusBar;

namespace mq::vigilets {

class CTaskConstructorDlg;

// What the constructor takes from the application.
struct CConstructorEnvironment {
    CString dataFolder;  // the layout files
    CString tempFolder;  // the program's private temporary folder, where the page copies go
    bool showBalloonTips = true;
    std::vector<int>* shownTips = nullptr;
    bool useProxy = false;
    CString proxyLogin;
    CString proxyPassword;
    CMessageBoxEx* messages = nullptr;  // null: every message is shown
    // A message box by string id: the button pressed. Empty: the message memory (or a plain box).
    std::function<int(UINT id, UINT options, UINT style, int defaultButton)> message;
    // The page-part editor: the edited item, or none for Cancel. Empty: the real dialog.
    std::function<std::optional<CMonitoringItem>(wxWindow* parent, const CMonitoringItem& item, bool isNew)> editPart;
    // The download of the page copy; empty: the real one.
    CWebPageProcessor::DownloadFunction download;
};

// The layout files, in the data folder.
inline constexpr const char16_t* kConstructorLayoutFile = u"task_constructor_settings.xml";
inline constexpr const char16_t* kPagePartsLayoutFile = u"webpage_parts_settings.xml";
inline constexpr const char16_t* kItemsListLayoutFile = u"web_task_items_list_settings.xml";
inline constexpr int kConstructorWidth = 760, kConstructorHeight = 600;
inline constexpr int kPagePartsWidth = 560, kPagePartsHeight = 420;

// The built-in layouts (when a file is missing or damaged) and the installation's defaults.
mq::ui::CDialogLayoutSettings ConstructorDialogLayout();
mq::ui::CDialogLayoutSettings PagePartsDialogLayout();
mq::ui::CListSettings ItemsListLayout();

// The constructor's strings, images and toolbars; done once.
void RegisterConstructorResources();
CString ConstructorString(unsigned id);

class CTabControlView;
class CBottomTabControlView;

// The page as the browser shows it; the user browses here. Page scripts run; it never gets the
// program's script or a message channel.
class COriginalPageView : public mq::ui::CHtmlCtrlEx {
public:
    explicit COriginalPageView(CTaskConstructorDlg& dialog) : m_Dialog(dialog) {}
    bool Create(wxWindow* parent, wxWindowID id);
    // The address of the last navigation that went ahead; the visual tab loads it.
    const CString& GetLastAddress() const { return m_strLastAddress; }
    // The program's own navigations: asked about first when they would drop the items.
    void GoBackChecked();
    void GoForwardChecked();
    void RefreshChecked();
    void GoChecked(const CString& address);

protected:
    uint32_t GetDownloadFlags() const override { return 0x00041510; }
    mq::ui::ENavigationAction OnNavigationRequest(const mq::ui::CNavigationRequest& request) override;
    void OnPageCompleted(const CString& url) override;
    void OnStatusText(const CString& text) override;
    void OnPointerEntered() override;

private:
    // Runs `navigate` unless the items would be dropped by going to `address` and the user says
    // No; a Yes drops them first.
    void Checked(const CString& address, std::function<void()> navigate);

    CTaskConstructorDlg& m_Dialog;
    CString m_strLastAddress;
    std::function<void()> m_Repeat;  // the program's last history navigation, to repeat after a Yes
    std::shared_ptr<bool> m_pAliveToken = std::make_shared<bool>(true);
};

class CResultPageView;

// The visual page's markup as downloaded, as the picking script keeps it.
class CResultPageViewTmp {
public:
    explicit CResultPageViewTmp(CResultPageView& view) : m_View(view) {}
    // The element's markup as downloaded, with its numbers, to `done` (empty when it is not there).
    void GetOriginalHtml(const CString& mql, const CString& tag, std::function<void(CString)> done);

private:
    CResultPageView& m_View;
};

// The numbered copy: picking happens here.
class CResultPageView : public mq::ui::CHtmlCtrlEx {
public:
    explicit CResultPageView(CTaskConstructorDlg& dialog) : m_Dialog(dialog), m_Copy(*this) {}
    ~CResultPageView() override;
    bool Create(wxWindow* parent, wxWindowID id);
    // Shows the copy written at `path` for load number `load`.
    void ShowCopy(const CString& path, uint32_t load);
    // Blanks the view: nothing on it can be picked any more.
    void Blank();
    // Says why there is no copy to pick on (the download failed): `text` on an otherwise empty page.
    void ShowFailure(const CString& text);
    // The loading page while the copy is made.
    void ShowLoading();
    bool IsShowingCopy() const;
    uint32_t GetLoad() const { return m_nLoad; }
    CResultPageViewTmp& GetCopy() { return m_Copy; }

    // The element `mql` of tag `tag` on the page, to `done` (none when it is not there).
    void FindElementByMarker(const CString& mql, const CString& tag,
                             std::function<void(std::optional<CPageElementInfo>)> done);
    // Opens the page-part editor for `item` and the element; always true.
    bool EditPart(const CMonitoringItem& item, const CPageElementInfo& element, bool isNew);
    // Puts the picked items' colours on their elements.
    void MarkItems();
    // Puts the element back as downloaded and marks the items again.
    void RestoreElement(const CString& mql, const CString& tag);

    // The script's messages, handled on the GUI thread after WebKit's callback has returned.
    void OnElementMouseOver(const CPickMessage& message);
    void OnElementMouseOut(const CPickMessage& message);
    void OnElementClick(const CPickMessage& message);
    // A message as it came from the channel; for tests of forged messages too.
    void OnScriptMessage(const std::string& json);

    // Messages taken and dropped so far (for tests).
    int GetAcceptedMessages() const { return m_nAccepted; }
    int GetDroppedMessages() const { return m_nDropped; }
    std::weak_ptr<bool> AliveToken() const { return m_pAlive; }

protected:
    uint32_t GetDownloadFlags() const override { return 0x40041590; }
    bool ArePageScriptsAllowed() const override { return false; }
    mq::ui::ENavigationAction OnNavigationRequest(const mq::ui::CNavigationRequest& request) override;
    void OnPageCompleted(const CString& url) override;
    void OnStatusText(const CString& text) override;
    void OnPointerEntered() override;

private:
    bool InstallChannel();
    // Forgets the copy shown or on its way.
    void DropCopy();
    // The marks the picking script puts on with the document at `fileUrl` (none: empty).
    void SetGivenMarks(const std::string& fileUrl);
    std::string MarksJson() const;

    CTaskConstructorDlg& m_Dialog;
    CResultPageViewTmp m_Copy;
    std::string m_strFileUrl;  // the copy shown (or on its way)
    uint32_t m_nLoad = 0;
    uint32_t m_nStarted = 0;  // the load whose picking started
    bool m_bLoadingInFlight = false;
    void* m_pManager = nullptr;
    void* m_pMarksScript = nullptr;  // the marks given for the copy on its way
    unsigned long m_nSignal = 0;
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
    int m_nAccepted = 0, m_nDropped = 0;
};

// The upper pane: "Visual constructor" (tab 0) and "Original Web page" (tab 1, active at start).
class CTabControlView : public CTabViewEx {
public:
    explicit CTabControlView(CTaskConstructorDlg& dialog) : m_Dialog(dialog) {}
    bool CreateClient(wxWindow* parent) override;
    void OnInitialUpdate();
    void OnChangeActiveTab(int tab);
    // The control id of the active tab's view (5 or 6), -1 for none.
    int GetActiveViewId() const;
    // Starts the copy of `address` for the visual view unless it is loaded or on its way.
    void LoadPage(const CString& address);
    bool DownloadPage(const CString& address);
    // A download's answer, on the GUI thread.
    void OnDownloadDone(uint32_t generation, const CString& address, const CConstructorDownloadResult& result);
    // The visual view's content is gone (a navigation dropped it): blank it, stop any download.
    void DropVisualPage();
    void StopDownload();

    COriginalPageView* GetOriginalView() const { return m_pOriginal; }
    CResultPageView* GetVisualView() const { return m_pVisual; }
    int GetDownloadCount() const { return m_nDownloads; }
    // The last download's answer (with its step times).
    const CConstructorDownloadResult& GetLastDownload() const { return m_LastDownload; }

private:
    CTaskConstructorDlg& m_Dialog;
    COriginalPageView* m_pOriginal = nullptr;
    CResultPageView* m_pVisual = nullptr;
    std::shared_ptr<std::atomic<bool>> m_pStop;
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
    int m_nDownloads = 0;
    CConstructorDownloadResult m_LastDownload;
};

// The list of picked elements: it holds no rows; each cell is asked from the model.
class CWebTaskItemsListCtrl : public CMFCListCrtlEx {
public:
    explicit CWebTaskItemsListCtrl(CTaskConstructorDlg& dialog) : m_Dialog(dialog) {}
    void FillDispInfo(CListDispInfo& info) override;
    void SortItems(int column, bool ascending) override;
    int GetColumnKind(int column) override;
    wxColour OnGetCellBkColor(int row, int column) override;
    CString GetItemText(int row, int column);
    // Row count from the items; with `reSort` sorted again by the stored column.
    void Refresh(bool reSort);
    // The selected row, -1 for none.
    int GetSelectionMark() const;

private:
    CTaskConstructorDlg& m_Dialog;
};

class CWebTaskItemsView : public CViewEx {
public:
    explicit CWebTaskItemsView(CTaskConstructorDlg& dialog) : m_Dialog(dialog) {}
    bool CreateView(wxWindow* parent, wxWindowID id);
    void OnChangeElement();
    void OnRemoveElement();
    void UpdateCommands();
    CWebTaskItemsListCtrl* GetList() const { return m_pList; }

private:
    CTaskConstructorDlg& m_Dialog;
    CWebTaskItemsListCtrl* m_pList = nullptr;
};

// The lower pane: "Information" (tab 0) and "Web page elements" (tab 1); tabs at the bottom.
class CBottomTabControlView : public CTabViewEx {
public:
    explicit CBottomTabControlView(CTaskConstructorDlg& dialog) : CTabViewEx(true), m_Dialog(dialog) {}
    bool CreateClient(wxWindow* parent) override;
    void OnInitialUpdate();
    void ShowElementInfo(const CElementInfoRecord& record);
    void ShowNoInformation();
    void ShowList();
    // Writes the list's layout file; before the window goes.
    void OnDestroy();

    mq::ui::CHtmlCtrlEx* GetInfoView() const { return m_pInfo; }
    CWebTaskItemsView* GetItemsView() const { return m_pItems; }
    CWebTaskItemsListCtrl* GetList() const { return m_pItems ? m_pItems->GetList() : nullptr; }

private:
    CTaskConstructorDlg& m_Dialog;
    mq::ui::CHtmlCtrlEx* m_pInfo = nullptr;
    CWebTaskItemsView* m_pItems = nullptr;
    bool m_bDestroyed = false;
};

class CTaskConstructorDlg : public CMFCDialogEx {
public:
    enum {
        IDC_TOOLBAR_PLACE = 1109,
        IDC_PANES_PLACE = 1110,
        IDC_ACCEPT = 1113,
        IDC_STATUS = 7,
        IDC_TAB_VIEW = 4,
    };

    explicit CTaskConstructorDlg(CConstructorEnvironment environment);
    ~CTaskConstructorDlg() override;

    // Before Create: the layout file, the start address, the caller's MonitoringItems text and
    // whether the accept button reads "Ok".
    void SetPage(const CString& layoutFile, const CString* startAddress, const CString* itemsText, bool okLabel);
    bool Create(wxWindow* parent);
    bool LoadItems(const CString& text) { return m_Model.LoadItems(text); }
    CString WriteItemsXml() const { return m_Model.WriteItemsXml(); }
    CString GetItemsAddress() const { return m_Model.GetItemsAddress(); }
    bool FindItemByMarker(const CString& mql, CMonitoringItem* item, int* itemIndex, int* subItemIndex) const {
        return m_Model.FindItemByMarker(mql, item, itemIndex, subItemIndex);
    }

    void InitLayout(wxWindow* sizeGrip) override;
    bool OnInitDialog() override;
    bool Destroy() override;
    void LayoutBars();
    void SetAddressText(const CString& address);

    // Navigation commands on the active view.
    void OnBack();
    void OnForward();
    void OnStop();
    void OnRefresh();
    void OnGo();
    void OnOK();

    // For the panes.
    CTaskConstructorModel& Model() { return m_Model; }
    const CConstructorEnvironment& Environment() const { return m_Env; }
    CTabControlView* GetTabView() const { return m_pTabView; }
    CBottomTabControlView* GetBottomView() const { return m_pBottom; }
    CMFCToolbarEx* GetToolbar() const { return m_pToolbar; }
    CMFCToolBarComboBoxButtonEx* GetAddressBox() const { return m_pAddress; }
    wxStatusBar* GetStatusBar() const { return m_pStatus; }
    bool IsInitialised() const { return m_bInitialised; }
    int Message(UINT id, UINT options, UINT style, int defaultButton = 0);
    // The items were dropped (a navigation): the visual view is blanked and the list re-read.
    void OnItemsDropped();
    // The list and its commands show the items again.
    void RefreshItems();
    // Timers 9 (message 546) and 10 (the tips), run after the current event.
    void PostPageCompleted();
    void ShowDownloadFailure();
    // Message 546 with why the last download failed, when it said.
    CString DownloadFailureText() const;
    // Remembers a file the dialog wrote; they go when it closes.
    void AddWrittenFile(const CString& path) { m_WrittenFiles.insert(path); }
    // The status bar's first part.
    void SetStatusText(const CString& text);
    // Whether the pointer may give the keyboard to a page view.
    bool MayFocusPage() const;

private:
    // The stops of Tab and Shift+Tab, in order, as the dialog shows them now.
    std::vector<CTabStop> TabStops() const;
    void OnShow(wxShowEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void RemoveWrittenFiles();

    CConstructorEnvironment m_Env;
    CTaskConstructorModel m_Model;
    CMFCToolbarEx* m_pToolbar = nullptr;
    CMFCToolBarComboBoxButtonEx* m_pAddress = nullptr;
    wxStatusBar* m_pStatus = nullptr;
    CTabControlView* m_pTabView = nullptr;
    CBottomTabControlView* m_pBottom = nullptr;
    std::vector<CBallonTipItem> m_Tips;
    std::set<CString> m_WrittenFiles;
    bool m_bInitialised = false;
    bool m_bShown = false;
    bool m_bOkLabel = false;
    bool m_bClosed = false;
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

// The page-part editor: names one picked element and chooses its colours.
class CWebTaskPartsEditor : public CMFCDialogEx {
public:
    enum { IDC_GRID = 1119 };
    // Property data values.
    enum { kDataBackground = 2, kDataBorder = 3, kDataId = 4, kDataName = 5, kDataType = 6 };

    CWebTaskPartsEditor() = default;
    void SetSettingsFile(const CString& layoutFile, const CMonitoringItem& item, bool isNew, bool showBalloonTips);
    bool Create(wxWindow* parent);
    void GetPartData(CMonitoringItem& item) const { item = m_Item; }
    void InitLayout(wxWindow* sizeGrip) override;
    bool OnInitDialog() override;
    void OnOK();
    CMFCPropertyGridCtrlEx* GetGrid() const { return m_pGrid; }
    // The colour dialog of "More..."; tests put their own.
    using ColourChooser = std::function<std::optional<wxColour>(wxWindow* parent, const wxColour& start)>;
    static void SetColourChooserForTesting(ColourChooser chooser);

private:
    CMonitoringItem m_Item;
    bool m_bNew = true;
    CMFCPropertyGridCtrlEx* m_pGrid = nullptr;
};

}  // namespace mq::vigilets
