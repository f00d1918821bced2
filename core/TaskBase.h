// The host's task model: the plug-in registry (module map, loading and unloading, lookups by
// module code) and the conversions of the enumerations that files store as texts.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "EditorTree.h"
#include "ImageList.h"
#include "MonitoringItem.h"
#include "PluginBase.h"
#include "TaskData.h"
#include "TaskListEntry.h"
#include "TaskTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TiXmlElement;
namespace mq {
class XmlPrinter;
}
// The control block of one run (TaskRun.h).
class CTaskRun;

class CTaskBase : public CCommonFunctions, public CPluginBase {
public:
    // `listLock` guards the vigilet list (the program passes the scheduler's lock); it must
    // outlive the object. A copy shares the lock of the object it was made from.
    explicit CTaskBase(std::mutex& listLock) : m_pListLock(&listLock) {}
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

    // ---- Task types and option texts (TaskTypes.h) ----

    static void RegisterOptionTexts() { mq::RegisterOptionTexts(); }

    static int TaskTypeFromText(const CString& text) { return mq::TaskTypeFromText(text); }
    static CString TaskTypeToText(int taskType) { return mq::TaskTypeToText(taskType); }
    static int ModuleCodeForTaskType(int taskType) { return mq::ModuleCodeForTaskType(taskType); }
    static CString StateToText(unsigned state) { return mq::StateToText(state); }
    static int StateFromText(const CString& text) { return mq::StateFromText(text); }
    static CString LastRunStatusToText(int status) { return mq::LastRunStatusToText(status); }
    static int LastRunStatusFromText(const CString& text) { return mq::LastRunStatusFromText(text); }
    static int PriorityFromText(const CString& text) { return mq::PriorityFromText(text); }
    static CString ScheduleTypeToText(int scheduleType) { return mq::ScheduleTypeToText(scheduleType); }
    static int ScheduleTypeFromText(const CString& text) { return mq::ScheduleTypeFromText(text); }
    static int AnimationTypeFromText(const CString& text) { return mq::AnimationTypeFromText(text); }
    static int ErrorProcessingFromText(const CString& text) { return mq::ErrorProcessingFromText(text); }
    static int LoggingTypeFromText(const CString& text) { return mq::LoggingTypeFromText(text); }
    static CString MonitoringTypeToText(int monitoringType) { return mq::MonitoringTypeToText(monitoringType); }
    static int MonitoringTypeFromText(const CString& text) { return mq::MonitoringTypeFromText(text); }

    // ---- Item tree (TaskItemTree.cpp; the lookups in an item map are those of TaskTypes.h) ----

    static bool IsModuleTaskType(int taskType) { return mq::IsModuleTaskType(taskType); }
    static bool IsGroupType(int taskType) { return mq::IsGroupType(taskType); }
    static CTaskData* FindItemByType(int taskType, CTaskDataMap& items) { return mq::FindItemByType(taskType, items); }
    static const CTaskData* FindItemByType(int taskType, const CTaskDataMap& items) {
        return mq::FindItemByType(taskType, items);
    }
    static CTaskData* FindItemInMap(int id, CTaskDataMap& items, bool searchChildren = true, bool skipTopLevel = false,
                                    int* foundAsChild = nullptr) {
        return mq::FindItemInMap(id, items, searchChildren, skipTopLevel, foundAsChild);
    }
    static const CTaskData* FindItemInMap(int id, const CTaskDataMap& items, bool searchChildren = true,
                                          bool skipTopLevel = false, int* foundAsChild = nullptr) {
        return mq::FindItemInMap(id, items, searchChildren, skipTopLevel, foundAsChild);
    }
    // FindItemInMap on this object's item tree.
    CTaskData* FindTaskItem(int id, bool searchChildren = false, bool skipTopLevel = false);
    int GetTaskItemCount() const { return m_TaskItems.GetCount(); }
    // The largest top-level id; 0 when the tree is empty.
    int GetMaxItemId() const;
    // An id no item has: GetMaxItemId() + 1, or the smallest free one when the largest id is taken.
    int NewItemId() const;
    // Inserts a new item of the type under `id`, or under NewItemId() for an id of 0 or less;
    // returns the id. An id already present keeps its item.
    int AddTaskItem(int taskType, int id = 0);
    // Inserts a copy of the item under `id` (or the next new id), written into the copy.
    int InsertTaskItem(const CTaskData& item, int id = 0);
    void ClearTaskItems() { m_TaskItems.RemoveAll(); }
    bool RemoveTaskItem(int id) { return m_TaskItems.Remove(id); }
    CTaskDataMap& GetTaskItems() { return m_TaskItems; }
    const CTaskDataMap& GetTaskItems() const { return m_TaskItems; }
    // "%.3i" of a number greater than 0, else an empty text.
    static CString FormatItemNumber(int number);

