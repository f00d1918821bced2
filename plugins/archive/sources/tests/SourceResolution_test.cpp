/*
 * Checks how CSourceResolution turns a source type, a task-id list and an element name into the
 * result records of earlier items, along with its text parser, id-list parser and item lookup. A
 * fixture builds one item tree whose items hold results of several kinds. A table-driven test runs
 * CollectSourceResults over that tree for each case and compares the success flag, the selected
 * record names in order and the Id stamp. Further tests cover walks that run past the start of the
 * item order, source-type texts, task-id lists and the one-level reach of FindItemInMap.
 */
#include "SourceResolution.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

CParamData Param(int id, const CString& value) {
    CParamData p;
    p.m_nId = id;
    p.m_strValue = value;
    return p;
}

// Parameters get positions 1, 2, 3… in the order given, so Item(1, kGlobal, {a, b}) stores a at
// position 1 and b at position 2.
CTaskData Item(int id, int type, std::vector<CParamData> params = {}) {
    CTaskData item;
    item.m_nId = id;
    item.m_nType = type;
    int position = 1;
    for (const CParamData& p : params) item.AddParam(p, position++);
    return item;
}

// Recurses into every child map at any depth, unlike FindItemInMap, which stops one level down;
// the tests use it to reach item 9, a grandchild, when attaching results or setting parameters.
CTaskData* FindDeep(CTaskDataMap& map, int id) {
    if (CTaskData* item = map.Find(id)) return item;
    for (int i = 0; i < map.GetCount(); ++i)
        if (CTaskData* item = FindDeep(map.FindAt(i)->second.m_Children, id)) return item;
    return nullptr;
}

// A vigilet's item map with results attached to its items; owns the results.
class Tree {
public:
    CTaskDataMap items;

    void Add(const CTaskData& item) { items.Insert(item.m_nId, item); }
    // Adds under a top-level item only; deeper children, such as item 9, are built by hand in
    // SetUp.
    void AddChild(int parent, const CTaskData& child) { items.Find(parent)->m_Children.Insert(child.m_nId, child); }

    // Attaches a result named `name` to item `id`.
    CTaskRunResultData* Result(int id, const char16_t* name, int type, const char16_t* element = u"",
                               bool filled = true) {
        // FindDeep lets results go on items at any depth, item 9 included.
        CTaskData* item = FindDeep(items, id);
        // The item gets its list with its first record and keeps it for later ones, so an item's
        // records stay in the order they were attached.
        if (!item->m_pResults) {
            m_lists.push_back(std::make_unique<CTaskRunResultList>());
            item->m_pResults = m_lists.back().get();
        }
        auto record = std::make_unique<CTaskRunResultData>();
        record->m_nType = type;
        record->m_bFilled = filled;
        record->m_strName = name;
        record->m_strElementName = element;
        item->m_pResults->push_back(record.get());
        // The Tree keeps ownership while the item and any selected list hold only raw pointers, so
        // the records live exactly as long as the Tree.
        m_records.push_back(std::move(record));
        return m_records.back().get();
    }

private:
    std::vector<std::unique_ptr<CTaskRunResultList>> m_lists;
    std::vector<std::unique_ptr<CTaskRunResultData>> m_records;
};

// Joins the names with single spaces in list order: {P3, E3} gives "P3 E3", and an empty list
// gives "".
std::string Names(const CSourceResultList& list) {
    std::string names;
    for (const CTaskRunResultData* r : list) names += (names.empty() ? "" : " ") + r->m_strName.ToUtf8();
    return names;
}

constexpr int kGlobal = 1, kDownload = 2, kKeywords = 3, kSave = 10, kContext = 12;

