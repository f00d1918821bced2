/*
 * Tests how CTaskBase saves an item map as an XML vigilet file, reads one back and explains why a
 * file cannot be opened. They also cover how it builds its built-in items, assigns ids and finds
 * items, makes unique file names and reads monitoring items from text. Each test gets a fresh
 * temporary folder from the fixture. MakeVigilet builds a flat model and then copies it into the
 * nested shape that saving and loading expect. Most checks read the written file back with
 * TinyXML, so they test the on-disk format and not only the round trip.
 */
#include "TaskBase.h"

#include "CoreTestEnvironment.h"
#include "FileSystem.h"
#include "ItemTestKit.h"
#include "Text.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

// Each test works only inside its own temporary folder, which TearDown deletes together with
// everything written there.
class VigiletFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before every test, so the option texts are registered before any model creates its
        // items.
        CTaskBase::RegisterOptionTexts();
        m_folder = mq::fs::MakeTempDirectory("mq-vigilet-file");
        // An empty path means the folder could not be made; a fatal failure in SetUp stops the
        // test body from running.
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override {
        // An empty function clears the injected write failure, so a hook set by one test cannot
        // make later saves fail.
        mq::fs::SetWriteFailureForTesting({});
        mq::fs::RemoveTree(m_folder);
    }
    // Joins with "/" because m_folder has no trailing slash, so Path("") is the folder itself
    // followed by a slash.
    CString Path(const std::string& name) const { return CString(m_folder + "/" + name); }

    std::string m_folder;
};

// A vigilet in nested shape: Global parameters (1), a module item (2), a group (3) with two
// children and an Error group (4).
CTaskDataMap MakeVigilet(CTaskBase& model) {
    // Without an explicit id the model takes the next free one, here 1, because the model starts
    // empty.
    model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    // The name holds an ampersand, quotes, angle brackets and a non-ASCII letter, and the
    // description holds a newline, so saving must escape them and reading must restore them.
    EXPECT_TRUE(model.CreateGlobalParametersItem(
        1, u"News & \"views\" <ü>", u"Line 1\nLine 2", u"Ann", u"05/15/2024 10:00:00", u"It's not used", u"High",
        u"Every day", u"/tmp/news.ql_vigilet", u"Stop vigilet execution", u"Don't save messages"));
    // Gets id 2; ids 3 and 4 follow from the next two calls.
    model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE);
    CParamDataMap list;
    CParamData url;
    url.m_nId = PARAM_ID_URL;
    url.m_nType = PARAM_TYPE_WEBURL;
    url.m_strName = u"Web page (Url)";
    url.m_strValue = u"https://example.org/?a=1&b=2";
    // A minimum and maximum other than zero, so the round trip shows the minvalue and maxvalue
    // attributes survive.
    url.m_nMinValue = 3;
    url.m_nMaxValue = 9;
    CParamData name;
    name.m_nId = PARAM_ID_NAME;
    name.m_nType = PARAM_TYPE_STRING;
    name.m_strName = u"Name";
    // The map keys are positions: the name goes first and the URL second, whatever order the
    // entries were filled in.
    list[1] = name;
    list[2] = url;
    // Returns false if item 2 were missing; the name and description given here become the item's
    // own name and description.
    EXPECT_TRUE(model.SetTaskItemParameters(2, list, u"Download 001", u"page"));
    model.AddTaskItem(TASK_TYPE_GROUP);
    EXPECT_TRUE(model.CreateGroupItem(3, u"Checks", u"both", false));
    model.AddTaskItem(TASK_TYPE_ERROR_GROUP);
    // The last argument marks the error group; its name is replaced by a fixed text, as a later
    // test shows.
    EXPECT_TRUE(model.CreateGroupItem(4, u"Error group", u"", true));
    // Ids 5 and 6 are created at the top level of the model and only copied into the group below.
    model.AddTaskItem(TASK_TYPE_SAVE_SNAPSHOT, 5);
    model.AddTaskItem(TASK_TYPE_TERMINATE_VIGILET, 6);

    CTaskDataMap nested;
    // Only items 1 to 4 are top-level entries of the nested map.
    for (int id : {1, 2, 3, 4}) {
        CTaskData item = *model.FindTaskItem(id);
        if (id == 3) {
            // Child 6 is inserted before 5, so the later checks show that children keep insertion
            // order and are not sorted by id.
            item.m_Children.Insert(6, *model.FindTaskItem(6));
            item.m_Children.Insert(5, *model.FindTaskItem(5));
        }
        nested.Insert(id, item);
    }
    return nested;
}

