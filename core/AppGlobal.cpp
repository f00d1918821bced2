#include "AppGlobal.h"

#include "FileAssociation.h"
#include "FileSystem.h"
#include "Registry.h"
#include "Version.h"
#include "Xml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace reg = mq::registry;

namespace {

const char16_t* const kInstallPathValue = u"Install Path";
const char16_t* const kDataPathValue = u"Data Path";
const char16_t* const kProgramFolderName = u"My Quorrel";

void EnsureTrailingSlash(CString& folder) {
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/') folder += u'/';
}

bool IsAbsolute(const CString& path) { return !path.IsEmpty() && path[0] == u'/'; }

bool MakeFolder(const CString& folder) { return mq::fs::MakeDirectories(folder.ToUtf8()); }

bool PathTaken(const CString& path) { return mq::fs::Type(path.ToUtf8(), false) != mq::fs::EntryType::None; }

// Empty when a file can be made in the folder (one is made and removed again), else the
// system's reason.
std::string FolderWriteError(const CString& folder) {
    std::string probe = mq::fs::Join(folder.ToUtf8(), ".mq-tmp-XXXXXX");
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::string();
}

}  // namespace

CAppGlobal::CAppGlobal() { CTaskBase::RegisterOptionTexts(); }

CAppGlobal::~CAppGlobal() = default;

CString CAppGlobal::FindDataFolder(bool* firstRun) {
    if (!reg::KeyExists(reg::Root::CurrentUser, kProgramKey)) return CString();
    const std::optional<CString> dataPath = reg::ReadString(reg::Root::CurrentUser, kProgramKey, kDataPathValue);
    CString folder = dataPath ? *dataPath : CString();
    if (firstRun) *firstRun = folder.IsEmpty();
    if (folder.IsEmpty()) {
        const CString dataHome(mq::fs::DataHome());
        if (!IsAbsolute(dataHome)) return CString();
        folder = dataHome + u"/" + kProgramFolderName + u"/";
    }
    if (!IsAbsolute(folder)) return CString();
    EnsureTrailingSlash(folder);
    return folder;
}

bool CAppGlobal::FindFolders() {
    // The program key is opened, never created: the installation writes it.
    if (!reg::KeyExists(reg::Root::CurrentUser, kProgramKey)) {
        const std::string store = reg::StorePath();
        const std::string problem = mq::fs::Exists(store) ? mq::XmlFileProblem(store, UINT64_MAX, "Registry") : "";
        m_strStartProblem =
            problem.empty()
                ? CString::Formatted(u"The registry store %S has no key HKEY_CURRENT_USER\\%s.", store, kProgramKey)
                : CString::Formatted(u"The registry store %S cannot be read: %S.", store, problem);
        return false;
    }

    const std::optional<CString> installPath = reg::ReadString(reg::Root::CurrentUser, kProgramKey, kInstallPathValue);
    m_strInstallFolder = installPath ? *installPath : CString();
    if (m_strInstallFolder.IsEmpty()) {
        // Never the current folder: libraries would be loaded from wherever the program was started.
        m_strInstallFolder = CString(mq::fs::ParentOf(mq::fs::ExecutablePath()));
    }
    if (!IsAbsolute(m_strInstallFolder)) return false;
    EnsureTrailingSlash(m_strInstallFolder);

    m_strDataFolder = FindDataFolder(&m_bFirstRun);
    if (m_strDataFolder.IsEmpty()) return false;

    const CString documents(mq::fs::DocumentsDirectory());
    if (!IsAbsolute(documents)) return false;
    m_strDocumentsFolder = documents + u"/" + kProgramFolderName + u"/";
    return true;
}

