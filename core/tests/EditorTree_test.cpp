// The editor's item tree: a vigilet file read into the flat item map and the tree view, written
// back in tree order, and the images of the task types.
#include "TaskBase.h"

#include "CoreTestEnvironment.h"
#include "FileSystem.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Values are inserted without escaping, so callers pass only text free of quotes, ampersands and
// angle brackets.
std::string ParamXml(int id, const std::string& name, const std::string& value, const std::string& type = "string") {
    return "<Param name=\"" + name + "\" groupname=\"Main\" id=\"" + std::to_string(id) + "\" type=\"" + type +
           "\" value=\"" + value + "\" />";
}

// A TaskItem element; `id` empty leaves the attribute out.
std::string ItemXml(const std::string& type, const std::string& id, const std::string& name,
                    const std::string& description, const std::string& inner = "") {
    // Name (id 1), Description (id 2, multiline) and Type (id 24) come first; `inner` is placed
    // before the closing tag, so nested TaskItem elements become the item's children in the file.
    std::string xml = "<TaskItem type=\"" + type + "\"" + (id.empty() ? "" : " id=\"" + id + "\"") + ">";
    xml += ParamXml(1, "Name", name) + ParamXml(2, "Description", description, "multilinestring");
    xml += ParamXml(24, "Type", type);
    return xml + inner + "</TaskItem>";
}

// The file the vigilet in the editor's model is to be written to, as the user chooses it.
void ChooseFile(CTaskBase& model, const CString& path) {
    // Precondition: item 1 exists and has a vigilet filename parameter, as after a successful
    // load. Saving writes to this path, not to the file that was loaded.
    model.GetTaskItems().Find(1)->FindParam(PARAM_ID_VIGILET_FILENAME)->SetValue(path);
}

// An empty `file` leaves the filename parameter out, and withModified false leaves Modified out.
// Loading adds both, as the test for missing ids checks.
std::string GlobalXml(const std::string& name, const std::string& file, bool withModified = true) {
    // Name, description, type, then the file name and the times.
    std::string params = ParamXml(1, "Name", name) + ParamXml(2, "Description", "about", "multilinestring") +
                         ParamXml(24, "Type", "Global parameters") + ParamXml(19, "Created", "01/02/2024 10:00:00");
    if (!file.empty()) params += ParamXml(6, "Vigilet filename", file, "filename");
    if (withModified) params += ParamXml(20, "Modified", "01/02/2024 10:00:00");
    params += ParamXml(34, "Id", "{ID}");
    return "<TaskItem type=\"Global parameters\" id=\"1\">" + params + "</TaskItem>";
}

// Wraps the items in a Task root carrying a version attribute, after an XML declaration.
std::string Document(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Task ver=\"1.0.7.100\">" + items + "</Task>";
}

// A plug-in of module code 1 offering "Download web page" with an icon, and type 5 without one.
class CIconPlugin : public CPluginBase {
public:
    int GetModuleCode() override { return MODULE_CODE_WEB_PAGES; }
    // Only "Download web page" is found, at index 0; every other type gets -1, so the model falls
    // back on its own images for it.
    int FindTaskTypeIndex(int taskType) override { return taskType == TASK_TYPE_DOWNLOAD_WEB_PAGE ? 0 : -1; }
    // Each call is counted and returns a new 16x16 icon of 256 equal pixels. The test compares the
    // first pixel to show that the model passes on a copy of this icon.
    HICON GetTaskTypeIcon(int index) override {
        ++asked;
        auto* icon = new CIconData;
        icon->width = icon->height = 16;
        icon->pixels.assign(256, 0xFF0000FFu);
        return icon;
    }
    int asked = 0;
};

