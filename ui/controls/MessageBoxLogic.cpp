/*
 * Turns a message box's style word and parameter block into plain decisions and numbers.
 * MakeBoxSpec picks the buttons, the default button and the check box, and CloseAnswer,
 * EscapeAnswer and ResultOfCommand then read that spec to decide how the box ends. EntryTexts,
 * ResolveText and CustomButtonsText choose each text from custom values, the string table or the
 * built-in English ones, each cut by Cut. WrapText breaks the message into lines through a
 * caller's measuring function. ComputeLayout places the icon, text, button row and check box in
 * pixels from the spec, the texts and the font's base units.
 */
#include "MessageBoxLogic.h"

#include "ResStrings.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace mq::msgbox {

// Indexed by Entry, like kBuiltInEntryTexts: position i is the string-table id looked up for entry
// i, so both arrays must follow the enum's order.
const std::array<unsigned, kMessageBoxEntries> kEntryStringIds = {
    9005, 9002, 9009, 9010, 9011, 9012, 9006, 9003, 9017, 9008, 9014, 9001, 9016, 9004, 9018, 9019, 9015, 9007, 9013};
// The fallback texts, in Entry order; "&" marks the mnemonic letter, which CopyText strips.
const std::array<const char16_t*, kMessageBoxEntries> kBuiltInEntryTexts = {u"&Abort",
                                                                            u"Cancel",
                                                                            u"&Continue",
                                                                            u"Don't ask me again",
                                                                            u"Don't tell me again",
                                                                            u"Don't show again",
                                                                            u"&Help",
                                                                            u"&Ignore",
                                                                            u"I&gnore All",
                                                                            u"&No",
                                                                            u"N&o to All",
                                                                            u"OK",
                                                                            u"Re&port",
                                                                            u"&Retry",
                                                                            u"&Skip",
                                                                            u"S&kip All",
                                                                            u"&Try Again",
                                                                            u"&Yes",
                                                                            u"Y&es to All"};

namespace {

CButtonSpec Button(int entry, int id) { return CButtonSpec{entry, id, CString()}; }

// The buttons of the set `type`; Yes to All and No to All only in the sets 3 and 4.
std::vector<CButtonSpec> SetButtons(UINT type, UINT style) {
    switch (type) {
        case MB_OKCANCEL: return {Button(kOk, IDOK), Button(kCancel, IDCANCEL)};
        case MB_ABORTRETRYIGNORE: return {Button(kAbort, IDABORT), Button(kRetry, IDRETRY), Button(kIgnore, IDIGNORE)};
        case MB_YESNOCANCEL:
        // Yes comes first, then Yes to All when asked, No, No to All when asked, and Cancel only
        // for the Yes/No/Cancel set, so that set with both option bits gives five buttons.
        case MB_YESNO: {
            std::vector<CButtonSpec> buttons{Button(kYes, IDYES)};
            if (style & MB_YESTOALL) buttons.push_back(Button(kYesToAll, IDYESTOALL));
            buttons.push_back(Button(kNo, IDNO));
            if (style & MB_NOTOALL) buttons.push_back(Button(kNoToAll, IDNOTOALL));
            if (type == MB_YESNOCANCEL) buttons.push_back(Button(kCancel, IDCANCEL));
            return buttons;
        }
        case MB_RETRYCANCEL: return {Button(kRetry, IDRETRY), Button(kCancel, IDCANCEL)};
        case MB_CANCELTRYCONTINUE:
            return {Button(kCancel, IDCANCEL), Button(kTryAgain, IDTRYAGAIN), Button(kContinue, IDCONTINUE)};
        case MB_CONTINUEABORT: return {Button(kContinue, IDCONTINUE), Button(kAbort, IDABORT)};
        case MB_SKIPSKIPALLCANCEL:
            return {Button(kSkip, IDSKIP), Button(kSkipAll, IDSKIPALL), Button(kCancel, IDCANCEL)};
        case MB_IGNOREIGNOREALLCANCEL:
            return {Button(kIgnore, IDIGNORE), Button(kIgnoreAll, IDIGNOREALL), Button(kCancel, IDCANCEL)};
        default: return {Button(kOk, IDOK)};  // 0, and 10-15
    }
}

}  // namespace

