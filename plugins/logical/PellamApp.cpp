/*
 * Implements the analysis plug-in's host interface: it looks up texts in a private string table,
 * draws icons, builds the parameter lists of the two group task types and runs the analysis.
 * ExecuteTaskItem finds the item and makes a run record, then hands off by item type to
 * RunContextAnalysis or RunKeywordsAnalysis. Each run first checks its needed parameters through
 * WhyNotBegun, then gathers source results through CollectSources and compares each with its
 * snapshot. It ends with ReportFinding and by setting runChildren. The stop flag is checked at
 * several steps, and a context run stopped midway reports nothing. The record joins the item's
 * results only if no exception escapes, and ReleaseItemData later empties the change maps the runs
 * added.
 */
#include "PellamApp.h"

#include "ContextChanges.h"
#include "Failure.h"
#include "KeywordConditions.h"
#include "PellamText.h"
#include "ResultStore.h"
#include "SourceResolution.h"
#include "TaskRunResult.h"

#include <initializer_list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// One row of kStrings; PellamString walks the rows in order and returns the first whose id
// matches.
struct PellamStringEntry {
    unsigned id;
    const char16_t* text;
};

// The plug-in's own string table. It is kept apart from the process-wide one: the same ids
// stand for other texts in the program and in the other plug-ins.
constexpr PellamStringEntry kStrings[] = {
    {38, u"Use page elements for this page"},
    {144, u"Hidden name"},
    {145, u"Name of monitoring element"},
    {146, u"One or more task Id. For example, \"2, 3, 10\"."},
    {147, u"Task Id"},
    {148, u"Type a name of monitoring element."},
    {150, u"Search keywords in new context only"},
    {151, u"You can search keywords in changes of context (new context) or in context with ignore changes."},
    {152, u"Use highlight for keywords"},
    {153, u"You can use highlight for keywords."},
    {154, u"Highlight keywords color"},
    {155, u"You can change background color of highlight keywords."},
    {156, u"Source"},
    {157, u"Keywords"},
    {158, u"Highlight"},
    {159, u"Other"},
    {160, u"Context"},
    {165, u"Use minimal changes limit"},
    {166,
     u"My Quorrel will be ignore changes if than them there is less than limit. Select \"No\" if you dpn't have "
     u"use this parameter."},
    {167, u"Minimal changes limit"},
    {168, u"My Quorrel will be ignore changes if than them there is less than limit."},
    {171, u"Highlight new context color"},
    {172, u"You can change background color of highlight new context."},
    {175, u"Highlight removed context color"},
    {176, u"You can change background color of highlight removed context."},
    {182, u"Yes"},
    {183, u"No"},
    {184, u"Contain"},
    {185, u"Not contain"},
    {186, u"Equal"},
    {187, u"Not equal"},
    {243, u"And"},
    {244, u"Or"},
    {569, u"All previous task with all monitoring elements"},
    {2004, u"Analysis tasks"},
    {2006, u"Keywords analysis group"},
    {2007,
     u"The group can find keywords on Web page or elements and execute the subtasks if these keywords have been "
     u"found."},
    {2008, u"The source for current task."},
    {2009, u"Source"},
    {2010, u"The condition type for keywords. Select it from combobox."},
    {2011, u"Condition type"},
    {2012, u"The one or more keywords which will be used at comparison. Each keyword should begin since a new line."},
    {2013, u"Keywords"},
    {2014, u"Ignore character case"},
    {2015, u"Choose \"Yes\" if you wish to ignore the character case at comparison of texts."},
    {2018, u"Description"},
    {2019, u"The description of a task. Use the \"...\" button for type a multiline description."},
    {2020, u"Keywords grouping"},
    {2021, u"The logical groupind all keywords as AND or OR."},
    {2022, u"Context analysis group"},
    {2023,
     u"The group can analyse changes of context on Web page or elements and execute the subtasks if these "
     u"changes have been found."},
};

// One parameter of a new item: ids of string-table texts (0: empty), the default either as a
// string-table id or as a literal, the flags in the order editable, hidden, disabled,
// openbeforesaveastask, openbeforesaveastemplate, setfocus.
struct ParamRow {
    int id;
    int type;
    unsigned name;
    unsigned description;
    // Used only when defaultText is null (see FillParameters); with both absent the default value
    // is empty.
    unsigned defaultId;
    const char16_t* defaultText;
    // Copied unchanged into the parameter; -1 on rows whose type has no length, such as logical or
    // colour.
    int maxSize;
    bool flags[6];
    // String-table id of the group name the parameter is shown under, e.g. 156 for "Source".
    unsigned group;
    // Both stay -1 except on the minimal changes limit row, which gives the range 1 to 100.
    int minValue = -1;
    int maxValue = -1;
};

