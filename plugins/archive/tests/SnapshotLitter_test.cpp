// What a writer killed in the middle of a snapshot leaves behind, and who removes it: the next
// snapshot of the vigilet and Corlix when it is loaded remove the temporary folders that no
// running writer owns, and nothing else.
#include "CannedHttpServer.h"
#include "CorlixApp.h"
#include "CorlixTestSupport.h"
#include "SnapshotWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>

using namespace corlixtest;
using mqtest::ReadText;
using mqtest::WriteText;

namespace {

const char* const kStalled = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nP";

// Writes a file, making its folders first.
void Put(const std::string& path, const std::string& text) {
    ASSERT_TRUE(mq::fs::MakeDirectories(mq::fs::ParentOf(path)));
    WriteText(path, text);
}

// The folders in the vigilet folder whose names start like the writer's temporary folders.
std::vector<std::string> TempFolders(const std::string& vigilet) {
    std::vector<std::string> names;
    for (const std::string& path : ListTree(vigilet))
        if (path.rfind(".corlix-tmp-", 0) == 0 && path.find('/') == path.size() - 1) names.push_back(path);
    return names;
}

// Those named as the writer names its own.
std::vector<std::string> WriterTempFolders(const std::string& vigilet) {
    std::vector<std::string> names;
    for (const std::string& name : TempFolders(vigilet))
        if (name.size() == 29 && name.find_first_not_of("0123456789abcdef", 12) == 28) names.push_back(name);
    return names;
}

class SnapshotLitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.m_strArchiveRoot = W(dir / "archive");
        vigilet = dir / "archive/News (A1)";
        pageUrl = W(server.Url("/news.html"));
        params = DownloadParams(pageUrl, u"Download to local disk");
    }
    // A page result whose one image is `image`.
    std::unique_ptr<CTaskRunResultData> Page(const std::string& image) {
        const std::string page = "<html><body><p>news</p><img src=\"" + image + "\"></body></html>";
        return PageResult(RESULT_TYPE_HTML, u"News.html", u"News", pageUrl, page, page, &params);
    }
    bool Create(CTaskRunResultData* result, CString& runFolder, const std::atomic<bool>* stop = nullptr) {
        return CSnapshotWriter::CreateSnapshot(settings, Choices(), u"News", {result}, u"{A1}", runFolder, stop);
    }
    // Folders of the user's that only look like the writer's, and a link named like one of its
    // folders that points at a folder with a free lock file in it.
    void MakeLookAlikes() {
        for (const char* name : {".corlix-tmp-holiday", ".corlix-tmp-0123456789ABCDEF", "corlix-tmp-0123456789abcdef"})
            Put(vigilet + "/" + name + "/keep.txt", "mine");
        Put(dir / "elsewhere/.corlix-lock", "");
        Put(dir / "elsewhere/keep.txt", "mine");
        ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (vigilet + "/.corlix-tmp-aaaaaaaaaaaaaaaa").c_str()), 0);
    }
    void ExpectLookAlikesKept() {
        for (const char* name : {".corlix-tmp-holiday", ".corlix-tmp-0123456789ABCDEF", "corlix-tmp-0123456789abcdef"})
            EXPECT_EQ(ReadText(vigilet + "/" + name + "/keep.txt"), "mine") << name;
        EXPECT_EQ(mq::fs::Type(vigilet + "/.corlix-tmp-aaaaaaaaaaaaaaaa", false), mq::fs::EntryType::Symlink);
        EXPECT_EQ(ReadText(dir / "elsewhere/keep.txt"), "mine");
        EXPECT_TRUE(mq::fs::Exists(dir / "elsewhere/.corlix-lock"));
    }

    TempDir dir;
    mq::test::CannedHttpServer server;
    CSnapshotSettings settings;
    std::string vigilet;
    CString pageUrl;
    CParamDataMap params;
};

