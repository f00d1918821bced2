#include "MainFrame.h"

#include "AboutDlg.h"
#include "AlertWnd.h"
#include "AppEvents.h"
#include "AppGlobal.h"
#include "Bars.h"
#include "CommonFunctions.h"
#include "CrashReport.h"
#include "ImageTable.h"
#include "MainViews.h"
#include "PlaceOnMap.h"
#include "ResStrings.h"
#include "ResultArchiveViewBar.h"
#include "ScreenToolTip.h"
#include "SplashWnd.h"
#include "WebLinks.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/gauge.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/settings.h>
#include <wx/simplebook.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include <gtk/gtk.h>
#include <unistd.h>

using mq::ui::ToWx;

namespace {

const ResStringEntry kStrings[] = {
    {128, u"My Quorrel\n\nMy Quorrel\nMy Quorrel Files (*.ql_vigilet)\n.ql_vigilet\nQLMain.Document\nQLMain.Document"},
    {57344, u"My Quorrel"},
    {44, u"Initialization..."},
    {140, u"Ready\nReady"},
    {447, u"Status bar message"},
    {291, u"Total vigilets"},
    {442, u"Filtered vigilet"},
    {440, u"Running vigilet"},
    {444, u"Disabled vigilet"},
    {219, u"Snapshots archive"},
    {478, u"Information"},
    {439, u"My Quorrel"},
    {587, u"Please subscribe for My Quorrel blog: " MQ_BLOG_ADDRESS},
    {588, u"Go to blog now!"},
    {589, u"Go to blog now!"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

// Image ids of the main window: the status images (one strip, by vigilet state 0-4 and last-run
// status 5-8), the counters' icons, the panes' icons and the caption bar's icon.
constexpr int kStatusImages = 425;
constexpr int kStatusImageCount = 9;
constexpr int kRunningImage = 42502;
constexpr int kDisabledImage = 42504;
constexpr int kTotalIcon = 487;
constexpr int kFilteredIcon = 436;
constexpr int kArchivePaneIcon = 456;
constexpr int kInfoPaneIcon = 457;
constexpr int kCaptionIcon = 42712;

#define MQ_SVG16(body) R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)" body "</svg>"
const char kSvgIdle[] = MQ_SVG16(R"(<circle cx="8" cy="8" r="6" fill="#eeeeec" stroke="#888a85" stroke-width="1.5"/>)");
const char kSvgWaiting[] = MQ_SVG16(R"(<circle cx="8" cy="8" r="6.5" fill="#fce94f" stroke="#c4a000"/>)"
                                    R"(<path d="M8 4v4h3" stroke="#2e3436" stroke-width="1.5" fill="none"/>)");
const char kSvgRunning[] =
    MQ_SVG16(R"(<circle cx="8" cy="8" r="7" fill="#4e9a06"/><path d="M6 4.5v7l5.5-3.5z" fill="#fff"/>)");
const char kSvgStopped[] = MQ_SVG16(R"(<rect x="2.5" y="2.5" width="11" height="11" rx="1.5" fill="#f57900"/>)");
const char kSvgDisabled[] = MQ_SVG16(R"(<circle cx="8" cy="8" r="6" fill="none" stroke="#888a85" stroke-width="2"/>)"
                                     R"(<path d="M4 12L12 4" stroke="#888a85" stroke-width="2"/>)");
const char kSvgNever[] = MQ_SVG16(R"(<path d="M4 8h8" stroke="#babdb6" stroke-width="2"/>)");
const char kSvgSuccess[] =
    MQ_SVG16(R"(<path d="M3 8.5l3.2 3.2L13 4.5" stroke="#4e9a06" stroke-width="2.5" fill="none"/>)");
const char kSvgError[] = MQ_SVG16(
    R"(<circle cx="8" cy="8" r="7" fill="#cc0000"/><path d="M5 5l6 6M11 5l-6 6" stroke="#fff" stroke-width="2"/>)");
const char kSvgWarning[] = MQ_SVG16(
    R"(<path d="M8 1.5L15 14H1z" fill="#edd400" stroke="#c4a000"/>)"
    R"(<rect x="7.1" y="5.5" width="1.8" height="5" fill="#2e3436"/><rect x="7.1" y="11.5" width="1.8" height="1.6" fill="#2e3436"/>)");
const char kSvgList[] = MQ_SVG16(R"(<rect x="1.5" y="1.5" width="13" height="13" rx="1" fill="#fff" stroke="#555753"/>)"
                                 R"(<path d="M4 5h8M4 8h8M4 11h8" stroke="#3465a4" stroke-width="1.4"/>)");
const char kSvgFilter[] = MQ_SVG16(
    R"(<path d="M1.5 2.5h13L9.5 8.5v5l-3-1.5V8.5z" fill="#729fcf" stroke="#204a87" stroke-linejoin="round"/>)");
const char kSvgArchive[] = MQ_SVG16(R"(<rect x="1.5" y="2" width="13" height="3.5" fill="#c17d11" stroke="#8f5902"/>)"
                                    R"(<rect x="2.5" y="5.5" width="11" height="8.5" fill="#e9b96e" stroke="#8f5902"/>)"
                                    R"(<path d="M6 8.5h4" stroke="#8f5902" stroke-width="1.5"/>)");
const char kSvgInfo[] =
    MQ_SVG16(R"(<circle cx="8" cy="8" r="7" fill="#3465a4"/><rect x="7" y="7" width="2" height="5.5" fill="#fff"/>)"
             R"(<circle cx="8" cy="4.5" r="1.2" fill="#fff"/>)");
const char kSvgBlog[] = MQ_SVG16(
    R"(<rect x="1" y="1" width="14" height="14" rx="3" fill="#f57900"/>)"
    R"(<circle cx="4.8" cy="11.2" r="1.5" fill="#fff"/>)"
    R"(<path d="M3.5 7.2a5.3 5.3 0 0 1 5.3 5.3M3.5 3.8a8.7 8.7 0 0 1 8.7 8.7" stroke="#fff" stroke-width="1.7" fill="none"/>)");
#undef MQ_SVG16

void RegisterFrameImages() {
    if (mq::ui::HasImages(kStatusImages)) return;
    mq::ui::RegisterImages(kStatusImages, {{nullptr, kSvgIdle},
                                           {nullptr, kSvgWaiting},
                                           {nullptr, kSvgRunning},
                                           {nullptr, kSvgStopped},
                                           {nullptr, kSvgDisabled},
                                           {nullptr, kSvgNever},
                                           {nullptr, kSvgSuccess},
                                           {nullptr, kSvgError},
                                           {nullptr, kSvgWarning}});
    mq::ui::RegisterImages(kRunningImage, {{nullptr, kSvgRunning}});
    mq::ui::RegisterImages(kDisabledImage, {{nullptr, kSvgDisabled}});
    mq::ui::RegisterImages(kTotalIcon, {{nullptr, kSvgList}});
    mq::ui::RegisterImages(kFilteredIcon, {{nullptr, kSvgFilter}});
    mq::ui::RegisterImages(kArchivePaneIcon, {{nullptr, kSvgArchive}});
    mq::ui::RegisterImages(kInfoPaneIcon, {{nullptr, kSvgInfo}});
    mq::ui::RegisterImages(kCaptionIcon, {{nullptr, kSvgBlog}});
}

// The prompt part of a command's string (before its line break).
CString Prompt(unsigned id) {
    const CString text = LoadResString(id);
    const int br = text.Find(u'\n');
    return br < 0 ? text : text.Left(br);
}

enum { kStartupTimer = 100, kSchedulerTimer = 105, kProgressTimer = 106, kUpdateTimer = 108 };

}  // namespace

// Reads the archive watch's descriptor on the GUI loop.
class CWatchSourceHandler : public wxEventLoopSourceHandler {
public:
    explicit CWatchSourceHandler(std::function<void()> onReadable) : m_OnReadable(std::move(onReadable)) {}
    void OnReadWaiting() override { m_OnReadable(); }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { m_OnReadable(); }

private:
    std::function<void()> m_OnReadable;
};

CMainFrame::CMainFrame(CAppGlobal& app, COwner owner)
    : m_App(app), m_Owner(std::move(owner)), m_Lifecycle(app, *this), m_StartupTimer(this, kStartupTimer),
      m_SchedulerTimer(this, kSchedulerTimer), m_ProgressTimer(this, kProgressTimer), m_UpdateTimer(this, kUpdateTimer),
      m_pWindows(std::make_unique<CFrameWindows>(app)) {}

CMainFrame::~CMainFrame() {
    if (!m_bDestroyed) {
        m_bDestroyed = true;
        m_Lifecycle.Destroy();
    }
    m_App.m_AlertManager.SetPopups(nullptr);
    DetachBrowserViews();
    if (m_App.m_pMainFrame == this) m_App.m_pMainFrame = nullptr;
    m_App.m_pTaskView = nullptr;
    m_App.m_pWebBrowserView = nullptr;
    m_App.m_pSystemView = nullptr;
    m_App.m_pResultArchiveView = nullptr;
    m_Aui.UnInit();
}

bool CMainFrame::CreateFrame() {
    if (!wxFrame::Create(nullptr, wxID_ANY, ToWx(LoadResString(57344)), wxDefaultPosition, wxSize(1100, 760)))
        return false;
    RegisterFrameImages();
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(mq::ui::GetImage(128, 0, wxSize(size, size)).GetBitmap(wxSize(size, size)));
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    SetIcons(icons);
    KeepHiddenOnLateMaps();
    // A click as the pointer arrives on a button goes to the button, also where the tooltip of
    // the one the pointer came from still lies over it.
    mq::ui::LetClicksThroughToolTips();
    g_signal_connect(GetHandle(), "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer frame) -> gboolean {
                         static_cast<CMainFrame*>(frame)->OnWindowState(event->changed_mask, event->new_window_state);
                         return FALSE;
                     }),
                     this);
    // The window's normal rectangle is taken when the window manager has moved or sized it, as the
    // X server has it then: the toolkit's own record lags behind, and a size asked for is not yet
    // the window's. Ahead of the toolkit's own handling, which ends the signal for every move and
    // size the window manager reports: a handler after it never heard of the user's moves.
    g_signal_connect(GetHandle(), "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer frame) -> gboolean {
                         static_cast<CMainFrame*>(frame)->OnFrameConfigured();
                         return FALSE;
                     }),
                     this);
    m_Aui.SetManagedWindow(this);
    // The side docks take their widths from the window's size at creation, capped at a share of it:
    // at 1100 pixels the archive pane gets its whole default width (MainFrameArchive.cpp).
    m_Aui.SetDockSizeConstraint(0.45, 0.3);
    BindAlertEvents();

    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnStartupTimer(); }, kStartupTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnSchedulerTimer(); }, kSchedulerTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnProgressTimer(); }, kProgressTimer);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnUpdateTimer(); }, kUpdateTimer);
    RegisterVigiletCommands();
    RegisterBrowserCommands();
    RegisterArchiveCommands();
    BindTrayEvents();
    RegisterLookAndLinkCommands();
    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnAddressBoxKey, this);
    // Menu prompts go to the message pane, not to the toolkit's first status field.
    SetStatusBarPane(-1);
    Bind(wxEVT_MENU_HIGHLIGHT,
         [this](wxMenuEvent& event) { ShowCommandPrompt(mq::shell::CommandOfWxId(event.GetMenuId())); });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        event.Skip();
        ShowCommandPrompt(0);
    });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnAppAbout(); }, kAboutCommand);
    Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
    Bind(MQ_EVT_CAPTIONBAR_CLOSE, [this](wxCommandEvent&) {
        m_Aui.GetPane(m_pCaptionBar).Hide();
        m_Aui.Update();
    });

    if (!m_Lifecycle.Create()) return false;
    SetFullDump(m_Lifecycle.CommandLine().fullDump);
    ApplyLook();
    m_Aui.Update();
    Centre();
    return true;
}

// ---- creation

void CMainFrame::CreateStatusImages() {
    RegisterFrameImages();
    m_App.m_MainImageList.Create(16, 16, ILC_COLOR32 | ILC_MASK, kStatusImageCount, 0);
    // The engine's 32 x 32 vigilet icons, which alerts show, come from the window layer.
    FillLargeVigiletIcons(m_App.m_LargeTaskImages);
}

void CMainFrame::CreateRibbonAndStatusBar() {
    InitRibbonBar();
    InitStatusBar();
}

bool CMainFrame::InitStatusBar() {
    m_pStatusBar = new CMFCRibbonStatusBarEx(this, wxID_ANY);
    SetStatusBar(m_pStatusBar);
    m_pStatusBar->SetMessageElement(kMessagePane, 140);
    m_pStatusBar->AddElement(kMessagePane, Prompt(140), LoadResString(447));
    m_pStatusBar->AddExtendedElement(kTotalPane, u"0", LoadResString(291), kTotalIcon);
    m_pStatusBar->AddExtendedElement(kFilteredPane, u"0", LoadResString(442), kFilteredIcon);
    m_pStatusBar->AddExtendedElement(kRunningPane, u"0", LoadResString(440), kRunningImage);
    m_pStatusBar->AddExtendedElement(kDisabledPane, u"0", LoadResString(444), kDisabledImage);
    m_pStatusBar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        PlaceProgressGauge();
    });
    return true;
}

