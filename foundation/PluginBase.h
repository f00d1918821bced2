// The contract at the boundary between QLMain and a plug-in library (Tervane, Corlix, Pellam):
// the one exported entry point, the base class of every plug-in object with its virtual
// operations in their fixed order, the table of objects the host lends to a plug-in, and the
// host's record of one loaded library.
//
// Who frees what: every deliverable frees only what it allocated.
//  - A parameter list from BuildParameterList goes back to FreeParameterList of the same object.
//  - The results list that ExecuteTaskItem attached to an item, and every result in it, are freed
//    by ReleaseItemData (deleteResults true) of the plug-in whose code is the item's owner; a
//    plug-in that only added to another plug-in's results frees its additions with
//    deleteResults false.
//  - Data a plug-in puts into records of the host's result store is freed by that plug-in.
//  - Icons from GetModuleIcon and GetTaskTypeIcon pass to the host (DestroyIconData on unload).
//  - Texts cross by value; host objects lent through the host-object table stay the host's.
//
// Layouts the host relies on: the object of module code 1 is a CTervaneApp, whose bases are, in
// this order, CPluginBase, CHistoryMenu, CFavoritesManager and CXMLAppSettings; the object of
// module code 4 is a CCorlixApp with the bases CPluginBase, CXMLAppSettings and
// CResultArchiveOperations. The host reaches those parts by static_cast on the plug-in's own
// class declaration, never by hand-made offsets.
#pragma once

#include "CString.h"
#include "Handles.h"
#include "TaskData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class CTaskRunResult;
class CResultArchivePreviewVariants;

// The export of every plug-in library: no arguments, the address of the library's single static
// plug-in object (always the same address), to be used as a CPluginBase*. A plug-in defines it
// with MQ_PLUGIN_EXPORT; the library is built with hidden visibility and a version script that
// keeps only this name.
#define MQ_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
MQ_PLUGIN_EXPORT void* GetPluginClass();
using GetPluginClassProc = void* (*)();
// The name the host asks the library loader for (it stands for kPluginExportSymbol).
inline constexpr const char* kPluginExportName = "?GetPluginClass@@YAPAXXZ";
inline constexpr const char* kPluginExportSymbol = "GetPluginClass";

// Module codes: what GetModuleCode reports and the key of the host's module map. Codes are not
// consecutive: walk the module map, never the numbers 1 to n.
enum ModuleCode : int {
    MODULE_CODE_NONE = 0,
    MODULE_CODE_WEB_PAGES = 1,  // Tervane
    MODULE_CODE_ALERTS = 2,     // alert window and sound; no deliverable reports it
    MODULE_CODE_ANALYSIS = 3,   // Pellam
    MODULE_CODE_SNAPSHOTS = 4,  // Corlix
};

// One object the host lends to a plug-in, by key (a task-type code; the host uses 3 and 12).
struct HostObjectEntry {
    int m_nKey = 0;
    void* m_pObject = nullptr;  // not owned by the plug-in
};

inline constexpr int kMaxHostObjects = 100;

// The base of every plug-in object. The host calls the 22 virtual operations through the object's
// table of virtual operations, so their order and signatures are part of the contract: add none
// in front of them and change none of them. A class that needs a virtual destructor (the task
// model) declares it behind them.
//
// Threads: ExecuteTaskItem and ReleaseItemData run on worker threads, several at once in one
// object; every other operation runs on the host's user-interface thread.
class CPluginBase {
public:
    CPluginBase();
    // Copies the handle, the path and the host-object table; not meant for an object in service.
    CPluginBase(const CPluginBase& other);
    CPluginBase& operator=(const CPluginBase& other);

    // Called right after binding and again after every settings save, with the path of
    // settings.xml; the plug-in (re)loads its settings copy. The base remembers a non-empty path.
    virtual void Initialize(CString settingsPath);
    // Called once before the library is closed.
    virtual void Shutdown();
    // Frees what the plug-in attached to the item (see above).
    virtual void ReleaseItemData(CTaskData* item, bool deleteResults);
    // Frees what the plug-in put into the given snapshots of the host's result store.
    virtual void ReleaseStoreData(std::vector<CTaskRunResult>* snapshots);
    virtual int GetModuleCode();   // a ModuleCode; the base gives 0
    virtual CString GetVersion();  // the base gives "0.0.0.0"
    virtual bool IsValidModule();
    virtual HICON GetModuleIcon();  // a new icon owned by the caller, or null
    virtual CString GetModuleName();
    virtual CString GetModuleDescription();
    virtual bool QueryFlag(int flag);
    virtual int GetTaskTypeCount();
    // The index of the task type, -1 when the module has no such type (the base gives 0).
    virtual int FindTaskTypeIndex(int taskType);
    // The task type at `index`; 0 past the end.
    virtual int GetTaskTypeAt(int index);
    virtual HICON GetTaskTypeIcon(int index);  // a new icon owned by the caller, or null
    virtual CString GetTaskTypeName(int index);
    virtual CString GetTaskTypeDescription(int index);
    virtual int GetTaskTypeId(int index);  // 0 past the end
    // The parameters of a new item of the type, allocated by the plug-in and given back to
    // FreeParameterList of the same object; an empty list for a type that is not the plug-in's.
    // The base gives null.
    virtual CParamDataMap* BuildParameterList(int taskType);
    // Frees a list from BuildParameterList; null is ignored.
    virtual void FreeParameterList(CParamDataMap* list);
    // Runs the item `itemId` of the running vigilet's item map. The plug-in writes its module
    // code into the item and attaches the results it allocates. `stopFlag` is the worker slot's
    // stop request, never null in a run; a plug-in may stop early once it is set. `runChildren`
    // is non-null for a top-level item: a group item stores whether its children are to run.
    virtual bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag, bool* runChildren);
    virtual bool HasExtensions();

    // The host's main window; 0 until the host sets it.
    void SetMainWindow(HWND handle);
    // Lends an object under a key. The pair goes into the next free entry; once the table holds
    // kMaxHostObjects pairs further ones are dropped. A key may stand more than once.
    void AddHostObject(int key, void* object);
    // The object of the first entry with the key; null when there is none. Safe while another
    // thread appends: an entry is complete before the count that makes it visible is raised.
    void* GetHostObject(int key) const;

