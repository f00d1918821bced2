/*
 * Tests how the application object starts, saves and shuts down inside a temporary home with a
 * file-backed registry store and fake plug-ins that log their calls to a file named by an
 * environment variable. Install sets up the program key and a settings file with empty paths. Init
 * is then checked on a first run, which records the data folder, registers file types and fills
 * the default folders, and on later runs, which repair bad folder settings, list the problems and
 * leave an unchanged settings file untouched. Failed starts are shown to leave no Data Path behind
 * and to name the damaged file. Later tests cover SaveSettings handing the file to every plug-in
 * in code order and Cleanup's order of steps.
 */
#include "AppGlobal.h"

#include "CoreTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace reg = mq::registry;

namespace {

constexpr reg::Root kCU = reg::Root::CurrentUser;

// The version attribute must match the one later passed to LoadSettings. The file has no
// TaskThreadMaxCount, which is why a repaired start reports that setting as a problem.
std::string SettingsFile(const std::string& archive, const std::string& temp, const std::string& vigilets) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<AppSettings>\n"
           "    <AppSettingsItem ver=\"1.0.7.100\">\n"
           "        <Param name=\"AnalyzeTaskPeriodSec\" value=\"60\" default=\"60\" editable=\"yes\" />\n"
           "        <Param name=\"ResultArchivePath\" value=\"" +
           archive +
           "\" default=\"\" editable=\"yes\" />\n"
           "        <Param name=\"TempPath\" value=\"" +
           temp +
           "\" default=\"\" editable=\"yes\" />\n"
           "        <Param name=\"VigiletsPath\" value=\"" +
           vigilets +
           "\" default=\"\" editable=\"yes\" />\n"
           "    </AppSettingsItem>\n</AppSettings>\n";
}

// Gives 0 when stat fails. Comparing inodes tells a file written anew from one left alone even
// when the bytes are the same.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class AppGlobalTest : public ::testing::Test {
protected:
    // The folder paths end with a slash, the form the application object reports them in.
    void SetUp() override {
        m_install = home.Root() + "/install/";
        m_modules = m_install + "Modules/";
        m_dataFolder = home.Data() + "/My Quorrel/";
        m_myDocuments = home.Documents() + "/My Quorrel/";
        m_log = home.Root() + "/plugin.log";
        // The fake plug-ins append their calls to this file; the final 1 overwrites a value left
        // by an earlier test.
        setenv("MQ_FAKE_PLUGIN_LOG", m_log.c_str(), 1);
        for (const char* built : {"FakeWeb.so", "FakeLogic.so", "FakeArchive.so", "FakeNoExport.so"}) {
            ASSERT_TRUE(CopyFakePlugin(built, m_modules, built));
        }
        // Codes 1 to 4 set the order in which plug-ins get the settings file and are shut down,
        // which the log checks below rely on.
        WritePluginList(
            PluginList({{"FakeWeb.so", 1}, {"FakeNoExport.so", 2}, {"FakeLogic.so", 3}, {"FakeArchive.so", 4}}));
    }
    // Unset so the log path does not reach tests outside this fixture.
    void TearDown() override { unsetenv("MQ_FAKE_PLUGIN_LOG"); }

    // What the per-user set-up leaves: the program key and a settings file with empty paths.
    void Install() {
        // No Data Path is written here, so the first Init after Install is a first run.
        ASSERT_TRUE(reg::CreateKey(kCU, kProgramKey));
        ASSERT_TRUE(reg::WriteString(kCU, kProgramKey, u"Install Path", CString(m_install)));
        ASSERT_TRUE(reg::CreateKey(reg::Root::ClassesRoot, u"applications"));
        ASSERT_TRUE(WriteText(m_dataFolder + "settings.xml", SettingsFile("", "", "")));
    }
    void WritePluginList(const std::string& text) { ASSERT_TRUE(WriteText(m_modules + "config.xml", text)); }
    // Empty when the value is absent, which is how the tests tell that Init never recorded the
    // data folder.
    std::optional<CString> DataPathValue() const { return reg::ReadString(kCU, kProgramKey, u"Data Path"); }
    // A listed vigilet, its visible row and an item in the tree, as the program holds them.
    static void FillTaskModel(CAppGlobal& app) {
        app.m_TaskModel.GetTaskList().emplace_back();
        app.m_TaskModel.GetVisibleRows().push_back(0);
        app.m_TaskModel.AddTaskItem(TASK_TYPE_GROUP);
    }

    CTempHome home;
    std::string m_install;
    std::string m_modules;
    std::string m_dataFolder;
    std::string m_myDocuments;
    std::string m_log;
};

