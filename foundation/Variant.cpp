/*
 * Resets a variant to the empty kind, converts it to text, and compares two variants by kind, then
 * by that kind's field.
 */
#include "Variant.h"

void COleVariant::Clear() {
    m_vt = VT_EMPTY;
    m_text.Empty();
    m_int = 0;
    m_bool = false;
}

CString COleVariant::ToString() const {
    switch (m_vt) {
        case VT_BSTR: return m_text;
        case VT_I4: return CString::Formatted(u"%d", m_int);
        case VT_BOOL: return CString(m_bool ? u"-1" : u"0");
        case VT_EMPTY: break;
    }
    return CString();
}

bool operator==(const COleVariant& a, const COleVariant& b) {
    if (a.m_vt != b.m_vt) return false;
    switch (a.m_vt) {
        case VT_BSTR: return a.m_text == b.m_text;
        case VT_I4: return a.m_int == b.m_int;
        case VT_BOOL: return a.m_bool == b.m_bool;
        case VT_EMPTY: break;
    }
    // Two empty variants are equal; fields of other kinds are not compared.
    return true;
}
