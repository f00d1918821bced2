// Worker slots and scheduling: at most five vigilets run at a time, each in a numbered slot on
// that slot's thread; vigilets that find no slot wait in a queue; the scheduling pass, called once
// a second, starts the due ones by priority and last-run time.
//
// Threads. The user-interface thread calls every operation of the manager; each run executes on a
// worker thread. A slot's thread is made for its first run and carries out its later runs too,
// until CloseThreads, rather than a thread made and ended per run (whose end gave its stack back to
// the system each time). One lock, the scheduler's lock (GetLock), guards the slot table, the
// waiting queue, the worker threads' records and the fields of the vigilet list entries that runs
// change. Repaint requests and finished-run notices are made while that lock is held, so they must
// only queue (post) and never wait for the thread that draws the list.
//
// A thread is never killed. A run that does not end within the stop wait is given up: its entry
// shows state 0 and slot -1, its stop flag stays set, and from then on it changes no entry, no
// slot record and no queue and posts nothing. Its slot holds no entry and takes no new run until
// the run has ended by itself; its thread then serves the slot again (or, once closed, ends).
#pragma once

#include "CString.h"
#include "PluginBase.h"
#include "TaskListEntry.h"
#include "TaskRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CResultArchivePreviewVariants;
class CRunShortcut;

// One worker slot.
class CTaskThreadInfo {
public:
    CTaskThreadInfo() { Reset(); }
    virtual ~CTaskThreadInfo() = default;

    // Free, no run, no entry, no thread; the slot number and owner stay.
    void Reset();
    bool IsFree() const { return m_bFree; }
    // A stop was asked of the run in the slot.
    bool IsStopRequested() const { return m_pRun && m_pRun->IsStopRequested(); }

    std::shared_ptr<CTaskRun> m_pRun;  // the current run (its thread and done state), or null
    bool m_bFree = true;
    std::thread::id m_ThreadId;
    CTaskListEntry* m_pEntry = nullptr;  // null while free and after the run was given up
    int m_nSlot = -1;
    CTaskThreadManager* m_pOwner = nullptr;
};

// What QLMain (and later the window) hears when a run has finished and was not given up.
struct CRunOutcome {
    CString m_strPath;
    CString m_strName;
    int m_nLastRunStatus = LAST_RUN_NONE;
    CString m_strError;       // why the run ended "Error" or "Warning"
    int m_nResultCount = 0;   // the entry's count after the run
    bool m_bStopped = false;  // a stop was asked of it
    bool m_bBegun = false;    // it began its work: one stopped before that left the entry as it was
    // The end of the program stopped it while it was still at its items, before a snapshot of it
    // was in place: it does not count, and its entry has the last run, status and count it had
    // before.
    bool m_bCutShort = false;
    CString m_strFailures;  // the run's failures that nothing else reports, one a line; mostly empty
};

// Hands the memory that finished runs freed back to the system, from one thread at a time. A trim
// asked for while another thread trims is left to that thread, which trims once more when it is
// done: no two threads are ever inside the trim together (glibc's trim is not made for that, and
// under AddressSanitizer two at once abort the program).
class CMemoryTrim {
public:
    using Action = std::function<void()>;

    // `trim`: what one trim does (ReturnFreedMemory unless a test puts its own).
    explicit CMemoryTrim(Action trim = &CMemoryTrim::ReturnFreedMemory) : m_Trim(std::move(trim)) {}
    void SetAction(Action trim);
    // Trims on the calling thread, or leaves it to the thread that is trimming already.
    void Request();
    // glibc's malloc_trim(0). Nothing in a sanitizer build, whose allocator is not glibc's.
    static void ReturnFreedMemory();

private:
    std::mutex m_Lock;
    bool m_bTrimming = false;
    bool m_bAgain = false;
    Action m_Trim;
};

// Begins and ends one run inside its worker thread.
class CTaskThread {
public:
    // Carries the run out through `function`; nothing escapes. False without a function.
    static bool BeginRun(const CRunFunction& function, CTaskRun& run);
};

class CTaskThreadManager {
public:
    static constexpr std::chrono::milliseconds kDefaultStopWait{3000};
    static constexpr int kMaxSlots = 5;

    // `stopWait`: how long a stop waits for a run to end before giving it up.
    explicit CTaskThreadManager(std::chrono::milliseconds stopWait = kDefaultStopWait);
    // CloseThreads, and no run is reported any more.
    virtual ~CTaskThreadManager();
    CTaskThreadManager(const CTaskThreadManager&) = delete;
    CTaskThreadManager& operator=(const CTaskThreadManager&) = delete;

    std::chrono::milliseconds GetStopWait() const { return m_StopWait; }

    // Runs first on every worker thread (the crash handler's alternate signal stack); null for none.
    // Set before the first run.
    static void SetThreadStartHook(void (*hook)());
    // What a worker thread does first: runs the hook, when one is set.
    static void RunThreadStartHook();

    // Makes min(slotCount, 5) free slots (none for 0 or less) and keeps the sink that entries
    // post their repaint requests to (may be null). Called once.
    void InitThreadSlots(int slotCount, CRowRepaintSink* sink);
    int GetSlotCount() const;
    // What runs need of the host: the plug-in registry's module map (copied at every start) and
    // the result store lent to the analysis plug-in. Both must outlive every run.
    void SetRunHost(const CModuleMap* modules, CResultArchivePreviewVariants* resultStore);
    // The shortcut of unchanged pages that runs take and that is lent to the web plug-in; it must
    // outlive every run. Without it every page is processed in full.
    void SetRunShortcut(CRunShortcut* shortcut);
    // What every run carries out on its worker thread (the program's is CTaskBase::RunVigilet);
    // without it a run fails at once.
    void SetRunFunction(CRunFunction function);
    // What a worker does once the last run has ended (CMemoryTrim::ReturnFreedMemory unless set);
    // set before the first run.
    void SetMemoryTrim(CMemoryTrim::Action trim);
    // Told, with the scheduler's lock held, about every run that finished and was not given up;
    // it must only queue.
    void SetRunFinishedHandler(std::function<void(const CRunOutcome&)> handler);