// Shared rows, copied into both tables so both task types get the same source, task id, element,
// colour and description fields; the source defaults to the text of id 569.
constexpr ParamRow kSourceParam = {
    PARAM_ID_SOURCE_TYPE, PARAM_TYPE_LOGICALSOURCE, 2009, 2008, 569, nullptr, 255, {0, 0, 0, 1, 1, 0}, 156};
// Editable but hidden by default, as is the element row below.
constexpr ParamRow kTaskIdParam = {
    PARAM_ID_TASK_ID, PARAM_TYPE_TASKID, 147, 146, 0, nullptr, 255, {1, 1, 0, 1, 1, 0}, 156};
constexpr ParamRow kElementParam = {
    PARAM_ID_MONITORING_ELEMENT, PARAM_TYPE_PAGEELEMENTNAME, 145, 148, 0, nullptr, 255, {1, 1, 0, 1, 1, 0}, 156};
// Colour defaults are literal decimal texts rather than table ids, so defaultId stays 0;
// CompareWithSnapshot later turns them into colours with ParseDecimalColor.
constexpr ParamRow kNewColourParam = {
    PARAM_ID_NEW_CONTEXT_COLOR, PARAM_TYPE_COLOR, 171, 172, 0, u"10289068", -1, {0, 0, 0, 0, 1, 0}, 158};
constexpr ParamRow kRemovedColourParam = {
    PARAM_ID_REMOVED_CONTEXT_COLOR, PARAM_TYPE_COLOR, 175, 176, 0, u"8487421", -1, {0, 0, 0, 0, 1, 0}, 158};
constexpr ParamRow kDescriptionParam = {
    PARAM_ID_DESCRIPTION, PARAM_TYPE_MULTILINESTRING, 2018, 2019, 0, nullptr, 1024, {0, 0, 0, 0, 1, 0}, 159};

// Fourteen rows, numbered 1 to 14 in this order. Only the keywords row sets focus, the highlight
// colour row is hidden, and the hidden name row defaults to the type's own name (2006).
constexpr ParamRow kKeywordsGroupParams[] = {
    kSourceParam,
    kTaskIdParam,
    kElementParam,
    {PARAM_ID_CONDITION_TYPE, PARAM_TYPE_CONDITIONTYPE, 2011, 2010, 184, nullptr, 255, {0, 0, 0, 1, 1, 0}, 157},
    {PARAM_ID_KEYWORDS, PARAM_TYPE_MULTILINESTRING, 2013, 2012, 0, nullptr, 1024, {1, 0, 0, 1, 1, 1}, 157},
    {PARAM_ID_KEYWORDS_GROUPING, PARAM_TYPE_LOGICALOPER, 2020, 2021, 243, nullptr, -1, {0, 0, 0, 1, 1, 0}, 157},
    {PARAM_ID_IGNORE_CASE, PARAM_TYPE_LOGICAL, 2014, 2015, 182, nullptr, -1, {0, 0, 0, 0, 1, 0}, 157},
    {PARAM_ID_NEW_CONTEXT_ONLY, PARAM_TYPE_LOGICAL, 150, 151, 182, nullptr, -1, {0, 0, 0, 0, 1, 0}, 157},
    kNewColourParam,
    kRemovedColourParam,
    {PARAM_ID_USE_KEYWORDS_HIGHLIGHT, PARAM_TYPE_LOGICAL, 152, 153, 182, nullptr, -1, {0, 0, 0, 0, 1, 0}, 158},
    {PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR, PARAM_TYPE_COLOR, 154, 155, 0, u"10092542", -1, {0, 1, 0, 0, 1, 0}, 158},
    kDescriptionParam,
    {PARAM_ID_NAME, PARAM_TYPE_STRING, 144, 0, 2006, nullptr, 255, {0, 1, 0, 0, 0, 0}, 159},
};

