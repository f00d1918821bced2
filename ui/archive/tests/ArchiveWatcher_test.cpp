#include "ArchiveWatcher.h"
#include "ArchiveFixture.h"
#include "ResultStore.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>

using namespace archivetest;

namespace {

class ArchiveWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "archive";
        ASSERT_FALSE(WriteRun(root, "News (A1)", "03-07-2010 09-05-03-42", "News", "{A1}").empty());
        ASSERT_TRUE(CResultArchiveOperations().LoadArchive(W(root), &store));
        ASSERT_TRUE(watcher.Watch(W(root)));
    }

    // Handles events until `done` holds (a generous bound), then once more for stragglers.
    std::vector<int> ProcessUntil(const std::function<bool(const std::vector<int>&)>& done) {
        std::vector<int> added;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(added) && std::chrono::steady_clock::now() < until) {
            pollfd fd{watcher.GetDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, 50);
            for (int i : watcher.ProcessEvents(&store)) added.push_back(i);
        }
        for (int i : watcher.ProcessEvents(&store)) added.push_back(i);
        return added;
    }
    std::vector<int> ProcessUntilCount(size_t count) {
        return ProcessUntil([count](const std::vector<int>& added) { return added.size() >= count; });
    }

    TempDir dir;
    std::string root;
    CResultArchivePreviewVariants store;
    CArchiveWatcher watcher;
};

TEST_F(ArchiveWatcherTest, ARunAddedWhileWatchingAppearsOnce) {
    ASSERT_EQ(store.m_Snapshots.size(), 1u);
    const std::string run = WriteRun(root, "News (A1)", "03-08-2010 10-00-00-00", "News", "{A1}");
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(ProcessUntilCount(1), std::vector<int>{1});
    ASSERT_EQ(store.m_Snapshots.size(), 2u);
    EXPECT_EQ(store.m_Snapshots[1].m_Info.m_strFolder.ToUtf8(), run);
    // A second report of the same run files nothing.
    int index = -1;
    EXPECT_FALSE(CResultArchiveOperations().AddRunInfoFile(W(root), W(run), &store, &index));
    EXPECT_TRUE(watcher.ProcessEvents(&store).empty());
    EXPECT_EQ(store.m_ById.at(u"{A1}").size(), 2u);
}

TEST_F(ArchiveWatcherTest, ARunStoredBetweenReadingAndWatchingIsNotMissed) {
    // The program reads the archive and then sets up the watches: a run renamed into place in
    // between gives no event, so the first pass after Watch looks at the folder once more.
    watcher.Stop();
    const std::string between = WriteRun(root, "News (A1)", "03-08-2010 10-00-00-00", "News", "{A1}");
    ASSERT_FALSE(between.empty());
    ASSERT_TRUE(watcher.Watch(W(root)));
    EXPECT_EQ(watcher.ProcessEvents(&store), std::vector<int>{1});
    ASSERT_EQ(store.m_Snapshots.size(), 2u);
    EXPECT_EQ(store.m_Snapshots[1].m_Info.m_strFolder.ToUtf8(), between);
    EXPECT_TRUE(watcher.ProcessEvents(&store).empty());  // once only
}

TEST_F(ArchiveWatcherTest, WatchedBeforeTheArchiveIsReadNothingIsMissedAndNothingIsFiledTwice) {
    // At start-up the watches come first and the archive is read after them: a run stored in
    // between is both read and reported, and filed once; the folder is not gone over again.
    ASSERT_TRUE(watcher.Watch(W(root)));
    watcher.ReadFollows();
    CResultArchivePreviewVariants fresh;
    EXPECT_TRUE(watcher.ProcessEvents(&fresh).empty()) << "the folder was gone over again";
    EXPECT_TRUE(fresh.m_Snapshots.empty());

    const std::string between = WriteRun(root, "News (A1)", "03-08-2010 10-00-00-00", "News", "{A1}");
    ASSERT_FALSE(between.empty());
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(W(root), &fresh));
    ASSERT_EQ(fresh.m_Snapshots.size(), 2u);
    pollfd fd{watcher.GetDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 20000), 1) << "the run stored in between was not reported";
    EXPECT_TRUE(watcher.ProcessEvents(&fresh).empty());
    EXPECT_EQ(fresh.m_ById.at(u"{A1}").size(), 2u);

    const std::string later = WriteRun(root, "News (A1)", "03-09-2010 10-00-00-00", "News", "{A1}");
    ASSERT_FALSE(later.empty());
    ASSERT_EQ(::poll(&fd, 1, 20000), 1);
    EXPECT_EQ(watcher.ProcessEvents(&fresh), std::vector<int>{2});
    EXPECT_EQ(fresh.m_Snapshots[2].m_Info.m_strFolder.ToUtf8(), later);
}

