/*
 * Checks CXMLAppSettings against real files in a fresh temporary folder. A test writes XML, loads
 * it, reads or changes values through the typed getters and setters, then saves and compares the
 * bytes on disk. The fixtures create the folder in SetUp and remove it in TearDown.
 * SettingsValueTest also loads one setting, V, with an empty value and default 42 before each
 * test. Failed saves are forced through the write-failure hook, a file-size limit in a forked
 * child and a path below a regular file.
 */
#include "XMLAppSettings.h"

#include "CommonFunctionsTestHelpers.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = mq::fs::MakeTempDirectory("mq-settings");
        ASSERT_FALSE(m_dir.empty());
        m_file = m_dir + "/settings.xml";
    }
    // The write hook is cleared before the folder is removed. A test that stops early with the
    // hook set then cannot make later tests' writes fail.
    void TearDown() override {
        mq::fs::SetWriteFailureForTesting({});
        mq::fs::RemoveTree(m_dir);
    }

    void Write(const std::string& text) { ASSERT_TRUE(mq::fs::WriteFileChecked(m_file, text)); }
    std::string Read() const {
        std::string bytes;
        EXPECT_TRUE(mq::fs::ReadFile(m_file, bytes));
        return bytes;
    }
    // Lets failed saves be shown to leave no side file next to settings.xml.
    std::vector<std::string> FolderNames() const {
        std::vector<mq::fs::DirEntry> entries;
        EXPECT_TRUE(mq::fs::ListDirectory(m_dir, entries));
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        return names;
    }
    CString Path() const { return CString(m_file); }

    std::string m_dir;
    std::string m_file;
};

