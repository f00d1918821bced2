// The property pane's decisions: a property per parameter type, the show rules, the groups and the
// writing back of changed values.
#include "EditorTestKit.h"
#include "TaskGridModel.h"
#include "TaskPickerModel.h"

using mq::test::CEditorFixture;
using mq::test::MakeParam;
using namespace mq::vigilets;

namespace {

// Adds a grid model to the editor fixture. Each Item call rebuilds the grid from the item it
// inserts, so a test sees the properties of the item it added last.
class GridModel : public CEditorFixture {
protected:
    // An item of the parameters in position order, inserted into the editor and selected.
    CTaskData& Item(int type, const std::vector<CParamData>& params) {
        // A vigilet is started only when there is no root node yet. Later Item calls in the same
        // test add sibling items under that one root.
        if (!m_editor->GetRootNode()) m_editor->OnNew();
        const int id = m_model.AddTaskItem(type);
        CTaskData& item = *m_model.GetTaskItems().Find(id);
        int position = 0;
        // Positions start at 1 and follow the vector's order. The show rules only look at
        // parameters in lower positions, so this order decides which rules can see which values.
        for (const CParamData& p : params) item.AddParam(p, ++position);
        // The item is inserted under the root and selected before the build, so the editor's
        // selection and the built grid refer to the same item.
        m_editor->Select(m_model.InsertItemIntoTree(id, m_editor->GetRootNode(), &m_tree));
        // The 87 is the count passed to Build. A type 9 property gets exactly that many icon
        // options, "Icon 01" to "Icon 87".
        m_grid.Build(item, m_model, 87, m_editor->GetFocusOnOpen());
        return item;
    }
    CTaskGridModel m_grid;
};

TEST_F(GridModel, EveryParameterTypeGetsItsProperty) {
    const struct {
        int type;
        const char16_t* value;
        EPropertyKind kind;
        size_t options;
        const char* firstOption;
        const char* shown;  // the value shown
    } cases[] = {
        {1, u"abc", EPropertyKind::Text, 0, "", "abc"},
        {2, u"a\nb", EPropertyKind::MultiEdit, 0, "", "a\nb"},
        {3, u"12x", EPropertyKind::Number, 0, "", "12"},
        {4, u"", EPropertyKind::Text, 1, "002", ""},
        {5, u"Every day", EPropertyKind::Text, 20, "Each hour", "Every day"},
        {6, u"01/02/2024 10:00", EPropertyKind::MultiEdit, 0, "", "01/02/2024 10:00"},
        {7, u"/a.wav", EPropertyKind::MultiEdit, 0, "", "/a.wav"},
        {8, u"/a", EPropertyKind::MultiEdit, 0, "", "/a"},
        {9, u"", EPropertyKind::IconList, 87, "Icon 01", "0"},
        {10, u"Yes", EPropertyKind::Text, 2, "Yes", "Yes"},
        {11, u"Fade", EPropertyKind::Text, 4, "No animation", "Fade"},
        {12, u"Previous task", EPropertyKind::Text, 8, "Previous task", "Previous task"},
        {13, u"Equal", EPropertyKind::Text, 4, "Contain", "Equal"},
        {14, u"High", EPropertyKind::Text, 3, "Low", "High"},
        {15, u"It's not used", EPropertyKind::Text, 2, "It's not used", "It's not used"},
        {16, u"http://a", EPropertyKind::MultiEdit, 0, "", "http://a"},
        {17, u"Or", EPropertyKind::Text, 2, "And", "Or"},
        {18, u"", EPropertyKind::Text, 2, "Run next vigilet task", ""},
        {19, u"", EPropertyKind::Text, 3, "Save all messages", ""},
        {20, u"", EPropertyKind::Text, 2, "Remove from page", ""},
        {21, u"", EPropertyKind::Text, 3, "Download to local disk", ""},
        {22, u"", EPropertyKind::Text, 2, "Don't use page elements", ""},
        {23, u"<MonitoringItems />", EPropertyKind::MultiEdit, 0, "",
         "Don't have monitoring items. Click \"...\" for adding items."},
        {24, u"x", EPropertyKind::Text, 0, "", "x"},
        {25, u"16777471", EPropertyKind::Color, 0, "", "255"},
        {26, u"No", EPropertyKind::Text, 2, "Yes", "No"},
    };
    // Ids are 100 plus the type, so a property's id tells which case it came from.
    std::vector<CParamData> params;
    for (const auto& c : cases) params.push_back(MakeParam(100 + c.type, c.type, u"p", c.value));
    // Types 0 and 27 get no property. The string after them still does, so an unknown type is
    // skipped without ending the build.
    params.push_back(MakeParam(200, 0, u"none"));
    params.push_back(MakeParam(201, 27, u"beyond"));
    params.push_back(MakeParam(202, PARAM_TYPE_STRING, u"after", u"shown"));
    Item(TASK_TYPE_SAVE_SNAPSHOT, params);
    // There is one property per case plus the one for id 202; the ids 200 and 201 add nothing.
    ASSERT_EQ(m_grid.Properties().size(), std::size(cases) + 1) << "nothing for a type outside 1-26";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CGridProperty& p = m_grid.Properties()[i];
        SCOPED_TRACE(cases[i].type);
        EXPECT_EQ(p.id, 100 + cases[i].type);
        EXPECT_EQ(p.kind, cases[i].kind);
        EXPECT_EQ(p.options.size(), cases[i].options);
        if (!p.options.empty()) {
            EXPECT_EQ(p.options.front().ToUtf8(), cases[i].firstOption);
        }
        // For the number type, "12x" shows as "12": the trailing non-digit is not shown. An empty
        // icon value shows "0", and an empty item list for type 23 shows the hint text instead.
        EXPECT_EQ(p.value.ToUtf8(), cases[i].shown);
        // Only the type 23 property is flagged as a page-elements property.
        EXPECT_EQ(p.pageElements, cases[i].type == 23);
    }
    EXPECT_EQ(m_grid.Properties().back().id, 202);
    EXPECT_EQ(m_grid.Find(109)->options.back().ToUtf8(), "Icon 87");
}

