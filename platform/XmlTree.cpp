#include "XmlTree.h"

#include "Xml.h"

#include <tinyxml.h>

#include <array>
#include <cstring>

namespace mq {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNameStart(char c) {
    const auto b = static_cast<unsigned char>(c);
    return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b == '_';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }

// The bytes of an attribute value that need a look: the quotes, references, NUL (the end of the
// text) and the bytes of multibyte characters.
constexpr std::array<bool, 256> kValueStop = [] {
    std::array<bool, 256> table{};
    for (int c = 0x80; c < 0x100; ++c) table[c] = true;
    table['"'] = table['\''] = table['&'] = table['\0'] = true;
    return table;
}();

// The UTF-8 bytes TinyXML makes of a character reference (1 to U+10FFFF).
int EncodeUtf8(uint32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads a document of one root element, its descendants and their attributes, with at most a
// declaration before it and white space around. Any other markup, text between elements or a
// reference other than the five named ones and numeric ones of a character makes Read false,
// and TinyXML reads the document, as it was, instead.
class XmlTree::CSimpleReader {
public:
    explicit CSimpleReader(XmlTree& tree) : m_Tree(tree), m_End(tree.m_Text.data() + tree.m_Text.size()) {}

    bool Read() {
        const char* p = m_Tree.m_Text.data();  // the text ends in its NUL
        SkipSpace(p);
        if (std::strncmp(p, "<?xml", 5) == 0 && !Declaration(p)) return false;
        SkipSpace(p);
        if (*p != '<' || !IsNameStart(p[1]) || !Elements(p)) return false;
        SkipSpace(p);
        if (p != m_Tree.m_Text.data() + m_Tree.m_Text.size()) return false;
        // The text is changed only once it is known to be read here, not by TinyXML.
        for (size_t index : m_WithReferences) {
            XmlTree::Attribute& attribute = m_Tree.m_Attributes[index];
            attribute.value = Resolve(attribute.value);
        }
        return true;
    }

private:
    static void SkipSpace(const char*& p) {
        while (IsSpace(*p)) ++p;
    }

    // `<?xml` with version, encoding and standalone of plain values, then `?>`.
    static bool Declaration(const char*& p) {
        p += 5;
        for (;;) {
            const char* before = p;
            SkipSpace(p);
            if (p[0] == '?' && p[1] == '>') {
                p += 2;
                return true;
            }
            if (p == before) return false;
            const char* name = p;
            while (*p >= 'a' && *p <= 'z') ++p;
            const std::string_view word(name, static_cast<size_t>(p - name));
            if (word != "version" && word != "encoding" && word != "standalone") return false;
            SkipSpace(p);
            if (*p++ != '=') return false;
            SkipSpace(p);
            const char quote = *p++;
            if (quote != '"' && quote != '\'') return false;
            while (*p != quote) {
                if (*p < 0x20 || *p == '&' || *p == '<' || *p == '>' || *p == '"' || *p == '\'') return false;
                ++p;
            }
            ++p;
        }
    }

    // Past the bytes of a value that need no look, eight at a time where the text goes on that far.
    const char* SkipPlain(const char* p) const {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        const auto holds = [](uint64_t word, unsigned char byte) {
            const uint64_t x = word ^ (kOnes * byte);
            return (x - kOnes) & ~x & kHigh;
        };
        while (m_End - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & kHigh) | holds(word, '"') | holds(word, '\'') | holds(word, '&') | holds(word, 0)) break;
            p += 8;
        }
        while (!kValueStop[static_cast<unsigned char>(*p)]) ++p;
        return p;
    }

