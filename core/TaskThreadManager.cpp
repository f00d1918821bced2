#include "TaskThreadManager.h"

#include "CommonFunctions.h"
#include "DateTime.h"
#include "Failure.h"
#include "RunShortcut.h"
#include "TaskTypes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <system_error>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A build with AddressSanitizer, ThreadSanitizer or MemorySanitizer: their allocator replaces
// glibc's, whose tuning and trimming do not apply to it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MQ_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MQ_SANITIZER_ALLOCATOR 1
#endif
#endif

// The thread of one slot: made for the slot's first run and kept for its later ones, until the
// manager closes. Guarded by the scheduler's lock.
struct CTaskThreadManager::Worker {
    std::thread thread;
    pid_t tid = 0;          // the thread's id for setpriority, once it has started
    int normalNice = 0;     // the nice value the thread started with
    bool mayLower = false;  // it works at the lowest priority
    bool mayRaise = false;  // its priority can be set back to normalNice once lowered
    std::condition_variable wake;
    std::shared_ptr<CTaskRun> next;  // handed over, not taken yet
    bool running = false;            // carrying out a run
    bool quit = false;               // end once no run is handed over
};

// Everything the worker threads share with the manager. Workers hold it by shared pointer, so a
// run that was given up can still finish after the manager is gone.
struct CTaskThreadManager::Shared {
    mutable std::mutex lock;
    std::condition_variable runEnded;
    std::map<int, CTaskThreadInfo> slots;
    std::vector<CTaskListEntry*> queue;
    CRowRepaintSink* sink = nullptr;
    const CModuleMap* modules = nullptr;
    CResultArchivePreviewVariants* resultStore = nullptr;
    CRunShortcut* shortcut = nullptr;
    CRunFunction runFunction;
    std::function<void(const CRunOutcome&)> onFinished;
    int givenUpRunning = 0;
    bool fullPassPending = false;
    bool passCutShort = false;      // the last full pass left due vigilets for want of a slot
    bool closed = false;            // CloseThreads was called: no run starts any more
    std::map<int, Worker> workers;  // by slot number
    CMemoryTrim trim;               // has a lock of its own; used without the scheduler's
    // Repeat-period texts already converted, with their schedule types.
    std::vector<std::pair<std::u16string, int>> scheduleTypes;
};

namespace {

// A run works at the lowest priority of normal threads, and a run asked to stop winds down at the
// priority its thread started with, so that a busy machine cannot hold the stop up past the stop
// wait. On Linux a thread id given to setpriority affects that thread only.
constexpr int kLowestNice = 19;

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int NiceOf(pid_t tid) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nice : 0;
}

void SetNice(pid_t tid, int nice) { (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice); }

// Whether a thread of this process may get `nice` back after it was lowered: that takes
// CAP_SYS_NICE or an RLIMIT_NICE that reaches `nice` (20 - nice), which users seldom have.
bool MayRaiseTo(int nice) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(20 - nice) <= limit.rlim_cur))
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

// The large blocks of a page's run (the page and its rewritten copy, libtidy's buffers, the
// element records) are mapped from the system and unmapped when freed. By default glibc raises
// its mapping threshold to the largest block freed so far (up to 32 MiB); from then on such
// blocks are cut from the arenas of the worker threads, where the few small blocks that outlive a
// run keep their pages resident long after the run.
constexpr size_t kMappedBlockBytes = 1024 * 1024;

void MapLargeBlocks() {
#if defined(__GLIBC__) && !defined(MQ_SANITIZER_ALLOCATOR)
    static const bool set = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockBytes)) != 0;
    (void)set;
#endif
}

}  // namespace

// ---- CTaskThreadInfo ----

void CTaskThreadInfo::Reset() {
    m_pRun.reset();
    m_bFree = true;
    m_ThreadId = std::thread::id();
    m_pEntry = nullptr;
}

// ---- CMemoryTrim ----

// A run of a large page frees hundreds of megabytes in blocks that glibc keeps in its arenas
// (one per thread that ran) instead of handing back; once no run is left, they go back to the
// system, so that a resting program is as large as before its runs.
void CMemoryTrim::ReturnFreedMemory() {
#if defined(__GLIBC__) && !defined(MQ_SANITIZER_ALLOCATOR)
    ::malloc_trim(0);
#endif
}

