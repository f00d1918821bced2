/*
 * Runs the three-page start wizard (greeting, personal settings, demonstration data) as a wxWizard
 * whose pages build their controls from sizers in OnInitDialog. The settings and demo pages copy
 * their controls into one shared CStartWizardModel through ReadPages, which runs when the settings
 * page is left forward (then validated) and when the demo page is left forward (then finished by
 * the model). A refusal from the model vetoes the page change, shows the page the model names and
 * tells its message. Each page owns a balloon tip that is shown on activation and hidden on
 * leaving, and is turned off through a callback into the model. RunStartWizard makes the dialog on
 * the heap under the main frame and runs it modally.
 */
#include "StartWizardDlg.h"

#include "AppGlobal.h"
#include "AppPropertySheet.h"
#include "HtmlCtrlExView.h"
#include "KeyboardFocus.h"
#include "MainFrame.h"
#include "ProgramResources.h"
#include "ResStrings.h"
#include "WindowRegistry.h"
#include "WindowServices.h"
#include "WxText.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filepicker.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

using mq::ui::CHtmlCtrlEx;
using mq::ui::FromWx;
using mq::ui::ToWx;
using namespace mq::shell;

namespace {

// The texts this file loads by id: 526 labels the check box, and 530/532 and 580/581 are loaded
// through the tip constants below.
const ResStringEntry kStrings[] = {
    {525, u"My Quorrel quick settings"},
    {526, u"Don't show again"},
    {530, u"Enable or disable our training system.\nThe tooltips will help you to study our application."},
    {532, u"Install the demonstration data for studying of the application features."},
    {580, u"Training system"},
    {581, u"Demonstration data"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

// Tip text and title ids, matched one to one with entries of kStrings and passed to each page's
// tip on activation.
constexpr int kTipTextSettings = 530;
constexpr int kTipTextDemo = 532;
constexpr int kTipTitleSettings = 580;
constexpr int kTipTitleDemo = 581;
// The smallest size of every page; because every page sits in the page area sizer, the wizard is
// at least this big, and the demo page wraps its text at 620 - 40 = 580 pixels.
const wxSize kPageSize(620, 420);

// An information icon with a line of text beside it.
void AddNote(wxWindow* parent, wxSizer* sizer, const char* text, int id = wxID_ANY) {
    // The icon keeps a fixed 16x16 size, while the text takes the rest of the row; passing `id`
    // lets a tip be anchored at the note, as the demo page does with kRecommended.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(parent, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX, wxSize(16, 16))),
             0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(new wxStaticText(parent, id, wxString::FromUTF8(text)), 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 4);
}

// Label above, edit stretched to the full width; the edit carries `id`, so the page's Text(id)
// reads it back later through FindWindow.
wxTextCtrl* AddEdit(wxWindow* parent, wxSizer* sizer, const char* label, int id, const CString& value, long style = 0) {
    sizer->Add(new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(label)), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    auto* edit = new wxTextCtrl(parent, id, ToWx(value), wxDefaultPosition, wxDefaultSize, style);
    sizer->Add(edit, 0, wxEXPAND | wxALL, 4);
    return edit;
}

// A folder edit with the toolkit's browse button; the edit carries `id`.
void AddFolder(wxWindow* parent, wxSizer* sizer, const char* label, int id, const CString& value) {
    sizer->Add(new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(label)), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    // The picker takes id + 10000 so that its text control can carry `id` itself: Text(id) casts
    // the window found by id to wxTextCtrl, and the picker would fail that cast and read as empty.
    auto* picker = new wxDirPickerCtrl(parent, id + 10000, ToWx(value), wxDirSelectorPromptStr, wxDefaultPosition,
                                       wxDefaultSize, wxDIRP_USE_TEXTCTRL);
    picker->GetTextCtrl()->SetId(id);
    picker->GetTextCtrl()->SetValue(ToWx(value));
    sizer->Add(picker, 0, wxEXPAND | wxALL, 4);
}

// The HTML view of a page over the area `sizer` gives it, showing the page `resourceId` with the
// program's logo and the page's links; null when it cannot be made (the page then shows none).
CHtmlCtrlEx* AddHtml(wxWindow* page, wxSizer* sizer, int resourceId, int linksPage, int proportion) {
    // A failed Create destroys the object and returns null, so the page's m_pHtml stays null and
    // GetHtml answers null for it.
    auto* html = new CHtmlCtrlEx();
    if (!html->Create(page, CStartWizardDlg::kHtmlControl, wxDefaultPosition, wxDefaultSize,
                      wxTAB_TRAVERSAL | wxBORDER_SUNKEN)) {
        html->Destroy();
        return nullptr;
    }
    sizer->Add(html, proportion, wxEXPAND | wxALL, 4);
    // The links open in the desktop's browser or mail program; the view stays on its page.
    html->SetNewWindowsAllowed(true);
    const CString src(u"src"), href(u"href"), cls(u"class");
    // Sets the src of the element with id logo_img to the resource URL of the program logo.
    html->SetElementAttribute(u"logo_img", CHtmlCtrlEx::MakeResUrl(mq::ui::IDR_PROGRAM_LOGO, mq::ui::kResTypePicture),
                              0, &src);
    // The links of the owning wizard when the page's parent is a CStartWizardDlg, otherwise the
    // program's default addresses; each link gets its href, and its container's class attribute is
    // set to empty.
    const auto* wizard = dynamic_cast<const CStartWizardDlg*>(page->GetParent());
    for (const CWizardLink& link :
         WizardLinks(linksPage, wizard ? wizard->WebLinks() : mq::shell::CWebLinkAddresses::Program())) {
        html->SetElementAttribute(link.linkId, link.address, 0, &href);
        html->SetElementAttribute(link.containerId, CString(), 0, &cls);
    }
    html->NavigateToResource(resourceId);
    return html;
}

// Finds the sizer that holds `child` below `root`, and the path of items that leads to it.
bool FindSizerPath(wxSizer* root, wxSizer* child, std::vector<wxSizerItem*>& path) {
    // Depth-first over sizer items only; each item is pushed before descending and popped on a
    // dead end, so a false result leaves `path` as it came in. Example: root holds sizer A, which
    // holds `child`: path becomes [item of A, item of child].
    for (wxSizerItem* item : root->GetChildren()) {
        if (!item->IsSizer()) continue;
        path.push_back(item);
        if (item->GetSizer() == child || FindSizerPath(item->GetSizer(), child, path)) return true;
        path.pop_back();
    }
    return false;
}

// ---- the pages

class CStartWizardPage_Welcome : public CPropertyPageBase {
public:
    using CPropertyPageBase::CPropertyPageBase;
    // The greeting is nothing but the HTML view, with proportion 1, so it fills the whole page.
    void OnInitDialog() override {
        CPropertyPageBase::OnInitDialog();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_pHtml = AddHtml(this, sizer, mq::ui::IDR_WIZARD_WELCOME, kWelcomePage, 1);
        SetSizer(sizer);
        SetMinSize(kPageSize);
    }
    CHtmlCtrlEx* m_pHtml = nullptr;
};

class CStartWizardPage_Settings : public CPropertyPageBase {
public:
    // The tips callback asks the model each time the page is activated, so it follows the tooltips
    // option as it changes.
    CStartWizardPage_Settings(wxWizard* parent, std::vector<int>* shownTips, CStartWizardModel& model)
        : CPropertyPageBase(parent, shownTips, [&model] { return model.TipsEnabled(); }), m_Model(model) {}

    void OnInitDialog() override {
        CPropertyPageBase::OnInitDialog();
        const CWizardSettings& v = m_Model.settings;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        AddTitle(sizer, "Your personal settings");
        // Its clicks pass the state to the model at once (OnShowTooltipsClicked), not only at
        // Read, so later pages see the new choice when activated.
        auto* tips = new wxCheckBox(this, CStartWizardDlg::kShowTooltips,
                                    wxString::FromUTF8("Enable tooltips with \"how-to-use\" tips"));
        tips->SetValue(v.showTooltips);
        sizer->Add(tips, 0, wxALL, 4);

        auto* internet = new wxStaticBoxSizer(wxVERTICAL, this, "Internet options");
        wxWindow* box = internet->GetStaticBox();
        // The controls of the group are children of the static box, as wxStaticBoxSizer expects.
        auto* proxy = new wxCheckBox(box, CStartWizardDlg::kUseProxy, "Enable proxy");
        proxy->SetValue(v.useProxy);
        internet->Add(proxy, 0, wxALL, 4);
        // Four columns, label, edit, label, edit; columns 1 and 3 grow, so the two edits share the
        // extra width.
        auto* credentials = new wxFlexGridSizer(4, 4, 8);
        credentials->AddGrowableCol(1);
        credentials->AddGrowableCol(3);
        credentials->Add(new wxStaticText(box, wxID_ANY, "Login:"), 0, wxALIGN_CENTER_VERTICAL);
        credentials->Add(new wxTextCtrl(box, CStartWizardDlg::kLogin, ToWx(v.login)), 1, wxEXPAND);
        credentials->Add(new wxStaticText(box, wxID_ANY, "Password:"), 0, wxALIGN_CENTER_VERTICAL);
        credentials->Add(new wxTextCtrl(box, CStartWizardDlg::kPassword, ToWx(v.password), wxDefaultPosition,
                                        wxDefaultSize, wxTE_PASSWORD),
                         1, wxEXPAND);
        internet->Add(credentials, 0, wxEXPAND | wxALL, 4);
        AddNote(box, internet, "The other Internet options will be received from the system's proxy settings.");
        sizer->Add(internet, 0, wxEXPAND | wxALL, 4);

        AddEdit(this, sizer, "Default author of new vigilets:", CStartWizardDlg::kAuthor, v.author);
        AddFolder(this, sizer, "Results folder:", CStartWizardDlg::kSnapshotsFolder, v.snapshotsFolder);
        AddFolder(this, sizer, "Vigilets folder:", CStartWizardDlg::kVigiletsFolder, v.vigiletsFolder);
        sizer->AddStretchSpacer();
        AddNote(this, sizer, "Click the \"Next\" button for demonstration data installation.");
        SetSizer(sizer);
        SetMinSize(kPageSize);

        proxy->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseProxyClicked(); });
        tips->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowTooltipsClicked(); });
        // Called once now so the login and password fields start enabled or disabled to match the
        // stored proxy option.
        OnUseProxyClicked();
    }

    void OnSetActive() override {
        CPropertyPageBase::OnSetActive();
        // The tip points at the tooltips check box; it is shown only while the page's tip is not
        // disabled.
        Tip().SetTitle(kTipTitleSettings, CMFCBallonToolTip::kIconInfo);
        Tip().ShowTipAtControl(kTipTextSettings, CStartWizardDlg::kShowTooltips, 0, 0, 10);
    }

    // The two fields follow the option; their texts stay.
    void OnUseProxyClicked() {
        // FindWindow searches all descendants, so it finds the edits inside the static box as
        // well.
        const bool enable = Checked(CStartWizardDlg::kUseProxy);
        for (int id : {CStartWizardDlg::kLogin, CStartWizardDlg::kPassword}) {
            if (wxWindow* edit = FindWindow(id)) edit->Enable(enable);
        }
    }
    void OnShowTooltipsClicked() { m_Model.SetShowTooltips(Checked(CStartWizardDlg::kShowTooltips)); }

    // The page's values into the model.
    void Read() {
        CWizardSettings& v = m_Model.settings;
        // A missing control reads as false or an empty text through Checked and Text.
        v.showTooltips = Checked(CStartWizardDlg::kShowTooltips);
        v.useProxy = Checked(CStartWizardDlg::kUseProxy);
        v.login = Text(CStartWizardDlg::kLogin);
        v.password = Text(CStartWizardDlg::kPassword);
        v.author = Text(CStartWizardDlg::kAuthor);
        v.snapshotsFolder = Text(CStartWizardDlg::kSnapshotsFolder);
        v.vigiletsFolder = Text(CStartWizardDlg::kVigiletsFolder);
    }

