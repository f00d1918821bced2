/*
 * Keeps the browser history as a vector of items ordered newest first by file-time stamp, and
 * moves it to and from a small XML file. AddItem drops an earlier entry for the same address
 * (ignoring case) and inserts the new one at its sorted place. Load appends the file's items and
 * re-sorts, Save rewrites the whole file, and Clear deletes the file and empties the list.
 * m_nSavedCount ties these together: Load sets it to the item count, AddItem and Clear reset it to
 * 0, and Save writes only when the current count differs from it.
 */
#include "HistoryMenu.h"

#include "Failure.h"
#include "FileSystem.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

#include <algorithm>

namespace {

// Histories are private to their user.
constexpr unsigned kHistoryFileMode = 0600;
// A history file larger than this is not read.
constexpr uint64_t kMaxHistoryFileBytes = 64u * 1024u * 1024u;

// True when every byte is below 0x80. Such UTF-8 text is plain ASCII, so a byte-wise
// case-insensitive comparison gives the same answer as a Unicode one.
bool IsAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// An empty result makes Load and Save return false and Clear leave the file alone.
std::string FilePath(const CString& path) { return CCommonFunctions::ToMultiByte(path, 0); }

// A missing attribute gives an empty string, so an Item element without it still loads.
std::string Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? std::string(value) : std::string();
}

// Writes the items in list order as self-closing Item elements under WebBrowser/History. The name
// attribute carries the address text. With no items the History element is written empty, and Load
// rejects such a file as having no items.
std::string PrintHistory(const std::vector<CHistoryItem>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"ansi\" standalone=\"yes\" ?>\n<WebBrowser>\n";
    if (items.empty()) {
        out += "    <History />\n";
    } else {
        out += "    <History>\n";
        for (const CHistoryItem& item : items) {
            out += "        <Item";
            mq::AppendXmlAttribute(out, "url", item.m_strUrl);
            mq::AppendXmlAttribute(out, "name", item.m_strUrl);
            mq::AppendXmlAttribute(out, "date", item.m_strDate);
            out += " />\n";
        }
        out += "    </History>\n";
    }
    out += "</WebBrowser>\n";
    return out;
}

}  // namespace

// %.2i sets a minimum of two digits, so a 5 becomes "05". Milliseconds above 99 keep all three
// digits, and the year is padded to four.
std::string CHistoryMenu::FormatDate(const SYSTEMTIME& time) {
    return CString::Formatted(u"%.2i/%.2i/%.4i %.2i:%.2i:%.2i:%.2i", int(time.wMonth), int(time.wDay), int(time.wYear),
                              int(time.wHour), int(time.wMinute), int(time.wSecond), int(time.wMilliseconds))
        .ToUtf8();
}

// A stable sort keeps items with equal stamps in their current order. Loaded items with unreadable
// dates (stamp 0) therefore keep their file order at the end.
void CHistoryMenu::Sort() { std::stable_sort(m_Items.begin(), m_Items.end(), CompareByDate); }

bool CHistoryMenu::AddItem(const CString& url) {
    CHistoryItem item;
    item.m_strUrl = ToUtf8(url);
    item.m_strName = item.m_strUrl;
    item.m_Time = mq::clock::Now();
    item.m_strDate = FormatDate(item.m_Time);
    item.m_nStamp = mq::civil::ToFileTime(item.m_Time);

    // Computed once for the new address instead of once per comparison.
    const bool asciiUrl = IsAscii(item.m_strUrl);
    const auto found = std::find_if(m_Items.begin(), m_Items.end(), [&](const CHistoryItem& existing) {
        if (asciiUrl && IsAscii(existing.m_strUrl))  // the common case, without a conversion
            return mq::EqualsNoCaseAscii(existing.m_strUrl, item.m_strUrl);
        // Otherwise the stored address is decoded and compared with the given one as Unicode text
        // ignoring case.
        return FromUtf8(existing.m_strUrl).CompareNoCase(url) == 0;
    });
    // Only the first match is removed.
    if (found != m_Items.end()) m_Items.erase(found);
    // The list stays sorted: the item goes in ahead of every item that is not later than it.
    const auto place = std::lower_bound(m_Items.begin(), m_Items.end(), item, CompareByDate);
    m_Items.insert(place, std::move(item));
    // Renewing an address leaves the count unchanged, so resetting this makes the next Save write
    // anyway.
    m_nSavedCount = 0;
    return true;
}