    // From the `<` of the root's start tag to past its end tag.
    bool Elements(const char*& p) {
        std::vector<Element>& elements = m_Tree.m_Elements;
        m_Open.clear();
        m_LastChild.clear();
        for (;;) {
            // A start tag.
            const char* name = ++p;
            while (IsNameChar(*p)) ++p;
            const auto index = static_cast<int32_t>(elements.size());
            Element element;
            element.name = std::string_view(name, static_cast<size_t>(p - name));
            element.firstAttribute = static_cast<uint32_t>(m_Tree.m_Attributes.size());
            elements.push_back(element);
            if (!m_Open.empty()) {
                int32_t& last = m_LastChild.back();
                (last < 0 ? elements[static_cast<size_t>(m_Open.back())].firstChild
                          : elements[static_cast<size_t>(last)].nextSibling) = index;
                last = index;
            }
            uint64_t seen = 0;  // hashes of the attribute names so far
            bool empty = false;
            for (;;) {
                SkipSpace(p);
                if (*p == '/') {
                    if (p[1] != '>') return false;
                    p += 2;
                    empty = true;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    break;
                }
                if (!Attribute(p, elements[static_cast<size_t>(index)], seen)) return false;
            }
            if (!empty) {
                if (m_Open.size() >= static_cast<size_t>(kMaxXmlNesting)) return false;
                m_Open.push_back(index);
                m_LastChild.push_back(-1);
            }
            // White space and end tags up to the next start tag.
            for (;;) {
                if (m_Open.empty()) return true;
                SkipSpace(p);
                if (*p != '<') return false;
                if (IsNameStart(p[1])) break;
                if (p[1] != '/') return false;
                const std::string_view open = elements[static_cast<size_t>(m_Open.back())].name;
                p += 2;
                if (std::strncmp(p, open.data(), open.size()) != 0) return false;
                p += open.size();
                SkipSpace(p);
                if (*p != '>') return false;
                ++p;
                m_Open.pop_back();
                m_LastChild.pop_back();
            }
        }
    }

    // One `name="value"` (or with '\'') of the element; false for a name it already has.
    bool Attribute(const char*& p, Element& element, uint64_t& seen) {
        if (!IsNameStart(*p)) return false;
        const char* nameStart = p;
        while (IsNameChar(*p)) ++p;
        const std::string_view name(nameStart, static_cast<size_t>(p - nameStart));
        const uint64_t bit = uint64_t{1} << ((name.size() * 7 + static_cast<unsigned char>(name.back()) * 3) & 63);
        if (seen & bit) {
            for (const XmlTree::Attribute* a = m_Tree.AttributesBegin(element); a != m_Tree.AttributesEnd(element); ++a)
                if (a->name == name) return false;
        }
        seen |= bit;
        SkipSpace(p);
        if (*p++ != '=') return false;
        SkipSpace(p);
        const char quote = *p++;
        if (quote != '"' && quote != '\'') return false;

        const char* const start = p;
        bool references = false;
        for (;;) {
            p = SkipPlain(p);
            const auto c = static_cast<unsigned char>(*p);
            if (c == static_cast<unsigned char>(quote)) break;
            if (c == '"' || c == '\'') {
                ++p;
            } else if (c == '&') {
                char resolved[4];
                size_t length = 0;
                if (Reference(p, resolved, length) == 0) return false;
                p += length;
                references = true;
            } else if (c == 0) {
                return false;
            } else {
                // A lead byte takes as many bytes as TinyXML reads for it; they must be the rest
                // of its character.
                const int length = TiXmlBase::utf8ByteTable[c];
                if (length == 0) return false;
                for (int i = 1; i < length; ++i)
                    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return false;
                p += length;
            }
        }
        if (references) m_WithReferences.push_back(m_Tree.m_Attributes.size());
        m_Tree.m_Attributes.push_back({name, std::string_view(start, static_cast<size_t>(p - start))});
        ++element.attributeCount;
        ++p;
        return true;
    }

    // Resolves the references of a value read whole: in place, as a resolved reference is never
    // longer than its text.
    static std::string_view Resolve(std::string_view raw) {
        char* const start = const_cast<char*>(raw.data());
        const char* read = start;
        const char* const end = start + raw.size();
        char* write = start;
        while (read < end) {
            if (*read != '&') {
                *write++ = *read++;
                continue;
            }
            char resolved[4];
            size_t length = 0;
            const int bytes = Reference(read, resolved, length);
            std::memcpy(write, resolved, static_cast<size_t>(bytes));
            write += bytes;
            read += length;
        }
        return std::string_view(start, static_cast<size_t>(write - start));
    }