void CMemoryTrim::SetAction(Action trim) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Trim = std::move(trim);
}

void CMemoryTrim::Request() {
    std::unique_lock<std::mutex> guard(m_Lock);
    if (m_bTrimming) {
        // What the caller freed may lie in an arena the running trim has passed already.
        m_bAgain = true;
        return;
    }
    m_bTrimming = true;
    do {
        m_bAgain = false;
        const Action trim = m_Trim;
        guard.unlock();
        try {
            if (trim) trim();
        } catch (...) {
        }
        guard.lock();
    } while (m_bAgain);
    m_bTrimming = false;
}

// ---- CTaskThread ----

bool CTaskThread::BeginRun(const CRunFunction& function, CTaskRun& run) {
    if (!function) {
        run.RecordFailure(u"The run did not start: the scheduler was given no run operation.");
        return false;
    }
    try {
        return function(run);
    } catch (...) {
        run.RecordCaughtFailure(u"The run");
        return false;
    }
}

// ---- CTaskThreadManager ----

CTaskThreadManager::CTaskThreadManager(std::chrono::milliseconds stopWait)
    : m_StopWait(stopWait), m_pShared(std::make_shared<Shared>()) {}

CTaskThreadManager::~CTaskThreadManager() {
    CloseThreads();
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->sink = nullptr;
    m_pShared->onFinished = nullptr;
}

void CTaskThreadManager::CloseThreads() {
    std::vector<std::thread> idle;
    {
        std::lock_guard<std::mutex> guard(m_pShared->lock);
        Shared& shared = *m_pShared;
        shared.closed = true;
        for (auto& [number, slot] : shared.slots) {
            if (slot.m_bFree || !slot.m_pRun || slot.m_pRun->m_bEnded || slot.m_pRun->IsGivenUp()) continue;
            RequestStopLocked(shared, number, *slot.m_pRun);
            // The entries may be gone already: cut the run off without touching its entry.
            slot.m_pEntry = nullptr;
            GiveUpLocked(slot);
        }
        shared.queue.clear();
        for (auto& [number, worker] : shared.workers) {
            if (!worker.thread.joinable()) continue;
            worker.quit = true;
            worker.wake.notify_one();
            // A thread with a run (given up by now) ends by itself once the run is over.
            if (worker.running || worker.next)
                worker.thread.detach();
            else
                idle.push_back(std::move(worker.thread));
        }
    }
    for (std::thread& thread : idle) thread.join();
}

std::mutex& CTaskThreadManager::GetLock() const { return m_pShared->lock; }

void CTaskThreadManager::SetMemoryTrim(CMemoryTrim::Action trim) { m_pShared->trim.SetAction(std::move(trim)); }

void CTaskThreadManager::InitThreadSlots(int slotCount, CRowRepaintSink* sink) {
    MapLargeBlocks();
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->sink = sink;
    const int count = std::min(slotCount, kMaxSlots);
    for (int k = 0; k < count; ++k) {
        CTaskThreadInfo& slot = m_pShared->slots[k];
        slot.m_nSlot = k;
        slot.m_pOwner = this;
    }
}

int CTaskThreadManager::GetSlotCount() const {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    return static_cast<int>(m_pShared->slots.size());
}

void CTaskThreadManager::SetRunHost(const CModuleMap* modules, CResultArchivePreviewVariants* resultStore) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->modules = modules;
    m_pShared->resultStore = resultStore;
}

void CTaskThreadManager::SetRunShortcut(CRunShortcut* shortcut) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->shortcut = shortcut;
}

void CTaskThreadManager::SetRunFunction(CRunFunction function) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->runFunction = std::move(function);
}

void CTaskThreadManager::SetRunFinishedHandler(std::function<void(const CRunOutcome&)> handler) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    m_pShared->onFinished = std::move(handler);
}

int CTaskThreadManager::FindFreeSlotLocked() const {
    for (const auto& [number, slot] : m_pShared->slots) {
        if (slot.m_bFree) return number;
    }
    return -1;
}