class EditorTreeTest : public ::testing::Test {
protected:
    // Seven blank images fill indexes 0 to 6, so an icon taken from the plug-in lands at index 7
    // or later. The module map holds only the web-pages plug-in, and it is copied into the model
    // together with the image list.
    void SetUp() override {
        CTaskBase::RegisterOptionTexts();
        m_folder = mq::fs::MakeTempDirectory("mq-editor-tree");
        ASSERT_FALSE(m_folder.empty());
        m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
        CIconData blank;
        for (int i = 0; i < 7; ++i) m_images.Add(&blank);
        CModuleData record;
        record.m_nCode = MODULE_CODE_WEB_PAGES;
        record.m_pObject = &m_plugin;
        CModuleMap modules;
        modules[MODULE_CODE_WEB_PAGES] = record;
        m_model.CopyModules(modules, &m_images);
    }
    void TearDown() override { mq::fs::RemoveTree(m_folder); }
    CString Path(const std::string& name) const { return CString(m_folder + "/" + name); }
    CString Write(const std::string& name, const std::string& text) const {
        EXPECT_TRUE(mq::fs::WriteFileAtomic(m_folder + "/" + name, text));
        return Path(name);
    }
    // Only direct children of `parent` are read, in sibling order; grandchildren are not visited.
    std::vector<std::string> Column(HTREEITEM parent, int column) const {
        std::vector<std::string> texts;
        for (HTREEITEM i = m_tree.GetChildItem(parent); i; i = m_tree.GetNextSiblingItem(i))
            texts.push_back(m_tree.GetItemText(i, column).ToUtf8());
        return texts;
    }

    std::string m_folder;
    std::mutex m_lock;
    CTaskBase m_model{m_lock};
    CMemoryEditorTree m_tree;
    CImageList m_images;
    CIconPlugin m_plugin;
};

TEST_F(EditorTreeTest, AFileLoadsAsRootTopLevelItemsAndGroupChildren) {
    const CString file =
        Write("v.ql_vigilet",
              Document(GlobalXml("Watch", "/x/v.ql_vigilet") + ItemXml("Download web page", "2", "Page", "the page") +
                       ItemXml("Group", "3", "Checks", "both",
                               ItemXml("Terminate vigilet", "4", "Stop", "") + ItemXml("Group", "5", "Deep", "d")) +
                       ItemXml("Error group", "6", "Errors", "on error")));
    // Loading fills both the model's flat item map and the tree; the third argument is left null.
    ASSERT_TRUE(m_model.LoadTaskItemsToTree(file, &m_tree, nullptr));
    // The file name is the file's own, not the one written inside it.
    EXPECT_EQ(m_model.GetTaskItems().Find(1)->FindParam(PARAM_ID_VIGILET_FILENAME)->m_strValue, file);

    const HTREEITEM root = m_tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(m_tree.GetNextSiblingItem(root), nullptr) << "one root";
    EXPECT_EQ(m_tree.GetItemText(root, 0).ToUtf8(), "Watch");
    // Column 1 shows the id padded to at least three digits, so 1 reads "001".
    EXPECT_EQ(m_tree.GetItemText(root, 1).ToUtf8(), "001");
    EXPECT_EQ(m_tree.GetItemImage(root), 0);
    EXPECT_EQ(Column(root, 0), (std::vector<std::string>{"Page", "Checks", "Errors"}));
    EXPECT_EQ(Column(root, 1), (std::vector<std::string>{"002", "003", "006"}));
    EXPECT_EQ(Column(root, 2), (std::vector<std::string>{"the page", "both", "on error"}));

    // The second child of the root is group 3.
    const HTREEITEM group = m_tree.GetNextSiblingItem(m_tree.GetChildItem(root));
    EXPECT_TRUE(m_tree.IsItemExpanded(group));
    // The built-in images: group 4, terminate 6, error group 5. The download item shows 7 because
    // the plug-in's icon is appended after the seven blanks.
    EXPECT_EQ(m_tree.GetItemImage(group), 4);
    EXPECT_EQ(Column(group, 0), (std::vector<std::string>{"Stop", "Deep"}));
    EXPECT_EQ(Column(group, 1), (std::vector<std::string>{"004", "005"}));
    EXPECT_EQ(m_tree.GetItemImage(m_tree.GetChildItem(group)), 6);
    EXPECT_EQ(m_tree.GetItemImage(m_tree.GetNextSiblingItem(group)), 5);
    EXPECT_EQ(m_tree.GetItemImage(m_tree.GetChildItem(root)), 7) << "the plug-in's icon appended";

    // Flat shape: every item a top-level key; a group holds no children in the map.
    EXPECT_EQ(m_model.GetTaskItemCount(), 6);
    // Items nested in the file become top-level keys, ids 1 to 6, and group 3 keeps no children in
    // the map.
    EXPECT_EQ(m_model.GetTaskItems().Find(3)->m_Children.GetCount(), 0);
    EXPECT_EQ(m_tree.GetCount(), 6u);
}

