/*
 * Reads an archive folder made by the fixture into a result store and checks what is filed and
 * where. CResultArchiveOperations walks each vigilet folder's run folders and reads each run's
 * .ql_info description. It appends good runs to m_Snapshots in listing order and indexes them by
 * id, name, address and date bucket relative to a fixed clock. Folders it cannot read are passed
 * to the splash callback but filed nowhere. Writer temp folders are skipped and a second read adds
 * nothing.
 */
#include "ArchiveFixture.h"
#include "PluginBase.h"
#include "ResultStore.h"

#include <gtest/gtest.h>

using namespace archivetest;

namespace {

using Ref = CResultArchivePreviewVariants;

// Covers one good run with two results, an empty vigilet folder, a description that is not XML,
// one description that lists no files, a run with no description, and a writer temp folder.
class ArchiveLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "archive";
        good = WriteRun(root, "Good (G1)", "03-07-2010 09-05-03-42", "Good", "{G1}");
        ASSERT_FALSE(good.empty());
        // Rewrites the run's description so it lists two files with their addresses.
        WriteText(good + "/Good.ql_info", InfoXml("Good", "{G1}", "03/07/2010 09:05:03",
                                                  {{"page.html", "http://a.example/"}, {"price.html", "Good Price"}}));
        mq::fs::MakeDirectories(root + "/Empty (E1)");
        mq::fs::MakeDirectories(root + "/Bad (B1)/01-01-2011 00-00-00-00");
        WriteText(root + "/Bad (B1)/01-01-2011 00-00-00-00/Bad.ql_info", "not xml <");
        mq::fs::MakeDirectories(root + "/NoFiles (N1)/01-01-2011 00-00-00-00");
        WriteText(root + "/NoFiles (N1)/01-01-2011 00-00-00-00/NoFiles.ql_info", InfoXml("NoFiles", "{N1}", "", {}));
        mq::fs::MakeDirectories(root + "/NoFiles (N1)/01-02-2011 00-00-00-00");  // no description at all
        // A run still being written (or left by a crash) must not be read.
        mq::fs::MakeDirectories(root + "/Good (G1)/.corlix-tmp-0123");
        // The temp folder's description has a later time; finding only the 09:05:03 run in the
        // store shows it was skipped.
        WriteText(root + "/Good (G1)/.corlix-tmp-0123/Good.ql_info",
                  InfoXml("Good", "{G1}", "03/07/2010 09:05:04", {{"page.html", "http://a.example/"}}));
    }

    TempDir dir;
    std::string root, good;
    CResultArchiveOperations operations;
};

