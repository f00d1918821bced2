// The images of a snapshot: the limits per page and per run, slow and failing servers and a
// failing disk. Whatever happens to an image, the stored page refers either to a file that
// is there or to the image's web address. The images of a run share kept connections.
#include "CannedHttpServer.h"
#include "CorlixTestSupport.h"
#include "SnapshotWriter.h"

#include <gtest/gtest.h>

#include <set>

using namespace corlixtest;
using mqtest::ReadText;

namespace {

const std::string kImageBytes = "PNGDATA";

// The image sources of a stored page, in page order.
std::vector<std::string> ImageSources(const std::string& page) {
    std::vector<std::string> sources;
    const std::string marker = "<img src=\"";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        sources.push_back(page.substr(begin, page.find('"', begin) - begin));
    }
    return sources;
}

struct Row {
    const char* what;
    int images;               // distinct images /img/i<k>.png on the page
    std::set<int> trickling;  // the images whose bodies never complete
    CSnapshotLimits limits;
    bool failImageWrites;  // every write into the images folder fails, as on a full disk
    // Expected.
    int stored, overPage, overBytes, overTime, notDownloaded, notWritten;
    std::vector<std::string> reason;  // pieces of the report's text ("<server>" stands for its address)
    int requests;                     // image requests the server received
    int connections;                  // connections the server accepted (it keeps them open)
};

CSnapshotLimits Limits(long imageSeconds, long budgetSeconds = CSnapshotLimits::kImageTimeBudgetSeconds,
                       uint64_t bytes = CSnapshotLimits::kMaxImageBytesPerRun) {
    CSnapshotLimits limits;
    limits.m_nImageTimeLimitSeconds = imageSeconds;
    limits.m_nImageTimeBudgetSeconds = budgetSeconds;
    limits.m_nMaxImageBytesPerRun = bytes;
    return limits;
}

class SnapshotImagesTest : public ::testing::Test {
protected:
    void TearDown() override { mq::fs::SetWriteFailureForTesting({}); }
    TempDir dir;
};

