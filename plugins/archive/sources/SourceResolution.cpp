/*
 * Works out which run results an item takes from the other items of its vigilet, chosen by a
 * source type code. Flatten lays the vigilet's items out in run order, Selection decides for each
 * result whether it is taken, and CollectSourceResults either walks back from the running item or
 * follows a list of item ids. WhyNothingSelected explains an empty selection: no other item has a
 * valid result, or an item lacks one of the page elements it watches. The source type texts are
 * resource strings registered here.
 */
#include "SourceResolution.h"

#include "MonitoringItem.h"
#include "ResStrings.h"
#include "TaskTypes.h"
#include "Text.h"

#include <exception>

namespace {

// Source type texts by resource id; ParseSourceType and SourceTypeText reach them through
// kSourceTypeStringIds.
const ResStringEntry kStrings[] = {
    {149, u"Previous task"},
    {188, u"All previous tasks"},
    {190, u"Specifed tasks"},
    {553, u"Specifed monitoring element in specifed task"},
    {564, u"All monitoring elements in specifed task"},
    {565, u"All monitoring element in previous task"},
    {567, u"All monitoring element in all previous tasks"},
    {569, u"All previous task with all monitoring elements"},
};

const mq::CResStringRegistrar kRegistrar(kStrings);

// The function-local static registers the table on first use, so a static initialiser in another
// file can call this before kRegistrar has been constructed.
CString ResText(unsigned id) {
    static const mq::CResStringRegistrar registered(
        kStrings);  // also for callers that run during static initialisation
    return LoadResString(id);
}

bool IsIdSeparator(char16_t c) { return c == u',' || c == u';' || c == u' '; }

// The vigilet's items in run order: every top-level item and, right after it, its children.
// The items are the vigilet's own (no copies), so the records taken are the ones attached to them.
struct FlatItems {
    struct Entry {
        int id;
        CTaskData* item;
    };
    std::vector<Entry> order;
    CString vigiletId;
    // Backward walks stop when they meet this id; it is updated only by Append.
    int firstById = 0;  // the smallest id (normally the Global parameters item)

    const Entry* FindEntry(int id) const {
        for (const Entry& e : order)
            if (e.id == id) return &e;
        return nullptr;
    }
    // Index in run order, or -1; only top-level items and their direct children are entries, so
    // deeper items have no position.
    int Position(int id) const {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].id == id) return static_cast<int>(i);
        return -1;
    }
    // An item held as a child of one of the entries (a level deeper than the entries).
    CTaskData* FindChild(int id) const {
        // Searches the children of every entry, and the entries include the first-level children,
        // so this also reaches a top-level item's grandchildren.
        for (const Entry& e : order)
            if (CTaskData* child = e.item->m_Children.Find(id)) return child;
        return nullptr;
    }
    // Entries first, then their children.
    CTaskData* Find(int id) const {
        if (const Entry* e = FindEntry(id)) return e->item;
        return FindChild(id);
    }
};

// Appended in order 5, 1, 3: firstById becomes 5 on the first append, then 1, and stays 1.
void Append(FlatItems& flat, int id, CTaskData* item) {
    if (flat.FindEntry(id)) return;  // an id keeps its first item
    if (flat.order.empty() || id < flat.firstById) flat.firstById = id;
    flat.order.push_back({id, item});
}

// The items are visited by index, each followed by its children. When several global-parameters
// items carry a vigilet Id, the last one read wins.
FlatItems Flatten(CTaskDataMap& items) {
    FlatItems flat;
    for (int i = 0; i < items.GetCount(); ++i) {
        CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry) continue;
        CTaskData& top = entry->second;
        if (top.m_nType == TASK_TYPE_GLOBAL_PARAMETERS)
            if (const CParamData* id = top.FindParam(PARAM_ID_VIGILET_ID)) flat.vigiletId = id->m_strValue;
        Append(flat, entry->first, &top);
        for (int j = 0; j < top.m_Children.GetCount(); ++j)
            if (CTaskDataMap::Entry* child = top.m_Children.FindAt(j)) Append(flat, child->first, &child->second);
    }
    return flat;
}

// Which valid results of an item a source type takes.
struct Selection {
    int code = 0;
    bool pageFlag = false;
    const CParamData* elementName = nullptr;  // parameter 47, for code 3

    // Invalid results are never taken. Example: with the specified-element code and element name
    // "Price", a page-element result named "price" is taken (case is ignored), and so is a page
    // result when pageFlag is set.
    bool Takes(const CTaskRunResultData& r) const {
        if (!r.IsValidResult()) return false;
        const bool element = r.m_nType == RESULT_TYPE_PAGEELEMENT;
        const bool pageAlso = pageFlag && r.m_nType == RESULT_TYPE_HTML;
        switch (code) {
            case SOURCE_PREVIOUS_TASK:
            case SOURCE_ALL_PREVIOUS_TASKS:
            case SOURCE_SPECIFIED_TASKS: return !element;
            case SOURCE_SPECIFIED_ELEMENT_IN_TASKS:
                if (!elementName) return false;
                return (element && r.m_strElementName.CompareNoCase(elementName->m_strValue) == 0) || pageAlso;
            case SOURCE_ALL_ELEMENTS_IN_TASKS:
            case SOURCE_ALL_ELEMENTS_IN_PREVIOUS:
            case SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS: return element || pageAlso;
            case SOURCE_ALL_PREVIOUS_WITH_ELEMENTS: return true;
            default: return false;
        }
    }

