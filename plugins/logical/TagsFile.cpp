#include "TagsFile.h"

#include "CommonFunctions.h"
#include "Text.h"
#include "Xml.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

namespace {

// ---------------------------------------------------------------------------------------
// The scan of the writer's form

// How the scan treats each byte inside an attribute value.
enum ValueByte : uint8_t {
    kPlain,      // copied as it is
    kQuote,      // ends the value
    kReference,  // starts a reference
    kRefused,    // a control character, '<', '>' or a byte no UTF-8 sequence starts with
    kLead2,      // starts a sequence of two bytes
    kLead3,
    kLead4,
};

constexpr std::array<uint8_t, 256> MakeValueBytes() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == '<' || c == '>')
            table[c] = kRefused;
        else if (c == '"')
            table[c] = kQuote;
        else if (c == '&')
            table[c] = kReference;
        else if (c < 0x80)
            table[c] = kPlain;
        else if (c >= 0xC2 && c <= 0xDF)
            table[c] = kLead2;
        else if (c >= 0xE0 && c <= 0xEF)
            table[c] = kLead3;
        else if (c >= 0xF0 && c <= 0xF4)
            table[c] = kLead4;
        else
            table[c] = kRefused;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kValueBytes = MakeValueBytes();

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }
bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The five predefined entities and what they stand for.
constexpr std::pair<std::string_view, char> kEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

// A character reference "&#xHEX;" or "&#DEC;" at the start of `text`: its length and code point,
// or 0 when it is not one the scan takes (no digits, too many, a surrogate, past U+10FFFF). A
// reference to NUL is taken: the writer writes a text's NUL so, and it reads back as U+0000.
size_t CharacterReference(std::string_view text, uint32_t& codePoint) {
    if (text.size() < 4 || text[0] != '&' || text[1] != '#') return 0;
    const bool hex = text[2] == 'x';
    const size_t first = hex ? 3 : 2;
    const size_t maxDigits = hex ? 8 : 9;  // the parser's arithmetic stays exact below these
    uint32_t value = 0;
    size_t i = first;
    for (; i < text.size() && i - first < maxDigits; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) return 0;
    }
    if (i == first || i >= text.size() || text[i] != ';') return 0;
    if (value >= 0xD800 && value <= 0xDFFF) return 0;
    codePoint = value;
    return i + 1;
}

// A predefined entity or a character reference at the start of `text`: its length, 0 for none.
size_t Reference(std::string_view text) {
    for (const auto& [entity, c] : kEntities)
        if (text.starts_with(entity)) return entity.size();
    uint32_t codePoint;
    return CharacterReference(text, codePoint);
}

// One walk over a tags file in the writer's form:
//   [<?xml name="value" ... ?>] <Root ...> <File ...> (<Item ...> <Values ...> (<Value ... />)*
//   </Values> </Item>)* </File> </Root>
// where "File", "Values" may be empty elements and "Item" may be one, white space (space, tab,
// line ends) stands between the tags, and attribute values are double-quoted, valid UTF-8
// without control characters, '<' or '>', with the predefined entities and character references
// only. Every step returns false on anything else.
class CTagsScanner {
public:
    CTagsScanner(bool withMarkup, CTagsFileScan& scan) : m_bWithMarkup(withMarkup), m_Scan(scan) {}

    // The bytes read so far, the start of the file; `complete` when they are all of it. A step
    // that runs into the end of incomplete bytes fails: rewind, give more bytes and try again.
    void SetBytes(std::string_view bytes, bool complete) {
        m_Bytes = bytes;
        m_bComplete = complete;
    }

    // Where the scan stands, to go back to.
    struct Mark {
        size_t m_nPos;
        size_t m_nValues;
    };
    Mark Here() const { return {m_nPos, m_Scan.m_Values.size()}; }
    void Rewind(Mark mark) {
        m_nPos = mark.m_nPos;
        m_Scan.m_Values.resize(mark.m_nValues);
    }

    // The declaration, the root's start tag and the "File" start tag.
    bool Head() {
        SkipSpace();
        if (Rest().starts_with("<?") && !Declaration()) return false;
        SkipSpace();
        std::string_view root;
        if (!StartTag(root)) return false;
        Attributes attributes;
        if (ReadAttributes(attributes) != kOpen) return false;
        SkipSpace();
        if (!StartTagNamed("File")) return false;
        Attributes file;
        const TagEnd end = ReadAttributes(file);
        if (end == kFailed) return false;
        m_Root = root;
        m_Scan.m_FileName = file.Find("filename");
        m_bFileOpen = end == kOpen;
        return true;
    }

