/*
 * Checks that XmlTree reads a document the same way whether Parse gets true or false as its second
 * argument, by turning each reading into one text and comparing the two. Fixed cases come first,
 * then twenty thousand seeded random documents, some with one byte changed. Nesting is checked at
 * the limit and one past it, and the lookups by element and attribute name are checked on a small
 * document.
 */
#include "XmlTree.h"

#include "Xml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The tree as one text: every element with its attributes, children indented below it.
void Describe(const mq::XmlTree& tree, const mq::XmlTree::Element& element, int depth, std::string& out) {
    // Two spaces per level, so a grandchild of the root starts with four spaces.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += element.name;
    // Attributes come as a pointer range in the order the tree keeps them, so a different order
    // gives a different text.
    for (const auto* a = tree.AttributesBegin(element); a != tree.AttributesEnd(element); ++a) {
        out += " [";
        out += a->name;
        out += "]=[";
        out += a->value;
        out += "]";
    }
    out += "\n";
    // Children are walked through NextSibling until it gives null, each one level deeper.
    for (const auto* child = tree.FirstChild(element); child; child = tree.NextSibling(*child))
        Describe(tree, *child, depth + 1, out);
}

// What a reading gives: "refused", or the tree.
std::string Read(const std::string& text, bool simpleReader) {
    mq::XmlTree tree;
    // A refused text gives "refused" whichever reader refused it, so a case passes when both
    // refuse.
    if (!tree.Parse(text, simpleReader)) return "refused";
    std::string out;
    // A tree without a root gives an empty text.
    if (const auto* root = tree.Root()) Describe(tree, *root, 0, out);
    return out;
}

TEST(XmlTree, ReadsWhatTinyXmlReads) {
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<Task ver=\"1\">\n"
        "    <TaskItem type=\"Group\" id=\"2\">\n        <Param name=\"a\" value=\"x &amp; y\" />\n"
        "        <TaskItem type='t' id='3'/>\n    </TaskItem>\n    <Other/>\n</Task>\n",
        "<a v=\"&lt;&gt;&quot;&apos;&amp;\" w='say \"hi\"' x=\"it's\" />",
        "<a v=\"&#x41;&#66;&#x20AC;&#x1F600;&#xD800;&#x7F;&#10;\"/>",
        "<a v=\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"/>",
        "<a\tv = \"1\"\nw\r=\r'2'  ></a  >",
        "<a v=\"1\"w=\"2\"/>",
        "<a><b><c/></b><b/></a>",
        // What the one-pass reader leaves to TinyXML.
        "\xEF\xBB\xBF<a/>",
        "<!-- note --><a><!-- inside --><b/></a>",
        "<a>text<b/>more</a>",
        "<a><![CDATA[x]]></a>",
        "<a v=\"&unknown; &#0; &#x110000; &#X41; &#x;\"/>",
        "<a v=\"&#x0000041;\"/>",
        "<a v=\"\xC3\"/>",
        "<a v=\"\xFF\xFE\"/>",
        "<a v=unquoted />",
        "<a/><b/>",
        "<a/>trailing text",
        "<?xml version=\"1.0\"?><?pi x?><a/>",
        "<?XML version=\"1.0\"?><a/>",
        "<a\v/>",
        // What both refuse.
        "",
        "   ",
        "<a v=\"1\" v=\"2\"/>",
        "<a><b></a></b>",
        "<a></ab>",
        "<a v=\"1/>",
        "<a><b>",
        std::string("<a v=\"x\0y\"/>", 12),
        "<1a/>",
    };
    // EXPECT_EQ keeps going after a mismatch and prints the case, so one run shows every case
    // where the readings differ.
    for (const std::string& text : cases) EXPECT_EQ(Read(text, true), Read(text, false)) << text;
}

// A random document of the program's kind: elements with attributes whose values hold
// references, quotes and multibyte characters, valid or not, in varied white space.
class CRandomDocument {
public:
    // The seed fixes the sequence of documents, so a failing round can be made again.
    explicit CRandomDocument(unsigned seed) : m_Random(seed) {}