// 1 Global, 2 download A, 3 download B, 4 keywords group {5 save}, 6 save, 7 context group
// {8 save {9 save nested deeper}}.
class SourceResolutionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Id "{VID}" of this Global item is what CollectSourceResults stamps into the selected
        // records.
        tree.Add(Item(1, kGlobal, {Param(PARAM_ID_NAME, u"Vig"), Param(PARAM_ID_VIGILET_ID, u"{VID}")}));
        tree.Add(Item(2, kDownload));
        tree.Add(Item(3, kDownload));
        tree.Add(Item(4, kKeywords));
        tree.AddChild(4, Item(5, kSave));
        tree.Add(Item(6, kSave));
        CTaskData group = Item(7, kContext);
        CTaskData middle = Item(8, kSave);
        middle.m_Children.Insert(9, Item(9, kSave));
        group.m_Children.Insert(8, middle);
        tree.Add(group);

        // Item 2 holds a page, two page elements, an error record and an unfilled page; the cases
        // only ever select P2, E2a and E2b, so error and unfilled records count as no result.
        tree.Result(2, u"P2", RESULT_TYPE_HTML);
        tree.Result(2, u"E2a", RESULT_TYPE_PAGEELEMENT, u"Price");
        tree.Result(2, u"E2b", RESULT_TYPE_PAGEELEMENT, u"Title");
        tree.Result(2, u"X2", RESULT_TYPE_ERROR);
        tree.Result(2, u"U2", RESULT_TYPE_HTML, u"", false);
        tree.Result(3, u"P3", RESULT_TYPE_HTML);
        // "PRICE" here against "Price" on item 2 lets the element cases show that element names
        // match ignoring case.
        tree.Result(3, u"E3", RESULT_TYPE_PAGEELEMENT, u"PRICE");
        // With only this error record, item 5 is a previous task that yields nothing, as the case
        // for item 6 shows.
        tree.Result(5, u"N5", RESULT_TYPE_ERROR);  // a Save snapshot item's own record
        tree.Result(9, u"P9", RESULT_TYPE_HTML);
    }

    // Gives the running item the parameters of a case.
    void SetParams(int itemId, const std::vector<CParamData>& params) {
        // The old parameters are cleared so that no case inherits the parameters of an earlier
        // one.
        CTaskData* item = FindDeep(tree.items, itemId);
        item->m_Params.clear();
        int position = 1;
        for (const CParamData& p : params) item->AddParam(p, position++);
    }

    Tree tree;
};

TEST_F(SourceResolutionTest, SourceTypesOverAnItemTree) {
    struct Case {
        const char* what;
        int itemId;
        int code;
        std::vector<CParamData> params;
        bool ok;
        std::string selected;
    };
    const CParamData pageYes = Param(PARAM_ID_SAVE_PAGE_AS_SNAPSHOT, u"Yes");
    const CParamData pageNo = Param(PARAM_ID_SAVE_PAGE_AS_SNAPSHOT, u"no");
    // Each case gives the running item, the source type and its parameters, then the expected
    // return and the selected names in order. Example: "all previous" from item 6 walks back over
    // 5 (only an error), 4 (a group), 3 and 2, giving "P3 P2"; with the page flag on, each task's
    // page comes right before its elements, as in "P3 E3 P2 E2a E2b".
    const Case cases[] = {
        {"previous task inside a group passes over the group", 5, SOURCE_PREVIOUS_TASK, {}, true, "P3"},
        {"elements of the previous task", 5, SOURCE_ALL_ELEMENTS_IN_PREVIOUS, {}, true, "E3"},
        {"elements of the previous task with the page", 5, SOURCE_ALL_ELEMENTS_IN_PREVIOUS, {pageYes}, true, "P3 E3"},
        {"previous task right after the Global item", 2, SOURCE_PREVIOUS_TASK, {}, true, ""},
        {"previous task of the top-level save is the save in the group", 6, SOURCE_PREVIOUS_TASK, {}, true, ""},
        {"all previous: nearest first, no elements", 6, SOURCE_ALL_PREVIOUS_TASKS, {}, true, "P3 P2"},
        {"all elements of all previous", 6, SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS, {}, true, "E3 E2a E2b"},
        {"all elements of all previous with pages",
         6,
         SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS,
         {pageYes},
         true,
         "P3 E3 P2 E2a E2b"},
        {"\"no\" in other capitals leaves the page flag off",
         6,
         SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS,
         {pageNo},
         true,
         "E3 E2a E2b"},
        {"everything of all previous", 6, SOURCE_ALL_PREVIOUS_WITH_ELEMENTS, {}, true, "P3 E3 P2 E2a E2b"},
        {"specified tasks, listed twice",
         6,
         SOURCE_SPECIFIED_TASKS,
         {Param(PARAM_ID_TASK_ID, u"3;;2 , 3")},
         true,
         "P3 P2 P3"},
        {"specified element ignoring case",
         6,
         SOURCE_SPECIFIED_ELEMENT_IN_TASKS,
         {Param(PARAM_ID_TASK_ID, u"2, 3"), Param(PARAM_ID_MONITORING_ELEMENT, u"price")},
         true,
         "E2a E3"},
        {"specified element with pages",
         6,
         SOURCE_SPECIFIED_ELEMENT_IN_TASKS,
         {Param(PARAM_ID_TASK_ID, u"2, 3"), Param(PARAM_ID_MONITORING_ELEMENT, u"Price"), pageYes},
         true,
         "P2 E2a P3 E3"},
        {"specified element without an element name",
         6,
         SOURCE_SPECIFIED_ELEMENT_IN_TASKS,
         {Param(PARAM_ID_TASK_ID, u"2"), pageYes},
         true,
         ""},
        {"all elements of a specified task",
         6,
         SOURCE_ALL_ELEMENTS_IN_TASKS,
         {Param(PARAM_ID_TASK_ID, u"3")},
         true,
         "E3"},
        {"a listed item one level below the order is found",
         6,
         SOURCE_SPECIFIED_TASKS,
         {Param(PARAM_ID_TASK_ID, u"9 99")},
         true,
         "P9"},
        {"no positive id fails", 6, SOURCE_SPECIFIED_TASKS, {Param(PARAM_ID_TASK_ID, u"0, -2")}, false, ""},
        {"no task-id parameter selects nothing", 6, SOURCE_SPECIFIED_TASKS, {}, true, ""},
        {"an unknown code selects nothing", 6, 42, {}, true, ""},
        {"an item nested deeper than one level fails", 9, SOURCE_ALL_PREVIOUS_WITH_ELEMENTS, {}, false, ""},
        {"a missing item fails", 99, SOURCE_ALL_PREVIOUS_WITH_ELEMENTS, {}, false, ""},
    };
    for (const Case& c : cases) {
        // Item 99 does not exist, so its case puts its empty parameters on item 6 instead.
        SetParams(c.itemId == 99 ? 6 : c.itemId, c.params);
        CSourceResultList out;
        // "No" is the text that leaves the page flag off; the pageNo case passes "no" and selects
        // as if the flag were off, so this comparison ignores case.
        const bool ok = CSourceResolution::CollectSourceResults(c.code, &tree.items, c.itemId, out, u"No");
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(Names(out), c.selected) << c.what;
        // On success, each selected record carries the Global item's Id.
        for (const CTaskRunResultData* r : out) EXPECT_EQ(r->m_strGtid, CString(u"{VID}")) << c.what;
    }
}

