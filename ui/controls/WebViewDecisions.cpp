/*
 * Decides, apart from any window, what the program's HTML views do. Addresses are checked by
 * scheme and port. Navigation and new-window requests become an ENavigationAction.
 * CNavigationOrigin and CCrashRecovery keep small state across calls that the view makes in the
 * engine's own order. Page scripts are built from recorded element changes and from the loading
 * page's hand-over, and every string value is JSON-encoded before it goes into a script.
 */
#include "WebViewDecisions.h"

#include "CommonFunctions.h"
#include "ProgramResources.h"
#include "Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace mq::ui {
namespace {

// A JSON string literal of UTF-8 text; invalid sequences become U+FFFD, everything beyond ASCII
// is escaped, so the result is plain ASCII whatever the text holds; "</" is written "<\/", so the
// script could even stand inside a page's script element.
std::string JsonString(const std::string& text) {
    // ensure_ascii escapes everything past ASCII, and the replace handler turns bad UTF-8 into
    // U+FFFD instead of throwing.
    std::string json = nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // The search resumes at pos + 3 to step over the "<\/" just written, so "a</b</c" becomes
    // "a<\/b<\/c" with no loop.
    for (size_t pos = json.find("</"); pos != std::string::npos; pos = json.find("</", pos + 3))
        json.insert(pos + 1, "\\");
    return json;
}

bool IsOneOf(const std::string& scheme, std::initializer_list<std::string_view> schemes) {
    for (const std::string_view s : schemes)
        if (scheme == s) return true;
    return false;
}

}  // namespace

CWebViewSettings SettingsFromFlags(uint32_t flags, bool pageScriptsAllowed) {
    CWebViewSettings settings;
    settings.autoLoadImages = (flags & DLCTL_DLIMAGES) != 0;
    settings.pageScripts = pageScriptsAllowed && (flags & DLCTL_NO_SCRIPTS) == 0;
    settings.scriptDialogs = (flags & DLCTL_SILENT) == 0;
    settings.blockFrameDocuments = (flags & DLCTL_NO_FRAMEDOWNLOAD) != 0;
    return settings;
}

bool IsRestrictedPortAddress(std::string_view url) {
    static constexpr int kBadPorts[] = {
        1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,   53,
        69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,  123,
        135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
        540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
        4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    const std::string scheme = UrlScheme(url);
    if (scheme != "http" && scheme != "https") return false;
    // The "//" must follow the first colon directly, so "http:host:25" has no authority here and
    // counts as not restricted.
    const size_t start = url.find("//", url.find(':'));
    if (start != url.find(':') + 1) return false;
    std::string_view authority = url.substr(start + 2);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    const size_t colon = authority.rfind(':');
    // A colon inside an IPv6 literal is not a port: for "[::1]" a "]" follows the last colon, so
    // the answer is false.
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) return false;
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep stoi in range; leading zeros still count, so "h:025" gives port 25.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const int port = std::stoi(std::string(digits));
    return std::find(std::begin(kBadPorts), std::end(kBadPorts), port) != std::end(kBadPorts);
}

std::string UrlScheme(std::string_view url) {
    // Leading blanks and control characters are dropped by address parsers; so here.
    size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20) ++start;
    url.remove_prefix(start);
    std::string scheme;
    for (const char c : url) {
        if (c == ':') return scheme;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The first character must be a letter; digits, '+', '-' and '.' are accepted only after
        // it. So "1a:b" and an address with no colon both give empty.
        if (!letter && !(other && !scheme.empty())) return {};
        scheme += letter && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return {};
}

bool IsFilteredIn(std::string_view url) {
    const std::string scheme = UrlScheme(url);
    return IsOneOf(scheme, {"http", "https", kResScheme});
}

bool OpensOutside(std::string_view url) { return IsOneOf(UrlScheme(url), {"http", "https", "mailto"}); }