    // The bytes of the reference at `p` (its length to `length`); 0 when it is not one this
    // reader resolves.
    static int Reference(const char* p, char* out, size_t& length) {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        if (p[1] != '#') {
            for (const auto& [text, character] : kNamed) {
                if (std::strncmp(p, text.data(), text.size()) == 0) {
                    length = text.size();
                    out[0] = character;
                    return 1;
                }
            }
            return 0;
        }
        const bool hex = p[2] == 'x';
        const char* digits = p + (hex ? 3 : 2);
        uint32_t code = 0;
        int count = 0;
        for (int value; (value = DigitValue(digits[count], hex)) >= 0; ++count) {
            if (count == 7) return 0;
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(value);
        }
        if (count == 0 || digits[count] != ';' || code == 0 || code > 0x10FFFF) return 0;
        length = static_cast<size_t>(digits + count + 1 - p);
        return EncodeUtf8(code, out);
    }

    XmlTree& m_Tree;
    const char* const m_End;               // the text's NUL
    std::vector<int32_t> m_Open;           // the elements whose end tag is still to come
    std::vector<int32_t> m_LastChild;      // of each of them, its last child so far
    std::vector<size_t> m_WithReferences;  // the attributes whose values hold references
};

void XmlTree::Clear() {
    m_Text.clear();
    m_Copies.clear();
    m_Elements.clear();
    m_Attributes.clear();
}

bool XmlTree::Parse(std::string text, bool simpleReader) {
    Clear();
    m_Text = std::move(text);
    if (simpleReader) {
        // Room for the elements and attributes of a file of the program's kind (at least 16 and 256
        // bytes of text each): the lists are not copied as they grow, and what is not used is never
        // touched.
        m_Attributes.reserve(m_Text.size() / 16);
        m_Elements.reserve(m_Text.size() / 256);
        if (CSimpleReader(*this).Read()) return true;
        m_Elements.clear();
        m_Attributes.clear();
    }
    TiXmlDocument document;
    document.SetTabSize(0);  // line numbers are not read
    const bool parsed = ParseXml(document, m_Text);
    m_Text.clear();
    if (!parsed) return false;
    if (const TiXmlElement* root = document.RootElement()) TakeElement(*root, -1, -1);
    return true;
}

void XmlTree::TakeElement(const TiXmlElement& element, int32_t parent, int32_t previous) {
    const auto index = static_cast<int32_t>(m_Elements.size());
    Element taken;
    taken.name = m_Copies.emplace_back(element.Value());
    taken.firstAttribute = static_cast<uint32_t>(m_Attributes.size());
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        const std::string_view name = m_Copies.emplace_back(a->Name());
        m_Attributes.push_back({name, m_Copies.emplace_back(a->Value())});
        ++taken.attributeCount;
    }
    m_Elements.push_back(taken);
    if (previous >= 0)
        m_Elements[static_cast<size_t>(previous)].nextSibling = index;
    else if (parent >= 0)
        m_Elements[static_cast<size_t>(parent)].firstChild = index;
    int32_t last = -1;
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const auto childIndex = static_cast<int32_t>(m_Elements.size());
        TakeElement(*child, index, last);
        last = childIndex;
    }
}

const XmlTree::Element* XmlTree::Named(int32_t index, std::string_view name) const {
    while (index >= 0) {
        const Element& element = m_Elements[static_cast<size_t>(index)];
        if (name.empty() || element.name == name) return &element;
        index = element.nextSibling;
    }
    return nullptr;
}

const XmlTree::Element* XmlTree::FirstChild(const Element& parent, std::string_view name) const {
    return Named(parent.firstChild, name);
}

const XmlTree::Element* XmlTree::NextSibling(const Element& element, std::string_view name) const {
    return Named(element.nextSibling, name);
}

const std::string_view* XmlTree::Find(const Element& element, std::string_view name) const {
    for (const Attribute* a = AttributesBegin(element); a != AttributesEnd(element); ++a)
        if (a->name == name) return &a->value;
    return nullptr;
}

CString XmlTree::Text(const Element& element, std::string_view name) const {
    const std::string_view* value = Find(element, name);
    return value ? CString::FromUtf8(*value) : CString();
}

}  // namespace mq