// Collects names in document order, so comparing with a vector also checks attribute order and not
// just which attributes are present.
std::vector<std::string> AttributeNames(const TiXmlElement* element) {
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    return names;
}

TEST_F(VigiletFileTest, RoundTripKeepsTheFormatItemsParametersAndChildren) {
    std::mutex modelLock;
    // The mutex is declared first, so it is destroyed after the model that was built with it.
    CTaskBase model(modelLock);
    const CTaskDataMap vigilet = MakeVigilet(model);
    const CString path = Path("news.ql_vigilet");
    ASSERT_TRUE(CTaskBase::SaveVigiletFile(path, vigilet));

    TiXmlDocument document;
    // Parses the file with TinyXML alone, so the checks below see the raw structure and not what
    // LoadVigiletFile makes of it.
    ASSERT_TRUE(document.LoadFile(path.ToUtf8().c_str(), TIXML_ENCODING_UTF8));
    // The declaration must be the very first node; nothing may come before it.
    const TiXmlDeclaration* declaration = document.FirstChild()->ToDeclaration();
    ASSERT_NE(declaration, nullptr);
    EXPECT_STREQ(declaration->Version(), "1.0");
    EXPECT_STREQ(declaration->Encoding(), "utf-8");
    EXPECT_STREQ(declaration->Standalone(), "yes");
    const TiXmlElement* root = document.RootElement();
    EXPECT_EQ(root->ValueStr(), "Task");
    EXPECT_EQ(AttributeNames(root), std::vector<std::string>{"ver"});
    EXPECT_STREQ(root->Attribute("ver"), "1.0.7.100");

    const TiXmlElement* global = root->FirstChildElement("TaskItem");
    // The item element carries type before id and nothing else.
    EXPECT_EQ(AttributeNames(global), (std::vector<std::string>{"type", "id"}));
    EXPECT_STREQ(global->Attribute("type"), "Global parameters");
    std::vector<int> ids;
    for (const TiXmlElement* p = global->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param")) {
        ids.push_back(std::stoi(p->Attribute("id")));
        // Every Param of the Global parameters item carries all fifteen attributes in this fixed
        // order, even ones left at their defaults.
        EXPECT_EQ(AttributeNames(p),
                  (std::vector<std::string>{"name", "description", "groupname", "id", "type", "maxsize", "value",
                                            "editable", "hidden", "disabled", "setfocus", "openbeforesaveastask",
                                            "openbeforesaveastemplate", "minvalue", "maxvalue"}));
    }
    // Parameters are written in position order, not id order; for example, id 14 comes right after
    // id 1.
    EXPECT_EQ(ids, (std::vector<int>{1, 14, 2, 18, 6, 33, 25, 3, 35, 37, 38, 19, 20, 24, 34}));

    // A group writes its parameters first, then its children in their order.
    const TiXmlElement* group = global->NextSiblingElement()->NextSiblingElement();
    EXPECT_STREQ(group->Attribute("type"), "Group");
    std::vector<std::string> order;
    for (const TiXmlElement* c = group->FirstChildElement(); c; c = c->NextSiblingElement())
        order.push_back(c->ValueStr());
    // Three Params and then the two children: a group writes its parameters before its children.
    EXPECT_EQ(order, (std::vector<std::string>{"Param", "Param", "Param", "TaskItem", "TaskItem"}));

    CTaskDataMap read;
    // Preset to true so the test shows that loading a file of the current version clears it.
    bool versionDiffers = true;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(path, read, nullptr, &versionDiffers));
    EXPECT_FALSE(versionDiffers);
    ASSERT_EQ(read.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // FindAt walks the maps in insertion order, so this compares top-level order as well as
        // ids, types and parameters.
        const CTaskDataMap::Entry* expected = vigilet.FindAt(i);
        const CTaskDataMap::Entry* actual = read.FindAt(i);
        ASSERT_NE(actual, nullptr);
        EXPECT_EQ(actual->first, expected->first);
        EXPECT_EQ(actual->second.m_nType, expected->second.m_nType);
        ExpectSameParameters(actual->second, expected->second);
    }
    const CTaskData* readGroup = read.Find(3);
    ASSERT_EQ(readGroup->m_Children.GetCount(), 2);
    EXPECT_EQ(readGroup->m_Children.FindAt(0)->first, 6);
    // Child 6 is still first, as inserted by MakeVigilet.
    EXPECT_EQ(readGroup->m_Children.FindAt(1)->first, 5);
    EXPECT_EQ(readGroup->m_Children.FindAt(1)->second.m_nType, TASK_TYPE_SAVE_SNAPSHOT);

    // Writing what was read gives the same file.
    const CString again = Path("again.ql_vigilet");
    ASSERT_TRUE(CTaskBase::SaveVigiletFile(again, read));
    // The second save is byte for byte the same, so reading loses nothing that writing puts in.
    EXPECT_EQ(ReadText(again.ToUtf8()), ReadText(path.ToUtf8()));
}

