// The settings sheet's decisions without a window: the four pages' values read from the settings,
// the checks of OK, what OK writes and whether the program must restart, the spin buttons' steps.
// The sheet (AppPropertySheet.h) shows these values and hands back what the user typed.
#pragma once

#include "CString.h"

#include <set>
#include <vector>

class CXMLAppSettings;

namespace mq::shell {

// The settings as the sheet reads and writes them.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual CString GetValue(const CString& name) const = 0;
    virtual int GetInt(const CString& name) const = 0;
    virtual bool GetBool(const CString& name) const = 0;
    virtual CString GetProtectedString(const CString& name) const = 0;
    virtual void SetValue(const CString& name, const CString& value) = 0;
    virtual void SetInt(const CString& name, int value) = 0;
    virtual void SetBool(const CString& name, bool value) = 0;
    virtual void SetProtectedString(const CString& name, const CString& value) = 0;
};

// The application's settings store.
class CAppSettingsStore : public ISettingsStore {
public:
    explicit CAppSettingsStore(CXMLAppSettings& settings) : m_Settings(settings) {}
    CString GetValue(const CString& name) const override;
    int GetInt(const CString& name) const override;
    bool GetBool(const CString& name) const override;
    CString GetProtectedString(const CString& name) const override;
    void SetValue(const CString& name, const CString& value) override;
    void SetInt(const CString& name, int value) override;
    void SetBool(const CString& name, bool value) override;
    void SetProtectedString(const CString& name, const CString& value) override;

private:
    CXMLAppSettings& m_Settings;
};

// What OK does beyond the settings.
class ISheetActions {
public:
    virtual ~ISheetActions() = default;
    // Makes a folder that is missing; false with `error` saying why.
    virtual bool MakeFolder(const CString& path, CString& error) = 0;
    // The start with the desktop session; false with `error` naming the file.
    virtual bool SetAutostart(bool on, CString& error) = 0;
};

// The pages in the order the list shows them.
enum SheetPage { kInterfacePage = 0, kTasksPage = 1, kArchivePage = 2, kWebPage = 3, kPageCount = 4 };

struct CInterfaceValues {
    bool closeToTray = false;     // 1081 CloseToTray
    bool minimizeToTray = false;  // 1077 MinimizeToTray
    bool showBalloon = false;     // 1082 ShowBallonTooltip
    bool runAtStartup = false;    // 1083 RunAsWinStartup
    bool checkUpdates = false;    // 1084 CheckUpdates
    bool showWizard = false;      // 1085 ShowStartupWizard
};
struct CWebValues {
    bool proxyEnable = false;  // 1074
    CString login;             // 1086, at most 255
    CString password;          // 1087, at most 255
};
// Number fields are kept as typed: OK checks them.
struct CTasksValues {
    CString author;        // 1076, at most 255
    CString defaultName;   // 1077, at most 255
    CString period;        // 1078, 5 to 86400
    CString threadCount;   // 1080, 1 to 5
    CString tempPath;      // 1082, at most 261
    CString vigiletsPath;  // 1108, at most 261
};
struct CArchiveValues {
    CString folder;  // 1083, at most 261
    bool secondLine = false;
    CString shortTextMax;  // 1084, 100 to 1000
    bool dateColumn = false;
    bool idColumn = false;
    bool shortTextColumn = false;
};

// What OK came to.
struct CSheetOkResult {
    bool end = false;  // the sheet ends with OK
    int page = -1;     // otherwise the page to select, with `message`
    CString message;
    bool restartNeeded = false;
    std::vector<CString> notices;  // to tell the user after the sheet has ended
};

// The field limits and their messages.
inline constexpr int kTextMax = 255;
inline constexpr int kFolderMax = 261;
// "Enter an integer." or "Enter an integer between %1 and %2." filled in; empty when `text` is a
// whole number from `min` to `max`, which goes to `value`.
CString CheckInteger(const CString& text, int min, int max, int& value);
// "Enter no more than %1 characters." filled in; empty when `text` is short enough.
CString CheckLength(const CString& text, int max);
// A folder text with a "/" at its end (an empty text stays empty).
CString WithSlash(const CString& folder);
// Makes `folder` when it is missing (nothing for an empty text); the message naming it when it
// cannot be made, else empty.
CString MakeMissingFolder(ISheetActions& actions, const CString& folder);

// A spin button's press: the field's new text, a beep, or nothing.
struct CSpinResult {
    enum Kind { Unchanged, Changed, Beep };
    Kind kind = Unchanged;
    CString text;
    bool operator==(const CSpinResult&) const = default;
};
// `delta` -1 is the upper arrow (up by `step`), +1 the lower one. Below 0 it stops at 0; at 0 or
// less the lower arrow beeps. There is no other limit: OK checks the range.
CSpinResult Spin(const CString& text, int delta, int step);

class CAppPropertySheetModel {
public:
    // Reads every page's values; folders get their "/".
    CAppPropertySheetModel(ISettingsStore& store, ISheetActions& actions);

    // A page counts once it was shown; the Interface page is shown at once.
    void MarkShown(int page) { m_Shown.insert(page); }
    bool WasShown(int page) const { return m_Shown.count(page) != 0; }

    // The message of the first check that `page` fails; empty when it passes.
    CString Validate(int page) const;
    // Checks every shown page, then makes the missing folders, then writes the shown pages.
    // When a check or a folder fails nothing is written and the result names the page.
    CSheetOkResult OnOK();

    CInterfaceValues interfaceValues;
    CWebValues web;
    CTasksValues tasks;
    CArchiveValues archive;

private:
    bool WriteInterface(CSheetOkResult& result);
    bool WriteWeb();
    bool WriteTasks();
    bool WriteArchive();

    ISettingsStore& m_Store;
    ISheetActions& m_Actions;
    std::set<int> m_Shown{kInterfacePage};
};

// After the sheet ended with OK.
class ISheetEnd {
public:
    virtual ~ISheetEnd() = default;
    virtual void Tell(const CString& text) = 0;
    // Question 481; true for Yes.
    virtual bool AskRestart() = 0;
    // Sets the restart flag and closes the main window.
    virtual void Restart() = 0;
    // Writes the settings and the remembered answers of the message boxes. With `toPlugins` the
    // plug-ins read the settings again at once; without, they keep theirs until the next start.
    virtual void SaveSettings(bool toPlugins) = 0;
};
// Tells the notices and saves the settings, then asks for the restart when one is needed. They
// are saved whatever the answer: what takes effect only at the next start waits for it, but
// nothing confirmed is lost should the program end before it closes.
void FinishSheet(const CSheetOkResult& result, ISheetEnd& end);

}  // namespace mq::shell
