// Worker slots and the scheduling pass with in-process plug-ins and an injected clock. The tests
// look at the order of events and at the given-up state, never at how long something took; a
// short stop wait is used only where a run is meant to be given up.
#include "TaskThreadManager.h"

#include "CoreTestEnvironment.h"
#include "FileSystem.h"
#include "VigiletListSaver.h"

#include "ClockTestKit.h"
#include "ResultStore.h"
#include "RunTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The nice value of the calling thread.
int OwnNice() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return errno == 0 ? nice : -100;
}

// Whether this process may give a thread a priority back after lowering it, tried on a thread of
// its own.
bool MayRaisePriorityAgain() {
    bool raised = false;
    std::thread([&raised] {
        const int nice = OwnNice();
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        raised = nice < 19 && ::setpriority(PRIO_PROCESS, tid, 19) == 0 && ::setpriority(PRIO_PROCESS, tid, nice) == 0;
    }).join();
    return raised;
}

// While it lives, the calling thread and the threads it starts are as a user's: without
// CAP_SYS_NICE and with RLIMIT_NICE 0, they may lower a priority but never raise it again.
class CWithoutRaisingPriorities {
public:
    CWithoutRaisingPriorities() {
        ::getrlimit(RLIMIT_NICE, &m_Limit);
        rlimit none = m_Limit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_NICE, &none);
        ::syscall(SYS_capget, &m_Header, m_Caps);
        __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(m_Caps), std::end(m_Caps), std::begin(reduced));
        reduced[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        ::syscall(SYS_capset, &m_Header, reduced);
    }
    ~CWithoutRaisingPriorities() {
        ::syscall(SYS_capset, &m_Header, m_Caps);
        ::setrlimit(RLIMIT_NICE, &m_Limit);
    }
    CWithoutRaisingPriorities(const CWithoutRaisingPriorities&) = delete;
    CWithoutRaisingPriorities& operator=(const CWithoutRaisingPriorities&) = delete;

