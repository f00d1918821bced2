// Text measures that a list or tree asks for on every row it paints.
#pragma once

#include "CString.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

namespace mq::ui {

// A window's character height, measured again only when its font changes (measuring asks the
// text layout engine for the font's metrics each time).
class CCharHeightCache {
public:
    int Of(const wxWindow& window) const;

private:
    mutable wxFont m_font;
    mutable int m_nHeight = 0;
};

// `text` cut to `limit` UTF-16 units (never inside a surrogate pair) with an ellipsis after it;
// itself when it is not longer. No character is narrower than a pixel, so a cell `limit` pixels
// wide shows no more of a text: cut to it first, a text of megabytes is not measured whole.
CString CutToCell(const CString& text, int limit);

// `text` as it is drawn in `width` pixels with the dc's font: itself when it fits, else cut at
// its end with an ellipsis. Most texts fit, and measuring one whole costs less than measuring
// each of its characters, which shortening needs.
wxString FitToWidth(const wxString& text, wxDC& dc, int width);

}  // namespace mq::ui