    enum class Step { kItem, kEnd, kFailed };
    // The next item, appended to the scan, or the end of the file and the root, then nothing.
    Step Next() {
        SkipSpace();
        if (m_bFileOpen) {
            if (!Rest().starts_with("</")) return Item() ? Step::kItem : Step::kFailed;
            if (!EndTag("File")) return Step::kFailed;
            SkipSpace();
        }
        if (!EndTag(m_Root)) return Step::kFailed;
        SkipSpace();
        return m_bComplete && m_nPos == m_Bytes.size() ? Step::kEnd : Step::kFailed;
    }

    // Takes the bytes as items of an open "File" element (one read again on its own).
    void InFile() { m_bFileOpen = true; }

    // The root's name, once the head is read.
    std::string_view Root() const { return m_Root; }

    bool Run() {
        if (m_Bytes.size() > UINT32_MAX || !Head()) return false;
        for (;;) {
            switch (Next()) {
                case Step::kItem: break;
                case Step::kEnd: return true;
                case Step::kFailed: return false;
            }
        }
    }

private:
    enum TagEnd { kFailed, kOpen, kEmpty };
    struct Attribute {
        std::string_view m_Name;
        CTagsSpan m_Value;
    };
    // The attributes of one start tag; more than the writer ever writes is refused.
    struct Attributes {
        std::array<Attribute, 8> m_List;
        size_t m_nCount = 0;
        CTagsSpan Find(std::string_view name) const {
            for (size_t i = 0; i < m_nCount; ++i)
                if (m_List[i].m_Name == name) return m_List[i].m_Value;
            return {};
        }
    };

    std::string_view Rest() const { return m_Bytes.substr(m_nPos); }
    void SkipSpace() {
        while (m_nPos < m_Bytes.size() && IsSpace(m_Bytes[m_nPos])) ++m_nPos;
    }
    bool Take(char c) {
        if (m_nPos >= m_Bytes.size() || m_Bytes[m_nPos] != c) return false;
        ++m_nPos;
        return true;
    }
    bool Name(std::string_view& name) {
        const size_t start = m_nPos;
        if (m_nPos >= m_Bytes.size() || !IsNameStart(m_Bytes[m_nPos])) return false;
        while (m_nPos < m_Bytes.size() && IsNameChar(m_Bytes[m_nPos])) ++m_nPos;
        name = m_Bytes.substr(start, m_nPos - start);
        return true;
    }
    // "<name", the name returned.
    bool StartTag(std::string_view& name) { return Take('<') && Name(name); }
    // "<name" with the name given.
    bool StartTagNamed(std::string_view expected) {
        std::string_view name;
        return StartTag(name) && name == expected;
    }
    // "</name" followed by optional white space and ">".
    bool EndTag(std::string_view name) {
        if (!Rest().starts_with("</") || Rest().substr(2, name.size()) != name) return false;
        m_nPos += 2 + name.size();
        SkipSpace();
        return Take('>');
    }

    // The attributes of a start tag up to its ">" (kOpen) or "/>" (kEmpty).
    TagEnd ReadAttributes(Attributes& attributes) {
        for (;;) {
            SkipSpace();
            if (Take('>')) return kOpen;
            if (Take('/')) return Take('>') ? kEmpty : kFailed;
            Attribute attribute;
            if (!Name(attribute.m_Name)) return kFailed;
            SkipSpace();
            if (!Take('=')) return kFailed;
            SkipSpace();
            if (!Take('"')) return kFailed;
            const bool passOver = !m_bWithMarkup && attribute.m_Name == "html";
            if (!(passOver ? PassOverValue(attribute.m_Value) : Value(attribute.m_Value))) return kFailed;
            for (size_t i = 0; i < attributes.m_nCount; ++i)
                if (attributes.m_List[i].m_Name == attribute.m_Name) return kFailed;  // the parser refuses repeats
            if (attributes.m_nCount == attributes.m_List.size()) return kFailed;
            attributes.m_List[attributes.m_nCount++] = attribute;
        }
    }

