// The marks of a marked page set aside while libtidy reads it: the page written from libtidy's
// reading without the marks must equal, byte for byte, the page written from its reading of the
// marked page, on real pages and on markup built to mislead the scanner; whatever cannot be
// paired up falls back to reading the marked page.
#include "PageMarks.h"
#include "CommonFunctionsTestHelpers.h"
#include "TidyDocument.h"
#include "WebPageProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kPagePass = 0x16EF;     // the download: marks, texts wrapped, element map
constexpr int32_t kElementPass = 0xE6F;   // a page element: marks kept, element map
constexpr int32_t kSnapshotPass = 0x80F;  // the snapshot writer: marks kept
constexpr int32_t kConstructor = 0x11D1;  // marks dropped and made anew

struct Output {
    bool ok = false;
    std::string out;
    std::vector<CString> links;
    CResourceMap resources;
    CElementTextMap map;
    CString head;
    std::string shortText;
    CString error;
};

Output ProcessWith(const std::string& page, int32_t flags, bool setAside, bool withMap = false) {
    CWebPageProcessor processor;
    processor.m_bSetMarksAside = setAside;
    processor.m_nMinTextLength = 40;
    processor.SetImagesFolder(WIM_LOCAL, CString(u"images"));
    processor.SetBaseUrl(CString(u"http://docs.example.org/html/index.html"));
    std::string in = page;
    Output r;
    r.ok = processor.Process(in, r.out, flags, withMap ? &r.map : nullptr, withMap ? &r.head : nullptr);
    r.links = processor.m_Links;
    r.resources = processor.m_Resources;
    r.shortText = processor.m_strShortText;
    r.error = processor.m_strLastErrorText;
    return r;
}

// Processes `page` with and without setting the marks aside and expects the same results.
void ExpectSameBothWays(const std::string& page, int32_t flags, const std::string& what, bool withMap = false) {
    const Output aside = ProcessWith(page, flags, true, withMap);
    const Output marked = ProcessWith(page, flags, false, withMap);
    ASSERT_EQ(aside.ok, marked.ok) << what;
    EXPECT_EQ(aside.error, marked.error) << what;
    EXPECT_TRUE(aside.out == marked.out)
        << what << ": the pages differ at byte "
        << std::mismatch(aside.out.begin(), aside.out.end(), marked.out.begin(), marked.out.end()).first -
               aside.out.begin();
    EXPECT_TRUE(aside.links == marked.links) << what;
    EXPECT_TRUE(aside.resources == marked.resources) << what;
    EXPECT_EQ(aside.shortText, marked.shortText) << what;
    EXPECT_EQ(aside.head, marked.head) << what;
    ASSERT_EQ(aside.map.size(), marked.map.size()) << what;
    for (auto a = aside.map.begin(), b = marked.map.begin(); a != aside.map.end(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first) << what;
        EXPECT_EQ(a->second.m_strTagName, b->second.m_strTagName) << what;
        EXPECT_EQ(a->second.m_strMarkup, b->second.m_strMarkup) << what;
        EXPECT_TRUE(a->second.m_Pieces == b->second.m_Pieces) << what << " " << a->first.ToUtf8();
    }
}

// Whether the marks of `page` are all set aside and found again in libtidy's reading, as the
// processor reads a page.
bool MarksFoundAgain(const std::string& page, size_t* count = nullptr) {
    mq::CPageMarks marks;
    std::string clean;
    if (!marks.SetAside(page, clean)) return false;
    if (count) *count = marks.Count();
    CTidyDocument document;
    TidyDoc doc = document.Get();
    if (!doc || !mq::SetTidyOptions(doc) || tidyParseString(doc, clean.c_str()) < 0 || tidyCleanAndRepair(doc) < 0)
        return false;
    return marks.Match(tidyGetRoot(doc));
}

std::string MarkedPage(const std::string& page) {
    const Output r = ProcessWith(page, kPagePass, true, true);
    EXPECT_TRUE(r.ok) << r.error.ToUtf8();
    return r.out;
}

