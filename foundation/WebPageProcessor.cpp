#include "WebPageProcessor.h"

#include "Curl.h"
#include "Text.h"

#include <curl/curl.h>
#include <pthread.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// ---- Small text helpers ----

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) { return mq::EqualsNoCaseAscii(a, b); }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (at > text.size() || text.size() - at < prefix.size())
        return false;
    return EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    const char first = LowerAscii(needle[0]);
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (LowerAscii(text[i]) == first && StartsWithNoCase(text, i, needle))
            return i;
    }
    return std::string_view::npos;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t pos = text.find(from);
    if (pos == std::string::npos)
        return;
    // The result is made at its exact size: the page is the largest text replaced here.
    size_t count = 0;
    for (size_t at = pos; at != std::string::npos; at = text.find(from, at + from.size()))
        ++count;
    std::string result;
    result.reserve(text.size() - count * from.size() + count * to.size());
    size_t last = 0;
    while (pos != std::string::npos) {
        result.append(text, last, pos - last);
        result.append(to);
        last = pos + from.size();
        pos = text.find(from, last);
    }
    result.append(text, last, std::string::npos);
    text.swap(result);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Utf8(const CString& text) { return mq::Utf16ToUtf8(text.view()); }
CString Wide(std::string_view utf8) { return CString(mq::Utf8ToUtf16(utf8)); }

// Escapes a value for a double-quoted attribute: libtidy hands values back decoded.
void AppendAttributeValue(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
}

// ---- Tag scanning on raw markup (depth check and text wrapping) ----

template <size_t N>
bool IsOneOf(std::string_view name, const char* const (&names)[N]) {
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

// Elements whose content libtidy reads as raw text: no tags are seen inside them. (libtidy
// reads tags inside title, textarea and xmp.)
bool IsRawTextElement(std::string_view name) { return name == "script" || name == "style"; }

bool IsVoidElement(std::string_view name) {
    static const char* const kVoid[] = {"area",  "base",  "basefont", "bgsound", "br",    "col",   "command",
                                        "embed", "frame", "hr",       "img",     "input", "isindex", "keygen",
                                        "link",  "meta",  "param",    "source",  "track", "wbr"};
    return IsOneOf(name, kVoid);
}

// One tag found by the scanner.
struct ScannedTag {
    size_t begin = 0;  // the "<"
    size_t end = 0;    // one past the ">" (or the end of the text)
    bool isEnd = false;
    bool selfClosing = false;
    bool isMarkup = false;  // comment, doctype, processing instruction
    std::string name;       // lower case
};

// Whether a "<" at `at` opens a tag (as HTML lexers see it): it must be followed by a letter,
// "/", "!" or "?".
bool OpensTag(std::string_view text, size_t at) {
    if (at + 1 >= text.size())
        return false;
    const char c = text[at + 1];
    return IsAsciiLetter(c) || c == '/' || c == '!' || c == '?';
}

size_t FindTagStart(std::string_view text, size_t from) {
    size_t pos = text.find('<', from);
    while (pos != std::string_view::npos && !OpensTag(text, pos))
        pos = text.find('<', pos + 1);
    return pos;
}

// Reads the tag that starts at `at` (a "<" that OpensTag).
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
            if (close == std::string_view::npos)
                break;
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

// Where the raw text content of `name` that starts at `from` ends (its end tag), or the end.
size_t RawTextEnd(std::string_view text, size_t from, std::string_view name) {
    const std::string closing = "</" + std::string(name);
    size_t pos = FindNoCase(text, closing, from);
    while (pos != std::string_view::npos) {
        const size_t after = pos + closing.size();
        if (after >= text.size() || IsBlank(text[after]) || text[after] == '>' || text[after] == '/')
            return pos;
        pos = FindNoCase(text, closing, after);
    }
    return text.size();
}

// ---- Nesting as libtidy builds it ----

// Text-level elements: libtidy closes them at a block and opens them again inside it, and their
// end tag closes nothing but them.
bool IsPhrasing(std::string_view name) {
    static const char* const kPhrasing[] = {
        "a", "abbr", "acronym", "b",    "bdi",  "bdo",    "big",    "blink", "cite", "code",
        "data", "dfn",     "em",   "font", "i",      "kbd",    "label", "mark", "nobr",
        "q",    "rb",      "rp",   "rt",   "rtc",    "ruby",   "s",     "samp", "small",
        "span", "strike",  "strong", "sub", "sup",   "time",   "tt",    "u",    "var",
        "mql_text", "mql_removed_text", "mql_new_text"};
    return IsOneOf(name, kPhrasing);
}

// Elements whose end tag closes every element opened inside them. Any other end tag closes only
// its own element (libtidy drops it where the element is not open in the current block).
bool EndTagClosesInner(std::string_view name) {
    static const char* const kClosing[] = {
        "a",        "address", "applet",   "article", "aside",   "blockquote", "body",     "caption",
        "center",   "colgroup", "dd",      "del",     "details", "dir",        "div",      "dl",
        "dt",       "fieldset", "figure",  "footer",  "form",    "frameset",   "h1",       "h2",
        "h3",       "h4",       "h5",      "h6",      "head",    "header",     "html",     "iframe",
        "ins",      "li",       "main",    "map",     "menu",    "nav",        "noframes", "noscript",
        "object",   "ol",       "option",  "section", "table",   "tbody",      "td",       "tfoot",
        "th",       "thead",    "tr",      "ul"};
    return IsOneOf(name, kClosing);
}

// Blocks whose start tag ends an open p or pre (the text-level elements inside it open again).
bool EndsParagraph(std::string_view name) {
    static const char* const kBlocks[] = {"address", "article", "aside",  "blockquote", "center", "dir",
                                          "div",     "dl",      "fieldset", "figure",   "footer", "form",
                                          "h1",      "h2",      "h3",     "h4",         "h5",     "h6",
                                          "header",  "main",    "menu",   "nav",        "ol",     "p",
                                          "pre",     "section", "ul"};
    return IsOneOf(name, kBlocks);
}

// The depth libtidy will give a page, counted on its raw markup: every element that libtidy
// nests counts, the list or table that libtidy adds around a list item or a table cell that
// stands outside one counts too, and an end tag closes what libtidy closes with it.
class NestingCounter {
public:
    int Depth() const { return static_cast<int>(m_open.size()); }

    void Start(const std::string& name) {
        if (EndsParagraph(name))
            EndParagraph(name != "p");
        if (name == "li") {
            CloseSiblings({"li"});
            if (!TopIs({"ul", "ol", "menu", "dir"}))
                Push("ul");
        } else if (name == "dt" || name == "dd") {
            CloseSiblings({"dt", "dd"});
            if (!TopIs({"dl"}))
                Push("dl");
        } else if (name == "td" || name == "th") {
            CloseSiblings({"td", "th"});
            if (!TopIs({"tr"})) {
                if (!TopIs({"table", "tbody", "thead", "tfoot"}))
                    Push("table");
                Push("tr");
            }
        } else if (name == "tr") {
            CloseSiblings({"td", "th", "tr"});
            if (!TopIs({"table", "tbody", "thead", "tfoot"}))
                Push("table");
        } else if (name == "caption") {
            if (!TopIs({"table"}))
                Push("table");
        } else if (name == "option") {
            CloseSiblings({"option"});
        } else if (name == "a" && TopIs({"a"})) {
            PopFrom(m_open.size() - 1);  // a link ends the one it would stand in
        }
        Push(name);
    }

    void End(const std::string& name) {
        auto open = m_count.find(name);
        if (open == m_count.end() || open->second == 0)
            return;  // it opens nothing
        size_t at = m_open.size();
        while (m_open[at - 1] != name) {
            // libtidy drops an end tag that would close a table from inside it, and keeps a
            // font element open (and going on inside what follows) until its own end tag.
            if (m_open[at - 1] == "table" || m_open[at - 1] == "font")
                return;
            --at;
        }
        if (EndTagClosesInner(name)) {
            PopFrom(at - 1);
        } else {
            --open->second;
            m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(at - 1));
        }
    }

private:
    void Push(const std::string& name) {
        m_open.push_back(name);
        ++m_count[name];
    }
    // Closes the elements from `index` on.
    void PopFrom(size_t index) {
        while (m_open.size() > index) {
            --m_count[m_open.back()];
            m_open.pop_back();
        }
    }
    bool TopIs(std::initializer_list<std::string_view> names) const {
        if (m_open.empty())
            return false;
        for (std::string_view name : names)
            if (m_open.back() == name)
                return true;
        return false;
    }
    // A p or pre that holds the new block ends there; its text-level elements open again inside
    // the block when `reopen` is set (a new paragraph starts without them).
    void EndParagraph(bool reopen) {
        size_t at = m_open.size();
        while (at > 0 && IsPhrasing(m_open[at - 1]))
            --at;
        if (at == 0 || (m_open[at - 1] != "p" && m_open[at - 1] != "pre"))
            return;
        std::vector<std::string> reopened;
        if (reopen)
            reopened.assign(m_open.begin() + static_cast<std::ptrdiff_t>(at), m_open.end());
        PopFrom(at - 1);
        for (const std::string& name : reopened)
            Push(name);
    }
    // A list item, cell, row or option ends the open one of `names` that holds it (through
    // text-level elements and paragraphs only; libtidy nests them inside a font element).
    void CloseSiblings(std::initializer_list<std::string_view> names) {
        for (;;) {
            size_t at = m_open.size();
            while (at > 0 && ((IsPhrasing(m_open[at - 1]) && m_open[at - 1] != "font") || m_open[at - 1] == "p"))
                --at;
            if (at == 0)
                return;
            bool sibling = false;
            for (std::string_view name : names)
                sibling = sibling || m_open[at - 1] == name;
            if (!sibling)
                return;
            PopFrom(at - 1);
        }
    }

    std::vector<std::string> m_open;
    std::unordered_map<std::string, int> m_count;
};

