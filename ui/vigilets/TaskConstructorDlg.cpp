/*
 * Builds the web task constructor dialog and registers its strings, toolbars and images once. The
 * constructor sets up a two-row splitter with the tab view above and the bottom tab view below.
 * Create adds placeholders and buttons and binds the commands, and OnInitDialog builds the status
 * bar and the toolbar with its address box. The first show then loads the model's start address.
 * Navigation acts only on the original page view, deferred calls test the weak m_pAlive so they do
 * nothing after Destroy, and the files in m_WrittenFiles are removed on Destroy and again on
 * destruction.
 */
#include "TaskConstructorDlg.h"

#include "AppEvents.h"
#include "FileSystem.h"
#include "ImageTable.h"
#include "KeyboardFocus.h"
#include "MessageBoxEx.h"
#include "MessageBoxLogic.h"
#include "ResStrings.h"
#include "TabRing.h"
#include "ToolbarTables.h"
#include "VigiletStrings.h"
#include "WindowRegistry.h"
#include "WxText.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/statusbr.h>

using mq::ui::FromWx;
using mq::ui::ToWx;

namespace mq::vigilets {
namespace {

// Private ids for the two dialogs' own texts, kept in the same table as the numbered texts below.
enum EConstructorStringId : unsigned {
    IDS_CONSTRUCTOR_CAPTION = 40101,  // "Web task constructor"
    IDS_NEW_TASK_BUTTON = 40102,      // "New task..."
    IDS_PARTS_CAPTION = 40103,        // "Create a new element for Web page"
    IDS_ADD_ELEMENT_BUTTON = 40104,   // "Add new page element"
    IDS_ONLY_HTTP_OPEN = 40105,       // "Only http and https addresses can be opened."
};

// Each entry pairs a resource id with its text; the command entries hold two texts split by a
// newline.
const ResStringEntry kStrings[] = {
    {1, u"Visual constructor"},
    {543, u"Original Web page"},
    {478, u"Information"},
    {8, u"Web page elements"},
    {341, u"Change"},
    {43, u"Ok"},
    {32883, u"Go to back\nBack"},
    {32884, u"Go to forward\nForward"},
    {32886, u"Go to web url\nGo"},
    {32887, u"Stop\nStop"},
    {32888, u"Refresh\nRefresh"},
    {32889, u"Change page element properties\nChange page element"},
    {32890, u"Remove page element from list\nRemove page element"},
    {544, u"You want to remove selected element?"},
    {545,
     u"Please note what the all page elements will be removed if you go to the other Web address.\n\nDo you want to "
     u"continue?"},
    {546,
     u"Can't load Web page.\n\nPlease verify adress of Web page and your Internet settings in My Quorrel settings "
     u"dialog."},
    {547,
     u"My Quorrel can track the selected Web page elements.\nClick on the \"Visual constructor\" tab and select one or "
     u"more elements using mouse."},
    {549, u"Click on the \"Ok\" button after Web page elements selection."},
    {583, u"Web task constructor"},
    {584, u"Create vigilet with selected elements"},
    // The list's columns (144 "Name" is the editor's).
    {433, u"Id"},
    {14, u"Monitoring type"},
    {23, u"Unique Id"},
    {31, u"Class attribute"},
    {32, u"Name attribute"},
    {33, u"Id attribute"},
    {34, u"Tag count"},
    // The page-part editor.
    {9, u"Item properties"},
    {16, u"Name"},
    {15, u"Id"},
    {26, u"Type item name."},
    {24, u"Select monitoring type from combobox."},
    {25, u"Page element Id."},
    {10, u"Interface"},
    {13, u"Background color"},
    {22, u"Select item background color from combobox."},
    {29, u"Border color"},
    {30, u"Select item border color from combobox."},
    {35, u"Change a  element for Web page"},
    {36, u"Save page element"},
    // Template texts of the two dialogs.
    {IDS_CONSTRUCTOR_CAPTION, u"Web task constructor"},
    {IDS_NEW_TASK_BUTTON, u"New task..."},
    {IDS_PARTS_CAPTION, u"Create a new element for Web page"},
    {IDS_ADD_ELEMENT_BUTTON, u"Add new page element"},
    {IDS_ONLY_HTTP_OPEN, u"Only http and https addresses can be opened."},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

const char kSvgChange[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect x="2.5" y="2.5" width="11" height="11" rx="1" fill="#fff" stroke="#555753"/>)"
    R"(<path d="M5 11l1-3 5-5 2 2-5 5z" fill="#fce94f" stroke="#555753"/></svg>)";
const char kSvgRemove[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path d="M3 8h10" stroke="#a40000" stroke-width="2.5"/></svg>)";

// These commands are routed to OnCommand and OnUpdateCommand; kCmdAddress is among them so that a
// command from the address box also navigates.
constexpr int kNavigationCommands[] = {kCmdBack, kCmdForward, kCmdAddress, kCmdGo, kCmdStop, kCmdRefresh};
// What the toolbar leaves of the dialog's width.
constexpr int kBarMargin = 15;

}  // namespace

void RegisterConstructorResources() {
    // The static's initialiser runs once, so the repeated calls from the constructor,
    // ConstructorString and ItemsListLayout register nothing twice.
    static const bool registered = [] {
        RegisterVigiletStrings();
        mq::RegisterResStrings(kStrings, std::size(kStrings));
        // kCmdAddress gets no image (-1) because OnInitDialog replaces that button with a combo
        // box.
        mq::ui::RegisterToolbar(485, {{kCmdBack, 0},
                                      {kCmdForward, 1},
                                      {0, -1},
                                      {kCmdAddress, -1},
                                      {kCmdGo, 2},
                                      {0, -1},
                                      {kCmdStop, 3},
                                      {kCmdRefresh, 4}});
        mq::ui::RegisterToolbar(487, {{kCmdChangeElement, 0}, {kCmdRemoveElement, 1}});
        mq::ui::RegisterImages(557, {{"document-properties", kSvgChange}, {"list-remove", kSvgRemove}});
        return true;
    }();
    (void)registered;
}

// Registers first, so a text can be loaded before any dialog exists.
CString ConstructorString(unsigned id) {
    RegisterConstructorResources();
    return LoadResString(id);
}

mq::ui::CDialogLayoutSettings ConstructorDialogLayout() {
    mq::ui::CDialogLayoutSettings settings = mq::ui::DefaultDialogSettings(true, kConstructorWidth, kConstructorHeight);
    // One height for each splitter row: the upper tab view, then the lower one.
    settings.rowHeights = {300, 160};
    return settings;
}

mq::ui::CDialogLayoutSettings PagePartsDialogLayout() {
    return mq::ui::DefaultDialogSettings(false, kPagePartsWidth, kPagePartsHeight);
}

mq::ui::CListSettings ItemsListLayout() {
    RegisterConstructorResources();
    mq::ui::CListSettings settings;
    // Each pair is a column id that also serves as the string id of its title, plus a width in
    // pixels.
    const std::pair<int, int> columns[] = {{kColName, 120},    {kColId, 50},      {kColType, 110},
                                           {kColUniqueId, 80}, {kColClass, 100},  {kColNameAttr, 100},
                                           {kColIdAttr, 100},  {kColTagCount, 70}};
    for (const auto& [title, width] : columns) {
        CColumnInfo info;
        info.m_nTextId = title;
        info.m_strText = LoadResString(static_cast<unsigned>(title));
        info.m_nWidth = width;
        info.m_bShow = true;
        settings.columns.push_back(info);
    }
    settings.sortColumn = 1;  // "Id": the order the items arrive in
    settings.sortOrder = 1;
    return settings;
}

// ---- the dialog

CTaskConstructorDlg::CTaskConstructorDlg(CConstructorEnvironment environment) : m_Env(std::move(environment)) {
    RegisterConstructorResources();
    // Two rows and one column, laid over the IDC_PANES_PLACE panel that Create makes. The
    // factories run only when the splitter builds its panes, so m_pTabView and m_pBottom stay null
    // until then and every user checks them.
    EnableSplitter(2, 1, IDC_PANES_PLACE);
    AddSplitterView(0, 0, [this](wxWindow* parent) {
        m_pTabView = new CTabControlView(*this);
        m_pTabView->Create(parent);  // makes its tabs
        return static_cast<wxWindow*>(m_pTabView);
    });
    AddSplitterView(1, 0, [this](wxWindow* parent) {
        m_pBottom = new CBottomTabControlView(*this);
        m_pBottom->Create(parent);  // makes its tabs
        return static_cast<wxWindow*>(m_pBottom);
    });
}

// Removing here as well covers a dialog that goes without Destroy; the list is cleared after each
// pass, so no file is removed twice.
CTaskConstructorDlg::~CTaskConstructorDlg() { RemoveWrittenFiles(); }

void CTaskConstructorDlg::SetPage(const CString& layoutFile, const CString* startAddress, const CString* itemsText,
                                  bool okLabel) {
    SetLayoutFile(layoutFile);
    m_bOkLabel = okLabel;
    // A null address or items text becomes an empty string in the model.
    m_Model.SetPage(startAddress ? *startAddress : CString(), itemsText ? *itemsText : CString());
}

bool CTaskConstructorDlg::Create(wxWindow* parent) {
    // The list of tips already shown is passed on only when balloon tips are on.
    if (m_Env.showBalloonTips) SetShownTipList(m_Env.shownTips);
    if (!CMFCDialogEx::Create(parent, wxID_ANY, ToWx(ConstructorString(IDS_CONSTRUCTOR_CAPTION)),
                              wxSize(kConstructorWidth, kConstructorHeight)))
        return false;
    const wxSize client = GetClientSize();
    // Placeholders: OnInitDialog builds the toolbar over the first one, and the splitter fills the
    // second.
    new wxPanel(this, IDC_TOOLBAR_PLACE, wxPoint(8, 4), wxSize(client.x - 16, 28));
    new wxPanel(this, IDC_PANES_PLACE, wxPoint(8, 40), wxSize(client.x - 16, client.y - 110));
    const int buttonsY = client.y - 64;
    auto* ok = new wxButton(this, IDC_ACCEPT, ToWx(ConstructorString(IDS_NEW_TASK_BUTTON)),
                            wxPoint(client.x - 220, buttonsY), wxSize(100, 30));
    new wxButton(this, wxID_CANCEL, ToWx(VigiletString(IDS_CANCEL)), wxPoint(client.x - 110, buttonsY),
                 wxSize(100, 30));
    (void)ok;
    // No default button: Enter in the address box goes, it never accepts the dialog.
    SetAffirmativeId(IDC_ACCEPT);
    // IDC_ACCEPT is not a standard id, so its click is bound by hand to OnOK.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_ACCEPT);
    for (int id : kNavigationCommands) {
        Bind(wxEVT_MENU, &CTaskConstructorDlg::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CTaskConstructorDlg::OnUpdateCommand, this, id);
    }
    // Choosing an address from the box's list navigates at once.
    Bind(MQ_EVT_COMBOBUTTON_SELCHANGE, [this](wxCommandEvent&) { OnGo(); });
    Bind(wxEVT_SHOW, &CTaskConstructorDlg::OnShow, this);
    // The bars are laid out after the size event is done, once the client size and the anchor
    // layout have settled.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { LayoutBars(); });
    });
    // Any page download is stopped before the close goes on.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (m_pTabView) m_pTabView->StopDownload();
        event.Skip();
    });
    return true;
}

