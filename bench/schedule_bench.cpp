// One full scheduling pass over 10,000 vigilets of which none is due: every entry is sorted into
// its priority list by its last-run time and given the due test. Target: under 5 ms per pass.
// The same as the main window's one-second tick, which also counts the running vigilets for the
// status bar. Target: under 5 ms per tick.
#include "AppGlobal.h"
#include "AppLifecycle.h"
#include "TaskBase.h"
#include "TaskThreadManager.h"

#include "DateTime.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int kVigilets = 10000;

SYSTEMTIME Fixed(int day, int hour, int minute) {
    SYSTEMTIME t;
    t.wYear = 2024;
    t.wMonth = 6;
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    mq::civil::FixDayOfWeek(t);
    return t;
}

// A vigilet as the list holds it: a Global parameters item with its fifteen parameters, a page
// download, a keyword group with a snapshot child and an Error group.
CTaskDataMap MakeItems(int index, const CString& repeat) {
    std::mutex modelLock;
    CTaskBase model(modelLock);
    model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    model.CreateGlobalParametersItem(1, CString::Formatted(u"Vigilet %i", index), u"Watches a page for news.",
                                     u"Author", u"05/01/2024 08:00:00", u"It's not used", u"Normal", repeat,
                                     CString::Formatted(u"/home/user/Vigilet %i.ql_vigilet", index),
                                     u"Stop vigilet execution", u"Don't save messages");
    model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE);
    model.AddTaskItem(TASK_TYPE_KEYWORDS_ANALYSIS_GROUP);
    model.AddTaskItem(TASK_TYPE_ERROR_GROUP);
    model.CreateGroupItem(4, u"Error group", u"", true);
    CTaskDataMap items = model.GetTaskItems();
    CTaskData snapshot;
    snapshot.m_nId = 5;
    snapshot.m_nType = TASK_TYPE_SAVE_SNAPSHOT;
    items.Find(3)->m_Children.Insert(5, snapshot);
    return items;
}

// Vigilets of every repeating schedule, all run a few minutes before "now" (15 June 2024 12:00),
// so that none is due; priorities Low, Normal and High.
CTaskList MakeList() {
    const char16_t* repeats[] = {u"Each hour",       u"Every day",       u"Every week",   u"Every month",
                                 u"Every year",      u"Each even day",   u"Each odd day", u"Every workdays",
                                 u"Every holidays",  u"Every Monday",    u"Every Sunday", u"Each 10 minutes",
                                 u"Each 20 minutes", u"Each 30 minutes", u"Once only"};
    CTaskList list;
    for (int k = 0; k < kVigilets; ++k) {
        CTaskListEntry entry;
        entry.m_Items = MakeItems(k, repeats[k % 15]);
        entry.m_strPath = CString::Formatted(u"/home/user/Documents/My Quorrel/Vigilets/Vigilet %i.ql_vigilet", k);
        entry.FillFromGlobalParameters(*entry.m_Items.Find(1));
        entry.m_strLastRun = CString::Formatted(u"06/15/2024 11:%.2i:%.2i", 55 + k % 5, k % 60);
        entry.m_nPriority = k % 3;
        list.push_back(entry);
    }
    return list;
}

void BM_FullPassNoneDue(benchmark::State& state) {
    mq::clock::SetForTesting([] { return Fixed(15, 12, 0); });
    CTaskList list = MakeList();
    CTaskThreadManager manager;
    manager.InitThreadSlots(5, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.ScheduleTasks(&list, false));
    }
    if (manager.FindFreeSlot() != 0) state.SkipWithError("a vigilet was started");
    state.counters["vigilets"] = kVigilets;
    mq::clock::SetForTesting({});
}
BENCHMARK(BM_FullPassNoneDue)->Unit(benchmark::kMillisecond);

// The running counter goes to a status bar that only keeps the number.
class CCounterHost : public ILifecycleHost {
public:
    void UpdateRunningCount(int count) override { running = count; }
    int running = -1;
};

void BM_SchedulerTickNoneDue(benchmark::State& state) {
    mq::clock::SetForTesting([] { return Fixed(15, 12, 0); });
    CAppGlobal app;  // no settings: AnalyzeTaskPeriodSec reads 0, so every tick is a full pass
    app.m_TaskModel.GetTaskList() = MakeList();
    app.m_ThreadManager.InitThreadSlots(5, nullptr);
    CCounterHost host;
    CAppLifecycle lifecycle(app, host);
    for (auto _ : state) lifecycle.Tick();
    if (app.m_ThreadManager.FindFreeSlot() != 0 || host.running != 0) state.SkipWithError("a vigilet was started");
    state.counters["vigilets"] = kVigilets;
    mq::clock::SetForTesting({});
}
BENCHMARK(BM_SchedulerTickNoneDue)->Unit(benchmark::kMillisecond);

// Runs that do nothing, carried out through the five worker slots: what the manager itself costs
// per run (the worker thread, the handover, the end of the run and its notice).
void BM_EmptyRunsThroughFiveSlots(benchmark::State& state) {
    constexpr int kRuns = 200;
    CTaskList list = MakeList();
    list.resize(kRuns);
    std::mutex endLock;
    std::condition_variable ended;
    int finished = 0;  // guarded by endLock
    CTaskThreadManager manager;
    manager.InitThreadSlots(5, nullptr);
    manager.SetRunFunction([](CTaskRun&) { return true; });
    manager.SetRunFinishedHandler([&](const CRunOutcome&) {
        std::lock_guard<std::mutex> guard(endLock);
        ++finished;
        ended.notify_one();
    });
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(endLock);
            finished = 0;
        }
        int started = 0;
        for (;;) {
            int before = 0;
            {
                std::lock_guard<std::mutex> guard(endLock);
                before = finished;
            }
            while (started < kRuns && manager.StartTask(&list[started], false)) ++started;
            std::unique_lock<std::mutex> guard(endLock);
            if (finished == kRuns) break;
            // A start that found every slot busy found a run whose notice was still to come.
            ended.wait(guard, [&] { return finished != before; });
        }
    }
    state.SetItemsProcessed(state.iterations() * kRuns);
    manager.StopAllTasks();
}
BENCHMARK(BM_EmptyRunsThroughFiveSlots)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
