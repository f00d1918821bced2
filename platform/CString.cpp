/*
 * Implements the UTF-16 string operations and the printf-style formatter declared with CString.
 * Most members work directly on the one std::u16string member, count positions in code units, and
 * clamp bad indexes or counts instead of failing. UTF-8 conversion is handed to mq::Utf8ToUtf16
 * and mq::Utf16ToUtf8. Format calls reach FormatImpl, which walks the format once and takes the
 * typed FormatArg values in order. Integer conversions go through FormatInteger and Pad,
 * floating-point ones through snprintf.
 */
#include "CString.h"

#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The set used by Trim, TrimLeft and TrimRight when they are called without a character set.
constexpr std::u16string_view kWhiteSpace = u" \t\r\n\v\f";

}  // namespace

// A null pointer gives an empty string rather than a view built from null.
CString::CString(const char* utf8) : m_str(mq::Utf8ToUtf16(utf8 ? std::string_view(utf8) : std::string_view())) {}
CString::CString(std::string_view utf8) : m_str(mq::Utf8ToUtf16(utf8)) {}

std::string CString::ToUtf8() const { return mq::Utf16ToUtf8(m_str); }
CString CString::FromUtf8(std::string_view utf8) { return CString(mq::Utf8ToUtf16(utf8)); }

