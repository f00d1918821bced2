// The system templates and making a vigilet from an address.
#include "VigiletFactory.h"

#include "ClockTestKit.h"
#include "CoreTestEnvironment.h"
#include "Guid.h"
#include "ItemTestKit.h"
#include "TaskBase.h"
#include "VigiletIo.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The templates folder, ending in "/" like the folders that FindUserFolders reports, so
// TemplatePath can append the file name directly.
const CString kTemplates(std::string(MQ_TEMPLATES_DIR) + "/");

std::string U8(const CString& text) { return text.ToUtf8(); }

// versionDiffers starts true, so the check below passes only if the loader actively reports that
// the template's version matches. The items are returned even on a failed load, so the caller's
// own checks still run.
CTaskDataMap LoadTemplate(bool elements, const CTaskVariableMap* variables = nullptr) {
    CTaskDataMap items;
    bool versionDiffers = true;
    EXPECT_TRUE(CTaskBase::LoadVigiletFile(CVigiletFactory::TemplatePath(kTemplates, elements), items, variables,
                                           &versionDiffers));
    EXPECT_FALSE(versionDiffers);
    return items;
}

// Looks up a top-level item by id, or its child when childId is non-zero. A missing item records a
// failure and yields a shared empty item, so the caller can go on without a null check.
const CTaskData& Item(const CTaskDataMap& items, int id, int childId = 0) {
    const CTaskData* item = items.Find(id);
    if (item && childId) item = item->m_Children.Find(childId);
    EXPECT_NE(item, nullptr) << id << "/" << childId;
    static const CTaskData none;
    return item ? *item : none;
}

// A missing parameter records a failure and returns "<missing>", which makes the caller's
// comparison fail visibly instead of crashing.
CString Value(const CTaskData& item, int paramId) {
    const CParamData* param = item.FindParam(paramId);
    EXPECT_NE(param, nullptr) << "parameter " << paramId;
    return param ? param->m_strValue : CString(u"<missing>");
}

// The plug-ins, loaded as QLMain loads them: their parameter lists are what the templates copy.
class TemplateTest : public ::testing::Test {
protected:
    // Runs once for the suite: the three plug-ins are loaded a single time and shared by every
    // TemplateTest. The settings file holds only TempPath, so each module has a settings path to
    // read.
    static void SetUpTestSuite() {
        CTaskBase::RegisterOptionTexts();
        s_home = new CTempHome;
        const std::string settings = s_home->Root() + "/settings.xml";
        WriteText(settings,
                  "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><AppSettings>"
                  "<AppSettingsItem ver=\"1.0.7.100\"><Param name=\"TempPath\" value=\"\" default=\"\" "
                  "editable=\"yes\" /></AppSettingsItem></AppSettings>");
        // CTaskBase takes the mutex by reference, so s_modelLock is static and outlives s_model.
        s_model = new CTaskBase(s_modelLock);
        s_model->SetModuleSettingsPath(CString(settings));
        for (const char* library : {MQ_TERVANE, MQ_CORLIX, MQ_PELLAM}) {
            CModuleData record;
            record.m_strLibraryPath = CString(std::string(library));
            // ASSERT_TRUE in this void function stops the setup at the first library that fails to
            // load and names it.
            ASSERT_TRUE(s_model->LoadModule(&record)) << library;
        }
    }
    static void TearDownTestSuite() {
        s_model->UnloadModules();
        delete s_model;
        delete s_home;
    }

    // A module item of the type as the vigilet editor makes it.
    static CTaskData ModuleItem(int taskType) {
        std::mutex editorLock;
        CTaskBase editor(editorLock);
        const int id = editor.AddTaskItem(taskType);
        CPluginBase* plugin = s_model->GetPlugin(CTaskBase::ModuleCodeForTaskType(taskType));
        EXPECT_NE(plugin, nullptr) << taskType;
        if (!plugin) return CTaskData();
        CParamDataMap* list = plugin->BuildParameterList(taskType);
        editor.SetTaskItemParameters(id, *list, CString(), CString());
        plugin->FreeParameterList(list);
        return *editor.GetTaskItems().Find(id);
    }