private:
    rlimit m_Limit{};
    __user_cap_header_struct m_Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_Caps[_LINUX_CAPABILITY_U32S_3]{};
};

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() : web(MODULE_CODE_WEB_PAGES, "web", &log), logic(MODULE_CODE_ANALYSIS, "logic", &log), sink(&log) {}
    ~SchedulerTest() override {
        StopPainting();
        for (auto& gate : gates) gate.second->Open();
        if (manager) {
            manager->StopAllTasks();
            EXPECT_TRUE(WaitUntil([&] { return !manager->HasGivenUpRuns() && AllSlotsFree(); }));
        }
        manager.reset();
    }

    void Init(int slots, std::chrono::milliseconds stopWait = 60s) {
        manager = std::make_unique<CTaskThreadManager>(stopWait);
        manager->InitThreadSlots(slots, &sink);
        modules = Modules({&web, &logic});
        manager->SetRunHost(&modules, &store);
        manager->SetRunFunction(&CTaskBase::RunVigilet);
        manager->SetRunFinishedHandler(
            [this](const CRunOutcome& outcome) { log.Add("finished " + outcome.m_strName.ToUtf8()); });
    }

    // A vigilet with one download item (id 100 + its number) that the web plug-in runs.
    CTaskListEntry& Add(const std::string& name, const CString& repeat = u"Once only", int priority = PRIORITY_NORMAL) {
        const int id = 100 + static_cast<int>(list.size());
        list.push_back(Vigilet(
            CString(name), {GlobalItem(1, u"Run next vigilet task", repeat), Item(id, TASK_TYPE_DOWNLOAD_WEB_PAGE)}));
        CTaskListEntry& entry = list.back();
        entry.m_strName = CString(name);
        entry.m_nPriority = priority;
        ids[name] = id;
        return entry;
    }
    // The vigilet's run waits at its gate, then succeeds.
    void Block(const std::string& name) {
        gates[name] = std::make_unique<CGate>();
        CGate* gate = gates[name].get();
        web.On(ids[name], [this, name, gate](CTaskData&, const std::atomic<bool>*, bool*) {
            log.Add("started " + name);
            gate->Wait();
            return true;
        });
    }
    void Open(const std::string& name) { gates.at(name)->Open(); }

    // Reads every entry as the list window paints it, under the scheduler's lock, until stopped:
    // a run that changed its entry without the lock would race with it.
    void StartPainting() {
        m_bPainting = true;
        m_Painter = std::thread([this] {
            while (m_bPainting) {
                {
                    std::lock_guard<std::mutex> guard(manager->GetLock());
                    std::size_t shown = 0;
                    for (const CTaskListEntry& e : list) {
                        shown += e.m_nState + e.m_nThreadSlot + e.m_strProgress.GetLength() +
                                 e.m_strLastRun.GetLength() + e.m_strLastRunStatus.GetLength() +
                                 e.m_strResultCount.GetLength() + e.m_strNextRun.GetLength();
                    }
                    m_nShown += shown;
                }
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    void StopPainting() {
        m_bPainting = false;
        if (m_Painter.joinable()) m_Painter.join();
    }

    template <class F>
    auto Locked(F read) {
        std::lock_guard<std::mutex> guard(manager->GetLock());
        return read();
    }
    int State(const CTaskListEntry& entry) {
        return Locked([&] { return entry.m_nState; });
    }
    int Slot(const CTaskListEntry& entry) {
        return Locked([&] { return entry.m_nThreadSlot; });
    }
    bool AllSlotsFree() {
        for (int k = 0; k < CTaskThreadManager::kMaxSlots; ++k) {
            if (manager->IsSlotBusy(k)) return false;
        }
        return true;
    }

    ClockAt clock{At(2024, 6, 15, 12, 0)};
    CEventLog log;
    CScriptedPlugin web, logic;
    CRecordingSink sink;
    CResultArchivePreviewVariants store;
    CModuleMap modules;
    CTaskList list;
    std::map<std::string, int> ids;
    std::map<std::string, std::unique_ptr<CGate>> gates;
    std::unique_ptr<CTaskThreadManager> manager;  // after everything its runs use
    std::atomic<bool> m_bPainting{false};
    std::atomic<std::size_t> m_nShown{0};
    std::thread m_Painter;
};

TEST(SchedulerBasics, TheDefaultStopWaitIsThreeSeconds) {
    CTaskThreadManager manager;
    EXPECT_EQ(manager.GetStopWait(), 3000ms);
}

TEST(SchedulerBasics, TheTickRuleAsksForAFullPassOnTheFirstAndEveryPeriodthTick) {
    struct Case {
        int period;
        std::vector<bool> retryOnly;  // of ticks 0, 1, 2, ...
    };
    const Case cases[] = {
        {3, {false, true, true, false, true, true, false}},
        {1, {false, false, false}},
        {0, {false, false, false}},
    };
    for (const Case& c : cases) {
        CSchedulerTicker ticker;
        for (std::size_t k = 0; k < c.retryOnly.size(); ++k)
            EXPECT_EQ(ticker.NextTickRetryOnly(c.period), c.retryOnly[k]) << c.period << " " << k;
    }
}

TEST(SchedulerBasics, LastRunOrderIsNeverRunFirstThenOldestFirst) {
    EXPECT_TRUE(CTaskThreadManager::CompareByLastRun(u"", u"01/01/2000 00:00:00"));
    EXPECT_TRUE(CTaskThreadManager::CompareByLastRun(u"not a date", u"01/01/2000 00:00:00"));
    // By time, not by text: December 2009 before November 2010. Compared as month-first texts,
    // "11/30/2010" would come first, and a vigilet last run in December would wait behind every
    // vigilet last run in an earlier month of a later year.
    EXPECT_TRUE(CTaskThreadManager::CompareByLastRun(u"12/01/2009 10:00:00", u"11/30/2010 10:00:00"));
    EXPECT_FALSE(CTaskThreadManager::CompareByLastRun(u"11/30/2010 10:00:00", u"12/01/2009 10:00:00"));
    EXPECT_TRUE(CTaskThreadManager::CompareByLastRun(u"3/7/2010 9:05:03 AM", u"03/07/2010 09:05:04"));
    EXPECT_EQ(CTaskThreadManager::LastRunKey(u"02/30/2010 10:00:00"), -1);
}

TEST_F(SchedulerTest, SlotCountsAreCappedAtFiveAndZeroMakesNone) {
    const std::pair<int, int> cases[] = {{7, 5}, {3, 3}, {1, 1}, {0, 0}, {-2, 0}};
    for (const auto& [asked, made] : cases) {
        CTaskThreadManager m;
        m.InitThreadSlots(asked, nullptr);
        EXPECT_EQ(m.GetSlotCount(), made) << asked;
        EXPECT_EQ(m.FindFreeSlot(), made > 0 ? 0 : -1) << asked;
        EXPECT_FALSE(m.IsSlotBusy(made)) << asked;
    }
    Init(0);
    CTaskListEntry& due = Add("due");
    EXPECT_FALSE(manager->StartTask(&due, true));
    EXPECT_FALSE(manager->ScheduleTasks(&list, false));
    EXPECT_EQ(due.m_nState, VIGILET_STATE_NONE);
    EXPECT_TRUE(manager->GetWaitingQueue().empty());
}

TEST_F(SchedulerTest, APassStartsDueVigiletsByPriorityThenNeverRunThenOldest) {
    Init(5);
    CTaskListEntry& low = Add("low", u"Once only", PRIORITY_LOW);
    CTaskListEntry& normal = Add("normal", u"Once only", PRIORITY_NORMAL);
    CTaskListEntry& highNov2010 = Add("high-2010", u"Every day", PRIORITY_HIGH);
    CTaskListEntry& highDec2009 = Add("high-2009", u"Every day", PRIORITY_HIGH);
    CTaskListEntry& highNever = Add("high-never", u"Once only", PRIORITY_HIGH);
    CTaskListEntry& atOnce = Add("at-once", u"Once only", PRIORITY_AT_ONCE);
    CTaskListEntry& notDue = Add("not-due", u"Once only", PRIORITY_HIGH);
    CTaskListEntry& disabled = Add("disabled", u"Once only", PRIORITY_HIGH);
    CTaskListEntry& deleted = Add("deleted", u"Once only", PRIORITY_HIGH);
    highNov2010.m_strLastRun = u"11/30/2010 10:00:00";
    highDec2009.m_strLastRun = u"12/01/2009 10:00:00";
    for (CTaskListEntry* e : {&highNov2010, &highDec2009}) e->m_strStart = u"01/01/2000 00:00:00";
    notDue.m_strLastRun = u"06/01/2024 10:00:00";
    disabled.m_nState = VIGILET_STATE_DISABLED;
    deleted.m_bDeleted = true;
    for (const char* name : {"low", "normal", "high-2010", "high-2009", "high-never"}) Block(name);
    StartPainting();

    EXPECT_TRUE(manager->ScheduleTasks(&list, false));
    EXPECT_EQ(Slot(highNever), 0);
    EXPECT_EQ(Slot(highDec2009), 1);
    EXPECT_EQ(Slot(highNov2010), 2);
    EXPECT_EQ(Slot(normal), 3);
    EXPECT_EQ(Slot(low), 4);
    for (CTaskListEntry* e : {&atOnce, &notDue, &deleted}) EXPECT_EQ(State(*e), VIGILET_STATE_NONE);
    EXPECT_EQ(State(disabled), VIGILET_STATE_DISABLED);
    EXPECT_EQ(manager->FindFreeSlot(), -1);

    for (const char* name : {"low", "normal", "high-2010", "high-2009", "high-never"}) Open(name);
    ASSERT_TRUE(log.WaitFor("finished low"));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
    // Each run recorded its start and ended idle, with the next run worked out from it.
    EXPECT_EQ(State(low), VIGILET_STATE_NONE);
    EXPECT_EQ(Slot(low), -1);
    EXPECT_EQ(Locked([&] { return highNov2010.m_strLastRun; }), CString(u"06/15/2024 12:00:00"));
    EXPECT_EQ(Locked([&] { return highNov2010.m_strNextRun; }), CString(u"06/16/2024"));
    EXPECT_EQ(Locked([&] { return highNov2010.GetLastRunStatus(); }), LAST_RUN_SUCCESS);
    // The result store was lent to the analysis plug-in under both analysis types.
    EXPECT_EQ(logic.GetHostObject(TASK_TYPE_KEYWORDS_ANALYSIS_GROUP), &store);
    EXPECT_EQ(logic.GetHostObject(TASK_TYPE_CONTEXT_ANALYSIS_GROUP), &store);
}

TEST_F(SchedulerTest, AFullPassThatFindsNoFreeSlotRunsOnTheNextTickThatHasOne) {
    Init(1);
    CTaskListEntry& busy = Add("busy");
    busy.m_strLastRun = u"06/01/2024 10:00:00";  // not due: started by hand
    Block("busy");
    ASSERT_TRUE(manager->StartTask(&busy, true));
    CTaskListEntry& due = Add("due");
    EXPECT_FALSE(manager->ScheduleTasks(&list, false));
    EXPECT_FALSE(manager->ScheduleTasks(&list, true));
    EXPECT_EQ(State(due), VIGILET_STATE_NONE);

    Open("busy");
    ASSERT_TRUE(WaitUntil([&] { return manager->FindFreeSlot() == 0; }));
    EXPECT_TRUE(manager->ScheduleTasks(&list, true));  // a queue-only tick, yet the kept pass runs
    ASSERT_TRUE(log.WaitFor("finished due"));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));

    // Nothing is kept once the pass has run: the next queue-only tick starts nothing.
    CTaskListEntry& later = Add("later");
    EXPECT_TRUE(manager->ScheduleTasks(&list, true));
    EXPECT_EQ(State(later), VIGILET_STATE_NONE);
    EXPECT_EQ(log.Count("web run " + std::to_string(ids["later"])), 0);
}

TEST_F(SchedulerTest, APassCutShortForWantOfASlotGoesOnWhenARunEnds) {
    Init(1);
    CTaskListEntry& first = Add("first", u"Once only", PRIORITY_HIGH);
    CTaskListEntry& second = Add("second");
    Block("first");
    EXPECT_FALSE(manager->ResumeFullPass(&list)) << "no pass yet";
    ASSERT_TRUE(manager->ScheduleTasks(&list, false));
    EXPECT_EQ(State(first), VIGILET_STATE_RUNNING);
    EXPECT_EQ(State(second), VIGILET_STATE_NONE) << "not queued: left to the pass";

    Open("first");
    ASSERT_TRUE(WaitUntil([&] { return manager->FindFreeSlot() == 0; }));
    EXPECT_TRUE(manager->ResumeFullPass(&list));
    ASSERT_TRUE(log.WaitFor("finished second"));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));

    // A pass that started everything due leaves nothing to go on with.
    CTaskListEntry& later = Add("later");
    EXPECT_FALSE(manager->ResumeFullPass(&list));
    EXPECT_EQ(State(later), VIGILET_STATE_NONE);
}

