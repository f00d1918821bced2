// CCommonFunctions: texts, numbers, colours, dates, paths and files.
#include "CommonFunctions.h"

#include "CommonFunctionsTestHelpers.h"
#include "DateTime.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

using mqtest::ReadText;
using mqtest::TempDir;
using mqtest::W;
using mqtest::WriteText;
namespace stdfs = std::filesystem;
using CF = CCommonFunctions;

// ---- Conversions ----

TEST(CommonConversions, Utf8RoundTripsWithoutTerminator) {
    // Each case pairs a UTF-8 byte string with the UTF-16 text it must become. The cases cover
    // empty text, plain ASCII, characters that take several bytes, and a character outside the BMP
    // that needs a surrogate pair.
    struct Case {
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA4\xC3\x9F\xE2\x82\xAC", u"\u00E4\u00DF\u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // The conversion is checked in both directions. The UTF-16 length must match the literal
        // exactly, so a multi-unit character counts as each of its units.
        CString wide = CF::FromUtf8(c.utf8);
        EXPECT_EQ(wide.str(), c.wide);
        EXPECT_EQ(wide.GetLength(), static_cast<int>(c.wide.size()));  // no counted NUL
        EXPECT_EQ(CF::ToUtf8(wide), c.utf8);
        // Code page 0 must give the same results as the UTF-8 functions in both directions, so
        // these calls treat 0 as UTF-8.
        EXPECT_EQ(CF::FromMultiByte(c.utf8, 0), wide);
        EXPECT_EQ(CF::ToMultiByte(wide, 0), c.utf8);
    }
}

// Bad input is not dropped: it becomes U+FFFD, both for a stray byte in UTF-8 and for a lone high
// surrogate in UTF-16. The remaining lines check that single-byte code pages 1252 and 1251 round
// trip their own bytes.
TEST(CommonConversions, CodePagesAndInvalidInput) {
    EXPECT_EQ(CF::FromUtf8("a\xFF"
                           "b")
                  .str(),
              u"a\uFFFD"
              "b");
    EXPECT_EQ(CF::ToUtf8(CString(std::u16string(1, char16_t(0xD800)))), "\xEF\xBF\xBD");
    EXPECT_EQ(CF::FromMultiByte("\x80\xE4", 1252).str(), u"\u20AC\u00E4");
    EXPECT_EQ(CF::ToMultiByte(CString(u"\u20AC\u00E4"), 1252), "\x80\xE4");
    EXPECT_EQ(CF::FromMultiByte("\xC0\xFF", 1251).str(), u"\u0410\u044F");
    EXPECT_EQ(CF::ToMultiByte(CString(u"\u0410\u044F"), 1251), "\xC0\xFF");
    // Empty input gives empty output in both directions, for any code page.
    EXPECT_TRUE(CF::ToMultiByte(CString(), 1252).empty());
    EXPECT_TRUE(CF::FromMultiByte("", 1251).IsEmpty());
}

