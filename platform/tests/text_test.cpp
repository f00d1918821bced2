/*
 * Tests the text helpers. These cover conversion between UTF-8 and UTF-16 with U+FFFD for bad
 * input, decoding and encoding of named character sets, number parsing clamped to 32 bits,
 * case-insensitive comparison for ASCII only, XML attribute escaping, and cutting long values for
 * messages at whole characters. Most tests run a table of cases and attach each case's label to
 * its failure message.
 */
#include "Text.h"

#include "MessageText.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using mq::DecodeCharset;
using mq::ParseLong;

// Each byte that is not part of a valid sequence becomes its own U+FFFD. The overlong C0 AF gives
// two, an encoded surrogate three, a sequence above U+10FFFF four, and a sequence cut off at the
// end two. Embedded NULs are kept because the strings carry their length.
TEST(Text, Utf8ToUtf16ReplacesInvalidInput) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"two bytes", "caf\xC3\xA9", u"café"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"lone continuation", "a\x80z", u"a\xFFFDz"},
        {"invalid lead byte", "\xFF", u"\xFFFD"},
        {"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"cut at the end", std::string("ok\xE2\x82"), u"ok\xFFFD\xFFFD"},
        {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"empty", "", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(mq::Utf8ToUtf16(c.bytes), c.expected) << c.what;
}

// Each lone surrogate becomes EF BF BD, the UTF-8 form of U+FFFD. A reversed pair becomes two of
// them, and a valid pair after a lone high surrogate still converts.
TEST(Text, Utf16ToUtf8ReplacesLoneSurrogates) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high", u"a\xD800z", "a\xEF\xBF\xBDz"},
        {"lone low", u"\xDC00", "\xEF\xBF\xBD"},
        {"high at the end", u"x\xD83D", "x\xEF\xBF\xBD"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bmp", u"€", "\xE2\x82\xAC"},
        {"two bytes", u"caf\u00E9 \u07FF", "caf\xC3\xA9 \xDF\xBF"},
        {"last before the surrogates, first after", u"\uD7FF\uE000", "\xED\x9F\xBF\xEE\x80\x80"},
        {"pair after a lone high", u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mq::Utf16ToUtf8(c.text), c.expected) << c.what;
        // Appended after what the string holds, which stays.
        std::string appended = "ab\xC3\xA9";
        mq::AppendUtf16AsUtf8(appended, c.text);
        EXPECT_EQ(appended, "ab\xC3\xA9" + c.expected) << c.what;
        // Every case read back: UTF-8 to UTF-16 and again gives the same bytes.
        EXPECT_EQ(mq::Utf16ToUtf8(mq::Utf8ToUtf16(c.expected)), c.expected) << c.what;
    }
    EXPECT_TRUE(mq::IsValidUtf8("Grüße"));
    // These are Latin-1 bytes, not UTF-8.
    EXPECT_FALSE(mq::IsValidUtf8("Gr\xFC\xDF"));
}

