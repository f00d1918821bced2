/*
 * Tests for CSnapshotWriter, which saves the selected results of a task run into a folder of their
 * own under the archive root and describes them in .ql_info, .ql_tags and .ql_changes files. The
 * fixture serves one image from a canned HTTP server and builds result records. `records` owns
 * them and `selected` holds raw pointers to them, so the records must stay alive through each
 * Create call. The tests check the folder layout and what the program's reader gets back from it,
 * byte-exact tags output, where downloaded images may land, that a failed or stopped run leaves no
 * run folder, which parameter cases succeed, and runs that share one time.
 */
#include "SnapshotWriter.h"
#include "CannedHttpServer.h"
#include "CorlixTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <future>
#include <thread>

using namespace corlixtest;
using mqtest::ReadText;
using mqtest::WriteText;

namespace {

// The UTF-8 byte order mark that written page and text files start with; `rfind(kBom, 0) == 0`
// tests "starts with".
const char* const kBom = "\xEF\xBB\xBF";

// Lists attribute names in document order, so the tests can check the order in which the writer
// emits them and not only that they are there.
std::vector<std::string> AttributeNames(const TiXmlElement* e) {
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    return names;
}

class SnapshotWriterTest : public ::testing::Test {
protected:
    // Every test writes under dir/archive. localImages asks for images to be downloaded to local
    // disk, keptImages takes the DownloadParams defaults, and both carry the page address on the
    // canned server.
    void SetUp() override {
        root = dir / "archive";
        settings.m_strArchiveRoot = W(root);
        server.Route("/img/a.png", mq::test::HttpResponse("200 OK", "Content-Type: image/png\r\n", "PNGDATA"));
        pageUrl = W(server.Url("/news/index.html"));
        localImages = DownloadParams(pageUrl, u"download to local disk");
        keptImages = DownloadParams(pageUrl);
    }
    // Clears the write-failure hook even when a test stops early, so one test's failing paths
    // cannot carry over into the next test.
    void TearDown() override { mq::fs::SetWriteFailureForTesting({}); }

    // The page result and an element result of one download, both keeping local images.
    void AddNewsResults() {
        auto page =
            PageResult(RESULT_TYPE_HTML, u"News.html", u"News", pageUrl,
                       "<html><head><title>N</title></head><body><p>Hello</p><img src=\"/img/a.png\"></body></html>",
                       "<html>orig</html>", &localImages);
        // The CRLF in the short text and the colour are checked later in their written forms in
        // .ql_info.
        page->m_strShortText = u"a\r\nb";
        page->m_crKeywordsHighlight = RGB(16, 255, 192);
        page->m_bUseKeywordsHighlight = true;
        page->m_strKeywords = u"price";
        // Tag "2" is named "TR" so the tags file can be checked for leaving it out, while "1" (one
        // value) and "3" (no values) stay in.
        page->m_Tags[u"1"] = CElementText{u"div", CString(u"<div mql=\"1\">x</div>"), {CStringPair(u"x", u"1")}};
        page->m_Tags[u"2"] = CElementText{u"TR", CString(u"<tr mql=\"2\"></tr>"), {}};
        page->m_Tags[u"3"] = CElementText{u"p", CString(u"<p mql=\"3\"></p>"), {}};
        page->m_NewHtmls[u"5"] = CStringPair(u"<b>new</b>", u"b");
        // The element result shows the same image address as the page, which lets the test check
        // that the image is fetched only once.
        auto element = PageResult(RESULT_TYPE_PAGEELEMENT, u"News-Price.html", u"Price", u"News Price",
                                  "<div><img src=\"/img/a.png\">9.99</div>", "<div>9.99</div>", &localImages);
        element->SetElementName(u"Price");
        Add(std::move(page));
        Add(std::move(element));
    }
    // The pointer is taken before the move; it stays valid because moving the unique_ptr keeps the
    // same object.
    void Add(std::unique_ptr<CTaskRunResultData> r) {
        selected.push_back(r.get());
        records.push_back(std::move(r));
    }
    // Always uses task name "News" and Id "{A1}", so runs land under "<root>/News (A1)/".
    bool Create(CString& runFolder, const std::atomic<bool>* stop = nullptr, CSnapshotReport* report = nullptr) {
        return CSnapshotWriter::CreateSnapshot(settings, Choices(), u"News", selected, u"{A1}", runFolder, stop,
                                               report);
    }

