// CCommonFunctions: opening addresses, mail, starting the program and its command line. The
// desktop's xdg-open and xdg-email are replaced by scripts on PATH that record their arguments.
#include "CommonFunctions.h"

#include "CommonFunctionsTestHelpers.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

// posix_spawn below needs the environment block, and POSIX leaves it to the program to declare
// environ; passing it hands the child the variable set just before the spawn.
extern char** environ;

using mqtest::ReadText;
using mqtest::TempDir;
using mqtest::W;
using mqtest::WaitFor;
using mqtest::WriteText;
namespace stdfs = std::filesystem;
using CF = CCommonFunctions;

namespace {

// When this variable is set, the test program is a child started by a test below: it writes its
// command line as CCommonFunctions reads it to the named file and ends before any test runs.
const char* const kChildOut = "MQ_TEST_CHILD_ARGS_OUT";

// Runs while this file's globals are initialised, ahead of any test. A child started with
// kChildOut set writes each argument followed by a NUL and then leaves. _exit skips static
// destructors and gtest's shutdown in that child.
const bool g_childHook = [] {
    const char* out = getenv(kChildOut);
    if (!out) return false;
    std::string text;
    for (const CString& arg : CF::GetCommandLineArgs()) text += arg.ToUtf8() + '\0';
    const std::string tmp = std::string(out) + ".tmp";
    WriteText(tmp, text);
    // The list goes to a side file and is then renamed onto the final name. A parent polling for
    // the file therefore sees either nothing or the whole list.
    rename(tmp.c_str(), out);
    _exit(0);
}();

// Splits at each NUL. A final NUL adds no empty part, because the loop stops once start reaches
// the end. For "a\0\0b\0" this gives "a", then the empty part between the two NULs, then "b".
// Empty text gives no parts, and a tail with no closing NUL becomes the last part.
std::vector<std::string> SplitNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Records its arguments (NUL-separated) to $MQ_FAKE_LOG, renamed into place when complete,
// and exits with $MQ_FAKE_EXIT.
const char* const kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$@\" > \"$MQ_FAKE_LOG.tmp\" && mv \"$MQ_FAKE_LOG.tmp\" \"$MQ_FAKE_LOG\"\n"
    "exit \"${MQ_FAKE_EXIT:-0}\"\n";

// Each test gets a fresh folder whose bin holds the recorder under both tool names. That folder is
// put first on PATH, so the code under test finds these scripts before any installed tool. The
// empty folder serves the missing-tool case.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(dir / "bin");
        stdfs::create_directories(dir / "empty");
        for (const char* tool : {"xdg-open", "xdg-email"}) {
            const std::string path = dir / "bin/" + tool;
            WriteText(path, kRecorder);
            stdfs::permissions(path, stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::others_read);
        }
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (dir / "bin:" + savedPath).c_str(), 1);
        setenv("MQ_FAKE_LOG", log.c_str(), 1);
        // Clears any exit code a previous test left, so the recorder exits 0 unless a test asks
        // otherwise.
        unsetenv("MQ_FAKE_EXIT");
    }
    void TearDown() override {
        // The environment is shared by the whole process. PATH is restored even when a test
        // pointed it at the empty folder, before the CommandLine tests spawn processes.
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("MQ_FAKE_LOG");
        unsetenv("MQ_FAKE_EXIT");
    }

    // The arguments the fake tool received; waits for a tool that was started, not waited for.
    std::vector<std::string> Recorded() {
        // The log is removed after reading. That way the next call waits for a new file instead of
        // finding this one.
        EXPECT_TRUE(WaitFor([&] { return stdfs::exists(log); })) << "the fake tool never ran";
        std::vector<std::string> args = SplitNul(ReadText(log));
        stdfs::remove(log);
        return args;
    }

    // dir must be declared before log, because members are initialised in declaration order and
    // log's initialiser reads dir.
    TempDir dir;
    std::string log = dir / "args.log";
    std::string savedPath;
};

}  // namespace

// Each accepted target must arrive as exactly one argument with its bytes unchanged. The injected
// target would run touch if a shell expanded $(...) or backticks, so the absent x and y files show
// that no shell read it.
TEST_F(ShellTest, OpensWebAndMailAddressesAsOneArgument) {
    const std::string inject = "https://h/?q=$(touch " + (dir / "x") + ");y`touch " + (dir / "y") + "`|z&";
    const std::string targets[] = {
        "https://example.com/",
        "http://example.com/a b?c=d",
        "HTTP://EXAMPLE.COM/",
        "mailto:someone@example.com",
        inject,
        "https://example.com/\nsecond line",
    };
    for (const std::string& target : targets) {
        EXPECT_TRUE(CF::ShellExecuteFile(W(target), u"open")) << target;
        EXPECT_EQ(Recorded(), std::vector<std::string>{target});
    }
    // The longer overload with an empty verb is accepted like "open", unlike "print" below.
    EXPECT_TRUE(CF::ShellExecuteFile(u"https://example.com/", CString(), 1, CString(), 0, true));
    EXPECT_EQ(Recorded(), std::vector<std::string>{"https://example.com/"});
    EXPECT_FALSE(stdfs::exists(dir / "x"));
    EXPECT_FALSE(stdfs::exists(dir / "y"));
}

