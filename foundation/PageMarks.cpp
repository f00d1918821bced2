// The marks of a marked page set aside while libtidy reads it (see PageMarks.h): the copy
// without marks, the line and column libtidy gives every start tag of that copy, and the
// pairing of libtidy's elements with those tags.
#include "PageMarks.h"

#include "PageTagScanner.h"
#include "PageText.h"

using namespace mq::page;

namespace {

constexpr std::string_view kMarkName = "mql";
constexpr std::string_view kCdataStart = "<![CDATA[";
constexpr std::string_view kCdataEnd = "]]>";

// The line and column at which libtidy's reader stands, counted as it counts them: lines end at
// "\n" or "\r\n", a tab advances to the next multiple of 8 columns (libtidy's default tab size),
// and every other character, however many bytes of UTF-8 it takes, is one column. (After a "\r"
// alone libtidy's column goes astray.)
class TidyPosition {
public:
    static constexpr uint32_t kTabSize = 8;

    // Advances over `text`. False at a character libtidy drops or may count otherwise (control
    // characters, a "\r" alone, bytes that are not UTF-8, a byte order mark).
    bool Advance(std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (m_bAfterReturn) {
                if (c != '\n') return false;
                m_bAfterReturn = false;
                ++i;
                continue;
            }
            if (c == '\n' || c == '\r') {
                ++m_nLine;
                m_nColumn = 1;
                m_bAfterReturn = c == '\r';
                ++i;
                continue;
            }
            if (c == '\t') {
                m_nColumn += kTabSize - (m_nColumn - 1) % kTabSize;
                ++i;
                continue;
            }
            if (c < 0x20) return false;
            const size_t length = CharacterLength(text, i);
            if (length == 0) return false;
            ++m_nColumn;
            i += length;
        }
        return true;
    }
    // Whether a "\r" ended the text: the "\n" that must follow it is missing.
    bool InLineEnd() const { return m_bAfterReturn; }
    uint64_t Key() const { return static_cast<uint64_t>(m_nLine) << 32 | m_nColumn; }

private:
    // The length of the well-formed UTF-8 character at `at`; 0 for a malformed one and for
    // U+FEFF, U+FFFE and U+FFFF.
    static size_t CharacterLength(std::string_view text, size_t at) {
        const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0; };
        const unsigned char lead = byte(0);
        if (lead < 0x80) return 1;
        const auto continuation = [&](size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            const unsigned char c = byte(i);
            return c >= low && c <= high;
        };
        if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(1, low, high) || !continuation(2)) return 0;
            if (lead == 0xEF && ((byte(1) == 0xBB && byte(2) == 0xBF) || (byte(1) == 0xBF && byte(2) >= 0xBE)))
                return 0;
            return 3;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
        }
        return 0;
    }

    uint32_t m_nLine = 1;
    uint32_t m_nColumn = 1;
    bool m_bAfterReturn = false;
};

bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_' || c == ':'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

using PlainAttribute = mq::CPageMarks::Attribute;

// Reads the start tag at `at` when it is plainly written: "<", a name, attributes each after
// blanks (name="value", name='value' or a bare name; no "<", ">" or line break in a value) and
// ">" or "/>" after optional blanks. libtidy reads such a tag as it is written, and its end is
// the first ">" after its name. `end` receives one past the ">".
bool ReadPlainStartTag(std::string_view page, size_t at, size_t& nameLength, size_t& end,
                       std::vector<PlainAttribute>& attributes) {
    attributes.clear();
    size_t i = at + 1;
    if (i >= page.size() || !IsAsciiLetter(page[i])) return false;
    while (i < page.size() && IsNameCharacter(page[i])) ++i;
    nameLength = i - at - 1;
    for (;;) {
        const size_t blanks = i;
        while (i < page.size() && IsBlank(page[i])) ++i;
        if (i >= page.size()) return false;
        if (page[i] == '>' || (page[i] == '/' && i + 1 < page.size() && page[i + 1] == '>')) {
            end = page.find('>', i) + 1;
            return true;
        }
        if (i == blanks || !IsNameStart(page[i])) return false;
        PlainAttribute attribute;
        attribute.begin = blanks;
        const size_t name = i;
        while (i < page.size() && IsNameCharacter(page[i])) ++i;
        attribute.name = page.substr(name, i - name);
        if (i < page.size() && page[i] == '=') {
            const char quote = i + 1 < page.size() ? page[i + 1] : '\0';
            if (quote != '"' && quote != '\'') return false;
            const size_t close = page.find(quote, i + 2);
            if (close == std::string_view::npos) return false;
            attribute.value = page.substr(i + 2, close - i - 2);
            if (attribute.value.find_first_of("<>\r\n") != std::string_view::npos) return false;
            i = close + 1;
        }
        attribute.end = i;
        attributes.push_back(attribute);
    }
}

// A mark's value as the emission writes it: libtidy hands such a value over as it is written.
bool IsPlainMarkValue(std::string_view value) {
    for (char c : value)
        if (!IsNameCharacter(c)) return false;
    return true;
}

// The one attribute named "mql" in any letter case; null when there is none or more than one.
const PlainAttribute* FindOnlyMark(const std::vector<PlainAttribute>& attributes) {
    const PlainAttribute* found = nullptr;
    for (const PlainAttribute& attribute : attributes) {
        if (!EqualsNoCase(attribute.name, kMarkName)) continue;
        if (found) return nullptr;
        found = &attribute;
    }
    return found;
}

}  // namespace

