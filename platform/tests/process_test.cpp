/*
 * Tests mq::process::Spawn and IsOnPath against a shell script placed on PATH that records every
 * argument it is given and exits with a code the test chooses. SetUp creates a temporary directory
 * holding the script, puts its bin directory at the front of PATH and points MQ_FAKE_LOG at a log
 * file there. TearDown puts PATH back and removes the directory, so each test starts with no log.
 * The tests compare the logged arguments with what was passed, check that refused vectors leave no
 * log, check exit codes and missing programs, and count this process's children under /proc to see
 * that children nobody waits for are still reaped. The environment is process-wide, so these
 * fixtures change state shared by the whole test binary.
 */
#include "Process.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <unistd.h>

namespace {

namespace fs = mq::fs;
using mq::process::Spawn;

// A fake program on PATH that writes each argument it receives, NUL-terminated, to $MQ_FAKE_LOG
// and exits with $MQ_FAKE_EXIT.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty result is taken as failure, which the next assertion checks.
        m_dir = fs::MakeTempDirectory("mq-process-test");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(fs::MakeDirectory(fs::Join(m_dir, "bin")));
        const std::string script = fs::Join(m_dir, "bin/mq-fake-open");
        // For each argument the script appends it followed by a NUL, so empty arguments and
        // newlines survive and LoggedArgs can split them back out. It exits 0 when MQ_FAKE_EXIT is
        // unset. Mode 0755 makes it executable, which a PATH lookup needs.
        ASSERT_TRUE(fs::WriteFileChecked(script,
                                         "#!/bin/sh\n"
                                         "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$MQ_FAKE_LOG\"; done\n"
                                         "exit ${MQ_FAKE_EXIT:-0}\n",
                                         0755));
        m_log = fs::Join(m_dir, "argv.log");
        const char* path = getenv("PATH");
        // getenv gives null when PATH is unset. An empty string is saved then, so TearDown leaves
        // PATH set to empty rather than unset.
        m_oldPath = path ? path : "";
        // Prepending means this fake program is found before any other program of the same name.
        setenv("PATH", (fs::Join(m_dir, "bin") + ":" + m_oldPath).c_str(), 1);
        setenv("MQ_FAKE_LOG", m_log.c_str(), 1);
        // Cleared so that the script exits 0 unless a test sets a code, as
        // ExitCodesAndMissingPrograms does with 3.
        unsetenv("MQ_FAKE_EXIT");
    }
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        unsetenv("MQ_FAKE_LOG");
        unsetenv("MQ_FAKE_EXIT");
        fs::RemoveTree(m_dir);
    }
    // A missing log yields an empty list, meaning the script never logged anything. The log is
    // split at each NUL, and bytes after the last NUL are dropped: "a\0\0b\0" gives {"a", "",
    // "b"}.
    std::vector<std::string> LoggedArgs() const {
        std::string bytes;
        if (!fs::ReadFile(m_log, bytes)) return {};
        std::vector<std::string> args;
        for (std::size_t pos = 0, end; (end = bytes.find('\0', pos)) != std::string::npos; pos = end + 1)
            args.push_back(bytes.substr(pos, end - pos));
        return args;
    }

    std::string m_dir, m_log, m_oldPath;
};