// Nine rows; the limit row defaults to the literal "3" with a maximum size of 3 and values from 1
// to 100, and the name row defaults to 2022.
constexpr ParamRow kContextGroupParams[] = {
    kSourceParam,
    kTaskIdParam,
    kElementParam,
    {PARAM_ID_USE_MIN_CHANGES_LIMIT, PARAM_TYPE_LOGICAL, 165, 166, 182, nullptr, -1, {0, 0, 0, 0, 1, 0}, 160},
    {PARAM_ID_MIN_CHANGES_LIMIT, PARAM_TYPE_NUMBER, 167, 168, 0, u"3", 3, {1, 1, 0, 1, 1, 0}, 160, 1, 100},
    kNewColourParam,
    kRemovedColourParam,
    kDescriptionParam,
    {PARAM_ID_NAME, PARAM_TYPE_STRING, 144, 0, 2022, nullptr, 255, {0, 1, 0, 0, 0, 0}, 159},
};

// Turns each row into a CParamData keyed by its 1-based position; a description id of 0 yields an
// empty text because the table has no id 0.
template <size_t N>
void FillParameters(CParamDataMap& list, const ParamRow (&rows)[N]) {
    int position = 1;
    for (const ParamRow& row : rows) {
        CParamData param;
        param.m_nPosition = position;
        param.m_nType = row.type;
        param.m_strName = PellamString(row.name);
        param.m_strDescription = PellamString(row.description);
        param.m_nId = row.id;
        param.m_nMaxSize = row.maxSize;
        // A literal default wins over a table id; the colour rows therefore keep their decimal
        // texts.
        param.m_strValue = row.defaultText ? CString(row.defaultText) : PellamString(row.defaultId);
        param.m_bEditable = row.flags[0];
        param.m_bHidden = row.flags[1];
        param.m_bDisabled = row.flags[2];
        param.m_bOpenBeforeSaveAsTask = row.flags[3];
        param.m_bOpenBeforeSaveAsTemplate = row.flags[4];
        param.m_bSetFocus = row.flags[5];
        param.m_nMinValue = row.minValue;
        param.m_nMaxValue = row.maxValue;
        param.m_strGroupName = PellamString(row.group);
        list.emplace(position, std::move(param));
        ++position;
    }
}

// The icons of the module (4002) and of its two task types (4003 keywords, 4004 context):
// 64 x 64, a coloured disc with a lighter ring.
HICON MakeIcon(unsigned id) {
    // Ids other than 4003 and 4004, including 4002, keep this first colour pair.
    uint32_t disc = 0xFF3B7DD8, ring = 0xFFBFD8F5;
    if (id == 4003) {
        disc = 0xFF2E9E5B;
        ring = 0xFFBDE8CD;
    } else if (id == 4004) {
        disc = 0xFFD8832E;
        ring = 0xFFF5DABD;
    }
    // Allocation failure gives null rather than an exception; on success ownership passes to the
    // caller through release.
    auto icon = std::unique_ptr<CIconData>(new (std::nothrow) CIconData);
    if (!icon) return nullptr;
    constexpr int kSize = 64;
    icon->width = kSize;
    icon->height = kSize;
    // Every pixel starts at zero, so the corners outside the disc stay 0.
    icon->pixels.assign(kSize * kSize, 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Offsets from the centre in half-pixel units, so the centre lies between pixels 31
            // and 32: x = 0 gives dx = -63 and x = 63 gives dx = 63.
            const int dx = 2 * x + 1 - kSize, dy = 2 * y + 1 - kSize;
            const int r2 = dx * dx + dy * dy;  // in half pixels, squared
            // Outer radius 30 pixels, inner 25. Pixel (32,32) has r2 = 2 and is disc; (5,32) has
            // r2 = 2809 + 1 = 2810, at least 2500, so ring; (0,32) has r2 = 3970, above 3600, so
            // stays 0.
            if (r2 <= 60 * 60) icon->pixels[static_cast<size_t>(y * kSize + x)] = r2 >= 50 * 50 ? ring : disc;
        }
    }
    return icon.release();
}

// The item's parameter value, or null when the item has no parameter of that id.
const CString* ParamValue(const CTaskData& item, int id) {
    const CParamData* param = item.FindParam(id);
    return param ? &param->m_strValue : nullptr;
}

bool IsStopped(const std::atomic<bool>& stopFlag) { return stopFlag.load(std::memory_order_relaxed); }

// Both runs pass over null entries and results of unknown or error type.
bool IsAnalysable(const CTaskRunResultData* entry) {
    return entry && entry->m_nType != RESULT_TYPE_UNKNOWN && entry->m_nType != RESULT_TYPE_ERROR;
}

