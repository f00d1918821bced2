// Keeping snapshots of real pages: every HTML page of the libxslt1-dev documentation (the pages
// the whole check serves) goes through the page pass as a download makes it, and each iteration
// writes one run folder per page through CSnapshotWriter::CreateSnapshot into a fresh archive.
// The pages and their images are served on 127.0.0.1, so that the images of a page kept with
// local copies are downloaded as in a real check.
//
// BM_SnapshotPages/0: images kept as local copies (the item's default);
// BM_SnapshotPages/1: images left at their web addresses (nothing downloaded).
// Counters: pages (run folders per iteration), page_MiB (downloaded pages per iteration).
// The wall time is mostly the file system's: every file of a run folder is synced.
#include "CannedHttpServer.h"
#include "CommonFunctions.h"
#include "FileSystem.h"
#include "SnapshotWriter.h"
#include "TaskRunResult.h"
#include "TervaneApp.h"
#include "WebPageProcessor.h"
#include "documentation_page.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kPagesFolder = "/usr/share/doc/libxslt1-dev";
constexpr const char16_t* kGtid = u"{BENCH000-0000-4000-8000-0000000000AA}";

CParamData Param(int id, const CString& value, int position) {
    CParamData p;
    p.m_nId = id;
    p.m_strValue = value;
    p.m_nPosition = position;
    return p;
}

CImageChoiceTexts Choices() {
    CImageChoiceTexts t;
    t.m_strDownloadLocal = u"Download to local disk";
    t.m_strDownloadAlways = u"Download from web site always";
    t.m_strRemove = u"Remove from page";
    return t;
}

std::string ContentType(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".jpg") return "image/jpeg";
    if (ext == ".css") return "text/css";
    return "application/octet-stream";
}

// One downloaded page as the page pass leaves it, with the parameters of its item.
struct DownloadedPage {
    std::unique_ptr<CParamDataMap> params;
    std::unique_ptr<CTaskRunResultData> result;
};

class Fixture {
public:
    static Fixture& Get() {
        static Fixture fixture;
        return fixture;
    }

    // The pages with the image choice of `imagesMode` (0: local copies, 1: web addresses).
    const std::vector<DownloadedPage>& Pages(int imagesMode) { return imagesMode == 0 ? m_local : m_absolute; }
    size_t PageBytes() const { return m_pageBytes; }

private:
    Fixture() {
        std::vector<std::filesystem::path> pages;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kPagesFolder)) {
            if (!entry.is_regular_file()) continue;
            const std::string route = "/" + std::filesystem::relative(entry.path(), kPagesFolder).string();
            m_server.Route(route,
                           mq::test::HttpResponse("200 OK", "Content-Type: " + ContentType(entry.path()) + "\r\n",
                                                  bench::ReadWhole(entry.path())));
            if (entry.path().extension() == ".html") pages.push_back(entry.path());
        }
        std::sort(pages.begin(), pages.end());
        for (const auto& path : pages) {
            const std::string url = m_server.Url("/" + std::filesystem::relative(path, kPagesFolder).string());
            m_local.push_back(Download(url, u"Download to local disk"));
            m_absolute.push_back(Download(url, u"Download from web site always"));
        }
        m_local.erase(std::remove_if(m_local.begin(), m_local.end(), [](const auto& p) { return !p.result; }),
                      m_local.end());
        m_absolute.erase(std::remove_if(m_absolute.begin(), m_absolute.end(), [](const auto& p) { return !p.result; }),
                         m_absolute.end());
        if (m_local.empty()) std::cerr << "snapshot_writer_bench: no pages under " << kPagesFolder << "\n";
    }

    DownloadedPage Download(const std::string& address, const CString& pictures) {
        const CString url = CCommonFunctions::FromUtf8(address);
        DownloadedPage out;
        out.params = std::make_unique<CParamDataMap>();
        int position = 1;
        for (const CParamData& p :
             {Param(PARAM_ID_NAME, u"Download web page", 0), Param(PARAM_ID_URL, url, 0),
              Param(PARAM_ID_SITE_BASE_URL, CString(), 0), Param(PARAM_ID_CHANGE_PICTURE_TAGS, pictures, 0),
              Param(PARAM_ID_REMOVE_FLASH, u"Remove from page", 0),
              Param(PARAM_ID_REMOVE_SCRIPTS, u"Remove from page", 0)}) {
            CParamData copy = p;
            copy.m_nPosition = position;
            out.params->emplace(position++, copy);
        }
        CWebPageProcessor processor;
        processor.m_nMinTextLength = tervane::kMinShortTextRun;
        processor.SetGeneratorInfo(u"My Quorrel", u"1.0");
        std::string page;
        if (!processor.DownloadPage(url, page) || page.empty()) return {};
        m_pageBytes += page.size();
        auto result = std::make_unique<CTaskRunResultData>();
        result->SetResult(RESULT_TYPE_HTML, COleVariant(CString::FromUtf8(page)), true,
                          CWebPageProcessor::MakeFileName(url), u"Download web page", url, out.params.get(), CString(),
                          true, false);
        processor.SetImagesFolder(WIM_KEEP, u"images");
        processor.SetBaseUrl(url);
        std::string rewritten;
        const int32_t flags = tervane::kPagePassFlags | WPF_DROP_OBJECTS | WPF_DROP_SCRIPTS;
        if (!processor.Process(page, rewritten, flags, &result->m_Tags, &result->m_strHeadText)) return {};
        result->SetText(CString::FromUtf8(processor.m_strShortText));
        result->SetValue(false, COleVariant(CString::FromUtf8(rewritten)));
        out.result = std::move(result);
        return out;
    }

    mq::test::CannedHttpServer m_server;
    std::vector<DownloadedPage> m_local;
    std::vector<DownloadedPage> m_absolute;
    size_t m_pageBytes = 0;
};

void BM_SnapshotPages(benchmark::State& state) {
    Fixture& fixture = Fixture::Get();
    const auto& pages = fixture.Pages(static_cast<int>(state.range(0)));
    // MQ_SNAPSHOT_BENCH_KEEP=<folder>: the archive of the last iteration is left there, to be
    // set beside one written by another build.
    const char* keep = std::getenv("MQ_SNAPSHOT_BENCH_KEEP");
    const std::string root =
        keep && *keep
            ? std::string(keep) + "/" + std::to_string(state.range(0))
            : (std::filesystem::temp_directory_path() / ("mq-snapshot-bench-" + std::to_string(::getpid()))).string();
    CSnapshotSettings settings;
    settings.m_strArchiveRoot = CCommonFunctions::FromUtf8(root);
    const CImageChoiceTexts choices = Choices();
    int failed = 0;
    for (auto _ : state) {
        int number = 0;
        for (const DownloadedPage& page : pages) {
            const CSourceResultList results{page.result.get()};
            CString runFolder;
            const CString name = CString::Formatted(u"Page %.3i", ++number);
            if (!CSnapshotWriter::CreateSnapshot(settings, choices, name, results, kGtid, runFolder, nullptr)) ++failed;
        }
        state.PauseTiming();
        if (!keep || !*keep) mq::fs::RemoveTree(root);
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError("a snapshot was not written");
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["page_MiB"] = static_cast<double>(fixture.PageBytes()) / 2 / (1024.0 * 1024.0);
}
// The pages are cleaned on a thread of the page processor's own: the CPU time is the process's.
// (It includes the server's thread, which sends each image of a page kept with local copies.)
BENCHMARK(BM_SnapshotPages)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
