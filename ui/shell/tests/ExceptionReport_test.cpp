// The bug report without a window: the mail body, and sending through a fake mail program:
// what is attached, what is deleted, and that no proxy login or password leaves the machine.
#include "ExceptionReport.h"

#include "AppGlobal.h"
#include "CommonFunctionsTestHelpers.h"
#include "FileSystem.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using mqtest::ReadText;
using mqtest::TempDir;
using mqtest::W;
using mqtest::WriteText;
namespace stdfs = std::filesystem;

namespace {

// The settings attachment's source: the proxy is on, and the login and password are in the stored
// form whose leading numbers the tests later search for in what the mailer read; CheckUpdates is a
// setting that must survive the cleaning.
const char* const kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppSettings><AppSettingsItem ver=\"1.0\">"
    "<Param name=\"ProxyEnable\" value=\"yes\" default=\"no\" editable=\"yes\"/>"
    "<Param name=\"ProxyLogin\" value=\"76;111;103;105;110;83;101;99;114;101;116;\" default=\"\" editable=\"yes\"/>"
    "<Param name=\"proxypassword\" value=\"80;119;83;101;99;114;101;116;\" default=\"\" editable=\"yes\"/>"
    "<Param name=\"CheckUpdates\" value=\"yes\" default=\"yes\" editable=\"yes\"/>"
    "</AppSettingsItem></AppSettings>\n";

// Only QLMain, libcurl and Tervane.so are written; the listed names that were never created get no
// line, yet the headers still count the whole lists, "Files (5)" and "Modules (2)".
TEST(ExceptionReportTest, BodyListsTheFiveProgramFilesAndTheModules) {
    TempDir dir;
    WriteText(dir / "QLMain", "12345");
    WriteText(dir / "libcurl.so.4.8.0", "1234567");
    WriteText(dir / "Tervane.so", "12");
    const std::list<CString> files = {W(dir / "QLMain"), W(dir / "libcurl.so.4.8.0"), W(dir / "libtidy.so.5deb1"),
                                      W(dir / "libQt5Core.so.5"), W(dir / "libwx_baseu-3.2.so.0")};
    const std::list<CString> modules = {W(dir / "Tervane.so"), W(dir / "gone.so")};
    const CString body = CExceptionReport::BuildReportBody(files, modules, u"Debian GNU/Linux 12, 64-bit");
    // Sizes are the bytes written: "12345" gives 5, "1234567" gives 7, "12" gives 2. The libcurl
    // version matches the digits after ".so." in its name, while QLMain and Tervane.so get
    // 1.0.7.100. Lines end in CRLF, a blank line separates the sections, and the OS line closes
    // the body with no newline.
    const std::string expected = "Name: My Quorrel\r\nVer: 1.0\r\nRelease date: 11/11/2010\r\n\r\nFiles (5):\r\n\"" +
                                 (dir / "QLMain") + "\", ver 1.0.7.100, size 5 bytes\r\n\"" +
                                 (dir / "libcurl.so.4.8.0") + "\", ver 4.8.0, size 7 bytes\r\n\r\nModules (2):\r\n\"" +
                                 (dir / "Tervane.so") +
                                 "\", ver 1.0.7.100, size 2 bytes\r\n\r\nOS Debian GNU/Linux 12, 64-bit";
    EXPECT_EQ(body.ToUtf8(), expected);

    // This process: the program first, always five; the modules are shared objects.
    const std::list<CString> own = CExceptionReport::ProgramFiles();
    ASSERT_EQ(own.size(), 5u);
    EXPECT_EQ(own.front().ToUtf8(), mq::fs::ExecutablePath());
    EXPECT_NE(own.back().Find(u"libwx_baseu-"), -1);
    for (const CString& module : CExceptionReport::LoadedModules())
        EXPECT_NE(module.Find(u".so"), -1) << module.ToUtf8();
    // The overload without arguments uses this process's own lists, so its header shows the same
    // five files.
    EXPECT_NE(CExceptionReport::BuildReportBody().Find(u"Files (5):\r\n"), -1);
}

class SendReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the paths, files and registry values below are made, so those calls see the
        // temporary config location.
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        stdfs::create_directories(home / "data");
        paths = CExceptionReport::PathsIn(W(home / "data"));
        WriteText(paths.report.ToUtf8(), "the report\n");
        WriteText(paths.dump.ToUtf8(), "the map\n");
        WriteText(paths.settings.ToUtf8(), kSettings);
        // The registry holds a third secret, ProxyPassword "PwSecret", which must not appear in
        // the registry attachment either.
        ASSERT_TRUE(mq::registry::CreateKey(mq::registry::Root::CurrentUser, kProgramKey));
        ASSERT_TRUE(
            mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"ProxyPassword", u"PwSecret"));
        ASSERT_TRUE(mq::registry::WriteString(mq::registry::Root::CurrentUser, kProgramKey, u"Install Path", u"/opt/"));
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // A fake mail program that keeps the message and reads every attached file while it is called,
    // so the copies must exist at that moment even when they are deleted afterwards; its return
    // value is what SendReport takes as the mail program having opened.
    CExceptionReport::Mailer Mailer(bool opens) {
        return [this, opens](const CMailMessage& message) {
            sent = message;
            // A null attachment pointer counts as no attachments.
            attachments = message.m_pAttachments ? *message.m_pAttachments : std::list<CStringPair>();
            // What the mail program would read.
            for (const CStringPair& a : attachments) contents += ReadText(a.m_strFirst.ToUtf8());
            return opens;
        };
    }
    // The second of each pair is the name shown in the mail; the first is the path of the file
    // handed over.
    std::vector<std::string> AttachmentNames() const {
        std::vector<std::string> names;
        for (const CStringPair& a : attachments) names.push_back(a.m_strSecond.ToUtf8());
        return names;
    }

    TempDir home;
    CBugReportPaths paths;
    CMailMessage sent;
    std::list<CStringPair> attachments;
    std::string contents;
};