TEST_F(EditorTreeTest, SavingWritesTreeOrderWithTheRootFirstAndStampsModifiedUnlessKept) {
    const CString target = Path("out.ql_vigilet");
    const CString file = Write(
        "in.ql_vigilet", Document(GlobalXml("Watch", target.ToUtf8()) + ItemXml("Download web page", "2", "A", "") +
                                  ItemXml("Group", "3", "G", "", ItemXml("Terminate vigilet", "4", "T", "")) +
                                  ItemXml("Download web page", "5", "B", "")));
    ASSERT_TRUE(m_model.LoadTaskItemsToTree(file, &m_tree, nullptr));
    ChooseFile(m_model, target);
    const HTREEITEM root = m_tree.GetRootItem();
    // Move B first and T out of its group to the end, as the editor's moves do.
    const HTREEITEM b = m_tree.InsertItem(u"B", 2, root, nullptr);
    m_tree.SetItemData(b, 5);
    // Walks from the first child to the sibling just before the new B, which is the old B.
    HTREEITEM last = m_tree.GetChildItem(root);
    while (m_tree.GetNextSiblingItem(last) != b) last = m_tree.GetNextSiblingItem(last);
    m_tree.DeleteItem(last);  // the old B
    const HTREEITEM group = m_tree.GetNextSiblingItem(m_tree.GetChildItem(root));
    const HTREEITEM first = m_tree.InsertItem(u"B2", 2, root, nullptr);
    m_tree.SetItemData(first, 4);
    // Removing T, the group's only child, leaves group 3 empty, while item 4 stays at the end of
    // the root as B2. The order is now A, G, B, T, which is 2, 3, 5, 4.
    m_tree.DeleteItem(m_tree.GetChildItem(group));

    const std::string modifiedBefore =
        m_model.GetTaskItems().Find(1)->FindParam(PARAM_ID_MODIFIED)->m_strValue.ToUtf8();
    // The index starts at -2 so that the save visibly writes it: 0 is this vigilet's place in the
    // model's list. The last argument true keeps Modified as it was; false, further down, stamps a
    // new time.
    int index = -2;
    ASSERT_TRUE(m_model.SaveVigiletFileFromTree(&m_tree, Path("vigilet_list.xml"), &index, true));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_model.GetTaskItems().Find(1)->FindParam(PARAM_ID_MODIFIED)->m_strValue.ToUtf8(), modifiedBefore);

    // The file is what TinyXML prints of the elements TaskItemToXml makes of the tree.
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* task = new TiXmlElement("Task");
    task->SetAttribute("ver", "1.0.7.100");
    document.LinkEndChild(task);
    task->LinkEndChild(m_model.TaskItemToXml(&m_tree, root, true).release());
    for (HTREEITEM child = m_tree.GetChildItem(root); child; child = m_tree.GetNextSiblingItem(child))
        task->LinkEndChild(m_model.TaskItemToXml(&m_tree, child, false).release());
    TiXmlPrinter printer;
    document.Accept(&printer);
    EXPECT_EQ(ReadText(target.ToUtf8()), printer.Str());

    CTaskDataMap saved;
    // Reading the file back gives the items in tree order: 1, 2, 3, 5, 4.
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(target, saved));
    std::vector<int> order;
    for (int i = 0; i < saved.GetCount(); ++i) order.push_back(saved.FindAt(i)->first);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 5, 4}));
    EXPECT_EQ(saved.Find(1)->m_Children.GetCount(), 0) << "the root without children";
    EXPECT_EQ(saved.Find(3)->m_Children.GetCount(), 0) << "the group was emptied";
    EXPECT_NE(ReadText(m_folder + "/vigilet_list.xml").find("out.ql_vigilet"), std::string::npos);

    ASSERT_TRUE(m_model.SaveVigiletFileFromTree(&m_tree, Path("vigilet_list.xml"), &index, false));
    EXPECT_NE(m_model.GetTaskItems().Find(1)->FindParam(PARAM_ID_MODIFIED)->m_strValue.ToUtf8(), modifiedBefore);
}