// ---- libtidy helpers ----

bool SetTidyOptions(TidyDoc doc) {
    return tidyOptSetBool(doc, TidyXhtmlOut, yes) && tidyOptSetInt(doc, TidyWrapLen, 0) &&
           tidyOptSetBool(doc, TidyDropEmptyParas, no) && tidyOptParseValue(doc, "char-encoding", "utf8") &&
           tidyOptParseValue(doc, "new-inline-tags", "mql_text mql_removed_text mql_new_text");
}

Bool TIDY_CALL DiscardReport(TidyDoc, TidyReportLevel, uint, uint, ctmbstr) { return no; }

bool NodeIs(TidyNode node, TidyTagId id) { return node && tidyNodeGetId(node) == id; }

bool IsElementNode(TidyNode node) {
    const TidyNodeType type = tidyNodeGetType(node);
    return (type == TidyNode_Start || type == TidyNode_StartEnd) && tidyNodeGetName(node) != nullptr;
}

// Elements whose content libtidy keeps as preformatted text: the line breaks the emission adds
// after start tags become text there when the markup is read again.
bool IsPreformatted(TidyTagId tag) {
    return tag == TidyTag_PRE || tag == TidyTag_LISTING || tag == TidyTag_XMP || tag == TidyTag_PLAINTEXT ||
           tag == TidyTag_TEXTAREA;
}

// Elements that libtidy reads differently when their markup stands alone (it adds or drops a
// parent, or moves them to the head).
bool DependsOnParent(TidyTagId tag) {
    switch (tag) {
        case TidyTag_OPTION: case TidyTag_OPTGROUP: case TidyTag_SELECT: case TidyTag_DATALIST:
        case TidyTag_RT: case TidyTag_RP: case TidyTag_FRAME: case TidyTag_NOFRAMES:
        case TidyTag_NOSCRIPT: case TidyTag_HEAD: case TidyTag_TITLE: case TidyTag_STYLE: case TidyTag_SCRIPT:
        case TidyTag_META: case TidyTag_LINK: case TidyTag_BASE: case TidyTag_FRAMESET:
            return true;
        default:
            return false;
    }
}

// White space as libtidy collapses it outside preformatted text: every run of blanks becomes
// one space; the ends are trimmed.
std::string CollapseBlanks(std::string_view text) {
    text = TrimBlanks(text);
    std::string result;
    result.reserve(text.size());
    bool blank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        if (blank)
            result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

// A bare "&" before a letter or "#" in a printed text (libtidy prints it as "&amp;"): the
// emission writes it bare, so a second reading may take it for an entity.
bool HasBareEntityStart(std::string_view printed) {
    for (size_t pos = printed.find("&amp;"); pos != std::string_view::npos; pos = printed.find("&amp;", pos + 5)) {
        const size_t next = pos + 5;
        if (next < printed.size() && (IsAsciiLetter(printed[next]) || printed[next] == '#'))
            return true;
    }
    return false;
}

// Texts of whitespace only that are never taken as pieces (compared ignoring case).
bool IsIgnoredPieceText(std::string_view text) {
    static const char* const kIgnored[] = {" ",         " \r\n",      " \r\n\r\n",    " \n",       " \n\n",
                                           "&nbsp;",    "&nbsp;\n",   "&nbsp;\r\n",   "&nbsp;\n\n", "&nbsp;\r\n\r\n"};
    for (const char* ignored : kIgnored)
        if (EqualsNoCase(text, ignored))
            return true;
    return false;
}

// An event-handler attribute ("onload", "onerror", ...): script run by the browser.
bool IsEventHandler(std::string_view name) { return name.size() > 2 && StartsWithNoCase(name, 0, "on"); }

// Whether a value holds an address a browser would run as script. Browsers drop the white space
// and control characters inside an address and read its scheme in any letter case.
bool NamesScriptAddress(std::string_view value) {
    std::string compact;
    compact.reserve(value.size());
    for (char c : value)
        if (static_cast<unsigned char>(c) > ' ')
            compact += LowerAscii(c);
    return compact.find("javascript:") != std::string::npos || compact.find("vbscript:") != std::string::npos;
}

// The page is stored in UTF-8 whatever set it came in: a meta element declares that set.
void DeclareUtf8(TidyNode meta, std::string_view attributeName, std::string& value) {
    if (EqualsNoCase(attributeName, "charset")) {
        value = "utf-8";
        return;
    }
    if (!EqualsNoCase(attributeName, "content") || FindNoCase(value, "charset", 0) == std::string::npos)
        return;
    bool contentType = false;
    for (TidyAttr attribute = tidyAttrFirst(meta); attribute && !contentType; attribute = tidyAttrNext(attribute)) {
        const char* name = tidyAttrName(attribute);
        const char* text = tidyAttrValue(attribute);
        contentType = name && text && EqualsNoCase(name, "http-equiv") && EqualsNoCase(TrimBlanks(text), "content-type");
    }
    if (!contentType)
        return;
    std::string type(TrimBlanks(std::string_view(value).substr(0, value.find(';'))));
    if (type.empty() || FindNoCase(type, "charset", 0) != std::string::npos)
        type = "text/html";
    value = type + "; charset=utf-8";
}

// Whether emitted markup is a body element's: GetTagInfo would name it "body" (ignoring case).
bool IsBodyMarkup(std::string_view markup) {
    if (markup.size() < 6 || markup[0] != '<' || !EqualsNoCase(markup.substr(1, 4), "body"))
        return false;
    const char next = markup[5];
    return next == '>' || next == '/' || next == ' ' || next == '&';
}

// ---- URL helpers (libcurl's URL API) ----

struct CurlUrl {
    CURLU* handle = curl_url();
    ~CurlUrl() {
        if (handle)
            curl_url_cleanup(handle);
    }
    CurlUrl() = default;
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    static constexpr unsigned kSetFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

    bool Set(const std::string& url) { return handle && curl_url_set(handle, CURLUPART_URL, url.c_str(), kSetFlags) == CURLUE_OK; }
    bool Get(CURLUPart part, std::string& value) const {
        char* text = nullptr;
        if (!handle || curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text)
            return false;
        value = text;
        curl_free(text);
        return true;
    }
};

// "scheme:" at the start of a reference (RFC 3986: a letter, then letters, digits, "+", "-", ".").
bool HasScheme(std::string_view url) {
    if (url.empty() || !IsAsciiLetter(url[0]))
        return false;
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':')
            return true;
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return false;
}

