// The string table: compiled-in tables of ids and texts.
#pragma once

#include "CString.h"

#include <cstddef>
#include <span>
#include <vector>

struct ResStringEntry {
    unsigned id;
    const char16_t* text;
};

namespace mq {
// Adds a table. The texts are kept by pointer and must be static; the array of entries itself
// may go away afterwards. Later tables do not replace earlier ids. Safe from any thread and
// from static initialisers.
void RegisterResStrings(const ResStringEntry* table, std::size_t count);

// Registers a table when it is constructed: as a static object of the unit that owns the table,
// and as a function-local static in that unit's text lookup, for callers that run during static
// initialisation before the unit's own static objects exist.
//   const mq::CResStringRegistrar kRegistrar(kStrings);
class CResStringRegistrar {
public:
    explicit CResStringRegistrar(std::span<const ResStringEntry> table) {
        RegisterResStrings(table.data(), table.size());
    }
};

// The ids that some table registered again with another text (which the string table ignored),
// in ascending order: two units that took the same id for different texts.
std::vector<unsigned> ResStringIdsWithTwoTexts();
}  // namespace mq

// The text of a string-table entry; "" for an id with no entry.
CString LoadResString(unsigned id);