namespace mq {

bool CPageMarks::SetAside(std::string_view page, std::string& clean) {
    m_page = page;
    m_Tags.clear();
    m_TagAt.clear();
    m_Marks.clear();
    m_nMarks = 0;
    clean.clear();
    if (page.size() > UINT32_MAX) return false;
    clean.reserve(page.size());

    TidyPosition position;
    size_t copied = 0;  // the page before this is in `clean`
    const auto copyTo = [&](size_t to) {
        const std::string_view part = page.substr(copied, to - copied);
        copied = to;
        clean.append(part);
        return position.Advance(part);
    };
    std::vector<PlainAttribute>& attributes = m_Attributes;
    for (size_t pos = FindTagStart(page, 0); pos != std::string_view::npos; pos = FindTagStart(page, pos)) {
        if (page.compare(pos, kCdataStart.size(), kCdataStart) == 0) {
            const size_t close = page.find(kCdataEnd, pos + kCdataStart.size());
            if (close == std::string_view::npos) break;
            pos = close + kCdataEnd.size();
            continue;
        }
        // A plainly written start tag is read once; any other tag as the tag scanner reads it.
        Tag entry;
        entry.begin = static_cast<uint32_t>(pos);
        size_t nameLength = 0;
        size_t end = 0;
        bool selfClosing = false;
        const PlainAttribute* mark = nullptr;
        if (ReadPlainStartTag(page, pos, nameLength, end, attributes)) {
            selfClosing = page[end - 2] == '/';
            mark = FindOnlyMark(attributes);
            if (mark && (mark->name != kMarkName || !IsPlainMarkValue(mark->value))) mark = nullptr;
        } else {
            const ScannedTag tag = ReadTag(page, pos);
            if (tag.isMarkup || tag.isEnd || tag.name.empty()) {
                pos = tag.end;
                continue;
            }
            nameLength = tag.name.size();
            end = tag.end;
            selfClosing = tag.selfClosing;
        }
        if (!copyTo(pos)) return false;
        const uint64_t key = position.Key();
        entry.nameLength = static_cast<uint32_t>(nameLength);
        if (mark) {
            entry.marked = true;
            entry.mark.index = static_cast<size_t>(mark - attributes.data());
            entry.mark.value = mark->value;
            if (!copyTo(mark->begin)) return false;
            copied = mark->end;
            ++m_nMarks;
        }
        if (!m_TagAt.emplace(key, static_cast<uint32_t>(m_Tags.size())).second) return false;
        m_Tags.push_back(entry);
        const std::string_view name = page.substr(pos + 1, nameLength);
        pos = end;
        if (!selfClosing && IsRawTextElement(name)) pos = RawTextEnd(page, end, name);
    }
    if (!copyTo(page.size()) || position.InLineEnd()) return false;
    return m_nMarks > 0;
}

bool CPageMarks::Match(TidyNode root) {
    m_Marks.clear();
    m_Marks.reserve(m_nMarks);
    for (Tag& tag : m_Tags) tag.claimed = false;
    // Every node in document order, without recursion: the tree may be deep.
    for (TidyNode node = root; node;) {
        if (!MatchNode(node)) return false;
        if (TidyNode child = tidyGetChild(node)) {
            node = child;
            continue;
        }
        while (node && node != root && !tidyGetNext(node)) node = tidyGetParent(node);
        node = node && node != root ? tidyGetNext(node) : nullptr;
    }
    for (const Tag& tag : m_Tags)
        if (tag.marked && !tag.claimed) return false;
    return true;
}

bool CPageMarks::MatchNode(TidyNode node) {
    const TidyNodeType type = tidyNodeGetType(node);
    if (type != TidyNode_Start && type != TidyNode_StartEnd) return true;
    const auto found = m_TagAt.find(static_cast<uint64_t>(tidyNodeLine(node)) << 32 | tidyNodeColumn(node));
    // An element that came from no tag: libtidy made it. The meta element naming libtidy as the
    // generator is made afresh; any other may be a copy of an element with its mark (libtidy
    // copies text-level elements into the blocks they stray into).
    if (found == m_TagAt.end()) return tidyNodeGetId(node) == TidyTag_META;
    Tag& tag = m_Tags[found->second];
    const char* name = tidyNodeGetName(node);
    if (tag.claimed || !name || !EqualsNoCase(name, m_page.substr(tag.begin + 1, tag.nameLength))) return false;
    tag.claimed = true;
    if (!tag.marked) return true;

    // libtidy keeps the attributes as they are written; it may add some after them.
    size_t nameLength = 0;
    size_t end = 0;
    if (!ReadPlainStartTag(m_page, tag.begin, nameLength, end, m_Attributes)) return false;
    TidyAttr attribute = tidyAttrFirst(node);
    for (size_t i = 0; i < m_Attributes.size(); ++i) {
        if (i == tag.mark.index) continue;
        const char* attributeName = attribute ? tidyAttrName(attribute) : nullptr;
        if (!attributeName || !EqualsNoCase(attributeName, m_Attributes[i].name)) return false;
        attribute = tidyAttrNext(attribute);
    }
    for (; attribute; attribute = tidyAttrNext(attribute)) {
        const char* attributeName = tidyAttrName(attribute);
        if (!attributeName || EqualsNoCase(attributeName, kMarkName)) return false;
    }
    m_Marks.emplace(node, &tag.mark);
    return true;
}

const CPageMarks::Mark* CPageMarks::Find(TidyNode node) const {
    const auto found = m_Marks.find(node);
    return found == m_Marks.end() ? nullptr : found->second;
}

}  // namespace mq