// VigiletFileText must equal exactly what TinyXmlPrinter makes of a declaration, a root and
// ItemToXml's elements, so all escaping decisions rest with TinyXML.
TEST_F(VigiletFileTest, TheFileTextIsWhatTinyXmlPrintsOfTheItemElements) {
    std::mutex modelLock;
    CTaskBase model(modelLock);
    CTaskDataMap vigilet = MakeVigilet(model);
    // Values that XML writers disagree about: quotes of both kinds, controls, a reference-like
    // text, a NUL, a lone surrogate; a parameter without a type name is left out.
    const std::u16string odd[] = {u"say \"hi\"",
                                  u"it's",
                                  u"\t\r\n\x01",
                                  u"&#x41; &amp;",
                                  std::u16string(u"cut\0here", 8),
                                  std::u16string(u"lone \xD800")};
    // The odd values go into the download item, id 2.
    CTaskData& page = *vigilet.Find(2);
    // Pre-increment puts the six values at positions 11 to 16, with ids 50 to 55; the empty
    // parameter then takes position 17.
    int32_t position = 10;
    for (const std::u16string& value : odd) {
        CParamData param;
        param.m_nId = 40 + position;
        param.m_nType = PARAM_TYPE_STRING;
        param.m_strName = CString(value);
        param.m_strValue = CString(value);
        // A negative minimum must come out in both texts in the same way.
        param.m_nMinValue = -7;
        page.AddParam(param, ++position);
    }
    // A default CParamData has no type name; both paths must leave it out alike.
    page.AddParam(CParamData(), ++position);

    TiXmlDocument document;
    // Mirrors the declaration and root that the first test found in a saved file.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* root = new TiXmlElement("Task");
    root->SetAttribute("ver", "1.0.7.100");
    document.LinkEndChild(root);
    for (int i = 0; i < vigilet.GetCount(); ++i)
        root->LinkEndChild(CTaskBase::ItemToXml(vigilet.FindAt(i)->second, true).release());
    TiXmlPrinter printer;
    document.Accept(&printer);
    EXPECT_EQ(CTaskBase::VigiletFileText(vigilet), printer.Str());
}