// IsYes is a case-insensitive match against the whole word "yes". Surrounding blanks, "y", "true"
// and "1" all fail, so no trimming or synonyms are applied.
TEST(CommonTexts, YesNoAndNumbers) {
    EXPECT_EQ(CF::BoolToYesNo(true), u"yes");
    EXPECT_EQ(CF::BoolToYesNo(false), u"no");
    for (const char16_t* yes : {u"yes", u"YES", u"yEs"}) EXPECT_TRUE(CF::IsYes(yes)) << CString(yes).ToUtf8();
    for (const char16_t* no : {u"", u"1", u"true", u"no", u"yes ", u" yes", u"y"})
        EXPECT_FALSE(CF::IsYes(no)) << CString(no).ToUtf8();

    // TextToInt skips leading blanks, takes one optional sign, stops at the first non-digit and
    // gives 0 when there are no digits. Values beyond the int32 range clamp instead of wrapping:
    // "2147483648" is one past INT32_MAX and still gives INT32_MAX.
    const std::pair<const char16_t*, int32_t> numbers[] = {
        {u"", 0},
        {u"42", 42},
        {u"  -7x", -7},
        {u"+12", 12},
        {u"abc", 0},
        {u"3.9", 3},
        {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN},
        {u"2147483648", INT32_MAX},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(CF::TextToInt(text), value) << CString(text).ToUtf8();
}

TEST(CommonTexts, SplitVersionFillsThePartsInOrder) {
    // keep is a sentinel that shows which of the four outputs SplitVersion actually wrote.
    const int32_t keep = -5;
    struct Case {
        const char16_t* text;
        int32_t a, b, c, d;
    };
    const Case cases[] = {
        {u"1.0.7.100", 1, 0, 7, 100},
        {u"1.0.8", 1, 0, 8, keep},
        {u"2.5", 2, 5, keep, keep},
        {u"6", 6, keep, keep, keep},
        {u"1.2.3.4.5", 1, 2, 3, 4},
        {u"1..3.", 1, 0, 3, 0},
        {u"99999999999.x.-1.7", INT32_MAX, 0, -1, 7},
        {u"???", keep, keep, keep, keep},
        {u"", keep, keep, keep, keep},
    };
    for (const Case& c : cases) {
        int32_t a = keep, b = keep, cc = keep, d = keep;
        // All four outputs start at keep on every pass, so a value left over from an earlier case
        // cannot hide a missing write.
        CF::SplitVersion(c.text, &a, &b, &cc, &d);
        EXPECT_EQ(std::vector<int32_t>({a, b, cc, d}), std::vector<int32_t>({c.a, c.b, c.c, c.d}))
            << CString(c.text).ToUtf8();
    }
    // When the fourth pointer is null, SplitVersion writes nothing at all, not even the first
    // part.
    int32_t a = keep, b = keep, c = keep;
    CF::SplitVersion(u"1.2.3.4", &a, &b, &c, nullptr);
    EXPECT_EQ(a, keep);
}

// Every character that cannot appear inside one path component is replaced: slashes, backslashes,
// the reserved punctuation and control characters such as tab, newline and DEL. The replacement
// itself is stripped of separators before use. Names made only of "." or ".." become "-" whatever
// the replacement, while "..." and a leading dot stay. Non-ASCII text passes through unchanged.
TEST(CommonTexts, MakeValidFileNameKeepsOneComponent) {
    struct Case {
        std::u16string text, replacement, expected;
    };
    const Case cases[] = {
        {u"a:b?c", u"_", u"a_b_c"},
        {u"a:b?c", u"", u"abc"},
        {u"a/b\\c", u"_", u"a_b_c"},
        {u"<x>|\"*y", u"-", u"-x----y"},
        {u"tab\there\nnl\x7F", u"_", u"tab_here_nl_"},
        {u"a/b", u"/", u"ab"},  // a replacement never brings back a separator
        {u"a:b", u"x/y", u"axyb"},
        {u".", u"_", u"-"},
        {u"..", u"_", u"-"},
        {u"...", u"_", u"..."},
        {u".hidden", u"_", u".hidden"},
        {u"\u00E9t\u00E9 \U0001F600", u"_", u"\u00E9t\u00E9 \U0001F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CF::MakeValidFileName(CString(c.text), CString(c.replacement)).str(), c.expected)
            << CString(c.text).ToUtf8();
}

// The limit counts UTF-8 bytes, and the cut always falls between whole characters. For example,
// 200 two-byte characters with limit 255 keep 127 (254 bytes), and 100 three-byte characters keep
// 85 (exactly 255 bytes).
TEST(CommonTexts, MakeValidFileNameCutsOnCharacterBoundaries) {
    struct Case {
        std::u16string text;
        size_t limit;
        std::u16string expected;
    };
    // "..x" with limit 2 is first cut to "..", which then becomes "-". This shows that the length
    // cut happens before the dot-name rule.
    const Case cases[] = {
        {std::u16string(300, u'a'), 255, std::u16string(255, u'a')},
        {std::u16string(200, u'\u00E9'), 255, std::u16string(127, u'\u00E9')},  // 2 bytes each
        {std::u16string(100, u'\u20AC'), 255, std::u16string(85, u'\u20AC')},   // 3 bytes each
        {u"abcdefghijkl", 10, u"abcdefghij"},
        {u"ab\U0001F600", 5, u"ab"},  // the 4-byte character does not fit: no half pair
        {u"ab\U0001F600c", 6, u"ab\U0001F600"},
        {u"..x", 2, u"-"},
        {u"abc", 0, u""},
    };
    for (const Case& c : cases) {
        CString result = CF::MakeValidFileName(CString(c.text), CString(u"_"), c.limit);
        EXPECT_EQ(result.str(), c.expected) << c.limit;
        EXPECT_LE(result.ToUtf8().size(), c.limit);
    }
    // With the default limit, 100 four-byte characters keep 63 (252 bytes, 126 UTF-16 units). The
    // default therefore admits 63 but not 64 of them, and a surrogate pair is never split.
    std::u16string emoji;
    for (int i = 0; i < 100; ++i) emoji += u"\U0001F600";
    CString cut = CF::MakeValidFileName(CString(emoji), CString(u"_"));
    EXPECT_EQ(cut.GetLength(), 63 * 2);
    EXPECT_EQ(cut.ToUtf8().size(), 252u);
}

// ---- Colours ----

TEST(CommonColours, HtmlAndDecimalForms) {
    // The "#" is optional, and a "0x" prefix is also accepted. The text's rrggbb is stored with
    // red in the low byte, so "#123456" gives 0x563412. Parsing stops at the first non-hex
    // character: "#12345g" reads 0x012345, whose byte swap is 0x452301. Text with no hex digits
    // gives 0.
    const std::pair<const char16_t*, COLORREF> html[] = {
        {u"#ff0000", 255},
        {u"#00FF00", 0x00FF00},
        {u"#0000ff", 0xFF0000},
        {u"123456", 0x563412},
        {u"#123456", 0x563412},
        {u"", 0},
        {u"#", 0},
        {u"#zz", 0},
        {u"#12345g", 0x452301},
        {u"#ffffffffff", 0xFFFFFF},  // clamps to 0x7FFFFFFF, then the low 24 bits
        {u"#0x00ff00", 0x00FF00},
    };
    for (const auto& [text, color] : html) EXPECT_EQ(CF::HtmlToColor(text), color) << CString(text).ToUtf8();

    // ColorToHtml always writes "#" and six lower-case digits, zero padded. Feeding its output
    // back through HtmlToColor restores the original COLORREF.
    const std::pair<COLORREF, const char16_t*> toHtml[] = {
        {0x563412, u"#123456"}, {255, u"#ff0000"}, {0, u"#000000"}, {0xFFFFFF, u"#ffffff"}, {0xAB0102, u"#0201ab"},
    };
    for (const auto& [color, text] : toHtml) {
        EXPECT_EQ(CF::ColorToHtml(color), text);
        EXPECT_EQ(CF::HtmlToColor(CF::ColorToHtml(color)), color);
    }

    // The decimal value keeps only its low 24 bits. "-1" gives 0xFFFFFF, and 16777216 (0x1000000)
    // gives 0. An overflowing "99999999999" clamps to INT32_MAX first, whose low 24 bits are
    // 0xFFFFFF.
    const std::pair<const char16_t*, COLORREF> decimal[] = {
        {u"-1", 0xFFFFFF},          {u"", 0},    {u"255", 255},       {u"16777216", 0}, {u"16777215", 0xFFFFFF},
        {u"99999999999", 0xFFFFFF}, {u"abc", 0}, {u" 65280", 0xFF00},
    };
    for (const auto& [text, color] : decimal) EXPECT_EQ(CF::ParseDecimalColor(text), color) << CString(text).ToUtf8();
}

// ParseHex fails, leaving the output untouched, only on empty text.
TEST(CommonColours, ParseHex) {
    int32_t value = 77;
    EXPECT_FALSE(CF::ParseHex(u"", value));
    EXPECT_EQ(value, 77);
    // Any non-empty text succeeds, even with no hex digits ("zz" gives 0). A leading minus is
    // honoured, and overflow clamps to INT32_MAX.
    const std::pair<const char16_t*, int32_t> cases[] = {
        {u"ff", 255}, {u"0x10", 16}, {u"FFfe", 0xFFFE}, {u"zz", 0}, {u"-1", -1}, {u"fffffffff", INT32_MAX},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_TRUE(CF::ParseHex(text, value));
        EXPECT_EQ(value, expected) << CString(text).ToUtf8();
    }
}

// ---- Dates and times ----

namespace {
// Builds a SYSTEMTIME in the struct's field order with the day of week set to 0. The lambda
// narrows each int to WORD.
SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    auto w = [](int v) { return static_cast<WORD>(v); };
    return SYSTEMTIME{w(year), w(month), 0, w(day), w(hour), w(minute), w(second), w(ms)};
}
// Prints every field, day of week included, so a comparison catches a day of week that was wrongly
// set or left alone.
std::string Show(const SYSTEMTIME& t) {
    char buf[96];
    snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d.%d dow %d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
             t.wMilliseconds, t.wDayOfWeek);
    return buf;
}
}  // namespace

// StringToSystemTime splits on "/", "\\", blanks, ":" and "." and fills month, day, year, hour,
// minute, second and milliseconds in that order. Pieces past the seventh are dropped, fields with
// no piece become 0, non-numeric pieces give 0, and the day of week is cleared. In "/5" the empty
// first piece sets the month to 0 and the day to 5.
TEST(CommonDates, StringToSystemTimeCountsFields) {
    struct Case {
        const char16_t* text;
        SYSTEMTIME expected;
    };
    const Case cases[] = {
        {u"12/31/2010 23:59:58:5", Time(2010, 12, 31, 23, 59, 58, 5)},
        {u"12/31/2010 23:59:58.250", Time(2010, 12, 31, 23, 59, 58, 250)},
        // Two blanks close an empty number: the hour lands in the minute field.
        {u"12/31/2010  23:59:58", Time(2010, 12, 31, 0, 23, 59, 58)},
        {u"12\\31\\2010", Time(2010, 12, 31, 0, 0, 0)},
        {u"1/2", Time(0, 1, 2, 0, 0, 0)},
        {u"1/2/3/4/5/6/7/8/9", Time(3, 1, 2, 4, 5, 6, 7)},
        {u"x/y", Time(0, 0, 0, 0, 0, 0)},
        {u"/5", Time(0, 0, 5, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Every field starts non-zero and the day of week at 3, so each field the parser must
        // clear is visible in the result.
        SYSTEMTIME st = Time(1, 1, 1, 1, 1, 1, 1);
        st.wDayOfWeek = 3;
        EXPECT_TRUE(CF::StringToSystemTime(c.text, st));
        EXPECT_EQ(Show(st), Show(c.expected)) << CString(c.text).ToUtf8();
    }
    // Empty text returns false and leaves the struct exactly as it was.
    SYSTEMTIME untouched = Time(2000, 1, 1, 0, 0, 0);
    EXPECT_FALSE(CF::StringToSystemTime(u"", untouched));
    EXPECT_EQ(Show(untouched), Show(Time(2000, 1, 1, 0, 0, 0)));
}

// ParseDateTime reads month/day/year with an optional time and AM/PM. It checks the calendar, so
// 2/29/2012 is accepted while Feb 30, month 13 and hour 25 are rejected. On failure it returns an
// all-zero struct.
TEST(CommonDates, ParseDateTimeUsesTheUsFormOrGivesZero) {
    struct Case {
        const char16_t* text;
        SYSTEMTIME expected;
    };
    const Case cases[] = {
        {u"12/31/2010 23:59:58", Time(2010, 12, 31, 23, 59, 58)},
        {u"3/7/2010 9:05:03 PM", Time(2010, 3, 7, 21, 5, 3)},
        {u"03/07/2010 09:05:03", Time(2010, 3, 7, 9, 5, 3)},
        {u"2/29/2012", Time(2012, 2, 29, 0, 0, 0)},
        {u"", SYSTEMTIME{}},
        {u"2/30/2010", SYSTEMTIME{}},
        {u"13/1/2010 10:00:00", SYSTEMTIME{}},
        {u"12/31/2010 25:00:00", SYSTEMTIME{}},
        {u"not a date", SYSTEMTIME{}},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st = CF::ParseDateTime(c.text);
        SYSTEMTIME expected = c.expected;
        // A successful parse fills in the day of week, so the expected value gets the same fix. A
        // zero result is compared as it is.
        if (expected.wYear != 0) mq::civil::FixDayOfWeek(expected);
        EXPECT_EQ(Show(st), Show(expected)) << CString(c.text).ToUtf8();
    }
}

TEST(CommonDates, FormatCurrentTimeUsesTheClockAndRoundTrips) {
    // The clock is replaced with a fixed time. The milliseconds in that time must vanish in the
    // round trip below, because the format has no field for them.
    mq::clock::SetForTesting([] { return Time(2010, 12, 31, 23, 59, 58, 5); });
    EXPECT_EQ(CF::FormatCurrentTime(u"%m/%d/%Y %H:%M:%S"), u"12/31/2010 23:59:58");
    EXPECT_EQ(CF::FormatCurrentTime(u"%Y%%"), u"2010%");
    // An empty format gives empty text; "%%" above gives a single "%".
    EXPECT_TRUE(CF::FormatCurrentTime(u"").IsEmpty());
    SYSTEMTIME back = CF::ParseDateTime(CF::FormatCurrentTime(u"%m/%d/%Y %H:%M:%S"));
    SYSTEMTIME expected = Time(2010, 12, 31, 23, 59, 58);
    mq::civil::FixDayOfWeek(expected);
    EXPECT_EQ(Show(back), Show(expected));
    // Resetting to nullptr restores the real clock for later tests. The EXPECTs above do not
    // abort, so this line is always reached.
    mq::clock::SetForTesting(nullptr);
}

// ---- Paths ----

TEST(CommonPaths, PartsOfAPath) {
    // The extension is taken from the last dot of the last "/" component, dot included and case
    // kept. A dot inside a folder name does not count, and a name that is only a leading-dot part
    // counts as its own extension. A blank after the last dot means there is no extension, while
    // blanks before the dot are fine.
    const std::pair<const char16_t*, const char16_t*> extensions[] = {
        {u"/a/b.txt", u".txt"},
        {u"/a.b/c", u""},
        {u"/a/.ql_info", u".ql_info"},
        {u"/a/b.tar.gz", u".gz"},
        {u"", u""},
        {u"/a/b", u""},
        {u"name.HTML", u".HTML"},
        {u"/a/b.final version", u""},
        {u"/a/my file.txt", u".txt"},
        {u"a\\b.c", u".c"},
    };
    for (const auto& [path, ext] : extensions) EXPECT_EQ(CF::GetFileExtension(path), ext) << CString(path).ToUtf8();

    // The folder part keeps its trailing "/", a path ending in "/" is returned whole, and text
    // with no "/" gives empty. "a\\b" gives empty, so backslash is not a separator here.
    const std::pair<const char16_t*, const char16_t*> folders[] = {
        {u"/a/b.txt", u"/a/"}, {u"b.txt", u""}, {u"/", u"/"}, {u"/a/b/", u"/a/b/"}, {u"a\\b", u""},
    };
    for (const auto& [path, folder] : folders) EXPECT_EQ(CF::GetFolderPath(path), folder) << CString(path).ToUtf8();

    struct NameCase {
        const char16_t* path;
        bool withoutExtension;
        const char16_t* name;
    };
    // Dropping the extension removes only the last one ("b.c.d" gives "b.c"). For ".ql_info"
    // nothing is left, because the whole name is the extension. A path ending in "/" has no file
    // name.
    const NameCase names[] = {
        {u"/a/b.txt", false, u"b.txt"},
        {u"/a/b.txt", true, u"b"},
        {u"/a/", false, u""},
        {u"/a/.ql_info", true, u""},
        {u"/a/.ql_info", false, u".ql_info"},
        {u"name", true, u"name"},
        {u"a/b.c.d", true, u"b.c"},
        {u"a.b/c", true, u"c"},
        {u"a\\b.c", false, u"a\\b.c"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(CF::GetFileNameFromPath(c.path, c.withoutExtension), c.name) << CString(c.path).ToUtf8();
}

// FileExists also reports folders, and it returns false for empty text.
TEST(CommonPaths, FileExists) {
    TempDir dir;
    WriteText(dir / "f", "x");
    EXPECT_FALSE(CF::FileExists(u""));
    EXPECT_TRUE(CF::FileExists(W(dir / "f")));
    EXPECT_TRUE(CF::FileExists(W(dir.path())));
    EXPECT_FALSE(CF::FileExists(W(dir / "missing")));
}

// Each folder up to the last "/" is created, but never the final component. "/file-in-root.txt"
// succeeds because its only folder is the root, which already exists.
TEST(CommonPaths, CreateDirectoryPathCreatesFoldersNotTheFile) {
    TempDir dir;
    EXPECT_TRUE(CF::CreateDirectoryPath(W(dir / "a/b.txt")));
    EXPECT_TRUE(stdfs::is_directory(dir / "a"));
    EXPECT_FALSE(stdfs::exists(dir / "a/b.txt"));

    EXPECT_TRUE(CF::CreateDirectoryPath(W(dir / "x/y/z/")));
    EXPECT_TRUE(stdfs::is_directory(dir / "x/y/z"));
    EXPECT_TRUE(CF::CreateDirectoryPath(W(dir / "x/y/z/")));  // existing folders are fine
    EXPECT_TRUE(CF::CreateDirectoryPath(u"/file-in-root.txt"));
    EXPECT_FALSE(stdfs::exists("/file-in-root.txt"));

    // The call fails on empty text, on text without "/", and on a component too long to create.
    // The last check shows that no shortened folder was created in its place.
    EXPECT_FALSE(CF::CreateDirectoryPath(u""));
    EXPECT_FALSE(CF::CreateDirectoryPath(u"no-slash"));
    EXPECT_FALSE(CF::CreateDirectoryPath(W(dir / std::string(600, 'n') + "/f")));
    EXPECT_FALSE(stdfs::exists(dir / std::string(600, 'n').substr(0, 200)));
}

TEST(CommonPaths, CreateDirectoryPathFailsWhereAFileStandsForAFolder) {
    TempDir dir;
    WriteText(dir / "file", "data");
    // Works the same for root, which ignores permissions: a regular file can never be a folder.
    for (const std::string& path : {dir / "file/sub/x.txt", dir / "file/", dir / "file/x.txt"}) {
        EXPECT_FALSE(CF::CreateDirectoryPath(W(path))) << path;
    }
    EXPECT_EQ(ReadText(dir / "file"), "data");
}

// The tree holds a folder link and a file link that both point outside it. Deletion must remove
// the links themselves and leave their targets intact.
TEST(CommonFiles, DeletePathRemovesTheTreeButNotWhatLinksPointTo) {
    TempDir dir;
    stdfs::create_directories(dir / "outside/keep");
    WriteText(dir / "outside/keep/precious.txt", "keep me");
    WriteText(dir / "outside/file.txt", "keep me too");
    stdfs::create_directories(dir / "tree/sub/deeper");
    WriteText(dir / "tree/sub/deeper/a.txt", "a");
    WriteText(dir / "tree/b.txt", "b");
    stdfs::create_directory_symlink(dir / "outside", dir / "tree/sub/link-to-folder");
    stdfs::create_symlink(dir / "outside/file.txt", dir / "tree/link-to-file");

    EXPECT_TRUE(CF::DeletePath(W(dir / "tree")));
    // symlink_status is used so that a leftover link would still count as existing even if its
    // target were gone.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "tree")));
    EXPECT_EQ(ReadText(dir / "outside/keep/precious.txt"), "keep me");
    EXPECT_EQ(ReadText(dir / "outside/file.txt"), "keep me too");
    EXPECT_FALSE(CF::DeletePath(W(dir / "tree")));  // gone: nothing to delete

    WriteText(dir / "single.txt", "x");
    // A plain file is deleted as well, not just folders.
    EXPECT_TRUE(CF::DeletePath(W(dir / "single.txt")));
    EXPECT_FALSE(stdfs::exists(dir / "single.txt"));
}

TEST(CommonFiles, DeletePathOfALinkRemovesOnlyTheLink) {
    TempDir dir;
    stdfs::create_directories(dir / "target");
    WriteText(dir / "target/f.txt", "x");
    // Each pass recreates the link because the previous pass removed it. The trailing "/" must not
    // make the call follow the link into the target.
    for (const char* suffix : {"", "/"}) {
        stdfs::create_directory_symlink(dir / "target", dir / "link");
        EXPECT_TRUE(CF::DeletePath(W(dir / "link" + suffix))) << suffix;
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "link")));
        EXPECT_EQ(ReadText(dir / "target/f.txt"), "x");
    }
}

// HOME is pointed into the temporary tree so the refusal rules can be tested without touching the
// real home.
TEST(CommonFiles, DeletePathRefusesRootAndHome) {
    TempDir dir;
    stdfs::create_directories(dir / "home/user/data");
    WriteText(dir / "home/user/data/f.txt", "x");
    stdfs::create_directory_symlink(dir / "home/user", dir / "home-link");
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (dir / "home/user").c_str(), 1);

    // Refused paths are root in several spellings, HOME with or without a trailing "/", paths that
    // resolve to HOME through ".." or through a folder link, and folders that contain HOME.
    const std::string refused[] = {
        "",
        "/",
        "//",
        "/.",
        dir / "home/user",
        dir / "home/user/",
        dir / "home/user/data/..",
        dir / "home",
        dir / "home-link/.",
    };
    for (const std::string& path : refused) EXPECT_FALSE(CF::DeletePath(W(path))) << path;
    EXPECT_EQ(ReadText(dir / "home/user/data/f.txt"), "x");

    EXPECT_TRUE(CF::DeletePath(W(dir / "home/user/data")));  // inside home is fine
    EXPECT_FALSE(stdfs::exists(dir / "home/user/data"));
    EXPECT_TRUE(stdfs::is_directory(dir / "home/user"));

    // The old HOME is restored, or the variable is removed if it was unset, so that later tests
    // see the real environment.
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// Each save replaces the whole file and appends nothing; embedded NUL bytes are written as given.
// A null buffer with size 0 leaves an empty file.
TEST(CommonFiles, SaveTextToFileReplacesTheFileOrKeepsTheOldOne) {
    TempDir dir;
    const std::string path = dir / "out.txt";
    EXPECT_TRUE(CF::SaveTextToFile(W(path), "first"));
    EXPECT_EQ(ReadText(path), "first");  // no terminator appended
    EXPECT_TRUE(CF::SaveTextToFile(W(path), std::string("a\0b", 3)));
    EXPECT_EQ(ReadText(path), std::string("a\0b", 3));
    EXPECT_TRUE(CF::SaveBytesToFile(W(path), "bytes", 5));
    EXPECT_EQ(ReadText(path), "bytes");
    EXPECT_TRUE(CF::SaveBytesToFile(W(path), nullptr, 0));
    EXPECT_EQ(ReadText(path), "");
    EXPECT_TRUE(CF::SaveTextToFile(W(path), "kept"));

    // Every write is made to fail. Each save then returns false, the existing file keeps its old
    // text, and a file that did not exist before is not created.
    mq::fs::SetWriteFailureForTesting([](const std::string&) { return true; });
    EXPECT_FALSE(CF::SaveTextToFile(W(path), "lost"));
    EXPECT_FALSE(CF::SaveBytesToFile(W(path), "lost", 4));
    EXPECT_FALSE(CF::SaveTextToFile(W(dir / "new.txt"), "lost"));
    mq::fs::SetWriteFailureForTesting(nullptr);
    EXPECT_EQ(ReadText(path), "kept");
    EXPECT_FALSE(stdfs::exists(dir / "new.txt"));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1);

    // Other failures: an empty path, a null buffer with a non-zero size, a missing parent folder,
    // and a parent that is a regular file. None of them disturbs the existing file.
    EXPECT_FALSE(CF::SaveTextToFile(u"", "x"));
    EXPECT_FALSE(CF::SaveBytesToFile(W(path), nullptr, 3));
    EXPECT_FALSE(CF::SaveTextToFile(W(dir / "missing/out.txt"), "x"));
    WriteText(dir / "file", "f");
    EXPECT_FALSE(CF::SaveTextToFile(W(dir / "file/out.txt"), "x"));
    EXPECT_EQ(ReadText(path), "kept");
}

// ---- Folder search ----

class FindFilesTest : public ::testing::Test {
protected:
    // The fixture builds a root holding dot-names, mixed-case extensions, a file with no
    // extension, a subfolder with a nested dot-folder, and zlink, a folder link to an outside
    // folder holding f.html.
    void SetUp() override {
        root = dir / "root";
        stdfs::create_directories(root + "/sub/.deep");
        stdfs::create_directories(dir / "outside");
        for (const char* name : {".hidden.txt", ".ql_info", "a.html", "B.HTML", "c.txt", "noext"})
            WriteText(root + "/" + name, name);
        WriteText(root + "/sub/d.html", "d");
        WriteText(root + "/sub/.deep/e.html", "e");
        WriteText(dir / "outside/f.html", "f");
        stdfs::create_directory_symlink(dir / "outside", root + "/zlink");
    }

    // Names relative to the fixture root, in the order found.
    std::vector<std::string> Find(const char16_t* extensions, DWORD flags, bool recursive, bool foldersOnly,
                                  bool* result = nullptr) {
        // Each result must start with root and "/", and that prefix is stripped. The call must
        // succeed exactly when at least one path was found.
        std::list<CString> files;
        bool ok = CF::FindFiles(W(root), files, extensions, flags, 0, recursive, foldersOnly);
        if (result) *result = ok;
        std::vector<std::string> names;
        for (const CString& f : files) {
            std::string s = f.ToUtf8();
            EXPECT_EQ(s.compare(0, root.size() + 1, root + "/"), 0) << s;
            names.push_back(s.substr(root.size() + 1));
        }
        EXPECT_EQ(ok, !names.empty());
        return names;
    }

    TempDir dir;
    std::string root;
};

TEST_F(FindFilesTest, FlagsExtensionsAndFoldersOnly) {
    using V = std::vector<std::string>;
    struct Case {
        const char16_t* extensions;
        DWORD flags;
        bool recursive, foldersOnly;
        V expected;
    };
    // Extensions match case-insensitively, and ";" separates several of them. "*.*" and an empty
    // list match every name, and an empty piece in a list matches names without an extension. The
    // recursive cases never list zlink/f.html, so the linked folder is reported but not searched.
    // Flags 0 find nothing.
    const Case cases[] = {
        {u"ql_info", 0xC0, false, false, {".ql_info"}},
        {u"QL_INFO", 0xC0, false, false, {".ql_info"}},
        {u"ql_info", 0x40, false, false, {}},
        {u"", 0x40, false, false, {"a.html", "B.HTML", "c.txt", "noext"}},
        {u"*.*", 0xC0, false, false, {".hidden.txt", ".ql_info", "a.html", "B.HTML", "c.txt", "noext"}},
        {u"html", 0x40, false, false, {"a.html", "B.HTML"}},
        {u"txt;html", 0xC0, false, false, {".hidden.txt", "a.html", "B.HTML", "c.txt"}},
        {u"html;", 0x40, false, false, {"a.html", "B.HTML", "noext"}},  // an empty piece: no extension
        {u"", 0x20, false, true, {"sub", "zlink"}},
        {u"", 0xA0, false, true, {"sub", "zlink"}},
        {u"", 0x60, false, false, {"a.html", "B.HTML", "c.txt", "noext", "sub", "zlink"}},
        {u"html", 0x60, true, false, {"a.html", "B.HTML", "sub/d.html"}},
        {u"html", 0xE0, true, false, {"a.html", "B.HTML", "sub/.deep/e.html", "sub/d.html"}},
        {u"", 0xA0, true, true, {"sub", "sub/.deep", "zlink"}},
        {u"", 0x20, true, true, {"sub", "zlink"}},
        {u"", 0x00, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.extensions).ToUtf8() + " flags " + std::to_string(c.flags) +
                     (c.recursive ? " recursive" : "") + (c.foldersOnly ? " folders" : ""));
        EXPECT_EQ(Find(c.extensions, c.flags, c.recursive, c.foldersOnly), c.expected);
    }
}