CDownloadReply DownloadWithCurl(const CDownloadRequest& request) {
    CDownloadReply reply;
    CCurl curl(request.m_bUseProxy, request.m_strProxyLogin, request.m_strProxyPassword);
    curl.SetStopFlag(request.m_pStopFlag);
    curl.SetTimeLimit(request.m_nTimeLimitSeconds);
    CString charsetText;
    reply.m_bReceived = curl.Download(request.m_strUrl, reply.m_body, charsetText, reply.m_bIsUtf8);
    reply.m_strCharset = charsetText;
    reply.m_nResultCode = curl.GetLastResult();
    reply.m_strErrorText = curl.GetErrorText();
    curl.Cleanup();
    return reply;
}

const char16_t* const kEmptyPageText = u"The page is empty.";
const char16_t* const kTooDeepText = u"The page is nested too deeply to be processed.";
const char16_t* const kTooLargeText = u"The page is too large to be processed.";
const char16_t* const kTidyFailedText = u"The page could not be cleaned.";
const char16_t* const kTidyTooSlowText = u"The page could not be cleaned in the time allowed.";
const char16_t* const kStoppedText = u"Processing of the page was stopped.";
const char16_t* const kNoThreadText = u"The page could not be processed: no thread could be started.";

}  // namespace

// ---- mq helpers ----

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
            if (!tag.selfClosing)
                next = RawTextEnd(page, tag.end, tag.name);
        } else if (!tag.selfClosing) {
            counter.Start(tag.name);
            deepest = std::max(deepest, counter.Depth());
            if (deepest > limit)
                return deepest;
        }
        pos = FindTagStart(page, next);
    }
    return deepest;
}

void WrapBodyTexts(std::string& page) {
    size_t body = FindNoCase(page, "<body", 0);
    while (body != std::string::npos) {
        const size_t after = body + 5;
        if (after >= page.size() || IsBlank(page[after]) || page[after] == '>' || page[after] == '/')
            break;
        body = FindNoCase(page, "<body", after);
    }
    if (body == std::string::npos || body == 0)
        return;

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
            if (rawEnd >= page.size())
                break;
            pos = rawEnd;
            continue;
        }
        if (tag.end >= page.size())
            break;
        const size_t next = FindTagStart(page, textStart);
        if (next == std::string::npos) {
            result.append(page, textStart, std::string::npos);
            break;
        }
        const std::string_view text(page.data() + textStart, next - textStart);
        const bool blank = std::all_of(text.begin(), text.end(), IsBlank);
        if (!blank)
            result.append(kOpen);
        result.append(text);
        if (!blank)
            result.append(kClose);
        pos = next;
    }
    page.swap(result);
}

namespace {
struct ThreadWork {
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* ThreadMain(void* argument) {
    auto* data = static_cast<ThreadWork*>(argument);
    try {
        (*data->work)();
    } catch (...) {
        data->error = std::current_exception();
    }
    return nullptr;
}
}  // namespace

bool RunWithStack(size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    ThreadWork data{&work, nullptr};
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                         pthread_create(&thread, &attributes, &ThreadMain, &data) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return false;
    pthread_join(thread, nullptr);
    if (data.error)
        std::rethrow_exception(data.error);
    return true;
}

}  // namespace mq

// ---- CTidyDocument ----

namespace {
// Thrown out of libtidy by a document's allocator: the call under way is abandoned.
struct TidyAbandoned {
    enum Reason { Stopped, OverMemory, OverTime } reason;
};

// CPU time the calling thread has used, in nanoseconds.
int64_t ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A libtidy output buffer that is freed also when libtidy is abandoned while it writes.
struct OwnedTidyBuffer {
    TidyBuffer buffer;
    OwnedTidyBuffer() { tidyBufInit(&buffer); }
    ~OwnedTidyBuffer() { tidyBufFree(&buffer); }
    OwnedTidyBuffer(const OwnedTidyBuffer&) = delete;
    OwnedTidyBuffer& operator=(const OwnedTidyBuffer&) = delete;
};
}  // namespace

// Every block carries a header that links it into the document's list, so that an abandoned
// document's memory can be freed without libtidy.
struct CTidyDocument::Allocator {
    TidyAllocator base;  // first: libtidy hands this back to the functions below

