// The message box's decisions, without a display.
#include "MessageBoxLogic.h"
#include "ResStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mq::msgbox;

namespace {

std::vector<int> Ids(const CBoxSpec& boxSpec) {
    std::vector<int> ids;
    for (const auto& b : boxSpec.buttons) ids.push_back(b.id);
    return ids;
}

}  // namespace

// Each row pairs a type value from 0 to 15 with its button ids, first plain and then with both
// to-all bits. Only types 3 and 4 take the to-all bits, and they put 19 right after 6 and 20 right
// after 7. Every other type ignores the bits, and types 10 to 15 fall back to the single id 1.
TEST(MessageBoxButtonsTest, EachTypeGivesItsSetAndToAllOnlyInYesNoSets) {
    // Both to-all bits are ored onto every type, so a single row shows whether a set accepts them
    // at all.
    const UINT toAll = MB_YESTOALL | MB_NOTOALL;
    const struct {
        UINT type;
        std::vector<int> plain;
        std::vector<int> withToAll;
    } cases[] = {
        {0, {1}, {1}},
        {1, {1, 2}, {1, 2}},
        {2, {3, 4, 5}, {3, 4, 5}},
        {3, {6, 7, 2}, {6, 19, 7, 20, 2}},
        {4, {6, 7}, {6, 19, 7, 20}},
        {5, {4, 2}, {4, 2}},
        {6, {2, 10, 11}, {2, 10, 11}},
        {7, {11, 3}, {11, 3}},
        {8, {14, 15, 2}, {14, 15, 2}},
        {9, {5, 16, 2}, {5, 16, 2}},
        {10, {1}, {1}},
        {11, {1}, {1}},
        {12, {1}, {1}},
        {13, {1}, {1}},
        {14, {1}, {1}},
        {15, {1}, {1}},
    };
    for (const auto& c : cases) {
        // The empty second argument and false third keep custom buttons and the Report button out,
        // so only the type decides the ids.
        EXPECT_EQ(Ids(MakeBoxSpec(c.type, {}, false)), c.plain) << "type " << c.type;
        EXPECT_EQ(Ids(MakeBoxSpec(c.type | toAll, {}, false)), c.withToAll) << "type " << c.type;
    }
    // With MB_YESTOALL alone only 19 is added after 6, so each to-all bit brings its own button
    // rather than the pair.
    EXPECT_EQ(Ids(MakeBoxSpec(MB_YESNO | MB_YESTOALL, {}, false)), (std::vector<int>{6, 19, 7}));
}

TEST(MessageBoxButtonsTest, CustomHelpAndReportButtons) {
    // Six newline-separated pieces go in, with an empty third piece and a fifth real text, to
    // check both what is dropped and where the count stops.
    const std::vector<CString> texts = SplitCustomButtons(u"One\nTwo\n\nThree\nFour\nFive");
    ASSERT_EQ(texts.size(), 4u);  // the empty piece is no button, the fifth is ignored
    EXPECT_EQ(texts[3], CString(u"Four"));
    // Custom texts replace the Yes/No/Cancel set with the ids 23 to 26. MB_HELP then appends 300,
    // and the true third argument appends 301.
    const CBoxSpec custom = MakeBoxSpec(MB_YESNOCANCEL | MB_HELP, texts, true);
    EXPECT_EQ(Ids(custom), (std::vector<int>{23, 24, 25, 26, 300, 301}));
    EXPECT_EQ(custom.buttons[0].customText, CString(u"One"));
    EXPECT_EQ(custom.buttons[4].entry, kHelp);
    EXPECT_EQ(custom.buttons[5].entry, kReport);
    // Without custom texts, MB_HELP still appends 300 after the type's own set, here after OK's 1.
    EXPECT_EQ(Ids(MakeBoxSpec(MB_OK | MB_HELP, {}, false)), (std::vector<int>{1, 300}));
    EXPECT_EQ(Ids(MakeBoxSpec(MB_OK, {}, false)), (std::vector<int>{1}));  // no callback, no Report
    // A single 150-character piece is cut down to kMaxEntryLength, so an overlong custom label is
    // shortened rather than refused.
    EXPECT_EQ(SplitCustomButtons(CString(u'x', 150)).at(0).GetLength(), kMaxEntryLength);
}