// Two item maps hold the same items, field by field, in the same order.
void ExpectSameItems(const CTaskDataMap& actual, const CTaskDataMap& expected) {
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    for (int i = 0; i < expected.GetCount(); ++i) {
        const auto& [id, want] = *expected.FindAt(i);
        const auto& [gotId, got] = *actual.FindAt(i);
        SCOPED_TRACE(id);
        EXPECT_EQ(gotId, id);
        EXPECT_EQ(got.m_nId, want.m_nId);
        EXPECT_EQ(got.m_nType, want.m_nType);
        EXPECT_EQ(got.m_strVersion.str(), want.m_strVersion.str());
        EXPECT_EQ(got.m_strName.str(), want.m_strName.str());
        EXPECT_EQ(got.m_strDescription.str(), want.m_strDescription.str());
        EXPECT_EQ(got.m_nImageIndex, want.m_nImageIndex);
        ASSERT_EQ(got.GetParamCount(), want.GetParamCount());
        for (const auto& [position, p] : want.m_Params) {
            const CParamData* q = got.GetParam(position);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(std::tie(q->m_nPosition, q->m_nType, q->m_nId, q->m_nMaxSize, q->m_nMinValue, q->m_nMaxValue),
                      std::tie(p.m_nPosition, p.m_nType, p.m_nId, p.m_nMaxSize, p.m_nMinValue, p.m_nMaxValue));
            EXPECT_EQ(std::tie(q->m_bEditable, q->m_bHidden, q->m_bDisabled, q->m_bSetFocus, q->m_bOpenBeforeSaveAsTask,
                               q->m_bOpenBeforeSaveAsTemplate, q->m_bOpenFileDialog),
                      std::tie(p.m_bEditable, p.m_bHidden, p.m_bDisabled, p.m_bSetFocus, p.m_bOpenBeforeSaveAsTask,
                               p.m_bOpenBeforeSaveAsTemplate, p.m_bOpenFileDialog));
            // A pointer-to-member loop checks the six string fields of every parameter.
            for (auto field : {&CParamData::m_strName, &CParamData::m_strDescription, &CParamData::m_strGroupName,
                               &CParamData::m_strValue, &CParamData::m_strDefaultExt, &CParamData::m_strFileFilter})
                EXPECT_EQ((q->*field).str(), (p.*field).str()) << position;
        }
        ExpectSameItems(got.m_Children, want.m_Children);
    }
}