// A negative start counts as 0. A start at or past the end returns -1 before the search runs.
int CString::Find(char16_t ch, int start) const {
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) >= m_str.size()) return -1;
    auto pos = m_str.find(ch, static_cast<std::size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

// Unlike the character overload, a start equal to the length is still searched, so an empty sub
// there matches. For example, "abc" with sub "" and start 3 returns 3.
int CString::Find(std::u16string_view sub, int start) const {
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(start) > m_str.size()) return -1;
    auto pos = m_str.find(sub, static_cast<std::size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char16_t ch) const {
    auto pos = m_str.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(std::u16string_view chars) const {
    auto pos = m_str.find_first_of(chars);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

// Passes the whole length as the count, and Mid clips it to what is left after first.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Both arguments are clamped rather than rejected. For example, "hello".Mid(3, 10) clips the count
// to 2 and returns "lo", and a first of 5 or more returns an empty string.
CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    const int len = GetLength();
    if (first >= len) return CString();
    if (count > len - first) count = len - first;
    return CString(m_str.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

// A count as large as the text or larger returns a copy of the whole text. A negative count
// returns an empty text, because substr then starts at the length.
CString CString::Right(int count) const {
    if (count < 0) count = 0;
    const int len = GetLength();
    if (count >= len) return *this;
    return CString(m_str.substr(static_cast<std::size_t>(len - count)));
}

// Returns the longest prefix made only of characters in chars. For example, "123ab" with
// "0123456789" gives "123". If every character is in the set, the whole text is returned.
CString CString::SpanIncluding(std::u16string_view chars) const {
    auto pos = m_str.find_first_not_of(chars);
    return pos == std::u16string::npos ? *this : Left(static_cast<int>(pos));
}

// Returns the prefix before the first character found in chars, or the whole text if none of them
// occurs.
CString CString::SpanExcluding(std::u16string_view chars) const {
    auto pos = m_str.find_first_of(chars);
    return pos == std::u16string::npos ? *this : Left(static_cast<int>(pos));
}

// Replaces in place and returns how many code units changed.
int CString::Replace(char16_t oldCh, char16_t newCh) {
    int n = 0;
    for (auto& c : m_str) {
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    }
    return n;
}

// Matches are found left to right without overlap, and the result is built in a separate buffer so
// inserted text is never searched again. For example, replacing "aa" with "a" in "aaa" matches
// only at 0 and gives "aa" with a count of 1.
int CString::Replace(std::u16string_view oldText, std::u16string_view newText) {
    // An empty oldText would match at every position, so it is refused and 0 is returned.
    if (oldText.empty()) return 0;
    int n = 0;
    std::u16string out;
    std::size_t pos = 0;
    for (;;) {
        auto hit = m_str.find(oldText, pos);
        if (hit == std::u16string::npos) break;
        out.append(m_str, pos, hit - pos);
        out.append(newText);
        pos = hit + oldText.size();
        ++n;
    }
    // With no match the string is left untouched, and the unused buffer is dropped.
    if (n == 0) return 0;
    out.append(m_str, pos, std::u16string::npos);
    m_str.swap(out);
    return n;
}

// Uses erase-remove and returns how many code units were dropped, worked out from the size before
// and after.
int CString::Remove(char16_t ch) {
    auto old = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(old - m_str.size());
}

int CString::Insert(int index, char16_t ch) { return Insert(index, std::u16string_view(&ch, 1)); }

// The index is clamped to the range from 0 to the length, so an out-of-range index inserts at an
// end. The new length is returned.
int CString::Insert(int index, std::u16string_view text) {
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    m_str.insert(static_cast<std::size_t>(index), text);
    return GetLength();
}

// An index at or past the end, or a count of 0 or less, deletes nothing. The count is clipped to
// the characters left. For example, "abcdef" with index 4 and count 10 leaves "abcd" and returns
// 4.
int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    if (count > 0 && index < GetLength()) {
        m_str.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(std::min(count, GetLength() - index)));
    }
    return GetLength();
}

// If every character is in the set, find_first_not_of returns npos and the string is cleared.
// TrimRight below works the same way from the other end.
CString& CString::TrimLeft(std::u16string_view chars) {
    auto pos = m_str.find_first_not_of(chars);
    if (pos == std::u16string::npos)
        m_str.clear();
    else
        m_str.erase(0, pos);
    return *this;
}

CString& CString::TrimRight(std::u16string_view chars) {
    auto pos = m_str.find_last_not_of(chars);
    if (pos == std::u16string::npos)
        m_str.clear();
    else
        m_str.erase(pos + 1);
    return *this;
}

// Trims the right side first, so the left trim erases from a string that is already shorter. Both
// calls return *this, which lets them chain.
CString& CString::Trim(std::u16string_view chars) { return TrimRight(chars).TrimLeft(chars); }
CString& CString::Trim() { return Trim(kWhiteSpace); }
CString& CString::Trim(char16_t ch) { return Trim(std::u16string_view(&ch, 1)); }
CString& CString::TrimLeft() { return TrimLeft(kWhiteSpace); }
CString& CString::TrimLeft(char16_t ch) { return TrimLeft(std::u16string_view(&ch, 1)); }
CString& CString::TrimRight() { return TrimRight(kWhiteSpace); }
CString& CString::TrimRight(char16_t ch) { return TrimRight(std::u16string_view(&ch, 1)); }

// Works one code unit at a time and has no locale. Any unit outside the ranges below, including
// surrogates, comes back unchanged.
char16_t ToLowerChar(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // The Latin-1 capitals sit 32 below their small forms. 0xD7 lies inside the run but is left as
    // is. For example, 0xC9 maps to 0xE9.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return u'i';
        if (c == 0x178) return 0xFF;
        // In these two runs the odd unit of each pair is the capital, so an odd unit gains 1. For
        // example, 0x139 maps to 0x13A.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // In the rest of the block the even unit is the capital. For example, 0x100 maps to 0x101,
        // while 0x101 is returned as is.
        return (c & 1) ? c : static_cast<char16_t>(c + 1);
    }
    // Greek capitals move up by 32, except the 0x3A2 gap. For example, 0x391 maps to 0x3B1.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    // This first Cyrillic run maps 80 up, so 0x400 becomes 0x450. The main run above moves by 32,
    // so 0x410 becomes 0x430.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

// The mirror of ToLowerChar. Each range is shifted back by the same offset, and the same units are
// left alone.
char16_t ToUpperChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Of these six units, only 0x131 changes, mapping to 'I'. The rest keep their value, 0x130
        // and 0x178 among them.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x130 || c == 0x178)
            return c == 0x131 ? u'I' : c;
        // An even unit in these runs is the small form, so it loses 1. For example, 0x13A maps to
        // 0x139.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<char16_t>(c - 1);
        return (c & 1) ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    return c;
}

// Maps each code unit on its own, so a surrogate pair is left as it stands.
CString& CString::MakeLower() {
    for (auto& c : m_str) c = ToLowerChar(c);
    return *this;
}

CString& CString::MakeUpper() {
    for (auto& c : m_str) c = ToUpperChar(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

// Compares code unit by code unit and reduces the result to exactly -1, 0 or 1.
int CString::Compare(std::u16string_view other) const {
    int r = std::u16string_view(m_str).compare(other);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Lowers both sides one unit at a time with ToLowerChar. When one text is a prefix of the other,
// the shorter sorts first. For example, "ABC" against "abcd" returns -1.
int CString::CompareNoCase(std::u16string_view other) const {
    const std::size_t n = std::min(m_str.size(), other.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t a = ToLowerChar(m_str[i]);
        char16_t b = ToLowerChar(other[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (m_str.size() == other.size()) return 0;
    return m_str.size() < other.size() ? -1 : 1;
}

// Tokenize tracks its position only in pos, so a caller loops until pos becomes -1. For example,
// "a,,b" with "," gives "a" with pos 2, then "b" with pos 5, then an empty text with pos -1.
CString CString::Tokenize(std::u16string_view delimiters, int& pos) const {
    if (pos < 0) return CString();
    std::size_t start = static_cast<std::size_t>(pos);
    if (start < m_str.size()) {
        // With no delimiters, the rest of the text from pos is returned as one token.
        start = delimiters.empty() ? start : m_str.find_first_not_of(delimiters, start);
        if (start != std::u16string::npos && start < m_str.size()) {
            std::size_t end = delimiters.empty() ? std::u16string::npos : m_str.find_first_of(delimiters, start);
            if (end == std::u16string::npos) end = m_str.size();
            // pos is set one past the delimiter that ended the token. At the end of the text it
            // goes one past the length, and the next call then stops.
            pos = static_cast<int>(end + 1);
            return CString(m_str.substr(start, end - start));
        }
    }
    pos = -1;
    return CString();
}

namespace mq::detail {
namespace {

// Holds the flags, width and precision parsed from one conversion. A width or precision of -1
// means it was not given.
struct Conversion {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
};

// Writes the body into out, padded to conv.width. A body as wide as the width or wider is written
// as it is. Zero fill is used only for numeric bodies.
void Pad(std::u16string& out, std::u16string_view body, const Conversion& conv, bool numeric) {
    const int len = static_cast<int>(body.size());
    if (conv.width <= len) {
        out.append(body);
        return;
    }
    const std::size_t fill = static_cast<std::size_t>(conv.width - len);
    if (conv.left) {
        out.append(body);
        out.append(fill, u' ');
    } else if (conv.zero && numeric) {
        // Zeros go after a sign or a 0x prefix.
        std::size_t prefix = 0;
        // The zeros go after a leading sign and a 0x or 0X prefix. For example, "-42" at width 6
        // becomes "-00042", and "0x1f" becomes "0x001f".
        if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) prefix = 1;
        if (body.size() >= prefix + 2 && body[prefix] == u'0' && (body[prefix + 1] == u'x' || body[prefix + 1] == u'X'))
            prefix += 2;
        out.append(body.substr(0, prefix));
        out.append(fill, u'0');
        out.append(body.substr(prefix));
    } else {
        out.append(fill, u' ');
        out.append(body);
    }
}

// Widens each byte to one code unit. The callers pass it the ASCII output of number formatting.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Writes the digits of magnitude in base 8, 10 or 16, chosen by type. It then pads them to the
// precision and adds the sign, and the 0x or 0 prefix when '#' is set. Width is left to Pad.
std::u16string FormatInteger(unsigned long long magnitude, bool negative, char type, const Conversion& conv) {
    const unsigned base = (type == 'x' || type == 'X') ? 16u : (type == 'o' ? 8u : 10u);
    const char* set = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // A 64-bit value needs at most 22 digits even in base 8. The digits are collected least
    // significant first.
    char reversed[64];
    std::size_t length = 0;
    while (magnitude) {
        reversed[length++] = set[magnitude % base];
        magnitude /= base;
    }
    // Zero with no precision prints "0". With an explicit precision of 0 it prints no digits at
    // all, as printf does.
    if (conv.precision < 0 && length == 0) reversed[length++] = '0';
    // The precision's leading zeros are added in one step.
    const std::size_t wanted = conv.precision > 0 ? static_cast<std::size_t>(conv.precision) : 0;
    // For example, 42 with precision 5 gets three zeros in front, giving "00042".
    std::string digits(wanted > length ? wanted - length : 0, '0');
    digits.append(std::make_reverse_iterator(reversed + length), std::make_reverse_iterator(reversed));
    std::string prefix;
    if (negative)
        prefix = "-";
    else if (conv.plus && base == 10 && type != 'u')
        prefix = "+";
    else if (conv.space && base == 10 && type != 'u')
        prefix = " ";
    // '#' adds 0x only to a nonzero hexadecimal value, so 0 stays "0".
    if (conv.alt && base == 16 && !digits.empty() && digits != "0") prefix += (type == 'X' ? "0X" : "0x");
    // For octal, '#' makes sure the text starts with 0. For example, 8 becomes "010", and an empty
    // zero becomes "0".
    if (conv.alt && base == 8 && (digits.empty() || digits[0] != '0')) prefix += "0";
    return Ascii(prefix + digits);
}

}  // namespace

// Copies the format to out and expands each %-conversion from the next argument. A missing
// argument acts as 0 or as an empty or "(null)" text. Extra arguments are ignored.
std::u16string FormatImpl(std::u16string_view format, const FormatArg* args, std::size_t count) {
    std::u16string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    // Arguments are taken strictly in order: '*' width, '*' precision, then the value. Each call
    // moves on by one, and nullptr is returned once they are used up.
    auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
    // Reads a '*' width or precision. A double is truncated, and a text or pointer counts as 0.
    auto takeInt = [&]() -> long long {
        const FormatArg* a = take();
        if (!a) return 0;
        if (a->kind == FormatArg::Kind::Int) return a->i;
        if (a->kind == FormatArg::Kind::UInt) return static_cast<long long>(a->u);
        if (a->kind == FormatArg::Kind::Double) return static_cast<long long>(a->d);
        return 0;
    };

    for (std::size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        // A lone '%' at the very end is dropped.
        if (i + 1 >= format.size()) break;
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Kept so that an unknown conversion can be copied out from its '%'.
        const std::size_t start = i;
        Conversion conv;
        std::size_t j = i + 1;
        for (; j < format.size(); ++j) {
            char16_t f = format[j];
            if (f == u'-')
                conv.left = true;
            else if (f == u'+')
                conv.plus = true;
            else if (f == u' ')
                conv.space = true;
            else if (f == u'0')
                conv.zero = true;
            else if (f == u'#')
                conv.alt = true;
            else
                break;
        }
        // A negative '*' width means left alignment with the absolute value, as in printf.
        if (j < format.size() && format[j] == u'*') {
            long long w = takeInt();
            if (w < 0) {
                conv.left = true;
                w = -w;
            }
            // Both the '*' and the digit widths are capped at 1 << 20.
            conv.width = static_cast<int>(std::min<long long>(w, 1 << 20));
            ++j;
        } else {
            while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
                conv.width = std::max(conv.width, 0) * 10 + (format[j] - u'0');
                if (conv.width > (1 << 20)) conv.width = 1 << 20;
                ++j;
            }
        }
        if (j < format.size() && format[j] == u'.') {
            ++j;
            conv.precision = 0;
            if (j < format.size() && format[j] == u'*') {
                long long p = takeInt();
                // A negative '*' precision counts as not given.
                conv.precision = p < 0 ? -1 : static_cast<int>(std::min<long long>(p, 1 << 20));
                ++j;
            } else {
                while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
                    conv.precision = conv.precision * 10 + (format[j] - u'0');
                    if (conv.precision > (1 << 20)) conv.precision = 1 << 20;
                    ++j;
                }
            }
        }
        // Size prefixes carry no meaning here: every argument already has its type.
        while (j < format.size()) {
            char16_t s = format[j];
            if (s == u'h' || s == u'l' || s == u'L' || s == u'w' || s == u'z' || s == u'j' || s == u't' || s == u'q') {
                ++j;
            } else if (s == u'I') {
                // Skips "I64" or "I32" whole. A bare 'I' is skipped alone.
                ++j;
                if (j + 1 < format.size() &&
                    ((format[j] == u'6' && format[j + 1] == u'4') || (format[j] == u'3' && format[j + 1] == u'2')))
                    j += 2;
            } else {
                break;
            }
        }
        // A specification cut off by the end of the format writes nothing.
        if (j >= format.size()) break;
        const char16_t type = format[j];
        i = j;
        switch (type) {
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                const FormatArg* a = take();
                bool negative = false;
                unsigned long long mag = 0;
                if (a) {
                    if (a->kind == FormatArg::Kind::Int) {
                        if (type == u'd' || type == u'i') {
                            negative = a->i < 0;
                            // Negating through unsigned arithmetic also gives the right magnitude
                            // for the most negative long long.
                            mag = negative ? 0ull - static_cast<unsigned long long>(a->i)
                                           : static_cast<unsigned long long>(a->i);
                        } else {
                            // Unsigned conversions of a signed value read it at 32 bits when it fits, as printf would.
                            mag = (a->i >= INT32_MIN && a->i <= INT32_MAX) ? static_cast<uint32_t>(a->i)
                                                                           : static_cast<unsigned long long>(a->i);
                        }
                    } else if (a->kind == FormatArg::Kind::UInt) {
                        mag = a->u;
                    } else if (a->kind == FormatArg::Kind::Double) {
                        // A double is truncated toward zero. It keeps its sign only for %d and %i.
                        negative = a->d < 0 && (type == u'd' || type == u'i');
                        mag = static_cast<unsigned long long>(std::fabs(a->d));
                    } else if (a->kind == FormatArg::Kind::Pointer) {
                        mag = reinterpret_cast<uintptr_t>(a->p);
                    }
                }
                Conversion s2 = conv;
                // As in printf, a precision cancels the '0' flag for integers.
                if (s2.precision >= 0) s2.zero = false;
                Pad(out, FormatInteger(mag, negative, static_cast<char>(type), s2), s2, true);
                break;
            }
            case u'c':
            case u'C': {
                const FormatArg* a = take();
                char16_t ch = 0;
                if (a && a->kind == FormatArg::Kind::UInt)
                    ch = static_cast<char16_t>(a->u);
                else if (a && a->kind == FormatArg::Kind::Int)
                    ch = static_cast<char16_t>(a->i);
                std::u16string body;
                // A zero character adds nothing, and only the padding is written.
                if (ch) body += ch;
                Pad(out, body, conv, false);
                break;
            }
            case u's':
            case u'S': {
                const FormatArg* a = take();
                std::u16string body;
                if (a && a->kind == FormatArg::Kind::WideStr)
                    body.assign(a->ws);
                else if (a && a->kind == FormatArg::Kind::NarrowStr)
                    body = mq::Utf8ToUtf16(a->ns);
                else if (!a || a->kind == FormatArg::Kind::Pointer)
                    body = u"(null)";
                // The precision cuts the text in code units, so it can split a surrogate pair.
                if (conv.precision >= 0 && static_cast<int>(body.size()) > conv.precision)
                    body.resize(static_cast<std::size_t>(conv.precision));
                Pad(out, body, conv, false);
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A': {
                const FormatArg* a = take();
                double v = 0;
                if (a && a->kind == FormatArg::Kind::Double)
                    v = a->d;
                else if (a && a->kind == FormatArg::Kind::Int)
                    v = static_cast<double>(a->i);
                else if (a && a->kind == FormatArg::Kind::UInt)
                    v = static_cast<double>(a->u);
                // Rebuilds a narrow printf specification from the parsed flags, so snprintf does
                // the padding and no Pad call is needed.
                std::string f = "%";
                if (conv.left) f += '-';
                if (conv.plus) f += '+';
                if (conv.space) f += ' ';
                if (conv.zero) f += '0';
                if (conv.alt) f += '#';
                if (conv.width >= 0) f += std::to_string(conv.width);
                // The precision is capped at 300 in the rebuilt specification.
                if (conv.precision >= 0) f += "." + std::to_string(std::min(conv.precision, 300));
                f += static_cast<char>(type);
                char buf[512];
                int n = std::snprintf(buf, sizeof buf, f.c_str(), v);
                if (n < 0) break;
                // Most results fit the stack buffer. Otherwise snprintf has given the full length,
                // and a second call writes into a string of exactly that size plus its terminator.
                if (static_cast<std::size_t>(n) < sizeof buf) {
                    out += Ascii(std::string(buf, static_cast<std::size_t>(n)));
                } else {
                    std::string big(static_cast<std::size_t>(n) + 1, '\0');
                    std::snprintf(big.data(), big.size(), f.c_str(), v);
                    big.resize(static_cast<std::size_t>(n));
                    out += Ascii(big);
                }
                break;
            }
            case u'p': {
                const FormatArg* a = take();
                unsigned long long v = 0;
                if (a && a->kind == FormatArg::Kind::Pointer)
                    v = reinterpret_cast<uintptr_t>(a->p);
                else if (a && a->kind == FormatArg::Kind::UInt)
                    v = a->u;
                else if (a && a->kind == FormatArg::Kind::Int)
                    v = static_cast<unsigned long long>(a->i);
                // %p always writes 16 uppercase hexadecimal digits with no prefix, and ignores
                // flags and width.
                Conversion s2;
                s2.precision = 16;
                out += FormatInteger(v, false, 'X', s2);
                break;
            }
            // The text from '%' to the unknown letter is copied as it is, and no argument is
            // consumed.
            default:
                // Unknown conversion: written as it stands.
                out.append(format.substr(start, i - start + 1));
                break;
        }
    }
    return out;
}

}  // namespace mq::detail