TEST_F(SchedulerTest, TheWaitingQueue) {
    Init(1);
    CTaskListEntry& running = Add("running");
    CTaskListEntry& waiting = Add("waiting");
    CTaskListEntry& removed = Add("removed");
    CTaskListEntry& disabled = Add("disabled");
    for (CTaskListEntry* e : {&running, &waiting, &removed}) e->m_strLastRun = u"06/01/2024 10:00:00";  // none due
    disabled.m_nState = VIGILET_STATE_DISABLED;
    Block("running");

    ASSERT_TRUE(manager->StartTask(&running, true));
    EXPECT_FALSE(manager->StartTask(&running, true));  // no second run
    EXPECT_TRUE(manager->StartTask(&waiting, true));
    EXPECT_TRUE(manager->StartTask(&waiting, true));  // not queued twice
    EXPECT_TRUE(manager->StartTask(&removed, true));
    EXPECT_FALSE(manager->StartTask(&disabled, true));
    EXPECT_FALSE(manager->StartTask(&waiting, false));
    EXPECT_EQ(State(waiting), VIGILET_STATE_WAITING);
    EXPECT_EQ(State(disabled), VIGILET_STATE_DISABLED);
    EXPECT_EQ(manager->GetWaitingQueue(), (std::vector<CTaskListEntry*>{&waiting, &removed}));
    Locked([&] { return removed.m_bDeleted = true; });

    EXPECT_FALSE(manager->ScheduleTasks(&list, true));  // no free slot: the queue stays
    EXPECT_EQ(manager->GetWaitingQueue().size(), 2u);
    Open("running");
    ASSERT_TRUE(WaitUntil([&] { return manager->FindFreeSlot() == 0; }));
    // The queued vigilet starts without the schedule test; the deleted one leaves the queue.
    EXPECT_TRUE(manager->ScheduleTasks(&list, true));
    ASSERT_TRUE(log.WaitFor("finished waiting"));
    EXPECT_TRUE(manager->GetWaitingQueue().empty());
    EXPECT_EQ(log.Count("web run " + std::to_string(ids["removed"])), 0);
}