TEST_F(SourceResolutionTest, EarlierRecordsInTheListAreStampedToo) {
    CTaskRunResultData earlier;
    // The list already holds a record before the call; the stamp covers the whole list, not only
    // the records this call appends.
    CSourceResultList out{&earlier};
    EXPECT_TRUE(CSourceResolution::CollectSourceResults(SOURCE_ALL_PREVIOUS_TASKS, &tree.items, 6, out, u"No"));
    EXPECT_EQ(earlier.m_strGtid, CString(u"{VID}"));
}

TEST(SourceResolutionWalks, WalkPastTheStartFailsAndKeepsWhatItTookUnstamped) {
    // The Global item (smallest id) stands after the running item, so no walk meets it.
    Tree tree;
    tree.Add(Item(4, kDownload));
    tree.Add(Item(5, kSave));
    tree.Add(Item(1, kGlobal, {Param(PARAM_ID_VIGILET_ID, u"{VID}")}));
    tree.Result(4, u"P4", RESULT_TYPE_HTML);

    CSourceResultList out;
    // Walking back from item 5 takes item 4's page, then reaches the start without meeting the
    // Global item and fails.
    EXPECT_FALSE(CSourceResolution::CollectSourceResults(SOURCE_ALL_PREVIOUS_TASKS, &tree.items, 5, out, u"No"));
    ASSERT_EQ(Names(out), "P4");
    // The stamp is applied only on success, so the record taken before the failure keeps an empty
    // Id.
    EXPECT_TRUE(out[0]->m_strGtid.IsEmpty());

    // The previous task is found before the walk would leave the order.
    out.clear();
    // The previous task stops at item 4 and succeeds; the stamp is still "{VID}" although the
    // Global item stands after item 5.
    EXPECT_TRUE(CSourceResolution::CollectSourceResults(SOURCE_PREVIOUS_TASK, &tree.items, 5, out, u"No"));
    EXPECT_EQ(Names(out), "P4");
    EXPECT_EQ(out[0]->m_strGtid, CString(u"{VID}"));

    // The first item of the order has nothing before it.
    out.clear();
    // From item 4, the first item of the order, the all-previous walk fails at once, while the
    // previous-task walk succeeds with nothing selected.
    EXPECT_FALSE(
        CSourceResolution::CollectSourceResults(SOURCE_ALL_PREVIOUS_WITH_ELEMENTS, &tree.items, 4, out, u"No"));
    EXPECT_TRUE(CSourceResolution::CollectSourceResults(SOURCE_PREVIOUS_TASK, &tree.items, 4, out, u"No"));
    EXPECT_TRUE(out.empty());

    // Only groups before the running item: the previous-task walk runs past the start.
    Tree groups;
    groups.Add(Item(7, kKeywords));
    groups.Add(Item(8, kSave));
    groups.Add(Item(1, kGlobal));
    // Group 7 is passed over, so no task stands before item 8 and the previous-task walk fails.
    EXPECT_FALSE(CSourceResolution::CollectSourceResults(SOURCE_PREVIOUS_TASK, &groups.items, 8, out, u"No"));

    // Nothing to walk at all.
    CTaskDataMap empty;
    // An empty map and a null map both give true, unlike a missing item in a non-empty map.
    EXPECT_TRUE(CSourceResolution::CollectSourceResults(SOURCE_PREVIOUS_TASK, &empty, 1, out, u"No"));
    EXPECT_TRUE(CSourceResolution::CollectSourceResults(SOURCE_PREVIOUS_TASK, nullptr, 1, out, u"No"));
}

