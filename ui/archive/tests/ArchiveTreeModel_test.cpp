/*
 * Tests CArchiveTreeModel building a CArchiveMemoryTree from a view of the result store. ModelOf
 * takes the store, checks which result files exist and hands the source to a model. Build then
 * fills the tree for a grouping (0 date buckets, 1 vigilet and run, 2 address) and a direction,
 * and returns the node it offers first. The fixture files runs that hit the edge cases: a run
 * across the year boundary, results sharing an address, missing files and a removed newest run.
 * Other tests add a run to a built tree, look a vigilet up by id, check reference packing, and
 * walk Previous and Next on a hand-made tree.
 */
#include "ArchiveTreeModel.h"

#include "ArchiveTreeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mq::archive;
using archivetree::Day;
using archivetree::FixtureResult;
using Tree = CArchiveMemoryTree;

namespace {

std::string Text(ArchiveItem item) { return Tree::NodeOf(item)->fields.text.ToUtf8(); }

// The first-column texts of the children of `parent` (null: the top level).
std::vector<std::string> Texts(const Tree& tree, ArchiveItem parent) {
    std::vector<std::string> texts;
    for (ArchiveItem item = tree.FirstChild(parent); item; item = tree.NextSibling(item)) texts.push_back(Text(item));
    return texts;
}

// The n-th child of `parent`, counting from 0; null once n runs past the last child.
ArchiveItem Child(const Tree& tree, ArchiveItem parent, std::size_t n) {
    ArchiveItem item = tree.FirstChild(parent);
    while (item && n--) item = tree.NextSibling(item);
    return item;
}

// Searches only the direct children of `parent`, not deeper levels.
ArchiveItem Find(const Tree& tree, ArchiveItem parent, const std::string& text) {
    for (ArchiveItem item = tree.FirstChild(parent); item; item = tree.NextSibling(item))
        if (Text(item) == text) return item;
    return nullptr;
}

// CheckFiles runs before the model gets the source; the expectations about missing files below
// depend on it.
CArchiveTreeModel ModelOf(const CResultArchivePreviewVariants& store) {
    CArchiveTreeSource source = CArchiveTreeSource::Take(store);
    source.CheckFiles();
    CArchiveTreeModel model;
    model.SetSource(std::move(source));
    return model;
}

// Filing time for every run; the tests below show runs dated 6 January under Today and 5 January
// under Yesterday.
const SYSTEMTIME kNow = Day(2011, 1, 6, 12);

// With no runs, grouping 0 with direction 1 or 0 still builds the five date groups, in opposite
// orders, with only Today expanded and the roots bold. Direction 2 and the other groupings build
// an empty tree. Build returns null in every case because there is no result to offer.
TEST(ArchiveTreeModelTest, EmptyStoreShowsTheDateGroupsOnlyWhenGroupedByDate) {
    CResultArchivePreviewVariants store;
    CArchiveTreeModel model = ModelOf(store);
    Tree tree;
    struct Case {
        int grouping, direction;
        std::vector<std::string> roots;
    } cases[] = {
        {0, 1, {"Today", "Yesterday", "Last week", "This month", "Older"}},
        {0, 0, {"Older", "This month", "Last week", "Yesterday", "Today"}},
        {0, 2, {}},
        {1, 1, {}},
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grouping " << c.grouping << " direction " << c.direction);
        EXPECT_EQ(model.Build(tree, c.grouping, c.direction), nullptr);
        EXPECT_EQ(Texts(tree, nullptr), c.roots);
        for (ArchiveItem root = tree.FirstChild(nullptr); root; root = tree.NextSibling(root)) {
            EXPECT_EQ(tree.Data(root), kGroupNode);
            EXPECT_EQ(Tree::NodeOf(root)->expanded, Text(root) == "Today");
        }
        if (c.grouping == 0 && !c.roots.empty()) {
            EXPECT_TRUE(tree.BoldRoots());
        }
    }
}

class ArchiveTreeFixtureTest : public ::testing::Test {
protected:
    // Runs are filed in the order written, so their indexes follow it. deltaNew is flagged deleted
    // directly on its record, with no files changed, before the model takes the store.
    void SetUp() override {
        const std::string root = m_dir.path();
        using archivetree::AddRun;
        // Alpha: one run in the old year, one in the new; Yesterday holds the newer.
        m_alphaOld = AddRun(m_store, root, "Alpha", "r1", "Alpha", "{A}", Day(2010, 12, 31),
                            {{"a.html", "http://a.example/"}}, kNow);
        m_alphaNew = AddRun(m_store, root, "Alpha", "r2", "Alpha", "{A}", Day(2011, 1, 5),
                            {{"a.html", "http://a.example/"}}, kNow);
        // beta: today; three results, two files, two sharing an address.
        m_beta = AddRun(m_store, root, "beta", "r1", "beta", "{B}", Day(2011, 1, 6),
                        {{"one.html", "http://shared.example/"},
                         {"two.html", "http://shared.example/", true, 4},
                         {"gone.html", "http://b.example/", false}},
                        kNow);
        // Gamma: the first result's file is missing, the second is there.
        m_gamma = AddRun(m_store, root, "Gamma", "r1", "Gamma", "{C}", Day(2011, 1, 6, 8),
                         {{"missing.html", "http://c.example/", false}, {"c.html", "http://c2.example/"}}, kNow);
        // Delta: the newest run was removed, the older one stands.
        AddRun(m_store, root, "Delta", "r1", "Delta", "{D}", Day(2010, 6, 1), {{"d.html", "http://d.example/"}}, kNow);
        const int32_t deltaNew = AddRun(m_store, root, "Delta", "r2", "Delta", "{D}", Day(2010, 7, 1),
                                        {{"d.html", "http://d.example/"}}, kNow);
        m_store.m_Snapshots[static_cast<std::size_t>(deltaNew)].m_bDeleted = true;
        m_model = ModelOf(m_store);
    }

