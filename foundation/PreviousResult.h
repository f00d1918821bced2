// The lookup of a result's previous result in the host's result store.
#pragma once

#include "CString.h"
#include "ResultStore.h"
#include "TaskRunResult.h"

// The stored result that a current result of the vigilet `gtid` with the file name `fileName`
// is compared with: the first qualifying record of the vigilet's snapshots, which the store keeps
// newest first, so the latest snapshot's. Ids and file names compare ignoring case. A record
// qualifies when neither it nor its snapshot is flagged deleted and its full path names an
// existing file. Null when none qualifies, for a null store, or for an index outside the store.
//
// The record stays the store's: the caller holds the store's lock (GetLock) from the call until
// it is done with the record.
const CTaskRunResultData* FindPreviousResult(const CResultArchivePreviewVariants* store, const CString& gtid,
                                             const CString& fileName);

// The same search matching the records' full paths (ignoring case) against `fullPath`: finds
// again the record an earlier detection recorded.
const CTaskRunResultData* FindPreviousResultByPath(const CResultArchivePreviewVariants* store, const CString& gtid,
                                                   const CString& fullPath);
