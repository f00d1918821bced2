/*
 * Finds the newest stored record that a vigilet's current result is compared with, and collects
 * the run folders the running vigilet has already written so those runs can be excluded.
 * CRunFolders records each folder as its device and inode numbers, so different spellings of one
 * path still match. Both lookups share one search that takes its match rule as a plain function
 * pointer.
 */
#include "PreviousResult.h"

#include "CommonFunctions.h"
#include "TaskEnums.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

// Empty paths, paths stat cannot read and paths that are not directories give no identity, so they
// are never added and never held.
std::optional<std::pair<dev_t, ino_t>> FolderIdentity(const CString& folder) {
    struct stat info {};
    if (folder.IsEmpty() || ::stat(folder.ToUtf8().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

using RecordMatch = bool (*)(const CTaskRunResultData& record, const CString& wanted);

const CTaskRunResultData* FindStoredResult(const CResultArchivePreviewVariants* store, const CString& gtid,
                                           const CString& wanted, RecordMatch matches, const CRunFolders* ownRuns) {
    if (!store) return nullptr;
    // The store's lock is recursive, so a caller that already holds GetLock, as using the returned
    // record requires, can still call in.
    std::lock_guard<std::recursive_mutex> lock(store->GetLock());
    const auto snapshotCount = store->m_Snapshots.size();
    for (const auto& [id, indexes] : store->m_ById) {
        // Every key is compared ignoring case rather than looked up, so a gtid that differs only
        // in letter case still finds its snapshots.
        if (indexes.empty() || id.CompareNoCase(gtid) != 0) continue;
        for (const int32_t index : indexes) {
            // An index outside the snapshot list ends the whole search with null, not just this
            // entry.
            if (index < 0 || static_cast<size_t>(index) >= snapshotCount) return nullptr;
            const CTaskRunResult& snapshot = store->m_Snapshots[static_cast<size_t>(index)];
            for (const CTaskRunResultData& record : snapshot.m_Results) {
                if (!matches(record, wanted)) continue;
                // An empty ownRuns excludes nothing, the same as passing none.
                if (!snapshot.m_bDeleted && !record.m_bDeleted && !record.m_strFullPath.IsEmpty() &&
                    CCommonFunctions::FileExists(record.m_strFullPath) &&
                    !(ownRuns && !ownRuns->IsEmpty() && ownRuns->Holds(snapshot.m_Info.m_strFolder)))
                    return &record;
            }
        }
    }
    return nullptr;
}

void AddStoredFolders(const CTaskDataMap& items, CRunFolders& folders) {
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry) continue;
        const CTaskData& item = entry->second;
        // The item's result text is taken as the run folder it stored; items whose result text is
        // empty are skipped.
        if (item.m_nType == TASK_TYPE_SAVE_SNAPSHOT && !item.m_strResultText.IsEmpty())
            folders.Add(item.m_strResultText);
    }
}

}  // namespace

CRunFolders CRunFolders::StoredBy(const CTaskDataMap& items) {
    CRunFolders folders;
    AddStoredFolders(items, folders);
    // Children of top-level items are added as well, one level deep; grandchildren are not
    // visited.
    for (int i = 0; i < items.GetCount(); ++i)
        if (const CTaskDataMap::Entry* entry = items.FindAt(i)) AddStoredFolders(entry->second.m_Children, folders);
    return folders;
}

void CRunFolders::Add(const CString& folder) {
    if (const auto identity = FolderIdentity(folder)) m_Folders.push_back(*identity);
}

bool CRunFolders::Holds(const CString& folder) const {
    const auto identity = FolderIdentity(folder);
    return identity && std::find(m_Folders.begin(), m_Folders.end(), *identity) != m_Folders.end();
}

const CTaskRunResultData* FindPreviousResult(const CResultArchivePreviewVariants* store, const CString& gtid,
                                             const CString& fileName, const CRunFolders* ownRuns) {
    return FindStoredResult(
        store, gtid, fileName,
        [](const CTaskRunResultData& record, const CString& wanted) {
            return record.m_strFileName.CompareNoCase(wanted) == 0;
        },
        ownRuns);
}

const CTaskRunResultData* FindPreviousResultByPath(const CResultArchivePreviewVariants* store, const CString& gtid,
                                                   const CString& fullPath) {
    // No own runs are passed, so a record in the current run's own folders can still be found.
    return FindStoredResult(
        store, gtid, fullPath,
        [](const CTaskRunResultData& record, const CString& wanted) {
            return record.m_strFullPath.CompareNoCase(wanted) == 0;
        },
        nullptr);
}
