/*
 * Builds the settings dialog as a listbook with four pages (interface, vigilets, snapshots, web),
 * each filled from the model's values. Controls are found again by page and id, so ReadPages can
 * rebuild the model's value structs when OK is pressed. The model's OnOK then either accepts,
 * which ends the dialog, or names a page and message, which keeps it open. ShowSettingsSheet runs
 * the dialog for the main frame and passes an accepted result to FinishSheet through CSheetEnd.
 * CSheetEnd reports errors, asks about restarting, restarts and saves the settings.
 */
#include "AppPropertySheet.h"

#include "AppGlobal.h"
#include "Autostart.h"
#include "FileSystem.h"
#include "KeyboardFocus.h"
#include "MainFrame.h"
#include "PlaceOnMap.h"
#include "ResStrings.h"
#include "WindowRegistry.h"
#include "WindowServices.h"
#include "WxText.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/filepicker.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <cerrno>
#include <cstring>

using mq::ui::FromWx;
using mq::ui::ToWx;
using namespace mq::shell;

namespace {

// Registered when the program starts, so LoadResString(477) and the restart question (481) resolve
// to these texts.
const ResStringEntry kStrings[] = {
    {477, u"My Quorrel settings"},
    {481,
     u"You should restart the application: new options will be applied.\n\nClick the \"Yes\" button for restart "
     u"now."},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

constexpr int kNavigationWidth = 100;

wxStaticBoxSizer* Group(wxWindow* page, const char* title) { return new wxStaticBoxSizer(wxVERTICAL, page, title); }

// The check box gets the text as UTF-8, starts at `value`, and is added to `sizer` with a 4-pixel
// border.
wxCheckBox* Check(wxWindow* parent, wxSizer* sizer, int id, const char* text, bool value) {
    auto* box = new wxCheckBox(parent, id, wxString::FromUTF8(text));
    box->SetValue(value);
    sizer->Add(box, 0, wxALL, 4);
    return box;
}

// A label above a full-width text field. The field's id is how Text() finds it again.
wxTextCtrl* Edit(wxWindow* parent, wxSizer* sizer, const char* label, int id, const CString& value, long style = 0) {
    sizer->Add(new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(label)), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    auto* edit = new wxTextCtrl(parent, id, ToWx(value), wxDefaultPosition, wxDefaultSize, style);
    sizer->Add(edit, 0, wxEXPAND | wxALL, 4);
    return edit;
}

// Shows nothing when no window services are registered.
void TellUser(wxWindow* parent, const CString& text, UINT style) {
    if (IWindowServices* services = mq::GetWindowServices())
        services->ShowMessageBox(mq::ui::HandleOf(parent), CMessageText(text), 401u, style, nullptr);
}

}  // namespace

bool CSystemSheetActions::MakeFolder(const CString& path, CString& error) {
    // errno is cleared so that a failure without a system error shows "it is not a folder" instead
    // of a stale error text. An existing folder counts as success.
    errno = 0;
    if (mq::fs::IsDirectory(path.ToUtf8()) || mq::fs::MakeDirectories(path.ToUtf8())) return true;
    error = CString(errno ? std::strerror(errno) : "it is not a folder");
    return false;
}

// On failure, `error` takes the autostart layer's own reason text.
bool CSystemSheetActions::SetAutostart(bool on, CString& error) {
    std::string reason;
    if (mq::autostart::Set(on, mq::fs::ExecutablePath(), reason)) return true;
    error = CString(reason);
    return false;
}

CAppPropertySheet::CAppPropertySheet(wxWindow* parent, ISettingsStore& store, ISheetActions& actions)
    : m_Model(store, actions) {
    // The listbook style must be set before Create, because Create builds the book control.
    SetSheetStyle(wxPROPSHEET_LISTBOOK);
    Create(parent, wxID_ANY, ToWx(LoadResString(477)), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    CreateButtons(wxOK | wxCANCEL);
    wxBookCtrlBase* book = GetBookCtrl();
    // Pages are stored by their page constant so FindControl can search the right page, whatever
    // order the book shows them in.
    m_Pages[kInterfacePage] = BuildInterfacePage();
    m_Pages[kTasksPage] = BuildTasksPage();
    m_Pages[kArchivePage] = BuildArchivePage();
    m_Pages[kWebPage] = BuildWebPage();
    book->AddPage(m_Pages[kInterfacePage], "Interface", true);
    book->AddPage(m_Pages[kTasksPage], "Vigilets");
    book->AddPage(m_Pages[kArchivePage], "Snapshots");
    book->AddPage(m_Pages[kWebPage], "Web");
    if (auto* list = dynamic_cast<wxListbook*>(book)) {
        wxWindow* nav = list->GetListView();
        nav->SetMinSize(wxSize(kNavigationWidth, -1));
        nav->SetSize(kNavigationWidth, -1);
        // The chosen page's entry is drawn alike with and without the keyboard: a frame says
        // when the list has it.
        for (wxWindow* part : nav->GetChildren()) mq::ui::FrameWhileKeyboard(part);
    }
    // A page takes part in OK once it was shown.
    book->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        // Negative selections are ignored.
        if (event.GetSelection() >= 0) m_Model.MarkShown(event.GetSelection());
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    LayoutDialog();
    SetMinSize(wxSize(560, 460));
    SetSize(wxSize(600, 500));
    CentreOnParent();
    // Over its owner also where the window manager would place it elsewhere.
    mq::ui::MoveWhenMapped(this, GetPosition());
    // Runs last, so the proxy fields start enabled or disabled to match the loaded option.
    OnUseProxyClicked();
}

wxWindow* CAppPropertySheet::BuildInterfacePage() {
    auto* page = new wxPanel(GetBookCtrl());
    const CInterfaceValues& v = m_Model.interfaceValues;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* main = Group(page, "Main window options");
    Check(main->GetStaticBox(), main, kCloseToTray, "\"Close\" minimized to system tray", v.closeToTray);
    Check(main->GetStaticBox(), main, kMinimizeToTray, "\"Minimize\" minimized to system tray", v.minimizeToTray);
    Check(main->GetStaticBox(), main, kRunAtStartup, "Auto-run in system tray at login", v.runAtStartup);
    Check(main->GetStaticBox(), main, kCheckUpdates, "Check updates in Internet", v.checkUpdates);
    wxStaticBoxSizer* training = Group(page, "Training options");
    Check(training->GetStaticBox(), training, kShowBalloon, "Enable tooltips with \"how-to-use\" tips", v.showBalloon);
    Check(training->GetStaticBox(), training, kShowWizard, "Show Startup Wizard", v.showWizard);
    sizer->Add(main, 0, wxEXPAND | wxALL, 6);
    sizer->Add(training, 0, wxEXPAND | wxALL, 6);
    page->SetSizer(sizer);
    return page;
}

wxTextCtrl* CAppPropertySheet::NumberField(wxWindow* page, wxSizer* sizer, const char* label, int id, int spinId,
                                           int step, const CString& value) {
    sizer->Add(new wxStaticText(page, wxID_ANY, wxString::FromUTF8(label)), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* edit =
        new wxTextCtrl(page, id, ToWx(value), wxDefaultPosition, wxSize(120, -1), 0, wxTextValidator(wxFILTER_DIGITS));
    auto* spin = new wxSpinButton(page, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    // The wide range keeps the button from stopping at a limit, so every press reaches Spin.
    spin->SetRange(-1000000, 1000000);  // the field keeps the value; the button only reports presses
    row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxALL, 4);
    // The current text, the direction and the step go to Spin. Beep rings the bell; Changed writes
    // the new text with ChangeValue, which sends no text event. Any other result leaves the field
    // as it is.
    auto press = [edit, step](int delta) {
        const CSpinResult result = Spin(FromWx(edit->GetValue()), delta, step);
        if (result.kind == CSpinResult::Beep) wxBell();
        if (result.kind == CSpinResult::Changed) edit->ChangeValue(ToWx(result.text));
    };
    // Up passes -1 and down +1; Spin decides what each direction does to the number.
    spin->Bind(wxEVT_SPIN_UP, [press](wxSpinEvent&) { press(-1); });
    spin->Bind(wxEVT_SPIN_DOWN, [press](wxSpinEvent&) { press(1); });
    return edit;
}

wxTextCtrl* CAppPropertySheet::FolderField(wxWindow* page, wxSizer* sizer, const char* label, int id,
                                           const CString& value) {
    sizer->Add(new wxStaticText(page, wxID_ANY, wxString::FromUTF8(label)), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    // The picker takes `id` + 10000 so its inner text control can take `id` itself, and
    // FindControl and Text find that field directly.
    auto* picker = new wxDirPickerCtrl(page, id + 10000, ToWx(value), wxDirSelectorPromptStr, wxDefaultPosition,
                                       wxDefaultSize, wxDIRP_USE_TEXTCTRL);
    wxTextCtrl* edit = picker->GetTextCtrl();
    edit->SetId(id);
    // The field gets the value directly as well as through the picker.
    edit->SetValue(ToWx(value));
    sizer->Add(picker, 0, wxEXPAND | wxALL, 4);
    return edit;
}

wxWindow* CAppPropertySheet::BuildTasksPage() {
    auto* page = new wxPanel(GetBookCtrl());
    const CTasksValues& v = m_Model.tasks;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* main = Group(page, "Main");
    wxWindow* box = main->GetStaticBox();
    Edit(box, main, "Default vigilet author:", kAuthor, v.author)->SetMaxLength(kTextMax);
    Edit(box, main, "Default new vigilet filename:", kDefaultName, v.defaultName)->SetMaxLength(kTextMax);
    wxStaticBoxSizer* system = Group(page, "System");
    box = system->GetStaticBox();
    // Steps of 5 seconds for the period and 1 for the thread count; the snapshot page's short-text
    // field steps by 100.
    NumberField(box, system, "Period of the analysis of the vigilets list, sec:", kPeriod, kPeriodSpin, 5, v.period);
    NumberField(box, system, "Thread count:", kThreadCount, kThreadSpin, 1, v.threadCount);
    FolderField(box, system, "Temporary folder:", kTempPath, v.tempPath);
    FolderField(box, system, "Vigilets folder:", kVigiletsPath, v.vigiletsPath);
    sizer->Add(main, 0, wxEXPAND | wxALL, 6);
    sizer->Add(system, 0, wxEXPAND | wxALL, 6);
    page->SetSizer(sizer);
    return page;
}

wxWindow* CAppPropertySheet::BuildArchivePage() {
    auto* page = new wxPanel(GetBookCtrl());
    const CArchiveValues& v = m_Model.archive;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* tree = Group(page, "Snapshots tree options");
    wxWindow* box = tree->GetStaticBox();
    FolderField(box, tree, "Web page snapshots folder:", kArchiveFolder, v.folder);
    Check(box, tree, kSecondLine, "Show the second line for tree items", v.secondLine);
    NumberField(box, tree, "\"Short text\" max symbols count:", kShortTextMax, kShortTextSpin, 100, v.shortTextMax);
    tree->Add(new wxStaticText(box, wxID_ANY, "Columns:"), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    Check(box, tree, kDateColumn, "Date and time", v.dateColumn);
    Check(box, tree, kIdColumn, "Id", v.idColumn);
    Check(box, tree, kShortTextColumn, "Short text", v.shortTextColumn);
    sizer->Add(tree, 0, wxEXPAND | wxALL, 6);
    page->SetSizer(sizer);
    return page;
}

wxWindow* CAppPropertySheet::BuildWebPage() {
    auto* page = new wxPanel(GetBookCtrl());
    const CWebValues& v = m_Model.web;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* proxy = Group(page, "Proxy options");
    wxWindow* box = proxy->GetStaticBox();
    // Toggling the option at once enables or disables the login and password fields.
    Check(box, proxy, kProxyEnable, "Enable proxy", v.proxyEnable)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        OnUseProxyClicked();
    });
    Edit(box, proxy, "Login:", kProxyLogin, v.login)->SetMaxLength(kTextMax);
    Edit(box, proxy, "Password:", kProxyPassword, v.password, wxTE_PASSWORD)->SetMaxLength(kTextMax);
    sizer->Add(proxy, 0, wxEXPAND | wxALL, 6);
    page->SetSizer(sizer);
    return page;
}

// FindWindow searches every descendant of the page, including controls whose parent is a group
// box, so each id must be unique within its page.
wxWindow* CAppPropertySheet::FindControl(int page, int id) const { return GetPageWindow(page)->FindWindow(id); }

// A missing control, or one that is not a check box, reads as unchecked; Text reads such a control
// as empty.
bool CAppPropertySheet::Checked(int page, int id) const {
    auto* box = dynamic_cast<wxCheckBox*>(FindControl(page, id));
    return box && box->GetValue();
}

CString CAppPropertySheet::Text(int page, int id) const {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(page, id));
    return edit ? FromWx(edit->GetValue()) : CString();
}

void CAppPropertySheet::OnUseProxyClicked() {
    // The two fields follow the option; their texts stay.
    const bool enable = Checked(kWebPage, kProxyEnable);
    for (int id : {kProxyLogin, kProxyPassword}) {
        if (wxWindow* edit = FindControl(kWebPage, id)) edit->Enable(enable);
    }
}

// When the check is not offered, the box is shown unchecked and disabled. ReadPages then keeps the
// stored value instead of reading the box.
void CAppPropertySheet::OfferUpdateCheck(bool offered) {
    m_bUpdateCheckOffered = offered;
    if (auto* box = dynamic_cast<wxCheckBox*>(FindControl(kInterfacePage, kCheckUpdates))) {
        box->SetValue(offered && m_Model.interfaceValues.checkUpdates);
        box->Enable(offered);
    }
}

void CAppPropertySheet::ReadPages() {
    const bool checkUpdates =
        m_bUpdateCheckOffered ? Checked(kInterfacePage, kCheckUpdates) : m_Model.interfaceValues.checkUpdates;
    // These braced lists fill the value structs in order, so the order of the controls here must
    // match the order of each struct's fields.
    m_Model.interfaceValues = {Checked(kInterfacePage, kCloseToTray),
                               Checked(kInterfacePage, kMinimizeToTray),
                               Checked(kInterfacePage, kShowBalloon),
                               Checked(kInterfacePage, kRunAtStartup),
                               checkUpdates,
                               Checked(kInterfacePage, kShowWizard)};
    m_Model.web = {Checked(kWebPage, kProxyEnable), Text(kWebPage, kProxyLogin), Text(kWebPage, kProxyPassword)};
    m_Model.tasks = {Text(kTasksPage, kAuthor),      Text(kTasksPage, kDefaultName), Text(kTasksPage, kPeriod),
                     Text(kTasksPage, kThreadCount), Text(kTasksPage, kTempPath),    Text(kTasksPage, kVigiletsPath)};
    m_Model.archive = {Text(kArchivePage, kArchiveFolder), Checked(kArchivePage, kSecondLine),
                       Text(kArchivePage, kShortTextMax),  Checked(kArchivePage, kDateColumn),
                       Checked(kArchivePage, kIdColumn),   Checked(kArchivePage, kShortTextColumn)};
}

void CAppPropertySheet::OnOK() {
    ReadPages();
    m_Result = m_Model.OnOK();
    // Accepted: the message is cleared and the dialog ends with wxID_OK.
    if (m_Result.end) {
        m_strMessage.Empty();
        EndModal(wxID_OK);
        return;
    }
    m_strMessage = m_Result.message;
    // Rejected: the dialog stays open on the page the model names, and the message is kept for
    // callers even when m_bQuiet suppresses the box.
    GetBookCtrl()->SetSelection(static_cast<size_t>(m_Result.page));
    if (!m_bQuiet) TellUser(this, m_Result.message, MB_ICONEXCLAMATION);
}

// ---- command 456

namespace {

// Connects FinishSheet's requests to the main frame and the application state.
class CSheetEnd : public ISheetEnd {
public:
    explicit CSheetEnd(CMainFrame* frame, CAppGlobal& app) : m_pFrame(frame), m_App(app) {}
    void Tell(const CString& text) override { TellUser(m_pFrame, text, MB_ICONERROR); }
    bool AskRestart() override {
        return m_App.AskYesNo(481, 0, MB_ICONQUESTION, 2, mq::ui::HandleOf(m_pFrame)) == IDYES;
    }
    void Restart() override {
        m_App.m_bRestartRequested = true;
        // The close is posted, not sent, so it runs after FinishSheet and ShowSettingsSheet have
        // returned.
        if (m_pFrame) m_pFrame->GetEventHandler()->AddPendingEvent(wxCloseEvent(wxEVT_CLOSE_WINDOW));
    }
    void SaveSettings(bool toPlugins) override {
        errno = 0;
        const bool saved =
            toPlugins ? m_App.SaveSettings() : m_App.CXMLAppSettings::SaveSettings(m_App.m_strSettingsPath);
        // errno is read right after the save, before the message-box settings are saved, since
        // that save may change it. The message-box settings are saved whether or not the main save
        // worked.
        const int error = errno;
        m_App.CMessageBoxEx::SaveSettings();
        if (!saved) {
            Tell(CString::Formatted(u"The settings could not be saved to %s: %S.", m_App.m_strSettingsPath,
                                    std::string(error ? std::strerror(error) : "unknown error")));
        }
    }

private:
    CMainFrame* m_pFrame;
    CAppGlobal& m_App;
};

}  // namespace

// Returns false with no frame or when the dialog is cancelled; otherwise it finishes the sheet and
// returns true. The store, the actions and the sheet live on this stack frame, so the store and
// actions outlive the sheet that uses them.
bool ShowSettingsSheet(CMainFrame* frame) {
    if (!frame) return false;
    CAppGlobal* state = &frame->GetApp();
    CAppSettingsStore store(*state);
    CSystemSheetActions actions;
    CAppPropertySheet sheet(frame, store, actions);
    // Whether the update check can be offered comes from the frame, before the dialog is shown.
    sheet.OfferUpdateCheck(frame->HasUpdateCheck());
    if (sheet.ShowModal() != wxID_OK) return false;
    CSheetEnd end(frame, *state);
    FinishSheet(sheet.Result(), end);
    return true;
}
