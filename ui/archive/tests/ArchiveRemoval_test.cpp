/*
 * Exercises RemoveSelectedSnapshots and SaveSnapshotCopy against real files in a temporary
 * directory. The fixture files two runs into an archive folder and builds the tree in a chosen
 * grouping. Remove then finds a node by its first-column text, selects it and removes it, passing
 * the store's current generation. Each test checks three things together: which files and folders
 * are gone on disk, which run and result records carry the deleted flag, and which node the
 * outcome asks to select next. An outside folder beside the archive is snapshotted in SetUp and
 * compared in TearDown, so any removal that reaches outside the archive fails the test there.
 */
#include "ArchiveRemoval.h"
#include "ArchiveFiles.h"
#include "ArchiveFixture.h"
#include "ArchiveTreeFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mq::archive;
using archivetree::Day;
using Tree = CArchiveMemoryTree;
using Store = CResultArchivePreviewVariants;

namespace {

// Filing time handed to every AddRun below. The runs are dated that day and the day before, which
// date grouping shows as Today and Yesterday.
const SYSTEMTIME kNow = Day(2011, 1, 6, 12);

// First-column text of a node; the tests name nodes by it, and the texts compared below hold two
// parts split by ';', such as a file name and an address.
std::string Text(ArchiveItem item) { return Tree::NodeOf(item)->fields.text.ToUtf8(); }

// Depth-first search from `parent` for the first node whose text matches exactly, checking each
// child before descending into it; null when nothing matches.
ArchiveItem Named(const Tree& tree, const std::string& text, ArchiveItem parent = nullptr) {
    for (ArchiveItem item = tree.FirstChild(parent); item; item = tree.NextSibling(item)) {
        if (Text(item) == text) return item;
        if (ArchiveItem inner = Named(tree, text, item)) return inner;
    }
    return nullptr;
}

// An archive with an "outside" folder beside it whose listing and contents must never change.
class ArchiveRemovalTest : public ::testing::Test {
protected:
    // Beta is filed first, with three results of which two share an address, so m_beta is filed
    // before m_alpha; the outside snapshot is taken only after both runs exist.
    void SetUp() override {
        m_archive = m_dir / "archive";
        m_outside = m_dir / "outside";
        // The outside folder mirrors a vigilet/run layout so the link test below can point archive
        // entries at it.
        mq::fs::MakeDirectories(m_outside + "/vigilet/r1");
        mqtest::WriteText(m_outside + "/secret.html", "secret");
        mqtest::WriteText(m_outside + "/vigilet/r1/a.html", "outside page");
        using archivetree::AddRun;
        m_beta =
            AddRun(m_store, m_archive, "beta", "r1", "beta", "{B}", Day(2011, 1, 6),
                   {{"one.html", "http://shared/"}, {"two.html", "http://shared/"}, {"three.html", "http://t/"}}, kNow);
        m_alpha =
            AddRun(m_store, m_archive, "Alpha", "r1", "Alpha", "{A}", Day(2011, 1, 5), {{"a.html", "http://a/"}}, kNow);
        m_before = archivetest::TreeSnapshot(m_outside);
    }
    // Runs after every test, failing ones included: the outside listing must equal the SetUp
    // snapshot, or the one a test retook after adding its own files.
    void TearDown() override { EXPECT_EQ(archivetest::TreeSnapshot(m_outside), m_before); }