    struct Block {
        Block* prev;
        Block* next;
        size_t size;
    };
    static constexpr size_t kHeader =
        (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

    Block list{&list, &list, 0};
    size_t used = 0;
    size_t budget = kDefaultMemoryBudget;
    const std::atomic<bool>* stopFlag = nullptr;
    int64_t cpuDeadline = 0;  // thread CPU time in nanoseconds; 0: none
    unsigned allocations = 0;
    bool abandoned = false;

    static Allocator* Of(TidyAllocator* allocator) { return reinterpret_cast<Allocator*>(allocator); }
    static Block* BlockOf(void* p) { return reinterpret_cast<Block*>(static_cast<char*>(p) - kHeader); }
    static void* DataOf(Block* block) { return reinterpret_cast<char*>(block) + kHeader; }

    [[noreturn]] void Abandon(TidyAbandoned::Reason reason) {
        abandoned = true;
        throw TidyAbandoned{reason};
    }
    // The clock is read once every kClockInterval allocations: libtidy allocates for every node
    // it makes, also while it works on a page that costs it minutes.
    static constexpr unsigned kClockInterval = 1024;
    void Admit(size_t more) {
        if (stopFlag && stopFlag->load(std::memory_order_relaxed))
            Abandon(TidyAbandoned::Stopped);
        if (more > budget || used > budget - more)
            Abandon(TidyAbandoned::OverMemory);
        if (cpuDeadline != 0 && ++allocations % kClockInterval == 0 && ThreadCpuNanoseconds() > cpuDeadline)
            Abandon(TidyAbandoned::OverTime);
    }
    void Link(Block* block) {
        block->prev = list.prev;
        block->next = &list;
        list.prev->next = block;
        list.prev = block;
    }
    static void Unlink(Block* block) {
        block->prev->next = block->next;
        block->next->prev = block->prev;
    }
    void FreeAll() {
        while (list.next != &list) {
            Block* block = list.next;
            Unlink(block);
            std::free(block);
        }
        used = 0;
    }

    static void* TIDY_CALL Alloc(TidyAllocator* allocator, size_t bytes) {
        Allocator* self = Of(allocator);
        self->Admit(bytes);
        auto* block = static_cast<Block*>(std::malloc(kHeader + bytes));
        if (!block)
            self->Abandon(TidyAbandoned::OverMemory);
        block->size = bytes;
        self->Link(block);
        self->used += bytes;
        return DataOf(block);
    }
    static void* TIDY_CALL Realloc(TidyAllocator* allocator, void* p, size_t bytes) {
        if (!p)
            return Alloc(allocator, bytes);
        Allocator* self = Of(allocator);
        Block* block = BlockOf(p);
        const size_t old = block->size;
        self->Admit(bytes > old ? bytes - old : 0);
        Unlink(block);
        auto* moved = static_cast<Block*>(std::realloc(block, kHeader + bytes));
        if (!moved) {
            self->Link(block);
            self->Abandon(TidyAbandoned::OverMemory);
        }
        moved->size = bytes;
        self->Link(moved);
        self->used = self->used - old + bytes;
        return DataOf(moved);
    }
    static void TIDY_CALL Free(TidyAllocator* allocator, void* p) {
        if (!p)
            return;
        Allocator* self = Of(allocator);
        Block* block = BlockOf(p);
        Unlink(block);
        self->used -= block->size;
        std::free(block);
    }
    static void TIDY_CALL Panic(TidyAllocator* allocator, ctmbstr) { Of(allocator)->Abandon(TidyAbandoned::OverMemory); }

    static constexpr TidyAllocatorVtbl kVtbl = {&Alloc, &Realloc, &Free, &Panic};
};

CTidyDocument::CTidyDocument() {
    m_allocator = new Allocator;
    m_allocator->base.vtbl = &Allocator::kVtbl;
    try {
        m_doc = tidyCreateWithAllocator(&m_allocator->base);
    } catch (const TidyAbandoned&) {
        m_doc = nullptr;
    }
    if (!m_doc)
        return;
    auto* errors = new TidyBuffer;
    tidyBufInit(errors);
    m_errors = errors;
    tidySetErrorBuffer(m_doc, errors);
    tidySetReportFilter(m_doc, &DiscardReport);
}

CTidyDocument::~CTidyDocument() {
    // An abandoned document's tree may be half-built: its memory is freed without libtidy.
    if (m_doc && !m_allocator->abandoned)
        tidyRelease(m_doc);
    m_allocator->FreeAll();
    delete m_allocator;
    if (m_errors) {
        auto* errors = static_cast<TidyBuffer*>(m_errors);
        tidyBufFree(errors);
        delete errors;
    }
}

TidyDoc CTidyDocument::Get() const { return m_allocator->abandoned ? nullptr : m_doc; }

void CTidyDocument::SetLimits(size_t memoryBudget, const std::atomic<bool>* stopFlag, int64_t cpuDeadline) {
    m_allocator->budget = memoryBudget;
    m_allocator->stopFlag = stopFlag;
    m_allocator->cpuDeadline = cpuDeadline;
}

namespace {

// How libtidy reads an emitted text again, on its own: its entities decoded and printed anew
// ("&amp;" bare again). In preformatted text a leading "x" keeps the first line break. Empty
// when the text does not come back as one text.
std::optional<std::string> ReprintText(const std::string& emitted, bool preformatted) {
    CTidyDocument document;
    TidyDoc doc = document.Get();
    if (!doc || !SetTidyOptions(doc))
        return std::nullopt;
    const std::string markup = preformatted ? "<pre>x" + emitted + "</pre>" : "<p>" + emitted + "</p>";
    try {
        if (tidyParseString(doc, markup.c_str()) < 0 || tidyCleanAndRepair(doc) < 0)
            return std::nullopt;
    } catch (const TidyAbandoned&) {
        return std::nullopt;
    }
    TidyNode block = tidyGetChild(tidyGetBody(doc));
    TidyNode text = block ? tidyGetChild(block) : nullptr;
    if (!text || tidyGetNext(block) || tidyGetNext(text) || tidyNodeGetType(text) != TidyNode_Text)
        return std::nullopt;
    std::string printed = CWebPageProcessor::GetNodeText(text, doc);
    ReplaceAll(printed, "&amp;", "&");
    if (preformatted) {
        if (printed.empty() || printed[0] != 'x')
            return std::nullopt;
        printed.erase(0, 1);
    }
    return printed;
}

}  // namespace

// ---- CWebPageProcessor ----

CWebPageProcessor::CWebPageProcessor() : m_download(&DownloadWithCurl) {
    static const struct {
        const char16_t* entity;
        const char16_t* character;
    } kEntities[] = {
        {u"&nbsp;", u" "},       {u"&quot;", u"\""},     {u"&#34;", u"\""},      {u"&apos;", u"'"},
        {u"&#39;", u"'"},        {u"&amp;", u"&"},       {u"&#38;", u"&"},       {u"&lt;", u"<"},
        {u"&#60;", u"<"},        {u"&gt;", u">"},        {u"&#62;", u">"},       {u"&copy;", u"\u00A9"},
        {u"&#169;", u"\u00A9"},  {u"&reg;", u"\u00AE"},  {u"&#174;", u"\u00AE"}, {u"&middot;", u"\u00B7"},
        {u"&dot;", u"\u00B7"},
    };
    for (const auto& row : kEntities)
        m_EntityTable.emplace_back(CString(row.entity), CString(row.character));
}

CWebPageProcessor::~CWebPageProcessor() = default;

void CWebPageProcessor::SetProxy(bool useProxy, const CString& login, const CString& password) {
    m_bUseProxy = useProxy;
    m_strProxyLogin = login;
    m_strProxyPassword = password;
}

void CWebPageProcessor::SetGeneratorInfo(const CString& name, const CString& version) {
    m_strGeneratorName = name;
    m_strGeneratorVersion = version;
}

void CWebPageProcessor::SetImagesFolder(int32_t imagesMode, const CString& folder) {
    m_nImagesMode = imagesMode;
    m_strImagesFolder = folder;
    if (!m_strImagesFolder.IsEmpty() && m_strImagesFolder.Right(1) != u"/")
        m_strImagesFolder += u'/';
}

void CWebPageProcessor::SetBaseUrl(const CString& pageUrl) {
    m_strBaseUrl.Empty();
    m_strPageUrl.Empty();
    CurlUrl url;
    std::string scheme, host, port, path;
    if (!url.Set(Utf8(pageUrl)) || !url.Get(CURLUPART_SCHEME, scheme) || !url.Get(CURLUPART_HOST, host))
        return;
    url.Get(CURLUPART_PORT, port);  // only an explicit port
    url.Get(CURLUPART_PATH, path);
    const size_t lastSlash = path.rfind('/');
    const size_t lastDot = path.rfind('.');
    if (lastDot != std::string::npos && (lastSlash == std::string::npos || lastDot > lastSlash))
        path.erase(lastSlash == std::string::npos ? 0 : lastSlash);
    std::string base = scheme + "://" + host;
    if (!port.empty())
        base += ":" + port;
    base += path;
    if (base.back() != '/')
        base += '/';
    m_strBaseUrl = Wide(base);
    std::string full;
    if (url.Get(CURLUPART_URL, full))
        m_strPageUrl = Wide(full);
}

void CWebPageProcessor::SetDownloadFunction(DownloadFunction download) {
    m_download = download ? std::move(download) : DownloadFunction(&DownloadWithCurl);
}

CDownloadReply CWebPageProcessor::Download(const CString& url) {
    CDownloadRequest request;
    request.m_strUrl = url;
    request.m_bUseProxy = m_bUseProxy;
    request.m_strProxyLogin = m_strProxyLogin;
    request.m_strProxyPassword = m_strProxyPassword;
    request.m_pStopFlag = m_pStopFlag;
    request.m_nTimeLimitSeconds = m_nTransferTimeLimitSeconds;
    CDownloadReply reply = m_download(request);
    m_nLastErrorCode = reply.m_nResultCode;
    m_strLastErrorText = reply.m_strErrorText;
    return reply;
}

bool CWebPageProcessor::DownloadPage(const CString& url, std::string& page) {
    if (url.IsEmpty())
        return false;
    CDownloadReply reply = Download(url);
    if (!reply.m_bReceived)
        return false;
    m_bPageIsUtf8 = reply.m_bIsUtf8;
    if (reply.m_bIsUtf8)
        page = std::move(reply.m_body);
    else
        page = mq::Utf16ToUtf8(mq::DecodeCharset(reply.m_body, Utf8(reply.m_strCharset)));
    return reply.m_nResultCode == 0;
}

bool CWebPageProcessor::DownloadToFile(const CString& url, const CString& path, std::string* bytes) {
    if (url.IsEmpty())
        return false;
    CDownloadReply reply = Download(url);
    if (!reply.m_bReceived || reply.m_nResultCode != 0)
        return false;
    const bool written = SaveBytesToFile(path, reply.m_body.data(), reply.m_body.size());
    if (bytes)
        bytes->assign(reply.m_body.c_str());
    return written;
}

void CWebPageProcessor::Fail(const CString& text) { m_strLastErrorText = text; }

void CWebPageProcessor::FailAbandoned(int reason) {
    switch (reason) {
        case TidyAbandoned::Stopped: Fail(kStoppedText); break;
        case TidyAbandoned::OverTime: Fail(kTidyTooSlowText); break;
        default: Fail(kTidyFailedText); break;
    }
}

void CWebPageProcessor::StartTidyClock() {
    m_nTidyCpuDeadline =
        m_TidyTimeBudget.count() > 0 ? ThreadCpuNanoseconds() + static_cast<int64_t>(m_TidyTimeBudget.count()) * 1000000 : 0;
}

// ---- Tidy ----

bool CWebPageProcessor::RunTidy(const std::string& page, std::string& out, int32_t flags, CTidyDocument* document) {
    if (page.empty())
        return false;
    if (mq::MeasureNestingDepth(page, kMaxNestingDepth) > kMaxNestingDepth) {
        Fail(kTooDeepText);
        return false;
    }
    std::string result;
    bool ok = false;
    std::unique_ptr<CTidyDocument> own;
    if (!document) {
        own = std::make_unique<CTidyDocument>();
        document = own.get();
    }
    try {
        const auto work = [&] {
            StartTidyClock();
            ok = RunTidyHere(page, &result, flags, *document);
        };
        if (!mq::RunWithStack(kWorkerStackBytes, work)) {
            Fail(kNoThreadText);
            return false;
        }
    } catch (const TidyAbandoned& abandoned) {
        FailAbandoned(abandoned.reason);
        return false;
    } catch (const std::exception&) {
        Fail(kTooLargeText);
        return false;
    }
    if (ok)
        out = std::move(result);
    return ok;
}

bool CWebPageProcessor::RunTidyHere(const std::string& page, std::string* out, int32_t flags, CTidyDocument& document) {
    if (page.empty() || !document || page.size() > UINT_MAX / 4)
        return false;
    m_nFlags = flags;
    m_strShortText.clear();
    m_bMetaWritten = false;

    TidyDoc doc = document.Get();
    if (!SetTidyOptions(doc))
        return false;
    document.SetLimits(kTidyMemoryMinimum + kTidyMemoryFactor * page.size(), m_pStopFlag, m_nTidyCpuDeadline);

    // The whole page is parsed, also past a zero byte.
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(page.data())), static_cast<uint>(page.size()));
    const int parsed = tidyParseBuffer(doc, &input);
    tidyBufDetach(&input);
    if (parsed < 0 || tidyCleanAndRepair(doc) < 0 || tidyRunDiagnostics(doc) < 0 ||
        !tidyOptSetBool(doc, TidyForceOutput, yes))
        return false;
    if (!out)
        return tidyGetChild(tidyGetRoot(doc)) != nullptr;

    OwnedTidyBuffer output;
    const int saved = tidySaveBuffer(doc, &output.buffer);
    if (saved >= 0 && output.buffer.bp)
        out->assign(reinterpret_cast<const char*>(output.buffer.bp), output.buffer.size);
    else
        out->clear();
    return saved >= 0;
}

