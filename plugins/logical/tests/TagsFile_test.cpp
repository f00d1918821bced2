#include "TagsFile.h"
#include "PellamTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using pellam_test::ProcessPage;
using pellam_test::TagsDocument;

const CString kFile(u"News.html");

void ExpectSameTags(const CElementTextMap& actual, const CElementTextMap& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (auto a = actual.begin(), e = expected.begin(); a != actual.end(); ++a, ++e) {
        SCOPED_TRACE(e->first.ToUtf8());
        EXPECT_EQ(a->first, e->first);
        EXPECT_EQ(a->second.m_strTagName, e->second.m_strTagName);
        EXPECT_EQ(a->second.m_strMarkup.Utf8(), e->second.m_strMarkup.Utf8());
        EXPECT_TRUE(a->second.m_Pieces == e->second.m_Pieces);
    }
}

void ExpectAnswersAlike(const std::string& doc, const CString& resultName, CPreviousTags& fast, CPreviousTags& slow);

// Reads `doc` both ways, with and without markup, and expects the same outcome; also the
// detection's view of it, read both ways, answers every question alike.
void ExpectReadAlike(const std::string& doc, const CString& resultName = kFile) {
    for (const bool withMarkup : {true, false}) {
        SCOPED_TRACE(withMarkup ? "with markup" : "without markup");
        CElementTextMap scanned, parsed;
        const bool scannedOk = ReadTagsFileBytes(doc, resultName, scanned, withMarkup);
        EXPECT_EQ(scannedOk, ReadTagsFileParsed(doc, resultName, parsed, withMarkup));
        ExpectSameTags(scanned, parsed);
    }

    // The lazy reading answers only what it is asked; whether the file was XML throughout it
    // cannot tell at the start, but its answers are the parser's.
    CPreviousTags fast, slow;
    fast.Read(doc, resultName);
    slow.Read(doc, resultName, false);
    ExpectAnswersAlike(doc, resultName, fast, slow);
}

void ExpectAnswersAlike(const std::string& doc, const CString& resultName, CPreviousTags& fast, CPreviousTags& slow) {
    EXPECT_EQ(fast.BodyTexts(), slow.BodyTexts());
    CElementTextMap records;
    ReadTagsFileParsed(doc, resultName, records, false);
    // The records first: an id that is not there sends the lazy reading to the file's end.
    std::vector<CString> ids;
    for (const auto& [id, record] : records) ids.push_back(id);
    ids.insert(ids.end(), {CString(u"no-such-id"), CString()});
    for (const CString& id : ids) {
        SCOPED_TRACE(id.ToUtf8());
        CString fastText(u"?"), slowText(u"?");
        EXPECT_EQ(fast.FirstText(id, fastText), slow.FirstText(id, slowText));
        EXPECT_EQ(fastText, slowText);
        std::vector<CString> texts{CString(u"not there"), CString()};
        if (const auto record = records.find(id); record != records.end())
            for (const CStringPair& piece : record->second.m_Pieces) texts.push_back(piece.m_strFirst);
        for (const CString& text : texts) EXPECT_EQ(fast.RecordHolds(id, text), slow.RecordHolds(id, text));
        EXPECT_EQ(fast.IsBodyRecord(id), slow.IsBodyRecord(id));
    }
}

bool Scans(const std::string& doc, bool withMarkup = true) {
    CTagsFileScan scan;
    return ScanTagsFile(doc, withMarkup, scan);
}

// Pages as the page processor turns them into records, then the writer into a tags file.
TEST(TagsFileTest, WriterFilesOfRealPagesReadAsTheParserReadsThem) {
    const std::string pages[] = {
        "<html><head><title>T</title></head><body><h1>News</h1><p>Price 10 EUR today</p><div>Loose text<p>Inner "
        "<b>bold</b> tail</p></div>Body text</body></html>",
        // Escaped characters, non-ASCII text (two-, three- and four-byte), a byte order mark
        // inside a text, line breaks and tabs inside a preformatted text.
        "<html><body><p>Fish &amp; chips &lt;today&gt; \"quoted\" 'single'</p><p>caf\xC3\xA9 \xE2\x82\xAC 5 "
        "\xF0\x9F\x98\x80 and \xEF\xBB\xBFmark</p><pre>line one\n\tline two\r\nline three</pre>"
        "<ul><li>one</li><li>two <a href=\"/x?a=1&amp;b=2\">link</a></li></ul><table><tr><td>cell</td></tr></table>"
        "<div><div><div><span>deep</span> text</div> repeated</div>repeated</div></body></html>",
    };
    for (const std::string& page : pages) {
        const std::string doc = TagsDocument(kFile, ProcessPage(page));
        SCOPED_TRACE(doc);
        ASSERT_TRUE(Scans(doc));
        ASSERT_TRUE(Scans(doc, false));
        ExpectReadAlike(doc);
        ExpectReadAlike(doc, CString(u"NEWS.HTML"));
        ExpectReadAlike(doc, CString(u"Other.html"));
        CElementTextMap tags;
        ASSERT_TRUE(ReadTagsFileBytes(doc, kFile, tags, true));
        EXPECT_FALSE(tags.empty());
    }
}

