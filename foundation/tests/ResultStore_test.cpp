/*
 * Tests the archive store CResultArchivePreviewVariants. AddRun files each run as a snapshot and
 * returns its index in add order. It lists that index by gtid, newest date first, and by name in
 * add order. It lists each result by address as a packed snapshot and result reference, and puts
 * the run in one date list measured from the `now` passed in. FindPrevious walks the by-gtid lists
 * the way a lookup of the previous result would, which lets the tests check ordering and skipping.
 * Further tests cover the packed references, Clear and assignment, the store's recursive lock
 * shared with a writer thread, and the generation value.
 */
#include "ResultStore.h"

#include "FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// The hour defaults to noon, and minute and second to zero.
SYSTEMTIME Date(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return mq::civil::MakeSystemTime(year, month, day, hour, minute, second);
}

CTaskRunResult MakeRun(const CString& gtid, const CString& name, const SYSTEMTIME& date, const std::string& folder = "",
                       std::initializer_list<const char16_t*> files = {u"index.html"}) {
    CTaskRunResult run;
    run.m_Info.m_strGtid = gtid;
    run.m_Info.m_strName = name;
    run.m_Info.m_Date = date;
    run.m_Info.m_strFolder = CString(folder);
    for (const char16_t* file : files) {
        CTaskRunResultData r;
        r.m_strFileName = file;
        r.m_strFullPath = CString(folder) + u'/' + r.m_strFileName;
        r.m_strGtid = gtid;
        r.m_strParam = u"http://a.example/";
        run.m_Results.push_back(r);
    }
    return run;
}

// How the analysis plug-in looks up the previous result of a vigilet: the by-Id lists of every
// key equal to the gtid ignoring case, in list order; in each snapshot the first result with the
// file name; it counts when not flagged deleted and its file exists.
CTaskRunResultData* FindPrevious(CResultArchivePreviewVariants& store, const CString& gtid, const CString& fileName) {
    // The walk holds the store's lock, and the returned pointer points into m_Snapshots. The tests
    // use it before any further AddRun.
    std::lock_guard<std::recursive_mutex> lock(store.GetLock());
    // Keys may differ from the gtid only by case, so every key is compared ignoring case instead
    // of using a single map lookup.
    for (auto& [key, indexes] : store.m_ById) {
        if (key.CompareNoCase(gtid) != 0) continue;
        for (int32_t index : indexes) {
            // An index outside m_Snapshots ends the whole search with null rather than moving on
            // to the next index.
            if (index < 0 || static_cast<std::size_t>(index) >= store.m_Snapshots.size()) return nullptr;
            for (auto& result : store.m_Snapshots[static_cast<std::size_t>(index)].m_Results) {
                if (result.m_strFileName.CompareNoCase(fileName) != 0) continue;
                // A matching result that is flagged deleted, has no path or has no file on disk is
                // passed over. The search goes on with the next result and the next snapshot.
                if (!result.m_bDeleted && !result.m_strFullPath.IsEmpty() &&
                    mq::fs::IsRegularFile(result.m_strFullPath.ToUtf8()))
                    return &result;
            }
        }
    }
    return nullptr;
}

class ResultStoreTest : public ::testing::Test {
protected:
    // Every test gets a fresh temporary folder with "old" and "new" run folders, each holding
    // index.html. This lets FindPrevious's check for an existing file succeed for both runs.
    void SetUp() override {
        m_dir = mq::fs::MakeTempDirectory("mq-store");
        ASSERT_FALSE(m_dir.empty());
        for (const char* run : {"old", "new"}) {
            const std::string folder = mq::fs::Join(m_dir, run);
            ASSERT_TRUE(mq::fs::MakeDirectory(folder));
            std::ofstream(mq::fs::Join(folder, "index.html")) << "page";
        }
        // Both runs share gtid and name, and only the date tells them apart: 1 May for the old run
        // and 3 May for the new one.
        m_old = MakeRun(u"{ID}", u"News", Date(2024, 5, 1, 9), mq::fs::Join(m_dir, "old"));
        m_new = MakeRun(u"{ID}", u"News", Date(2024, 5, 3, 9), mq::fs::Join(m_dir, "new"));
    }
    // Removes the whole tree, including files a test has deleted or flagged.
    void TearDown() override { mq::fs::RemoveTree(m_dir); }