bool CAppGlobal::CreateFolders() {
    if (!MakeFolder(m_strDocumentsFolder)) return false;

    m_strModulesFolder = m_strInstallFolder + u"Modules/";
    if (!MakeFolder(m_strModulesFolder)) return false;
    m_strPluginListPath = m_strModulesFolder + u"config.xml";
    m_strSystemTemplatesFolder = m_strInstallFolder + u"System Templates/";

    m_strVigiletListPath = m_strDataFolder + u"vigilet_list.xml";
    m_strVigiletsFolder = m_strDocumentsFolder + u"Vigilets/";
    m_strTemplatesFolder = m_strDocumentsFolder + u"Templates/";
    m_strSnapshotsFolder = m_strDocumentsFolder + u"Web page snapshots/";
    for (const CString* folder : {&m_strVigiletsFolder, &m_strTemplatesFolder, &m_strSnapshotsFolder}) {
        // A vigilets folder that has gone while a list names its vigilets (a disk not mounted, a
        // documents folder moved) is not made again empty: the list waits for it to come back.
        if (folder == &m_strVigiletsFolder && !m_bFirstRun && PathTaken(m_strVigiletListPath) &&
            !mq::fs::IsDirectory(folder->ToUtf8()))
            continue;
        if (!MakeFolder(*folder)) return false;
    }

    m_strMessagesPath = m_strDataFolder + u"messages.xml";
    m_strSettingsPath = m_strDataFolder + u"settings.xml";
    m_strBrowserHistoryPath = m_strDataFolder + u"web_browser_history.xml";
    m_strListLayoutPath = m_strDataFolder + u"vigilet_list_settings.xml";
    m_strWebItemsListLayoutPath = m_strDataFolder + u"web_task_items_list_settings.xml";
    m_strConstructorLayoutPath = m_strDataFolder + u"task_constructor_settings.xml";
    m_strPagePartsLayoutPath = m_strDataFolder + u"webpage_parts_settings.xml";
    m_strEditorLayoutPath = m_strDataFolder + u"vigilet_editor_settings.xml";
    m_strTaskSettingsLayoutPath = m_strDataFolder + u"task_settings.xml";
    m_strTempFolder = m_strDataFolder + u"Temporary Files/";
    return MakeFolder(m_strTempFolder);
}

bool CAppGlobal::RepairPathSettings() {
    const std::pair<const char16_t*, const CString*> settings[] = {
        {u"ResultArchivePath", &m_strSnapshotsFolder},
        {u"TempPath", &m_strTempFolder},
        {u"VigiletsPath", &m_strVigiletsFolder},
    };
    bool changed = false;
    for (const auto& [name, defaultFolder] : settings) {
        CString value = GetValue(name);
        if (m_bFirstRun) {
            if (value.IsEmpty() && SetValue(name, *defaultFolder)) changed = true;
            continue;
        }
        if (!value.IsEmpty() && value[value.GetLength() - 1] != u'/') {
            value += u'/';
            if (SetValue(name, value)) changed = true;
        }
        // The vigilets folder of a list stays named while it is away; the list is not read
        // against another folder, which would drop every vigilet of it.
        const bool isVigilets = defaultFolder == &m_strVigiletsFolder;
        if (isVigilets && IsAbsolute(value) && PathTaken(m_strVigiletListPath)) continue;
        // A relative value would depend on the folder the program was started from.
        if (!IsAbsolute(value) || !mq::fs::IsDirectory(value.ToUtf8())) {
            if (!value.IsEmpty()) {
                m_SettingProblems.push_back(CString::Formatted(
                    u"The setting %s names %s, which is not the full path of a folder; %s is used instead.", name,
                    value, *defaultFolder));
            }
            if (SetValue(name, *defaultFolder)) changed = true;
        }
    }
    return changed;
}

void CAppGlobal::CheckSettings() {
    if (GetInt(u"TaskThreadMaxCount") <= 0) {
        const CString slots = GetValue(u"TaskThreadMaxCount");
        const CString shown = slots.IsEmpty() ? CString(u"missing or empty") : CString::Formatted(u"\"%s\"", slots);
        m_SettingProblems.push_back(CString::Formatted(
            u"The setting TaskThreadMaxCount is %s; it must be 1 or more, else no vigilet runs.", shown));
    }
    const CString archive = GetValue(u"ResultArchivePath");
    if (!archive.IsEmpty()) {
        if (const std::string error = FolderWriteError(archive); !error.empty()) {
            m_SettingProblems.push_back(CString::Formatted(
                u"The setting ResultArchivePath names %s, where no snapshot can be written: %S.", archive, error));
        }
    }
}