// Records written directly, with texts the page processor would not produce.
TEST(TagsFileTest, WriterFilesOfAnyTextsReadAsTheParserReadsThem) {
    CElementTextMap tags;
    tags[CString(u"1")] = {CString(u"body"),
                           CString(u"<body mql=\"1\">\x01 &amp; \"</body>"),
                           {{CString(u"tab\there, line\nbreak, return\r, \x1F unit"), CString(u"1")},
                            {CString(u"<&>\"'"), CString(u"1-1")},
                            {CString(u"\u00E9\u20AC\U0001F600\uFEFF\uFFFF"), CString(u"1-2")}}};
    tags[CString(u"1-1")] = {CString(u"p"), CString(), {{CString(u"<&>\"'"), CString(u"1-1")}}};
    tags[CString(u"1-2")] = {CString(), CString(), {}};
    tags[CString(u"0")] = {CString(u"BODY"), CString(u"<p>"), {{CString(u"first body"), CString(u"0")}}};
    const std::string doc = TagsDocument(kFile, tags);
    ASSERT_TRUE(Scans(doc));
    ExpectReadAlike(doc);
    CPreviousTags previous;
    ASSERT_TRUE(previous.Read(doc, kFile));
    EXPECT_EQ(previous.BodyTexts(), std::vector<CString>{CString(u"first body")});  // the first body by id
}

std::string InFile(const std::string& items, const std::string& fileName = "News.html") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<Items>\n<File filename=\"" + fileName +
           "\" name=\"N\" elemname=\"\">\n" + items + "</File>\n</Items>\n";
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string Item(const std::string& id, const std::string& value, const std::string& html = "&lt;p&gt;") {
    return "<Item id=\"" + id + "\" tagname=\"p\" html=\"" + html + "\"><Values><Value Value=\"" + value + "\" id=\"" +
           id + "\" /></Values></Item>\n";
}

