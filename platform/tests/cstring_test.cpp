/*
 * Tests CString: searching and slicing with out-of-range arguments, in-place editing, comparison
 * with and without case, tokenizing, UTF-8 conversion and the printf-style rules of Formatted.
 * Results are compared as UTF-8 so that a failure prints both texts readably, labelled with the
 * case's name.
 */
#include "CString.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// One check: a label printed on failure, the result and the text it must equal.
struct Case {
    const char* what;
    CString actual;
    CString expected;
};

void ExpectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.actual.ToUtf8(), c.expected.ToUtf8()) << c.what;
}

// Runs an editing member on a copy and returns the copy, so members that change the string in
// place can sit in an ExpectAll list.
template <typename F>
CString Edited(CString s, F edit) {
    edit(s);
    return s;
}

TEST(CString, SearchAndPieces) {
    const CString s(u"Hello, World");
    // Indices are zero-based: the first 'o' is at 4 in "Hello", and searching from 5 finds the one
    // at 8 in "World".
    EXPECT_EQ(s.Find(u'o'), 4);
    EXPECT_EQ(s.Find(u'o', 5), 8);
    EXPECT_EQ(s.Find(u"World"), 7);
    EXPECT_EQ(s.Find(u"world"), -1);
    // A start past the end gives -1; an empty needle at the length matches there.
    EXPECT_EQ(s.Find(u'o', 100), -1);
    EXPECT_EQ(s.Find(u"", 12), 12);
    EXPECT_EQ(s.ReverseFind(u'o'), 8);
    EXPECT_EQ(s.FindOneOf(u",W"), 5);
    // Out-of-range arguments are clamped: Mid(-3, 2) starts at 0 and gives "He", Mid(10, 50) keeps
    // the two characters left, and Left(-1) gives an empty text.
    ExpectAll({
        {"Mid", s.Mid(7), u"World"},
        {"Mid count", s.Mid(7, 3), u"Wor"},
        {"Mid past end", s.Mid(20, 3), u""},
        {"Mid count too long", s.Mid(10, 50), u"ld"},
        {"Mid negative", s.Mid(-3, 2), u"He"},
        {"Left", s.Left(5), u"Hello"},
        {"Left too long", s.Left(99), u"Hello, World"},
        {"Left negative", s.Left(-1), u""},
        {"Right", s.Right(5), u"World"},
        {"Right too long", s.Right(99), u"Hello, World"},
        {"SpanIncluding", CString(u"abcxyz").SpanIncluding(u"cba"), u"abc"},
        {"SpanExcluding", CString(u"key=value").SpanExcluding(u"=;"), u"key"},
    });
}

TEST(CString, Editing) {
    // Replace returns how many it replaced, 2 for the two hyphens in "a-b-c".
    int replaced = 0;
    ExpectAll({
        {"Replace text", Edited(CString(u"a-b-c"), [&](CString& s) { replaced = s.Replace(u"-", u"--"); }), u"a--b--c"},
        {"Replace char", Edited(CString(u"a\\b\\c"), [](CString& s) { s.Replace(u'\\', u'/'); }), u"a/b/c"},
        {"Replace empty old text", Edited(CString(u"abc"), [](CString& s) { s.Replace(u"", u"x"); }), u"abc"},
        {"Replace with nothing", Edited(CString(u"aXbXc"), [](CString& s) { s.Replace(u"X", u""); }), u"abc"},
        {"Remove", Edited(CString(u"a b c"), [](CString& s) { s.Remove(u' '); }), u"abc"},
        {"Insert", Edited(CString(u"ac"), [](CString& s) { s.Insert(1, u'b'); }), u"abc"},
        {"Insert past end", Edited(CString(u"ab"), [](CString& s) { s.Insert(10, u"cd"); }), u"abcd"},
        {"Delete", Edited(CString(u"abcdef"), [](CString& s) { s.Delete(1, 2); }), u"adef"},
        {"Delete past end", Edited(CString(u"abc"), [](CString& s) { s.Delete(2, 10); }), u"ab"},
        {"Trim", Edited(CString(u" \t\r\n x y \n"), [](CString& s) { s.Trim(); }), u"x y"},
        {"TrimLeft chars", Edited(CString(u"xxyabcx"), [](CString& s) { s.TrimLeft(u"xy"); }), u"abcx"},
        {"TrimRight char", Edited(CString(u"path///"), [](CString& s) { s.TrimRight(u'/'); }), u"path"},
        {"Trim all", Edited(CString(u"   "), [](CString& s) { s.Trim(); }), u""},
        {"MakeLower", Edited(CString(u"ÀBC ÉÈ ПРИВЕТ Σ"), [](CString& s) { s.MakeLower(); }), u"àbc éè привет σ"},
        {"MakeUpper", Edited(CString(u"straße ÿ ё"), [](CString& s) { s.MakeUpper(); }), u"STRAßE Ÿ Ё"},
        {"MakeReverse", Edited(CString(u"abc"), [](CString& s) { s.MakeReverse(); }), u"cba"},
    });
    // Checked after the list, because the lambda runs while the list is built.
    EXPECT_EQ(replaced, 2);
}

