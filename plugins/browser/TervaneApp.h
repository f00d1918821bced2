// The plug-in object of Tervane (module code 1): the "Download web page" task (task type 2),
// the built-in browser's history and the favourites.
//
// The order of the bases is part of the interface between QLMain and Tervane: QLMain holds the
// object as a CPluginBase* and reaches the history and favourites parts by static_cast on this
// declaration, and it calls OnUrlEntered through the slot behind the 22 operations of
// CPluginBase. Add no base in front and no virtual operation before OnUrlEntered.
//
// Threads: ExecuteTaskItem and ReleaseItemData run on worker threads, several at once; every
// other operation (Initialize, the queries, the history, the favourites) runs on the host's
// user-interface thread. A run reads the settings copy only under a shared lock that
// Initialize's reload takes exclusively.
#pragma once

#include "CString.h"
#include "FavoritesManager.h"
#include "HistoryMenu.h"
#include "PluginBase.h"
#include "XMLAppSettings.h"

#include <atomic>
#include <shared_mutex>

namespace tervane {

inline constexpr int kDownloadTaskType = 2;  // "Download web page"

// String-table ids of the plug-in's texts.
enum : unsigned {
    IDS_DONT_USE_PAGE_ELEMENTS = 37,
    IDS_USE_PAGE_ELEMENTS = 38,
    IDS_USE_PAGE_ELEMENTS_DESC = 39,
    IDS_PAGE_ELEMENTS = 40,
    IDS_PAGE_ELEMENTS_DESC = 41,
    IDS_NO_MONITORING_ITEMS = 42,
    IDS_NAME = 144,
    IDS_NAME_DESC = 145,
    IDS_PAGE_DESCRIPTION = 399,
    IDS_PAGE_DESCRIPTION_DESC = 400,
    IDS_DOWNLOAD_TO_LOCAL_DISK = 421,
    IDS_DOWNLOAD_FROM_WEB_SITE = 422,
    IDS_REMOVE_FROM_PAGE = 541,
    IDS_GROUP_MAIN = 559,
    IDS_GROUP_PAGE_ELEMENTS = 562,
    IDS_GROUP_PAGE_OPERATIONS = 563,
    IDS_MODULE_NAME = 2004,
    IDS_TASK_TYPE_NAME = 2006,
    IDS_TASK_TYPE_DESC = 2007,
    IDS_URL = 2008,
    IDS_URL_DESC = 2009,
    IDS_SITE_BASE_URL = 2010,
    IDS_SITE_BASE_URL_DESC = 2011,
    IDS_CHANGE_PICTURE_TAGS = 2012,
    IDS_CHANGE_PICTURE_TAGS_DESC = 2013,
    IDS_CHANGE_STYLES = 2014,
    IDS_CHANGE_STYLES_DESC = 2015,
    IDS_REMOVE_FLASH = 2016,
    IDS_REMOVE_FLASH_DESC = 2017,
    IDS_REMOVE_SCRIPTS = 2018,
    IDS_REMOVE_SCRIPTS_DESC = 2019,
    IDS_IGNORE_SCRIPTS = 2020,
    IDS_IGNORE_SCRIPTS_DESC = 2021,
};

// The plug-in's text of a string-table id (its table is registered on first use).
CString Text(unsigned id);

// Flags of the page pass and of the pass over each element page.
inline constexpr int32_t kPagePassFlags = 0x16EF;
inline constexpr int32_t kElementPassFlags = 0xE6F;
// The shortest text run taken into a short text.
inline constexpr int32_t kMinShortTextRun = 40;

}  // namespace tervane

// Marks a function of the host that reaches the web plug-in's object through this class or the
// parts it is made of (CHistoryMenu, CFavoritesManager), by static_cast from CPluginBase. The
// type information of these classes stays inside the plug-in library: it is made where their
// first virtual functions are defined, which only the plug-in compiles, and the library keeps
// every name but GetPluginClass to itself. The check of an object's dynamic type that
// UndefinedBehaviorSanitizer adds to such a cast or call needs that information, so the host
// cannot make it; the plug-in's own code, where these objects live, still makes it.
#define MQ_REACHES_PLUGIN_CLASSES __attribute__((no_sanitize("vptr")))

class CTervaneApp : public CPluginBase, public CHistoryMenu, public CFavoritesManager, public CXMLAppSettings {
public:
    CTervaneApp();
    ~CTervaneApp();

    // With a non-empty path: reloads the settings copy (the settings-loaded flag follows the
    // outcome) and remembers the path. An empty path changes nothing.
    void Initialize(CString settingsPath) override;
    // Frees the results the run attached to the item (always, whatever deleteResults says).
    void ReleaseItemData(CTaskData* item, bool deleteResults) override;
    int GetModuleCode() override;
    CString GetVersion() override;
    bool IsValidModule() override;
    HICON GetModuleIcon() override;
    CString GetModuleName() override;
    bool QueryFlag(int flag) override;
    int GetTaskTypeCount() override;
    int FindTaskTypeIndex(int taskType) override;
    int GetTaskTypeAt(int index) override;
    HICON GetTaskTypeIcon(int index) override;
    CString GetTaskTypeName(int index) override;
    CString GetTaskTypeDescription(int index) override;
    int GetTaskTypeId(int index) override;
    // The eleven parameters of a new "Download web page" item; an empty list for other types.
    CParamDataMap* BuildParameterList(int taskType) override;
    // Downloads the item's page and attaches it, and one result per monitored sub-item found on
    // it. False, with an Error result that says why, when the settings did not load, the address
    // or the name is empty, the download fails or is stopped, the page cannot be processed, or
    // anything else goes wrong; false without a result when the item is not in the map.
    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override;
    bool HasExtensions() override;

    // After a navigation of the built-in browser: asks the address box to take the focus and
    // select its text (posted, not waited for) and adds the address to the history. False,
    // doing nothing, for an empty address or no address box.
    virtual bool OnUrlEntered(const CString& url, CAddressEdit* addressEdit);

    bool IsSettingsLoaded() const;

private:
    // What a run reads of the settings copy, taken under the reload lock.
    struct RunSettings {
        bool loaded = false;
        bool useProxy = false;
        CString proxyLogin;
        CString proxyPassword;
        int32_t shortTextMax = 0;
    };
    RunSettings ReadRunSettings() const;
    bool RunDownload(CTaskDataMap& items, CTaskData& item, const std::atomic<bool>* stopFlag);

    mutable std::shared_mutex m_ReloadLock;
    bool m_bSettingsLoaded = false;
};
