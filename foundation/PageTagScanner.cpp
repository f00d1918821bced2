// The tag scanner (see PageTagScanner.h): a reader of single tags on raw markup, the rules by
// which libtidy nests elements (which end tags close what, which elements libtidy adds around
// stray list items and table cells, which blocks end a paragraph), the depth measured by those
// rules, and the wrapping of body texts.
#include "PageTagScanner.h"

#include "PageText.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <unordered_map>
#include <vector>

using namespace mq::page;

// ---- Tag scanning on raw markup (depth check, text wrapping, marks) ----

namespace mq {

bool IsRawTextElement(std::string_view name) { return EqualsNoCase(name, "script") || EqualsNoCase(name, "style"); }

namespace {

// Whether a "<" at `at` opens a tag (as HTML lexers see it): it must be followed by a letter,
// "/", "!" or "?".
bool OpensTag(std::string_view text, size_t at) {
    if (at + 1 >= text.size()) return false;
    const char c = text[at + 1];
    return IsAsciiLetter(c) || c == '/' || c == '!' || c == '?';
}

}  // namespace

size_t FindTagStart(std::string_view text, size_t from) {
    size_t pos = text.find('<', from);
    while (pos != std::string_view::npos && !OpensTag(text, pos)) pos = text.find('<', pos + 1);
    return pos;
}

ScannedTag ReadTag(std::string_view text, size_t at) {
    ScannedTag tag;
    tag.begin = at;
    if (StartsWithNoCase(text, at, "<!--")) {
        const size_t close = text.find("-->", at + 4);
        tag.isMarkup = true;
        tag.end = close == std::string_view::npos ? text.size() : close + 3;
        return tag;
    }
    if (text[at + 1] == '!' || text[at + 1] == '?') {
        const size_t close = text.find('>', at + 2);
        tag.isMarkup = true;
        tag.end = close == std::string_view::npos ? text.size() : close + 1;
        return tag;
    }
    size_t i = at + 1;
    if (text[i] == '/') {
        tag.isEnd = true;
        ++i;
    }
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '>' && text[i] != '/') {
        tag.name += LowerAscii(text[i]);
        ++i;
    }
    // Attributes: a quote right after "=" starts a value that may hold ">".
    bool afterEquals = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '>') {
            tag.selfClosing = i > at && text[i - 1] == '/';
            tag.end = i + 1;
            return tag;
        }
        if (afterEquals && (c == '"' || c == '\'')) {
            const size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos) break;
            i = close + 1;
            afterEquals = false;
            continue;
        }
        if (c == '=')
            afterEquals = true;
        else if (!IsBlank(c))
            afterEquals = false;
        ++i;
    }
    tag.end = text.size();
    return tag;
}

size_t RawTextEnd(std::string_view text, size_t from, std::string_view name) {
    const std::string closing = "</" + std::string(name);
    size_t pos = FindNoCase(text, closing, from);
    while (pos != std::string_view::npos) {
        const size_t after = pos + closing.size();
        if (after >= text.size() || IsBlank(text[after]) || text[after] == '>' || text[after] == '/') return pos;
        pos = FindNoCase(text, closing, after);
    }
    return text.size();
}

}  // namespace mq