bool CMainFrame::CreateCaptionBar() {
    m_pCaptionBar = new CMFCCaptionBarEx;
    if (!m_pCaptionBar->Create(this, kCaptionBarId)) {
        delete m_pCaptionBar;
        m_pCaptionBar = nullptr;
        return false;
    }
    SetCaptionBarMessageId(587, kCaptionIcon, 588, kBlogCommand, 589, 588);
    m_Aui.AddPane(m_pCaptionBar, wxAuiPaneInfo()
                                     .Name("caption")
                                     .Top()
                                     .Layer(2)
                                     .CaptionVisible(false)
                                     .PaneBorder(false)
                                     .Floatable(false)
                                     .Movable(false)
                                     .Dockable(false)
                                     .MinSize(wxSize(-1, m_pCaptionBar->GetBestSize().y))
                                     .Show(mq::shell::ShowsCaptionBar(m_WebLinks)));
    return true;
}

void CMainFrame::SetCaptionBarMessage(const CString& text, int iconId, int imageTooltipId, int buttonId,
                                      int buttonTextId, int buttonTooltipId) {
    if (!m_pCaptionBar || text.IsEmpty()) return;
    m_pCaptionBar->SetText(text);
    if (iconId >= 0) {
        m_pCaptionBar->SetIcon(iconId,
                               imageTooltipId != -1 ? LoadResString(static_cast<unsigned>(imageTooltipId)) : CString());
    }
    if (buttonId != -1 && buttonTextId != -1) {
        m_pCaptionBar->SetButton(LoadResString(static_cast<unsigned>(buttonTextId)), buttonId);
        if (buttonTooltipId != -1)
            m_pCaptionBar->GetButton()->SetToolTip(ToWx(LoadResString(static_cast<unsigned>(buttonTooltipId))));
    } else {
        m_pCaptionBar->RemoveButton();
    }
}

