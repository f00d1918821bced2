// Task items and their parameters: the records a vigilet is made of. The host builds them
// from vigilet files and hands a vigilet's item map to the plug-ins, so every deliverable
// compiles them from this one declaration.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "Handles.h"
#include "XmlTree.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class TiXmlElement;
class CTaskRunResultData;

// Parameter types; files store them by their texts (ParamTypeFromName / ParamTypeToName).
enum ParamType : int32_t {
    PARAM_TYPE_NONE = 0,
    PARAM_TYPE_STRING = 1,
    PARAM_TYPE_MULTILINESTRING = 2,
    PARAM_TYPE_NUMBER = 3,
    PARAM_TYPE_TASKID = 4,
    PARAM_TYPE_REPEAT = 5,
    PARAM_TYPE_DATETIME = 6,
    PARAM_TYPE_FILENAME = 7,
    PARAM_TYPE_PATH = 8,
    PARAM_TYPE_TASKICON = 9,
    PARAM_TYPE_LOGICAL = 10,
    PARAM_TYPE_ALERTANIMTYPE = 11,
    PARAM_TYPE_LOGICALSOURCE = 12,
    PARAM_TYPE_CONDITIONTYPE = 13,
    PARAM_TYPE_PRIORITY = 14,
    PARAM_TYPE_DATE = 15,
    PARAM_TYPE_WEBURL = 16,
    PARAM_TYPE_LOGICALOPER = 17,
    PARAM_TYPE_ERRORPROCESSING = 18,
    PARAM_TYPE_LOGTYPE = 19,
    PARAM_TYPE_REMOVECOMBO = 20,
    PARAM_TYPE_DOWNLREMOVECOMBO = 21,
    PARAM_TYPE_PAGEELEMENTCOMBO = 22,
    PARAM_TYPE_PAGEELEMENTSOURCE = 23,
    PARAM_TYPE_PAGEELEMENTNAME = 24,
    PARAM_TYPE_COLOR = 25,
    PARAM_TYPE_LOGICAL2 = 26,
    PARAM_TYPE_LAST = PARAM_TYPE_LOGICAL2,
};

// Parameter ids. An id means something only together with its item's task type: id 6 is
// the vigilet file name in the Global parameters item and the sound file in a Play sound item.
enum ParamId : int32_t {
    PARAM_ID_NAME = 1,                       // all items (Group name, Hidden name in some)
    PARAM_ID_DESCRIPTION = 2,                // all items
    PARAM_ID_REPEAT_PERIOD = 3,              // Global
    PARAM_ID_VIGILET_FILENAME = 6,           // Global
    PARAM_ID_SOUND_FILE = 6,                 // Play sound
    PARAM_ID_ALERT_ANIMATION = 7,            // Show alert window: animation type text
    PARAM_ID_ALERT_ANIMATION_SPEED = 8,      // Show alert window
    PARAM_ID_ALERT_TRANSPARENCY = 9,         // Show alert window
    PARAM_ID_ALERT_AUTOCLOSE_TIME = 10,      // Show alert window
    PARAM_ID_ALERT_TITLE = 11,               // Show alert window
    PARAM_ID_ALERT_MESSAGE = 12,             // Show alert window
    PARAM_ID_ICON = 14,                      // Global; the icon index of an alert
    PARAM_ID_ALERT_BOLD = 15,                // Show alert window: yes/no
    PARAM_ID_ALERT_AUTOCLOSE = 26,           // Show alert window: yes/no
    PARAM_ID_AUTHOR = 18,                    // Global
    PARAM_ID_CREATED = 19,                   // Global
    PARAM_ID_MODIFIED = 20,                  // Global
    PARAM_ID_URL = 21,                       // Download web page
    PARAM_ID_TYPE = 24,                      // all items: the task type text
    PARAM_ID_START_DATE = 25,                // Global
    PARAM_ID_SOURCE_TYPE = 27,               // Save snapshot, analysis groups
    PARAM_ID_CONDITION_TYPE = 28,            // Keywords analysis group
    PARAM_ID_KEYWORDS = 29,                  // Keywords analysis group
    PARAM_ID_IGNORE_CASE = 30,               // Keywords analysis group
    PARAM_ID_TASK_ID = 32,                   // Save snapshot, analysis groups
    PARAM_ID_PRIORITY = 33,                  // Global
    PARAM_ID_VIGILET_ID = 34,                // Global: the vigilet's GUID text
    PARAM_ID_END_DATE = 35,                  // Global
    PARAM_ID_KEYWORDS_GROUPING = 36,         // Keywords analysis group
    PARAM_ID_ERROR_PROCESSING = 37,          // Global
    PARAM_ID_LOGGING_TYPE = 38,              // Global
    PARAM_ID_SITE_BASE_URL = 39,             // Download web page
    PARAM_ID_CHANGE_PICTURE_TAGS = 40,       // Download web page
    PARAM_ID_CHANGE_STYLES = 41,             // Download web page
    PARAM_ID_REMOVE_FLASH = 42,              // Download web page
    PARAM_ID_REMOVE_SCRIPTS = 43,            // Download web page
    PARAM_ID_IGNORE_SCRIPTS = 44,            // Download web page
    PARAM_ID_USE_PAGE_ELEMENTS = 45,         // Download web page
    PARAM_ID_PAGE_ELEMENTS = 46,             // Download web page: the monitored-element XML
    PARAM_ID_MONITORING_ELEMENT = 47,        // Save snapshot, analysis groups
    PARAM_ID_NEW_CONTEXT_ONLY = 48,          // Keywords analysis group
    PARAM_ID_USE_KEYWORDS_HIGHLIGHT = 49,    // Keywords analysis group
    PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR = 50,  // Keywords analysis group
    PARAM_ID_USE_MIN_CHANGES_LIMIT = 51,     // Context analysis group
    PARAM_ID_MIN_CHANGES_LIMIT = 52,         // Context analysis group
    PARAM_ID_SAVE_PAGE_AS_SNAPSHOT = 53,     // Save snapshot
    PARAM_ID_NEW_CONTEXT_COLOR = 54,         // both analysis groups
    PARAM_ID_REMOVED_CONTEXT_COLOR = 55,     // both analysis groups
};