TEST_F(VigiletFileTest, ReadingIsTolerant) {
    const CString path = Path("odd.ql_vigilet");
    // The file has no ver, a parameter with an unknown type, an item with an unknown type holding
    // two levels of groups, an element that is not a TaskItem and a repeated id 2.
    WriteText(path.ToUtf8(),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Task>\n"
              " <TaskItem type=\"Global parameters\" id=\"1\">\n"
              "  <Param name=\"Name\" type=\"STRING\" value=\"x\" id=\"1\" />\n"
              "  <Param name=\"Bogus\" type=\"nonsense\" value=\"lost\" id=\"77\" />\n"
              "  <Param name=\"Vigilet filename\" type=\"filename\" value=\"old\" id=\"6\" />\n"
              " </TaskItem>\n"
              " <TaskItem type=\"Fly to the moon\" id=\"2\">\n"
              "  <TaskItem type=\"Group\" id=\"3\"><TaskItem type=\"Group\" id=\"4\" /></TaskItem>\n"
              " </TaskItem>\n"
              " <Other id=\"9\" />\n"
              " <TaskItem type=\"Group\" id=\"2\" />\n"
              "</Task>\n");
    CTaskDataMap read;
    bool versionDiffers = false;
    // A value for the vigilet filename variable replaces the filename parameter's value read from
    // the file.
    CTaskVariableMap variables{{CString(kVigiletFilenameVariable), CString(u"/v/new.ql_vigilet")}};
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(path, read, &variables, &versionDiffers));
    EXPECT_TRUE(versionDiffers);    // no ver: an older format
    // The Other element is skipped and the second item with id 2 is dropped.
    ASSERT_EQ(read.GetCount(), 2);  // the repeated id 2 keeps its first item

    const CTaskData* global = read.Find(1);
    ASSERT_EQ(global->GetParamCount(), 3);
    EXPECT_EQ(global->GetParam(1)->m_nType, PARAM_TYPE_STRING);
    // The unknown parameter keeps its position as an empty entry with no type, no value and id -1.
    EXPECT_EQ(global->GetParam(2)->m_nType, PARAM_TYPE_NONE);  // kept empty at its position
    EXPECT_TRUE(global->GetParam(2)->m_strValue.IsEmpty());
    EXPECT_EQ(global->GetParam(2)->m_nId, -1);
    // The file said "old"; the variable's value wins.
    EXPECT_EQ(global->GetParam(3)->m_strValue, CString(u"/v/new.ql_vigilet"));

    const CTaskData* unknown = read.Find(2);
    // An item of unknown type is kept as TASK_TYPE_NONE together with its child.
    EXPECT_EQ(unknown->m_nType, TASK_TYPE_NONE);
    ASSERT_EQ(unknown->m_Children.GetCount(), 1);
    // The child group 3 is kept, but its own child 4 is not read.
    EXPECT_EQ(unknown->m_Children.Find(3)->m_Children.GetCount(), 0);  // one level of nesting only

    // The type-0 parameter is left out when written, so the next one moves up.
    const CString written = Path("written.ql_vigilet");
    ASSERT_TRUE(CTaskBase::SaveVigiletFile(written, read));
    CTaskDataMap again;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(written, again));
    EXPECT_EQ(again.Find(1)->GetParamCount(), 2);
    // Reloaded without variables, the filename parameter moves from position 3 to 2.
    EXPECT_EQ(again.Find(1)->GetParam(2)->m_nId, PARAM_ID_VIGILET_FILENAME);

    // Another root name is read from its TaskItem children; the version flag stays as it was.
    const CString other = Path("other.ql_vigilet");
    // The root is named Vigilet and has a ver of its own; its TaskItems are read all the same.
    WriteText(other.ToUtf8(), "<Vigilet ver=\"0.1\"><TaskItem type=\"Group\" id=\"5\" /></Vigilet>");
    versionDiffers = true;
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(other, again, nullptr, &versionDiffers));
    EXPECT_TRUE(versionDiffers);
    // The map held two items before this load and one after it, so loading replaces the target
    // instead of merging into it.
    EXPECT_EQ(again.GetCount(), 1);
    EXPECT_NE(again.Find(5), nullptr);

    const CString older = Path("older.ql_vigilet");
    WriteText(older.ToUtf8(), "<Task ver=\"1.0.6.0\"><TaskItem type=\"Group\" id=\"1\" /></Task>");
    // versionDiffers is still true from the load before, so this only shows that an older ver does
    // not clear it.
    ASSERT_TRUE(CTaskBase::LoadVigiletFile(older, again, nullptr, &versionDiffers));
    EXPECT_TRUE(versionDiffers);
}

