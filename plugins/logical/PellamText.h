// Texts of the analysis plug-in: its string table and the conversion between the program's
// CString and the QString of the text-difference engine. Both are UTF-16, so the conversion
// copies code units one for one (no byte order mark is taken away, no lone surrogate replaced).
#pragma once

#include "CString.h"

#include <QString>

// The plug-in's string-table text of `id`; empty for an id the plug-in does not have.
CString PellamString(unsigned id);

inline QString ToQString(const CString& text) {
    return QString(reinterpret_cast<const QChar*>(text.GetString()), text.GetLength());
}

inline CString FromQString(const QString& text) {
    return CString(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()), static_cast<size_t>(text.size())));
}

inline void AppendQString(std::u16string& out, const QString& text) {
    out.append(reinterpret_cast<const char16_t*>(text.constData()), static_cast<size_t>(text.size()));
}
