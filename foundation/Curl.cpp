#include "Curl.h"

#include "Registry.h"
#include "Text.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// libcurl's global initialisation and cleanup must not run concurrently: the first object
// initialises the library, the last one cleans it up.
std::mutex g_globalMutex;
int g_globalUsers = 0;

bool AcquireGlobal() {
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (g_globalUsers == 0 && curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return false;
    ++g_globalUsers;
    return true;
}

void ReleaseGlobal() {
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (g_globalUsers > 0 && --g_globalUsers == 0)
        curl_global_cleanup();
}

CURL* AsCurl(void* handle) { return static_cast<CURL*>(handle); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsCharsetNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':' || c == '+';
}

// The charset name at the start of `raw` (after blanks and an opening quote), in lower case.
// Anything after the name (a closing quote, "; format=flowed", the rest of a header line) is
// left out; a name longer than any real one is refused.
std::string CleanCharsetName(std::string_view raw) {
    raw = TrimBlanks(raw);
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\''))
        raw.remove_prefix(1);
    size_t length = 0;
    while (length < raw.size() && IsCharsetNameChar(raw[length]))
        ++length;
    constexpr size_t kMaxNameLength = 64;
    if (length > kMaxNameLength)
        return std::string();
    std::string name(raw.substr(0, length));
    for (char& c : name)
        c = LowerAscii(c);
    return name;
}

// The port InternetCrackUrl gives a recognised scheme without a port (0: none).
bool RecognisedProxyScheme(std::string_view scheme, int& defaultPort) {
    static const struct {
        const char* name;
        int port;
    } kSchemes[] = {{"ftp", 21},  {"gopher", 70}, {"http", 80},   {"https", 443},
                    {"file", 0},  {"news", 119},  {"mailto", 0}, {"socks", 1080}};
    for (const auto& s : kSchemes) {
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
    if (at != std::string_view::npos)
        rest.remove_prefix(at + 1);

    std::string_view host = rest;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return std::string();
        host = rest.substr(0, close + 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':')
            port = rest.substr(close + 2);
    } else {
        const size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
    }
    if (host.empty() || host == "[]")
        return std::string();
    std::string result(host);
    if (!port.empty())
        result += ":" + std::string(port);
    else if (defaultPort != 0)
        result += ":" + std::to_string(defaultPort);
    return result;
}

const char16_t kInternetSettingsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// RegQueryValueEx's buffer of 2085 wide characters, terminator included.
constexpr int kMaxProxyServerLength = 2084;

}  // namespace

struct CCurl::Callbacks {
    static size_t Header(char* data, size_t size, size_t count, void* target) {
        auto* self = static_cast<CCurl*>(target);
        if (self == nullptr || (count != 0 && size > SIZE_MAX / count))
            return 0;
        const size_t length = size * count;
        // Every response (an interim 1xx one, say) starts with its status line: only the last
        // response's header block is kept.
        if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
            self->m_headerBuffer.clear();
        return self->Append(self->m_headerBuffer, data, length) ? length : 0;
    }

    static int Progress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* self = static_cast<const CCurl*>(target);
        return (self != nullptr && self->m_pStopFlag != nullptr && self->m_pStopFlag->load()) ? 1 : 0;
    }
};

CCurl::CCurl(bool useProxy, const CString& proxyLogin, const CString& proxyPassword) {
    if (!AcquireGlobal())
        return;
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        ReleaseGlobal();
        return;
    }
    m_pHandle = handle;

    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK; };

    // An empty proxy switches every proxy off, the environment's included.
    if (useProxy)
        m_strProxy = FindSystemProxy();
    set(CURLOPT_PROXY, m_strProxy.c_str());
    if (!m_strProxy.empty()) {
        const std::string login = mq::Utf16ToUtf8(proxyLogin.view());
        const std::string password = mq::Utf16ToUtf8(proxyPassword.view());
        if (!login.empty() || !password.empty()) {
            set(CURLOPT_PROXYUSERNAME, login.c_str());
            set(CURLOPT_PROXYPASSWORD, password.c_str());
        }
    }
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_WRITEFUNCTION, &CCurl::WriteCallback);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Callbacks::Header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_FAILONERROR, 1L);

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
    if (!ok)
        Cleanup();
}

CCurl::~CCurl() {
    m_receiveBuffer.clear();
    m_headerBuffer.clear();
    Cleanup();
}

void CCurl::Cleanup() {
    if (m_pHandle == nullptr)
        return;
    curl_easy_cleanup(AsCurl(m_pHandle));
    m_pHandle = nullptr;
    ReleaseGlobal();
}

CString CCurl::GetErrorText() const {
    const char* text = curl_easy_strerror(static_cast<CURLcode>(m_nLastResult));
    return text != nullptr ? CString(std::string_view(text)) : CString();
}

bool CCurl::Append(std::string& buffer, const char* data, size_t length) {
    if (length > kMaxResponseBytes || m_receiveBuffer.size() + m_headerBuffer.size() > kMaxResponseBytes - length)
        return false;
    try {
        buffer.append(data, length);
    } catch (...) {
        return false;
    }
    return true;
}

size_t CCurl::WriteCallback(char* data, size_t size, size_t count, void* target) {
    auto* self = static_cast<CCurl*>(target);
    if (self == nullptr || (count != 0 && size > SIZE_MAX / count))
        return 0;
    const size_t length = size * count;
    return self->Append(self->m_receiveBuffer, data, length) ? length : 0;
}