TEST_F(VigiletFileTest, UnreadableFilesLeaveTheTargetAsItWas) {
    CTaskDataMap target;
    CTaskData kept;
    // One item with id 7 stands for earlier contents that every failed load must leave in place.
    target.Insert(7, kept);
    // The file stops inside an open tag.
    WriteText(m_folder + "/broken.ql_vigilet", "<Task ver=\"1.0.7.100\"><TaskItem");
    // Nested deeper than the XML parser's recursion can bear on a thread's stack.
    std::string deep = "<Task ver=\"1.0.7.100\">";
    // Two hundred thousand opening tags with no ends: a parse that fails here must still fail
    // cleanly.
    for (int i = 0; i < 200000; ++i) deep += "<TaskItem type=\"Group\">";
    WriteText(m_folder + "/deep.ql_vigilet", deep);
    // The empty name gives the folder path with a trailing slash, which is a directory and not a
    // file.
    for (const char* name : {"broken.ql_vigilet", "deep.ql_vigilet", "missing.ql_vigilet", ""}) {
        EXPECT_FALSE(CTaskBase::LoadVigiletFile(Path(name), target)) << name;
        EXPECT_EQ(target.GetCount(), 1);
        EXPECT_NE(target.Find(7), nullptr);
    }
}

TEST_F(VigiletFileTest, WhyAFileCannotBeOpenedIsToldWithItsPlace) {
    const struct {
        const char* name;
        // With no text, no file is written for the case, so the path does not exist.
        const char* text;  // null: no file
        std::string problem;
    } cases[] = {
        {"missing.ql_vigilet", nullptr, "it does not exist"},
        {"empty.ql_vigilet", "", "it is empty"},
        {"cut.ql_vigilet",
         "<Task ver=\"1.0.7.100\"><TaskItem type=\"Global parameters\" id=\"1\"><Param name=\"a\" value=\"x>"
         "</TaskItem></Task>",
         "an element is damaged (line 1, column 81)"},
        {"ends.ql_vigilet",
         "<?xml version=\"1.0\"?>\n<Task>\n<TaskItem id=\"1\"\n  type=\"Group\"></TaskItem>\n</Taskk>\n",
         "an end tag is missing or does not match its element (line 5, column 7)"},
        {"group.ql_vigilet", "<Task><TaskItem type=\"Group\" id=\"1\" /></Task>",
         "its first TaskItem is not a \"Global parameters\" item"},
        {"good.ql_vigilet", "<Task><TaskItem type=\"Global parameters\" id=\"1\" /></Task>", ""},
    };
    for (const auto& c : cases) {
        if (c.text) WriteText(m_folder + "/" + c.name, c.text);
        // An empty problem text means the file can be opened.
        EXPECT_EQ(CTaskBase::VigiletFileProblem(Path(c.name)).ToUtf8(), c.problem) << c.name;
    }
    // The folder itself exists but is a directory.
    EXPECT_EQ(CTaskBase::VigiletFileProblem(CString(m_folder)).ToUtf8(), "it is not a regular file");
}

TEST_F(VigiletFileTest, SavingReplacesTheFileOnlyWhenTheNewOneIsComplete) {
    std::mutex modelLock;
    CTaskBase model(modelLock);
    const CTaskDataMap vigilet = MakeVigilet(model);
    const CString path = Path("v.ql_vigilet");
    // An empty map is refused and no file is created.
    EXPECT_FALSE(CTaskBase::SaveVigiletFile(path, CTaskDataMap()));
    EXPECT_FALSE(mq::fs::Exists(path.ToUtf8()));

    WriteText(path.ToUtf8(), "old contents");
    // The hook reports a failure for every path, so the save cannot complete.
    mq::fs::SetWriteFailureForTesting([](const std::string&) { return true; });
    EXPECT_FALSE(CTaskBase::SaveVigiletFile(path, vigilet));
    mq::fs::SetWriteFailureForTesting({});
    // A save that failed leaves the old file untouched.
    EXPECT_EQ(ReadText(path.ToUtf8()), "old contents");
    std::vector<mq::fs::DirEntry> entries;
    ASSERT_TRUE(mq::fs::ListDirectory(m_folder, entries));
    // Only v.ql_vigilet remains in the folder.
    EXPECT_EQ(entries.size(), 1u);  // no temporary file left behind
}

