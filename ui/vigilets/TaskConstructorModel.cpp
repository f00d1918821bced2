/*
 * Holds the constructor's state apart from any window: the picked items, the counter for new item
 * numbers, the visual tab's download state (m_Tab), the list's text and sort order, the
 * information tab's record, and the parsing of the picking script's messages. Downloads are
 * numbered: BeginDownload hands out a generation, EndDownload accepts only the answer with that
 * generation and address, and CancelDownload or DropItems move the generation on so a late answer
 * is refused. Edits go NewItem, then ApplyEdit. The sort column and direction live in file-level
 * variables, so every model in the run shares them and a later dialog starts with the last sort.
 */
#include "TaskConstructorModel.h"

#include "TaskBase.h"
#include "Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace mq::vigilets {
namespace {

// The list's sort column (title id, -1 before any sort) and direction, for the whole run.
int g_nSortColumn = -1;
bool g_bSortAscending = false;

// Columns about the element (unique id, class, name and id attributes) read only the first sub
// item; null when the item has none.
const CMonitoringSubItem* FirstSubItem(const CMonitoringItem& item) {
    return item.m_SubItems.empty() ? nullptr : &item.m_SubItems.front();
}

// The dash-separated numbers of a unique id one by one: "1-1-2" before "1-1-10" before "1-2".
int CompareUniqueIds(const CString& a, const CString& b) {
    // Compares the numbers, not the text: for "1-1-10" against "1-1-2", the parts 1 and 1 tie,
    // then 10 > 2 gives 1. Plain text order would put "1-1-10" first.
    int pa = 0, pb = 0;
    const std::u16string_view va = a.view(), vb = b.view();
    while (pa < static_cast<int>(va.size()) || pb < static_cast<int>(vb.size())) {
        // An id whose parts run out first sorts first: "1-1" against "1-1-2" ties on two parts,
        // then returns -1.
        if (pa >= static_cast<int>(va.size())) return -1;
        if (pb >= static_cast<int>(vb.size())) return 1;
        const size_t ea = std::min(va.find(u'-', pa), va.size());
        const size_t eb = std::min(vb.find(u'-', pb), vb.size());
        const int32_t na = mq::Wtol(va.substr(pa, ea - pa));
        const int32_t nb = mq::Wtol(vb.substr(pb, eb - pb));
        if (na != nb) return na < nb ? -1 : 1;
        // The +1 steps over the dash; after the last part it lands one past the end, which ends
        // the loop for that side.
        pa = static_cast<int>(ea) + 1;
        pb = static_cast<int>(eb) + 1;
    }
    return 0;
}

// CompareNoCase may return any magnitude; CompareItems keeps its results to -1, 0 and 1.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

bool NeedsSubItem(int column) {
    return column == kColUniqueId || column == kColClass || column == kColNameAttr || column == kColIdAttr;
}

// A JSON text field of at most `limit` UTF-8 bytes; none when missing, not text or too long.
std::optional<CString> TextField(const nlohmann::json& message, const char* name, size_t limit) {
    // The limit is checked on the UTF-8 bytes before conversion, so an oversized field is never
    // converted.
    const auto it = message.find(name);
    if (it == message.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();
    if (text.size() > limit) return std::nullopt;
    return CString::FromUtf8(text);
}

}  // namespace

bool SameAddress(const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; }

// ---- items

void CTaskConstructorModel::SetPage(const CString& startAddress, const CString& itemsText) {
    // An empty argument keeps what the model already has.
    if (!startAddress.IsEmpty()) m_strStartAddress = startAddress;
    if (!itemsText.IsEmpty()) LoadItems(itemsText);
}

// Clears first, so a failed read leaves no items and a counter of 0; on success the counter comes
// from the read text, for the numbers of later new items.
bool CTaskConstructorModel::LoadItems(const CString& text) {
    CMonitoringItemList read;
    int32_t counter = 0;
    m_Items.clear();
    m_nCounter = 0;
    m_bItemsFromPage = false;
    if (!CTaskBase::ReadMonitoringItems(text, CString(), &read, counter)) return false;
    m_Items.assign(std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    m_nCounter = counter;
    return true;
}

CString CTaskConstructorModel::WriteItemsXml() const {
    return WriteMonitoringItems(CMonitoringItemList(m_Items.begin(), m_Items.end()));
}

CString CTaskConstructorModel::GetItemsAddress() const {
    // The loaded page's address only when items were picked there in this session; items read from
    // the caller's text belong to the start address.
    if (m_bItemsFromPage && !m_Items.empty() && !m_Tab.loadedAddress.IsEmpty()) return m_Tab.loadedAddress;
    return m_strStartAddress;
}

bool CTaskConstructorModel::FindItemByMarker(const CString& mql, CMonitoringItem* item, int* itemIndex,
                                             int* subItemIndex) const {
    // An empty marker never matches; otherwise the first sub item matching without regard to case
    // wins.
    if (mql.IsEmpty()) return false;
    for (size_t i = 0; i < m_Items.size(); ++i) {
        int sub = 0;
        for (const CMonitoringSubItem& s : m_Items[i].m_SubItems) {
            if (s.m_strUniqueId.CompareNoCase(mql) == 0) {
                if (item) *item = m_Items[i];
                if (itemIndex) *itemIndex = static_cast<int>(i);
                if (subItemIndex) *subItemIndex = sub;
                return true;
            }
            ++sub;
        }
    }
    return false;
}

// ---- the visual tab

EGuard CTaskConstructorModel::GuardNavigation(const CString& address) const {
    // Ask when items exist and the address is not theirs. Otherwise Drop when a copy is loaded or
    // on its way, since it belongs to the page being left, and Go only when the visual tab is
    // idle.
    if (!m_Items.empty() && !SameAddress(address, GetItemsAddress())) return EGuard::Ask;
    return m_Tab.loaded || m_Tab.underWay ? EGuard::Drop : EGuard::Go;
}

void CTaskConstructorModel::DropItems() {
    m_Items.clear();
    m_nCounter = 0;
    m_bItemsFromPage = false;
    m_Tab.loaded = false;
    m_Tab.loadedAddress.Empty();
    CancelDownload();
}

std::optional<uint32_t> CTaskConstructorModel::BeginDownload(const CString& address) {
    // A loaded copy blocks any new download until DropItems clears it; a second request for the
    // address already under way is a duplicate.
    if (address.IsEmpty() || m_Tab.loaded) return std::nullopt;
    if (m_Tab.underWay && SameAddress(m_Tab.requestAddress, address)) return std::nullopt;
    m_Tab.underWay = true;
    m_Tab.requestAddress = address;
    // A request for another address replaces one under way: with generation 3 out for A, B gets 4,
    // and A's answer carrying 3 is refused by EndDownload.
    return ++m_Tab.generation;
}

bool CTaskConstructorModel::EndDownload(uint32_t generation, const CString& address, bool succeeded,
                                        const CString& reason) {
    // The address must match exactly (case counts here), unlike BeginDownload's duplicate check.
    if (!m_Tab.underWay || generation != m_Tab.generation || m_Tab.requestAddress != address) return false;
    m_Tab.underWay = false;
    m_Tab.requestAddress.Empty();
    if (succeeded) {
        m_Tab.loaded = true;
        m_Tab.loadedAddress = address;
        m_Tab.failure.Empty();
    } else {
        // A failure leaves loaded false, so BeginDownload may try the same address again.
        m_Tab.failed = true;
        m_Tab.failure = reason;
    }
    return true;
}

void CTaskConstructorModel::CancelDownload() {
    m_Tab.underWay = false;
    m_Tab.requestAddress.Empty();
    // Moving the generation on is what makes an answer already in flight stale.
    ++m_Tab.generation;
}

// ---- edits

CMonitoringItem CTaskConstructorModel::NewItem() {
    CMonitoringItem item;
    item.InitNew(m_nCounter);
    return item;
}

bool CTaskConstructorModel::ApplyEdit(bool isNew, bool accepted, const CMonitoringItem& edited,
                                      const CPageElementInfo* element) {
    // Cancelled, or no element to attach: nothing changes but the counter, which goes back for a
    // new item, so each NewItem is to be paired with one ApplyEdit marked new.
    if (!accepted || !element) {
        if (isNew) --m_nCounter;
        return false;
    }
    if (isNew) {
        CMonitoringItem item = edited;
        // The element becomes the new item's sub item, and the count text is refreshed to match.
        item.AddSubItem(element);
        item.m_strSubItemCount = CMonitoringItem::FormatNumber(static_cast<int32_t>(item.m_SubItems.size()));
        m_Items.push_back(std::move(item));
        // From now on GetItemsAddress gives the loaded page's address.
        m_bItemsFromPage = true;
        return true;
    }
    int index = -1, sub = -1;
    if (!FindItemByMarker(element->m_strMql, nullptr, &index, &sub)) return false;
    // The whole item is replaced, sub items included, by what the editor returned; an unknown
    // marker changes nothing.
    m_Items[static_cast<size_t>(index)] = edited;
    return true;
}

bool CTaskConstructorModel::RemoveItem(int row) {
    if (row < 0 || row >= static_cast<int>(m_Items.size())) return false;
    // Rows are indexes into m_Items, which sorting reorders in place, so the row shown is the item
    // removed.
    m_Items.erase(m_Items.begin() + row);
    return true;
}

// ---- the list

CString CTaskConstructorModel::GetItemText(int row, int column) {
    if (row < 0 || row >= static_cast<int>(m_Items.size())) return CString();
    CMonitoringItem& item = m_Items[static_cast<size_t>(row)];
    const CMonitoringSubItem* sub = FirstSubItem(item);
    switch (column) {
        case kColName: return item.m_strName;
        case kColId: return item.m_strId;
        case kColType: return item.m_strType;
        case kColUniqueId: return sub ? sub->m_strUniqueId : CString();
        case kColClass: return sub ? sub->m_strClassAttr : CString();
        case kColNameAttr: return sub ? sub->m_strNameAttr : CString();
        case kColIdAttr: return sub ? sub->m_strIdAttr : CString();
        // This refreshes the stored count text, which is why the method is not const.
        case kColTagCount:
            item.m_strSubItemCount = CMonitoringItem::FormatNumber(static_cast<int32_t>(item.m_SubItems.size()));
            return item.m_strSubItemCount;
        default: return CString();
    }
}

COLORREF CTaskConstructorModel::GetRowColor(int row, COLORREF fallback) const {
    if (row < 0 || row >= static_cast<int>(m_Items.size())) return fallback;
    // The fallback is only for rows out of range; a valid row always gives its own colour.
    return m_Items[static_cast<size_t>(row)].m_clrBackground;
}

int CTaskConstructorModel::CompareItems(const CMonitoringItem& a, const CMonitoringItem& b, int column) {
    const CMonitoringSubItem* sa = FirstSubItem(a);
    const CMonitoringSubItem* sb = FirstSubItem(b);
    // An item without sub items sorts before one with them; two without tie.
    if (NeedsSubItem(column) && (!sa || !sb)) return (sa ? 1 : 0) - (sb ? 1 : 0);
    switch (column) {
        case kColName: return Sign(a.m_strName.CompareNoCase(b.m_strName));
        case kColId: return Sign(a.m_strId.CompareNoCase(b.m_strId));
        case kColType: return Sign(a.m_strType.CompareNoCase(b.m_strType));
        case kColUniqueId: return CompareUniqueIds(sa->m_strUniqueId, sb->m_strUniqueId);
        case kColClass: return Sign(sa->m_strClassAttr.CompareNoCase(sb->m_strClassAttr));
        case kColNameAttr: return Sign(sa->m_strNameAttr.CompareNoCase(sb->m_strNameAttr));
        case kColIdAttr: return Sign(sa->m_strIdAttr.CompareNoCase(sb->m_strIdAttr));
        case kColTagCount: {
            const size_t na = a.m_SubItems.size(), nb = b.m_SubItems.size();
            return na == nb ? 0 : (na < nb ? -1 : 1);
        }
        default: return 0;
    }
}

void CTaskConstructorModel::SortItems(int column, bool ascending) {
    // Stored at file level, so the choice outlives this model.
    g_nSortColumn = column;
    g_bSortAscending = ascending;
    ReSort();
}

void CTaskConstructorModel::ReSort() {
    // -1 means no sort was ever chosen: the items keep the order they were added in.
    if (g_nSortColumn == -1) return;
    const int column = g_nSortColumn;
    const bool ascending = g_bSortAscending;
    // A stable sort keeps tied rows in their order; descending flips the test rather than
    // reversing, so ties keep their order then too.
    std::stable_sort(m_Items.begin(), m_Items.end(), [column, ascending](const auto& a, const auto& b) {
        const int c = CompareItems(a, b, column);
        return ascending ? c < 0 : c > 0;
    });
}

int CTaskConstructorModel::StoredSortColumn() { return g_nSortColumn; }
bool CTaskConstructorModel::StoredSortAscending() { return g_bSortAscending; }
void CTaskConstructorModel::ResetStoredSort() {
    g_nSortColumn = -1;
    g_bSortAscending = false;
}

// ---- the information tab and markup

CString CTaskConstructorModel::RemoveMarkers(const CString& html) {
    // Removes each mql="..." text through its closing quote, leaving the space before it: <p
    // mql="1-2" id="x"> becomes <p  id="x">. An unclosed quote ends the loop and keeps the rest as
    // it is.
    std::u16string text(html.view());
    static constexpr std::u16string_view kMarker = u"mql=\"";
    for (;;) {
        const size_t p = text.find(kMarker);
        if (p == std::u16string::npos) break;
        const size_t q = text.find(u'"', p + kMarker.size());
        if (q == std::u16string::npos) break;
        text.erase(p, q + 1 - p);
    }
    return CString(std::move(text));
}

CString CTaskConstructorModel::CutSource(const CString& source) {
    // Lengths are in UTF-16 units; a longer source is cut to whole characters within the limit and
    // ends with an ellipsis.
    if (source.GetLength() <= kMaxShownSource) return source;
    // Never between the two halves of a surrogate pair.
    const size_t cut = mq::WholeCharsLength(source.view(), static_cast<size_t>(kMaxShownSource));
    return source.Left(static_cast<int>(cut)) + CString(u"\u2026");
}

CElementInfoRecord CTaskConstructorModel::MakeInfoRecord(const CPageElementInfo& element, const CString& source) {
    CElementInfoRecord record;
    record.uniqueId = element.m_strMql;
    record.classAttr = element.m_strClassName;
    record.idAttr = element.m_strId;
    record.nameAttr = element.m_strName;
    // Markers go before the cut, so the limit counts only text that is shown.
    record.source = CutSource(RemoveMarkers(source));
    return record;
}

// ---- bars

int CTaskConstructorModel::AddressBoxWidth(int clientWidth, int buttonWidth, int frameHeight, int minimum) {
    // The room left after six buttons, two frame heights and 15 pixels, never below the minimum:
    // 760, 24, 4 and 100 give 760 - 144 - 8 - 15 = 593.
    return std::max(minimum, clientWidth - 6 * buttonWidth - 2 * frameHeight - 15);
}

// ---- the picking script's messages

std::optional<CPickMessage> CTaskConstructorModel::ParseMessage(const std::string& json) {
    // The size cap is applied before parsing; parse is called not to throw, so bad JSON comes back
    // discarded and is refused.
    if (json.size() > kMaxMarkup + 4 * kMaxAttribute + 1024) return std::nullopt;
    const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    const auto kind = TextField(message, "kind", 16);
    const auto load = message.find("load");
    if (!kind || load == message.end() || !load->is_number_unsigned()) return std::nullopt;
    CPickMessage out;
    out.load = load->get<uint32_t>();
    const CString& k = *kind;
    if (k == u"ready") {
        const auto count = message.find("count");
        if (count == message.end() || !count->is_number_unsigned()) return std::nullopt;
        out.kind = CPickMessage::EKind::Ready;
        // Large counts are clamped to INT32_MAX rather than wrapped.
        out.count = static_cast<int>(std::min<uint64_t>(count->get<uint64_t>(), INT32_MAX));
        return out;
    }
    if (k == u"leave") {
        out.kind = CPickMessage::EKind::Leave;
        return out;
    }
    // Any other kind is refused.
    if (k != u"hover" && k != u"click") return std::nullopt;
    out.kind = k == u"hover" ? CPickMessage::EKind::Hover : CPickMessage::EKind::Click;
    const auto mql = TextField(message, "mql", kMaxMarker);
    const auto tag = TextField(message, "tag", kMaxTag);
    const auto id = TextField(message, "id", kMaxAttribute);
    const auto cls = TextField(message, "cls", kMaxAttribute);
    const auto name = TextField(message, "name", kMaxAttribute);
    const bool hover = out.kind == CPickMessage::EKind::Hover;
    // A hover carries a shorter markup that goes to the information tab's source; a click's markup
    // becomes the element's outer HTML.
    const auto html = TextField(message, "html", hover ? kMaxHoverSource : kMaxMarkup);
    // Marker and tag must be non-empty; id, class and name may be empty but must be present as
    // text.
    if (!mql || mql->IsEmpty() || !tag || tag->IsEmpty() || !id || !cls || !name || !html) return std::nullopt;
    out.element.m_strMql = *mql;
    out.element.m_strTagName = *tag;
    out.element.m_strId = *id;
    out.element.m_strClassName = *cls;
    out.element.m_strName = *name;
    if (hover)
        out.source = *html;
    else
        out.element.m_strOuterHtml = *html;
    return out;
}

}  // namespace mq::vigilets
