/*
 * Converts text between UTF-8, UTF-16, Windows-1252 and any charset iconv knows. It also provides
 * strtol-like integer parsing, surrogate-aware truncation, ASCII case-insensitive comparison and
 * XML attribute escaping. DecodeCharset picks the built-in UTF-8 or Windows-1252 decoder by name
 * and iconv for other names. For an empty or unknown name it guesses from the bytes, and malformed
 * input becomes U+FFFD. EncodeCharset always goes through UTF-8 and then iconv with
 * transliteration. The one shared state is the escape table that XmlReferences builds once and the
 * attribute writers read.
 */
#include "Text.h"

#include "MessageText.h"

#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace mq {

namespace {

// This unit is written for every byte or unit that cannot be decoded.
constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 for an invalid one
// (the caller then emits U+FFFD and skips one byte).
std::size_t DecodeOne(std::string_view bytes, std::size_t i, uint32_t& cp) {
    // Lead bytes C2–DF, E0–EF and F0–F4 start sequences of 2, 3 and 4 bytes; C0, C1 and F5–FF
    // never start a valid one. Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, which passes
    // the 0x800 minimum, so the length is 3.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else
        return 0;
    // A sequence cut off by the end of the input is invalid.
    if (i + len > bytes.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms such as E0 80 80, which encodes zero in three bytes.
    // Values above U+10FFFF and UTF-16 surrogates are rejected too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Indexed by byte minus 0x80, for bytes 0x80–0x9F only; every other byte decodes to the code point
// of the same value.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool IsUtf8Name(std::string_view name) { return EqualsNoCaseAscii(name, "utf-8") || EqualsNoCaseAscii(name, "utf8"); }

bool IsWindows1252Name(std::string_view name) {
    // Browsers read Latin-1 and ASCII labels as Windows-1252.
    for (const char* alias : {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1", "latin1", "us-ascii", "ascii"})
        if (EqualsNoCaseAscii(name, alias)) return true;
    return false;
}

// iconv's handle for decoding `charset` into UTF-16LE, or (iconv_t)-1.
iconv_t OpenDecoder(std::string_view charset) {
    // A name is only a name: iconv's "//" suffixes and lists would change how it decodes.
    if (charset.find_first_of("/,") != std::string_view::npos) return reinterpret_cast<iconv_t>(-1);
    // The handle decodes to UTF-16LE whatever the host byte order is; the caller closes it with
    // iconv_close.
    const std::string name(charset);
    return iconv_open("UTF-16LE", name.c_str());
}

// iconv into UTF-16LE; false when the charset is unknown. A byte that cannot start a valid
// sequence (or an incomplete one at the end) becomes U+FFFD and decoding goes on after it.
bool IconvDecode(std::string_view bytes, std::string_view charset, std::u16string& out) {
    iconv_t cd = OpenDecoder(charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes per input byte, plus slack, usually avoids a resize. grow doubles the
    // buffer and recomputes the write pointer, because the resize may move the data.
    std::vector<char> buffer(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const auto grow = [&] {
        const std::size_t used = static_cast<std::size_t>(outPtr - buffer.data());
        buffer.resize(buffer.size() * 2);
        outPtr = buffer.data() + used;
        outLeft = buffer.size() - used;
    };
    while (inLeft > 0) {
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // A result other than -1 means all remaining input was converted. On E2BIG only the output
        // room ran out, so the same input is retried.
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ or EINVAL: one byte becomes U+FFFD.
        if (outLeft < 2) grow();
        *outPtr++ = static_cast<char>(0xFD);
        *outPtr++ = static_cast<char>(0xFF);
        // FD FF is U+FFFD in little-endian order; the offending input byte is then skipped.
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    // The closing shift sequence of a stateful set.
    while (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1) && errno == E2BIG) grow();
    iconv_close(cd);
    const std::size_t used = static_cast<std::size_t>(outPtr - buffer.data());
    out.resize(used / 2);
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Units are rebuilt from little-endian pairs, so bytes AC 20 give U+20AC on any host.
        out[k] = static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * k]) |
                                       (static_cast<unsigned char>(buffer[2 * k + 1]) << 8));
    }
    return true;
}

// The code point of the UTF-16 unit(s) at text[i], moving i past them; U+FFFD for a lone
// surrogate.
inline uint32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
    const uint32_t c = text[i++];
    if (c < 0xD800 || c > 0xDFFF) return c;
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone low surrogate, or
    // a high one without a partner, consumes one unit.
    if (c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    return kReplacement;
}

// This must agree with EncodeUtf8, because AppendUtf16AsUtf8 sizes its output with it before
// writing.
inline std::size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes the UTF-8 bytes of `cp` at `write`; returns where they end.
inline char* EncodeUtf8(char* write, uint32_t cp) {
    // Nothing is checked here; callers pass code points from NextCodePoint or DecodeOne, which
    // stay at or below U+10FFFF.
    if (cp < 0x80) {
        *write++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *write++ = static_cast<char>(0xC0 | (cp >> 6));
        *write++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *write++ = static_cast<char>(0xE0 | (cp >> 12));
        *write++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *write++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *write++ = static_cast<char>(0xF0 | (cp >> 18));
        *write++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *write++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *write++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return write;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
    char bytes[4];
    // Four bytes hold the longest sequence.
    out.append(bytes, static_cast<std::size_t>(EncodeUtf8(bytes, cp) - bytes));
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
    // Never more units than bytes: written in place, the length set at the end.
    std::u16string out(bytes.size(), u'\0');
    char16_t* const start = out.data();
    char16_t* write = start;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Most text is ASCII, which widens unit for unit.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            *write++ = static_cast<char16_t>(bytes[i++]);
            continue;
        }
        uint32_t cp = 0;
        std::size_t len = DecodeOne(bytes, i, cp);
        // Only the first byte of an invalid sequence is replaced, and the rest is decoded anew. So
        // E2 82 41 gives U+FFFD, U+FFFD, 'A'.
        if (len == 0) {
            *write++ = kReplacement;
            ++i;
            continue;
        }
        i += len;
        // Only four-byte sequences give two units. Example: 0x1F600 minus 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *write++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *write++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *write++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(write - start));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf16AsUtf8(out, text);
    return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text) {
    // Measured first, then written in place: pages are converted whole, and a byte at a time
    // through the string's own growth costs several times the conversion.
    std::size_t bytes = 0;
    // Both passes walk the same code points, so the measured size equals the bytes written; a lone
    // surrogate counts and writes as the three bytes of U+FFFD.
    for (std::size_t i = 0; i < text.size();) bytes += Utf8Length(NextCodePoint(text, i));
    const std::size_t start = out.size();
    out.resize(start + bytes);
    char* write = out.data() + start;
    for (std::size_t i = 0; i < text.size();) write = EncodeUtf8(write, NextCodePoint(text, i));
}

// Empty input is valid. One overlong form, surrogate or truncated sequence makes the whole input
// invalid.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        uint32_t cp;
        std::size_t len = DecodeOne(bytes, i, cp);
        if (!len) return false;
        i += len;
    }
    return true;
}

std::u16string DecodeWindows1252(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // This gives one unit per byte, and only 0x80–0x9F go through the table.
        out += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

bool IsKnownCharset(std::string_view charset) {
    if (charset.empty()) return false;
    // The built-in names are known without asking iconv. Any other name is known when OpenDecoder
    // can open it, which a "/" or "," in the name prevents.
    if (IsUtf8Name(charset) || IsWindows1252Name(charset)) return true;
    iconv_t cd = OpenDecoder(charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

std::u16string DecodeCharset(std::string_view bytes, std::string_view charset) {
    std::u16string out;
    // Windows-1252 names are tested before UTF-8 names and use the table, not iconv, so ASCII and
    // Latin-1 labels decode the same way whatever iconv does.
    if (IsWindows1252Name(charset)) {
        out = DecodeWindows1252(bytes);
    } else if (IsUtf8Name(charset)) {
        out = Utf8ToUtf16(bytes);
    } else if (charset.empty() || !IconvDecode(bytes, charset, out)) {
        // With no name, or a name iconv does not know, valid UTF-8 is read as UTF-8 and anything
        // else as Windows-1252, which decodes every byte.
        out = IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : DecodeWindows1252(bytes);
    }
    // A byte-order mark is no part of the text.
    const bool hasMark =
        bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    // The mark is dropped only when the raw bytes start with one and the decoded text starts with
    // U+FEFF. So bytes FF FE read as Windows-1252 stay as two characters.
    if (hasMark && !out.empty() && out.front() == 0xFEFF) out.erase(0, 1);
    return out;
}

std::string DecodeCharsetToUtf8(std::string_view bytes, std::string_view charset) {
    // Valid UTF-8 read as UTF-8 needs no round trip.
    if ((charset.empty() || IsUtf8Name(charset)) && IsValidUtf8(bytes) && bytes.substr(0, 3) != "\xEF\xBB\xBF")
        return std::string(bytes);
    // Everything else goes through UTF-16, including UTF-8 with a byte-order mark, so the mark is
    // dropped and invalid bytes are replaced.
    return Utf16ToUtf8(DecodeCharset(bytes, charset));
}

std::string EncodeCharset(std::u16string_view text, std::string_view charset) {
    // An empty or UTF-8 name gives UTF-8, and so does a charset iconv cannot open.
    if (charset.empty() || IsUtf8Name(charset)) return Utf16ToUtf8(text);
    std::string name(charset);
    // //TRANSLIT lets iconv write an approximation for characters the charset lacks.
    name += "//TRANSLIT";
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return Utf16ToUtf8(text);
    std::string in = Utf16ToUtf8(text);
    std::string out;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    std::vector<char> buf(in.size() * 2 + 16);
    // Each pass converts into the emptied buffer and appends what it produced; after E2BIG the
    // loop runs again on the remaining input.
    while (inLeft > 0) {
        char* outPtr = buf.data();
        std::size_t outLeft = buf.size();
        std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), static_cast<std::size_t>(outPtr - buf.data()));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Skip one character that cannot be encoded.
            out += '?';
            // The input is valid UTF-8 from Utf16ToUtf8, so skipping the lead byte and its
            // continuation bytes drops exactly one character for each '?'.
            std::size_t skip = 1;
            while (skip < inLeft && (static_cast<unsigned char>(inPtr[skip]) & 0xC0) == 0x80) ++skip;
            inPtr += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

// Parses like strtol into 32 bits: blanks (space, or tab to carriage return), an optional sign, an
// optional "0x" in base 16, then digits and letters valued 10–35 while below base. With no digit
// the result is 0 and *consumed stays 0. Otherwise *consumed counts everything read, including
// blanks and sign.
int32_t ParseLong(std::u16string_view text, int base, std::size_t* consumed) {
    std::size_t i = 0;
    if (consumed) *consumed = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (base == 16 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        // "0x" counts only when a hex digit follows.
        char16_t n = i + 2 < text.size() ? text[i + 2] : 0;
        // Example: "0xg" in base 16 leaves i at the "0", which is read as a digit, and stops at
        // "x"; the result is 0 with one character consumed.
        if ((n >= u'0' && n <= u'9') || (n >= u'a' && n <= u'f') || (n >= u'A' && n <= u'F')) i += 2;
    }
    long long value = 0;
    bool any = false;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'z')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'Z')
            d = c - u'A' + 10;
        else
            break;
        if (d >= base) break;
        any = true;
        // Accumulation stops once the value passes INT32_MAX + 1, so long long cannot overflow.
        // Later digits are still consumed.
        if (!overflow) {
            value = value * base + d;
            if (value > static_cast<long long>(INT32_MAX) + 1) overflow = true;
        }
    }
    if (!any) return 0;
    if (consumed) *consumed = i;
    if (negative) {
        // Example: "-2147483648" gives INT32_MIN exactly; larger negatives clamp to INT32_MIN, and
        // positives clamp to INT32_MAX.
        if (overflow || value > static_cast<long long>(INT32_MAX) + 1) return INT32_MIN;
        return static_cast<int32_t>(-value);
    }
    if (overflow || value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

std::size_t WholeCharsLength(std::u16string_view text, std::size_t room) {
    // The result is the longest length within room that does not end between the halves of a pair.
    // With room 3 and a high surrogate at index 2, it is 2.
    if (text.size() <= room) return text.size();
    // A high surrogate last would lose its low half.
    return room > 0 && text[room - 1] >= 0xD800 && text[room - 1] <= 0xDBFF ? room - 1 : room;
}

// Only A–Z fold to a–z; every other unit, including non-ASCII letters, must match exactly.
bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

namespace {

// What each ASCII byte of an attribute value is written as: null for the byte itself.
struct XmlAttributeReferences {
    // Bytes from 0x80 up are never looked up and are always copied, which keeps UTF-8 sequences
    // whole.
    const char* of[0x80] = {};
    unsigned char length[0x80] = {};  // of each reference
    // Each entry holds "&#xHH;" and its terminator, so tab becomes "&#x09;". Every control below
    // 0x20 is escaped, so line breaks and tabs survive being read back as attribute text.
    char controls[0x20][7] = {};
    XmlAttributeReferences() {
        static const char kHex[] = "0123456789ABCDEF";
        for (unsigned u = 0; u < 0x20; ++u) {
            char* text = controls[u];
            text[0] = '&', text[1] = '#', text[2] = 'x', text[3] = kHex[u >> 4], text[4] = kHex[u & 0xF];
            text[5] = ';', text[6] = '\0';
            of[u] = text;
        }
        of[static_cast<unsigned char>('&')] = "&amp;";
        of[static_cast<unsigned char>('<')] = "&lt;";
        of[static_cast<unsigned char>('>')] = "&gt;";
        of[static_cast<unsigned char>('"')] = "&quot;";
        of[static_cast<unsigned char>('\'')] = "&apos;";
        // A byte without a reference has length 1, the byte itself.
        for (unsigned u = 0; u < 0x80; ++u) length[u] = of[u] ? static_cast<unsigned char>(std::strlen(of[u])) : 1;
    }
};
const XmlAttributeReferences& XmlReferences() {
    // The table is built once on first use; C++ makes that initialisation thread-safe, and later
    // calls only read it.
    static const XmlAttributeReferences references;
    return references;
}

void StartXmlAttribute(std::string& out, std::string_view name, std::size_t valueBytes) {
    // The extra eighth is an estimate of the growth from references; the name is written as given,
    // unescaped.
    out.reserve(out.size() + name.size() + valueBytes + valueBytes / 8 + 4);
    out += ' ';
    out += name;
    out += "=\"";
}

}  // namespace

void AppendXmlAttributeValue(std::string& out, std::string_view utf8Value) {
    const XmlAttributeReferences& references = XmlReferences();
    // Runs of bytes that stand for themselves are copied whole.
    std::size_t run = 0;
    // Example: "a<b" copies "a", appends "&lt;", and the final append copies "b".
    for (std::size_t i = 0; i < utf8Value.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8Value[i]);
        const char* reference = c < 0x80 ? references.of[c] : nullptr;
        if (!reference) continue;
        out.append(utf8Value, run, i - run);
        out += reference;
        run = i + 1;
    }
    out.append(utf8Value, run, utf8Value.size() - run);
}

std::size_t XmlAttributeValueSize(std::string_view utf8Value) {
    const XmlAttributeReferences& references = XmlReferences();
    // This must agree with AppendXmlAttributeValue. Example: "a<b" gives 3 + (4 − 1) = 6, the
    // length of "a&lt;b".
    std::size_t size = utf8Value.size();
    for (const char byte : utf8Value) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80 && references.of[c]) size += references.length[c] - 1;
    }
    return size;
}

