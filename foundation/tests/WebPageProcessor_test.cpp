#include "WebPageProcessor.h"

#include "FileSystem.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// One case of a table: what goes in and what comes out.
struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, std::string_view part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

struct Result {
    bool ok = false;
    std::string out;
    CElementTextMap map;
    CString head;
    std::string shortText;
    CString error;
};

Result ProcessPage(std::string page, int32_t flags, bool withMap = false, int32_t minText = 100,
                   const CString& pageUrl = CString(u"http://www.h.com:8080/dir/page.html")) {
    CWebPageProcessor processor;
    processor.m_nMinTextLength = minText;
    processor.SetGeneratorInfo(CString(u"My Quorrel"), CString(u"1.0"));
    processor.SetBaseUrl(pageUrl);
    Result r;
    r.ok = processor.Process(page, r.out, flags, withMap ? &r.map : nullptr, withMap ? &r.head : nullptr);
    r.shortText = processor.m_strShortText;
    r.error = processor.m_strLastErrorText;
    return r;
}

// ---- Rewriting rules ----

TEST(WebPageProcessorTest, RewritingRules) {
    const std::string page =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x.dtd\">"
        "<html><head><title>T</title><meta name=\"a\" content=\"1\"><meta name=\"b\" content=\"2\"></head>"
        "<body><p>one<br>two</br></p>"
        "<a href=\"javascript:go()\" title=\"t\">js</a><a href=\"JAVASCRIPT:x\">caps</a>"
        "<a href=\"b.html\" onClick=\"f()\" ONDBLCLICK=\"g()\">link</a><img src=\"i.gif\" onclick=\"h()\">"
        "<div onclick=\"z()\" title='say \"hi\" &amp; &lt;go&gt;'>d</div>"
        "<script>var x = 1;</script><object data=\"m.swf\"><p>flash</p></object>"
        "<span mql=\"9-9\">own</span></body></html>";

    // The web constructor's flags: marks, no scripts, no objects, texts wrapped.
    const Result r = ProcessPage(page, 0x11D1);
    ASSERT_TRUE(r.ok) << r.error.ToUtf8();
    const struct {
        const char* part;
        bool present;
    } cases[] = {
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x.dtd\"><html", true},
        {"<html xmlns=\"http://www.w3.org/1999/xhtml\" mql=\"1-1\">", true},
        {"<body mql=\"1-1-2\">", true},
        {"<br />", true},
        {"<br mql", false},
        {"</br>", false},
        {"javascript:go()", false},
        {"title=\"t\" mql=", true},  // the attribute with "javascript:" alone is dropped
        {"JAVASCRIPT:x", false},     // removing scripts: in any letter case
        {"onclick=\"f()\"", false},
        {"ondblclick", false},
        {"onclick=\"h()\"", false},
        {"onclick=\"z()\"", false},                            // removing scripts: every event handler goes
        {"title=\"say &quot;hi&quot; &amp; &lt;go>\"", true},  // attribute values are escaped again
        {"var x", false},
        {"m.swf", false},
        {"flash", false},
        {"href=\"http://www.h.com:8080/dir/b.html\"", true},
        {"<mql_text mql=", true},
        {"mql=\"9-9\"", false},  // a page's own mark never stands beside the processor's
    };
    for (const auto& c : cases) EXPECT_EQ(Contains(r.out, c.part), c.present) << c.part << "\n" << r.out;

    // The about/ver pair: once, right after the first meta element.
    EXPECT_EQ(Count(r.out,
                    "<meta name=\"about\" content=\"Downloaded using My Quorrel\" />"
                    "<meta name=\"ver\" content=\"1.0\" />"),
              1u);
    const size_t firstMeta = r.out.find("<meta ");
    EXPECT_EQ(r.out.find("</meta><meta name=\"about\"", firstMeta), r.out.find("</meta>", firstMeta));

    // Without 0x1000 nothing is wrapped; without 0x80 nothing is marked; without 0x100 scripts stay.
    const Result plain = ProcessPage(page, 0x0001);
    ASSERT_TRUE(plain.ok);
    EXPECT_FALSE(Contains(plain.out, "mql_text"));
    EXPECT_FALSE(Contains(plain.out, "mql=\"1-1"));
    EXPECT_TRUE(Contains(plain.out, "var x = 1;"));
    EXPECT_TRUE(Contains(plain.out, "onclick=\"f()\""));
    EXPECT_FALSE(Contains(plain.out, "javascript:go()"));       // this one always goes...
    EXPECT_TRUE(Contains(plain.out, "href=\"JAVASCRIPT:x\""));  // ...the test is case-sensitive
    EXPECT_FALSE(Contains(plain.out, "name=\"about\""));

    // 0x800 keeps a page's own mark as the element's id.
    const Result kept = ProcessPage(page, 0x0800);
    ASSERT_TRUE(kept.ok);
    EXPECT_TRUE(Contains(kept.out, "<span mql=\"9-9\">")) << kept.out;
}