private:
    bool Checked(int id) const {
        auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id));
        return box && box->GetValue();
    }
    CString Text(int id) const {
        auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id));
        return edit ? FromWx(edit->GetValue()) : CString();
    }

    CStartWizardModel& m_Model;
};

class CStartWizardPage_Demo : public CPropertyPageBase {
public:
    CStartWizardPage_Demo(wxWizard* parent, std::vector<int>* shownTips, CStartWizardModel& model)
        : CPropertyPageBase(parent, shownTips, [&model] { return model.TipsEnabled(); }), m_Model(model) {}

    void OnInitDialog() override {
        CPropertyPageBase::OnInitDialog();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        AddTitle(sizer, "Technical support and demonstration data");
        m_pHtml = AddHtml(this, sizer, mq::ui::IDR_WIZARD_SUPPORT, kDemoPage, 1);
        auto* demo = new wxStaticBoxSizer(wxVERTICAL, this, "Demonstration data");
        wxWindow* box = demo->GetStaticBox();
        auto* about = new wxStaticText(
            box, wxID_ANY,
            "You can install the demonstration data (vigilets and results) for additional studying of features of the "
            "application. You can create the new vigilets using these data as examples.");
        // Wraps at 580 pixels so the paragraph fits the page's minimum width.
        about->Wrap(kPageSize.x - 40);
        demo->Add(about, 0, wxEXPAND | wxALL, 4);
        // wxRB_GROUP starts a group, so install and skip are exclusive.
        auto* install = new wxRadioButton(box, CStartWizardDlg::kInstall, ToWx(m_Model.InstallText()),
                                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        auto* skip = new wxRadioButton(box, CStartWizardDlg::kDoNotInstall, "No, thanks");
        // The model's current choice picks which of the two starts selected.
        install->SetValue(m_Model.install);
        skip->SetValue(!m_Model.install);
        demo->Add(install, 0, wxALL, 4);
        demo->Add(skip, 0, wxALL, 4);
        AddNote(box, demo, "It's recommended for the first use!", CStartWizardDlg::kRecommended);
        sizer->Add(demo, 0, wxEXPAND | wxALL, 4);
        SetSizer(sizer);
        SetMinSize(kPageSize);
    }

    void OnSetActive() override {
        CPropertyPageBase::OnSetActive();
        Tip().SetTitle(kTipTitleDemo, CMFCBallonToolTip::kIconInfo);
        Tip().ShowTipAtControl(kTipTextDemo, CStartWizardDlg::kRecommended, 0, 0, 10);
    }

    void Read() {
        auto* install = dynamic_cast<wxRadioButton*>(FindWindow(CStartWizardDlg::kInstall));
        // False when "No, thanks" is selected or the button cannot be found.
        m_Model.install = install && install->GetValue();
    }

    CHtmlCtrlEx* m_pHtml = nullptr;

private:
    CStartWizardModel& m_Model;
};

}  // namespace

