// The main window of QLMain: ribbon, caption bar, two address toolbars, the snapshot archive and
// information panes, four main views, the status bar with its counters and progress indicator,
// and the timers that finish start-up (0), drive the scheduler (5), move the progress indicator
// (6) and start the update check (8). The order of start-up, tick and end is CAppLifecycle's;
// this class does the window's part of each step. GUI thread only.
#pragma once

#include "AppLifecycle.h"
#include "ArchiveWatcher.h"
#include "BallonToolTip.h"
#include "BrowserCommands.h"
#include "CommandTable.h"
#include "FrameDock.h"
#include "FrameModel.h"
#include "FrameWindows.h"
#include "LookAndLinks.h"
#include "ProblemReport.h"
#include "ProgramUpdateInfo.h"
#include "RibbonKeyboard.h"
#include "TaskView.h"
#include "TrayIcon.h"
#include "UpdatePacer.h"
#include "WindowPlacement.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CAlertPopups;
class CAppGlobal;
class CResultArchiveViewBar;
class CResultArchiveView;
class CResultArchiveIfoPanel;
namespace mq::archive {
class IArchiveTreeHost;
class IArchivePageView;
class IArchiveInfoPane;
class IArchiveViewHost;
struct CArchiveResultKey;
}  // namespace mq::archive
class CTaskDataMap;
class CWatchSourceHandler;
class CDockablePaneEx;
class CMFCCaptionBarEx;
class CMFCRibbonStatusBarEx;
class CMFCToolbarEx;
class CMFCToolBarComboBoxButtonEx;
class wxCloseEvent;
class wxEventLoopSource;
class wxIconizeEvent;
class wxGauge;
class wxMenu;
class wxPanel;
class wxRibbonBar;
class wxRibbonButtonBar;
class wxUpdateUIEvent;
class wxKeyEvent;
class wxSimplebook;
class CWebBrowserView;
class CSystemView;
namespace mq::shell {
struct CTipDef;
}
namespace mq::ui {
class IWebBrowserFrame;
struct CPageKey;
}  // namespace mq::ui

class CMainFrame : public wxFrame, public ILifecycleHost, public ITaskViewHost {
public:
    // Element and command ids of the main window.
    enum {
        kCaptionBarId = 221,
        kMessagePane = 446,
        kTotalPane = 283,
        kFilteredPane = 441,
        kRunningPane = 292,
        kDisabledPane = 443,
        kProgressElement = 376,
        kBlogCommand = 588,
        kExitCommand = 32781,
        kAboutCommand = 57664,
    };

    // What the frame needs of the program beyond its state: the single-instance lock's release.
    struct COwner {
        std::function<void()> releaseLock;
        // A restart's new instance of the program (started once the lock is released).
        std::function<void()> startNewInstance;
    };

    CMainFrame(CAppGlobal& app, COwner owner);
    ~CMainFrame() override;

    // Creates the window and runs creation (OnCreate). False when the window could not be made.
    bool CreateFrame();

    // Closing: saves (SaveStateOnClose) and destroys the window. Close button, Exit and the stop
    // signals all come here.
    void Exit();
    bool IsExiting() const { return m_bExiting; }

    // Views.
    void SelectMainView(int index);
    void ShowMainView(int index);
    int GetCurrentView() const { return m_nCurrentView; }
    wxWindow* GetMainView(int index) const;
    // Status bar.
    void SetStatusBarMessage(const CString& text);
    void ShowRibbonProgress(bool show);
    void UpdateTotalCount(int count) { SetCounter(kTotalPane, count); }
    void UpdateFilteredCount(int count) { SetCounter(kFilteredPane, count); }
    void UpdateDisabledCount(int count) { SetCounter(kDisabledPane, count); }
    void UpdateRunningCount(int count) override { SetCounter(kRunningPane, count); }
    CMFCToolBarComboBoxButtonEx* GetAddressCombo(int viewIndex) const;
    // The ribbon's page change: shows the page's view.
    void OnChangeRibbonCategory();
    void OnAppAbout();

    // Caption bar.
    void SetCaptionBarMessage(const CString& text, int iconId, int imageTooltipId, int buttonId, int buttonTextId,
                              int buttonTooltipId);
    void SetCaptionBarMessageId(int textId, int iconId, int imageTooltipId, int buttonId, int buttonTextId,
                                int buttonTooltipId);