    mqtest::TempDir m_dir;
    CResultArchivePreviewVariants m_store;
    CArchiveTreeModel m_model;
    Tree m_tree;
    int32_t m_alphaOld = -1, m_alphaNew = -1, m_beta = -1, m_gamma = -1;
};

// Grouping 1, direction 1: vigilets are sorted by name ignoring case, as "beta" between "Alpha"
// and "Gamma" shows. Each vigilet's runs are newest first, so 2011 comes before 2010. Build
// returns the first result of the first run, Alpha's newer one.
TEST_F(ArchiveTreeFixtureTest, ByNameSortsVigiletsAndRunsNewestFirstAcrossTheYear) {
    ArchiveItem first = m_model.Build(m_tree, 1, 1);
    // Delta's newest run is removed: the vigilet is left out.
    EXPECT_EQ(Texts(m_tree, nullptr), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    ArchiveItem alpha = Find(m_tree, nullptr, "Alpha");
    EXPECT_EQ(Texts(m_tree, alpha),
              (std::vector<std::string>{"01/05/2011 10:00:00;1 snapshots", "12/31/2010 10:00:00;1 snapshots"}));
    EXPECT_EQ(Text(first), "a.html;http://a.example/");
    EXPECT_EQ(m_tree.Data(first), CResultArchivePreviewVariants::MakeResultReference(m_alphaNew, 0));
    // Three results, two files: the count says 2; the run's date and Id where the columns are.
    ArchiveItem betaRun = Child(m_tree, Find(m_tree, nullptr, "beta"), 0);
    EXPECT_EQ(Text(betaRun), "01/06/2011 10:00:00;2 snapshots");
    EXPECT_EQ(m_tree.Data(betaRun), kRunNode);
    // gone.html, whose file is missing, gets no node under the run.
    EXPECT_EQ(Texts(m_tree, betaRun),
              (std::vector<std::string>{"one.html;http://shared.example/", "two.html;http://shared.example/"}));
    // The image and short-text columns come from the second result, two.html.
    EXPECT_EQ(Tree::NodeOf(Child(m_tree, betaRun, 1))->fields.image, kImageElementResult);
    EXPECT_EQ(Tree::NodeOf(Child(m_tree, betaRun, 1))->fields.shortText.ToUtf8(), "short two.html");
    // Gamma's only run lacks its first file: the vigilet stays, without runs.
    EXPECT_EQ(m_tree.FirstChild(Find(m_tree, nullptr, "Gamma")), nullptr);

    // Up: Delta's first run in this order stands, so Delta is listed with it.
    m_model.Build(m_tree, 1, 0);
    // Direction 0 reverses the vigilet order too.
    EXPECT_EQ(Texts(m_tree, nullptr), (std::vector<std::string>{"Gamma", "Delta", "beta", "Alpha"}));
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "Alpha")),
              (std::vector<std::string>{"12/31/2010 10:00:00;1 snapshots", "01/05/2011 10:00:00;1 snapshots"}));
}

