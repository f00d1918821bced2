// The result store shared by the archive windows and a worker looking up previous snapshots:
// run under ThreadSanitizer by scripts/test.
#include "ArchiveRemoval.h"
#include "ArchiveTreeFixture.h"
#include "ArchiveTreeModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace mq::archive;
using archivetree::Day;
using Store = CResultArchivePreviewVariants;

namespace {

// Filing time handed to every AddRun below.
const SYSTEMTIME kNow = Day(2011, 1, 6, 12);

// Run date converted to a file-time count, so dates compare as plain integers.
uint64_t DateOf(const Store& store, int32_t index) {
    return mq::civil::ToFileTime(store.m_Snapshots[static_cast<std::size_t>(index)].m_Info.m_Date);
}

// Each vigilet's runs newest first, a later-filed run first among equal dates.
bool IdListsInEngineOrder(const Store& store) {
    // Each vigilet id maps to a list of run indexes. For every adjacent pair the earlier entry
    // must have a later date, or the same date and a higher index. Callers hold the store lock.
    for (const auto& [id, indexes] : store.m_ById) {
        for (std::size_t i = 1; i < indexes.size(); ++i) {
            const uint64_t before = DateOf(store, indexes[i - 1]), after = DateOf(store, indexes[i]);
            if (before < after || (before == after && indexes[i - 1] < indexes[i])) return false;
        }
    }
    return true;
}

// What the analysis plug-in does for a vigilet: under the lock, the first result of its newest
// run that still stands.
bool LookUpPrevious(const Store& store, const CString& gtid) {
    // The lock is held for the whole walk; the writers below change or replace the store under the
    // same lock.
    std::lock_guard lock(store.GetLock());
    const auto found = store.m_ById.find(gtid);
    if (found == store.m_ById.end()) return false;
    // Indexes are visited in m_ById's stored order. A run or result flagged deleted, or one whose
    // path is not a regular file, is passed over.
    for (int32_t index : found->second) {
        const CTaskRunResult& run = store.m_Snapshots.at(static_cast<std::size_t>(index));
        for (const CTaskRunResultData& result : run.m_Results)
            if (!run.m_bDeleted && !result.m_bDeleted && mq::fs::IsRegularFile(result.m_strFullPath.ToUtf8()))
                return true;
    }
    return false;
}

// A worker thread loops over lookups and order checks under the store lock. Meanwhile this thread
// rebuilds the tree in each grouping and direction, files and adds new runs, removes a result and
// replaces the store. Unlocked access is left for ThreadSanitizer to catch; the test itself checks
// that the id lists stay ordered and that the worker ran.
TEST(ArchiveStoreThreadsTest, LookupsGoOnWhileTheWindowsRebuildAddRemoveAndRefresh) {
    mqtest::TempDir dir;
    const std::string archive = dir / "archive";
    Store store;
    // Twelve runs alternate between Alpha and Beta with dates spread over three years, so the id
    // lists are filed out of date order.
    for (int i = 0; i < 12; ++i) {
        const std::string vigilet = i % 2 ? "Alpha" : "Beta";
        archivetree::AddRun(store, archive, vigilet, "r" + std::to_string(i), vigilet, i % 2 ? "{A}" : "{B}",
                            Day(2010 + i % 3, 1 + i % 12, 1 + i),
                            {{"page.html", "http://x/"}, {"two.html", "http://y/"}}, kNow);
    }

    // Flags and the counter are atomics because both threads touch them without taking the store
    // lock.
    std::atomic<bool> stop{false};
    std::atomic<bool> misordered{false};
    std::atomic<long> lookups{0};
    std::thread worker([&] {
        while (!stop.load()) {
            LookUpPrevious(store, u"{A}");
            LookUpPrevious(store, u"{B}");
            std::lock_guard lock(store.GetLock());
            if (!IdListsInEngineOrder(store)) misordered = true;
            ++lookups;
        }
    });

    CArchiveTreeModel model;
    CArchiveMemoryTree tree;
    int added = 0;
    for (int round = 0; round < 4; ++round) {
        for (int grouping = 0; grouping < 3; ++grouping) {
            for (int direction = 0; direction < 2; ++direction) {
                CArchiveTreeSource source = CArchiveTreeSource::Take(store);
                source.CheckFiles();
                model.SetSource(std::move(source));
                model.Build(tree, grouping, direction);

                // A run arrives, as the watch files it.
                ++added;
                // Dated in June 2010 on day 1 + added % 28, so each new run lands among the older
                // ones and the id list must be kept in order.
                const int32_t index =
                    archivetree::AddRun(store, archive, "Alpha", "new" + std::to_string(added), "Alpha", "{A}",
                                        Day(2010, 6, 1 + added % 28), {{"page.html", "http://x/"}}, kNow);
                CArchiveRunView run;
                uint64_t generation = 0;
                // The view and its generation are copied from the store; the tree gets the run
                // only if the take succeeds.
                if (CArchiveTreeSource::TakeRun(store, index, run, generation))
                    model.AddRun(tree, index, std::move(run), grouping, direction, true);

                // The first result node is removed.
                ArchiveItem result = nullptr;
                // The first node in tree order whose data is non-negative, which marks a result
                // node here.
                for (ArchiveItem item = tree.NextInOrder(nullptr); item && !result; item = tree.NextInOrder(item))
                    if (tree.Data(item) >= 0) result = item;
                tree.Select(result);
                RemoveSelectedSnapshots(tree, store, model.Generation(), archive, grouping);
            }
        }
        // Refresh: a new content read aside, assigned under the lock.
        Store fresh(store);
        {
            std::lock_guard lock(store.GetLock());
            store.Clear();
            store = fresh;
        }
    }
    // The worker is stopped and joined before the final check, which takes the lock as the worker
    // did.
    stop = true;
    worker.join();
    EXPECT_FALSE(misordered.load());
    EXPECT_GT(lookups.load(), 0);
    std::lock_guard lock(store.GetLock());
    EXPECT_TRUE(IdListsInEngineOrder(store));
}

}  // namespace