int CTaskThreadManager::FindFreeSlot() const {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    return FindFreeSlotLocked();
}

bool CTaskThreadManager::IsSlotBusy(int slot) const {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    const auto it = m_pShared->slots.find(slot);
    return it != m_pShared->slots.end() && !it->second.m_bFree;
}

bool CTaskThreadManager::HasGivenUpRuns() const {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    return m_pShared->givenUpRunning > 0;
}

std::vector<CTaskListEntry*> CTaskThreadManager::GetWaitingQueue() const {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    return m_pShared->queue;
}

bool CTaskThreadManager::IsTaskDue(const CTaskListEntry* entry) const {
    if (!entry) return false;
    const SYSTEMTIME now = mq::clock::Now();
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    return IsDueLocked(*entry, now);
}

// The schedule test on the entry's own texts: the repeat period, start, end date and creation
// time are the list's copies of the Global parameters item (filled together with it), so the
// pass neither walks every vigilet's items nor copies its texts.
bool CTaskThreadManager::IsDueLocked(const CTaskListEntry& entry, const SYSTEMTIME& now) const {
    return CTimeOperation::IsScheduleDue(ScheduleTypeOf(entry.m_strRepeatPeriod), entry.m_strStart, entry.m_strEndDate,
                                         entry.m_strLastRun, entry.m_strCreated, now);
}

int CTaskThreadManager::ScheduleTypeOf(const CString& repeatPeriod) const {
    // Lists hold a handful of distinct texts: each is converted once.
    auto& known = m_pShared->scheduleTypes;
    const std::u16string_view text = repeatPeriod.view();
    for (const auto& [knownText, type] : known) {
        if (knownText.size() == text.size() && knownText == text) return type;
    }
    const int type = mq::ScheduleTypeFromText(repeatPeriod);
    if (known.size() >= 64) known.clear();
    known.emplace_back(std::u16string(text), type);
    return type;
}

int64_t CTaskThreadManager::LastRunKey(const CString& lastRun) {
    if (lastRun.IsEmpty()) return -1;
    const SYSTEMTIME t = CCommonFunctions::ParseDateTime(lastRun);
    if (t.wYear == 0) return -1;
    return mq::civil::DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

bool CTaskThreadManager::CompareByLastRun(const CString& a, const CString& b) { return LastRunKey(a) < LastRunKey(b); }

bool CTaskThreadManager::ScheduleTasks(CTaskList* vigilets, bool retryOnly) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    if (!vigilets || vigilets->empty()) return false;
    if (FindFreeSlotLocked() < 0) {
        if (!retryOnly) m_pShared->fullPassPending = true;
        return false;
    }
    StartWaitingTasksLocked();
    if (retryOnly && !m_pShared->fullPassPending) return true;
    m_pShared->fullPassPending = false;
    m_pShared->passCutShort = false;

    // The due test does not depend on the order in which vigilets are looked at, so it is made
    // in one walk over the list (in memory order); only the due ones are sorted.
    struct Candidate {
        CTaskListEntry* entry;
        int64_t lastRun;
    };
    std::vector<Candidate> byPriority[3];  // Low, Normal, High
    const SYSTEMTIME now = mq::clock::Now();
    for (CTaskListEntry& entry : *vigilets) {
        if (entry.m_bDeleted) continue;
        if (entry.m_nState != VIGILET_STATE_NONE && entry.m_nState != VIGILET_STATE_WAITING) continue;
        // "At once" runs only when the user starts it.
        if (entry.m_nPriority < PRIORITY_LOW || entry.m_nPriority > PRIORITY_HIGH) continue;
        if (!IsDueLocked(entry, now)) continue;
        byPriority[entry.m_nPriority].push_back({&entry, LastRunKey(entry.m_strLastRun)});
    }

    for (int priority = PRIORITY_HIGH; priority >= PRIORITY_LOW; --priority) {
        std::vector<Candidate>& list = byPriority[priority];
        std::stable_sort(list.begin(), list.end(),
                         [](const Candidate& a, const Candidate& b) { return a.lastRun < b.lastRun; });
        for (const Candidate& candidate : list) {
            // Due vigilets that find no slot are looked at again when a run ends (ResumeFullPass)
            // or in the next full pass.
            if (FindFreeSlotLocked() < 0) {
                m_pShared->passCutShort = true;
                return true;
            }
            StartTaskLocked(candidate.entry, true);
        }
    }
    return true;
}