// The variable that a template's "Vigilet filename" parameter takes its value from.
inline constexpr const char16_t* kVigiletFilenameVariable = u"%TaskTemplateVariable_vigilet_filename%";

// The variables of a template that the program fills when it makes a vigilet of it.
inline constexpr const char16_t* kUrlVariable = u"%url%";
inline constexpr const char16_t* kResultsPathVariable = u"%results_path%";
inline constexpr const char16_t* kVigiletsPathVariable = u"%vigilets_path%";
inline constexpr const char16_t* kIdVariable = u"%id%";
inline constexpr const char16_t* kMonitoringElementsVariable = u"%monitoring_elements%";

// Variable name -> replacement, as the vigilet-file loader supplies it.
using CTaskVariableMap = std::map<CString, CString>;

// Replaces in `value` every occurrence of each variable of the map (exact letters, in ascending
// key order) by its text. The file-name variable is left alone: it stands for a whole value.
void ReplaceTemplateVariables(CString& value, const CTaskVariableMap& variables);
// The first template variable that `text` holds (exact letters), or an empty text.
CString FindTemplateVariable(const CString& text);

// One parameter of a task item.
class CParamData : public CCommonFunctions {
public:
    CParamData() = default;
    CParamData(const CParamData&) = default;
    CParamData& operator=(const CParamData&) = default;
    CParamData(CParamData&&) noexcept = default;
    CParamData& operator=(CParamData&&) noexcept = default;
    virtual ~CParamData() = default;

    void SetValue(const CString& value) { m_strValue = value; }

    // The type code whose text equals `name` ignoring case; 0 when none does.
    static int32_t ParamTypeFromName(const CString& name);
    // The text of this parameter's own type; empty for a code outside 1..26.
    CString ParamTypeToName() const;

    // Fills the parameter from one Param element of a vigilet file. False, with nothing
    // else read, for a missing element or a type text that names no type. `variables`
    // may be null or empty.
    bool ReadFromXml(const TiXmlElement* element, const CTaskVariableMap* variables = nullptr);
    bool ReadFromXml(const mq::XmlTree& tree, const mq::XmlTree::Element& element,
                     const CTaskVariableMap* variables = nullptr);

    int32_t m_nPosition = -1;  // key in its item's parameter map; written by CTaskData::AddParam
    int32_t m_nType = PARAM_TYPE_NONE;
    CString m_strName;
    CString m_strDescription;
    int32_t m_nId = -1;
    int32_t m_nMaxSize = -1;  // -1: no limit
    CString m_strValue;
    bool m_bEditable = false;
    bool m_bHidden = false;
    bool m_bDisabled = false;
    bool m_bOpenBeforeSaveAsTask = false;
    bool m_bOpenBeforeSaveAsTemplate = false;
    bool m_bSetFocus = false;
    int32_t m_nMinValue = -1;
    int32_t m_nMaxValue = -1;
    CString m_strGroupName;
    // File-name parameters only; never stored in files.
    bool m_bOpenFileDialog = false;  // true: an open dialog, false: a save dialog
    CString m_strDefaultExt;
    CString m_strFileFilter;
};