TEST_F(FindFilesTest, ListHandlingAndBadFolders) {
    // A non-recursive search empties the list before filling it.
    std::list<CString> files{CString(u"earlier")};
    EXPECT_TRUE(CF::FindFiles(W(root), files, u"txt", 0x40, 0, false, false));
    EXPECT_EQ(files.size(), 1u);  // emptied first
    EXPECT_EQ(files.front().ToUtf8(), root + "/c.txt");

    // A recursive search keeps earlier entries and appends after them.
    files = {CString(u"earlier")};
    EXPECT_TRUE(CF::FindFiles(W(root), files, u"txt", 0x40, 0, true, false));
    ASSERT_EQ(files.size(), 2u);  // a recursive search adds to the list
    EXPECT_EQ(files.front(), u"earlier");

    // A failed search on a missing folder still leaves the list empty. A file given as the folder
    // and an empty path also fail.
    files = {CString(u"earlier")};
    EXPECT_FALSE(CF::FindFiles(W(dir / "missing"), files, u"", 0xC0));
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(CF::FindFiles(W(root + "/c.txt"), files, u"", 0xC0));
    EXPECT_FALSE(CF::FindFiles(u"", files, u"", 0xC0));

    // A trailing "/" on the folder gives the same paths.
    EXPECT_TRUE(CF::FindFiles(W(root + "/"), files, u"txt", 0x40));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().ToUtf8(), root + "/c.txt");
}