// Grouping 0 files each run under its date bucket as "vigilet;count". Alpha's 5 January run goes
// under Yesterday, and its 31 December run goes under Older with Delta's June run. Delta's flagged
// July run is left out. Build returns beta's first result, and GetTodayNode gives the Today group.
TEST_F(ArchiveTreeFixtureTest, ByDateFilesRunsUnderTheirBuckets) {
    ArchiveItem first = m_model.Build(m_tree, 0, 1);
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "Today")), (std::vector<std::string>{"beta;2 snapshots"}));
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "Yesterday")), (std::vector<std::string>{"Alpha;1 snapshots"}));
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "Older")),
              (std::vector<std::string>{"Alpha;1 snapshots", "Delta;1 snapshots"}));
    EXPECT_EQ(Text(first), "one.html;http://shared.example/");
    EXPECT_EQ(m_model.GetTodayNode(), Find(m_tree, nullptr, "Today"));
    // Up: Older first, its runs oldest first.
    m_model.Build(m_tree, 0, 0);
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "Older")),
              (std::vector<std::string>{"Delta;1 snapshots", "Alpha;1 snapshots"}));
}

TEST_F(ArchiveTreeFixtureTest, ByAddressListsResultsWithFilesAndDropsEmptyAddresses) {
    m_model.Build(m_tree, 2, 1);
    EXPECT_FALSE(m_tree.BoldRoots());
    EXPECT_EQ(Texts(m_tree, nullptr), (std::vector<std::string>{"http://a.example/", "http://c2.example/",
                                                                "http://d.example/", "http://shared.example/"}));
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "http://a.example/")),
              (std::vector<std::string>{"01/05/2011 10:00:00;a.html", "12/31/2010 10:00:00;a.html"}));
    // Two results of one run with one address: one node, both results in result order.
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "http://shared.example/")),
              (std::vector<std::string>{"01/06/2011 10:00:00;one.html", "01/06/2011 10:00:00;two.html"}));
    // Gamma's second result is listed although its first file is missing.
    ArchiveItem gamma = m_tree.FirstChild(Find(m_tree, nullptr, "http://c2.example/"));
    // The reference packs run index m_gamma with result index 1, the second result.
    EXPECT_EQ(m_tree.Data(gamma), CResultArchivePreviewVariants::MakeResultReference(m_gamma, 1));
    EXPECT_EQ(Tree::NodeOf(gamma)->fields.id.ToUtf8(), "{C}");
}

// FindVigiletNode matches the id ignoring case, since "{a}" finds Alpha, and returns the newest
// run's first result. An empty or unknown id gives null, and so does any id in grouping 2.
TEST_F(ArchiveTreeFixtureTest, FindVigiletNodeGivesTheNewestRunsFirstResult) {
    m_model.Build(m_tree, 1, 1);
    ArchiveItem found = m_model.FindVigiletNode(m_tree, u"{a}");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(m_tree.Data(found), CResultArchivePreviewVariants::MakeResultReference(m_alphaNew, 0));
    EXPECT_EQ(m_model.FindVigiletNode(m_tree, u""), nullptr);
    EXPECT_EQ(m_model.FindVigiletNode(m_tree, u"{X}"), nullptr);
    m_model.Build(m_tree, 2, 1);
    EXPECT_EQ(m_model.FindVigiletNode(m_tree, u"{A}"), nullptr);
}

TEST_F(ArchiveTreeFixtureTest, ReferencesPastTheOldSixteenBitLimitStayApart) {
    // A result index of 1 and run 65,536 would have folded onto run 0 in a 32-bit reference.
    const int64_t reference = CResultArchivePreviewVariants::MakeResultReference(65536, 1);
    EXPECT_GT(reference, 0);
    // The run index comes back whole, and neither lookup finds anything: run 65536 does not exist
    // and beta has no result 7.
    EXPECT_EQ(CResultArchivePreviewVariants::ReferenceSnapshot(reference), 65536);
    EXPECT_EQ(m_model.Source().Run(reference), nullptr);
    EXPECT_EQ(m_model.Source().Result(CResultArchivePreviewVariants::MakeResultReference(m_beta, 7)), nullptr);
}

