/*
 * Tests whether strings and element records come back unchanged from a tags file;
 * ReadsBackUnchanged runs IsPlainTagsText over each id and over the first piece of each written
 * record.
 */
#include "ArchiveLayout.h"

namespace mq::archive {

bool IsPlainTagsText(const CString& text) {
    const std::u16string_view view = text.view();
    for (size_t i = 0; i < view.size(); ++i) {
        const char16_t c = view[i];
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n') return false;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it, and the pair counts as one
            // character: D83D followed by DE00 moves i on by two.
            if (i + 1 >= view.size() || view[i + 1] < 0xDC00 || view[i + 1] > 0xDFFF) return false;
            ++i;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

bool ReadsBackUnchanged(const CElementTextMap& tags) {
    for (const auto& [id, record] : tags) {
        // Two ids that read back alike would be one record in the file.
        if (!IsPlainTagsText(id)) return false;
        if (record.m_Pieces.empty()) continue;
        // A record the file leaves out fails if any of its pieces names its own id.
        if (IsUnwrittenTagName(record.m_strTagName)) {
            for (const CStringPair& piece : record.m_Pieces)
                if (piece.m_strSecond == id) return false;
            continue;
        }
        if (!IsPlainTagsText(record.m_Pieces.front().m_strFirst)) return false;
    }
    return true;
}

}  // namespace mq::archive