    // A value after its opening quote, up to and including the closing one.
    bool Value(CTagsSpan& span) {
        const size_t start = m_nPos;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_Bytes.data());
        const size_t size = m_Bytes.size();
        size_t p = m_nPos;
        for (;;) {
            while (p < size && kValueBytes[bytes[p]] == kPlain) ++p;
            if (p >= size) return false;
            switch (kValueBytes[bytes[p]]) {
                case kQuote:
                    span = {static_cast<uint32_t>(start), static_cast<uint32_t>(p - start)};
                    m_nPos = p + 1;
                    return true;
                case kReference: {
                    const size_t length = Reference(m_Bytes.substr(p, 16));
                    if (length == 0) return false;
                    p += length;
                    break;
                }
                case kLead2:
                    if (p + 1 >= size || !IsContinuation(bytes[p + 1])) return false;
                    p += 2;
                    break;
                case kLead3: {
                    if (p + 2 >= size) return false;
                    const unsigned char lead = bytes[p], second = bytes[p + 1];
                    if (!IsContinuation(second) || !IsContinuation(bytes[p + 2])) return false;
                    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return false;
                    p += 3;
                    break;
                }
                case kLead4: {
                    if (p + 3 >= size) return false;
                    const unsigned char lead = bytes[p], second = bytes[p + 1];
                    if (!IsContinuation(second) || !IsContinuation(bytes[p + 2]) || !IsContinuation(bytes[p + 3]))
                        return false;
                    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return false;
                    p += 4;
                    break;
                }
                default: return false;
            }
        }
    }

    // A value that is not read: it ends at the next double quote, whatever it holds.
    bool PassOverValue(CTagsSpan& span) {
        const size_t end = m_Bytes.find('"', m_nPos);
        if (end == std::string_view::npos) return false;
        span = {};
        m_nPos = end + 1;
        return true;
    }

    // "<?xml" with simple attributes of the declaration, then "?>".
    bool Declaration() {
        if (!Rest().starts_with("<?xml")) return false;
        m_nPos += 5;
        for (;;) {
            const size_t before = m_nPos;
            SkipSpace();
            if (Rest().starts_with("?>")) {
                m_nPos += 2;
                return true;
            }
            if (m_nPos == before) return false;
            std::string_view name;
            if (!Name(name) || (name != "version" && name != "encoding" && name != "standalone")) return false;
            if (!Take('=') || !Take('"')) return false;
            while (m_nPos < m_Bytes.size() && (IsNameChar(m_Bytes[m_nPos]) && m_Bytes[m_nPos] != ':')) ++m_nPos;
            if (!Take('"')) return false;
        }
    }

    bool Item() {
        if (!StartTagNamed("Item")) return false;
        Attributes attributes;
        const TagEnd end = ReadAttributes(attributes);
        if (end == kFailed) return false;
        CTagsFileScan::CItem item;
        item.m_Id = attributes.Find("id");
        item.m_TagName = attributes.Find("tagname");
        item.m_Markup = attributes.Find("html");
        item.m_nFirstValue = item.m_nEndValue = static_cast<uint32_t>(m_Scan.m_Values.size());
        if (end == kOpen) {
            SkipSpace();
            if (!Values()) return false;
            item.m_nEndValue = static_cast<uint32_t>(m_Scan.m_Values.size());
            SkipSpace();
            if (!EndTag("Item")) return false;
        }
        m_Scan.m_Items.push_back(item);
        return true;
    }

    bool Values() {
        if (!StartTagNamed("Values")) return false;
        Attributes attributes;
        const TagEnd end = ReadAttributes(attributes);
        if (end == kFailed) return false;
        if (end == kEmpty) return true;
        for (;;) {
            SkipSpace();
            if (Rest().starts_with("</")) return EndTag("Values");
            if (WrittenValue()) continue;
            if (!StartTagNamed("Value")) return false;
            Attributes value;
            if (ReadAttributes(value) != kEmpty) return false;
            m_Scan.m_Values.push_back({value.Find("Value"), value.Find("id")});
        }
    }

    // A piece exactly as the writer writes it, <Value Value="..." id="..." />, taken without
    // the general reading of its attributes; false, having taken nothing, for any other form.
    bool WrittenValue() {
        constexpr std::string_view kStart = "<Value Value=\"", kId = " id=\"", kEnd = " />";
        if (!Rest().starts_with(kStart)) return false;
        const size_t start = m_nPos;
        m_nPos += kStart.size();
        CTagsSpan text, id;
        if (Value(text) && Rest().starts_with(kId)) {
            m_nPos += kId.size();
            if (Value(id) && Rest().starts_with(kEnd)) {
                m_nPos += kEnd.size();
                m_Scan.m_Values.push_back({text, id});
                return true;
            }
        }
        m_nPos = start;
        return false;
    }

    std::string_view m_Bytes;
    bool m_bComplete = true;
    size_t m_nPos = 0;
    bool m_bWithMarkup;
    CTagsFileScan& m_Scan;
    std::string m_Root;
    bool m_bFileOpen = false;  // "File" has a start tag, not an empty element
};

// ---------------------------------------------------------------------------------------
// The parser's reading

