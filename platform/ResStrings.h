// The string table: compiled-in tables of ids and texts.
#pragma once

#include "CString.h"

#include <cstddef>

struct ResStringEntry {
    unsigned id;
    const char16_t* text;
};

namespace mq {
// Adds a table. The texts are kept by pointer and must be static; the array of entries itself
// may go away afterwards. Later tables do not replace earlier ids. Safe from any thread and
// from static initialisers.
void RegisterResStrings(const ResStringEntry* table, std::size_t count);
}  // namespace mq

// The text of a string-table entry; "" for an id with no entry.
CString LoadResString(unsigned id);