TEST_F(AppGlobalTest, WithoutTheProgramKeyNothingIsCreated) {
    // A settings file exists, but no program key does.
    ASSERT_TRUE(WriteText(m_dataFolder + "settings.xml", SettingsFile("", "", "")));
    {
        CAppGlobal app;
        EXPECT_FALSE(app.Init());
        app.Cleanup();
    }
    // Init refused before touching anything: no registry store file, no folders, no desktop entry,
    // and an empty log shows no plug-in was loaded.
    EXPECT_FALSE(mq::fs::Exists(reg::StorePath()));
    EXPECT_FALSE(mq::fs::Exists(home.Documents()));
    EXPECT_FALSE(mq::fs::Exists(m_dataFolder + "Temporary Files"));
    EXPECT_FALSE(mq::fs::Exists(home.Data() + "/applications"));
    EXPECT_TRUE(ReadLog(m_log).empty());
}

TEST_F(AppGlobalTest, FirstRunRecordsTheDataFolderRegistersTypesAndFillsThePaths) {
    Install();
    // A non-empty archive path is kept on a first run even though that folder does not exist.
    ASSERT_TRUE(WriteText(m_dataFolder + "settings.xml", SettingsFile("/elsewhere/archive", "", "")));
    CAppGlobal app;
    ASSERT_TRUE(app.Init());

    EXPECT_TRUE(app.m_bFirstRun);
    // The first run writes the data folder, with its trailing slash, as Data Path.
    EXPECT_EQ(DataPathValue(), CString(m_dataFolder));
    const std::string program = mq::fs::ExecutablePath();
    // The open command quotes both the program path and the %1 placeholder.
    const CString command = CString("\"" + program + "\" /open \"%1\"");
    EXPECT_EQ(reg::ReadString(reg::Root::ClassesRoot, u".ql_vigilet", CString()), CString(u"MyQuorrel.ql_vigilet"));
    EXPECT_EQ(reg::ReadString(reg::Root::ClassesRoot, u"MyQuorrel.ql_vigilet\\shell\\open\\command", CString()),
              command);
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, CString("applications\\" + mq::fs::BaseName(program))));
    for (const char16_t* ext : {u".ql_template", u".ql_info", u".ql_tags", u".ql_changes"}) {
        EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, ext)) << CString(ext).ToUtf8();
    }
    EXPECT_TRUE(mq::fs::IsRegularFile(home.Data() + "/applications/my-quorrel.desktop"));

    EXPECT_EQ(app.m_strInstallFolder, CString(m_install));
    EXPECT_EQ(app.m_strDataFolder, CString(m_dataFolder));
    EXPECT_EQ(app.m_strDocumentsFolder, CString(m_myDocuments));
    EXPECT_EQ(app.m_strModulesFolder, CString(m_modules));
    EXPECT_EQ(app.m_strPluginListPath, CString(m_modules + "config.xml"));
    EXPECT_EQ(app.m_strSystemTemplatesFolder, CString(m_install + "System Templates/"));
    EXPECT_EQ(app.m_strSettingsPath, CString(m_dataFolder + "settings.xml"));
    EXPECT_EQ(app.m_strBrowserHistoryPath, CString(m_dataFolder + "web_browser_history.xml"));
    EXPECT_EQ(app.m_strVigiletListPath, CString(m_dataFolder + "vigilet_list.xml"));
    EXPECT_EQ(app.m_strMessagesPath, CString(m_dataFolder + "messages.xml"));
    EXPECT_EQ(app.m_strListLayoutPath, CString(m_dataFolder + "vigilet_list_settings.xml"));
    EXPECT_EQ(app.m_strWebItemsListLayoutPath, CString(m_dataFolder + "web_task_items_list_settings.xml"));
    EXPECT_EQ(app.m_strEditorLayoutPath, CString(m_dataFolder + "vigilet_editor_settings.xml"));
    EXPECT_EQ(app.m_strConstructorLayoutPath, CString(m_dataFolder + "task_constructor_settings.xml"));
    EXPECT_EQ(app.m_strPagePartsLayoutPath, CString(m_dataFolder + "webpage_parts_settings.xml"));
    EXPECT_EQ(app.m_strTaskSettingsLayoutPath, CString(m_dataFolder + "task_settings.xml"));
    for (const std::string& folder : {m_myDocuments + "Vigilets", m_myDocuments + "Templates",
                                      m_myDocuments + "Web page snapshots", m_dataFolder + "Temporary Files"}) {
        EXPECT_TRUE(mq::fs::IsDirectory(folder)) << folder;
    }
    // This path is derived from the install folder, but Init does not create the folder.
    EXPECT_FALSE(mq::fs::Exists(m_install + "System Templates")) << "not created by the program";

    // Empty folder settings get their defaults; a set one is kept as it is on a first run.
    EXPECT_EQ(app.GetValue(u"ResultArchivePath"), CString(u"/elsewhere/archive"));
    // Empty paths get folders under the data and documents folders, and the defaults are written
    // back to the settings file.
    EXPECT_EQ(app.GetValue(u"TempPath"), CString(m_dataFolder + "Temporary Files/"));
    EXPECT_EQ(app.GetValue(u"VigiletsPath"), CString(m_myDocuments + "Vigilets/"));
    CXMLAppSettings saved;
    ASSERT_TRUE(saved.LoadSettings(CString(m_dataFolder + "settings.xml"), u"1.0.7.100"));
    EXPECT_EQ(saved.GetValue(u"TempPath"), CString(m_dataFolder + "Temporary Files/"));

    EXPECT_EQ(app.m_LargeTaskImages.GetWidth(), 32);
    EXPECT_EQ(app.m_SmallTaskImages.GetWidth(), 16);
    // Each of the four listed plug-ins counts as a module.
    EXPECT_EQ(app.m_TaskModel.GetModuleCount(), 4u);
    app.Cleanup();
}

