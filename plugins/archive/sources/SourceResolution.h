// Source resolution: which results of the running vigilet an item works on. A "Save snapshot"
// item (Corlix) and the analysis groups (Pellam) name their sources with a source type and,
// for some types, a task-id list and an element name; this turns those parameters into the
// result records that earlier items of the same run attached to themselves.
//
// Compiled into both plug-ins from this one folder (static library mq_source_resolution), so
// both select exactly the same records.
#pragma once

#include "CString.h"
#include "TaskData.h"
#include "TaskRunResult.h"

#include <vector>

// Source types: the code ParseSourceType gives for the text of an item's parameter 27.
enum SourceType : int {
    SOURCE_PREVIOUS_TASK = 0,                 // "Previous task"
    SOURCE_ALL_PREVIOUS_TASKS = 1,            // "All previous tasks"
    SOURCE_SPECIFIED_TASKS = 2,               // "Specifed tasks"
    SOURCE_SPECIFIED_ELEMENT_IN_TASKS = 3,    // "Specifed monitoring element in specifed task"
    SOURCE_ALL_ELEMENTS_IN_TASKS = 4,         // "All monitoring elements in specifed task"
    SOURCE_ALL_ELEMENTS_IN_PREVIOUS = 5,      // "All monitoring element in previous task"
    SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS = 6,  // "All monitoring element in all previous tasks"
    SOURCE_ALL_PREVIOUS_WITH_ELEMENTS = 7,    // "All previous task with all monitoring elements"
};
inline constexpr int kSourceTypeCount = 8;

// String-table ids of the source-type texts, by code.
inline constexpr unsigned kSourceTypeStringIds[kSourceTypeCount] = {149, 188, 190, 553, 564, 565, 567, 569};

// Pointers to records that belong to earlier items of the run; valid until the run releases
// its items.
using CSourceResultList = std::vector<CTaskRunResultData*>;

// Why a selection came out empty, as far as the earlier items tell.
struct CEmptySelection {
    bool m_bNoPage = false;       // no earlier item has a valid result: there was no page at all
    CString m_strMissingElement;  // a picked element that the page of an earlier item did not have
};

class CSourceResolution {
public:
    // The code whose text equals `text` ignoring case; 0 ("Previous task") for any other text.
    static int ParseSourceType(const CString& text);
    // The text of a code; empty outside 0..7.
    static CString SourceTypeText(int code);

    // Splits a task-id list ("2, 3, 10": ids separated by commas, semicolons or blanks in any
    // mix) and appends every id greater than 0, in the order of the text, duplicates included.
    // True when at least one id was appended.
    static bool ParseTaskIdList(const CString& text, std::vector<int>& ids);

    // The item `id` of a vigilet's item map: a top-level item first, else a child of a
    // top-level item. Null when neither holds it.
    static CTaskData* FindItemInMap(CTaskDataMap* items, int id);

    // Appends to `out` the valid results of the earlier items that the source type `code`
    // selects for the running item `itemId`, and stamps every record of `out` with the vigilet's
    // Id. `noText` is the "No" text that leaves the page flag (parameter 53) off. False when the
    // selection failed: the running item is missing or nested deeper than one level, a walk
    // ran past the start, the task-id list holds no positive id. Records taken before a failure
    // stay in `out`.
    static bool CollectSourceResults(int code, CTaskDataMap* items, int itemId, CSourceResultList& out,
                                     const CString& noText);
    // Why the source type `code` selects nothing for the running item `itemId`: no item but the
    // running one has a valid result; or, for the source types that take page elements, an
    // earlier item that downloaded its page and watches picked elements (parameter 45 equal to
    // `usePageElementsText` ignoring case) has no result of one of them (for code 3, of the one
    // parameter 47 names). Both empty when neither is so.
    static CEmptySelection WhyNothingSelected(int code, CTaskDataMap* items, int itemId,
                                              const CString& usePageElementsText);
};
