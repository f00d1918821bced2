// What crosses the plug-in boundary in place of window, icon and menu handles.
// Plug-ins link no window toolkit: the window layer turns these into real widgets.
#pragma once

#include "CString.h"
#include "Types.h"

#include <cstdint>
#include <vector>

// A window as an integer handle; 0 is "no window".
using HWND = intptr_t;

// A plain icon record: pixels only, no virtual functions. Whoever receives one from a
// plug-in owns it and frees it with DestroyIconData (the host does, before it closes the library).
struct CIconData {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // ARGB, row by row
};
using HICON = CIconData*;
inline void DestroyIconData(HICON icon) { delete icon; }

// A small menu model. Entries carry the raw text (no "&" escaping) and a command id;
// the window layer escapes labels and dispatches by id.
struct CMenuEntry {
    UINT id = 0;   // command id; 0 for a separator or a sub-menu
    CString text;  // label, raw
    CString data;  // payload of the entry, for example the address a history entry opens
    bool separator = false;
    std::vector<CMenuEntry> children;  // non-empty for a sub-menu
};

struct CMenuModel {
    std::vector<CMenuEntry> entries;
    void Clear() { entries.clear(); }
    bool IsEmpty() const { return entries.empty(); }
};