// Position -> parameter, in file order (positions 1..n).
using CParamDataMap = std::map<int32_t, CParamData>;
// The results a module attaches to an item; the module that allocated it frees it.
using CTaskRunResultList = std::vector<CTaskRunResultData*>;

class CTaskData;

// Task items by id, with the ids in insertion order beside them. Every id stands once
// in the order list, and only while the map holds it.
class CTaskDataMap {
public:
    using Entry = std::pair<const int32_t, CTaskData>;

    CTaskDataMap();
    CTaskDataMap(const CTaskDataMap& other);
    CTaskDataMap& operator=(const CTaskDataMap& other);
    CTaskDataMap(CTaskDataMap&& other) noexcept;
    CTaskDataMap& operator=(CTaskDataMap&& other) noexcept;
    ~CTaskDataMap();

    // Stores a copy of the item under `id` and appends the id to the order list. An id that is
    // already present keeps its item and its place; the result is false then.
    bool Insert(int32_t id, const CTaskData& item);
    // Removes the item and its id from the order list; false when the id is not present.
    bool Remove(int32_t id);
    // Empties the map and the order list.
    void RemoveAll();
    // Exchanges the items of the two maps without copying them.
    void Swap(CTaskDataMap& other) noexcept {
        m_Map.swap(other.m_Map);
        m_Order.swap(other.m_Order);
    }

    // The entry whose id stands at `index` of the order list; null outside 0..GetCount()-1.
    Entry* FindAt(int index);
    const Entry* FindAt(int index) const;
    // The item stored under `id`, or null.
    CTaskData* Find(int32_t id);
    const CTaskData* Find(int32_t id) const;
    // The number of ids in the order list (always the number of items).
    int32_t GetCount() const { return static_cast<int32_t>(m_Order.size()); }

private:
    std::map<int32_t, CTaskData> m_Map;
    std::vector<int32_t> m_Order;
};

// One task item of a vigilet, or one task type as a module describes it.
class CTaskData {
public:
    CTaskData();
    CTaskData(const CTaskData& other);
    CTaskData& operator=(const CTaskData& other);
    // A moved item takes the results pointer as a copy does: neither frees it.
    CTaskData(CTaskData&& other) noexcept;
    CTaskData& operator=(CTaskData&& other) noexcept;
    // Forgets the results list without freeing it: only the module that made it frees it.
    virtual ~CTaskData();

    // Stores a copy of the parameter under `position` (its position field set to it). A position
    // already taken keeps its parameter; the result is false then.
    bool AddParam(const CParamData& param, int32_t position);
    // The parameter of lowest position whose id is `id`, or null.
    CParamData* FindParam(int32_t id);
    const CParamData* FindParam(int32_t id) const;
    // The parameter stored under `position`, or null.
    CParamData* GetParam(int32_t position);
    const CParamData* GetParam(int32_t position) const;
    int32_t GetParamCount() const { return static_cast<int32_t>(m_Params.size()); }

    HICON GetIcon() const { return m_hIcon; }
    int32_t GetImageIndex() const { return m_nImageIndex; }
    void SetImageIndex(int32_t index) { m_nImageIndex = index; }
    CString GetName() const { return m_strName; }
    CString GetDescription() const { return m_strDescription; }

    int32_t m_nIndex = -1;
    int32_t m_nId = -1;    // id within its vigilet; for a module's task type, the task type id
    int32_t m_nType = 0;   // task type code
    CString m_strVersion;  // the version text (Version.h)
    CParamDataMap m_Params;
    int32_t m_nReserved1 = 0;
    CTaskDataMap m_Children;  // the children of a group item
    int32_t m_nReserved2 = -1;
    HICON m_hIcon = nullptr;  // not owned by the item
    CString m_strName;
    CString m_strDescription;
    int32_t m_nImageIndex = -1;
    CString m_strResultText;                   // left for the host by the module that ran the item
    int32_t m_nOwnerModule = 0;                // module code of the plug-in that ran the item
    CTaskRunResultList* m_pResults = nullptr;  // owned by the module named in m_nOwnerModule
};
