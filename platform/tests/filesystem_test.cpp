/*
 * Tests the mq::fs file helpers on real files. The FileSystemTest fixture makes a fresh temporary
 * folder for each test. Put, Get and Names write, read and list inside it through the functions
 * under test. TearDown clears any injected write failure before removing the folder, so a failing
 * hook cannot reach the next test. XdgTest builds on this fixture: it points HOME into the
 * temporary folder and restores the environment afterwards.
 */
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace mq::fs;

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDirectory("mq-fs-test");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override {
        SetWriteFailureForTesting({});
        RemoveTree(m_dir);
    }
    std::string Path(const std::string& name) const { return Join(m_dir, name); }
    void Put(const std::string& name, const std::string& bytes) const {
        ASSERT_TRUE(WriteFileChecked(Path(name), bytes)) << name;
    }
    std::string Get(const std::string& path) const {
        std::string bytes;
        EXPECT_TRUE(ReadFile(path, bytes)) << path;
        return bytes;
    }
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<DirEntry> entries;
        EXPECT_TRUE(ListDirectory(folder, entries)) << folder;
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        return names;
    }

    std::string m_dir;
};

TEST_F(FileSystemTest, ListDirectorySortsIgnoringCaseThenExactly) {
    for (const char* name : {"b", "B", "a", "C", "_x", "a.txt", "A.txt", "10", "9"}) Put(name, "x");
    ASSERT_TRUE(MakeDirectory(Path("Folder")));
    // A link to a folder is listed as a Symlink with linkToDirectory set, not as a folder.
    ASSERT_EQ(symlink(Path("Folder").c_str(), Path("link").c_str()), 0);
    Put("Folder/inner", "12345");

    // Names are compared ignoring case first, then exactly. '_x' sorts before 'a', which holds
    // when letters are compared as lower case ('_' is 0x5F, 'a' 0x61, 'A' 0x41). 'A.txt' comes
    // before 'a.txt' because uppercase wins the exact tie-break. '10' before '9' shows there is no
    // numeric ordering.
    EXPECT_EQ(Names(m_dir),
              (std::vector<std::string>{"10", "9", "_x", "a", "A.txt", "a.txt", "B", "b", "C", "Folder", "link"}));

    std::vector<DirEntry> entries;
    ASSERT_TRUE(ListDirectory(m_dir, entries));
    // Indexes 9 and 10 are Folder and link in the sorted order above.
    EXPECT_EQ(entries[9].type, EntryType::Directory);
    EXPECT_EQ(entries[10].type, EntryType::Symlink);
    EXPECT_TRUE(entries[10].linkToDirectory);
    ASSERT_TRUE(ListDirectory(Path("Folder"), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, EntryType::File);
    EXPECT_EQ(entries[0].size, 5u);

    // A missing path and a regular file both fail to list.
    EXPECT_FALSE(ListDirectory(Path("missing"), entries));
    EXPECT_FALSE(ListDirectory(Path("a"), entries));

    // Only the names a filter takes, in the same order and with the same types.
    const auto withA = [](std::string_view name) { return name.find_first_of("aA") != std::string_view::npos; };
    ASSERT_TRUE(ListDirectory(m_dir, entries, withA));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "A.txt", "a.txt"}));
    EXPECT_EQ(entries[1].type, EntryType::File);
    // Filtered entries still carry sizes: A.txt holds one byte.
    EXPECT_EQ(entries[1].size, 1u);
    ASSERT_TRUE(
        ListDirectory(m_dir, entries, [](std::string_view name) { return name == "Folder" || name == "link"; }));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, EntryType::Directory);
    EXPECT_EQ(entries[1].type, EntryType::Symlink);
    EXPECT_FALSE(ListDirectory(Path("missing"), entries, withA));
}

// MakeDirectories accepts a trailing or doubled slash and a path that already exists. It fails on
// an empty path and wherever any part is a regular file, and that file is left as it was.
TEST_F(FileSystemTest, MakeDirectoriesFailsWhereAFileStandsInTheWay) {
    EXPECT_TRUE(MakeDirectories(Path("x/y/z/")));
    EXPECT_TRUE(IsDirectory(Path("x/y/z")));
    EXPECT_TRUE(MakeDirectories(Path("x//y/z")));  // exists already
    EXPECT_FALSE(MakeDirectories(""));

    Put("file", "not a folder");
    EXPECT_FALSE(MakeDirectories(Path("file/sub/deeper")));
    EXPECT_FALSE(MakeDirectories(Path("file")));
    EXPECT_FALSE(MakeDirectory(Path("file")));
    EXPECT_TRUE(IsRegularFile(Path("file")));
    EXPECT_EQ(Get(Path("file")), "not a folder");
}