bool CTaskThreadManager::ResumeFullPass(CTaskList* vigilets) {
    {
        std::lock_guard<std::mutex> guard(m_pShared->lock);
        if (!m_pShared->passCutShort) return false;
    }
    return ScheduleTasks(vigilets, false);
}

void CTaskThreadManager::StartWaitingTasks() {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    StartWaitingTasksLocked();
}

void CTaskThreadManager::StartWaitingTasksLocked() {
    std::vector<CTaskListEntry*> staying;
    // StartTaskLocked never queues here, so the queue can be walked as it is.
    const std::vector<CTaskListEntry*> queue = std::move(m_pShared->queue);
    m_pShared->queue.clear();
    for (CTaskListEntry* entry : queue) {
        if (!entry || entry->m_bDeleted || entry->m_nState != VIGILET_STATE_WAITING) continue;
        if (!StartTaskLocked(entry, false)) staying.push_back(entry);
    }
    m_pShared->queue = std::move(staying);
}

bool CTaskThreadManager::StartTask(CTaskListEntry* entry, bool queueWhenBusy) {
    std::lock_guard<std::mutex> guard(m_pShared->lock);
    return StartTaskLocked(entry, queueWhenBusy);
}

bool CTaskThreadManager::StartTaskLocked(CTaskListEntry* entry, bool queueWhenBusy) {
    if (!entry || entry->m_bDeleted || m_pShared->closed) return false;
    if (entry->m_nState == VIGILET_STATE_RUNNING || entry->m_nState == VIGILET_STATE_STOPPING ||
        entry->m_nState == VIGILET_STATE_DISABLED || entry->m_nThreadSlot != -1 || !entry->m_strFileProblem.IsEmpty()) {
        return false;
    }
    Shared& shared = *m_pShared;
    // Without slots no start ever happens, queued or not.
    if (shared.slots.empty()) return false;
    entry->m_pListCtrl = shared.sink;

    const int slotNumber = FindFreeSlotLocked();
    if (slotNumber < 0) {
        if (!queueWhenBusy) return false;
        if (entry->m_nState == VIGILET_STATE_NONE) {
            entry->SetState(VIGILET_STATE_WAITING, shared.sink);
            shared.queue.push_back(entry);
        }
        return true;
    }

    std::shared_ptr<CTaskRun> run;
    try {
        static const CModuleMap kNoModules;
        run =
            std::make_shared<CTaskRun>(*entry, shared.modules ? *shared.modules : kNoModules, shared.lock, shared.sink);
    } catch (const std::exception&) {
        return false;
    }

    CTaskThreadInfo& slot = shared.slots[slotNumber];
    const int previousState = entry->m_nState;
    slot.Reset();
    slot.m_pRun = run;
    slot.m_pEntry = entry;
    entry->m_nThreadSlot = slotNumber;
    slot.m_bFree = false;
    entry->SetState(VIGILET_STATE_RUNNING, shared.sink);
    // The slot is free only once its thread is done with its last run, so the thread is idle.
    Worker& worker = shared.workers[slotNumber];
    if (!worker.thread.joinable()) {
        try {
            worker.thread = std::thread(&CTaskThreadManager::WorkerMain, m_pShared, slotNumber);
        } catch (const std::system_error&) {
            slot.Reset();
            entry->m_nThreadSlot = -1;
            entry->SetState(previousState, shared.sink);
            return false;
        }
    }
    slot.m_ThreadId = worker.thread.get_id();
    worker.next = std::move(run);
    worker.wake.notify_one();
    return true;
}

namespace {
std::atomic<void (*)()> g_ThreadStartHook{nullptr};
}  // namespace

void CTaskThreadManager::SetThreadStartHook(void (*hook)()) { g_ThreadStartHook = hook; }

void CTaskThreadManager::RunThreadStartHook() {
    if (void (*hook)() = g_ThreadStartHook.load()) hook();
}