// A text of exactly maxLength units is returned whole.
CString Cut(const CString& text, int maxLength) { return text.GetLength() > maxLength ? text.Left(maxLength) : text; }

std::vector<CString> SplitCustomButtons(const CString& text) {
    std::vector<CString> texts;
    const CString all = Cut(text, kMaxCustomButtonsLength);
    int pos = 0;
    // Stops once four non-empty pieces are kept, so later pieces are never read. A negative pos
    // marks the end of the text, and the piece returned with it is dropped. Empty pieces take no
    // slot.
    while (texts.size() < 4) {
        const CString piece = all.Tokenize(u"\n", pos);
        if (pos < 0) break;
        if (!piece.IsEmpty()) texts.push_back(Cut(piece, kMaxEntryLength));
    }
    return texts;
}

CBoxSpec MakeBoxSpec(UINT style, const std::vector<CString>& customButtons, bool hasReport) {
    CBoxSpec boxSpec;
    const UINT type = style & MB_TYPEMASK;
    // Custom buttons replace the whole set. hasCancel and okAlone then stay false, so CloseAnswer
    // gives 0 for such a box.
    if (customButtons.empty()) {
        boxSpec.buttons = SetButtons(type, style);
        boxSpec.hasCancel = type == MB_OKCANCEL || type == MB_YESNOCANCEL || type == MB_RETRYCANCEL ||
                            type == MB_CANCELTRYCONTINUE || type == MB_SKIPSKIPALLCANCEL ||
                            type == MB_IGNOREIGNOREALLCANCEL;
        boxSpec.okAlone = type == MB_OK;
    } else {
        // At most four custom buttons, with ids from IDCUSTOM1 upward in the order given.
        for (size_t i = 0; i < customButtons.size() && i < 4; ++i) {
            boxSpec.buttons.push_back(CButtonSpec{-1, IDCUSTOM1 + static_cast<int>(i), customButtons[i]});
        }
    }
    // Help and Report always follow the set or custom buttons, Help first.
    if (style & MB_HELP) boxSpec.buttons.push_back(Button(kHelp, IDHELPBUTTON));
    if (hasReport) boxSpec.buttons.push_back(Button(kReport, IDREPORT));

    // The default field counts from 0, so a field of 2 names the third button. A field above 5, or
    // one past the last button, falls back to the first: with three buttons a field of 4 gives 1.
    // buttons holds at least one entry here, so the lookup below stays in range.
    const UINT def = (style & MB_DEFMASK) >> 8;
    boxSpec.defaultNumber = def <= 5 ? static_cast<int>(def) + 1 : 1;
    if (boxSpec.defaultNumber > static_cast<int>(boxSpec.buttons.size())) boxSpec.defaultNumber = 1;
    boxSpec.defaultId = boxSpec.buttons[static_cast<size_t>(boxSpec.defaultNumber - 1)].id;

    // There is only one check box. When several option bits are set, ask wins over tell, and tell
    // over show.
    if (style & MB_DONOTASKAGAIN) {
        boxSpec.checkEntry = kDontAsk, boxSpec.checkBit = MB_DONOTASKAGAIN;
    } else if (style & MB_DONOTTELLAGAIN) {
        boxSpec.checkEntry = kDontTell, boxSpec.checkBit = MB_DONOTTELLAGAIN;
    } else if (style & MB_DONOTSHOWAGAIN) {
        boxSpec.checkEntry = kDontShow, boxSpec.checkBit = MB_DONOTSHOWAGAIN;
    }
    return boxSpec;
}

int CloseAnswer(const CBoxSpec& boxSpec) { return boxSpec.hasCancel ? IDCANCEL : boxSpec.okAlone ? IDOK : 0; }

int EscapeAnswer(const CBoxSpec& boxSpec) {
    if (const int answer = CloseAnswer(boxSpec)) return answer;
    // A No button answers Escape only when Cancel and a lone OK give nothing, as in the plain
    // Yes/No set.
    const bool hasNo =
        std::any_of(boxSpec.buttons.begin(), boxSpec.buttons.end(), [](const CButtonSpec& b) { return b.id == IDNO; });
    return hasNo ? IDNO : 0;
}

