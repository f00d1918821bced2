/*
 * Tests how CTaskBase loads the plug-in libraries named in a module list. The libraries are fake
 * plug-in builds, copied under chosen names into a temporary install/Modules folder. Each test
 * installs libraries, writes config.xml and loads it through LoadModules, passing the folder path
 * with a trailing slash. It then checks the module records and the call log that the fake plug-ins
 * write to the file named by MQ_FAKE_PLUGIN_LOG. The fixture sets that variable and the settings
 * path before any load, and unloads the modules before the variable and the folder go away.
 */
#include "TaskBase.h"

#include "CoreTestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = mq::fs::MakeTempDirectory("mq-loader-test");
        ASSERT_FALSE(m_root.empty());
        m_modules = m_root + "/install/Modules";
        ASSERT_TRUE(mq::fs::MakeDirectories(m_modules));
        m_log = m_root + "/plugin.log";
        setenv("MQ_FAKE_PLUGIN_LOG", m_log.c_str(), 1);
        // This is the path each plug-in receives in Initialize, as the expected log line "web
        // Initialize /data/settings.xml" shows.
        m_model.SetModuleSettingsPath(u"/data/settings.xml");
    }
    void TearDown() override {
        // Unloading first lets the fake plug-ins log their Shutdown while the log variable is
        // still set and their files still exist.
        m_model.UnloadModules();
        unsetenv("MQ_FAKE_PLUGIN_LOG");
        mq::fs::RemoveTree(m_root);
    }

    void Install(const std::string& built, const std::string& name) {
        // A failed ASSERT in a void helper only returns from the helper, so the calling test goes
        // on after a failed copy.
        ASSERT_TRUE(CopyFakePlugin(built, m_modules, name)) << built;
    }
    bool Load(const std::string& configText) {
        EXPECT_TRUE(WriteText(m_modules + "/config.xml", configText));
        return LoadList();
    }
    bool LoadList() { return m_model.LoadModules(CString(m_modules + "/config.xml"), CString(m_modules + "/")); }
    std::vector<std::string> Log() const { return ReadLog(m_log); }

    std::string m_root;
    std::string m_modules;
    std::string m_log;
    // Declared before m_model, so the mutex is built before the model that is given it and
    // destroyed after it.
    std::mutex m_listLock;
    CTaskBase m_model{m_listLock};
};

TEST_F(ModuleLoaderTest, BindsAPluginAskingItsQuestionsInOrder) {
    Install("FakeWeb.so", "Web.so");
    ASSERT_TRUE(Load(PluginList({{"Web.so", 9}})));

    // The calls one load makes, in order: Initialize, the module's own questions, then icon, name,
    // description, id and object for task type index 0, and the type count once more.
    const std::vector<std::string> expected = {
        "web Initialize /data/settings.xml",
        "web GetModuleIcon",
        "web GetModuleName",
        "web GetModuleDescription",
        "web GetModuleCode",
        "web GetTaskTypeCount",
        "web GetTaskTypeIcon 0",
        "web GetTaskTypeName 0",
        "web GetTaskTypeDescription 0",
        "web GetTaskTypeId 0",
        "web GetTaskTypeAt 0",
        "web GetTaskTypeCount",
    };
    EXPECT_EQ(Log(), expected);

    EXPECT_FALSE(m_model.IsModuleLoaded(9)) << "the code the plug-in reports replaces the listed one";
    const CModuleData* record = m_model.FindModule(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_nCode, 1);
    EXPECT_EQ(record->m_strFilename, CString(u"Web.so"));
    EXPECT_EQ(record->m_strLibraryPath, CString(m_modules + "/Web.so"));
    // m_strName and m_strFilename keep the file name, while GetName and GetDescription return what
    // the plug-in itself answered.
    EXPECT_EQ(record->m_strName, CString(u"Web.so"));
    EXPECT_EQ(record->m_strVer, CString(u"1.0"));
    EXPECT_EQ(record->m_strReleaseDate, CString(u"01/01/2024"));
    EXPECT_EQ(record->GetName(), CString(u"web"));
    EXPECT_EQ(record->GetDescription(), CString(u"web module"));
    EXPECT_NE(record->m_hModuleIcon, nullptr);
    ASSERT_EQ(record->GetTaskTypeCount(), 1);
    // Task types are looked up by the id the plug-in gave (2), while m_nIndex keeps the position
    // (0) at which they were asked for.
    const CTaskData* type = record->FindTaskType(2);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->m_nIndex, 0);
    EXPECT_EQ(type->m_nId, 2);
    EXPECT_EQ(type->GetName(), CString(u"web type 0"));
    EXPECT_EQ(type->GetDescription(), CString(u"web description 0"));
    EXPECT_NE(type->GetIcon(), nullptr);
    EXPECT_EQ(m_model.GetWebBrowserPlugin(), record->m_pObject);
    EXPECT_EQ(m_model.GetPlugin(1), record->m_pObject);
}