    // Desktop alerts. OnShowAlert may be called from any thread: it reads the alert item
    // `itemId` and the Global parameters item of `items` now, posts the copy and returns at once.
    void OnShowAlert(int itemId, const CTaskDataMap* items);
    // A popup owned by this window closed: its alert is forgotten.
    void OnClosePopupWindow(HWND popup);
    // An alert's "Open snapshots": the window comes back and shows the snapshot archive.
    void OnAlertLink();

    // Hiding and restoring. Hide keeps the placement in `WindowPlacement`; restoring applies it
    // (a hidden or minimised state comes back normal, the place clamped to the screens), else
    // shows the window; the first restore ends the "/autorun" suppression.
    void HideToTray();
    void RestoreFromTray();
    bool IsWindowHidden() const { return !IsShown(); }
    // While "/autorun" holds the window hidden it does not show; the first showing of a first
    // run sizes it to the screen (at most 1280 x 1024) and centres it, that of a later start
    // applies the stored `WindowPlacement` as restoring does.
    bool Show(bool show = true) override;

    // ---- Notification area and closing (MainFrameTray.cpp). The icon's activation toggles the
    // window; menu 204's Show/Hide, Web page snapshots... and Exit come here. Closing goes
    // through the close decisions: hide, minimise or save and destroy.
    void OnTrayActivate();
    void OnShowHide() { OnTrayActivate(); }
    void OnShowArchive();
    // Exit (32781): while a modal dialog is open, brings that dialog to the front and does no
    // more; otherwise saves once and destroys the window from the main loop.
    void OnExit();
    // Brings the innermost modal dialog to the front (the window too when it is minimised);
    // false when none is open.
    bool BringModalDialogToFront();
    // What closing saves: the ribbon's category, the vigilet list, the settings, the answers.
    void SaveStateOnClose();
    CTrayIcon* GetTrayIcon() const { return m_pTray.get(); }
    int GetTrayTries() const { return m_nTrayTries; }
    const CMFCBallonToolTip& GetBalloonTip() const { return m_Balloon; }
    // The pause between the "/autorun" tries to add the icon, and between the looks whether the
    // tray is still there (2 s; tests shorten it).
    void SetTrayRetryInterval(int ms) { m_nTrayRetryMs = ms; }

    // ---- Commands. Every command id of the ribbon, the menus and the keys comes here and goes to
    // the handler registered for it; later parts register theirs (browser, archive, tray, look).
    using CommandHandler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(wxUpdateUIEvent& event)>;
    void SetCommandHandler(int id, CommandHandler handler);
    void SetUpdateHandler(int id, UpdateHandler handler);
    // Runs the command's handler; false when it has none.
    bool ExecuteCommand(int id);
    // The update handler's verdict on a command (tests, menus built by hand).
    bool IsCommandEnabled(int id);
    bool IsCommandChecked(int id);
    // The windows the commands open (the editor, the constructor, the settings, message boxes).
    void SetWindows(std::unique_ptr<IFrameWindows> windows) { m_pWindows = std::move(windows); }
    IFrameWindows& Windows() { return *m_pWindows; }

    // Vigilet commands.
    void OnNewVigilet();
    void OnEditVigilet();
    void OnDuplicateVigilet();
    void OnRemoveVigilet();
    void OnRunSelected();
    void OnStopSelected();
    void OnStopAll();
    void OnSelectAll();
    void OnUnselectAll();
    void OnToggleVigilet();
    void OnViewSnapshots();
    void OnReloadVigilets();
    void OnListFilter(int id);
    void OnClearFilters();
    void OnSettings();
    void OnNewVigiletFromUrl();
    void OnWebTaskConstructor();
    // Makes a vigilet for an address from a system template in the editor; the elements'
    // MonitoringItems text picks the elements template. A refused address opens nothing.
    void CreateVigiletFromUrl(const CString& address, const std::optional<CString>& elements);
    int GetFilterCommand() const { return m_nFilterCommand; }
    CTaskView* GetTaskView() const;

