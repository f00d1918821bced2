// Change detection: the texts of the page elements of a current run result against the texts
// the same result had in the vigilet's latest snapshot. Every changed text is counted and
// recorded in the result's three change maps: the owner element's markup with the change marked
// as new and as removed, and the inserted text alone.
#pragma once

#include "CString.h"
#include "PreviousResult.h"
#include "ResultStore.h"
#include "TaskRunResult.h"

#include <atomic>

// The text the previous-result field takes when the snapshot recorded there has gone.
inline constexpr const char16_t* kPreviousResultRemoved = u"Previous result removed";

// Compares `result` with its previous result in `store` (may be null: nothing to compare
// with) and adds what changed to the result's change maps (an owner already present keeps its
// entry). On the first detection for a result the previous result is the latest stored one of
// the same vigilet Id and file name that the running vigilet did not store itself in this run
// (`ownRuns`, when given), and its full path goes into the result's previous-result text; a later
// detection finds that same record again by that path.
//
// The store's lock is held only while what is needed of the previous record (its full path and
// file name) is copied; its tags file is read by the detection for its own use, so nothing is
// left in the store.
//
// True with `*changeCount` = the number of changed texts when the comparison was made; true
// with the count 0 and `*noPrevious` set (when given) when there is nothing to compare with.
// False, with the count and the change maps untouched, when `result` or `changeCount` is
// missing, the previous result's folder cannot be determined, or the stop flag was raised
// during the comparison.
bool DetectContextChanges(CTaskRunResultData* result, CResultArchivePreviewVariants* store, int* changeCount,
                          bool* noPrevious, const std::atomic<bool>* stopFlag = nullptr,
                          const CRunFolders* ownRuns = nullptr);

// Marks the differences between two texts. `newView` is the new text with every inserted
// segment marked in the result's new-changes colour, `removedView` the old text with every
// deleted segment marked (struck through) in its removed-changes colour, `insertedText` the
// inserted segments joined. Of the result only the two colours are read. True when the texts
// differ by at least one inserted or deleted segment; false, doing nothing, when an output or
// the result is missing. No segment of the views starts or ends inside a surrogate pair.
bool HighlightTextChanges(const CString& oldText, const CString& newText, const CTaskRunResultData* result,
                          CString* newView, CString* removedView, CString* insertedText);

// Reads the ".ql_tags" file that belongs to the stored result `fileName` in `folder` into the
// result's tag map. False when the map is not empty, the file is missing or is not XML; true,
// with no records, when the file names another result. The first record of an id wins. Without
// `withMarkup` the records' markup is left empty (change detection compares texts only).
bool LoadResultTags(const CString& fileName, CTaskRunResultData* result, const CString& folder, bool withMarkup = true);