    // Appends in the item's own order and skips null entries; nothing is deduplicated, so an item
    // visited twice adds its results twice.
    void TakeFrom(const CTaskData& item, CSourceResultList& out) const {
        if (!item.m_pResults) return;
        for (CTaskRunResultData* r : *item.m_pResults)
            if (r && Takes(*r)) out.push_back(r);
    }
};

bool HasValidResult(const CTaskData& item) {
    if (!item.m_pResults) return false;
    for (const CTaskRunResultData* r : *item.m_pResults)
        if (r && r->IsValidResult()) return true;
    return false;
}

bool HasElementResult(const CTaskData& item, const CString& elementName) {
    if (!item.m_pResults) return false;
    for (const CTaskRunResultData* r : *item.m_pResults)
        if (r && r->IsValidResult() && r->m_nType == RESULT_TYPE_PAGEELEMENT &&
            r->m_strElementName.CompareNoCase(elementName) == 0)
            return true;
    return false;
}

bool HasPageResult(const CTaskData& item) {
    if (!item.m_pResults) return false;
    for (const CTaskRunResultData* r : *item.m_pResults)
        if (r && r->IsValidResult() && r->m_nType == RESULT_TYPE_HTML) return true;
    return false;
}

// The first element the item watches (only `wanted` when given) that its page did not have;
// empty when the item watches no picked elements, has no page or has all of them.
CString MissingPickedElement(const CTaskData& item, const CParamData* wanted, const CString& usePageElementsText) {
    const CParamData* choice = item.FindParam(PARAM_ID_USE_PAGE_ELEMENTS);
    const CParamData* picked = item.FindParam(PARAM_ID_PAGE_ELEMENTS);
    if (!choice || !picked || choice->m_strValue.CompareNoCase(usePageElementsText) != 0 || !HasPageResult(item))
        return CString();
    CMonitoringItemList elements;
    int32_t counter = 0;
    if (!ParseMonitoringItems(picked->m_strValue, elements, counter)) return CString();
    for (const CMonitoringItem& element : elements) {
        if (wanted && element.m_strName.CompareNoCase(wanted->m_strValue) != 0) continue;
        if (!HasElementResult(item, element.m_strName)) return element.m_strName;
    }
    return CString();
}

}  // namespace

// Text matching no source type, ignoring case, falls back to SOURCE_PREVIOUS_TASK.
int CSourceResolution::ParseSourceType(const CString& text) {
    for (int code = 0; code < kSourceTypeCount; ++code)
        if (text.CompareNoCase(ResText(kSourceTypeStringIds[code])) == 0) return code;
    return SOURCE_PREVIOUS_TASK;
}

// A code outside 0..kSourceTypeCount-1 gives an empty text.
CString CSourceResolution::SourceTypeText(int code) {
    if (code < 0 || code >= kSourceTypeCount) return CString();
    return ResText(kSourceTypeStringIds[code]);
}

// Appends to `ids` without clearing it. A separator is added at the end so the last token is read
// too; "3, 7" appends 3 and 7. Only values above zero are kept, and the result is true when at
// least one was.
bool CSourceResolution::ParseTaskIdList(const CString& text, std::vector<int>& ids) {
    if (text.IsEmpty()) return false;
    std::u16string list = text.str();
    if (!IsIdSeparator(list.back())) list += u';';
    bool added = false;
    std::u16string token;
    for (char16_t c : list) {
        if (!IsIdSeparator(c)) {
            token += c;
            continue;
        }
        const int32_t value = mq::Wtol(token);
        if (value > 0) {
            ids.push_back(value);
            added = true;
        }
        token.clear();
    }
    return added;
}

CTaskData* CSourceResolution::FindItemInMap(CTaskDataMap* items, int id) {
    return items ? mq::FindItemInMap(id, *items) : nullptr;
}

