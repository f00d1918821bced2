/*
 * Carries out the vigilet list commands through the task base, which holds the entries and visible
 * rows, and the scheduler, which starts, stops and queues runs and owns the lock. Each command
 * first turns list rows into entry pointers through SelectedEntries, which looks them up under the
 * scheduler's lock. It then reads or writes entry fields in short locked sections and releases the
 * lock before each scheduler or task-base call that takes it itself. Remove works in three steps:
 * mark the entries, stop the busy ones, then delete the files and rebuild the visible rows in one
 * locked pass. Duplicate copies entries by value under the lock and builds, writes and adds the
 * copies outside it.
 */
#include "VigiletCommands.h"

#include "CommonFunctions.h"
#include "FileSystem.h"
#include "Guid.h"
#include "MovedPaths.h"

#include <algorithm>

namespace mq::vigilets {

namespace {

// Parameters of the Global parameters item that a copy changes.
constexpr int kParamName = 1;
constexpr int kParamFileName = 6;
constexpr int kParamCreated = 19;
constexpr int kParamModified = 20;
constexpr int kParamId = 34;

// Does nothing when the copy has no Global parameters item or the item lacks parameter `id`, so
// the entry field is set but the file keeps its old value.
void SetParam(CTaskData* global, int id, const CString& value) {
    if (!global) return;
    if (CParamData* param = global->FindParam(id)) param->m_strValue = value;
}

}  // namespace

// A negative `focusedState` means no focused row, so Run is off; a waiting vigilet keeps Run
// enabled.
bool IsRunEnabled(bool anySelected, int focusedState) {
    return anySelected && focusedState >= 0 && focusedState != VIGILET_STATE_RUNNING &&
           focusedState != VIGILET_STATE_DISABLED;
}

// A stopping vigilet gives false, like an idle one.
bool IsStopEnabled(bool anySelected, int focusedState) {
    return anySelected && (focusedState == VIGILET_STATE_RUNNING || focusedState == VIGILET_STATE_WAITING);
}

// Always ends, because at most `taken.size()` candidates can be taken. Example: "Backup" with
// {"backup 001"} gives "Backup 001", which matches ignoring case, so the result is "Backup 002";
// "%.3i" pads to three digits, and 1000 prints as "1000".
CString DuplicateName(const CString& name, const std::vector<CString>& taken) {
    for (int n = 1;; ++n) {
        const CString candidate = CString::Formatted(u"%s %.3i", name, n);
        const bool used = std::any_of(taken.begin(), taken.end(),
                                      [&](const CString& other) { return other.CompareNoCase(candidate) == 0; });
        if (!used) return candidate;
    }
}

// Checks both steps: `row` against the visible rows, then the index found there against the task
// list; a deleted entry also gives null. The pointer points into the task list itself.
CTaskListEntry* CVigiletCommands::EntryLocked(int row) {
    const std::vector<int>& rows = m_Tasks.GetVisibleRows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
    const int index = rows[static_cast<size_t>(row)];
    CTaskList& list = m_Tasks.GetTaskList();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    CTaskListEntry* entry = &list[static_cast<size_t>(index)];
    return entry->m_bDeleted ? nullptr : entry;
}

// Rows that are out of range or deleted are dropped without notice. The lock is released on
// return, so callers lock again to read the entries' fields.
std::vector<CTaskListEntry*> CVigiletCommands::SelectedEntries(const std::vector<int>& rows) {
    std::vector<CTaskListEntry*> entries;
    std::lock_guard<std::mutex> guard(Lock());
    for (int row : rows) {
        if (CTaskListEntry* entry = EntryLocked(row)) entries.push_back(entry);
    }
    return entries;
}

// Example: one pair ("/x/a.vgl", "denied") gives "\"a.vgl\" does not run, its file cannot be read:
// denied. File: /x/a.vgl". An empty list gives the plural text with a count of 0 and empty parts.
CString UnreadableRunText(const std::vector<std::pair<CString, CString>>& unreadable) {
    // Name and reason first, where the message pane shows them; the full paths last.
    CString reasons, paths;
    for (const auto& [path, why] : unreadable) {
        // The separator goes before every item but the first, added to both strings together so
        // the reasons and paths stay in the same order.
        if (!reasons.IsEmpty()) {
            reasons += u"; ";
            paths += u"; ";
        }
        reasons += CString::Formatted(u"\"%s\": %s", mq::LastPathComponent(path), why);
        paths += path;
    }
    if (unreadable.size() == 1) {
        return CString::Formatted(u"\"%s\" does not run, its file cannot be read: %s. File: %s",
                                  mq::LastPathComponent(unreadable[0].first), unreadable[0].second, paths);
    }
    return CString::Formatted(u"%i vigilets do not run, their files cannot be read: %s. Files: %s",
                              static_cast<int>(unreadable.size()), reasons, paths);
}

CString CVigiletCommands::ReadFileAgain(CTaskListEntry* entry) {
    CString path;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // An entry with no recorded problem reads no file here and counts as readable.
        if (entry->m_strFileProblem.IsEmpty()) return CString();
        path = entry->m_strPath;
    }
    // Read into the entry in place, which keeps its address; the lock is taken inside.
    m_Tasks.UpdateVigiletListEntry(path);
    CString why;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // The re-read cleared the problem, so the caller may start the vigilet.
        if (entry->m_strFileProblem.IsEmpty()) return CString();
    }
    // The reason is looked up outside the lock, since it reads the file.
    why = CTaskBase::VigiletFileProblem(path);
    // Fallback for an entry that still has a problem when no reason comes back.
    if (why.IsEmpty()) why = u"it cannot be read";
    {
        std::lock_guard<std::mutex> guard(Lock());
        entry->m_strFileProblem = why;
    }
    // Repaint is requested after the lock is released, by path rather than by row.
    if (m_pSink) m_pSink->PostRowRepaint(path);
    return why;
}

