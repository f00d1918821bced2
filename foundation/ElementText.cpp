/*
 * Builds element markup and text pieces either as owned copies or as views into a shared page or
 * list, turning a view into an owned list before any change so that other records sharing it stay
 * untouched.
 */
#include "ElementText.h"

#include "Text.h"

#include <algorithm>

CElementMarkup::CElementMarkup(const CString& text) {
    if (!text.IsEmpty()) *this = FromUtf8(text.ToUtf8());
}

CElementMarkup CElementMarkup::FromUtf8(std::string text) {
    CElementMarkup markup;
    if (text.empty()) return markup;
    markup.m_Length = text.size();
    markup.m_Text = std::make_shared<const std::string>(std::move(text));
    return markup;
}

CElementMarkup CElementMarkup::InPage(std::shared_ptr<const std::string> page, size_t offset, size_t length) {
    CElementMarkup markup;
    // A null page or an offset past its end gives empty markup, and the length is clamped: a
    // 10-byte page with offset 8 and length 5 keeps 2 bytes.
    if (!page || offset > page->size()) return markup;
    markup.m_Offset = offset;
    markup.m_Length = std::min(length, page->size() - offset);
    markup.m_Text = std::move(page);
    return markup;
}

CString CElementMarkup::ToString() const { return CString(mq::Utf8ToUtf16(Utf8())); }

CElementTextPieces CElementTextPieces::InList(std::shared_ptr<const std::vector<CStringPair>> list, size_t first,
                                              size_t last) {
    CElementTextPieces pieces;
    if (!list) return pieces;
    last = std::min(last, list->size());
    // An empty or inverted run keeps no reference to the list.
    if (first >= last) return pieces;
    pieces.m_First = first;
    pieces.m_Last = last;
    pieces.m_Shared = std::move(list);
    return pieces;
}

std::vector<CStringPair>& CElementTextPieces::Own() {
    if (m_Shared) {
        // The run is copied before the list is released, and the offsets are zeroed so begin and
        // end read the owned list.
        m_Own.assign(begin(), end());
        m_Shared.reset();
        m_First = m_Last = 0;
    }
    return m_Own;
}

bool operator==(const CElementTextPieces& a, const CElementTextPieces& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