// ---- Versions and file lists ----

TEST(CommonFiles, FileVersionsAndFileInfo) {
    TempDir dir;
    WriteText(dir / "plain.bin", "0123456789");
    WriteText(dir / "Pellam.so", "");
    const std::string self = mq::fs::ExecutablePath();
    EXPECT_EQ(CF::GetFileVersion(W(self)), u"1.0.7.100");
    EXPECT_EQ(CF::GetFileVersion(W(dir / "Pellam.so")), u"1.0.7.100");
    EXPECT_EQ(CF::GetFileVersion(W(dir / "plain.bin")), u"???");
    EXPECT_EQ(CF::GetFileVersion(W(dir / "missing")), u"???");
    EXPECT_EQ(CF::GetFileVersion(u""), u"???");
    EXPECT_EQ(CF::GetFileVersion(W(dir.path())), u"???");

    // The version text parses back into its four numbers with SplitVersion.
    int32_t a = 0, b = 0, c = 0, d = 0;
    CF::SplitVersion(CF::GetFileVersion(W(self)), &a, &b, &c, &d);
    EXPECT_EQ(std::vector<int32_t>({a, b, c, d}), std::vector<int32_t>({1, 0, 7, 100}));

    // Each existing file gives one CRLF-ended line with its quoted path, version and size in
    // bytes. The missing path produces no line, and an empty list gives empty text.
    const std::list<CString> paths{W(dir / "plain.bin"), W(dir / "missing"), W(dir / "Pellam.so")};
    EXPECT_EQ(CF::FormatFilesInfo(paths).ToUtf8(), "\"" + (dir / "plain.bin") + "\", ver ???, size 10 bytes\r\n\"" +
                                                       (dir / "Pellam.so") + "\", ver 1.0.7.100, size 0 bytes\r\n");
    EXPECT_TRUE(CF::FormatFilesInfo({}).IsEmpty());
}