void AppendXmlAttribute(std::string& out, std::string_view name, std::string_view utf8Value) {
    StartXmlAttribute(out, name, utf8Value.size());
    AppendXmlAttributeValue(out, utf8Value);
    out += '"';
}

void AppendXmlAttribute(std::string& out, std::string_view name, std::u16string_view utf16Value) {
    // The unit count is only an estimate here, because a unit can take up to three bytes.
    StartXmlAttribute(out, name, utf16Value.size());
    const XmlAttributeReferences& references = XmlReferences();
    for (std::size_t i = 0; i < utf16Value.size(); ++i) {
        uint32_t c = utf16Value[i];
        if (c < 0x80) {
            if (const char* reference = references.of[c])
                out += reference;
            else
                out += static_cast<char>(c);
            continue;
        }
        // As Utf16ToUtf8 converts: a pair is one code point, a lone surrogate U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16Value.size() && utf16Value[i + 1] >= 0xDC00 &&
            utf16Value[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16Value[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    out += '"';
}

std::string ShortForMessage(std::string_view utf8, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Each character starts with a byte that is not a continuation byte.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        // The cut falls before the lead byte of character maxChars + 1, so no sequence is split.
        // Example: "héllo" with maxChars 2 gives "hé...", while text of exactly maxChars
        // characters comes back unchanged.
        if (chars++ == maxChars) return std::string(utf8.substr(0, i)) + "...";
    }
    return std::string(utf8);
}

std::u16string ShortForMessage(std::u16string_view utf16, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        // A low surrogate belongs to the character before it.
        if (utf16[i] >= 0xDC00 && utf16[i] <= 0xDFFF && i > 0 && utf16[i - 1] >= 0xD800 && utf16[i - 1] <= 0xDBFF)
            continue;
        // The cut falls before the first unit of character maxChars + 1, so a pair stays together;
        // maxChars 0 on non-empty text gives just "...".
        if (chars++ == maxChars) return std::u16string(utf16.substr(0, i)) + u"...";
    }
    return std::u16string(utf16);
}

}  // namespace mq
