// The enumerations that vigilet files, the vigilet list and the parameter editors store as
// texts, and their conversions. The texts are the string-table entries of the program; the
// conversions compare against the compiled-in texts so that stored documents keep reading
// back whatever else the string table holds. Then the lookups in an item map.
#include "TaskTypes.h"

#include "ResStrings.h"
#include "Text.h"

#include <span>

namespace {

// Each enumeration value has three parts. `code` is the number kept in the data. `id` is the
// string-table entry it is registered under. `text` is the compiled-in text that the conversions
// return and compare against.
struct EnumText {
    int code;
    unsigned id;
    const char16_t* text;
};

// Code-to-text looks entries up by code, so the order of the rows does not matter there.
// Text-to-code follows kTaskTypeLookupOrder instead, which compares 12 right after 3.
constexpr EnumText kTaskTypes[] = {
    {1, 406, u"Global parameters"},
    {2, 407, u"Download web page"},
    {3, 408, u"Keywords analysis group"},
    {4, 409, u"Saving snapshot"},
    {5, 410, u"Adding to protocol"},
    {6, 411, u"Show alert window"},
    {7, 412, u"Group"},
    {8, 413, u"Error group"},
    {9, 430, u"Play sound"},
    {10, 432, u"Save snapshot"},
    {11, 254, u"Terminate vigilet"},
    {12, 561, u"Context analysis group"},
};
// Text-to-type compares in this order.
constexpr int kTaskTypeLookupOrder[] = {1, 2, 3, 12, 4, 5, 6, 7, 8, 9, 10, 11};

// Code 0 "None" uses the same string id 259 as the "None" of kLastRunStatuses. Both register the
// same text under that id.
constexpr EnumText kStates[] = {
    {0, 259, u"None"},           {1, 315, u"Waiting"},          {2, 325, u"Runing vigilet"},
    {3, 326, u"Vigilet stoped"}, {4, 328, u"Vigilet disabled"},
};

// These codes go on from 5, after the state codes 0..4. Code 5 "None" is also the fallback of
// LastRunStatusFromText.
constexpr EnumText kLastRunStatuses[] = {
    {5, 259, u"None"},
    {6, 261, u"Success"},
    {7, 280, u"Error"},
    {8, 281, u"Warning"},
};

// PriorityFromText compares all four rows, "Low" included. Only a text that matches none of them
// falls back to 1.
constexpr EnumText kPriorities[] = {
    {0, 191, u"Low"},
    {1, 192, u"Normal"},
    {2, 193, u"High"},
    {3, 194, u"At once"},
};

constexpr EnumText kScheduleTypes[] = {
    {1, 168, u"Each hour"},        {2, 151, u"Every day"},        {3, 165, u"Every week"},
    {4, 166, u"Every month"},      {5, 167, u"Every year"},       {6, 169, u"Each even day"},
    {7, 170, u"Each odd day"},     {8, 173, u"Every workdays"},   {9, 174, u"Every holidays"},
    {10, 171, u"Every Monday"},    {11, 172, u"Every Tuesday"},   {12, 152, u"Every Wednesday"},
    {13, 153, u"Every Thursday"},  {14, 154, u"Every Friday"},    {15, 159, u"Every Saturday"},
    {16, 160, u"Every Sunday"},    {17, 161, u"Each 10 minutes"}, {18, 162, u"Each 20 minutes"},
    {19, 163, u"Each 30 minutes"}, {20, 164, u"Once only"},
};

constexpr EnumText kAnimations[] = {
    {0, 203, u"No animation"},
    {1, 204, u"Unfold"},
    {2, 205, u"Slide"},
    {3, 206, u"Fade"},
};

constexpr EnumText kErrorProcessing[] = {
    {0, 247, u"Run next vigilet task"},
    {1, 248, u"Stop vigilet execution"},
};

constexpr EnumText kLoggingTypes[] = {
    {1, 251, u"Save all messages"},
    {2, 252, u"Save critical messages only"},
    {3, 253, u"Don't save messages"},
};

constexpr EnumText kMonitoringTypes[] = {
    {0, 18, u"By Unique Id"},
    {1, 20, u"By NAME html attribute"},
    {2, 21, u"By ID html attribute"},
    {3, 19, u"By CLASS html attribute"},
};
// MonitoringTypeFromText compares the codes in this order, so "By CLASS html attribute" (3) is
// tried before NAME (1) and ID (2).
constexpr int kMonitoringLookupOrder[] = {0, 3, 1, 2};

// Linear search that returns the first row with the code, or null. For example,
// ByCode(kPriorities, 2) returns the "High" row, and code 7 returns null.
const EnumText* ByCode(std::span<const EnumText> table, int code) {
    for (const EnumText& entry : table) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// Returns the compiled-in text, so the result does not depend on what the string table holds. An
// unknown code gives an empty string, e.g. TaskTypeToText(13).
CString ToText(std::span<const EnumText> table, int code) {
    const EnumText* entry = ByCode(table, code);
    return entry ? CString(entry->text) : CString();
}

// The whole text must equal the entry, ignoring case. Nothing is trimmed first, so " Low" matches
// no priority.
bool Matches(const CString& text, const EnumText& entry) {
    return mq::EqualsNoCaseAscii(text.view(), std::u16string_view(entry.text));
}

// Compares the given codes in order; the first text equal ignoring case decides.
int FromText(std::span<const EnumText> table, std::span<const int> order, const CString& text, int otherwise) {
    // A code in `order` that has no row in `table` is skipped, because ByCode returns null for it.
    for (int code : order) {
        const EnumText* entry = ByCode(table, code);
        if (entry && Matches(text, *entry)) return entry->code;
    }
    return otherwise;
}

// Compares in the table's order, from the entry with the code `first` on.
int FromText(std::span<const EnumText> table, const CString& text, int otherwise, int first = INT32_MIN) {
    // Rows whose code is below `first` are never compared. With the default INT32_MIN every row is
    // compared.
    for (const EnumText& entry : table) {
        if (entry.code >= first && Matches(text, entry)) return entry.code;
    }
    return otherwise;
}

// Appends one (id, text) pair per row, in table order. An id shared by two tables, such as 259, is
// appended twice.
template <std::size_t N>
void Register(const EnumText (&table)[N], std::vector<ResStringEntry>& out) {
    for (const EnumText& entry : table) out.push_back({entry.id, entry.text});
}

}  // namespace

namespace mq {

// The static local is built on the first call only. Its lambda collects the pairs of all nine
// tables, and every later call does nothing.
void RegisterOptionTexts() {
    static const mq::CResStringRegistrar registered([] {
        std::vector<ResStringEntry> entries;
        Register(kTaskTypes, entries);
        Register(kStates, entries);
        Register(kLastRunStatuses, entries);
        Register(kPriorities, entries);
        Register(kScheduleTypes, entries);
        Register(kAnimations, entries);
        Register(kErrorProcessing, entries);
        Register(kLoggingTypes, entries);
        Register(kMonitoringTypes, entries);
        return entries;
    }());
}

// A text that matches no task type gives 0, which is no table code. For example, "group" gives 7,
// and "ERROR GROUP" gives 8.
int TaskTypeFromText(const CString& text) { return FromText(kTaskTypes, kTaskTypeLookupOrder, text, 0); }

CString TaskTypeToText(int taskType) { return ToText(kTaskTypes, taskType); }

// Types 3 and 12 share module code 3, and 6 and 9 share 2. Every other type, including 4 and 5,
// gives 0.
int ModuleCodeForTaskType(int taskType) {
    switch (taskType) {
        case 2: return 1;
        case 3:
        case 12: return 3;
        case 6:
        case 9: return 2;
        case 10: return 4;
        default: return 0;
    }
}

// The range check runs before the cast to int. An unsigned value above 4 therefore never reaches
// the table lookup and gives an empty string directly.
CString StateToText(unsigned state) { return state <= 4 ? ToText(kStates, static_cast<int>(state)) : CString(); }

// Starting at code 1 skips "None". For example, "none" falls through to the fallback 0, and
// "WAITING" gives 1.
int StateFromText(const CString& text) {
    return FromText(kStates, text, 0, 1);  // "None" is the default, not compared
}

CString LastRunStatusToText(int status) { return ToText(kLastRunStatuses, status); }

// Starting at code 6 skips "None", so both "None" and an unknown text give 5.
int LastRunStatusFromText(const CString& text) {
    return FromText(kLastRunStatuses, text, 5, 6);  // "None" is the default, not compared
}

int PriorityFromText(const CString& text) { return FromText(kPriorities, text, 1); }

CString ScheduleTypeToText(int scheduleType) { return ToText(kScheduleTypes, scheduleType); }

int ScheduleTypeFromText(const CString& text) { return FromText(kScheduleTypes, text, 0); }

int AnimationTypeFromText(const CString& text) { return FromText(kAnimations, text, 0); }

// Here -1 marks a text that matched nothing, because 0 is a real table code ("Run next vigilet
// task").
int ErrorProcessingFromText(const CString& text) { return FromText(kErrorProcessing, text, -1); }

int LoggingTypeFromText(const CString& text) { return FromText(kLoggingTypes, text, -1); }

CString MonitoringTypeToText(int monitoringType) { return ToText(kMonitoringTypes, monitoringType); }

int MonitoringTypeFromText(const CString& text) { return FromText(kMonitoringTypes, kMonitoringLookupOrder, text, -1); }

// ---- Item map lookups ----

namespace {

// Top-level items are checked first, unless skipTopLevel is set. After that, each top-level item's
// m_Children is searched in index order, one level deep only. A child's own children are not
// searched. On a miss, `foundAsChild` is left unchanged.
template <typename Map, typename Item>
Item* FindIn(int id, Map& items, bool searchChildren, bool skipTopLevel, int* foundAsChild) {
    if (!skipTopLevel) {
        if (Item* item = items.Find(id)) {
            if (foundAsChild) *foundAsChild = 0;
            return item;
        }
    }
    if (searchChildren) {
        for (int i = 0; i < items.GetCount(); ++i) {
            auto* entry = items.FindAt(i);
            if (!entry) continue;
            if (Item* child = entry->second.m_Children.Find(id)) {
                if (foundAsChild) *foundAsChild = 1;
                return child;
            }
        }
    }
    return nullptr;
}

// Only top-level items are compared, in index order. Children are not looked at.
template <typename Map, typename Item>
Item* FindByType(int taskType, Map& items) {
    for (int i = 0; i < items.GetCount(); ++i) {
        auto* entry = items.FindAt(i);
        if (entry && entry->second.m_nType == taskType) return &entry->second;
    }
    return nullptr;
}

}  // namespace

// Types 1, 7, 8 and 11, and any code outside the table, give false.
bool IsModuleTaskType(int taskType) {
    switch (taskType) {
        case TASK_TYPE_DOWNLOAD_WEB_PAGE:
        case TASK_TYPE_KEYWORDS_ANALYSIS_GROUP:
        case TASK_TYPE_SAVING_SNAPSHOT:
        case TASK_TYPE_ADDING_TO_PROTOCOL:
        case TASK_TYPE_SHOW_ALERT_WINDOW:
        case TASK_TYPE_PLAY_SOUND:
        case TASK_TYPE_SAVE_SNAPSHOT:
        case TASK_TYPE_CONTEXT_ANALYSIS_GROUP: return true;
        default: return false;
    }
}

// Of the four group types, only 3 and 12 are also module types.
bool IsGroupType(int taskType) {
    return taskType == TASK_TYPE_KEYWORDS_ANALYSIS_GROUP || taskType == TASK_TYPE_GROUP ||
           taskType == TASK_TYPE_ERROR_GROUP || taskType == TASK_TYPE_CONTEXT_ANALYSIS_GROUP;
}

// The const and non-const overloads share one template, instantiated with const or non-const
// types. The const version therefore hands back a const pointer without any cast.
CTaskData* FindItemByType(int taskType, CTaskDataMap& items) {
    return FindByType<CTaskDataMap, CTaskData>(taskType, items);
}

const CTaskData* FindItemByType(int taskType, const CTaskDataMap& items) {
    return FindByType<const CTaskDataMap, const CTaskData>(taskType, items);
}

CTaskData* FindItemInMap(int id, CTaskDataMap& items, bool searchChildren, bool skipTopLevel, int* foundAsChild) {
    return FindIn<CTaskDataMap, CTaskData>(id, items, searchChildren, skipTopLevel, foundAsChild);
}

const CTaskData* FindItemInMap(int id, const CTaskDataMap& items, bool searchChildren, bool skipTopLevel,
                               int* foundAsChild) {
    return FindIn<const CTaskDataMap, const CTaskData>(id, items, searchChildren, skipTopLevel, foundAsChild);
}

}  // namespace mq