TEST_F(SchedulerTest, StopTakesAWaitingVigiletOutOfTheQueueAndStopAllEmptiesIt) {
    Init(1);
    CTaskListEntry& running = Add("running");
    CTaskListEntry& first = Add("first");
    CTaskListEntry& second = Add("second");
    CTaskListEntry& due = Add("due");  // never run: its schedule starts it
    for (CTaskListEntry* e : {&running, &first, &second}) e->m_strLastRun = u"06/01/2024 10:00:00";
    web.On(ids["running"], [this](CTaskData&, const std::atomic<bool>* stop, bool*) {
        log.Add("started running");
        EXPECT_TRUE(WaitUntil([&] { return stop->load(); }));
        return true;
    });
    StartPainting();
    ASSERT_TRUE(manager->StartTask(&running, true));
    for (CTaskListEntry* e : {&first, &second, &due}) ASSERT_TRUE(manager->StartTask(e, true));
    ASSERT_TRUE(log.WaitFor("started running"));

    // Stop on a waiting vigilet takes it out of the queue, idle; the run goes on.
    manager->StopTask(&first);
    EXPECT_EQ(State(first), VIGILET_STATE_NONE);
    EXPECT_EQ(State(running), VIGILET_STATE_RUNNING);
    EXPECT_EQ(manager->GetWaitingQueue(), (std::vector<CTaskListEntry*>{&second, &due}));

    // Stop all empties the queue as well.
    manager->StopAllTasks();
    EXPECT_TRUE(manager->GetWaitingQueue().empty());
    for (const CTaskListEntry& e : list) EXPECT_EQ(State(e), VIGILET_STATE_NONE) << e.m_strName.ToUtf8();
    EXPECT_TRUE(AllSlotsFree());

    // Only their schedule starts them again: a queue-only tick starts nothing, a full pass the
    // one that is due.
    EXPECT_TRUE(manager->ScheduleTasks(&list, true));
    EXPECT_TRUE(AllSlotsFree());
    EXPECT_TRUE(manager->ScheduleTasks(&list, false));
    ASSERT_TRUE(log.WaitFor("finished due"));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
    for (const char* name : {"first", "second"}) EXPECT_EQ(log.Count("web run " + std::to_string(ids[name])), 0);
    EXPECT_EQ(log.Count("web run " + std::to_string(ids["running"])), 1);
}

TEST_F(SchedulerTest, AStopTheRunHonoursEndsItAndARepaintDuringTheStopDoesNotHoldItUp) {
    Init(1);
    CTaskListEntry& entry = Add("honours");
    web.On(ids["honours"], [this](CTaskData&, const std::atomic<bool>* stop, bool*) {
        log.Add("started honours");
        EXPECT_TRUE(WaitUntil([&] { return stop->load(); }));
        log.Add("sees stop");
        return false;
    });
    StartPainting();
    ASSERT_TRUE(manager->StartTask(&entry, false));
    ASSERT_TRUE(log.WaitFor("started honours"));
    log.Add("stop asked");
    manager->StopTask(&entry);
    log.Add("stop returned");

    EXPECT_FALSE(manager->HasGivenUpRuns());
    EXPECT_FALSE(manager->IsSlotBusy(0));
    EXPECT_EQ(State(entry), VIGILET_STATE_NONE);
    EXPECT_EQ(Slot(entry), -1);
    EXPECT_EQ(Locked([&] { return entry.GetLastRunStatus(); }), LAST_RUN_ERROR);
    EXPECT_EQ(Locked([&] { return entry.m_strNextRun; }), CString(u"06/15/2024"));  // Once only: the base
    // The run posted its repaints while this thread waited in the stop, and ended in time.
    const std::vector<std::string> events = log.Events();
    const int seen = log.IndexOf("sees stop");
    const int finished = log.IndexOf("finished honours");
    const int returned = log.IndexOf("stop returned");
    ASSERT_GE(seen, 0);
    EXPECT_LT(log.IndexOf("stop asked"), seen);
    EXPECT_LT(seen, finished);
    EXPECT_LT(finished, returned);
    int repaintsDuringStop = 0;
    for (int k = seen; k < returned; ++k) repaintsDuringStop += events[k] == "repaint honours";
    EXPECT_GE(repaintsDuringStop, 2);
}

class RunPriorityTest : public SchedulerTest {
protected:
    // `runs` runs of one vigilet in one slot, each stopped while it works; each must have worked
    // at `working` and have seen its stop at `stopped`.
    void StopRuns(int runs, int working, int stopped) {
        Init(1);
        CTaskListEntry& entry = Add("nice");
        web.On(ids["nice"], [this](CTaskData&, const std::atomic<bool>* stop, bool*) {
            const int working = OwnNice();
            log.Add("started");
            EXPECT_TRUE(WaitUntil([&] { return stop->load(); }));
            log.Add("at " + std::to_string(working) + " then " + std::to_string(OwnNice()));
            return false;
        });
        const std::string expected = "at " + std::to_string(working) + " then " + std::to_string(stopped);
        // The slot's thread carries out every run: it is lowered again for the next.
        for (int k = 1; k <= runs; ++k) {
            ASSERT_TRUE(manager->StartTask(&entry, false));
            ASSERT_TRUE(WaitUntil([&] { return log.Count("started") == k; }));
            manager->StopTask(&entry);
            EXPECT_FALSE(manager->HasGivenUpRuns());
            EXPECT_EQ(log.Count(expected), k) << ::testing::PrintToString(log.Events());
        }
    }
};

// A run works at the lowest priority, and one asked to stop has its thread's own priority back
// before it sees the stop, so that a busy machine cannot hold the stop up past the stop wait.
TEST_F(RunPriorityTest, ARunWorksAtTheLowestPriorityAndWindsDownAtItsThreadsOwn) {
    if (!MayRaisePriorityAgain()) GTEST_SKIP() << "this user may not raise a priority again";
    StopRuns(2, 19, OwnNice());
}

// A user's process may not raise a priority again: its runs still work at the lowest priority, and
// see their stop there.
TEST_F(RunPriorityTest, WithoutTheRightToRaiseAPriorityAgainARunStillWorksAtTheLowest) {
    CWithoutRaisingPriorities user;
    ASSERT_FALSE(MayRaisePriorityAgain());
    if (OwnNice() >= 19) GTEST_SKIP() << "this test already runs at the lowest priority";
    StopRuns(2, 19, 19);
}