    // Takes a view of the store, checks which result files exist and rebuilds m_tree in the given
    // grouping with direction 1; the grouping is kept because Remove passes the same one to
    // removal.
    void Build(int grouping) {
        CArchiveTreeSource source = CArchiveTreeSource::Take(m_store);
        source.CheckFiles();
        m_model.SetSource(std::move(source));
        m_model.Build(m_tree, grouping, 1);
        m_nGrouping = grouping;
    }
    // Looks the node up by text, selects it and removes the selection; a missing node is reported
    // as a test failure, with the text attached.
    CRemoveOutcome Remove(const std::string& node) {
        ArchiveItem item = Named(m_tree, node);
        EXPECT_NE(item, nullptr) << node;
        m_tree.Select(item);
        return RemoveSelectedSnapshots(m_tree, m_store, m_store.GetGeneration(), m_archive, m_nGrouping);
    }
    // Run record at the index AddRun returned; its m_bDeleted flags and those of its results are
    // what removal sets.
    const CTaskRunResult& Run(int32_t index) const { return m_store.m_Snapshots[static_cast<std::size_t>(index)]; }
    // Any entry type other than None counts, so a file, a folder or a link all exist.
    bool Exists(const std::string& path) const { return mq::fs::Type(path, false) != mq::fs::EntryType::None; }

