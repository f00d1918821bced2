/*
 * Implements the cached character height and two ways of shortening a cell's text: CutToCell by
 * UTF-16 length, FitToWidth by measured pixels.
 */
#include "TextMetrics.h"

#include "Text.h"

#include <wx/control.h>

#include <algorithm>

namespace mq::ui {

int CCharHeightCache::Of(const wxWindow& window) const {
    const wxFont font = window.GetFont();
    // Measures again when nothing is cached yet, when either font is unusable, or when the
    // window's font differs from the cached one.
    if (m_nHeight <= 0 || !m_font.IsOk() || !font.IsOk() || font != m_font) {
        m_nHeight = window.GetCharHeight();
        m_font = font;
    }
    return m_nHeight;
}

CString CutToCell(const CString& text, int limit) {
    // A negative limit acts as 0. For example, "abcdef" with limit 3 gives "abc…".
    limit = std::max(0, limit);
    if (text.GetLength() <= limit) return text;
    return text.Left(static_cast<int>(mq::WholeCharsLength(text.view(), static_cast<size_t>(limit)))) + u"\u2026";
}

wxString FitToWidth(const wxString& text, wxDC& dc, int width) {
    width = std::max(0, width);
    if (text.empty()) return text;
    if (dc.GetMultiLineTextExtent(text).GetWidth() <= width) return text;
    return wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, width);
}

}  // namespace mq::ui
