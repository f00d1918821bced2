// The three layout files: what is read from them, what a damaged one gives, and the exact
// form they are written in.
#include "ColumnInfo.h"
#include "ColumnTable.h"
#include "DialogSettings.h"
#include "FileSystem.h"
#include "ResStrings.h"

#include <gtest/gtest.h>

#include <string>

using namespace mq::ui;

namespace {

// Titles for the ids the tests use; an id with no entry here, such as 999, has no title, and the
// parsers drop such a column.
const ResStringEntry kTitles[] = {
    {144, u"Name"}, {146, u"Description"}, {308, u"Status"}, {197, u"Priority"}, {310, u"Created"},
};
// A namespace-scope registrar registers the titles during static initialisation, before any test
// runs, so a parsed column with id 144 gets its m_strText "Name".
const mq::CResStringRegistrar kRegistrar(kTitles);

// Builds a whole list file: the XML declaration, a ListSettings root carrying the given attribute
// text, and the given columns inside Columns. An empty root gives "<ListSettings >", which is
// still a valid start tag.
std::string ListFile(const std::string& root, const std::string& columns) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n<ListSettings " + root + "><Columns>" +
           columns + "</Columns></ListSettings>";
}

// Column(144, "width=\"120\"") gives <Column id="144" width="120" />, with the rest pasted in as
// written.
std::string Column(int id, const std::string& rest) {
    return "<Column id=\"" + std::to_string(id) + "\" " + rest + " />";
}

// Collects the ids in list order, so one vector comparison checks both which columns were kept and
// the order they were kept in.
std::vector<int> Ids(const CColumnInfoList& columns) {
    std::vector<int> ids;
    for (const auto& c : columns) ids.push_back(c.m_nTextId);
    return ids;
}

// ---- DialogSettings ----

TEST(DialogSettings, OptionsAreTrueOnlyForYesInAnyCase) {
    // Only "yes" counts as true, in any letter case; "1" and "true" read as false.
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"yes", true}, {"YES", true}, {"Yes", true}, {"1", false}, {"true", false}, {"", false}};
    for (const auto& c : cases) {
        CDialogLayoutSettings s;
        ASSERT_TRUE(ParseDialogSettings(std::string("<DialogSettings EnableResize=\"") + c.value +
                                            "\"><WinPos X=\"1\" Y=\"2\" cX=\"3\" cY=\"4\"/></DialogSettings>",
                                        s));
        EXPECT_EQ(s.bEnableResize, c.expected) << c.value;
        // The text has no EnableSaveWinParam attribute, so a missing option reads as false.
        EXPECT_FALSE(s.bEnableSaveWinParam);
    }
}

TEST(DialogSettings, WrittenInTheFileOrder) {
    CDialogLayoutSettings s;
    s.bEnableResize = s.bEnableSaveWinParam = s.bEnableSplitter = true;
    s.X = 120, s.Y = 80, s.cX = 900, s.cY = 640;
    s.columnWidths = {860};
    s.rowHeights = {300, 200};
    const std::string doc = DialogSettingsDocument(s);
    // The document is checked by substring, so these tests fix the attribute order and spelling
    // but not the whole document.
    EXPECT_NE(doc.find("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>"), std::string::npos);
    EXPECT_NE(doc.find("<DialogSettings EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"no\" "
                       "EnableSplitter=\"yes\">"),
              std::string::npos);
    EXPECT_NE(doc.find("<WinPos X=\"120\" Y=\"80\" cX=\"900\" cY=\"640\" />"), std::string::npos);
    const auto columns = doc.find("<SplitterColumns>"), rows = doc.find("<SplitterRows>");
    ASSERT_NE(columns, std::string::npos);
    ASSERT_NE(rows, std::string::npos);
    // SplitterColumns must come before SplitterRows in the written file.
    EXPECT_LT(columns, rows);
    EXPECT_NE(doc.find("<Column width=\"860\" />"), std::string::npos);
    // Each Row goes on its own line, indented eight spaces, in vector order.
    EXPECT_NE(doc.find("<Row height=\"300\" />\n        <Row height=\"200\" />"), std::string::npos);

    // Without the splitter option: WinPos still, no pane sizes.
    s.bEnableSplitter = false;
    const std::string plain = DialogSettingsDocument(s);
    EXPECT_NE(plain.find("<WinPos X=\"120\""), std::string::npos);
    // With the splitter off, neither SplitterColumns nor SplitterRows is written, even though both
    // vectors still hold sizes.
    EXPECT_EQ(plain.find("<Splitter"), std::string::npos);

    CDialogLayoutSettings back;
    // Parsing the written document gives back the same pane sizes, so the writer and the reader
    // agree.
    ASSERT_TRUE(ParseDialogSettings(doc, back));
    EXPECT_EQ(back.rowHeights, (std::vector<int>{300, 200}));
    EXPECT_EQ(back.columnWidths, (std::vector<int>{860}));
}

