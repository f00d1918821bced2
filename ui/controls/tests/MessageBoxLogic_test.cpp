// The message box's decisions, without a display.
#include "MessageBoxLogic.h"
#include "ResStrings.h"

#include <gtest/gtest.h>

using namespace mq::msgbox;

namespace {

std::vector<int> Ids(const CBoxSpec& boxSpec) {
    std::vector<int> ids;
    for (const auto& b : boxSpec.buttons) ids.push_back(b.id);
    return ids;
}

}  // namespace

TEST(MessageBoxButtonsTest, EachTypeGivesItsSetAndToAllOnlyInYesNoSets) {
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
        EXPECT_EQ(Ids(MakeBoxSpec(c.type, {}, false)), c.plain) << "type " << c.type;
        EXPECT_EQ(Ids(MakeBoxSpec(c.type | toAll, {}, false)), c.withToAll) << "type " << c.type;
    }
    EXPECT_EQ(Ids(MakeBoxSpec(MB_YESNO | MB_YESTOALL, {}, false)), (std::vector<int>{6, 19, 7}));
}

TEST(MessageBoxButtonsTest, CustomHelpAndReportButtons) {
    const std::vector<CString> texts = SplitCustomButtons(u"One\nTwo\n\nThree\nFour\nFive");
    ASSERT_EQ(texts.size(), 4u);  // the empty piece is no button, the fifth is ignored
    EXPECT_EQ(texts[3], CString(u"Four"));
    const CBoxSpec custom = MakeBoxSpec(MB_YESNOCANCEL | MB_HELP, texts, true);
    EXPECT_EQ(Ids(custom), (std::vector<int>{23, 24, 25, 26, 300, 301}));
    EXPECT_EQ(custom.buttons[0].customText, CString(u"One"));
    EXPECT_EQ(custom.buttons[4].entry, kHelp);
    EXPECT_EQ(custom.buttons[5].entry, kReport);
    EXPECT_EQ(Ids(MakeBoxSpec(MB_OK | MB_HELP, {}, false)), (std::vector<int>{1, 300}));
    EXPECT_EQ(Ids(MakeBoxSpec(MB_OK, {}, false)), (std::vector<int>{1}));  // no callback, no Report
    EXPECT_EQ(SplitCustomButtons(CString(u'x', 150)).at(0).GetLength(), kMaxEntryLength);
}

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
    EXPECT_EQ(EntryTexts(MB_YESNO, {})[kNo], CString(u"&No"));
}

TEST(MessageBoxResultTest, EscapeAndCloseAnswerOnlyWhereTheSetAllowsIt) {
    const int answers[16] = {1, 2, 0, 2, 0, 2, 2, 0, 2, 2, 0, 0, 0, 0, 0, 0};
    for (UINT type = 0; type < 16; ++type) {
        const CBoxSpec boxSpec = MakeBoxSpec(type, {}, false);
        EXPECT_EQ(EscapeAnswer(boxSpec), answers[type]) << "type " << type;
        EXPECT_EQ(CanClose(boxSpec), answers[type] != 0) << "type " << type;
        const CCommandOutcome escape = ResultOfCommand(IDCANCEL, true, boxSpec);
        EXPECT_EQ(escape.ends, answers[type] != 0) << "type " << type;
        if (escape.ends) {
            EXPECT_EQ(escape.result, answers[type]) << "no check-box bit on Escape";
        }
    }
    EXPECT_EQ(EscapeAnswer(MakeBoxSpec(MB_OKCANCEL, {u"A", u"B"}, false)), 0);
}

TEST(MessageBoxResultTest, ResultsCarryTheCheckBoxAndCountdownBits) {
    const CBoxSpec ask = MakeBoxSpec(MB_YESNOCANCEL | MB_DONOTASKAGAIN, {}, false);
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
    for (const auto& c : cases) {
        const CCommandOutcome outcome = ResultOfCommand(c.command, c.ticked, *c.boxSpec);
        EXPECT_EQ(outcome.ends, c.ends) << std::hex << c.command;
        if (c.ends) {
            EXPECT_EQ(outcome.result, c.result) << std::hex << c.command;
        }
    }
    EXPECT_EQ(EffectiveSeconds(1000), 10);
    EXPECT_EQ(EffectiveSeconds(999), 999);
    EXPECT_EQ(CountdownText(u"OK", 5), CString(u"OK = 5"));
}