    // ---- Ribbon.
    void InitRibbonBar();
    // The "Go!" drop-down from the browser history: entries, a separator, "Clear History...".
    void BuildHistoryMenu();
    wxMenu* GetHistoryMenu() const { return m_pHistoryMenu.get(); }
    wxMenu* GetFavoritesMenu() const { return m_pFavoritesMenu.get(); }
    // The address a history entry opens, by command id; empty for another id.
    CString HistoryAddress(int id) const;
    // The element of a command on the ribbon, or null.
    wxRibbonButtonBar* FindRibbonButtonBar(int id) const;
    wxPanel* GetApplicationBar() const { return m_pAppBar; }
    const std::vector<int>& GetQuickAccessIds() const { return m_QuickAccess; }
    int GetAcceleratorTableId() const { return m_nAccelTable; }
    // The ribbon from the keyboard (F10, a lone Alt).
    mq::shell::CRibbonKeyboard* GetRibbonKeyboard() const { return m_pRibbonKeys.get(); }
    // Menu 203 as shown for the list's rows.
    std::unique_ptr<wxMenu> BuildMenu(int menuId) const;
    // The application button's menu.
    std::unique_ptr<wxMenu> BuildApplicationMenu() const;

    // ---- ITaskViewHost
    void UpdateListCounts(const mq::vigilets::CListCounts& counts) override;
    void EditFocusedVigilet() override { OnEditVigilet(); }
    void ShowRowMenu(wxWindow* owner, const wxPoint& screenPoint) override;
    bool IsListViewShown() const override { return m_nCurrentView == 0; }
    // The focused vigilet's facts go to the information pane.
    void ShowInformation(int templateId, const mq::vigilets::CInfoRecord& record) override {
        ShowInfoTemplate(templateId, &record);
    }
    // No vigilet chosen: "No information", and the message pane back to its text between prompts.
    void ShowNoInformation() override;
    void ShowChosenInMessagePane() override { ShowCommandPrompt(0); }

    // ---- The built-in browser, its address commands and the system page (MainFrameBrowser.cpp).
    void OnGoToUrl();
    void OnPasteUrl();
    void OnPasteUrlAndGo();
    void OnHistoryItem(int id);
    void OnFavorite(int id);
    void OnClearHistory();
    // Ctrl+L, Alt+D and F6 put the keyboard in the current view's address box, its text selected,
    // or from a view without one in the browser's; Tab in the browser's box goes into its page.
    void OnAddressBoxKey(wxKeyEvent& event);
    // The toolkit moving the keyboard on from the focused control in `direction` (a
    // GtkDirectionType): out of the browser's page by Tab it goes to the address box. Whether it
    // was moved here.
    int OnFocusMoving(int direction);
    // Whether the keyboard is in the page of `browser`.
    bool IsInBrowserPage(CWebBrowserView* browser) const;
    // A key pressed in the browser's page before the page has it; whether it was taken.
    bool OnBrowserPageKey(const mq::ui::CPageKey& key);
    void OnUpdateOpenInBrowser(wxUpdateUIEvent& event);
    void OnUpdateBrowserBack(wxUpdateUIEvent& event);
    void OnUpdateBrowserForward(wxUpdateUIEvent& event);
    // The information pane's template, with the view's record or none.
    void ShowInfoTemplate(int templateId, const std::array<CString, 8>* values);
    CWebBrowserView* GetWebBrowserView() const;
    CSystemView* GetSystemView() const;
    // The address Go last sent to the browser view.
    const CString& GetLastAddress() const;
    int GetInfoTemplate() const { return m_nInfoTemplate; }
    bool IsInfoWithRecord() const { return m_bInfoWithRecord; }
    const std::vector<CBallonTipItem>& GetTipList() const { return m_TipList; }
    // ---- Snapshot archive (MainFrameArchive.cpp): the archive pane, its commands, new runs.
    CResultArchiveViewBar* GetArchivePane() const { return m_pArchiveTree; }
    bool IsArchiveBusy() const { return m_bArchiveBusy; }
    // "View vigilet snapshots": selects and opens the vigilet's newest snapshot; false for none.
    bool ShowVigiletSnapshotsInArchive(const CString& gtid);
    void OnGroupByName();
    void OnGroupByDate();
    void OnGroupByAddress();
    void OnSortDown();
    void OnSortUp();
    void OnToggleArchivePane();
    void OnToggleInfoPane();
    void OnArchiveColumns(int id);
    void OnPreviousSnapshot();
    void OnNextSnapshot();
    void OnOpenInBrowser();
    void OnSaveSnapshot();
    void OnRemoveSnapshots();
    void OnRefreshArchive();
    // The save dialog of Save (a test puts its own): the chosen path, or nothing.
    using SaveDialog = std::function<std::optional<CString>(const CString& initialPath)>;
    void SetArchiveSaveDialog(SaveDialog dialog) { m_ArchiveSaveDialog = std::move(dialog); }
    // The page view and information pane a stored result goes to, in place of view 3 and the
    // information pane (tests).
    void UseArchiveViews(mq::archive::IArchivePageView* view, mq::archive::IArchiveInfoPane* info) {
        m_pArchivePageOverride = view;
        m_pArchiveInfoOverride = info;
    }