CCommandOutcome ResultOfCommand(UINT command, bool ticked, const CBoxSpec& boxSpec) {
    // A countdown that presses Cancel ends the box as Cancel does.
    if ((command & MB_TIMEOUT) && (command & ~MB_TIMEOUT) == IDCANCEL) command = IDCANCEL;
    // A Cancel that reaches a box with neither Cancel nor a lone OK returns the empty outcome,
    // which leaves the box open.
    if (command == IDCANCEL) {
        const int answer = CloseAnswer(boxSpec);
        return answer ? CCommandOutcome{true, answer} : CCommandOutcome{};
    }
    // Command 8, the check box, Help and Report never end the box.
    if (command == 8 || command == IDCHECKBOX || command == IDHELPBUTTON || command == IDREPORT) return {};
    // Any other command ends the box with its own id, plus the check box's option bit when it is
    // ticked: Yes with the box ticked returns IDYES | checkBit.
    return {true, static_cast<int>(command | (ticked ? boxSpec.checkBit : 0))};
}

CString ResolveText(const CMessageText& text, bool isCaption) {
    if (text.IsNull()) return isCaption ? CString(u"Error") : CString();
    return Cut(text.IsId() ? LoadResString(text.Id()) : text.Text(), kMaxMessageLength);
}

CString CustomButtonsText(const CMessageBoxParams& params) {
    // A string id that loads to an empty text falls back to the block's own text.
    const CString loaded = params.nCustomButtonsId ? LoadResString(params.nCustomButtonsId) : CString();
    return Cut(loaded.IsEmpty() ? params.strCustomButtons : loaded, kMaxCustomButtonsLength);
}

std::array<CString, kMessageBoxEntries> EntryTexts(UINT style, const CMessageBoxParams& params) {
    std::array<CString, kMessageBoxEntries> entries;
    // The report caption, from its string id or else from the block, overrides every other source
    // for the Report entry.
    CString report = params.nReportCaptionId ? LoadResString(params.nReportCaptionId) : CString();
    if (report.IsEmpty()) report = params.strReportCaption;
    const bool hasReportCaption = !report.IsEmpty();
    // The built-in texts are set first, so any entry the sources below leave empty keeps its
    // built-in text.
    for (int i = 0; i < kMessageBoxEntries; ++i) entries[i] = kBuiltInEntryTexts[i];
    if (hasReportCaption) entries[kReport] = Cut(report, kMaxEntryLength);
    for (int i = 0; i < kMessageBoxEntries; ++i) {
        if (i == kReport && hasReportCaption) continue;
        // When custom texts are on, they replace string-table lookups entirely, even for the
        // entries they leave empty; MB_NORESOURCE only matters without them.
        if (params.bUseCustomTexts) {
            if (!params.customTexts[i].IsEmpty()) entries[i] = Cut(params.customTexts[i], kMaxEntryLength);
        } else if (!(style & MB_NORESOURCE)) {
            const CString loaded = LoadResString(kEntryStringIds[i]);
            if (!loaded.IsEmpty()) entries[i] = Cut(loaded, kMaxEntryLength);
        }
    }
    return entries;
}

CString CountdownText(const CString& ownText, int count) { return CString::Formatted(u"%s = %d", ownText, count); }

CString DisabledCaption(const CString& caption, int count) { return CString::Formatted(u"%s %d", caption, count); }

CString CopyText(const CString& caption, const CString& message, const std::vector<CString>& buttonTexts) {
    // 27 hyphens; caption, message and buttons each end with this line.
    const CString line = CString(u'-', 27) + u"\r\n";
    CString text = line + Cut(caption, 1000) + u"\r\n" + line + Cut(message, 4000) + u"\r\n" + line;
    for (const CString& button : buttonTexts) {
        // Each button text is cut to 199 units, its "&" removed, and followed by three blanks. The
        // whole text is then cut to 8191 units, which can drop the closing line.
        CString label = Cut(button, 199);
        label.Remove(u'&');
        text += label + u"   ";
    }
    text += CString(u"\r\n") + line;
    return Cut(text, 8191);
}