bool IsAttachmentDisposition(std::string_view disposition) {
    std::string_view kind = disposition.substr(0, disposition.find(';'));
    while (!kind.empty() && (kind.front() == ' ' || kind.front() == '\t')) kind.remove_prefix(1);
    while (!kind.empty() && (kind.back() == ' ' || kind.back() == '\t')) kind.remove_suffix(1);
    return mq::EqualsNoCaseAscii(kind, "attachment");
}

CString DownloadFileName(std::string_view suggested, std::string_view url) {
    std::string name(suggested);
    if (name.empty()) {
        std::string_view path = url.substr(0, url.find_first_of("?#"));
        const size_t authority = path.find("//");
        path.remove_prefix(authority == std::string_view::npos ? 0 : std::min(path.size(), authority + 2));
        const size_t slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
        const std::string_view segment = path.substr(path.rfind('/') + 1);
        for (size_t i = 0; i < segment.size(); ++i) {
            const auto hex = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
            };
            // A '%' is decoded only when two hex digits follow it; "%4" or "%zz" stay as they are.
            if (segment[i] == '%' && i + 2 < segment.size() && hex(segment[i + 1]) >= 0 && hex(segment[i + 2]) >= 0) {
                name += static_cast<char>(hex(segment[i + 1]) * 16 + hex(segment[i + 2]));
                i += 2;
            } else {
                name += segment[i];
            }
        }
    }
    CString clean = CCommonFunctions::MakeValidFileName(CString::FromUtf8(name), u"_");
    clean.Trim();
    if (clean.IsEmpty() || clean == u"-") clean = u"download";
    return clean;
}

ENavigationAction DecideNavigation(const CNavigationRequest& request, bool newWindowsAllowed) {
    // The order of the checks matters. New-window requests are answered first. about:blank is let
    // through before the filter, which would refuse it. Links on program pages are sent outside
    // before the filter, so mailto can still open.
    const bool onProgramPage = UrlScheme(request.currentUrl) == kResScheme;
    if (request.newWindow) {
        if (newWindowsAllowed || onProgramPage)
            return OpensOutside(request.url) ? ENavigationAction::OpenOutside : ENavigationAction::Ignore;
        return IsFilteredIn(request.url) && UrlScheme(request.url) != kResScheme ? ENavigationAction::OpenInView
                                                                                 : ENavigationAction::Ignore;
    }
    if (request.blankAllowed && request.url == "about:blank") return ENavigationAction::Allow;
    // A link of one of the program's pages: its target belongs in the desktop's browser.
    if (onProgramPage && !request.fromProgram && !request.redirect && !request.historyLoad)
        return OpensOutside(request.url) ? ENavigationAction::OpenOutside : ENavigationAction::Ignore;
    if (!IsFilteredIn(request.url)) return ENavigationAction::Ignore;
    // The program's scheme passes only for the view's own loads or its history, and never on a
    // redirect. So a web page cannot reach program resources even by redirecting there.
    if (UrlScheme(request.url) == kResScheme && (!(request.fromProgram || request.historyLoad) || request.redirect))
        return ENavigationAction::Ignore;
    return ENavigationAction::Allow;
}

void CNavigationOrigin::ProgramLoadStarted(const std::string& url) {
    static constexpr size_t kMaxPending = 8;
    // At most eight pending loads are kept; the oldest is dropped first.
    if (m_Pending.size() == kMaxPending) m_Pending.erase(m_Pending.begin());
    m_Pending.push_back(url);
}

bool CNavigationOrigin::OnNavigation(const std::string& url, bool redirect, bool plainLoad) {
    // A redirect keeps the verdict of the navigation it redirects.
    if (redirect) return m_bCurrent;
    m_bCurrent = false;
    if (!plainLoad || m_Pending.empty()) return false;
    auto match = std::find_if(m_Pending.begin(), m_Pending.end(),
                              [&url](const std::string& pending) { return pending == url || pending + "/" == url; });
    // The engine may write an address in its own way; then the oldest load asked for is this one.
    if (match == m_Pending.end()) match = m_Pending.begin();
    // The match and every older entry are removed, since the engine asks in order. With [a, b, c]
    // pending and a navigation to b, only c remains.
    m_Pending.erase(m_Pending.begin(), match + 1);
    m_bCurrent = true;
    return true;
}

