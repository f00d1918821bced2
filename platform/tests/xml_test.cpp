#include "Xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace {

// How deep the elements of a parsed document nest: the parser links every element it entered,
// even when it then stopped at an error.
int TreeDepth(const TiXmlNode* node) {
    int depth = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        depth = std::max(depth, TreeDepth(child));
    return depth + (node->ToElement() ? 1 : 0);
}

std::string Nested(int levels, const std::string& inner = "") {
    std::string text = "<?xml version=\"1.0\" ?>";
    for (int i = 0; i < levels; ++i) text += "<a>";
    text += inner;
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

TEST(Xml, NestingIsCountedOverElementsOnly) {
    struct Case {
        const char* what;
        std::string text;
        bool deeperThanTwo;
    };
    const Case cases[] = {
        {"two levels", "<a><b>x</b></a>", false},
        {"three levels", "<a><b><c/>x</b><b><c>y</c></b></a>", true},
        {"siblings do not add up", "<a><b></b><b></b><b></b><b></b></a>", false},
        {"empty elements close themselves", "<a><b/><b /><b k=\"v\"/><b/></a>", false},
        {"tags in comments", "<a><b><!-- <c><d><e> --></b></a>", false},
        {"tags in CDATA", "<a><b><![CDATA[<c><d><e>]]></b></a>", false},
        {"declarations and instructions", "<?xml version=\"1.0\"?><!DOCTYPE a><a><?pi x?><b/></a>", false},
        {"a > inside a quoted value", "<a k=\"x > y\"><b k='<c><d>'>x</b></a>", false},
        {"a / before > inside a value", "<a><b k=\"x/\"><c>x</c></b></a>", true},
        {"unclosed start tags", "<a><b><c>", true},
        {"cut inside a value", "<a><b k=\"<c><d>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(mq::XmlNestsDeeperThan(c.text, 2), c.deeperThanTwo) << c.what;
}

TEST(Xml, DeepDocumentsAreRefusedBeforeTheParserSeesThem) {
    TiXmlDocument atLimit;
    ASSERT_TRUE(mq::ParseXml(atLimit, Nested(mq::kMaxXmlNesting, "x")));
    EXPECT_STREQ(atLimit.RootElement()->Value(), "a");

    // Deep enough to exhaust the stack if parsed: refused, and the document stays empty.
    TiXmlDocument deep;
    EXPECT_FALSE(mq::ParseXml(deep, Nested(200000)));
    EXPECT_EQ(deep.RootElement(), nullptr);
    TiXmlDocument justOver;
    EXPECT_FALSE(mq::ParseXml(justOver, Nested(mq::kMaxXmlNesting + 1)));

    TiXmlDocument broken;
    EXPECT_FALSE(mq::ParseXml(broken, "<a><b></a>"));
}

// Elements the parser opens inside what a plain reading takes for something else: an end tag
// swallowed by a lead byte, a value after white space only the parser knows, a reference that
// runs to a far ";" over end tags, a declaration's value holding end tags.
TEST(Xml, NestingIsCountedAsTheParserReadsTheText) {
    const std::string levels[] = {
        "<a>\xE0</a>",   "<a k=\v\"/>\">",           "<a k=\xEF\xBB\xBF\"/>\">",    "<a>&#x</a>x41;",
        "<a>&#</a>#65;", "<a k=\"&#x\"></a>x41;\">", "<a><?xml version=\"</a>\"?>",
    };
    for (const std::string& level : levels) {
        std::string deep = "<r>";
        for (int i = 0; i < 3; ++i) deep += level;
        EXPECT_TRUE(mq::XmlNestsDeeperThan(deep, 3)) << level;
        EXPECT_FALSE(mq::XmlNestsDeeperThan(deep, 4)) << level;
        std::string tooDeep = "<r>";
        for (int i = 0; i < 200000; ++i) tooDeep += level;
        TiXmlDocument document;
        EXPECT_FALSE(mq::ParseXml(document, tooDeep)) << level;
    }
    // A lead byte at the very end would send the parser past the terminator.
    EXPECT_TRUE(mq::XmlNestsDeeperThan("<a>x\xF0", 5));
    EXPECT_TRUE(mq::XmlNestsDeeperThan("<a k=\"\xE0", 5));
}

// Documents made of pieces that read differently in different places nest, by the walk, exactly
// as deep as the parser's tree of them.
TEST(Xml, NestingMatchesTheParserOnMixedDocuments) {
    using namespace std::string_view_literals;
    const std::string_view pieces[] = {
        "<a",    "<b",        ">",    "/>",   "</a>", "</b>", "</a",  " ",    "\v",        "\f",   "\xEF\xBB\xBF",
        " k=",   " j=",       "=",    "\"",   "'",    "x",    "&#x",  "&#",   "x41;",      "#65;", ";",
        "&amp;", "&",         "\xE0", "\xC3", "\xF0", "\x80", "<!--", "-->",  "<![CDATA[", "]]>",  "<?xml",
        "<?XML", " version=", "?>",   "<!",   "<",    "<_",   "< a",  "\0"sv,
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int n = 0; n < 20000; ++n) {
        std::string text = "<r>";
        for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
        if (mq::XmlNestsDeeperThan(text, 1000)) continue;  // one the parser would read past the end
        // Room past the terminator, should the walk be wrong about that.
        const std::string padded = text + std::string(8, '\0');
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
        const int depth = TreeDepth(&document);
        ASSERT_FALSE(mq::XmlNestsDeeperThan(text, depth)) << text;
        ASSERT_TRUE(depth == 0 || mq::XmlNestsDeeperThan(text, depth - 1)) << text;
    }
}

}  // namespace
