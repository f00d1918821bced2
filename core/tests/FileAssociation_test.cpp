/*
 * Tests the registry keys and desktop files that register the program's five file types, and how
 * existing extension keys are handled. The first test checks each extension, ProgID, icon, shell
 * and command value under the classes root, then the desktop entries, icon and MIME package under
 * the temporary home's Data() directory. The other tests cover foreign or same-case registrations,
 * what IsRegistered reports and an association's own Register, RegisterVerb and Unregister. Each
 * fixture test gets its own CTempHome. A last test checks how a program path is quoted for an Exec
 * line.
 */
#include "FileAssociation.h"

#include "CoreTestEnvironment.h"
#include "ProgramIcon.h"

#include <gtest/gtest.h>

namespace reg = mq::registry;

namespace {

constexpr reg::Root kCR = reg::Root::ClassesRoot;
const char* const kProgram = "/opt/my quorrel/QLMain";

CString Default(const char16_t* key) { return reg::ReadString(kCR, key, CString()).value_or(CString(u"<none>")); }

class FileAssociationTest : public ::testing::Test {
protected:
    CTempHome home;
};

struct ExpectedType {
    const char16_t* extension;
    const char16_t* progId;
    const char16_t* description;
    const char16_t* command;
};

TEST_F(FileAssociationTest, FirstRunRegistersTheFiveTypesWithTheirExactTexts) {
    // The applications key must exist beforehand, because registration only adds the application
    // subkey under an existing one, as the second test shows.
    ASSERT_TRUE(reg::CreateKey(kCR, u"applications"));
    CFileAssociation::RegisterProgramFileTypes(kProgram);

    // Editor types, vigilet and template, open with the /open switch. Snapshot types pass the file
    // straight to the program. The program path has a space in it, so it is always quoted.
    const ExpectedType expected[] = {
        {u".ql_vigilet", u"MyQuorrel.ql_vigilet", u"My Quorrel file", u"\"/opt/my quorrel/QLMain\" /open \"%1\""},
        {u".ql_template", u"MyQuorrel.ql_template", u"My Quorrel template file",
         u"\"/opt/my quorrel/QLMain\" /open \"%1\""},
        {u".ql_info", u"MyQuorrel.ql_info", u"My Quorrel snapshot info file", u"\"/opt/my quorrel/QLMain\" \"%1\""},
        {u".ql_tags", u"MyQuorrel.ql_tags", u"My Quorrel snapshot tags file", u"\"/opt/my quorrel/QLMain\" \"%1\""},
        {u".ql_changes", u"MyQuorrel.ql_changes", u"My Quorrel snapshot changes file",
         u"\"/opt/my quorrel/QLMain\" \"%1\""},
    };
    for (const ExpectedType& t : expected) {
        const CString progId(t.progId);
        SCOPED_TRACE(progId.ToUtf8());
        EXPECT_EQ(Default(t.extension), progId);
        EXPECT_EQ(Default(t.progId), CString(t.description));
        // The icon is the quoted program path followed by ",0", which is icon index zero.
        EXPECT_EQ(Default(progId + u"\\DefaultIcon"), CString(u"\"/opt/my quorrel/QLMain\",0"));
        EXPECT_EQ(Default(progId + u"\\shell"), CString(u"open"));
        EXPECT_EQ(Default(progId + u"\\shell\\open\\command"), CString(t.command));
    }
    // The application subkey is named after the last path component, QLMain, and it is the only
    // subkey.
    EXPECT_EQ(reg::EnumSubKeys(kCR, u"applications"), std::vector<CString>{CString(u"QLMain")});

    // The desktop's view of the same types.
    const std::string apps = home.Data() + "/applications/";
    // The same editor and snapshot split appears as two desktop entries, with the %f field code
    // where the registry uses %1.
    const std::string editor = ReadText(apps + "my-quorrel.desktop");
    const std::string snapshots = ReadText(apps + "my-quorrel-snapshot.desktop");
    EXPECT_NE(editor.find("Exec=\"/opt/my quorrel/QLMain\" /open %f\n"), std::string::npos) << editor;
    EXPECT_NE(editor.find("MimeType=application/x-ql-vigilet;application/x-ql-template;\n"), std::string::npos);
    EXPECT_NE(snapshots.find("Exec=\"/opt/my quorrel/QLMain\" %f\n"), std::string::npos) << snapshots;
    EXPECT_NE(snapshots.find("MimeType=application/x-ql-info;application/x-ql-tags;application/x-ql-changes;\n"),
              std::string::npos);
    for (const std::string* entry : {&editor, &snapshots}) {
        EXPECT_NE(entry->find("\nIcon=my-quorrel\n"), std::string::npos) << *entry;
    }
    // The icon they name, in the user's icon theme.
    EXPECT_EQ(ReadText(home.Data() + "/icons/hicolor/scalable/apps/my-quorrel.svg"), mq::kProgramIconSvg);
    const std::string mime = ReadText(home.Data() + "/mime/packages/my-quorrel.xml");
    EXPECT_NE(mime.find("<icon name=\"my-quorrel\" />"), std::string::npos) << mime;
    // The MIME package needs one glob pattern for each of the five extensions.
    for (const char* glob : {"*.ql_vigilet", "*.ql_template", "*.ql_info", "*.ql_tags", "*.ql_changes"}) {
        EXPECT_NE(mime.find(std::string("pattern=\"") + glob + "\""), std::string::npos) << glob;
    }
}

TEST_F(FileAssociationTest, OwnTypeInOtherCaseIsLeftAloneAndForeignTypesAreTakenOver) {
    ASSERT_TRUE(reg::CreateKey(kCR, u".ql_info"));
    // This value differs from MyQuorrel.ql_info only in letter case, so it still counts as this
    // program's own.
    ASSERT_TRUE(reg::WriteString(kCR, u".ql_info", CString(), u"myquorrel.QL_INFO"));
    // The OpenWithProgids subkey is there so the test can see that the whole extension key was
    // deleted and not just overwritten.
    ASSERT_TRUE(reg::CreateKey(kCR, u".ql_tags\\OpenWithProgids"));
    ASSERT_TRUE(reg::WriteString(kCR, u".ql_tags", CString(), u"Other.Viewer"));
    ASSERT_TRUE(reg::CreateKey(kCR, u"Other.Viewer\\shell\\open\\command"));
    ASSERT_TRUE(reg::CreateKey(kCR, u".ql_changes"));
    ASSERT_TRUE(reg::WriteString(kCR, u".ql_changes", CString(), CString()));

    CFileAssociation::RegisterProgramFileTypes(kProgram);

    // Already this program's: nothing rewritten, not even the missing ProgID key.
    EXPECT_EQ(Default(u".ql_info"), CString(u"myquorrel.QL_INFO"));
    // The missing ProgID key is not created for a type that is already this program's.
    EXPECT_FALSE(reg::KeyExists(kCR, u"MyQuorrel.ql_info"));
    // Another program's: the extension key is deleted and written anew; that program's key stays.
    EXPECT_EQ(Default(u".ql_tags"), CString(u"MyQuorrel.ql_tags"));
    EXPECT_FALSE(reg::KeyExists(kCR, u".ql_tags\\OpenWithProgids"));
    EXPECT_TRUE(reg::KeyExists(kCR, u"Other.Viewer\\shell\\open\\command"));
    EXPECT_EQ(Default(u"MyQuorrel.ql_tags\\shell\\open\\command"), CString(u"\"/opt/my quorrel/QLMain\" \"%1\""));
    // An empty value counts as another program's.
    EXPECT_EQ(Default(u".ql_changes"), CString(u"MyQuorrel.ql_changes"));
    // Without HKEY_CLASSES_ROOT\applications the application key is not made.
    EXPECT_FALSE(reg::KeyExists(kCR, u"applications"));
}

// IsRegistered returns whether the extension key has a default value, and sets same to whether
// that value matches the ProgID, ignoring case. Before any key exists, same comes back true.
TEST_F(FileAssociationTest, IsRegisteredReportsTheProgIdItFinds) {
    CFileAssociation association;
    association.Set(u"/p/QLMain", u"d", u"MyQuorrel.ql_vigilet", u".ql_vigilet");
    bool same = false;
    EXPECT_FALSE(association.IsRegistered(same));
    EXPECT_TRUE(same);
    ASSERT_TRUE(reg::CreateKey(kCR, u".QL_VIGILET"));  // key names ignore case
    EXPECT_FALSE(association.IsRegistered(same)) << "a key without a default value";
    ASSERT_TRUE(reg::WriteString(kCR, u".ql_vigilet", CString(), u"MYQUORREL.QL_VIGILET"));
    EXPECT_TRUE(association.IsRegistered(same));
    EXPECT_TRUE(same);
    ASSERT_TRUE(reg::WriteString(kCR, u".ql_vigilet", CString(), u"Else"));
    EXPECT_TRUE(association.IsRegistered(same));
    EXPECT_FALSE(same);
}

TEST_F(FileAssociationTest, VerbWithoutShellKeyWritesNothing) {
    CFileAssociation association;
    association.Set(u"/p/QLMain", u"d", u"MyQuorrel.ql_tags", u".ql_tags");
    // An icon index of -1 writes no DefaultIcon key.
    ASSERT_TRUE(association.Register(-1));
    EXPECT_FALSE(reg::KeyExists(kCR, u"MyQuorrel.ql_tags\\DefaultIcon"));
    // RegisterVerb still returns true here, but it creates no shell key when none exists.
    EXPECT_TRUE(association.RegisterVerb(u"open", u"\"%1\"", true));
    EXPECT_FALSE(reg::KeyExists(kCR, u"MyQuorrel.ql_tags\\shell"));

    EXPECT_TRUE(association.Unregister());
    EXPECT_FALSE(reg::KeyExists(kCR, u".ql_tags"));
    EXPECT_FALSE(reg::KeyExists(kCR, u"MyQuorrel.ql_tags"));
    // The second Unregister fails because both keys are already gone.
    EXPECT_FALSE(association.Unregister()) << "nothing left to delete";
}

// The whole argument is wrapped in double quotes. $, ` and " get a backslash, and that backslash
// is itself doubled by the desktop string escaping. A literal backslash becomes four, % becomes
// %%, and a newline becomes the two characters backslash and n.
TEST(FileAssociationQuoting, ExecArgumentsFollowTheDesktopEntryRules) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/QLMain", "\"/usr/bin/QLMain\""},
        {"/home/a b/QLMain", "\"/home/a b/QLMain\""},
        {"/x/$HOME/`id`/QLMain", "\"/x/\\\\$HOME/\\\\`id\\\\`/QLMain\""},
        {"/x/100%/QLMain", "\"/x/100%%/QLMain\""},
        {"/x/\"q\"/QLMain", "\"/x/\\\\\"q\\\\\"/QLMain\""},
        {"/x/a\\b/QLMain", "\"/x/a\\\\\\\\b/QLMain\""},
        {"/x/a\nb", "\"/x/a\\nb\""},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(CFileAssociation::QuoteDesktopExecArgument(argument), quoted) << argument;
    }
}

}  // namespace