// Copies an XML document with the values of the attributes named `name` emptied, so that the
// parser does not have to read them. False, with `out` undefined, for anything the scan does
// not fully understand (an unquoted value, a document type with an internal subset, an
// unterminated construct): the caller then parses the document as it is.
bool DropAttributeValues(std::string_view xml, std::string_view name, std::string& out) {
    out.clear();
    out.reserve(xml.size());
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Copies up to and including `close`, found from `from`; false when it is missing.
    const auto copyThrough = [&](size_t& pos, size_t from, std::string_view close) {
        const size_t end = xml.find(close, from);
        if (end == std::string_view::npos) return false;
        out.append(xml.substr(pos, end + close.size() - pos));
        pos = end + close.size();
        return true;
    };
    size_t pos = 0;
    while (pos < xml.size()) {
        const size_t open = xml.find('<', pos);
        if (open == std::string_view::npos) {
            out.append(xml.substr(pos));
            break;
        }
        out.append(xml.substr(pos, open - pos));
        pos = open;
        const std::string_view rest = xml.substr(open);
        bool ok = true;
        if (rest.starts_with("<!--"))
            ok = copyThrough(pos, open + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            ok = copyThrough(pos, open + 9, "]]>");
        else if (rest.starts_with("<?"))
            ok = copyThrough(pos, open + 2, "?>");
        else if (rest.starts_with("<!")) {
            const size_t end = xml.find('>', open);
            if (end == std::string_view::npos || xml.substr(open, end - open).find('[') != std::string_view::npos)
                return false;
            ok = copyThrough(pos, open, ">");
        } else if (rest.starts_with("</"))
            ok = copyThrough(pos, open, ">");
        else {
            // A start tag: its name, then attributes name="value" or name='value'.
            size_t p = open + 1;
            while (p < xml.size() && !isSpace(xml[p]) && xml[p] != '>' && xml[p] != '/') ++p;
            for (;;) {
                while (p < xml.size() && isSpace(xml[p])) ++p;
                if (p >= xml.size()) return false;
                if (xml[p] == '>' || xml[p] == '/') break;
                const size_t nameStart = p;
                while (p < xml.size() && !isSpace(xml[p]) && xml[p] != '=' && xml[p] != '>' && xml[p] != '/') ++p;
                const std::string_view attribute = xml.substr(nameStart, p - nameStart);
                while (p < xml.size() && isSpace(xml[p])) ++p;
                if (p >= xml.size() || xml[p] != '=') return false;
                ++p;
                while (p < xml.size() && isSpace(xml[p])) ++p;
                if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) return false;
                const char quote = xml[p];
                const size_t valueEnd = xml.find(quote, p + 1);
                if (valueEnd == std::string_view::npos) return false;
                if (attribute == name) {
                    out.append(xml.substr(pos, p + 1 - pos));
                    pos = valueEnd;  // the closing quote is copied with what follows
                }
                p = valueEnd + 1;
            }
            ok = copyThrough(pos, p, ">");
        }
        if (!ok) return false;
    }
    return true;
}

// The records of a scanned file, added to `tags` (the first of an id wins).
void AddScannedRecords(std::string_view bytes, const CTagsFileScan& scan, CElementTextMap& tags, bool withMarkup) {
    for (const CTagsFileScan::CItem& item : scan.m_Items) {
        CElementText record;
        record.m_strTagName = TagsValue(bytes, item.m_TagName);
        if (withMarkup) record.m_strMarkup = CElementMarkup::FromUtf8(TagsValueUtf8(bytes, item.m_Markup));
        std::vector<CStringPair> pieces;
        pieces.reserve(item.m_nEndValue - item.m_nFirstValue);
        for (uint32_t v = item.m_nFirstValue; v < item.m_nEndValue; ++v)
            pieces.emplace_back(TagsValue(bytes, scan.m_Values[v].m_Text), TagsValue(bytes, scan.m_Values[v].m_Id));
        record.m_Pieces = CElementTextPieces(std::move(pieces));
        tags.emplace(TagsValue(bytes, item.m_Id), std::move(record));
    }
}

// The attribute `name` of `element` as a text, whole: a NUL the parser read from a reference
// stays in it, as in the scan's reading. Empty when it is missing.
CString AttributeText(const TiXmlElement* element, const char* name) {
    const std::string* value = element->Attribute(std::string(name));
    return value ? CString::FromUtf8(*value) : CString();
}

}  // namespace

bool IsBodyTagName(const CString& tagName) { return tagName.CompareNoCase(u"body") == 0; }

bool ScanTagsFile(std::string_view bytes, bool withMarkup, CTagsFileScan& scan) {
    scan = CTagsFileScan();
    CTagsScanner scanner(withMarkup, scan);
    scanner.SetBytes(bytes, true);
    return scanner.Run();
}