void CMainFrame::SetCaptionBarMessageId(int textId, int iconId, int imageTooltipId, int buttonId, int buttonTextId,
                                        int buttonTooltipId) {
    if (textId == -1 || !m_pCaptionBar) return;
    SetCaptionBarMessage(LoadResString(static_cast<unsigned>(textId)), iconId, imageTooltipId, buttonId, buttonTextId,
                         buttonTooltipId);
}

bool CMainFrame::CreateArchivePanes() {
    if (!CreateArchiveTreePane()) return false;
    if (!CreateInfoPane(kInfoPaneIcon)) return false;
    StartInfoPaneEngine();
    return true;
}

void CMainFrame::CreateAddressToolbar(CMFCToolbarEx*& toolbar, int toolbarId, int imageId, int comboId,
                                      const char* name) {
    toolbar = new CMFCToolbarEx;
    if (!toolbar->CreateInWnd(this, toolbarId, imageId)) {
        toolbar->Destroy();
        toolbar = nullptr;  // left out; start-up goes on
        return;
    }
    auto* combo = new CMFCToolBarComboBoxButtonEx(toolbar, comboId, -1, CMFCToolBarComboBoxButtonEx::CBS_DROPDOWN, 0);
    toolbar->ReplaceButton(comboId, combo);
    // What the toolbar needs beside the box, over its five buttons.
    m_nAddressButtonWidth = std::max(m_nAddressButtonWidth, (toolbar->GetBestSize().x - combo->GetSize().x) / 5);
    m_Aui.AddPane(
        toolbar,
        wxAuiPaneInfo().Name(name).ToolbarPane().Top().Layer(0).Gripper(false).Floatable(false).Movable(false).Hide());
}

void CMainFrame::CreateAddressToolbars() {
    CreateAddressToolbar(m_pWebToolbar, 325, 480, mq::shell::kWebAddressCombo, "webaddress");
    CreateAddressToolbar(m_pArchiveToolbar, 484, 525, mq::shell::kArchiveAddressCombo, "archiveaddress");
}

void CMainFrame::DockPanes() {
    m_Aui.AddPane(m_pArchivePane,
                  wxAuiPaneInfo(m_pArchivePane->GetPaneInfo()).Left().Layer(1).Position(0).CloseButton(true));
    m_Aui.AddPane(m_pInfoPane, wxAuiPaneInfo(m_pInfoPane->GetPaneInfo()).Left().Layer(1).Position(1).CloseButton(true));
}

