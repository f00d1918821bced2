/*
 * Downloads pages over HTTP(S) with one libcurl easy handle per CCurl, configured once in the
 * constructor. Download follows redirects itself under one overall time limit, caps the response
 * size and works out the charset from a byte-order mark, a meta element in the head or the
 * Content-Type header. Each Download clears the last failure and may borrow CCurlConnections'
 * shared connection and DNS cache. It then loops Perform and RedirectTarget until an answer is not
 * a redirect. The header and write callbacks fill two buffers through Append, which applies the
 * cap to both together, and the progress callback aborts when the caller's stop flag is set. Each
 * failure is kept as a kind, a URL and a detail for GetFailureReason. A mutex-guarded,
 * reference-counted global init is shared by all handles and caches.
 */
#include "Curl.h"

#include "MessageText.h"
#include "Registry.h"
#include "Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// libcurl's global initialisation and cleanup must not run concurrently: the first object
// initialises the library, the last one cleans it up.
std::mutex g_globalMutex;
// Counts live handles and caches; it rises only after a successful init, so after a failed init it
// stays 0 and the next caller tries again.
int g_globalUsers = 0;

bool AcquireGlobal() {
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (g_globalUsers == 0 && curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return false;
    ++g_globalUsers;
    return true;
}

void ReleaseGlobal() {
    std::lock_guard<std::mutex> lock(g_globalMutex);
    // A release without a matching acquire is ignored, so the count never goes below 0.
    if (g_globalUsers > 0 && --g_globalUsers == 0) curl_global_cleanup();
}

CURL* AsCurl(void* handle) { return static_cast<CURL*>(handle); }

// Calls its function when it goes out of scope.
template <class Function>
struct AtExit {
    Function function;
    // Runs on every way out of the scope, returns and exceptions alike.
    ~AtExit() { function(); }
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are compared without case; other bytes must be equal.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    return true;
}

// Only blanks and tabs are trimmed, not line breaks.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Letters, digits and - _ . : + make up a name; any other character ends it.
bool IsCharsetNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':' || c == '+';
}

// The charset name at the start of `raw` (after blanks and an opening quote), in lower case.
// Anything after the name (a closing quote, "; format=flowed", the rest of a header line) is
// left out; a name longer than any real one is refused.
std::string CleanCharsetName(std::string_view raw) {
    // For example, "  \"UTF-8\"; format=flowed" gives "utf-8".
    raw = TrimBlanks(raw);
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) raw.remove_prefix(1);
    size_t length = 0;
    while (length < raw.size() && IsCharsetNameChar(raw[length])) ++length;
    constexpr size_t kMaxNameLength = 64;
    // A name over 64 characters is refused whole rather than cut.
    if (length > kMaxNameLength) return std::string();
    std::string name(raw.substr(0, length));
    for (char& c : name) c = LowerAscii(c);
    return name;
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Returns the first match at or after `from`, or npos.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (StartsWithNoCase(text.substr(i), needle)) return i;
    return std::string_view::npos;
}

// A name the decoder can use, in lower case; empty for none. Unicode forms other than UTF-8
// cannot be declared inside a page that was read as ASCII: such a page is UTF-8.
std::string UsableCharsetName(std::string_view raw, bool inPage) {
    std::string name = CleanCharsetName(raw);
    // "utf-16le" or "utf-16be" declared inside a page becomes "utf-8"; HTTP headers keep them.
    if (inPage && name.rfind("utf-16", 0) == 0) name = "utf-8";
    if (inPage && name == "x-user-defined") name = "windows-1252";
    // Only names the decoder knows are kept; an unknown one gives empty text so the next source is
    // tried.
    return !name.empty() && mq::IsKnownCharset(name) ? name : std::string();
}

// The charset parameter of a Content-Type value ("text/html; charset=x", quoted or not).
std::string_view CharsetParameter(std::string_view value) {
    // A "charset" not followed by "=" is skipped and the search goes on, so in "text/html;
    // mycharset; charset=\"utf-8\"" the first match inside "mycharset" is passed over and "utf-8"
    // is found.
    size_t at = 0;
    while ((at = FindNoCase(value, "charset", at)) != std::string_view::npos) {
        at += 7;
        size_t i = at;
        while (i < value.size() && IsAsciiSpace(value[i])) ++i;
        if (i >= value.size() || value[i] != '=') continue;
        ++i;
        while (i < value.size() && IsAsciiSpace(value[i])) ++i;
        if (i < value.size() && (value[i] == '"' || value[i] == '\'')) {
            const size_t close = value.find(value[i], i + 1);
            // An unclosed quote gives nothing.
            if (close == std::string_view::npos) return std::string_view();
            return value.substr(i + 1, close - i - 1);
        }
        size_t end = i;
        while (end < value.size() && !IsAsciiSpace(value[end]) && value[end] != ';') ++end;
        return value.substr(i, end - i);
    }
    return std::string_view();
}

