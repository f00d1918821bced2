// The decisions of the column tree, the anchor layout, the property types and the view bases.
#include "AnchorMath.h"
#include "ColumnTreeStore.h"
#include "KeyboardFocus.h"
#include "PropertyLogic.h"
#include "ViewLayout.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

using namespace mq::ui;

namespace {

// ---- Anchor layout ----

TEST(AnchorLayout, ChildrenFollowTheClientArea) {
    // The client area grows by 101 pixels across and 50 down, and the child starts 100 by 50
    // pixels in size.
    const CLayoutRect before{0, 0, 400, 300}, after{0, 0, 501, 350};
    const CLayoutRect child{100, 50, 200, 100};
    const struct {
        uint32_t flags;
        CLayoutRect expected;
    } cases[] = {
        {ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM, {100, 50, 301, 150}},  // grows by the growth
        {ANCHOR_RIGHT | ANCHOR_BOTTOM, {201, 100, 301, 150}},            // keeps size and corner distance
        {ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT, {100, 50, 301, 100}},  // stretches sideways only
        {ANCHOR_LEFT | ANCHOR_BOTTOM, {100, 100, 200, 150}},             // follows the bottom edge
        {0, {150, 75, 250, 125}},  // centred: 501/2 - 400/2 = 50, 350/2 - 300/2 = 25
        {ANCHOR_LEFT | ANCHOR_TOP | GLUE_RIGHT, {100, 50, 501, 100}},
        {ANCHOR_RIGHT | ANCHOR_BOTTOM | GLUE_TOP | GLUE_LEFT | GLUE_BOTTOM, {0, 0, 301, 350}},
    };
    for (const auto& c : cases) {
        CLayoutRect r = child;
        ApplyAnchor(c.flags, r, before, after);
        EXPECT_EQ(r, c.expected) << "flags " << c.flags;
    }
}

// Each flag set goes through odd sizes such as 501 and 933 and back to 400 by 300, and the child
// must end exactly where it started, so no rounding is allowed to build up over the steps.
TEST(AnchorLayout, GrowingThenShrinkingRestoresTheRectangles) {
    const CLayoutRect sizes[] = {{0, 0, 400, 300}, {0, 0, 501, 377}, {0, 0, 933, 411}, {0, 0, 400, 300}};
    for (uint32_t flags : {0u, 15u, 12u, 7u, 10u, 4u, 8u}) {
        CLayoutRect r{33, 44, 120, 90};
        for (std::size_t i = 1; i < std::size(sizes); ++i) ApplyAnchor(flags, r, sizes[i - 1], sizes[i]);
        EXPECT_EQ(r, (CLayoutRect{33, 44, 120, 90})) << "flags " << flags;
    }
}

TEST(AnchorLayout, AClientAreaThatLeavesAChildNoRoomIsNotLaidOut) {
    // The window manager's passing size of a mapped dialog: 2 x 1 pixels of client area.
    const CLayoutRect laid{0, 0, 838, 535}, passing{0, 0, 2, 1};
    const CLayoutRect pane{8, 50, 830, 487}, button{728, 495, 828, 525};
    EXPECT_FALSE(AnchorKeepsRoom(ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM, pane, laid, passing));
    EXPECT_TRUE(AnchorKeepsRoom(ANCHOR_RIGHT | ANCHOR_BOTTOM, button, laid, passing));  // moves, keeps its size
    EXPECT_TRUE(AnchorKeepsRoom(ANCHOR_TOP | ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM, pane, laid, {0, 0, 500, 300}));
    // A child that never had a height is not one that loses it.
    EXPECT_TRUE(AnchorKeepsRoom(ANCHOR_LEFT | ANCHOR_RIGHT, {8, 4, 830, 4}, laid, {0, 0, 400, 300}));
}

// ---- Column tree ----

TEST(ColumnTree, HitTestByWidthsTakesTheBoundaryLeft) {
    // The widths 150, 80 and 80 put the column edges at x = 150, 230 and 310.
    CTreeColumns columns;
    columns.Insert(0, 150, 0);
    columns.Insert(1, 80, 0);
    columns.Insert(2, 80, 0);
    const struct {
        int x, column;
    } cases[] = {{0, 0}, {150, 0}, {151, 1}, {230, 1}, {231, 2}, {310, 2}, {311, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(columns.ColumnAt(c.x), c.column) << "x " << c.x;
}

TEST(ColumnTree, SixteenColumnsAtMost) {
    CTreeColumns columns;
    // Insert gives back the index of the new column; the seventeenth insert is refused with -1 and
    // the count stays 16.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(columns.Insert(i, 10, 0), i);
    EXPECT_EQ(columns.Insert(16, 10, 0), -1);
    EXPECT_EQ(columns.Count(), 16);
}

TEST(ColumnTree, ItemTexts) {
    // An item's text holds one entry per column, each closed by a tab; replacing column 2 of a
    // text with one column pads the missing column with an empty entry.
    EXPECT_EQ(ReplaceColumnText(u"one\told\tthree", 1, u"two", 3), CString(u"one\ttwo\tthree\t"));
    EXPECT_EQ(ReplaceColumnText(u"one", 2, u"x", 3), CString(u"one\t\tx\t"));
    EXPECT_EQ(ColumnText(u"one\ttwo\t", 1), CString(u"two"));
    // In "one\ttwo\t" the last tab closes column 1, so column 2 and any column after it read as
    // empty.
    EXPECT_EQ(ColumnText(u"one\ttwo\t", 2), CString());
    EXPECT_EQ(ColumnText(u"one\ttwo\t", 5), CString());
    EXPECT_EQ(ColumnText(u"one", 0), CString(u"one"));
    CString first, second;
    // The first column splits at ";" into its two parts, and the info tip shows each part and each
    // later column on a line of its own.
    SplitFirstColumn(u"Name;01/02/2010\tRunning\t", first, second);
    EXPECT_EQ(first, CString(u"Name"));
    EXPECT_EQ(second, CString(u"01/02/2010"));
    EXPECT_EQ(InfoTipText(u"Name;01/02/2010\tRunning\t"), CString(u"Name\n01/02/2010\nRunning"));
    EXPECT_EQ(InfoTipText(u"a\t\t"), CString(u"a\n"));
}

// Find-as-you-type: what a typed text finds, and which keys leave its box for the window.
TEST(ColumnTree, FindAsYouTypeFindsShownTextsAndLetsTheWindowsKeysThrough) {
    struct Row {
        const char16_t* text;
        const char16_t* typed;
        bool found;
    };
    // RowBeginsWith matches, without case, only the part of the first column before ";": the date
    // after ";" and the second column are not found, "Alp" does not run past the tab into
    // "Running", and an empty text finds nothing.
    for (const Row& row : std::vector<Row>{{u"Alpha watch;01/02/2010\tRunning\t", u"alpha w", true},
                                           {u"Alpha watch;01/02/2010\tRunning\t", u"01", false},
                                           {u"Alpha watch;01/02/2010\tRunning\t", u"Running", false},
                                           {u"Al\tRunning\t", u"Alp", false},
                                           {u"Älter", u"äl", true},
                                           {u"Alpha", u"", false}})
        EXPECT_EQ(RowBeginsWith(row.text, row.typed), row.found)
            << CString(row.text).ToUtf8() << " / " << CString(row.typed).ToUtf8();
    // A list row's shown text is taken whole: a ";" or a tab in a name is part of it.
    for (const Row& row : std::vector<Row>{{u"Alpha;Beta", u"alpha;b", true},
                                           {u"Gamma\tRay", u"gamma\tr", true},
                                           {u"Gamma", u"GAMMA", true},
                                           {u"Gamma", u"Gammas", false},
                                           {u"Gamma", u"amma", false},
                                           {u"", u"a", false},
                                           {u"Gamma", u"", false}})
        EXPECT_EQ(mq::ui::FindBoxFinds(row.text, row.typed), row.found)
            << CString(row.text).ToUtf8() << " / " << CString(row.typed).ToUtf8();
    struct Key {
        unsigned keyval;
        bool ctrl, alt, passes;
    };
    // Function keys, the menu key, Alt with a key, Ctrl+S and Ctrl+Return pass to the window;
    // plain letters, editing keys, plain Return, Ctrl+V, Ctrl+A and Ctrl+Left stay with the box.
    for (const Key& key : std::vector<Key>{{GDK_KEY_F10, false, false, true},
                                           {GDK_KEY_F1, false, false, true},
                                           {GDK_KEY_F5, true, false, true},
                                           {GDK_KEY_Menu, false, false, true},
                                           {GDK_KEY_Left, false, true, true},
                                           {GDK_KEY_s, true, false, true},
                                           {GDK_KEY_Return, true, false, true},
                                           {GDK_KEY_a, false, false, false},
                                           {GDK_KEY_BackSpace, false, false, false},
                                           {GDK_KEY_Delete, false, false, false},
                                           {GDK_KEY_Return, false, false, false},
                                           {GDK_KEY_v, true, false, false},
                                           {GDK_KEY_A, true, false, false},
                                           {GDK_KEY_Left, true, false, false}})
        EXPECT_EQ(mq::ui::FindBoxPassesKeyOn(key.keyval, key.ctrl, key.alt), key.passes)
            << std::hex << key.keyval << " ctrl " << key.ctrl << " alt " << key.alt;
}

TEST(ColumnTree, NavigationAndDeadHandles) {
    CColumnTreeStore store;
    // The last argument places the item: kTreeFirst, kTreeLast or the sibling to insert after, so
    // the children end up in the order first, middle, only, last.
    HTREEITEM root = store.Insert(u"root", 0, nullptr, kTreeLast);
    HTREEITEM only = store.Insert(u"only", 1, root, kTreeLast);
    EXPECT_EQ(store.Neighbour(only), root) << "an only child's neighbour is its parent";
    HTREEITEM last = store.Insert(u"last", 1, root, kTreeLast);
    HTREEITEM first = store.Insert(u"first", 1, root, kTreeFirst);
    HTREEITEM middle = store.Insert(u"middle", 1, root, first);
    EXPECT_EQ(store.FirstChild(root), first);
    EXPECT_EQ(store.NextSibling(first), middle);
    EXPECT_EQ(store.NextSibling(middle), only);
    EXPECT_EQ(store.LastChild(root), last);
    EXPECT_EQ(store.PrevSibling(last), only);
    // Neighbour takes the next sibling when there is one, else the previous sibling, else the
    // parent, and gives null for null.
    EXPECT_EQ(store.Neighbour(middle), only);
    EXPECT_EQ(store.Neighbour(last), only);
    EXPECT_EQ(store.Parent(middle), root);
    EXPECT_EQ(store.Neighbour(nullptr), nullptr);

    // Deleting the root removes its whole subtree; the old handles then fail Contains, navigate to
    // null and are refused as parents.
    store.Delete(root);
    EXPECT_FALSE(store.Contains(middle));
    EXPECT_EQ(store.NextSibling(middle), nullptr);
    EXPECT_EQ(store.Insert(u"x", 0, middle, kTreeLast), nullptr) << "no parent that is gone";
    EXPECT_EQ(store.FirstChild(nullptr), nullptr);
}

// ---- Property types ----

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s) {
    // Only the date and time fields from year to second are set here.
    SYSTEMTIME t;
    t.wYear = WORD(y), t.wMonth = WORD(mo), t.wDay = WORD(d), t.wHour = WORD(h), t.wMinute = WORD(mi),
    t.wSecond = WORD(s);
    return t;
}

TEST(ColumnTree, CellTextWrapsAtBlanksIntoLines) {
    // One pixel a character.
    const auto measure = [](const CString& text) { return text.GetLength(); };
    const struct {
        const char16_t* text;
        int width;
        int maxLines;
        std::vector<std::string> lines;
    } cases[] = {
        {u"Last week", 100, 0, {"Last week"}},
        {u"one two three", 7, 0, {"one two", "three"}},
        {u"one two three", 6, 0, {"one", "two", "three"}},
        {u"one   two", 4, 0, {"one", "two"}},  // the blanks at a break go
        {u"one two   ", 7, 0, {"one two"}},
        {u"  indented word", 11, 0, {"  indented", "word"}},
        {u"http://a.example/page", 5, 0, {"http://a.example/page"}},  // a word is never cut
        {u"x http://a.example/page y", 5, 0, {"x", "http://a.example/page", "y"}},
        {u"first\r\nsecond line", 20, 0, {"first", "second line"}},
        {u"a\n\nb", 5, 0, {"a", "", "b"}},
        {u"a b c d", 1, 2, {"a", "b"}},
        {u"02/01/2010 10:00:00", 10, 0, {"02/01/2010", "10:00:00"}},
        {u"", 10, 0, {}},
        {u"word", 0, 0, {"word"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " at " + std::to_string(c.width));
        std::vector<std::string> lines;
        for (const CString& line : WrapCellText(c.text, c.width, measure, c.maxLines)) lines.push_back(line.ToUtf8());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(PropertyLogic, DateDialogStartsAndResults) {
    const SYSTEMTIME now = Time(2024, 3, 4, 5, 6, 7);
    // An empty date, an impossible date (month 13 or February 30) and a text that is not a date
    // all start the dialog at now; a readable value has its seconds set to 0.
    EXPECT_EQ(DateDialogStart(u"", now), now);
    EXPECT_EQ(DateDialogStart(u"13/45/2010", now), now);
    EXPECT_EQ(DateDialogStart(u"02/30/2010", now), now);
    EXPECT_EQ(DateDialogStart(u"yesterday", now), now);
    const SYSTEMTIME read = DateDialogStart(u"12/31/2010 23:05", now);
    EXPECT_EQ(read, Time(2010, 12, 31, 23, 5, 0));
    // Formatting drops the seconds, date-only drops the time as well, and the year is padded to
    // four digits.
    EXPECT_EQ(FormatDateValue(Time(2010, 12, 31, 23, 5, 59), false), CString(u"12/31/2010 23:05"));
    EXPECT_EQ(FormatDateValue(Time(2010, 12, 31, 23, 5, 59), true), CString(u"12/31/2010"));
    EXPECT_EQ(FormatDateValue(Time(987, 1, 2, 3, 4, 0), false), CString(u"01/02/0987 03:04"));
    // A "\r\n" becomes two blanks and a lone "\n" one blank.
    EXPECT_EQ(OneLineValue(u"first\r\nsecond\nthird"), CString(u"first  second third"));
}

TEST(PropertyLogic, IconIndexesOutOfRangeDrawNothing) {
    // Only indexes 0..86 are drawable for 87 images, so 86 is the last valid one.
    EXPECT_FALSE(IconImageDrawable(200, 87));
    EXPECT_FALSE(IconImageDrawable(-1, 87));
    EXPECT_TRUE(IconImageDrawable(86, 87));
    EXPECT_TRUE(IconImageDrawable(3, 87));
    EXPECT_FALSE(IconTextDrawable(3, 2)) << "an image without a text draws the image only";
}

// Each chooser records the arguments it got, counts the call in dialogs and returns the answer the
// test set, where nullopt plays Cancel; OpenAddress only records its address, and Now is fixed.
class CFakeServices : public IPropButtonServices {
public:
    std::optional<CString> file;
    std::optional<SYSTEMTIME> date;
    std::optional<CString> edited;
    std::vector<CString> opened;
    CString fileInitial;
    CString fileFilter;
    SYSTEMTIME dateStart;
    bool dateOnly = false;
    int dialogs = 0;
    int editMax = 0;

    std::optional<CString> ChooseFile(const CString& initial, bool, const CString&, const CString& filter) override {
        ++dialogs;
        fileInitial = initial;
        fileFilter = filter;
        return file;
    }
    std::optional<SYSTEMTIME> ChooseDate(const SYSTEMTIME& start, bool only) override {
        ++dialogs;
        dateStart = start;
        dateOnly = only;
        return date;
    }
    std::optional<CString> EditText(const CString&, const CString&, int maxLength) override {
        ++dialogs;
        editMax = maxLength;
        return edited;
    }
    void OpenAddress(const CString& url) override { opened.push_back(url); }
    SYSTEMTIME Now() override { return Time(2024, 3, 4, 5, 6, 7); }
};

TEST(PropertyLogic, ButtonDispatchByParameterId) {
    CFakeServices fake;
    CPropButtonContext c;

    c.id = kPropFileName;
    c.value = u"/home/u/a.ql_vigilet";
    fake.file = CString(u"/home/u/a.ql_vigilet");
    // A falsy result means the property keeps its value: choosing the path it already has is no
    // change.
    EXPECT_FALSE(DispatchPropButton(c, fake)) << "the same path leaves the property unmodified";
    fake.file = CString(u"/home/u/b.ql_vigilet");
    EXPECT_EQ(DispatchPropButton(c, fake), CString(u"/home/u/b.ql_vigilet"));
    c.value = u"/home/u/ .ql_vigilet";
    DispatchPropButton(c, fake);
    EXPECT_EQ(fake.fileInitial, CString()) << "a name of blanks starts empty";

    c.id = kPropPageElements;
    c.value = u"old";
    EXPECT_FALSE(DispatchPropButton(c, fake)) << "no owner: nothing";
    // The owner's callback answers for the page elements: a text becomes the new value, while an
    // empty text and nullopt give no change.
    for (const auto& [answer, expected] : std::vector<std::pair<std::optional<CString>, std::optional<CString>>>{
             {CString(u"X"), CString(u"X")}, {CString(), std::nullopt}, {std::nullopt, std::nullopt}}) {
        c.callback = [&answer](int id) { return id == kPropPageElements ? answer : std::nullopt; };
        EXPECT_EQ(DispatchPropButton(c, fake), expected);
    }

    // Address buttons open the address and never change the value; file and script addresses and
    // empty values are not opened.
    for (int id : {kPropWebAddress, kPropAddress}) {
        c.id = id;
        for (const char16_t* bad : {u"file:///bin/sh", u"javascript:x", u""}) {
            c.value = bad;
            EXPECT_FALSE(DispatchPropButton(c, fake));
        }
        c.value = u"example.com";
        EXPECT_FALSE(DispatchPropButton(c, fake)) << "the value does not change";
    }
    EXPECT_EQ(fake.opened, (std::vector<CString>{u"http://example.com/", u"http://example.com/"}));

    c.id = kPropEndDate;
    c.value = u"";
    fake.date = Time(2011, 1, 2, 3, 4, 5);
    // The end date is chosen as a date only, starting at Now for an empty value; the start date
    // keeps its time and starts from the parsed value.
    EXPECT_EQ(DispatchPropButton(c, fake), CString(u"01/02/2011"));
    EXPECT_TRUE(fake.dateOnly);
    EXPECT_EQ(fake.dateStart, fake.Now()) << "an empty date means now";
    c.id = kPropStartDate;
    c.value = u"12/31/2010 23:05";
    EXPECT_EQ(DispatchPropButton(c, fake), CString(u"01/02/2011 03:04"));
    EXPECT_FALSE(fake.dateOnly);
    EXPECT_EQ(fake.dateStart, Time(2010, 12, 31, 23, 5, 0));
    fake.date.reset();
    EXPECT_FALSE(DispatchPropButton(c, fake)) << "Cancel";

    // An id with no button of its own opens the text editor, and its answer becomes the value as
    // it is, line break included.
    c.id = 3;
    fake.edited = CString(u"two\nlines");
    EXPECT_EQ(DispatchPropButton(c, fake), CString(u"two\nlines"));
    fake.edited.reset();
    EXPECT_FALSE(DispatchPropButton(c, fake));
}

// The file dialog gets a parameter's filter without the bars that close it, so its list of
// types ends with the last type the filter names.
TEST(PropertyLogic, TheFileDialogGetsTheFilterWithoutItsClosingBars) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"My Quorrel files (*.ql_vigilet)|*.ql_vigilet|All files (*.*)|*.*||",
         u"My Quorrel files (*.ql_vigilet)|*.ql_vigilet|All files (*.*)|*.*"},
        {u"Text (*.txt)|*.txt|", u"Text (*.txt)|*.txt"},
        {u"Text (*.txt)|*.txt", u"Text (*.txt)|*.txt"},
        {u"||", u""},
        {u"", u""},
    };
    CFakeServices fake;
    CPropButtonContext c;
    c.id = kPropFileName;
    c.openDialog = true;
    // Trailing bars are taken off the filter however many there are, so "||" leaves an empty
    // filter.
    for (const auto& [filter, shown] : cases) {
        c.filter = filter;
        DispatchPropButton(c, fake);
        EXPECT_EQ(fake.fileFilter, CString(shown)) << CString(filter).ToUtf8();
    }
}

// What the "..." button gives back keeps to the parameter's maximum size: the text editor is
// told the maximum, and a longer answer leaves the value as it is.
TEST(PropertyLogic, ButtonAnswersKeepToTheMaximum) {
    CFakeServices fake;
    CPropButtonContext c;
    c.id = 3;
    // The editor is told the limit of 5; a 6-character answer is refused, -1 means no limit, and a
    // chosen path longer than 10 is refused as well.
    c.maxLength = 5;
    fake.edited = CString(u"12345");
    EXPECT_EQ(DispatchPropButton(c, fake), CString(u"12345"));
    EXPECT_EQ(fake.editMax, 5);
    fake.edited = CString(u"123456");
    EXPECT_FALSE(DispatchPropButton(c, fake));
    c.maxLength = -1;
    EXPECT_EQ(DispatchPropButton(c, fake), CString(u"123456")) << "no limit";
    c.id = kPropFileName;
    c.maxLength = 10;
    fake.file = CString(u"/home/u/long name.ql_vigilet");
    EXPECT_FALSE(DispatchPropButton(c, fake));
}

// The room counts UTF-16 units: with room 2 in "a\U0001F600b", the second unit would be the first
// half of the emoji's surrogate pair, so only "a" is kept; a negative room keeps everything.
TEST(PropertyLogic, FitToLimitKeepsWholeCharacters) {
    const struct {
        const char16_t* text;
        int room;
        const char16_t* fitted;
    } cases[] = {
        {u"abcdef", 3, u"abc"},
        {u"abc", 3, u"abc"},
        {u"abc", 10, u"abc"},
        {u"abc", 0, u""},
        {u"abc", -1, u"abc"},
        {u"a\U0001F600b", 2, u"a"},  // the pair is not cut in half
        {u"a\U0001F600b", 3, u"a\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(FitToLimit(c.text, c.room), CString(c.fitted)) << c.room;
}

// ---- View bases ----

TEST(ViewLayout, BandAndChild) {
    // The band spans the width at the top, and the child fills the rest below it; when the height
    // 20 is less than the band's 30, the child starts at 30 with height 0 instead of a negative
    // one.
    CViewExLayout l = LayoutViewEx(300, 200, true, 30);
    EXPECT_EQ(l.band, (CLayoutRect{0, 0, 300, 30}));
    EXPECT_EQ(l.child, (CLayoutRect{0, 30, 300, 200}));
    l = LayoutViewEx(300, 200, false, 30);
    EXPECT_EQ(l.child, (CLayoutRect{0, 0, 300, 200})) << "no band: the whole area";
    l = LayoutViewEx(300, 20, true, 30);
    EXPECT_EQ(l.child.Height(), 0) << "smaller than the band";
    EXPECT_EQ(l.child.top, 30);
}

}  // namespace
