/*
 * Tests mq::XmlPrinter, which writes XML straight into a string, by building the same document as
 * a TinyXML tree and comparing the printed bytes. The printer is driven by a sequence of
 * Declaration, Open, Attribute and Close calls. Its output must match TiXmlPrinter byte for byte,
 * including how TinyXML escapes values, handles integer attributes and closes empty elements.
 */
#include "XmlPrinter.h"

#include "Text.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <random>
#include <string>

namespace {

// TiXmlPrinter's output of the tree is what XmlPrinter is compared against.
std::string Printed(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

// Values that TinyXML escapes in its own way: references passed through, quotes, controls, NUL.
const std::string kValues[] = {
    "",
    "plain text",
    "a & b < c > d",
    "&#x41; and &#65; are text",
    "&#x41",
    "ends with &#x",
    "&#x<b>\t;after",
    "&#",
    "&#x;;",
    "say \"yes\"",
    "it's",
    "both \" and '",
    std::string("\t\r\n\x01\x1F\x7F", 6),
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
    std::string("before\0after", 12),
    "&amp;&lt;&quot;",
};

// Each Open is matched by a Close, and attributes are written after their Open and before any
// child is opened.
TEST(XmlPrinter, PrintsWhatTinyXmlPrints) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* root = new TiXmlElement("Task");
    root->SetAttribute("ver", "1.0");
    document.LinkEndChild(root);

    std::string out;
    mq::XmlPrinter printer(out);
    printer.Declaration("1.0", "utf-8", "yes");
    printer.Open("Task");
    printer.Attribute("ver", std::string_view("1.0"));

    for (const std::string& value : kValues) {
        auto* item = new TiXmlElement("TaskItem");
        item->SetAttribute("type", value.c_str());
        // INT_MIN and INT_MAX check that integers are printed exactly as TinyXML prints them.
        item->SetAttribute("id", INT_MIN);
        root->LinkEndChild(item);
        printer.Open("TaskItem");
        printer.Attribute("type", std::string_view(value));
        printer.Attribute("id", INT_MIN);
        for (int n : {0, -1, 42, INT_MAX}) {
            auto* param = new TiXmlElement("Param");
            param->SetAttribute("value", value.c_str());
            param->SetAttribute("n", n);
            item->LinkEndChild(param);
            printer.Open("Param");
            printer.Attribute("value", std::string_view(value));
            printer.Attribute("n", n);
            printer.Close();
        }
        auto* deeper = new TiXmlElement("TaskItem");
        deeper->LinkEndChild(new TiXmlElement("Empty"));
        item->LinkEndChild(deeper);
        printer.Open("TaskItem");
        // An Open followed directly by a Close must print as TinyXML prints an element with no
        // attributes and no children.
        printer.Open("Empty");
        printer.Close();
        printer.Close();
        printer.Close();
    }
    root->LinkEndChild(new TiXmlElement("Last"));
    printer.Open("Last");
    printer.Close();
    // This last Close ends the Task root.
    printer.Close();
    EXPECT_EQ(out, Printed(document));
}

TEST(XmlPrinter, RandomValuesMatchTinyXml) {
    // The alphabet holds the characters TinyXML treats specially, plus a two-byte é that random
    // draws can split. TinyXML receives c_str() and so sees a value only up to its first NUL,
    // while the printer gets the full string_view. The two outputs can only match if the printer
    // also stops at the NUL.
    const char kAlphabet[] = {'&', '#', 'x', ';', '<', '>', '"', '\'', '\t', '\n', 'a', 'F', '\0', '\xC3', '\xA9'};
    // A fixed seed gives the same 2000 values on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 11.
        std::string value(random() % 12, ' ');
        for (char& c : value) c = kAlphabet[random() % sizeof kAlphabet];
        TiXmlDocument document;
        auto* element = new TiXmlElement("e");
        element->SetAttribute("v", value.c_str());
        document.LinkEndChild(element);
        std::string out;
        mq::XmlPrinter printer(out);
        printer.Open("e");
        printer.Attribute("v", std::string_view(value));
        printer.Close();
        ASSERT_EQ(out, Printed(document)) << round;
    }
}

TEST(XmlPrinter, Utf16ValuesAreWrittenAsTheirUtf8) {
    const std::u16string values[] = {
        u"",    u"plain ASCII text",        u"caf\u00E9 \U0001F600", std::u16string(u"lone \xD800 x"), u"a&#x41;",
        u"q\"", std::u16string(u"n\0ul", 4)};
    for (const std::u16string& value : values) {
        std::string fromUtf16, fromUtf8;
        // Attribute is called without an Open, so only the attribute text is written, which is
        // enough to compare the two overloads.
        mq::XmlPrinter(fromUtf16).Attribute("v", std::u16string_view(value));
        mq::XmlPrinter(fromUtf8).Attribute("v", std::string_view(mq::Utf16ToUtf8(value)));
        EXPECT_EQ(fromUtf16, fromUtf8);
    }
}

}  // namespace
