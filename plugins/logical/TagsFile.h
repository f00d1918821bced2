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
#include <memory>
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

// A tags file read from its start through a window that slides on: only the part not yet
// taken stays in memory, and only as much is read as a reader asks for.
class CTagsBytes {
public:
    CTagsBytes() = default;
    CTagsBytes(const CTagsBytes&) = delete;
    CTagsBytes& operator=(const CTagsBytes&) = delete;
    ~CTagsBytes();

    // Opens a regular file of at most `maxBytes`; nothing is read yet. False when there is none.
    bool Open(const std::string& path, uint64_t maxBytes);
    // Bytes already in memory: the window holds them all.
    void Assign(std::string_view bytes);

    // The window: the file's bytes from WindowStart() on, as far as they are read.
    std::string_view Window() const { return {m_pBuffer.get(), m_nWindow}; }
    uint64_t WindowStart() const { return m_nStart; }
    // Whether the window reaches the file's end.
    bool Complete() const { return m_nStart + m_nWindow == m_nSize; }
    uint64_t Size() const { return m_nSize; }
    // How far into the file has been read.
    uint64_t ReadBytes() const { return m_nStart + m_nWindow; }

    // Drops the window's first `taken` bytes and reads on, at least as much again as the
    // window then holds; false when the window reached the file's end already. A file that
    // cannot be read further counts as ending there.
    bool Slide(size_t taken);
    // `length` bytes of the file from `offset`; false when they cannot be read.
    bool ReadAt(uint64_t offset, size_t length, std::string& bytes) const;

private:
    void Close();
    // Room for `bytes` bytes in the buffer; the window stays.
    void Reserve(size_t bytes);

    std::unique_ptr<char[]> m_pBuffer;  // the window, then room to read into
    size_t m_nCapacity = 0;
    size_t m_nWindow = 0;
    uint64_t m_nStart = 0;
    uint64_t m_nSize = 0;
    int m_nFd = -1;
};

// What change detection reads of the previous snapshot's records: the pieces of the body record
// (the first body in id order), each record's first piece text, and whether a record holds a
// text.
//
// A file in the writer's form is read lazily: its items stand in ascending id order (the
// writer writes its map in key order), so a question is answered as soon as the items read so
// far settle it, and an unchanged page is compared on the body record near the file's start
// alone. Of each item read only its id, its first piece text and where it stands are kept; its
// other pieces are read again from the file when asked for. Before it answers anything, the
// whole file is checked once, through a window of its own and keeping nothing, for the writer's
// form and for ids that ascend throughout: a file that departs from either anywhere (an id
// renamed by hand, one repeated) is read by the parser instead, so every answer is the parser's,
// and a file the parser refuses gives no records here either. Should the file change under the
// reader after that check, from the first id that does not ascend on it reads the file to its
// end before it chooses the body or takes an id as missing.
class CPreviousTags {
public:
    CPreviousTags();
    ~CPreviousTags();
    // The id index points into the ids: a copy would point into the original.
    CPreviousTags(const CPreviousTags&) = delete;
    CPreviousTags& operator=(const CPreviousTags&) = delete;

    // The tags file at `path` (at most `maxBytes`): false when it cannot be opened. A file that
    // names another result or cannot be read holds no records.
    bool Open(const std::string& path, uint64_t maxBytes, const CString& resultName);
    // The same for a file's bytes in memory; `allowScan` false always takes the parser. False
    // when the parser had to read the file and refused it.
    bool Read(std::string_view bytes, const CString& resultName, bool allowScan = true);

    // The texts of the body record's pieces, in order.
    const std::vector<CString>& BodyTexts();
    // Whether `id` is the key of the body record (whose texts BodyTexts gives).
    bool IsBodyRecord(const CString& id);
    // The first piece text of the record `id`; false when there is no such record or it has no pieces.
    bool FirstText(const CString& id, CString& text);
    // Whether the record `id` holds a piece with the text `text`.
    bool RecordHolds(const CString& id, const CString& text);

    // How far the reading window has come into the file (the check of the whole file aside),
    // and the file's size.
    uint64_t LoadedBytes() const { return m_Bytes.ReadBytes(); }
    uint64_t FileBytes() const { return m_Bytes.Size(); }

private:
    struct CScanState;
    using CTextSet = std::unordered_set<std::u16string>;

    bool Start(const CString& resultName, bool allowScan);
    // Whether the scan takes the file from its head to its end (the head read already).
    bool ScanTakesWholeFile();
    // Reads the whole file by the parser into the map; false when it is not XML.
    bool ParseAll();
    // Scans the next item; false at the file's end or when the scan had to give up (the parser
    // has then read the file).
    bool ScanNext();
    // Scans to the end.
    void ScanAll();
    // The index of the first item of `id`, scanning as far as the ascending ids allow; -1 for none.
    int64_t FindItem(const CString& id);
    void FindBody();
    // The texts of the pieces of the scanned item `index`; false when it cannot be read again.
    bool ItemTexts(uint32_t index, std::vector<CString>& texts);

    CTagsBytes m_Bytes;
    std::string m_strPath;                // of a file opened; empty for bytes in memory
    std::unique_ptr<CScanState> m_pScan;  // set while the file is read by the scan
    CString m_strResultName;
    // Read by the parser.
    CElementTextMap m_Map;
    bool m_bRefused = false;  // the parser refused the file

    bool m_bBodyKnown = false;
    CString m_strBodyId;
    bool m_bHasBody = false;
    std::vector<CString> m_BodyTexts;
    std::unordered_map<std::u16string, CTextSet> m_RecordTexts;
};