// Each new run is filed into a fresh "<name>-new" vigilet folder, so its files stay apart from the
// fixture's. The view TakeRun copies is returned, with its generation checked against the store's.
class ArchiveTreeAddRunTest : public ArchiveTreeFixtureTest {
protected:
    // A run stored now, dated yesterday, of vigilet `name`.
    CArchiveRunView NewRun(const std::string& name, const std::string& gtid, std::vector<FixtureResult> results,
                           int32_t& index) {
        index = archivetree::AddRun(m_store, m_dir.path(), name + "-new", "r9", name, gtid, Day(2011, 1, 5, 23),
                                    results, kNow);
        CArchiveRunView run;
        uint64_t generation = 0;
        EXPECT_TRUE(CArchiveTreeSource::TakeRun(m_store, index, run, generation));
        EXPECT_EQ(generation, m_store.GetGeneration());
        return run;
    }
};

// For each direction the tree is rebuilt, an Older run is selected, and a run dated yesterday at
// 23:00 is added. The test expects it under Today, first for direction 1 and last for direction 0,
// with the selection unchanged. An index of -1 with an empty view is refused.
TEST_F(ArchiveTreeAddRunTest, ByDateANewRunGoesUnderTodayFirstOrLast) {
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction);
        m_model.Build(m_tree, 0, direction);
        ArchiveItem selected = Child(m_tree, Find(m_tree, nullptr, "Older"), 0);
        m_tree.Select(selected);
        int32_t index = -1;
        EXPECT_TRUE(m_model.AddRun(m_tree, index, NewRun("Epsilon", "{E}", {{"e.html", "http://e/"}}, index), 0,
                                   direction, true));
        const std::vector<std::string> today = Texts(m_tree, Find(m_tree, nullptr, "Today"));
        ASSERT_EQ(today.size(), 2u);
        EXPECT_EQ(direction == 1 ? today.front() : today.back(), "Epsilon;1 snapshots");
        EXPECT_EQ(m_tree.Selected(), selected);
    }
    EXPECT_FALSE(m_model.AddRun(m_tree, -1, CArchiveRunView(), 0, 1, true));
    // A run reported again, or one the tree was built with, is not added twice.
    CArchiveRunView again;
    uint64_t generation = 0;
    ASSERT_TRUE(CArchiveTreeSource::TakeRun(m_store, m_beta, again, generation));
    EXPECT_FALSE(m_model.AddRun(m_tree, m_beta, again, 0, 1, true));
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "Today")).size(), 2u);
}