// ---- Addresses ----

TEST(CommonUrls, IsNavigableUrl) {
    // "about:blank" anywhere in the text, even inside a query, makes the address not navigable,
    // and so does a javascript: scheme in any case. Other about: pages and file: addresses are
    // allowed.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"", false},
        {u"about:blank", false},
        {u"http://x/?next=about:blank", false},
        {u"javascript:alert(1)", false},
        {u"JavaScript:alert(1)", false},
        {u"JAVASCRIPT:void(0)", false},
        {u"http://example.com/", true},
        {u"about:config", true},
        {u"file:///tmp/a.html", true},
    };
    for (const auto& [url, navigable] : cases) EXPECT_EQ(CF::IsNavigableUrl(url), navigable) << CString(url).ToUtf8();
}

TEST(CommonUrls, NormalizeUrl) {
    struct Case {
        const char16_t* text;
        bool ok;
        const char16_t* url;
    };
    const Case cases[] = {
        {u"www.example.com", true, u"http://www.example.com/"},
        {u"  example.com/a b  ", true, u"http://example.com/a%20b"},
        {u"HTTPS://Example.com/P?q=1#f", true, u"https://Example.com/P?q=1#f"},
        {u"http://x.com/a\\b%5cc%5Cd", true, u"http://x.com/a/b/c/d"},
        {u"x.com\\dir\\page.html", true, u"http://x.com/dir/page.html"},
        {u"localhost:8080/x", true, u"http://localhost:8080/x"},
        {u"ftp.example.com/file", true, u"ftp://ftp.example.com/file"},
        {u"foo://host/path", true, u"http://host/path"},  // an unknown scheme becomes HTTP
        {u"mailto:someone@example.com", true, u"mailto:someone@example.com"},
        {u"", false, u"unchanged"},
        {u"http://", false, u"unchanged"},
        {u"a b", false, u"unchanged"},
        {u"http://x.com:99999/", false, u"unchanged"},
    };
    // On failure the call returns false and leaves the output untouched. Failures include empty
    // text, no host, a blank inside a host-only text, and a port above 65535.
    for (const Case& c : cases) {
        CString url(u"unchanged");
        EXPECT_EQ(CF::NormalizeUrl(c.text, url), c.ok) << CString(c.text).ToUtf8();
        EXPECT_EQ(url, c.url) << CString(c.text).ToUtf8();
    }
}

