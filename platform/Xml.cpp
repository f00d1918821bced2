#include "Xml.h"

#include "FileSystem.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace mq {

namespace {

// Follows TinyXML's parser over a text step by step, without building anything, to learn how
// deep its recursion would go. Each step reads exactly as the parser reads: its white space
// (with the byte-order marks it passes over), its names, its reading of a lead byte as a whole
// UTF-8 sequence, its references (a numeric one runs to the first ";"), its attribute values,
// comments, CDATA sections, declarations and other "<!" or "<?" markup. The parser stops at the
// first error, and so does the walk. Positions are offsets; `kNone` stands for the parser's null
// pointer, and the text ends at its size as the parser's does at the terminating NUL.
class CParserWalk {
public:
    CParserWalk(std::string_view text, int limit) : m_Text(text), m_nLimit(limit) {}

    // True when the parser would nest deeper than the limit, or read past the end of the text.
    bool TooDeep() {
        size_t p = SkipSpace(0);
        while (p != kNone && At(p)) {
            p = Node(p);
            if (m_bTooDeep) return true;
            p = SkipSpace(p);
        }
        return m_bTooDeep;
    }

private:
    static constexpr size_t kNone = std::string_view::npos;

    // The byte at `p`; NUL at the end, as the parser reads the terminator.
    char At(size_t p) const { return p < m_Text.size() ? m_Text[p] : '\0'; }
    bool StartsWith(size_t p, std::string_view s, bool ignoreCase = false) const {
        for (size_t i = 0; i < s.size(); ++i) {
            const char c = At(p + i);
            if (!c) return false;
            if (ignoreCase
                    ? std::tolower(static_cast<unsigned char>(c)) != std::tolower(static_cast<unsigned char>(s[i]))
                    : c != s[i])
                return false;
        }
        return true;
    }
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    static bool IsAlpha(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 127 ? std::isalpha(b) != 0 : true;
    }
    static bool IsAlphaNum(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 127 ? std::isalnum(b) != 0 : true;
    }