TEST_F(SnapshotImagesTest, ImagesWithinTheirBoundsAndTheRestKeepTheirWebAddresses) {
    const Row rows[] = {
        {"a trickling image",
         2,
         {0},
         Limits(1),
         false,
         1,
         0,
         0,
         0,
         1,
         0,
         {"1 of 2 images were not stored and keep their web addresses", "1 could not be downloaded (",
          "<server>/img/i0.png"},
         2,
         2},
        {"a page with 2,000 images",
         2000,
         {},
         CSnapshotLimits(),
         false,
         1000,
         1000,
         0,
         0,
         0,
         0,
         {"1000 of 2000 images were not stored", "1000 over the limit of 1000 images per page"},
         1000,
         1},
        {"images on a full disk",
         3,
         {},
         CSnapshotLimits(),
         true,
         0,
         0,
         0,
         0,
         0,
         3,
         {"3 of 3 images were not stored", "3 could not be stored (", "/images/img-i0.png: Input/output error)"},
         3,
         1},
        {"the bytes of images a run may keep",
         3,
         {},
         Limits(CCurl::kImageTimeLimitSeconds, 300, 10),
         false,
         1,
         0,
         2,
         0,
         0,
         0,
         {"2 of 3 images were not stored", "2 over the limit of 10 bytes of images per run"},
         2,
         1},
        {"the time the images of a run may take",
         3,
         {0, 1, 2},
         Limits(1, 2),
         false,
         0,
         0,
         0,
         2,
         1,
         0,
         {"3 of 3 images were not stored", "2 past the 2 seconds that the images of a run may take",
          "1 could not be downloaded ("},
         1,
         1},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mq::test::CannedHttpServer server;
        server.KeepAlive();
        server.Default(mq::test::KeptAliveResponse("200 OK", "Content-Type: image/png\r\n", kImageBytes));
        std::string page = "<html><body>";
        for (int k = 0; k < row.images; ++k) {
            const std::string target = "/img/i" + std::to_string(k) + ".png";
            if (row.trickling.count(k))
                server.Stall(target, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nP");
            page += "<img src=\"" + target + "\">";
        }
        page += "</body></html>";
        const CParamDataMap params = DownloadParams(W(server.Url("/page.html")), u"Download to local disk");
        auto result =
            PageResult(RESULT_TYPE_HTML, u"Page.html", u"Page", W(server.Url("/page.html")), page, page, &params);
        if (row.failImageWrites) {
            mq::fs::SetWriteFailureForTesting(
                [](const std::string& path) { return path.find("/images/") != std::string::npos; });
        }
        CSnapshotSettings settings;
        settings.m_strArchiveRoot = W(dir / ("archive" + std::to_string(n++)));
        CSnapshotReport report;
        CString runFolder;
        const bool ok = CSnapshotWriter::CreateSnapshot(settings, Choices(), u"Images", {result.get()}, u"{B2}",
                                                        runFolder, nullptr, &report, row.limits);
        mq::fs::SetWriteFailureForTesting({});

        // Status: the run folder is written; the report tells what became of the images.
        ASSERT_TRUE(ok) << report.m_strError.ToUtf8();
        EXPECT_TRUE(report.m_strError.IsEmpty());
        EXPECT_EQ(report.m_nImagesStored, row.stored);
        EXPECT_EQ(report.m_nOverPageLimit, row.overPage);
        EXPECT_EQ(report.m_nOverByteLimit, row.overBytes);
        EXPECT_EQ(report.m_nOverTimeBudget, row.overTime);
        EXPECT_EQ(report.m_nNotDownloaded, row.notDownloaded);
        EXPECT_EQ(report.m_nNotWritten, row.notWritten);
        const std::string reason = report.ImagesLeftOutText(row.limits).ToUtf8();
        for (std::string piece : row.reason) {
            if (piece.rfind("<server>", 0) == 0) piece = server.Url(piece.substr(8));
            EXPECT_NE(reason.find(piece), std::string::npos) << piece << "\n" << reason;
        }
        int requests = 0;
        for (const std::string& target : server.Targets()) requests += target.rfind("/img/", 0) == 0;
        EXPECT_EQ(requests, row.requests);
        // One connection serves the images, and another one follows an image cut off.
        EXPECT_EQ(server.Connections(), row.connections);

        // On disk: every image source of the page is a stored file or the image's web address.
        const std::string run = runFolder.ToUtf8();
        const std::vector<std::string> sources = ImageSources(ReadText(run + "Page.html"));
        ASSERT_EQ(sources.size(), static_cast<size_t>(row.images));
        std::set<std::string> files;
        for (const std::string& path : ListTree(run))
            if (path.rfind("images/", 0) == 0 && path != "images/") files.insert(path);
        EXPECT_EQ(files.size(), static_cast<size_t>(row.stored));
        int local = 0;
        for (int k = 0; k < row.images; ++k) {
            const std::string& source = sources[static_cast<size_t>(k)];
            if (source.rfind("images/", 0) == 0) {
                ++local;
                EXPECT_TRUE(files.count(source)) << source;
                EXPECT_EQ(ReadText(run + source), kImageBytes);
            } else {
                EXPECT_EQ(source, server.Url("/img/i" + std::to_string(k) + ".png"));
            }
        }
        EXPECT_EQ(local, row.stored);
        // Nothing of a failed image stays behind, not even an empty images folder.
        if (row.stored == 0) {
            EXPECT_FALSE(mq::fs::Exists(run + "images"));
        }
    }
}

// An image met again on a later page of the run is not fetched again; its references on both
// pages agree, whether it was stored or not.
TEST_F(SnapshotImagesTest, ImagesSharedByPagesOfARun) {
    mq::test::CannedHttpServer server;
    server.Route("/img/ok.png", mq::test::HttpResponse("200 OK", "Content-Type: image/png\r\n", kImageBytes));
    server.Stall("/img/slow.png", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nP");
    const std::string page = "<html><body><img src=\"/img/ok.png\"><img src=\"/img/slow.png\"></body></html>";
    const CParamDataMap params = DownloadParams(W(server.Url("/page.html")), u"Download to local disk");
    auto first = PageResult(RESULT_TYPE_HTML, u"A.html", u"A", W(server.Url("/page.html")), page, page, &params);
    auto second =
        PageResult(RESULT_TYPE_PAGEELEMENT, u"B.html", u"B", W(server.Url("/page.html")), page, page, &params);
    CSnapshotSettings settings;
    settings.m_strArchiveRoot = W(dir / "archive");
    CSnapshotReport report;
    CString runFolder;
    ASSERT_TRUE(CSnapshotWriter::CreateSnapshot(settings, Choices(), u"Images", {first.get(), second.get()}, u"{B2}",
                                                runFolder, nullptr, &report, Limits(1)));
    EXPECT_EQ(report.m_nImagesStored, 1);
    EXPECT_EQ(report.m_nNotDownloaded, 1);
    const std::vector<std::string> expected = {"images/img-ok.png", server.Url("/img/slow.png")};
    EXPECT_EQ(ImageSources(ReadText(runFolder.ToUtf8() + "A.html")), expected);
    EXPECT_EQ(ImageSources(ReadText(runFolder.ToUtf8() + "B.html")), expected);
    const auto targets = server.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/img/ok.png"), 1);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/img/slow.png"), 1);
}

}  // namespace
