// The analysis plug-in (module code 3): the group task types "Keywords analysis group" (3) and
// "Context analysis group" (12). A group item looks at the results earlier items of the same
// run produced, decides whether its condition holds (keywords found, or enough changes against
// the vigilet's latest snapshot) and then asks the host to run its children.
#pragma once

#include "PluginBase.h"
#include "XMLAppSettings.h"

#include <atomic>

inline constexpr int kTaskTypeKeywordsGroup = 3;
inline constexpr int kTaskTypeContextGroup = 12;

// The file name and the report texts of the record a run attaches to its own item.
inline constexpr const char16_t* kRunRecordFileName = u"result.txt";
inline constexpr const char16_t* kChangesFoundText = u"Find changes is successfully (changes count %i).";
inline constexpr const char16_t* kKeywordsFoundText = u"Find keywords is successfully.";
// Why a run reached no source result to analyse: the error text of its record.
inline constexpr const char16_t* kStoppedText = u"The vigilet was stopped.";
inline constexpr const char16_t* kMissingParamText = u"The group has no \"%s\" parameter.";
inline constexpr const char16_t* kNoTaskIdText = u"The \"Task Id\" list of the group names no task.";
inline constexpr const char16_t* kSourcesNotFoundText = u"The sources of the group could not be found.";
inline constexpr const char16_t* kNoPageText = u"There was no page to look in.";
inline constexpr const char16_t* kElementNotFoundText = u"The picked element \"%s\" was not found on the page.";
inline constexpr const char16_t* kNothingSelectedText = u"No result of the earlier items matches the source \"%s\".";

class CPellamApp : public CPluginBase, public CXMLAppSettings {
public:
    CPellamApp() = default;
    CPellamApp(const CPellamApp&) = delete;
    CPellamApp& operator=(const CPellamApp&) = delete;
    ~CPellamApp() = default;

    // Reloads the settings copy from a non-empty path; whether it loaded decides whether runs
    // work at all. An empty path changes nothing.
    void Initialize(CString settingsPath) override;
    // Empties the change maps of the item's results (they are the analysis runs' additions) and,
    // with `deleteResults`, deletes the results and the item's results list.
    void ReleaseItemData(CTaskData* item, bool deleteResults) override;
    // Change detection leaves nothing of its own in the result store, so there is nothing to free.
    void ReleaseStoreData(std::vector<CTaskRunResult>* snapshots) override;
    int GetModuleCode() override { return MODULE_CODE_ANALYSIS; }
    CString GetVersion() override { return CString(u"1.0.0.0"); }
    bool IsValidModule() override { return true; }
    HICON GetModuleIcon() override;
    CString GetModuleName() override;
    bool QueryFlag(int) override { return false; }
    int GetTaskTypeCount() override { return 2; }
    int FindTaskTypeIndex(int taskType) override;
    int GetTaskTypeAt(int index) override;
    HICON GetTaskTypeIcon(int index) override;
    CString GetTaskTypeName(int index) override;
    CString GetTaskTypeDescription(int index) override;
    int GetTaskTypeId(int index) override;
    // The parameters of a new item of type 3 (14) or 12 (9), keyed by position; an empty map
    // for any other type; null only when no memory could be had.
    CParamDataMap* BuildParameterList(int taskType) override;
    // The analysis run of an item of type 3 or 12. True when it reached the analysis of a usable
    // source result; whether the condition held goes to `runChildren` (set to true when it held,
    // untouched otherwise). One error record (type 3, code 1) is appended to the item on every
    // path past the item lookup; after a finding it also carries "result.txt" and the report,
    // and when the run returns false its error text says why.
    bool ExecuteTaskItem(CTaskDataMap* items, int itemId, const std::atomic<bool>* stopFlag,
                         bool* runChildren) override;
    bool HasExtensions() override { return false; }

    bool IsSettingsLoaded() const { return m_bSettingsLoaded.load(std::memory_order_acquire); }

private:
    // The two runs. `result` is the run's result flag: it keeps what the run reached also when
    // an exception ends the run. `why` says why a run that leaves it false reached nothing.
    void RunContextAnalysis(CTaskDataMap* items, int itemId, CTaskData& item, const std::atomic<bool>& stopFlag,
                            bool* runChildren, CTaskRunResultData& record, bool& result, CString& why);
    void RunKeywordsAnalysis(CTaskDataMap* items, int itemId, CTaskData& item, const std::atomic<bool>& stopFlag,
                             bool* runChildren, CTaskRunResultData& record, bool& result, CString& why);

    std::atomic<bool> m_bSettingsLoaded{false};
};