std::string TagsValueUtf8(std::string_view bytes, CTagsSpan span) {
    const std::string_view value = bytes.substr(span.m_nOffset, span.m_nLength);
    std::string out;
    out.reserve(value.size());
    size_t pos = 0;
    for (;;) {
        const size_t amp = value.find('&', pos);
        out.append(value.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos));
        if (amp == std::string_view::npos) return out;
        const std::string_view rest = value.substr(amp);
        uint32_t codePoint = 0;
        size_t length = CharacterReference(rest, codePoint);
        if (length != 0) {
            mq::AppendUtf8(out, codePoint);
        } else {
            for (const auto& [entity, c] : kEntities) {
                if (!rest.starts_with(entity)) continue;
                out += c;
                length = entity.size();
                break;
            }
        }
        if (length == 0) {  // the scan lets no other '&' through; taken as it stands
            out += '&';
            length = 1;
        }
        pos = amp + length;
    }
}

CString TagsValue(std::string_view bytes, CTagsSpan span) {
    const std::string_view value = bytes.substr(span.m_nOffset, span.m_nLength);
    if (value.find('&') != std::string_view::npos) return CCommonFunctions::FromUtf8(TagsValueUtf8(bytes, span));
    return CCommonFunctions::FromUtf8(value);
}

bool ReadTagsFileParsed(std::string bytes, const CString& resultName, CElementTextMap& tags, bool withMarkup) {
    TiXmlDocument doc;
    {
        // The markup makes up most of a tags file; without it the parser has far less to read.
        std::string withoutMarkup;
        if (!withMarkup && DropAttributeValues(bytes, "html", withoutMarkup)) bytes.swap(withoutMarkup);
        withoutMarkup = std::string();
        doc.SetTabSize(0);  // no line and column tracking: tags files are large
        if (!mq::ParseXml(doc, bytes)) return false;
    }

    const TiXmlElement* root = doc.FirstChildElement();
    const TiXmlElement* file = root ? root->FirstChildElement("File") : nullptr;
    if (!file) return true;
    if (AttributeText(file, "filename").CompareNoCase(resultName) != 0) return true;
    try {
        for (const TiXmlElement* item = file->FirstChildElement("Item"); item; item = item->NextSiblingElement()) {
            CElementText record;
            record.m_strTagName = AttributeText(item, "tagname");
            if (withMarkup) record.m_strMarkup = AttributeText(item, "html");
            if (const TiXmlElement* values = item->FirstChildElement("Values")) {
                for (const TiXmlElement* value = values->FirstChildElement("Value"); value;
                     value = value->NextSiblingElement())
                    record.m_Pieces.emplace_back(AttributeText(value, "Value"), AttributeText(value, "id"));
            }
            tags.emplace(AttributeText(item, "id"), std::move(record));
        }
    } catch (const std::exception&) {
        // What was read stays.
    }
    return true;
}