// One tag read from just after its "<": its name (lower case, cut to a length no element
// name reaches) and the first of each attribute that can name a charset.
struct PrescanTag {
    // At most 16 characters are kept, so an overlong name cannot pass for "meta" or "head".
    std::string name;
    std::optional<std::string_view> charset, content, httpEquiv;
    size_t end = 0;  // just after the closing ">" (or the end of the page)
};

// Reads from `pos` (just after "<" or "</") the name and then attribute pairs until ">" or the end
// of the page. The values are views into `page`, so the page must outlive the tag.
PrescanTag ReadPrescanTag(std::string_view page, size_t pos) {
    constexpr size_t kLongestName = 16;
    PrescanTag tag;
    const auto readName = [&](std::string& name) {
        // Attribute names are cut the same way; a name stops at a blank, "/", ">" or "=".
        while (pos < page.size() && !IsAsciiSpace(page[pos]) && page[pos] != '/' && page[pos] != '>' &&
               page[pos] != '=') {
            if (name.size() < kLongestName) name += LowerAscii(page[pos]);
            ++pos;
        }
    };
    readName(tag.name);
    // Blanks and slashes between attributes are skipped alike, so "<meta/charset=x>" still reads
    // charset.
    for (;;) {
        while (pos < page.size() && (IsAsciiSpace(page[pos]) || page[pos] == '/')) ++pos;
        if (pos >= page.size() || page[pos] == '>') break;
        std::string name;
        readName(name);
        while (pos < page.size() && IsAsciiSpace(page[pos])) ++pos;
        std::string_view value;
        if (pos < page.size() && page[pos] == '=') {
            ++pos;
            while (pos < page.size() && IsAsciiSpace(page[pos])) ++pos;
            if (pos < page.size() && (page[pos] == '"' || page[pos] == '\'')) {
                const char quote = page[pos++];
                // An unclosed quote takes the rest of the page as the value and ends the tag
                // there.
                const size_t close = std::min(page.find(quote, pos), page.size());
                value = page.substr(pos, close - pos);
                pos = close + 1;
            } else {
                // An unquoted value runs to a blank or ">", and may hold "/" and quotes.
                const size_t start = pos;
                while (pos < page.size() && !IsAsciiSpace(page[pos]) && page[pos] != '>') ++pos;
                value = page.substr(start, pos - start);
            }
        }
        // The first of each attribute counts, as in a browser.
        if (name == "charset" && !tag.charset)
            tag.charset = value;
        else if (name == "content" && !tag.content)
            tag.content = value;
        else if (name == "http-equiv" && !tag.httpEquiv)
            tag.httpEquiv = value;
    }
    // Clamped because an unclosed quote leaves `pos` one past the end.
    tag.end = std::min(pos + 1, page.size());
    return tag;
}

// The charset a meta element declares: charset="x", or http-equiv="Content-Type" with a
// content that names one. Empty when it declares none the decoder knows.
std::string MetaCharset(const PrescanTag& meta) {
    // A charset attribute wins over http-equiv even when its name is unusable; the meta then gives
    // nothing.
    if (meta.charset) return UsableCharsetName(*meta.charset, true);
    // The http-equiv value is trimmed and compared in any ASCII case.
    if (meta.httpEquiv && meta.content && EqualsNoCase(TrimBlanks(*meta.httpEquiv), "content-type"))
        return UsableCharsetName(CharsetParameter(*meta.content), true);
    return std::string();
}

// The charset the page's head declares in a meta element. Comments and the text of script,
// style, title and textarea elements are skipped; the scan ends at the body or the end of the
// head, so a meta element further on, or "charset=" in the text, never counts.
std::string HeadCharset(std::string_view page) {
    // Walks from one "<" to the next; `next` is where the search for the following "<" resumes. A
    // "<" followed by none of the forms below is plain text and is passed by one character.
    size_t pos = page.find('<');
    while (pos != std::string_view::npos && pos + 1 < page.size()) {
        const std::string_view rest = page.substr(pos);
        size_t next = pos + 1;
        // A comment runs to "-->"; an unclosed one ends the scan.
        if (StartsWithNoCase(rest, "<!--")) {
            const size_t close = page.find("-->", pos + 4);
            next = close == std::string_view::npos ? page.size() : close + 3;
        } else if (rest[1] == '!' || rest[1] == '?') {
            // Doctypes, other "<!" forms and processing instructions are skipped to the next ">".
            const size_t close = page.find('>', pos);
            next = close == std::string_view::npos ? page.size() : close + 1;
        } else if (rest[1] == '/' && rest.size() > 2 && IsAsciiLetter(rest[2])) {
            // "</head>" ends the scan; other end tags are passed over.
            const PrescanTag tag = ReadPrescanTag(page, pos + 2);
            if (tag.name == "head") return std::string();
            next = tag.end;
        } else if (IsAsciiLetter(rest[1])) {
            const PrescanTag tag = ReadPrescanTag(page, pos + 1);
            if (tag.name == "body") return std::string();
            if (tag.name == "meta") {
                std::string name = MetaCharset(tag);
                if (!name.empty()) return name;
            }
            next = tag.end;
            // For these elements the text up to their end tag is skipped, so
            // "<title>charset=x</title>" or a meta tag inside a script is never read; an unclosed
            // one ends the scan.
            for (const char* raw : {"script", "style", "title", "textarea"}) {
                if (tag.name == raw) {
                    const size_t close = FindNoCase(page, std::string("</") + raw, next);
                    next = close == std::string_view::npos ? page.size() : close;
                }
            }
        }
        pos = page.find('<', next);
    }
    return std::string();
}

