// The lookup of a result's previous result in the host's result store.
#pragma once

#include "CString.h"
#include "ResultStore.h"
#include "TaskData.h"
#include "TaskRunResult.h"

#include <sys/types.h>

#include <utility>
#include <vector>

// The run folders of the snapshots that the Save snapshot items of a running vigilet have stored
// so far in that run. None of them is ever the run's previous snapshot: a run compares with what
// was stored before it began, however soon the store takes in what the run stores itself.
class CRunFolders {
public:
    // The folders the Save snapshot items of the run's item map (its top-level items and their
    // children) have left for the host so far.
    static CRunFolders StoredBy(const CTaskDataMap& items);

    // Adds a run folder; one that cannot be looked at on disk (gone already) is left out.
    void Add(const CString& folder);
    bool IsEmpty() const { return m_Folders.empty(); }
    // Whether `folder` is one of them: the same folder on disk, however either path spells it.
    bool Holds(const CString& folder) const;

private:
    std::vector<std::pair<dev_t, ino_t>> m_Folders;
};

// The stored result that a current result of the vigilet `gtid` with the file name `fileName`
// is compared with: the first qualifying record of the vigilet's snapshots, which the store keeps
// newest first, so the latest snapshot's. Ids and file names compare ignoring case. A record
// qualifies when neither it nor its snapshot is flagged deleted, its snapshot's folder is not one
// of `ownRuns` (when given) and its full path names an existing file. Null when none qualifies,
// for a null store, or for an index outside the store.
//
// The record stays the store's: the caller holds the store's lock (GetLock) from the call until
// it is done with the record.
const CTaskRunResultData* FindPreviousResult(const CResultArchivePreviewVariants* store, const CString& gtid,
                                             const CString& fileName, const CRunFolders* ownRuns = nullptr);

// The same search matching the records' full paths (ignoring case) against `fullPath`: finds
// again the record an earlier detection recorded.
const CTaskRunResultData* FindPreviousResultByPath(const CResultArchivePreviewVariants* store, const CString& gtid,
                                                   const CString& fullPath);
