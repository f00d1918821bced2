/*
 * Tests mq::registry, a tree of keys and typed values kept in an XML file under $XDG_CONFIG_HOME.
 * SetUp points XDG_CONFIG_HOME at a fresh temporary directory, and TearDown restores or unsets it
 * and removes the directory, so every test starts with no store file. The tests cover several
 * behaviours. A key must be created before values are written to it. Key and value names match
 * regardless of case but keep their first spelling. Text comes back exactly as written. Export
 * produces .reg-style text with chosen values hidden. An unparsable file is set aside before a new
 * store replaces it. Writers in threads and forked processes all keep their values. Every call
 * reads the file again, so each result reflects what is on disk.
 */
#include "Registry.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace mq::registry;
namespace fs = mq::fs;

// Key paths use backslashes as separators.
const CString kKey = u"Software\\Tolvane\\My Quorrel";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::MakeTempDirectory("mq-registry-test");
        ASSERT_FALSE(m_dir.empty());
        const char* old = getenv("XDG_CONFIG_HOME");
        if (old) m_saved = old;
        // Whether the variable existed is kept apart from its value, so TearDown can tell "unset"
        // from "set to empty" and restore exactly the previous state.
        m_hadValue = old != nullptr;
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadValue)
            setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::RemoveTree(m_dir);
    }
    std::string m_dir, m_saved;
    bool m_hadValue = false;
};