// The charset of the last Content-Type header in the block.
std::string HeaderCharset(std::string_view headers) {
    // A later Content-Type line replaces an earlier one even when its charset is unusable.
    std::string name;
    while (!headers.empty()) {
        const size_t end = headers.find_first_of("\r\n");
        const std::string_view line = headers.substr(0, end);
        // 13 is the length of "Content-Type:".
        if (StartsWithNoCase(line, "Content-Type:")) name = UsableCharsetName(CharsetParameter(line.substr(13)), false);
        if (end == std::string_view::npos) break;
        headers.remove_prefix(end + 1);
    }
    return name;
}

// The charset a byte-order mark names, or empty.
std::string ByteOrderMarkCharset(std::string_view body) {
    // The UTF-8 mark is three bytes; the two UTF-16 marks differ only in byte order.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
    if (body.substr(0, 2) == "\xFF\xFE") return "utf-16le";
    if (body.substr(0, 2) == "\xFE\xFF") return "utf-16be";
    return std::string();
}

// Text from a server for a message: printable ASCII only, at most `limit` characters.
std::string PrintableText(std::string_view text, size_t limit) {
    // With a limit of 3, "abcdef" gives "abc..."; the "..." is added only when characters remain
    // past the limit, and non-printable ones become "?".
    std::string out;
    for (const char c : TrimBlanks(text)) {
        if (out.size() == limit) {
            out += "...";
            break;
        }
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}

}  // namespace

// The media type of the last Content-Type line, without parameters, trimmed, in lower case and at
// most 100 printable characters: "Content-Type: Text/HTML; charset=x" gives "text/html". Empty
// when there is no such line.
std::string CCurl::ContentType(std::string_view headers) {
    std::string type;
    while (!headers.empty()) {
        const size_t end = headers.find_first_of("\r\n");
        const std::string_view line = headers.substr(0, end);
        if (StartsWithNoCase(line, "Content-Type:")) {
            std::string_view value = line.substr(13);
            value = value.substr(0, value.find(';'));
            type = PrintableText(value, 100);
            for (char& c : type)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (end == std::string_view::npos) break;
        headers.remove_prefix(end + 1);
    }
    return type;
}

namespace {

// The port InternetCrackUrl gives a recognised scheme without a port (0: none).
bool RecognisedProxyScheme(std::string_view scheme, int& defaultPort) {
    // The port each scheme gets when the proxy value names none.
    static const struct {
        const char* name;
        int port;
    } kSchemes[] = {{"ftp", 21}, {"gopher", 70}, {"http", 80},  {"https", 443},
                    {"file", 0}, {"news", 119},  {"mailto", 0}, {"socks", 1080}};
    for (const auto& s : kSchemes) {
        // The scheme must equal a whole name, in any ASCII case.
        if (scheme.size() == std::strlen(s.name) && StartsWithNoCase(scheme, s.name)) {
            defaultPort = s.port;
            return true;
        }
    }
    return false;
}

std::string ParseSingleProxy(std::string_view value) {
    value = TrimBlanks(value);
    const size_t schemeEnd = value.find("://");
    int defaultPort = 0;
    if (schemeEnd == std::string_view::npos || !RecognisedProxyScheme(value.substr(0, schemeEnd), defaultPort))
        return std::string(value);  // host:port, or a form libcurl understands itself

    std::string_view rest = value.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const size_t at = rest.rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);

    std::string_view host = rest;
    std::string_view port;
    // A bracketed IPv6 host keeps its brackets, and only a ":" right after "]" starts the port, so
    // "[::1]" does not split at its inner colons; an unclosed bracket gives nothing.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::string();
        host = rest.substr(0, close + 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
    } else {
        // The last colon splits host and port.
        const size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
    }
    // An empty result means this value names no proxy.
    if (host.empty() || host == "[]") return std::string();
    std::string result(host);
    if (!port.empty())
        result += ":" + std::string(port);
    else if (defaultPort != 0)
        result += ":" + std::to_string(defaultPort);
    return result;
}

// The per-user registry key whose ProxyServer value GetIEProxy reads.
const char16_t kInternetSettingsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// CURLE_TOO_LARGE, by which libcurl 8.6 and later refuse a header over their limit.
constexpr int kCurleTooLarge = 100;

// RegQueryValueEx's buffer of 2085 wide characters, terminator included.
constexpr int kMaxProxyServerLength = 2084;

}  // namespace