bool ReadTagsFileBytes(std::string bytes, const CString& resultName, CElementTextMap& tags, bool withMarkup) {
    CTagsFileScan scan;
    if (!ScanTagsFile(bytes, withMarkup, scan))
        return ReadTagsFileParsed(std::move(bytes), resultName, tags, withMarkup);
    if (TagsValue(bytes, scan.m_FileName).CompareNoCase(resultName) != 0) return true;
    try {
        AddScannedRecords(bytes, scan, tags, withMarkup);
    } catch (const std::exception&) {
        // What was read stays.
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The bytes, loaded as far as asked

CTagsBytes::~CTagsBytes() { Close(); }

void CTagsBytes::Close() {
    if (m_nFd >= 0) ::close(m_nFd);
    m_nFd = -1;
}

bool CTagsBytes::Open(const std::string& path, uint64_t maxBytes) {
    Close();
    m_nWindow = 0;
    m_nStart = m_nSize = 0;
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    m_nFd = fd;
    m_nSize = static_cast<uint64_t>(st.st_size);
    return true;
}

void CTagsBytes::Assign(std::string_view bytes) {
    Close();
    m_nWindow = 0;
    Reserve(bytes.size());
    if (!bytes.empty()) std::memcpy(m_pBuffer.get(), bytes.data(), bytes.size());
    m_nWindow = bytes.size();
    m_nStart = 0;
    m_nSize = bytes.size();
}

void CTagsBytes::Reserve(size_t bytes) {
    if (bytes <= m_nCapacity) return;
    const size_t capacity = std::max(bytes, m_nCapacity * 2);
    // Not cleared: only what is read in becomes part of the window.
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (m_nWindow > 0) std::memcpy(grown.get(), m_pBuffer.get(), m_nWindow);
    m_pBuffer = std::move(grown);
    m_nCapacity = capacity;
}

bool CTagsBytes::Slide(size_t taken) {
    constexpr size_t kFirstRead = 64 * 1024;
    if (Complete()) return false;
    taken = std::min(taken, m_nWindow);
    if (taken > 0) std::memmove(m_pBuffer.get(), m_pBuffer.get() + taken, m_nWindow - taken);
    m_nStart += taken;
    m_nWindow -= taken;
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(m_nSize - m_nStart - m_nWindow, std::max(m_nWindow, kFirstRead)));
    Reserve(m_nWindow + want);
    size_t done = 0;
    while (done < want) {
        const ssize_t n = ::read(m_nFd, m_pBuffer.get() + m_nWindow + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_nSize = m_nStart + m_nWindow + done;  // shorter than it was, or unreadable from here
            break;
        }
        done += static_cast<size_t>(n);
    }
    m_nWindow += done;
    return true;
}

bool CTagsBytes::ReadAt(uint64_t offset, size_t length, std::string& bytes) const {
    if (offset >= m_nStart && offset + length <= m_nStart + m_nWindow) {
        bytes.assign(Window().substr(static_cast<size_t>(offset - m_nStart), length));
        return true;
    }
    if (m_nFd < 0) return false;
    bytes.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_nFd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The previous snapshot's records

namespace {

// Whether a tag name value as written reads as the body's.
bool IsBodyTagValue(std::string_view window, CTagsSpan span) {
    const std::string_view value = window.substr(span.m_nOffset, span.m_nLength);
    if (value.find('&') == std::string_view::npos) return mq::EqualsNoCaseAscii(value, "body");
    return IsBodyTagName(TagsValue(window, span));
}

// The id of an item as written, kept while the window slides on.
class CWrittenId {
public:
    // Whether `next` (in `window`) sorts after the id kept, as the ids compare once read; then
    // `next` is kept. The first id ascends.
    bool Ascends(std::string_view window, CTagsSpan next) {
        const std::string_view raw = window.substr(next.m_nOffset, next.m_nLength);
        // Plain ASCII compares byte by byte as its UTF-16 code units do.
        const bool plain = std::all_of(raw.begin(), raw.end(),
                                       [](char c) { return c != '&' && static_cast<unsigned char>(c) < 0x80; });
        bool ascends = true;
        if (m_bKept) {
            if (plain && m_bPlain)
                ascends = std::string_view(m_strRaw) < raw;
            else
                ascends = TagsValue(m_strRaw, {0, static_cast<uint32_t>(m_strRaw.size())}) < TagsValue(window, next);
        }
        m_strRaw.assign(raw);
        m_bPlain = plain;
        m_bKept = true;
        return ascends;
    }

private:
    std::string m_strRaw;
    bool m_bPlain = false;
    bool m_bKept = false;
};

}  // namespace

// What is kept of a scanned item.
struct CScannedItem {
    uint64_t m_nOffset = 0;  // where it stands in the file
    uint32_t m_nLength = 0;
    CTagsSpan m_FirstText;  // in the kept texts, as written
    bool m_bHasPieces = false;
    bool m_bBody = false;
};

struct CPreviousTags::CScanState {
    CTagsFileScan m_Scan;  // of the item being scanned
    CTagsScanner m_Scanner{false, m_Scan};
    std::vector<CScannedItem> m_Items;
    std::string m_FirstTexts;   // the first piece texts of the items, as written
    std::deque<CString> m_Ids;  // of each item; the index points into them
    std::unordered_map<std::u16string_view, uint32_t> m_ItemOfId;
    bool m_bEnded = false;     // every item is scanned
    bool m_bAscending = true;  // every id scanned is greater than the one before it
};

CPreviousTags::CPreviousTags() = default;
CPreviousTags::~CPreviousTags() = default;

bool CPreviousTags::Open(const std::string& path, uint64_t maxBytes, const CString& resultName) {
    m_strPath = path;
    if (!m_Bytes.Open(path, maxBytes)) return false;
    Start(resultName, true);
    return true;
}

bool CPreviousTags::Read(std::string_view bytes, const CString& resultName, bool allowScan) {
    m_strPath.clear();
    m_Bytes.Assign(bytes);
    return Start(resultName, allowScan);
}

bool CPreviousTags::Start(const CString& resultName, bool allowScan) {
    m_strResultName = resultName;
    if (!allowScan || m_Bytes.Size() > UINT32_MAX) return ParseAll();
    m_pScan = std::make_unique<CScanState>();
    CTagsScanner& scanner = m_pScan->m_Scanner;
    for (;;) {
        scanner.SetBytes(m_Bytes.Window(), m_Bytes.Complete());
        if (scanner.Head()) break;
        scanner.Rewind({0, 0});
        if (!m_Bytes.Slide(0)) return ParseAll();
    }
    if (TagsValue(m_Bytes.Window(), m_pScan->m_Scan.m_FileName).CompareNoCase(resultName) != 0) {
        m_pScan.reset();  // another result's records: none of them
        return true;
    }
    // A file that departs from the writer's form anywhere, also past what its questions will
    // need, is read whole now, by the parser, which may refuse it.
    if (!ScanTakesWholeFile()) return ParseAll();
    return true;
}

bool CPreviousTags::ScanTakesWholeFile() {
    CTagsBytes own;
    CTagsBytes* bytes = &m_Bytes;
    if (!m_Bytes.Complete()) {
        if (m_strPath.empty() || !own.Open(m_strPath, m_Bytes.Size()) || own.Size() != m_Bytes.Size()) return false;
        bytes = &own;
    }
    CTagsFileScan scan;
    CTagsScanner scanner(false, scan);
    for (;;) {
        scanner.SetBytes(bytes->Window(), bytes->Complete());
        if (scanner.Head()) break;
        scanner.Rewind({0, 0});
        if (bytes == &m_Bytes || !own.Slide(0)) return false;
    }
    // The lazy answers rest on ids that ascend: a file whose order breaks anywhere is the parser's.
    CWrittenId previous;
    for (;;) {
        const CTagsScanner::Mark mark = scanner.Here();
        switch (scanner.Next()) {
            case CTagsScanner::Step::kItem:
                if (!previous.Ascends(bytes->Window(), scan.m_Items.back().m_Id)) return false;
                scan.m_Items.clear();
                scan.m_Values.clear();
                continue;
            case CTagsScanner::Step::kEnd: return true;
            case CTagsScanner::Step::kFailed: break;
        }
        // The window ended inside the item (or the file departs from the form there).
        scanner.Rewind({0, 0});
        if (bytes == &m_Bytes || !own.Slide(mark.m_nPos)) return false;
        scanner.SetBytes(own.Window(), own.Complete());
    }
}

bool CPreviousTags::ParseAll() {
    m_pScan.reset();
    m_Map.clear();
    std::string bytes;
    m_bRefused = !m_Bytes.ReadAt(0, static_cast<size_t>(m_Bytes.Size()), bytes) ||
                 !ReadTagsFileParsed(std::move(bytes), m_strResultName, m_Map, false);
    return !m_bRefused;
}

bool CPreviousTags::ScanNext() {
    if (!m_pScan || m_pScan->m_bEnded) return false;
    CScanState& s = *m_pScan;
    for (;;) {
        const CTagsScanner::Mark mark = s.m_Scanner.Here();
        switch (s.m_Scanner.Next()) {
            case CTagsScanner::Step::kItem: {
                const std::string_view window = m_Bytes.Window();
                const CTagsFileScan::CItem& item = s.m_Scan.m_Items.back();
                CScannedItem kept;
                kept.m_nOffset = m_Bytes.WindowStart() + mark.m_nPos;
                kept.m_nLength = static_cast<uint32_t>(s.m_Scanner.Here().m_nPos - mark.m_nPos);
                kept.m_bBody = IsBodyTagValue(window, item.m_TagName);
                if (item.m_nFirstValue != item.m_nEndValue) {
                    const CTagsSpan text = s.m_Scan.m_Values[item.m_nFirstValue].m_Text;
                    kept.m_bHasPieces = true;
                    kept.m_FirstText = {static_cast<uint32_t>(s.m_FirstTexts.size()), text.m_nLength};
                    s.m_FirstTexts.append(window.substr(text.m_nOffset, text.m_nLength));
                }
                const auto index = static_cast<uint32_t>(s.m_Items.size());
                s.m_Items.push_back(kept);
                s.m_Ids.push_back(TagsValue(window, item.m_Id));
                s.m_Scan.m_Items.clear();
                s.m_Scan.m_Values.clear();
                const CString& id = s.m_Ids.back();
                if (index > 0 && !(s.m_Ids[index - 1] < id)) s.m_bAscending = false;
                s.m_ItemOfId.emplace(id.view(), index);  // the first record of an id wins
                return true;
            }
            case CTagsScanner::Step::kEnd: s.m_bEnded = true; return false;
            case CTagsScanner::Step::kFailed: break;
        }
        // The window ended inside the item: read on from its start.
        s.m_Scanner.Rewind({0, mark.m_nValues});
        if (!m_Bytes.Slide(mark.m_nPos)) {
            ParseAll();  // the scan does not take the file
            return false;
        }
        s.m_Scanner.SetBytes(m_Bytes.Window(), m_Bytes.Complete());
    }
}

int64_t CPreviousTags::FindItem(const CString& id) {
    while (m_pScan) {
        const CScanState& s = *m_pScan;
        if (const auto found = s.m_ItemOfId.find(id.view()); found != s.m_ItemOfId.end()) return found->second;
        if (s.m_bEnded) return -1;
        // Once an id past `id` is read, no later item of a file in ascending order has it.
        if (s.m_bAscending && !s.m_Ids.empty() && id < s.m_Ids.back()) return -1;
        ScanNext();
    }
    return -1;
}

bool CPreviousTags::ItemTexts(uint32_t index, std::vector<CString>& texts) {
    const CScannedItem& kept = m_pScan->m_Items[index];
    std::string bytes;
    if (!m_Bytes.ReadAt(kept.m_nOffset, kept.m_nLength, bytes)) return false;
    CTagsFileScan scan;
    CTagsScanner scanner(false, scan);
    scanner.SetBytes(bytes, true);
    scanner.InFile();
    if (scanner.Next() != CTagsScanner::Step::kItem) return false;
    const CTagsFileScan::CItem& item = scan.m_Items.front();
    texts.reserve(item.m_nEndValue - item.m_nFirstValue);
    for (uint32_t v = item.m_nFirstValue; v < item.m_nEndValue; ++v)
        texts.push_back(TagsValue(bytes, scan.m_Values[v].m_Text));
    return true;
}

void CPreviousTags::FindBody() {
    if (m_bBodyKnown) return;
    m_bBodyKnown = true;
    int64_t body = -1;
    size_t next = 0;
    while (m_pScan && body < 0) {
        CScanState& s = *m_pScan;
        if (s.m_bAscending) {
            // In ascending order the first body met is the first by id.
            for (; next < s.m_Items.size() && body < 0; ++next)
                if (s.m_Items[next].m_bBody) body = static_cast<int64_t>(next);
            if (body >= 0 || s.m_bEnded) break;
        } else if (s.m_bEnded) {
            for (const auto& [id, index] : s.m_ItemOfId)
                if (s.m_Items[index].m_bBody && (body < 0 || id < s.m_Ids[static_cast<size_t>(body)].view()))
                    body = index;
            break;
        }
        ScanNext();
    }
    if (m_pScan) {
        if (body < 0) return;
        m_bHasBody = true;
        m_strBodyId = m_pScan->m_Ids[static_cast<size_t>(body)];
        if (!ItemTexts(static_cast<uint32_t>(body), m_BodyTexts)) m_BodyTexts.clear();
        return;
    }
    for (const auto& [id, record] : m_Map) {
        if (!IsBodyTagName(record.m_strTagName)) continue;
        m_bHasBody = true;
        m_strBodyId = id;
        for (const CStringPair& piece : record.m_Pieces) m_BodyTexts.push_back(piece.m_strFirst);
        return;
    }
}

const std::vector<CString>& CPreviousTags::BodyTexts() {
    FindBody();
    return m_BodyTexts;
}

bool CPreviousTags::IsBodyRecord(const CString& id) {
    FindBody();
    return m_bHasBody && id == m_strBodyId;
}

bool CPreviousTags::FirstText(const CString& id, CString& text) {
    const int64_t index = FindItem(id);
    if (index >= 0) {
        const CScannedItem& kept = m_pScan->m_Items[static_cast<size_t>(index)];
        if (!kept.m_bHasPieces) return false;
        text = TagsValue(m_pScan->m_FirstTexts, kept.m_FirstText);
        return true;
    }
    if (m_pScan) return false;
    const auto record = m_Map.find(id);
    if (record == m_Map.end() || record->second.m_Pieces.empty()) return false;
    text = record->second.m_Pieces.front().m_strFirst;
    return true;
}

bool CPreviousTags::RecordHolds(const CString& id, const CString& text) {
    auto found = m_RecordTexts.find(id.str());
    if (found == m_RecordTexts.end()) {
        CTextSet texts;
        if (const int64_t index = FindItem(id); index >= 0) {
            std::vector<CString> pieces;
            ItemTexts(static_cast<uint32_t>(index), pieces);
            for (CString& piece : pieces) texts.insert(std::move(piece.str()));
        } else if (!m_pScan) {
            if (const auto record = m_Map.find(id); record != m_Map.end())
                for (const CStringPair& piece : record->second.m_Pieces) texts.insert(piece.m_strFirst.str());
        }
        found = m_RecordTexts.emplace(id.str(), std::move(texts)).first;
    }
    return found->second.count(text.str()) != 0;
}