TEST(PageMarksTest, SetAsideTakesOutOnlyPlainMarksInStartTags) {
    const struct {
        const char* page;
        const char* clean;  // null: nothing is taken out
    } cases[] = {
        {"<p class=\"a\" mql=\"1-2\">x</p>", "<p class=\"a\">x</p>"},
        {"<br mql=\"1-3\"/><img src='i.png'\r\n\tmql=\"1-4\" alt=\"\" />", "<br/><img src='i.png' alt=\"\" />"},
        // not in a start tag
        {"<!-- <p mql=\"1\"> --><script>s='<b mql=\"2\">'</script><style>p{}</style><![CDATA[<i mql=\"3\">]]>x",
         nullptr},
        {"<p title='a mql=\"1\" b'>x</p></p mql=\"2\">", nullptr},
        // not plainly written: the tag stays as it is
        {"<p mql=\"1\" mql=\"2\">x</p>", nullptr},
        {"<p MQL=\"1\">x</p><p mql=1>y</p><p mql=\"a b\">z</p><p mql = \"3\">w</p>", nullptr},
        {"<p title=\"a>b\" mql=\"1\">x</p><p a=\"1\"mql=\"2\">y</p><p mql=\"3\" title=\"x\ny\">z</p>", nullptr},
        {"<p mql=\"1\" <b>x</b>", nullptr},
    };
    for (const auto& c : cases) {
        mq::CPageMarks marks;
        std::string clean;
        EXPECT_EQ(marks.SetAside(c.page, clean), c.clean != nullptr) << c.page;
        if (c.clean) {
            EXPECT_EQ(clean, c.clean) << c.page;
        }
    }
    // Characters whose columns libtidy may count otherwise: nothing is set aside.
    for (const char* odd : {"<p mql=\"1\">a\x01</p>", "<p mql=\"1\">\xC3\x28</p>", "\xEF\xBB\xBF<p mql=\"1\">x</p>",
                            "<p mql=\"1\">a\rb</p>"}) {
        mq::CPageMarks marks;
        std::string clean;
        EXPECT_FALSE(marks.SetAside(odd, clean)) << odd;
    }
}

// The snapshot writer reads the pages the download made: on real documentation every mark is
// set aside and found again, and the snapshot is byte for byte the one of the marked page. So
// are the page elements and the snapshot of a page element.
TEST(PageMarksTest, RealPagesGiveTheSameSnapshot) {
    const std::filesystem::path folder = "/usr/share/doc/libxslt1-dev/html";
    const std::vector<std::filesystem::path> pages = mqtest::HtmlPagesIn(folder, false);
    if (pages.empty()) GTEST_SKIP() << "no documentation in " << folder;
    for (const auto& path : pages) {
        const std::string marked = MarkedPage(mqtest::ReadText(path));
        size_t count = 0;
        EXPECT_TRUE(MarksFoundAgain(marked, &count)) << path;
        EXPECT_GT(count, 10u) << path;
        ExpectSameBothWays(marked, kSnapshotPass, path.string());
        ExpectSameBothWays(marked, kConstructor, path.string() + " constructor");
    }

    // A page element, as the download cuts it out of the page, and its snapshot.
    const Output page = ProcessWith(mqtest::ReadText(pages.front()), kPagePass, true, true);
    ASSERT_TRUE(page.ok);
    int elements = 0;
    for (const auto& [id, element] : page.map) {
        if (element.m_strTagName.CompareNoCase(u"table") != 0 && element.m_strTagName.CompareNoCase(u"ul") != 0)
            continue;
        const std::string elementPage =
            "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head><body>" +
            element.m_strMarkup.ToString().ToUtf8() + "</body></html>";
        ExpectSameBothWays(elementPage, kElementPass, "element " + id.ToUtf8(), true);
        const Output elementOut = ProcessWith(elementPage, kElementPass, true, true);
        ExpectSameBothWays(elementOut.out, kSnapshotPass, "element snapshot " + id.ToUtf8());
        if (++elements == 6) break;
    }
    EXPECT_GT(elements, 0);
}

