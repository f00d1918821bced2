/*
 * Reads the wizard's values from the settings store when constructed. On Finish it checks the
 * Settings page's text lengths and creates any missing folders, and it writes the values back in a
 * fixed order only if every check passes. WizardLinks picks a page's links and drops any whose
 * address has no http, https or mailto scheme. SetShowTooltips and Cancel write to the store at
 * once; a failed Finish writes nothing and points back to the Settings page.
 */
#include "StartWizardModel.h"

#include "ResStrings.h"

namespace mq::shell {
namespace {

// Registers string 528 so that LoadResString(528) in InstallText finds it.
const ResStringEntry kStrings[] = {
    {528, u" (INSTALLED!)"},
};
const mq::CResStringRegistrar kRegistrar(kStrings);

}  // namespace

std::vector<CWizardLink> WizardLinks(int page, const CWebLinkAddresses& addresses) {
    // A link whose address is empty stays hidden.
    std::vector<CWizardLink> links;
    if (page == kWelcomePage) {
        links = {{u"site_link", u"site_para", addresses.home}};
    } else if (page == kDemoPage) {
        links = {{u"contact_link", u"contact_item", addresses.contact},
                 {u"site_link", u"site_item", addresses.home},
                 {u"blog_link", u"blog_item", addresses.blog},
                 {u"mail_link", u"mail_item", addresses.supportMail}};
    }
    // Links are removed after the page's list is built, so a page can end up with none of its
    // links.
    std::erase_if(links, [](const CWizardLink& link) {
        // Find returns -1 when there is no colon, so Left(0) yields an empty scheme and the link
        // is dropped; for "mailto:x", Find gives 6 and Left(7) gives "mailto:", which is kept.
        const CString scheme = link.address.Left(link.address.Find(u':') + 1);
        return scheme.CompareNoCase(u"https:") != 0 && scheme.CompareNoCase(u"http:") != 0 &&
               scheme.CompareNoCase(u"mailto:") != 0;
    });
    return links;
}

CStartWizardModel::CStartWizardModel(ISettingsStore& store, ISheetActions& actions)
    : m_Store(store), m_Actions(actions) {
    LoadSettings();
}

void CStartWizardModel::LoadSettings() {
    ISettingsStore& store = m_Store;
    settings.showTooltips = store.GetBool(u"ShowBallonTooltip");
    settings.author = store.GetValue(u"AuthorName");
    settings.useProxy = store.GetBool(u"ProxyEnable");
    settings.login = store.GetProtectedString(u"ProxyLogin");
    settings.password = store.GetProtectedString(u"ProxyPassword");
    settings.snapshotsFolder = store.GetValue(u"ResultArchivePath");
    settings.vigiletsFolder = store.GetValue(u"VigiletsPath");
    installedBefore = store.GetBool(u"InstalledDemoData");
    // Data installed before is not offered again by default.
    install = store.GetBool(u"InstallDemoData") && !installedBefore;
}

CString CStartWizardModel::ValidateSettings() const {
    // Fields are checked in this order, and only the first failing field's message is returned.
    for (const auto& [text, max] :
         {std::pair{&settings.login, kTextMax}, std::pair{&settings.password, kTextMax},
          std::pair{&settings.snapshotsFolder, kFolderMax}, std::pair{&settings.vigiletsFolder, kFolderMax}}) {
        const CString message = CheckLength(*text, max);
        if (!message.IsEmpty()) return message;
    }
    return CString();
}

void CStartWizardModel::SetShowTooltips(bool show) {
    settings.showTooltips = show;
    m_Store.SetBool(u"ShowBallonTooltip", show);
}

void CStartWizardModel::Cancel(bool dontShowAgain) { m_Store.SetBool(u"ShowStartupWizard", !dontShowAgain); }

CWizardFinish CStartWizardModel::Finish(bool dontShowAgain) {
    CWizardFinish result;
    result.message = ValidateSettings();
    // Folders are only made once the length checks pass, and a failure on the snapshots folder
    // stops before the vigilets folder is made.
    for (const CString* folder : {&settings.snapshotsFolder, &settings.vigiletsFolder}) {
        if (!result.message.IsEmpty()) break;
        result.message = MakeMissingFolder(m_Actions, *folder);
    }
    if (!result.message.IsEmpty()) {
        result.page = kSettingsPage;
        return result;
    }
    // Nothing reaches the store before this point, so a refused Finish leaves every setting
    // unchanged.
    m_Store.SetBool(u"ShowStartupWizard", !dontShowAgain);
    m_Store.SetBool(u"ProxyEnable", settings.useProxy);
    m_Store.SetProtectedString(u"ProxyLogin", settings.login);
    m_Store.SetProtectedString(u"ProxyPassword", settings.password);
    m_Store.SetBool(u"ShowBallonTooltip", settings.showTooltips);
    m_Store.SetValue(u"AuthorName", settings.author);
    m_Store.SetValue(u"ResultArchivePath", settings.snapshotsFolder);
    m_Store.SetValue(u"VigiletsPath", settings.vigiletsFolder);
    m_Store.SetBool(u"InstallDemoData", install);
    result.end = true;
    return result;
}

CString CStartWizardModel::InstallText() const {
    CString text = u"I want to install the demonstration data";
    // Appends string 528 only when the data was installed before.
    if (installedBefore) text += LoadResString(528);
    return text;
}

}  // namespace mq::shell