// Why a run cannot begin: it was asked to stop, or its item lacks a parameter it needs (each
// given by its id and the string-table id of its name). Empty when it can.
CString WhyNotBegun(const CTaskData& item, const std::atomic<bool>& stopFlag,
                    std::initializer_list<std::pair<int, unsigned>> needed) {
    // Stopping is checked before the parameters, so a stopped run gives the stopped text even when
    // parameters are missing.
    if (IsStopped(stopFlag)) return CString(kStoppedText);
    // Only the first missing parameter in list order is reported, e.g. a missing task id gives the
    // text with the name of id 147, "Task Id".
    for (const auto& [id, name] : needed)
        if (!item.FindParam(id)) return CString::Formatted(kMissingParamText, PellamString(name));
    return CString();
}

// The sources of the item (an empty list when the selection failed); `why` says why there are none.
CSourceResultList CollectSources(CTaskDataMap* items, int itemId, const CTaskData& item, const CString& sourceType,
                                 CString& why) {
    const int code = CSourceResolution::ParseSourceType(sourceType);
    CSourceResultList sources;
    // Passes the table's "No" text (id 183) along with the source code.
    if (!CSourceResolution::CollectSourceResults(code, items, itemId, sources, PellamString(183))) {
        // Whatever the failed collection left is dropped, so the caller sees an empty list and
        // stops.
        sources.clear();
        std::vector<int> ids;
        const CParamData* taskIds = item.FindParam(PARAM_ID_TASK_ID);
        // The task-id reason applies only to source types that name tasks, when the item has a
        // Task Id parameter whose list does not parse; every other failure gets the generic text.
        const bool namesTasks = code == SOURCE_SPECIFIED_TASKS || code == SOURCE_SPECIFIED_ELEMENT_IN_TASKS ||
                                code == SOURCE_ALL_ELEMENTS_IN_TASKS;
        why = namesTasks && taskIds && !CSourceResolution::ParseTaskIdList(taskIds->m_strValue, ids)
                  ? CString(kNoTaskIdText)
                  : CString(kSourcesNotFoundText);
    } else if (sources.empty()) {
        // Collection worked but selected nothing: the reasons are tried in order, no page, then a
        // missing element, then a text naming the source type.
        const CEmptySelection empty = CSourceResolution::WhyNothingSelected(code, items, itemId, PellamString(38));
        if (empty.m_bNoPage)
            why = kNoPageText;
        else if (!empty.m_strMissingElement.IsEmpty())
            why = CString::Formatted(kElementNotFoundText, empty.m_strMissingElement);
        else
            why = CString::Formatted(kNothingSelectedText, CSourceResolution::SourceTypeText(code));
    }
    // When sources are found, `why` is left as the caller had it.
    return sources;
}

// Gives the source result the item's highlight colours and compares it with its snapshot: the
// latest one stored before the run began, never one that the run's own Save snapshot items have
// stored (`ownRuns`), whether or not the store has taken that in yet.
bool CompareWithSnapshot(CTaskRunResultData& entry, const CString& newColour, const CString& removedColour,
                         CResultArchivePreviewVariants* store, const CRunFolders& ownRuns,
                         const std::atomic<bool>& stopFlag, int& count, bool& noPrevious) {
    // The colours are written onto the source result itself before detection runs.
    entry.m_crNewChanges = CCommonFunctions::ParseDecimalColor(newColour);
    entry.m_crRemovedChanges = CCommonFunctions::ParseDecimalColor(removedColour);
    // Callers read `count` and `noPrevious` only when this returns true.
    return DetectContextChanges(&entry, store, &count, &noPrevious, &stopFlag, &ownRuns);
}

// The report the run record carries after a finding.
void ReportFinding(CTaskRunResultData& record, const CString& text) {
    // The report text goes into the run's own record under kRunRecordFileName.
    record.SetTextResult(COleVariant(text), true, CString(kRunRecordFileName), CString(), CString(), nullptr, CString(),
                         true, false);
}

// These are the maps change detection fills; they are emptied when a context run finds too few
// changes and when the host releases item data.
void ClearChangeMaps(CTaskRunResultData& result) {
    result.m_NewHtmls.clear();
    result.m_RemovedHtmls.clear();
    result.m_ChangesTexts.clear();
}

}  // namespace