TEST_F(ArchiveWatcherTest, TheFirstRunOfABrandNewVigiletAppearsOnce) {
    // The run arrives before the new vigilet folder has a watch of its own.
    ASSERT_FALSE(WriteRun(root, "Fresh (F1)", "03-08-2010 10-00-00-00", "Fresh", "{F1}").empty());
    EXPECT_EQ(ProcessUntilCount(1), std::vector<int>{1});

    // The vigilet folder is watched first and the run follows.
    ASSERT_TRUE(mq::fs::MakeDirectory(root + "/Later (L1)"));
    EXPECT_TRUE(watcher.ProcessEvents(&store).empty());  // the new folder gets its watch
    ASSERT_FALSE(WriteRun(root, "Later (L1)", "03-08-2010 10-00-00-00", "Later", "{L1}").empty());
    EXPECT_EQ(ProcessUntilCount(1), std::vector<int>{2});

    ASSERT_EQ(store.m_Snapshots.size(), 3u);
    EXPECT_EQ(store.m_ById.at(u"{F1}").size(), 1u);
    EXPECT_EQ(store.m_ById.at(u"{L1}").size(), 1u);
}

TEST_F(ArchiveWatcherTest, ALostArchiveFolderIsWatchedAgainAndRescanned) {
    ASSERT_TRUE(mq::fs::RemoveTree(root));
    EXPECT_TRUE(watcher.ProcessEvents(&store).empty());
    const std::string run = WriteRun(root, "News (A1)", "03-09-2010 10-00-00-00", "News", "{A1}");
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(ProcessUntilCount(1), std::vector<int>{1});
    EXPECT_EQ(store.m_Snapshots[1].m_Info.m_strFolder.ToUtf8(), run);
    // Watched again: the next run is seen by the new watches.
    ASSERT_FALSE(WriteRun(root, "News (A1)", "03-10-2010 10-00-00-00", "News", "{A1}").empty());
    EXPECT_EQ(ProcessUntilCount(1), std::vector<int>{2});
}

TEST_F(ArchiveWatcherTest, TheWatchesMoveWithTheArchiveFolder) {
    const std::string moved = dir / "moved";
    ASSERT_TRUE(mq::fs::MakeDirectories(moved + "/News (A1)"));
    ASSERT_TRUE(watcher.Watch(W(moved)));
    ASSERT_FALSE(WriteRun(root, "News (A1)", "03-08-2010 10-00-00-00", "News", "{A1}").empty());
    ASSERT_FALSE(WriteRun(moved, "News (A1)", "03-09-2010 10-00-00-00", "News", "{A1}").empty());
    const std::vector<int> added = ProcessUntilCount(1);
    ASSERT_EQ(added, std::vector<int>{1});
    EXPECT_EQ(store.m_Snapshots[1].m_Info.m_strFolder.ToUtf8(), moved + "/News (A1)/03-09-2010 10-00-00-00");
}

TEST(ArchiveWatcherStart, AFolderThatIsNotThereYetIsWatchedOnceItIs) {
    TempDir dir;
    const std::string root = dir / "archive";
    CArchiveWatcher watcher;
    CResultArchivePreviewVariants store;
    EXPECT_FALSE(watcher.Watch(CString()));
    ASSERT_TRUE(watcher.Watch(W(root)));
    EXPECT_TRUE(watcher.ProcessEvents(&store).empty());
    ASSERT_FALSE(WriteRun(root, "News (A1)", "03-08-2010 10-00-00-00", "News", "{A1}").empty());
    EXPECT_EQ(watcher.ProcessEvents(&store), std::vector<int>{0});
}

}  // namespace
