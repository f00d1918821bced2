// Small text helpers shared by the parts of the page processor: ASCII case folding and search
// on UTF-8 markup, blank trimming, replacing every occurrence of a text, and the conversions
// between the program's text (CString) and UTF-8. Markup names and the texts searched for are
// ASCII, so the helpers work on bytes.
#pragma once

#include "CString.h"
#include "Text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mq::page {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) { return mq::EqualsNoCaseAscii(a, b); }

inline bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (at > text.size() || text.size() - at < prefix.size()) return false;
    return EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

inline size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    const char first = LowerAscii(needle[0]);
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (LowerAscii(text[i]) == first && StartsWithNoCase(text, i, needle)) return i;
    }
    return std::string_view::npos;
}

inline void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t pos = text.find(from);
    if (pos == std::string::npos) return;
    // The result is made at its exact size: the page is the largest text replaced here.
    size_t count = 0;
    for (size_t at = pos; at != std::string::npos; at = text.find(from, at + from.size())) ++count;
    std::string result;
    result.reserve(text.size() - count * from.size() + count * to.size());
    size_t last = 0;
    while (pos != std::string::npos) {
        result.append(text, last, pos - last);
        result.append(to);
        last = pos + from.size();
        pos = text.find(from, last);
    }
    result.append(text, last, std::string::npos);
    text.swap(result);
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline std::string Utf8(const CString& text) { return mq::Utf16ToUtf8(text.view()); }
inline CString Wide(std::string_view utf8) { return CString(mq::Utf8ToUtf16(utf8)); }

}  // namespace mq::page