// Removing scripts leaves nothing that a browser would run when the stored page is opened.
TEST(WebPageProcessorTest, RemovingScriptsRemovesEverythingThatRuns) {
    const std::string page =
        "<html><head><title>t</title><meta http-equiv=\"refresh\" content=\"0;url=javascript:go()\"></head>"
        "<body onload=\"boot()\"><img src=\"x.png\" onerror=\"alert(1)\" alt=\"pic\">"
        "<div OnMouseOver=\"h()\" class=\"c\">d</div><embed src=\"movie.swf\"><object "
        "data=\"m.swf\"><p>flash</p></object>"
        "<a href=\" JaVaScRiPt:alert(2)\">one</a><a href=\"vbscript:msgbox(3)\">two</a>"
        "<a href=\"java\tscript:alert(4)\">three</a><form action=\"VBScript:x\"><input "
        "formaction=\"javascript:y\"></form>"
        "<iframe src=\"JAVASCRIPT:z\"></iframe><a href=\"page.html\" title=\"kept\">four</a></body></html>";
    const struct {
        const char* part;
        bool present;
    } cases[] = {
        {"boot", false},
        {"alert(1)", false},
        {"alert(2)", false},
        {"onerror", false},
        {"h()", false},
        {"class=\"c\"", true},
        {"alt=\"pic\"", true},
        {"<embed", false},
        {"movie.swf", false},
        {"<object", false},
        {"flash", false},
        {"javascript:", false},  // javascript: and vbscript: in any letter case
        {"JAVASCRIPT:", false},
        {"vbscript:", false},
        {"VBScript:", false},
        {"=\"java", false},  // libtidy writes the tab as "%20": an address of the page's folder
        {"msgbox", false},
        {"go()", false},
        {"<iframe", true},
        {"/page.html\"", true},
        {"title=\"kept\"", true},
        {"four", true},
    };
    // The web constructor's flags and the download item's with "Remove scripts" on.
    for (int32_t flags : {0x11D1, 0x16EF | WPF_DROP_SCRIPTS}) {
        const Result r = ProcessPage(page, flags, (flags & WPF_RECORD_ELEMENTS) != 0);
        ASSERT_TRUE(r.ok) << r.error.ToUtf8();
        for (const auto& c : cases)
            EXPECT_EQ(Contains(r.out, c.part), c.present) << flags << ": " << c.part << "\n" << r.out;
    }

    // Without it, scripts stay.
    const Result kept = ProcessPage(page, 0x16EF, true);
    ASSERT_TRUE(kept.ok);
    for (const char* part : {"onerror=\"alert(1)\"", "onload=\"boot()\"", "<embed", "vbscript:msgbox(3)"})
        EXPECT_TRUE(Contains(kept.out, part)) << part;
}

// The page is stored in UTF-8: no meta element may name the set it was downloaded in.
TEST(WebPageProcessorTest, MetaElementsDeclareUtf8) {
    const struct {
        const char* meta;
        const char* expected;
    } cases[] = {
        {"<meta charset=\"windows-1251\">", "<meta charset=\"utf-8\""},
        {"<meta charset=Shift_JIS>", "<meta charset=\"utf-8\""},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\""},
        {"<meta content=\"application/xhtml+xml;charset=koi8-r\" http-equiv=\"content-type\">",
         "<meta content=\"application/xhtml+xml; charset=utf-8\" http-equiv=\"content-type\""},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html\">",
         "<meta http-equiv=\"Content-Type\" content=\"text/html\""},
        {"<meta name=\"description\" content=\"pages in charset=latin1\">", "content=\"pages in charset=latin1\""},
    };
    for (const auto& c : cases) {
        // In the head, where libtidy mends the first one, and in the body, where it leaves them.
        const std::string page =
            std::string("<html><head>") + c.meta + "<title>t</title></head><body><p>x</p>" + c.meta + "</body></html>";
        for (int32_t flags : {0x0000, 0x16EF}) {
            const Result r = ProcessPage(page, flags, (flags & WPF_RECORD_ELEMENTS) != 0);
            ASSERT_TRUE(r.ok) << r.error.ToUtf8();
            EXPECT_TRUE(Contains(r.out, c.expected)) << c.meta << "\n" << r.out;
            for (const char* other : {"1251", "Shift_JIS", "charset=koi8-r\""})
                EXPECT_FALSE(Contains(r.out, other)) << c.meta << "\n" << r.out;
        }
    }
}

TEST(WebPageProcessorTest, TextWrappingLeavesScriptsStylesCommentsAndAttributesAlone) {
    std::string page =
        "<html><head><title>x</title></head><body>\r\n <p>Hello <b>world</b></p>\n"
        "<!-- a > b --><style>p{color:red}</style><script>if (a < b && c > d) x();</script>"
        "<a title=\"x>y\">link</a> tail</body></html>";
    mq::WrapBodyTexts(page);
    EXPECT_TRUE(Contains(page, "<p><mql_text>Hello </mql_text><b><mql_text>world</mql_text></b></p>"));
    EXPECT_TRUE(Contains(page, "<body>\r\n <p>"));  // blank runs stay as they are
    EXPECT_TRUE(Contains(page, "<!-- a > b -->"));
    EXPECT_TRUE(Contains(page, "<style>p{color:red}</style>"));
    EXPECT_TRUE(Contains(page, "<script>if (a < b && c > d) x();</script>"));
    EXPECT_TRUE(Contains(page, "<a title=\"x>y\"><mql_text>link</mql_text></a><mql_text> tail</mql_text></body>"));

    std::string noBody = "<p>text</p>";
    mq::WrapBodyTexts(noBody);
    EXPECT_EQ(noBody, "<p>text</p>");
}