TEST_F(EditorTreeTest, TheListEntryHoldsTheItemsAsTheSavedFileReadsBack) {
    const CString target = Path("odd.ql_vigilet");
    const CString file = Write(
        "in.ql_vigilet", Document(GlobalXml("Watch", target.ToUtf8()) + ItemXml("Download web page", "2", "A", "a") +
                                  ItemXml("Group", "3", "G", "",
                                          ItemXml("Terminate vigilet", "4", "T", "") + ItemXml("Group", "5", "D", "")) +
                                  ItemXml("Download web page", "6", "B", "")));
    ASSERT_TRUE(m_model.LoadTaskItemsToTree(file, &m_tree, nullptr));
    ChooseFile(m_model, target);
    CTaskDataMap& items = m_model.GetTaskItems();
    // Texts that do not survive a file as they are, a type text naming another type, a parameter
    // without a type name, a position gap.
    CParamData* name = items.Find(2)->FindParam(PARAM_ID_NAME);
    // An embedded NUL and a lone surrogate; the length is passed explicitly so the characters
    // after the NUL stay in the string.
    name->m_strValue = CString(std::u16string(u"cut\0off \xD800 lone", 15));
    // A tab, a newline, text that looks like an entity, both kinds of quote and a character
    // outside the Basic Multilingual Plane.
    name->m_strDescription = CString(u"tab\tline\n&amp; \"q\" '\U0001F600'");
    // Item 6 is a download whose type text now says Group.
    items.Find(6)->FindParam(PARAM_ID_TYPE)->m_strValue = CString(u"Group");
    // A default parameter at 40 has no type name; one at 50 carries a default extension, which
    // files do not hold. Positions 40 and 50 leave a gap.
    items.Find(6)->AddParam(CParamData(), 40);
    CParamData late;
    late.m_nType = PARAM_TYPE_NUMBER;
    late.m_strName = u"Late";
    late.m_strDefaultExt = u"not in files";
    items.Find(6)->AddParam(late, 50);
    // The tree shows item 2 twice and holds a grandchild under group 5, which files leave out.
    const HTREEITEM root = m_tree.GetRootItem();
    // Item 2 appears a second time at the end of the root, and item 6 is placed under group 5, the
    // group's second child, as a grandchild.
    m_tree.SetItemData(m_tree.InsertItem(u"again", 2, root, nullptr), 2);
    HTREEITEM group = m_tree.GetNextSiblingItem(m_tree.GetChildItem(root));
    HTREEITEM inner = m_tree.GetNextSiblingItem(m_tree.GetChildItem(group));
    m_tree.SetItemData(m_tree.InsertItem(u"deep", 2, inner, nullptr), 6);

    int index = -1;
    // The check does not fix what the save keeps or drops. It requires that the entry in the
    // model's list holds exactly what loading the saved file yields.
    ASSERT_TRUE(m_model.SaveVigiletFileFromTree(&m_tree, Path("vigilet_list.xml"), &index, false));
    CTaskDataMap read;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(target, read));
    const CTaskListEntry* entry = m_model.GetVigiletListEntry(index);
    ASSERT_NE(entry, nullptr);
    ExpectSameItems(entry->m_Items, read);
    EXPECT_EQ(entry->m_strName.ToUtf8(), "Watch");
}

// Three paths are tried: an empty one, a relative one and an existing folder, each with a new
// model and tree. Every save must fail, set the index to -1, write no list file or relative file,
// and leave the loaded file unchanged.
TEST_F(EditorTreeTest, NothingIsWrittenToAnUnusablePath) {
    ASSERT_TRUE(mq::fs::MakeDirectories(m_folder + "/folder"));
    for (const std::string& path : {std::string(), std::string("relative.ql_vigilet"), m_folder + "/folder"}) {
        CTaskBase model(m_lock);
        CMemoryEditorTree tree;
        const CString file = Write("p.ql_vigilet", Document(GlobalXml("P", "")));
        ASSERT_TRUE(model.LoadTaskItemsToTree(file, &tree, nullptr));
        ChooseFile(model, CString(path));
        const std::string text = ReadText(file.ToUtf8());
        int index = 7;
        EXPECT_FALSE(model.SaveVigiletFileFromTree(&tree, Path("list.xml"), &index, false)) << path;
        EXPECT_EQ(index, -1);
        EXPECT_FALSE(mq::fs::Exists(m_folder + "/list.xml"));
        EXPECT_FALSE(mq::fs::Exists("relative.ql_vigilet"));
        EXPECT_EQ(ReadText(file.ToUtf8()), text);
    }
    // An empty tree fails too, and a null index pointer is accepted.
    EXPECT_FALSE(m_model.SaveVigiletFileFromTree(&m_tree, Path("list.xml"), nullptr, false)) << "an empty tree";
}