    size_t SkipSpace(size_t p) const {
        if (p == kNone || !At(p)) return kNone;
        while (At(p)) {
            if (static_cast<unsigned char>(At(p)) == 0xEF &&
                (StartsWith(p + 1, "\xBB\xBF") || StartsWith(p + 1, "\xBF\xBE") || StartsWith(p + 1, "\xBF\xBF"))) {
                p += 3;
                continue;
            }
            if (!IsSpace(At(p))) break;
            ++p;
        }
        return p;
    }
    size_t Name(size_t p) const {
        if (p == kNone || !At(p) || !(IsAlpha(At(p)) || At(p) == '_')) return kNone;
        while (At(p) && (IsAlphaNum(At(p)) || At(p) == '_' || At(p) == '-' || At(p) == '.' || At(p) == ':')) ++p;
        return p;
    }
    // "&#x...;" and "&#...;" run to the first ";" and are read back from it to the nearest "x"
    // or "#", all digits in between; the five named entities; anything else is a lone "&".
    size_t Entity(size_t p) const {
        if (At(p + 1) == '#' && At(p + 2)) {
            const bool hex = At(p + 2) == 'x';
            if (hex && !At(p + 3)) return kNone;
            size_t q = p + (hex ? 3 : 2);
            while (At(q) && At(q) != ';') ++q;
            if (!At(q)) return kNone;
            for (size_t k = q - 1; At(k) != (hex ? 'x' : '#'); --k) {
                const char c = At(k);
                const bool digit =
                    (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
                if (!digit) return kNone;
            }
            return q + 1;
        }
        for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (StartsWith(p, entity)) return p + entity.size();
        return p + 1;
    }
    // One character of text: a lead byte takes as many bytes as it announces, whatever they are.
    size_t Char(size_t p) {
        const int length = TiXmlBase::utf8ByteTable[static_cast<unsigned char>(At(p))];
        if (length == 1) return At(p) == '&' ? Entity(p) : p + 1;
        if (length == 0) return kNone;
        if (p + length > m_Text.size()) {
            // The parser would go on reading past the terminator.
            m_bTooDeep = true;
            return kNone;
        }
        return p + length;
    }
    // Text up to and past `end`; null when nothing follows it.
    size_t Text(size_t p, std::string_view end, bool trim) {
        if (trim) p = SkipSpace(p);
        while (p != kNone && At(p) && !StartsWith(p, end)) {
            p = IsSpace(At(p)) && trim ? p + 1 : Char(p);
            // Plain ASCII, the bulk of most texts, is one byte a character either way.
            while (p < m_Text.size() && m_Text[p] != end[0] && m_Text[p] != '&' &&
                   static_cast<unsigned char>(m_Text[p]) - 1u < 0x7Fu)
                ++p;
        }
        if (p != kNone && At(p)) p += end.size();
        return p != kNone && At(p) ? p : kNone;
    }
    // name = "value", 'value' or an unquoted value; the name goes to `name`.
    size_t Attribute(size_t p, std::string_view* name = nullptr) {
        p = SkipSpace(p);
        if (p == kNone || !At(p)) return kNone;
        const size_t nameStart = p;
        p = Name(p);
        if (p == kNone || !At(p)) return kNone;
        if (name) *name = m_Text.substr(nameStart, p - nameStart);
        p = SkipSpace(p);
        if (p == kNone || At(p) != '=') return kNone;
        p = SkipSpace(p + 1);
        if (p == kNone || !At(p)) return kNone;
        if (At(p) == '"' || At(p) == '\'') return Text(p + 1, At(p) == '"' ? "\"" : "'", false);
        while (At(p) && !IsSpace(At(p)) && At(p) != '/' && At(p) != '>') {
            if (At(p) == '"' || At(p) == '\'') return kNone;
            ++p;
        }
        return p;
    }

    // The node starting with "<" at `p` (after white space); the position after it.
    size_t Node(size_t p) {
        if (At(p) != '<') return kNone;
        if (StartsWith(p, "<?xml", true)) return Declaration(p);
        if (StartsWith(p, "<!--")) {
            p += 4;
            while (At(p) && !StartsWith(p, "-->")) ++p;
            return At(p) ? p + 3 : p;
        }
        if (StartsWith(p, "<![CDATA[")) {
            p += 9;
            while (At(p) && !StartsWith(p, "]]>")) ++p;
            return Text(p, "]]>", false);
        }
        if (!StartsWith(p, "<!") && (IsAlpha(At(p + 1)) || At(p + 1) == '_')) return Element(p);
        ++p;
        while (At(p) && At(p) != '>') ++p;
        return At(p) ? p + 1 : p;
    }
    size_t Declaration(size_t p) {
        p += 5;
        while (p != kNone && At(p)) {
            if (At(p) == '>') return p + 1;
            p = SkipSpace(p);
            if (p != kNone && (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) ||
                               StartsWith(p, "standalone", true))) {
                p = Attribute(p);
            } else {
                while (p != kNone && At(p) && At(p) != '>' && !IsSpace(At(p))) ++p;
            }
        }
        return kNone;
    }
    // An element, its content and its end tag.
    size_t Element(size_t p) {
        if (++m_nDepth > m_nLimit) {
            m_bTooDeep = true;
            return kNone;
        }
        p = SkipSpace(p + 1);
        const size_t nameStart = p;
        p = Name(p);
        if (p == kNone || !At(p)) return kNone;
        const std::string_view name = m_Text.substr(nameStart, p - nameStart);
        // A repeated attribute is an error; the parser looks for it in the tag's list too.
        m_Attributes.clear();
        for (;;) {
            p = SkipSpace(p);
            if (p == kNone || !At(p)) return kNone;
            if (At(p) == '/') return At(p + 1) == '>' ? (--m_nDepth, p + 2) : kNone;
            if (At(p) == '>') break;
            std::string_view attribute;
            p = Attribute(p, &attribute);
            if (p == kNone || !At(p)) return kNone;
            if (std::find(m_Attributes.begin(), m_Attributes.end(), attribute) != m_Attributes.end()) return kNone;
            m_Attributes.push_back(attribute);
        }
        // The content: text and nodes up to an end tag. Text kept with its white space would start
        // earlier but end at the same place.
        p = SkipSpace(p + 1);
        while (p != kNone && At(p)) {
            if (At(p) != '<') {
                p = Text(p, "<", true);
                if (p != kNone) --p;  // back to the "<"
            } else if (StartsWith(p, "</")) {
                break;
            } else {
                p = Node(p);
                if (m_bTooDeep) return kNone;
            }
            p = SkipSpace(p);
        }
        if (p == kNone || !At(p) || !StartsWith(p, "</") || !StartsWith(p + 2, name)) return kNone;
        p = SkipSpace(p + 2 + name.size());
        if (p == kNone || At(p) != '>') return kNone;
        --m_nDepth;
        return p + 1;
    }