// For each entry the order is: skip running ones, re-read unreadable ones, then start. StartTask
// is called without the lock, and `started` counts only its true returns.
CVigiletCommands::CRunResult CVigiletCommands::Run(const std::vector<int>& rows) {
    CRunResult result;
    for (CTaskListEntry* entry : SelectedEntries(rows)) {
        {
            std::lock_guard<std::mutex> guard(Lock());
            // A running vigilet is never started a second time.
            if (entry->m_nState == VIGILET_STATE_RUNNING) continue;
        }
        if (const CString why = ReadFileAgain(entry); !why.IsEmpty()) {
            std::lock_guard<std::mutex> guard(Lock());
            result.unreadable.emplace_back(entry->m_strPath, why);
            continue;
        }
        if (m_Scheduler.StartTask(entry, true)) ++result.started;
    }
    return result;
}

// StopTask gets every selected entry whatever its state; the scheduler decides what stopping means
// for it.
void CVigiletCommands::Stop(const std::vector<int>& rows) {
    for (CTaskListEntry* entry : SelectedEntries(rows)) m_Scheduler.StopTask(entry);
}

// Example: rows in the states DISABLED and WAITING: the first becomes NONE, the second DISABLED,
// and StartWaitingTasks runs once after the loop.
void CVigiletCommands::Toggle(const std::vector<int>& rows) {
    bool dequeued = false;
    for (CTaskListEntry* entry : SelectedEntries(rows)) {
        int state;
        {
            std::lock_guard<std::mutex> guard(Lock());
            state = entry->m_nState;
            if (state == VIGILET_STATE_DISABLED) {
                entry->SetState(VIGILET_STATE_NONE, m_pSink);
                continue;
            }
        }
        // StopTask takes the lock itself, so it runs outside the locked section.
        if (state == VIGILET_STATE_RUNNING || state == VIGILET_STATE_STOPPING) m_Scheduler.StopTask(entry);
        std::lock_guard<std::mutex> guard(Lock());
        // The state is read again because it may have changed while the lock was released.
        if (entry->m_nState == VIGILET_STATE_WAITING) dequeued = true;
        entry->SetState(VIGILET_STATE_DISABLED, m_pSink);
    }
    // The queue lets go of the entries that no longer wait.
    if (dequeued) m_Scheduler.StartWaitingTasks();
}