TEST(CString, Compare) {
    struct Cmp {
        const char16_t* a;
        const char16_t* b;
        int exact;
        int noCase;
    };
    // Results are exactly -1, 0 or 1. By code unit 'Z' (0x5A) sorts before 'a' (0x61), and 'É'
    // (0xC9) before 'é' (0xE9); ignoring case, the accented pair is equal and 'Z' follows 'a'.
    const Cmp
        cases
            [] =
                {
                    {u"abc", u"abc", 0, 0},  {u"abc", u"ABC", 1, 0},      {u"abc", u"abd", -1, -1},
                    {u"ab", u"abc", -1, -1}, {u"Émile", u"émile", -1, 0}, {u"", u"", 0, 0},
                    {u"Z", u"a", -1, 1},  // exact order is by code unit, ignoring case by letter
                };
    for (const auto& c : cases) {
        EXPECT_EQ(CString(c.a).Compare(c.b), c.exact) << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8();
        EXPECT_EQ(CString(c.a).CompareNoCase(c.b), c.noCase)
            << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8();
    }
}

TEST(CString, Tokenize) {
    const CString s(u";;a;b c;;d;");
    std::vector<CString> tokens;
    int pos = 0;
    // Tokenize returns the next token and moves pos past it, or sets pos to -1 when none is left.
    // The check comes after each call, so that last empty result is never pushed. Runs of
    // delimiters and delimiters at either end give no empty tokens, so ";;a;b c;;d;" yields four.
    for (CString t = s.Tokenize(u"; ", pos); pos >= 0; t = s.Tokenize(u"; ", pos)) tokens.push_back(t);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0], u"a");
    EXPECT_EQ(tokens[1], u"b");
    EXPECT_EQ(tokens[2], u"c");
    EXPECT_EQ(tokens[3], u"d");
    EXPECT_EQ(pos, -1);

    pos = 0;
    EXPECT_EQ(CString(u"").Tokenize(u";", pos), u"");
    EXPECT_EQ(pos, -1);
}

TEST(CString, Utf8AndLengths) {
    // The narrow literal is read as UTF-8, and the length counts UTF-16 units: six for "Grüße "
    // and two for the emoji.
    const CString s("Grüße 😀");  // the emoji is a surrogate pair
    EXPECT_EQ(s.GetLength(), 8);
    EXPECT_EQ(s.ToUtf8(), "Grüße 😀");
    EXPECT_EQ(CString::FromUtf8("abc").GetLength(), 3);  // no terminator counted
    EXPECT_TRUE(CString::FromUtf8("").IsEmpty());
    CStringPair pair;
    EXPECT_TRUE(pair.m_strFirst.IsEmpty() && pair.m_strSecond.IsEmpty());
}

