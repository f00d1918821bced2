// The per-user set-up program, run as the installation runs it.
#include "CoreTestEnvironment.h"
#include "InstalledMessages.h"
#include "MessageBoxEx.h"
#include "Process.h"
#include "XMLAppSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace reg = mq::registry;

namespace {

// Registry key under the current user where the set-up records the install folder; the first run
// leaves its Data Path value unset.
const char16_t* const kProgramKey = u"Software\\Tolvane\\My Quorrel";
// Shell-folder key whose Favorites value the set-up points at the Favorites folder inside the
// user's data folder.
const char16_t* const kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Starts the set-up with no arguments and returns its exit code, or -1 if no code came back; a
// failed start is recorded by the EXPECT without ending the test.
int RunSetup() {
    int code = -1;
    EXPECT_TRUE(mq::process::Spawn({MQ_SETUP_PROGRAM}, true, &code));
    return code;
}

class SetupTest : public ::testing::Test {
protected:
    // Both paths are built from the fixture's home, the same home the spawned set-up writes under.
    std::string Settings() const { return home.Data() + "/My Quorrel/settings.xml"; }
    std::string Messages() const { return home.Data() + "/My Quorrel/messages.xml"; }
    CTempHome home;
};

TEST_F(SetupTest, WritesTheProgramKeyShellFoldersAndDefaultSettings) {
    ASSERT_EQ(RunSetup(), 0);

    // The install path is the folder that holds the set-up program, stored with a trailing slash.
    const std::string installFolder = mq::fs::ParentOf(MQ_SETUP_PROGRAM) + "/";
    EXPECT_EQ(reg::ReadString(reg::Root::CurrentUser, kProgramKey, u"Install Path"), CString(installFolder));
    EXPECT_FALSE(reg::ReadString(reg::Root::CurrentUser, kProgramKey, u"Data Path").has_value());
    EXPECT_TRUE(reg::KeyExists(reg::Root::ClassesRoot, u"applications"));
    const std::string favorites = home.Data() + "/My Quorrel/Favorites";
    EXPECT_EQ(reg::ReadString(reg::Root::CurrentUser, kShellFolders, u"Favorites"), CString(favorites));
    EXPECT_TRUE(mq::fs::IsDirectory(favorites));

    struct stat st {};
    // The mask keeps only the permission bits: the settings file must be readable and writable by
    // its owner alone.
    ASSERT_EQ(stat(Settings().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string text = ReadText(Settings());
    // rfind with position 0 is a starts-with check, so the XML declaration must be the very first
    // bytes of the file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>", 0), 0u) << text;
    // This is the same version string that LoadSettings is given below, so a mismatch would also
    // make the load fail.
    EXPECT_NE(text.find("<AppSettingsItem ver=\"1.0.7.100\">"), std::string::npos);

    CXMLAppSettings settings;
    ASSERT_TRUE(settings.LoadSettings(CString(Settings()), u"1.0.7.100"));
    // Every setting a first run writes, with its default value.
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"VigiletsPath", u""},
        {u"TempPath", u""},
        {u"ResultArchivePath", u""},
        {u"AnalyzeTaskPeriodSec", u"60"},
        {u"TaskThreadMaxCount", u"5"},
        {u"ResultArchiveShortTextMax", u"300"},
        {u"ProxyEnable", u"no"},
        {u"ProxyLogin", u""},
        {u"ProxyPassword", u""},
        {u"WindowPlacement", u""},
        {u"CheckUpdates", u"no"},
        {u"ShowStartupWizard", u"yes"},
        {u"ShowBallonTooltip", u"yes"},
        {u"AddErrorGroup", u"yes"},
        {u"CloseToTray", u"no"},
        {u"MinimizeToTray", u"no"},
        {u"RunAsWinStartup", u"no"},
        {u"InstallDemoData", u"no"},
        {u"InstalledDemoData", u"no"},
        {u"AuthorName", u""},
        {u"DefaultTaskName", u""},
        {u"RibbonCategory", u"0"},
        {u"ResultArchiveGroupingType", u"0"},
        {u"ResultArchiveSortDirection", u"1"},
        {u"ResultArchiveDateColumn", u"yes"},
        {u"ResultArchiveShorttextColumn", u"yes"},
        {u"ResultArchiveShowSecondLine", u"yes"},
        {u"ResultArchiveShowInfoPanel", u"yes"},
        {u"ResultArchiveShowItemPanel", u"yes"},
        {u"ResultArchiveGTIDColumn", u"no"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(settings.GetValue(name), CString(value)) << CString(name).ToUtf8();
        // Both forms of GetValue must agree on the default.
        EXPECT_EQ(settings.GetValue(name, true), CString(value)) << CString(name).ToUtf8();
        // Every listed setting can be set, so every one is in the file.
        EXPECT_TRUE(settings.SetValue(name, value)) << CString(name).ToUtf8();
    }
    size_t params = 0;
    // Each "<Param " is counted once because the search restarts one past the last hit; the total
    // must equal the table's size, so the file holds no setting beyond those listed.
    for (size_t pos = 0; (pos = text.find("<Param ", pos)) != std::string::npos; ++pos) ++params;
    EXPECT_EQ(params, std::size(expected));
    // No setting may be written as non-editable.
    EXPECT_EQ(text.find("editable=\"no\""), std::string::npos);
}

TEST_F(SetupTest, RunningAgainChangesNothingTheUserHas) {
    ASSERT_EQ(RunSetup(), 0);
    // What the user and the program have since made their own.
    ASSERT_TRUE(WriteText(Settings(), "<AppSettings>mine</AppSettings>"));
    ASSERT_TRUE(WriteText(Messages(), "<MessagesSettings>mine</MessagesSettings>"));
    ASSERT_TRUE(reg::WriteString(reg::Root::CurrentUser, kShellFolders, u"Favorites", u"/home/me/bookmarks"));
    ASSERT_TRUE(reg::WriteString(reg::Root::CurrentUser, kProgramKey, u"Data Path", u"/somewhere/My Quorrel/"));
    // The whole registry store is kept as text, so any change the second run makes to it fails the
    // comparison below.
    const std::string store = ReadText(reg::StorePath());

    ASSERT_EQ(RunSetup(), 0);
    EXPECT_EQ(ReadText(Settings()), "<AppSettings>mine</AppSettings>");
    EXPECT_EQ(ReadText(Messages()), "<MessagesSettings>mine</MessagesSettings>");
    EXPECT_EQ(ReadText(reg::StorePath()), store);
}

TEST_F(SetupTest, SuppliesTheMessagesEveryUserCanSwitchOff) {
    ASSERT_EQ(RunSetup(), 0);
    EXPECT_EQ(ReadText(Messages()), mq::messages::InstalledMessagesDocument());
    // The file reads as the list the message memory falls back on.
    CMessageBoxEx fromFile, fallback;
    EXPECT_TRUE(fromFile.LoadSettings(CString(Messages())));
    // A missing file makes LoadSettings fail, which leaves this object holding only its built-in
    // records.
    EXPECT_FALSE(fallback.LoadSettings(CString(home.Data() + "/none.xml")));
    // The file must have exactly 16 records, and the loop then checks that each built-in record is
    // among them with the same show flag, result and version.
    ASSERT_EQ(fromFile.GetRecords().size(), 16u);
    for (const auto& [id, record] : fallback.GetRecords()) {
        const auto& read = fromFile.GetRecords().at(id);
        EXPECT_EQ(read.m_bShow, record.m_bShow);
        EXPECT_EQ(read.m_nResultId, record.m_nResultId);
        EXPECT_EQ(read.m_strVersion, record.m_strVersion);
    }
}

TEST_F(SetupTest, RefusesArgumentsAndFailsCleanlyWhereTheDataFolderCannotBe) {
    int code = -1;
    // An extra argument must give exit code 2 before anything is written, not even the registry
    // store.
    ASSERT_TRUE(mq::process::Spawn({MQ_SETUP_PROGRAM, "extra"}, true, &code));
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(mq::fs::Exists(reg::StorePath()));

    // A plain file where the data folder belongs stops the folder from being made, so the set-up
    // must fail without creating the program key.
    ASSERT_TRUE(WriteText(home.Data() + "/My Quorrel", "a file"));
    EXPECT_NE(RunSetup(), 0);
    EXPECT_FALSE(reg::KeyExists(reg::Root::CurrentUser, kProgramKey));
}

}  // namespace

namespace {

TEST_F(SetupTest, CopiesMissingLayoutFilesAndKeepsTheUsers) {
    // The installation's layout folder beside the set-up program.
    const std::string layouts = mq::fs::ParentOf(MQ_SETUP_PROGRAM) + "/Layouts";
    ASSERT_TRUE(mq::fs::MakeDirectories(layouts));
    // Only the .xml files are layouts: the gallery list file is missing in the data folder, the
    // tree file is already there as the user's own, and notes.txt must never be copied.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(layouts + "/gallery_list_settings.xml", "<ListSettings installed=\"1\"/>"));
    ASSERT_TRUE(mq::fs::WriteFileAtomic(layouts + "/gallery_tree_settings.xml", "<TreeSettings installed=\"1\"/>"));
    ASSERT_TRUE(mq::fs::WriteFileAtomic(layouts + "/notes.txt", "not a layout"));
    const std::string data = home.Data() + "/My Quorrel";
    ASSERT_TRUE(mq::fs::MakeDirectories(data));
    ASSERT_TRUE(mq::fs::WriteFileAtomic(data + "/gallery_tree_settings.xml", "<TreeSettings mine=\"1\"/>"));
    // The exit code is kept and checked only after the clean-up, because the Layouts folder beside
    // the program outlives the test home and an early ASSERT return would leave the files there.
    const int code = RunSetup();
    mq::fs::RemoveFile(layouts + "/gallery_list_settings.xml");
    mq::fs::RemoveFile(layouts + "/gallery_tree_settings.xml");
    mq::fs::RemoveFile(layouts + "/notes.txt");
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadText(data + "/gallery_list_settings.xml"), "<ListSettings installed=\"1\"/>");
    EXPECT_EQ(ReadText(data + "/gallery_tree_settings.xml"), "<TreeSettings mine=\"1\"/>");
    EXPECT_FALSE(mq::fs::Exists(data + "/notes.txt"));
}

TEST_F(SetupTest, PutsTheDemonstrationDataIntoTheDocumentsFolderOnce) {
    // The installation's archive beside the set-up program.
    const std::string installed = mq::fs::ParentOf(MQ_SETUP_PROGRAM) + "/Demofiles.zip";
    const std::string copy = home.Documents() + "/My Quorrel/Demofiles.zip";
    ASSERT_TRUE(mq::fs::WriteFileAtomic(installed, "installed"));
    const int first = RunSetup();
    const std::string supplied = ReadText(copy);
    // Replacing the supplied copy shows whether the second run copies the archive again.
    ASSERT_TRUE(mq::fs::WriteFileAtomic(copy, "the user's"));
    const int second = RunSetup();
    // The installed archive is removed before any check, for the same reason as the layout files
    // above.
    mq::fs::RemoveFile(installed);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(supplied, "installed");
    EXPECT_EQ(ReadText(copy), "the user's");
}

}  // namespace