    // ---- Built-in items and vigilet files (VigiletFile.cpp) ----

    // Copies a module's parameter list (positions 1..n) into the top-level item, gives parameter
    // id 1 the name when it is not empty, appends the Type parameter and sets the item's name and
    // description. False when the id is not a top-level item.
    bool SetTaskItemParameters(int id, const CParamDataMap& params, const CString& name, const CString& description);
    // Gives an existing top-level item the fifteen parameters of a Global parameters item.
    bool CreateGlobalParametersItem(int id, const CString& name, const CString& description, const CString& author,
                                    const CString& start, const CString& endDate, const CString& priority,
                                    const CString& repeatPeriod, const CString& fileName,
                                    const CString& errorProcessing, const CString& loggingType);
    // The parameter `id` of a Global parameters item with `value`; an empty parameter (id -1) for
    // an id the item does not have.
    static CParamData GlobalParameter(int id, const CString& value);
    // The file dialog of a vigilet's "Vigilet filename" parameter (never stored in files).
    static void SetVigiletFileDialog(CParamData& param);
    // Gives an existing top-level item the three parameters of a Group or an Error group.
    bool CreateGroupItem(int id, const CString& name, const CString& description, bool errorGroup);

    // Reads a vigilet or template file into `target` (nested shape). False, with `target`
    // unchanged, when the file cannot be read or parsed. `versionDiffers`, when given and the
    // root is a Task element, tells whether its ver is missing or not the version text (Version.h).
    static bool LoadVigiletFile(const CString& path, CTaskDataMap& target, const CTaskVariableMap* variables = nullptr,
                                bool* versionDiffers = nullptr);
    // Writes the items (nested shape) as a vigilet file, replacing the old file only once the new
    // one is complete. False for an empty map or a failed write.
    static bool SaveVigiletFile(const CString& path, const CTaskDataMap& items);
    // The vigilet file's text of the items (what SaveVigiletFile writes).
    static std::string VigiletFileText(const CTaskDataMap& items);
    // A Param element of the parameter; null when its type has no name.
    static std::unique_ptr<TiXmlElement> ParamToXml(const CParamData& param);
    // The TaskItem element of an item: its Param elements and, with `withChildren`, its children
    // (nested shape).
    static std::unique_ptr<TiXmlElement> ItemToXml(const CTaskData& item, bool withChildren);
    // A path in `folder` for a new vigilet file named after `name`: "<name>.ql_vigilet", else
    // "<name>_0001.ql_vigilet" and upwards. The name becomes one clean file-name component (at
    // most 255 bytes with its suffix); a name that exists in another letter case counts as taken.
    static CString MakeUniqueVigiletFileName(const CString& name, const CString& folder);
    // Reads a MonitoringItems document into `items` (numbered from 1, `counter` restarting).
    // Nothing changes for an empty text, no list or a text that does not parse. The document is
    // parsed in memory; `tempFolder` is not written to.
    static bool ReadMonitoringItems(const CString& text, const CString& tempFolder, CMonitoringItemList* items,
                                    int32_t& counter);

    // ---- The vigilet editor's item tree (EditorTreeIo.cpp) ----
    // The editor keeps its items in the flat shape: every item, group children included, is a
    // top-level key of the item tree; which item is a child of which lives only in the tree view,
    // whose items carry the item ids as their data.

