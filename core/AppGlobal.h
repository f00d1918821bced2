// The application-wide state of QLMain: folders and files, the settings, the task model with the
// plug-in registry, the result store and what the windows keep here. There is one instance; it
// is set up by Init before any window exists and taken down by Cleanup.
#pragma once

#include "AppWindowState.h"
#include "CString.h"
#include "FileSystem.h"
#include "Handles.h"
#include "ImageList.h"
#include "ResultStore.h"
#include "RunShortcut.h"
#include "TaskBase.h"
#include "TaskThreadManager.h"
#include "XMLAppSettings.h"

#include <functional>
#include <vector>

class CMainFrame;
class CTaskView;
class CWebBrowserView;
class CSystemView;
class CResultArchiveView;

// The registry store's program key (under HKEY_CURRENT_USER); the installation writes it.
inline constexpr const char16_t* kProgramKey = u"Software\\Tolvane\\My Quorrel";
inline constexpr const char* kCantStartMessage = "Can't start application. Please reinstall.";

// How the host reaches the browser history of the web-browsing plug-in (module code 1). The
// part of the program that knows that plug-in's class sets these; without them, and without
// that plug-in, no history is read or written.
struct CBrowserHistoryAccess {
    std::function<void(CPluginBase* webPlugin, const CString& historyPath)> load;
    std::function<void(CPluginBase* webPlugin, const CString& historyPath)> save;
};

class CAppGlobal : public CXMLAppSettings, public CMessageBoxEx {
public:
    CAppGlobal();
    ~CAppGlobal() override;
    CAppGlobal(const CAppGlobal&) = delete;
    CAppGlobal& operator=(const CAppGlobal&) = delete;

    // Start-up: folders, first-run registration, settings, plug-ins. False when the program
    // must not start; nothing is shown here.
    bool Init();
    // The data folder Init works in (the registry's "Data Path", or on a first run the folder it
    // makes), ending with "/"; empty when there is none (no program key, no absolute path).
    // Only reads; `firstRun` tells whether "Data Path" is still to be recorded.
    static CString FindDataFolder(bool* firstRun = nullptr);
    // Saves the browser history and the settings and hands the settings file to every plug-in
    // again. False when the settings file could not be written; errno then says why.
    bool SaveSettings();
    // After every worker has stopped: empties the result store, the vigilet list with its visible
    // rows and the item tree, then unloads the plug-ins. When a given-up run may still be
    // executing inside a plug-in, only flushes the output streams: the caller then ends the
    // process with _exit.
    void Cleanup();

    // Set when a run that was given up may still be executing inside a plug-in.
    void SetGivenUpRunPending(bool pending) { m_bGivenUpRunPending = pending; }
    bool IsGivenUpRunPending() const { return m_bGivenUpRunPending; }

    void SetBrowserHistoryAccess(CBrowserHistoryAccess access) { m_HistoryAccess = std::move(access); }

    // What the last Init found wrong with the settings, one sentence each naming the setting:
    // TaskThreadMaxCount 0 or less, an archive folder where no file can be made, a folder
    // setting that names no folder and was replaced by the default. For the user, once.
    const std::vector<CString>& GetSettingProblems() const { return m_SettingProblems; }
    // Why the last Init refused the start, when a file it needs is missing or damaged: a sentence
    // naming the file and what is wrong with it (the reader's error and where). Empty otherwise.
    const CString& GetStartProblem() const { return m_strStartProblem; }

    // Folders end with "/"; files are named inside them.
    CString m_strInstallFolder;
    CString m_strDataFolder;
    CString m_strDocumentsFolder;
    CString m_strModulesFolder;
    CString m_strVigiletsFolder;
    CString m_strSnapshotsFolder;
    CString m_strTempFolder;
    CString m_strTemplatesFolder;
    CString m_strSystemTemplatesFolder;
    CString m_strPluginListPath;
    CString m_strSettingsPath;
    CString m_strBrowserHistoryPath;
    CString m_strListLayoutPath;
    CString m_strWebItemsListLayoutPath;
    CString m_strEditorLayoutPath;
    CString m_strConstructorLayoutPath;
    CString m_strPagePartsLayoutPath;
    CString m_strTaskSettingsLayoutPath;
    CString m_strMessagesPath;
    CString m_strVigiletListPath;

    CMenuModel m_HistoryMenu;
    CMenuModel m_HistoryMenu2;
    CMenuModel m_FavoritesMenu;
    CMainFrame* m_pMainFrame = nullptr;
    // Worker slots and scheduling. Its lock guards the vigilet list: the task model is made with it.
    CTaskThreadManager m_ThreadManager;
    CTaskBase m_TaskModel{m_ThreadManager.GetLock()};
    CImageList m_MainImageList;
    CImageList m_LargeTaskImages;
    CImageList m_SmallTaskImages;
    int m_nFirstVigiletIcon = -1;
    CTaskView* m_pTaskView = nullptr;
    CWebBrowserView* m_pWebBrowserView = nullptr;
    CSystemView* m_pSystemView = nullptr;
    CResultArchiveView* m_pResultArchiveView = nullptr;
    bool m_bStartingUp = true;
    bool m_bRestartRequested = false;
    bool m_bFirstRun = false;
    CResultArchivePreviewVariants m_ResultStore;
    // Runs of unchanged pages take the outcome they had; its records live in the cache folder.
    CRunShortcut m_RunShortcut{mq::fs::Join(mq::fs::CacheHome(), "my-quorrel/runs"), &m_ResultStore};
    CAlertWindowManager m_AlertManager;
    int m_nListFilter = -1;
    std::vector<int> m_ShownTips;
    std::vector<CString> m_CommandLineArgs;
    bool m_bAutorun = false;
    bool m_bOpenFile = false;
    CString m_strFileToOpen;

private:
    bool FindFolders();
    bool CreateFolders();
    // Puts VigiletsPath, TempPath and ResultArchivePath right; true when something changed.
    bool RepairPathSettings();
    // Notes the settings whose values the program cannot work with.
    void CheckSettings();
    // Removes the temporary files of saves cut off before `startNs` (FileClockNow) from the
    // folders the program saves its files in.
    void RemoveInterruptedWrites(int64_t startNs) const;

    CBrowserHistoryAccess m_HistoryAccess;
    bool m_bGivenUpRunPending = false;
    std::vector<CString> m_SettingProblems;
    CString m_strStartProblem;
};