TEST_F(SchedulerTest, ARunThatIgnoresItsStopIsGivenUpAndItsLateEndChangesNothing) {
    Init(1, 50ms);
    CTaskListEntry& stubborn = Add("stubborn");
    CTaskListEntry& next = Add("next");
    next.m_strLastRun = u"06/01/2024 10:00:00";
    gates["stubborn"] = std::make_unique<CGate>();
    web.On(ids["stubborn"],
           [this, gate = gates["stubborn"].get()](CTaskData& item, const std::atomic<bool>* stop, bool*) {
               log.Add("started stubborn");
               gate->Wait();
               log.Add(stop->load() ? "stop still set" : "stop cleared");
               CScriptedPlugin::AttachResults(item, 3);
               return true;
           });
    StartPainting();
    ASSERT_TRUE(manager->StartTask(&stubborn, false));
    ASSERT_TRUE(log.WaitFor("started stubborn"));
    manager->StopTask(&stubborn);

    EXPECT_TRUE(manager->HasGivenUpRuns());
    EXPECT_EQ(State(stubborn), VIGILET_STATE_NONE);
    EXPECT_EQ(Slot(stubborn), -1);
    // The row says what a run that saw its stop in time says.
    Locked([&] {
        EXPECT_EQ(stubborn.GetLastRunStatus(), LAST_RUN_ERROR);
        EXPECT_EQ(stubborn.m_strLastRunError, CString(u"The user stopped the vigilet."));
    });
    // Its slot holds no entry and takes no new run until its thread has ended.
    EXPECT_TRUE(manager->IsSlotBusy(0));
    EXPECT_FALSE(manager->StartTask(&next, false));
    EXPECT_TRUE(manager->StartTask(&next, true));
    EXPECT_EQ(State(next), VIGILET_STATE_WAITING);
    manager->StopTask(&stubborn);  // nothing left to stop
    const CTaskListEntry before = Locked([&] { return stubborn; });

    Open("stubborn");
    ASSERT_TRUE(WaitUntil([&] { return !manager->HasGivenUpRuns(); }));
    EXPECT_TRUE(log.WaitFor("stop still set"));
    EXPECT_EQ(log.Count("finished stubborn"), 0);
    Locked([&] {
        EXPECT_EQ(stubborn.m_nState, before.m_nState);
        EXPECT_EQ(stubborn.m_nThreadSlot, -1);
        EXPECT_EQ(stubborn.GetLastRunStatus(), before.GetLastRunStatus());
        EXPECT_EQ(stubborn.GetResultCount(), 0);
        EXPECT_EQ(stubborn.m_strProgress, before.m_strProgress);
        EXPECT_EQ(stubborn.m_strNextRun, before.m_strNextRun);
        return 0;
    });
    EXPECT_FALSE(manager->IsSlotBusy(0));
    // The slot serves the queue again.
    EXPECT_TRUE(manager->ScheduleTasks(&list, true));
    ASSERT_TRUE(log.WaitFor("finished next"));
}

// Runs that ignore their stop are given up. Given up by the end of the program, a run does not
// count: its vigilet has the run before it back, and it is told as cut short. Given up by the
// user, it shows how far it came and that the user stopped it, and is not told.
TEST_F(SchedulerTest, ARunGivenUpAtTheEndOfTheProgramLeavesItsVigiletAsBeforeTheRun) {
    Init(2, 50ms);
    manager->SetRunFinishedHandler([this](const CRunOutcome& outcome) {
        log.Add("finished " + outcome.m_strName.ToUtf8() + (outcome.m_bCutShort ? " cut short " : " ") +
                std::to_string(outcome.m_nResultCount));
    });
    const CString before = u"06/01/2024 10:00:00";
    for (const char* name : {"user", "end"}) {
        CTaskListEntry& entry = Add(name);
        entry.SetLastRunTime(&before);
        entry.SetLastRunStatus(LAST_RUN_SUCCESS);
        entry.SetResultCount(2);
        Block(name);
    }
    CTaskListEntry& user = list[0];
    CTaskListEntry& end = list[1];
    ASSERT_TRUE(manager->StartTask(&user, false));
    ASSERT_TRUE(manager->StartTask(&end, false));
    ASSERT_TRUE(log.WaitFor("started user"));
    ASSERT_TRUE(log.WaitFor("started end"));

    manager->StopTask(&user);
    manager->StopAllTasksAtEnd();
    Open("user");
    Open("end");
    ASSERT_TRUE(WaitUntil([&] { return !manager->HasGivenUpRuns(); }));
    EXPECT_EQ(log.Filter("finished"), std::vector<std::string>{"finished end cut short 2"});
    Locked([&] {
        EXPECT_NE(user.GetLastRunText(), before);
        EXPECT_EQ(user.GetLastRunStatus(), LAST_RUN_ERROR);
        EXPECT_EQ(user.m_strLastRunError, CString(u"The user stopped the vigilet."));
        EXPECT_EQ(end.GetLastRunText(), before);
        EXPECT_EQ(end.GetLastRunStatus(), LAST_RUN_SUCCESS);
        EXPECT_EQ(end.GetResultCount(), 2);
        for (const CTaskListEntry* e : {&user, &end}) {
            EXPECT_EQ(e->m_nState, VIGILET_STATE_NONE);
            EXPECT_EQ(e->GetFinishedRun().m_strLastRun, e->GetLastRunText());
        }
        return 0;
    });
}

TEST_F(SchedulerTest, StopAllTasksWaitsOnceForAllSlots) {
    // Each run ends only once it sees both stop flags set: with one wait per slot the first run
    // would be given up before the second flag is set.
    Init(2, 30s);
    std::atomic<int> stopsSeen{0};
    for (const char* name : {"a", "b"}) {
        Add(name);
        web.On(ids[name], [this, name, &stopsSeen](CTaskData&, const std::atomic<bool>* stop, bool*) {
            log.Add(std::string("started ") + name);
            EXPECT_TRUE(WaitUntil([&] { return stop->load(); }));
            ++stopsSeen;
            EXPECT_TRUE(WaitUntil([&] { return stopsSeen.load() == 2; }));
            return true;
        });
    }
    StartPainting();
    EXPECT_TRUE(manager->ScheduleTasks(&list, false));
    ASSERT_TRUE(log.WaitFor("started a"));
    ASSERT_TRUE(log.WaitFor("started b"));
    manager->StopAllTasks();
    EXPECT_FALSE(manager->HasGivenUpRuns());
    EXPECT_EQ(log.Count("finished a"), 1);
    EXPECT_EQ(log.Count("finished b"), 1);
    for (const CTaskListEntry& e : list) EXPECT_EQ(State(e), VIGILET_STATE_NONE);
    EXPECT_TRUE(AllSlotsFree());
}