// A linear search; an id the table lacks, including 0, gives an empty text.
CString PellamString(unsigned id) {
    for (const PellamStringEntry& entry : kStrings)
        if (entry.id == id) return CString(entry.text);
    return CString();
}

void CPellamApp::Initialize(CString settingsPath) {
    // Returns before anything changes, so the loaded flag and the base keep their state.
    if (settingsPath.IsEmpty()) return;
    // The release store pairs with the acquire load in IsSettingsLoaded, so a thread that sees
    // true also sees what LoadSettings wrote; the settings load before the base initializes.
    m_bSettingsLoaded.store(LoadSettings(settingsPath, GetVersion()), std::memory_order_release);
    CPluginBase::Initialize(settingsPath);
}

void CPellamApp::ReleaseItemData(CTaskData* item, bool deleteResults) {
    // An item with no results list has nothing to release.
    if (!item || !item->m_pResults) return;
    for (CTaskRunResultData* result : *item->m_pResults) {
        if (!result) continue;
        // The change maps are emptied even when the results themselves are kept.
        ClearChangeMaps(*result);
        if (deleteResults) delete result;
    }
    if (deleteResults) {
        // The list goes after its entries, and the pointer is nulled so the next run creates a
        // fresh list.
        delete item->m_pResults;
        item->m_pResults = nullptr;
    }
}

void CPellamApp::ReleaseStoreData(std::vector<CTaskRunResult>*) {}

HICON CPellamApp::GetModuleIcon() { return MakeIcon(4002); }

CString CPellamApp::GetModuleName() { return PellamString(2004); }

// Index 0 is the keywords group and 1 the context group; GetTaskTypeAt maps them back.
int CPellamApp::FindTaskTypeIndex(int taskType) {
    if (taskType == kTaskTypeKeywordsGroup) return 0;
    if (taskType == kTaskTypeContextGroup) return 1;
    return -1;
}

int CPellamApp::GetTaskTypeAt(int index) {
    if (index == 0) return kTaskTypeKeywordsGroup;
    if (index == 1) return kTaskTypeContextGroup;
    // 0 matches neither task type, so the icon, name and description lookups fall to their empty
    // defaults.
    return 0;
}

HICON CPellamApp::GetTaskTypeIcon(int index) {
    switch (GetTaskTypeAt(index)) {
        case kTaskTypeKeywordsGroup: return MakeIcon(4003);
        case kTaskTypeContextGroup: return MakeIcon(4004);
        default: return nullptr;
    }
}

CString CPellamApp::GetTaskTypeName(int index) {
    switch (GetTaskTypeAt(index)) {
        case kTaskTypeKeywordsGroup: return PellamString(2006);
        case kTaskTypeContextGroup: return PellamString(2022);
        default: return CString();
    }
}

CString CPellamApp::GetTaskTypeDescription(int index) {
    switch (GetTaskTypeAt(index)) {
        case kTaskTypeKeywordsGroup: return PellamString(2007);
        case kTaskTypeContextGroup: return PellamString(2023);
        default: return CString();
    }
}

int CPellamApp::GetTaskTypeId(int index) { return GetTaskTypeAt(index); }

CParamDataMap* CPellamApp::BuildParameterList(int taskType) {
    // The unique_ptr frees a partly filled map when FillParameters throws bad_alloc; any other
    // task type returns an empty map.
    auto list = std::unique_ptr<CParamDataMap>(new (std::nothrow) CParamDataMap);
    if (!list) return nullptr;
    try {
        if (taskType == kTaskTypeKeywordsGroup)
            FillParameters(*list, kKeywordsGroupParams);
        else if (taskType == kTaskTypeContextGroup)
            FillParameters(*list, kContextGroupParams);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return list.release();
}

bool CPellamApp::ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                                 bool* runChildren) {
    bool result = false;
    try {
        // Every precondition is checked before the item is touched; a missing stop flag also gives
        // false.
        if (!IsSettingsLoaded() || !items || !stopFlag || items->GetCount() == 0) return false;
        CTaskData* item = CSourceResolution::FindItemInMap(items, itemId);
        if (!item) return false;
        // Set for any item that is found, even one whose type matches neither run.
        item->m_nOwnerModule = MODULE_CODE_ANALYSIS;
        // The list is created on first use and stays with the item until ReleaseItemData deletes
        // it.
        if (!item->m_pResults) {
            item->m_pResults = new (std::nothrow) CTaskRunResultList;
            if (!item->m_pResults) return false;
        }
        // Owned by the unique_ptr until it is in the list, so an exception before that frees it.
        auto record = std::unique_ptr<CTaskRunResultData>(new (std::nothrow) CTaskRunResultData);
        if (!record) return false;

        CString why;
        // An item of any other type runs neither analysis and gets a record with an empty error
        // text.
        if (item->m_nType == kTaskTypeContextGroup)
            RunContextAnalysis(items, itemId, *item, *stopFlag, runChildren, *record, result, why);
        else if (item->m_nType == kTaskTypeKeywordsGroup)
            RunKeywordsAnalysis(items, itemId, *item, *stopFlag, runChildren, *record, result, why);

        // The run's own record never counts and is never a source. Its error text is the reason
        // of a run that reached nothing to analyse; a run that did leaves it empty.
        record->SetError(1);
        if (!result) record->m_strErrorText = why;
        // push_back comes before release: if push_back throws, the unique_ptr still owns and frees
        // the record.
        item->m_pResults->push_back(record.get());
        record.release();
    } catch (...) {
        // The run ends where it stands; its record is not attached.
        mq::ReportCaughtFailure("Pellam", "The analysis run");
    }
    // May be true after an exception, because the runs set `result` by reference before the step
    // that threw.
    return result;
}

