// One run of one vigilet on a worker thread: its items in file order, the host's own item types,
// the module items through the plug-ins, the release pass, the Error group, and the outcome in
// the vigilet's list entry.
#include "TaskBase.h"

#include "RunShortcut.h"
#include "TaskRun.h"
#include "TaskRunResult.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

enum class ItemOutcome { Success, Failure };

// What names an item in a reason: its name, else its task type's text.
CString ItemLabel(const CTaskData& item) {
    return item.m_strName.IsEmpty() ? CTaskBase::TaskTypeToText(item.m_nType) : item.m_strName;
}

// Why an item failed: the text of its first Error result that has one, else a sentence naming it.
CString FailureReason(const CTaskData& item) {
    if (item.m_pResults) {
        for (const CTaskRunResultData* result : *item.m_pResults) {
            if (result && result->m_nType == RESULT_TYPE_ERROR && !result->m_strErrorText.IsEmpty())
                return result->m_strErrorText;
        }
    }
    return CString::Formatted(u"\"%s\" failed and gave no reason.", ItemLabel(item));
}

// "<doing> the <type> item <id>", for the run's error text.
CString ItemText(const char16_t* doing, const CTaskData& item, int id) {
    const CString type = CTaskBase::TaskTypeToText(item.m_nType);
    return type.IsEmpty() ? CString::Formatted(u"%s the item %i", doing, id)
                          : CString::Formatted(u"%s the %s item %i", doing, type, id);
}

class CVigiletRun {
public:
    explicit CVigiletRun(CTaskRun& run) : m_Run(run), m_Items(run.GetItems()), m_Model(m_ModelLock) {
        m_Model.CopyModules(run.GetModules(), nullptr);
    }

    bool Run();

private:
    bool Stopped() const { return m_Run.IsStopRequested(); }
    // The module that carries out the task type; null when the type has none or it is not loaded.
    CPluginBase* ModuleFor(int taskType) const {
        const int code = CTaskBase::ModuleCodeForTaskType(taskType);
        return code == MODULE_CODE_NONE ? nullptr : m_Model.GetPlugin(code);
    }
    // Runs one item in a module. An out-of-range error goes to the caller; any other exception
    // fails the item.
    ItemOutcome Execute(CPluginBase* module, CTaskData& item, int id, bool* runChildren);
    // An item failed, in full or in part: the run has a failure, and the item's reason is the
    // run's from now on.
    void NoteFailure(const CTaskData& item, int id);
    // Adds the item's valid results to this run's count.
    void CountResults(const CTaskData& item);
    // A module that did its item's work only in part returns true and attaches an Error
    // record whose error text says what is missing.
    static bool ReportsPartialFailure(const CTaskData& item);
    // Gives one item back to the module that ran it.
    void Release(CTaskData& item);
    void ReleaseWithChildren(CTaskData& item);
    void RunErrorGroup();
    // Why a run that ends "Error" or "Warning" does.
    CString Reason() const;

    CTaskRun& m_Run;
    CTaskDataMap& m_Items;
    std::mutex m_ModelLock;  // the private model's list lock (its list stays empty)
    CTaskBase m_Model;       // the run's private model: every module lookup goes through it

    bool m_bResult = false;
    bool m_bAnyFailure = false;
    bool m_bTerminated = false;
    int m_nErrorProcessing = ERROR_PROCESSING_UNKNOWN;
    int m_nValidResults = 0;
    // A "Save snapshot" item put its run folder in place: from then on the run has finished, even
    // when the end of the program asks it to stop.
    bool m_bSnapshotKept = false;
    CString m_strFailure;                                // why the last item that failed did
    CString m_strNotRun;                                 // the last module item no loaded plug-in could run
    std::unique_ptr<CRunShortcut::CTicket> m_pShortcut;  // null: the run's page is processed in full
    std::vector<int> m_ChildrenRun;                      // ids of the child items that ran
};