    TempDir dir;
    std::string root;
    CSnapshotSettings settings;
    mq::test::CannedHttpServer server;
    CString pageUrl;
    CParamDataMap localImages, keptImages;
    std::vector<std::unique_ptr<CTaskRunResultData>> records;
    CSourceResultList selected;
};

TEST_F(SnapshotWriterTest, WritesTheRunLayoutAndReadsItBack) {
    // A fixed clock, because the run folder's name is built from the current time.
    ClockAt clock(At(2010, 3, 7, 9, 5, 3, 42));
    AddNewsResults();
    CString runFolder;
    ASSERT_TRUE(Create(runFolder));
    // The folder name is the task name with the Id without braces, then month-day-year and the
    // time: the clock above gives "03-07-2010 09-05-03-42".
    const std::string run = root + "/News (A1)/03-07-2010 09-05-03-42/";
    EXPECT_EQ(runFolder.ToUtf8(), run);

    const std::vector<std::string> expected = {
        "News (A1)/",
        "News (A1)/03-07-2010 09-05-03-42/",
        "News (A1)/03-07-2010 09-05-03-42/News-Price.html",
        "News (A1)/03-07-2010 09-05-03-42/News-Price.html.original.html",
        "News (A1)/03-07-2010 09-05-03-42/News-Price.ql_changes",
        "News (A1)/03-07-2010 09-05-03-42/News-Price.ql_tags",
        "News (A1)/03-07-2010 09-05-03-42/News.html",
        "News (A1)/03-07-2010 09-05-03-42/News.html.original.html",
        "News (A1)/03-07-2010 09-05-03-42/News.ql_changes",
        "News (A1)/03-07-2010 09-05-03-42/News.ql_info",
        "News (A1)/03-07-2010 09-05-03-42/News.ql_tags",
        "News (A1)/03-07-2010 09-05-03-42/images/",
        "News (A1)/03-07-2010 09-05-03-42/images/img-a.png",
    };
    // There is one description, News.ql_info, named after the task; each result gets its own
    // .ql_changes and .ql_tags; the image shown twice is stored once as images/img-a.png.
    EXPECT_EQ(ListTree(root), expected);

    // Page files: byte order mark and UTF-8, no trailing NUL; the page points at its local image.
    const std::string page = ReadText(run + "News.html");
    EXPECT_EQ(page.rfind(kBom, 0), 0u);
    EXPECT_NE(page.back(), '\0');
    // The page's absolute image address is rewritten to the relative local copy.
    EXPECT_NE(page.find("src=\"images/img-a.png\""), std::string::npos) << page;
    EXPECT_EQ(ReadText(run + "News.html.original.html"), std::string(kBom) + "<html>orig</html>");
    EXPECT_EQ(ReadText(run + "images/img-a.png"), "PNGDATA");
    // One image address, two results that show it: downloaded once.
    const auto targets = server.Targets();
    // Both results show /img/a.png, yet the server saw a single request for it.
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/img/a.png"), 1);
    // The selected records are not changed by the writer.
    EXPECT_EQ(records[0]->m_vtValue.ToString().Find(u"images/"), -1);

    // The description through the program's reader.
    CTaskRunResultInfo info;
    // Reading back through CTaskRunResultInfo::LoadInfoFile means the written forms must match
    // what the program itself parses.
    std::vector<CTaskRunResultData> read;
    ASSERT_TRUE(info.LoadInfoFile(runFolder, read));
    EXPECT_EQ(info.m_strName, CString(u"News"));
    EXPECT_EQ(info.m_strGtid, CString(u"{A1}"));
    EXPECT_TRUE(info.m_bSuccess);
    EXPECT_FALSE(info.m_bShown);
    // The stored date keeps whole seconds only: the 42 of the clock reads back as 0.
    EXPECT_EQ(info.m_Date, At(2010, 3, 7, 9, 5, 3, 0));
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CTaskRunResultData& w = *records[i];
        const CTaskRunResultData& r = read[i];
        EXPECT_EQ(r.m_nType, w.m_nType);
        EXPECT_EQ(r.m_strName, w.m_strName);
        EXPECT_EQ(r.m_strParam, w.m_strParam);
        EXPECT_EQ(r.m_strElementName, w.m_strElementName);
        EXPECT_EQ(r.m_strFileName, w.m_strFileName);
        EXPECT_EQ(r.m_strShortText, w.m_strShortText);
        EXPECT_EQ(r.m_strKeywords, w.m_strKeywords);
        EXPECT_EQ(r.m_bUseKeywordsHighlight, w.m_bUseKeywordsHighlight);
        EXPECT_EQ(r.m_crKeywordsHighlight, w.m_crKeywordsHighlight);
        EXPECT_EQ(r.m_bSuccess, w.m_bSuccess);
        EXPECT_EQ(r.m_bShown, w.m_bShown);
        // The reader rebuilds each full path as the run folder plus the file name.
        EXPECT_EQ(r.m_strFullPath, runFolder + w.m_strFileName);
    }
    // Only m_NewHtmls was set on the page, so the other change groups must read back empty.
    ASSERT_TRUE(read[0].LoadChangesFile(CTaskRunResultData::CHANGES_ALL));
    EXPECT_EQ(read[0].m_NewHtmls, records[0]->m_NewHtmls);
    EXPECT_TRUE(read[0].m_ChangesTexts.empty() && read[0].m_RemovedHtmls.empty());