// The marks carry the selection into the final pass, which walks the visible rows by index rather
// than the entry pointers.
CVigiletCommands::CRemoveResult CVigiletCommands::Remove(const std::vector<int>& rows, const CString& listPath) {
    CRemoveResult result;
    const std::vector<CTaskListEntry*> entries = SelectedEntries(rows);
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (CTaskListEntry* entry : entries) entry->m_bMarked = true;
    }
    // A running vigilet is stopped before its file goes.
    for (CTaskListEntry* entry : entries) {
        bool busy;
        {
            std::lock_guard<std::mutex> guard(Lock());
            busy = entry->m_nState == VIGILET_STATE_RUNNING || entry->m_nState == VIGILET_STATE_STOPPING;
        }
        // StopTask takes the lock, so the busy state is read under the lock and the stop runs
        // after it is released.
        if (busy) m_Scheduler.StopTask(entry);
    }
    bool dequeued = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        CTaskList& list = m_Tasks.GetTaskList();
        std::vector<int>& visible = m_Tasks.GetVisibleRows();
        // The copy is needed because `visible` is cleared and refilled while the loop walks it;
        // kept rows stay in their order.
        const std::vector<int> copy = visible;
        visible.clear();
        for (int index : copy) {
            // Indices outside the task list are dropped from the visible rows.
            if (index < 0 || static_cast<size_t>(index) >= list.size()) continue;
            CTaskListEntry& entry = list[static_cast<size_t>(index)];
            if (entry.m_bMarked) {
                entry.m_bMarked = false;
                // Only the vigilet file goes: its snapshots stay in the archive.
                if (mq::fs::RemoveFile(entry.m_strPath.ToUtf8())) {
                    // Checked before the state is reset two lines below, or the queue would not be
                    // told.
                    if (entry.m_nState == VIGILET_STATE_WAITING) dequeued = true;
                    entry.m_bDeleted = true;
                    if (entry.m_nState == VIGILET_STATE_WAITING) entry.m_nState = VIGILET_STATE_NONE;
                    ++result.removed;
                }
            }
            // An entry whose file could not be deleted stays visible; an entry already deleted
            // before this call also leaves the visible rows.
            if (!entry.m_bDeleted) visible.push_back(index);
        }
    }
    if (dequeued) m_Scheduler.StartWaitingTasks();
    // The list file is written even when nothing was removed; `saved` is the return value of
    // SaveVigiletList.
    result.saved = m_Tasks.SaveVigiletList(listPath);
    return result;
}

std::vector<CString> CVigiletCommands::Duplicate(const std::vector<int>& rows, const CString& vigiletsFolder,
                                                 const CString& listPath) {
    std::vector<CString> paths;
    // The entries are copied by value, so adding copies to the list later does not touch them.
    std::vector<CTaskListEntry> originals;
    std::vector<CString> names;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (int row : rows) {
            if (CTaskListEntry* entry = EntryLocked(row)) originals.push_back(*entry);
        }
        // Names of every list entry, deleted ones included, count as taken.
        for (const CTaskListEntry& entry : m_Tasks.GetTaskList()) names.push_back(entry.m_strName);
    }
    for (const CTaskListEntry& original : originals) {
        CTaskListEntry copy = original;
        // One timestamp per copy, used for both the entry fields and the file's parameters.
        const CString now = CCommonFunctions::FormatCurrentTime(u"%m/%d/%Y %H:%M:%S");
        copy.m_strId = mq::NewGuidString();
        copy.m_strCreated = now;
        copy.m_strModified = now;
        // Run data of a vigilet that never ran.
        copy.m_pListCtrl = nullptr;
        copy.m_nState = VIGILET_STATE_NONE;
        copy.m_nProgress = 0;
        copy.m_nProgressTotal = 0;
        copy.m_strProgress = u"0%";
        copy.m_nThreadSlot = -1;
        copy.m_nResultCount = 0;
        copy.m_nLastRunStatus = LAST_RUN_NONE;
        copy.m_strState.Empty();
        copy.m_strResultCount.Empty();
        copy.m_strLastRunStatus.Empty();
        copy.m_strLastRunError.Empty();
        copy.m_strLastRun.Empty();
        copy.m_bMarked = false;
        copy.m_bHidden = false;
        // `names` grows with each saved copy, so the same vigilet selected twice gives "A 001" and
        // then "A 002".
        copy.m_strName = DuplicateName(original.m_strName, names);
        copy.m_strPath = CTaskBase::MakeUniqueVigiletFileName(copy.m_strName, vigiletsFolder);
        // The same values go into the Global parameters item, so the written file agrees with the
        // entry.
        CTaskData* global = CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, copy.m_Items);
        SetParam(global, kParamId, copy.m_strId);
        SetParam(global, kParamCreated, now);
        SetParam(global, kParamModified, now);
        SetParam(global, kParamName, copy.m_strName);
        SetParam(global, kParamFileName, copy.m_strPath);
        copy.UpdateNextRun();
        // A copy whose file cannot be written is skipped: it is not listed, and its name is not
        // taken.
        if (!CTaskBase::SaveVigiletFile(copy.m_strPath, copy.m_Items)) continue;
        m_Tasks.UpdateVigiletListEntry(copy.m_strPath, &copy);
        names.push_back(copy.m_strName);
        paths.push_back(copy.m_strPath);
    }
    // The list file is written only when at least one copy was saved.
    if (!paths.empty()) m_Tasks.SaveVigiletList(listPath);
    return paths;
}

}  // namespace mq::vigilets