TEST_F(AppGlobalTest, LaterRunsRepairThePathSettingsAndLeaveAnUnchangedFileAlone) {
    Install();
    {
        CAppGlobal first;
        ASSERT_TRUE(first.Init());
        first.Cleanup();
    }
    // Removed so the next start shows whether a later run registers file types again.
    ASSERT_TRUE(reg::DeleteKey(reg::Root::ClassesRoot, u".ql_vigilet"));
    const std::string temp = home.Root() + "/my temp";
    ASSERT_TRUE(mq::fs::MakeDirectories(temp));
    // A relative archive path, an existing temp folder written without a slash, and a vigilets
    // folder that does not exist.
    ASSERT_TRUE(
        WriteText(m_dataFolder + "settings.xml", SettingsFile("archive/relative/", temp, home.Root() + "/gone/")));
    {
        CAppGlobal later;
        ASSERT_TRUE(later.Init());
        EXPECT_FALSE(later.m_bFirstRun);
        // An existing folder is kept, only given a trailing slash. Missing or relative folders are
        // replaced by the defaults.
        EXPECT_EQ(later.GetValue(u"TempPath"), CString(temp + "/"));
        EXPECT_EQ(later.GetValue(u"VigiletsPath"), CString(m_myDocuments + "Vigilets/"));
        EXPECT_EQ(later.GetValue(u"ResultArchivePath"), CString(m_myDocuments + "Web page snapshots/"));
        // Each replaced value is named once; the file has no TaskThreadMaxCount, so nothing would run.
        std::vector<std::string> problems;
        for (const CString& problem : later.GetSettingProblems()) problems.push_back(problem.ToUtf8());
        // Three problems in a fixed order: archive, vigilets, thread count. The slash added to
        // TempPath is not reported.
        ASSERT_EQ(problems.size(), 3u);
        // rfind with position 0 matches only at the start, so this is a prefix test; the rest of
        // the message is not fixed here.
        EXPECT_EQ(problems[0].rfind("The setting ResultArchivePath names archive/relative/, ", 0), 0u) << problems[0];
        EXPECT_EQ(problems[1].rfind("The setting VigiletsPath names " + home.Root() + "/gone/, ", 0), 0u)
            << problems[1];
        EXPECT_EQ(problems[2],
                  "The setting TaskThreadMaxCount is missing or empty; it must be 1 or more, else no vigilet runs.");
        later.Cleanup();
    }
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, u".ql_vigilet"))
        << "file types are registered on the first run only";
    CXMLAppSettings saved;
    ASSERT_TRUE(saved.LoadSettings(CString(m_dataFolder + "settings.xml"), u"1.0.7.100"));
    EXPECT_EQ(saved.GetValue(u"TempPath"), CString(temp + "/"));

    // A third start finds nothing to repair: the file's bytes and inode must both stay unchanged.
    const std::string before = ReadText(m_dataFolder + "settings.xml");
    const ino_t inode = Inode(m_dataFolder + "settings.xml");
    {
        CAppGlobal again;
        ASSERT_TRUE(again.Init());
        again.Cleanup();
    }
    EXPECT_EQ(ReadText(m_dataFolder + "settings.xml"), before);
    EXPECT_EQ(Inode(m_dataFolder + "settings.xml"), inode) << "the file was rewritten";
}

