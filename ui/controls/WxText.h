// Texts between the program's wide strings and wxWidgets.
#pragma once

#include "CString.h"

#include <wx/string.h>

namespace mq::ui {

inline wxString ToWx(const CString& text) { return wxString::FromUTF8(text.ToUtf8()); }
inline CString FromWx(const wxString& text) { return CString(std::string(text.utf8_str())); }

}  // namespace mq::ui
