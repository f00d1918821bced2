// The messages a user can switch off, as the installation lists them in "messages.xml", and the
// document that file holds. The per-user set-up writes it from here, and the message memory
// falls back on the same list when the file is missing or damaged.
#pragma once

#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mq::messages {

inline constexpr const char* kVersion = "1.0.7.100";

struct CInstalledMessage {
    int id;
    int resultId;  // 7 (No) for the questions, 1 (OK) for the others
};

inline const std::vector<CInstalledMessage>& InstalledMessages() {
    static const std::vector<CInstalledMessage> list = {
        {139, 7}, {414, 7}, {415, 7}, {416, 7}, {424, 1}, {426, 7}, {429, 1}, {431, 7},
        {493, 7}, {494, 1}, {495, 1}, {496, 1}, {497, 1}, {544, 7}, {545, 7}, {572, 1},
    };
    return list;
}

struct CMessageEntry {
    int id;
    bool show;
    int resultId;
};

// The file's text: items in ascending order of their version text (byte order of the UTF-8
// form), messages in each in ascending order of their id.
inline std::string MessagesDocument(const std::map<std::string, std::vector<CMessageEntry>>& byVersion) {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", "yes"));
    auto* root = new TiXmlElement("MessagesSettings");
    doc.LinkEndChild(root);
    for (const auto& [version, entries] : byVersion) {
        auto* item = new TiXmlElement("MessagesSettingsItem");
        item->SetAttribute("ver", version);
        root->LinkEndChild(item);
        std::vector<CMessageEntry> sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const CMessageEntry& a, const CMessageEntry& b) { return a.id < b.id; });
        for (const CMessageEntry& e : sorted) {
            auto* message = new TiXmlElement("Message");
            message->SetAttribute("id", e.id);
            message->SetAttribute("show", e.show ? "yes" : "no");
            message->SetAttribute("resultid", e.resultId);
            item->LinkEndChild(message);
        }
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

inline std::string InstalledMessagesDocument() {
    std::vector<CMessageEntry> entries;
    for (const CInstalledMessage& m : InstalledMessages()) entries.push_back({m.id, true, m.resultId});
    return MessagesDocument({{kVersion, entries}});
}

}  // namespace mq::messages
