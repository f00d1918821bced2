// The text of one page element, as the page processor collects it: its tag name, its markup
// (every element in it carries its "mql" mark) and its text pieces with the id of the element
// each piece belongs to. A run result's tag map holds one per element, keyed by the "mql" id.
//
// An element's markup holds the markup of every element below it, and its pieces every text
// below it, so a page's records together hold its markup and its texts once for each level of
// nesting. The records the page processor makes therefore share: one copy of the emitted page,
// in which each record's markup is a stretch, and one list of text pieces, in which each
// record's pieces are a run. A record filled any other way holds its own. Either way a record
// is a value: copies share what they can, and changing one never changes another.
#pragma once

#include "CString.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An element's markup, as UTF-8.
class CElementMarkup {
public:
    CElementMarkup() = default;
    CElementMarkup(const CString& text);  // NOLINT(google-explicit-constructor): markup is assigned as text
    static CElementMarkup FromUtf8(std::string text);
    // The stretch [offset, offset + length) of a shared page, which must hold valid UTF-8 and
    // never change while it is shared.
    static CElementMarkup InPage(std::shared_ptr<const std::string> page, size_t offset, size_t length);

    std::string_view Utf8() const {
        return m_Text ? std::string_view(*m_Text).substr(m_Offset, m_Length) : std::string_view();
    }
    // The text the markup is a stretch of (null when there is none) and where the stretch starts.
    const std::shared_ptr<const std::string>& Whole() const { return m_Text; }
    size_t Offset() const { return m_Offset; }
    CString ToString() const;  // as UTF-16 text
    bool IsEmpty() const { return Utf8().empty(); }
    void Empty() { *this = CElementMarkup(); }

    friend bool operator==(const CElementMarkup& a, const CElementMarkup& b) { return a.Utf8() == b.Utf8(); }

private:
    std::shared_ptr<const std::string> m_Text;
    size_t m_Offset = 0;
    size_t m_Length = 0;
};

// An element's text pieces: (text, element id) pairs in document order. Either a run of a
// shared list, which never changes, or a list of the record's own; adding to a run first copies
// it into a list of its own.
class CElementTextPieces {
public:
    using value_type = CStringPair;
    using const_iterator = const CStringPair*;
    using iterator = const_iterator;

    CElementTextPieces() = default;
    CElementTextPieces(std::vector<CStringPair> pieces)
        : m_Own(std::move(pieces)) {}  // NOLINT(google-explicit-constructor)
    CElementTextPieces(std::initializer_list<CStringPair> pieces) : m_Own(pieces) {}
    // The run [first, last) of a shared list, which nobody may change once it is shared.
    static CElementTextPieces InList(std::shared_ptr<const std::vector<CStringPair>> list, size_t first, size_t last);

    const CStringPair* begin() const { return m_Shared ? m_Shared->data() + m_First : m_Own.data(); }
    const CStringPair* end() const { return m_Shared ? m_Shared->data() + m_Last : m_Own.data() + m_Own.size(); }
    size_t size() const { return static_cast<size_t>(end() - begin()); }
    bool empty() const { return size() == 0; }
    const CStringPair& front() const { return *begin(); }
    const CStringPair& back() const { return *(end() - 1); }
    const CStringPair& operator[](size_t i) const { return begin()[i]; }
    // The shared list the pieces are a run of (null when they are a list of their own) and
    // where the run starts in it.
    const std::shared_ptr<const std::vector<CStringPair>>& SharedList() const { return m_Shared; }
    size_t FirstInList() const { return m_First; }

    template <class... Args>
    void emplace_back(Args&&... args) {
        Own().emplace_back(std::forward<Args>(args)...);
    }
    void push_back(CStringPair piece) { emplace_back(std::move(piece)); }
    void clear() { *this = CElementTextPieces(); }

    friend bool operator==(const CElementTextPieces& a, const CElementTextPieces& b);

private:
    // The pieces as a list of this record's own, copied out of the shared list first.
    std::vector<CStringPair>& Own();

    std::shared_ptr<const std::vector<CStringPair>> m_Shared;  // when set, the pieces are its run [m_First, m_Last)
    size_t m_First = 0;
    size_t m_Last = 0;
    std::vector<CStringPair> m_Own;
};

struct CElementText {
    CString m_strTagName;
    CElementMarkup m_strMarkup;
    CElementTextPieces m_Pieces;  // (text, element id)
};

// Keys compare by their UTF-16 code units as unsigned numbers, case-sensitive.
using CElementTextMap = std::map<CString, CElementText>;