// Texts match ignoring case but not surrounding blanks, and only the system's own spellings, such
// as "Specifed", match; any other text, the empty one included, gives code 0.
TEST(SourceResolutionTexts, SourceTypeTexts) {
    const struct {
        const char16_t* text;
        int code;
    } cases[] = {
        {u"Previous task", 0},
        {u"ALL PREVIOUS TASKS", 1},
        {u"Specifed tasks", 2},
        {u"Specifed monitoring element in specifed task", 3},
        {u"All monitoring elements in specifed task", 4},
        {u"All monitoring element in previous task", 5},
        {u"all monitoring element in all previous tasks", 6},
        {u"All previous task with all monitoring elements", 7},
        {u" All previous tasks", 0},  // no trimming
        {u"Specified tasks", 0},      // the system's own spelling only
        {u"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSourceResolution::ParseSourceType(c.text), c.code) << CString(c.text).ToUtf8();
    // Each code's text parses back to that code.
    for (int code = 0; code < kSourceTypeCount; ++code)
        EXPECT_EQ(CSourceResolution::ParseSourceType(CSourceResolution::SourceTypeText(code)), code);
    // Code 8 is one past the last one.
    EXPECT_TRUE(CSourceResolution::SourceTypeText(8).IsEmpty());
}

// Tokens that are not numbers are skipped ("x"), a token's leading digits count ("7abc" gives 7),
// a leading '+' is accepted, and ids of 0 or below are dropped; the result is true only when an id
// was appended.
TEST(SourceResolutionTexts, TaskIdLists) {
    const struct {
        const char16_t* text;
        bool ok;
        std::vector<int> ids;
    } cases[] = {
        {u"3;;5 , 3", true, {3, 5, 3}},
        {u"x, 4", true, {4}},
        {u"0, -2", false, {}},
        {u"", false, {}},
        {u"12", true, {12}},
        {u"7abc,+8;", true, {7, 8}},
        {u"2, 3, 10", true, {2, 3, 10}},
    };
    for (const auto& c : cases) {
        // The list starts with -1, so the checks show that ids are appended after existing content
        // and that a failed parse leaves that content untouched.
        std::vector<int> ids{-1};
        EXPECT_EQ(CSourceResolution::ParseTaskIdList(c.text, ids), c.ok) << CString(c.text).ToUtf8();
        std::vector<int> expected{-1};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(ids, expected) << CString(c.text).ToUtf8();
    }
}

// Top-level items (6) and children of top-level items (5 under 4, 8 under 7) are found, but not
// item 9, a grandchild; a null map gives null.
TEST_F(SourceResolutionTest, FindItemInMapLooksOneLevelDeep) {
    EXPECT_EQ(CSourceResolution::FindItemInMap(&tree.items, 6)->m_nId, 6);
    EXPECT_EQ(CSourceResolution::FindItemInMap(&tree.items, 5)->m_nId, 5);
    EXPECT_EQ(CSourceResolution::FindItemInMap(&tree.items, 8)->m_nId, 8);
    EXPECT_EQ(CSourceResolution::FindItemInMap(&tree.items, 9), nullptr);
    EXPECT_EQ(CSourceResolution::FindItemInMap(nullptr, 1), nullptr);
}

}  // namespace