    // ---- Archived page view, information pane, the frame's messages (MainFrameArchiveView.cpp).
    CResultArchiveView* GetResultArchiveView() const;
    CResultArchiveIfoPanel* GetInfoPanel() const;
    // The information pane shows template `templateId` with `record`; "No information" without.
    void ShowInfoPane(int templateId, const std::array<CString, 8>* record);
    // An address chosen in the box of command `comboCommand`: that box's Go.
    void OnComboButtonSelChange(int comboCommand);
    // A pane's close button: the pane's toggle command, so its setting follows.
    void OnPressPaneCloseButton(wxWindow* pane);
    // Opens a stored page (or an address) in view 3 with its result, switching to the view.
    void OnOpenUrl(const CString& address, const mq::archive::CArchiveResultKey& key);
    // The splash line while the archive is read: string 45 with the run's "/<vigilet>/<run>".
    void OnUpdateSplashText(const CString& text, bool clear);
    // Go on the archive's address box.
    void OnArchiveGo();
    // ---- Look (540-549), caption bar (221), the maker's web links, the update check and the
    // previous run's crash report (MainFrameLinks.cpp).
    void OnApplicationLook(unsigned id);
    unsigned GetApplicationLook() const { return m_nApplicationLook; }
    void OnViewCaptionBar();
    bool IsCaptionBarVisible();
    // The maker's addresses; the caption bar follows whether there is a blog.
    void SetWebLinks(const mq::shell::CWebLinkAddresses& links);
    // Tests: the description the update check reads and the certificates it trusts.
    void SetUpdateCheckSource(const CString& descriptionAddress, const std::string& caFile);
    CUpdateCheck& GetUpdateCheck() { return m_UpdateCheck; }
    // Whether there is a program description for the update check to read.
    bool HasUpdateCheck() const;