// Markup that may mislead the scanner or that libtidy repairs: the same snapshot either way,
// whether the marks are found again or the marked page is read after all.
TEST(PageMarksTest, TrickyMarkupGivesTheSameSnapshot) {
    const std::string head =
        "<!DOCTYPE html><html mql=\"1-1\"><head mql=\"1-1-1\"><title mql=\"1-1-1-1\">t</title>"
        "</head><body mql=\"1-1-2\">";
    const std::string tail = "</body></html>";
    const std::string bodies[] = {
        // marks in attribute values, comments, scripts, styles and CDATA
        "<p title='a mql=\"9\" b' mql=\"1-1-2-1\">x <a href=\"q.html?mql=&quot;3&quot;\" mql=\"1-1-2-1-1\">q</a></p>"
        "<!-- <p mql=\"7\">old</p> --><script mql=\"1-1-2-2\">var s = '<b mql=\"8\">';</script>"
        "<style mql=\"1-1-2-3\">p { }</style><p mql=\"1-1-2-4\"><![CDATA[ <i mql=\"5\"> ]]></p>",
        // tags over several lines, tabs, wide characters and line ends of every kind before tags
        "<div\r\n  class=\"a\"\n\tmql=\"1-1-2-1\">\r\n\t<span "
        "mql=\"1-1-2-1-1\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</span>"
        "\t \xE2\x80\x94<b mql=\"1-1-2-1-2\">b</b>\n<i mql=\"1-1-2-1-3\">i</i>\r\n\r\n<u mql=\"1-1-2-1-4\">u</u></div>",
        // a line ended by "\r" alone
        "<p mql=\"1-1-2-1\">a</p>\r<p mql=\"1-1-2-2\">b</p>",
        // marks libtidy repairs or moves: upper case, duplicates, unquoted, spaced, in odd places
        "<P MQL=\"1-1-2-1\">a</P><p mql=\"1-1-2-2\" mql=\"9\">b</p><p mql=1-1-2-3>c</p><p mql = \"1-1-2-4\">d</p>"
        "<p class=\"x\" class=\"y\" mql=\"1-1-2-5\">e</p><meta name=\"m\" content=\"c\" mql=\"1-1-2-6\" />"
        "<title mql=\"1-1-2-7\">second title</title><br mql=\"1-1-2-8\"/><hr mql=\"1-1-2-9\">",
        // misnested inline elements (libtidy copies them into the blocks) and empty elements
        "<b mql=\"1-1-2-1\">bold <p mql=\"1-1-2-2\">in a block</b> after</p><div mql=\"1-1-2-3\"></div>"
        "<span mql=\"1-1-2-4\"></span><i mql=\"1-1-2-5\">x<div mql=\"1-1-2-6\"><i mql=\"1-1-2-7\">y</i></div></i>",
        // lists and tables libtidy completes, text wrapped as the download wraps it
        "<li mql=\"1-1-2-1\"><mql_text mql=\"1-1-2-1-1\">stray</mql_text></li><table mql=\"1-1-2-2\">"
        "<td mql=\"1-1-2-2-1\"><mql_text mql=\"1-1-2-2-1-1\">cell</mql_text></td></table>"
        "<ul mql=\"1-1-2-3\"><mql_text mql=\"1-1-2-3-1\">loose</mql_text><li mql=\"1-1-2-3-2\">item</li></ul>",
        // malformed: an unclosed quote, a tag cut by another, a stray "<"
        "<p mql=\"1-1-2-1\">a < b <a href=\"x.html mql=\"1-1-2-1-1\">cut</a></p><p mql=\"1-1-2-2\" <b mql=\"1-1-2-3\">"
        "c</b><p title=\"unclosed mql=\"1-1-2-4\">d</p>",
    };
    int n = 0;
    for (const std::string& body : bodies) {
        const std::string page = head + body + tail;
        const std::string what = "body " + std::to_string(n++);
        ExpectSameBothWays(page, kSnapshotPass, what);
        ExpectSameBothWays(page, kElementPass, what + " element", true);
        ExpectSameBothWays(page, kConstructor, what + " constructor");
    }
    // The first two are plain enough for every mark to be found again.
    EXPECT_TRUE(MarksFoundAgain(head + bodies[0] + tail));
    EXPECT_TRUE(MarksFoundAgain(head + bodies[1] + tail));
}

// Where libtidy's reading does not pair up with the tags, the marked page is read after all.
TEST(PageMarksTest, WhatDoesNotPairUpFallsBack) {
    const std::string head =
        "<html mql=\"1-1\"><head mql=\"1-1-1\"><title mql=\"1-1-1-1\">t</title></head>"
        "<body mql=\"1-1-2\">";
    const std::string tail = "</body></html>";
    const char* const bodies[] = {
        // an empty block with only its mark: libtidy drops it once the mark is gone
        "<p mql=\"1-1-2-1\">a</p><div mql=\"1-1-2-2\"></div>",
        // an inline element libtidy copies into the next block: the copy comes from no tag
        "<b mql=\"1-1-2-1\">bold <p mql=\"1-1-2-2\">in a block</p></b>",
        // attributes libtidy changes: a repeated one is dropped
        "<p class=\"x\" class=\"y\" mql=\"1-1-2-1\">e</p>",
    };
    for (const char* body : bodies) {
        const std::string page = head + body + tail;
        EXPECT_FALSE(MarksFoundAgain(page)) << body;
        ExpectSameBothWays(page, kSnapshotPass, body);
    }
}

// Pages read on several run threads at once come out as each does when read alone: libtidy's
// tag table is shared by all its documents, and a page with an older doctype changes it while
// it is read.
TEST(PageMarksTest, PagesReadOnSeveralThreadsAtOnceComeOutAsReadAlone) {
    const std::filesystem::path folder = "/usr/share/doc/libxslt1-dev";
    const std::vector<std::filesystem::path> paths = mqtest::HtmlPagesIn(folder, true);
    if (paths.empty()) GTEST_SKIP() << "no documentation in " << folder;
    std::vector<std::string> marked;
    std::vector<Output> alone;
    for (const auto& path : paths) {
        marked.push_back(MarkedPage(mqtest::ReadText(path)));
        alone.push_back(ProcessWith(marked.back(), kSnapshotPass, true));
    }

    constexpr size_t kThreads = 6;
    std::vector<Output> together(paths.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = t; i < paths.size(); i += kThreads)
                together[i] = ProcessWith(marked[i], kSnapshotPass, (i / kThreads) % 2 == 0);
        });
    for (auto& thread : threads) thread.join();
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(together[i].ok, alone[i].ok) << paths[i];
        EXPECT_TRUE(together[i].out == alone[i].out)
            << paths[i] << ": the pages differ at byte "
            << std::mismatch(alone[i].out.begin(), alone[i].out.end(), together[i].out.begin(), together[i].out.end())
                       .first -
                   alone[i].out.begin();
    }
}

}  // namespace
