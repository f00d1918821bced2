// What the property grid's own property types decide, without windows: the one-line form of a
// multi-line value, the start and the result of the date dialog, which images an icon list can
// draw, and what the "..." button of a text property does for each parameter id.
#pragma once

#include "CString.h"
#include "DateTime.h"

#include <functional>
#include <optional>

namespace mq::ui {

// Line feeds and carriage returns shown as blanks.
CString OneLineValue(const CString& value);

// The first characters of `text` that fit into `room` UTF-16 code units, never half of a
// surrogate pair; the whole text when it fits or `room` is negative (no limit).
CString FitToLimit(const CString& text, int room);

// The date and time the date dialog opens at: the text read month first; the current local
// time (`now`) for an empty text or one that is not a valid date and time.
SYSTEMTIME DateDialogStart(const CString& text, const SYSTEMTIME& now);
// "%.2i/%.2i/%.4i" (month, day, year), with " %.2i:%.2i" (hour, minute) unless date only.
CString FormatDateValue(const SYSTEMTIME& time, bool dateOnly);

// Whether an icon list with `imageCount` images can draw the image of `index`, and with
// `textCount` texts its text.
inline bool IconImageDrawable(int index, int imageCount) { return index >= 0 && index < imageCount; }
inline bool IconTextDrawable(int index, int textCount) { return index >= 0 && index < textCount; }

// The parameter ids whose "..." button does something of its own.
enum EPropButtonId {
    kPropFileName = 6,
    kPropWebAddress = 21,
    kPropStartDate = 25,
    kPropEndDate = 35,
    kPropDateOnly = 36,
    kPropAddress = 39,
    kPropPageElements = 46,
};

// The dialogs and services the button uses; the grid provides real ones, tests fakes.
class IPropButtonServices {
public:
    virtual ~IPropButtonServices() = default;
    // The path chosen in the file dialog, or none for Cancel.
    virtual std::optional<CString> ChooseFile(const CString& initialName, bool openDialog, const CString& defaultExt,
                                              const CString& filter) = 0;
    virtual std::optional<SYSTEMTIME> ChooseDate(const SYSTEMTIME& start, bool dateOnly) = 0;
    // The multi-line text editor; it takes at most `maxLength` characters (-1: no limit).
    virtual std::optional<CString> EditText(const CString& caption, const CString& text, int maxLength) = 0;
    // Opens a web or mail address in the desktop's program; never waits for it.
    virtual void OpenAddress(const CString& url) = 0;
    virtual SYSTEMTIME Now() = 0;
};

// The owner's answer for the page-elements button: the new value, or none.
using PropButtonCallback = std::function<std::optional<CString>(int id)>;

struct CPropButtonContext {
    int id = 0;              // the parameter id (the property's data)
    CString name;            // the property's name: the text editor's caption
    CString value;           // the property's current value
    bool openDialog = true;  // file dialog: open (true) or save
    CString defaultExt;
    CString filter;
    int maxLength = -1;           // the parameter's maximum size; -1: no limit
    PropButtonCallback callback;  // the owner's answer for id 46; may be empty
};

// A parameter's file filter ("name|pattern|name|pattern||", closed by "||") as the file dialog
// takes it: without the closing bars, which would add an empty entry to its list of types.
CString FileDialogFilter(const CString& filter);

// The new value the button gives, or none when the value stays as it is (also for an answer
// longer than the maximum).
std::optional<CString> DispatchPropButton(const CPropButtonContext& context, IPropButtonServices& services);

// The address the buttons of ids 21 and 39 open: the normalised text, when it is a web or mail
// address; empty otherwise.
CString AddressToOpen(const CString& text);

}  // namespace mq::ui