// ---- Process ----

bool CWebPageProcessor::Process(std::string& page, std::string& out, int32_t flags, CElementTextMap* elementMap,
                                CString* headText) {
    if (page.empty()) {
        Fail(kEmptyPageText);
        return false;
    }
    if (mq::MeasureNestingDepth(page, kMaxNestingDepth) > kMaxNestingDepth) {
        Fail(kTooDeepText);
        return false;
    }
    bool ok = false;
    try {
        const auto work = [&] {
            StartTidyClock();
            ok = ProcessHere(page, out, flags, elementMap, headText);
        };
        if (!mq::RunWithStack(kWorkerStackBytes, work)) {
            Fail(kNoThreadText);
            return false;
        }
    } catch (const Stopped&) {
        ok = false;
        Fail(kStoppedText);
    } catch (const TidyAbandoned& abandoned) {
        ok = false;
        FailAbandoned(abandoned.reason);
    } catch (const std::exception&) {  // out of memory, above all
        ok = false;
        Fail(kTooLargeText);
    }
    if (!ok) {
        m_ElementTexts.clear();
        m_TextPieces.clear();
        m_PendingRecords.clear();
        m_TextEvents.clear();
        m_TidyAgainIds.clear();
        m_bBodyTextMode = m_bInProcess = m_bDeferRecords = m_bTextEvents = false;
        m_nHeadDepth = m_nPreformattedDepth = 0;
    }
    return ok;
}

bool CWebPageProcessor::ProcessHere(std::string& page, std::string& out, int32_t flags, CElementTextMap* elementMap,
                                    CString* headText) {
    m_ElementTexts.clear();
    m_TextPieces.clear();
    m_PendingRecords.clear();
    m_TextEvents.clear();
    m_TidyAgainIds.clear();
    m_bBodyTextMode = false;
    m_nHeadDepth = m_nPreformattedDepth = 0;
    m_nTidyAgainTexts = m_nLooseRisks = 0;
    m_FirstEmittedChild = nullptr;
    m_nMarkupUsed = 0;
    m_nMarkupBudget = kMarkupBudgetMaximum;
    // Element records are only built when someone takes them.
    m_bInProcess = true;
    m_bDeferRecords = elementMap != nullptr;
    m_bTextEvents = m_bDeferRecords && m_bCollectTextsInOneWalk && (flags & WPF_MARK_ELEMENTS);

    std::string result;
    const size_t doctype = FindNoCase(page, "<!DOCTYPE", 0);
    if (doctype != std::string::npos) {
        const size_t close = page.find('>', doctype);
        if (close != std::string::npos)
            result.assign(page, doctype, close - doctype + 1);
    }
    ReplaceAll(page, "</br>", "");
    if (flags & WPF_WRAP_TEXTS)
        mq::WrapBodyTexts(page);

    CString head = headText ? *headText : CString();
    {
        CTidyDocument document;
        if (!RunTidyHere(page, nullptr, flags, document)) {
            Fail(kTidyFailedText);
            m_bInProcess = m_bDeferRecords = m_bTextEvents = false;
            return false;
        }
        WriteHeadMeta(result, tidyGetHtml(document.Get()), document.Get(), "1", headText ? &head : nullptr, nullptr);
    }
    // The document is released, and the page made no larger than it is, before the element
    // texts take their memory.
    if (elementMap)
        result.shrink_to_fit();
    const bool ok = !elementMap || MaterializeRecords(result);
    m_bInProcess = m_bDeferRecords = m_bTextEvents = false;
    if (!ok) {
        Fail(kTooLargeText);
        return false;
    }
    ReplaceAll(result, "</br>", "");
    ReplaceAll(result, "<br>", "<br />");

    if (elementMap) {
        CollectTextsByTidying(&m_TidyAgainIds);
        m_TidyAgainIds.clear();
        BuildShortText();
        *elementMap = std::move(m_ElementTexts);
        m_ElementTexts.clear();
    }
    out = std::move(result);
    if (headText)
        *headText = std::move(head);
    return true;
}

namespace mq {
bool MakeElementRecord(std::string_view markup, CElementText& record) {
    return CWebPageProcessor::GetTagInfo(Wide(markup), record) && record.m_strTagName.CompareNoCase(u"tr") != 0 &&
           record.m_strTagName.Left(3) != u"!--";
}
bool MakeElementRecordInPage(const std::shared_ptr<const std::string>& page, size_t start, size_t end,
                             CElementText& record) {
    const std::string_view markup = std::string_view(*page).substr(start, end - start);
    // GetTagInfo refuses a few texts of at most 9 characters outright; short markup is left to
    // GetTagInfo itself. A character takes at most 3 bytes per UTF-16 unit, so anything longer
    // than this is more than 9 units long and passes those tests.
    constexpr size_t kLongestRefused = 32;
    if (markup.size() <= kLongestRefused)
        return mq::MakeElementRecord(markup, record);
    const size_t open = markup.find('<');
    if (open == std::string_view::npos)
        return false;
    // As GetTagInfo: the name runs from the first "<" to the first ">", "/", " " or "&" after it.
    const size_t nameEnd = markup.find_first_of(">/ &", open + 1);
    record.m_strTagName = nameEnd == std::string_view::npos ? CString() : Wide(markup.substr(open + 1, nameEnd - open - 1));
    if (record.m_strTagName.CompareNoCase(u"tr") == 0 || record.m_strTagName.Left(3) == u"!--")
        return false;
    constexpr std::string_view kTrimmed = " \t\r\n";
    const size_t first = markup.find_first_not_of(kTrimmed);
    const size_t last = markup.find_last_not_of(kTrimmed);
    if (first != std::string_view::npos)
        record.m_strMarkup = CElementMarkup::InPage(page, start + first, last - first + 1);
    return true;
}
}  // namespace mq

namespace {
// The text pieces the records take from the text events, each kept once: `pieces` in document
// order, and for every event the number of pieces before it. A record's pieces are then the run
// of the list between the counts at its first and its end event.
struct PieceList {
    std::vector<CStringPair> pieces;
    std::vector<size_t> before;
};
}  // namespace

void CWebPageProcessor::RecordElement(const std::string& id, std::string_view markup) {
    CElementText record;
    if (mq::MakeElementRecord(markup, record))
        m_ElementTexts.emplace(Wide(id), std::move(record));
}