    // The written forms: attribute order, short text, colours.
    TiXmlDocument doc;
    doc.Parse(ReadText(run + "News.ql_info").c_str());
    const TiXmlElement* top = doc.RootElement();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->Value(), "TaskResult");
    // The expected vectors pin the exact attribute order, not only the set of names.
    EXPECT_EQ(AttributeNames(top), (std::vector<std::string>{"date", "gtid", "name", "success", "shown"}));
    // The date attribute is month/day/year and the time to the second.
    EXPECT_STREQ(top->Attribute("date"), "03/07/2010 09:05:03");
    const TiXmlElement* file = top->FirstChildElement("File");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AttributeNames(file),
              (std::vector<std::string>{"type", "name", "param", "elemname", "keywords", "usekeywordshighlight",
                                        "ignorecharcase", "keywordshighlightcolor", "newchangeshighlightcolor",
                                        "removedchangeshighlightcolor", "filename", "shorttext", "success", "shown",
                                        "previousresult"}));
    EXPECT_STREQ(file->Attribute("type"), "Html");
    // The CRLF of "a\r\nb" is stored as {BREAK_LINE}.
    EXPECT_STREQ(file->Attribute("shorttext"), "a{BREAK_LINE}b");
    // RGB(16, 255, 192) is written as "#10ffc0": 16 = 0x10, 255 = 0xff, 192 = 0xc0, in lower-case
    // hex.
    EXPECT_STREQ(file->Attribute("keywordshighlightcolor"), "#10ffc0");
    // The second File element is the element result, so File elements follow the order of
    // `selected`.
    EXPECT_STREQ(file->NextSiblingElement()->Attribute("type"), "PageElement");

    // Tags: "TR" left out, an entry without values keeps an empty Values element.
    TiXmlDocument tags;
    tags.Parse(ReadText(run + "News.ql_tags").c_str());
    const TiXmlElement* tagFile = tags.RootElement()->FirstChildElement("File");
    EXPECT_STREQ(tags.RootElement()->Value(), "Items");
    EXPECT_EQ(AttributeNames(tagFile), (std::vector<std::string>{"filename", "name", "elemname"}));
    std::vector<std::string> ids;
    for (const TiXmlElement* item = tagFile->FirstChildElement("Item"); item; item = item->NextSiblingElement())
        ids.push_back(item->Attribute("id"));
    // Of tags 1, 2 and 3, only id 2 ("TR") is dropped, and the remaining ids keep their order.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "3"}));
    const TiXmlElement* value =
        tagFile->FirstChildElement("Item")->FirstChildElement("Values")->FirstChildElement("Value");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->Attribute("Value"), "x");
    const TiXmlElement* emptyValues =
        tagFile->FirstChildElement("Item")->NextSiblingElement()->FirstChildElement("Values");
    ASSERT_NE(emptyValues, nullptr);
    // Tag 3 had no values, yet it still gets an empty Values element.
    EXPECT_EQ(emptyValues->FirstChild(), nullptr);

    // Changes: the three groups always, in order.
    TiXmlDocument changes;
    // The element result has no changes, but its changes file still holds all three groups.
    changes.Parse(ReadText(run + "News-Price.ql_changes").c_str());
    std::vector<std::string> groups;
    for (const TiXmlElement* g = changes.RootElement()->FirstChildElement("File")->FirstChildElement(); g;
         g = g->NextSiblingElement())
        groups.push_back(g->Value());
    EXPECT_EQ(groups, (std::vector<std::string>{"ChangesTexts", "NewHtmls", "RemovedHtmls"}));
}