TEST_F(VigiletFileTest, BuiltInItemsCarryTheirParameters) {
    std::mutex modelLock;
    CTaskBase model(modelLock);
    // Item 1 does not exist yet, so all three calls fail.
    EXPECT_FALSE(model.CreateGlobalParametersItem(1, u"", u"", u"", u"", u"", u"", u"", u"", u"", u""));
    EXPECT_FALSE(model.CreateGroupItem(1, u"", u"", false));
    EXPECT_FALSE(model.SetTaskItemParameters(1, CParamDataMap(), u"", u""));

    model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
    ASSERT_TRUE(model.CreateGlobalParametersItem(1, u"n", u"d", u"a", u"s", u"e", u"Low", u"Once only", u"f",
                                                 u"Run next vigilet task", u"Don't save messages"));
    const CTaskData* global = model.FindTaskItem(1);
    EXPECT_EQ(global->GetName(), CString(u"n"));
    const CParamData* file = global->FindParam(PARAM_ID_VIGILET_FILENAME);
    // The filename parameter sits at position 5 and opens a file dialog with this extension and
    // filter.
    EXPECT_EQ(file->m_nPosition, 5);
    EXPECT_TRUE(file->m_bOpenFileDialog);
    EXPECT_EQ(file->m_strDefaultExt, CString(u"ql_vigilet"));
    EXPECT_EQ(file->m_strFileFilter, CString(u"My Quorrel files (*.ql_vigilet)|*.ql_vigilet|All files (*.*)|*.*||"));
    const CParamData* logging = global->GetParam(11);
    // Position 11 is hidden and disabled but still opened before saving as a task.
    EXPECT_TRUE(logging->m_bHidden && logging->m_bDisabled && logging->m_bOpenBeforeSaveAsTask);
    EXPECT_EQ(global->GetParam(10)->m_strDescription, CString(u"Select error processing variant. "));
    // A new item gets the same created and modified value.
    EXPECT_EQ(global->FindParam(PARAM_ID_CREATED)->m_strValue, global->FindParam(PARAM_ID_MODIFIED)->m_strValue);
    EXPECT_EQ(global->FindParam(PARAM_ID_TYPE)->m_strValue, CString(u"Global parameters"));
    const CString guid = global->FindParam(PARAM_ID_VIGILET_ID)->m_strValue;
    // The id is 38 characters long and starts with a brace.
    EXPECT_EQ(guid.GetLength(), 38);
    EXPECT_EQ(guid[0], u'{');
    EXPECT_TRUE(global->FindParam(PARAM_ID_ICON)->m_strValue.IsEmpty());

    model.AddTaskItem(TASK_TYPE_ERROR_GROUP, 2);
    // The description argument is ignored; the error group gets fixed description and name texts.
    ASSERT_TRUE(model.CreateGroupItem(2, u"Error group", u"ignored", true));
    const CTaskData* errors = model.FindTaskItem(2);
    EXPECT_EQ(errors->GetParam(2)->m_strValue, CString(u"Run this group if any task isn't successfully executed."));
    EXPECT_EQ(errors->GetParam(2)->m_strDescription,
              CString(u"The group description.  Use the \"...\" button for type a multiline description."));
    EXPECT_EQ(errors->GetParam(3)->m_strValue, CString(u"Error group"));

    model.AddTaskItem(TASK_TYPE_DOWNLOAD_WEB_PAGE, 3);
    CParamDataMap list;
    list[1].m_nId = PARAM_ID_NAME;
    list[1].m_nType = PARAM_TYPE_STRING;
    list[2].m_nId = PARAM_ID_URL;
    list[2].m_nType = PARAM_TYPE_WEBURL;
    ASSERT_TRUE(model.SetTaskItemParameters(3, list, u"Download web page 001", u"desc"));
    const CTaskData* download = model.FindTaskItem(3);
    // The name argument becomes the value at position 1.
    EXPECT_EQ(download->GetParam(1)->m_strValue, CString(u"Download web page 001"));
    // A disabled type parameter is added at position 3, after the two that were passed in.
    EXPECT_EQ(download->GetParam(3)->m_nId, PARAM_ID_TYPE);
    EXPECT_EQ(download->GetParam(3)->m_strValue, CString(u"Download web page"));
    EXPECT_TRUE(download->GetParam(3)->m_bDisabled);
    EXPECT_EQ(download->GetDescription(), CString(u"desc"));
}