// libcurl callbacks that reach a CCurl's private members through the user pointer set in the
// constructor.
struct CCurl::Callbacks {
    static size_t Header(char* data, size_t size, size_t count, void* target) {
        auto* self = static_cast<CCurl*>(target);
        // A null target or a size product that would overflow returns 0, which libcurl takes as an
        // error and aborts the transfer.
        if (self == nullptr || (count != 0 && size > SIZE_MAX / count)) return 0;
        const size_t length = size * count;
        // Every response (an interim 1xx one, say) starts with its status line: only the last
        // response's header block is kept.
        if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) self->m_headerBuffer.clear();
        // Header bytes count against the same cap as the body.
        return self->Append(self->m_headerBuffer, data, length) ? length : 0;
    }

    static int Progress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* self = static_cast<const CCurl*>(target);
        // A non-zero return makes libcurl abort; without a stop flag the transfer runs on.
        return (self != nullptr && self->m_pStopFlag != nullptr && self->m_pStopFlag->load()) ? 1 : 0;
    }
};

struct CCurlConnections::Locks {
    // Each libcurl lock kind gets its own mutex; a kind past the array gets none and is neither
    // locked nor unlocked.
    static std::mutex* Of(void* target, curl_lock_data data) {
        auto* self = static_cast<CCurlConnections*>(target);
        const auto kind = static_cast<size_t>(data);
        return self != nullptr && kind < std::size(self->m_locks) ? &self->m_locks[kind] : nullptr;
    }
    // Shared and exclusive access both take the mutex exclusively.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* target) {
        if (std::mutex* mutex = Of(target, data)) mutex->lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* target) {
        if (std::mutex* mutex = Of(target, data)) mutex->unlock();
    }
};

// Builds a libcurl share for connections and DNS answers, guarded by this object's mutexes. Any
// failure leaves m_pShare null, and Take then always refuses, so downloads run unshared. The proxy
// and login are kept to compare with each CCurl's own.
CCurlConnections::CCurlConnections(bool useProxy, const CString& proxyLogin, const CString& proxyPassword) {
    // The cache keeps libcurl initialised between the downloads that use it.
    if (!AcquireGlobal()) return;
    CURLSH* share = curl_share_init();
    if (share == nullptr) {
        ReleaseGlobal();
        return;
    }
    m_pShare = share;
    // The share keeps `this` as its user data, which the lock callbacks use to find the mutexes.
    if (curl_share_setopt(share, CURLSHOPT_USERDATA, static_cast<void*>(this)) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Locks::Lock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Locks::Unlock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        curl_share_cleanup(share);
        m_pShare = nullptr;
        ReleaseGlobal();
        return;
    }
    if (useProxy) {
        m_strProxy = CCurl::FindSystemProxy();
        m_strProxyLogin = mq::Utf16ToUtf8(proxyLogin.view());
        m_strProxyPassword = mq::Utf16ToUtf8(proxyPassword.view());
    }
}

// Only a fully built cache holds a global reference to give back.
CCurlConnections::~CCurlConnections() {
    if (m_pShare == nullptr) return;
    curl_share_cleanup(static_cast<CURLSH*>(m_pShare));
    ReleaseGlobal();
}

// Hands the share to one download at a time, and only when its proxy settings equal those the
// cache was built with; a second taker gets null until Release.
void* CCurlConnections::Take(const std::string& proxy, const std::string& login, const std::string& password) {
    // Without a proxy the login is never used.
    if (m_pShare == nullptr || proxy != m_strProxy ||
        (!proxy.empty() && (login != m_strProxyLogin || password != m_strProxyPassword)))
        return nullptr;
    // exchange returns the previous flag, so only the caller that set it from false gets the
    // share.
    return m_bTaken.exchange(true) ? nullptr : m_pShare;
}

void CCurlConnections::Release() { m_bTaken.store(false); }

// Creates and configures the easy handle once. If any option is refused the handle is freed, and a
// null m_pHandle makes every later Download return false.
CCurl::CCurl(bool useProxy, const CString& proxyLogin, const CString& proxyPassword) {
    if (!AcquireGlobal()) return;
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        ReleaseGlobal();
        return;
    }
    m_pHandle = handle;

    bool ok = true;
    // After the first refused option `ok` stays false and the later options are not set.
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK; };

    // An empty proxy switches every proxy off, the environment's included.
    if (useProxy) m_strProxy = FindSystemProxy();
    set(CURLOPT_PROXY, m_strProxy.c_str());
    // Proxy credentials are read only when there is a proxy.
    if (!m_strProxy.empty()) {
        m_strProxyLogin = mq::Utf16ToUtf8(proxyLogin.view());
        m_strProxyPassword = mq::Utf16ToUtf8(proxyPassword.view());
        // They are set only when at least one of them is non-empty.
        if (!m_strProxyLogin.empty() || !m_strProxyPassword.empty()) {
            set(CURLOPT_PROXYUSERNAME, m_strProxyLogin.c_str());
            set(CURLOPT_PROXYPASSWORD, m_strProxyPassword.c_str());
        }
    }
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_WRITEFUNCTION, &CCurl::WriteCallback);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Callbacks::Header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_FAILONERROR, 1L);
    // Every content encoding libcurl can decode is accepted; the body arrives decoded.
    set(CURLOPT_ACCEPT_ENCODING, "");

    set(CURLOPT_PROTOCOLS_STR, kProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimitBytes);
    set(CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    set(CURLOPT_XFERINFOFUNCTION, &Callbacks::Progress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);

    // A handle without its limits is never used.
    if (!ok) Cleanup();
}

