#include "ProgramResources.h"

#include "ResStrings.h"
#include "WizardPages.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace mq::ui {
namespace {

// Every id here is named by a $(string:...) marker in one of the pages below.
const ResStringEntry kStrings[] = {
    {IDS_LOADING_PAGE, u"Loading page"},
    {IDS_VERSION, u"Version"},
    {IDS_RELEASE_DATE, u"Release date"},
    {IDS_MODULES, u"Modules:"},
    {IDS_NO_INFORMATION, u"No information"},
    {IDS_INFO_UNIQUE_ID, u"Unique page Id:"},
    {IDS_INFO_ATTRIBUTES, u"Html tag attributes:"},
    {IDS_INFO_CLASS, u"Class"},
    {IDS_INFO_ID, u"Id"},
    {IDS_INFO_NAME, u"Name"},
    {IDS_INFO_SOURCE, u"Tag source:"},
};
// Being a namespace-scope object, it hands kStrings over during static initialisation rather than
// on first use.
const mq::CResStringRegistrar kRegistrar(kStrings);

// Nothing to show: a white page with a grey note in the middle. A view may put its own note in
// the place of "info_text" (why it has nothing to show); its line breaks are kept.
constexpr std::string_view kNoInformationPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<style>
html, body { margin: 0; padding: 0; height: 100%; overflow: hidden; background: #ffffff; }
body { display: flex; align-items: center; justify-content: center;
       font-family: Verdana, Arial, sans-serif; font-size: x-small; color: #909090; }
div { max-width: 90%; white-space: pre-line; overflow-wrap: anywhere; text-align: center; }
</style></head>
<body><div><span id="info_text">$(string:62105)</span></div></body></html>
)";

// Shown at once while the real page is fetched; the view sets the picture's address.
constexpr std::string_view kLoadingPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<style>
html, body { margin: 0; padding: 0; height: 100%; overflow: hidden; background: #ffffff; }
body { display: flex; flex-direction: column; align-items: center; justify-content: center;
       font-family: Verdana, Arial, sans-serif; font-size: small; color: #909090; }
#info_loading_img { width: 48px; height: 48px; margin-bottom: 12px; }
</style></head>
<body><img id="info_loading_img" alt=""><div>$(string:62101)</div></body></html>
)";

// The element under the pointer in the web constructor. The program replaces each element with
// an id by its value as text.
constexpr std::string_view kElementInfoPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<style>
html, body { margin: 0; padding: 0; background: #ffffff; }
body { font-family: Verdana, Arial, sans-serif; font-size: xx-small; color: #000000; }
table { border-collapse: collapse; margin: 4px; }
td { padding: 2px 6px; vertical-align: top; }
td.label { font-weight: bold; white-space: nowrap; }
#source { white-space: pre-wrap; word-break: break-all; font-family: monospace; border: 1px solid #c0c0c0;
          padding: 2px; max-height: 12em; overflow: auto; }
</style></head>
<body><table>
<tr><td class="label">$(string:62150)</td><td><span id="%unique_id%"></span></td></tr>
<tr><td class="label">$(string:62151)</td><td>
$(string:62152) "<span id="%class_attr%"></span>"&nbsp;
$(string:62153) "<span id="%id_attr%"></span>"&nbsp;
$(string:62154) "<span id="%name_attr%"></span>"</td></tr>
<tr><td class="label">$(string:62155)</td><td><div id="source"><span id="%html_src%"></span></div></td></tr>
</table></body></html>
)";

// The system page. The program fills the elements with ids; the labels are string-table texts.
constexpr std::string_view kSystemPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<style>
html, body { margin: 0; padding: 0; height: 100%; overflow: hidden; background: #ffffff; }
body { font-family: Verdana, Arial, sans-serif; font-size: small; color: #000000; }
#page { position: relative; height: 100%; box-sizing: border-box; padding: 24px 32px; }
#title { font-size: 32px; font-weight: bold; letter-spacing: 2px; color: #2a4d7a; margin-bottom: 8px; }
.small { font-size: x-small; }
.light { color: #a0a0a0; }
a { color: #2a5db0; }
h2 { font-size: small; margin: 18px 0 0 0; }
#modules { white-space: pre-line; font-size: x-small; }
#info_img { position: absolute; right: 24px; bottom: 24px; width: 128px; height: 128px; }
</style></head>
<body><div id="page">
<div id="title"><span id="appname">MY QUORREL</span></div>
<div class="small"><span id="appcopyright"></span></div>
<div class="small"><a id="appsiteurl" href="" target="_blank"><span id="appsitename"></span></a></div>
<div class="small light" style="margin-top: 12px;">$(string:62102) <span id="ver"></span></div>
<div class="small light">$(string:62103) <span id="rdate"></span></div>
<h2>$(string:62104)</h2>
<div id="modules"><span id="mlist"></span></div>
<img id="info_img" alt="">
</div></body></html>
)";

// The loading animation: a ring of dots whose highlight goes round.
constexpr std::string_view kLoadingPicture = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
<g fill="#7a9cc6">
<circle cx="24" cy="6" r="4"/><circle cx="36.7" cy="11.3" r="4" opacity="0.85"/>
<circle cx="42" cy="24" r="4" opacity="0.7"/><circle cx="36.7" cy="36.7" r="4" opacity="0.6"/>
<circle cx="24" cy="42" r="4" opacity="0.5"/><circle cx="11.3" cy="36.7" r="4" opacity="0.4"/>
<circle cx="6" cy="24" r="4" opacity="0.3"/><circle cx="11.3" cy="11.3" r="4" opacity="0.2"/>
<animateTransform attributeName="transform" type="rotate" calcMode="discrete" dur="0.8s"
 repeatCount="indefinite" values="0 24 24;45 24 24;90 24 24;135 24 24;180 24 24;225 24 24;270 24 24;315 24 24"/>
</g></svg>
)";

// The system page's picture: a lens over a page, the program's watching eye.
constexpr std::string_view kSystemPicture = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
<rect x="16" y="10" width="72" height="94" rx="4" fill="#f4f7fb" stroke="#9fb3cc" stroke-width="3"/>
<g stroke="#c5d2e2" stroke-width="4" stroke-linecap="round">
<line x1="28" y1="28" x2="76" y2="28"/><line x1="28" y1="40" x2="70" y2="40"/>
<line x1="28" y1="52" x2="74" y2="52"/><line x1="28" y1="64" x2="58" y2="64"/>
</g>
<circle cx="78" cy="74" r="24" fill="#ffffff" fill-opacity="0.6" stroke="#2a4d7a" stroke-width="7"/>
<line x1="95" y1="91" x2="114" y2="110" stroke="#2a4d7a" stroke-width="10" stroke-linecap="round"/>
<circle cx="78" cy="74" r="7" fill="#e08a2c"/>
</svg>
)";

// The information templates: one full-width cell of small justified text; each value is a span
// whose id names it, filled in once the page has loaded. The cell keeps the pane's width, so that
// one very long word (a name written by hand) runs off its own line only and the other lines
// still wrap within the pane.
#define MQ_INFO_HEAD                                                                         \
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title></title>\n<style>\n"        \
    "html, body { margin: 0; padding: 0; overflow: hidden; background: #ffffff; }\n"         \
    "body { margin: 5px; }\n"                                                                \
    "table { width: 100%; table-layout: fixed; border-collapse: collapse; }\n"               \
    "td { padding: 0; text-align: justify; vertical-align: top;\n"                           \
    "     font-family: Verdana, Arial, sans-serif; font-size: xx-small; color: #000000; }\n" \
    "</style></head>\n<body><table><tr><td>"
// Both macros join each info body by string-literal concatenation at compile time, so every info
// page is still one constant; the macros are undefined right after use.
#define MQ_INFO_TAIL "</td></tr></table></body></html>\n"

// Each span shows "0" until the program replaces its content.
constexpr std::string_view kInfoResultPage = MQ_INFO_HEAD R"(<b>Name:</b> <span id="%name%">0</span><br>
<b>Filename:</b> <span id="%filename%">0</span><br>
<b>Created:</b> <span id="%created%">0</span><br>
<b>Id:</b> <span id="%id%">0</span><br>
<br>
<span id="%descr%">0</span>)" MQ_INFO_TAIL;

constexpr std::string_view kInfoVigiletPage = MQ_INFO_HEAD R"(<b>Name:</b> <span id="%name%">0</span><br>
<b>Filename:</b> <span id="%filename%">0</span><br>
<b>Created:</b> <span id="%created%">0</span><br>
<b>Last run:</b> <span id="%last_run%">0</span><br>
<b>Next run:</b> <span id="%next_run%">0</span><br>
<b>Id:</b> <span id="%id%">0</span><br>
<br>
<span id="%descr%">0</span>)" MQ_INFO_TAIL;

constexpr std::string_view kInfoUrlPage = MQ_INFO_HEAD R"(<b>Url:</b> <span id="%url%">0</span>)" MQ_INFO_TAIL;

#undef MQ_INFO_HEAD
#undef MQ_INFO_TAIL

// type and id form the key. bytes views a constant with static storage, so it stays valid for the
// program's life and a row copy copies no data. mimeType decides whether markers are filled.
struct CEntry {
    int type;
    int id;
    std::string_view bytes;
    const char* mimeType;
};

// Keyed by the (type, id) pair, not the id alone, so a picture and a page may share a number, as
// IDR_PROGRAM_LOGO and IDR_WIZARD_SUPPORT do with 526.
constexpr CEntry kTable[] = {
    {kResTypeHtml, IDR_NO_INFORMATION, kNoInformationPage, "text/html"},
    {kResTypeHtml, IDR_INFO_RESULT, kInfoResultPage, "text/html"},
    {kResTypeHtml, IDR_INFO_VIGILET, kInfoVigiletPage, "text/html"},
    {kResTypeHtml, IDR_INFO_URL, kInfoUrlPage, "text/html"},
    {kResTypeHtml, IDR_SYSTEM_PAGE, kSystemPage, "text/html"},
    {kResTypeHtml, IDR_LOADING_PAGE, kLoadingPage, "text/html"},
    {kResTypeHtml, IDR_ELEMENT_INFO, kElementInfoPage, "text/html"},
    {kResTypePicture, IDR_SYSTEM_PICTURE, kSystemPicture, "image/svg+xml"},
    {kResTypePicture, IDR_LOADING_PICTURE, kLoadingPicture, "image/svg+xml"},
    {kResTypeHtml, IDR_WIZARD_WELCOME, kWizardWelcomePage, "text/html"},
    {kResTypeHtml, IDR_WIZARD_SUPPORT, kWizardSupportPage, "text/html"},
    {kResTypePicture, IDR_PROGRAM_LOGO, kProgramLogo, "image/svg+xml"},
};

// Escapes, byte by byte, the five characters that could end text or a quoted attribute. UTF-8
// bytes are all at or above 0x80, match no case and pass unchanged. Example: a'b<c becomes
// a&#39;b&lt;c.
void AppendEscapedHtml(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

// Replaces every "$(string:<id>)" by that string-table text, escaped.
std::string FillStrings(std::string_view page) {
    static constexpr std::string_view kOpen = "$(string:";
    std::string out;
    out.reserve(page.size());
    size_t pos = 0;
    // Each turn copies the text up to the next marker, then its replacement. For
    // "<h2>$(string:62104)</h2>", digits is "62104", the output gets "<h2>" plus the escaped
    // "Modules:", and pos moves past ")" so the final append copies "</h2>". A "$(string:" without
    // a later ")" ends the loop and is copied as it stands.
    while (true) {
        const size_t start = page.find(kOpen, pos);
        const size_t close = start == std::string_view::npos ? start : page.find(')', start);
        if (close == std::string_view::npos) break;
        out.append(page.substr(pos, start - pos));
        unsigned id = 0;
        const std::string_view digits = page.substr(start + kOpen.size(), close - start - kOpen.size());
        // from_chars reads only leading digits ("62104x" gives 62104) and leaves id at 0 when the
        // text does not start with a digit.
        std::from_chars(digits.data(), digits.data() + digits.size(), id);
        AppendEscapedHtml(out, LoadResString(id).ToUtf8());
        pos = close + 1;
    }
    out.append(page.substr(pos));
    return out;
}

// A decimal number of 1 to 9 digits without a leading zero.
bool ParseNumber(std::string_view text, int& value) {
    // At most nine digits keeps the value below 1,000,000,000, inside a 32-bit int. The
    // leading-zero rule also rejects "0", so any parsed type or id is at least 1. "459" gives 459;
    // "0459", "+459" and "" give false.
    if (text.empty() || text.size() > 9 || text[0] == '0') return false;
    // from_chars alone would read "45x" as 45 and accept a minus sign, so every character is
    // checked first.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// Returns the first entry whose type and id both match. HTML is rebuilt by FillStrings on every
// call; pictures are copied as stored. mimeType is compared by content and returned as the table's
// literal.
std::optional<CProgramResource> FindProgramResource(int type, int id) {
    for (const CEntry& entry : kTable) {
        if (entry.type != type || entry.id != id) continue;
        CProgramResource resource;
        resource.bytes =
            entry.mimeType == std::string_view("text/html") ? FillStrings(entry.bytes) : std::string(entry.bytes);
        resource.mimeType = entry.mimeType;
        return resource;
    }
    return std::nullopt;
}

CString MakeResUrl(int id, int type) {
    return CString::FromUtf8(std::string(kResScheme) + "://app/" + std::to_string(type) + "/" + std::to_string(id));
}

// Tests the scheme with its colon, so "qlresx:" fails; "qlres:x" passes here though ParseResUrl
// rejects it.
bool IsResUrl(const std::string& url) { return StartsWithNoCase(url, "qlres:"); }

bool ParseResUrl(const std::string& url, int& type, int& id) {
    static constexpr std::string_view kPrefix = "qlres://app/";
    std::string_view rest(url);
    if (!StartsWithNoCase(rest, kPrefix)) return false;
    rest.remove_prefix(kPrefix.size());
    // A query or fragment carries nothing the table needs.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    int parsedType = 0;
    int parsedId = 0;
    if (!ParseNumber(rest.substr(0, slash), parsedType) || !ParseNumber(rest.substr(slash + 1), parsedId)) return false;
    // Both outputs are written only after both numbers parse, so on false the caller's variables
    // keep their values.
    type = parsedType;
    id = parsedId;
    return true;
}

}  // namespace mq::ui
