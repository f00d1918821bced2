// The settings sheet (caption 477): four pages listed on the left, 100 wide, no Apply. It shows
// the model's values (AppPropertySheetModel.h) and hands back what the user typed; OK asks the
// model and either ends or shows the failed check with its page selected. GUI thread only.
#pragma once

#include "AppPropertySheetModel.h"

#include <wx/propdlg.h>

#include <array>

class CMainFrame;
class wxCheckBox;
class wxTextCtrl;

// What OK does beyond the settings, for the real program.
class CSystemSheetActions : public mq::shell::ISheetActions {
public:
    bool MakeFolder(const CString& path, CString& error) override;
    bool SetAutostart(bool on, CString& error) override;
};

class CAppPropertySheet : public wxPropertySheetDialog {
public:
    // Control ids of the pages (several pages reuse a number, as their dialogs did).
    enum {
        kCloseToTray = 1081,
        kMinimizeToTray = 1077,
        kShowBalloon = 1082,
        kRunAtStartup = 1083,
        kCheckUpdates = 1084,
        kShowWizard = 1085,
        kProxyEnable = 1074,
        kProxyLogin = 1086,
        kProxyPassword = 1087,
        kAuthor = 1076,
        kDefaultName = 1077,
        kPeriod = 1078,
        kPeriodSpin = 1079,
        kThreadCount = 1080,
        kThreadSpin = 1081,
        kTempPath = 1082,
        kVigiletsPath = 1108,
        kArchiveFolder = 1083,
        kSecondLine = 1075,
        kShortTextMax = 1084,
        kShortTextSpin = 1085,
        kDateColumn = 1076,
        kIdColumn = 1078,
        kShortTextColumn = 1077,
    };

    CAppPropertySheet(wxWindow* parent, mq::shell::ISettingsStore& store, mq::shell::ISheetActions& actions);

    mq::shell::CAppPropertySheetModel& Model() { return m_Model; }
    const mq::shell::CSheetOkResult& Result() const { return m_Result; }
    // The page window of `page` (SheetPage) and a control on it.
    wxWindow* GetPageWindow(int page) const { return m_Pages[static_cast<size_t>(page)]; }
    wxWindow* FindControl(int page, int id) const;
    // OK: the typed values into the model, then its checks; ends the sheet or shows why not.
    void OnOK();
    // The message of the last failed check (also shown in a box unless `quiet`).
    const CString& LastMessage() const { return m_strMessage; }
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    // Without a program description to read there is no update check: its option is greyed and
    // unticked, and OK keeps the stored setting.
    void OfferUpdateCheck(bool offered);

private:
    wxWindow* BuildInterfacePage();
    wxWindow* BuildTasksPage();
    wxWindow* BuildArchivePage();
    wxWindow* BuildWebPage();
    // A number field with its spin button; `step` per press.
    wxTextCtrl* NumberField(wxWindow* page, wxSizer* sizer, const char* label, int id, int spinId, int step,
                            const CString& value);
    wxTextCtrl* FolderField(wxWindow* page, wxSizer* sizer, const char* label, int id, const CString& value);
    void OnUseProxyClicked();
    void ReadPages();
    bool Checked(int page, int id) const;
    CString Text(int page, int id) const;

    mq::shell::CAppPropertySheetModel m_Model;
    mq::shell::CSheetOkResult m_Result;
    std::array<wxWindow*, mq::shell::kPageCount> m_Pages{};
    CString m_strMessage;
    bool m_bQuiet = false;
    bool m_bUpdateCheckOffered = true;
};

// Command 456 of the main window: the sheet over the application's settings, modal; after OK
// the user is told what could not be done, then asked for the restart (question 481) or the
// settings are saved. True when the sheet ended with OK.
bool ShowSettingsSheet(CMainFrame* frame);