    std::string m_dir;
    CTaskRunResult m_old;
    CTaskRunResult m_new;
    const SYSTEMTIME m_now = Date(2024, 5, 15, 10);  // a Wednesday
};

// AddRun returns 0 and then 1 in either load order. FindPrevious must still return the 3 May file,
// which shows the newer snapshot leads the gtid list. The lookup uses "{id}" and "INDEX.html" to
// check that case is ignored.
TEST_F(ResultStoreTest, TheNewerSnapshotIsFoundFirstWhateverTheLoadOrder) {
    for (bool oldestFirst : {true, false}) {
        CResultArchivePreviewVariants store;
        if (oldestFirst) {
            EXPECT_EQ(store.AddRun(m_old, m_now), 0);
            EXPECT_EQ(store.AddRun(m_new, m_now), 1);
        } else {
            EXPECT_EQ(store.AddRun(m_new, m_now), 0);
            EXPECT_EQ(store.AddRun(m_old, m_now), 1);
        }
        const CTaskRunResultData* found = FindPrevious(store, u"{id}", u"INDEX.html");
        ASSERT_NE(found, nullptr) << oldestFirst;
        EXPECT_EQ(found->m_strFullPath, m_new.m_Results[0].m_strFullPath) << oldestFirst;
        // By name and by address keep the order added.
        EXPECT_EQ(store.m_ByName[u"News"], (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(store.m_ByAddress[u"http://a.example/"].size(), 2u);
    }
}

// The three runs become snapshots 0, 1 and 2. Snapshots 0 and 1 share the 3 May date, and snapshot
// 2 is the 1 May run. The expected order {1, 0, 2} puts the newest date first and, on a tie, the
// run added later.
TEST_F(ResultStoreTest, EqualDatesPutTheLaterAddedRunFirst) {
    CResultArchivePreviewVariants store;
    store.AddRun(m_new, m_now);
    CTaskRunResult again = m_new;
    store.AddRun(again, m_now);
    store.AddRun(m_old, m_now);
    EXPECT_EQ(store.m_ById[u"{ID}"], (std::vector<int32_t>{1, 0, 2}));
}

TEST_F(ResultStoreTest, DeletedOrMissingResultsArePassedOver) {
    CResultArchivePreviewVariants store;
    store.AddRun(m_old, m_now);
    store.AddRun(m_new, m_now);

    // With the newer result flagged deleted, the lookup falls through to the older snapshot.
    store.m_Snapshots[1].m_Results[0].m_bDeleted = true;
    ASSERT_NE(FindPrevious(store, u"{ID}", u"index.html"), nullptr);
    EXPECT_EQ(FindPrevious(store, u"{ID}", u"index.html")->m_strFullPath, m_old.m_Results[0].m_strFullPath);

    store.m_Snapshots[1].m_Results[0].m_bDeleted = false;
    // A newer result whose file is gone from disk is passed over the same way, even though it is
    // not flagged.
    ASSERT_TRUE(mq::fs::RemoveFile(m_new.m_Results[0].m_strFullPath.ToUtf8()));
    ASSERT_NE(FindPrevious(store, u"{ID}", u"index.html"), nullptr);
    EXPECT_EQ(FindPrevious(store, u"{ID}", u"index.html")->m_strFullPath, m_old.m_Results[0].m_strFullPath);

    // Once both results are passed over, nothing is found. An unknown gtid also gives null.
    store.m_Snapshots[0].m_Results[0].m_bDeleted = true;
    EXPECT_EQ(FindPrevious(store, u"{ID}", u"index.html"), nullptr);
    EXPECT_EQ(FindPrevious(store, u"{OTHER}", u"index.html"), nullptr);
}

// 12884901893 is 3 × 2^32 + 5. The expected values put the result number in the high 32 bits and
// the snapshot number in the low 32 bits.
TEST(ResultStoreReferenceTest, PackedReferences) {
    EXPECT_EQ(CResultArchivePreviewVariants::MakeResultReference(5, 3), 12884901893LL);
    EXPECT_EQ(CResultArchivePreviewVariants::ReferenceSnapshot(12884901893LL), 5);
    EXPECT_EQ(CResultArchivePreviewVariants::ReferenceResult(12884901893LL), 3);
    // No aliasing past 65,536 snapshots.
    const int64_t big = CResultArchivePreviewVariants::MakeResultReference(70000, 2);
    // 70000 needs more than 16 bits and still comes back whole, next to result 2.
    EXPECT_EQ(CResultArchivePreviewVariants::ReferenceSnapshot(big), 70000);
    EXPECT_EQ(CResultArchivePreviewVariants::ReferenceResult(big), 2);

    // Result 3 of run 5, as AddRun files it by address.
    CResultArchivePreviewVariants store;
    const SYSTEMTIME now = Date(2024, 5, 15);
    // Five runs of {A} fill snapshots 0 to 4, so run B becomes snapshot 5.
    for (int i = 0; i < 5; ++i) store.AddRun(MakeRun(u"{A}", u"A", now), now);
    CTaskRunResult run = MakeRun(u"{B}", u"B", now, "/x", {u"a.html", u"b.html", u"c.html", u"d.html"});
    // Only the fourth result, index 3, gets its own address. Its list must hold exactly the
    // reference for snapshot 5, result 3. The shared address's list ends with snapshot 5, result
    // 2, the last result of run B at that address.
    run.m_Results[3].m_strParam = u"http://d.example/";
    ASSERT_EQ(store.AddRun(run, now), 5);
    EXPECT_EQ(store.m_ByAddress[u"http://d.example/"], (std::vector<int64_t>{12884901893LL}));
    EXPECT_EQ(store.m_ByAddress[u"http://a.example/"].back(), CResultArchivePreviewVariants::MakeResultReference(5, 2));
}

// Each case adds one run dated `date` and measured from `now`, then finds which of the five date
// lists holds it. The expectations show weeks running Sunday to Saturday, so for Wednesday 15 May
// the week is 12 to 18 May, including later days. Earlier days of the month before the week count
// as "month". Other months, earlier years and a zeroed date count as "older". A day before `now`
// counts as "yesterday", even across a month end, a year end or the start of a week.
TEST(ResultStoreBucketTest, DateListsSeenFromAnInjectedNow) {
    struct Case {
        SYSTEMTIME now;
        SYSTEMTIME date;
        const char* bucket;
    };
    const SYSTEMTIME wednesday = Date(2024, 5, 15, 10);
    const Case cases[] = {
        {wednesday, Date(2024, 5, 15, 0), "today"},
        {wednesday, Date(2024, 5, 15, 23, 59, 59), "today"},
        {wednesday, Date(2024, 5, 14, 23), "yesterday"},
        {wednesday, Date(2024, 5, 12, 0), "week"},    // the Sunday that opens this week
        {wednesday, Date(2024, 5, 18, 0), "week"},    // Saturday of this week
        {wednesday, Date(2024, 5, 8, 10), "month"},   // last week's same weekday
        {wednesday, Date(2024, 5, 11, 10), "month"},  // the Saturday before this week
        {wednesday, Date(2024, 5, 1, 10), "month"},
        {wednesday, Date(2023, 5, 15, 10), "older"},  // last year's same month
        {wednesday, Date(2024, 4, 30, 10), "older"},
        {wednesday, SYSTEMTIME(), "older"},                          // no valid date
        {Date(2024, 3, 1, 8), Date(2024, 2, 29, 20), "yesterday"},   // across a month end
        {Date(2024, 1, 1, 8), Date(2023, 12, 31, 20), "yesterday"},  // across a year end
        {Date(2024, 5, 12, 8), Date(2024, 5, 11, 20), "yesterday"},  // Sunday: yesterday was last week
    };
    for (const auto& c : cases) {
        CResultArchivePreviewVariants store;
        ASSERT_EQ(store.AddRun(MakeRun(u"{A}", u"A", c.date), c.now), 0);
        // The lists are checked from today to older, and the first one that is not empty names the
        // bucket. The sum below checks that the run sits in exactly one list.
        const std::string bucket = !store.m_Today.empty()       ? "today"
                                   : !store.m_Yesterday.empty() ? "yesterday"
                                   : !store.m_ThisWeek.empty()  ? "week"
                                   : !store.m_ThisMonth.empty() ? "month"
                                                                : "older";
        EXPECT_EQ(bucket, c.bucket) << c.date.wYear << "-" << c.date.wMonth << "-" << c.date.wDay;
        EXPECT_EQ(store.m_Today.size() + store.m_Yesterday.size() + store.m_ThisWeek.size() + store.m_ThisMonth.size() +
                      store.m_Older.size(),
                  1u);
    }
}

// A run with no results returns -1 and adds no snapshot, no gtid entry and no date entry.
TEST(ResultStoreTest2, RunWithoutResultsIsNotAdded) {
    CResultArchivePreviewVariants store;
    CTaskRunResult empty;
    empty.m_Info.m_strGtid = u"{A}";
    EXPECT_EQ(store.AddRun(empty, Date(2024, 5, 15)), -1);
    EXPECT_TRUE(store.m_Snapshots.empty());
    EXPECT_TRUE(store.m_ById.empty());
    EXPECT_TRUE(store.m_Older.empty());
}

// "fresh" holds a run dated today, a run dated 2020 (older) and one entry in each group list.
// m_pLogicalModule is set to an int's address only so the pointer can be compared after
// assignment.
TEST(ResultStoreTest2, ClearEmptiesEveryMemberAndAssignmentCopiesThem) {
    const SYSTEMTIME now = Date(2024, 5, 15);
    CResultArchivePreviewVariants fresh;
    int plugin = 0;
    fresh.m_pLogicalModule = reinterpret_cast<CPluginBase*>(&plugin);
    fresh.AddRun(MakeRun(u"{A}", u"A", now), now);
    fresh.AddRun(MakeRun(u"{B}", u"B", Date(2020, 1, 1)), now);
    fresh.m_IdGroups.push_back({u"A", {0}});
    fresh.m_NameGroups.push_back({u"A", {0}});
    fresh.m_AddressGroups.push_back({u"x", {0}});

    CResultArchivePreviewVariants store;
    store.AddRun(MakeRun(u"{C}", u"C", now), now);
    {
        // The host may hold the lock across a refresh: clear and assign take it again.
        std::lock_guard<std::recursive_mutex> lock(store.GetLock());
        // Clear and assignment run while this thread already holds the recursive lock. Taking a
        // recursive_mutex again on the same thread does not block.
        store.Clear();
        EXPECT_TRUE(store.m_Snapshots.empty());
        EXPECT_TRUE(store.m_ById.empty());
        EXPECT_TRUE(store.m_ByName.empty());
        EXPECT_TRUE(store.m_ByAddress.empty());
        EXPECT_TRUE(store.m_Today.empty());
        store = fresh;
    }
    // After assignment, the pointer, snapshots, indexes, date lists and groups all match the
    // source.
    EXPECT_EQ(store.m_pLogicalModule, fresh.m_pLogicalModule);
    EXPECT_EQ(store.m_Snapshots.size(), 2u);
    EXPECT_EQ(store.m_ById.size(), 2u);
    EXPECT_EQ(store.m_Today, (std::vector<int32_t>{0}));
    EXPECT_EQ(store.m_Older, (std::vector<int32_t>{1}));
    EXPECT_EQ(store.m_IdGroups.size(), 1u);

    // Clear must empty every index, group list and date list, including those filled by the
    // assignment.
    store.Clear();
    EXPECT_TRUE(store.m_Snapshots.empty());
    EXPECT_TRUE(store.m_ByName.empty());
    EXPECT_TRUE(store.m_NameGroups.empty());
    EXPECT_TRUE(store.m_ByAddress.empty());
    EXPECT_TRUE(store.m_AddressGroups.empty());
    EXPECT_TRUE(store.m_Today.empty() && store.m_Yesterday.empty() && store.m_ThisWeek.empty() &&
                store.m_ThisMonth.empty() && store.m_Older.empty());
    EXPECT_TRUE(store.m_ById.empty());
    EXPECT_TRUE(store.m_IdGroups.empty());
    // The source of the assignment is untouched.
    EXPECT_EQ(fresh.m_Snapshots.size(), 2u);
}

// While the test thread holds the lock, the writer's 100 AddRun calls must wait.
TEST(ResultStoreTest2, AddRunWaitsForAReaderHoldingTheLock) {
    const SYSTEMTIME now = Date(2024, 5, 15);
    CResultArchivePreviewVariants store;
    store.AddRun(MakeRun(u"{A}", u"A", now), now);
    std::thread writer;
    {
        std::lock_guard<std::recursive_mutex> lock(store.GetLock());
        const CTaskRunResultData* record = &store.m_Snapshots[0].m_Results[0];
        writer = std::thread([&] {
            for (int i = 0; i < 100; ++i) store.AddRun(MakeRun(u"{A}", u"A", now), now);
        });
        // While the lock is held the writer cannot move the record.
        std::this_thread::yield();
        // The yield only gives the writer a chance to start. An unmoved record and a single
        // snapshot show that no add got through while the lock was held.
        EXPECT_EQ(record, &store.m_Snapshots[0].m_Results[0]);
        EXPECT_EQ(store.m_Snapshots.size(), 1u);
    }
    // After the lock is released and the writer joined, all 100 adds have landed: 101 snapshots,
    // all under {A}.
    writer.join();
    std::lock_guard<std::recursive_mutex> lock(store.GetLock());
    EXPECT_EQ(store.m_Snapshots.size(), 101u);
    EXPECT_EQ(store.m_ById[u"{A}"].size(), 101u);
}

}  // namespace

// Adding a run or flagging a snapshot keeps the generation. Copying, Clear and assignment each
// give a value different from the one before.
TEST(ResultStoreGenerationTest, ClearAndAssignmentMoveItOnAddingAndCopyingDoNot) {
    const SYSTEMTIME now = Date(2011, 1, 5);
    CResultArchivePreviewVariants store;
    const uint64_t first = store.GetGeneration();
    store.AddRun(MakeRun(u"{A}", u"A", Date(2011, 1, 5)), now);
    EXPECT_EQ(store.GetGeneration(), first);
    store.m_Snapshots[0].m_bDeleted = true;
    EXPECT_EQ(store.GetGeneration(), first);

    // A copy is another store: it never shares the generation of the one it was copied from.
    CResultArchivePreviewVariants copy(store);
    EXPECT_NE(copy.GetGeneration(), first);
    EXPECT_EQ(store.GetGeneration(), first);

    store.Clear();
    const uint64_t cleared = store.GetGeneration();
    EXPECT_NE(cleared, first);

    // Assignment gives a generation different both from the value after Clear and from the
    // source's own.
    store = copy;
    EXPECT_NE(store.GetGeneration(), cleared);
    EXPECT_NE(store.GetGeneration(), copy.GetGeneration());
    EXPECT_EQ(store.m_Snapshots.size(), 1u);
}