void CMainFrame::CreateMainViews() {
    m_nCurrentView = m_App.GetInt(u"RibbonCategory");
    if (m_nCurrentView == -1) m_nCurrentView = 0;
    m_pBook = new wxSimplebook(this, wxID_ANY);
    auto* list =
        new CTaskView(m_pBook, m_App.m_TaskModel, m_App.m_ThreadManager.GetLock(), this, m_App.m_strListLayoutPath);
    // The web views make their engine views (each a web process) when first shown.
    CWebBrowserView* browser = CreateWebBrowserView(m_pBook);
    CSystemView* system = CreateSystemView(m_pBook);
    auto* archive = new CResultArchiveView;
    archive->MakeEngineWhenShown();
    if (!archive->Create(m_pBook, wxID_ANY)) {
        archive->Destroy();
        archive = nullptr;
    }
    m_Views = {list, browser, system, archive};
    for (wxWindow* view : m_Views) {
        // A view that could not be made leaves its page empty and its slot null.
        wxWindow* page = view ? view : new CMainViewPanel(m_pBook, wxID_ANY);
        page->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
        m_pBook->AddPage(page, wxString());
    }
    m_App.m_pTaskView = list;
    m_App.m_pWebBrowserView = browser;
    m_App.m_pSystemView = system;
    m_App.m_pResultArchiveView = archive;
    // The views take at least the list's least size: the window is never made smaller.
    m_Aui.AddPane(m_pBook, wxAuiPaneInfo().Name("views").CenterPane().PaneBorder(false).MinSize(
                               list && list->GetList() ? list->GetList()->GetMinSize() : wxDefaultSize));
    // Tab reaching the views goes into the one shown. The toolkit's order of the book is the one
    // wx took when it was first laid out: the list alone, the only view shown then, so Tab passed
    // every other view by and the archived page was never reached.
    g_signal_connect(m_pBook->GetHandle(), "focus",
                     G_CALLBACK(+[](GtkWidget*, GtkDirectionType direction, gpointer book) -> gboolean {
                         wxWindow* page = static_cast<wxSimplebook*>(book)->GetCurrentPage();
                         return page && page->GetHandle() && gtk_widget_child_focus(page->GetHandle(), direction);
                     }),
                     m_pBook);
    // A side pane shown, hidden or dragged wider changes the room of the address bars above the views.
    m_pBook->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (event.GetSize().x != m_nAddressFitWidth) FitAddressBoxesSoon();
    });
    InitArchiveView();
}

HWND CMainFrame::MainWindowHandle() { return mq::ui::HandleOf(this); }

bool CMainFrame::LoadArchive(const CString& folder, CResultArchivePreviewVariants& store) {
    return CResultArchiveOperations().LoadArchive(folder, &store,
                                                  [this](const CString& tail) { OnUpdateSplashText(tail, false); });
}

void CMainFrame::WatchArchive(const CString& folder) {
    m_Watcher.Watch(folder);
    if (m_Watcher.GetDescriptor() != m_nWatchFd) {
        delete m_pWatchSource;
        m_pWatchSource = nullptr;
        m_nWatchFd = m_Watcher.GetDescriptor();
        if (!m_pWatchHandler) m_pWatchHandler = std::make_unique<CWatchSourceHandler>([this] { ReadArchiveEvents(); });
        if (m_nWatchFd >= 0)
            m_pWatchSource = wxEventLoopBase::AddSourceForFD(m_nWatchFd, m_pWatchHandler.get(), wxEVENT_SOURCE_INPUT);
    }
    // A run that arrived before the watch was set up is found by the first read.
    CallAfter([this] { ReadArchiveEvents(); });
}

void CMainFrame::WatchArchiveBeforeReading(const CString& folder) {
    WatchArchive(folder);
    m_Watcher.ReadFollows();
}

void CMainFrame::ReadArchiveEvents() {
    // The events are read at once (the descriptor stays readable until then) and the runs filed
    // in the store; the tree shows them with the others of the same burst.
    if (m_Watcher.GetDescriptor() < 0 || m_bDestroyed) return;
    const std::vector<int> runs = m_Watcher.ProcessEvents(&m_App.m_ResultStore);
    if (runs.empty()) return;
    m_PendingRuns.insert(m_PendingRuns.end(), runs.begin(), runs.end());
    m_ArchivePacer.Request();
}

void CMainFrame::ShowNewRuns() {
    if (!m_bArchiveBusy) AddNewRuns(std::exchange(m_PendingRuns, {}));
}

void CMainFrame::StopWatch() {
    delete m_pWatchSource;
    m_pWatchSource = nullptr;
    m_nWatchFd = -1;
    m_Watcher.Stop();
}

void CMainFrame::SetMainWindowPointer() { m_App.m_pMainFrame = this; }

void CMainFrame::CreateBalloonTip() { m_Balloon.Create(this, &m_App.m_ShownTips, 531, CMFCBallonToolTip::kIconInfo); }

void CMainFrame::SetFrameTitle(const CString& title) { SetTitle(ToWx(title)); }

void CMainFrame::StartStartupTimers() {
    m_StartupTimer.StartOnce(1);
    m_SchedulerTimer.StartOnce(1);
}

void CMainFrame::HideFrame() { Hide(); }

// ---- timers

void CMainFrame::OnStartupTimer() {
    if (WaitForMapping()) return;
    ContinueStartup();
}

void CMainFrame::ContinueStartup() {
    if (m_bStartupDone) return;
    // A step at a time, each once the event loop has nothing else to do: in between it serves the
    // information pane's web process (started while the window was made, it talks to this
    // thread) and paints what the step changed. A window already closing takes every step left
    // at once.
    if (m_bExiting) {
        m_Lifecycle.RunStartup();
    } else if (m_Lifecycle.ContinueStartup()) {
        CallAfter([this] { ContinueStartup(); });
        return;
    }
    m_bStartupDone = true;
}

void CMainFrame::KillStartupTimer() { m_StartupTimer.Stop(); }

void CMainFrame::OnSchedulerTimer() {
    m_SchedulerTimer.Stop();
    m_Lifecycle.Tick();
    ++m_nSchedulerTicks;
    m_SchedulerTimer.StartOnce(1000);
}

void CMainFrame::OnProgressTimer() {
    if (m_Progress.Tick()) {
        ShowRibbonProgress(false);
    } else if (m_pGauge) {
        m_pGauge->Pulse();
    }
}