TEST(CString, FormatFollowsMicrosoftRules) {
    const CString wide(u"wide");
    const std::string narrow = "narrow";
    ExpectAll({
        {"%s wide", CString::Formatted(u"[%s]", wide), u"[wide]"},
        {"%s wide literal", CString::Formatted(u"[%s]", u"lit"), u"[lit]"},
        {"%S narrow", CString::Formatted(u"[%S]", narrow.c_str()), u"[narrow]"},
        {"%S narrow UTF-8", CString::Formatted(u"[%S]", "Grüße"), u"[Grüße]"},
        {"%i", CString::Formatted(u"%i", 42), u"42"},
        {"%d negative", CString::Formatted(u"%d", -7), u"-7"},
        {"%d INT_MIN", CString::Formatted(u"%d", INT_MIN), u"-2147483648"},
        {"%u", CString::Formatted(u"%u", 4000000000u), u"4000000000"},
        {"%x", CString::Formatted(u"%x", 255), u"ff"},
        {"%X", CString::Formatted(u"%X", 0xBEEFu), u"BEEF"},
        {"%x of -1", CString::Formatted(u"%x", -1), u"ffffffff"},
        {"%c", CString::Formatted(u"%c%c", u'O', u'K'), u"OK"},
        {"%%", CString::Formatted(u"100%%"), u"100%"},
        {"width", CString::Formatted(u"[%5d]", 42), u"[   42]"},
        {"left", CString::Formatted(u"[%-5d]", 42), u"[42   ]"},
        {"zero pad", CString::Formatted(u"[%05d]", -42), u"[-0042]"},
        {"precision int", CString::Formatted(u"%.3i", 7), u"007"},
        {"precision hex", CString::Formatted(u"%.2x", 10), u"0a"},
        {"precision string", CString::Formatted(u"%.2s", u"abc"), u"ab"},
        {"width string", CString::Formatted(u"[%6s|%-6s]", u"ab", u"cd"), u"[    ab|cd    ]"},
        {"star width", CString::Formatted(u"[%*d]", 4, 7), u"[   7]"},
        {"float", CString::Formatted(u"%8.3f", 3.14159), u"   3.142"},
        {"date pattern", CString::Formatted(u"%.2i/%.2i/%.4i %.2i:%.2i", 3, 7, 2010, 9, 5), u"03/07/2010 09:05"},
        {"colour", CString::Formatted(u"#%.2x%.2x%.2x", 0x12, 0x34, 0x56), u"#123456"},
        {"progress", CString::Formatted(u"%i%%", 50), u"50%"},
        {"unknown conversion kept", CString::Formatted(u"%y|%-4k|", 1), u"%y|%-4k|"},
        {"argument is never a format", CString::Formatted(u"%s", u"%s %d %n"), u"%s %d %n"},
    });
    CString s(u"x=");
    // Appends to the existing text rather than replacing it.
    s.AppendFormat(u"%i", 1);
    EXPECT_EQ(s, u"x=1");
}

TEST(CString, FormatPadsALargePrecisionWithZeros) {
    // The precision is capped at 2^20 digits; a format from a file may ask for all of them.
    const CString padded = CString::Formatted(u"%.1048576i|%.0i|%.1i|%.5x", -42, 0, 0, 0xABCu);
    // The sign plus 1048576 digits, then "|", nothing for %.0i of 0, "|", "0" for %.1i of 0, "|",
    // and "00abc".
    ASSERT_EQ(padded.GetLength(), 1 + 1048576 + 1 + 0 + 1 + 1 + 1 + 5);
    // Of the 1048576 digits the last two are "42", leaving 1048574 zeros after the sign.
    EXPECT_EQ(padded.Mid(1, 1048574), CString(std::u16string(1048574, u'0')));
    EXPECT_EQ(padded.Left(1), u"-");
    EXPECT_EQ(padded.Right(11), u"42||0|00abc");
}

}  // namespace