TEST(MessageBoxTextsTest, CaptionMessageAndEntries) {
    static const ResStringEntry strings[] = {{9008, u"&Nein"}, {7001, u"Report it"}, {7002, u"A\nB"}};
    mq::RegisterResStrings(strings, std::size(strings));

    EXPECT_EQ(ResolveText(nullptr, true), CString(u"Error"));
    EXPECT_EQ(ResolveText(nullptr, false), CString());
    EXPECT_EQ(ResolveText(7001u, true), CString(u"Report it"));
    EXPECT_EQ(ResolveText(CString(u'm', 70000), false).GetLength(), 65535);

    CMessageBoxParams params;
    EXPECT_EQ(EntryTexts(0, params)[kNo], CString(u"&Nein"));            // a translation
    EXPECT_EQ(EntryTexts(MB_NORESOURCE, params)[kNo], CString(u"&No"));  // built in
    EXPECT_EQ(EntryTexts(0, params)[kYes], CString(u"&Yes"));            // no string: built in
    params.nReportCaptionId = 7001;
    EXPECT_EQ(EntryTexts(0, params)[kReport], CString(u"Report it"));
    params.bUseCustomTexts = true;
    params.customTexts[kYes] = CString(u'y', 120);
    params.customTexts[kReport] = u"ignored while a report caption is given";
    const auto custom = EntryTexts(0, params);
    EXPECT_EQ(custom[kYes].GetLength(), 99);
    EXPECT_EQ(custom[kReport], CString(u"Report it"));
    EXPECT_EQ(custom[kNo], CString(u"&No"));  // custom texts replace the string table
    params.nCustomButtonsId = 7002;
    params.strCustomButtons = u"ignored";
    EXPECT_EQ(CustomButtonsText(params), CString(u"A\nB"));
}

TEST(MessageBoxTextsTest, CopyTextOfAnOkBox) {
    const CString line = CString(u'-', 27) + u"\r\n";
    EXPECT_EQ(CopyText(u"Error", u"abc", {u"OK"}),
              line + u"Error\r\n" + line + u"abc\r\n" + line + u"OK   \r\n" + line);
    EXPECT_EQ(CopyText(u"C", u"m", {u"&Yes", u"&No", u"Don't ask me again"}),
              line + u"C\r\n" + line + u"m\r\n" + line + u"Yes   No   Don't ask me again   \r\n" + line);
    EXPECT_LE(CopyText(CString(u'c', 5000), CString(u'm', 9000), {}).GetLength(), 8191);
}

namespace {

// Every character 8 pixels wide, every line 16 high; wrapping breaks at the width only.
std::pair<int, int> Wrapped(const CString& text, int maxWidth) {
    const int width = text.GetLength() * 8;
    const int lines = width <= maxWidth ? 1 : (width + maxWidth - 1) / maxWidth;
    return {std::min(width, maxWidth), lines * 16};
}
int Line(const CString& text) { return text.GetLength() * 8; }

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
    EXPECT_EQ(one.text.top, 32);
    EXPECT_EQ(one.icon, (CPixelRect{24, 24, 58, 58}));
    EXPECT_EQ(one.text.left, 16 + 32 + 24);
    const CBoxLayout longer = Layout(MB_ICONQUESTION | MB_YESNO, MBO_VISTALOOK, CString(u'w', 200));
    EXPECT_EQ(longer.text.top, longer.icon.top);  // level with the icon
    EXPECT_EQ(longer.text.Height(), 3 * 16 + 29);
    EXPECT_EQ(longer.maxTextWidth, 1200 / 2 - 10 - (32 + 16));
}

TEST(MessageBoxLayoutTest, SizesAndButtonRow) {
    const CBoxLayout plain = Layout(MB_OK, 0, u"", 0);
    EXPECT_GE(plain.client.Height(), 70);
    EXPECT_EQ(plain.maxTextWidth, 1200 / 2 + 80);
    ASSERT_EQ(plain.buttons.size(), 1u);
    EXPECT_EQ(plain.buttons[0].Width(), MulDiv(38, 8, 4));  // the minimum width
    EXPECT_EQ(plain.buttons[0].Height(), MulDiv(12, 16, 8));
    EXPECT_EQ(plain.buttons[0].left, (plain.client.Width() - plain.buttons[0].Width()) / 2);  // centred
    EXPECT_EQ(plain.client.Height(), plain.buttons[0].bottom + 12);

    EXPECT_EQ(Layout(MB_OK, MBO_NARROW, u"x", 0).maxTextWidth, 1200 / 3);  // a third of the screen
    EXPECT_EQ(Layout(MB_ICONHAND, MBO_NARROW | MBO_VISTALOOK, u"x").maxTextWidth, 1200 / 3 - 48);

    const CBoxLayout vista = Layout(MB_YESNOCANCEL | MB_DONOTASKAGAIN, MBO_VISTALOOK, u"Question", 0, 5);
    ASSERT_EQ(vista.buttons.size(), 3u);
    EXPECT_EQ(vista.buttons[1].left, vista.buttons[0].right + 6);
    EXPECT_EQ(vista.buttons[2].right, vista.client.right - 16);  // right-justified
    EXPECT_EQ(vista.buttons[0].Width(), MulDiv(38, 8, 4) + MulDiv(6, 8, 4) + MulDiv(13, 8, 4));
    EXPECT_EQ(vista.check.left, 17);
    EXPECT_EQ(vista.check.top, vista.buttons[0].bottom + 12);
    EXPECT_EQ(vista.client.bottom, vista.check.bottom + 8);
    EXPECT_EQ(vista.buttons[0].top, vista.text.bottom + 5 + 9);
}