int MulDiv(int a, int b, int c) {
    // A zero divisor gives -1 instead of dividing.
    if (c == 0) return -1;
    // The product is taken in 64 bits, so it cannot overflow before the division.
    const long long product = static_cast<long long>(a) * b;
    const long long half = (c < 0 ? -c : c) / 2;
    // Half the divisor is moved away from zero before the truncating division. 78/4 = 19.5 gives
    // (78+2)/4 = 20, and -78/4 gives (-78-2)/4 = -20.
    const long long rounded =
        ((product < 0) != (c < 0)) ? (product - (c < 0 ? -half : half)) / c : (product + (c < 0 ? -half : half)) / c;
    return static_cast<int>(rounded);
}

namespace {

// The longest of the prefixes 1..n for which `fits` holds (0 when none does), for a `fits` that
// holds up to some length and not beyond: from `guess`, outward in steps that double, then
// halving the step between the last prefix that fits and the first that does not.
int LongestFittingPrefix(int n, int guess, const std::function<bool(int)>& fits) {
    int fit = 0, over = n + 1;  // a prefix known to fit, and one known not to (n + 1: none yet)
    int probe = std::clamp(guess, 1, n);
    // Example with n = 20, guess 10 and prefixes fitting up to 13: 10, 11 and 13 fit and 17 does
    // not; halving then tests 15 and 14, both fail, and 13 is returned.
    if (fits(probe)) {
        fit = probe;
        for (int step = 1; fit < n; step *= 2) {
            probe = std::min(n, fit + step);
            if (!fits(probe)) {
                over = probe;
                break;
            }
            fit = probe;
        }
    } else {
        // When the guess fails, the search steps downward in doubling steps; if it reaches 1
        // without a fit, fit stays 0.
        over = probe;
        for (int step = 1; over > 1; step *= 2) {
            probe = std::max(1, over - step);
            if (fits(probe)) {
                fit = probe;
                break;
            }
            over = probe;
        }
    }
    // fit always fits (or is 0) and over never does (or is n + 1); the gap is halved until the two
    // are neighbours.
    while (over - fit > 1) {
        const int middle = fit + (over - fit) / 2;
        if (fits(middle))
            fit = middle;
        else
            over = middle;
    }
    return fit;
}

}  // namespace