// Files in the writer's form and small departures from it. Each reads as the parser reads it;
// `scans` says whether the scan takes it (else the parser reads it).
TEST(TagsFileTest, CraftedFilesReadAsTheParserReadsThem) {
    const struct {
        const char* name;
        std::string doc;
        bool scans;
    } cases[] = {
        // The writer's form and what the scan allows in it.
        {"plain", InFile(Item("1", "a") + Item("2", "b")), true},
        {"no declaration", "<Items><File filename=\"News.html\">" + Item("1", "a") + "</File></Items>", true},
        {"any root name", "<Root x=\"1\"><File filename=\"News.html\">" + Item("1", "a") + "</File></Root>", true},
        {"file without items", "<Items><File filename=\"News.html\" /></Items>", true},
        {"file name in other case", InFile(Item("1", "a"), "nEWS.html"), true},
        {"another result's file", InFile(Item("1", "a"), "Other.html"), true},
        {"first record of an id wins", InFile(Item("1", "first") + Item("1", "second")), true},
        {"empty item and empty values",
         InFile("<Item id=\"1\" tagname=\"p\" /><Item id=\"2\" tagname=\"b\" html=\"\"><Values /></Item>"), true},
        {"missing attributes", InFile("<Item><Values><Value /><Value Value=\"v\" /></Values></Item>"), true},
        {"attributes in any order, extra ones",
         InFile("<Item html=\"h\" x=\"y\" id=\"1\" tagname=\"p\"><Values><Value id=\"1\" z=\"\" Value=\"v\" /></Values>"
                "</Item>"),
         true},
        {"white space between tags and around '='",
         "\r\n<Items>\t<File  filename = \"News.html\"\r\n>\n<Item id=\"1\"\ttagname=\"p\">\r\n<Values>"
         "<Value Value=\"v\" id=\"1\"/>\n</Values ></Item\t>\n</File>\r\n</Items >\n\n",
         true},
        {"references",
         InFile(Item("1", "&amp;&lt;&gt;&quot;&apos;&#x9;&#xA;&#xD;&#65;&#233;&#x20AC;&#x1f600;&#x0041;")), true},
        {"references to NUL, read back as U+0000",
         InFile(Item("1", "x&#x0;y&#0;z&#x00;") + Item("2&#x0;", "&#x0;", "&lt;p&gt;&#0;")), true},
        {"references in markup", InFile(Item("1", "a", "&lt;p title=&quot;&#x9;&amp;&quot;&gt;&#x1F600;")), true},
        {"ids out of order before the body",
         InFile(Item("3", "c") +
                "<Item id=\"2\" tagname=\"body\" html=\"\"><Values><Value Value=\"late\" id=\"2\" "
                "/></Values></Item>\n<Item id=\"1\" tagname=\"BODY\" html=\"\"><Values><Value Value=\"first\" "
                "id=\"1\" /></Values></Item>\n"),
         true},
        {"an id renamed below its place after the body",
         InFile("<Item id=\"1\" tagname=\"body\" html=\"\"><Values><Value Value=\"b\" id=\"1\" /></Values></Item>\n" +
                Item("1-1-2-1", "a") + Item("1-1-2-11", "b") + Item("1-1-2-0", "renamed") + Item("1-1-2-13", "c")),
         true},
        {"an id repeated", InFile(Item("1", "a") + Item("2", "b") + Item("2", "again") + Item("3", "c")), true},
        {"raw UTF-8 with byte order marks", InFile(Item("1", "\xC3\xA9\xEF\xBB\xBF\xEF\xBF\xBE\xF4\x8F\xBF\xBF")),
         true},
        // Departures the scan leaves to the parser.
        {"comment", InFile("<!-- note -->" + Item("1", "a")), false},
        {"CDATA", InFile(Item("1", "a") + "<![CDATA[x]]>"), false},
        {"document type", "<!DOCTYPE Items>" + InFile(Item("1", "a")), false},
        {"processing instruction", "<?pi x?>" + InFile(Item("1", "a")), false},
        {"declaration in capitals",
         "<?XML version=\"1.0\"?><Items><File filename=\"News.html\">" + Item("1", "a") + "</File></Items>", false},
        {"declaration with other content", "<?xml version=\"1.0\" foo=\"a>b\" ?><Items />", false},
        {"byte order mark", "\xEF\xBB\xBF" + InFile(Item("1", "a")), false},
        {"unknown entity", InFile(Item("1", "a&foo;b&amp")), false},
        {"hexadecimal reference with capital X", InFile(Item("1", "&#X41;")), false},
        {"reference to a surrogate", InFile(Item("1", "&#xD800;")), false},
        {"reference past U+10FFFF", InFile(Item("1", "&#x110000;")), false},
        {"reference with many digits", InFile(Item("1", "&#x000000041;&#00000000065;")), false},
        {"single quotes", InFile("<Item id='1' tagname=\"p\"><Values><Value Value='a\"b' id=\"1\" /></Values></Item>"),
         false},
        {"raw tab, line break and return in a value", InFile(Item("1", "a\tb\nc\r\nd")), false},
        {"raw '<' and '>' in a value", InFile(Item("1", "a<b>c")), false},
        {"invalid UTF-8", InFile(Item("1", "\xC3(") + Item("2", "b")), false},
        {"encoded surrogate", InFile(Item("1", "\xED\xA0\x80")), false},
        {"repeated attribute", InFile("<Item id=\"1\" id=\"2\"><Values /></Item>"), false},
        {"other element before the file",
         "<Items><Other /><File filename=\"News.html\">" + Item("1", "a") + "</File></Items>", false},
        {"other element before the first item", InFile("<Other id=\"0\" />" + Item("1", "a")), false},
        {"other element after the first item", InFile(Item("1", "a") + "<Other id=\"0\" tagname=\"b\" />"), false},
        {"values after other children",
         InFile("<Item id=\"1\"><Extra /><Values><X Value=\"x\" id=\"0\"/><Value Value=\"a\" id=\"1\"/>"
                "<Y Value=\"y\" id=\"2\"/></Values><Values><Value Value=\"z\" /></Values></Item>"),
         false},
        {"value with children", InFile("<Item id=\"1\"><Values><Value Value=\"a\"><b /></Value></Values></Item>"),
         false},
        {"text between elements", InFile("text" + Item("1", "a")), false},
        {"unquoted value", InFile("<Item id=1><Values /></Item>"), false},
        {"second root", InFile(Item("1", "a")) + "<Items />", false},
        {"text after the root", InFile(Item("1", "a")) + "junk", false},
        {"NUL after the root", InFile(Item("1", "a")) + std::string(1, '\0') + "<", false},
        {"unterminated", InFile(Item("1", "a")).substr(0, 150), false},
        {"wrong end tag", "<Items><File filename=\"News.html\">" + Item("1", "a") + "</Fil></Items>", false},
        {"nested deeper than the parser is let go",
         InFile("<Item id=\"1\"><Values>" + Repeat("<a>", 5000) + Repeat("</a>", 5000) + "</Values></Item>"), false},
        {"empty root", "<Items />", false},
        {"empty file", "", false},
        {"not XML", "hello", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scans(c.doc), c.scans);
        ExpectReadAlike(c.doc);
    }
}