// The buffers are emptied before the handle goes; Cleanup also gives back the global reference.
CCurl::~CCurl() {
    m_receiveBuffer.clear();
    m_headerBuffer.clear();
    Cleanup();
}

// A second call does nothing, so each handle releases the global reference once.
void CCurl::Cleanup() {
    if (m_pHandle == nullptr) return;
    curl_easy_cleanup(AsCurl(m_pHandle));
    m_pHandle = nullptr;
    ReleaseGlobal();
}

// Narrows both the request protocols and the redirect protocols to https.
void CCurl::SetHttpsOnly() {
    if (m_pHandle == nullptr) return;
    CURL* handle = AsCurl(m_pHandle);
    // A handle that cannot be narrowed is not used.
    if (curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
        Cleanup();
}

void CCurl::SetMaxResponseBytes(size_t bytes) {
    // The cap never exceeds kMaxResponseBytes; Append checks it against header and body bytes
    // together.
    m_nMaxResponseBytes = std::min(bytes, kMaxResponseBytes);
    if (m_pHandle == nullptr) return;
    // A declared length past the cap ends the transfer before the body arrives.
    if (curl_easy_setopt(AsCurl(m_pHandle), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_nMaxResponseBytes)) !=
        CURLE_OK)
        Cleanup();
}

void CCurl::SetCaFile(const std::string& path) {
    m_strCaFile = path;
    if (m_pHandle == nullptr) return;
    // An empty path passes null, which returns libcurl to its default CA file.
    if (curl_easy_setopt(AsCurl(m_pHandle), CURLOPT_CAINFO, m_strCaFile.empty() ? nullptr : m_strCaFile.c_str()) !=
        CURLE_OK)
        Cleanup();
}

CString CCurl::GetErrorText() const {
    // The text for the last libcurl result code.
    const char* text = curl_easy_strerror(static_cast<CURLcode>(m_nLastResult));
    return text != nullptr ? CString(std::string_view(text)) : CString();
}

CString CCurl::GetFailureReason() const {
    if (m_failure == Failure::None) return CString();
    // The message names the requested address and, when the failure happened after a redirect, the
    // address where it happened.
    std::string address = mq::ShortForMessage(m_strRequestUrl);
    if (!m_strFailedUrl.empty() && m_strFailedUrl != m_strRequestUrl)
        address += " (redirected to " + mq::ShortForMessage(m_strFailedUrl) + ")";
    const std::string detail = mq::ShortForMessage(m_strFailureDetail);
    std::string text;
    switch (m_failure) {
        case Failure::TimeLimit:
            text = address + " did not arrive within its time limit of " + std::to_string(m_nTimeLimitSeconds) +
                   " seconds.";
            break;
        case Failure::TooLarge:
            // Whole MiB when the cap is a multiple of 1 MiB, KiB otherwise: 5 MiB shows "5 MiB."
            // and 1536 KiB shows "1536 KiB.".
            text = address + " is larger than " +
                   (m_nMaxResponseBytes % (1024 * 1024) == 0
                        ? std::to_string(m_nMaxResponseBytes / (1024 * 1024)) + " MiB."
                        : std::to_string(m_nMaxResponseBytes / 1024) + " KiB.");
            break;
        case Failure::HeaderTooLarge:
            text = address + ": the server sent a header line larger than " +
                   std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KiB.";
            break;
        case Failure::HttpStatus: text = address + ": the server answered with HTTP status " + detail + "."; break;
        case Failure::AddressTooLong:
            text = address + ": the web address is too long (" + std::to_string(m_strRequestUrl.size()) +
                   " bytes; a download takes at most " + std::to_string(kMaxAddressBytes) + ").";
            break;
        case Failure::ProxyLogin: text = address + ": the proxy server refused the login (HTTP status 407)."; break;
        case Failure::Empty: text = address + ": the server sent an empty page."; break;
        case Failure::RedirectLoop: text = address + ": the redirects run in a loop back to " + detail + "."; break;
        case Failure::TooManyRedirects:
            text = address + ": more than " + std::to_string(kMaxRedirects) +
                   " redirects in a row; the next one leads to " + detail + ".";
            break;
        case Failure::BadRedirect:
            text = address + ": the redirect leads to an address that cannot be read: " + detail;
            break;
        // Transfer and any other kind fall back to libcurl's text for the last result.
        default: text = address + " could not be downloaded: " + GetErrorText().ToUtf8() + "."; break;
    }
    return CString::FromUtf8(text);
}