void CTaskConstructorDlg::InitLayout(wxWindow* sizeGrip) {
    CMFCDialogEx::InitLayout(sizeGrip);
    using namespace mq::ui;
    m_layout.Init(this);
    m_layout.AddControl(IDC_PANES_PLACE, ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(IDC_ACCEPT, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_layout.AddControl(wxID_CANCEL, ANCHOR_RIGHT | ANCHOR_BOTTOM);
}

bool CTaskConstructorDlg::OnInitDialog() {
    CMFCDialogEx::OnInitDialog();
    SetIcon(mq::ui::GetImage(128, 0, wxSize(32, 32)).GetIcon(wxSize(32, 32)));
    m_pStatus = new wxStatusBar(this, IDC_STATUS, wxSTB_DEFAULT_STYLE & ~wxSTB_SIZEGRIP);
    m_pToolbar = new CMFCToolbarEx;
    // When the toolbar cannot be built, the placeholder stays and the dialog has no toolbar and no
    // address box; LayoutBars then returns at once.
    if (m_pToolbar->CreateAtPlaceholder(this, 485, 480, FindWindow(IDC_TOOLBAR_PLACE))) {
        FindWindow(IDC_TOOLBAR_PLACE)->Hide();
        m_pAddress =
            new CMFCToolBarComboBoxButtonEx(m_pToolbar, kCmdAddress, -1, CMFCToolBarComboBoxButtonEx::CBS_DROPDOWN, 0);
        // If the swap fails, the box is destroyed and m_pAddress is left null, which turns off
        // OnGo, SetAddressText, the first-show load and the address tab stop.
        if (!m_pToolbar->ReplaceButton(kCmdAddress, m_pAddress)) {
            m_pAddress->Destroy();
            m_pAddress = nullptr;
        }
        // LayoutBars sizes the bar; the anchor layout would stretch it with the dialog, also narrower
        // than its buttons.
    } else {
        delete m_pToolbar;
        m_pToolbar = nullptr;
    }
    // With okLabel set, the accept button reads "Ok" (string 43) instead of the new-task text.
    if (m_bOkLabel) FindWindow(IDC_ACCEPT)->SetLabel(ToWx(ConstructorString(43)));
    if (CMFCBallonToolTip* tip = GetBallonTip()) tip->SetDisabled(!m_Env.showBalloonTips);
    if (m_pTabView) m_pTabView->OnInitialUpdate();
    if (m_pBottom) m_pBottom->OnInitialUpdate();
    LayoutBars();
    m_bInitialised = true;
    // The one balloon tip, with title 583 and text 547; PostPageCompleted shows it after a page
    // loads successfully.
    m_Tips.push_back({583, 547, 50, 80, mq::ui::HandleOf(this), CMFCBallonToolTip::kIconInfo});
    RefreshItems();
    // The stops are rebuilt on each Tab, so they follow whichever tab pages are shown at that
    // moment.
    RingTabKeys(this, [this] { return TabStops(); });
    return true;
}

std::vector<CTabStop> CTaskConstructorDlg::TabStops() const {
    // Tab goes round the dialog as it is shown: the address box, the upper tabs and their page,
    // the lower tabs and theirs, then the buttons. The toolbar's buttons are left to the pointer,
    // as a toolbar's are.
    std::vector<CTabStop> stops;
    // The address stop puts the keyboard in the box's edit field rather than on the combo itself.
    if (m_pAddress) stops.push_back({m_pAddress, [box = m_pAddress] { box->FocusEdit(); }, {}});
    const auto page = [&stops](wxNotebook* tabs) {
        if (!tabs) return;
        stops.push_back({tabs, {}, {}});
        wxWindow* shown = tabs->GetCurrentPage();
        // A list page becomes a stop for its list control; any other page gets the keyboard
        // through GiveKeyboardToPage.
        if (auto* list = dynamic_cast<CWebTaskItemsView*>(shown)) {
            // An empty list has nothing for the keys to do.
            if (list->GetList() && list->GetList()->GetItemCount() > 0) stops.push_back({list->GetList(), {}, {}});
        } else if (shown) {
            stops.push_back({shown, [shown] { mq::ui::GiveKeyboardToPage(shown); }, {}});
        }
    };
    page(m_pTabView ? m_pTabView->GetTabControl() : nullptr);
    page(m_pBottom ? m_pBottom->GetTabControl() : nullptr);
    // The buttons come last, after both tab rows.
    for (int id : {static_cast<int>(IDC_ACCEPT), static_cast<int>(wxID_CANCEL)})
        if (wxWindow* button = FindWindow(id)) stops.push_back({button, {}, {}});
    return stops;
}

void CTaskConstructorDlg::LayoutBars() {
    if (!m_pAddress || !m_pToolbar) return;
    const wxSize client = GetClientSize();
    // The width a button takes here: the toolbar without the box, over its six buttons.
    const int others = std::max(m_pToolbar->GetBestSize().x - m_pAddress->GetSize().x, 0);
    const int button = std::max((others + 5) / 6, m_pToolbar->GetToolSize().x);
    const int frame = wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y, this);
    // The model works out the box width from the client width, the button width and the frame size
    // (negative frame sizes count as 0).
    const int address = CTaskConstructorModel::AddressBoxWidth(client.x, button, std::max(frame, 0));
    m_pAddress->SetWidth(address);
    // The bar always holds all its buttons and the box: made narrower, it would put some of them
    // behind its overflow button, which the toolkit first lays out at a size of nothing (and
    // complains of a negative size). The dialog is kept at least as wide as the bar with the
    // box at its shortest; a client area narrower than that (the window manager's passing size)
    // cuts the bar at the dialog's edge for a moment.
    // The dialog keeps its least height besides: a minimum of the width alone would let it be
    // made nothing high.
    const int shortest = others + CTaskConstructorModel::AddressBoxWidth(0, button, 0);
    const wxSize least = GetLeastSize();
    const wxSize minimum(std::max(least.x, ClientToWindowSize(wxSize(shortest + kBarMargin, 0)).x), least.y);
    if (GetMinSize() != minimum) SetMinSize(minimum);
    // The bar takes the client width less kBarMargin, but never less than its buttons plus the
    // box.
    m_pToolbar->SetSize(0, 0, std::max(client.x - kBarMargin, others + address), m_pToolbar->GetBestSize().y);
    // The status bar is pinned to the bottom edge at its own height and the full client width.
    if (m_pStatus) {
        const int height = m_pStatus->GetSize().y;
        m_pStatus->SetSize(0, client.y - height, client.x, height);
    }
}

void CTaskConstructorDlg::OnShow(wxShowEvent& event) {
    event.Skip();
    // Only the first show goes on; hiding the dialog, or showing it again after m_bShown is set,
    // does nothing.
    if (!event.IsShown() || m_bShown) return;
    // After the toolkit's init-dialog, which follows the show.
    std::weak_ptr<bool> alive = m_pAlive;
    CallAfter([this, alive] {
        // Only the first show acts: another would load the start address again and drop the picks.
        if (alive.expired() || m_bShown || !m_pAddress || !m_pTabView || !m_pTabView->GetOriginalView()) return;
        m_bShown = true;
        m_pAddress->SetNotifyWnd(mq::ui::HandleOf(this));
        SetAddressText(m_Model.GetStartAddress());
        m_pTabView->GetOriginalView()->GoChecked(m_Model.GetStartAddress());
    });
}

void CTaskConstructorDlg::SetAddressText(const CString& address) {
    // An empty address leaves the box as it is.
    if (!m_pAddress || address.IsEmpty()) return;
    const wxString text = ToWx(address);
    // An address already in the drop-down list is selected rather than added a second time.
    int index = m_pAddress->FindString(text, true);
    if (index == wxNOT_FOUND) index = m_pAddress->Append(text);
    m_pAddress->SetSelection(index);
    m_pAddress->ChangeValue(text);
}

void CTaskConstructorDlg::SetStatusText(const CString& text) {
    if (m_pStatus) m_pStatus->SetStatusText(ToWx(text), 0);
}

void CTaskConstructorDlg::OnCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case kCmdBack: OnBack(); break;
        case kCmdForward: OnForward(); break;
        case kCmdStop: OnStop(); break;
        case kCmdRefresh: OnRefresh(); break;
        // A command from the address box and the Go button both navigate.
        case kCmdAddress:
        case kCmdGo: OnGo(); break;
        default: break;
    }
}