    // The global item is built with placeholder texts; it supplies the program's own parameter set
    // for the global item, which the template's item is compared against.
    static CTaskData GlobalItem() {
        std::mutex editorLock;
        CTaskBase editor(editorLock);
        const int id = editor.AddTaskItem(TASK_TYPE_GLOBAL_PARAMETERS);
        editor.CreateGlobalParametersItem(id, u"n", u"d", u"a", u"s", u"e", u"Normal", u"Once only", u"f",
                                          u"Stop vigilet execution", u"Don't save messages");
        return *editor.GetTaskItems().Find(id);
    }

    static CTempHome* s_home;
    static std::mutex s_modelLock;
    static CTaskBase* s_model;
};
// Definitions of the suite's shared statics; the pointers stay null until SetUpTestSuite runs.
std::mutex TemplateTest::s_modelLock;
CTempHome* TemplateTest::s_home = nullptr;
CTaskBase* TemplateTest::s_model = nullptr;

// Both templates share one shape: three top-level items with ids 1 to 3, and the snapshot item as
// child 4 of group 3.
TEST_F(TemplateTest, BothTemplatesHoldTheItemsOfTheProgramAndItsPlugins) {
    for (bool elements : {false, true}) {
        SCOPED_TRACE(elements ? "page elements" : "whole page");
        const CTaskDataMap items = LoadTemplate(elements);
        ASSERT_EQ(items.GetCount(), 3);
        const CTaskData& global = Item(items, 1);
        const CTaskData& download = Item(items, 2);
        const CTaskData& group = Item(items, 3);
        const CTaskData& snapshot = Item(items, 3, 4);
        EXPECT_EQ(global.m_nType, TASK_TYPE_GLOBAL_PARAMETERS);
        EXPECT_EQ(download.m_nType, TASK_TYPE_DOWNLOAD_WEB_PAGE);
        EXPECT_EQ(group.m_nType, TASK_TYPE_CONTEXT_ANALYSIS_GROUP);
        EXPECT_EQ(group.m_Children.GetCount(), 1);
        EXPECT_EQ(snapshot.m_nType, TASK_TYPE_SAVE_SNAPSHOT);

        // Each template item is checked against an item built the way the program and its plug-ins
        // build it, so a template that drifts from the plug-ins' parameter lists fails here.
        ExpectSameParameters(
            global, GlobalItem(),
            {PARAM_ID_NAME, PARAM_ID_DESCRIPTION, PARAM_ID_AUTHOR, PARAM_ID_VIGILET_FILENAME, PARAM_ID_START_DATE,
             PARAM_ID_REPEAT_PERIOD, PARAM_ID_END_DATE, PARAM_ID_CREATED, PARAM_ID_MODIFIED, PARAM_ID_VIGILET_ID});
        ExpectSameParameters(
            download, ModuleItem(TASK_TYPE_DOWNLOAD_WEB_PAGE),
            {PARAM_ID_URL, PARAM_ID_SITE_BASE_URL, PARAM_ID_USE_PAGE_ELEMENTS, PARAM_ID_PAGE_ELEMENTS});
        ExpectSameParameters(group, ModuleItem(TASK_TYPE_CONTEXT_ANALYSIS_GROUP),
                             {PARAM_ID_SOURCE_TYPE, PARAM_ID_MIN_CHANGES_LIMIT});
        ExpectSameParameters(snapshot, ModuleItem(TASK_TYPE_SAVE_SNAPSHOT),
                             {PARAM_ID_SOURCE_TYPE, PARAM_ID_SAVE_PAGE_AS_SNAPSHOT, PARAM_ID_DESCRIPTION});

        // Where the variables sit.
        EXPECT_EQ(U8(Value(global, PARAM_ID_NAME)), "%url%");
        // Placeholders such as %id%, %url% and %vigilets_path% are what the factory later
        // replaces; FillsTheTemplateAndIsDueAtOnce checks the replaced values.
        EXPECT_EQ(U8(Value(global, PARAM_ID_VIGILET_ID)), "%id%");
        EXPECT_EQ(U8(Value(global, PARAM_ID_VIGILET_FILENAME)), "%vigilets_path%");
        EXPECT_NE(U8(Value(global, PARAM_ID_DESCRIPTION)).find("%results_path%"), std::string::npos);
        EXPECT_EQ(U8(Value(global, PARAM_ID_ERROR_PROCESSING)), "Stop vigilet execution");
        EXPECT_EQ(U8(Value(download, PARAM_ID_URL)), "%url%");
        EXPECT_EQ(U8(Value(download, PARAM_ID_SITE_BASE_URL)), "%url%");
        // One changed paragraph is enough for a snapshot.
        EXPECT_EQ(U8(Value(group, PARAM_ID_USE_MIN_CHANGES_LIMIT)), "Yes");
        EXPECT_EQ(U8(Value(group, PARAM_ID_MIN_CHANGES_LIMIT)), "1");
        // Only the page-elements template turns the elements on, passes %monitoring_elements% to
        // the download item and makes the group read the monitoring elements.
        if (elements) {
            EXPECT_EQ(U8(Value(download, PARAM_ID_USE_PAGE_ELEMENTS)), "Use page elements for this page");
            EXPECT_EQ(U8(Value(download, PARAM_ID_PAGE_ELEMENTS)), "%monitoring_elements%");
            EXPECT_EQ(U8(Value(group, PARAM_ID_SOURCE_TYPE)), "All monitoring element in all previous tasks");
        } else {
            EXPECT_EQ(U8(Value(download, PARAM_ID_USE_PAGE_ELEMENTS)), "Don't use page elements");
            EXPECT_EQ(U8(Value(group, PARAM_ID_SOURCE_TYPE)), "All previous task with all monitoring elements");
        }
    }
}