// The folders the settings name are the program's vigilets and snapshots folders from the start
// on; the defaults are made all the same.
TEST_F(AppGlobalTest, TheVigiletsAndSnapshotsFoldersAreTheOnesTheSettingsName) {
    Install();
    {
        CAppGlobal first;
        ASSERT_TRUE(first.Init());
        first.Cleanup();
    }
    // The vigilets path lacks a trailing slash and the snapshots path has one; Init adds a slash
    // only where it is missing.
    const std::string vigilets = home.Root() + "/other/Vigilets", snapshots = home.Root() + "/other/Snapshots/";
    ASSERT_TRUE(mq::fs::MakeDirectories(vigilets));
    ASSERT_TRUE(mq::fs::MakeDirectories(snapshots));
    ASSERT_TRUE(WriteText(m_dataFolder + "settings.xml", SettingsFile(snapshots, "", vigilets)));
    CAppGlobal later;
    ASSERT_TRUE(later.Init());
    EXPECT_EQ(later.m_strVigiletsFolder.ToUtf8(), vigilets + "/");
    EXPECT_EQ(later.m_strSnapshotsFolder.ToUtf8(), snapshots);
    // The default vigilets folder made by the first run is still there.
    EXPECT_TRUE(mq::fs::IsDirectory(m_myDocuments + "Vigilets"));
    later.Cleanup();
}

TEST_F(AppGlobalTest, AVigiletsFolderAwayFromItsListIsNeitherReplacedNorMadeAgain) {
    Install();
    {
        CAppGlobal first;
        ASSERT_TRUE(first.Init());
        first.Cleanup();
    }
    // With a vigilet list present and the default vigilets folder removed, Init neither recreates
    // that folder nor makes a missing configured one.
    ASSERT_TRUE(WriteText(m_dataFolder + "vigilet_list.xml", "<TaskList />"));
    const std::string gone = home.Root() + "/unmounted/Vigilets/";
    ASSERT_TRUE(mq::fs::RemoveTree(m_myDocuments + "Vigilets"));
    for (const std::string& setting : {std::string(), gone}) {
        ASSERT_TRUE(WriteText(m_dataFolder + "settings.xml", SettingsFile("", "", setting)));
        CAppGlobal later;
        ASSERT_TRUE(later.Init());
        // An empty setting still gets the default path as its value, while a missing folder that
        // was set stays as written.
        EXPECT_EQ(later.GetValue(u"VigiletsPath"), CString(setting.empty() ? m_myDocuments + "Vigilets/" : gone));
        EXPECT_FALSE(mq::fs::Exists(m_myDocuments + "Vigilets"));
        EXPECT_FALSE(mq::fs::Exists(gone));
        later.Cleanup();
    }
}

// Each breakage is applied after Install and before Init.
enum class Breakage {
    SettingsMissing,
    SettingsTruncated,
    PluginListMissing,
    PluginListWithoutModules,
    RelativeInstallFolder,
    DocumentsFolderIsAFile,
    TemporaryFolderIsAFile,
    ModulesFolderIsAFile,
};

class AppGlobalFailureTest : public AppGlobalTest, public ::testing::WithParamInterface<Breakage> {};