    std::string_view m_Text;
    int m_nLimit;
    int m_nDepth = 0;
    bool m_bTooDeep = false;
    std::vector<std::string_view> m_Attributes;
};

}  // namespace

bool XmlNestsDeeperThan(std::string_view text, int limit) { return CParserWalk(text, limit).TooDeep(); }

bool ParseXml(TiXmlDocument& document, const std::string& bytes) {
    if (XmlNestsDeeperThan(bytes, kMaxXmlNesting)) return false;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}

namespace {

// "line L, column C" of the byte at `offset`, counting characters, not bytes.
std::string PositionOf(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What the parser's error means, in plain words.
const char* ParserErrorInWords(int id) {
    switch (id) {
        case TiXmlBase::TIXML_ERROR_PARSING_ELEMENT: return "an element is damaged";
        case TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME: return "an element has no name that can be read";
        case TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE: return "the content of an element cannot be read";
        case TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES: return "an attribute of an element cannot be read";
        case TiXmlBase::TIXML_ERROR_PARSING_EMPTY: return "an empty element is damaged";
        case TiXmlBase::TIXML_ERROR_READING_END_TAG: return "an end tag is missing or does not match its element";
        case TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN: return "a tag cannot be read";
        case TiXmlBase::TIXML_ERROR_PARSING_COMMENT: return "a comment is not closed";
        case TiXmlBase::TIXML_ERROR_PARSING_DECLARATION: return "the XML declaration cannot be read";
        case TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY: return "it holds no XML element";
        case TiXmlBase::TIXML_ERROR_EMBEDDED_NULL: return "it ends in the middle of its XML";
        case TiXmlBase::TIXML_ERROR_PARSING_CDATA: return "a CDATA section is not closed";
        default: return "it is not well-formed XML";
    }
}

// Where the document type declaration stands that the parser passed over as unknown markup,
// as "line L"; empty when the document holds none. The parser does not read the declaration:
// it ends at its first ">", so an internal subset ends the reading of the document there.
std::string DocumentTypeLine(const TiXmlDocument& document) {
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling()) {
        if (!node->ToUnknown()) continue;
        const std::string& value = node->ValueStr();
        if (value.size() >= 8 && EqualsNoCaseAscii(std::string_view(value).substr(0, 8), "!DOCTYPE"))
            return "line " + std::to_string(node->Row());
    }
    return std::string();
}

}  // namespace

std::string XmlTextProblem(const std::string& bytes) {
    if (bytes.empty()) return "it is empty";
    // The parser stops at the first NUL byte, which no text file holds.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
        return "it holds binary data, not text (a NUL byte at " + PositionOf(bytes, nul) + ")";
    if (XmlNestsDeeperThan(bytes, kMaxXmlNesting))
        return "its elements nest deeper than " + std::to_string(kMaxXmlNesting) +
               " levels, or it ends inside a character";
    TiXmlDocument document;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // Without a root the reading ended before it: at a document type declaration, when there is one.
    if (!document.RootElement()) {
        if (const std::string line = DocumentTypeLine(document); !line.empty())
            return "it holds a document type declaration <!DOCTYPE on " + line + ", which is not read";
    }
    if (document.Error()) {
        std::string text = ParserErrorInWords(document.ErrorId());
        if (document.ErrorRow() > 0)
            text += " (line " + std::to_string(document.ErrorRow()) + ", column " +
                    std::to_string(document.ErrorCol()) + ")";
        return text;
    }
    return document.RootElement() ? std::string() : "it holds no XML element";
}

std::string XmlFileProblem(const std::string& path, uint64_t maxBytes, const char* rootName) {
    if (std::string problem = fs::RegularFileProblem(path); !problem.empty()) return problem;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return "it is larger than " + std::to_string(maxBytes) + " bytes";
    std::string bytes;
    errno = 0;
    if (!fs::ReadFile(path, bytes, maxBytes)) return errno ? std::strerror(errno) : "it cannot be read";
    if (std::string problem = XmlTextProblem(bytes); !problem.empty()) return problem;
    TiXmlDocument document;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (rootName && root && root->ValueStr() != rootName)
        return "its root element is <" + root->ValueStr() + ">, not <" + rootName + ">";
    return std::string();
}

CString XmlAttributeText(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? CString::FromUtf8(value) : CString();
}

}  // namespace mq
