// Paths written on Windows found again inside the folders that hold them here.
#include "MovedPaths.h"
#include "CommonFunctionsTestHelpers.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each case gives a path, whether it counts as written on Windows, and its last component. A drive
// letter with either kind of slash counts, and so does a share written with two leading
// backslashes. A digit before the colon does not count, and a bare name is its own last component.
TEST(MovedPathsTest, WindowsFormAndLastComponent) {
    const struct {
        const char16_t* path;
        bool windows;
        const char16_t* last;
    } cases[] = {
        {u"C:\\Users\\u\\News.ql_vigilet", true, u"News.ql_vigilet"},
        {u"d:/x/y.ql_vigilet", true, u"y.ql_vigilet"},
        {u"\\\\server\\share\\a.ql_vigilet", true, u"a.ql_vigilet"},
        {u"/home/u/News.ql_vigilet", false, u"News.ql_vigilet"},
        {u"News.ql_vigilet", false, u"News.ql_vigilet"},
        {u"1:x", false, u"1:x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mq::IsWindowsFormPath(CString(c.path)), c.windows) << CString(c.path).ToUtf8();
        EXPECT_EQ(mq::LastPathComponent(CString(c.path)), CString(c.last)) << CString(c.path).ToUtf8();
    }
}

// The archive holds one run folder with a page. It also holds a symbolic link that leads to a
// folder outside the archive, where a page sits under the same relative path.
TEST(MovedPathsTest, SnapshotPathsWrittenOnWindowsAreFoundUnderTheArchive) {
    mqtest::TempDir dir;
    const std::string archive = dir / "archive";
    const std::string run = archive + "/News (ABC)/2010-01-02 10-00-00";
    ASSERT_TRUE(mq::fs::MakeDirectories(run));
    mqtest::WriteText(run + "/News.html", "page");
    ASSERT_TRUE(mq::fs::MakeDirectories(dir / "outside/run"));
    mqtest::WriteText(dir / "outside/run/News.html", "elsewhere");
    // The "Link (X)" case expects nothing to be found, so a stored path reached through this link
    // is not reported, even though the file exists beyond it.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (archive + "/Link (X)").c_str()), 0);

    // Every stored Windows path starts with this prefix. The expected results take the part after
    // it, with backslashes read as slashes, and look it up under the archive.
    const std::string win = "C:\\Users\\u\\Documents\\My Quorrel\\Web page snapshots\\";
    const struct {
        std::string stored;
        std::string found;  // relative to the archive; empty: nothing
    } cases[] = {
        {win + "News (ABC)\\2010-01-02 10-00-00\\News.html", "News (ABC)/2010-01-02 10-00-00/News.html"},
        {win + "News (ABC)\\2010-01-02 10-00-00", "News (ABC)/2010-01-02 10-00-00"},
        {win + "News (ABC)\\2010-01-02 10-00-00\\", "News (ABC)/2010-01-02 10-00-00"},
        {win + "News (ABC)\\2011-01-01 00-00-00\\News.html", ""},
        {win + "News (ABC)\\..\\News (ABC)\\2010-01-02 10-00-00\\..", ""},
        {win + "Link (X)\\run\\News.html", ""},
        {run + "/News.html", ""},  // not in Windows form: taken as it stands elsewhere
    };
    for (const auto& c : cases) {
        // A trailing backslash is dropped in the result. A run folder that is not on disk gives an
        // empty result, and so do ".." components.
        const CString found = mq::FindMovedSnapshotPath(CString::FromUtf8(c.stored), CString::FromUtf8(archive + "/"));
        EXPECT_EQ(found.ToUtf8(), c.found.empty() ? std::string() : archive + "/" + c.found) << c.stored;
    }
}

}  // namespace