// Null or empty map: success with nothing taken. `out` is not cleared first.
bool CSourceResolution::CollectSourceResults(int code, CTaskDataMap* items, int itemId, CSourceResultList& out,
                                             const CString& noText) {
    if (!items || items->GetCount() == 0) return true;

    const FlatItems flat = Flatten(*items);
    const int k = flat.Position(itemId);
    if (k < 0) return false;  // missing, or nested deeper than one level
    const CTaskData& running = *flat.order[static_cast<size_t>(k)].item;

    Selection selection;
    selection.code = code;
    const CParamData* page = running.FindParam(PARAM_ID_SAVE_PAGE_AS_SNAPSHOT);
    // Page results join the element choices unless the save-page parameter is missing or equals
    // `noText`, ignoring case.
    selection.pageFlag = page && page->m_strValue.CompareNoCase(noText) != 0;
    selection.elementName = running.FindParam(PARAM_ID_MONITORING_ELEMENT);

    bool failed = false;
    bool walkedPastStart = false;
    switch (code) {
        case SOURCE_PREVIOUS_TASK:
        case SOURCE_ALL_ELEMENTS_IN_PREVIOUS: {
            // The running item comes first in run order, so nothing precedes it; this counts as
            // success.
            if (k == 0) break;
            const CTaskData* source = nullptr;
            bool metFirst = false;
            // Walks back from the item before the running one, skipping groups, until it finds a
            // non-group source or meets firstById. Example: order [1, group 4, 5, running 6] takes
            // from item 5.
            for (int p = k - 1; p >= 0 && !source && !metFirst; --p) {
                const FlatItems::Entry& e = flat.order[static_cast<size_t>(p)];
                if (e.id == flat.firstById)
                    metFirst = true;
                else if (!mq::IsGroupType(e.item->m_nType))
                    source = e.item;  // groups are passed over
            }
            // Reaching index 0 without a source and without meeting firstById, as with order
            // [group 5, group 7, running 1], fails and leaves the taken results unstamped.
            if (source)
                selection.TakeFrom(*source, out);
            else if (!metFirst)
                failed = walkedPastStart = true;
            break;
        }
        case SOURCE_ALL_PREVIOUS_TASKS:
        case SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS:
        // Every item between firstById and the running item is taken from, groups included; not
        // meeting firstById fails as above.
        case SOURCE_ALL_PREVIOUS_WITH_ELEMENTS: {
            bool metFirst = false;
            for (int p = k - 1; p >= 0 && !metFirst; --p) {
                const FlatItems::Entry& e = flat.order[static_cast<size_t>(p)];
                if (e.id == flat.firstById)
                    metFirst = true;
                else
                    selection.TakeFrom(*e.item, out);
            }
            if (!metFirst) failed = walkedPastStart = true;
            break;
        }
        case SOURCE_SPECIFIED_TASKS:
        case SOURCE_SPECIFIED_ELEMENT_IN_TASKS:
        case SOURCE_ALL_ELEMENTS_IN_TASKS: {
            // Without a task-id parameter the result is success with nothing taken; an unreadable
            // list fails.
            const CParamData* taskIds = running.FindParam(PARAM_ID_TASK_ID);
            if (!taskIds) break;
            std::vector<int> ids;
            if (!ParseTaskIdList(taskIds->m_strValue, ids)) {
                failed = true;
                break;
            }
            // Ids that name no item are skipped silently. An exception while looking one up or
            // taking from it marks failure, but the remaining ids are still processed.
            for (int id : ids) {
                try {
                    if (const CTaskData* item = flat.Find(id)) selection.TakeFrom(*item, out);
                } catch (const std::exception&) {
                    failed = true;
                }
            }
            break;
        }
        default: break;
    }

    // Stamps the vigilet Id on every entry of `out`, including entries that were there before the
    // call.
    if (!walkedPastStart)
        for (CTaskRunResultData* r : out)
            if (r) r->m_strGtid = flat.vigiletId;
    return !failed;
}

// m_bNoPage starts true, and a null map returns it unchanged.
CEmptySelection CSourceResolution::WhyNothingSelected(int code, CTaskDataMap* items, int itemId,
                                                      const CString& usePageElementsText) {
    CEmptySelection why;
    why.m_bNoPage = true;
    if (!items) return why;
    const FlatItems flat = Flatten(*items);
    const CTaskData* running = flat.Find(itemId);
    const CParamData* wanted = running && code == SOURCE_SPECIFIED_ELEMENT_IN_TASKS
                                   ? running->FindParam(PARAM_ID_MONITORING_ELEMENT)
                                   : nullptr;
    // Code 3 without an element name takes no element at all.
    const bool takesElements = (code == SOURCE_SPECIFIED_ELEMENT_IN_TASKS && wanted) ||
                               code == SOURCE_ALL_ELEMENTS_IN_TASKS || code == SOURCE_ALL_ELEMENTS_IN_PREVIOUS ||
                               code == SOURCE_ALL_ELEMENTS_IN_ALL_PREVIOUS;
    // Only items that ran before the running one hold results.
    for (const FlatItems::Entry& e : flat.order) {
        // The first other item with a valid result clears m_bNoPage. Without element codes the
        // loop stops there; otherwise each such item is checked in turn until one lacks an
        // element, and that element's name is kept.
        if (e.id == itemId || !HasValidResult(*e.item)) continue;
        why.m_bNoPage = false;
        if (!takesElements) break;
        why.m_strMissingElement = MissingPickedElement(*e.item, wanted, usePageElementsText);
        if (!why.m_strMissingElement.IsEmpty()) break;
    }
    return why;
}