// Turns the records kept as offsets into the emitted page into element texts, once the whole
// markup they take is known to be within the budget. The records share one copy of the page for
// their markup and one list of texts for their pieces: each element's markup and texts hold
// those of every element below it, and copies of their own would take memory many times the
// page's.
bool CWebPageProcessor::MaterializeRecords(const std::string& out) {
    size_t total = 0;
    for (const PendingRecord& pending : m_PendingRecords)
        total += pending.end - pending.start;
    m_nMarkupUsed = total;
    m_nMarkupBudget = std::clamp(out.size() * kMarkupBudgetFactor, kMarkupBudgetMinimum, kMarkupBudgetMaximum);
    m_PendingRecords.shrink_to_fit();
    if (total > m_nMarkupBudget) {
        m_PendingRecords.clear();
        m_TextEvents.clear();
        return false;
    }

    // The texts, moved out of the events: as a record in preformatted text reads them once the
    // preformatting is lost ("loose"), and as every other record reads them.
    PieceList texts;
    PieceList looseTexts;
    texts.before.reserve(m_TextEvents.size() + 1);
    looseTexts.before.reserve(m_TextEvents.size() + 1);
    size_t textCount = 0;
    size_t looseCount = 0;
    for (const TextEvent& event : m_TextEvents) {
        textCount += event.collected;
        looseCount += event.looseCollected && !event.lineBreak;
    }
    texts.pieces.reserve(textCount);
    looseTexts.pieces.reserve(looseCount);
    for (TextEvent& event : m_TextEvents) {
        texts.before.push_back(texts.pieces.size());
        looseTexts.before.push_back(looseTexts.pieces.size());
        const bool loose = event.looseCollected && !event.lineBreak;
        if (event.collected)
            texts.pieces.emplace_back(event.lineBreak ? CString() : std::move(event.text),
                                      loose ? event.elementId : std::move(event.elementId));
        if (loose)
            looseTexts.pieces.emplace_back(std::move(event.looseText), std::move(event.elementId));
    }
    texts.before.push_back(texts.pieces.size());
    looseTexts.before.push_back(looseTexts.pieces.size());
    m_TextEvents.clear();
    m_TextEvents.shrink_to_fit();
    const auto textList = std::make_shared<const std::vector<CStringPair>>(std::move(texts.pieces));
    const auto looseList = std::make_shared<const std::vector<CStringPair>>(std::move(looseTexts.pieces));

    // A stretch of the page stands for the markup only when reading it back as text gives the
    // same markup; the emitter writes UTF-8, so this holds but for a page that is not.
    const std::shared_ptr<const std::string> page =
        mq::IsValidUtf8(out) ? std::make_shared<const std::string>(out) : nullptr;
    for (const PendingRecord& pending : m_PendingRecords) {
        if (StopRequested())
            throw Stopped{};
        const std::string_view markup = std::string_view(out).substr(pending.start, pending.end - pending.start);
        CElementText record;
        if (!pending.tidyAgain && IsBodyMarkup(markup)) {
            // The body's markup (nearly the whole page) ends up emptied; with its texts known
            // it is never needed, so it is not made.
            record.m_strTagName = Wide(markup.substr(1, 4));
        } else if (page ? !mq::MakeElementRecordInPage(page, pending.start, pending.end, record)
                        : !mq::MakeElementRecord(markup, record)) {
            continue;
        }
        auto [entry, inserted] = m_ElementTexts.emplace(Wide(pending.id), std::move(record));
        if (!inserted)
            continue;  // an id met twice keeps its first record
        if (pending.tidyAgain) {
            m_TidyAgainIds.push_back(entry->first);
        } else {
            // The body-text pass of a marked element collects every text below it with the
            // id of the element that holds it, in document order; texts of the head stay out.
            const std::vector<size_t>& before = pending.loose ? looseTexts.before : texts.before;
            entry->second.m_Pieces = CElementTextPieces::InList(pending.loose ? looseList : textList,
                                                                before[pending.firstText], before[pending.endText]);
        }
    }
    m_PendingRecords.clear();
    m_PendingRecords.shrink_to_fit();
    return true;
}

// The texts of every recorded element, by tidying its markup again and emitting the result in
// body-text mode.
void CWebPageProcessor::CollectTextsByTidying(const std::vector<CString>* ids) {
    m_TextPieces.clear();
    m_bBodyTextMode = true;
    for (const CString& id : *ids) {
        auto found = m_ElementTexts.find(id);
        if (found == m_ElementTexts.end())
            continue;
        CElementText& entry = found->second;
        if (StopRequested())
            throw Stopped{};
        CTidyDocument document;
        const std::string markup(entry.m_strMarkup.Utf8());
        try {
            if (!RunTidyHere(markup, nullptr, WPF_COLLECT_TEXTS | WPF_KEEP_MARKS, document))
                continue;
            m_TextPieces.clear();
            std::string scratch;
            WriteHeadMeta(scratch, tidyGetBody(document.Get()), document.Get(), "1", nullptr, nullptr);
        } catch (const TidyAbandoned& abandoned) {
            // A pass libtidy cannot finish fails like any other: the entry keeps no pieces. The
            // page's time is up for all its passes.
            if (abandoned.reason != TidyAbandoned::OverMemory)
                throw;
            m_TextPieces.clear();
            continue;
        }
        entry.m_Pieces = std::move(m_TextPieces);
        m_TextPieces.clear();
    }
    m_bBodyTextMode = false;
}

// The short text: in map order, the visible texts of each element's long pieces, joined; an
// element's text is added while the collection is shorter than the maximum, when it is long
// enough and not already contained. The body element's markup is emptied.
void CWebPageProcessor::BuildShortText() {
    std::u16string collected;
    const size_t shortTextMax = m_nShortTextMax > 0 ? static_cast<size_t>(m_nShortTextMax) : 0;
    const size_t minPiece = m_nMinTextLength > 0 ? static_cast<size_t>(m_nMinTextLength) : 0;
    constexpr size_t kMinJoined = 100;

    for (auto& [id, entry] : m_ElementTexts) {
        if (entry.m_strTagName.CompareNoCase(u"body") == 0) {
            entry.m_strMarkup.Empty();  // its memory too
            continue;
        }
        if (collected.size() >= shortTextMax)
            continue;
        std::u16string joined;
        for (const CStringPair& piece : entry.m_Pieces) {
            const std::u16string visible = mq::Utf8ToUtf16(ReplaceEntities(Utf8(piece.m_strFirst)));
            if (visible.size() < minPiece)
                continue;
            if (!joined.empty())
                joined += u' ';
            joined += visible;
        }
        if (joined.size() < kMinJoined || collected.find(joined) != std::u16string::npos)
            continue;
        if (!collected.empty())
            collected += u"{BREAK_LINE}";
        collected += joined;
    }
    m_strShortText = MakeShortText(collected);
}

std::string CWebPageProcessor::MakeShortText(const std::u16string& collected) const {
    if (collected.empty())
        return std::string();
    std::u16string_view text = collected;
    const size_t limit = m_nShortTextMax > 0 ? static_cast<size_t>(m_nShortTextMax) : 0;
    if (text.size() >= limit) {
        size_t cut = limit;
        // Never split a surrogate pair.
        if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
            --cut;
        text = text.substr(0, cut);
    }
    std::string result = mq::Utf16ToUtf8(text);
    result += "...";
    return result;
}

// ---- Emission ----

bool CWebPageProcessor::WriteHeadMeta(std::string& out, TidyNode node, TidyDoc document, const std::string& prefix,
                                      CString* headText, TidyNode parent) {
    if (!node || !document)
        return false;
    int counter = 1;
    std::string id;
    for (; node; node = tidyGetNext(node), ++counter) {
        id = prefix;
        id += '-';
        id += std::to_string(counter);
        EmitNode(out, node, document, id, headText, parent);
        if (NodeIs(node, TidyTag_META) && (m_nFlags & WPF_GENERATOR_META) && !m_bMetaWritten) {
            out += "<meta name=\"about\" content=\"Downloaded using ";
            AppendAttributeValue(out, Utf8(m_strGeneratorName));
            out += "\" /><meta name=\"ver\" content=\"";
            AppendAttributeValue(out, Utf8(m_strGeneratorVersion));
            out += "\" />";
            m_bMetaWritten = true;
        }
    }
    return true;
}