void CMainFrame::StartUpdateTimer() { m_UpdateTimer.StartOnce(1); }

void CMainFrame::OnUpdateTimer() {
    m_UpdateTimer.Stop();
    m_Lifecycle.CheckForUpdates();
}

void CMainFrame::StopTimers() {
    for (wxTimer* timer : {&m_StartupTimer, &m_SchedulerTimer, &m_ProgressTimer, &m_UpdateTimer}) timer->Stop();
    m_RowPacer.Cancel();
    m_ArchivePacer.Cancel();
}

void CMainFrame::SetBalloonDisabled(bool disabled) { m_Balloon.SetDisabled(disabled); }

void CMainFrame::SelectSavedView(int ribbonCategory) {
    SelectMainView(ribbonCategory);
    OnChangeRibbonCategory();
}

void CMainFrame::BringForwardOnFirstRun() {
    // A window kept hidden (autorun) stays hidden; a shown one comes to the front and takes the
    // keyboard.
    if (!IsShown()) return;
    CCommonFunctions::ForceForegroundWindow(mq::ui::HandleOf(this));
}

void CMainFrame::ShowWaitCursor(bool show) {
    if (show) {
        wxBeginBusyCursor();
    } else if (wxIsBusy()) {
        wxEndBusyCursor();
    }
}

void CMainFrame::RefreshListView() {
    if (CTaskView* list = GetTaskView()) list->ReloadVigiletList(m_Lifecycle.LastListRead(), -1, m_App.m_bStartingUp);
}

bool CMainFrame::ReloadVigilets() {
    OnReloadVigilets();
    return true;
}

void CMainFrame::EnableArchiveTree() {
    if (m_pArchivePane) m_pArchivePane->Enable();
    if (m_pArchiveTree) m_pArchiveTree->EnableTree();
    m_Aui.Update();
}

// ---- the end

void CMainFrame::Exit() {
    if (m_bExiting) return;
    m_bExiting = true;
    // Until the window is destroyed, a tick or a run's end could still start runs.
    m_Lifecycle.StopStartingRuns();
    m_TrayTimer.Stop();
    m_TrayWatchTimer.Stop();
    // The window goes at once; saving a long list takes a moment. Closed by the user (Exit or
    // the window's close), it keeps its place for the next start; the stop signals leave the
    // settings as they were.
    if (IsShown()) {
        if (m_bExitKeepsPlacement)
            HideToTray();
        else
            Hide();
    }
    SaveStateOnClose();
    Destroy();
}

void CMainFrame::ReleaseLock() {
    if (m_Owner.releaseLock) m_Owner.releaseLock();
}

void CMainFrame::ExitWithoutUnloading() {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

// ---- reports of the workers

void CMainFrame::PostRunLog() {
    CallAfter([this] { m_Lifecycle.RunsFinished(); });
}

void CMainFrame::PostRepaints() {
    CallAfter([this] { m_RowPacer.Request(); });
}

void CMainFrame::DrainRepaints() {
    const std::vector<CString> paths = m_Lifecycle.Repaints().Drain();
    if (CTaskView* list = GetTaskView()) {
        list->RepaintRows(paths);
        m_nRowRepaints = list->RepaintedRows();
    }
}

void CMainFrame::ReportProblem(const CString& text) {
    std::fprintf(stderr, "QLMain: %s\n", text.ToUtf8().c_str());
    std::fflush(stderr);
}

// ---- views

wxWindow* CMainFrame::GetMainView(int index) const {
    return index >= 0 && index < static_cast<int>(m_Views.size()) ? m_Views[static_cast<size_t>(index)] : nullptr;
}

void CMainFrame::SelectMainView(int index) {
    if (!m_pRibbon || m_Pages.empty()) return;
    const int page = mq::shell::PageOfView(m_Pages, index);
    m_pRibbon->SetActivePage(static_cast<size_t>(page));
    OnChangeRibbonCategory();
}

void CMainFrame::ShowMainView(int index) {
    wxWindow* view = GetMainView(index);
    if (!view || !m_pBook) return;
    if (m_nCurrentView == -1) m_nCurrentView = index;
    if (m_nShownView == index) return;
    m_nCurrentView = index;
    m_nShownView = index;
    m_pBook->ChangeSelection(static_cast<size_t>(index));
    ++m_nViewSwitches;
    view->Refresh();
}

CMFCToolBarComboBoxButtonEx* CMainFrame::GetAddressCombo(int viewIndex) const {
    const int command = mq::shell::AddressComboOf(viewIndex, m_nCurrentView);
    wxToolBar* toolbar = command == mq::shell::kWebAddressCombo       ? m_pWebToolbar
                         : command == mq::shell::kArchiveAddressCombo ? m_pArchiveToolbar
                                                                      : nullptr;
    if (!toolbar) return nullptr;
    for (size_t k = 0; k < toolbar->GetToolsCount(); ++k) {
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(k));
        auto* combo =
            tool && tool->IsControl() ? dynamic_cast<CMFCToolBarComboBoxButtonEx*>(tool->GetControl()) : nullptr;
        if (combo && combo->GetCommandId() == command) return combo;
    }
    return nullptr;
}

void CMainFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    FitAddressBoxesSoon();
}

void CMainFrame::FitAddressBoxesSoon() {
    // Once per burst of sizes (a window manager sends a few at once): the toolkit loses a width
    // set again before the toolbar laid the box out at the one before, and keeps the box narrow.
    if (m_bAddressFitPending) return;
    m_bAddressFitPending = true;
    CallAfter([this] {
        m_bAddressFitPending = false;
        // The address bars stand over the views, beside the side panes.
        if (m_pBook) FitAddressBoxes(m_pBook->GetSize().x);
    });
}