CDeferredNavigation::EStart CDeferredNavigation::Start(const std::string& url, bool immediately,
                                                       bool loadingPageEnabled) {
    // The program's own addresses always load at once, and any held address is dropped so it
    // cannot follow later.
    if (!loadingPageEnabled || immediately || UrlScheme(url) == kResScheme) {
        Drop();
        return EStart::LoadNow;
    }
    m_strUrl = url;
    // A second call while waiting only replaces the held address; the loading page is not asked
    // for twice.
    if (m_bWaiting) return EStart::KeepLoadingPage;
    m_bWaiting = true;
    return EStart::ShowLoadingPage;
}

std::string CDeferredNavigation::OnLoadingPageDone() {
    std::string url;
    // Swapping hands over the held address and leaves it empty in one step.
    if (m_bWaiting) url.swap(m_strUrl);
    Drop();
    return url;
}

void CDeferredNavigation::Drop() {
    m_bWaiting = false;
    m_strUrl.clear();
}

std::optional<CCrashRecovery::CPage> CCrashRecovery::OnCrashed() {
    // With kMaxInARow at 2, two crashes in a row return the page. A third returns none until
    // OnLoadEnded resets the count.
    if (m_Page.url.empty() || m_nInARow >= kMaxInARow) return std::nullopt;
    ++m_nInARow;
    return m_Page;
}

bool CElementChanges::Set(const CString& elementId, const CString& value, int kind, const CString& attribute) {
    if (elementId.IsEmpty()) return false;
    // The map is keyed by id, so a later Set for the same id overwrites the earlier one. The
    // attribute is cleared for any kind other than 0.
    m_Changes[elementId] = CElementChange{elementId, value, kind, kind == 0 ? attribute : CString()};
    return true;
}

std::string CElementChanges::BuildScript() const {
    if (m_Changes.empty()) return {};
    std::string list;
    for (const auto& [id, change] : m_Changes) {
        // Kinds other than 0 and 1 never reach the script. A kind-0 change with an empty attribute
        // is skipped inside the script, and try/catch swallows invalid attribute names.
        if (change.kind != 0 && change.kind != 1) continue;
        if (!list.empty()) list += ",";
        list += "[" + JsonString(id.ToUtf8()) + "," + std::to_string(change.kind) + "," +
                JsonString(change.attribute.ToUtf8()) + "," + JsonString(change.value.ToUtf8()) + "]";
    }
    return "(function(){var c=[" + list +
           "];for(var i=0;i<c.length;++i){var e=document.getElementById(c[i][0]);if(!e)continue;"
           "if(c[i][1]===1){e.replaceWith(document.createTextNode(c[i][3]));}"
           "else if(c[i][2]!==''){try{e.setAttribute(c[i][2],c[i][3]);}catch(x){}}}})();";
}

// The hand-over a page waits to make; a newer one, or none, calls it off.
constexpr char kHandOver[] = "window.mqHandOver";

// Each call stores a fresh object t in window.mqHandOver, and done acts only while that object is
// still there, so a newer call or the cancel script disarms it. n starts at 1 for the final direct
// done(). With two unfinished pictures, n becomes 3, and the replace runs on the third decrement.
std::string BuildReplaceLocationScript(const std::string& url) {
    // Leaving the page stops the loads still under way: its pictures finish first.
    return std::string("(function(){var u=") + JsonString(url) + ";var t=" + kHandOver + "={};var n=1;" +
           "var done=function(){if(--n!==0||" + kHandOver + "!==t)return;" + kHandOver +
           "=null;window.location.replace(u);};"
           "for(var i=0;i<document.images.length;++i){var m=document.images[i];"
           "if(!m.complete){++n;m.addEventListener('load',done);m.addEventListener('error',done);}}done();})();";
}

// Clearing the token makes any pending done() return without navigating.
std::string BuildCancelReplaceScript() { return std::string(kHandOver) + "=null;"; }

}  // namespace mq::ui
