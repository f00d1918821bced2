// The bug-report dialog (479): offers to mail the report of a crash with the chosen files to the
// maker. The start-up offers it in previous-run mode when an earlier crash left a report; there
// Cancel deletes the report and the dump, with the copies an earlier mail was handed. What it
// does is CExceptionReport's.
#pragma once

#include "CommonFunctions.h"
#include "ExceptionReport.h"

#include <wx/dialog.h>

#include <functional>

class wxCheckBox;
class wxStaticText;

class CExceptionDlg : public wxDialog, public CCommonFunctions {
public:
    enum {
        kIdd = 479,
        kCrashFilesCheck = 1089,
        kRegistryCheck = 1093,
        kSettingsCheck = 1092,
        kProblemText = 1090,
    };
    // Shows the outcome of a send to the user (text, error or not).
    using Notifier = std::function<void(const CString& text, bool error)>;

    // `paths`: the report, dump and settings of this installation.
    CExceptionDlg(wxWindow* parent, const CBugReportPaths& paths);

    void SetPreviousRunMode(bool previousRun) { m_bPreviousRun = previousRun; }
    bool IsPreviousRunMode() const { return m_bPreviousRun; }
    bool ReportFilesExist() const { return CExceptionReport::ReportFilesExist(m_Paths); }
    CString BuildReportBody() const { return CExceptionReport::BuildReportBody(); }
    // Sends the report (the boxes' choice) and tells the user the outcome; true.
    bool SendReport(const CString& recipient, const CString& body);

    // Seams for tests: the mail program and the message shown afterwards.
    void SetMailer(CExceptionReport::Mailer mailer) { m_Mailer = std::move(mailer); }
    void SetNotifier(Notifier notifier) { m_Notifier = std::move(notifier); }

    // Builds the controls in the mode chosen; called by ShowModal.
    void OnInitDialog();
    void OnOK();
    void OnCancel();
    int ShowModal() override;

    wxCheckBox* GetCheck(int id) const;
    wxStaticText* GetProblemText() const { return m_pProblemText; }

private:
    CBugReportPaths m_Paths;
    wxCheckBox* m_pCrashFiles = nullptr;
    wxCheckBox* m_pRegistry = nullptr;
    wxCheckBox* m_pSettings = nullptr;
    wxStaticText* m_pProblemText = nullptr;
    bool m_bPreviousRun = false;
    bool m_bInitialised = false;
    CExceptionReport::Mailer m_Mailer;
    Notifier m_Notifier;
};