void CTaskThreadManager::WorkerMain(std::shared_ptr<Shared> shared, int slotIndex) {
    RunThreadStartHook();
    const pid_t tid = CurrentThreadId();
    const int normalNice = NiceOf(tid);
    const bool mayLower = normalNice < kLowestNice;
    // Most users may lower a priority but not raise it again: their runs see a stop at the lowest
    // priority, and a run a busy machine holds past the stop wait is given up as stopped.
    const bool mayRaise = mayLower && MayRaiseTo(normalNice);
    std::unique_lock<std::mutex> guard(shared->lock);
    Worker& worker = shared->workers[slotIndex];
    worker.tid = tid;
    worker.normalNice = normalNice;
    worker.mayLower = mayLower;
    worker.mayRaise = mayRaise;
    // No run is carried out, handed over or waiting for a slot.
    const auto allIdle = [&shared] {
        if (!shared->queue.empty()) return false;
        for (const auto& [number, other] : shared->workers)
            if (other.running || other.next) return false;
        return true;
    };
    for (;;) {
        worker.wake.wait(guard, [&] { return worker.quit || worker.next; });
        if (!worker.next) break;
        std::shared_ptr<CTaskRun> run = std::move(worker.next);
        worker.running = true;
        // Under the lock: a stop asked from now on finds the thread lowered and raises it again.
        if (worker.mayLower && !run->IsStopRequested()) SetNice(tid, kLowestNice);
        CRunFunction function = PrepareRunLocked(*shared, *run);
        guard.unlock();
        CTaskThread::BeginRun(function, *run);
        function = nullptr;
        guard.lock();
        EndRunLocked(*shared, run, slotIndex);
        worker.running = false;
        // The run's copy of the vigilet's items goes outside the lock.
        guard.unlock();
        run.reset();
        guard.lock();
        if (allIdle()) {
            guard.unlock();
            shared->trim.Request();
            guard.lock();
        }
    }
    worker.tid = 0;  // the id may soon name another thread
}

CRunFunction CTaskThreadManager::PrepareRunLocked(Shared& shared, CTaskRun& run) {
    // Lend the result store to the analysis plug-in (the appends are serialised by the lock; a key
    // that is there already is not added again, since lookups take the first pair).
    const auto logic = run.m_Modules.find(MODULE_CODE_ANALYSIS);
    if (!run.IsGivenUp() && shared.resultStore && logic != run.m_Modules.end() && logic->second.m_pObject) {
        CPluginBase* plugin = logic->second.m_pObject;
        for (int key : {TASK_TYPE_KEYWORDS_ANALYSIS_GROUP, TASK_TYPE_CONTEXT_ANALYSIS_GROUP}) {
            if (!plugin->GetHostObject(key)) plugin->AddHostObject(key, shared.resultStore);
        }
    }
    // Lend the shortcut of unchanged pages to the web plug-in, the same way.
    const auto web = run.m_Modules.find(MODULE_CODE_WEB_PAGES);
    if (!run.IsGivenUp() && shared.shortcut && web != run.m_Modules.end() && web->second.m_pObject) {
        CPluginBase* plugin = web->second.m_pObject;
        if (!plugin->GetHostObject(TASK_TYPE_DOWNLOAD_WEB_PAGE))
            plugin->AddHostObject(TASK_TYPE_DOWNLOAD_WEB_PAGE, static_cast<CDownloadedPageSink*>(shared.shortcut));
        run.SetShortcut(shared.shortcut);
    }
    return shared.runFunction;
}

namespace {
// What a run's end tells of its entry as the run left it.
CRunOutcome OutcomeOf(const CTaskListEntry& entry) {
    CRunOutcome outcome;
    outcome.m_strPath = entry.m_strPath;
    outcome.m_strName = entry.m_strName;
    outcome.m_nLastRunStatus = entry.GetLastRunStatus();
    outcome.m_strError = entry.m_strLastRunError;
    outcome.m_nResultCount = entry.GetResultCount();
    return outcome;
}
}  // namespace