ItemOutcome CVigiletRun::Execute(CPluginBase* module, CTaskData& item, int id, bool* runChildren) {
    bool ok = false;
    try {
        ok = module->ExecuteTaskItem(&m_Items, id, m_Run.GetStopFlag(), runChildren);
    } catch (const std::out_of_range&) {
        throw;
    } catch (...) {
        m_Run.RecordCaughtFailure(ItemText(u"Running", item, id).view());
        ok = false;
    }
    if (ok) {
        CountResults(item);
        if (item.m_nType == TASK_TYPE_SAVE_SNAPSHOT && !item.m_strResultText.IsEmpty()) m_bSnapshotKept = true;
        // Done only in part: the run goes on and ends with a warning that says what is missing.
        if (ReportsPartialFailure(item)) NoteFailure(item, id);
        return ItemOutcome::Success;
    }
    NoteFailure(item, id);
    return ItemOutcome::Failure;
}

void CVigiletRun::NoteFailure(const CTaskData& item, int id) {
    m_bAnyFailure = true;
    try {
        m_strFailure = FailureReason(item);
    } catch (...) {
        m_Run.RecordCaughtFailure(ItemText(u"Reading why it failed,", item, id).view());
    }
}

void CVigiletRun::CountResults(const CTaskData& item) {
    if (!item.m_pResults) return;
    for (const CTaskRunResultData* result : *item.m_pResults) {
        if (result && result->IsValidResult()) ++m_nValidResults;
    }
}

bool CVigiletRun::ReportsPartialFailure(const CTaskData& item) {
    if (!item.m_pResults) return false;
    for (const CTaskRunResultData* result : *item.m_pResults) {
        if (result && result->m_nType == RESULT_TYPE_ERROR && !result->m_strErrorText.IsEmpty()) return true;
    }
    return false;
}

void CVigiletRun::Release(CTaskData& item) {
    auto give = [&](int code, bool deleteResults) {
        if (CPluginBase* module = m_Model.GetPlugin(code)) {
            try {
                module->ReleaseItemData(&item, deleteResults);
            } catch (...) {
                m_Run.RecordCaughtFailure(ItemText(u"Giving back the results of", item, item.m_nId).view());
            }
        }
    };
    switch (item.m_nOwnerModule) {
        case MODULE_CODE_WEB_PAGES:
            // The analysis plug-in drops what it attached to the web plug-in's results first.
            give(MODULE_CODE_ANALYSIS, false);
            give(MODULE_CODE_WEB_PAGES, true);
            break;
        case MODULE_CODE_ALERTS:
        case MODULE_CODE_ANALYSIS:
        case MODULE_CODE_SNAPSHOTS: give(item.m_nOwnerModule, true); break;
        default: break;
    }
}

void CVigiletRun::ReleaseWithChildren(CTaskData& item) {
    for (int k = 0; k < item.m_Children.GetCount(); ++k) {
        if (CTaskDataMap::Entry* child = item.m_Children.FindAt(k)) Release(child->second);
    }
    Release(item);
}