// Records that are stretches of one shared page, with pieces that are runs of two shared lists
// taken by turns, are written exactly as records holding copies of the same bytes and pieces,
// wherever the stretches and runs start and end, and the file on disk is the document as built
// in memory also when it is written in many pieces.
TEST_F(SnapshotWriterTest, TagsOfRecordsSharingAPageAreWrittenAsTheirOwnCopies) {
    // Repeats a paragraph until the page passes 600 KiB, so the file has to be written in many
    // pieces. Each paragraph holds quotes, an apostrophe, an ampersand, angle brackets, tab, CR,
    // LF, a control byte and non-ASCII bytes, which the writer must escape or pass through.
    std::string text;
    for (int i = 0; text.size() < 600 * 1024; ++i)
        text +=
            "<p mql=\"" + std::to_string(i) + "\" class='a&b'>caf\xC3\xA9 \t\r\n\x01 <b>x</b> &amp; \xE2\x82\xAC</p>";
    const auto page = std::make_shared<const std::string>(text);
    const size_t n = text.size();
    // Stretches (offset, length) of the page: empty ones at the start and the end, single bytes,
    // stretches across 64-byte boundaries, the whole page and its second half.
    const std::vector<std::pair<size_t, size_t>> stretches = {
        {0, n},     {0, 0},     {0, 1}, {1, 63},      {63, 2},    {64, 64},     {65, 200},
        {127, 129}, {n - 1, 1}, {n, 0}, {n - 64, 64}, {3, n - 3}, {1000, 5000}, {n / 2, n / 2}};
    // Two lists of pieces (texts as read in the page, and as read alone) with what needs
    // references, characters beyond the first plane and a lone surrogate.
    std::vector<CStringPair> texts, looseTexts;
    // Both lists use the id "1-i" for entry i; each loose text ends in a lone surrogate.
    for (int i = 0; i < 3000; ++i) {
        const CString id = CString::Formatted(u"1-%i", i);
        texts.emplace_back(CString::Formatted(u"t%i <a&b> \"q\" caf\u00e9 \U0001F600", i), id);
        looseTexts.emplace_back(CString::Formatted(u"l%i\t'x'\r\n", i) + CString(u'\xD800'), id);
    }
    const auto textList = std::make_shared<const std::vector<CStringPair>>(texts);
    const auto looseList = std::make_shared<const std::vector<CStringPair>>(looseTexts);
    // Runs [first, last) of a list: the whole list, empty, the first entry, only the last entry, a
    // short run and most of the list.
    const std::vector<std::pair<size_t, size_t>> runs = {{0, 3000},    {0, 0},  {0, 1},
                                                         {2999, 3000}, {5, 70}, {1000, 2500}};
    CTaskRunResultData shared, own;
    shared.m_strFileName = own.m_strFileName = u"P.html";
    // Record k takes stretch k, run k % 6, and the loose list on odd k. For example, k = 3 uses
    // bytes 1..63 of the page and run {2999, 3000} of the loose list, under id "4". `shared`
    // refers into the shared page and lists, while `own` holds copies of the same bytes and
    // pieces.
    for (size_t k = 0; k < stretches.size(); ++k) {
        const auto [offset, length] = stretches[k];
        const auto [first, last] = runs[k % runs.size()];
        const auto& list = k % 2 ? looseTexts : texts;
        const CString id = CString::Formatted(u"%i", static_cast<int>(k + 1));
        shared.m_Tags[id] = CElementText{u"p", CElementMarkup::InPage(page, offset, length),
                                         CElementTextPieces::InList(k % 2 ? looseList : textList, first, last)};
        own.m_Tags[id] = CElementText{u"p", CElementMarkup::FromUtf8(text.substr(offset, length)),
                                      std::vector<CStringPair>(list.begin() + first, list.begin() + last)};
    }
    // A tag built from a string of its own in both records, mixed in with the shared ones.
    shared.m_Tags[u"own"] = own.m_Tags[u"own"] = CElementText{u"b", CString(u"<b>x</b>"), {CStringPair(u"x", u"own")}};
    const std::string written = CSnapshotWriter::BuildTagsXml(shared);
    // Equal output shows that shared storage changes nothing in the written document.
    EXPECT_EQ(written, CSnapshotWriter::BuildTagsXml(own));
    // Stretch {0, n} is id "1" and starts with paragraph 0. Its html attribute shows the escaping:
    // quotes, apostrophes, ampersand and angle brackets become entities, and tab, CR, LF and 0x01
    // become hex character references.
    EXPECT_NE(written.find(
                  " html=\"&lt;p mql=&quot;0&quot; class=&apos;a&amp;b&apos;&gt;caf\xC3\xA9 &#x09;&#x0D;&#x0A;&#x01;"),
              std::string::npos);

    const std::string run = dir / "run";
    ASSERT_TRUE(mq::fs::MakeDirectories(run));
    // The tags file on disk must equal the document built in memory byte for byte, although it is
    // written in many pieces.
    ASSERT_TRUE(CSnapshotWriter::WriteInfoFiles(W(run + "/P.ql_info"), CTaskRunResultInfo(), {&shared}));
    EXPECT_EQ(ReadText(run + "/P.ql_tags"), written);
}