TEST(WebPageProcessorTest, ElementMapIdsOrderAndTexts) {
    const std::string page =
        "<html><head><title>T</title></head><body><div id=\"a\"><p>first para</p><p>second para</p></div>"
        "<table><tr><td>cell</td></tr></table><br><p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p><p>7</p>"
        "<p>8</p><p>9</p><p>ten</p></body></html>";
    const Result r = ProcessPage(page, 0x16EF, true);
    ASSERT_TRUE(r.ok) << r.error.ToUtf8();

    // Keys in ordinal order: 1-1-2-10 sorts before 1-1-2-2.
    std::vector<CString> keys;
    for (const auto& [id, text] : r.map) keys.push_back(id);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    const auto ten = r.map.find(CString(u"1-1-2-13"));
    ASSERT_NE(ten, r.map.end());
    EXPECT_EQ(ten->second.m_strTagName, CString(u"p"));
    EXPECT_LT(CString(u"1-1-2-13"), CString(u"1-1-2-2"));

    ASSERT_TRUE(r.map.count(CString(u"1-1")));
    EXPECT_EQ(r.map.at(CString(u"1-1")).m_strTagName, CString(u"html"));
    // The body keeps its texts but not its markup; tr and br are not recorded.
    const CElementText& body = r.map.at(CString(u"1-1-2"));
    EXPECT_EQ(body.m_strTagName, CString(u"body"));
    EXPECT_TRUE(body.m_strMarkup.IsEmpty());
    EXPECT_FALSE(body.m_Pieces.empty());
    for (const auto& [id, text] : r.map) {
        EXPECT_NE(text.m_strTagName, CString(u"tr"));
        EXPECT_NE(text.m_strTagName, CString(u"br"));
    }

    // A div's pieces: every text below it, with the id of the element that holds it.
    const CElementText& div = r.map.at(CString(u"1-1-2-1"));
    EXPECT_EQ(div.m_strTagName, CString(u"div"));
    EXPECT_TRUE(div.m_strMarkup.ToString().Left(5) == u"<div ");
    ASSERT_EQ(div.m_Pieces.size(), 2u);
    EXPECT_EQ(div.m_Pieces.front(), CStringPair(CString(u"first para"), CString(u"1-1-2-1-1-1")));
    EXPECT_EQ(div.m_Pieces.back(), CStringPair(CString(u"second para"), CString(u"1-1-2-1-2-1")));
    EXPECT_EQ(r.map.at(CString(u"1-1-2-1-1-1")).m_strTagName, CString(u"mql_text"));

    // The head text is the head's markup.
    EXPECT_EQ(r.head.Left(6), CString(u"<head>"));
    EXPECT_GE(r.head.Find(u"<title>T</title>"), 0);

    // Without an element map nothing is recorded.
    CWebPageProcessor processor;
    std::string again = page, out;
    ASSERT_TRUE(processor.Process(again, out, 0x16EF));
    EXPECT_TRUE(processor.m_ElementTexts.empty());
    EXPECT_TRUE(processor.m_strShortText.empty());
}

TEST(WebPageProcessorTest, ShortText) {
    const std::string long1(60, 'a');
    const std::string long2(50, 'b');
    const std::string page = "<html><body><div><p>" + long1 + "</p><p>" + long2 + "</p><p>tiny</p></div></body></html>";

    // Minimum 100: no piece is long enough.
    EXPECT_EQ(ProcessPage(page, 0x16EF, true, 100).shortText, "");
    // Minimum 40: both pieces are taken and joined; the html element comes first and holds them.
    EXPECT_EQ(ProcessPage(page, 0x16EF, true, 40).shortText, long1 + " " + long2 + "...");

    // A text of 300 characters ends with "..." although it was not cut; entities are decoded.
    const std::string words(290, 'w');
    const Result decoded =
        ProcessPage("<html><body><p>&amp;lt;" + words + "&nbsp;&quot;x</p></body></html>", 0x16EF, true, 40);
    EXPECT_EQ(decoded.shortText, "<" + words + " \"x...");

    // The maximum cuts the text and never splits a character.
    CWebPageProcessor processor;
    processor.m_nShortTextMax = 101;
    std::string page2 = "<html><body><p>" + std::string(100, 'z') + "\xF0\x9F\x98\x80 and more text</p></body></html>";
    std::string out;
    CElementTextMap map;
    ASSERT_TRUE(processor.Process(page2, out, 0x16EF, &map));
    EXPECT_EQ(processor.m_strShortText, std::string(100, 'z') + "...");
}

TEST(WebPageProcessorTest, ReplaceEntities) {
    CWebPageProcessor processor;
    EXPECT_EQ(processor.ReplaceEntities("&amp;lt;"), "<");
    EXPECT_EQ(processor.ReplaceEntities("a&nbsp;b"), "a b");
    EXPECT_EQ(processor.ReplaceEntities("&copy;&#169;&reg;&middot;&dot;&#34;&apos;&gt;"),
              "\xC2\xA9\xC2\xA9\xC2\xAE\xC2\xB7\xC2\xB7\"'>");
    EXPECT_EQ(processor.ReplaceEntities("plain"), "plain");
    EXPECT_EQ(processor.m_EntityTable.size(), 17u);
}

// ---- Addresses, images and file names ----

TEST(WebPageProcessorTest, BaseUrlAndRelativeAddresses) {
    CWebPageProcessor processor;
    processor.SetBaseUrl(CString(u"http://h:8080/dir/page.html?x=1"));
    EXPECT_EQ(processor.m_strBaseUrl, CString(u"http://h:8080/dir/"));
    const TextCase cases[] = {
        {u"img/a.gif", u"http://h:8080/dir/img/a.gif"},
        {u"./img/a.gif", u"http://h:8080/dir/img/a.gif"},
        {u"/img/a.gif", u"http://h:8080/img/a.gif"},
        {u"../x/a.gif", u"http://h:8080/x/a.gif"},
        {u"../../../a.gif", u"http://h:8080/a.gif"},
        {u"//cdn.example.org/x.gif", u"http://cdn.example.org/x.gif"},
        {u"?page=2", u"http://h:8080/dir/page.html?page=2"},
        {u"mailto:a@b.c", u"mailto:a@b.c"},
        {u"data:image/png;base64,AAAA", u"data:image/png;base64,AAAA"},
        {u"https://other/x", u"https://other/x"},
        {u"#top", u"#top"},
        {u"", u""},
    };
    for (int round = 0; round < 2; ++round) {  // the second time from what the processor remembers
        for (const TextCase& c : cases) {
            CString url(c.input);
            processor.MakeAbsoluteUrl(url);
            EXPECT_EQ(url, CString(c.expected)) << CString(c.input).ToUtf8();
        }
    }

    processor.SetBaseUrl(CString(u"http://h/a.b/d"));  // a last segment without a dot is a folder
    EXPECT_EQ(processor.m_strBaseUrl, CString(u"http://h/a.b/d/"));
    CString resolvedAgain(u"img/a.gif");  // against the new address, not the one remembered
    processor.MakeAbsoluteUrl(resolvedAgain);
    EXPECT_EQ(resolvedAgain, CString(u"http://h/a.b/img/a.gif"));
    processor.SetBaseUrl(CString(u"not an address"));
    EXPECT_TRUE(processor.m_strBaseUrl.IsEmpty());
    CString untouched(u"x.gif");
    processor.MakeAbsoluteUrl(untouched);
    EXPECT_EQ(untouched, CString(u"x.gif"));
}