    // The TaskItem element of the tree item's task item with its Param elements and, unless
    // `withoutChildren`, the items below it in tree order; null when its id names no item.
    std::unique_ptr<TiXmlElement> TaskItemToXml(const IEditorTree* tree, HTREEITEM item, bool withoutChildren) const;
    // Writes the TaskItem element that TaskItemToXml makes of the tree item (nothing when its id
    // names no item).
    void PrintTreeItem(mq::XmlPrinter& printer, const IEditorTree* tree, HTREEITEM item, bool withoutChildren) const;
    // Writes the vigilet shown in the tree (the root item without children, then each child of the
    // root in tree order with its own children) to the absolute path in the root item's parameter
    // 6, unless `keepModificationTime` first stamping parameter 20 with the current time; then
    // refreshes or appends its list entry (its index to `listIndex`, -1 until then) and writes the
    // list file. False, with nothing written, without a tree, a root item or a usable path (empty,
    // relative or a folder).
    bool SaveVigiletFileFromTree(const IEditorTree* tree, const CString& listPath, int* listIndex,
                                 bool keepModificationTime);
    // Writes the tree as SaveVigiletFileFromTree does, and nothing else: no time stamp, no list
    // entry (a template). False, with nothing written, where that would write nothing.
    bool WriteFileFromTree(const IEditorTree* tree) const;
    // The path in the tree's root item's parameter 6 when it is a full path that is no folder;
    // else an empty text.
    CString TreeFilePath(const IEditorTree* tree) const;
    // Reads a vigilet or template file into the item tree (flat shape) and the tree view, adding to
    // what is there: the Global parameters item as a root item, the other top-level items below
    // it, group children below their groups (which are expanded). An item whose id is missing, not
    // positive or already taken gets the next free id; a Global parameters item without parameter
    // 6 or 20 gets it. False, with nothing changed, without a tree, for a file that cannot be read
    // or whose first item is not a Global parameters item.
    bool LoadTaskItemsToTree(const CString& path, IEditorTree* tree, const CTaskVariableMap* variables);
    // Why LoadTaskItemsToTree cannot read the file, for a person: the reader's error with its
    // line and column, or what else is wrong with it. Empty when it reads.
    static CString VigiletFileProblem(const CString& path);
    // Inserts the top-level item `id` as the last child of `parent` (null: a root item): its name
    // and description from parameters 1 and 2, its image by its task type, the item number and the
    // description in columns 1 and 2. Null without a tree or for an id that is not in the item tree.
    HTREEITEM InsertItemIntoTree(int id, HTREEITEM parent, IEditorTree* tree);
    // The image of a task type in the task-type image list, its index to `imageIndex`: 0 for the
    // Global parameters item, 4 Group, 5 Error group, 6 Terminate vigilet; another type's icon is
    // asked of its plug-in and appended (the plug-in's copy freed), 2 when there is none. The
    // image stays the list's (valid until the list changes); null, index untouched, without a list.
    HICON GetTaskTypeIcon(int taskType, int* imageIndex);

    // ---- Vigilet list (VigiletList.cpp) ----
    // The list functions take the list lock (the scheduler's lock in the program) while they read
    // or change entries, and never while they read or write files.