TEST_F(GridModel, ShowRulesLookAtLowerPositionsIgnoringCase) {
    // Every parameter built here starts hidden. Any property found shown afterwards was turned on
    // by a rule that looked at a lower position.
    auto hidden = [](int id, int type, const char16_t* value = u"") {
        CParamData p = MakeParam(id, type, u"p", value);
        p.m_bHidden = true;
        return p;
    };
    // The task id sits at position 1, below the source type at position 2. The rules compare
    // "MONITORING", "yes" and the page-elements choice to their texts without regard to case.
    Item(TASK_TYPE_CONTEXT_ANALYSIS_GROUP,
         {hidden(PARAM_ID_TASK_ID, PARAM_TYPE_TASKID),  // before 27: its rule cannot see it
          MakeParam(PARAM_ID_SOURCE_TYPE, PARAM_TYPE_LOGICALSOURCE, u"s",
                    u"specifed MONITORING element in specifed task"),
          hidden(PARAM_ID_MONITORING_ELEMENT, PARAM_TYPE_PAGEELEMENTNAME),
          hidden(PARAM_ID_SAVE_PAGE_AS_SNAPSHOT, PARAM_TYPE_LOGICAL2),
          MakeParam(PARAM_ID_USE_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTCOMBO, u"u", u"Use page elements for this page"),
          hidden(PARAM_ID_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTSOURCE),
          MakeParam(PARAM_ID_USE_KEYWORDS_HIGHLIGHT, PARAM_TYPE_LOGICAL, u"k", u"yes"),
          hidden(PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR, PARAM_TYPE_COLOR),
          hidden(PARAM_ID_NEW_CONTEXT_COLOR, PARAM_TYPE_COLOR),
          MakeParam(PARAM_ID_USE_MIN_CHANGES_LIMIT, PARAM_TYPE_LOGICAL, u"m", u"No"),
          hidden(PARAM_ID_MIN_CHANGES_LIMIT, PARAM_TYPE_NUMBER)});
    // The keyword colour follows the lower-case "yes". The new-context colour stays hidden under
    // the same rule set, and the minimum limit stays hidden under "No".
    const std::pair<int, bool> expected[] = {{PARAM_ID_TASK_ID, false},
                                             {PARAM_ID_MONITORING_ELEMENT, true},
                                             {PARAM_ID_SAVE_PAGE_AS_SNAPSHOT, true},
                                             {PARAM_ID_PAGE_ELEMENTS, true},
                                             {PARAM_ID_KEYWORDS_HIGHLIGHT_COLOR, true},
                                             {PARAM_ID_NEW_CONTEXT_COLOR, false},
                                             {PARAM_ID_MIN_CHANGES_LIMIT, false}};
    for (const auto& [id, shown] : expected) EXPECT_EQ(m_grid.Find(id)->shown, shown) << id;

    // A number without property 51 is shown; one with it follows "Yes".
    Item(TASK_TYPE_SAVE_SNAPSHOT, {hidden(PARAM_ID_MIN_CHANGES_LIMIT, PARAM_TYPE_NUMBER)});
    EXPECT_TRUE(m_grid.Find(PARAM_ID_MIN_CHANGES_LIMIT)->shown);
}