    // The scheduler's lock (see the top of this file).
    std::mutex& GetLock() const;

    // One scheduling pass. False, doing nothing, for a missing or empty list or when no slot is
    // free (a full pass asked for then is kept for the next tick that can run it). Otherwise
    // restarts the waiting queue and, unless `retryOnly` (and no full pass is pending), starts the
    // due idle or waiting vigilets by priority High, Normal, Low and, within one, never-run first,
    // then by last-run time, oldest first, while slots are free.
    bool ScheduleTasks(CTaskList* vigilets, bool retryOnly);
    // Goes on with the last full pass when it stopped for want of a free slot: the vigilets it
    // left due start as soon as runs end, not a full pass later (ScheduleTasks with a full pass,
    // on the thread that calls it). False, doing nothing, when that pass was not cut short.
    bool ResumeFullPass(CTaskList* vigilets);
    // Starts the entry in the lowest free slot. Refuses a null, deleted, running or disabled
    // entry, and one whose vigilet file could not be read. With no free slot and `queueWhenBusy`, an idle entry is set to "Waiting" and queued
    // (true); anything else with no free slot gives false, or true when queueing was asked for.
    bool StartTask(CTaskListEntry* entry, bool queueWhenBusy);
    // Offers every queued entry that still waits to StartTask; the others leave the queue.
    void StartWaitingTasks();
    // Stops the run of this entry, when a slot runs that very entry: stop request, one wait of
    // at most the stop wait, then the entry is idle (state 0) whether the run ended or was given up.
    // An entry waiting in the queue leaves it and is idle at once. Either way only the schedule
    // starts it again.
    void StopTask(CTaskListEntry* entry);
    // Stops the run in the slot (see StopTask).
    void StopSlot(int slot);
    // Empties the waiting queue (its entries idle again), then stops every busy slot and waits
    // once, at most the stop wait in all.
    void StopAllTasks();
    // StopAllTasks for the end of the program: a run that is still at its items when it is asked
    // to stop, or that is given up, does not count as the vigilet's run; its entry keeps the last
    // run, status and count it had before, so that the next start decides as if it had not begun.
    // A run given up that had begun is told to the finished-run handler as cut short too.
    void StopAllTasksAtEnd();
    // For closing, before the plug-ins are unloaded: gives up every run still going (they end by
    // themselves and touch nothing of the caller's afterwards), empties the queue, and ends and
    // joins the idle worker threads; a thread still inside a given-up run ends once that run is
    // over. No run starts afterwards. Stop the runs first (StopAllTasks).
    void CloseThreads();

    // Lowest free slot, -1 when none.
    int FindFreeSlot() const;
    // False for a number outside the table.
    bool IsSlotBusy(int slot) const;
    // True while a run that was given up has not ended yet (it may be inside a plug-in).
    bool HasGivenUpRuns() const;
    // The queued entries, in order.
    std::vector<CTaskListEntry*> GetWaitingQueue() const;

    // The schedule test of a vigilet at the local time now.
    bool IsTaskDue(const CTaskListEntry* entry) const;
    // Order of the pass lists: never run (or an unreadable text) first, then by last-run time.
    static bool CompareByLastRun(const CString& a, const CString& b);
    // The sort key of a last-run text: -1 for never run, else seconds on the local time line.
    static int64_t LastRunKey(const CString& lastRun);

private:
    struct Shared;
    struct Worker;

    // Each expects the scheduler's lock held.
    int FindFreeSlotLocked() const;
    bool IsDueLocked(const CTaskListEntry& entry, const SYSTEMTIME& now) const;
    int ScheduleTypeOf(const CString& repeatPeriod) const;
    bool StartTaskLocked(CTaskListEntry* entry, bool queueWhenBusy);
    void StartWaitingTasksLocked();
    void StopSlotLocked(std::unique_lock<std::mutex>& guard, int slot);
    // Takes the entry out of the waiting queue, idle again if it was waiting; false when not queued.
    bool LeaveQueueLocked(CTaskListEntry* entry);
    void GiveUpLocked(CTaskThreadInfo& slot);
    // Asks the run in the slot to stop, its thread back at the priority it started with first.
    static void RequestStopLocked(Shared& shared, int slotNumber, CTaskRun& run);

    // A slot's thread: carries out the runs handed to it, one after the other, until closing.
    static void WorkerMain(std::shared_ptr<Shared> shared, int slotIndex);
    // What a run needs before it begins: the objects lent to the plug-ins; gives the run function.
    static CRunFunction PrepareRunLocked(Shared& shared, CTaskRun& run);
    static void EndRunLocked(Shared& shared, const std::shared_ptr<CTaskRun>& run, int slotIndex);

    const std::chrono::milliseconds m_StopWait;
    std::shared_ptr<Shared> m_pShared;  // shared with the worker threads
};

// The tick rule of the scheduler's timer: a full pass on the first tick and then on every
// "AnalyzeTaskPeriodSec"-th tick (every tick for 0 or 1); the ticks between retry the queue only.
class CSchedulerTicker {
public:
    // Whether this tick only retries the waiting queue; advances the counter.
    bool NextTickRetryOnly(int analyzePeriod);

private:
    int m_nTick = 0;
};