// Grouping 1: a run named ALPHA joins the existing Alpha node, first among its runs since it is
// the newest. Zeta has no node yet, so one is made at the end, after Gamma, and FindVigiletNode
// reaches its run's first result.
TEST_F(ArchiveTreeAddRunTest, ByNameMatchesTheVigiletIgnoringCaseOrAddsOne) {
    m_model.Build(m_tree, 1, 1);
    int32_t index = -1;
    CArchiveRunView run = NewRun("ALPHA", "{A}", {{"a.html", "http://a.example/"}}, index);
    EXPECT_TRUE(m_model.AddRun(m_tree, index, run, 1, 1, true));
    EXPECT_EQ(Texts(m_tree, nullptr), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
    EXPECT_EQ(Text(Child(m_tree, Find(m_tree, nullptr, "Alpha"), 0)), "01/05/2011 23:00:00;1 snapshots");

    run = NewRun("Zeta", "{Z}", {{"z.html", "http://z/"}}, index);
    EXPECT_TRUE(m_model.AddRun(m_tree, index, run, 1, 1, true));
    EXPECT_EQ(Texts(m_tree, nullptr).back(), "Zeta");
    EXPECT_EQ(m_model.FindVigiletNode(m_tree, u"{Z}"),
              m_tree.FirstChild(m_tree.FirstChild(Find(m_tree, nullptr, "Zeta"))));
}

// Grouping 2: the two results of an added run with a new address make two separate root nodes,
// whereas a build put beta's two shared-address results under one. A known address, matched
// ignoring case, takes the new result at the front.
TEST_F(ArchiveTreeAddRunTest, ByAddressANewAddressTwiceMakesTwoNodes) {
    m_model.Build(m_tree, 2, 1);
    int32_t index = -1;
    CArchiveRunView run = NewRun("Eta", "{H}", {{"1.html", "http://new/"}, {"2.html", "http://new/"}}, index);
    EXPECT_TRUE(m_model.AddRun(m_tree, index, run, 2, 1, true));
    std::vector<std::string> roots = Texts(m_tree, nullptr);
    EXPECT_EQ(std::count(roots.begin(), roots.end(), "http://new/"), 2);
    // A known address (ignoring case) takes the new result first.
    run = NewRun("Eta", "{H}", {{"3.html", "HTTP://A.EXAMPLE/"}}, index);
    EXPECT_TRUE(m_model.AddRun(m_tree, index, run, 2, 1, true));
    EXPECT_EQ(Texts(m_tree, Find(m_tree, nullptr, "http://a.example/")).front(), "01/05/2011 23:00:00;3.html");
}

// A hand-made tree for Previous and Next: groups, runs and results, some empty.
class ArchiveTreeNavigationTest : public ::testing::Test {
protected:
    // Inserts a child with the given text and data; results get data 0, 1 and 2, while runs and
    // groups get the model's markers.
    ArchiveItem Add(ArchiveItem parent, const char* text, int64_t data) {
        CArchiveNodeFields fields;
        fields.text = CString(text);
        fields.data = data;
        return m_tree.Insert(parent, false, fields);
    }
    // g1 holds r1, with results a and b, and an empty run. g-empty has no runs. g3 holds an empty
    // run and then r3 with c. g-last is empty. An empty node sits between every pair of results,
    // so navigation must skip them.
    void SetUp() override {
        ArchiveItem g1 = Add(nullptr, "g1", kGroupNode);
        ArchiveItem r1 = Add(g1, "r1", kRunNode);
        Add(r1, "a", 0);
        Add(r1, "b", 1);
        Add(g1, "r-empty", kRunNode);
        Add(nullptr, "g-empty", kGroupNode);
        ArchiveItem g3 = Add(nullptr, "g3", kGroupNode);
        Add(g3, "r-empty2", kRunNode);
        ArchiveItem r3 = Add(g3, "r3", kRunNode);
        Add(r3, "c", 2);
        Add(nullptr, "g-last", kGroupNode);
    }
    // Depth-first text search over this fixture's tree, checking each child before descending into
    // it.
    ArchiveItem Named(const std::string& text, ArchiveItem parent = nullptr) const {
        for (ArchiveItem item = m_tree.FirstChild(parent); item; item = m_tree.NextSibling(item)) {
            if (Text(item) == text) return item;
            if (ArchiveItem inner = Named(text, item)) return inner;
        }
        return nullptr;
    }
    Tree m_tree;
};

// From any node, PreviousResult and NextResult skip group and run nodes, empty ones included, to
// reach the nearest result before or after in tree order. With nothing selected the tests expect
// no previous result, and a as the next.
TEST_F(ArchiveTreeNavigationTest, PreviousAndNextLandOnResultsOnly) {
    struct Case {
        const char* from;  // null: nothing selected
        const char* previous;
        const char* next;
    } cases[] = {
        {nullptr, nullptr, "a"},  // the first group is the start
        {"g1", nullptr, "a"},    {"a", nullptr, "b"},    {"b", "a", "c"},     {"r-empty", "b", "c"},
        {"g-empty", "b", "c"},   {"r-empty2", "b", "c"}, {"c", "b", nullptr}, {"g-last", "c", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from ? c.from : "(none)");
        m_tree.Select(c.from ? Named(c.from) : nullptr);
        ArchiveItem previous = CArchiveTreeModel::PreviousResult(m_tree);
        ArchiveItem next = CArchiveTreeModel::NextResult(m_tree);
        // A null result is compared as an empty string.
        EXPECT_EQ(previous ? Text(previous) : "", c.previous ? c.previous : "");
        EXPECT_EQ(next ? Text(next) : "", c.next ? c.next : "");
    }
}

}  // namespace