TEST_F(GridModel, SpinRangesAndDropDownOnlyOptions) {
    // A minimum or maximum of -1 leaves that end of the range open.
    auto param = [](int id, int type, bool editable, const char16_t* value, int minimum = -1, int maximum = -1) {
        CParamData p = MakeParam(id, type, u"p", value);
        p.m_bEditable = editable;
        p.m_nMinValue = minimum;
        p.m_nMaxValue = maximum;
        return p;
    };
    Item(TASK_TYPE_SAVE_SNAPSHOT,
         {param(101, PARAM_TYPE_NUMBER, true, u"5", 1, 99), param(102, PARAM_TYPE_NUMBER, true, u"5", 1, -1),
          param(103, PARAM_TYPE_NUMBER, true, u"5", -1, 99), param(104, PARAM_TYPE_PRIORITY, false, u"high"),
          param(105, PARAM_TYPE_PRIORITY, true, u"High"), param(106, PARAM_TYPE_STRING, false, u"fixed"),
          param(107, PARAM_TYPE_LOGICAL, false, u"Maybe"), param(108, PARAM_TYPE_LOGICAL, false, u"")});
    // A spin range needs both ends. With only one end given, both spin fields stay at -1.
    const struct {
        int id;
        int spinMin, spinMax;
        bool dropDownOnly;
    } cases[] = {
        {101, 1, 99, false},                         // both ends: a spin control with that range
        {102, -1, -1, false}, {103, -1, -1, false},  // one end only: none
        {104, -1, -1, true},                         // options not typed in place: chosen only
        {105, -1, -1, false},                        // editable options: typed or chosen
        {106, -1, -1, false},                        // no options: a read-only text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CGridProperty* p = m_grid.Find(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->spinMin, c.spinMin);
        EXPECT_EQ(p->spinMax, c.spinMax);
        EXPECT_EQ(p->dropDownOnly, c.dropDownOnly);
    }

    // The drop-down shows the value among the options, ignoring case; a value that is none of
    // them is offered after them; an empty value shows none.
    std::vector<CString> choices;
    // The returned index is where the value sits among the options. The lower-case "high" matches
    // "High" at index 2, and the list stays the three priority texts.
    EXPECT_EQ(CTaskGridModel::DropDownChoices(*m_grid.Find(104), choices), 2);
    EXPECT_EQ(choices, (std::vector<CString>{u"Low", u"Normal", u"High"}));
    // A logical value that is neither option is appended after "Yes" and "No", and its index, 2,
    // is returned.
    EXPECT_EQ(CTaskGridModel::DropDownChoices(*m_grid.Find(107), choices), 2);
    EXPECT_EQ(choices, (std::vector<CString>{u"Yes", u"No", u"Maybe"}));
    // An empty value selects nothing (-1) and adds nothing, so only the two options remain.
    EXPECT_EQ(CTaskGridModel::DropDownChoices(*m_grid.Find(108), choices), -1);
    EXPECT_EQ(choices.size(), 2u);
}

TEST_F(GridModel, TheGlobalParametersInFourGroupsWithNameFocused) {
    m_editor->OnNew();
    // The root item holds the global parameters. Building it with the editor's focus-on-open flag
    // set makes the name the focused property.
    m_grid.Build(*m_editor->GetRootItem(), m_model, 87, m_editor->GetFocusOnOpen());
    std::vector<std::string> groups;
    for (const CString& g : m_grid.Groups()) groups.push_back(g.ToUtf8());
    EXPECT_EQ(groups, (std::vector<std::string>{"Main", "Date and time", "Other", "System"}));
    // The global parameters make 15 properties. Logging type is built but hidden, and the creation
    // date is shown but disabled.
    EXPECT_EQ(m_grid.Properties().size(), 15u);
    EXPECT_FALSE(m_grid.Find(PARAM_ID_LOGGING_TYPE)->shown);
    EXPECT_FALSE(m_grid.Find(PARAM_ID_CREATED)->enabled);
    EXPECT_EQ(m_grid.GetFocusProperty(), PARAM_ID_NAME);
    // The name property asks to be reselected, and the file name property opens a dialog.
    EXPECT_TRUE(m_grid.Find(PARAM_ID_NAME)->reselect);
    EXPECT_TRUE(m_grid.Find(PARAM_ID_VIGILET_FILENAME)->openDialog);
    m_editor->ClearFocusOnOpen();
    // Once the editor's focus flag is cleared and false is passed, the build names no property to
    // focus.
    m_grid.Build(*m_editor->GetRootItem(), m_model, 87, false);
    EXPECT_EQ(m_grid.GetFocusProperty(), -1);
}