    // For tests and the benchmark: the parts and the timers' work.
    CAppLifecycle& Lifecycle() { return m_Lifecycle; }
    CAppGlobal& GetApp() const { return m_App; }
    wxRibbonBar* GetRibbon() const { return m_pRibbon; }
    const std::vector<mq::shell::CRibbonPage>& GetRibbonPages() const { return m_Pages; }
    CMFCRibbonStatusBarEx* GetStatusBarEx() const { return m_pStatusBar; }
    CMFCCaptionBarEx* GetCaptionBar() const { return m_pCaptionBar; }
    wxGauge* GetProgressGauge() const { return m_pGauge; }
    const CRibbonProgress& GetProgress() const { return m_Progress; }
    int GetRowRepaints() const { return m_nRowRepaints; }
    // Updates of the list rows and of the archive tree that the runs' reports led to.
    long GetRowUpdates() const { return m_RowPacer.Updates(); }
    bool IsRowUpdatePending() const { return m_RowPacer.IsPending(); }
    long GetArchiveUpdates() const { return m_ArchivePacer.Updates(); }
    void SetReportUpdateInterval(int ms) {
        m_RowPacer.SetInterval(ms);
        m_ArchivePacer.SetInterval(ms);
    }
    int GetViewSwitches() const { return m_nViewSwitches; }
    // Scheduler ticks served so far.
    long GetSchedulerTicks() const { return m_nSchedulerTicks; }
    bool IsStartupDone() const { return m_bStartupDone; }
    void OnStartupTimer();
    void OnSchedulerTimer();
    void OnProgressTimer();
    void OnUpdateTimer();

private:
    // ---- ILifecycleHost
    void ShowSplash() override;
    void HideSplash() override;
    void CreateStatusImages() override;
    void CreateRibbonAndStatusBar() override;
    bool CreateCaptionBar() override;
    bool CreateArchivePanes() override;
    void CreateAddressToolbars() override;
    void DockPanes() override;
    void CreateMainViews() override;
    HWND MainWindowHandle() override;
    bool LoadArchive(const CString& folder, CResultArchivePreviewVariants& store) override;
    void WatchArchive(const CString& folder) override;
    void WatchArchiveBeforeReading(const CString& folder) override;
    void SetMainWindowPointer() override;
    void CreateBalloonTip() override;
    void SetFrameTitle(const CString& title) override;
    void StartStartupTimers() override;
    void HideFrame() override;
    void KillStartupTimer() override;
    void SetBalloonDisabled(bool disabled) override;
    void SelectSavedView(int ribbonCategory) override;
    void BringForwardOnFirstRun() override;
    void ShowWaitCursor(bool show) override;
    void RefreshListView() override;
    bool ReloadVigilets() override;
    void EnableArchiveTree() override;
    void StartUpdateTimer() override;
    void StopTimers() override;
    void StopWatch() override;
    void ReleaseLock() override;
    void ExitWithoutUnloading() override;
    void PostRunLog() override;
    void PostRepaints() override;
    void PostListWriteProblem(const CString& text) override;
    // The first failed list write of a row in the message pane and a box; empty: a write
    // succeeded after them (MainFrameProblems.cpp).
    void ShowListWriteProblem(const CString& text);
    void ReportProblem(const CString& text) override;
    void ShowProblems(const CString& text) override;
    void ShowSaveProblems(const CString& text) override;
    // The problems of the start in their box, once the window is on screen (MainFrameProblems.cpp).
    void ShowPendingProblems();
    void InitArchivePane() override;
    void ShowArchiveInPane() override;
    void RefreshArchive() override;
    bool RunStartWizard() override;
    void AddTrayIcon() override;
    void RemoveTrayIcon() override;
    void StartNewInstance() override;
    void OpenInEditor(const CString& file) override;
    void ApplyStoredLook() override;
    void OfferCrashReport() override;
    void StartUpdateCheck() override;
    void EndUpdateCheck() override;

    bool InitStatusBar();
    void CreateAddressToolbar(CMFCToolbarEx*& toolbar, int toolbarId, int imageId, int comboId, const char* name);
    void SetCounter(int paneId, int count);
    void PlaceProgressGauge();
    void OnSize(wxSizeEvent& event);
    void ReadArchiveEvents();
    void DrainRepaints();
    void RegisterVigiletCommands();
    void OnMenuCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void UpdateCommand(int id, wxUpdateUIEvent& event);
    void SetViewAccelerators(int view);
    void ShowCommandPrompt(int id);
    // A ribbon button stays marked under the pointer until the bar sees the pointer move: a
    // dialog that a command showed held the pointer while it left. Marks anew where it is now.
    void ForgetStaleRibbonHover();
    // Whether any row of the list is selected and the focused row's state; false without the list view.
    bool ListSelection(bool& anySelected, int& focusedState) const;
    // Runs the editor and takes its list back; true when it ended with OK. `savedPath`: the vigilet
    // it saved last, empty when none.
    bool RunEditorAndHandBack(CEditorRequest request, CString* savedPath = nullptr);
    void ShowRunTip();
    // Edits a vigilet file (the focused row's, or the one given to start with).
    void EditFile(const CString& file, int focusedRow);
    void AddRibbonPanel(wxWindow* page, const mq::shell::CRibbonPanelDef& panel, int smallStrip, int largeStrip,
                        int accelTable);
    void CreateApplicationBar(wxWindow* parent);
    // The browser and the system page; null when a view cannot be made.
    CWebBrowserView* CreateWebBrowserView(wxWindow* parent);
    CSystemView* CreateSystemView(wxWindow* parent);
    void DetachBrowserViews();
    void RegisterBrowserCommands();
    void OpenInAddressBox(const CString& address);
    const std::array<CString, 8>* InfoValuesOfView(int view) const;
    CBallonTipItem TipItem(const mq::shell::CTipDef& tip) const;