// defaultNumber counts buttons from 1. A requested number past the last button falls back to 1:
// OK/Cancel with MB_DEFBUTTON3 has only two buttons, so it gives 1 and IDOK. Adding MB_HELP makes
// Help the third button, so the same request picks IDHELPBUTTON.
TEST(MessageBoxButtonsTest, DefaultButton) {
    const struct {
        UINT style;
        int number;
        int id;
    } cases[] = {
        {MB_OKCANCEL | MB_DEFBUTTON3, 1, IDOK},  // past the last button: the first
        {MB_YESNO | MB_DEFBUTTON2, 2, IDNO},
        {MB_YESNO, 1, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, 3, IDCANCEL},
        {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, 3, IDHELPBUTTON},
        {MB_OK | 0x600, 1, IDOK},  // no such default button number
    };
    for (const auto& c : cases) {
        const CBoxSpec boxSpec = MakeBoxSpec(c.style, {}, false);
        EXPECT_EQ(boxSpec.defaultNumber, c.number) << std::hex << c.style;
        EXPECT_EQ(boxSpec.defaultId, c.id) << std::hex << c.style;
    }
    // Empty params leave the built-in label for No, with its ampersand kept.
    EXPECT_EQ(EntryTexts(MB_YESNO, {})[kNo], CString(u"&No"));
}

TEST(MessageBoxResultTest, CloseAnswersOnlyWhereTheSetAllowsItAndEscapeFallsBackToNo) {
    // Indexed by type, this is the answer Close gives, where 0 means Close is refused. It is 1 for
    // type 0 and 2 for types 1, 3, 5, 6, 8 and 9, which are the sets holding OK alone or a Cancel.
    const int close[16] = {1, 2, 0, 2, 0, 2, 2, 0, 2, 2, 0, 0, 0, 0, 0, 0};
    for (UINT type = 0; type < 16; ++type) {
        // MB_DONOTASKAGAIN is set on every type, and the Cancel command below is sent ticked, to
        // show that Close never carries the check-box bit.
        const CBoxSpec boxSpec = MakeBoxSpec(type | MB_DONOTASKAGAIN, {}, false);
        EXPECT_EQ(CloseAnswer(boxSpec), close[type]) << "type " << type;
        EXPECT_EQ(CanClose(boxSpec), close[type] != 0) << "type " << type;
        // Escape is Cancel, else No (only the Yes/No set has No without Cancel), never Yes.
        EXPECT_EQ(EscapeAnswer(boxSpec), type == MB_YESNO ? IDNO : close[type]) << "type " << type;
        // An IDCANCEL command ends the box exactly where Close is allowed, and then with the bare
        // close answer.
        const CCommandOutcome cancel = ResultOfCommand(IDCANCEL, true, boxSpec);
        EXPECT_EQ(cancel.ends, close[type] != 0) << "type " << type;
        if (cancel.ends) {
            EXPECT_EQ(cancel.result, close[type]) << "no check-box bit on Close";
        }
    }
    // Extra to-all, Help and Report buttons do not hide No from Escape.
    EXPECT_EQ(EscapeAnswer(MakeBoxSpec(MB_YESNO | MB_YESTOALL | MB_NOTOALL | MB_HELP, {}, true)), IDNO);
    // A default button of No leaves Escape's answer the same. Escape never depends on the default
    // button.
    EXPECT_EQ(EscapeAnswer(MakeBoxSpec(MB_YESNO | MB_DEFBUTTON2, {}, false)), IDNO);
    // Two custom texts replace OK/Cancel, and custom buttons count as no Cancel, so Escape answers
    // 0 and does nothing.
    EXPECT_EQ(EscapeAnswer(MakeBoxSpec(MB_OKCANCEL, {u"A", u"B"}, false)), 0);
    EXPECT_EQ(EscapeAnswer(MakeBoxSpec(MB_YESNO, {u"Yes", u"No"}, false)), 0);  // custom buttons are no No
}