bool CWebPageProcessor::IsDropped(TidyNode node) const {
    const TidyTagId tag = tidyNodeGetId(node);
    // Removing scripts removes what runs code too: plug-in content in embed and object elements.
    const bool script = tag == TidyTag_SCRIPT || tag == TidyTag_EMBED || tag == TidyTag_OBJECT;
    return (tag == TidyTag_OBJECT && (m_nFlags & WPF_DROP_OBJECTS)) || (script && (m_nFlags & WPF_DROP_SCRIPTS)) ||
           (tag == TidyTag_IMG && m_nImagesMode == WIM_REMOVE) || (tag == TidyTag_BASE && m_nImagesMode == WIM_LOCAL);
}

bool CWebPageProcessor::EmitNode(std::string& out, TidyNode node, TidyDoc document, const std::string& id,
                                 CString* headText, TidyNode parent) {
    if (!node || !document || IsDropped(node))
        return false;
    const TidyTagId tag = tidyNodeGetId(node);
    if (StopRequested())
        throw Stopped{};

    if (headText && headText->IsEmpty() && tag == TidyTag_HEAD)
        *headText = Wide(GetNodeText(node, document));

    if (!IsElementNode(node)) {
        // Text, comments and the other nameless nodes: what libtidy prints, with "&amp;" bare.
        std::string text = GetNodeText(node, document);
        const bool bareEntity = m_bTextEvents && HasBareEntityStart(text);
        ReplaceAll(text, "&amp;", "&");
        const bool takesAnyText = !NodeIs(parent, TidyTag_SCRIPT) && !NodeIs(parent, TidyTag_TITLE) &&
                                  !NodeIs(parent, TidyTag_META) && text.find("<!--") == std::string::npos &&
                                  text.find("-->") == std::string::npos;
        const bool takesText = takesAnyText && !IsIgnoredPieceText(text);
        const size_t dash = id.rfind('-');
        const std::string elementId = dash == std::string::npos ? std::string() : id.substr(0, dash);
        if (m_bBodyTextMode && (m_nFlags & WPF_COLLECT_TEXTS) && takesText) {
            text = std::string(TrimBlanks(text));
            m_TextPieces.emplace_back(Wide(text), Wide(elementId));
        } else if (m_bTextEvents && !m_bBodyTextMode) {
            // What the body-text pass of an enclosing element would take from this text.
            TextEvent event;
            event.collected = takesText && m_nHeadDepth == 0;
            if (m_nPreformattedDepth > 0 && m_nHeadDepth == 0) {
                // Preformatted text is read again as it stands: the line break written after
                // the parent's start tag joins a first text, and every text gains the line
                // break libtidy prints after it.
                if (node == m_FirstEmittedChild)
                    event.collected = takesAnyText;
                else
                    event.collected = takesAnyText && !IsIgnoredPieceText(text + "\n");
                // Read alone, outside the preformatting, blanks collapse and a blank text goes.
                const std::string loose = CollapseBlanks(text);
                event.looseCollected = takesAnyText && !loose.empty();
                if (event.looseCollected)
                    event.looseText = Wide(loose);
                if (EqualsNoCase(loose, "&nbsp;") || m_nPreformattedDepth > 1)
                    ++m_nLooseRisks;
            }
            if (event.collected || event.looseCollected)
                event.text = Wide(TrimBlanks(text));
            // A bare "&" before a letter may be read as an entity: the text is read again alone.
            bool uncertain = false;
            if (bareEntity && (event.collected || event.looseCollected)) {
                const std::optional<std::string> reprinted = ReprintText(text, m_nPreformattedDepth > 0);
                const std::string_view trimmed = reprinted ? TrimBlanks(*reprinted) : std::string_view();
                uncertain = !reprinted || trimmed.empty() || EqualsNoCase(trimmed, "&nbsp;");
                if (!uncertain) {
                    event.text = Wide(trimmed);
                    if (event.looseCollected)
                        event.looseText = Wide(CollapseBlanks(*reprinted));
                }
            }
            // Two texts side by side (a dropped tag stood between them) are read as one.
            const bool isText = tidyNodeGetType(node) == TidyNode_Text;
            const TidyNode previous = tidyGetPrev(node);
            const TidyNode next = tidyGetNext(node);
            event.tidyAgain = uncertain || (isText && previous && tidyNodeGetType(previous) == TidyNode_Text) ||
                              (isText && next && tidyNodeGetType(next) == TidyNode_Text);
            if (m_nPreformattedDepth == 0) {
                // Outside an mql_text element the line break after a text turns into a space
                // when it is read again, and an empty text is not read at all.
                const std::string_view trimmed = TrimBlanks(text);
                const char* parentName = parent ? tidyNodeGetName(parent) : nullptr;
                const bool inTextElement = parentName && std::string_view(parentName) == "mql_text";
                if ((trimmed.empty() && takesText) || (!inTextElement && EqualsNoCase(trimmed, "&nbsp;")))
                    event.tidyAgain = true;
            }
            if (event.tidyAgain)
                ++m_nTidyAgainTexts;
            if (!event.collected)
                event.text.Empty();
            if (event.collected || event.looseCollected)
                event.elementId = Wide(elementId);
            m_TextEvents.push_back(std::move(event));
        }
        out += text;
        return true;
    }

    const char* name = tidyNodeGetName(node);
    std::string existingId;
    if (m_nFlags & WPF_KEEP_MARKS) {
        for (TidyAttr attribute = tidyAttrFirst(node); attribute; attribute = tidyAttrNext(attribute)) {
            const char* attributeName = tidyAttrName(attribute);
            if (attributeName && EqualsNoCase(attributeName, "mql")) {
                const char* value = tidyAttrValue(attribute);
                existingId = value ? value : "";
                break;
            }
        }
    }
    const std::string& effectiveId = existingId.empty() ? id : existingId;

    const size_t start = out.size();
    out += '<';
    out += name;
    for (TidyAttr attribute = tidyAttrFirst(node); attribute; attribute = tidyAttrNext(attribute)) {
        const char* attributeName = tidyAttrName(attribute);
        if (!attributeName)
            continue;
        const char* rawValue = tidyAttrValue(attribute);
        std::string value = rawValue ? rawValue : "";
        if ((m_nFlags & WPF_DROP_SCRIPTS) &&
            (IsClickable(node, Wide(attributeName)) || IsEventHandler(attributeName) || NamesScriptAddress(value)))
            continue;
        if (value.find("javascript:") != std::string::npos)
            continue;
        if (tag == TidyTag_META)
            DeclareUtf8(node, attributeName, value);
        if (EqualsNoCase(attributeName, "mql")) {
            // With marking on, the element's mark is written once, below; a page's own "mql"
            // attribute must not stand beside it.
            if (m_nFlags & WPF_MARK_ELEMENTS)
                continue;
            if (!existingId.empty())
                value = existingId;
        } else if (IsUrlAttribute(node, attribute)) {
            CString url = Wide(value);
            if (m_nFlags & WPF_ABSOLUTE_URLS)
                MakeAbsoluteUrl(url);
            if (m_nFlags & WPF_COLLECT_LINKS)
                m_Links.push_back(url);
            if (IsImageUrl(url)) {
                if (m_nFlags & WPF_RECORD_IMAGES)
                    AddResource(url, &m_Resources, true);
                if ((m_nFlags & WPF_LOCALIZE_IMAGES) && m_nImagesMode != WIM_KEEP)
                    LocalizeImageUrl(url, m_nImagesMode != WIM_LOCAL);
            }
            value = Utf8(url);
        }
        out += ' ';
        out += attributeName;
        out += "=\"";
        AppendAttributeValue(out, value);
        out += '"';
    }
    if (tag != TidyTag_BR && (m_nFlags & WPF_MARK_ELEMENTS)) {
        out += " mql=\"";
        out += effectiveId;
        out += '"';
    }

    const bool records = !m_bBodyTextMode && (m_nFlags & WPF_RECORD_ELEMENTS);
    const size_t firstText = m_TextEvents.size();
    const size_t tidyAgainBefore = m_nTidyAgainTexts;
    const size_t looseRisksBefore = m_nLooseRisks;
    const bool insidePreformatted = m_nPreformattedDepth > 0;
    if (tag == TidyTag_HEAD)
        ++m_nHeadDepth;
    if (IsPreformatted(tag))
        ++m_nPreformattedDepth;
    bool hasChildText = false;
    if (TidyNode child = tidyGetChild(node)) {
        // In preformatted text the line break after the start tag stands as a text of its own
        // when it is read again, unless a text follows it.
        size_t lineBreakText = SIZE_MAX;
        TidyNode firstEmitted = nullptr;
        if (m_bTextEvents && !m_bBodyTextMode && m_nPreformattedDepth > 0) {
            for (firstEmitted = child; firstEmitted && IsDropped(firstEmitted); firstEmitted = tidyGetNext(firstEmitted)) {
            }
            lineBreakText = m_TextEvents.size();
            m_TextEvents.emplace_back();
            m_TextEvents.back().lineBreak = true;
        }
        m_FirstEmittedChild = firstEmitted;
        const size_t mark = out.size();
        out += ">\r\n";
        const size_t childStart = out.size();
        WriteHeadMeta(out, child, document, effectiveId, headText, node);
        hasChildText = out.size() > childStart;
        if (!hasChildText)
            out.resize(mark);
        if (lineBreakText != SIZE_MAX && hasChildText && m_nHeadDepth == 0 && firstEmitted &&
            tidyNodeGetType(firstEmitted) != TidyNode_Text) {
            TextEvent& event = m_TextEvents[lineBreakText];
            event.collected = true;
            event.elementId = Wide(effectiveId);
        }
    }
    out += hasChildText ? "</" : "></";
    out += name;
    out += '>';
    if (tag == TidyTag_HEAD)
        --m_nHeadDepth;
    if (IsPreformatted(tag))
        --m_nPreformattedDepth;

    if (records && m_bDeferRecords) {
        // Read alone, an element inside preformatted text loses its preformatting.
        const bool tidyAgain = !m_bTextEvents || m_nTidyAgainTexts != tidyAgainBefore || DependsOnParent(tag) ||
                               (insidePreformatted && (m_nLooseRisks != looseRisksBefore || IsPreformatted(tag)));
        m_PendingRecords.push_back(PendingRecord{effectiveId, start, out.size(), firstText, m_TextEvents.size(),
                                                 tidyAgain, insidePreformatted});
    }
    else if (records && !m_bInProcess)
        RecordElement(effectiveId, std::string_view(out).substr(start));
    return true;
}

