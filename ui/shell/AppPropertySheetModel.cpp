/*
 * Reads the four pages' values from a settings store when the model is built, checks them on OK,
 * then writes them back. OnOK goes in three stages and stops at the first failure, returning the
 * page and message for the sheet to show: it checks each shown page, then makes the folders those
 * pages name, then writes. Each write compares the stored value with the new one to decide whether
 * a restart is needed. FinishSheet turns that result into notices, a save and perhaps a restart.
 */
#include "AppPropertySheetModel.h"

#include "CommonFunctions.h"
#include "XMLAppSettings.h"

#include <climits>

namespace mq::shell {

// ---- the application's store

CString CAppSettingsStore::GetValue(const CString& name) const { return m_Settings.GetValue(name); }
// Each store member forwards unchanged to the wrapped settings object, so the model sees only
// ISettingsStore and another store can stand in.
int CAppSettingsStore::GetInt(const CString& name) const { return m_Settings.GetInt(name); }
bool CAppSettingsStore::GetBool(const CString& name) const { return m_Settings.GetBool(name); }
CString CAppSettingsStore::GetProtectedString(const CString& name) const { return m_Settings.GetProtectedString(name); }
void CAppSettingsStore::SetValue(const CString& name, const CString& value) { m_Settings.SetValue(name, value); }
void CAppSettingsStore::SetInt(const CString& name, int value) { m_Settings.SetInt(name, value); }
void CAppSettingsStore::SetBool(const CString& name, bool value) { m_Settings.SetBool(name, value); }
void CAppSettingsStore::SetProtectedString(const CString& name, const CString& value) {
    m_Settings.SetProtectedString(name, value);
}

// ---- checks

CString CheckInteger(const CString& text, int min, int max, int& value) {
    // Trimming comes first, so "  42 " passes as 42; a leading '-' or '+' is stepped over by
    // starting the digit loop at 1.
    CString trimmed = text;
    trimmed.Trim();
    int k = 0;
    const bool negative = !trimmed.IsEmpty() && (trimmed[0] == u'-' || trimmed[0] == u'+');
    if (negative) k = 1;
    long long number = 0;
    bool digits = false;
    for (; k < trimmed.GetLength(); ++k) {
        const char16_t c = trimmed[k];
        if (c < u'0' || c > u'9') return u"Enter an integer.";
        digits = true;
        // Digits stop being added once the number passes INT_MAX, so the long long cannot overflow
        // yet stays above any int limit: "99999999999" stops at 9999999999 and gets the between
        // message.
        if (number <= INT_MAX) number = number * 10 + (c - u'0');
    }
    // A lone sign such as "+" leaves no digits and gets the plain message.
    if (!digits) return u"Enter an integer.";
    if (trimmed[0] == u'-') number = -number;
    // Worked example: "3" against 5 and 86400 gives "Enter an integer between 5 and 86400.", and
    // on every failure `value` is left as it was.
    if (number < min || number > max) return CString::Formatted(u"Enter an integer between %i and %i.", min, max);
    value = static_cast<int>(number);
    return CString();
}

CString CheckLength(const CString& text, int max) {
    return text.GetLength() > max ? CString::Formatted(u"Enter no more than %i characters.", max) : CString();
}

CString WithSlash(const CString& folder) {
    // Only '/' counts as a final separator: "tmp" becomes "tmp/", "tmp/" stays, and an empty text
    // stays empty so the later steps treat it as no folder.
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/') return folder;
    return folder + u"/";
}

CString MakeMissingFolder(ISheetActions& actions, const CString& folder) {
    CString error;
    // An empty folder never reaches the actions; otherwise creation is tried, and the action's own
    // error, when it gives one, goes on a second line.
    if (folder.IsEmpty() || actions.MakeFolder(folder, error)) return CString();
    CString message = CString::Formatted(u"The folder %s cannot be created.", folder);
    if (!error.IsEmpty()) message += CString(u"\n") + error;
    return message;
}

CSpinResult Spin(const CString& text, int delta, int step) {
    // An empty field ignores the press (Unchanged).
    if (text.IsEmpty()) return {};
    const int number = CCommonFunctions::TextToInt(text);
    // The lower arrow (delta >= 0) at zero or less beeps and keeps the typed text; the upper arrow
    // still works there, e.g. "0" with step 5 gives "5".
    if (number <= 0 && delta >= 0) return {CSpinResult::Beep, text};
    // This is long long so that number + step cannot overflow: "10", delta -1, step 5 gives "15";
    // "3", delta +1, step 5 gives -2, which is clamped to "0".
    long long value = static_cast<long long>(number) - static_cast<long long>(delta) * step;
    if (value < 0) value = 0;
    if (value > INT_MAX) value = INT_MAX;
    return {CSpinResult::Changed, CString::Formatted(u"%i", static_cast<int>(value))};
}

// ---- the sheet

CAppPropertySheetModel::CAppPropertySheetModel(ISettingsStore& store, ISheetActions& actions)
    : m_Store(store), m_Actions(actions) {
    // Every page is read here, shown or not; numbers become text because the fields keep what is
    // typed, and folders gain their slash so that typed and stored forms compare alike.
    interfaceValues = {store.GetBool(u"CloseToTray"),       store.GetBool(u"MinimizeToTray"),
                       store.GetBool(u"ShowBallonTooltip"), store.GetBool(u"RunAsWinStartup"),
                       store.GetBool(u"CheckUpdates"),      store.GetBool(u"ShowStartupWizard")};
    web = {store.GetBool(u"ProxyEnable"), store.GetProtectedString(u"ProxyLogin"),
           store.GetProtectedString(u"ProxyPassword")};
    tasks = {store.GetValue(u"AuthorName"),
             store.GetValue(u"DefaultTaskName"),
             CString::Formatted(u"%i", store.GetInt(u"AnalyzeTaskPeriodSec")),
             CString::Formatted(u"%i", store.GetInt(u"TaskThreadMaxCount")),
             WithSlash(store.GetValue(u"TempPath")),
             WithSlash(store.GetValue(u"VigiletsPath"))};
    archive = {WithSlash(store.GetValue(u"ResultArchivePath")),
               store.GetBool(u"ResultArchiveShowSecondLine"),
               CString::Formatted(u"%i", store.GetInt(u"ResultArchiveShortTextMax")),
               store.GetBool(u"ResultArchiveDateColumn"),
               store.GetBool(u"ResultArchiveGTIDColumn"),
               store.GetBool(u"ResultArchiveShorttextColumn")};
}

// Only the first failing check's message is kept, in the order listed; `number` takes the parsed
// values and is dropped. The Interface page has no checks and passes.
CString CAppPropertySheetModel::Validate(int page) const {
    int number = 0;
    CString message;
    auto first = [&message](const CString& check) {
        if (message.IsEmpty()) message = check;
    };
    switch (page) {
        case kWebPage:
            first(CheckLength(web.login, kTextMax));
            first(CheckLength(web.password, kTextMax));
            break;
        case kTasksPage:
            first(CheckLength(tasks.author, kTextMax));
            first(CheckLength(tasks.defaultName, kTextMax));
            first(CheckInteger(tasks.period, 5, 86400, number));
            first(CheckInteger(tasks.threadCount, 1, 5, number));
            first(CheckLength(tasks.tempPath, kFolderMax));
            first(CheckLength(tasks.vigiletsPath, kFolderMax));
            break;
        case kArchivePage:
            first(CheckLength(archive.folder, kFolderMax));
            first(CheckInteger(archive.shortTextMax, 100, 1000, number));
            break;
        default: break;
    }
    return message;
}

CSheetOkResult CAppPropertySheetModel::OnOK() {
    CSheetOkResult result;
    // The order OK takes the pages in.
    const int order[] = {kInterfacePage, kWebPage, kTasksPage, kArchivePage};
    // Pages never shown are skipped here and in the later stages, so their stored settings stay as
    // they are; the first failing page returns with `end` still false.
    for (int page : order) {
        if (!WasShown(page)) continue;
        const CString message = Validate(page);
        if (!message.IsEmpty()) {
            result.page = page;
            result.message = message;
            return result;
        }
    }
    // A folder that cannot be made would stop every run at the next start: the sheet stays open.
    std::vector<std::pair<int, CString>> folders;
    // Folders are tried only after every check passed, so a too-long path is never made; nothing
    // reaches the store until all exist, though folders earlier in the list may already have been
    // made when a later one fails.
    if (WasShown(kTasksPage)) {
        folders.emplace_back(kTasksPage, WithSlash(tasks.tempPath));
        folders.emplace_back(kTasksPage, WithSlash(tasks.vigiletsPath));
    }
    if (WasShown(kArchivePage)) folders.emplace_back(kArchivePage, WithSlash(archive.folder));
    for (const auto& [page, folder] : folders) {
        const CString message = MakeMissingFolder(m_Actions, folder);
        if (!message.IsEmpty()) {
            result.page = page;
            result.message = message;
            return result;
        }
    }
    // Each shown page is written even after another has asked for a restart; the flags are only
    // ORed together.
    bool restart = false;
    if (WasShown(kInterfacePage)) restart |= WriteInterface(result);
    if (WasShown(kWebPage)) restart |= WriteWeb();
    if (WasShown(kTasksPage)) restart |= WriteTasks();
    if (WasShown(kArchivePage)) restart |= WriteArchive();
    result.end = true;
    result.restartNeeded = restart;
    return result;
}

bool CAppPropertySheetModel::WriteInterface(CSheetOkResult& result) {
    const bool oldStartup = m_Store.GetBool(u"RunAsWinStartup");
    const bool oldUpdates = m_Store.GetBool(u"CheckUpdates");
    const bool oldWizard = m_Store.GetBool(u"ShowStartupWizard");
    bool startup = interfaceValues.runAtStartup;
    if (startup != oldStartup) {
        CString error;
        // Autostart is touched only when the box differs from the store. A failure does not stop
        // OK: it keeps the old value stored and adds the error to the notices.
        if (!m_Actions.SetAutostart(startup, error)) {
            // The setting keeps saying what the desktop session does.
            result.notices.push_back(error);
            startup = oldStartup;
        }
    }
    m_Store.SetBool(u"CloseToTray", interfaceValues.closeToTray);
    m_Store.SetBool(u"MinimizeToTray", interfaceValues.minimizeToTray);
    m_Store.SetBool(u"ShowBallonTooltip", interfaceValues.showBalloon);
    m_Store.SetBool(u"RunAsWinStartup", startup);
    m_Store.SetBool(u"CheckUpdates", interfaceValues.checkUpdates);
    m_Store.SetBool(u"ShowStartupWizard", interfaceValues.showWizard);
    // Only autostart, update checks and the wizard ask for a restart; the tray and balloon options
    // take none.
    return startup != oldStartup || interfaceValues.checkUpdates != oldUpdates ||
           interfaceValues.showWizard != oldWizard;
}

bool CAppPropertySheetModel::WriteWeb() {
    const bool oldEnable = m_Store.GetBool(u"ProxyEnable");
    const CString oldLogin = m_Store.GetProtectedString(u"ProxyLogin");
    const CString oldPassword = m_Store.GetProtectedString(u"ProxyPassword");
    m_Store.SetBool(u"ProxyEnable", web.proxyEnable);
    m_Store.SetProtectedString(u"ProxyLogin", web.login);
    m_Store.SetProtectedString(u"ProxyPassword", web.password);
    // Login and password compare without letter case, so a change of case alone is stored yet asks
    // no restart.
    return web.proxyEnable != oldEnable || web.login.CompareNoCase(oldLogin) != 0 ||
           web.password.CompareNoCase(oldPassword) != 0;
}

bool CAppPropertySheetModel::WriteTasks() {
    const int oldPeriod = m_Store.GetInt(u"AnalyzeTaskPeriodSec");
    const int oldThreads = m_Store.GetInt(u"TaskThreadMaxCount");
    const CString oldTemp = WithSlash(m_Store.GetValue(u"TempPath"));  // "a" and "a/" are one folder
    const CString oldVigilets = WithSlash(m_Store.GetValue(u"VigiletsPath"));
    int period = 0, threads = 0;
    // The messages are ignored: this runs only after Validate passed the page, so both texts parse
    // within range.
    CheckInteger(tasks.period, 5, 86400, period);
    CheckInteger(tasks.threadCount, 1, 5, threads);
    const CString temp = WithSlash(tasks.tempPath);
    const CString vigilets = WithSlash(tasks.vigiletsPath);
    m_Store.SetValue(u"AuthorName", tasks.author);
    m_Store.SetValue(u"DefaultTaskName", tasks.defaultName);
    m_Store.SetInt(u"AnalyzeTaskPeriodSec", period);
    m_Store.SetInt(u"TaskThreadMaxCount", threads);
    m_Store.SetValue(u"TempPath", temp);
    m_Store.SetValue(u"VigiletsPath", vigilets);
    // Author and default name ask no restart. Paths compare with their slash and without letter
    // case, so a stored "a" and a typed "A/" count as unchanged.
    return period != oldPeriod || threads != oldThreads || vigilets.CompareNoCase(oldVigilets) != 0 ||
           temp.CompareNoCase(oldTemp) != 0;
}

bool CAppPropertySheetModel::WriteArchive() {
    const CString oldFolder = WithSlash(m_Store.GetValue(u"ResultArchivePath"));
    const bool oldShortText = m_Store.GetBool(u"ResultArchiveShorttextColumn");
    const bool oldSecondLine = m_Store.GetBool(u"ResultArchiveShowSecondLine");
    const bool oldDate = m_Store.GetBool(u"ResultArchiveDateColumn");
    const bool oldId = m_Store.GetBool(u"ResultArchiveGTIDColumn");
    int shortTextMax = 0;
    // As in WriteTasks, Validate already passed, so this only parses the number.
    CheckInteger(archive.shortTextMax, 100, 1000, shortTextMax);
    const CString folder = WithSlash(archive.folder);
    m_Store.SetValue(u"ResultArchivePath", folder);
    m_Store.SetInt(u"ResultArchiveShortTextMax", shortTextMax);
    m_Store.SetBool(u"ResultArchiveShowSecondLine", archive.secondLine);
    m_Store.SetBool(u"ResultArchiveDateColumn", archive.dateColumn);
    m_Store.SetBool(u"ResultArchiveGTIDColumn", archive.idColumn);
    m_Store.SetBool(u"ResultArchiveShorttextColumn", archive.shortTextColumn);
    // The restart answer rests on the folder and the four check boxes; the short-text limit is
    // written without one.
    return folder.CompareNoCase(oldFolder) != 0 || archive.shortTextColumn != oldShortText ||
           archive.secondLine != oldSecondLine || archive.dateColumn != oldDate || archive.idColumn != oldId;
}

void FinishSheet(const CSheetOkResult& result, ISheetEnd& end) {
    if (!result.end) return;
    for (const CString& notice : result.notices) end.Tell(notice);
    if (!result.restartNeeded) {
        end.SaveSettings(true);
        return;
    }
    // With a restart pending the plug-ins are not handed the new values; Restart runs only on Yes.
    end.SaveSettings(false);
    if (end.AskRestart()) end.Restart();
}

}  // namespace mq::shell