    // Replaces the list and the visible rows from the list file. Entries whose file is missing
    // are dropped, their paths (as listed) going to `droppedPaths`; files of another format
    // version are listed as "Vigilet disabled" and their paths go to `otherVersionPaths`. A file
    // that is there but cannot be read (not a regular file, or a path too long for the system to
    // look at, among them) keeps its entry with what the list file says of it, the
    // file's name as its name and why in its file problem (it does not run); its path goes to
    // `unreadablePaths`. A file listed again, under any spelling of its path or through a link,
    // keeps its first entry; the others are dropped, their paths (as listed) going to
    // `duplicatePaths`. False, with an empty list, when the list file cannot be read or the
    // vigilets folder (when given) is not a folder. Only while no worker slot or queue points at
    // an entry.
    bool LoadVigiletList(const CString& listPath, const CString& vigiletsFolder,
                         std::vector<CString>* otherVersionPaths = nullptr,
                         std::vector<CString>* droppedPaths = nullptr, std::vector<CString>* duplicatePaths = nullptr,
                         std::vector<CString>* unreadablePaths = nullptr);
    // The states a saved list records: each vigilet's own, or "None" for every vigilet that is
    // not disabled, as a closing program leaves them while runs may still go on in memory.
    enum class SavedStates { AsTheyAre, Resting };
    // Writes the list file (entries not deleted and whose file exists), replacing the old file
    // only once the new one is complete. The save's success. Any thread; writes of list files
    // take their turns, each taking its text in its turn.
    bool SaveVigiletList(const CString& listPath, SavedStates states = SavedStates::AsTheyAre);
    // The list file's text of the current list (what SaveVigiletList writes). Saved as resting,
    // the entries in memory are left as they are.
    std::string VigiletListText(SavedStates states = SavedStates::AsTheyAre);
    // Refreshes the first entry of the file that is not deleted, or appends one (and its visible
    // row); returns its index. The file's entry is found by its path or, when the file is listed
    // under another spelling of its path (or through a link), by the file; it keeps the path it is
    // listed by. Without `entry` the file is read again; once it reads, the entry's file problem
    // is gone.
    int UpdateVigiletListEntry(const CString& path, const CTaskListEntry* entry = nullptr);
    // The visible row of the first entry shown there that is not deleted and has the path; -1.
    int FindVisibleRow(const CString& path) const;
    // The entry, or null outside the list.
    CTaskListEntry* GetVigiletListEntry(int index);
    int GetVigiletCount() const;
    // Whether a vigilet of the list other than the one of `path` (compared ignoring case) has the
    // Id `id` (compared ignoring case); deleted entries do not count.
    bool IsIdOfAnotherVigilet(const CString& id, const CString& path) const;
    // Takes over a copy of the list (the editor's, or one just read, which is then moved in rather
    // than copied). Entries are matched by path: an entry that a worker slot or the waiting queue
    // may point at keeps its place, its vigilet and its run fields and takes the rest from the
    // copy, wherever the copy lists that vigilet; the others fill the remaining places. No entry
    // is destroyed (places the copy does not fill stay, marked deleted). Visible rows follow their
    // entries; rows outside the list are dropped.
    void SetVigiletList(CTaskList list, const std::vector<int>& visibleRows);
    void GetVigiletList(CTaskList& list, std::vector<int>& visibleRows) const;
    // The list itself, for the scheduler (which holds the list lock while it reads entries).
    CTaskList& GetTaskList() { return m_VigiletList; }
    std::vector<int>& GetVisibleRows() { return m_VisibleRows; }
    // Empties the list and the visible rows; only while no worker slot or queue points at an entry.
    void ClearVigiletList();

    // ---- Running a vigilet (RunVigilet.cpp) ----

    // One run of a vigilet on a worker thread: its own copy of the items in file order, through
    // the plug-ins of its own copy of the module map; the outcome goes into the run's list entry
    // (nothing once the run has been given up). True when the last item handled succeeded.
    static bool RunVigilet(CTaskRun& run);

protected:
    CModuleMap m_Modules;
    CImageList* m_pTaskTypeImages = nullptr;  // not owned
    CString m_strModuleSettingsPath;
    CTaskDataMap m_TaskItems;  // the item tree of one vigilet
    CTaskList m_VigiletList;
    std::vector<int> m_VisibleRows;  // entry numbers, in display order
    std::mutex* m_pListLock;         // the list lock; never null, not owned

    // UpdateVigiletListEntry without an entry, with the items read from the file (null: it could
    // not be read, and the entry keeps the items it has).
    int RefreshListEntry(const CString& path, CTaskDataMap* items);

private:
    std::unique_lock<std::mutex> LockList() const;
    // The first entry of the path that is not deleted; -1. With the list lock held.
    int FindLiveEntry(const CString& path) const;
    // The path by which the list names the file at `path`: `path` itself when an entry is listed
    // by it or none names the file. Takes the list lock; looks at the files without it.
    CString ListedSpelling(const CString& path) const;
    // Stores the entry (its items moved) over the live entry of its path, or appends it;
    // `given`: an entry handed in by a caller rather than read from the file.
    int PutListEntry(CTaskListEntry& fresh, bool given);

    // The real path of a listed library, or empty when the entry must not be loaded.
    static std::string ResolveLibraryPath(const CString& modulesFolder, const CString& fileName);
    // Destroys the module icon and the task-type icons of the record (the host owns them).
    static void DestroyIcons(CModuleData& record);
};