// Built-in types take their image from the model's list without asking the plug-in. The plug-in's
// type asks it every time and appends a copy, at 7 and then at 8, so the plug-in is asked twice.
TEST_F(EditorTreeTest, TaskTypeImages) {
    const struct {
        int type;
        int image;
    } cases[] = {{TASK_TYPE_GLOBAL_PARAMETERS, 0},  {TASK_TYPE_GROUP, 4},
                 {TASK_TYPE_ERROR_GROUP, 5},        {TASK_TYPE_TERMINATE_VIGILET, 6},
                 {TASK_TYPE_ADDING_TO_PROTOCOL, 2}, {TASK_TYPE_SAVE_SNAPSHOT, 2}};
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_EQ(m_model.GetTaskTypeIcon(c.type, &index), m_images.GetImage(c.image)) << c.type;
        EXPECT_EQ(index, c.image) << c.type;
    }
    EXPECT_EQ(m_plugin.asked, 0);
    int index = -1;
    const HICON icon = m_model.GetTaskTypeIcon(TASK_TYPE_DOWNLOAD_WEB_PAGE, &index);
    EXPECT_EQ(index, 7);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixels.front(), 0xFF0000FFu) << "a copy of the plug-in's icon";
    m_model.GetTaskTypeIcon(TASK_TYPE_DOWNLOAD_WEB_PAGE, &index);
    EXPECT_EQ(index, 8) << "appended at every call";
    EXPECT_EQ(m_plugin.asked, 2);

    // A model without modules or an image list returns null and leaves the index as it was.
    std::mutex lock;
    CTaskBase bare(lock);
    index = 42;
    EXPECT_EQ(bare.GetTaskTypeIcon(TASK_TYPE_GROUP, &index), nullptr);
    EXPECT_EQ(index, 42) << "without an image list the index is not written";
}

// The model holds group 9 beforehand. Four documents are refused: global parameters not first, no
// items, an unclosed root and a different root. Each failed load leaves the tree empty and the one
// item in place; a missing file and a null tree fail as well.
TEST_F(EditorTreeTest, AFileThatDoesNotStartWithGlobalParametersIsNotLoaded) {
    m_model.AddTaskItem(TASK_TYPE_GROUP, 9);
    for (const std::string& text : {Document(ItemXml("Group", "1", "G", "") + GlobalXml("V", "/x")), Document(""),
                                    std::string("<Task>"), std::string("<Other/>")}) {
        const CString file = Write("bad.ql_vigilet", text);
        EXPECT_FALSE(m_model.LoadTaskItemsToTree(file, &m_tree, nullptr)) << text;
        EXPECT_EQ(m_tree.GetCount(), 0u);
        EXPECT_EQ(m_model.GetTaskItemCount(), 1);
    }
    EXPECT_FALSE(m_model.LoadTaskItemsToTree(Path("missing"), &m_tree, nullptr));
    EXPECT_FALSE(m_model.LoadTaskItemsToTree(Write("g.ql_vigilet", Document(GlobalXml("V", "/x"))), nullptr, nullptr));
}