TEST_F(SnapshotWriterTest, AnImageAddressCannotLeaveTheImagesFolder) {
    // Every unrouted address answers "EVIL", so any file holding that text came from a download.
    server.Default(mq::test::HttpResponse("200 OK", "Content-Type: image/png\r\n", "EVIL"));
    const std::string evil = server.Url("/..\\..\\evil.png");
    WriteText(dir / "local.png", "LOCAL");
    Add(PageResult(RESULT_TYPE_HTML, u"News.html", u"News", pageUrl,
                   "<html><body><img src=\"" + evil + "\"><img src=\"../../../up.png\"><img src=\"file://" +
                       (dir / "local.png") + "\"></body></html>",
                   "o", &localImages));
    CString runFolder;
    ASSERT_TRUE(Create(runFolder));
    int images = 0;
    for (const std::string& path : ListTree(dir.path())) {
        if (path.find("/images/") != std::string::npos && path.back() != '/') {
            EXPECT_EQ(ReadText(dir / path), "EVIL") << path;  // nothing but http and https is fetched
        }
        // Skips folders and any file whose content did not come from the server.
        if (path.back() == '/' || ReadText(dir / path) != "EVIL") continue;
        ++images;
        EXPECT_EQ(path.rfind("archive/News (A1)/", 0), 0u) << path;
        EXPECT_NE(path.find("/images/"), std::string::npos) << path;
        // "/images/" is 8 characters long, so its closing "/" sits 7 after its start. When that is
        // also the path's last "/", the file lies directly inside images. For example, in
        // "a/images/x.png", find gives 1 and rfind gives 8.
        EXPECT_EQ(path.find("/images/"), path.rfind('/') - 7) << path;  // directly inside "images"
    }
    // At least the http image must have been saved.
    EXPECT_GE(images, 1);
}