// Every argument holds characters a shell would act on. If any of them reached a shell, the $(...)
// or backtick form would create the marker file that the last check looks for. The empty string
// must also arrive as an argument of its own.
TEST_F(ProcessTest, ArgumentsArriveWholeAndNothingIsInterpreted) {
    const std::string marker = fs::Join(m_dir, "x");
    const std::vector<std::string> args = {
        "https://h/?q=$(touch " + marker + ");y",
        "`touch " + marker + "`",
        "two words",
        "quote's \"and\" back\\slash",
        "line\nbreak",
        "*",
        "",
        "a-dash-inside",
    };
    std::vector<std::string> argv{"mq-fake-open"};
    argv.insert(argv.end(), args.begin(), args.end());
    // -2 is neither 0 nor the -1 that marks a refusal, so the check shows that Spawn wrote the
    // exit code.
    int code = -2;
    ASSERT_TRUE(Spawn(argv, true, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(LoggedArgs(), args);
    EXPECT_FALSE(fs::Exists(marker)) << "an argument was run by a shell";
}

// The refused vectors are: an argument starting with a dash after the program name, a program name
// starting with a dash, an argument with an embedded NUL, an empty program name, and an empty
// vector.
TEST_F(ProcessTest, RefusesOptionsAndBadVectors) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"mq-fake-open", "-x"}, std::vector<std::string>{"mq-fake-open", "ok", "--help"},
          std::vector<std::string>{"-mq-fake-open"},
          std::vector<std::string>{"mq-fake-open", std::string("nul\0inside", 10)}, std::vector<std::string>{""},
          std::vector<std::string>{}}) {
        // Starting from 5 shows that a refusal overwrites the code with -1.
        int code = 5;
        EXPECT_FALSE(Spawn(argv, true, &code)) << (argv.empty() ? "(empty)" : argv.back());
        EXPECT_EQ(code, -1);
    }
    EXPECT_FALSE(fs::Exists(m_log)) << "a refused vector started the program";

    // With the fourth argument true, a dash-led argument is passed through, and a null code
    // pointer is accepted.
    ASSERT_TRUE(Spawn({"mq-fake-open", "--fixed-option"}, true, nullptr, true));
    EXPECT_EQ(LoggedArgs(), std::vector<std::string>{"--fixed-option"});
}

TEST_F(ProcessTest, ExitCodesAndMissingPrograms) {
    setenv("MQ_FAKE_EXIT", "3", 1);
    int code = 0;
    ASSERT_TRUE(Spawn({"mq-fake-open", "a"}, true, &code));
    EXPECT_EQ(code, 3);
    // An absolute path is run directly, and the exit code comes through the same way.
    ASSERT_TRUE(Spawn({fs::Join(m_dir, "bin/mq-fake-open")}, true, &code));
    EXPECT_EQ(code, 3);
    // Spawn returns false when the program cannot be started at all; it does not report a nonzero
    // code as success.
    EXPECT_FALSE(Spawn({"mq-no-such-program-anywhere"}, true, &code));
    EXPECT_FALSE(Spawn({fs::Join(m_dir, "argv.log")}, true, &code));  // not executable
    EXPECT_TRUE(mq::process::IsOnPath("mq-fake-open"));
    // An absolute path to an executable counts as found.
    EXPECT_TRUE(mq::process::IsOnPath("/bin/sh"));
    EXPECT_FALSE(mq::process::IsOnPath("mq-no-such-program-anywhere"));
    // A directory does not count as a program.
    EXPECT_FALSE(mq::process::IsOnPath(m_dir));
}

// Children of this process, from /proc: every one, or only those in `state` ('Z': zombies).
int ChildProcesses(char state = 0) {
    int count = 0;
    DIR* proc = opendir("/proc");
    // If /proc cannot be opened, the count is 0.
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        std::string stat;
        // Only entries whose names start with a digit are processes.
        if (e->d_name[0] < '0' || e->d_name[0] > '9' ||
            !fs::ReadFile(std::string("/proc/") + e->d_name + "/stat", stat))
            continue;
        // A stat line reads "pid (name) state ppid ...". The name may itself hold ')' or spaces,
        // so the last ')' is used. In "123 (sh) Z 456", close is 7, close+2 is 'Z' and close+4
        // starts "456".
        const auto close = stat.rfind(')');
        // Skips a line too short to reach the parent pid field.
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        const long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (ppid == getpid() && (state == 0 || stat[close + 2] == state)) ++count;
    }
    closedir(proc);
    return count;
}

TEST_F(ProcessTest, ChildrenNotWaitedForAreReaped) {
    // false means Spawn returns without waiting, so reaping these children is left to the code
    // under test.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Spawn({"mq-fake-open", "bg"}, false));
    // One 30-second deadline covers both waiting loops below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LoggedArgs().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(LoggedArgs().size(), 3u);
    // A child that has logged may still be running: only once none is left at all has each one
    // exited and been reaped. One nobody reaps stays behind as a zombie.
    while (ChildProcesses() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Zombies are counted on their own so that a leftover unreaped child gets its own message.
    EXPECT_EQ(ChildProcesses('Z'), 0) << "a child was left a zombie";
    EXPECT_EQ(ChildProcesses(), 0);
}

}  // namespace
