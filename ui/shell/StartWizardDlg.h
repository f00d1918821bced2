// The start wizard (caption 525): three pages that greet the user, take the personal settings
// (tips, proxy, author, folders) and offer the demonstration data, with a "Don't show again"
// box at the bottom left. It shows the model's values (StartWizardModel.h) and hands back what
// the user chose; the settings change in memory only, the caller saves them. Every page has a
// balloon tip of the training system (CPropertyPageBase). GUI thread only.
#pragma once

#include "BallonToolTip.h"
#include "StartWizardModel.h"

#include <wx/wizard.h>

#include <array>
#include <functional>
#include <vector>

class CMainFrame;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
namespace mq::ui {
class CHtmlCtrlEx;
}

// A wizard page with a balloon tip of the training system: created with the page (title 531),
// switched off on activation when `ShowBallonTooltip` is off, hidden when the page is left.
class CPropertyPageBase : public wxWizardPageSimple {
public:
    // `tipsEnabled` reads `ShowBallonTooltip`; `shownTips` is the application's list of tips shown.
    CPropertyPageBase(wxWizard* parent, std::vector<int>* shownTips, std::function<bool()> tipsEnabled);

    // The tip is created with the page as owner.
    virtual void OnInitDialog();
    // The page becomes the active one.
    virtual void OnSetActive();
    // The page is left.
    virtual void OnKillActive();

    CMFCBallonToolTip& Tip() { return m_Tip; }

protected:
    // A heading with the page's title at the top of `sizer`.
    void AddTitle(wxSizer* sizer, const char* title);

private:
    CMFCBallonToolTip m_Tip;
    std::vector<int>* m_pShownTips;
    std::function<bool()> m_TipsEnabled;
};

class CStartWizardDlg : public wxWizard {
public:
    enum {
        kDontShowAgain = 527,
        kHtmlControl = 5,
        kWelcomePlaceholder = 1095,
        kDemoPlaceholder = 1099,
        kInstall = 1097,
        kDoNotInstall = 1098,
        kRecommended = 1107,
        kShowTooltips = 1105,
        kUseProxy = 1102,
        kLogin = 1103,
        kPassword = 1104,
        kAuthor = 1101,
        kSnapshotsFolder = 1084,
        kVigiletsFolder = 1100,
    };

    // `links`: the maker's addresses the pages' links lead to (those without one stay hidden).
    CStartWizardDlg(wxWindow* parent, mq::shell::ISettingsStore& store, mq::shell::ISheetActions& actions,
                    std::vector<int>* shownTips, int captionId = 525,
                    const mq::shell::CWebLinkAddresses& links = mq::shell::CWebLinkAddresses::Program());
    ~CStartWizardDlg() override;

    // Runs the wizard modally from the first page; true when it ended with Finish.
    bool Run();
    // Shows the wizard without waiting, on the first page (tests); it goes away when it ends.
    void ShowModeless();

    mq::shell::CStartWizardModel& Model() { return m_Model; }
    const mq::shell::CWebLinkAddresses& WebLinks() const { return m_Links; }
    CPropertyPageBase* GetWizardPage(int page) const { return m_Pages[static_cast<size_t>(page)]; }
    int GetActivePage() const;
    wxCheckBox* GetDontShowAgain() const { return m_pDontShowAgain; }
    mq::ui::CHtmlCtrlEx* GetHtml(int page) const;
    wxWindow* FindControl(int page, int id) const;
    // The message of the last refused step (also shown in a box unless `quiet`).
    const CString& LastMessage() const { return m_strMessage; }
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }

private:
    void OnInitDialog();
    void OnMoving(wxMoveEvent& event);
    void OnCancelWizard(wxWizardEvent& event);
    void OnPageChanging(wxWizardEvent& event);
    void OnPageChanged(wxWizardEvent& event);
    // The shown page's first control takes the keyboard with its ring drawn ("Next" on a page
    // without one).
    void GiveKeyboardToPage();
    // Finish: the chosen values into the model, then its checks; true when the wizard may end.
    bool OnFinishWizard();
    void ReadPages();
    void Tell(const CString& message);

    mq::shell::CStartWizardModel m_Model;
    mq::shell::CWebLinkAddresses m_Links;
    std::array<CPropertyPageBase*, mq::shell::kWizardPageCount> m_Pages{};
    wxCheckBox* m_pDontShowAgain = nullptr;
    CString m_strMessage;
    bool m_bQuiet = false;
};

// Step 8 of the start: the wizard over the application's settings, modal; true after Finish.
bool RunStartWizard(CMainFrame* frame);