// Without a charset name, valid UTF-8 is read as UTF-8 and anything else as Latin-1. An ISO-8859-1
// label is read as windows-1252, so 0x80 becomes €. An unknown name falls back to the nameless
// rule. Within a named set, each bad byte or cut sequence becomes one U+FFFD and decoding carries
// on. A byte-order mark is dropped.
TEST(Text, DecodeCharsetKeepsTheNamedSet) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string charset;
        std::u16string expected;
    };
    const Case cases[] = {
        {"UTF-8 without a name", "caf\xC3\xA9", "", u"café"},
        {"Latin-1 bytes without a name", "caf\xE9", "", u"café"},
        {"named UTF-8", "\xD0\x9F", "UTF-8", u"П"},
        {"invalid bytes named UTF-8", "caf\xE9 \xFF\xFEok", "utf-8", u"caf\uFFFD \uFFFD\uFFFDok"},
        {"ISO-8859-1 header", "caf\xE9", "ISO-8859-1", u"café"},
        {"Windows-1252 euro", "\x80 \x93q\x94", "windows-1252", u"€ “q”"},
        {"Latin-1 label reads as 1252", "\x80", "iso-8859-1", u"€"},
        {"Cyrillic through iconv", "\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", u"Привет"},
        {"KOI8-R through iconv", "\xF0\xD2\xC9", "KOI8-R", u"При"},
        {"unknown name", "caf\xE9", "x-no-such-charset", u"café"},
        {"unknown name, valid UTF-8", "caf\xC3\xA9", "x-no-such-charset", u"café"},
        {"Shift_JIS", "\x93\xFA\x96\x7B", "Shift_JIS", u"日本"},
        {"a bad byte in Shift_JIS", "\x93\xFA\xFF\x96\x7B", "shift_jis", u"日\uFFFD本"},
        {"a cut sequence at the end of Shift_JIS", "\x93\xFA\x82", "Shift_JIS", u"日\uFFFD"},
        {"a bad byte in windows-1251", "\xCF\x98\xF0", "windows-1251", u"П\uFFFDр"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFok", "utf-8", u"ok"},
        {"UTF-16LE byte-order mark", std::string("\xFF\xFEo\0k\0", 6), "utf-16le", u"ok"},
        {"UTF-16BE byte-order mark", std::string("\xFE\xFF\0o\0k", 6), "utf-16be", u"ok"},
        {"empty", "", "utf-8", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCharset(c.bytes, c.charset), c.expected) << c.what;
    // The same decoding, returned as UTF-8; a bad byte becomes EF BF BD.
    EXPECT_EQ(mq::DecodeCharsetToUtf8("caf\xE9", "windows-1252"), "caf\xC3\xA9");
    EXPECT_EQ(mq::DecodeCharsetToUtf8("caf\xC3\xA9\xFF", "utf-8"), "caf\xC3\xA9\xEF\xBF\xBD");
    for (const char* known : {"utf-8", "UTF8", "latin1", "windows-1251", "Shift_JIS", "koi8-r", "euc-jp"})
        EXPECT_TRUE(mq::IsKnownCharset(known)) << known;
    // The empty name and a name with a "//" suffix are not known charsets.
    for (const char* unknown : {"", "x-no-such-charset", "utf-8//TRANSLIT//x"})
        EXPECT_FALSE(mq::IsKnownCharset(unknown)) << unknown;
    EXPECT_EQ(mq::EncodeCharset(u"café", "windows-1252"), "caf\xE9");
    // An empty charset name encodes as UTF-8.
    EXPECT_EQ(mq::EncodeCharset(u"café", ""), "caf\xC3\xA9");
}

// Leading spaces and a sign are accepted, and "0x" is accepted in base 16. Values outside the
// int32 range clamp to its ends: FFFFFFFF is 4294967295 and gives INT32_MAX, not -1. consumed
// counts every unit read, spaces included: "  -45xyz" gives 5. "0xg" reads only the "0". With no
// digits, consumed is 0.
TEST(Text, ParseLongClampsTo32Bits) {
    struct Case {
        const char16_t* text;
        int base;
        int32_t value;
        std::size_t consumed;
    };
    const Case cases[] = {
        {u"123", 10, 123, 3},
        {u"  -45xyz", 10, -45, 5},
        {u"+7", 10, 7, 2},
        {u"2147483647", 10, INT32_MAX, 10},
        {u"2147483648", 10, INT32_MAX, 10},
        {u"-2147483648", 10, INT32_MIN, 11},
        {u"-2147483649", 10, INT32_MIN, 11},
        {u"99999999999999999999999", 10, INT32_MAX, 23},
        {u"ff", 16, 255, 2},
        {u"0x1F", 16, 31, 4},
        {u"FFFFFFFF", 16, INT32_MAX, 8},
        {u"0xg", 16, 0, 1},
        {u"abc", 10, 0, 0},
        {u"", 10, 0, 0},
        {u"-", 10, 0, 0},
    };
    for (const auto& c : cases) {
        // 99 shows that consumed is written even when nothing is parsed.
        std::size_t consumed = 99;
        EXPECT_EQ(ParseLong(c.text, c.base, &consumed), c.value) << std::u16string(c.text).size();
        EXPECT_EQ(consumed, c.consumed) << mq::Utf16ToUtf8(c.text);
    }
    // Wtol works in base 10 and stops at the first non-digit.
    EXPECT_EQ(mq::Wtol(u" 12ab"), 12);
}

TEST(Text, EqualsNoCaseAsciiOnly) {
    EXPECT_TRUE(mq::EqualsNoCaseAscii(u"Yes", u"yES"));
    EXPECT_TRUE(mq::EqualsNoCaseAscii("Normal", "NORMAL"));
    // Non-ASCII letters are compared as they stand, so é and É differ.
    EXPECT_FALSE(mq::EqualsNoCaseAscii(u"é", u"É"));
    EXPECT_FALSE(mq::EqualsNoCaseAscii(u"yes", u"yes "));
}

// &, <, >, " and ' become named entities, and tab, CR, LF and other control bytes become &#xNN;.
// UTF-8 bytes are copied unchanged. The & of an existing reference is escaped, so "&#x41;" stays
// text.
TEST(Text, XmlAttributeEscapesSpecialAndControlCharacters) {
    std::string out = "<a";
    mq::AppendXmlAttribute(out, "v", "x&<>\"'\t\r\n\x01 caf\xC3\xA9 &#x41;");
    EXPECT_EQ(out, "<a v=\"x&amp;&lt;&gt;&quot;&apos;&#x09;&#x0D;&#x0A;&#x01; caf\xC3\xA9 &amp;#x41;\"");
}

// The UTF-16 overload must give the same bytes as converting to UTF-8 first, lone surrogates
// included, which become U+FFFD.
TEST(Text, XmlAttributeOfUtf16IsTheAttributeOfItsUtf8) {
    const std::u16string values[] = {
        u"",
        u"plain text",
        u"x&<>\"'\t\r\n\x01\x1F caf\u00E9 &#x41; \u20AC \U0001F600 \x7F",
        std::u16string(u"lone \xD800 high, lone \xDC00 low, reversed \xDC00\xD800, end \xD83D"),
        u"<p mql=\"1-2\">\u65E5\u672C &amp; more</p>",
    };
    for (const std::u16string& value : values) {
        std::string fromUtf16 = "<a", fromUtf8 = "<a";
        mq::AppendXmlAttribute(fromUtf16, "v", std::u16string_view(value));
        mq::AppendXmlAttribute(fromUtf8, "v", mq::Utf16ToUtf8(value));
        EXPECT_EQ(fromUtf16, fromUtf8);
    }
}

}  // namespace