// Laid out exactly as SaveSettings writes it, so saving these values reproduces it byte for byte.
const char kOneSetting[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
    "<AppSettings>\n"
    "    <AppSettingsItem ver=\"1.0.7.100\">\n"
    "        <Param name=\"AuthorName\" value=\"Ann\" default=\"\" editable=\"yes\" />\n"
    "    </AppSettingsItem>\n"
    "</AppSettings>\n";

// Groups "2" and "1" (the second under a foreign element name), foreign elements before the first
// group and before the first Param, foreign siblings after them, duplicate names within a group
// and across groups, missing attributes and "editable" in other capitals.
TEST_F(SettingsFileTest, ReadsByTheLooseRulesAndWritesInOrder) {
    // An element before the first AppSettingsItem is not read, and neither is one before a group's
    // first Param. A differently named element after them is read, though: Group as a group and
    // Foreign as a setting. For a repeated name, the first one in the file wins, even across
    // groups.
    Write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Anything>\n"
        "  <Before><Param name=\"NotASetting\" value=\"x\"/></Before>\n"
        "  <AppSettingsItem ver=\"2\">\n"
        "    <Note name=\"AlsoNot\" value=\"x\"/>\n"
        "    <Param name=\"Zeta\" value=\"z2\" default=\"dz\" editable=\"YES\"/>\n"
        "    <Foreign name=\"Alpha\" value=\"a2\" default=\"da\" editable=\"no\"/>\n"
        "    <!-- a comment between settings -->\n"
        "    <Param name=\"Zeta\" value=\"dup-in-group\"/>\n"
        "  </AppSettingsItem>\n"
        "  <Group ver=\"1\">\n"
        "    <Param name=\"Alpha\" value=\"dup-across-groups\" editable=\"yes\"/>\n"
        "    <Param name=\"Beta\"/>\n"
        "    <Param name=\"\u00c4rger\" value=\"\u00fc\u20ac\" default=\"x&amp;y\" editable=\"Yes\"/>\n"
        "  </Group>\n"
        "</Anything>\n");

    CXMLAppSettings settings;
    // This version is not written out; each saved group keeps its own ver.
    ASSERT_TRUE(settings.LoadSettings(Path(), u"1.0.7.100"));

    EXPECT_EQ(settings.GetValue(u"NotASetting"), u"");
    EXPECT_EQ(settings.GetValue(u"AlsoNot"), u"");
    EXPECT_EQ(settings.GetValue(u"Zeta"), u"z2");
    EXPECT_EQ(settings.GetValue(u"Zeta", true), u"dz");
    // Alpha comes from the Foreign element in group 2, which precedes group 1 in the file.
    EXPECT_EQ(settings.GetValue(u"Alpha"), u"a2");
    EXPECT_EQ(settings.GetValue(u"Beta"), u"");
    EXPECT_EQ(settings.GetValue(u"\u00c4rger"), u"\u00fc\u20ac");
    EXPECT_EQ(settings.GetValue(u"\u00c4rger", true), u"x&y");
    EXPECT_EQ(settings.GetValue(u"zeta"), u"") << "names are case-sensitive";
    EXPECT_FALSE(settings.IsModified());

    // Beta had no value attribute but exists, so setting it succeeds. A successful save clears the
    // modified flag.
    ASSERT_TRUE(settings.SetValue(u"Beta", u"b"));
    ASSERT_TRUE(settings.SaveSettings(Path()));
    EXPECT_FALSE(settings.IsModified());
    // Groups come out ordered by ver and settings by name, with duplicates dropped. Editable is
    // written as lowercase yes or no, and an absent one as no. A missing default is written as
    // empty, and & is escaped again.
    EXPECT_EQ(Read(),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n"
              "<AppSettings>\n"
              "    <AppSettingsItem ver=\"1\">\n"
              "        <Param name=\"Beta\" value=\"b\" default=\"\" editable=\"no\" />\n"
              "        <Param name=\"\u00c4rger\" value=\"\u00fc\u20ac\" default=\"x&amp;y\" editable=\"yes\" />\n"
              "    </AppSettingsItem>\n"
              "    <AppSettingsItem ver=\"2\">\n"
              "        <Param name=\"Alpha\" value=\"a2\" default=\"da\" editable=\"no\" />\n"
              "        <Param name=\"Zeta\" value=\"z2\" default=\"dz\" editable=\"yes\" />\n"
              "    </AppSettingsItem>\n"
              "</AppSettings>\n");
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    // Masking with 07777 keeps all permission and mode bits, so the file must be readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Each value is saved and then read by a fresh object. The character reference must come back as
// the text written, not as the character it names. Tabs, CR LF, edge spaces, a character outside
// the BMP and empty text must also survive.
TEST_F(SettingsFileTest, ValuesWithSpecialCharactersRoundTrip) {
    const CString values[] = {
        u"&#x41;",  // a character reference written literally
        u"<a href=\"x\">'&amp;'</a>",
        u"tab\there\r\nline\nend ",
        u"  leading and trailing  ",
        u"\u00fcml\u00e4ut \u20ac \U0001D11E",
        u"",
    };
    Write(kOneSetting);
    CXMLAppSettings settings;
    ASSERT_TRUE(settings.LoadSettings(Path(), u""));
    for (const CString& value : values) {
        SCOPED_TRACE(value.ToUtf8());
        ASSERT_TRUE(settings.SetValue(u"AuthorName", value));
        ASSERT_TRUE(settings.SaveSettings(Path()));
        CXMLAppSettings reread;
        ASSERT_TRUE(reread.LoadSettings(Path(), u""));
        EXPECT_EQ(reread.GetValue(u"AuthorName"), value);
    }
}

TEST_F(SettingsFileTest, EmptyStoreWritesAnEmptyRoot) {
    Write("<AppSettings/>");
    CXMLAppSettings settings;
    ASSERT_TRUE(settings.LoadSettings(Path(), u""));
    // With no settings there is no name to set, so SetValue fails and the store stays unmodified.
    EXPECT_FALSE(settings.SetValue(u"Anything", u"x"));
    // Nothing changed: nothing is written.
    ASSERT_TRUE(mq::fs::RemoveFile(m_file));
    EXPECT_TRUE(settings.SaveSettings(Path()));
    EXPECT_FALSE(mq::fs::Exists(m_file));
}

// Each case first loads the good file. The failing load must therefore also drop the values it
// had, so every getter returns its empty result.
TEST_F(SettingsFileTest, UnreadableFilesLeaveTheStoreEmpty) {
    struct Case {
        const char* what;
        const char* content;  // null: no file at all
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not XML", "settings"},
        {"unclosed", "<AppSettings><AppSettingsItem ver=\"1\"><Param name=\"A\"/>"},
        {"no element", "<?xml version=\"1.0\"?><!-- nothing -->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(kOneSetting);
        CXMLAppSettings settings;
        ASSERT_TRUE(settings.LoadSettings(Path(), u""));
        ASSERT_EQ(settings.GetValue(u"AuthorName"), u"Ann");
        if (c.content)
            Write(c.content);
        else
            ASSERT_TRUE(mq::fs::RemoveFile(m_file));
        EXPECT_FALSE(settings.LoadSettings(Path(), u""));
        EXPECT_EQ(settings.GetValue(u"AuthorName"), u"");
        EXPECT_EQ(settings.GetInt(u"AuthorName"), 0);
        EXPECT_FALSE(settings.GetBool(u"AuthorName"));
        EXPECT_EQ(settings.GetBinary(u"AuthorName"), nullptr);
    }
    CXMLAppSettings settings;
    EXPECT_FALSE(settings.LoadSettings(CString(m_dir), u"")) << "a folder is no settings file";
    EXPECT_FALSE(settings.LoadSettings(u"", u""));
}

// A reload takes the file's values but leaves IsModified set. The next save still writes, and
// removing the file first proves that it does.
TEST_F(SettingsFileTest, ReloadReplacesValuesButKeepsTheModifiedFlag) {
    Write(kOneSetting);
    CXMLAppSettings settings;
    ASSERT_TRUE(settings.LoadSettings(Path(), u""));
    ASSERT_TRUE(settings.SetValue(u"AuthorName", u"Bob"));
    ASSERT_TRUE(settings.LoadSettings(Path(), u""));
    EXPECT_EQ(settings.GetValue(u"AuthorName"), u"Ann");
    EXPECT_TRUE(settings.IsModified());
    // The next save writes the file's values back.
    ASSERT_TRUE(mq::fs::RemoveFile(m_file));
    ASSERT_TRUE(settings.SaveSettings(Path()));
    EXPECT_EQ(Read(), kOneSetting);
}

TEST_F(SettingsFileTest, FailedWritesKeepTheOldFileAndTheModifiedFlag) {
    Write(kOneSetting);

    // 1. The write seam fails the write.
    {
        CXMLAppSettings settings;
        ASSERT_TRUE(settings.LoadSettings(Path(), u""));
        ASSERT_TRUE(settings.SetValue(u"AuthorName", u"Changed"));
        // A hook returning true for every path makes each write fail. It is cleared right after,
        // so the retry can succeed.
        mq::fs::SetWriteFailureForTesting([](const std::string&) { return true; });
        EXPECT_FALSE(settings.SaveSettings(Path()));
        mq::fs::SetWriteFailureForTesting({});
        EXPECT_TRUE(settings.IsModified());
        EXPECT_EQ(Read(), kOneSetting);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"settings.xml"});
        // Once writing works again, the same change is written.
        EXPECT_TRUE(settings.SaveSettings(Path()));
        EXPECT_FALSE(settings.IsModified());
        CXMLAppSettings reread;
        ASSERT_TRUE(reread.LoadSettings(Path(), u""));
        EXPECT_EQ(reread.GetValue(u"AuthorName"), u"Changed");
        Write(kOneSetting);
    }

    // 2. The file-size limit cuts the write, in a child so the limit stays there.
    {
        CXMLAppSettings settings;
        ASSERT_TRUE(settings.LoadSettings(Path(), u""));
        // 4096 characters make the file far larger than the 1024-byte limit set in the child.
        ASSERT_TRUE(settings.SetValue(u"AuthorName", CString(std::u16string(4096, u'x'))));
        // The limit is set only in the forked child, which works on its own copy of settings, so
        // the parent's later writes are unaffected.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the process. This lets SaveSettings report the failure.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool saved = settings.SaveSettings(Path());
            // The parent cannot see the child's object, so the result comes back as the exit code:
            // 0 only if the save failed and the store is still modified.
            _exit(!saved && settings.IsModified() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "SaveSettings must fail and stay modified";
        EXPECT_EQ(Read(), kOneSetting);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"settings.xml"});
    }

    // 3. A regular file stands where the folder should be.
    {
        CXMLAppSettings settings;
        ASSERT_TRUE(settings.LoadSettings(Path(), u""));
        ASSERT_TRUE(settings.SetValue(u"AuthorName", u"Changed"));
        // A file cannot hold entries, so creating settings.xml below the existing file fails.
        EXPECT_FALSE(settings.SaveSettings(CString(m_file + "/settings.xml")));
        EXPECT_TRUE(settings.IsModified());
        EXPECT_EQ(Read(), kOneSetting);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"settings.xml"});
    }
}

