// Snapshots of real pages: documentation pages that a Debian package ships go through the page
// pass as a download makes it, and every file of the run folder the writer makes of each is
// compared byte for byte with the file built from the same record the plain way: the page
// processed with link collection on, and the tags written from records holding their own copies
// of their markup and pieces, one piece at a time.
#include "CorlixTestSupport.h"
#include "SnapshotWriter.h"
#include "WebPageProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

using namespace corlixtest;
using mqtest::ReadText;

namespace {

constexpr const char* kPagesFolder = "/usr/share/doc/libxslt1-dev";
constexpr int32_t kDownloadPass = 0x16EF | WPF_DROP_OBJECTS | WPF_DROP_SCRIPTS;  // the page pass of a download
constexpr const char* kBom = "\xEF\xBB\xBF";

// Up to `wanted` HTML pages of the folder, spread over its sorted list.
std::vector<std::filesystem::path> SomePages(size_t wanted) {
    std::vector<std::filesystem::path> pages;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(kPagesFolder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().extension() == ".html" && it->is_regular_file(error)) pages.push_back(it->path());
    std::sort(pages.begin(), pages.end());
    if (pages.size() <= wanted) return pages;
    std::vector<std::filesystem::path> some;
    for (size_t i = 0; i < wanted; ++i) some.push_back(pages[i * pages.size() / wanted]);
    return some;
}

// The record with copies of its own of every markup and every list of pieces.
CTaskRunResultData WithOwnCopies(const CTaskRunResultData& record) {
    CTaskRunResultData own = record;
    for (auto& [id, tag] : own.m_Tags) {
        tag.m_strMarkup = CElementMarkup::FromUtf8(std::string(tag.m_strMarkup.Utf8()));
        tag.m_Pieces = std::vector<CStringPair>(tag.m_Pieces.begin(), tag.m_Pieces.end());
    }
    return own;
}

std::string WithoutDate(const std::string& info) {
    return std::regex_replace(info, std::regex(" date=\"[^\"]*\""), "");
}

TEST(SnapshotRealPagesTest, EveryFileIsTheOneBuiltThePlainWay) {
    const std::vector<std::filesystem::path> pages = SomePages(12);
    if (pages.empty()) GTEST_SKIP() << "no pages under " << kPagesFolder;
    TempDir dir;
    CSnapshotSettings settings;
    settings.m_strArchiveRoot = W(dir / "archive");
    bool twoLists = false;  // a record whose pieces come from another list than the one before
    for (const auto& path : pages) {
        SCOPED_TRACE(path.string());
        const CString url = W("http://127.0.0.1:1/" + path.filename().string());
        const CParamDataMap params = DownloadParams(url);  // images at their web addresses
        const std::string original = ReadText(path.string());

        CWebPageProcessor download;
        download.m_nMinTextLength = 40;
        download.SetGeneratorInfo(u"My Quorrel", u"1.0");
        download.SetBaseUrl(url);
        std::string page = original, rewritten;
        CElementTextMap tags;
        CString head;
        ASSERT_TRUE(download.Process(page, rewritten, kDownloadPass, &tags, &head));
        auto record = PageResult(RESULT_TYPE_HTML, u"Doc.html", u"Doc", url, rewritten, original, &params);
        record->m_Tags = std::move(tags);
        record->m_strShortText = W(download.m_strShortText);
        const std::vector<CStringPair>* lastList = nullptr;
        for (const auto& [id, tag] : record->m_Tags) {
            const auto* list = tag.m_Pieces.SharedList().get();
            twoLists |= list && lastList && list != lastList;
            if (list) lastList = list;
        }

        CString runFolder;
        CSnapshotReport report;
        ASSERT_TRUE(CSnapshotWriter::CreateSnapshot(settings, Choices(), u"Doc", {record.get()}, u"{GUID}", runFolder,
                                                    nullptr, &report))
            << report.m_strError.ToUtf8();
        const std::string run = runFolder.ToUtf8();
        EXPECT_EQ(ListTree(run), (std::vector<std::string>{"Doc.html", "Doc.html.original.html", "Doc.ql_changes",
                                                           "Doc.ql_info", "Doc.ql_tags"}));

        CWebPageProcessor archive;
        archive.SetImagesFolder(WIM_ABSOLUTE, u"images");
        archive.SetBaseUrl(url);
        std::string again = rewritten, archived;
        ASSERT_TRUE(archive.Process(
            again, archived,
            WPF_ABSOLUTE_URLS | WPF_COLLECT_LINKS | WPF_LOCALIZE_IMAGES | WPF_RECORD_IMAGES | WPF_KEEP_MARKS));
        EXPECT_TRUE(ReadText(run + "Doc.html") == kBom + archived);
        EXPECT_TRUE(ReadText(run + "Doc.html.original.html") == kBom + original);
        EXPECT_TRUE(ReadText(run + "Doc.ql_tags") == CSnapshotWriter::BuildTagsXml(WithOwnCopies(*record)));
        EXPECT_EQ(ReadText(run + "Doc.ql_changes"), CSnapshotWriter::BuildChangesXml(*record));
        CTaskRunResultInfo info;
        CSnapshotWriter::SetInfo(info, mq::clock::Now(), u"{GUID}", u"Doc", true, false);
        EXPECT_EQ(WithoutDate(ReadText(run + "Doc.ql_info")),
                  WithoutDate(CSnapshotWriter::BuildInfoXml(info, {record.get()})));
    }
    EXPECT_TRUE(twoLists) << "no page has texts read otherwise alone than in the page";
}

}  // namespace