// A long outside value is cut for a message after kMessageValueChars characters, whole
// characters only, in UTF-8 and UTF-16 alike.
TEST(Text, ShortForMessageCutsLongValuesAtAWholeCharacter) {
    const auto repeat = [](const std::string& text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += text;
        return out;
    };
    // Up to n characters are kept as they are; a longer value keeps its first n and gains "...".
    const std::size_t n = mq::kMessageValueChars;
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"http://example.com/", "http://example.com/"},
        {repeat("a", n), repeat("a", n)},
        {repeat("a", n + 1), repeat("a", n) + "..."},
        {repeat("\xC3\xA9", n + 1), repeat("\xC3\xA9", n) + "..."},
        {repeat("a", n - 1) + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", repeat("a", n - 1) + "\xF0\x9F\x98\x80..."},
        {"http://x/" + repeat("q", 10u << 20), "http://x/" + repeat("q", n - 9) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 40));
        EXPECT_EQ(mq::ShortForMessage(std::string_view(c.value)), c.shown);
        // In UTF-16 an emoji is two units but still one character, so the cut lands in the same
        // place.
        EXPECT_EQ(mq::ShortForMessage(std::u16string_view(mq::Utf8ToUtf16(c.value))), mq::Utf8ToUtf16(c.shown));
    }
}

// A start of a text cut to a number of UTF-16 units keeps a surrogate pair whole; a message value
// may be given its own most characters.
TEST(Text, CutsKeepWholeCharacters) {
    // The text is five units long, because the emoji is a surrogate pair.
    const std::u16string smile = u"ab\U0001F600c";  // a, b, a pair, c
    // A room of 3 would split the pair, so only 2 units are kept; a room of 4 takes the pair
    // whole.
    const struct { std::size_t room, kept; } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {50, 5}};
    for (const auto& c : cases) EXPECT_EQ(mq::WholeCharsLength(smile, c.room), c.kept) << c.room;
    // Here the second argument is a limit in characters: a, b and the emoji, then "...". Four
    // characters is the whole text, so nothing is cut.
    EXPECT_EQ(mq::ShortForMessage(std::u16string_view(smile), 3), u"ab\U0001F600...");
    EXPECT_EQ(mq::ShortForMessage(std::u16string_view(smile), 4), smile);
}