TEST_F(ModuleLoaderTest, UnloadingShutsDownAndKeepsTheRecords) {
    Install("FakeWeb.so", "Web.so");
    ASSERT_TRUE(Load(PluginList({{"Web.so", 1}})));
    truncate(m_log.c_str(), 0);

    m_model.UnloadModules();
    EXPECT_EQ(Log(), std::vector<std::string>{"web Shutdown"});
    const CModuleData* record = m_model.FindModule(1);
    ASSERT_NE(record, nullptr);
    // Unloading clears the object, the library handle and the icons but keeps the record and its
    // texts, so IsModuleLoaded still reports code 1.
    EXPECT_EQ(record->m_pObject, nullptr);
    EXPECT_EQ(record->m_hModule, nullptr);
    EXPECT_EQ(record->m_hModuleIcon, nullptr);
    EXPECT_EQ(record->FindTaskType(2)->GetIcon(), nullptr);
    EXPECT_EQ(record->GetName(), CString(u"web"));
    EXPECT_EQ(m_model.GetWebBrowserPlugin(), nullptr);
    EXPECT_TRUE(m_model.IsModuleLoaded(1));
}

TEST_F(ModuleLoaderTest, DuplicateTaskTypeKeepsTheFirstAndDuplicateCodeKeepsTheLast) {
    Install("FakeLogic.so", "Logic.so");
    Install("FakeArchive.so", "Archive.so");
    Install("FakeArchive2.so", "Archive2.so");
    Install("FakeWeb.so", "Web.so");
    // The four libraries give three records: Archive.so is found neither under its listed 7 nor
    // anywhere else, and code 4 ends with archive2, the later of the two archives in the list.
    ASSERT_TRUE(Load(PluginList({{"Web.so", 1}, {"Logic.so", 3}, {"Archive.so", 7}, {"Archive2.so", 4}})));

    const CModuleData* logic = m_model.FindModule(3);
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->GetTaskTypeCount(), 2);  // types 3, 12, 3
    // The repeated 3 is dropped: the first 3 keeps index 0 and 12 takes index 1.
    EXPECT_EQ(logic->FindTaskType(3)->m_nIndex, 0);
    EXPECT_EQ(logic->FindTaskType(12)->m_nIndex, 1);

    EXPECT_FALSE(m_model.IsModuleLoaded(7));
    ASSERT_NE(m_model.FindModule(4), nullptr);
    EXPECT_EQ(m_model.FindModule(4)->GetName(), CString(u"archive2"));
    EXPECT_EQ(m_model.GetModuleCount(), 3u);
    EXPECT_FALSE(m_model.IsModuleLoaded(2));
    EXPECT_EQ(m_model.GetNotificationPlugin(), nullptr);
    EXPECT_NE(m_model.GetLogicalPlugin(), nullptr);
    EXPECT_NE(m_model.GetResultArchivePlugin(), nullptr);
}

TEST_F(ModuleLoaderTest, LibrariesThatAreNoPluginsOrDoNotLoad) {
    Install("FakeNoExport.so", "NoExport.so");
    Install("FakeUnresolved.so", "Unresolved.so");
    Install("FakeWeb.so", "Web.so");
    // Missing.so does not exist, NoExport.so loads but lacks the plug-in export, and Unresolved.so
    // fails to load; Web.so comes last in the list.
    ASSERT_TRUE(Load(PluginList({{"Missing.so", 6}, {"NoExport.so", 2}, {"Unresolved.so", 5}, {"Web.so", 1}})));

    const CModuleData* noExport = m_model.FindModule(2);
    ASSERT_NE(noExport, nullptr) << "a library without the export is recorded under its listed code";
    EXPECT_EQ(noExport->m_pObject, nullptr);
    // The library handle is kept even though no plug-in object came from it.
    EXPECT_NE(noExport->m_hModule, nullptr);
    EXPECT_EQ(noExport->m_hModuleIcon, nullptr);
    EXPECT_EQ(noExport->GetTaskTypeCount(), 0);
    EXPECT_EQ(noExport->m_strName, CString(u"NoExport.so"));
    EXPECT_TRUE(noExport->GetName().IsEmpty());
    EXPECT_EQ(m_model.GetNotificationPlugin(), nullptr);

    EXPECT_FALSE(m_model.IsModuleLoaded(5)) << "a library with an unresolved symbol is not recorded";
    EXPECT_FALSE(m_model.IsModuleLoaded(6));
    EXPECT_NE(m_model.GetWebBrowserPlugin(), nullptr) << "loading goes on after a failure";
    EXPECT_EQ(m_model.GetModuleCount(), 2u);

    CModuleData direct;
    direct.m_strLibraryPath = CString(m_modules + "/Unresolved.so");
    EXPECT_FALSE(m_model.LoadModule(&direct));
}

