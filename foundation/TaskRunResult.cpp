/*
 * Fills and describes single task run results: one run's typed value or values, file, names and
 * success flags, or an error code. Type codes map to and from texts through registered resource
 * strings, and keyword text is split into keyword items.
 */
#include "TaskRunResult.h"

#include "ResStrings.h"

namespace {

// Resource string ids and their texts; kTypeStringIds picks the ids by type code.
const ResStringEntry kStrings[] = {
    {226, u"Unknown"}, {227, u"Text"}, {228, u"Html"}, {229, u"Error"}, {568, u"PageElement"},
};

const mq::CResStringRegistrar kRegistrar(kStrings);

// The strings of this file, also for a caller that runs before the registrar above
// (another unit's static object).
CString ResText(unsigned id) {
    // The function-local static registers the table on the first call, even when that call comes
    // during another unit's static initialisation, before kRegistrar exists.
    static const mq::CResStringRegistrar registered(kStrings);
    return LoadResString(id);
}

// String ids of the result type texts, by code.
constexpr unsigned kTypeStringIds[] = {226, 227, 228, 229, 568};

}  // namespace

bool CTaskRunResultData::IsValidResult() const {
    // A filled error or unknown result is not valid, and neither is one that was never filled.
    return m_bFilled && m_nType != RESULT_TYPE_UNKNOWN && m_nType != RESULT_TYPE_ERROR;
}

int32_t CTaskRunResultData::ResultTypeFromName(const CString& name) {
    // Compared in the order Unknown, Text, PageElement, Html, Error.
    static constexpr int32_t kOrder[] = {RESULT_TYPE_UNKNOWN, RESULT_TYPE_TEXT, RESULT_TYPE_PAGEELEMENT,
                                         RESULT_TYPE_HTML, RESULT_TYPE_ERROR};
    // Each text is compared ignoring case. A name that matches none also gives
    // RESULT_TYPE_UNKNOWN, the same result as the text for Unknown.
    for (int32_t type : kOrder) {
        if (name.CompareNoCase(ResText(kTypeStringIds[type])) == 0) return type;
    }
    return RESULT_TYPE_UNKNOWN;
}

CString CTaskRunResultData::ResultTypeToName(int32_t type) {
    // The bounds keep the code inside the five-entry kTypeStringIds table.
    if (type < RESULT_TYPE_UNKNOWN || type > RESULT_TYPE_PAGEELEMENT) return CString();
    return ResText(kTypeStringIds[type]);
}

void CTaskRunResultData::SetResult(int32_t type, const COleVariant& value, bool second, const CString& fileName,
                                   const CString& name, const CString& param, const CParamDataMap* itemParams,
                                   const CString& shortText, bool success, bool shown) {
    m_nType = type;
    m_bFilled = true;
    // Only the slot picked by `second` is replaced; the other value keeps what it held.
    SetValue(second, value);
    m_strFileName = fileName;
    m_strName = name;
    m_strParam = param;
    m_strShortText = shortText;
    m_pItemParams = itemParams;
    m_bSuccess = success;
    // Each flag is stored twice, as a bool and as its yes/no text, and both are set together.
    m_strSuccess = BoolToYesNo(success);
    m_bShown = shown;
    m_strShown = BoolToYesNo(shown);
    // Setting a result also clears a deleted mark left from earlier use.
    m_bDeleted = false;
}

void CTaskRunResultData::SetTextResult(const COleVariant& value, bool second, const CString& fileName,
                                       const CString& name, const CString& param, const CParamDataMap* itemParams,
                                       const CString& shortText, bool success, bool shown) {
    SetResult(RESULT_TYPE_TEXT, value, second, fileName, name, param, itemParams, shortText, success, shown);
}

void CTaskRunResultData::SetValue(bool second, const COleVariant& value) {
    COleVariant& target = second ? m_vtValue2 : m_vtValue;
    target.Clear();
    target = value;
}

void CTaskRunResultData::SetError(int32_t code) {
    m_nType = RESULT_TYPE_ERROR;
    // Only the first value is cleared; the second value, the texts and the flags keep their old
    // contents.
    m_vtValue.Clear();
    m_bFilled = true;
    m_nErrorCode = code;
}

void CTaskRunResultData::SetError(int32_t code, const CString& text) {
    // Only this overload sets the error text; SetError(code) keeps whatever text was there before.
    SetError(code);
    m_strErrorText = text;
}

CKeywordList CTaskRunResultData::SplitKeywords(const CString& text, bool lower) {
    CKeywordList items;
    if (text.IsEmpty()) return items;
    const std::u16string_view all = text.view();
    std::size_t start = 0;
    // Splits on CRLF only, so a lone LF stays inside a keyword. For "a\r\n\r\nb" the segments are
    // "a", "" and "b", and the empty one is skipped because its end equals its start.
    while (start <= all.size()) {
        std::size_t end = all.find(u"\r\n", start);
        if (end == std::u16string_view::npos) end = all.size();
        if (end > start) {
            CKeywordItem item;
            item.m_strKeyword = CString(all.substr(start, end - start));
            if (lower) item.m_strKeyword.MakeLower();
            items.push_back(std::move(item));
        }
        // Steps over the two separator units. After the last segment, end is the size, so start
        // passes it and the loop stops, also after a trailing CRLF.
        start = end + 2;
    }
    return items;
}
