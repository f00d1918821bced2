// CString: the program's wide string. UTF-16 code units (char16_t) with the MFC-style
// operations the code base uses. Lengths, positions and comparisons are in code units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CString;

namespace mq::detail {

// One argument of CString::Format, captured with its type so that the format
// never reads an argument as something it is not.
struct FormatArg {
    enum class Kind { Int, UInt, Double, WideStr, NarrowStr, Pointer };
    Kind kind;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    std::u16string_view ws;
    std::string_view ns;
    const void* p = nullptr;

    FormatArg(int v) : kind(Kind::Int), i(v) {}
    FormatArg(long v) : kind(Kind::Int), i(v) {}
    FormatArg(long long v) : kind(Kind::Int), i(v) {}
    FormatArg(short v) : kind(Kind::Int), i(v) {}
    FormatArg(unsigned v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned long v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned long long v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned short v) : kind(Kind::UInt), u(v) {}
    FormatArg(unsigned char v) : kind(Kind::UInt), u(v) {}
    FormatArg(char16_t v) : kind(Kind::UInt), u(v) {}
    FormatArg(char v) : kind(Kind::UInt), u(static_cast<unsigned char>(v)) {}
    FormatArg(bool v) : kind(Kind::Int), i(v ? 1 : 0) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(float v) : kind(Kind::Double), d(v) {}
    FormatArg(const char16_t* v) : kind(Kind::WideStr), ws(v ? std::u16string_view(v) : std::u16string_view()) {}
    FormatArg(const std::u16string& v) : kind(Kind::WideStr), ws(v) {}
    FormatArg(std::u16string_view v) : kind(Kind::WideStr), ws(v) {}
    FormatArg(const CString& v);
    FormatArg(const char* v) : kind(Kind::NarrowStr), ns(v ? std::string_view(v) : std::string_view()) {}
    FormatArg(const std::string& v) : kind(Kind::NarrowStr), ns(v) {}
    FormatArg(std::string_view v) : kind(Kind::NarrowStr), ns(v) {}
    FormatArg(const void* v) : kind(Kind::Pointer), p(v) {}
};

std::u16string FormatImpl(std::u16string_view format, const FormatArg* args, std::size_t count);

}  // namespace mq::detail

