// The program's own scripts for pages shown in its HTML views, and the information templates.
//
// Page elements are known by their tag name and the number in their "mql" attribute. The index
// script takes one pass over a document and answers find(tag, mql) with the first element in
// document order whose tag and mql match, ignoring case. Scripts are built from a body that runs
// with `find` and `data` in scope: `data` is the JSON payload, encoded so that no value of it can
// end the script or a script element (ASCII only, "</" written "<\/").
//
// The information templates (458 a stored result page, 461 a vigilet, 462 a web address, 459
// nothing to show) carry eight placeholder elements; their values are recorded as text (kind 1
// element changes) before the template loads and put in once it has.
#pragma once

#include "CString.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CTaskRunResultData;

namespace mq::ui {

class CHtmlCtrlExView;

// The eight texts the information pane shows.
struct CInfoRecord {
    CString m_strName;
    CString m_strFileName;
    CString m_strCreated;
    CString m_strId;
    CString m_strDescription;
    CString m_strUrl;
    CString m_strLastRun;
    CString m_strNextRun;
};

// The placeholder element ids, in the record's order.
inline constexpr std::array<const char16_t*, 8> kInfoPlaceholderIds = {
    u"%name%", u"%filename%", u"%created%", u"%id%", u"%descr%", u"%url%", u"%last_run%", u"%next_run%"};

// The most characters of one value the pane is given: more than any name, address, file name or
// description the program writes. A longer value, from a file written by hand, is cut there and
// ends with "...", so that the page takes it as quickly as any other.
inline constexpr std::size_t kInfoValueChars = 4096;

// Each placeholder id with its value from `record`, cut to kInfoValueChars; every value empty
// without a record.
std::array<std::pair<CString, CString>, 8> InfoTemplateValues(const CInfoRecord* record);
// The template to show: `templateId`, or "No information" (459) without a record.
int InfoTemplateToShow(int templateId, const CInfoRecord* record);
// Records the eight values in `view` as text changes and loads the template the two give.
void ShowInfoTemplate(CHtmlCtrlExView& view, int templateId, const CInfoRecord* record);

// `value` as a JSON text that can stand anywhere in a script: ASCII only, invalid UTF-8 as
// U+FFFD, "</" written "<\/".
std::string ScriptJson(const nlohmann::json& value);

// A function expression of one document that indexes its [mql] elements and returns find(tag,
// mql) (null when none); find.changed() tells it that the document was changed, so an element
// found detached or not found makes it index the document once more.
std::string_view MqlIndexFunction();

// A complete script: `body` runs as a function of (find, data) over the document shown, `data`
// being `payload`; the script's value is the body's return value.
std::string BuildPageScript(std::string_view body, const nlohmann::json& payload);

// What the archived page view marks on a stored page.
struct CPageMarks {
    struct CChange {
        CString tag;
        CString mql;
        CString html;  // the new markup; a table cell is framed instead
    };
    std::vector<CChange> changes;  // in the change map's key order
    CString newColor;              // "#rrggbb"
    std::vector<CString> keywords;
    bool wrap = false;  // wrap each occurrence, or unwrap the element enclosing it
    CString keywordColor;
};

// The marks of a result: its new-markup changes with their tag names, the new-changes colour,
// its keywords split with the ignore-case flag, the highlight flag and the keyword colour.
CPageMarks MarksFromResult(const CTaskRunResultData& result);

// The script that marks `marks` on the document shown. Its value is the JSON text
// {"changed": n, "keywords": m}: the elements framed or replaced and the occurrences marked.
std::string BuildMarkingScript(const CPageMarks& marks);

}  // namespace mq::ui