void CCurl::Fail(Failure failure, const std::string& url, std::string detail) {
    m_failure = failure;
    m_strFailedUrl = url;
    m_strFailureDetail = std::move(detail);
}

// Sorts a failed Perform into a failure kind, tested in order: a 407 from the server or from the
// proxy's CONNECT, then an HTTP error status, an oversized header, the size cap, the total time
// limit, and anything else.
void CCurl::FailTransfer(const std::string& url, bool pastTimeLimit) {
    CURL* handle = AsCurl(m_pHandle);
    long status = 0, connectStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (status == 407 || connectStatus == 407) {
        Fail(Failure::ProxyLogin, url);
    } else if (m_nLastResult == CURLE_HTTP_RETURNED_ERROR && status >= 400) {
        // The status line's reason phrase, when the server sent a readable one.
        std::string_view line = m_headerBuffer;
        // Only the first line counts: the status line of the last response.
        line = line.substr(0, line.find_first_of("\r\n"));
        std::string detail = std::to_string(status);
        const size_t space = line.find(' ');
        // The reason phrase starts after the second space, so "HTTP/1.1 404 Not Found" gives "404
        // Not Found"; a line without a phrase gives the number alone.
        const size_t phrase = space == std::string_view::npos ? space : line.find(' ', space + 1);
        if (phrase != std::string_view::npos) {
            const std::string text = PrintableText(line.substr(phrase + 1), 64);
            if (!text.empty()) detail += " " + text;
        }
        Fail(Failure::HttpStatus, url, std::move(detail));
    } else if ((m_nLastResult == CURLE_OUT_OF_MEMORY || m_nLastResult == kCurleTooLarge) && !HeaderBlockEnded()) {
        // libcurl refuses a header line over its limit as if memory had run out.
        Fail(Failure::HeaderTooLarge, url);
    } else if ((m_nLastResult == CURLE_WRITE_ERROR && m_bOverCap) || m_nLastResult == CURLE_FILESIZE_EXCEEDED) {
        // m_bOverCap tells the cap's own refusal from other write errors; CURLE_FILESIZE_EXCEEDED
        // comes from a declared length past CURLOPT_MAXFILESIZE_LARGE.
        Fail(Failure::TooLarge, url);
    } else if (m_nLastResult == CURLE_OPERATION_TIMEDOUT && pastTimeLimit) {
        // A time-out counts as the total limit only when that limit was nearly used up; otherwise
        // it came from the connect or low-speed time-out and is reported as a transfer failure.
        Fail(Failure::TimeLimit, url);
    } else {
        Fail(Failure::Transfer, url);
    }
}

// True once the buffer ends in a blank line, that is, when the last header block is complete; a
// refusal before that happened while headers were being read.
bool CCurl::HeaderBlockEnded() const {
    const std::string_view block = m_headerBuffer;
    return block.ends_with("\r\n\r\n") || block.ends_with("\n\n");
}

bool CCurl::Append(std::string& buffer, const char* data, size_t length) {
    // Written as a subtraction so the sum cannot overflow: `length` is checked against the cap
    // first, then what is held against what is left. With a cap of 100, 60 bytes held and 50
    // arriving, 60 > 50 refuses.
    if (length > m_nMaxResponseBytes || m_receiveBuffer.size() + m_headerBuffer.size() > m_nMaxResponseBytes - length) {
        m_bOverCap = true;
        return false;
    }
    // A failed allocation refuses the data without setting the cap mark.
    try {
        buffer.append(data, length);
    } catch (...) {
        return false;
    }
    return true;
}

// Uses the same overflow test as the header callback; a short return makes libcurl fail with a
// write error.
size_t CCurl::WriteCallback(char* data, size_t size, size_t count, void* target) {
    auto* self = static_cast<CCurl*>(target);
    if (self == nullptr || (count != 0 && size > SIZE_MAX / count)) return 0;
    const size_t length = size * count;
    return self->Append(self->m_receiveBuffer, data, length) ? length : 0;
}

// Each request starts with empty buffers and a cleared cap mark; a limit of 0 ms means libcurl
// applies no total time-out.
bool CCurl::Perform(const std::string& url, long timeLimitMs) {
    m_receiveBuffer.clear();
    m_headerBuffer.clear();
    m_bOverCap = false;
    CURL* handle = AsCurl(m_pHandle);
    CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeLimitMs);
    if (result == CURLE_OK) result = curl_easy_perform(handle);
    // Kept for FailTransfer and GetErrorText.
    m_nLastResult = static_cast<int32_t>(result);
    return result == CURLE_OK;
}

