/*
 * Decides, without windows, what a property's "..." button does. DispatchPropButton hands the
 * context to ButtonAnswer, which picks a service by parameter id: the file dialog, the address
 * opener, the date dialog, the owner's callback, or the text editor for any other id. The helpers
 * above it shape each service's input and answer. DispatchPropButton then drops any answer longer
 * than the parameter's maximum. The helpers take only values, and the services object is the only
 * state; Now is asked just before the date dialog opens.
 */
#include "PropertyLogic.h"

#include "CommonFunctions.h"
#include "Text.h"

namespace mq::ui {

namespace {

// False for a text shorter than the prefix, so substr never reads past its end; the compare
// ignores ASCII case.
bool StartsWithNoCase(const CString& text, std::u16string_view prefix) {
    return text.GetLength() >= static_cast<int>(prefix.size()) &&
           mq::EqualsNoCaseAscii(text.view().substr(0, prefix.size()), prefix);
}

// The day is checked against the month's own length, so day 30 of month 2 fails in every year and
// the dialog opens at now.
bool ValidDateTime(const SYSTEMTIME& t) {
    return t.wYear >= 1601 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= mq::civil::DaysInMonth(t.wYear, t.wMonth) && t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59;
}

}  // namespace

CString OneLineValue(const CString& value) {
    CString line = value;
    line.Replace(u'\n', u' ');
    line.Replace(u'\r', u' ');
    return line;
}

CString FitToLimit(const CString& text, int room) {
    // A negative room means no limit. For example, room 3 on "abcdef" gives "abc"; if the third
    // unit starts a surrogate pair, only "ab".
    if (room < 0 || text.GetLength() <= room) return text;
    return text.Left(static_cast<int>(mq::WholeCharsLength(text.view(), static_cast<size_t>(room))));
}

SYSTEMTIME DateDialogStart(const CString& text, const SYSTEMTIME& now) {
    SYSTEMTIME parsed;
    // A text that does not parse, or parses to an impossible date such as month 13, opens the
    // dialog at the current time instead.
    if (!CCommonFunctions::StringToSystemTime(text, parsed) || !ValidDateTime(parsed)) return now;
    parsed.wMilliseconds = 0;
    return parsed;
}

CString FormatDateValue(const SYSTEMTIME& t, bool dateOnly) {
    CString value;
    // Month first with zero padding: month 7, day 3, hour 9 and minute 5 give "07/03/" and the
    // four-digit year, then " 09:05" unless date only.
    if (dateOnly)
        value.Format(u"%.2i/%.2i/%.4i", int(t.wMonth), int(t.wDay), int(t.wYear));
    else
        value.Format(u"%.2i/%.2i/%.4i %.2i:%.2i", int(t.wMonth), int(t.wDay), int(t.wYear), int(t.wHour),
                     int(t.wMinute));
    return value;
}

CString AddressToOpen(const CString& text) {
    CString url;
    // An empty text, or one NormalizeUrl rejects, gives no address, so the button does nothing.
    if (text.IsEmpty() || !CCommonFunctions::NormalizeUrl(text, url)) return CString();
    if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://") && !StartsWithNoCase(url, u"mailto:"))
        return CString();
    // A text that named another scheme ("javascript:x") is not an address, whatever the
    // address parser made of it.
    const int colon = text.Find(u':');
    // With colon 0 (a text starting with ':') there is no scheme to check, and the normalised
    // address stands.
    if (colon > 0) {
        CString scheme = text.Left(colon);
        scheme.Trim();
        const bool schemeLike =
            !scheme.IsEmpty() &&
            scheme.SpanIncluding(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == scheme;
        // A digit after the colon reads as a host and port ("localhost:8080"), not a scheme, so
        // such a text keeps its normalised address.
        const bool port = colon + 1 < text.GetLength() && text[colon + 1] >= u'0' && text[colon + 1] <= u'9';
        if (schemeLike && !port && !mq::EqualsNoCaseAscii(scheme.view(), u"http") &&
            !mq::EqualsNoCaseAscii(scheme.view(), u"https") && !mq::EqualsNoCaseAscii(scheme.view(), u"mailto")) {
            return CString();
        }
    }
    return url;
}

CString FileDialogFilter(const CString& filter) {
    // Strips every trailing bar: "Text|*.txt||" becomes "Text|*.txt", and a filter of bars only
    // becomes empty.
    int end = filter.GetLength();
    while (end > 0 && filter[end - 1] == u'|') --end;
    return filter.Left(end);
}

namespace {

std::optional<CString> ButtonAnswer(const CPropButtonContext& c, IPropButtonServices& services) {
    switch (c.id) {
        case kPropFileName: {
            CString initial = c.value;
            // A value whose file-name part, as GetFileNameFromPath gives it, is blank after
            // trimming opens the dialog with no initial name.
            if (!initial.IsEmpty()) {
                CString name = CCommonFunctions::GetFileNameFromPath(initial, true);
                name.Trim();
                if (name.IsEmpty()) initial.Empty();
            }
            const std::optional<CString> path =
                services.ChooseFile(initial, c.openDialog, c.defaultExt, FileDialogFilter(c.filter));
            // Cancel, or choosing the same path again, leaves the value as it is.
            if (!path || *path == c.value) return std::nullopt;
            return path;
        }
        case kPropWebAddress:
        case kPropAddress: {
            const CString url = AddressToOpen(c.value);
            // Opening an address never changes the value, so this case always answers none.
            if (!url.IsEmpty()) services.OpenAddress(url);
            return std::nullopt;
        }
        case kPropStartDate:
        case kPropEndDate:
        case kPropDateOnly: {
            // Only the start date carries a time; the end-date and date-only ids choose and store
            // a date alone.
            const bool dateOnly = c.id != kPropStartDate;
            const std::optional<SYSTEMTIME> chosen =
                services.ChooseDate(DateDialogStart(c.value, services.Now()), dateOnly);
            if (!chosen) return std::nullopt;
            return FormatDateValue(*chosen, dateOnly);
        }
        case kPropPageElements: {
            if (!c.callback) return std::nullopt;
            std::optional<CString> answer = c.callback(c.id);
            // An empty answer from the owner counts as no change, just like none.
            if (!answer || answer->IsEmpty()) return std::nullopt;
            return answer;
        }
        // Every other id is edited as text in the multi-line editor, captioned with the property's
        // name.
        default: return services.EditText(c.name, c.value, c.maxLength);
    }
}

}  // namespace

std::optional<CString> DispatchPropButton(const CPropButtonContext& c, IPropButtonServices& services) {
    std::optional<CString> answer = ButtonAnswer(c, services);
    // The limit applies to every answer, paths and formatted dates included. With maxLength 10, a
    // 12-unit path is dropped and the value stays; maxLength -1 skips the check.
    if (answer && c.maxLength >= 0 && answer->GetLength() > c.maxLength) return std::nullopt;
    return answer;
}

}  // namespace mq::ui