// ---- CPropertyPageBase

CPropertyPageBase::CPropertyPageBase(wxWizard* parent, std::vector<int>* shownTips, std::function<bool()> tipsEnabled)
    : wxWizardPageSimple(parent), m_pShownTips(shownTips), m_TipsEnabled(std::move(tipsEnabled)) {}

// The tip is made once per page, with the list of shown tips shared by all pages.
void CPropertyPageBase::OnInitDialog() { m_Tip.Create(this, m_pShownTips, 531, CMFCBallonToolTip::kIconInfo); }

void CPropertyPageBase::OnSetActive() {
    // Without a callback the tip is left as it is.
    if (m_TipsEnabled && !m_TipsEnabled()) m_Tip.SetDisabled(true);
}

// The page's tip is hidden whenever the page is left.
void CPropertyPageBase::OnKillActive() { m_Tip.HideTip(false); }

// Bold and one point larger than the label's font; SetInitialSize recomputes the best size for the
// new font before the sizer uses it.
void CPropertyPageBase::AddTitle(wxSizer* sizer, const char* title) {
    auto* label = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(title));
    wxFont font = label->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    font.SetPointSize(font.GetPointSize() + 1);
    label->SetFont(font);
    label->SetInitialSize();
    sizer->Add(label, 0, wxALL, 4);
}