// A change reaches the item whose properties the grid was built from and that item's node, also
// when the selection has moved on before the change comes (a value committed on the way out).
TEST_F(GridModel, AChangeGoesToTheItemShown) {
    // Reset rebuilds the fixture with this setting, so OnNew below creates an error group as the
    // root's first child (item 2).
    m_settings.addErrorGroup = true;
    Reset();
    m_editor->OnNew();
    const HTREEITEM root = m_tree.GetRootItem();
    m_grid.Build(*m_editor->GetRootItem(), m_model, 87, false);
    // The grid is tied to item 1 and the root node. Moving the selection to the group afterwards
    // does not move that tie.
    m_grid.SetShownItem(1, root);
    const HTREEITEM group = m_tree.GetChildItem(root);
    m_editor->Select(group);
    // The change lands on item 1 and the root's text. The group's name and node text stay "Error
    // group".
    m_grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"Prices");
    EXPECT_EQ(Value(1, PARAM_ID_NAME).ToUtf8(), "Prices");
    EXPECT_EQ(m_tree.GetItemText(root, 0).ToUtf8(), "Prices");
    EXPECT_EQ(Value(2, PARAM_ID_NAME).ToUtf8(), "Error group");
    EXPECT_EQ(m_tree.GetItemText(group, 0).ToUtf8(), "Error group");

    // A cleared grid writes nowhere.
    m_grid.Clear();
    m_grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"Lost");
    EXPECT_EQ(Value(1, PARAM_ID_NAME).ToUtf8(), "Prices");
    EXPECT_EQ(Value(2, PARAM_ID_NAME).ToUtf8(), "Error group");
}