// With every file present and the default choice, all four are attached in this order.
TEST_F(SendReportTest, AnOpenedMailDeletesTheOriginalsAndKeepsTheCopies) {
    EXPECT_TRUE(CExceptionReport::SendReport(u"support@myquorrel.example", u"body", paths, {}, Mailer(true)));
    EXPECT_EQ(sent.m_strRecipientAddress, CString(u"support@myquorrel.example"));
    EXPECT_EQ(sent.m_strRecipientName, CString(u"My Quorrel Team"));
    EXPECT_EQ(sent.m_strSubject, CString(u"My Quorrel Bug Report"));
    EXPECT_EQ(sent.m_strBody, CString(u"body"));
    EXPECT_EQ(AttachmentNames(),
              (std::vector<std::string>{"My Quorrel.RPT", "My Quorrel.RPT.dmp", "MQ_registry.txt", "settings.xml"}));
    for (const CStringPair& a : attachments) {
        const std::string copy = a.m_strFirst.ToUtf8();
        // rfind with position 0 is a starts-with test: each attachment is a copy inside
        // attachFolder, not an original.
        EXPECT_EQ(copy.rfind(paths.attachFolder.ToUtf8(), 0), 0u) << copy;
        EXPECT_TRUE(stdfs::exists(copy)) << copy;
        struct stat info {};
        stat(copy.c_str(), &info);
        // Only the permission bits are compared: the copies are readable and writable by the owner
        // alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << copy;
    }
    // The report and dump originals go once the mail opened; settings.xml is the live settings
    // file and stays.
    EXPECT_FALSE(stdfs::exists(paths.report.ToUtf8()));
    EXPECT_FALSE(stdfs::exists(paths.dump.ToUtf8()));
    EXPECT_TRUE(stdfs::exists(paths.settings.ToUtf8()));
    // No proxy value in anything handed over; the other settings are there.
    EXPECT_NE(contents.find("the report"), std::string::npos);
    EXPECT_NE(contents.find("CheckUpdates"), std::string::npos);
    EXPECT_NE(contents.find("ProxyLogin"), std::string::npos);
    for (const char* secret : {"76;111;103", "80;119;83", "PwSecret"})
        EXPECT_EQ(contents.find(secret), std::string::npos);
    EXPECT_EQ(CExceptionReport::ResultMessage(true),
              CString(u"The bug-report has been opened in your mail program. Please send it from there. Thanks!"));
}