// Loads each template, writes the items back out with VigiletFileText, and prints both documents
// with the same printer, so only differences in items, parameters or values remain.
TEST_F(TemplateTest, TemplatesAreWrittenAsTheProgramWritesVigiletFiles) {
    for (bool elements : {false, true}) {
        std::string bytes;
        ASSERT_TRUE(mq::fs::ReadFile(U8(CVigiletFactory::TemplatePath(kTemplates, elements)), bytes));
        // Reading and writing again changes nothing but the layout: the same items, the same
        // parameters, the same values.
        const CTaskDataMap items = LoadTemplate(elements);
        TiXmlDocument original, rewritten;
        original.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
        rewritten.Parse(CTaskBase::VigiletFileText(items).c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(original.Error());
        EXPECT_EQ(mq::vigilet_io::PrintXml(original), mq::vigilet_io::PrintXml(rewritten));
    }
}

// ---- Making a vigilet ----

class FactoryTest : public ::testing::Test {
protected:
    // Each test gets its own temporary home. Both folders end in "/" because tests compare
    // ParentOf(path) + "/" against them.
    void SetUp() override {
        CTaskBase::RegisterOptionTexts();
        m_vigilets = CString(m_home.Root() + "/Vigilets/");
        m_snapshots = CString(m_home.Root() + "/Snapshots/");
        mq::fs::MakeDirectories(U8(m_vigilets));
        mq::fs::MakeDirectories(U8(m_snapshots));
        m_request.m_strUrl = u"http://127.0.0.1:8080/news.html";
        m_request.m_strSystemTemplatesFolder = kTemplates;
        m_request.m_strVigiletsFolder = m_vigilets;
        m_request.m_strSnapshotsFolder = m_snapshots;
    }

    // Passes the fixture's fixed clock and request; error is filled only when a caller asks for
    // it.
    bool Create(CNewVigilet& out, CString* error = nullptr) {
        CString message;
        const bool made = CVigiletFactory::CreateVigiletFromUrl(m_request, m_now, out, message);
        if (error) *error = message;
        return made;
    }

    CTempHome m_home;
    CString m_vigilets, m_snapshots;
    CNewVigiletRequest m_request;
    // A fixed clock, 2024-03-07 09:05:30, so the date texts expected below are exact.
    SYSTEMTIME m_now = At(2024, 3, 7, 9, 5, 30);
};

TEST_F(FactoryTest, FillsTheTemplateAndIsDueAtOnce) {
    CNewVigilet vigilet;
    CString error;
    ASSERT_TRUE(Create(vigilet, &error)) << U8(error);
    const CTaskData& global = Item(vigilet.m_Items, 1);
    const CTaskData& download = Item(vigilet.m_Items, 2);

    // 38 characters is a braced GUID: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(vigilet.m_strId.GetLength(), 38);
    EXPECT_EQ(U8(Value(global, PARAM_ID_VIGILET_ID)), U8(vigilet.m_strId));
    EXPECT_EQ(U8(Value(global, PARAM_ID_NAME)), "http://127.0.0.1:8080/news.html");
    EXPECT_EQ(U8(Value(download, PARAM_ID_URL)), "http://127.0.0.1:8080/news.html");
    EXPECT_EQ(U8(Value(download, PARAM_ID_SITE_BASE_URL)), "http://127.0.0.1:8080/news.html");
    EXPECT_EQ(U8(Value(global, PARAM_ID_VIGILET_FILENAME)), U8(vigilet.m_strPath));
    EXPECT_EQ(mq::fs::ParentOf(U8(vigilet.m_strPath)) + "/", U8(m_vigilets));
    EXPECT_NE(U8(Value(global, PARAM_ID_DESCRIPTION)).find(U8(m_snapshots)), std::string::npos);
    // Created and Modified keep the seconds (month first), while the start date stops at minutes,
    // 09:05. That is why the vigilet is already due at 09:05:31, one second after it was made.
    EXPECT_EQ(U8(Value(global, PARAM_ID_CREATED)), "03/07/2024 09:05:30");
    EXPECT_EQ(U8(Value(global, PARAM_ID_MODIFIED)), "03/07/2024 09:05:30");
    EXPECT_EQ(U8(Value(global, PARAM_ID_START_DATE)), "03/07/2024 09:05");
    EXPECT_EQ(U8(Value(global, PARAM_ID_REPEAT_PERIOD)), "Once only");

    // Nothing is written before SaveNewVigilet.
    EXPECT_FALSE(mq::fs::Exists(U8(vigilet.m_strPath)));
    EXPECT_EQ(U8(vigilet.m_Entry.m_strId), U8(vigilet.m_strId));
    EXPECT_TRUE(vigilet.m_Entry.IsDue(At(2024, 3, 7, 9, 5, 31)));

    // A second vigilet for the same address gets a file and an Id of its own.
    ASSERT_TRUE(CVigiletFactory::SaveNewVigilet(vigilet, m_vigilets + u"list.xml", error)) << U8(error);
    CNewVigilet second;
    ASSERT_TRUE(Create(second));
    EXPECT_NE(U8(second.m_strPath), U8(vigilet.m_strPath));
    EXPECT_NE(U8(second.m_strId), U8(vigilet.m_strId));
}

TEST_F(FactoryTest, PageElementsChooseTheirTemplate) {
    const CString elements =
        u"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<MonitoringItems>\r\n"
        u"<MonitoringItem id=\"001\" name=\"Price\" type=\"By Unique Id\" bgcolor=\"#ffcc00\" "
        u"bordercolor=\"#c0c0c0\">\r\n"
        u"<SubItem uniqueid=\"12\" idattr=\"\" classattr=\"\" nameattr=\"\" tagname=\"P\" />\r\n"
        u"</MonitoringItem>\r\n</MonitoringItems>";
    m_request.m_Elements = elements;
    m_request.m_strName = u"Price watch";
    // The period is given in lower case and comes out as the listed "Each hour", so matching
    // ignores case.
    m_request.m_strRepeatPeriod = u"each hour";
    CNewVigilet vigilet;
    CString error;
    ASSERT_TRUE(Create(vigilet, &error)) << U8(error);
    EXPECT_EQ(U8(Value(Item(vigilet.m_Items, 2), PARAM_ID_PAGE_ELEMENTS)), U8(elements));
    EXPECT_EQ(U8(Value(Item(vigilet.m_Items, 3), PARAM_ID_SOURCE_TYPE)),
              "All monitoring element in all previous tasks");
    EXPECT_EQ(U8(Value(Item(vigilet.m_Items, 1), PARAM_ID_NAME)), "Price watch");
    EXPECT_EQ(U8(Value(Item(vigilet.m_Items, 1), PARAM_ID_REPEAT_PERIOD)), "Each hour");
    // The file name comes from the given name plus ".ql_vigilet" rather than from the address.
    EXPECT_EQ(mq::fs::BaseName(U8(vigilet.m_strPath)), "Price watch.ql_vigilet");
}

TEST_F(FactoryTest, RefusesWhatItCannotMake) {
    struct Case {
        const char* what;
        const char16_t* url;
        const char16_t* repeat;
        const char16_t* elements;  // null: none
    };
    // Each case must be refused with a non-empty message. A null elements value means no elements
    // file was given.
    const Case cases[] = {
        {"a local file", u"file:///etc/passwd", u"", nullptr},
        {"another scheme", u"ftp://127.0.0.1/x", u"", nullptr},
        {"no host", u"http:///x", u"", nullptr},
        {"a blank", u"http://a b/", u"", nullptr},
        {"no address", u"", u"", nullptr},
        {"an unknown period", u"http://127.0.0.1/", u"Sometimes", nullptr},
        {"elements that do not parse", u"http://127.0.0.1/", u"", u"<MonitoringItems"},
        {"no elements", u"http://127.0.0.1/", u"", u"<MonitoringItems />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_request.m_strUrl = c.url;
        m_request.m_strRepeatPeriod = c.repeat;
        m_request.m_Elements = c.elements ? std::optional<CString>(CString(c.elements)) : std::nullopt;
        CNewVigilet vigilet;
        CString error;
        EXPECT_FALSE(Create(vigilet, &error));
        EXPECT_FALSE(error.IsEmpty());
    }
    m_request.m_Elements.reset();
    m_request.m_strRepeatPeriod = u"";
    m_request.m_strUrl = CString(u"http://127.0.0.1/") + CString(std::string(1010, 'a'));
    CNewVigilet vigilet;
    CString error;
    EXPECT_FALSE(Create(vigilet, &error)) << "an address longer than 1024 characters";

    // A template that is missing or of another version.
    m_request.m_strUrl = u"http://127.0.0.1/";
    // The temporary home holds no templates, so the first call fails on a missing template.
    m_request.m_strSystemTemplatesFolder = CString(m_home.Root() + "/");
    EXPECT_FALSE(Create(vigilet, &error));
    std::string text;
    ASSERT_TRUE(mq::fs::ReadFile(U8(CVigiletFactory::TemplatePath(kTemplates, false)), text));
    text.replace(text.find("1.0.7.100"), 9, "1.0.6.0");
    WriteText(U8(CVigiletFactory::TemplatePath(m_request.m_strSystemTemplatesFolder, false)), text);
    EXPECT_FALSE(Create(vigilet, &error));
    // None of the refused requests left a file in the vigilets folder.
    std::vector<mq::fs::DirEntry> written;
    mq::fs::ListDirectory(U8(m_vigilets), written);
    EXPECT_TRUE(written.empty());
}

TEST_F(FactoryTest, ANameNeverLeavesTheVigiletsFolder) {
    // Names with separators or ".." still give a file directly inside the vigilets folder, while
    // the vigilet keeps the name exactly as given.
    for (const char16_t* name : {u"../../x", u"a/b", u"..", u"x\\..\\y"}) {
        m_request.m_strName = name;
        CNewVigilet vigilet;
        ASSERT_TRUE(Create(vigilet));
        EXPECT_EQ(mq::fs::ParentOf(U8(vigilet.m_strPath)) + "/", U8(m_vigilets)) << U8(CString(name));
        EXPECT_EQ(U8(Value(Item(vigilet.m_Items, 1), PARAM_ID_NAME)), U8(CString(name)));
    }
}

// Two saves to one list: the second save keeps the first entry, and the program loads both in the
// order they were saved.
TEST_F(FactoryTest, SavingAddsTheEntryAndKeepsTheOthers) {
    const CString list = CString(m_home.Root() + "/vigilet_list.xml");
    CNewVigilet first, second;
    CString error;
    ASSERT_TRUE(Create(first));
    ASSERT_TRUE(CVigiletFactory::SaveNewVigilet(first, list, error)) << U8(error);
    ASSERT_TRUE(Create(second));
    ASSERT_TRUE(CVigiletFactory::SaveNewVigilet(second, list, error)) << U8(error);

    // The program reads both back, with the new vigilet due and never run.
    std::mutex modelLock;
    CTaskBase model(modelLock);
    ASSERT_TRUE(model.LoadVigiletList(list, m_vigilets));
    ASSERT_EQ(model.GetVigiletCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const CTaskListEntry* entry = model.GetVigiletListEntry(i);
        EXPECT_EQ(U8(entry->m_strPath), U8(i == 0 ? first.m_strPath : second.m_strPath));
        EXPECT_TRUE(entry->GetLastRunText().IsEmpty());
        EXPECT_EQ(entry->m_nState, VIGILET_STATE_NONE);
        EXPECT_EQ(U8(entry->m_strId), U8(i == 0 ? first.m_strId : second.m_strId));
    }
}

// A list that cannot be used fails the save and leaves the vigilet file unwritten.
TEST_F(FactoryTest, AListThatCannotBeReadOrWrittenLosesNothing) {
    const std::string list = m_home.Root() + "/vigilet_list.xml";
    CNewVigilet vigilet;
    CString error;
    ASSERT_TRUE(Create(vigilet));

    // Not a vigilet list: left byte for byte, and no vigilet file appears.
    for (const char* text : {"not xml at all <", "<?xml version=\"1.0\"?><Other />"}) {
        WriteText(list, text);
        EXPECT_FALSE(CVigiletFactory::SaveNewVigilet(vigilet, CString(list), error));
        EXPECT_EQ(ReadText(list), text);
        EXPECT_FALSE(mq::fs::Exists(U8(vigilet.m_strPath)));
    }

    // A list write that fails takes the new vigilet file away again.
    mq::fs::RemoveFile(list);
    // The test hook makes writes to the matching path fail. The message then ends in the system's
    // text for that error.
    mq::fs::SetWriteFailureForTesting([&list](const std::string& path) { return path == list; });
    EXPECT_FALSE(CVigiletFactory::SaveNewVigilet(vigilet, CString(list), error));
    EXPECT_EQ(error, u"Can't write the vigilet list " + CString(list) + u": Input/output error");
    // So does the vigilet file's own write.
    const CString vigiletPath = vigilet.m_strPath;
    mq::fs::SetWriteFailureForTesting([&vigiletPath](const std::string& path) { return path == U8(vigiletPath); });
    EXPECT_FALSE(CVigiletFactory::SaveNewVigilet(vigilet, CString(list), error));
    EXPECT_EQ(error, u"Can't write the vigilet file " + vigiletPath + u": Input/output error");
    // The hook is removed so later tests write normally. After both failures neither the list nor
    // the vigilet file exists.
    mq::fs::SetWriteFailureForTesting(nullptr);
    EXPECT_FALSE(mq::fs::Exists(list));
    EXPECT_FALSE(mq::fs::Exists(U8(vigilet.m_strPath)));
}

// Without the registry entry, and then without a settings file, the lookup fails with a message.
// Once both exist, templates come from the install path, the list from the data folder and the
// vigilets folder from VigiletsPath. The snapshots folder stays under Documents even though
// ResultArchivePath holds the relative "relative/".
TEST(FactoryFolders, FollowTheInstalledProgram) {
    CTempHome home;
    CUserFolders folders;
    CString error;
    EXPECT_FALSE(CVigiletFactory::FindUserFolders(folders, error)) << "not set up";
    EXPECT_FALSE(error.IsEmpty());

    namespace reg = mq::registry;
    const char16_t* key = u"Software\\Tolvane\\My Quorrel";
    ASSERT_TRUE(reg::CreateKey(reg::Root::CurrentUser, key));
    ASSERT_TRUE(reg::WriteString(reg::Root::CurrentUser, key, u"Install Path", CString(home.Root() + "/prefix/")));
    EXPECT_FALSE(CVigiletFactory::FindUserFolders(folders, error)) << "no settings";

    const std::string data = home.Data() + "/My Quorrel/";
    const std::string vigilets = home.Root() + "/elsewhere/";
    mq::fs::MakeDirectories(vigilets);
    WriteText(data + "settings.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?><AppSettings><AppSettingsItem "
              "ver=\"1.0.7.100\"><Param name=\"VigiletsPath\" value=\"" +
                  vigilets +
                  "\" default=\"\" editable=\"yes\" />"
                  "<Param name=\"ResultArchivePath\" value=\"relative/\" default=\"\" editable=\"yes\" />"
                  "<Param name=\"AuthorName\" value=\"Ann\" default=\"\" editable=\"yes\" "
                  "/></AppSettingsItem></AppSettings>");
    ASSERT_TRUE(CVigiletFactory::FindUserFolders(folders, error)) << U8(error);
    EXPECT_EQ(U8(folders.m_strSystemTemplatesFolder), home.Root() + "/prefix/System Templates/");
    EXPECT_EQ(U8(folders.m_strVigiletListPath), data + "vigilet_list.xml");
    EXPECT_EQ(U8(folders.m_strVigiletsFolder), vigilets);
    EXPECT_EQ(U8(folders.m_strSnapshotsFolder), home.Documents() + "/My Quorrel/Web page snapshots/");
    EXPECT_EQ(U8(folders.m_strAuthorName), "Ann");
}

}  // namespace