TEST_F(VigiletFileTest, ItemTreeIdsAndLookups) {
    std::mutex modelLock;
    CTaskBase model(modelLock);
    // The first item takes id 1.
    EXPECT_EQ(model.AddTaskItem(TASK_TYPE_GROUP), 1);
    EXPECT_EQ(model.AddTaskItem(TASK_TYPE_GROUP, 5), 5);
    // Id 5 already exists, so its id is returned and the existing group stays unchanged.
    EXPECT_EQ(model.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS, 5), 5);  // present: the item stays
    EXPECT_EQ(model.FindTaskItem(5)->m_nType, TASK_TYPE_GROUP);
    // The next free id is one above the highest in use, 5.
    EXPECT_EQ(model.AddTaskItem(TASK_TYPE_GROUP), 6);
    EXPECT_TRUE(model.RemoveTaskItem(6));
    EXPECT_TRUE(model.RemoveTaskItem(5));
    // With 5 and 6 removed, the highest id falls back to 1.
    EXPECT_EQ(model.GetMaxItemId(), 1);
    // Inserting a copy of item 1 gives it the next id, 2, and writes that id into the item.
    EXPECT_EQ(model.InsertTaskItem(*model.FindTaskItem(1)), 2);
    EXPECT_EQ(model.FindTaskItem(2)->m_nId, 2);
    EXPECT_EQ(model.GetTaskItemCount(), 2);

    CTaskDataMap map;
    CTaskData group;
    group.m_nType = TASK_TYPE_GROUP;
    CTaskData child;
    child.m_nType = TASK_TYPE_SAVE_SNAPSHOT;
    group.m_Children.Insert(9, child);
    CTaskData global;
    global.m_nType = TASK_TYPE_GLOBAL_PARAMETERS;
    map.Insert(4, group);
    map.Insert(2, global);
    int asChild = -1;
    // A top-level hit sets the child flag to 0.
    EXPECT_EQ(CTaskBase::FindItemInMap(4, map, true, false, &asChild), map.Find(4));
    EXPECT_EQ(asChild, 0);
    EXPECT_EQ(CTaskBase::FindItemInMap(9, map, true, false, &asChild)->m_nType, TASK_TYPE_SAVE_SNAPSHOT);
    // Id 9 is found among group 4's children, and the flag is set to 1.
    EXPECT_EQ(asChild, 1);
    // With the third argument false, children are not searched.
    EXPECT_EQ(CTaskBase::FindItemInMap(9, map, false), nullptr);
    // With the fourth argument true, the top-level item 4 is not returned.
    EXPECT_EQ(CTaskBase::FindItemInMap(4, map, true, true), nullptr);
    EXPECT_EQ(CTaskBase::FindItemInMap(8, map), nullptr);
    EXPECT_EQ(CTaskBase::FindItemByType(TASK_TYPE_GLOBAL_PARAMETERS, map), map.Find(2));
    EXPECT_EQ(CTaskBase::FindItemByType(TASK_TYPE_ERROR_GROUP, map), nullptr);

    // Numbers are padded with zeros to three digits; zero and negative numbers give an empty text.
    EXPECT_EQ(CTaskBase::FormatItemNumber(7), CString(u"007"));
    EXPECT_TRUE(CTaskBase::FormatItemNumber(0).IsEmpty());
    EXPECT_TRUE(CTaskBase::FormatItemNumber(-1).IsEmpty());

    std::vector<int> moduleTypes, groupTypes;
    for (int type = 0; type <= 13; ++type) {
        if (CTaskBase::IsModuleTaskType(type)) moduleTypes.push_back(type);
        if (CTaskBase::IsGroupType(type)) groupTypes.push_back(type);
    }
    // Types 3 and 12 count as both module types and group types.
    EXPECT_EQ(moduleTypes, (std::vector<int>{2, 3, 4, 5, 6, 9, 10, 12}));
    EXPECT_EQ(groupTypes, (std::vector<int>{3, 7, 8, 12}));
}

