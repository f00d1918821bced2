#include "ResStrings.h"

#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace {

struct Table {
    std::shared_mutex mutex;
    std::unordered_map<unsigned, const char16_t*> texts;
    std::set<unsigned> clashes;
};

// Built on first use, so tables may be registered from static initialisers of any unit.
Table& Strings() {
    static Table table;
    return table;
}

}  // namespace

namespace mq {

void RegisterResStrings(const ResStringEntry* table, std::size_t count) {
    if (!table) return;
    Table& t = Strings();
    std::unique_lock lock(t.mutex);
    for (std::size_t i = 0; i < count; ++i) {
        if (!table[i].text) continue;
        const auto [it, added] = t.texts.emplace(table[i].id, table[i].text);  // an id already known keeps its text
        if (!added && std::u16string_view(it->second) != std::u16string_view(table[i].text))
            t.clashes.insert(table[i].id);
    }
}

std::vector<unsigned> ResStringIdsWithTwoTexts() {
    Table& t = Strings();
    std::shared_lock lock(t.mutex);
    return {t.clashes.begin(), t.clashes.end()};
}

}  // namespace mq

CString LoadResString(unsigned id) {
    Table& t = Strings();
    std::shared_lock lock(t.mutex);
    const auto it = t.texts.find(id);
    return it == t.texts.end() ? CString() : CString(it->second);
}