TEST(DialogSettings, ExtraPaneSizesAreReadButNotKept) {
    CDialogLayoutSettings s;
    ASSERT_TRUE(
        ParseDialogSettings("<DialogSettings EnableSplitter=\"yes\"><WinPos/><SplitterRows><Row height=\"1\"/>"
                            "<Row height=\"2\"/><Row height=\"3\"/></SplitterRows></DialogSettings>",
                            s));
    // Parsing keeps every Row as read, three here. Only FitPaneSizes, called with a count of 2,
    // cuts the list, so the written document holds Row 2 but not Row 3.
    EXPECT_EQ(s.rowHeights, (std::vector<int>{1, 2, 3}));
    FitPaneSizes(s.rowHeights, 2, 10);
    FitPaneSizes(s.columnWidths, 1, 10);
    const std::string doc = DialogSettingsDocument(s);
    EXPECT_NE(doc.find("<Row height=\"2\" />"), std::string::npos);
    EXPECT_EQ(doc.find("<Row height=\"3\" />"), std::string::npos);
}

TEST(DialogSettings, AMissingOrDamagedFileGivesTheDefaults) {
    // Each of these fails. Only the last one with a WinPos fails because that element is missing,
    // and it does so even though its root is well formed.
    const char* files[] = {
        "",                                                       // empty
        "not xml at all",                                         // not XML
        "<DialogSettings EnableResize=\"no\"></DialogSettings>",  // no WinPos
        "<!-- only a comment -->",                                // no root
    };
    for (const char* text : files) {
        CDialogLayoutSettings read;
        read.X = 77;
        EXPECT_FALSE(ParseDialogSettings(text, read)) << text;
        // A failed parse returns false and leaves the target untouched, so a caller's defaults
        // survive.
        EXPECT_EQ(read.X, 77) << "unchanged on failure";
    }
    std::string deep;
    // 5000 nested and unclosed elements; the parse must return false instead of giving a result.
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    CDialogLayoutSettings read;
    EXPECT_FALSE(ParseDialogSettings(deep, read));

    // With ok false the read values are ignored. The defaults turn all four options on when the
    // splitter argument is true, and the size is the own size, 640x480.
    const CDialogLayoutSettings d = EffectiveDialogSettings(false, read, true, 640, 480, 200, 100);
    EXPECT_TRUE(d.bEnableResize && d.bEnableSaveWinParam && d.bAlwaysCentered && d.bEnableSplitter);
    EXPECT_EQ(d.cX, 640);
    EXPECT_EQ(d.cY, 480);
    // A false splitter argument leaves bEnableSplitter off in the defaults.
    EXPECT_FALSE(EffectiveDialogSettings(false, read, false, 640, 480, 0, 0).bEnableSplitter);
    const std::string doc = DialogSettingsDocument(d);
    EXPECT_NE(doc.find("EnableResize=\"yes\" EnableSaveWinParam=\"yes\" AlwaysCentered=\"yes\" EnableSplitter=\"yes\""),
              std::string::npos);
    EXPECT_NE(doc.find("<WinPos"), std::string::npos);
}