void CMainFrame::FitAddressBoxes(int width) {
    m_nAddressFitWidth = width;
    const int border = std::max(0, wxSystemSettings::GetMetric(wxSYS_BORDER_Y, this));
    for (auto [toolbar, view] : {std::pair<CMFCToolbarEx*, int>{m_pWebToolbar, 1}, {m_pArchiveToolbar, 3}}) {
        CMFCToolBarComboBoxButtonEx* combo = toolbar ? GetAddressCombo(view) : nullptr;
        if (!combo) continue;
        // The buttons as the toolkit draws them (their bitmaps plus its padding), measured when
        // the toolbar was made: the toolbar's best size lags behind a width just set, and a
        // measure taken then would keep the box at its least width.
        const int buttons = std::max(toolbar->GetToolSize().x, m_nAddressButtonWidth);
        combo->SetWidth(mq::shell::AddressComboWidth(width, buttons, border));
        wxAuiPaneInfo& pane = m_Aui.GetPane(toolbar);
        if (pane.IsOk()) pane.BestSize(toolbar->GetBestSize()).MinSize(wxSize(-1, toolbar->GetBestSize().y));
    }
    m_Aui.Update();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg about(this);
    about.ShowModal();
}

// ---- status bar

void CMainFrame::SetStatusBarMessage(const CString& text) {
    if (!m_pStatusBar || !mq::shell::IsStatusTextShown(text)) return;
    m_pStatusBar->SetElementText(kMessagePane, text);
}

void CMainFrame::SetCounter(int paneId, int count) {
    if (!m_pStatusBar || !m_pStatusBar->Model().Find(paneId)) return;
    m_pStatusBar->SetElementText(paneId, CString::Formatted(u"%i", count));
}

void CMainFrame::ShowRibbonProgress(bool show) {
    if (!show) {
        m_ProgressTimer.Stop();
        m_Progress.Show(false, 0);
        if (m_pGauge) {
            m_pGauge->Destroy();
            m_pGauge = nullptr;
            if (m_pStatusBar) m_pStatusBar->RemoveElement(kProgressElement);
        }
        return;
    }
    if (!m_pStatusBar) return;
    if (m_Progress.Show(true, m_pStatusBar->GetFreeWidth()) != CRibbonProgress::Change::Added) return;
    m_pStatusBar->AddElement(kProgressElement, CString(), CString(), -1, m_Progress.Width());
    m_pGauge = new wxGauge(m_pStatusBar, kProgressElement, 100, wxDefaultPosition, wxSize(m_Progress.Width(), -1),
                           wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_pGauge->Pulse();
    PlaceProgressGauge();
    m_ProgressTimer.Start(100);
}

void CMainFrame::PlaceProgressGauge() {
    if (!m_pGauge || !m_pStatusBar) return;
    wxRect rect;
    const int field = m_pStatusBar->FieldOf(kProgressElement);
    if (field < 0 || !m_pStatusBar->GetFieldRect(field, rect)) return;
    const int height = std::min(rect.height, 22);
    m_pGauge->SetSize(rect.x, rect.y + (rect.height - height) / 2, rect.width, height);
}

// ---- desktop alerts

void CMainFrame::BindAlertEvents() {
    m_pAlertPopups = std::make_unique<CAlertPopups>(m_App.m_AlertManager);
    m_App.m_AlertManager.SetPopups(m_pAlertPopups.get());
    Bind(MQ_EVT_SHOW_ALERT, [this](wxThreadEvent& event) {
        m_App.m_AlertManager.ShowAlert(mq::ui::HandleOf(this), event.GetPayload<CAlertInfo>());
    });
    Bind(MQ_EVT_CLOSE_POPUP, [this](wxCommandEvent& event) { OnClosePopupWindow(event.GetExtraLong()); });
    Bind(MQ_EVT_ALERT_LINK, [this](wxCommandEvent&) { OnAlertLink(); });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        if (m_Balloon.GetBalloon()) m_Balloon.UpdatePosition(-1, -1);
    });
}

void CMainFrame::OnShowAlert(int itemId, const CTaskDataMap* items) {
    CAlertInfo info;
    if (!CAlertWindowManager::ReadAlert(itemId, items, &m_App.m_LargeTaskImages, info)) return;
    auto* event = new wxThreadEvent(MQ_EVT_SHOW_ALERT);
    event->SetPayload(info);
    wxQueueEvent(this, event);
}

void CMainFrame::OnClosePopupWindow(HWND popup) {
    if (popup) m_App.m_AlertManager.OnAlertClosed(popup);
}

void CMainFrame::OnAlertLink() {
    RestoreFromTray();
    SelectMainView(3);
}

// ---- hiding and restoring

namespace {

// Whether `rect` covers a whole screen's work area (its frame's edges perhaps beyond it): the
// rectangle of a maximised window, that nobody chose as a normal one.
bool CoversWorkArea(const wxRect& rect) {
    for (unsigned k = 0; k < wxDisplay::GetCount(); ++k)
        if (rect.Contains(wxDisplay(k).GetClientArea())) return true;
    return false;
}

// Whether `rect` can be the window's normal rectangle: while the window is being mapped or
// maximised it passes through sizes of a few pixels, or the whole work area before the window
// manager marks it maximised, that nobody chose.
bool CanBeNormal(const wxRect& rect) {
    return rect.width >= mq::shell::kLeastWindowWidth && rect.height >= mq::shell::kLeastWindowHeight &&
           !CoversWorkArea(rect);
}

// Whether the window manager holds `window` maximised, full-screen or hidden now, as the X server
// has its state. The toolkit hears of the state after the rectangle that goes with it: on a busy
// machine a move reported before a maximise was read when the window was already maximised, or
// on its way there.
bool IsHeldOtherThanNormal(GdkWindow* window) {
    GdkAtom type = nullptr;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    const bool present =
        gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_STATE"), gdk_atom_intern_static_string("ATOM"),
                         0, 64, FALSE, &type, &format, &length, &data);
    bool held = false;
    if (present && data) {
        const GdkAtom other[] = {gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"),
                                 gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ"),
                                 gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"),
                                 gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN")};
        const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
        for (size_t n = 0; n < static_cast<size_t>(length) / sizeof(GdkAtom) && !held; ++n)
            held = std::find(std::begin(other), std::end(other), atoms[n]) != std::end(other);
    }
    g_free(data);
    return held;
}

}  // namespace