// A mail program that did not open: the originals and the copies made for it are gone, so nothing
// is offered again; what it was handed carried no proxy login or password either.
TEST_F(SendReportTest, AMailThatDidNotOpenLeavesNeitherTheOriginalsNorTheCopies) {
    // An empty address still reaches the mailer, and SendReport returns the mailer's false.
    EXPECT_FALSE(CExceptionReport::SendReport(u"", u"body", paths, {}, Mailer(false)));
    EXPECT_TRUE(sent.m_strRecipientAddress.IsEmpty());
    EXPECT_EQ(attachments.size(), 4u);
    // The copies were readable while the mailer ran, even though the folder is gone afterwards.
    EXPECT_NE(contents.find("the report"), std::string::npos);
    for (const char* secret : {"76;111;103", "80;119;83", "PwSecret"})
        EXPECT_EQ(contents.find(secret), std::string::npos);
    // Both originals are removed on failure too, so no report remains to be offered.
    EXPECT_FALSE(CExceptionReport::ReportFilesExist(paths));
    EXPECT_FALSE(stdfs::exists(paths.attachFolder.ToUtf8()));
    EXPECT_TRUE(stdfs::exists(paths.settings.ToUtf8()));
    EXPECT_EQ(CExceptionReport::ResultMessage(false), CString(u"Error, the message hasn't been sent."));
}

// Deleting the report (No, thanks at the next start) takes the copies of an earlier mail with it.
TEST_F(SendReportTest, DeletingTheReportTakesTheCopiesWithIt) {
    // The first send leaves its copies in attachFolder; the new report stands for a later crash.
    ASSERT_TRUE(CExceptionReport::SendReport(u"a@b", u"body", paths, {}, Mailer(true)));
    ASSERT_TRUE(stdfs::exists(paths.attachFolder.ToUtf8()));
    WriteText(paths.report.ToUtf8(), "another crash\n");
    // Removes the new report and the earlier copies, but not the settings file.
    CExceptionReport::DeleteReportFiles(paths);
    EXPECT_FALSE(CExceptionReport::ReportFilesExist(paths));
    EXPECT_FALSE(stdfs::exists(paths.attachFolder.ToUtf8()));
    EXPECT_TRUE(stdfs::exists(paths.settings.ToUtf8()));
}

TEST_F(SendReportTest, OnlyTheChosenAndExistingFilesAreAttached) {
    // No dump on disk, the registry left out by the choice, and a settings file that cannot be
    // parsed.
    stdfs::remove(paths.dump.ToUtf8());
    WriteText(paths.settings.ToUtf8(), "not xml <");
    CBugReportChoice choice;
    choice.registry = false;
    CExceptionReport::SendReport(u"a@b", u"body", paths, choice, Mailer(true));
    // A settings file that cannot be cleaned is not sent at all.
    EXPECT_EQ(AttachmentNames(), std::vector<std::string>{"My Quorrel.RPT"});
    // Even a send with a single attachment removes the originals.
    EXPECT_FALSE(CExceptionReport::ReportFilesExist(paths));
}

TEST(ExceptionReportTest, MailAddressOfALink) {
    // The "mailto:" prefix is dropped whatever its case; an empty link gives an empty address.
    EXPECT_EQ(CExceptionReport::MailAddressOf(u"mailto:support@x.example"), CString(u"support@x.example"));
    EXPECT_EQ(CExceptionReport::MailAddressOf(u"MAILTO:a@b"), CString(u"a@b"));
    EXPECT_EQ(CExceptionReport::MailAddressOf(u""), CString());
}

}  // namespace