TEST(DialogSettings, SavedSizesAreChecked) {
    const struct {
        const char* pos;
        int cX, cY;
    } cases[] = {
        // A size that is no size gives the own size, both ways.
        {"X=\"10\" Y=\"10\" cX=\"0\" cY=\"300\"", 640, 480},    // zero width
        {"X=\"10\" Y=\"10\" cX=\"-5\" cY=\"-5\"", 640, 480},    // negative
        {"X=\"10\" Y=\"10\" cX=\"150\" cY=\"300\"", 640, 480},  // below the minimum width 200
        {"X=\"10\" Y=\"10\" cX=\"347\" cY=\"26\"", 640, 480},   // a title bar alone
        {"X=\"10\" Y=\"10\" cX=\"abc\" cY=\"300\"", 640, 480},  // not a number: 0
        {"X=\"10\" Y=\"10\" cX=\"200\" cY=\"100\"", 200, 100},  // the minimum itself
        {"X=\"10\" Y=\"10\" cX=\"700\" cY=\"500\"", 700, 500},
    };
    // Each WinPos parses, then is checked against an own size of 640x480 and a minimum of 200x100.
    // A width or height under the minimum replaces both with the own size: 150x300 fails on width
    // and gives 640x480. The minimum is inclusive, so 200x100 is kept.
    for (const auto& c : cases) {
        CDialogLayoutSettings read;
        const bool ok = ParseDialogSettings(
            std::string("<DialogSettings EnableResize=\"yes\"><WinPos ") + c.pos + "/></DialogSettings>", read);
        ASSERT_TRUE(ok);
        const CDialogLayoutSettings s = EffectiveDialogSettings(ok, read, false, 640, 480, 200, 100);
        EXPECT_EQ(s.cX, c.cX) << c.pos;
        EXPECT_EQ(s.cY, c.cY) << c.pos;
        EXPECT_TRUE(s.bEnableResize);
        // The read text has no AlwaysCentered attribute, so a file that was read keeps it off.
        EXPECT_FALSE(s.bAlwaysCentered);
    }
}

// A dialog closed at a size below its minimum (a sliver the window manager left it at) writes the
// place and size it opened with, never the sliver; a usable size is written as shown. A dialog
// that does not save its place writes what it read.
TEST(DialogSettings, ASizeBelowTheMinimumIsNeverWritten) {
    // The size the dialog opened with, 760x600, at 40,30. A closed size under the minimum brings
    // these back.
    CDialogLayoutSettings opened = DefaultDialogSettings(false, 760, 600);
    opened.X = 40;
    opened.Y = 30;
    struct Rect {
        int x, y, w, h;
    };
    const struct {
        Rect shown;
        int X, Y, cX, cY;
    } cases[] = {
        {{100, 80, 347, 26}, 40, 30, 760, 600},   // the title bar alone
        {{100, 80, 0, 0}, 40, 30, 760, 600},      // never on screen
        {{100, 80, 379, 500}, 40, 30, 760, 600},  // one pixel narrower than the minimum
        {{100, 80, 380, 300}, 100, 80, 380, 300}, {{-20, 5, 900, 700}, -20, 5, 900, 700},
    };
    int minWidth = 0, minHeight = 0;
    // The least size is half the opened size: 760x600 gives 380x300.
    DialogLeastSize(760, 600, minWidth, minHeight);
    ASSERT_EQ(minWidth, 380);
    ASSERT_EQ(minHeight, 300);
    // 379x500 misses the width by one pixel, so the opened place and size are kept. 380x300 equals
    // the minimum and is written as shown, as is a negative x such as -20.
    for (const auto& c : cases) {
        const CDialogLayoutSettings s =
            SettingsToSave(opened, c.shown.x, c.shown.y, c.shown.w, c.shown.h, minWidth, minHeight);
        EXPECT_EQ(s.X, c.X) << c.shown.w << "x" << c.shown.h;
        EXPECT_EQ(s.Y, c.Y) << c.shown.w << "x" << c.shown.h;
        EXPECT_EQ(s.cX, c.cX) << c.shown.w << "x" << c.shown.h;
        EXPECT_EQ(s.cY, c.cY) << c.shown.w << "x" << c.shown.h;
    }
    opened.bEnableSaveWinParam = false;
    // With place saving off, the opened width 760 is written, not the 900 on screen.
    EXPECT_EQ(SettingsToSave(opened, 100, 80, 900, 700, minWidth, minHeight).cX, 760);
}