void CTaskThreadManager::EndRunLocked(Shared& shared, const std::shared_ptr<CTaskRun>& run, int slotIndex) {
    run->m_bEnded = true;
    if (run->IsGivenUp()) {
        --shared.givenUpRunning;
    } else if (CTaskListEntry* entry = run->m_pEntry) {
        try {
            entry->SetState(run->IsStopRequested() ? VIGILET_STATE_STOPPING : VIGILET_STATE_NONE, run->m_pSink);
            // Whatever the run function left, the entry's fields are its outcome from now on.
            entry->ForgetFinishedRun();
            if (run->IsCutShort()) {
                entry->UpdateNextRun();  // as before the run
            } else {
                const SYSTEMTIME lastRun = entry->GetLastRunSystemTime();
                entry->m_strNextRun = entry->GetNextRunTime(&lastRun);
            }
        } catch (...) {
            run->RecordCaughtFailureLocked(u"Ending the run");
        }
        entry->m_nThreadSlot = -1;
        if (shared.onFinished) {
            try {
                CRunOutcome outcome = OutcomeOf(*entry);
                outcome.m_bStopped = run->IsStopRequested();
                outcome.m_bBegun = run->HasBegun();
                outcome.m_bCutShort = run->IsCutShort();
                outcome.m_strFailures = run->m_strFailures;
                shared.onFinished(outcome);
            } catch (...) {
                mq::ReportCaughtFailure("My Quorrel", "Reporting the end of a run");
            }
        }
    }
    const auto slot = shared.slots.find(slotIndex);
    if (slot != shared.slots.end() && slot->second.m_pRun == run) slot->second.Reset();
    shared.runEnded.notify_all();
}

void CTaskThreadManager::RequestStopLocked(Shared& shared, int slotNumber, CTaskRun& run) {
    // The thread has its priority back before the run can see the stop.
    const auto worker = shared.workers.find(slotNumber);
    if (worker != shared.workers.end() && worker->second.tid != 0 && worker->second.mayRaise)
        SetNice(worker->second.tid, worker->second.normalNice);
    run.RequestStop();
}

void CTaskThreadManager::GiveUpLocked(CTaskThreadInfo& slot) {
    const std::shared_ptr<CTaskRun>& run = slot.m_pRun;
    run->m_bGivenUp.store(true);
    run->m_pEntry = nullptr;
    if (slot.m_pEntry) {
        slot.m_pEntry->m_nThreadSlot = -1;
        // Given up at the end of the program, the run does not count; given up by the user, the
        // entry shows how far it came and that the user stopped it, as a run that saw its stop in
        // time does.
        if (run->IsStoppedByEnd()) {
            slot.m_pEntry->RestoreFinishedRun();
        } else {
            slot.m_pEntry->ForgetFinishedRun();
            slot.m_pEntry->m_strLastRunError = CString(kStoppedByUserText);
            slot.m_pEntry->SetLastRunStatus(LAST_RUN_ERROR, m_pShared->sink);
        }
    }
    // The slot stays busy, holding no entry, until the thread ends by itself.
    slot.m_pEntry = nullptr;
    ++m_pShared->givenUpRunning;
}

namespace {
// A queued entry that leaves the queue: idle again, unless it no longer waits or is gone.
void LeftQueue(CTaskListEntry& entry, CRowRepaintSink* sink) {
    if (!entry.m_bDeleted && entry.m_nState == VIGILET_STATE_WAITING) entry.SetState(VIGILET_STATE_NONE, sink);
}
}  // namespace

bool CTaskThreadManager::LeaveQueueLocked(CTaskListEntry* entry) {
    std::vector<CTaskListEntry*>& queue = m_pShared->queue;
    const auto it = std::find(queue.begin(), queue.end(), entry);
    if (it == queue.end()) return false;
    queue.erase(it);
    LeftQueue(*entry, m_pShared->sink);
    return true;
}

void CTaskThreadManager::StopTask(CTaskListEntry* entry) {
    if (!entry) return;
    std::unique_lock<std::mutex> guard(m_pShared->lock);
    // One that waits for a slot leaves the queue: from now on only its schedule starts it.
    if (LeaveQueueLocked(entry)) return;
    const auto slot = m_pShared->slots.find(entry->m_nThreadSlot);
    // Only the slot that runs this very entry: an idle vigilet's old slot may run another one.
    if (slot == m_pShared->slots.end() || slot->second.m_pEntry != entry) return;
    StopSlotLocked(guard, slot->first);
}