// ---- CStartWizardDlg

CStartWizardDlg::CStartWizardDlg(wxWindow* parent, ISettingsStore& store, ISheetActions& actions,
                                 std::vector<int>* shownTips, int captionId, const CWebLinkAddresses& links)
    : m_Model(store, actions), m_Links(links) {
    // The caption comes from the resource string `captionId`; Create also makes the wizard's
    // buttons, which OnInitDialog then looks for.
    Create(parent, wxID_ANY, ToWx(LoadResString(static_cast<unsigned>(captionId))), wxNullBitmap, wxDefaultPosition,
           wxDEFAULT_DIALOG_STYLE);
    // The pages are made and built before they are chained and placed in the page area sizer.
    auto* welcome = new CStartWizardPage_Welcome(this, shownTips, [this] { return m_Model.TipsEnabled(); });
    auto* settings = new CStartWizardPage_Settings(this, shownTips, m_Model);
    auto* demo = new CStartWizardPage_Demo(this, shownTips, m_Model);
    m_Pages = {welcome, settings, demo};
    // Each page's controls are built here, explicitly, before the pages are sized into the wizard.
    for (CPropertyPageBase* page : m_Pages) page->OnInitDialog();
    wxWizardPageSimple::Chain(welcome, settings);
    wxWizardPageSimple::Chain(settings, demo);
    // Every page in the page area: the area sizes to the largest, and it never counts as hidden
    // while the shown page is one of its items.
    for (CPropertyPageBase* page : m_Pages) GetPageAreaSizer()->Add(page);
    // Runs after the pages are in the page area, so its Layout covers them and the button row.
    OnInitDialog();

    Bind(wxEVT_WIZARD_CANCEL, &CStartWizardDlg::OnCancelWizard, this);
    Bind(wxEVT_WIZARD_PAGE_CHANGING, &CStartWizardDlg::OnPageChanging, this);
    Bind(wxEVT_WIZARD_PAGE_CHANGED, &CStartWizardDlg::OnPageChanged, this);
    Bind(wxEVT_MOVE, &CStartWizardDlg::OnMoving, this);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // Once on screen: the toolkit's own start of the focus is over by then.
        if (event.IsShown()) CallAfter(&CStartWizardDlg::GiveKeyboardToPage);
    });
}