TEST(WebPageProcessorTest, ImagesAndResources) {
    EXPECT_TRUE(CWebPageProcessor::IsImageUrl(CString(u"A.GIF")));
    EXPECT_TRUE(CWebPageProcessor::IsImageUrl(CString(u"x/y.png")));
    EXPECT_FALSE(CWebPageProcessor::IsImageUrl(CString(u"photo.jpeg")));
    EXPECT_FALSE(CWebPageProcessor::IsImageUrl(CString(u"a.gif?x=1")));

    CWebPageProcessor processor;
    processor.SetBaseUrl(CString(u"http://h/dir/page.html"));
    CResourceMap map;
    EXPECT_FALSE(processor.AddResource(CString(u"a.gif"), &map, true));  // no images folder yet
    processor.SetImagesFolder(WIM_LOCAL, CString(u"images"));
    EXPECT_EQ(processor.m_strImagesFolder, CString(u"images/"));
    EXPECT_TRUE(processor.AddResource(CString(u"img/a.gif"), &map, true));
    EXPECT_FALSE(processor.AddResource(CString(u"img/a.gif"), &map, true));  // once
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, CString(u"dir-img-a.gif"));
    EXPECT_EQ(map.begin()->second, CStringPair(CString(u"images/dir-img-a.gif"), CString(u"http://h/dir/img/a.gif")));

    // A name from outside stays one component inside the images folder.
    const CString hostile(u"..\\..\\x.png");
    EXPECT_TRUE(processor.AddResource(CString(u"http://h/a.png"), &map, true, &hostile));
    EXPECT_TRUE(processor.AddResource(hostile, &map, true));
    EXPECT_TRUE(processor.AddResource(CString(u"http://h/%2e%2e/%2E%2E/y.png"), &map, true));
    for (const auto& [name, resource] : map) {
        EXPECT_EQ(name.Find(u'/'), -1);
        EXPECT_EQ(name.Find(u'\\'), -1);
        EXPECT_NE(name, CString(u".."));
        EXPECT_EQ(resource.m_strFirst.Left(7), CString(u"images/"));
        EXPECT_EQ(resource.m_strFirst.Mid(7).Find(u'/'), -1);
    }
    const CString dots(u"..");
    EXPECT_FALSE(processor.AddResource(CString(u"http://h/b.png"), &map, true, &dots));  // not an image name

    // Only http and https images are recorded; long names are capped.
    EXPECT_FALSE(processor.AddResource(CString(u"file:///etc/x.png"), &map, true));
    EXPECT_FALSE(processor.AddResource(CString(u"ftp://h/x.png"), &map, true));
    EXPECT_TRUE(processor.AddResource(CString(u"http://h/" + std::u16string(400, u'n') + u".png"), &map, true));
    for (const auto& [name, resource] : map) EXPECT_LE(name.ToUtf8().size(), 255u);

    // Images modes while emitting.
    const std::string page = "<html><head><base href=\"http://h/\"></head><body><img src=\"p/i.png\"></body></html>";
    const struct {
        int32_t mode;
        const char* expected;
    } modes[] = {
        {WIM_LOCAL, "src=\"images/dir-p-i.png\""},
        {WIM_ABSOLUTE, "src=\"http://h/dir/p/i.png\""},
        {WIM_KEEP, "src=\"p/i.png\""},
    };
    for (const auto& m : modes) {
        CWebPageProcessor p;
        p.SetBaseUrl(CString(u"http://h/dir/page.html"));
        p.SetImagesFolder(m.mode, CString(u"images"));
        std::string in = page, out;
        ASSERT_TRUE(p.Process(in, out, 0x0C));
        EXPECT_TRUE(Contains(out, m.expected)) << m.mode << "\n" << out;
        EXPECT_EQ(Contains(out, "<base"), m.mode != WIM_LOCAL);
        ASSERT_EQ(p.m_Resources.size(), 1u);
    }
    CWebPageProcessor removing;
    removing.SetImagesFolder(WIM_REMOVE, CString(u"images"));
    std::string in = page, out;
    ASSERT_TRUE(removing.Process(in, out, 0x0F));
    EXPECT_FALSE(Contains(out, "<img"));
}