// Group 3 is already in the model. Fresh ids run on from the largest in use: no id 4, zero 5,
// taken 3 becomes 6, the group's 5 is by now used and becomes 7, its child's repeated 5 becomes 8,
// and negative becomes 9.
TEST_F(EditorTreeTest, MissingRepeatedAndTakenIdsGetFreshOnesAndGlobalGetsItsFileAndModified) {
    m_model.AddTaskItem(TASK_TYPE_GROUP, 3);  // already in the editor's map
    const CString file =
        Write("ids.ql_vigilet",
              Document(GlobalXml("V", "", false) + ItemXml("Download web page", "", "no id", "") +
                       ItemXml("Download web page", "0", "zero", "") + ItemXml("Download web page", "3", "taken", "") +
                       ItemXml("Group", "5", "G", "", ItemXml("Terminate vigilet", "5", "same as group", "")) +
                       ItemXml("Download web page", "-2", "negative", "")));
    ASSERT_TRUE(m_model.LoadTaskItemsToTree(file, &m_tree, nullptr));
    const HTREEITEM root = m_tree.GetRootItem();
    EXPECT_EQ(Column(root, 0), (std::vector<std::string>{"no id", "zero", "taken", "G", "negative"}));
    EXPECT_EQ(Column(root, 1), (std::vector<std::string>{"004", "005", "006", "007", "009"}));
    const HTREEITEM group =
        m_tree.GetNextSiblingItem(m_tree.GetNextSiblingItem(m_tree.GetNextSiblingItem(m_tree.GetChildItem(root))));
    EXPECT_EQ(Column(group, 1), (std::vector<std::string>{"008"}));
    // Every tree item's id names its own item.
    EXPECT_EQ(m_model.GetTaskItemCount(), 8);
    EXPECT_EQ(m_model.GetTaskItems().Find(8)->FindParam(PARAM_ID_NAME)->m_strValue.ToUtf8(), "same as group");

    // The global item gains a filename parameter of type filename, naming the loaded file, with
    // the file dialog switched on. It also gains a Modified time in the System group, placed after
    // the file's parameters.
    const CTaskData* global = m_model.GetTaskItems().Find(1);
    ASSERT_NE(global, nullptr);
    const CParamData* name = global->FindParam(PARAM_ID_VIGILET_FILENAME);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_nType, PARAM_TYPE_FILENAME);
    EXPECT_EQ(name->m_strName.ToUtf8(), "Vigilet filename");
    EXPECT_EQ(name->m_strValue, file);
    EXPECT_TRUE(name->m_bOpenFileDialog);
    const CParamData* modified = global->FindParam(PARAM_ID_MODIFIED);
    ASSERT_NE(modified, nullptr);
    EXPECT_FALSE(modified->m_strValue.IsEmpty());
    EXPECT_EQ(modified->m_strGroupName.ToUtf8(), "System");
    EXPECT_GT(modified->m_nPosition, name->m_nPosition) << "appended after the file's parameters";
}

// A file that names the largest id: the items after it still get ids of their own, none is
// merged into another.
TEST_F(EditorTreeTest, ItemsAfterTheLargestIdGetFreeIds) {
    const CString file = Write(
        "largest.ql_vigilet",
        Document(GlobalXml("V", "/x") + ItemXml("Group", "2147483647", "largest", "") + ItemXml("Group", "", "B", "") +
                 ItemXml("Group", "x", "C", "", ItemXml("Terminate vigilet", "2147483647", "D", ""))));
    ASSERT_TRUE(m_model.LoadTaskItemsToTree(file, &m_tree, nullptr));
    const HTREEITEM root = m_tree.GetRootItem();
    EXPECT_EQ(Column(root, 0), (std::vector<std::string>{"largest", "B", "C"}));
    EXPECT_EQ(Column(root, 1), (std::vector<std::string>{"2147483647", "002", "003"}));
    EXPECT_EQ(Column(m_tree.GetNextSiblingItem(m_tree.GetNextSiblingItem(m_tree.GetChildItem(root))), 0),
              std::vector<std::string>{"D"});
    EXPECT_EQ(m_model.GetTaskItemCount(), 5);
    for (int id : {2, 3, 4}) EXPECT_NE(m_model.GetTaskItems().Find(id), nullptr) << id;
}

}  // namespace