CStartWizardDlg::~CStartWizardDlg() = default;

void CStartWizardDlg::OnInitDialog() {
    // "Don't show again" at the bottom left, in the row of the buttons.
    m_pDontShowAgain = new wxCheckBox(this, kDontShowAgain, ToWx(LoadResString(526)));
    m_pDontShowAgain->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxWindow* cancel = FindWindow(wxID_CANCEL);
    wxSizer* row = cancel ? cancel->GetContainingSizer() : nullptr;
    std::vector<wxSizerItem*> path;
    // Each sizer on the path from the top sizer down to the button row is made to expand and stop
    // aligning right, so the row spans the width; the check box then goes first and a stretch
    // spacer pushes the buttons right.
    if (row && GetSizer() && FindSizerPath(GetSizer(), row, path)) {
        for (wxSizerItem* item : path) item->SetFlag((item->GetFlag() & ~wxALIGN_RIGHT) | wxEXPAND);
        row->Insert(0, m_pDontShowAgain, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 12);
        row->InsertStretchSpacer(1);
    } else {
        // Without a row to join, the box is placed 12 pixels from the left and 36 above the
        // bottom.
        m_pDontShowAgain->Move(12, GetClientSize().y - 36);
    }
    // The wizard takes the icons of a top-level parent.
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(GetParent())) SetIcons(frame->GetIcons());
    Layout();
}

// Modal; true when the wizard ended by finishing, from the welcome page.
bool CStartWizardDlg::Run() { return RunWizard(m_Pages[kWelcomePage]); }

// Sizes the wizard to its pages before showing it, centred on the parent.
void CStartWizardDlg::ShowModeless() {
    ShowPage(m_Pages[kWelcomePage]);
    Fit();
    CentreOnParent();
    Show();
}

// The index of the current page in m_Pages, or -1 when the current page is none of them.
int CStartWizardDlg::GetActivePage() const {
    for (size_t k = 0; k < m_Pages.size(); ++k) {
        if (m_Pages[k] == GetCurrentPage()) return static_cast<int>(k);
    }
    return -1;
}

CHtmlCtrlEx* CStartWizardDlg::GetHtml(int page) const {
    // Only the welcome and demo pages have an HTML view; any other index answers null.
    if (page == kWelcomePage) return static_cast<CStartWizardPage_Welcome*>(m_Pages[kWelcomePage])->m_pHtml;
    if (page == kDemoPage) return static_cast<CStartWizardPage_Demo*>(m_Pages[kDemoPage])->m_pHtml;
    return nullptr;
}

wxWindow* CStartWizardDlg::FindControl(int page, int id) const {
    // `page` must be a valid index into m_Pages; it is not checked.
    return m_Pages[static_cast<size_t>(page)]->FindWindow(id);
}

void CStartWizardDlg::OnMoving(wxMoveEvent& event) {
    event.Skip();
    const int active = GetActivePage();
    // Keeps the active page's tip beside the dialog as it moves.
    if (active >= 0) m_Pages[static_cast<size_t>(active)]->Tip().UpdatePosition(27, 11);
}