TEST_F(SnapshotLitterTest, TheNextSnapshotRemovesWhatAKilledWriterLeftAndNothingElse) {
    server.Stall("/img/killed.png", kStalled);
    server.Stall("/img/live.png", kStalled);
    server.Route("/img/a.png", mq::test::HttpResponse("200 OK", "Content-Type: image/png\r\n", "PNG"));

    // A writer in a child process, killed while it waits for an image.
    const auto killedPage = Page("/img/killed.png");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CString runFolder;
        Create(killedPage.get(), runFolder);
        ::_exit(0);
    }
    const bool requested = server.WaitForRequest("/img/killed.png", std::chrono::seconds(60));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(requested);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> litter = WriterTempFolders(vigilet);
    ASSERT_EQ(litter.size(), 1u);
    EXPECT_TRUE(mq::fs::IsRegularFile(vigilet + "/" + litter[0] + "News.html.original.html"));

    MakeLookAlikes();
    // A writer of this process at work on the same vigilet.
    std::atomic<bool> stopLive{false};
    const auto livePage = Page("/img/live.png");
    CString liveFolder;
    auto live = std::async(std::launch::async, [&] { return Create(livePage.get(), liveFolder, &stopLive); });
    struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop = true; }
    } stopOnExit{stopLive};
    ASSERT_TRUE(server.WaitForRequest("/img/live.png", std::chrono::seconds(60)));
    std::vector<std::string> working = WriterTempFolders(vigilet);
    working.erase(std::remove(working.begin(), working.end(), litter[0]), working.end());
    ASSERT_EQ(working.size(), 1u);

    // The next snapshot of the vigilet.
    const auto nextPage = Page("/img/a.png");
    CString runFolder;
    ASSERT_TRUE(Create(nextPage.get(), runFolder));
    EXPECT_FALSE(mq::fs::Exists(vigilet + "/" + litter[0]));
    EXPECT_TRUE(mq::fs::IsDirectory(vigilet + "/" + working[0]));
    ExpectLookAlikesKept();
    // The run folder holds no lock file.
    EXPECT_FALSE(mq::fs::Exists(runFolder.ToUtf8() + ".corlix-lock"));
    EXPECT_EQ(ReadText(runFolder.ToUtf8() + "images/img-a.png"), "PNG");

    // The writer at work stops and takes its folder with it.
    stopLive = true;
    ASSERT_EQ(live.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(live.get());
    EXPECT_EQ(TempFolders(vigilet),
              (std::vector<std::string>{".corlix-tmp-0123456789ABCDEF/", ".corlix-tmp-holiday/"}));
    ExpectLookAlikesKept();
}

TEST_F(SnapshotLitterTest, FoldersWithoutALockFileGoWhenTheyAreFromBeforeTheStartOrADayOld) {
    // A writer killed before its folder had its lock file leaves an empty folder; one of another
    // program may be from after this one started, and goes only after a day.
    const std::string old = vigilet + "/.corlix-tmp-0123456789abcdef";
    const std::string beforeStart = vigilet + "/.corlix-tmp-00000000000000aa";
    const std::string making = vigilet + "/.corlix-tmp-new-00000000000000bb";
    const std::string fresh = vigilet + "/.corlix-tmp-fedcba9876543210";
    const std::string freshMaking = vigilet + "/.corlix-tmp-new-fedcba9876543210";
    const std::string lookAlike = vigilet + "/.corlix-tmp-old";
    const std::string lookAlikeMaking = vigilet + "/.corlix-tmp-new-old";
    for (const std::string& path : {old, beforeStart, making, fresh, freshMaking, lookAlike, lookAlikeMaking})
        ASSERT_TRUE(mq::fs::MakeDirectories(path));
    struct timespec dayOld[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& path : {old, lookAlike}) ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), dayOld, 0), 0);
    // Made an hour ago, before this test (and the writer's code with it) started.
    const time_t started = ::time(nullptr);
    struct timespec hourBefore[2] = {{started - 3600, 0}, {started - 3600, 0}};
    for (const std::string& path : {beforeStart, making, lookAlikeMaking})
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), hourBefore, 0), 0);

    const auto page = Page("/img/none.png");
    CString runFolder;
    ASSERT_TRUE(Create(page.get(), runFolder));
    for (const std::string& path : {old, beforeStart, making}) EXPECT_FALSE(mq::fs::Exists(path)) << path;
    for (const std::string& path : {fresh, freshMaking, lookAlike, lookAlikeMaking})
        EXPECT_TRUE(mq::fs::Exists(path)) << path;
}

TEST_F(SnapshotLitterTest, CorlixRemovesTheLitterOfEveryVigiletWhenItIsLoaded) {
    // Litter as a killed writer leaves it: a temporary folder with a lock file nobody holds.
    const std::string other = dir / "archive/Prices (B2)";
    for (const std::string& folder : {vigilet, other}) {
        Put(folder + "/.corlix-tmp-00000000000000ff/.corlix-lock", "");
        Put(folder + "/.corlix-tmp-00000000000000ff/News.html.original.html", "x");
    }
    // One whose lock is held, as by a writer of another process.
    Put(other + "/.corlix-tmp-0000000000000abc/.corlix-lock", "");
    const int held = ::open((other + "/.corlix-tmp-0000000000000abc/.corlix-lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    MakeLookAlikes();
    Put(dir / "settings.xml", SettingsXml(dir / "archive"));

    CCorlixApp app;
    app.Initialize(W(dir / "settings.xml"));
    ASSERT_TRUE(app.IsSettingsLoaded());
    EXPECT_FALSE(mq::fs::Exists(vigilet + "/.corlix-tmp-00000000000000ff"));
    EXPECT_FALSE(mq::fs::Exists(other + "/.corlix-tmp-00000000000000ff"));
    EXPECT_TRUE(mq::fs::Exists(other + "/.corlix-tmp-0000000000000abc/.corlix-lock"));
    ExpectLookAlikesKept();
    ::close(held);
}

}  // namespace