TEST_P(AppGlobalFailureTest, FailedStartIsReportedAndStaysAFirstRun) {
    Install();
    switch (GetParam()) {
        case Breakage::SettingsMissing: mq::fs::RemoveFile(m_dataFolder + "settings.xml"); break;
        case Breakage::SettingsTruncated:
            WriteText(m_dataFolder + "settings.xml", "<AppSettings><AppSettingsItem");
            break;
        case Breakage::PluginListMissing: mq::fs::RemoveFile(m_modules + "config.xml"); break;
        case Breakage::PluginListWithoutModules: WritePluginList("<Config><Modules/></Config>"); break;
        // A relative install path is refused.
        case Breakage::RelativeInstallFolder: reg::WriteString(kCU, kProgramKey, u"Install Path", u"install/"); break;
        // A file where a folder must be blocks that folder's creation.
        case Breakage::DocumentsFolderIsAFile: WriteText(home.Documents(), "x"); break;
        case Breakage::TemporaryFolderIsAFile: WriteText(m_dataFolder + "Temporary Files", "x"); break;
        case Breakage::ModulesFolderIsAFile:
            mq::fs::RemoveTree(m_modules);
            WriteText(home.Root() + "/install/Modules", "x");
            break;
    }
    // The registry store is saved before Init so the test can prove a refused start left it
    // unchanged.
    const std::string store = ReadText(reg::StorePath());
    CAppGlobal app;
    EXPECT_FALSE(app.Init());
    // No Data Path after a failure means the next start is again a first run.
    EXPECT_FALSE(DataPathValue().has_value()) << "Data Path is written only after a successful start";
    // Other breakages are found later, so folders and registrations they leave are not checked.
    if (GetParam() == Breakage::SettingsMissing || GetParam() == Breakage::SettingsTruncated) {
        // The settings are read first: a start refused for them leaves no trace.
        EXPECT_EQ(ReadText(reg::StorePath()), store) << "no file type registered";
        for (const std::string& path : {home.Data() + "/applications", home.Data() + "/mime", home.Documents(),
                                        m_dataFolder + "Temporary Files"}) {
            EXPECT_FALSE(mq::fs::Exists(path)) << path;
        }
    }
    app.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(Breakages, AppGlobalFailureTest,
                         ::testing::Values(Breakage::SettingsMissing, Breakage::SettingsTruncated,
                                           Breakage::PluginListMissing, Breakage::PluginListWithoutModules,
                                           Breakage::RelativeInstallFolder, Breakage::DocumentsFolderIsAFile,
                                           Breakage::TemporaryFolderIsAFile, Breakage::ModulesFolderIsAFile));

TEST_F(AppGlobalTest, AStartRefusedForADamagedFileNamesTheFileAndWhatIsWrong) {
    Install();
    const std::string settings = m_dataFolder + "settings.xml";
    const std::string store = reg::StorePath();
    const std::string storeText = ReadText(store);
    // Every settings message starts with this prefix; the keeps suffix follows only when a file is
    // there.
    const std::string cantRead = "The settings file " + settings + " cannot be read: ";
    // Said of a settings file that is there: the installation supplies only a missing one.
    const std::string keeps = "\nReinstalling keeps this file: remove it first to get the installed settings back.";
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string problem;
    } cases[] = {
        {"settings missing", [&] { mq::fs::RemoveFile(settings); }, cantRead + "it does not exist."},
        {"settings a folder",
         [&] {
             mq::fs::RemoveFile(settings);
             mq::fs::MakeDirectories(settings);
         },
         cantRead + "it is not a regular file." + keeps},
        {"settings empty", [&] { WriteText(settings, ""); }, cantRead + "it is empty." + keeps},
        {"settings of blanks", [&] { WriteText(settings, " \n\t\n"); }, cantRead + "it holds no XML element." + keeps},
        {"settings of text", [&] { WriteText(settings, "hello"); }, cantRead + "it holds no XML element." + keeps},
        {"settings binary",
         [&] {
             WriteText(settings, std::string("\x7f"
                                             "ELF\x02\x01\x01\x00\x00",
                                             9));
         },
         cantRead + "it holds binary data, not text (a NUL byte at line 1, column 8)." + keeps},
        {"settings binary further on",
         [&] { WriteText(settings, "<AppSettings>\n  <Param value=\"\xC3\xA9" + std::string(1, '\0') + "\" />"); },
         cantRead + "it holds binary data, not text (a NUL byte at line 2, column 18)." + keeps},
        {"settings cut off", [&] { WriteText(settings, "<AppSettings><AppSettingsItem"); },
         cantRead + "an element has no name that can be read (line 1, column 15)." + keeps},
        {"settings with an open element",
         [&] {
             WriteText(settings,
                       "<AppSettings>\n  <AppSettingsItem ver=\"1\">\n    <Param name=\"a\" value=\"b\">\n"
                       "  </AppSettingsItem>\n</AppSettings>\n");
         },
         cantRead + "an end tag is missing or does not match its element (line 4, column 3)." + keeps},
        {"registry store damaged",
         [&] { WriteText(store, "<Registry><Root name=\"HKEY_CURRENT_USER\"><Key name=\"x\"></Root></Registry>"); },
         "The registry store " + store +
             " cannot be read: an end tag is missing or does not match its element (line 1, column 56)."},
        {"registry store of another kind", [&] { WriteText(store, "<Other />"); },
         "The registry store " + store + " cannot be read: its root element is <Other>, not <Registry>."},
        {"no program key", [&] { reg::DeleteKey(kCU, kProgramKey); },
         "The registry store " + store + " has no key HKEY_CURRENT_USER\\Software\\Tolvane\\My Quorrel."},
    };
    for (const auto& c : cases) {
        // Each case first restores the settings file and the store; RemoveTree also clears the
        // folder left by the folder case.
        mq::fs::RemoveTree(settings);
        ASSERT_TRUE(WriteText(settings, SettingsFile("", "", "")));
        ASSERT_TRUE(WriteText(store, storeText));
        c.damage();
        CAppGlobal app;
        EXPECT_FALSE(app.Init()) << c.what;
        EXPECT_EQ(app.GetStartProblem().ToUtf8(), c.problem) << c.what;
        app.Cleanup();
    }
    // A start refused for another reason names no file.
    ASSERT_TRUE(WriteText(settings, SettingsFile("", "", "")));
    ASSERT_TRUE(WriteText(store, storeText));
    WritePluginList("<Config><Modules/></Config>");
    CAppGlobal app;
    EXPECT_FALSE(app.Init());
    // A plug-in list with no modules fails Init without a start problem text.
    EXPECT_EQ(app.GetStartProblem().ToUtf8(), "");
    app.Cleanup();
}