namespace {

// ---- Nesting as libtidy builds it ----

// How libtidy nests an element, as a set of rules.
enum NestingRule : unsigned {
    // A text-level element: libtidy closes it at a block and opens it again inside it, and its
    // end tag closes nothing but it.
    kPhrasing = 1,
    // Its end tag closes every element opened inside it. Any other end tag closes only its own
    // element (libtidy drops it where the element is not open in the current block).
    kClosesInner = 2,
    // A block whose start tag ends an open p or pre.
    kEndsParagraph = 4,
    // An element without content or end tag.
    kVoid = 8,
};

unsigned NestingRules(std::string_view name) {
    static const std::unordered_map<std::string_view, unsigned> kRules = [] {
        static const char* const kPhrasingNames[] = {"a",           "abbr",     "acronym",
                                                     "b",           "bdi",      "bdo",
                                                     "big",         "blink",    "cite",
                                                     "code",        "data",     "dfn",
                                                     "em",          "font",     "i",
                                                     "kbd",         "label",    "mark",
                                                     "nobr",        "q",        "rb",
                                                     "rp",          "rt",       "rtc",
                                                     "ruby",        "s",        "samp",
                                                     "small",       "span",     "strike",
                                                     "strong",      "sub",      "sup",
                                                     "time",        "tt",       "u",
                                                     "var",         "mql_text", "mql_removed_text",
                                                     "mql_new_text"};
        static const char* const kClosingNames[] = {
            "a",        "address", "applet",   "article",  "aside",  "blockquote", "body",   "caption", "center",
            "colgroup", "dd",      "del",      "details",  "dir",    "div",        "dl",     "dt",      "fieldset",
            "figure",   "footer",  "form",     "frameset", "h1",     "h2",         "h3",     "h4",      "h5",
            "h6",       "head",    "header",   "html",     "iframe", "ins",        "li",     "main",    "map",
            "menu",     "nav",     "noframes", "noscript", "object", "ol",         "option", "section", "table",
            "tbody",    "td",      "tfoot",    "th",       "thead",  "tr",         "ul"};
        static const char* const kBlockNames[] = {
            "address", "article", "aside", "blockquote", "center", "dir", "div", "dl",      "fieldset",
            "figure",  "footer",  "form",  "h1",         "h2",     "h3",  "h4",  "h5",      "h6",
            "header",  "main",    "menu",  "nav",        "ol",     "p",   "pre", "section", "ul"};
        static const char* const kVoidNames[] = {"area",  "base",  "basefont", "bgsound", "br",    "col",     "command",
                                                 "embed", "frame", "hr",       "img",     "input", "isindex", "keygen",
                                                 "link",  "meta",  "param",    "source",  "track", "wbr"};
        std::unordered_map<std::string_view, unsigned> rules;
        for (const char* name : kVoidNames) rules[name] |= kVoid;
        for (const char* name : kPhrasingNames) rules[name] |= kPhrasing;
        for (const char* name : kClosingNames) rules[name] |= kClosesInner;
        for (const char* name : kBlockNames) rules[name] |= kEndsParagraph;
        return rules;
    }();
    const auto found = kRules.find(name);
    return found == kRules.end() ? 0 : found->second;
}

bool IsPhrasing(std::string_view name) { return NestingRules(name) & kPhrasing; }
bool EndTagClosesInner(std::string_view name) { return NestingRules(name) & kClosesInner; }
bool EndsParagraph(std::string_view name) { return NestingRules(name) & kEndsParagraph; }
bool IsVoidElement(std::string_view name) { return NestingRules(name) & kVoid; }

// The depth libtidy will give a page, counted on its raw markup: every element that libtidy
// nests counts, the list or table that libtidy adds around a list item or a table cell that
// stands outside one counts too, and an end tag closes what libtidy closes with it.
class NestingCounter {
public:
    int Depth() const { return static_cast<int>(m_open.size()); }

    void Start(const std::string& name) {
        if (m_paragraphs > 0 && EndsParagraph(name)) EndParagraph(name != "p");
        // libtidy keeps a font element open until its own end tag: one that an item, a cell or an
        // end tag closes opens again inside what follows.
        int fonts = 0;
        if (name == "li") {
            fonts = CloseSiblings({"li"});
            if (!TopIs({"ul", "ol", "menu", "dir"})) Push("ul", true);
        } else if (name == "dt" || name == "dd") {
            fonts = CloseSiblings({"dt", "dd"});
            if (!TopIs({"dl"})) Push("dl", true);
        } else if (name == "td" || name == "th") {
            fonts = CloseSiblings({"td", "th"});
            if (!TopIs({"tr"})) {
                if (!TopIs({"table", "tbody", "thead", "tfoot"})) Push("table", true);
                Push("tr", true);
            }
        } else if (name == "tr") {
            fonts = CloseSiblings({"td", "th", "tr"});
            if (!TopIs({"table", "tbody", "thead", "tfoot"})) Push("table", true);
        } else if (name == "caption") {
            if (!TopIs({"table"})) Push("table", true);
        } else if (name == "option") {
            fonts = CloseSiblings({"option"});
        } else if (name == "a" && !m_open.empty() && m_open.back() == "a") {
            PopFrom(m_open.size() - 1);  // a link ends the one it would stand in
        }
        Push(name);
        ReopenFonts(fonts);
    }