class SettingsValueTest : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        Write(
            "<AppSettings><AppSettingsItem ver=\"1\">"
            "<Param name=\"V\" value=\"\" default=\"42\"/>"
            "</AppSettingsItem></AppSettings>");
        ASSERT_TRUE(m_settings.LoadSettings(Path(), u""));
    }
    CXMLAppSettings m_settings;
};

TEST_F(SettingsValueTest, IntegersAndFlags) {
    struct Case {
        const char16_t* text;
        int32_t asInt;
        bool asBool;
    };
    // GetInt skips leading spaces, takes an optional sign and then digits up to the first
    // non-digit. It gives 0 when there are no digits and caps overflow at INT32_MAX. GetBool is
    // true for "1" and for "yes" in any capitals, but false for "01", "true" and " yes".
    const Case cases[] = {
        {u"", 0, false},     {u"12", 12, false},  {u"  -7x", -7, false},
        {u"+3", 3, false},   {u"abc", 0, false},  {u"99999999999", INT32_MAX, false},
        {u"1", 1, true},     {u"yes", 0, true},   {u"YeS", 0, true},
        {u"true", 0, false}, {u" yes", 0, false}, {u"01", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        ASSERT_TRUE(m_settings.SetValue(u"V", c.text));
        EXPECT_EQ(m_settings.GetInt(u"V"), c.asInt);
        EXPECT_EQ(m_settings.GetBool(u"V"), c.asBool);
    }
    EXPECT_EQ(m_settings.GetInt(u"V", true), 42);

    // INT32_MIN is spelled -2147483647 - 1 because the literal 2147483648 does not fit in int.
    EXPECT_TRUE(m_settings.SetInt(u"V", -2147483647 - 1));
    EXPECT_EQ(m_settings.GetValue(u"V"), u"-2147483648");
    EXPECT_TRUE(m_settings.SetBool(u"V", true));
    EXPECT_EQ(m_settings.GetValue(u"V"), u"yes");
    EXPECT_TRUE(m_settings.SetBool(u"V", false));
    EXPECT_EQ(m_settings.GetValue(u"V"), u"no");
    EXPECT_EQ(m_settings.GetValue(u"V", true), u"42") << "setters leave the default alone";
}

// Each setter returns false for an unknown name, and the modified flag stays clear.
TEST_F(SettingsValueTest, UnknownNamesChangeNothing) {
    const BYTE byte = 1;
    EXPECT_FALSE(m_settings.SetValue(u"W", u"x"));
    EXPECT_FALSE(m_settings.SetInt(u"W", 1));
    EXPECT_FALSE(m_settings.SetBool(u"W", true));
    EXPECT_FALSE(m_settings.SetBinary(u"W", &byte, 1));
    EXPECT_FALSE(m_settings.SetProtectedString(u"W", u"x"));
    EXPECT_FALSE(m_settings.SetValue(u"v", u"x")) << "names are case-sensitive";
    EXPECT_FALSE(m_settings.IsModified());
    EXPECT_EQ(m_settings.GetValue(u"W"), u"");
    EXPECT_EQ(m_settings.GetProtectedString(u"W"), u"");

    // The same value again still counts as a change.
    EXPECT_TRUE(m_settings.SetValue(u"V", u""));
    EXPECT_TRUE(m_settings.IsModified());
}

TEST_F(SettingsValueTest, ByteLists) {
    struct Case {
        const char16_t* text;
        std::vector<BYTE> bytes;  // empty: null is returned
    };
    // Each entry ends with ';', and text after the last ';' is ignored, so "1;2;3" gives two bytes
    // and "12" none. Each entry is read as a number, 0 when there is none, and cut to its low
    // byte. So 300 gives 300 - 256 = 44, -1 gives 255, 256 gives 0 and 257 gives 1.
    const Case cases[] = {
        {u"1;2;3", {1, 2}},     {u"", {}},   {u"300;", {44}},
        {u"a;", {0}},           {u";", {0}}, {u"1;200;0;", {1, 200, 0}},
        {u" 7 ;-1;", {7, 255}}, {u"12", {}}, {u"256;257;", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        ASSERT_TRUE(m_settings.SetValue(u"V", c.text));
        UINT length = 99;
        // The caller frees the returned array with delete[]. The length starts at 99 to show
        // whether it gets written.
        const std::unique_ptr<BYTE[]> bytes(m_settings.GetBinary(u"V", false, &length));
        if (c.bytes.empty()) {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(length, 99u) << "the length is not written when there is no byte";
        } else {
            ASSERT_NE(bytes, nullptr);
            ASSERT_EQ(length, c.bytes.size());
            EXPECT_EQ(std::vector<BYTE>(bytes.get(), bytes.get() + length), c.bytes);
        }
    }
    // No length pointer is fine too.
    ASSERT_TRUE(m_settings.SetValue(u"V", u"5;"));
    delete[] m_settings.GetBinary(u"V");

    const BYTE three[] = {1, 200, 0};
    // Each byte is written in decimal followed by ';'. A length of 0 writes empty text.
    EXPECT_TRUE(m_settings.SetBinary(u"V", three, 3));
    EXPECT_EQ(m_settings.GetValue(u"V"), u"1;200;0;");
    EXPECT_TRUE(m_settings.SetBinary(u"V", three, 0));
    EXPECT_EQ(m_settings.GetValue(u"V"), u"");

    CXMLAppSettings fresh;
    Write(kOneSetting);
    ASSERT_TRUE(fresh.LoadSettings(Path(), u""));
    // A null buffer with a non-zero length is refused and leaves both the value and the flag
    // untouched.
    EXPECT_FALSE(fresh.SetBinary(u"AuthorName", nullptr, 3));
    EXPECT_FALSE(fresh.IsModified());
    EXPECT_EQ(fresh.GetValue(u"AuthorName"), u"Ann");
}

TEST_F(SettingsValueTest, ProtectedTexts) {
    ASSERT_TRUE(m_settings.SetProtectedString(u"V", u"secret"));
    // Stored as a byte list with two entries per UTF-16 unit, so the six units of "secret" give
    // twelve entries.
    EXPECT_EQ(m_settings.GetValue(u"V"), u"20;17;226;110;1;79;39;79;15;16;58;255;");
    EXPECT_EQ(m_settings.GetProtectedString(u"V"), u"secret");

    // Empty text must store an empty value, and any other text a non-empty one. Each must read
    // back unit for unit.
    const CString texts[] = {
        u"",
        CString(std::u16string(1, char16_t(4455))) + u"x",  // scrambles to a zero code unit
        CString(std::u16string(u"a\0b", 3)),                // a zero code unit in the plain text
        u"\u00fc\u20ac\U0001D11E and a text longer than the table",
        CString(std::u16string(1, char16_t(0xFFFF))),
    };
    for (const CString& text : texts) {
        SCOPED_TRACE(text.GetLength());
        ASSERT_TRUE(m_settings.SetProtectedString(u"V", text));
        EXPECT_EQ(m_settings.GetValue(u"V").IsEmpty(), text.IsEmpty());
        EXPECT_EQ(m_settings.GetProtectedString(u"V").str(), text.str());
    }

    // An odd last byte is ignored.
    ASSERT_TRUE(m_settings.SetValue(u"V", u"20;17;226;"));
    EXPECT_EQ(m_settings.GetProtectedString(u"V"), u"s");
    // The table is its own inverse and wraps after ten units.
    const CString eleven(std::u16string(11, u'\0'));
    // ScrambleText keeps the length. The test pins three positions and checks that scrambling
    // twice gives back the input.
    const CString scrambled = CXMLAppSettings::ScrambleText(eleven);
    ASSERT_EQ(scrambled.GetLength(), 11);
    EXPECT_EQ(scrambled[1], char16_t(28295));
    EXPECT_EQ(scrambled[8], char16_t(33104));
    EXPECT_EQ(scrambled[10], char16_t(4455));
    EXPECT_EQ(CXMLAppSettings::ScrambleText(scrambled).str(), eleven.str());
}

// Copy construction and assignment must carry both the values and the modified flag, and a change
// to one copy must not reach the other. This test has no fixture, so it makes and removes its own
// folder.
TEST(SettingsCopy, CopiesAreIndependent) {
    const std::string dir = mq::fs::MakeTempDirectory("mq-settings");
    const std::string file = dir + "/settings.xml";
    ASSERT_TRUE(mq::fs::WriteFileChecked(file, kOneSetting));
    CXMLAppSettings a;
    ASSERT_TRUE(a.LoadSettings(CString(file), u""));
    CXMLAppSettings b(a);
    ASSERT_TRUE(b.SetValue(u"AuthorName", u"Bob"));
    EXPECT_EQ(a.GetValue(u"AuthorName"), u"Ann");
    EXPECT_FALSE(a.IsModified());
    a = b;
    EXPECT_EQ(a.GetValue(u"AuthorName"), u"Bob");
    EXPECT_TRUE(a.IsModified());
    mq::fs::RemoveTree(dir);
}

}  // namespace