// Only MB_NOSOUND silences a box. A box with no icon, any known icon or the unknown value 0x70
// still sounds, and MB_NOSOUND wins even when an icon or a check-box bit is set.
TEST(MessageBoxResultTest, ABoxSoundsUnlessTheNoSoundBitIsSet) {
    const struct {
        UINT style;
        bool sounds;
    } cases[] = {
        {MB_OK, true},  // no icon: the default sound
        {MB_ICONHAND, true},
        {MB_ICONQUESTION | MB_YESNO, true},
        {MB_ICONEXCLAMATION, true},
        {MB_ICONASTERISK, true},
        {0x70, true},  // an unknown icon value
        {MB_NOSOUND, false},
        {MB_NOSOUND | MB_ICONHAND, false},
        {MB_NOSOUND | MB_ICONASTERISK | MB_DONOTSHOWAGAIN, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundsWhenOpened(c.style), c.sounds) << std::hex << c.style;
}

// A ticked check box adds 0x01000000 to an answer, so Yes (6) becomes 0x01000006. A command ored
// with MB_TIMEOUT adds 0x80000000 to OK, and both together give 0x81000001. Cancel takes neither
// bit, even when ticked or timed out.
TEST(MessageBoxResultTest, ResultsCarryTheCheckBoxAndCountdownBits) {
    const CBoxSpec ask = MakeBoxSpec(MB_YESNOCANCEL | MB_DONOTASKAGAIN, {}, false);
    // Both check-box bits are set here, and the checkEntry expected on the next line shows which
    // one decides.
    const CBoxSpec show = MakeBoxSpec(MB_OKCANCEL | MB_DONOTSHOWAGAIN | MB_DONOTASKAGAIN, {}, false);
    EXPECT_EQ(show.checkEntry, kDontAsk);  // the first check-box bit decides
    const struct {
        const CBoxSpec* boxSpec;
        UINT command;
        bool ticked;
        bool ends;
        int result;
    } cases[] = {
        {&ask, IDYES, true, true, 0x01000006},
        {&ask, IDYES, false, true, 6},
        {&ask, IDCANCEL, true, true, 2},
        {&ask, IDCHECKBOX, true, false, -1},
        {&ask, 8, false, false, -1},
        {&ask, IDHELPBUTTON, false, false, -1},
        {&ask, IDREPORT, false, false, -1},
        {&show, IDOK | MB_TIMEOUT, false, true, static_cast<int>(0x80000001)},
        {&show, IDOK | MB_TIMEOUT, true, true, static_cast<int>(0x81000001)},
        {&show, IDCANCEL | MB_TIMEOUT, true, true, 2},
    };
    // Commands that leave the box open (the check box, Help, Report and the unknown 8) have their
    // result left unchecked, which is why those rows hold -1.
    for (const auto& c : cases) {
        const CCommandOutcome outcome = ResultOfCommand(c.command, c.ticked, *c.boxSpec);
        EXPECT_EQ(outcome.ends, c.ends) << std::hex << c.command;
        if (c.ends) {
            EXPECT_EQ(outcome.result, c.result) << std::hex << c.command;
        }
    }
    // A timeout of 1000 is taken as 10 seconds, while 999 is kept as given.
    EXPECT_EQ(EffectiveSeconds(1000), 10);
    EXPECT_EQ(EffectiveSeconds(999), 999);
    // The countdown label is the button text, then " = ", then the seconds left.
    EXPECT_EQ(CountdownText(u"OK", 5), CString(u"OK = 5"));
}

TEST(MessageBoxTextsTest, CaptionMessageAndEntries) {
    // The first entry gives the translated No label. The other two are looked up below as a report
    // caption id and a custom buttons id.
    static const ResStringEntry strings[] = {{9008, u"&Nein"}, {7001, u"Report it"}, {7002, u"A\nB"}};
    mq::RegisterResStrings(strings, std::size(strings));

    // With no caption, the true second argument gives the default "Error" and false gives an empty
    // text.
    EXPECT_EQ(ResolveText(nullptr, true), CString(u"Error"));
    EXPECT_EQ(ResolveText(nullptr, false), CString());
    // A number resolves through the registered strings.
    EXPECT_EQ(ResolveText(7001u, true), CString(u"Report it"));
    // A 70000-character text is cut to 65535.
    EXPECT_EQ(ResolveText(CString(u'm', 70000), false).GetLength(), 65535);

    CMessageBoxParams params;
    EXPECT_EQ(EntryTexts(0, params)[kNo], CString(u"&Nein"));            // a translation
    // MB_NORESOURCE skips the registered strings, so the built-in "&No" is used even though a
    // translation exists.
    EXPECT_EQ(EntryTexts(MB_NORESOURCE, params)[kNo], CString(u"&No"));  // built in
    EXPECT_EQ(EntryTexts(0, params)[kYes], CString(u"&Yes"));            // no string: built in
    params.nReportCaptionId = 7001;
    EXPECT_EQ(EntryTexts(0, params)[kReport], CString(u"Report it"));
    params.bUseCustomTexts = true;
    params.customTexts[kYes] = CString(u'y', 120);
    params.customTexts[kReport] = u"ignored while a report caption is given";
    const auto custom = EntryTexts(0, params);
    // A 120-character custom Yes label is cut to 99 characters.
    EXPECT_EQ(custom[kYes].GetLength(), 99);
    // A report caption id wins over a custom Report text.
    EXPECT_EQ(custom[kReport], CString(u"Report it"));
    EXPECT_EQ(custom[kNo], CString(u"&No"));  // custom texts replace the string table
    params.nCustomButtonsId = 7002;
    params.strCustomButtons = u"ignored";
    // nCustomButtonsId wins over strCustomButtons, and the string it names keeps its newline as
    // the separator.
    EXPECT_EQ(CustomButtonsText(params), CString(u"A\nB"));
}

TEST(MessageBoxTextsTest, CopyTextOfAnOkBox) {
    const CString line = CString(u'-', 27) + u"\r\n";
    // The caption, the message and the button row are each framed by a line of 27 dashes ending in
    // CRLF. Each button label is followed by three blanks.
    EXPECT_EQ(CopyText(u"Error", u"abc", {u"OK"}),
              line + u"Error\r\n" + line + u"abc\r\n" + line + u"OK   \r\n" + line);
    // Ampersands are dropped from the labels, and the check-box text is copied as a further entry
    // of the row.
    EXPECT_EQ(CopyText(u"C", u"m", {u"&Yes", u"&No", u"Don't ask me again"}),
              line + u"C\r\n" + line + u"m\r\n" + line + u"Yes   No   Don't ask me again   \r\n" + line);
    // An overlong caption and message still give a copy of at most 8191 characters.
    EXPECT_LE(CopyText(CString(u'c', 5000), CString(u'm', 9000), {}).GetLength(), 8191);
}

namespace {

// Every character 8 pixels wide, every line 16 high; wrapping breaks at the width only.
std::pair<int, int> Wrapped(const CString& text, int maxWidth) {
    const int width = text.GetLength() * 8;
    // The number of lines is the width divided by maxWidth, rounded up. For example, 200
    // characters give 1600 pixels, which in 542 pixels makes 3 lines.
    const int lines = width <= maxWidth ? 1 : (width + maxWidth - 1) / maxWidth;
    return {std::min(width, maxWidth), lines * 16};
}
int Line(const CString& text) { return text.GetLength() * 8; }

// The metrics are fixed (bx 8, by 16, a 1200-pixel screen, 16-pixel lines), and the icon is
// iconSize square. Only the style, options, message and timeout vary between calls.
CBoxLayout Layout(UINT style, UINT options, const CString& message, int iconSize = 32, int timeout = 0) {
    CMessageBoxParams params;
    params.dwOptions = options;
    params.nTimeoutSeconds = timeout;
    CBoxMetrics metrics;
    metrics.bx = 8, metrics.by = 16, metrics.screenWidth = 1200, metrics.lineHeight = 16;
    metrics.iconWidth = metrics.iconHeight = iconSize;
    const CBoxSpec boxSpec = MakeBoxSpec(style, {}, false);
    return ComputeLayout(style, params, boxSpec, EntryTexts(style, params), message, metrics, Wrapped, Line);
}

}  // namespace

TEST(MessageBoxLayoutTest, VistaMessageTopFollowsItsLength) {
    const CBoxLayout one = Layout(MB_ICONQUESTION | MB_YESNO, MBO_VISTALOOK, u"Short");
    // A one-line message under the Vista look starts at 32, while the text left is the 16 margin,
    // plus the 32 icon, plus 24.
    EXPECT_EQ(one.text.top, 32);
    EXPECT_EQ(one.icon, (CPixelRect{24, 24, 58, 58}));
    EXPECT_EQ(one.text.left, 16 + 32 + 24);
    const CBoxLayout longer = Layout(MB_ICONQUESTION | MB_YESNO, MBO_VISTALOOK, CString(u'w', 200));
    EXPECT_EQ(longer.text.top, longer.icon.top);  // level with the icon
    // 200 characters of 8 pixels give 1600 pixels, and the maximum width is 600 - 10 - 48 = 542.
    // That wraps to 3 lines of 16, to which the layout adds 29.
    EXPECT_EQ(longer.text.Height(), 3 * 16 + 29);
    EXPECT_EQ(longer.maxTextWidth, 1200 / 2 - 10 - (32 + 16));
}

TEST(MessageBoxLayoutTest, SizesAndButtonRow) {
    const CBoxLayout plain = Layout(MB_OK, 0, u"", 0);
    EXPECT_GE(plain.client.Height(), 70);
    // With no icon and no options, the text may take half the screen plus 80, which is 680 pixels.
    EXPECT_EQ(plain.maxTextWidth, 1200 / 2 + 80);
    ASSERT_EQ(plain.buttons.size(), 1u);
    // MulDiv(38, 8, 4) is 76 pixels, and the height MulDiv(12, 16, 8) is 24.
    EXPECT_EQ(plain.buttons[0].Width(), MulDiv(38, 8, 4));  // the minimum width
    EXPECT_EQ(plain.buttons[0].Height(), MulDiv(12, 16, 8));
    EXPECT_EQ(plain.buttons[0].left, (plain.client.Width() - plain.buttons[0].Width()) / 2);  // centred
    EXPECT_EQ(plain.client.Height(), plain.buttons[0].bottom + 12);

    EXPECT_EQ(Layout(MB_OK, MBO_NARROW, u"x", 0).maxTextWidth, 1200 / 3);  // a third of the screen
    // Narrow with the Vista look and a 32-pixel icon leaves 400 - (32 + 16) = 352 pixels.
    EXPECT_EQ(Layout(MB_ICONHAND, MBO_NARROW | MBO_VISTALOOK, u"x").maxTextWidth, 1200 / 3 - 48);

    const CBoxLayout vista = Layout(MB_YESNOCANCEL | MB_DONOTASKAGAIN, MBO_VISTALOOK, u"Question", 0, 5);
    ASSERT_EQ(vista.buttons.size(), 3u);
    EXPECT_EQ(vista.buttons[1].left, vista.buttons[0].right + 6);
    EXPECT_EQ(vista.buttons[2].right, vista.client.right - 16);  // right-justified
    // With a 5-second timeout, the first button is 76 + 12 + 26 = 114 pixels wide, against the 76
    // minimum.
    EXPECT_EQ(vista.buttons[0].Width(), MulDiv(38, 8, 4) + MulDiv(6, 8, 4) + MulDiv(13, 8, 4));
    EXPECT_EQ(vista.check.left, 17);
    EXPECT_EQ(vista.check.top, vista.buttons[0].bottom + 12);
    EXPECT_EQ(vista.client.bottom, vista.check.bottom + 8);
    // The button row starts 5 + 9 = 14 pixels under the text.
    EXPECT_EQ(vista.buttons[0].top, vista.text.bottom + 5 + 9);
}

namespace {

// A measure of fixed advances: 'W' 20 pixels, 'i' 5, a blank 6, every other character 10.
int Advances(const CString& text) {
    int width = 0;
    for (char16_t ch : text.view()) width += ch == u'W' ? 20 : ch == u'i' ? 5 : ch == u' ' ? 6 : 10;
    return width;
}

// Advances that are not a sum of the characters': a side bearing of 3 on any text, and the pairs
// "aW" and "Wa" kerned 4 closer.
int Kerned(const CString& text) {
    // The side bearing is added once to any non-empty text, and the kerning below is subtracted
    // per adjacent pair. So "aW" measures 30 + 3 - 4 = 29, not the 30 a per-character sum gives.
    int width = text.IsEmpty() ? 0 : Advances(text) + 3;
    for (int i = 1; i < text.GetLength(); ++i) {
        const char16_t a = text[i - 1], b = text[i];
        if ((a == u'a' && b == u'W') || (a == u'W' && b == u'a')) width -= 4;
    }
    return width;
}

// The lines one message breaks into, as they were first broken: each width measured on the whole
// prefix, stepping back a blank, then a character, at a time.
CString ReferenceWrap(const CString& text, int maxWidth, const MeasureLine& measure, int& width) {
    CString expanded;
    int column = 0;
    for (char16_t ch : text.view()) {
        // A tab becomes blanks up to the next multiple of 8 columns. At column 2, that is 6
        // blanks.
        if (ch == u'\t') {
            expanded += CString(u' ', 8 - column % 8);
            column += 8 - column % 8;
        } else if (ch != u'\r') {
            expanded += CString(ch);
            // A newline restarts the column count, so tabs on the next line align from its own
            // start.
            column = ch == u'\n' ? 0 : column + 1;
        }
    }
    std::vector<CString> lines;
    width = 0;
    int pos = 0;
    // The appended newline makes the last paragraph end like the others, so the loop below sees
    // every paragraph, including a final empty one.
    const CString all = expanded + u"\n";
    for (int end = all.Find(u'\n'); end >= 0; pos = end + 1, end = all.Find(u'\n', pos)) {
        CString rest = all.Mid(pos, end - pos);
        // Because this is do/while, an empty paragraph still pushes one empty line.
        do {
            int cut = rest.GetLength();
            // Each step back re-measures the whole prefix. A cut never goes below one character,
            // so a box narrower than a character still advances.
            while (cut > 1 && measure(rest.Left(cut)) > maxWidth) {
                const int blank = rest.Left(cut).ReverseFind(u' ');
                // The search uses only blanks inside the prefix and past index 0. For "aaaa
                // bbbb" at 51, the 98-pixel line steps to the blank at 6, then to the blank at 5,
                // giving "aaaa " at 46. A leading indent is never a break point.
                cut = blank > 0 ? blank : cut - 1;
            }
            lines.push_back(rest.Left(cut));
            width = std::max(width, measure(lines.back()));
            rest = rest.Mid(cut);
            // Only the blanks after a cut are dropped. Those before it stay on the line above.
            rest.TrimLeft(u' ');
        } while (!rest.IsEmpty());
    }
    CString out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? u"\n" : u"") + lines[i];
    return out;
}

}  // namespace