void CPellamApp::RunContextAnalysis(CTaskDataMap* items, int itemId, CTaskData& item, const std::atomic<bool>& stopFlag,
                                    bool* runChildren, CTaskRunResultData& record, bool& result, CString& why) {
    // The colour parameters are not in the needed list; when either is missing the loop below
    // skips every entry and the total stays 0.
    const CString* sourceType = ParamValue(item, PARAM_ID_SOURCE_TYPE);
    const CString* newColour = ParamValue(item, PARAM_ID_NEW_CONTEXT_COLOR);
    const CString* removedColour = ParamValue(item, PARAM_ID_REMOVED_CONTEXT_COLOR);
    const CString* useLimitValue = ParamValue(item, PARAM_ID_USE_MIN_CHANGES_LIMIT);
    const CString* limitValue = ParamValue(item, PARAM_ID_MIN_CHANGES_LIMIT);
    why = WhyNotBegun(item, stopFlag,
                      {{PARAM_ID_SOURCE_TYPE, 2009},
                       {PARAM_ID_TASK_ID, 147},
                       {PARAM_ID_USE_MIN_CHANGES_LIMIT, 165},
                       {PARAM_ID_MIN_CHANGES_LIMIT, 167}});
    if (!why.IsEmpty()) return;

    // sourceType is not null here, since WhyNotBegun required PARAM_ID_SOURCE_TYPE.
    const CSourceResultList sources = CollectSources(items, itemId, item, *sourceType, why);
    if (sources.empty()) return;
    // Set once any source exists, before any entry is checked for use.
    result = true;

    auto* store = static_cast<CResultArchivePreviewVariants*>(GetHostObject(kTaskTypeContextGroup));
    // The run folders of this run's own items, passed on so snapshots this run stored are never
    // used for comparison.
    const CRunFolders ownRuns = CRunFolders::StoredBy(*items);
    int total = 0;
    bool noPreviousSeen = false;
    for (CTaskRunResultData* entry : sources) {
        // Once stopped, the remaining entries are skipped instead of breaking, which the stop
        // check after the loop handles.
        if (!IsAnalysable(entry) || IsStopped(stopFlag) || !newColour || !removedColour) continue;
        int count = 0;
        bool noPrevious = false;
        if (CompareWithSnapshot(*entry, *newColour, *removedColour, store, ownRuns, stopFlag, count, noPrevious)) {
            // A count adds to the total only when detection succeeded.
            total += count;
            noPreviousSeen = noPreviousSeen || noPrevious;
        }
    }

    // A stopped run counted only part of the changes: it reports nothing.
    if (IsStopped(stopFlag)) return;
    const bool useLimit = CCommonFunctions::IsYes(*useLimitValue);
    const int limit = CCommonFunctions::TextToInt(*limitValue);
    // The limit is ignored when any source had no previous snapshot. With limit 3 and a total of
    // 2, the maps are cleared and nothing is reported; a total of 5 reports "changes count 5" and
    // runs the children.
    if (!noPreviousSeen && useLimit && total < limit) {
        // Too few changes: none of them is kept.
        for (CTaskRunResultData* entry : sources)
            if (entry) ClearChangeMaps(*entry);
        return;
    }
    ReportFinding(record, CString::Formatted(kChangesFoundText, total));
    if (runChildren) *runChildren = true;
}