TEST_F(SchedulerTest, StoppingAnIdleVigiletLeavesTheRunInItsOldSlotAlone) {
    Init(1, 50ms);  // a stop that wrongly reached the running vigilet would give it up at once
    CTaskListEntry& first = Add("first");
    CTaskListEntry& second = Add("second");
    ASSERT_TRUE(manager->StartTask(&first, false));
    ASSERT_TRUE(log.WaitFor("finished first"));
    ASSERT_TRUE(WaitUntil([&] { return manager->FindFreeSlot() == 0; }));
    EXPECT_EQ(Slot(first), -1);

    gates["second"] = std::make_unique<CGate>();
    web.On(ids["second"], [this, gate = gates["second"].get()](CTaskData&, const std::atomic<bool>* stop, bool*) {
        log.Add("started second");
        gate->Wait();
        log.Add(stop->load() ? "second stopped" : "second not stopped");
        return true;
    });
    ASSERT_TRUE(manager->StartTask(&second, false));
    ASSERT_TRUE(log.WaitFor("started second"));
    manager->StopTask(&first);
    Locked([&] { return first.m_nThreadSlot = 0; });  // even with a stale slot number
    manager->StopTask(&first);
    EXPECT_EQ(State(second), VIGILET_STATE_RUNNING);
    Open("second");
    ASSERT_TRUE(log.WaitFor("finished second"));
    EXPECT_EQ(log.Count("second not stopped"), 1);
}

std::atomic<int> g_StartHookCalls{0};
thread_local bool t_StartHookRan = false;
thread_local int t_RunsOnThisThread = 0;