TEST_F(AppGlobalTest, RecordedFoldersAreCheckedAndEndWithASlash) {
    Install();
    // Recorded folders without a slash come back with one. A recorded Data Path means this is not
    // a first run.
    ASSERT_TRUE(reg::WriteString(kCU, kProgramKey, u"Install Path", CString(home.Root() + "/install")));
    ASSERT_TRUE(reg::WriteString(kCU, kProgramKey, u"Data Path", CString(home.Data() + "/My Quorrel")));
    {
        CAppGlobal app;
        ASSERT_TRUE(app.Init());
        EXPECT_FALSE(app.m_bFirstRun);
        EXPECT_EQ(app.m_strInstallFolder, CString(m_install));
        EXPECT_EQ(app.m_strDataFolder, CString(m_dataFolder));
        app.Cleanup();
    }
    // A recorded data folder is used as it is: nothing is written back and no file type registered.
    EXPECT_EQ(DataPathValue(), CString(home.Data() + "/My Quorrel"));
    EXPECT_FALSE(reg::KeyExists(reg::Root::ClassesRoot, u".ql_vigilet"));
    EXPECT_FALSE(mq::fs::Exists(home.Data() + "/applications"));
    // A relative Data Path is refused.
    ASSERT_TRUE(reg::WriteString(kCU, kProgramKey, u"Data Path", u"My Quorrel/"));
    CAppGlobal relative;
    EXPECT_FALSE(relative.Init());
}

TEST_F(AppGlobalTest, WithoutAnInstallPathTheProgramsOwnFolderIsUsed) {
    Install();
    ASSERT_TRUE(reg::DeleteValue(kCU, kProgramKey, u"Install Path"));
    const std::string ownModules = mq::fs::ParentOf(mq::fs::ExecutablePath()) + "/Modules";
    // Init may create a Modules folder beside the test program; rmdir removes it only when this
    // test made it, and only if it is empty.
    const bool existed = mq::fs::Exists(ownModules);
    CAppGlobal app;
    app.Init();  // fails or not depending on a plug-in list next to the test program
    EXPECT_EQ(app.m_strInstallFolder, CString(mq::fs::ParentOf(mq::fs::ExecutablePath()) + "/"));
    app.Cleanup();
    if (!existed) rmdir(ownModules.c_str());
}