class CString {
public:
    CString() = default;
    CString(const char16_t* text) : m_str(text ? text : u"") {}
    CString(const char16_t* text, int length)
        : m_str(text ? std::u16string(text, length < 0 ? 0 : length) : std::u16string()) {}
    CString(std::u16string text) : m_str(std::move(text)) {}
    CString(std::u16string_view text) : m_str(text) {}
    CString(char16_t ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
    // Narrow texts are UTF-8.
    explicit CString(const char* utf8);
    explicit CString(std::string_view utf8);
    explicit CString(const std::string& utf8) : CString(std::string_view(utf8)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const char16_t* GetString() const { return m_str.c_str(); }
    operator const char16_t*() const { return m_str.c_str(); }
    const std::u16string& str() const { return m_str; }
    std::u16string& str() { return m_str; }
    std::u16string_view view() const { return m_str; }

    char16_t GetAt(int index) const { return m_str.at(static_cast<std::size_t>(index)); }
    void SetAt(int index, char16_t ch) { m_str.at(static_cast<std::size_t>(index)) = ch; }
    char16_t operator[](int index) const { return GetAt(index); }

    // Search: -1 when not found. A start beyond the end finds nothing.
    int Find(char16_t ch, int start = 0) const;
    int Find(std::u16string_view sub, int start = 0) const;
    int Find(const char16_t* sub, int start = 0) const { return Find(std::u16string_view(sub ? sub : u""), start); }
    int Find(const CString& sub, int start = 0) const { return Find(sub.view(), start); }
    int ReverseFind(char16_t ch) const;
    int FindOneOf(std::u16string_view chars) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(std::u16string_view chars) const;
    CString SpanExcluding(std::u16string_view chars) const;

    // Returns the number of replacements.
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(std::u16string_view oldText, std::u16string_view newText);
    int Replace(const CString& oldText, const CString& newText) { return Replace(oldText.view(), newText.view()); }
    int Replace(const char16_t* oldText, const char16_t* newText) {
        return Replace(std::u16string_view(oldText), std::u16string_view(newText));
    }
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, std::u16string_view text);
    int Delete(int index, int count = 1);

    // Without arguments the Trim family removes white space (blank, tab, CR, LF, VT, FF).
    CString& Trim();
    CString& Trim(char16_t ch);
    CString& Trim(std::u16string_view chars);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(std::u16string_view chars);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(std::u16string_view chars);

    CString& MakeLower();
    CString& MakeUpper();
    CString& MakeReverse();

    int Compare(std::u16string_view other) const;
    int CompareNoCase(std::u16string_view other) const;
    int Compare(const CString& other) const { return Compare(other.view()); }
    int CompareNoCase(const CString& other) const { return CompareNoCase(other.view()); }
    int Compare(const char16_t* other) const { return Compare(std::u16string_view(other ? other : u"")); }
    int CompareNoCase(const char16_t* other) const { return CompareNoCase(std::u16string_view(other ? other : u"")); }

    // MFC Tokenize: skips leading delimiters, returns the next token and moves pos past it;
    // when no token is left it returns an empty text and sets pos to -1.
    CString Tokenize(std::u16string_view delimiters, int& pos) const;

    // Microsoft-style formatting: %s takes a wide text (a narrow argument is read as UTF-8), %S a
    // narrow one; %c %C %d %i %u %x %X %o %e %f %g %p %%, flags "-+ 0#", width, precision, "*".
    template <typename... Args>
    void Format(const char16_t* format, const Args&... args) {
        const std::array<mq::detail::FormatArg, sizeof...(Args)> a{mq::detail::FormatArg(args)...};
        m_str = mq::detail::FormatImpl(format ? format : u"", a.data(), a.size());
    }
    template <typename... Args>
    void AppendFormat(const char16_t* format, const Args&... args) {
        const std::array<mq::detail::FormatArg, sizeof...(Args)> a{mq::detail::FormatArg(args)...};
        m_str += mq::detail::FormatImpl(format ? format : u"", a.data(), a.size());
    }
    template <typename... Args>
    static CString Formatted(const char16_t* format, const Args&... args) {
        CString s;
        s.Format(format, args...);
        return s;
    }

    // UTF-8 form of the text (lone surrogates become U+FFFD).
    std::string ToUtf8() const;
    static CString FromUtf8(std::string_view utf8);

    CString& operator+=(const CString& other) {
        m_str += other.m_str;
        return *this;
    }
    CString& operator+=(const char16_t* other) {
        if (other) m_str += other;
        return *this;
    }
    CString& operator+=(char16_t ch) {
        m_str += ch;
        return *this;
    }
    CString& operator+=(std::u16string_view other) {
        m_str += other;
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char16_t* b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const char16_t* a, const CString& b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, char16_t b) {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(char16_t a, const CString& b) {
        CString r(a);
        r += b;
        return r;
    }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_str == std::u16string_view(b ? b : u""); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char16_t* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_str < a.m_str; }
    friend bool operator<=(const CString& a, const CString& b) { return !(b.m_str < a.m_str); }
    friend bool operator>=(const CString& a, const CString& b) { return !(a.m_str < b.m_str); }

private:
    std::u16string m_str;
};

// Case mapping of one code unit as the string class does it (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic). Locale-independent.
char16_t ToLowerChar(char16_t ch);
char16_t ToUpperChar(char16_t ch);

inline mq::detail::FormatArg::FormatArg(const CString& v) : kind(Kind::WideStr), ws(v.view()) {}

template <>
struct std::hash<CString> {
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// Byte strings (UTF-8 unless a caller says otherwise).
using CStringA = std::string;

// Two texts, both empty when made: an entity and its character, an image's local path and
// address, a text piece and its element id, a change's value and tag name, an attachment.
struct CStringPair {
    CString m_strFirst;
    CString m_strSecond;
    CStringPair() = default;
    // GCC 12 takes the moves of the two texts for reads of an uninitialised string capacity
    // inside std::basic_string's move constructor (a false "-Wmaybe-uninitialized" wherever this
    // constructor is inlined); both texts are always initialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    CStringPair(CString first, CString second) : m_strFirst(std::move(first)), m_strSecond(std::move(second)) {}
#pragma GCC diagnostic pop
    friend bool operator==(const CStringPair& a, const CStringPair& b) {
        return a.m_strFirst == b.m_strFirst && a.m_strSecond == b.m_strSecond;
    }
};