void CTaskThreadManager::StopSlot(int slot) {
    std::unique_lock<std::mutex> guard(m_pShared->lock);
    StopSlotLocked(guard, slot);
}

void CTaskThreadManager::StopSlotLocked(std::unique_lock<std::mutex>& guard, int slotNumber) {
    Shared& shared = *m_pShared;
    const auto it = shared.slots.find(slotNumber);
    if (it == shared.slots.end() || it->second.m_bFree || !it->second.m_pEntry || !it->second.m_pRun) return;
    const std::shared_ptr<CTaskRun> run = it->second.m_pRun;
    CTaskListEntry* entry = it->second.m_pEntry;

    entry->SetState(VIGILET_STATE_STOPPING, shared.sink);
    RequestStopLocked(shared, slotNumber, *run);
    shared.runEnded.wait_for(guard, m_StopWait, [&] { return run->m_bEnded; });
    if (!run->m_bEnded) GiveUpLocked(it->second);
    entry->SetState(VIGILET_STATE_NONE, shared.sink);
}

void CTaskThreadManager::StopAllTasks() {
    Shared& shared = *m_pShared;
    std::unique_lock<std::mutex> guard(shared.lock);
    // The waiting vigilets are idle again first, so that no slot the stops free takes one of them.
    for (CTaskListEntry* entry : shared.queue)
        if (entry) LeftQueue(*entry, shared.sink);
    shared.queue.clear();
    struct Stopping {
        int slot;
        std::shared_ptr<CTaskRun> run;
        CTaskListEntry* entry;
    };
    std::vector<Stopping> stopping;
    for (auto& [number, slot] : shared.slots) {
        if (slot.m_bFree || !slot.m_pEntry || !slot.m_pRun) continue;
        slot.m_pEntry->SetState(VIGILET_STATE_STOPPING, shared.sink);
        RequestStopLocked(shared, number, *slot.m_pRun);
        stopping.push_back({number, slot.m_pRun, slot.m_pEntry});
    }
    if (stopping.empty()) return;

    // One wait for all of them together.
    const auto deadline = std::chrono::steady_clock::now() + m_StopWait;
    shared.runEnded.wait_until(guard, deadline, [&] {
        return std::all_of(stopping.begin(), stopping.end(), [](const Stopping& s) { return s.run->m_bEnded; });
    });
    for (const Stopping& s : stopping) {
        if (!s.run->m_bEnded) GiveUpLocked(shared.slots[s.slot]);
        s.entry->SetState(VIGILET_STATE_NONE, shared.sink);
    }
}

void CTaskThreadManager::StopAllTasksAtEnd() {
    Shared& shared = *m_pShared;
    std::vector<std::pair<std::shared_ptr<CTaskRun>, CTaskListEntry*>> running;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        for (auto& [number, slot] : shared.slots) {
            if (!slot.m_pRun) continue;
            slot.m_pRun->MarkProgramEnding();
            if (slot.m_pEntry) running.emplace_back(slot.m_pRun, slot.m_pEntry);
        }
    }
    StopAllTasks();

    // A run given up tells no end of its own: it is told here, as one that the end cut short.
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.onFinished) return;
    for (const auto& [run, entry] : running) {
        if (!run->IsGivenUp() || !run->HasBegun()) continue;
        try {
            CRunOutcome outcome = OutcomeOf(*entry);
            outcome.m_bStopped = outcome.m_bBegun = outcome.m_bCutShort = true;
            shared.onFinished(outcome);
        } catch (...) {
            mq::ReportCaughtFailure("My Quorrel", "Reporting the end of a run");
        }
    }
}

// ---- CSchedulerTicker ----

bool CSchedulerTicker::NextTickRetryOnly(int analyzePeriod) {
    const bool retryOnly = m_nTick != 0;
    if (++m_nTick >= analyzePeriod) m_nTick = 0;
    return retryOnly;
}