TEST_F(AppGlobalTest, SaveSettingsHandsTheFileToEveryPluginInCodeOrder) {
    Install();
    std::vector<std::string> history;
    CAppGlobal app;
    // The history callbacks must be set before Init, which loads the history once when there is a
    // web plug-in.
    app.SetBrowserHistoryAccess(
        {[&](CPluginBase*, const CString& path) { history.push_back("load " + path.ToUtf8()); },
         [&](CPluginBase*, const CString& path) { history.push_back("save " + path.ToUtf8()); }});
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(history, std::vector<std::string>{"load " + m_dataFolder + "web_browser_history.xml"});
    // Emptied so the log holds only what SaveSettings causes.
    truncate(m_log.c_str(), 0);

    EXPECT_TRUE(app.SaveSettings());
    const std::string path = m_dataFolder + "settings.xml";
    // Plug-ins get the settings path in code order, 1, 3, 4; FakeNoExport, code 2, logs nothing.
    EXPECT_EQ(ReadLog(m_log), (std::vector<std::string>{"web Initialize " + path, "logic Initialize " + path,
                                                        "archive Initialize " + path}));
    EXPECT_EQ(history.back(), "save " + m_dataFolder + "web_browser_history.xml");

    // A settings file that cannot be written is reported with the system's reason, after the
    // plug-ins were handed the file all the same.
    ASSERT_TRUE(app.SetValue(u"AnalyzeTaskPeriodSec", u"30"));
    // Makes writes fail only for the settings file itself.
    mq::fs::SetWriteFailureForTesting([&path](const std::string& target) { return target == path; });
    truncate(m_log.c_str(), 0);
    EXPECT_FALSE(app.SaveSettings());
    // The injected failure's reason reaches the caller as errno EIO.
    EXPECT_EQ(errno, EIO);
    mq::fs::SetWriteFailureForTesting({});
    EXPECT_EQ(ReadLog(m_log).size(), 3u);

    truncate(m_log.c_str(), 0);
    // With the model filled, the checks below show that Cleanup empties the lists and shuts down
    // the plug-ins in code order.
    FillTaskModel(app);
    app.Cleanup();
    EXPECT_EQ(ReadLog(m_log), (std::vector<std::string>{"web Shutdown", "logic Shutdown", "archive Shutdown"}));
    // After Cleanup the model still finds module 1 but no longer gives a web browser plug-in.
    EXPECT_NE(app.m_TaskModel.FindModule(1), nullptr);
    EXPECT_EQ(app.m_TaskModel.GetWebBrowserPlugin(), nullptr);
    // The lists went before the plug-ins.
    EXPECT_EQ(app.m_TaskModel.GetVigiletCount(), 0);
    EXPECT_TRUE(app.m_TaskModel.GetVisibleRows().empty());
    EXPECT_EQ(app.m_TaskModel.GetTaskItemCount(), 0);
}

TEST_F(AppGlobalTest, WithoutTheWebPluginNoHistoryIsReadOrWritten) {
    Install();
    // The list holds no web plug-in, so neither history callback may run and no history file
    // appears.
    WritePluginList(PluginList({{"FakeLogic.so", 3}, {"FakeArchive.so", 4}}));
    int calls = 0;
    CAppGlobal app;
    app.SetBrowserHistoryAccess(
        {[&](CPluginBase*, const CString&) { ++calls; }, [&](CPluginBase*, const CString&) { ++calls; }});
    ASSERT_TRUE(app.Init());
    app.SaveSettings();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(mq::fs::Exists(m_dataFolder + "web_browser_history.xml"));
    app.Cleanup();
}

TEST_F(AppGlobalTest, CleanupLeavesPluginsAloneWhileAGivenUpRunMayBeInside) {
    Install();
    CAppGlobal app;
    ASSERT_TRUE(app.Init());
    truncate(m_log.c_str(), 0);
    FillTaskModel(app);
    // While a given-up run may still be inside a plug-in, Cleanup shuts none down and keeps the
    // vigilet list.
    app.SetGivenUpRunPending(true);
    app.Cleanup();
    EXPECT_TRUE(ReadLog(m_log).empty());
    EXPECT_EQ(app.m_TaskModel.GetVigiletCount(), 1) << "the list stays while a run may still reach it";
    CPluginBase* web = app.m_TaskModel.GetWebBrowserPlugin();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->GetModuleName(), CString(u"web")) << "the library is still loaded";
    // Cleanup can be called again once the flag is cleared.
    app.SetGivenUpRunPending(false);  // here the program would have ended with _exit
    app.Cleanup();
}

}  // namespace