std::string CWebPageProcessor::GetNodeText(TidyNode node, TidyDoc document) {
    if (!node || !document)
        return std::string();
    OwnedTidyBuffer buffer;
    std::string text;
    if (tidyNodeGetText(document, node, &buffer.buffer) && buffer.buffer.bp)
        text.assign(reinterpret_cast<const char*>(buffer.buffer.bp), buffer.buffer.size);
    return text;
}

bool CWebPageProcessor::GetTagInfo(CString text, CElementText& record) {
    if (text.IsEmpty() || text.CompareNoCase(u"&nbsp;") == 0 || text.CompareNoCase(u"<br></br>") == 0 ||
        text.CompareNoCase(u"<br>") == 0 || text.CompareNoCase(u"<br />") == 0 || text == u" " || text.Find(u'<') < 0)
        return false;
    // The name runs from the first "<" to the first ">", "/", " " or "&" after it.
    const int open = text.Find(u'<');
    int end = -1;
    for (int i = open + 1; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u'>' || c == u'/' || c == u' ' || c == u'&') {
            end = i;
            break;
        }
    }
    record.m_strTagName = end > open ? text.Mid(open + 1, end - open - 1) : CString();
    text.Trim(u" \t\r\n");
    record.m_strMarkup = std::move(text);
    return true;
}

std::string CWebPageProcessor::ReplaceEntities(std::string text) const {
    if (text.find('&') == std::string::npos)
        return text;
    for (const CStringPair& row : m_EntityTable)
        ReplaceAll(text, Utf8(row.m_strFirst), Utf8(row.m_strSecond));
    return text;
}

// ---- Addresses and images ----

void CWebPageProcessor::MakeAbsoluteUrl(CString& url) const {
    if (url.IsEmpty() || m_strPageUrl.IsEmpty())
        return;
    const std::string reference(TrimBlanks(Utf8(url)));
    if (reference.empty() || reference[0] == '#' || HasScheme(reference))
        return;
    CurlUrl resolved;
    std::string absolute;
    if (!resolved.Set(Utf8(m_strPageUrl)) || !resolved.Set(reference) || !resolved.Get(CURLUPART_URL, absolute))
        return;
    url = Wide(absolute);
}

bool CWebPageProcessor::AddResource(const CString& url, CResourceMap* map, bool flatten, const CString* relativeName) {
    if (!map || m_strImagesFolder.IsEmpty())
        return false;
    CString absolute = url;
    MakeAbsoluteUrl(absolute);
    CurlUrl parsed;
    std::string scheme, path;
    if (!parsed.Set(Utf8(absolute)) || !parsed.Get(CURLUPART_SCHEME, scheme) ||
        !(EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")))
        return false;
    parsed.Get(CURLUPART_PATH, path);
    CString name = relativeName ? *relativeName : Wide(path);
    if (name.IsEmpty() || !IsImageUrl(name))
        return false;
    if (name[0] == u'/')
        name.Delete(0);
    if (flatten)
        name.Replace(u'/', u'-');
    // One clean name component; "%" too, so that the page's reference to the copy finds it.
    name.Replace(u'%', u'-');
    name = MakeValidFileName(name, CString(u"-"), kMaxFileNameBytes);
    if (name.IsEmpty())
        return false;
    if (map->count(name))
        return false;
    map->emplace(name, CStringPair(m_strImagesFolder + name, absolute));
    return true;
}

void CWebPageProcessor::LocalizeImageUrl(CString& url, bool absolute) {
    if (url.IsEmpty())
        return;
    CResourceMap added;
    if (!AddResource(url, &added, true))
        return;
    const CStringPair& entry = added.begin()->second;
    url = absolute ? entry.m_strSecond : entry.m_strFirst;
}

bool CWebPageProcessor::IsImageUrl(const CString& url) {
    const int dot = url.ReverseFind(u'.');
    if (dot < 0)
        return false;
    const CString extension = url.Mid(dot + 1);
    return extension.CompareNoCase(u"jpg") == 0 || extension.CompareNoCase(u"gif") == 0 ||
           extension.CompareNoCase(u"png") == 0 || extension.CompareNoCase(u"bmp") == 0;
}

bool CWebPageProcessor::IsUrlAttribute(TidyNode node, TidyAttr attribute) {
    if (!node || !attribute)
        return false;
    const TidyTagId tag = tidyNodeGetId(node);
    switch (tidyAttrGetId(attribute)) {
        case TidyAttr_HREF: return tag == TidyTag_A || tag == TidyTag_LINK;
        case TidyAttr_SRC: return tag == TidyTag_IMG || tag == TidyTag_INPUT || tag == TidyTag_SCRIPT;
        default: return false;
    }
}

bool CWebPageProcessor::IsObjectNode(TidyNode node) { return NodeIs(node, TidyTag_OBJECT); }

bool CWebPageProcessor::IsClickable(TidyNode node, const CString& attributeName) {
    return (NodeIs(node, TidyTag_A) || NodeIs(node, TidyTag_IMG)) &&
           (attributeName.CompareNoCase(u"onClick") == 0 || attributeName.CompareNoCase(u"ondblClick") == 0);
}

CString CWebPageProcessor::MakeFileName(const CString& url) {
    CurlUrl parsed;
    std::string host, path;
    if (!parsed.Set(Utf8(url)) || !parsed.Get(CURLUPART_HOST, host))
        return CString();
    parsed.Get(CURLUPART_PATH, path);
    std::string name = host;
    if (!path.empty() && path != "/")
        name += "-" + path;
    for (char& c : name)
        if (c == ':' || c == '/' || c == '.' || c == '\\')
            c = '-';
    static constexpr std::string_view kExtension = ".html";
    return MakeValidFileName(Wide(name), CString(u"-"), kMaxFileNameBytes - kExtension.size()) + CString(u".html");
}
