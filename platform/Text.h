// Text conversions and number parsing shared by every deliverable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mq {

// UTF-8 to UTF-16: invalid sequences become U+FFFD. No terminator is counted.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8: lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// Utf16ToUtf8 appending to `out`.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view utf16);
bool IsValidUtf8(std::string_view bytes);
// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, uint32_t cp);

// Decodes bytes in the named character set (with iconv unless built in). An empty name, or
// one the decoder does not know, means "not named": valid UTF-8 is then UTF-8 and anything
// else Windows-1252. Bytes invalid in a named set become U+FFFD one by one and the rest keeps
// the set. A byte-order mark at the start is dropped.
std::u16string DecodeCharset(std::string_view bytes, std::string_view charset);
// DecodeCharset into UTF-8.
std::string DecodeCharsetToUtf8(std::string_view bytes, std::string_view charset);
// True when DecodeCharset decodes the named set itself rather than guessing.
bool IsKnownCharset(std::string_view charset);
// Windows-1252 decoding (the fallback), no iconv needed.
std::u16string DecodeWindows1252(std::string_view bytes);
// Encodes into the named character set; unknown names and unmappable characters give UTF-8 / '?'.
std::string EncodeCharset(std::u16string_view text, std::string_view charset);

// wcstol as Windows does it: leading white space, an optional sign, digits in the base
// (16 also takes a "0x" prefix), stopping at the first other character; the value clamps
// to the 32-bit range. `consumed` (optional) receives the number of code units read (0 when
// no digit was found).
int32_t ParseLong(std::u16string_view text, int base = 10, std::size_t* consumed = nullptr);
// _wtol: ParseLong in base 10.
inline int32_t Wtol(std::u16string_view text) { return ParseLong(text, 10); }

// The length of the longest start of `text` of at most `room` UTF-16 units that does not end
// inside a surrogate pair; the whole length when the text fits.
std::size_t WholeCharsLength(std::u16string_view text, std::size_t room);

// ASCII-only case-insensitive comparison (for enumerated values in files).
bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

// Appends ` name="value"`, an XML attribute with a UTF-8 value in which the five special
// characters and every control character are references, so that tabs and line breaks read
// back as they were written.
void AppendXmlAttribute(std::string& out, std::string_view name, std::string_view utf8Value);
// The same for a UTF-16 value, converted as Utf16ToUtf8 converts it, in one pass.
void AppendXmlAttribute(std::string& out, std::string_view name, std::u16string_view utf16Value);
// The value alone, between the quotes, as AppendXmlAttribute writes it. Every byte is written on
// its own, so the value of a text is the values of its parts, however it is cut.
void AppendXmlAttributeValue(std::string& out, std::string_view utf8Value);
// How many bytes AppendXmlAttributeValue appends for the value.
std::size_t XmlAttributeValueSize(std::string_view utf8Value);

}  // namespace mq