// ---- System ----

TEST(CommonSystem, OsVersionString) {
    // The text must end with " (kernel <release>)" using uname's release. Before that comes ",
    // 64-bit" or ", 32-bit", with 64-bit required when pointers are 8 bytes. A non-empty name with
    // no double quotes comes first.
    struct utsname system {};
    ASSERT_EQ(uname(&system), 0);
    const std::string text = CF::GetOSVersionString().ToUtf8();
    const std::string tail = std::string(" (kernel ") + system.release + ")";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string head = text.substr(0, text.size() - tail.size());
    EXPECT_TRUE(head.ends_with(", 64-bit") || head.ends_with(", 32-bit")) << text;
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(head.ends_with(", 64-bit")) << text;
    }
    EXPECT_GT(head.size(), std::string(", 64-bit").size());
    EXPECT_EQ(head.find('"'), std::string::npos) << text;
}

TEST(CommonSystem, ShellItemIdsHoldAbsolutePaths) {
    TempDir dir;
    stdfs::create_directories(dir / "folder");
    // GetPidlFromPath stores an absolute path, and GetPathFromPidl gives it back unchanged.
    CShellItemId item;
    EXPECT_TRUE(CF::GetPidlFromPath(W(dir / "folder"), item));
    EXPECT_EQ(CF::GetPathFromPidl(item).ToUtf8(), dir / "folder");

    const std::string saved = stdfs::current_path().string();
    // A relative path is resolved against the current folder at the time of the call. The folder
    // is restored before reading the item back, so the stored path must already be absolute.
    stdfs::current_path(dir.path());
    CShellItemId relative;
    EXPECT_TRUE(CF::GetPidlFromPath(u"folder", relative));
    stdfs::current_path(saved);
    EXPECT_EQ(CF::GetPathFromPidl(relative).ToUtf8(), dir / "folder");

    // A missing path or empty text fails, and an item left unfilled gives an empty path.
    CShellItemId missing;
    EXPECT_FALSE(CF::GetPidlFromPath(W(dir / "missing"), missing));
    EXPECT_FALSE(CF::GetPidlFromPath(u"", missing));
    EXPECT_TRUE(CF::GetPathFromPidl(missing).IsEmpty());
}