// Each of these is refused: empty text, a leading dash or space, a file URL, plain paths, a
// desktop file, other or near-miss schemes, and another verb.
TEST_F(ShellTest, RefusesEverythingElse) {
    const std::pair<std::u16string, std::u16string> refused[] = {
        {u"", u"open"},
        {u"-https://example.com/", u"open"},
        {u"--help", u"open"},
        {u"file:///etc/passwd", u"open"},
        {u"/usr/bin/xterm", u"open"},
        {u"app.desktop", u"open"},
        {u"javascript:alert(1)", u"open"},
        {u"ftp://example.com/", u"open"},
        {u"httpx://example.com/", u"open"},
        {u" https://example.com/", u"open"},
        {u"https://example.com/", u"print"},
    };
    for (const auto& [target, verb] : refused)
        EXPECT_FALSE(CF::ShellExecuteFile(CString(target), CString(verb))) << CString(target).ToUtf8();
    // Parameters cannot be handed to an address.
    EXPECT_FALSE(CF::ShellExecuteFile(u"https://example.com/", u"open", 1, u"/e x"));
    // Recorded never runs in this test, so a missing log shows the recorder was started for none
    // of the refused calls.
    EXPECT_FALSE(stdfs::exists(log));
}

// The expected list fixes the order: the subject and body each follow their option, there is one
// --attach per attachment with a path, and the address comes last. The recipient name and the
// attachments' second strings are not passed, and the entry with an empty path is skipped.
TEST_F(ShellTest, SendMapiMailHandsEveryPartAsItsOwnArgument) {
    const std::list<CStringPair> attachments{
        {W(dir / "report one.txt"), CString(u"report one.txt")},
        {W(dir / "$(touch " + (dir / "a") + ").log"), CString(u"odd.log")},
        {CString(), CString(u"skipped: no path")},
    };
    CMailMessage mail;
    mail.m_strRecipientAddress = u"support@example.com";
    mail.m_strRecipientName = u"Support";
    mail.m_strSubject = W("Crash $(touch " + (dir / "s") + ")");
    mail.m_strBody = W("line 1\nline 2 `touch " + (dir / "b") + "`; -x");
    mail.m_pAttachments = &attachments;

    EXPECT_TRUE(CF::SendMapiMail(mail));
    EXPECT_EQ(Recorded(),
              (std::vector<std::string>{"--subject", mail.m_strSubject.ToUtf8(), "--body", mail.m_strBody.ToUtf8(),
                                        "--attach", dir / "report one.txt", "--attach",
                                        dir / "$(touch " + (dir / "a") + ").log", "support@example.com"}));
    for (const char* created : {"a", "s", "b"}) EXPECT_FALSE(stdfs::exists(dir / created)) << created;

    CMailMessage bare;
    bare.m_strRecipientAddress = u"a@example.com";
    EXPECT_TRUE(CF::SendMapiMail(bare));
    EXPECT_EQ(Recorded(), std::vector<std::string>{"a@example.com"});

    // Anything but a clean exit is a failure: the mail program did not open.
    for (const char* code : {"1", "3"}) {
        // The recorder exits with this code, so SendMapiMail has to wait for the tool and read its
        // status. Recorded then clears the log so the next round waits for a fresh one.
        setenv("MQ_FAKE_EXIT", code, 1);
        EXPECT_FALSE(CF::SendMapiMail(bare)) << code;
        Recorded();
    }
}

// A recipient or attachment path starting with a dash is refused before any tool starts, as the
// missing log shows. After that, PATH holds only the empty folder, so no tool is found and the
// send fails.
TEST_F(ShellTest, SendMapiMailRefusesOptionsAndAMissingTool) {
    const std::list<CStringPair> optionAttachment{{CString(u"--help"), CString(u"x")}};
    CMailMessage mail;
    mail.m_strRecipientAddress = u"-x@example.com";
    EXPECT_FALSE(CF::SendMapiMail(mail));
    mail.m_strRecipientAddress = u"a@example.com";
    mail.m_pAttachments = &optionAttachment;
    EXPECT_FALSE(CF::SendMapiMail(mail));
    EXPECT_FALSE(stdfs::exists(log));

    setenv("PATH", (dir / "empty").c_str(), 1);
    CMailMessage plain;
    plain.m_strRecipientAddress = u"a@example.com";
    EXPECT_FALSE(CF::SendMapiMail(plain));
}

TEST(CommandLine, ArgumentsOfThisProcess) {
    const std::vector<CString> args = CF::GetCommandLineArgs();
    ASSERT_FALSE(args.empty());
    for (const CString& arg : args) EXPECT_FALSE(arg.IsEmpty());
    // Only file names are compared, since the first argument need not spell the path the same way.
    EXPECT_EQ(stdfs::path(args[0].ToUtf8()).filename(), stdfs::path(mq::fs::ExecutablePath()).filename());
}

// Spawns this test program with kChildOut set, so g_childHook in the child writes the arguments it
// reads. Of the six arguments, the three empty ones must vanish, and the rest must come back
// unchanged.
TEST(CommandLine, EmptyArgumentsAreLeftOut) {
    TempDir dir;
    const std::string out = dir / "args";
    const std::string self = mq::fs::ExecutablePath();
    std::vector<std::string> argv{self, "", "two words", "", "$(x) \xC3\xA4", ""};
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    setenv(kChildOut, out.c_str(), 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), nullptr, nullptr, raw.data(), environ);
    // Unset once the child holds its copy, so later children of this process do not run the hook.
    unsetenv(kChildOut);
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(SplitNul(ReadText(out)), (std::vector<std::string>{self, "two words", "$(x) \xC3\xA4"}));
}

// LaunchOwnExecutable returns without waiting for the child, so the test polls for the output
// file. The child's command line must be the full executable path and nothing more.
TEST(CommandLine, LaunchOwnExecutableStartsTheProgramWithoutArguments) {
    TempDir dir;
    const std::string out = dir / "args";
    setenv(kChildOut, out.c_str(), 1);
    const bool started = CF::LaunchOwnExecutable();
    unsetenv(kChildOut);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitFor([&] { return stdfs::exists(out); }));
    EXPECT_EQ(SplitNul(ReadText(out)), std::vector<std::string>{mq::fs::ExecutablePath()});
}