TEST_F(FileSystemTest, WriteFileAtomicReplacesTheFile) {
    const std::string target = Path("settings.xml");
    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    // The length is passed so the embedded NUL byte is kept, and the mode argument sets the
    // permissions to 0600.
    ASSERT_TRUE(WriteFileAtomic(target, std::string("new\0bytes", 9), 0600));
    EXPECT_EQ(Get(target), std::string("new\0bytes", 9));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(WriteFileAtomic(target, ""));
    EXPECT_EQ(Get(target), "");
    // Only the target remains, so no temporary file outlives a successful write.
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"settings.xml"});
}

TEST_F(FileSystemTest, FailedWritesLeaveTheOldFileAndNoTemporaryFile) {
    const std::string target = Path("list.xml");
    const std::string old = "<old contents/>\n";
    Put("list.xml", old);
    // 3 MiB takes more than one write call, so a failure on call 2 comes partway through the file.
    const std::string big(3 << 20, 'x');  // several write calls

    struct Case {
        const char* what;
        int failOnCall;  // the write call that fails, counting from 1
        std::string bytes;
    };
    // The empty case still expects failure on call 1, so even an empty write goes through the hook
    // once.
    const Case cases[] = {{"first write", 1, "new"}, {"a later write", 2, big}, {"empty file", 1, ""}};
    for (const auto& c : cases) {
        int calls = 0;
        std::string seen;
        // The hook receives the target path, not a temporary name, and returns true to make that
        // write call fail; calls counts each call.
        SetWriteFailureForTesting([&](const std::string& path) {
            seen = path;
            return ++calls == c.failOnCall;
        });
        EXPECT_FALSE(WriteFileAtomic(target, c.bytes)) << c.what;
        SetWriteFailureForTesting({});
        EXPECT_EQ(seen, target) << c.what;
        EXPECT_EQ(Get(target), old) << c.what;
        // After each failure the old contents remain and no temporary file is left beside the
        // target.
        EXPECT_EQ(Names(m_dir), std::vector<std::string>{"list.xml"}) << c.what;
    }

    SetWriteFailureForTesting([](const std::string&) { return true; });
    // WriteFileChecked honours the same hook.
    EXPECT_FALSE(WriteFileChecked(Path("other"), "data"));
    SetWriteFailureForTesting({});

    // A folder where the file should be: the rename fails, nothing is left behind.
    ASSERT_TRUE(MakeDirectory(Path("dir")));
    EXPECT_FALSE(WriteFileAtomic(Path("dir"), "data"));
    // A missing parent folder also makes the write fail.
    EXPECT_FALSE(WriteFileAtomic(Path("missing/file"), "data"));
    EXPECT_TRUE(IsDirectory(Path("dir")));
}

TEST_F(FileSystemTest, FileSizeLimitInAChildLeavesTheOldFile) {
    const std::string target = Path("history.xml");
    const std::string old(4000, 'o');
    Put("history.xml", old);
    // The limit is set in a forked child so that it does not cap the test process itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
        rlimit limit{1000, 1000};
        // Soft and hard limits of 1000 bytes cut off the 5000-byte write.
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = WriteFileAtomic(target, std::string(5000, 'n'));
        // _exit skips the parent's cleanup code in the child. Exit code 0 means the write was
        // reported as failed.
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was reported as success";
    EXPECT_EQ(Get(target), old);
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"history.xml"});
}

TEST_F(FileSystemTest, ReadFileRefusesWhatItShouldNotRead) {
    Put("data", "0123456789");
    std::string bytes = "stale";
    // The third argument is the largest size accepted: 10 bytes fit, 9 do not, and a refusal
    // empties the output string.
    EXPECT_TRUE(ReadFile(Path("data"), bytes, 10));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_FALSE(ReadFile(Path("data"), bytes, 9));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadFile(Path("missing"), bytes));
    // A folder and a FIFO are both refused.
    EXPECT_FALSE(ReadFile(m_dir, bytes));
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadFile(Path("fifo"), bytes));  // returns at once, never waits for a writer
    uint64_t size = 0;
    EXPECT_TRUE(FileSize(Path("data"), size));
    EXPECT_EQ(size, 10u);
    // FileSize also refuses a folder.
    EXPECT_FALSE(FileSize(m_dir, size));
}

// Missing is only what the system says is not there; what it cannot look at is not missing.
TEST_F(FileSystemTest, WhatIsMissingAndWhyAPathNamesNoRegularFile) {
    Put("data", "x");
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", Path("zero").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    // A dangling link counts as missing because the link is followed. A path below a regular file
    // is missing and reports the system's own error text. A 4200-character path is not missing,
    // since the system could not look. Links to devices and folders are not regular files, and an
    // ordinary file reports an empty problem.
    const struct {
        std::string path;
        bool missing;
        const char* why;
    } cases[] = {
        {Path("data"), false, ""},
        {Path("missing"), true, "it does not exist"},
        {Path("dangling"), true, "it does not exist"},
        {Path("data/below"), true, "Not a directory"},
        {Path("fifo"), false, "it is not a regular file"},
        {Path("zero"), false, "it is not a regular file"},
        {m_dir, false, "it is not a regular file"},
        {Path(std::string(4200, 'a')), false, "its path is too long for the system"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsMissing(c.path), c.missing) << c.why;
        EXPECT_EQ(RegularFileProblem(c.path), c.why);
    }
}