TEST_F(GridModel, WritingBack) {
    m_editor->OnNew();
    m_grid.Build(*m_editor->GetRootItem(), m_model, 87, false);
    // A new vigilet's name renames its node and its file.
    CGridEffects e = m_grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"Prices");
    EXPECT_EQ(m_tree.GetItemText(m_tree.GetRootItem(), 0).ToUtf8(), "Prices");
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), Folder() + "Prices.ql_vigilet");
    EXPECT_EQ(m_grid.Find(PARAM_ID_VIGILET_FILENAME)->value.ToUtf8(), Folder() + "Prices.ql_vigilet");
    EXPECT_EQ(e.refreshed, std::vector<int>{PARAM_ID_VIGILET_FILENAME});
    // The description goes to the root node's column 2 text, line break included.
    m_grid.ApplyChange(*m_editor, PARAM_ID_DESCRIPTION, u"two\nlines");
    EXPECT_EQ(m_tree.GetItemText(m_tree.GetRootItem(), 2).ToUtf8(), "two\nlines");

    // The end date: a date chosen, then the dialog cancelled.
    e = m_grid.ApplyChange(*m_editor, PARAM_ID_END_DATE, u"Specified date...");
    EXPECT_TRUE(e.askEndDate);
    SYSTEMTIME date;
    // Only month, day and year are set. They come back as "03/04/2030", month first and two digits
    // each.
    date.wMonth = 3, date.wDay = 4, date.wYear = 2030;
    m_grid.EndDateAnswer(*m_editor, date);
    EXPECT_EQ(Value(1, PARAM_ID_END_DATE).ToUtf8(), "03/04/2030");
    m_grid.ApplyChange(*m_editor, PARAM_ID_END_DATE, u"Specified date...");
    // An empty answer (a cancelled dialog) keeps the earlier date, both in the item and in the
    // grid's shown value.
    m_grid.EndDateAnswer(*m_editor, std::nullopt);
    EXPECT_EQ(Value(1, PARAM_ID_END_DATE).ToUtf8(), "03/04/2030");
    EXPECT_EQ(m_grid.Find(PARAM_ID_END_DATE)->value.ToUtf8(), "03/04/2030");
    // The property's original becomes the new value, so the grid never shows it as changed.
    m_grid.ApplyChange(*m_editor, PARAM_ID_END_DATE, u"It's not used");
    EXPECT_EQ(m_grid.Find(PARAM_ID_END_DATE)->original.ToUtf8(), "It's not used") << "never shown as changed";

    // An opened vigilet keeps its file.
    m_editor->SetNewVigilet(false);
    m_grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"Other");
    EXPECT_EQ(Value(1, PARAM_ID_VIGILET_FILENAME).ToUtf8(), Folder() + "Prices.ql_vigilet");

    // The colour text is the decimal number of blue, green and red packed with red in the lowest
    // byte: 0x563412 for red 0x12, green 0x34, blue 0x56.
    EXPECT_EQ(CTaskGridModel::ColorText(0x12, 0x34, 0x56).ToUtf8(), std::to_string(0x563412));

    // Dependent properties shown exactly while their rule holds.
    CTaskData& item = Item(TASK_TYPE_CONTEXT_ANALYSIS_GROUP,
                           {MakeParam(PARAM_ID_SOURCE_TYPE, PARAM_TYPE_LOGICALSOURCE, u"s", u"Previous task"),
                            MakeParam(PARAM_ID_TASK_ID, PARAM_TYPE_TASKID, u"t"),
                            MakeParam(PARAM_ID_MONITORING_ELEMENT, PARAM_TYPE_PAGEELEMENTNAME, u"m"),
                            MakeParam(PARAM_ID_USE_MIN_CHANGES_LIMIT, PARAM_TYPE_LOGICAL, u"u", u"No"),
                            MakeParam(PARAM_ID_MIN_CHANGES_LIMIT, PARAM_TYPE_NUMBER, u"n", u"1")});
    // Changing the source shows the task id and hides the monitoring element. The effects select
    // the newly shown task id and open it for editing.
    e = m_grid.ApplyChange(*m_editor, PARAM_ID_SOURCE_TYPE, u"Specifed tasks");
    EXPECT_TRUE(m_grid.Find(PARAM_ID_TASK_ID)->shown);
    EXPECT_FALSE(m_grid.Find(PARAM_ID_MONITORING_ELEMENT)->shown);
    EXPECT_EQ(e.select, PARAM_ID_TASK_ID);
    EXPECT_TRUE(e.edit);
    EXPECT_EQ(item.FindParam(PARAM_ID_SOURCE_TYPE)->m_strValue.ToUtf8(), "Specifed tasks");
    // The upper-case "YES" counts as yes: the limit is shown and selected. "No" hides it again.
    e = m_grid.ApplyChange(*m_editor, PARAM_ID_USE_MIN_CHANGES_LIMIT, u"YES");
    EXPECT_TRUE(m_grid.Find(PARAM_ID_MIN_CHANGES_LIMIT)->shown);
    EXPECT_EQ(e.select, PARAM_ID_MIN_CHANGES_LIMIT);
    m_grid.ApplyChange(*m_editor, PARAM_ID_USE_MIN_CHANGES_LIMIT, u"No");
    EXPECT_FALSE(m_grid.Find(PARAM_ID_MIN_CHANGES_LIMIT)->shown);
}

