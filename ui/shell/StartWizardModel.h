// The start wizard's decisions without a window: the values its pages start with, the buttons
// of each page, the check of the Settings page, what Cancel and Finish write and in which order,
// and the texts that depend on the settings. The wizard (StartWizardDlg.h) shows these values and
// hands back what the user chose. Everything is written to the settings in memory; the caller
// saves them (Finish) or not (Cancel).
#pragma once

#include "AppPropertySheetModel.h"
#include "CString.h"
#include "LookAndLinks.h"

#include <vector>

namespace mq::shell {

// The wizard's pages in their order.
enum WizardPage { kWelcomePage = 0, kSettingsPage = 1, kDemoPage = 2, kWizardPageCount = 3 };

// The Settings page's values.
struct CWizardSettings {
    bool showTooltips = false;  // 1105 ShowBallonTooltip
    bool useProxy = false;      // 1102 ProxyEnable
    CString login;              // 1103 ProxyLogin (protected), at most 255
    CString password;           // 1104 ProxyPassword (protected), at most 255
    CString author;             // 1101 AuthorName
    CString snapshotsFolder;    // 1084 ResultArchivePath, at most 261
    CString vigiletsFolder;     // 1100 VigiletsPath, at most 261
};

// What Finish came to.
struct CWizardFinish {
    bool end = false;  // the wizard ends with Finish
    int page = -1;     // otherwise the page to show, with `message`
    CString message;
};

// A link of a wizard page whose address the program sets: the link element, the element that
// shows it (hidden until the link has an address) and the address.
struct CWizardLink {
    const char16_t* linkId;
    const char16_t* containerId;
    CString address;
};
// The links of the Welcome or Demo page that have an address (http, https or mailto) among the
// maker's `addresses`.
std::vector<CWizardLink> WizardLinks(int page, const CWebLinkAddresses& addresses = CWebLinkAddresses::Program());

class CStartWizardModel {
public:
    // Reads the pages' values (LoadSettings).
    CStartWizardModel(ISettingsStore& store, ISheetActions& actions);

    // The Settings page's values and the Demo page's choice from the settings.
    void LoadSettings();

    // The check of the Settings page: the message of the first field that fails, else empty.
    CString ValidateSettings() const;
    // 1105 clicked: the choice is written at once, so that the following pages' tips follow it.
    void SetShowTooltips(bool show);
    // Whether the tips are on now.
    bool TipsEnabled() const { return m_Store.GetBool(u"ShowBallonTooltip"); }

    // Cancel: `ShowStartupWizard` becomes the opposite of "Don't show again"; nothing else.
    void Cancel(bool dontShowAgain);
    // Finish: the Settings page is checked and its missing folders made; when either fails,
    // nothing is written and the result names the page. Otherwise `ShowStartupWizard`, then the
    // Settings page in its order (ProxyEnable, ProxyLogin, ProxyPassword, ShowBallonTooltip,
    // AuthorName, ResultArchivePath, VigiletsPath), then `InstallDemoData`.
    CWizardFinish Finish(bool dontShowAgain);

    // The text of radio 1097, with " (INSTALLED!)" when the data was installed before.
    CString InstallText() const;

    CWizardSettings settings;
    bool install = false;          // 1097 selected; 1098 is its opposite
    bool installedBefore = false;  // InstalledDemoData

private:
    ISettingsStore& m_Store;
    ISheetActions& m_Actions;
};

}  // namespace mq::shell