bool CCurl::Perform(const std::string& url) {
    m_receiveBuffer.clear();
    m_headerBuffer.clear();
    CURL* handle = AsCurl(m_pHandle);
    CURLcode result = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (result == CURLE_OK)
        result = curl_easy_setopt(handle, CURLOPT_TIMEOUT, m_nTimeLimitSeconds > 0 ? m_nTimeLimitSeconds : 0L);
    if (result == CURLE_OK)
        result = curl_easy_perform(handle);
    m_nLastResult = static_cast<int32_t>(result);
    return result == CURLE_OK;
}

std::string CCurl::RedirectTarget(const std::string& requestUrl) const {
    long code = 0;
    if (curl_easy_getinfo(AsCurl(m_pHandle), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 301)
        return std::string();

    std::string_view location;
    std::string_view block = m_headerBuffer;
    while (!block.empty()) {
        const size_t end = block.find_first_of("\r\n");
        const std::string_view line = block.substr(0, end);
        if (StartsWithNoCase(line, "Location:")) {
            location = TrimBlanks(line.substr(9));
            break;
        }
        if (end == std::string_view::npos)
            break;
        block.remove_prefix(end + 1);
    }
    if (location.empty())
        return std::string();

    std::string target;
    CURLU* url = curl_url();
    if (url == nullptr)
        return target;
    const std::string value(location);
    char* resolved = nullptr;
    if (curl_url_set(url, CURLUPART_URL, requestUrl.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, value.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &resolved, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK && resolved != nullptr)
        target = resolved;
    curl_free(resolved);
    curl_url_cleanup(url);
    return target;
}

bool CCurl::Download(const CString& url, std::string& body, CString& charset, bool& isUtf8) {
    if (m_pHandle == nullptr || url.IsEmpty())
        return false;
    try {
        const std::string requestUrl = mq::Utf16ToUtf8(url.view());
        if (requestUrl.empty())
            return false;
        if (!Perform(requestUrl))
            return false;

        // One permanent redirect is followed; a second 301 is the page.
        char* effective = nullptr;
        curl_easy_getinfo(AsCurl(m_pHandle), CURLINFO_EFFECTIVE_URL, &effective);
        const std::string target = RedirectTarget(effective != nullptr ? std::string(effective) : requestUrl);
        if (!target.empty() && !Perform(target))
            return false;

        if (m_receiveBuffer.empty())
            return false;
        bool utf8 = false;
        const std::string name = DetectCharset(SplitHeaders(), m_receiveBuffer, utf8);
        CString charsetName{std::string_view(name)};
        body = std::move(m_receiveBuffer);
        m_receiveBuffer.clear();
        charset = std::move(charsetName);
        isUtf8 = utf8;
        return true;
    } catch (...) {
        return false;
    }
}

std::string CCurl::SplitHeaders() const {
    std::string_view block = m_headerBuffer;
    while (!block.empty() && (block.back() == '\r' || block.back() == '\n'))
        block.remove_suffix(1);
    return std::string(block);
}

std::string CCurl::DetectCharset(std::string_view headers, std::string_view body, bool& isUtf8) {
    static constexpr std::string_view kCharset = "charset=";
    isUtf8 = false;
    std::string name;

    const size_t inBody = body.find(kCharset);
    if (inBody != std::string_view::npos) {
        const size_t start = inBody + kCharset.size();
        const size_t quote = body.find('"', start);
        if (quote != std::string_view::npos)
            name = CleanCharsetName(body.substr(start, quote - start));
    }
    if (name.empty() && !headers.empty()) {
        const size_t inHeaders = headers.find(kCharset);
        if (inHeaders != std::string_view::npos) {
            const size_t start = inHeaders + kCharset.size();
            // The value runs to the end of its line, or of the block when it is the last header.
            const size_t end = headers.find_first_of("\r\n", start);
            name = CleanCharsetName(headers.substr(start, end == std::string_view::npos ? end : end - start));
        }
    }

    if (!name.empty())
        isUtf8 = name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    else
        isUtf8 = mq::IsValidUtf8(body);
    return name;
}

std::string CCurl::ParseProxyServerValue(std::string_view value) {
    value = TrimBlanks(value);
    if (value.find('=') == std::string_view::npos)
        return ParseSingleProxy(value);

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
        if (end == std::string_view::npos)
            break;
        value.remove_prefix(end + 1);
    }
    const std::string_view chosen = !TrimBlanks(http).empty() ? http : https;
    return TrimBlanks(chosen).empty() ? std::string() : ParseSingleProxy(chosen);
}

std::string CCurl::GetIEProxy() {
    const auto value = mq::registry::ReadString(mq::registry::Root::CurrentUser, CString(kInternetSettingsKey),
                                                CString(u"ProxyServer"));
    if (!value || value->GetLength() > kMaxProxyServerLength)
        return std::string();
    return ParseProxyServerValue(mq::Utf16ToUtf8(value->view()));
}

std::string CCurl::FindSystemProxy() {
    std::string proxy = GetIEProxy();
    if (!proxy.empty())
        return proxy;
    // Only the lower-case http_proxy is read, as libcurl does (HTTP_PROXY can be set by a
    // request header in CGI environments).
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy"}) {
        const char* value = std::getenv(name);
        if (value != nullptr) {
            const std::string_view trimmed = TrimBlanks(value);
            if (!trimmed.empty())
                return std::string(trimmed);
        }
    }
    return std::string();
}
