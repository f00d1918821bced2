// Reading the ".ql_tags" file of a stored result: its "File" element names the result, and each
// "Item" below it is one element record (attributes "id", "tagname", "html") with its text
// pieces in "Values" ("Value" elements with attributes "Value" and "id").
//
// The archive writer writes these files in one plain form. A reader made for exactly that form
// walks the bytes once and notes where each value stands, without building a document tree; any
// file outside that form (comments, CDATA, a document type, entities other than the predefined
// and numeric ones, other elements or nesting, single quotes, bad syntax, ...) is read by the
// XML parser instead, so every file reads exactly as the parser reads it.
#pragma once

#include "CString.h"
#include "ElementText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Where an attribute value stands in the file, as written (escaped); empty when missing.
struct CTagsSpan {
    uint32_t m_nOffset = 0;
    uint32_t m_nLength = 0;
};

// The positions of the items of a tags file in the writer's form.
struct CTagsFileScan {
    struct CItem {
        CTagsSpan m_Id;
        CTagsSpan m_TagName;
        CTagsSpan m_Markup;
        uint32_t m_nFirstValue = 0;  // the item's pieces: m_Values[m_nFirstValue, m_nEndValue)
        uint32_t m_nEndValue = 0;
    };
    struct CValue {
        CTagsSpan m_Text;
        CTagsSpan m_Id;
    };

    CTagsSpan m_FileName;
    std::vector<CItem> m_Items;
    std::vector<CValue> m_Values;
};

// Scans a tags file in the writer's form; false for any other file (read it with the parser).
// Without `withMarkup` the "html" values are passed over unread, as the parser's reading of the
// file without markup does.
bool ScanTagsFile(std::string_view bytes, bool withMarkup, CTagsFileScan& scan);

// An attribute value of a scanned file, its references resolved.
std::string TagsValueUtf8(std::string_view bytes, CTagsSpan span);
CString TagsValue(std::string_view bytes, CTagsSpan span);

// Whether a record's tag name is the body's (ignoring case).
bool IsBodyTagName(const CString& tagName);

// Reads the records of a tags file into `tags` when its "File" names `resultName` (ignoring
// case); the first record of an id wins, the markup is left empty without `withMarkup`. False
// when the file is not XML; true, adding nothing, when it names another result or has no "File".
// ReadTagsFileBytes takes the scan when the file allows it, else the parser;
// ReadTagsFileParsed always the parser.
bool ReadTagsFileBytes(std::string bytes, const CString& resultName, CElementTextMap& tags, bool withMarkup);
bool ReadTagsFileParsed(std::string bytes, const CString& resultName, CElementTextMap& tags, bool withMarkup);

// What change detection reads of the previous snapshot's records: the pieces of the body record
// (the first body in id order), each record's first piece text, and whether a record holds a
// text. A file in the writer's form is kept as it is and each piece read when asked for; any
// other file is read by the parser into a map.
class CPreviousTags {
public:
    CPreviousTags() = default;
    // The id index points into the ids: a copy would point into the original.
    CPreviousTags(const CPreviousTags&) = delete;
    CPreviousTags& operator=(const CPreviousTags&) = delete;
    CPreviousTags(CPreviousTags&&) = default;
    CPreviousTags& operator=(CPreviousTags&&) = default;

    // False when the file is not XML. `allowScan` false always takes the parser.
    bool Read(std::string bytes, const CString& resultName, bool allowScan = true);

    // The texts of the body record's pieces, in order.
    const std::vector<CString>& BodyTexts() const { return m_BodyTexts; }
    // The first piece text of the record `id`; false when there is no such record or it has no pieces.
    bool FirstText(const CString& id, CString& text) const;
    // Whether the record `id` holds a piece with the text `text`.
    bool RecordHolds(const CString& id, const CString& text);

private:
    using CTextSet = std::unordered_set<std::u16string>;

    // Read by the scan: the file, its positions and the record index of each id.
    std::string m_Bytes;
    CTagsFileScan m_Scan;
    std::vector<CString> m_Ids;
    std::unordered_map<std::u16string_view, uint32_t> m_ItemOfId;
    // Read by the parser.
    CElementTextMap m_Map;
    bool m_bScanned = false;

    std::vector<CString> m_BodyTexts;
    std::unordered_map<std::u16string, CTextSet> m_RecordTexts;
};