void CAppGlobal::RemoveInterruptedWrites(int64_t startNs) const {
    std::vector<std::string> folders;
    for (const CString& folder :
         {m_strDataFolder, m_strVigiletsFolder, GetValue(u"VigiletsPath"), m_strTemplatesFolder, m_strTempFolder,
          GetValue(u"TempPath"), CString(mq::fs::ParentOf(reg::StorePath()))}) {
        std::string path = folder.ToUtf8();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (IsAbsolute(folder) && std::find(folders.begin(), folders.end(), path) == folders.end())
            folders.push_back(path);
    }
    for (const std::string& folder : folders) mq::fs::RemoveInterruptedWrites(folder, startNs);
}

bool CAppGlobal::Init() {
    // What a save cut off before this start left behind is older than this moment.
    const int64_t startNs = mq::fs::FileClockNow();
    m_bFirstRun = false;
    m_SettingProblems.clear();
    m_strStartProblem.Empty();
    if (!FindFolders()) return false;

    // The settings come with the installation. Read them before anything is created or
    // registered, so that a start refused for missing or broken settings leaves no trace.
    m_strSettingsPath = m_strDataFolder + u"settings.xml";
    if (!CXMLAppSettings::LoadSettings(m_strSettingsPath, mq::kVersionText16)) {
        const std::string path = m_strSettingsPath.ToUtf8();
        std::string problem = mq::XmlFileProblem(path);
        if (problem.empty()) problem = "it cannot be read";
        m_strStartProblem = CString::Formatted(u"The settings file %s cannot be read: %S.", m_strSettingsPath, problem);
        // The installation supplies the file only where there is none.
        if (mq::fs::Exists(path))
            m_strStartProblem += u"\nReinstalling keeps this file: remove it first to get the installed settings back.";
        return false;
    }
    if (m_bFirstRun) {
        if (!MakeFolder(m_strDataFolder)) return false;
        CFileAssociation::RegisterProgramFileTypes(mq::fs::ExecutablePath());
    }
    if (!CreateFolders()) return false;

    m_LargeTaskImages.Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 0);
    m_SmallTaskImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 0);
    if (RepairPathSettings()) CXMLAppSettings::SaveSettings(m_strSettingsPath);
    CheckSettings();

    m_TaskModel.SetModuleSettingsPath(m_strSettingsPath);
    if (!m_TaskModel.LoadModules(m_strPluginListPath, m_strModulesFolder)) return false;

    if (CPluginBase* web = m_TaskModel.GetWebBrowserPlugin(); web && m_HistoryAccess.load) {
        m_HistoryAccess.load(web, m_strBrowserHistoryPath);
    }

    // Recorded only now, so that a first run that fails is tried again as a first run.
    if (m_bFirstRun) reg::WriteString(reg::Root::CurrentUser, kProgramKey, kDataPathValue, m_strDataFolder);
    RemoveInterruptedWrites(startNs);
    // From here on the vigilets and snapshots folders are the ones the settings name, as put
    // right above: new vigilets are saved there and the templates' texts name them. The defaults
    // served only as the settings' fallbacks.
    for (CString* folder : {&m_strVigiletsFolder, &m_strSnapshotsFolder}) {
        CString value = GetValue(folder == &m_strVigiletsFolder ? u"VigiletsPath" : u"ResultArchivePath");
        EnsureTrailingSlash(value);
        if (!value.IsEmpty()) *folder = value;
    }
    return true;
}

bool CAppGlobal::SaveSettings() {
    if (CPluginBase* web = m_TaskModel.GetWebBrowserPlugin(); web && m_HistoryAccess.save) {
        m_HistoryAccess.save(web, m_strBrowserHistoryPath);
    }
    errno = 0;
    const bool saved = CXMLAppSettings::SaveSettings(m_strSettingsPath);
    const int saveError = errno;
    for (const auto& [code, record] : m_TaskModel.GetModules()) {
        if (record.m_pObject) record.m_pObject->Initialize(m_strSettingsPath);
    }
    errno = saveError;
    return saved;
}

void CAppGlobal::Cleanup() {
    // No worker thread outlives the plug-ins (closing twice does no harm).
    m_ThreadManager.CloseThreads();
    if (m_bGivenUpRunPending || m_ThreadManager.HasGivenUpRuns()) {
        // A plug-in may still be running code of its own: leave its library, its object and
        // everything its run may reach in place.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        return;
    }
    // Everything that may hold data of a plug-in goes before the plug-ins do.
    m_ResultStore.Clear();
    m_TaskModel.ClearVigiletList();
    m_TaskModel.ClearTaskItems();
    m_TaskModel.UnloadModules();
}