    class CArchiveViewHost;
    bool CreateInfoPane(int iconId);
    void StartInfoPaneEngine();
    void InitArchiveView();
    CString ArchiveViewFolder() const;
    class CArchiveHost;
    bool CreateArchiveTreePane();
    void RegisterArchiveCommands();
    void AddNewRuns(const std::vector<int>& runs);
    void ShowNewRuns();
    void RebuildArchive(const char16_t* setting, int value);
    void RebuildArchiveTree();
    void ToggleArchivePane(wxWindow* pane, const char16_t* setting);
    void ShowArchivePane(wxWindow* pane, const char16_t* setting, bool show);
    void ShowArchiveMenu(wxWindow* owner, const wxPoint& point);
    void MoveArchiveSelection(bool next);

    void StorePlacement();
    void TrackNormalRect();
    void OnFrameConfigured();
    // Whether the window is on the screen and the window manager holds it in its normal state.
    bool IsNormalOnScreen();
    // The window manager changed the window's state (GDK's window state bits).
    void OnWindowState(unsigned changed, unsigned state);
    // The window manager's frame around the window as the toolkit knows it now.
    wxSize FrameAround() const;
    void BindAlertEvents();
    void BindTrayEvents();
    void TryAddTrayIcon();
    void CheckTrayHost();
    void OnCloseWindow(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    bool EndModalBeforeExit();
    // Ends an open modal dialog first, then (from the main loop) saves and destroys the window.
    void ExitFromMainLoop();
    void RegisterLookAndLinkCommands();
    void ApplyLook();
    void AskAboutNewVersion();

    CAppGlobal& m_App;
    COwner m_Owner;
    std::unique_ptr<CAlertPopups> m_pAlertPopups;
    // The window's rectangle (its frame included) when the window manager last had it in its
    // normal state: the last one the user gave it, or the program.
    wxRect m_NormalRect;
    // A window placed to be maximised keeps the placement's normal rectangle until it is: it
    // passes through the normal state first, at a size worked out before it had a frame.
    bool m_bNormalUntilMaximised = false;
    // Restored from maximised: waiting for the window manager to give the window back, then
    // putting it at its normal rectangle.
    enum class ERestore { None, Waiting, Placing };
    ERestore m_eRestore = ERestore::None;
    // Which placing is due: a placing left over from a restore before is not this one's.
    unsigned m_nRestorePlacing = 0;
    // The window manager's frame around the window (left and right, top and bottom together) as
    // last seen on screen. Hidden, the window loses it, and the toolkit takes a size asked for
    // as the inside of the frame until the frame comes back.
    wxSize m_ShownFrame;
    // The window manager's frame around the window in its normal state, as the X server had it
    // when the normal rectangle was last taken; zero until then.
    wxSize m_NormalFrameShare;
    // The stored placement made ready to apply (none when missing or malformed); applying it:
    // the outer rectangle within the screens, asked for again against the window manager's real
    // frame once a window that is not on screen maps.
    std::optional<mq::shell::CWindowPlacement> StoredPlacement();
    void PlaceAt(const mq::shell::CWindowPlacement& placement);
    // Shows the window out of the minimised state, never mapped minimised.
    void ShowNotMinimised();
    void WaitUntilWithdrawn();
    void KeepHiddenOnLateMaps();
    CAppLifecycle m_Lifecycle;
    mq::ui::CFrameDock m_Aui;
    wxRibbonBar* m_pRibbon = nullptr;
    std::vector<mq::shell::CRibbonPage> m_Pages;
    CMFCRibbonStatusBarEx* m_pStatusBar = nullptr;
    CMFCCaptionBarEx* m_pCaptionBar = nullptr;
    CDockablePaneEx* m_pArchivePane = nullptr;
    CDockablePaneEx* m_pInfoPane = nullptr;
    CMFCToolbarEx* m_pWebToolbar = nullptr;
    CMFCToolbarEx* m_pArchiveToolbar = nullptr;
    wxSimplebook* m_pBook = nullptr;
    std::array<wxWindow*, 4> m_Views{};
    int m_nCurrentView = -1;
    int m_nShownView = -1;
    CRibbonProgress m_Progress;
    wxGauge* m_pGauge = nullptr;
    CMFCBallonToolTip m_Balloon;
    wxTimer m_StartupTimer;
    wxTimer m_SchedulerTimer;
    long m_nSchedulerTicks = 0;
    wxTimer m_ProgressTimer;
    wxTimer m_UpdateTimer;
    CArchiveWatcher m_Watcher;
    std::unique_ptr<CWatchSourceHandler> m_pWatchHandler;
    wxEventLoopSource* m_pWatchSource = nullptr;
    int m_nWatchFd = -1;
    std::unique_ptr<IFrameWindows> m_pWindows;
    std::map<int, CommandHandler> m_Handlers;
    std::map<int, UpdateHandler> m_UpdateHandlers;
    std::unique_ptr<wxMenu> m_pHistoryMenu;
    std::unique_ptr<wxMenu> m_pFavoritesMenu;
    std::vector<wxRibbonButtonBar*> m_ButtonBars;
    wxPanel* m_pAppBar = nullptr;
    wxPanel* m_pRibbonHost = nullptr;
    std::vector<int> m_QuickAccess;
    std::unique_ptr<mq::shell::CRibbonKeyboard> m_pRibbonKeys;
    int m_nAccelTable = 0;
    int m_nFilterCommand = 342;
    int m_nRowRepaints = 0;
    // Runs that start and end, and runs that arrive in the archive, come in bursts: their rows
    // and the tree are brought up to date at most once per interval.
    static constexpr int kReportUpdateMs = 100;
    mq::ui::CUpdatePacer m_RowPacer{[this] { DrainRepaints(); }, kReportUpdateMs};
    mq::ui::CUpdatePacer m_ArchivePacer{[this] { ShowNewRuns(); }, kReportUpdateMs};
    int m_nViewSwitches = 0;
    bool m_bExiting = false;
    bool m_bStartupDone = false;
    bool m_bDestroyed = false;
    std::shared_ptr<mq::ui::IWebBrowserFrame> m_pBrowserLink;
    // When the last Tab pressed in the browser's page was pressed (the key's timestamp).
    long m_nPageTabTime = -1;
    mq::shell::CGoPresenter m_GoPresenter;
    std::vector<CBallonTipItem> m_TipList;
    int m_nInfoTemplate = 0;
    bool m_bInfoWithRecord = false;
    // Snapshot archive.
    std::unique_ptr<mq::archive::IArchiveTreeHost> m_pArchiveHost;
    CResultArchiveViewBar* m_pArchiveTree = nullptr;
    SaveDialog m_ArchiveSaveDialog;
    mq::archive::IArchivePageView* m_pArchivePageOverride = nullptr;
    mq::archive::IArchiveInfoPane* m_pArchiveInfoOverride = nullptr;
    std::vector<int> m_PendingRuns;  // runs stored and not yet in the tree
    bool m_bArchiveBusy = false;
    std::unique_ptr<CTrayIcon> m_pTray;
    wxTimer m_TrayTimer;
    wxTimer m_TrayWatchTimer;
    wxTimer m_ExitTimer;
    int m_nTrayTries = 0;
    int m_nTrayHostMisses = 0;
    CPendingMessages m_PendingProblems;  // for the box once the window is on screen
    CString m_strListWriteProblem;       // while the list writes after runs fail
    bool m_bForgettingHover = false;     // the ribbon hears a pointer move made up to redraw it
    bool m_bProblemsWaitForShow = false;
    bool m_bExitKeepsPlacement = false;                // Exit (32781) stores the placement as it hides
    bool m_bPlacedAtStart = false;                     // the first showing has sized and placed the window
    std::chrono::steady_clock::time_point m_HiddenAt;  // when the window was last hidden
    int m_nTrayRetryMs = 2000;
    std::unique_ptr<mq::archive::IArchiveViewHost> m_pArchiveViewHost;
    unsigned m_nApplicationLook = mq::shell::kDefaultLook;
    mq::shell::CWebLinkAddresses m_WebLinks;
    CUpdateCheck m_UpdateCheck;
    std::optional<CString> m_strUpdateDescription;
    std::string m_strUpdateCaFile;
    // Start-up waits for the window to be on screen (MainFrameStacking.cpp): true while it does.
    bool WaitForMapping();
    void ContinueStartup();
    int m_nMappingWaits = 0;
    int m_nAddressButtonWidth = 0;  // a button of the address toolbars, with the toolkit's padding
    bool m_bAddressFitPending = false;
    int m_nAddressFitWidth = -1;  // the views' width the address boxes were last fitted to
    void FitAddressBoxesSoon();
    void FitAddressBoxes(int viewsWidth);
};