CMenuModel* CHistoryMenu::BuildMenu(CMenuModel* menu, CMenuModel* secondMenu, UINT firstId, UINT lastId,
                                    int firstPosition) {
    if (!menu || !secondMenu || lastId < firstId) return menu;
    // Computed in 64 bits: with firstId 0 and lastId the largest UINT the room is 2^32 without
    // wrapping.
    const uint64_t room = uint64_t(lastId) - firstId + 1;
    const auto insert = [](CMenuModel& target, int position, const CMenuEntry& entry) {
        // The position is clamped to 0..size. A negative position inserts at the start and one
        // past the end appends, so later entries still follow earlier ones.
        const size_t at = std::min(static_cast<size_t>(std::max(position, 0)), target.entries.size());
        target.entries.insert(target.entries.begin() + static_cast<std::ptrdiff_t>(at), entry);
    };
    for (size_t i = 0; i < m_Items.size() && i < room; ++i) {
        CMenuEntry entry;
        entry.id = firstId + static_cast<UINT>(i);
        entry.text = FromUtf8(m_Items[i].m_strUrl);
        entry.data = entry.text;
        const int position = firstPosition + static_cast<int>(i);
        insert(*menu, position, entry);
        insert(*secondMenu, position, entry);
    }
    return menu;
}

int CHistoryMenu::GetCount() { return static_cast<int>(m_Items.size()); }

bool CHistoryMenu::Load(const CString& path) {
    std::string bytes;
    const std::string file = FilePath(path);
    // Files above 64 MiB are refused by the read limit.
    if (file.empty() || !mq::fs::ReadFile(file, bytes, kMaxHistoryFileBytes)) return false;
    TiXmlDocument document;
    const TiXmlElement* root = mq::ParseXml(document, bytes) ? document.RootElement() : nullptr;
    const TiXmlElement* history = root ? root->FirstChildElement("History") : nullptr;
    const TiXmlElement* first = history ? history->FirstChildElement() : nullptr;
    // A History element with no child elements returns false before m_Items is touched.
    if (!first) return false;

    std::vector<CHistoryItem> loaded;
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement()) {
        CHistoryItem item;
        item.m_strUrl = Attribute(element, "url");
        item.m_strName = Attribute(element, "name");
        item.m_strDate = Attribute(element, "date");
        StringToSystemTime(FromUtf8(item.m_strDate), item.m_Time);
        item.m_nStamp = mq::civil::ToFileTime(item.m_Time);  // 0 for a date that is no valid time: sorted last
        loaded.push_back(std::move(item));
    }
    // Loaded items are appended to the current list without removing addresses that occur twice.
    m_Items.insert(m_Items.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    Sort();
    m_nSavedCount = GetCount();
    return true;
}

bool CHistoryMenu::Save(const CString& path) {
    // Equal counts are taken to mean nothing changed since Load.
    if (GetCount() == m_nSavedCount) return true;
    const std::string file = FilePath(path);
    // The whole document is written atomically with mode 0600, so a failed write leaves the
    // previous file.
    return !file.empty() && mq::fs::WriteFileAtomic(file, PrintHistory(m_Items), kHistoryFileMode);
}

void CHistoryMenu::Clear(const CString& path) {
    try {
        const std::string file = FilePath(path);
        // Rewriting is tried only when the entry exists, removal failed and it is still a regular
        // file. If writing the empty document fails, a zero-byte file is written instead.
        if (!file.empty() && mq::fs::Type(file, false) != mq::fs::EntryType::None && !mq::fs::RemoveFile(file) &&
            mq::fs::IsRegularFile(file)) {
            // The file stays: make it an empty history, so that the next start shows none.
            if (!mq::fs::WriteFileChecked(file, PrintHistory({}), kHistoryFileMode))
                mq::fs::WriteFileChecked(file, std::string_view(), kHistoryFileMode);
        }
    } catch (...) {
        // Clearing must not fail across the plug-in boundary; the list is emptied below.
        mq::ReportCaughtFailure("Tervane", "Clearing the browser history file");
    }
    // Reached even after a caught failure, so the in-memory history is always emptied.
    m_Items.clear();
    m_nSavedCount = 0;
}