// Links inside the tree, whether to a folder, to a file or to nowhere, are deleted as links, and
// their targets outside survive.
TEST_F(FileSystemTest, RemoveTreeNeverFollowsLinks) {
    const std::string outside = Path("outside");
    ASSERT_TRUE(MakeDirectories(Join(outside, "keep")));
    Put("outside/keep/precious.txt", "precious");
    Put("outside-file", "also precious");

    const std::string tree = Path("tree");
    ASSERT_TRUE(MakeDirectories(Join(tree, "a/b/c")));
    Put("tree/a/file", "x");
    Put("tree/a/b/c/deep", "y");
    ASSERT_EQ(symlink(outside.c_str(), Join(tree, "a/to-outside").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside-file").c_str(), Join(tree, "a/b/to-file").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target", Join(tree, "dangling").c_str()), 0);

    EXPECT_TRUE(RemoveTree(tree));
    EXPECT_EQ(Type(tree, false), EntryType::None);
    EXPECT_EQ(Get(Join(outside, "keep/precious.txt")), "precious");
    EXPECT_EQ(Get(Path("outside-file")), "also precious");

    // A link given as the tree itself (also with a trailing slash) is removed as a link.
    for (const char* name : {"link", "link/"}) {
        ASSERT_EQ(symlink(outside.c_str(), Path("link").c_str()), 0);
        EXPECT_TRUE(RemoveTree(Path(name))) << name;
        EXPECT_EQ(Type(Path("link"), false), EntryType::None) << name;
        EXPECT_EQ(Get(Join(outside, "keep/precious.txt")), "precious") << name;
    }

    // A missing tree and an empty path fail, and RemoveFile refuses a folder.
    EXPECT_FALSE(RemoveTree(Path("missing")));
    EXPECT_FALSE(RemoveTree(""));
    EXPECT_FALSE(RemoveFile(outside));
    EXPECT_TRUE(RemoveFile(Path("outside-file")));
}

// RenameNoReplace fails if anything, file or folder, already stands at the target, and it leaves
// both in place. Plain Rename replaces the target.
TEST_F(FileSystemTest, RenameNoReplaceKeepsAnExistingTarget) {
    Put("from", "from");
    Put("to", "to");
    EXPECT_FALSE(RenameNoReplace(Path("from"), Path("to")));
    EXPECT_EQ(Get(Path("from")), "from");
    EXPECT_EQ(Get(Path("to")), "to");
    EXPECT_TRUE(RenameNoReplace(Path("from"), Path("new")));
    EXPECT_EQ(Get(Path("new")), "from");
    EXPECT_FALSE(Exists(Path("from")));

    ASSERT_TRUE(MakeDirectory(Path("d1")));
    ASSERT_TRUE(MakeDirectory(Path("d2")));
    EXPECT_FALSE(RenameNoReplace(Path("d1"), Path("d2")));
    EXPECT_TRUE(RenameNoReplace(Path("d1"), Path("d3")));
    EXPECT_TRUE(Rename(Path("new"), Path("to")));
    EXPECT_EQ(Get(Path("to")), "from");
}

TEST_F(FileSystemTest, IsInsideResolvesLinksAndDots) {
    const std::string root = Path("root");
    ASSERT_TRUE(MakeDirectories(Join(root, "a")));
    ASSERT_TRUE(MakeDirectory(Path("rootx")));
    ASSERT_TRUE(MakeDirectory(Path("elsewhere")));
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Join(root, "out").c_str()), 0);
    ASSERT_EQ(symlink(Join(root, "a").c_str(), Join(root, "in").c_str()), 0);
    ASSERT_EQ(symlink(Path("elsewhere/not-yet").c_str(), Join(root, "dangling").c_str()), 0);

    struct Case {
        std::string path;
        bool inside;
    };
    // Parts not yet on disk are resolved through their dots, so new/../a is inside although new
    // does not exist. Links are followed, so in is inside and out is not, and a dangling link that
    // points out stays outside. rootx shows the check compares whole path parts, not a text
    // prefix.
    const Case cases[] = {
        {root, true},
        {Join(root, "a"), true},
        {Join(root, "a/new/file.txt"), true},
        {Join(root, "new/../a"), true},
        {Join(root, "in/file"), true},
        {Join(root, "../x"), false},
        {Join(root, "a/../../x"), false},
        {Join(root, "new/../../x"), false},
        {Join(root, "out/file"), false},
        {Join(root, "dangling"), false},
        {Path("rootx/file"), false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInside(root, c.path), c.inside) << c.path;
    // A root that does not exist contains nothing.
    EXPECT_FALSE(IsInside(Path("missing"), Path("missing/x")));
    EXPECT_EQ(RealPath(Join(root, "in")), RealPath(Join(root, "a")));
    // RealPath returns an empty string for a missing path.
    EXPECT_EQ(RealPath(Path("missing")), "");
}

