#include "ElementText.h"

#include "Text.h"

#include <algorithm>
#include <atomic>

CElementMarkup::CElementMarkup(const CString& text) {
    if (!text.IsEmpty())
        *this = FromUtf8(text.ToUtf8());
}

CElementMarkup CElementMarkup::FromUtf8(std::string text) {
    CElementMarkup markup;
    if (text.empty())
        return markup;
    markup.m_Length = text.size();
    markup.m_Text = std::make_shared<const std::string>(std::move(text));
    return markup;
}

CElementMarkup CElementMarkup::InPage(std::shared_ptr<const std::string> page, size_t offset, size_t length) {
    CElementMarkup markup;
    if (!page || offset > page->size())
        return markup;
    markup.m_Offset = offset;
    markup.m_Length = std::min(length, page->size() - offset);
    markup.m_Text = std::move(page);
    return markup;
}

CString CElementMarkup::ToString() const {
    return CString(mq::Utf8ToUtf16(Utf8()));
}

CElementTextPieces::CElementTextPieces(std::vector<CStringPair> pieces) {
    if (pieces.empty())
        return;
    m_Last = pieces.size();
    m_List = std::make_shared<std::vector<CStringPair>>(std::move(pieces));
}

CElementTextPieces CElementTextPieces::InList(std::shared_ptr<std::vector<CStringPair>> list, size_t first,
                                              size_t last) {
    CElementTextPieces pieces;
    if (!list)
        return pieces;
    last = std::min(last, list->size());
    if (first >= last)
        return pieces;
    pieces.m_First = first;
    pieces.m_Last = last;
    // Never written through while anyone else holds it: Own() copies first.
    pieces.m_List = std::move(list);
    return pieces;
}

std::vector<CStringPair>& CElementTextPieces::Own() {
    const bool alone = m_List && m_List.use_count() == 1;
    // A record on another thread that shared the list may have read it until it let go: see
    // those reads before writing.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!alone || m_First != 0 || m_Last != m_List->size()) {
        auto own = std::make_shared<std::vector<CStringPair>>(begin(), end());
        m_List = std::move(own);
        m_First = 0;
        m_Last = m_List->size();
    }
    return *m_List;
}

bool operator==(const CElementTextPieces& a, const CElementTextPieces& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