void CStartWizardDlg::OnCancelWizard(wxWizardEvent& event) {
    // The model learns the state of "Don't show again"; Skip lets the wizard go on closing.
    m_Model.Cancel(m_pDontShowAgain->GetValue());
    event.Skip();
}

void CStartWizardDlg::OnPageChanging(wxWizardEvent& event) {
    const int page = GetActivePage();
    // A true direction means forward; going back reads and checks nothing.
    if (event.GetDirection() && page == kSettingsPage) {
        // The page is checked when it is left forward, as its fields are filled.
        ReadPages();
        const CString message = m_Model.ValidateSettings();
        if (!message.IsEmpty()) {
            event.Veto();
            Tell(message);
            return;
        }
    }
    // Forward from the demo page is the finish; a refusal from OnFinishWizard vetoes it.
    if (event.GetDirection() && page == kDemoPage && !OnFinishWizard()) {
        event.Veto();
        return;
    }
    // Reached only when nothing vetoed: the tip of the page being left is hidden.
    if (page >= 0) m_Pages[static_cast<size_t>(page)]->OnKillActive();
}

void CStartWizardDlg::OnPageChanged(wxWizardEvent& event) {
    event.Skip();
    const int page = GetActivePage();
    if (page < 0) return;
    // Welcome offers Next only; Demo offers Back and Finish (the wizard's last Next).
    if (wxWindow* back = FindWindow(wxID_BACKWARD)) back->Enable(page != kWelcomePage);
    m_Pages[static_cast<size_t>(page)]->OnSetActive();
    // Deferred, so the focus is set after the wizard's own focus handling of the new page.
    CallAfter(&CStartWizardDlg::GiveKeyboardToPage);
}

void CStartWizardDlg::GiveKeyboardToPage() {
    const int page = GetActivePage();
    if (page < 0 || !IsShown()) return;
    // The greeting is all page view, which takes the keyboard only when the user goes into it:
    // there "Next" takes it.
    if (!mq::ui::GiveKeyboard(mq::ui::FirstKeyboardControl(m_Pages[static_cast<size_t>(page)])))
        mq::ui::GiveKeyboard(FindWindow(wxID_FORWARD));
}

bool CStartWizardDlg::OnFinishWizard() {
    // Reads both pages and lets the model decide. When it ends, the message is cleared and the
    // finish goes ahead; otherwise the demo tip is hidden, the page the model names is shown and
    // its message told.
    ReadPages();
    const CWizardFinish result = m_Model.Finish(m_pDontShowAgain->GetValue());
    if (result.end) {
        m_strMessage.Empty();
        return true;
    }
    m_Pages[kDemoPage]->OnKillActive();
    // `result.page` must be a valid index into m_Pages.
    ShowPage(m_Pages[static_cast<size_t>(result.page)], false);
    Tell(result.message);
    return false;
}

void CStartWizardDlg::ReadPages() {
    // The casts rely on the order in which the constructor filled m_Pages.
    static_cast<CStartWizardPage_Settings*>(m_Pages[kSettingsPage])->Read();
    static_cast<CStartWizardPage_Demo*>(m_Pages[kDemoPage])->Read();
}

void CStartWizardDlg::Tell(const CString& message) {
    // The message is stored even when quiet, so m_strMessage always holds the last one told.
    m_strMessage = message;
    if (m_bQuiet) return;
    if (IWindowServices* services = mq::GetWindowServices())
        services->ShowMessageBox(mq::ui::HandleOf(this), CMessageText(message), 401u, MB_ICONEXCLAMATION, nullptr);
}

// ---- step 8 of the start

bool RunStartWizard(CMainFrame* frame) {
    // A window that is closing shows no wizard: it would be destroyed under the wizard's loop.
    if (!frame || frame->IsExiting()) return false;
    // The store and actions live on this stack frame and outlive the wizard, which is destroyed
    // before they are.
    CAppGlobal& app = frame->GetApp();
    CAppSettingsStore store(app);
    CSystemSheetActions actions;
    // On the heap: a child the parent may still destroy, should it go while the wizard runs.
    wxWeakRef<CStartWizardDlg> wizard(new CStartWizardDlg(frame, store, actions, &app.m_ShownTips));
    const bool finished = wizard->Run();
    // The weak reference is null if the frame destroyed the wizard during Run, so Destroy is
    // called only on a live wizard.
    if (wizard) wizard->Destroy();
    // True only when the wizard was finished and the frame did not start closing meanwhile.
    return finished && !frame->IsExiting();
}