void CPellamApp::RunKeywordsAnalysis(CTaskDataMap* items, int itemId, CTaskData& item,
                                     const std::atomic<bool>& stopFlag, bool* runChildren, CTaskRunResultData& record,
                                     bool& result, CString& why) {
    const CString* sourceType = ParamValue(item, PARAM_ID_SOURCE_TYPE);
    const CString* condition = ParamValue(item, PARAM_ID_CONDITION_TYPE);
    const CString* keywords = ParamValue(item, PARAM_ID_KEYWORDS);
    const CString* ignoreCaseValue = ParamValue(item, PARAM_ID_IGNORE_CASE);
    const CString* grouping = ParamValue(item, PARAM_ID_KEYWORDS_GROUPING);
    const CString* newOnlyValue = ParamValue(item, PARAM_ID_NEW_CONTEXT_ONLY);
    const CString* useHighlight = ParamValue(item, PARAM_ID_USE_KEYWORDS_HIGHLIGHT);
    const CString* keywordsColour = ParamValue(item, PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR);
    const CString* newColour = ParamValue(item, PARAM_ID_NEW_CONTEXT_COLOR);
    const CString* removedColour = ParamValue(item, PARAM_ID_REMOVED_CONTEXT_COLOR);
    // The highlight and colour parameters are optional and are only used when present.
    why = WhyNotBegun(item, stopFlag,
                      {{PARAM_ID_SOURCE_TYPE, 2009},
                       {PARAM_ID_TASK_ID, 147},
                       {PARAM_ID_CONDITION_TYPE, 2011},
                       {PARAM_ID_KEYWORDS, 2013},
                       {PARAM_ID_IGNORE_CASE, 2014},
                       {PARAM_ID_KEYWORDS_GROUPING, 2020},
                       {PARAM_ID_NEW_CONTEXT_ONLY, 150}});
    if (!why.IsEmpty()) return;

    const CSourceResultList sources = CollectSources(items, itemId, item, *sourceType, why);
    if (sources.empty()) return;

    auto* store = static_cast<CResultArchivePreviewVariants*>(GetHostObject(kTaskTypeKeywordsGroup));
    const CRunFolders ownRuns = CRunFolders::StoredBy(*items);
    const int conditionCode = ParseConditionType(*condition);
    // The grouping value is read with the same ParseConditionType as the condition.
    const int groupingCode = ParseConditionType(*grouping);
    const bool ignoreCase = CCommonFunctions::IsYes(*ignoreCaseValue);
    bool matched = false;
    for (CTaskRunResultData* entry : sources) {
        if (!IsAnalysable(entry)) continue;
        // Set by the first usable entry, even when the run is already stopped.
        result = true;
        if (IsStopped(stopFlag)) continue;

        bool fromScratch = false;
        // Comparison runs only when both colours exist; otherwise fromScratch stays false and the
        // new-context-only setting decides.
        if (newColour && removedColour) {
            int count = 0;
            bool noPrevious = false;
            // A comparison that fails leaves fromScratch false, so only a successful one without a
            // previous snapshot widens the search.
            if (CompareWithSnapshot(*entry, *newColour, *removedColour, store, ownRuns, stopFlag, count, noPrevious) &&
                noPrevious)
                fromScratch = true;
        }
        if (IsStopped(stopFlag)) continue;

        // Without a snapshot to compare with, every text is new: search them all.
        const bool newOnly = fromScratch ? false : CCommonFunctions::IsYes(*newOnlyValue);
        if (!MatchKeywords(entry, *keywords, ignoreCase, groupingCode, conditionCode, newOnly)) continue;
        matched = true;
        // Highlight settings are copied only onto matching entries, and only when both highlight
        // parameters exist.
        if (keywordsColour && useHighlight) {
            entry->m_strKeywords = *keywords;
            entry->m_bUseKeywordsHighlight = CCommonFunctions::IsYes(*useHighlight);
            entry->m_bIgnoreCharCase = ignoreCase;
            entry->m_crKeywordsHighlight = CCommonFunctions::ParseDecimalColor(*keywordsColour);
        }
    }
    // With no match there is no report and runChildren is left as it was.
    if (!matched) return;
    ReportFinding(record, CString(kKeywordsFoundText));
    if (runChildren) *runChildren = true;
}
