// One vigilet of the vigilet list: its file, its items, the texts the list shows and the fields
// that the scheduler and a run change (state, worker slot, progress, last run, result count).
#pragma once

#include "CString.h"
#include "DateTime.h"
#include "TaskData.h"
#include "TaskEnums.h"
#include "TimeOperation.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>

// Where an entry asks for its row to be repainted. A request is posted, never waited for, and
// carries the vigilet's file path by value, so a worker never blocks on the window that draws
// the list, and no row number or pointer outlives a change of the list.
class CRowRepaintSink {
public:
    virtual ~CRowRepaintSink() = default;
    virtual void PostRowRepaint(const CString& path) = 0;
};

// Bits of the vigilet list's filter (MatchesDateFilter); -1 lets every entry pass.
enum VigiletListFilter : int {
    FILTER_ALL = -1,
    FILTER_TODAY = 1,
    FILTER_THIS_WEEK = 2,
    FILTER_THIS_MONTH = 4,
    FILTER_YESTERDAY = 8,
    FILTER_TOMORROW = 16,
    FILTER_RUNNING = 32,
    FILTER_DISABLED = 64,
};

// Copied by value. Threads: the scheduler's lock guards every field that the scheduler and a
// run change; the operations here take no lock themselves, so callers hold it around them.
class CTaskListEntry {
public:
    CTaskListEntry() = default;
    CTaskListEntry(const CTaskListEntry&) = default;
    CTaskListEntry& operator=(const CTaskListEntry&) = default;
    CTaskListEntry(CTaskListEntry&&) noexcept = default;
    CTaskListEntry& operator=(CTaskListEntry&&) noexcept = default;

    // The setters below that take a sink post one repaint request for the entry's row after the
    // change, when a sink is given.
    void SetState(int state, CRowRepaintSink* sink = nullptr);
    int GetState() const { return m_nState; }
    // Count and its "%i" text.
    void SetResultCount(int count, CRowRepaintSink* sink = nullptr);
    int GetResultCount() const { return m_nResultCount; }
    // Code and its text ("None", "Success", "Error", "Warning").
    void SetLastRunStatus(int status, CRowRepaintSink* sink = nullptr);
    int GetLastRunStatus() const { return m_nLastRunStatus; }
    // The given text, or the local time now as "%m/%d/%Y %H:%M:%S" when none is given.
    void SetLastRunTime(const CString* text = nullptr, CRowRepaintSink* sink = nullptr);
    // Progress in whole per cent of `position` out of `total` (0 for a total of 0 or less):
    // 1 of 3 is "33%", 2 of 3 "66%", 3 of 3 "100%".
    void BeginProgress(int total, int position);
    void SetProgress(int position, CRowRepaintSink* sink = nullptr);
    int GetProgress() const { return m_nProgress; }
    // Posts a repaint request for this entry's row (no change).
    void RequestRepaint(CRowRepaintSink* sink) const;

    CString GetLastRunText() const { return m_strLastRun; }
    CString GetNextRunText() const { return m_strNextRun; }
    CString GetEndDateText() const { return m_strEndDate; }
    CString GetStartText() const { return m_strStart; }
    // The texts read as U.S. dates; all fields zero when a text is empty or unreadable.
    SYSTEMTIME GetLastRunSystemTime() const;
    SYSTEMTIME GetNextRunSystemTime() const;
    SYSTEMTIME GetEndDateSystemTime() const;
    SYSTEMTIME GetCreatedSystemTime() const;
    SYSTEMTIME GetStartSystemTime() const;

    // The "Repeat period" of the first Global parameters item in file order; 0 when there is none.
    int GetScheduleType() const;
    // The next-run text "%.2i/%.2i/%.4i" from `base` (the local time now when none is given, or
    // when it is zero or unreadable), never before the start date and time, before which the
    // vigilet does not run. `result`, when given, receives the computed time.
    CString GetNextRunTime(const SYSTEMTIME* base = nullptr, CTimeOperation* result = nullptr) const;
    // The due test of the scheduling pass, at `now`. The manager calls it with the entry's
    // fields guarded by its lock.
    bool IsDue(const SYSTEMTIME& now) const;
    CScheduleTexts GetScheduleTexts() const;