TEST_F(SchedulerTest, EachSlotKeepsItsThreadForLaterRunsAndTheStartHookRunsOncePerThread) {
    CTaskThreadManager::SetThreadStartHook([] {
        ++g_StartHookCalls;
        t_StartHookRan = true;
    });
    Init(2);
    Add("a");
    Add("b");
    std::atomic<int> ranAfterHook{0};
    std::atomic<int> runsOfA{0}, runsOfB{0};
    // How many runs each run's thread had carried out, counting it; guarded by the scheduler's lock.
    std::map<std::string, std::vector<int>> runsOnThread;
    for (const char* name : {"a", "b"}) {
        web.On(ids[name], [&, name](CTaskData&, const std::atomic<bool>*, bool*) {
            if (t_StartHookRan) ++ranAfterHook;
            const int runs = ++t_RunsOnThisThread;
            Locked([&] {
                runsOnThread[name].push_back(runs);
                return 0;
            });
            // "a" keeps slot 0 until "b" has run in this round, so "b" always has slot 1.
            if (std::string(name) == "a") {
                const int round = runsOfA++;
                EXPECT_TRUE(WaitUntil([&] { return runsOfB.load() > round; }));
            } else {
                ++runsOfB;
            }
            return true;
        });
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(manager->StartTask(&list[0], false)) << round;
        EXPECT_TRUE(manager->StartTask(&list[1], false)) << round;
        EXPECT_TRUE(WaitUntil([&] { return AllSlotsFree(); })) << round;
    }
    CTaskThreadManager::SetThreadStartHook(nullptr);
    EXPECT_EQ(g_StartHookCalls.load(), 2);
    EXPECT_EQ(ranAfterHook.load(), 6);
    EXPECT_FALSE(t_StartHookRan);  // not on the scheduling thread
    // Each vigilet had the same slot every time, so each ran on its slot's one thread.
    const auto ran = Locked([&] { return runsOnThread; });
    EXPECT_EQ(ran.at("a"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ran.at("b"), (std::vector<int>{1, 2, 3}));
}

TEST_F(SchedulerTest, ClosingJoinsTheIdleThreadsAndStartsNothingAfterwards) {
    Init(2);
    g_ThreadEnds = &log;
    for (const char* name : {"a", "b"}) {
        Add(name);
        web.On(ids[name], [](CTaskData&, const std::atomic<bool>*, bool*) {
            ++t_ThreadEnd.uses;
            return true;
        });
    }
    EXPECT_TRUE(manager->ScheduleTasks(&list, false));
    ASSERT_TRUE(log.WaitFor("finished a"));
    ASSERT_TRUE(log.WaitFor("finished b"));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
    EXPECT_EQ(log.Count("thread ended"), 0) << "an idle thread waits for the next run";

    manager->CloseThreads();
    // Both threads have ended by the time closing returns, not some time later.
    EXPECT_EQ(log.Count("thread ended"), 2);
    manager->CloseThreads();
    EXPECT_FALSE(manager->StartTask(&list[0], false));
    EXPECT_FALSE(manager->StartTask(&list[0], true));
    EXPECT_FALSE(manager->IsSlotBusy(0));
    EXPECT_EQ(State(list[0]), VIGILET_STATE_NONE);
    EXPECT_TRUE(manager->GetWaitingQueue().empty());
    g_ThreadEnds = nullptr;
}

TEST_F(SchedulerTest, AGivenUpRunKeepsItsThreadWhichThenServesTheSlotAgainOrEndsOnceClosed) {
    Init(1, 50ms);
    g_ThreadEnds = &log;
    // How many runs each run's thread had carried out, counting it; guarded by the scheduler's lock.
    std::vector<int> runsOnThread;
    const auto onThread = [&] {
        ++t_ThreadEnd.uses;
        const int runs = ++t_RunsOnThisThread;
        Locked([&] {
            runsOnThread.push_back(runs);
            return 0;
        });
    };
    for (const char* name : {"before", "stubborn", "after", "late"}) Add(name);
    for (const char* name : {"before", "after"}) {
        web.On(ids[name], [&](CTaskData&, const std::atomic<bool>*, bool*) {
            onThread();
            return true;
        });
    }
    for (const char* name : {"stubborn", "late"}) {
        gates[name] = std::make_unique<CGate>();
        web.On(ids[name], [&, name, gate = gates[name].get()](CTaskData&, const std::atomic<bool>*, bool*) {
            onThread();
            log.Add(std::string("started ") + name);
            gate->Wait();
            log.Add(std::string("leaves ") + name);
            return true;
        });
    }

    ASSERT_TRUE(manager->StartTask(&list[0], false));
    ASSERT_TRUE(log.WaitFor("finished before"));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
    ASSERT_TRUE(manager->StartTask(&list[1], false));
    ASSERT_TRUE(log.WaitFor("started stubborn"));
    manager->StopTask(&list[1]);
    EXPECT_TRUE(manager->HasGivenUpRuns());
    EXPECT_EQ(State(list[1]), VIGILET_STATE_NONE);
    EXPECT_FALSE(manager->StartTask(&list[2], false)) << "the slot is busy until the given-up run ends";

    Open("stubborn");
    ASSERT_TRUE(WaitUntil([&] { return !manager->HasGivenUpRuns() && AllSlotsFree(); }));
    ASSERT_TRUE(manager->StartTask(&list[2], false));
    ASSERT_TRUE(log.WaitFor("finished after"));
    EXPECT_EQ(log.Count("finished stubborn"), 0);

    // Closing while a run is inside the plug-in gives it up and does not wait for it: its thread
    // ends by itself once the run is over, and nothing of the run is reported.
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
    ASSERT_TRUE(manager->StartTask(&list[3], false));
    ASSERT_TRUE(log.WaitFor("started late"));
    manager->CloseThreads();
    EXPECT_TRUE(manager->HasGivenUpRuns());
    EXPECT_EQ(log.Count("thread ended"), 0);
    Open("late");
    ASSERT_TRUE(log.WaitFor("thread ended"));
    EXPECT_TRUE(WaitUntil([&] { return !manager->HasGivenUpRuns() && AllSlotsFree(); }));
    EXPECT_EQ(log.Count("finished late"), 0);
    EXPECT_EQ(log.Count("thread ended"), 1);
    EXPECT_EQ(Locked([&] { return runsOnThread; }), (std::vector<int>{1, 2, 3, 4})) << "all on the slot's one thread";
    g_ThreadEnds = nullptr;
}

// Neither by hand nor by the schedule: a disabled vigilet, and one kept in the list whose file
// could not be read.
TEST_F(SchedulerTest, ADisabledOrUnreadableVigiletIsNeverStarted) {
    Init(1);
    CTaskListEntry& disabled = Add("disabled");
    disabled.m_nState = VIGILET_STATE_DISABLED;
    CTaskListEntry& unreadable = Add("unreadable");
    unreadable.m_strFileProblem = u"it is empty";
    for (CTaskListEntry* entry : {&disabled, &unreadable}) {
        const int state = State(*entry);
        EXPECT_FALSE(manager->StartTask(entry, false));
        EXPECT_FALSE(manager->StartTask(entry, true));
        EXPECT_TRUE(manager->ScheduleTasks(&list, false));
        EXPECT_EQ(State(*entry), state);
    }
    EXPECT_TRUE(manager->GetWaitingQueue().empty());
    EXPECT_EQ(manager->FindFreeSlot(), 0);
}

// The list file is written on a thread of its own as runs end, while the workers change their
// entries and the window writes the list too: every write reads the entries under the
// scheduler's lock, and the file in the end holds every run.
TEST_F(SchedulerTest, RunsThatEndAreWrittenToTheListFileWhileTheWindowWritesItToo) {
    Init(3);
    const std::string folder = mq::fs::MakeTempDirectory("mq-list-saver");
    ASSERT_FALSE(folder.empty());
    const CString listPath(folder + "/vigilet_list.xml");
    CTaskBase model(manager->GetLock());
    for (const char* name : {"a", "b", "c"}) {
        const std::string path = folder + "/" + name + ".ql_vigilet";
        ASSERT_TRUE(WriteText(path, "<Task/>"));  // the list names only files that are there
        const int id = 100 + static_cast<int>(model.GetTaskList().size());
        CTaskListEntry entry =
            Vigilet(CString(path), {GlobalItem(1, u"Run next vigilet task"), Item(id, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
        model.GetTaskList().push_back(entry);
        model.GetVisibleRows().push_back(id - 100);
    }
    CVigiletListSaver saver([&] { return model.SaveVigiletList(listPath); }, 0ms);
    manager->SetRunFinishedHandler([&](const CRunOutcome& outcome) {
        log.Add("finished " + outcome.m_strName.ToUtf8());
        saver.RunEnded();
    });
    ASSERT_TRUE(saver.Start());
    saver.SetEnabled(true);
    EXPECT_TRUE(manager->ScheduleTasks(&model.GetTaskList(), false));
    for (int k = 0; k < 20; ++k) EXPECT_TRUE(model.SaveVigiletList(listPath));
    ASSERT_TRUE(WaitUntil([&] {
        return Locked([&] {
            for (const CTaskListEntry& e : model.GetTaskList())
                if (e.m_strLastRun.IsEmpty() || e.m_nState != VIGILET_STATE_NONE) return false;
            return true;
        });
    }));
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
    ASSERT_TRUE(saver.WaitSettled(60s));
    saver.Stop();
    const std::string text = ReadText(listPath.ToUtf8());
    for (const char* name : {"a", "b", "c"}) {
        const std::string line = "path=\"" + folder + "/" + name + ".ql_vigilet\"";
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string task = text.substr(at, text.find("/>", at) - at);
        EXPECT_NE(task.find("lastrun_status=\"Success\""), std::string::npos) << task;
        EXPECT_EQ(task.find("lastrun=\"\""), std::string::npos) << task;
    }
    mq::fs::RemoveTree(folder);
}

TEST_F(SchedulerTest, AnEmptyFilterResultDoesNotStopADueVigilet) {
    Init(1);
    CTaskBase model(manager->GetLock());
    CTaskListEntry entry =
        Vigilet(u"due", {GlobalItem(1, u"Run next vigilet task"), Item(100, TASK_TYPE_DOWNLOAD_WEB_PAGE)});
    entry.m_strName = u"due";
    model.GetTaskList().push_back(entry);
    model.GetVisibleRows().clear();  // the list filter shows no row
    EXPECT_TRUE(manager->ScheduleTasks(&model.GetTaskList(), false));
    ASSERT_TRUE(log.WaitFor("finished due"));
    manager->StopAllTasks();
    ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); }));
}