TEST(FileSystemPaths, JoinParentAndBase) {
    struct Case {
        std::string a, b, joined;
    };
    // Join leaves exactly one slash at the seam, and when one side is empty it returns the other
    // side unchanged.
    for (const Case& c : {Case{"a", "b", "a/b"}, Case{"a/", "/b", "a/b"}, Case{"/", "b", "/b"}, Case{"", "b", "b"},
                          Case{"a", "", "a"}, Case{"a//", "b/c", "a/b/c"}}) {
        EXPECT_EQ(Join(c.a, c.b), c.joined) << c.a << " + " << c.b;
    }
    struct Split {
        std::string path, parent, base;
    };
    // A trailing slash is ignored, the root has neither parent nor base, and a backslash is an
    // ordinary character.
    for (const Split& c : {Split{"/a/b/c.txt", "/a/b", "c.txt"}, Split{"/a/b/", "/a", "b"}, Split{"/a", "/", "a"},
                           Split{"name", "", "name"}, Split{"/", "", ""}, Split{"a\\b", "", "a\\b"}}) {
        EXPECT_EQ(ParentOf(c.path), c.parent) << c.path;
        EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    }
    // The test binary itself is named platform_filesystem.
    EXPECT_EQ(BaseName(ExecutablePath()), "platform_filesystem");
}

class XdgTest : public FileSystemTest {
protected:
    // Saves the three variables, recording absent ones as nullopt. It then points HOME into the
    // test folder and unsets the XDG overrides so the defaults apply.
    void SetUp() override {
        FileSystemTest::SetUp();
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = getenv(v);
            m_saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", Path("home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        ASSERT_TRUE(MakeDirectories(Path("home/.config")));
    }
    void TearDown() override {
        // Restores the environment before the base TearDown removes the folder HOME pointed into.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        FileSystemTest::TearDown();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(XdgTest, BaseFolders) {
    const std::string home = Path("home");
    EXPECT_EQ(HomeDirectory(), home);
    EXPECT_EQ(ConfigHome(), home + "/.config");
    EXPECT_EQ(DataHome(), home + "/.local/share");
    // A trailing slash is trimmed from XDG_CONFIG_HOME.
    setenv("XDG_CONFIG_HOME", Path("cfg/").c_str(), 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
    EXPECT_EQ(ConfigHome(), Path("cfg"));
    EXPECT_EQ(DataHome(), home + "/.local/share");
}

TEST_F(XdgTest, DocumentsFolderFromUserDirs) {
    const std::string home = Path("home");
    const std::string file = Join(home, ".config/user-dirs.dirs");
    struct Case {
        std::string contents;
        std::string expected;
    };
    // Commented lines and other keys are skipped, and $HOMEX is not taken as $HOME. Spaces around
    // '=', escaped quotes and a missing final newline are accepted, and a trailing slash is
    // trimmed. A value that is relative, equals home, or belongs to a longer key name falls back
    // to home/Documents.
    const Case cases[] = {
        {"", home + "/Documents"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs "
         "Here\"\n",
         home + "/Docs Here"},
        {"XDG_DOCUMENTS_DIR=\"/srv/shared/docs/\"\n", "/srv/shared/docs"},
        {"  XDG_DOCUMENTS_DIR = \"$HOME/Quote \\\"q\\\"\"", home + "/Quote \"q\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home + "/Documents"},  // set to home: no documents folder of its own
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/y\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIRECTORY=\"/nope\"\n", home + "/Documents"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the file, so DocumentsDirectory must read it afresh on every call.
        ASSERT_TRUE(WriteFileAtomic(file, c.contents));
        EXPECT_EQ(DocumentsDirectory(), c.expected) << c.contents;
    }
    // The downloads folder is read the same way, by its own key.
    ASSERT_TRUE(WriteFileAtomic(file, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"));
    EXPECT_EQ(DownloadsDirectory(), home + "/Fetched");
    // Without the file, both folders fall back to their names under home.
    RemoveFile(file);
    EXPECT_EQ(DocumentsDirectory(), home + "/Documents");
    EXPECT_EQ(DownloadsDirectory(), home + "/Downloads");
}

}  // namespace
