// The string table: compiled-in tables of ids and texts.
#pragma once

#include "CString.h"

#include <cstddef>

struct ResStringEntry {
    unsigned id;
    const char16_t* text;
};

namespace mq {
// Adds a table (kept by pointer: tables are static). Later tables do not replace earlier ids.
void RegisterResStrings(const ResStringEntry* table, std::size_t count);
}  // namespace mq

// The text of a string-table entry; "" for an id with no entry.
CString LoadResString(unsigned id);