// Files that begin as the writer writes them, with the body record first, and go wrong further
// on: the parser refuses each, and so does the lazy reading, whether it reads the bytes in
// memory or the file through its window, although its questions are settled near the start.
TEST(TagsFileTest, AFileThatGoesWrongAfterTheBodyRecordIsRefusedByBothReaders) {
    const std::string body =
        "<Item id=\"1\" tagname=\"body\" html=\"\"><Values><Value Value=\"one\" id=\"1-1\" />"
        "<Value Value=\"two\" id=\"1-2\" /><Value Value=\"three\" id=\"1-3\" /><Value Value=\"four\" "
        "id=\"1-4\" /></Values></Item>\n";
    // Enough items after the body that the reading window does not reach the fault at first.
    std::string items;
    for (int i = 0; i < 4000; ++i) items += Item("1-" + std::to_string(i), "text " + std::to_string(i));
    const struct {
        const char* name;
        std::string doc;
    } cases[] = {
        {"stray start tag", InFile(body + "<p>" + items)},
        {"stray end tag", InFile(body + "</Stray>" + items)},
        {"stray end tag near the end", InFile(body + items + "</Stray>")},
        {"an item cut short", InFile(body + items + "<Item id=\"9\" tagname=\"p\"")},
        {"comment not closed", InFile(body + items + "<!-- never closed")},
        {"NUL between items", InFile(body + items + std::string(1, '\0') + items)},
        {"nested deeper than the parser is let go",
         InFile(body + items + "<Item id=\"9\">" + Repeat("<a>", 5000) + Repeat("</a>", 5000) + "</Item>")},
    };
    const std::string folder = mq::fs::MakeTempDirectory("tags");
    const std::string path = folder + "/News.ql_tags";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CElementTextMap parsed, scanned;
        EXPECT_FALSE(ReadTagsFileParsed(c.doc, kFile, parsed, false));
        EXPECT_FALSE(ReadTagsFileBytes(c.doc, kFile, scanned, false));
        EXPECT_TRUE(scanned.empty());

        CPreviousTags inMemory;
        EXPECT_FALSE(inMemory.Read(c.doc, kFile));
        ASSERT_TRUE(mq::fs::WriteFileChecked(path, c.doc));
        CPreviousTags fromFile;
        ASSERT_TRUE(fromFile.Open(path, c.doc.size(), kFile));
        for (CPreviousTags* lazy : {&inMemory, &fromFile}) {
            EXPECT_TRUE(lazy->BodyTexts().empty());
            EXPECT_FALSE(lazy->IsBodyRecord(CString(u"1")));
            CString text;
            EXPECT_FALSE(lazy->FirstText(CString(u"1"), text));
            EXPECT_FALSE(lazy->RecordHolds(CString(u"1"), CString(u"one")));
        }
        ExpectReadAlike(c.doc);
    }
    mq::fs::RemoveTree(folder);
}

// The writer writes a NUL of a text as a reference to it; both readings give it back whole.
TEST(TagsFileTest, ReferencesToNulReadBackAsU0000) {
    const std::string doc = InFile(Item("1", "x&#x0;y&#0;z&#x00;") + Item("2&#x0;", "&#x0;", "&lt;p&gt;&#0;"));
    const std::u16string nul(1, u'\0');
    for (const bool scanned : {true, false}) {
        SCOPED_TRACE(scanned ? "scanned" : "parsed");
        CElementTextMap tags;
        ASSERT_TRUE(scanned ? ReadTagsFileBytes(doc, kFile, tags, true) : ReadTagsFileParsed(doc, kFile, tags, true));
        ASSERT_EQ(tags.count(CString(u"1")), 1u);
        EXPECT_EQ(tags[CString(u"1")].m_Pieces.front().m_strFirst, CString(u"x" + nul + u"y" + nul + u"z" + nul));
        const CString second(u"2" + nul);
        ASSERT_EQ(tags.count(second), 1u);
        EXPECT_EQ(tags[second].m_Pieces.front(), CStringPair(CString(nul), second));
        EXPECT_EQ(tags[second].m_strMarkup.Utf8(), std::string("<p>") + '\0');
    }
}