// For a 301, 302, 303, 307 or 308 answer with a Location header, sets `location` to its trimmed
// text and `target` to that text resolved against `requestUrl`. Any other answer returns false,
// which ends the redirect loop. A true result with an empty `target` means the location could not
// be resolved or no URL handle could be made.
bool CCurl::RedirectTarget(const std::string& requestUrl, std::string& target, std::string& location) const {
    target.clear();
    location.clear();
    long code = 0;
    if (curl_easy_getinfo(AsCurl(m_pHandle), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK ||
        (code != 301 && code != 302 && code != 303 && code != 307 && code != 308))
        return false;

    std::string_view block = m_headerBuffer;
    while (!block.empty()) {
        const size_t end = block.find_first_of("\r\n");
        const std::string_view line = block.substr(0, end);
        // The first Location line of the last response's headers counts.
        if (StartsWithNoCase(line, "Location:")) {
            location = TrimBlanks(line.substr(9));
            break;
        }
        if (end == std::string_view::npos) break;
        block.remove_prefix(end + 1);
    }
    if (location.empty()) return false;

    CURLU* url = curl_url();
    if (url == nullptr) return true;
    char* resolved = nullptr;
    // Setting the location on a handle that already holds the request URL resolves a relative one:
    // "../b" against the path "/a/c" gives "/b" on the same host. Blanks are allowed and encoded.
    if (curl_url_set(url, CURLUPART_URL, requestUrl.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &resolved, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK && resolved != nullptr)
        target = resolved;
    curl_free(resolved);
    curl_url_cleanup(url);
    return true;
}

// Fetches `url`, following up to kMaxRedirects redirects itself. On success it moves the last
// response's body into `body`, with the charset name found (possibly empty) and whether the body
// is UTF-8. Every failure, exceptions included, returns false and leaves the outputs untouched;
// the reason is kept for GetFailureReason.
bool CCurl::Download(const CString& url, std::string& body, CString& charset, bool& isUtf8) {
    // Each call starts with no failure, so an early return for a null handle or an empty URL
    // leaves Failure::None and GetFailureReason gives empty text.
    m_failure = Failure::None;
    m_strRequestUrl.clear();
    m_strFailedUrl.clear();
    m_strFailureDetail.clear();
    if (m_pHandle == nullptr || url.IsEmpty()) return false;
    try {
        const std::string requestUrl = mq::Utf16ToUtf8(url.view());
        if (requestUrl.empty()) return false;
        m_strRequestUrl = requestUrl;
        if (requestUrl.size() > kMaxAddressBytes) {
            m_nLastResult = CURLE_URL_MALFORMAT;
            Fail(Failure::AddressTooLong, requestUrl);
            return false;
        }

        // The run's kept connections serve this download and its redirects, and keep its
        // connection for the next one.
        CURL* handle = AsCurl(m_pHandle);
        // The share is used only when this handle's proxy settings match the cache's and no other
        // download holds it.
        void* share = m_pConnections ? m_pConnections->Take(m_strProxy, m_strProxyLogin, m_strProxyPassword) : nullptr;
        if (share != nullptr && curl_easy_setopt(handle, CURLOPT_SHARE, share) != CURLE_OK) {
            m_pConnections->Release();
            share = nullptr;
        }
        // Detaches and releases the share on every way out, so the next download can take it.
        const AtExit detach{[&] {
            if (share == nullptr) return;
            curl_easy_setopt(handle, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
            m_pConnections->Release();
        }};

        // One time limit covers the whole chain of redirects.
        using Clock = std::chrono::steady_clock;
        // The limit is capped at 100 days before it becomes milliseconds; 0 or less means no total
        // limit.
        constexpr long kLongestLimitSeconds = 100L * 24 * 3600;
        const long limitMs = m_nTimeLimitSeconds > 0 ? std::min(m_nTimeLimitSeconds, kLongestLimitSeconds) * 1000 : 0;
        const Clock::time_point start = Clock::now();
        const auto elapsedMs = [&] {
            return static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        };
        // libcurl ends a transfer at its time-out to the millisecond; a little slack tells the
        // total limit from the connect time-out and the low-speed abort.
        constexpr long kSlackMs = 200;

        std::vector<std::string> visited{requestUrl};
        std::string current = requestUrl;
        for (int redirects = 0;; ++redirects) {
            long allowedMs = 0;
            if (limitMs > 0) {
                // Each request gets only the time left: with a 30 s limit and 12.5 s spent on two
                // redirects, the next request gets 17500 ms.
                allowedMs = limitMs - elapsedMs();
                if (allowedMs <= 0) {
                    m_nLastResult = CURLE_OPERATION_TIMEDOUT;
                    Fail(Failure::TimeLimit, current);
                    return false;
                }
            }
            if (!Perform(current, allowedMs)) {
                // With the slack, a time-out at 29.85 s of a 30 s limit counts as the total limit.
                FailTransfer(current, limitMs > 0 && elapsedMs() + kSlackMs >= limitMs);
                return false;
            }
            char* effective = nullptr;
            curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
            std::string target, location;
            // The URL libcurl last used is the base for a relative location; without it the
            // requested URL is used.
            if (!RedirectTarget(effective != nullptr ? std::string(effective) : current, target, location)) break;
            if (target.empty()) {
                m_nLastResult = CURLE_URL_MALFORMAT;
                Fail(Failure::BadRedirect, current, PrintableText(location, 200));
                return false;
            }
            // Any address already visited, the first included, counts as a loop.
            if (std::find(visited.begin(), visited.end(), target) != visited.end()) {
                m_nLastResult = CURLE_TOO_MANY_REDIRECTS;
                Fail(Failure::RedirectLoop, current, target);
                return false;
            }
            // kMaxRedirects redirects are followed; a further one fails, with its target named.
            if (redirects == kMaxRedirects) {
                m_nLastResult = CURLE_TOO_MANY_REDIRECTS;
                Fail(Failure::TooManyRedirects, current, target);
                return false;
            }
            visited.push_back(target);
            current = std::move(target);
        }

        // An empty body in the last response counts as a failure.
        if (m_receiveBuffer.empty()) {
            Fail(Failure::Empty, current);
            return false;
        }
        bool utf8 = false;
        // Only the last response's headers are there, since the header callback starts a new block
        // at each status line.
        const std::string name = DetectCharset(SplitHeaders(), m_receiveBuffer, utf8);
        CString charsetName{std::string_view(name)};
        // The buffer is moved out and cleared, so the object keeps no copy.
        body = std::move(m_receiveBuffer);
        m_receiveBuffer.clear();
        charset = std::move(charsetName);
        isUtf8 = utf8;
        return true;
    } catch (...) {
        return false;
    }
}

// Drops the blank line that ends the block.
std::string CCurl::SplitHeaders() const {
    std::string_view block = m_headerBuffer;
    while (!block.empty() && (block.back() == '\r' || block.back() == '\n')) block.remove_suffix(1);
    return std::string(block);
}

// Sources are tried in this order: byte-order mark, the head's meta element, then the last
// Content-Type header. With no name the body counts as UTF-8 only if it is valid UTF-8; with a
// name, only when the name is "utf-8" or "utf8".
std::string CCurl::DetectCharset(std::string_view headers, std::string_view body, bool& isUtf8) {
    std::string name = ByteOrderMarkCharset(body);
    if (name.empty()) name = HeadCharset(body);
    if (name.empty()) name = HeaderCharset(headers);
    isUtf8 = name.empty() ? mq::IsValidUtf8(body) : (name == "utf-8" || name == "utf8");
    return name;
}

// A value with no "=" is one proxy for everything. Otherwise the first http entry is used, or the
// first https one when http is missing or blank: "ftp=a:21;https=b:443" gives "b:443".
std::string CCurl::ParseProxyServerValue(std::string_view value) {
    value = TrimBlanks(value);
    if (value.find('=') == std::string_view::npos) return ParseSingleProxy(value);

    // Per-protocol list: "http=host:port;https=host:port;ftp=...".
    std::string_view http, https;
    while (!value.empty()) {
        const size_t end = value.find(';');
        const std::string_view entry = TrimBlanks(value.substr(0, end));
        const size_t equals = entry.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = TrimBlanks(entry.substr(0, equals));
            if (key.size() == 4 && StartsWithNoCase(key, "http") && http.empty())
                http = entry.substr(equals + 1);
            else if (key.size() == 5 && StartsWithNoCase(key, "https") && https.empty())
                https = entry.substr(equals + 1);
        }
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    const std::string_view chosen = !TrimBlanks(http).empty() ? http : https;
    return TrimBlanks(chosen).empty() ? std::string() : ParseSingleProxy(chosen);
}

// Reads the current user's ProxyServer value; a missing value, or one longer than the 2084
// characters the registry buffer holds, gives no proxy.
std::string CCurl::GetIEProxy() {
    const auto value = mq::registry::ReadString(mq::registry::Root::CurrentUser, CString(kInternetSettingsKey),
                                                CString(u"ProxyServer"));
    if (!value || value->GetLength() > kMaxProxyServerLength) return std::string();
    return ParseProxyServerValue(mq::Utf16ToUtf8(value->view()));
}

// The registry value wins over the environment, and among the variables the https ones come first.
// A variable that is empty or only blanks is skipped; one that is used is trimmed but not
// otherwise parsed.
std::string CCurl::FindSystemProxy() {
    std::string proxy = GetIEProxy();
    if (!proxy.empty()) return proxy;
    // Only the lower-case http_proxy is read, as libcurl does (HTTP_PROXY can be set by a
    // request header in CGI environments).
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy"}) {
        const char* value = std::getenv(name);
        if (value != nullptr) {
            const std::string_view trimmed = TrimBlanks(value);
            if (!trimmed.empty()) return std::string(trimmed);
        }
    }
    return std::string();
}