// Advances measures 10 per character and 6 per blank, so "Hello world" is 100 + 6 = 106. The last
// column is the widest line's measure.
TEST(MessageBoxWrapTest, LinesBreakAtTheLastBlankThatFitsElseAtACharacter) {
    const struct {
        const char16_t* text;
        int maxWidth;
        const char16_t* lines;
        int width;
    } cases[] = {
        {u"", 100, u"", 0},
        {u"Hello world", 200, u"Hello world", 106},
        {u"aaa bbb ccc", 76, u"aaa bbb\nccc", 66},                        // the last blank that fits
        {u"aaa bbb ccc", 65, u"aaa\nbbb\nccc", 30},                       // one blank short of the second
        {u"aaaa   bbbb", 52, u"aaaa  \nbbbb", 52},                        // blanks before the cut stay
        {u"aaaa   bbbb", 51, u"aaaa \nbbbb", 46},                         // and those after it go
        {u"abcdefghkm", 35, u"abc\ndef\nghk\nm", 30},                     // a word wider than the box
        {u"ab cdefghij", 45, u"ab\ncdef\nghij", 40},                      // a long word after a short one
        {u"  abc def", 52, u"  abc\ndef", 42},                            // a paragraph keeps its indent
        {u" x yyyyyy", 20, u" x\nyy\nyy\nyy", 20},                        // a blank after the indent breaks
        {u" xyyyyy", 30, u" xy\nyyy\ny", 30},                             // the indent alone does not
        {u"abc", 5, u"a\nb\nc", 10},                                      // narrower than a character
        {u"abc", 0, u"a\nb\nc", 10},                                      //
        {u"WiW iWi", 45, u"WiW\niWi", 45},                                // uneven advances
        {u"one\n\ntwo\n", 200, u"one\n\ntwo\n", 30},                      // empty lines stay
        {u"a\r\nb", 200, u"a\nb", 10},                                    // no carriage returns
        {u"a\tb\n\tc\tdd", 1000, u"a       b\n        c       dd", 120},  // tabs to 8 columns
        {u"ab\tcd", 50, u"ab     \ncd", 50},                              // an expanded tab is blanks
        {u"aaa  ", 30, u"aaa", 30},                                       // trailing blanks that do not fit go
    };
    for (const auto& c : cases) {
        int width = -1;
        EXPECT_EQ(WrapText(c.text, c.maxWidth, Advances, width).ToUtf8(), CString(c.lines).ToUtf8())
            << CString(c.text).ToUtf8() << " in " << c.maxWidth;
        EXPECT_EQ(width, c.width) << CString(c.text).ToUtf8() << " in " << c.maxWidth;
    }
}