bool CMainFrame::IsNormalOnScreen() {
    if (!IsShown() || IsIconized() || IsMaximized()) return false;
    GtkWidget* widget = GetHandle();
    GdkWindow* window = widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_window(widget) : nullptr;
    return window &&
           !(gdk_window_get_state(window) &
             (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) &&
           !IsHeldOtherThanNormal(window);
}

void CMainFrame::TrackNormalRect() {
    // Until the window manager has answered the place asked for when the window was mapped, the
    // window's rectangle is a passing one: with a least size set, the window is first framed at
    // that size in the screen's corner.
    if (m_bNormalUntilMaximised || !IsNormalOnScreen() || mq::ui::IsBeingPlaced(this)) return;
    const wxRect rect = mq::ui::OuterRectOnScreen(this);
    if (!CanBeNormal(rect)) return;
    // The rectangle is read from the window and the frame apart, and the window manager moves
    // the frame and sizes the window in steps of their own: maximising, it moves the frame to
    // the maximised place before it sizes the window, and only then marks it maximised. Read in
    // between, on a busy machine, the window seemed normal at its old size in the maximised
    // place, and that was kept as the rectangle to restore to. A rectangle that is still
    // changing is not taken: the window manager's next step is heard on its own.
    const wxSize share = mq::ui::FrameShareOnScreen(this);
    if (mq::ui::OuterRectOnScreen(this) != rect || !IsNormalOnScreen()) return;
    m_NormalRect = rect;
    m_ShownFrame = FrameAround();
    m_NormalFrameShare = share;
}

void CMainFrame::OnFrameConfigured() {
    if (m_eRestore == ERestore::None) {
        TrackNormalRect();
        return;
    }
    // Restored from maximised, the window takes its normal rectangle once the window manager has
    // given it back: one that took the window on maximised knows none of it, and gives it back at
    // a few pixels or where it was mapped. Placed before that, while the window manager still had
    // it at the maximised size or frame, it came out a frame's edges larger.
    if (m_eRestore != ERestore::Waiting || m_bExiting || !IsNormalOnScreen() ||
        CoversWorkArea(mq::ui::OuterRectOnScreen(this)))
        return;
    // Once the toolkit has taken in the size the window manager gave: asked for before, a size
    // it still took for the window's own was not asked for at all. Until then what the window
    // manager gave is not the window's normal rectangle.
    m_eRestore = ERestore::Placing;
    const unsigned placing = ++m_nRestorePlacing;
    CallAfter([this, placing, normal = m_NormalRect] {
        if (m_eRestore != ERestore::Placing || placing != m_nRestorePlacing) return;
        m_eRestore = ERestore::None;
        if (m_bExiting || normal.IsEmpty()) return;
        // The window as it is now, not as it was when the restore was seen: on a busy machine
        // this comes after the next maximise or restore has begun, while the window manager
        // still has the window at the maximised size under a normal state and its frame's edges
        // are the maximised ones. Placed then, the window came out those edges larger, and the
        // user's rectangle with it. It is placed on a later size instead.
        // Nor while the window manager has given the size back but not yet the frame of a normal
        // window: the maximised frame has edges of its own, and a place and size asked for within
        // it came out those edges off once the normal frame was back. It comes with a size of
        // its own.
        const wxRect shown = mq::ui::OuterRectOnScreen(this);
        if (!IsNormalOnScreen() || CoversWorkArea(shown) ||
            (m_NormalFrameShare != wxSize() && mq::ui::FrameShareOnScreen(this) != m_NormalFrameShare)) {
            m_eRestore = ERestore::Waiting;
            return;
        }
        m_NormalRect = normal;
        if (shown != normal) mq::ui::PlaceOnScreen(this, normal);
    });
}

void CMainFrame::OnWindowState(unsigned changed, unsigned state) {
    if (!(changed & GDK_WINDOW_STATE_MAXIMIZED)) return;
    m_eRestore = ERestore::None;
    if (state & GDK_WINDOW_STATE_MAXIMIZED) {
        m_bNormalUntilMaximised = false;
        return;
    }
    if (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_FULLSCREEN)) return;
    m_eRestore = ERestore::Waiting;
    // The window manager may have given it back before it said so.
    OnFrameConfigured();
}

wxSize CMainFrame::FrameAround() const {
    return wxSize(m_decorSize.left + m_decorSize.right, m_decorSize.top + m_decorSize.bottom);
}

void CMainFrame::StorePlacement() {
    mq::shell::CWindowPlacement placement;
    placement.showCmd = IsIconized()    ? mq::shell::CWindowPlacement::kShowMinimized
                        : IsMaximized() ? mq::shell::CWindowPlacement::kShowMaximized
                                        : mq::shell::CWindowPlacement::kShowNormal;
    // A window on screen in its normal state is saved as the screen shows it, the window
    // manager's frame included. The toolkit's own record lags behind the window manager and
    // works the frame out from the last one it saw: closed just after it was placed or moved,
    // the window was saved with its inside's left edge or the size it had a moment before, and
    // came back there the next time.
    TrackNormalRect();
    const wxRect normal = m_NormalRect.IsEmpty() ? GetRect() : m_NormalRect;
    placement.normal = {normal.x, normal.y, normal.x + normal.width, normal.y + normal.height};
    const std::vector<BYTE> bytes = placement.ToBytes();
    m_App.SetBinary(u"WindowPlacement", bytes.data(), static_cast<UINT>(bytes.size()));
}

void CMainFrame::HideToTray() {
    if (IsShown()) StorePlacement();
    if (m_Balloon.GetBalloon()) m_Balloon.HideTip(false);
    Hide();
}

std::optional<mq::shell::CWindowPlacement> CMainFrame::StoredPlacement() {
    UINT length = 0;
    BYTE* bytes = m_App.GetBinary(u"WindowPlacement", false, &length);
    const std::optional<mq::shell::CWindowPlacement> stored = mq::shell::CWindowPlacement::FromBytes(bytes, length);
    delete[] bytes;
    if (!stored) return std::nullopt;
    return stored->ForRestore();
}

