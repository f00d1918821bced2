// The decisions of the extended message box that need no display: which buttons a style word
// gives, which one is the default, what Escape and Close answer, how a pressed button becomes the
// result, whether it sounds, the button and check-box texts, the message's lines, the pixel layout
// and the Ctrl+C text. The box (XDialogTemplate.h) asks these and draws what they say.
#pragma once

#include "CString.h"
#include "MessageBoxParams.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace mq::msgbox {

// Longest message or caption, and longest button or check-box text.
inline constexpr int kMaxMessageLength = 65535;
inline constexpr int kMaxEntryLength = 99;
inline constexpr int kMaxCustomButtonsLength = 259;
// Text entries (index into the 19 entries).
enum Entry {
    kAbort,
    kCancel,
    kContinue,
    kDontAsk,
    kDontTell,
    kDontShow,
    kHelp,
    kIgnore,
    kIgnoreAll,
    kNo,
    kNoToAll,
    kOk,
    kReport,
    kRetry,
    kSkip,
    kSkipAll,
    kTryAgain,
    kYes,
    kYesToAll
};
// The string-table id of each entry; the table has none of them unless a translation adds them.
extern const std::array<unsigned, kMessageBoxEntries> kEntryStringIds;
extern const std::array<const char16_t*, kMessageBoxEntries> kBuiltInEntryTexts;

// One push button: its text entry (or -1 with a custom text) and its id.
struct CButtonSpec {
    int entry = -1;
    int id = 0;
    CString customText;
};

// What a style word, the custom buttons and the report callback make of a box.
struct CBoxSpec {
    std::vector<CButtonSpec> buttons;  // in order: the set or the custom buttons, Help, Report
    int defaultNumber = 1;             // 1-based position of the default button
    int defaultId = IDOK;
    int checkEntry = -1;     // kDontAsk, kDontTell or kDontShow; -1 without a check box
    UINT checkBit = 0;       // the option bit a ticked check box adds to the result
    bool hasCancel = false;  // Escape and Close answer 2
    bool okAlone = false;    // Escape and Close answer 1
};

// The texts of the custom buttons: up to four non-empty pieces of `text` separated by "\n",
// each cut to an entry's length; a fifth and later are ignored.
std::vector<CString> SplitCustomButtons(const CString& text);
CBoxSpec MakeBoxSpec(UINT style, const std::vector<CString>& customButtons, bool hasReport);

// What the Close command (and Cancel) answers: 2 with a Cancel button, 1 for OK alone, else 0:
// nothing.
int CloseAnswer(const CBoxSpec& boxSpec);
// What Escape answers: as Close does, else No where the box has a No button (never Yes), else 0.
// A ticked check box adds nothing to it: backing out of a question never switches it off.
int EscapeAnswer(const CBoxSpec& boxSpec);
// Whether the Close command is offered.
inline bool CanClose(const CBoxSpec& boxSpec) { return boxSpec.hasCancel || boxSpec.okAlone; }

// What a command does to the box: ends it with `result`, or leaves it open.
struct CCommandOutcome {
    bool ends = false;
    int result = -1;
};
CCommandOutcome ResultOfCommand(UINT command, bool ticked, const CBoxSpec& boxSpec);

// Whether the box sounds when it opens: unless the style has the no-sound bit, whatever its icon.
inline bool SoundsWhenOpened(UINT style) { return !(style & MB_NOSOUND); }

// The message or caption a box shows: loaded by id or taken as given, at most 65,535
// characters; a null caption is "Error", a null message empty.
CString ResolveText(const CMessageText& text, bool isCaption);

// The 19 texts of a box, each at most 99 characters.
std::array<CString, kMessageBoxEntries> EntryTexts(UINT style, const CMessageBoxParams& params);
// The custom buttons text of the block: its string when that loads, else its own text.
CString CustomButtonsText(const CMessageBoxParams& params);

// Seconds of a countdown or of the disabled time: 1000 and more count from 10.
inline int EffectiveSeconds(int seconds) { return seconds >= 1000 ? 10 : seconds; }
// The default button's text during a countdown, and the caption during the disabled time.
CString CountdownText(const CString& ownText, int count);
CString DisabledCaption(const CString& caption, int count);
// `text` cut to `maxLength` code units.
CString Cut(const CString& text, int maxLength);
// The text Ctrl+C puts on the clipboard: caption, message and the texts of the buttons and the
// check box between hyphen lines, "&" removed, every line ending in CR LF.
CString CopyText(const CString& caption, const CString& message, const std::vector<CString>& buttonTexts);

struct CPixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CPixelRect&) const = default;
};

// Measures, all in pixels. bx and by are the dialog base units of the message font.
struct CBoxMetrics {
    int bx = 8, by = 16;
    int screenWidth = 1280;
    int systemIconWidth = 32;           // narrows the message when the style names an icon
    int iconWidth = 0, iconHeight = 0;  // the icon shown; 0 without one
    int lineHeight = 16;                // the height of the text "My"
};
// The size of `text` wrapped at `maxWidth`, and the width of a one-line text.
using MeasureWrapped = std::function<std::pair<int, int>(const CString& text, int maxWidth)>;
using MeasureLine = std::function<int(const CString& text)>;

// The message as the box shows it: broken into lines no wider than `maxWidth` at blanks (a word
// wider than that at any character), tabs expanded to the next multiple of 8 columns and carriage
// returns dropped; the lines joined by "\n". `width` is the widest line's. Each line is measured
// about twice, whatever the message's length; `measure` never gives a text less width than it
// gives the text's beginning.
CString WrapText(const CString& text, int maxWidth, const MeasureLine& measure, int& width);

struct CBoxLayout {
    CPixelRect client;                // the dialog's client area
    CPixelRect icon;                  // empty without an icon
    CPixelRect text;                  // the message
    CPixelRect check;                 // empty without a check box
    std::vector<CPixelRect> buttons;  // in the order of CBoxSpec::buttons
    int maxTextWidth = 0;
    int buttonHeight = 0;
    int countdownWidth = 0;
};
CBoxLayout ComputeLayout(UINT style, const CMessageBoxParams& params, const CBoxSpec& boxSpec,
                         const std::array<CString, kMessageBoxEntries>& entries, const CString& message,
                         const CBoxMetrics& metrics, const MeasureWrapped& measureWrapped,
                         const MeasureLine& measureLine);

// MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c);

}  // namespace mq::msgbox