TEST_F(RegistryTest, WriteReopenReadDelete) {
    // The store path is derived from XDG_CONFIG_HOME at the time of the call.
    EXPECT_EQ(StorePath(), m_dir + "/my-quorrel/registry.xml");
    EXPECT_FALSE(KeyExists(Root::CurrentUser, kKey));
    EXPECT_FALSE(ReadString(Root::CurrentUser, kKey, u"Install Path"));
    // Writing to a missing key fails; CreateKey has to come first.
    EXPECT_FALSE(WriteString(Root::CurrentUser, kKey, u"Install Path", u"/opt/mq")) << "the key must exist first";

    ASSERT_TRUE(CreateKey(Root::CurrentUser, kKey));
    ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, u"Install Path", u"/opt/mq"));
    // The empty name stands for the key's default value.
    ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, u"", u"default value"));
    // The largest 32-bit value must round-trip unchanged.
    ASSERT_TRUE(WriteDword(Root::CurrentUser, kKey, u"Count", 0xFFFFFFFFu));
    struct stat st {};
    ASSERT_EQ(stat(StorePath().c_str(), &st), 0);
    // The store file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Every call reads the file again, so these read what was stored on disk.
    EXPECT_EQ(ReadString(Root::CurrentUser, kKey, u"Install Path"), CString(u"/opt/mq"));
    EXPECT_EQ(ReadString(Root::CurrentUser, kKey, u""), CString(u"default value"));
    EXPECT_EQ(ReadDword(Root::CurrentUser, kKey, u"Count"), 0xFFFFFFFFu);
    // Values are typed: a string read of a number fails, and so does the reverse on the next line.
    EXPECT_FALSE(ReadString(Root::CurrentUser, kKey, u"Count")) << "a number is no string";
    EXPECT_FALSE(ReadDword(Root::CurrentUser, kKey, u"Install Path"));
    // Each root is a separate tree, so a key under CurrentUser does not exist under ClassesRoot.
    EXPECT_FALSE(KeyExists(Root::ClassesRoot, kKey)) << "the roots are separate";

    // The lowercase name matches the existing value. The data is replaced, but the stored name
    // keeps its first spelling, as the enumeration below shows. Names are listed sorted, with ""
    // first.
    ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, u"install path", u"/usr/lib/mq"));  // the same value
    EXPECT_EQ(EnumValueNames(Root::CurrentUser, kKey), (std::vector<CString>{u"", u"Count", u"Install Path"}));
    EXPECT_EQ(ReadString(Root::CurrentUser, kKey, u"Install Path"), CString(u"/usr/lib/mq"));

    // The delete matches "Count" regardless of case. The second delete returns false because
    // nothing is left to remove.
    EXPECT_TRUE(DeleteValue(Root::CurrentUser, kKey, u"COUNT"));
    EXPECT_FALSE(DeleteValue(Root::CurrentUser, kKey, u"Count"));
    EXPECT_FALSE(ReadDword(Root::CurrentUser, kKey, u"Count"));

    // CreateKey also creates the missing keys in between.
    ASSERT_TRUE(CreateKey(Root::CurrentUser, kKey + u"\\Sub\\Deeper"));
    // Deleting a key removes everything under it, while the parent "Software" stays.
    EXPECT_TRUE(DeleteKey(Root::CurrentUser, u"Software\\Tolvane"));
    EXPECT_FALSE(KeyExists(Root::CurrentUser, kKey + u"\\Sub"));
    EXPECT_FALSE(KeyExists(Root::CurrentUser, kKey));
    EXPECT_TRUE(KeyExists(Root::CurrentUser, u"Software"));
    EXPECT_FALSE(DeleteKey(Root::CurrentUser, u"Software\\Tolvane"));
    // The root itself, named by the empty path, cannot be deleted and always exists.
    EXPECT_FALSE(DeleteKey(Root::CurrentUser, u""));
    EXPECT_TRUE(KeyExists(Root::CurrentUser, u""));
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreCase) {
    ASSERT_TRUE(CreateKey(Root::ClassesRoot, u".ql_vigilet"));
    ASSERT_TRUE(CreateKey(Root::ClassesRoot, u"\\QLMain.Document\\shell\\open\\command\\"));
    ASSERT_TRUE(WriteString(Root::ClassesRoot, u"qlmain.document\\SHELL\\Open\\Command", u"",
                            u"\"/opt/mq/QLMain\" --open \"%1\""));
    EXPECT_TRUE(KeyExists(Root::ClassesRoot, u"QLMAIN.DOCUMENT\\shell\\OPEN"));
    EXPECT_TRUE(KeyExists(Root::ClassesRoot, u"QLMain.Document\\\\shell"));
    EXPECT_EQ(ReadString(Root::ClassesRoot, u"QLMain.Document\\shell\\open\\command", u""),
              CString(u"\"/opt/mq/QLMain\" --open \"%1\""));

    ASSERT_TRUE(CreateKey(Root::ClassesRoot, u"qlmain.DOCUMENT\\DefaultIcon"));  // no second key
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"ÉTÉ"})
        ASSERT_TRUE(CreateKey(Root::CurrentUser, CString(u"List\\") + name));
    ASSERT_TRUE(CreateKey(Root::CurrentUser, u"LIST\\été"));
    // Subkeys are listed in order regardless of case, under the spelling they were first created
    // with.
    EXPECT_EQ(EnumSubKeys(Root::ClassesRoot, u""), (std::vector<CString>{u".ql_vigilet", u"QLMain.Document"}));
    EXPECT_EQ(EnumSubKeys(Root::ClassesRoot, u"QLMain.Document"), (std::vector<CString>{u"DefaultIcon", u"shell"}));
    EXPECT_EQ(EnumSubKeys(Root::CurrentUser, u"list"), (std::vector<CString>{u"Alpha", u"beta", u"gamma", u"ÉTÉ"}));
    // A missing key lists no subkeys and does not fail.
    EXPECT_TRUE(EnumSubKeys(Root::CurrentUser, u"missing").empty());
}

TEST_F(RegistryTest, TextsAreStoredExactly) {
    ASSERT_TRUE(CreateKey(Root::CurrentUser, kKey));
    const CString texts[] = {
        u"  leading and trailing  ",
        u"line one\r\nline two\ttab",
        u"<tag a=\"1\" b='2'>&amp; &#x41; &lt;</tag>",
        u"Привет € 😀",
        u"C:\\Windows\\path",
        u"",
    };
    int i = 0;
    for (const auto& text : texts) {
        // The names also carry XML special characters, so both names and texts must survive
        // storage; the first name is "v0 <&\"'>".
        const CString name = CString::Formatted(u"v%i <&\"'>", i++);
        ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, name, text));
        EXPECT_EQ(ReadString(Root::CurrentUser, kKey, name), text) << text.ToUtf8();
    }
}