TEST(MessageBoxWrapTest, EveryMessageBreaksAsTheWholePrefixMeasureBreaksIt) {
    // Words of random lengths, blanks and newlines, in random widths.
    unsigned seed = 12345;
    // This is a fixed-seed linear congruential generator, so every run sees the same 400 texts and
    // widths.
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Two of the nine picks are blanks, and a tab and a newline are also drawn, so blanks, tabs
    // and paragraphs appear often.
    const char16_t letters[] = u"aWi  \t\nbc";
    for (int round = 0; round < 400; ++round) {
        CString text;
        const unsigned length = next(300);
        for (unsigned i = 0; i < length; ++i) text += CString(letters[next(9)]);
        const int maxWidth = static_cast<int>(next(400));
        // The plain and the kerned measure are both run, so WrapText must agree with the
        // whole-prefix measure even where widths do not add up.
        for (const MeasureLine& measure : {MeasureLine(Advances), MeasureLine(Kerned)}) {
            int width = 0, expectedWidth = 0;
            const CString expected = ReferenceWrap(text, maxWidth, measure, expectedWidth);
            ASSERT_EQ(WrapText(text, maxWidth, measure, width).ToUtf8(), expected.ToUtf8())
                << text.ToUtf8() << " in " << maxWidth;
            ASSERT_EQ(width, expectedWidth);
        }
    }
}