    // Fills the list texts, icon and priority from a Global parameters item, recomputes the next
    // run and resets the progress.
    void FillFromGlobalParameters(const CTaskData& globalItem);
    // The next-run text from the last run, or from the creation time when never run.
    void UpdateNextRun();

    // The list filter's test: -1 passes everything; otherwise only the lowest set bit counts.
    bool MatchesDateFilter(int filter) const;

    // True while a worker slot or the waiting queue may point at the entry (waiting, running,
    // stopping, or holding a slot number).
    bool IsBusy() const;
    // Takes the run fields (state, slot, progress, last run, last-run status and its reason,
    // result count and the list control) from `live`: the scheduler and the runs write them, nobody else.
    void TakeRunFieldsFrom(const CTaskListEntry& live);
    // An entry that nothing points at: a transient state (waiting, running, stopping) becomes
    // idle, the slot number -1, and no run is under way.
    void ResetTransientState();

    // The outcome of the vigilet's last finished run: what the list file holds for it while a
    // run is under way, and what it gets back when the end of the program cuts that run short.
    struct CFinishedRun {
        CString m_strLastRun;
        int m_nLastRunStatus = LAST_RUN_NONE;
        int m_nResultCount = 0;
        CString m_strLastRunError;
    };
    // A run begins its work on the entry: the finished run is kept until the run's outcome stands.
    void KeepFinishedRun();
    // The run's outcome stands (it ended, or a stop gave it up): nothing is kept any more.
    void ForgetFinishedRun() { m_FinishedRun.reset(); }
    // The run does not count: the entry shows the finished run again, as if the run had not begun.
    void RestoreFinishedRun();
    // The last finished run: the one kept while a run is under way, else the entry's own fields.
    CFinishedRun GetFinishedRun() const;

    CRowRepaintSink* m_pListCtrl = nullptr;  // set by the scheduler when it starts a run
    CTaskDataMap m_Items;                    // nested shape: children inside their group
    CString m_strPath;                       // the vigilet file; the entry's key, compared exactly
    int m_nState = VIGILET_STATE_NONE;
    int m_nProgress = 0;       // whole per cent of the current run's top-level items
    int m_nProgressTotal = 0;  // top-level items of the current run
    int m_nPriority = PRIORITY_NORMAL;
    int m_nThreadSlot = -1;  // the worker slot running the vigilet
    int m_nResultCount = 0;
    CString m_strResultCount;
    CString m_strLastRunStatus;
    int m_nLastRunStatus = LAST_RUN_NONE;
    CString m_strLastRunError;  // why the last run ended "Error" or "Warning"; empty otherwise
    // Why the vigilet file could not be read when the list was; empty once it reads. Such an
    // entry keeps its place and its list fields but does not run.
    CString m_strFileProblem;
    CString m_strName;
    CString m_strDescription;
    CString m_strState;  // refreshed when the list file is written
    CString m_strStart;
    CString m_strProgress;
    CString m_strModified;
    CString m_strCreated;
    CString m_strNextRun;  // "%.2i/%.2i/%.4i"
    CString m_strLastRun;  // "%m/%d/%Y %H:%M:%S", the start of the last run
    CString m_strAuthor;
    CString m_strPriority;
    CString m_strEndDate;
    CString m_strId;
    CString m_strRepeatPeriod;
    int m_nIcon = -1;
    bool m_bMarked = false;
    bool m_bDeleted = false;
    bool m_bHidden = false;  // written by the list filter; nothing here reads it

private:
    std::optional<CFinishedRun> m_FinishedRun;  // only while a run that has begun is under way

    void Repaint(CRowRepaintSink* sink) const;

    // Where the Global parameters item held its "Repeat period" when it was last looked for: the
    // scheduling pass tests every vigilet, and a look at that position (checked for the parameter
    // id) saves walking the parameters from the first. Relaxed atomic, so that readers of one
    // entry on several threads stay well defined; copies take the value.
    struct RememberedPosition {
        RememberedPosition() = default;
        RememberedPosition(const RememberedPosition& other) : value(other.value.load(std::memory_order_relaxed)) {}
        RememberedPosition& operator=(const RememberedPosition& other) {
            value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
        mutable std::atomic<int32_t> value{0};
    };
    RememberedPosition m_RepeatPosition;
};

// The vigilet list. Entries keep their addresses while others are appended, because worker slots
// and the waiting queue point at them.
using CTaskList = std::deque<CTaskListEntry>;