TEST_F(ArchiveLoadingTest, LoadsTheGoodRunOnlyAndChangesNothing) {
    // The clock is fixed at 2010-03-08 12:00, so the run dated 03/07 goes into yesterday.
    ClockAt clock(At(2010, 3, 8, 12));
    // Comparing listings taken before and after shows that loading writes nothing to the archive.
    const std::vector<std::string> before = TreeSnapshot(root);
    CResultArchivePreviewVariants store;
    std::vector<std::string> splash;
    ASSERT_TRUE(operations.LoadArchive(W(root), &store, [&](const CString& text) { splash.push_back(text.ToUtf8()); }));

    EXPECT_EQ(TreeSnapshot(root), before);
    ASSERT_EQ(store.m_Snapshots.size(), 1u);
    const CTaskRunResult& run = store.m_Snapshots[0];
    EXPECT_EQ(run.m_Info.m_strFolder.ToUtf8(), good);
    EXPECT_EQ(run.m_Info.m_strName, CString(u"Good"));
    ASSERT_EQ(run.m_Results.size(), 2u);
    EXPECT_EQ(run.m_Results[0].m_strFullPath.ToUtf8(), good + "/page.html");

    EXPECT_EQ(store.m_ById.at(u"{G1}"), std::vector<int32_t>{0});
    EXPECT_EQ(store.m_ByName.at(u"Good"), std::vector<int32_t>{0});
    // MakeResultReference(snapshot, result) joins both indexes: page.html is (0, 0) and price.html
    // is (0, 1).
    EXPECT_EQ(store.m_ByAddress.at(u"http://a.example/"), std::vector<int64_t>{Ref::MakeResultReference(0, 0)});
    EXPECT_EQ(store.m_ByAddress.at(u"Good Price"), std::vector<int64_t>{Ref::MakeResultReference(0, 1)});
    EXPECT_EQ(store.m_Yesterday, std::vector<int32_t>{0});
    EXPECT_TRUE(store.m_Today.empty() && store.m_ThisWeek.empty() && store.m_ThisMonth.empty() &&
                store.m_Older.empty());

    // Every run folder is reported relative to the root and sorted, whether or not it is usable;
    // the temp folder is not reported.
    EXPECT_EQ(splash, (std::vector<std::string>{"/Bad (B1)/01-01-2011 00-00-00-00", "/Good (G1)/03-07-2010 09-05-03-42",
                                                "/NoFiles (N1)/01-01-2011 00-00-00-00",
                                                "/NoFiles (N1)/01-02-2011 00-00-00-00"}));

    // Reading again, or being told of the run once more, files nothing twice.
    EXPECT_TRUE(operations.LoadArchive(W(root + "/"), &store));
    EXPECT_EQ(operations.LoadRunInfo(W(good + "/"), &store), -1);
    int index = 7;
    // Even though it was set to 7, index becomes -1 when a usable call adds nothing.
    EXPECT_FALSE(operations.AddRunInfoFile(W(root), W(good), &store, &index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(store.m_Snapshots.size(), 1u);
    EXPECT_EQ(store.m_ById.at(u"{G1}").size(), 1u);
    EXPECT_EQ(TreeSnapshot(root), before);
}

TEST_F(ArchiveLoadingTest, SingleRunsAndUnusableCalls) {
    CResultArchivePreviewVariants store;
    EXPECT_EQ(operations.LoadRunInfo(W(root + "/Bad (B1)/01-01-2011 00-00-00-00"), &store), -1);
    // A temp folder is refused even when it is named directly.
    EXPECT_EQ(operations.LoadRunInfo(W(root + "/Good (G1)/.corlix-tmp-0123"), &store), -1);
    EXPECT_EQ(operations.LoadRunInfo(W(root + "/missing"), &store), -1);
    EXPECT_EQ(operations.LoadRunInfo(W(good), nullptr), -1);

    int index = 7;
    EXPECT_FALSE(operations.AddRunInfoFile(CString(), W(good), &store, &index));
    EXPECT_EQ(index, 7);  // an unusable call leaves it as the caller set it
    EXPECT_FALSE(operations.AddRunInfoFile(W(root), CString(), &store, &index));
    EXPECT_FALSE(operations.AddRunInfoFile(W(root), W(good), nullptr, &index));
    EXPECT_EQ(index, 7);
    // The fresh store files the run at 0.
    EXPECT_TRUE(operations.AddRunInfoFile(W(root), W(good), &store, &index));
    EXPECT_EQ(index, 0);

    EXPECT_FALSE(operations.LoadArchive(W(root), nullptr));
    EXPECT_FALSE(operations.LoadArchive(CString(), &store));
    EXPECT_FALSE(operations.LoadArchive(W(dir / "missing"), &store));
    // An empty archive folder loads successfully with no snapshots.
    mq::fs::MakeDirectory(dir / "empty");
    CResultArchivePreviewVariants fresh;
    EXPECT_TRUE(operations.LoadArchive(W(dir / "empty"), &fresh));
    EXPECT_TRUE(fresh.m_Snapshots.empty());
}

TEST(ArchiveLoadingFolders, OnlyTheWriterTemporaryFoldersArePassedOver) {
    TempDir dir;
    const std::string root = dir / "archive";
    // Hidden names of other kinds are runs like any other (an older writer kept a leading ".").
    const std::string hidden = WriteRun(root, ".NET (H1)", "03-07-2010 09-05-03-42", ".NET", "{H1}");
    // A run folder named exactly ".corlix-tmp" is read; only names that go on past it are skipped.
    const std::string almost = WriteRun(root, "V (1)", ".corlix-tmp", "V", "{1}");
    ASSERT_FALSE(hidden.empty() || almost.empty());
    ASSERT_FALSE(WriteRun(root, "V (1)", "03-07-2010 09-05-03-42", "V", "{1}").empty());
    // Renaming a good run into the temp form is enough to have it skipped.
    ASSERT_TRUE(mq::fs::RenameNoReplace(root + "/V (1)/03-07-2010 09-05-03-42", root + "/V (1)/.corlix-tmp-1"));
    CResultArchivePreviewVariants store;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(W(root), &store));
    ASSERT_EQ(store.m_Snapshots.size(), 2u);
    EXPECT_EQ(store.m_Snapshots[0].m_Info.m_strFolder.ToUtf8(), hidden);
    EXPECT_EQ(store.m_Snapshots[1].m_Info.m_strFolder.ToUtf8(), almost);
}

TEST(ArchiveLoadingOrder, ManyRunsEnterTheStoreInListingOrder) {
    // Enough runs that the descriptions are read by several threads.
    TempDir dir;
    const std::string root = dir / "archive";
    std::vector<std::string> folders;
    for (int v = 0; v < 3; ++v)
        for (int r = 0; r < 150; ++r) {
            char run[32];
            // For example, r = 123 gives "01-01-2010 00-00-01-023": the names sort in the order
            // they are written.
            std::snprintf(run, sizeof run, "01-01-2010 00-00-%02d-%03d", r / 100, r % 100);
            const std::string vigilet = "V" + std::to_string(v) + " (" + std::to_string(v) + ")";
            folders.push_back(WriteRun(root, vigilet, run, "V" + std::to_string(v), "{" + std::to_string(v) + "}"));
            ASSERT_FALSE(folders.back().empty());
        }
    // "00-bad" sorts first among V1's runs; V0's 150 runs take splash entries 0 to 149, so it is
    // entry 150.
    mq::fs::MakeDirectories(root + "/V1 (1)/00-bad");  // a run that is skipped among the others
    WriteText(root + "/V1 (1)/00-bad/V1.ql_info", "<");
    CResultArchivePreviewVariants store;
    std::vector<std::string> splash;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(W(root), &store,
                                                       [&](const CString& t) { splash.push_back(t.ToUtf8()); }));
    // The bad run is left out, so the store matches the list of written folders one for one.
    ASSERT_EQ(store.m_Snapshots.size(), folders.size());
    for (size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(store.m_Snapshots[i].m_Info.m_strFolder.ToUtf8(), folders[i]);
    ASSERT_EQ(splash.size(), folders.size() + 1);
    EXPECT_EQ(splash[150], "/V1 (1)/00-bad");
    EXPECT_EQ(store.m_ById.at(u"{1}").size(), 150u);
}

TEST(ArchiveLoadingDates, RunsAreFiledByTheirDateSeenFromNow) {
    TempDir dir;
    const std::string root = dir / "archive";
    const struct {
        const char* run;
        const char* date;
    } runs[] = {
        {"a", "03/09/2010 23:59:59"},  // yesterday
        {"b", "03/10/2010 00:00:00"},  // today
        {"c", "03/07/2010 08:00:00"},  // Sunday of this week
        {"d", "03/01/2010 08:00:00"},  // this month
        {"e", "03/05/2009 08:00:00"},  // the same month of another year
        {"f", ""},                     // no date
    };
    for (const auto& r : runs) ASSERT_FALSE(WriteRun(root, "V (1)", r.run, "V", "{1}", r.date).empty());
    // Taking 2010-03-10 as today makes the 9th yesterday, Sunday the 7th this week, the 1st this
    // month, and the 2009 run and the undated run older.
    ClockAt clock(At(2010, 3, 10, 12));  // a Wednesday
    CResultArchivePreviewVariants store;
    ASSERT_TRUE(CResultArchiveOperations().LoadArchive(W(root), &store));
    ASSERT_EQ(store.m_Snapshots.size(), 6u);
    EXPECT_EQ(store.m_Yesterday, std::vector<int32_t>{0});
    EXPECT_EQ(store.m_Today, std::vector<int32_t>{1});
    EXPECT_EQ(store.m_ThisWeek, std::vector<int32_t>{2});
    EXPECT_EQ(store.m_ThisMonth, std::vector<int32_t>{3});
    EXPECT_EQ(store.m_Older, (std::vector<int32_t>{4, 5}));
    // By Id newest first, as the analysis plug-in expects.
    EXPECT_EQ(store.m_ById.at(u"{1}"), (std::vector<int32_t>{1, 0, 2, 3, 4, 5}));
}

}  // namespace