bool CVigiletRun::Run() {
    const int total = m_Items.GetCount();
    if (Stopped() || total == 0) return false;

    if (CRunShortcut* shortcut = m_Run.GetShortcut()) {
        try {
            m_pShortcut = shortcut->Begin(m_Run.GetPath(), m_Items, m_Run.GetModules());
        } catch (...) {
            m_pShortcut.reset();
        }
    }

    m_Run.MarkBegun();
    m_Run.UpdateEntry(true, [&](CTaskListEntry& entry, CRowRepaintSink* sink) {
        entry.KeepFinishedRun();
        entry.BeginProgress(total, 0);
        entry.SetLastRunStatus(LAST_RUN_NONE, nullptr);
        entry.m_strLastRunError.Empty();
        entry.SetLastRunTime(nullptr, sink);
    });

    // The walk, in file order.
    for (int position = 0; position < total; ++position) {
        CTaskDataMap::Entry* found = m_Items.FindAt(position);
        if (!found) continue;
        const int id = found->first;
        CTaskData& item = found->second;
        bool leaveWalk = false;
        try {
            bool runChildren = false;
            if (item.m_nType == TASK_TYPE_TERMINATE_VIGILET) {
                m_bTerminated = true;
                m_bResult = true;
                break;
            }
            if (item.m_nType == TASK_TYPE_ERROR_GROUP) continue;

            if (CTaskBase::IsModuleTaskType(item.m_nType)) {
                if (CPluginBase* module = ModuleFor(item.m_nType)) {
                    m_bResult = Execute(module, item, id, &runChildren) == ItemOutcome::Success;
                    if (m_bResult && m_pShortcut && m_pShortcut->Taken()) {
                        // The page is as it was for a run whose outcome is known: that is this run's.
                        m_nValidResults = m_pShortcut->RecordedValidResults();
                        break;
                    }
                    if (!m_bResult && m_nErrorProcessing == ERROR_PROCESSING_STOP) break;
                } else {
                    m_strNotRun = ItemLabel(item);
                }
            } else {
                if (item.m_nType == TASK_TYPE_GLOBAL_PARAMETERS) {
                    if (const CParamData* param = item.FindParam(PARAM_ID_ERROR_PROCESSING)) {
                        m_nErrorProcessing = CTaskBase::ErrorProcessingFromText(param->m_strValue);
                    }
                }
                m_bResult = runChildren = CTaskBase::IsGroupType(item.m_nType);
            }

            if (m_bResult && runChildren) {
                for (int k = 0; k < item.m_Children.GetCount(); ++k) {
                    CTaskDataMap::Entry* childEntry = item.m_Children.FindAt(k);
                    if (!childEntry) continue;
                    CTaskData& child = childEntry->second;
                    if (child.m_nType == TASK_TYPE_TERMINATE_VIGILET) {
                        m_bTerminated = true;
                        m_bResult = false;
                        m_strFailure = CString::Formatted(u"\"%s\" in the group \"%s\" ended the run.",
                                                          ItemLabel(child), ItemLabel(item));
                        break;
                    }
                    if (CPluginBase* module = ModuleFor(child.m_nType)) {
                        m_ChildrenRun.push_back(childEntry->first);
                        m_bResult = Execute(module, child, childEntry->first, nullptr) == ItemOutcome::Success;
                        if (!m_bResult && m_nErrorProcessing == ERROR_PROCESSING_STOP) break;
                    } else if (CTaskBase::IsModuleTaskType(child.m_nType)) {
                        m_strNotRun = ItemLabel(child);
                    }
                    if (Stopped()) break;
                }
                if ((!m_bResult && m_nErrorProcessing == ERROR_PROCESSING_STOP) || m_bTerminated) break;
            }
            if (Stopped()) leaveWalk = true;
        } catch (const std::out_of_range&) {
            // The item counts neither as success nor as failure and makes no progress step.
            continue;
        }
        if (leaveWalk) break;
        m_Run.UpdateEntry(true,
                          [&](CTaskListEntry& entry, CRowRepaintSink* sink) { entry.SetProgress(position + 1, sink); });
    }

    // The end of the program asked for the stop while items were still going: what they did is
    // not the vigilet's run, unless a snapshot of it is in the archive already. The next start
    // would compare the page with that snapshot and miss the change it holds, so such a run
    // counts as the vigilet's, as far as it came.
    const bool cutShort = m_Run.IsStoppedByEnd() && !m_bSnapshotKept;
    const int status = m_bResult ? (m_bAnyFailure ? LAST_RUN_WARNING : LAST_RUN_SUCCESS) : LAST_RUN_ERROR;
    if (m_pShortcut) {
        CRunEnding ending;
        ending.m_nStatus = status;
        ending.m_nValidResults = m_nValidResults;
        ending.m_bAnyFailure = m_bAnyFailure;
        ending.m_bIrregular = m_bTerminated || Stopped() || !m_Run.GetFailures().IsEmpty();
        ending.m_ChildrenRun = m_ChildrenRun;
        m_Run.GetShortcut()->End(*m_pShortcut, ending);
        m_pShortcut.reset();
    }

    // Every item goes back to the module that ran it, children first, in file order.
    for (int position = 0; position < total; ++position) {
        if (CTaskDataMap::Entry* found = m_Items.FindAt(position)) ReleaseWithChildren(found->second);
    }

    if (cutShort) {
        // The vigilet is left as if the run had not begun, so the next start runs it as it would
        // have; its Error group does not run either.
        m_Run.MarkCutShort();
        m_Run.UpdateEntry(true, [&](CTaskListEntry& entry, CRowRepaintSink* sink) {
            entry.RestoreFinishedRun();
            entry.SetProgress(0, sink);
        });
        return false;
    }

    const CString reason = status == LAST_RUN_SUCCESS ? CString() : Reason();
    m_Run.UpdateEntry(true, [&](CTaskListEntry& entry, CRowRepaintSink* sink) {
        entry.SetProgress(total, nullptr);
        entry.SetResultCount(entry.GetResultCount() + m_nValidResults, nullptr);
        entry.m_strLastRunError = reason;
        entry.SetLastRunStatus(status, sink);
        entry.ForgetFinishedRun();
    });

    if (m_nErrorProcessing == ERROR_PROCESSING_STOP && !m_bResult && !m_bTerminated) RunErrorGroup();

    m_Run.UpdateEntry(true, [&](CTaskListEntry& entry, CRowRepaintSink* sink) { entry.SetProgress(0, sink); });
    return m_bResult;
}

