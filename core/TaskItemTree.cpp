// The item tree of a vigilet and the lookups in an item map. This file uses nothing of the
// program beyond the task records, so a plug-in compiles it for its item lookups.
#include "TaskBase.h"

namespace {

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

template <typename Map, typename Item>
Item* FindByType(int taskType, Map& items) {
    for (int i = 0; i < items.GetCount(); ++i) {
        auto* entry = items.FindAt(i);
        if (entry && entry->second.m_nType == taskType) return &entry->second;
    }
    return nullptr;
}

}  // namespace

bool CTaskBase::IsModuleTaskType(int taskType) {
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

bool CTaskBase::IsGroupType(int taskType) {
    return taskType == TASK_TYPE_KEYWORDS_ANALYSIS_GROUP || taskType == TASK_TYPE_GROUP ||
           taskType == TASK_TYPE_ERROR_GROUP || taskType == TASK_TYPE_CONTEXT_ANALYSIS_GROUP;
}

CTaskData* CTaskBase::FindItemByType(int taskType, CTaskDataMap& items) {
    return FindByType<CTaskDataMap, CTaskData>(taskType, items);
}

const CTaskData* CTaskBase::FindItemByType(int taskType, const CTaskDataMap& items) {
    return FindByType<const CTaskDataMap, const CTaskData>(taskType, items);
}

CTaskData* CTaskBase::FindItemInMap(int id, CTaskDataMap& items, bool searchChildren, bool skipTopLevel,
                                    int* foundAsChild) {
    return FindIn<CTaskDataMap, CTaskData>(id, items, searchChildren, skipTopLevel, foundAsChild);
}

const CTaskData* CTaskBase::FindItemInMap(int id, const CTaskDataMap& items, bool searchChildren, bool skipTopLevel,
                                          int* foundAsChild) {
    return FindIn<const CTaskDataMap, const CTaskData>(id, items, searchChildren, skipTopLevel, foundAsChild);
}

CTaskData* CTaskBase::FindTaskItem(int id, bool searchChildren, bool skipTopLevel) {
    return FindItemInMap(id, m_TaskItems, searchChildren, skipTopLevel);
}

int CTaskBase::GetMaxItemId() const {
    int maxId = 0;
    for (int i = 0; i < m_TaskItems.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = m_TaskItems.FindAt(i);
        if (entry && entry->first > maxId) maxId = entry->first;
    }
    return maxId;
}

int CTaskBase::AddTaskItem(int taskType, int id) {
    CTaskData item;
    item.m_nType = taskType;
    return InsertTaskItem(item, id);
}

int CTaskBase::InsertTaskItem(const CTaskData& item, int id) {
    if (id <= 0) id = GetMaxItemId() + 1;
    if (m_TaskItems.Find(id)) return id;
    CTaskData copy(item);
    copy.m_nId = id;
    m_TaskItems.Insert(id, copy);
    return id;
}

CString CTaskBase::FormatItemNumber(int number) {
    return number > 0 ? CString::Formatted(u"%.3i", number) : CString();
}