TEST(MessageBoxWrapTest, ALongMessageIsMeasuredAFewTimesOverNotOncePerStepBack) {
    // What the measure is handed in all, against the message's length: each line a few times.
    for (const bool blanks : {false, true}) {
        CString message;
        // In the round with blanks, one follows every seventh letter, giving words of seven
        // letters.
        for (int i = 0; message.GetLength() < 20000; ++i) {
            message += CString(static_cast<char16_t>(u'a' + i % 26));
            if (blanks && i % 7 == 3) message += u" ";
        }
        // Past that budget every text fits, so that a quadratic way ends at once, and fails.
        const long long budget = 10LL * message.GetLength();
        long long handed = 0;
        int width = 0;
        const CString lines = WrapText(
            message, 400,
            [&](const CString& text) {
                handed += text.GetLength();
                return handed > budget ? 0 : Advances(text);
            },
            width);
        EXPECT_GT(width, 300);
        EXPECT_LE(width, 400);
        // 20000 characters at 10 pixels in 400 give about 500 lines without blanks. At least 450
        // newlines shows the lines were not lengthened once the budget ran out.
        EXPECT_GE(std::count(lines.view().begin(), lines.view().end(), u'\n'), 450);  // none too short
        EXPECT_LE(handed, budget) << (blanks ? "with blanks" : "without blanks");
    }
}