CString WrapText(const CString& text, int maxWidth, const MeasureLine& measure, int& width) {
    std::u16string expanded;
    expanded.reserve(static_cast<size_t>(text.GetLength()));
    int column = 0;
    // At column 3 a tab adds 5 blanks to reach column 8. A newline resets the column, so tab stops
    // restart on each line.
    for (char16_t ch : text.view()) {
        if (ch == u'\t') {
            const int blanks = 8 - column % 8;
            expanded.append(static_cast<size_t>(blanks), u' ');
            column += blanks;
        } else if (ch != u'\r') {
            expanded += ch;
            column = ch == u'\n' ? 0 : column + 1;
        }
    }
    // Each line is as long as the widest prefix that fits allows, cut back to the last blank in it
    // (a blank at the line's start breaks nothing); without one, at that prefix's last character,
    // and never shorter than one character. The blanks after a cut go. Where the prefix ends is
    // guessed from the widths of its characters (each measured once, ten in a row for a tenth of a
    // pixel), and the guess is then checked on the line itself: the line fits and the prefix one
    // character longer than the guess does not. Kerning and shaping can make the guess miss; then
    // the prefix is searched for.
    std::u16string out;
    width = 0;
    // Per-character widths, cached so each distinct character is measured once per call.
    std::unordered_map<char16_t, int> advances;
    const auto guessFit = [&](std::u16string_view rest) {
        int sum = 0, k = 0;
        for (; k < static_cast<int>(rest.size()); ++k) {
            const char16_t ch = rest[static_cast<size_t>(k)];
            auto it = advances.find(ch);
            if (it == advances.end()) it = advances.emplace(ch, measure(CString(ch, 10))).first;
            // Ten copies measured at once give a character's width in tenths of a pixel. The sum
            // is compared against 10 * maxWidth, and k is the number of characters before the one
            // that overflows.
            if ((sum += it->second) > 10 * maxWidth) break;
        }
        return k;
    };
    // The rule's cut for a line whose longest fitting prefix is `fit` characters long.
    const auto cutAt = [](std::u16string_view rest, int fit) {
        if (fit >= static_cast<int>(rest.size())) return static_cast<int>(rest.size());
        // rfind from fit also sees the character just after the prefix. For "ab cd ef" and fit 5,
        // the blank at 5 gives "ab cd"; fit 4 finds the blank at 2 and gives "ab".
        const size_t blank = rest.rfind(u' ', static_cast<size_t>(fit));
        return blank != std::u16string_view::npos && blank > 0 ? static_cast<int>(blank) : std::max(1, fit);
    };
    // Widths already measured for the current line, by prefix length, so the cut's width is reused
    // rather than measured again.
    std::vector<std::pair<int, int>> measured;
    const auto widthOf = [&](int length) {
        const auto it =
            std::find_if(measured.begin(), measured.end(), [length](const auto& m) { return m.first == length; });
        return it != measured.end() ? std::optional<int>(it->second) : std::nullopt;
    };
    const auto fits = [&](std::u16string_view rest, int length) {
        const int w = measure(CString(rest.substr(0, static_cast<size_t>(length))));
        measured.emplace_back(length, w);
        return w <= maxWidth;
    };
    const std::u16string_view all(expanded);
    size_t pos = 0;
    while (true) {
        // One paragraph per "\n"; the last paragraph runs to the end of the text.
        const size_t end = std::min(all.find(u'\n', pos), all.size());
        std::u16string_view rest = all.substr(pos, end - pos);
        do {
            const int n = static_cast<int>(rest.size());
            measured.clear();
            int cut = n;
            // A line of 0 or 1 character is taken whole, without a fit test.
            if (n > 1) {
                const int guess = guessFit(rest);
                cut = cutAt(rest, guess);
                const bool checked =
                    guess >= n ? fits(rest, n) : (guess == 0 || fits(rest, cut)) && !fits(rest, guess + 1);
                // Otherwise a search seeded with the guess finds the longest prefix that really
                // fits.
                if (!checked)
                    cut = cutAt(rest, LongestFittingPrefix(n, guess, [&](int length) { return fits(rest, length); }));
            }
            const std::u16string_view line = rest.substr(0, static_cast<size_t>(cut));
            const std::optional<int> known = widthOf(cut);
            // A forced single character may be wider than maxWidth, and width then reports that
            // wider value.
            width = std::max(width, known ? *known : measure(CString(line)));
            out.append(line);
            rest.remove_prefix(static_cast<size_t>(cut));
            while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
            if (!rest.empty()) out += u'\n';
        } while (!rest.empty());
        if (end == all.size()) break;
        out += u'\n';
        pos = end + 1;
    }
    return CString(std::move(out));
}