void CTaskConstructorDlg::OnUpdateCommand(wxUpdateUIEvent& event) {
    // The whole navigation set follows the rule for the active view. Back and Forward also need
    // the original view's flags, so they are off whenever the original view is missing.
    const int view = m_pTabView ? m_pTabView->GetActiveViewId() : -1;
    bool enabled = CTaskConstructorModel::NavigationEnabled(view);
    if (enabled && m_pTabView) {
        const COriginalPageView* original = m_pTabView->GetOriginalView();
        if (event.GetId() == kCmdBack) enabled = original && original->m_bBackAvailable;
        if (event.GetId() == kCmdForward) enabled = original && original->m_bForwardAvailable;
    }
    event.Enable(enabled);
    // The address box follows the same view rule, without the Back and Forward flags.
    if (event.GetId() == kCmdAddress && m_pAddress) m_pAddress->Enable(CTaskConstructorModel::NavigationEnabled(view));
}

// Back, Forward, Stop and Refresh act only while the original page view is the active tab.
void CTaskConstructorDlg::OnBack() {
    if (m_pTabView && m_pTabView->GetActiveViewId() == kOriginalPageViewId)
        m_pTabView->GetOriginalView()->GoBackChecked();
}

void CTaskConstructorDlg::OnForward() {
    if (m_pTabView && m_pTabView->GetActiveViewId() == kOriginalPageViewId)
        m_pTabView->GetOriginalView()->GoForwardChecked();
}