    mqtest::TempDir m_dir;
    std::string m_archive, m_outside;
    std::vector<std::string> m_before;
    Store m_store;
    CArchiveTreeModel m_model;
    Tree m_tree;
    int m_nGrouping = 0;
    int32_t m_beta = -1, m_alpha = -1;
};

// Grouping 1 lists runs under their vigilet and results under each run. Removing one result
// deletes only its file and flags only that result; the outcome then selects its next sibling.
// When the last of the three results goes, the run folder r1 is removed and the run flagged, the
// vigilet folder beta stays, and the vigilet node is selected.
TEST_F(ArchiveRemovalTest, AResultThenTheLastResultOfARunTakeTheFolderAlong) {
    Build(1);
    CRemoveOutcome outcome = Remove("one.html;http://shared/");
    EXPECT_TRUE(outcome.removed);
    EXPECT_FALSE(Exists(m_archive + "/beta/r1/one.html"));
    EXPECT_TRUE(Exists(m_archive + "/beta/r1/two.html"));
    EXPECT_TRUE(Run(m_beta).m_Results[0].m_bDeleted);
    EXPECT_FALSE(Run(m_beta).m_bDeleted);
    EXPECT_EQ(Text(outcome.select), "two.html;http://shared/");

    Remove("two.html;http://shared/");
    outcome = Remove("three.html;http://t/");
    EXPECT_TRUE(outcome.removed);
    EXPECT_FALSE(Exists(m_archive + "/beta/r1"));
    EXPECT_TRUE(Exists(m_archive + "/beta"));
    EXPECT_TRUE(Run(m_beta).m_bDeleted);
    // The run node's text counted the three results it was built with; that node is gone from the
    // tree.
    EXPECT_EQ(Named(m_tree, "01/06/2011 10:00:00;3 snapshots"), nullptr);
    EXPECT_EQ(Text(outcome.select), "beta");
}

// In grouping 0 a run node sits under its date group and is named by vigilet and count; removing
// it removes the whole run folder and selects the group above it.
TEST_F(ArchiveRemovalTest, ARunNodeGoesWithItsFolder) {
    Build(0);
    const CRemoveOutcome outcome = Remove("beta;3 snapshots");
    EXPECT_TRUE(outcome.removed);
    EXPECT_FALSE(Exists(m_archive + "/beta/r1"));
    EXPECT_TRUE(Run(m_beta).m_bDeleted);
    EXPECT_EQ(Named(m_tree, "beta;3 snapshots"), nullptr);
    EXPECT_EQ(Text(outcome.select), "Today");
    // A group node is never removed.
    EXPECT_FALSE(Remove("Yesterday").removed);
    // The refused group removal left Alpha's file in place.
    EXPECT_TRUE(Exists(m_archive + "/Alpha/r1/a.html"));
}

// Grouping 2 groups results by address. Removing an address node takes only that address's two
// files, leaving three.html and the run's .ql_info, and the run stays unflagged while one result
// remains.
TEST_F(ArchiveRemovalTest, ByAddressOnlyTheResultsGoAndTheRunOnceNoneIsLeft) {
    Build(2);
    EXPECT_TRUE(Remove("http://shared/").removed);
    EXPECT_FALSE(Exists(m_archive + "/beta/r1/one.html"));
    EXPECT_FALSE(Exists(m_archive + "/beta/r1/two.html"));
    EXPECT_TRUE(Exists(m_archive + "/beta/r1/three.html"));
    EXPECT_TRUE(Exists(m_archive + "/beta/r1/beta.ql_info"));
    EXPECT_EQ(Named(m_tree, "http://shared/"), nullptr);
    EXPECT_FALSE(Run(m_beta).m_bDeleted);
    // The last result of the run: the run is flagged, its folder stays.
    EXPECT_TRUE(Remove("01/06/2011 10:00:00;three.html").removed);
    EXPECT_TRUE(Run(m_beta).m_bDeleted);
    EXPECT_TRUE(Exists(m_archive + "/beta/r1/beta.ql_info"));
    // The address node emptied by its last result is gone as well.
    EXPECT_EQ(Named(m_tree, "http://t/"), nullptr);
}

// Three runs whose folders resolve outside the archive: a run folder that is a link, a vigilet
// folder that is a link, and a folder the store records outside the archive. For each one,
// removing the result node and removing the run node are both refused, the tree keeps the run's
// children, and no flag is set. The outside snapshot is retaken after the links are made, so
// TearDown compares against the new listing.
TEST_F(ArchiveRemovalTest, LinksOutAndPathsOutsideAreLeftAloneAndFail) {
    using archivetree::AddRun;
    // A run folder that is a link out of the archive.
    const int32_t linkedRun = AddRun(m_store, m_archive, "Linked", "r1", "Linked", "{L}", Day(2011, 1, 6, 9),
                                     {{"a.html", "http://l/"}}, kNow);
    // The run folder AddRun wrote is replaced by a link to the outside run folder, whose a.html
    // has the same name as the run's result.
    mq::fs::RemoveTree(m_archive + "/Linked/r1");
    ASSERT_EQ(::symlink((m_outside + "/vigilet/r1").c_str(), (m_archive + "/Linked/r1").c_str()), 0);
    // A vigilet folder that is a link out.
    const int32_t linkedVigilet =
        AddRun(m_store, m_archive, "VLink", "r1", "VLink", "{V}", Day(2011, 1, 6, 8), {{"a.html", "http://v/"}}, kNow);
    mq::fs::RemoveTree(m_archive + "/VLink");
    ASSERT_EQ(::symlink((m_outside + "/vigilet").c_str(), (m_archive + "/VLink").c_str()), 0);
    // A run the store places outside the archive.
    const int32_t outsideRun = AddRun(m_store, m_dir.path(), "outside", "vigilet2/r1", "Outer", "{O}",
                                      Day(2011, 1, 6, 7), {{"a.html", "http://o/"}}, kNow);
    m_before = archivetest::TreeSnapshot(m_outside);

    Build(1);
    for (const auto& [vigilet, run] :
         {std::pair<const char*, int32_t>{"Linked", linkedRun}, {"VLink", linkedVigilet}, {"Outer", outsideRun}}) {
        SCOPED_TRACE(vigilet);
        // In grouping 1 the first child of the vigilet node is its only run node.
        ArchiveItem runNode = m_tree.FirstChild(Named(m_tree, vigilet));
        ASSERT_NE(runNode, nullptr);
        m_tree.Select(m_tree.FirstChild(runNode));
        EXPECT_FALSE(RemoveSelectedSnapshots(m_tree, m_store, m_store.GetGeneration(), m_archive, 1).removed);
        m_tree.Select(runNode);
        EXPECT_FALSE(RemoveSelectedSnapshots(m_tree, m_store, m_store.GetGeneration(), m_archive, 1).removed);
        EXPECT_NE(m_tree.FirstChild(runNode), nullptr);
        EXPECT_FALSE(Run(run).m_bDeleted);
        EXPECT_FALSE(Run(run).m_Results[0].m_bDeleted);
    }
    // The outer run's file, which AddRun wrote outside the archive, is still there.
    EXPECT_TRUE(Exists(m_dir / "outside/vigilet2/r1/a.html"));
}

// A link inside a run folder is removed as a link, and TearDown confirms the outside folder it
// points to is untouched. Removal is given the archive path through a link and still accepts the
// beta run as being inside it.
TEST_F(ArchiveRemovalTest, ALinkInsideARunFolderGoesAsALink) {
    ASSERT_EQ(::symlink(m_outside.c_str(), (m_archive + "/beta/r1/images").c_str()), 0);
    // The archive folder itself may be reached through a link.
    const std::string archiveLink = m_dir / "archive-link";
    ASSERT_EQ(::symlink(m_archive.c_str(), archiveLink.c_str()), 0);
    Build(0);
    m_tree.Select(Named(m_tree, "beta;3 snapshots"));
    EXPECT_TRUE(RemoveSelectedSnapshots(m_tree, m_store, m_store.GetGeneration(), archiveLink, 0).removed);
    EXPECT_FALSE(Exists(m_archive + "/beta/r1"));
}

// Removal gets the generation read before the store was reassigned. The test expects a reassigned
// store to be refused even when its content is equal, and no file to be deleted.
TEST_F(ArchiveRemovalTest, AReplacedStoreIsNotTouched) {
    Build(0);
    const uint64_t generation = m_store.GetGeneration();
    Store fresh(m_store);
    m_store = fresh;
    m_tree.Select(Named(m_tree, "beta;3 snapshots"));
    EXPECT_FALSE(RemoveSelectedSnapshots(m_tree, m_store, generation, m_archive, 0).removed);
    EXPECT_TRUE(Exists(m_archive + "/beta/r1/one.html"));
}

// SaveSnapshotCopy returns kInvalidTarget for an empty target, the source itself, a link to the
// source, and a path reaching the source through ".". An existing file yields kFailed and keeps
// its content, and a missing source yields kFailed without creating the target.
TEST(ArchiveSaveTest, CopiesOnlyOntoANewFile) {
    mqtest::TempDir dir;
    const std::string source = dir / "page.html";
    // The length 15 is given so the embedded NUL byte does not end the string; with the 0xff byte
    // it makes the final comparison check a byte-exact copy.
    mqtest::WriteText(source, std::string("<p>\0bytes\xff</p>", 15));
    const std::string existing = dir / "existing.html";
    mqtest::WriteText(existing, "keep");
    ASSERT_EQ(::symlink(source.c_str(), (dir / "alias.html").c_str()), 0);

    EXPECT_EQ(SaveSnapshotCopy(source, ""), ESaveResult::kInvalidTarget);
    EXPECT_EQ(SaveSnapshotCopy(source, source), ESaveResult::kInvalidTarget);
    EXPECT_EQ(SaveSnapshotCopy(source, dir / "alias.html"), ESaveResult::kInvalidTarget);
    EXPECT_EQ(SaveSnapshotCopy(source, dir.path() + "/./page.html"), ESaveResult::kInvalidTarget);
    EXPECT_EQ(SaveSnapshotCopy(source, existing), ESaveResult::kFailed);
    EXPECT_EQ(mqtest::ReadText(existing), "keep");
    EXPECT_EQ(SaveSnapshotCopy(dir / "missing.html", dir / "copy.html"), ESaveResult::kFailed);
    EXPECT_FALSE(mq::fs::Exists(dir / "copy.html"));

    EXPECT_EQ(SaveSnapshotCopy(source, dir / "copy.html"), ESaveResult::kSaved);
    EXPECT_EQ(mqtest::ReadText(dir / "copy.html"), mqtest::ReadText(source));
}

TEST(ArchiveSaveTest, ACutCopyLeavesNothingBehind) {
    mqtest::TempDir dir;
    const std::string source = dir / "big.html";
    mqtest::WriteText(source, std::string(256 * 1024, 'x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(SaveSnapshotCopy(source, dir / "copy.html") == ESaveResult::kFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(mq::fs::Exists(dir / "copy.html"));
}

}  // namespace