TEST(DialogSettings, ReplaceWrittenAndReadBack) {
    const std::string dir = mq::fs::MakeTempDirectory();
    const CString path(dir + "/dialog.xml");
    // The defaults without the splitter center the dialog, as the read-back check shows.
    CDialogLayoutSettings s = DefaultDialogSettings(false, 500, 400);
    ASSERT_TRUE(SaveDialogSettings(path, s));
    CDialogLayoutSettings back;
    ASSERT_TRUE(LoadDialogSettings(path, back));
    EXPECT_EQ(back.cX, 500);
    EXPECT_TRUE(back.bAlwaysCentered);
    // A folder in the file's place cannot be replaced: the write fails and says so.
    ASSERT_TRUE(mq::fs::MakeDirectory(dir + "/folder.xml"));
    // A directory at the target path makes the save return false.
    EXPECT_FALSE(SaveDialogSettings(CString(dir + "/folder.xml"), s));
    EXPECT_FALSE(LoadDialogSettings(CString(dir + "/missing.xml"), back));
    // Cleanup runs only if every ASSERT above passed; a failed one leaves the temporary directory
    // behind.
    mq::fs::RemoveTree(dir);
}

// ---- ListSettings ----

TEST(ListSettings, ColumnsAreReadByTheListRules) {
    CListSettings s;
    ASSERT_TRUE(ParseListSettings(
        ListFile("sortcolumn=\"1\"", Column(144, "width=\"120\" show=\"1\" align=\"0\" icononly=\"0\"") +
                                         Column(999, "width=\"50\" show=\"1\"") +  // no title: dropped
                                         Column(308, "width=\"24\" show=\"2\" align=\"3\" icononly=\"1\"") +
                                         Column(146, "width=\"80\" show=\"0\"")),
        s));
    // 999 has no title and is dropped; the other three keep their file order here because the
    // hidden 146 already comes last.
    EXPECT_EQ(Ids(s.columns), (std::vector<int>{144, 308, 146}));
    EXPECT_EQ(s.sortColumn, 1);
    // A missing sortorder attribute reads as 0.
    EXPECT_EQ(s.sortOrder, 0) << "missing sortorder: descending";
    EXPECT_EQ(s.columns[0].m_strText, CString(u"Name"));
    EXPECT_TRUE(s.columns[1].m_bShow) << "show 2 is shown";
    EXPECT_TRUE(s.columns[1].m_bIconOnly);
    EXPECT_EQ(s.columns[1].m_nAlign, 2) << "icon only keeps the centre bit";
    EXPECT_FALSE(s.columns[2].m_bShow);
}

TEST(ListSettings, DamagedFilesGiveNoTable) {
    // An unclosed root, a comment as the first child of Columns, columns whose ids all lack
    // titles, and a root without Columns all make the parse fail.
    const std::string files[] = {
        "",
        "<ListSettings>",
        ListFile("", "<!-- first --> " + Column(144, "show=\"1\"")),  // Columns starts with a comment
        ListFile("", Column(999, "show=\"1\"")),                      // no column with a title
        "<ListSettings sortcolumn=\"1\"></ListSettings>",             // no Columns
    };
    for (const auto& f : files) {
        CListSettings s;
        EXPECT_FALSE(ParseListSettings(f, s)) << f;
    }
}

TEST(ListSettings, OrderAndRangesAreRepaired) {
    CListSettings s;
    ASSERT_TRUE(ParseListSettings(
        ListFile("sortcolumn=\"9\" sortorder=\"1\"",
                 Column(146, "width=\"-40\" show=\"0\"") + Column(144, "width=\"99999999\" show=\"1\"") +
                     Column(308, "width=\"abc\" show=\"1\"") + Column(144, "width=\"10\" show=\"0\"")),  // repeated id
        s));
    // The hidden 146 moves behind the shown columns, and the second 144 is ignored, so its
    // show="0" and width 10 have no effect.
    EXPECT_EQ(Ids(s.columns), (std::vector<int>{144, 308, 146})) << "shown first, first of a repeated id kept";
    // Only 144 and 308 are shown, so sort column 9 is out of range and falls back to 0.
    EXPECT_EQ(s.sortColumn, 0) << "sort column 9 of two shown";
    EXPECT_EQ(s.sortOrder, 1);
    EXPECT_EQ(s.columns[0].m_nWidth, kMaxColumnWidth);
    // A width that is not a number becomes 0 and is not raised to the minimum. -40 is raised to
    // kMinColumnWidth, and 99999999 is cut to kMaxColumnWidth.
    EXPECT_EQ(s.columns[1].m_nWidth, 0);
    EXPECT_EQ(s.columns[2].m_nWidth, kMinColumnWidth);
}