TEST(WebPageProcessorTest, MakeFileName) {
    const TextCase cases[] = {
        {u"http://www.h.com/a/b.htm", u"www-h-com--a-b-htm.html"},
        {u"http://www.h.com/", u"www-h-com.html"},
        {u"https://h.com", u"h-com.html"},
        {u"http://h.com/a%3Cb%3E/c?x=1", u"h-com--a%3Cb%3E-c.html"},
        {u"no address", u""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(CWebPageProcessor::MakeFileName(CString(c.input)), CString(c.expected)) << CString(c.input).ToUtf8();
    const CString longName = CWebPageProcessor::MakeFileName(CString(u"http://h.com/" + std::u16string(600, u'x')));
    EXPECT_LE(longName.ToUtf8().size(), 255u);
    EXPECT_EQ(longName.Right(5), CString(u".html"));
}

// A record whose markup stays a stretch of the emitted page reads exactly as one that copies it.
TEST(WebPageProcessorTest, RecordInThePageEqualsACopiedRecord) {
    const std::string cases[] = {
        "&nbsp;",
        "<br />",
        " <br> ",
        "<p mql=\"1\">x</p>",
        "<i mql=\"1-1-2-3\">exactly 32 bytes</i>",
        "<i mql=\"1-1-2-3\">exactly 33 bytes.</i>",
        "\n  <div mql=\"1-1\">some longer text in a division</div>\r\n\t ",
        "<p mql=\"1\">Gr\xC3\xB6\xC3\x9F\x65 \xE2\x80\x94 \xF0\x9F\x98\x80 and more text after it</p>",
        "<x&y mql=\"1\">a name cut at an ampersand, long</x&y>",
        "<abcdefghijklmnopqrstuvwxyzabcdefghij",
        "<tr mql=\"1-2\"><td>a cell with text long enough</td></tr>",
        "<TR mql=\"1-2\"><td>a cell with text long enough</td></TR>",
        "<!-- a comment that is long enough to be long -->",
        "just some text without any tag at all, quite long",
        "text before <b mql=\"1\">bold text long enough to count</b>",
        "<div\tmql=\"1\">a tab after the name, and text</div>",
    };
    for (const std::string& markup : cases) {
        const auto page = std::make_shared<const std::string>("<html>" + markup + "</html>");
        CElementText copied;
        CElementText shared;
        const bool copiedOk = mq::MakeElementRecord(markup, copied);
        ASSERT_EQ(mq::MakeElementRecordInPage(page, 6, 6 + markup.size(), shared), copiedOk) << markup;
        if (!copiedOk) continue;
        EXPECT_EQ(shared.m_strTagName, copied.m_strTagName) << markup;
        EXPECT_EQ(shared.m_strMarkup.ToString(), copied.m_strMarkup.ToString()) << markup;
    }
}

// ---- Element texts in one walk and by a second pass ----

// The texts collected while the page is emitted equal, byte for byte, those of tidying every
// element's markup again.
void ExpectSameMapBothWays(const std::string& page, int32_t flags, const std::string& what) {
    CElementTextMap maps[2];
    std::string shortTexts[2];
    for (int way = 0; way < 2; ++way) {
        CWebPageProcessor processor;
        processor.m_nMinTextLength = 40;
        processor.m_bCollectTextsInOneWalk = way == 0;
        processor.SetBaseUrl(CString(u"http://h/x/y.html"));
        std::string in = page, out;
        ASSERT_TRUE(processor.Process(in, out, flags, &maps[way])) << what;
        shortTexts[way] = processor.m_strShortText;
    }
    ASSERT_EQ(maps[0].size(), maps[1].size()) << what;
    for (auto a = maps[0].begin(), b = maps[1].begin(); a != maps[0].end(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first) << what;
        EXPECT_EQ(a->second.m_strTagName, b->second.m_strTagName) << what << " " << a->first.ToUtf8();
        EXPECT_EQ(a->second.m_strMarkup, b->second.m_strMarkup) << what << " " << a->first.ToUtf8();
        EXPECT_TRUE(a->second.m_Pieces == b->second.m_Pieces) << what << " " << a->first.ToUtf8();
    }
    EXPECT_EQ(shortTexts[0], shortTexts[1]) << what;
}

TEST(WebPageProcessorTest, OneWalkGivesTheSecondPassMap) {
    const std::string pages[] = {
        // preformatted text with markup, blank texts and a first line break
        "<html><body><p>Intro <b>bold</b> text.</p><pre>line one\n  <b>x</b> line two\n</pre>"
        "<pre>\n<code><span>c</span>\n<span>d</span> <i> </i></code></pre><pre><code>a\tb  "
        "c\nmore</code></pre></body></html>",
        // bare ampersands, entities written as text, non-breaking spaces
        "<html><body><p>AT&amp;T &amp;copy; x &amp;nbsp; R&amp;D &amp;amp;lt; a &amp;&amp; b</p>"
        "<pre>if (a &amp;&amp;b) f(&amp;ctx);\n&amp;copy;  two\n</pre><p>&amp;nbsp;</p>"
        "<table><tr><td>&nbsp;</td><td> &nbsp; </td><td>a&nbsp;</td></tr></table>"
        "<p><b>x</b>&nbsp;<i>y</i> &nbsp;<span>z</span></p><p>&nbsp;</p></body></html>",
        // lists, tables, forms, definitions, unknown tags, comments, scripts and styles in the body
        "<html><head><title>t</title><style>h1{}</style></head><body><ul><li>one</li><li>two<ul><li>three</li></ul></"
        "li></ul>"
        "<table><caption>cap</caption><thead><tr><th>h</th></tr></thead><tbody><tr><td>c1</td><td><p>c2</p></td></tr>"
        "</tbody></table><select><option>o1</option><optgroup label=\"g\"><option>o2</option></optgroup></select>"
        "<dl><dt>term</dt><dd>definition</dd></dl><p>before<foo>inside</foo>after</p><!-- note -->"
        "<div><style>p{}</style>styled</div><script>var s = '<b>';</script><noscript>no script</noscript>"
        "<textarea>typed\n  text</textarea><details><summary>sum</summary>more</details>"
        "<p>A long paragraph of text that is certainly longer than forty characters, for the short text.</p>"
        "</body></html>",
    };
    int n = 0;
    for (const std::string& page : pages) {
        for (int32_t flags : {0x16EF, 0x06EF, 0x17FF})
            ExpectSameMapBothWays(page, flags, "page " + std::to_string(n) + " flags " + std::to_string(flags));
        ++n;
    }

    // Documentation shipped on this machine, when there is some.
    std::vector<std::filesystem::path> docs;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto ext = it->path().extension();
        if ((ext == ".html" || ext == ".htm") && it->is_regular_file(error) && it->file_size(error) < 64 * 1024)
            docs.push_back(it->path());
    }
    std::sort(docs.begin(), docs.end());
    for (size_t i = 0; i < docs.size() && i < 12; ++i) {
        std::ifstream in(docs[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty()) ExpectSameMapBothWays(text.str(), 0x16EF, docs[i].string());
    }
}

// ---- Robustness ----

TEST(WebPageProcessorTest, HostilePagesFailCleanlyOrGiveAResult) {
    // Nested deeper than the parser can bear: refused before libtidy sees it.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    deep += "x";
    Result r = ProcessPage(deep, 0x16EF, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, CString(u"The page is nested too deeply to be processed."));
    EXPECT_EQ(mq::MeasureNestingDepth(deep, CWebPageProcessor::kMaxNestingDepth),
              CWebPageProcessor::kMaxNestingDepth + 1);

    // Elements whose end tag may be left out do not nest.
    std::string cells = "<table><tr>";
    std::string paragraphs;
    for (int i = 0; i < 2000; ++i) {
        cells += "<td>c";
        paragraphs += "<p>p";
    }
    EXPECT_LE(mq::MeasureNestingDepth(cells + paragraphs, 10000), 5);
    r = ProcessPage("<html><body>" + cells + "</table>" + paragraphs + "</body></html>", 0x16EF, true);
    EXPECT_TRUE(r.ok) << r.error.ToUtf8();

    // Closing tags that open nothing do not hide the depth; comments and scripts do not count.
    std::string sneaky;
    for (int i = 0; i < 2000; ++i) sneaky += "<div></span>";
    EXPECT_GT(mq::MeasureNestingDepth(sneaky, CWebPageProcessor::kMaxNestingDepth),
              CWebPageProcessor::kMaxNestingDepth);
    EXPECT_EQ(mq::MeasureNestingDepth("<div><!-- <div><div> --><script>'<div>'</script><br><img src=x></div>", 100), 1);

    // 4 MiB of text nested 300 deep: every element holds the text, past the markup budget.
    std::string heavy = "<html><body>";
    for (int i = 0; i < 300; ++i) heavy += "<div>";
    heavy += std::string(4 * 1024 * 1024, 'x');
    for (int i = 0; i < 300; ++i) heavy += "</div>";
    heavy += "</body></html>";
    r = ProcessPage(heavy, 0x16EF, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, CString(u"The page is too large to be processed."));
    EXPECT_TRUE(r.map.empty());
    EXPECT_TRUE(r.out.empty());      // never a truncated page
    r = ProcessPage(heavy, 0x11D1);  // without the element texts it is an ordinary page
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(Contains(r.out, "</body></html>"));

    // Markup that sends libtidy into a loop that allocates without end (libtidy ends the program
    // when an allocation fails): the pass is abandoned at the memory budget.
    const std::string looping =
        "<html><head><title>t</title></head><body><p>before</p><tr><noscript><dt></table><p>after</p></body></html>";
    r = ProcessPage(looping, 0x16EF, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, CString(u"The page could not be cleaned."));
    CWebPageProcessor tidyOnly;
    std::string tidied = "unchanged";
    EXPECT_FALSE(tidyOnly.RunTidy(looping, tidied, 0));
    EXPECT_EQ(tidied, "unchanged");

    // Invalid UTF-8, an empty body, a zero byte, an empty page.
    r = ProcessPage("<html><body><p>bad \xC3\x28 \xFF\xFE bytes</p></body></html>", 0x16EF, true);
    EXPECT_TRUE(r.ok);
    r = ProcessPage("<html><body></body></html>", 0x16EF, true);
    EXPECT_TRUE(r.ok);
    r = ProcessPage(std::string("<html><body><p>a\0b</p><p>after the zero</p></body></html>", 56), 0x16EF, true);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(Contains(r.out, "after the zero"));
    r = ProcessPage("", 0x16EF, true);
    EXPECT_FALSE(r.ok);
}

std::string Repeat(std::string_view unit, int times) {
    std::string text;
    text.reserve(unit.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// Shapes that libtidy nests far deeper than their tags seem to (each cost libtidy minutes of
// CPU at this size), beside shapes of ordinary pages that must pass.
TEST(WebPageProcessorTest, NestingIsCountedAsLibtidyNests) {
    const CString tooDeep(u"The page is nested too deeply to be processed.");
    const struct {
        const char* what;
        std::string page;
        bool refused;
    } cases[] = {
        // A title's text ends at the next tag: the divs after it nest.
        {"title, then divs", "<html><head><title>t" + Repeat("<div>", 200000) + "</title></head></html>", true},
        {"textarea, then divs", "<html><body><textarea>t" + Repeat("<div>", 2000) + "</textarea></body></html>", true},
        // An end tag of a text-level element closes no block: the b opens again inside each div.
        {"b reopened between divs", "<html><body>" + Repeat("<b><div></b>", 100000) + "</body></html>", true},
        {"font around divs", "<html><body>" + Repeat("<font>x<div></font>", 2000) + "</body></html>", true},
        // libtidy puts a table around a cell outside one, and a list around an item.
        {"cells outside a table", "<html><body>" + Repeat("<td><div>", 400) + "</body></html>", true},
        {"items outside a list", "<html><body>" + Repeat("<li><div>", 600) + "</body></html>", true},
        {"end tags inside a table", "<html><body>" + Repeat("<div><table><tr><td></div>", 300) + "</body></html>",
         true},
        // Ordinary pages: end tags left out where HTML allows it, links and bold text not closed.
        {"open cells, items, paragraphs",
         "<html><body><table>" + Repeat("<tr><td>a<td><b>b</b>", 3000) + "</table><ul>" +
             Repeat("<li><a href=x>l", 3000) + "</ul>" + Repeat("<p>p<b>bold", 100) + "<dl>" +
             Repeat("<dt>t<dd>d", 3000) + "</dl></body></html>",
         false},
        {"fonts left open in cells",
         "<html><body>" + Repeat("<table><tr><td><font face=\"a\">x</td><td><font>y</td></tr></table>", 2000) +
             "<table>" + Repeat("<tr><td><font size=2>z", 2000) + "</table></body></html>",
         false},
        {"misnested text-level elements", "<html><body>" + Repeat("<p><b><i>x</b></i>", 5000) + "</body></html>",
         false},
        {"a thousand closed divs",
         "<html><body>" + Repeat("<div>", 1000) + "x" + Repeat("</div>", 1000) + "</body></html>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            mq::MeasureNestingDepth(c.page, CWebPageProcessor::kMaxNestingDepth) > CWebPageProcessor::kMaxNestingDepth,
            c.refused)
            << c.what;
        const Result r = ProcessPage(c.page, 0x11D1);
        EXPECT_EQ(r.ok, !c.refused) << c.what << ": " << r.error.ToUtf8();
        if (c.refused) {
            EXPECT_EQ(r.error, tooDeep) << c.what;
        }
    }
}

// Past its CPU time libtidy's pass is abandoned and the page fails cleanly, whatever its shape.
TEST(WebPageProcessorTest, TidyTimeBudget) {
    std::string page = "<html><head><title>big</title></head><body>";
    while (page.size() < 2u * 1024 * 1024)
        page += "<div class=\"row\"><p>Some text of a paragraph with a <a href=\"l.html\">link</a>.</p></div>\n";
    page += "</body></html>";
    const CString tooSlow(u"The page could not be cleaned in the time allowed.");
    for (bool withMap : {false, true}) {
        CWebPageProcessor processor;
        processor.SetTidyTimeBudget(std::chrono::milliseconds(1));
        std::string in = page, out;
        CElementTextMap map;
        EXPECT_FALSE(processor.Process(in, out, 0x16EF, withMap ? &map : nullptr));
        EXPECT_EQ(processor.m_strLastErrorText, tooSlow);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(map.empty());
        EXPECT_TRUE(processor.m_ElementTexts.empty());
    }
    CWebPageProcessor tidyOnly;
    tidyOnly.SetTidyTimeBudget(std::chrono::milliseconds(1));
    std::string tidied = "unchanged";
    EXPECT_FALSE(tidyOnly.RunTidy(page, tidied, 0));
    EXPECT_EQ(tidied, "unchanged");
    EXPECT_EQ(tidyOnly.m_strLastErrorText, tooSlow);
    // The same processor with the budget lifted, and the default budget, take the page.
    tidyOnly.SetTidyTimeBudget(std::chrono::milliseconds(0));
    EXPECT_TRUE(tidyOnly.RunTidy(page, tidied, 0));
    EXPECT_TRUE(ProcessPage(page, 0x16EF, true).ok);
}

TEST(WebPageProcessorTest, LargePageIsProcessedWhole) {
    std::string page = "<html><head><title>big</title></head><body>";
    while (page.size() < 20u * 1024 * 1024)
        page += "<div class=\"row\"><p>Some text of a paragraph with a <a href=\"l.html\">link</a>.</p></div>\n";
    page += "<p id=\"last\">the end</p></body></html>";
    const Result r = ProcessPage(page, 0x11D1);
    ASSERT_TRUE(r.ok) << r.error.ToUtf8();
    EXPECT_TRUE(Contains(r.out, "the end"));
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "</body></html>");
}

void* ProcessOnSmallStack(void* argument) {
    auto* result = static_cast<Result*>(argument);
    std::string page = "<html><body>";
    for (int i = 0; i < 500; ++i) page += "<div><span>";
    page += "deep";
    for (int i = 0; i < 500; ++i) page += "</span></div>";
    page += "</body></html>";
    *result = ProcessPage(page, 0x11D1);
    return nullptr;
}

TEST(WebPageProcessorTest, DeepPageFromASmallStack) {
    // The processor runs libtidy on a large stack of its own whatever thread calls it.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    Result result;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &ProcessOnSmallStack, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(result.ok) << result.error.ToUtf8();
    EXPECT_TRUE(Contains(result.out, "deep"));
}

// Touches about `bytes` of stack below the caller; returns the number of frames it took.
size_t TouchStack(size_t bytes) {
    volatile char block[16 * 1024];
    block[0] = 1;
    if (bytes <= sizeof block) return block[0];
    // The read after the call keeps this frame alive while the deeper ones are made.
    return TouchStack(bytes - sizeof block) + static_cast<size_t>(block[0]);
}

TEST(RunWithStackTest, WorkHasTheStackAndItsExceptionsReachTheCaller) {
    constexpr size_t kStack = 32u * 1024u * 1024u;
    for (int round = 0; round < 3; ++round) {
        size_t stackSize = 0;
        size_t touched = 0;
        ASSERT_TRUE(mq::RunWithStack(kStack, [&] {
            pthread_attr_t attributes;
            ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
            pthread_attr_getstacksize(&attributes, &stackSize);
            pthread_attr_destroy(&attributes);
            touched = TouchStack(24u * 1024u * 1024u);  // far more than a default thread's 8 MiB
        }));
        EXPECT_GE(stackSize, kStack);
        EXPECT_EQ(touched, 24u * 64u);
        // A stack overflow there still reaches the crash handler, on a stack of its own.
        bool altStack = false;
        ASSERT_TRUE(mq::RunWithStack(kStack, [&] {
            stack_t current{};
            altStack = sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
        }));
        EXPECT_TRUE(altStack);
        EXPECT_THROW(mq::RunWithStack(kStack, [] { throw std::runtime_error("from the work"); }), std::runtime_error);
    }
}

TEST(RunWithStackTest, CallsFromManyThreadsAtOnceEachRunTheirOwnWork) {
    constexpr int kThreads = 12;  // more than the idle threads kept
    constexpr int kCalls = 25;
    std::atomic<int> done{0};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int call = 0; call < kCalls; ++call) {
                int value = 0;
                const bool ran = mq::RunWithStack(CWebPageProcessor::kWorkerStackBytes, [&] {
                    const int now = ++inside;
                    for (int seen = mostInside.load(); now > seen && !mostInside.compare_exchange_weak(seen, now);) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    value = t * 1000 + call;
                    --inside;
                });
                if (ran && value == t * 1000 + call) ++done;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(done.load(), kThreads * kCalls);
    EXPECT_GT(mostInside.load(), 1);  // the callers did not wait for each other
}

TEST(WebPageProcessorTest, StopFlagEndsProcessing) {
    std::atomic<bool> stop{true};
    CWebPageProcessor processor;
    processor.SetStopFlag(&stop);
    std::string page = "<html><body><p>x</p></body></html>", out;
    CElementTextMap map;
    EXPECT_FALSE(processor.Process(page, out, 0x16EF, &map));
    EXPECT_FALSE(processor.m_strLastErrorText.IsEmpty());
    EXPECT_TRUE(out.empty());
}

// ---- Downloads ----

TEST(WebPageProcessorTest, DownloadDecodesAndReportsErrors) {
    CWebPageProcessor processor;
    processor.SetProxy(true, CString(u"user:name"), CString(u"secret"));
    CDownloadRequest seen;
    CDownloadReply reply;
    processor.SetDownloadFunction([&](const CDownloadRequest& request) {
        seen = request;
        return reply;
    });

    std::string page = "unchanged";
    EXPECT_FALSE(processor.DownloadPage(CString(), page));  // an empty address attempts nothing
    EXPECT_EQ(page, "unchanged");

    const struct {
        std::string body;
        const char16_t* charset;
        bool isUtf8;
        std::string expected;
    } cases[] = {
        {"caf\xC3\xA9", u"utf-8", true, "caf\xC3\xA9"},
        {"caf\xE9", u"iso-8859-1", false, "caf\xC3\xA9"},
        {"\xCF\xF0\xE8", u"windows-1251", false, "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"caf\xE9 \x80", u"", false, "caf\xC3\xA9 \xE2\x82\xAC"},  // no charset, not UTF-8: Windows-1252
        {"caf\xE9", u"no-such-charset", false, "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        reply = CDownloadReply();
        reply.m_bReceived = true;
        reply.m_body = c.body;
        reply.m_strCharset = c.charset;
        reply.m_bIsUtf8 = c.isUtf8;
        ASSERT_TRUE(processor.DownloadPage(CString(u"http://h/"), page));
        EXPECT_EQ(page, c.expected) << CString(c.charset).ToUtf8();
    }
    EXPECT_EQ(seen.m_strUrl, CString(u"http://h/"));
    EXPECT_TRUE(seen.m_bUseProxy);
    EXPECT_EQ(seen.m_strProxyLogin, CString(u"user:name"));

    reply = CDownloadReply();
    reply.m_nResultCode = 22;
    reply.m_strErrorText = u"HTTP response code said error";
    EXPECT_FALSE(processor.DownloadPage(CString(u"http://h/missing"), page));
    EXPECT_EQ(processor.m_nLastErrorCode, 22);
    EXPECT_EQ(processor.m_strLastErrorText, CString(u"HTTP response code said error"));

    // A file is written unchanged; its text stops at the first zero byte.
    const std::string folder = mq::fs::MakeTempDirectory("mq-web");
    ASSERT_FALSE(folder.empty());
    reply = CDownloadReply();
    reply.m_bReceived = true;
    reply.m_body = std::string("GIF\0data", 8);
    std::string bytes;
    const std::string path = folder + "/x.gif";
    ASSERT_TRUE(processor.DownloadToFile(CString(u"http://h/x.gif"), CString::FromUtf8(path), &bytes));
    EXPECT_EQ(bytes, "GIF");
    std::string written;
    ASSERT_TRUE(mq::fs::ReadFile(path, written));
    EXPECT_EQ(written, std::string("GIF\0data", 8));
    // A path that cannot be written: a regular file stands where the folder should be.
    EXPECT_FALSE(processor.DownloadToFile(CString(u"http://h/x.gif"), CString::FromUtf8(path + "/y.gif")));
    mq::fs::RemoveTree(folder);
}

TEST(WebPageProcessorTest, DownloadThroughCurlReportsAClosedPort) {
    CWebPageProcessor processor;
    std::string page;
    EXPECT_FALSE(processor.DownloadPage(CString(u"http://127.0.0.1:1/"), page));
    EXPECT_EQ(processor.m_nLastErrorCode, 7);
    EXPECT_FALSE(processor.m_strLastErrorText.IsEmpty());
    EXPECT_FALSE(processor.DownloadPage(CString(u"file:///etc/passwd"), page));
    EXPECT_NE(processor.m_nLastErrorCode, 0);
    EXPECT_TRUE(page.empty());
}

}  // namespace
