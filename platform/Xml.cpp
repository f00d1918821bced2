#include "Xml.h"

#include "FileSystem.h"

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

std::string XmlFileProblem(const std::string& path, uint64_t maxBytes, const char* rootName) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "it does not exist" : std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return "it is larger than " + std::to_string(maxBytes) + " bytes";
    std::string bytes;
    errno = 0;
    if (!fs::ReadFile(path, bytes, maxBytes)) return errno ? std::strerror(errno) : "it cannot be read";
    if (XmlNestsDeeperThan(bytes, kMaxXmlNesting))
        return "its elements nest deeper than " + std::to_string(kMaxXmlNesting) +
               " levels, or it ends inside a character";
    if (bytes.empty()) return "it is empty";
    TiXmlDocument document;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) {
        std::string text = document.ErrorDesc();
        if (document.ErrorRow() > 0)
            text += " (line " + std::to_string(document.ErrorRow()) + ", column " +
                    std::to_string(document.ErrorCol()) + ")";
        return text;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) return "it holds no element";
    if (rootName && root->ValueStr() != rootName)
        return "its root element is <" + root->ValueStr() + ">, not <" + rootName + ">";
    return std::string();
}

CString XmlAttributeText(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? CString::FromUtf8(value) : CString();
}

}  // namespace mq