// Without markup the "html" values are passed over as the parser's reading drops them, so
// what they hold does not matter; with markup a value the scan does not take is the parser's.
TEST(TagsFileTest, WithoutMarkupTheMarkupValuesAreNotRead) {
    for (const std::string html : {"a<b>c", "&foo;", "\xC3(", "tab\there"}) {
        const std::string doc = InFile(Item("1", "a", html));
        SCOPED_TRACE(html);
        EXPECT_FALSE(Scans(doc));
        EXPECT_TRUE(Scans(doc, false));
        ExpectReadAlike(doc);
    }
}

// A page as large as real ones: its tags file is read from the disk in parts, and only as far
// as the questions need; every answer is still the parser's.
TEST(TagsFileTest, TheFileIsReadOnlyAsFarAsTheQuestionsNeed) {
    std::string page = "<html><head><title>T</title></head><body>";
    for (int i = 0; i < 400; ++i)
        page += "<div class=\"section\"><h2>Section " + std::to_string(i) + "</h2><p>Paragraph " + std::to_string(i) +
                " with <a href=\"/x" + std::to_string(i) + "\">a link</a> and more text</p></div>";
    page += "</body></html>";
    const CElementTextMap tags = ProcessPage(page);
    const std::string doc = TagsDocument(kFile, tags);
    const std::string folder = mq::fs::MakeTempDirectory("tags");
    const std::string path = folder + "/News.ql_tags";
    ASSERT_TRUE(mq::fs::WriteFileChecked(path, doc));

    CPreviousTags lazy;
    ASSERT_TRUE(lazy.Open(path, doc.size(), kFile));
    ASSERT_EQ(lazy.FileBytes(), doc.size());
    ASSERT_FALSE(lazy.BodyTexts().empty());
    // The body record stands near the start; an unchanged page asks for nothing more.
    EXPECT_LT(lazy.LoadedBytes(), doc.size() / 4);
    const CString lastId = std::prev(tags.end())->first;
    CString text;
    lazy.FirstText(lastId, text);
    EXPECT_EQ(lazy.LoadedBytes(), doc.size());

    CPreviousTags fromFile, parsed;
    ASSERT_TRUE(fromFile.Open(path, doc.size(), kFile));
    parsed.Read(doc, kFile, false);
    ExpectAnswersAlike(doc, kFile, fromFile, parsed);

    // An id renamed by hand far into the file, below the ids around it: the lazy reading
    // cannot stop at the first id past it, and finds the record as the parser does.
    const std::string renamedTag = "<Item id=\"" + lastId.ToUtf8() + "\"";
    const size_t renamedAt = doc.rfind(renamedTag);
    ASSERT_NE(renamedAt, std::string::npos);
    const std::string renamed = doc.substr(0, renamedAt) + "<Item id=\"0\"" + doc.substr(renamedAt + renamedTag.size());
    ASSERT_TRUE(mq::fs::WriteFileChecked(path, renamed));
    CPreviousTags renamedFromFile, renamedParsed;
    ASSERT_TRUE(renamedFromFile.Open(path, renamed.size(), kFile));
    renamedParsed.Read(renamed, kFile, false);
    ASSERT_TRUE(renamedParsed.FirstText(CString(u"0"), text));
    ExpectAnswersAlike(renamed, kFile, renamedFromFile, renamedParsed);
    ASSERT_TRUE(mq::fs::WriteFileChecked(path, doc));

    CPreviousTags tooLarge;
    EXPECT_FALSE(tooLarge.Open(path, doc.size() - 1, kFile));
    EXPECT_TRUE(tooLarge.BodyTexts().empty());
    // A file cut short while it is read reads as far as it goes, and then as the parser reads
    // what is left of it.
    CPreviousTags cut;
    ASSERT_TRUE(cut.Open(path, doc.size(), kFile));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(doc.size() / 2)), 0);
    EXPECT_FALSE(cut.FirstText(lastId, text));
    EXPECT_FALSE(cut.RecordHolds(lastId, text));

    mq::fs::RemoveTree(folder);
}

}  // namespace