void CTaskConstructorDlg::OnStop() {
    if (m_pTabView && m_pTabView->GetActiveViewId() == kOriginalPageViewId) m_pTabView->GetOriginalView()->Stop();
}

void CTaskConstructorDlg::OnRefresh() {
    if (m_pTabView && m_pTabView->GetActiveViewId() == kOriginalPageViewId)
        m_pTabView->GetOriginalView()->RefreshChecked();
}

void CTaskConstructorDlg::OnGo() {
    if (!m_pAddress || !m_pTabView || m_pTabView->GetActiveViewId() != kOriginalPageViewId) return;
    const CString text = FromWx(m_pAddress->GetValue()).Trim();
    if (text.IsEmpty()) return;
    const std::string scheme = mq::ui::UrlScheme(text.ToUtf8());
    if (scheme != "http" && scheme != "https") {
        SetStatusText(ConstructorString(IDS_ONLY_HTTP_OPEN));
        return;
    }
    m_pTabView->GetOriginalView()->GoChecked(text);
}

void CTaskConstructorDlg::OnOK() {
    // The download is stopped first; a modeless dialog is hidden rather than ended, so its state
    // is kept.
    if (m_pTabView) m_pTabView->StopDownload();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

bool CTaskConstructorDlg::Destroy() {
    // m_pAlive is reset first, so any pending deferred call from OnShow or PostPageCompleted
    // returns at once.
    m_bClosed = true;
    m_pAlive.reset();
    if (m_pTabView) m_pTabView->StopDownload();
    if (m_pBottom) m_pBottom->OnDestroy();
    RemoveWrittenFiles();
    return CMFCDialogEx::Destroy();
}

void CTaskConstructorDlg::RemoveWrittenFiles() {
    // A removal that fails is not reported, and the list is cleared anyway.
    for (const CString& path : m_WrittenFiles) std::remove(path.ToUtf8().c_str());
    m_WrittenFiles.clear();
}

// Uses the environment's callback first, then its message service, then a plain wxMessageDialog. A
// yes-or-no style goes to AskYesNo with the type bits cleared.
int CTaskConstructorDlg::Message(UINT id, UINT options, UINT style, int defaultButton) {
    if (m_Env.message) return m_Env.message(id, options, style, defaultButton);
    if (m_Env.messages) {
        if ((style & MB_TYPEMASK) == MB_YESNO)
            return m_Env.messages->AskYesNo(id, options, style & ~MB_TYPEMASK, defaultButton, mq::ui::HandleOf(this));
        return m_Env.messages->ShowMessage(id, options, style, mq::ui::HandleOf(this));
    }
    const bool question = (style & MB_TYPEMASK) == MB_YESNO;
    // A defaultButton of 2 makes No the default answer to a question. A style with all the
    // MB_ICONHAND bits shows an error icon; any other shows an information icon.
    wxMessageDialog box(this, ToWx(LoadResString(id)), ToWx(ConstructorString(401)),
                        question ? (wxYES_NO | wxICON_QUESTION | (defaultButton == 2 ? wxNO_DEFAULT : 0))
                                 : (wxOK | ((style & MB_ICONHAND) == MB_ICONHAND ? wxICON_ERROR : wxICON_INFORMATION)));
    const int answer = box.ShowModal();
    // The toolkit's answer is mapped back to IDYES, IDNO, or IDOK for anything else.
    return answer == wxID_YES ? IDYES : answer == wxID_NO ? IDNO : IDOK;
}

void CTaskConstructorDlg::OnItemsDropped() {
    // The visual page is dropped before the list is refreshed, so both show the same set of items.
    if (m_pTabView) m_pTabView->DropVisualPage();
    RefreshItems();
}

void CTaskConstructorDlg::RefreshItems() {
    if (!m_pBottom) return;
    if (CWebTaskItemsListCtrl* list = m_pBottom->GetList()) list->Refresh(true);
    if (CWebTaskItemsView* view = m_pBottom->GetItemsView()) view->UpdateCommands();
}

void CTaskConstructorDlg::PostPageCompleted() {
    std::weak_ptr<bool> alive = m_pAlive;
    // Runs after the current event. A failed download shows its message and stops there; a
    // successful one shows the tip list when a balloon tip exists and tips are on.
    CallAfter([this, alive] {
        if (alive.expired()) return;
        if (m_Model.Tab().failed) ShowDownloadFailure();
        if (!m_pTabView || m_Model.Tab().failed) return;
        if (CMFCBallonToolTip* tip = GetBallonTip(); tip && m_Env.showBalloonTips) {
            tip->SetTitle(583, CMFCBallonToolTip::kIconInfo);
            tip->ShowTipList(m_Tips);
        }
    });
}

CString CTaskConstructorDlg::DownloadFailureText() const {
    // The message, then why the download failed, as a run of the page would say it.
    CString text = ConstructorString(546);
    // With a failure text of "timeout", the result is string 546, a blank line, then "timeout".
    if (!m_Model.Tab().failure.IsEmpty()) text += CString(u"\n\n") + m_Model.Tab().failure;
    return text;
}

void CTaskConstructorDlg::ShowDownloadFailure() {
    if (!m_Model.Tab().failed) return;
    // The flag is cleared before any message, so each failure is shown once.
    m_Model.Tab().failed = false;
    const CString text = DownloadFailureText();
    // The callback gets id 546 and the styles; the composed text with the reason goes only to the
    // message service or the default box.
    if (m_Env.message) {
        m_Env.message(546, 0, MB_OK | MB_ICONHAND, 1);
        return;
    }
    if (m_Env.messages) {
        m_Env.messages->ShowText(text, MB_OK | MB_ICONHAND, mq::ui::HandleOf(this));
        return;
    }
    wxMessageDialog(this, ToWx(text), ToWx(ConstructorString(401)), wxOK | wxICON_ERROR).ShowModal();
}

bool CTaskConstructorDlg::MayFocusPage() const {
    // Walks up from the focused window: the result is false when the dialog is inactive, or when
    // the focus is the address box or anything inside it.
    if (!const_cast<CTaskConstructorDlg*>(this)->IsActive()) return false;
    const wxWindow* focus = wxWindow::FindFocus();
    for (const wxWindow* w = focus; w; w = w->GetParent())
        if (w == m_pAddress) return false;
    return true;
}

}  // namespace mq::vigilets