    std::string Make() {
        // Pick(4) == 0 leaves the declaration out of about one document in four.
        std::string text = Pick(4) == 0 ? "" : "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
        Element(text, 0);
        text += Space();
        // Now and then one byte changed, added or taken away.
        if (Pick(3) == 0 && !text.empty()) {
            const size_t at = Pick(text.size());
            // The list is brace-initialised, so the '\0' is one of the twelve bytes counted by
            // sizeof and can be inserted like the rest.
            const char bytes[] = {'<', '>', '/', '"', '\'', '&', ';', '=', ' ', 'a', '\xC3', '\0'};
            switch (Pick(3)) {
                case 0: text[at] = bytes[Pick(sizeof bytes)]; break;
                case 1: text.insert(at, 1, bytes[Pick(sizeof bytes)]); break;
                default: text.erase(at, 1); break;
            }
        }
        return text;
    }

private:
    // The remainder of one generator draw, so n must be above zero.
    size_t Pick(size_t n) { return m_Random() % n; }
    std::string Space() {
        // The empty string is listed twice, so no white space is picked two times in six.
        static const char* kSpaces[] = {"", "", " ", "\n    ", "\t", "\r\n"};
        return kSpaces[Pick(std::size(kSpaces))];
    }
    void Element(std::string& text, int depth) {
        static const char* kNames[] = {"a", "b", "TaskItem", "Param", "x-y.z"};
        static const char* kValues[] = {
            "",     "plain",      "&amp;",   "&lt;&gt;", "&quot;", "&apos;", "&#65;",    "&#x20AC;",     "&#x1F600;",
            "&#0;", "&#x110000;", "&bogus;", "&",        "'",      "\"",     "\xC3\xA9", "\xE2\x82\xAC", "\xC3",
            "\x80", "<",          ">",       "&#X41;",   "\t"};
        static const char* kAttributes[] = {"v", "w", "id", "type"};
        const std::string name = kNames[Pick(std::size(kNames))];
        text += Space() + "<" + name;
        // Up to three attributes named from four choices, so repeated names come up.
        const size_t attributes = Pick(4);
        for (size_t i = 0; i < attributes; ++i) {
            const char quote = Pick(4) == 0 ? '\'' : '"';
            std::string value;
            // A value joins zero to three pieces, so empty values and references split across
            // pieces both occur.
            for (size_t n = Pick(4); n > 0; --n) value += kValues[Pick(std::size(kValues))];
            // One attribute in five gets no space before its name, as in the fixed case with
            // "1\"w".
            text += (Pick(5) ? " " : "") + std::string(kAttributes[Pick(std::size(kAttributes))]) + Space() + "=" +
                    Space() + quote + value + quote;
        }
        // Depth 3 always closes itself, so a document nests at most four elements deep.
        if (depth >= 3 || Pick(3) == 0) {
            text += Space() + "/>";
            return;
        }
        text += ">";
        for (size_t n = Pick(4); n > 0; --n) Element(text, depth + 1);
        text += Space() + "</" + name + Space() + ">";
    }

    std::mt19937 m_Random;
};

TEST(XmlTree, RandomDocumentsReadAsTinyXmlReadsThem) {
    CRandomDocument documents(11);
    // ASSERT_EQ ends the test at the first mismatch and prints the round and the text.
    for (int round = 0; round < 20000; ++round) {
        const std::string text = documents.Make();
        ASSERT_EQ(Read(text, true), Read(text, false)) << round << ": " << text;
    }
}

TEST(XmlTree, DeepNestingIsRefusedAsTheParserRefusesIt) {
    // Exactly kMaxXmlNesting levels must parse and one more must be refused.
    for (int levels : {mq::kMaxXmlNesting, mq::kMaxXmlNesting + 1}) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<a k=\"1\">";
        for (int i = 0; i < levels; ++i) text += "</a>";
        mq::XmlTree tree;
        EXPECT_EQ(tree.Parse(text), levels == mq::kMaxXmlNesting) << levels;
        EXPECT_EQ(Read(text, true), Read(text, false)) << levels;
    }
}

TEST(XmlTree, LookupsByName) {
    mq::XmlTree tree;
    // A "p" stands between the two "i" elements, so the named lookups must skip it.
    ASSERT_TRUE(tree.Parse("<r><i n=\"1\"/><p/><i n=\"\xC3\xA9\"/></r>"));
    const auto* root = tree.Root();
    ASSERT_NE(root, nullptr);
    const auto* first = tree.FirstChild(*root, "i");
    ASSERT_NE(first, nullptr);
    const auto* second = tree.NextSibling(*first, "i");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tree.NextSibling(*second, "i"), nullptr);
    // The attribute's UTF-8 bytes are read back as the one-character CString.
    EXPECT_EQ(tree.Text(*second, "n"), CString(u"\u00E9"));
    // A missing name gives null from Find and an empty text from Text.
    EXPECT_EQ(tree.Find(*first, "missing"), nullptr);
    EXPECT_TRUE(tree.Text(*first, "missing").IsEmpty());
    // firstChild is -1 for an element without children.
    EXPECT_EQ(tree.FirstChild(*root, "p")->firstChild, -1);
}

}  // namespace
