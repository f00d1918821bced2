// One result of a task item's run: a downloaded page, a monitored element of it, the note of
// a stored snapshot or an error. Plug-ins attach these records to items by pointer; the result
// store and a snapshot read back hold them by value.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "ElementText.h"
#include "TaskData.h"
#include "Types.h"
#include "Variant.h"

#include <cstdint>
#include <map>
#include <vector>

enum ResultType : int32_t {
    RESULT_TYPE_UNKNOWN = 0,
    RESULT_TYPE_TEXT = 1,
    RESULT_TYPE_HTML = 2,
    RESULT_TYPE_ERROR = 3,
    RESULT_TYPE_PAGEELEMENT = 4,
};

// Element id -> (value, tag name): the new markup, removed markup and changed texts of a result.
using CChangeMap = std::map<CString, CStringPair>;

// One keyword of a split keyword list.
struct CKeywordItem {
    bool m_bFlag = false;
    CString m_strKeyword;
};
using CKeywordList = std::vector<CKeywordItem>;

class CTaskRunResultData : public CCommonFunctions {
public:
    CTaskRunResultData() = default;
    CTaskRunResultData(const CTaskRunResultData&) = default;
    CTaskRunResultData& operator=(const CTaskRunResultData&) = default;
    CTaskRunResultData(CTaskRunResultData&&) = default;
    CTaskRunResultData& operator=(CTaskRunResultData&&) = default;
    virtual ~CTaskRunResultData() = default;

    // Filled and of a type other than Unknown and Error.
    bool IsValidResult() const;
    // "Unknown", "Text", "PageElement", "Html", "Error" ignoring case; 0 for any other text.
    static int32_t ResultTypeFromName(const CString& name);
    // The text of codes 0-4; empty for any other code.
    static CString ResultTypeToName(int32_t type);

    // Fills the record: type, filled, the value into the second value (`second`) or the first,
    // the texts, the producing item's parameters, success and shown with their "yes"/"no" texts;
    // clears the deleted flag. The other value is left alone.
    void SetResult(int32_t type, const COleVariant& value, bool second, const CString& fileName, const CString& name,
                   const CString& param, const CParamDataMap* itemParams, const CString& shortText, bool success,
                   bool shown);
    // SetResult with type Text.
    void SetTextResult(const COleVariant& value, bool second, const CString& fileName, const CString& name,
                       const CString& param, const CParamDataMap* itemParams, const CString& shortText, bool success,
                       bool shown);
    void SetText(const CString& shortText) { m_strShortText = shortText; }
    void SetValue(bool second, const COleVariant& value);
    COleVariant GetValue(bool second) const { return second ? m_vtValue2 : m_vtValue; }
    void SetElementName(const CString& name) { m_strElementName = name; }
    CString GetFileName() const { return m_strFileName; }
    // Makes the record an error result: type Error, first value emptied, filled, the code set.
    // The error text is replaced only by the overload that takes one.
    void SetError(int32_t code);
    void SetError(int32_t code, const CString& text);

    // Cuts a keyword list at every "\r\n"; empty lines are dropped, duplicates kept. With
    // `lower` each keyword is lower-cased.
    static CKeywordList SplitKeywords(const CString& text, bool lower);

    // Flags for LoadChangesFile.
    enum : int32_t { CHANGES_TEXTS = 1, CHANGES_NEW_HTML = 2, CHANGES_REMOVED_HTML = 4, CHANGES_ALL = 15 };
    // Fills the change maps chosen by `flags` that are still empty from the result's
    // ".ql_changes" file. False when the file is missing, unreadable or not XML.
    bool LoadChangesFile(int32_t flags);

    int32_t m_nType = RESULT_TYPE_UNKNOWN;
    COleVariant m_vtValue;   // first value
    COleVariant m_vtValue2;  // second value
    int32_t m_nErrorCode = 0;
    CString m_strErrorText;
    bool m_bFilled = false;
    CString m_strFileName;  // file name inside the snapshot folder
    CString m_strFullPath;  // folder + file name of a stored result
    CString m_strName;
    CString m_strParam;  // page address, or page and element name; groups results in the store
    CString m_strShortText;
    CString m_strSuccess;                          // "yes" / "no"
    CString m_strShown;                            // "yes" / "no"
    const CParamDataMap* m_pItemParams = nullptr;  // parameters of the producing item, not owned
    CString m_strElementName;
    CString m_strGtid;      // Id of the vigilet whose run produced the result
    CString m_strKeywords;  // one keyword per line
    bool m_bUseKeywordsHighlight = false;
    COLORREF m_crKeywordsHighlight = 0;
    bool m_bIgnoreCharCase = false;
    CElementTextMap m_Tags;  // mql id -> element text
    CString m_strHeadText;
    bool m_bReserved = false;
    COLORREF m_crNewChanges = 0;
    COLORREF m_crRemovedChanges = 0;
    CChangeMap m_NewHtmls;
    CChangeMap m_RemovedHtmls;
    CChangeMap m_ChangesTexts;
    bool m_bSuccess = false;
    bool m_bShown = false;
    bool m_bDeleted = false;  // removed from the archive by the user
    CString m_strPreviousResult;
    CString m_strReserved1;
    CString m_strReserved2;
};
