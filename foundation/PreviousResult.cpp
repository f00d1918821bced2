#include "PreviousResult.h"

#include "CommonFunctions.h"

#include <mutex>

namespace {

using RecordMatch = bool (*)(const CTaskRunResultData& record, const CString& wanted);

const CTaskRunResultData* FindStoredResult(const CResultArchivePreviewVariants* store, const CString& gtid,
                                           const CString& wanted, RecordMatch matches) {
    if (!store) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(store->GetLock());
    const auto snapshotCount = store->m_Snapshots.size();
    for (const auto& [id, indexes] : store->m_ById) {
        if (indexes.empty() || id.CompareNoCase(gtid) != 0) continue;
        for (const int32_t index : indexes) {
            if (index < 0 || static_cast<size_t>(index) >= snapshotCount) return nullptr;
            const CTaskRunResult& snapshot = store->m_Snapshots[static_cast<size_t>(index)];
            for (const CTaskRunResultData& record : snapshot.m_Results) {
                if (!matches(record, wanted)) continue;
                if (!snapshot.m_bDeleted && !record.m_bDeleted && !record.m_strFullPath.IsEmpty() &&
                    CCommonFunctions::FileExists(record.m_strFullPath))
                    return &record;
            }
        }
    }
    return nullptr;
}

}  // namespace

const CTaskRunResultData* FindPreviousResult(const CResultArchivePreviewVariants* store, const CString& gtid,
                                             const CString& fileName) {
    return FindStoredResult(store, gtid, fileName, [](const CTaskRunResultData& record, const CString& wanted) {
        return record.m_strFileName.CompareNoCase(wanted) == 0;
    });
}

const CTaskRunResultData* FindPreviousResultByPath(const CResultArchivePreviewVariants* store, const CString& gtid,
                                                   const CString& fullPath) {
    return FindStoredResult(store, gtid, fullPath, [](const CTaskRunResultData& record, const CString& wanted) {
        return record.m_strFullPath.CompareNoCase(wanted) == 0;
    });
}
