// The task types and the texts of the enumerations that vigilet files, the vigilet list and the
// parameter editors store, with their conversions, and the lookups in an item map. The host and
// the plug-ins share them; CTaskBase offers them under the same names.
#pragma once

#include "CString.h"
#include "TaskData.h"
#include "TaskEnums.h"

namespace mq {

// ---- Option texts ----

// Puts the option texts into the string table under their ids (once per process).
void RegisterOptionTexts();

int TaskTypeFromText(const CString& text);         // 0 for no match
CString TaskTypeToText(int taskType);              // empty outside 1..12
int ModuleCodeForTaskType(int taskType);           // 0 for the host's own types
CString StateToText(unsigned state);               // empty outside 0..4
int StateFromText(const CString& text);            // 0 for "None" and no match
CString LastRunStatusToText(int status);           // empty outside 5..8
int LastRunStatusFromText(const CString& text);    // 5 for "None" and no match
int PriorityFromText(const CString& text);         // 1 (Normal) for no match
CString ScheduleTypeToText(int scheduleType);      // empty outside 1..20
int ScheduleTypeFromText(const CString& text);     // 0 for no match
int AnimationTypeFromText(const CString& text);    // 0 for no match
int ErrorProcessingFromText(const CString& text);  // -1 for no match
int LoggingTypeFromText(const CString& text);      // -1 for no match
CString MonitoringTypeToText(int monitoringType);  // empty outside 0..3
int MonitoringTypeFromText(const CString& text);   // -1 for no match

// ---- Item map lookups ----
// "First" means first in the map's order list (file order).

// True for 2, 3, 4, 5, 6, 9, 10 and 12: the types a module carries out.
bool IsModuleTaskType(int taskType);
// True for 3, 7, 8 and 12: the types that hold child items.
bool IsGroupType(int taskType);
// The first top-level item of the type, or null.
CTaskData* FindItemByType(int taskType, CTaskDataMap& items);
const CTaskData* FindItemByType(int taskType, const CTaskDataMap& items);
// The top-level item with the id (unless skipTopLevel); else, with searchChildren, the first
// child with the id among the top-level items' children. `foundAsChild` becomes 0 for a
// top-level hit and 1 for a child hit; null when nothing matches.
CTaskData* FindItemInMap(int id, CTaskDataMap& items, bool searchChildren = true, bool skipTopLevel = false,
                         int* foundAsChild = nullptr);
const CTaskData* FindItemInMap(int id, const CTaskDataMap& items, bool searchChildren = true, bool skipTopLevel = false,
                               int* foundAsChild = nullptr);

}  // namespace mq
