/*
 * Reads a download item's page-element settings, turns page and element names into file-name
 * stems, decides from a content type or a body whether a response is a web page, and plans the
 * result file names. CResultNamePlan::Build clears its maps and visits each top-level item, then
 * its children. Plan gives an item's page one name and each element sub-item one name, and Assign
 * picks the first free numbered form of a stem. Names are keyed by the item's address, so PageName
 * and ElementName find only the same objects Build saw.
 */
#include "DownloadItem.h"

#include "CommonFunctions.h"
#include "MessageText.h"
#include "TervaneApp.h"

namespace tervane {

bool ReadPageElements(const CTaskData& item, CMonitoringItemList& elements) {
    elements.clear();
    const CParamData* source = item.FindParam(PARAM_ID_PAGE_ELEMENTS);
    const CParamData* choice = item.FindParam(PARAM_ID_USE_PAGE_ELEMENTS);
    // Returns false with `elements` empty when either parameter is missing, the element text is
    // empty, or the choice equals the "don't use" text, ignoring case.
    if (!source || !choice || source->m_strValue.IsEmpty() ||
        choice->m_strValue.CompareNoCase(Text(IDS_DONT_USE_PAGE_ELEMENTS)) == 0)
        return false;
    // The parser needs a counter, but its value is not used here.
    int32_t counter = 0;
    return ParseMonitoringItems(source->m_strValue, elements, counter) && !elements.empty();
}

CString MakeBaseName(const CString& name) {
    CString base = name;
    // "a.b" becomes "a-b". No length limit applies here; Assign applies it.
    base.Replace(u'.', u'-');
    return CCommonFunctions::MakeValidFileName(base, u"-", SIZE_MAX);
}

CString MakeElementStem(const CString& baseName, const CString& elementName) {
    return baseName + u" - " + CCommonFunctions::MakeValidFileName(elementName, u"_", SIZE_MAX);
}

bool IsWebPage(std::string_view contentType, std::string_view body) {
    // Any text/ type counts, so "text/plain" is a page.
    if (!contentType.empty())
        return contentType == "text/html" || contentType == "application/xhtml+xml" ||
               contentType.rfind("text/", 0) == 0;
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.remove_prefix(3);
    const size_t start = body.find_first_not_of(" \t\r\n\f");
    // Leading blanks are skipped, so " <p>" passes on 'p', while "<", "< p" and "x<p>" do not.
    if (start == std::string_view::npos || body[start] != '<' || start + 1 >= body.size()) return false;
    const char next = body[start + 1];
    return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '!' || next == '?';
}

CString NotAWebPageText(const CString& url, std::string_view contentType) {
    const CString type = contentType.empty() ? CString(u"no content type") : CString::FromUtf8(contentType);
    return CString::Formatted(u"%s is not a web page (%s)", CString(mq::ShortForMessage(url.view())), type);
}

void CResultNamePlan::Build(const CTaskDataMap& items) {
    m_Names.clear();
    m_Taken.clear();
    m_NextNumber.clear();
    for (int i = 0; i < items.GetCount(); ++i) {
        const CTaskDataMap::Entry* entry = items.FindAt(i);
        if (!entry) continue;
        Plan(entry->second);
        const CTaskDataMap& children = entry->second.m_Children;
        for (int j = 0; j < children.GetCount(); ++j)
            if (const CTaskDataMap::Entry* child = children.FindAt(j)) Plan(child->second);
    }
}

void CResultNamePlan::Plan(const CTaskData& item) {
    const CParamData* name = item.FindParam(PARAM_ID_NAME);
    // Only download items with a non-empty name are planned.
    if (item.m_nType != kDownloadTaskType || !name || name->m_strValue.IsEmpty()) return;
    const CString base = MakeBaseName(name->m_strValue);
    m_Names[Key(&item, -1, 0)] = Assign(base);
    CMonitoringItemList elements;
    // The return value is not checked; the loop below runs over whatever the list holds.
    ReadPageElements(item, elements);
    int element = 0;
    for (const CMonitoringItem& monitored : elements) {
        const CString stem = MakeElementStem(base, monitored.m_strName);
        int subItem = 0;
        // One name per sub-item. `element` counts every element, so an element with no sub-items
        // still takes its index.
        for (size_t n = monitored.m_SubItems.size(); n > 0; --n) m_Names[Key(&item, element, subItem++)] = Assign(stem);
        ++element;
    }
}

CString CResultNamePlan::Assign(const CString& stem) {
    CString stemKey = stem;
    stemKey.MakeLower();
    // The counter is kept per lower-case stem across items and calls, so "News" and "news" share
    // one sequence, and a later call starts after the last number given.
    int& number = m_NextNumber[stemKey];
    if (number < 1) number = 1;
    const size_t extensionBytes = CString(kResultExtension).ToUtf8().size();
    for (;; ++number) {
        const CString suffix = number == 1 ? CString() : CString::Formatted(u" (%i)", number);
        // The room left for the stem is 240 bytes minus the 5 of ".html" and the suffix: 235 with
        // no suffix, 231 for " (2)".
        const size_t room = kMaxFileNameBytes - extensionBytes - suffix.ToUtf8().size();
        const CString fileName = CCommonFunctions::MakeValidFileName(stem, u"-", room) + suffix + kResultExtension;
        CString key = fileName;
        key.MakeLower();
        // A truncated stem, or the name of another stem, can already hold this name, so the loop
        // tries higher numbers until the lower-case name is free. A second "News" gives "News
        // (2).html".
        if (m_Taken.insert(key).second) {
            // The next call for this stem starts after the number just given.
            ++number;
            return fileName;
        }
    }
}

CString CResultNamePlan::PageName(const CTaskData* item) const {
    const auto found = m_Names.find(Key(item, -1, 0));
    return found == m_Names.end() ? CString() : found->second;
}

CString CResultNamePlan::ElementName(const CTaskData* item, int element, int subItem) const {
    const auto found = m_Names.find(Key(item, element, subItem));
    return found == m_Names.end() ? CString() : found->second;
}

}  // namespace tervane