TEST_F(SchedulerTest, ARunCarriesOutTheOperationItWasGivenAndItsEscapesAreInTheNotice) {
    Init(1);
    std::vector<CRunOutcome> outcomes;  // guarded by the scheduler's lock, where notices are made
    manager->SetRunFinishedHandler([&](const CRunOutcome& outcome) {
        outcomes.push_back(outcome);
        log.Add("finished " + outcome.m_strName.ToUtf8());
    });
    struct Case {
        const char* name;
        CRunFunction function;
        const char* errorText;
    };
    const Case cases[] = {
        {"given", [](CTaskRun& run) { return run.GetPath() == u"given"; }, ""},
        {"throwing", [](CTaskRun&) -> bool { throw std::runtime_error("no memory left"); },
         "The run failed: no memory left"},
        {"none", nullptr, "The run did not start: the scheduler was given no run operation."},
    };
    for (const Case& c : cases) {
        manager->SetRunFunction(c.function);
        CTaskListEntry& entry = Add(c.name);
        entry.m_strPath = CString(c.name);
        ASSERT_TRUE(manager->StartTask(&entry, false)) << c.name;
        ASSERT_TRUE(log.WaitFor(std::string("finished ") + c.name)) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return AllSlotsFree(); })) << c.name;
        EXPECT_EQ(State(entry), VIGILET_STATE_NONE) << c.name;
        const CRunOutcome outcome = Locked([&] { return outcomes.back(); });
        EXPECT_EQ(outcome.m_strFailures.ToUtf8(), c.errorText) << c.name;
    }
    // No plug-in ran: the operations above never reached RunVigilet.
    EXPECT_TRUE(log.Filter("web run").empty());
}

}  // namespace

// A trim that logs its begin and end and counts the threads inside it; the first one waits at
// a gate while closed.
struct CountingTrim {
    explicit CountingTrim(CEventLog& log) : log(log) {}
    void operator()() {
        const int inside = ++m_nInside;
        int most = m_nMost.load();
        while (inside > most && !m_nMost.compare_exchange_weak(most, inside)) {
        }
        log.Add("trim begin");
        if (m_nTrims++ == 0) first.Wait();
        log.Add("trim end");
        --m_nInside;
    }
    CEventLog& log;
    CGate first;
    std::atomic<int> m_nInside{0}, m_nMost{0}, m_nTrims{0};
};

TEST(MemoryTrim, ATrimAskedForWhileAnotherThreadTrimsIsLeftToThatThreadWhichTrimsOnceMore) {
    CEventLog log;
    CountingTrim counting(log);
    CMemoryTrim trim([&counting] { counting(); });
    std::thread trimmer([&] {
        trim.Request();
        log.Add("trimmer done");
    });
    ASSERT_TRUE(log.WaitFor("trim begin"));
    // Two more requests while the first trim waits: both return at once and trim nothing.
    trim.Request();
    trim.Request();
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"trim begin"}));
    counting.first.Open();
    trimmer.join();
    // The trimming thread trimmed once more for them, after its first trim.
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"trim begin", "trim end", "trim begin", "trim end", "trimmer done"}));
    EXPECT_EQ(counting.m_nMost.load(), 1);
    // Nobody trimming: a request trims on the calling thread.
    trim.Request();
    EXPECT_EQ(log.Count("trim begin"), 3);
}

TEST_F(SchedulerTest, RunsThatEndTogetherTrimOneThreadAtATimeAndOnlyOnceTheLastHasEnded) {
    CountingTrim counting(log);
    counting.first.Open();
    Init(2);
    manager->SetMemoryTrim([&counting] { counting(); });
    Add("a");
    Add("b");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(log.Events().size());
        // Where the event is first found at or after `start`; -1 when it is not there yet.
        const auto at = [&](const std::string& event, std::ptrdiff_t start) -> std::ptrdiff_t {
            const std::vector<std::string> events = log.Events();
            if (start < 0 || start > static_cast<std::ptrdiff_t>(events.size())) return -1;
            const auto it = std::find(events.begin() + start, events.end(), event);
            return it == events.end() ? -1 : it - events.begin();
        };
        // Both runs wait at one gate, so that they end at the same moment.
        CGate together;
        for (const char* name : {"a", "b"}) {
            web.On(ids[name], [&, name](CTaskData&, const std::atomic<bool>*, bool*) {
                log.Add(std::string("started ") + name);
                together.Wait();
                return true;
            });
        }
        ASSERT_TRUE(manager->StartTask(&list[0], false));
        ASSERT_TRUE(manager->StartTask(&list[1], false));
        ASSERT_TRUE(WaitUntil([&] { return at("started a", from) >= 0 && at("started b", from) >= 0; }));
        together.Open();
        // A trim begins after the later of the two runs has ended.
        ASSERT_TRUE(WaitUntil([&] {
            const std::ptrdiff_t a = at("finished a", from), b = at("finished b", from);
            return a >= 0 && b >= 0 && at("trim begin", std::max(a, b)) >= 0 && AllSlotsFree();
        }));
    }
    // Joins the threads, once they are out of their trims too.
    manager->CloseThreads();
    EXPECT_EQ(counting.m_nMost.load(), 1) << "two threads trimmed at once";
}