// A value longer than its maximum (a name of 10 MB written by hand) shows as far as the maximum
// allows, never ending in half a surrogate pair; the item keeps the whole value until the user
// changes it, then takes the change.
TEST_F(GridModel, AValueLongerThanItsMaximumShowsCutAndStaysWholeUntilChanged) {
    m_editor->OnNew();
    CParamData& name = *m_editor->GetRootItem()->FindParam(PARAM_ID_NAME);
    // The name's maximum size is 255, so the grid's value is cut to that length.
    ASSERT_EQ(name.m_nMaxSize, 255);
    // 10u << 20 is 10,485,760 UTF-16 units.
    const CString whole(std::u16string(10u << 20, u'W'));
    name.SetValue(whole);
    m_grid.Build(*m_editor->GetRootItem(), m_model, 87, false);
    EXPECT_EQ(m_grid.Find(PARAM_ID_NAME)->value, CString(std::u16string(255, u'W')));
    // The original equals the cut value, so the cut alone does not count as a change.
    EXPECT_EQ(m_grid.Find(PARAM_ID_NAME)->original, m_grid.Find(PARAM_ID_NAME)->value);
    EXPECT_EQ(Value(1, PARAM_ID_NAME), whole);
    // Changing another property leaves the name alone; the item keeps its whole value.
    m_grid.ApplyChange(*m_editor, PARAM_ID_DESCRIPTION, u"Another value changed");
    EXPECT_EQ(Value(1, PARAM_ID_NAME), whole);

    // 254 W's plus one emoji make 256 units. A cut at 255 would keep only the first half of the
    // surrogate pair, so the shown value stops at 254.
    name.SetValue(CString(std::u16string(254, u'W') + u"\U0001F600"));
    m_grid.Build(*m_editor->GetRootItem(), m_model, 87, false);
    EXPECT_EQ(m_grid.Find(PARAM_ID_NAME)->value, CString(std::u16string(254, u'W')));

    m_grid.ApplyChange(*m_editor, PARAM_ID_NAME, u"Prices");
    EXPECT_EQ(Value(1, PARAM_ID_NAME).ToUtf8(), "Prices");
}

TEST_F(GridModel, TaskIdsAreTheIdsInTheMapAfterARemoval) {
    m_editor->OnNew();
    // Three tasks are added under the root; the first one is then selected and removed.
    for (int i = 0; i < 3; ++i) Add(TASK_TYPE_TERMINATE_VIGILET, m_tree.GetRootItem());
    m_editor->Select(Child(m_tree.GetRootItem(), 0));
    // The queued IDYES answers the removal's question, so the removal goes ahead.
    m_seams.answers = {IDYES};
    m_editor->OnRemoveItem();
    std::vector<std::string> ids;
    for (const CString& t : CTaskGridModel::TaskIdOptions(m_model)) ids.push_back(t.ToUtf8());
    // The options are the ids left in the map, as three-digit texts. The two remaining tasks keep
    // their ids, "003" and "004"; nothing is renumbered.
    EXPECT_EQ(ids, (std::vector<std::string>{"003", "004"}));
}

TEST_F(GridModel, PageElementsButton) {
    auto item = [&](const char16_t* url, const char16_t* base) -> CTaskData& {
        return Item(TASK_TYPE_DOWNLOAD_WEB_PAGE,
                    {MakeParam(PARAM_ID_URL, PARAM_TYPE_WEBURL, u"u", url),
                     MakeParam(PARAM_ID_SITE_BASE_URL, PARAM_TYPE_WEBURL, u"b", base),
                     MakeParam(PARAM_ID_PAGE_ELEMENTS, PARAM_TYPE_PAGEELEMENTSOURCE, u"e", u"<old/>")});
    };
    // With an empty address, the button shows message 551 and selects the URL property. The
    // constructor is not opened and nothing is returned.
    item(u"", u"");
    CGridEffects e;
    EXPECT_FALSE(m_grid.PageElementsButton(*m_editor, m_seams, e));
    EXPECT_EQ(m_seams.messages, (std::vector<std::string>{"551"}));
    EXPECT_EQ(e.select, PARAM_ID_URL);
    EXPECT_TRUE(m_seams.constructorAddress.empty());

    // No answer changes nothing.
    CTaskData& a = item(u"http://a/", u"http://a/");
    e = CGridEffects();
    EXPECT_FALSE(m_grid.PageElementsButton(*m_editor, m_seams, e));
    EXPECT_EQ(m_seams.constructorAddress, "http://a/");
    EXPECT_EQ(a.FindParam(PARAM_ID_PAGE_ELEMENTS)->m_strValue.ToUtf8(), "<old/>");

    // An answer from another page: 21 follows, and 39 when it named the old page or nothing.
    const struct {
        const char16_t* base;
        const char* expectedBase;
    } cases[] = {{u"http://a/", "http://b/"}, {u"", "http://b/"}, {u"http://site/", "http://site/"}};
    for (const auto& c : cases) {
        CTaskData& it = item(u"http://a/", c.base);
        // The answer comes from a different page, so the item's URL becomes that page's address.
        m_seams.pageAnswer = CPageElementsAnswer{u"<MonitoringItems>x</MonitoringItems>", u"http://b/"};
        e = CGridEffects();
        const std::optional<CString> answer = m_grid.PageElementsButton(*m_editor, m_seams, e);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ToUtf8(), "<MonitoringItems>x</MonitoringItems>");
        EXPECT_EQ(it.FindParam(PARAM_ID_URL)->m_strValue.ToUtf8(), "http://b/");
        EXPECT_EQ(it.FindParam(PARAM_ID_SITE_BASE_URL)->m_strValue.ToUtf8(), c.expectedBase);
        // The button only returns the elements. They reach the item through ApplyChange, like any
        // edited value.
        m_grid.ApplyChange(*m_editor, PARAM_ID_PAGE_ELEMENTS, *answer);
        EXPECT_EQ(it.FindParam(PARAM_ID_PAGE_ELEMENTS)->m_strValue.ToUtf8(), "<MonitoringItems>x</MonitoringItems>");
    }
}

