#include "Xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
        {"empty elements do not nest", "<a><b><c/><c /><c k=\"v\"/></b></a>", false},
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

}  // namespace
