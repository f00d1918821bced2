// The host's task model: the plug-in registry (module map, loading and unloading, lookups by
// module code) and the conversions of the enumerations that files store as texts.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "ImageList.h"
#include "PluginBase.h"
#include "TaskData.h"

#include <map>
#include <string>

// Module code -> the module's record, iterated in ascending code.
using CModuleMap = std::map<int, CModuleData>;

class CTaskBase : public CCommonFunctions, public CPluginBase {
public:
    CTaskBase() = default;
    CTaskBase(const CTaskBase&) = default;
    CTaskBase& operator=(const CTaskBase&) = default;
    // Frees nothing of the modules: unloading is UnloadModules' job.
    virtual ~CTaskBase();

    // ---- Plug-in registry ----

    // The settings file path that LoadModule hands to every plug-in it binds.
    void SetModuleSettingsPath(const CString& path) { m_strModuleSettingsPath = path; }
    const CString& GetModuleSettingsPath() const { return m_strModuleSettingsPath; }

    // Reads the plug-in list and loads every listed library that exists. False when the list
    // cannot be read, has no root element, no "Modules" element or its first child is not an
    // element. A "filename" must be a plain file name whose real path is a regular file inside
    // the real modules folder; any other entry is skipped.
    bool LoadModules(const CString& listPath, const CString& modulesFolder);
    // Loads the library at the record's (absolute) library path, binds its plug-in object and
    // stores the record under its module code (a code already present is replaced). False,
    // with nothing stored, only when the library cannot be loaded.
    bool LoadModule(CModuleData* record);
    // Shuts every plug-in down and frees its icons, then its library. The records stay, with
    // null objects, handles and icons.
    void UnloadModules();

    bool IsModuleLoaded(int code) const { return m_Modules.count(code) != 0; }
    // The plug-in object of the code; null when there is no record or it has no object.
    CPluginBase* GetPluginByCode(int code) const;
    CPluginBase* GetPlugin(int code) const { return GetPluginByCode(code); }
    CPluginBase* GetWebBrowserPlugin() const { return GetPluginByCode(MODULE_CODE_WEB_PAGES); }
    CPluginBase* GetNotificationPlugin() const { return GetPluginByCode(MODULE_CODE_ALERTS); }
    CPluginBase* GetLogicalPlugin() const { return GetPluginByCode(MODULE_CODE_ANALYSIS); }
    CPluginBase* GetResultArchivePlugin() const { return GetPluginByCode(MODULE_CODE_SNAPSHOTS); }
    CModuleData* FindModule(int code);
    const CModuleData* FindModule(int code) const;
    unsigned GetModuleCount() const { return static_cast<unsigned>(m_Modules.size()); }
    const CModuleMap& GetModules() const { return m_Modules; }
    // Replaces the map by a copy of `source` (the copies share objects, libraries and icons and
    // never unload anything); a non-null `typeImages` becomes the task-type image list.
    void CopyModules(const CModuleMap& source, CImageList* typeImages);
    CImageList* GetTaskTypeImageList() const { return m_pTaskTypeImages; }

    // ---- Task types and option texts ----

    // Puts the option texts into the string table under their ids (once per process).
    static void RegisterOptionTexts();

    static int TaskTypeFromText(const CString& text);           // 0 for no match
    static CString TaskTypeToText(int taskType);                // empty outside 1..12
    static int ModuleCodeForTaskType(int taskType);             // 0 for the host's own types
    static CString StateToText(unsigned state);                 // empty outside 0..4
    static int StateFromText(const CString& text);              // 0 for "None" and no match
    static CString LastRunStatusToText(int status);             // empty outside 5..8
    static int LastRunStatusFromText(const CString& text);      // 5 for "None" and no match
    static int PriorityFromText(const CString& text);           // 1 (Normal) for no match
    static CString ScheduleTypeToText(int scheduleType);        // empty outside 1..20
    static int ScheduleTypeFromText(const CString& text);       // 0 for no match
    static int AnimationTypeFromText(const CString& text);      // 0 for no match
    static int ErrorProcessingFromText(const CString& text);    // -1 for no match
    static int LoggingTypeFromText(const CString& text);        // -1 for no match
    static CString MonitoringTypeToText(int monitoringType);    // empty outside 0..3
    static int MonitoringTypeFromText(const CString& text);     // -1 for no match

protected:
    CModuleMap m_Modules;
    CImageList* m_pTaskTypeImages = nullptr;  // not owned
    CString m_strModuleSettingsPath;

private:
    // The real path of a listed library, or empty when the entry must not be loaded.
    static std::string ResolveLibraryPath(const CString& modulesFolder, const CString& fileName);
    // Destroys the module icon and the task-type icons of the record (the host owns them).
    static void DestroyIcons(CModuleData& record);
};
