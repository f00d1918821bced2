// The item tree of a vigilet (the lookups in an item map are in TaskTypes.cpp of the foundation).
#include "TaskBase.h"

#include <limits>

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

int CTaskBase::NewItemId() const {
    const int maxId = GetMaxItemId();
    if (maxId < std::numeric_limits<int>::max()) return maxId + 1;
    // The largest id is taken (a file may name it): the smallest one that is free.
    int id = 1;
    while (m_TaskItems.Find(id)) ++id;
    return id;
}

int CTaskBase::AddTaskItem(int taskType, int id) {
    CTaskData item;
    item.m_nType = taskType;
    return InsertTaskItem(item, id);
}

int CTaskBase::InsertTaskItem(const CTaskData& item, int id) {
    if (id <= 0) id = NewItemId();
    if (m_TaskItems.Find(id)) return id;
    CTaskData copy(item);
    copy.m_nId = id;
    m_TaskItems.Insert(id, copy);
    return id;
}

CString CTaskBase::FormatItemNumber(int number) { return number > 0 ? CString::Formatted(u"%.3i", number) : CString(); }
