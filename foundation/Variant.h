// A small value of one of four kinds, in place of the OLE variant that run results carry:
// nothing, a text, a 32-bit whole number or a yes/no value.
#pragma once

#include "CString.h"

#include <cstdint>

enum VARENUM : uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
};

class COleVariant {
public:
    COleVariant() = default;
    COleVariant(const CString& text) : m_vt(VT_BSTR), m_text(text) {}
    COleVariant(const char16_t* text) : m_vt(VT_BSTR), m_text(text) {}
    COleVariant(int32_t value) : m_vt(VT_I4), m_int(value) {}
    COleVariant(bool value) : m_vt(VT_BOOL), m_bool(value) {}

    VARENUM GetType() const { return m_vt; }
    bool IsEmpty() const { return m_vt == VT_EMPTY; }
    // Back to the empty kind.
    void Clear();

    // The value when it is of that kind; the empty text, 0 or false otherwise.
    const CString& GetText() const { return m_text; }
    int32_t GetInt() const { return m_vt == VT_I4 ? m_int : 0; }
    bool GetBool() const { return m_vt == VT_BOOL && m_bool; }

    // The standard conversion to text: a text as it is, a number in decimal digits,
    // a yes/no value as "-1" or "0", nothing as the empty text.
    CString ToString() const;

    friend bool operator==(const COleVariant& a, const COleVariant& b);
    friend bool operator!=(const COleVariant& a, const COleVariant& b) { return !(a == b); }

private:
    VARENUM m_vt = VT_EMPTY;
    CString m_text;
    int32_t m_int = 0;
    bool m_bool = false;
};