CBoxLayout ComputeLayout(UINT style, const CMessageBoxParams& params, const CBoxSpec& boxSpec,
                         const std::array<CString, kMessageBoxEntries>& entries, const CString& message,
                         const CBoxMetrics& m, const MeasureWrapped& measureWrapped, const MeasureLine& measureLine) {
    CBoxLayout out;
    const bool vista = params.dwOptions & MBO_VISTALOOK;
    const bool narrow = params.dwOptions & MBO_NARROW;
    const bool rightJustify = vista || (params.dwOptions & MBO_RIGHTJUSTIFY);
    const bool timeout = EffectiveSeconds(params.nTimeoutSeconds) > 0;
    const bool hasBackground = vista || params.crBackground != kDefaultColor;
    const bool hasIcon = m.iconWidth > 0 && m.iconHeight > 0;

    // Dialog units to pixels. With bx 8 and by 16, a button is at least 76 px wide (88 with the
    // Vista look) and 24 px high (26). The countdown adds 26 px, and the check box is 20 px high.
    const int minButtonWidth = MulDiv(38, m.bx, 4) + (vista ? MulDiv(6, m.bx, 4) : 0);
    out.buttonHeight = MulDiv(12, m.by, 8) + (vista ? MulDiv(1, m.by, 8) : 0);
    out.countdownWidth = MulDiv(13, m.bx, 4);
    const int checkHeight = MulDiv(10, m.by, 8);
    const auto entryWidth = [&](const CString& text) {
        return std::max(measureLine(text) + 20, minButtonWidth) + (timeout ? out.countdownWidth : 0);
    };

    // The message, wrapped in the widest text the look allows.
    int maxWidth = vista ? m.screenWidth / 2 - 10 : m.screenWidth / 2 + 80;
    // On a 1280-pixel screen the limit is 630 with the Vista look, else 720, and 426 when narrow.
    // A style icon takes 48 px more off with the default 32-pixel system icon.
    if (narrow) maxWidth = m.screenWidth / 3;
    if (style & MB_ICONMASK) maxWidth -= m.systemIconWidth + 16;
    out.maxTextWidth = maxWidth;
    const auto [w, h] = measureWrapped(message, maxWidth);

    CPixelRect& t = out.text;
    // In the classic look the text starts 16 px in and down and gets 12 px more width and 13 px
    // more height than its wrapped size. The Vista look starts 32 px down and leaves more room
    // below.
    t = vista ? CPixelRect{16, 32, w + 28, h + 61} : CPixelRect{16, 16, w + 28, h + 29};
    CPixelRect& d = out.client;
    d = CPixelRect{0, 0, t.Width() + 16, t.Height() + 16};
    if (vista) d.right += 16;
    d.bottom = std::max(d.bottom, 70);

    // The icon pushes the text right by its width plus the margin. With the Vista look, a message
    // taller than one line moves up to the icon's top.
    if (hasIcon) {
        const int margin = vista ? 24 : 8;
        out.icon = CPixelRect{margin, margin, margin + m.iconWidth + 2, margin + m.iconHeight + 2};
        t.left += m.iconWidth + margin;
        t.right += m.iconWidth + margin;
        d.right = t.right + (vista ? 24 : 8);
        if (vista && h > m.lineHeight) {
            const int height = t.Height();
            t.top = margin;
            t.bottom = margin + height;
        }
    }

    int widthSum = 0;
    std::vector<int> widths;
    for (const CButtonSpec& b : boxSpec.buttons) {
        widths.push_back(entryWidth(b.entry >= 0 ? entries[static_cast<size_t>(b.entry)] : b.customText));
        widthSum += widths.back();
    }
    const int n = static_cast<int>(boxSpec.buttons.size());
    CPixelRect row;
    // The button row starts 5 px below the lower of text and icon, and 9 px lower still with an
    // icon or a coloured background.
    row.top = std::max(t.bottom, hasIcon ? out.icon.bottom : 0) + 5 + ((hasIcon || hasBackground) ? 9 : 0);
    row.bottom = row.top + out.buttonHeight;
    // Buttons stand 6 px apart, so two 76-px buttons make a 158-px row.
    const int rowWidth = widthSum + 6 * (n - 1);

    const int checkWidth =
        boxSpec.checkEntry >= 0 ? entryWidth(entries[static_cast<size_t>(boxSpec.checkEntry)]) + checkHeight : 0;
    // The row sets the client's bottom 12 px below it. The width grows to hold the row with 16 px
    // on each side, and to hold the check box.
    d.bottom = row.bottom + 12;
    d.right = std::max(d.right, 32 + rowWidth);
    if (d.Width() < checkWidth) d.right = 16 + checkWidth;

    // A right-justified row ends 16 px from the client's right edge; any other row is centred.
    int x = rightJustify ? d.right - rowWidth - 16 : (d.Width() - rowWidth) / 2;
    for (int width : widths) {
        out.buttons.push_back(CPixelRect{x, row.top, x + width, row.bottom});
        x += width + 6;
    }

    if (boxSpec.checkEntry >= 0) {
        // The check box sits 12 px below the button row, 17 px from the left, and the client ends
        // 8 px below it.
        const int top = row.top + out.buttonHeight + 12;
        out.check = CPixelRect{17, top, 17 + checkWidth, top + checkHeight};
        d.bottom = out.check.bottom + 8;
        if (d.Width() < 17 + checkWidth) d.right = 17 + checkWidth;
    }
    return out;
}

}  // namespace mq::msgbox