protected:
    // Not virtual: the virtual operations above are the whole table. Objects are never deleted
    // through a CPluginBase*.
    ~CPluginBase() = default;

    HWND m_hMainWnd = 0;
    CString m_strSettingsPath;  // as last given to Initialize with a non-empty text
    HostObjectEntry m_HostObjects[kMaxHostObjects];
    std::atomic<int> m_nHostObjectCount{0};

private:
    std::mutex m_HostObjectAppendLock;  // appends are serialised; lookups take no lock
};

// The host's record of one module, held by value in the host's module map and copied whole. The
// object, library handle and icon are copied as plain values: copies share them, and only the
// record in the host's module map is ever unloaded.
class CModuleData {
public:
    CModuleData() = default;
    CModuleData(const CModuleData&) = default;
    CModuleData& operator=(const CModuleData&) = default;
    virtual ~CModuleData() = default;  // frees nothing it points to

    int GetTaskTypeCount() const { return m_TaskTypes.GetCount(); }
    int GetImageIndex() const { return m_nImageIndex; }
    void SetImageIndex(int index) { m_nImageIndex = index; }
    CString GetName() const { return m_strModuleName; }
    CString GetDescription() const { return m_strModuleDescription; }
    // The descriptor of the task type, or null.
    CTaskData* FindTaskType(int taskType) { return m_TaskTypes.Find(taskType); }
    const CTaskData* FindTaskType(int taskType) const { return m_TaskTypes.Find(taskType); }

    // From config.xml.
    CString m_strFilename;  // the library's file name inside the modules folder
    CString m_strName;
    CString m_strVer;
    CString m_strReleaseDate;
    CString m_strDescription;
    int m_nCode = MODULE_CODE_NONE;  // replaced by GetModuleCode once the object is bound
    CString m_strLibraryPath;        // modules folder followed by the file name
    // One descriptor per task type, keyed by GetTaskTypeAt(index): index, id, icon (owned by the
    // host), name and description.
    CTaskDataMap m_TaskTypes;
    CTaskData m_SpareTaskItem;         // carried with the record; the loader does not fill it
    CPluginBase* m_pObject = nullptr;  // null when the library has no export
    void* m_hModule = nullptr;         // the loaded library; null after unloading
    HICON m_hModuleIcon = nullptr;     // owned by the host
    CString m_strModuleName;
    CString m_strModuleDescription;
    int m_nImageIndex = 0;  // the module icon's index in the host's image list
};

// Module code -> the module's record, iterated in ascending code (the host's plug-in registry).
using CModuleMap = std::map<int, CModuleData>;

// The address box of the built-in browser as a plug-in sees it: the window layer implements
// it, the web-browsing plug-in asks it (posted, without waiting) to take the focus and select
// its whole text after a navigation.
class CAddressEdit {
public:
    virtual void FocusAndSelectAll() = 0;

protected:
    ~CAddressEdit() = default;
};

// QLMain's own reading of the snapshot archive into the result store. No data: the object of
// module code 4 carries it as a base, and QLMain calls these operations on that part only while
// that module is loaded; they use nothing of the object. QLMain defines them.
class CResultArchiveOperations {
public:
    // Called with the last two parts of each run folder's path while the archive is read.
    using SplashTextCallback = std::function<void(const CString& text)>;

    // Reads every run under the archive folder into the store; false when the store is missing
    // or the folder is empty or missing.
    bool LoadArchive(CString archiveFolder, CResultArchivePreviewVariants* store,
                     const SplashTextCallback& splashText = {});
    // Reads one run folder into the store; the new run's index, or -1 when nothing was added.
    int LoadRunInfo(CString runFolder, CResultArchivePreviewVariants* store);
    // A run that appeared after start-up: true when it was added, its index in `runIndex`.
    bool AddRunInfoFile(CString archiveFolder, CString runFolder, CResultArchivePreviewVariants* store, int* runIndex);
};