TEST_F(ModuleLoaderTest, BrokenPluginListsFail) {
    const std::string module = "<Module filename=\"Web.so\" code=\"1\"/>";
    // Each of these must make LoadModules fail: unreadable or empty text, no Modules element, no
    // Module inside it, or text or a comment before its first child.
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"not XML", "this is not xml <"},
        {"declaration only", "<?xml version=\"1.0\" ?>\n"},
        {"no Modules element", "<Config><Plugins>" + module + "</Plugins></Config>"},
        {"empty Modules", "<Config><Modules></Modules></Config>"},
        {"text first", "<Config><Modules>text" + module + "</Modules></Config>"},
        {"comment first", "<Config><Modules><!-- the plug-ins -->" + module + "</Modules></Config>"},
    };
    Install("FakeWeb.so", "Web.so");
    for (const auto& [what, text] : cases) {
        // A new model and mutex for each case, so no record from an earlier case can be counted.
        std::mutex modelLock;
        CTaskBase model(modelLock);
        ASSERT_TRUE(WriteText(m_modules + "/config.xml", text));
        EXPECT_FALSE(model.LoadModules(CString(m_modules + "/config.xml"), CString(m_modules + "/"))) << what;
        EXPECT_EQ(model.GetModuleCount(), 0u) << what;
    }
    mq::fs::RemoveFile(m_modules + "/config.xml");
    EXPECT_FALSE(LoadList()) << "missing file";
    ASSERT_TRUE(mq::fs::MakeDirectory(m_modules + "/config.xml"));
    EXPECT_FALSE(LoadList()) << "a folder in its place";
    // No plug-in call was made, though Web.so is installed and named in most of the lists.
    EXPECT_TRUE(Log().empty());
}

TEST_F(ModuleLoaderTest, ListsThatLoadNothingStillSucceed) {
    // Each list loads without error yet records nothing: an absent library, a Module without a
    // filename that resolves to the folder itself, and an element of another name whose file does
    // not exist, with Modules not first.
    const std::pair<const char*, std::string> cases[] = {
        {"a missing library", PluginList({{"Missing.so", 1}})},
        {"no filename: the modules folder itself", "<R><Modules><Module code=\"1\"/></Modules></R>"},
        {"Modules after other elements, any names",
         "<R><Other/><Modules><Plugin filename=\"none.so\"/><!-- c --></Modules></R>"},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_TRUE(Load(text)) << what;
        EXPECT_EQ(m_model.GetModuleCount(), 0u) << what;
    }
}

TEST_F(ModuleLoaderTest, LibrariesOutsideTheModulesFolderAreRefused) {
    // Every one of these names an existing, loadable plug-in.
    ASSERT_TRUE(CopyFakePlugin("FakeWeb.so", m_root + "/install", "x.so"));
    ASSERT_TRUE(CopyFakePlugin("FakeWeb.so", m_modules + "/tmp", "x.so"));
    ASSERT_TRUE(CopyFakePlugin("FakeWeb.so", m_modules + "/sub", "x.so"));
    ASSERT_EQ(symlink((m_root + "/install/x.so").c_str(), (m_modules + "/link.so").c_str()), 0);
    const char* names[] = {"../x.so", "/tmp/x.so", "sub/x.so", "link.so", "..", "."};
    for (const char* name : names) {
        // Each name is refused quietly: LoadModules still succeeds but records nothing, and the
        // empty log after the loop shows that no plug-in code ran.
        EXPECT_TRUE(Load(PluginList({{name, 1}}))) << name;
        EXPECT_EQ(m_model.GetModuleCount(), 0u) << name;
    }
    EXPECT_TRUE(Log().empty());

    // A link to a library inside the folder is followed.
    Install("FakeWeb.so", "Web.so");
    ASSERT_EQ(symlink("Web.so", (m_modules + "/current.so").c_str()), 0);
    EXPECT_TRUE(Load(PluginList({{"current.so", 1}})));
    EXPECT_TRUE(m_model.IsModuleLoaded(1));
}

TEST_F(ModuleLoaderTest, CopiesShareTheLibrariesAndNeverUnloadThem) {
    Install("FakeWeb.so", "Web.so");
    ASSERT_TRUE(Load(PluginList({{"Web.so", 1}})));
    CImageList images;
    {
        std::mutex copyLock;
        CTaskBase copy(copyLock);
        copy.CopyModules(m_model.GetModules(), &images);
        EXPECT_EQ(copy.GetTaskTypeImageList(), &images);
        EXPECT_EQ(copy.GetWebBrowserPlugin(), m_model.GetWebBrowserPlugin());
        EXPECT_EQ(copy.FindModule(1)->m_hModuleIcon, m_model.FindModule(1)->m_hModuleIcon);
    }
    CPluginBase* web = m_model.GetWebBrowserPlugin();
    ASSERT_NE(web, nullptr);
    // Calling into the plug-in and reading the icon after the copy is gone shows that destroying
    // the copy neither unloaded the library nor freed the icon.
    EXPECT_EQ(web->GetModuleName(), CString(u"web")) << "the library is still loaded";
    EXPECT_EQ(m_model.FindModule(1)->m_hModuleIcon->width, 1) << "the icon is still valid";
}

}  // namespace