void CMainFrame::PlaceAt(const mq::shell::CWindowPlacement& placement) {
    // Within the work area: the panels' room stays free.
    std::vector<mq::shell::CRectI> screens;
    for (unsigned k = 0; k < wxDisplay::GetCount(); ++k) {
        const wxRect area = wxDisplay(k).GetClientArea();
        screens.push_back({area.x, area.y, area.x + area.width, area.y + area.height});
    }
    const mq::shell::CRectI rect = mq::shell::ClampToScreens(placement.normal, screens);
    if (IsMaximized()) Maximize(false);
    // The stored size is the outer one. A hidden window has lost its frame, which the toolkit
    // adds around the size asked for once the frame is back: asked for the inside, it comes back
    // at the stored outer size.
    const wxSize lost = m_ShownFrame - FrameAround();
    SetSize(rect.left, rect.top, rect.Width() - std::max(0, lost.x), rect.Height() - std::max(0, lost.y));
    m_NormalRect = wxRect(rect.left, rect.top, rect.Width(), rect.Height());
    m_bNormalUntilMaximised = placement.IsMaximized();
    // A window that is not on screen is placed by the window manager's rule when it maps, and
    // only then has its real frame: the stored outer rectangle is asked for once more then, past
    // the toolkit, which can take the window manager's answer at the least size for its own.
    GtkWidget* widget = GetHandle();
    if (!placement.IsMaximized() && (!IsShown() || IsIconized() || !widget || !gtk_widget_get_mapped(widget)))
        mq::ui::PlaceWhenMapped(this, m_NormalRect, true);
}

void CMainFrame::RestoreFromTray() {
    m_App.m_bAutorun = false;
    const std::optional<mq::shell::CWindowPlacement> placement = StoredPlacement();
    if (!placement) {
        ShowNotMinimised();
        Raise();
        return;
    }
    m_bPlacedAtStart = true;
    PlaceAt(*placement);
    ShowNotMinimised();
    if (placement->IsMaximized()) Maximize(true);
    Raise();
}

void CMainFrame::ShowNotMinimised() {
    // Out of the minimised state before it is mapped: a window hidden while minimised still asks
    // the window manager to take it on minimised. Mapped so, it came up minimised, which with
    // "minimise to the tray" hid it again at once, and was then given back at the size the window
    // manager had chosen meanwhile.
    Iconize(false);
    Show();
}

bool CMainFrame::Show(bool show) {
    if (show && m_App.m_bAutorun) return false;
    bool maximise = false;
    if (show && !IsShown() && !m_bPlacedAtStart) {
        // The first showing: a first run fills the screen, a later start comes back where the
        // window was left.
        m_bPlacedAtStart = true;
        if (m_App.m_bFirstRun) {
            m_App.m_bFirstRun = false;
            const int display = wxDisplay::GetFromWindow(this);
            const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry();
            const mq::shell::CRectI rect =
                mq::shell::FirstRunRect({screen.x, screen.y, screen.x + screen.width, screen.y + screen.height});
            SetSize(rect.left, rect.top, rect.Width(), rect.Height());
        } else if (const std::optional<mq::shell::CWindowPlacement> placement = StoredPlacement()) {
            PlaceAt(*placement);
            maximise = placement->IsMaximized();
        }
    }
    if (!show && m_Balloon.GetBalloon()) m_Balloon.HideTip(false);
    if (show && !IsShown()) WaitUntilWithdrawn();
    if (!show && IsShown()) m_HiddenAt = std::chrono::steady_clock::now();
    const bool changed = wxFrame::Show(show);
    if (maximise) Maximize(true);
    return changed;
}

namespace {

// A map that comes after the window was hidden again (a busy window manager that mapped it late,
// then withdrew it): the toolkit marks the window shown on any map, though it stays hidden and
// off screen. Left so, every later Show is taken as done and nothing brings the window back.
gboolean KeepHiddenOnMap(GtkWidget* widget, GdkEvent*, gpointer data) {
    if (!gtk_widget_get_visible(widget)) static_cast<wxWindow*>(data)->wxWindowBase::Show(false);
    return FALSE;
}

}  // namespace

void CMainFrame::WaitUntilWithdrawn() {
    // A hidden window goes back to the window manager, which takes its frame away and then marks
    // it withdrawn. Mapped again before that, it can stay on screen without a frame and out of
    // the window manager's hands: a window shown again soon after it was hidden waits for the
    // withdrawal to end first, for a second at most. A window manager that never marks it costs
    // that second only to a window shown again within it.
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = m_HiddenAt + std::chrono::seconds(1);
    GtkWidget* widget = GetHandle();
    if (steady_clock::now() >= deadline || !widget || !gtk_widget_get_realized(widget)) return;
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDisplay* display = gdk_window_get_display(window);
    const GdkAtom state = gdk_atom_intern_static_string("WM_STATE");
    for (;;) {
        gdk_display_sync(display);
        GdkAtom type = nullptr;
        gint format = 0;
        gint length = 0;
        guchar* data = nullptr;
        // The property's first item is the state: 0 withdrawn, 1 normal, 3 minimised.
        const bool present = gdk_property_get(window, state, state, 0, 1, FALSE, &type, &format, &length, &data);
        long value = 0;
        if (present && format == 32 && data && length >= static_cast<gint>(sizeof(long)))
            std::memcpy(&value, data, sizeof(long));
        g_free(data);
        if (value == 0 || steady_clock::now() >= deadline) return;
        g_usleep(5000);
    }
}

void CMainFrame::KeepHiddenOnLateMaps() {
    GtkWidget* widget = GetHandle();
    // After the toolkit's own handler, which took the map as a showing.
    if (widget) g_signal_connect(widget, "map-event", G_CALLBACK(KeepHiddenOnMap), static_cast<wxWindow*>(this));
}

// ---- splash

void CMainFrame::ShowSplash() {
    CSplashWnd::EnableSplashScreen(true);
    if (CSplashWnd::ShowSplashScreen(0, 560, this)) CSplashWnd::SetStatusText(LoadResString(44));
}

void CMainFrame::HideSplash() { CSplashWnd::HideSplashScreen(); }