TEST(ListSettings, WrittenInTheFileOrder) {
    CListSettings s;
    s.sortColumn = 1;
    s.sortOrder = 1;
    // Fields in order: id, title, width, shown, align, icon only, as the written lines below show.
    s.columns = {{308, u"Status", 24, true, 3, true}, {144, u"Name", 120, false, 1, false}};
    const std::string doc = ListSettingsDocument(s);
    EXPECT_NE(doc.find("<ListSettings sortcolumn=\"1\" sortorder=\"1\">"), std::string::npos);
    // List attribute order: id, width, show, align, text, icononly. Align 3 on an icon-only column
    // is written as 2, while align 1 on a text column stays 1.
    EXPECT_NE(doc.find("<Column id=\"308\" width=\"24\" show=\"1\" align=\"2\" text=\"Status\" icononly=\"1\" />"),
              std::string::npos);
    EXPECT_NE(doc.find("<Column id=\"144\" width=\"120\" show=\"0\" align=\"1\" text=\"Name\" icononly=\"0\" />"),
              std::string::npos);
}

// ---- TreeSettings ----

TEST(TreeSettings, IconOnlyIsTrueOnlyForOneInATreeFile) {
    CColumnInfoList tree;
    // In a tree file icononly="2" reads false and keeps align 3. "1" reads true and turns align 3
    // into 2. A list file reads "2" as true.
    ASSERT_TRUE(ParseTreeSettings("<TreeSettings><Columns>" + Column(144, "width=\"150\" icononly=\"2\" align=\"3\"") +
                                      Column(308, "width=\"20\" icononly=\"1\" align=\"3\"") +
                                      "</Columns></TreeSettings>",
                                  tree));
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_FALSE(tree[0].m_bIconOnly);
    EXPECT_EQ(tree[0].m_nAlign, 3);
    EXPECT_TRUE(tree[1].m_bIconOnly);
    EXPECT_EQ(tree[1].m_nAlign, 2);
    CListSettings list;
    ASSERT_TRUE(ParseListSettings(ListFile("", Column(144, "show=\"1\" icononly=\"2\"")), list));
    EXPECT_TRUE(list.columns[0].m_bIconOnly);
}

TEST(TreeSettings, WrittenInTheFileOrderAndKeepsSixteenColumns) {
    const CColumnInfoList columns = {{144, u"Name", 150, true, 0, false}, {308, u"Status", 20, true, 3, true}};
    const std::string doc = TreeSettingsDocument(columns);
    EXPECT_NE(doc.find("<TreeSettings>"), std::string::npos);
    // Tree attribute order differs from the list's: id, width, text, icononly, align, with no show
    // attribute.
    EXPECT_NE(doc.find("<Column id=\"144\" width=\"150\" text=\"Name\" icononly=\"0\" align=\"0\" />"),
              std::string::npos);
    EXPECT_NE(doc.find("<Column id=\"308\" width=\"20\" text=\"Status\" icononly=\"1\" align=\"2\" />"),
              std::string::npos);

    // Static storage keeps the entries, and the strings their pointers name, alive for the whole
    // program after registration.
    static std::vector<std::u16string> names;
    static std::vector<ResStringEntry> many;
    // Ids 5000 to 5039 get a title of "Column " plus one letter taken from id % 26, so titles
    // repeat while ids stay distinct.
    for (unsigned id = 5000; id < 5040; ++id) names.push_back(u"Column " + std::u16string(1, char16_t(u'A' + id % 26)));
    for (unsigned i = 0; i < 40; ++i) many.push_back({5000 + i, names[i].c_str()});
    mq::RegisterResStrings(many.data(), many.size());
    std::string body;
    // 10000 columns cycle through the 40 ids, so each id appears 250 times.
    for (int i = 0; i < 10000; ++i) body += Column(5000 + i % 40, "width=\"30\"");
    CColumnInfoList read;
    ASSERT_TRUE(ParseTreeSettings("<TreeSettings><Columns>" + body + "</Columns></TreeSettings>", read));
    // Only 16 columns are kept, the first 16 in file order, so the last one kept is 5015.
    ASSERT_EQ(read.size(), 16u);
    EXPECT_EQ(read[15].m_nTextId, 5015);
}

}  // namespace