TEST_F(RegistryTest, ExportHidesProtectedValues) {
    ASSERT_TRUE(CreateKey(Root::CurrentUser, kKey + u"\\Settings"));
    ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, u"Install Path", u"/opt/\"mq\""));
    ASSERT_TRUE(WriteDword(Root::CurrentUser, kKey, u"Count", 10));
    ASSERT_TRUE(WriteString(Root::CurrentUser, kKey + u"\\Settings", u"ProxyPassword", u"s3cret"));
    // The key is matched regardless of case, but the output uses the stored spelling. Values named
    // in the list are matched regardless of case and shown as "<hidden>". A DWORD is written as
    // eight hex digits (10 becomes 0000000a), quotes inside a string are escaped with a backslash,
    // lines end in CRLF, each key ends with a blank line, and subkeys follow their parent.
    const CString text = ExportKey(Root::CurrentUser, u"software\\tolvane\\my quorrel", {u"proxypassword"});
    EXPECT_EQ(text.ToUtf8(),
              "[HKEY_CURRENT_USER\\Software\\Tolvane\\My Quorrel]\r\n"
              "\"Count\"=dword:0000000a\r\n"
              "\"Install Path\"=\"/opt/\\\"mq\\\"\"\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Tolvane\\My Quorrel\\Settings]\r\n"
              "\"ProxyPassword\"=\"<hidden>\"\r\n"
              "\r\n");
    // Exporting a missing key gives empty text.
    EXPECT_TRUE(ExportKey(Root::CurrentUser, u"Software\\Missing").IsEmpty());
}

TEST_F(RegistryTest, UnreadableStoreIsKeptAsideBeforeItIsReplaced) {
    ASSERT_TRUE(fs::MakeDirectories(fs::ParentOf(StorePath())));
    ASSERT_TRUE(fs::WriteFileAtomic(StorePath(), "<Registry><Root name="));
    // An unparsable store reads as if it were empty.
    EXPECT_FALSE(KeyExists(Root::CurrentUser, u"Software"));
    EXPECT_FALSE(ReadString(Root::CurrentUser, u"", u""));
    // The first write moves the old bytes to StorePath() + ".corrupt" and then writes a fresh
    // store.
    ASSERT_TRUE(CreateKey(Root::CurrentUser, u"Software"));
    EXPECT_TRUE(KeyExists(Root::CurrentUser, u"Software"));
    std::string kept;
    ASSERT_TRUE(fs::ReadFile(StorePath() + ".corrupt", kept));
    EXPECT_EQ(kept, "<Registry><Root name=");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    ASSERT_TRUE(CreateKey(Root::CurrentUser, kKey));
    ASSERT_TRUE(WriteString(Root::CurrentUser, kKey, u"Stable", u"always there"));
    // Six writers in all, with 15 writes each, give 90 values; together with "Stable" the key
    // should end up holding 91.
    constexpr int kProcesses = 3, kThreads = 3, kWrites = 15;

    // Processes first: fork before any thread of this test exists.
    std::vector<pid_t> children;
    // A child forked from a process that already runs threads holds only the thread that forked
    // it, so the processes are forked before any thread starts.
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites; ++i)
                ok = WriteDword(Root::CurrentUser, kKey, CString::Formatted(u"process %i-%i", p, i), i) && ok;
            // _exit skips the parent's atexit handlers and static destructors in the child; the
            // exit status reports whether every write succeeded.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    // The reader keeps reading "Stable" while all the others write. Any other result means it saw
    // a store that was missing a value written earlier.
    std::thread reader([&] {
        while (!done) {
            if (ReadString(Root::CurrentUser, kKey, u"Stable") != CString(u"always there")) ++badReads;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failedWrites{0};
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                if (!WriteString(Root::CurrentUser, kKey, CString::Formatted(u"thread %i-%i", t, i), u"x"))
                    ++failedWrites;
            }
        });
    }
    for (auto& w : writers) w.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // done is set only after every thread and child has finished, so the reader covers the whole
    // time writes were happening.
    done = true;
    reader.join();

    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(badReads, 0) << "a reader saw a store without the stable value";
    EXPECT_EQ(EnumValueNames(Root::CurrentUser, kKey).size(),
              static_cast<std::size_t>(1 + (kProcesses + kThreads) * kWrites));
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(ReadDword(Root::CurrentUser, kKey, CString::Formatted(u"process %i-%i", p, i)), uint32_t(i));
    }
    std::vector<fs::DirEntry> entries;
    ASSERT_TRUE(fs::ListDirectory(fs::ParentOf(StorePath()), entries));
    // No temporary, backup or ".corrupt" files are left next to the store.
    EXPECT_EQ(entries.size(), 2u) << "only the store and its lock file";
}

}  // namespace
