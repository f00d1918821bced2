/*
 * Offers to mail a crash report with the files the user selects. The controls are built lazily by
 * OnInitDialog when ShowModal runs, and the title and first text follow the mode that is set
 * before then. Yes builds the body and hands it, with the check boxes' choice, to
 * CExceptionReport. The outcome goes to the test notifier when one is set, otherwise to a message
 * box. No, and closing the window, end the dialog and, in previous-run mode, delete the report
 * files.
 */
#include "ExceptionDlg.h"

#include "CrashReport.h"
#include "ImageTable.h"
#include "LookAndLinks.h"
#include "ResStrings.h"
#include "WxText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

using mq::ui::ToWx;

namespace {

const ResStringEntry kStrings[] = {
    {234, u"My Quorrel has found out problems at the previous start."},
    {235, u"My Quorrel has found out problems"},
};
// Registers strings 234 and 235 so that LoadResString can return them for the previous-run title
// and text.
const mq::CResStringRegistrar kRegistrar(kStrings);

constexpr const char* kTitle = "My Quorrel is crashed!";

}  // namespace

// The default mailer is CCommonFunctions::SendMapiMail; tests replace it through SetMailer.
CExceptionDlg::CExceptionDlg(wxWindow* parent, const CBugReportPaths& paths)
    : wxDialog(parent, CExceptionDlg::kIdd, kTitle, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      m_Paths(paths), m_Mailer(&CCommonFunctions::SendMapiMail) {}

wxCheckBox* CExceptionDlg::GetCheck(int id) const {
    switch (id) {
        case kCrashFilesCheck: return m_pCrashFiles;
        case kRegistryCheck: return m_pRegistry;
        case kSettingsCheck: return m_pSettings;
        // Returns nullptr for an unknown id, and for every id before OnInitDialog has built the
        // boxes.
        default: return nullptr;
    }
}

int CExceptionDlg::ShowModal() {
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CExceptionDlg::OnInitDialog() {
    // The guard makes a second ShowModal reuse the existing controls instead of adding a second
    // set.
    if (m_bInitialised) return;
    m_bInitialised = true;
    if (m_bPreviousRun) SetTitle(ToWx(LoadResString(235)));

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY, mq::ui::GetImage(128, 0, wxSize(32, 32))), 0, wxRIGHT, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    m_pProblemText =
        new wxStaticText(this, kProblemText,
                         m_bPreviousRun ? ToWx(LoadResString(234))
                                        : wxString("The critical error is found and My Quorrel won't work normally!"));
    texts->Add(m_pProblemText, 0, wxBOTTOM, 6);
    auto* please = new wxStaticText(this, wxID_ANY,
                                    "Please, send us bug-report with the information about problem. Please specify "
                                    "your actions to this problem in the e-mail message.");
    please->Wrap(FromDIP(440));
    texts->Add(please);
    top->Add(texts, 1);
    column->Add(top, 0, wxEXPAND | wxALL, 10);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(new wxStaticText(this, wxID_ANY, "Wish to send the bug-report to the developers via e-mail?"), 0, wxALL,
                10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "Yes, I wish to improve My Quorrel!");
    ok->SetDefault();
    buttons->Add(ok, 1, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "No, thanks"));
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "These files will be attached to message");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 8, 16);
    m_pCrashFiles = new wxCheckBox(box, kCrashFilesCheck, "My Quorrel crash report and dump files");
    m_pRegistry = new wxCheckBox(box, kRegistryCheck, "The registry settings of My Quorrel");
    m_pSettings = new wxCheckBox(box, kSettingsCheck, "My Quorrel settings file");
    // The report itself always goes; the other two leave every secret out.
    for (wxCheckBox* check : {m_pCrashFiles, m_pRegistry, m_pSettings}) check->SetValue(true);
    // The box is disabled, so it stays checked and the crash files are always chosen.
    m_pCrashFiles->Disable();
    grid->Add(m_pCrashFiles);
    grid->Add(m_pRegistry);
    grid->Add(m_pSettings);
    group->Add(grid, 0, wxALL, 6);
    column->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    SetSizerAndFit(column);
    CentreOnParent();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // Closing the window takes the same path as No, including the deletion in previous-run mode.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

bool CExceptionDlg::SendReport(const CString& recipient, const CString& body) {
    CBugReportChoice choice;
    // A box that does not exist yet counts as checked, so a send before OnInitDialog attaches all
    // three kinds of file.
    choice.crashFiles = !m_pCrashFiles || m_pCrashFiles->GetValue();
    choice.registry = !m_pRegistry || m_pRegistry->GetValue();
    choice.settings = !m_pSettings || m_pSettings->GetValue();
    const bool opened = CExceptionReport::SendReport(recipient, body, m_Paths, choice, m_Mailer);
    const CString text = CExceptionReport::ResultMessage(opened);
    if (m_Notifier) {
        m_Notifier(text, !opened);
    } else {
        wxMessageDialog box(this, ToWx(text), "My Quorrel", wxOK | (opened ? wxICON_INFORMATION : wxICON_ERROR));
        box.ShowModal();
    }
    // The result is always true; whether the mail program opened is shown to the user only through
    // the notifier or the message box.
    return true;
}

void CExceptionDlg::OnOK() {
    const CString body = BuildReportBody();
    SendReport(mq::shell::BugReportRecipient(mq::shell::CWebLinkAddresses::Program()), body);
    EndModal(wxID_OK);
}

void CExceptionDlg::OnCancel() {
    if (m_bPreviousRun) CExceptionReport::DeleteReportFiles(m_Paths);
    EndModal(wxID_CANCEL);
}

int ShowCrashDialog() {
    const CString report = CrashReportPath();
    const int slash = report.ReverseFind(u'/');
    // The report's folder, with its trailing '/', locates the files. For example, "/home/u/My
    // Quorrel/My Quorrel.RPT" gives "/home/u/My Quorrel/". A path with no '/', such as the empty
    // one when no data folder was found, gives an empty folder.
    CExceptionDlg dialog(nullptr, CExceptionReport::PathsIn(slash < 0 ? CString() : report.Left(slash + 1)));
    dialog.ShowModal();
    return 1;
}