TEST_F(VigiletFileTest, UniqueFileNamesAreOneCleanComponent) {
    const CString folder(m_folder);  // without a trailing slash
    auto fileOf = [&](const CString& path) {
        // Every name must land directly in the folder, so none of the input can climb out of it.
        EXPECT_EQ(mq::fs::ParentOf(path.ToUtf8()), m_folder);
        return mq::fs::BaseName(path.ToUtf8());
    };
    EXPECT_EQ(fileOf(CTaskBase::MakeUniqueVigiletFileName(u"../../x", folder)), "..-..-x.ql_vigilet");
    EXPECT_EQ(fileOf(CTaskBase::MakeUniqueVigiletFileName(u"a/b", folder)), "a-b.ql_vigilet");
    EXPECT_EQ(fileOf(CTaskBase::MakeUniqueVigiletFileName(u"..", folder)), "-.ql_vigilet");

    WriteText(m_folder + "/News.ql_vigilet", "x");
    // The existing "News" blocks "news", so the comparison ignores case, while the result keeps
    // the case that was asked for.
    EXPECT_EQ(fileOf(CTaskBase::MakeUniqueVigiletFileName(u"news", folder)), "news_0001.ql_vigilet");
    WriteText(m_folder + "/News_0001.ql_vigilet", "x");
    // Both News and News_0001 exist, so the counter moves on to 0002.
    EXPECT_EQ(fileOf(CTaskBase::MakeUniqueVigiletFileName(u"News", folder + u"/")), "News_0002.ql_vigilet");

    // 300 bytes of two- and three-byte characters: cut on a character boundary within 255 bytes.
    std::u16string longName;
    while (mq::Utf16ToUtf8(longName).size() < 300) longName += u"é€";
    const std::string first = fileOf(CTaskBase::MakeUniqueVigiletFileName(CString(longName), folder));
    // The whole file name, extension included, is cut to at most 255 bytes and more than 240
    // bytes, on a character boundary.
    EXPECT_LE(first.size(), 255u);
    EXPECT_GT(first.size(), 240u);
    EXPECT_TRUE(mq::IsValidUtf8(first));
    EXPECT_TRUE(first.ends_with(".ql_vigilet"));
    WriteText(m_folder + "/" + first, "x");
    const std::string second = fileOf(CTaskBase::MakeUniqueVigiletFileName(CString(longName), folder));
    EXPECT_LE(second.size(), 255u);
    EXPECT_TRUE(mq::IsValidUtf8(second));
    // The counter still fits within 255 bytes, so the cut makes room for it.
    EXPECT_TRUE(second.ends_with("_0001.ql_vigilet"));
    EXPECT_TRUE(WriteText(m_folder + "/" + second, "x"));  // a name the file system takes
}

TEST_F(VigiletFileTest, MonitoringItemsAreReadInMemory) {
    // The list starts with two placeholder items, which the failed reads below must leave alone.
    CMonitoringItemList items(2);
    int32_t counter = 9;
    EXPECT_FALSE(CTaskBase::ReadMonitoringItems(u"", CString(m_folder), &items, counter));
    EXPECT_FALSE(CTaskBase::ReadMonitoringItems(u"<MonitoringItems>", CString(m_folder), &items, counter));
    // A null list fails even for text that is well formed.
    EXPECT_FALSE(CTaskBase::ReadMonitoringItems(u"<MonitoringItems />", CString(m_folder), nullptr, counter));
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(counter, 9);

    const CString text(
        u"<MonitoringItems><MonitoringItem id=\"7\" name=\"A &amp; B\" type=\"By Unique Id\" "
        u"bgcolor=\"#ff0000\" bordercolor=\"#c0c0c0\"><SubItem uniqueid=\"1-2\" tagname=\"DIV\" />"
        u"</MonitoringItem><MonitoringItem id=\"3\" name=\"C\" type=\"x\"><SubItem /></MonitoringItem>"
        u"</MonitoringItems>");
    // The folder argument points nowhere, and reading still succeeds.
    EXPECT_TRUE(CTaskBase::ReadMonitoringItems(text, u"/nonexistent/", &items, counter));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(counter, 2);
    // The ids read from the text, 7 and 3, are renumbered from 1, and the counter ends at the
    // number of items read.
    EXPECT_EQ(items.front().m_nId, 1);
    EXPECT_EQ(items.front().m_strName, CString(u"A & B"));
    // The second item's text id is its new number padded to three digits.
    EXPECT_EQ(items.back().m_strId, CString(u"002"));
    std::vector<mq::fs::DirEntry> entries;
    ASSERT_TRUE(mq::fs::ListDirectory(m_folder, entries));
    // The failed reads above were given m_folder and left nothing in it.
    EXPECT_TRUE(entries.empty());
}

}  // namespace
