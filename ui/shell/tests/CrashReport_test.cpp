// The crash handler, in child processes of a small program (CrashChild) that crashes on purpose:
// the process still dies by its signal, the report and the module map are in the data folder
// with mode 0600, and nothing of the process's memory (a secret on its stack and heap) is in them.
#include "CrashReport.h"

#include "CommonFunctionsTestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

extern char** environ;

using mqtest::ReadText;
using mqtest::TempDir;
using mqtest::WriteText;
namespace stdfs = std::filesystem;

namespace {

// Marker passed to the child as its second argument; the child copies it onto its stack and heap,
// so finding it in the report or the module map would mean process memory was written out.
constexpr const char* kSecret = "Pr0xyPassw0rd-Secret";
// The separator appears once per report, so counting it counts reports in the file.
constexpr const char* kSeparator = "//=====================================================\n";
// Heading line written above the call-stack frames; tests cut the report at it to look only at
// frames.
constexpr const char* kStackHeading = "Address   Frame     Logical addr  Module\n";

// The search resumes one character after each match, so overlapping occurrences count: "aa" in
// "aaa" gives 2.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Each test gets a fresh temporary home with data and config folders, and the children write their
// report under home/data.
class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(home / "data");
        stdfs::create_directories(home / "config");
        // No core files from the children.
        rlimit limit{};
        getrlimit(RLIMIT_CORE, &limit);
        // Only the soft limit becomes 0 and the hard limit stays, so a child may raise its soft
        // limit back to the hard one; the fulldump-limit case checks exactly rlim_cur == rlim_max.
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &limit);
    }

    // Runs the child; its wait status.
    int Run(const std::string& what, std::string* output = nullptr) {
        // A minimal environment pointing XDG_DATA_HOME and XDG_CONFIG_HOME into the temporary
        // home, so the child's report folder is the one Folder() returns.
        std::vector<std::string> env = {"XDG_DATA_HOME=" + home / "data", "XDG_CONFIG_HOME=" + home / "config",
                                        "HOME=" + home.path(), "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        // The pointers point into the strings of env, which stay alive until posix_spawn has
        // returned.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = MQ_CRASH_CHILD, whatArg = what, secret = kSecret;
        // posix_spawn takes non-const char* arguments, hence the local string copies of the
        // program path, the crash kind and the marker.
        char* argv[] = {program.data(), whatArg.data(), secret.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = home / "child.out";
        // The child's stdout goes to child.out with mode 0600 and its stderr is discarded, so
        // output holds only what the child prints.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        int status = 0;
        // The raw wait status is returned for callers to decode with WIFSIGNALED, WTERMSIG and
        // WIFEXITED.
        waitpid(pid, &status, 0);
        if (output) *output = ReadText(out);
        return status;
    }

    std::string Folder() const { return home / "data/My Quorrel/"; }
    std::string Report() const { return ReadText(Folder() + "My Quorrel.RPT"); }
    // The module map is written beside the report under the report's name with ".dmp" appended.
    std::string Dump() const { return ReadText(Folder() + "My Quorrel.RPT.dmp"); }
    static unsigned Mode(const std::string& path) {
        struct stat info {};
        // Masking with 07777 keeps permission and special bits and drops the file type; a missing
        // file gives 0, which fails any 0600 check.
        return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0u;
    }

    TempDir home;
};

TEST_F(CrashTest, EachCrashDiesByItsSignalAndLeavesOneReport) {
    const struct {
        const char* what;
        int signal;
        const char* code;
    } cases[] = {
        {"null", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\n"},
        {"worker-null", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION\n"},
        {"abort", SIGABRT, "Exception code: 00000006 ABORT\n"},
        {"throw", SIGABRT, "Exception code: 00000006 ABORT\n"},
        {"recursion", SIGSEGV, "Exception code: C00000FD STACK_OVERFLOW\n"},
        {"worker-recursion", SIGSEGV, "Exception code: C00000FD STACK_OVERFLOW\n"},
        {"divide", SIGFPE, "Exception code: C0000094 INT_DIVIDE_BY_ZERO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is removed for each case, so exactly one separator proves the handler wrote
        // one report for that crash.
        stdfs::remove_all(Folder());
        const int status = Run(c.what);
        // The handler must let the process die by the original signal; "throw" ends in SIGABRT
        // because an uncaught exception calls std::terminate, which aborts.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const std::string report = Report();
        EXPECT_EQ(Count(report, kSeparator), 1u) << report;
        // Both the null write and the recursion die by SIGSEGV, yet the report must tell an access
        // violation from a stack overflow, on the main thread and on a worker alike.
        EXPECT_NE(report.find(c.code), std::string::npos) << report;
        EXPECT_NE(report.find("\nVersion "), std::string::npos);
        EXPECT_NE(report.find("CrashChild [1.0.7.100]\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Fault address:  "), std::string::npos);
        EXPECT_NE(report.find("\nRegisters:\nRAX:"), std::string::npos);
        EXPECT_NE(report.find(std::string("\nCall stack:\n") + kStackHeading), std::string::npos);
        // The module map, and the program among the modules.
        EXPECT_NE(Dump().find("CrashChild"), std::string::npos);
        // Nothing of the process's memory.
        EXPECT_EQ(report.find(kSecret), std::string::npos);
        // The marker must be absent from the module map as well as from the report, and both files
        // must be private (mode 0600).
        EXPECT_EQ(Dump().find(kSecret), std::string::npos);
        EXPECT_EQ(Mode(Folder() + "My Quorrel.RPT"), 0600u);
        EXPECT_EQ(Mode(Folder() + "My Quorrel.RPT.dmp"), 0600u);
    }
}

TEST_F(CrashTest, TheFaultAndTheStackNameTheProgram) {
    ASSERT_TRUE(WIFSIGNALED(Run("null")));
    const std::string report = Report();
    const size_t fault = report.find("Fault address:  ");
    ASSERT_NE(fault, std::string::npos);
    const std::string line = report.substr(fault, report.find('\n', fault) - fault);
    // The fault address line must name the child program by path.
    EXPECT_NE(line.find("/CrashChild"), std::string::npos) << line;
    const size_t stack = report.find(kStackHeading);
    ASSERT_NE(stack, std::string::npos);
    EXPECT_GE(Count(report.substr(stack), "/CrashChild"), 1u);

    // Down a recursion the walk goes from frame to frame, and stops within its limit.
    stdfs::remove_all(Folder());
    ASSERT_TRUE(WIFSIGNALED(Run("recursion")));
    const std::string deep = Report();
    const size_t walk = deep.find(kStackHeading);
    ASSERT_NE(walk, std::string::npos);
    // Frames are counted by lines ending in "/CrashChild"; at least 8 shows the walk followed the
    // recursion, at most 64 shows it stops at its limit rather than going down the whole
    // overflowed stack.
    const size_t frames = Count(deep.substr(walk), "/CrashChild\n");
    EXPECT_GE(frames, 8u) << deep;
    EXPECT_LE(frames, 64u);
}

TEST_F(CrashTest, TwoCrashesAppendTwoReports) {
    // An existing report of looser mode is made private when it is written to.
    stdfs::create_directories(Folder());
    WriteText(Folder() + "My Quorrel.RPT", "earlier\n");
    // The existing report starts with mode 0644 so the check below shows the handler narrows it to
    // 0600.
    chmod((Folder() + "My Quorrel.RPT").c_str(), 0644);
    ASSERT_TRUE(WIFSIGNALED(Run("null")));
    ASSERT_TRUE(WIFSIGNALED(Run("abort")));
    const std::string report = Report();
    // rfind with position 0 tests for a prefix: the earlier text stays first, so new reports are
    // appended, not written over it.
    EXPECT_EQ(report.rfind("earlier\n", 0), 0u);
    EXPECT_EQ(Count(report, kSeparator), 2u);
    // Reports appear in the order of the crashes: the null write's before the abort's.
    EXPECT_LT(report.find("C0000005"), report.find("00000006 ABORT"));
    EXPECT_EQ(Mode(Folder() + "My Quorrel.RPT"), 0600u);
}

TEST_F(CrashTest, ALinkInPlaceOfTheReportIsNotFollowed) {
    stdfs::create_directories(Folder());
    const std::string elsewhere = home / "elsewhere.txt";
    // Both links point at files that do not exist; after the crash neither target may have been
    // created, and the process must still die by SIGSEGV.
    stdfs::create_symlink(elsewhere, Folder() + "My Quorrel.RPT");
    stdfs::create_symlink(home / "elsewhere.dmp", Folder() + "My Quorrel.RPT.dmp");
    const int status = Run("null");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(stdfs::exists(elsewhere));
    EXPECT_FALSE(stdfs::exists(home / "elsewhere.dmp"));
}

TEST_F(CrashTest, OldDumpsArePrunedAtTheNextStart) {
    // With 29 old dumps plus other.dmp there are 30 .dmp files and none goes; with 30 old dumps
    // there are 31 and only the oldest, RPT100, is removed, leaving 30.
    for (const int count : {29, 30}) {
        SCOPED_TRACE(count);
        stdfs::remove_all(Folder());
        stdfs::create_directories(Folder());
        const auto base = stdfs::file_time_type::clock::now() - std::chrono::hours(100);
        for (int k = 0; k < count; ++k) {
            // The oldest is not the first by name.
            const std::string path = Folder() + "My Quorrel.RPT" + std::to_string(100 - k) + ".dmp";
            WriteText(path, "x");
            stdfs::last_write_time(path, base + std::chrono::minutes(k));
        }
        // A .dmp file not named after the report must never be pruned.
        WriteText(Folder() + "other.dmp", "x");
        std::string output;
        // "start" matches no crash kind, so the child only installs the handler, prints and exits
        // normally.
        ASSERT_TRUE(WIFEXITED(Run("start", &output)));
        size_t dumps = 0;
        for (const auto& entry : stdfs::directory_iterator(Folder()))
            if (entry.path().extension() == ".dmp") ++dumps;
        EXPECT_EQ(dumps, 30u);
        EXPECT_EQ(stdfs::exists(Folder() + "My Quorrel.RPT100.dmp"), count == 29);
        EXPECT_TRUE(stdfs::exists(Folder() + "other.dmp"));
    }
}

// SetFullDump(true) must raise the soft core limit to the hard one; this works because SetUp
// lowered only the soft limit.
TEST_F(CrashTest, FullDumpRaisesTheCoreLimit) {
    std::string output;
    ASSERT_TRUE(WIFEXITED(Run("fulldump-limit", &output)));
    EXPECT_EQ(output, "raised\n");
}

// CrashExceptionCode gets the signal, its si_code, the fault address, the stack bounds low and
// high, and the stack pointer; a fault just below low, an access error within the stack, or a
// stack pointer below low all give a stack overflow, while a null fault or a fault far above high
// with the pointer in the stack gives an access violation.
TEST(CrashReportPartsTest, ExceptionCodes) {
    const uintptr_t low = 0x7f0000100000, high = 0x7f0000900000;
    const struct {
        int signal, code;
        uintptr_t fault, sp;
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0x7f0000800000, 0xC0000005},
        {SIGSEGV, SEGV_MAPERR, low - 16, low + 64, 0xC00000FD},
        {SIGSEGV, SEGV_ACCERR, low + 100, low + 200, 0xC00000FD},
        {SIGSEGV, SEGV_MAPERR, 0x1000, low - 8, 0xC00000FD},
        {SIGSEGV, SEGV_MAPERR, high + 0x100000, 0x7f0000800000, 0xC0000005},
        {SIGBUS, BUS_ADRERR, 0x1000, 0x7f0000800000, 0xC0000006},
        {SIGILL, ILL_ILLOPC, 0, 0x7f0000800000, 0xC000001D},
        {SIGFPE, FPE_INTDIV, 0, 0x7f0000800000, 0xC0000094},
        {SIGFPE, FPE_INTOVF, 0, 0x7f0000800000, 0xC0000095},
        {SIGFPE, FPE_FLTINV, 0, 0x7f0000800000, 0xC0000090},
        {SIGABRT, 0, 0, 0x7f0000800000, 0x00000006},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CrashExceptionCode(c.signal, c.code, c.fault, low, high, c.sp), c.expected)
            << c.signal << " " << std::hex << c.fault;
    EXPECT_STREQ(GetExceptionName(0xC0000005), "ACCESS_VIOLATION");
    EXPECT_STREQ(GetExceptionName(0xC00000FD), "STACK_OVERFLOW");
    // An unknown code yields an empty string rather than null, so the name can be printed without
    // a check.
    EXPECT_STREQ(GetExceptionName(0x12345678), "");
}

// FormatCrashTime takes seconds since the epoch and a UTC offset in seconds; -3600 moves midnight
// back across a day and year boundary to 23:00, and the last case adds 3599 seconds plus a
// 3600-second offset to reach 23:59:59.
TEST(CrashReportPartsTest, LocalTime) {
    const struct {
        int64_t seconds;
        long offset;
        const char* text;
    } cases[] = {
        {0, 0, "Thursday, January 1, 1970 00:00:00"},
        {0, -3600, "Wednesday, December 31, 1969 23:00:00"},
        {951782400, 0, "Tuesday, February 29, 2000 00:00:00"},
        {1797112800 + 3599, 3600, "Saturday, December 12, 2026 23:59:59"},
    };
    for (const auto& c : cases) {
        char text[128];
        FormatCrashTime(c.seconds, c.offset, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