    void End(const std::string& name) {
        auto open = m_count.find(name);
        if (open == m_count.end() || open->second == 0) return;  // it opens nothing
        size_t at = m_open.size();
        while (m_open[at - 1] != name) {
            if (m_open[at - 1] == "table") return;  // libtidy drops an end tag that would close a table from inside it
            --at;
        }
        if (EndTagClosesInner(name)) {
            ReopenFonts(PopFrom(at - 1));
        } else {
            --open->second;
            m_paragraphs -= IsParagraph(name);
            m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(at - 1));
            m_implied.erase(m_implied.begin() + static_cast<std::ptrdiff_t>(at - 1));
        }
    }

private:
    static bool IsParagraph(std::string_view name) { return name == "p" || name == "pre"; }
    // `implied`: an element libtidy adds around a stray item or cell.
    void Push(const std::string& name, bool implied = false) {
        m_open.push_back(name);
        m_implied.push_back(implied);
        ++m_count[name];
        m_paragraphs += IsParagraph(name);
    }
    // Closes the elements from `index` on; the number of font elements among them that stand
    // outside every table and every cell of a table of the page closed with them (the end of a
    // table or of such a cell closes the fonts inside it).
    int PopFrom(size_t index) {
        int fonts = 0;
        while (m_open.size() > index) {
            const std::string& top = m_open.back();
            --m_count[top];
            m_paragraphs -= IsParagraph(top);
            if (top == "font")
                ++fonts;
            else if (top == "table" || ((top == "td" || top == "th") && InPageTable(m_open.size() - 1)))
                fonts = 0;
            m_open.pop_back();
            m_implied.pop_back();
        }
        return fonts;
    }
    // Whether the element at `index` stands in a table of the page (not one libtidy adds).
    bool InPageTable(size_t index) const {
        while (index > 0) {
            --index;
            if (m_open[index] == "table") return !m_implied[index];
        }
        return false;
    }
    void ReopenFonts(int fonts) {
        for (; fonts > 0; --fonts) Push("font");
    }
    // Whether the innermost element that is no text-level element is one of `names`.
    bool TopIs(std::initializer_list<std::string_view> names) const {
        size_t at = m_open.size();
        while (at > 0 && IsPhrasing(m_open[at - 1])) --at;
        if (at == 0) return false;
        for (std::string_view name : names)
            if (m_open[at - 1] == name) return true;
        return false;
    }
    // A p or pre that holds the new block ends there; its text-level elements open again inside
    // the block when `reopen` is set (a new paragraph starts without them).
    void EndParagraph(bool reopen) {
        size_t at = m_open.size();
        while (at > 0 && IsPhrasing(m_open[at - 1])) --at;
        if (at == 0 || !IsParagraph(m_open[at - 1])) return;
        std::vector<std::string> reopened;
        if (reopen) reopened.assign(m_open.begin() + static_cast<std::ptrdiff_t>(at), m_open.end());
        PopFrom(at - 1);
        for (const std::string& name : reopened) Push(name);
    }
    // A list item, cell, row or option ends the open one of `names` that holds it (through
    // text-level elements and paragraphs only); the number of font elements closed with it.
    int CloseSiblings(std::initializer_list<std::string_view> names) {
        int fonts = 0;
        for (;;) {
            size_t at = m_open.size();
            while (at > 0 && (IsPhrasing(m_open[at - 1]) || m_open[at - 1] == "p")) --at;
            if (at == 0) return fonts;
            bool sibling = false;
            for (std::string_view name : names) sibling = sibling || m_open[at - 1] == name;
            if (!sibling) return fonts;
            fonts += PopFrom(at - 1);
        }
    }

    std::vector<std::string> m_open;
    std::vector<bool> m_implied;  // for each open element: libtidy adds it
    std::unordered_map<std::string, int> m_count;
    int m_paragraphs = 0;  // open p and pre elements
};

}  // namespace

namespace mq {

int MeasureNestingDepth(std::string_view page, int limit) {
    NestingCounter counter;
    int deepest = 0;
    size_t pos = FindTagStart(page, 0);
    while (pos != std::string_view::npos) {
        const ScannedTag tag = ReadTag(page, pos);
        size_t next = tag.end;
        if (tag.isMarkup || tag.name.empty() || IsVoidElement(tag.name)) {
            // nothing opens
        } else if (tag.isEnd) {
            counter.End(tag.name);
        } else if (IsRawTextElement(tag.name)) {
            if (!tag.selfClosing) next = RawTextEnd(page, tag.end, tag.name);
        } else if (!tag.selfClosing) {
            counter.Start(tag.name);
            deepest = std::max(deepest, counter.Depth());
            if (deepest > limit) return deepest;
        }
        pos = FindTagStart(page, next);
    }
    return deepest;
}

void WrapBodyTexts(std::string& page) {
    size_t body = FindNoCase(page, "<body", 0);
    while (body != std::string::npos) {
        const size_t after = body + 5;
        if (after >= page.size() || IsBlank(page[after]) || page[after] == '>' || page[after] == '/') break;
        body = FindNoCase(page, "<body", after);
    }
    if (body == std::string::npos || body == 0) return;

    static constexpr std::string_view kOpen = "<mql_text>";
    static constexpr std::string_view kClose = "</mql_text>";
    std::string result;
    result.reserve(page.size() + page.size() / 8);
    result.append(page, 0, body);
    size_t pos = body;
    while (pos < page.size()) {
        const ScannedTag tag = ReadTag(page, pos);
        result.append(page, tag.begin, tag.end - tag.begin);
        size_t textStart = tag.end;
        if (!tag.isMarkup && !tag.isEnd && !tag.selfClosing && (tag.name == "script" || tag.name == "style")) {
            const size_t rawEnd = RawTextEnd(page, tag.end, tag.name);
            result.append(page, tag.end, rawEnd - tag.end);
            textStart = rawEnd;
            if (rawEnd >= page.size()) break;
            pos = rawEnd;
            continue;
        }
        if (tag.end >= page.size()) break;
        const size_t next = FindTagStart(page, textStart);
        if (next == std::string::npos) {
            result.append(page, textStart, std::string::npos);
            break;
        }
        const std::string_view text(page.data() + textStart, next - textStart);
        const bool blank = std::all_of(text.begin(), text.end(), IsBlank);
        if (!blank) result.append(kOpen);
        result.append(text);
        if (!blank) result.append(kClose);
        pos = next;
    }
    page.swap(result);
}

}  // namespace mq