// ---- The task item picker ----

class CTypesPlugin : public CPluginBase {
public:
    explicit CTypesPlugin(std::vector<int> types) : m_types(std::move(types)) {}
    // An index past the list returns 0. AcceptedTaskType refuses 0 (-1 below).
    int GetTaskTypeAt(int index) override { return index < static_cast<int>(m_types.size()) ? m_types[index] : 0; }
    std::vector<int> m_types;
};

// Builds one record per type, keyed by the type, with that type's text as its name and the plugin
// as the module object.
CModuleData Module(CPluginBase* plugin, const char16_t* name, std::vector<int> records) {
    CModuleData module;
    module.m_pObject = plugin;
    module.m_strModuleName = name;
    for (int type : records) {
        CTaskData record;
        record.m_nId = type;
        record.m_strName = CTaskBase::TaskTypeToText(type);
        module.m_TaskTypes.Insert(type, record);
    }
    return module;
}

std::vector<std::string> Names(const std::vector<CPickerNode>& nodes) {
    std::vector<std::string> names;
    for (const CPickerNode& n : nodes) names.push_back(n.name.ToUtf8());
    return names;
}

// Module nodes follow the map's key order (1, 3, 4), not the order in which modules were added.
// The system group comes last.
TEST(PickerModel, ModulesInCodeOrderThenTheSystemGroup) {
    CTaskBase::RegisterOptionTexts();
    CTypesPlugin web({2}), logic({3, 12, 99}), archive({10});
    CModuleMap modules;
    modules[4] = Module(&archive, u"Web page snapshot tasks", {10});
    modules[1] = Module(&web, u"Web tasks", {2});
    // Type 99 is offered by the plugin but has no record, so no node is made for it.
    modules[3] = Module(&logic, u"Analysis tasks", {3, 12});  // 99 has no record
    const std::vector<CPickerNode> nodes = BuildPickerNodes(modules, false);
    EXPECT_EQ(Names(nodes), (std::vector<std::string>{"Web tasks", "Analysis tasks", "Web page snapshot tasks",
                                                      "System groups and tasks"}));
    EXPECT_EQ(Names(nodes[1].children),
              (std::vector<std::string>{"Keywords analysis group", "Context analysis group"}));
    EXPECT_EQ(Names(nodes[3].children), (std::vector<std::string>{"Group", "Error group", "Terminate vigilet"}));
    // Module and group headers carry kNotATaskType. Only type nodes carry a type, such as 11 for
    // "Terminate vigilet".
    EXPECT_EQ(nodes[0].data, kNotATaskType);
    EXPECT_EQ(nodes[3].data, kNotATaskType);
    EXPECT_EQ(nodes[3].children[2].data, 11u);
    // The first type node of the first module is the one preselected.
    EXPECT_EQ(FirstModuleTypeNode(nodes), &nodes[0].children[0]);
    EXPECT_EQ(AcceptedTaskType(kNotATaskType), -1);
    EXPECT_EQ(AcceptedTaskType(0), -1);
    EXPECT_EQ(AcceptedTaskType(2), 2);

    // Inside a group: no group types.
    const std::vector<CPickerNode> inGroup = BuildPickerNodes(modules, true);
    EXPECT_TRUE(inGroup[1].children.empty());
    EXPECT_EQ(Names(inGroup[3].children), (std::vector<std::string>{"Terminate vigilet"}));

    // No modules: the system group only, nothing preselected.
    const std::vector<CPickerNode> none = BuildPickerNodes(CModuleMap(), false);
    EXPECT_EQ(Names(none), (std::vector<std::string>{"System groups and tasks"}));
    EXPECT_EQ(FirstModuleTypeNode(none), nullptr);
}

}  // namespace