CString CVigiletRun::Reason() const {
    // An item that fails once the stop is asked for fails because of it.
    if (Stopped()) return m_Run.IsStoppedByEnd() ? CString(kStoppedByEndText) : CString(kStoppedByUserText);
    if (!m_strFailure.IsEmpty()) return m_strFailure;
    if (!m_strNotRun.IsEmpty()) return CString::Formatted(u"No plug-in is loaded that runs \"%s\".", m_strNotRun);
    return CString(u"No item of the vigilet ran.");
}

void CVigiletRun::RunErrorGroup() {
    CTaskData* group = CTaskBase::FindItemByType(TASK_TYPE_ERROR_GROUP, m_Items);
    if (!group) return;
    // Its children change neither the result, nor the count, nor the status.
    const bool anyFailure = m_bAnyFailure;
    const int validResults = m_nValidResults;
    for (int k = 0; k < group->m_Children.GetCount(); ++k) {
        CTaskDataMap::Entry* childEntry = group->m_Children.FindAt(k);
        if (!childEntry) continue;
        CTaskData& child = childEntry->second;
        if (child.m_nType == TASK_TYPE_TERMINATE_VIGILET) break;
        if (CPluginBase* module = ModuleFor(child.m_nType)) {
            ItemOutcome outcome = ItemOutcome::Failure;
            try {
                outcome = Execute(module, child, childEntry->first, nullptr);
            } catch (...) {
                m_Run.RecordCaughtFailure(ItemText(u"Running", child, childEntry->first).view());
            }
            if (outcome == ItemOutcome::Failure) break;
        }
        if (Stopped()) break;
    }
    m_bAnyFailure = anyFailure;
    m_nValidResults = validResults;
    for (int k = 0; k < group->m_Children.GetCount(); ++k) {
        if (CTaskDataMap::Entry* child = group->m_Children.FindAt(k)) Release(child->second);
    }
}

}  // namespace

bool CTaskBase::RunVigilet(CTaskRun& run) { return CVigiletRun(run).Run(); }