TEST_F(SnapshotWriterTest, AFailedWriteLeavesNoVisibleRunFolder) {
    // Each round makes one of the writer's files fail: a page, a tags file, a changes file, an
    // original copy and the description.
    for (const char* failing :
         {"/News.html", "/News.ql_tags", "/News-Price.ql_changes", "/News-Price.html.original.html", "/News.ql_info"}) {
        // Fresh records each round, so no round depends on what an earlier round did.
        records.clear();
        selected.clear();
        AddNewsResults();
        const std::string suffix = failing;
        // The hook fails every path that ends in the suffix.
        mq::fs::SetWriteFailureForTesting([suffix](const std::string& path) {
            return path.size() >= suffix.size() &&
                   path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
        CString runFolder;
        CSnapshotReport report;
        EXPECT_FALSE(Create(runFolder, nullptr, &report)) << failing;
        EXPECT_TRUE(runFolder.IsEmpty());
        // The error names the file and the system's reason.
        const std::string error = report.m_strError.ToUtf8();
        // The failing path lies in a ".corlix-tmp-" folder under the task folder. The run is
        // written there first, and the listing below shows that nothing of it is left after the
        // failure.
        EXPECT_EQ(error.rfind(root + "/News (A1)/.corlix-tmp-", 0), 0u) << error;
        EXPECT_NE(error.find(suffix + ": Input/output error"), std::string::npos) << error;
        EXPECT_EQ(ListTree(root), std::vector<std::string>{"News (A1)/"}) << failing;
    }
    // Cleared here, so the next case fails only because of the regular file.
    mq::fs::SetWriteFailureForTesting({});

    // A regular file where the archive folder should be.
    WriteText(root + "-file", "x");
    // With the archive root a regular file, creation fails with "<path>: Not a directory" and the
    // file's content is left as it was.
    settings.m_strArchiveRoot = W(root + "-file");
    CString runFolder;
    CSnapshotReport report;
    EXPECT_FALSE(Create(runFolder, nullptr, &report));
    EXPECT_EQ(ReadText(root + "-file"), "x");
    EXPECT_EQ(report.m_strError.ToUtf8(), root + "-file: Not a directory");
}

TEST_F(SnapshotWriterTest, AFailedImageDownloadKeepsTheRun) {
    // /img/missing.png has no route on the server, while the other image does.
    Add(PageResult(RESULT_TYPE_HTML, u"News.html", u"News", pageUrl,
                   "<html><body><img src=\"/img/missing.png\"><img src=\"/img/a.png\"></body></html>", "o",
                   &localImages));
    CString runFolder;
    // A failed image download does not fail the run: the page, the description and the image that
    // worked are still written.
    ASSERT_TRUE(Create(runFolder));
    const std::string run = runFolder.ToUtf8();
    EXPECT_TRUE(mq::fs::IsRegularFile(run + "News.html"));
    EXPECT_TRUE(mq::fs::IsRegularFile(run + "News.ql_info"));
    EXPECT_EQ(ReadText(run + "images/img-a.png"), "PNGDATA");
}

TEST_F(SnapshotWriterTest, AStopDuringSlowImageDownloadsLeavesNoRunFolder) {
    // The headers promise 100000 bytes but only "abc" is sent, so the download stays open until
    // the writer gives it up.
    server.Stall("/img/slow.png", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nabc");
    Add(PageResult(RESULT_TYPE_HTML, u"News.html", u"News", pageUrl,
                   "<html><body><img src=\"/img/slow.png\"><img src=\"/img/a.png\"></body></html>", "o", &localImages));
    std::atomic<bool> stop{false};
    CString runFolder;
    // Runs the writer on another thread, so this thread can set the stop flag.
    auto run = std::async(std::launch::async, [&] { return Create(runFolder, &stop); });
    // Waits until the slow image has been requested, so the stop falls during its download.
    ASSERT_TRUE(server.WaitForRequest("/img/slow.png", std::chrono::seconds(30)));
    stop = true;
    // A bounded wait: a writer that ignored the flag fails the test instead of hanging it.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(run.get());
    EXPECT_EQ(ListTree(root), std::vector<std::string>{"News (A1)/"});

    // A stop set before the run starts writes nothing at all.
    CString second;
    // `stop` is still true here.
    EXPECT_FALSE(Create(second, &stop));
    EXPECT_EQ(ListTree(root), std::vector<std::string>{"News (A1)/"});
}

TEST_F(SnapshotWriterTest, WhatTheSelectedResultsGive) {
    ClockAt clock(At(2011, 2, 1, 0, 0, 0, 5));
    // Three variants of the kept-image parameters, each missing one entry; the comments name the
    // parameter behind each erased key.
    CParamDataMap noUrl = keptImages;
    noUrl.erase(2);  // parameter 21
    CParamDataMap noBase = DownloadParams(pageUrl, u"Remove from page", CString());
    noBase.erase(3);  // parameter 39 missing altogether
    CParamDataMap noPictures = keptImages;
    noPictures.erase(4);  // parameter 40: images stay where they are
    // The relative link lets the HTML cases check that links are resolved against the page
    // address.
    const std::string body = "<html><body><a href=\"rel.html\">r</a></body></html>";

    struct Case {
        const char* what;
        std::vector<std::pair<const char16_t*, const CParamDataMap*>> results;  // file name, item parameters
        int type;
        bool ok;
        std::vector<std::string> files;  // of the run folder, when written
    };
    // In each case, a result without an address gets tags and changes files but no page files, and
    // a selection of only such results fails. A text result keeps .txt for its original copy. A
    // name that leaves the run folder, or one that clashes with the run's own .ql_info, fails.
    const Case cases[] = {
        {"an empty site base address resolves against the page",
         {{u"A.html", &keptImages}},
         RESULT_TYPE_HTML,
         true,
         {"A.html", "A.html.original.html", "A.ql_changes", "A.ql_tags", "News.ql_info"}},
        {"no site base parameter at all",
         {{u"A.html", &noBase}},
         RESULT_TYPE_HTML,
         true,
         {"A.html", "A.html.original.html", "A.ql_changes", "A.ql_tags", "News.ql_info"}},
        {"no image choice parameter",
         {{u"A.html", &noPictures}},
         RESULT_TYPE_HTML,
         true,
         {"A.html", "A.html.original.html", "A.ql_changes", "A.ql_tags", "News.ql_info"}},
        {"a result without an address is listed, without page files",
         {{u"A.html", &keptImages}, {u"B.html", &noUrl}},
         RESULT_TYPE_HTML,
         true,
         {"A.html", "A.html.original.html", "A.ql_changes", "A.ql_tags", "B.ql_changes", "B.ql_tags", "News.ql_info"}},
        {"no page or text file at all fails", {{u"B.html", &noUrl}}, RESULT_TYPE_HTML, false, {}},
        {"a text result",
         {{u"T.txt", &keptImages}},
         RESULT_TYPE_TEXT,
         true,
         {"News.ql_info", "T.ql_changes", "T.ql_tags", "T.txt", "T.txt.original.txt"}},
        {"a file name outside the run folder fails", {{u"../A.html", &keptImages}}, RESULT_TYPE_HTML, false, {}},
        {"a file name of the run folder's own fails", {{u"X.ql_info", &keptImages}}, RESULT_TYPE_HTML, false, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh archive root for each case, so earlier runs do not show in the listing.
        settings.m_strArchiveRoot = W(dir / ("case" + std::to_string(n++)));
        records.clear();
        selected.clear();
        for (const auto& [name, params] : c.results) Add(PageResult(c.type, name, u"R", pageUrl, body, body, params));
        CString runFolder;
        EXPECT_EQ(Create(runFolder), c.ok) << c.what;
        std::vector<std::string> files;
        if (c.ok)
            for (const std::string& p : ListTree(runFolder.ToUtf8())) files.push_back(p);
        EXPECT_EQ(files, c.files) << c.what;
        if (c.ok && c.type == RESULT_TYPE_HTML) {
            // "rel.html" in the body is resolved against "/news/index.html", giving
            // "/news/rel.html".
            EXPECT_NE(ReadText(runFolder.ToUtf8() + "A.html").find(server.Url("/news/rel.html")), std::string::npos)
                << c.what;
        }
        if (c.ok && c.type == RESULT_TYPE_TEXT) {
            // A text result is written as its body after a byte order mark, with no rewriting.
            EXPECT_EQ(ReadText(runFolder.ToUtf8() + "T.txt"), std::string(kBom) + body) << c.what;
        }
    }

    // Nothing is written for no results, an empty Id or an archive root that is not absolute.
    CString runFolder;
    records.clear();
    selected.clear();
    // No selected results.
    EXPECT_FALSE(Create(runFolder));
    Add(PageResult(RESULT_TYPE_HTML, u"A.html", u"R", pageUrl, body, body, &keptImages));
    // An empty Id.
    EXPECT_FALSE(CSnapshotWriter::CreateSnapshot(settings, Choices(), u"News", selected, u"", runFolder, nullptr));
    settings.m_strArchiveRoot = u"relative/archive";
    // An archive root that is not absolute.
    EXPECT_FALSE(Create(runFolder));
}

TEST_F(SnapshotWriterTest, RunsOfTheSameMillisecondGetFoldersOfTheirOwn) {
    // The clock stands still, so both runs read the same time.
    ClockAt clock(At(2010, 3, 7, 9, 5, 3, 999));
    Add(PageResult(RESULT_TYPE_HTML, u"A.html", u"R", pageUrl, "<p>a</p>", "a", &keptImages));
    CString first, second;
    ASSERT_TRUE(Create(first));
    ASSERT_TRUE(Create(second));
    EXPECT_EQ(first.ToUtf8(), root + "/News (A1)/03-07-2010 09-05-03-999/");
    // The second run does not reuse the first folder; it gets the name of the next second,
    // "09-05-04-00".
    EXPECT_EQ(second.ToUtf8(), root + "/News (A1)/03-07-2010 09-05-04-00/");
    // The description carries the time of the folder it ended up in.
    CTaskRunResultInfo info;
    std::vector<CTaskRunResultData> read;
    ASSERT_TRUE(info.LoadInfoFile(second, read));
    // The stored date follows the folder the run ended up in, not the clock.
    EXPECT_EQ(info.m_Date, At(2010, 3, 7, 9, 5, 4, 0));
}

}  // namespace
